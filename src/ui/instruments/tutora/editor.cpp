// The Tutora editor: its frame, the top bar, the page choice and the
// instrument page's module boxes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "app/templates.hpp"
#include "capture/run.hpp"
#include "instruments/common/presets.hpp"
#include "instruments/ferrovox/mod.hpp"
#include "json/value.hpp"
#include "ui/instruments/sample_views.hpp"
#include "ui/instruments/tutora/editor.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/kit/rows.hpp"
#include "ui/kit/finish.hpp"

namespace tutora_ui {

namespace fs = std::filesystem;
using gui::Rgba;
using instrument_ui::LibAct;

namespace {

// Shared by the library graph and the custom one, so the dials below stay put when the amp box
// changes mode.
constexpr float ENV_H = 74;
// Offered by the bar's save form; save_preset() turns the chosen one into the preset's folder
// name.
constexpr std::array<const char*, 10> SAVE_CATEGORIES{"Piano", "Keys",         "Strings", "Orchestra", "Brass & Winds", "Guitar",
                                                      "Bass",  "Choir & Voice", "Drums & Percussion", "Other"};

// What the user asked for in this frame, carried out after it.
struct Asks {
    // Set by the header and the body, read by editor() after both are drawn. Opening, saving and
    // unediting therefore don't change the path or the zone list while boxes are still reading
    // them.
    bool open = false, build = false, close_build = false, show = false, unedit = false;
    // The key number of the articulation to switch to, from the arrows of the name display or from
    // a click on the map's keyboard.
    std::optional<std::uint8_t> articulation;
    LibAct act;
};

// Everything the header and body share in one frame.
struct Frame {
    // Binds to the caller's record and flags: a dial that moves in a box writes straight into the
    // track's settings.
    Frame(app::App& app, std::uint64_t id, tutora::TutoraParams& s, bool& l, bool& c) : a(app), track(id), settings(s), live(l), commit(c) {}
    app::App& a;
    std::uint64_t track;
    tutora::TutoraParams& settings;
    bool& live;
    bool& commit;
    tutora::SlotRef slot;
    // Null while the instrument is loading, when it failed and when there is none. Holding the
    // reference keeps the program alive for the whole frame.
    tutora::ProgramRef program;
    patchlib::Lib lib;
    std::string key, shown;
    bool edited = false, browse = false, sampling = false;
    std::shared_ptr<tutora_build::Job> job;
    // The selected zone as an index into the program's regions. It means nothing for another
    // program, so editor() drops it when it is out of range or another sound is loaded.
    std::optional<std::size_t> zone;
    // Pairs of key number and label, in the order the arrows step through.
    std::vector<Articulation> arts;
    std::optional<std::uint8_t> art;
    Asks asks;
};

// Takes just the width of the text, so the next item in a row follows directly after it.
void faint(gui::Ui& ui, std::string_view text, float size) {
    const studio::Canvas cv = instrument_ui::panel_canvas(ui);
    const gui::Vec2 sz = studio::measure(ui.ctx(), text, "proportional", size);
    const gui::Rect r = ui.allocate_space({sz.x, 22});
    const Rgba c = skin::ON ? skin::alpha(skin::current().faint_print, 170) : device::dim_text();
    studio::text(cv, {r.min.x, r.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, text, "proportional", size, c);
}

// Takes the full width left, so successive calls stack as lines. Without a colour it uses the
// skin's print colour, or the device's text colour when no skin is on.
void print(gui::Ui& ui, std::string_view text, float size, std::optional<Rgba> colour = std::nullopt, float height = 14) {
    const studio::Canvas cv = instrument_ui::panel_canvas(ui);
    const gui::Rect r = ui.allocate_space({ui.available().x, height});
    const Rgba c = colour ? *colour : skin::ON ? skin::current().print : device::text();
    studio::text(cv, {r.min.x, r.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, text, "proportional", size, c);
}

// True only when the value changes, so a click on the key already lit causes no commit. A value
// beyond the names lights none: with five names and a stored 7, no key is lit, and picking the
// first stores 0.
template <class T>
bool choose(gui::Ui& ui, gui::Id id, T& value, std::span<const char* const> names, float width) {
    const std::size_t cur = std::size_t(value);
    const auto pick = device::segmented_index(
        ui, id, cur < names.size() ? std::optional<std::size_t>(cur) : std::nullopt, names.size(),
        [&](std::size_t i) { return std::string(names[i]); }, nullptr, skin::current().accent, width);
    if (!pick || *pick == cur) return false;
    value = T(*pick);
    return true;
}

// Rounds to the nearest whole number, halves away from zero: 95.5 reads "96".
std::string whole_text(float v) { return std::to_string(std::lround(double(v))); }
std::string ms_text(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.0f ms", double(v));
    return b;
}

// ------------------------------------------------------------ top bar

void top_bar(Frame& f, gui::Ui& h) {
    // Lays out the library bar, the name display and two rows of keys. Most clicks only leave a
    // note in `f.asks`; the SAMPLE key flips its page flag directly.
    gui::Context& ctx = h.ctx();
    h.style().spacing.x = 4;
    f.asks.act = instrument_ui::lib_bar(h, f.track, f.lib, f.key, f.shown, f.edited, f.browse,
                                        std::span<const char* const>(SAVE_CATEGORIES), f.shown);
    h.add_space(12);
    std::string top = "INSTRUMENT", big = "—", bottom;
    bool arrows = false;
    if (f.program && !f.arts.empty()) {
        // The position counts from 0 and the display from 1: the third of five articulations reads
        // "3/5".
        const std::size_t n = f.arts.size(), i = articulation_position(f.arts, f.art);
        top = "ARTICULATION  " + std::to_string(i + 1) + "/" + std::to_string(n);
        big = f.arts[i].second;
        bottom = "KEY " + instrument_ui::note_name(f.arts[i].first);
        arrows = n > 1;
        const instrument_ui::NameStep ns = instrument_ui::name_display(h, "tutora-name", top, big, bottom, arrows, 200);
        // The step is turned into a key number here, so editor() need not know whether an arrow or
        // the map asked for the articulation.
        if (ns.step != 0) f.asks.articulation = stepped_articulation(f.arts, f.art, ns.step);
    } else {
        if (f.program) {
            big = std::to_string(f.program->regions.size()) + " zones · " + std::to_string(layer_count(*f.program)) + " layers";
            bottom = std::to_string(sample_mb(*f.program)) + " MB";
        } else if (f.slot) {
            // At least 1, so the percentage never divides by zero while the total is still 0. With
            // 3 of 12 samples done the display reads "25%".
            const std::uint64_t done = f.slot->done_count.load(), total = std::max<std::uint64_t>(f.slot->total_count.load(), 1);
            top = "LOADING";
            big = !f.slot->error_text().empty() ? std::string("Could not load")
                                                : std::to_string(std::lround(float(done) * 100.0f / float(total))) + "%";
            bottom = std::to_string(done) + "/" + std::to_string(total);
            // Asks for another frame, so that the count moves on without any input from the user.
            ctx.request_repaint_after(0.15);
        }
        // Shares its id with the articulation display above, but has no arrows, so its result is
        // not needed.
        instrument_ui::name_display(h, "tutora-name", top, big, bottom, false, 200);
    }
    h.add_space(6);
    h.vertical([&](gui::Ui& c) {
        c.style().spacing = {4, 4};
        c.horizontal([&](gui::Ui& r) {
            r.style().spacing.x = 4;
            const gui::Response open = instrument_ui::small_key(r, "OPEN", false, 46);
            ctx.hover_text(open, "Open any .sfz or .sf2 file");
            if (open.clicked) f.asks.open = true;
            const gui::Response fresh = instrument_ui::small_key(r, "NEW", f.job != nullptr, 46);
            ctx.hover_text(fresh, "Build an instrument from a folder of samples");
            // The key is a switch: with a build under way it asks to close that build, otherwise
            // it asks for a folder to build from.
            if (fresh.clicked) (f.job ? f.asks.close_build : f.asks.build) = true;
            const gui::Response sample = instrument_ui::small_key(r, "SAMPLE", f.sampling, 58);
            ctx.hover_text(sample, "Sample an instrument: a guided recording session");
            // Leaving this way lasts only if no capture is running for the track; otherwise
            // editor() turns the page on again in the next frame.
            if (sample.clicked) f.sampling = !f.sampling;
        });
        c.horizontal([&](gui::Ui& r) {
            r.style().spacing.x = 4;
            const gui::Response show = instrument_ui::small_key(r, "SHOW", false, 46);
            ctx.hover_text(show, "Show the instrument's file in the file manager");
            if (show.clicked) f.asks.show = true;
            // Counts the zones with an edit of their own, not the zones of the instrument. At 0
            // the key does nothing and the hover text says so.
            const std::size_t n = f.settings.zones.size();
            const gui::Response unedit = instrument_ui::small_key(r, "UNEDIT", false, 46);
            ctx.hover_text(unedit, n > 0 ? "Clear your edits on " + std::to_string(n) + " zone(s)" : std::string("No zone edits"));
            if (unedit.clicked && n > 0) f.asks.unedit = true;
        });
    });
}

// ------------------------------------------------------------ boxes

void instrument_box(gui::Ui& b, const tutora::SlotRef& slot) {
    // Stands in for the instrument page while there is no program, in three cases tested in this
    // order: no slot, a slot with an error, and a slot still loading.
    if (!slot) {
        print(b, "No instrument loaded: press BROWSE for your library and free instruments, OPEN for any .sfz or .sf2 file, "
                 "or NEW to build one from a folder of samples.",
              11.5f);
        return;
    }
    const std::string error = slot->error_text();
    if (!error.empty()) {
        print(b, "Could not load it: " + error, 11.5f, theme::rgba(device::plain_theme().error));
        return;
    }
    const std::uint64_t done = slot->done_count.load(), total = slot->total_count.load();
    // A total of 0 counts as 1 and the result stops at 1, so the bar stays inside its frame. With
    // 30 of 120 samples done the part is 0.25, which fills 105 of the 420 points.
    const float part = std::min(float(done) / float(std::max<std::uint64_t>(total, 1)), 1.0f);
    const gui::Rect r = b.allocate_space({420, 18});
    const gui::Painter& p = b.painter();
    const Rgba accent = skin::current().accent;
    p.rect_filled(r, gui::Corners::same(3), skin::alpha(accent, 40));
    p.rect_filled({r.min, {r.min.x + r.width() * part, r.max.y}}, gui::Corners::same(3), skin::alpha(accent, 200));
    studio::text(instrument_ui::panel_canvas(b), r.center(), {studio::HAlign::Center, studio::VAlign::Center},
                 std::to_string(done) + " of " + std::to_string(total) + " samples", "proportional", 9, skin::ON ? skin::current().print : device::text());
    // the top bar's loading read-out asks for the repaints that move this bar on
    const studio::Canvas cv = instrument_ui::panel_canvas(b);
    const gui::Rect t = b.allocate_space({b.available().x, 16});
    studio::text(cv, {t.min.x, t.center().y}, {studio::HAlign::Left, studio::VAlign::Center},
                 "Large libraries take a while the first time; tracks that play the same instrument share it.", "proportional", 10.5f,
                 skin::ON ? skin::alpha(skin::current().faint_print, 170) : device::dim_text());
}

// Describes one region in a line of text. A region whose sample index is out of range or whose
// sample is null gets an empty name; `k` itself is not checked, so the caller has to.
std::string region_line(const tutora_map::Program& prog, std::size_t k) {
    const auto& r = prog.regions[k];
    const std::string name = r.sample < prog.samples.size() && prog.samples[r.sample] ? prog.samples[r.sample]->name : "";
    std::string s = name + "  ·  " + instrument_ui::note_name(r.lokey) + "–" + instrument_ui::note_name(r.hikey) + "  ·  ROOT " +
                    instrument_ui::note_name(r.root) + "  ·  VEL " + std::to_string(r.lovel) + "–" + std::to_string(r.hivel);
    // A sequence of one has no alternation to show, so the round robin part appears from a length
    // of 2.
    if (r.seq_length >= 2) s += "  ·  RR " + std::to_string(r.seq_position) + "/" + std::to_string(r.seq_length);
    return s;
}

// Draws the key and velocity map and turns clicks on it into a selection or an articulation
// change. Needs a loaded program.
void mapping_box(Frame& f, gui::Ui& hd, gui::Ui& b, const std::vector<MapZone>& zones, KeyRange range, const std::bitset<128>& held,
                 const std::bitset<128>& mapped) {
    static const char* const QUALITY[] = {"HERMITE", "SINC"};
    hd.style().spacing.x = 4;
    // Any stored quality other than 0 shows as SINC. The stored value itself is rewritten only
    // when the user picks the other key.
    std::uint8_t q = f.settings.quality == 0 ? 0 : 1;
    if (choose(hd, device::key(f.track, "q"), q, std::span<const char* const>(QUALITY), 130)) {
        f.settings.quality = q;
        f.commit = true;
    }
    faint(hd, "reading:", 9);
    hd.add_space(10);
    faint(hd, info_line(*f.program), 8.5f);

    std::vector<std::pair<std::uint8_t, bool>> art_keys;
    // Marks the current articulation's key, so the map can show it apart from the other switch
    // keys.
    for (const auto& [k, label] : f.arts) art_keys.emplace_back(k, f.art && *f.art == k);
    // Taken before the map moves the cursor on, because the read-out further down is painted over
    // the map's top edge.
    const gui::Vec2 at = b.cursor();
    const MapResult m = zone_map(b, range, zones, art_keys, held, mapped, b.available().x, 176);
    // A click on a zone selects it and a click on empty ground clears the selection; any other
    // result leaves it alone. `zones` was built with the old selection, so the map itself catches
    // up in the next frame.
    if (const auto* z = std::get_if<MapResult::Zone>(&m.click)) f.zone = z->region;
    else if (std::holds_alternative<MapResult::Empty>(m.click)) f.zone.reset();
    // A clicked key counts only when it belongs to an articulation; other keys of the map change
    // nothing here.
    if (m.clicked_key)
        for (const auto& a : f.arts)
            if (a.first == *m.clicked_key) f.asks.articulation = a.first;
    const studio::Canvas cv = instrument_ui::panel_canvas(b);
    const Rgba screen = skin::current().screen;
    // The zone under the pointer wins over the selected one, so zones can be read without losing
    // the selection.
    const std::optional<std::size_t> shown = m.hovered ? m.hovered : f.zone;
    if (shown && *shown < f.program->regions.size())
        studio::text({b.painter().with_clip({{at.x + 30, at.y}, {at.x + b.max_rect().width() - 10, at.y + 12}}), b.ctx(), cv.theme},
                     {at.x + 30, at.y + 2},
                     {studio::HAlign::Left, studio::VAlign::Top}, region_line(*f.program, *shown), "monospace", 8,
                     skin::lerp(screen, {255, 255, 255, 255}, 0.3f));
    else
        studio::text(cv, {at.x + 30, at.y + 2}, {studio::HAlign::Left, studio::VAlign::Top}, "CLICK A ZONE TO EDIT IT", "monospace", 8,
                     skin::alpha(screen, 120));
}

// Shows what the library says about the selected zone, above dials for the user's own offsets.
// `f.zone` must be set and in range. The dials work on the caller's copy `e`, which
// instrument_page() compares and stores afterwards.
void zone_settings_box(Frame& f, gui::Ui& hd, gui::Ui& b, tutora::ZoneEdit& e, bool& close) {
    const std::size_t k = *f.zone;
    const auto& r = f.program->regions[k];
    hd.style().spacing.x = 4;
    if (instrument_ui::small_key(hd, "CLOSE", false, 48).clicked) close = true;
    if (instrument_ui::small_key(hd, "RESET", false, 48).clicked) {
        // Back to an edit with nothing but its region set, the value instrument_page() starts from
        // for a zone without an edit.
        e = tutora::ZoneEdit{std::uint32_t(k)};
        f.commit = true;
    }
    using instrument_ui::note_name;
    print(b, "KEYS " + note_name(r.lokey) + "–" + note_name(r.hikey) + "   ROOT " + note_name(r.root), 8.5f);
    std::string vel = "VELOCITY " + std::to_string(r.lovel) + "–" + std::to_string(r.hivel);
    if (r.seq_length >= 2) vel += "   ROUND ROBIN " + std::to_string(r.seq_position) + "/" + std::to_string(r.seq_length);
    print(b, vel, 8.5f);
    static const char* const LOOPS[] = {"OFF", "ONE-SHOT", "ON", "WHILE HELD"};
    char line[96];
    // These are the values from the instrument's file, which the dials below don't alter. A loop
    // mode above 3 takes the last label instead of reading past the table.
    std::snprintf(line, sizeof line, "LOOP %s   VOLUME %+.1f dB   TUNE %+.0f ct", LOOPS[std::min<int>(r.loop_mode, 3)], double(r.volume),
                  double(r.tune));
    print(b, line, 8.5f);
    // The zone number is part of the id, so dials of different zones don't share the state of a
    // drag.
    device::dials(b, device::key("zone", f.track, std::uint64_t(k)), skin::current().accent, f.live, f.commit,
                  {{"Tune", e.tune, cents_text, -100, 100, 0},
                   {"Level", e.gain_db, device::fmt::signed_db, -24, 12, 0},
                   {"Pan", e.pan, pan_text, -1, 1, 0},
                   {"Start", e.start_ms, ms_text, 0, 500, 0}});
}

// An envelope's graph and its four knobs (times logarithmic), `defaults` their double-click values.
void adsr_box(Frame& f, gui::Ui& b, synth::Adsr& e, const char* id, float decay_max, const synth::Adsr& defaults) {
    // The graph and the dials work on the same envelope, which is changed in place. The times have
    // lower limits above zero because a logarithmic travel cannot start at 0.
    const Rgba accent = skin::current().accent;
    device::envelope(b, accent, b.available().x, ENV_H, e.a, e.d, e.s, e.r);
    device::dials(b, device::key(f.track, id), accent, f.live, f.commit,
                  {{"Attack", e.a, instrument_ui::secs, 0.0005f, 10, defaults.a, true},
                   {"Decay", e.d, instrument_ui::secs, 0.005f, decay_max, defaults.d, true},
                   {"Sustain", e.s, instrument_ui::pct, 0, 1, defaults.s},
                   {"Release", e.r, instrument_ui::secs, 0.005f, 10, defaults.r, true}});
}

// In LIBRARY mode the envelope comes from the instrument's file and two factors scale its attack
// and release; in CUSTOM mode the track's own envelope is edited.
void amp_box(Frame& f, gui::Ui& hd, gui::Ui& b) {
    static const char* const MODES[] = {"LIBRARY", "CUSTOM"};
    tutora::TutoraParams& s = f.settings;
    // Any stored mode other than 1 counts as LIBRARY.
    std::uint8_t mode = s.env_mode == 1 ? 1 : 0;
    if (choose(hd, device::key(f.track, "envm"), mode, std::span<const char* const>(MODES), 140)) {
        s.env_mode = mode;
        f.commit = true;
    }
    const Rgba accent = skin::current().accent;
    if (mode == 0) {
        // What the graph falls back on when no region is triggered by an attack: no decay and full
        // sustain.
        float a = 0, d = 0, su = 1, rel = 0;
        for (const auto& r : f.program->regions)
            if (r.trigger == tutora_map::stored(tutora_map::Trigger::Attack)) {
                // The first attack region stands for the whole instrument; others may have
                // different times, which the graph doesn't show.
                a = r.attack, d = r.decay, su = r.sustain, rel = r.release;
                break;
            }
        // For the picture only. A file attack of 0.01 s with the factor at 2 is drawn as 0.02 s;
        // very short times are raised to a visible minimum, and a decay of 0 is drawn as 0.3 s.
        // None of this goes back into the settings.
        device::envelope(b, accent, b.available().x, ENV_H, std::max(a * s.attack, 0.002f), d > 0 ? d : 0.3f, su,
                         std::max(rel * s.release, 0.01f));
        device::dials(b, device::key(f.track, "libenv"), accent, f.live, f.commit,
                      {{"Attack", s.attack, factor_text, 0.1f, 4, 1, true}, {"Release", s.release, factor_text, 0.1f, 4, 1, true}});
    } else {
        // The custom decay reaches 20 s here, twice what the filter envelope allows.
        adsr_box(f, b, s.aenv, "aenv", 20, {0.005f, 1, 1, 0.4f});
    }
}

// The mode keys write straight to the stored mode, and choose() copes with a mode beyond the five
// shown.
void filter_box(Frame& f, gui::Ui& hd, gui::Ui& b) {
    tutora::TutoraParams& s = f.settings;
    const Rgba accent = skin::current().accent;
    instrument_ui::filter_mode_help(hd, std::size_t(s.fmode));
    // the five plain modes; a stored character mode (ladder to comb) lights none
    if (choose(b, device::key(f.track, "fmode"), s.fmode, std::span<const char* const>(device::FILTER_LABELS).first(5), b.available().x))
        f.commit = true;
    device::filter_curve(b, std::uint8_t(s.fmode), accent, b.available().x, s.cutoff, s.reso);
    // A row holds the label, the value, its text form, the lowest and highest value, the
    // double-click value and, when true, a logarithmic travel. A double-click on Cutoff thus goes
    // to 20000, the top of its range.
    device::dials(b, device::key(f.track, "flt"), accent, f.live, f.commit,
                  {{"Cutoff", s.cutoff, instrument_ui::hz, 20, 20000, 20000, true},
                   {"Reso", s.reso, instrument_ui::pct, 0, 1, 0},
                   {"Env", s.env_amt, device::fmt::signed_oct, -6, 6, 0},
                   {"Key", s.key_track, instrument_ui::pct, 0, 1, 0},
                   {"Velocity", s.vel_filter, instrument_ui::pct, 0, 1, 0}});
}

void filter_env_box(Frame& f, gui::Ui& b) {
    adsr_box(f, b, f.settings.fenv, "fenv", 10, {0.005f, 0.6f, 0.5f, 0.5f});
}

// Edits the LFO in place, except for the synced rate, which is a whole number and takes a detour
// through a float.
void lfo_box(Frame& f, gui::Ui& hd, gui::Ui& b) {
    sampler::SampLfo& l = f.settings.lfo;
    const Rgba accent = skin::current().accent;
    if (device::toggle(hd, device::key(f.track, "lwheel"), f.settings.lfo_wheel, "Mod wheel", accent)) f.commit = true;
    if (device::toggle(hd, device::key(f.track, "lsync"), l.sync, "Sync", accent)) f.commit = true;
    if (const auto pick = instrument_ui::lfo_shape_keys(b, device::key(f.track, "lshape"), std::size_t(l.shape), accent, b.available().x)) {
        l.shape = decltype(l.shape)(*pick);
        f.commit = true;
    }
    // Read after the shape keys, so a shape picked in this frame is already the one the scope
    // draws.
    const std::uint8_t shape = std::uint8_t(l.shape);
    device::scope(b, accent, [shape](float x) { return lfo_shape(shape, x); }, b.available().x, 46);
    // The dial needs a float to work on. The rounded value is written back at the end of the
    // function, and only while sync is on.
    float div = float(l.div);
    // Rounds to the nearest division and keeps the index within 0 to 14, so the table is not read
    // outside that range: 5.6 shows the label of entry 6.
    device::Format division = [](float v) { return std::string(synth::LFO_DIVS[std::size_t(std::clamp(std::lround(v), 0L, 14L))].label); };
    device::Format rate = [](float v) {
        char t[32];
        std::snprintf(t, sizeof t, "%.2f Hz", double(v));
        return std::string(t);
    };
    device::Format st = [](float v) {
        char t[32];
        std::snprintf(t, sizeof t, "%.2f st", double(v));
        return std::string(t);
    };
    // Below 5 ms the fade reads "Off"; the stored value isn't changed by this.
    device::Format fade = [](float v) { return v < 0.005f ? std::string("Off") : instrument_ui::secs(v); };
    std::vector<device::Dial> d;
    // The first dial has two forms: synced, it steps through the divisions; free, it sets a rate
    // from 0.05 to 20 Hz on a logarithmic travel. The two values are stored separately, so
    // switching sync off brings the free rate back.
    if (l.sync) d.push_back({"Rate", div, division, 0, 14, 6});
    else d.push_back({"Rate", l.rate, rate, 0.05f, 20, 5, true});
    d.push_back({"Vibrato", l.pitch, st, 0, 1, 0});
    d.push_back({"Filter", l.cutoff, device::fmt::oct, 0, 4, 0});
    d.push_back({"Tremolo", l.amp, instrument_ui::pct, 0, 1, 0});
    d.push_back({"Pan", l.pan, instrument_ui::pct, 0, 1, 0});
    d.push_back({"Fade in", l.fade, fade, 0, 5, 0});
    device::dials(b, device::key(f.track, "lfo"), accent, f.live, f.commit, std::span<device::Dial>(d));
    // Rounds the dial's place to a whole division, so 6.4 is stored as 6. With sync off `div` was
    // never on a dial, and nothing is written.
    if (l.sync) l.div = std::uint8_t(std::clamp(std::lround(div), 0L, 14L));
}

void dynamics_box(Frame& f, gui::Ui& hd, gui::Ui& b) {
    tutora::TutoraParams& s = f.settings;
    const Rgba accent = skin::current().accent;
    // Offered only while the layers follow something other than CC11. The test comes first, so
    // with source 2 the toggle isn't drawn at all.
    if (s.dynamics != 2 && device::toggle(hd, device::key(f.track, "expr"), s.expression, "CC11 level", accent)) f.commit = true;
    static const char* const SOURCES[] = {"VELOCITY", "WHEEL", "CC11"};
    // Comes before the caption is chosen, so the caption and the response graph show a newly
    // picked source in the same frame.
    if (choose(b, device::key(f.track, "dyn"), s.dynamics, std::span<const char* const>(SOURCES), b.available().x)) f.commit = true;
    const char* caption = s.dynamics == 0   ? "LAYERS BY VELOCITY"
                          : s.dynamics == 1 ? "LAYERS CROSSFADE BY MOD WHEEL"
                                            : "LAYERS CROSSFADE BY EXPRESSION";
    response_view(b, s, caption, b.available().x, 46);
    // Range goes up to 1.5, past the full effect of 1 that a double-click restores.
    device::dials(b, device::key(f.track, "vel"), accent, f.live, f.commit,
                  {{"Range", s.velocity, instrument_ui::pct, 0, 1.5f, 1}, {"Curve", s.curve, curve_text, -1, 1, 0}});
}

// Holds the playing switches, a meter of sounding voices and the track's overall dials. `voices`
// is the number of entries instrument_page() copied from the slot.
void output_box(Frame& f, gui::Ui& hd, gui::Ui& b, std::size_t voices) {
    tutora::TutoraParams& s = f.settings;
    const Rgba accent = skin::current().accent;
    // The pedal noise switch appears only for an instrument with at least one region triggered by
    // the pedal going down or up; for others it would have nothing to act on.
    const bool pedal_noise = std::any_of(f.program->regions.begin(), f.program->regions.end(), [](const tutora_map::Region& r) {
        return r.trigger == tutora_map::stored(tutora_map::Trigger::PedalDown) || r.trigger == tutora_map::stored(tutora_map::Trigger::PedalUp);
    });
    if (pedal_noise && device::toggle(hd, device::key(f.track, "pn"), s.pedal_noise, "Pedal noise", accent)) f.commit = true;
    if (device::toggle(hd, device::key(f.track, "pd"), s.pedal, "Pedal", accent)) f.commit = true;
    if (device::toggle(hd, device::key(f.track, "rr"), s.round_robin, "Round robin", accent)) f.commit = true;
    if (device::toggle(hd, device::key(f.track, "rs"), s.release_samples, "Release zones", accent)) f.commit = true;
    const device::Screen sc = device::screen(b, b.available().x, 74);
    const gui::Painter& p = b.painter();
    const studio::Canvas cv = instrument_ui::panel_canvas(b);
    const Rgba screen = skin::current().screen;
    const gui::Rect bar{{sc.rect.min.x + 10, sc.rect.center().y - 6}, {sc.rect.max.x - 10, sc.rect.center().y + 6}};
    p.rect_filled(bar, gui::Corners::same(2), skin::alpha(screen, 22));
    // Filled by voices over the allowed number: 24 of 96 fills a quarter. A polyphony of 0 counts
    // as 1, and more voices than allowed still stop at a full bar.
    const float part = std::min(float(voices) / float(std::max<int>(s.polyphony, 1)), 1.0f);
    p.rect_filled({bar.min, {bar.min.x + bar.width() * part, bar.max.y}}, gui::Corners::same(2), skin::alpha(screen, 200));
    studio::text(cv, {sc.rect.min.x + 10, sc.rect.min.y + 6}, {studio::HAlign::Left, studio::VAlign::Top},
                 "VOICES " + std::to_string(voices) + " / " + std::to_string(s.polyphony), "monospace", 8, skin::alpha(screen, 170));
    // The call takes no track or slot, so this is not the size of this instrument alone. A
    // megabyte is a million bytes here.
    studio::text(cv, {sc.rect.max.x - 10, sc.rect.max.y - 6}, {studio::HAlign::Right, studio::VAlign::Bottom},
                 std::to_string(std::llround(double(tutora::memory_used()) / 1e6)) + " MB LOADED", "monospace", 8,
                 skin::alpha(screen, 120));
    // Both are whole numbers in the settings, but a dial works on floats; the copies are rounded
    // back below.
    float transpose = float(s.transpose), polyphony = float(s.polyphony);
    device::dials(b, device::key(f.track, "out"), accent, f.live, f.commit,
                  {{"Level", s.gain_db, device::fmt::signed_db, -24, 12, 0},
                   {"Transpose", transpose, transpose_text, -24, 24, 0},
                   {"Tune", s.tune_cents, cents_text, -100, 100, 0},
                   {"Tone", s.tone, tone_text, -1, 1, 0},
                   {"Width", s.width, instrument_ui::pct, 0, 1.5f, 1},
                   {"Bend", s.bend_range, bend_text, 0, 24, 2},
                   {"Voices", polyphony, whole_text, 16, 192, 96}});
    // Rounds to the nearest semitone, so -2.6 becomes -3. This runs in every frame, but without a
    // change it writes back the same number.
    s.transpose = std::int32_t(std::lround(double(transpose)));
    // The clamp keeps the number within its 16-bit field; the musical limits of 16 and 192 are
    // those of the dial.
    s.polyphony = std::uint16_t(std::clamp(std::lround(double(polyphony)), 0L, 65535L));
}

// ------------------------------------------------------------ pages

void instrument_page(Frame& f, gui::Ui& body) {
    // Lays out the loaded instrument: the map, the boxes of a selected zone and two rows of sound
    // boxes. editor_body() calls it only with a program. The selection can change halfway down, as
    // the map sets it and the zone boxes below use it.
    std::vector<std::uint32_t> sounding;
    if (f.slot) {
        // The list is copied in a short scope, so the lock isn't held while the page is drawn.
        std::lock_guard lock(f.slot->playing_lock);
        sounding = f.slot->playing;
    }
    std::bitset<128> held, mapped;
    // The held keys are bits in 64-bit words: key 70 is bit 6 of word 1.
    for (int k = 0; k < 128; ++k)
        if ((f.a.shared->held[std::size_t(k / 64)].load(std::memory_order_relaxed) >> (k % 64)) & 1) held.set(std::size_t(k));
    // About thirty frames a second while something sounds or a key is down, so the map and the
    // voice meter follow; at rest the page asks for no repaint.
    if (!sounding.empty() || held.any()) body.ctx().request_repaint_after(0.033);
    const tutora_map::Program& prog = *f.program;
    const KeyRange range = key_range(prog);
    const std::vector<MapZone> zones = map_zones(prog, f.art, sounding, f.zone, f.settings, mapped);
    const Rgba accent = ACCENT;
    body.style().spacing = {8, 8};
    body.horizontal([&](gui::Ui& row) {
        device::module(row, "MAPPING", accent, PAGE_W, 214,
                       [&](gui::Ui& hd, gui::Ui& b) { mapping_box(f, hd, b, zones, range, held, mapped); });
    });
    // Tested after the map is drawn, so a zone clicked in this frame opens its boxes at once and a
    // cleared one closes them.
    if (f.zone && *f.zone < prog.regions.size()) {
        const std::size_t k = *f.zone;
        // A working copy: the stored edit if the zone has one, else an empty edit. Looking at a
        // zone therefore adds nothing to the settings.
        tutora::ZoneEdit e{std::uint32_t(k)};
        if (const tutora::ZoneEdit* have = f.settings.zone(std::uint32_t(k))) e = *have;
        const tutora::ZoneEdit before = e;
        bool close = false;
        const auto& r = prog.regions[k];
        const std::string name = r.sample < prog.samples.size() && prog.samples[r.sample] ? prog.samples[r.sample]->name : "";
        body.horizontal([&](gui::Ui& row) {
            // Widths and gaps make each row 1300 points: 803.5 + 8 + 488.5 here, 402.25 + 8 +
            // 479.5 + 8 + 402.25 for the envelopes and filter, and 21828/17 = 1284 plus two gaps
            // of 8 in the last row. Change one width and another has to give way.
            row.style().spacing.x = 8;
            device::module(row, "ZONE · " + name, accent, 803.5f, 178,
                           [&](gui::Ui&, gui::Ui& b) { zone_wave(b, prog, k, f.track, b.available().x, 134, e.start_ms); });
            device::module(row, "ZONE SETTINGS", accent, 488.5f, 178, [&](gui::Ui& hd, gui::Ui& b) { zone_settings_box(f, hd, b, e, close); });
        });
        // Stored only on a change. An edit with all four values at zero is removed instead of
        // kept, so a zone put back by hand no longer counts among those UNEDIT reports.
        if (!(e == before)) {
            if (e.tune != 0 || e.gain_db != 0 || e.pan != 0 || e.start_ms != 0) {
                tutora::ZoneEdit& z = f.settings.zone_mut(std::uint32_t(k));
                z = e;
                z.region = std::uint32_t(k);
            } else {
                std::erase_if(f.settings.zones, [&](const tutora::ZoneEdit& z) { return z.region == k; });
            }
        }
        // Closing drops only the selection; the edit of the zone stays in the settings.
        if (close) f.zone.reset();
    }
    body.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        device::module(row, "AMP ENVELOPE", accent, 402.25f, 178, [&](gui::Ui& hd, gui::Ui& b) { amp_box(f, hd, b); });
        device::module(row, "FILTER", accent, 479.5f, 178, [&](gui::Ui& hd, gui::Ui& b) { filter_box(f, hd, b); });
        device::module(row, "FILTER ENVELOPE", accent, 402.25f, 178, [&](gui::Ui&, gui::Ui& b) { filter_env_box(f, b); });
    });
    body.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        device::module(row, "LFO", accent, 7688.0f / 17, 178, [&](gui::Ui& hd, gui::Ui& b) { lfo_box(f, hd, b); });
        device::module(row, "DYNAMICS", accent, 5216.0f / 17, 178, [&](gui::Ui& hd, gui::Ui& b) { dynamics_box(f, hd, b); });
        device::module(row, "OUTPUT", accent, 8924.0f / 17, 178,
                       [&](gui::Ui& hd, gui::Ui& b) { output_box(f, hd, b, sounding.size()); });
    });
}

