/*
 * Connects the app's edit commands to their windows and turns the answers back into calls on the
 * app. install wraps the edit handler, so that a command stores a request in Windows; draw then
 * runs each frame and shows what is stored, in a fixed order of precedence. File answers pass from
 * file_chooser to chosen, which acts by the purpose recorded when the file was asked for. The
 * export, bounce and drumkit windows edit a copy of their request and store it back each frame
 * until they are confirmed or closed.
 */
#include "ui/dialogs/files.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/start.hpp"
#include "app/templates.hpp"
#include "au/external.hpp"
#include "convert/convert.hpp"
#include "platform/dialogs/portal.hpp"
#include "settings/io_names.hpp"
#include "ui/dialogs/chooser.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/instruments/kinds.hpp"
#include "ui/prefs/io.hpp"
#include "ui/prefs/prefs.hpp"

namespace ui::files {

namespace fs = std::filesystem;
using Purpose = Windows::Purpose;
using Mode = dialogs::FileRequest::Mode;

namespace {

// Lower case and without dots: our chooser compares them with a lowered extension, and the
// portal's form puts "*." in front.
const std::vector<std::string> AUDIO = {"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a", "caf"};

// Builds the chooser's request from the app's state at the moment of asking. It is not a pure
// query, as the save case also creates the songs folder.
dialogs::FileRequest request_for(const app::App& a, const Windows& w, Purpose p) {
    dialogs::FileRequest r;
    switch (p) {
        // Both ask for the same thing; the purpose is kept apart because chosen hands the two
        // answers to different places.
        case Purpose::Open:
        case Purpose::StartOpen:
            r.mode = Mode::Open;
            r.title = "Open a song";
            r.folder = start::songs_dir();
            r.kinds = {{"Tundrel Studio Pro project", {"tdl"}}};
            break;
        case Purpose::SaveAs:
            r.mode = Mode::Save;
            r.title = "Save the song as";
            r.folder = start::songs_dir();
            {
                // the songs folder is where songs go: made when it is missing
                std::error_code ec;
                // A failure is ignored on purpose of the non-throwing form: our own chooser then
                // starts at the nearest folder that does exist.
                fs::create_directories(r.folder, ec);
            }
            // A project without a name proposes "Untitled.tdl".
            r.name = (a.project.name.empty() ? std::string("Untitled") : a.project.name) + ".tdl";
            r.kinds = {{"Tundrel Studio Pro project", {"tdl"}}};
            break;
        case Purpose::Import:
            r.mode = Mode::OpenMany;
            r.title = "Import audio files";
            r.ok = "Import";
            // The browser's current folder, else its top folder, else an empty text, which our own
            // chooser takes as the home folder.
            r.folder = a.browser_dir.value_or(a.browser_top.value_or(std::string()));
            r.kinds = {{"Audio", AUDIO}};
            break;
        case Purpose::SplitSong:
            r.mode = Mode::Open;
            r.title = "Split a song into stems";
            r.ok = "Choose";
            r.folder = a.browser_dir.value_or(a.browser_top.value_or(std::string()));
            r.kinds = {{"Audio", AUDIO}};
            break;
        case Purpose::Impulse:
            r.mode = Mode::Open;
            r.title = "Load an impulse response";
            r.ok = "Load";
            // Starts beside the first remembered impulse file when there is one, else where the
            // browser is.
            r.folder = a.recent_impulses.empty() ? a.browser_dir.value_or(a.browser_top.value_or(std::string()))
                                                 : fs::path(a.recent_impulses.front()).parent_path().string();
            r.kinds = {{"Impulse response", {"wav", "aif", "aiff", "flac"}}};
            break;
        case Purpose::Sample:
            r.mode = Mode::Open;
            r.title = "Choose a sample";
            r.ok = "Load";
            r.folder = a.browser_dir.value_or(a.browser_top.value_or(std::string()));
            r.kinds = {{"Audio", {"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a", "caf"}}};
            break;
        case Purpose::ExportFolder:
            r.mode = Mode::Folder;
            r.title = "Export into the folder";
            r.ok = "Choose";
            // The open export window's folder is the start when it has one, so choosing again
            // begins at the last choice.
            r.folder = w.export_dialog && w.export_dialog->prefs.folder ? *w.export_dialog->prefs.folder : exporter::default_folder();
            break;
    }
    return r;
}

// The folders of the recent songs, newest first, for the chooser's places.
std::vector<std::string> recent_folders(const app::App& a) {
    std::vector<std::string> out;
    for (const auto& r : a.settings.recent) {
        const std::string d = fs::path(r).parent_path().string();
        // The first time a folder turns up sets its place: songs "/a/1", "/a/2" and "/b/3" give
        // "/a", then "/b". A path without a folder part adds nothing.
        if (!d.empty() && std::find(out.begin(), out.end(), d) == out.end()) out.push_back(d);
        if (out.size() >= 5) break;
    }
    return out;
}

// Carries out a finished choice. An import takes all the paths; the other purposes asked for a
// single one and read the front.
void chosen(app::App& a, Windows& w, Purpose p, const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    switch (p) {
        case Purpose::Open: a.load(paths.front()); break;
        case Purpose::StartOpen:
            // the start screen opens it (declining its autosave offers first);
            // with the screen gone it opens as File > Open does
            if (a.chooser) a.chooser->file_picked = paths.front();
            else a.load(paths.front());
            break;
        case Purpose::SaveAs: app::save_song(a, paths.front()); break;
        case Purpose::Import: {
            // onto successive tracks from the selected one (the first when none is), at the locator
            std::size_t first = 0;
            // `first` stays 0 also when the selected id is not among the tracks.
            for (std::size_t i = 0; i < a.project.tracks.size(); ++i)
                if (a.selected_track && a.project.tracks[i].id == *a.selected_track) first = i;
            a.import_files(paths, first, a.locator);
            break;
        }
        case Purpose::ExportFolder:
            // The answer is dropped when no export window is there to receive it.
            if (w.export_dialog) w.export_dialog->prefs.folder = paths.front();
            break;
        case Purpose::SplitSong: stem_split::open_path(a, w.stems, paths.front()); break;
        // Made absolute so that the path keeps its meaning whatever the working folder is. The
        // insert it goes to was set in the app before the file was asked for.
        case Purpose::Impulse: a.use_impulse_file(a.impulse_insert, fs::absolute(paths.front()).string()); break;
        case Purpose::Sample:
            a.load_sample(fs::absolute(paths.front()).string(), a.sample_target.first, a.sample_target.second);
            break;
    }
}

// Equal locators count as no loop, since they would give an empty range.
bool usable_loop(const model::Project& p) { return p.loop_end > p.loop_start; }

// One decimal place: 44100 gives "44.1 kHz" and 48000 gives "48.0 kHz".
std::string khz(std::uint32_t rate) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f kHz", double(rate) / 1000.0);
    return b;
}

// A grid row: its label, then the controls from the second column.
constexpr float COLUMN = 110;
void row(Toolkit& kit, const std::string& label) {
    kit.align_to_frame();
    kit.text(label);
    kit.same_line(COLUMN);
}

// Radio buttons on one line; the index clicked, else -1.
int radios(Toolkit& kit, const std::vector<std::string>& labels, int current, const std::vector<bool>& enabled = {},
           const std::vector<std::string>& hovers = {}) {
    int clicked = -1;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) kit.same_line();
        // An empty `enabled` means that all are on; otherwise it needs an entry for each label. A
        // disabled choice is drawn as plain grey text, so it cannot be clicked, and the others
        // keep their indexes.
        const bool on = enabled.empty() || enabled[i];
        if (!on) {
            const gui::Rgba dim{128, 128, 128, 255};
            kit.text("( ) " + labels[i], 0, &dim);
            continue;
        }
        if (kit.radio(labels[i], int(i) == current)) clicked = int(i);
        if (i < hovers.size() && !hovers[i].empty()) kit.item_hover(hovers[i]);
    }
    return clicked;
}

