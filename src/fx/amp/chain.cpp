// One channel of the amp: preamp stages with antiderivative anti-aliasing at
// eight times the rate, the tone stack, presence and a sagging power stage.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/amp/state.hpp"
#include "sound/constants.hpp"

namespace fx_amp {

namespace {

using mathconst::PI;
constexpr double LN2 = std::numbers::ln2;

// The fixed numbers that make one amp model: how many stages run and how each is biased, the
// corners (Hz) and gains (dB) of its filters, the tone-stack parts, and the ranges for drive and
// power stage. A bell with 0 dB is left out by configure.
struct Voicing {
    int stages;
    double gain_ahead[3];  // ahead of stages 2, 3, 4
    double bias[4];
    double drive0, drive1;
    double input_hz;
    double bright_hz, bright_db;
    double pre_hz, pre_db;
    double stage_lp;
    StackParts stack;
    double post_hz, post_db;
    double presence_hz;
    double master0, master1;
    // The blend is the share of undistorted input mixed in after the last stage; trim_db is the
    // output level applied in back.
    double sag, power_bias, blend, trim_db;
};

constexpr double pF = 1e-12, nF = 1e-9, kOhm = 1e3, MOhm = 1e6;

// Rows are indexed by AmpModel, so both must keep one order. Stages a model does not run are
// padded with gain 1 and bias 0, which the loop does not reach.
constexpr Voicing VOICING[5] = {
    {2, {2, 1, 1}, {0.1, 0.06, 0, 0}, 1, 12, 40, 2500, 6, 800, 0, 13000,
     {250 * pF, 20 * nF, 20 * nF, 250 * kOhm, 1 * MOhm, 25 * kOhm, 56 * kOhm}, 90, 0, 3500, 0.35, 2.2, 0.25, 0.05, 0, -9.54},
    {2, {4, 1, 1}, {0.15, 0.1, 0, 0}, 1.2, 50, 60, 2000, 5, 800, 0, 9500,
     {470 * pF, 22 * nF, 22 * nF, 220 * kOhm, 1 * MOhm, 22 * kOhm, 33 * kOhm}, 110, 1.5, 3500, 0.6, 3.5, 0.45, 0.1, 0, -11.54},
    {3, {5, 3, 1}, {0.18, 0.1, 0.06, 0}, 8, 260, 90, 1600, 4, 800, 0, 8000,
     {470 * pF, 22 * nF, 22 * nF, 220 * kOhm, 1 * MOhm, 22 * kOhm, 33 * kOhm}, 100, 3, 3800, 0.8, 3.0, 0.35, 0.08, 0, -11.54},
    {4, {6, 4, 2.5}, {0.2, 0.12, 0.08, 0.05}, 15, 600, 160, 1800, 3, 750, 6, 7000,
     {500 * pF, 22 * nF, 22 * nF, 250 * kOhm, 1 * MOhm, 25 * kOhm, 47 * kOhm}, 90, 4, 4000, 0.7, 2.5, 0.2, 0.04, 0, -11.14},
    {2, {2, 1, 1}, {0.1, 0.05, 0, 0}, 1.5, 20, 25, 3000, 4, 800, 0, 10000,
     {1 * nF, 47 * nF, 22 * nF, 250 * kOhm, 1 * MOhm, 25 * kOhm, 56 * kOhm}, 60, 2, 3000, 0.5, 2.5, 0.4, 0.06, 0.4, -9.64},
};

const Voicing& voicing(AmpModel m) { return VOICING[std::min<std::size_t>(static_cast<std::size_t>(m), 4)]; }

// ln cosh(v) as |v| + ln(1 + e^(-2|v|)) - ln 2. The logarithm of 1 + t is
// taken directly: its rounding of tiny t stays below the last place of the
// sum, and it costs far less than log1p. Driven hard, t is mostly below
// 1e-4, where four terms of its series are exact to the last place.
inline double lncosh(double v) {
    const double a = std::fabs(v);
    // Past 12 the logarithm adds less than e^-24, about 4e-11, and is dropped along with the exp.
    if (a > 12.0) return a - LN2;
    const double t = std::exp(-2.0 * a);
    const double l = t < 1e-4 ? t * (1.0 - t * (0.5 - t * (1.0 / 3.0 - t * 0.25))) : std::log(1.0 + t);
    return a + l - LN2;
}

// The preamp's shaper: tanh above zero, a softer tanh below.
inline double f_pre(double x) { return x >= 0.0 ? std::tanh(x) : std::tanh(0.7 * x) * (1.0 / 0.7); }
// The integral of f_pre, which the anti-aliasing takes differences of. The inner 0.7 and outer
// 1/0.7 make the lower half's factor 1/0.49, and both halves are 0 at x = 0, so they join there.
inline double F_pre(double x) { return x >= 0.0 ? lncosh(x) : lncosh(0.7 * x) * (1.0 / 0.49); }

// Meant for filter memory: a NaN would otherwise circulate for good, and decaying tails would sink
// into denormals, which many processors handle slowly.
void flush(double& x) {
    if (!std::isfinite(x) || std::fabs(x) < 1e-30) x = 0.0;
}

// One section's coefficients as the kernels take them (the memory is kept).
void put(const Bq& q, double* to) {
    const double v[5] = {q.b0, q.b1, q.b2, q.a1, q.a2};
    std::copy(v, v + 5, to);
}

// The same section run on such numbers.
double section(double* q, double x) {
    // Slots 0 to 4 hold what put wrote, 5 and 6 the memory. q[5] must be updated from the old
    // q[6], so the order of these lines matters.
    const double y = q[0] * x + q[5];
    q[5] = q[6] + q[1] * x - q[3] * y;
    q[6] = q[2] * x - q[4] * y;
    return y;
}

// The resampler reads float and writes double going up, and the reverse going down, so a copy is
// needed between doublings.
void to_float(const std::vector<double>& from, std::vector<float>& to, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) to[i] = static_cast<float>(from[i]);
}
void to_double(const std::vector<float>& from, std::vector<double>& to, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
}

void clear(oversample::Chains& c) {
    std::fill(c.last_in.begin(), c.last_in.end(), 0.0);
    std::fill(c.last_out.begin(), c.last_out.end(), 0.0);
}

}  // namespace

