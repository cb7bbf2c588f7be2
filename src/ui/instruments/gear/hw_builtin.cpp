// The built-in faces and layouts of the library emulators' panels (microQ,
// Microwave XT, Nord Lead 2x, JP-8000) and of the Doriv leveller, and the
// Nord Lead 2x's painted ground.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <map>

#include "ui/instruments/gear/hw_layouts.hpp"

namespace hw_layouts {

namespace {

using hwpanel::Control;
using hwpanel::Kind;

// Sets only the kind, key and caption; the other fields keep Control's own defaults. The builders
// below start from this one, apart from gap(), so a default changed in Control reaches nearly all
// the panels at once. The strings come in by value and are moved on, so literals cost one
// construction.
Control k(Kind kind, std::string key, std::string label) {
    Control c;
    c.kind = kind;
    c.key = std::move(key);
    c.label = std::move(label);
    return c;
}
// One knob that carries two parameters: the main key with its caption, and a second key with its
// own. Octave and Semi of an oscillator share a single knob this way. Both keys take the same
// group placeholders, so the two halves follow the same selector.
Control dual(std::string key, std::string alt, std::string label, std::string alt_label) {
    Control c = k(Kind::DualKnob, std::move(key), std::move(label));
    c.alt_key = std::move(alt);
    c.alt_label = std::move(alt_label);
    return c;
}
// Each option pairs a parameter value with the caption shown for it. The list is kept in the order
// written, which need not be numeric: the arpeggiator mode is listed 3, 2, 1, 0. Reordering a list
// changes the presentation, while changing a number changes what is written to the record.
Control opts(Kind kind, std::string key, std::string label, std::vector<hwpanel::Option> options) {
    Control c = k(kind, std::move(key), std::move(label));
    c.options = std::move(options);
    return c;
}
// A spacer for rows, with no key and no caption. It keeps neighbouring knobs apart where a row
// holds two families of parameters, so only its width counts.
Control gap(float width) {
    Control c;
    c.kind = Kind::Gap;
    c.width = width;
    return c;
}
// A selector that edits no parameter itself, hence the empty key. Its name is stored as the label
// and is what other controls quote in braces: group "osc" serves keys such as "Oscillator
// {osc}/Detune". Renaming a group therefore means changing every key that quotes it.
Control group(std::string name, std::vector<hwpanel::Member> members) {
    Control c = k(Kind::Group, "", std::move(name));
    c.members = std::move(members);
    return c;
}
// A button of the emulated machine rather than a parameter, so it has no key. The button number
// travels in aux and the lamp number in led. The two number series are independent: button 0 goes
// with lamp 2 and button 8 with lamp 3, so neither can be worked out from the other.
Control hw(Kind kind, std::int32_t button, std::int32_t led, std::string label) {
    Control c = k(kind, "", std::move(label));
    c.aux = button;
    c.led = led;
    return c;
}
// Stores the encoder number in aux, the same field hw() uses for a button number. Only the kind
// tells them apart, so encoder 4 and button 4 can both exist without clashing.
Control enc(std::int32_t encoder, std::string label) {
    Control c = k(Kind::HwEncoder, "", std::move(label));
    c.aux = encoder;
    return c;
}
// What aux means depends on the kind. Pick takes a position from 0, Page a signed step, and Nudge
// a signed change to the parameter in key. The key comes last and defaults to empty because Pick
// and Page are given none.
Control num(Kind kind, std::int32_t aux, std::string label, std::string key = {}) {
    Control c = k(kind, std::move(key), std::move(label));
    c.aux = aux;
    return c;
}

// Dark blue print on a yellow body, with colours written as red, green, blue and alpha. q_deco
// takes its ink from title, label and paint_tint here instead of holding its own copies, so a
// change to title also recolours the routing diagram, the frames and the big lettering on the
// panel.
hwpanel::Face q_face() {
    hwpanel::Face f;
    f.skin = "q";
    f.name = "QUILLON";
    f.subtitle = "microQ emulation";
    f.paint_tint = {250, 224, 30, 255};
    f.body_low = {236, 206, 12, 255};
    f.knob_cap = {44, 42, 40, 255};
    f.knob_pointer = {120, 116, 110, 255};
    f.cheek = {40, 34, 20, 255};
    f.rim = {255, 245, 160, 255};
    f.plate = {20, 40, 120, 255};
    f.plate_tint = {248, 220, 24, 255};
    f.plate_tint_alt = {240, 212, 20, 255};
    f.plate_line = {20, 50, 140, 255};
    f.title = {22, 54, 150, 255};
    f.label = {18, 40, 120, 255};
    f.scale_dot = {22, 54, 150, 255};
    f.cap = {26, 24, 22, 255};
    f.pointer = {230, 228, 220, 255};
    f.button = {46, 42, 38, 255};
    f.led_on = {255, 40, 24, 255};
    f.led_off = {120, 60, 20, 255};
    f.screen = {150, 196, 44, 255};
    f.screen_text = {16, 40, 8, 255};
    f.name_colour = {22, 54, 150, 255};
    f.subtitle_colour = {18, 40, 120, 255};
    f.knob_size = 1.35f;
    f.label_size = 1;
    f.display_kind = 0;
    f.rack = true;
    f.button_alt = true;
    f.framed = true;
    return f;
}

// Shares the rack and button_alt settings with q_face but leaves framed at its default and keeps
// the knobs at plain size. Its layout has no deco hook, so unlike q_face these colours serve only
// the general panel drawing and not any painting in this file.
hwpanel::Face xt_face() {
    hwpanel::Face f;
    f.skin = "xt";
    f.name = "PELLORIA";
    f.subtitle = "wavetable synthesiser emulation";
    f.paint_tint = {232, 102, 30, 255};
    f.body_low = {204, 80, 20, 255};
    f.knob_cap = {20, 20, 22, 255};
    f.knob_pointer = {86, 86, 92, 255};
    f.cheek = {34, 26, 22, 255};
    f.rim = {255, 190, 140, 255};
    f.plate = {52, 30, 14, 255};
    f.plate_tint = {220, 92, 26, 255};
    f.plate_tint_alt = {206, 84, 22, 255};
    f.plate_line = {120, 50, 12, 255};
    f.title = {28, 16, 8, 255};
    f.label = {26, 14, 6, 255};
    f.scale_dot = {40, 22, 10, 255};
    f.cap = {14, 14, 16, 255};
    f.pointer = {250, 250, 252, 255};
    f.button = {96, 98, 104, 255};
    f.led_on = {255, 40, 30, 255};
    f.led_off = {110, 40, 16, 255};
    f.screen = {150, 186, 60, 255};
    f.screen_text = {16, 34, 8, 255};
    f.name_colour = {26, 14, 6, 255};
    f.subtitle_colour = {40, 22, 10, 255};
    f.knob_size = 1;
    f.label_size = 1;
    f.display_kind = 0;
    f.rack = true;
    f.button_alt = true;
    return f;
}

// The two plate tints are deliberately equal here, so a section looks the same whichever of them
// it gets. The name and subtitle are near white because they sit on the dark or red ground, while
// the labels are dark blue for the pale plates.
hwpanel::Face nord_face() {
    hwpanel::Face f;
    f.skin = "nord";
    f.name = "TARN FELL 2X";
    f.subtitle = "virtual analog lead synthesizer emulation";
    f.paint_tint = {206, 32, 40, 255};
    f.body_low = {186, 26, 34, 255};
    f.knob_cap = {22, 22, 24, 255};
    f.knob_pointer = {70, 70, 76, 255};
    f.cheek = {176, 22, 30, 255};
    f.rim = {255, 150, 150, 255};
    f.plate = {70, 76, 120, 255};
    f.plate_tint = {198, 205, 226, 255};
    f.plate_tint_alt = {198, 205, 226, 255};
    f.plate_line = {120, 128, 170, 255};
    f.title = {34, 42, 104, 255};
    f.label = {28, 34, 86, 255};
    f.scale_dot = {60, 70, 120, 255};
    f.cap = {14, 14, 16, 255};
    f.pointer = {250, 250, 252, 255};
    f.button = {30, 30, 34, 255};
    f.led_on = {255, 40, 30, 255};
    f.led_off = {96, 26, 28, 255};
    f.screen = {40, 8, 10, 255};
    f.screen_text = {255, 44, 32, 255};
    f.name_colour = {250, 250, 252, 255};
    f.subtitle_colour = {232, 234, 244, 255};
    f.knob_size = 1.4f;
    f.label_size = 1.3f;
    f.display_kind = 2;
    // These three settings appear in this face alone. The hexadecimal colour is 232, 234, 244, the
    // same as subtitle_colour above and as the light ink L in nord_deco, so captions outside the
    // plates match the painted ones. Change the three together.
    f.outside_title = gui::Rgba{0xe8, 0xea, 0xf4, 255};
    f.collar = gui::Rgba{0x76, 0x80, 0xaa, 255};
    f.bold_titles = true;
    return f;
}

// A dark scheme, the reverse of the first two faces: light labels and pointers over near-black
// plates, with one orange shared by the section titles and the name. The plates differ only
// slightly from the body, so plate_line does most of the work of showing where a section ends.
hwpanel::Face jp_face() {
    hwpanel::Face f;
    f.skin = "jp";
    f.name = "KD-7521";
    f.subtitle = "analog modeling emulation";
    f.paint_tint = {58, 60, 66, 255};
    f.body_low = {38, 40, 44, 255};
    f.knob_cap = {60, 62, 68, 255};
    f.knob_pointer = {170, 174, 182, 255};
    f.cheek = {18, 18, 20, 255};
    f.rim = {140, 144, 150, 255};
    f.plate = {14, 14, 16, 255};
    f.plate_tint = {46, 48, 54, 255};
    f.plate_tint_alt = {40, 42, 46, 255};
    f.plate_line = {90, 94, 102, 255};
    f.title = {244, 150, 52, 255};
    f.label = {232, 234, 238, 255};
    f.scale_dot = {200, 204, 210, 255};
    f.cap = {16, 16, 18, 255};
    f.pointer = {250, 250, 252, 255};
    f.button = {110, 112, 120, 255};
    f.led_on = {255, 50, 36, 255};
    f.led_off = {80, 22, 18, 255};
    f.screen = {24, 8, 6, 255};
    f.screen_text = {255, 70, 40, 255};
    f.name_colour = {244, 150, 52, 255};
    f.subtitle_colour = {210, 212, 218, 255};
    f.knob_size = 1;
    f.label_size = 1;
    f.display_kind = 1;
    return f;
}

// The look of the leveller, which is not one of the gear kinds and so is reached through
// doriv_look() instead of face(). Its cyan lamps and pointers sit close to the low end of the
// doriv_hue ramp used by the meter.
hwpanel::Face doriv_face() {
    hwpanel::Face f;
    f.skin = "doriv";
    f.name = "DORIV";
    f.subtitle = "optical leveling amplifier";
    f.paint_tint = {28, 32, 42, 255};
    f.body_low = {18, 20, 28, 255};
    f.knob_cap = {56, 60, 72, 255};
    f.knob_pointer = {180, 188, 204, 255};
    f.cheek = {12, 14, 18, 255};
    f.rim = {120, 130, 150, 255};
    f.plate = {10, 12, 16, 255};
    f.plate_tint = {30, 34, 44, 255};
    f.plate_tint_alt = {26, 30, 40, 255};
    f.plate_line = {80, 92, 116, 255};
    f.title = {150, 200, 240, 255};
    // Alpha 0 makes the ordinary captions and scale dots invisible. doriv_deco writes its own
    // legends at chosen heights under the controls, so giving label a visible colour would print
    // each control's caption a second time near the painted one.
    f.label = {0, 0, 0, 0};
    f.scale_dot = {0, 0, 0, 0};
    f.cap = {14, 16, 20, 255};
    f.pointer = {150, 225, 255, 255};
    f.button = {60, 66, 80, 255};
    f.led_on = {110, 220, 255, 255};
    f.led_off = {24, 40, 58, 255};
    f.screen = {4, 8, 16, 255};
    f.screen_text = {130, 220, 255, 255};
    f.name_colour = {190, 236, 255, 255};
    f.subtitle_colour = {160, 176, 204, 255};
    f.knob_size = 2.33f;
    f.label_size = 1.25f;
    f.display_kind = 1;
    return f;
}
// Controls are placed one by one at their centres, and the sections are bare titled plates with no
// rows. Nothing ties a control to the plate beneath it except its coordinates, so moving a plate
// means moving its controls too, along with the matching shapes in q_deco.
hwpanel::Layout quillon_layout() {
    hwpanel::Layout l;
    l.size = {1820, 830};
    // Coordinates in this layout run past its size: the lowest plates end at y 880 while the
    // height is 830. The offset accounts for that, since 880 - 84 = 796 and 1772 - 90 = 1682 both
    // fall inside 1820 by 830. New coordinates belong in the same shifted space.
    l.offset = {90, 84};
    l.display = gui::Rect{{1130, 244}, {1430, 300}};
    l.sections.push_back({"OSCILLATORS", {}, {{250, 120}, {930, 280}}, 0});
    l.sections.push_back({"MIXER", {}, {{940, 120}, {1004, 430}}, 0});
    l.sections.push_back({"LFOs", {}, {{250, 290}, {680, 430}}, 0});
    // An empty title still gives a plate; it holds the glide and sync switches and the
    // oscillator's Edit, which belong to no single heading.
    l.sections.push_back({"", {}, {{690, 300}, {930, 430}}, 0});
    l.sections.push_back({"FILTER ROUTING", {}, {{250, 450}, {576, 590}}, 0});
    l.sections.push_back({"FILTERS", {}, {{586, 450}, {1320, 590}}, 0});
    l.sections.push_back({"AMP", {}, {{1330, 450}, {1540, 590}}, 0});
    l.sections.push_back({"FX 1", {}, {{1550, 450}, {1650, 590}}, 0});
    l.sections.push_back({"FX 2", {}, {{1660, 450}, {1772, 590}}, 0});
    l.sections.push_back({"ENV", {}, {{586, 600}, {1540, 780}}, 0});
    l.sections.push_back({"SEQ", {}, {{586, 790}, {1540, 880}}, 0});
    l.sections.push_back({"ARPEGGIATOR", {}, {{1550, 600}, {1772, 700}}, 0});
    l.sections.push_back({"", {}, {{1550, 710}, {1772, 880}}, 0});
    // With member 2 chosen, "Oscillator {osc}/Detune" stands for "Oscillator 2/Detune". One row of
    // knobs thus serves three oscillators, and the parameter names of all three must agree letter
    // for letter apart from the number.
    l.controls.push_back({{268.0f, 207.0f}, group("osc", {{"1", "1"}, {"2", "2"}, {"3", "3"}})});
    l.controls.push_back({{366.0f, 214.0f}, dual("Oscillator {osc}/Octave", "Oscillator {osc}/Semi", "Octave", "Semi")});
    l.controls.push_back({{460.0f, 214.0f}, k(Kind::Knob, "Oscillator {osc}/Detune", "Detune")});
    l.controls.push_back({{554.0f, 214.0f}, dual("Oscillator {osc}/Fm Amount", "Oscillator {osc}/Fm Source", "FM", "Source")});
    l.controls.push_back({{666.0f, 215.0f}, k(Kind::Rotary, "Oscillator {osc}/Shape", "Shape")});
    l.controls.push_back({{780.0f, 214.0f}, k(Kind::Knob, "Oscillator {osc}/Pulse Width", "Pulsewidth")});
    l.controls.push_back({{874.0f, 214.0f}, dual("Oscillator {osc}/Pwm", "Oscillator {osc}/Pwm Src", "PWM", "Source")});
    // The mixer repeats the names Level and Balance for each oscillator, so the number cannot be
    // part of the name. It follows a # instead, as in the literal keys "LFO/Rate#0" and
    // "LFO/Rate#1" of kd7521_layout.
    l.controls.push_back({{972.0f, 214.0f}, dual("Mixer/Level#{osc#}", "Mixer/Balance#{osc#}", "Level", "Balance")});
    // An Edit control names a whole group of parameters, not one of them, so its key has no slash
    // and no parameter name after it.
    l.controls.push_back({{972.0f, 372.0f}, k(Kind::Edit, "Mixer", "Edit")});
    l.controls.push_back({{268.0f, 368.0f}, group("lfo", {{"1", "1"}, {"2", "2"}, {"3", "3"}})});
    l.controls.push_back({{414.0f, 372.0f}, dual("LFO {lfo}/Shape", "LFO {lfo}/Sync", "Shape", "Sync")});
    l.controls.push_back({{506.0f, 372.0f}, dual("LFO {lfo}/Speed", "LFO {lfo}/Delay", "Speed", "Delay")});
    l.controls.push_back({{610.0f, 372.0f}, k(Kind::Edit, "LFO {lfo}", "Edit")});
    l.controls.push_back({{736.0f, 372.0f}, k(Kind::Switch, "Glide/Enable", "Glide")});
    l.controls.push_back({{810.0f, 372.0f}, k(Kind::Switch, "Oscillator 2/Sync", "Sync Osc2")});
    l.controls.push_back({{880.0f, 372.0f}, k(Kind::Edit, "Oscillator {osc}", "Edit")});
    // From here on the machine's own buttons and encoders are mixed with parameter controls. Their
    // numbers are positions on the emulated hardware, so they must not be renumbered when the list
    // is sorted or extended. A bar in a caption separates two legends, as in "Multi|Undo".
    l.controls.push_back({{1150.0f, 166.0f}, hw(Kind::HwButton, 0, 2, "Inst. 1")});
    l.controls.push_back({{1240.0f, 166.0f}, hw(Kind::HwButton, 1, 7, "Inst. 2")});
    l.controls.push_back({{1330.0f, 166.0f}, hw(Kind::HwButton, 2, 12, "Inst. 3")});
    l.controls.push_back({{1420.0f, 166.0f}, hw(Kind::HwButton, 3, 17, "Inst. 4")});
    l.controls.push_back({{1550.0f, 262.0f}, hw(Kind::HwRound, 15, 4, "Play OK")});
    // The two encoders stand at x 1210 and 1350, exactly where q_deco ends the two lines it draws
    // down from the display surround. Shifting either encoder leaves its line pointing at nothing.
    // Both have empty captions because the display above tells what they change.
    l.controls.push_back({{1210.0f, 386.0f}, enc(5, "")});
    l.controls.push_back({{1350.0f, 386.0f}, enc(4, "")});
    l.controls.push_back({{1512.0f, 404.0f}, hw(Kind::HwButton, 13, 14, "Multimode")});
    l.controls.push_back({{1592.0f, 404.0f}, hw(Kind::HwButton, 14, 9, "Peek")});
    l.controls.push_back({{1716.0f, 172.0f}, hw(Kind::HwButton, 8, 3, "Global|Utility")});
    l.controls.push_back({{1716.0f, 216.0f}, hw(Kind::HwButton, 9, 8, "Multi|Undo")});
    l.controls.push_back({{1716.0f, 260.0f}, hw(Kind::HwButton, 10, 13, "Matrix|Compare")});
    // This button is the only one given lamp -1, a number outside the lamps' range from 0; the
    // others each name a lamp of their own.
    l.controls.push_back({{1716.0f, 304.0f}, hw(Kind::HwButton, 7, -1, "Sphorm|Recall")});
    l.controls.push_back({{1716.0f, 348.0f}, hw(Kind::HwButton, 11, 18, "Sound|Store")});
    l.controls.push_back({{1716.0f, 392.0f}, hw(Kind::HwButton, 12, 19, "Shift|")});
    // The key stops in the middle of a word. Keys are lookup text, not captions, so they have to
    // repeat the parameter name as it is stored; completing the word would make a different key.
    // The same holds for the other cut names in these layouts.
    l.controls.push_back({{410.0f, 528.0f}, k(Kind::Rotary, "Routing & Effects/Filter Routi", "")});
    l.controls.push_back({{604.0f, 515.0f}, group("flt", {{"1", "1"}, {"2", "2"}})});
    l.controls.push_back({{730.0f, 526.0f}, k(Kind::RedKnob, "Filter {flt}/Cutoff", "Cutoff")});
    l.controls.push_back({{874.0f, 525.0f}, dual("Filter {flt}/Resonance", "Filter {flt}/Key Track", "Resonance", "Keytrack")});
    l.controls.push_back({{970.0f, 525.0f}, k(Kind::Knob, "Filter {flt}/Type", "Type")});
    l.controls.push_back({{1060.0f, 525.0f}, dual("Filter {flt}/Env Mod", "Filter {flt}/Vel Mod", "Env", "Velo")});
    l.controls.push_back({{1156.0f, 525.0f}, dual("Filter {flt}/Pan", "Filter {flt}/Drive", "Pan", "Drive")});
    l.controls.push_back({{1250.0f, 525.0f}, k(Kind::Edit, "Filter {flt}", "Edit")});
    l.controls.push_back({{1400.0f, 525.0f}, dual("Amplifier/Volume", "Amplifier/Velocity", "Volume", "Velo")});
    l.controls.push_back({{1490.0f, 525.0f}, k(Kind::Edit, "Amplifier", "Edit")});
    // FX 1 and FX 2 live in one parameter group, so the group name alone cannot tell these two
    // buttons apart. The part after the bar does that.
    l.controls.push_back({{1600.0f, 525.0f}, k(Kind::Edit, "Routing & Effects|FX1", "Edit")});
    l.controls.push_back({{1716.0f, 525.0f}, k(Kind::Edit, "Routing & Effects|FX2", "Edit")});
    // Two envelopes are shown side by side from a single selector. With the first member of group
    // "env" chosen, {env.0} is "Filter Envelope" and {env.1} is "Amp Envelope", so this knob edits
    // "Filter Envelope/Attack" and the one four places on edits "Amp Envelope/Attack".
    l.controls.push_back({{734.0f, 702.0f}, dual("{env.0}/Attack", "{env.0}/Att Level", "Attack", "Level")});
    l.controls.push_back({{826.0f, 702.0f}, dual("{env.0}/Decay", "{env.0}/Decay 2", "Decay", "Decay 2")});
    l.controls.push_back({{920.0f, 702.0f}, dual("{env.0}/Sustain", "{env.0}/Sustain 2", "Sustain", "Sustain 2")});
    l.controls.push_back({{1014.0f, 702.0f}, dual("{env.0}/Release", "{env.0}/Mode", "Release", "Mode")});
    l.controls.push_back({{1106.0f, 702.0f}, dual("{env.1}/Attack", "{env.1}/Att Level", "Attack", "Level")});
    l.controls.push_back({{1200.0f, 702.0f}, dual("{env.1}/Decay", "{env.1}/Decay 2", "Decay", "Decay 2")});
    l.controls.push_back({{1294.0f, 702.0f}, dual("{env.1}/Sustain", "{env.1}/Sustain 2", "Sustain", "Sustain 2")});
    l.controls.push_back({{1386.0f, 702.0f}, dual("{env.1}/Release", "{env.1}/Mode", "Release", "Mode")});
    // Each member holds two group names joined by a tilde, in the order the .0 and .1 placeholders
    // pick them. Swapping the halves would swap the left and right knobs while the caption still
    // read "Filter / Amp".
    l.controls.push_back({{1452.0f, 690.0f}, group("env", {{"Filter Envelope~Amp Envelope", "Filter / Amp"}, {"Envelope 3~Envelope 4", "Env 3 / 4"}})});
    // Eight picks numbered 0 to 7 but captioned 1 to 8. Their x positions repeat those of the
    // eight envelope knobs above, so the columns line up. The two Page buttons step by 8, the
    // number of picks, so one press moves a full set of programs.
    l.controls.push_back({{734.0f, 840.0f}, num(Kind::Pick, 0, "1")});
    l.controls.push_back({{826.0f, 840.0f}, num(Kind::Pick, 1, "2")});
    l.controls.push_back({{920.0f, 840.0f}, num(Kind::Pick, 2, "3")});
    l.controls.push_back({{1014.0f, 840.0f}, num(Kind::Pick, 3, "4")});
    l.controls.push_back({{1106.0f, 840.0f}, num(Kind::Pick, 4, "5")});
    l.controls.push_back({{1200.0f, 840.0f}, num(Kind::Pick, 5, "6")});
    l.controls.push_back({{1294.0f, 840.0f}, num(Kind::Pick, 6, "7")});
    l.controls.push_back({{1386.0f, 840.0f}, num(Kind::Pick, 7, "8")});
    l.controls.push_back({{1478.0f, 840.0f}, num(Kind::Page, -8, "Prev 8")});
    l.controls.push_back({{1610.0f, 650.0f}, opts(Kind::Choice, "Arpeggiator/Mode", "", {{3, "Hold"}, {2, "One Shot"}, {1, "On"}, {0, "Off"}})});
    l.controls.push_back({{1730.0f, 652.0f}, k(Kind::Edit, "Arpeggiator", "Edit")});
    l.controls.push_back({{1610.0f, 800.0f}, k(Kind::Stepper, "Arpeggiator/Pattern", "Pattern")});
    l.controls.push_back({{1716.0f, 760.0f}, k(Kind::Knob, "Arpeggiator/Clock", "Tempo")});
    l.controls.push_back({{1730.0f, 846.0f}, num(Kind::Page, 8, "Next 8")});
    l.controls.push_back({{264.0f, 790.0f}, enc(6, "System Volume")});
    return l;
}

// The opposite approach to quillon_layout: sections hold rows and no control has a coordinate. The
// plates form a grid with a margin of 16 and gaps of 12: 240 + 12 = 252 starts the first column,
// and 1700 - 16 = 1684 ends the last. Resizing one plate means adjusting its neighbours by hand.
hwpanel::Layout pelloria_layout() {
    hwpanel::Layout l;
    l.size = {1700, 640};
    l.offset = {0, 0};
    l.side_rect = {{16, 16}, {240, 624}};
    // The side column is filled row by row from the top, in push order, and belongs to side_rect
    // instead of to a titled section.
    l.side.push_back({k(Kind::BigKnob, "Amplifier/Volume", "Volume"), k(Kind::Knob, "Amplifier/Pan", "Pan")});
    l.side.push_back({k(Kind::Knob, "Amplifier/Velocity", "Velocity"), k(Kind::Knob, "Amplifier/Keytrack", "Keytrack")});
    l.side.push_back({k(Kind::Stepper, "Glide/Type", "Glide"), k(Kind::Stepper, "Glide/Mode", "Glide mode")});
    l.side.push_back({k(Kind::Switch, "Effects/Chorus Enabl", "Chorus"), k(Kind::Stepper, "Arpeggiator/Mode", "Arpeggiator")});
    l.sections.push_back({"OSCILLATOR 1", {}, {{252, 16}, {560, 212}}, 0});
    // Rows are added through sections.back(), so they go to whichever section was pushed last. A
    // new section must be inserted before another section's push or after its final row; placed in
    // between, it would take over the remaining rows.
    l.sections.back().rows.push_back({k(Kind::Stepper, "Oscillator 1/Octave", "Octave"), k(Kind::Knob, "Oscillator 1/Semi", "Semitone"), k(Kind::Knob, "Oscillator 1/Detune", "Detune")});
    l.sections.back().rows.push_back({k(Kind::Knob, "Oscillator 1/Bend Range", "Bend"), k(Kind::Knob, "Oscillator 1/Key Track", "Keytrack")});
    l.sections.push_back({"OSCILLATOR 2", {}, {{572, 16}, {940, 212}}, 0});
    l.sections.back().rows.push_back({k(Kind::Stepper, "Oscillator 2/Octave", "Octave"), k(Kind::Knob, "Oscillator 2/Semi", "Semitone"), k(Kind::Knob, "Oscillator 2/Detune", "Detune"), k(Kind::Switch, "Oscillator 2/Sync", "Sync")});
    l.sections.back().rows.push_back({k(Kind::Knob, "Oscillator 2/Bend Range", "Bend"), k(Kind::Knob, "Oscillator 2/Key Track", "Keytrack"), k(Kind::Switch, "Oscillator 2/Link", "Link")});
    l.sections.push_back({"WAVES", {}, {{952, 16}, {1400, 212}}, 0});
    l.sections.back().rows.push_back({k(Kind::BigKnob, "Oscillators & Waves/Wave", "Wavetable"), k(Kind::Knob, "Wave 1/W1 Start W", "Wave 1"), k(Kind::Knob, "Wave 1/W1 Start P", "Start pos"), k(Kind::Knob, "Wave 1/W1 Env Amt", "Env amt"), k(Kind::Knob, "Wave 1/W1 Key trk", "Keytrack")});
    l.sections.back().rows.push_back({k(Kind::Knob, "Wave 2/W2 Start W", "Wave 2"), k(Kind::Knob, "Wave 2/W2 Start P", "Start pos"), k(Kind::Knob, "Wave 2/W2 Env Amt", "Env amt"), k(Kind::Knob, "Wave 2/W2 Key trk", "Keytrack"), k(Kind::Switch, "Wave 2/W2 Link", "Link")});
    l.sections.push_back({"MIXER", {}, {{1412, 16}, {1684, 212}}, 1});
    l.sections.back().rows.push_back({k(Kind::Knob, "Mixer/W1", "Wave 1"), k(Kind::Knob, "Mixer/W2", "Wave 2")});
    l.sections.back().rows.push_back({k(Kind::Knob, "Mixer/Ring Mod", "Ring mod"), k(Kind::Knob, "Mixer/Noise", "Noise")});
    l.sections.push_back({"FILTER 1", {}, {{252, 224}, {700, 420}}, 0});
    l.sections.back().rows.push_back({k(Kind::BigKnob, "Filter 1/Cutoff", "Cutoff"), k(Kind::Knob, "Filter 1/Resonance", "Resonance"), k(Kind::Stepper, "Filter 1/Type", "Type")});
    l.sections.back().rows.push_back({k(Kind::Knob, "Filter 1/Key Track", "Keytrack"), k(Kind::Knob, "Filter 1/Env Amt", "Env amt"), k(Kind::Knob, "Filter 1/Env Vel Amt", "Env velocity")});
    l.sections.push_back({"FILTER 2", {}, {{712, 224}, {900, 420}}, 1});
    l.sections.back().rows.push_back({k(Kind::Knob, "Filter 2/Cutoff", "Cutoff"), k(Kind::Stepper, "Filter 2/Type", "Type")});
    l.sections.back().rows.push_back({k(Kind::Knob, "Filter 2/Key Track", "Keytrack")});
    l.sections.push_back({"LFO 1", {}, {{912, 224}, {1290, 420}}, 0});
    l.sections.back().rows.push_back({k(Kind::Knob, "LFO 1/Rate", "Rate"), k(Kind::Stepper, "LFO 1/Shape", "Shape"), k(Kind::Knob, "LFO 1/Delay", "Delay")});
    l.sections.back().rows.push_back({k(Kind::Stepper, "LFO 1/Sync", "Sync"), k(Kind::Knob, "LFO 1/Symmetry", "Symmetry"), k(Kind::Knob, "LFO 1/Humanize", "Humanize")});
    l.sections.push_back({"LFO 2", {}, {{1302, 224}, {1684, 420}}, 0});
    l.sections.back().rows.push_back({k(Kind::Knob, "LFO 2/Rate", "Rate"), k(Kind::Stepper, "LFO 2/Shape", "Shape"), k(Kind::Knob, "LFO 2/Delay", "Delay"), k(Kind::Knob, "LFO 2/Phase", "Phase")});
    l.sections.back().rows.push_back({k(Kind::Stepper, "LFO 2/Sync", "Sync"), k(Kind::Knob, "LFO 2/Symmetry", "Symmetry"), k(Kind::Knob, "LFO 2/Humanize", "Humanize")});
    l.sections.push_back({"FILTER ENVELOPE", {}, {{252, 432}, {700, 624}}, 0});
    l.sections.back().rows.push_back({k(Kind::BigKnob, "Filter Envelope/Env Att", "Attack"), k(Kind::BigKnob, "Filter Envelope/Env Decay", "Decay"), k(Kind::BigKnob, "Filter Envelope/Env Sus", "Sustain"), k(Kind::BigKnob, "Filter Envelope/Env Rel", "Release"), k(Kind::Stepper, "Filter Envelope/Env Trigger", "Trigger")});
    l.sections.push_back({"AMPLIFIER ENVELOPE", {}, {{712, 432}, {1160, 624}}, 0});
    l.sections.back().rows.push_back({k(Kind::BigKnob, "Amp Envelope/Attack", "Attack"), k(Kind::BigKnob, "Amp Envelope/Decay", "Decay"), k(Kind::BigKnob, "Amp Envelope/Sustain", "Sustain"), k(Kind::BigKnob, "Amp Envelope/Release", "Release"), k(Kind::Stepper, "Amp Envelope/Trigger", "Trigger")});
    l.sections.push_back({"FREE ENVELOPE", {}, {{1172, 432}, {1684, 624}}, 1});
    // The two rows pair up by column: Time 1 above Level 1, and so on to Release above its level.
    // Trigger has no counterpart, so it comes last in the first row, where it leaves the other
    // columns' order undisturbed.
    l.sections.back().rows.push_back({k(Kind::Knob, "Free Envelope/Time 1", "Time 1"), k(Kind::Knob, "Free Envelope/Time 2", "Time 2"), k(Kind::Knob, "Free Envelope/Time 3", "Time 3"), k(Kind::Knob, "Free Envelope/Rel Time", "Release"), k(Kind::Stepper, "Free Envelope/Trigger", "Trigger")});
    l.sections.back().rows.push_back({k(Kind::Knob, "Free Envelope/Level 1", "Level 1"), k(Kind::Knob, "Free Envelope/Level 2", "Level 2"), k(Kind::Knob, "Free Envelope/Level 3", "Level 3"), k(Kind::Knob, "Free Envelope/Rel Level", "Rel level")});
    return l;
}

// Placed by coordinates with no offset, because nord_under and nord_deco paint in the same 2000 by
// 900 space. The left and bottom areas have no plates: the controls there stand directly on the
// painted ground, among the legends and dummy buttons of nord_deco.
hwpanel::Layout tarnfell_layout() {
    hwpanel::Layout l;
    l.size = {2000, 900};
    l.offset = {0, 0};
    l.display = gui::Rect{{200, 470}, {360, 540}};
    l.sections.push_back({"lfo1", {}, {{560, 50}, {1010, 250}}, 0});
    l.sections.push_back({"lfo2/arpeggiator", {}, {{560, 260}, {1010, 460}}, 0});
    l.sections.push_back({"mod env", {}, {{560, 470}, {1010, 670}}, 0});
    l.sections.push_back({"oscillators", {}, {{1020, 50}, {1440, 670}}, 0});
    l.sections.push_back({"amplifier", {}, {{1450, 50}, {1950, 250}}, 0});
    l.sections.push_back({"filter", {}, {{1450, 260}, {1950, 670}}, 0});
    l.controls.push_back({{622.0f, 160.0f}, k(Kind::Knob, "LFO 1/Rate", "Rate")});
    // The numbers jump because the captions follow the panel's printed order while the values are
    // the stored ones. "Random" comes first and is stored as 4, "Saw" comes last and is stored as
    // 1.
    l.controls.push_back({{740.0f, 162.0f}, opts(Kind::Cycle, "LFO 1/Waveform", "", {{4, "Random"}, {2, "Triangle"}, {0, "S/H"}, {3, "Square"}, {1, "Saw"}})});
    l.controls.push_back({{855.0f, 162.0f}, opts(Kind::Cycle, "LFO 1/Dest", "", {{4, "FM"}, {2, "Osc 2"}, {0, "PW"}, {3, "Osc 1+2"}, {1, "Filter"}})});
    l.controls.push_back({{955.0f, 160.0f}, k(Kind::Knob, "LFO 1/Level", "Amount")});
    l.controls.push_back({{622.0f, 365.0f}, k(Kind::Knob, "LFO 2/Rate", "Rate")});
    // Two buttons edit the one parameter "LFO 2/Dest". This one offers values 4, 3 and 7 and the
    // next offers 6, 1, 0, 2 and 5, so together they cover 0 to 7 without overlap. Choosing "Up"
    // on the second replaces "Filter" on the first, because there is a single value behind both.
    l.controls.push_back({{740.0f, 380.0f}, opts(Kind::Cycle, "LFO 2/Dest", "", {{4, "Osc 1+2"}, {3, "Amp"}, {7, "Filter"}})});
    l.controls.push_back({{855.0f, 372.0f}, opts(Kind::Cycle, "LFO 2/Dest", "Arp", {{6, "Echo"}, {1, "Up"}, {0, "Down"}, {2, "Up&Down"}, {5, "Random"}})});
    l.controls.push_back({{955.0f, 365.0f}, k(Kind::Knob, "LFO 2/Arp Range", "Amt/Arp range")});
    l.controls.push_back({{622.0f, 575.0f}, k(Kind::Knob, "Mod Env/A", "Attack")});
    l.controls.push_back({{722.0f, 575.0f}, k(Kind::Knob, "Mod Env/D", "Decay")});
    l.controls.push_back({{848.0f, 585.0f}, opts(Kind::Cycle, "Modulation/Env Dest", "", {{1, "FM"}, {2, "PW"}, {0, "Osc 2"}})});
    l.controls.push_back({{955.0f, 575.0f}, k(Kind::Knob, "Mod Env/Level", "Amount")});
    l.controls.push_back({{1100.0f, 205.0f}, opts(Kind::Cycle, "Oscillator 1/Waveform", "Osc 1", {{3, "Sine"}, {2, "Triangle"}, {1, "Saw"}, {0, "Pulse"}})});
    l.controls.push_back({{1232.0f, 190.0f}, k(Kind::BigKnob, "Oscillator 2/Pitch", "Semitones")});
    l.controls.push_back({{1362.0f, 205.0f}, opts(Kind::Cycle, "Oscillator 2/Waveform", "Osc 2", {{2, "Triangle"}, {1, "Saw"}, {0, "Pulse"}, {3, "Noise"}})});
    l.controls.push_back({{1100.0f, 405.0f}, k(Kind::Knob, "Oscillator 1/Fm Depth", "FM amount")});
    l.controls.push_back({{1232.0f, 405.0f}, k(Kind::Knob, "Oscillator 2/Pitch Fine", "Fine tune")});
    l.controls.push_back({{1362.0f, 412.0f}, k(Kind::Switch, "Oscillator 2/Keytrack", "KBD track")});
    l.controls.push_back({{1100.0f, 580.0f}, k(Kind::Knob, "Oscillator Common/Pw", "Pulse width")});
    l.controls.push_back({{1232.0f, 592.0f}, k(Kind::Switch, "Oscillator Common/Sync 1+2", "Sync")});
    // Position decides the plate, not the key: Mix belongs to the Amplifier group by name, yet
    // 1362, 580 lies inside the oscillators plate. The envelope destination on the mod env plate
    // likewise has a key from another group.
    l.controls.push_back({{1362.0f, 580.0f}, k(Kind::Knob, "Amplifier/Mix", "Mix")});
    l.controls.push_back({{1515.0f, 160.0f}, k(Kind::Knob, "Amp Env/A", "Attack")});
    l.controls.push_back({{1610.0f, 160.0f}, k(Kind::Knob, "Amp Env/D", "Decay")});
    l.controls.push_back({{1705.0f, 160.0f}, k(Kind::Knob, "Amp Env/S", "Sustain")});
    l.controls.push_back({{1800.0f, 160.0f}, k(Kind::Knob, "Amp Env/R", "Release")});
    l.controls.push_back({{1895.0f, 160.0f}, k(Kind::Knob, "Amplifier/Gain", "Gain")});
    l.controls.push_back({{1515.0f, 380.0f}, k(Kind::Knob, "Filter Env/A", "Attack")});
    l.controls.push_back({{1610.0f, 380.0f}, k(Kind::Knob, "Filter Env/D", "Decay")});
    l.controls.push_back({{1705.0f, 380.0f}, k(Kind::Knob, "Filter Env/S", "Sustain")});
    l.controls.push_back({{1800.0f, 380.0f}, k(Kind::Knob, "Filter Env/R", "Release")});
    l.controls.push_back({{1888.0f, 388.0f}, opts(Kind::Cycle, "Filter/Type", "Filter type", {{2, "HP 24"}, {1, "LP 24"}, {0, "LP 12"}, {3, "BP"}, {4, "Notch+LP"}, {5, "Notch"}})});
    l.controls.push_back({{1515.0f, 585.0f}, k(Kind::BigKnob, "Filter/Cutoff", "Frequency")});
    l.controls.push_back({{1612.0f, 595.0f}, k(Kind::Knob, "Filter/Resonance", "Resonance")});
    l.controls.push_back({{1712.0f, 595.0f}, k(Kind::Knob, "Filter/Env Amt", "Envelope amount")});
    l.controls.push_back({{1800.0f, 605.0f}, k(Kind::Switch, "Filter/Velocity", "Velocity")});
    l.controls.push_back({{1888.0f, 600.0f}, opts(Kind::Cycle, "Filter/Keytrack", "KBD track", {{3, "Full"}, {2, "2/3"}, {1, "1/3"}, {0, "Off"}})});
    l.controls.push_back({{1895.0f, 505.0f}, k(Kind::Switch, "Filter/Dist", "Distortion")});
    // The two program steps sit at y 476 and 532, between the triangles that nord_deco paints at
    // about 457 and 559. They have no captions of their own, so the triangles are what show the
    // direction.
    l.controls.push_back({{110.0f, 476.0f}, num(Kind::Page, 1, "")});
    l.controls.push_back({{110.0f, 532.0f}, num(Kind::Page, -1, "")});
    // Stored values 0 to 4 read as octaves -2 to +2, so the middle lamp is 2 and not 0. The two
    // Nudge buttons below change the same key by one: from 2 a press on the right one gives 3 and
    // lights "+1".
    l.controls.push_back({{150.0f, 662.0f}, opts(Kind::Leds, "Patch Common/Octave", "", {{0, "-2"}, {1, "-1"}, {2, "0"}, {3, "+1"}, {4, "+2"}})});
    l.controls.push_back({{110.0f, 710.0f}, num(Kind::Nudge, -1, "", "Patch Common/Octave")});
    l.controls.push_back({{190.0f, 710.0f}, num(Kind::Nudge, 1, "", "Patch Common/Octave")});
    l.controls.push_back({{600.0f, 790.0f}, k(Kind::Switch, "Patch Common/Unison", "Unison")});
    l.controls.push_back({{700.0f, 790.0f}, opts(Kind::Cycle, "Patch Common/Voice Mode", "Special", {{2, "Poly"}, {1, "Legato"}, {0, "Mono"}})});
    l.controls.push_back({{830.0f, 778.0f}, k(Kind::Knob, "Patch Common/Glide", "Portamento")});
    l.controls.push_back({{830.0f, 862.0f}, k(Kind::Switch, "Patch Common/Auto", "Auto")});
    l.controls.push_back({{955.0f, 790.0f}, opts(Kind::Cycle, "Modulation/Wheel Dest", "Wheel", {{4, "Morph"}, {2, "Osc 2"}, {0, "Filter"}, {3, "LFO 1"}, {1, "FM"}})});
    return l;
}

// Sections and rows again, as in pelloria_layout, with the same gaps of 12 between plates. The
// lower half uses faders for filter and amplifier, so those rows hold many narrow controls and
// each section has a single row.
hwpanel::Layout kd7521_layout() {
    hwpanel::Layout l;
    l.size = {1600, 440};
    l.offset = {0, 0};
    l.side_rect = {{16, 16}, {220, 424}};
    l.side.push_back({k(Kind::Knob, "Play Mode/Glide Time", "Portamento")});
    l.side.push_back({k(Kind::Knob, "Tone Control/Ctrl Bass", "Bass"), k(Kind::Knob, "Tone Control/Ctrl Treble", "Treble")});
    l.sections.push_back({"LFO", {}, {{232, 16}, {520, 212}}, 0});
    // Both LFOs have a parameter called Rate in the same group. The number after # tells them
    // apart and counts from 0, so #0 carries the caption "LFO 1 rate" and #1 "LFO 2 rate".
    l.sections.back().rows.push_back({k(Kind::Knob, "LFO/Rate#0", "LFO 1 rate"), k(Kind::Knob, "LFO/Fade", "Fade")});
    l.sections.back().rows.push_back({k(Kind::Knob, "LFO/Rate#1", "LFO 2 rate"), k(Kind::Knob, "LFO/Osc Lfo1 Dep", "Osc depth"), k(Kind::Knob, "LFO/Pitch Lfo2 D", "Pitch depth")});
    l.sections.push_back({"OSCILLATOR", {}, {{532, 16}, {1060, 212}}, 0});
    // The gap divides the first oscillator's two knobs from the second's four. The row below also
    // places its gap after two knobs, which keeps the break in line.
    l.sections.back().rows.push_back({k(Kind::Knob, "Oscillator 1/Ctrl 1", "Osc 1 ctrl 1"), k(Kind::Knob, "Oscillator 1/Ctrl 2", "Osc 1 ctrl 2"), gap(18), k(Kind::Knob, "Oscillator 2/Range", "Osc 2 range"), k(Kind::Knob, "Oscillator 2/Fine", "Fine"), k(Kind::Knob, "Oscillator 2/Ctrl1", "Osc 2 ctrl 1"), k(Kind::Knob, "Oscillator 2/Ctrl2", "Osc 2 ctrl 2")});
    l.sections.back().rows.push_back({k(Kind::Knob, "Osc Common/Cross Mod De", "Cross mod"), k(Kind::Knob, "Osc Common/Balance", "Balance"), gap(18), k(Kind::Knob, "Pitch Envelope/Depth", "Pitch env"), k(Kind::Knob, "Pitch Envelope/Attack", "Attack"), k(Kind::Knob, "Pitch Envelope/Decay", "Decay")});
    l.sections.push_back({"EFFECTS", {}, {{1072, 16}, {1584, 212}}, 0});
    l.sections.back().rows.push_back({k(Kind::Knob, "Chorus/Multi-Fx Lev", "Multi FX")});
    l.sections.back().rows.push_back({k(Kind::Knob, "Delay/Time", "Delay time"), k(Kind::Knob, "Delay/Feedback", "Feedback"), k(Kind::Knob, "Delay/Level", "Delay level")});
    l.sections.push_back({"FILTER", {}, {{232, 224}, {900, 424}}, 0});
    l.sections.back().rows.push_back({k(Kind::Fader, "Filter/Flt Cutoff F", "Cutoff"), k(Kind::Fader, "Filter/Flt Reso", "Reso"), k(Kind::Fader, "Filter/Flt Key Foll", "Key follow"), k(Kind::Fader, "Filter/Flt Lfo1 Dep", "LFO 1"), k(Kind::Fader, "Filter/Flt Lfo2 Dep", "LFO 2"), k(Kind::Fader, "Filter/Flt Env Dept", "Env depth"), gap(10), k(Kind::Fader, "Filter Envelope/Flt Env Att", "A"), k(Kind::Fader, "Filter Envelope/Flt Env Dec", "D"), k(Kind::Fader, "Filter Envelope/Flt Env Sus", "S"), k(Kind::Fader, "Filter Envelope/Flt Env Rel", "R")});
    l.sections.push_back({"AMP", {}, {{912, 224}, {1584, 424}}, 0});
    l.sections.back().rows.push_back({k(Kind::Fader, "Amplifier/Level", "Level"), k(Kind::Fader, "Amplifier/Lfo1 Depth", "LFO 1"), k(Kind::Fader, "Amplifier/Lfo2 Depth", "LFO 2"), gap(10), k(Kind::Fader, "Amp Envelope/Attack", "A"), k(Kind::Fader, "Amp Envelope/Decay", "D"), k(Kind::Fader, "Amp Envelope/Sustain", "S"), k(Kind::Fader, "Amp Envelope/Release", "R")});
    return l;
}

// Free placement over a picture, with no sections at all. The size has to equal the rectangle
// doriv_under paints, and the control centres recur as x positions in doriv_deco's legends. The
// keys are bare words without a group, unlike the record keys of the other layouts.
hwpanel::Layout doriv_layout() {
    hwpanel::Layout l;
    l.size = {1400, 601};
    l.offset = {0, 0};
    l.display = gui::Rect{{368, 456}, {560, 516}};
    l.controls.push_back({{120.0f, 486.0f}, k(Kind::Switch, "limit", "Limit")});
    l.controls.push_back({{232.0f, 468.5f}, k(Kind::Stepper, "analog", "Analog")});
    l.controls.push_back({{789.3f, 267.5f}, k(Kind::BigKnob, "peak", "Peak Reduction")});
    l.controls.push_back({{965.1f, 267.9f}, k(Kind::BigKnob, "gain", "Gain")});
    l.controls.push_back({{1130.7f, 279.1f}, k(Kind::Knob, "hf", "HF")});
    l.controls.push_back({{1221.1f, 278.9f}, k(Kind::Knob, "mix", "Mix")});
    l.controls.push_back({{1312.0f, 279.3f}, k(Kind::Knob, "trim", "Trim")});
    return l;
}
}  // namespace

namespace {

using gui::Rgba;
using hwpanel::Anchor;

// Repackages a Deco for the general drawing calls of hwpanel. Order matters, since the fields are
// filled by position. The result is meant for the call at hand; it holds nothing beyond what the
// Deco already has.
hwpanel::Gfx gfx(const hwpanel::Deco& d) { return {d.painter, d.origin, d.scale, d.ctx}; }

void say(const hwpanel::Deco& d, std::string_view t, float x, float y, float size, Rgba c, Anchor a = Anchor::CentreCentre) {
    hwpanel::text(gfx(d), t, std::max(size * d.scale, 4.0f), c, d.at(x, y), a);
}
// Imitates a heavier weight by drawing the same text several times at slightly different x
// positions, for instance 1560, 1560.7 and 1561.4. The shifts are layout units, so the strokes
// thicken with the panel. Opaque colours suit it, as a translucent one would build up where the
// copies overlap.
void bold(const hwpanel::Deco& d, std::string_view t, std::initializer_list<float> xs, float y, float size, Rgba c) {
    for (float x : xs) say(d, t, x, y, size, c);
}
void fill(const hwpanel::Deco& d, float x0, float y0, float x1, float y1, float r, Rgba c) {
    d.painter.rect_filled({d.at(x0, y0), d.at(x1, y1)}, gui::Corners::same(std::min(std::floor(r * d.scale), 255.0f)), c);
}
// The stroke is centred on the rectangle's edge: a width of 2.2 reaches 1.1 units outside the
// given corners and 1.1 inside. Contents that should clear the frame need that margin.
void frame(const hwpanel::Deco& d, float x0, float y0, float x1, float y1, float r, float w, Rgba c) {
    d.painter.rect_stroke({d.at(x0, y0), d.at(x1, y1)}, gui::Corners::same(std::min(std::floor(r * d.scale), 255.0f)),
                          {w * d.scale, c}, gui::StrokeKind::Middle);
}
void line(const hwpanel::Deco& d, float x0, float y0, float x1, float y1, float w, Rgba c) {
    d.painter.line(d.at(x0, y0), d.at(x1, y1), {w * d.scale, c});
}
// The points must describe a convex shape and follow its outline in order, because they are handed
// to the convex fill unchecked. Only their position is transformed; the list keeps its order.
void poly(const hwpanel::Deco& d, std::initializer_list<gui::Vec2> pts, Rgba c) {
    std::vector<gui::Vec2> out;
    for (const gui::Vec2& q : pts) out.push_back(d.at(q.x, q.y));
    d.painter.convex(out, c);
}
// Approximates the curve by 48 points, one every 7.5 degrees. The last is at 352.5 degrees, so the
// start is not repeated and the outline relies on the closing flag. A width above 0 draws an
// outline; the default of 0 fills the shape instead.
void ellipse(const hwpanel::Deco& d, float cx, float cy, float rx, float ry, Rgba c, float width = 0) {
    std::vector<gui::Vec2> pts;
    for (int i = 0; i < 48; ++i) {
        const float a = 6.2831853f * float(i) / 48.0f;
        pts.push_back(d.at(cx + std::cos(a) * rx, cy + std::sin(a) * ry));
    }
    if (width > 0) d.painter.polyline(pts, {width * d.scale, c}, true);
    else d.painter.convex(pts, c);
}
// Paints a button at rest with no Control behind it. Such buttons complete the picture of the
// front but take no clicks, so turning one into a working button means adding it to the layout and
// removing it here.
void key(const hwpanel::Deco& d, float x, float y) {
    const gui::Vec2 c = d.at(x, y);
    hwpanel::button(gfx(d), *d.face, false, false, false, false, c.x, c.y);
}

}  // namespace

// Paints the parts of the front that the layout has no controls for: the master knob, the
// performance buttons, the wheels and the lettering. All of it is fixed and shows no state of the
// machine. Within each item later shapes cover earlier ones, so the order of the fills matters.
void nord_deco(const hwpanel::Deco& d) {
    const Rgba L = Rgba::rgb(232, 234, 244), G = Rgba::rgb(176, 180, 205), red = Rgba::rgb(232, 80, 70);
    say(d, "master", 110, 40, 13, L);
    say(d, "level", 110, 57, 13, L);
    hwpanel::knob_angle(gfx(d), *d.face, {d.face->knob_cap, d.face->knob_pointer}, true, 110, 100, 22, 300);
    say(d, "Velocity/Morph", 170, 150, 12, L);
    struct Row {
        float y;
        const char *first, *second;
        bool led;
    };
    // The buttons stand 54 units apart, from 186 to 402. A row with one caption carries an empty
    // string as its second, never a null pointer, because the test below reads its first character
    // to decide whether to print it.
    for (const Row& r : {Row{186, "ASSIGN", "", true}, Row{240, "CLEAR", "", false}, Row{294, "KBD SPLIT", "", true},
                         Row{348, "SPLIT POINT", "PERF. MODE", false}, Row{402, "MANUAL", "", false}}) {
        key(d, 110, r.y);
        if (r.led) hwpanel::led(gfx(d), *d.face, false, 132, r.y - 10);
        say(d, r.first, 140, r.y - 2, 9.5f, G, Anchor::LeftCentre);
        if (*r.second) say(d, r.second, 140, r.y + 11, 9.5f, G, Anchor::LeftCentre);
    }
    say(d, "program", 280, 452, 15, L);
    poly(d, {{110, 452}, {102, 462}, {118, 462}}, L);
    poly(d, {{102, 554}, {118, 554}, {110, 564}}, L);
    // Three layers build the key: a dark surround, the red face inside it and a lighter strip
    // along its top edge. Drawn in another order, the face would hide the strip.
    fill(d, 402, 492, 458, 518, 3, Rgba::rgb(30, 6, 8));
    fill(d, 404, 493, 456, 515, 3, Rgba::rgb(214, 52, 46));
    fill(d, 406, 494, 454, 501, 2, Rgba::rgb(240, 110, 100));
    say(d, "STORE", 430, 534, 10, L);
    static const char* const LEGENDS[] = {"TUNE", "OUT MODE", "LOCAL", "PROG. CTRL"};
    // Columns are 100 units apart. For k = 2 the letter is C at x 328, the button is at 310 and
    // the legend is "LOCAL". Only the first lamp is painted lit, whatever the machine does. Inside
    // the loop k is the counter and hides the control builder of that name.
    for (int k = 0; k < 4; ++k) {
        const float x = 110 + 100 * float(k);
        say(d, std::string(1, char('A' + k)), 128 + 100 * float(k), 584, 13, L);
        hwpanel::led(gfx(d), *d.face, k == 0, 114 + 100 * float(k), 588);
        key(d, x, 612);
        say(d, LEGENDS[k], x, 634, 8.5f, red);
    }
    say(d, "OCT SHIFT", 150, 744, 10, L);
    // The bender is a dark recess, a wooden block and a lighter strip along its top; the wheel
    // below follows the same pattern with its highlight on the left side.
    fill(d, 226, 760, 344, 812, 6, Rgba::rgb(18, 16, 30));
    fill(d, 234, 770, 336, 802, 4, Rgba::rgb(196, 120, 52));
    fill(d, 234, 770, 336, 780, 4, Rgba::rgb(232, 168, 96));
    say(d, "Pitch bend", 285, 830, 12, L);
    fill(d, 392, 740, 436, 874, 8, Rgba::rgb(18, 16, 30));
    fill(d, 400, 752, 428, 862, 12, Rgba::rgb(150, 152, 158));
    fill(d, 402, 760, 414, 854, 8, Rgba::rgb(196, 198, 204));
    key(d, 500, 836);
    say(d, "SHIFT", 500, 860, 10, L);
    say(d, "2 0   V O I C E S   \u00B7   V I R T U A L   A N A L O G   L E A D   S Y N T H E S I Z E R   E M U L A T I O N",
        1485, 700, 10, L);
    bold(d, "tarn fell 2X", {1560, 1560.7f, 1561.4f}, 790, 58, L);
    say(d, "ozmirel  \u00B7  tundrel studio pro", 1560, 842, 10, G);
}

// Everything here shares the shifted coordinates of quillon_layout, so shapes meet the real
// controls only while both keep their numbers. The frame from 1110 to 1470 surrounds the four
// instrument buttons, and the one from 1650 to 1790 surrounds the column of six at x 1716.
void q_deco(const hwpanel::Deco& d) {
    const Rgba T = d.face->title, P = d.face->paint_tint, Lb = d.face->label;
    fill(d, 198, 218, 214, 402, 3, Rgba::rgb(20, 18, 14));
    fill(d, 201, 222, 211, 398, 2, Rgba::rgb(46, 40, 30));
    fill(d, 201, 222, 211, 236, 2, Rgba::rgb(12, 10, 8));
    line(d, 199, 403, 213, 403, 1.2f, Rgba::rgb(255, 248, 200));
    line(d, 214.5f, 220, 214.5f, 402, 1, Rgba::rgb(255, 244, 170));
    poly(d, {{180, 410}, {194, 418}, {180, 426}}, T);
    say(d, "Card", 186, 438, 8, T, Anchor::CentreTop);
    frame(d, 1110, 124, 1470, 200, 6, 2.2f, T);
    ellipse(d, 1345, 276, 330, 66, T, 2.2f);
    // A filled hexagon in the title colour that reaches past the layout's display rectangle, 1130
    // to 1430 by 244 to 300, on all sides. It forms the display's surround and has to move with
    // it.
    poly(d, {{1040, 300}, {1080, 240}, {1460, 238}, {1490, 300}, {1440, 318}, {1100, 318}}, T);
    line(d, 1210, 318, 1210, 360, 2.2f, T);
    line(d, 1350, 318, 1350, 360, 2.2f, T);
    line(d, 1460, 404, 1640, 404, 1.6f, T);
    frame(d, 1650, 124, 1790, 420, 4, 2.2f, T);
    // Prints in reverse: the box takes the title colour and the text the body's paint colour, so
    // the letters look cut out. The text position is passed separately and is not derived from the
    // box, so both need changing when a box moves.
    auto boxed = [&](float x0, float y0, float x1, float y1, const char* t, float tx, float ty) {
        fill(d, x0, y0, x1, y1, 3, T);
        say(d, t, tx, ty, 8, P);
    };
    boxed(300, 474, 372, 498, "FILTER 1", 336, 486);
    boxed(450, 474, 510, 498, "PAN 1", 480, 486);
    boxed(300, 548, 372, 572, "FILTER 2", 336, 560);
    boxed(450, 548, 510, 572, "PAN 2", 480, 560);
    // The wires start and stop at the box edges, for example from 372, the right edge of the
    // filter boxes, to 450, the left edge of the pan boxes. The diagram is fixed print and does
    // not change with the routing parameter whose Rotary sits in the same section.
    line(d, 262, 486, 300, 486, 2, T);
    line(d, 262, 560, 300, 560, 2, T);
    line(d, 372, 486, 450, 486, 2, T);
    line(d, 372, 560, 450, 560, 2, T);
    boxed(520, 500, 560, 546, "AMP", 540, 523);
    line(d, 510, 486, 520, 510, 2, T);
    line(d, 510, 560, 520, 536, 2, T);
    ellipse(d, 264, 660, 13, 7.5f, Rgba::rgb(36, 32, 28));
    d.painter.circle_filled(d.at(286, 650), 3.4f * d.scale, d.face->led_on);
    say(d, "Power", 264, 672, 8.5f, Lb, Anchor::CentreTop);
    struct Lamp {
        float y;
        bool on;
        const char* text;
    };
    // The on flag is part of the drawing: "Sound" is painted lit and the other two dark regardless
    // of the machine's mode. Lamps that should follow the machine go through a control with a lamp
    // number, as hw() makes.
    for (const Lamp& l : {Lamp{812, false, "Pattern"}, Lamp{832, true, "Sound"}, Lamp{852, false, "Multi"}}) {
        d.painter.circle_filled(d.at(618, l.y), 3.4f * d.scale, l.on ? d.face->led_on : d.face->led_off);
        say(d, l.text, 628, l.y, 8, Lb, Anchor::LeftCentre);
    }
    for (int b = 0; b < 4; ++b)
        say(d, std::string("Book ") + char('A' + b), 760 + 184 * float(b), 868, 7.5f, Lb, Anchor::LeftCentre);
    line(d, 700, 815, 1430, 815, 1.6f, T);
    bold(d, "Q", {430, 430.8f, 431.6f}, 708, 150, T);
    say(d, "S Y N T H E S I Z E R", 430, 790, 10, T);
    bold(d, "quillon", {420, 420.6f}, 846, 40, T);
}

// Gain reduction in decibels that the next paint of the leveller shows; 0 means none and reduction
// is negative. Each thread has its own copy, so the value must be stored on the thread that
// paints, before doriv_deco runs. A value stored elsewhere would leave the meter at 0.
thread_local float DORIV_GR = 0.0f;

// Maps 0 to 1 onto a ramp from cyan through blue and violet to pink, blending linearly between
// neighbouring stops; alpha passes through unchanged. For x = 0.175 the segment is the first and t
// is 0.5, which gives red 105, green 197 (from 197.5, cut off) and blue 255.
gui::Rgba doriv_hue(std::uint8_t alpha, float x) {
    struct Stop {
        float at, r, g, b;
    };
    static constexpr Stop S[] = {{0.0f, 120, 235, 255}, {0.35f, 90, 160, 255}, {0.70f, 165, 110, 255}, {1.0f, 245, 100, 220}};
    x = std::clamp(x, 0.0f, 1.0f);
    // The segment is 0, 1 or 2, so seg + 1 stays within the four stops. A value exactly on a stop
    // belongs to the segment ending there: 0.35 gives t = 1 and so the second stop's colour. The
    // limits repeat the table's positions and must change with them.
    const int seg = x <= 0.35f ? 0 : x <= 0.70f ? 1 : 2;  // NaN: the last
    const Stop& lo = S[seg];
    const Stop& hi = S[seg + 1];
    // The lower bound on the divisor matters only if two stops are ever given the same position;
    // it then prevents a division by zero.
    const float t = (x - lo.at) / std::max(hi.at - lo.at, 0.000001f);
    // The order of arguments to min matters. With 255 first, a NaN compares false and 255 is
    // returned, so a NaN input ends as full white instead of reaching the conversion to an
    // integer, which is undefined for NaN.
    auto ch = [t](float a, float b) { return std::uint8_t(std::min(255.0f, std::trunc(a + (b - a) * t))); };
    return {ch(lo.r, hi.r), ch(lo.g, hi.g), ch(lo.b, hi.b), alpha};
}

// Values above 0 count as 0. Anything nearer to 0 than 0.05 is printed as plain 0.0, because
// formatting -0.04 with one decimal would give "-0.0" and the sign would flicker at rest. A
// reading of -6.27 gives "-6.3 dB".
std::string doriv_readout(float gr) {
    const float g = std::min(gr, 0.0f);
    char b[32];
    std::snprintf(b, sizeof b, "%.1f dB", g > -0.05f ? 0.0 : double(g));
    return b;
}

// Stretches the whole picture over the full layout, with white as the tint so that its colours
// stay as they are. The size is written out again here and must follow l.size in doriv_layout.
void doriv_under(const hwpanel::Deco& d) {
    d.picture("doriv-panel", {{0, 0}, {1400, 601}}, {{0, 0}, {1, 1}}, {255, 255, 255, 255});
}

// Draws the leveller's legends, its needle meter and the lamp, all driven by DORIV_GR. The
// fraction c runs from 0 at no reduction to 1 at -20 dB and stays there beyond; -5 dB gives 0.25.
// It sets the needle, the length and colour of the arc and the brightness of the lamp.
void doriv_deco(const hwpanel::Deco& d) {
    const float g = std::min(DORIV_GR, 0.0f);
    const float c = std::clamp(g / -20.0f, 0.0f, 1.0f);
    // a scripted screenshot shows the lamp at rest, not at whatever point of
    // its breath the picture's frame happened to fall
    static const bool still = std::getenv("TDL_SHOT") != nullptr;
    // Without a context, or when a still picture is wanted, time stays 0. The sine further down is
    // then 0 and the lamp has a fixed brightness, so repeated pictures come out the same. The
    // environment is read once, at the first paint.
    const double T = d.ctx && !still ? d.ctx->input().time : 0.0;
    const Rgba bright = Rgba::rgb(214, 232, 250), dim = Rgba::rgb(150, 170, 196), print = Rgba::rgb(184, 202, 228);
    struct Legend {
        const char* text;
        float x, y, size;
        Rgba colour;
    };
    // These stand in for the controls' own captions, which doriv_face makes invisible. The x
    // values repeat the control centres of doriv_layout, such as 789.3 for the peak knob, so
    // moving a control means moving its legend.
    for (const Legend& l : {Legend{"D O R I V", 316, 112, 22, bright}, Legend{"OPTICAL  LEVELING  AMPLIFIER", 316, 136, 8, dim},
                            Legend{"LEVEL", 873, 186, 9, dim}, Legend{"TONE  \u00B7  OUTPUT", 1220, 186, 9, dim},
                            Legend{"PEAK REDUCTION", 789.3f, 380, 9.5f, print}, Legend{"GAIN", 965.1f, 380, 9.5f, print},
                            Legend{"HF", 1130.7f, 350, 9.5f, print}, Legend{"MIX", 1221.1f, 350, 9.5f, print},
                            Legend{"TRIM", 1312, 350, 9.5f, print}, Legend{"LIMIT", 120, 510, 9.5f, print},
                            Legend{"ANALOG", 232, 510, 9.5f, print}})
        say(d, l.text, l.x, l.y, l.size, l.colour);
    const float cx = 316, cy = 398;
    // Angles are in radians from straight up, positive to the right. 0 dB gives 0.92, -10 dB gives
    // 0 and -20 dB gives -0.92, so the needle rests on the right and swings left as reduction
    // grows. Points on the dial are cx + r sin a and cy - r cos a, since y grows downwards.
    auto angle = [](float v) { return 0.92f - 1.84f * std::clamp(v / -20.0f, 0.0f, 1.0f); };
    d.arc([](float) { return Rgba{150, 190, 240, 46}; }, cx, cy, 172, 5, 0.92f, -0.92f);
    // Below 0.002, about 0.04 dB, the coloured arc is left out and only the faint track remains.
    // The colour is taken at c * t, not t, so each place on the dial keeps its own colour and the
    // arc uncovers more of the ramp as it grows. The wide faint arc lies under the narrow bright
    // one.
    if (c > 0.002f) {
        d.arc([&](float t) { return doriv_hue(46, c * t); }, cx, cy, 172, 20, 0.92f, 0.92f - 1.84f * c);
        d.arc([&](float t) { return doriv_hue(255, c * t); }, cx, cy, 172, 5, 0.92f, 0.92f - 1.84f * c);
    }
    // Marks are placed by the same linear scale as the needle, so they crowd towards 0 dB, where
    // the steps are smallest. The needle tip at radius 174 stops short of the marks, which begin
    // at 178.
    for (float v : {0.0f, -1.0f, -2.0f, -3.0f, -5.0f, -7.0f, -10.0f, -15.0f, -20.0f}) {
        const float a = angle(v);
        // Comparing floats for equality is exact here because v takes its values from the literals
        // in the list and they are whole numbers. A mark added to the list stays minor until it is
        // named here too.
        const bool major = v == 0 || v == -3 || v == -10 || v == -20;
        const float out = major ? 189 : 184;
        line(d, cx + 178 * std::sin(a), cy - 178 * std::cos(a), cx + out * std::sin(a), cy - out * std::cos(a),
             major ? 1.6f : 1.1f, Rgba::rgb(210, 224, 242));
        // The major marks get a number, and so do -1 and -5; the marks at -2, -7 and -15 stay bare
        // to keep the figures apart.
        if (major || v == -1 || v == -5)
            say(d, std::to_string(int(v)), cx + 200 * std::sin(a), cy - 200 * std::cos(a), 11, Rgba::rgb(214, 228, 246));
    }
    say(d, "GAIN REDUCTION", 316, 320, 8, Rgba::rgb(150, 178, 214));
    // The readout takes the unlimited value while the needle uses c. At -26 dB the text says
    // "-26.0 dB" and the needle stays at the -20 mark.
    say(d, doriv_readout(DORIV_GR), 316, 344, 17, doriv_hue(255, c));
    const float a = 0.92f - 1.84f * c;
    const float px = cx + 174 * std::sin(a), py = cy - 174 * std::cos(a);
    line(d, cx + 30 * std::sin(a), cy - 30 * std::cos(a), px, py, 6, Rgba{160, 220, 255, 38});
    line(d, cx + 30 * std::sin(a), cy - 30 * std::cos(a), px, py, 1.6f, Rgba::rgb(236, 248, 255));
    d.glow({170, 230, 255, 200}, px, py, 12, 0.8f);
    // Brightness of the lamp, the product of a slow breath between 0.84 and 1.0 and a level that
    // rises with reduction. The level never falls below 0.1, so the lamp glows faintly at rest,
    // and the power of 0.6 lifts small reductions: at c = 0.25 it is about 0.49 instead of 0.325.
    const float X = (0.92f + 0.08f * std::sin(1.7f * float(T))) * std::min(0.1f + 0.9f * std::pow(c, 0.6f), 1.0f);
    // Three glows on one centre, from wide and coloured to small and white. The middle one looks
    // 0.3 further along the ramp, held at 1, which gives the lamp a second tint between its rim
    // and its core.
    d.glow(doriv_hue(255, c), 636, 281, 46, 0.55f * X);
    d.glow(doriv_hue(255, std::min(c + 0.3f, 1.0f)), 636, 281, 18, 0.8f * X);
    d.glow({255, 255, 255, 255}, 636, 281, 7, 0.9f * X);
}

// The ground on which the plates, controls and nord_deco's legends stand. The triangle brightens
// the lower left corner, and the frame comes last so that its line stays whole over both. The
// paint and the frame use the same rectangle and should be changed together.
void nord_under(const hwpanel::Deco& d) {
    d.paint({{34, 26}, {1966, 880}}, gui::Rgba::rgb(40, 40, 78));
    d.painter.convex({d.at(34, 610), d.at(420, 880), d.at(34, 880)}, gui::Rgba::rgb(52, 52, 96));
    frame(d, 34, 26, 1966, 880, 6, 1.4f, gui::Rgba::rgb(20, 18, 40));
}

// The list follows the numeric order of gear::Gear, which is not the order the faces are defined
// in above. Any value past the last, or a negative one turned into a huge unsigned number, gets
// entry 3. The faces are built on the first call and the returned reference stays valid until the
// program ends.
const hwpanel::Face& face(gear::Gear kind) {
    static const std::array<hwpanel::Face, 4> F{q_face(), nord_face(), jp_face(), xt_face()};
    return F[std::min<std::size_t>(static_cast<std::size_t>(kind), 3)];
}

// Uses the same order and the same limit as face(), so one kind always gets a face and a layout
// that belong together; an entry added to one list needs its partner in the other.
const hwpanel::Layout& layout(gear::Gear kind) {
    static const std::array<hwpanel::Layout, 4> L = [] {
        std::array<hwpanel::Layout, 4> l{quillon_layout(), tarnfell_layout(), kd7521_layout(), pelloria_layout()};
        // The painting hooks are attached by position after the layouts are built. Reordering the
        // list above without these lines would paint one machine's lettering on another's panel.
        // Entries 2 and 3 have no hooks and rely on the general drawing alone.
        l[0].deco = q_deco;
        l[1].under = nord_under;
        l[1].deco = nord_deco;
        return l;
    }();
    return L[std::min<std::size_t>(static_cast<std::size_t>(kind), 3)];
}

// Built once at the first call and shared from then on; callers get a constant reference and must
// not expect to change the look through it.
const hwpanel::Face& doriv_look() {
    static const hwpanel::Face F = doriv_face();
    return F;
}

// Adds the hooks to the bare layout once. The picture goes into under and the legends and meter
// into deco; the meter reads DORIV_GR at each paint, so this shared layout needs no change when
// the reading does.
const hwpanel::Layout& doriv() {
    static const hwpanel::Layout L = [] {
        hwpanel::Layout l = doriv_layout();
        l.under = doriv_under;
        l.deco = doriv_deco;
        return l;
    }();
    return L;
}

}  // namespace hw_layouts
