/*
 * Draws the shared control rows of the instrument and MIDI effect editors: dials, choosers,
 * modulation lists and small text helpers. The functions keep no state of their own; they edit the
 * caller's parameters by reference and report through `changed`, `finished` or a return value, so
 * the caller decides what to do with an edit. Choosers mostly pair an enum's number with a label
 * array, which makes the order of those arrays part of their meaning. The modulation lists are
 * written once against a small entry callback, and thin overloads run them in a plain panel or in
 * a menu.
 */
#include "ui/kit/rows.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "instruments/brisk_strings/bass_params.hpp"
#include "instruments/brisk_strings/guitar_params.hpp"
#include "instruments/padmora/params.hpp"
#include "midifx/midifx.hpp"
#include "midifx/modmatrix.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"

namespace {

// Takes red, green and blue from the top byte down and makes the colour opaque; the casts drop the
// higher bits. 0xEC6E60 becomes 236, 110, 96.
constexpr gui::Rgba hexc(std::uint32_t c) { return {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c), 255}; }

}  // namespace

namespace briskguitar_ui {

using briskguitar::BriskGuitarParams;
using device::Dial;
namespace fmt = device::fmt;

std::string mic_position(float v) {
    if (v < 0.33f) return "centre";
    if (v < 0.66f) return "edge";
    return "off-axis";
}

// Maps the knob's 0 to 1 onto 1.0 to 4.5 seconds; 0.4 shows "2.4 s".
std::string spring_seconds(float v) {
    char b[24];
    std::snprintf(b, sizeof b, "%.1f s", 1.0 + 3.5 * double(v));
    return b;
}

// Seven dials share seven eighths of the width and Output takes the last eighth, so the eight look
// like one even row. They are two groups because only the first is greyed out for the Direct amp;
// Output stays usable.
void amp_row(gui::Ui& ui, std::uint64_t editor, BriskGuitarParams& p, bool& changed, bool& finished) {
    const gui::Rgba accent = hexc(0xEC6E60);
    ui.horizontal([&](gui::Ui& row) {
        // Any spacing here would push Output off its eighth of the width.
        row.style().spacing.x = 0;
        const float A = row.available().x;
        const gui::Rect area = gui::Rect::from_size(row.cursor(), {A * 7.0f / 8.0f, skin::ON ? 80.0f : 62.0f});
        row.part(area, gui::Dir::Down, [&](gui::Ui& a) {
            a.disabled(p.amp == briskguitar::AmpKind::Direct, [&](gui::Ui& s) {
                device::dials(s, device::key(editor, "amp1"), accent, changed, finished,
                              {{"Gain", p.gain, fmt::percent, 0, 1, 0.3f},
                               {"Bass", p.bass, fmt::percent, 0, 1, 0.5f},
                               {"Mid", p.mid, fmt::percent, 0, 1, 0.5f},
                               {"Treble", p.treble, fmt::percent, 0, 1, 0.55f},
                               {"Presence", p.presence, fmt::percent, 0, 1, 0.5f},
                               {"Master", p.master, fmt::percent, 0, 1, 0.5f},
                               {"Mic", p.mic, mic_position, 0, 1, 0.3f}});
            });
        });
        // The row is moved past the seven dials by hand, since the Output part below starts from
        // the row's cursor.
        row.allocate_space(area.size());
        row.part({row.cursor(), {row.max_rect().max.x, row.cursor().y + area.height()}}, gui::Dir::Down, [&](gui::Ui& a) {
            device::dials(a, device::key(editor, "amp2"), accent, changed, finished,
                          {{"Output", p.volume_db, fmt::signed_db, -24, 12, 0}});
            // Claims the space the Output dial really used, so that the row's own size includes
            // it.
            row.allocate_space(a.min_rect().size());
        });
    });
}

// Shows the knobs of one pedal, greyed out while that pedal is off. The on/off switch itself is
// not drawn here.
void pedal_row(gui::Ui& ui, std::uint64_t editor, Pedal pedal, BriskGuitarParams& p, bool& changed, bool& finished) {
    const gui::Rgba accent = hexc(0x96E28C);
    bool on = false;
    const char* key = "";
    // Besides building the dials, this sets `on` and `key` for the chosen pedal. It therefore has
    // to run before either is read; called later, the row would be disabled and its key empty.
    auto make = [&]() -> std::vector<Dial> {
        switch (pedal) {
            case Pedal::Comp:
                on = p.comp_on, key = "comp";
                return {{"Squash", p.comp, fmt::percent, 0, 1, 0.4f}};
            case Pedal::Drive:
                on = p.od_on, key = "od";
                return {{"Drive", p.drive, fmt::percent, 0, 1, 0.4f}, {"Tone", p.od_tone, fmt::percent, 0, 1, 0.5f}};
            case Pedal::Chorus:
                on = p.chorus_on, key = "ch";
                return {{"Depth", p.chorus, fmt::percent, 0, 1, 0.4f}, {"Rate", p.chorus_rate, fmt::hz2, 0.05f, 6, 0.8f, true}};
            case Pedal::Tremolo:
                on = p.trem_on, key = "tr";
                return {{"Depth", p.trem, fmt::percent, 0, 1, 0.5f}, {"Rate", p.trem_rate, fmt::hz1, 0.5f, 12, 5}};
            case Pedal::Delay:
                on = p.delay_on, key = "dl";
                return {{"Mix", p.delay_mix, fmt::percent, 0, 1, 0.25f},
                        {"Time", p.delay_ms, fmt::ms, 20, 2000, 380, true},
                        {"Repeats", p.delay_fb, fmt::percent, 0, 0.92f, 0.35f}};
            case Pedal::Spring:
                on = p.verb_on, key = "sp";
                return {{"Mix", p.verb, fmt::percent, 0, 1, 0.2f}, {"Decay", p.verb_decay, spring_seconds, 0, 1, 0.4f}};
        }
        // A value outside the enum leaves the row empty and disabled.
        return {};
    };
    // The dials refer to fields of `p`, so `p` has to outlive this list; it does, as the list ends
    // with the call.
    std::vector<Dial> d = make();
    ui.scope([&](gui::Ui& s) {
        s.disabled(!on, [&](gui::Ui& in) { device::dials(in, device::key(editor, key), accent, changed, finished, d); });
    });
}

// Greyed out for the Direct amp, like the tone dials in amp_row.
void cab_chooser(gui::Ui& ui, std::uint64_t editor, BriskGuitarParams& p, float W, bool& changed) {
    static const briskguitar::GuitarCab cabs[] = {briskguitar::GuitarCab::Open1x12, briskguitar::GuitarCab::Open2x12,
                                                  briskguitar::GuitarCab::Closed4x12, briskguitar::GuitarCab::Line};
    // Looked up by the enum's value, not by the position in `cabs`, so the order must follow
    // GuitarCab's numbering.
    static const char* names[] = {"1x12", "2x12", "4x12", "Line"};
    ui.scope([&](gui::Ui& s) {
        s.disabled(p.amp == briskguitar::AmpKind::Direct, [&](gui::Ui& in) {
            device::segmented(in, device::key(editor, "cab"), p.cab, std::span<const briskguitar::GuitarCab>(cabs),
                              [](briskguitar::GuitarCab c) { return names[std::size_t(c)]; }, nullptr, hexc(0xEC6E60),
                              (W - 10.0f) * 0.4f, changed);
        });
    });
}

void strum_chooser(gui::Ui& ui, std::uint64_t editor, BriskGuitarParams& p, float W, bool& changed) {
    static const briskguitar::StrumDir dirs[] = {briskguitar::StrumDir::Down, briskguitar::StrumDir::Up,
                                                 briskguitar::StrumDir::Alternate};
    // Indexed by the value of StrumDir, so a reordered enum would mislabel the keys.
    static const char* names[] = {"Down", "Up", "Alt"};
    ui.scope([&](gui::Ui& s) {
        // The direction only matters while strumming is on; it keeps its value while greyed out.
        s.disabled(!p.strum, [&](gui::Ui& in) {
            device::segmented(in, device::key(editor, "sdir"), p.strum_dir, std::span<const briskguitar::StrumDir>(dirs),
                              [](briskguitar::StrumDir d) { return names[std::size_t(d)]; }, nullptr, hexc(0xFF9660),
                              (W - 8.0f) * 0.44f - 2.0f, changed);
        });
    });
}

}  // namespace briskguitar_ui