// The tail a render adds after its range: the drag's id, the seconds (up to
// 30) and the note beside it.
struct Tail {
    const char* id;
    // A reference, so the drag writes straight into the caller's request although the Tail itself
    // lasts only for the call.
    float& seconds;
    const char* note;
};

// "Range": `whole`, or the loop locators when the loop is usable; without
// the loop, the tail.
void range_rows(Toolkit& kit, const char* whole, bool& use_loop, const model::Project& p, Tail tail,
                const gui::Rgba& weak) {
    row(kit, "Range");
    if (int c = radios(kit, {whole, "Loop locators"}, use_loop ? 1 : 0, {true, usable_loop(p)}); c >= 0)
        use_loop = c == 1;
    // Choosing the loop hides the tail but leaves its value, which is there again when the whole
    // range is picked.
    if (use_loop) return;
    row(kit, "Tail");
    kit.drag(tail.id, tail.seconds, 0.1f, 0.0f, 30.0f, "%.1f s", 70);
    kit.same_line();
    kit.align_to_frame();
    kit.text(tail.note, 0, &weak);
}

// What is exported, and from where to where.
void export_what_rows(Toolkit& kit, exporter::Opts& o, const model::Project& p, const gui::Rgba& weak) {
    auto& pr = o.prefs;
    row(kit, "Export");
    // The labels must stand in the order of exporter::What, because the index is cast to it and
    // back. The format and dither rows depend on their enums in the same way.
    if (int c = radios(kit, {"Full mix", "Stems", "Mix and stems"}, int(pr.what)); c >= 0) pr.what = exporter::What(c);
    range_rows(kit, "Whole song", o.use_loop, p, {"tail", pr.tail, "after the last clip, for reverb and delay"}, weak);
}

// The file format, with its bitrate or bit depth.
void export_format_rows(Toolkit& kit, exporter::Prefs& pr) {
    row(kit, "Format");
    if (int c = radios(kit, {"WAV", "AIFF", "FLAC", "MP3"}, int(pr.format)); c >= 0) pr.format = exporter::Format(c);
    const bool mp3 = pr.format == exporter::Format::Mp3;
    if (mp3) {
        row(kit, "Bitrate");
        static const std::uint32_t RATES[] = {128, 160, 192, 224, 256, 320};
        std::vector<std::string> items;
        // Stays -1 when the stored bitrate is not one of the listed ones; the combo still shows it
        // through the text passed last, and it is kept until the user picks another.
        int index = -1;
        for (std::size_t i = 0; i < std::size(RATES); ++i) {
            items.push_back(std::to_string(RATES[i]) + " kbps");
            if (RATES[i] == pr.mp3_kbps) index = int(i);
        }
        if (kit.combo("bitrate", index, items, 120, std::to_string(pr.mp3_kbps) + " kbps")) pr.mp3_kbps = RATES[index];
    } else {
        const bool wav = pr.format == exporter::Format::Wav;
        // Mends the depth before the radios are drawn: going from 32-bit WAV to FLAC leaves 32,
        // which FLAC is not offered here, so it becomes 24. After this, 32 occurs only with WAV,
        // and so the third radio is there whenever `current` is 2. MP3 does not pass here and
        // leaves the depth as it was.
        if (pr.bits != 16 && pr.bits != 24 && !(wav && pr.bits == 32)) pr.bits = 24;
        row(kit, "Bit depth");
        std::vector<std::string> labels = {"16-bit", "24-bit"};
        if (wav) labels.push_back("32-bit float");
        const int current = pr.bits == 16 ? 0 : pr.bits == 24 ? 1 : 2;
        if (int c = radios(kit, labels, current); c >= 0) pr.bits = c == 0 ? 16 : c == 1 ? 24 : 32;
    }
}

