/*
 * Builds the face and layout of one hardware-style panel and answers its controls from a synth
 * record. The layout is plain data whose controls carry only string keys, while VHost turns such a
 * key into a parameter through vkey and reads or writes that parameter's value. Reads start from
 * the patch bytes and let the record's edits override them; writes go to the edits alone. The face
 * is computed afresh on each call, whereas the layout is a single shared object built on first
 * use.
 */
#include "ui/instruments/gear/hw_layouts.hpp"

#include <algorithm>
#include <cmath>

#include "ui/instruments/gear/editors.hpp"

namespace hw_layouts {

using hwpanel::Control;
using hwpanel::Kind;
using hwpanel::Option;

namespace {

// The shared base of the control makers: it sets kind, key and label and leaves the other fields
// at their defaults. The strings are taken by value and moved on, so a caller's temporary is not
// copied again.
Control make(Kind k, std::string key, std::string label) {
    Control c;
    c.kind = k;
    c.key = std::move(key);
    c.label = std::move(label);
    return c;
}

// Returns a copy without leading and trailing whitespace, or an empty string when there is nothing
// else. The early return matters because substr throws if its start is npos. For " Virus C " the
// first kept index is 1 and the last 7, so 7 characters remain.
std::string trimmed(std::string_view t) {
    const auto a = t.find_first_not_of(" \t\r\n\f\v");
    if (a == std::string_view::npos) return {};
    return std::string(t.substr(a, t.find_last_not_of(" \t\r\n\f\v") - a + 1));
}

}  // namespace

Control knob(std::string key, std::string label) { return make(Kind::Knob, std::move(key), std::move(label)); }
Control big_knob(std::string key, std::string label) { return make(Kind::BigKnob, std::move(key), std::move(label)); }
Control stepper(std::string key, std::string label) { return make(Kind::Stepper, std::move(key), std::move(label)); }
Control toggle(std::string key, std::string label) { return make(Kind::Switch, std::move(key), std::move(label)); }
// The title is stored as the control's label, and the options carry their own numeric values, so
// their order in the list need not match those values.
Control choice(std::string key, std::string title, std::vector<Option> options) {
    Control c = make(Kind::Choice, std::move(key), std::move(title));
    c.options = std::move(options);
    return c;
}

hwpanel::Face virus_look(std::string_view model, bool ti) {
    using gui::Rgba;
    hwpanel::Face f;
    f.skin = "virus";
    f.subtitle = "virtual analogue emulation";
    f.knob_cap = Rgba::rgb(26, 26, 30);
    f.knob_pointer = Rgba::rgb(96, 98, 106);
    f.cheek = Rgba::rgb(20, 20, 24);
    f.rim = {64, 64, 64, 64};
    f.plate = Rgba::rgb(14, 14, 16);
    f.plate_line = {0, 0, 0, 128};
    f.title = Rgba::rgb(244, 244, 248);
    f.label = Rgba::rgb(238, 238, 242);
    f.scale_dot = Rgba::rgb(220, 220, 226);
    f.cap = Rgba::rgb(16, 16, 18);
    f.pointer = Rgba::rgb(250, 250, 252);
    f.button = Rgba::rgb(124, 126, 134);
    f.led_on = Rgba::rgb(255, 44, 40);
    f.led_off = Rgba::rgb(80, 24, 22);
    f.name_colour = Rgba::rgb(250, 250, 252);
    f.subtitle_colour = Rgba::rgb(220, 220, 228);
    f.display_kind = 0;
    const std::string t = trimmed(model);
    // A letter counts at the very start or straight after a space, so both "C" and "Virus C"
    // match. The test is case-sensitive and looks at no more than that one letter. An empty text
    // matches neither test and ends in the red scheme, unless ti is set.
    const bool c = !t.empty() && (t[0] == 'C' || t.find(" C") != std::string::npos);
    const bool b = !t.empty() && (t[0] == 'B' || t.find(" B") != std::string::npos);
    f.name = ti ? "KESTIRIN" : "KESTRIN";
    const Rgba green = Rgba::rgb(140, 168, 46), dark = Rgba::rgb(18, 28, 8);
    // The order decides ties: ti wins over the model text, and a text that matches both letters
    // gets the C colours.
    if (ti) {
        f.paint_tint = Rgba::rgb(40, 40, 44);
        f.body_low = Rgba::rgb(22, 22, 26);
        f.plate_tint = Rgba::rgb(30, 30, 34);
        f.screen = Rgba::rgb(30, 44, 90);
        f.screen_text = Rgba::rgb(200, 222, 255);
    } else if (c) {
        f.paint_tint = Rgba::rgb(70, 72, 112);
        f.body_low = Rgba::rgb(46, 48, 80);
        f.plate_tint = Rgba::rgb(56, 58, 94);
    } else if (b) {
        f.paint_tint = Rgba::rgb(132, 28, 34);
        f.body_low = Rgba::rgb(98, 18, 24);
        f.plate_tint = Rgba::rgb(112, 22, 28);
    } else {
        f.paint_tint = Rgba::rgb(190, 44, 38);
        f.body_low = Rgba::rgb(150, 30, 28);
        f.plate_tint = Rgba::rgb(168, 36, 32);
    }
    // The three non-TI schemes share one screen pair; the TI branch has already set its own.
    if (!ti) {
        f.screen = green;
        f.screen_text = dark;
    }
    // Darkens a channel to 88 percent, rounded down. It must run after the branches above, since
    // it reads the plate tint they chose: the red 168, 36, 32 becomes 147, 31, 28.
    auto k88 = [](std::uint8_t v) { return std::uint8_t(std::min(255.0f, std::floor(float(v) * 0.88f))); };
    f.plate_tint_alt = {k88(f.plate_tint.r), k88(f.plate_tint.g), k88(f.plate_tint.b), 255};
    return f;
}

const hwpanel::Layout& virus() {
    // A function-local static, so the lambda runs once, on the first call, and later calls return
    // the same object.
    static const hwpanel::Layout L = [] {
        hwpanel::Layout l;
        // The section rectangles below are corner pairs inside this size. They keep a 16 unit
        // margin at the edges and 12 unit gaps, with rows at 16 to 212, 224 to 420 and 432 to 624,
        // so resizing one means shifting its neighbours.
        l.size = {1720, 640};
        l.side_rect = {{16, 16}, {246, 624}};
        l.side = {{big_knob("91", "Patch vol")}, {knob("5", "Glide"), knob("93", "Transpose")}, {knob("10", "Pan")},
                  {stepper("94", "Key mode")}};
        // Appends to l by reference, so sections are stored in call order. Each inner vector of
        // rows is one row of controls, left to right.
        auto section = [&](const char* title, float x0, float y0, float x1, float y1, std::uint8_t flag,
                           std::vector<std::vector<Control>> rows) {
            l.sections.push_back({title, std::move(rows), {{x0, y0}, {x1, y1}}, flag});
        };
        section("LFO 1", 258, 16, 728, 212, 0,
                {{big_knob("67", "Rate"), stepper("68", "Shape"), knob("71", "Contour"), toggle("69", "Env mode"),
                  stepper("70", "Mode")},
                 {knob("72", "Keyfollow"), knob("73", "Key trig"), knob("74", "Osc 1"), knob("75", "Osc 2"),
                  knob("76", "Pulse w"), knob("77", "Reso"), knob("78", "Gain")}});
        section("LFO 2", 740, 16, 1210, 212, 0,
                {{big_knob("79", "Rate"), stepper("80", "Shape"), knob("83", "Contour"), toggle("81", "Env mode"),
                  stepper("82", "Mode")},
                 {knob("84", "Keyfollow"), knob("85", "Key trig"), knob("86", "Shape"), knob("87", "FM"),
                  knob("88", "Cutoff 1"), knob("89", "Cutoff 2"), knob("90", "Pan")}});
        section("UNISON", 1222, 16, 1450, 212, 1,
                {{stepper("97", "Voices")}, {knob("98", "Detune"), knob("99", "Spread"), knob("100", "LFO phase")}});
        section("CHORUS", 1462, 16, 1704, 212, 1,
                {{knob("105", "Mix"), knob("106", "Rate"), knob("107", "Depth")}, {knob("108", "Delay"), knob("109", "Feedback")}});
        section("OSCILLATOR 1", 258, 224, 560, 420, 0,
                {{knob("17", "Shape"), knob("18", "Pulse w"), stepper("19", "Wave")},
                 {knob("20", "Semitone"), knob("21", "Keyfollow")}});
        section("OSCILLATOR 2", 572, 224, 1000, 420, 0,
                {{knob("22", "Shape"), knob("23", "Pulse w"), stepper("24", "Wave"), knob("25", "Semitone"), knob("26", "Detune")},
                 {knob("27", "FM"), toggle("28", "Sync"), knob("29", "Env>pitch"), knob("30", "Env>FM"), knob("31", "Keyfollow")}});
        section("MIXER", 1012, 224, 1210, 420, 0,
                {{knob("33", "Osc bal"), knob("34", "Sub osc"), knob("36", "Osc vol")},
                 {knob("37", "Noise"), knob("39", "Colour"), knob("38", "Ring mod")}});
        section("DELAY / REVERB", 1222, 224, 1704, 420, 1,
                {{stepper("112", "Mode"), knob("113", "Send"), knob("114", "Time"), knob("115", "Feedback")},
                 {knob("116", "Rate"), knob("117", "Depth"), knob("119", "Colour")}});
        // Keys follow the position on the panel, not numeric order; 52 and 53 sit at the end of
        // the second row, after 48.
        section("FILTERS", 258, 432, 860, 624, 0,
                {{big_knob("40", "Cutoff"), knob("42", "Reso"), knob("44", "Env amt"), knob("46", "Keyfollow"),
                  stepper("51", "Filt 1 mode"), stepper("49", "Saturation")},
                 {knob("41", "Cutoff 2"), knob("43", "Reso 2"), knob("45", "Env amt 2"), knob("47", "Keyfol 2"),
                  knob("48", "Filter bal"),
                  choice("52", "Filt 2 mode", {{0, "Lowpass"}, {1, "Highpass"}, {2, "Bandpass"}, {3, "Band stop"}}),
                  choice("53", "Routing", {{0, "Ser 4"}, {1, "Ser 6"}, {2, "Par 4"}, {3, "Split"}})}});
        section("FILTER ENVELOPE", 872, 432, 1288, 624, 0,
                {{big_knob("54", "Attack"), big_knob("55", "Decay"), big_knob("56", "Sustain"), big_knob("57", "Time"),
                  big_knob("58", "Release")}});
        section("AMPLIFIER ENVELOPE", 1300, 432, 1704, 624, 0,
                {{big_knob("59", "Attack"), big_knob("60", "Decay"), big_knob("61", "Sustain"), big_knob("62", "Time"),
                  big_knob("63", "Release")}});
        return l;
    }();
    return L;
}

}  // namespace hw_layouts

