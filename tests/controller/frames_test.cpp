// The controller's frames: what the link queued becomes studio actions,
// knob gestures one undo step, the menu and sections answer their buttons,
// and the screens are drawn and handed to the link only when due.
#include <algorithm>
#include <functional>

#include "fixture.hpp"
#include "support/project_setup.hpp"

using namespace wmc;

namespace {

struct Frames : ctltest::Fixture {
    std::uint64_t t1 = 0, t2 = 0;
    void SetUp() override {
        Fixture::SetUp();
        t1 = add_track("Bass", 2);
        t2 = add_track("Keys");
        a().focus = model::NodeTrack{t1};
        a().selected_track = t1;
        setup::commit(a());  // the tracks are the state undo returns to
    }
    Surf state() {
        return with_surf([](Surf& s) {
            Surf copy;
            copy.menu = s.menu;
            copy.section = s.section;
            copy.page = s.page;
            copy.layer = s.layer;
            copy.bus_bank = s.bus_bank;
            copy.overlay = s.overlay;
            copy.knob_mode = s.knob_mode;
            copy.pots = s.pots;
            return copy;
        });
    }
    std::size_t undo_steps() { return a().session.history.undo_list().size(); }
    bool frames_blank() {
        std::lock_guard l(link->frames_lock);
        return std::all_of(link->frames.begin(), link->frames.end(), [](std::uint8_t b) { return b == 0; });
    }
};

}  // namespace

TEST_F(Frames, AKnobGestureWithPickUpBecomesOneUndoStep) {
    // The master fader (control 19) with Pickup: the position report seeds the knob.
    a().settings.controller_takeover = 2;
    setup::project(a()).master.volume_db = -27;  // normalised 0.5
    std::vector<std::uint8_t> report = {0xF0, 0x7D, 0x57, 0x4D, 0x11};
    for (int k = 0; k < 30; ++k) report.push_back(k == 19 ? 20 : 0x7F);
    report.push_back(0xF7);
    link->receive(report.data(), report.size());
    frame();
    EXPECT_EQ(state().pots[19].last_raw, 20) << "the reported position fills the knob's last position";
    const auto steps = undo_steps();
    cc(89, 40);
    frame();
    EXPECT_EQ(a().project.master.volume_db, -27.0f) << "below the value: not picked up";
    cc(89, 70);  // crosses 0.5 (63.5)
    cc(89, 80);
    frame();
    EXPECT_NEAR(a().project.master.volume_db, -60 + 66 * 80 / 127.0, 1e-3);
    const auto shown = state().overlay;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, "FADE Master");
    EXPECT_EQ(shown->text.substr(0, 8), "Volume  ");
    advance(0.3);
    frame();
    EXPECT_EQ(undo_steps(), steps) << "no step while the gesture goes on";
    advance(0.35);
    frame();
    EXPECT_EQ(undo_steps(), steps + 1) << "600 ms after the last movement: one step";
    advance(1);
    frame();
    EXPECT_EQ(undo_steps(), steps + 1);
}

TEST_F(Frames, SectionButtonsPagesAndTheMenu) {
    press(3);  // CHANNEL
    EXPECT_EQ(state().section, 1u);
    EXPECT_EQ(state().overlay->title, "CHANNEL");
    cc(70, 127);  // the page knob to the last page
    frame();
    const auto last = pages(a(), 1).size() - 1;
    EXPECT_EQ(state().page[1], last);
    press(2);  // MIX keeps CHANNEL's page
    press(3);
    EXPECT_EQ(state().page[1], last);
    press(3);  // the current section's button again: its first page
    EXPECT_EQ(state().page[1], 0u);
    press(17);
    EXPECT_EQ(state().page[1], 0u) << "page back stops at the first page";

    press(16);
    ASSERT_TRUE(state().menu);
    EXPECT_EQ(*state().menu, 0u);
    cc(25, 65);  // one step back from row 0
    frame();
    EXPECT_EQ(*state().menu, 6u);
    cc(25, 63);  // and forward again
    frame();
    EXPECT_EQ(*state().menu, 0u);
    press(26);  // row 0: the knob mode steps and the menu stays
    EXPECT_EQ(a().settings.controller_takeover, 1);
    EXPECT_EQ(state().menu, std::optional<std::size_t>(0));
    press(17);
    EXPECT_FALSE(state().menu) << "page back closes the menu first";
    press(26);  // select opens the menu
    cc(25, 58);  // six steps: "Close"
    press(26);
    EXPECT_FALSE(state().menu);
    press(26);
    cc(25, 59);  // five steps: "Turn control off"
    press(26);
    EXPECT_TRUE(a().settings.controller_off);
    EXPECT_FALSE(link->enabled);
    EXPECT_EQ(a().status, "Wickmere Controller off");
}

