// The drop-and-repeat dial: step counting from the wheel and arrow keys,
// the keys and clicks of an open dial, where its panel goes and what its
// captions say.
#include <gtest/gtest.h>

#include "null_app.hpp"
#include "ui/browser_view.hpp"
#include "ui/droprep_view.hpp"
#include "support/project_setup.hpp"

namespace {

gui::KeyEvent press(gui::Key k, std::uint8_t mods = gui::NoMods) { return {k, true, false, mods}; }
// Relies on the number keys having consecutive enum values from Num0, so digit(4) is Num0 + 4.
gui::Key digit(int n) { return static_cast<gui::Key>(static_cast<int>(gui::Key::Num0) + n); }

// An application with two audio tracks and an instrument track, a dial
// open after a drop on the first at bar 2, and frames of input over lanes
// from x 300 to 1400.
struct Dial {
    nullapp::Scope s{"droprep-view"};
    // Built from s, so s has to stay declared above it: members are constructed in declaration
    // order and destroyed in reverse, which keeps the scope alive for as long as the application.
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    gui::Context ctx;
    // At 100 points a second and 48000 samples a second, one point is 480 samples. Sample 0 sits
    // at x 300, so sample 48000 falls at x 400 and x 700 is 4 s in. The positions expected in the
    // tests below follow from this.
    ui::Lanes lanes{{{300, 60}, {1400, 500}}, 100, 0, 48000};
    // The clock of the simulated input, in seconds. It is handed to test_open and then advanced by
    // frame(), so time never runs backwards for the dial.
    double t = 1;
    Dial() {
        setup::project(*a).add_track();
        setup::project(*a).add_track();
        setup::project(*a).sample_rate = 48000;
        setup::project(*a).bpm = 120;
        setup::commit(*a);
        // The tests start from what this leaves behind: four copies at division 2, which is 1/8.
        // One Down therefore gives 5 copies and one Right gives division 3.
        droprep::test_open(*a, "/nowhere/loop.wav", 0, 2, 4, 0, false, t);
    }
    // Runs one input frame 0.02 s after the last. The input is taken by value and its time
    // overwritten, so a caller can pass the same Input twice and need not set a time. What is
    // painted goes to a local sink and is dropped; these frames are for their effect on the
    // application.
    void frame(gui::Input in) {
        t += 0.02;
        in.time = t;
        ctx.begin_frame(in);
        gui::RecordingSink sink;
        gui::Ui ui(ctx, gui::Painter(sink), {{0, 0}, in.screen}, gui::Id::root());
        ui::droprep_before(*a, ui, lanes);
        ctx.end_frame();
    }
    void keys(std::vector<gui::KeyEvent> k, std::optional<gui::Vec2> pointer = std::nullopt) {
        gui::Input in;
        in.keys = std::move(k);
        in.pointer = pointer;
        frame(in);
    }
    // A press and a release need a frame each, with the pointer at the same place in both. Button
    // 0 is the primary one, 1 the secondary.
    void click(int button, gui::Vec2 at) {
        gui::Input in;
        in.pointer = at;
        in.down[button] = true;
        frame(in);
        in.down[button] = false;
        frame(in);
    }
};

}  // namespace