std::pair<double, double> drive_range(AmpModel m) { return {voicing(m).drive0, voicing(m).drive1}; }
std::pair<double, double> master_range(AmpModel m) { return {voicing(m).master0, voicing(m).master1}; }

Chain Chain::make() {
    Chain c;
    for (auto& o : c.os_) o = oversample::Oversampler::make();
    // The buffers get their full size here, so that a block resizes none of them; this is why run
    // cuts n to MAX_BLOCK.
    c.host_.assign(MAX_BLOCK, 0.0f);
    c.f2_.assign(2 * MAX_BLOCK, 0.0f);
    c.f4_.assign(4 * MAX_BLOCK, 0.0f);
    c.d2_.assign(2 * MAX_BLOCK, 0.0);
    c.d4_.assign(4 * MAX_BLOCK, 0.0);
    c.d8_.assign(8 * MAX_BLOCK, 0.0);
    return c;
}

// Resets the whole chain for a model and rate, memory included. Filters inside the oversampled
// loop are designed at fo, those ahead of it at fs.
void Chain::configure(AmpModel model, double fs) {
    const Voicing& v = voicing(model);
    const double fo = 8.0 * fs;
    for (auto& o : os_) {
        clear(o.up_chain);
        clear(o.down_chain);
    }
    hp_ = Bq{};
    hp_.set({1, v.input_hz, 0.707, 0.0}, fs);
    pre_bell_ = Bq{};
    if (v.pre_db != 0.0) pre_bell_.set({2, v.pre_hz, 0.8, v.pre_db}, fs);
    static constexpr double sk[4] = {1.0, 1.15, 1.3, 1.45};
    core_ = kern::Core{};
    for (std::size_t i = 0; i < 4; ++i) {
        // One-pole coefficients, 1 - e^(-2 pi f / fo). For 15 Hz at a 48 kHz host rate, fo is
        // 384000 and the result about 0.000245.
        hp_c_[i] = 1.0 - std::exp(-2.0 * PI * 15.0 / fo);
        lp_c_[i] = 1.0 - std::exp(-2.0 * PI * v.stage_lp * sk[i] / fo);
    }
    bias_c_ = 1.0 - std::exp(-1.0 / (0.03 * fo));
    core_.B[0] = core_.A[0] = 1.0;
    // Values outside the knobs' 0..1, so the next front sees a change and designs the stack; the
    // presence and bright marks below work alike.
    last_b_ = last_m_ = last_t_ = -1.0;
    core_.norm = stack_norm(v.stack);
    Bq post;
    if (v.post_db != 0.0) post.set({2, v.post_hz, 0.9, v.post_db}, fo);
    put(post, core_.post);
    put(Bq{}, core_.pres);
    last_presence_ = -99.0;
    bright_ = Bq{};
    last_bright_ = -1.0;
    // 5 ms attack and 150 ms release for the power stage's envelope: the sag sets in fast and
    // recovers slowly.
    p_att_ = 1.0 - std::exp(-1.0 / (0.005 * fo));
    p_rel_ = 1.0 - std::exp(-1.0 / (0.15 * fo));
    dc_c_ = 1.0 - std::exp(-2.0 * PI * 8.0 / fo);
    model_ = static_cast<int>(model);
    fs_ = fs;
    at_rest_ = true;
}