TEST_F(Frames, ButtonsActOnTheFocusedChannel) {
    const auto steps = undo_steps();
    press(14);
    EXPECT_TRUE(a().project.track(t1)->ch.mute);
    EXPECT_EQ(state().overlay->title, "MUTE");
    EXPECT_EQ(state().overlay->text, "Bass ON");
    EXPECT_EQ(undo_steps(), steps + 1) << "a switch is one step at once";
    press(13);
    EXPECT_TRUE(a().project.track(t1)->ch.solo);
    press(11);
    EXPECT_TRUE(a().project.track(t1)->arm);
    EXPECT_EQ(state().overlay->text, "Bass ON");
    press(18);
    EXPECT_EQ(state().layer, 1u);
    EXPECT_EQ(state().overlay->text, "SENDS");
    press(23);
    EXPECT_TRUE(a().project.metronome);
    press(8);  // MASTER, then control 12 on its COMP page toggles the compressor
    const auto master = pages(a(), 6);
    const auto comp = std::find_if(master.begin(), master.end(), [](const Page& p) { return p.title == "COMP"; });
    ASSERT_NE(comp, master.end());
    cc(70, std::uint8_t((std::size_t(comp - master.begin()) * 128 + 64) / master.size()));
    press(12);
    EXPECT_TRUE(a().project.master.comp.on);
    EXPECT_EQ(state().overlay->title, "COMPRESSOR");

    // The encoder walks the nodes without wrapping.
    cc(25, 0);  // 64 steps forward: the master, the last node
    frame();
    EXPECT_EQ(sel_node(a()), model::Node{model::NodeMaster{}});
    a().shown_insert = 5;
    cc(25, 63);
    frame();
    EXPECT_EQ(sel_node(a()), model::Node{model::NodeMaster{}});
    EXPECT_FALSE(a().shown_insert) << "still clears the selected insert";
}

TEST_F(Frames, UndoButtonHeldLongRedoes) {
    setup::project(a()).track(t1)->ch.mute = false;
    press(14);
    ASSERT_TRUE(a().project.track(t1)->ch.mute);
    cc(24, 127);
    frame();
    advance(0.599);
    cc(24, 0);
    frame();
    ASSERT_TRUE(a().project.track(t1));
    EXPECT_FALSE(a().project.track(t1)->ch.mute) << "599 ms: undo";
    EXPECT_EQ(state().overlay->title, "UNDO");
    cc(24, 127);
    frame();
    advance(0.6);
    cc(24, 0);
    frame();
    EXPECT_TRUE(a().project.track(t1)->ch.mute) << "600 ms: redo";
    EXPECT_EQ(state().overlay->title, "REDO");
}

TEST_F(Frames, NothingIsDrawnOrActedOnWhileNotOwnedOrOff) {
    link->owned = false;
    press(14);
    press(3);
    EXPECT_FALSE(a().project.track(t1)->ch.mute);
    EXPECT_EQ(state().section, 0u);
    EXPECT_TRUE(frames_blank()) << "nothing published";
    EXPECT_TRUE(link->take_inbox().empty()) << "the messages were taken and forgotten";
    link->owned = true;
    a().settings.controller_off = true;
    press(14);
    EXPECT_FALSE(a().project.track(t1)->ch.mute);
    EXPECT_FALSE(link->enabled);
    EXPECT_TRUE(frames_blank());
}

TEST_F(Frames, ScreensAreDrawnWhenDue) {
    frame();
    EXPECT_FALSE(frames_blank()) << "the first frame draws and publishes";
    const auto drawn = with_surf([](Surf& s) { return *s.last_draw; });
    a().replan = false;  // the frame loop sent the plan: the project counts as unchanged
    advance(0.05);
    frame();
    EXPECT_EQ(with_surf([](Surf& s) { return *s.last_draw; }), drawn) << "50 ms later, nothing new: no drawing";
    cc(2, 0);  // a release: does nothing, but a message came
    frame();
    EXPECT_GT(with_surf([](Surf& s) { return *s.last_draw; }), drawn);
    advance(0.1);
    frame();
    EXPECT_EQ(with_surf([](Surf& s) { return *s.last_draw; }), ctltest::clock_now()) << "100 ms: drawn again";
    // A knob moved makes its screen the focus; an overlay puts the main screen first.
    cc(72, 10);
    frame();
    EXPECT_EQ(link->focus_screen.load(), 2);
    EXPECT_GT(link->focus_time_ms.load(), 0u);
    press(3);
    EXPECT_TRUE(link->big_screen_first.load());
    advance(1.8);
    frame();
    EXPECT_FALSE(link->big_screen_first.load());
}

