// The window's events into frames, as the frame loop takes them through the
// GUI layer's input queue: a press and its release that arrive together are
// seen in two frames, so a quick click reaches a GUI button and a toolkit
// menu item, also when the pointer only got there with the click; a click
// keeps the modifiers held for it; each key event keeps its own.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <functional>

#include "ui/events.hpp"

namespace w = platform::window;

namespace {

// The frame loop's steps around the input, without a window.
struct Loop {
    ui::Toolkit kit;
    gui::Context ctx;
    gui::Input in;
    gui::InputQueue queue;
    double t = 0;
    Loop() {
        int fw = 0, fh = 0;
        std::vector<std::uint32_t> px;
        kit.font_atlas(fw, fh, px);
        ctx.fonts().add_defaults();
        ctx.blocked = [this](gui::Vec2) { return kit.wants_pointer(); };
        in.pointer = gui::Vec2{5, 5};
    }
    // One frame; true when events wait for the next.
    bool frame(const std::function<void(gui::Ui&)>& draw) {
        const bool more = queue.take(in, [this](const gui::Event& e) { ui::to_toolkit(e, kit); });
        t += 1.0 / 60;
        in.time = t;
        ctx.begin_frame(in);
        kit.new_frame(in, 1.0 / 60);
        gui::RecordingSink sink;
        gui::Ui u(ctx, gui::Painter(sink), {{0, 0}, in.screen}, gui::Id::root());
        draw(u);
        kit.render();
        ctx.end_frame();
        return more;
    }
    // Queues window events.
    void send(std::initializer_list<w::Event> events) {
        for (const auto& e : events) queue.push(ui::to_gui(e));
    }
    // Frames until every event is taken, and one more.
    int drain(const std::function<void(gui::Ui&)>& draw) {
        int n = 1;
        while (frame(draw)) ++n;
        frame(draw);
        return n;
    }
};

w::Event button(bool down, int mods = 0) { return w::MouseButton{0, down, mods}; }
w::Event key(int k, bool down, int mods = 0) { return w::KeyInput{k, 0, down, false, mods}; }

}  // namespace

TEST(Events, AQuickClickReachesAButton) {
    Loop l;
    int clicks = 0;
    auto draw = [&](gui::Ui& u) {
        if (u.interact(u.make_id("b"), {{100, 100}, {200, 130}}, gui::Sense::Click).clicked) ++clicks;
    };
    l.send({w::MouseMove{150, 115}});
    l.drain(draw);
    // down and up within one poll of the window
    l.send({button(true), button(false)});
    EXPECT_EQ(l.drain(draw), 2) << "the release waits for a frame of its own";
    EXPECT_EQ(clicks, 1);
    // two quick clicks: two clicks
    l.send({button(true), button(false), button(true), button(false)});
    l.drain(draw);
    EXPECT_EQ(clicks, 3);
}

TEST(Events, AQuickClickChoosesAToolkitMenuItem) {
    Loop l;
    bool open = true, chosen = false, shown = false;
    auto draw = [&](gui::Ui&) {
        shown = l.kit.begin_menu("menu", open);
        open = false;
        if (shown) {
            if (l.kit.menu_item("First entry")) chosen = true;
            l.kit.menu_item("Second entry");
            l.kit.end_menu();
        }
    };
    l.send({w::MouseMove{100, 100}});
    l.drain(draw);
    ASSERT_TRUE(shown);
    // over the first entry, just below the menu's top left
    l.send({w::MouseMove{130, 112}});
    l.drain(draw);
    ASSERT_TRUE(shown);
    l.send({button(true), button(false)});
    l.drain(draw);
    EXPECT_TRUE(chosen) << "a press and release in one poll were lost";
    EXPECT_FALSE(shown) << "the chosen entry closes the menu";
}

