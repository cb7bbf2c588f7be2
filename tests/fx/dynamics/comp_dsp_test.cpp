// Not under the sanitizers: signal measurements of in-memory kernels only.
// The running compressor measured with signals: static curve, attack and
// release times, side-chain key, look-ahead delay, bypass and switching.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "fx/dynamics/comp.hpp"
#include "signal.hpp"

namespace {

constexpr double COMP_DSP_FS = 48000.0;

comp::Comp plain() {
    comp::Comp c = comp::Comp::defaults();
    c.on = true;
    return c;
}

void run(comp::CompState& st, const comp::Comp& c, std::vector<float>& l, std::vector<float>& r,
         const std::vector<float>* key = nullptr, std::size_t block = 512) {
    for (std::size_t at = 0; at < l.size(); at += block) {
        const std::size_t n = std::min(block, l.size() - at);
        const float* k = key ? key->data() + at : nullptr;
        st.process_keyed(c, l.data() + at, r.data() + at, n, k, k, COMP_DSP_FS);
    }
}

std::vector<float> dc(std::size_t n, float v) { return std::vector<float>(n, v); }

}  // namespace

TEST(CompCurve, StaticCurveShapes) {
    comp::Comp c = plain();
    c.ratio = 4;
    c.knee_db = 0;
    c.threshold_db = -20;
    EXPECT_NEAR(c.static_gr(-10), -7.5, 1e-12);
    EXPECT_NEAR(c.static_gr(-20), 0.0, 1e-12);
    c.knee_db = 6;
    EXPECT_NEAR(c.static_gr(-20), -0.5625, 1e-12);
    c.mode = comp::Mode::Bus;
    c.knee_db = 0;
    EXPECT_NEAR(c.static_gr(-20), -0.75 * 1.5 * 1.5 / 6.0, 1e-12);  // a 3 dB knee all the same
    c.mode = comp::Mode::Clean;
    c.ratio = 0.5f;
    EXPECT_EQ(c.static_gr(0), 0.0);
    c.ratio = 4;
    c.range_db = 8;
    EXPECT_NEAR(c.static_gr(10), -8.0, 1e-12);
    c.range_db = -3;
    EXPECT_EQ(c.static_gr(10), 0.0);
    c.range_db = 75;
    EXPECT_NEAR(c.static_gr(10), -22.5, 1e-12);
    c.mode = comp::Mode::VariMu;
    c.knee_db = 6;
    c.range_db = 60;
    EXPECT_NEAR(c.static_gr(-19), -0.056, 0.001);
    EXPECT_NEAR(c.static_gr(10), -14.44, 0.01);
}

TEST(CompProcess, SteadyReductionFollowsTheStaticCurve) {
    for (comp::Mode m : {comp::Mode::Clean, comp::Mode::Bus}) {
        for (double level_db : {-30.0, -18.0, -12.0, -6.0, -1.0}) {
            comp::Comp c = plain();
            c.mode = m;
            c.ratio = 4;
            c.knee_db = m == comp::Mode::Clean ? 0.0f : 6.0f;
            c.threshold_db = -20;
            comp::CompState st = comp::CompState::make();
            const float a = static_cast<float>(std::pow(10.0, level_db / 20.0));
            auto l = dc(48000, a), r = l;
            run(st, c, l, r);
            // Peak detection reads DC at its level; RMS detection is scaled to
            // read a sine's peak, so DC reads 3 dB above.
            const double seen = level_db + (m == comp::Mode::Clean ? 0.0 : sig::db(std::sqrt(2.0)));
            EXPECT_NEAR(sig::db(l.back() / a), c.static_gr(seen), 0.02) << level_db;
            EXPECT_NEAR(st.gain_reduction_db, c.static_gr(seen), 0.02);
        }
    }
}

