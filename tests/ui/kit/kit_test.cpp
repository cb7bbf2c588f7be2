// The device panel kit through the headless harness: knobs dragged, fine
// dragged, reset, wheeled and opened to modulation; choosers, switches and
// steppers by click, drag and keys; a drag field typed into and the numbers
// it reads; module rows that grow one pass late;
// the device frame's remembered sizes; the finish chooser and its list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "../gui/harness.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"

namespace kit_test {

using gui::Vec2;

// The flags are lent to the widgets by reference and stay up until a test lowers them. Call
// clear() before the step to be judged, or a flag left from an earlier step will answer for it.
struct Rig : harness::Harness {
    bool changed = false, finished = false;
    void clear() { changed = finished = false; }
    // The pointer first hovers at the start for a frame, is pressed, and then moves in equal parts
    // with a frame for each. With 300 points in 30 steps the widget sees 10 points a frame, and
    // the last part ends exactly on the target.
    void drag(Vec2 from, Vec2 to, int steps, const std::function<void(gui::Ui&)>& draw, std::uint8_t mods = 0) {
        move(from);
        frame(draw);
        press();
        frame(draw);
        // The modifiers are set only after the press has been seen, so they act on the movement
        // and the release but not on the press. They are cleared at the end, so the next gesture
        // starts plain.
        in.mods = mods;
        for (int i = 1; i <= steps; ++i) {
            move(from + (to - from) * (float(i) / float(steps)));
            frame(draw);
        }
        release();
        frame(draw);
        in.mods = 0;
    }
};

// A row with one dial in 300 points at the top left: its knob's centre.
constexpr Vec2 KNOB{150, 29};


TEST(Knob, DragFineDragAndReset) {
    Rig r;
    float v = 0;
    auto draw = [&](gui::Ui& ui) {
        ui.horizontal([&](gui::Ui& row) {
            row.vertical([&](gui::Ui& col) {
                col.part({{0, 0}, {300, 100}}, gui::Dir::Down, [&](gui::Ui& a) {
                    // A dial lists its label, the value it writes to, the maker of its text,
                    // lowest, highest and reset value, and whether it sweeps logarithmically. The
                    // value is held by reference, so v must live as long as the frame that draws
                    // it.
                    device::dials(a, device::key(1, "k"), {255, 0, 0, 255}, r.changed, r.finished,
                                  {{"Gain", v, device::fmt::percent, 0, 1, 0.25f, false}});
                });
            });
        });
    };
    // 300 points up: the whole range after 180, then held
    r.drag(KNOB, KNOB + Vec2{0, -300}, 30, draw);
    // 300 / 180 is 1.67 times the range, so the knob must stop at its maximum rather than run past
    // it.
    EXPECT_FLOAT_EQ(v, 1.0f);
    // with Shift 180 points move it by 0.12 of the range
    v = 0;
    r.drag(KNOB, KNOB + Vec2{0, -180}, 18, draw, gui::Shift);
    // The movement comes as 18 parts of 10 points, each adding about 0.0067, and the small
    // rounding errors of the sum are why a tolerance is given.
    EXPECT_NEAR(v, 0.12f, 1e-4);
    // a double click resets and raises both flags in the same frame
    r.clear();
    // The first click alone must leave changed down. The second press follows at the same point
    // with the clock standing still, which makes the pair a double click.
    r.click(KNOB, draw);
    EXPECT_FALSE(r.changed);
    r.press();
    r.frame(draw);
    r.release();
    r.frame(draw);
    // 0.25 is the dial's reset value, distinct from its minimum of 0 and from the 0.12 the drag
    // left.
    EXPECT_FLOAT_EQ(v, 0.25f);
    EXPECT_TRUE(r.changed);
    EXPECT_TRUE(r.finished);
}

TEST(Knob, FlagsDuringADragAndLogDials) {
    Rig r;
    float f = 2000;
    auto draw = [&](gui::Ui& ui) {
        ui.part({{0, 0}, {300, 100}}, gui::Dir::Down, [&](gui::Ui& a) {
            device::dials(a, device::key(1, "k"), {255, 0, 0, 255}, r.changed, r.finished,
                          {{"Cutoff", f, device::fmt::hz, 20, 20000, 1000, true}});
        });
    };
    // The probe is never drawn and only feeds the position rule, so its text maker can be left
    // empty.
    const device::Dial probe{"Cutoff", f, {}, 20, 20000, 1000, true};
    // On a logarithmic dial the position is log(2000 / 20) / log(20000 / 20) = 2 / 3.
    EXPECT_NEAR(device::position(probe, 2000), 2.0f / 3.0f, 1e-5);
    r.move(KNOB);
    r.frame(draw);
    r.press();
    r.frame(draw);
    int changed_frames = 0, finished_frames = 0;
    for (int i = 1; i <= 6; ++i) {
        // The flags are lowered before every frame, so each count is a number of frames and not
        // one flag that stayed up.
        r.clear();
        r.move(KNOB + Vec2{0, 10.0f * float(i)});
        r.frame(draw);
        changed_frames += r.changed;
        finished_frames += r.finished;
    }
    r.clear();
    r.frame(draw);  // held without moving
    changed_frames += r.changed;
    EXPECT_EQ(changed_frames, 7) << "changed in every frame of the drag, moved or not";
    EXPECT_EQ(finished_frames, 0);
    r.clear();
    r.release();
    r.frame(draw);
    // finished belongs to the end of the gesture: it stayed down in all frames of the movement and
    // comes up in the frame of the release. An editor can thus take one drag as one edit.
    EXPECT_TRUE(r.finished);
    // 60 of 180 points is a third of the travel, so the position falls from 2/3 to 1/3, and 20 *
    // 1000^(1/3) = 200.
    EXPECT_NEAR(f, 200.0f, 0.5f) << "60 points down from 2/3 is 1/3 of a 20..20000 log sweep";
}

TEST(Knob, WheelStaysOutOfTheScrollArea) {
    Rig r;
    float v = 0.5f;
    auto draw = [&](gui::Ui& ui) {
        ui.scroll_area({{0, 0}, {300, 120}}, "area", gui::Vertical, [&](gui::Ui& s) {
            device::dials(s, device::key(1, "w"), {255, 0, 0, 255}, r.changed, r.finished,
                          {{"Mix", v, device::fmt::percent, 0, 1, 0.5f, false}});
            // Without content taller than the 120-point area there would be nothing to scroll, and
            // an offset of zero would prove nothing.
            s.allocate_space({10, 600});  // content taller than the area
        });
    };
    r.move(KNOB);
    // The pointer rests on the knob for a few frames before the wheel turns, so hover and content
    // height known from earlier passes are in place.
    for (int i = 0; i < 3; ++i) r.frame(draw);
    r.clear();
    r.in.wheel = {0, 1};
    r.frame(draw);
    r.frame(draw);
    // One notch is worth 0.02 of the range. Two frames are drawn after it and the value must still
    // rise only once, to 0.52 and not 0.54.
    EXPECT_NEAR(v, 0.52f, 1e-5);
    EXPECT_TRUE(r.changed && r.finished);
    const auto* st = r.ctx.scroll_state(gui::Id::root().with("area"));
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->offset.y, 0.0f) << "the wheel over a knob turns the knob, not the page";
    // away from the knob the wheel scrolls the page
    r.move({150, 100});
    // The pointer is now below the knob but still inside the 120-point area, so the same wheel
    // reaches the page. A negative turn moves the content up, which makes the offset grow.
    r.frame(draw);
    r.in.wheel = {0, -1};
    r.frame(draw);
    r.frame(draw);
    EXPECT_GT(r.ctx.scroll_state(gui::Id::root().with("area"))->offset.y, 0.0f);
}

