// The Starwell II's front panel: its control table and matrix numbers, what
// each control is bound to under the selections, parameter defaults, values
// and their messages, the oscillator tuning, the buttons' program, bank,
// mode and octave changes, knob remainders, the pitch wheel's message, zoom
// steps and the display's rows; through the headless harness the panel's
// clicks, knob and fader drags, keyboard and wheel reaching the MIDI list
// and the machine's own panel, and the Panel page turning them into the
// record's edits and program.
#include <gtest/gtest.h>

#include <map>

#include "../gui/harness.hpp"
#include "panel_editor_wheel.hpp"
#include "instruments/gear/zorerodov_params.hpp"
#include "ui/instruments/gear/gear_panel.hpp"
#include "ui/instruments/gear/zorerodov_panel.hpp"
#include "ui/studio.hpp"
#include "ui/zoom.hpp"

namespace starwell_panel_test {

using zorerodov_panel::Binding;
using zorerodov_panel::ControlKind;
using zorerodov_panel::Messages;
using zorerodov_panel::Panel;
using zorerodov_panel::SelectTarget;
using BT = Binding::Type;
using Bytes = std::vector<std::uint8_t>;

const zorerodov_panel::params::Param& param(const Panel& p, const std::string& name) {
    for (const auto& q : p.params.params)
        if (q.name == name) return q;
    throw std::runtime_error("no parameter " + name);
}

TEST(StarwellPanel, TheControlTableAndItsMatrix) {
    const Panel p;
    std::map<ControlKind, int> kinds;
    for (const auto& c : p.controls) ++kinds[c.kind];
    EXPECT_EQ(p.controls.size(), 191u);
    EXPECT_EQ(kinds[ControlKind::Knob], 41);
    EXPECT_EQ(kinds[ControlKind::Encoder], 2);
    EXPECT_EQ(kinds[ControlKind::Slider], 8);
    EXPECT_EQ(kinds[ControlKind::Button], 113);
    EXPECT_EQ(kinds[ControlKind::NumberKey], 23);
    EXPECT_EQ(kinds[ControlKind::ArrowKey], 4);
    struct Case {
        const char* id;
        int matrix;  // −1: none
    };
    for (const Case& c : {Case{"t8", 59}, Case{"u8", 57}, Case{"ch_menu", 56}, Case{"page_up", 127}, Case{"page", 127},
                          Case{"page2", 135}, Case{"page_dn", 135}, Case{"l_fast", 0}, Case{"fsrc4", 124},
                          Case{"master", -1}, Case{"nothing", -1}})
        EXPECT_EQ(zorerodov_panel::matrix_button(c.id), c.matrix < 0 ? std::nullopt : std::optional<std::uint8_t>(c.matrix))
            << c.id;
    EXPECT_EQ(zorerodov_panel::hardware_knob("e_a"), 0);
    EXPECT_EQ(zorerodov_panel::hardware_knob("l_del"), 47);
    EXPECT_EQ(zorerodov_panel::hardware_knob("data1"), std::nullopt);
}

TEST(StarwellPanel, BindingsFollowTheSelections) {
    const Panel p;
    struct Case {
        const char* id;
        std::array<std::uint8_t, 7> sel;
        Binding want;
    };
    auto param_b = [](const char* n) { return Binding{BT::Param, n}; };
    const std::array<std::uint8_t, 7> none{0, 0, 0, 2, 0, 0, 0};
    const Case cases[] = {
        {"osc_mod", {0, 1, 1, 2, 0, 0, 0}, param_b("Osc 1 Mod knob LFO 2 pitch")},
        {"osc_mod", {3, 0, 0, 2, 0, 0, 0}, param_b("1*3 Mod knob LFO 1 mix")},
        {"osc_mod", {3, 1, 0, 2, 0, 0, 0}, Binding{}},
        {"wave_sp", {1, 0, 0, 2, 0, 0, 0}, Binding{BT::Cycle, "Osc 2 wave", 2, 4}},
        {"wave_sp", {3, 0, 0, 2, 0, 0, 0}, Binding{}},
        {"tune_cents", {4, 0, 0, 2, 0, 0, 0}, Binding{}},
        {"fm_freq", {0, 0, 0, 4, 0, 0, 0}, param_b("Filter Mod knob Wh frequency")},
        {"fm_res", {0, 0, 0, 1, 0, 0, 0}, param_b("Filter Res LFO 2")},
        {"osc_level", {4, 0, 0, 2, 0, 0, 0}, param_b("Ring Modulator 2 * 3 Mix Level")},
        {"e_a", {0, 0, 0, 2, 0, 1, 0}, param_b("Env 3 Attack")},
        {"l_spd", {0, 0, 0, 2, 1, 0, 0}, param_b("LFO 2 Speed")},
        {"p_mute", {0, 0, 0, 2, 0, 0, 5}, Binding{BT::Toggle, "Part 6 mute", 1}},
        {"src4", none, Binding{BT::Select, "", 4, 0, SelectTarget::Osc}},
        {"src9", none, Binding{BT::Select, "", 5, 0, SelectTarget::Osc}},
        {"t+12", none, Binding{BT::Tens, "", 12}},
        {"u", none, Binding{}},
        {"t255", none, Binding{BT::Tens, "", 12}},
        {"t256", none, Binding{}},
        {"u300", none, Binding{}},
        {"arp_ks", none, Binding{BT::Toggle, "Arp keysync", 0}},
        {"bank_dn", none, Binding{BT::Bank, "", -1}},
        {"osc_menu", none, Binding{}},
        {"nothing", none, Binding{}},
    };
    for (const Case& c : cases) {
        zorerodov_panel::State s;
        s.sel = c.sel;
        const Binding b = p.bind_for(c.id, s);
        EXPECT_EQ(int(b.type), int(c.want.type)) << c.id;
        EXPECT_EQ(b.name, c.want.name) << c.id;
        if (b.type != BT::Param) {
            EXPECT_EQ(b.a, c.want.a) << c.id;
            EXPECT_EQ(b.b, c.want.b) << c.id;
        }
        if (b.type == BT::Select) {
            EXPECT_EQ(int(b.target), int(c.want.target)) << c.id;
        }
    }
}

TEST(StarwellPanel, ValuesDefaultSetAndTune) {
    Panel p;
    struct Default {
        const char* name;
        std::int32_t value;
    };
    for (const Default& d : {Default{"Osc 2 octave", 2}, Default{"Env 2 Sustain", 0}, Default{"Env 1 Sustain", 127},
                             Default{"Filter Cutoff Freq", 127}, Default{"Master Volume Level", 100}})
        EXPECT_EQ(p.value(param(p, d.name)), d.value) << d.name;
    for (const auto& q : p.params.params)
        if (q.kind != zorerodov_panel::params::Param::Kind::Packed && q.bipolar && q.name.find("semitone") == std::string::npos) {
            EXPECT_EQ(p.value(q), 64) << q.name << ": a bipolar parameter starts at its centre";
            break;
        }

    Messages out;
    const auto& cutoff = param(p, "Filter Resonance");
    p.set(cutoff, 200, out, 10.0);
    EXPECT_EQ(p.value(cutoff), 127);
    EXPECT_EQ(out, cutoff.messages(0, 127));
    ASSERT_TRUE(p.popup);
    EXPECT_EQ(p.popup->label, "Filter Resonance");
    EXPECT_DOUBLE_EQ(p.popup->until, 11.6);
    out.clear();
    p.popup.reset();
    p.set(cutoff, 127, out, 11.0);
    EXPECT_TRUE(out.empty()) << "the same value again sends nothing";
    EXPECT_FALSE(p.popup);

    const auto view = p.knob_value(Binding{BT::OscTune});
    ASSERT_TRUE(view);
    EXPECT_FLOAT_EQ(view->position, 0.5f);
    EXPECT_EQ(view->text, "+0");
    struct Tune {
        std::int32_t asked, octave, semitone;
        const char* shown;
    };
    for (const Tune& t : {Tune{18, 4, 6, "+2 oct -6 semi"}, Tune{-40, 0, 0, "-2 oct -12 semi"}, Tune{7, 3, 7, "+1 oct -5 semi"},
                          Tune{-6, 1, 18, "-1 oct +6 semi"}}) {
        Panel q;
        Messages m;
        q.set_osc_tune(t.asked, m, 0);
        EXPECT_EQ(q.value(param(q, "Osc 1 octave")), t.octave) << t.asked;
        EXPECT_EQ(q.value(param(q, "Osc 1 semitone tune")), t.semitone) << t.asked;
        ASSERT_TRUE(q.popup);
        EXPECT_EQ(q.popup->label, "Osc 1 tune");
        EXPECT_EQ(q.popup->value, t.shown) << t.asked;
        EXPECT_FALSE(m.empty());
        EXPECT_EQ(q.osc_tune(), 12 * (t.octave - 2) + t.semitone - 12) << t.asked;
    }
}

TEST(StarwellPanel, ButtonsChangeProgramsBanksModesAndOctaves) {
    struct Step {
        Binding b;
        Messages want;
        const char* popup;  // value text; "" none expected
    };
    struct Case {
        const char* what;
        std::uint8_t mode, bank, tens, units;
        std::vector<Step> steps;
        std::uint8_t bank_after, tens_after, units_after;
    };
    const Case cases[] = {
        {"tens 12 cuts the units to 7", 0, 0, 0, 9, {{{BT::Tens, "", 12}, {}, "Prog A12."}}, 0, 12, 7},
        {"units 9 after tens 12", 0, 2, 12, 0,
         {{{BT::Units, "", 9}, {{0xB0, 0, 0}, {0xB0, 32, 7}, {0xC0, 127}}, "Prog C127"}}, 2, 12, 7},
        {"bank down from A in performance mode", 1, 0, 0, 0,
         {{{BT::Bank, "", -1}, {{0xB0, 0, 0}, {0xB0, 32, 4}, {0xC0, 0}}, "Perf D000"}}, 3, 0, 0},
        {"bank up from H in program mode", 0, 7, 0, 5,
         {{{BT::Bank, "", 1}, {{0xB0, 0, 0}, {0xB0, 32, 5}, {0xC0, 5}}, "Prog A005"}}, 0, 0, 5},
        {"performance mode", 0, 3, 1, 2, {{{BT::Mode, "", 1}, {{0xB0, 0, 0}, {0xB0, 32, 1}, {0xC0, 12}}, "Perf A012"}}, 0, 1, 2},
        {"favourites", 1, 1, 0, 3, {{{BT::Mode, "", 2}, {{0xB0, 0, 0}, {0xB0, 32, 5}, {0xC0, 3}}, "Prog A003"}}, 0, 0, 3},
    };
    for (const Case& c : cases) {
        Panel p;
        p.state.mode = c.mode;
        p.state.bank = c.bank;
        p.state.tens = c.tens;
        p.state.units = c.units;
        for (const Step& s : c.steps) {
            Messages out;
            p.press(s.b, out, 5.0);
            EXPECT_EQ(out, s.want) << c.what;
            ASSERT_TRUE(p.popup) << c.what;
            EXPECT_EQ(p.popup->value, s.popup) << c.what;
        }
        EXPECT_EQ(p.state.bank, c.bank_after) << c.what;
        EXPECT_EQ(p.state.tens, c.tens_after) << c.what;
        EXPECT_EQ(p.state.units, c.units_after) << c.what;
    }
    // the program slot follows in program mode only
    Panel p;
    Messages out;
    p.state.bank = 1;
    p.press({BT::Units, "", 4}, out, 0);
    EXPECT_EQ(p.state.program_slot, 128 + 4);
    p.press({BT::Mode, "", 1}, out, 0);
    EXPECT_EQ(p.state.program_slot, 128 + 4);

    Panel o;
    for (int i = 0; i < 4; ++i) o.press({BT::Octave, "", 1}, out, 0);
    EXPECT_EQ(o.state.octave, 3);
    EXPECT_EQ(o.popup->value, "+3");
    EXPECT_DOUBLE_EQ(o.popup->until, 1.2);
    for (int i = 0; i < 8; ++i) o.press({BT::Octave, "", -1}, out, 0);
    EXPECT_EQ(o.state.octave, -3);
}

TEST(StarwellPanel, ParameterButtonsCycleToggleAndLatch) {
    struct Case {
        Binding b;
        std::int32_t from, to;
    };
    const Case cases[] = {
        {{BT::Cycle, "Filter type", 3, 11}, 1, 3},  {{BT::Cycle, "Filter type", 3, 11}, 11, 3},
        {{BT::Cycle, "Filter type", 3, 11}, 7, 8},  {{BT::Latch, "Arp Latch"}, 64, 0},
        {{BT::Latch, "Arp Latch"}, 63, 127},        {{BT::Toggle, "Arp keysync", 0}, 0, 1},
        {{BT::Toggle, "Arp keysync", 0}, 1, 0},     {{BT::SetValue, "Filter slope", 1}, 2, 1},
    };
    for (const Case& c : cases) {
        Panel p;
        p.state.values[param(p, c.b.name).id] = c.from;
        Messages out;
        p.press(c.b, out, 0);
        EXPECT_EQ(p.value(param(p, c.b.name)), c.to) << c.b.name << " from " << c.from;
        EXPECT_EQ(out, param(p, c.b.name).messages(0, c.to)) << c.b.name;
        EXPECT_TRUE(p.lit(c.b) == (c.b.type == BT::Cycle ? c.to >= c.b.a && c.to <= c.b.b
                                   : c.b.type == BT::Latch ? c.to >= 64
                                                           : c.to == c.b.a))
            << c.b.name;
    }
}

TEST(StarwellPanel, KnobStepsKeepTheirRemainderAndTheWheelBends) {
    Panel p;
    const Binding b{BT::Param, "Filter Resonance"};
    gui::Response r;
    r.dragged = true;
    r.drag_delta = {0, -1};
    float wheel = 0;
    Messages out;
    p.state.values[param(p, "Filter Resonance").id] = 10;
    p.knob_input("f_res", b, r, false, wheel, out, 0);
    EXPECT_TRUE(out.empty()) << "127/180 of a step";
    p.knob_input("f_res", b, r, false, wheel, out, 0);
    EXPECT_EQ(p.value(param(p, "Filter Resonance")), 11);
    EXPECT_NEAR(p.step_remainders["f_res"], 2 * 127.0f / 180.0f - 1, 1e-5);
    // with Shift 900 points span the range
    Panel f;
    f.state.values[param(f, "Filter Resonance").id] = 0;
    r.drag_delta = {0, -900};
    f.knob_input("f_res", b, r, true, wheel, out, 0);
    EXPECT_EQ(f.value(param(f, "Filter Resonance")), 127);
    // one notch of the wheel (40 points) over it: 1.98 steps, one now; the wheel is used up
    Panel w;
    w.state.values[param(w, "Filter Resonance").id] = 50;
    gui::Response h;
    h.hovered = true;
    wheel = 40;
    w.knob_input("f_res", b, h, false, wheel, out, 0);
    EXPECT_EQ(w.value(param(w, "Filter Resonance")), 51);
    EXPECT_EQ(wheel, 0.0f);
    EXPECT_EQ(w.last_touched, "f_res");

    struct Bend {
        float bend;
        Bytes want;
    };
    for (const Bend& c : {Bend{0, {0xE0, 0x00, 0x40}}, Bend{-1, {0xE0, 0, 0}}, Bend{1, {0xE0, 0x7F, 0x7F}}}) {
        Panel q;
        q.bend = c.bend;
        Messages m;
        q.send_bend(m);
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0], c.want) << c.bend;
    }
    struct Zoom {
        float from;
        int dir;
        float to;
    };
    for (const Zoom& z : {Zoom{1.74f, 1, 2}, Zoom{1, -1, 1}, Zoom{4, -1, 3.5f}, Zoom{4, 1, 4}, Zoom{1.75f, 1, 2}})
        EXPECT_FLOAT_EQ(zorerodov_panel::zoom_step(z.from, z.dir), z.to) << z.from;
}

