// The running compressor: look-ahead line, filtered detector, characters,
// envelopes, saturation, make-up, mix and meters.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "fx/dynamics/comp.hpp"
#include "fx/dynamics/comp_math.hpp"
#include "sound/constants.hpp"

namespace comp {

namespace {

struct Character {
    bool rms;
    double window_ms;
    double hold_ms;
    double attack_x;
    double min_attack_ms;
    double prog_release;
    bool feedback;
    bool two_stage;
    double bias;
    double base_drive;
};

constexpr Character kChars[6] = {
    {false, 0.0, 10.0, 1.0, 0.0, 0.0, false, false, 0.0, 0.0},         // Clean
    {true, 5.0, 0.0, 1.0, 0.05, 0.5, false, false, 0.0, 0.13},         // Vca
    {true, 10.0, 0.0, 1.0, 0.1, 1.0, false, false, 0.0, 0.11},         // Bus
    {false, 0.0, 0.0, 0.2, 0.02, 0.6, true, false, 0.0175, 0.38},      // Fet
    {true, 20.0, 0.0, 1.0, 10.0, 0.0, true, true, 0.0525, 0.19},       // Opto
    {true, 15.0, 0.0, 1.0, 5.0, 1.5, false, false, 0.105, 0.27},       // VariMu
};

const Character& character(Mode m) { return kChars[std::min<std::size_t>(static_cast<std::size_t>(m), 5)]; }

using mathconst::PI;


inline double finite_or(double v, double d) { return std::isfinite(v) ? v : d; }

// Second-order side-chain filter, transposed direct form II.
inline double biquad(const CompState::Biquad& f, std::array<double, 2>& m, double x) {
    const double y = f.b0 * x + m[0];
    m[0] = m[1] + f.b1 * x - f.a1 * y;
    m[1] = f.b2 * x - f.a2 * y;
    return y;
}

CompState::Biquad pass_filter(double hz, double sr, bool high) {
    const double f = std::clamp(hz, 10.0, 0.45 * sr);
    const double w = 2.0 * PI * f / sr;
    const double cw = std::cos(w), alpha = std::sin(w) / std::sqrt(2.0);
    CompState::Biquad q;
    const double n = 1.0 + alpha;
    if (high) {
        q.b0 = q.b2 = (1.0 + cw) / 2.0 / n;
        q.b1 = -(1.0 + cw) / n;
    } else {
        q.b0 = q.b2 = (1.0 - cw) / 2.0 / n;
        q.b1 = (1.0 - cw) / n;
    }
    q.a1 = -2.0 * cw / n;
    q.a2 = (1.0 - alpha) / n;
    return q;
}

CompState::Biquad bell_filter(double hz, double db, double sr) {
    const double f = std::clamp(hz, 20.0, 0.45 * sr);
    const double w = 2.0 * PI * f / sr;
    const double A = std::pow(10.0, db / 40.0), alpha = std::sin(w) / 2.4;
    const double n = 1.0 + alpha / A;
    CompState::Biquad q;
    q.b0 = (1.0 + alpha * A) / n;
    q.b1 = q.a1 = -2.0 * std::cos(w) / n;
    q.b2 = (1.0 - alpha * A) / n;
    q.a2 = (1.0 - alpha / A) / n;
    return q;
}

void reset(oversample::Oversampler& o) {
    for (auto* v : {&o.up_chain.last_in, &o.up_chain.last_out, &o.down_chain.last_in, &o.down_chain.last_out})
        std::fill(v->begin(), v->end(), 0.0);
}

inline float level_db(float peak) { return peak > 1e-6f ? 20.0f * std::log10(peak) : -120.0f; }

}  // namespace

namespace {

// The settings' static curve worked out once, for a block of samples.
struct Shape {
    double threshold;
    double slope;
    double k;        // knee
    bool vari_mu;
    bool floored;    // a range below 60 dB limits the reduction
    double floor;
};

Shape shape(const Comp& c) {
    Shape h;
    h.threshold = static_cast<double>(c.threshold_db);
    const double r = std::isfinite(c.ratio) ? std::max(static_cast<double>(c.ratio), 1.0) : 1.0;
    h.slope = 1.0 / r - 1.0;
    h.vari_mu = c.mode == Mode::VariMu;
    const double minimum = c.mode == Mode::Bus ? 3.0 : c.mode == Mode::Opto ? 12.0 : 0.0;
    h.k = h.vari_mu ? std::max(finite_or(c.knee_db, 6.0), 6.0) : std::max(finite_or(c.knee_db, 0.0), minimum);
    h.floored = c.range_db < 60.0f;
    h.floor = -std::max(static_cast<double>(c.range_db), 0.0);
    return h;
}

inline double curve_gr(const Shape& h, double level) {
    const double x = level - h.threshold;
    if (std::isnan(x)) return 0.0;
    const double k = h.k;
    double g;
    if (h.vari_mu) {
        g = x <= 0.0 ? 0.0 : h.slope * (x - k * std::log1p(x / k));
    } else {
        if (k <= 0.0 || x >= k / 2.0)
            g = x > 0.0 ? x * h.slope : 0.0;
        else if (x <= -k / 2.0)
            g = 0.0;
        else
            g = h.slope * (x + k / 2.0) * (x + k / 2.0) / (2.0 * k);
    }
    if (h.floored) g = std::max(g, h.floor);
    return g;
}

}  // namespace

double Comp::static_gr(double level) const { return curve_gr(shape(*this), level); }

double Comp::static_gr_at_output(double out, double* slope) const {
    if (slope) *slope = 0.0;
    const double y = out - static_cast<double>(threshold_db);
    if (std::isnan(y)) return 0.0;
    const double r = std::isfinite(ratio) ? std::max(static_cast<double>(ratio), 1.0) : 1.0;
    const double s = 1.0 / r - 1.0;
    double g = 0.0, d = 0.0;
    if (mode == Mode::VariMu) {
        // No closed form: the input level in + static_gr(in) = out rises with
        // in, so bisect for it (the reduction is below 1 dB per dB of input).
        if (y > 0.0) {
            double lo = out, hi = out;
            while (hi + static_gr(hi) < out) hi += std::max(1.0, hi - out);
            for (int i = 0; i < 60 && hi - lo > 1e-9; ++i) {
                const double mid = 0.5 * (lo + hi);
                (mid + static_gr(mid) < out ? lo : hi) = mid;
            }
            const double in = 0.5 * (lo + hi);
            g = out - in;
            const double k = std::max(finite_or(knee_db, 6.0), 6.0);
            const double x = in - static_cast<double>(threshold_db);
            const double dg_din = s * (1.0 - 1.0 / (1.0 + x / k));
            d = dg_din / (1.0 + dg_din);
        }
    } else {
        const double minimum = mode == Mode::Bus ? 3.0 : mode == Mode::Opto ? 12.0 : 0.0;
        const double k = std::max(finite_or(knee_db, 0.0), minimum);
        // The knee spans inputs -k/2..k/2, which come out at -k/2..k/2 + s k/2.
        if (k <= 0.0 || y >= k / 2.0 * (1.0 + s)) {
            if (y > 0.0) {
                g = (1.0 - r) * y;
                d = 1.0 - r;
            }
        } else if (y > -k / 2.0) {
            // v = u + s u^2 / (2k) with u the input's depth into the knee.
            const double v = y + k / 2.0;
            const double u = 2.0 * v / (1.0 + std::sqrt(std::max(1.0 + 2.0 * s * v / k, 0.0)));
            g = v - u;
            const double su = s * u / k;
            d = su / (1.0 + su);
        }
    }
    if (range_db < 60.0f) {
        const double floor = -std::max(static_cast<double>(range_db), 0.0);
        if (g < floor) {
            g = floor;
            d = 0.0;
        }
    }
    if (slope) *slope = d;
    return g;
}

CompState CompState::make() {
    CompState s;
    for (auto& c : s.ch) {
        c.queue.assign(QUEUE, Peak{0, 0.0});
        c.ring.assign(RING, 0.0f);
    }
    for (auto& o : s.os) o = oversample::Oversampler::make();
    s.work.assign(4 * CHUNK, 0.0);
    for (auto* v : {&s.dry_l, &s.dry_r, &s.gbuf, &s.bypass_l, &s.bypass_r}) v->assign(CHUNK, 0.0f);
    s.fade = -1.0;  // not yet run: the first block starts at its own state without a fade
    return s;
}

void CompState::rebuild(double sr) {
    const bool same_rate = sr == rate;
    for (auto& c : ch) {
        c.q_head = c.q_len = 0;
        if (!same_rate) std::fill(c.ring.begin(), c.ring.end(), 0.0f);
        c.p1 = c.p2 = c.ms = c.env = c.slow = 0.0;
        c.gain = 1.0;
        c.dc_x = c.dc_y = 0.0;
        c.hp = c.lp = c.bell = {};
    }
    if (!same_rate) {
        write = 0;
        still = RING;
    }
    avg_gr = 0.0;
    rel_factor = rel_ms = -1.0;
    gains_set = false;
    hp_hz = lp_hz = bell_hz = -1.0;
    bell_db = 0.0;
    for (auto& o : os) reset(o);
    rate = sr;
    counter = 0;
    countdown = static_cast<std::uint64_t>(std::max(0.01 * sr, 1.0));
    acc_in = acc_out = acc_gr = 0.0f;
    fresh = false;
}

void CompState::process_keyed(const Comp& s, float* left, float* right, std::size_t n, const float* kl,
                              const float* kr, float sample_rate) {
    if (work.size() < 4 * CHUNK || gbuf.size() < CHUNK || bypass_l.size() < CHUNK) return;  // not made
    if (!(sample_rate >= 44.45f) || !std::isfinite(sample_rate)) return;
    float deepest = 0.0f;
    for (std::size_t at = 0; at < n; at += CHUNK) {
        const std::size_t m = std::min(CHUNK, n - at);
        run(s, left + at, right + at, m, kl ? kl + at : nullptr, kr ? kr + at : nullptr, sample_rate);
        deepest = std::min(deepest, gain_reduction_db);
    }
    gain_reduction_db = deepest;
}

// While switched off nothing is fed or read: the look-ahead line was
// silenced when the compressor came to rest, so the next active block
// starts from silence, and a switched-off compressor costs next to nothing.
void CompState::bypass() {
    gain_reduction_db = 0.0f;
    for (auto& c : ch) c.env = c.slow = 0.0;
    avg_gr = 0.0;
    fresh = true;
}

namespace {

// The look-ahead in frames, and whether the settings compress at all.
struct Switch {
    std::size_t delay;
    bool active;
};

Switch switch_of(const Comp& s, double sr) {
    double la = finite_or(s.lookahead_ms, 0.0);
    la = std::clamp(la, 0.0, 10.0);
    const std::size_t L = static_cast<std::size_t>(std::round(la * 0.001 * sr));
    return Switch{std::min<std::size_t>(L, CompState::RING - 1), s.on && !(L == 0 && !(s.mix > 0.0f))};
}

// A key filter's frequency after a block with these settings: followed when
// it moves by more than a millionth of a hertz.
inline double next_hz(double set, double now) { return std::abs(set - now) > 1e-6 ? set : now; }

inline bool zero_bits(double v) { return std::bit_cast<std::uint64_t>(v) == 0; }
inline bool zero_bits(float v) { return std::bit_cast<std::uint32_t>(v) == 0; }

inline std::uint64_t count_on(std::uint64_t count, std::size_t n) {
    return count > std::numeric_limits<std::uint64_t>::max() - n ? std::numeric_limits<std::uint64_t>::max()
                                                                 : count + n;
}

// What a block works with, worked out once before its runs of samples.
struct Block {
    const Character* cc;
    std::size_t delay;       // look-ahead in frames
    bool bell_on;
    double k, share;         // drive, wet share
    double c_a, c_rms, tr, slow_a, slow_r;
    bool two_stage;
    double tin, tout;        // input and output gains aimed at
    double link;
    std::uint64_t hold;
    double c_g, c_avg;
    std::uint64_t reload;    // frames between meter events
    double quiet;            // levels this far below the threshold get no reduction
    bool ms, feedback, linked, paired;
    Shape shp;
    const float* kl;
    const float* kr;
};

// The four halves of `work` a run of samples goes through.
struct Lanes {
    double* lev0;  // levels, then the envelopes' reduction in dB
    double* lev1;
    double* db0;   // levels in dB, then gains
    double* db1;
};

[[gnu::always_inline]] inline Block block_of(const Comp& s, double sr, std::size_t delay, bool bell_on,
                                             const float* kl, const float* kr) {
    Block b;
    b.delay = delay;
    b.bell_on = bell_on;
    b.kl = kl;
    b.kr = kr;
    const Character& cc = character(s.mode);
    b.cc = &cc;
    double k = 0.0, share = 1.0;
    if (!s.delta) {
        k = 0.3 * (std::pow(10.0, 1.5 * std::clamp(finite_or(s.drive, 0.0), 0.0, 1.0)) - 1.0) + cc.base_drive;
        share = std::clamp(finite_or(s.mix, 1.0), 0.0, 1.0);
    }
    b.k = k;
    b.share = share;
    const double ta = std::max({finite_or(s.attack_ms, 10.0) * cc.attack_x, cc.min_attack_ms, 0.005});
    b.c_a = std::exp(-1.0 / (ta * 0.001 * sr));
    b.c_rms = cc.rms ? 1.0 - std::exp(-1.0 / (cc.window_ms * 0.001 * sr)) : 0.0;
    const double tr = std::max(finite_or(s.release_ms, 120.0), 1.0);
    b.tr = tr;
    b.slow_a = std::exp(-1.0 / (std::max(4.0 * ta, 80.0) * 0.001 * sr));
    b.slow_r = std::exp(-1.0 / (std::clamp(8.0 * tr, 400.0, 5000.0) * 0.001 * sr));
    b.two_stage = s.auto_release || s.mode == Mode::Opto;
    b.tin = !(s.input_db > -96.0f) ? 0.0 : std::pow(10.0, finite_or(s.input_db, 0.0) / 20.0);
    const double mk = finite_or(s.makeup_db, 0.0) + (s.auto_gain ? -0.5 * s.static_gr(0.0) : 0.0);
    b.tout = mk <= -96.0 ? 0.0 : std::pow(10.0, std::min(mk, 96.0) / 20.0);
    b.link = s.stereo_link ? std::clamp(finite_or(s.link, 1.0), 0.0, 1.0) : 0.0;
    b.hold = static_cast<std::uint64_t>(cc.hold_ms * 0.001 * sr);
    b.c_g = 1.0 - std::exp(-1.0 / (0.005 * sr));
    b.c_avg = 1.0 - std::exp(-1.0 / sr);
    b.reload = static_cast<std::uint64_t>(std::max(0.01 * sr, 1.0));
    b.quiet = std::pow(10.0, (finite_or(s.threshold_db, 0.0) - 48.0 - std::max(finite_or(s.knee_db, 0.0), 12.0)) / 20.0);
    b.ms = s.mid_side;
    // The detector hears the compressed signal (without a key), so the gain
    // computer reads the curve from the output side.
    b.feedback = cc.feedback && !kl && !kr;
    b.linked = b.link == 1.0;
    b.shp = shape(s);
    // An RMS detector on the compressor's own input (no key, no feedback, not
    // listening) runs both channels side by side.
    b.paired = cc.rms && !b.feedback && !kl && !kr && !s.sc_listen;
    return b;
}

// The detector of a paired RMS block: the same steps as `detect`, lane by lane.
[[gnu::always_inline]] inline void detect_paired(CompState& st, const Comp& s, const Block& b, const float* left,
                                                 const float* right, std::size_t i0, std::size_t i1,
                                                 const Lanes& w) {
    using Pair = double __attribute__((vector_size(16)));
    using Biquad = CompState::Biquad;
    auto& ch = st.ch;
    auto load = [](const std::array<double, 2>& a, const std::array<double, 2>& c, std::size_t k) {
        return Pair{a[k], c[k]};
    };
    Pair hp0 = load(ch[0].hp, ch[1].hp, 0), hp1 = load(ch[0].hp, ch[1].hp, 1);
    Pair lp0 = load(ch[0].lp, ch[1].lp, 0), lp1 = load(ch[0].lp, ch[1].lp, 1);
    Pair bl0 = load(ch[0].bell, ch[1].bell, 0), bl1 = load(ch[0].bell, ch[1].bell, 1);
    Pair msq = {ch[0].ms, ch[1].ms};
    auto biquad2 = [](const Biquad& f, Pair& m0, Pair& m1, Pair x) {
        const Pair y = f.b0 * x + m0;
        m0 = m1 + f.b1 * x - f.a1 * y;
        m1 = f.b2 * x - f.a2 * y;
        return y;
    };
    float* const r0 = ch[0].ring.data();
    float* const r1 = ch[1].ring.data();
    constexpr std::size_t RING = CompState::RING;
    for (std::size_t i = i0; i < i1; ++i) {
        st.in_gain += b.c_g * (b.tin - st.in_gain);
        st.out_gain += b.c_g * (b.tout - st.out_gain);
        Pair x = Pair{left[i], right[i]} * st.in_gain;
        if (b.ms) {
            const double m = (x[0] + x[1]) / 2.0, d = (x[0] - x[1]) / 2.0;
            x = Pair{m, d};
        }
        const std::size_t rd = (st.write + RING - b.delay) % RING;
        r0[st.write] = static_cast<float>(x[0]);
        r1[st.write] = static_cast<float>(x[1]);
        st.dry_l[i] = r0[rd];
        st.dry_r[i] = r1[rd];
        st.write = (st.write + 1) % RING;
        Pair det = x;
        if (st.hp_hz > 0.0) det = biquad2(st.hp, hp0, hp1, det);
        if (st.lp_hz > 0.0) det = biquad2(st.lp, lp0, lp1, det);
        if (b.bell_on) det = biquad2(st.bell, bl0, bl1, det);
        msq += b.c_rms * (det * det - msq);
        const Pair twice = 2.0 * msq;
        const double lev[2] = {std::sqrt(std::max(twice[0], 0.0)), std::sqrt(std::max(twice[1], 0.0))};
        w.lev0[i] = b.linked ? std::max(lev[0], lev[1]) : lev[0];
        w.lev1[i] = lev[1];
        st.gbuf[i] = s.delta ? 1.0f : static_cast<float>(st.out_gain);
        ++st.counter;
    }
    for (std::size_t c = 0; c < 2; ++c) {
        ch[c].hp = {hp0[c], hp1[c]};
        ch[c].lp = {lp0[c], lp1[c]};
        ch[c].bell = {bl0[c], bl1[c]};
        ch[c].ms = msq[c];
    }
}

// A peak detector's level: the sample's peak between samples, held for the
// character's hold time by the sliding-maximum queue.
[[gnu::always_inline]] inline double peak_level(CompState::Channel& h, std::uint64_t counter, std::uint64_t hold,
                                                double det) {
    constexpr std::size_t QUEUE = CompState::QUEUE;
    const double v = std::abs(det);
    double in = v;
    if (h.p1 >= h.p2 && h.p1 >= v) {
        const double d = v + h.p2 - 2.0 * h.p1;
        const double e = d < -1e-15 ? h.p1 + (h.p2 - v) * (h.p2 - v) / (-8.0 * d) : h.p1;
        in = std::max(v, std::min(e, 1.5 * h.p1));
    }
    h.p2 = h.p1;
    h.p1 = v;
    while (h.q_len > 0 && h.queue[(h.q_head + h.q_len - 1) % QUEUE].level <= in) --h.q_len;
    if (h.q_len < QUEUE) {
        h.queue[(h.q_head + h.q_len) % QUEUE] = CompState::Peak{counter, in};
        ++h.q_len;
    }
    while (h.q_len > 0 && h.queue[h.q_head].at + hold < counter) {
        h.q_head = (h.q_head + 1) % QUEUE;
        --h.q_len;
    }
    return h.q_len > 0 ? h.queue[h.q_head].level : in;
}

// The detector, one sample after the other: the input into the look-ahead
// line, the key or the input through the key's filters, and its level.
// Listening to the key writes the filtered key as the output instead.
[[gnu::always_inline]] inline void detect(CompState& st, const Comp& s, const Block& b, float* left, float* right,
                                          std::size_t i0, std::size_t i1, const Lanes& w) {
    constexpr std::size_t RING = CompState::RING;
    const Character& cc = *b.cc;
    auto& ch = st.ch;
    const float* const kl = b.kl;
    const float* const kr = b.kr;
    for (std::size_t i = i0; i < i1; ++i) {
        st.in_gain += b.c_g * (b.tin - st.in_gain);
        st.out_gain += b.c_g * (b.tout - st.out_gain);
        double x[2] = {left[i] * st.in_gain, right[i] * st.in_gain};
        if (b.ms) {
            const double m = (x[0] + x[1]) / 2.0, d = (x[0] - x[1]) / 2.0;
            x[0] = m;
            x[1] = d;
        }
        const std::size_t rd = (st.write + RING - b.delay) % RING;
        ch[0].ring[st.write] = static_cast<float>(x[0]);
        ch[1].ring[st.write] = static_cast<float>(x[1]);
        // The delayed input waits in the dry buffers for the output pass.
        st.dry_l[i] = ch[0].ring[rd];
        st.dry_r[i] = ch[1].ring[rd];
        st.write = (st.write + 1) % RING;

        double det[2];
        if (kl || kr) {
            det[0] = kl ? kl[i] : 0.0;
            det[1] = kr ? kr[i] : 0.0;
            if (b.ms) {
                const double m = (det[0] + det[1]) / 2.0, d = (det[0] - det[1]) / 2.0;
                det[0] = m;
                det[1] = d;
            }
        } else {
            det[0] = x[0];
            det[1] = x[1];
            // A peak detector hears the compressed signal itself; an RMS
            // window is scaled by the gain after it (below).
            if (cc.feedback && !cc.rms) {
                det[0] *= ch[0].gain;
                det[1] *= ch[1].gain;
            }
        }
        for (std::size_t c = 0; c < 2; ++c) {
            if (st.hp_hz > 0.0) det[c] = biquad(st.hp, ch[c].hp, det[c]);
            if (st.lp_hz > 0.0) det[c] = biquad(st.lp, ch[c].lp, det[c]);
            if (b.bell_on) det[c] = biquad(st.bell, ch[c].bell, det[c]);
        }
        if (s.sc_listen) {
            double a = det[0], c = det[1];
            if (b.ms) {
                a = det[0] + det[1];
                c = det[0] - det[1];
            }
            left[i] = static_cast<float>(a);
            right[i] = static_cast<float>(c);
            ++st.counter;
            continue;
        }
        double lev[2];
        for (std::size_t c = 0; c < 2; ++c) {
            CompState::Channel& h = ch[c];
            double level;
            if (cc.rms) {
                h.ms += b.c_rms * (det[c] * det[c] - h.ms);
                level = std::sqrt(std::max(2.0 * h.ms, 0.0));
                // The feedback characters hear the compressed level: the
                // window's level times the gain now applied. Inside the
                // window, the loud samples a reduction has already taken
                // down would otherwise linger for many window lengths (a
                // 25 dB drop fades from an RMS reading only after some six
                // of them), and the reduction would overshoot by that much.
                if (b.feedback) level *= h.gain;
            } else {
                level = peak_level(h, st.counter, b.hold, det[c]);
            }
            lev[c] = level;
        }
        // Fully linked, the curve falls with level, so the deeper
        // reduction is the louder channel's: one level serves both.
        w.lev0[i] = b.linked ? std::max(lev[0], lev[1]) : lev[0];
        w.lev1[i] = lev[1];
        st.gbuf[i] = s.delta ? 1.0f : static_cast<float>(st.out_gain);
        ++st.counter;
    }
}

// Levels to decibels: a feedback loop's one sample at a time by the
// library's log, whose short latency matters more there; otherwise four at
// a time.
[[gnu::always_inline]] inline void to_db(const Block& b, const Lanes& w, std::size_t i0, std::size_t i1) {
    const std::size_t m = i1 - i0;
    if (b.feedback) {
        w.db0[i0] = math::level_db1(w.lev0[i0] + 1e-15);
        w.db1[i0] = b.linked ? w.db0[i0] : math::level_db1(w.lev1[i0] + 1e-15);
    } else {
        for (std::size_t i = i0; i < i1; ++i) w.db0[i] = w.lev0[i] + 1e-15;
        math::level_db(w.db0 + i0, m, w.db0 + i0);
        if (!b.linked) {
            for (std::size_t i = i0; i < i1; ++i) w.db1[i] = w.lev1[i] + 1e-15;
            math::level_db(w.db1 + i0, m, w.db1 + i0);
        }
    }
}

// The release slows with the average reduction; its coefficient follows
// when that moves the time by more than 0.01 %.
[[gnu::always_inline]] inline double release_coef(CompState& st, const Block& b, double sr) {
    const double tr = b.tr;
    const double factor =
        b.two_stage ? 0.5 : 1.0 + b.cc->prog_release * std::clamp(st.avg_gr / -6.0, 0.0, 1.0);
    if (!(std::abs(factor - st.rel_factor) <= 1e-4) || tr != st.rel_ms) {
        st.rel_factor = factor;
        st.rel_ms = tr;
        st.rel_coef = std::exp(-1.0 / (tr * factor * 0.001 * sr));
    }
    return st.rel_coef;
}

// The curve and the envelopes, one sample after the other; lev0 and lev1
// take the reduction in dB. Whether both channels came out the same.
[[gnu::always_inline]] inline bool envelopes(CompState& st, const Comp& s, const Block& b, double sr,
                                             const Lanes& w, std::size_t i0, std::size_t i1) {
    const Character& cc = *b.cc;
    auto& ch = st.ch;
    const double link = b.link;
    bool shared = true;
    for (std::size_t i = i0; i < i1; ++i) {
        // loop[c]: how much faster than its envelope a feedback loop moves
        // there (1 - the curve's slope on the output side); 1 without
        // feedback.
        double loop[2] = {1.0, 1.0};
        auto curve = [&](double level, double at, double& lp) {
            if (level <= b.quiet) return 0.0;
            if (!b.feedback) return curve_gr(b.shp, at);
            double slope = 0.0;
            const double gr = s.static_gr_at_output(at, &slope);
            lp = 1.0 - slope;
            return gr;
        };
        double g[2];
        if (b.linked) {
            g[0] = g[1] = curve(w.lev0[i], w.db0[i], loop[0]);
            loop[1] = loop[0];
        } else {
            g[0] = curve(w.lev0[i], w.db0[i], loop[0]);
            g[1] = curve(w.lev1[i], w.db1[i], loop[1]);
        }
        if (link > 0.0 && link < 1.0) {
            const double mg = std::min(g[0], g[1]);
            g[0] += link * (mg - g[0]);
            g[1] += link * (mg - g[1]);
            loop[0] = loop[1] = std::max(loop[0], loop[1]);
        }
        const double c_r = release_coef(st, b, sr);
        double fin[2];
        for (std::size_t c = 0; c < 2; ++c) {
            CompState::Channel& h = ch[c];
            // Inside a feedback loop each step of the envelope moves the
            // level it hears loop[c] times as far. Fet's peak detector lets
            // the loop run that much faster (the quick grab of its
            // character); only a step that would pass the curve is cut
            // short. Opto's envelope is slowed by the loop's gain, so it
            // keeps its slow set times.
            const double q = 1.0 / loop[c];
            auto slowed = [q, rms = cc.rms](double coef) {
                if (q == 1.0) return coef;
                return rms ? 1.0 - (1.0 - coef) * q : std::max(coef, 1.0 - q);
            };
            h.env = g[c] + (h.env - g[c]) * (g[c] < h.env ? slowed(b.c_a) : slowed(c_r));
            if (b.two_stage) {
                h.slow = g[c] + (h.slow - g[c]) * (g[c] < h.slow ? slowed(b.slow_a) : slowed(b.slow_r));
                fin[c] = std::min(h.env, h.slow);
            } else {
                fin[c] = h.env;
            }
        }
        st.avg_gr += b.c_avg * (std::min(ch[0].env, ch[1].env) - st.avg_gr);
        w.lev0[i] = fin[0];
        w.lev1[i] = fin[1];
        shared = shared && fin[1] == fin[0];
    }
    return shared;
}

// Decibels to gains, the same way as levels to decibels; the channels keep
// the run's last gain.
[[gnu::always_inline]] inline void to_gains(CompState& st, const Block& b, const Lanes& w, std::size_t i0,
                                            std::size_t i1, bool shared) {
    const std::size_t m = i1 - i0;
    if (b.feedback) {
        w.db0[i0] = math::db_gain1(w.lev0[i0]);
        w.db1[i0] = shared ? w.db0[i0] : math::db_gain1(w.lev1[i0]);
    } else {
        math::db_gain(w.lev0 + i0, m, w.db0 + i0);
        if (shared)
            std::copy(w.db0 + i0, w.db0 + i1, w.db1 + i0);
        else
            math::db_gain(w.lev1 + i0, m, w.db1 + i0);
    }
    st.ch[0].gain = w.db0[i1 - 1];
    st.ch[1].gain = w.db1[i1 - 1];
}

// The output before saturation and mix: the delayed input times its gains
// (or what they remove), back from mid and side, and the meters' events.
[[gnu::always_inline]] inline void output(CompState& st, const Comp& s, const Block& b, float* left, float* right,
                                          const Lanes& w, std::size_t i0, std::size_t i1, float& deepest) {
    for (std::size_t i = i0; i < i1; ++i) {
        const double dl[2] = {st.dry_l[i], st.dry_r[i]};
        const double gn[2] = {w.db0[i], w.db1[i]};
        double dry[2] = {dl[0], dl[1]};
        double wet[2];
        for (std::size_t c = 0; c < 2; ++c) wet[c] = s.delta ? dl[c] - dl[c] * gn[c] : dl[c] * gn[c];
        if (b.ms) {
            dry[0] = dl[0] + dl[1];
            dry[1] = dl[0] - dl[1];
            const double a = wet[0] + wet[1], c = wet[0] - wet[1];
            wet[0] = a;
            wet[1] = c;
        }
        st.dry_l[i] = static_cast<float>(dry[0]);
        st.dry_r[i] = static_cast<float>(dry[1]);
        left[i] = static_cast<float>(wet[0]);
        right[i] = static_cast<float>(wet[1]);

        const float f0 = static_cast<float>(w.lev0[i]), f1 = static_cast<float>(w.lev1[i]);
        st.acc_in = std::max({st.acc_in, std::abs(st.dry_l[i]), std::abs(st.dry_r[i])});
        st.acc_gr = std::min({st.acc_gr, f0, f1});
        const std::uint64_t was = st.countdown;
        if (st.countdown > 0) --st.countdown;
        if (was <= 1) {
            if (st.event_len < st.events.size()) st.events[st.event_len++] = CompState::Event{i, st.acc_in, st.acc_gr};
            st.acc_in = 0.0f;
            st.acc_gr = 0.0f;
            st.countdown = b.reload;
        }
        deepest = std::min({deepest, f0, f1});
    }
}

}  // namespace

void CompState::run(const Comp& s, float* left, float* right, std::size_t n, const float* kl, const float* kr,
                    double sr) {
    history_len = 0;
    const Switch sw = switch_of(s, sr);
    const std::size_t delay = sw.delay;
    const bool active = sw.active;

    if (fade < 0.0) fade = active ? 1.0 : 0.0;  // first block of a new state
    if (!active && fade == 0.0) {
        bypass();
        return;
    }
    if (fresh || sr != rate) rebuild(sr);
    std::copy(left, left + n, bypass_l.begin());
    std::copy(right, right + n, bypass_r.begin());
    // Silent input goes into the look-ahead line as silence.
    std::size_t sounding = n;
    while (sounding > 0 && zero_bits(left[sounding - 1]) && zero_bits(right[sounding - 1])) --sounding;
    still = sounding > 0 ? n - sounding : count_on(still, n);

    const bool bell_on = key_filters(s, sr);
    const Block b = block_of(s, sr, delay, bell_on, kl, kr);
    if (!gains_set || !std::isfinite(in_gain)) in_gain = b.tin;
    if (!gains_set || !std::isfinite(out_gain)) out_gain = b.tout;
    gains_set = true;
    event_len = 0;

    float deepest = 0.0f;
    // The block goes through in passes over runs of samples: the detector
    // (one sample after the other), levels to decibels (four at a time), the
    // curve and envelopes (one after the other), decibels to gains (four at a
    // time), then the output. A feedback detector needs the gain of the
    // sample before, so there a run is one sample long.
    const std::size_t span = b.feedback ? 1 : RUN;
    const Lanes w{work.data(), work.data() + CHUNK, work.data() + 2 * CHUNK, work.data() + 3 * CHUNK};
    for (std::size_t i0 = 0; i0 < n; i0 += span) {
        const std::size_t i1 = std::min(n, i0 + span);
        if (b.paired) detect_paired(*this, s, b, left, right, i0, i1, w);
        detect(*this, s, b, left, right, b.paired ? i1 : i0, i1, w);
        if (s.sc_listen) continue;
        to_db(b, w, i0, i1);
        const bool shared = envelopes(*this, s, b, sr, w, i0, i1);
        to_gains(*this, b, w, i0, i1, shared);
        output(*this, s, b, left, right, w, i0, i1, deepest);
    }

    recover();
    finish(s, b.cc->bias, b.k, b.share, deepest, left, right, n, sr);
    cross_fade(active, left, right, n, sr);
    settle();
}

// The key's filters, designed again when their settings change; whether
// the bell is on.
bool CompState::key_filters(const Comp& s, double sr) {
    if (const double hz = next_hz(finite_or(s.sc_hpf_hz, 0.0), hp_hz); hz != hp_hz) {
        hp_hz = hz;
        if (hp_hz > 0.0) hp = pass_filter(hp_hz, sr, true);
    }
    if (const double hz = next_hz(finite_or(s.sc_lpf_hz, 0.0), lp_hz); hz != lp_hz) {
        lp_hz = hz;
        if (lp_hz > 0.0) lp = pass_filter(lp_hz, sr, false);
    }
    const double bdb = std::clamp(finite_or(s.sc_bell_db, 0.0), -48.0, 48.0);
    const bool bell_on = std::abs(bdb) >= 0.05;
    if (bell_on && (finite_or(s.sc_bell_hz, 3000.0) != bell_hz || bdb != bell_db)) {
        bell_hz = finite_or(s.sc_bell_hz, 3000.0);
        bell_db = bdb;
        bell = bell_filter(bell_hz, bell_db, sr);
    }
    return bell_on;
}

// Recovers the channels' memories from invalid input.
void CompState::recover() {
    if (!std::isfinite(avg_gr)) avg_gr = 0.0;
    for (auto& h : ch) {
        if (!std::isfinite(h.env)) h.env = 0.0;
        if (!std::isfinite(h.slow)) h.slow = 0.0;
        if (!std::isfinite(h.ms)) h.ms = 0.0;
        if (!std::isfinite(h.gain)) h.gain = 1.0;
        if (!std::isfinite(h.ring[0])) std::fill(h.ring.begin(), h.ring.end(), 0.0f);
        for (auto* m : {&h.hp, &h.lp, &h.bell})
            for (double& v : *m)
                if (!std::isfinite(v)) v = 0.0;
    }
}

// The block's output stage: the listened key as it is, or the drive's
// saturation, the gains, the dry share and the meters' history.
void CompState::finish(const Comp& s, double bias, double k, double share, float deepest, float* left, float* right, std::size_t n,
                       double sr) {
    if (s.sc_listen) {
        gain_reduction_db = 0.0f;
        event_len = 0;
    } else {
        gain_reduction_db = deepest;
        if (k > 0.0) {
            const double b = bias;
            const double R = std::exp(-2.0 * PI * 8.0 / sr);
            float* outs[2] = {left, right};
            // Both channels go up and down side by side, each in its own half
            // of `work`.
            const std::span<double> up_l(work.data(), 2 * n), up_r(work.data() + 2 * CHUNK, 2 * n);
            oversample::up_pair(os[0], os[1], std::span<const float>(left, n), std::span<const float>(right, n),
                                up_l, up_r);
            for (std::span<double> w : {up_l, up_r}) math::saturate(w.data(), w.size(), b, k);
            oversample::down_pair(os[0], os[1], up_l, up_r, std::span<float>(left, n), std::span<float>(right, n));
            for (std::size_t c = 0; c < 2; ++c) {
                if (b != 0.0) {
                    Channel& h = ch[c];
                    for (std::size_t i = 0; i < n; ++i) {
                        const double xv = outs[c][i];
                        h.dc_y = xv - h.dc_x + R * h.dc_y;
                        h.dc_x = xv;
                        outs[c][i] = static_cast<float>(h.dc_y);
                    }
                    if (!std::isfinite(h.dc_y) || std::abs(h.dc_y) < 1e-30) h.dc_y = 0.0;
                    if (!std::isfinite(h.dc_x)) h.dc_x = 0.0;
                }
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            left[i] *= gbuf[i];
            right[i] *= gbuf[i];
        }
        if (share < 1.0) {
            if (k > 0.0) {
                const std::span<double> up_l(work.data(), 2 * n), up_r(work.data() + 2 * CHUNK, 2 * n);
                oversample::up_pair(os[2], os[3], std::span<const float>(dry_l.data(), n),
                                    std::span<const float>(dry_r.data(), n), up_l, up_r);
                oversample::down_pair(os[2], os[3], up_l, up_r, std::span<float>(dry_l.data(), n),
                                      std::span<float>(dry_r.data(), n));
            }
            const float ws = static_cast<float>(share), ds = static_cast<float>(1.0 - share);
            for (std::size_t i = 0; i < n; ++i) {
                left[i] = left[i] * ws + dry_l[i] * ds;
                right[i] = right[i] * ws + dry_r[i] * ds;
            }
        }
        std::size_t e = 0;
        for (std::size_t i = 0; i < n && e < event_len; ++i) {
            acc_out = std::max({acc_out, std::abs(left[i]), std::abs(right[i])});
            if (events[e].at == i) {
                if (history_len < history.size())
                    history[history_len++] = HistEntry{level_db(events[e].in_peak), level_db(acc_out), events[e].gr};
                acc_out = 0.0f;
                ++e;
            }
        }
    }
}

// Switching on or off crosses over from or to the untouched input.
void CompState::cross_fade(bool active, float* left, float* right, std::size_t n, double sr) {
    const double target = active ? 1.0 : 0.0;
    if (fade != target) {
        const double step = 1.0 / std::max(0.05 * sr, 1.0);
        for (std::size_t i = 0; i < n; ++i) {
            fade = fade < target ? std::min(target, fade + step) : std::max(target, fade - step);
            const float f = static_cast<float>(fade * fade * (3.0 - 2.0 * fade));
            left[i] = bypass_l[i] + (left[i] - bypass_l[i]) * f;
            right[i] = bypass_r[i] + (right[i] - bypass_r[i]) * f;
        }
        if (fade == 0.0) {
            for (auto& h : ch) std::fill(h.ring.begin(), h.ring.end(), 0.0f);
            still = RING;
            for (auto& h : ch) h.env = h.slow = 0.0;
            avg_gr = 0.0;
            fresh = true;
        }
    }
}

// Memories too small to matter are written as zero, so that a tail dying
// away in silence comes to rest instead of running on through subnormal
// numbers: signal memories below 1e-30 (as the DC blocker's), reductions
// below 1e-300 dB (lost in any sum with a reduction that is heard).
void CompState::settle() {
    constexpr double SIGNAL = 1e-30, REDUCTION = 1e-300;
    auto tiny = [](double& v, double below) {
        if (std::abs(v) < below) v = 0.0;
    };
    tiny(avg_gr, REDUCTION);
    for (auto& h : ch) {
        tiny(h.env, REDUCTION);
        tiny(h.slow, REDUCTION);
        tiny(h.ms, SIGNAL);
        tiny(h.dc_x, SIGNAL);
        tiny(h.dc_y, SIGNAL);
        for (auto* m : {&h.hp, &h.lp, &h.bell})
            for (double& v : *m) tiny(v, SIGNAL);
    }
    for (auto& o : os)
        for (auto* v : {&o.up_chain.last_in, &o.up_chain.last_out, &o.down_chain.last_in, &o.down_chain.last_out})
            for (double& x : *v) tiny(x, SIGNAL);
}

namespace {

bool zero_memory(const oversample::Oversampler& o) {
    for (const auto* v : {&o.up_chain.last_in, &o.up_chain.last_out, &o.down_chain.last_in, &o.down_chain.last_out})
        for (double x : *v)
            if (!zero_bits(x)) return false;
    return true;
}

}  // namespace

bool CompState::settled(const Comp& s, float sample_rate) const {
    // Where processing does nothing, resting does nothing either.
    if (work.size() < 4 * CHUNK || gbuf.size() < CHUNK || bypass_l.size() < CHUNK) return true;
    if (!(sample_rate >= 44.45f) || !std::isfinite(sample_rate)) return true;
    const double sr = sample_rate;
    const Switch sw = switch_of(s, sr);
    if (fade < 0.0) return false;
    if (!sw.active) return fade == 0.0;  // switched off and faded out: every block only clears the meters
    if (fade != 1.0 || fresh || sr != rate || !gains_set || still < RING) return false;
    const Block b = block_of(s, sr, sw.delay, false, nullptr, nullptr);
    if (!(in_gain + b.c_g * (b.tin - in_gain) == in_gain)) return false;
    if (!(out_gain + b.c_g * (b.tout - out_gain) == out_gain)) return false;
    const bool hp_on = next_hz(finite_or(s.sc_hpf_hz, 0.0), hp_hz) > 0.0;
    const bool lp_on = next_hz(finite_or(s.sc_lpf_hz, 0.0), lp_hz) > 0.0;
    const bool bell_on = std::abs(std::clamp(finite_or(s.sc_bell_db, 0.0), -48.0, 48.0)) >= 0.05;
    for (const Channel& h : ch) {
        const bool filters = (!hp_on || (zero_bits(h.hp[0]) && zero_bits(h.hp[1]))) &&
                             (!lp_on || (zero_bits(h.lp[0]) && zero_bits(h.lp[1]))) &&
                             (!bell_on || (zero_bits(h.bell[0]) && zero_bits(h.bell[1])));
        if (!filters) return false;
    }
    // Listening to the key, the levels, envelopes and meters stand still.
    if (s.sc_listen) return true;
    const Character& cc = *b.cc;
    // The detector reads silence, so the curve asks for no reduction: the
    // envelopes, the average reduction and the gains only die away, as
    // `rest` moves them.
    for (const Channel& h : ch) {
        if (cc.rms) {
            if (!zero_bits(h.ms)) return false;
        } else if (!zero_bits(h.p1) || !zero_bits(h.p2) || h.q_len != 1 || !zero_bits(h.queue[h.q_head].level)) {
            return false;
        }
    }
    if (!zero_bits(acc_in) || !zero_bits(acc_out)) return false;
    if (b.k > 0.0) {
        if (!zero_memory(os[0]) || !zero_memory(os[1])) return false;
        if (b.share < 1.0 && (!zero_memory(os[2]) || !zero_memory(os[3]))) return false;
        if (cc.bias != 0.0)
            for (const Channel& h : ch)
                if (!zero_bits(h.dc_x) || !zero_bits(h.dc_y)) return false;
    }
    return true;
}

void CompState::rest(const Comp& s, std::size_t n, float sample_rate, bool keyed) {
    if (work.size() < 4 * CHUNK || gbuf.size() < CHUNK || bypass_l.size() < CHUNK) return;
    if (!(sample_rate >= 44.45f) || !std::isfinite(sample_rate)) return;
    const double sr = sample_rate;
    const Switch sw = switch_of(s, sr);
    history_len = 0;
    event_len = 0;
    gain_reduction_db = 0.0f;
    if (!sw.active) {
        bypass();
        return;
    }
    key_filters(s, sr);
    write = (write + n % RING) % RING;
    counter += n;
    still = count_on(still, n);
    if (s.sc_listen) return;
    const Block b = block_of(s, sr, sw.delay, false, nullptr, nullptr);
    // The peak hold keeps the newest silent sample.
    if (!b.cc->rms)
        for (auto& h : ch) h.queue[h.q_head].at = counter - 1;
    // The gains are worked out as the blocks' output pass would: one
    // sample at a time in a feedback loop, which a key breaks.
    const bool feedback = b.cc->feedback && !keyed;
    const bool moving = !zero_bits(avg_gr) || !zero_bits(acc_gr) || !zero_bits(ch[0].env) || !zero_bits(ch[1].env) ||
                        (b.two_stage && (!zero_bits(ch[0].slow) || !zero_bits(ch[1].slow)));
    if (!moving) {
        // Nothing dies away any more: the release is followed once, and a
        // meter event comes every `reload` frames, the first after `countdown`.
        release_coef(*this, b, sr);
        const std::uint64_t first = std::max<std::uint64_t>(countdown, 1);
        countdown = n < first ? first - n : b.reload - (n - first) % b.reload;
        for (auto& h : ch) h.gain = 1.0;
        settle();
        return;
    }
    // The envelopes fall back with the curve at no reduction, the average
    // reduction and the release following, the meters counting on, and tiny
    // memories cleared where each chunk ends: the steps of the envelope and
    // output passes without the signal.
    float deepest = 0.0f;
    for (std::size_t at = 0; at < n; at += CHUNK) {
        const std::size_t m = std::min(CHUNK, n - at);
        double fin[2] = {0.0, 0.0};
        for (std::size_t i = 0; i < m; ++i) {
            constexpr double g = 0.0;
            const double c_r = release_coef(*this, b, sr);
            for (std::size_t c = 0; c < 2; ++c) {
                Channel& h = ch[c];
                h.env = g + (h.env - g) * (g < h.env ? b.c_a : c_r);
                if (b.two_stage) {
                    h.slow = g + (h.slow - g) * (g < h.slow ? b.slow_a : b.slow_r);
                    fin[c] = std::min(h.env, h.slow);
                } else {
                    fin[c] = h.env;
                }
            }
            avg_gr += b.c_avg * (std::min(ch[0].env, ch[1].env) - avg_gr);
            const float f0 = static_cast<float>(fin[0]), f1 = static_cast<float>(fin[1]);
            acc_gr = std::min({acc_gr, f0, f1});
            const std::uint64_t was = countdown;
            if (countdown > 0) --countdown;
            if (was <= 1) {
                acc_in = 0.0f;
                acc_gr = 0.0f;
                countdown = b.reload;
            }
            deepest = std::min({deepest, f0, f1});
        }
        for (std::size_t c = 0; c < 2; ++c) {
            if (feedback) {
                ch[c].gain = math::db_gain1(fin[c]);
            } else {
                double gain = 1.0;
                math::db_gain(&fin[c], 1, &gain);
                ch[c].gain = gain;
            }
        }
        settle();
    }
    gain_reduction_db = deepest;
}

}  // namespace comp
