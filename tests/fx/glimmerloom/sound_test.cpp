// Glimmerloom's sound, measured: the amplifier's harmonics and tone controls,
// the cabinets' responses, the lo-fi band limits, the drive pedal, the
// modulation, the user's impulse response as a null test, and impulse files
// refused as the loader reads them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "fx/glimmerloom/amp.hpp"
#include "fx/glimmerloom/chain.hpp"
#include "fx/glimmerloom/insert.hpp"
#include "fx/glimmerloom/lofi.hpp"
#include "fx/insert.hpp"
#include "fx/space/insert.hpp"
#include "signal.hpp"

using glimmerloom::GlimmerloomParams;
using glimmerloom::GlimmerloomState;

namespace {

constexpr double GLIMMER_SOUND_FS = 48000.0;

// Every section off, no room, compressor or gate; only the output stage stays.
GlimmerloomParams bare() {
    GlimmerloomParams p;
    p.amp = 0;
    p.comp = 0;
    p.room = 0;
    p.mod_on = 0;
    p.delay_on = 0;
    p.verb_on = 0;
    p.width = 1;
    return p;
}

// Runs the chain over the signal (the same on both channels unless `right` is given).
sig::Stereo run(GlimmerloomState& st, const GlimmerloomParams& p, std::vector<float> left,
                std::vector<float> right = {}) {
    if (right.empty()) right = left;
    for (std::size_t i = 0; i < left.size(); i += 256) {
        const std::size_t n = std::min<std::size_t>(256, left.size() - i);
        st.chunk(p, left.data() + i, right.data() + i, n, 120.0);
    }
    return {std::move(left), std::move(right)};
}

sig::Stereo run(const GlimmerloomParams& p, std::vector<float> in) {
    auto st = GlimmerloomState::for_params(48000, nullptr, p);
    return run(*st, p, std::move(in));
}

// Harmonic distortion: energy of harmonics 2..8 over the fundamental, as a ratio.
double thd(const std::vector<float>& v, double f0, std::size_t from) {
    const double a1 = sig::amplitude_at(v, f0, GLIMMER_SOUND_FS, from);
    double h = 0;
    for (int k = 2; k <= 8; ++k) h += std::pow(sig::amplitude_at(v, f0 * k, GLIMMER_SOUND_FS, from), 2);
    return std::sqrt(h) / a1;
}

double band_db(const std::vector<float>& v, double lo, double hi, std::size_t from, std::size_t n) {
    return 10.0 * std::log10(sig::band_energy(v, lo, hi, GLIMMER_SOUND_FS, from, n) / (hi - lo) + 1e-30);
}

}  // namespace

TEST(GlimmerAmp, GainAndModelAddHarmonicsAndTheOutputIsMono) {
    struct Case {
        float amp, gain;
    };
    std::vector<double> distortion;
    for (const Case c : {Case{2, 0.05f}, Case{2, 0.9f}, Case{4, 0.9f}}) {
        GlimmerloomParams p = bare();
        p.amp = c.amp;
        p.amp_gain = c.gain;
        p.cab = 0;
        const auto in = sig::sine(220.0, GLIMMER_SOUND_FS, 24000, 0.3);
        auto right = sig::sine(330.0, GLIMMER_SOUND_FS, 24000, 0.3);  // ignored: the amp sums to mono first
        auto st = GlimmerloomState::for_params(48000, nullptr, p);
        const auto out = run(*st, p, in, right);
        ASSERT_TRUE(sig::all_finite(out.l));
        EXPECT_EQ(out.l, out.r);
        EXPECT_GT(sig::rms(out.l, 12000), 1e-3);
        distortion.push_back(thd(out.l, 220.0, 12000));
    }
    // Clean at low gain is nearly clean; more gain and Crunch add harmonics.
    EXPECT_LT(distortion[0], 0.05);
    EXPECT_GT(distortion[1], 2 * distortion[0]);
    EXPECT_GT(distortion[2], distortion[1]);
    EXPECT_GT(distortion[2], 0.2);
}

