/*
 * Renders a project's mix, its stems or both to audio files, and answers what an export would
 * cover before it starts. `prepare` freezes the choices and a copy of the project into a `Run`;
 * `launch` hands that to a detached thread, where `run` renders, writes temporary files and
 * renames them at the end. Progress and cancelling go through the shared `Progress` object, which
 * is polled between blocks, so a stop takes effect at the next poll. Failures travel as non-empty
 * strings, and `status` turns the outcome into a line for the user.
 */
#include "export/job.hpp"

#include <clocale>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <locale.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "engine/offline.hpp"
#include "export/writer.hpp"

namespace exporter {

namespace fs = std::filesystem;

namespace {

// Decodes one UTF-8 character at `i`, moving past it; invalid bytes give U+FFFD.
char32_t next_char(std::string_view s, std::size_t& i) {
    // The lead byte alone gives the length, 0 marking a byte that can't start a character. Needs
    // `i` below `s.size()`. Example: C3 A9 has length 2, and (3 << 6) | 0x29 is 233, U+00E9.
    const auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + std::size_t(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
        const auto cb = static_cast<unsigned char>(s[i + std::size_t(k)]);
        if ((cb >> 6) != 2) {
            // Only the lead byte is skipped, so the byte that broke the sequence is decoded
            // afresh: C3 41 gives U+FFFD and then 'A'.
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (cb & 0x3F);
    }
    i += std::size_t(len);
    return c;
}

bool letter_or_digit(char32_t c) {
    if (c < 0x80) return std::isalnum(int(c)) != 0;
    // A locale object of its own makes the answer for non-ASCII letters independent of the process
    // locale. It is made once; where the system has no such locale, every non-ASCII character
    // counts as neither letter nor digit.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return utf8 != locale_t(0) && iswalnum_l(wint_t(c), utf8) != 0;
}

// The share of the work done so far; false once the export should stop.
bool report(Progress* progress, float share) {
    // Without a progress object nothing can ask for a stop, and the export runs on.
    if (!progress) return true;
    progress->done.store(std::clamp(share, 0.0f, 1.0f));
    return !progress->cancel.load();
}

// Renders the mix and writes it to `path` as it comes, a piece at a time,
// so that the export holds no more of it than a piece whatever the song's
// length. `from` and `span`: the part of the whole export this render is.
// Empty on success, CANCELLED when stopped, else the failure.
std::string write_mix(model::Project project, std::int64_t start, std::int64_t end, const std::string& path,
                      const Prefs& prefs, Progress* progress, float from, float span) {
    // Read before the project is moved into the engine on the next line.
    const std::uint32_t rate = project.sample_rate;
    auto off = engine::offline_engine(std::move(project));
    const auto latency = std::int64_t(off.engine->plan().plan.master_latency);
    // The engine's output lags by its latency, so the render runs that much past `end`, and `keep`
    // is the first rendered frame that belongs in the file. With latency 100, start 1000 and end
    // 2000, 2100 frames are rendered and those from 1100 on are kept, which makes 1000.
    const std::int64_t total = latency + end;
    const std::int64_t keep = std::min(latency + start, total);
    FileWriter out(path, std::size_t(total - keep), rate, prefs);
    constexpr std::size_t piece = 1 << 16;
    std::vector<float> left, right;
    left.reserve(piece);
    right.reserve(piece);
    // Clearing keeps the vectors' capacity, so the next piece reuses the same memory.
    auto flush = [&] {
        auto err = out.push(left.data(), right.data(), left.size());
        left.clear();
        right.clear();
        return err;
    };
    for (std::int64_t done = 0; done < total;) {
        const auto k = std::size_t(std::min<std::int64_t>(512, total - done));
        if (!report(progress, from + span * float(done) / float(std::max<std::int64_t>(total, 1)))) return CANCELLED;
        off.engine->render(k);
        // the latency and the frames before the start are dropped
        const auto skip = std::size_t(std::clamp<std::int64_t>(keep - done, 0, std::int64_t(k)));
        // With `keep` at 1100, the block at 1024 skips 76 frames and adds 436; earlier blocks skip
        // all 512 and later ones none. A piece can therefore run over its size by up to 511
        // frames.
        left.insert(left.end(), off.engine->master_left() + skip, off.engine->master_left() + k);
        right.insert(right.end(), off.engine->master_right() + skip, off.engine->master_right() + k);
        done += std::int64_t(k);
        if (left.size() >= piece)
            if (auto err = flush(); !err.empty()) return err;
    }
    // What is left after the loop is shorter than a piece and may be empty.
    if (auto err = flush(); !err.empty()) return err;
    return out.finish();
}

// Pads to two digits so that names sort in order: 7 gives "07", while 100 stays "100".
std::string numbered(std::size_t n) {
    auto s = std::to_string(n);
    return s.size() < 2 ? "0" + s : s;
}

}  // namespace

// Turns a song or track name into one file name component. Accepted characters keep their original
// bytes, and each other character, or each undecodable byte, becomes one '_': "Lead/Vox " gives
// "Lead_Vox". A name that is empty or only spaces gives "Untitled".
std::string safe(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t from = i;
        const char32_t c = next_char(name, i);
        const bool keep = c != 0xFFFD && (letter_or_digit(c) || (c < 0x80 && std::string_view(" -_.()&+,").find(char(c)) !=
                                                                                  std::string_view::npos));
        if (keep)
            out.append(name.substr(from, i - from));
        else
            out.push_back('_');
    }
    const auto a = out.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "Untitled";
    const auto b = out.find_last_not_of(" \t\r\n");
    return out.substr(a, b - a + 1);
}

// Without HOME the result is a path relative to the working directory.
std::string default_folder() {
    const char* home = std::getenv("HOME");
    fs::path base = home ? fs::path(home) : fs::path();
    return (base / "Music" / "Tundrel Studio Pro" / "Exports").string();
}

Result run(Run r) {
    const std::int64_t start = std::max<std::int64_t>(r.start, 0);
    const std::int64_t end = std::max<std::int64_t>(r.end, 0);
    // An empty range would write empty files and call that a success.
    if (end <= start) return std::string("the export range is empty: its end is at or before its start");
    Progress* progress = r.progress.get();
    const std::uint32_t rate = r.project.sample_rate;
    const std::string song = safe(r.song);
    const bool mix = r.prefs.what != What::Stems;
    // Asking for stems with none ticked leaves `stems` false. With `What::Stems` no file is then
    // written and the result is an empty list, which `status` reports as nothing exported.
    const bool stems = r.prefs.what != What::Mix && !r.stems.empty();
    // rendering is 90% of the work, writing the rest; the mix and the stems share the render
    const float mix_span = mix ? (stems ? 0.3f : 0.9f) : 0.0f;
    fs::path folder = r.prefs.folder ? fs::path(*r.prefs.folder) : fs::path(default_folder());
    if (r.prefs.what != What::Mix) folder /= song + " stems";
    std::error_code ec;
    // Must be asked before the folder is made, or `drop` could not tell a folder this export
    // created from one that was already there.
    const bool existed = fs::exists(folder, ec);
    fs::create_directories(folder, ec);
    if (ec) return folder.string() + ": " + ec.message();
    // Every file is written under a temporary name first and given its own
    // name once all are written: a stopped or failed export leaves nothing
    // of itself behind, and never half a file under a real name.
    std::vector<std::pair<std::string, std::string>> done;  // temporary, final
    auto drop = [&](std::string why) -> Result {
        std::error_code e;
        for (const auto& d : done) fs::remove(d.first, e);
        if (!existed) fs::remove(folder, e);  // only when nothing else is in it
        return why;
    };
    // The pair is recorded before the file is opened, so `drop` also finds a file whose writer
    // failed early. Both names lie in the same folder, which keeps the later rename within one
    // file system.
    auto name_file = [&](const std::string& name) {
        const auto path = (folder / (name + "." + extension(r.prefs.format))).string();
        const auto temp = (folder / ("." + name + "." + extension(r.prefs.format) + ".part")).string();
        done.emplace_back(temp, path);
        return temp;
    };
    // The project is copied only when the stems still need it; otherwise it is moved, and
    // `r.project` must not be read again after this.
    if (mix) {
        // The mix goes to its file as it is rendered.
        auto err = write_mix(stems ? model::Project(r.project) : std::move(r.project), start, end, name_file(song), r.prefs,
                             progress, 0.0f, mix_span);
        if (!err.empty()) return drop(err);
    }
    if (stems) {
        // Each stem goes to its file as it is rendered, like the mix.
        std::vector<std::uint64_t> ids;
        std::vector<std::unique_ptr<FileWriter>> files;
        std::size_t counter = 1;
        for (const auto& [id, tname] : r.stems) {
            ids.push_back(id);
            // The running number keeps two tracks of the same name apart, as in "Song 01 Vox" and
            // "Song 02 Vox".
            const std::string name = song + " " + numbered(counter++) + " " + safe(tname);
            files.push_back(std::make_unique<FileWriter>(name_file(name), std::size_t(end - start), rate, r.prefs));
        }
        std::string err;
        bool stopped = false;
        // `k` indexes `files`, which was filled in step with `ids`. Either callback returns false
        // to end the render, leaving the reason in `err` or `stopped` for the checks below.
        engine::bounce_tracks_in_pieces(
            std::move(r.project), ids, start, end, true, std::size_t{1} << 16,
            [&](std::size_t k, const float* left, const float* right, std::size_t frames) {
                err = files[k]->push(left, right, frames);
                return err.empty();
            },
            [&](float share) {
                // Maps the render's own 0 to 1 onto the stems' part of the bar. After a mix that
                // part is 0.3 to 0.9, so a share of 0.5 shows as 0.6; without a mix it starts at
                // 0.
                stopped = !report(progress, mix_span + (0.9f - mix_span) * share);
                return !stopped;
            });
        // The writers let go of their files before those are dropped.
        auto fail = [&](std::string why) {
            files.clear();
            return drop(std::move(why));
        };
        if (stopped) return fail(CANCELLED);
        if (!err.empty()) return fail(err);
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!report(progress, 0.9f + 0.1f * float(i) / float(files.size()))) return fail(CANCELLED);
            if (auto e = files[i]->finish(); !e.empty()) return fail(e);
        }
    }
    // The last point at which a stop is honoured: once the renames begin, cancelling has no
    // effect.
    if (!report(progress, 1.0f)) return drop(CANCELLED);
    std::vector<std::string> written;
    for (const auto& [temp, path] : done) {
        // A file already bearing the final name is replaced.
        fs::rename(temp, path, ec);
        if (ec) return drop(path + ": " + ec.message());
        written.push_back(path);
    }
    return written;
}

