/*
 * Draws the sampler's panel for one track and turns its clicks and drags into changes of that
 * track's SamplerParams. plyra() looks up the sample and its folder, then draws a header over
 * either the patch browser or the boxes of dials. The boxes write straight into the parameters and
 * report through `changed` and `finished`. File dialogs, patch loads, saves and folder steps are
 * noted in a Requests value instead and carried out once the device is drawn; a file dropped on
 * the waveform loads at once. The folder list comes from a worker and is held per track between
 * frames.
 */
#include "ui/instruments/plyra/editor.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "json/json.hpp"
#include "app/browser.hpp"
#include "app/templates.hpp"
#include "instruments/ferrovox/mod.hpp"
#include "instruments/plyra/patches.hpp"
#include "ui/instruments/gear/checks.hpp"
#include "ui/instruments/library.hpp"
#include "ui/instruments/sample_views.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/rows.hpp"

namespace instrument_ui {

namespace fs = std::filesystem;

namespace {

using gui::Rgba;

constexpr Rgba PLYRA{90, 200, 255, 255}, CYAN{70, 210, 240, 255}, GREEN{150, 230, 90, 255}, VIOLET{175, 120, 255, 255},
    ORANGE{255, 140, 60, 255};
constexpr std::array<const char*, 11> SAVE_CATEGORIES{"Keys",  "Bass",  "Pad",          "Lead", "Strings", "Brass & Wind",
                                                      "Pluck", "Vocal", "Drums & Perc", "FX",   "Other"};
// Shared by the keyboard strip, the envelope plots and the velocity view, so the dials below them
// start at the same height in neighbouring boxes.
constexpr float PLOT_H = 74;

// Changes the bytes A to Z only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched.
std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Judges by the text after the last dot, without opening the file: "Kick.WAV" passes,
// "take.wav.bak" does not. A name whose only dot comes first, such as ".wav", counts as having no
// extension.
bool audio_extension(const fs::path& p) {
    const std::string name = p.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string ext = lower_ascii(name.substr(dot + 1));
    for (const char* e : {"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a", "caf"})
        if (ext == e) return true;
    return false;
}

// A chooser of a few named values (key caps in the finish), a pick is a finished edit.
template <class T>
void choose(gui::Ui& ui, gui::Id id, T& value, std::span<const char* const> names, float width, bool& finished,
            const device::Icon* icon = nullptr) {
    // The enumerator's value is the index into `names`, so the names must stand in the enum's
    // order. A value past the end of the list shows with nothing selected, and a click on the
    // choice already held is not an edit.
    const std::size_t n = names.size();
    const std::size_t cur = std::size_t(value);
    const auto pick = device::segmented_index(
        ui, id, cur < n ? std::optional<std::size_t>(cur) : std::nullopt, n, [&](std::size_t i) { return std::string(names[i]); },
        icon, skin::current().accent, width);
    if (pick && *pick != cur) {
        value = T(*pick);
        finished = true;
    }
}

// Measures the text first because the row must be given its width before anything is painted; the
// 22 points of height let the small print sit centred beside the header's keys.
void faint_label(gui::Ui& ui, std::string_view text, float size) {
    const studio::Canvas cv{ui.painter(), ui.ctx(), device::plain_theme()};
    const gui::Vec2 sz = studio::measure(ui.ctx(), text, "proportional", size);
    const gui::Rect r = ui.allocate_space({sz.x, 22});
    studio::text(cv, {r.min.x, r.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, text, "proportional", size,
                 skin::alpha(skin::current().faint_print, 170));
}

// What the header and the browser ask for during a frame. plyra() acts on it after drawing, since
// loading a patch replaces all the parameters that the boxes are working on.
struct Requests {
    bool pick_file = false, reveal = false;
    std::optional<fs::path> load;
    std::optional<std::int32_t> root;
    LibAct act;
};

void sample_box(app::App& a, gui::Ui& head, gui::Ui& body, sampler::SamplerParams& p, const model::Audio* sample, float rate,
                std::uint64_t track, bool& changed, bool& finished) {
    static const char* const QUALITY[] = {"HERMITE", "SINC"};
    head.style().spacing.x = 4;
    choose(head, device::key(track, "q"), p.quality, std::span<const char* const>(QUALITY), 130, finished);
    faint_label(head, "reading:", 9);
    if (device::toggle(head, device::key(track, "mono"), p.mono, "Mono", PLYRA)) finished = true;
    if (device::toggle(head, device::key(track, "rev"), p.reverse, "Reverse", PLYRA)) finished = true;
    if (device::toggle(head, device::key(track, "loop"), p.loop_on, "Loop", PLYRA)) finished = true;
    const device::Screen s = device::screen(body, 1300 - 16, 132);
    sample_editor(body, s.rect, s.response, p, sample, rate, track, changed, finished);
    if (auto path = sample_drop(body, s.response, track)) {
        a.load_sample(*path, track);
        // The sound no longer is the library patch it came from. With the key empty, a later
        // revert finds nothing to load and leaves the dropped sample alone.
        p.patch.clear();
        finished = true;
    }
}

void playback_box(gui::Ui& b, sampler::SamplerParams& p, std::uint64_t track, bool& changed, bool& finished) {
    keyboard_strip(b, p.root, {b.available().x, PLOT_H}, p.tune);
    device::dials(b, device::key(track, "play"), PLYRA, changed, finished,
                  {{"Start", p.start, pct, 0, 1, 0},
                   {"End", p.end, pct, 0, 1, 1},
                   {"Loop in", p.loop_start, pct, 0, 1, 0.4f},
                   {"Loop out", p.loop_end, pct, 0, 1, 0.9f},
                   {"X-fade", p.xfade, pct, 0, 0.5f, 0.1f},
                   {"Tune", p.tune, semis_fine, -24, 24, 0},
                   {"Glide", p.glide, secs, 0, 1, 0},
                   {"Volume", p.volume_db, db, -36, 12, 0}});
}

std::string oct(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%+.1f oct", double(v));
    return b;
}

void filter_box(gui::Ui& head, gui::Ui& b, sampler::SamplerParams& p, std::uint64_t track, bool& changed, bool& finished) {
    // One mode value picks the help text, the lit key and the curve. The curve is drawn after the
    // choice, so it already follows a mode picked in this frame.
    instrument_ui::filter_mode_help(head, std::size_t(p.mode));
    choose(b, device::key(track, "fmode"), p.mode, std::span<const char* const>(device::FILTER_LABELS), b.available().x, finished);
    device::filter_curve(b, std::uint8_t(p.mode), CYAN, b.available().x, p.cutoff, p.reso);
    device::dials(b, device::key(track, "flt"), CYAN, changed, finished,
                  {{"Cutoff", p.cutoff, hz, 20, 20000, 20000, true},
                   {"Reso", p.reso, pct, 0, 1, 0},
                   {"Drive", p.drive, pct, 0, 1, 0},
                   {"Env", p.env_amt, oct, -6, 6, 0},
                   {"Key", p.key_track, pct, 0, 1, 0}});
}

// Serves both the amplitude and the filter envelope. `id` keeps their dials apart on the same
// track, and `sustain` and `release` are the only dial settings that differ between the two.
void envelope_box(gui::Ui& b, synth::Adsr& e, std::uint64_t track, const char* id, float sustain, float release, bool& changed,
                  bool& finished) {
    device::envelope(b, GREEN, b.available().x, PLOT_H, e.a, e.d, e.s, e.r);
    device::dials(b, device::key(track, id), GREEN, changed, finished,
                  {{"Attack", e.a, secs, 0.0005f, 10, 0.002f, true},
                   {"Decay", e.d, secs, 0.005f, 10, 0.3f, true},
                   {"Sustain", e.s, pct, 0, 1, sustain},
                   {"Release", e.r, secs, 0.005f, 10, release, true}});
}

// Names the division a dial position stands for: 6.4 rounds to entry 6, and anything past 14 is
// held at 14. lfo_box stores the division with the same rounding and clamp, so the printed name
// and the stored index agree.
std::string division_text(float v) {
    const long i = std::clamp(std::lround(v), 0L, 14L);
    return synth::LFO_DIVS[std::size_t(i)].label;
}

void lfo_box(gui::Ui& head, gui::Ui& b, sampler::SampLfo& l, std::uint64_t track, bool& changed, bool& finished) {
    if (device::toggle(head, device::key(track, "lsync"), l.sync, "Sync", VIOLET)) finished = true;
    if (const auto pick = lfo_shape_keys(b, device::key(track, "lshape"), std::size_t(l.shape), skin::current().accent, b.available().x)) {
        l.shape = decltype(l.shape)(*pick);
        finished = true;
    }
    // Read after the shape keys, so the scope draws the shape just picked, and copied so that the
    // preview function needs nothing from `l`.
    const std::uint8_t shape = std::uint8_t(l.shape);
    device::scope(b, VIOLET, [shape](float x) { return lfo_preview(shape, x); }, b.available().x, 46);
    // Dials edit floats while the division is a small integer. This copy is turned in its place
    // and must stay alive until the dials are drawn.
    float div = float(l.div);
    auto rate = [](float v) {
        char t[32];
        std::snprintf(t, sizeof t, "%.2f Hz", double(v));
        return std::string(t);
    };
    auto st = [](float v) {
        char t[32];
        std::snprintf(t, sizeof t, "%.2f st", double(v));
        return std::string(t);
    };
    auto octs = [](float v) {
        char t[32];
        std::snprintf(t, sizeof t, "%.1f oct", double(v));
        return std::string(t);
    };
    // Below 5 ms the dial reads "Off", where a time would show next to nothing; the value itself
    // is not changed to zero.
    auto fade = [](float v) { return v < 0.005f ? std::string("Off") : secs(v); };
    std::vector<device::Dial> d;
    // The same place holds a division index from 0 to 14 when synced and a rate in Hz when free.
    // Each mode leaves the other's value alone, so switching Sync back and forth loses neither.
    if (l.sync) d.push_back({"Rate", div, division_text, 0, 14, 6});
    else d.push_back({"Rate", l.rate, rate, 0.02f, 30, 5, true});
    d.push_back({"Pitch", l.pitch, st, 0, 2, 0});
    d.push_back({"Cutoff", l.cutoff, octs, 0, 4, 0});
    d.push_back({"Tremolo", l.amp, pct, 0, 1, 0});
    d.push_back({"Pan", l.pan, pct, 0, 1, 0});
    d.push_back({"Fade", l.fade, fade, 0, 5, 0});
    device::dials(b, device::key(track, "lfo"), VIOLET, changed, finished, std::span<device::Dial>(d));
    // Written back after the dials have run, and only when synced, as the free rate dial edits
    // `l.rate` directly.
    if (l.sync) l.div = std::uint8_t(std::clamp(std::lround(div), 0L, 14L));
}

void velocity_box(gui::Ui& b, sampler::SamplerParams& p, std::uint64_t track, bool& changed, bool& finished) {
    velocity_view(b, {b.available().x, PLOT_H}, p.vel_amp, p.vel_filter, p.vel_start);
    device::dials(b, device::key(track, "vel"), ORANGE, changed, finished,
                  {{"Level", p.vel_amp, pct, 0, 1, 0.7f}, {"Filter", p.vel_filter, pct, 0, 1, 0}, {"Start", p.vel_start, pct, 0, 1, 0}});
}

// Widths of a row's boxes: 16 points each plus a share of 1236 by weight.
std::array<float, 3> shares(float a, float b, float c) {
    // The three widths add up to 1284; with the two gaps of 8 between boxes a row is 1300 wide,
    // like the sample box above. Weights 1.6, 1, 1 give about 565, 359 and 359.
    const float sum = a + b + c;
    return {16 + 1236 * a / sum, 16 + 1236 * b / sum, 16 + 1236 * c / sum};
}

void load_patch(app::App& a, sampler::SamplerParams& p, std::uint64_t track, std::string_view key, bool& finished) {
    const auto patch = patchlib::plyra_find(key);
    // An unknown key, or a patch without parameters, leaves the sound, the sample and the status
    // line as they were.
    if (!patch || !patch->params) return;
    p = *patch->params;
    // Must follow the assignment above, which overwrites the whole struct including its patch key.
    p.patch = patch->key;
    a.load_sample(patch->sample.string(), track);
    a.status = "Loading " + patch->name + "...";
    finished = true;
}

}  // namespace

// Lists the audio files beside `sample` and finds its place among them. A path without a folder,
// or a folder that cannot be opened, gives an empty list; an error midway keeps the files read so
// far.
FolderSamples folder_samples(const fs::path& sample) {
    FolderSamples out;
    const fs::path dir = sample.parent_path();
    if (dir.empty()) return out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) return out;
    std::vector<std::pair<std::string, fs::path>> keyed;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path& p = it->path();
        // the sample browser's order: the name in full lower case (invalid UTF-8 replaced)
        if (audio_extension(p)) keyed.push_back({browser::lower(p.filename().string()), p});
    }
    // Compares the lowered names alone; names that differ only in case keep the order the
    // directory gave them.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto& [k, p] : keyed) out.files.push_back(std::move(p));
    // Paths are compared as written, not resolved. `position` stays empty when the sample is not
    // in the list, for instance because it was deleted or has another extension.
    for (std::size_t i = 0; i < out.files.size() && !out.position; ++i)
        if (out.files[i] == sample) out.position = i;
    return out;
}

