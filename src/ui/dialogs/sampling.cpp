/*
 * Turns a track into a sampling request, lets the user edit it, then runs it as a task and applies
 * what it captured. open_sampler fills s.pending, setup edits it every frame, and pressing Sample
 * passes it to convert::start_sampling together with s.task. From then on draw copies the task's
 * shared state out under its lock, plays captured notes, and either shows the progress window or
 * applies the takes to the session. test_hook drives the same path without a user, as a small
 * state machine called once a frame.
 */
#include "ui/dialogs/sampling.hpp"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>

#include "au/au.hpp"
#include "convert/convert.hpp"
#include "sampling/apply.hpp"
#include "ui/imgui_glue.hpp"

namespace ui::sampling {

// Rounds before choosing the format, so 59.6 gives "1:00" and not "60 s". Negative input counts as
// 0, and there is no hour field: 3600 gives "60:00".
std::string fmt_secs(float seconds) {
    const long s = std::lround(double(std::max(seconds, 0.0f)));
    if (s < 60) return std::to_string(s) + " s";
    char b[32];
    std::snprintf(b, sizeof b, "%ld:%02ld", s / 60, s % 60);
    return b;
}

// The estimate is hold plus release for each planned note, plus a fixed 19.2 s when a Tutora run
// also looks for layers. With 13 notes, 3 s hold and 1.5 s release that is 58.5 s, shown as "59
// s"; with the layer search it is 77.7 s, shown as "1:18".
std::string summary(const convert::SampleSet& set) {
    const std::size_t n = set.plan().size();
    const float estimate = (set.into_tutora && set.find_layers ? 19.2f : 0.0f) + (set.hold + set.release) * float(n);
    return std::to_string(n) + " note" + (n == 1 ? "" : "s") + " \u00B7 " + fmt_secs(estimate) +
           " of sound, rendered faster than real time";
}

// Sets only what depends on the track and the target; the remaining fields keep the defaults of
// SampleSet. An unknown track id still opens the window, with an empty name.
void open_sampler(const app::App& a, State& s, std::uint64_t track, bool into_tutora) {
    convert::SampleSet set;
    const model::Track* t = a.project.track(track);
    set.name = t ? t->name : std::string();
    set.track = track;
    set.layers = 1;
    set.hold = into_tutora ? 3.0f : 4.0f;
    set.release = 1.5f;
    set.into_tutora = into_tutora;
    s.pending = std::move(set);
}

namespace {

// A note number dragged as a value and shown by name.
bool note_drag(Toolkit& kit, const std::string& id, std::uint8_t& note) {
    // The drag works on a float, so the result is rounded and clamped before the cast: 60.6
    // becomes 61, and nothing outside 0 to 127 reaches the byte.
    float v = float(note);
    const std::string shown = convert::note_name(note);
    if (!kit.drag(id, v, 0.25f, 0.0f, 127.0f, shown.c_str(), 120)) return false;
    note = std::uint8_t(std::clamp(std::lround(v), 0L, 127L));
    return true;
}

// An empty label still moves on to the value column, which is how the layer slider lines up under
// the checkbox above it.
void row(Toolkit& kit, const std::string& label) {
    kit.align_to_frame();
    kit.text(label);
    kit.same_line(140);
}

// Works on a copy of s.pending and stores it back at the end. When begin_modal returns false
// neither button counts as pressed, so the request is kept unchanged for the next frame.
void setup(app::App& a, State& s, Toolkit& kit, const theme::Theme& t) {
    convert::SampleSet set = *s.pending;
    const gui::Rgba faint = theme::grey(t, 10);
    bool go = false, cancel = false;
    if (kit.begin_modal("sampling-setup", 380)) {
        kit.text(set.into_tutora ? "Sample instrument to Tutora" : "Sample instrument to Plyra", 16);
        kit.text(set.into_tutora ? "Plays the instrument note by note, with its effects, and builds a Tutora instrument from the "
                                   "notes (saved in My Instruments)."
                                 : "Plays one note on the instrument, with its effects, and puts it on a new Plyra track.",
                 0, &faint);
        kit.space(4);
        row(kit, "Name");
        kit.field("sampling-name", set.name, 220);
        if (set.into_tutora) {
            row(kit, "Lowest note");
            note_drag(kit, "low", set.low);
            row(kit, "Highest note");
            note_drag(kit, "high", set.high);
            row(kit, "Every");
            // STEPS and LABELS are parallel: the combo's index into LABELS also picks the step, so
            // an entry added to one needs its partner at the same place in the other.
            static const std::uint8_t STEPS[] = {1, 2, 3, 4, 6, 12};
            static const std::vector<std::string> LABELS = {"semitone", "2 semitones", "3 semitones (minor third)",
                                                            "4 semitones (major third)", "6 semitones", "octave"};
            // Stays -1 when the current step is not in STEPS; the text shown is built from the
            // step itself, so a step of 5 would still read "5 semitones".
            int index = -1;
            for (std::size_t i = 0; i < std::size(STEPS); ++i)
                if (STEPS[i] == set.step) index = int(i);
            const std::string shown = set.step == 1 ? "semitone" : set.step == 12 ? "octave" : std::to_string(set.step) + " semitones";
            if (kit.combo("step", index, LABELS, 220, shown)) set.step = STEPS[std::size_t(index)];
            row(kit, "Velocity layers");
            kit.checkbox("Find the instrument's own layers", set.find_layers);
            kit.item_hover("First plays one note at every velocity and listens for where the sound changes character (a new "
                           "sample), not just level; then samples each of those layers (up to 8). If it finds none, the "
                           "number below is used.");
            row(kit, "");
            float layers = float(set.layers);
            // The slider's float is written back only on a change, rounded and held to 1 to 8, so
            // the count can never become 0.
            if (kit.slider("##layers", layers, 1.0f, 8.0f, "%.0f", 60).changed)
                set.layers = std::uint32_t(std::clamp(std::lround(layers), 1L, 8L));
            if (set.find_layers) {
                kit.same_line();
                kit.align_to_frame();
                kit.text("if none are found", 0, &faint);
            }
            row(kit, "Crossfade layers");
            float xf = float(set.crossfade);
            const std::string xs = set.crossfade == 0 ? "Off" : std::to_string(set.crossfade) + " velocity steps";
            if (kit.slider("##crossfade", xf, 0.0f, 32.0f, xs, 160).changed)
                set.crossfade = std::uint8_t(std::clamp(std::lround(xf), 0L, 32L));
            kit.item_hover("Both layers play, blended, around each switch, so playing harder never jumps from one sample to the next");
        } else {
            row(kit, "Note");
            note_drag(kit, "note", set.note);
        }
        row(kit, "Hold each note");
        kit.slider("##hold", set.hold, 0.2f, 12.0f, "%.1f s", 120);
        row(kit, "Release tail");
        kit.slider("##release", set.release, 0.0f, 8.0f, "%.1f s", 120);
        kit.checkbox("Monitor: hear each note as it is captured", set.monitor);
        kit.text(summary(set), 0, &faint);
        kit.space(4);
        kit.align_right(kit.buttons_width({"Sample", "Cancel"}));
        go = kit.button("Sample##sampling");
        kit.same_line();
        cancel = kit.button("Cancel##sampling");
        kit.end_modal(go || cancel);
    }
    // The request is dropped before the start below, so the window closes even when sampling
    // cannot begin; the reason then appears on the status line. Only this path moves from set,
    // after the other branch has been ruled out.
    if (go || cancel) s.pending.reset();
    else s.pending = set;
    if (go) {
        const std::string why = convert::start_sampling(s.task, a.project, std::move(set), nullptr);
        if (!why.empty()) a.status = why;
    }
}

// Takes plain values that draw read under the lock, so no lock is held while the window is drawn.
void progress(State& s, Toolkit& kit, const theme::Theme& t, float done_share, std::size_t done, std::size_t count,
              bool finding) {
    convert::Task& task = *s.task;
    const gui::Rgba faint = theme::grey(t, 10);
    bool cancel = false;
    if (kit.begin_panel("sampling-progress", 360)) {
        kit.text(task.label, 14);
        kit.progress(done_share, "");
        // Stays empty for a single note, where a count would say nothing. The number is capped at
        // the total, so when 13 of 13 are done it still reads "Note 13 of 13".
        std::string what;
        if (finding) what = "Finding the instrument's velocity layers\u2026";
        else if (count >= 2) what = "Note " + std::to_string(std::min(done + 1, count)) + " of " + std::to_string(count);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - task.started).count();
        // Extrapolates from the pace so far: a quarter done after 10 s gives 0.75 * 10 / 0.25 = 30
        // s left. Up to 2 % the share is too small to divide by, so no time is given.
        const std::string left =
            done_share > 0.02f ? fmt_secs(float((1.0 - done_share) * elapsed / done_share)) + " left" : std::string("Starting\u2026");
        kit.text(what.empty() ? left : what + "   " + left, 0, &faint);
        if (std::holds_alternative<convert::Sample>(task.then) || task.planned > 1)
            kit.checkbox("Monitor: hear each note as it is captured", task.monitor);
        cancel = kit.button("Cancel##sampling-run");
    }
    // Called whether or not begin_panel returned true, unlike end_modal in setup, which belongs
    // inside its if.
    kit.end_window();
    // Only raises the flag. The task stays in s.task, and this window with it, until draw gets a
    // result from it.
    if (cancel) task.cancel->store(true);
}

}  // namespace

