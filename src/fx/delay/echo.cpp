#include "fx/delay/echo.hpp"
#include "sound/constants.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "fx/glimmerloom/lanes.hpp"
#include "fx/modulation/laws.hpp"
#include "json/codec.hpp"
#include "sound/synth_math.hpp"

template <>
struct json::EnumNames<echo::EchoMode> {
    static constexpr const char* name = "EchoMode";
    static constexpr auto values = echo::mode_names;
};
template <>
struct json::EnumNames<echo::Note> {
    static constexpr const char* name = "Note";
    static constexpr auto values = echo::note_names;
};
template <>
struct json::EnumNames<echo::Feel> {
    static constexpr const char* name = "Feel";
    static constexpr auto values = echo::feel_names;
};

namespace echo {

namespace {

using mathconst::PI;
using FM = synth::math::Fast;
constexpr double TAU = 2.0 * PI;
constexpr std::size_t AP_LENGTHS[4] = {149, 211, 293, 397};

double note_beats(Note n) {
    static constexpr double B[6] = {4.0, 2.0, 1.0, 0.5, 0.25, 0.125};
    return B[std::min<std::size_t>(static_cast<std::size_t>(n), 5)];
}

double feel_factor(Feel f) {
    static constexpr double F[3] = {1.0, 1.5, 2.0 / 3.0};
    return F[std::min<std::size_t>(static_cast<std::size_t>(f), 2)];
}

// Passes |x| <= k and bends larger values towards ±1. Always inlined: it
// runs three times a sample, and the batch it is compiled in may be big
// enough for the compiler to leave it out of line otherwise.
[[gnu::always_inline]] inline double sc(double x, double k) {
    const double a = std::abs(x);
    if (!(a > k)) return x;
    return std::copysign(k + (1.0 - k) * FM::tanh((a - k) / (1.0 - k)), x);
}

double glide(double fs, double seconds) { return 1.0 - std::exp(-1.0 / (seconds * fs)); }

}  // namespace

double delay_seconds(const Echo& e, double tempo) {
    const double t = e.sync ? 60.0 / std::max(tempo, 1.0) * note_beats(e.note) * feel_factor(e.feel)
                            : static_cast<double>(e.time_ms) * 0.001;
    return std::clamp(t, 0.001, 4.0);
}

EchoState EchoState::make(std::uint32_t sample_rate) {
    EchoState s;
    const double fs = sample_rate;
    const auto len = static_cast<std::size_t>(std::floor(4.2 * fs + 0.05 * fs)) + 8;
    for (auto& l : s.line) l.assign(len, 0.0f);
    for (auto& set : s.ap)
        for (std::size_t k = 0; k < 4; ++k)
            set[k].assign(std::max<std::size_t>(AP_LENGTHS[k] * sample_rate / 48000, 1), 0.0f);
    // New lines hold silence throughout, as after a whole line of it: a new
    // echo fed silence may rest as soon as its settings have settled.
    s.still = len;
    for (const auto& cell : s.ap[0]) s.ap_still = std::max<std::uint64_t>(s.ap_still, cell.size());
    return s;
}

namespace {

// `EchoState::read`, inlined into the echo's block (it runs for both
// channels of every sample).
[[gnu::always_inline]] inline double line_read(const EchoState& st, std::size_t which, double d) {
    const std::vector<float>& l = st.line[which];
    const std::size_t write = st.write;
    const auto len = static_cast<std::int64_t>(l.size());
    if (len == 0) return 0.0;
    const double p = static_cast<double>(write) - d;
    const double fi = std::floor(p);
    const double t = p - fi;
    const auto i = static_cast<std::int64_t>(fi);
    // The neighbours lie on the line but at its ends: the remainder is
    // taken only for those that wrap (a division costs more than the read).
    auto at = [&](std::int64_t k) {
        if (k < 0 || k >= len) {
            k %= len;
            if (k < 0) k += len;
        }
        return static_cast<double>(l[static_cast<std::size_t>(k)]);
    };
    return fx_mod::cubic(at(i - 1), at(i), at(i + 1), at(i + 2), t);
}

}  // namespace

double EchoState::read(std::size_t which, double d) const { return line_read(*this, which, d); }

double EchoState::noise() {
    random ^= random << 13;
    random ^= random >> 7;
    random ^= random << 17;
    return (2.0 * static_cast<double>(random >> 11) * 0x1.0p-53 - 1.0) * 0.00004;
}

namespace {

// How the repeats are coloured.
struct Voicing {
    bool tape, analog, digital, low_cut_on, high_cut_on;
    double dc_r;
};

// What the settings ask for, in samples where they are times, and how fast
// each smoothed value follows.
struct Targets {
    double delay, offset, fb, mix, width, drive, depth, diff, freeze, duck, rate, lc, hc;
    double k_time, k_fast, k_depth, k_freeze, g_cut;
};

[[gnu::always_inline]] inline Targets targets_of(const Echo& e, double s, double N, double tempo, const Voicing& v) {
    Targets t;
    t.delay = delay_seconds(e, tempo) * s;
    t.offset = fx_mod::clamped(e.offset_ms, -50.0, 50.0) * 0.001 * s;
    t.fb = fx_mod::clamped(e.feedback, 0.0, 1.2);
    t.mix = fx_mod::clamped(e.mix, 0.0, 1.0);
    t.width = fx_mod::clamped(e.width, 0.0, 2.0);
    t.drive = v.digital ? 0.0 : fx_mod::clamped(e.drive, 0.0, 1.0);
    t.depth = v.digital ? 0.0 : fx_mod::clamped(e.mod_depth, 0.0, 1.0) * 0.004 * s * (v.analog ? 0.5 : 1.0);
    t.diff = fx_mod::clamped(e.diffusion, 0.0, 1.0);
    t.freeze = e.freeze ? 1.0 : 0.0;
    t.duck = fx_mod::clamped(e.duck, 0.0, 1.0);
    t.rate = fx_mod::clamped(e.mod_rate_hz, 0.01, 20.0);
    t.lc = fx_mod::clamped(e.low_cut_hz, 10.0, N);
    t.hc = fx_mod::clamped(e.high_cut_hz, 200.0, N);
    t.k_time = glide(s, 0.12);
    t.k_fast = glide(s, 0.02);
    t.k_depth = glide(s, 0.05);
    t.k_freeze = glide(s, 0.03);
    t.g_cut = 1.0 - std::exp(-16.0 / (0.03 * s));
    return t;
}

// Every sixteenth sample the cut filters move towards their corners; then
// every smoothed setting takes its step.
[[gnu::always_inline]] inline void glide_settings(EchoState& st, const Targets& t, double s, double N) {
    if (st.counter % 16 == 0) {
        st.low_cut *= std::pow(t.lc / st.low_cut, t.g_cut);
        st.high_cut *= std::pow(t.hc / st.high_cut, t.g_cut);
        st.lc_coef = 1.0 - std::exp(-TAU * st.low_cut / s);
        st.hc_coef = 1.0 - std::exp(-TAU * st.high_cut / s);
        const double fb =
            std::min(std::clamp(std::sqrt(0.3 / std::max(st.delay / s, 0.001)) * 3400.0, 1600.0, 9000.0), N);
        st.an_coef = 1.0 - std::exp(-TAU * fb / s);
    }
    ++st.counter;
    st.delay += (t.delay - st.delay) * t.k_time;
    st.offset += (t.offset - st.offset) * t.k_time;
    st.feedback += (t.fb - st.feedback) * t.k_fast;
    st.drive += (t.drive - st.drive) * t.k_fast;
    st.diffusion += (t.diff - st.diffusion) * t.k_fast;
    st.mix += (t.mix - st.mix) * t.k_fast;
    st.width += (t.width - st.width) * t.k_fast;
    st.depth += (t.depth - st.depth) * t.k_depth;
    st.freeze += (t.freeze - st.freeze) * t.k_freeze;
}

// The read positions' wander, in samples: the wow, and the analog drift.
[[gnu::always_inline]] inline double wander(EchoState& st, double rate, double s, const Voicing& v) {
    st.mod_phase += TAU * rate / s;
    if (st.mod_phase >= TAU) st.mod_phase = std::fmod(st.mod_phase, TAU);
    double P = st.depth > 1e-6
                   ? st.depth * (1.0 + 0.8 * (FM::sin(st.mod_phase) + 0.25 * FM::sin(5.3 * st.mod_phase + 1.1)))
                   : 0.0;
    if (v.analog) {
        st.drift_phase += TAU * 5.9 / s;
        if (st.drift_phase >= 10.0 * TAU) st.drift_phase = std::fmod(st.drift_phase, 10.0 * TAU);
        P += s * 0.00012 * (1.0 + 0.6 * FM::sin(st.drift_phase) + 0.4 * FM::sin(1.644 * st.drift_phase + 1.0));
    }
    return P;
}

// The tape character's tanh of its resting point, kept while the smoothed
// drive keeps its bits (worked out again when it moves).
struct TapeRest {
    std::uint64_t drive_bits = ~0ull;
    double ta = 0.0;
};

// One channel's repeat, first half: read off the line, through the
// diffusion and the cut filters.
[[gnu::always_inline]] inline double repeat_in(EchoState& st, std::size_t c, double pos, double D, bool& diffused,
                                               const Voicing& v) {
    double r = line_read(st, c, pos);
    if (D > 1e-4) {
        double a = r;
        for (std::size_t k = 0; k < 4; ++k) {
            float& cell = st.ap[c][k][st.ap_index[k]];
            const double m = cell;
            const double vv = a - 0.6 * m;
            cell = std::abs(vv) < 1e-30 ? 0.0f : static_cast<float>(vv);
            diffused = diffused || cell != 0.0f;
            a = 0.6 * vv + m;
        }
        r = (1.0 - D) * r + D * a;
    }
    EchoState::Channel& ch = st.ch[c];
    if (v.low_cut_on) {
        ch.lc += st.lc_coef * (r - ch.lc);
        r -= ch.lc;
    }
    if (v.high_cut_on) {
        ch.hc += st.hc_coef * (r - ch.hc);
        r = ch.hc;
    }
    return r;
}

// The tape character of both channels' repeats r: its soft clip at 0.5 and
// its driven tanh. The four tanh (the clip's only where it bends) go
// through one four-lane pass, each lane by the same steps as one at a time.
[[gnu::always_inline]] inline void tape_pair(double drive, TapeRest& rest, double* r) {
    const double a = 0.12 * drive, b = 1.0 + 6.0 * drive;
    if (std::bit_cast<std::uint64_t>(drive) != rest.drive_bits) {
        rest.drive_bits = std::bit_cast<std::uint64_t>(drive);
        rest.ta = FM::tanh(a);
    }
    const double ta = rest.ta;
    const double m0 = std::abs(r[0]), m1 = std::abs(r[1]);
    const bool bend0 = m0 > 0.5, bend1 = m1 > 0.5;
    const glimmerloom_lanes::d4 t = glimmerloom_lanes::tanh4(glimmerloom_lanes::d4{
        a + b * r[0], a + b * r[1], bend0 ? (m0 - 0.5) / (1.0 - 0.5) : 0.5, bend1 ? (m1 - 0.5) / (1.0 - 0.5) : 0.5});
    const double cl[2] = {bend0 ? std::copysign(0.5 + (1.0 - 0.5) * t[2], r[0]) : r[0],
                          bend1 ? std::copysign(0.5 + (1.0 - 0.5) * t[3], r[1]) : r[1]};
    for (std::size_t c = 0; c < 2; ++c) {
        const double u = sc((t[c] - ta) / (b * (1.0 - ta * ta)), 0.6);
        r[c] = cl[c] + drive * (u - cl[c]);
    }
}

// One channel's repeat, second half: the analog or digital character's
// saturation (the tape's is `tape_pair`'s) and the DC blocker.
[[gnu::always_inline]] inline double repeat_out(EchoState& st, std::size_t c, double r, const Voicing& v) {
    EchoState::Channel& ch = st.ch[c];
    const double drive = st.drive;
    if (v.analog) {
        ch.an1 += st.an_coef * (r - ch.an1);
        ch.an2 += st.an_coef * (ch.an1 - ch.an2);
        const double x = ch.an2;
        const double cl = sc(x, 0.5);
        const double k = (1.0 + 4.0 * drive) * x;
        const double u = x / std::sqrt(1.0 + k * k);
        r = cl + drive * (u - cl);
    } else if (!v.tape) {
        r = sc(r, 0.9);
    }
    if (!v.digital) {
        const double y = r - ch.dc_x + v.dc_r * ch.dc_y;
        ch.dc_x = r;
        ch.dc_y = y;
        r = y;
    }
    return r;
}

// After a block the filter memories drop what is too small to hear and
// what is not a number.
[[gnu::always_inline]] inline void flush_memories(EchoState& st) {
    for (EchoState::Channel& c : st.ch) {
        c.lc = fx_mod::flushed(c.lc);
        c.hc = fx_mod::flushed(c.hc);
        c.an1 = fx_mod::flushed(c.an1);
        c.an2 = fx_mod::flushed(c.an2);
        if (!std::isfinite(c.dc_x) || !std::isfinite(c.dc_y)) c.dc_x = c.dc_y = 0.0;
        c.dc_x = fx_mod::flushed(c.dc_x);
        c.dc_y = fx_mod::flushed(c.dc_y);
    }
    if (!std::isfinite(st.duck_env) || !std::isfinite(st.duck_db)) st.duck_env = st.duck_db = 0.0;
}

// Settled: each smoothed value's next step leaves it where it is, the
// all-passes hold silence and every filter memory is zero.
[[gnu::always_inline]] inline bool settled_after(const EchoState& st, const Targets& t, std::size_t n, bool ducking,
                                                 const std::size_t* ap_len) {
    auto stays = [](double x, double target, double k) { return x + (target - x) * k == x; };
    bool settled = n > 0 && stays(st.delay, t.delay, t.k_time) && stays(st.offset, t.offset, t.k_time) &&
                   stays(st.feedback, t.fb, t.k_fast) && stays(st.drive, t.drive, t.k_fast) &&
                   stays(st.diffusion, t.diff, t.k_fast) && stays(st.mix, t.mix, t.k_fast) &&
                   stays(st.width, t.width, t.k_fast) && stays(st.depth, t.depth, t.k_depth) &&
                   stays(st.freeze, t.freeze, t.k_freeze) &&
                   st.low_cut * std::pow(t.lc / st.low_cut, t.g_cut) == st.low_cut &&
                   st.high_cut * std::pow(t.hc / st.high_cut, t.g_cut) == st.high_cut && !ducking;
    // Diffusing, the all-passes hold silence once every cell has been
    // written with zero since the last sound: a whole round of the longest.
    if (st.diffusion > 1e-4) settled = settled && st.ap_still >= *std::max_element(ap_len, ap_len + 4);
    for (const EchoState::Channel& c : st.ch)
        settled = settled && c.lc == 0.0 && c.hc == 0.0 && c.an1 == 0.0 && c.an2 == 0.0 && c.dc_x == 0.0 &&
                  c.dc_y == 0.0;
    return settled;
}

}  // namespace

// The echo block runs in AVX2 where the processor has it (no fused products:
// the same samples as the baseline build).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void EchoState::process(const Echo& e, float* left, float* right, std::size_t n, float sample_rate, double tempo) {
    const std::size_t len = line[0].size();
    if (len < 16 || line[1].size() != len) return;
    const double s = sample_rate;
    const double N = 0.45 * s;
    const bool tape = e.mode == EchoMode::Tape, analog = e.mode == EchoMode::Analog;
    const Voicing voicing{tape, analog, !tape && !analog, e.low_cut_hz > 10.5f, e.high_cut_hz < 19999.0f,
                          1.0 - 10.0 * PI / s};