namespace {

// The sample's folder as the frames show it: listed on a worker, again two
// seconds after the last list came in; the last list shows meanwhile.
struct FolderHeld {
    std::string key;
    std::shared_ptr<const FolderSamples> list;
    // When the list came in, or when it was last asked for again.
    std::chrono::steady_clock::time_point at{};
};

ui::emu::Answers<FolderSamples>& folder_lists() {
    // never destroyed: its worker may be listing a folder as the process ends
    static auto* answers = new ui::emu::Answers<FolderSamples>([](const std::string& sample) { return folder_samples(sample); });
    return *answers;
}

// Gives the list held for this track, or an empty one while there is none for this sample. The
// reference points into the context's held state, which a later call may replace, so plyra() takes
// a copy.
const FolderSamples& shown_folder(app::App& a, gui::Context& ctx, std::uint64_t track, const std::optional<fs::path>& sample) {
    static const FolderSamples none;
    if (!sample) return none;
    FolderHeld& held = ctx.data<FolderHeld>(gui::Id::root().with("plyra-folder").with(track));
    const std::string key = sample->string();
    const auto now = std::chrono::steady_clock::now();
    // Restarting the clock here lets the new request run for two seconds before it can be
    // forgotten in turn. Otherwise every following frame would drop the answer before it arrived.
    if (held.key == key && held.list && now - held.at > std::chrono::seconds(2)) {
        folder_lists().forget(key);
        held.at = now;  // asked again; the held list shows until the new one is in
    }
    // Only a different list restarts the clock. Taking the same one again each frame would keep
    // its age at zero, and the folder would never be listed again.
    if (auto list = folder_lists().find(key, a.wake_frame); list && list != held.list) held = {key, std::move(list), now};
    // After a change of sample the held list belongs to the old one, so nothing shows until the
    // new list is in.
    return held.key == key && held.list ? *held.list : none;
}

}  // namespace