TEST(CompProcess, AttackAndReleaseTimesAreMet) {
    comp::Comp c = plain();
    c.threshold_db = -20;
    c.ratio = 10;
    c.knee_db = 0;
    c.attack_ms = 10;
    c.release_ms = 120;
    comp::CompState st = comp::CompState::make();
    const std::size_t n = 48000;
    std::vector<float> l(n);
    for (std::size_t i = 0; i < n; ++i) l[i] = i >= 4800 && i < 24000 ? 1.0f : 0.001f;
    auto in = l, r = l;
    run(st, c, l, r);
    std::vector<double> gr(n);
    for (std::size_t i = 0; i < n; ++i) gr[i] = sig::db(l[i] / in[i]);
    // Time constant of the exponential approach from three points Δ apart:
    // independent of where the envelope is heading.
    auto tau_ms = [&](std::size_t t, std::size_t d) {
        const double ratio = (gr[t + d] - gr[t + 2 * d]) / (gr[t] - gr[t + d]);
        return -static_cast<double>(d) / std::log(ratio) / COMP_DSP_FS * 1000.0;
    };
    EXPECT_NEAR(tau_ms(4810, 120), 10.0, 0.05);
    // The Clean character holds its peak for 10 ms, then releases.
    EXPECT_LT(gr[24000 + 470], gr[24000 + 10] + 0.01);
    EXPECT_LT(gr[24000 + 600], gr[24000 + 470] * 0.9);
    EXPECT_NEAR(tau_ms(24000 + 600, 2400), 120.0, 0.5);
    // Settles where the curve says.
    EXPECT_NEAR(gr[23999], c.static_gr(0.0), 0.01);
}

// The release of every detector kind after a long deep reduction: the
// characters with a program-dependent release are slowed by their full
// amount (the average reduction is well past 6 dB), the others keep the set
// time. The delta output (no saturation) shows the gain: out = in (1 - gain).
TEST(CompProcess, ProgramDependentReleaseIsSlowedByItsAmount) {
    const struct {
        comp::Mode mode;
        double slowed_by;
    } cases[] = {{comp::Mode::Clean, 1.0}, {comp::Mode::Vca, 1.5}, {comp::Mode::Bus, 2.0}, {comp::Mode::VariMu, 2.5}};
    for (const auto& k : cases) {
        SCOPED_TRACE(comp::mode_names[static_cast<std::size_t>(k.mode)]);
        comp::Comp c = plain();
        c.mode = k.mode;
        c.threshold_db = -20;
        c.ratio = 10;
        c.knee_db = 0;
        c.attack_ms = 10;
        c.release_ms = 120;
        c.delta = true;
        comp::CompState st = comp::CompState::make();
        const std::size_t loud = 96000, n = loud + 48000;
        std::vector<float> l(n);
        for (std::size_t i = 0; i < n; ++i) l[i] = i < loud ? 1.0f : 0.001f;
        const auto in = l;
        auto r = l;
        run(st, c, l, r);
        auto gr = [&](std::size_t i) { return sig::db(1.0 - static_cast<double>(l[i]) / in[i]); };
        // Once the detector has let go (250 ms on), the reduction decays
        // with the release alone.
        const std::size_t t = loud + 12000, d = 2400;
        const double ratio = (gr(t + d) - gr(t + 2 * d)) / (gr(t) - gr(t + d));
        const double tau = -static_cast<double>(d) / std::log(ratio) / COMP_DSP_FS * 1000.0;
        EXPECT_NEAR(tau, 120.0 * k.slowed_by, 0.1);
    }
}

// The output does not depend on how the input is cut into blocks, for every
// character, partly linked, mid/side, with look-ahead and drive.
TEST(CompProcess, BlockSizeDoesNotChangeTheOutput) {
    const std::size_t n = 24000;
    auto in = sig::noise(n, 0.3);
    for (std::size_t i = 0; i < n; ++i) in[i] *= (i / 3000) % 2 ? 2.5f : 0.2f;
    for (std::size_t m = 0; m < comp::mode_names.size(); ++m) {
        SCOPED_TRACE(comp::mode_names[m]);
        comp::Comp c = plain();
        c.mode = static_cast<comp::Mode>(m);
        c.threshold_db = -24;
        c.link = 0.5f;
        c.mid_side = m % 2 == 1;
        c.lookahead_ms = 1.5f;
        c.drive = 0.4f;
        c.mix = 0.8f;
        c.auto_release = m == 1;
        std::vector<float> ref_l, ref_r;
        for (std::size_t block : {512u, 1u, 37u, 256u, 300u, 5000u}) {
            comp::CompState st = comp::CompState::make();
            auto l = in;
            std::vector<float> r(in.rbegin(), in.rend());
            run(st, c, l, r, nullptr, block);
            if (ref_l.empty()) {
                ref_l = l;
                ref_r = r;
                continue;
            }
            std::size_t differ = 0;
            for (std::size_t i = 0; i < n; ++i) differ += (l[i] != ref_l[i]) + (r[i] != ref_r[i]);
            EXPECT_EQ(differ, 0u) << "blocks of " << block;
        }
    }
}

