// The voices' render at the voice rate: one voice-sample (FM operator,
// unison oscillators, sub-oscillator and noise, mixing and panning, drive,
// the two filters and the voice gain) and the runs of the fast render, in
// which each voice renders a run of samples at a time.
//
// Included by render.cpp (the baseline build) and by render_avx2.cpp (the
// same loops compiled for AVX2); everything here has internal linkage, so
// each build keeps its own copy. render_avx2.cpp includes each header below
// before this one, so that only the code here is built for AVX2: a header
// added here goes on its list too. Both builds give the same samples bit for
// bit: neither contracts products and sums, a loop on wider vectors does the
// same operations on each sample, and the functions of the run loops that
// are built for AVX2 and FMA (kernels.hpp) are the same table in both.
//
// Audio thread: allocates, locks and blocks on nothing.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "instruments/ferrovox/kernels.hpp"
#include "sound/constants.hpp"
#include "sound/synth_math.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/ferrovox/render.hpp"

namespace synth {

// Each build its own copy.
namespace {

using modmatrix::Dst;

using mathconst::TWO_PI;

// x limited to lo ... hi; a value that is not a number gives lo.
inline double lim(double x, double lo, double hi) {
    if (!(x > lo)) return lo;
    return x < hi ? x : hi;
}

inline double dv(const DstValues& d, Dst k) { return d[static_cast<std::size_t>(k)]; }

// Frequency in Hz of a pitch on the MIDI note scale (69 = 440 Hz).
template <class M>
inline double note_hz(double pitch) {
    return 440.0 * M::exp2((pitch - 69.0) / 12.0);
}

// The frequency of a voice's pitch slot (oscillators 1 to 3, operator),
// worked out again only when the pitch moved.
template <class M>
inline double voice_hz(Voice& v, std::size_t slot, double pitch) {
    if (pitch != v.hz_pitch[slot]) {
        v.hz_pitch[slot] = pitch;
        v.hz[slot] = note_hz<M>(pitch);
    }
    return v.hz[slot];
}

// An oscillator increment: cycles per sample, at most 0.45; a pitch that is
// not a number stops the oscillator instead of poisoning its phases.
inline double osc_inc(double hz, double inv_rate) {
    const double c = hz * inv_rate;
    if (!(c >= 0.0)) return 0.0;
    return c < 0.45 ? c : 0.45;
}

using kern::frac;

// frac(x), quicker for the usual x in [0, 2) of a phase moved on by less
// than a cycle.
inline double wrap_phase(double x) {
    if (!(x >= 0.0 && x < 2.0)) [[unlikely]]
        return frac(x);
    return x >= 1.0 ? x - 1.0 : x;
}

// The input gain law of the drive stages: tanh of the driven signal,
// brought back near unity for small signals. A drive rarely changes from one
// voice-sample to the next, so the state keeps each stage's last result (a
// pure function of g, always from the C library's tanh).
inline double drive_norm(DriveNorm& d, double gain) {
    if (gain != d.g) {
        d.g = gain;
        d.norm = 1.0 / std::max(std::tanh(gain), 0.25);
    }
    return d.norm;
}

// ------------------------------------------------------------- one voice-sample

// The detune of a unison member at place x (-1 ... 1), in octaves.
inline double detune_octaves(double detune, double x) { return detune * x * 0.5 / 12.0; }

// The inputs of a voice's filters for one sample: the mixed oscillators of
// both channels and the settings of the filters and the gain.
struct FilterIn {
    double sum_l, sum_r;
    double cut_arg;  // log2 of filter 1's cutoff in Hz, before its limits
    double res1, gd, norm1;
    double oct2, res2, g2, norm2;  // filter 2, when it is on
    double gain;
};

// The parts of filter 1's cutoff modulation that hold for a voice over a
// sub-block without routes (or for one sample with them): the depths of
// the moving sources and the sum of the fixed terms, in octaves.
struct Cut1Terms {
    double lfo1, lfo2, fenv, sc, key;
    double fixed;  // the matrix's cutoff and the note's vary
};

inline Cut1Terms cut1_terms(const BlockMod& b, const Voice& v, const SynthParams& p, const VoiceMod& m) {
    const DstValues& d = m.d;
    const double vf = p.vel_filter;
    return {p.lfo1.cutoff,
            p.lfo2.cutoff,
            (b.env_amt + 6.0 * dv(d, Dst::FilterEnv)) * ((1.0 - vf) + v.velocity * vf),
            p.sc.cutoff,
            p.key_track,
            6.0 * dv(d, Dst::Cutoff) + m.filter_vary};
}

// log2 of filter 1's cutoff in Hz, before its limits: the smoothed cutoff
// moved by the faded LFOs, the filter envelope, the side chain and the key.
inline double cut1_arg(const Cut1Terms& c, double smoothed, double lfo1, double lfo2, double fenv, double sc,
                       double pitch) {
    return smoothed + (lfo1 * c.lfo1 + lfo2 * c.lfo2 + fenv * c.fenv + sc * c.sc + c.key * (pitch - 60.0) / 12.0 +
                       c.fixed);
}

// The values of a voice-sample that follow from the patch, the block and the
// summed modulation alone: while no route acts on single voices, the sums
// stay put over a whole sub-block, and so do these.
struct HeadConst {
    double level1, level2, level3, pos1, pos2, pos3, hyper, ring, detune, sub, noise;
    double res1, gd, norm1, res2, g2, norm2, amp;
    double fine1, fine2, fine3;  // the oscillators' fine tuning, semitones
    std::array<double, UNISON_MAX> x;        // the unison member's place, -1 ... 1
    std::array<double, UNISON_MAX> octaves;  // its detune
    std::array<double, UNISON_MAX> pan_l;    // its panning gains
    std::array<double, UNISON_MAX> pan_r;
};

// The oscillators' fine tuning, which follows from the patch alone.
inline void head_fine(const SynthParams& p, HeadConst& h) {
    h.fine1 = p.osc1.fine / 100.0;
    h.fine2 = p.osc2.fine / 100.0;
    h.fine3 = p.osc3.fine / 100.0;
}

// With `whole` also the fine tuning and the unison members' places, detunes
// and pans; the runs take the fine tuning once (head_fine) and the members'
// values member by member.
inline void head_const(SynthState& st, const SynthParams& p, const DstValues& d, HeadConst& h, bool whole = true) {
    const BlockMod& b = st.block;
    h.level1 = lim(p.osc1.level + dv(d, Dst::Osc1Level), 0.0, 1.5);
    h.level2 = lim(p.osc2.level + dv(d, Dst::Osc2Level), 0.0, 1.5);
    h.level3 = lim(p.osc3.level + dv(d, Dst::Osc3Level), 0.0, 1.5);
    h.pos1 = lim(p.osc1.pos + dv(d, Dst::Osc1Table), 0.0, 1.0);
    h.pos2 = lim(p.osc2.pos + dv(d, Dst::Osc2Table), 0.0, 1.0);
    h.pos3 = lim(p.osc3.pos + dv(d, Dst::Osc3Table), 0.0, 1.0);
    h.hyper = lim(p.hyper + dv(d, Dst::Hyper), 0.0, 1.0);
    h.ring = lim(p.ring + dv(d, Dst::Ring), 0.0, 1.0);
    h.detune = lim(p.detune + dv(d, Dst::Detune), 0.0, 1.0);
    h.sub = lim(p.sub + dv(d, Dst::Sub), 0.0, 1.0);
    h.noise = lim(p.noise + dv(d, Dst::Noise), 0.0, 1.0);

    h.res1 = lim(b.reso + dv(d, Dst::Reso), 0.0, 1.0);
    h.gd = 1.0 + 6.0 * lim(b.drive + dv(d, Dst::Drive), 0.0, 1.0);
    h.norm1 = drive_norm(st.drive_norm1, h.gd);
    h.res2 = 0.0;
    h.g2 = 1.0;
    h.norm2 = 1.0;
    if (p.filter2.on) {
        h.res2 = lim(p.filter2.reso + dv(d, Dst::Reso2), 0.0, 1.0);
        h.g2 = 1.0 + 6.0 * lim(p.filter2.drive, 0.0, 1.0);
        h.norm2 = drive_norm(st.drive_norm2, h.g2);
    }
    h.amp = lim(1.0 + dv(d, Dst::Amp), 0.0, 2.0);
    if (!whole) return;
    head_fine(p, h);
    const std::size_t U = b.unison;
    const double pan_mod = dv(d, Dst::Pan);
    for (std::size_t u = 0; u < U; ++u) {
        const double x = U > 1 ? 2.0 * static_cast<double>(u) / static_cast<double>(U - 1) - 1.0 : 0.0;
        h.x[u] = x;
        h.octaves[u] = detune_octaves(h.detune, x);
        const double pan = lim(x * p.spread + pan_mod, -1.0, 1.0);
        h.pan_l[u] = std::min(1.0 - pan, 1.0);
        h.pan_r[u] = std::min(1.0 + pan, 1.0);
    }
}

// A destination's bit in a mask of destinations.
constexpr std::uint64_t dst_bit(Dst k) { return std::uint64_t{1} << static_cast<unsigned>(k); }

// The destinations the block's routes aim at.
inline std::uint64_t routed_dsts(const SynthState& st) {
    std::uint64_t mask = 0;
    for (std::size_t r = 0; r < st.route_count; ++r) mask |= std::uint64_t{1} << st.routes[r].dst;
    return mask;
}

// `head_const` without the fine tuning and the members' values, for the
// values fed by the destinations in `routed` alone: the others follow from
// sums that hold for the whole sub-block and are left as they are.
inline void head_const_routed(SynthState& st, const SynthParams& p, const DstValues& d, HeadConst& h,
                              std::uint64_t routed) {
    const BlockMod& b = st.block;
    const auto has = [routed](Dst k) { return (routed & dst_bit(k)) != 0; };
    if (has(Dst::Osc1Level)) h.level1 = lim(p.osc1.level + dv(d, Dst::Osc1Level), 0.0, 1.5);
    if (has(Dst::Osc2Level)) h.level2 = lim(p.osc2.level + dv(d, Dst::Osc2Level), 0.0, 1.5);
    if (has(Dst::Osc3Level)) h.level3 = lim(p.osc3.level + dv(d, Dst::Osc3Level), 0.0, 1.5);
    if (has(Dst::Osc1Table)) h.pos1 = lim(p.osc1.pos + dv(d, Dst::Osc1Table), 0.0, 1.0);
    if (has(Dst::Osc2Table)) h.pos2 = lim(p.osc2.pos + dv(d, Dst::Osc2Table), 0.0, 1.0);
    if (has(Dst::Osc3Table)) h.pos3 = lim(p.osc3.pos + dv(d, Dst::Osc3Table), 0.0, 1.0);
    if (has(Dst::Hyper)) h.hyper = lim(p.hyper + dv(d, Dst::Hyper), 0.0, 1.0);
    if (has(Dst::Ring)) h.ring = lim(p.ring + dv(d, Dst::Ring), 0.0, 1.0);
    if (has(Dst::Detune)) h.detune = lim(p.detune + dv(d, Dst::Detune), 0.0, 1.0);
    if (has(Dst::Sub)) h.sub = lim(p.sub + dv(d, Dst::Sub), 0.0, 1.0);
    if (has(Dst::Noise)) h.noise = lim(p.noise + dv(d, Dst::Noise), 0.0, 1.0);
    if (has(Dst::Reso)) h.res1 = lim(b.reso + dv(d, Dst::Reso), 0.0, 1.0);
    if (has(Dst::Drive)) {
        h.gd = 1.0 + 6.0 * lim(b.drive + dv(d, Dst::Drive), 0.0, 1.0);
        h.norm1 = drive_norm(st.drive_norm1, h.gd);
    }
    if (p.filter2.on && has(Dst::Reso2)) h.res2 = lim(p.filter2.reso + dv(d, Dst::Reso2), 0.0, 1.0);
    if (has(Dst::Amp)) h.amp = lim(1.0 + dv(d, Dst::Amp), 0.0, 2.0);
}

// Everything of a voice-sample before the filters.
template <class M>
inline FilterIn voice_head(SynthState& st, Voice& v, const SynthParams& p, const VoiceMod& m, const HeadConst& h) {
    const BlockMod& b = st.block;
    const SampleMod& s = st.sample;
    const DstValues& d = m.d;
    const double inv_r = b.inv_rate;

    // FM operator index (the operator envelope has already been advanced).
    double index = 0.0;
    if (p.fm_op.on) {
        const double vel = p.fm_op.vel;
        index = v.openv_level * std::max(p.fm_op.amount + dv(d, Dst::FmOp), 0.0) * 1.5 *
                ((1.0 - vel) + v.velocity * vel);
    }

    // Values limited for the whole voice-sample.
    const double level1 = h.level1, level2 = h.level2, level3 = h.level3;
    const double w = 0.4 * (s.lfo1 * m.fade1 * p.lfo1.pw + s.lfo2 * m.fade2 * p.lfo2.pw);
    const double pw1 = lim(p.osc1.pw + w + 0.45 * dv(d, Dst::Osc1Pw), 0.05, 0.95);
    const double pw2 = lim(p.osc2.pw + w + 0.45 * dv(d, Dst::Osc2Pw), 0.05, 0.95);
    const double pw3 = lim(p.osc3.pw + w + 0.45 * dv(d, Dst::Osc3Pw), 0.05, 0.95);
    const double pos1 = h.pos1, pos2 = h.pos2, pos3 = h.pos3;
    const double hyper = h.hyper;
    const double ring = h.ring;
    const double fmd = lim(b.fm + s.sc * p.sc.fm + dv(d, Dst::Fm), 0.0, HUGE_VAL);

    // Base pitch and the three oscillator pitches, in semitones.
    const double bend = p.mpe ? v.note_bend * p.mpe_bend : st.bend;
    const double lfo_pitch =
        m.fade1 * s.lfo1 * (p.lfo1.pitch + 0.5 * st.mod_wheel) + m.fade2 * s.lfo2 * p.lfo2.pitch;
    const double P = v.pitch + bend + v.note_glide + lfo_pitch + s.sc * p.sc.pitch + v.jitter + m.wobble +
                     m.drift + 24.0 * dv(d, Dst::Pitch);
    const double P1 = P + p.osc1.semi + h.fine1 + 24.0 * dv(d, Dst::Osc1Pitch);
    const double P2 = P + p.osc2.semi + h.fine2 + 24.0 * dv(d, Dst::Osc2Pitch);
    const double P3 = P + p.osc3.semi + h.fine3 + 24.0 * dv(d, Dst::Osc3Pitch);
    // Member frequencies are the centre frequency times the member's detune
    // ratio: one exponential per oscillator and one per member.
    const double f1 = voice_hz<M>(v, 0, P1);
    const double f2 = voice_hz<M>(v, 1, P2);
    const bool osc3_on = level3 > 0.0;
    const double f3 = osc3_on ? voice_hz<M>(v, 2, P3) : 0.0;

    double fop = 0.0;
    double fb = 0.0;
    if (index > 0.0) {
        const double ratio = lim(p.fm_op.ratio, 0.05, 32.0) * M::exp2(p.fm_op.fine / 1200.0);
        fop = voice_hz<M>(v, 3, P) * ratio;
        fb = p.fm_op.feedback * 0.35;
    }
    const bool to1 = p.fm_op.target != FmTarget::Osc2;
    const bool to2 = p.fm_op.target != FmTarget::Osc1;

    const Wave wave1 = p.osc1.wave;
    const Wave wave2 = p.osc2.wave;
    const Wave wave3 = p.osc3.wave;
    const std::size_t U = b.unison;
    const double ug = b.unison_gain;

    double sum_l = 0.0;
    double sum_r = 0.0;
    for (std::size_t u = 0; u < U; ++u) {
        const double x = h.x[u];
        double dratio = 1.0;
        if (x != 0.0) {
            const double octaves = h.octaves[u];
            if (octaves != v.detune_in[u]) {  // kept while the detune stays
                v.detune_in[u] = octaves;
                v.detune_ratio[u] = M::exp2(octaves);
            }
            dratio = v.detune_ratio[u];
        }

        // FM operator.
        double op = 0.0;
        if (index > 0.0) {
            double o = M::sin_cycles(v.fm_phase[u] + v.fm_out[u] * fb);
            if (!std::isfinite(o)) o = 0.0;
            v.fm_out[u] = o;
            double step = fop * dratio * inv_r;
            if (!(step >= 0.0)) step = 0.0;
            v.fm_phase[u] = frac(v.fm_phase[u] + std::min(step, 0.49));
            op = o * index;
        }

        const double c1 = osc_inc(f1 * dratio, inv_r);
        const double c2 = osc_inc(f2 * dratio, inv_r);

        const OscOut o1 =
            v.oscs[0][u].template step<M>(wave1, p.osc1.table, c1, pw1, hyper, to1 ? op : 0.0, pos1);
        const double s1 = o1.sample;
        if (p.sync && o1.wrapped) v.oscs[1][u].phase[0] = c2 * o1.frac;
        const double s2 =
            v.oscs[1][u].template step<M>(wave2, p.osc2.table, c2, pw2, hyper, fmd * s1 * 0.5 + (to2 ? op : 0.0), pos2).sample;
        double val = level1 * s1 + level2 * s2 + ring * s1 * s2;
        if (osc3_on) {
            const double c3 = osc_inc(f3 * dratio, inv_r);
            val += level3 * v.oscs[2][u].template step<M>(wave3, p.osc3.table, c3, pw3, hyper, 0.0, pos3).sample;
        }

        // Sub-oscillator and noise ride with the first member.
        if (u == 0) {
            const double q = next_unit(v.noise_rng);
            const double sub = h.sub;
            const double noise = h.noise;
            v.sub_phase = frac(v.sub_phase + 0.5 * c1);
            val += 0.7 * (v.sub_phase < 0.5 ? sub : -sub) + 0.5 * noise * (2.0 * q - 1.0);
        }

        sum_l += val * h.pan_l[u] * ug;
        sum_r += val * h.pan_r[u] * ug;
    }

    // Filter 1: cutoff and resonance are shared by both channels.
    FilterIn f;
    f.sum_l = sum_l;
    f.sum_r = sum_r;
    f.cut_arg = cut1_arg(cut1_terms(b, v, p, m), st.cutoff_log2, m.fade1 * s.lfo1, m.fade2 * s.lfo2, v.fenv_level,
                         s.sc, v.pitch);
    f.res1 = h.res1;
    f.gd = h.gd;
    f.norm1 = h.norm1;
    f.oct2 = 0.0;
    f.res2 = h.res2;
    f.g2 = h.g2;
    f.norm2 = h.norm2;
    if (p.filter2.on)
        f.oct2 = 6.0 * dv(d, Dst::Cutoff2) + v.fenv_level * p.filter2.env + (v.pitch - 60.0) / 12.0 * p.filter2.key +
                 m.filter_vary;

    // Voice gain.
    const double va = p.vel_amp;
    f.gain = ((1.0 - va) + v.velocity * va) * v.aenv_level * m.lfo_amp * s.duck * h.amp;
    return f;
}

// Stage 2 of a voice-sample: the filters and the gain.
template <class M>
inline void voice_sample(SynthState& st, Voice& v, const SynthParams& p, const VoiceMod& m, double& left,
                         double& right) {
    HeadConst h{};
    head_const(st, p, m.d, h);
    const FilterIn fi = voice_head<M>(st, v, p, m, h);
    const double R = st.block.rate;
    const double top = 0.45 * R;
    const double cut1 = lim(M::exp2(fi.cut_arg), 20.0, top);
    const double res1 = fi.res1, gd = fi.gd, norm1 = fi.norm1;
    const bool f2_on = p.filter2.on;
    double cut2 = 0.0;
    const double res2 = fi.res2, g2 = fi.g2, norm2 = fi.norm2;
    if (f2_on) cut2 = lim(std::max(static_cast<double>(p.filter2.cutoff), 1.0) * M::exp2(fi.oct2), 20.0, top);

    double out[2];
    const double sums[2] = {fi.sum_l, fi.sum_r};
    for (std::size_t ch = 0; ch < 2; ++ch) {
        if (ch == 1) {  // the right channel finds the left one's coefficients ready
            v.filter1[1].share_coefs(v.filter1[0]);
            if (f2_on) v.filter2[1].share_coefs(v.filter2[0]);
        }
        const double y = M::tanh(0.5 * gd * sums[ch]) * norm1;
        const double o1 = v.filter1[ch].template step<M>(p.mode, y, cut1, res1, R);
        if (!f2_on) {
            out[ch] = o1;
        } else if (p.filter2.parallel) {
            out[ch] = 0.5 * (o1 + v.filter2[ch].template step<M>(p.filter2.mode, M::tanh(g2 * y) * norm2, cut2,
                                                                   res2, R));
        } else {
            out[ch] = v.filter2[ch].template step<M>(p.filter2.mode, M::tanh(g2 * o1) * norm2, cut2, res2, R);
        }
    }

    const double gain = fi.gain;
    if (std::isfinite(out[0]) && std::isfinite(out[1])) {
        left += out[0] * gain;
        right += out[1] * gain;
    }

    // Stages that blew up start again from silence. Filter 2's stages only
    // change while it runs, and each mode only changes its own values.
    for (Fst& f : v.filter1)
        if (!f.ok_after(p.mode)) f.reset();
    if (f2_on)
        for (Fst& f : v.filter2)
            if (!f.ok_after(p.filter2.mode)) f.reset();
}

// ------------------------------------------------------------- a voice's run

using v2 = double __attribute__((vector_size(16)));  // left, right
#define TDL_ALWAYS_INLINE inline __attribute__((always_inline))

inline bool svf_mode(FilterMode mode) { return static_cast<std::uint8_t>(mode) <= static_cast<std::uint8_t>(FilterMode::Notch); }

// Not finite in either lane: the difference of a finite value with itself is 0.
inline bool blown(v2 x) {
    const v2 z = x - x;
    return !(z[0] == 0.0) || !(z[1] == 0.0);
}

// One sample of a state-variable section of both channels: its band and low
// outputs for input x, and its two memories moved on.
inline void section(v2& mb, v2& ml, v2 x, double a1, double a2, double a3, v2& band, v2& low) {
    const v2 e = x - ml;
    band = a1 * mb + a2 * e;
    low = ml + a2 * mb + a3 * e;
    mb = 2.0 * band - mb;
    ml = 2.0 * low - ml;
}

// The coefficients of a state-variable stage over a run: each sample's
// (step 1) or one set for the whole run (step 0).
struct SvfSet {
    const double *k, *a1, *a2, *a3, *b1, *b2, *b3;
    std::size_t step;
};

// A state-variable stage of both channels (left and right side by side),
// its memories held in registers while it runs.
template <FilterMode mode>
struct SvfLane {
    Fst* fl;
    Fst* fr;
    v2 ab, al, bb, bl;

