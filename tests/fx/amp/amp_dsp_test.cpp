// Not under the sanitizers: signal measurements of in-memory kernels only.
// The amp measured: its filter design and tone stack, the generated cabinet
// responses and their zero-latency convolution, the chain's silence and
// bounds, the tone controls and cabinet by frequency response, the gate,
// the stereo modes and a click-free model change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <numbers>
#include <vector>

#include "fx/amp/amp.hpp"
#include "fx/amp/state.hpp"
#include "signal.hpp"
#include "sound/fft.hpp"
#include "sound/sanitizers.hpp"

using namespace fx_amp;

namespace {

constexpr double FS = 48000.0;

// |H| of a response at hz.
double response_db(const std::vector<float>& h, double hz, double fs) {
    double re = 0.0, im = 0.0;
    for (std::size_t j = 0; j < h.size(); ++j) {
        re += h[j] * std::cos(2.0 * std::numbers::pi * hz * static_cast<double>(j) / fs);
        im -= h[j] * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(j) / fs);
    }
    return 10.0 * std::log10(re * re + im * im);
}

// The amp's steady output level (dB) for a sine, after `settle` seconds.
double amp_gain_db(const AmpParams& p, double hz, double amp = 0.02) {
    AmpState st(48000);
    const std::size_t n = 24000;
    auto l = sig::sine(hz, FS, n, amp), r = l;
    for (std::size_t at = 0; at < n; at += 512) st.process(p, l.data() + at, r.data() + at, std::min<std::size_t>(512, n - at));
    return sig::db(sig::amplitude_at(l, hz, FS, 12000) / amp);
}

}  // namespace

TEST(AmpDesign, SectionsHoldTheirLimits) {
    Bq a, b;
    a.set({0, 30000.0, 0.7, 0.0}, FS);
    b.set({0, 0.49 * FS, 0.7, 0.0}, FS);
    EXPECT_EQ(a.b0, b.b0);
    EXPECT_EQ(a.a1, b.a1);
    a.set({2, 1000.0, 0.0, 6.0}, FS);
    b.set({2, 1000.0, 0.05, 6.0}, FS);
    EXPECT_EQ(a.b1, b.b1);
    EXPECT_EQ(a.a2, b.a2);
    for (const Design d : {Design{2, 700.0, 1.0, 0.0}, Design{3, 3000.0, 0.0, 0.0}, Design{4, 150.0, 0.0, 0.0}}) {
        Bq q;
        q.set(d, FS);
        EXPECT_NEAR(q.b0, 1.0, 1e-12);
        EXPECT_NEAR(q.b1, q.a1, 1e-12);
        EXPECT_NEAR(q.b2, q.a2, 1e-12);
    }
    // A peaking section boosts its centre by its gain.
    Bq pk;
    pk.set({2, 2000.0, 1.0, 6.0}, FS);
    EXPECT_NEAR(sig::db(pk.magnitude(FS, 2000.0)), 6.0, 0.01);
}

TEST(AmpDesign, ToneStackPassesSignalAndIsNormalisedWhenCentred) {
    const StackParts crunch{470e-12, 22e-9, 22e-9, 220e3, 1e6, 22e3, 33e3};
    const StackCoefs zero = stack_analog(crunch, 0.0, 0.0, 0.0);
    EXPECT_NEAR(zero[1], 470e-12 * 22e3 + 22e-9 * 22e3, 1e-15);
    const double g = stack_norm(crunch);
    const StackCoefs k = stack_analog(crunch, bass_taper(0.5), 0.5, 0.5);
    double sum = 0.0;
    for (int i = 0; i < 30; ++i) {
        const double w = 2.0 * std::numbers::pi * 200.0 * std::pow(10.0, i / 29.0);
        const double num = std::hypot(k[0] - k[2] * w * w, k[1] * w - k[3] * w * w * w);
        const double den = std::hypot(k[4] - k[6] * w * w, k[5] * w - k[7] * w * w * w);
        sum += std::pow(g * num / den, 2.0);
    }
    EXPECT_NEAR(sum / 30.0, 1.0, 1e-9);
    EXPECT_NEAR(bass_taper(0.5), 1.0 / 11.0, 1e-12);
}