namespace kestrin_ui {

// Parses an optional plus sign and decimal digits, then searches the pages for that index. Returns
// null for an empty key, a lone "+", any other character, or a number no parameter has. If an
// index were listed twice, the first in page order would win.
const Param* vkey(std::string_view key) {
    std::string_view d = key;
    if (!d.empty() && d[0] == '+') d.remove_prefix(1);
    if (d.empty()) return nullptr;
    // leading zeros count for nothing; a value past a byte stays past it
    unsigned v = 0;
    for (char c : d) {
        if (c < '0' || c > '9') return nullptr;
        // Capping at 256 keeps long digit strings from overflowing: "300" goes 3, 30, 256 and is
        // then refused, while "0091" gives 91.
        v = std::min(v * 10 + unsigned(c - '0'), 256u);
    }
    if (v > 255) return nullptr;
    for (const Page& p : pages())
        for (const Section& s : p.sections)
            for (const Param& prm : s.params)
                if (prm.index == v) return &prm;
    return nullptr;
}

// Reports the range, the current value and the patch's own value as base. Without an edit the two
// are equal. Both are clamped, so a stored byte outside the parameter's range still yields a
// position within it.
std::optional<hwpanel::PVal> VHost::param(const std::string& key) {
    const Param* p = vkey(key);
    if (!p) return std::nullopt;
    const std::int32_t base = std::clamp<std::int32_t>(patch_[p->index], p->min, p->max);
    std::int32_t value = base;
    for (const kestrin::Edit& e : record_.edits)
        if (e.param == p->index) {
            value = std::clamp<std::int32_t>(e.value, p->min, p->max);
            // The first edit for the parameter decides; later ones with the same index are
            // ignored.
            break;
        }
    return hwpanel::PVal{p->min, p->max, value, base,
                         p->format == kestrin::ValueKind::Signed || p->format == kestrin::ValueKind::Semitones};
}

// Unknown keys are ignored. Clamping comes before the narrowing to a byte, as 300 would otherwise
// wrap to 44. The patch copy stays untouched, so base in param does not move.
void VHost::set(const std::string& key, std::int32_t value) {
    const Param* p = vkey(key);
    if (!p) return;
    const auto v = static_cast<std::uint8_t>(std::clamp<std::int32_t>(value, p->min, p->max));
    set_edit(record_.edits, p->index, v);
}

std::string VHost::text(const std::string& key, std::int32_t value) {
    const Param* p = vkey(key);
    if (!p) return {};
    // The clamp keeps the cast from wrapping, as -1 would otherwise turn into 255. It uses the
    // fixed range 0 to 127, not the parameter's min and max.
    return kestrin::value_text(p->format, static_cast<std::uint8_t>(std::clamp(value, 0, 127)), p->names);
}

// Gives the label from the parameter table, which may differ from the one printed in the layout;
// an unknown key gives an empty string.
std::string VHost::name(const std::string& key) {
    const Param* p = vkey(key);
    return p ? p->label : std::string();
}

}  // namespace kestrin_ui