    SvfLane(Fst& l, Fst& r)
        : fl(&l), fr(&r), ab{l.a_band, r.a_band}, al{l.a_low, r.a_low}, bb{l.b_band, r.b_band}, bl{l.b_low, r.b_low} {}
    void store() const {
        fl->a_band = ab[0], fr->a_band = ab[1];
        fl->a_low = al[0], fr->a_low = al[1];
        fl->b_band = bb[0], fr->b_band = bb[1];
        fl->b_low = bl[0], fr->b_low = bl[1];
    }
    bool blown_now() const { return mode == FilterMode::Lp24 ? blown(ab + al + bb + bl) : blown(ab + al); }
    // Stages that blew up start again from silence.
    void mend() {
        store();
        const bool second = mode == FilterMode::Lp24;
        for (Fst* f : {fl, fr})
            if (!(std::isfinite(f->a_band) && std::isfinite(f->a_low) &&
                  (!second || (std::isfinite(f->b_band) && std::isfinite(f->b_low)))))
                f->reset();
        *this = SvfLane(*fl, *fr);
    }
    // Sample i: input x, output to o (left, right); `checked` mends blown
    // stages after each sample.
    template <bool checked>
    TDL_ALWAYS_INLINE void step(const SvfSet& c, std::size_t i, const double* xl, const double* xr, double* ol,
                                double* orr) {
        const v2 x = {xl[i], xr[i]};
        const std::size_t j = i * c.step;
        v2 band, low;
        section(ab, al, x, c.a1[j], c.a2[j], c.a3[j], band, low);
        v2 y;
        if constexpr (mode == FilterMode::Lp24) {
            v2 band2, low2;
            section(bb, bl, low, c.b1[j], c.b2[j], c.b3[j], band2, low2);
            y = low2;
        } else if constexpr (mode == FilterMode::Lp12) {
            y = low;
        } else if constexpr (mode == FilterMode::Bp) {
            y = band;
        } else if constexpr (mode == FilterMode::Hp) {
            y = x - c.k[j] * band - low;
        } else {
            y = x - c.k[j] * band;
        }
        ol[i] = y[0];
        orr[i] = y[1];
        if constexpr (checked)
            if (blown_now()) mend();
    }
    // A value that is not finite never turns finite again in these stages,
    // so a run first goes without looking; only where the stages end blown
    // is it taken again from `start`, sample by sample with the mending.
    void finish(const SvfLane& start, const SvfSet& c, const double* xl, const double* xr, double* ol, double* orr,
                std::size_t n) {
        if (blown_now()) {
            *this = start;
            for (std::size_t i = 0; i < n; ++i) step<true>(c, i, xl, xr, ol, orr);
        }
        store();
    }
};

// A state-variable stage of both channels over n samples.
template <FilterMode mode>
void svf_run(Fst& fl, Fst& fr, const SvfSet& c, const double* xl, const double* xr, double* ol, double* orr,
             std::size_t n) {
    SvfLane<mode> s(fl, fr);
    const SvfLane<mode> start = s;
    for (std::size_t i = 0; i < n; ++i) s.template step<false>(c, i, xl, xr, ol, orr);
    s.finish(start, c, xl, xr, ol, orr, n);
}

// Whether a voice's left and right stages hold the same memories, to the
// bit: with the same input both then give the same output.
template <FilterMode mode>
bool svf_twins(const std::array<Fst, 2>& f) {
    const auto same = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };
    const bool first = same(f[0].a_band, f[1].a_band) && same(f[0].a_low, f[1].a_low);
    if constexpr (mode == FilterMode::Lp24) return first && same(f[0].b_band, f[1].b_band) && same(f[0].b_low, f[1].b_low);
    return first;
}

// The stages of two voices over the same n samples in one loop, so that
// their recursions overlap: each voice the same values as alone.
template <FilterMode mode>
void svf_run_pair(std::array<Fst, 2>& fa, const SvfSet& ca, const double* xal, const double* xar, double* oal,
                  double* oar, std::array<Fst, 2>& fb, const SvfSet& cb, const double* xbl, const double* xbr,
                  double* obl, double* obr, std::size_t n) {
    SvfLane<mode> a(fa[0], fa[1]), b(fb[0], fb[1]);
    const SvfLane<mode> a0 = a, b0 = b;
    for (std::size_t i = 0; i < n; ++i) {
        a.template step<false>(ca, i, xal, xar, oal, oar);
        b.template step<false>(cb, i, xbl, xbr, obl, obr);
    }
    a.finish(a0, ca, xal, xar, oal, oar, n);
    b.finish(b0, cb, xbl, xbr, obl, obr, n);
}

// The stages of N voices over the same n samples, two by two (more at once
// would leave their memories too few registers).
template <FilterMode mode, std::size_t N>
void svf_run_group(const std::array<std::array<Fst, 2>*, N>& f, const std::array<SvfSet, N>& c,
                   const std::array<const double*, N>& xl, const std::array<const double*, N>& xr,
                   const std::array<double*, N>& ol, const std::array<double*, N>& orr, std::size_t n) {
    std::size_t g = 0;
    for (; g + 2 <= N; g += 2)
        svf_run_pair<mode>(*f[g], c[g], xl[g], xr[g], ol[g], orr[g], *f[g + 1], c[g + 1], xl[g + 1], xr[g + 1],
                           ol[g + 1], orr[g + 1], n);
    if (g < N) svf_run<mode>((*f[g])[0], (*f[g])[1], c[g], xl[g], xr[g], ol[g], orr[g], n);
}

using v4 = double __attribute__((vector_size(32)));  // four voices

// `svf_run_group` for four centred voices with twin stages (`svf_twins`)
// fed the same input on both sides: one voice in each lane of a vector of
// four, so one vector does the work of eight stages. Without `moving` each
// voice has one set of coefficients for the run; with it, each sample's
// coefficients of the voices whose set moves (step 1) are gathered into the
// lanes sample by sample. Voice g's output (o[g]) is that of both its
// channels. Returns false, touching nothing, where a stage ends blown (the
// caller then runs `svf_run_group`, which mends it sample by sample).
template <FilterMode mode, bool moving>
bool svf_run_quad_centred(const std::array<std::array<Fst, 2>*, 4>& f, const std::array<SvfSet, 4>& c,
                          const std::array<const double*, 4>& x, const std::array<double*, 4>& o, std::size_t n) {
    v4 ab, al, bb, bl, k, a1, a2, a3, b1{}, b2{}, b3{};
    for (std::size_t g = 0; g < 4; ++g) {
        const Fst& m = (*f[g])[0];
        ab[g] = m.a_band;
        al[g] = m.a_low;
        bb[g] = m.b_band;
        bl[g] = m.b_low;
        k[g] = c[g].k[0];
        a1[g] = c[g].a1[0];
        a2[g] = c[g].a2[0];
        a3[g] = c[g].a3[0];
        if constexpr (mode == FilterMode::Lp24) {
            b1[g] = c[g].b1[0];
            b2[g] = c[g].b2[0];
            b3[g] = c[g].b3[0];
        }
    }
    // `section` with each lane's own coefficients.
    const auto run = [](v4& mb, v4& ml, const v4& in, const v4& c1, const v4& c2, const v4& c3, v4& band,
                        v4& low) __attribute__((always_inline)) {
        const v4 e = in - ml;
        band = c1 * mb + c2 * e;
        low = ml + c2 * mb + c3 * e;
        mb = 2.0 * band - mb;
        ml = 2.0 * low - ml;
    };
    const double *x0 = x[0], *x1 = x[1], *x2 = x[2], *x3 = x[3];
    double *o0 = o[0], *o1 = o[1], *o2 = o[2], *o3 = o[3];
    const std::size_t s0 = c[0].step, s1 = c[1].step, s2 = c[2].step, s3 = c[3].step;
    // Sample i's coefficient of each voice, from each voice's own place.
    const auto gather = [&](v4& out, const double* SvfSet::*m, std::size_t i) __attribute__((always_inline)) {
        out = v4{(c[0].*m)[i * s0], (c[1].*m)[i * s1], (c[2].*m)[i * s2], (c[3].*m)[i * s3]};
    };
    for (std::size_t i = 0; i < n; ++i) {
        const v4 in = {x0[i], x1[i], x2[i], x3[i]};
        if constexpr (moving) {
            gather(a1, &SvfSet::a1, i);
            gather(a2, &SvfSet::a2, i);
            gather(a3, &SvfSet::a3, i);
            if constexpr (mode == FilterMode::Lp24) {
                gather(b1, &SvfSet::b1, i);
                gather(b2, &SvfSet::b2, i);
                gather(b3, &SvfSet::b3, i);
            }
            // (k follows from the resonance alone, which holds over a
            // centred voice's run: its first sample's stands.)
        }
        v4 band, low;
        run(ab, al, in, a1, a2, a3, band, low);
        v4 y;
        if constexpr (mode == FilterMode::Lp24) {
            v4 band2, low2;
            run(bb, bl, low, b1, b2, b3, band2, low2);
            y = low2;
        } else if constexpr (mode == FilterMode::Lp12) {
            y = low;
        } else if constexpr (mode == FilterMode::Bp) {
            y = band;
        } else if constexpr (mode == FilterMode::Hp) {
            y = in - k * band - low;
        } else {
            y = in - k * band;
        }
        o0[i] = y[0];
        o1[i] = y[1];
        o2[i] = y[2];
        o3[i] = y[3];
    }
    // Not finite in some lane: the difference of a finite value with itself is 0.
    const v4 sum = mode == FilterMode::Lp24 ? ab + al + bb + bl : ab + al;
    const v4 z = sum - sum;
    if (!(z[0] == 0.0) || !(z[1] == 0.0) || !(z[2] == 0.0) || !(z[3] == 0.0)) return false;
    for (std::size_t g = 0; g < 4; ++g)
        for (Fst& s : *f[g]) {
            s.a_band = ab[g];
            s.a_low = al[g];
            if constexpr (mode == FilterMode::Lp24) {
                s.b_band = bb[g];
                s.b_low = bl[g];
            }
        }
    return true;
}

// `svf_run_quad_centred` with one set of coefficients per voice when
// `fixed` (every voice's set holds for the run), else with each sample's.
template <FilterMode mode>
bool svf_run_quad_centred_any(bool fixed, const std::array<std::array<Fst, 2>*, 4>& f, const std::array<SvfSet, 4>& c,
                              const std::array<const double*, 4>& x, const std::array<double*, 4>& o, std::size_t n) {
    return fixed ? svf_run_quad_centred<mode, false>(f, c, x, o, n) : svf_run_quad_centred<mode, true>(f, c, x, o, n);
}

// Whether all n values are v (a value that is not a number never is),
// two at a time without stopping: the compiler leaves a count of unequal
// doubles one at a time, so the comparisons' masks are gathered by hand.
inline bool all_equal(const double* x, std::size_t n, double v) {
    using d2 = double __attribute__((vector_size(16)));
    using m2 = long long __attribute__((vector_size(16)));
    const d2 vv = {v, v};
    m2 acc = {0, 0};
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        d2 a;
        __builtin_memcpy(&a, x + i, sizeof a);
        acc |= a != vv;
    }
    bool same = (acc[0] | acc[1]) == 0;
    for (; i < n; ++i) same = same && x[i] == v;
    return same;
}

