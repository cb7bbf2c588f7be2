/*
 * Convolves audio with long impulse responses without added delay. The first HEAD taps run
 * directly, the later ones in tiers of growing partitions multiplied in the frequency domain.
 * Kernel::make cuts and transforms the responses, and a Convolver keeps each channel's input
 * history, spectra and pending output. Its process calls walk a block in runs that never cross a
 * tier's period boundary, where the transforms are made. All channels share one clock, which
 * process and process_same read but leave alone, so it must advance once per block after them.
 */
#include "fx/common/convolve.hpp"
#include "sound/sanitizers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>

namespace convolve {

namespace {

// Taps from start up to but not including end, cut into partitions of part taps: the first tier
// has (4096 - 128) / 128 = 31 of them, the second 28672 / 2048 = 14.
struct TierSpec {
    std::size_t part, start, end;  // end 0: to the response's end
};
// Each tier starts one or two of its partitions into the response: at one,
// the products of a period are all made at its end; at two, the spare period
// lets them be spread over the following period.
constexpr TierSpec TIERS[] = {{128, 128, 4096}, {2048, 4096, 32768}, {16384, 32768, 0}};
constexpr std::size_t TIER_COUNT = std::size(TIERS);
// Tiers must join from HEAD on with no gap or overlap, bounded ones must hold whole partitions,
// and the last must be open-ended, which the final return checks.
constexpr bool tiers_fit() {
    std::size_t from = HEAD;
    for (const TierSpec& t : TIERS) {
        if (t.start != from || (t.start != t.part && t.start != 2 * t.part)) return false;
        if (t.end != 0 && (t.end <= t.start || (t.end - t.start) % t.part != 0)) return false;
        from = t.end;
    }
    return from == 0;
}
static_assert(tiers_fit(), "tiers must follow one another, each starting one or two partitions in");

// Turns NaN, infinity and anything of 1e-30 or less in size into zero, which also keeps denormals
// out of the output.
inline float flushed(float y) { return std::isfinite(y) && std::fabs(y) > 1e-30f ? y : 0.0f; }

std::shared_ptr<const Plans> make_plans(std::size_t size) {
    auto p = std::make_shared<Plans>();
    p->size = size;
    fft::Buffer<float> real(size);
    fft::Buffer<fftwf_complex> spec(size / 2 + 1);
    // FFTW's planner is not thread-safe, hence the lock. The guard is declared after p, so a throw
    // below releases the lock before ~Plans takes it again.
    std::lock_guard g(fft::planner_lock());
    const int len = static_cast<int>(size);
    p->forward = fftwf_plan_dft_r2c_1d(len, real.data, spec.data, FFTW_ESTIMATE);
    p->inverse = fftwf_plan_dft_c2r_1d(len, spec.data, real.data, FFTW_ESTIMATE);
    if (!p->forward || !p->inverse) throw std::bad_alloc();
    return p;
}

}  // namespace

// Destroying a plan needs the planner lock too, so whoever drops the last reference may wait here.
// A plan can be null after a failed make_plans.
Plans::~Plans() {
    std::lock_guard g(fft::planner_lock());
    if (forward) fftwf_destroy_plan(forward);
    if (inverse) fftwf_destroy_plan(inverse);
}

// ---------------------------------------------------------------------------
// Kernel building

std::shared_ptr<Kernel> Kernel::make(const std::vector<std::vector<float>>& responses) {
    auto k = std::make_shared<Kernel>();
    std::array<std::shared_ptr<const Plans>, TIER_COUNT> plans;
    for (const auto& h : responses) {
        const std::size_t L = h.size();
        k->len = std::max(k->len, L);
        ChannelKernel ch;
        const std::size_t hl = std::min(L, HEAD);
        if (std::any_of(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(hl), [](float v) { return v != 0.0f; }))
            ch.head.assign(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(hl));
        for (std::size_t t = 0; t < TIER_COUNT; ++t) {
            const TierSpec& spec = TIERS[t];
            if (spec.start >= L) break;
            const std::size_t end = spec.end ? std::min(spec.end, L) : L;
            const auto first = h.begin() + static_cast<std::ptrdiff_t>(spec.start);
            const auto last = h.begin() + static_cast<std::ptrdiff_t>(end);
            // A silent stretch makes no tier, so channels of one kernel can hold different lists
            // of tiers; process_same checks for that.
            if (std::none_of(first, last, [](float v) { return v != 0.0f; })) continue;
            const std::size_t P = spec.part, bins = P + 1;
            if (!plans[t]) plans[t] = make_plans(2 * P);
            TierKernel tk;
            tk.part = P;
            tk.start = spec.start;
            // Rounded up to count a short last partition. With L = 1000 the first tier has (1000 -
            // 128 + 127) / 128 = 7 partitions, the last holding the 104 taps from 896.
            tk.count = (end - spec.start + P - 1) / P;
            tk.plans = plans[t];
            tk.re = fft::Buffer<float>(tk.count * bins);
            tk.im = fft::Buffer<float>(tk.count * bins);
            tk.nonzero.assign(tk.count, 0);
            fft::Buffer<float> buf(2 * P);
            fft::Buffer<fftwf_complex> out(bins);
            // FFTW's forward and inverse transforms together multiply by 2P; dividing the kernel
            // once here undoes that for every later block.
            const float scale = 1.0f / static_cast<float>(2 * P);
            for (std::size_t p = 0; p < tk.count; ++p) {
                const std::size_t s = spec.start + p * P;
                const std::size_t m = std::min(P, end - s);
                // The P taps are followed by P zeros, so that the circular product of length 2P is
                // a true convolution in its last P samples, the ones make_output keeps.
                std::fill_n(buf.data, 2 * P, 0.0f);
                std::copy_n(h.begin() + static_cast<std::ptrdiff_t>(s), m, buf.data);
                tk.nonzero[p] = std::any_of(buf.data, buf.data + m, [](float v) { return v != 0.0f; });
                fftwf_execute_dft_r2c(tk.plans->forward, buf.data, out.data);
                for (std::size_t b = 0; b < bins; ++b) {
                    tk.re[p * bins + b] = out[b][0] * scale;
                    tk.im[p * bins + b] = out[b][1] * scale;
                }
            }
            ch.tiers.push_back(std::move(tk));
        }
        k->channels.push_back(std::move(ch));
    }
    return k;
}

// ---------------------------------------------------------------------------
// Running

namespace {

// acc += k * x over complex bins held as real and imaginary parts apart;
// in AVX2 where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(TDL_SANITIZED)
__attribute__((target_clones("avx2,fma", "default")))
#endif
void multiply_add(float* __restrict ar, float* __restrict ai, const float* __restrict kr, const float* __restrict ki,
                  const float* __restrict xr, const float* __restrict xi, std::size_t bins) {
    for (std::size_t b = 0; b < bins; ++b) {
        ar[b] += kr[b] * xr[b] - ki[b] * xi[b];
        ai[b] += kr[b] * xi[b] + ki[b] * xr[b];
    }
}

}  // namespace

// A tier's running state; a name of its own, as a channel holds them.
namespace conv_tiers {

// Runs one tier for one channel by overlap-save. input holds the previous period, then the current
// one; dl_re and dl_im are a ring of the last n input spectra, newest at delay_pos; output is what
// the current period plays. The acc sums contain the products of the first done partitions. k must
// outlive this state.
struct TierState {
    const TierKernel* k = nullptr;
    std::size_t P = 0, n = 0;
    bool immediate = false;
    fft::Buffer<float> input, work, dl_re, dl_im, acc_re, acc_im, output;
    fft::Buffer<fftwf_complex> spec;
    std::size_t delay_pos = 0, done = 0;