// v and h hold the part of a step not yet used up, in points, and carry over from call to call.
// That is why the test zeroes them between cases but not between the two halves of one case. The
// 26 is the points a wheel line counts for, and the last argument says whether the device is a
// mouse.
TEST(DropRepeatDial, StepsFromWheelAndArrows) {
    float v = 0, h = 0;
    gui::Input in;
    in.wheel = {0, -1};  // one line towards later content
    EXPECT_EQ(ui::take_steps(in, v, h, 26, false).v, 1);
    EXPECT_EQ(in.wheel, gui::Vec2{}) << "the wheel is taken, nothing behind scrolls";
    // 25.9 points wait for more; the rest makes a step
    v = 0;
    in.wheel = {0, -25.9f / 26};
    EXPECT_EQ(ui::take_steps(in, v, h, 26, false).v, 0);
    // 25.9 + 0.2 = 26.1 points, just past the 26 of one step.
    in.wheel = {0, -0.2f / 26};
    EXPECT_EQ(ui::take_steps(in, v, h, 26, false).v, 1);
    // sideways on a trackpad needs 33.8 points; with a mouse Shift turns the wheel sideways
    v = h = 0;
    in.wheel = {-33.0f / 26, 0};
    EXPECT_EQ(ui::take_steps(in, v, h, 26, false).h, 0);
    // 33 + 1 = 34 points, past the 33.8 that a sideways step needs.
    in.wheel = {-1.0f / 26, 0};
    EXPECT_EQ(ui::take_steps(in, v, h, 26, false).h, 1);
    v = h = 0;
    in.wheel = {0, -1};
    in.mods = gui::Shift;
    // One line is 26 points, less than the 33.8 asked of a trackpad, yet it makes a sideways step
    // here: a notch of a mouse wheel turned by Shift has to count in full.
    const ui::Steps m = ui::take_steps(in, v, h, 26, true);
    EXPECT_EQ(m.h, 1);
    EXPECT_EQ(m.v, 0);
    // several presses of an arrow in a frame count once; Ctrl+arrow is left alone
    in = {};
    in.keys = {press(gui::Key::Down), press(gui::Key::Down), press(gui::Key::Up, gui::Ctrl)};
    v = h = 0;
    EXPECT_EQ(ui::take_steps(in, v, h, 26, false).v, 1);
    ASSERT_EQ(in.keys.size(), 1u);
    EXPECT_EQ(in.keys[0].mods, gui::Ctrl);
    // the number keys: the last one pressed wins
    in.keys = {press(digit(1)), press(digit(4)), press(digit(7))};
    // Key n stands for division n - 1, so 4 gives 3. Keys 1 and 4 are both removed from the input
    // although one of them decides; 7 stays for whoever reads the keys next.
    EXPECT_EQ(ui::take_division_keys(in), 3u);
    EXPECT_EQ(in.keys.size(), 1u) << "7 is no division";
}

TEST(DropRepeatDial, KeysSetCountAndSpacingEnterPlaces) {
    Dial d;
    d.keys({press(gui::Key::Down)});
    EXPECT_EQ(d.a->droprep->count, 5u);
    d.keys({press(gui::Key::Right)});
    EXPECT_EQ(d.a->droprep->division, 3u) << "to the next finer division";
    d.keys({press(digit(1))});
    EXPECT_EQ(d.a->droprep->division, 0u);
    d.keys({press(gui::Key::Left)});
    EXPECT_EQ(d.a->droprep->division, 0u) << "stops at 1/2";
    // One press a frame, because presses of the same arrow within a frame count once. From 5
    // copies, 59 presses reach 64 and the other 11 must change nothing.
    for (int i = 0; i < 70; ++i) d.keys({press(gui::Key::Down)});
    EXPECT_EQ(d.a->droprep->count, 64u) << "stops at 64";
    for (int i = 0; i < 70; ++i) d.keys({press(gui::Key::Up)});
    EXPECT_EQ(d.a->droprep->count, 1u) << "stops at 1";
    // Two presses in one frame add one copy, 1 to 2; the next frame makes it 3, the count expected
    // in the pending entry.
    d.keys({press(gui::Key::Down), press(gui::Key::Down)});
    d.keys({press(gui::Key::Down)});
    d.keys({press(gui::Key::Enter)});
    EXPECT_FALSE(d.a->droprep) << "Enter places the copies";
    ASSERT_EQ(d.a->droprep_pending.size(), 1u);
    EXPECT_EQ(d.a->droprep_pending[0].count, 3u);
    // Division 0 is a half note: two beats at 120 bpm are 1 s, or 48000 samples.
    EXPECT_EQ(d.a->droprep_pending[0].interval, 48000);
}

TEST(DropRepeatDial, EscapeOrSecondaryClickPlacesOnce) {
    {
        Dial d;
        for (int i = 0; i < 8; ++i) d.keys({press(gui::Key::Down)});
        d.keys({press(gui::Key::Escape)});
        EXPECT_FALSE(d.a->droprep);
        EXPECT_TRUE(d.a->droprep_pending.empty()) << "twelve copies chosen, the file placed once";
    }
    {
        Dial d;
        d.click(1, {700, 300});
        EXPECT_FALSE(d.a->droprep);
        EXPECT_TRUE(d.a->droprep_pending.empty());
    }
    {
        Dial d;
        // x 100 lies left of the lanes, which begin at 300. The dial must still be open for the
        // click that follows.
        d.click(0, {100, 300});
        EXPECT_TRUE(d.a->droprep) << "a click off the lanes does nothing";
        d.click(0, {700, 300});
        EXPECT_FALSE(d.a->droprep);
        ASSERT_EQ(d.a->droprep_pending.size(), 1u) << "a click on the lanes places the four copies";
        EXPECT_EQ(d.a->droprep_pending[0].count, 4u);
    }
}