TEST(StarwellPanel, DisplayRows) {
    Panel p;
    std::string text(80, ' ');
    text.replace(0, 5, "HELLO");
    text[40] = '\x01';
    text.replace(41, 3, "abc");
    auto rows = p.display_rows(text, 0);
    EXPECT_EQ(rows.first.substr(0, 6), "HELLO ");
    EXPECT_EQ(rows.second.substr(0, 4), " abc") << "control bytes show as spaces";
    rows = p.display_rows(std::string_view(text).substr(0, 79), 0);
    EXPECT_EQ(rows.first, std::string("STARWELL II") + std::string(29, ' ')) << "79 bytes are no display";
    EXPECT_EQ(rows.second.substr(0, 9), "Prog A000");
    p.popup = zorerodov_panel::Popup{std::string(50, 'x'), "v", 2.0};
    rows = p.display_rows(text, 1.0);
    EXPECT_EQ(rows.first, std::string(40, 'x'));
    EXPECT_EQ(rows.second, "v" + std::string(39, ' '));
    EXPECT_EQ(p.display_rows(text, 2.0).first.substr(0, 5), "HELLO") << "a message past its time is gone";
}

TEST(StarwellPanel, ProgramChangesForTheRecord) {
    using M = std::vector<Bytes>;
    struct Case {
        M messages;
        std::uint32_t bank;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> want;
    };
    const Case cases[] = {
        {{{0xB0, 0, 0}, {0xB0, 32, 7}, {0xC0, 17}}, 0, std::pair<std::uint32_t, std::uint32_t>{2, 17}},
        {{{0xB0, 0, 0}, {0xB0, 32, 10}, {0xC0, 17}}, 1, std::nullopt},
        {{{0xC3, 9}}, 1, std::pair<std::uint32_t, std::uint32_t>{1, 9}},
        {{{0xB0, 32, 2}, {0xC0, 4}}, 3, std::pair<std::uint32_t, std::uint32_t>{3, 4}},
        {{{0xB0, 7, 100}, {0x90, 60, 100}}, 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(gear_ui::starwell_program(c.messages, c.bank), c.want);
}

// ------------------------------------------------------------ gestures

// A panel drawn across a wide harness, with the frame's MIDI kept.
struct Rig {
    harness::Harness h;
    Panel panel;
    Messages out;
    std::function<void(gui::Ui&)> draw;
    Rig() {
        h.in.screen = {1200, 500};
        draw = [this](gui::Ui& ui) { panel.ui_sized(ui, std::nullopt, out, 1200); };
        h.frame(draw);
    }
    float s() const { return (panel.view_rect.width() * panel.state.zoom) / 2000.0f; }
    gui::Vec2 at(const std::string& id) {
        for (const auto& c : panel.controls)
            if (c.id == id) return {panel.view_rect.min.x + c.x * s(), panel.view_rect.min.y + c.y * s()};
        throw std::runtime_error(id);
    }
};

TEST(StarwellPanelGestures, ButtonsKnobsFadersKeysAndWheels) {
    Rig r;
    ASSERT_GT(r.panel.view_rect.width(), 500.0f);
    // a button the panel's own model does not know sends nothing and says where it works
    r.h.click(r.at("osc_menu"), r.draw);
    EXPECT_TRUE(r.out.empty());
    r.h.in.time += 2.0;
    r.h.frame(r.draw);
    EXPECT_EQ(r.h.out.tooltip, "Works with the built-in emulator (a menu page on the hardware)");
    // a filter slope button sends its controller
    r.h.click(r.at("f_12"), r.draw);
    EXPECT_EQ(r.out, param(r.panel, "Filter slope").messages(0, 0));
    r.out.clear();
    // an oscillator source button selects; the level knob follows it
    r.h.click(r.at("src1"), r.draw);
    EXPECT_EQ(r.panel.state.select(SelectTarget::Osc), 1);
    EXPECT_TRUE(r.out.empty());
    // dragging the resonance knob up raises it, a message each step
    const std::int32_t before = r.panel.value(param(r.panel, "Filter Resonance"));
    r.h.drag(r.at("f_res"), r.at("f_res") + gui::Vec2{0, -40}, r.draw);
    const std::int32_t after = r.panel.value(param(r.panel, "Filter Resonance"));
    EXPECT_GT(after, before + 20);
    EXPECT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), param(r.panel, "Filter Resonance").messages(0, after).back());
    r.out.clear();
    // the data knob then edits the knob touched last
    r.h.drag(r.at("data1"), r.at("data1") + gui::Vec2{0, 20}, r.draw);
    EXPECT_LT(r.panel.value(param(r.panel, "Filter Resonance")), after);
    r.out.clear();
    // a click at the top of a fader gives the largest value
    const gui::Vec2 fader = r.at("a_s");
    r.h.click(fader + gui::Vec2{0, -34 * r.s()}, r.draw);
    EXPECT_EQ(r.panel.value(param(r.panel, "Env 1 Sustain")), 127);
    r.out.clear();
    // a number key: a program change
    r.h.click(r.at("u5"), r.draw);
    EXPECT_EQ(r.out, (Messages{{0xB0, 0, 0}, {0xB0, 32, 5}, {0xC0, 5}}));
    r.out.clear();
    // sliding over the keys: note off and note on for each new key
    const float y = r.panel.view_rect.min.y + 600 * r.s();
    r.h.drag({r.panel.view_rect.min.x + 300 * r.s(), y}, {r.panel.view_rect.min.x + 420 * r.s(), y}, r.draw, 4);
    ASSERT_GE(r.out.size(), 4u);
    int ons = 0, offs = 0;
    bool two_on = false;
    for (std::size_t i = 0; i < r.out.size(); ++i) {
        const bool on = (r.out[i][0] & 0xF0) == 0x90;
        if (on && i > 0 && (r.out[i - 1][0] & 0xF0) == 0x90) two_on = true;
        ons += on;
        offs += (r.out[i][0] & 0xF0) == 0x80;
    }
    EXPECT_EQ(ons, offs) << "every note let go";
    EXPECT_GE(ons, 2);
    EXPECT_FALSE(two_on);
    r.out.clear();
    // the pitch wheel bends and comes back once when let go
    const gui::Vec2 wheel{r.panel.view_rect.min.x + 163 * r.s(), r.panel.view_rect.min.y + 466 * r.s()};
    r.h.drag(wheel, wheel + gui::Vec2{0, -20}, r.draw, 3);
    r.h.frame(r.draw);
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), (Bytes{0xE0, 0x00, 0x40}));
    EXPECT_GT(r.out.front()[2], 0x40) << "bent up";
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), Bytes{0xE0, 0x00, 0x40}), 1);
    const std::size_t n = r.out.size();
    r.h.frame(r.draw);
    EXPECT_EQ(r.out.size(), n) << "one return to centre";
}