// The sample rate: the project's or another.
void export_rate_row(Toolkit& kit, exporter::Prefs& pr, const model::Project& p, const gui::Rgba& weak) {
    const bool mp3 = pr.format == exporter::Format::Mp3;
    row(kit, "Sample rate");
        // Zero stands for the project's own rate. The order matters, because MP3 keeps just the
        // first three entries: the project's rate, 44100 and 48000.
        std::vector<std::uint32_t> rates = {0, 44100, 48000, 88200, 96000, 192000};
        if (mp3) rates.resize(3);
        std::vector<std::string> items;
        int index = -1;
        for (std::size_t i = 0; i < rates.size(); ++i) {
            items.push_back(rates[i] == 0 ? "Project (" + khz(p.sample_rate) + ")" : khz(rates[i]));
            if (rates[i] == pr.rate) index = int(i);
        }
        // Text for a rate that the list may no longer hold: 96000 chosen for WAV and then switched
        // to MP3 still reads "96.0 kHz", with no entry marked.
        const std::string shown = pr.rate == 0 ? items[0] : khz(pr.rate);
        if (kit.combo("rate", index, items, 160, shown)) pr.rate = rates[std::size_t(index)];
        // Resolving the zero first lets the note below also catch a project that itself runs above
        // 48 kHz.
        const std::uint32_t effective = pr.rate == 0 ? p.sample_rate : pr.rate;
        if (mp3 && effective > 48000) {
            kit.same_line();
            kit.align_to_frame();
            kit.text("MP3 tops out at 48 kHz", 0, &weak);
        }
}

// The dither, where the depth has room for it.
void export_dither_row(Toolkit& kit, exporter::Prefs& pr) {
    const bool mp3 = pr.format == exporter::Format::Mp3;
    row(kit, "Dither");
        // Dither belongs to rounding down to 16 or 24 bits, so it is greyed out for 32-bit float
        // and for MP3. The stored choice is left alone and counts again when the format allows it.
        const bool can = !mp3 && pr.bits < 32;
        const std::vector<std::string> labels = {"Off", "TPDF", "Noise shaped"};
        const std::vector<std::string> hovers = {
            "", "Plain triangular dither: the quantising error becomes a steady, faint hiss",
            "TPDF with the hiss moved up the spectrum, where the ear hears it least"};
        if (int c = radios(kit, labels, int(pr.dither), std::vector<bool>(3, can), hovers); c >= 0)
            pr.dither = exporter::Dither(c);
}

// Normalizing to a peak level.
void export_normalize_row(Toolkit& kit, exporter::Prefs& pr) {
    row(kit, "Normalize");
        bool on = pr.normalize.has_value();
        // An empty value means no normalizing. Ticking the box starts at -1 dBFS, and unticking
        // forgets the level, so ticking again returns to -1.
        if (kit.checkbox("Peak to", on)) pr.normalize = on ? std::optional<float>(-1.0f) : std::nullopt;
        if (pr.normalize) {
            kit.same_line();
            float level = *pr.normalize;
            if (kit.drag("peak", level, 0.1f, -24.0f, 0.0f, "%.1f dBFS", 110)) pr.normalize = level;
        }
}

// The folder the files go to.
void export_folder_row(app::App& a, Windows& w, Toolkit& kit, const exporter::Prefs& pr, const gui::Rgba& weak) {
    row(kit, "Folder");
        const std::string folder = pr.folder ? *pr.folder : exporter::default_folder();
        std::string shown = folder;
        // The loop below shortens from the front until the path fits. Each pass cuts four bytes
        // and adds a three-byte ellipsis: "/home/u/Songs" becomes "…e/u/Songs", then "…/u/Songs".
        // Later passes thus remove the old ellipsis and one byte more, so the text shrinks by a
        // byte each time and the loop ends.
        const float room = 300 - kit.text_width("Choose…") - 12;
        while (shown.size() > 4 && kit.text_width(shown) > room) shown = "…" + shown.substr(std::min<std::size_t>(shown.size(), 4));
        kit.text(shown, 0, &weak);
        // The hover gives the whole path, as the text may have been shortened.
        kit.item_hover(folder);
        kit.same_line();
        if (kit.small_button("Choose…")) ask_file(a, w, Purpose::ExportFolder);
}

// The tracks written as stems.
void export_stems(Toolkit& kit, exporter::Opts& o, const model::Project& p, const gui::Style& style, const gui::Rgba& weak) {
        kit.space(6);
        kit.align_to_frame();
        kit.text("Stems", 0, &style.text);
        kit.same_line();
        // Both buttons are read here and applied before the list is drawn, so the ticks change in
        // the same frame.
        const bool all = kit.small_button("All");
        kit.same_line();
        const bool none = kit.small_button("None");
        kit.same_line();
        kit.text("each track after its effects and fader", 0, &weak);
        if (all) {
            // Cleared before filling, so that All gives the tracks in project order and none of
            // them twice.
            o.stems.clear();
            for (const auto& tr : p.tracks)
                if (!tr.is_folder()) o.stems.push_back(tr.id);
        }
        if (none) o.stems.clear();
        std::size_t listed = 0;
        for (const auto& tr : p.tracks) listed += !tr.is_folder();
        // The height is 8 points plus 24 a row, up to 140: three tracks take 80, while six would
        // need 152 and scroll within 140. With no track there is still room for one row.
        if (kit.begin_list("export-stems", std::min(140.0f, 8.0f + 24.0f * float(std::max<std::size_t>(listed, 1))))) {
            for (const auto& tr : p.tracks) {
                if (tr.is_folder()) continue;
                bool ticked = std::find(o.stems.begin(), o.stems.end(), tr.id) != o.stems.end();
                // The track id after "##" keeps two tracks of the same name apart without showing
                // it.
                if (kit.checkbox(tr.name + "##stem" + std::to_string(tr.id), ticked)) {
                    // A ticked track is added at the end, so the stems follow the order of ticking
                    // unless All has just filled them.
                    if (ticked) o.stems.push_back(tr.id);
                    else o.stems.erase(std::remove(o.stems.begin(), o.stems.end(), tr.id), o.stems.end());
                }
            }
        }
        kit.end_list();
}

