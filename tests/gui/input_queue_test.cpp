// The input queue's frames: which events each frame takes when several
// came between two frames, that none is lost however many wait, and that a
// click shorter than a frame reaches a button once, where the pointer went.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.hpp"
#include "ui/gui/input_queue.hpp"

namespace {

namespace ev = gui::event;

// A frame as a short text: the pointer ("@x,y" or "@-"), the buttons held
// ("L", "R", "M"), then its keys ("+A" down, "-A" up) and typed text.
std::string frame_text(const gui::Input& in) {
    std::string s = in.pointer ? "@" + std::to_string(int(in.pointer->x)) + "," + std::to_string(int(in.pointer->y)) : "@-";
    if (in.down[0]) s += " L";
    if (in.down[1]) s += " R";
    if (in.down[2]) s += " M";
    for (const auto& k : in.keys) s += std::string(" ") + (k.down ? "+" : "-") + char(k.key);
    if (!in.text.empty()) s += " '" + in.text + "'";
    return s;
}

ev::Button press(int b = 0) { return {b, true, gui::NoMods}; }
ev::Button release(int b = 0) { return {b, false, gui::NoMods}; }
ev::KeyChange key(char c, bool down) { return {gui::letter(c), down, false, gui::NoMods, int(c)}; }

}  // namespace