TEST(KnobRow, WidthsTagsAndModulation) {
    Rig r;
    struct Mods : device::Modulation {
        int rings = 0;
        // Both the tag and the label must match. The same knob drawn without a tag gets
        // NO_DESTINATION, which is what the untagged rows below rely on.
        int target(std::string_view tag, std::string_view label) override {
            return tag == "osc" && label == "Pitch" ? 4 : device::NO_DESTINATION;
        }
        std::optional<std::string> knob_extras(gui::Ui& ui, const gui::Response&, int dest, const std::function<float(float)>& pos,
                                               Vec2 centre, float radius, float value) override {
            EXPECT_EQ(dest, 4);
            ++rings;
            return std::string("LFO 1");
        }
    } mods;
    // The kit reaches the overlay through this global pointer, and mods is a local. The pointer
    // has to be set back to null before the test returns, or later tests would call into a dead
    // object.
    device::MODULATION = &mods;
    float a = 0, b = 0, c = 0;
    std::vector<gui::Rect> cells;
    auto draw = [&](gui::Ui& ui, std::size_t n, bool tag) {
        ui.part({{0, 0}, {300, 200}}, gui::Dir::Down, [&](gui::Ui& area) {
            // The tag is set right before the row because it serves one row only: the row takes it
            // and leaves it empty. A row drawn without this line therefore has no destinations.
            if (tag) device::TAG = "osc";
            std::vector<device::Dial> d;
            const char* names[] = {"Pitch", "Fine", "Drift", "A", "B", "C", "D", "E", "F", "G"};
            // The conditional yields one of the variables itself and not a copy, so the dial can
            // refer to it. All knobs from the third on share c, which is enough for checks of
            // width and hover text.
            for (std::size_t i = 0; i < n; ++i) d.push_back({names[i], i == 0 ? a : i == 1 ? b : c, device::fmt::whole, -50, 50, 0});
            device::dials(area, device::key(9, "row"), {0, 255, 0, 255}, r.changed, r.finished, d);
            cells.push_back(area.min_rect());
        });
    };
    skin::with([&] {
        r.frame([&](gui::Ui& ui) { draw(ui, 3, true); });
        // The area's extent is read after the row is drawn. 300 / 3 = 100 points is above the
        // 48-point minimum, so the knobs share the width evenly.
        EXPECT_EQ(cells.back().width(), 300.0f) << "three knobs of 100 points fill the row";
        EXPECT_EQ(mods.rings, 1) << "only the tagged destination draws its rings";
        EXPECT_TRUE(device::TAG.empty()) << "the row takes the tag";
        r.frame([&](gui::Ui& ui) { draw(ui, 10, false); });
        // An even share would be 300 / 10 = 30 points, which is under the minimum, so each knob
        // keeps 48 and the extent grows to 10 * 48 = 480.
        EXPECT_EQ(cells.back().width(), 480.0f) << "ten knobs keep 48 points each and run past the row";
        EXPECT_EQ(mods.rings, 1) << "the next row, without a tag, has no destinations";
        // the hover text of a destination names its hint and what modulates it
        r.move({50, 40});
        r.frame([&](gui::Ui& ui) { draw(ui, 3, true); });
        // The pointer rests in the first cell, on the Pitch knob. Advancing the clock by a second
        // lets the hover text come up in the next frame.
        r.in.time += 1.0;
        r.frame([&](gui::Ui& ui) { draw(ui, 3, true); });
        EXPECT_NE(r.out.tooltip.find("right-click to modulate"), std::string::npos) << r.out.tooltip;
        EXPECT_NE(r.out.tooltip.find("Modulated by:\nLFO 1"), std::string::npos) << r.out.tooltip;
        // The same knob under the same pointer, now untagged: the modulation lines must go while
        // the general hint about the double click stays.
        r.frame([&](gui::Ui& ui) { draw(ui, 3, false); });
        r.in.time += 1.0;
        r.frame([&](gui::Ui& ui) { draw(ui, 3, false); });
        EXPECT_EQ(r.out.tooltip.find("modulate"), std::string::npos) << r.out.tooltip;
        EXPECT_NE(r.out.tooltip.find("double-click resets"), std::string::npos);
        return 0;
    });
    // the plain look draws no modulation around a destination and names none
    const int skinned_rings = mods.rings;
    r.frame([&](gui::Ui& ui) { draw(ui, 3, true); });
    r.in.time += 1.0;
    r.frame([&](gui::Ui& ui) { draw(ui, 3, true); });
    EXPECT_EQ(mods.rings, skinned_rings) << "no overlay in the plain look";
    // The search text leaves out the first letter, so it finds "Modulated" as well as "modulate".
    EXPECT_EQ(r.out.tooltip.find("odulat"), std::string::npos) << r.out.tooltip;
    EXPECT_NE(r.out.tooltip.find("Pitch: "), std::string::npos) << r.out.tooltip;
    // From here on no knob may ask the overlay, because mods is destroyed when the test ends.
    device::MODULATION = nullptr;
    // the position rule handed to the overlay
    float v = 0;
    const device::Dial lg{"Rate", v, {}, 0.05f, 8, 0.6f, true}, lin{"Offset", v, {}, -50, 50, 0, false};
    // dial_mod turns a dial into a function from a value to its position between 0 and 1,
    // following the dial's own sweep, logarithmic or linear.
    const auto pl = device::dial_mod(lg), pn = device::dial_mod(lin);
    EXPECT_FLOAT_EQ(pl(0.05f), 0.0f);
    EXPECT_FLOAT_EQ(pl(8), 1.0f);
    // Values outside the range are held to its ends: 0.01 lies below 0.05 and gives 0, and 80 lies
    // above 8 and gives 1. Unheld, the logarithm would give positions below 0 and above 1.
    EXPECT_FLOAT_EQ(pl(0.01f), 0.0f);
    EXPECT_FLOAT_EQ(pl(80), 1.0f);
    // Linear: (0 + 50) / 100 = 0.5.
    EXPECT_FLOAT_EQ(pn(0), 0.5f);
}

