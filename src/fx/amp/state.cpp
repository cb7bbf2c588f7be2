// The running amp: gate, modes, model and cabinet crossfades, and the
// cabinet's generated responses with their convolution.
#include "fx/amp/state.hpp"
#include "sound/constants.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "sound/fft.hpp"

namespace fx_amp {

namespace {

using mathconst::PI;

// Maps 0 to 0 and 1 to 1 with zero slope at both ends, so a crossfade starts and stops without a
// corner. The input must already lie in 0..1, which the callers ensure by clamping; 0.25 gives
// 0.0625 * 2.5 = 0.156.
double smoothstep(double x) { return x * x * (3.0 - 2.0 * x); }

// The fixed sections of each cabinet (none for Off).
struct CabSection {
    // Copied as it stands into a Design. For kind 2, c is the Q and d the gain in dB, as the
    // generated peaks in cab_ir show.
    int kind;
    double hz, c, d;
};
// Only the first count entries of s are read, so count must match the rows filled in and stay
// within 10. trim_db is the level left after cab_ir has normalised the response.
struct CabModel {
    std::size_t count;
    CabSection s[10];
    double trim_db;
};
// Indexed by the cabinet's number, so the order of the rows must follow that numbering. AmpState
// asks for rows 1 to 5 only; row 0 has no sections and belongs to Off.
const CabModel CABS[6] = {
    {0, {}, 0.0},
    {10,
     {{1, 95, 1.1, 0}, {1, 65, 0.6, 0}, {2, 180, 1.0, 1.5}, {2, 450, 1.2, -2}, {2, 1600, 1.5, 2}, {2, 2600, 2, 4},
      {2, 4200, 3, 3}, {2, 5500, 4, -9}, {0, 6200, 0.7, 0}, {0, 7500, 0.6, 0}},
     1.36},
    {10,
     {{1, 85, 1.3, 0}, {1, 55, 0.6, 0}, {2, 120, 1.0, 1}, {2, 700, 1.0, -1.5}, {2, 1200, 1.2, 2.5}, {2, 2900, 2, 5},
      {2, 4800, 3, 2}, {2, 6400, 4, -8}, {0, 6800, 0.7, 0}, {0, 6800, 0.7, 0}},
     1.13},
    {10,
     {{1, 80, 1.6, 0}, {2, 140, 0.9, 3}, {2, 400, 1.0, -3}, {2, 1000, 2, -1}, {2, 2200, 1.6, 4}, {2, 3400, 2.5, 5},
      {2, 4600, 4, -6}, {2, 5200, 5, 2}, {0, 5400, 0.8, 0}, {0, 6000, 0.6, 0}},
     -2.06},
    {8,
     {{1, 55, 1.2, 0}, {2, 100, 1.0, 2}, {2, 400, 1.0, -2}, {2, 900, 1.2, 1.5}, {2, 1800, 1.0, 1}, {2, 2500, 3, -5},
      {0, 3000, 0.8, 0}, {0, 3600, 0.6, 0}},
     0.23},
    {8,
     {{1, 70, 1.0, 0}, {2, 120, 1.0, 2.5}, {2, 600, 1.0, -2}, {2, 2500, 1.5, 3}, {2, 4000, 2, 2}, {2, 3400, 4, -5},
      {0, 5500, 0.7, 0}, {0, 5500, 0.7, 0}},
     -0.64},
};

}  // namespace

// Builds a response by sending one impulse through a chain of filters, then adding a reflection,
// fading the end and setting the level. The result depends only on the arguments, so the same
// cabinet, mic and rate give the same samples each time. It holds 30 ms, about 1440 samples at 48
// kHz.
std::vector<float> cab_ir(std::size_t cab, int mic, double fs) {
    cab = std::min<std::size_t>(cab, 5);
    const CabModel& model = CABS[cab];
    std::vector<Design> list;
    // At most 10 fixed sections, 5 generated peaks and 2 for the mic are added, 17 in all, so the
    // list does not reallocate.
    list.reserve(20);
    for (std::size_t i = 0; i < model.count; ++i) list.push_back({model.s[i].kind, model.s[i].hz, model.s[i].c, model.s[i].d});
    // The seed depends on the cabinet but not on the mic, so both mic positions draw the same
    // peaks and differ only in how these are scaled. It must not be zero, because the shifts below
    // would then return zero for good.
    std::uint32_t x = cab >= 1 ? static_cast<std::uint32_t>((cab + 3) & 0xFF) * 0x9E3779B9u : 0xDAA66D2Bu;
    // A 32-bit xorshift step scaled to a value above 0 and up to 1. Each call advances x, so the
    // order of the draws below (frequency, gain, Q) is part of the sound.
    const auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return static_cast<double>(x) / 4294967295.0;
    };
    const double top = cab == static_cast<std::size_t>(Cab::Bass1x15) ? 3000.0 : 6000.0;
    for (int r = 0; r < 5; ++r) {
        // Spreads the peaks evenly in pitch rather than in hertz: with a top of 6000, a draw of
        // 0.5 lands at 700 * sqrt(6000 / 700), about 2049 Hz.
        const double hz = 700.0 * std::pow(top / 700.0, next());
        // Gives -2.5 to 2.5 dB, or -1.5 to 1.5 dB once the second mic position has scaled it by
        // 0.6.
        double db = (next() - 0.5) * 5.0;
        if (mic == 1) db *= 0.6;
        const double q = 4.0 + 5.0 * next();
        list.push_back({2, hz, q, db});
    }
    if (mic == 1) {
        // Covers the generated peaks as well as the fixed sections. Only boosts from 2 kHz upwards
        // are halved; cuts keep their full depth. A kind 0 section at 6200 Hz moves to 3844 Hz.
        for (Design& d : list) {
            if (d.kind == 0) d.hz *= 0.62;
            if (d.kind == 2 && d.d > 0.0 && d.hz >= 2000.0) d.d *= 0.5;
        }
        list.push_back({3, 2500, -4, 0});
        list.push_back({2, 3000, 2, -4});
    } else {
        list.push_back({4, 150, 1.5, 0});
    }
    std::vector<Bq> sections(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) sections[i].set(list[i], fs);
    const auto N = static_cast<std::size_t>(std::floor(0.03 * fs));
    std::vector<double> h(N, 0.0);
    // The sections run in series and keep their state from sample to sample, so the samples must
    // be worked out in order. Only the first input is 1, which makes the output the impulse
    // response of the whole chain.
    for (std::size_t j = 0; j < N; ++j) {
        double y = j == 0 ? 1.0 : 0.0;
        for (Bq& q : sections) y = q.process(y);
        h[j] = y;
    }
    const auto d = static_cast<std::size_t>(std::floor(0.0017 * fs));
    const double rho = mic == 1 ? 0.08 : 0.05;
    // The reflection reads from this untouched copy. Reading h itself would feed each echo back
    // into later ones.
    const std::vector<double> h0 = h;
    // Adds the response again about 1.7 ms later, at 81 and 82 samples for 48 kHz; using two
    // neighbouring taps softens its treble. Starting at d + 1 keeps j - d - 1 from wrapping below
    // zero.
    for (std::size_t j = d + 1; j < N; ++j) h[j] += rho * (h0[j - d] + h0[j - d - 1]);
    // The last quarter is faded by half a cosine, from 1 at j0 through 0.5 midway to almost 0, so
    // cutting the response at N leaves no step.
    const std::size_t j0 = 3 * N / 4;
    for (std::size_t j = j0; j < N; ++j)
        h[j] *= 0.5 + 0.5 * std::cos(PI * static_cast<double>(j - j0) / static_cast<double>(N - j0));
    double S = 0.0;
    // Sums the power at 24 frequencies spaced evenly in pitch from 200 Hz (k = 0) to 2000 Hz (k =
    // 23). It runs after the echo and the fade, so both count towards the level.
    for (int k = 0; k < 24; ++k) {
        const double f = 200.0 * std::pow(10.0, k / 23.0);
        // The response at f, the phase turned by rotation from tap to tap.
        const double ph = -2.0 * PI * f / fs;
        const double wr = std::cos(ph), wi = std::sin(ph);
        double re = 0.0, im = 0.0, zr = 1.0, zi = 0.0;
        for (std::size_t j = 0; j < N; ++j) {
            re += h[j] * zr;
            im += h[j] * zi;
            const double t = zr * wr - zi * wi;
            zi = zr * wi + zi * wr;
            zr = t;
        }
        S += re * re + im * im;
    }
    // Brings the RMS gain over those frequencies to 1, then applies the trim: 1.36 dB is a factor
    // of about 1.17. Both mic positions of a cabinet thus get the same measured level. The floor
    // prevents a division by zero.
    const double scale = std::pow(10.0, model.trim_db / 20.0) / std::max(std::sqrt(S / 24.0), 1e-9);
    std::vector<float> out(N);
    for (std::size_t j = 0; j < N; ++j) out[j] = static_cast<float>(h[j] * scale);
    return out;
}

