// Not under the sanitizers: signal measurements of in-memory kernels only.
// The running EQ measured with signals: band responses against the
// responses of the designed sections, pass-through, glides and recovery.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include "fx/eq/eq.hpp"
#include "signal.hpp"

namespace {

constexpr double EQ_DSP_FS = 48000.0;

// Response of the designed sections of one band in dB.
double sections_db(const eq::Band& b, double rate, double hz) {
    std::vector<eq::Section> secs;
    eq::band_sections(b.kind, b.slope, secs, rate, b.hz, b.db, b.q);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * sig::PI * hz / rate);
    std::complex<double> h = 1.0;
    for (const auto& s : secs)
        h *= (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
    return sig::db(std::abs(h));
}

// An EQ whose only active band is `b`.
eq::Eq only(const eq::Band& b, bool hq) {
    eq::Eq e;
    e.hq = hq;
    for (auto& x : e.bands) {
        x.db = 0.0f;
        if (x.kind == eq::Kind::HighPass || x.kind == eq::Kind::LowPass) x.on = false;
    }
    e.bands[b.kind == eq::Kind::HighPass ? 0 : b.kind == eq::Kind::LowPass ? 7 : 3] = b;
    return e;
}

// Runs a stereo pair through the state in blocks of `block` frames.
void run(eq::EqState& st, const eq::Eq& e, std::vector<float>& l, std::vector<float>& r, std::size_t block = 512,
         double fs = EQ_DSP_FS) {
    for (std::size_t at = 0; at < l.size(); at += block) {
        const std::size_t n = std::min(block, l.size() - at);
        st.process(e, l.data() + at, r.data() + at, n, static_cast<float>(fs));
    }
}

// Measured gain in dB of the EQ at one frequency (after the glide has settled).
double measured_db(const eq::Eq& e, double hz, double fs = EQ_DSP_FS) {
    eq::EqState st = eq::EqState::make();
    const std::size_t n = static_cast<std::size_t>(fs * 0.4);
    auto l = sig::sine(hz, fs, n, 0.25), r = l;
    run(st, e, l, r, 512, fs);
    const std::size_t from = static_cast<std::size_t>(fs * 0.25);
    return sig::db(sig::amplitude_at(l, hz, fs, from) / 0.25);
}

}  // namespace

TEST(EqDesign, BellAtZeroIsIdentityAndCutInvertsTheBoost) {
    eq::Proto flat{0, 0.3, 1.0, 0.9};
    eq::Section s = eq::design(flat);
    EXPECT_NEAR(s.b0, 1.0, 1e-9);
    EXPECT_NEAR(s.b1, s.a1, 1e-9);
    EXPECT_NEAR(s.b2, s.a2, 1e-9);
    const double a = std::pow(10.0, 6.0 / 40.0);
    for (double hz : {100.0, 1000.0, 8000.0}) {
        eq::Band boost{eq::Kind::Bell, true, static_cast<float>(hz), 6.0f, 1.0f, 1};
        eq::Band cut = boost;
        cut.db = -6.0f;
        for (double f : {50.0, 300.0, 1000.0, 5000.0, 15000.0})
            EXPECT_NEAR(sections_db(boost, EQ_DSP_FS, f) + sections_db(cut, EQ_DSP_FS, f), 0.0, 1e-6) << hz << " " << f;
    }
    (void)a;
}

