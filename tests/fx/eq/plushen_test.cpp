// Plushen measured: its delay, the transparent path with nothing to cut,
// delta and mix, mid/side, resolution changes, the cutting of a ringing
// resonance and of the peaks of a played phrase, the meter, the editor's
// view, and processing that never allocates.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "alloc_scope.hpp"
#include "ferro_phrase.hpp"
#include "fx/common/master.hpp"
#include "fx/eq/plushen.hpp"
#include "signal.hpp"

using plushen::PlushenParams;
using plushen::PlushenState;

namespace {

constexpr std::uint32_t PLUSHEN_FS = 48000;

// The state is taken by reference and keeps its history, so a second call continues the stream;
// the audio is a copy, processed in place and returned. The last block may be short. Where given,
// deepest collects the lowest return value of process, a cut in dB at or below zero, and the
// caller must start it at 0.
sig::Stereo run(PlushenState& st, const PlushenParams& p, sig::Stereo s, std::size_t block = 512,
                float* deepest = nullptr) {
    for (std::size_t at = 0; at < s.l.size(); at += block) {
        const float m = st.process(p, s.l.data() + at, s.r.data() + at, std::min(block, s.l.size() - at));
        if (deepest) *deepest = std::min(*deepest, m);
    }
    return s;
}

// Returns the largest error of any sample in either channel, expecting silence for the first d
// outputs. It loops over the length of out, so in must be at least that long less d samples.
double max_error_against_delayed(const sig::Stereo& out, const sig::Stereo& in, std::size_t d, double scale = 1.0) {
    double e = 0.0;
    for (std::size_t i = 0; i < out.l.size(); ++i) {
        const double wl = i < d ? 0.0 : scale * in.l[i - d], wr = i < d ? 0.0 : scale * in.r[i - d];
        e = std::max({e, std::abs(out.l[i] - wl), std::abs(out.r[i] - wr)});
    }
    return e;
}

}  // namespace

TEST(Plushen, FrameLengthIsTheLatency) {
    using R = plushen::PlushenResolution;
    // Normal is 2048 at 48 kHz, Fast half of that and Fine double. Higher rates double the frame
    // again, so Fine at 96 kHz is 2048 * 2 * 2 = 8192. The step up comes just above 64 kHz, with
    // 64000 itself still on the shorter frame.
    EXPECT_EQ(plushen::frame_length(R::Normal, 48000), 2048u);
    EXPECT_EQ(plushen::frame_length(R::Fast, 44100), 1024u);
    EXPECT_EQ(plushen::frame_length(R::Fine, 96000), 8192u);
    EXPECT_EQ(plushen::frame_length(R::Normal, 64000), 2048u);
    EXPECT_EQ(plushen::frame_length(R::Normal, 64001), 4096u);
}

TEST(Plushen, NothingToCutIsTheInputDelayedByTheFrame) {
    const sig::Stereo in(sig::noise(20000, 0.5, 1), sig::noise(20000, 0.5, 2));
    for (auto stereo : {plushen::PlushenStereo::LeftRight, plushen::PlushenStereo::MidSide})
        for (auto res : {plushen::PlushenResolution::Fast, plushen::PlushenResolution::Fine}) {
            PlushenParams p;
            // Zero depth removes nothing but still sends the audio through the full frame
            // processing, so this measures how well the frames add back up to the input.
            p.depth = 0.0f;
            p.stereo = stereo;
            p.resolution = res;
            auto st = PlushenState::make(PLUSHEN_FS);
            // A block of 300 does not divide the frame length, so frame borders fall at varying
            // places inside blocks.
            const auto out = run(*st, p, in, 300);
            const std::size_t n = plushen::frame_length(res, PLUSHEN_FS);
            // The bound is not zero because the round trip through the frames leaves float
            // rounding behind.
            EXPECT_LT(max_error_against_delayed(out, in, n), 2e-6) << n;
            // An impulse comes out exactly the frame length late.
            sig::Stereo click(3 * n);
            click.l[100] = click.r[100] = 1.0f;
            auto st2 = PlushenState::make(PLUSHEN_FS);
            const auto c = run(*st2, p, click);
            std::size_t at = 0;
            // The strict comparison keeps the first of equal peaks. The click sits at 100 rather
            // than 0, so an output stuck at its start could not pass for the right delay.
            for (std::size_t i = 0; i < c.l.size(); ++i)
                if (std::abs(c.l[i]) > std::abs(c.l[at])) at = i;
            EXPECT_EQ(at, 100 + n);
        }
}

