/*
 * Finds narrow peaks that stand out from their surroundings in the spectrum and turns them down.
 * process collects samples in rings; at every quarter frame run_frame transforms both channels,
 * has detect work out a gain for each bin, applies the gains and adds the result to the output
 * ring. detect works on points spaced 48 to the octave, going from levels through floor,
 * threshold, raw cut, widening and smoothing to the gains. The buffers are sized in advance and
 * reused. The editor reads copies of the latest curves from a locked list, which the audio side
 * skips when the lock is taken.
 */
#include "fx/eq/plushen.hpp"

#include <fftw3.h>

#include "sound/fft.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <numbers>
#include <utility>

#include "fx/common/master.hpp"
#include "json/codec.hpp"
#include "sound/fft.hpp"

template <>
struct json::EnumNames<plushen::PlushenMode> {
    static constexpr const char* name = "PlushenMode";
    static constexpr std::array<const char*, 2> values = plushen::mode_names;
};
template <>
struct json::EnumNames<plushen::PlushenStereo> {
    static constexpr const char* name = "PlushenStereo";
    static constexpr std::array<const char*, 2> values = plushen::stereo_names;
};
template <>
struct json::EnumNames<plushen::PlushenResolution> {
    static constexpr const char* name = "PlushenResolution";
    static constexpr std::array<const char*, 3> values = plushen::resolution_names;
};
template <>
struct json::EnumNames<plushen::BandShape> {
    static constexpr const char* name = "BandShape";
    static constexpr std::array<const char*, 3> values = plushen::shape_names;
};

namespace plushen {

namespace {

using fx_master::held;

// 48 points per octave from 20 Hz: point 48 is 40 Hz, point 480 is 20480 Hz. detect inverts this
// formula when it places the bins, so the 20 and the 48 must change in both places.
float point_hz_of(std::size_t j) { return 20.0f * std::exp2(static_cast<float>(j) / 48.0f); }

// The analysis points' frequencies and how much their time constants stretch.
struct PointTable {
    std::array<float, POINTS> hz{}, stretch{};
    PointTable() {
        for (std::size_t j = 0; j < POINTS; ++j) {
            hz[j] = point_hz_of(j);
            // 1 at 1 kHz and about 2.5 at 100 Hz, so low points react more slowly. The limits hold
            // 20 Hz at 3 instead of 4.8, and 20 kHz at 0.35 instead of 0.30.
            stretch[j] = held(std::pow(1000.0f / hz[j], 0.4f), 0.35f, 3.0f);
        }
    }
};

// Built on the first call, which make provides, so the audio thread finds the table ready.
const PointTable& points() {
    static const PointTable t;
    return t;
}

float point_hz(std::size_t j) { return points().hz[j]; }

}  // namespace

// ---------------------------------------------------------------------------
// Settings

float PlushenParams::sensitivity(float f) const {
    // The result is an offset in dB that detect adds to a point's height above its floor: positive
    // values bring on cutting sooner, strongly negative ones hold it off. f is raised to at least
    // 1 Hz so that the logarithms stay finite.
    const float x = std::max(f, 1.0f);
    // The tilt pivots at 1 kHz and reaches its full value five octaves away: with a tilt of 5 dB,
    // 2 kHz gets +1 and 500 Hz gets -1.
    float s = std::log2(x / 1000.0f) * held(tilt_db, -12.0f, 12.0f) / 5.0f;
    for (const SensBand& b : bands) {
        if (!b.on) continue;
        const float h = held(b.hz, 20.0f, 20000.0f);
        const float o = std::log2(x / h);
        // Width in octaves: a q of 2 makes a bell whose standard deviation is a quarter octave.
        const float w = 1.0f / held(b.q, 0.3f, 8.0f);
        float m;
        switch (b.shape) {
            // A smooth step that is 0.5 at the band's frequency and goes to 1 below it. The high
            // shelf flips the sign and rises above the frequency instead.
            case BandShape::LowShelf: m = 1.0f / (1.0f + std::exp(o / (0.25f * w))); break;
            case BandShape::HighShelf: m = 1.0f / (1.0f + std::exp(o / (-0.25f * w))); break;
            default: {
                const float z = o / (0.5f * w);
                m = std::exp(-0.5f * z * z);
            }
        }
        s += held(b.sens_db, -12.0f, 12.0f) * m;
    }
    const float l = held(lo_hz, 10.0f, 20000.0f);
    const float a = std::log2(x / l);
    // Below the lower limit the curve drops by 180 dB per octave until it has lost 60 dB, a third
    // of an octave down: a limit of 1000 Hz takes the full 60 off from about 794 Hz downwards. The
    // upper limit mirrors this.
    if (a < 0.0f) s += std::max(3.0f * a, -1.0f) * 60.0f;
    const float u = held(hi_hz, 20.0f, 30000.0f);
    const float b = std::log2(u / x);
    if (b < 0.0f) s += std::max(3.0f * b, -1.0f) * 60.0f;
    return s;
}

std::string PlushenParams::detail() const {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%s \xC2\xB7 depth %.1f%s", mode == PlushenMode::Hard ? "Hard" : "Soft",
                                static_cast<double>(depth), delta ? " \xC2\xB7 delta" : "");
    return std::string(buf, static_cast<std::size_t>(std::max(n, 0)));
}