TEST(AmpCabinet, ResponsesAreDeterministicShapedAndNormalised) {
    static constexpr double trim[6] = {0.0, 1.36, 1.13, -2.06, 0.23, -0.64};
    for (std::size_t cab = 0; cab < 6; ++cab) {
        SCOPED_TRACE(cab);
        const auto close = cab_ir(cab, 0, FS), off = cab_ir(cab, 1, FS);
        ASSERT_EQ(close.size(), 1440u);
        EXPECT_EQ(cab_ir(cab, 0, 96000.0).size(), 2880u);
        EXPECT_EQ(cab_ir(cab, 0, FS), close);
        EXPECT_NE(close, off);
        double s = 0.0;
        for (int k = 0; k < 24; ++k) s += std::pow(10.0, response_db(close, 200.0 * std::pow(10.0, k / 23.0), FS) / 10.0);
        EXPECT_NEAR(10.0 * std::log10(s / 24.0), trim[cab], 0.01);
        if (cab == 0) continue;
        // Speakers roll off: 9 kHz well below the mids, and the off-axis
        // microphone hears less top than the close one.
        EXPECT_LT(response_db(close, 9000.0, FS) - response_db(close, 1000.0, FS), -12.0);
        EXPECT_LT(response_db(off, 4500.0, FS), response_db(close, 4500.0, FS) - 3.0);
        for (std::size_t other = cab + 1; other < 6; ++other) EXPECT_NE(close, cab_ir(other, 0, FS));
    }
    // The closed cabinet's low cut.
    const auto c = cab_ir(3, 0, FS);
    EXPECT_LT(response_db(c, 35.0, FS), response_db(c, 200.0, FS) - 10.0);
}

TEST(AmpCabinet, ConvolutionEqualsDirectConvolutionWithNoDelay) {
    fft::Real fft(2 * CabKernel::P);
    const auto h0 = sig::noise(1440, 0.3, 7), h1 = sig::noise(1440, 0.3, 8);
    const CabKernel k = CabKernel::make(h0, h1, fft);
    CabConvolver conv = CabConvolver::make(k);
    const auto x = sig::noise(6000, 0.5, 9);
    std::vector<float> y0(x.size()), y1(x.size());
    // Odd chunk sizes, as a host may give them.
    for (std::size_t at = 0, step = 37; at < x.size(); at += step, step = step % 64 + 11) {
        const std::size_t n = std::min(step, x.size() - at);
        conv.process(k, fft, x.data() + at, y0.data() + at, y1.data() + at, n);
    }
    double err = 0.0, ref = 0.0;
    for (std::size_t t = 0; t < x.size(); ++t) {
        double a = 0.0, b = 0.0;
        for (std::size_t j = 0; j < h0.size() && j <= t; ++j) {
            a += static_cast<double>(h0[j]) * x[t - j];
            b += static_cast<double>(h1[j]) * x[t - j];
        }
        err += std::pow(y0[t] - a, 2.0) + std::pow(y1[t] - b, 2.0);
        ref += a * a + b * b;
    }
    EXPECT_LT(10.0 * std::log10(err / ref), -100.0);
}

// The amp through a cabinet is the amp without one convolved directly with
// the cabinet's response (close or off-axis microphone), with no delay.
TEST(AmpCabinet, AmpThroughACabinetIsTheDryAmpConvolved) {
    for (const double fs : {48000.0, 96000.0}) {
        for (const float mic : {0.0f, 1.0f}) {
            SCOPED_TRACE(std::to_string(fs) + " mic " + std::to_string(mic));
            AmpParams p;
            p.gate_db = -100.0f;
            p.mic = mic;
            const auto render = [&](Cab cab) {
                AmpParams q = p;
                q.cab = cab;
                AmpState st(static_cast<std::uint32_t>(fs));
                auto l = sig::noise(6000, 0.3, 9), r = l;
                // Odd chunk sizes, as a host may give them.
                for (std::size_t at = 0, step = 37; at < l.size(); at += step, step = step % 300 + 53)
                    st.process(q, l.data() + at, r.data() + at, std::min(step, l.size() - at));
                return l;
            };
            const auto dry = render(Cab::Off), wet = render(Cab::Closed4x12);
            const auto h = cab_ir(static_cast<std::size_t>(Cab::Closed4x12), mic == 0.0f ? 0 : 1, fs);
            double err = 0.0, ref = 0.0;
            for (std::size_t t = 0; t < dry.size(); ++t) {
                double a = 0.0;
                for (std::size_t j = 0; j < h.size() && j <= t; ++j) a += static_cast<double>(h[j]) * dry[t - j];
                err += std::pow(wet[t] - a, 2.0);
                ref += a * a;
            }
            EXPECT_LT(10.0 * std::log10(err / ref), -100.0);
        }
    }
}