// ---------------------------------------------------------------------------
// Convolution

namespace {

// Four floats: one SSE register, in every x86-64 build.
using f4 = float __attribute__((vector_size(16)));

// The copy through memcpy allows any address, which the convolver needs because its history window
// starts at a different sample each time.
f4 load4(const float* p) {
    f4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void store4(float* p, const f4& v) { std::memcpy(p, &v, sizeof v); }
float sum4(const f4& v) { return (v[0] + v[1]) + (v[2] + v[3]); }

}  // namespace

// Splits each of the two responses into a head of P taps, applied directly, and a tail of P-tap
// partitions kept as spectra. The fft must have size 2 * P, and its buffers are overwritten.
CabKernel CabKernel::make(const std::vector<float>& close, const std::vector<float>& off, fft::Real& fft) {
    CabKernel k;
    k.length = std::max(close.size(), off.size());
    // Rounds the taps beyond the head up to whole partitions: a length of 2 * P + 1 leaves P + 1
    // taps and gives 2. The test keeps the unsigned subtraction from wrapping when the head holds
    // everything.
    k.parts = k.length > P ? (k.length - P + P - 1) / P : 0;
    const std::vector<float>* irs[2] = {&close, &off};
    // The transform's scale factor is folded into the partitions here, so process() does no
    // scaling after its inverse transform.
    const float inv = 1.0f / static_cast<float>(2 * P);
    for (std::size_t r = 0; r < 2; ++r) {
        const std::vector<float>& h = *irs[r];
        k.head[r].assign(P, 0.0f);
        // Stored backwards because the input window runs oldest first: h[0] ends at P - 1, where
        // it meets the newest sample. A response shorter than P leaves zeros at the front.
        for (std::size_t i = 0; i < P && i < h.size(); ++i) k.head[r][P - 1 - i] = h[i];
        k.re[r].assign(k.parts * BINS, 0.0f);
        k.im[r].assign(k.parts * BINS, 0.0f);
        for (std::size_t j = 0; j < k.parts; ++j) {
            float* t = fft.time();
            std::fill(t, t + 2 * P, 0.0f);
            for (std::size_t i = 0; i < P; ++i) {
                // Partition j holds taps (j + 1) * P onwards, since the head has the first P. The
                // upper half of the buffer stays zero, which leaves the last P samples of each
                // circular convolution free of wrap-around. Taps past the end of the shorter
                // response count as zero.
                const std::size_t at = (j + 1) * P + i;
                t[i] = at < h.size() ? h[at] * inv : 0.0f;
            }
            fft.forward();
            for (std::size_t q = 0; q <= P; ++q) {
                k.re[r][j * BINS + q] = fft.freq()[q].real();
                k.im[r][j * BINS + q] = fft.freq()[q].imag();
            }
        }
    }
    return k;
}

// Sizes the buffers for this kernel's number of partitions, so the convolver must be used with
// that kernel or one with as many. One spectrum slot is kept even when there is no tail.
CabConvolver CabConvolver::make(const CabKernel& k) {
    CabConvolver c;
    c.hist.assign(2 * CabKernel::P, 0.0f);
    c.block.assign(2 * CabKernel::P, 0.0f);
    c.fre.assign(std::max<std::size_t>(k.parts, 1) * CabKernel::BINS, 0.0f);
    c.fim.assign(std::max<std::size_t>(k.parts, 1) * CabKernel::BINS, 0.0f);
    for (auto& t : c.tail_out) t.assign(CabKernel::P, 0.0f);
    for (auto* v : {&c.acc_re, &c.acc_im})
        for (auto& a : *v) a.assign(CabKernel::BINS, 0.0f);
    return c;
}

// Empties the history without changing any size. The acc_re and acc_im sums are left alone because
// process() zeroes them before each use.
void CabConvolver::clear() {
    std::fill(hist.begin(), hist.end(), 0.0f);
    std::fill(block.begin(), block.end(), 0.0f);
    std::fill(fre.begin(), fre.end(), 0.0f);
    std::fill(fim.begin(), fim.end(), 0.0f);
    for (auto& t : tail_out) std::fill(t.begin(), t.end(), 0.0f);
    hpos = pos = newest = 0;
}

// Convolves one input with both responses without added delay: the head is summed directly for
// each sample, while the tail was worked out at the end of the previous block. State carries over
// between calls, so n need not relate to P. Nothing in fft is kept between blocks, which lets
// several convolvers share it.
void CabConvolver::process(const CabKernel& k, fft::Real& fft, const float* in, float* out0, float* out1,
                           std::size_t n) {
    constexpr std::size_t P = CabKernel::P, B = CabKernel::BINS;
    const float* h0 = k.head[0].data();
    const float* h1 = k.head[1].data();
    for (std::size_t i = 0; i < n; ++i) {
        const float x = in[i];
        // The newest P inputs, oldest first, sit contiguously at hist[hpos + 1 ..].
        hpos = (hpos + 1) % P;
        // Each sample is written twice, P apart, so the window never has to wrap. With hpos at its
        // maximum of P - 1 the window ends at index 2 * P - 1, the last element.
        hist[hpos] = x;
        hist[hpos + P] = x;
        const float* w = hist.data() + hpos + 1;
        f4 a0{}, a1{}, b0{}, b1{};
        // Takes eight taps a turn, so P must be a multiple of 8. Each window load serves both
        // responses.
        for (std::size_t t = 0; t < P; t += 8) {
            const f4 w0 = load4(w + t), w1 = load4(w + t + 4);
            a0 += load4(h0 + t) * w0;
            a1 += load4(h0 + t + 4) * w1;
            b0 += load4(h1 + t) * w0;
            b1 += load4(h1 + t + 4) * w1;
        }
        out0[i] = sum4(a0 + a1) + tail_out[0][pos];
        out1[i] = sum4(b0 + b1) + tail_out[1][pos];
        // The upper half of block collects the current P inputs while the lower half holds the P
        // before them, the overlap the transform needs.
        block[P + pos] = x;
        if (++pos < P) continue;
        pos = 0;
        // Without a tail, tail_out stays zero and the head alone is the output. Leaving here also
        // avoids the modulo by zero below.
        if (k.parts == 0) {
            std::copy(block.begin() + P, block.end(), block.begin());
            continue;
        }
        // A full block: its spectrum joins the delay line, and the tail of
        // the next block's output is worked out.
        std::copy(block.begin(), block.end(), fft.time());
        // Must follow the copy into the transform, which still needs the older half; after this
        // the block just finished is the older half of the next one.
        std::copy(block.begin() + P, block.end(), block.begin());
        fft.forward();
        newest = (newest + 1) % k.parts;
        for (std::size_t q = 0; q <= P; ++q) {
            fre[newest * B + q] = fft.freq()[q].real();
            fim[newest * B + q] = fft.freq()[q].imag();
        }
        for (auto* v : {&acc_re, &acc_im})
            for (auto& a : *v) std::fill(a.begin(), a.end(), 0.0f);
        for (std::size_t j = 0; j < k.parts; ++j) {
            // Pairs partition j with the input block from j blocks ago, since its taps begin j + 1
            // blocks before the coming output. With 4 partitions and newest at 1, j = 3 reads slot
            // (1 + 4 - 3) % 4 = 2.
            const std::size_t slot = (newest + k.parts - j) % k.parts;
            const float* xr = fre.data() + slot * B;
            const float* xi = fim.data() + slot * B;
            const float* hr0 = k.re[0].data() + j * B;
            const float* hi0 = k.im[0].data() + j * B;
            const float* hr1 = k.re[1].data() + j * B;
            const float* hi1 = k.im[1].data() + j * B;
            float* ar0 = acc_re[0].data();
            float* ai0 = acc_im[0].data();
            float* ar1 = acc_re[1].data();
            float* ai1 = acc_im[1].data();
            // Both responses take each input spectrum in one pass.
            for (std::size_t q = 0; q < B; q += 4) {
                // A complex multiply and add, four bins at a time. BINS must therefore be a
                // multiple of 4 and at least P + 1; the padding bins hold zeros throughout.
                const f4 vr = load4(xr + q), vi = load4(xi + q);
                const f4 gr0 = load4(hr0 + q), gi0 = load4(hi0 + q), gr1 = load4(hr1 + q), gi1 = load4(hi1 + q);
                store4(ar0 + q, load4(ar0 + q) + (vr * gr0 - vi * gi0));
                store4(ai0 + q, load4(ai0 + q) + (vr * gi0 + vi * gr0));
                store4(ar1 + q, load4(ar1 + q) + (vr * gr1 - vi * gi1));
                store4(ai1 + q, load4(ai1 + q) + (vr * gi1 + vi * gr1));
            }
        }
        for (std::size_t r = 0; r < 2; ++r) {
            for (std::size_t q = 0; q <= P; ++q) fft.freq()[q] = {acc_re[r][q], acc_im[r][q]};
            fft.inverse();
            // Only the second half is a true convolution; the first is spoiled by wrap-around and
            // dropped. These P samples are added to the next block's head output.
            std::copy(fft.time() + P, fft.time() + 2 * P, tail_out[r].begin());
        }
    }
}

// ---------------------------------------------------------------------------
// The running amp

AmpState::AmpState(std::uint32_t sample_rate) : fs_(sample_rate) {
    // Must exist before the units are built, because CabKernel::make uses it. Its size of 2 * P is
    // shared by all kernels and convolvers.
    fft_ = std::make_unique<fft::Real>(2 * CabKernel::P);
    // The chains form two pairs, left and right for each, so that an old and a new model can run
    // side by side. Crunch is only a starting point: follow_settings configures the active pair
    // for the real model on the first chunk.
    for (Chain& c : chains_) {
        c = Chain::make();
        c.configure(AmpModel::Crunch, fs_);
    }
    units_.resize(5);
    // Unit u serves cabinet u + 1, as Off needs none. The two channels share a kernel but have a
    // convolver each.
    for (std::size_t u = 0; u < 5; ++u) {
        const auto close = cab_ir(u + 1, 0, fs_);
        const auto off = cab_ir(u + 1, 1, fs_);
        Unit& unit = units_[u];
        unit.kernel = CabKernel::make(close, off, *fft_);
        for (auto& c : unit.conv) c = CabConvolver::make(unit.kernel);
        // How long an unused convolver is still fed silence: the longer response and a margin,
        // enough to push the old input out of its history.
        unit.tail_len = std::max(close.size(), off.size()) + 2176;
    }
    // The ring holds over 20 ms and the double-tracking delay is 9 ms, so the delayed read stays
    // well inside it.
    ring_.assign(static_cast<std::size_t>(std::floor(0.02 * fs_)) + 8, 0.0f);
    double_delay_ = static_cast<std::size_t>(std::floor(0.009 * fs_));
    for (auto* v : {&in_, &out_, &other_})
        for (auto& b : *v) b.assign(Chain::MAX_BLOCK, 0.0f);
    for (auto* v : {&conv0_, &conv1_, &flush_, &gates_, &copy_}) v->assign(Chain::MAX_BLOCK, 0.0f);
    // One-pole coefficients, 1 - exp(-1 / (seconds * rate)): the envelope rises in 0.5 ms and
    // falls in 20 ms, the gain opens in 1 ms and closes in 60 ms. At 48 kHz the first is about
    // 0.041 per sample.
    att_ = 1.0 - std::exp(-1.0 / (0.0005 * fs_));
    rel_ = 1.0 - std::exp(-1.0 / (0.02 * fs_));
    open_c_ = 1.0 - std::exp(-1.0 / (0.001 * fs_));
    close_c_ = 1.0 - std::exp(-1.0 / (0.06 * fs_));
    hold_len_ = static_cast<std::uint64_t>(std::floor(0.04 * fs_));
    fade_len_ = static_cast<std::uint64_t>(std::floor(0.03 * fs_));
}

AmpState::~AmpState() = default;

void AmpState::use_kernels(const kern::Kernels* k) {
    for (Chain& c : chains_) c.use_kernels(k);
}

// Works in pieces of at most MAX_BLOCK, the size of the work buffers. Settings move once per piece
// and are ramped inside it where needed; n = 0 changes nothing.
void AmpState::process(const AmpParams& p, float* left, float* right, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
        const std::size_t c = std::min(n - done, Chain::MAX_BLOCK);
        chunk(p, left + done, right + done, c);
        done += c;
    }
}

