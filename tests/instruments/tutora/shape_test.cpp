// The Tutora player's layers by controller, first and legato triggers, pedal
// noises, filter, tone, width and tempo-synced LFO, measured on instruments
// the tests write; and the repair of programs before they play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "../../support/signal.hpp"
#include "tutora_rig.hpp"

using namespace tutora_rig;

namespace {

double at_hz(const std::vector<float>& v, double hz, std::size_t from, std::size_t to) {
    return sig::amplitude_at(v, hz, rate, from, to);
}

// Three velocity layers, each its own pitch: 200, 300 and 450 Hz at 0.3.
fs::path three_layers() {
    static const fs::path sfz =
        program("dyn", {{"p.wav", 200, 0.3, 2.0}, {"m.wav", 300, 0.3, 2.0}, {"f.wav", 450, 0.3, 2.0}},
                "<group> amp_veltrack=0 pitch_keycenter=60\n"
                "<region> sample=p.wav lovel=1 hivel=42\n"
                "<region> sample=m.wav lovel=43 hivel=85\n"
                "<region> sample=f.wav lovel=86 hivel=127\n");
    return sfz;
}

}  // namespace

TEST(TutoraShape, TheModWheelCrossfadesLayersWhileTheNoteIsHeld) {
    tutora::TutoraParams s = settings_for(three_layers());
    s.dynamics = 1;
    Player p(s);
    // Wheel at 85: between the middle layer (centre 64) and the top one (106.5).
    p.play(9600, {cc(1, 85), on(60, 10)});
    const double w = (85.0 - 64.0) / (106.5 - 64.0);
    EXPECT_NEAR(at_hz(p.left, 300, 2400, 9600), 0.3 * std::sin((1 - w) * M_PI / 2), 0.004);
    EXPECT_NEAR(at_hz(p.left, 450, 2400, 9600), 0.3 * std::sin(w * M_PI / 2), 0.004);
    EXPECT_LT(at_hz(p.left, 200, 2400, 9600), 1e-3);
    // The wheel down: the held note moves to the soft layer alone.
    p.clear();
    p.play(24000, {cc(1, 0)});
    EXPECT_NEAR(at_hz(p.left, 200, 9600, 24000), 0.3, 0.004);
    EXPECT_LT(at_hz(p.left, 300, 9600, 24000), 1e-3);
    EXPECT_LT(at_hz(p.left, 450, 9600, 24000), 1e-3);

    // Layers by velocity: the velocity picks one layer, the wheel does nothing.
    s.dynamics = 0;
    Player q(s);
    q.play(9600, {cc(1, 0), on(60, 50)});
    EXPECT_NEAR(at_hz(q.left, 300, 2400, 9600), 0.3, 0.004);
    EXPECT_LT(at_hz(q.left, 200, 2400, 9600), 1e-3);
}

TEST(TutoraShape, FirstAndLegatoRegionsFollowTheHeldKeys) {
    const fs::path sfz =
        program("legato", {{"first.wav", 300, 0.3}, {"legato.wav", 600, 0.3}},
                "<group> amp_veltrack=0 pitch_keycenter=60 ampeg_release=0.01\n"
                "<region> sample=first.wav trigger=first\n<region> sample=legato.wav trigger=legato\n");
    Player p(settings_for(sfz));
    p.play(9600, {on(60, 100)});
    EXPECT_NEAR(at_hz(p.left, 300, 2400, 9600), 0.3, 0.004);
    EXPECT_LT(at_hz(p.left, 600, 2400, 9600), 1e-3);
    p.clear();
    p.play(9600, {off(60), on(60, 100, 1)});  // the key let go, then played again: no key held
    p.play(9600, {on(60, 100)});              // a second note over the held one
    EXPECT_LT(at_hz(p.left, 600, 2400, 9600), 1e-3);
    EXPECT_NEAR(at_hz(p.left, 600, 9600 + 2400, 19200), 0.3, 0.004);
}