// The result is a power of two from 1024 to 8192, which the ring masks and the set of four
// transforms depend on. Doubling above 64 kHz keeps the duration of a frame: 2048 samples at 48
// kHz and 4096 at 96 kHz both last 42.7 ms.
std::size_t frame_length(PlushenResolution r, std::uint32_t sample_rate) {
    const std::size_t base = r == PlushenResolution::Fast ? 1024 : r == PlushenResolution::Fine ? 4096 : 2048;
    return sample_rate > 64000 ? base * 2 : base;
}

// ---------------------------------------------------------------------------
// Views for the editor: a list with room for 64 keys, made with that room
// before any state runs, so publishing never allocates.

namespace {

struct Views {
    std::mutex lock;
    std::vector<std::pair<std::uint64_t, View>> list;
    Views() { list.reserve(64); }
};

Views& views() {
    static Views v;
    return v;
}

}  // namespace

// Returns a copy made under the lock, so the caller can use it while newer frames are published.
// An unknown key gives nothing.
std::optional<View> view(std::uint64_t key) {
    Views& v = views();
    std::lock_guard g(v.lock);
    for (const auto& [k, snap] : v.list)
        if (k == key) return snap;
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// The running state

struct PlushenState::Impl {
    struct Fft {
        std::vector<float> window;
        fftwf_plan forward = nullptr, inverse = nullptr;
        std::size_t n = 0;
    };
    // One transform for each length frame_length can return, indexed by fidx from 0 for 1024 to 3
    // for 8192.
    std::array<Fft, 4> ffts;
    fft::Buffer<float> frame{MAX_N};
    std::array<fft::Buffer<fftwf_complex>, 2> spec{fft::Buffer<fftwf_complex>(MAX_N / 2 + 1),
                                                 fft::Buffer<fftwf_complex>(MAX_N / 2 + 1)};
    std::array<std::vector<float>, 2> in_ring, out_ring, dry;
    // Analysis, per channel and shared.
    std::array<std::array<float, POINTS>, 2> level{}, cut{}, previous{};
    // work and floor also serve as scratch space for the widening, once their first values are no
    // longer needed.
    std::array<float, POINTS> floor{}, target{}, work{}, sens{};
    std::array<double, POINTS + 1> prefix{};
    std::array<float, 2> prominence{};
    std::array<std::vector<float>, 2> gains;
    // Where each bin falls between the points, for the frame length it was worked out for.
    std::vector<std::uint16_t> bin_point;
    std::vector<float> bin_frac;
    int bins_for = -1;
    // Smoothing coefficients of each point, for the times and frame length they were worked out for.
    std::array<float, POINTS> attack_coef{}, release_coef{};
    std::array<float, 3> coef_key{-1.0f, -1.0f, -1.0f};
    View shown;
    int fidx = -1;
    std::uint64_t counter = 0, countdown = 0;
    std::uint32_t frames = 0;
    PlushenStereo stereo = PlushenStereo::LeftRight;
    std::array<std::uint32_t, 23> sens_key{};
    float sr = 48000.0f;

    // FFTW lets threads execute plans at the same time but not create or destroy them, so the
    // planner lock is taken here as in make. The null checks serve a state whose make failed part
    // way.
    ~Impl() {
        std::lock_guard g(fft::planner_lock());
        for (auto& f : ffts) {
            if (f.forward) fftwf_destroy_plan(f.forward);
            if (f.inverse) fftwf_destroy_plan(f.inverse);
        }
    }

    void reset();
    void run_frame(const PlushenParams& p, std::size_t n, std::uint64_t view_key);
    void detect(const PlushenParams& p, std::size_t n);
    void publish(std::uint64_t key) const;
};

PlushenState::PlushenState(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is a complete type, because unique_ptr needs that to delete it.
PlushenState::~PlushenState() = default;

std::unique_ptr<PlushenState> PlushenState::make(std::uint32_t sample_rate) {
    views();  // the editor's list exists, with its room, before any state runs
    auto im = std::make_unique<Impl>();
    im->sr = static_cast<float>(sample_rate);
    {
        static std::once_flag safe;
        std::call_once(safe, [] { fftwf_make_planner_thread_safe(); });
        std::lock_guard g(fft::planner_lock());
        for (std::size_t k = 0; k < 4; ++k) {
            auto& f = im->ffts[k];
            f.n = std::size_t{1024} << k;
            f.window.resize(f.n);
            // The divisor is n, not n - 1: this periodic form makes the squared windows of frames
            // a quarter apart sum to the constant 1.5 that run_frame divides out.
            for (std::size_t i = 0; i < f.n; ++i)
                f.window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                                      static_cast<double>(f.n)));
            const int len = static_cast<int>(f.n);
            // Planned on spec[0] but executed on either channel, which FFTW allows only for arrays
            // of the same alignment as the planned ones.
            f.forward = fftwf_plan_dft_r2c_1d(len, im->frame.data, im->spec[0].data, FFTW_ESTIMATE);
            f.inverse = fftwf_plan_dft_c2r_1d(len, im->spec[0].data, im->frame.data, FFTW_ESTIMATE);
            // Unwinding releases the lock guard before im is destroyed, so the destructor can take
            // the planner lock again.
            if (!f.forward || !f.inverse) throw std::bad_alloc();
        }
    }
    for (std::size_t c = 0; c < 2; ++c) {
        im->in_ring[c].assign(MAX_N, 0.0f);
        im->out_ring[c].assign(2 * MAX_N, 0.0f);
        im->dry[c].assign(MAX_N, 0.0f);
        im->gains[c].assign(MAX_N / 2 + 1, 1.0f);
        im->previous[c].fill(-120.0f);
    }
    im->bin_point.assign(MAX_N / 2 + 1, 0);
    im->bin_frac.assign(MAX_N / 2 + 1, 0.0f);
    points();
    im->shown.spectrum_db.fill(-120.0f);
    // These bits match no key detect can form, because each band's on entry there is 0 or 1, so
    // the first frame works out the curve.
    im->sens_key.fill(0xFFFFFFFFu);
    return std::unique_ptr<PlushenState>(new PlushenState(std::move(im)));
}