// The panel asks for its next frame a tenth of a second ahead, whether or not
// the machine's screen is live, and with no message over the display.
TEST(StarwellPanelGestures, ThePanelAsksForAFrameATenthOfASecondAhead) {
    const std::string screen(80, 'A');
    for (const bool live : {false, true}) {
        harness::Harness h;
        h.in.screen = {1200, 500};
        Panel panel;
        Messages out;
        const auto draw = [&](gui::Ui& ui) {
            panel.ui_sized(ui, live ? std::optional<std::string_view>(screen) : std::nullopt, out, 1200);
        };
        for (int i = 0; i < 3; ++i) {
            h.in.time += 5.0;
            h.frame(draw);
            ASSERT_FALSE(panel.popup && panel.popup->until > h.in.time);
            EXPECT_LE(h.out.repaint_at, h.in.time + 0.1 + 1e-9) << (live ? "live screen" : "no screen");
        }
    }
}

TEST(StarwellPanelGestures, TheWheelTurnsAKnobAndScrollsElsewhere) {
    Rig r;
    r.panel.state.zoom = 2;
    r.h.frame(r.draw);
    r.h.frame(r.draw);
    ASSERT_EQ(r.panel.scroll_offset.y, 0.0f);
    const std::int32_t before = r.panel.value(param(r.panel, "Filter Resonance"));
    r.h.move(r.at("f_res"));
    r.h.frame(r.draw);
    r.h.in.wheel = {0, 1};
    r.h.frame(r.draw);
    r.h.frame(r.draw);
    EXPECT_EQ(r.panel.value(param(r.panel, "Filter Resonance")), before + 1) << "one notch: 1.98 steps, one taken";
    EXPECT_EQ(r.panel.scroll_offset.y, 0.0f) << "the knob keeps the wheel from the scroll area";
    // over the maker's plate the wheel scrolls the zoomed panel
    r.h.move(r.at("master") + gui::Vec2{0, -80 * r.s()});
    r.h.frame(r.draw);
    r.h.in.wheel = {0, -1};
    r.h.frame(r.draw);
    r.h.frame(r.draw);
    EXPECT_GT(r.panel.scroll_offset.y, 0.0f);
}