    const Targets t = targets_of(e, s, N, tempo, voicing);
    if (first) {
        delay = t.delay, offset = t.offset, feedback = t.fb, mix = t.mix, width = t.width, drive = t.drive;
        depth = t.depth, diffusion = t.diff, freeze = t.freeze, low_cut = t.lc, high_cut = t.hc;
        first = false;
    }
    const double env_attack = std::exp(-1.0 / (0.002 * s)), env_release = std::exp(-1.0 / (0.04 * s));
    const double duck_down = std::exp(-1.0 / (0.012 * s)), duck_up = std::exp(-1.0 / (0.35 * s));
    const bool ducking = t.duck > 0.0 || duck_db < -0.001;
    const double hi_pos = static_cast<double>(len) - 4.0;
    const std::size_t ap_len[4] = {ap[0][0].size(), ap[0][1].size(), ap[0][2].size(), ap[0][3].size()};

    // The sample `behind` samples back from the write index, wrapped.
    auto back = [&](std::size_t which, double behind) {
        const auto b = static_cast<std::int64_t>(std::round(behind));
        auto k = static_cast<std::int64_t>(write) - b;
        if (k < 0 || k >= static_cast<std::int64_t>(len)) {
            k %= static_cast<std::int64_t>(len);
            if (k < 0) k += static_cast<std::int64_t>(len);
        }
        return static_cast<double>(line[which][static_cast<std::size_t>(k)]);
    };