// The cutoffs in Hz of a run of log2 arguments (times `scale` when
// `scaled`): a run whose arguments all equal the filter's last one (a held
// note once its envelopes have settled) takes the kept cutoff.
void cutoff_run(const kern::Kernels& kn, FilterMemo& m, const double* arg, double* cut, std::size_t n, bool scaled,
                double scale, double top) {
    if (scale == m.scale && top == m.top && all_equal(arg, n, m.arg)) {
        std::fill_n(cut, n, m.cut);
        return;
    }
    if (scaled)
        kn.scaled_exp2_lim(arg, cut, n, scale, 20.0, top);
    else
        kn.exp2_lim(arg, cut, n, 20.0, top);
    m.scale = scale;
    m.top = top;
    m.arg = arg[n - 1];
    m.cut = cut[n - 1];
}

// Room for one run's state-variable coefficients.
struct SvfRoom {
    double *k, *a1, *a2, *a3, *b1, *b2, *b3;
};

// The state-variable coefficients of a run in a state-variable mode, worked
// out again only when cutoff or resonance move: a run at one cutoff and
// resonance takes the filter's kept set (written to the room's first place).
SvfSet svf_coefs_run(const kern::Kernels& kn, FilterMemo& m, FilterMode mode, const double* cut, const double* res,
                     double rate, std::size_t n, const SvfRoom& r) {
    const bool lp24 = mode == FilterMode::Lp24;
    if (mode == m.mode && rate == m.rate && all_equal(cut, n, m.c_cut) && all_equal(res, n, m.c_res)) {
        r.k[0] = m.k;
        r.a1[0] = m.a1;
        r.a2[0] = m.a2;
        r.a3[0] = m.a3;
        r.b1[0] = m.b1;
        r.b2[0] = m.b2;
        r.b3[0] = m.b3;
        return {r.k, r.a1, r.a2, r.a3, r.b1, r.b2, r.b3, 0};
    }
    kn.svf_coefs(cut, res, n, rate, lp24, r.k, r.a1, r.a2, r.a3, r.b1, r.b2, r.b3);
    const std::size_t l = n - 1;
    m.mode = mode;
    m.rate = rate;
    m.c_cut = cut[l];
    m.c_res = res[l];
    m.k = r.k[l];
    m.a1 = r.a1[l];
    m.a2 = r.a2[l];
    m.a3 = r.a3[l];
    m.b1 = lp24 ? r.b1[l] : 0.0;
    m.b2 = lp24 ? r.b2[l] : 0.0;
    m.b3 = lp24 ? r.b3[l] : 0.0;
    return {r.k, r.a1, r.a2, r.a3, r.b1, r.b2, r.b3, 1};
}