TEST(StarwellPanelGestures, APinchZoomsAroundThePointer) {
    Rig r;
    const gui::Rect view = r.panel.view_rect;
    ASSERT_FALSE(view.empty());

    // outside the view a pinch changes nothing
    r.h.move({view.min.x + 10, view.max.y + 20});
    r.h.in.zoom = {2, 2};
    r.h.frame(r.draw);
    r.h.in.zoom = {1, 1};
    EXPECT_EQ(r.panel.state.zoom, 1.0f);
    EXPECT_FALSE(r.panel.pending_scroll.has_value());

    // from 1 to 2 with the pointer 100 across and 50 down: the view scrolls there, the frame after
    r.h.move(view.min + gui::Vec2{100, 50});
    r.h.in.zoom = {2, 2};
    r.h.frame(r.draw);
    r.h.in.zoom = {1, 1};
    EXPECT_EQ(r.panel.state.zoom, 2.0f);
    ASSERT_TRUE(r.panel.pending_scroll);
    EXPECT_NEAR(r.panel.pending_scroll->x, 100, 1e-3);
    EXPECT_NEAR(r.panel.pending_scroll->y, 50, 1e-3);
    r.h.frame(r.draw);
    EXPECT_FALSE(r.panel.pending_scroll.has_value());
    EXPECT_NEAR(r.panel.scroll_offset.x, 100, 0.5);
    EXPECT_NEAR(r.panel.scroll_offset.y, 50, 0.5);


    // past 4 it holds at 4, the point under the pointer still in place
    r.h.in.zoom = {3, 3};
    r.h.frame(r.draw);
    r.h.in.zoom = {1, 1};
    EXPECT_EQ(r.panel.state.zoom, 4.0f);
    r.h.frame(r.draw);
    EXPECT_NEAR(r.panel.scroll_offset.x, 100 + (100 + 100) * (4.0f / 2 - 1), 0.5);
    EXPECT_NEAR(r.panel.scroll_offset.y, 50 + (50 + 50) * (4.0f / 2 - 1), 0.5);
}

