/*
 * Builds a split request from a file or a selected region, lets the user edit it, and runs the
 * split or the tool install on a detached thread. The request lives in s.dialog while the window
 * is open, and the job in s.running until its result is picked up. The worker's callback leaves
 * its result in a shared slot and wakes the frame loop; draw then collects it through take_result,
 * which updates the project or the status line. a.loading goes up when a job starts and down when
 * its result is taken, so the two must stay paired.
 */
#include "ui/dialogs/stem_split.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "edit/job_cmd.hpp"
#include "ui/imgui_glue.hpp"

namespace ui::stem_split {

namespace fs = std::filesystem;

// Matches anywhere in the lowercased name, so "Drumloop 3" counts. The space in "break " lets
// "Break 90" match but not "Breakdown". The answer only presets the window's choice, which the
// user can change.
bool looks_like_drums(const std::string& name) {
    std::string l = name;
    // The cast matters: tolower is undefined for negative values, which plain char can give for
    // bytes outside ASCII.
    for (char& c : l) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* w : {"drum", "beat", "kit", "perc", "breakbeat", "break "})
        if (l.find(w) != std::string::npos) return true;
    return false;
}

void open_path(app::App& a, State& s, const std::string& path) {
    stems::SplitRequest d;
    d.input.path = path;
    const fs::path p(path);
    // "/music/Loop.wav" gives "Loop"; a path ending in a slash has no file name and gives "Song".
    // The drum guess below is made from this name, not from the whole path.
    d.name = p.has_filename() ? (p.stem().empty() ? p.filename().string() : p.stem().string()) : std::string("Song");
    d.at = a.locator;
    d.drums_only = looks_like_drums(d.name);
    s.dialog = std::move(d);
}

void open_region(app::App& a, State& s) {
    // the first audio region of the selection, in the order it was selected
    auto find = [&](std::uint64_t id) -> std::pair<const model::Track*, const model::Clip*> {
        for (const auto& t : a.project.tracks)
            for (const auto& c : t.clips)
                if (c.id == id && !c.is_midi()) return {&t, &c};
        return {nullptr, nullptr};
    };
    std::optional<std::uint64_t> chosen;
    // Ids that belong to MIDI clips, or to no clip at all, are passed over, so a mixed selection
    // still works.
    for (const std::uint64_t id : a.selected_clips)
        if (find(id).second) {
            chosen = id;
            break;
        }
    if (!chosen) {
        a.status = "Select an audio region to split";
        return;
    }
    // Only the id is kept across this call, and the clip is looked up again afterwards, because
    // pointers into the project's tracks may not survive work on the session.
    app::render_stretches(a.session);
    const auto [track, clip] = find(*chosen);
    const model::AudioRef audio = clip ? a.project.clip_audio(*clip) : nullptr;
    if (!audio) {
        a.status = "That region's audio is missing";
        return;
    }
    const auto frames = static_cast<std::int64_t>(audio->frames());
    // Confines the region to the audio that exists. With 150000 frames, an offset of 100000 and a
    // length of 96000, 50000 frames remain, which passes at 48000 Hz. An offset past the end
    // leaves a length of 0 and is refused as too short.
    const std::int64_t start = std::clamp<std::int64_t>(clip->offset, 0, frames);
    const std::int64_t len = std::min(clip->len, frames - start);
    if (len < std::int64_t(a.project.sample_rate)) {
        a.status = "The region is too short to split (under a second)";
        return;
    }
    stems::SplitRequest d;
    d.input.audio = model::with_lists(audio);
    d.input.start = start;
    d.input.len = len;
    d.name = clip->name;
    d.at = clip->start;
    // Either name is enough, so a region called "Take 4" on a track called "Drums" is preset as
    // drums. track is set here, since find returns both pointers or neither.
    d.drums_only = looks_like_drums(clip->name) || looks_like_drums(track->name);
    s.dialog = std::move(d);
}