// Forgets the audio and the cuts but keeps the smoothing coefficients and the sensitivity curve,
// which have keys of their own. The zero countdown makes the next sample start a frame.
void PlushenState::Impl::reset() {
    for (std::size_t c = 0; c < 2; ++c) {
        std::fill(in_ring[c].begin(), in_ring[c].end(), 0.0f);
        std::fill(out_ring[c].begin(), out_ring[c].end(), 0.0f);
        std::fill(dry[c].begin(), dry[c].end(), 0.0f);
        cut[c].fill(0.0f);
        previous[c].fill(-120.0f);
        std::fill(gains[c].begin(), gains[c].end(), 1.0f);
    }
    counter = 0;
    countdown = 0;
}

float PlushenState::process(const PlushenParams& p, float* left, float* right, std::size_t n) {
    Impl& s = *impl_;
    const std::uint32_t rate = static_cast<std::uint32_t>(s.sr);
    const std::size_t N = frame_length(p.resolution, rate);
    const int fidx = static_cast<int>(std::countr_zero(N) - 10);
    // Ring positions depend on N and the ring contents on the stereo mode, so old samples would be
    // misread after a change of either. The starting index of -1 also brings the first call here.
    if (fidx != s.fidx || p.stereo != s.stereo) {
        s.fidx = fidx;
        s.stereo = p.stereo;
        s.reset();
    }
    const float trim = std::pow(10.0f, held(p.trim_db, -24.0f, 24.0f) / 20.0f);
    const float mix = held(p.mix, 0.0f, 1.0f);
    if (n == 0) {
        meter_db = 0.0f;
        return meter_db;
    }
    const bool ms = p.stereo == PlushenStereo::MidSide;
    // N is a power of two, so these masks wrap the ever-growing counter without a division.
    const std::uint64_t mask = N - 1, mask2 = 2 * N - 1;
    float* ia = s.in_ring[0].data();
    float* ib = s.in_ring[1].data();
    float* oa = s.out_ring[0].data();
    float* ob = s.out_ring[1].data();
    float* dl = s.dry[0].data();
    float* dr = s.dry[1].data();
    float deepest = 0.0f;
    bool framed = false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = s.counter & mask, at2 = s.counter & mask2;
        const float L = left[i], R = right[i];
        // Mid is half the sum and side half the difference, so plain addition and subtraction
        // restore the channels: 0.8 and 0.2 become 0.5 and 0.3, and back.
        ia[at] = ms ? (L + R) * 0.5f : L;
        ib[at] = ms ? (L - R) * 0.5f : R;
        const float wa = oa[at2], wb = ob[at2];
        // Cleared as soon as it is read, because run_frame adds to the slots and would otherwise
        // pile new frames on old ones a lap later.
        oa[at2] = ob[at2] = 0.0f;
        // Read before being overwritten, the slot holds the sample from N steps ago. The processed
        // path is late by the same N, so the two can be mixed without a time offset.
        const float dL = dl[at], dR = dr[at];
        dl[at] = L;
        dr[at] = R;
        const float yL = ms ? wa + wb : wa, yR = ms ? wa - wb : wb;
        float oL = dL + mix * (trim * yL - dL);
        float oR = dR + mix * (trim * yR - dR);
        if (p.delta) {
            // Delta leaves what the effect changed: the delayed input less the finished output,
            // with mix and trim included.
            oL = dL - oL;
            oR = dR - oR;
        }
        left[i] = oL;
        right[i] = oR;
        ++s.counter;
        // Runs after the counter has moved on, so the frame covers the latest N samples and its
        // output begins with the next one. With N = 2048 a frame is due every 512 samples.
        if (s.countdown == 0) {
            s.run_frame(p, N, view_key);
            s.countdown = N / 4;
            framed = true;
            for (float v : s.shown.cut_db) deepest = std::max(deepest, v);
        }
        --s.countdown;
    }
    // Short blocks may contain no frame at all; the meter then falls by a tenth per call instead
    // of jumping to zero.
    if (framed && deepest > 0.0f)
        meter_db = -deepest;
    else
        meter_db *= 0.9f;
    return meter_db;
}

