// The emulated front panels: keys filled from group selections, rows spread
// over sections, zoom steps, the option cycle and the digit window's text;
// through the headless harness the knob, switch, stepper, cycle, encoder,
// hardware button, group and program-step gestures reaching the host as the
// panel promises; the Virus host's edits and the Virus looks by model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "base/text.hpp"
#include "../gui/harness.hpp"
#include "panel_editor_wheel.hpp"
#include "ui/instruments/gear/editors.hpp"
#include "ui/instruments/gear/gear_panel.hpp"
#include "ui/instruments/gear/hw_layouts.hpp"
#include "ui/instruments/gear/sound.hpp"
#include "ui/kit/hwpanel.hpp"
#include "ui/studio.hpp"
#include "ui/zoom.hpp"
#include "support/env_var.hpp"

namespace emu_panel {

using gui::Vec2;
using hwpanel::Control;
using hwpanel::Kind;
using hwpanel::PVal;

// Whether the last frame painted any vertex in this colour.
bool painted_in(const harness::Harness& h, std::uint32_t colour) {
    for (const auto& e : h.sink.entries)
        for (const auto& v : e.mesh.vertices)
            if (v.color == colour) return true;
    return false;
}

TEST(EmuPanel, KeysTakeTheirGroupsSelections) {
    const std::vector<hwpanel::GroupVar> vars{{"osc", "2", 1}, {"env", "Filter Envelope~Amp Envelope", 1}};
    struct Case {
        const char* key;
        const char* resolved;
    };
    for (const Case& c : {Case{"Oscillator {osc}/Octave", "Oscillator 2/Octave"}, Case{"Mixer/Level#{osc#}", "Mixer/Level#1"},
                          Case{"{env.1}/Attack", "Amp Envelope/Attack"}, Case{"{env.0}/Attack", "Filter Envelope/Attack"},
                          Case{"{env.2}/Attack", "{env.2}/Attack"}, Case{"{lfo}/Rate", "{lfo}/Rate"},
                          Case{"Plain/Key", "Plain/Key"}, Case{"{osc}{osc}", "22"}})
        EXPECT_EQ(hwpanel::resolve(c.key, vars), c.resolved) << c.key;
}

TEST(EmuPanel, RowsSpreadOverTheirRectangle) {
    const std::vector<std::vector<Control>> rows{{hw_layouts::knob("a", "A"), hw_layouts::knob("b", "B")},
                                                 {hw_layouts::big_knob("c", "C")}};
    // heights 64 and 80 in 0..300 below a band of 26: gap (300 - 6 - 26 - 144) / 3
    const auto placed = hwpanel::place({{0, 0}, {300, 300}}, rows, 26);
    ASSERT_EQ(placed.size(), 3u);
    const float g = (300.0f - 6 - 26 - 144) / 3, d = (300.0f - 16 - 116) / 3;
    EXPECT_FLOAT_EQ(placed[0].first.x, 8 + d);
    EXPECT_FLOAT_EQ(placed[0].first.y, 26 + g);
    EXPECT_FLOAT_EQ(placed[1].first.x, 8 + d + 58 + d);
    EXPECT_FLOAT_EQ(placed[2].first.y, 26 + g + 64 + g);
    // too narrow: edge to edge from the left margin
    const auto packed = hwpanel::place({{0, 0}, {60, 300}}, rows, 0);
    EXPECT_FLOAT_EQ(packed[0].first.x, 8);
    EXPECT_FLOAT_EQ(packed[1].first.x, 66);
}

// A stepper's window shows the first twelve characters of its value text,
// counted as characters, so a character beyond ASCII is never cut apart.
TEST(EmuPanel, StepperTextsKeepTheirFirstTwelveCharacters) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKL"},
        {"Short", "Short"},
        {"", ""},
        {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
        {"S\u00E4gezahn \u00B7 weich", "S\u00E4gezahn \u00B7 w"},
        {"C\u266F3 \u2192 D\u266F4 \u2192 E5", "C\u266F3 \u2192 D\u266F4 \u2192 "},
    };
    for (const auto& c : cases) EXPECT_EQ(text::first_chars(c.text, 12), c.shown) << c.text;
}