TEST(Segmented, ClicksKeysAndOptionsOutsideTheList) {
    Rig r;
    std::uint8_t mode = 0;
    const std::uint8_t options[] = {0, 1, 2};
    auto draw = [&](gui::Ui& ui) {
        // 210 points over three options give the middles 35, 105 and 175 that the clicks below
        // use.
        device::segmented(ui, device::key(3, "mode"), mode, std::span<const std::uint8_t>(options),
                          [](std::uint8_t m) { return m == 0 ? "Tape" : m == 1 ? "Analog" : "Digital"; }, nullptr,
                          {255, 170, 70, 255}, 210, r.changed);
    };
    // segments of 70 points
    r.click({35, 11}, draw);
    EXPECT_FALSE(r.changed) << "a click on the selected option does nothing";
    r.click({175, 11}, draw);
    EXPECT_EQ(mode, 2);
    EXPECT_TRUE(r.changed);
    r.clear();
    // A second click on the same segment finds it selected already, so the flag that was just
    // lowered must stay down.
    r.click({175, 11}, draw);
    EXPECT_FALSE(r.changed);
    // Enter on the focused segment picks it
    r.click({105, 11}, draw);
    EXPECT_EQ(mode, 1);
    // The click before this left the focus on the middle segment. The value is put back by hand,
    // so that only Enter acting on the focused segment can bring it to 1 again.
    mode = 0;
    r.in.keys = {{gui::Key::Enter, true, false, 0}};
    r.frame(draw);
    EXPECT_EQ(mode, 1);
    // a current value that is no option selects nothing; a click picks one
    mode = 9;
    r.clear();
    r.click({35, 11}, draw);
    // The very first click of this test hit the same segment and did nothing, because its option
    // was selected. With 9 as the value nothing is selected, so the same click now counts as a
    // pick.
    EXPECT_EQ(mode, 0);
    EXPECT_TRUE(r.changed);
}

TEST(Switches, ToggleStepperAndButton) {
    Rig r;
    bool on = false;
    gui::Rect size;
    auto sw = [&](bool enabled, std::string_view label) {
        // enabled and label are parameters of the outer lambda and are gone once it returns, so
        // they are captured by value. Everything else belongs to the test and is captured by
        // reference.
        return [&, enabled, label](gui::Ui& ui) {
            ui.part({{0, 0}, {400, 40}}, gui::Dir::Down,
                    [&](gui::Ui& a) {
                        device::toggle(a, device::key(4, "on"), on, label, {0, 200, 255, 255}, enabled);
                        size = a.min_rect();
                    });
        };
    };
    r.click({10, 9}, sw(true, ""));
    EXPECT_TRUE(on);
    // With an empty label the row's extent is that of the bare switch, 26 by 18 points, so y = 9
    // is its middle.
    EXPECT_EQ(size.width(), 26.0f);
    EXPECT_EQ(size.height(), 18.0f);
    r.click({10, 9}, sw(false, "Hold"));
    EXPECT_TRUE(on) << "a disabled switch never flips";
    int flips = 0;
    // A click runs several frames. Adding up the return values shows that toggle reports true in
    // one of them only, and not for as long as the switch is on.
    auto counting = [&](gui::Ui& ui) { flips += device::toggle(ui, device::key(4, "on"), on, "Hold", {0, 200, 255, 255}); };
    r.click({10, 9}, counting);
    EXPECT_FALSE(on);
    EXPECT_EQ(flips, 1) << "true in the frame it flipped only";

    std::int32_t n = 5;
    bool moved = false;
    auto step = [&](gui::Ui& ui) {
        // moved is assigned anew in each frame, so after a gesture it holds the answer of the last
        // frame alone.
        moved = device::stepper(ui, device::key(4, "n"), n, 1, 8, device::labels::hits, 140);
    };
    // The drag starts at the middle of the 140-point stepper, away from the arrows near x = 9 and
    // x = 131.
    r.move({70, 10});
    r.frame(step);
    r.press();
    r.frame(step);
    r.move({77, 10});
    r.frame(step);
    // A step takes 8 points of travel, and what is left over is carried to the next frame.
    EXPECT_EQ(n, 5) << "7 points make no step";
    r.move({79, 10});
    r.frame(step);
    EXPECT_EQ(n, 6) << "9 points make one and leave 1";
    r.move({59, 10});
    r.frame(step);
    // The 1 point carried over and the 20 to the left give -19: two steps of 8, with -3 left.
    EXPECT_EQ(n, 4) << "20 points left in one frame take two, leaving -3";
    r.move({54, 10});
    r.frame(step);
    // 5 more points to the left and the -3 carried make -8, exactly one step. A remainder that was
    // dropped, or had lost its sign, would leave n at 4.
    EXPECT_EQ(n, 3) << "the remainder keeps its sign";
    r.release();
    r.frame(step);
    n = 8;
    r.click({131, 10}, step);
    EXPECT_EQ(n, 8);
    EXPECT_FALSE(moved) << "a click on the right arrow at the maximum changes nothing";
    r.click({9, 10}, step);
    EXPECT_EQ(n, 7);
    // The value is changed from outside and the frame gets no new input, so merely drawing the
    // stepper pulls 12 back to 8. The return value tells the caller that its number was altered.
    n = 12;
    r.frame(step);
    EXPECT_EQ(n, 8);
    EXPECT_TRUE(moved) << "a value out of range is held and reported";

    int clicks = 0;
    r.click({10, 9}, [&](gui::Ui& ui) { clicks += device::button(ui, "Init").clicked; });
    EXPECT_EQ(clicks, 1);
}