// Shows one page at a time, and the order of the tests is their rank: sampling, building,
// browsing, then the instrument. A page that is passed over keeps its flag and returns when the
// one above it closes.
void editor_body(Frame& f, gui::Ui& body) {
    if (f.sampling) {
        // A true result means the page is finished with; the flag is stored by editor() after the
        // body.
        if (sample_view(f.a, body, f.track, f.settings, f.commit, PAGE_W, PAGE_H)) f.sampling = false;
        return;
    }
    if (f.job) {
        // The job is not dropped here but through an ask, since the view has just been drawn from
        // it.
        if (build_view(body, f.job, f.track, f.settings, f.commit, PAGE_W, PAGE_H)) f.asks.close_build = true;
        return;
    }
    if (f.browse) {
        body.horizontal([&](gui::Ui& row) { library_view(row, f.track, f.lib, f.key, f.asks.act, f.browse, 912, PAGE_H); });
        return;
    }
    if (f.program) {
        instrument_page(f, body);
        return;
    }
    body.horizontal([&](gui::Ui& row) {
        // Reached without a program: nothing chosen yet, still loading, or failed to load.
        device::module(row, "INSTRUMENT", ACCENT, PAGE_W, 120, [&](gui::Ui&, gui::Ui& b) { instrument_box(b, f.slot); });
    });
}