// Ctrl with the wheel zooms as a pinch does, over a knob too (which keeps
// its value): by the wheel factor the program's other views zoom by, around
// the pointer, held to 1..4, the step scrolling nothing; the wheel alone
// zooms nothing.
TEST(StarwellPanelGestures, CtrlAndTheWheelZoomAroundThePointer) {
    Rig r;
    r.panel.state.zoom = 2;
    r.h.frame(r.draw);
    r.h.frame(r.draw);
    const gui::Vec2 at = r.at("f_res");
    const gui::Vec2 in_view = at - r.panel.view_rect.min;
    r.h.move(at);
    r.h.frame(r.draw);
    const std::int32_t resonance = r.panel.value(param(r.panel, "Filter Resonance"));
    const float step = float(zoom::wheel_factor(gui::Context::WHEEL_STEP));
    // the point of the unzoomed panel under the pointer, where the view is headed
    auto under = [&] {
        const gui::Vec2 o = r.panel.pending_scroll.value_or(r.panel.scroll_offset);
        return gui::Vec2{(in_view.x + o.x) / r.panel.state.zoom, (in_view.y + o.y) / r.panel.state.zoom};
    };
    const gui::Vec2 point = under();

    // the wheel alone turns the knob and zooms nothing
    r.h.in.wheel = {0, 1};
    r.h.frame(r.draw);
    r.h.frame(r.draw);
    EXPECT_EQ(r.panel.state.zoom, 2.0f);
    ASSERT_EQ(r.panel.value(param(r.panel, "Filter Resonance")), resonance + 1);

    // with Ctrl each step zooms in by the factor, the point under the pointer in place, until 4 holds
    r.h.in.mods = gui::Ctrl;
    const int steps = int(std::ceil(std::log(2.0) / std::log(double(step))));
    for (int i = 0; i < steps; ++i) {
        const float before = r.panel.state.zoom;
        r.h.in.wheel = {0, 1};
        r.h.frame(r.draw);
        EXPECT_NEAR(r.panel.state.zoom, std::min(before * step, 4.0f), 1e-4) << "step " << i;
        EXPECT_NEAR(under().x, point.x, 0.2) << "step " << i;
        EXPECT_NEAR(under().y, point.y, 0.2) << "step " << i;
        r.h.frame(r.draw);
        EXPECT_FALSE(r.panel.pending_scroll.has_value()) << "step " << i;
    }
    EXPECT_EQ(r.panel.state.zoom, 4.0f);
    const gui::Vec2 held = r.panel.scroll_offset;
    r.h.in.wheel = {0, 1};
    r.h.frame(r.draw);
    r.h.frame(r.draw);
    EXPECT_EQ(r.panel.state.zoom, 4.0f);
    EXPECT_EQ(r.panel.scroll_offset.x, held.x);
    EXPECT_EQ(r.panel.scroll_offset.y, held.y) << "the step that zooms no further scrolls nothing either";
    EXPECT_EQ(r.panel.value(param(r.panel, "Filter Resonance")), resonance + 1) << "the knob under the pointer kept its value";

    // and out, down to 1
    const int out = int(std::ceil(std::log(4.0) / std::log(double(step))));
    for (int i = 0; i < out + 1; ++i) {
        r.h.in.wheel = {0, -1};
        r.h.frame(r.draw);
        r.h.frame(r.draw);
    }
    EXPECT_EQ(r.panel.state.zoom, 1.0f);
    EXPECT_EQ(r.panel.value(param(r.panel, "Filter Resonance")), resonance + 1);
}