// What a typed number field reads back: blanks, a sign, a decimal part and
// the unit (in any case, or left out); anything else is no number.
TEST(DragValue, TypedTextsReadAsNumbersOrNothing) {
    // The whole text has to match, not just its start. A library parser such as strtof would
    // accept "1e3", "inf" and "nan", and would stop at the comma in "3,5" and still return 3; here
    // each of these reads as nothing.
    const struct {
        const char* text;
        std::optional<float> read;
    } CASES[] = {
        {"-6.5", -6.5f},     {"  3 ", 3.0f},      {"+2.25", 2.25f},   {"-0.4 dB", -0.4f}, {"7dB", 7.0f},
        {"1.5 DB", 1.5f},    {".5", 0.5f},        {"12.", 12.0f},     {"", std::nullopt}, {"   ", std::nullopt},
        {"dB", std::nullopt}, {"abc", std::nullopt}, {"3 dBs", std::nullopt}, {"3 d", std::nullopt},
        {"+-3", std::nullopt}, {"--3", std::nullopt}, {"1e3", std::nullopt}, {"3,5", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"4 5", std::nullopt}, {"dB 4", std::nullopt},
    };
    for (const auto& c : CASES) {
        const auto got = device::read_number(c.text, "dB");
        // Checked first with an ASSERT, so that whenever got holds a number the expected one
        // exists too and can be read on the next line.
        ASSERT_EQ(got.has_value(), c.read.has_value()) << "\"" << c.text << "\"";
        if (got) EXPECT_FLOAT_EQ(*got, *c.read) << "\"" << c.text << "\"";
    }
    EXPECT_FALSE(device::read_number("3 dB")) << "without a unit asked for, none is taken";
}

// A drag field that reads typed text: a click types (the value's text, all
// selected), Enter or a click elsewhere takes the number, held to the range
// and rounded to the drag's step, and ends the edit; Escape, or text that
// is no number, leaves the value. A field without a reader only drags.
TEST(DragValue, AClickTypesAValue) {
    // The table covers the ways a typed number is adjusted: 20 is held to the top of 12, -100 to
    // the bottom of -36, and 4.56 is rounded to the step of 0.1, giving 4.6. Rows that end at -1
    // are those where the edit is dropped.
    const struct {
        const char* typed;  // null: the text is erased
        gui::Key end;       // Enter, Escape, or None for a click elsewhere
        float value;
        bool ended;
    } CASES[] = {
        {"-6.5", gui::Key::Enter, -6.5f, true},   {"+3 dB", gui::Key::Enter, 3.0f, true},
        {"20", gui::Key::Enter, 12.0f, true},     {"-100", gui::Key::Enter, -36.0f, true},
        {"4.56", gui::Key::Enter, 4.6f, true},    {"2.5", gui::Key::None, 2.5f, true},
        {"5", gui::Key::Escape, -1.0f, false},    {"abc", gui::Key::Enter, -1.0f, false},
        {nullptr, gui::Key::Enter, -1.0f, false},
    };
    for (const auto& c : CASES) {
        // Each case gets a harness of its own, so focus, clipboard and clock from the case before
        // cannot leak into it.
        Rig r;
        float v = -1.0f;
        bool ended = false, changed = false;
        auto draw = [&](gui::Ui& ui) {
            ui.part({{0, 0}, {400, 40}}, gui::Dir::Right, [&](gui::Ui& a) {
                // Collected over all frames, because the field reports a change only in the frame
                // where it happens and more frames may follow before the check. ended is likewise
                // lowered only by the test.
                changed |= device::drag_value(
                    a, device::key(4, "level"), v, -36.0f, 12.0f, 0.1f,
                    [](float x) {
                        char b[24];
                        std::snprintf(b, sizeof b, "%.1f dB", x);
                        return std::string(b);
                    },
                    84, &ended, [](std::string_view t) { return device::read_number(t, "dB"); });
            });
        };
        r.frame(draw);
        // x = 42 is the middle of the 84-point field. Press and release at one point make a click,
        // which opens the text, while movement would make a drag.
        r.click({42, 10}, draw);
        EXPECT_EQ(v, -1.0f) << "a click changes nothing by itself";
        // Copying is a way to look inside the field: the clipboard receives the selection, so
        // finding the full text there proves both what the field holds and that all of it is
        // selected.
        r.key(gui::letter('C'), gui::Ctrl);
        r.frame(draw);
        EXPECT_EQ(r.clipboard, "-1.0 dB") << "typing starts from the value's text, all selected";
        // Since everything is selected, typing replaces the old text instead of adding to it, and
        // a single Backspace empties the field.
        if (c.typed) r.type(c.typed);
        else r.key(gui::Key::Backspace);
        r.frame(draw);
        EXPECT_FALSE(ended) << c.typed;
        // This point is outside the field but inside the 400 by 40 part, so the click only takes
        // the focus away, which accepts the text as Enter does.
        if (c.end == gui::Key::None) r.click({300, 30}, draw);
        else {
            r.key(c.end);
            r.frame(draw);
        }
        EXPECT_NEAR(v, c.value, 1e-5) << (c.typed ? c.typed : "(erased)");
        EXPECT_EQ(ended, c.ended) << (c.typed ? c.typed : "(erased)");
        // An edit that leaves the value at -1 must not be reported as a change, even when it was
        // closed with Enter.
        EXPECT_EQ(changed, c.value != -1.0f) << (c.typed ? c.typed : "(erased)");
        // the field drags again afterwards
        ended = false;
        const float before = v;
        r.drag({42, 10}, {52, 10}, 1, draw);
        // At 0.1 a point, 10 points are worth 1. In the case that typed 20 the field already
        // stands at its top of 12, so the drag cannot move it and must still end the edit.
        EXPECT_NEAR(v, std::min(before + 1.0f, 12.0f), 1e-5) << "10 points right: 1 dB";
        EXPECT_TRUE(ended);
    }
    // without a reader a click does nothing and the text cannot be typed
    Rig r;
    // 0 lies above this field's range of -30 to -5, so any number the field took, held to that
    // range, would show as a different value.
    float v = 0;
    auto draw = [&](gui::Ui& ui) {
        device::drag_value(ui, device::key(4, "plain"), v, -30.0f, -5.0f, 0.1f, {}, 84);
    };
    r.click({42, 10}, draw);
    r.type("7");
    r.frame(draw);
    r.key(gui::Key::Enter);
    r.frame(draw);
    EXPECT_EQ(v, 0.0f);
}