namespace briskbass_ui {

void cab_chooser(gui::Ui& ui, std::uint64_t editor, briskbass::BriskBassParams& p, float W, bool& changed) {
    static const briskbass::BassCab cabs[] = {briskbass::BassCab::FourTen, briskbass::BassCab::OneFifteen,
                                              briskbass::BassCab::Line};
    // Indexed by the value of BassCab; a new cabinet needs an entry here as well as in `cabs`.
    static const char* names[] = {"4x10", "1x15", "Line"};
    ui.scope([&](gui::Ui& s) {
        s.disabled(p.amp == briskbass::AmpKind::Di, [&](gui::Ui& in) {
            device::segmented(in, device::key(editor, "cab"), p.cab, std::span<const briskbass::BassCab>(cabs),
                              [](briskbass::BassCab c) { return names[std::size_t(c)]; }, nullptr, hexc(0xE6785A), W * 0.32f,
                              changed);
        });
    });
}

}  // namespace briskbass_ui

namespace device::lists {

// Describes a compressor mode in three short facts: detector, topology and release. Modes above 5
// use the last row. Auto release replaces only the release text: mode 1 changes from
// "Program-dependent" to "Two stage (auto)", while mode 4 is two-stage already and keeps its plain
// wording.
Facts comp_facts(std::uint8_t mode, bool auto_release) {
    static const Facts TABLE[6] = {{"True peak + hold", "Feed-forward", "One stage"},
                                   {"RMS 5 ms", "Feed-forward", "Program-dependent"},
                                   {"RMS 10 ms", "Feed-forward", "Program-dependent"},
                                   {"Peak", "Feedback", "Program-dependent"},
                                   {"RMS 20 ms", "Feedback", "Two stage"},
                                   {"RMS 15 ms", "Feed-forward, rising ratio", "Program-dependent"}};
    // A copy, so that changing the release text leaves the shared table as it was.
    Facts f = TABLE[std::min<std::uint8_t>(mode, 5)];
    if (auto_release) f.release = mode == 4 ? "Two stage" : "Two stage (auto)";
    return f;
}

}  // namespace device::lists