// ------------------------------------------------------------ actions

std::string file_stem(const std::string& name) {
    // Cuts at the last dot: "Grand.v2.sfz" gives "Grand.v2". A name whose only dot comes first,
    // such as ".sfz", stays whole.
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Reads the zone a scripted run starts with: "12" and "+12" both give 12; an unset or empty
// variable, or any other character, gives none.
std::optional<std::size_t> zone_from_env() {
    const char* v = std::getenv("TDL_TZONE");
    if (!v || !*v) return std::nullopt;
    std::string_view s(v);
    if (s.front() == '+') s.remove_prefix(1);
    // Nine digits at most, so the sum below cannot overflow even a 32-bit size.
    if (s.empty() || s.size() > 9) return std::nullopt;
    std::size_t n = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + std::size_t(c - '0');
    }
    return n;
}

// Points the settings at another file and clears what belonged to the old one: the zone edits,
// which are tied to region numbers, the preset key and the picked articulation. Envelopes, filter
// and other dials stay as they are. The file itself is requested by the next frame's editor().
void open_file(Frame& f, const std::string& path) {
    tutora::TutoraParams& s = f.settings;
    s.path = path;
    s.bank = 0;
    s.program = 0;
    s.name = file_stem(fs::path(path).filename().string());
    s.zones.clear();
    s.preset.clear();
    s.ks_pick = -1;
    f.browse = false;
    f.commit = true;
}

}  // namespace