TEST(AmpChain, SilenceStaysSilentAndHighGainStaysBounded) {
    Chain c = Chain::make();
    std::vector<float> in(64, 0.0f), out(64);
    ChainParams p;
    double last = 1.0;
    for (int b = 0; b < 1500; ++b) {
        c.run(AmpModel::Lead, p, in.data(), out.data(), 64, FS, 1.0, 1.0);
        last = sig::peak(out);
    }
    EXPECT_LT(last, 1e-6);
    // Modern at full gain drives stage 1 six hundred times over.
    Chain m = Chain::make();
    p.drive0 = p.drive1 = 600.0;
    p.master0 = p.master1 = 2.5;
    const auto x = sig::sine(110.0, FS, 64 * 200, 0.9);
    double peak = 0.0;
    for (std::size_t at = 0; at < x.size(); at += 64) {
        m.run(AmpModel::Modern, p, x.data() + at, out.data(), 64, FS, 1.0, 1.0);
        ASSERT_TRUE(sig::all_finite(out));
        peak = std::max(peak, sig::peak(out));
    }
    EXPECT_GT(peak, 0.05);
    EXPECT_LT(peak, 4.0);
}

// A new amp fed silence stays silent from its first sample: every voicing,
// every mode, gain and master at both ends, through the plain core and the
// processor's kernels (offline renders start the insert fully on, so a
// start-up thump would be printed into every bounce).
TEST(AmpState, NewAmpOnSilenceIsSilentFromTheFirstSample) {
    const std::size_t n = 24000;
    for (int m = 0; m < 5; ++m) {
        for (int mode = 0; mode < 3; ++mode) {
            for (float knob : {0.0f, 0.5f, 1.0f}) {
                for (bool exact : {false, true}) {
                    AmpParams p;
                    p.model = static_cast<AmpModel>(m);
                    p.stereo = static_cast<AmpStereo>(mode);
                    p.gain = p.master = knob;
                    p.level_db = 12.0f;
                    p.gate_db = -96.0f;
                    AmpState st(48000);
                    if (exact) st.use_kernels(nullptr);
                    std::vector<float> l(n, 0.0f), r(n, 0.0f);
                    for (std::size_t at = 0; at < n; at += 256)
                        st.process(p, l.data() + at, r.data() + at, std::min<std::size_t>(256, n - at));
                    const double peak = std::max(sig::peak(l), sig::peak(r));
                    EXPECT_LT(sig::db(peak + 1e-30), -90.0)
                        << amp_model_names[static_cast<std::size_t>(m)] << " " << amp_stereo_names[static_cast<std::size_t>(mode)]
                        << " knobs " << knob << (exact ? " plain core" : " kernels");
                }
            }
        }
    }
}

// Two chains run side by side give what each gives alone, to the bit, on
// the plain core and on the vector core.
TEST(AmpChain, PairRunsAsTwoChainsAlone) {
    for (const kern::Kernels* k : {static_cast<const kern::Kernels*>(nullptr), &kern::kernels()}) {
        Chain a = Chain::make(), b = Chain::make(), c = Chain::make(), d = Chain::make();
        for (Chain* ch : {&a, &b, &c, &d}) ch->use_kernels(k);
        ChainParams p;
        p.drive0 = 40.0;
        p.drive1 = 60.0;
        const auto x = sig::sine(110.0, FS, 64 * 40, 0.5), y = sig::noise(64 * 40, 0.2, 3);
        std::vector<float> oa(x.size()), ob(x.size()), oc(x.size()), od(x.size());
        for (std::size_t at = 0; at < x.size(); at += 64) {
            Chain::run_pair(a, b, AmpModel::Lead, p, x.data() + at, y.data() + at, oa.data() + at, ob.data() + at, 64,
                            FS, 1.12, 1.15);
            c.run(AmpModel::Lead, p, x.data() + at, oc.data() + at, 64, FS, 1.0, 1.0);
            d.run(AmpModel::Lead, p, y.data() + at, od.data() + at, 64, FS, 1.12, 1.15);
        }
        EXPECT_GT(sig::rms(oa), 0.01);
        EXPECT_EQ(oa, oc);
        EXPECT_EQ(ob, od);
    }
}

