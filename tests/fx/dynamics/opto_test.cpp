// Doriv measured: the levelling of a steady tone at each setting, the
// release that remembers how long the cell was lit, the gain curve, the
// dry path, the hum, and the levelling of a played phrase.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "alloc_scope.hpp"
#include "ferro_phrase.hpp"
#include "fx/dynamics/opto.hpp"
#include "signal.hpp"

using opto::OptoParams;
using opto::OptoState;

namespace {

constexpr std::uint32_t OPTO_FS = 48000;

// Runs a 1 kHz sine of the level through a state for `seconds` in 480-frame
// blocks; returns the reduction (dB, positive) after each block.
std::vector<double> reductions(OptoState& st, const OptoParams& p, double level_db, double seconds) {
    const std::size_t block = 480;
    const double amp = std::pow(10.0, level_db / 20.0);
    std::vector<double> out;
    std::vector<float> l(block), r(block);
    static std::uint64_t phase = 0;
    for (std::size_t b = 0; b < static_cast<std::size_t>(seconds * OPTO_FS) / block; ++b) {
        for (std::size_t i = 0; i < block; ++i, ++phase)
            l[i] = r[i] = static_cast<float>(amp * std::sin(2 * sig::PI * 1000.0 * static_cast<double>(phase) / OPTO_FS));
        out.push_back(-st.process(p, l.data(), r.data(), block));
    }
    return out;
}

double settled(const OptoParams& p, double level_db) {
    OptoState st = OptoState::make(OPTO_FS);
    return reductions(st, p, level_db, 4.0).back();
}

}  // namespace

TEST(Doriv, LevelsASteadyToneByPeakAndMode) {
    OptoParams p;
    p.peak = 100.0f;
    OptoState st = OptoState::make(OPTO_FS);
    const auto r = reductions(st, p, -10.0, 4.0);
    EXPECT_NEAR(r[0], 14.0, 1.5);  // after 10 ms
    EXPECT_NEAR(r.back(), 26.6, 0.5);
    p.peak = 55.0f;
    EXPECT_NEAR(settled(p, -10.0), 2.8, 0.3);
    const double compress_full = settled(p, 0.0);
    EXPECT_NEAR(compress_full, 9.4, 0.5);
    p.limit = true;
    const double limit_soft = settled(p, -10.0), limit_full = settled(p, 0.0);
    EXPECT_NEAR(limit_soft, 1.6, 0.3);
    EXPECT_NEAR(limit_full, 10.5, 0.5);
    // A harder knee, a steeper law above it.
    EXPECT_GT(limit_full - limit_soft, compress_full - settled(OptoParams{}, -10.0));
    p.limit = false;
    p.peak = 0.0f;
    EXPECT_LT(settled(p, -10.0), 0.05);
}

TEST(Doriv, ReleaseRemembersHowLongTheCellWasLit) {
    OptoParams p;
    p.peak = 100.0f;
    auto after_silence = [&](double lit_seconds) {
        OptoState st = OptoState::make(OPTO_FS);
        reductions(st, p, -10.0, lit_seconds);
        return reductions(st, p, -200.0, 2.0).back();
    };
    const double long_lit = after_silence(10.0), short_lit = after_silence(0.2);
    EXPECT_NEAR(long_lit, 1.2, 0.2);
    EXPECT_NEAR(short_lit, 0.85, 0.15);
    EXPECT_GT(long_lit, short_lit);
}

TEST(Doriv, OutputGainCurve) {
    EXPECT_FLOAT_EQ(opto::output_gain_db(27.07f), 0.0f);
    EXPECT_FLOAT_EQ(opto::output_gain_db(0.0f), -50.67f);
    EXPECT_FLOAT_EQ(opto::output_gain_db(100.0f), 38.8f);
    EXPECT_FLOAT_EQ(opto::output_gain_db(150.0f), 38.8f);
    for (float k : {10.0f, 20.0f, 27.07f, 30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f, 90.0f})
        EXPECT_NEAR(opto::output_gain_db(std::nextafter(k, 0.0f)), opto::output_gain_db(k), 1e-3f) << k;
}

