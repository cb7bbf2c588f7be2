// The Padmora kit player measured on its output: hits land on their frames,
// chokes cut the choked pad, levels follow velocity, decay and pads, sounds
// reach the track, the bus sends and the separate outputs they are routed to.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

#include "instruments/padmora/voice.hpp"
#include "model/model.hpp"
#include "signal.hpp"

namespace {

// At this rate 1 ms is 48 frames: the 3 ms choke fade takes 144 frames and the 2 ms end fade 96,
// and the tests below count in these.
constexpr float PAD_RATE = 48000.0f;

struct PadOut {
    std::vector<float> left, right;
};

// A kit player with its own decoded audio: each sample becomes a source
// whose id is its place in the list plus one.
struct PadRig {
    sampler::KitParams kit = sampler::KitParams::defaults();
    instrument::AudioTable audio;
    // Lives as long as the rig, so voices still sounding at the end of one run carry on in the
    // next.
    std::unique_ptr<sampler::KitState> state = std::make_unique<sampler::KitState>();

    PadRig() { kit.quality = 0; }

    std::uint64_t add(std::vector<float> left, std::vector<float> right = {}) {
        const std::uint64_t id = audio.size() + 1;
        std::vector<std::vector<float>> ch{std::move(left)};
        if (!right.empty()) ch.push_back(std::move(right));
        audio[id] = std::make_shared<const model::Audio>(model::Audio::make("s", std::move(ch)));
        return id;
    }
    // Pad `note` plays `source`.
    sampler::Pad& pad(std::uint8_t note, std::uint64_t source) {
        // The reference is into the kit itself, so settings made through it act on later runs. A
        // second call for the same note and source changes nothing and just hands the pad back.
        kit.pads[note].source = source;
        return kit.pads[note];
    }
    // Renders blocks of at most 512 frames; events carry absolute frames.
    PadOut run(std::size_t frames, std::vector<midi::Ev> events = {}, std::size_t block = 512) {
        PadOut o{std::vector<float>(frames), std::vector<float>(frames)};
        for (std::size_t at = 0; at < frames; at += block) {
            const std::size_t n = std::min(block, frames - at);
            std::vector<midi::Ev> mine;
            for (auto e : events)
                if (e.offset >= at && e.offset < at + n) {
                    // The player counts frames from the start of the block. A hit at 1024 falls
                    // into the third block, which starts at 1024, and gets offset 0.
                    e.offset -= at;
                    mine.push_back(e);
                }
            for (std::size_t k = 0; k < state->separate_assigned; ++k) {
                // Zeroed before the player runs, so frames in which a tapped pad is silent read as
                // 0 and not as the block before.
                std::fill_n(state->separate_left[k].begin(), n, 0.0f);
                std::fill_n(state->separate_right[k].begin(), n, 0.0f);
            }
            state->process(kit, audio, mine, o.left.data() + at, o.right.data() + at, n, PAD_RATE);
            for (std::size_t k = 0; k < state->separate_assigned; ++k)
                for (std::size_t i = 0; i < n; ++i) {
                    // The target vectors come from tap() and must be at least as long as the run.
                    // A second run writes from frame 0 again.
                    separate[k].left[at + i] = state->separate_left[k][i];
                    separate[k].right[at + i] = state->separate_right[k][i];
                }
            for (std::size_t s = 0; s < state->bus_count(); ++s) {
                const auto& slot = state->bus_slots()[s];
                // Gathered by bus id, not by slot number. A bus without a slot gets no entry in
                // the map, which is how the tests tell an unserved bus from a silent one.
                auto& b = buses[slot.bus];
                b.left.resize(frames);
                b.right.resize(frames);
                for (std::size_t i = 0; i < n; ++i) {
                    b.left[at + i] += slot.left[i];
                    b.right[at + i] += slot.right[i];
                }
            }
        }
        return o;
    }
    // Pads tapped to separate outputs, with what they received.
    void tap(std::vector<std::uint8_t> pads, std::size_t frames) {
        // At most eight pads, the size of `separate`. Place k in the list is output k, whatever
        // the pad's note.
        state->separate_assigned = pads.size();
        for (std::size_t k = 0; k < pads.size(); ++k) {
            state->separate_pads[k] = pads[k];
            separate[k] = {std::vector<float>(frames), std::vector<float>(frames)};
        }
    }
    std::array<PadOut, 8> separate;
    std::map<std::uint64_t, PadOut> buses;
};

midi::Ev pad_hit(std::uint8_t note, std::uint64_t frame, std::uint8_t velocity = 127) {
    return midi::Ev{midi::NOTE_ON, note, velocity, 0, 0.0f, frame};
}

std::vector<float> dc(std::size_t n, float v = 1.0f) { return std::vector<float>(n, v); }

// The first frame whose magnitude passes `floor`.
std::size_t onset(const std::vector<float>& y, float floor = 1e-6f) {
    for (std::size_t i = 0; i < y.size(); ++i)
        if (std::fabs(y[i]) > floor) return i;
    return y.size();
}

// Counts upward zero crossings and divides by the time between the first and the last, so the
// window need not hold whole periods. A crossing is placed between two samples by a straight line:
// from -0.25 to 0.75 it lies 0.25 of a frame in. At 1000 Hz crossings are 48 frames apart, so ten
// periods in 480 frames give 10 * 48000 / 480 = 1000. Fewer than two crossings give 0.
double zero_cross_hz(const std::vector<float>& y, std::size_t from, std::size_t to) {
    double first = -1.0, last = -1.0;
    int count = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if (y[i - 1] < 0.0f && y[i] >= 0.0f) {
            const double t = double(i - 1) + y[i - 1] / (y[i - 1] - y[i]);
            if (first < 0.0)
                first = t;
            else
                ++count;
            last = t;
        }
    return count > 0 ? count * double(PAD_RATE) / (last - first) : 0.0;
}

}  // namespace