// The export window; true while it stays open.
void export_window(app::App& a, Windows& w, Toolkit& kit, const theme::Theme& t) {
    // Copied rather than moved out, because the folder button calls ask_file in the middle of the
    // frame and request_for looks into w.export_dialog for the starting folder.
    exporter::Opts o = *w.export_dialog;
    auto& pr = o.prefs;
    const gui::Style style = theme::style(t);
    const gui::Rgba weak = style.weak_text;
    const model::Project& p = a.project;
    bool go = false, cancel = false, open = true;
    if (kit.begin_modal("export-window", 430, o.soundcloud ? "Export for SoundCloud" : "Export", open)) {
        export_what_rows(kit, o, p, weak);
        export_format_rows(kit, pr);
        export_rate_row(kit, pr, p, weak);
        export_dither_row(kit, pr);
        export_normalize_row(kit, pr);
        row(kit, "Name");
        kit.field("export-name", o.name, 300);
        export_folder_row(a, w, kit, pr, weak);
        if (pr.what != exporter::What::Mix) export_stems(kit, o, p, style, weak);
        kit.space(6);
        kit.text(export_summary(p, o), 0, &weak);
        // parts whose audio is not loaded are said before anything is written
        if (const std::string note = exporter::missing_note(exporter::missing_audio(p, o)); !note.empty()) {
            const gui::Rgba warn = theme::rgba(t.error);
            kit.text(note, 0, &warn);
        }
        if (o.soundcloud)
            kit.text("When it is done, the file is shown in the file manager and SoundCloud's upload page opens: drag the file "
                     "onto it.",
                     0, &weak);
        kit.space(4);
        // The same range the summary is made from, so the button is dark whenever the shown length
        // is zero.
        const auto [from, to] = exporter::range(p, o.use_loop, pr.tail);
        // Needs at least one file, a range that is not empty and a name that is not blank. Stems
        // with nothing ticked make no file and so disable the button, while the mix with no stems
        // still makes one.
        const bool can = export_files(o) >= 1 && to > from && !start::trimmed(o.name).empty();
        const std::string label = o.soundcloud ? "Export and open SoundCloud" : "Export";
        kit.align_right(kit.buttons_width({"Cancel", label}));
        cancel = kit.button("Cancel##export");
        kit.same_line();
        go = kit.button(label + "##export-go", can);
        kit.end_modal(go || cancel);
    }
    cancel = cancel || !open;  // the close box does what Cancel does
    if (go) {
        w.export_dialog.reset();
        // Shared with the running export: progress_window reads `done` and `finished` from it and
        // sets `cancel`. The SoundCloud flag is copied to Windows because the options it came from
        // have just been dropped.
        w.exporting = std::make_shared<exporter::Progress>();
        w.export_soundcloud = o.soundcloud;
        a.start_export(o, w.exporting);
    } else if (cancel) {
        w.export_dialog.reset();
    } else if (!w.pending) {
        w.export_dialog = std::move(o);
    } else {
        w.export_dialog = std::move(o);  // the folder chooser answers into it
    }
}

void progress_window(Windows& w, Toolkit& kit, const theme::Theme& t) {
    // A reference into w.exporting, so the branch below returns straight after its reset and does
    // not touch it again.
    const auto& pr = *w.exporting;
    // The window closes on this flag alone. Stop does not close it but asks the export to end, and
    // the window waits until the export says that it has.
    if (pr.finished.load()) {
        w.exporting.reset();
        return;
    }
    const gui::Rgba weak = theme::style(t).weak_text;
    bool stop = false;
    if (kit.begin_modal("export-progress", 380)) {
        kit.text(pr.cancel.load() ? "Stopping…" : "Exporting…", 16);
        kit.space(4);
        const float done = pr.done.load();
        char pct[16];
        // `done` is a fraction, so 0.42 reads "42%".
        std::snprintf(pct, sizeof pct, "%.0f%%", double(done) * 100.0);
        kit.progress(done, pct);
        kit.text("Stopping removes the files of this export.", 0, &weak);
        kit.space(4);
        kit.align_right(kit.buttons_width({"Stop"}));
        // Disabled once a stop has been asked for, while the title reads "Stopping…".
        stop = kit.button("Stop##export", !pr.cancel.load());
        kit.end_modal(false);
    }
    if (stop) w.exporting->cancel.store(true);
}

void bounce_window(app::App& a, Windows& w, Toolkit& kit, const theme::Theme& t) {
    // The window edits this copy. It goes back into w.bounce_request at the end of the frame, or
    // is started, or is dropped with the stored one.
    bounce::Request r = *w.bounce_request;
    const model::Project& p = a.project;
    const gui::Rgba weak = theme::style(t).weak_text;
    std::string names;
    for (const auto& tr : p.tracks)
        if (std::find(r.tracks.begin(), r.tracks.end(), tr.id) != r.tracks.end()) names += (names.empty() ? "" : ", ") + tr.name;
    // Counts the requested tracks that need real time, not their instruments: the break makes a
    // track add one at most, even when bounce::sounding gives several external ones for it.
    std::size_t external = 0;
    for (std::uint64_t id : r.tracks)
        for (std::size_t i : bounce::sounding(p, id))
            if (p.tracks[i].instrument && instrument_ui::external(p.tracks[i].instrument->kind())) {
                ++external;
                break;
            }
    // At least 1, so that a project without a sample rate does not divide by zero.
    const double rate = double(std::max<std::uint32_t>(p.sample_rate, 1));
    bool go = false, cancel = false, open = true;
    if (kit.begin_modal("bounce-window", 430, "Bounce in place", open)) {
        kit.text(names);
        range_rows(kit, "The tracks' clips", r.use_loop, p, {"bounce-tail", r.tail_s, "for reverb and delay to ring out"}, weak);
        // Shown only when there is something to bounce. At 48000 Hz, frames 96000 to 240000 read
        // "2.00 s to 5.00 s (3.0 s)".
        if (const auto range = bounce::range(p, r)) {
            char b[96];
            std::snprintf(b, sizeof b, "%.2f s to %.2f s (%.1f s)", double(range->first) / rate, double(range->second) / rate,
                          double(range->second - range->first) / rate);
            kit.text(b, 0, &weak);
        }
        kit.checkbox("Include volume and pan", r.include_mix);
        kit.item_hover("Off: the effects are printed and the new track gets the old track's fader and pan");
        kit.checkbox("Mute the original", r.mute_bounced);
        // These rows matter only for a real-time bounce. Their warnings inform and do not disable
        // the button.
        if (external > 0) {
            kit.text(std::to_string(external) + " external track" + (external == 1 ? "" : "s") +
                     " bounce in real time: the range plays through once while the synth's audio is recorded from its input.");
            row(kit, "Synth delay");
            kit.drag("synth-delay", r.synth_delay_ms, 0.1f, 0.0f, 500.0f, "%.1f ms", 90);
            kit.item_hover("How long the synth itself takes to sound a note; the bounce is moved earlier by this much. The audio "
                           "interface and the MIDI timing are already lined up, so this is usually 0 to 3 ms");
            const gui::Rgba warn = theme::rgba(t.warn);
            if (!a.input) kit.text("The audio input is not open yet", 0, &warn);
            // a chosen external instrument that does not monitor its return records silence
            for (const auto& tr : p.tracks)
                if (std::find(r.tracks.begin(), r.tracks.end(), tr.id) != r.tracks.end() && tr.instrument &&
                    instrument_ui::external(tr.instrument->kind()) && !external::params_of(*tr.instrument).monitor) {
                    kit.text("Turn Monitor on in the external instrument, or its bounce is silent", 0, &warn);
                    break;
                }
        }
        kit.space(4);
        const std::string label = external > 0 ? "Bounce in real time" : "Bounce";
        kit.align_right(kit.buttons_width({label, "Cancel"}));
        go = kit.button(label + "##bounce-go");
        kit.same_line();
        cancel = kit.button("Cancel##bounce");
        kit.end_modal(go || cancel);
    }
    cancel = cancel || !open;  // the close box does what Cancel does
    if (go) {
        w.bounce_request.reset();
        // Remembered on a start and not on a cancel; bounce_opts offers it again for the next
        // bounce.
        a.settings.bounce_latency_ms = r.synth_delay_ms;
        a.start_bounce(r);
    } else if (cancel) {
        w.bounce_request.reset();
    } else {
        w.bounce_request = r;
    }
}

}  // namespace