namespace instrument_ui {

namespace {

// Indexed by the number of modmatrix::Src, with 0 for no source. SOURCE_HOVERS runs in parallel,
// so an entry added to one needs its partner in the other at the same place.
const char* const SOURCE_LABELS[18] = {"none",      "LFO 1",     "LFO 2",    "Mod env", "Filter env",  "Amp env",
                                       "Velocity",  "Key",       "Mod wheel", "Pressure", "Slide",      "Pitch wheel",
                                       "Macro 1",   "Macro 2",   "Macro 3",  "Macro 4", "Random",      "Side chain"};
// An empty string means no hover text. The panel version tests the first character, so entries
// must not be null.
const char* const SOURCE_HOVERS[18] = {
    "",
    "Swings up and down at the LFO's rate",
    "Swings up and down at the LFO's rate",
    "The mod envelope: delay, attack, hold, decay, sustain, release, with a curve",
    "The filter envelope",
    "The amp envelope",
    "How hard the key was played",
    "Where the note is on the keyboard (C3 is the middle)",
    "The mod wheel",
    "Aftertouch: pressing a held key (per note with poly aftertouch or MPE)",
    "MPE slide (CC 74): moving a finger up and down a key",
    "The pitch wheel",
    "One of the four macro knobs",
    "One of the four macro knobs",
    "One of the four macro knobs",
    "One of the four macro knobs",
    "A new random value for each note",
    "The side-chain key's level"};
// Indexed by the number of modmatrix::Dst. Targets of one group have to stay next to each other,
// because group_of divides them by number range.
const char* const TARGET_LABELS[33] = {
    "none",        "Pitch",           "Osc 1 pitch",     "Osc 2 pitch",     "Osc 3 pitch",   "Osc 1 width",   "Osc 2 width",
    "Osc 3 width", "Osc 1 level",     "Osc 2 level",     "Osc 3 level",     "Osc 1 table pos", "Osc 2 table pos",
    "Osc 3 table pos", "Osc FM",      "FM operator",     "Sub",             "Noise",         "Ring",          "Hyper spread",
    "Cutoff",      "Resonance",       "Drive",           "Filter env amount", "Filter 2 cutoff", "Filter 2 reso", "Level",
    "Pan",         "Unison detune",   "LFO 1 rate",      "LFO 2 rate",      "FX amount",     "Reverb mix"};
// Gives the heading for a target number by the last number of each group: 19 is "Hyper spread",
// the last oscillator target, and 20 is "Cutoff", the first filter one. A target inserted in the
// middle shifts the limits after it.
const char* group_of(std::uint8_t d) {
    if (d <= 19) return "OSCILLATORS";
    if (d <= 25) return "FILTERS";
    if (d <= 28) return "VOICE";
    if (d <= 30) return "LFOS";
    return "EFFECTS";
}

// One entry of a list: its label, whether it is the field's value, its
// hover text (empty: none); true when clicked.
using MxListEntry = std::function<bool(const char* label, bool selected, const char* hover)>;

// The returned function holds a reference to `ui`, so it must not be kept beyond the call that
// draws the list. The hover text is given only for an enabled row under the pointer.
MxListEntry mx_ui_entry(gui::Ui& ui) {
    return [&ui](const char* label, bool selected, const char* hover) {
        const gui::Response r = ui.selectable(label, selected);
        if (*hover && r.hovered && r.enabled) ui.ctx().hover_text(r, hover);
        return r.clicked;
    };
}

// Does the same job for a menu, with the hover text and the selected mark handed to the menu's own
// item. It too borrows its argument by reference.
MxListEntry mx_menu_entry(gui::Menu& m) {
    return [&m](const char* label, bool selected, const char* hover) { return m.item(label, true, hover, selected); };
}

// Starts at 1 because "none" is worded and placed differently by each caller. Clicking the current
// source writes nothing.
void source_entries(const MxListEntry& entry, modmatrix::Src& src) {
    for (std::uint8_t i = 1; i < 18; ++i)
        if (entry(SOURCE_LABELS[i], std::uint8_t(src) == i, SOURCE_HOVERS[i]) && std::uint8_t(src) != i) src = modmatrix::Src(i);
}

// For the main source, "none" comes last, below a separator, as it clears the field.
void mx_sources(gui::Ui& ui, const MxListEntry& entry, modmatrix::Src& src) {
    source_entries(entry, src);
    ui.separator(6);
    if (entry("none", src == modmatrix::Src::None, "")) src = modmatrix::Src::None;
}

// For the scaling source, None is a normal choice meaning full effect at all times, so it comes
// first and has its own wording.
void mx_vias(const MxListEntry& entry, modmatrix::Src& via) {
    if (entry("always (no scaling)", via == modmatrix::Src::None, "")) via = modmatrix::Src::None;
    source_entries(entry, via);
}

// Lists the targets in number order and puts a heading wherever the group changes: before 1, 20,
// 26, 29 and 31. There is no "none" row, so a target can be replaced from this list but not
// cleared.
void mx_targets(gui::Ui& ui, const MxListEntry& entry, modmatrix::Dst& dst) {
    const char* group = nullptr;
    for (std::uint8_t i = 1; i < 33; ++i) {
        if (group != group_of(i)) {
            group = group_of(i);
            // The scope keeps the small, dim heading style away from the entries that follow.
            ui.scope([&](gui::Ui& h) {
                h.style().text_size = 8.5f;
                h.style().text = device::dim_text();
                h.label(group);
            });
        }
        if (entry(TARGET_LABELS[i], std::uint8_t(dst) == i, "") && std::uint8_t(dst) != i) dst = modmatrix::Dst(i);
    }
}

}  // namespace

// Numbers past the end take the last label instead of reading outside the array: 40 gives "Side
// chain".
const char* source_label(std::uint8_t s) { return SOURCE_LABELS[std::min<std::uint8_t>(s, 17)]; }
// Clamped in the same way, here to "Reverb mix".
const char* target_label(std::uint8_t d) { return TARGET_LABELS[std::min<std::uint8_t>(d, 32)]; }

// The list functions return nothing, so a caller that needs to know about a pick compares the
// value before and after.
void source_list(gui::Ui& ui, modmatrix::Src& src) { mx_sources(ui, mx_ui_entry(ui), src); }
void via_list(gui::Ui& ui, modmatrix::Src& via) { mx_vias(mx_ui_entry(ui), via); }
void target_list(gui::Ui& ui, modmatrix::Dst& dst) { mx_targets(ui, mx_ui_entry(ui), dst); }
// The menu's own Ui is passed along as well, because separators and headings are drawn directly
// and not through the entry callback.
void source_list(gui::Menu& m, modmatrix::Src& src) { mx_sources(m.ui(), mx_menu_entry(m), src); }
void via_list(gui::Menu& m, modmatrix::Src& via) { mx_vias(mx_menu_entry(m), via); }
void target_list(gui::Menu& m, modmatrix::Dst& dst) { mx_targets(m.ui(), mx_menu_entry(m), dst); }

void padmora_filter_column(gui::Ui& ui, std::uint64_t track, std::uint64_t pad, std::uint8_t& filter, gui::Rgba accent,
                           float W, bool& changed) {
    static const std::uint8_t opts[] = {0, 1, 2, 3};
    // The stored number is the index into these names, so they must stay in step with `opts`.
    static const char* names[] = {"Off", "LP", "HP", "BP"};
    device::caption(ui, "Filter");
    device::segmented(ui, device::key("pflt", track, pad), filter, std::span<const std::uint8_t>(opts),
                      [](std::uint8_t f) { return names[f]; }, nullptr, accent, 0.36f * W, changed);
}

void padmora_choke_column(gui::Ui& ui, std::uint64_t track, std::uint64_t pad, std::uint8_t& choke, gui::Rgba accent,
                          bool& changed) {
    // 0 stands for no group and shows as "Off"; 1 to 8 show as their number.
    static const std::uint8_t opts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    device::caption(ui, "Choke group");
    device::segmented(ui, device::key("choke", track, pad), choke, std::span<const std::uint8_t>(opts),
                      [](std::uint8_t c) { return c == 0 ? std::string("Off") : std::to_string(c); }, nullptr, accent,
                      ui.available().x, changed);
}

// Words the hint for a pad being dragged onto another. A target past the end of `pads`, or one
// without a source, counts as empty; only a move onto a filled pad warns that it will be replaced.
// A copy reads the same for both.
std::string padmora_drop_hint(bool copy, std::span<const sampler::Pad> pads, std::size_t target) {
    if (copy) return "Copy here";
    if (target >= pads.size() || !pads[target].source) return "Move here";
    return "Move here (replaces this pad)";
}

}  // namespace instrument_ui

