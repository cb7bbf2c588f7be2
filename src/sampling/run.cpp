/*
 * Runs sampling and bounce jobs on a worker thread. start_sampling and start_bounce check the
 * request, copy what the worker needs and fill the caller's cell with a Task. The worker renders,
 * for outside hardware after recording it in real time, and leaves takes or an error text in the
 * shared State, where take_result collects them under its lock. The cancel flag is an atomic
 * polled during recording and rendering. A sampling job may first render a short probe to find
 * velocity layers and then plan its notes again.
 */
#include "sampling/run.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "au/au.hpp"
#include "au/external.hpp"
#include "engine/offline.hpp"
#include "sampling/layers.hpp"

namespace convert {

Task::~Task() {
    // Either no thread was started, or the task was moved from and its thread belongs to another
    // Task now. A thread still joinable has to be joined, since destroying it would end the
    // program.
    if (!worker.joinable()) return;
    // A task dropped before its end (the program closing) stops its render
    // at the next block rather than waiting for all of it.
    if (cancel) cancel->store(true);
    worker.join();
}

std::optional<Outcome> Task::take_result() {
    std::lock_guard lock(state->lock);
    // The layers found so far belong to the job: its message reports them.
    if (auto* job = std::get_if<Sample>(&then); job && state->found) job->set.found = state->found;
    std::optional<Outcome> out = std::move(state->result);
    // Moving out of an optional leaves it engaged, so without the reset a later call would return
    // an emptied result.
    state->result.reset();
    return out;
}

bool plays_hardware(const model::Track& t) { return t.instrument && t.instrument->external(); }

// Cuts the quiet end off a take: finds the last frame at which either channel is above the
// threshold, keeps 0.05 s after it and fades the last 0.02 s to zero. At 48000 Hz that is 2400
// frames kept and 960 faded. A silent take keeps its first 2400 frames at most, and an empty one
// stays empty.
void trim_tail(std::array<std::vector<float>, 2>& ch, std::uint32_t rate) {
    const std::size_t len = ch[0].size();
    std::size_t a = 0;
    for (std::size_t i = len; i-- > 0;) {
        bool loud = false;
        for (const auto& c : ch)
            if (i < c.size() && std::fabs(c[i]) > 0.000251189f) loud = true;
        if (loud) {
            a = i + 1;
            break;
        }
    }
    std::size_t keep = std::min(a + static_cast<std::size_t>(static_cast<float>(rate) * 0.05f), len);
    if (len > 0) keep = std::max<std::size_t>(keep, 1);
    // Limited to half of what is kept, so a very short take is not all fade. When this comes out
    // as 0 the fade loop does not run, so nothing is divided by zero.
    const std::size_t fade = std::min(static_cast<std::size_t>(static_cast<float>(rate) * 0.02f), keep / 2);
    for (auto& c : ch) {
        c.resize(keep, 0.0f);
        for (std::size_t k = 0; k < fade; ++k) c[keep - 1 - k] *= static_cast<float>(k) / static_cast<float>(fade);
    }
}

// ------------------------------------------------------------ the hardware

namespace {

// Decibels to a factor: 0 gives 1, -20 gives 0.1, and -48 or less counts as off.
float gain_of(float db) { return db > -48.0f ? std::pow(10.0f, db / 20.0f) : 0.0f; }

// What the input callback records into: reserved before the stream starts,
// written only by the callback, read behind `filled` by the worker.
struct Tape {
    std::vector<float> left, right;
    // Frames complete in both channels. This is also the clock of the recording: the worker sends
    // a MIDI event once the count reaches the event's frame.
    std::atomic<std::int64_t> filled{0};
    std::atomic<bool> stopped{false};
    std::mutex error_lock;
    std::string error;  // under error_lock; from the stream's error callback
};

struct Event {
    std::int64_t frame = 0;
    bool on = false;
    std::uint8_t note = 0, velocity = 0;
    std::size_t index = 0;  // into the note list
};

// The rehearsal's notes, on and off, in time order (offs before ons at one
// frame), each held as long as the track's first note.
std::vector<Event> note_events(const Rehearsal& r, const model::Track& t) {
    std::vector<Event> events;
    std::int64_t hold_len = 0;
    for (const model::Clip& c : t.clips)
        if (c.notes && !c.notes->empty()) hold_len = c.notes->front().len;
    for (std::size_t i = 0; i < r.notes.size(); ++i) {
        const PlannedNote& n = r.notes[i];
        events.push_back(Event{n.start, true, n.note, n.velocity, i});
        events.push_back(Event{n.start + hold_len, false, n.note, 0, i});
    }
    // With no release a note ends at the frame where the next begins. Layers of one key follow
    // each other, so sending the new note-on before the old note-off would cut the new note short.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.frame != b.frame ? a.frame < b.frame : (!a.on && b.on);
    });
    return events;
}