    explicit TierState(const TierKernel& tk)
        : k(&tk),
          P(tk.part),
          n(tk.count),
          immediate(tk.start == tk.part),
          input(2 * P),
          work(2 * P),
          dl_re(n * (P + 1)),
          dl_im(n * (P + 1)),
          acc_re(P + 1),
          acc_im(P + 1),
          output(P),
          spec(P + 1),
          done(n) {}

    // Adds the products from partition done up to target, going on where the last call stopped; a
    // target already reached does nothing. Silent partitions count as done without being
    // multiplied.
    void accumulate(std::size_t target) {
        const std::size_t bins = P + 1;
        for (std::size_t p = done; p < target; ++p) {
            done = p + 1;
            if (!k->nonzero[p]) continue;
            // Partition p meets the input from p periods before the newest. With n = 14 and
            // delay_pos = 12, partition 5 reads slot 17 % 14 = 3.
            const std::size_t slot = (delay_pos + p) % n;
            multiply_add(acc_re.data, acc_im.data, k->re.data + p * bins, k->im.data + p * bins,
                         dl_re.data + slot * bins, dl_im.data + slot * bins, bins);
        }
    }

    // The input of the period just ended becomes the newest spectrum.
    void take_period() {
        const std::size_t bins = P + 1;
        std::copy_n(input.data, 2 * P, work.data);
        fftwf_execute_dft_r2c(k->plans->forward, work.data, spec.data);
        // One slot back lies the oldest spectrum, which the new one replaces; the others become a
        // period older without being moved.
        const std::size_t slot = (delay_pos + n - 1) % n;
        float* xr = dl_re.data + slot * bins;
        float* xi = dl_im.data + slot * bins;
        for (std::size_t b = 0; b < bins; ++b) {
            xr[b] = spec[b][0];
            xi[b] = spec[b][1];
        }
        delay_pos = slot;
        std::fill_n(acc_re.data, bins, 0.0f);
        std::fill_n(acc_im.data, bins, 0.0f);
        done = 0;
        std::copy_n(input.data + P, P, input.data);
    }