namespace {

// NaN needs its own answer because clamp would let it through, and a NaN that entered cur_ would
// survive every later glide. Infinities end at the nearer limit.
double unit_value(float x, double lo, double hi, double nan_as) {
    return std::isnan(x) ? nan_as : std::clamp(static_cast<double>(x), lo, hi);
}

}  // namespace

// Replaces io with a blend of the two mic responses, using conv0_ and conv1_ as scratch. Setting
// used tells cabinets() that this convolver needs no silence this chunk.
void AmpState::cabinet(Unit& u, std::size_t k, float* io, std::size_t c, double mic0, double mic1) {
    u.used[k] = true;
    u.conv[k].process(u.kernel, *fft_, io, conv0_.data(), conv1_.data(), c);
    const double dc = static_cast<double>(c);
    for (std::size_t i = 0; i < c; ++i) {
        // The ramp reaches mic1 exactly on the last sample, where the next chunk takes over: from
        // 0.2 to 0.6 over 4 samples it gives 0.3, 0.4, 0.5, 0.6.
        const double w = std::min(mic0 + (mic1 - mic0) * static_cast<double>(i + 1) / dc, 1.0);
        io[i] = static_cast<float>(conv1_[i] * w + conv0_[i] * (1.0 - w));
    }
}

// Turns the settings into this chunk's start (prev_) and end (cur_) values and starts any
// crossfade, so it must run before the other steps. Selectors above their last value fall back to
// the last one.
AmpStereo AmpState::follow_settings(const AmpParams& p, std::size_t c) {
    const std::size_t model_idx = std::min<std::size_t>(static_cast<std::size_t>(p.model), 4);
    const auto model = static_cast<AmpModel>(model_idx);
    const auto cab = static_cast<Cab>(std::min<std::size_t>(static_cast<std::size_t>(p.cab), 5));
    const auto mode = static_cast<AmpStereo>(std::min<std::size_t>(static_cast<std::size_t>(p.stereo), 2));
    Smooth target;
    target.gain = unit_value(p.gain, 0.0, 1.0, 0.5);
    target.mic = unit_value(p.mic, 0.0, 1.0, 0.3);
    target.bass = unit_value(p.bass, 0.0, 1.0, 0.5);
    target.mid = unit_value(p.mid, 0.0, 1.0, 0.5);
    target.treble = unit_value(p.treble, 0.0, 1.0, 0.5);
    target.presence = unit_value(p.presence, 0.0, 1.0, 0.5);
    target.master = unit_value(p.master, 0.0, 1.0, 0.5);
    target.level = unit_value(p.level_db, -24.0, 12.0, 0.0);
    const double dc = static_cast<double>(c);
    // The first chunk starts at the settings themselves: nothing glides up from defaults and no
    // crossfade is started.
    if (first_) {
        cur_ = prev_ = target;
        model_ = other_model_ = model;
        for (std::size_t i = 0; i < 2; ++i) chains_[2 * pair_ + i].configure(model, fs_);
        cab_ = prev_cab_ = cab;
        was_mono_ = mode == AmpStereo::Mono;
        first_ = false;
    } else {
        prev_ = cur_;
        // The share of the distance covered in c samples with a 30 ms time constant, so the speed
        // does not depend on the chunk size. At 48 kHz, 480 samples give 1 - exp(-1/3), about
        // 0.28.
        const double K = 1.0 - std::exp(-dc / (0.03 * fs_));
        const auto glide = [K](double& v, double t) { v += K * (t - v); };
        glide(cur_.gain, target.gain);
        glide(cur_.master, target.master);
        glide(cur_.level, target.level);
        glide(cur_.mic, target.mic);
        glide(cur_.bass, target.bass);
        glide(cur_.mid, target.mid);
        glide(cur_.treble, target.treble);
        glide(cur_.presence, target.presence);
    }
    if (model != model_) {
        other_model_ = model_;
        // The old pair keeps its state and plays on through the fade; the new model is configured
        // in the other pair.
        pair_ = 1 - pair_;
        model_ = model;
        for (std::size_t i = 0; i < 2; ++i) chains_[2 * pair_ + i].configure(model, fs_);
        model_fade_ = fade_len_;
    }
    // No pairs are needed here, as each cabinet has convolvers of its own and the old and new ones
    // can run together.
    if (cab != cab_) {
        prev_cab_ = cab_;
        cab_ = cab;
        cab_fade_ = fade_len_;
    }
    const bool mono = mode == AmpStereo::Mono;
    // Mono does not run the second chain of either pair, so what they hold is out of date. Both
    // pairs are configured again because a model fade may still be using the older one.
    if (!mono && was_mono_) {
        chains_[2 * pair_ + 1].configure(model_, fs_);
        chains_[2 * (1 - pair_) + 1].configure(other_model_, fs_);
    }
    was_mono_ = mono;
    return mode;
}