TEST(PadmoraPlayer, PadsSoundOnTheFramesOfTheirHits) {
    PadRig r;
    r.pad(36, r.add(dc(4000)));
    r.pad(38, r.add(dc(4000, 0.5f)));
    // Hits inside blocks and on a block's first frame, one on an empty pad.
    const PadOut o = r.run(3000, {pad_hit(36, 100), pad_hit(38, 1024), pad_hit(40, 2000)});
    EXPECT_EQ(onset(o.left), 100u);
    EXPECT_FLOAT_EQ(o.left[100], 1.0f);
    EXPECT_FLOAT_EQ(o.left[1023], 1.0f);
    EXPECT_FLOAT_EQ(o.left[1024], 1.5f);
    EXPECT_FLOAT_EQ(o.right[2500], 1.5f) << "the empty pad adds nothing";
    // Three hits, two notes: a hit on a pad without a sample is not counted.
    EXPECT_EQ(r.state->notes(), 2u);
    // A note-off for a sounding pad changes nothing.
    PadRig q;
    q.pad(36, q.add(dc(4000)));
    const PadOut held = q.run(2000, {pad_hit(36, 0), midi::Ev{midi::NOTE_OFF, 36, 0, 0, 0.0f, 500}});
    EXPECT_FLOAT_EQ(held.left[1500], 1.0f);
}

TEST(PadmoraPlayer, ChokeGroupsCutTheChokedPadIn3ms) {
    PadRig r;
    const auto s = r.add(dc(48000));
    r.pad(42, s).choke = 1;   // closed hat
    r.pad(46, s).choke = 1;   // open hat
    r.pad(36, s);             // group 0: never choked by others
    r.pad(38, s);
    // Output 0 is the open hat, 1 the closed hat, 2 and 3 the pads without a group. All four share
    // one sample, so it is the group and not the sound that decides who is cut.
    r.tap({46, 42, 36, 38}, 6000);
    r.run(6000, {pad_hit(46, 0), pad_hit(36, 0), pad_hit(42, 2000), pad_hit(38, 3000)});
    const auto& open = r.separate[0].left;
    EXPECT_FLOAT_EQ(open[1999], 1.0f);
    EXPECT_LT(open[2000 + 72], 0.6f) << "half way down after 1.5 ms";
    EXPECT_GT(open[2000 + 72], 0.4f);
    EXPECT_EQ(open[2000 + 145], 0.0f) << "silent 3 ms after the closed hat";
    EXPECT_FLOAT_EQ(r.separate[1].left[5000], 1.0f) << "the closed hat plays on";
    EXPECT_FLOAT_EQ(r.separate[2].left[5000], 1.0f) << "group 0 is not choked by another pad";
    EXPECT_FLOAT_EQ(r.separate[3].left[5000], 1.0f);

    // The same pad hit again: the first hit fades while the second plays.
    PadRig q;
    q.pad(36, q.add(dc(48000)));
    const PadOut o = q.run(3000, {pad_hit(36, 0), pad_hit(36, 1000)});
    EXPECT_FLOAT_EQ(o.left[999], 1.0f);
    // One frame into its fade the first hit is still near 1 and the second adds its full 1; 200
    // frames later the fade is over and one voice is left.
    EXPECT_GT(o.left[1001], 1.9f);
    EXPECT_FLOAT_EQ(o.left[1000 + 200], 1.0f);
    EXPECT_EQ(q.state->active(), 1u);
}