namespace instrument_ui {

namespace {

// A row of cells picking one of `names`; the plain look's accent is FF8C3C.
void cells(gui::Ui& ui, gui::Id source, std::string_view what, std::span<const char* const> names, std::uint8_t& value,
           float width, bool& changed) {
    const gui::Rect row = ui.allocate_space({width, 22});
    const bool skinned = skin::ON;
    const auto& p = ui.painter();
    const studio::Canvas cv{p, ui.ctx(), device::plain_theme()};
    if (!skinned) {
        p.rect_filled(row, gui::Corners::same(4), device::shade(20));
        p.rect_stroke(row, gui::Corners::same(4), {1.0f, device::shade(50)});
    }
    // The cells divide the width evenly and touch each other: six names in 186 give 31 each.
    const float s = width / float(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const float x = row.min.x + s * float(i);
        const gui::Rect cell{{x, row.min.y}, {x + s, row.max.y}};
        // Both `what` and the cell's index go into the id; without `what`, the first cells of the
        // division and feel rows of one source would share an id.
        const gui::Response r =
            ui.interact(gui::Id::root().with("seg").with(source.value).with(what).with(std::uint64_t(i)), cell, gui::Sense::Click);
        // A value beyond the last name lights no cell, and any click then counts as a change.
        const bool on = value == i;
        if (skinned) {
            // An inset of 1.5 on either side leaves a gap of 3 between keys, while the clickable
            // cell keeps its full width.
            skin::key(cv, {{x + 1.5f, row.min.y}, {x + s - 1.5f, row.max.y}}, on, r.hovered);
            const gui::Rgba c = on ? skin::lerp(device::KEY_PRINT, device::WHITE, 0.4f)
                                   : skin::alpha(device::KEY_PRINT, r.hovered ? 230 : 170);
            studio::text(cv, cell.center() + gui::Vec2{0, 2}, {studio::HAlign::Center, studio::VAlign::Center}, names[i],
                         "proportional", 9.5f, c);
        } else {
            if (on) p.rect_filled(cell.shrink(2), gui::Corners::same(3), hexc(0xFF8C3C));
            else if (r.hovered) p.rect_filled(cell.shrink(2), gui::Corners::same(3), device::shade(46));
            // A divider is drawn only between two unlit cells. With value 2, the lines left of
            // cells 2 and 3 are missing, as the lit cell marks those borders itself. Testing i > 0
            // first keeps i - 1 from wrapping.
            if (i > 0 && !on && value != i - 1) p.line({x, row.min.y + 5}, {x, row.max.y - 5}, {1.0f, device::shade(50)});
            studio::text(cv, cell.center(), {studio::HAlign::Center, studio::VAlign::Center}, names[i], "proportional", 10.5f,
                         on ? device::on_accent() : device::shade(r.hovered ? 222 : 150));
        }
        // Clicking the lit cell is not an edit, so `changed` is left alone.
        if (r.clicked && !on) {
            value = std::uint8_t(i);
            changed = true;
        }
    }
}

}  // namespace

// Offers note divisions and their feel while the arpeggiator follows the tempo. When it runs free,
// a line of text takes their place and both stored values are kept for when sync returns.
void arp_row(gui::Ui& ui, gui::Id source, bool synced, std::uint8_t& division, std::uint8_t& feel, float box_width,
             bool& changed) {
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 6;
        if (!synced) {
            row.scope([&](gui::Ui& c) {
                c.style().text_size = 10;
                c.style().text = device::shade(150);
                c.label("Free rate: set with the Rate knob");
            });
            // Leaves only this row's drawing function; the horizontal layout around it still
            // finishes.
            return;
        }
        static const char* const DIVS[] = {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32"};
        static const char* const FEELS[] = {"STRAIGHT", "TRIPLET", "DOTTED"};
        cells(row, source, "arp-div", DIVS, division, 0.62f * box_width, changed);
        cells(row, source, "arp-feel", FEELS, feel, 0.36f * box_width, changed);
    });
}