std::string region_label(const stems::SplitRequest& d, std::uint32_t sample_rate) {
    if (!d.input.audio) return fs::path(d.input.path).filename().string();
    char b[64];
    // The rate is raised to at least 1 so that a project without one cannot cause a division by
    // zero; 192000 frames at 48000 Hz read as 4.0 s.
    std::snprintf(b, sizeof b, " \u00B7 %.1f s", double(d.input.len) / double(std::max<std::uint32_t>(sample_rate, 1)));
    return std::string("The selected region") + b;
}

// Only chooses a path and creates nothing. The checks take an error code instead of throwing, and
// a path that cannot be checked counts as free.
std::string folder_for(const app::App& a, const std::string& name) {
    const fs::path base = fs::path(a.recordings_dir()) / ("Stems - " + stems::safe(name));
    std::error_code ec;
    if (!fs::exists(base, ec)) return base.string();
    for (int i = 2; i <= 999; ++i) {
        fs::path p = base;
        // += appends to the last name, giving "Stems - Song 2" beside the first folder; /= would
        // put a folder inside it.
        p += " " + std::to_string(i);
        if (!fs::exists(p, ec)) return p.string();
    }
    return base.string();
}

// Records the job only once its thread exists. If the thread cannot be created, s.running and
// a.loading stay as they were and the status line says so.
void start(app::App& a, State& s, stems::SplitRequest d) {
    // Read now because d is moved from in the call that also needs this value.
    const bool drums = d.drums_only;
    Running r;
    r.name = d.name;
    stems::set(*r.progress, "Starting\u2026", 0.0f);
    const std::string folder = folder_for(a, d.name);
    // The callback holds its own share of the slot, so it can still store its result if s.running
    // has gone by then.
    auto slot = r.slot;
    auto wake = a.wake_frame;
    try {
        stems::start_run(std::move(d), folder, a.project.sample_rate, r.progress, r.cancel, a.project.bpm,
                         stems::analyses(slot->found, drums),
                         [slot, wake](std::variant<stems::Split, std::string> result) {
                             {
                                 std::lock_guard g(slot->lock);
                                 slot->result = std::move(result);
                             }
                             // Called after the lock is released, so the frame it wakes does not
                             // have to wait for it.
                             if (wake) wake();
                         },
                         fs::path(s.tools_root))
            .detach();
    } catch (const std::system_error&) {
        a.status = "The stem split could not start";
        return;
    }
    // The worker may already have finished here. That does no harm: its result waits in the slot,
    // and take_result looks there only once s.running is set on this same thread.
    ++a.loading;
    s.running = std::move(r);
}

