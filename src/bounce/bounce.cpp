/*
 * Turns a request into engine captures and the captures into new tracks. `range` and `nodes`
 * settle what is recorded; then either `render` fills the captures offline, or `begin_pass`,
 * `watch` and `end_pass` do it in that order through the shared transport, with `RealTime`
 * carrying the saved switches from the first to the last. Both ways lead to `finish`, which traces
 * a capture back to its owner by node id. Folder handling rests on one layout rule: a folder's
 * descendants stand directly after it in the track list.
 */
#include "bounce/bounce.hpp"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>

#include "engine/offline.hpp"
#include "export/writer.hpp"

namespace bounce {

namespace fs = std::filesystem;

namespace {

const model::Track* by_id(const model::Project& p, std::uint64_t id) { return p.track(id); }

std::optional<std::size_t> index_of(const model::Project& p, std::uint64_t id) {
    for (std::size_t i = 0; i < p.tracks.size(); ++i)
        if (p.tracks[i].id == id) return i;
    return std::nullopt;
}

// The index after the last track of a folder's run.
std::size_t run_end(const model::Project& p, std::size_t folder) {
    // Stops at the first track that does not descend from the folder, so it relies on the run
    // being unbroken. With folder A, a1, subfolder B, b1, then an outside track, A at index 0
    // gives 4; an empty folder gives its own index plus one.
    std::size_t i = folder + 1;
    while (i < p.tracks.size() && descends(p, i, p.tracks[folder].id)) ++i;
    return i;
}

bool summing(const model::Track& t) { return t.folder && t.folder->bus; }

}  // namespace

bool descends(const model::Project& p, std::size_t index, std::uint64_t folder) {
    std::optional<std::uint64_t> up = p.tracks[index].parent;
    // The bound ends the walk even if parent links form a circle; a folder more than 33 levels up
    // is not found.
    for (int k = 0; k < 33 && up; ++k) {
        if (*up == folder) return true;
        const model::Track* t = by_id(p, *up);
        if (!t) return false;
        up = t->parent;
    }
    return false;
}

// Walks the project rather than `ids`, which gives project order, drops unknown ids and lets a
// repeated id count once.
std::vector<std::uint64_t> entries(const model::Project& p, const std::vector<std::uint64_t>& ids) {
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < p.tracks.size(); ++i) {
        const auto& t = p.tracks[i];
        if (std::find(ids.begin(), ids.end(), t.id) == ids.end()) continue;
        // A plain folder has no bus to capture. Its tracks still count when they are chosen
        // themselves.
        if (t.is_folder() && !summing(t)) continue;
        kept.push_back(i);
    }
    std::vector<std::uint64_t> out;
    for (std::size_t i : kept) {
        const bool inside = std::any_of(kept.begin(), kept.end(), [&](std::size_t f) {
            // Only a chosen summing folder swallows the tracks in its run, because its bus already
            // carries their sound; without this they would be bounced twice.
            return f < i && summing(p.tracks[f]) && i < run_end(p, f);
        });
        if (!inside) out.push_back(p.tracks[i].id);
    }
    return out;
}

std::vector<std::size_t> sounding(const model::Project& p, std::uint64_t id) {
    const auto i = index_of(p, id);
    if (!i) return {};
    std::vector<std::size_t> out{*i};
    if (p.tracks[*i].is_folder())
        for (std::size_t k = *i + 1; k < run_end(p, *i); ++k) out.push_back(k);
    return out;
}

std::optional<std::pair<std::int64_t, std::int64_t>> range(const model::Project& p, const Request& r) {
    // The loop is taken exactly as it stands, with no tail. An empty or reversed loop falls
    // through to the clips.
    if (r.use_loop && p.loop_end > p.loop_start) return std::pair{p.loop_start, p.loop_end};
    std::optional<std::int64_t> lo, hi;
    for (std::uint64_t id : r.tracks)
        for (std::size_t i : sounding(p, id))
            for (const auto& c : p.tracks[i].clips) {
                lo = std::min(lo.value_or(c.start), c.start);
                hi = std::max(hi.value_or(c.end()), c.end());
            }
    if (!lo || !(*lo < *hi)) return std::nullopt;
    // A negative tail counts as 0. Clips spanning 48000 to 96000 with a 2 s tail at 48 kHz give
    // 48000 to 192000.
    const auto tail = std::int64_t(std::max(r.tail_s, 0.0f) * float(p.sample_rate));
    return std::pair{std::max<std::int64_t>(*lo, 0), *hi + tail};
}

std::vector<std::uint64_t> nodes(const model::Project& p, const Request& r) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t id : r.tracks) {
        const model::Track* t = p.track(id);
        out.push_back(t && summing(*t) ? *t->folder->bus : id);
    }
    return out;
}

std::vector<engine::Capture> render(model::Project p, const Request& r, std::int64_t start, std::int64_t end) {
    // Must come before the call below, which moves `p` away.
    auto ids = nodes(p, r);
    return engine::bounce_tracks_with(std::move(p), ids, start, end, r.include_mix,
                                      [](const std::vector<engine::Capture>&, float) { return true; });
}