TEST(DropRepeatDial, PointerAlongTheLaneStretchesTheRow) {
    Dial d;
    // dropped at the lanes' left edge, at the start of the song
    d.a->droprep = droprep::Gesture{};
    // take_drop turns the fresh, undropped gesture into a dropped one. The x of the drop, 300, is
    // where the first copy starts, and the pointer positions below are measured from it.
    ASSERT_TRUE(droprep::take_drop(*d.a, d.t, 300.0f, "/nowhere/loop.wav", 0, 0));
    // copies every 1/8 at 120 bpm: 12000 samples, 25 points at 100 points a second
    d.keys({}, gui::Vec2{300 + 25 * 2 + 5, 200});
    // The pointer is 55 points past the drop: 55 / 25 = 2.2, so two whole copies lie before it and
    // it is in the third.
    EXPECT_EQ(d.a->droprep->count, 3u) << "the pointer in the third copy";
    d.keys({}, gui::Vec2{290, 200});
    EXPECT_EQ(d.a->droprep->count, 3u) << "left of the first copy changes nothing";
    d.a->settings.drop_array = app::Style::Mouse;
    // 180 / 25 = 7.2 would make eight copies if the pointer still counted.
    d.keys({}, gui::Vec2{300 + 25 * 7 + 5, 200});
    EXPECT_EQ(d.a->droprep->count, 3u) << "only on a trackpad";
}

TEST(DropRepeatDial, PanelPlaceAndCaptions) {
    const ui::Lanes lanes{{{300, 60}, {1400, 500}}, 100, 0, 48000};
    // room above the row: above; none above but below: below; neither: beside
    EXPECT_EQ(ui::dial_panel_at(lanes, 300, 52, 48000, 12000, 12000, 4), (gui::Vec2{390, 114}));
    // The row covers y 100 to 152. The expected places fit a panel 180 high kept 6 from the row:
    // above would start at -86, over the lanes' top at 60, so it goes below at 158. For the row at
    // 300 there is room above, at 300 - 6 - 180 = 114.
    EXPECT_EQ(ui::dial_panel_at(lanes, 100, 52, 48000, 12000, 12000, 4), (gui::Vec2{390, 158}));
    const ui::Lanes low{{{300, 60}, {1400, 400}}, 100, 0, 48000};
    // With the lanes ending at 400 neither side has room: above would start at 14, below would end
    // at 438. The panel goes beside the row and is centred on it, 226 - 90 = 136.
    const gui::Vec2 beside = ui::dial_panel_at(low, 200, 52, 48000, 12000, 12000, 4);
    EXPECT_FLOAT_EQ(beside.x, 300 + 200 + 8) << "after the end of the fourth copy";
    EXPECT_FLOAT_EQ(beside.y, 136);
    // Sample 480000 is 10 s, so the copy starts at x 1300. A panel 164 wide after it would pass
    // the right edge at 1400.
    const gui::Vec2 far = ui::dial_panel_at(low, 200, 52, 48000 * 10, 48000, 12000, 1);
    EXPECT_FLOAT_EQ(far.x, 1300 - 164 - 8) << "before the first copy when the right edge is near";
    // held to the lanes
    EXPECT_FLOAT_EQ(ui::dial_panel_at(lanes, 300, 52, -480000, 1, 1, 1).x, 304);

    droprep::Gesture g;
    EXPECT_EQ(ui::dial_captions(g, true, app::Style::Trackpad), (std::pair<std::string, std::string>{"Repeat every", "let go, then swipe"}));
    EXPECT_EQ(ui::dial_captions(g, true, app::Style::Mouse).second, "scroll \u00B7 let go");
    g.dropped = true;
    g.division = 2;
    EXPECT_EQ(ui::dial_captions(g, true, app::Style::Trackpad).first, "How many, every 1/8");
    EXPECT_EQ(ui::dial_captions(g, true, app::Style::Mouse).second, "scroll how many \u00B7 \u21E7 spacing \u00B7 click");
    // Past the last division, 4, the caption stays at 1/32. The false passed next means the track
    // takes no copies, and its hint replaces the one for the mouse.
    g.division = 9;
    EXPECT_EQ(ui::dial_captions(g, false, app::Style::Mouse),
              (std::pair<std::string, std::string>{"How many, every 1/32", "repeats go on audio tracks"}));
}