TEST(PadmoraPlayer, AllNotesOffChokesEveryHit) {
    PadRig r;
    r.pad(36, r.add(dc(48000)));
    r.pad(37, r.kit.pads[36].source.value());
    // The event carries note 0, yet both pads stop: its note does not pick a pad.
    const PadOut o = r.run(2000, {pad_hit(36, 0), pad_hit(37, 0), midi::Ev{midi::ALL_NOTES_OFF, 0, 0, 0, 0.0f, 1000}});
    EXPECT_FLOAT_EQ(o.left[999], 2.0f);
    EXPECT_EQ(o.left[1000 + 150], 0.0f);
    EXPECT_EQ(r.state->active(), 0u);
}

TEST(PadmoraPlayer, TheThirtyThirdHitTakesTheOldestVoice) {
    PadRig r;
    const auto s = r.add(dc(48000));
    std::vector<midi::Ev> hits;
    for (std::uint8_t k = 0; k < 33; ++k) {
        r.pad(static_cast<std::uint8_t>(40 + k), s);
        // Hits are 10 frames apart, so the 33rd falls on frame 320. The 32 voices are all busy by
        // then, and pad 40, hit first, gives up its voice.
        hits.push_back(pad_hit(static_cast<std::uint8_t>(40 + k), 10 * k));
    }
    r.tap({40, 41}, 1000);
    const PadOut o = r.run(1000, hits);
    EXPECT_EQ(r.state->active(), 32u);
    EXPECT_FLOAT_EQ(r.separate[0].left[319], 1.0f);
    EXPECT_EQ(r.separate[0].left[320], 0.0f) << "stolen at once, without a fade";
    EXPECT_FLOAT_EQ(r.separate[1].left[900], 1.0f);
    EXPECT_FLOAT_EQ(o.left[900], 32.0f);
}

// The level is 1 - vel + vel * velocity / 127. At 0.75 and velocity 64 that is 0.25 + 0.378 =
// 0.628; at 0 the velocity has no effect. A sensitivity of 2 acts as 1, and one that is not a
// number as the default 0.75.
TEST(PadmoraPlayer, VelocityLevelsFollowTheSensitivity) {
    struct Case {
        float vel;
        std::uint8_t velocity;
        double level;
    };
    const Case cases[] = {
        {0.75f, 127, 1.0},          {0.75f, 64, 0.25 + 0.75 * 64 / 127.0},
        {1.0f, 32, 32 / 127.0},     {0.0f, 1, 1.0},
        {2.0f, 64, 64 / 127.0},     {std::numeric_limits<float>::quiet_NaN(), 64, 0.25 + 0.75 * 64 / 127.0},
    };
    for (const Case& c : cases) {
        PadRig r;
        r.pad(36, r.add(dc(4000))).vel = c.vel;
        const PadOut o = r.run(1000, {pad_hit(36, 0, c.velocity)});
        EXPECT_NEAR(o.left[500], c.level, 1e-6) << c.vel << " " << int(c.velocity);
    }
}