std::size_t export_files(const exporter::Opts& o) {
    // Mix gives 1, stems with four ticked give 4, and mix and stems give 5.
    return (o.prefs.what != exporter::What::Stems ? 1 : 0) + (o.prefs.what != exporter::What::Mix ? o.stems.size() : 0);
}

std::string export_summary(const model::Project& p, const exporter::Opts& o) {
    // For 441000 frames at 44100 Hz and three files the text is "10.0 s · 3 files". The rate is
    // held to at least 1 for the division.
    const auto [from, to] = exporter::range(p, o.use_loop, o.prefs.tail);
    const std::size_t n = export_files(o);
    char b[96];
    std::snprintf(b, sizeof b, "%.1f s \u00B7 %zu file%s", double(to - from) / double(std::max<std::uint32_t>(p.sample_rate, 1)), n,
                  n == 1 ? "" : "s");
    return b;
}

exporter::Opts export_opts(const app::App& a, bool soundcloud) {
    exporter::Opts o;
    o.prefs = a.settings.export_prefs.value_or(exporter::Prefs{});
    if (soundcloud) {
        // These fixed choices go into this copy of the preferences and not into the stored ones. A
        // rate of 0 keeps the project's own.
        o.prefs.what = exporter::What::Mix;
        o.prefs.format = exporter::Format::Flac;
        o.prefs.bits = 24;
        o.prefs.rate = 0;
        o.prefs.normalize.reset();
    }
    o.name = a.project.name.empty() ? "Untitled" : a.project.name;
    // a track with nothing to play would give a silent file
    o.stems = exporter::default_stems(a.project);
    // A loop that is switched on but has no length is ignored, as it would leave nothing to
    // export.
    o.use_loop = a.project.loop_on && usable_loop(a.project);
    o.soundcloud = soundcloud;
    return o;
}

bounce::Request bounce_opts(const app::App& a, const std::vector<std::uint64_t>& ids) {
    bounce::Request r;
    // May come out empty when none of the ids can be bounced; the caller in install tests for that
    // before it opens the window.
    r.tracks = bounce::entries(a.project, ids);
    r.synth_delay_ms = a.settings.bounce_latency_ms;
    r.use_loop = a.project.loop_on && usable_loop(a.project);
    return r;
}

void ask_file(app::App& a, Windows& w, Purpose purpose) {
    // what the file will not keep is said before a name is chosen for it
    if (purpose == Purpose::SaveAs && app::holds_generated_audio(a.project)) a.status = app::GENERATED_NOTE;
    // Filled completely before it replaces w.pending, so there is one chooser at a time and asking
    // again drops the one before it.
    Windows::Pending p;
    p.purpose = purpose;
    p.request = request_for(a, w, purpose);
    // Exactly one of the two is set here. file_chooser switches from the desktop's to ours later
    // if the desktop cannot answer.
    if (w.use_portal) p.ask = std::make_shared<platform::dialogs::Ask>(dialogs::portal_request(p.request));
    else p.own.emplace(p.request, recent_folders(a));
    w.pending = std::move(p);
}