// `f(mode constant)` for a state-variable mode.
template <class F>
void with_svf_mode(FilterMode mode, F&& f) {
    switch (mode) {
        case FilterMode::Lp24: f(std::integral_constant<FilterMode, FilterMode::Lp24>{}); break;
        case FilterMode::Lp12: f(std::integral_constant<FilterMode, FilterMode::Lp12>{}); break;
        case FilterMode::Bp: f(std::integral_constant<FilterMode, FilterMode::Bp>{}); break;
        case FilterMode::Hp: f(std::integral_constant<FilterMode, FilterMode::Hp>{}); break;
        default: f(std::integral_constant<FilterMode, FilterMode::Notch>{}); break;
    }
}

// One filter of both channels over n samples: state-variable modes with the
// run's coefficients, every other mode one sample at a time.
void filter_run(const kern::Kernels& kn, SynthState::Run& w, std::array<Fst, 2>& f, FilterMemo& m, FilterMode mode,
                const double* xl, const double* xr, const double* cut, const double* res, double rate, double* ol,
                double* orr, std::size_t n) {
    if (svf_mode(mode)) {
        const SvfSet c = svf_coefs_run(kn, m, mode, cut, res, rate, n,
                                       {w.k.data(), w.a1.data(), w.a2.data(), w.a3.data(), w.b1.data(), w.b2.data(),
                                        w.b3.data()});
        with_svf_mode(mode, [&](auto md) { svf_run<md()>(f[0], f[1], c, xl, xr, ol, orr, n); });
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        ol[i] = f[0].template step<math::Fast>(mode, xl[i], cut[i], res[i], rate);
        f[1].share_coefs(f[0]);
        orr[i] = f[1].template step<math::Fast>(mode, xr[i], cut[i], res[i], rate);
        for (Fst& s : f)
            if (!s.ok_after(mode)) s.reset();
    }
}

// The settings of one voice-sample of the fast render, written to place i
// of the run's room: the same values `voice_head` works out, but for the
// oscillators only their settings (pitches, widths, levels ...), which
// `oscillators_run` then takes for the whole run. Draws the sample's noise
// value, as `voice_head` would.
inline void head_values(SynthState& st, Voice& v, const SynthParams& p, const VoiceMod& m, const HeadConst& h,
                        std::size_t i) {
    SynthState::Run& w = st.run;
    const BlockMod& b = st.block;
    const SampleMod& s = st.sample;
    const DstValues& d = m.d;

    double index = 0.0;
    if (p.fm_op.on) {
        const double vel = p.fm_op.vel;
        index = v.openv_level * std::max(p.fm_op.amount + dv(d, Dst::FmOp), 0.0) * 1.5 *
                ((1.0 - vel) + v.velocity * vel);
    }
    w.index[i] = index;
    const double pwm = 0.4 * (s.lfo1 * m.fade1 * p.lfo1.pw + s.lfo2 * m.fade2 * p.lfo2.pw);
    w.pw1[i] = lim(p.osc1.pw + pwm + 0.45 * dv(d, Dst::Osc1Pw), 0.05, 0.95);
    w.pw2[i] = lim(p.osc2.pw + pwm + 0.45 * dv(d, Dst::Osc2Pw), 0.05, 0.95);
    w.pw3[i] = lim(p.osc3.pw + pwm + 0.45 * dv(d, Dst::Osc3Pw), 0.05, 0.95);
    w.fmd[i] = lim(b.fm + s.sc * p.sc.fm + dv(d, Dst::Fm), 0.0, HUGE_VAL);

    const double bend = p.mpe ? v.note_bend * p.mpe_bend : st.bend;
    const double lfo_pitch =
        m.fade1 * s.lfo1 * (p.lfo1.pitch + 0.5 * st.mod_wheel) + m.fade2 * s.lfo2 * p.lfo2.pitch;
    const double P = v.pitch + bend + v.note_glide + lfo_pitch + s.sc * p.sc.pitch + v.jitter + m.wobble +
                     m.drift + 24.0 * dv(d, Dst::Pitch);
    w.p0[i] = P;
    w.p1[i] = P + p.osc1.semi + h.fine1 + 24.0 * dv(d, Dst::Osc1Pitch);
    w.p2[i] = P + p.osc2.semi + h.fine2 + 24.0 * dv(d, Dst::Osc2Pitch);
    w.p3[i] = P + p.osc3.semi + h.fine3 + 24.0 * dv(d, Dst::Osc3Pitch);
    w.lv1[i] = h.level1;
    w.lv2[i] = h.level2;
    w.lv3[i] = h.level3;
    w.pos1[i] = h.pos1;
    w.pos2[i] = h.pos2;
    w.pos3[i] = h.pos3;
    w.hyper[i] = h.hyper;
    w.ring[i] = h.ring;
    w.detune[i] = h.detune;
    w.pan[i] = dv(d, Dst::Pan);
    w.sub[i] = h.sub;
    w.noise[i] = h.noise;
    w.draw[i] = next_unit(v.noise_rng);

    // The filters and the gain.
    w.cut_arg[i] = cut1_arg(cut1_terms(b, v, p, m), st.cutoff_log2, m.fade1 * s.lfo1, m.fade2 * s.lfo2,
                            v.fenv_level, s.sc, v.pitch);
    w.res1[i] = h.res1;
    w.half_drive[i] = 0.5 * h.gd;
    w.norm1[i] = h.norm1;
    w.oct2[i] = p.filter2.on ? 6.0 * dv(d, Dst::Cutoff2) + v.fenv_level * p.filter2.env +
                                   (v.pitch - 60.0) / 12.0 * p.filter2.key + m.filter_vary
                             : 0.0;
    w.res2[i] = h.res2;
    w.g2[i] = h.g2;
    w.norm2[i] = h.norm2;
    const double va = p.vel_amp;
    w.gain[i] = ((1.0 - va) + v.velocity * va) * v.aenv_level * m.lfo_amp * s.duck * h.amp;
}

// The settings that hold for the run are the same for every voice of the
// sub-block (they follow from the patch and the summed modulation): the
// first voice fills them in for the whole room.
inline void fill_held(SynthState& st, const HeadConst& h, const DstValues& d) {
    SynthState::Run& w = st.run;
    if (w.filled == st.mod_epoch) return;
    w.filled = st.mod_epoch;
    w.lv1.fill(h.level1);
    w.lv2.fill(h.level2);
    w.lv3.fill(h.level3);
    w.pos1.fill(h.pos1);
    w.pos2.fill(h.pos2);
    w.pos3.fill(h.pos3);
    w.hyper.fill(h.hyper);
    w.ring.fill(h.ring);
    w.detune.fill(h.detune);
    w.pan.fill(dv(d, Dst::Pan));
    w.sub.fill(h.sub);
    w.noise.fill(h.noise);
    w.res1.fill(h.res1);
    w.half_drive.fill(0.5 * h.gd);
    w.norm1.fill(h.norm1);
    w.res2.fill(h.res2);
    w.g2.fill(h.g2);
    w.norm2.fill(h.norm2);
}