// The track plays what was recorded instead of its instrument: one clip of
// `total` frames over a new source holding the tape.
void store_recording(Rehearsal& r, std::uint64_t track_id, Tape& tape, std::int64_t total) {
    model::Track* t = r.project.track(track_id);
    // Takes the buffers out of the tape, so the input stream must be gone by now: its callback
    // writes into them.
    auto audio = std::make_shared<const model::Audio>(
        model::Audio::make(t->name, {std::move(tape.left), std::move(tape.right)}));
    const std::uint64_t source = r.project.add_source(std::string{}, audio);
    t = r.project.track(track_id);
    t->instrument.reset();
    model::Clip clip;
    clip.id = r.project.take_id();
    clip.source = source;
    clip.name = t->name;
    clip.len = total;
    t->clips.clear();
    t->clips.push_back(std::move(clip));
    r.len = total;
}

}  // namespace

// Plays the rehearsal's notes to an outside instrument over MIDI while recording its sound, then
// rewrites r so that the track plays the recording. It blocks for the real length of the
// performance. Returns an empty text on success; on an error r keeps its instrument, clip and note
// starts.
std::string record_hardware(Rehearsal& r, std::uint64_t track_id, const Hardware& hw, const std::atomic<bool>& cancel,
                            const std::function<void(float)>& progress) {
    model::Track* t = r.project.track(track_id);
    if (!t || !t->instrument) return "The track has no instrument to sample";
    const external::ExtParams p = external::params_of(*t->instrument);
    if (!hw.host || !hw.open_midi) return "No audio input is set up to record the instrument from";
    std::unique_ptr<platform::midi::Output> out = hw.open_midi(p.midi_out);
    if (!out) return "Could not open the MIDI output \"" + p.midi_out + "\"";
    // audio_in counts from 0: a stereo return at 2 uses channels 2 and 3 and needs an input with
    // 4.
    const std::uint32_t needed = static_cast<std::uint32_t>(p.audio_in) + (p.stereo ? 2u : 1u);
    if (hw.input.inputs < needed)
        return "The audio input " + hw.input.name + " has no input " + std::to_string(needed) +
               " for the instrument's return";

    // The input is opened at the project's rate, so recorded and planned frames count alike. At
    // 48000 Hz, 21 notes and blocks of 512 add 12000 + 50400 + 1024 = 63424 frames to the plan.
    const std::uint32_t rate = r.project.sample_rate;
    // Beyond the plan: a quarter second, a twentieth of a second a note for
    // the notes that go out late on a busy computer (each note keeps its
    // whole hold and the pause after it, so the plan moves later), and two
    // of the input's blocks, since a note goes out only when the block that
    // reaches its time has come in.
    const auto total = static_cast<std::int64_t>(r.len + static_cast<std::int64_t>(rate / 4) +
                                                 static_cast<std::int64_t>(r.notes.size()) * static_cast<std::int64_t>(rate / 20) +
                                                 2 * static_cast<std::int64_t>(hw.buffer_frames));
    auto tape = std::make_shared<Tape>();
    tape->left.assign(static_cast<std::size_t>(total), 0.0f);
    tape->right.assign(static_cast<std::size_t>(total), 0.0f);

    const float gain = gain_of(p.gain_db);
    const std::size_t first = p.audio_in;
    const bool stereo = p.stereo;
    // The audio thread's part: copies into reserved room, never waits or allocates.
    platform::audio::InputFn in = [tape, total, first, stereo, gain](const float* x, std::size_t n, std::size_t nch,
                                                                     std::uint64_t) {
        const std::int64_t at = tape->filled.load(std::memory_order_relaxed);
        // Once the tape is full m is 0: further blocks are dropped and filled stays at total.
        const std::size_t m = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), total - at));
        float* l = tape->left.data() + at;
        float* rr = tape->right.data() + at;
        for (std::size_t i = 0; i < m; ++i) {
            const float a = first < nch ? x[i * nch + first] * gain : 0.0f;
            const float b = stereo && first + 1 < nch ? x[i * nch + first + 1] * gain : a;
            l[i] = a;
            rr[i] = b;
        }
        // Release pairs with the worker's acquire load: a frame counted here has its samples
        // already written.
        tape->filled.store(at + static_cast<std::int64_t>(m), std::memory_order_release);
    };
    platform::audio::ErrorFn on_error = [tape](const std::string& what, bool stopped) {
        std::lock_guard lock(tape->error_lock);
        if (tape->error.empty()) tape->error = what;
        if (stopped) tape->stopped.store(true);
    };
    std::string error;
    platform::audio::StreamConfig cfg;
    cfg.channels = needed;
    cfg.rate = rate;
    cfg.frames = hw.buffer_frames;
    std::unique_ptr<platform::audio::Stream> stream = hw.host->open_input(hw.input, cfg, in, on_error, &error);
    if (!stream) return "Could not open the audio input " + hw.input.name + ": " + error;

    const std::vector<Event> events = note_events(r, *t);
    // The setting counts channels from 1 and the MIDI status byte from 0: 10 becomes 9, both 0 and
    // 1 give the first channel, and values above 16 give the last, 15.
    const std::uint8_t ch = p.channel == 0 ? 0 : static_cast<std::uint8_t>(std::min<std::uint8_t>(p.channel, 16) - 1);
    // Keys whose note-on has gone out without a note-off, needed to release them if the loop ends
    // early.
    std::array<bool, 128> held{};
    const auto send = [&](bool on, std::uint8_t note, std::uint8_t vel) {
        const std::uint8_t msg[3] = {static_cast<std::uint8_t>((on ? 0x90 : 0x80) | ch), note, vel};
        out->send(msg, 3);
        held[note & 0x7F] = on;
    };

    if (platform::audio::PlayError e = stream->play()) {
        return "Could not start the audio input " + hw.input.name + ": " +
               (e.text.empty() ? std::string("the device is gone") : e.text);
    }
    std::vector<std::int64_t> sent(r.notes.size(), -1);
    std::size_t next = 0;
    // How far behind the plan the notes go out: every later note on and off
    // moves by as much, so that a late note is still held as long as planned.
    std::int64_t late = 0;
    std::int64_t seen = -1;
    auto last_move = std::chrono::steady_clock::now();
    while (true) {
        if (cancel.load(std::memory_order_relaxed)) {
            error = "Cancelled";
            break;
        }
        if (tape->stopped.load()) {
            std::lock_guard lock(tape->error_lock);
            error = "The audio input stopped: " + tape->error;
            break;
        }
        const std::int64_t f = tape->filled.load(std::memory_order_acquire);
        if (f != seen) {
            seen = f;
            last_move = std::chrono::steady_clock::now();
            if (progress) progress(static_cast<float>(f) / static_cast<float>(total));
        } else if (std::chrono::steady_clock::now() - last_move > std::chrono::seconds(2)) {
            error = "The audio input " + hw.input.name + " stopped delivering sound";
            break;
        }
        if (next < events.size() && f >= total) {
            error = "The computer was too busy to play the notes in time while recording " + hw.input.name +
                    "; close other programs and try again";
            break;
        }
        while (next < events.size() && f >= events[next].frame + late) {
            const Event& e = events[next++];
            // The event sent sets the lateness, and those after it wait by as much. With blocks of
            // 512 a note planned for 24000 goes out at 24064, so late is 64; its note-off, planned
            // for 168000, waits for 168064 and goes out at 168448, which still holds the key for
            // the full 144000 frames. Events planned for later frames cannot pile up in one pass.
            late = std::max(late, f - e.frame);
            if (e.on) {
                // The frame at which the note really went out, later than
                // planned when the input delivers in large blocks.
                sent[e.index] = f;
                send(true, e.note, e.velocity);
            } else {
                send(false, e.note, 0);
            }
        }
        // After the last event the tape runs on through the release, moved by the same lateness,
        // and a quarter second more. total caps this because filled cannot pass it.
        if (next == events.size() && f >= std::min(total, r.len + late + static_cast<std::int64_t>(rate / 4))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Every way out of the loop passes here, so an error or a cancel still sends the note-offs for
    // keys left sounding.
    for (std::size_t k = 0; k < held.size(); ++k)
        if (held[k]) send(false, static_cast<std::uint8_t>(k), 0);
    stream->pause();
    stream.reset();
    if (!error.empty()) return error;

    // Notes sent late start later: shift each one's take to where it went out.
    for (std::size_t i = 0; i < r.notes.size(); ++i)
        if (sent[i] >= 0) r.notes[i].start = sent[i];
    store_recording(r, track_id, *tape, total);
    return {};
}

// ------------------------------------------------------------ the worker

namespace {

// What the worker needs, owned by it or shared, so nothing points into the live project.
// start_sampling fills it by position, so a change in the order of the fields has to be made there
// too.
struct Input {
    Rehearsal main;
    std::optional<Rehearsal> probe;
    SampleSet set;
    std::shared_ptr<State> state;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::uint64_t track = 0;
    std::int64_t note_len = 0;
    std::uint32_t rate = 48000;
    bool monitor = true;
    std::shared_ptr<const Hardware> hw;
};

void store_progress(State& s, float f) {
    std::lock_guard lock(s.lock);
    s.progress = f;
}

// Renders one rehearsal into `out` (one capture), recording the hardware
// first when the track plays it. Progress runs from `lo` to `hi`.
std::string render(Rehearsal& r, Input& in, float lo, float hi,
                   const std::function<bool(const engine::Capture*, float)>& each,
                   std::vector<engine::Capture>& out) {
    const model::Track* t = r.project.track(in.track);
    if (!t) return "Nothing was rendered";
    float split = 0.0f;
    if (plays_hardware(*t)) {
        if (!in.hw) return "No audio input is set up to record the instrument from";
        // Recording takes 95 percent of this render's share of the progress. After a probe, which
        // uses 0 to 0.1, the main recording runs from 0.1 to 0.955 and the render goes on to 1.
        split = 0.95f;
        std::string e = record_hardware(r, in.track, *in.hw, *in.cancel, [&](float f) {
            store_progress(*in.state, lo + (hi - lo) * split * f);
        });
        if (!e.empty()) return e;
    }
    // r.len is read only now because recording makes it longer. A cancelled render still ends in
    // an empty text, so the caller has to look at the cancel flag itself.
    out = engine::bounce_tracks_with(
        r.project, {in.track}, 0, r.len, false, [&](const std::vector<engine::Capture>& caps, float f) {
            store_progress(*in.state, lo + (hi - lo) * (split + (1.0f - split) * f));
            if (!each(caps.empty() ? nullptr : &caps.front(), f)) return false;
            return !in.cancel->load(std::memory_order_relaxed);
        });
    return {};
}

// Copies one note's frames out of the capture. n.start and cap.start count on the same timeline,
// so their difference is the offset into the buffers. Both ends are clamped to what has been
// filled: a note wholly past it gives an empty take rather than a bad range.
Take cut(const engine::Capture& cap, const PlannedNote& n, std::int64_t note_len, std::uint32_t rate) {
    const std::int64_t frames = std::min<std::int64_t>(cap.filled - cap.start, static_cast<std::int64_t>(cap.left.size()));
    const std::int64_t s = n.start - cap.start;
    const std::int64_t end = std::min(std::max<std::int64_t>(s + note_len, 0), std::max<std::int64_t>(frames, 0));
    const std::int64_t begin = std::min(std::max<std::int64_t>(s, 0), end);
    Take t;
    t.channels[0].assign(cap.left.begin() + begin, cap.left.begin() + end);
    t.channels[1].assign(cap.right.begin() + begin, cap.right.begin() + end);
    t.note = n.note;
    t.velocity = n.velocity;
    trim_tail(t.channels, rate);
    return t;
}

// Runs a whole sampling job: the probe and layer detection if there is one, the main render with
// takes cut as it proceeds, then a check for silence. Returns the takes or an error text.
Outcome work(Input& in) {
    const bool probed = in.probe.has_value();
    Rehearsal* use = &in.main;
    std::optional<Rehearsal> replanned;
    if (probed) {
        std::vector<engine::Capture> caps;
        std::string e = render(*in.probe, in, 0.0f, 0.1f, [](const engine::Capture*, float) { return true; }, caps);
        if (in.cancel->load()) return std::string("Cancelled");
        if (!e.empty()) return e;
        std::vector<Window> windows;
        if (!caps.empty())
            windows = analysis_windows(in.probe->notes, caps.front().left, caps.front().right, caps.front().start,
                                       in.rate);
        std::vector<std::uint8_t> found = detect_layers(windows, in.rate, 8);
        const std::vector<std::uint8_t> velocities = found.empty() ? layer_velocities(in.set.layers) : found;
        {
            std::lock_guard lock(in.state->lock);
            // Stored even when empty, which tells a detection without layers from one that never
            // got this far.
            in.state->found = found;
        }
        replanned = rehearsal(in.main.project, in.track, in.set.plan_with(velocities), in.set.hold, in.set.release);
        // The main rehearsal's project still holds the source track as it
        // was, so planning again from it gives the same track.
        if (replanned) use = &*replanned;
    }
    {
        // May differ from the count planned at the start: 21 notes with one layer become 63 once
        // detection finds three.
        std::lock_guard lock(in.state->lock);
        in.state->total = use->notes.size();
    }
    std::vector<Take> takes;
    std::size_t e = 0;
    // A note that went out late to hardware leaves less room before the
    // next one: a take never reaches into the next note.
    const auto take_len = [&](std::size_t i) {
        if (i + 1 >= use->notes.size()) return in.note_len;
        return std::clamp<std::int64_t>(use->notes[i + 1].start - use->notes[i].start, 0, in.note_len);
    };
    const auto take_ready = [&](const engine::Capture* cap, float) {
        // Cuts each note once its full planned length has been rendered, several in one call if
        // they are ready. e counts the takes done and keeps its place between calls.
        while (cap && e < use->notes.size() && cap->filled >= use->notes[e].start + in.note_len) {
            Take t = cut(*cap, use->notes[e], take_len(e), in.rate);
            std::lock_guard lock(in.state->lock);
            in.state->done = e + 1;
            if (in.monitor)
                in.state->previews.push_back(std::make_shared<const model::Audio>(model::Audio::make(
                    note_name(t.note) + " v" + std::to_string(t.velocity), {t.channels[0], t.channels[1]})));
            takes.push_back(std::move(t));
            ++e;
        }
        return true;
    };
    std::vector<engine::Capture> caps;
    std::string err = render(*use, in, probed ? 0.1f : 0.0f, 1.0f, take_ready, caps);
    if (in.cancel->load()) return std::string("Cancelled");
    if (!err.empty()) return err;
    if (!caps.empty()) {
        // Picks up notes completed since the last callback. The loop then cuts those whose full
        // length was never filled, from whatever there is.
        take_ready(&caps.front(), 1.0f);
        for (; e < use->notes.size(); ++e) takes.push_back(cut(caps.front(), use->notes[e], take_len(e), in.rate));
    }
    if (takes.empty()) return std::string("Nothing was rendered");
    float peak = 0.0f;
    for (const Take& t : takes)
        for (const auto& c : t.channels)
            for (float x : c) peak = std::max(peak, std::fabs(x));
    // Judged over all takes: one silent note passes, and only a run in which no take reaches the
    // level fails.
    if (!(peak >= 0.0001f))
        return std::string("The instrument made no sound: is a sound loaded, and does it play from MIDI?");
    return takes;
}

}  // namespace

// Starts a sampling job and returns an empty text, or an error text. cell is filled only once the
// thread has been created, so a failed start leaves it as it was.
std::string start_sampling(std::optional<Task>& cell, const model::Project& live, SampleSet set,
                           std::shared_ptr<const Hardware> hardware) {
    if (cell) return "Already converting; wait for it to finish";
    // With the track gone the empty text reports no error, but cell stays unset.
    if (live.track_index(set.track) < 0) return {};
    // The hosted plug-ins are sampled as they are set now.
    model::Project project = live;
    au::capture_states(project);
    const int position = project.track_index(set.track);
    const model::Track& src = project.tracks[static_cast<std::size_t>(position)];
    std::optional<Rehearsal> probe;
    if (set.into_tutora && set.find_layers)
        probe = rehearsal(project, set.track, probe_plan(set), PROBE_HOLD, PROBE_RELEASE);
    const std::vector<SampleSet::Pair> plan = set.plan();
    std::optional<Rehearsal> main = rehearsal(project, set.track, plan, set.hold, set.release);
    if (!main) return {};

    auto state = std::make_shared<State>();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    Input in{std::move(*main), std::move(probe), set, state, cancel, set.track, 0, project.sample_rate, set.monitor,
             std::move(hardware)};
    in.note_len = static_cast<std::int64_t>((set.hold + set.release) * static_cast<float>(project.sample_rate));

    Task task;
    task.label = "Sampling " + set.name + " to " + (set.into_tutora ? "Tutora" : "Plyra");
    task.then = Sample{set, static_cast<std::size_t>(position), src.color};
    task.state = state;
    task.cancel = cancel;
    task.started = std::chrono::steady_clock::now();
    task.planned = plan.size();
    task.monitor = set.monitor;
    try {
        task.worker = std::thread([in = std::move(in)]() mutable {
            std::shared_ptr<State> state = in.state;
            Outcome out;
            {
                Input mine = std::move(in);  // freed here, before the result is seen
                out = work(mine);
            }
            std::lock_guard lock(state->lock);
            state->result = std::move(out);
        });
    } catch (const std::system_error& e) {
        return std::string("Could not start sampling: ") + e.what();
    }
    // The worker holds shared pointers to the state and the flag, not the address of task, so the
    // task can be moved.
    cell.emplace(std::move(task));
    return {};
}

std::variant<std::vector<std::vector<float>>, std::string> render_track(model::Project p, std::uint64_t track,
                                                                       std::int64_t start, std::int64_t end,
                                                                       const std::atomic<bool>& cancel,
                                                                       const std::function<void(float)>& progress) {
    auto caps = engine::bounce_tracks_with(std::move(p), {track}, start, end, false,
                                           [&](const std::vector<engine::Capture>&, float f) {
                                               if (progress) progress(f);
                                               return !cancel.load();
                                           });
    if (cancel.load()) return std::string("Cancelled");
    if (caps.empty()) return std::string("Nothing was rendered");
    return std::vector<std::vector<float>>{std::move(caps[0].left), std::move(caps[0].right)};
}

// Bounces a stretch of one track as a single take. The project comes by value and moves into the
// thread, so the live one can go on changing during the render.
std::string start_bounce(std::optional<Task>& cell, model::Project project, std::uint64_t track, std::int64_t start,
                         std::int64_t end, Then then) {
    if (cell) return "Already converting; wait for it to finish";
    // What the user hears, hosted plug-ins included.
    au::capture_states(project);
    Task task;
    task.label = std::holds_alternative<Kit>(then) ? "Bouncing for Padmora" : "Bouncing for Plyra";
    task.then = std::move(then);
    task.state = std::make_shared<State>();
    task.cancel = std::make_shared<std::atomic<bool>>(false);
    task.started = std::chrono::steady_clock::now();
    task.planned = 1;
    task.monitor = false;
    try {
        task.worker = std::thread([project = std::move(project), track, start, end, state = task.state,
                                   cancel = task.cancel]() mutable {
            auto got = render_track(std::move(project), track, start, end, *cancel, [&](float f) {
                std::lock_guard lock(state->lock);
                state->progress = f;
            });
            Outcome out;
            if (auto* error = std::get_if<std::string>(&got)) {
                out = std::move(*error);
            } else {
                auto& ch = std::get<0>(got);
                Take take;
                // The take is neither trimmed nor given a note or velocity: it keeps the rendered
                // length and the defaults of Take.
                take.channels = {std::move(ch[0]), std::move(ch[1])};
                out = std::vector<Take>{std::move(take)};
            }
            std::lock_guard lock(state->lock);
            state->result = std::move(out);
        });
    } catch (const std::system_error& e) {
        return std::string("Could not start the render: ") + e.what();
    }
    cell.emplace(std::move(task));
    return {};
}

}  // namespace convert