TEST(InputQueue, FramesOfEventsThatCameTogether) {
    struct Case {
        const char* what;
        std::vector<gui::Event> events;
        std::vector<std::string> frames;
    };
    const Case cases[] = {
        {"a click where the pointer rests", {press(), release()}, {"@10,10 L", "@10,10"}},
        {"a click that brings the pointer: it rests first",
         {ev::Move{{30, 40}}, ev::Move{{50, 60}}, press(), release()},
         {"@50,60", "@50,60 L", "@50,60"}},
        {"two clicks", {press(), release(), press(), release()}, {"@10,10 L", "@10,10", "@10,10 L", "@10,10"}},
        {"a drag: the moves while held, then the release where they ended",
         {press(), ev::Move{{20, 10}}, ev::Move{{30, 10}}, release()},
         {"@10,10 L", "@30,10 L", "@30,10"}},
        {"secondary and primary", {press(1), release(1), press(0), release(0)}, {"@10,10 R", "@10,10", "@10,10 L", "@10,10"}},
        {"a key let go in the frame it went down waits", {key('A', true), key('A', false), key('B', true)}, {"@10,10 +A", "@10,10 -A +B"}},
        {"text with its keys", {key('H', true), ev::Text{'h'}, ev::Text{'i'}, key('H', false)}, {"@10,10 +H 'hi'", "@10,10 -H"}},
        {"the pointer leaves", {ev::Move{{5, 5}}, ev::Leave{}}, {"@-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gui::InputQueue q;
        gui::Input in;
        in.pointer = gui::Vec2{10, 10};
        for (const auto& e : c.events) q.push(e);
        std::vector<std::string> frames;
        std::size_t told = 0;
        bool more = true;
        while (more && frames.size() < 20) {
            more = q.take(in, [&](const gui::Event&) { ++told; });
            frames.push_back(frame_text(in));
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_TRUE(q.empty());
        EXPECT_EQ(told, c.events.size()) << "every event is told once";
    }
}

// However many clicks wait, each is one frame down and one up, in order.
TEST(InputQueue, NoClickIsLostWhileFramesAreSlow) {
    gui::InputQueue q;
    gui::Input in;
    in.pointer = gui::Vec2{0, 0};
    for (int i = 0; i < 50; ++i) {
        q.push(ev::Move{{float(10 + i), 10}});
        q.push(press());
        q.push(release());
    }
    int downs = 0, frames = 0;
    bool was_down = false, more = true;
    while (more && frames < 1000) {
        more = q.take(in);
        ++frames;
        if (in.down[0] && !was_down) {
            ++downs;
            EXPECT_EQ(in.pointer->x, float(9 + downs)) << "the press of click " << downs;
        }
        was_down = in.down[0];
    }
    EXPECT_EQ(downs, 50);
    EXPECT_FALSE(in.down[0]);
    EXPECT_EQ(frames, 150);  // a rest, a press and a release for each
}

// A click shorter than a frame, with the move that brought the pointer:
// one click on the button it landed on, none on the button it passed.
TEST(InputQueue, AClickShorterThanAFrameReachesTheButtonUnderIt) {
    harness::Harness h;
    gui::InputQueue q;
    int first = 0, second = 0;
    auto draw = [&](gui::Ui& u) {
        if (u.interact(u.make_id("first"), {{0, 0}, {100, 40}}, gui::Sense::Click).clicked) ++first;
        if (u.interact(u.make_id("second"), {{0, 50}, {100, 90}}, gui::Sense::Click).clicked) ++second;
    };
    h.move({50, 20});
    h.frame(draw);
    q.push(ev::Move{{50, 70}});
    q.push(press());
    q.push(release());
    while (q.take(h.in)) h.frame(draw);
    h.frame(draw);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

// The steps of a pinch that came between two frames multiply into the
// frame's zoom, on both axes; the next frame without any has none.
TEST(InputQueue, PinchStepsMultiplyIntoTheFramesZoom) {
    gui::InputQueue q;
    gui::Input in;
    for (const float f : {1.5f, 2.0f, 0.5f, 1.2f}) q.push(ev::Zoom{f});
    q.push(ev::Wheel{{0, 1}});
    EXPECT_FALSE(q.take(in));
    EXPECT_FLOAT_EQ(in.zoom.x, 1.8f);
    EXPECT_FLOAT_EQ(in.zoom.y, 1.8f);
    EXPECT_EQ(in.wheel, (gui::Vec2{0, 1})) << "the wheel of the same frame is kept apart";
    q.push(press());
    q.take(in);
    EXPECT_EQ(in.zoom, (gui::Vec2{1, 1})) << "a frame without pinch steps has no zoom";
}

// Whether a pinch is under way is the last step's word, and it carries over
// frames without a step, as the buttons do, until a step ends the gesture.
TEST(InputQueue, APinchIsUnderWayFromItsStepsUntilOneEndsIt) {
    struct Frame {
        std::vector<ev::Zoom> steps;
        bool pinching;  // after the frame
        float zoom;
    };
    const Frame frames[] = {
        {{}, false, 1},
        {{{1.5f, true}}, true, 1.5f},
        {{}, true, 1},
        {{}, true, 1},
        {{{2, true}, {0.5f, true}}, true, 1},
        {{{1.2f, false}}, false, 1.2f},
        {{}, false, 1},
        {{{1, true}, {1.1f, true}, {2, false}}, false, 2.2f},
        {{{1, true}}, true, 1},
        {{{1, false}}, false, 1},
    };
    gui::InputQueue q;
    gui::Input in;
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(i);
        for (const auto& z : frames[i].steps) q.push(z);
        EXPECT_FALSE(q.take(in));
        EXPECT_EQ(in.pinching, frames[i].pinching);
        EXPECT_FLOAT_EQ(in.zoom.x, frames[i].zoom);
        EXPECT_FLOAT_EQ(in.zoom.y, frames[i].zoom);
    }
}

// A wheel that tells the modifiers held sets the frame's modifiers (a
// window without the keyboard hears no Ctrl of its own); one that does not
// leaves those the keys set.
TEST(InputQueue, AWheelThatTellsTheModifiersSetsThem) {
    gui::InputQueue q;
    gui::Input in;
    const struct {
        const char* what;
        std::optional<std::uint8_t> told;
        std::uint8_t before, after;
    } cases[] = {{"Ctrl told, none held by keys", gui::Ctrl, gui::NoMods, gui::Ctrl},
                 {"none told, Ctrl held by keys", gui::NoMods, gui::Ctrl, gui::NoMods},
                 {"not told", std::nullopt, gui::Ctrl | gui::Shift, gui::Ctrl | gui::Shift},
                 {"Ctrl and Alt told", gui::Ctrl | gui::Alt, gui::Shift, gui::Ctrl | gui::Alt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        q.push(ev::KeyChange{gui::Key::None, true, false, c.before, 0});
        q.take(in);
        ASSERT_EQ(in.mods, c.before);
        q.push(ev::Wheel{{0, 1}, c.told});
        q.take(in);
        EXPECT_EQ(in.mods, c.after);
        EXPECT_EQ(in.wheel, (gui::Vec2{0, 1}));
    }
}
