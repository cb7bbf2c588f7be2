// The controller's edits of the project: each target's value as the studio
// keeps it (the fader held to the mixer's range like every other fader), one
// undo step for a knob turn, made when the knob rests, and undo bringing the
// value back.
#include <functional>

#include "fixture.hpp"
#include "support/project_setup.hpp"

using namespace wmc;
using ctltest::Fixture;

namespace {

struct Edits : Fixture {};

// Lets the knob rest long enough for the pending edit to be recorded.
void rest(Fixture& f) {
    f.advance(1.0);
    f.frame();
}

}  // namespace

TEST_F(Edits, EachTargetIsHeldToItsRangeAndUndoneInOneStep) {
    auto& p = setup::project(a());
    const auto t = add_track("Bass", 1);
    const model::Node n = model::NodeTrack{t};
    const auto keys = p.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    p.track(t)->ch.inserts.push_back({p.next_id++, true, *insert::Fx::of_kind("Gain"), ""});
    const auto ins = p.track(t)->ch.inserts[0].id;
    const auto list = inst_params(a(), keys);
    const auto knob = std::find_if(list.begin(), list.end(), [&](const params::Info& e) {
        return !e.switch_ && e.hi > e.lo && params::inst_get(*p.track(keys)->instrument, e.id) != e.lo;
    });
    ASSERT_NE(knob, list.end());
    const float knob_before = *params::inst_get(*p.track(keys)->instrument, knob->id);
    // Looked up each time: an undo puts a copy of the project in place.
    const auto ch = [&]() -> model::Channel& { return setup::project(a()).track(t)->ch; };
    ch().volume_db = -3.0f;
    ch().pan = 0.25f;
    ch().width = 1.0f;
    ch().sends[0].level_db = -10.0f;
    p.click.volume_db = -12.0f;
    setup::commit(a());

    const struct {
        const char* what;
        Target target;
        float write;
        std::function<float()> value;
        float before, after;
    } cases[] = {
        {"fader past the top", Target::on(TK::Volume, n), 20.0f, [&] { return ch().volume_db; }, -3.0f, 6.0f},
        {"fader below the bottom: off", Target::on(TK::Volume, n), -80.0f, [&] { return ch().volume_db; }, -3.0f, -120.0f},
        {"fader within its range", Target::on(TK::Volume, n), -14.5f, [&] { return ch().volume_db; }, -3.0f, -14.5f},
        {"pan past the right", Target::on(TK::Pan, n), 4.0f, [&] { return ch().pan; }, 0.25f, 1.0f},
        {"width past its widest", Target::on(TK::Width, n), 9.0f, [&] { return ch().width; }, 1.0f, 2.0f},
        {"mute", Target::on(TK::Mute, n), 1.0f, [&] { return float(ch().mute); }, 0, 1},
        {"compressor switch", Target::on(TK::Comp, n), float(!ch().comp.on), [&] { return float(ch().comp.on); },
         float(ch().comp.on), float(!ch().comp.on)},
        {"send past the top", Target::send(n, 0), 30.0f, [&] { return ch().sends[0].level_db; }, -10.0f, 6.0f},
        {"EQ band gain", Target::band(n, 1, 1), 7.5f, [&] { return ch().eq.bands[1].db; }, ch().eq.bands[1].db, 7.5f},
        {"compressor threshold", Target::comp(n, 0), -33.0f, [&] { return ch().comp.threshold_db; }, ch().comp.threshold_db,
         -33.0f},
        {"insert bypass", Target::fx(n, ins, 0xFFFF), 1.0f, [&] { return float(ch().inserts[0].on); }, 1, 0},
        {"click level past the top", Target::song(TK::ClickLevel), 12.0f, [&] { return p.click.volume_db; }, -12.0f, 6.0f},
        {"delay compensation", Target::song(TK::DelayComp), float(!p.delay_comp), [&] { return float(p.delay_comp); },
         float(p.delay_comp), float(!p.delay_comp)},
        {"instrument parameter", Target::inst(keys, knob->id), knob->lo,
         [&] { return *params::inst_get(*p.track(keys)->instrument, knob->id); }, knob_before, knob->lo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.value(), c.before);
        const auto steps = a().session.history.undo_list().size();
        ASSERT_TRUE(set(a(), c.target, c.write));
        EXPECT_EQ(c.value(), c.after);
        EXPECT_EQ(a().session.history.undo_list().size(), steps) << "no step while the knob moves";
        with_surf([&](Surf& s) { s.pending_since = now(); });
        rest(*this);
        EXPECT_EQ(a().session.history.undo_list().size(), steps + 1) << "one step when it rests";
        a().session.undo();
        EXPECT_EQ(c.value(), c.before) << "one undo brings the value back";
    }
}

TEST_F(Edits, AKnobTurnIsOneUndoStep) {
    const auto t = add_track("Keys");
    setup::project(a()).track(t)->ch.volume_db = -20.0f;
    setup::commit(a());
    const Target fader = Target::on(TK::Volume, model::NodeTrack{t});
    with_surf([](Surf& s) { s.knob_mode = 1; });  // the knob jumps to where it stands
    const auto steps = a().session.history.undo_list().size();
    std::int32_t previous = -1;
    for (const std::uint8_t raw : {100, 110, 120, 127}) {
        param_knob(a(), 19, fader, raw, previous);
        previous = raw;
        frame();
    }
    EXPECT_FLOAT_EQ(a().project.track(t)->ch.volume_db, 6.0f) << "the knob's top is the fader's";
    EXPECT_EQ(a().session.history.undo_list().size(), steps) << "still turning";
    rest(*this);
    EXPECT_EQ(a().session.history.undo_list().size(), steps + 1);
    a().session.undo();
    EXPECT_FLOAT_EQ(a().project.track(t)->ch.volume_db, -20.0f);
}

// The loop's ends moved on the controller are an edit of their own: undoing a
// later switch leaves the moved loop, and the next undo brings the loop back.
TEST_F(Edits, ALoopMoveIsItsOwnUndoStep) {
    auto& p = setup::project(a());
    const auto t = add_track("Bass");
    p.bpm = 120;
    p.loop_start = 0;
    p.loop_end = 16 * 24000;  // beat 16 at 120 BPM
    a().focus = model::NodeTrack{t};
    setup::commit(a());
    const auto end = [&] { return a().project.loop_end; };
    cc(88, 10);  // the loop end control: the first message only records where it stands
    cc(88, 13);  // three units: one beat later
    frame();
    ASSERT_EQ(end(), 17 * 24000);
    rest(*this);
    press(13);  // solo
    ASSERT_TRUE(a().project.track(t)->ch.solo);
    const auto undo = [&] {
        cc(24, 127);
        cc(24, 0);
        frame();
    };
    undo();
    EXPECT_FALSE(a().project.track(t)->ch.solo);
    EXPECT_EQ(end(), 17 * 24000) << "undoing the solo keeps the loop where the controller put it";
    undo();
    EXPECT_EQ(end(), 16 * 24000) << "the loop move is undone by itself";
}