TEST(Caption, SkinnedLinesKeepDoubleSpacesAndAFloorWidth) {
    harness::Harness h;
    ASSERT_TRUE(h.fonts);
    h.frame([&](gui::Ui& ui) {
        const auto one = device::caption_lines(ui.ctx(), "press  B first", 1000);
        // The ASSERT leaves only the frame's callback, and it guards the index on the next line.
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0], "PRESS  B FIRST");
        const auto narrow = device::caption_lines(ui.ctx(), "a b c d e f g h", 10);
        const auto forty = device::caption_lines(ui.ctx(), "a b c d e f g h", 40);
        // Widths under 40 points are treated as 40, so asking for 10 gives the same lines. The
        // check after it makes sure the text really wraps at that width, or the comparison would
        // be empty.
        EXPECT_EQ(narrow, forty);
        EXPECT_GT(forty.size(), 1u);
        EXPECT_TRUE(device::caption_lines(ui.ctx(), "", 100).empty());
        const auto wide = device::caption_lines(ui.ctx(), "x extraordinarily y", 40);
        // The word is wider than the 40 points allowed and is not split. "x" stays on the line
        // before it, which is why the word is found at index 1.
        EXPECT_EQ(wide[1], "EXTRAORDINARILY") << "a long word stands alone";
    });
}

TEST(ModuleBox, RowsShareTheTallestBodyOnePassLate) {
    Rig r;
    // Full box heights, with the 36 points a box takes around its body included; the body
    // allocates the rest. The tallest asks for 240 - 36 = 204.
    float need[3] = {150, 240, 190};
    std::vector<float> heights;
    auto draw = [&](gui::Ui& ui) {
        heights.clear();
        ui.horizontal([&](gui::Ui& row) {
            for (int i = 0; i < 3; ++i) {
                const float before = row.cursor().x;
                // 178 is the least height of the box. A body that needs more is only known once it
                // has been drawn, so the row can use the larger height in the next pass at the
                // earliest.
                device::module(row, "Box", {255, 0, 0, 255}, 100, 178, [&, i](gui::Ui&, gui::Ui& b) {
                    b.allocate_space({10, need[i] - 36});
                });
                (void)before;
            }
            heights.push_back(row.min_rect().height());
        });
        // a box below starts a row of its own
        device::module(ui, "Below", {255, 0, 0, 255}, 100, 50, [](gui::Ui&, gui::Ui&) {});
        heights.push_back(ui.min_rect().height());
    };
    r.frame(draw);
    EXPECT_EQ(heights[0], 178.0f) << "the first pass: every box at its minimum";
    // An infinite repaint_at means that no further frame is wanted. A finite one is how the row
    // gets its second pass without any input.
    EXPECT_LT(r.out.repaint_at, INFINITY) << "a body that needs more asks for another pass";
    r.frame(draw);
    EXPECT_EQ(heights[0], 240.0f);
    // The page is the row of 240, a gap of 4 and the lower box of 50. If the lower box took part
    // in the row's shared height, the sum would be larger.
    EXPECT_FLOAT_EQ(heights[1], 240.0f + 4.0f + 50.0f) << "the box below keeps its own height";
    r.frame(draw);
    EXPECT_EQ(r.out.repaint_at, INFINITY) << "a settled page asks for nothing";
    // shrinking follows a pass later without a repaint
    need[1] = 200;
    r.frame(draw);
    // The height still comes from the pass before, when 240 was needed. The next frame drops to
    // 200, the tallest of 150, 200 and 190.
    EXPECT_EQ(heights[0], 240.0f);
    EXPECT_EQ(r.out.repaint_at, INFINITY);
    r.frame(draw);
    EXPECT_EQ(heights[0], 200.0f);
    // an empty body needs 36 points
    Rig e;
    float h = 0;
    auto empty = [&](gui::Ui& ui) {
        device::module(ui, "Empty", {255, 0, 0, 255}, 100, 0, [](gui::Ui&, gui::Ui&) {});
        h = ui.min_rect().height();
    };
    e.frame(empty);
    // The second frame uses the height measured in the first, so the check sees the settled size.
    e.frame(empty);
    EXPECT_EQ(h, 36.0f);
    const auto arc = device::corner_arc(10, 10, 6, 0);
    // The arc is centred on (10, 10) with radius 6. It starts at angle 0, which puts point 0 at x
    // = 16, and point 6 is a quarter turn on, at y = 16.
    EXPECT_FLOAT_EQ(arc[0].x, 16.0f);
    EXPECT_NEAR(arc[6].y, 16.0f, 1e-5);
}