// Index of the file `step` places away, going round at both ends. With no known position it starts
// at the first file whatever the step; an empty folder gives none.
std::optional<std::size_t> folder_step(const FolderSamples& f, int step) {
    if (f.files.empty()) return std::nullopt;
    if (!f.position) return 0;
    const long n = long(f.files.size());
    // The remainder of a negative number is negative in C++, hence the second round: with 5 files,
    // stepping -1 from 0 gives -1, then 4.
    return std::size_t(((long(*f.position) + step) % n + n) % n);
}

void plyra(app::App& a, gui::Ui& ui, sampler::SamplerParams& p, std::uint64_t track, bool& changed, bool& finished) {
    gui::Context& ctx = ui.ctx();
    const model::Audio* sample = nullptr;
    std::optional<fs::path> path;
    // The path and the decoded audio are looked up separately, as one can be there without the
    // other. The header then reads "No sample" while the folder arrows and saving still work from
    // the path.
    if (p.source) {
        if (auto it = a.project.decoded_audio.find(*p.source); it != a.project.decoded_audio.end()) sample = it->second.get();
        if (const model::Source* s = a.project.source(*p.source)) path = fs::path(s->path);
    }
    const FolderSamples folder = shown_folder(a, ctx, track, path);
    const patchlib::Lib lib = patchlib::plyra_lib();
    const bool edited = patchlib::plyra_edited(p);
    // Copied before drawing, because a file dropped on the waveform or a folder step empties
    // `p.patch` in the same frame and a revert still needs the key.
    const std::string loaded = p.patch;
    const float rate = float(a.project.sample_rate);
    const gui::Id browse_id = gui::Id::root().with("plyra-browse").with(track);
    // Runs only until a value is stored for this track; from then on the stored one decides
    // whether the browser is open.
    if (!ctx.find<bool>(browse_id)) {
        // the variable counts as set only when its value is readable text
        const char* v = std::getenv("TDL_LIBBROWSE");
        ctx.data<bool>(browse_id) = v && json::valid_utf8(v);
    }
    bool browse = ctx.data<bool>(browse_id);
    Requests rq;

    const auto header = [&](gui::Ui& h) {
        h.style().spacing.x = 4;
        const std::string def = sample ? sample->name : std::string("My sound");
        rq.act = lib_bar(h, track, lib, p.patch, "Init (unsaved)", edited, browse, std::span<const char* const>(SAVE_CATEGORIES), def);
        h.add_space(12);
        // With a single file a step would only lead back to it.
        const bool arrows = folder.files.size() >= 2;
        std::string label = "SAMPLE";
        if (arrows && folder.position)
            label += "  " + std::to_string(*folder.position + 1) + "/" + std::to_string(folder.files.size()) + " IN FOLDER";
        std::string info;
        if (sample) {
            char b[48];
            // Frames are counted at the project's rate: 88200 frames at 44100 read "2.00 s". The
            // floor of 1 keeps a project rate of zero from dividing by zero.
            std::snprintf(b, sizeof b, "%.2f s · %s", double(sample->frames()) / double(std::max(rate, 1.0f)),
                          sample->channels.size() <= 1 ? "MONO" : "STEREO");
            info = b;
        }
        const NameStep ns = name_display(h, "plyra-sample", label, sample ? sample->name : std::string("No sample"), info, arrows, 220);
        if (ns.step != 0)
            if (auto i = folder_step(folder, ns.step)) rq.load = folder.files[*i];
        if (ns.clicked) rq.pick_file = true;
        h.add_space(6);
        h.vertical([&](gui::Ui& c) {
            c.style().spacing = {4, 4};
            c.horizontal([&](gui::Ui& r) {
                r.style().spacing.x = 4;
                const gui::Response load = small_key(r, "LOAD", false, 58);
                ctx.hover_text(load, "Choose a sample (or drop one on the waveform)");
                if (load.clicked) rq.pick_file = true;
                const gui::Response show = small_key(r, "SHOW", false, 50);
                ctx.hover_text(show, "Show the sample in the file manager");
                if (show.clicked) rq.reveal = true;
            });
            std::int32_t root = p.root;
            if (device::stepper(c, device::key(track, "root"), root, 0, 127, [](std::int32_t n) { return "ROOT " + note_name(n); }, 112))
                rq.root = root;
        });
    };
    const device::Header h{"P", "PLYRA", "multisample instrument", PLYRA, {}, header};
    device::device(ui, h, [&](gui::Ui& body) {
        // The open browser takes the place of all the boxes, so no dial or waveform drop is
        // handled while it shows.
        if (browse) {
            const LibPick pick = lib_browser(
                body, track, lib, p.patch,
                [](const std::string& file) {
                    std::error_code ec;
                    // Deletes the whole folder that holds the patch file, so each saved patch must
                    // have a folder to itself. Errors are ignored, and the library is read again
                    // either way.
                    fs::remove_all(fs::path(file).parent_path(), ec);
                    patchlib::plyra_refresh();
                },
                1300, 540);
            // Takes precedence over whatever the header's library bar asked for in this frame.
            // Picking does not close the browser by itself; that needs `pick.close`.
            if (pick.key) rq.act = LibLoad{*pick.key};
            if (pick.close) browse = false;
            return;
        }
        body.style().spacing = {8, 8};
        device::module(body, "SAMPLE", PLYRA, 1300, 168, [&](gui::Ui& hd, gui::Ui& b) {
            sample_box(a, hd, b, p, sample, rate, track, changed, finished);
        });
        const auto r2 = shares(1.6f, 1, 1), r3 = shares(1, 1.5f, 1);
        body.horizontal([&](gui::Ui& row) {
            row.style().spacing.x = 8;
            device::module(row, "PLAYBACK", PLYRA, r2[0], 178, [&](gui::Ui&, gui::Ui& b) { playback_box(b, p, track, changed, finished); });
            device::module(row, "FILTER", CYAN, r2[1], 178, [&](gui::Ui& hd, gui::Ui& b) { filter_box(hd, b, p, track, changed, finished); });
            device::module(row, "AMP ENVELOPE", GREEN, r2[2], 178,
                           [&](gui::Ui&, gui::Ui& b) { envelope_box(b, p.aenv, track, "aenv", 1, 0.25f, changed, finished); });
        });
        body.horizontal([&](gui::Ui& row) {
            row.style().spacing.x = 8;
            device::module(row, "FILTER ENVELOPE", GREEN, r3[0], 178,
                           [&](gui::Ui&, gui::Ui& b) { envelope_box(b, p.fenv, track, "fenv", 0.5f, 0.3f, changed, finished); });
            device::module(row, "LFO", VIOLET, r3[1], 178, [&](gui::Ui& hd, gui::Ui& b) { lfo_box(hd, b, p.lfo, track, changed, finished); });
            device::module(row, "VELOCITY", ORANGE, r3[2], 178, [&](gui::Ui&, gui::Ui& b) { velocity_box(b, p, track, changed, finished); });
        });
    });

    if (rq.pick_file) {
        // Set before the command, which carries no track of its own.
        a.sample_target = {track, std::nullopt};
        a.edit(app::Edit::LoadSample);
    }
    if (rq.root) {
        // Held to the 128 MIDI notes before it is narrowed to a byte.
        p.root = std::uint8_t(std::clamp(*rq.root, 0, 127));
        finished = true;
    }
    if (rq.load) {
        a.load_sample(rq.load->string(), track);
        p.patch.clear();
        finished = true;
    }
    ctx.data<bool>(browse_id) = browse;
    // Comes after the folder step, so if both happen in one frame the patch has the last word on
    // parameters, key and sample.
    if (const auto* l = std::get_if<LibLoad>(&rq.act)) load_patch(a, p, track, l->key, finished);
    else if (std::holds_alternative<LibRevert>(rq.act)) {
        if (!loaded.empty()) load_patch(a, p, track, loaded, finished);
    } else if (const auto* s = std::get_if<LibSave>(&rq.act)) {
        // A patch is saved together with its sample's path, so without one there is nothing to
        // save and only the status line changes.
        if (!path) a.status = "Load a sample before saving a Plyra patch";
        else if (const auto saved = patchlib::plyra_save(s->category, s->name, *path, p); !saved)
            a.status = "Could not save the patch: " + saved.error;
        else {
            a.status = "Saved Plyra patch " + s->name + " in " + s->category;
            // From here the sound goes by the saved patch, so a revert returns to what was just
            // saved. The key is part of the parameters, which makes this a finished edit too.
            p.patch = saved.key;
            finished = true;
        }
    }
    if (rq.reveal && path) {
        std::error_code ec;
        // The file may have been moved or deleted since it was loaded; the error code form makes a
        // failed check count as missing instead of throwing.
        if (fs::exists(*path, ec)) start::reveal(path->string());
    }
}

}  // namespace instrument_ui