// A key that is the input itself gives the bits of the compressor's own
// detector (the two take different paths through the detector), for the
// characters without feedback, with every side-chain filter, mid/side and
// partial linking.
TEST(CompProcess, KeyEqualToTheInputMatchesTheOwnDetector) {
    const std::size_t n = 12000;
    auto in = sig::noise(n, 0.4);
    for (std::size_t i = 0; i < n; ++i) in[i] *= (i / 2000) % 2 ? 2.0f : 0.3f;
    const std::vector<float> in_r(in.rbegin(), in.rend());
    for (comp::Mode m : {comp::Mode::Clean, comp::Mode::Vca, comp::Mode::Bus, comp::Mode::VariMu}) {
        for (const bool ms : {false, true}) {
            SCOPED_TRACE(testing::Message() << comp::mode_names[static_cast<std::size_t>(m)] << " mid/side " << ms);
            comp::Comp c = plain();
            c.mode = m;
            c.threshold_db = -26;
            c.mid_side = ms;
            c.link = ms ? 0.4f : 1.0f;
            c.sc_hpf_hz = 90;
            c.sc_lpf_hz = 9000;
            c.sc_bell_db = 4;
            c.lookahead_ms = 1;
            comp::CompState own = comp::CompState::make(), keyed = comp::CompState::make();
            auto l1 = in, r1 = in_r, l2 = in, r2 = in_r;
            for (std::size_t at = 0; at < n; at += 512) {
                const std::size_t k = std::min<std::size_t>(512, n - at);
                own.process_keyed(c, l1.data() + at, r1.data() + at, k, nullptr, nullptr, COMP_DSP_FS);
                keyed.process_keyed(c, l2.data() + at, r2.data() + at, k, in.data() + at, in_r.data() + at,
                                    COMP_DSP_FS);
            }
            std::size_t differ = 0;
            for (std::size_t i = 0; i < n; ++i) differ += (l1[i] != l2[i]) + (r1[i] != r2[i]);
            EXPECT_EQ(differ, 0u);
            EXPECT_LT(own.gain_reduction_db, -3.0f);  // it does compress
        }
    }
}

TEST(CompProcess, KeyDrivesTheReductionAndMissingKeyIsSilence) {
    comp::Comp c = plain();
    c.threshold_db = -20;
    c.ratio = 4;
    c.knee_db = 0;
    const std::size_t n = 24000;
    auto key = dc(n, 1.0f);  // 0 dBFS key: -15 dB
    comp::CompState st = comp::CompState::make();
    auto l = sig::sine(1000.0, COMP_DSP_FS, n, 0.05), r = l;
    run(st, c, l, r, &key);
    EXPECT_NEAR(sig::db(sig::amplitude_at(l, 1000.0, COMP_DSP_FS, n / 2) / 0.05), -15.0, 0.05);
    // The same quiet input with a silent key is left as it is.
    comp::CompState st2 = comp::CompState::make();
    auto quiet = dc(n, 0.0f);
    auto l2 = sig::sine(1000.0, COMP_DSP_FS, n, 0.05), r2 = l2;
    run(st2, c, l2, r2, &quiet);
    EXPECT_NEAR(sig::db(sig::amplitude_at(l2, 1000.0, COMP_DSP_FS, n / 2) / 0.05), 0.0, 0.01);
}

TEST(CompProcess, LookAheadDelaysByTheReportedLatency) {
    const struct {
        float ms;
        std::size_t frames;
    } cases[] = {{0.0f, 0}, {2.0f, 96}, {10.0f, 480}, {25.0f, 480}, {0.51f, 24}};
    for (const auto& k : cases) {
        comp::Comp c = plain();
        c.lookahead_ms = k.ms;
        c.threshold_db = 0;
        comp::CompState st = comp::CompState::make();
        std::vector<float> l(2048, 0.0f);
        l[100] = 0.5f;
        auto r = l;
        run(st, c, l, r);
        std::size_t at = 0;
        for (std::size_t i = 0; i < l.size(); ++i)
            if (std::abs(l[i]) > std::abs(l[at])) at = i;
        EXPECT_EQ(at, 100 + k.frames) << k.ms;
        EXPECT_NEAR(l[at], 0.5f, 1e-6) << k.ms;
    }
}

