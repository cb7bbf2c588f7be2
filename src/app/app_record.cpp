// The transport and recording: play and stop, arming, takes written as
// files and clips, and the recorded MIDI.
#include "app/app.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "json/file.hpp"
#include "sound/resample.hpp"

namespace app {

namespace {

// Makes each level of the path in turn: for "a/b" it makes "a" and then "a/b". Counting from 1
// keeps the leading slash of an absolute path from giving an empty name. Results are ignored,
// since a level that already exists fails too.
void make_dirs(const std::string& d) {
    for (std::size_t i = 1; i <= d.size(); ++i)
        if (i == d.size() || d[i] == '/') ::mkdir(d.substr(0, i).c_str(), 0777);
}

// The bytes are split by hand, low byte first as WAV wants, so the header doesn't depend on the
// host's byte order.
void put_u16(std::FILE* f, std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}
void put_u32(std::FILE* f, std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

// The notes and controller points captured for one track, notes in start
// order; a note still held at `end` ends there.
void track_events(const std::vector<engine::RecordedNote>& captured, std::uint64_t track, std::int64_t end,
                  std::vector<midi::Note>& notes, std::vector<model::CcPt>& points) {
    // A key that is down: its note can't be stored until its end, and so its length, is known.
    struct Open {
        std::uint8_t key, vel;
        std::int64_t start;
    };
    std::vector<Open> open;
    auto close = [&](const Open& o, std::int64_t at) {
        // A note that ends on the frame where it began still gets a length of one frame.
        notes.push_back({o.key, o.vel, o.start, std::max<std::int64_t>(at - o.start, 1)});
    };
    for (const auto& c : captured) {
        if (c.track != track) continue;
        const midi::Ev& e = c.ev;
        switch (e.kind) {
            case midi::NOTE_ON:
                // Keeps at most one open note per key. A key struck again before its note-off
                // takes the place of the earlier strike, which then leaves no note.
                std::erase_if(open, [&](const Open& o) { return o.key == e.d1; });
                open.push_back({e.d1, e.d2, c.position});
                break;
            case midi::NOTE_OFF: {
                auto it = std::find_if(open.begin(), open.end(), [&](const Open& o) { return o.key == e.d1; });
                // A note-off with no open note, such as for a key already down when recording
                // began, is ignored.
                if (it != open.end()) {
                    close(*it, c.position);
                    open.erase(it);
                }
                break;
            }
            case midi::ALL_NOTES_OFF:
                for (const auto& o : open) close(o, c.position);
                open.clear();
                break;
            case midi::CONTROLLER:
                // Controller numbers from 120 up are channel mode messages in MIDI, not controls,
                // so they make no points. Values scale to 0..1: 127 becomes 1.0.
                if (e.d1 < 120) points.push_back({c.position, e.d1, float(e.d2) / 127.0f});
                break;
            case midi::PITCH_BEND:
                // Pitch bend shares the list of points under number 128, just past the 0 to 127
                // that a controller can have. The value is halved and held within -1..1, so 2.0
                // becomes 1.0.
                points.push_back({c.position, 128, std::clamp(e.value * 0.5f, -1.0f, 1.0f)});
                break;
            default: break;
        }
    }
    for (const auto& o : open) close(o, end);
    // Notes were added as they ended, not as they began: one held over 0 to 900 comes after one
    // played over 100 to 200. Sorting by start restores the promised order, and notes that start
    // together keep theirs.
    std::stable_sort(notes.begin(), notes.end(), [](const midi::Note& a, const midi::Note& b) { return a.start < b.start; });
}

}  // namespace

// Writes 32-bit float samples under an extensible WAV header and returns an empty string or a
// message. The first channel sets the length: a shorter one is refused, a longer one is cut to it.
std::string write_wav(const std::string& path, const std::vector<std::vector<float>>& channels,
                      std::uint32_t channel_count, std::uint32_t rate) {
    if (channels.empty()) return "no audio to write";
    const std::size_t frames = channels[0].size();
    for (const auto& c : channels)
        if (c.size() < frames) return "the channels differ in length";
    // The take goes to a temporary file that replaces the target only once
    // whole; on any failure the staged file removes it.
    std::string error;
    auto staged = json::StagedFile::begin(path, error);
    if (!staged) return error;
    // The stream takes over the descriptor and fclose will close it, so the staged file has to let
    // go of it once fdopen has succeeded, and not before.
    std::FILE* f = ::fdopen(staged->fd(), "wb");
    if (!f) return std::strerror(errno);
    staged->release_fd();
    const std::uint32_t n = channel_count;
    // Worked out in 64 bits, so that a long take can't wrap round before the size check below.
    const std::uint64_t data_bytes = std::uint64_t(frames) * n * 4;
    // The header takes 68 bytes: 12 for RIFF and WAVE, 48 for the format chunk and 8 for the data
    // chunk's head. WAV sizes are 32-bit fields, so the whole file has to fit in one.
    if (data_bytes + 68 > 0xFFFFFFFFull) {
        std::fclose(f);
        return "the recording is too long for a WAV file";
    }
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own first 8 bytes. One second of stereo at 48000 has 384000
    // data bytes and gives 384060 here.
    put_u32(f, static_cast<std::uint32_t>(4 + 8 + 40 + 8 + data_bytes));
    std::fwrite("WAVEfmt ", 1, 8, f);
    put_u32(f, 40);
    put_u16(f, 0xFFFE);
    put_u16(f, static_cast<std::uint16_t>(n));
    put_u32(f, rate);
    put_u32(f, rate * n * 4);
    put_u16(f, static_cast<std::uint16_t>(n * 4));
    put_u16(f, 32);
    put_u16(f, 22);
    put_u16(f, 32);
    // Speaker mask with one bit per channel from the lowest up: 1 for mono, 3 for stereo. It stops
    // at 18 bits, the number of speaker positions the format defines.
    put_u32(f, static_cast<std::uint32_t>((1ull << std::min<std::uint32_t>(n, 18)) - 1));
    // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
    static const unsigned char guid[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                           0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    std::fwrite(guid, 1, 16, f);
    std::fwrite("data", 1, 4, f);
    put_u32(f, static_cast<std::uint32_t>(data_bytes));
    std::vector<float> row(n);
    for (std::size_t i = 0; i < frames; ++i) {
        // When more channels are asked for than were given, the last one is repeated, so mono data
        // written as two channels has the same signal in both.
        for (std::uint32_t c = 0; c < n; ++c) row[c] = channels[std::min<std::size_t>(c, channels.size() - 1)][i];
        std::fwrite(row.data(), 4, n, f);  // little-endian hosts only
    }
    // The error flag has to be read while the stream is still open. fclose writes out what is
    // buffered and can fail itself, so both results count before the commit puts the file in
    // place.
    const bool ok = !std::ferror(f);
    if (std::fclose(f) != 0 || !ok) return std::strerror(errno ? errno : EIO);
    return staged->commit();
}

// ------------------------------------------------------------ transport

void App::toggle_play() {
    if (shared->playing.load()) {
        // The take is closed before playback ends, while the position still shows how far it ran.
        if (recording) stop_record();
        shared->playing.store(false);
        return;
    }
    std::optional<std::int64_t> start;
    if (settings.play_from_loop && project.loop_on && project.loop_end > project.loop_start) start = project.loop_start;
    else if (settings.play_from_locator) start = locator;
    if (start) {
        // The start may be negative; the transport is given zero at the least, while play_start
        // keeps the value as it was and stop() limits it on use.
        const std::int64_t s = std::max<std::int64_t>(*start, 0);
        shared->position.store(s);
        shared->seek.store(s);
        play_start = *start;
    } else {
        play_start = shared->position.load();
    }
    shared->playing.store(true);
}

void App::stop() {
    // This must come before the position is moved back. record_midi() ends held notes at the
    // current position, and after the rewind they would be cut short.
    if (recording) stop_record();
    if (shared->playing.load()) {
        shared->playing.store(false);
        const std::int64_t s = std::max<std::int64_t>(play_start, 0);
        shared->position.store(s);
        shared->seek.store(s);
    } else {
        // A stop while already stopped goes to the very beginning and takes the locator and the
        // view along.
        shared->position.store(0);
        shared->seek.store(0);
        locator = 0;
        scroll = 0;
    }
}

void App::toggle_arm(std::size_t index, bool keep_others) {
    app::toggle_arm(session, index, keep_others);
    // The exchange clears the session's request as it reads it, so one request opens the input
    // once.
    if (std::exchange(session.want_input, false)) ensure_input();
}

// Reads the arm flags as they are now. stop_record() and record_audio() ask again at the end of a
// take, so the tracks armed at that moment are the ones that get the audio.
std::vector<std::uint64_t> App::armed_audio_tracks() const {
    std::vector<std::uint64_t> out;
    for (const auto& t : project.tracks)
        if (t.arm && !t.instrument && !t.folder) out.push_back(t.id);
    return out;
}

void App::toggle_record() {
    if (recording) {
        stop_record();
        return;
    }
    // Any armed track will do here, instruments and folders included. Only when there is none is
    // the selected track armed in its place.
    const bool any = std::any_of(project.tracks.begin(), project.tracks.end(), [](const model::Track& t) { return t.arm; });
    if (!any) {
        if (!selected_track || !project.track(*selected_track)) {
            status = "Arm a track to record (the R button in its header)";
            return;
        }
        arm_to_record(session, *selected_track);
    }
    if (!armed_audio_tracks().empty()) ensure_input();
    {
        // Emptied before the recording flag goes up, so that notes left from earlier don't enter
        // this take and its own first notes aren't wiped. The reserve lets that many notes be
        // added without allocating under the lock.
        std::lock_guard lock(shared->notes_lock);
        shared->recorded_notes.clear();
        shared->recorded_notes.reserve(engine::RECORDED_NOTES);
    }
    recorder->arm(static_cast<std::uint32_t>(project.sample_rate), 120.0);
    shared->recording.store(true);
    recording = true;
    if (shared->playing.load()) {
        // Recording into running playback begins at the current position. play_start stays, so
        // stop() still returns to where playback began.
        rec_start = shared->position.load();
    } else {
        rec_start = locator;
        const std::int64_t s = std::max<std::int64_t>(locator, 0);
        shared->position.store(s);
        shared->seek.store(s);
        play_start = locator;
        shared->playing.store(true);
    }
    status = "Recording\u2026";
}

std::string App::recordings_dir() const {
    if (project_path) {
        const auto slash = project_path->rfind('/');
        // The slash stays on the folder: "/a/song.x" with the project name Song gives "/a/Song
        // Audio". A path without a slash gives a folder relative to the working directory.
        const std::string dir = slash == std::string::npos ? std::string() : project_path->substr(0, slash + 1);
        return dir + project.name + " Audio";
    }
    const char* home = std::getenv("HOME");
    return (home && *home ? std::string(home) + "/" : std::string()) + "Music/Tundrel Studio Pro/Recordings";
}

// Splits the interleaved capture into one set of channels per armed audio track, cuts that at the
// loop end, and writes each piece as a file. A piece that fails adds a message to errors and gives
// no take; the others go on.
std::vector<AudioTake> App::record_audio(const record::Take& take, std::vector<std::string>& errors) {
    std::vector<AudioTake> takes;
    if (take.start == record::NO_START || take.data.empty()) return takes;
    // At least one channel, as the count is a divisor below and c - 1 must not wrap.
    const std::uint32_t c = std::max<std::uint32_t>(take.channels, 1);
    const std::string dir = recordings_dir();
    make_dirs(dir);
    const auto now = std::time(nullptr);
    const std::uint64_t secs = now > 0 ? static_cast<std::uint64_t>(now) : 0;
    const std::size_t frames = take.data.size() / c;
    for (auto id : armed_audio_tracks()) {
        const model::Track* t = project.track(id);
        std::vector<std::vector<float>> chans;
        // Inputs past the device's last channel fall back to that channel. On a two-channel
        // device, a stereo track set to input 1 therefore records channel 1 twice.
        std::vector<std::uint32_t> picks{std::min<std::uint32_t>(t->input, c - 1)};
        if (t->stereo_in) picks.push_back(std::min<std::uint32_t>(t->input + 1u, c - 1));
        for (auto ch : picks) {
            std::vector<float> v(frames);
            for (std::size_t i = 0; i < frames; ++i) v[i] = take.data[i * c + ch];
            // Brought to the project's rate before any cutting, because the length is compared
            // with loop points counted in project frames.
            if (take.device_rate && take.device_rate != project.sample_rate)
                v = rate::resample(v, take.device_rate, static_cast<std::uint32_t>(project.sample_rate));
            chans.push_back(std::move(v));
        }
        const auto len = static_cast<std::int64_t>(chans[0].size());
        // Loop passes: the first to the loop end, then from the loop start.
        std::vector<std::pair<std::int64_t, std::int64_t>> passes;  // (timeline start, offset in capture)
        std::vector<std::int64_t> lens;
        if (project.loop_on && project.loop_start < project.loop_end && take.start < project.loop_end &&
            take.start + len > project.loop_end) {
            // With a loop of 1000 to 5000, a take from 0 and 12000 frames, the first pass is 5000
            // long at 0. The next two start at 1000, with 4000 frames from offset 5000 and 3000
            // from offset 9000.
            std::int64_t used = std::min(project.loop_end - take.start, len);
            passes.push_back({take.start, 0});
            lens.push_back(used);
            while (used < len) {
                const std::int64_t l = std::min(project.loop_end - project.loop_start, len - used);
                passes.push_back({project.loop_start, used});
                lens.push_back(l);
                used += l;
            }
        } else {
            passes.push_back({take.start, 0});
            lens.push_back(len);
        }
        std::string name = t->name;
        // A slash in a track's name would be read as a folder in the path, so it becomes a dash.
        std::replace(name.begin(), name.end(), '/', '-');
        for (std::size_t k = 0; k < passes.size(); ++k) {
            // Pieces under 64 frames are dropped. The file number follows the pass, so the
            // numbering can have a gap.
            if (lens[k] < 64) continue;
            std::vector<std::vector<float>> part;
            for (const auto& ch : chans)
                part.emplace_back(ch.begin() + passes[k].second, ch.begin() + passes[k].second + lens[k]);
            const std::string path = dir + "/" + name + " " + std::to_string(secs) + "-" + std::to_string(k + 1) + ".wav";
            const std::string err = write_wav(path, part, static_cast<std::uint32_t>(part.size()), project.sample_rate);
            if (!err.empty()) {
                errors.push_back(err);
                continue;
            }
            // The samples are moved into the clip's audio, so this has to come after write_wav()
            // has read them.
            takes.push_back({id, path,
                             std::make_shared<const model::Audio>(model::Audio::make(t->name + " take", std::move(part))),
                             passes[k].first, lens[k]});
        }
    }
    return takes;
}

// Ends the capture, turns it into clips and reports the outcome. It doesn't touch playback, so
// recording can end while the transport runs on.
void App::stop_record() {
    shared->recording.store(false);
    recording = false;
    record::Take take = recorder->take();
    std::vector<std::string> errors;
    std::vector<AudioTake> audio = record_audio(take, errors);
    std::vector<MidiTake> midi = record_midi();
    // Counted now, since both lists are moved away in the next step.
    const std::size_t takes = audio.size() + midi.size();
    if (const auto last = land_takes(session, std::move(audio), std::move(midi), settings.rec_replace)) selected_clips = {*last};
    // A write error takes the status line even when other takes were written and landed.
    if (!errors.empty()) {
        status = "Could not write the recording: ";
        for (std::size_t i = 0; i < errors.size(); ++i) status += (i ? ", " : "") + errors[i];
    } else if (takes > 0) {
        status = "Recorded " + std::to_string(takes) + (takes == 1 ? " take" : " takes");
    } else if (take.start == record::NO_START && !armed_audio_tracks().empty()) {
        status = "Nothing was recorded: the audio input was not running (check microphone access)";
    } else {
        status = "Nothing was recorded";
    }
}

std::vector<MidiTake> App::record_midi() {
    // The notes are swapped out under the lock and worked on after it is released. The swap leaves
    // an empty list behind, so room is reserved again.
    std::vector<engine::RecordedNote> captured;
    {
        std::lock_guard lock(shared->notes_lock);
        captured.swap(shared->recorded_notes);
        shared->recorded_notes.reserve(engine::RECORDED_NOTES);
    }
    // Held notes end here. After a jump back, such as a loop, the position can lie before
    // rec_start, and the end is then kept at rec_start.
    const std::int64_t end = std::max(rec_start, shared->position.load());
    const auto tempo = project.tempo_view();
    const double bpb = std::max(1.0, double(project.beats_per_bar));
    std::vector<MidiTake> clips;
    for (std::size_t ti = 0; ti < project.tracks.size(); ++ti) {
        const model::Track& t = project.tracks[ti];
        if (!t.instrument || t.folder) continue;
        bool armed = t.arm;
        // An instrument inside a stack records when the stack's folder is armed, even if its own
        // arm flag is off.
        if (!armed && t.parent)
            if (const model::Track* f = project.track(*t.parent)) armed = f->folder && f->folder->stack && f->arm;
        if (!armed) continue;
        std::vector<midi::Note> notes;
        std::vector<model::CcPt> points;
        track_events(captured, t.id, end, notes, points);
        if (notes.empty() && points.empty()) continue;
        std::int64_t first = INT64_MAX, last = INT64_MIN;
        for (const auto& n : notes) {
            first = std::min(first, n.start);
            last = std::max(last, n.start + n.len);
        }
        for (const auto& pt : points) {
            first = std::min(first, pt.t);
            // A controller point has no length, so it counts as one frame; a take holding only
            // points still spans some time.
            last = std::max(last, pt.t + 1);
        }
        // The clip reaches back to the bar where recording began, even if the first note came bars
        // later.
        const double b0 = tempo.beat_at(double(std::min(first, rec_start)));
        const double b1 = tempo.beat_at(double(last));
        // Rounds down to a bar line: with 4 beats to the bar, beat 9.5 is 2.375 bars in, so the
        // clip starts at beat 8.
        const std::int64_t start = tempo.frame_at(std::floor(b0 / bpb) * bpb);
        // The small amount taken off keeps rounding noise from adding an empty bar when the last
        // note ends right on a bar line.
        const double end_time = tempo.time_at(std::ceil(b1 / bpb - 0.000000001) * bpb);
        // Length of one bar at the tempo where recording began, the least a clip may have: 48000
        // frames a second at 120 bpm with 4 beats gives 96000. The lower limit on the tempo avoids
        // a division by zero.
        const double bar_d = double(project.sample_rate) * 60.0 / std::max(tempo.bpm_at(double(rec_start)), 0.000001) *
                             double(project.beats_per_bar);
        const auto bar = static_cast<std::int64_t>(std::llround(bar_d));
        model::Clip clip;
        clip.name = "Recording";
        clip.start = start;
        clip.len = std::max<std::int64_t>(static_cast<std::int64_t>(std::llround(end_time)) - start, bar);
        // Events are stored relative to the clip, so they move only once its start is settled.
        for (auto& n : notes) n.start -= start;
        for (auto& pt : points) pt.t -= start;
        clip.notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
        clip.cc = std::move(points);
        clips.push_back({t.id, std::move(clip)});
    }
    return clips;
}

}  // namespace app
