// A BriskKeys track in the engine: its MIDI clip's notes sound at their
// frames, louder notes louder, the bounce and the real-time engine agree, and
// an automation lane moves its level.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/offline.hpp"
#include "engine_fixture.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/common/instrument.hpp"
#include "model/catalogue.hpp"

using namespace engine;

namespace {

using briskkeys::BriskKeysParams;
using KeysModel = briskkeys::Model;

// A sound with no room, noise or sympathetic strings: silence between notes.
BriskKeysParams dry(KeysModel m) {
    BriskKeysParams p = briskkeys::first();
    p.model = m;
    p.room = 0;
    p.mechanics = 0;
    p.resonance = 0;
    return p;
}

// A clip from frame 10000 with notes at 12000, 40000 and 70000, the last one softer.
model::Project song(KeysModel m, std::uint64_t* track = nullptr) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(dry(m)));
    projects::notes(p, t, 10000, 100000, {{60, 120, 2000, 6000}, {67, 120, 30000, 6000}, {64, 50, 60000, 6000}});
    if (track) *track = t;
    return p;
}

}  // namespace

TEST(BriskKeysTrack, ClipNotesSoundAtTheirFrames) {
    for (KeysModel m : {KeysModel::Grand, KeysModel::Tine, KeysModel::Clav}) {
        const auto [left, right] = render_song(song(m));
        ASSERT_GE(left.size(), 100000u);
        std::vector<float> mono(100000);
        for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = left[i] + right[i];
        const auto at = rig::onsets(mono, 1e-3f, 4000);
        const std::size_t want[] = {12000, 40000, 70000};
        ASSERT_EQ(at.size(), 3u) << briskkeys::display_name(m);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_GE(at[i], want[i]) << briskkeys::display_name(m) << " note " << i;
            EXPECT_LE(at[i], want[i] + 240) << briskkeys::display_name(m) << " note " << i;  // within 5 ms
        }
        EXPECT_GT(sig::peak(mono, 40000, 44000), 2 * sig::peak(mono, 70000, 74000)) << briskkeys::display_name(m);
    }
}

TEST(BriskKeysTrack, BounceAndRealTimeEngineAgree) {
    const auto bounced = render_song(song(KeysModel::Reed));
    std::uint64_t track = 0;
    const model::Project p = song(KeysModel::Reed, &track);
    rig::Studio studio(p);
    studio.tx.send(cmd::Inst{track, instrument::InstState::make(*p.track(track)->instrument, 48000)});
    const std::size_t frames = 60000;
    const auto live = studio.run(frames);
    std::vector<float> l(frames), r(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        l[i] = live[2 * i];
        r[i] = live[2 * i + 1];
    }
    EXPECT_EQ(l, std::vector<float>(bounced.first.begin(), bounced.first.begin() + frames));
    EXPECT_EQ(r, std::vector<float>(bounced.second.begin(), bounced.second.begin() + frames));
    EXPECT_GT(sig::peak(l), 0.05);
}

TEST(BriskKeysTrack, AVolumeLaneSetsTheKeyboardsLevel) {
    // A held chord, once with its volume automated to 1/3 of the row's
    // -24..12 dB (-12 dB), once without a lane (0 dB).
    auto render = [](bool lane) {
        model::Project p = model::Project::empty(48000);
        BriskKeysParams s = dry(KeysModel::Reed);
        const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(s));
        projects::notes(p, t, 0, 48000, {{60, 100, 0, 40000}, {64, 100, 0, 40000}});
        if (lane) {
            automation::Lane l;
            l.id = p.take_id();
            const std::uint32_t volume = 14;
            l.target = automation::Inst{volume};
            for (const auto& info : params::inst_list(*p.track(t)->instrument))
                if (info.id == volume) l.info = info;
            EXPECT_TRUE(l.info.has_value());
            EXPECT_EQ(l.info->name, "Volume");
            l.points = {{0, 1.0f / 3.0f, 0.0f}};
            p.track(t)->auto_.push_back(l);
        }
        rig::Studio st(p);
        st.tx.send(cmd::Inst{t, instrument::InstState::make(*p.track(t)->instrument, 48000)});
        return st.run(24000);
    };
    const auto loud = render(false), soft = render(true);
    EXPECT_NEAR(sig::db(rig::rms(soft, 0, 2, 2400, 24000) / rig::rms(loud, 0, 2, 2400, 24000)), -12.0, 0.1);
}