void PlushenState::Impl::run_frame(const PlushenParams& p, std::size_t N, std::uint64_t view_key) {
    const Fft& f = ffts[static_cast<std::size_t>(fidx)];
    const std::uint64_t c = counter;
    for (std::size_t ch = 0; ch < 2; ++ch) {
        const float* ring = in_ring[ch].data();
        float* fr = frame.data;
        // Slot c & (N - 1) holds the oldest sample, so i runs from oldest to newest.
        for (std::size_t i = 0; i < N; ++i) fr[i] = ring[(c + i) & (N - 1)] * f.window[i];
        fftwf_execute_dft_r2c(f.forward, fr, spec[ch].data);
    }
    detect(p, N);
    // An FFTW round trip multiplies by N, and the four overlapping squared windows add up to 1.5.
    const float scale = 1.0f / (1.5f * static_cast<float>(N));
    for (std::size_t ch = 0; ch < 2; ++ch) {
        fftwf_complex* X = spec[ch].data;
        const float* g = gains[ch].data();
        for (std::size_t k = 0; k <= N / 2; ++k) {
            X[k][0] *= g[k];
            X[k][1] *= g[k];
        }
        X[0][1] = 0.0f;
        X[N / 2][1] = 0.0f;
        fftwf_execute_dft_c2r(f.inverse, X, frame.data);
        float* out = out_ring[ch].data();
        const float* fr = frame.data;
        // The second windowing fades the frame's edges, where the gains can leave steps.
        for (std::size_t i = 0; i < N; ++i) out[(c + i) & (2 * N - 1)] += fr[i] * f.window[i] * scale;
    }
    const std::uint32_t before = frames++;
    // Every second frame refreshes what the editor and the meter see, as the greater value of the
    // two channels.
    if (before & 1u) {
        std::size_t I = shown.points;
        for (std::size_t j = 0; j < POINTS; ++j) {
            if (j < I) {
                shown.spectrum_db[j] = std::max(level[0][j], level[1][j]);
                shown.cut_db[j] = std::max(cut[0][j], cut[1][j]);
            } else {
                shown.spectrum_db[j] = -120.0f;
                shown.cut_db[j] = 0.0f;
            }
        }
        if (view_key != 0) publish(view_key);
    }
}

void PlushenState::Impl::publish(std::uint64_t key) const {
    Views& v = views();
    // The audio thread must not wait for the editor. If the lock is taken, this snapshot is
    // dropped and a later one takes its place.
    std::unique_lock g(v.lock, std::try_to_lock);
    if (!g.owns_lock()) return;
    for (auto& [k, snap] : v.list)
        if (k == key) {
            snap = shown;
            return;
        }
    // Adding only within the reserved room keeps emplace_back from reallocating.
    if (v.list.size() < v.list.capacity() && v.list.size() < 64) v.list.emplace_back(key, shown);
}