TEST(AmpState, ToneControlsAndCabinetShapeTheResponse) {
    AmpParams p;
    p.model = AmpModel::Clean;
    p.gain = 0.0f;
    p.cab = Cab::Off;
    p.gate_db = -100.0f;
    AmpParams hi = p, lo = p;
    hi.treble = 1.0f;
    lo.treble = 0.0f;
    EXPECT_GT(amp_gain_db(hi, 3000.0) - amp_gain_db(lo, 3000.0), 6.0);
    hi = lo = p;
    hi.bass = 1.0f;
    lo.bass = 0.0f;
    EXPECT_GT(amp_gain_db(hi, 80.0) - amp_gain_db(lo, 80.0), 6.0);
    // The level control is a plain gain.
    AmpParams loud = p;
    loud.level_db = 6.0f;
    EXPECT_NEAR(amp_gain_db(loud, 500.0) - amp_gain_db(p, 500.0), 6.0, 0.05);
    // A closed cabinet takes the top away; the off-axis microphone more so.
    AmpParams cab = p;
    cab.cab = Cab::Closed4x12;
    cab.mic = 0.0f;
    const double close_top = amp_gain_db(cab, 8000.0) - amp_gain_db(cab, 1000.0);
    EXPECT_LT(close_top, amp_gain_db(p, 8000.0) - amp_gain_db(p, 1000.0) - 12.0);
    cab.mic = 1.0f;
    EXPECT_LT(amp_gain_db(cab, 4500.0) - amp_gain_db(cab, 1000.0),
              [&] {
                  AmpParams c0 = cab;
                  c0.mic = 0.0f;
                  return amp_gain_db(c0, 4500.0) - amp_gain_db(c0, 1000.0);
              }() - 3.0);
}

TEST(AmpState, GateClosesBelowItsThresholdAfterTheHold) {
    AmpParams p;
    p.model = AmpModel::Clean;
    p.cab = Cab::Off;
    const auto run = [](const AmpParams& s, double amp) {
        AmpState st(48000);
        auto l = sig::sine(440.0, FS, 48128, amp), r = l;
        for (std::size_t at = 0; at < l.size(); at += 512) st.process(s, l.data() + at, r.data() + at, 512);
        return sig::rms(l, 43000, 48128);
    };
    p.gate_db = -90.0f;
    EXPECT_GT(run(p, 0.0001), 1e-6);  // -80 dBFS passes an open gate
    p.gate_db = 0.0f;
    EXPECT_EQ(run(p, 0.1), 0.0);  // -20 dBFS: closed after 40 ms, faded out
}

TEST(AmpState, ModesAndModelChanges) {
    AmpParams p;
    const auto x = sig::sine(196.0, FS, 48000, 0.3);
    const auto run = [](AmpState& st, const AmpParams& s, std::vector<float>& r, std::size_t from, std::size_t to,
                          std::vector<float>& l) {
        for (std::size_t at = from; at < to; at += 512) st.process(s, l.data() + at, r.data() + at, 512);
    };
    {
        AmpState st(48000);
        auto l = x, r = x;
        for (std::size_t i = 0; i < r.size(); ++i) r[i] *= 0.5f;
        run(st, p, r, 0, 24064, l);
        for (std::size_t i = 0; i < 24064; ++i) ASSERT_EQ(l[i], r[i]);  // mono: both sides the same
        p.stereo = AmpStereo::Double;
        std::vector<float> l2(x.begin(), x.end()), r2 = l2;
        AmpState d(48000);
        run(d, p, r2, 0, 24064, l2);
        double diff = 0.0;
        for (std::size_t i = 12000; i < 24064; ++i) diff += std::pow(l2[i] - r2[i], 2.0);
        EXPECT_GT(std::sqrt(diff / 12064.0), 0.1 * sig::rms(l2, 12000, 24064));  // double: two different sides
    }
    // A model change mid-note crossfades: no step larger than the steady
    // signal's own.
    AmpState st(48000);
    AmpParams a;
    a.model = AmpModel::Clean;
    auto l = x, r = x;
    run(st, a, r, 0, 24064, l);
    a.model = AmpModel::Lead;
    run(st, a, r, 24064, 47616, l);
    const auto steps = [&l](std::size_t from, std::size_t to) {
        double m = 0.0;
        for (std::size_t i = from; i < to; ++i) m = std::max(m, static_cast<double>(std::fabs(l[i] - l[i - 1])));
        return m;
    };
    const double steady = std::max(steps(12000, 24000), steps(40000, 47616));
    EXPECT_LE(steps(24064, 24064 + 1440), 1.2 * steady);
    // Non-finite input never comes out.
    std::vector<float> bad(512, std::nanf("")), bad_r = bad;
    st.process(a, bad.data(), bad_r.data(), 512);
    EXPECT_TRUE(sig::all_finite(bad));
}