// Fills in_ with the channels' inputs and gates_ with a gain per sample. The gate listens to the
// clean input, but run_chains applies its gain after the chains, so their amplified noise is
// silenced too.
void AmpState::gate_inputs(const AmpParams& p, AmpStereo mode, const float* left, const float* right,
                           std::size_t c) {
    const double gate = std::isnan(p.gate_db) ? -72.0 : static_cast<double>(p.gate_db);
    // The gate's thresholds as envelope values: it opens above the first and
    // closes (after the hold) below the second, 6 dB lower.
    const double open_at = std::pow(10.0, gate / 20.0), close_at = std::pow(10.0, (gate - 6.0) / 20.0);
    for (std::size_t i = 0; i < c; ++i) {
        // A NaN or infinity is replaced before it can reach env_ or the ring, where it would
        // outlast its own sample.
        const float L = std::isfinite(left[i]) ? left[i] : 0.0f;
        const float R = std::isfinite(right[i]) ? right[i] : 0.0f;
        // A threshold of -90 dB or lower turns the gate off: the gain glides to 1 and the envelope
        // is not followed.
        if (gate <= -90.0) {
            gain_ += open_c_ * (1.0 - gain_);
        } else {
            // The louder channel drives a single gain for both, so the gate does not shift the
            // stereo image.
            const double x = std::max(std::fabs(L), std::fabs(R));
            env_ += (x > env_ ? att_ : rel_) * (x - env_);
            const double level = std::max(env_, 1e-9);
            // At -60 dB the gate opens above 0.001 and starts to close below about 0.0005. Between
            // the two neither the state nor the hold count changes, which stops chatter around one
            // level.
            if (level > open_at) {
                open_ = true;
                hold_ = hold_len_;
            } else if (level < close_at) {
                if (hold_ > 0) --hold_;
                if (hold_ == 0) open_ = false;
            }
            if (open_) {
                gain_ += open_c_ * (1.0 - gain_);
            } else {
                gain_ += close_c_ * (0.0 - gain_);
                // The decay alone would only approach zero, so it is cut to silence at -60 dB.
                if (gain_ < 0.001) gain_ = 0.0;
            }
        }
        gates_[i] = static_cast<float>(gain_);
        if (mode == AmpStereo::Mono) {
            in_[0][i] = 0.5f * (L + R);
        } else if (mode == AmpStereo::Stereo) {
            in_[0][i] = L;
            in_[1][i] = R;
        } else {
            const float m = 0.5f * (L + R);
            ring_[ring_pos_] = m;
            in_[0][i] = m;
            // The second channel is the mono mix from double_delay_ samples ago. Adding the ring's
            // size first keeps the unsigned index from going negative: 968 slots, delay 432 and
            // position 10 read slot 546.
            in_[1][i] = ring_[(ring_pos_ + ring_.size() - double_delay_) % ring_.size()];
            ring_pos_ = (ring_pos_ + 1) % ring_.size();
        }
    }
}