// The encoder reaching a bus of the second bank, an undo release without a
// press that first records a pending knob edit, and the repaint asked for
// while that edit waits.
TEST_F(Frames, EncoderBanksAndUndoAfterAKnobTurn) {
    auto& p = setup::project(a());
    for (int i = 0; i < 12; ++i) p.add_bus();
    p.track(t2)->ch.volume_db = -20;
    setup::commit(a());
    cc(25, 60);  // four steps from the first track: past Keys to the third bus
    frame();
    EXPECT_EQ(sel_node(a()), model::Node{model::NodeBus{p.buses[2].id}});
    EXPECT_EQ(state().bus_bank, 0u);
    cc(25, 55);  // nine more: the twelfth bus
    frame();
    EXPECT_EQ(sel_node(a()), model::Node{model::NodeBus{p.buses[11].id}});
    EXPECT_EQ(state().bus_bank, 8u);

    a().settings.controller_takeover = 7;  // beyond the modes: Pickup
    frame();
    EXPECT_EQ(state().knob_mode, 2);
    a().settings.controller_takeover = 1;  // Jump: the fader of Keys (M2) goes where the knob stands
    cc(91, 127);
    double asked = -1;
    wmc::tick(a(), [&](double s) { asked = s; });
    EXPECT_EQ(a().project.track(t2)->ch.volume_db, 6.0f);
    EXPECT_EQ(asked, 0.6) << "a repaint within 600 ms while the edit waits";
    const auto steps = undo_steps();
    cc(24, 0);  // a release with no press seen: undo
    frame();
    EXPECT_EQ(state().overlay->title, "UNDO");
    EXPECT_EQ(a().project.track(t2)->ch.volume_db, -20.0f) << "the knob turn was recorded, then undone";
    EXPECT_EQ(undo_steps(), steps) << "one step made, one undone";
}

// Control 12 in each kind of section, arm on a bus, to start and the menu's
// rows that stay open or close.
TEST_F(Frames, SectionSwitchesTransportAndMenuRows) {
    auto& p = setup::project(a());
    p.track(t1)->ch.inserts.push_back({p.next_id++, true, *insert::Fx::of_kind("Gain"), ""});
    setup::commit(a());
    const auto channel = pages(a(), 1);
    const auto eq_page =
        std::find_if(channel.begin(), channel.end(), [](const Page& pg) { return pg.title.rfind("EQ", 0) == 0; });
    ASSERT_NE(eq_page, channel.end());
    const auto ch = [&]() -> const model::Channel& { return a().project.track(t1)->ch; };
    const bool eq_was = ch().eq.on;
    const struct {
        std::size_t section, page;
        std::function<bool()> done;
        const char *title, *text;
    } cases[] = {
        {1, 40, [&] { return ch().mute; }, "MUTE", "Bass ON"},  // a remembered page beyond the last
        {1, std::size_t(eq_page - channel.begin()), [&] { return ch().eq.on != eq_was; }, "EQ", nullptr},
        {3, 0, [&] { return !ch().inserts[0].on; }, "GAIN", "BYPASSED"},
        {7, 0, [&] { return a().project.metronome; }, "CLICK", "ON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        with_surf([&](Surf& s) {
            s.section = c.section;
            s.page[c.section] = c.page;
        });
        const auto steps = undo_steps();
        press(12);
        EXPECT_TRUE(c.done());
        EXPECT_EQ(state().overlay->title, c.title);
        if (c.text) EXPECT_EQ(state().overlay->text, c.text);
        EXPECT_EQ(undo_steps(), steps + (c.section == 7 ? 0 : 1)) << "the click is no undo step";
    }

    a().focus = model::NodeBus{p.add_bus()};
    with_surf([](Surf& s) { s.overlay.reset(); });
    press(11);
    EXPECT_FALSE(state().overlay) << "arm on a bus: nothing";

    p.loop_on = true;
    p.loop_start = 48000;
    app->shared->position.store(50000);
    press(21);
    EXPECT_EQ(app->shared->position.load(), 48000) << "to the loop start first";
    EXPECT_EQ(a().locator, 48000);
    EXPECT_EQ(state().overlay->text, position(a(), 48000));
    press(21);
    EXPECT_EQ(app->shared->position.load(), 0) << "then to the song start";

    with_surf([](Surf& s) {
        s.section = 1;
        s.page[1] = 2;
    });
    press(16);
    press(17);
    EXPECT_FALSE(state().menu);
    EXPECT_EQ(state().page[1], 2u) << "with the menu open, page back only closes it";
    press(16);
    cc(25, 62);  // row 2: redo, the menu stays
    press(26);
    EXPECT_EQ(state().menu, std::optional<std::size_t>(2));
    EXPECT_EQ(state().overlay->title, "REDO");
    cc(25, 63);  // row 3: stop, the menu closes
    app->shared->position.store(5000);
    a().locator = 7;
    press(26);
    EXPECT_FALSE(state().menu);
    EXPECT_EQ(app->shared->position.load(), 0);
    EXPECT_EQ(a().locator, 0) << "stopped already: back to the start";
}
