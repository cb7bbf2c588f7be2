// The File menu's windows: the file choosers behind Open…, Save as…,
// Import audio… and the export folder (the desktop's through the portal,
// else our own), the export window with its progress and Stop, and the
// bounce window. `install` puts them behind the application's commands;
// `draw` shows whichever is open, once per frame, after the main view.
//
// GUI thread only; nothing here waits on a worker, the disk (beyond
// listing a folder) or the desktop. Allocates.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "bounce/bounce.hpp"
#include "export/job.hpp"
#include "ui/dialogs/file_dialog.hpp"
#include "ui/dialogs/sampling.hpp"
#include "ui/dialogs/stem_split.hpp"
#include "ui/themes.hpp"

namespace platform::dialogs {
class Ask;
}

namespace ui {
class Toolkit;
}

namespace ui::files {

struct Windows {
    // What a chosen file is for.
    // (StartOpen: the start screen's "Open an existing project…", whose pick
    // goes back to the screen)
    enum class Purpose : std::uint8_t { Open, SaveAs, Import, ExportFolder, SplitSong, Impulse, Sample, StartOpen };
    struct Pending {
        Purpose purpose = Purpose::Open;
        dialogs::FileRequest request;
        std::shared_ptr<platform::dialogs::Ask> ask;  // the desktop's chooser while it is asked
        std::optional<dialogs::FileChooser> own;       // ours, when the desktop has none
    };
    std::optional<Pending> pending;
    // The desktop's chooser is asked first; scripted runs and tests use ours.
    bool use_portal = true;
    // The export window while it is open, and the export it started while it runs.
    std::optional<exporter::Opts> export_dialog;
    std::shared_ptr<exporter::Progress> exporting;
    bool export_soundcloud = false;
    // The bounce window while it is open.
    std::optional<bounce::Request> bounce_request;
    // The stem split's window and the split or install under way.
    stem_split::State stems;
    // The auto-sampling setup window and the running conversion task.
    sampling::State sampling;
};

// Puts the windows behind the commands Open, Open from the start screen,
// Save, Save as, Import audio,
// Load an impulse response (for the reverb `impulse_insert` names), Load a
// sample (for the sampler `sample_target` names),
// Export, Export for SoundCloud, Bounce, Split song into stems and Sample
// instrument to Plyra or Tutora (the selected track); the others go on to the
// commands installed before.
void install(app::App& a, std::shared_ptr<Windows> w);
// Draws the open window and acts on it.
void draw(app::App& a, Windows& w, Toolkit& kit, const theme::Theme& t);
// While the start screen shows, the only window of these over it: the
// project file dialog it asked for.
void draw_over_start(app::App& a, Windows& w, Toolkit& kit, const theme::Theme& t);
// A window of these is open: the main window's keys wait.
bool showing(const Windows& w);
// The drum-kit recording set-up: the input device's channel count (the open
// input stream's, else the listed device's, else 2; never 0) and the names
// the user gave its inputs in the I/O names.
drumkit::Names drumkit_names(const app::App& a, std::size_t channels);
// Opens the set-up window with inputs matched to those names, replacing a
// set-up already open.
void open_drumkit(app::App& a);
// The set-up window, drawn each frame while a set-up is pending.
void drumkit_window(app::App& a, Toolkit& kit, const theme::Theme& t);

// The scripted views' switch TDL_FILES: "export", "export-soundcloud",
// "bounce" (the first track), "sample-plyra", "sample-tutora" (the first
// instrument track), "open", "saveas", "import", "prefs-general",
// "prefs-audio", "prefs-midi" or "prefs-io" (with a template of a
// small desk when there is none) opens that window, and "prefs-general-"
// with a theme's key also picks that theme as its card does; "floating"
// opens the first instrument's and the first insert's editors in floating
// windows; "drumkit" opens the drum-kit set-up for a listed desk of
// twelve named inputs; "impulse" asks for an impulse response for the
// shown insert, as its "Load IR file…" does; anything else nothing.
void scripted(app::App& a, gui::Context& ctx, std::string_view which);

// At start-up: TDL_STEMS opens the stem split of that file, which starts at
// once with TDL_STEMS_GO when the tools it needs are there (or, for a drum
// recording, when the drum model is missing and the hits are filed by sound).
void start_switches(app::App& a, Windows& w);

// Opens a file chooser for `purpose`.
void ask_file(app::App& a, Windows& w, Windows::Purpose purpose);
// The export window's first state: the stored choices (the SoundCloud form
// overrides five), the song's name, the tracks with clips or instruments
// ticked, the loop when it is on and usable.
exporter::Opts export_opts(const app::App& a, bool soundcloud);
// The bounce window's first state for the tracks chosen.
bounce::Request bounce_opts(const app::App& a, const std::vector<std::uint64_t>& ids);
// The export window's summary: "12.0 s · 1 file".
std::string export_summary(const model::Project& p, const exporter::Opts& o);
// The number of files the choices write.
std::size_t export_files(const exporter::Opts& o);

}  // namespace ui::files