void PlushenState::Impl::detect(const PlushenParams& p, std::size_t N) {
    const float B = sr / static_cast<float>(N);
    const std::size_t half = N / 2;
    const float hop_s = static_cast<float>(N / 4) / sr;
    // Points analysed: those below 0.49 of the rate, at least two.
    std::size_t I = 0;
    while (I < POINTS && point_hz(I) < 0.49f * sr) ++I;
    // The bins interpolate between points m and m + 1 with m at most I - 2, which would wrap
    // around in unsigned arithmetic for a smaller I.
    I = std::max<std::size_t>(I, 2);
    shown.points = static_cast<std::uint32_t>(I);

    // 1. Level of each point: the peak bin within 1/96 octave, or the
    // neighbouring bins' powers interpolated where no bin centre lies there.
    const float nn = static_cast<float>(N);
    for (std::size_t ch = 0; ch < 2; ++ch) {
        const fftwf_complex* X = spec[ch].data;
        auto power = [&](std::size_t b) { return X[b][0] * X[b][0] + X[b][1] * X[b][1]; };
        for (std::size_t j = 0; j < I; ++j) {
            const float fj = point_hz(j);
            // The factors are 2 to the power of plus and minus 1/96. With bins of 23.4 Hz, a point
            // at 10 kHz covers bins 424 to 429 and takes the strongest; one at 1 kHz gives hi = 42
            // and lo = 43, so no bin lies inside and it is interpolated.
            const std::size_t hi = std::min(static_cast<std::size_t>(std::floor(fj * 1.0072464f / B)), half);
            const std::size_t lo = static_cast<std::size_t>(std::ceil(fj * 0.9928057f / B));
            float P;
            if (hi < lo) {
                // Stops just short of the last bin, so that mi + 1 is still inside the spectrum.
                const float x = std::min(fj / B, static_cast<float>(half + 1) - 1.001f);
                const float m = std::floor(x);
                const std::size_t mi = static_cast<std::size_t>(m);
                P = (1.0f - (x - m)) * power(mi) + (x - m) * power(mi + 1);
            } else {
                P = 0.0f;
                for (std::size_t b = lo; b <= hi; ++b) P = std::max(P, power(b));
            }
            // A sine of amplitude 1 centred on a bin reaches N / 4 through this window, so 16 / (N
            // * N) brings its power to 0 dB. The added 1e-14 gives silence -140 dB instead of
            // minus infinity.
            level[ch][j] = 10.0f * std::log10(16.0f / (nn * nn) * P + 1e-14f);
        }
    }
    // 2. Stereo link.
    const float link = held(p.link, 0.0f, 1.0f);
    if (link > 0.0f)
        for (std::size_t j = 0; j < I; ++j) {
            float& a = level[0][j];
            float& b = level[1][j];
            // The mean is taken on powers, not on dB: 0 and -120 dB average to -3 dB. A link of
            // 0.5 then moves the levels to -1.5 and -61.5 dB.
            const float avg = 10.0f * std::log10((std::pow(10.0f, a / 10.0f) + std::pow(10.0f, b / 10.0f)) * 0.5f);
            a += link * (avg - a);
            b += link * (avg - b);
        }
    // 3. The sensitivity curve, kept while its settings stay bit for bit the same.
    {
        std::array<float, 23> key{p.tilt_db, p.lo_hz, p.hi_hz};
        for (std::size_t k = 0; k < 4; ++k) {
            const SensBand& b = p.bands[k];
            key[3 + k * 5] = b.hz;
            key[4 + k * 5] = b.sens_db;
            key[5 + k * 5] = b.q;
            key[6 + k * 5] = b.on ? 1.0f : 0.0f;
            key[7 + k * 5] = static_cast<float>(static_cast<int>(b.shape));
        }
        // Comparing bits lets a NaN setting match itself, where == would rebuild the curve on each
        // frame. The curve covers all points, not just those analysed, so the sample rate need not
        // be in the key.
        if (std::memcmp(key.data(), sens_key.data(), sizeof key) != 0) {
            std::memcpy(sens_key.data(), key.data(), sizeof key);
            for (std::size_t j = 0; j < POINTS; ++j) sens[j] = p.sensitivity(point_hz(j));
        }
    }
    const float depth = held(p.depth, 0.0f, 20.0f);
    const float sharp = held(p.sharpness, 0.0f, 10.0f);
    const float select = held(p.selectivity, 0.0f, 10.0f);
    const float attack = held(p.attack_ms, 0.5f, 200.0f);
    const float release = held(p.release_ms, 5.0f, 2000.0f);
    const float M = held(p.max_cut_db, 0.0f, 60.0f);
    const float balance = held(p.balance, -1.0f, 1.0f);
    const bool hard = p.mode == PlushenMode::Hard;
    // Smoothing coefficients and the bins' places between the points change
    // only with the times and the frame length.
    if (coef_key[0] != attack || coef_key[1] != release || coef_key[2] != hop_s) {
        coef_key = {attack, release, hop_s};
        for (std::size_t j = 0; j < POINTS; ++j) {
            const float kj = points().stretch[j];
            // The share of the remaining distance left after one hop. An attack of 5 ms with a
            // stretch of 1 and a hop of 10.7 ms leaves exp(-2.13), about 0.12.
            attack_coef[j] = std::exp(-hop_s / (attack * 0.001f * kj));
            release_coef[j] = std::exp(-hop_s / (release * 0.001f * kj));
        }
    }
    // The rate is fixed for a state, so the frame length alone decides the mapping.
    if (bins_for != fidx) {
        bins_for = fidx;
        for (std::size_t b = 0; b <= half; ++b) {
            // Inverse of the points' formula: 40 Hz gives x = 48. Bins below 20 Hz use the first
            // point; bins above the last analysed point end at a fraction of 1 and use that one.
            const float x = 48.0f * std::log2(std::max(B * static_cast<float>(b), 20.0f) / 20.0f);
            const std::size_t m = std::min(static_cast<std::size_t>(std::floor(x)), I - 2);
            bin_point[b] = static_cast<std::uint16_t>(m);
            bin_frac[b] = held(x - static_cast<float>(m), 0.0f, 1.0f);
        }
    }
    // Width in points: 16.8 at sharpness 0, 6.6 at 5 and 1 at 10. The last is under the 1.5 needed
    // for widening, so cuts then stay as narrow as detected.
    const float width = (std::pow(1.0f - sharp / 10.0f, 1.5f) * 0.33f + 1.0f / 48.0f) * 48.0f;
    const std::size_t e = std::max<std::size_t>(static_cast<std::size_t>(std::floor(width / 2.0f)), 1);

    for (std::size_t ch = 0; ch < 2; ++ch) {
        const auto& S = level[ch];
        // 4.1 Linear powers and their prefix sums.
        prefix[0] = 0.0;
        for (std::size_t j = 0; j < I; ++j) {
            work[j] = std::pow(10.0f, S[j] / 10.0f);
            prefix[j + 1] = prefix[j] + static_cast<double>(work[j]);
        }
        // 4.2 Local floor: up to twelve points each side, the point and its
        // three neighbours each side left out.
        for (std::size_t j = 0; j < I; ++j) {
            // The ranges are half open: for j = 100 they cover points 85 to 96 and 104 to 115.
            // Near the ends a side shrinks or is empty, and the average uses what is left.
            const std::size_t l0 = j >= 15 ? j - 15 : 0, l1 = j >= 3 ? j - 3 : 0;
            const std::size_t r0 = std::min(j + 4, I), r1 = std::min(j + 16, I);
            const std::size_t count = (l1 - l0) + (r1 - r0);
            if (count > 0) {
                const double sum = (prefix[l1] - prefix[l0]) + (prefix[r1] - prefix[r0]);
                floor[j] = 10.0f * std::log10(static_cast<float>(sum / static_cast<double>(count)) + 1e-14f);
            } else {
                floor[j] = S[j];
            }
        }
        // 4.3 Threshold and level factor.
        float Lf = 1.0f, theta;
        if (hard) {
            const double mean = prefix[I] / static_cast<double>(I);
            // Hard mode reacts to the overall level: a mean power of -24 dB gives 1, -60 dB or
            // less gives 0, and -6 dB or more gives 1.5.
            Lf = held((10.0f * std::log10(static_cast<float>(mean) + 1e-14f) + 60.0f) / 36.0f, 0.0f, 1.5f);
            theta = 1.2f * select;
        } else {
            float sum = 0.0f;
            std::size_t peaks = 0;
            if (I >= 3)
                for (std::size_t j = 1; j + 1 < I; ++j)
                    if (S[j] > -80.0f && S[j] - floor[j] > 0.0f && S[j] >= S[j - 1] && S[j] >= S[j + 1]) {
                        sum += S[j] - floor[j];
                        ++peaks;
                    }
            const float pm = peaks ? sum / static_cast<float>(peaks) : 0.0f;
            // Soft mode follows how far peaks usually stand out, with a time constant of 0.3 s.
            // The threshold rises with that average, so material that is peaky throughout is cut
            // less than a few lone peaks of the same height.
            prominence[ch] = pm + std::exp(-hop_s / 0.3f) * (prominence[ch] - pm);
            theta = 1.2f * select + 0.85f * prominence[ch];
        }
        // 4.4 Raw cut.
        const float g = depth / 10.0f * Lf;
        auto& prev = previous[ch];
        for (std::size_t j = 0; j < I; ++j) {
            float c = 0.0f;
            if (S[j] >= -96.0f) {
                const float x = S[j] - floor[j] + sens[j] - theta;
                if (hard) {
                    c = g * std::max(x, 0.0f);
                } else {
                    // The knee from -3 to 3 is a parabola that meets both sides in value and
                    // slope: 0 at -3, 0.75 * g at 0 and 3 * g at 3.
                    c = x <= -3.0f ? 0.0f : x < 3.0f ? g * (x + 3.0f) * (x + 3.0f) / 12.0f : g * x;
                    const float rise = S[j] - prev[j];
                    // Sudden rises are spared: one of 12 dB since the last frame leaves exp(-1),
                    // about 37 percent of the cut.
                    if (rise > 6.0f) c *= std::exp((rise - 6.0f) / -6.0f);
                }
            }
            target[j] = std::min(c, M);
            // Stored for points too quiet to cut and in Hard mode too, so that a later Soft frame
            // compares with the true last level.
            prev[j] = S[j];
        }
        // 4.5 Widening: two moving averages make a triangle around each cut.
        if (width > 1.5f) {
            // A running sum: each step adds the value entering the window and drops the one
            // leaving, so the cost per point does not grow with the width. Past the ends the edge
            // value repeats. in and out must be different arrays, since values behind the current
            // point are still read.
            auto average = [&](const float* in, float* out) {
                const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(I) - 1, h = static_cast<std::ptrdiff_t>(e);
                auto at = [&](std::ptrdiff_t k) { return in[std::clamp<std::ptrdiff_t>(k, 0, last)]; };
                double run = 0.0;
                for (std::ptrdiff_t k = -h; k <= h; ++k) run += at(k);
                const double span = static_cast<double>(2 * h + 1);
                for (std::ptrdiff_t j = 0; j <= last; ++j) {
                    out[j] = static_cast<float>(run / span);
                    run += at(j + h + 1) - at(j - h);
                }
            };
            average(target.data(), work.data());
            average(work.data(), floor.data());
            // The maximum keeps the full cut at the peak, which averaging would flatten: with e =
            // 3 a lone cut of 7 dB stays at 7 and gives its neighbours about 1.3 dB.
            for (std::size_t j = 0; j < I; ++j) target[j] = std::min(std::max(target[j], 1.5f * floor[j]), M);
        }
        // 4.6 Time smoothing, slower at low frequencies.
        const float weight = ch == 0 ? 1.0f - std::max(balance, 0.0f) : 1.0f + std::min(balance, 0.0f);
        auto& C = cut[ch];
        for (std::size_t j = 0; j < I; ++j) {
            // Balance takes cut away from one channel only: at 0.5 the first, left or mid, gets
            // half and the second all of it; at -1 the second gets none.
            const float t = weight * target[j];
            const float coef = t > C[j] ? attack_coef[j] : release_coef[j];
            C[j] = t + (C[j] - t) * coef;
        }
        // 4.7 Gains of the bins, interpolated from the points.
        float* gain = gains[ch].data();
        constexpr float TO_LOG2 = -3.32192809488736f / 20.0f;  // 10^(-x/20) = 2^(x * TO_LOG2)
        for (std::size_t b = 0; b <= half; ++b) {
            const std::size_t m = bin_point[b];
            const float phi = bin_frac[b];
            // The interpolation is done in dB before the conversion, and a cut of 6 dB gives a
            // gain of 0.50. m + 1 stays within the analysed points, since m is at most I - 2.
            gain[b] = std::exp2(((1.0f - phi) * C[m] + phi * C[m + 1]) * TO_LOG2);
        }
    }
}