    std::size_t loud = 0;  // one past the last frame that was not all zeros
    TapeRest rest;
    for (std::size_t i = 0; i < n; ++i) {
        glide_settings(*this, t, s, N);
        const double P = wander(*this, t.rate, s, voicing);
        const double pos[2] = {std::clamp(delay - offset / 2.0 + P, 2.0, hi_pos),
                               std::clamp(delay + offset / 2.0 + P, 2.0, hi_pos)};

        // The repeats, each channel's.
        const double D = diffusion;
        bool diffused = false;  // an all-pass cell written with anything but zero
        double w[2];
        for (std::size_t c = 0; c < 2; ++c) w[c] = repeat_in(*this, c, pos[c], D, diffused, voicing);
        if (voicing.tape) tape_pair(drive, rest, w);
        for (std::size_t c = 0; c < 2; ++c) w[c] = repeat_out(*this, c, w[c], voicing);
        if (D > 1e-4) {
            for (std::size_t k = 0; k < 4; ++k) {
                const std::size_t next = ap_index[k] + 1;
                ap_index[k] = next < ap_len[k] ? next : ap_len[k] ? next % ap_len[k] : 0;
            }
            ap_still = diffused ? 0 : ap_still + 1;
        }

        // What goes back onto the line: the input and the fed-back repeats,
        // or with freeze what the line already holds.
        const double xL = left[i], xR = right[i];
        const double F = feedback;
        double vL, vR;
        if (e.ping_pong) {
            vL = 0.5 * (xL + xR) + F * w[1];
            vR = F * w[0];
        } else {
            vL = xL + F * w[0];
            vR = xR + F * w[1];
        }
        if (voicing.analog) {
            vL += noise();
            vR += noise();
        }
        const double z = freeze;
        if (z > 1e-4) {
            const double qL = e.ping_pong ? back(1, pos[1] - P) : back(0, pos[0] - P);
            const double qR = e.ping_pong ? back(0, pos[0] - P) : back(1, pos[1] - P);
            vL = (1.0 - z) * vL + z * qL;
            vR = (1.0 - z) * vR + z * qR;
        }
        auto store = [](double v) { return std::isfinite(v) && std::abs(v) > 1e-30 ? static_cast<float>(v) : 0.0f; };
        line[0][write] = store(vL);
        line[1][write] = store(vR);
        const bool heard = xL != 0.0 || xR != 0.0 || line[0][write] != 0.0f || line[1][write] != 0.0f;
        write = write + 1 < len ? write + 1 : (write + 1) % len;

        // The ducker, then the mix.
        double gain = 1.0;
        if (ducking) {
            const double env_in = std::max(std::abs(xL), std::abs(xR));
            duck_env = env_in + (duck_env - env_in) * (env_in > duck_env ? env_attack : env_release);
            const double level =
                std::clamp((20.0 * std::log10(std::max(duck_env, 1e-9)) + 45.0) / 30.0, 0.0, 1.0);
            const double target = -36.0 * t.duck * level * level * (3.0 - 2.0 * level);
            duck_db += (target - duck_db) * (1.0 - (target < duck_db ? duck_down : duck_up));
            gain = std::pow(10.0, duck_db / 20.0);
        }
        const double mid = 0.5 * (w[0] + w[1]);
        const double side = 0.5 * (w[0] - w[1]) * width;
        left[i] = static_cast<float>((1.0 - mix) * xL + gain * (mid + side) * mix);
        right[i] = static_cast<float>((1.0 - mix) * xR + gain * (mid - side) * mix);
        if (heard || left[i] != 0.0f || right[i] != 0.0f) loud = i + 1;
    }
    flush_memories(*this);
    still = loud == 0 ? still + n : n - loud;
    settled = settled_after(*this, t, n, ducking, ap_len);
}

