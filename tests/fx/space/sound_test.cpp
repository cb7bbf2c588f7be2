// The convolution reverb measured: generated rooms against their decay
// times, kernels against what their settings ask, and the running reverb
// against direct convolution of its own response.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "alloc_scope.hpp"
#include "fx/common/convolve.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/space/space.hpp"
#include "fx/space/insert.hpp"
#include "fx/space/state.hpp"
#include "signal.hpp"
#include "sound/sanitizers.hpp"

using space::Builtin;
using space::Space;

namespace {

// Many sample counts below are written for this rate, such as 2880 for 60 ms and 12000 for 250 ms,
// so it can't be changed alone.
constexpr std::uint32_t SPACE_SOUND_FS = 48000;

// Wet only, nothing but the convolution.
Space space_plain() {
    // The defaults would blur the comparisons below: mix 0.25 lets the dry signal through, and the
    // cuts at 80 Hz and 16 kHz filter the wet one. The tests match the output against the raw
    // response to about 1e-5, so the cuts are moved out to 10 Hz and 20 kHz.
    Space s;
    s.mix = 1.0f;
    s.low_cut_hz = 10.0f;
    s.high_cut_hz = 20000.0f;
    return s;
}

// The reverb's output for a unit impulse at frame 0, both channels.
sig::Stereo impulse_out(std::shared_ptr<const convolve::Kernel> k, const Space& s, std::size_t n,
                        std::uint32_t rate = SPACE_SOUND_FS) {
    // A fresh state per call, so nothing rings on from an earlier run. The buffers are processed
    // in place in a single call; n must be at least 1 and also cuts off any response longer than
    // that. The rate should be the one the kernel was built for.
    space::SpaceState st(std::move(k), rate);
    sig::Stereo x(n);
    x.l[0] = x.r[0] = 1.0f;
    st.process(s, x.l.data(), n, x.r.data(), n, static_cast<float>(rate));
    return x;
}

// A band-pass (constant 0 dB peak) over the signal, about an octave wide.
std::vector<float> band(const std::vector<float>& x, double hz, double rate) {
    // A two-pole filter with Q 1.41. Its middle input coefficient is zero, which is why x1 is
    // absent from the sum and is kept just to become x2 one sample later.
    const double w = 2 * sig::PI * hz / rate, alpha = std::sin(w) / (2 * 1.41);
    const double a0 = 1 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
    std::vector<float> y(x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double v = b0 * x[i] + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = v;
        y[i] = static_cast<float>(v);
    }
    return y;
}

// Decay time in seconds from the backward-integrated energy, fitted between
// -10 and -30 dB (past the early reflections).
double t60(const std::vector<float>& h, double rate) {
    // s[i] is the energy from sample i to the end, which falls smoothly even where the response
    // itself is noisy. Levels are relative to s[0], the total, so h must hold some energy or the
    // division gives NaN.
    std::vector<double> s(h.size());
    double acc = 0;
    for (std::size_t i = h.size(); i-- > 0;) s[i] = acc += static_cast<double>(h[i]) * h[i];
    double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
    for (std::size_t i = 0; i < h.size(); ++i) {
        const double d = 10 * std::log10(std::max(s[i] / s[0], 1e-30));
        // Above -10 dB the early reflections bend the curve; far down, the end of the response
        // does, because the remaining energy drops to nothing there.
        if (d > -10 || d < -30) continue;
        const double t = static_cast<double>(i) / rate;
        sx += t, sy += d, sxx += t * t, sxy += t * d, n += 1;
    }
    // The least-squares slope in dB per second. A response falling 60 dB a second gives -60, and
    // so a decay time of 1 second.
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return -60.0 / slope;
}

// The plain sum, in double precision, as the reference for the fast convolution. The output is cut
// to the input's length, and the bound n + 1 makes samples before the start count as silence. The
// cost grows with the product of both lengths, so inputs should stay short.
std::vector<double> space_sound_direct(const std::vector<float>& x, const std::vector<float>& h) {
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t n = 0; n < x.size(); ++n) {
        double acc = 0;
        for (std::size_t k = 0; k < std::min(n + 1, h.size()); ++k) acc += static_cast<double>(h[k]) * x[n - k];
        y[n] = acc;
    }
    return y;
}

