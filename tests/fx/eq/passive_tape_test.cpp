// The passive EQ and the tape machine measured: responses against their
// analytic curves, the sections each setting brings in, filter memory kept
// across changes, the drive stages, tape delay, bump, hiss and drift.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "alloc_scope.hpp"
#include "fx/eq/passive.hpp"
#include "fx/delay/tape.hpp"
#include "signal.hpp"

using fx_master::PassiveEqParams;
using fx_master::PassiveEqState;
using fx_master::TapeParams;
using fx_master::TapeState;

namespace {

// Most buffers are sized from this rate: a run of this many samples lasts one second, which holds
// a whole number of cycles of any sine with a whole frequency in hertz.
constexpr std::uint32_t PASSIVE_TAPE_FS = 48000;

// Steady-state gain in dB of a small sine at hz through a fresh state.
template <class State, class Params>
double sine_gain_db(State st, const Params& p, double hz, double amp = 1e-3) {
    const std::size_t n = PASSIVE_TAPE_FS;
    sig::Stereo s(sig::sine(hz, PASSIVE_TAPE_FS, n, amp), sig::sine(hz, PASSIVE_TAPE_FS, n, amp));
    st.process(p, s.l.data(), s.r.data(), n);
    return 20.0 * std::log10(sig::amplitude_at(s.l, hz, PASSIVE_TAPE_FS, n / 2) / amp);
}

}  // namespace

TEST(PassiveEq, MeasuredResponseIsTheAnalyticCurve) {
    std::vector<PassiveEqParams> cases;
    for (const auto& preset : fx_master::passive_factory_presets())
        if (preset.name.find(' ') != std::string::npos && cases.size() < 40) cases.push_back(preset.settings);
    // One handmade case joins the presets so that the four bands, both shelf and bell shapes, the
    // two cut filters and the output gain are all summed in a single curve.
    PassiveEqParams all = PassiveEqParams{};
    all.model = fx_master::PassiveModel::Massive;
    all.bands = {{{80, 6, 0.2f, true}, {400, -8, 0.1f, false}, {3000, 5, 0.9f, false}, {9000, -6, 1.0f, true}}};
    all.hpf_hz = 40.0f;
    all.lpf_hz = 15000.0f;
    all.out_db = -2.5f;
    cases.push_back(all);
    for (auto& p : cases) {
        // response_db takes a frequency but no level, so it can only describe a linear path. Drive
        // is switched off, presets included, to make the two comparable.
        p.drive = 0.0f;
        for (double hz : {35.0, 90.0, 250.0, 700.0, 2000.0, 5000.0, 11000.0}) {
            const double want = p.response_db(PASSIVE_TAPE_FS, hz);
            // Each frequency gets a fresh state, so no ringing from the previous sine leaks into
            // the reading.
            EXPECT_NEAR(sine_gain_db(PassiveEqState::make(PASSIVE_TAPE_FS), p, hz), want, 0.03) << p.detail() << " at " << hz;
        }
    }
}

TEST(PassiveEq, ProgramShelvesReachTheirGains) {
    PassiveEqParams p;
    p.low_boost = 10.0f;  // 60 Hz
    // The knob value is not the gain in dB: a boost of 10 gives about 13.5 dB far below the
    // corner, and an attenuation of 10 about -12 dB.
    EXPECT_NEAR(p.response_db(PASSIVE_TAPE_FS, 12.0), 13.5, 0.3);
    EXPECT_NEAR(p.response_db(PASSIVE_TAPE_FS, 5000.0), 0.0, 0.05);
    p.low_boost = 0.0f;
    p.low_atten = 10.0f;
    EXPECT_NEAR(p.response_db(PASSIVE_TAPE_FS, 15.0), -12.0, 0.5);
    // Both: lift below the frequency, dip above it.
    p.low_boost = 10.0f;
    // Deep in the bass the two nearly cancel, 13.5 - 12 = about 1.5 dB of lift. At 150 Hz the cut
    // still outweighs the boost by more than 5 dB, so the two controls do not simply undo each
    // other.
    EXPECT_GT(p.response_db(PASSIVE_TAPE_FS, 15.0), 1.0);
    EXPECT_LT(p.response_db(PASSIVE_TAPE_FS, 150.0), -5.0);
    // Exact equality is meant: with nothing set there is no section to add rounding error. The
    // same goes for 3.5 below, which a float holds exactly.
    EXPECT_EQ(PassiveEqParams{}.response_db(PASSIVE_TAPE_FS, 1000.0), 0.0);
    PassiveEqParams q;
    q.out_db = 3.5f;
    EXPECT_EQ(q.response_db(PASSIVE_TAPE_FS, 1000.0), 3.5);
}