namespace {

// A short guitar-like phrase: plucked notes (decaying harmonics with a bright
// attack), a strummed chord and a muted chug, then a fading tail.
std::vector<float> phrase(double fs, std::size_t n) {
    std::vector<float> v(n, 0.0f);
    struct Note {
        double at, hz, amp, decay;
    };
    static constexpr Note notes[] = {{0.0, 82.41, 0.5, 3.0},    {0.03, 196.0, 0.3, 5.0}, {0.045, 246.9, 0.25, 5.0},
                                     {0.06, 329.6, 0.25, 6.0}, {0.09, 110.0, 0.6, 30.0}, {0.12, 440.0, 0.2, 8.0}};
    for (const Note& note : notes) {
        const auto from = static_cast<std::size_t>(note.at * fs);
        for (std::size_t i = from; i < n; ++i) {
            const double t = static_cast<double>(i - from) / fs;
            double s = 0.0;
            for (int k = 1; k <= 10; ++k)
                s += std::sin(2.0 * std::numbers::pi * note.hz * k * t) / k * std::exp(-t * note.decay * (1.0 + 0.3 * k));
            v[i] += static_cast<float>(note.amp * s);
        }
    }
    return v;
}

// The amp's output for the phrase through one core build (none: the plain core).
std::pair<std::vector<float>, std::vector<float>> render(const AmpParams& p, double fs, const std::vector<float>& x,
                                                         const kern::Kernels* k) {
    AmpState st(static_cast<std::uint32_t>(fs));
    st.use_kernels(k);
    auto l = x, r = x;
    for (std::size_t i = 0; i < r.size(); ++i) r[i] *= 0.8f;  // stereo: a different right side
    for (std::size_t at = 0; at < l.size(); at += 512) {
        const std::size_t c = std::min<std::size_t>(512, l.size() - at);
        st.process(p, l.data() + at, r.data() + at, c);
    }
    return {l, r};
}

double null_db(const std::vector<float>& a, const std::vector<float>& ref) {
    double err = 0.0, e = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        err += std::pow(static_cast<double>(a[i]) - ref[i], 2.0);
        e += static_cast<double>(ref[i]) * ref[i];
    }
    return 10.0 * std::log10(std::max(err, 1e-300) / std::max(e, 1e-300));
}

}  // namespace