std::optional<std::uint64_t> EchoState::tail(const Echo& e, float, double) const {
    if (e.mode == EchoMode::Analog || !settled || still < line[0].size()) return std::nullopt;
    return 0;
}

void EchoState::rest(const Echo& e, std::size_t n, float sample_rate, double) {
    // The same steps as `process`, sample by sample: a sum that wraps cannot
    // be taken in one step to the same bits.
    const double s = sample_rate;
    const double rate = fx_mod::clamped(e.mod_rate_hz, 0.01, 20.0);
    for (std::size_t i = 0; i < n; ++i) {
        mod_phase += TAU * rate / s;
        if (mod_phase >= TAU) mod_phase = std::fmod(mod_phase, TAU);
    }
    counter += n;
    still += n;
    // The line holds silence, but where it is written decides how a read
    // position between samples rounds: the write index moves on as well.
    if (const std::size_t len = line[0].size(); len) write = (write + n % len) % len;
    // Silent all-passes stay silent; only their indices move on.
    if (diffusion > 1e-4) {
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t len = ap[0][k].size();
            ap_index[k] = len ? (ap_index[k] + n % len) % len : 0;
        }
        ap_still += n;
    }
}

// ---------------------------------------------------------------------------
// Settings in files

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Echo>
void describe(V& v, S& s) {
    v.def("sync", s.sync, json::defaults<Echo>().sync);
    v.def("note", s.note, json::defaults<Echo>().note);
    v.def("feel", s.feel, json::defaults<Echo>().feel);
    v.def("time_ms", s.time_ms, json::defaults<Echo>().time_ms);
    v.def("feedback", s.feedback, json::defaults<Echo>().feedback);
    v.def("mix", s.mix, json::defaults<Echo>().mix);
    v.def("ping_pong", s.ping_pong, json::defaults<Echo>().ping_pong);
    v.def("width", s.width, json::defaults<Echo>().width);
    v.def("low_cut_hz", s.low_cut_hz, json::defaults<Echo>().low_cut_hz);
    v.def("high_cut_hz", s.high_cut_hz, json::defaults<Echo>().high_cut_hz);
    v.def("drive", s.drive, json::defaults<Echo>().drive);
    v.def("mod_rate_hz", s.mod_rate_hz, json::defaults<Echo>().mod_rate_hz);
    v.def("mod_depth", s.mod_depth, json::defaults<Echo>().mod_depth);
    v.def("duck", s.duck, json::defaults<Echo>().duck);
    v.def("mode", s.mode, EchoMode::Tape);
    v.def("diffusion", s.diffusion, 0.0f);
    v.def("offset_ms", s.offset_ms, 0.0f);
    v.def("freeze", s.freeze, false);
}