    // As `take_period`, for a tier of another channel on the same input
    // whose period just ended too: the newest spectrum is copied from it.
    void take_spectrum(const TierState& same) {
        const std::size_t bins = P + 1;
        // The other tier must have taken its period first, since its newest slot is read below.
        const std::size_t slot = (delay_pos + n - 1) % n;
        std::copy_n(same.dl_re.data + same.delay_pos * bins, bins, dl_re.data + slot * bins);
        std::copy_n(same.dl_im.data + same.delay_pos * bins, bins, dl_im.data + slot * bins);
        delay_pos = slot;
        std::fill_n(acc_re.data, bins, 0.0f);
        std::fill_n(acc_im.data, bins, 0.0f);
        done = 0;
        std::copy_n(input.data + P, P, input.data);
    }

    void make_output() {
        for (std::size_t b = 0; b <= P; ++b) {
            spec[b][0] = acc_re[b];
            spec[b][1] = acc_im[b];
        }
        // The first and last bins of a real signal's spectrum are real, so their imaginary parts
        // are cleared before the inverse.
        spec[0][1] = 0.0f;
        spec[P][1] = 0.0f;
        fftwf_execute_dft_c2r(k->plans->inverse, spec.data, work.data);
        for (std::size_t j = 0; j < P; ++j) {
            // The first P samples are spoilt by the circular wrap and dropped.
            const float v = work[P + j];
            output[j] = std::fabs(v) < 1e-30f ? 0.0f : v;
        }
    }