TEST(CompProcess, LookAheadCatchesAClickBeforeItArrives) {
    comp::Comp c = plain();
    c.ratio = 20;
    c.knee_db = 0;
    c.attack_ms = 0.05f;
    c.lookahead_ms = 2;
    c.threshold_db = -20;
    comp::CompState st = comp::CompState::make();
    std::vector<float> l(4096, 0.0f);
    l[1000] = 1.0f;
    auto r = l;
    run(st, c, l, r);
    EXPECT_LT(sig::db(std::abs(l[1096])), -15.0);
}

TEST(CompProcess, OffAndDryOnlyPassUntouched) {
    auto in = sig::noise(20000, 0.8);
    comp::Comp off = plain();
    off.on = false;
    off.threshold_db = -40;
    comp::Comp dry = plain();
    dry.mix = 0.0f;
    dry.threshold_db = -40;
    for (const comp::Comp* c : {&off, &dry}) {
        comp::CompState st = comp::CompState::make();
        auto l = in, r = in;
        run(st, *c, l, r);
        EXPECT_EQ(l, in);
        EXPECT_EQ(st.gain_reduction_db, 0.0f);
    }
    // Dry only with look-ahead: the input, delayed.
    dry.lookahead_ms = 2;
    comp::CompState st = comp::CompState::make();
    auto l = in, r = in;
    run(st, dry, l, r);
    for (std::size_t i = 96; i < in.size(); ++i) ASSERT_NEAR(l[i], in[i - 96], 1e-6) << i;
}

TEST(CompProcess, DeltaIsWhatTheCompressorTakesAway) {
    comp::Comp c = plain();
    c.threshold_db = -24;
    c.ratio = 6;
    c.makeup_db = 6;  // not part of the delta
    auto in = sig::sine(220.0, COMP_DSP_FS, 24000, 0.7);
    comp::CompState a = comp::CompState::make(), b = comp::CompState::make();
    auto l = in, r = in, dl = in, dr = in;
    comp::Comp d = c;
    d.delta = true;
    c.makeup_db = 0;
    run(a, c, l, r);
    run(b, d, dl, dr);
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(dl[i], in[i] - l[i], 1e-5) << i;
}

TEST(CompProcess, LinkedChannelsShareTheDeeperReduction) {
    for (float link : {1.0f, 0.5f, 0.0f}) {
        comp::Comp c = plain();
        c.threshold_db = -20;
        c.ratio = 4;
        c.knee_db = 0;
        c.link = link;
        comp::CompState st = comp::CompState::make();
        auto l = dc(24000, 1.0f);          // -15 dB
        auto r = dc(24000, 0.01f);         // below the threshold
        run(st, c, l, r);
        EXPECT_NEAR(sig::db(r.back() / 0.01), -15.0 * link, 0.02) << link;
        EXPECT_NEAR(sig::db(l.back()), -15.0, 0.02) << link;
    }
}

TEST(CompProcess, SwitchingOnNeverGoesSilentAndOffNeverClicks) {
    comp::Comp c = plain();
    c.lookahead_ms = 10;
    c.threshold_db = -30;
    c.ratio = 8;
    const std::size_t n = 48000;
    auto l = sig::sine(200.0, COMP_DSP_FS, n, 0.5), r = l;
    comp::CompState st = comp::CompState::make();
    for (std::size_t at = 0; at < n; at += 512) {
        c.on = at >= 12288 && at < 30720;
        const std::size_t m = std::min<std::size_t>(512, n - at);
        st.process_keyed(c, l.data() + at, r.data() + at, m, nullptr, nullptr, COMP_DSP_FS);
    }
    // Every 2 ms window keeps sound, and no sample jumps more than the sine can.
    for (std::size_t at = 0; at + 96 <= n; at += 96) ASSERT_GT(sig::rms(l.data() + at, 96), 0.01) << at;
    double step = 0;
    for (std::size_t i = 1; i < n; ++i) step = std::max(step, std::abs(double(l[i]) - l[i - 1]));
    EXPECT_LT(step, 2 * sig::PI * 200.0 / COMP_DSP_FS * 0.5 * 1.2);
}