// Keyed by name and track. The file dialogs leave their answers under the same ids, so a name must
// be spelled alike on both sides.
gui::Id state_id(std::string_view what, std::uint64_t track) { return gui::Id::root().with(what).with(track); }

// Returns the text for the status line, whether it worked or not. `settings` and `commit` change
// only after the file has been written.
std::string save_preset(tutora::TutoraParams& settings, std::string_view name, std::string_view category, bool& commit) {
    if (settings.path.empty()) return "Load an instrument before saving a Tutora preset";
    // Category and name both go through file_name(), and the key built below does the same, so the
    // key matches the folder and file on disk.
    const fs::path folder = fs::path(presets::dir("Tutora")) / presets::file_name(category);
    const std::string stem = presets::file_name(name);
    tutora::TutoraParams copy = settings;
    // The file carries neither the key of the preset it came from nor the articulation counter,
    // which belong to the track's record.
    copy.preset.clear();
    copy.ks_seq = 0;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return "Could not save the preset: " + ec.message();
    std::ofstream out(folder / (stem + ".json"), std::ios::binary | std::ios::trunc);
    out << tutora::to_json(copy, true);
    // Closed before the test, because buffered data may reach the disk only now and a failure
    // would otherwise go unnoticed.
    out.close();
    if (!out) return "Could not save the preset: " + (folder / (stem + ".json")).string() + " could not be written";
    presets_refresh();
    // The key is category, slash and name without ".json"; LibRevert puts "preset:" in front of it
    // to load the preset again.
    settings.preset = presets::file_name(category) + "/" + stem;
    commit = true;
    return "Saved Tutora preset " + std::string(name) + " in " + std::string(category);
}