TEST(Plushen, DeltaMixAndMidSide) {
    const sig::Stereo in(sig::noise(12000, 0.5, 3), sig::noise(12000, 0.5, 4));
    PlushenParams p;
    p.depth = 0.0f;
    p.delta = true;
    auto a = PlushenState::make(PLUSHEN_FS);
    // Delta plays what the cutting takes away, so with nothing to cut it must be silent down to
    // rounding.
    EXPECT_LT(sig::peak(run(*a, p, in).l), 2e-6);  // nothing removed
    p.delta = false;
    p.mix = 0.0f;
    p.trim_db = -12.0f;  // the trim acts on the processed share only
    auto b = PlushenState::make(PLUSHEN_FS);
    // Here the error must be exactly zero: the dry share is a plain delay that never passes
    // through the frames. The -12 dB trim would show at once if it touched that share.
    EXPECT_EQ(max_error_against_delayed(run(*b, p, in), in, 2048), 0.0);
    p.delta = true;
    auto c = PlushenState::make(PLUSHEN_FS);
    // At zero mix nothing is taken out of the output, so delta is exactly silent even though the
    // trim is still set.
    EXPECT_EQ(sig::peak(run(*c, p, in).l), 0.0);
    // Mid/side: what is only on the left stays on the left.
    PlushenParams ms;
    ms.depth = 0.0f;
    ms.stereo = plushen::PlushenStereo::MidSide;
    sig::Stereo left_only(sig::noise(12000, 0.5, 5), std::vector<float>(12000, 0.0f));
    auto d = PlushenState::make(PLUSHEN_FS);
    const auto out = run(*d, ms, left_only);
    // Right is rebuilt from mid and side, which must cancel here. An error in the scaling of
    // either would leak the left channel's noise into it.
    EXPECT_LT(sig::peak(out.r), 2e-6);
    EXPECT_GT(sig::rms(out.l, 4000), 0.2);
}

TEST(Plushen, ChangingTheResolutionEmptiesThePathForOneFrame) {
    const sig::Stereo in(sig::sine(440.0, PLUSHEN_FS, 30000, 0.5), sig::sine(440.0, PLUSHEN_FS, 30000, 0.5));
    PlushenParams p;
    p.depth = 0.0f;
    auto st = PlushenState::make(PLUSHEN_FS);
    sig::Stereo first(std::vector<float>(in.l.begin(), in.l.begin() + 10000),
                      std::vector<float>(in.r.begin(), in.r.begin() + 10000));
    // The returned audio is dropped; the run only fills the state with Normal frames before the
    // switch.
    run(*st, p, first);
    p.resolution = plushen::PlushenResolution::Fast;
    sig::Stereo rest(std::vector<float>(in.l.begin() + 10000, in.l.end()),
                     std::vector<float>(in.r.begin() + 10000, in.r.end()));
    const auto out = run(*st, p, rest);
    // Fast has a frame of 1024. For that long the output is silent, so nothing held over from the
    // old resolution may come out.
    EXPECT_LT(sig::peak(out.l, 0, 1024), 1e-6);
    EXPECT_GT(sig::rms(out.l, 2048, 6000), 0.3);
    // Without its first 1024 samples the output must match rest from its very first sample, hence
    // a delay of 0. Input given right after the switch is thus not lost, only late.
    EXPECT_LT(max_error_against_delayed(
                  sig::Stereo(std::vector<float>(out.l.begin() + 1024, out.l.end()),
                              std::vector<float>(out.r.begin() + 1024, out.r.end())),
                  rest, 0),
              2e-6);
}