// A pointer that comes with its click: the move is a frame of its own, so
// the press lands where the pointer already rests, then the release.
TEST(Events, AClickThatBringsThePointerWaitsForItToRest) {
    Loop l;
    int clicks = 0;
    std::vector<std::pair<gui::Vec2, bool>> seen;  // each frame's pointer and button
    auto draw = [&](gui::Ui& u) {
        seen.push_back({l.ctx.input().pointer.value_or(gui::Vec2{-1, -1}), l.ctx.input().down[0]});
        if (u.interact(u.make_id("b"), {{100, 100}, {200, 130}}, gui::Sense::Click).clicked) ++clicks;
    };
    l.drain(draw);
    seen.clear();
    l.send({w::MouseMove{120, 110}, w::MouseMove{150, 115}, button(true), button(false)});
    EXPECT_EQ(l.drain(draw), 3);
    ASSERT_GE(seen.size(), 3u);
    const std::pair<gui::Vec2, bool> rest{{150, 115}, false}, press{{150, 115}, true};
    EXPECT_EQ(seen[0], rest);
    EXPECT_EQ(seen[1], press);
    EXPECT_EQ(seen[2], rest);
    EXPECT_EQ(clicks, 1);
    // a click where the pointer rests needs no frame before it
    l.send({button(true), button(false)});
    EXPECT_EQ(l.drain(draw), 2);
    EXPECT_EQ(clicks, 2);
}

// A quick click on a toolkit menu entry with the pointer's move to it in
// the same poll of the window.
TEST(Events, AQuickClickWithItsMoveChoosesAToolkitMenuItem) {
    Loop l;
    bool open = true, chosen = false, shown = false;
    auto draw = [&](gui::Ui&) {
        shown = l.kit.begin_menu("menu", open);
        open = false;
        if (shown) {
            if (l.kit.menu_item("First entry")) chosen = true;
            l.kit.menu_item("Second entry");
            l.kit.end_menu();
        }
    };
    l.send({w::MouseMove{100, 100}});
    l.drain(draw);
    ASSERT_TRUE(shown);
    l.send({w::MouseMove{130, 112}, button(true), button(false)});
    l.drain(draw);
    EXPECT_TRUE(chosen);
    EXPECT_FALSE(shown);
}

TEST(Events, AClickKeepsTheModifiersHeldForIt) {
    Loop l;
    std::vector<std::uint8_t> at_click;
    auto draw = [&](gui::Ui& u) {
        if (u.interact(u.make_id("b"), {{0, 0}, {400, 400}}, gui::Sense::Click).clicked) at_click.push_back(l.ctx.input().mods);
    };
    l.send({w::MouseMove{50, 50}});
    l.drain(draw);
    // Shift down, a quick click, Shift up: all in one poll
    l.send({key(GLFW_KEY_LEFT_SHIFT, true, GLFW_MOD_SHIFT), button(true, GLFW_MOD_SHIFT), button(false, GLFW_MOD_SHIFT),
                 key(GLFW_KEY_LEFT_SHIFT, false, 0)});
    l.drain(draw);
    ASSERT_EQ(at_click.size(), 1u);
    EXPECT_EQ(at_click[0], gui::Shift);
    EXPECT_EQ(l.in.mods, gui::NoMods) << "the release of Shift came after";
}

TEST(Events, KeysCarryTheirOwnModifiersAndAReleaseWaits) {
    Loop l;
    std::vector<std::vector<gui::KeyEvent>> frames;
    auto draw = [&](gui::Ui&) { frames.push_back(l.ctx.input().keys); };
    // Ctrl+T pressed and let go with Ctrl up inside one poll
    l.send({key(GLFW_KEY_LEFT_CONTROL, true, GLFW_MOD_CONTROL), key(GLFW_KEY_T, true, GLFW_MOD_CONTROL),
                 key(GLFW_KEY_T, false, GLFW_MOD_CONTROL), key(GLFW_KEY_LEFT_CONTROL, false, 0),
                 key(GLFW_KEY_A, true, 0)});
    l.drain(draw);
    ASSERT_GE(frames.size(), 2u);
    // the first frame: Ctrl and T down, T with Ctrl; T's release waits
    ASSERT_EQ(frames[0].size(), 2u);
    EXPECT_EQ(frames[0][1].key, gui::letter('T'));
    EXPECT_TRUE(frames[0][1].down);
    EXPECT_EQ(frames[0][1].mods, gui::Ctrl);
    // the next: the releases, then A without a modifier
    ASSERT_EQ(frames[1].size(), 3u);
    EXPECT_FALSE(frames[1][0].down);
    EXPECT_EQ(frames[1][2].key, gui::letter('A'));
    EXPECT_EQ(frames[1][2].mods, gui::NoMods);
    // keys of different keys share a frame
    frames.clear();
    l.send({key(GLFW_KEY_A, false), key(GLFW_KEY_S, true), key(GLFW_KEY_D, true), key(GLFW_KEY_F, true)});
    EXPECT_EQ(l.drain(draw), 1);
    EXPECT_EQ(frames[0].size(), 4u);
}