void AmpState::run_chains(bool bright, AmpStereo mode, std::size_t channels, double flen, std::size_t c) {
    const auto params = [&](AmpModel m) {
        const auto [d0, d1] = drive_range(m);
        const auto [m0, m1] = master_range(m);
        ChainParams cp;
        // Moves through the range by ratio, so equal knob steps are equal steps in dB: a range of
        // 2 to 50 gives 10 at 0.5. Both limits must be above zero. drive0 and drive1 are the
        // values at the chunk's start and end.
        cp.drive0 = d0 * std::pow(d1 / d0, prev_.gain);
        cp.drive1 = d0 * std::pow(d1 / d0, cur_.gain);
        cp.master0 = m0 * std::pow(m1 / m0, prev_.master);
        cp.master1 = m0 * std::pow(m1 / m0, cur_.master);
        cp.bass = cur_.bass;
        cp.mid = cur_.mid;
        cp.treble = cur_.treble;
        // Runs from -3 dB at 0 to 7 dB at 1, with 2 dB at the middle.
        cp.presence_db = 10.0 * cur_.presence - 3.0;
        // The bright effect weakens as gain rises, from 1 at no gain to 0.3 at full gain.
        cp.bright = bright ? std::max(1.0 - 0.7 * cur_.gain, 0.0) : 0.0;
        return cp;
    };
    const ChainParams now = params(model_);
    const ChainParams before = params(other_model_);
    // The second channel of the double-tracked mode is driven harder.
    const bool dbl = mode == AmpStereo::Double;
    const double inf = dbl ? 1.12 : 1.0, biasf = dbl ? 1.15 : 1.0;
    const auto run = [&](std::size_t pair, AmpModel m, const ChainParams& cp, std::array<std::vector<float>, 2>& out) {
        if (channels == 2)
            Chain::run_pair(chains_[2 * pair], chains_[2 * pair + 1], m, cp, in_[0].data(), in_[1].data(),
                            out[0].data(), out[1].data(), c, fs_, inf, biasf);
        else
            chains_[2 * pair].run(m, cp, in_[0].data(), out[0].data(), c, fs_, 1.0, 1.0);
    };
    run(pair_, model_, now, out_);
    // The outgoing model gets the same input, with drive and master taken from its own ranges, and
    // runs only while its fade lasts.
    if (model_fade_ > 0) run(1 - pair_, other_model_, before, other_);
    for (std::size_t k = 0; k < channels; ++k) {
        if (model_fade_ > 0) {
            for (std::size_t i = 0; i < c; ++i) {
                // Samples of the fade still to go, counted on from the last chunk. The old model's
                // weight is 1 at the start and 0.5 halfway; once r drops below zero the clamp
                // holds it at 0.
                const double r = static_cast<double>(model_fade_) - static_cast<double>(i);
                const double w = smoothstep(std::clamp(r / flen, 0.0, 1.0));
                out_[k][i] = static_cast<float>((1.0 - w) * out_[k][i] + w * other_[k][i]);
            }
        }
        for (std::size_t i = 0; i < c; ++i) out_[k][i] *= gates_[i];
    }
    // Counted down once per chunk, after both channels have used the same fade position. The test
    // keeps the unsigned count from wrapping.
    model_fade_ = model_fade_ > c ? model_fade_ - c : 0;
}