TEST(ModuleBox, HeaderItemsStandOnTheTitlesMiddle) {
    // items of several heights in the header strip, in both looks: each is
    // centred on the middle of the 22-point title row, placed from the right
    struct Case {
        bool skinned;
        float top;  // where the box starts
    };
    // The last case moves the box down by 37 points, so that a middle measured from the top of the
    // page instead of the top of the box would be found out.
    for (const Case c : {Case{false, 0}, Case{true, 0}, Case{false, 37}}) {
        SCOPED_TRACE(c.skinned ? "skinned" : "plain");
        Rig r;
        std::vector<gui::Rect> got;
        auto draw = [&](gui::Ui& ui) {
            got.clear();
            ui.add_space(c.top);
            auto box = [&] {
                device::module(ui, "Box", {255, 0, 0, 255}, 300, 100, [&](gui::Ui& head, gui::Ui&) {
                    // Items are allocated from the right edge towards the left, so the first one
                    // allocated is the rightmost. Three heights are used because centring can only
                    // go wrong when heights differ.
                    for (const float h : {22.0f, 18.0f, 12.0f}) got.push_back(head.allocate_space({30, h}));
                    // A row nested in the strip must be centred as well, and its item of 16 points
                    // shows where the row was placed.
                    head.horizontal([&](gui::Ui& row) { got.push_back(row.allocate_space({20, 16})); });
                });
            };
            if (c.skinned) skin::with(box);
            else box();
        };
        r.frame(draw);
        r.frame(draw);
        ASSERT_EQ(got.size(), 4u);
        // Half of the 22-point title row below the top of the box.
        const float mid = c.top + 11.0f;
        for (const auto& g : got) EXPECT_FLOAT_EQ(g.center().y, mid) << "item " << g.height() << " high";
        EXPECT_FLOAT_EQ(got[0].max.x, 300.0f - 6.0f) << "the first item stands at the strip's right edge";
        EXPECT_FLOAT_EQ(got[1].max.x, got[0].min.x - 4.0f) << "4 points between items";
    }
}

TEST(DeviceFrame, RemembersItsPanelSizeAndBodyWidth) {
    Rig r;
    // The editor reads this through a reference, so the test resizes the body between frames by
    // assigning to it.
    float body_w = 700;
    auto editor = [&](gui::Ui& ui) {
        device::device(ui, {"F", "Ferrovox", "polyphonic synthesizer", {255, 92, 170, 255}, "8 voices", {}},
                       [&](gui::Ui& b) { b.allocate_space({body_w, 100}); });
    };
    auto skinned = [&](gui::Ui& ui) { skin::with([&] { editor(ui); }); };
    // The tests look sizes up under the same id the frame stores them under, so a changed name
    // there has to be changed here too.
    const gui::Id fid = gui::Id::root().with("fvx-panel-size");
    r.frame(skinned);
    // Nothing is stored before the first frame, so the panel is painted at its default size and a
    // second pass is asked for to paint it at the measured one.
    EXPECT_LT(r.out.repaint_at, INFINITY);
    EXPECT_NEAR(r.sink.bounds().max.x, 1200.0f, 0.6f) << "the first frame paints the default panel (and a fringe)";
    EXPECT_NEAR(r.sink.bounds().max.y, 470.0f + 7.0f, 0.6f) << "(its shadow 7 points lower)";
    const auto* ps = r.ctx.find<device::PanelSize>(fid);
    ASSERT_NE(ps, nullptr) << "the first frame stores the measured size";
    // Copied out at once, since ps points into the context's store and later frames may write to
    // it. The later checks look the entry up again for the same reason.
    const float w1 = ps->width;
    EXPECT_EQ(w1, 700.0f + 88.0f) << "cheeked finishes have 44-point sides";
    EXPECT_GT(ps->header, 58.0f);
    r.frame(skinned);
    EXPECT_NEAR(r.sink.bounds().max.x, w1, 0.6f) << "the second frame paints the measured panel";
    r.frame(skinned);
    EXPECT_EQ(r.out.repaint_at, INFINITY) << "a steady panel asks for nothing";
    EXPECT_FLOAT_EQ(*r.ctx.find<float>(fid.with("body-w")), 700.0f);
    // 0.3 wider is no change; 1 wider is
    body_w = 700.3f;
    r.frame(skinned);
    // A change this small is ignored. Without some slack, rounding in the layout could keep the
    // frame asking for passes without end.
    EXPECT_EQ(r.out.repaint_at, INFINITY);
    body_w = 701;
    r.frame(skinned);
    EXPECT_LT(r.out.repaint_at, INFINITY);
    EXPECT_FLOAT_EQ(*r.ctx.find<float>(fid.with("body-w")), 701.0f);
    // 701 + 2 * 44 = 789.
    EXPECT_FLOAT_EQ(r.ctx.find<device::PanelSize>(fid)->width, 789.0f);
    // the plain look stores nothing; its header band is tinted by the accent
    Rig plain;
    plain.frame(editor);
    plain.frame(editor);
    const gui::Rgba base = device::shade(28), accent{255, 92, 170, 255};
    // Moves each channel a tenth of the way and rounds. From grey 28 to (255, 92, 170) this gives
    // 50.7, 34.4 and 42.2, so the band is (51, 34, 42).
    auto toward = [&](std::uint8_t a, std::uint8_t b) { return std::uint8_t(std::lround(float(a) + (float(b) - float(a)) * 0.1f)); };
    const std::uint32_t band = gui::premultiplied({toward(base.r, accent.r), toward(base.g, accent.g), toward(base.b, accent.b), 255});
    bool found = false;
    // Drawing is inspected through the recorded meshes: one vertex with exactly the band's colour
    // is enough to show that it was painted.
    for (const auto& e : plain.sink.entries)
        for (const auto& v : e.mesh.vertices) found = found || v.color == band;
    EXPECT_TRUE(found) << "the band is grey 28 moved a tenth toward the accent";
    EXPECT_EQ(plain.ctx.find<device::PanelSize>(fid), nullptr);
    EXPECT_EQ(plain.out.repaint_at, INFINITY);
    // Midnight's panel has 28-point sides
    const std::uint8_t keep = skin::THEME;
    // The finish is a global shared with the other tests, so the value kept above is put back at
    // the end.
    skin::THEME = 2;
    Rig night;
    night.frame(skinned);
    body_w = 700;
    night.frame(skinned);
    // 700 + 2 * 28 = 756. The width of the sides therefore belongs to the finish and is not fixed
    // at 44.
    EXPECT_FLOAT_EQ(night.ctx.find<device::PanelSize>(fid)->width, 700.0f + 56.0f);
    skin::THEME = keep;
}

