// Not under the sanitizers: signal measurements of in-memory kernels only.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fx/synthfx/state.hpp"
#include "signal.hpp"

namespace {

using synthfx::Pedal;
using synthfx::PedalKind;
using synthfx::PedalState;
using sig::Stereo;

// Literal sample counts in the tests below assume this rate: 4800 samples are 0.1 s, 1920 are 40
// ms. Changing it means reworking those numbers as well.
constexpr double SYNTHFX_PEDAL_FS = 48000.0;

// The pedal comes out switched on and fully wet unless mix is given. A test that needs it off
// clears `on` in its own copy.
Pedal pedal(PedalKind k, float a, float b, float c, float mix = 1.0f, bool sync = false) {
    return Pedal::make(k, a, b, c, mix, true, sync);
}

// Runs the pedal over the pair in blocks of `block` frames.
Stereo run(PedalState& st, const Pedal& p, std::vector<float> l, std::vector<float> r, float amount = 1.0f,
           double tempo = 120.0, std::size_t block = 512) {
    // The length comes from l alone, so r must hold at least as many samples, and block must be
    // above zero or i never advances. The last block may be short: 24000 samples in blocks of 512
    // end with one of 448.
    for (std::size_t i = 0; i < l.size(); i += block) {
        const std::size_t n = std::min(block, l.size() - i);
        st.process(p, l.data() + i, r.data() + i, n, amount, tempo);
    }
    // The vectors were taken by value and processed in place, so the caller's input stays as it
    // was and can be compared with the result. The state belongs to the caller: a second run on it
    // carries on where this one ended.
    return {std::move(l), std::move(r)};
}

// Both channels start as separate copies of x, so any difference between left and right in the
// result was made by the pedal.
Stereo run_mono(PedalState& st, const Pedal& p, const std::vector<float>& x, float amount = 1.0f,
                double tempo = 120.0) {
    return run(st, p, x, x, amount, tempo);
}

// `at` must be below n, since the write is not checked.
std::vector<float> synthfx_pedal_impulse(std::size_t n, std::size_t at = 0) {
    std::vector<float> v(n, 0.0f);
    v[at] = 1.0f;
    return v;
}

// Starting at `from` lets a caller step over the dry impulse and find the echo behind it. The
// strict comparison keeps the earliest of equal peaks, and a `from` past the end is returned as it
// is.
std::size_t argmax_abs(const std::vector<float>& v, std::size_t from = 0) {
    std::size_t best = from;
    for (std::size_t i = from; i < v.size(); ++i)
        if (std::fabs(v[i]) > std::fabs(v[best])) best = i;
    return best;
}

// Steady-state gain of the pedal at hz (left channel), in dB.
double gain_db(const Pedal& p, double hz, double fs = SYNTHFX_PEDAL_FS) {
    // A fresh state for each frequency keeps one measurement from leaking into the next. The sine
    // lasts half a second and only its second half is measured, so the start-up transient is left
    // out. Input and output are measured over the same window, so the ratio holds just the pedal's
    // gain.
    PedalState st = PedalState::make(fs);
    const std::size_t n = static_cast<std::size_t>(fs * 0.5);
    const auto x = sig::sine(hz, fs, n, 0.25);
    const auto y = run_mono(st, p, x);
    return sig::db(sig::amplitude_at(y.l, hz, fs, n / 2) / sig::amplitude_at(x, hz, fs, n / 2));
}

// ---------------------------------------------------------------- building blocks

TEST(PedalLine, ReadsNewestAtOneAndInterpolatesARamp) {
    // A request for 100 samples gives a line of 128, and a request for none still gives 4.
    auto line = synthfx::Line::make(100);
    EXPECT_EQ(line.size(), 128u);
    // 300 pushes go round the 128-sample line more than twice, so the reads below also cover the
    // wrap. The newest value is 299, at delay 1, and delay d reads 300 - d.
    for (int i = 0; i < 300; ++i) line.push(i);
    EXPECT_EQ(line.read(1.0), 299.0);
    EXPECT_EQ(line.read(10.0), 290.0);
    // Delay 10.25 lies a quarter of the way from 290 to 289, which is 289.75.
    EXPECT_NEAR(line.read(10.25), 289.75, 1e-9);  // a ramp is reproduced exactly
    EXPECT_EQ(line.read(0.0), line.read(1.0));    // delays clamp into the line
    // The longest readable delay is 124, four short of the line's 128 samples. Anything longer
    // reads the same sample instead of wrapping round to newer audio.
    EXPECT_EQ(line.read(1e12), line.read(124.0));
    // NaN fails every ordered comparison, so a clamp has to deal with it on purpose; here it must
    // end at the shortest delay.
    EXPECT_EQ(line.read(std::nan("")), line.read(1.0));
    EXPECT_EQ(synthfx::Line::make(0).size(), 4u);
}

TEST(PedalShifter, RatiosMoveASineByOctaves) {
    struct Case {
        double ratio, out_hz;
    };
    // The crossfading heads put sidebands at multiples of fs / window around
    // the shifted tone, so energy is measured in bands.
    for (const Case c : {Case{2.0, 880.0}, Case{0.5, 220.0}, Case{1.0, 440.0}}) {
        // Each ratio gets its own shifter, so no audio from the previous case is left in the line.
        auto sh = synthfx::Shifter::make();
        const auto x = sig::sine(440.0, SYNTHFX_PEDAL_FS, 48000, 0.5);
        std::vector<float> y(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) y[i] = static_cast<float>(sh.tick(x[i], c.ratio, 2048.0));
        // With a window of 2048 samples the sidebands lie about 23 Hz apart. The band of 10% to
        // either side, 792 to 968 Hz for the octave up, takes in the nearest ones along with the
        // tone.
        const double wanted = sig::band_energy(y, c.out_hz * 0.9, c.out_hz * 1.1, SYNTHFX_PEDAL_FS, 16384, 4096);
        const double total = sig::band_energy(y, 20.0, 2000.0, SYNTHFX_PEDAL_FS, 16384, 4096);
        EXPECT_GT(wanted, 0.9 * total) << c.ratio;
    }
}

// A pair ticked together gives, bit for bit, what its two shifters give
// ticked one by one: shifters that have run together, and shifters whose
// heads stand apart (another phase, another line position, a shorter line).
TEST(PedalShifter, PairTicksAsTwoShifters) {
    // The two lead-ins bring the shifters to different places before the pair runs. Seven ticks at
    // ratio 1.5 against seven at 1 part the phases while both lines move equally; five ticks
    // against none at ratio 1 part the line positions and leave the phases alone.
    struct Case {
        const char* what;
        int lead_a, lead_b;       // ticks each shifter takes alone before the pair
        double ratio_a, ratio_b;  // at these ratios (1 keeps the phase, moving the line on)
        std::size_t line_b;       // the second shifter's line length (0: as made)
    };
    const auto x0 = sig::noise(9000, 0.5, 3), x1 = sig::noise(9000, 0.4, 4);
    for (const Case c : {Case{"together", 0, 0, 1.0, 1.0, 0}, Case{"phase apart", 7, 7, 1.5, 1.0, 0},
                         Case{"line apart", 5, 0, 1.0, 1.0, 0}, Case{"shorter line", 0, 0, 1.0, 1.0, 1024}}) {
        auto a = synthfx::Shifter::make(), b = synthfx::Shifter::make();
        // The line is swapped before the first tick, so the shorter one starts empty like the one
        // it replaces.
        if (c.line_b > 0) b.line = synthfx::Line::make(c.line_b);
        for (int i = 0; i < c.lead_a; ++i) a.tick(0.25 * i, c.ratio_a, 700.0);
        for (int i = 0; i < c.lead_b; ++i) b.tick(0.25 * i, c.ratio_b, 700.0);
        // The copies are taken after the lead-ins, so the reference shifters begin the run in
        // exactly the state of the pair.
        auto a1 = a, b1 = b;
        std::size_t differ = 0;
        double energy = 0.0;
        for (std::size_t i = 0; i < x0.size(); ++i) {
            // The ratio and window move during the run, through values the
            // shifter clamps or drops.
            const double ratio = i < 3000 ? 0.5 : i < 6000 ? 1.9 + 1e-4 * static_cast<double>(i % 7) : std::nan("");
            // The window changes at 4500 and 8000, the ratio at 3000 and 6000. As the points never
            // coincide, the run covers five combinations, among them a tiny window with a high
            // ratio and a NaN ratio with a huge window.
            const double window = i < 4500 ? 1200.0 : i < 8000 ? 10.0 : 1e9;
            double y0 = 0.0, y1 = 0.0;
            synthfx::Shifter::tick_pair(a, b, x0[i], x1[i], ratio, window, y0, y1);
            const double z0 = a1.tick(x0[i], ratio, window), z1 = b1.tick(x1[i], ratio, window);
            energy += y0 * y0 + y1 * y1;
            // The bits are compared because == would take 0.0 and -0.0 for equal and would never
            // match a NaN with itself.
            if (std::bit_cast<std::uint64_t>(y0) != std::bit_cast<std::uint64_t>(z0) ||
                std::bit_cast<std::uint64_t>(y1) != std::bit_cast<std::uint64_t>(z1))
                ++differ;
        }
        // Differences are counted rather than checked sample by sample, so a broken case gives one
        // message instead of thousands.
        EXPECT_EQ(differ, 0u) << c.what;
        EXPECT_EQ(a.phase, a1.phase) << c.what;
        EXPECT_EQ(b.phase, b1.phase) << c.what;
        EXPECT_EQ(b.line.pos, b1.line.pos) << c.what;
        // Equal output is not enough: a sample stored wrongly might not have been read yet, so
        // position and contents of the line are compared too.
        EXPECT_EQ(b.line.samples, b1.line.samples) << c.what;
        EXPECT_GT(energy, 100.0) << c.what;  // the heads read the noise back
    }
}

// ---------------------------------------------------------------- drive pedals

TEST(PedalDrive, FuzzLevelKnobIsDecibels) {
    const auto x = sig::sine(220.0, SYNTHFX_PEDAL_FS, 24000, 0.5);
    auto level = [&](float c) {
        PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
        return sig::rms(run_mono(st, pedal(PedalKind::Fuzz, 0.5f, 0.3f, c), x).l, 4800);
    };
    // Dividing by the level at 0.75 cancels whatever gain the distortion itself has, so only the
    // knob's share remains.
    const double unity = level(0.75f);
    EXPECT_NEAR(sig::db(level(0.0f) / unity), -18.0, 0.01);
    EXPECT_NEAR(sig::db(level(1.0f) / unity), 6.0, 0.01);
}

// The third harmonic is taken relative to the fundamental, so a plain change of loudness does not
// count as more distortion.
TEST(PedalDrive, MoreDriveMoreHarmonics) {
    const double f = 200.0;
    const auto x = sig::sine(f, SYNTHFX_PEDAL_FS, 48000, 0.5);
    // Starting below zero lets the first drive setting pass with any ratio, even none at all; each
    // later one must beat its predecessor.
    double last = -1.0;
    for (float a : {0.0f, 0.3f, 0.6f, 1.0f}) {
        PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
        const auto y = run_mono(st, pedal(PedalKind::Fuzz, a, 1.0f, 0.75f), x).l;
        const double h3 = sig::amplitude_at(y, 3 * f, SYNTHFX_PEDAL_FS, 9600) / sig::amplitude_at(y, f, SYNTHFX_PEDAL_FS, 9600);
        EXPECT_GT(h3, last) << a;
        last = h3;
    }
    // After the loop this is the ratio at full drive. Growth alone could be tiny, so the amount is
    // checked as well.
    EXPECT_GT(last, 0.1);
}

TEST(PedalDrive, TubeBiasAddsEvenHarmonics) {
    const double f = 300.0;
    const auto x = sig::sine(f, SYNTHFX_PEDAL_FS, 48000, 0.5);
    // Drive and tone stay the same across the calls, so bias is the only thing that can change a
    // harmonic.
    auto ratio = [&](float bias, int harmonic) {
        PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
        const auto y = run_mono(st, pedal(PedalKind::Tube, 0.6f, bias, 1.0f), x).l;
        return sig::amplitude_at(y, harmonic * f, SYNTHFX_PEDAL_FS, 9600) / sig::amplitude_at(y, f, SYNTHFX_PEDAL_FS, 9600);
    };
    EXPECT_LT(ratio(0.0f, 2), 1e-3);  // a symmetric curve makes only odd harmonics
    // Without this check a stage that does not distort at all would satisfy the limit on the
    // second harmonic.
    EXPECT_GT(ratio(0.0f, 3), 0.01);
    EXPECT_GT(ratio(0.8f, 2), 0.03);
}

// Full-wave rectification folds the negative half of the sine upwards, so the wave repeats twice
// per period: 2f becomes strong and f nearly vanishes. Drive is at zero, so the octave cannot be
// put down to heavy clipping.
TEST(PedalDrive, OctaFuzzRectifiesAnOctaveUp) {
    const double f = 200.0;
    const auto x = sig::sine(f, SYNTHFX_PEDAL_FS, 48000, 0.5);
    PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
    const auto y = run_mono(st, pedal(PedalKind::OctaFuzz, 0.0f, 1.0f, 1.0f), x).l;
    EXPECT_GT(sig::amplitude_at(y, 2 * f, SYNTHFX_PEDAL_FS, 9600), 10 * sig::amplitude_at(y, f, SYNTHFX_PEDAL_FS, 9600));
}

TEST(PedalDrive, LoFiQuantisesToHalfStepsAtFullCrush) {
    struct Case {
        float in, out;
    };
    // With steps of 0.5 the input goes to the nearest multiple: 0.3 is 0.6 steps and becomes 0.5,
    // 0.2 is 0.4 steps and becomes 0, 0.8 is 1.6 steps and becomes 1.0. The negative case shows
    // that rounding is the same on both sides of zero.
    for (const Case c : {Case{0.3f, 0.5f}, Case{0.2f, 0.0f}, Case{-0.3f, -0.5f}, Case{0.8f, 1.0f}}) {
        PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
        // The input is constant and only the last sample is read, 0.1 s in, when any start-up
        // movement is over.
        const auto y = run_mono(st, pedal(PedalKind::LoFi, 1.0f, 0.0f, 0.0f), std::vector<float>(4800, c.in)).l;
        EXPECT_NEAR(y.back(), c.out, 1e-6) << c.in;
    }
    // a long hold keeps values for 1 + 40 b² samples
    PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
    // The ramp climbs 0.00025 per sample, so one sample alone stays far below the 0.005 threshold.
    // A hold of 41 samples makes a jump of about 0.01, which is counted, and 1000 samples hold
    // about 24 such jumps.
    std::vector<float> ramp(4000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 4000.0f;
    const auto y = run_mono(st, pedal(PedalKind::LoFi, 0.0f, 1.0f, 0.0f, 1.0f), ramp).l;
    std::size_t steps = 0;
    for (std::size_t i = 2000; i < 3000; ++i)
        if (std::fabs(y[i] - y[i - 1]) > 5e-3) ++steps;
    EXPECT_NEAR(static_cast<double>(steps), 1000.0 / 41.0, 2.0);
}

// ---------------------------------------------------------------- filter pedals

// Magnitude of the trapezoidal state-variable low-pass (damping k, cutoff f0)
// at f: the analog prototype 1 / (s² + k s + 1) at the pre-warped frequency.
double svf_low_db(double f, double f0, double k, double fs) {
    // w is the frequency relative to the cutoff after the tangent warping of the trapezoidal rule,
    // so it is 1 at f0. There 1 - w² vanishes and the gain is 1 / k: 0 dB for k = 1, about -3 dB
    // for k = 1.414. Both frequencies must stay below fs / 2, where the tangent blows up.
    const double w = std::tan(sig::PI * f / fs) / std::tan(sig::PI * f0 / fs);
    return -10.0 * std::log10((1 - w * w) * (1 - w * w) + k * k * w * w);
}

TEST(PedalFilter, AutoFilterWithoutDepthIsAFixedLowPass) {
    const double f0 = 600.0 / std::sqrt(2.0);  // no depth leaves the sweep at its lowest point
    for (float c : {0.0f, 0.5f, 1.0f}) {
        // The resonance knob lowers the damping from 2 at c = 0 to 0.15 at c = 1. At the cutoff of
        // about 424 Hz that is a change from -6 dB to roughly +16.5 dB, so an error in either end
        // shows clearly.
        const double k = 2.0 - 1.85 * c;
        for (double f : {100.0, 300.0, f0, 1000.0, 3000.0}) {
            const double want = svf_low_db(f, f0, k, SYNTHFX_PEDAL_FS);
            EXPECT_NEAR(gain_db(pedal(PedalKind::AutoFilter, 0.3f, 0.0f, c), f), want, 0.05) << c << " " << f;
        }
    }
}

// A filter that ignored the level would give the same gain for both amplitudes, a difference of 0
// dB. The two inputs are 40 dB apart, and the louder one must open the filter enough to pass 2 kHz
// at least 12 dB better.
TEST(PedalFilter, EnvelopeFilterOpensWithLevel) {
    const Pedal p = pedal(PedalKind::EnvFilter, 1.0f, 0.3f, 0.0f);
    auto gain = [&](double amp) {
        PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
        const auto x = sig::sine(2000.0, SYNTHFX_PEDAL_FS, 24000, amp);
        const auto y = run_mono(st, p, x).l;
        // Measuring from 12000 on leaves the envelope a quarter of a second to settle.
        return sig::amplitude_at(y, 2000.0, SYNTHFX_PEDAL_FS, 12000) / amp;
    };
    EXPECT_GT(sig::db(gain(0.5) / gain(0.005)), 12.0);
}

TEST(PedalFilter, ResonatorRingsAndStaysBounded) {
    // a = 0.5 is note 54; the three octave-spaced delays of the "Octaves"
    // chord share the period of the top tone, two octaves up, where the
    // loop rings.
    const double f0 = 440.0 * std::pow(2.0, (54.0 - 69.0) / 12.0);
    auto ring = [&](float b) {
        PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
        std::vector<float> x = sig::noise(48000 * 2, 0.5);
        // The noise lasts 0.1 s, then the input is silent. The windows measured below start at
        // 9600 or later, so they hold only what the loop gives back.
        std::fill(x.begin() + 4800, x.end(), 0.0f);
        return run_mono(st, pedal(PedalKind::Resonator, 0.5f, b, 0.0f), x).l;
    };
    const auto slow = ring(1.0f);
    const double top = 4.0 * f0;
    EXPECT_GT(sig::amplitude_at(slow, top, SYNTHFX_PEDAL_FS, 9600, 33600), 10 * sig::amplitude_at(slow, 1.37 * top, SYNTHFX_PEDAL_FS, 9600, 33600));
    // 0.75 of the top tone is 3 f0, a harmonic of the longest delay but not of the two shorter
    // ones. It has to stay weak because the three delays do not agree on it.
    EXPECT_GT(sig::amplitude_at(slow, top, SYNTHFX_PEDAL_FS, 9600, 33600), 10 * sig::amplitude_at(slow, 0.75 * top, SYNTHFX_PEDAL_FS, 9600, 33600));
    const auto fast = ring(0.0f);
    // more decay knob, longer ring
    EXPECT_GT(sig::rms(slow, 24000, 33600), 10 * sig::rms(fast, 24000, 33600));
    EXPECT_GT(sig::rms(slow, 86400), 0.0);  // still ringing after 1.8 s

    // Noise a hundred times louder than above, with the decay knob at its longest, tries to drive
    // the loop away; the output must still stay within 4.
    PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
    const auto loud = run_mono(st, pedal(PedalKind::Resonator, 0.0f, 1.0f, 1.0f), sig::noise(48000, 50.0)).l;
    EXPECT_LE(sig::peak(loud), 4.0 + 1e-3);
}

TEST(PedalFilter, CabinetToneIsAShelfAndRedesignsOnlyOnAStep) {
    // Each check uses a difference between two gains, which cancels the cabinet's own response:
    // for the tone knob the same frequency at both ends, for the radio cabinet two frequencies at
    // one setting.
    auto g = [](float b, double hz) { return gain_db(pedal(PedalKind::Cabinet, 0.5f, b, 0.0f), hz); };
    EXPECT_NEAR(g(1.0f, 12000.0) - g(0.0f, 12000.0), 12.0, 1.0);
    EXPECT_NEAR(g(1.0f, 100.0) - g(0.0f, 100.0), 0.0, 0.3);
    // the radio cabinet is a narrow band
    auto radio = [](double hz) { return gain_db(pedal(PedalKind::Cabinet, 1.0f, 0.5f, 0.0f), hz); };
    EXPECT_GT(radio(1500.0) - radio(100.0), 20.0);
    EXPECT_GT(radio(1500.0) - radio(10000.0), 20.0);

    // b moves within one step: no redesign, the same output as a steady b;
    // a redesign happens at the start of the block after b crossed a step
    const auto x = sig::noise(36000, 0.3);
    // The blocks are 12000 samples long and passed by hand, because a redesign can only fall on a
    // block start. With the 512-sample blocks of run() it would come soon after the knob moved and
    // could not be told apart from the move. The new b arrives at sample 12000.
    auto blocks = [&](float b2) {
        PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
        std::vector<float> l = x, r = x;
        st.process(pedal(PedalKind::Cabinet, 0.3f, 0.5f, 0.4f), l.data(), r.data(), 12000, 1.0f, 120.0);
        for (std::size_t i = 12000; i < x.size(); i += 12000)
            st.process(pedal(PedalKind::Cabinet, 0.3f, b2, 0.4f), l.data() + i, r.data() + i, 12000, 1.0f, 120.0);
        return l;
    };
    EXPECT_EQ(blocks(0.51f), blocks(0.5f));
    const auto crossed = blocks(0.6f), steady = blocks(0.5f);
    // The move to 0.6 is crossed during the second block, so the first 24000 samples must match
    // the steady run exactly and the filter may change only from the third block on.
    EXPECT_TRUE(std::equal(crossed.begin(), crossed.begin() + 24000, steady.begin()));
    EXPECT_FALSE(std::equal(crossed.begin() + 24000, crossed.end(), steady.begin() + 24000));
}

TEST(PedalFilter, ExciterWithoutHarmonicsOrAirIsTransparent) {
    PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
    const auto x = sig::noise(9600, 0.7);
    // Exact equality is asked for, so the two knobs at zero must add nothing at all, not even
    // rounding.
    EXPECT_EQ(run_mono(st, pedal(PedalKind::Exciter, 0.5f, 0.0f, 0.0f), x).l, x);
    PedalState st2 = PedalState::make(SYNTHFX_PEDAL_FS);
    const auto y = run_mono(st2, pedal(PedalKind::Exciter, 0.0f, 0.0f, 1.0f), sig::sine(8000, SYNTHFX_PEDAL_FS, 9600, 0.2)).l;
    EXPECT_GT(sig::amplitude_at(y, 8000, SYNTHFX_PEDAL_FS, 4800) / 0.2, 1.3);  // air lifts the top
}

// ---------------------------------------------------------------- mix, on/off, kind changes

TEST(PedalState, ZeroMixIsBitExactButMemoriesRun) {
    const auto x = sig::noise(9600, 0.5);
    const Pedal echo = pedal(PedalKind::TapeEcho, 0.0f, 0.5f, 0.0f);
    PedalState a = PedalState::make(SYNTHFX_PEDAL_FS), b = PedalState::make(SYNTHFX_PEDAL_FS);
    for (float amount : {0.0f, 1.0f}) {
        Pedal p = echo;
        // An amount of 0 is paired with full mix and an amount of 1 with zero mix, so each factor
        // alone must be able to silence the effect.
        p.mix = amount == 0.0f ? 1.0f : 0.0f;  // both ways to reach zero
        PedalState s = PedalState::make(SYNTHFX_PEDAL_FS);
        EXPECT_EQ(run_mono(s, p, x, amount).l, x);
    }
    Pedal silent = echo;
    silent.mix = 0.0f;
    // a hears the noise with the effect silenced and b hears it fully wet. If the delay line fills
    // either way, both give the same tail once the input is quiet.
    run_mono(a, silent, x);
    run_mono(b, echo, x);
    const std::vector<float> quiet(9600, 0.0f);
    EXPECT_EQ(run_mono(a, echo, quiet).l, run_mono(b, echo, quiet).l);
    // This guards the comparison above, which two silent tails would also pass. It is the third
    // run on a, so the echo must still be sounding 0.2 s after the input stopped.
    EXPECT_GT(sig::rms(run_mono(a, echo, quiet).l), 0.0);
}

TEST(PedalState, OffFreezesMemoriesAndAKindChangeClearsThem) {
    const Pedal echo = pedal(PedalKind::TapeEcho, 0.0f, 0.0f, 0.0f);  // 40 ms, one repeat
    // 0.04 s at 48 kHz. The search for the echo starts at 100 so that the dry impulse at 0 is not
    // found instead.
    const std::size_t D = 1920;
    // reference: impulse and its echo, never switched off
    PedalState ref = PedalState::make(SYNTHFX_PEDAL_FS);
    const auto want = run_mono(ref, echo, synthfx_pedal_impulse(4000)).l;
    EXPECT_EQ(argmax_abs(want, 100), D);

    PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
    // The run stops after 1000 samples, with the impulse in the line and its echo still 920
    // samples away.
    auto first = run_mono(st, echo, synthfx_pedal_impulse(1000)).l;
    Pedal off = echo;
    off.on = false;
    const auto noise = sig::noise(4800, 0.3);
    // The pause of 4800 samples is longer than the delay. If the memory kept running, the echo
    // would be lost during it and the noise would be recorded in its place.
    EXPECT_EQ(run_mono(st, off, noise).l, noise);  // off passes unchanged
    auto rest = run_mono(st, echo, std::vector<float>(3000, 0.0f)).l;
    first.insert(first.end(), rest.begin(), rest.end());
    // 1000 and 3000 samples join to the 4000 of the reference, with the echo at its usual place,
    // as if the pause had not happened.
    EXPECT_EQ(first, want);  // resumed where it stopped

    PedalState ch = PedalState::make(SYNTHFX_PEDAL_FS);
    run_mono(ch, echo, synthfx_pedal_impulse(1000));
    // A single sample of another kind is enough to clear the line. Going back to the echo must
    // then give total silence where the first part of this test still had its repeat.
    run_mono(ch, pedal(PedalKind::Flanger, 0.5f, 0.5f, 0.5f), std::vector<float>(1, 0.0f));
    const auto after = run_mono(ch, echo, std::vector<float>(3000, 0.0f)).l;
    EXPECT_EQ(sig::peak(after), 0.0);
}

// ---------------------------------------------------------------- time pedals

TEST(PedalTime, TapeEchoTimesAndRightChannelLag) {
    struct Case {
        float a;
        double seconds;
    };
    // The knob is exponential, 0.04 · 40^a seconds, so its middle gives about 0.253 s and not the
    // average of the two ends.
    for (const Case c : {Case{0.0f, 0.04}, Case{0.5f, 0.04 * std::sqrt(40.0)}, Case{1.0f, 1.6}}) {
        PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
        // The buffer must also reach the right channel's echo, which comes 1.5% later. At the
        // longest time that is sample 77952 of about 86480.
        const std::size_t n = static_cast<std::size_t>(SYNTHFX_PEDAL_FS * c.seconds * 1.1) + 2000;
        const auto y = run_mono(st, pedal(PedalKind::TapeEcho, c.a, 0.0f, 0.0f), synthfx_pedal_impulse(n));
        const double d = SYNTHFX_PEDAL_FS * c.seconds;
        EXPECT_NEAR(static_cast<double>(argmax_abs(y.l, 10)), d, 3.0) << c.a;
        EXPECT_NEAR(static_cast<double>(argmax_abs(y.r, 10)), 1.015 * d, 3.0) << c.a;
    }
}

TEST(PedalTime, TapeEchoFeedbackRepeatsAndStaysBounded) {
    PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
    // Four seconds of full-level noise into the highest feedback give the loop many round trips in
    // which to build up.
    const auto y = run_mono(st, pedal(PedalKind::TapeEcho, 0.0f, 1.0f, 1.0f), sig::noise(48000 * 4, 1.0)).l;
    EXPECT_TRUE(sig::all_finite(y));
    EXPECT_LT(sig::peak(y), 4.0);
    PedalState st2 = PedalState::make(SYNTHFX_PEDAL_FS);
    const auto rep = run_mono(st2, pedal(PedalKind::TapeEcho, 0.0f, 0.6f, 0.0f), synthfx_pedal_impulse(8000)).l;
    // The second repeat is due at 3840. Reading between samples can spread it over its neighbours,
    // so three positions are added together.
    EXPECT_GT(std::fabs(rep[2 * 1920 + 1]) + std::fabs(rep[2 * 1920]) + std::fabs(rep[2 * 1920 + 2]), 0.01);
}

TEST(PedalTime, WhammyAtUnisonIsAPureDelay) {
    PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
    const auto x = sig::noise(20000, 0.5);
    const auto y = run_mono(st, pedal(PedalKind::Whammy, 0.5f, 0.5f, 0.5f), x).l;
    // Half of 0.075 s is 1800 samples, and one more makes a lag of 1801. At unison the output has
    // to be the input moved by exactly this much, with no trace of interpolation.
    const std::size_t lag = static_cast<std::size_t>((0.03 + 0.045) * SYNTHFX_PEDAL_FS / 2.0 + 1.0);
    for (std::size_t i = lag; i < x.size(); i += 97) ASSERT_EQ(y[i], x[i - lag]) << i;
    // an octave up and down; the channels detune apart
    PedalState up = PedalState::make(SYNTHFX_PEDAL_FS);
    // The pitch settings sit in the middle of ninths of the knob's travel: 0.5 is 4.5 / 9 and
    // gives unison, 7.5 / 9 gives the octave up. Staying in the middle keeps rounding from
    // choosing a neighbour.
    const auto oct = run_mono(up, pedal(PedalKind::Whammy, 7.5f / 9.0f, 0.5f, 0.5f), sig::sine(300, SYNTHFX_PEDAL_FS, 48000, 0.5)).l;
    EXPECT_GT(sig::amplitude_at(oct, 600, SYNTHFX_PEDAL_FS, 9600), 5 * sig::amplitude_at(oct, 300, SYNTHFX_PEDAL_FS, 9600));
}

TEST(PedalTime, StutterRepeatsThePreviousSlice) {
    const auto x = sig::noise(48000 * 3, 0.5);
    PedalState dry = PedalState::make(SYNTHFX_PEDAL_FS);
    EXPECT_EQ(run_mono(dry, pedal(PedalKind::Stutter, 0.6f, 0.0f, 0.0f), x).l, x);  // never repeats

    // 1/16 at 120 bpm: slices of 6000 samples, every one repeated
    const std::size_t slice = 6000;
    PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
    const auto y = run_mono(st, pedal(PedalKind::Stutter, 0.6f, 1.0f, 0.0f), x).l;
    int repeats[4] = {};
    for (std::size_t k = 1; (k + 1) * slice < x.size(); ++k) {
        // Each slice is sampled near its middle, away from the joins: for k = 1 that is sample
        // 8999. The count starts at 1 because the first slice has nothing before it to repeat.
        const std::size_t t = k * slice - 1 + slice / 2;
        int which = 0;
        // The second condition also keeps the unsigned index from wrapping below zero. For k = 1
        // only j = 1 qualifies, reading sample 2999, as 12000 is more than 8999.
        for (std::size_t j = 1; j <= 3 && j * slice <= t; ++j)  // only slices the input holds
            if (y[t] == x[t - j * slice] && y[t + 7] == x[t + 7 - j * slice]) which = static_cast<int>(j);
        ASSERT_NE(which, 0) << "slice " << k;
        ++repeats[which];
    }
    // Both distances must occur: a slice played once more, and one played again so that its source
    // lies two slices back.
    EXPECT_GT(repeats[1], 0);
    EXPECT_GT(repeats[2], 0);
}

TEST(PedalTime, StutterNeverReadsAudioTheLineNoLongerHolds) {
    // At 20 bpm a quarter slice is 1.8 s: a second repeat would reach back
    // 3.6 s, past the 2.7 s line, so only single repeats happen.
    const std::size_t slice = static_cast<std::size_t>(1.8 * SYNTHFX_PEDAL_FS);
    // Noise makes every sample practically unique, so a match with x one slice back, or at the
    // same place, identifies where the output came from. Audio from anywhere else fails both
    // tests.
    const auto x = sig::noise(slice * 8, 0.5);
    PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
    const auto y = run_mono(st, pedal(PedalKind::Stutter, 0.0f, 1.0f, 0.0f), x, 1.0f, 20.0).l;
    for (std::size_t k = 1; (k + 1) * slice < x.size(); ++k) {
        const std::size_t t = k * slice - 1 + slice / 2;
        const bool repeat = y[t] == x[t - slice];
        const bool passes = y[t] == x[t];
        EXPECT_TRUE(repeat || passes) << "slice " << k;
    }
}

TEST(PedalTime, SwellFadesInOnceAndRestartsOnANewOnset) {
    PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
    std::vector<float> x = sig::sine(500, SYNTHFX_PEDAL_FS, 48000 * 3, 0.5);
    std::fill(x.begin() + 48000, x.begin() + 96000, 0.0f);  // a second onset after 1 s of silence
    const auto y = run_mono(st, pedal(PedalKind::Swell, 0.0f, 0.5f, 0.5f), x).l;  // 50 ms rise
    // The level is relative to the input over the same window, so the sine's own loudness drops
    // out. Windows must avoid the silent second, where the divisor would be zero.
    auto level = [&](std::size_t from, std::size_t len) { return sig::rms(y, from, from + len) / sig::rms(x, from, from + len); };
    // The first 10 ms lie well inside the 50 ms rise, so the sound is still faint there.
    EXPECT_LT(level(0, 480), 0.1);
    EXPECT_NEAR(level(4800, 24000), 1.0, 1e-6);
    // The tone continues without a break, so the gain must stay at 1; a swell that started again
    // on each cycle of the sine would dip here.
    EXPECT_NEAR(level(24000, 24000), 1.0, 1e-6);
    EXPECT_LT(level(96000, 480), 0.1);
    EXPECT_NEAR(level(96000 + 4800, 24000), 1.0, 1e-6);
}

// ---------------------------------------------------------------- modulation pedals

TEST(PedalModulation, TremoloWithoutDepthIsTransparent) {
    // Both ends of the third knob are tried, since no wave shape may leave a trace when the depth
    // is zero.
    for (float c : {0.0f, 1.0f}) {
        PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
        const auto x = sig::noise(9600, 0.8);
        EXPECT_EQ(run_mono(st, pedal(PedalKind::Tremolo, 0.7f, 0.0f, c), x).l, x);
    }
}

TEST(PedalModulation, SyncedLfoFollowsTheSongPosition) {
    const Pedal p = pedal(PedalKind::Tremolo, 0.5f, 1.0f, 0.0f, 1.0f, true);  // 1/4 note
    const std::vector<float> ones(24000, 1.0f);
    // The input is all ones, so the returned block is the tremolo's gain itself.
    auto block_at = [&](PedalState& st, double beat) {
        st.beat = beat;
        std::vector<float> l(512, 1.0f), r = l;
        st.process(p, l.data(), r.data(), l.size(), 1.0f, 120.0);
        return l;
    };
    PedalState a = PedalState::make(SYNTHFX_PEDAL_FS), b = PedalState::make(SYNTHFX_PEDAL_FS);
    block_at(a, 3.37);
    run_mono(b, p, ones);  // b has a different history
    // The two states have run for different lengths and from different positions, yet at beat 8.25
    // they must agree bit for bit. Only the song position may set the phase.
    EXPECT_EQ(block_at(a, 8.25), block_at(b, 8.25));
    // quarter notes at 120 bpm: the gain repeats every 24000 samples
    PedalState c = PedalState::make(SYNTHFX_PEDAL_FS);
    // No beat is given here, so the LFO runs freely at the tempo. The tolerance leaves room for
    // rounding in a phase that is added up sample by sample.
    const auto g = run_mono(c, p, std::vector<float>(72000, 1.0f)).l;
    for (std::size_t i = 100; i < 48000; i += 977) EXPECT_NEAR(g[i], g[i + 24000], 1e-4) << i;
    // A gain that never moved would pass the repeat check above; full depth must bring it almost
    // to zero.
    EXPECT_LT(*std::min_element(g.begin(), g.end()), 0.01f);
}

TEST(PedalModulation, RingModCarrierFrequencyAndShape) {
    // Multiplying a constant 1 leaves the carrier alone in the output, so its frequency and shape
    // can be read directly.
    auto carrier = [](float c) {
        PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
        return run_mono(st, pedal(PedalKind::RingMod, 0.5f, 0.0f, c), std::vector<float>(48000, 1.0f)).l;
    };
    const auto sine = carrier(0.0f);
    int crossings = 0;
    // One second is scanned and a sine changes sign twice per cycle, so 300 Hz gives about 600
    // crossings.
    for (std::size_t i = 1; i < sine.size(); ++i)
        if ((sine[i - 1] < 0) != (sine[i] < 0)) ++crossings;
    EXPECT_NEAR(crossings, 600, 2);  // 30 x 100^0.5 = 300 Hz
    const auto square = carrier(1.0f);
    std::size_t flat = 0;
    for (float v : square)
        if (std::fabs(v) > 0.9f) ++flat;
    // A sine is above 0.9 in size for only about 29% of the time, so the 80% asked for here cannot
    // be reached without flat tops.
    EXPECT_GT(flat, square.size() * 8 / 10);
    EXPECT_LE(sig::peak(square), 1.0 + 1e-6);
}

TEST(PedalModulation, RotarySpeedsGlideWithTheirTimeConstants) {
    PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
    const Pedal fast = pedal(PedalKind::Rotary, 1.0f, 0.5f, 0.5f);
    run_mono(st, fast, std::vector<float>(static_cast<std::size_t>(0.7 * SYNTHFX_PEDAL_FS), 0.0f));
    // One time constant leaves 1 / e of the distance to go. The horn glides from 0.8 to 6.8 and
    // should be near 4.59 after 0.7 s. The input is silent: the glide depends on time, not on
    // sound.
    EXPECT_NEAR(st.horn_rate(), 6.8 - 6.0 / std::exp(1.0), 0.01);
    run_mono(st, fast, std::vector<float>(static_cast<std::size_t>(2.3 * SYNTHFX_PEDAL_FS), 0.0f));
    // The state carries on, so 3 s have passed in all, one time constant of the slower drum. From
    // 0.7 towards 5.9 that gives about 3.99.
    EXPECT_NEAR(st.drum_rate(), 5.9 - 5.2 / std::exp(1.0), 0.01);
}

TEST(PedalModulation, ChorusAndFlangerKeepTheTone) {
    for (PedalKind k : {PedalKind::Chorus, PedalKind::Flanger, PedalKind::Phaser, PedalKind::Vibe}) {
        PedalState st = PedalState::make(SYNTHFX_PEDAL_FS);
        const auto y = run_mono(st, pedal(k, 0.3f, 0.5f, 0.5f), sig::sine(1000, SYNTHFX_PEDAL_FS, 48000, 0.5));
        // The phase-shifted copy may cancel part of the sine but not nearly all of it: the input's
        // level is about 0.35.
        EXPECT_GT(sig::rms(y.l, 24000), 0.05);
        // the right channel runs at another LFO phase
        EXPECT_NE(y.l, y.r) << static_cast<int>(k);
    }
}

// ---------------------------------------------------------------- every kind

TEST(PedalAllKinds, FiniteAtAnySettingAndAnyBlockSize) {
    std::vector<float> x = sig::noise(24000, 1.0);
    // The burst is 50 times the noise around it, and the silence after it lets memories decay
    // towards tiny values. Together they exercise both ends of the number range.
    for (std::size_t i = 10000; i < 11000; ++i) x[i] *= 50.0f;  // a loud burst
    std::fill(x.begin() + 15000, x.begin() + 17000, 0.0f);
    struct Knobs {
        float a, b, c;
        bool in_range;
    };
    // The first four sets are corners and edges of the knob range, the others lie outside it. The
    // flag decides whether the level limit at the end applies.
    const Knobs knobs[] = {{0, 0, 0, true},     {1, 1, 1, true},   {0, 1, 0.5f, true},
                           {1, 0, 1, true},     {-1, 2, -0.5f, false}, {2, -1, 3, false},
                           {-0.1f, -0.0714286f, -0.5f, false}};
    for (std::size_t k = 0; k < synthfx::pedal_kind_count; ++k) {
        for (const Knobs& kn : knobs) {
            for (bool sync : {false, true}) {
                const Pedal p = pedal(static_cast<PedalKind>(k), kn.a, kn.b, kn.c, 1.0f, sync);
                // Two fresh states hear the same signal, one in blocks of 512 and one in blocks of
                // 37, which does not divide 512 or the run length, so block ends fall in different
                // places.
                PedalState s1 = PedalState::make(SYNTHFX_PEDAL_FS), s2 = PedalState::make(SYNTHFX_PEDAL_FS);
                const auto y1 = run(s1, p, x, sig::noise(24000, 0.2, 7), 1.0f, 97.0, 512);
                const auto y2 = run(s2, p, x, sig::noise(24000, 0.2, 7), 1.0f, 97.0, 37);
                const std::string what = std::string(synthfx::pedal_kind_names[k]) + " " + std::to_string(kn.a) +
                                         "," + std::to_string(kn.b) + "," + std::to_string(kn.c);
                ASSERT_TRUE(sig::all_finite(y1.l) && sig::all_finite(y1.r)) << what;
                // other block sizes differ only where tiny memories are flushed at block ends
                double apart = 0.0;
                for (std::size_t i = 0; i < x.size(); ++i)
                    apart = std::max({apart, std::fabs(static_cast<double>(y1.l[i]) - y2.l[i]),
                                      std::fabs(static_cast<double>(y1.r[i]) - y2.r[i])});
                ASSERT_LT(apart, 1e-6) << what;
                // Knobs outside their range must still give finite output that does not depend on
                // block size, but no level is promised for them. The limit is as high as 200
                // because the burst itself is so loud.
                if (kn.in_range) {
                    EXPECT_LT(std::max(sig::peak(y1.l), sig::peak(y1.r)), 200.0) << what;
                }
            }
        }
    }
}

// Any random choice a kind makes must come from its own state, and nothing may be shared between
// states; otherwise the second run would differ from the first.
TEST(PedalAllKinds, SameInputSameOutput) {
    const auto x = sig::noise(12000, 0.5);
    for (std::size_t k = 0; k < synthfx::pedal_kind_count; ++k) {
        const Pedal p = pedal(static_cast<PedalKind>(k), 0.7f, 0.6f, 0.4f);
        PedalState a = PedalState::make(SYNTHFX_PEDAL_FS), b = PedalState::make(SYNTHFX_PEDAL_FS);
        const auto ya = run(a, p, x, sig::noise(12000, 0.5, 9));
        const auto yb = run(b, p, x, sig::noise(12000, 0.5, 9));
        EXPECT_EQ(ya.l, yb.l) << k;
        EXPECT_EQ(ya.r, yb.r) << k;
    }
}

TEST(PedalAllKinds, EmptyBlocksAndOddRatesAreHarmless) {
    for (std::size_t k = 0; k < synthfx::pedal_kind_count; ++k) {
        // At 23 Hz half the rate is only 11.5 Hz, below nearly any audio cutoff, and a delay of a
        // few milliseconds is shorter than one sample. Clamps on both have to hold.
        for (double fs : {23.0, 8000.0, 192000.0}) {
            PedalState st = PedalState::make(fs);
            const Pedal p = pedal(static_cast<PedalKind>(k), 0.5f, 0.5f, 0.5f);
            float l = 0.0f, r = 0.0f;
            // The block is empty, so the two single floats are just valid addresses.
            st.process(p, &l, &r, 0, 1.0f, 120.0);
            // The tempo is 0 here, so a beat length computed as 60 / tempo would be infinite and
            // must not reach the output.
            const auto y = run_mono(st, p, sig::noise(2000, 0.5), 1.0f, 0.0);
            EXPECT_TRUE(sig::all_finite(y.l) && sig::all_finite(y.r)) << k << " at " << fs;
        }
    }
}

TEST(PedalAllKinds, UnmadeStatesPassTheBlock) {
    const auto x = sig::noise(512, 0.5);
    auto l = x, r = x;
    // This state was not built with make() and has had no sample rate. The settings are far from
    // neutral for both the pedal and the output stage, so an unchanged block shows that neither
    // did any processing.
    PedalState none;
    none.process(pedal(PedalKind::TapeEcho, 0.5f, 0.5f, 0.5f), l.data(), r.data(), l.size(), 1.0f, 120.0);
    synthfx::OutState out;
    out.process(l.data(), r.data(), l.size(), 1.0f, 500.0f, 1000.0f);
    EXPECT_EQ(l, x);
    EXPECT_EQ(r, x);
}

TEST(PedalBoard, RunsOnlyAsManyPedalsAsItHasStates) {
    std::vector<Pedal> board{pedal(PedalKind::Tremolo, 0.5f, 1.0f, 1.0f), pedal(PedalKind::Fuzz, 1.0f, 0.5f, 0.75f),
                             pedal(PedalKind::LoFi, 1.0f, 1.0f, 1.0f)};
    const auto x = sig::sine(300, SYNTHFX_PEDAL_FS, 9600, 0.5);
    // `pedals` takes that many from the front of the board and `states` sets how many of them can
    // run.
    auto with = [&](std::size_t pedals, std::size_t states) {
        std::vector<PedalState> st;
        for (std::size_t i = 0; i < states; ++i) st.push_back(PedalState::make(SYNTHFX_PEDAL_FS));
        std::vector<float> l = x, r = x;
        std::vector<Pedal> b(board.begin(), board.begin() + static_cast<long>(pedals));
        synthfx::process_board(b, st.data(), st.size(), l.data(), r.data(), l.size(), 1.0f, 120.0);
        return l;
    };
    EXPECT_EQ(with(3, 2), with(2, 2));
    // This shows that the third pedal is audible when it has a state. Without it, the equality
    // above could hold simply because that pedal changes nothing.
    EXPECT_NE(with(3, 3), with(2, 2));
    EXPECT_NE(with(2, 2), with(1, 1));
}

// ---------------------------------------------------------------- output stage

// Analog high-pass 1 / (s² + k s + 1) · s² at the pre-warped frequency, in dB.
double svf_high_db(double f, double f0, double k, double fs) {
    // The numerator w² adds its own slope to the low-pass denominator. With k = 1.414 an octave
    // below the cutoff gives about -12.3 dB. f must be above zero, as the logarithm of 0 is not
    // finite.
    const double w = std::tan(sig::PI * f / fs) / std::tan(sig::PI * f0 / fs);
    return 20.0 * std::log10(w * w) - 10.0 * std::log10((1 - w * w) * (1 - w * w) + k * k * w * w);
}

// The width is 0, so only the two cut filters act on the sine. It lasts one second, and its second
// half is measured against the input.
double out_gain_db(double hz, float low_cut, float high_cut, double fs = SYNTHFX_PEDAL_FS) {
    auto st = synthfx::OutState::make(fs);
    const std::size_t n = static_cast<std::size_t>(fs);
    const auto x = sig::sine(hz, fs, n, 0.25);
    std::vector<float> l = x, r = x;
    for (std::size_t i = 0; i < n; i += 512)
        st.process(l.data() + i, r.data() + i, std::min<std::size_t>(512, n - i), 0.0f, low_cut, high_cut);
    return sig::db(sig::amplitude_at(l, hz, fs, n / 2) / sig::amplitude_at(x, hz, fs, n / 2));
}

TEST(OutputStage, NeutralSettingsLeaveTheBlockUnchanged) {
    auto st = synthfx::OutState::make(SYNTHFX_PEDAL_FS);
    const auto l0 = sig::noise(4096, 0.9, 1), r0 = sig::noise(4096, 0.9, 2);
    auto l = l0, r = r0;
    // 20 Hz and 20 kHz are the ends at which the filters are out of the path. The result must be
    // the same bits, so it is not enough for them to be very wide.
    st.process(l.data(), r.data(), l.size(), 0.0f, 20.0f, 20000.0f);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
    // The settings would clearly alter any sample, so l staying the same shows that a length of 0
    // touches nothing.
    st.process(l.data(), r.data(), 0, 1.0f, 500.0f, 500.0f);  // empty block
    EXPECT_EQ(l, l0);
}

TEST(OutputStage, FiltersMatchTheAnalyticCurves) {
    // While one filter is measured the other is parked at its neutral end, so each curve is
    // checked alone. A damping of 1.414 gives the flat response that is 3 dB down at the cutoff.
    for (double f : {25.0, 50.0, 100.0, 200.0, 1000.0})
        EXPECT_NEAR(out_gain_db(f, 100.0f, 20000.0f), svf_high_db(f, 100.0, 1.414, SYNTHFX_PEDAL_FS), 0.05) << f;
    for (double f : {200.0, 1000.0, 2000.0, 4000.0, 10000.0})
        EXPECT_NEAR(out_gain_db(f, 20.0f, 2000.0f), svf_low_db(f, 2000.0, 1.414, SYNTHFX_PEDAL_FS), 0.05) << f;
    // at 44.1 kHz 19 kHz still filters, 19.5 kHz is off
    EXPECT_NEAR(out_gain_db(19000.0, 20.0f, 19000.0f, 44100.0), sig::db(1.0 / 1.414), 0.1);
    EXPECT_NEAR(out_gain_db(19000.0, 20.0f, 19500.0f, 44100.0), 0.0, 1e-4);
}

TEST(OutputStage, WidthScalesTheSideAndAddsDelayedMidAbove200Hz) {
    // pure side: only scaled by 1.2 w + 1
    auto st = synthfx::OutState::make(SYNTHFX_PEDAL_FS);
    auto l = sig::noise(4800, 0.5);
    std::vector<float> r(l.size());
    // Opposite channels have no mid at all, so the delayed mid adds nothing. At width 0.5 only the
    // factor 1 + 1.2 · 0.5 = 1.6 remains.
    for (std::size_t i = 0; i < l.size(); ++i) r[i] = -l[i];
    const auto l0 = l;
    st.process(l.data(), r.data(), l.size(), 0.5f, 20.0f, 20000.0f);
    for (std::size_t i = 0; i < l.size(); i += 101) {
        EXPECT_NEAR(l[i], 1.6f * l0[i], 1e-6);
        EXPECT_NEAR(r[i], -1.6f * l0[i], 1e-6);
    }
    // mono: a low tone stays nearly mono, a high tone gains side
    auto side_ratio = [](double hz) {
        auto s = synthfx::OutState::make(SYNTHFX_PEDAL_FS);
        // Identical channels start with no side, so whatever side is found afterwards was made
        // from the mid by the widening.
        auto a = sig::sine(hz, SYNTHFX_PEDAL_FS, 48000, 0.5), b = a;
        s.process(a.data(), b.data(), a.size(), 1.0f, 20.0f, 20000.0f);
        std::vector<float> mid(a.size()), side(a.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            mid[i] = (a[i] + b[i]) / 2;
            side[i] = (a[i] - b[i]) / 2;
        }
        return sig::rms(side, 4800) / sig::rms(mid, 4800);
    };
    // Together the two limits show that the added side is high-passed: 30 Hz lies far below the
    // corner and stays almost mono, 1100 Hz lies far above it and spreads.
    EXPECT_LT(side_ratio(30.0), 0.15);
    EXPECT_GT(side_ratio(1100.0), 0.3);
}

}  // namespace