TEST(EqDesign, SectionsFollowTheRulesOfEachKind) {
    std::vector<eq::Section> a, b;
    eq::band_sections(eq::Kind::Bell, 1, a, 48000, 30000, 6, 1);
    eq::band_sections(eq::Kind::Bell, 1, b, 48000, 23520, 6, 1);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_DOUBLE_EQ(a[0].b0, b[0].b0);
    EXPECT_DOUBLE_EQ(a[0].a1, b[0].a1);
    a.clear();
    b.clear();
    eq::band_sections(eq::Kind::HighPass, 0, a, 48000, 200, 0, 2.0);
    eq::band_sections(eq::Kind::HighPass, 1, b, 48000, 200, 0, 2.0);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_DOUBLE_EQ(a[0].a1, b[0].a1);
    a.clear();
    eq::band_sections(eq::Kind::LowPass, 7, a, 48000, 200, 0, 2.0);
    EXPECT_EQ(a.size(), 4u);
    // Shelves reach their gain at the far end; Butterworth corners sit at -3 dB.
    eq::Band ls{eq::Kind::LowShelf, true, 200.0f, -8.0f, 0.71f, 1};
    EXPECT_NEAR(sections_db(ls, EQ_DSP_FS, 10.0), -8.0, 0.05);
    EXPECT_NEAR(sections_db(ls, EQ_DSP_FS, 15000.0), 0.0, 0.05);
    for (std::uint8_t slope : {2, 3, 4}) {
        eq::Band hp{eq::Kind::HighPass, true, 1000.0f, 0.0f, 0.71f, slope};
        EXPECT_NEAR(sections_db(hp, EQ_DSP_FS, 1000.0), -3.01, 0.05) << int(slope);
        EXPECT_NEAR(sections_db(hp, EQ_DSP_FS, 500.0), -3.01 - 0.0, 12.0 * slope + 1.0) << int(slope);
        EXPECT_LT(sections_db(hp, EQ_DSP_FS, 250.0), -12.0 * slope) << int(slope);
    }
    // Finite at the edge of the band.
    eq::Section s = eq::bilinear({3, 0.9999 * sig::PI, 0.7, 0.0});
    EXPECT_TRUE(std::isfinite(s.b0) && std::isfinite(s.a1) && std::isfinite(s.a2));
    eq::Proto shelf{1, 0.1, 2.0, 0.71};
    EXPECT_NEAR(shelf.mag2(0.0), 16.0, 1e-9);
    EXPECT_NEAR(shelf.mag2(1e6), 1.0, 1e-3);
}

TEST(EqProcess, BandResponsesMatchTheirSections) {
    const eq::Band cases[] = {
        {eq::Kind::Bell, true, 1000.0f, 6.0f, 1.0f, 1},       {eq::Kind::Bell, true, 3000.0f, -9.0f, 2.5f, 1},
        {eq::Kind::LowShelf, true, 150.0f, -4.0f, 0.71f, 1},  {eq::Kind::HighShelf, true, 6000.0f, 5.0f, 0.71f, 1},
        {eq::Kind::HighPass, true, 200.0f, 0.0f, 0.71f, 2},   {eq::Kind::LowPass, true, 4000.0f, 0.0f, 0.71f, 1},
        {eq::Kind::HighPass, true, 80.0f, 0.0f, 0.71f, 4},
    };
    for (bool hq : {false, true}) {
        const double rate = hq ? 2 * EQ_DSP_FS : EQ_DSP_FS;
        for (const auto& b : cases) {
            for (double hz : {60.0, 250.0, 1000.0, 3000.0, 9000.0}) {
                const double want = sections_db(b, rate, hz);
                if (want < -60.0) continue;
                EXPECT_NEAR(measured_db(only(b, hq), hz), want, 0.05)
                    << eq::kind_names[static_cast<int>(b.kind)] << " " << b.hz << " at " << hz << " hq " << hq;
            }
        }
    }
    // The bell reaches its gain at its centre.
    EXPECT_NEAR(measured_db(only({eq::Kind::Bell, true, 1000.0f, 6.0f, 1.0f, 1}, true), 1000.0), 6.0, 0.05);
}

TEST(EqProcess, FlatOrSwitchedOffEqPassesAudioBitExact) {
    auto in = sig::noise(48000, 0.5);
    eq::Eq flat = eq::Eq::defaults();
    eq::Eq off = only({eq::Kind::Bell, true, 1000.0f, 6.0f, 1.0f, 1}, true);
    off.on = false;
    off.out_db = 6.0f;
    for (const eq::Eq* e : {&flat, &off}) {
        eq::EqState st = eq::EqState::make();
        auto l = in, r = in;
        run(st, *e, l, r);
        EXPECT_EQ(l, in);
        EXPECT_EQ(r, in);
    }
}

TEST(EqProcess, OutputGainAndSwitchingGlideWithoutSteps) {
    eq::EqState st = eq::EqState::make();
    eq::Eq e = eq::Eq::defaults();
    const std::size_t n = 48128;
    auto l = sig::sine(440.0, EQ_DSP_FS, n, 0.5), r = l;
    // The first half flat, the second with +6 dB out and a bell.
    for (std::size_t at = 0; at < n; at += 256) {
        if (at == 24064) {
            e.out_db = 6.0f;
            e.bands[3].db = 9.0f;
        }
        st.process(e, l.data() + at, r.data() + at, 256, EQ_DSP_FS);
    }
    // No sample moves further than the sine itself can at its final level.
    const double final_amp = sig::amplitude_at(l, 440.0, EQ_DSP_FS, n - 9600);
    double step = 0;
    for (std::size_t i = 1; i < n; ++i) step = std::max(step, std::abs(double(l[i]) - l[i - 1]));
    EXPECT_LT(step, final_amp * 2 * sig::PI * 440.0 / EQ_DSP_FS * 1.02);
    EXPECT_NEAR(sig::db(sig::amplitude_at(l, 440.0, EQ_DSP_FS, n - 9600) / 0.5), 6.0 + sections_db(e.bands[3], 2 * EQ_DSP_FS, 440.0),
                0.05);
}