// The skinned look restyles the widgets inside the frame from the finish:
// keys and fields print in one light ink, plain text in the finish's faint
// print, a field lies on the finish's screen ground, every key has a dark
// outline, and a selected row takes the accent, for every finish.
TEST(DeviceFrame, SkinnedWidgetsTakeTheFinishsInks) {
    const std::uint8_t keep = skin::THEME;
    const gui::Rgba ink{0xE8, 0xE2, 0xD4, 255}, outline{0, 0, 0, 170};
    for (std::uint8_t i = 0; i < 8; ++i) {
        skin::THEME = i;
        const skin::Finish& f = skin::current();
        Rig r;
        // The text colours are read from the drawn glyphs, so without fonts the checks below would
        // have nothing to find.
        ASSERT_TRUE(r.fonts);
        gui::Rect key, label, field, row;
        gui::Style seen;
        std::string text = "Name";
        r.frame([&](gui::Ui& ui) {
            skin::with([&] {
                ui.scope([&](gui::Ui& c) {
                    device::skin_visuals(c);
                    // The style is copied while the scope is open, because skin_visuals changes it
                    // for that scope.
                    seen = c.style();
                    key = c.button("Init").rect;
                    label = c.label("Plain words").rect;
                    field = c.text_field("f", text, {.width = 120}).rect;
                    row = c.selectable("Picked", true).rect;
                });
            });
        });
        // Keys are grey in every finish, and a light finish gets them 10 steps brighter, both idle
        // and hovered.
        const std::uint8_t idle = f.light ? 56 : 46, hover = f.light ? 70 : 60;
        EXPECT_EQ(seen.widget, (gui::Rgba{idle, idle, idle, 255})) << f.name;
        EXPECT_EQ(seen.widget_hover, (gui::Rgba{hover, hover, hover, 255})) << f.name;
        EXPECT_EQ(seen.widget_active, skin::lerp(seen.widget, f.accent, 0.35f)) << f.name;
        EXPECT_FLOAT_EQ(seen.rounding, 3) << f.name;
        // the colours the meshes inside each widget carry
        const auto colours_in = [&](const gui::Rect& area) {
            // Collects the colours of the vertices in and just around a widget. Shrinking by -1
            // grows the rectangle by a point, so outlines drawn on or slightly past the edge are
            // counted too.
            std::vector<std::uint32_t> out;
            for (const auto& e : r.sink.entries)
                for (const auto& v : e.mesh.vertices)
                    if (area.shrink(-1).contains(v.pos)) out.push_back(v.color);
            return out;
        };
        const auto has = [](const std::vector<std::uint32_t>& cs, gui::Rgba c) {
            // Vertices carry packed colours, so the wanted colour is packed in the same way before
            // it is compared.
            return std::find(cs.begin(), cs.end(), skin::packed(c)) != cs.end();
        };
        const auto in_key = colours_in(key), in_label = colours_in(label), in_field = colours_in(field), in_row = colours_in(row);
        EXPECT_TRUE(has(in_key, ink)) << f.name << ": a key's text is the light ink";
        EXPECT_TRUE(has(in_key, outline)) << f.name << ": a key is outlined in black at 170";
        EXPECT_TRUE(has(in_label, f.faint_print)) << f.name << ": plain text is the faint print";
        // Checked as well as the faint print, because plain text that kept the ink of the keys
        // would defeat the difference between the two.
        EXPECT_FALSE(has(in_label, ink)) << f.name;
        EXPECT_TRUE(has(in_field, f.screen_bg)) << f.name << ": a field lies on the screen ground";
        EXPECT_TRUE(has(in_field, ink)) << f.name << ": a field's text is the light ink";
        EXPECT_TRUE(has(in_row, skin::alpha(f.accent, 140))) << f.name << ": a selected row lies on the accent at 140";
        EXPECT_TRUE(has(in_row, f.accent)) << f.name << ": and prints in the accent";
    }
    skin::THEME = keep;
}