void install(app::App& a, std::shared_ptr<Windows> w) {
    // Track and effect ids start afresh in every project: a window or a
    // chooser opened for a track of the song just replaced would act on
    // whatever track of the new one has that id, so it closes.
    a.on_new_history = [w, earlier = a.on_new_history](app::App& x) {
        w->bounce_request.reset();
        w->sampling.pending.reset();
        if (w->pending && (w->pending->purpose == Purpose::Impulse || w->pending->purpose == Purpose::Sample))
            w->pending.reset();
        // The handler that was there before is kept in the capture and still runs, after the
        // windows are closed; it may be empty, hence the test.
        if (earlier) earlier(x);
    };
    auto before = a.edits;
    // Capturing the shared pointer keeps Windows alive as long as the handler. The return value
    // says whether the edit was dealt with, and edits not listed here go on to the handler that
    // was set before.
    a.edits = [w, before](app::App& x, app::Edit e) {
        using app::Edit;
        switch (e) {
            case Edit::Open: ask_file(x, *w, Purpose::Open); return true;
            case Edit::OpenFromStart: ask_file(x, *w, Purpose::StartOpen); return true;
            case Edit::Save:
                // A song that has never been given a path is saved as if Save As had been chosen.
                if (!x.project_path) ask_file(x, *w, Purpose::SaveAs);
                else app::save_song(x, *x.project_path);
                return true;
            case Edit::SaveAs: ask_file(x, *w, Purpose::SaveAs); return true;
            case Edit::ImportAudio: ask_file(x, *w, Purpose::Import); return true;
            case Edit::SplitStems: ask_file(x, *w, Purpose::SplitSong); return true;
            case Edit::SplitRegionStems: stem_split::open_region(x, w->stems); return true;
            case Edit::LoadImpulse: ask_file(x, *w, Purpose::Impulse); return true;
            case Edit::LoadSample: ask_file(x, *w, Purpose::Sample); return true;
            case Edit::RegionToPadmora:
            case Edit::RegionToPlyra: {
                // a MIDI region is rendered on a worker first, as the one conversion task
                const convert::Render render = [&x, w](std::uint64_t track, std::int64_t from, std::int64_t to,
                                                       convert::Then then) {
                    // A text comes back when the bounce could not start and goes to the status
                    // line; an empty one means that it is under way.
                    const std::string why =
                        convert::start_bounce(w->sampling.task, x.project, track, from, to, std::move(then));
                    if (!why.empty()) x.status = why;
                };
                // The conversion works on the session, so the app's selection is handed over
                // before it and read back after it. Swapping the two would convert with an old
                // selection or lose the new one.
                x.selection_to_session();
                if (e == Edit::RegionToPadmora) convert::clip_to_padmora(x.session, x.convert_clip, render);
                else convert::clip_to_plyra(x.session, x.convert_clip, render);
                x.selection_from_session();
                return true;
            }
            case Edit::SampleToPlyra:
            case Edit::SampleToTutora: {
                // Null both when nothing is selected and when the project has no track with the
                // selected id, so one test covers these and the track without an instrument.
                const model::Track* t = x.selected_track ? x.project.track(*x.selected_track) : nullptr;
                if (!t || !t->instrument) {
                    x.status = "Select an instrument track to sample";
                    return true;
                }
                sampling::open_sampler(x, w->sampling, t->id, e == Edit::SampleToTutora);
                return true;
            }
            case Edit::Export:
            case Edit::ExportSoundCloud: w->export_dialog = export_opts(x, e == Edit::ExportSoundCloud); return true;
            case Edit::Bounce: {
                auto r = bounce_opts(x, x.bounce_ids);
                // Tested before the window opens, so bounce_window does not have to deal with an
                // empty request.
                if (r.tracks.empty()) {
                    x.status = "Nothing to bounce: choose an audio or instrument track, or a summing folder";
                    return true;
                }
                w->bounce_request = std::move(r);
                return true;
            }
            case Edit::Preferences:
                x.prefs_open = true;
                x.refresh_midi_names = true;
                return true;
            // With no earlier handler the edit is reported as not dealt with.
            default: return before ? before(x, e) : false;
        }
    };
}

void scripted(app::App& a, gui::Context& ctx, std::string_view which) {
    using app::Edit;
    // Goes through the app's edit commands where there is one, so the handlers of install should
    // be in place before. An unknown name falls through all the tests and does nothing.
    if (which == "export") a.edit(Edit::Export);
    else if (which == "export-soundcloud") a.edit(Edit::ExportSoundCloud);
    else if (which == "open") a.edit(Edit::Open);
    else if (which == "saveas") a.edit(Edit::SaveAs);
    else if (which == "import") a.edit(Edit::ImportAudio);
    else if (which == "sample-plyra" || which == "sample-tutora") {
        // The sampler works on the selected track, so the first instrument track that is no folder
        // is selected before the edit is sent. A project without one opens nothing.
        for (const auto& t : a.project.tracks)
            if (t.instrument && !t.is_folder()) {
                a.selected_track = t.id;
                a.edit(which == "sample-plyra" ? Edit::SampleToPlyra : Edit::SampleToTutora);
                break;
            }
    } else if (which == "bounce" && !a.project.tracks.empty()) {
        // The edit takes its tracks from bounce_ids, so they are set first.
        a.bounce_ids = {a.project.tracks.front().id};
        a.edit(Edit::Bounce);
    } else if (which == "impulse" && a.shown_insert) {
        // the shown reverb's "Load IR file…": the chooser over its editor
        a.impulse_insert = *a.shown_insert;
        a.edit(Edit::LoadImpulse);
    } else if (which == "floating") {
        // the first instrument's editor and the first insert's, each in a window of its own
        a.settings.plugin_windows = app::PluginWindows::Floating;
        for (const auto& t : a.project.tracks)
            if (t.instrument && !t.is_folder()) {
                a.show_instrument(t.id);
                break;
            }
        // Searched on its own, as the first track with an insert need not be the one whose
        // instrument was just shown.
        for (const auto& t : a.project.tracks)
            if (!t.ch.inserts.empty()) {
                a.show_insert(model::NodeTrack{t.id}, t.ch.inserts.front().id);
                break;
            }
    } else if (which == "drumkit") {
        // a listed desk of twelve inputs named as a session's might be, the
        // room mic on the second overhead's input, for the window's picture
        audio::DevInfo desk;
        // This one name ties three things together: the listed device, the chosen input and the
        // template's device further down.
        desk.name = "Drum desk 12";
        desk.rate = 48000;
        desk.inputs = 12;
        a.inputs.push_back(desk);
        a.settings.input = desk.name;
        ::prefs::IoTemplate t;
        t.name = "Drum desk";
        t.device = desk.name;
        t.inputs = ::prefs::Side::with(12);
        // Twelve entries for twelve inputs; the last is blank, which drumkit_names treats as
        // having no name.
        t.inputs.names = {"Kick", "Kick Sub", "SN top", "Snare Btm", "Hats", "Tom 1",
                          "Tom 2", "Floor", "OH", "Room", "Talkback", ""};
        t.outputs = ::prefs::Side::with(2);
        a.settings.io_templates.push_back(std::move(t));
        open_drumkit(a);
    } else if (which.rfind("prefs-general-", 0) == 0) {
        // The longer prefix, 14 characters, is tested before "prefs-", which would otherwise match
        // these names too and read the theme as a page.
        if (const auto n = theme::find(which.substr(14))) {
            a.prefs_open = true;
            a.prefs_page = 0;
            prefs::pick_theme(a, ctx, *n);
        }
    } else if (which.rfind("prefs-", 0) == 0) {
        const std::string_view page = which.substr(6);
        // An unknown page name closes the preferences and leaves page 0 set.
        a.prefs_open = page == "general" || page == "audio" || page == "midi" || page == "io";
        a.prefs_page = page == "audio" ? 1 : page == "midi" ? 2 : page == "io" ? 3 : 0;
        a.refresh_midi_names = page == "midi";
        // Added only when there are no templates, so existing ones are neither changed nor joined
        // by the example.
        if (page == "io" && a.settings.io_templates.empty()) {
            // a template of a small desk, for the page's picture
            ::prefs::IoTemplate t;
            t.name = "Studio desk";
            t.device = "iD44";
            t.inputs = ::prefs::Side::with(5);
            t.inputs.names = {"Vocal mic", "Guitar DI", "Keys L", "Keys R", "Talkback"};
            // Five inputs make three pairs, the last with a single input, so both pair lists have
            // three entries; the four outputs below make two.
            t.inputs.pairs = {::prefs::PairMode::Mono, ::prefs::PairMode::Both, ::prefs::PairMode::Both};
            t.inputs.pair_names = {"", "Keys", ""};
            t.outputs = ::prefs::Side::with(4);
            t.outputs.names = {"Mains L", "Mains R", "Cue L", "Cue R"};
            t.outputs.pairs = {::prefs::PairMode::Stereo, ::prefs::PairMode::Stereo};
            t.outputs.pair_names = {"Mains", "Headphones"};
            a.settings.io_templates.push_back(std::move(t));
        }
    }
}