// What a compressor heard before it came to rest switched off never
// reaches its output: switched on again, its look-ahead line starts silent,
// both after being off from the start and after an active stretch faded out.
TEST(CompProcess, SwitchingOnStartsFromASilentLookAheadLine) {
    comp::Comp c = plain();
    c.lookahead_ms = 2;  // 96 frames
    c.mix = 0;           // the delayed input alone, while it is on
    const auto loud = sig::sine(300.0, COMP_DSP_FS, 512, 0.8);
    const auto next = sig::sine(500.0, COMP_DSP_FS, 512, 0.3);
    for (const bool ran_before : {false, true}) {
        // `heard` is off while it is given a loud signal; `quiet` while it is given silence.
        comp::CompState heard = comp::CompState::make(), quiet = comp::CompState::make();
        for (int b = 0; b < 12; ++b) {
            c.on = ran_before && b < 2;  // on, then crossfading out over 50 ms
            auto l = loud, r = loud;
            auto z = dc(512, 0.0f), zr = z;
            heard.process_keyed(c, l.data(), r.data(), 512, nullptr, nullptr, COMP_DSP_FS);
            quiet.process_keyed(c, z.data(), zr.data(), 512, nullptr, nullptr, COMP_DSP_FS);
        }
        c.on = true;
        auto hl = next, hr = next, ql = next, qr = next;
        heard.process_keyed(c, hl.data(), hr.data(), 512, nullptr, nullptr, COMP_DSP_FS);
        quiet.process_keyed(c, ql.data(), qr.data(), 512, nullptr, nullptr, COMP_DSP_FS);
        EXPECT_EQ(hl, ql) << ran_before;
        EXPECT_EQ(hr, qr) << ran_before;
        // Switching on crossfades from the untouched input toward the silent line.
        EXPECT_LT(std::abs(hl[50]), std::abs(next[50]) + 1e-9f) << ran_before;
    }
}

TEST(CompProcess, MeterHistoryEveryTenMilliseconds) {
    comp::Comp c = plain();
    comp::CompState st = comp::CompState::make();
    auto l = sig::sine(200.0, 44100.0, 512, 0.5), r = l;
    st.process_keyed(c, l.data(), r.data(), 512, nullptr, nullptr, 44100.0f);
    EXPECT_EQ(st.history_size(), 1u);  // the 441st sample
    EXPECT_NEAR(st.history[0].in_db, sig::db(0.5), 0.1);
    std::size_t events = 0;
    for (int b = 0; b < 100; ++b) {
        st.process_keyed(c, l.data(), r.data(), 512, nullptr, nullptr, 44100.0f);
        EXPECT_GE(st.history_size(), 1u);
        EXPECT_LE(st.history_size(), 2u);
        events += st.history_size();
    }
    EXPECT_NEAR(static_cast<double>(events), 100 * 512 / 441.0, 1.0);
}

TEST(CompProcess, RecoversFromInvalidInput) {
    comp::Comp c = plain();
    c.mode = comp::Mode::Opto;
    c.drive = 0.5f;
    c.lookahead_ms = 1;
    comp::CompState st = comp::CompState::make();
    std::vector<float> bad(512, std::numeric_limits<float>::quiet_NaN()), bad_r = bad;
    run(st, c, bad, bad_r);
    auto l = sig::sine(300.0, COMP_DSP_FS, 96000, 0.3), r = l;
    run(st, c, l, r);
    EXPECT_TRUE(sig::all_finite(std::vector<float>(l.begin() + 48000, l.end())));
    EXPECT_GT(sig::rms(l, 48000), 0.05);
}

TEST(CompProcess, SaturationOnlyWhereTheCharacterHasIt) {
    auto in = sig::sine(1000.0, COMP_DSP_FS, 24000, 0.5);
    for (comp::Mode m : {comp::Mode::Clean, comp::Mode::Vca}) {
        comp::Comp c = plain();
        c.mode = m;
        c.threshold_db = 0;  // no reduction
        comp::CompState st = comp::CompState::make();
        auto l = in, r = in;
        run(st, c, l, r);
        const double h3 = sig::amplitude_at(l, 3000.0, COMP_DSP_FS, 12000);
        if (m == comp::Mode::Clean)
            EXPECT_LT(h3, 1e-6);
        else
            EXPECT_GT(h3, 1e-4);
    }
}