TEST(GlimmerAmp, EveryModelSoundsAtNinetySixKilohertzAsAtFortyEight) {
    // The fundamental and harmonics 2..5 of a 220 Hz tone through the amp
    // alone (no cabinet), in dB, at one rate.
    const auto partials = [](std::size_t model, float gain, double fs) {
        glimmerloom_amp::GuitarAmp amp(static_cast<std::uint32_t>(fs));
        const glimmerloom_amp::AmpSettings s{gain, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f};
        const auto len = static_cast<std::size_t>(fs);
        std::vector<float> in = sig::sine(220.0, fs, len, 0.3), l(len), r(len);
        for (std::size_t i = 0; i < len; i += 256)
            amp.process(model, 0, s, in.data() + i, l.data() + i, r.data() + i, std::min<std::size_t>(256, len - i));
        std::vector<double> db;
        for (int k = 1; k <= 5; ++k) db.push_back(sig::db(sig::amplitude_at(l, 220.0 * k, fs, len / 2) + 1e-12));
        return db;
    };
    for (std::size_t model = 0; model < 4; ++model)
        for (const float gain : {0.05f, 0.9f}) {
            SCOPED_TRACE(testing::Message() << "model " << model << ", gain " << gain);
            const auto a = partials(model, gain, 48000.0), b = partials(model, gain, 96000.0);
            EXPECT_NEAR(b[0], a[0], 0.3);
            // Harmonics well above the noise floor keep their level.
            for (std::size_t k = 1; k < a.size(); ++k)
                if (a[k] > a[0] - 50.0) {
                    EXPECT_NEAR(b[k], a[k], 1.5) << "harmonic " << k + 1;
                }
        }
}

TEST(GlimmerAmp, TrebleAndBassKnobsShapeTheResponse) {
    auto level = [](float bass, float treble, double hz) {
        GlimmerloomParams p = bare();
        p.amp = 2;
        p.amp_gain = 0.05f;
        p.cab = 0;
        p.amp_bass = bass;
        p.amp_treble = treble;
        const auto out = run(p, sig::sine(hz, GLIMMER_SOUND_FS, 24000, 0.05));
        return sig::amplitude_at(out.l, hz, GLIMMER_SOUND_FS, 12000);
    };
    EXPECT_GT(sig::db(level(0.5f, 1.0f, 3000.0) / level(0.5f, 0.0f, 3000.0)), 6.0);
    EXPECT_GT(sig::db(level(1.0f, 0.5f, 100.0) / level(0.0f, 0.5f, 100.0)), 6.0);
}

TEST(GlimmerAmp, CabinetsRollOffTheTopAndTheMicsDiffer) {
    // Mean level in dB of a response over a band, from its transform.
    auto band = [](const std::vector<float>& h, double lo, double hi) {
        double sum = 0;
        int count = 0;
        for (double f = lo; f <= hi; f *= 1.05, ++count) {
            double re = 0, im = 0;
            for (std::size_t i = 0; i < h.size(); ++i) {
                re += h[i] * std::cos(2 * sig::PI * f * i / GLIMMER_SOUND_FS);
                im -= h[i] * std::sin(2 * sig::PI * f * i / GLIMMER_SOUND_FS);
            }
            sum += 10 * std::log10(re * re + im * im + 1e-30);
        }
        return sum / count;
    };
    for (std::size_t cab = 1; cab <= 3; ++cab) {
        const auto pair = glimmerloom_amp::cab_pair(cab, GLIMMER_SOUND_FS);
        for (const auto& h : pair) {
            ASSERT_EQ(h.size(), static_cast<std::size_t>(0.045 * GLIMMER_SOUND_FS));
            const double mids = band(h, 500, 3000);
            EXPECT_GT(mids - band(h, 9000, 16000), 15.0) << cab;
            EXPECT_GT(mids - band(h, 25, 45), 6.0) << cab;
            // The room tail decays: the last fifth is far below the start.
            EXPECT_LT(sig::rms(h, h.size() * 4 / 5), 0.05 * sig::rms(h, 0, h.size() / 5)) << cab;
        }
        EXPECT_NE(pair[0], pair[1]);
    }
    // Through the chain: the cabinet removes most of the top of a noise burst.
    auto top = [](float cab, float mic) {
        GlimmerloomParams p = bare();
        p.amp = 1;
        p.amp_gain = 0.1f;
        p.cab = cab;
        p.mic = mic;
        const auto out = run(p, sig::noise(16384, 0.05));
        return band_db(out.l, 7000, 12000, 8192, 8192) - band_db(out.l, 500, 2000, 8192, 8192);
    };
    EXPECT_LT(top(3, 0.0f), top(0, 0.0f) - 12.0);
    EXPECT_GT(std::fabs(top(2, 0.0f) - top(2, 1.0f)), 0.5);
}