TEST(PadmoraPlayer, PadKitAndPanLevels) {
    PadRig r;
    const auto s = r.add(dc(4000));
    r.kit.volume_db = -6.0f;
    r.pad(36, s).gain_db = -6.0f;
    r.pad(36, s).pan = 0.5f;
    r.pad(37, s).gain_db = -96.0f;  // silence
    r.pad(38, s).pan = -3.0f;       // used clamped: hard left
    const PadOut o = r.run(3000, {pad_hit(36, 0), pad_hit(37, 1000), pad_hit(38, 2000)});
    // Pad and kit gain add up to -12 dB, a factor of 0.251. Pan 0.5 halves the left side and
    // leaves the right one as it is, so pan lowers the far side and does not raise the near one.
    const double g = std::pow(10.0, -12.0 / 20.0);
    EXPECT_NEAR(o.left[500], g * 0.5, 1e-6);
    EXPECT_NEAR(o.right[500], g, 1e-6);
    EXPECT_NEAR(o.left[1500], o.left[500], 1e-6) << "the -96 dB pad adds nothing";
    // Pad 38 starts at frame 2000 while pad 36 still sounds, so its share is the difference: the
    // kit's -6 dB, all of it on the left.
    EXPECT_NEAR(o.left[2500] - o.left[1500], std::pow(10.0, -6.0 / 20.0), 1e-5);
    EXPECT_NEAR(o.right[2500], o.right[1500], 1e-6);

    PadRig m;
    m.kit.volume_db = -100.0f;
    m.pad(36, m.add(dc(4000)));
    EXPECT_EQ(sig::peak(m.run(1000, {pad_hit(36, 0)}).left), 0.0);
}

TEST(PadmoraPlayer, DecayFalls60dBInItsTime) {
    PadRig r;
    // 0.5 s are 24000 frames for 60 dB, so 12000 frames give 30 dB and -80 dB is reached at frame
    // 32000. The sample of 96000 frames is long enough not to end the sound itself.
    r.pad(36, r.add(dc(96000))).decay = 0.5f;
    const PadOut o = r.run(48000, {pad_hit(36, 0)});
    EXPECT_NEAR(sig::db(o.left[12000] / o.left[0]), -30.0, 0.1);
    EXPECT_NEAR(sig::db(o.left[24000] / o.left[0]), -60.0, 0.1);
    EXPECT_EQ(o.left[47000], 0.0f) << "ended once under -80 dB";

    // Decay 10 or more: the sample plays out with a 2 ms fade before its end.
    PadRig p;
    p.pad(36, p.add(dc(10000))).decay = 25.0f;
    const PadOut full = p.run(12000, {pad_hit(36, 0)});
    EXPECT_FLOAT_EQ(full.left[9000], 1.0f);
    EXPECT_NEAR(full.left[10000 - 48], 0.5, 0.02);
    EXPECT_EQ(full.left[10000], 0.0f);
    EXPECT_EQ(p.state->active(), 0u);
}

TEST(PadmoraPlayer, SweepDropsThePitchOverTheDecay) {
    PadRig r;
    r.pad(36, r.add(sig::sine(1000.0, PAD_RATE, 96000, 0.5))).decay = 0.5f;
    r.kit.pads[36].sweep = 12.0f;
    r.kit.pads[36].decay = 0.5f;
    const PadOut o = r.run(40000, {pad_hit(36, 0)});
    EXPECT_NEAR(zero_cross_hz(o.left, 0, 480), 1000.0, 30.0);
    // Half way through the decay, at frame 12000, half the sweep is done: 6 semitones down, about
    // 707 Hz. The last window lies after the sweep's end at 24000 and before 32000, where the
    // voice is dropped at -80 dB.
    EXPECT_NEAR(zero_cross_hz(o.left, 12000 - 240, 12000 + 240), std::pow(2.0, -6.0 / 12.0) * 1000.0, 15.0);
    EXPECT_NEAR(zero_cross_hz(o.left, 25000, 31000), 500.0, 3.0) << "an octave down and staying there";

    PadRig t;
    t.pad(36, t.add(sig::sine(1000.0, PAD_RATE, 96000, 0.5))).tune = 7.0f;
    EXPECT_NEAR(zero_cross_hz(t.run(20000, {pad_hit(36, 0)}).left, 1000, 19000), 1000.0 * std::pow(2.0, 7.0 / 12.0), 2.0);
}