namespace {

// Follows the same pattern as start, with install set so that take_result words the outcome as an
// install.
void start_install(app::App& a, State& s) {
    Running r;
    r.name = "stem splitter (installing)";
    r.install = true;
    stems::set(*r.progress, "Looking for Python\u2026", 0.0f);
    auto slot = r.slot;
    auto wake = a.wake_frame;
    try {
        stems::install(fs::path(s.tools_root), stems::Sources::published(), r.progress, r.cancel,
                       [slot, wake](std::optional<std::string> err) {
                           {
                               std::lock_guard g(slot->lock);
                               // No error becomes an empty text, which take_result reads as
                               // success.
                               slot->result = err.value_or(std::string());
                           }
                           if (wake) wake();
                       })
            .detach();
    } catch (const std::system_error&) {
        a.status = "The install could not start";
        return;
    }
    ++a.loading;
    s.running = std::move(r);
}

// Applies what a finished worker left, once.
void take_result(app::App& a, State& s) {
    if (!s.running) return;
    std::optional<std::variant<stems::Split, std::string>> result;
    std::shared_ptr<stems::Found> found;
    {
        // The lock is confined to this block because s.running.reset() below may destroy the slot,
        // and a mutex must not be destroyed while it is held.
        std::lock_guard g(s.running->slot->lock);
        result = std::move(s.running->slot->result);
        // Moving from an optional leaves it engaged, so it is emptied explicitly.
        s.running->slot->result.reset();
        // Keeps the analysis alive past the reset of s.running. Its contents are moved out only
        // after a result has been seen.
        found = s.running->slot->found;
    }
    if (!result) return;
    // Read before the reset, which discards the flag along with the job.
    const bool install = s.running->install;
    s.running.reset();
    if (a.loading > 0) --a.loading;
    if (auto* split = std::get_if<stems::Split>(&*result)) {
        a.selection_to_session();
        stems::finish(a.session, stems::results(std::move(*split), std::move(*found)));
        a.selection_from_session();
        return;
    }
    const std::string& err = std::get<std::string>(*result);
    // The worker reports a stop as the exact text "Stopped", so that word is compared here and
    // must stay the same on both sides.
    if (install) a.status = err.empty() ? "The stem splitter is installed" : err == "Stopped" ? "Install stopped" : "Could not install the stem splitter: " + err;
    else a.status = err == "Stopped" ? "Stem split stopped" : err;
}

// Edits a copy of s.dialog and stores it back unless the window closes. The tools are checked
// again every frame, so an install that finishes while the window is open changes its choices
// without reopening it.
void dialog(app::App& a, State& s, Toolkit& kit, const theme::Theme& t) {
    stems::SplitRequest d = *s.dialog;
    const gui::Rgba weak = theme::style(t).weak_text;
    const bool splitter = stems::demucs_ready(fs::path(s.tools_root));
    const bool model = stems::larsnet_ready(fs::path(s.tools_root));
    // Without the drum model's checksums the install leaves it out: said here,
    // before anything is downloaded.
    const bool drums_known = stems::Sources::published().drums_checked();
    bool go = false, cancel = false, install = false;
    if (kit.begin_modal("stem-split", 420)) {
        kit.text("Split into stems", 16);
        kit.space(4);
        kit.text(region_label(d, a.project.sample_rate), 0, &weak);
        kit.align_to_frame();
        kit.text("Name");
        kit.same_line(110);
        kit.field("stem-name", d.name, 290);
        kit.space(6);
        kit.align_to_frame();
        kit.text("What's in it");
        kit.same_line(110);
        if (kit.radio("A whole song", !d.drums_only)) d.drums_only = false;
        kit.item_hover("Separated into drums, bass, piano, guitar, vocals and the rest first");
        kit.same_line();
        if (kit.radio("Drums only", d.drums_only)) d.drums_only = true;
        kit.item_hover("A drum recording or loop: the song separation is skipped, so the drum hits keep their full quality");
        kit.space(4);
        if (d.drums_only) {
            kit.checkbox("Kick, snare, toms, hats and cymbals on their own tracks", d.stem_tracks, model);
            kit.item_hover("The drum model's five stems on audio tracks, in a folder");
        } else {
            kit.checkbox("Stem tracks", d.stem_tracks);
            kit.item_hover("Drums, bass, piano, guitar, vocals and the rest on audio tracks, in a folder");
        }
        kit.checkbox("Drums into a Padmora", d.kit);
        kit.item_hover("One pad per drum, from the cleanest hit. A hit with nothing else sounding over it is cut from the "
                       "unseparated audio, in stereo");
        // The pad options: dimmed while no kit is made.
        kit.begin_guide(18);
        // Can be changed only when a kit is wanted and the drum model is there; its value is kept
        // while it is dimmed.
        kit.checkbox("Separate kick, snare, toms, hats and cymbals first", d.separate_drums, d.kit && model);
        kit.item_hover("With the drum model the pads are cleaner: each drum is found in its own stem");
        if (!model) kit.text("The drum model is not installed: the drums are told apart by their sound instead", 11, &weak);
        kit.end_guide();
        if (!d.drums_only) {
            kit.checkbox("Bass, piano, guitar, vocals and the rest into Plyra", d.samplers);
            kit.item_hover("Each plays one clean note of its stem, tuned so the keys play in tune");
        }
        kit.checkbox(d.drums_only ? "MIDI of the drum pattern" : "MIDI of the drum pattern and the bass line", d.midi);
        kit.item_hover("Muted clips on the instruments' tracks, so the audio plays and the patterns are there to use");
        kit.space(6);
        if (d.drums_only)
            kit.text(model         ? "Only the drum model runs (LarsNet, CC BY-NC 4.0, non-commercial), on this computer."
                     : drums_known ? "Nothing is separated: each hit is filed by its sound. Installing the stem splitter adds "
                                     "the drum model, for cleaner pads."
                                   : "Nothing is separated: each hit is filed by its sound.",
                     11, &weak);
        else if (splitter)
            kit.text("Separation runs on this computer and takes about as long as the song. Demucs (MIT); drum model LarsNet "
                     "(CC BY-NC 4.0, non-commercial).",
                     11, &weak);
        else {
            if (drums_known) {
                kit.text("The stem splitter is not installed. It needs Python 3.9 to 3.13 and about 1.1 GB (another 0.6 GB for "
                         "the drum model).");
                kit.text("Separation: Demucs (MIT). Drum model: LarsNet, CC BY-NC 4.0: free for non-commercial use.", 11, &weak);
            } else {
                kit.text("The stem splitter is not installed. It needs Python 3.9 to 3.13 and about 1.1 GB.");
                kit.text("Separation: Demucs (MIT). The drum model is left out: no checksum is known for its download, so "
                         "the split into kick, snare, toms, hats and cymbals stays unavailable.",
                         11, &weak);
            }
        }
        kit.space(4);
        const bool idle = !s.running;
        // At least one output besides MIDI must be chosen, and no job may be running. The samplers
        // choice counts only for a whole song, since its checkbox is hidden for drums but keeps
        // its value. Drum stem tracks count only with the model, so drums with stem tracks alone
        // and no model cannot be split.
        const bool can = ((d.stem_tracks && (!d.drums_only || model)) || d.kit || (d.samplers && !d.drums_only)) && idle;
        // Must list the same buttons, under the same conditions, as are drawn below, or the row
        // will not line up on the right. A whole song without the splitter gets Install and
        // Cancel; drums only without it gets all three.
        std::vector<std::string> labels;
        if (d.drums_only || splitter) labels.push_back("Split");
        if (!splitter) labels.push_back("Install\u2026");
        labels.push_back("Cancel");
        kit.align_right(kit.buttons_width(labels));
        if (d.drums_only || splitter) {
            go = kit.button("Split##stems", can);
            kit.same_line();
        }
        if (!splitter) {
            install = kit.button("Install\u2026##stems", idle);
            kit.item_hover(drums_known ? "Downloads Demucs, PyTorch and the drum model into the app's own folder"
                                       : "Downloads Demucs and PyTorch into the app's own folder");
            kit.same_line();
        }
        cancel = kit.button("Cancel##stems");
        kit.end_modal(go || cancel);
    }
    // Installing does not close the window: the request is stored back below, ready to split once
    // the tools are in place.
    if (install) start_install(a, s);
    if (go) {
        s.dialog.reset();
        start(a, s, std::move(d));
    } else if (cancel) {
        s.dialog.reset();
    } else {
        s.dialog = std::move(d);
    }
}

// Stop only raises the flag, which also disables the button. The window stays until the worker has
// left its result and take_result has cleared s.running.
void progress(State& s, Toolkit& kit) {
    const auto [text, fraction] = stems::get(*s.running->progress);
    bool stop = false;
    if (kit.begin_panel("stem-progress", 300)) {
        kit.text("Splitting " + s.running->name, 14);
        kit.text(text);
        kit.progress(fraction, "");
        kit.align_right(kit.buttons_width({"Stop"}));
        stop = kit.button("Stop##stems", !s.running->cancel->load());
    }
    kit.end_window();
    if (stop) s.running->cancel->store(true);
}

}  // namespace

// Results are taken first, so a job that has ended is gone before anything is drawn and the dialog
// sees itself as idle at once. An open dialog hides the progress window, so an install started
// from it shows its progress after the dialog is closed.
void draw(app::App& a, State& s, Toolkit& kit, const theme::Theme& t) {
    take_result(a, s);
    if (s.dialog) dialog(a, s, kit, t);
    else if (s.running) progress(s, kit);
}

}  // namespace ui::stem_split