// The vector cores (the baseline build and this processor's) against the
// plain one-sample-at-a-time core: every factory preset nulls below -120 dB
// of its output over a phrase (every eighth also at 96 kHz), each base also
// in another stereo mode, and renders the same bits twice.
TEST(AmpKernels, VectorCoresNullAgainstThePlainCore) {
    const auto presets = factory_presets();
#if defined(TDL_SANITIZED)
    const std::size_t step = 32;  // the sanitizers run the plain core slowly
#else
    const std::size_t step = 1;
#endif
    double worst = -400.0;
    for (const double fs : {48000.0, 96000.0}) {
        const auto x = phrase(fs, static_cast<std::size_t>(0.15 * fs));
        for (std::size_t i = 0; i < presets.size(); i += (fs == 48000.0 ? step : 8 * step)) {
            AmpParams p = presets[i].settings;
            // Every base also in another stereo mode.
            if (i % 3 == 1) p.stereo = AmpStereo::Stereo;
            if (i % 3 == 2) p.stereo = AmpStereo::Double;
            SCOPED_TRACE(presets[i].name + " " + amp_stereo_names[static_cast<std::size_t>(p.stereo)] + " " +
                         std::to_string(fs));
            const auto ref = render(p, fs, x, nullptr);
            ASSERT_GT(sig::rms(ref.first, 0, ref.first.size()), 1e-3);
            for (const kern::Kernels* k : {&kern::kernels(), &kern::baseline()}) {
                // The baseline build (where it is not this processor's) on every fourth.
                if (k != &kern::kernels() && i % 4 != 0) continue;
                SCOPED_TRACE(k->name);
                const auto fast = render(p, fs, x, k);
                EXPECT_LT(null_db(fast.first, ref.first), -120.0);
                worst = std::max({worst, null_db(fast.first, ref.first), null_db(fast.second, ref.second)});
                EXPECT_LT(null_db(fast.second, ref.second), -120.0);
                if (i % 8 != 0) continue;
                const auto again = render(p, fs, x, k);
                EXPECT_EQ(again.first, fast.first);
                EXPECT_EQ(again.second, fast.second);
            }
        }
    }
    std::printf("worst null %.1f dB\n", worst);
}

// Steps closer together than the antiderivative's difference can take: a
// very quiet tone keeps every shaper, preamp and power stage, a few
// millionths apart from one oversampled sample to the next, and a loud burst
// in its middle mixes close and far steps within one vector. Each voicing,
// alone and as a pair, through each vector build, nulls against the plain
// core below -120 dB of its output.
TEST(AmpKernels, CloseStepsNullAgainstThePlainCore) {
    const std::size_t n = 64 * 150;
    auto x = sig::sine(97.0, FS, n, 2e-5);
    const auto burst = sig::sine(330.0, FS, n, 0.3);
    for (std::size_t i = n / 3; i < n / 2; ++i) x[i] += burst[i];
    const auto y = sig::sine(131.0, FS, n, 3e-5);
    for (int m = 0; m < 5; ++m) {
        const auto model = static_cast<AmpModel>(m);
        ChainParams p;
        p.drive0 = p.drive1 = drive_range(model).first;
        p.master0 = p.master1 = master_range(model).first;
        // The plain core, one chain per input.
        std::vector<float> ra(n), rb(n);
        {
            Chain a = Chain::make(), b = Chain::make();
            a.use_kernels(nullptr);
            b.use_kernels(nullptr);
            for (std::size_t at = 0; at < n; at += 64) {
                a.run(model, p, x.data() + at, ra.data() + at, 64, FS, 1.0, 1.0);
                b.run(model, p, y.data() + at, rb.data() + at, 64, FS, 1.1, 1.1);
            }
        }
        ASSERT_GT(sig::rms(ra, 0, n / 3), 1e-7) << amp_model_names[static_cast<std::size_t>(m)];
        for (const kern::Kernels* k : {&kern::kernels(), &kern::baseline()}) {
            SCOPED_TRACE(std::string(amp_model_names[static_cast<std::size_t>(m)]) + " " + k->name);
            Chain a = Chain::make(), b = Chain::make(), c = Chain::make();
            for (Chain* ch : {&a, &b, &c}) ch->use_kernels(k);
            std::vector<float> oa(n), ob(n), oc(n);
            for (std::size_t at = 0; at < n; at += 64) {
                Chain::run_pair(a, b, model, p, x.data() + at, y.data() + at, oa.data() + at, ob.data() + at, 64, FS,
                                1.1, 1.1);
                c.run(model, p, x.data() + at, oc.data() + at, 64, FS, 1.0, 1.0);
            }
            // The quiet parts alone, and the whole.
            const std::vector<float> qa(oa.begin(), oa.begin() + n / 3), qr(ra.begin(), ra.begin() + n / 3);
            EXPECT_LT(null_db(qa, qr), -120.0);
            EXPECT_LT(null_db(oa, ra), -120.0);
            EXPECT_LT(null_db(ob, rb), -120.0);
            EXPECT_LT(null_db(oc, ra), -120.0);
        }
    }
}