// Prepares a block: resets or redesigns what changed, runs the host-rate filters into host_, and
// returns the constants for the oversampled core. Needs n within MAX_BLOCK, the size of host_.
kern::Setup Chain::front(AmpModel model, const ChainParams& p, const float* in, std::size_t n, double fs,
                         double input_factor, double bias_factor) {
    if (model_ != static_cast<int>(model) || fs_ != fs) configure(model, fs);
    const Voicing& v = voicing(model);
    const double fo = 8.0 * fs;

    // The mark moves only on a redesign, so slow drift adds up until it passes the threshold:
    // steps of 0.002 trigger it on the third.
    if (std::fabs(p.bright - last_bright_) > 0.005) {
        last_bright_ = p.bright;
        bright_.set({3, v.bright_hz, p.bright > 0.0 ? p.bright * v.bright_db : 0.0, 0.0}, fs);
    }
    if (std::fabs(p.presence_db - last_presence_) > 0.01) {
        last_presence_ = p.presence_db;
        Bq q;
        q.set({3, v.presence_hz, p.presence_db, 0.0}, fo);
        // Only the coefficients are replaced; the section's memory stays, so the sound carries on
        // through a knob move.
        put(q, core_.pres);
    }
    if (std::fabs(p.bass - last_b_) >= 1e-5 || std::fabs(p.mid - last_m_) >= 1e-5 ||
        std::fabs(p.treble - last_t_) >= 1e-5) {
        last_b_ = p.bass;
        last_m_ = p.mid;
        last_t_ = p.treble;
        const StackDigital d = stack_bilinear(stack_analog(v.stack, bass_taper(p.bass), p.mid, p.treble), fo);
        for (std::size_t i = 0; i < 4; ++i) {
            core_.B[i] = d.B[i];
            core_.A[i] = d.A[i];
        }
    }

    // Host rate: input filters and drive.
    const double dn = static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
        // One NaN or infinity would otherwise stay in the recursive filters.
        double x = std::isfinite(in[i]) ? in[i] : 0.0;
        x = bright_.process(pre_bell_.process(hp_.process(x)));
        // Reaches drive1 on the last sample, so a next block starting from that value goes on
        // without a step. For n = 4 the move is 1/4, 1/2, 3/4, 1.
        const double drive = p.drive0 + (p.drive1 - p.drive0) * static_cast<double>(i + 1) / dn;
        host_[i] = static_cast<float>(x * drive * input_factor);
    }

    kern::Setup su{};
    su.stages = v.stages;
    for (std::size_t i = 0; i < 3; ++i) su.gain_ahead[i] = v.gain_ahead[i];
    for (std::size_t i = 0; i < 4; ++i) {
        su.bias[i] = v.bias[i] * bias_factor;
        su.hp_c[i] = hp_c_[i];
        su.lp_c[i] = lp_c_[i];
    }
    su.bias_c = bias_c_;
    su.blend = v.blend;
    su.drive0 = p.drive0;
    su.drive1 = p.drive1;
    su.input_factor = input_factor;
    su.power_bias = v.power_bias;
    su.tb = std::tanh(v.power_bias);
    su.sag = v.sag;
    su.p_att = p_att_;
    su.p_rel = p_rel_;
    su.dc_c = dc_c_;
    su.master0 = p.master0;
    su.master1 = p.master1;
    // Holds only while the master stands still over the block; core_exact works it out per sample
    // otherwise.
    su.master_norm = 1.0 / std::max(std::tanh(p.master1), 0.05);
    if (at_rest_) {
        // The shapers' first step is taken from their previous input: start
        // them at the point silence rests on (each stage at its bias, the
        // power stage at its own), or the first samples step from zero to
        // the bias and the output pops.
        at_rest_ = false;
        for (std::size_t i = 0; i < 4; ++i) {
            core_.xprev[i] = su.bias[i];
            core_.Fprev[i] = F_pre(su.bias[i]);
        }
        core_.p_xprev = su.power_bias;
        core_.p_Fprev = lncosh(su.power_bias);
    }
    return su;
}