// The setup window comes last and does not depend on the task, so both windows can show in one
// frame. A task started there is first polled in the next frame.
void draw(app::App& a, State& s, Toolkit& kit, const theme::Theme& t) {
    if (s.task) {
        model::AudioRef preview;
        float share = 0;
        std::size_t done = 0, total = 0;
        bool has_found = false;
        {
            // One preview at most is taken per frame, and only when the player's position is
            // negative; otherwise the notes wait in the queue.
            std::lock_guard g(s.task->state->lock);
            auto& st = *s.task->state;
            if (s.task->monitor && !st.previews.empty() && a.shared->preview_position.load() < 0) {
                preview = st.previews.front();
                st.previews.pop_front();
            }
            share = std::clamp(st.progress, 0.0f, 1.0f);
            done = st.done;
            // A total of 0 means the worker has not given one yet, so the planned number stands
            // in.
            total = st.total ? st.total : s.task->planned;
            has_found = st.found.has_value();
        }
        if (preview && a.audio) {
            a.audio->commands.send(engine::cmd::Preview{std::make_shared<const std::vector<std::vector<float>>>(preview->channels)});
            // Marks the player as busy at once. Without this the next frame could still read a
            // negative position and send another note over this one.
            a.shared->preview_position.store(0);
        }
        const auto* sample = std::get_if<convert::Sample>(&s.task->then);
        const bool finding = sample && sample->set.into_tutora && sample->set.find_layers && !has_found;
        if (auto result = s.task->take_result()) {
            // A copy, since the reset destroys the task. The pointer in sample reaches into the
            // same task, so it must not be used after the reset either.
            const convert::Then then = s.task->then;
            s.task.reset();
            if (auto* takes = std::get_if<std::vector<convert::Take>>(&*result)) {
                if (const auto* job = std::get_if<convert::Sample>(&then)) {
                    // The selection is handed to the session before the takes are applied and
                    // fetched back afterwards; the three calls belong together in this order.
                    a.selection_to_session();
                    convert::apply_sampled(a.session, *job, std::move(*takes), a.recordings_dir());
                    a.selection_from_session();
                } else {
                    a.selection_to_session();
                    convert::finish_task(a.session, then, std::move(*takes), {a.recordings_dir(), {}});
                    a.selection_from_session();
                }
            } else {
                a.status = std::get<std::string>(*result);
            }
        } else {
            progress(s, kit, t, share, done, total, finding);
        }
    }
    if (s.pending) setup(a, s, kit, t);
}