TEST(Plushen, CutsARingingResonanceAndLeavesTheRest) {
    // Noise with a tone 30 dB above the noise in its band: the tone is cut,
    // the noise around it barely.
    const std::size_t n = 4 * PLUSHEN_FS;
    auto noise = sig::noise(n, 0.1, 9);
    auto tone = sig::sine(2500.0, PLUSHEN_FS, n, 0.3);
    sig::Stereo in(n);
    for (std::size_t i = 0; i < n; ++i) in.l[i] = in.r[i] = noise[i] + tone[i];
    for (auto mode : {plushen::PlushenMode::Soft, plushen::PlushenMode::Hard}) {
        PlushenParams p;
        p.mode = mode;
        p.depth = 10.0f;
        auto st = PlushenState::make(PLUSHEN_FS);
        float deepest = 0.0f;
        const auto out = run(*st, p, in, 512, &deepest);
        // Measuring starts after two seconds, when the cutting has settled. The input is read 2048
        // samples earlier than the output, so both windows cover the same piece of signal.
        const std::size_t from = 2 * PLUSHEN_FS, span = 16384;
        const double tone_cut = 20.0 * std::log10(sig::amplitude_at(out.l, 2500.0, PLUSHEN_FS, from, from + span) /
                                                  sig::amplitude_at(in.l, 2500.0, PLUSHEN_FS, from - 2048, from + span - 2048));
        EXPECT_LT(tone_cut, -6.0) << static_cast<int>(mode);
        const double noise_change = 10.0 * std::log10(sig::band_energy(out.l, 200, 1500, PLUSHEN_FS, from, span) /
                                                      sig::band_energy(in.l, 200, 1500, PLUSHEN_FS, from - 2048, span));
        // The band from 200 to 1500 Hz lies well away from the tone and shows whether the cut
        // spills over into its surroundings.
        EXPECT_NEAR(noise_change, 0.0, 1.0) << static_cast<int>(mode);
        EXPECT_LT(deepest, -6.0f);
        // deepest covers every block, start-up included, so the limit on the cut must hold
        // throughout and not just once settled.
        EXPECT_GE(deepest, -p.max_cut_db);
    }
}

TEST(Plushen, TamesAResonanceInAPlayedPhrase) {
    // The phrase through a ringing body resonance, 24 dB at 2.5 kHz: the
    // resonance comes down several dB more than the rest of the phrase.
    const sig::Stereo dry = ferro::phrase(PLUSHEN_FS, 4.0);
    sig::Stereo in = dry;
    fx_master::Bq bl, br;
    fx_master::Bq::peaking(bl, PLUSHEN_FS, 2500.0, 24.0, 12.0);
    // The copy is taken before any audio runs. Both channels share the coefficients but need
    // memory of their own.
    br = bl;
    for (std::size_t i = 0; i < in.l.size(); ++i) {
        in.l[i] = static_cast<float>(bl.process(in.l[i]));
        in.r[i] = static_cast<float>(br.process(in.r[i]));
    }
    // Energy over three stretches of a sixth of a second, one second apart.
    const std::size_t from = PLUSHEN_FS, late = 2048;
    // Energies are summed before the logarithm, so a stretch that falls into a pause in the phrase
    // weighs little instead of dragging the average down.
    auto band_db = [&](const std::vector<float>& v, std::size_t at, double lo, double hi) {
        double e = 0.0;
        for (std::size_t k = 0; k < 3; ++k) e += sig::band_energy(v, lo, hi, PLUSHEN_FS, at + k * PLUSHEN_FS, 8192);
        return 10.0 * std::log10(e);
    };
    const double excess = band_db(in.l, from - late, 2350, 2650) - band_db(dry.l, from - late, 2350, 2650);
    // This checks the premise: unless the resonance adds over 8 dB to what the phrase plays there,
    // the comparisons below would prove little.
    ASSERT_GT(excess, 8.0);
    for (auto mode : {plushen::PlushenMode::Soft, plushen::PlushenMode::Hard}) {
        PlushenParams p;
        p.mode = mode;
        p.depth = 10.0f;
        auto st = PlushenState::make(PLUSHEN_FS);
        const auto out = run(*st, p, in);
        const double resonance = band_db(out.l, from, 2350, 2650) - band_db(in.l, from - late, 2350, 2650);
        const double body = band_db(out.l, from, 100, 1500) - band_db(in.l, from - late, 100, 1500);
        // The resonance is judged against the body, so turning the whole phrase down would not
        // pass. The next line also keeps the body from losing more than 3 dB.
        EXPECT_LT(resonance, body - 2.5) << static_cast<int>(mode);
        EXPECT_GT(body, -3.0) << static_cast<int>(mode);
    }
}