TEST(Doriv, DryMixPassesTheInputTimesTheTrim) {
    OptoParams p;
    p.mix = 0.0f;
    p.trim_db = -6.0f;
    p.analog = opto::Analog::Hum50;  // the hum belongs to the processed path
    OptoState st = OptoState::make(OPTO_FS);
    auto l = sig::noise(4800, 0.5, 1), r = sig::noise(4800, 0.5, 2);
    auto ol = l, orr = r;
    st.process(p, ol.data(), orr.data(), ol.size());
    const double trim = std::pow(10.0, -6.0 / 20.0);
    for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_EQ(ol[i], static_cast<float>(trim * l[i])) << i;
        ASSERT_EQ(orr[i], static_cast<float>(trim * r[i])) << i;
    }
    // An empty block reads 0 dB and leaves the state as it was.
    OptoState fresh = OptoState::make(OPTO_FS);
    EXPECT_EQ(fresh.process(p, nullptr, nullptr, 0), 0.0f);
    EXPECT_FALSE(fresh.controls_set);
    EXPECT_FALSE(fresh.designed);
}

TEST(Doriv, HumAndHissOnSilence) {
    OptoParams p;
    p.analog = opto::Analog::Hum50;
    OptoState st = OptoState::make(OPTO_FS);
    sig::Stereo s(OPTO_FS);
    st.process(p, s.l.data(), s.r.data(), OPTO_FS);
    EXPECT_NEAR(sig::amplitude_at(s.l, 100.0, OPTO_FS, 4800), 1.8e-5, 0.2e-5);
    EXPECT_NEAR(sig::amplitude_at(s.r, 100.0, OPTO_FS, 4800) / sig::amplitude_at(s.l, 100.0, OPTO_FS, 4800), 0.97, 0.03);
    EXPECT_LT(sig::peak(s.l), 1.8e-5 + 6.4e-5 + 1e-6);
    EXPECT_NE(s.l, s.r);  // the hiss is drawn for each side
    p.analog = opto::Analog::Hum60;
    OptoState st60 = OptoState::make(OPTO_FS);
    sig::Stereo t(OPTO_FS);
    st60.process(p, t.l.data(), t.r.data(), OPTO_FS);
    EXPECT_NEAR(sig::amplitude_at(t.l, 120.0, OPTO_FS, 4800), 1.8e-5, 0.2e-5);
}

TEST(Doriv, LevelsAPlayedPhrase) {
    // The phrase loud, then 12 dB quieter: levelling brings the two closer
    // while the quiet part passes nearly untouched.
    auto loud = ferro::phrase(OPTO_FS, 3.0, 1.0);
    sig::Stereo in(loud.l.size() * 2);
    for (std::size_t i = 0; i < loud.l.size(); ++i) {
        in.l[i] = loud.l[i];
        in.r[i] = loud.r[i];
        in.l[i + loud.l.size()] = loud.l[i] * 0.25f;
        in.r[i + loud.l.size()] = loud.r[i] * 0.25f;
    }
    const double peak = sig::peak(in.l);
    ASSERT_GT(peak, 0.05);
    // Drive the phrase to about -6 dBFS.
    const float to = static_cast<float>(0.5 / peak);
    for (auto* ch : {&in.l, &in.r})
        for (float& x : *ch) x *= to;
    OptoParams p;
    p.peak = 70.0f;
    OptoState st = OptoState::make(OPTO_FS);
    sig::Stereo out = in;
    float deepest = 0.0f;
    for (std::size_t at = 0; at < out.l.size(); at += 512) {
        const std::size_t n = std::min<std::size_t>(512, out.l.size() - at);
        deepest = std::min(deepest, st.process(p, out.l.data() + at, out.r.data() + at, n));
    }
    const std::size_t half = loud.l.size();
    auto spread = [&](const std::vector<float>& v) {
        return 20.0 * std::log10(sig::rms(v, half / 3, half) / sig::rms(v, half + half / 3, 2 * half));
    };
    EXPECT_NEAR(spread(in.l), 12.0, 0.1);
    EXPECT_LT(spread(out.l), 12.0 - 3.0);
    EXPECT_LT(deepest, -3.0f);
}

TEST(Doriv, ProcessingAllocatesNothing) {
    OptoState st = OptoState::make(OPTO_FS);
    auto l = sig::noise(4096, 0.9, 3), r = sig::noise(4096, 0.9, 4);
    OptoParams p;
    alloc_counter::Scope scope;
    for (int round = 0; round < 6; ++round) {
        p.limit = round % 2;
        p.analog = static_cast<opto::Analog>(round % 3);
        st.process(p, l.data(), r.data(), l.size());
    }
    EXPECT_EQ(scope.allocs() + scope.freed(), 0u);
}