std::string status(const Result& result) {
    if (const auto* m = std::get_if<std::string>(&result))
        return *m == CANCELLED ? std::string("Export stopped: nothing was written") : "Export failed: " + *m;
    const auto& paths = std::get<std::vector<std::string>>(result);
    if (paths.empty()) return "Nothing exported";
    if (paths.size() == 1) return "Exported " + paths.front();
    return "Exported " + std::to_string(paths.size()) + " files to " + fs::path(paths.front()).parent_path().string();
}

}  // namespace exporter

namespace exporter {

// The loop counts only when it is longer than nothing; otherwise the range runs from 0 to the end
// of the last clip plus the tail. The tail is in seconds, a negative one counting as 0: 2.5 at
// 48000 Hz adds 120000 frames. A loop range gets no tail.
std::pair<std::int64_t, std::int64_t> range(const model::Project& p, bool use_loop, float tail) {
    if (use_loop && p.loop_end > p.loop_start) return {p.loop_start, p.loop_end};
    std::int64_t end = 0;
    for (const auto& t : p.tracks)
        for (const auto& c : t.clips) end = std::max(end, c.end());
    return {0, end + std::int64_t(std::max(tail, 0.0f) * float(p.sample_rate))};
}

// The order follows the project's tracks, not `ids`, and ids without a track are dropped.
std::vector<std::pair<std::uint64_t, std::string>> stem_list(const model::Project& p,
                                                             const std::vector<std::uint64_t>& ids) {
    std::vector<std::pair<std::uint64_t, std::string>> out;
    for (const auto& t : p.tracks)
        if (std::find(ids.begin(), ids.end(), t.id) != ids.end()) out.emplace_back(t.id, t.name);
    return out;
}

namespace {

// An entry that holds a null pointer counts as not loaded.
bool loaded(const model::Project& p, std::uint64_t source) {
    const auto it = p.decoded_audio.find(source);
    return it != p.decoded_audio.end() && it->second != nullptr;
}

// The audio sources a clip plays: its own, and those of its takes.
template <class F>
void clip_sources(const model::Clip& c, F&& f) {
    if (c.is_midi()) return;
    f(c.source);
    for (const auto& take : c.takes) f(take.source);
}

}  // namespace

// An empty `tracks` means every track. The range is half open, so for 1000 to 2000 a clip ending
// at 1000 or starting at 2000 is left out.
std::vector<std::string> missing_audio(const model::Project& p, const std::vector<std::uint64_t>& tracks, std::int64_t start,
                                       std::int64_t end) {
    std::vector<std::string> out;
    std::vector<std::uint64_t> seen;
    for (const auto& t : p.tracks) {
        if (!tracks.empty() && std::find(tracks.begin(), tracks.end(), t.id) == tracks.end()) continue;
        // a frozen track plays its print instead of its clips
        if (t.freeze && !t.freeze->stale && loaded(p, t.freeze->print)) continue;
        for (const auto& c : t.clips) {
            if (c.muted || c.end() <= start || c.start >= end) continue;
            clip_sources(c, [&](std::uint64_t id) {
                // Each missing source is named once, however many clips or takes use it.
                if (loaded(p, id) || std::find(seen.begin(), seen.end(), id) != seen.end()) return;
                seen.push_back(id);
                const model::Source* s = p.source(id);
                out.push_back(s ? s->name : c.name);
            });
        }
    }
    return out;
}

std::vector<std::string> missing_audio(const model::Project& p, const Opts& o) {
    const auto [start, end] = range(p, o.use_loop, o.prefs.tail);
    // the mix plays every track; stems alone only the ticked ones
    if (o.prefs.what != What::Stems) return missing_audio(p, {}, start, end);
    // No ticked stems must be answered here, since an empty list passed on would stand for all
    // tracks.
    return o.stems.empty() ? std::vector<std::string>{} : missing_audio(p, o.stems, start, end);
}

std::string missing_note(const std::vector<std::string>& names) {
    if (names.empty()) return {};
    std::string out = "Missing audio, exported as silence: ";
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
    return out;
}

// Picks the tracks that have something to play: a MIDI clip counts if it has notes and its track
// an instrument, an audio clip if its source or a take is loaded.
std::vector<std::uint64_t> default_stems(const model::Project& p) {
    std::vector<std::uint64_t> out;
    for (const auto& t : p.tracks) {
        if (t.is_folder()) continue;
        const bool sounds = std::any_of(t.clips.begin(), t.clips.end(), [&](const model::Clip& c) {
            if (c.is_midi()) return t.instrument.has_value() && !c.notes->empty();
            bool any = false;
            clip_sources(c, [&](std::uint64_t id) { any = any || loaded(p, id); });
            return any;
        });
        if (sounds) out.push_back(t.id);
    }
    return out;
}

// `progress` is left null; a caller that wants to follow or stop the export sets it before
// `launch`.
Run prepare(const model::Project& p, const Opts& o) {
    const auto [start, end] = range(p, o.use_loop, o.prefs.tail);
    return Run{p, o.name, stem_list(p, o.stems), o.prefs, start, end, o.soundcloud, nullptr};
}

// `done` runs on the export's thread, after `finished` is set. False means that the thread could
// not be started, and `done` is then not called.
bool launch(Run r, std::function<void(Result, bool)> done) {
    try {
        std::thread([r = std::move(r), done = std::move(done)]() mutable {
            // Both are taken out first because `run` consumes `r`.
            const bool sc = r.soundcloud;
            const auto progress = r.progress;
            auto result = run(std::move(r));
            if (progress) progress->finished.store(true);
            if (done) done(std::move(result), sc);
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace exporter