TEST(DeviceFrame, FinishListOpensPicksAndShieldsTheEditor) {
    Rig r;
    const std::uint8_t keep = skin::THEME;
    skin::THEME = 0;
    // Counts clicks that reach the key in the editor's body. It must stay at 0 while the list lies
    // over that key.
    int under = 0;
    auto skinned = [&](gui::Ui& ui) {
        skin::with([&] {
            device::device(ui, {"E", "Echo", "stereo delay", {255, 170, 70, 255}, "", {}}, [&](gui::Ui& b) {
                // a wide key lying where the list opens
                const gui::Response k = b.allocate(b.make_id("under"), {600, 300}, gui::Sense::Click);
                under += k.clicked;
            });
        });
    };
    // The chooser key is placed from the measured panel width, so the frame is drawn until that
    // width has been stored and used.
    for (int i = 0; i < 3; ++i) r.frame(skinned);
    // find the chooser key: the right end of the header row
    const auto* ps = r.ctx.find<device::PanelSize>(gui::Id::root().with("fvx-panel-size"));
    ASSERT_NE(ps, nullptr);
    // The header ends where the right side begins, 44 points in from the panel's edge.
    const float right = ps->width - 44.0f;
    const Vec2 key{right - 38.0f, 6.0f + 18.0f + 11.0f};
    r.click(key, skinned);
    ASSERT_TRUE(device::finish_list_open(r.ctx)) << "a click on the key opens the list";
    // rows of 36 points below the key, from its left edge: row 3 is Ebony & Cream
    const Vec2 row3{key.x - 20.0f, key.y + 11.0f + 4.0f + 6.0f + 3 * 40.0f + 18.0f};
    // Rows stand 40 points apart, 36 high with a gap of 4. For row 3, counted from zero, y = 35 +
    // 11 + 4 + 6 + 120 + 18 = 194, the middle of that row.
    r.click(row3, skinned);
    EXPECT_EQ(skin::ASKED, std::optional<std::uint8_t>(3));
    EXPECT_FALSE(device::finish_list_open(r.ctx)) << "a pick closes the list";
    EXPECT_EQ(under, 0) << "the editor under the list took no click";
    // A pick does not switch the finish here; it leaves a request in ASKED. take_asked hands it
    // over by name and empties it, as the check near the end confirms.
    EXPECT_EQ(skin::take_asked(), std::optional<std::string>("Ebony & Cream"));
    // opened again, a click elsewhere closes it; the key toggles it shut too
    r.click(key, skinned);
    ASSERT_TRUE(device::finish_list_open(r.ctx));
    r.click({5, 5}, skinned);
    EXPECT_FALSE(device::finish_list_open(r.ctx));
    r.click(key, skinned);
    // The second click on the key must shut the list. If the click first closed it as a click
    // elsewhere and then opened it again, the list would still be open here.
    r.click(key, skinned);
    EXPECT_FALSE(device::finish_list_open(r.ctx));
    EXPECT_FALSE(skin::ASKED.has_value());
    skin::THEME = keep;
}

TEST(DeviceFrame, OneFinishListForEveryChooser) {
    Rig r;
    // Two cells of 1100 points lie side by side, so the screen has to be wider than 2200 for the
    // second chooser to be reached.
    r.in.screen = {2400, 800};
    const std::uint8_t keep = skin::THEME;
    skin::THEME = 0;
    auto two = [&](gui::Ui& ui) {
        skin::with([&] {
            for (int i = 0; i < 2; ++i) {
                const gui::Rect cell = gui::Rect::from_size({1100.0f * float(i), 0}, {1100, 700});
                // The two children have different names, so the widgets inside them get ids of
                // their own although both frames draw the same content.
                ui.child(cell, i == 0 ? "left" : "right", [&](gui::Ui& c) {
                    device::device(c, {"E", "Echo", "stereo delay", {255, 170, 70, 255}, "", {}},
                                   [&](gui::Ui& b) { b.allocate_space({500, 200}); });
                });
            }
        });
    };
    for (int i = 0; i < 3; ++i) r.frame(two);
    // Here the position is worked out instead of looked up: the left side of 44 and the body of
    // 500 put the header's right end at 544 within each cell.
    const float right = 500.0f + 44.0f;
    const Vec2 key1{right - 38.0f, 35.0f}, key2{1100.0f + right - 38.0f, 35.0f};
    r.click(key1, two);
    ASSERT_TRUE(device::finish_list_open(r.ctx));
    r.click(key2, two);
    // The click on the second key falls outside the open list, which alone would close it. It must
    // end up open all the same, now placed under the second key.
    EXPECT_TRUE(device::finish_list_open(r.ctx)) << "the second chooser opens the same list under itself";
    // Row 5 lies at y = 35 + 11 + 4 + 6 + 200 + 18 = 274, and x is taken from the second key, so
    // the pick only works if the list has really moved there.
    r.click({key2.x - 20.0f, key2.y + 11.0f + 4.0f + 6.0f + 5 * 40.0f + 18.0f}, two);
    EXPECT_EQ(skin::ASKED, std::optional<std::uint8_t>(5));
    EXPECT_FALSE(device::finish_list_open(r.ctx));
    // No one takes the request in this test, so it is dropped by hand and does not stay behind for
    // the next one.
    skin::ASKED.reset();
    skin::THEME = keep;
}

}  // namespace kit_test

// The kit's signed value texts: "+" before zero and every positive value,
// "-" before every negative one, also when it prints as zero (-0.0 itself,
// a small negative, a negative whole count that rounds to 0).
TEST(ValueTexts, SignedTextsKeepTheMinusOfANegativeZero) {
    struct Case {
        std::string got, want;
    };
    // -0.0 equals 0.0 and is not less than it, so a plain comparison with zero cannot choose the
    // sign; it has to come from the sign bit, as it does with printf's plus flag. -12.25 is exact
    // in binary and prints as -12.2, the even neighbour.
    const Case cases[] = {
        {device::fmt::signed_db(3.0f), "+3.0 dB"},        {device::fmt::signed_db(0.0f), "+0.0 dB"},
        {device::fmt::signed_db(-0.0f), "-0.0 dB"},       {device::fmt::signed_db(-0.04f), "-0.0 dB"},
        {device::fmt::signed_db(-12.25f), "-12.2 dB"},    {device::fmt::signed_oct(-0.0f), "-0.0 oct"},
        {device::fmt::signed_oct(0.0f), "+0.0 oct"},      {device::fmt::signed_cents(-0.0f), "-0 ct"},
        {device::fmt::signed_cents(-0.4f), "-0 ct"},      {device::fmt::signed_cents(7.0f), "+7 ct"},
        {device::fmt::signed_st(-0.0f), "-0.0 st"},       {device::fmt::signed_st(2.5f), "+2.5 st"},
        {device::fmt::signed2(-0.0f), "-0.00"},           {device::fmt::signed2(-0.004f), "-0.00"},
        {device::fmt::signed2(0.0f), "+0.00"},            {device::fmt::whole_signed_st(-0.4f), "-0 st"},
        {device::fmt::whole_signed_st(-0.0f), "-0 st"},   {device::fmt::whole_signed_st(0.4f), "+0 st"},
        {device::fmt::whole_signed_st(-7.0f), "-7 st"},   {device::fmt::whole_signed_st(12.0f), "+12 st"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}