TEST(CompCurve, OutputSideCurveInvertsTheStaticCurve) {
    // Whatever the character, reading the curve at the level an input comes
    // out at gives back the reduction that input got.
    for (int m = 0; m < 6; ++m) {
        for (float ratio : {1.0f, 1.5f, 4.0f, 20.0f}) {
            for (float knee : {0.0f, 6.0f, 18.0f}) {
                for (float range : {60.0f, 6.0f}) {
                    comp::Comp c = plain();
                    c.mode = static_cast<comp::Mode>(m);
                    c.threshold_db = -24;
                    c.ratio = ratio;
                    c.knee_db = knee;
                    c.range_db = range;
                    for (double in = -60.0; in <= 12.0; in += 0.75) {
                        const double g = c.static_gr(in);
                        double slope = 1.0;
                        EXPECT_NEAR(c.static_gr_at_output(in + g, &slope), g, 1e-6)
                            << m << " " << ratio << " " << knee << " " << range << " " << in;
                        EXPECT_LE(slope, 0.0);
                        EXPECT_GE(slope, 1.0 - ratio - 1e-9);
                    }
                }
            }
        }
    }
}

TEST(CompProcess, MeasuredCurveMatchesTheDrawnCurveForEveryCharacter) {
    // A steady 1 kHz sine through each character: the level that comes out
    // must be the drawn curve's, feedback characters included. Levels stay
    // low enough that the characters' saturation adds no more than a trace.
    const std::size_t n = 72000, from = 60000;
    for (int m = 0; m < 6; ++m) {
        for (float ratio : {2.0f, 4.0f, 10.0f}) {
            for (float threshold : {-36.0f, -24.0f}) {
                for (double over : {-6.0, 0.0, 6.0, 12.0, 24.0}) {
                    comp::Comp c = plain();
                    c.mode = static_cast<comp::Mode>(m);
                    c.ratio = ratio;
                    c.threshold_db = threshold;
                    c.knee_db = 0;
                    const double level = threshold + over;
                    const auto in = sig::sine(1000.0, COMP_DSP_FS, n, std::pow(10.0, level / 20.0));
                    auto l = in, r = in;
                    comp::CompState st = comp::CompState::make();
                    run(st, c, l, r);
                    const double heard = sig::db(sig::amplitude_at(l, 1000.0, COMP_DSP_FS, from) /
                                                 sig::amplitude_at(in, 1000.0, COMP_DSP_FS, from));
                    EXPECT_NEAR(heard, c.static_gr(level), 0.5)
                        << comp::mode_names[m] << " ratio " << ratio << " threshold " << threshold << " in "
                        << level;
                }
            }
        }
    }
}

TEST(CompProcess, FeedbackCharactersSettleWithoutOvershoot) {
    // The loop hears its own reduction. Fet's peak detector grabs at once
    // without stepping past the curve; Opto's RMS window hears late, so its
    // envelope is slowed by the loop's gain: it keeps its set attack time.
    for (comp::Mode m : {comp::Mode::Fet, comp::Mode::Opto}) {
        for (float ratio : {2.0f, 4.0f, 10.0f, 20.0f}) {
            comp::Comp c = plain();
            c.mode = m;
            c.ratio = ratio;
            c.threshold_db = -30;
            c.knee_db = 0;
            c.attack_ms = 50;
            c.release_ms = 500;
            // DC reads without ripple; the reduction is read every millisecond.
            const std::size_t blocks = 1000;
            std::vector<float> l(48, 0.5f), r = l;
            comp::CompState st = comp::CompState::make();
            std::vector<double> gr(blocks);
            for (std::size_t b = 0; b < blocks; ++b) {
                std::fill(l.begin(), l.end(), 0.5f);
                std::fill(r.begin(), r.end(), 0.5f);
                st.process_keyed(c, l.data(), r.data(), l.size(), nullptr, nullptr, COMP_DSP_FS);
                gr[b] = st.gain_reduction_db;
            }
            const double final_gr = gr[blocks - 1];
            const std::string what = std::string(comp::mode_names[static_cast<int>(m)]) + " " + std::to_string(ratio);
            // DC sits 3 dB higher on the RMS scale.
            EXPECT_NEAR(final_gr, c.static_gr(sig::db(0.5) + (m == comp::Mode::Opto ? 3.0103 : 0.0)), 0.1) << what;
            double deepest = 0.0;
            for (double v : gr) deepest = std::min(deepest, v);
            EXPECT_GT(deepest, final_gr - (m == comp::Mode::Fet ? 0.1 : 0.5)) << what;
            const double done = gr[49] / final_gr;  // one set attack time in
            if (m == comp::Mode::Fet) {
                EXPECT_GT(done, 0.95) << what;
            } else {
                EXPECT_GT(done, 0.45) << what;
                EXPECT_LT(done, 0.7) << what;
            }
        }
    }
}