std::shared_ptr<const convolve::Kernel> kernel_of(std::vector<float> mono, const Space& s = Space{},
                                                  std::uint32_t rate = SPACE_SOUND_FS) {
    return space::build_kernel({std::move(mono)}, s, rate);
}

}  // namespace

TEST(SpaceRooms, DecayTimesFollowTheRoomTable) {
    // Expected decay times in seconds in the bands around 500 Hz and 2 kHz. Each channel is
    // measured by itself and may be 15 percent off.
    struct Case {
        Builtin kind;
        double t500, t2k;
    };
    const Case cases[] = {
        {Builtin::Room, 0.62, 0.52},
        {Builtin::Plate, 2.15, 2.0},
        {Builtin::Hall, 2.8, 2.3},
        {Builtin::Ambience, 0.32, 0.27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(space::builtin_names[static_cast<std::size_t>(c.kind)]);
        const auto ir = space::generate(c.kind, SPACE_SOUND_FS);
        ASSERT_EQ(ir.size(), 2u);
        for (const auto& ch : ir) {
            EXPECT_NEAR(t60(band(ch, 500, SPACE_SOUND_FS), SPACE_SOUND_FS), c.t500, 0.15 * c.t500);
            EXPECT_NEAR(t60(band(ch, 2000, SPACE_SOUND_FS), SPACE_SOUND_FS), c.t2k, 0.15 * c.t2k);
        }
    }
}

TEST(SpaceRooms, LengthsPeaksAndRepeatability) {
    const auto room = space::generate(Builtin::Room, SPACE_SOUND_FS);
    // Generation is repeatable to the last bit, so exact comparison is right here; any randomness
    // that differs from run to run would break it.
    EXPECT_EQ(room, space::generate(Builtin::Room, SPACE_SOUND_FS));
    EXPECT_NE(room, space::generate(Builtin::Studio, SPACE_SOUND_FS));
    const auto gated = space::generate(Builtin::Gated, SPACE_SOUND_FS);
    // 18240 samples are 0.38 s at 48 kHz. At 96 kHz the same room has 36480, so its duration is
    // fixed and not its sample count.
    EXPECT_EQ(gated[0].size(), 18240u);
    EXPECT_EQ(space::generate(Builtin::LargeHall, SPACE_SOUND_FS)[0].size(), 365999u);
    EXPECT_EQ(space::generate(Builtin::Gated, 96000)[0].size(), 36480u);
    for (const auto* ir : {&room, &gated}) {
        // The peak is taken over both channels together: one of them reaches 0.9 and the other may
        // stay below, which keeps the balance between the sides. The last sample must be exactly
        // zero so that the response ends without a step.
        float peak = 0;
        for (const auto& ch : *ir) {
            EXPECT_EQ(ch.size(), (*ir)[0].size());
            EXPECT_EQ(ch.back(), 0.0f);
            for (float v : ch) peak = std::max(peak, std::fabs(v));
        }
        EXPECT_FLOAT_EQ(peak, 0.9f);
    }
    // The gate has closed by 0.33 s: what follows is far below the body.
    const double body = sig::rms(gated[0], 0, 14000), after = sig::rms(gated[0], 16000, 18240);
    EXPECT_LT(sig::db(after / body), -60.0);
}

TEST(SpaceRooms, WideSpacingDecorrelatesTheHighs) {
    // Normalised by the energy of both sides: 1 for equal channels, near 0 for unrelated ones.
    auto correlation = [](const std::vector<std::vector<float>>& ir, double hz) {
        const auto l = band(ir[0], hz, SPACE_SOUND_FS), r = band(ir[1], hz, SPACE_SOUND_FS);
        double lr = 0, ll = 0, rr = 0;
        for (std::size_t i = 0; i < l.size(); ++i) lr += double(l[i]) * r[i], ll += double(l[i]) * l[i], rr += double(r[i]) * r[i];
        return lr / std::sqrt(ll * rr);
    };
    const auto plate = space::generate(Builtin::Plate, SPACE_SOUND_FS), cathedral = space::generate(Builtin::Cathedral, SPACE_SOUND_FS);
    // Two distant points hear long waves nearly alike and short ones differently. In air 40 Hz is
    // about 8.6 m long and 500 Hz about 0.7 m, so the cathedral's sides agree at the first and not
    // at the second, while the plate's still agree at 500 Hz.
    EXPECT_GT(correlation(plate, 500), 0.5);
    EXPECT_LT(std::fabs(correlation(cathedral, 500)), 0.15);
    EXPECT_GT(correlation(cathedral, 40), 0.6);
}

TEST(SpaceKernel, LengthsFollowTheSettings) {
    // in is the length of the response given, len that of the kernel expected, and tail whether a
    // separate late part must exist. At this rate the head holds 2880 samples, so a stretched
    // length decides it: 1000 samples stretched by 4 give 4000 and need a tail.
    struct Case {
        const char* what;
        std::size_t in;
        void (*change)(Space&);
        std::size_t len;
        bool tail;
    };
    const Case cases[] = {
        {"2880 samples: head only", 2880, [](Space&) {}, 2880, false},
        {"2881 samples: head and tail", 2881, [](Space&) {}, 2881, true},
        {"stretch 2 doubles", 1000, [](Space& s) { s.stretch = 2.0f; }, 2000, false},
        {"stretch 5 acts as 4", 1000, [](Space& s) { s.stretch = 5.0f; }, 4000, true},
        {"stretch 0.1 acts as 0.25", 1000, [](Space& s) { s.stretch = 0.1f; }, 250, false},
        {"stretch 1.00005 copies", 1000, [](Space& s) { s.stretch = 1.00005f; }, 1000, false},
        {"length 0.5", 48000, [](Space& s) { s.length = 0.5f; }, 24000, true},
        {"1000 samples are never reshaped", 1000, [](Space& s) { s.decay = 2.0f; s.damping = 1.0f; }, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Space s;
        c.change(s);
        const auto k = kernel_of(std::vector<float>(c.in, 0.5f), s);
        EXPECT_EQ(k->len, c.len);
        EXPECT_EQ(k->tail != nullptr, c.tail);
    }
    // Only the first two of three channels reach the kernel.
    EXPECT_EQ(space::build_kernel({std::vector<float>(100, 1), std::vector<float>(100, 1), std::vector<float>(100, 1)}, Space{}, SPACE_SOUND_FS)
                  ->channels.size(),
              2u);
    // An empty response becomes one sample (faded out like every end); silence stays silent.
    const auto unit = space::build_kernel({}, Space{}, SPACE_SOUND_FS);
    EXPECT_EQ(unit->len, 1u);
    EXPECT_EQ(unit->channels.size(), 1u);
    // A silent response has no energy to scale by, so the scaling to unit energy must not divide
    // by it. 3000 samples pass the 2880 of the head, so head and tail are both covered.
    const auto zero = impulse_out(kernel_of(std::vector<float>(3000, 0.0f)), space_plain(), 4000);
    EXPECT_EQ(sig::peak(zero.l), 0.0);
}

TEST(SpaceKernel, DecayAndDampingReshapeTheTailAtEveryRate) {
#if defined(TDL_SANITIZED)
    const std::uint32_t rates[] = {96000u};  // long renders: the one rate other than 48 kHz
#else
    const std::uint32_t rates[] = {48000u, 96000u};
#endif
    for (std::uint32_t rate : rates) {
        SCOPED_TRACE(rate);
        // Noise falling 60 dB a second.
        const std::size_t n = 2 * rate;
        // The gain is 10 to the power -3t, which is 0.001 or -60 dB after one second. Two seconds
        // of it leave the fit between -10 and -30 dB well clear of the end, even when decay 2
        // halves the slope.
        auto ir = sig::noise(n, 1.0, 77);
        for (std::size_t i = 0; i < n; ++i)
            ir[i] *= static_cast<float>(std::pow(10.0, -3.0 * static_cast<double>(i) / rate));
        // The control: with default settings the measurement has to give the 1 second put in, or
        // the figures for decay and damping below would mean nothing.
        const auto as_is = impulse_out(kernel_of(ir, Space{}, rate), space_plain(), n, rate);
        EXPECT_NEAR(t60(as_is.l, rate), 1.0, 0.05);
        Space longer;
        longer.decay = 2.0f;
        const auto slow = impulse_out(kernel_of(ir, longer, rate), space_plain(), n, rate);
        EXPECT_NEAR(t60(slow.l, rate), 2.0, 0.25);
        // Damping shortens the highs up to fourfold from 8 kHz, the lows not at all.
        Space damped;
        damped.damping = 1.0f;
        const auto d = impulse_out(kernel_of(ir, damped, rate), space_plain(), n, rate);
        // Band-limited so that each end of the spectrum gets its own decay time; 12 kHz lies above
        // the 8 kHz where damping reaches its full effect.
        const double low = t60(band(d.l, 400, rate), rate), high = t60(band(d.l, 12000, rate), rate);
        EXPECT_NEAR(low, 1.0, 0.12);
        EXPECT_NEAR(low / high, 4.0, 0.8);
    }
}

TEST(SpaceReverb, WetIsTheDirectConvolutionOfItsResponseWithoutLatency) {
    // A generated room, made short: the reverb's impulse output is its
    // response, and any input comes out as that response convolved with it.
    const auto room = space::generate(Builtin::Ambience, SPACE_SOUND_FS);
    const Space s = space_plain();
    const auto k = space::build_kernel(room, s, SPACE_SOUND_FS);
    // Without a tail the test would cover just the head, and the joint between the two would go
    // unchecked.
    ASSERT_NE(k->tail, nullptr);
    const std::size_t n = 12000;
    const auto h = impulse_out(k, s, n);
    // No latency: the response starts where the room's does, scaled to unit energy.
    std::size_t first = 0;
    while (room[0][first] == 0.0f) ++first;
    // Compares with exact zero, so even rounding noise from a transform ahead of the first
    // reflection would fail here.
    EXPECT_EQ(std::find_if(h.l.begin(), h.l.end(), [](float v) { return v != 0.0f; }) - h.l.begin(),
              static_cast<std::ptrdiff_t>(first));
    // One factor read at sample 1000, in the head, must fit everywhere. The points from 3000 on
    // lie in the tail, so a level step at the joint would show.
    const double scale = h.l[1000] / room[0][1000];
    for (std::size_t i : {200u, 3000u, 4500u, 9000u, 11000u})
        EXPECT_NEAR(h.l[i], room[0][i] * scale, 1e-5 * std::fabs(scale)) << i;

    // Different noise on each side, so that swapped or mixed channels can't pass. The wanted
    // output has to be computed before processing, which overwrites x.
    sig::Stereo x(sig::noise(n, 0.3, 11), sig::noise(n, 0.3, 12));
    const auto want_l = space_sound_direct(x.l, h.l), want_r = space_sound_direct(x.r, h.r);
    space::SpaceState st(k, SPACE_SOUND_FS);
    // Blocks of 500 divide the 12000 frames evenly; a length that doesn't would make the last
    // block run past the buffers. Since 2880 is no multiple of 500, the blocks also straddle the
    // end of the head.
    for (std::size_t at = 0; at < n; at += 500)
        st.process(s, x.l.data() + at, 500, x.r.data() + at, 500, static_cast<float>(SPACE_SOUND_FS));
    double err = 0, energy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        err = std::max({err, std::fabs(x.l[i] - want_l[i]), std::fabs(x.r[i] - want_r[i])});
        energy += want_l[i] * want_l[i];
    }
    // The largest error on either side against the RMS level of the wanted left output.
    EXPECT_LT(sig::db(err / std::sqrt(energy / n)), -100.0);
}

TEST(SpaceReverb, MixWidthGainBalanceAndPredelay) {
    const auto room = space::generate(Builtin::Room, SPACE_SOUND_FS);
    // One kernel serves every setting below, because mix, width, gain, balance and pre-delay are
    // applied while running and don't enter the kernel.
    const auto k = space::build_kernel(room, Space{}, SPACE_SOUND_FS);
    const std::size_t n = 20000;

    // Mix 0 is the input exactly.
    Space dry = space_plain();
    dry.mix = 0.0f;
    sig::Stereo x(sig::noise(n, 0.5, 1), sig::noise(n, 0.5, 2));
    sig::Stereo y = x;
    space::SpaceState(k, SPACE_SOUND_FS).process(dry, y.l.data(), n, y.r.data(), n, SPACE_SOUND_FS);
    EXPECT_EQ(y.l, x.l);
    EXPECT_EQ(y.r, x.r);

    // Pre-delay: 250 ms is 12000 samples.
    Space pre = space_plain();
    pre.predelay_ms = 250.0f;
    // now, the response with plain settings, is also the reference for the width and balance
    // checks further down.
    const auto late = impulse_out(k, pre, n), now = impulse_out(k, space_plain(), n);
    // (equal up to the rounding of transforms run at other clock positions)
    for (std::size_t i : {0u, 500u, 4000u}) EXPECT_NEAR(late.l[12000 + i], now.l[i], 1e-7) << i;
    EXPECT_EQ(sig::peak(late.l, 0, 12000), 0.0);

    // Width 0 is mono, width 2 doubles the side.
    Space mono = space_plain();
    mono.width = 0.0f;
    const auto m = impulse_out(k, mono, n);
    EXPECT_EQ(m.l, m.r);
    Space wide = space_plain();
    wide.width = 2.0f;
    const auto w = impulse_out(k, wide, n);
    for (std::size_t i : {300u, 2000u, 7000u})
        EXPECT_NEAR(w.l[i] - w.r[i], 2.0f * (now.l[i] - now.r[i]), 1e-5f) << i;

    // -96 dB silences the wet part; the dry part follows the mix.
    Space off = space_plain();
    off.mix = 0.4f;
    off.gain_db = -96.0f;
    y = x;
    space::SpaceState(k, SPACE_SOUND_FS).process(off, y.l.data(), n, y.r.data(), n, SPACE_SOUND_FS);
    // Dry is 1 - mix, here 0.6. The comparison allows a few units in the last place, so a wet part
    // merely turned down by 96 dB would generally show: the gain has to act as fully off.
    for (std::size_t i = 0; i < n; i += 997) EXPECT_FLOAT_EQ(y.l[i], 0.6f * x.l[i]) << i;

    // Balance -1 drops the late part, 1 the first 2880 samples.
    Space early = space_plain(), tail = space_plain();
    early.balance = -1.0f;
    tail.balance = 1.0f;
    // The limit of 1e-8 leaves room for rounding. At balance 1 the late part keeps its full level,
    // so sample 6000 equals the plain response.
    const auto e = impulse_out(k, early, n), t = impulse_out(k, tail, n);
    EXPECT_LT(sig::peak(e.l, 4800, n), 1e-8);
    EXPECT_GT(sig::peak(e.l, 0, 2880), 0.01);
    EXPECT_LT(sig::peak(t.l, 0, 2880), 1e-8);
    EXPECT_FLOAT_EQ(t.l[6000], now.l[6000]);
}

TEST(SpaceReverb, DuckingLowersTheWetUnderALoudDry) {
    const auto k = space::build_kernel(space::generate(Builtin::Room, SPACE_SOUND_FS), Space{}, SPACE_SOUND_FS);
    const std::size_t n = SPACE_SOUND_FS;
    // With mix 1 the output is the wet part alone, while the ducking still follows the dry input.
    // Measuring the second half second skips the time both need to settle. The reduction goes with
    // the setting: 30 dB at 1 and 15 dB at 0.5.
    auto wet_level = [&](float duck) {
        Space s = space_plain();
        s.duck = duck;
        sig::Stereo x(sig::sine(300, SPACE_SOUND_FS, n, 0.5), sig::sine(300, SPACE_SOUND_FS, n, 0.5));
        space::SpaceState st(k, SPACE_SOUND_FS);
        st.process(s, x.l.data(), n, x.r.data(), n, SPACE_SOUND_FS);
        return sig::rms(x.l, n / 2, n);
    };
    EXPECT_NEAR(sig::db(wet_level(1.0f) / wet_level(0.0f)), -30.0, 0.5);
    EXPECT_NEAR(sig::db(wet_level(0.5f) / wet_level(0.0f)), -15.0, 0.5);
}

TEST(SpaceReverb, ChorusSweepsTheDelaySmoothlyWithinItsDepth) {
    // Through a unit response, the wet signal is the input delayed by the
    // chorus. The delay of a 200 Hz sine, read from its phase in each 5 ms
    // period, stays within 0 to 1.2 ms, sweeps most of that range and moves
    // no faster than the slow oscillators allow.
    Space s = space_plain();
    s.modulation = 1.0f;
    // One window is 240 samples, exactly one period of 200 Hz, so the sums over it give a clean
    // phase. Four seconds give the slow oscillators time to cover most of their range.
    const std::size_t n = 4 * SPACE_SOUND_FS, win = SPACE_SOUND_FS / 200;
    const auto in = sig::sine(200, SPACE_SOUND_FS, n, 0.5);
    sig::Stereo x(in, in);
    space::SpaceState st(convolve::Kernel::make({{1.0f}}), SPACE_SOUND_FS);
    // 333 doesn't match the 240-sample period, so a jump at a block edge falls at a different
    // phase each time. The last block is shorter, 192 frames.
    for (std::size_t at = 0; at < n; at += 333) {
        const std::size_t m = std::min<std::size_t>(333, n - at);
        st.process(s, x.l.data() + at, m, x.r.data() + at, m, SPACE_SOUND_FS);
    }
    // The depth is 57.6 samples, less than half of the 240-sample period. A phase wrapped to half
    // a turn either way therefore still gives one clear delay.
    const double depth = 0.0012 * SPACE_SOUND_FS;
    for (const auto* out : {&x.l, &x.r}) {
        double lo = 1e9, hi = -1e9, prev = -1, jump = 0;
        for (std::size_t w = win; w + win <= n; w += win) {  // the first period reads silence from before the start
            double ci = 0, si = 0, co = 0, so = 0;
            for (std::size_t i = w; i < w + win; ++i) {
                const double ph = 2.0 * std::numbers::pi * 200.0 * static_cast<double>(i) / SPACE_SOUND_FS;
                ci += in[i] * std::cos(ph), si += in[i] * std::sin(ph);
                co += (*out)[i] * std::cos(ph), so += (*out)[i] * std::sin(ph);
            }
            // atan2(sum x sin, sum x cos) falls as the sine's phase grows.
            const double lag = std::remainder(std::atan2(so, co) - std::atan2(si, ci), 2.0 * std::numbers::pi);
            const double d = lag / (2.0 * std::numbers::pi) * static_cast<double>(win);  // in samples
            lo = std::min(lo, d);
            hi = std::max(hi, d);
            // prev starts at -1, which marks that there is no earlier window to compare with. Real
            // delays stay above -0.05 and so pass this test.
            if (prev >= -0.5) jump = std::max(jump, std::fabs(d - prev));
            prev = d;
        }
        EXPECT_GT(lo, -0.05);
        EXPECT_LT(hi, depth + 0.05);
        EXPECT_GT(hi - lo, 0.6 * depth);
        EXPECT_LT(jump, 0.35);  // at most about 0.23 samples per period
    }
}

TEST(SpaceReverb, BlocksOfAnyLengthAndUnequalSides) {
    // Modulation, ducking and pre-delay are all on, because each carries something from one call
    // to the next that a split could disturb.
    const auto k = space::build_kernel(space::generate(Builtin::Studio, SPACE_SOUND_FS), Space{}, SPACE_SOUND_FS);
    Space s;
    s.modulation = 0.6f;
    s.duck = 0.4f;
    s.predelay_ms = 12.0f;
    const sig::Stereo x(sig::noise(10000, 0.5, 3), sig::noise(10000, 0.5, 4));
    sig::Stereo one = x, three = x;
    space::SpaceState a(k, SPACE_SOUND_FS), b(k, SPACE_SOUND_FS);
    {
        // Opened after the states exist, since building them may allocate. Processing must neither
        // allocate nor free, as an audio thread can't wait on the heap.
        alloc_counter::Scope scope;
        a.process(s, one.l.data(), 10000, one.r.data(), 10000, SPACE_SOUND_FS);
        EXPECT_EQ(scope.allocs() + scope.freed(), 0u);
    }
    b.process(s, three.l.data(), 4096, three.r.data(), 4096, SPACE_SOUND_FS);
    b.process(s, three.l.data() + 4096, 4096, three.r.data() + 4096, 4096, SPACE_SOUND_FS);
    b.process(s, three.l.data() + 8192, 1808, three.r.data() + 8192, 1808, SPACE_SOUND_FS);
    // Exact equality: the result may not depend on where the caller splits the signal, so internal
    // work has to follow the running sample position and not the start of each call.
    EXPECT_EQ(one.l, three.l);
    EXPECT_EQ(one.r, three.r);
    EXPECT_TRUE(sig::all_finite(one.l));
    // Only the common length is processed.
    sig::Stereo u = x;
    space::SpaceState(k, SPACE_SOUND_FS).process(s, u.l.data(), 100, u.r.data(), 300, SPACE_SOUND_FS);
    // With 100 frames on the left and 300 on the right, 100 are processed: right frame 50 changes
    // and 150 stays as it was.
    EXPECT_EQ(u.r[150], x.r[150]);
    EXPECT_NE(u.r[50], x.r[50]);
}

TEST(SpaceInsert, BuiltFromTheResponseTheLoaderGives) {
    const insert::Fx fx{Space{}};
    EXPECT_EQ(insert::latency(fx, SPACE_SOUND_FS), 0u);
    // No loader, no response, or an empty one: no state.
    EXPECT_EQ(insert::build_state(fx, SPACE_SOUND_FS, nullptr), nullptr);
    EXPECT_EQ(insert::build_state(fx, SPACE_SOUND_FS, [](const insert::ImpulseSource&) { return insert::Impulse{}; }), nullptr);
    // build_kernel alone turns an empty response into one sample, but an insert must not be built
    // from such a response.
    EXPECT_EQ(insert::build_state(fx, SPACE_SOUND_FS,
                                  [](const insert::ImpulseSource&) {
                                      return std::make_shared<const space::Channels>(space::Channels{{}});
                                  }),
              nullptr);
    insert::ImpulseSource asked;
    // The loader notes what it was asked for: a built-in room comes as its enum number with an
    // empty path, so the numbering has to agree with the loader's.
    auto st = insert::build_state(fx, SPACE_SOUND_FS, [&](const insert::ImpulseSource& s) {
        asked = s;
        return space::load_impulse(s, SPACE_SOUND_FS);
    });
    ASSERT_NE(st, nullptr);
    EXPECT_STREQ(st->kind(), "Space");
    EXPECT_TRUE(asked.path.empty());
    EXPECT_EQ(asked.room, static_cast<std::uint8_t>(Builtin::Hall));
    // It reverberates: a click leaves a tail.
    sig::Stereo x(4800);
    x.l[0] = x.r[0] = 1.0f;
    st->process(fx, x.l.data(), x.r.data(), 4800, SPACE_SOUND_FS, 120.0);
    // The range covers 50 to 100 ms, well past the dry click at frame 0 that the default mix lets
    // through, so what is measured is reverberation.
    EXPECT_GT(sig::rms(x.l, 2400, 4800), 1e-4);
}