// ---------------------------------------------------------------------------
// Settings in files: a member left out (by an earlier build) takes the
// value of a new record.

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, SensBand>
void describe(V& v, S& s) {
    v.def("on", s.on, json::defaults<SensBand>().on);
    v.def("shape", s.shape, json::defaults<SensBand>().shape);
    v.def("hz", s.hz, json::defaults<SensBand>().hz);
    v.def("sens_db", s.sens_db, json::defaults<SensBand>().sens_db);
    v.def("q", s.q, json::defaults<SensBand>().q);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, PlushenParams>
void describe(V& v, S& s) {
    v.def("mode", s.mode, json::defaults<PlushenParams>().mode);
    v.def("depth", s.depth, json::defaults<PlushenParams>().depth);
    v.def("sharpness", s.sharpness, json::defaults<PlushenParams>().sharpness);
    v.def("selectivity", s.selectivity, json::defaults<PlushenParams>().selectivity);
    v.def("attack_ms", s.attack_ms, json::defaults<PlushenParams>().attack_ms);
    v.def("release_ms", s.release_ms, json::defaults<PlushenParams>().release_ms);
    v.def("max_cut_db", s.max_cut_db, json::defaults<PlushenParams>().max_cut_db);
    v.def("tilt_db", s.tilt_db, json::defaults<PlushenParams>().tilt_db);
    v.def("lo_hz", s.lo_hz, json::defaults<PlushenParams>().lo_hz);
    v.def("hi_hz", s.hi_hz, json::defaults<PlushenParams>().hi_hz);
    v.def("bands", s.bands, json::defaults<PlushenParams>().bands);
    v.def("stereo", s.stereo, json::defaults<PlushenParams>().stereo);
    v.def("link", s.link, json::defaults<PlushenParams>().link);
    v.def("balance", s.balance, json::defaults<PlushenParams>().balance);
    v.def("resolution", s.resolution, json::defaults<PlushenParams>().resolution);
    v.def("mix", s.mix, json::defaults<PlushenParams>().mix);
    v.def("trim_db", s.trim_db, json::defaults<PlushenParams>().trim_db);
    v.def("delta", s.delta, json::defaults<PlushenParams>().delta);
}

void json_write(json::Out& o, const PlushenParams& v) { json::write_record(o, v); }
void json_read(json::In& in, PlushenParams& v) { json::read_record(in, v); }

// ---------------------------------------------------------------------------
// Built-in settings

namespace {

struct Row {
    const char* category;
    const char* name;
    PlushenParams settings;
};

// Bands, stereo mode, link, balance, mix, trim and delta keep the defaults of a new record.
PlushenParams row(float depth, float sharp, float select, float attack, float release, float max_cut, float tilt,
                  float lo, float hi, PlushenResolution res, PlushenMode mode) {
    PlushenParams p;
    p.depth = depth;
    p.sharpness = sharp;
    p.selectivity = select;
    p.attack_ms = attack;
    p.release_ms = release;
    p.max_cut_db = max_cut;
    p.tilt_db = tilt;
    p.lo_hz = lo;
    p.hi_hz = hi;
    p.resolution = res;
    p.mode = mode;
    return p;
}

constexpr auto Normal = PlushenResolution::Normal;
constexpr auto Fine = PlushenResolution::Fine;
constexpr auto Soft = PlushenMode::Soft;
constexpr auto Hard = PlushenMode::Hard;

// The limits match the ranges detect holds the settings to. Under Faster an attack of 1 ms becomes
// 0.5, not 0.4.
const preset_variants::Variant<PlushenParams> kVariants[] = {
    {"", nullptr},
    {"Stronger",
     [](PlushenParams& p) {
         p.depth = std::min(p.depth + 3.0f, 20.0f);
         p.max_cut_db = std::min(p.max_cut_db + 4.0f, 60.0f);
     }},
    {"Lighter", [](PlushenParams& p) { p.depth *= 0.5f; }},
    {"Sharper", [](PlushenParams& p) { p.sharpness = std::min(p.sharpness + 2.5f, 10.0f); }},
    {"Broader", [](PlushenParams& p) { p.sharpness = std::max(p.sharpness - 2.0f, 0.0f); }},
    {"Faster",
     [](PlushenParams& p) {
         p.attack_ms = std::max(p.attack_ms * 0.4f, 0.5f);
         p.release_ms = std::max(p.release_ms * 0.5f, 5.0f);
     }},
    {"Slower",
     [](PlushenParams& p) {
         p.attack_ms = std::min(p.attack_ms * 2.0f, 200.0f);
         p.release_ms = std::min(p.release_ms * 2.0f, 2000.0f);
     }},
    {"Mid Side", [](PlushenParams& p) { p.stereo = PlushenStereo::MidSide; }},
};

}  // namespace

// Master Polish is the one base row with the fine resolution, and so has twice the latency of the
// others at the same sample rate.
std::vector<Preset> factory_presets() {
    // clang-format off
    const Row bases[] = {
        {"Vocals", "Vocal Harshness", row(6, 5, 4, 5, 60, 12, 3, 1000, 12000, Normal, Soft)},
        {"Vocals", "Vocal Sibilance", row(8, 6, 5, 1, 40, 15, 6, 4000, 14000, Normal, Hard)},
        {"Vocals", "Vocal Mud", row(5, 3, 3, 10, 100, 9, -4, 150, 1000, Normal, Soft)},
        {"Vocals", "Vocal Gentle Smooth", row(3, 4, 3, 5, 80, 6, 0, 200, 16000, Normal, Soft)},
        {"Guitar", "Acoustic Boom", row(6, 4, 4, 10, 80, 10, -6, 80, 1000, Normal, Soft)},
        {"Guitar", "Electric Fizz", row(7, 5, 4, 3, 50, 12, 5, 2500, 10000, Normal, Soft)},
        {"Guitar", "Distorted Guitar Tame", row(8, 6, 5, 3, 40, 12, 2, 800, 8000, Normal, Hard)},
        {"Drums", "Overheads Ring", row(6, 7, 6, 2, 40, 12, 3, 2000, 16000, Normal, Soft)},
        {"Drums", "Snare Ring", row(9, 8, 7, 1, 50, 15, 0, 150, 1200, Normal, Hard)},
        {"Drums", "Kick Boom", row(6, 5, 5, 5, 90, 10, -8, 40, 1000, Normal, Soft)},
        {"Mix Bus", "Mix Bus Smooth", row(3, 4, 4, 5, 60, 6, 0, 20, 20000, Normal, Soft)},
        {"Mix Bus", "Mix Bus Harsh Tame", row(4, 4, 4, 3, 50, 8, 3, 1500, 9000, Normal, Soft)},
        {"Mastering", "Master Polish", row(2, 3, 4, 5, 70, 4, 0, 20, 20000, Fine, Soft)},
        {"Mastering", "Master High End", row(3, 4, 5, 3, 60, 5, 4, 4000, 18000, Normal, Soft)},
        {"Keys & Synths", "Piano Resonance", row(4, 6, 5, 5, 80, 8, 0, 100, 5000, Normal, Soft)},
        {"Keys & Synths", "Synth Squelch", row(7, 7, 6, 2, 40, 12, 2, 300, 6000, Normal, Hard)},
    };
    // clang-format on
    return preset_variants::expand(bases, kVariants);
}

}  // namespace plushen