// Resting in place of blocks of silence moves a settled compressor as the
// blocks would, to the bit: keyed or not, whether its detector hears its
// own output (the feedback characters without a key) or not.
TEST(CompProcess, RestingMovesASettledCompressorAsBlocksOfSilenceWould) {
    struct Case {
        const char* what;
        comp::Mode mode;
        bool keyed;
    };
    const Case cases[] = {
        {"a fet compressor on its own output", comp::Mode::Fet, false},
        {"a fet compressor keyed", comp::Mode::Fet, true},
        {"an optical compressor on its own output", comp::Mode::Opto, false},
        {"an optical compressor keyed", comp::Mode::Opto, true},
        {"a clean compressor keyed", comp::Mode::Clean, true},
    };
    constexpr std::size_t block = 512;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        comp::Comp c = plain();
        c.mode = k.mode;
        c.threshold_db = -40.0f;
        c.ratio = 8.0f;
        c.release_ms = 3000.0f;
        comp::CompState rendered = comp::CompState::make();
        // Half a second loud (in the key where there is one), then silence
        // until the compressor has settled on it.
        std::vector<float> l = sig::sine(220.0, COMP_DSP_FS, 24000, 0.5), r = l;
        const std::vector<float> loud = l;
        std::vector<float> key_silence(block, 0.0f);
        run(rendered, c, l, r, k.keyed ? &loud : nullptr, block);
        const float* key = k.keyed ? key_silence.data() : nullptr;
        std::vector<float> sl(block), sr(block);
        std::size_t waited = 0;
        for (; waited < 400 && !rendered.settled(c, static_cast<float>(COMP_DSP_FS)); ++waited) {
            std::fill(sl.begin(), sl.end(), 0.0f);
            std::fill(sr.begin(), sr.end(), 0.0f);
            rendered.process_keyed(c, sl.data(), sr.data(), block, key, key, COMP_DSP_FS);
        }
        ASSERT_LT(waited, 400u) << "the compressor never settled on silence";
        ASSERT_LT(rendered.gain_reduction_db, -1.0f) << "nothing left to release";
        comp::CompState rested = rendered;
        std::size_t differs = SIZE_MAX;
        for (std::size_t b = 0; b < 600 && differs == SIZE_MAX; ++b) {
            std::fill(sl.begin(), sl.end(), 0.0f);
            std::fill(sr.begin(), sr.end(), 0.0f);
            rendered.process_keyed(c, sl.data(), sr.data(), block, key, key, COMP_DSP_FS);
            rested.rest(c, block, static_cast<float>(COMP_DSP_FS), k.keyed);
            for (std::size_t ch = 0; ch < 2; ++ch) {
                const auto& a = rendered.ch[ch];
                const auto& z = rested.ch[ch];
                if (std::bit_cast<std::uint64_t>(a.gain) != std::bit_cast<std::uint64_t>(z.gain) ||
                    std::bit_cast<std::uint64_t>(a.env) != std::bit_cast<std::uint64_t>(z.env) ||
                    std::bit_cast<std::uint64_t>(a.slow) != std::bit_cast<std::uint64_t>(z.slow))
                    differs = b;
            }
            if (std::bit_cast<std::uint32_t>(rendered.gain_reduction_db) !=
                    std::bit_cast<std::uint32_t>(rested.gain_reduction_db) ||
                std::bit_cast<std::uint64_t>(rendered.avg_gr) != std::bit_cast<std::uint64_t>(rested.avg_gr))
                differs = b;
        }
        EXPECT_EQ(differs, SIZE_MAX) << "the rested state differs after block " << differs << ": gains "
                                     << rested.ch[0].gain << " resting, " << rendered.ch[0].gain << " rendering";
    }
}