// Puts a new job and fresh build settings under the track's ids. A job already there is replaced,
// and the body shows the build page as long as one is stored.
void start_build(gui::Context& ctx, std::uint64_t track, const fs::path& folder, std::string name) {
    ctx.data<std::shared_ptr<tutora_build::Job>>(state_id("tutora-build", track)) = tutora_build::analyse(folder);
    tutora_build::BuildSettings set;
    set.name = std::move(name);
    ctx.data<tutora_build::BuildSettings>(state_id("tutora-build-set", track)) = set;
}

// One frame in three steps: gather the state into a Frame, draw header and body from it, then
// store the page flags and carry out the asks. The order matters in the last step, since some asks
// overrule a flag just stored.
void editor(app::App& a, gui::Ui& ui, tutora::TutoraParams& settings, std::uint64_t track, bool& live, bool& commit) {
    gui::Context& ctx = ui.ctx();
    Frame f(a, track, settings, live, commit);
    // Asked for in every frame, so a path changed by an action at the end of one frame is picked
    // up here in the next.
    f.slot = tutora::request(settings);
    if (f.slot) f.program = f.slot->loaded();  // the loader holds the lock only to store the program
    const std::vector<Preset> user = presets();
    const Entries entries = library();
    f.lib = library_list(entries ? *entries : std::vector<Entry>{}, user);
    f.key = current_key(settings);
    f.shown = settings.name.empty() ? "No instrument" : settings.name;
    f.edited = edited(settings, user);

    const gui::Id browse_id = state_id("tutora-browse", track), sample_id = state_id("tutora-sample", track),
                  zone_id = state_id("tutora-zone", track);
    // The flag is stored at the end of each frame, so the fallback counts only in a track's first
    // one: the browser opens by itself when no instrument is set.
    if (const bool* b = ctx.find<bool>(browse_id)) f.browse = *b;
    else f.browse = settings.path.empty() || std::getenv("TDL_LIBBROWSE") != nullptr;
    if (const bool* s = ctx.find<bool>(sample_id)) f.sampling = *s;
    else f.sampling = std::getenv("TDL_TSAMPLE") != nullptr;
    // A running capture brings its page back, whatever the stored flag says.
    if (!f.sampling && tutora_capture::running(track)) f.sampling = true;
    // The mark is set before the build starts, so the variable starts one build per track and not
    // another in each frame.
    if (const char* dir = std::getenv("TDL_TBUILD"); dir && !ctx.find<bool>(state_id("tutora-build-env", track))) {
        ctx.data<bool>(state_id("tutora-build-env", track)) = true;
        start_build(ctx, track, dir, build_folder_name(dir));
    }
    // Read after the scripted start, so that job is already shown in this frame.
    if (const auto* j = ctx.find<std::shared_ptr<tutora_build::Job>>(state_id("tutora-build", track))) f.job = *j;
    // A stored "no zone" is still found, so clearing the selection does not bring the scripted
    // zone back.
    if (const auto* z = ctx.find<std::optional<std::size_t>>(zone_id)) f.zone = *z;
    else f.zone = zone_from_env();
    // Checked only against a loaded program; while one is loading the selection is kept for when
    // it arrives.
    if (f.zone && f.program && *f.zone >= f.program->regions.size()) f.zone.reset();
    f.arts = articulations(f.program.get());
    // Without a slot the engine's keyswitch counts as -1, which leaves the pick in the settings to
    // go by.
    f.art = current_articulation(f.slot ? f.slot->keyswitch.load() : -1, settings.ks_pick, f.arts);
    // a file or folder chosen in a dialog asked for in an earlier frame
    auto& opened = ctx.data<std::optional<std::string>>(state_id("tutora-opened", track));
    // Taken out and emptied in one go, so an answer is acted on once and not again in the next
    // frame.
    const std::optional<std::string> chosen_file = std::exchange(opened, std::nullopt);
    auto& folder = ctx.data<std::optional<std::string>>(state_id("tutora-folder", track));
    const std::optional<std::string> chosen_folder = std::exchange(folder, std::nullopt);

    const device::Header h{"T", "TUTORA", "multisample instrument", ACCENT, {}, [&](gui::Ui& hd) { top_bar(f, hd); }};
    // Boxes may change settings while they draw, but whatever replaces the instrument or the whole
    // record waits in `f.asks` until this returns.
    device::device(ui, h, [&](gui::Ui& body) { editor_body(f, body); });

    // Stored before the asks are carried out: a load or an opened file corrects these values
    // below, and storing later would undo that.
    ctx.data<bool>(browse_id) = f.browse;
    ctx.data<std::optional<std::size_t>>(zone_id) = f.zone;
    ctx.data<bool>(sample_id) = f.sampling;

    // The counter goes up with each pick, so choosing the same articulation again still changes
    // the record.
    if (f.asks.articulation) {
        settings.ks_pick = *f.asks.articulation;
        ++settings.ks_seq;
        commit = true;
    }
    if (const auto* l = std::get_if<instrument_ui::LibLoad>(&f.asks.act)) {
        if (load_key(settings, l->key)) {
            // The selection is a region number of the instrument just left, so it is not carried
            // over to the loaded one.
            ctx.data<std::optional<std::size_t>>(zone_id).reset();
            commit = true;
        }
    } else if (std::holds_alternative<instrument_ui::LibRevert>(f.asks.act)) {
        if (load_key(settings, "preset:" + settings.preset)) commit = true;
    } else if (const auto* s = std::get_if<instrument_ui::LibSave>(&f.asks.act)) {
        // save_preset() sets `commit` itself, and only on success; the status line gets its text
        // in either case.
        a.status = save_preset(settings, s->name, s->category, commit);
    }
    if (f.asks.unedit) {
        settings.zones.clear();
        commit = true;
    }
    // Only opens the chooser. Its answer comes through file_dialogs() and is taken at the top of a
    // later frame.
    if (f.asks.open) ask_for(ctx, track, false);
    if (chosen_file) {
        open_file(f, *chosen_file);
        // open_file() clears `f.browse`, but the flag was stored above with its earlier value, so
        // the memory has to be set as well.
        ctx.data<bool>(browse_id) = false;
    }
    if (f.asks.build) ask_for(ctx, track, true);
    if (chosen_folder) {
        const std::string name = build_folder_name(*chosen_folder);
        // A folder that yields no name still gets one to start from.
        start_build(ctx, track, *chosen_folder, name.empty() ? "My instrument" : name);
    }
    // Empties the stored pointer; `f.job` holds the job until this frame ends, and the next frame
    // finds none and leaves the build page.
    if (f.asks.close_build) ctx.data<std::shared_ptr<tutora_build::Job>>(state_id("tutora-build", track)).reset();
    if (f.asks.show && !settings.path.empty()) start::reveal(settings.path);
}

}  // namespace tutora_ui