namespace {

// A sample held over the lanes (the button down, the browser's payload set)
// with no dial open yet.
struct Holding : Dial {
    // The base constructor has already opened a dial, so it is closed again here; the style is set
    // outright so that the tests don't depend on the default.
    Holding() {
        a->droprep.reset();
        a->settings.drop_array = app::Style::Trackpad;
    }
    void hold(gui::Vec2 at, double dt, std::vector<gui::KeyEvent> k = {}, gui::Vec2 wheel = {}) {
        gui::Input in;
        // frame() adds 0.02 itself, so the clock moves by exactly dt in total.
        t += dt - 0.02;
        in.pointer = at;
        in.down[0] = true;
        in.keys = std::move(k);
        in.wheel = wheel;
        // Set again for every held frame, before the frame begins, so that the file counts as
        // still being dragged.
        ctx.set_payload(ui::SamplePath{"/samples/loop.wav"});
        frame(in);
    }
};

}  // namespace

TEST(DropRepeatDial, HoldingStillArmsOnATrackpad) {
    Holding h;
    h.hold({700, 200}, 0.1);
    h.hold({703, 203}, 0.5);
    EXPECT_FALSE(h.a->droprep) << "0.6 s";
    // (704, 203) is 4 across and 3 down from the first point, exactly 5 points away, and still
    // counts as holding still. This frame comes 0.5 + 0.3 = 0.8 s after the first.
    h.hold({704, 203}, 0.3);
    ASSERT_TRUE(h.a->droprep) << "0.8 s within 5 points";
    EXPECT_FALSE(h.a->droprep->dropped);
    EXPECT_EQ(h.a->droprep->division, 2u);
    EXPECT_EQ(h.a->droprep->count, 4u);

    Holding moved;
    moved.hold({700, 200}, 0.1);
    moved.hold({706, 200}, 0.5);
    // Half a second after the wait began again at x 706, too short to open. The next frame makes
    // it 0.9 s.
    moved.hold({706, 200}, 0.5);
    EXPECT_FALSE(moved.a->droprep) << "moving 6 points starts the wait again";
    moved.hold({706, 200}, 0.4);
    EXPECT_TRUE(moved.a->droprep);

    Holding mouse;
    mouse.a->settings.drop_array = app::Style::Mouse;
    mouse.hold({700, 200}, 0.1);
    mouse.hold({700, 200}, 2.0);
    EXPECT_FALSE(mouse.a->droprep) << "with a mouse only turning the wheel opens the dial";
    mouse.hold({700, 200}, 0.1, {}, {0, -1});
    ASSERT_TRUE(mouse.a->droprep);
    EXPECT_EQ(mouse.a->droprep->division, 2u) << "the turn that opened it chose nothing";

    Holding off;
    off.a->settings.drop_array = app::Style::Off;
    // With the style set to Trackpad this key would open the dial at once; here neither the key
    // nor the long wait does.
    off.hold({700, 200}, 0.1, {press(gui::Key::Down)});
    off.hold({700, 200}, 2.0);
    EXPECT_FALSE(off.a->droprep);

    Holding outside;
    outside.hold({100, 200}, 0.1, {press(gui::Key::Down)});
    EXPECT_FALSE(outside.a->droprep) << "only over the lanes";
}

TEST(DropRepeatDial, WhileHeldTheSpacingThenTheDrop) {
    Holding h;
    h.hold({700, 200}, 0.1, {press(gui::Key::Down)});
    ASSERT_TRUE(h.a->droprep);
    // The first Down only opened the dial and left division 2. This one moves it to 3: before the
    // drop up and down choose the spacing, after it the number of copies.
    h.hold({700, 200}, 0.1, {press(gui::Key::Down)});
    EXPECT_EQ(h.a->droprep->division, 3u);
    // Three lines would go from 3 to 6; the last division is 4.
    h.hold({700, 200}, 0.1, {}, {0, -3});
    EXPECT_EQ(h.a->droprep->division, 4u) << "stops at 1/32";
    h.hold({700, 200}, 0.1, {press(digit(2))});
    EXPECT_EQ(h.a->droprep->division, 1u);
    // let go over track 2: the dial now counts copies
    EXPECT_TRUE(droprep::take_drop(*h.a, h.t, 700.0f, "/samples/loop.wav", 1, 0));
    EXPECT_TRUE(h.a->droprep->dropped);
    EXPECT_EQ(h.a->droprep->division, 1u);
    EXPECT_EQ(h.a->droprep->count, 4u);

    Holding gone;
    gone.hold({700, 200}, 0.1, {press(gui::Key::Down)});
    ASSERT_TRUE(gone.a->droprep);
    // keys() sends no button and sets no payload, so this is the frame of the release. The dial is
    // looked at after one more frame.
    gone.keys({}, gui::Vec2{700, 200});  // let go where nothing takes the file
    gone.keys({}, gui::Vec2{700, 200});
    EXPECT_FALSE(gone.a->droprep) << "the file left without a drop: the dial closes";
}