void start_switches(app::App& a, Windows& w) {
    const char* path = std::getenv("TDL_STEMS");
    // Unset and empty both mean that nothing was asked for.
    if (!path || !*path) return;
    stem_split::open_path(a, w.stems, path);
    // The second variable counts as set even when it is empty. The dialog is tested as well
    // because the start below takes its contents.
    if (!std::getenv("TDL_STEMS_GO") || !w.stems.dialog) return;
    const fs::path root(w.stems.tools_root);
    const bool drums = w.stems.dialog->drums_only;
    if (stems::demucs_ready(root) || (drums && !stems::larsnet_ready(root))) {
        // Moving out of an optional leaves it engaged, so the reset is needed for the dialog to
        // count as closed in showing and draw.
        auto d = std::move(*w.stems.dialog);
        w.stems.dialog.reset();
        stem_split::start(a, w.stems, std::move(d));
    }
}

drumkit::Names drumkit_names(const app::App& a, std::size_t channels) {
    drumkit::Names out;
    out.channels.resize(channels);
    // Rounded up, so five channels give three pairs and the odd last channel has a place for a
    // pair name.
    out.pairs.resize((channels + 1) / 2);
    const ::prefs::Side& side = prefs::input_side(a);
    // Gives no name for an index past the end of the list or for a name of blanks only. The stored
    // lists can therefore be shorter than the device has channels.
    auto named = [](const std::vector<std::string>& list, std::size_t i) -> std::optional<std::string> {
        if (i >= list.size()) return std::nullopt;
        std::string n = ::prefs::trim(list[i]);
        if (n.empty()) return std::nullopt;
        return n;
    };
    for (std::size_t i = 0; i < out.channels.size(); ++i) out.channels[i] = named(side.names, i);
    for (std::size_t p = 0; p < out.pairs.size(); ++p) out.pairs[p] = named(side.pair_names, p);
    return out;
}

void open_drumkit(app::App& a) {
    const std::size_t n = prefs::input_count(a);
    // The same count goes into both arguments, so the names have an entry for each channel that
    // can be assigned.
    a.drumkit_setup = drumkit::open(n, drumkit_names(a, n));
}