    // The order sets the delay. An immediate tier needs the period just ended in its very next
    // output, so it takes the spectrum first. The other finishes the products of the earlier
    // spectra and makes its output before take_period clears the sums.
    void period_end() {
        if (immediate) {
            take_period();
            accumulate(n);
            make_output();
        } else {
            accumulate(n);
            make_output();
            take_period();
        }
    }
};

}  // namespace conv_tiers

namespace {

using conv_tiers::TierState;

// The head's taps over a run of samples: each sample joins the history
// (written twice, so that a window is contiguous) and y[j] is the sum of
// rhead[i] * window[i] for each of the `count` heads, all on one history. A
// sum goes in eight running sums, running sum k taking the products of
// i = k modulo 8, then the eight are added as (s0 + s4) + (s1 + s5) and
// (s2 + s6) + (s3 + s7), those two added last: in one vector of eight where
// the processor has AVX2 (no fused multiply-add, so that the products and
// sums round as in two vectors of four).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(TDL_SANITIZED)
__attribute__((target_clones("avx2", "default")))
#endif
void head_run(const float* const* rhead, const std::size_t* h, float* const* y, std::size_t count, float* hist,
              std::size_t& pos, const float* x, std::size_t seg) {
    using f8 = float __attribute__((vector_size(32)));
    for (std::size_t j = 0; j < seg; ++j) {
        hist[pos] = x[j];
        hist[pos + HEAD] = x[j];
        for (std::size_t c = 0; c < count; ++c) {
            const std::size_t n = h[c];
            const float* a = rhead[c];
            // The window ends at the second copy of the newest sample, which meets tap 0 at the
            // end of rhead. With HEAD = 128, pos = 5 and n = 3 it covers 131 to 133. An empty head
            // sums to zero.
            const float* b = hist + pos + HEAD + 1 - n;
            f8 acc{};
            std::size_t m = 0;
            for (; m + 8 <= n; m += 8) {
                f8 va, vb;
                std::memcpy(&va, a + m, sizeof va);
                std::memcpy(&vb, b + m, sizeof vb);
                acc += va * vb;
            }
            float sum = ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
            for (; m < n; ++m) sum += a[m] * b[m];
            y[c][j] = sum;
        }
        pos = (pos + 1) & (HEAD - 1);
    }
}

}  // namespace

struct Convolver::Channel {
    const ChannelKernel* k = nullptr;
    std::array<float, 2 * HEAD> hist{};  // each sample twice, so that a window is contiguous
    std::size_t pos = 0;
    std::vector<float> rhead;  // the head, last tap first
    std::vector<TierState> tiers;
};

Convolver::Convolver(std::shared_ptr<const Kernel> kernel, std::size_t channels) : kernel_(std::move(kernel)) {
    if (!kernel_ || kernel_->channels.empty()) throw std::invalid_argument("a convolver needs a kernel channel");
    const std::size_t K = kernel_->channels.size();
    states_.reserve(channels);
    for (std::size_t i = 0; i < channels; ++i) {
        auto st = std::make_unique<Channel>();
        // Channels beyond the kernel's last one reuse it, so a one-channel kernel can serve both
        // sides of a stereo signal.
        st->k = &kernel_->channels[std::min(i, K - 1)];
        st->rhead.assign(st->k->head.rbegin(), st->k->head.rend());
        st->tiers.reserve(st->k->tiers.size());
        for (const TierKernel& tk : st->k->tiers) st->tiers.emplace_back(tk);
        states_.push_back(std::move(st));
    }
}

Convolver::~Convolver() = default;
Convolver::Convolver(Convolver&&) noexcept = default;
Convolver& Convolver::operator=(Convolver&&) noexcept = default;

void Convolver::process(std::size_t channel, float* block, std::size_t n) {
    if (channel >= states_.size()) std::abort();
    Channel& c = *states_[channel];
    const std::size_t h = c.rhead.size();
    float y[HEAD];
    std::uint64_t S = clock;
    for (std::size_t i = 0; i < n;) {
        // A run never crosses a period boundary of any tier.
        std::size_t seg = std::min(n - i, HEAD - static_cast<std::size_t>(S % HEAD));
        // At clock 2000 with n = 512 the first run is 48 samples, up to 2048 where the 128 and
        // 2048 periods both end; then come 128, 128, 128 and 80.
        for (const TierState& t : c.tiers) seg = std::min(seg, t.P - static_cast<std::size_t>(S % t.P));
        const float* x = block + i;
        const float* rh = c.rhead.data();
        float* yp = y;
        head_run(&rh, &h, &yp, 1, c.hist.data(), c.pos, x, seg);
        for (TierState& t : c.tiers) {
            const std::size_t r0 = static_cast<std::size_t>(S % t.P);
            for (std::size_t j = 0; j < seg; ++j) {
                y[j] += t.output[r0 + j];
                t.input[t.P + r0 + j] = x[j];
            }
            const std::size_t r_end = r0 + seg - 1;
            // Between boundaries a tier with a spare period keeps its products in step with time,
            // rounded up: for n = 14 and P = 2048, one partition is due after 128 samples and
            // seven after 1024.
            if (r_end == t.P - 1)
                t.period_end();
            else if (!t.immediate)
                t.accumulate(std::min((t.n * (r_end + 1) + t.P - 1) / t.P, t.n));
        }
        // Written last, because x points into this block and the tiers read it above.
        for (std::size_t j = 0; j < seg; ++j) block[i + j] = flushed(y[j]);
        i += seg;
        S += seg;
    }
}

// Gives what process would on each of count neighbouring channels fed the same input, but makes
// each forward transform once. Channels that are out of step fall back to process.
void Convolver::process_same(std::size_t first, std::size_t count, const float* in, float* const* out,
                             std::size_t n) {
    if (count == 0) return;
    if (first + count > states_.size() || count > SAME_MAX) std::abort();
    // Whether channel b can share a's history and transforms: tiers of the
    // same partitions at the same point of their rings.
    const auto same_layout = [](const Channel& a, const Channel& b) {
        if (a.tiers.size() != b.tiers.size() || a.pos != b.pos) return false;
        for (std::size_t t = 0; t < a.tiers.size(); ++t) {
            const TierState& p = a.tiers[t];
            const TierState& q = b.tiers[t];
            if (p.P != q.P || p.n != q.n || p.immediate != q.immediate || p.delay_pos != q.delay_pos) return false;
        }
        return true;
    };
    Channel* ch[SAME_MAX];
    bool shared = true;
    for (std::size_t c = 0; c < count; ++c) {
        ch[c] = states_[first + c].get();
        shared = shared && same_layout(*ch[0], *ch[c]);
    }
    if (!shared) {
        // All copies are made before any channel runs, since one of the outputs may be in itself,
        // which process would overwrite.
        for (std::size_t c = 0; c < count; ++c)
            if (out[c] != in) std::copy_n(in, n, out[c]);
        for (std::size_t c = 0; c < count; ++c) process(first + c, out[c], n);
        return;
    }
    Channel& c0 = *ch[0];
    const float* rh[SAME_MAX];
    std::size_t hs[SAME_MAX];
    float y[SAME_MAX][HEAD];
    float* yp[SAME_MAX];
    for (std::size_t c = 0; c < count; ++c) {
        rh[c] = ch[c]->rhead.data();
        hs[c] = ch[c]->rhead.size();
        yp[c] = y[c];
    }
    std::uint64_t S = clock;
    for (std::size_t i = 0; i < n;) {
        std::size_t seg = std::min(n - i, HEAD - static_cast<std::size_t>(S % HEAD));
        for (const TierState& t : c0.tiers) seg = std::min(seg, t.P - static_cast<std::size_t>(S % t.P));
        const float* x = in + i;
        // Every channel's history and inputs stay as `process` leaves them.
        for (std::size_t c = 1; c < count; ++c) {
            // Channel 0 is left out, as head_run writes its history and moves its pos.
            Channel& cc = *ch[c];
            for (std::size_t j = 0; j < seg; ++j) {
                cc.hist[cc.pos] = x[j];
                cc.hist[cc.pos + HEAD] = x[j];
                cc.pos = (cc.pos + 1) & (HEAD - 1);
            }
        }
        head_run(rh, hs, yp, count, c0.hist.data(), c0.pos, x, seg);
        for (std::size_t t = 0; t < c0.tiers.size(); ++t) {
            TierState& t0 = c0.tiers[t];
            const std::size_t r0 = static_cast<std::size_t>(S % t0.P);
            for (std::size_t c = 0; c < count; ++c) {
                TierState& tc = ch[c]->tiers[t];
                for (std::size_t j = 0; j < seg; ++j) {
                    y[c][j] += tc.output[r0 + j];
                    tc.input[tc.P + r0 + j] = x[j];
                }
            }
            const std::size_t r_end = r0 + seg - 1;
            if (r_end == t0.P - 1) {
                // The period's transform is made once, on the first channel.
                const auto outputs = [&] {
                    for (std::size_t c = 0; c < count; ++c) {
                        ch[c]->tiers[t].accumulate(t0.n);
                        ch[c]->tiers[t].make_output();
                    }
                };
                const auto take = [&] {
                    // Channel 0 goes first: take_spectrum copies from the slot it has just filled.
                    t0.take_period();
                    for (std::size_t c = 1; c < count; ++c) ch[c]->tiers[t].take_spectrum(t0);
                };
                if (t0.immediate) {
                    take();
                    outputs();
                } else {
                    outputs();
                    take();
                }
            } else if (!t0.immediate) {
                const std::size_t target = std::min((t0.n * (r_end + 1) + t0.P - 1) / t0.P, t0.n);
                for (std::size_t c = 0; c < count; ++c) ch[c]->tiers[t].accumulate(target);
            }
        }
        // Written after the run's input has been read, so an output may be in itself.
        for (std::size_t c = 0; c < count; ++c)
            for (std::size_t j = 0; j < seg; ++j) out[c][i + j] = flushed(y[c][j]);
        i += seg;
        S += seg;
    }
}

// Moves every position on by n samples without touching audio, as if silence had run through
// memories that are all zero. Histories, spectra and outputs stay as they are, so anything left in
// them would sound at the wrong time.
void Convolver::skip(std::uint64_t n) {
    for (auto& cp : states_) {
        Channel& c = *cp;
        c.pos = static_cast<std::size_t>((c.pos + n) & (HEAD - 1));
        for (TierState& t : c.tiers) {
            // With P = 128, clock 100 and n = 300, total is 400: three periods end and the tier
            // stands 16 samples into the next.
            const std::uint64_t total = clock % t.P + n;
            const std::uint64_t periods = total / t.P;
            const auto rem = static_cast<std::size_t>(total % t.P);
            if (t.n == 0) continue;
            // Each period's end takes one slot back in the ring of spectra.
            t.delay_pos = static_cast<std::size_t>((t.delay_pos + (t.n - 1) * (periods % t.n)) % t.n);
            // What the last period's end leaves behind: all products made in an immediate tier,
            // none yet in the other.
            if (periods > 0) t.done = t.immediate ? t.n : 0;
            // Partway through a period, a deferred tier stands at the count process would have
            // reached; max keeps a short skip from going back over partitions already added.
            if (rem > 0 && !t.immediate) t.done = std::max(t.done, std::min((t.n * rem + t.P - 1) / t.P, t.n));
        }
    }
    // Comes last, because the loop above works from the old clock.
    clock += n;
}

}  // namespace convolve