// Limits the count to 1 to 6; the return value is the stepper's own.
bool round_robin_stepper(gui::Ui& ui, std::uint64_t plan, std::int32_t& count) {
    return device::stepper(ui, device::key(plan, "rr"), count, 1, 6, device::labels::round_robins, 140);
}

namespace {
// Translates an LFO shape number into the wave number used by wave_value and wave_icon. Both the
// preview and the keys go through it, so the curve and the icon of a shape agree: shape 0, "Sine",
// is wave 3.
constexpr std::uint8_t LFO_ICONS[5] = {3, 2, 0, 5, 6};
}

// Gives the curve's value at one point of the preview. The phase is stretched by the number of
// cycles, so with 2 cycles a phase of 0.25 is read at 0.5. Shapes above 4 are drawn like the last
// one.
float lfo_preview(std::uint8_t shape, float phase, float cycles) {
    return device::wave_value(LFO_ICONS[std::min<std::uint8_t>(shape, 4)], cycles * phase, 0.5f);
}

// Returns a shape only when the pick differs from `current`, so the caller can treat any result as
// an edit. The new value is not stored here.
std::optional<std::size_t> lfo_shape_keys(gui::Ui& ui, gui::Id source, std::size_t current, gui::Rgba accent, float width) {
    static constexpr const char* NAMES[5] = {"Sine", "Tri", "Saw", "Square", "S&H"};
    // Static because its address is passed on below; it captures nothing, so one object serves all
    // calls.
    static const device::Icon icon = [](const gui::Painter& p, const gui::Rect& r, std::size_t i, gui::Rgba c) {
        device::wave_icon(p, r, LFO_ICONS[std::min<std::size_t>(i, 4)], c);
    };
    // A `current` of 5 or more shows no key as selected, and whichever key is picked then is
    // reported as a change.
    const auto pick = device::segmented_index(
        ui, source, current < 5 ? std::optional<std::size_t>(current) : std::nullopt, 5, [](std::size_t i) { return std::string(NAMES[i]); },
        &icon, accent, width);
    if (pick && *pick != current) return pick;
    return std::nullopt;
}

