// The tablet's edits of the project: each control's value as the studio keeps
// it (the tablet's fader reaches +12 dB and keeps every level down to -120),
// one undo step for a whole drag, and undo bringing the value back.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "instruments/ferrovox/params.hpp"
#include "tablet_studio.hpp"
#include "tablet/pump.hpp"
#include "support/project_setup.hpp"

namespace {

using tabletest::Studio;

// Each case is sent as raw JSON through remote::handle for client 5, then undone. Every case
// therefore starts from the values set up here, and the three fader cases can all expect -3 at the
// start.
TEST(RemoteEdits, EachGestureIsOneUndoStepThatUndoRestores) {
    Studio st;
    auto& a = st.a;
    const auto t = setup::project(a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    // The id 41 is what the "insert off" messages name. The insert starts switched on, so that
    // case goes from 1 to 0.
    setup::project(a).track(t)->ch.inserts.push_back(insert::Insert{41, true, *insert::Fx::of_kind("Gain"), ""});
    setup::project(a).track(t)->ch.volume_db = -3.0f;
    setup::project(a).master.pan = 0.25f;
    // Committed before any step is counted, so the setup is not part of the first gesture's undo
    // step.
    setup::commit(a);
    // The list is a reference to one that outlives this test, so it is emptied first; otherwise
    // the size check after the hello could count clients of an earlier test.
    auto& list = remote::clients();
    list.clear();
    remote::handle(a, *st.h, list, 5, R"({"t":"hello"})", st.now);
    ASSERT_EQ(list.size(), 1u);
    const std::string track = R"("track":)" + std::to_string(t);
    // Looks the track up on every call, so no reference to the channel is held across the edits
    // and undos in between.
    const auto ch = [&]() -> const model::Channel& { return a.project.track(t)->ch; };

    // The values sent may lie outside the range and the expected ones are the limits: 30 gives 12,
    // -7 gives -1. -1e300 is also far beyond what a float can hold, so it has to be limited while
    // still a double. The delay compensation row reads its start value from the project, so it
    // holds whichever way the default is set.
    const struct {
        const char* what;
        std::vector<std::string> gesture;  // the last one lets go
        std::function<float()> value;
        float before, after;
    } cases[] = {
        {"fader up past the top",
         {R"({"t":"vol",)" + track + R"(,"v":0})", R"({"t":"vol",)" + track + R"(,"v":9})",
          R"({"t":"vol",)" + track + R"(,"v":30,"end":true})"},
         [&] { return ch().volume_db; }, -3.0f, 12.0f},
        {"fader down to a low level the tablet keeps",
         {R"({"t":"vol",)" + track + R"(,"v":-40})", R"({"t":"vol",)" + track + R"(,"v":-80,"end":true})"},
         [&] { return ch().volume_db; }, -3.0f, -80.0f},
        {"fader below the bottom",
         {R"({"t":"vol",)" + track + R"(,"v":-1e300,"end":true})"}, [&] { return ch().volume_db; }, -3.0f, -120.0f},
        {"master pan past the left",
         {R"({"t":"pan","master":true,"v":-0.5})", R"({"t":"pan","master":true,"v":-7,"end":true})"},
         [&] { return a.project.master.pan; }, 0.25f, -1.0f},
        {"mute", {R"({"t":"mute",)" + track + R"(,"on":true,"end":true})"}, [&] { return float(ch().mute); }, 0, 1},
        {"solo", {R"({"t":"solo",)" + track + R"(,"on":true,"end":true})"}, [&] { return float(ch().solo); }, 0, 1},
        {"insert off", {R"({"t":"ins_on",)" + track + R"(,"id":41,"on":false})"},
         [&] { return float(ch().inserts[0].on); }, 1, 0},
        {"arm", {R"({"t":"arm",)" + track + R"(,"on":true})"}, [&] { return float(a.project.track(t)->arm); }, 0, 1},
        {"delay compensation", {R"({"t":"dc"})"}, [&] { return float(a.project.delay_comp); },
         float(a.project.delay_comp), float(!a.project.delay_comp)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stops the test if an earlier case was not fully undone, since the later results would
        // mean nothing.
        ASSERT_EQ(c.value(), c.before);
        const auto steps = a.session.history.undo_list().size();
        // Sends all but the last message: for the first fader case 0 and 9 go here, and 30 with
        // its end follows below. A gesture of one message skips the loop.
        for (std::size_t i = 0; i + 1 < c.gesture.size(); ++i) {
            remote::handle(a, *st.h, list, 5, c.gesture[i], st.now);
            EXPECT_EQ(a.session.history.undo_list().size(), steps) << "no step while the finger moves";
        }
        remote::handle(a, *st.h, list, 5, c.gesture.back(), st.now);
        EXPECT_EQ(c.value(), c.after);
        EXPECT_EQ(a.session.history.undo_list().size(), steps + 1) << "the gesture is one step";
        // The undo must go back to before the first message: -3 for the first fader case, not the
        // 0 or 9 it passed through.
        a.session.undo();
        EXPECT_EQ(c.value(), c.before) << "one undo brings the value back";
    }
}

// An arm message that names no track (the key missing or not a track id)
// arms nothing and makes no undo step; one naming a track arms it.
// The channel a message names: a track before a bus before the master.
TEST(RemoteEdits, AMessageNamesATrackABusOrTheMaster) {
    // The first row carries all three keys and each following row drops the strongest one left. A
    // false master, a track given as a string and a negative bus count as not named, so the result
    // is empty.
    const struct {
        const char* text;
        std::optional<model::Node> node;
    } cases[] = {
        {R"({"track":7,"bus":3,"master":true})", model::Node{model::NodeTrack{7}}},
        {R"({"bus":3,"master":true})", model::Node{model::NodeBus{3}}},
        {R"({"master":true})", model::Node{model::NodeMaster{}}},
        {R"({"master":false})", std::nullopt},
        {R"({"track":"7","bus":-1})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto v = remote::parse_json(c.text);
        // Must hold before the value is dereferenced below; even {} has to parse, and only then
        // names nothing.
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(remote::node_of(*v), c.node) << c.text;
    }
}

TEST(RemoteEdits, ArmWithoutATrackDoesNothing) {
    Studio st;
    auto& a = st.a;
    const auto t = setup::project(a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    setup::commit(a);
    auto& list = remote::clients();
    list.clear();
    remote::handle(a, *st.h, list, 5, R"({"t":"hello"})", st.now);
    ASSERT_EQ(list.size(), 1u);
    // The key is missing, null, a string or negative, in that order; the string also carries an
    // end, which must not make it count.
    for (const char* msg : {R"({"t":"arm","on":true})", R"({"t":"arm","track":null,"on":true})",
                            R"({"t":"arm","track":"1","on":true,"end":true})", R"({"t":"arm","track":-1,"on":true})"}) {
        // The edit counter is compared as well as the undo list, so a commit that leaves no undo
        // step would still show.
        const auto edits = a.session.edits;
        const auto steps = a.session.history.undo_list().size();
        remote::handle(a, *st.h, list, 5, msg, st.now);
        EXPECT_FALSE(a.project.track(t)->arm) << msg;
        EXPECT_EQ(a.session.edits, edits) << msg << ": no commit";
        EXPECT_EQ(a.session.history.undo_list().size(), steps) << msg << ": no undo step";
    }
    // The same client with a real track id does arm it, which shows that the messages above failed
    // for their track and not because the client went unheard.
    remote::handle(a, *st.h, list, 5, R"({"t":"arm","track":)" + std::to_string(t) + R"(,"on":true})", st.now);
    EXPECT_TRUE(a.project.track(t)->arm);
}

}  // namespace