TEST(TutoraShape, PedalNoisesSoundWhenThePedalMoves) {
    const fs::path sfz = program("pedalnoise", {{"down.wav", 250, 0.2}, {"up.wav", 700, 0.2}},
                                 "<group> amp_veltrack=0 pitch_keycenter=60\n"
                                 "<region> sample=down.wav on_locc64=64 on_hicc64=127\n"
                                 "<region> sample=up.wav on_locc64=0 on_hicc64=63\n");
    for (bool noise : {true, false}) {
        tutora::TutoraParams s = settings_for(sfz);
        s.pedal_noise = noise;
        Player p(s);
        p.play(9600, {cc(64, 127)});
        p.play(9600, {cc(64, 0)});
        const double down = at_hz(p.left, 250, 2400, 9600), up = at_hz(p.left, 700, 9600 + 2400, 19200);
        if (noise) {
            EXPECT_NEAR(down, 0.2, 0.003);
            EXPECT_NEAR(up, 0.2, 0.003);
        } else {
            EXPECT_EQ(sig::peak(p.left), 0.0);
        }
        EXPECT_LT(at_hz(p.left, 700, 2400, 9600), 1e-3);
    }
}

TEST(TutoraShape, FilterToneAndWidthShapeTheOutput) {
    const fs::path d = scratch("shape");
    std::vector<std::int16_t> two = tone16(200, 0.2, 1.0), hi = tone16(4000, 0.2, 1.0);
    for (std::size_t i = 0; i < two.size(); ++i) two[i] = static_cast<std::int16_t>(two[i] + hi[i]);
    write_wav(d / "two.wav", two);
    write_text(d / "shape.sfz", "<region> sample=two.wav pitch_keycenter=60 amp_veltrack=0 pan=-50\n");
    struct Case {
        const char* what;
        void (*set)(tutora::TutoraParams&);
        double low_db, high_db;  // level change of 200 Hz and of 4 kHz on the left
    };
    const Case cases[] = {
        {"Lp24 at 800 Hz", [](tutora::TutoraParams& s) { s.cutoff = 800; }, 0.0, -30.0},
        {"Hp at 1.5 kHz",
         [](tutora::TutoraParams& s) {
             s.fmode = synth::FilterMode::Hp;
             s.cutoff = 1500;
         },
         -30.0, 0.0},
        {"Comb plays as Lp12",
         [](tutora::TutoraParams& s) {
             s.fmode = synth::FilterMode::Comb;
             s.cutoff = 800;
         },
         0.0, -20.0},
        {"dark tone", [](tutora::TutoraParams& s) { s.tone = -1.0f; }, 0.0, -8.0},
        {"tone 0.0005 untouched", [](tutora::TutoraParams& s) { s.tone = 0.0005f; }, 0.0, 0.0},
    };
    Player ref(settings_for(d / "shape.sfz"));
    ref.play(9600, {on(60, 100)});
    const double ref_lo = at_hz(ref.left, 200, 2400, 9600), ref_hi = at_hz(ref.left, 4000, 2400, 9600);
    for (const Case& c : cases) {
        tutora::TutoraParams s = settings_for(d / "shape.sfz");
        c.set(s);
        Player p(s);
        p.play(9600, {on(60, 100)});
        const double lo = sig::db(at_hz(p.left, 200, 2400, 9600) / ref_lo);
        const double high = sig::db(at_hz(p.left, 4000, 2400, 9600) / ref_hi);
        // Pass bands within 1.5 dB, stop bands below the case's figure.
        if (c.low_db < 0) {
            EXPECT_LT(lo, c.low_db) << c.what;
        } else {
            EXPECT_NEAR(lo, 0.0, 1.5) << c.what;
        }
        if (c.high_db < 0) {
            EXPECT_LT(high, c.high_db) << c.what;
        } else {
            EXPECT_NEAR(high, 0.0, 1.5) << c.what;
        }
    }
    // Width 0 folds the half-left region to the middle; 1.0005 leaves it as it is.
    for (float width : {0.0f, 1.0005f}) {
        tutora::TutoraParams s = settings_for(d / "shape.sfz");
        s.width = width;
        Player p(s);
        p.play(4800, {on(60, 100)});
        if (width == 0.0f) {
            EXPECT_EQ(p.left, p.right);
        } else {
            EXPECT_EQ(p.left, std::vector<float>(ref.left.begin(), ref.left.begin() + 4800));
            EXPECT_NEAR(sig::rms(p.right) / sig::rms(p.left), 0.5, 0.01);
        }
    }
}