// Joins the short name and its explanation, so mode 1 gives "LP12: Low-pass, 12 dB/oct". Both
// arrays are in mode order, and modes above 8 are described as "Comb".
std::string filter_help(std::size_t mode) {
    static constexpr const char* NAMES[] = {"LP24", "LP12", "BP", "HP", "Notch", "Ladder", "Acid", "Vowel", "Comb"};
    static constexpr const char* TEXTS[] = {"Low-pass, 24 dB/oct",
                                            "Low-pass, 12 dB/oct",
                                            "Band-pass",
                                            "High-pass",
                                            "Notch",
                                            "Transistor ladder low-pass: warm, saturating, self-oscillates at full resonance",
                                            "Diode-style low-pass: thin, squelchy resonance for acid lines",
                                            "Vowel filter: the cutoff moves through A, E, I, O and U; resonance sharpens it",
                                            "Comb filter: a tuned short delay; the cutoff sets its pitch, resonance its ring"};
    const std::size_t m = std::min<std::size_t>(mode, 8);
    return std::string(NAMES[m]) + ": " + TEXTS[m];
}

// Puts a "?" in the header that explains the current filter mode on hover. The ink passed in wins;
// without one the colour comes from the skin's faint print, or from the dim text colour in the
// plain look.
void filter_mode_help(gui::Ui& head, std::size_t mode, std::string_view more, std::optional<gui::Rgba> ink) {
    // Senses hovering only, as a click on the mark has nothing to do.
    const gui::Response q = head.allocate(head.unique_id().with("fmode-help"), {10, 22}, gui::Sense::Hover);
    studio::text({head.painter(), head.ctx(), device::plain_theme()}, q.rect.center(), {studio::HAlign::Center, studio::VAlign::Center},
                 "?", "proportional", 11,
                 ink ? *ink : skin::ON ? skin::alpha(skin::current().faint_print, 170) : device::dim_text());
    // Text in `more` follows the help after a blank line; when it is empty, no trailing gap is
    // added.
    head.ctx().hover_text(q, more.empty() ? filter_help(mode) : filter_help(mode) + "\n\n" + std::string(more));
}

}  // namespace instrument_ui