TEST(PassiveEq, SectionsComeInAtTheirThresholds) {
    PassiveEqParams p;
    EXPECT_EQ(p.design(PASSIVE_TAPE_FS).count, 0u);
    p.model = fx_master::PassiveModel::Massive;
    EXPECT_EQ(p.design(PASSIVE_TAPE_FS).count, 0u);
    // Gains under a hundredth of a dB cost no section: 0.005 leaves the design empty, 0.01 brings
    // the bell in.
    p.bands[1].gain_db = 0.005f;
    EXPECT_EQ(p.design(PASSIVE_TAPE_FS).count, 0u);
    p.bands[1].gain_db = 0.01f;
    EXPECT_EQ(p.design(PASSIVE_TAPE_FS).count, 1u);
    p.bands[0].gain_db = 2.0f;  // a shelf brings its companion bell
    EXPECT_EQ(p.design(PASSIVE_TAPE_FS).count, 3u);
    // Cut filters parked at the far ends count as off. A high-pass of 19 Hz and a low-pass of 999
    // Hz add nothing, while 19.5 and 1000 add one section each, taking the count from 3 to 5.
    p.hpf_hz = 19.0f;
    p.lpf_hz = 999.0f;
    EXPECT_EQ(p.design(PASSIVE_TAPE_FS).count, 3u);
    p.hpf_hz = 19.5f;
    p.lpf_hz = 1000.0f;
    EXPECT_EQ(p.design(PASSIVE_TAPE_FS).count, 5u);
    // Four shelves with a companion bell each make 8 sections, and the two cut filters left on
    // from above make 10.
    for (auto& b : p.bands) {
        b.gain_db = 20.0f;
        b.shelf = true;
    }
    EXPECT_EQ(p.design(PASSIVE_TAPE_FS).count, 10u);  // the most a design holds, all of it run
    // Selectors past the end take the last step.
    PassiveEqParams a, b;
    a.low_boost = b.low_boost = 4.0f;
    a.high_atten = b.high_atten = 4.0f;
    // These two fields are step indices, not hertz. An index of 9 must act as 3 and one of 7 as 2,
    // so a bad stored value cannot read beyond the frequency tables.
    a.low_hz = 9;
    a.cut_hz = 7;
    b.low_hz = 3;
    b.cut_hz = 2;
    for (double hz : {40.0, 200.0, 12000.0}) EXPECT_EQ(a.response_db(PASSIVE_TAPE_FS, hz), b.response_db(PASSIVE_TAPE_FS, hz));
}

TEST(PassiveEq, ChangesKeepTheFilterMemory) {
    PassiveEqParams p;
    p.drive = 0.0f;
    p.low_boost = 6.0f;
    p.mid_db = 4.0f;
    auto in = sig::noise(2048, 0.3, 5);
    // Only the output gain changes: the second block equals that of a state
    // that ran at the new gain all along.
    PassiveEqState a = PassiveEqState::make(PASSIVE_TAPE_FS), b = PassiveEqState::make(PASSIVE_TAPE_FS);
    auto la = in, ra = in, lb = in, rb = in;
    // The gain is the one difference between p and q. Exact equality after the switch therefore
    // needs three things: the gain leaves no trace in the filter memory, a parameter change does
    // not clear that memory, and the new gain applies from the first sample without a ramp.
    PassiveEqParams q = p;
    q.out_db = -6.0f;
    a.process(p, la.data(), ra.data(), 1024);
    b.process(q, lb.data(), rb.data(), 1024);
    // State a changes from p to q here, in mid-signal, while b goes on with q. Comparing starts at
    // sample 1024 because the first halves differ by design.
    a.process(q, la.data() + 1024, ra.data() + 1024, 1024);
    b.process(q, lb.data() + 1024, rb.data() + 1024, 1024);
    for (std::size_t i = 1024; i < 2048; ++i) ASSERT_EQ(la[i], lb[i]) << i;

    // A bell turned into a shelf adds one section; the slots below the old
    // count keep their memory and the new last slot starts from rest.
    PassiveEqParams m;
    m.model = fx_master::PassiveModel::Massive;
    m.drive = 0.0f;
    m.bands[1].gain_db = 3.0f;
    m.bands[2].gain_db = -3.0f;
    PassiveEqState st = PassiveEqState::make(PASSIVE_TAPE_FS);
    auto l = in, r = in;
    st.process(m, l.data(), r.data(), 1024);
    ASSERT_EQ(st.active, 2u);
    // A copy of the left channel's sections, taken before the change, since the next call works on
    // the state itself.
    const auto kept = st.bank[0];
    m.bands[2].shelf = true;
    // A block of zero samples applies the new design without running any audio, so a difference in
    // memory could only come from the redesign.
    st.process(m, l.data(), r.data(), 0);
    EXPECT_EQ(st.active, 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(st.bank[0][i].s1, kept[i].s1);
        EXPECT_EQ(st.bank[0][i].s2, kept[i].s2);
    }
    // Slot 2 was not in use before. Leftover memory there would sound as a click when the section
    // comes in.
    EXPECT_EQ(st.bank[0][2].s1, 0.0);
}