void AmpState::cabinets(AmpStereo mode, std::size_t channels, double flen, std::size_t c) {
    for (Unit& u : units_) u.used = {false, false};
    for (std::size_t k = 0; k < channels; ++k) {
        const bool dbl = mode == AmpStereo::Double && k == 1;
        const double add = dbl ? 0.25 : 0.0;
        // The double-tracked second channel leans 0.25 further towards the second mic response,
        // capped at 1, so the two sides differ in tone.
        const double mic0 = std::min(prev_.mic + add, 1.0), mic1 = std::min(cur_.mic + add, 1.0);
        // Saved first because cabinet() overwrites out_, and the outgoing cabinet needs the same
        // signal from the chains. If that was Off, the copy itself is what fades out.
        if (cab_fade_ > 0) std::copy_n(out_[k].data(), c, copy_.data());
        if (cab_ != Cab::Off) cabinet(units_[static_cast<std::size_t>(cab_) - 1], k, out_[k].data(), c, mic0, mic1);
        if (cab_fade_ > 0) {
            if (prev_cab_ != Cab::Off)
                cabinet(units_[static_cast<std::size_t>(prev_cab_) - 1], k, copy_.data(), c, mic0, mic1);
            for (std::size_t i = 0; i < c; ++i) {
                const double r = static_cast<double>(cab_fade_) - static_cast<double>(i);
                const double w = smoothstep(std::clamp(r / flen, 0.0, 1.0));
                out_[k][i] = static_cast<float>((1.0 - w) * out_[k][i] + w * copy_[i]);
            }
        }
    }
    cab_fade_ = cab_fade_ > c ? cab_fade_ - c : 0;
    // A cabinet no channel used this chunk rings out on silence.
    std::fill_n(flush_.data(), c, 0.0f);
    for (Unit& u : units_)
        for (std::size_t k = 0; k < 2; ++k) {
            if (u.used[k]) {
                // Any use restarts the full countdown, so silence is fed only once the cabinet
                // falls idle on this channel.
                u.tail[k] = u.tail_len;
            } else if (u.tail[k] > 0) {
                // The output is thrown away; the point is to replace old input in the history with
                // zeros, so that choosing this cabinet again does not release stale sound. When
                // the count reaches 0 the convolver costs nothing more.
                u.conv[k].process(u.kernel, *fft_, flush_.data(), conv0_.data(), conv1_.data(), c);
                u.tail[k] = u.tail[k] > c ? u.tail[k] - c : 0;
            }
        }
}