TEST(EmuPanel, ZoomStepsCyclesAndDigits) {
    EXPECT_FLOAT_EQ(hwpanel::zoom_step(1, 1), 1.25f);
    EXPECT_FLOAT_EQ(hwpanel::zoom_step(1.3f, 1), 1.5f);
    EXPECT_FLOAT_EQ(hwpanel::zoom_step(4, 1), 4);
    EXPECT_FLOAT_EQ(hwpanel::zoom_step(1.25f, -1), 1);
    EXPECT_FLOAT_EQ(hwpanel::zoom_step(1, -1), 1);
    EXPECT_FLOAT_EQ(hwpanel::zoom_step(3, -1), 2.5f);
    const std::vector<hwpanel::Option> opts{{3, "c"}, {2, "b"}, {1, "a"}, {0, "z"}};
    EXPECT_EQ(hwpanel::cycle(opts, 1, 1), 0);
    EXPECT_EQ(hwpanel::cycle(opts, 1, -1), 2);
    EXPECT_EQ(hwpanel::cycle(opts, 0, 1), 3);
    EXPECT_EQ(hwpanel::cycle(opts, 9, 1), 3) << "no match: the first";
    EXPECT_EQ(hwpanel::digits_text(-5, ""), " -5");
    EXPECT_EQ(hwpanel::digits_text(-127, ""), "127");
    EXPECT_EQ(hwpanel::digits_text(std::nullopt, "PROGRAM 001"), "001");
    EXPECT_EQ(hwpanel::digits_text(std::nullopt, "A12"), " 12");
    EXPECT_EQ(hwpanel::digits_text(std::nullopt, "none"), "   ");
    EXPECT_EQ(hwpanel::segments('-'), 64);
    EXPECT_EQ(hwpanel::segments('8'), 127);
    EXPECT_EQ(hwpanel::segments('b'), 124) << "lower case as upper";
    EXPECT_EQ(hwpanel::segments('X'), 0);
    // the character window: a character beyond ASCII is one "?", and a row
    // holds at most (w - 10) / 7.2 characters
    using Row = std::vector<std::uint8_t>;
    const auto rows = hwpanel::text_rows({"Caf\u00E9 \u2013 1", "ABCDEFGHIJKL"}, 80);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Row{'C', 'a', 'f', '?', ' ', '?', ' ', '1'}));
    EXPECT_EQ(rows[1], (Row{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'}));
    EXPECT_EQ(hwpanel::text_rows({"\u00E9\u00E9\u00E9"}, 24)[0], (Row{'?'})) << "two characters' room";
}

// A host of named values that records what the panel sends.
struct TestHost : hwpanel::Host {
    std::map<std::string, PVal> values;
    std::vector<std::pair<std::string, std::int32_t>> sets;
    std::vector<std::pair<std::int32_t, std::int32_t>> buttons, encoders;
    std::optional<PVal> param(const std::string& key) override {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void set(const std::string& key, std::int32_t v) override {
        sets.push_back({key, v});
        if (auto it = values.find(key); it != values.end()) it->second.value = v;
    }
    std::string text(const std::string&, std::int32_t v) override { return std::to_string(v); }
    std::string name(const std::string& key) override { return key; }
    std::map<std::string, std::vector<std::string>> groups{{"grp", {"k", "b"}}};
    std::vector<std::string> keys_in(const std::string& group) override {
        const auto it = groups.find(group);
        return it == groups.end() ? std::vector<std::string>{} : it->second;
    }
    void hw_button(std::int32_t n, std::int32_t down) override { buttons.push_back({n, down}); }
    void hw_encoder(std::int32_t n, std::int32_t steps) override { encoders.push_back({n, steps}); }
};

Control with(Kind k, std::string key, std::int32_t aux = 0) {
    Control c;
    c.kind = k;
    c.key = std::move(key);
    c.aux = aux;
    return c;
}

struct Rig {
    harness::Harness h;
    TestHost host;
    hwpanel::Layout layout;
    hwpanel::Face face;
    hwpanel::St st;
    hwpanel::Out out, any;
    std::function<void(gui::Ui&)> draw;

    Rig() {
        h.in.screen = {900, 450};
        face.label = face.title = {230, 230, 230, 255};
        face.button = {120, 120, 128, 255};
        face.screen = {140, 168, 46, 255};
        layout.size = {900, 400};
        layout.side_rect = {{0, 0}, {200, 400}};
        Control cyc = with(Kind::Cycle, "c");
        cyc.options = {{3, "c"}, {2, "b"}, {1, "a"}, {0, "z"}};
        Control group;
        group.kind = Kind::Group;
        group.label = "osc";
        group.members = {{"1", "One"}, {"2", "Two"}};
        layout.controls = {{{300, 100}, with(Kind::Knob, "k")},          {{400, 100}, with(Kind::Knob, "b")},
                           {{500, 100}, with(Kind::Switch, "s")},        {{600, 100}, with(Kind::Stepper, "st")},
                           {{300, 250}, cyc},                            {{400, 250}, with(Kind::HwEncoder, "", 7)},
                           {{500, 250}, with(Kind::HwButton, "", 3)},    {{600, 250}, group},
                           {{700, 100}, with(Kind::Knob, "Osc {osc}/Level")}, {{300, 350}, with(Kind::Edit, "grp")}};
        host.values = {{"k", {0, 127, 0, 64, false}},  {"b", {0, 1, 0, 0, false}},  {"s", {0, 0, 0, 0, false}},
                       {"st", {0, 5, 5, 0, false}},    {"c", {0, 3, 1, 1, false}},  {"Osc 2/Level", {0, 127, 10, 10, false}}};
        draw = [this](gui::Ui& ui) {
            out = {};
            hwpanel::draw(ui, gui::Id::root().with("test-panel"), st, face, layout, host, "Title", "PROGRAM 001", 900, out);
            any.changed |= out.changed;
            any.done |= out.done;
            if (out.page) any.page = out.page;
        };
    }
    void drag(Vec2 from, Vec2 to, int steps = 8) { h.drag(from, to, draw, steps); }
    void click(Vec2 at) { h.click(at, draw); }
};

TEST(EmuPanel, KnobDragsTurnByTheRangeOverTheirLength) {
    Rig r;
    r.drag({300, 90}, {300, -70});
    EXPECT_EQ(r.host.values["k"].value, 127) << "160 points up: the whole range";
    EXPECT_TRUE(r.any.changed);
    EXPECT_TRUE(r.any.done) << "the drag's end finishes the edit";
    ASSERT_TRUE(r.st.last);
    EXPECT_EQ(r.st.last->first, "k");

    r.host.values["k"].value = 0;
    r.h.in.mods = gui::Shift;
    r.drag({300, 90}, {300, -70});
    r.h.in.mods = gui::NoMods;
    EXPECT_EQ(r.host.values["k"].value, 25) << "Shift: a fifth, 25.4 truncated";

    r.drag({400, 90}, {400, 10});
    EXPECT_EQ(r.host.values["b"].value, 0) << "half of a one-step range does not move it";
    EXPECT_NEAR(r.st.acc, 0.5f, 1e-3f);
    r.drag({400, 90}, {400, -70});
    EXPECT_EQ(r.host.values["b"].value, 1);

    // a double-click gives the patch's own value back
    r.any = {};
    r.h.move({300, 90});
    for (int i = 0; i < 2; ++i) {
        r.h.press();
        r.h.frame(r.draw);
        r.h.release();
        r.h.frame(r.draw);
    }
    EXPECT_EQ(r.host.values["k"].value, 64);
    EXPECT_TRUE(r.any.done);
}

TEST(EmuPanel, AKnobTurnsInAScaledLayerBeyondTheScreensWidth) {
    // the dock shows a panel scaled: a knob at x 1300 of a 1600-point panel drawn at half size
    harness::Harness h;
    h.in.screen = {900, 300};
    TestHost host;
    host.values["k"] = {0, 127, 0, 0, false};
    hwpanel::Layout layout;
    layout.size = {1600, 400};
    layout.display = gui::Rect{{20, 20}, {200, 60}};
    layout.controls = {{{1300, 100}, with(Kind::Knob, "k")}};
    hwpanel::Face face;
    hwpanel::St st;
    auto draw = [&](gui::Ui& ui) {
        ui.scaled(0.5f, "dock", [&](gui::Ui& layer) {
            hwpanel::Out out;
            hwpanel::draw(layer, gui::Id::root().with("scaled-panel"), st, face, layout, host, "", "", 1600, out);
        });
    };
    h.drag({650, 45}, {650, -35}, draw, 8);
    EXPECT_EQ(host.values["k"].value, 127) << "80 screen points are 160 of the panel's";
}

TEST(EmuPanel, SwitchesSteppersAndCyclesSetTheirNextValues) {
    Rig r;
    r.click({500, 92});
    ASSERT_FALSE(r.host.sets.empty());
    EXPECT_EQ(r.host.sets.back(), (std::pair<std::string, std::int32_t>{"s", 0})) << "a one-value switch stays at 0";
    r.host.values["s"].max = 1;
    r.click({500, 92});
    EXPECT_EQ(r.host.values["s"].value, 1);
    r.click({500, 92});
    EXPECT_EQ(r.host.values["s"].value, 0);

    r.click({600, 105});
    EXPECT_EQ(r.host.values["st"].value, 0) << "a stepper at its maximum goes to its minimum";
    r.click({600, 105});
    EXPECT_EQ(r.host.values["st"].value, 1);

    r.click({322, 274});
    EXPECT_EQ(r.host.values["c"].value, 0) << "options 3, 2, 1, 0: after 1 comes 0";
    r.click({322, 274});
    EXPECT_EQ(r.host.values["c"].value, 3) << "after the last the first";
}

TEST(EmuPanel, ASteppersMenuAndAnEditWindowSetValues) {
    Rig r;
    // a right-click on the stepper lists every value on the popup layer; the
    // first row is its minimum
    const auto open = [&] {
        r.h.right_click({600, 105}, r.draw);
        EXPECT_TRUE(r.h.ctx.any_popup()) << "the list opens";
    };
    open();
    const auto rows = harness::popup_rows(r.h, [&] { r.h.frame(r.draw); });
    ASSERT_EQ(rows.size(), 6u) << "every value, 0 to 5";
    r.click({600, 128});
    EXPECT_EQ(r.host.values["st"].value, 0) << "picked from the list";
    EXPECT_TRUE(r.any.done);
    EXPECT_FALSE(r.h.ctx.any_popup()) << "a pick closes it";
    // Escape, and a press elsewhere, close it with nothing picked
    open();
    r.h.key(gui::Key::Escape);
    r.h.frame(r.draw);
    EXPECT_FALSE(r.h.ctx.any_popup()) << "Escape";
    open();
    r.click({850, 420});
    EXPECT_FALSE(r.h.ctx.any_popup()) << "a press elsewhere";
    EXPECT_EQ(r.host.values["st"].value, 0);
    open();
    r.click(rows[3].center());
    EXPECT_EQ(r.host.values["st"].value, 3);

    // the Edit button opens the window of its group; a bar dragged sideways sets its value
    r.any = {};
    r.click({300, 342});
    bool moved = false;
    for (float y = 370; y < 420 && !moved; y += 3) {
        r.drag({430, y}, {540, y});
        moved = r.host.values["k"].value != 0;
    }
    EXPECT_TRUE(moved) << "a bar of the window moved its parameter";
    EXPECT_GT(r.host.values["k"].value, 60) << "110 points of a 150-point bar";
    EXPECT_TRUE(r.any.changed && r.any.done);
    EXPECT_TRUE(r.h.ctx.any_popup()) << "the window lies on the popup layer";
    // a click on a bar, without a drag, puts its value under the pointer and finishes the edit
    r.any = {};
    const auto dragged = r.host.values["k"].value;
    bool clicked = false;
    for (float y = 370; y < 420 && !clicked; y += 3) {
        r.click({440, y});
        clicked = r.host.values["k"].value != dragged;
    }
    EXPECT_TRUE(clicked) << "a click moved the bar's parameter";
    EXPECT_LT(r.host.values["k"].value, 40) << "a click near the bar's left end";
    EXPECT_TRUE(r.any.changed && r.any.done);
    EXPECT_TRUE(r.h.ctx.any_popup()) << "a click on a bar keeps the window open";
    r.click({850, 30});  // elsewhere: the window closes
    EXPECT_FALSE(r.h.ctx.any_popup());
    const auto before = r.host.values["k"].value;
    for (float y = 370; y < 420; y += 3) r.drag({430, y}, {540, y});
    EXPECT_EQ(r.host.values["k"].value, before) << "closed";
    // the Edit button opens it again and closes it; so does Escape
    r.click({300, 342});
    EXPECT_TRUE(r.h.ctx.any_popup());
    r.click({300, 342});
    EXPECT_FALSE(r.h.ctx.any_popup()) << "its button closes it";
    r.click({300, 342});
    r.h.key(gui::Key::Escape);
    r.h.frame(r.draw);
    EXPECT_FALSE(r.h.ctx.any_popup()) << "Escape";
}

// An Edit window lists a bar for each parameter of its group under the
// parameter's name, the group's text taken off its front; the names' column
// holds the widest name whole, and a list that fits shows no scroll bar.
// The rig's Edit button spans x 284 to 316, and the window opens there.
TEST(EmuPanel, AnEditWindowFitsItsNamesAndItsRows) {
    const struct {
        const char* group;
        std::vector<std::string> keys;
        const char* widest;  // the name the column must hold
    } cases[] = {
        {"grp", {"k", "b"}, "k"},
        {"Long section title|FX1", {"Long section title|FX1 Chorus", "Long section title FX1 Type"},
         "Long section title FX1 Type"},
        {"Osc", {"OscOsc  Shape of the wave "}, "Shape of the wave"},
    };
    for (const auto& c : cases)
        for (const Vec2 spacing : {Vec2{6, 4}, Vec2{9, 9}}) {
            SCOPED_TRACE(testing::Message() << c.group << ", spacing " << spacing.x << " x " << spacing.y);
            Rig r;
            r.draw = [spacing, draw = r.draw](gui::Ui& ui) {
                ui.style().spacing = spacing;
                draw(ui);
            };
            r.host.groups[c.group] = c.keys;
            for (const std::string& k : c.keys) r.host.values[k] = {0, 127, 0, 0, false};
            r.layout.controls[9].second.key = c.group;
            float widest = 0;
            r.h.frame([&](gui::Ui& ui) {
                gui::Style style = ui.style();
                style.text_size = 12;
                widest = gui::Ui(ui.ctx(), ui.painter(), {{0, 0}, {2000, 2000}}, gui::Id::root().with("m"), style).text_size(c.widest).x;
            });
            r.click({300, 342});
            ASSERT_TRUE(r.h.ctx.any_popup());
            const auto bars = harness::rects_where(r.h, [&] { r.h.frame(r.draw); }, [](const gui::Context::Interaction& i) {
                return i.popup && i.sense == gui::Sense::ClickAndDrag;
            });
            ASSERT_EQ(bars.size(), c.keys.size()) << "a bar for each parameter and no scroll bar";
            for (const gui::Rect& bar : bars) {
                EXPECT_GE(bar.min.x - (284 + 8 + spacing.x), widest) << "the name before the bar is whole";
                EXPECT_NEAR(bar.width(), 150, 0.5f);
            }
        }
}

TEST(EmuPanel, EncodersAndButtonsGoToTheMachine) {
    Rig r;
    r.drag({400, 240}, {400, 233}, 1);
    ASSERT_EQ(r.host.encoders.size(), 1u) << "7 points up: one step";
    EXPECT_EQ(r.host.encoders[0], (std::pair<std::int32_t, std::int32_t>{7, 1}));
    r.host.encoders.clear();
    // three frames of 3 points: nothing, nothing, then the step
    r.h.move({400, 240});
    r.h.frame(r.draw);
    r.h.press();
    r.h.frame(r.draw);
    std::vector<std::size_t> counts;
    for (int i = 1; i <= 3; ++i) {
        r.h.move({400, 240 - 3.0f * float(i)});
        r.h.frame(r.draw);
        counts.push_back(r.host.encoders.size());
    }
    r.h.release();
    r.h.frame(r.draw);
    EXPECT_EQ(counts, (std::vector<std::size_t>{0, 0, 1}));

    // a button held down, then let go far from it: one release
    r.h.move({500, 242});
    r.h.frame(r.draw);
    r.h.press();
    r.h.frame(r.draw);
    r.h.move({50, 420});
    r.h.frame(r.draw);
    r.h.release();
    r.h.frame(r.draw);
    r.h.frame(r.draw);
    EXPECT_EQ(r.host.buttons, (std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 1}, {3, 0}}));
}

// A pinch from zoom 1 to 2 with the pointer at `at` on the screen, 100
// across and 50 down the view in its own points: the view asks to scroll
// there, and the next frame, with the content at its new size, takes the
// offset.
template <class Draw, class State>
void pinch_to_double(harness::Harness& h, Draw& draw, State st, Vec2 at, float tolerance) {
    h.move(at);
    h.in.zoom = {2, 2};
    h.frame(draw);
    h.in.zoom = {1, 1};
    EXPECT_EQ(st().zoom, 2.0f);
    EXPECT_EQ(st().jump, 1u);
    EXPECT_NEAR(st().jump_to.x, 100, tolerance);
    EXPECT_NEAR(st().jump_to.y, 50, tolerance);
    h.frame(draw);
    EXPECT_EQ(st().jump, 0u);
    EXPECT_NEAR(st().offset.x, 100, 0.5);
    EXPECT_NEAR(st().offset.y, 50, 0.5);
}

// A panel shown alone on a 900 by 700 screen: the rig draws it and reads its state.
struct PanelRig {
    harness::Harness h;
    TestHost host;
    hwpanel::Layout layout;
    hwpanel::Face face;
    std::uint64_t track;
    std::string name;
    gui::Id id;

    PanelRig(std::uint64_t t, std::string n, Vec2 size) : track(t), name(std::move(n)),
        id(gui::Id::root().with(name).with(track)) {
        h.in.screen = {900, 700};
        layout.size = size;
        layout.display = gui::Rect{{20, 20}, {200, 60}};
    }
    void draw(gui::Ui& ui) { hwpanel::show(ui, track, name, face, layout, host, "", ""); }
    hwpanel::St st() { return h.ctx.data<hwpanel::St>(id.with("st")); }
};

// A panel's stored zoom outside 1 to 4, or not a number, reads as 1.
TEST(EmuPanel, AStoredZoomOutsideItsRangeReadsAsOne) {
    const struct {
        float stored, read;
    } cases[] = {{0.5f, 1}, {5, 1}, {INFINITY, 1}, {NAN, 1}, {1, 1}, {2.5f, 2.5f}, {4, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        PanelRig r(3, "zoomed", {800, 400});
        r.h.ctx.data<hwpanel::St>(r.id.with("st")).zoom = c.stored;
        r.h.frame([&](gui::Ui& ui) { r.draw(ui); });
        EXPECT_EQ(r.st().zoom, c.read);
    }
}

TEST(EmuPanel, APinchOverThePanelZoomsAroundThePointer) {
    PanelRig r(5, "pinch", {800, 400});
    harness::Harness& h = r.h;
    auto draw = [&](gui::Ui& ui) { r.draw(ui); };
    auto st = [&] { return r.st(); };
    h.move({450, 350});
    h.frame(draw);
    ASSERT_TRUE(st().view);
    const gui::Rect view = *st().view;

    // outside the view a pinch changes nothing
    h.move({view.max.x + 5, view.min.y - 5});
    h.in.zoom = {2, 2};
    h.frame(draw);
    h.in.zoom = {1, 1};
    EXPECT_EQ(st().zoom, 1.0f);
    EXPECT_EQ(st().jump, 0u);

    // from 1 to 2 with the pointer 100 across and 50 down the view: the view scrolls there
    pinch_to_double(h, draw, st, view.min + Vec2{100, 50}, 1e-3);

    // past 4 it holds at 4, the point under the pointer still in place
    h.in.zoom = {3, 3};
    h.frame(draw);
    h.in.zoom = {1, 1};
    EXPECT_EQ(st().zoom, 4.0f);
    EXPECT_NEAR(st().jump_to.x, 100 + (100 + 100) * (4.0f / 2 - 1), 1e-3);
    EXPECT_NEAR(st().jump_to.y, 50 + (50 + 50) * (4.0f / 2 - 1), 1e-3);
    h.frame(draw);
    EXPECT_NEAR(st().offset.x, 300, 0.5);
    EXPECT_NEAR(st().offset.y, 150, 0.5);

    // the zoom row brings it back to 1, and the view to the top left
    const gui::Rect v = *st().view;
    for (int i = 0; i < 6 && st().zoom > 1; ++i) h.click({v.min.x + 60, v.min.y - 10}, draw);
    EXPECT_EQ(st().zoom, 1.0f);
    h.frame(draw);
    EXPECT_NEAR(st().offset.x, 0, 0.5);
    EXPECT_NEAR(st().offset.y, 0, 0.5);
}

// Shown at half size in a scaled layer (as the instrument view shows it), a
// pinch takes the pointer in the layer's points: it zooms about the point under
// the pointer, and a pointer past the drawn panel changes nothing.
TEST(EmuPanel, APinchOverAScaledPanelZoomsAroundThePointer) {
    PanelRig r(6, "pinch-scaled", {800, 400});
    harness::Harness& h = r.h;
    gui::Transform xf;
    auto draw = [&](gui::Ui& ui) {
        ui.scaled(0.5f, "half", [&](gui::Ui& layer) {
            xf = layer.painter().transform();
            r.draw(layer);
        });
    };
    auto st = [&] { return r.st(); };
    h.frame(draw);
    ASSERT_TRUE(st().view);
    const gui::Rect view = *st().view;
    const Vec2 screen_max = xf.apply(view.max);
    ASSERT_LT(screen_max.y + 20, std::min(view.max.y, h.in.screen.y)) << "the drawn panel ends well above its rectangle in the layer's points";

    // below the drawn panel, though inside the view's rectangle read as screen points
    h.move({100, screen_max.y + 10});
    h.in.zoom = {2, 2};
    h.frame(draw);
    h.in.zoom = {1, 1};
    EXPECT_EQ(st().zoom, 1.0f);
    EXPECT_EQ(st().jump, 0u);

    // over the panel, 100 across and 50 down the view in its own points
    pinch_to_double(h, draw, st, xf.apply(view.min + Vec2{100, 50}), 1e-2);
}

// Ctrl with the wheel over the panel zooms as a pinch does: a step by the
// wheel factor the program's other views zoom by, around the pointer, held
// to 1..4, and that step scrolls nothing; the wheel alone scrolls.
TEST(EmuPanel, CtrlAndTheWheelOverThePanelZoomAroundThePointer) {
    PanelRig r(7, "ctrl-wheel", {800, 800});
    harness::Harness& h = r.h;
    auto draw = [&](gui::Ui& ui) { r.draw(ui); };
    auto st = [&] { return r.st(); };
    h.frame(draw);
    ASSERT_TRUE(st().view);
    const Vec2 at{100, 50};
    h.move(st().view->min + at);
    h.frame(draw);
    // the point of the unzoomed panel under the pointer, where the view is headed
    auto under = [&] {
        const hwpanel::St s = st();
        const Vec2 o = s.jump ? s.jump_to : s.offset;
        return Vec2{(at.x + o.x) / s.zoom, (at.y + o.y) / s.zoom};
    };
    const float step = float(zoom::wheel_factor(gui::Context::WHEEL_STEP));
    ASSERT_GT(step, 1.01f);

    // the wheel alone neither zooms nor leaves the view where it was
    h.in.wheel = {0, -1};
    h.frame(draw);
    h.frame(draw);
    EXPECT_EQ(st().zoom, 1.0f);
    EXPECT_GT(st().offset.y, 0.0f);
    h.in.wheel = {0, 1};
    h.frame(draw);
    h.frame(draw);
    ASSERT_EQ(st().offset.y, 0.0f);

    // at 1 a step out zooms nothing and scrolls nothing
    h.in.mods = gui::Ctrl;
    h.in.wheel = {0, -1};
    h.frame(draw);
    h.frame(draw);
    EXPECT_EQ(st().zoom, 1.0f);
    EXPECT_EQ(st().jump, 0u);
    EXPECT_EQ(st().offset.y, 0.0f);

    // steps in, each by the factor with the point under the pointer in place, until 4 holds
    const int steps = int(std::ceil(std::log(4.0) / std::log(double(step))));
    for (int i = 0; i < steps; ++i) {
        const float before = st().zoom;
        h.in.wheel = {0, 1};
        h.frame(draw);
        EXPECT_NEAR(st().zoom, std::min(before * step, 4.0f), 1e-4) << "step " << i;
        EXPECT_NEAR(under().x, at.x, 0.2) << "step " << i;
        EXPECT_NEAR(under().y, at.y, 0.2) << "step " << i;
        h.frame(draw);
        EXPECT_EQ(st().jump, 0u) << "step " << i;
    }
    EXPECT_EQ(st().zoom, 4.0f);
    EXPECT_NEAR(st().offset.x, at.x * 3, 0.8);
    EXPECT_NEAR(st().offset.y, at.y * 3, 0.8);
    const Vec2 held = st().offset;
    h.in.wheel = {0, 1};
    h.frame(draw);
    h.frame(draw);
    EXPECT_EQ(st().zoom, 4.0f);
    EXPECT_EQ(st().offset.x, held.x);
    EXPECT_EQ(st().offset.y, held.y) << "the step that zooms no further scrolls nothing either";

    // and out again, down to 1
    for (int i = 0; i < steps + 1; ++i) {
        h.in.wheel = {0, -1};
        h.frame(draw);
        h.frame(draw);
    }
    EXPECT_EQ(st().zoom, 1.0f);
    EXPECT_NEAR(st().offset.x, 0, 0.5);
    EXPECT_NEAR(st().offset.y, 0, 0.5);
}

// A panel shown inside a zooming editor, below a 40-pixel empty top: the rig
// draws both, steps the wheel (with or without Ctrl) and reads the panel's
// state and the editor's zoom setting.
struct EditorRig {
    harness::Harness h;
    TestHost host;
    hwpanel::Layout layout;
    hwpanel::Face face;
    std::uint64_t track;
    std::string name;
    gui::Id id;
    float setting = 1;
    gui::Transform xf;

    EditorRig(std::uint64_t t, std::string n, Vec2 size) : track(t), name(std::move(n)),
        id(gui::Id::root().with(name).with(track)) {
        h.in.screen = {900, 700};
        layout.size = size;
        layout.display = gui::Rect{{20, 20}, {200, 60}};
        frames();
    }
    void draw(gui::Ui& ui) {
        zoom::show(ui, gui::Id::root().with("editor"), {{0, 0}, h.in.screen}, setting, [&](gui::Ui& e) {
            e.add_space(40);
            xf = e.painter().transform();
            hwpanel::show(e, track, name, face, layout, host, "", "");
        });
    }
    void frames() {
        h.frame([&](gui::Ui& ui) { draw(ui); });
        h.frame([&](gui::Ui& ui) { draw(ui); });
    }
    hwpanel::St st() { return h.ctx.data<hwpanel::St>(id.with("st")); }
    // Moves the pointer to a point of the panel's own space and lets a frame see it.
    void hover(Vec2 at) {
        h.move(xf.apply(at));
        h.frame([&](gui::Ui& ui) { draw(ui); });
    }
    void wheel(float dy, gui::Mods mods) {
        h.in.mods = mods;
        h.in.wheel = {0, dy};
        frames();
    }
};

// Inside an editor shown at a zoom, Ctrl with the wheel over the panel zooms
// the panel and leaves the editor's zoom; beside the panel it zooms the editor.
// A step in the frame the pointer comes onto the panel zooms neither.
TEST(EmuPanel, CtrlAndTheWheelInAZoomedEditorZoomThePanelUnderThePointer) {
    EditorRig r(8, "zoomed-editor", {800, 400});
    ASSERT_TRUE(r.st().view);
    const gui::Rect view = *r.st().view;
    r.hover(view.min + Vec2{100, 50});
    r.wheel(1, gui::Ctrl);
    EXPECT_NEAR(r.st().zoom, zoom::wheel_factor(gui::Context::WHEEL_STEP), 1e-4);
    EXPECT_EQ(r.setting, 1.0f);

    // above the panel, in the editor's empty top
    r.h.in.mods = gui::NoMods;
    r.hover(view.min + Vec2{view.width() / 2, -30});
    r.wheel(1, gui::Ctrl);
    EXPECT_EQ(r.setting, zoom::step_in(1));
    EXPECT_NEAR(r.st().zoom, zoom::wheel_factor(gui::Context::WHEEL_STEP), 1e-4);

    // a step in the very frame the pointer comes back onto the panel zooms
    // neither; the next one zooms the panel
    const float editor = r.setting;
    r.h.in.pointer = r.xf.apply(view.min + Vec2{100, 50});
    r.wheel(1, gui::Ctrl);
    EXPECT_EQ(r.setting, editor);
    EXPECT_NEAR(r.st().zoom, zoom::wheel_factor(gui::Context::WHEEL_STEP), 1e-4);
    r.wheel(1, gui::Ctrl);
    EXPECT_EQ(r.setting, editor);
    EXPECT_GT(r.st().zoom, zoom::wheel_factor(gui::Context::WHEEL_STEP) + 0.01f);
}

// A panel taller than a scrolling editor: Ctrl with the wheel over it at
// zoom 1, where the panel has nothing to scroll, leaves the editor where it
// was (and its zoom); the wheel alone still scrolls the editor.
TEST(EmuPanel, CtrlAndTheWheelOverAPanelScrollNoEditorAroundIt) {
    EditorRig r(9, "tall-panel", {800, 1600});
    ASSERT_TRUE(r.st().view);
    auto top = [&] { return r.xf.apply(r.st().view->min).y; };
    r.hover(r.st().view->min + Vec2{100, 200});
    panel_checks::expect_ctrl_wheel_scrolls_no_editor(
        r.h, [&](gui::Ui& ui) { r.draw(ui); }, top, r.setting, [&] { return r.st().zoom; });
}

TEST(EmuPanel, BrushedStripesAreWhiteInLinearLight) {
    harness::Harness h;
    h.in.screen = {900, 400};
    TestHost host;
    hwpanel::Layout layout;
    layout.size = {800, 300};
    layout.display = gui::Rect{{20, 20}, {200, 60}};
    hwpanel::Face face;
    face.brushed = true;
    hwpanel::St st;
    h.frame([&](gui::Ui& ui) {
        hwpanel::Out out;
        hwpanel::draw(ui, gui::Id::root().with("brushed"), st, face, layout, host, "", "", 800, out);
    });
    auto painted = [&](std::uint32_t colour) { return painted_in(h, colour); };
    auto packed = [](std::uint32_t grey, std::uint32_t alpha) { return grey | grey << 8 | grey << 16 | alpha << 24; };
    // stripe 0: alpha 10/255 in linear light is 56 gamma-encoded; stripe 2: 31/255 is 98
    EXPECT_TRUE(painted(packed(56, 10)));
    EXPECT_TRUE(painted(packed(98, 31)));
    EXPECT_FALSE(painted(packed(10, 10))) << "not white at that alpha in gamma space";
}

TEST(EmuPanel, GroupsChooseWhatTheirControlsEditAndProgramButtonsStep) {
    Rig r;
    r.drag({700, 90}, {700, 50});
    EXPECT_TRUE(r.host.sets.empty()) << "oscillator 1 has no level in this host: the knob ignores the drag";
    r.click({593, 269});
    ASSERT_EQ(r.st.groups.size(), 1u);
    EXPECT_EQ(r.st.groups[0], (std::pair<std::string, std::uint64_t>{"osc", 1}));
    r.drag({700, 90}, {700, 50});
    ASSERT_FALSE(r.host.sets.empty());
    EXPECT_EQ(r.host.sets.back().first, "Osc 2/Level");
    EXPECT_GT(r.host.values["Osc 2/Level"].value, 10);

    r.click({134, 134});
    EXPECT_EQ(r.any.page, 1) << "prog \u25B6";
    r.any = {};
    r.click({66, 134});
    EXPECT_EQ(r.any.page, -1) << "\u25C0 prog";
}

// What each kind of control says when the pointer rests on it: the knobs
// their value (a dual knob the other parameter too, Alt swapping the two),
// the stepper's window and the cycle's button how they step, the machine's
// own buttons and encoders and the Edit button what they are; a switch and a
// group's buttons say nothing (their lamps show their state).
TEST(EmuPanel, ControlsShowTheirHoverTexts) {
    const struct {
        Vec2 at;
        const char* text;
        std::uint8_t mods = gui::NoMods;
    } cases[] = {
        {{300, 90}, "k: 0"},
        {{400, 90}, "b: 0\nAlt-drag: st 5"},
        {{400, 90}, "st: 5\nAlt-drag: b 0", gui::Alt},
        {{500, 92}, ""},
        {{600, 85}, "st: 5. Click for the next, right-click for all"},
        {{322, 274}, "c: 1. Click for the next, right-click for the previous"},
        {{400, 240}, "The synth's own Data encoder: drag to turn"},
        {{500, 242}, "The synth's own Global / Utility button"},
        {{300, 342}, "Edit: every grp setting"},
        {{593, 231}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y);
        Rig r;
        r.layout.controls[5].second.label = "Data";
        r.layout.controls[6].second.label = "Global|Utility";
        r.layout.controls[1].second.kind = Kind::DualKnob;
        r.layout.controls[1].second.alt_key = "st";
        r.h.in.mods = c.mods;
        r.h.move(c.at);
        r.h.frame(r.draw);
        r.h.in.time += 2.0;
        r.h.frame(r.draw);
        EXPECT_EQ(r.h.out.tooltip, c.text);
    }
}

// A group member's button takes the pointer over 30 x 18 units around its
// centre: the second member's button of the rig's group is centred at
// (593, 269).
TEST(EmuPanel, AGroupButtonTakesThePointerOverItsOwnWidth) {
    const struct {
        float x, y;
        bool picks;
    } cases[] = {{577.4f, 269, false}, {578.6f, 269, true}, {607.4f, 269, true},
                 {608.6f, 269, false}, {593, 259.6f, false}, {593, 260.4f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Rig r;
        r.click({c.x, c.y});
        EXPECT_EQ(!r.st.groups.empty(), c.picks);
    }
}

TEST(EmuPanel, TheVirusHostKeepsEditsInParameterOrder) {
    kestrin::KestrinParams rec;
    rec.edits = {{33, 5}, {42, 7}};
    std::array<std::uint8_t, 256> patch;
    patch.fill(64);
    patch[40] = 100;
    patch[51] = 200;
    kestrin_ui::VHost host(rec, patch);
    const auto cutoff = host.param("40");
    ASSERT_TRUE(cutoff);
    EXPECT_EQ(cutoff->value, 100);
    EXPECT_EQ(cutoff->base, 100);
    EXPECT_FALSE(cutoff->centred);
    host.set("40", 12);
    EXPECT_EQ(rec.edits, (std::vector<kestrin::Edit>{{33, 5}, {40, 12}, {42, 7}}));
    host.set("+40", 300);
    EXPECT_EQ(rec.edits[1].value, 127) << "held to the range";
    EXPECT_EQ(rec.edits.size(), 3u);
    EXPECT_EQ(host.param("51")->value, 7) << "a patch byte beyond the range is held to it";
    EXPECT_TRUE(host.param("17")->centred) << "a signed parameter";
    EXPECT_EQ(host.name("52"), "Filter 2");
    EXPECT_EQ(host.text("52", 1), "Highpass");
    for (const char* bad : {"", "+", "x1", "256", "300", "2", "++40", "-40", "40 ", "0000000000256", "99999999999"})
        EXPECT_FALSE(host.param(bad)) << bad;
    for (const char* same : {"040", "+0040", "00000000040"}) EXPECT_EQ(host.name(same), host.name("40")) << same;
    EXPECT_FALSE(host.name("40").empty());
}

TEST(EmuPanel, VirusLooksFollowTheModel) {
    struct Case {
        const char* model;
        bool ti;
        gui::Rgba paint;
        const char* name;
    };
    const gui::Rgba A{190, 44, 38, 255}, B{132, 28, 34, 255}, C{70, 72, 112, 255}, TI{40, 40, 44, 255};
    for (const Case& c : {Case{"Virus C", false, C, "KESTRIN"}, Case{"Virus B", false, B, "KESTRIN"},
                          Case{"  C  ", false, C, "KESTRIN"}, Case{"virus c", false, A, "KESTRIN"}, Case{"", false, A, "KESTRIN"},
                          Case{"B or C", false, C, "KESTRIN"}, Case{"Virus B", true, TI, "KESTIRIN"}}) {
        const hwpanel::Face f = hw_layouts::virus_look(c.model, c.ti);
        EXPECT_EQ(f.paint_tint, c.paint) << c.model;
        EXPECT_EQ(f.name, c.name) << c.model;
    }
    EXPECT_EQ(hw_layouts::virus_look("Virus B", false).plate_tint_alt, (gui::Rgba{98, 19, 24, 255}));
    // every control of the Virus panel names a parameter of the pages
    for (const auto& sec : hw_layouts::virus().sections)
        for (const auto& row : sec.rows)
            for (const auto& c : row) EXPECT_NE(kestrin_ui::vkey(c.key), nullptr) << sec.title << " " << c.label;
}

// The Nord Lead's chassis outline is a stroke centred on the chassis edge,
// its corner radius whole points: half the stroke lies outside the paint.
// Panel colours are premultiplied as written: the faint highlights (colour
// bytes above their alpha) and the dimmed colours (every byte scaled) reach
// the meshes byte for byte, not re-multiplied by their alpha.
TEST(EmuPanel, PanelLightIsPaintedAsWritten) {
    harness::Harness h;
    h.in.screen = {900, 400};
    TestHost host;
    host.values["lit"] = PVal{0, 1, 1};
    hwpanel::Layout layout;
    layout.size = {800, 300};
    layout.display = gui::Rect{{20, 20}, {200, 60}};
    layout.sections.push_back({"Sec", {{hw_layouts::knob("absent", "Gone"), with(Kind::Switch, "lit")}}, {{220, 20}, {600, 280}}});
    hwpanel::Face face;
    face.rack = true;  // drawn chassis with its light line along the top
    face.label = {200, 190, 180, 255};
    face.led_on = {250, 40, 30, 255};
    hwpanel::St st;
    h.frame([&](gui::Ui& ui) {
        hwpanel::Out out;
        hwpanel::draw(ui, gui::Id::root().with("light"), st, face, layout, host, "", "", 800, out);
    });
    for (bool lit : {false, true}) hwpanel::led({gui::Painter(h.sink), {0, 0}, 1, nullptr}, face, lit, 850, 20);
    auto painted = [&](std::uint32_t colour) { return painted_in(h, colour); };
    auto packed = [](std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
        return r | g << 8 | b << 16 | a << 24;
    };
    struct Case {
        const char* what;
        std::uint32_t colour;
    };
    for (const Case& c : {Case{"chassis top line", packed(143, 143, 143, 70)}, Case{"plate bevel", packed(110, 110, 110, 40)},
                          Case{"dark LED highlight", packed(110, 110, 110, 40)}, Case{"lit LED highlight", packed(213, 213, 213, 170)},
                          Case{"lit LED glow, led_on x 0.22", packed(55, 9, 7, 56)},
                          Case{"lit switch's LED glow, led_on x 0.3", packed(75, 12, 9, 77)},
                          Case{"absent knob's dim label, label x 0.4", packed(80, 76, 72, 102)}})
        EXPECT_TRUE(painted(c.colour)) << c.what;
    EXPECT_FALSE(painted(packed(17, 17, 17, 40))) << "the bevel's light is not multiplied by its alpha again";
}

// A knob whose parameter the host does not know dims its caption; a fader
// keeps its caption in the label colour.
TEST(EmuPanel, OnlyKnobsDimTheCaptionOfAnUnknownParameter) {
    const struct {
        Kind kind;
        bool dimmed;
    } cases[] = {{Kind::Knob, true}, {Kind::BigKnob, true}, {Kind::DualKnob, true}, {Kind::Fader, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        harness::Harness h;
        h.in.screen = {900, 400};
        TestHost host;
        hwpanel::Layout layout;
        layout.size = {800, 300};
        layout.display = gui::Rect{{20, 20}, {200, 60}};
        Control control = with(c.kind, "absent");
        control.label = "Gone";
        layout.controls = {{{400, 150}, control}};
        hwpanel::Face face;
        face.label = {200, 190, 180, 255};
        hwpanel::St st;
        h.frame([&](gui::Ui& ui) {
            hwpanel::Out out;
            hwpanel::draw(ui, gui::Id::root().with("dim"), st, face, layout, host, "", "", 800, out);
        });
        auto painted = [&](std::uint32_t colour) { return painted_in(h, colour); };
        const std::uint32_t label = 200 | 190 << 8 | 180 << 16 | 255u << 24, dim = 80 | 76 << 8 | 72 << 16 | 102u << 24;
        EXPECT_EQ(painted(dim), c.dimmed) << "label x 0.4";
        EXPECT_EQ(painted(label), !c.dimmed);
    }
}

// A rack unit's mounting slots show only on bare chassis: the microQ's four
// lie beside its sections, while the Microwave XT's sections and nameplate
// cover every place a slot would go, so none peeks out from under them.
TEST(EmuPanel, MountingSlotsShowOnlyOnBareChassis) {
    const struct {
        gear::Gear kind;
        int slots;
    } cases[] = {{gear::Gear::Quillon, 4}, {gear::Gear::Pelloria, 0}};
    for (const auto& c : cases) {
        const hwpanel::Layout& layout = hw_layouts::layout(c.kind);
        SCOPED_TRACE(hw_layouts::face(c.kind).name);
        harness::Harness h;
        h.in.screen = {layout.size.x + 40, layout.size.y + 40};
        TestHost host;
        hwpanel::St st;
        Vec2 at;
        h.frame([&](gui::Ui& ui) {
            at = ui.cursor();
            hwpanel::Out out;
            hwpanel::draw(ui, gui::Id::root().with("slots"), st, hw_layouts::face(c.kind), layout, host, "", "", layout.size.x, out);
        });
        const std::uint32_t slot = 14 | 12 << 8 | 10 << 16 | 255u << 24;
        int shown = 0;
        for (const float x : {44.0f, layout.size.x - 44})
            for (const float y : {0.17f * layout.size.y, 0.66f * layout.size.y}) {
                bool painted = false;
                for (const auto& e : h.sink.entries)
                    for (const auto& v : e.mesh.vertices)
                        painted |= v.color == slot && std::fabs(v.pos.x - at.x - x) <= 16 && std::fabs(v.pos.y - at.y - y) <= 8;
                shown += painted;
            }
        EXPECT_EQ(shown, c.slots);
    }
}

TEST(EmuPanel, TheNordChassisOutlineIsCentredOnItsEdge) {
    for (const float scale : {0.5f, 1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        gui::RecordingSink sink;
        const hwpanel::Face& face = hw_layouts::face(gear::Gear::Tarnfell);
        const hwpanel::Deco d{gui::Painter(sink), &face, {10, 20}, scale, {2000, 900}, nullptr};
        hw_layouts::layout(gear::Gear::Tarnfell).under(d);
        ASSERT_EQ(sink.entries.size(), 3u) << "paint, the lighter corner and the outline";
        gui::Rect paint = gui::Rect::nothing(), outline = gui::Rect::nothing();
        for (const auto& v : sink.entries[0].mesh.vertices) paint = paint.unite({v.pos, v.pos});
        for (const auto& v : sink.entries[2].mesh.vertices) outline = outline.unite({v.pos, v.pos});
        const float half = 0.7f * scale;
        // the painted chassis edge, and the outline reaching half its width beyond it
        // (the outline's soft fringe adds at most one pixel)
        EXPECT_NEAR(paint.min.x, 10 + 34 * scale, 1.0f);
        EXPECT_GE(paint.min.x - outline.min.x, half - 0.01f);
        EXPECT_LE(paint.min.x - outline.min.x, half + 1.01f);
        EXPECT_GE(outline.max.y - paint.max.y, half - 0.01f);
        EXPECT_LE(outline.max.y - paint.max.y, half + 1.01f);
    }
}

TEST(EmuPanel, DecorationGlowsAndArcsHaveASegmentEveryThreePixels) {
    // The longest edge of a glow's rim or an arc's outer edge, in screen
    // points (one point a pixel here), and the segments it has.
    struct Edges {
        float longest = 0;
        std::size_t segments = 0;
    };
    const auto rim = [](const gui::Mesh& m, std::size_t first, std::size_t step) {
        Edges e;
        for (std::size_t i = first; i + step < m.vertices.size(); i += step, ++e.segments) {
            const gui::Vec2 d = m.vertices[i + step].pos - m.vertices[i].pos;
            e.longest = std::max(e.longest, std::sqrt(d.x * d.x + d.y * d.y));
        }
        return e;
    };
    const hwpanel::Face& face = hw_layouts::doriv_look();
    struct Case {
        const char* what;
        float scale, radius, width, start, end;  // width 0: a glow
        std::size_t fewest;
    };
    const Case cases[] = {
        {"a large glow", 1, 320, 0, 0, 0, 24},
        {"a glow at twice the scale", 2, 150, 0, 0, 0, 24},
        {"a small glow keeps 24 segments", 1, 3, 0, 0, 0, 24},
        {"the meter's track", 1, 172, 5, 0.92f, -0.92f, 8},
        {"a wide band at half scale", 0.5f, 172, 20, 0.92f, 0.1f, 8},
        {"a short arc keeps 8 segments", 1, 10, 2, 0, 0.1f, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gui::RecordingSink sink;
        const hwpanel::Deco d{gui::Painter(sink), &face, {0, 0}, c.scale, {1400, 601}, nullptr};
        if (c.width == 0)
            d.glow({255, 255, 255, 255}, 500, 300, c.radius, 1);
        else
            d.arc([](float) { return gui::Rgba{255, 255, 255, 255}; }, 500, 300, c.radius, c.width, c.start, c.end);
        ASSERT_EQ(sink.entries.size(), 1u);
        // a glow's rim runs from vertex 1; an arc's outer edge is every second vertex from 1
        const Edges e = c.width == 0 ? rim(sink.entries[0].mesh, 1, 1) : rim(sink.entries[0].mesh, 1, 2);
        EXPECT_GE(e.segments, c.fewest);
        if (e.segments > c.fewest) {
            EXPECT_LE(e.longest, 3.0f + 1e-3f);
            EXPECT_GT(e.longest, 2.5f) << "no more segments than one every three pixels";
        }
    }
}

TEST(EmuPanel, TheLibraryEmulatorsHostReadsAndWritesEditsByKey) {
    gear::GearParams rec;
    rec.gear = gear::Gear::Quillon;
    rec.edits = {{1000, 5}};
    gear_ui::GHost none(rec, nullptr);
    const gear::ParamDef& cutoff = *gear_ui::gkey(gear::Gear::Quillon, "Filter 1/Cutoff");
    const auto p = none.param("Filter 1/Cutoff");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->base, cutoff.min) << "without a patch the panel's own value is the minimum";
    EXPECT_EQ(p->value, cutoff.min);
    none.set("Filter 1/Cutoff", 999);
    ASSERT_EQ(rec.edits.size(), 2u);
    EXPECT_EQ(rec.edits[0].index, 1000);
    EXPECT_EQ(rec.edits[1].index, cutoff.id);
    EXPECT_EQ(rec.edits[1].value, cutoff.max) << "held to the range";
    EXPECT_EQ(none.param("Filter 1/Cutoff")->value, cutoff.max);
    EXPECT_EQ(none.name("Filter 1/Cutoff"), "Filter 1 Cutoff");
    EXPECT_FALSE(none.param("Filter 9/Cutoff"));
    EXPECT_EQ(none.name("Filter 9/Cutoff"), "");
    EXPECT_TRUE(none.param("Filter 1/Env Mod")->centred) << "a negative display offset";
    EXPECT_EQ(none.text("Filter 1/Env Mod", 70), "+6");
    EXPECT_EQ(none.text("Filter 1/Env Mod", 10), "-54");
    const auto mixer = none.keys_in("Mixer|");
    ASSERT_GE(mixer.size(), 4u);
    EXPECT_EQ(mixer[0], "Mixer/Level");
    EXPECT_EQ(mixer[1], "Mixer/Balance");
    EXPECT_EQ(mixer[2], "Mixer/Level#1") << "the second of a name";
    EXPECT_EQ(none.keys_in("Mixer|Noise"), (std::vector<std::string>{"Mixer/Noise Level", "Mixer/Noise Bal", "Mixer/Noise Mode F",
                                                                     "Mixer/Noise Mode F#1"}));
    EXPECT_TRUE(none.keys_in("Nothing|").empty());
    // nothing relayed from a machine yet
    EXPECT_FALSE(none.lcd());
    EXPECT_FALSE(none.led(0));
    // a patch whose bytes hold the value
    std::vector<std::vector<std::uint8_t>> patch{std::vector<std::uint8_t>(400, 0)};
    patch[0][78 + 7] = 99;
    gear::GearParams clean;
    clean.gear = gear::Gear::Quillon;
    gear_ui::GHost host(clean, &patch);
    EXPECT_EQ(host.param("Filter 1/Cutoff")->base, 99);
}

// The character window shows, by priority, a fresh edit, the instrument's
// own LCD, a fading edit and the two fixed lines; the edit's lines take the
// LCD's form whenever the instrument has one, even while TDL_HIDENAMES keeps
// the LCD's contents off the window. Told apart by the cells the window
// paints: the longest row's length times the rows.
TEST(EmuPanel, TheDisplayWindowChoosesItsLines) {
    struct LcdHost : TestHost {
        bool has_lcd = false;
        std::optional<hwpanel::Lcd> lcd() override {
            if (!has_lcd) return std::nullopt;
            hwpanel::Lcd l;
            l.cols = 16;
            l.rows = 2;
            l.text.assign(32, std::uint8_t('A'));
            return l;
        }
    };
    struct Case {
        const char* what;
        bool has_lcd, hide;
        std::optional<double> age;  // of the last edit; none: no edit
        std::size_t cells;
    };
    // edit of "k" (value 0): with an LCD ["k", "0"], 1 x 2 cells; without one
    // ["Title", "k 0"], 5 x 2; the LCD 16 x 2; the fixed lines ["Title",
    // "PROGRAM 001"] 11 x 2
    const Case cases[] = {
        {"a fresh edit over the LCD", true, false, 1.0, 2},
        {"the LCD once the edit is 2 s old", true, false, 2.2, 32},
        {"a fresh edit without an LCD", false, false, 1.0, 10},
        {"a fading edit without an LCD", false, false, 2.2, 10},
        {"the fixed lines after 2.5 s", false, false, 2.6, 22},
        {"the LCD with no edit", true, false, std::nullopt, 32},
        {"hidden names: an edit in the LCD's form", true, true, 2.2, 2},
        {"hidden names: an edit without an LCD", false, true, 2.2, 10},
        {"hidden names: the fixed lines, never the LCD", true, true, std::nullopt, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::Harness h;
        h.in.screen = {900, 400};
        h.in.time = 10;
        LcdHost host;
        host.has_lcd = c.has_lcd;
        host.values["k"] = PVal{0, 127, 0};
        hwpanel::Layout layout;
        layout.size = {800, 300};
        layout.display = gui::Rect{{20, 20}, {320, 60}};
        hwpanel::Face face;
        face.screen = {140, 168, 46, 255};
        hwpanel::St st;
        if (c.age) st.last = {"k", h.in.time - *c.age};
        std::optional<testenv::Scoped> hidden;
        if (c.hide) hidden.emplace("TDL_HIDENAMES", "1");
        h.frame([&](gui::Ui& ui) {
            hwpanel::Out out;
            hwpanel::draw(ui, gui::Id::root().with("display"), st, face, layout, host, "Title", "PROGRAM 001", 800, out);
        });
        hidden.reset();
        const std::uint32_t cell = 130 | 156 << 8 | 42 << 16 | 255u << 24;  // screen x 0.93
        std::size_t cells = 0;
        for (const auto& e : h.sink.entries)
            cells += std::any_of(e.mesh.vertices.begin(), e.mesh.vertices.end(), [&](const auto& v) { return v.color == cell; });
        EXPECT_EQ(cells, c.cells);
    }
}

// A 16 x 2 LCD in a window 300 units wide has cells 9 units wide (the cap),
// centred; a character code below 16 draws the user-defined pattern of its
// code mod 8 as dots.
TEST(EmuPanel, TheDisplayWindowsCellsAndUserCharacters) {
    struct LcdHost : TestHost {
        std::optional<hwpanel::Lcd> lcd() override {
            hwpanel::Lcd l;
            l.cols = 16;
            l.rows = 2;
            l.text.assign(32, std::uint8_t(' '));
            l.text[0] = 9;
            l.cgram[0] = 0x1F;  // pattern 0: a full top row
            l.cgram[8] = 0x10;  // pattern 1: one dot, top left
            return l;
        }
    } host;
    harness::Harness h;
    h.in.screen = {900, 400};
    hwpanel::Layout layout;
    layout.size = {800, 300};
    layout.display = gui::Rect{{20, 20}, {320, 60}};
    hwpanel::Face face;
    face.screen = {140, 168, 46, 255};
    face.screen_text = {16, 40, 8, 255};
    hwpanel::St st;
    Vec2 at;
    h.frame([&](gui::Ui& ui) {
        at = ui.cursor();
        hwpanel::Out out;
        hwpanel::draw(ui, gui::Id::root().with("cells"), st, face, layout, host, "", "", 800, out);
    });
    auto rects_in = [&](std::uint32_t colour) {
        std::vector<gui::Rect> found;
        for (const auto& e : h.sink.entries) {
            if (e.mesh.texture != 0) continue;  // glyphs
            gui::Rect r = gui::Rect::nothing();
            for (const auto& v : e.mesh.vertices)
                if (v.color == colour) r = r.unite({v.pos - at, v.pos - at});
            if (r.min.x <= r.max.x) found.push_back(r);
        }
        std::sort(found.begin(), found.end(), [](const gui::Rect& a, const gui::Rect& b) {
            return a.min.y < b.min.y || (a.min.y == b.min.y && a.min.x < b.min.x);
        });
        return found;
    };
    const auto cells = rects_in(130 | 156 << 8 | 42 << 16 | 255u << 24);  // screen x 0.93
    ASSERT_EQ(cells.size(), 32u);
    // the grid's left edge: 20 + 6 + (288 - 16 x 9) / 2 = 98; a cell spans
    // 0.4 to 9 - 0.6 of its column (measured at its middle: the fill's soft
    // edge is even on both sides)
    auto mid = [](const gui::Rect& r) { return (r.min.x + r.max.x) / 2; };
    EXPECT_NEAR(mid(cells[0]), 98 + 4.4f, 0.01f);
    EXPECT_NEAR(mid(cells[1]) - mid(cells[0]), 9.0f, 0.01f);
    EXPECT_NEAR(mid(cells[15]), 98 + 15 * 9 + 4.4f, 0.01f);
    const auto dots = rects_in(16 | 40 << 8 | 8 << 16 | 255u << 24);
    ASSERT_EQ(dots.size(), 1u) << "pattern 1's single dot, not pattern 0's row";
    // a dot (9 - 1.2) / 5 wide less 0.25, from 0.4 into the cell
    EXPECT_NEAR(mid(dots[0]), 98 + 0.4f + (1.56f - 0.25f) / 2, 0.01f);
}

TEST(EmuPanel, EveryKeyOfTheBuiltInLayoutsNamesAParameter) {
    for (gear::Gear kind : {gear::Gear::Quillon, gear::Gear::Tarnfell, gear::Gear::Kd7521, gear::Gear::Pelloria}) {
        const hwpanel::Layout& l = hw_layouts::layout(kind);
        std::vector<const Control*> all;
        for (const auto& row : l.side)
            for (const auto& c : row) all.push_back(&c);
        for (const auto& sec : l.sections)
            for (const auto& row : sec.rows)
                for (const auto& c : row) all.push_back(&c);
        for (const auto& [at, c] : l.controls) all.push_back(&c);
        // every group member in turn
        std::vector<hwpanel::GroupVar> vars;
        for (const Control* c : all)
            if (c->kind == Kind::Group) vars.push_back({c->label, c->members[0].value, 0});
        std::size_t keyed = 0;
        for (std::size_t member = 0; member < 3; ++member) {
            for (auto& v : vars)
                for (const Control* c : all)
                    if (c->kind == Kind::Group && c->label == v.name && member < c->members.size())
                        v = {v.name, c->members[member].value, member};
            for (const Control* c : all) {
                if (c->key.empty() || c->kind == Kind::Edit) continue;
                ++keyed;
                EXPECT_NE(gear_ui::gkey(kind, hwpanel::resolve(c->key, vars)), nullptr)
                    << int(kind) << " " << hwpanel::resolve(c->key, vars);
                if (!c->alt_key.empty()) {
                    EXPECT_NE(gear_ui::gkey(kind, hwpanel::resolve(c->alt_key, vars)), nullptr)
                        << int(kind) << " " << hwpanel::resolve(c->alt_key, vars);
                }
            }
        }
        EXPECT_GT(keyed, 20u) << int(kind);
    }
}

TEST(EmuPanel, TheDorivMeterColoursAndReadsItsReduction) {
    EXPECT_EQ(hw_layouts::doriv_hue(255, 0.35f), (gui::Rgba{90, 160, 255, 255}));
    EXPECT_EQ(hw_layouts::doriv_hue(255, 1.5f), (gui::Rgba{245, 100, 220, 255})) << "held to the last stop";
    EXPECT_EQ(hw_layouts::doriv_hue(255, -1), (gui::Rgba{120, 235, 255, 255}));
    EXPECT_EQ(hw_layouts::doriv_hue(0, 0.5f).a, 0) << "fully transparent";
    EXPECT_EQ(hw_layouts::doriv_hue(255, 0.525f), (gui::Rgba{127, 135, 255, 255})) << "half way from the second stop to the third";
    struct Case {
        float gr;
        const char* text;
    };
    for (const Case& c : {Case{0, "0.0 dB"}, Case{-0.03f, "0.0 dB"}, Case{-6, "-6.0 dB"}, Case{-35, "-35.0 dB"}, Case{4, "0.0 dB"}})
        EXPECT_EQ(hw_layouts::doriv_readout(c.gr), c.text) << c.gr;
    const auto face = hwpanel::picture("doriv-panel");
    ASSERT_TRUE(face);
    EXPECT_EQ(face->width, 2560);
    EXPECT_EQ(face->height, 1099);
    EXPECT_EQ(hw_layouts::doriv().controls.size(), 7u);
    EXPECT_TRUE(hw_layouts::doriv().under && hw_layouts::doriv().deco);
}

// A corner radius reaches the rectangle shape in whole screen points, at
// most 255: a bare rack chassis (its body's corners 6 units round) drawn at
// scales that make its radius 1.8, 3, 3.3, 6 and 300 points paints the same
// mesh as the rectangle with 1, 3, 3, 6 and 255.
TEST(EmuPanel, CornerRadiiAreWholeScreenPoints) {
    hwpanel::Face face = hw_layouts::face(gear::Gear::Quillon);
    face.skin.reset();
    face.rack = true;
    hwpanel::Layout layout;
    layout.size = {200, 100};
    layout.display = gui::Rect{{20, 20}, {180, 60}};
    const gui::Rgba body{std::uint8_t(std::min(255.0f, std::floor(face.body_low.r * 0.9f))),
                         std::uint8_t(std::min(255.0f, std::floor(face.body_low.g * 0.9f))),
                         std::uint8_t(std::min(255.0f, std::floor(face.body_low.b * 0.9f))), 255};
    const std::uint32_t colour = gui::painted(body);
    const struct {
        float scale, radius;
    } cases[] = {{0.3f, 1}, {0.5f, 3}, {0.55f, 3}, {1, 6}, {50, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        harness::Harness h;
        TestHost host;
        hwpanel::St st;
        Vec2 at;
        h.frame([&](gui::Ui& ui) {
            at = ui.cursor();
            hwpanel::Out out;
            hwpanel::draw(ui, gui::Id::root().with("radii"), st, face, layout, host, "", "", layout.size.x * c.scale, out);
        });
        const gui::Mesh* drawn = nullptr;
        for (const auto& e : h.sink.entries)
            if (!drawn && !e.mesh.vertices.empty() && e.mesh.vertices[0].color == colour) drawn = &e.mesh;
        ASSERT_TRUE(drawn) << "the chassis body";
        const gui::Rect R{at, {at.x + layout.size.x * c.scale, at.y + layout.size.y * c.scale}};
        const auto shape = [&](float radius) {
            gui::RecordingSink ref;
            gui::Painter(ref).rect_filled(R, gui::Corners::same(radius), body);
            return ref.entries.at(0).mesh;
        };
        const auto same = [](const gui::Mesh& a, const gui::Mesh& b) {
            if (a.vertices.size() != b.vertices.size()) return false;
            for (std::size_t i = 0; i < a.vertices.size(); ++i)
                if (std::fabs(a.vertices[i].pos.x - b.vertices[i].pos.x) > 1e-3f ||
                    std::fabs(a.vertices[i].pos.y - b.vertices[i].pos.y) > 1e-3f)
                    return false;
            return true;
        };
        EXPECT_TRUE(same(*drawn, shape(c.radius)));
        if (6 * c.scale != c.radius) EXPECT_FALSE(same(*drawn, shape(6 * c.scale))) << "the radius as it was worked out";
    }
}

// In the main window the panel fits the width there is and scrolls; in a
// window of its own it is drawn whole, 1240 points wide times its zoom, and
// a wheel over it moves nothing; a width set from outside scrolls in either.
TEST(EmuPanel, InAWindowOfItsOwnThePanelIsDrawnWholeAtItsFixedWidth) {
    const hwpanel::Layout& layout = hw_layouts::virus();
    const hwpanel::Face& face = hw_layouts::virus_look("Virus C", false);
    const struct {
        const char* what;
        bool main;
        std::optional<std::string> width;
        float view_width;  // of the view, before the zoom
        bool scrolls;
    } cases[] = {
        {"the main window", true, std::nullopt, 900 - 4, true},
        {"a window of its own", false, std::nullopt, 1240, false},
        {"a window of its own, the width set", false, "700", 700, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::Scoped width("TDL_PANELW", c.width);
        harness::Harness h;
        h.in.screen = {900, 700};
        h.ctx.set_main_window(c.main);
        TestHost host;
        const gui::Id st_id = gui::Id::root().with("hw").with(std::uint64_t(5)).with("st");
        h.ctx.data<hwpanel::St>(st_id).zoom = 3;
        float top = 0;
        const auto draw = [&](gui::Ui& ui) { hwpanel::show(ui, 5, "hw", face, layout, host, "", ""); };
        h.frame(draw);
        h.frame([&](gui::Ui& ui) {
            draw(ui);
            top = h.ctx.find<hwpanel::St>(st_id)->view->min.y;
        });
        const hwpanel::St before = *h.ctx.find<hwpanel::St>(st_id);
        ASSERT_TRUE(before.view);
        EXPECT_NEAR(before.view->width(), c.view_width, 0.5f);
        float right = 0;
        for (const auto& e : h.sink.entries)
            for (const auto& v : e.mesh.vertices) right = std::max(right, v.pos.x);
        if (!c.scrolls) {
            EXPECT_NEAR(before.view->height(), 1240 * layout.size.y / layout.size.x, 0.5f);
            EXPECT_GE(right, 3 * 1240 - 2) << "drawn whole at three times 1240 points";
        }
        // the wheel over the panel, frame after frame
        h.move({300, top + 100});
        for (int i = 0; i < 6; ++i) {
            h.in.wheel = {0, -3};
            h.frame(draw);
        }
        const hwpanel::St after = *h.ctx.find<hwpanel::St>(st_id);
        if (c.scrolls) EXPECT_GT(after.offset.y, 0) << "the scroll area moved";
        else EXPECT_EQ(after.offset.y, 0) << "nothing scrolls";
        EXPECT_EQ(after.zoom, 3);
    }
}

TEST(EmuPanel, EveryLookHasItsPicturesAtTheirSizes) {
    struct Case {
        const char* name;
        int size;
    };
    for (const Case& c : {Case{"v-knob", 384}, Case{"v-ptr", 384}, Case{"v-key", 256}, Case{"d-knob", 512},
                          Case{"d-ptr-s", 384}, Case{"d-key-down", 192}, Case{"j-fader", 256}, Case{"q-play", 384}}) {
        const auto p = hwpanel::picture(c.name);
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(p->width, c.size) << c.name;
        EXPECT_EQ(p->pixels.size(), std::size_t(c.size) * std::size_t(c.size)) << c.name;
        // a sprite is see-through at its corner and solid somewhere
        EXPECT_EQ(p->pixels[0] >> 24, 0u) << c.name;
        EXPECT_TRUE(std::any_of(p->pixels.begin(), p->pixels.end(), [](std::uint32_t px) { return (px >> 24) == 255; })) << c.name;
    }
    const auto paint = hwpanel::picture("paint");
    ASSERT_TRUE(paint);
    EXPECT_EQ(paint->width, 1600);
    EXPECT_EQ(paint->height, 729);
    EXPECT_FALSE(hwpanel::picture("nothing"));
    harness::Harness h;
    const auto jp = hwpanel::skin(h.ctx, "jp"), q = hwpanel::skin(h.ctx, "q"), xt = hwpanel::skin(h.ctx, "xt");
    EXPECT_EQ(jp->paint, q->paint) << "one paint for every look";
    EXPECT_TRUE(q->panel && q->play);
    EXPECT_FALSE(xt->panel || xt->play) << "an unknown look: the default one";
    EXPECT_TRUE(xt->narrow_keys);
    EXPECT_EQ(hwpanel::skin(h.ctx, "jp").get(), jp.get()) << "made once";
}

}  // namespace emu_panel