// The oversampled core one sample at a time, with the library's exp, log
// and tanh: the reference the kernels are measured against.
void Chain::core_exact(const kern::Setup& su, std::size_t m) {
    kern::Core& k = core_;
    const double dm = static_cast<double>(m);
    const int N = su.stages;
    const double tb = su.tb;
    // A master that does not move over the block divides by one value.
    const bool steady_master = su.master0 == su.master1;
    const double master_norm = su.master_norm;
    for (std::size_t j = 0; j < m; ++j) {
        const double t = static_cast<double>(j + 1) / dm;
        const double u = d8_[j];
        double y = u;
        for (int s = 0; s < N; ++s) {
            const auto l = static_cast<std::size_t>(s);
            const double input = s == 0 ? u : y * su.gain_ahead[s - 1];
            // Loud playing pulls the bias down, using the envelope as the previous sample left it:
            // a bias of 0.1 and an envelope of 0.8 give -0.02.
            const double b = su.bias[l] - 0.15 * k.env[l];
            const double x = input + b;
            // The output is the shaper's mean between the previous input and this one: the
            // integral's change over the input's change. When the two inputs nearly meet, that
            // quotient loses its digits or divides by 0, so the shaper is taken at their midpoint
            // instead.
            const double Fx = F_pre(x);
            double z;
            if (std::fabs(x - k.xprev[l]) > 1e-6)
                z = (Fx - k.Fprev[l]) / (x - k.xprev[l]);
            else
                z = f_pre(0.5 * (x + k.xprev[l]));
            k.xprev[l] = x;
            k.Fprev[l] = Fx;
            // Takes off what the bias alone would give, so silence comes out as 0.
            z -= f_pre(b);
            k.env[l] += su.bias_c * (std::fabs(z) - k.env[l]);
            k.hp[l] += su.hp_c[l] * (z - k.hp[l]);
            z -= k.hp[l];
            k.lp[l] += su.lp_c[l] * (z - k.lp[l]);
            y = k.lp[l];
        }
        // The clean share is divided by the drive to undo the input gain, so turning the gain up
        // does not raise it. With blend 0.4 the mix is 0.6 of the stages plus 1.2 times the
        // undriven input.
        if (su.blend > 0.0) {
            const double drive = su.drive0 + (su.drive1 - su.drive0) * t;
            y = y * (1.0 - su.blend) + u * 3.0 * su.blend / std::max(drive * su.input_factor, 1e-6);
        }
        // Third-order section in transposed direct form II; each memory takes the old value of the
        // next one, so s[0], s[1] and s[2] must be updated in this order.
        double z = k.B[0] * y + k.s[0];
        k.s[0] = k.s[1] + k.B[1] * y - k.A[1] * z;
        k.s[1] = k.s[2] + k.B[2] * y - k.A[2] * z;
        k.s[2] = k.B[3] * y - k.A[3] * z;
        z *= k.norm;
        z = section(k.pres, section(k.post, z));

        const double Mt = su.master0 + (su.master1 - su.master0) * t;
        // The sag: the stage is driven harder and its output scaled down by
        // 1 + sag * envelope.
        const double sag = 1.0 + su.sag * k.p_env;
        const double xp = su.power_bias + Mt * z * sag;
        const double Fx = lncosh(xp);
        double sh;
        if (std::fabs(xp - k.p_xprev) > 1e-6)
            sh = (Fx - k.p_Fprev) / (xp - k.p_xprev);
        else
            sh = std::tanh(0.5 * (xp + k.p_xprev));
        k.p_xprev = xp;
        k.p_Fprev = Fx;
        double yp = (sh - tb) / sag;
        const double y2 = yp * yp;
        // Follows the squared output before the master's levelling, so the sag depends on how hard
        // the stage works and not on the final level.
        k.p_env += (y2 > k.p_env ? su.p_att : su.p_rel) * (y2 - k.p_env);
        // Dividing by tanh of the master evens out the level, so a low master mainly means less
        // distortion. The floor of 0.05 limits the boost to 20 times.
        yp *= steady_master ? master_norm : 1.0 / std::max(std::tanh(Mt), 0.05);
        // An 8 Hz high-pass removes the offset that asymmetric clipping leaves.
        k.dc += su.dc_c * (yp - k.dc);
        d8_[j] = yp - k.dc;
    }
}