void json_write(json::Out& o, const Echo& v) { json::write_record(o, v); }
void json_read(json::In& in, Echo& v) {
    Echo r;
    json::read_record(in, r);
    v = r;
}

// ---------------------------------------------------------------------------
// Built-in settings

namespace {

struct Row {
    const char* category;
    const char* name;
    Echo settings;
};

constexpr EchoMode Tape = EchoMode::Tape, Analog = EchoMode::Analog, Digital = EchoMode::Digital;

struct Time {
    bool sync;
    Note note;
    Feel feel;
    float ms;
};
// A free time (the synced value stays at a dotted eighth) or a synced note (the free time stays at 375 ms).
Time ms(float t) { return {false, Note::Eighth, Feel::Dotted, t}; }
Time synced(Note n, Feel f) { return {true, n, f, 375.0f}; }

Echo echo(EchoMode mode, Time t, float fb, float mix, float lo, float hi, float drive, float rate, float depth,
          float duck, float diffusion, float offset, bool ping_pong) {
    Echo e;
    e.sync = t.sync, e.note = t.note, e.feel = t.feel, e.time_ms = t.ms;
    e.feedback = fb, e.mix = mix, e.ping_pong = ping_pong, e.width = 1.0f;
    e.low_cut_hz = lo, e.high_cut_hz = hi, e.drive = drive, e.mod_rate_hz = rate, e.mod_depth = depth;
    e.duck = duck, e.mode = mode, e.diffusion = diffusion, e.offset_ms = offset, e.freeze = false;
    return e;
}

constexpr Note Q = Note::Quarter, E = Note::Eighth, S = Note::Sixteenth, T = Note::ThirtySecond, H = Note::Half;
constexpr Feel St = Feel::Straight, Do = Feel::Dotted, Tr = Feel::Triplet;

const preset_variants::Variant<Echo> kVariants[] = {
    {"", nullptr},
    {"Dark", [](Echo& e) { e.high_cut_hz = std::max(e.high_cut_hz * 0.45f, 800.0f); }},
    {"Bright", [](Echo& e) { e.high_cut_hz = 14000.0f; e.low_cut_hz = std::max(e.low_cut_hz * 0.5f, 20.0f); }},
    {"Wide", [](Echo& e) { e.width = 1.8f; e.offset_ms = std::min(e.offset_ms + 8.0f, 50.0f); }},
    {"Long", [](Echo& e) { e.feedback = std::min(e.feedback + 0.12f, 0.95f); }},
    {"Short", [](Echo& e) { e.feedback *= 0.5f; }},
    {"Driven", [](Echo& e) { e.drive = std::min(e.drive + 0.35f, 1.0f); }},
    {"Ducked", [](Echo& e) { e.duck = std::min(e.duck + 0.35f, 1.0f); }},
};

}  // namespace