bool needs_real_time(const model::Project& p, const Request& r) {
    for (std::uint64_t id : r.tracks)
        for (std::size_t i : sounding(p, id))
            if (p.tracks[i].instrument && p.tracks[i].instrument->external()) return true;
    return false;
}

RealTime begin_pass(model::Project& p, engine::Shared& sh, const Request& r, std::int64_t start, std::int64_t end) {
    RealTime pass;
    pass.request = r;
    pass.start = start;
    pass.end = end;
    // 250 ms at 48 kHz gives 12000 frames; a negative setting gives 0.
    pass.delay = std::int64_t(std::max(r.synth_delay_ms, 0.0f) / 1000.0f * float(p.sample_rate));
    std::vector<engine::Capture> caps;
    // The captures are built before the lock is taken, so `captures_lock` is not held during that
    // work. Their end includes the delay, which `watch` then waits for.
    for (std::uint64_t node : nodes(p, r))
        caps.push_back(engine::Capture::make(node, start, end + pass.delay, r.include_mix));
    {
        std::lock_guard<std::mutex> g(sh.captures_lock);
        sh.captures = std::move(caps);
    }
    pass.loop_was_on = std::exchange(p.loop_on, false);
    pass.metronome_was_on = std::exchange(p.metronome, false);
    // Stopped, located, then started: `playing` goes true last, so a thread that sees the new
    // value also finds the new position and seek.
    sh.playing.store(false);
    const std::int64_t at = std::max<std::int64_t>(start, 0);
    sh.position.store(at);
    sh.seek.store(at);
    sh.playing.store(true);
    return pass;
}

Pass watch(const RealTime&, engine::Shared& sh) {
    std::unique_lock<std::mutex> g(sh.captures_lock, std::try_to_lock);
    // With the lock taken elsewhere the fill cannot be read, so completion is left for a later
    // call to report.
    if (!g.owns_lock()) return sh.playing.load() ? Pass::Running : Pass::Cancelled;
    const bool full = std::all_of(sh.captures.begin(), sh.captures.end(),
                                  [](const engine::Capture& c) { return c.filled >= c.end; });
    g.unlock();
    // Fullness is tested before the transport, so a pass that stops after its last frame still
    // counts as complete. An empty capture list counts as full.
    if (full) return Pass::Complete;
    return sh.playing.load() ? Pass::Running : Pass::Cancelled;
}

std::vector<engine::Capture> end_pass(const RealTime& pass, model::Project& p, engine::Shared& sh, bool complete) {
    sh.playing.store(false);
    const std::int64_t at = std::max<std::int64_t>(pass.start, 0);
    sh.position.store(at);
    sh.seek.store(at);
    p.loop_on = pass.loop_was_on;
    p.metronome = pass.metronome_was_on;
    std::vector<engine::Capture> caps;
    {
        std::lock_guard<std::mutex> g(sh.captures_lock);
        caps.swap(sh.captures);
    }
    // The transport, switches and engine list are already restored here, so a cancelled pass
    // cleans up the same way as a complete one.
    if (!complete) return {};
    const auto keep = std::size_t(std::max<std::int64_t>(pass.end - pass.start, 0));
    for (auto& c : caps) {
        // For a range of 96000 frames and a delay of 12000, 108000 are recorded; dropping the
        // first 12000 leaves 96000. `start` stays as it is, which is what moves the sound earlier.
        const auto drop = std::size_t(std::min<std::int64_t>(pass.delay, std::int64_t(c.left.size())));
        for (auto* ch : {&c.left, &c.right}) {
            ch->erase(ch->begin(), ch->begin() + std::ptrdiff_t(std::min(drop, ch->size())));
            if (ch->size() > keep) ch->resize(keep);
        }
        c.end = pass.end;
    }
    return caps;
}

std::string fresh_path(const model::Project& p, const std::string& folder, const std::string& stem) {
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? stem : stem + " " + std::to_string(n);
        const auto path = (fs::path(folder) / (name + ".wav")).string();
        std::error_code ec;
        // Source paths are checked as well as the disk, since a source can name a file that is no
        // longer there.
        const bool used = fs::exists(path, ec) || std::any_of(p.sources.begin(), p.sources.end(), [&](const auto& s) {
                              return s.path == path;
                          });
        if (!used) return path;
    }
}

std::optional<std::uint64_t> store(model::Project& p, const std::string& folder, const std::string& name,
                                   std::uint64_t stamp, std::vector<float> left, std::vector<float> right,
                                   std::int64_t at, std::string& error) {
    std::string stem = name;
    std::replace(stem.begin(), stem.end(), '/', '-');
    const auto path = fresh_path(p, folder, stem + " " + std::to_string(stamp));
    exporter::Prefs wav;
    wav.bits = 32;
    error = exporter::write_file(path, left, right, p.sample_rate, wav);
    if (!error.empty()) return std::nullopt;
    // The samples are moved into the source only after the file is written from them. A failed
    // write returns earlier and leaves the project unchanged.
    const auto src = p.add_source(
        path, std::make_shared<const model::Audio>(model::Audio::make(name, {std::move(left), std::move(right)})));
    for (auto& s : p.sources)
        if (s.id == src) s.bpm = p.tempo_view().bpm_at(double(at));
    return src;
}