// The settings of n samples as `head_values` works them out one by one, for
// a run where only the voice's own modulation moves from sample to sample
// (no route acts on single voices): `h` and the summed modulation hold for
// the whole run, and the moving values were kept in the run's m_ arrays.
void head_run(SynthState& st, Voice& v, const SynthParams& p, const VoiceMod& m, const HeadConst& h, std::size_t n) {
    SynthState::Run& w = st.run;
    const BlockMod& b = st.block;
    const DstValues& d = m.d;

    if (p.fm_op.on) {
        const double vel = p.fm_op.vel;
        const double depth = std::max(p.fm_op.amount + dv(d, Dst::FmOp), 0.0) * 1.5;
        const double scale = (1.0 - vel) + v.velocity * vel;
        for (std::size_t i = 0; i < n; ++i) w.index[i] = w.m_openv[i] * depth * scale;
    }
    const double pw1 = p.osc1.pw + 0.45 * dv(d, Dst::Osc1Pw);
    const double pw2 = p.osc2.pw + 0.45 * dv(d, Dst::Osc2Pw);
    const double pw3 = p.osc3.pw + 0.45 * dv(d, Dst::Osc3Pw);
    const double pwl1 = p.lfo1.pw, pwl2 = p.lfo2.pw;
    const double fm = b.fm + dv(d, Dst::Fm), sc_fm = p.sc.fm;
    const double bend = p.mpe ? v.note_bend * p.mpe_bend : st.bend;
    const double base = bend + v.note_glide + m.drift + 24.0 * dv(d, Dst::Pitch);
    const double lp1 = p.lfo1.pitch + 0.5 * st.mod_wheel, lp2 = p.lfo2.pitch, sc_pitch = p.sc.pitch;
    const double o1 = p.osc1.semi + h.fine1 + 24.0 * dv(d, Dst::Osc1Pitch);
    const double o2 = p.osc2.semi + h.fine2 + 24.0 * dv(d, Dst::Osc2Pitch);
    const double o3 = p.osc3.semi + h.fine3 + 24.0 * dv(d, Dst::Osc3Pitch);
    // Pulse widths only for the pulse waves that read them.
    const bool pulse = p.osc1.wave == Wave::Pulse || p.osc2.wave == Wave::Pulse || p.osc3.wave == Wave::Pulse;
    if (pulse)
        for (std::size_t i = 0; i < n; ++i) {
            const double pwm = 0.4 * (w.m_lfo1[i] * pwl1 + w.m_lfo2[i] * pwl2);
            w.pw1[i] = lim(pw1 + pwm, 0.05, 0.95);
            w.pw2[i] = lim(pw2 + pwm, 0.05, 0.95);
            w.pw3[i] = lim(pw3 + pwm, 0.05, 0.95);
        }
    for (std::size_t i = 0; i < n; ++i) {
        const double a1 = w.m_lfo1[i], a2 = w.m_lfo2[i], sc = w.m_sc[i];
        w.fmd[i] = lim(fm + sc * sc_fm, 0.0, HUGE_VAL);
        const double P = w.m_pitch[i] + base + (a1 * lp1 + a2 * lp2) + sc * sc_pitch + w.m_jitter[i] + w.m_wobble[i];
        w.p0[i] = P;
        w.p1[i] = P + o1;
        w.p2[i] = P + o2;
    }
    if (h.level3 > 0.0)
        for (std::size_t i = 0; i < n; ++i) w.p3[i] = w.p0[i] + o3;
    fill_held(st, h, d);

    // The filters and the gain.
    const Cut1Terms cut = cut1_terms(b, v, p, m);
    for (std::size_t i = 0; i < n; ++i)
        w.cut_arg[i] = cut1_arg(cut, w.cutoff_log2[i], w.m_lfo1[i], w.m_lfo2[i], w.m_fenv[i], w.m_sc[i], w.m_pitch[i]);
    if (p.filter2.on) {
        const double c2 = 6.0 * dv(d, Dst::Cutoff2), env2 = p.filter2.env, key2 = p.filter2.key;
        for (std::size_t i = 0; i < n; ++i)
            w.oct2[i] = c2 + w.m_fenv[i] * env2 + (w.m_pitch[i] - 60.0) / 12.0 * key2 + m.filter_vary;
    }
    const double va = p.vel_amp;
    const double vel_amp = ((1.0 - va) + v.velocity * va) * h.amp;
    for (std::size_t i = 0; i < n; ++i) w.gain[i] = w.m_aenv[i] * w.m_amp[i] * w.m_duck[i] * vel_amp;
}

// The destinations a run can take in one pass while routes act on single
// voices: filter 1's cutoff and the oscillators' table positions, which feed
// one setting each.
constexpr std::array<Dst, 4> RUN_DSTS{Dst::Cutoff, Dst::Osc1Table, Dst::Osc2Table, Dst::Osc3Table};

// Whether a run can take the voice's modulation in one pass while routes
// act on single voices: every route aims at one of RUN_DSTS and reads
// sources the pass keeps sample by sample (all but the modulation envelope,
// whose level the pass bends only at the end).
inline bool run_routes_only(const SynthState& st) {
    for (std::size_t r = 0; r < st.route_count; ++r) {
        const Route& rt = st.routes[r];
        const auto env = static_cast<std::uint8_t>(modmatrix::Src::ModEnv);
        const bool dst = std::any_of(RUN_DSTS.begin(), RUN_DSTS.end(),
                                     [&](Dst k) { return rt.dst == static_cast<std::uint8_t>(k); });
        if (!dst || rt.src == env || rt.via == env) return false;
    }
    return true;
}

// A source's value for a voice over the run's n samples, into out; the
// moving sources from the run's m_ arrays, the others held.
inline void route_source(const SynthState& st, const Voice& v, const SynthParams& p, std::uint8_t src,
                         double* out, std::size_t n) {
    using modmatrix::Src;
    const SynthState::Run& w = st.run;
    const auto take = [&](const std::array<double, RUN>& a) { std::copy_n(a.data(), n, out); };
    switch (static_cast<Src>(src)) {
        case Src::Lfo1: take(w.m_lfo1); return;
        case Src::Lfo2: take(w.m_lfo2); return;
        case Src::FilterEnv: take(w.m_fenv); return;
        case Src::AmpEnv: take(w.m_aenv); return;
        case Src::SideChain: take(w.m_sc); return;
        default: break;  // held for the run
    }
    std::fill_n(out, n, held_source(st, v, p, src));
}

// The modulation of each sample of the run for each of RUN_DSTS (into the
// run's d_run), while every route aims at one of them: the macros' sum plus
// each route in turn, as the sample-by-sample modulation adds them. Leaves
// each sum's last value in vm.d, as the sample-by-sample render does.
void run_route_sums(SynthState& st, const Voice& v, const SynthParams& p, VoiceMod& vm, std::size_t n) {
    SynthState::Run& w = st.run;
    for (std::size_t k = 0; k < RUN_DSTS.size(); ++k) {
        const auto dst = static_cast<std::uint8_t>(RUN_DSTS[k]);
        double* sum = w.d_run[k].data();
        bool any = false;
        for (std::size_t r = 0; r < st.route_count; ++r) {
            const Route& rt = st.routes[r];
            if (rt.dst != dst) continue;
            if (!any) std::fill_n(sum, n, st.macro_sums[dst]);
            any = true;
            route_source(st, v, p, rt.src, w.r_src.data(), n);
            if (rt.via == 0) {
                for (std::size_t i = 0; i < n; ++i) sum[i] += rt.amount * w.r_src[i] * 1.0;
            } else {
                route_source(st, v, p, rt.via, w.r_via.data(), n);
                for (std::size_t i = 0; i < n; ++i) sum[i] += rt.amount * w.r_src[i] * w.r_via[i];
            }
        }
        if (any)
            vm.d[dst] = sum[n - 1];
        else
            std::fill_n(sum, n, vm.d[dst]);
    }
}

// The settings of n samples as `head_values` works them out one by one (the
// same expressions, in the same order), for a run whose routes all aim at
// RUN_DSTS: `h` and every other destination's sum hold for the run, the
// moving values are in the run's m_ arrays and the sums of RUN_DSTS in
// d_run. Draws no noise values: the pass kept them in `draw`.
void head_run_routed(SynthState& st, Voice& v, const SynthParams& p, const VoiceMod& m, const HeadConst& h,
                     std::size_t n) {
    SynthState::Run& w = st.run;
    const BlockMod& b = st.block;
    const DstValues& d = m.d;

    if (p.fm_op.on) {
        const double vel = p.fm_op.vel;
        const double amount = std::max(p.fm_op.amount + dv(d, Dst::FmOp), 0.0);
        const double scale = (1.0 - vel) + v.velocity * vel;
        for (std::size_t i = 0; i < n; ++i) w.index[i] = w.m_openv[i] * amount * 1.5 * scale;
    }
    const bool pulse = p.osc1.wave == Wave::Pulse || p.osc2.wave == Wave::Pulse || p.osc3.wave == Wave::Pulse;
    if (pulse) {
        const double pwl1 = p.lfo1.pw, pwl2 = p.lfo2.pw;
        const double w1 = p.osc1.pw, w2 = p.osc2.pw, w3 = p.osc3.pw;
        const double d1 = 0.45 * dv(d, Dst::Osc1Pw), d2 = 0.45 * dv(d, Dst::Osc2Pw), d3 = 0.45 * dv(d, Dst::Osc3Pw);
        for (std::size_t i = 0; i < n; ++i) {
            const double pwm = 0.4 * (w.m_lfo1[i] * pwl1 + w.m_lfo2[i] * pwl2);
            w.pw1[i] = lim(w1 + pwm + d1, 0.05, 0.95);
            w.pw2[i] = lim(w2 + pwm + d2, 0.05, 0.95);
            w.pw3[i] = lim(w3 + pwm + d3, 0.05, 0.95);
        }
    }
    const double fm = b.fm, sc_fm = p.sc.fm, fm_d = dv(d, Dst::Fm);
    const double bend = p.mpe ? v.note_bend * p.mpe_bend : st.bend;
    const double glide = v.note_glide;
    const double lp1 = p.lfo1.pitch + 0.5 * st.mod_wheel, lp2 = p.lfo2.pitch, sc_pitch = p.sc.pitch;
    const double drift = m.drift, pitch_d = 24.0 * dv(d, Dst::Pitch);
    const double semi1 = p.osc1.semi, semi2 = p.osc2.semi, semi3 = p.osc3.semi;
    const double o1 = 24.0 * dv(d, Dst::Osc1Pitch), o2 = 24.0 * dv(d, Dst::Osc2Pitch), o3 = 24.0 * dv(d, Dst::Osc3Pitch);
    for (std::size_t i = 0; i < n; ++i) {
        const double sc = w.m_sc[i];
        w.fmd[i] = lim(fm + sc * sc_fm + fm_d, 0.0, HUGE_VAL);
        const double lfo_pitch = w.m_lfo1[i] * lp1 + w.m_lfo2[i] * lp2;
        const double P = w.m_pitch[i] + bend + glide + lfo_pitch + sc * sc_pitch + w.m_jitter[i] + w.m_wobble[i] +
                         drift + pitch_d;
        w.p0[i] = P;
        w.p1[i] = P + semi1 + h.fine1 + o1;
        w.p2[i] = P + semi2 + h.fine2 + o2;
    }
    if (h.level3 > 0.0)
        for (std::size_t i = 0; i < n; ++i) w.p3[i] = w.p0[i] + semi3 + h.fine3 + o3;
    fill_held(st, h, d);
    // The table positions of each sample.
    const double pos1 = p.osc1.pos, pos2 = p.osc2.pos, pos3 = p.osc3.pos;
    for (std::size_t i = 0; i < n; ++i) {
        w.pos1[i] = lim(pos1 + w.d_run[1][i], 0.0, 1.0);
        w.pos2[i] = lim(pos2 + w.d_run[2][i], 0.0, 1.0);
        w.pos3[i] = lim(pos3 + w.d_run[3][i], 0.0, 1.0);
    }

    // The filters and the gain.
    Cut1Terms cut = cut1_terms(b, v, p, m);
    for (std::size_t i = 0; i < n; ++i) {
        cut.fixed = 6.0 * w.d_run[0][i] + m.filter_vary;
        w.cut_arg[i] = cut1_arg(cut, w.cutoff_log2[i], w.m_lfo1[i], w.m_lfo2[i], w.m_fenv[i], w.m_sc[i], w.m_pitch[i]);
    }
    if (p.filter2.on) {
        const double c2 = 6.0 * dv(d, Dst::Cutoff2), env2 = p.filter2.env, key2 = p.filter2.key;
        for (std::size_t i = 0; i < n; ++i)
            w.oct2[i] = c2 + w.m_fenv[i] * env2 + (w.m_pitch[i] - 60.0) / 12.0 * key2 + m.filter_vary;
    }
    const double va = p.vel_amp;
    const double vel_amp = (1.0 - va) + v.velocity * va;
    for (std::size_t i = 0; i < n; ++i) w.gain[i] = vel_amp * w.m_aenv[i] * w.m_amp[i] * w.m_duck[i] * h.amp;
}