// Up to eight times the rate, each of the three doublings from a float copy
// of the one before. Two chains go through each doubling side by side.
void Chain::up(std::size_t n) {
    os_[0].up({host_.data(), n}, {d2_.data(), 2 * n});
    to_float(d2_, f2_, 2 * n);
    os_[1].up({f2_.data(), 2 * n}, {d4_.data(), 4 * n});
    to_float(d4_, f4_, 4 * n);
    os_[2].up({f4_.data(), 4 * n}, {d8_.data(), 8 * n});
}

void Chain::up_pair(Chain& a, Chain& b, std::size_t n) {
    oversample::up_pair(a.os_[0], b.os_[0], {a.host_.data(), n}, {b.host_.data(), n}, {a.d2_.data(), 2 * n},
                        {b.d2_.data(), 2 * n});
    for (Chain* c : {&a, &b}) to_float(c->d2_, c->f2_, 2 * n);
    oversample::up_pair(a.os_[1], b.os_[1], {a.f2_.data(), 2 * n}, {b.f2_.data(), 2 * n}, {a.d4_.data(), 4 * n},
                        {b.d4_.data(), 4 * n});
    for (Chain* c : {&a, &b}) to_float(c->d4_, c->f4_, 4 * n);
    oversample::up_pair(a.os_[2], b.os_[2], {a.f4_.data(), 4 * n}, {b.f4_.data(), 4 * n}, {a.d8_.data(), 8 * n},
                        {b.d8_.data(), 8 * n});
}

// Back down to the host rate, likewise (into out, before the trim).
void Chain::down(float* out, std::size_t n) {
    os_[2].down({d8_.data(), 8 * n}, {f4_.data(), 4 * n});
    to_double(f4_, d4_, 4 * n);
    os_[1].down({d4_.data(), 4 * n}, {f2_.data(), 2 * n});
    to_double(f2_, d2_, 2 * n);
    os_[0].down({d2_.data(), 2 * n}, {out, n});
}