std::vector<EchoPreset> factory_presets() {
    // clang-format off
    const Row bases[] = {
        {"Vocals", "Slapback", echo(Tape, ms(110), 0.1f, 0.22f, 120, 6000, 0.2f, 0.6f, 0.1f, 0, 0, 0, false)},
        {"Vocals", "Vocal Quarter", echo(Tape, synced(Q, St), 0.3f, 0.18f, 200, 7000, 0.15f, 0.6f, 0.15f, 0.5f, 0, 0, false)},
        {"Vocals", "Vocal Throw", echo(Tape, synced(E, Do), 0.45f, 0.3f, 250, 6000, 0.15f, 0.6f, 0.15f, 0.6f, 0.2f, 0, false)},
        {"Guitar", "Tape Echo", echo(Tape, ms(320), 0.45f, 0.3f, 120, 5000, 0.35f, 0.6f, 0.3f, 0, 0, 0, false)},
        {"Guitar", "Analog Repeats", echo(Analog, ms(280), 0.5f, 0.3f, 120, 3500, 0.25f, 0.6f, 0.2f, 0, 0, 0, false)},
        {"Guitar", "Rockabilly Slap", echo(Tape, ms(90), 0.15f, 0.3f, 150, 6000, 0.3f, 0.6f, 0.15f, 0, 0, 0, false)},
        {"Keys & Synths", "Ping Pong Eighths", echo(Digital, synced(E, St), 0.45f, 0.3f, 120, 9000, 0.15f, 0.6f, 0.15f, 0, 0, 0, true)},
        {"Keys & Synths", "Dotted Eighth Pad", echo(Tape, synced(E, Do), 0.55f, 0.3f, 120, 6000, 0.15f, 0.6f, 0.15f, 0, 0.3f, 0, false)},
        {"Keys & Synths", "Triplet Bounce", echo(Digital, synced(E, Tr), 0.4f, 0.28f, 120, 8000, 0.15f, 0.6f, 0.15f, 0, 0, 0, true)},
        {"Drums", "Snare Sixteenths", echo(Digital, synced(S, St), 0.3f, 0.2f, 300, 8000, 0.15f, 0.6f, 0.15f, 0, 0, 0, false)},
        {"Drums", "Short Doubler", echo(Digital, ms(22), 0.05f, 0.35f, 100, 12000, 0.15f, 0.6f, 0.15f, 0, 0, 12, false)},
        {"Drums", "Hat Spray", echo(Digital, synced(T, St), 0.35f, 0.22f, 800, 14000, 0.15f, 0.6f, 0.15f, 0, 0, 0, true)},
        {"Creative", "Wash", echo(Analog, synced(Q, St), 0.8f, 0.35f, 120, 4500, 0.15f, 0.6f, 0.15f, 0, 0.8f, 0, false)},
        {"Creative", "Dub Siren", echo(Tape, synced(Q, Do), 0.83f, 0.35f, 300, 2500, 0.5f, 0.6f, 0.3f, 0, 0, 0, false)},
        {"Creative", "Wobble Tape", echo(Tape, ms(450), 0.5f, 0.3f, 120, 6000, 0.3f, 2.5f, 0.8f, 0, 0, 0, false)},
        {"Creative", "Lo-Fi Space", echo(Analog, synced(H, St), 0.7f, 0.3f, 250, 2000, 0.4f, 0.6f, 0.15f, 0, 0, 0, false)},
    };
    // clang-format on
    return preset_variants::expand(bases, kVariants);
}

}  // namespace echo