TEST(TutoraShape, TheSyncedLfoFollowsTheTempo) {
    const fs::path d = scratch("lfo");
    write_wav(d / "dc.wav", std::vector<std::int16_t>(96000, 16384));
    write_text(d / "dc.sfz", "<region> sample=dc.wav pitch_keycenter=60 amp_veltrack=0\n");
    tutora::TutoraParams s = settings_for(d / "dc.sfz");
    s.lfo.sync = true;
    s.lfo.div = 6;  // a quarter note: two cycles a second at 120
    s.lfo.amp = 1.0f;
    s.lfo.shape = synth::LfoShape::Square;
    Player p(s);
    p.play(48000, {on(60, 100)});
    // The level swings between full and silent, changing every quarter cycle.
    std::size_t changes = 0;
    for (std::size_t i = 4800; i < 48000; ++i)
        if ((p.left[i] > 0.25f) != (p.left[i - 1] > 0.25f)) ++changes;
    EXPECT_NEAR(static_cast<double>(changes), 0.9 * 4.0, 1.0);
    EXPECT_NEAR(sig::peak(p.left, 4800), 0.5, 0.01);
}

TEST(TutoraShape, ProgramsAreRepairedBeforeTheyPlay) {
    tutora_map::Program p;
    auto s = std::make_shared<tutora_map::SampleData>();
    s->channels = {std::vector<std::int16_t>(100)};
    p.samples = {s};
    struct Case {
        std::uint64_t end, offset, loop_start, loop_end;
        std::uint8_t mode;
        std::uint64_t want_end, want_offset;
        std::uint8_t want_mode;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 1, 0, 0},          // nothing to play but the first frame
        {100, 500, 0, 0, 0, 100, 99, 0},   // an offset beyond the sample
        {100, 0, 10, 11, 2, 100, 0, 0},    // a one-frame loop is no loop
        {100, 0, 10, 12, 3, 100, 0, 3},    // a two-frame loop stays
        {11, 0, 10, 50, 2, 11, 0, 0},      // the loop end clipped to the end
        {100, 0, 500, 900, 1, 100, 0, 1},  // one shots keep their unused loop points
    };
    for (const Case& c : cases) {
        tutora_map::Region r;
        r.end = c.end;
        r.offset = c.offset;
        r.loop_start = c.loop_start;
        r.loop_end = c.loop_end;
        r.loop_mode = c.mode;
        p.regions = {r};
        tutora_map::Program::sanitize(p);
        ASSERT_EQ(p.regions.size(), 1u);
        EXPECT_EQ(p.regions[0].end, c.want_end);
        EXPECT_EQ(p.regions[0].offset, c.want_offset);
        EXPECT_EQ(p.regions[0].loop_mode, c.want_mode);
        if (c.mode == 1) {
            EXPECT_EQ(p.regions[0].loop_end, 900u);
        }
        const tutora_map::Program once = p;
        tutora_map::Program::sanitize(p);
        EXPECT_EQ(p.regions[0].end, once.regions[0].end) << "repairing twice changes nothing";
        EXPECT_EQ(p.regions[0].loop_mode, once.regions[0].loop_mode);
    }
}

TEST(TutoraShape, OnlyTheEightLayersNearestTheControllerStart) {
    // Ten velocity layers of one sample; the wheel at the top.
    std::string text = "<group> amp_veltrack=0 pitch_keycenter=60 sample=tone.wav\n";
    for (int i = 0; i < 10; ++i)
        text += "<region> lovel=" + std::to_string(1 + i * 12) + " hivel=" + std::to_string(12 + i * 12) + "\n";
    const fs::path sfz = program("ten", {{"tone.wav", 300, 0.05}}, text);
    tutora::TutoraParams s = settings_for(sfz);
    s.dynamics = 1;
    Player p(s);
    p.play(512, {cc(1, 127), on(60, 100)});
    std::vector<std::size_t> regions;
    float lo_of_lowest_started = 0.0f;
    for (const auto& v : p.state->voices)
        if (v.sounding()) {
            regions.push_back(v.region);
            if (v.region == 2) lo_of_lowest_started = v.layer_lo;
        }
    std::sort(regions.begin(), regions.end());
    EXPECT_EQ(regions, (std::vector<std::size_t>{2, 3, 4, 5, 6, 7, 8, 9}));
    // It still crossfades towards the layer below it, which did not start.
    EXPECT_EQ(lo_of_lowest_started, (13.0f + 24.0f) / 2.0f);
    // The sounding regions are published for the editor, in pool order.
    std::vector<std::uint32_t> playing;
    {
        std::lock_guard g(p.state->slot->playing_lock);
        playing = p.state->slot->playing;
    }
    std::sort(playing.begin(), playing.end());
    EXPECT_EQ(playing, (std::vector<std::uint32_t>{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(p.state->slot->keyswitch.load(), -1);
}