TEST(PassiveEq, DriveRoundsPeaksAndSparesSmallSignals) {
    PassiveEqParams p;
    p.drive = 0.0f;
    p.out_db = -3.0f;
    PassiveEqState st = PassiveEqState::make(PASSIVE_TAPE_FS);
    auto l = sig::noise(4096, 0.8, 7), r = l;
    auto ol = l, orr = r;
    // With no drive and no sections the whole process is one multiplication. It is done in double
    // and rounded once to float, which is why the loop below can ask for bit-equal samples.
    st.process(p, ol.data(), orr.data(), l.size());
    const double g = std::pow(10.0, -3.0 / 20.0);
    for (std::size_t i = 0; i < l.size(); ++i) ASSERT_EQ(ol[i], static_cast<float>(g * l[i]));
    p.drive = 1.0f;
    p.out_db = 0.0f;
    // Even at full drive a signal at -60 dB must pass within 0.05 dB of unity, so the drive stage
    // has a slope of one around zero.
    EXPECT_NEAR(sine_gain_db(PassiveEqState::make(PASSIVE_TAPE_FS), p, 1000.0, 0.001), 0.0, 0.05);
    // At full level the peaks are rounded: less than unity gain, and harmonics.
    PassiveEqState hot = PassiveEqState::make(PASSIVE_TAPE_FS);
    sig::Stereo s(sig::sine(1000.0, PASSIVE_TAPE_FS, PASSIVE_TAPE_FS, 0.9), sig::sine(1000.0, PASSIVE_TAPE_FS, PASSIVE_TAPE_FS, 0.9));
    hot.process(p, s.l.data(), s.r.data(), PASSIVE_TAPE_FS);
    // At least 5 % of the fundamental is lost: 0.9 in, less than 0.855 out.
    EXPECT_LT(sig::amplitude_at(s.l, 1000.0, PASSIVE_TAPE_FS), 0.9 * 0.95);
    // The second harmonic is tested on purpose. A curve that treats both polarities alike makes
    // only odd harmonics, so energy at 2 kHz shows that the drive stage is asymmetric.
    EXPECT_GT(sig::amplitude_at(s.l, 2000.0, PASSIVE_TAPE_FS), 1e-3);
}

TEST(Tape, DryPathIsTheInputFourMillisecondsLate) {
    for (std::uint32_t fs : {44100u, 48000u}) {
        TapeParams p;
        // At zero mix only the dry share is heard, and it must be delayed as much as the tape
        // path; otherwise intermediate mixes would comb-filter.
        p.mix = 0.0f;
        p.out_db = -6.0f;
        TapeState st = TapeState::make(fs);
        // Each channel has its own noise, so swapped or shared delay lines would show.
        auto l = sig::noise(8000, 0.5, 11), r = sig::noise(8000, 0.5, 12);
        auto ol = l, orr = r;
        // Blocks of 1000 do not divide evenly by the delay, so the delay line has to carry samples
        // over block borders at changing positions.
        for (std::size_t at = 0; at < l.size(); at += 1000) st.process(p, ol.data() + at, orr.data() + at, 1000);
        // The delay is rounded to whole samples: 0.004 * 44100 = 176.4 gives 176, and 0.004 *
        // 48000 gives 192. The first d outputs are silence.
        const std::size_t d = static_cast<std::size_t>(std::llround(0.004 * fs));
        const double g = std::pow(10.0, -6.0 / 20.0);
        for (std::size_t i = 0; i < l.size(); ++i) {
            ASSERT_NEAR(ol[i], i < d ? 0.0 : g * l[i - d], 1e-7) << i;
            ASSERT_NEAR(orr[i], i < d ? 0.0 : g * r[i - d], 1e-7) << i;
        }
    }
}