// In a scrolling editor lower than the panel, Ctrl with the wheel over the
// panel at zoom 1 (a step out) leaves the editor where it was and its zoom;
// the wheel alone scrolls it.
TEST(StarwellPanelGestures, CtrlAndTheWheelScrollNoEditorAroundThePanel) {
    harness::Harness h;
    h.in.screen = {1200, 300};
    Panel panel;
    Messages out;
    float setting = 1;
    gui::Transform xf;
    auto draw = [&](gui::Ui& ui) {
        zoom::show(ui, gui::Id::root().with("editor"), {{0, 0}, h.in.screen}, setting, [&](gui::Ui& e) {
            e.add_space(40);
            xf = e.painter().transform();
            panel.ui_sized(e, std::nullopt, out, 1200);
        });
    };
    h.frame(draw);
    h.frame(draw);
    ASSERT_GT(panel.view_rect.height(), 300.0f);
    auto top = [&] { return xf.apply(panel.view_rect.min).y; };
    h.move(xf.apply(panel.view_rect.min + gui::Vec2{6, 150}));
    h.frame(draw);
    panel_checks::expect_ctrl_wheel_scrolls_no_editor(h, draw, top, setting, [&] { return panel.state.zoom; });
}

TEST(StarwellPanelGestures, TheMachinesOwnPanelGetsButtonsAndEncoders) {
    Rig r;
    r.panel.hardware_mode = 1;
    r.h.move(r.at("osc_menu"));
    r.h.frame(r.draw);
    r.h.press();
    r.h.frame(r.draw);
    ASSERT_EQ(r.panel.hw_events.size(), 1u);
    EXPECT_EQ(r.panel.hw_events[0].index, 72);
    EXPECT_TRUE(r.panel.hw_events[0].down);
    r.h.release();
    r.h.frame(r.draw);
    ASSERT_EQ(r.panel.hw_events.size(), 2u);
    EXPECT_FALSE(r.panel.hw_events[1].down);
    EXPECT_TRUE(r.out.empty()) << "a menu button sends no MIDI";
    r.panel.hw_events.clear();
    // seven points up on the data encoder: one step
    r.h.drag(r.at("data1"), r.at("data1") + gui::Vec2{0, -7}, r.draw, 1);
    ASSERT_EQ(r.panel.hw_events.size(), 1u);
    EXPECT_EQ(int(r.panel.hw_events[0].type), int(zorerodov_panel::HwEvent::Type::Encoder));
    EXPECT_EQ(r.panel.hw_events[0].index, 1);
    EXPECT_EQ(r.panel.hw_events[0].amount, 1);
    // knobs still play through MIDI
    r.h.drag(r.at("f_freq"), r.at("f_freq") + gui::Vec2{0, 30}, r.draw);
    EXPECT_FALSE(r.out.empty());
}