TEST(Plushen, PublishesItsViewAndMeter) {
    const std::size_t n = PLUSHEN_FS;
    auto tone = sig::sine(1000.0, PLUSHEN_FS, n, 0.5);
    auto noise = sig::noise(n, 0.02, 2);
    sig::Stereo in(n);
    for (std::size_t i = 0; i < n; ++i) in.l[i] = in.r[i] = tone[i] + noise[i];
    PlushenParams p;
    auto st = PlushenState::make(PLUSHEN_FS);
    st->view_key = 0xC0FFEE0001ull;
    // No view exists under the key until the processing has published one.
    EXPECT_FALSE(plushen::view(st->view_key).has_value());
    float deepest = 0.0f;
    run(*st, p, in, 512, &deepest);
    const auto v = plushen::view(st->view_key);
    ASSERT_TRUE(v.has_value());
    // Points lie 48 to the octave from 20 Hz. The last one, index 489, is at about 23.3 kHz, just
    // under half the sample rate.
    EXPECT_EQ(v->points, 490u);
    // The tone's point, 1 kHz = 20 * 2^(271/48), is the loudest and the most cut.
    const auto loudest = std::max_element(v->spectrum_db.begin(), v->spectrum_db.begin() + v->points);
    EXPECT_NEAR(static_cast<double>(loudest - v->spectrum_db.begin()), 271.0, 1.0);
    // The spectrum is scaled so that a sine reads as its amplitude: 0.5 is about -6 dB.
    EXPECT_NEAR(*loudest, 20.0 * std::log10(0.5), 3.0);
    const auto most = std::max_element(v->cut_db.begin(), v->cut_db.end());
    EXPECT_NEAR(static_cast<double>(most - v->cut_db.begin()), 271.0, 2.0);
    // The view holds cuts as negative dB while meter_db is positive, hence the sign.
    EXPECT_NEAR(-*most, st->meter_db, 1e-3);
    EXPECT_LT(deepest, -3.0f);
    // The arrays have a fixed size. Entries past the points in use hold the floor, -120 dB and no
    // cut.
    for (std::size_t j = v->points; j < plushen::POINTS; ++j) {
        EXPECT_EQ(v->spectrum_db[j], -120.0f);
        EXPECT_EQ(v->cut_db[j], 0.0f);
    }
    // Short blocks that run no frame let the meter fall back by 0.9 each.
    const float m = st->meter_db;
    float l = 0.0f, r = 0.0f;
    st->process(p, &l, &r, 1);
    st->process(p, &l, &r, 1);
    // Two blocks give 0.9 * 0.9 = 0.81, so a meter at 10 dB would fall to 8.1.
    EXPECT_NEAR(st->meter_db, m * 0.81f, 1e-4);
    // An empty block may come with null pointers, so it has to return before touching either
    // buffer.
    EXPECT_EQ(st->process(p, nullptr, nullptr, 0), 0.0f);
}

TEST(Plushen, ProcessingAllocatesNothing) {
    // At 96 kHz the frames reach 8192 samples, so this state has to hold larger buffers than one
    // at 48 kHz.
    auto st = PlushenState::make(96000);
    // With a key set, publishing the view is part of what gets counted.
    st->view_key = 0xA110Cull;
    auto l = sig::noise(8192, 0.5, 3), r = sig::noise(8192, 0.5, 4);
    PlushenParams p;
    alloc_counter::Scope scope;
    for (int round = 0; round < 9; ++round) {
        // The resolution changes every round and the stereo mode every third, so the first six
        // rounds cover all pairs. Switching frame lengths must therefore work within memory the
        // state already has.
        p.resolution = static_cast<plushen::PlushenResolution>(round % 3);
        p.stereo = static_cast<plushen::PlushenStereo>(round / 3 % 2);
        p.mode = static_cast<plushen::PlushenMode>(round % 2);
        p.bands[round % 4].sens_db = static_cast<float>(round);
        for (std::size_t at = 0; at < l.size(); at += 1024) st->process(p, l.data() + at, r.data() + at, 1024);
    }
    EXPECT_EQ(scope.allocs() + scope.freed(), 0u);
    // Publishing to the editor must not make the audio thread wait for a lock, which could cause a
    // dropout.
    EXPECT_EQ(scope.blocking_locks(), 0u);
}