TEST(Tape, CleanTapePassesSmallSignalsAtUnityEvenHardDriven) {
    for (float drive : {0.0f, 12.0f, 24.0f}) {
        // The fields are filled by position. All but the first are floats, so reordering them in
        // TapeParams would still compile here and quietly test something else.
        TapeParams p{fx_master::TapeSpeed::Medium, drive, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        TapeState st = TapeState::make(PASSIVE_TAPE_FS);
        const double amp = std::pow(10.0, -40.0 / 20.0);
        auto in = sig::sine(1000.0, PASSIVE_TAPE_FS, PASSIVE_TAPE_FS / 2, amp);
        sig::Stereo s(in, in);
        st.process(p, s.l.data(), s.r.data(), s.l.size());
        // Unity at 0, 12 and 24 dB alike means that drive sets how hard the tape is pushed but not
        // the level of quiet material: any gain going in is taken out again.
        EXPECT_NEAR(sig::amplitude_at(s.l, 1000.0, PASSIVE_TAPE_FS, 4800) / amp, 1.0, 0.01) << drive;
        // Four milliseconds late: the output lines up with the input 192 samples earlier.
        double best = 0.0;
        std::size_t at = 0;
        // The output is correlated with the input at each candidate delay. A 1 kHz sine repeats
        // every 48 samples, so 144 and 240 would match as well as 192; the range 150 to 239 leaves
        // both out and has a single peak.
        for (std::size_t d = 150; d < 240; ++d) {
            double c = 0.0;
            for (std::size_t i = 4800; i < 9600; ++i) c += s.l[i] * in[i - d];
            if (c > best) best = c, at = d;
        }
        EXPECT_EQ(at, 192u) << drive;
    }
    // Full-scale drive squashes the peaks.
    TapeParams hot;
    hot.drive_db = 24.0f;
    // Speed wobble would spread the sine over nearby frequencies and lower the reading at 1 kHz,
    // which could pass for compression.
    hot.wow = hot.flutter = 0.0f;
    EXPECT_LT(sine_gain_db(TapeState::make(PASSIVE_TAPE_FS), hot, 1000.0, 0.5), -6.0);
}

TEST(Tape, HeadBumpFollowsTheSpeed) {
    struct Case {
        fx_master::TapeSpeed speed;
        double hz, db;
    };
    for (const Case c : {Case{fx_master::TapeSpeed::Slow, 45.0, 2.5}, Case{fx_master::TapeSpeed::Medium, 65.0, 2.0},
                         Case{fx_master::TapeSpeed::Fast, 110.0, 1.5}}) {
        // The same settings are measured with and without the bump and subtracted, so whatever
        // else the tape does at that frequency cancels out.
        TapeParams p{c.speed, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        TapeParams flat = p;
        flat.bump = 0.0f;
        const double with = sine_gain_db(TapeState::make(PASSIVE_TAPE_FS), p, c.hz);
        const double without = sine_gain_db(TapeState::make(PASSIVE_TAPE_FS), flat, c.hz);
        EXPECT_NEAR(with - without, c.db, 0.05);
    }
    // The bump is designed by the hundredth: 1.004 and 1.006 share a design, 1.011 does not.
    TapeState st = TapeState::make(PASSIVE_TAPE_FS);
    TapeParams p;
    float l = 0, r = 0;
    p.bump = 1.004f;
    st.process(p, &l, &r, 1);
    // The first coefficient of the first section serves as a fingerprint of the current design.
    // Hundredths are cut down, not rounded: 1.004 and 1.006 both give step 100, 1.011 gives 101.
    // Rounding would have paired 1.006 with 1.011.
    const double b0 = st.sections[0][0].b0;
    p.bump = 1.006f;
    st.process(p, &l, &r, 1);
    EXPECT_EQ(st.sections[0][0].b0, b0);
    p.bump = 1.011f;
    st.process(p, &l, &r, 1);
    EXPECT_NE(st.sections[0][0].b0, b0);
    // A new speed redesigns without clearing the memory.
    const double s1 = st.sections[0][1].s1;
    p.speed = fx_master::TapeSpeed::Fast;
    // The empty block again triggers the redesign alone, so the memory can be compared exactly.
    st.process(p, &l, &r, 0);
    EXPECT_EQ(st.designed_speed, 2u);
    EXPECT_EQ(st.sections[0][1].s1, s1);
}

TEST(Tape, HissAndDrift) {
    TapeParams p{fx_master::TapeSpeed::Medium, 6.0f, 0.3f, 1.0f, 0.5f, 0.5f, 1.0f, 0.0f, 1.0f};
    TapeState st = TapeState::make(PASSIVE_TAPE_FS);
    // The input is silent, so whatever comes out was made by the tape itself.
    sig::Stereo s(PASSIVE_TAPE_FS);
    // A fifth of a second is 9600 samples, short of the 12000 in a quarter second. The next call
    // completes one second, by which time a target has been drawn.
    st.process(p, s.l.data(), s.r.data(), PASSIVE_TAPE_FS / 5);
    EXPECT_EQ(st.target, 0.0);  // no drift target before a quarter second
    EXPECT_EQ(st.drift, 0.0);
    st.process(p, s.l.data() + PASSIVE_TAPE_FS / 5, s.r.data() + PASSIVE_TAPE_FS / 5, PASSIVE_TAPE_FS - PASSIVE_TAPE_FS / 5);
    EXPECT_NE(st.target, 0.0);
    const double pk = sig::peak(s.l, 2000);
    EXPECT_GT(20.0 * std::log10(pk), -70.0);
    EXPECT_LT(20.0 * std::log10(pk), -56.0);
    // High-passed: far more hiss above 5 kHz than below 500 Hz.
    EXPECT_GT(sig::band_energy(s.l, 5000, 15000, PASSIVE_TAPE_FS, 8192, 4096),
              30.0 * sig::band_energy(s.l, 50, 500, PASSIVE_TAPE_FS, 8192, 4096));
    // Hiss must differ between the channels; one shared noise source would collapse to the centre.
    EXPECT_NE(s.l, s.r);
}

TEST(Tape, OutputGainIsHeldToTheEditorsRange) {
    TapeParams p;
    p.wow = p.flutter = 0.0f;
    // Converted to a factor, 1e9 dB would be infinite. The result must match that of 18 dB, the
    // top of the range.
    p.out_db = 1e9f;
    const double loud = sine_gain_db(TapeState::make(PASSIVE_TAPE_FS), p, 1000.0);
    p.out_db = 18.0f;
    EXPECT_NEAR(loud, sine_gain_db(TapeState::make(PASSIVE_TAPE_FS), p, 1000.0), 1e-6);
    // NaN fails every ordered comparison, so a plain clamp may let it through. It needs handling
    // of its own to keep the output finite.
    p.out_db = std::numeric_limits<float>::quiet_NaN();
    TapeState st = TapeState::make(PASSIVE_TAPE_FS);
    auto l = sig::noise(2048, 0.5, 1), r = l;
    st.process(p, l.data(), r.data(), l.size());
    for (float x : l) ASSERT_TRUE(std::isfinite(x));
}

TEST(PassiveTape, ProcessingAllocatesNothing) {
    PassiveEqState pe = PassiveEqState::make(PASSIVE_TAPE_FS);
    TapeState tp = TapeState::make(PASSIVE_TAPE_FS);
    auto l = sig::noise(4096, 0.9, 3), r = sig::noise(4096, 0.9, 4);
    PassiveEqParams pp;
    TapeParams tt;
    // Counting starts after the states and buffers are built, so only process calls fall inside
    // it.
    alloc_counter::Scope scope;
    // Six rounds pair both models with all three speeds. Band gains stay set from round to round,
    // so the number of active sections also changes while allocations are counted.
    for (int round = 0; round < 6; ++round) {
        pp.model = static_cast<fx_master::PassiveModel>(round % 2);
        pp.bands[round % 4].gain_db = 3.0f;
        tt.speed = static_cast<fx_master::TapeSpeed>(round % 3);
        tt.hiss = round % 2 ? 0.5f : 0.0f;
        pe.process(pp, l.data(), r.data(), l.size());
        tp.process(tt, l.data(), r.data(), l.size());
    }
    EXPECT_EQ(scope.allocs() + scope.freed(), 0u);
}