TEST(GlimmerAmp, ModelChangeFadesOutAndIn) {
    glimmerloom_amp::GuitarAmp amp(48000);
    const glimmerloom_amp::AmpSettings s{0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f};
    auto in = sig::sine(220.0, GLIMMER_SOUND_FS, 9600, 0.3);
    std::vector<float> l(in.size()), r(in.size());
    for (std::size_t i = 0; i < 4800; i += 64) amp.process(1, 0, s, in.data() + i, l.data() + i, r.data() + i, 64);
    for (std::size_t i = 4800; i < 9600; i += 64) amp.process(3, 0, s, in.data() + i, l.data() + i, r.data() + i, 64);
    // One silent sample right after the 288-sample fade out, then the fade in.
    EXPECT_EQ(l[4800 + 288], 0.0f);
    EXPECT_LT(sig::peak(l, 4800 + 250, 4800 + 330), 0.3 * sig::peak(l, 4000, 4800));
    EXPECT_GT(sig::peak(l, 6000, 9600), 0.01);
}

TEST(GlimmerLofi, TelephoneLimitsTheBandAndMixZeroIsDry) {
    GlimmerloomParams p = bare();
    p.lofi_on = 1;
    p.lofi_type = 3;
    p.lofi_noise = 0;
    p.lofi_wobble = 0;
    const auto out = run(p, sig::noise(16384, 0.2));
    const double mid = band_db(out.l, 800, 2000, 8192, 8192);
    EXPECT_GT(mid - band_db(out.l, 40, 120, 8192, 8192), 15.0);
    EXPECT_GT(mid - band_db(out.l, 7000, 12000, 8192, 8192), 15.0);

    glimmerloom_odd::Lofi unit(GLIMMER_SOUND_FS);
    glimmerloom_odd::LofiControls c;
    c.kind = 7;
    c.mix = 0.0f;
    auto l = sig::noise(4800, 0.3), r = sig::noise(4800, 0.3, 99);
    const auto l0 = l, r0 = r;
    unit.process(c, l.data(), r.data(), l.size());
    for (std::size_t i = 2400; i < l.size(); ++i) {
        ASSERT_NEAR(l[i], l0[i], 1e-6f) << i;
        ASSERT_NEAR(r[i], r0[i], 1e-6f) << i;
    }
}

TEST(GlimmerLofi, NoiseLayerAndHoldAreAudible) {
    // Radio with noise: silence in, hiss and static out.
    glimmerloom_odd::Lofi unit(GLIMMER_SOUND_FS);
    glimmerloom_odd::LofiControls c;
    c.kind = 0;
    c.noise = 1.0f;
    std::vector<float> l(9600, 0.0f), r(9600, 0.0f);
    unit.process(c, l.data(), r.data(), l.size());
    EXPECT_GT(sig::rms(l, 4800), 1e-3);
    // Telephone holds at 8 kHz less the amount: a 1 kHz tone gains images near the hold rate.
    glimmerloom_odd::Lofi tel(GLIMMER_SOUND_FS);
    c.kind = 3;
    c.noise = 0.0f;
    c.amount = 0.0f;
    auto tl = sig::sine(1000.0, GLIMMER_SOUND_FS, 19200, 0.3), tr = tl;
    tel.process(c, tl.data(), tr.data(), tl.size());
    EXPECT_GT(sig::amplitude_at(tl, 7000.0, GLIMMER_SOUND_FS, 9600), 0.01 * sig::amplitude_at(tl, 1000.0, GLIMMER_SOUND_FS, 9600));
}

TEST(GlimmerDrive, ShapesAndBlendZeroReturnsTheDryInput) {
    GlimmerloomParams p = bare();
    p.drive_on = 1;
    p.drive = 1;
    for (float type : {0.0f, 1.0f, 2.0f, 3.0f}) {
        p.drive_type = type;
        const auto out = run(p, sig::sine(220.0, GLIMMER_SOUND_FS, 24000, 0.3));
        ASSERT_TRUE(sig::all_finite(out.l));
        EXPECT_GT(thd(out.l, 220.0, 12000), 0.05) << type;
        // The level match keeps the loudness near the dry signal's.
        EXPECT_NEAR(sig::db(sig::rms(out.l, 12000) / (0.3 / std::sqrt(2.0))), 0.0, 3.0) << type;
    }
    glimmerloom::Drive d = glimmerloom::Drive::make();
    p.drive_mix = 0;
    auto l = sig::sine(220.0, GLIMMER_SOUND_FS, 48000, 0.3), r = l;
    const auto dry = l;
    for (std::size_t i = 0; i < l.size(); i += 256)
        d.process(p, 1.0, GLIMMER_SOUND_FS, l.data() + i, r.data() + i, std::min<std::size_t>(256, l.size() - i));
    for (std::size_t i = 38400; i < l.size(); ++i) ASSERT_NEAR(l[i], dry[i], 1e-6f) << i;
}