TEST(DropRepeatDial, TargetRowUnderThePointer) {
    Dial d;
    // 2 s into the song, while the pointer at x 700 is at 4 s or sample 192000, so a start taken
    // from the pointer would show up as a wrong value.
    d.a->locator = 96000;
    // Rows as top and height, then the bottom of the last: y 70 to 122 and 126 to 178, which
    // leaves 124 in the gap and 300 below them all.
    const ui::Rows rows{{{70, 52}, {126, 52}}, 182};
    EXPECT_FALSE(ui::drop_target(*d.a, d.lanes, rows, std::nullopt));
    EXPECT_FALSE(ui::drop_target(*d.a, d.lanes, rows, gui::Vec2{100, 80})) << "left of the lanes";
    EXPECT_FALSE(ui::drop_target(*d.a, d.lanes, rows, gui::Vec2{700, 124})) << "the gap between two rows";
    const auto second = ui::drop_target(*d.a, d.lanes, rows, gui::Vec2{700, 130});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->track, 1u);
    EXPECT_EQ(second->start, 96000) << "at the marker";
    const auto below = ui::drop_target(*d.a, d.lanes, rows, gui::Vec2{700, 300});
    ASSERT_TRUE(below);
    EXPECT_EQ(below->track, d.a->project.tracks.size()) << "a new track";
}

// What the dial paints: copies only over a track that takes them, and
// before the drop nothing without a pointer over a row.
TEST(DropRepeatDial, PaintsCopiesAndDial) {
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    // Runs a frame of its own instead of Dial::frame, since it needs droprep_draw and a sink to
    // look into. It returns the number of all entries and of those clipped to the lanes. The clock
    // isn't moved.
    auto paint = [&](Dial& d, std::optional<gui::Vec2> pointer) {
        gui::Input in;
        in.pointer = pointer;
        in.time = d.t;
        d.ctx.begin_frame(in);
        gui::RecordingSink sink;
        gui::Ui ui(d.ctx, gui::Painter(sink), {{0, 0}, in.screen}, gui::Id::root());
        // The third row, at 182, is for the instrument track that one case below adds as track 2.
        ui::droprep_draw(*d.a, ui, t, d.lanes, {{{70, 52}, {126, 52}, {182, 52}}, 238});
        d.ctx.end_frame();
        // the meshes inside the target row's band of the lanes: the copies
        std::size_t copies = 0;
        for (const auto& e : sink.entries)
            if (e.clip == d.lanes.rect) ++copies;
        return std::pair{sink.entries.size(), copies};
    };
    Dial audio;
    // Each Dial has its own context, so the fonts are installed for each one before its first
    // paint.
    theme::install_fonts(audio.ctx.fonts(), t);
    const auto [all, copies] = paint(audio, std::nullopt);
    EXPECT_GT(all, copies);
    // copies every 1/8 are 25 points wide here, so the second to fourth show their numbers
    EXPECT_EQ(copies, 4u * 3u + 3u) << "four copies: fill, outline and start line, and three numbers";

    Dial instrument;
    theme::install_fonts(instrument.ctx.fonts(), t);
    setup::project(*instrument.a).add_instrument_track(app::default_instrument(*app::instrument_kind("Ferrovox")));
    instrument.a->droprep->track = 2;
    const auto [all2, copies2] = paint(instrument, std::nullopt);
    EXPECT_GT(all2, 0u) << "the dial still shows, with its hint";
    EXPECT_EQ(copies2, 0u) << "no copies on an instrument track";

    Holding h;
    theme::install_fonts(h.ctx.fonts(), t);
    h.hold({700, 200}, 0.1, {press(gui::Key::Down)});
    ASSERT_TRUE(h.a->droprep);
    EXPECT_EQ(paint(h, std::nullopt).first, 0u) << "no pointer: nothing drawn";
    // The paint just before ran a frame without the button or a payload, so the dragged file is
    // set again. The pointer at y 140 is over the second row, 126 to 178.
    h.ctx.set_payload(ui::SamplePath{"/samples/loop.wav"});
    EXPECT_EQ(paint(h, gui::Vec2{700, 140}).second, 4u * 3u + 3u) << "four copies before the drop";
}