// Stages run 0 start, 1 wait for the task, 2 wait ten seconds, 3 finished, where further calls
// just return Go. A plug-in that is not found returns Fail and leaves the stage at 0.
TestStep test_hook(app::App& a, State& s, TestRun& run, const std::string& plugin, const char* out, double now) {
    if (run.stage == 0 && now > 1.0) {
        const auto lower = [](std::string x) {
            for (auto& c : x) c = char(std::tolower(static_cast<unsigned char>(c)));
            return x;
        };
        const std::string want = lower(plugin);
        std::optional<au::Found> found;
        for (const auto& f : au::installed(true))
            if (lower(f.name).find(want) != std::string::npos) {
                // Copied out of the list, so it outlives the loop; the first match wins.
                found = f;
                break;
            }
        if (!found) {
            std::fprintf(stderr, "no plug-in called %s\n", plugin.c_str());
            return TestStep::Fail;
        }
        instrument::Instrument inst;
        inst.data.kind = "AudioUnit";
        inst.data.settings = au::to_value(au::params_for(*found));
        convert::SampleSet set;
        set.name = "zz sample test";
        set.into_tutora = true;
        set.track = a.session.add_instrument(std::move(inst), "");
        set.layers = 1;
        set.hold = 0.6f;
        set.release = 0.4f;
        set.monitor = true;
        set.find_layers = false;
        set.note = 60;
        // From 48 to 60 in steps of 12 gives the notes 48 and 60, each held for 0.6 s with a 0.4 s
        // tail, to keep the run short.
        set.low = 48;
        set.high = 60;
        set.step = 12;
        set.crossfade = 12;
        const std::string why = convert::start_sampling(s.task, a.project, std::move(set), nullptr);
        // A failed start still moves on to stage 1. With no task there, the next call reports this
        // status as the outcome.
        if (!why.empty()) a.status = why;
        run = {1, now};
    } else if (run.stage == 1 && !s.task) {
        std::fprintf(stderr, "sampling finished: %s\n", a.status.c_str());
        run = {2, now};
    } else if (run.stage == 2 && now - run.since > 10.0) {
        if (out && *out)
            if (FILE* f = std::fopen(out, "w")) {
                std::fprintf(f, "survived\n%s\n", a.status.c_str());
                std::fclose(f);
            }
        run.stage = 3;
        return TestStep::Close;
    }
    return TestStep::Go;
}

}  // namespace ui::sampling