TEST(EqProcess, GlidesAreTheSameWhateverTheBlockSizes) {
    auto in = sig::noise(20000, 0.5);
    eq::Eq a = only({eq::Kind::Bell, true, 1000.0f, 0.0f, 1.0f, 1}, false);
    eq::Eq b = a;
    b.bands[3].db = 12.0f;
    b.bands[3].hz = 3000.0f;
    b.bands[0].on = true;
    std::vector<float> outs[2];
    const std::size_t sizes[2][3] = {{345, 345, 345}, {3, 5, 61}};
    for (int k = 0; k < 2; ++k) {
        eq::EqState st = eq::EqState::make();
        auto l = in, r = in;
        std::size_t at = 0, i = 0;
        while (at < l.size()) {
            const std::size_t m = std::min(sizes[k][i++ % 3], l.size() - at);
            st.process(at < 1035 ? a : b, l.data() + at, r.data() + at, m, EQ_DSP_FS);
            at += m;
        }
        outs[k] = l;
    }
    // Only the switch point (a block boundary in both runs) decides.
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(outs[0][i], outs[1][i], 1e-6) << i;
}

TEST(EqProcess, InvalidInputDoesNotLeaveTheBandsRinging) {
    eq::EqState st = eq::EqState::make();
    eq::Eq e = only({eq::Kind::Bell, true, 1000.0f, 6.0f, 1.0f, 1}, true);
    e.bands[0].on = true;
    auto l = sig::sine(500.0, EQ_DSP_FS, 4096, 0.3), r = l;
    run(st, e, l, r);
    std::vector<float> bad(512, std::numeric_limits<float>::quiet_NaN()), bad_r = bad;
    bad[5] = std::numeric_limits<float>::infinity();
    run(st, e, bad, bad_r);
    auto l2 = sig::sine(500.0, EQ_DSP_FS, 48000, 0.3), r2 = l2;
    run(st, e, l2, r2);
    EXPECT_TRUE(sig::all_finite(std::vector<float>(l2.begin() + 24000, l2.end())));
    EXPECT_GT(sig::rms(l2, 24000), 0.2);
}