TEST(PadmoraPlayer, StartReverseAndAttack) {
    std::vector<float> ramp(10000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / 10000.0f;
    {
        PadRig r;  // start 1.0 acts as 0.99: the last 1 % plays
        r.pad(36, r.add(ramp)).start = 1.0f;
        const PadOut o = r.run(1000, {pad_hit(36, 0)});
        // Play begins at sample frame 9900, so output frame 10 is ramp value 0.991. From there 90
        // frames remain, which gives an end fade of 90 / 96.
        EXPECT_NEAR(o.left[10], 0.991 * 90.0 / 96.0, 1e-5) << "inside the 2 ms fade before the end";
        EXPECT_GT(o.left[99], 0.0f);
        EXPECT_EQ(o.left[100], 0.0f);
    }
    {
        PadRig r;  // backwards from the end, the start skipped at the end
        r.pad(36, r.add(ramp)).reverse = true;
        r.kit.pads[36].start = 0.5f;
        const PadOut o = r.run(6000, {pad_hit(36, 0)});
        // With start 0.5 the reversed sound begins at sample frame 4999 and runs down to 0, so it
        // lasts 5000 frames.
        EXPECT_NEAR(o.left[0], 0.4999, 1e-4);
        EXPECT_NEAR(o.left[1000], 0.3999, 1e-4);
        EXPECT_EQ(o.left[5000], 0.0f);
    }
    {
        PadRig r;  // a linear fade-in over the attack
        r.pad(36, r.add(dc(20000))).attack = 0.1f;
        const PadOut o = r.run(10000, {pad_hit(36, 0)});
        EXPECT_EQ(o.left[0], 0.0f);
        EXPECT_NEAR(o.left[2400], 0.5, 1e-3);
        EXPECT_FLOAT_EQ(o.left[6000], 1.0f);
    }
}

TEST(PadmoraPlayer, FilterShapesThePad) {
    auto level = [](std::uint8_t mode, double hz) {
        PadRig r;
        sampler::Pad& p = r.pad(36, r.add(sig::sine(hz, PAD_RATE, 48000, 0.5)));
        p.filter = mode;
        p.cutoff = 1000.0f;
        const PadOut o = r.run(24000, {pad_hit(36, 0)});
        // Loudness against the unfiltered sine: 1 means untouched. The first 4000 frames are left
        // out, so the filter's settling does not count.
        return sig::rms(o.left, 4000, 20000) / (0.5 / std::sqrt(2.0));
    };
    EXPECT_NEAR(level(0, 8000), 1.0, 0.02);
    EXPECT_LT(level(1, 8000), 0.03) << "low-pass";
    EXPECT_NEAR(level(1, 100), 1.0, 0.03);
    EXPECT_LT(level(2, 100), 0.03) << "high-pass";
    EXPECT_NEAR(level(2, 8000), 1.0, 0.03);
    EXPECT_LT(level(3, 50), 0.1) << "band-pass";
    EXPECT_LT(level(3, 10000), 0.1);
    EXPECT_GT(level(3, 1000), 0.4);
}

TEST(PadmoraPlayer, SendsAndSeparateOutputsGetWhatTheyAreRoutedTo) {
    PadRig r;
    const auto s = r.add(dc(4000));
    sampler::Pad& a = r.pad(36, s);
    // Sends are served up to the fourth, and one that is off still uses up a place: bus 10 is
    // fifth and gets nothing. Bus 9 is on at -96 dB, so it gets a slot filled with silence. Bus 7
    // appears twice and receives 0.501 + 1 = 1.501.
    a.sends = {{7, -6.0f, true}, {8, 0.0f, false}, {9, -96.0f, true}, {7, 0.0f, true}, {10, 0.0f, true}};
    a.to_main = false;
    r.pad(38, s).sends = {{11, 0.0f, true}};
    r.kit.pads[40].sends = {{12, 0.0f, true}};  // no sample: no slot
    r.tap({38}, 2000);
    const PadOut o = r.run(2000, {pad_hit(36, 0), pad_hit(38, 1000)});
    EXPECT_EQ(sig::peak(o.left, 0, 1000), 0.0) << "a pad off the main output is not heard through the track";
    EXPECT_FLOAT_EQ(o.left[1500], 1.0f);
    ASSERT_TRUE(r.buses.count(7));
    EXPECT_NEAR(r.buses[7].left[500], std::pow(10.0, -6.0 / 20.0) + 1.0, 1e-6) << "two sends to one bus add";
    EXPECT_FALSE(r.buses.count(8)) << "a send that is off";
    ASSERT_TRUE(r.buses.count(9));
    EXPECT_EQ(r.buses[9].left[500], 0.0f);
    EXPECT_FALSE(r.buses.count(10)) << "the fifth send";
    EXPECT_FALSE(r.buses.count(12));
    EXPECT_FLOAT_EQ(r.buses[11].right[1500], 1.0f);
    EXPECT_EQ(r.separate[0].left[500], 0.0f);
    EXPECT_FLOAT_EQ(r.separate[0].left[1500], 1.0f) << "the tapped pad on its own output";

    // Nine distinct buses in one block: the ninth is not served.
    PadRig n;
    const auto t = n.add(dc(4000));
    for (std::uint64_t k = 0; k < 9; ++k) n.pad(static_cast<std::uint8_t>(k), t).sends = {{100 + k, 0.0f, true}};
    // Just pads 0 and 8 are hit, yet all eight slots are taken: a pad with a sample claims its
    // buses whether it sounds or not. Pad 8 comes last and finds no slot for bus 108.
    n.run(600, {pad_hit(0, 0), pad_hit(8, 0)});
    EXPECT_EQ(n.state->bus_count(), 8u);
    EXPECT_FALSE(n.buses.count(108));
    EXPECT_FLOAT_EQ(n.buses[100].left[300], 1.0f);
}

TEST(PadmoraPlayer, MissingAudioAndEmptyBlocks) {
    PadRig r;
    const auto s = r.add(dc(48000));
    r.pad(36, s);
    r.pad(38, s + 50);  // a source the table does not hold
    // A block of 0 frames applies no event: its hits are lost.
    std::vector<midi::Ev> lost{pad_hit(36, 0)};
    float none = 0.0f;
    r.state->process(r.kit, r.audio, lost, &none, &none, 0, PAD_RATE);
    EXPECT_EQ(r.state->notes(), 0u);
    const PadOut o = r.run(2000, {pad_hit(38, 0), pad_hit(36, 1000)});
    EXPECT_EQ(r.state->notes(), 1u);
    EXPECT_EQ(sig::peak(o.left, 0, 1000), 0.0);
    // The pad's sample goes away while it plays: the voice ends.
    r.kit.pads[36].source = s + 60;
    // The voice began in the run before and is still held by the state, with most of its 48000
    // frames to go; the missing source is what ends it.
    r.run(100);
    EXPECT_EQ(r.state->active(), 0u);
    // An empty table ends every voice.
    r.kit.pads[36].source = s;
    r.run(100, {pad_hit(36, 0)});
    EXPECT_EQ(r.state->active(), 1u);
    const instrument::AudioTable empty;
    std::vector<float> l(64), rr(64);
    r.state->process(r.kit, empty, {}, l.data(), rr.data(), 64, PAD_RATE);
    EXPECT_EQ(r.state->active(), 0u);
}

// Values that are not finite, as automation or an edit may leave them,
// never make the output not finite.
TEST(PadmoraPlayer, NonFiniteSettingsStayFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf}) {
        PadRig r;
        const auto s = r.add(sig::noise(20000, 0.5));
        sampler::Pad& p = r.pad(36, s);
        p.gain_db = p.pan = p.tune = p.decay = p.attack = p.start = p.vel = p.cutoff = p.reso = p.sweep = bad;
        // High-pass, so that cutoff and resonance take part in the sound. With the filter at 0
        // their bad values could go unnoticed.
        p.filter = 2;
        p.sends = {{3, bad, true}};
        r.kit.volume_db = bad;
        r.kit.quality = 1;
        const PadOut o = r.run(20000, {pad_hit(36, 0)});
        EXPECT_TRUE(sig::all_finite(o.left) && sig::all_finite(o.right)) << bad;
        EXPECT_TRUE(sig::all_finite(r.buses[3].left)) << bad;
        // Not a number acts as the default; minus infinity dB is silence.
        if (bad != -inf) { EXPECT_GT(sig::peak(o.left), 0.0) << bad; }
    }
}