Outcome finish(model::Project& p, std::vector<engine::Capture> captures, const Request& r, const std::string& folder,
               std::uint64_t stamp) {
    Outcome out;
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::size_t silent = 0;
    std::vector<std::string> errors;
    // The owner is looked up afresh for each capture, because inserting a track shifts the indices
    // of those below it.
    for (auto& cap : captures) {
        // The owner: a summing folder by its bus, else the track.
        std::optional<std::size_t> owner;
        const bool is_bus = p.bus(cap.id) != nullptr;
        if (is_bus) {
            for (std::size_t i = 0; i < p.tracks.size(); ++i)
                if (p.tracks[i].folder && p.tracks[i].folder->bus == cap.id) owner = i;
        } else {
            owner = index_of(p, cap.id);
        }
        if (!owner) continue;
        // Trims the end while both channels are at or below 0.00001 (-100 dB). Silence at the
        // front stays, so the clip can start at `cap.start`.
        std::size_t n = std::min(cap.left.size(), cap.right.size());
        while (n > 0 && std::abs(cap.left[n - 1]) <= 0.00001f && std::abs(cap.right[n - 1]) <= 0.00001f) --n;
        if (n == 0) {
            ++silent;
            continue;
        }
        cap.left.resize(n);
        cap.right.resize(n);
        // Fades out the last 64 samples, or all of a shorter take: the final sample gets gain 0,
        // the 64th from the end 63/64.
        const std::size_t f = std::min<std::size_t>(n, 64);
        for (std::size_t k = 0; k < f; ++k) {
            const float g = float(k) / float(f);
            cap.left[n - 1 - k] *= g;
            cap.right[n - 1 - k] *= g;
        }
        const model::Track& own = p.tracks[*owner];
        const std::string name = own.name + " bounce";
        std::string err;
        const auto src = store(p, folder, name, stamp, std::move(cap.left), std::move(cap.right), cap.start, err);
        if (!src) {
            errors.push_back(err);
            continue;
        }

        // A copy, because adding and inserting tracks below can move the list's storage and leave
        // a reference dangling.
        const model::Track owner_copy = p.tracks[*owner];
        const bool folder_owner = is_bus;
        model::Channel ch = folder_owner ? p.bus(cap.id)->ch : owner_copy.ch;
        // Past the whole run for a folder, so the new track does not split it.
        const std::size_t at = folder_owner ? run_end(p, *owner) : *owner + 1;
        // `add_track` supplies a track with its own id and default channel, which is then taken
        // off the end and inserted at `at`.
        p.add_track();
        model::Track t = std::move(p.tracks.back());
        p.tracks.pop_back();
        const model::Channel fresh = t.ch;
        model::Clip c;
        c.id = p.next_id++;
        c.source = *src;
        c.start = cap.start;
        c.len = std::int64_t(n);
        t.name = name;
        t.color = owner_copy.color;
        t.height = folder_owner ? 72.0f : owner_copy.height;
        t.group = folder_owner ? std::nullopt : owner_copy.group;
        t.parent = owner_copy.parent;
        // Level and pan are already in the recorded sound, so keeping them would apply them twice.
        // Otherwise the owner's volume, pan and sends carry over.
        if (r.include_mix) {
            ch.volume_db = 0.0f;
            ch.pan = 0.0f;
            ch.sends.clear();
        }
        ch.width = 1.0f;
        ch.mute = ch.solo = ch.phase_invert = ch.comp_first = ch.dyn_post = false;
        ch.eq = fresh.eq;
        ch.comp = fresh.comp;
        ch.inserts.clear();
        t.ch = std::move(ch);
        // Saved now because both objects are moved from below.
        const std::uint64_t clip_id = c.id, track_id = t.id;
        t.clips.push_back(std::move(c));
        p.tracks.insert(p.tracks.begin() + std::ptrdiff_t(at), std::move(t));
        // Reached only once the new track is in place, so a silent or failed capture leaves its
        // owner unmuted. `*owner` still holds, as the insert was below it.
        if (r.mute_bounced) {
            if (folder_owner) {
                p.bus(cap.id)->ch.mute = true;
                p.tracks[*owner].folder->open = false;
            } else {
                p.tracks[*owner].ch.mute = true;
            }
        }
        out.selected_clip = clip_id;
        out.selected_track = track_id;
        ++out.bounced;
    }
    // The first error takes over the status even when other tracks were bounced.
    if (!errors.empty()) {
        out.status = "Bounce failed: " + errors.front();
    } else if (out.bounced == 0 && silent > 0) {
        out.status = "Nothing to bounce: the tracks were silent over that range";
    } else {
        out.status = "Bounced " + std::to_string(out.bounced) + " track" + (out.bounced == 1 ? "" : "s");
        if (silent > 0) out.status += " (" + std::to_string(silent) + " silent, skipped)";
    }
    return out;
}

}  // namespace bounce