// A single bad sample in a block spoils no more than the rest of its group
// of four: the band's memories are cleared where the group ends, so the
// samples after it, in the same block, come out whole again, and so does
// the one channel that had no bad sample.
TEST(EqProcess, ABadSampleSpoilsOnlyTheRestOfItsGroupOfFour) {
    const struct {
        const char* what;
        float bad;
        std::size_t at;  // in the block; the blocks before it total a multiple of four
    } cases[] = {
        {"NaN on a group's first sample", std::numeric_limits<float>::quiet_NaN(), 8},
        {"NaN on a group's last sample", std::numeric_limits<float>::quiet_NaN(), 11},
        {"infinity", std::numeric_limits<float>::infinity(), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        eq::EqState st = eq::EqState::make();
        const eq::Eq e = only({eq::Kind::Bell, true, 1000.0f, 6.0f, 1.0f, 1}, false);
        auto l = sig::sine(500.0, EQ_DSP_FS, 4800, 0.3), r = l;
        run(st, e, l, r);  // the EQ faded in and at rest
        auto bl = sig::sine(500.0, EQ_DSP_FS, 256, 0.3), br = bl;
        bl[c.at] = c.bad;
        st.process(e, bl.data(), br.data(), bl.size(), float(EQ_DSP_FS));
        const std::size_t group_end = (c.at / 4 + 1) * 4;
        for (std::size_t i = 0; i < c.at; ++i) ASSERT_TRUE(std::isfinite(bl[i])) << i;
        for (std::size_t i = group_end; i < bl.size(); ++i) ASSERT_TRUE(std::isfinite(bl[i])) << i;
        EXPECT_TRUE(sig::all_finite(br));
        EXPECT_GT(sig::rms(bl, group_end + 64), 0.23);  // the bell still lifts the rest of the block (dry 0.21)
    }
}

// Bands at rest give, sample for sample, what their designed sections give
// run one after the other in band order from silence (flat and switched-off
// bands left out), in double precision, to the last bit: the running EQ may
// reorder its work across sections and channels but not the arithmetic of
// any value. Frequencies are 1 kHz times powers of two, so that the stored
// octaves lead back to the same designs.
TEST(EqProcess, BandsAtRestGiveTheirSectionsToTheBit) {
    using K = eq::Kind;
    struct Case {
        const char* name;
        std::vector<eq::Band> bands;
    };
    const Case cases[] = {
        {"one bell", {{K::Bell, true, 2000.0f, 4.5f, 1.3f, 1}}},
        {"a strip of eight",
         {{K::HighPass, true, 125.0f, 0.0f, 0.71f, 4},
          {K::LowShelf, true, 250.0f, 3.0f, 0.71f, 1},
          {K::Bell, true, 500.0f, -2.0f, 1.0f, 1},
          {K::Bell, true, 1000.0f, 0.0f, 1.0f, 1},
          {K::Bell, false, 2000.0f, 6.0f, 2.0f, 1},
          {K::Bell, true, 4000.0f, 2.5f, 0.7f, 1},
          {K::HighShelf, true, 8000.0f, -3.0f, 0.71f, 1},
          {K::LowPass, true, 16000.0f, 0.0f, 0.71f, 2}}},
        {"twenty sections",
         {{K::HighPass, true, 125.0f, 0.0f, 0.71f, 4},
          {K::HighPass, true, 250.0f, 0.0f, 0.71f, 3},
          {K::Bell, true, 1000.0f, 5.0f, 3.0f, 1},
          {K::LowPass, true, 16000.0f, 0.0f, 0.71f, 4},
          {K::LowPass, true, 8000.0f, 0.0f, 0.71f, 4},
          {K::Bell, true, 4000.0f, -7.0f, 0.5f, 1},
          {K::LowShelf, true, 500.0f, -1.5f, 0.71f, 1},
          {K::HighPass, true, 1000.0f, 0.0f, 0.71f, 2}}},
    };
    const std::size_t n = 4800;
    for (const Case& c : cases) {
        eq::Eq e;
        e.hq = false;
        e.bands = c.bands;
        const std::vector<float> in_l = sig::noise(n, 0.5, 7), in_r = sig::noise(n, 0.5, 8);
        std::vector<std::vector<eq::Section>> secs;
        std::vector<std::size_t> running;
        for (std::size_t bi = 0; bi < c.bands.size(); ++bi) {
            const eq::Band& b = c.bands[bi];
            const bool gain = b.kind == K::LowShelf || b.kind == K::Bell || b.kind == K::HighShelf;
            if (!b.on || (gain && b.db == 0.0f)) continue;
            running.push_back(bi);
            secs.emplace_back();
            eq::band_sections(b.kind, b.slope, secs.back(), EQ_DSP_FS, b.hz, b.db, b.q);
        }
        // The output, and the memories of the sections at the end.
        std::vector<std::array<double, 2>> mem_l, mem_r;
        auto reference = [&](const std::vector<float>& in, std::vector<std::array<double, 2>>& mem) {
            std::vector<float> out(n);
            mem.assign(64, {0.0, 0.0});
            for (std::size_t i = 0; i < n; ++i) {
                double x = in[i];
                std::size_t at = 0;
                for (const auto& band : secs)
                    for (const auto& s : band) {
                        auto& m = mem[at++];
                        const double y = s.b0 * x + m[0];
                        m[0] = m[1] + s.b1 * x - s.a1 * y;
                        m[1] = s.b2 * x - s.a2 * y;
                        x = y;
                    }
                out[i] = static_cast<float>(x);
            }
            return out;
        };
        const std::vector<float> want_l = reference(in_l, mem_l), want_r = reference(in_r, mem_r);
        for (std::size_t block : {512u, 300u, 4096u}) {
            eq::EqState st = eq::EqState::make();
            std::vector<float> l = in_l, r = in_r;
            run(st, e, l, r, block);
            // The first 10 ms fade in from the dry signal, and the block
            // that holds the fade mixes in single precision.
            std::size_t wrong = 0;
            for (std::size_t i = std::max<std::size_t>(960, block); i < n; ++i) wrong += (l[i] != want_l[i]) + (r[i] != want_r[i]);
            EXPECT_EQ(wrong, 0u) << c.name << ", blocks of " << block;
            // The double memories too, where a difference shows long before
            // it reaches a float sample.
            std::size_t at = 0, memories = 0;
            for (std::size_t j = 0; j < running.size(); ++j)
                for (std::size_t k = 0; k < secs[j].size(); ++k, ++at) {
                    const auto& m = st.bands[running[j]].mem;
                    memories += (m[0][2 * k] != mem_l[at][0]) + (m[0][2 * k + 1] != mem_l[at][1]) +
                                (m[1][2 * k] != mem_r[at][0]) + (m[1][2 * k + 1] != mem_r[at][1]);
                }
            EXPECT_EQ(memories, 0u) << c.name << ", blocks of " << block;
            EXPECT_GT(sig::rms(l, 960), 0.05) << c.name;
        }
    }
}

// An EQ at rest is one a block of silence would leave as it is: the
// engine then leaves the block out. Each case runs blocks of 64 frames of
// signal (s) or silence (z) through it, the first `before` of them with
// the settings it had, the rest with the settings asked about. Where it
// says at rest, three more blocks of silence change nothing that follows.
TEST(EqProcess, AtRestOnlyWhereSilenceChangesNothing) {
    const eq::Eq flat = eq::Eq::defaults();
    const eq::Eq bell = only({eq::Kind::Bell, true, 1000.0f, 6.0f, 1.0f, 1}, true);
    eq::Eq plain = flat;
    plain.hq = false;
    const eq::Eq low_cut = only({eq::Kind::HighPass, true, 200.0f, 0.0f, 0.9f, 2}, true);
    eq::Eq cut_off = low_cut;
    cut_off.bands[0].on = false;
    struct Case {
        const char* name;
        const eq::Eq& had;
        std::size_t before;
        std::string blocks;
        const eq::Eq& asked;
        bool rest;
    };
    const Case cases[] = {
        {"never run", flat, 0, "", flat, false},
        {"flat over silence", flat, 0, "z", flat, true},
        {"flat, the history holding signal", flat, 0, "sz", flat, false},
        {"flat, the history cleared by 128 frames of silence", flat, 0, "szz", flat, true},
        {"a boost", bell, 0, "zz", bell, false},
        {"a boost switched flat, still gliding", bell, 2, "sszz", flat, false},
        {"a boost switched flat, glided and cleared", bell, 2, "ss" + std::string(400, 'z'), flat, true},
        {"a filter switched off, still fading", low_cut, 1, "sz", cut_off, false},
        {"a filter switched off, faded and cleared", low_cut, 1, "s" + std::string(400, 'z'), cut_off, true},
        {"at twice the rate, asked at the rate", flat, 2, "zz", plain, false},
        {"at the rate", plain, 0, "zz", plain, true},
    };
    const auto tone = sig::sine(440.0, EQ_DSP_FS, 64, 0.5);
    const std::vector<float> zeros(64, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eq::EqState st = eq::EqState::make();
        for (std::size_t k = 0; k < c.blocks.size(); ++k) {
            auto l = c.blocks[k] == 's' ? tone : zeros, r = l;
            st.process(k < c.before ? c.had : c.asked, l.data(), r.data(), 64, float(EQ_DSP_FS));
        }
        EXPECT_EQ(st.at_rest(c.asked, float(EQ_DSP_FS)), c.rest);
        if (!c.rest) continue;
        eq::EqState left_out = st;
        left_out.bands.reserve(eq::EqState::MAX_BANDS);  // a copy keeps no spare room
        for (int i = 0; i < 3; ++i) {
            auto l = zeros, r = zeros;
            st.process(c.asked, l.data(), r.data(), 64, float(EQ_DSP_FS));
            EXPECT_EQ(l, zeros);
            EXPECT_EQ(r, zeros);
        }
        for (const eq::Eq* e : {&c.asked, &bell}) {
            auto a = tone, b = tone, ar = tone, br = tone;
            st.process(*e, a.data(), ar.data(), 64, float(EQ_DSP_FS));
            left_out.process(*e, b.data(), br.data(), 64, float(EQ_DSP_FS));
            EXPECT_EQ(a, b);
            EXPECT_EQ(ar, br);
        }
    }
}

// A block passed as it is read (0 + level * x[i], never written) leaves the
// state as processing the written block does, where the EQ has nothing to
// do: the same history and bands, so the blocks after it, with a boost
// switched on, come out the same to the bit. Elsewhere the state is left
// as it was.
TEST(EqProcess, ABlockPassedAsReadLeavesTheStateOfTheWrittenBlock) {
    const eq::Eq flat = eq::Eq::defaults();
    const eq::Eq bell = only({eq::Kind::Bell, true, 1000.0f, 6.0f, 1.0f, 1}, true);
    eq::Eq off = bell;
    off.on = false;
    struct Case {
        const char* name;
        const eq::Eq& before;  // the settings of the blocks before
        std::size_t blocks;    // how many came before
        const eq::Eq& asked;
        bool passes;
    };
    const Case cases[] = {
        {"flat", flat, 3, flat, true},
        {"switched off", off, 2, off, true},
        {"never run", flat, 0, flat, false},
        {"a boost", bell, 2, bell, false},
        {"a boost switched flat, still gliding", bell, 2, flat, false},
        {"a boost switched flat, glided", bell, 2, flat, true},
    };
    // Settings said to be unchanged are looked at again once a block was processed.
    {
        eq::EqState st = eq::EqState::make();
        auto x = sig::noise(512, 0.3);
        st.process(flat, x.data(), x.data(), 512, float(EQ_DSP_FS));
        ASSERT_TRUE(st.pass_scaled(flat, float(EQ_DSP_FS), x.data(), x.data(), 0.5f, 512));
        auto y = x;
        st.process(bell, y.data(), y.data(), 512, float(EQ_DSP_FS));
        EXPECT_FALSE(st.pass_scaled(bell, float(EQ_DSP_FS), x.data(), x.data(), 0.5f, 512, true));
    }
    const float level = 0.79432821f;
    for (const std::size_t n : {64u, 512u})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(n) + " frames");
            const auto src_l = sig::noise(n, 0.5), src_r = sig::sine(330.0, EQ_DSP_FS, n, 0.4);
            eq::EqState st = eq::EqState::make();
            for (std::size_t k = 0; k < c.blocks; ++k) {
                auto l = sig::noise(n, 0.3), r = l;
                st.process(c.before, l.data(), r.data(), n, float(EQ_DSP_FS));
            }
            // A glide settles over silence.
            if (c.before.bands[3].db != c.asked.bands[3].db && c.passes)
                for (int k = 0; k < 2000; ++k) {
                    std::vector<float> l(n, 0.0f), r(n, 0.0f);
                    st.process(c.asked, l.data(), r.data(), n, float(EQ_DSP_FS));
                }
            eq::EqState written = st, passed = st;
            written.bands.reserve(eq::EqState::MAX_BANDS);  // a copy keeps no spare room
            passed.bands.reserve(eq::EqState::MAX_BANDS);
            std::vector<float> l(n), r(n);
            for (std::size_t i = 0; i < n; ++i) {
                l[i] = 0.0f + level * src_l[i];
                r[i] = 0.0f + level * src_r[i];
            }
            const bool did = passed.pass_scaled(c.asked, float(EQ_DSP_FS), src_l.data(), src_r.data(), level, n);
            EXPECT_EQ(did, c.passes);
            if (did) {
                auto wl = l, wr = r;
                written.process(c.asked, wl.data(), wr.data(), n, float(EQ_DSP_FS));
                EXPECT_EQ(wl, l);  // the written block passed as it is
                EXPECT_EQ(wr, r);
                // A second block under the same settings, passed without looking again.
                const auto next = sig::noise(n, 0.2, 777);
                auto nl = next, nr = next;
                for (std::size_t i = 0; i < n; ++i) nl[i] = nr[i] = 0.0f + level * next[i];
                written.process(c.asked, nl.data(), nr.data(), n, float(EQ_DSP_FS));
                EXPECT_TRUE(passed.pass_scaled(c.asked, float(EQ_DSP_FS), next.data(), next.data(), level, n, true));
            }
            // The next blocks, a boost switched on, from both states.
            for (int k = 0; k < 4; ++k) {
                auto a = sig::sine(1000.0, EQ_DSP_FS, n, 0.3), b = a;
                auto a2 = a, b2 = b;
                written.process(bell, a.data(), b.data(), n, float(EQ_DSP_FS));
                passed.process(bell, a2.data(), b2.data(), n, float(EQ_DSP_FS));
                EXPECT_EQ(a, a2) << "block " << k;
                EXPECT_EQ(b, b2) << "block " << k;
            }
        }
}