// Frequencies in Hz of n pitches into f. A pitch slot of the voice keeps its
// last pitch and frequency, so a run at one pitch (the usual case) takes no
// exponentials; each frequency is the same function of its pitch either way.
void run_hz(const kern::Kernels& kn, Voice& v, std::size_t slot, const double* pitch, double* f, double* t,
            std::size_t n) {
    const double last = v.hz_pitch[slot];
    if (all_equal(pitch, n, last)) {
        std::fill_n(f, n, v.hz[slot]);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) t[i] = (pitch[i] - 69.0) / 12.0;
    kn.scaled_exp2_lim(t, f, n, 440.0, 0.0, HUGE_VAL);
    v.hz_pitch[slot] = pitch[n - 1];
    v.hz[slot] = f[n - 1];
}

// What the oscillators of one run take part: oscillator 3 on `count3`
// samples, the sub-oscillator and noise unless `quiet`, the FM operator
// where `any_op` (with its frequency ratio and feedback).
struct OscPlan {
    std::size_t count3 = 0;
    bool quiet = true;  // no sub-oscillator and no noise
    bool any_op = false;
    double fratio = 0.0;
    double fb = 0.0;
};

// The frequencies of the run's oscillators and which of them run.
[[gnu::always_inline]] inline OscPlan osc_plan(const kern::Kernels& kn, SynthState::Run& w, Voice& v,
                                               const SynthParams& p, std::size_t n) {
    OscPlan o;
    run_hz(kn, v, 0, w.p1.data(), w.f1.data(), w.t.data(), n);
    run_hz(kn, v, 1, w.p2.data(), w.f2.data(), w.t.data(), n);
    // Oscillator 3 runs on the samples where its level is above 0 (all of
    // them, or none, but for a route moving it through 0 within the run).
    // While no route acts on single voices the levels hold for the run and
    // `head_run` left the answers in the room.
    if (w.held) {
        o.count3 = w.lv3[0] > 0.0 ? n : 0;
        o.quiet = w.sub[0] == 0.0 && w.noise[0] == 0.0;
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            o.count3 += w.lv3[i] > 0.0;
            o.quiet = o.quiet && w.sub[i] == 0.0 && w.noise[i] == 0.0;
        }
    }
    if (o.count3 > 0) run_hz(kn, v, 2, w.p3.data(), w.f3.data(), w.t.data(), n);
    // The operator runs where its index is above 0.
    if (p.fm_op.on)
        for (std::size_t i = 0; i < n; ++i) o.any_op |= w.index[i] > 0.0;
    if (o.any_op) {
        run_hz(kn, v, 3, w.p0.data(), w.f0.data(), w.t.data(), n);
        o.fratio = lim(p.fm_op.ratio, 0.05, 32.0) * math::Fast::exp2(p.fm_op.fine / 1200.0);
        o.fb = p.fm_op.feedback * 0.35;
    }
    return o;
}

// Where unison member u of U sits in the spread, from -1 to 1.
inline double member_x(std::size_t u, std::size_t U) {
    return U > 1 ? 2.0 * static_cast<double>(u) / static_cast<double>(U - 1) - 1.0 : 0.0;
}

// The members' detune ratios into the run's ratios.
[[gnu::always_inline]] inline void detune_ratios(const kern::Kernels& kn, SynthState::Run& w, Voice& v,
                                                 std::size_t U, std::size_t n) {
    for (std::size_t u = 0; u < U; ++u) {
        const double x = member_x(u, U);
        double* ratio = w.ratios[u].data();
        if (x == 0.0) {
            std::fill_n(ratio, n, 1.0);
        } else {
            const double last = v.detune_in[u];
            for (std::size_t i = 0; i < n; ++i) w.t[i] = detune_octaves(w.detune[i], x);
            if (all_equal(w.t.data(), n, last)) {
                std::fill_n(ratio, n, v.detune_ratio[u]);
            } else {
                kn.exp2_lim(w.t.data(), ratio, n, 0.0, HUGE_VAL);
                v.detune_in[u] = w.t[n - 1];
                v.detune_ratio[u] = ratio[n - 1];
            }
        }
    }
}

// FM operator of every member, side by side: with feedback each one's
// sine waits on its last, so the members' chains overlap.
[[gnu::always_inline]] inline void fm_operators(SynthState::Run& w, Voice& v, const OscPlan& o, std::size_t U,
                                                double inv_r, std::size_t n) {
    std::array<double, UNISON_MAX> ph{}, out{};
    for (std::size_t u = 0; u < U; ++u) {
        ph[u] = v.fm_phase[u];
        out[u] = v.fm_out[u];
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double index = w.index[i];
        if (!(index > 0.0)) {
            for (std::size_t u = 0; u < U; ++u) w.ops[u][i] = 0.0;
            continue;
        }
        const double f = w.f0[i] * o.fratio;
        for (std::size_t u = 0; u < U; ++u) {
            double s = math::Fast::sin_cycles(ph[u] + out[u] * o.fb);
            if (!std::isfinite(s)) s = 0.0;
            out[u] = s;
            double step = f * w.ratios[u][i] * inv_r;
            if (!(step >= 0.0)) step = 0.0;
            ph[u] = wrap_phase(ph[u] + std::min(step, 0.49));
            w.ops[u][i] = s * index;
        }
    }
    for (std::size_t u = 0; u < U; ++u) {
        v.fm_phase[u] = ph[u];
        v.fm_out[u] = out[u];
    }
}

// Oscillators 1 and 2 of member u into s1 and s2, their weighted sum (and
// ring) into val. Returns whether the sub-oscillator's phases are in sub_q.
[[gnu::always_inline]] inline bool member_osc12(const kern::Kernels& kn, SynthState::Run& w, Voice& v,
                                                const SynthParams& p, const OscPlan& o, std::size_t u,
                                                double inv_r, std::size_t n) {
    const double* ratio = w.ratios[u].data();
    const double* op = w.ops[u].data();
    const bool to1 = p.fm_op.target != FmTarget::Osc2;
    const bool to2 = p.fm_op.target != FmTarget::Osc1;
    const bool any_op = o.any_op;

    for (std::size_t i = 0; i < n; ++i) {
        w.c1[i] = osc_inc(w.f1[i] * ratio[i], inv_r);
        w.c2[i] = osc_inc(w.f2[i] * ratio[i], inv_r);
    }
    const double* off1 = nullptr;
    if (any_op && to1) off1 = op;
    bool sub_done = false;
    if (p.osc1.wave != Wave::Hypersaw && p.osc2.wave != Wave::Hypersaw) {
        // The sub-oscillator rides with the first member: its phase
        // moves in the same loop.
        OscState::pair_phases(v.oscs[0][u], v.oscs[1][u], w.c1.data(), w.c2.data(), p.sync, n, w.q.data(),
                              w.t.data(), u == 0 ? &v.sub_phase : nullptr, w.sub_q.data());
        sub_done = u == 0;
        OscState::shape(kn, p.osc1.wave, p.osc1.table, w.c1.data(), w.pw1.data(), off1, w.pos1.data(), w.q.data(),
                        n, w.s1.data());
        // Without FM depth and operator the offsets are zeros (the first
        // oscillator's samples are finite), which move no read phase.
        const bool offset2 = (any_op && to2) || !all_equal(w.fmd.data(), n, 0.0);
        if (offset2)
            for (std::size_t i = 0; i < n; ++i) w.off[i] = w.fmd[i] * w.s1[i] * 0.5 + ((any_op && to2) ? op[i] : 0.0);
        OscState::shape(kn, p.osc2.wave, p.osc2.table, w.c2.data(), w.pw2.data(), offset2 ? w.off.data() : nullptr,
                        w.pos2.data(), w.t.data(), n, w.s2.data());
    } else {
        v.oscs[0][u].run(kn, p.osc1.wave, p.osc1.table, w.c1.data(), w.pw1.data(), w.hyper.data(), off1,
                         w.pos1.data(), n, w.s1.data(), p.sync ? w.wrap.data() : nullptr, nullptr, w.q.data(),
                         w.t.data());
        for (std::size_t i = 0; i < n; ++i) w.off[i] = w.fmd[i] * w.s1[i] * 0.5 + ((any_op && to2) ? op[i] : 0.0);
        v.oscs[1][u].run(kn, p.osc2.wave, p.osc2.table, w.c2.data(), w.pw2.data(), w.hyper.data(), w.off.data(),
                         w.pos2.data(), n, w.s2.data(), nullptr, p.sync ? w.wrap.data() : nullptr, w.q.data(),
                         w.t.data());
    }
    for (std::size_t i = 0; i < n; ++i)
        w.val[i] = w.lv1[i] * w.s1[i] + w.lv2[i] * w.s2[i] + w.ring[i] * w.s1[i] * w.s2[i];
    return sub_done;
}