// When knobs and faders drive the machine's own panel too, a move is queued
// as a knob event at the new value instead of going out as MIDI, and the
// message over the display gives way to the machine's own.
TEST(StarwellPanelGestures, KnobsAndFadersDriveTheMachinesOwnKnobs) {
    Rig r;
    r.panel.hardware_mode = 2;
    r.h.drag(r.at("f_freq"), r.at("f_freq") + gui::Vec2{0, -30}, r.draw);
    EXPECT_TRUE(r.out.empty()) << "no MIDI while the machine's knob is turned";
    ASSERT_FALSE(r.panel.hw_events.empty());
    const auto cutoff = r.panel.knob_value(r.panel.bind_for("f_freq", r.panel.state));
    ASSERT_TRUE(cutoff);
    for (const auto& e : r.panel.hw_events) {
        EXPECT_EQ(int(e.type), int(zorerodov_panel::HwEvent::Type::Knob));
        EXPECT_EQ(e.index, 34) << "the cutoff's place in the machine's knob table";
    }
    EXPECT_EQ(r.panel.hw_events.back().amount, std::lround(1023.0f * cutoff->position));
    EXPECT_FALSE(r.panel.popup.has_value());
    r.panel.hw_events.clear();
    // the sustain fader clicked near its top: the largest value
    r.h.click(r.at("a_s") + gui::Vec2{0, -34 * r.s()}, r.draw);
    ASSERT_EQ(r.panel.hw_events.size(), 1u);
    EXPECT_EQ(int(r.panel.hw_events[0].type), int(zorerodov_panel::HwEvent::Type::Knob));
    EXPECT_EQ(r.panel.hw_events[0].index, 9);
    EXPECT_EQ(r.panel.hw_events[0].amount, 1023);
    EXPECT_TRUE(r.out.empty());
    r.panel.hw_events.clear();
    // three points to the right on the data encoder stay below a step; seven more reach one
    const gui::Vec2 data = r.at("data1");
    r.h.drag(data, data + gui::Vec2{3, 0}, r.draw, 1);
    EXPECT_TRUE(r.panel.hw_events.empty());
    EXPECT_NEAR(r.panel.encoder_remainders["data1"], 0.9f / 7.0f, 1e-4f);
    r.h.drag(data, data + gui::Vec2{0, -7}, r.draw, 1);
    ASSERT_EQ(r.panel.hw_events.size(), 1u);
    EXPECT_NEAR(r.panel.encoder_remainders["data1"], 0.9f / 7.0f, 1e-4f) << "the part of a step is kept";
    EXPECT_EQ(int(r.panel.hw_events[0].type), int(zorerodov_panel::HwEvent::Type::Encoder));
    EXPECT_EQ(r.panel.hw_events[0].amount, 1);
}

// Shown smaller in a scaled layer, the panel reads the pointer in its own
// points: a fader clicked near its ends and in its middle gives the largest
// value, 0 and half way, and a key plays the note under the pointer.
TEST(StarwellPanelGestures, AScaledPanelPlaysWhereThePointerIs) {
    harness::Harness h;
    h.in.screen = {1200, 500};
    Panel panel;
    Messages out;
    gui::Transform xf;
    const auto draw = [&](gui::Ui& ui) {
        ui.scaled(0.75f, "smaller", [&](gui::Ui& z) {
            xf = z.painter().transform();
            panel.ui_sized(z, std::nullopt, out, 1200);
        });
    };
    h.frame(draw);
    const float s = panel.view_rect.width() * panel.state.zoom / 2000.0f;
    auto at = [&](float x, float y) { return xf.apply(gui::Vec2{panel.view_rect.min.x + x * s, panel.view_rect.min.y + y * s}); };
    const auto sustain = std::find_if(panel.controls.begin(), panel.controls.end(), [](const auto& c) { return c.id == "a_s"; });
    ASSERT_NE(sustain, panel.controls.end());
    h.click(at(sustain->x, sustain->y - 34), draw);
    EXPECT_EQ(panel.value(param(panel, "Env 1 Sustain")), 127);
    h.click(at(sustain->x, sustain->y + 34), draw);
    EXPECT_EQ(panel.value(param(panel, "Env 1 Sustain")), 0);
    h.click(at(sustain->x, sustain->y), draw);
    EXPECT_NEAR(panel.value(param(panel, "Env 1 Sustain")), 64, 2) << "the middle: half way";
    out.clear();
    // the first white key low on the keyboard: note 36, loud
    h.move(at(272 + 10, 620));
    h.frame(draw);
    h.press();
    h.frame(draw);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front()[0], 0x90);
    EXPECT_EQ(out.front()[1], 36);
    EXPECT_GE(out.front()[2], 120);
    h.release();
    h.frame(draw);
}