// The swell ducks an attack within 2 ms and brings it back along the square
// of a ramp that takes the swell time; the amount sets how deep the dip goes.
TEST(GlimmerSwell, AnAttackFadesInOverTheSwellTimeAlongASquareLaw) {
    struct Case {
        float amount, ms;
    };
    for (const Case c : {Case{1.0f, 300.0f}, Case{1.0f, 1200.0f}, Case{0.5f, 600.0f}}) {
        GlimmerloomParams p = bare();
        p.swell = c.amount;
        p.swell_ms = c.ms;
        const std::size_t onset = 9600;  // 0.2 s of silence first
        const std::size_t n = onset + std::size_t(GLIMMER_SOUND_FS * (c.ms / 1000.0 + 0.3));
        std::vector<float> l(n, 0.0f);
        const auto tone = sig::sine(1000.0, GLIMMER_SOUND_FS, n - onset, 0.5);
        std::copy(tone.begin(), tone.end(), l.begin() + std::ptrdiff_t(onset));
        std::vector<float> r = l;
        glimmerloom::Texture t = glimmerloom::Texture::make(GLIMMER_SOUND_FS);
        for (std::size_t i = 0; i < n; i += 256) t.swell(p, GLIMMER_SOUND_FS, l.data() + i, r.data() + i, std::min<std::size_t>(256, n - i));
        ASSERT_TRUE(sig::all_finite(l));
        // the gain a 2 ms window shows, the ramp counted from the end of the 2 ms dip
        const auto gain_at = [&](double ms_after_dip) {
            const auto from = onset + std::size_t(GLIMMER_SOUND_FS * (2.0 + ms_after_dip) / 1000.0);
            return sig::peak(l, from - 48, from + 48) / 0.5;
        };
        const double floor = 1.0 - c.amount;
        EXPECT_NEAR(gain_at(1.0), floor, 0.03) << c.ms << ": the attack is taken down at once";
        EXPECT_NEAR(gain_at(c.ms / 2), floor + c.amount * 0.25, 0.04) << c.ms << ": halfway up the ramp, a quarter of the way back";
        EXPECT_NEAR(gain_at(c.ms * 0.8), floor + c.amount * 0.64, 0.04) << c.ms;
        EXPECT_NEAR(gain_at(c.ms + 20), 1.0, 0.01) << c.ms << ": whole again after the swell time";
        EXPECT_EQ(std::vector<float>(r.begin(), r.end()), l) << "both sides alike";
    }
    // no swell: the stage passes the signal untouched
    GlimmerloomParams p = bare();
    p.swell = 0;
    auto l = sig::sine(1000.0, GLIMMER_SOUND_FS, 4800, 0.5), r = l;
    const auto dry = l;
    glimmerloom::Texture t = glimmerloom::Texture::make(GLIMMER_SOUND_FS);
    t.swell(p, GLIMMER_SOUND_FS, l.data(), r.data(), 256);
    EXPECT_TRUE(std::equal(dry.begin(), dry.begin() + 256, l.begin()));
}

TEST(GlimmerModulation, TremoloSwingsAtItsRateAndVibratoBendsThePitch) {
    GlimmerloomParams p = bare();
    p.mod_on = 1;
    p.mod_type = 4;  // Tremolo
    p.mod_rate = 4;
    p.mod_depth = 1;
    p.mod_mix = 1;
    p.mod_width = 0;
    const auto out = run(p, sig::sine(1000.0, GLIMMER_SOUND_FS, 48000, 0.3));
    // Envelope per 5 ms window over the second half: deep and periodic at 4 Hz.
    std::vector<float> env;
    for (std::size_t i = 24000; i + 240 <= out.l.size(); i += 240) env.push_back(static_cast<float>(sig::peak(out.l, i, i + 240)));
    const auto [lo, hi] = std::minmax_element(env.begin(), env.end());
    EXPECT_LT(*lo, 0.15 * *hi);
    const double at4 = sig::amplitude_at(env, 4.0, 200.0), at9 = sig::amplitude_at(env, 9.0, 200.0);
    EXPECT_GT(at4, 4 * at9);

    p.mod_type = 1;  // Vibrato
    p.mod_rate = 5;
    const auto vib = run(p, sig::sine(1000.0, GLIMMER_SOUND_FS, 48000, 0.3));
    // Zero-crossing periods swing by a few percent around 48 samples.
    std::vector<double> periods;
    double last = -1;
    for (std::size_t i = 24001; i < vib.l.size(); ++i)
        if (vib.l[i - 1] < 0 && vib.l[i] >= 0) {
            const double x = (i - 1) + vib.l[i - 1] / (vib.l[i - 1] - vib.l[i]);
            if (last >= 0) periods.push_back(x - last);
            last = x;
        }
    const auto [pmin, pmax] = std::minmax_element(periods.begin(), periods.end());
    EXPECT_GT(*pmax - *pmin, 1.5);
    EXPECT_LT(*pmax - *pmin, 12.0);

    p.mod_on = 0;  // off: only the output stage acts on a mono signal
    const auto in = sig::sine(1000.0, GLIMMER_SOUND_FS, 4800, 0.3);
    const auto off = run(p, in);
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(off.l[i], in[i], 1e-6f);
}