// Oscillator 3 of member u on the samples where it runs, side by side,
// added into val.
[[gnu::always_inline]] inline void member_osc3(const kern::Kernels& kn, SynthState::Run& w, Voice& v,
                                               const SynthParams& p, std::size_t u, double inv_r, std::size_t n) {
    const double* ratio = w.ratios[u].data();
    std::size_t m = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!(w.lv3[i] > 0.0)) continue;
        w.c3[m] = osc_inc(w.f3[i] * ratio[i], inv_r);
        w.e_pw[m] = w.pw3[i];
        w.e_hyper[m] = w.hyper[i];
        w.e_pos[m] = w.pos3[i];
        ++m;
    }
    v.oscs[2][u].run(kn, p.osc3.wave, p.osc3.table, w.c3.data(), w.e_pw.data(), w.e_hyper.data(), nullptr,
                     w.e_pos.data(), m, w.s2.data(), nullptr, nullptr, w.q.data(), w.t.data());
    for (std::size_t i = 0, k = 0; i < n; ++i)
        if (w.lv3[i] > 0.0) w.val[i] += w.lv3[i] * w.s2[k++];
}

// Sub-oscillator and noise, which ride with the first member, added into val.
[[gnu::always_inline]] inline void sub_and_noise(SynthState::Run& w, Voice& v, bool sub_done, bool quiet,
                                                 std::size_t n) {
    if (!sub_done) {
        double sp = v.sub_phase;
        for (std::size_t i = 0; i < n; ++i) {
            sp = wrap_phase(sp + 0.5 * w.c1[i]);
            w.sub_q[i] = sp;
        }
        v.sub_phase = sp;
    }
    // Without sub-oscillator and noise the terms are zeros.
    for (std::size_t i = 0; i < n && !quiet; ++i) {
        const double sub = w.sub[i];
        w.val[i] += 0.7 * (w.sub_q[i] < 0.5 ? sub : -sub) + 0.5 * w.noise[i] * (2.0 * w.draw[i] - 1.0);
    }
}

// One member's val panned into in_l and in_r (the first member's sums start
// from zero). While the panning holds for the run its gains are taken once;
// while every member so far has the same gain on both sides (a centred
// voice) the right sums are the left's and only those are kept (`mono`).
template <bool first>
[[gnu::always_inline]] inline void member_mix(SynthState::Run& w, double x, double spread, double ug, bool& mono,
                                              std::size_t n) {
    if (w.held) {
        const double pan = lim(x * spread + w.pan[0], -1.0, 1.0);
        const double pl = std::min(1.0 - pan, 1.0);
        const double pr = std::min(1.0 + pan, 1.0);
        if (mono && pl == pr) {
            for (std::size_t i = 0; i < n; ++i) w.in_l[i] = (first ? 0.0 : w.in_l[i]) + w.val[i] * pl * ug;
            return;
        }
        const double* right = mono ? w.in_l.data() : w.in_r.data();
        mono = false;
        for (std::size_t i = 0; i < n; ++i) {
            const double r = right[i];
            w.in_l[i] = (first ? 0.0 : w.in_l[i]) + w.val[i] * pl * ug;
            w.in_r[i] = (first ? 0.0 : r) + w.val[i] * pr * ug;
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double pan = lim(x * spread + w.pan[i], -1.0, 1.0);
        const double pl = std::min(1.0 - pan, 1.0);
        const double pr = std::min(1.0 + pan, 1.0);
        w.in_l[i] = (first ? 0.0 : w.in_l[i]) + w.val[i] * pl * ug;
        w.in_r[i] = (first ? 0.0 : w.in_r[i]) + w.val[i] * pr * ug;
    }
}

// The oscillators of one voice over n samples of the run (the fast render):
// the FM operator, the unison members of oscillators 1 to 3, sub-oscillator
// and noise, panned and summed into the run's in_l and in_r. Sample by sample
// the same sums as `voice_head`, member after member.
void oscillators_run(SynthState& st, Voice& v, const SynthParams& p, std::size_t n) {
    SynthState::Run& w = st.run;
    const kern::Kernels& kn = *st.kernels;
    const BlockMod& b = st.block;
    const double inv_r = b.inv_rate;

    const OscPlan o = osc_plan(kn, w, v, p, n);
    const std::size_t U = b.unison;
    const double ug = b.unison_gain;
    bool mono = w.held;  // in_r is in_l so far
    detune_ratios(kn, w, v, U, n);
    if (o.any_op) fm_operators(w, v, o, U, inv_r, n);

    for (std::size_t u = 0; u < U; ++u) {
        const bool sub_done = member_osc12(kn, w, v, p, o, u, inv_r, n);
        if (o.count3 > 0) member_osc3(kn, w, v, p, u, inv_r, n);
        if (u == 0) sub_and_noise(w, v, sub_done, o.quiet, n);
        if (u == 0)
            member_mix<true>(w, member_x(u, U), p.spread, ug, mono, n);
        else
            member_mix<false>(w, member_x(u, U), p.spread, ug, mono, n);
    }
    w.mono = mono;
}

// One voice's run up to its filters (the fast path): the modulation sample
// by sample, then the oscillators over the whole run and filter 1's drive
// into y_l and y_r (into y_l alone for a centred voice, `w.mono`, whose
// right channel is its left), its cutoffs into the run's cut1. Returns the
// number of samples the voice sounds for (0: nothing to filter).
std::size_t voice_front(SynthState& st, Voice& v, const SynthParams& p, VoiceMod& vm, std::size_t len, double* y_l,
                        double* y_r) {
    SynthState::Run& w = st.run;
    // Without routes the summed modulation holds for the whole run.
    const bool fixed = st.route_count == 0;
    HeadConst h;  // head_fine and head_const set every member the run reads
    head_fine(p, h);
    std::size_t n = 0;
    if (fixed) {
        n = mod_voice_run(st, v, p, vm, len);
        if (n == 0) return 0;
        w.held = true;
        head_const(st, p, vm.d, h, false);
        head_run(st, v, p, vm, h, n);
    } else if (run_routes_only(st)) {
        // Only filter 1's cutoff and the table positions move from voice to
        // voice: the pass of the run without routes, then the routes' sums
        // sample by sample.
        n = mod_voice_run(st, v, p, vm, len);
        if (n == 0) return 0;
        w.held = true;
        run_route_sums(st, v, p, vm, n);
        head_const(st, p, vm.d, h, false);
        head_run_routed(st, v, p, vm, h, n);
    } else {
        w.filled = ~std::uint64_t{0};
        w.held = false;
        // The sums of the destinations no route aims at hold for the
        // sub-block: after the first sample only the routed values move.
        const std::uint64_t routed = routed_dsts(st);
        for (; n < len && v.sounding(); ++n) {
            st.sample = w.sample[n];
            st.cutoff_log2 = w.cutoff_log2[n];
            if (!mod_voice(st, v, p, vm)) break;
            if (n == 0)
                head_const(st, p, vm.d, h, false);
            else
                head_const_routed(st, p, vm.d, h, routed);
            head_values(st, v, p, vm, h, n);
        }
        if (n == 0) return 0;
    }
    oscillators_run(st, v, p, n);

    const kern::Kernels& kn = *st.kernels;
    cutoff_run(kn, v.memo[0], w.cut_arg.data(), w.cut1.data(), n, false, 1.0, 0.45 * st.block.rate);
    if (w.mono) {  // both channels alike: driven once, y_l standing for y_r too
        kn.tanh_mul(w.in_l.data(), w.half_drive.data(), w.norm1.data(), y_l, n);
    } else {
        kn.tanh_mul2(w.in_l.data(), w.in_r.data(), w.half_drive.data(), w.norm1.data(), y_l, y_r, n);
    }
    return n;
}

// Adds a voice's filtered run times its gains to the run's sums: only
// finite pairs (x - x is 0 for finite x alone).
void add_out(SynthState::Run& w, const double* o_l, const double* o_r, const double* gain, std::size_t n) {
    // Four at a time by hand: the compiler leaves the choice one at a time.
    using d4 = double __attribute__((vector_size(32)));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        d4 l, r, g, sl, sr;
        __builtin_memcpy(&l, o_l + i, sizeof l);
        __builtin_memcpy(&r, o_r + i, sizeof r);
        __builtin_memcpy(&g, gain + i, sizeof g);
        __builtin_memcpy(&sl, w.left.data() + i, sizeof sl);
        __builtin_memcpy(&sr, w.right.data() + i, sizeof sr);
        const auto finite = (l - l) + (r - r) == 0.0;
        const d4 zero{};
        sl += finite ? l * g : zero;
        sr += finite ? r * g : zero;
        __builtin_memcpy(w.left.data() + i, &sl, sizeof sl);
        __builtin_memcpy(w.right.data() + i, &sr, sizeof sr);
    }
    for (; i < n; ++i) {
        const double l = o_l[i], r = o_r[i];
        const bool finite = (l - l) + (r - r) == 0.0;
        w.left[i] += finite ? l * gain[i] : 0.0;
        w.right[i] += finite ? r * gain[i] : 0.0;
    }
}

// One voice over the first `len` samples of the run (the fast path): its
// front, then each filter over the whole run, their coefficients and
// saturation taken as vectors.
void voice_run(SynthState& st, Voice& v, const SynthParams& p, VoiceMod& vm, std::size_t len) {
    SynthState::Run& w = st.run;
    const std::size_t n = voice_front(st, v, p, vm, len, w.y_l.data(), w.y_r.data());
    if (n == 0) return;

    const kern::Kernels& kn = *st.kernels;
    const double R = st.block.rate;
    const double top = 0.45 * R;
    const double* y_r = w.mono ? w.y_l.data() : w.y_r.data();
    filter_run(kn, w, v.filter1, v.memo[0], p.mode, w.y_l.data(), y_r, w.cut1.data(), w.res1.data(), R, w.o_l.data(),
               w.o_r.data(), n);

    if (p.filter2.on) {
        cutoff_run(kn, v.memo[1], w.oct2.data(), w.cut2.data(), n, true,
                   std::max(static_cast<double>(p.filter2.cutoff), 1.0), top);
        // Serial: filter 1's output is driven into filter 2; parallel: the
        // driven input goes to both.
        const bool parallel = p.filter2.parallel;
        kn.tanh_mul2(parallel ? w.y_l.data() : w.o_l.data(), parallel ? y_r : w.o_r.data(), w.g2.data(),
                     w.norm2.data(), w.x_l.data(), w.x_r.data(), n);
        // Filter 2's output goes where its input was taken from.
        filter_run(kn, w, v.filter2, v.memo[1], p.filter2.mode, w.x_l.data(), w.x_r.data(), w.cut2.data(), w.res2.data(), R,
                   w.x_l.data(), w.x_r.data(), n);
        if (parallel)
            for (std::size_t i = 0; i < n; ++i) {
                w.o_l[i] = 0.5 * (w.o_l[i] + w.x_l[i]);
                w.o_r[i] = 0.5 * (w.o_r[i] + w.x_r[i]);
            }
        else
            for (std::size_t i = 0; i < n; ++i) {
                w.o_l[i] = w.x_l[i];
                w.o_r[i] = w.x_r[i];
            }
    }
    add_out(w, w.o_l.data(), w.o_r.data(), w.gain.data(), n);
}