TEST(StarwellPanelGestures, WhatThePanelPlaysIsToldFromItsEdits) {
    const struct {
        Bytes m;
        bool played;
    } cases[] = {
        {{0x90, 60, 100}, true}, {{0x83, 60, 0}, true},    {{0xE0, 0, 0x40}, true},  {{0xB0, 1, 64}, true},
        {{0xB0, 74, 64}, false}, {{0xB0, 0, 0}, false},    {{0xC0, 5}, false},       {{0xF0, 0x00, 0xF7}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(gear_ui::starwell_played(c.m), c.played) << int(c.m[0]) << " " << int(c.m[1]);
}

TEST(StarwellPanelGestures, ThePanelPageKeepsEditsAndProgramsOnTheRecord) {
    harness::Harness h;
    h.in.screen = {1200, 560};
    gear::GearParams rec;
    rec.gear = gear::Gear::Starwell;
    rec.bank = 1;
    rec.program = 20;
    const auto& map = gear::starwell_map();
    std::size_t res = 0;
    while (map.params[res].name != "Filter Resonance") ++res;
    rec.edits.push_back({std::uint16_t(2000 + res), 30});
    bool live = false, commit = false;
    const std::uint64_t track = 77;
    zorerodov_panel::Messages played;
    auto draw = [&](gui::Ui& ui) { gear_ui::starwell_panel(ui, rec, track, live, commit, &played); };
    h.frame(draw);
    const zorerodov_panel::Panel* p = gear_ui::starwell_panel_of(track);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->state.values.at(map.params[res].id), 30) << "the record's edit";
    EXPECT_EQ(p->state.bank, 1);
    EXPECT_EQ(p->state.tens, 2);
    EXPECT_EQ(p->state.units, 0);
    EXPECT_FALSE(live || commit);
    // the page asks for a frame a fifth of a second ahead, for the machine's screen and LEDs
    for (int i = 0; i < 3; ++i) h.frame(draw);
    EXPECT_LE(h.out.repaint_at, h.in.time + 0.2 + 1e-9);
    const float s = p->view_rect.width() * p->state.zoom / 2000.0f;
    auto at = [&](float x, float y) { return gui::Vec2{p->view_rect.min.x + x * s, p->view_rect.min.y + y * s}; };
    // turning the resonance: live while held, one commit at the release
    const gui::Vec2 knob = at(676, 124);
    h.move(knob);
    h.frame(draw);
    h.press();
    h.frame(draw);
    int live_frames = 0;
    for (int i = 1; i <= 4; ++i) {
        live = commit = false;
        h.move(knob + gui::Vec2{0, -8.0f * float(i)});
        h.frame(draw);
        live_frames += live;
        EXPECT_FALSE(commit) << "no step while the button is held";
    }
    EXPECT_GE(live_frames, 3);
    h.release();
    commit = false;
    h.frame(draw);
    EXPECT_TRUE(commit);
    EXPECT_GT(rec.edits.at(0).value, 30);
    EXPECT_TRUE(played.empty()) << "an edit is kept on the record, not played";
    // a key of the keyboard plays the track's machine: on while held, off at the release
    h.click(at(300, 600), draw);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0][0] & 0xF0, 0x90);
    EXPECT_EQ(played[1][0] & 0xF0, 0x80);
    EXPECT_EQ(played[0][1], played[1][1]);
    played.clear();
    // a program key: the record's program, its edits gone
    commit = false;
    h.click(at(1355 + 41.5f * 7, 276), draw);  // u7
    EXPECT_TRUE(commit);
    EXPECT_EQ(rec.bank, 1u);
    EXPECT_EQ(rec.program, 27u);
    EXPECT_TRUE(rec.edits.empty());
    // a bank change away from the first four is refused: bank E and beyond
    for (int i = 0; i < 3; ++i) h.click(at(1288, 230), draw);  // bank up, to E
    EXPECT_EQ(rec.bank, 3u) << "D is the last bank the record takes";
}

// The shadows of knobs, fader caps and buttons are given premultiplied and
// reach the meshes as written, channel for channel.
TEST(StarwellPanelGestures, ShadowsArePaintedPremultipliedAsGiven) {
    harness::Harness h;
    h.in.screen = {2100, 700};
    Panel p;
    Messages out;
    h.frame([&](gui::Ui& ui) { p.draw(ui, std::nullopt, out, 2000); });
    auto pm = [](std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) { return r | g << 8 | b << 16 | a << 24; };
    struct Shadow {
        const char* of;
        std::uint32_t colour;
    };
    for (const Shadow& c : {Shadow{"knob", pm(4, 6, 10, 140)}, Shadow{"fader cap", pm(2, 4, 6, 153)},
                            Shadow{"button", pm(5, 6, 11, 153)}, Shadow{"number key", pm(3, 4, 8, 179)}}) {
        bool found = false;
        for (const auto& e : h.sink.entries)
            for (const auto& v : e.mesh.vertices) found = found || v.color == c.colour;
        EXPECT_TRUE(found) << c.of;
    }
}

// A name the table holds twice ("MIDI clock": two packed groups) is two
// parameters: a stored edit of the second stays its own, and the first keeps
// no edit of its own.
TEST(StarwellPanelGestures, TwoParametersOfOneNameKeepTheirOwnEdits) {
    harness::Harness h;
    h.in.screen = {1200, 560};
    const auto& map = gear::starwell_map();
    std::vector<std::size_t> clocks;
    for (std::size_t i = 0; i < map.params.size(); ++i)
        if (map.params[i].name == "MIDI clock") clocks.push_back(i);
    ASSERT_EQ(clocks.size(), 2u);
    gear::GearParams rec;
    rec.gear = gear::Gear::Starwell;
    rec.edits.push_back({std::uint16_t(2000 + clocks[1]), 1});
    bool live = false, commit = false;
    auto draw = [&](gui::Ui& ui) { gear_ui::starwell_panel(ui, rec, 78, live, commit, nullptr); };
    for (int i = 0; i < 3; ++i) h.frame(draw);
    ASSERT_EQ(rec.edits.size(), 1u) << "no edit appears for the first of the two";
    EXPECT_EQ(rec.edits[0].index, 2000 + clocks[1]);
    EXPECT_EQ(rec.edits[0].value, 1);
    EXPECT_FALSE(live || commit);
}

}  // namespace starwell_panel_test