TEST(GlimmerChain, UserImpulseResponseConvolvesExactly) {
    // A response of a delayed, scaled click: the chain delays the signal by it.
    std::vector<std::vector<float>> ir{std::vector<float>(2000, 0.0f)};
    ir[0][100] = 0.5f;
    GlimmerloomParams p = bare();
    p.cab = 4;
    auto st = GlimmerloomState::for_params(48000, &ir, p);
    ASSERT_TRUE(st->has_user_ir());
    const auto in = sig::noise(9600, 0.4);
    const auto out = run(*st, p, in);
    double err = 0, ref = 0;
    for (std::size_t i = 100; i < in.size(); ++i) {
        // The response is normalised to unit energy: the click becomes 1.
        err += std::pow(out.l[i] - in[i - 100], 2);
        ref += std::pow(in[i - 100], 2);
    }
    EXPECT_LT(sig::db(std::sqrt(err / ref)), -100.0);
    for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(out.l[i], 0.0f);

    // A silent file gives no response: "Your IR" then passes the signal.
    std::vector<std::vector<float>> silent{std::vector<float>(2000, 0.0f)};
    auto quiet = GlimmerloomState::for_params(48000, &silent, p);
    EXPECT_FALSE(quiet->has_user_ir());
    const auto passed = run(*quiet, p, in);
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(passed.l[i], in[i], 1e-6f);
}

TEST(GlimmerChain, OutputStageWidensTheSideAndClipsSoftly) {
    GlimmerloomParams p = bare();
    auto l = sig::sine(500.0, GLIMMER_SOUND_FS, 4800, 0.2), r = sig::sine(500.0, GLIMMER_SOUND_FS, 4800, 0.1);
    auto st = GlimmerloomState::for_params(48000, nullptr, p);
    const auto out = run(*st, p, l, r);
    // mid 0.15, side 0.05 x 1.15
    EXPECT_NEAR(sig::amplitude_at(out.l, 500.0, GLIMMER_SOUND_FS, 2400), 0.15 + 0.0575, 2e-3);
    EXPECT_NEAR(sig::amplitude_at(out.r, 500.0, GLIMMER_SOUND_FS, 2400), 0.15 - 0.0575, 2e-3);
    const auto loud = run(p, sig::sine(500.0, GLIMMER_SOUND_FS, 4800, 4.0));
    EXPECT_LT(sig::peak(loud.l), 1.5);
    EXPECT_GT(sig::peak(loud.l), 1.2);
}

TEST(GlimmerChain, DefaultAndFreshSettingsPlayAndPublishTheirMeters) {
    for (const GlimmerloomParams& p : {GlimmerloomParams{}, GlimmerloomParams::fresh()}) {
        auto st = GlimmerloomState::for_params(48000, nullptr, p);
        st->insert_id = 77;
        auto in = sig::sine(196.0, GLIMMER_SOUND_FS, 24000, 0.3);
        for (std::size_t i = 12000; i < in.size(); ++i) in[i] = 0.0f;
        const auto out = run(*st, p, in);
        ASSERT_TRUE(sig::all_finite(out.l));
        ASSERT_TRUE(sig::all_finite(out.r));
        EXPECT_GT(sig::rms(out.l, 4800, 12000), 0.01);
        EXPECT_GT(sig::rms(out.l, 14400, 24000), 1e-4);  // delay and reverb tails
        EXPECT_NE(out.l, out.r);                          // stereo effects
        const glimmerloom::Status s = glimmerloom::status_of(77);
        EXPECT_GT(s.input, 0.0f);
        EXPECT_GT(s.output, 0.0f);
        EXPECT_GT(s.reverb, 0.0f);
        EXPECT_EQ(glimmerloom::status_of(77 + 32).output, 0.0f);  // another id, same slot
    }
}

