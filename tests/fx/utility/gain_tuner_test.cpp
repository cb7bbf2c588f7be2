/*
 * Drives the Gain and Tuner inserts through the general insert interface and measures what comes
 * out. build_state makes a state from settings, and process then rewrites the left and right
 * buffers in place, one block at a time. The state remembers the last level or mute, so a changed
 * setting ramps over a block, and the order of process calls matters. The tuner also copies its
 * input into a ring chosen by the insert id, which has to be set before process and is used again
 * to read the ring with snapshot. Those rings are shared and outlive a state, while tuner::detect
 * works on any buffer and is tested by itself on made-up tones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fx/utility/gain.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/utility/tuner.hpp"
#include "json/codec.hpp"
#include "signal.hpp"

namespace {

using gain::GainParams;
using tuner::TunerParams;

struct GainTunerStereo {
    // Both sides must have the same length, because run takes its block sizes from l alone.
    std::vector<float> l, r;
};

// Runs the settings through a fresh insert state in blocks of 512.
GainTunerStereo run(const insert::Fx& fx, GainTunerStereo in, std::uint64_t id = 1, std::uint32_t rate = 48000) {
    auto st = insert::build_state(fx, rate, nullptr);
    // ASSERT_NE cannot be used in a function that returns a value, so the null case is recorded
    // here and left by hand on the next line.
    EXPECT_NE(st, nullptr);
    if (!st) return in;
    for (std::size_t at = 0; at < in.l.size(); at += 512) {
        // The last block may be shorter: 4800 samples make nine blocks of 512 and one of 192.
        const std::size_t n = std::min<std::size_t>(512, in.l.size() - at);
        st->set_insert_id(id);
        // Works on run's own copy of the signal, so the caller still has the input to compare
        // with.
        st->process(fx, in.l.data() + at, in.r.data() + at, n, static_cast<float>(rate), 120.0);
    }
    return in;
}

GainTunerStereo pair(double hz_l, double hz_r, std::size_t n = 4800, double amp = 0.5) {
    return {sig::sine(hz_l, 48000, n, amp), sig::sine(hz_r, 48000, n, amp)};
}

// ------------------------------------------------------------------ gain

TEST(GainInsert, NewSettingsPassTheSignalUnchanged) {
    const GainTunerStereo in = pair(440, 1000);
    const GainTunerStereo out = run(GainParams{}, in);
    // Compared without tolerance: at default settings not even the last bit of a sample may
    // change.
    EXPECT_EQ(out.l, in.l);
    EXPECT_EQ(out.r, in.r);
}

TEST(GainInsert, LevelsMeasured) {
    // The level the record asks for, limited to -96..+24 dB.
    const struct {
        float gain_db;
        double want_db;
    } cases[] = {{-12.0f, -12.0}, {6.0f, 6.0}, {24.0f, 24.0}, {30.0f, 24.0}, {-200.0f, -96.0}};
    // The low amplitude leaves room for the boost: +24 dB is a factor of about 15.85, which takes
    // the peak of 0.01 to about 0.16.
    const GainTunerStereo in = pair(440, 440, 4800, 0.01);
    for (const auto& c : cases) {
        GainParams p;
        p.gain_db = c.gain_db;
        const GainTunerStereo out = run(p, in);
        // The first block is measured too, so a fresh state has to begin at the requested level. A
        // ramp from unity over 512 of the 4800 samples would move the -12 dB result by far more
        // than 0.01 dB.
        EXPECT_NEAR(sig::db(sig::rms(out.l) / sig::rms(in.l)), c.want_db, 0.01) << c.gain_db;
        EXPECT_NEAR(sig::db(sig::rms(out.r) / sig::rms(in.r)), c.want_db, 0.01) << c.gain_db;
    }
}

TEST(GainInsert, PanWidthPolarityAndSwap) {
    // The sides carry different tones, so a swapped or mixed channel cannot pass for the right
    // one.
    const GainTunerStereo in = pair(300, 700);
    const double lvl = sig::rms(in.l);
    {
        GainParams p;
        p.pan = -1.0f;  // hard left: the right side is silent, the left at unity
        const GainTunerStereo out = run(p, in);
        EXPECT_EQ(out.l, in.l);
        EXPECT_LT(sig::peak(out.r), 1e-6);
    }
    {
        GainParams p;
        p.pan = 0.5f;  // the far side falls to 0.541
        const GainTunerStereo out = run(p, in);
        // 0.5412 is sqrt(2) x cos(67.5 degrees): the equal-power curve halfway to the right,
        // scaled so that the centre is 1. The near side is held at 1 and not boosted.
        EXPECT_NEAR(sig::rms(out.l) / lvl, 0.5412, 1e-3);
        EXPECT_NEAR(sig::rms(out.r) / sig::rms(in.r), 1.0, 1e-6);
    }
    {
        GainParams p;
        p.pan = 0.0001f;  // no step off the centre
        const GainTunerStereo out = run(p, in);
        EXPECT_NEAR(sig::rms(out.l) / lvl, 1.0, 1e-3);
        // Together the two checks ask for a tiny but real drop, so a pan close to the centre is
        // neither ignored nor a jump.
        EXPECT_LT(sig::rms(out.l) / lvl, 1.0);
    }
    {
        GainParams p;
        p.width = 0.0f;
        // Shows that polarity comes before width. With R already inverted, the mono sum is (L - R)
        // / 2 on both sides; the other order would give (L + R) / 2 and its negative.
        p.invert_r = true;  // both sides carry (L - R) / 2
        const GainTunerStereo out = run(p, in);
        for (std::size_t i = 0; i < in.l.size(); i += 97) {
            ASSERT_NEAR(out.l[i], (in.l[i] - in.r[i]) * 0.5f, 1e-6f) << i;
            ASSERT_NEAR(out.r[i], (in.l[i] - in.r[i]) * 0.5f, 1e-6f) << i;
        }
    }
    {
        GainParams p;
        p.swap = true;
        // Polarity belongs to the input side and is applied before the swap: the inverted left
        // comes out on the right, and the left output carries the right input unchanged.
        p.invert_l = true;
        const GainTunerStereo out = run(p, in);
        for (std::size_t i = 0; i < in.l.size(); i += 97) {
            ASSERT_EQ(out.l[i], in.r[i]) << i;
            ASSERT_EQ(out.r[i], -in.l[i]) << i;
        }
    }
    {
        GainParams p;
        // With L = 0.4 and R = 0.2 the mid is 0.3 and the side 0.1. Doubling the side gives 0.5
        // and 0.1: the sum is still 0.6 and the difference grows from 0.2 to 0.4.
        p.width = 2.0f;  // double side signal: the mid stays, the side doubles
        const GainTunerStereo out = run(p, in);
        for (std::size_t i = 0; i < in.l.size(); i += 97) {
            ASSERT_NEAR(out.l[i] + out.r[i], in.l[i] + in.r[i], 1e-6f) << i;
            ASSERT_NEAR(out.l[i] - out.r[i], 2.0f * (in.l[i] - in.r[i]), 1e-6f) << i;
        }
    }
}

TEST(GainInsert, ALevelChangeRampsOverOneBlock) {
    auto st = insert::build_state(GainParams{}, 48000, nullptr);
    ASSERT_NE(st, nullptr);
    std::vector<float> l(512, 1.0f), r(512, 1.0f);
    // This block at unity gives the state a level to ramp away from; without it there would be no
    // change to observe.
    st->process(GainParams{}, l.data(), r.data(), 512, 48000.0f, 120.0);
    GainParams quiet;
    quiet.gain_db = -6.0f;
    std::fill(l.begin(), l.end(), 1.0f);
    std::fill(r.begin(), r.end(), 1.0f);
    st->process(quiet, l.data(), r.data(), 512, 48000.0f, 120.0);
    const float target = std::pow(10.0f, -6.0f / 20.0f);
    // The first sample has already moved, but only slightly: going from 1 to about 0.501 in 512
    // even steps takes roughly 0.001 a sample.
    EXPECT_LT(l[0], 1.0f);
    EXPECT_GT(l[0], 0.99f);
    for (std::size_t i = 1; i < 512; ++i) ASSERT_LT(l[i], l[i - 1]) << i;
    // The ramp must arrive on the last sample of the block, or the next block would start with a
    // jump.
    EXPECT_FLOAT_EQ(l[511], target);
    // The next block stays there.
    std::fill(l.begin(), l.end(), 1.0f);
    std::fill(r.begin(), r.end(), 1.0f);
    st->process(quiet, l.data(), r.data(), 512, 48000.0f, 120.0);
    for (float x : l) ASSERT_FLOAT_EQ(x, target);
}

TEST(GainInsert, Summaries) {
    // Arguments are gain in dB, pan, width and left polarity; the other members keep their
    // defaults.
    const auto make = [](float g, float pan, float width, bool inv) {
        GainParams p;
        p.gain_db = g;
        p.pan = pan;
        p.width = width;
        p.invert_l = inv;
        return p;
    };
    // Parts at their neutral value are left out. Width is judged as a whole percentage, so 1.004
    // counts as 100% and is dropped, while 0.004 counts as 0 and reads as mono. The gain is shown
    // as stored: -200 appears in full although processing limits it to -96 dB.
    const struct {
        GainParams p;
        const char* want;
    } cases[] = {
        {make(3, -0.25f, 0, true), "+3.0 dB · L25 · mono · Ø"},
        {make(0, 0, 1.004f, false), "+0.0 dB"},
        {make(0, 0, 0.004f, false), "+0.0 dB · mono"},
        {make(-200, 0, 1, false), "-200.0 dB"},
        {make(-3.5f, 0.12f, 1.5f, false), "-3.5 dB · R12 · width 150%"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.p.detail(), c.want);
}

TEST(GainInsert, RecordReading) {
    insert::Fx fx;
    // A member left out takes a new record's value.
    ASSERT_EQ(json::read_document(R"({"Gain":{"pan":0.5}})", fx), "");
    ASSERT_NE(fx.get<GainParams>(), nullptr);
    EXPECT_EQ(fx.get<GainParams>()->gain_db, GainParams{}.gain_db);
    EXPECT_EQ(fx.get<GainParams>()->pan, 0.5f);
    // The same fx still holds a pan of 0.5 from the read above, so equality with a new record
    // shows that reading replaces the settings and does not merge into them.
    ASSERT_EQ(json::read_document(R"({"Gain":[0.0]})", fx), "");
    EXPECT_EQ(fx, insert::Fx(GainParams{}));
    // The record has six members, so a seventh element is refused.
    EXPECT_NE(json::read_document(R"({"Gain":[0,0,1,false,false,false,1]})", fx), "");
    EXPECT_NE(json::read_document(R"({"Gain":{"gain_db":0,"gain_db":1}})", fx).find("duplicate field"),
              std::string::npos);
}

// ------------------------------------------------------------------ tuner

double cents(double hz, double ref) { return 1200.0 * std::log2(hz / ref); }

TEST(TunerDetect, FindsThePitchOfTones) {
    const double rate = 12000.0;
    // Sines and a bright string-like tone (sawtooth) across the guitar and bass range.
    for (double hz : {41.2, 82.41, 110.0, 440.0, 445.0, 987.8}) {
        // 1536 samples at 12 kHz last 128 ms, which is a little over five periods of the lowest
        // tone, 41.2 Hz.
        const auto s = sig::sine(hz, rate, 1536, 0.3);
        const auto p = tuner::detect(s, rate, 25, 1500);
        ASSERT_TRUE(p.has_value()) << hz;
        EXPECT_NEAR(cents(p->hz, hz), 0.0, 1.0) << hz;
        EXPECT_GT(p->confidence, 0.9) << hz;

        std::vector<float> saw(1536);
        for (std::size_t i = 0; i < saw.size(); ++i) {
            // The phase runs from 0 to 1 within each period and is mapped to -0.4..0.4. The jump
            // falls on whole samples while the period usually does not, so the saw is allowed 3
            // cents of error where the sine gets 1.
            double ph = std::fmod(hz * static_cast<double>(i) / rate, 1.0);
            saw[i] = static_cast<float>(0.4 * (2.0 * ph - 1.0));
        }
        const auto q = tuner::detect(saw, rate, 25, 1500);
        ASSERT_TRUE(q.has_value()) << hz;
        EXPECT_NEAR(cents(q->hz, hz), 0.0, 3.0) << hz;
    }
    // 445 Hz against A440: about +19.6 cents.
    const auto p = tuner::detect(sig::sine(445.0, rate, 1536, 0.3), rate, 25, 1500);
    ASSERT_TRUE(p.has_value());
    EXPECT_NEAR(cents(p->hz, 440.0), 19.56, 0.5);
}

TEST(TunerDetect, NoReadingWithoutAPitch) {
    const double rate = 12000.0;
    EXPECT_FALSE(tuner::detect(std::vector<float>(1536, 0.0f), rate, 25, 1500));
    EXPECT_FALSE(tuner::detect(sig::sine(440, rate, 1536, 0.0005), rate, 25, 1500));  // below the floor
    // The lowest pitch searched for sets the length needed, not the tone present. One period of 25
    // Hz is 480 samples, so 900 hold fewer than two.
    EXPECT_FALSE(tuner::detect(sig::sine(440, rate, 900, 0.3), rate, 25, 1500));      // too short for 25 Hz
    // Loud enough to be heard but without a period, so level alone must not produce a reading.
    EXPECT_FALSE(tuner::detect(sig::noise(1536, 0.3), rate, 25, 1500));
    EXPECT_FALSE(tuner::detect({}, rate, 25, 1500));
    // A rate of zero gives no reading, as does the empty buffer above.
    EXPECT_FALSE(tuner::detect(sig::sine(440, rate, 1536, 0.3), 0.0, 25, 1500));
}

TEST(TunerInsert, ReadsThePitchOfItsInputThroughItsRing) {
    // A 110 Hz string through the insert at 48 kHz: the ring holds it at
    // 12 kHz, and the detector reads it there.
    TunerParams p;
    // One second of input leaves 12000 samples for the ring, far more than the 1536 read back.
    const GainTunerStereo in = pair(110.0, 110.0, 48000, 0.3);
    const GainTunerStereo out = run(p, in, 21);
    EXPECT_EQ(out.l, in.l);  // passes unchanged
    std::vector<float> snap(1536);
    const auto rate = tuner::snapshot(21, snap);
    ASSERT_TRUE(rate.has_value());
    // snapshot returns the insert's own rate, not the ring's, so the caller divides by 4 before
    // detecting. Without that the pitch would read two octaves too high.
    EXPECT_EQ(*rate, 48000u);
    const auto pitch = tuner::detect(snap, *rate / 4.0, 25, 1500);
    ASSERT_TRUE(pitch.has_value());
    EXPECT_NEAR(cents(pitch->hz, 110.0), 0.0, 1.0);
    // An insert whose id shares the ring (21 + 8) wrote last: 21 reads nothing.
    run(p, pair(220.0, 220.0, 4800), 29);
    // Ids 8 apart use the same ring. The ring belongs to the id that wrote last, so a displaced
    // insert gets no value and cannot show another insert's pitch.
    EXPECT_FALSE(tuner::snapshot(21, snap));
    EXPECT_TRUE(tuner::snapshot(29, snap));
}

TEST(TunerInsert, MuteFadesOverOneBlockAndKeepsReading) {
    // Built from unmuted settings, so the mute in the first process call counts as a change and
    // fades instead of starting silent.
    auto st = insert::build_state(TunerParams{}, 48000, nullptr);
    ASSERT_NE(st, nullptr);
    st->set_insert_id(5);
    TunerParams muted;
    muted.mute = true;
    std::vector<float> l(512, 1.0f), r(512, 1.0f);
    st->process(muted, l.data(), r.data(), 512, 48000.0f, 120.0);
    for (std::size_t i = 1; i < 512; ++i) ASSERT_LT(l[i], l[i - 1]) << i;
    EXPECT_EQ(l[511], 0.0f);
    // The position keeps counting across all inserts that use this ring, so only the difference
    // over one block is meaningful.
    const std::uint64_t before = tuner::POS[5].load();
    std::fill(l.begin(), l.end(), 1.0f);
    std::fill(r.begin(), r.end(), 1.0f);
    st->process(muted, l.data(), r.data(), 512, 48000.0f, 120.0);
    for (float x : l) ASSERT_EQ(x, 0.0f);
    EXPECT_EQ(tuner::POS[5].load() - before, 128u);  // a quarter of the block went to the ring
    // Unmuting fades back in over one block.
    std::fill(l.begin(), l.end(), 1.0f);
    std::fill(r.begin(), r.end(), 1.0f);
    st->process(TunerParams{}, l.data(), r.data(), 512, 48000.0f, 120.0);
    // The fade starts from silence: one of 512 even steps is about 0.002. It has to reach exactly
    // 1 on the last sample.
    EXPECT_LT(l[0], 0.01f);
    EXPECT_EQ(l[511], 1.0f);
}

TEST(TunerInsert, SummariesAndTunings) {
    TunerParams p;
    EXPECT_EQ(p.detail(), "Guitar standard · A440");
    // An index beyond the known tunings falls back to Chromatic, which has no strings of its own,
    // hence the count of 0 below. The reference is shown in whole hertz: 442.4 reads as A442.
    p.tuning = 200;
    p.ref_hz = 442.4f;
    p.mute = true;
    EXPECT_EQ(p.detail(), "Chromatic · A442 · muted");
    EXPECT_EQ(tuner::tuning_of(200).count, 0u);
    EXPECT_EQ(tuner::tuning_of(10).strings[0], 67);
    EXPECT_STREQ(tuner::note_names[1], "C♯");
    // A missing tuning reads as Chromatic; a new insert is Guitar standard.
    insert::Fx fx;
    ASSERT_EQ(json::read_document(R"({"Tuner":{}})", fx), "");
    // The two defaults differ on purpose of the record: index 0 when the member is absent, index 1
    // for a newly made insert. Making them equal would change how stored records without a tuning
    // are read.
    EXPECT_EQ(fx.get<TunerParams>()->tuning, 0);
    EXPECT_EQ(insert::Fx::of_kind("Tuner")->get<TunerParams>()->tuning, 1);
}

}  // namespace