namespace midifx_ui {

std::string shift_text(float v) {
    // whole semitones, halves away from zero; a knob held a little below
    // zero rounds to -0 and keeps its minus
    char b[24];
    // The plus flag prints a sign for positive values as well: 2.5 becomes "+3 st" and -0.3
    // becomes "-0 st".
    std::snprintf(b, sizeof b, "%+.0f st", double(std::round(v)));
    return b;
}

// Draws one chord note as a column with its switch and its two dials. `i` counts from 0 and is
// part of the widget keys, while the label counts from 1.
void chord_note_column(gui::Ui& ui, float W, std::uint64_t editor, std::uint8_t i, midifx::ChordNote& note, bool& changed,
                       bool& finished) {
    // Six columns share the width after 12 is set aside: 372 gives columns of 60.
    const float w = (W - 12.0f) / 6.0f;
    const gui::Rect area{ui.cursor(), {ui.cursor().x + w, ui.max_rect().max.y}};
    const gui::Rect used = ui.part(area, gui::Dir::Down, [&](gui::Ui& col) {
        // A switch has no drag to wait for, so a click reports the edit as finished at once.
        if (device::toggle(col, device::key(editor, "cn", std::uint64_t(i)), note.on, "Note " + std::to_string(i + 1),
                           hexc(0x78DCA0)))
            finished = true;
        // The dial works on a float while the note stores a whole number, so it edits this copy,
        // which is written back below.
        float shift = float(note.shift);
        device::dials(col, device::key("cs", editor, i), hexc(0x78DCA0), changed, finished,
                      {{"Shift", shift, shift_text, -36, 36, 0},
                       {"Vel", note.vel, [](float v) { return std::to_string(std::lround(double(v) * 100.0)) + "%"; }, 0, 2, 1}});
        // Runs on every pass, whether or not the dial moved; an untouched whole number comes back
        // unchanged. lround takes halves away from zero as shift_text does, so the stored and
        // displayed values agree: 2.5 is stored as 3 and shown as "+3 st". Clamping comes before
        // the cast, so the result fits eight bits.
        note.shift = std::int8_t(std::clamp(std::lround(shift), -128L, 127L));
    });
    // Claims the fixed column width whatever the contents used, which keeps the columns aligned;
    // only the height follows the contents, and is 0 when nothing was drawn.
    ui.allocate_space({w, used.empty() ? 0.0f : used.max.y - area.min.y});
}

namespace {
// Indexed by the number of ScaleKind; the 12 in scale_name and the 13 in scale_list go with its
// length.
constexpr const char* SCALE_NAMES[13] = {"Major",           "Minor",           "Dorian",           "Phrygian",
                                         "Lydian",          "Mixolydian",      "Locrian",          "Harmonic Minor",
                                         "Melodic Minor",   "Pentatonic Major", "Pentatonic Minor", "Blues",
                                         "Chromatic"};
}  // namespace

// Numbers past the end are named "Chromatic", the last entry.
const char* scale_name(midifx::ScaleKind scale) { return SCALE_NAMES[std::min<std::size_t>(std::size_t(scale), 12)]; }

// Lists the scales in enum order with the current one marked. Any pick sets `finished`, even of
// the scale already in use.
void scale_list(gui::Menu& m, midifx::ScaleKind& scale, bool& finished) {
    for (std::uint8_t i = 0; i < 13; ++i)
        if (m.item(SCALE_NAMES[i], true, {}, std::uint8_t(scale) == i)) {
            // The value is written only when it differs, so picking the current scale leaves it
            // untouched.
            if (std::uint8_t(scale) != i) scale = midifx::ScaleKind(i);
            finished = true;
        }
}

}  // namespace midifx_ui