TEST(GlimmerChain, NonFiniteInputDoesNotLockTheChain) {
    GlimmerloomParams p = GlimmerloomParams::fresh();
    p.drive_on = 1;
    p.lofi_on = 1;
    p.pitch_on = 1;
    p.dust = 0.5f;
    auto st = GlimmerloomState::for_params(48000, nullptr, p);
    auto in = sig::sine(220.0, GLIMMER_SOUND_FS, 4800, 0.3);
    in[100] = std::numeric_limits<float>::quiet_NaN();
    in[200] = std::numeric_limits<float>::infinity();
    const auto first = run(*st, p, in);
    const auto later = run(*st, p, sig::sine(220.0, GLIMMER_SOUND_FS, 24000, 0.3));
    ASSERT_TRUE(sig::all_finite(first.l));
    ASSERT_TRUE(sig::all_finite(later.l));
    EXPECT_GT(sig::rms(later.l, 12000), 0.01);
}

TEST(GlimmerInsert, ImpulseFileIsReadOnlyFromARegularFileOfBoundedSize) {
    const auto dir = std::filesystem::temp_directory_path() / ("tdl_glimmer_ir_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "folder.wav");
    const std::string fifo = (dir / "pipe.wav").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = (dir / "big.wav").string();
    std::filesystem::resize_file((std::ofstream(big), big), (std::uintmax_t{64} << 20) + 1);
    struct Case {
        std::string path, error;
    };
    for (const Case& c : {Case{(dir / "folder.wav").string(), "is a folder"},
                          Case{fifo, "is not a regular file"}, Case{"/dev/zero", "is not a regular file"},
                          Case{big, "too large"}, Case{(dir / "missing.wav").string(), ""}}) {
        GlimmerloomParams p = GlimmerloomParams::fresh();
        p.cab = 4;
        p.ir_file = c.path;
        std::string error;
        const insert::Fx fx = p;
        auto st = insert::build_state(fx, 48000, [&](const insert::ImpulseSource& s) {
            return space::load_impulse(s, 48000, &error);
        });
        EXPECT_EQ(st, nullptr) << c.path;
        EXPECT_FALSE(error.empty()) << c.path;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    // Without a file the insert builds at once.
    EXPECT_NE(insert::build_state(insert::Fx(GlimmerloomParams::fresh()), 48000, nullptr), nullptr);
    std::filesystem::remove_all(dir);
}

TEST(GlimmerChain, TheLooperAndOddSpacesSoundInTheChain) {
    // Odd Spaces on: a click leaves a room's tail after it; off, the chain is dry.
    std::vector<float> click(48000, 0.0f);
    click[100] = 0.8f;
    GlimmerloomParams dry = bare();
    GlimmerloomParams room = dry;
    room.odd_on = 1;
    room.odd_ir = 3;
    room.odd_mix = 1.0f;
    const auto wet_out = run(room, click);
    const auto dry_out = run(dry, click);
    EXPECT_LT(sig::rms(dry_out.l, 4800, 48000), 1e-6);
    EXPECT_GT(sig::rms(wet_out.l, 4800, 24000), 1e-4) << "a tail after the click";

    // The looper: a burst recorded over half a second, then played back: the
    // burst comes round again while the input is silent.
    GlimmerloomParams loop = bare();
    loop.loop_state = 1;  // Record
    auto st = GlimmerloomState::for_params(48000, nullptr, loop);
    std::vector<float> take(24000, 0.0f);
    const auto burst = sig::sine(440.0, GLIMMER_SOUND_FS, 4800, 0.5);
    std::copy(burst.begin(), burst.end(), take.begin());
    run(*st, loop, take);
    loop.loop_state = 2;  // Play
    const auto played = run(*st, loop, std::vector<float>(48000, 0.0f));
    EXPECT_GT(sig::amplitude_at(played.l, 440.0, GLIMMER_SOUND_FS, 24000 + 200, 24000 + 4000), 0.2) << "the loop comes round";
    EXPECT_LT(sig::rms(played.l, 24000 + 6000, 24000 + 20000), 0.01) << "and is quiet where the take was";
}