void AmpState::output(AmpStereo mode, float* left, float* right, std::size_t c) {
    const double dc = static_cast<double>(c);
    // While the level is still, one gain serves the whole chunk. Otherwise the ramp runs in dB and
    // needs a pow for each sample.
    const bool steady_level = prev_.level == cur_.level;
    const double steady_gain = std::pow(10.0, cur_.level / 20.0);
    for (std::size_t i = 0; i < c; ++i) {
        const double lv = prev_.level + (cur_.level - prev_.level) * static_cast<double>(i + 1) / dc;
        const double g = steady_level ? steady_gain : std::pow(10.0, lv / 20.0);
        const float L = static_cast<float>(out_[0][i] * g);
        // In mono out_[1] was not filled this chunk, so the left result goes to both sides.
        const float R = mode == AmpStereo::Mono ? L : static_cast<float>(out_[1][i] * g);
        left[i] = std::isfinite(L) ? L : 0.0f;
        right[i] = std::isfinite(R) ? R : 0.0f;
    }
}

// The order matters: each step reads what the one before left in prev_, cur_, in_, gates_ or out_.
// left and right are read in full before output() overwrites them. c must be from 1 to MAX_BLOCK.
void AmpState::chunk(const AmpParams& p, float* left, float* right, std::size_t c) {
    // Settings: the knobs glide, a new model or cabinet starts its crossfade.
    const AmpStereo mode = follow_settings(p, c);
    const std::size_t channels = mode == AmpStereo::Mono ? 1 : 2;
    // At least 1, because the crossfades divide by it.
    const double flen = static_cast<double>(std::max<std::uint64_t>(fade_len_, 1));
    // Gate and inputs.
    gate_inputs(p, mode, left, right, c);
    // Chains.
    run_chains(p.bright, mode, channels, flen, c);
    // Cabinet.
    cabinets(mode, channels, flen, c);
    // Output.
    output(mode, left, right, c);
}

}  // namespace fx_amp
