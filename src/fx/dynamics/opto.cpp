/*
 * Runs a stereo levelling compressor whose detector listens to its own output, and holds its
 * settings' file form, summary and presets. Each block turns the knobs into target gains, which
 * the running values approach smoothly. For each sample, the louder channel drives an envelope, a
 * curve turns that into a control value, and a slowly moving value with a long memory sets the
 * gain for both channels. The result then passes output gain, a mild waveshaper, two filters,
 * optional hum and the dry/wet mix. Filters are designed on first use, and all of this state
 * carries over between blocks.
 */
#include "fx/dynamics/opto.hpp"
#include "sound/constants.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "fx/common/master.hpp"
#include "json/codec.hpp"

template <>
struct json::EnumNames<opto::Analog> {
    static constexpr const char* name = "Analog";
    static constexpr std::array<const char*, 3> values = opto::analog_names;
};

namespace opto {

namespace {

using mathconst::PI;

// The cell model's constants.
constexpr double C[44] = {
    4.288708313572047,   19.459904344488855, 53.74509732588823,  35.69118551921069,  0.0,
    0.0,                 0.2636584403297333, 2.0208108548831425, 0.25191962952999114, 13.65519617239372,
    0.588302250437236,   32.108492103781074, -5.046989951921144, 5.475927212958879,
    // peak drive in dB at peak 0, 10 .. 100
    -31.549565042952658, -24.049565042952658, -16.549565042952658, -9.049565042952656, -1.5495650429526564,
    8.291571857642017, 15.052769517710663, 22.30059332656421, 29.20953375115884, 37.467402048465644,
    44.73555363467016,
    122.25998376964597,  22857.80704930963,  4.678879064686981,  0.35534145191637345, 23.23822084808449,
    0.8011295607037495,  6582.5906536713555, 0.8578561490369171, 200.0,               0.012018361021091451,
    1.3205746283388,     0.026755,           0.41474,            -0.00070086,         0.76712,
    2.896,               14648.8,            -0.58534,           0.28006,
};

// Paired by index with GAIN_DB. The extra point at 27.07 is where the output gain is exactly 0 dB,
// and the knob values must rise for the search and the division in output_gain_db to work.
constexpr float GAIN_KNOB[12] = {0, 10, 20, 27.07f, 30, 40, 50, 60, 70, 80, 90, 100};
constexpr float GAIN_DB[12] = {-50.67f, -20.35f, -5.03f, 0, 1.29f, 4.02f, 7.06f, 10.97f, 16.5f, 24.52f, 31.98f, 38.8f};

using fx_master::flush_memory;
using fx_master::held;

}  // namespace

// Straight-line interpolation between the two nearest table points: knob 35 lies halfway from 30
// to 40 and gives 1.29 + 2.73 / 2, about 2.66 dB.
float output_gain_db(float knob) {
    const float g = held(knob, 0.0f, 100.0f);
    std::size_t s = 0;
    for (std::size_t i = 1; i < 12; ++i)
        if (GAIN_KNOB[i] <= g) s = i;
    // Knob 100 matches the last point, which has no right neighbour, so the segment before it is
    // used and gives its end value of 38.8 dB.
    s = std::min<std::size_t>(s, 10);
    return GAIN_DB[s] + (GAIN_DB[s + 1] - GAIN_DB[s]) * (g - GAIN_KNOB[s]) / (GAIN_KNOB[s + 1] - GAIN_KNOB[s]);
}

std::string OptoParams::detail() const {
    char buf[96];
    int n = std::snprintf(buf, sizeof buf, "%s \xC2\xB7 peak %.0f \xC2\xB7 gain %.0f", limit ? "Limit" : "Compress",
                          static_cast<double>(peak), static_cast<double>(gain));
    std::string s(buf, static_cast<std::size_t>(std::max(n, 0)));
    // A mix within a thousandth of full is left out of the summary.
    if (mix < 0.999f) {
        n = std::snprintf(buf, sizeof buf, " \xC2\xB7 mix %.0f%%", static_cast<double>(mix) * 100.0);
        s.append(buf, static_cast<std::size_t>(std::max(n, 0)));
    }
    return s;
}

OptoState OptoState::make(std::uint32_t sample_rate) {
    OptoState s;
    s.fs = static_cast<double>(sample_rate);
    return s;
}

void OptoState::design() {
    // Centre frequencies are held below half the sample rate, where the formulas stop working. At
    // 32 kHz the limit is 14400 Hz, which pulls the output peaking filter down from 14648.8 Hz.
    const double lim = 0.45 * fs;
    auto w_of = [&](double f) { return 2.0 * PI * std::min(f, lim) / fs; };
    // Sections i and i + 1 get the same coefficients, one for the left and one for the right
    // channel. Their memories are left as they are.
    auto set = [&](std::size_t i, double b0, double b1, double b2, double a1, double a2) {
        for (std::size_t k = i; k < i + 2; ++k) {
            sec[k].b0 = b0;
            sec[k].b1 = b1;
            sec[k].b2 = b2;
            sec[k].a1 = a1;
            sec[k].a2 = a2;
        }
    };
    {  // detector band-pass, 0 dB at its centre
        const double w = w_of(C[31]), al = std::sin(w) / (2.0 * C[32]), a0 = 1.0 + al;
        set(0, al / a0, 0.0, -al / a0, -2.0 * std::cos(w) / a0, (1.0 - al) / a0);
    }
    // al_div is twice the filter's Q, so the square root of two passed for the second filter gives
    // a Butterworth response.
    auto highpass = [&](std::size_t i, double f, double al_div) {
        const double w = w_of(f), cw = std::cos(w), al = std::sin(w) / al_div, a0 = 1.0 + al;
        set(i, (1.0 + cw) / 2.0 / a0, -(1.0 + cw) / a0, (1.0 + cw) / 2.0 / a0, -2.0 * cw / a0, (1.0 - al) / a0);
    };
    highpass(2, C[33], 2.0 * C[34]);
    // At about 2.9 Hz this takes out the constant offset that the squared term of the waveshaper
    // adds.
    highpass(4, C[40], std::sqrt(2.0));
    {  // output peaking filter
        const double w = w_of(C[41]), cw = std::cos(w), al = std::sin(w) / (2.0 * C[43]);
        // The divisor is 40, not 20, because the gain at the centre is A squared.
        const double A = std::pow(10.0, C[42] / 40.0), a0 = 1.0 + al / A;
        set(6, (1.0 + al * A) / a0, -2.0 * cw / a0, (1.0 - al * A) / a0, -2.0 * cw / a0, (1.0 - al / A) / a0);
    }
    designed_rate = static_cast<std::uint32_t>(fs);
    designed = true;
}

float OptoState::process(const OptoParams& p, float* left, float* right, std::size_t n) {
    if (n == 0) {  // changes nothing
        meter_db = 0.0f;
        return meter_db;
    }
    // Covers both the first block and a changed sample rate.
    if (!designed || designed_rate != static_cast<std::uint32_t>(fs)) design();

    // Targets of the smoothed controls.
    const float pk = held(p.peak, 0.0f, 100.0f) / 10.0f;
    // Capped at 9 so that peak 100 uses the last segment instead of reading past the drive table.
    // Peak 55 gives pk 5.5 and segment 5, halfway between 8.29 and 15.05 dB: about 11.67 dB of
    // drive.
    const int pi = std::min(static_cast<int>(std::floor(pk)), 9);
    const double drive_db = C[14 + pi] + (C[15 + pi] - C[14 + pi]) * (static_cast<double>(pk) - pi);
    const double t_drive = std::pow(10.0, drive_db / 20.0);
    const double t_broad =
        std::pow(10.0, (C[12] + static_cast<double>(held(p.hf, 0.0f, 100.0f)) / 100.0 * (C[13] - C[12])) / 20.0);
    const double t_gain = std::pow(10.0, static_cast<double>(output_gain_db(p.gain)) / 20.0);
    const double t_trim = std::pow(10.0, static_cast<double>(held(p.trim_db, -18.0f, 18.0f)) / 20.0);
    const double t_mix = held(p.mix, 0.0f, 1.0f);
    // The first block starts at its targets; otherwise every new stream would open with an audible
    // glide.
    if (!controls_set) {
        drive = t_drive;
        broadband = t_broad;
        out_gain = t_gain;
        trim = t_trim;
        mix = t_mix;
        controls_set = true;
    }

    const double dt = 1.0 / fs;
    // The controls approach their targets with a time constant of 20 ms, which avoids clicks when
    // a knob moves.
    const double k = std::exp(-1.0 / (fs * 0.02));
    const double a_d = std::exp(-1.0 / (fs * 0.001 * C[6]));
    const double r_d = std::exp(-1.0 / (fs * 0.001 * C[7]));
    // Both are in seconds: the memory rises with a time constant of about 0.6 s and fades over
    // about 32 s.
    const double m_c = std::exp(-dt / C[10]);
    const double m_d = std::exp(-dt / C[11]);
    // Limiting uses a much steeper exponent than compressing, and a lower ceiling for the control
    // value.
    const double x_exp = p.limit ? C[1] : C[0];
    const double knee = p.limit ? C[3] : C[2];
    const double phi = p.limit ? C[5] : C[4];
    const double hum_hz = p.analog == Analog::Hum50 ? 100.0 : p.analog == Analog::Hum60 ? 120.0 : 0.0;
    const bool hum = hum_hz > 0.0;
    const double hum_step = hum_hz / fs;
    const double attack_scale = dt / (0.001 * C[25]);
    double j_min = 1.0;

    for (std::size_t i = 0; i < n; ++i) {
        drive += (t_drive - drive) * (1.0 - k);
        broadband += (t_broad - broadband) * (1.0 - k);
        out_gain += (t_gain - out_gain) * (1.0 - k);
        trim += (t_trim - trim) * (1.0 - k);
        mix += (t_mix - mix) * (1.0 - k);

        const double x[2] = {left[i], right[i]};
        double d[2];
        for (int c = 0; c < 2; ++c) {
            // phi is the share of the input in the detector signal. Both table entries are 0, so
            // the detector works from the previous output sample alone.
            const double s = (1.0 - phi) * fed_back[c] + phi * x[c];
            // The hf control scales the plain signal while the band-pass part stays fixed, so a
            // low setting makes the detector relatively more sensitive to highs.
            d[c] = std::fabs(broadband * s + C[30] * sec[c].run(s));
        }
        const double v = std::max(d[0], d[1]) * drive;
        env += (v - env) * (1.0 - (v > env ? a_d : r_d));
        double l = std::pow(env, x_exp);
        // The curve flattens towards knee without reaching it. When compressing that is about
        // 53.7, which limits the reduction to roughly 35 dB.
        l = knee * l / (knee + l);
        double r;
        // Rising and falling use different rates. The rise speeds up with the control value. The
        // fall slows from a time constant of about 0.25 s to nearly 14 s as memory goes from 0 to
        // 1, so long compression recovers slowly, while the light term quickens it when reduction
        // is deep.
        if (l > light)
            r = attack_scale * std::pow(l / C[26] + 1.0, C[27]);
        else
            r = dt * (1.0 / (C[8] + (C[9] - C[8]) * memory) + light / C[28]);
        // The fraction r / (r + 1) stays below 1, so even a large rate cannot overshoot the
        // target: a rate of 4 covers 0.8 of the gap.
        light += (l - light) * r / (r + 1.0);
        const double u = light / (C[29] + light);
        memory += (u - memory) * (1.0 - (u > memory ? m_c : m_d));
        // The gain for both channels: light 0 gives 1, and light 1 gives 0.5, or about -6 dB.
        const double J = 1.0 / (1.0 + light);
        j_min = std::min(j_min, J);

        float* out[2] = {left + i, right + i};
        for (int c = 0; c < 2; ++c) {
            const double h = sec[2 + c].run(x[c]);
            // The filtered part is weighted by 1 - J, so the tone colour appears only with
            // compression and is gone at unity gain.
            const double y = J * (x[c] + C[35] * (1.0 - J) * h);
            // Taken before output gain, waveshaper and trim, so those controls do not change how
            // much is compressed.
            fed_back[c] = y;
            double q = y * out_gain;
            const double aq = std::fabs(q);
            // The squared term is uneven and the second one symmetrical. The divisors make both
            // grow only in proportion to the level when the signal is loud.
            q = q + C[36] * q * q / (1.0 + aq / C[37]) + C[38] * q * aq / (1.0 + aq / C[39]);
            q = sec[6 + c].run(sec[4 + c].run(q));
            if (hum) {
                // A xorshift step, which needs a non-zero state because zero would stay zero. The
                // top 53 bits become a number from -1 up to 1, drawn separately for each channel.
                noise ^= noise << 13;
                noise ^= noise >> 7;
                noise ^= noise << 17;
                const double nz = 2.0 * (static_cast<double>(noise >> 11) * 0x1.0p-53) - 1.0;
                q += std::sin(2.0 * PI * hum_phase) * 1.8e-5 * (c == 0 ? 1.0 : 0.97) + nz * 6.4e-5;
            }
            *out[c] = static_cast<float>(trim * ((1.0 - mix) * x[c] + mix * q));
        }
        // The phase advances once both channels have used it, and is wrapped to stay below 1 so
        // that it keeps its precision over long runs.
        if (hum) {
            hum_phase += hum_step;
            hum_phase -= std::floor(hum_phase);
        }
    }
    for (auto& s : sec) {
        flush_memory(s.s1);
        flush_memory(s.s2);
    }
    for (auto& f : fed_back) flush_memory(f);
    flush_memory(env);
    flush_memory(light);
    flush_memory(memory);
    // The smallest gain of the block in decibels. It starts from 1, so the meter reads 0 when
    // nothing was reduced.
    meter_db = static_cast<float>(20.0 * std::log10(j_min));
    return meter_db;
}

// ---------------------------------------------------------------------------
// Settings in files

// Every member may be missing and takes a new Doriv's value.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, OptoParams>
void describe(V& v, S& s) {
    // These defaults are written out by hand, so they have to be changed together with the
    // initialisers of OptoParams.
    v.def("gain", s.gain, 27.07f);
    v.def("peak", s.peak, 55.0f);
    v.def("limit", s.limit, false);
    v.def("hf", s.hf, 50.0f);
    v.def("mix", s.mix, 1.0f);
    v.def("trim_db", s.trim_db, 0.0f);
    v.def("analog", s.analog, Analog::Off);
}

void json_write(json::Out& o, const OptoParams& v) { json::write_record(o, v); }
void json_read(json::In& in, OptoParams& v) { json::read_record(in, v); }

// ---------------------------------------------------------------------------
// Built-in settings

namespace {

struct Row {
    const char* category;
    const char* name;
    OptoParams settings;
};

// The order differs from the record's file order: hf and mix come before limit. Trim is not set
// and keeps its default.
OptoParams row(float gain, float peak, float hf, float mix, bool limit, Analog analog) {
    OptoParams p;
    p.gain = gain;
    p.peak = peak;
    p.hf = hf;
    p.mix = mix;
    p.limit = limit;
    p.analog = analog;
    return p;
}

constexpr Analog Off = Analog::Off;

// The empty name with a null function stands for the unchanged base. Vintage switches to the other
// hum frequency when the base already has 60, so it still differs from its base. Parallel halves
// the mix, taking Parallel Drums from 0.4 to 0.2.
const preset_variants::Variant<OptoParams> kVariants[] = {
    {"", nullptr},
    {"Harder",
     [](OptoParams& p) {
         // Output gain rises along with the drive to make up for some of the added reduction. The
         // steps are in knob units: from 40 to 43 the gain goes up by about 0.9 dB.
         p.gain = std::min(p.gain + 3.0f, 100.0f);
         p.peak = std::min(p.peak + 12.0f, 100.0f);
     }},
    {"Softer",
     [](OptoParams& p) {
         p.gain = std::max(p.gain - 3.0f, 0.0f);
         p.peak = std::max(p.peak - 12.0f, 0.0f);
     }},
    {"Full Band", [](OptoParams& p) { p.hf = std::min(p.hf + 30.0f, 100.0f); }},
    {"Presence", [](OptoParams& p) { p.hf = std::max(p.hf - 30.0f, 0.0f); }},
    {"Parallel", [](OptoParams& p) { p.mix *= 0.5f; }},
    {"Vintage", [](OptoParams& p) { p.analog = p.analog == Analog::Hum60 ? Analog::Hum50 : Analog::Hum60; }},
    {"Louder", [](OptoParams& p) { p.trim_db += 2.0f; }},
};

}  // namespace

// Columns are gain, peak, hf, mix, limit and analog. The first three are knob positions from 0 to
// 100, while mix runs from 0 to 1.
std::vector<Preset> factory_presets() {
    // clang-format off
    const Row bases[] = {
        {"Vocals", "Vocal Leveler", row(40, 50, 50, 1, false, Off)},
        {"Vocals", "Vocal Smooth", row(38, 40, 30, 1, false, Off)},
        {"Vocals", "Vocal Upfront", row(45, 65, 50, 1, true, Off)},
        {"Vocals", "Spoken Word", row(42, 60, 70, 1, false, Off)},
        {"Bass", "Bass Leveler", row(40, 55, 80, 1, false, Off)},
        {"Bass", "Bass Limit", row(44, 60, 80, 1, true, Off)},
        {"Drums", "Drum Room Squeeze", row(48, 75, 60, 1, true, Off)},
        {"Drums", "Parallel Drums", row(50, 80, 60, 0.4f, true, Off)},
        {"Guitar & Keys", "Acoustic Even", row(36, 40, 50, 1, false, Off)},
        {"Guitar & Keys", "Electric Sustain", row(42, 60, 50, 1, false, Off)},
        {"Guitar & Keys", "Piano Level", row(35, 35, 60, 1, false, Off)},
        {"Mix Bus", "Mix Bus Leveler", row(32, 25, 70, 1, false, Off)},
        {"Mix Bus", "Gentle Bus", row(30, 18, 60, 0.8f, false, Off)},
        {"Mix Bus", "Vintage Hum", row(38, 45, 50, 1, false, Analog::Hum50)},
        {"Mastering", "Master Leveling", row(30, 20, 80, 1, false, Off)},
        {"Mastering", "Master Parallel", row(34, 40, 60, 0.5f, false, Off)},
    };
    // clang-format on
    return preset_variants::expand(bases, kVariants);
}

}  // namespace opto