void drumkit_window(app::App& a, Toolkit& kit, const theme::Theme& t) {
    if (!a.drumkit_setup) return;
    // A copy that the controls change; it is stored back at the end unless the window was
    // confirmed or closed.
    drumkit::Pending p = *a.drumkit_setup;
    // Taken anew each frame, so the lists follow the current input count while the window is open.
    const std::size_t n = prefs::input_count(a);
    const drumkit::Names names = drumkit_names(a, n);
    bool open = true, add = false, cancel = false;
    if (kit.begin_window("Drumkit recording", 480, open, false)) {
        kit.text(std::to_string(drumkit::kMics) +
                 " tracks in a folder, grouped so the whole kit edits together. Choose the input for each mic.");
        kit.space(6);
        for (std::size_t k = 0; k < drumkit::kMics; ++k) {
            const auto& mic = drumkit::mics[k];
            kit.align_to_frame();
            kit.text(std::string(mic.name) + (mic.stereo ? " (stereo)" : ""));
            kit.same_line(160);
            std::vector<std::string> items{"No input"};
            std::vector<std::uint8_t> chans;
            // Stereo mics step by two: with five channels they are offered 0 and 2, and the break
            // drops 4, which has no partner. The limit of 256 is there because a channel is kept
            // in one byte.
            for (std::size_t c = 0; c < n && c < 256; c += mic.stereo ? 2 : 1) {
                if (mic.stereo && c + 1 >= n) break;
                chans.push_back(std::uint8_t(c));
                items.push_back(drumkit::input_label(std::uint8_t(c), mic.stereo, names));
            }
            // Entry 0 is "No input", so the channel at chans[i] is entry i + 1, and one is taken
            // off again when a choice is stored.
            int index = 0;
            if (p.inputs[k])
                for (std::size_t i = 0; i < chans.size(); ++i)
                    if (chans[i] == *p.inputs[k]) index = int(i) + 1;
            // Made from the assignment and not from the list, so an input that the device no
            // longer offers is still shown, and kept until another is picked.
            const std::string shown = p.inputs[k] ? drumkit::input_label(*p.inputs[k], mic.stereo, names) : "No input";
            if (kit.combo("drumkit-in" + std::to_string(k), index, items, 220, shown)) {
                if (index <= 0) p.inputs[k].reset();
                else p.inputs[k] = chans[std::size_t(index - 1)];
            }
        }
        kit.space(4);
        if (kit.small_button("Match input names")) p.inputs = drumkit::auto_assign(n, names);
        kit.item_hover("Assign by the names given in File > Input and output names; without names, inputs in order");
        kit.same_line();
        // An empty set of names leaves auto_assign nothing to match, so only the order of the
        // inputs counts.
        if (kit.small_button("In order")) p.inputs = drumkit::auto_assign(n, drumkit::Names{});
        kit.item_hover("Kick, snare, hats and toms on inputs 1-8, overheads 9-10, room 11, extras 12-13");
        kit.same_line();
        if (kit.small_button("Clear")) p.inputs = drumkit::Assignment{};
        // A shared input is pointed out but allowed; the button stays enabled.
        if (drumkit::shared_inputs(p.inputs)) {
            const gui::Rgba warn = theme::rgba(t.error);
            kit.text("Some inputs feed more than one track.", 0, &warn);
        }
        if (const std::string few = drumkit::channel_warning(n); !few.empty()) kit.text(few);
        kit.space(6);
        kit.align_to_frame();
        kit.text("Folder name");
        kit.same_line(160);
        kit.field("drumkit-folder", p.folder, 220);
        kit.checkbox("Summing folder: the kit plays through one bus (one fader and effects for all)", p.summing);
        kit.checkbox("Arm the tracks that have an input", p.arm);
        kit.space(6);
        add = kit.button("Add drum tracks");
        kit.same_line();
        cancel = kit.button("Cancel");
    }
    // Called whatever begin_window returned, unlike end_modal in the windows above, which stands
    // inside the test.
    kit.end_window();
    if (add) {
        // The stored setup can go first because p is a copy of its own.
        a.drumkit_setup.reset();
        // The tracks are added to the session, so the app's selection is read back only
        // afterwards, and the input is asked for last, when the tracks that may be armed exist.
        drumkit::add_tracks(a.session, p);
        a.selection_from_session();
        a.replan = true;
        a.ensure_input();
    } else if (cancel || !open) {
        a.drumkit_setup.reset();
    } else {
        a.drumkit_setup = std::move(p);
    }
}

bool showing(const Windows& w) {
    // Covers what Windows holds. The drumkit window keeps its state in the app and is not counted
    // here.
    return w.pending || w.export_dialog || w.exporting || w.bounce_request || w.stems.dialog || w.sampling.pending;
}

namespace {

// The file chooser waiting for an answer: the desktop's, polled, else ours,
// drawn; an answer (a choice or a cancel) ends it.
void file_chooser(app::App& a, Windows& w, Toolkit& kit, const theme::Theme& t) {
    // Ends the chooser, with null for a cancel. The purpose is copied and the pending request
    // dropped before chosen runs, so whatever the choice sets off starts with no chooser open. The
    // paths must not lie inside w.pending for the same reason.
    auto answered = [&](const std::vector<std::string>* paths) {
        const Purpose purpose = w.pending->purpose;
        w.pending.reset();
        // Cleared for a choice and for a cancel alike, so the start screen does not go on waiting
        // for an answer.
        if (purpose == Purpose::StartOpen && a.chooser) a.chooser->asking_file = false;
        if (paths) chosen(a, w, purpose, *paths);
    };
    // Points into w.pending and is dead once answered has run, which is why that branch returns at
    // once.
    auto& p = *w.pending;
    if (p.ask) {
        const auto answer = p.ask->poll();
        using S = platform::dialogs::Answer::Status;
        // Falls through to the test below, so our own chooser appears in the same frame in which
        // the desktop declined. The kept request makes it ask for the same thing.
        if (answer.status == S::Unavailable) {
            p.ask.reset();
            p.own.emplace(p.request, recent_folders(a));
        } else if (answer.status != S::Waiting) {
            answered(answer.status == S::Chosen ? &answer.paths : nullptr);
            return;
        }
    }
    // Not reached by a desktop chooser that is still waiting, since it has no chooser of ours to
    // draw.
    if (w.pending && w.pending->own) {
        std::vector<std::string> out;
        // The dialog works on the chooser inside w.pending, so that is released only after this
        // call has returned, with the paths in a local list.
        const auto outcome = dialogs::file_dialog(*w.pending->own, kit, t, out);
        if (outcome != dialogs::Outcome::Open) answered(outcome == dialogs::Outcome::Chosen ? &out : nullptr);
    }
}

}  // namespace

void draw_over_start(app::App& a, Windows& w, Toolkit& kit, const theme::Theme& t) {
    // Limited to the start screen's own request; choosers for other purposes are left to draw.
    if (w.pending && w.pending->purpose == Purpose::StartOpen) file_chooser(a, w, kit, t);
}

void draw(app::App& a, Windows& w, Toolkit& kit, const theme::Theme& t) {
    // a file chooser stands above the window that asked for it
    if (w.pending) {
        file_chooser(a, w, kit, t);
        return;
    }
    stem_split::draw(a, w.stems, kit, t);
    // Tested after the call above, so a dialog that was closed in this frame no longer holds back
    // the windows below, and one still open hides them.
    if (w.stems.dialog) return;
    drumkit_window(a, kit, t);
    sampling::draw(a, w.sampling, kit, t);
    if (w.sampling.pending) return;
    // One of the three at most is drawn: a bounce request goes before the export window, and the
    // progress of a running export shows only when neither is open.
    if (w.bounce_request) bounce_window(a, w, kit, t);
    else if (w.export_dialog) export_window(a, w, kit, t);
    else if (w.exporting) progress_window(w, kit, t);
}

}  // namespace ui::files