// The waiting voice's coefficient room and set.
SvfRoom room_of(SynthState::Run::Waiting& q) {
    return {q.k.data(), q.a1.data(), q.a2.data(), q.a3.data(), q.b1.data(), q.b2.data(), q.b3.data()};
}
SvfSet set_of(const SynthState::Run::Waiting& q) {
    return {q.k.data(), q.a1.data(), q.a2.data(), q.a3.data(), q.b1.data(), q.b2.data(), q.b3.data(), q.step};
}

// The right input of a voice's filter: a centred voice's left one stands
// for it.
const double* right_in(const SynthState::Run::Waiting& q) { return q.mono ? q.y_l.data() : q.y_r.data(); }
const double* right_in(const SynthState::Run& w) { return w.mono ? w.y_l.data() : w.y_r.data(); }

// One voice's filter 1 over a run: its stages, coefficients, inputs,
// outputs and gains.
struct Lane {
    std::array<Fst, 2>* f;
    SvfSet c;
    const double* xl;
    const double* xr;
    double* ol;
    double* orr;
    const double* gain;
};

Lane lane_of(SynthState::Run::Waiting& q) {
    return {&q.voice->filter1, set_of(q), q.y_l.data(), right_in(q), q.o_l.data(), q.o_r.data(), q.gain.data()};
}

// N voices' lanes side by side, in the voices' order.
template <std::size_t N>
struct Lanes {
    std::array<std::array<Fst, 2>*, N> f;
    std::array<SvfSet, N> c;
    std::array<const double*, N> xl, xr;
    std::array<double*, N> ol, orr;
    std::array<const double*, N> gain;

    void put(std::size_t g, const Lane& l) {
        f[g] = l.f;
        c[g] = l.c;
        xl[g] = l.xl;
        xr[g] = l.xr;
        ol[g] = l.ol;
        orr[g] = l.orr;
        gain[g] = l.gain;
    }
};

// One voice's filter alone over n samples, and its sum.
template <FilterMode mode>
void run_alone(SynthState::Run& w, const Lane& l, std::size_t n) {
    svf_run<mode>((*l.f)[0], (*l.f)[1], l.c, l.xl, l.xr, l.ol, l.orr, n);
    add_out(w, l.ol, l.orr, l.gain, n);
}

// The filters of the first N waiting voices side by side, and their sums in
// the voices' order. Centred voices with twin stages take a vector of four
// lanes, the lanes past the N-th repeating the first voice (the same
// values to the same places).
template <FilterMode mode, std::size_t N>
void run_waiting(SynthState::Run& w) {
    static_assert(N >= 2 && N <= 4);
    Lanes<N> l;
    bool centred = true;
    for (std::size_t g = 0; g < N; ++g) {
        l.put(g, lane_of(w.waiting[g]));
        centred = centred && w.waiting[g].mono && svf_twins<mode>(*l.f[g]);
    }
    const std::size_t n = w.waiting[0].n;
    if (centred) {
        Lanes<4> q;
        bool fixed = true;
        for (std::size_t g = 0; g < 4; ++g) {
            q.put(g, lane_of(w.waiting[g < N ? g : 0]));
            fixed = fixed && q.c[g].step == 0;
        }
        if (svf_run_quad_centred_any<mode>(fixed, q.f, q.c, q.xl, q.ol, n)) {
            for (std::size_t g = 0; g < N; ++g) add_out(w, l.ol[g], l.ol[g], l.gain[g], n);
            return;
        }
    }
    svf_run_group<mode, N>(l.f, l.c, l.xl, l.xr, l.ol, l.orr, n);
    for (std::size_t g = 0; g < N; ++g) add_out(w, l.ol[g], l.orr[g], l.gain[g], n);
}

// The waiting voices' filters, side by side where they run as long, and
// their sums in the voices' order.
void finish_waiting(SynthState& st, const SynthParams& p) {
    SynthState::Run& w = st.run;
    const std::size_t count = w.waiting_count;
    if (count == 0) return;
    bool same = true;
    for (std::size_t g = 1; g < count; ++g) same = same && w.waiting[g].n == w.waiting[0].n;
    with_svf_mode(p.mode, [&](auto md) {
        if (!same || count == 1) {
            for (std::size_t g = 0; g < count; ++g) run_alone<md()>(w, lane_of(w.waiting[g]), w.waiting[g].n);
        } else if (count == 2) {
            run_waiting<md(), 2>(w);
        } else {
            run_waiting<md(), 3>(w);
        }
    });
    for (std::size_t g = 0; g < count; ++g) w.waiting[g].voice = nullptr;
    w.waiting_count = 0;
}

// One voice over the run while its only filter is a state-variable one:
// voices go four by four, the first three waiting with their filters'
// inputs until the fourth has its own, and then the four filters run side
// by side. The sums are added in the voices' order, so the bits are those
// of one voice at a time.
void voice_run_paired(SynthState& st, Voice& v, const SynthParams& p, VoiceMod& vm, std::size_t len) {
    SynthState::Run& w = st.run;
    constexpr std::size_t GROUP = std::tuple_size_v<decltype(w.waiting)> + 1;
    const std::size_t count = w.waiting_count;
    const bool waits = count + 1 < GROUP;
    SynthState::Run::Waiting* q = waits ? &w.waiting[count] : nullptr;
    const std::size_t n =
        voice_front(st, v, p, vm, len, waits ? q->y_l.data() : w.y_l.data(), waits ? q->y_r.data() : w.y_r.data());
    if (n == 0) return;
    const kern::Kernels& kn = *st.kernels;
    const double R = st.block.rate;
    if (waits) {
        q->step = svf_coefs_run(kn, v.memo[0], p.mode, w.cut1.data(), w.res1.data(), R, n, room_of(*q)).step;
        std::copy_n(w.gain.data(), n, q->gain.data());
        q->voice = &v;
        q->n = n;
        q->mono = w.mono;
        w.waiting_count = count + 1;
        return;
    }
    const SvfSet cv = svf_coefs_run(kn, v.memo[0], p.mode, w.cut1.data(), w.res1.data(), R, n,
                                    {w.k.data(), w.a1.data(), w.a2.data(), w.a3.data(), w.b1.data(), w.b2.data(),
                                     w.b3.data()});
    const Lane own{&v.filter1, cv, w.y_l.data(), right_in(w), w.o_l.data(), w.o_r.data(), w.gain.data()};
    bool same = true;  // every voice of the group as long
    for (const SynthState::Run::Waiting& g : w.waiting) same = same && g.n == n;
    if (!same) {  // one of them fell idle inside the run: each alone
        finish_waiting(st, p);
        with_svf_mode(p.mode, [&](auto md) { run_alone<md()>(w, own, n); });
        return;
    }
    Lanes<GROUP> l;
    // Centred voices share one vector of lanes: at one cutoff each (a held
    // chord) with one set of coefficients per voice, else with each
    // sample's.
    bool centred = w.mono;
    bool fixed = cv.step == 0;
    for (std::size_t g = 0; g + 1 < GROUP; ++g) {
        l.put(g, lane_of(w.waiting[g]));
        centred = centred && w.waiting[g].mono;
        fixed = fixed && w.waiting[g].step == 0;
    }
    l.put(GROUP - 1, own);
    bool shared = false;  // the voices' outputs are in their left channels alone
    with_svf_mode(p.mode, [&](auto md) {
        if (centred) {
            bool twins = true;
            for (std::size_t g = 0; g < GROUP; ++g) twins = twins && svf_twins<md()>(*l.f[g]);
            if (twins && svf_run_quad_centred_any<md()>(fixed, l.f, l.c, l.xl, l.ol, n)) {
                shared = true;
                return;
            }
        }
        svf_run_group<md(), GROUP>(l.f, l.c, l.xl, l.xr, l.ol, l.orr, n);
    });
    for (std::size_t g = 0; g < GROUP; ++g) add_out(w, l.ol[g], shared ? l.ol[g] : l.orr[g], l.gain[g], n);
    for (SynthState::Run::Waiting& g : w.waiting) g.voice = nullptr;
    w.waiting_count = 0;
}

// The voices over samples [from, to) of the block at the voice rate, each
// sample after its shared modulation values.
// The shared values of a run of samples are worked out first; then each
// voice renders the whole run, one voice after another (its state stays at
// hand and the work of neighbouring samples overlaps). The voices' sums are
// added in the same order as sample by sample, so the bits are the same.
template <class M>
void voices_span(SynthState& st, const SynthParams& p, VoiceMod& vm, std::size_t first, std::size_t from,
                 std::size_t to) {
    SynthState::Run& run = st.run;
    for (std::size_t at = from; at < to; at += RUN) {
        const std::size_t len = std::min(RUN, to - at);
        constexpr bool fast = std::is_same_v<M, math::Fast>;
        // The run's sums start at zero: the mixing below leaves them so.
        if constexpr (fast) {
            // The shared values without the sines, then the sines of the
            // phases: wobble, LFO 1, LFO 2.
            mod_sample_run(st, p, at - first, at, len);
            const kern::Kernels& kn = *st.kernels;
            // Without wobble its sine is taken times zero: it stays 0.
            if (p.character.wobble != 0.0f) {
                kn.sin_cycles(run.wobble_phase.data(), run.sine.data(), len);
                for (std::size_t k = 0; k < len; ++k) run.sample[k].wobble = run.sine[k];
            }
            if (p.lfo1.shape == LfoShape::Sine) {
                kn.sin_cycles(run.lfo1_phase.data(), run.sine.data(), len);
                for (std::size_t k = 0; k < len; ++k) run.sample[k].lfo1 = run.sine[k];
            }
            if (p.lfo2.shape == LfoShape::Sine) {
                kn.sin_cycles(run.lfo2_phase.data(), run.sine.data(), len);
                for (std::size_t k = 0; k < len; ++k) run.sample[k].lfo2 = run.sine[k];
            }
        } else {
            for (std::size_t k = 0; k < len; ++k) {
                mod_sample(st, p, at + k - first, at + k);
                run.sample[k] = st.sample;
                run.cutoff_log2[k] = st.cutoff_log2;
            }
        }
        const bool paired = svf_mode(p.mode) && !p.filter2.on;
        run.share_settled = fast;
        run.settled_shared = false;
        for (Voice& v : st.voices) {
            if constexpr (std::is_same_v<M, math::Fast>) {
                if (paired)
                    voice_run_paired(st, v, p, vm, len);
                else
                    voice_run(st, v, p, vm, len);
                continue;
            }
            for (std::size_t k = 0; k < len && v.sounding(); ++k) {
                st.sample = run.sample[k];
                st.cutoff_log2 = run.cutoff_log2[k];
                if (!mod_voice(st, v, p, vm)) continue;
                voice_sample<M>(st, v, p, vm, run.left[k], run.right[k]);
            }
        }
        if constexpr (fast) finish_waiting(st, p);
        run.share_settled = false;
        run.settled_shared = false;
        st.sample = run.sample[len - 1];
        st.cutoff_log2 = run.cutoff_log2[len - 1];
        for (std::size_t k = 0; k < len; ++k) {
            st.mix_left[at + k] = run.left[k];
            st.mix_right[at + k] = run.right[k];
            run.left[k] = 0.0;
            run.right[k] = 0.0;
        }
    }
}

}  // namespace

}  // namespace synth
