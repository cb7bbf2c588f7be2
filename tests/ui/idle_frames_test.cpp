// The editors at rest, headless: every effect kind's editor and every
// instrument kind's panel, with the transport stopped, no input and no
// signal, asks for no frame sooner than the shell's idle period; what moves
// in a few of them (the transport, a gain reduction, a lit key, a trace on
// the scope) brings frames at its rate, and they stop again after it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../gui/harness.hpp"
#include "engine/offline.hpp"
#include "engine/scope.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/utility/tuner.hpp"
#include "instruments/brisk_keys/voice.hpp"
#include "instruments/kinds.hpp"
#include "null_app.hpp"
#include "ui/fx/editors.hpp"
#include "ui/instruments/ferrovox/scope.hpp"
#include "ui/instruments/panel.hpp"
#include "support/project_setup.hpp"

// (a namespace of its own: the test files are built in batches)
namespace idleframes_test {

constexpr double IDLE = 0.25;  // the shell's frame period at rest
constexpr float RATE = 48000.0f;

using Draw = std::function<void(gui::Ui&)>;

// Of `frames` frames drawn by `draw`, those that ask for the next one sooner
// than the idle period.
int eager(harness::Harness& h, const Draw& draw, int frames) {
    int n = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = h.in.time;
        h.frame(draw);
        if (h.out.repaint_at < t + IDLE) ++n;
    }
    return n;
}

// The delay the next frame is asked for after one frame of `draw`.
double next_after(harness::Harness& h, const Draw& draw) {
    const double t = h.in.time;
    h.frame(draw);
    return h.out.repaint_at - t;
}

// The frames it takes `draw` to come to rest (none asking sooner than the
// idle period), at most `limit`.
int frames_to_rest(harness::Harness& h, const Draw& draw, int limit = 400) {
    int n = 0;
    while (n < limit && eager(h, draw, 1) == 1) ++n;
    return n;
}

// Every effect kind with an editor, at its defaults on an insert nothing
// has played through.
TEST(IdleFrames, EffectEditorsAtRestAskForNoFrame) {
    std::uint64_t id = 91000;
    int kinds = 0;
    for (const insert::EffectKind* k : insert::effect_kinds()) {
        const fxui::Editor e = fxui::editor_for(k->name);
        if (!e) continue;
        SCOPED_TRACE(k->name);
        ++kinds;
        harness::Harness h;
        h.in.screen = {1400, 760};
        insert::Fx fx = *insert::Fx::of_kind(k->name);
        const std::uint64_t insert = ++id;
        const Draw draw = [&](gui::Ui& ui) {
            fxui::Panel p{insert, fx, RATE};
            e(ui, p);
        };
        eager(h, draw, 2);  // the first frames lay out
        EXPECT_EQ(eager(h, draw, 20), 0) << "an editor at rest asks for frames";
    }
    EXPECT_GE(kinds, 20) << "the editors were found";
}

// Every instrument kind on a new track, its panel drawn after a stretch of
// silence has played through it.
TEST(IdleFrames, InstrumentPanelsAtRestAskForNoFrame) {
    nullapp::Scope scope{"idle-frames"};
    int kinds = 0;
    for (const instrument::InstrumentKind* kind : instrument::kinds) {
        if (!kind->ops || !kind->ops->new_track) continue;
        SCOPED_TRACE(kind->name);
        auto a = std::make_unique<app::App>(scope.quiet());
        setup::project(*a).sample_rate = std::uint32_t(RATE);
        const std::uint64_t track = setup::project(*a).add_instrument_track(kind->ops->new_track());
        a->selected_track = track;
        setup::commit(*a);
        (void)engine::bounce_tracks(a->project, {track}, 0, std::int64_t(RATE), false);
        harness::Harness h;
        h.in.screen = {1600, 1000};
        bool shown = false;
        const Draw draw = [&](gui::Ui& ui) { shown = instrument_ui::instrument_panel(*a, ui, track); };
        eager(h, draw, 2);
        if (!shown) continue;
        ++kinds;
        EXPECT_EQ(eager(h, draw, 20), 0) << "a panel at rest asks for frames";
    }
    EXPECT_GE(kinds, 10) << "the panels were drawn";
}