void Chain::down_pair(Chain& a, Chain& b, float* out_a, float* out_b, std::size_t n) {
    oversample::down_pair(a.os_[2], b.os_[2], {a.d8_.data(), 8 * n}, {b.d8_.data(), 8 * n}, {a.f4_.data(), 4 * n},
                          {b.f4_.data(), 4 * n});
    for (Chain* c : {&a, &b}) to_double(c->f4_, c->d4_, 4 * n);
    oversample::down_pair(a.os_[1], b.os_[1], {a.d4_.data(), 4 * n}, {b.d4_.data(), 4 * n}, {a.f2_.data(), 2 * n},
                          {b.f2_.data(), 2 * n});
    for (Chain* c : {&a, &b}) to_double(c->f2_, c->d2_, 2 * n);
    oversample::down_pair(a.os_[0], b.os_[0], {a.d2_.data(), 2 * n}, {b.d2_.data(), 2 * n}, {out_a, n}, {out_b, n});
}

void Chain::back(AmpModel model, float* out, std::size_t n) {
    const Voicing& v = voicing(model);
    const double trim = std::pow(10.0, v.trim_db / 20.0);
    for (std::size_t i = 0; i < n; ++i) {
        const float y = static_cast<float>(out[i] * trim);
        out[i] = std::isfinite(y) ? y : 0.0f;
    }

    // Memory is cleaned once a block, not per sample. A shaper input and its integral that both
    // blew up go to 0 together and still match, since F_pre and lncosh are 0 at 0.
    for (Bq* q : {&hp_, &pre_bell_, &bright_}) q->flush();
    kern::Core& k = core_;
    for (std::size_t i = 0; i < 4; ++i)
        for (double* x : {&k.env[i], &k.hp[i], &k.lp[i], &k.xprev[i], &k.Fprev[i]}) flush(*x);
    for (double& x : k.s) flush(x);
    for (double* x : {&k.post[5], &k.post[6], &k.pres[5], &k.pres[6], &k.p_xprev, &k.p_Fprev, &k.p_env, &k.dc})
        flush(*x);
}

// Handles at most MAX_BLOCK frames; what lies past that in out is left unwritten. The input is
// read whole before out is written, so the two may be the same buffer.
void Chain::run(AmpModel model, const ChainParams& p, const float* in, float* out, std::size_t n, double fs,
                double input_factor, double bias_factor) {
    n = std::min(n, MAX_BLOCK);
    if (n == 0) return;
    const kern::Setup su = front(model, p, in, n, fs, input_factor, bias_factor);
    up(n);
    if (kernels_ == nullptr) {
        core_exact(su, 8 * n);
    } else {
        kern::Core* cores[1] = {&core_};
        const kern::Setup* setups[1] = {&su};
        double* io[1] = {d8_.data()};
        kernels_->core(cores, setups, io, 1, 8 * n);
    }
    down(out, n);
    back(model, out, n);
}

void Chain::run_pair(Chain& a, Chain& b, AmpModel model, const ChainParams& p, const float* in_a, const float* in_b,
                     float* out_a, float* out_b, std::size_t n, double fs, double input_factor_b,
                     double bias_factor_b) {
    // One kernel call serves both chains, so they must share a kernel set. In this fallback out_a
    // is written before in_b is read, so those two must not overlap.
    if (a.kernels_ == nullptr || a.kernels_ != b.kernels_) {
        a.run(model, p, in_a, out_a, n, fs, 1.0, 1.0);
        b.run(model, p, in_b, out_b, n, fs, input_factor_b, bias_factor_b);
        return;
    }
    n = std::min(n, MAX_BLOCK);
    if (n == 0) return;
    // Chain a runs at factors of 1 and only b takes its own, which lets the second amp be driven
    // or biased differently from the same settings.
    const kern::Setup sa = a.front(model, p, in_a, n, fs, 1.0, 1.0);
    const kern::Setup sb = b.front(model, p, in_b, n, fs, input_factor_b, bias_factor_b);
    up_pair(a, b, n);
    kern::Core* cores[2] = {&a.core_, &b.core_};
    const kern::Setup* setups[2] = {&sa, &sb};
    double* io[2] = {a.d8_.data(), b.d8_.data()};
    a.kernels_->core(cores, setups, io, 2, 8 * n);
    down_pair(a, b, out_a, out_b, n);
    a.back(model, out_a, n);
    b.back(model, out_b, n);
}

}  // namespace fx_amp