// What moves in an editor brings frames at its rate while it moves, and
// none once it stops.
TEST(IdleFrames, MovingPicturesAskForFramesAtTheirRateThenStop) {
    bool playing = false;
    float gr = 0;
    const struct {
        const char* kind;
        std::uint64_t insert;
        double rate;                           // the longest delay while it moves
        std::function<void(int frame)> moving;  // set before each moving frame
        std::function<void()> still;           // set once it stops
    } cases[] = {
        {"Rotary", 92001, 0.034, [&](int) { playing = true; }, [&] { playing = false; }},
        // a reduction that changes every frame, then holds where it stopped
        {"Opto", 92002, 0.041, [&](int i) { gr = -3.0f - float(i % 4); }, [&] { gr = -2.0f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        harness::Harness h;
        h.in.screen = {1400, 760};
        insert::Fx fx = *insert::Fx::of_kind(c.kind);
        const Draw draw = [&](gui::Ui& ui) {
            insert::store_insert_gr(c.insert, gr);
            fxui::Panel p{c.insert, fx, RATE};
            p.playing = playing;
            fxui::editor_for(c.kind)(ui, p);
        };
        eager(h, draw, 2);
        ASSERT_EQ(eager(h, draw, 10), 0);
        for (int i = 0; i < 10; ++i) {
            c.moving(i);
            EXPECT_LE(next_after(h, draw), c.rate) << "frame " << i;
        }
        c.still();
        EXPECT_LE(frames_to_rest(h, draw), 2) << "the picture never comes to rest";
        EXPECT_EQ(eager(h, draw, 20), 0) << "at rest again it asks for frames";
    }
}

// A tuner looks at what its insert hears every 30 ms while the insert runs,
// muted or not (a muted tuner passes no signal that would bring frames), so
// a string is read as soon as it sounds; once nothing runs through it, it
// asks for no frames.
TEST(IdleFrames, TheTunerLooksAtItsRingWhileItsInsertRuns) {
    harness::Harness h;
    h.in.screen = {1400, 760};
    const std::uint64_t insert = 92013;
    insert::Fx fx = *insert::Fx::of_kind("Tuner");
    tuner::TunerParams& params = *fx.get<tuner::TunerParams>();
    params.mute = true;
    const Draw draw = [&](gui::Ui& ui) {
        fxui::Panel p{insert, fx, RATE};
        fxui::editor_for("Tuner")(ui, p);
    };
    eager(h, draw, 2);
    ASSERT_EQ(eager(h, draw, 10), 0) << "nothing has run through it";
    tuner::TunerState running;
    running.insert_id = insert;
    running.sample_rate = std::uint32_t(RATE);
    std::vector<float> l(512), r(512);
    const auto silence = [&] {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        running.process(params, l.data(), r.data(), l.size());
    };
    // first more silence than the editor reads (1536 samples at a quarter of
    // the rate), so that nothing an earlier insert left in the shared ring is heard
    for (int i = 0; i < 12; ++i) silence();
    for (int i = 0; i < 10; ++i) {
        silence();
        EXPECT_LE(next_after(h, draw), 0.031) << "silence running through, frame " << i;
    }
    EXPECT_LE(frames_to_rest(h, draw), 2);
    EXPECT_EQ(eager(h, draw, 20), 0) << "the insert stopped";
}

// A lit key on a Brisk Keys panel and a trace on the Ferrovox scope: frames
// while they move, none once they are still.
TEST(IdleFrames, InstrumentPicturesFollowWhatSoundsThenStop) {
    nullapp::Scope scope{"idle-frames-moving"};
    {
        SCOPED_TRACE("Brisk Keys");
        auto a = std::make_unique<app::App>(scope.quiet());
        const instrument::InstrumentKind* keys = nullptr;
        for (const instrument::InstrumentKind* k : instrument::kinds)
            if (k == &briskkeys::briskkeys_kind) keys = k;
        ASSERT_NE(keys, nullptr);
        const std::uint64_t track = setup::project(*a).add_instrument_track(keys->ops->new_track());
        a->selected_track = track;
        setup::commit(*a);
        harness::Harness h;
        h.in.screen = {1600, 1000};
        const Draw draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*a, ui, track); };
        for (auto& l : briskkeys::SHOWN) l.store(0);
        eager(h, draw, 2);
        ASSERT_EQ(eager(h, draw, 10), 0);
        briskkeys::SHOWN[60].store(900);
        for (int i = 0; i < 5; ++i) EXPECT_LE(next_after(h, draw), 0.041) << "a lit key, frame " << i;
        briskkeys::SHOWN[60].store(0);
        EXPECT_LE(frames_to_rest(h, draw), 2);
        EXPECT_EQ(eager(h, draw, 20), 0) << "every key dark again";
    }
    {
        SCOPED_TRACE("Ferrovox scope");
        harness::Harness h;
        h.in.screen = {1600, 1000};
        engine::ScopeRing ring;
        const Draw draw = [&](gui::Ui& ui) { instrument_ui::scope_page(ui, &ring, 93001, 1400); };
        eager(h, draw, 2);
        ASSERT_EQ(eager(h, draw, 10), 0) << "a silent ring";
        std::vector<float> l(800), r(800);
        for (int i = 0; i < 10; ++i) {
            for (std::size_t j = 0; j < l.size(); ++j) l[j] = r[j] = 0.5f * float(((j + std::size_t(i) * 37) / 20) % 2) - 0.25f;
            ring.append(l.data(), r.data(), l.size());
            EXPECT_LE(next_after(h, draw), 0.031) << "a trace coming in, frame " << i;
        }
        // the ring still: the held bars fall to the floor within their time, then nothing moves
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        for (int i = 0; i < 8; ++i) ring.append(l.data(), r.data(), l.size());
        EXPECT_LT(frames_to_rest(h, draw, 1000), 400) << "the bars never came to rest";
        EXPECT_EQ(eager(h, draw, 20), 0) << "a still ring asks for frames";
    }
}

}  // namespace idleframes_test
