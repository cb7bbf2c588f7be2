/*
 * Gives the amp settings their JSON form, summary line and preset list, and computes the numbers
 * for the preamp's filters. The tone stack is designed in two steps: stack_analog turns part
 * values and knob positions into a third-order analog transfer function, and stack_bilinear turns
 * that into digital coefficients for a rate. The level correction from stack_norm evaluates the
 * same analog function with the knobs centred. The design functions keep no state of their own;
 * Bq::set writes only its section's coefficients.
 */
#include "fx/amp/amp.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "json/codec.hpp"

// The names stand in the order of the enumerators, so amp_model_names must follow AmpModel, and
// renaming an entry changes the text used in JSON.
template <>
struct json::EnumNames<fx_amp::AmpModel> {
    static constexpr const char* name = "AmpModel";
    static constexpr std::array<const char*, 5> values = fx_amp::amp_model_names;
};
template <>
struct json::EnumNames<fx_amp::Cab> {
    static constexpr const char* name = "Cab";
    static constexpr std::array<const char*, 6> values = fx_amp::cab_names;
};
template <>
struct json::EnumNames<fx_amp::AmpStereo> {
    static constexpr const char* name = "AmpStereo";
    static constexpr std::array<const char*, 3> values = fx_amp::amp_stereo_names;
};

namespace fx_amp {

std::string AmpParams::detail() const {
    const auto m = std::min<std::size_t>(static_cast<std::size_t>(model), amp_model_names.size() - 1);
    const auto c = std::min<std::size_t>(static_cast<std::size_t>(cab), cab_labels.size() - 1);
    // NaN is caught first because clamp lets it through and converting it to int is undefined. A
    // gain of 0.55 gives 55%.
    const double g = std::isnan(gain) ? 0.0 : std::clamp(static_cast<double>(gain), 0.0, 1.0) * 100.0;
    return std::string(amp_model_names[m]) + " \xC2\xB7 " + cab_labels[c] + " \xC2\xB7 gain " +
           std::to_string(static_cast<int>(std::round(g))) + "%";
}

// One field list for both directions: S is const when writing and plain when reading. The order
// here sets the key order and the positions in the array form, and the defaults repeat those in
// AmpParams, so a change to one needs the other.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, AmpParams>
void describe(V& v, S& s) {
    v.def("model", s.model, AmpModel::Crunch);
    v.def("gain", s.gain, 0.5f);
    v.def("bass", s.bass, 0.5f);
    v.def("mid", s.mid, 0.5f);
    v.def("treble", s.treble, 0.5f);
    v.def("presence", s.presence, 0.5f);
    v.def("master", s.master, 0.5f);
    v.def("level_db", s.level_db, 0.0f);
    v.def("bright", s.bright, false);
    v.def("gate_db", s.gate_db, -72.0f);
    v.def("cab", s.cab, Cab::Closed4x12);
    v.def("mic", s.mic, 0.3f);
    v.def("stereo", s.stereo, AmpStereo::Mono);
}

void json_write(json::Out& o, const AmpParams& v) { json::write_record(o, v); }
void json_read(json::In& in, AmpParams& v) { json::read_record(in, v); }

// ---------------------------------------------------------------------------
// Built-in settings

namespace {

using M = AmpModel;
using K = Cab;

// Takes gate, mic and bright in an order of its own and puts them into the members' order;
// level_db is fixed at 0, so the bases set no level of their own.
constexpr fx_presets::Base<AmpParams> row(const char* cat, const char* name, M model, K cab, float gain, float bass,
                                          float mid, float treble, float presence, float master, float gate, float mic,
                                          bool bright, AmpStereo stereo = AmpStereo::Mono) {
    return {cat, name, AmpParams{model, gain, bass, mid, treble, presence, master, 0.0f, bright, gate, cab, mic, stereo}};
}

constexpr fx_presets::Base<AmpParams> bases[] = {
    row("Clean", "Sparkle Clean", M::Clean, K::Open1x12, 0.3f, 0.45f, 0.4f, 0.65f, 0.6f, 0.4f, -72, 0.25f, true),
    row("Clean", "Jazz Clean", M::Clean, K::Open1x12, 0.25f, 0.6f, 0.5f, 0.35f, 0.3f, 0.4f, -72, 0.7f, false),
    row("Clean", "Country Twang", M::Clean, K::Open2x12, 0.4f, 0.4f, 0.45f, 0.7f, 0.7f, 0.5f, -72, 0.2f, false),
    row("Crunch", "British Crunch", M::Crunch, K::Closed4x12, 0.55f, 0.5f, 0.6f, 0.6f, 0.55f, 0.6f, -72, 0.3f, false),
    row("Crunch", "Chimey Crunch", M::Crunch, K::Open2x12, 0.45f, 0.45f, 0.55f, 0.7f, 0.65f, 0.5f, -72, 0.25f, true),
    row("Crunch", "Classic Rock", M::Crunch, K::Closed4x12, 0.7f, 0.55f, 0.65f, 0.6f, 0.55f, 0.7f, -72, 0.35f, false),
    row("Crunch", "Blues Breakup", M::Crunch, K::Open1x12, 0.4f, 0.5f, 0.6f, 0.5f, 0.5f, 0.65f, -72, 0.4f, false),
    row("Lead", "Singing Lead", M::Lead, K::Closed4x12, 0.7f, 0.5f, 0.7f, 0.55f, 0.55f, 0.6f, -72, 0.35f, false),
    row("Lead", "Smooth Lead", M::Lead, K::Closed4x12, 0.6f, 0.55f, 0.65f, 0.4f, 0.4f, 0.5f, -72, 0.6f, false),
    row("Metal", "Modern High Gain", M::Modern, K::Closed4x12, 0.8f, 0.6f, 0.35f, 0.6f, 0.6f, 0.5f, -60, 0.3f, false),
    row("Metal", "Tight Rhythm", M::Modern, K::Closed4x12, 0.7f, 0.45f, 0.5f, 0.6f, 0.65f, 0.45f, -55, 0.3f, false),
    row("Metal", "Low Tuned Chug", M::Modern, K::Closed4x12, 0.9f, 0.5f, 0.3f, 0.7f, 0.7f, 0.5f, -50, 0.25f, false),
    row("Bass", "Round Bass", M::Bass, K::Bass1x15, 0.3f, 0.6f, 0.5f, 0.4f, 0.4f, 0.5f, -72, 0.4f, false),
    row("Bass", "Growl Bass", M::Bass, K::Bass4x10, 0.7f, 0.55f, 0.6f, 0.6f, 0.55f, 0.6f, -72, 0.3f, false),
    row("Bass", "Punchy Bass", M::Bass, K::Bass4x10, 0.45f, 0.55f, 0.55f, 0.55f, 0.5f, 0.5f, -72, 0.35f, false),
    row("Creative", "Wide Double", M::Crunch, K::Closed4x12, 0.6f, 0.5f, 0.6f, 0.6f, 0.55f, 0.6f, -72, 0.3f, false,
        AmpStereo::Double),
};

// Raised knobs are capped at 1, while lowered ones are multiplied and so cannot fall below 0. On
// Low Tuned Chug, More Gain takes 0.9 to 1 where the sum would be 1.05, and Less Gain gives 0.54.
// The first entry keeps the base as it is.
constexpr fx_presets::Variation<AmpParams> variations[] = {
    {"", [](AmpParams&) {}},
    {"More Gain", [](AmpParams& p) { p.gain = std::min(p.gain + 0.15f, 1.0f); }},
    {"Less Gain", [](AmpParams& p) { p.gain *= 0.6f; }},
    {"Dark",
     [](AmpParams& p) {
         p.treble *= 0.6f;
         p.presence *= 0.6f;
     }},
    {"Bright",
     [](AmpParams& p) {
         p.treble = std::min(p.treble + 0.2f, 1.0f);
         p.presence = std::min(p.presence + 0.2f, 1.0f);
     }},
    {"Scooped",
     [](AmpParams& p) {
         p.bass = std::min(p.bass + 0.1f, 1.0f);
         p.mid *= 0.4f;
     }},
    {"Mid Push", [](AmpParams& p) { p.mid = std::min(p.mid + 0.25f, 1.0f); }},
    {"Off Axis", [](AmpParams& p) { p.mic = std::min(p.mic + 0.4f, 1.0f); }},
};

}  // namespace

std::vector<fx_presets::Expanded<AmpParams>> factory_presets() {
    return fx_presets::expand<AmpParams>(bases, variations);
}

// ---------------------------------------------------------------------------
// Filter design

void Bq::set(const Design& ds, double fs) {
    // Keeps the corner off 0 and half the rate, where sin(w) and with it alpha would vanish and
    // leave the poles on the unit circle. At 48 kHz the top is 23520 Hz.
    const double fc = std::clamp(ds.hz, 1.0, 0.49 * fs);
    const double w = 2.0 * std::numbers::pi * fc / fs;
    const double cw = std::cos(w), sw = std::sin(w);
    const bool shelf = ds.kind == 3 || ds.kind == 4;
    // A shelf carries its gain in c, where the other kinds carry Q: {3, 3500, 4, 0} is a 4 dB high
    // shelf, not a filter of Q 4.
    const double q = shelf ? 0.707 : ds.c;
    const double db = shelf ? ds.c : ds.d;
    // The square root of the linear gain, since the bell's centre and the shelf's far end come out
    // at A squared: 6 dB gives A = 1.413 and a gain of 1.995.
    const double A = std::pow(10.0, db / 40.0);
    const double alpha = sw / (2.0 * std::max(q, 0.05));
    double B0, B1, B2, A0, A1, A2;
    switch (ds.kind) {
        case 0:
            B0 = B2 = (1.0 - cw) / 2.0;
            B1 = 1.0 - cw;
            A0 = 1.0 + alpha, A1 = -2.0 * cw, A2 = 1.0 - alpha;
            break;
        case 1:
            B0 = B2 = (1.0 + cw) / 2.0;
            B1 = -(1.0 + cw);
            A0 = 1.0 + alpha, A1 = -2.0 * cw, A2 = 1.0 - alpha;
            break;
        // At 0 dB A is 1 and the two rows are equal, so the bell passes the signal unchanged.
        case 2:
            B0 = 1.0 + alpha * A, B1 = -2.0 * cw, B2 = 1.0 - alpha * A;
            A0 = 1.0 + alpha / A, A1 = -2.0 * cw, A2 = 1.0 - alpha / A;
            break;
        case 3: {
            const double r = 2.0 * std::sqrt(A) * alpha;
            B0 = A * ((A + 1.0) + (A - 1.0) * cw + r);
            B1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cw);
            B2 = A * ((A + 1.0) + (A - 1.0) * cw - r);
            A0 = (A + 1.0) - (A - 1.0) * cw + r;
            A1 = 2.0 * ((A - 1.0) - (A + 1.0) * cw);
            A2 = (A + 1.0) - (A - 1.0) * cw - r;
            break;
        }
        // Low shelf, and also what an unlisted kind gets, so no coefficient is left unset.
        default: {
            const double r = 2.0 * std::sqrt(A) * alpha;
            B0 = A * ((A + 1.0) - (A - 1.0) * cw + r);
            B1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cw);
            B2 = A * ((A + 1.0) - (A - 1.0) * cw - r);
            A0 = (A + 1.0) + (A - 1.0) * cw + r;
            A1 = -2.0 * ((A - 1.0) + (A + 1.0) * cw);
            A2 = (A + 1.0) + (A - 1.0) * cw - r;
            break;
        }
    }
    // Dividing by A0 makes the leading feedback coefficient 1, so it needs no storing.
    b0 = B0 / A0;
    b1 = B1 / A0;
    b2 = B2 / A0;
    a1 = A1 / A0;
    a2 = A2 / A0;
}

// ---------------------------------------------------------------------------
// Tone stack

double bass_taper(double bass) { return (std::pow(10.0, 2.0 * std::clamp(bass, 0.0, 1.0)) - 1.0) / 99.0; }

StackDigital stack_bilinear(const StackCoefs& c, double rate) {
    const double K = 2.0 * rate, K2 = K * K, K3 = K2 * K;
    // Puts s = K(1 - 1/z)/(1 + 1/z) into a cubic and multiplies out by (1 + 1/z) cubed, which
    // gives the 1, 3, 3, 1 pattern. At 0 Hz the K terms cancel and the four outputs add up to 8
    // x[0].
    const auto bil = [&](const double* x, std::array<double, 4>& y) {
        y[0] = x[0] + x[1] * K + x[2] * K2 + x[3] * K3;
        y[1] = 3 * x[0] + x[1] * K - x[2] * K2 - 3 * x[3] * K3;
        y[2] = 3 * x[0] - x[1] * K - x[2] * K2 + 3 * x[3] * K3;
        y[3] = x[0] - x[1] * K + x[2] * K2 - x[3] * K3;
    };
    std::array<double, 4> b{}, a{};
    bil(c.data(), b);
    bil(c.data() + 4, a);
    StackDigital d;
    for (std::size_t i = 0; i < 4; ++i) {
        d.B[i] = b[i] / a[0];
        d.A[i] = a[i] / a[0];
    }
    return d;
}

// Here l is the bass after bass_taper, not the knob itself. The constant terms k[0] = 0 and k[4] =
// 1 mean that the stack passes nothing at 0 Hz, whatever the knobs.
StackCoefs stack_analog(const StackParts& p, double l, double m, double t) {
    const double C1 = p[0], C2 = p[1], C3 = p[2], R1 = p[3], R2 = p[4], R3 = p[5], R4 = p[6];
    const double m2 = m * m;
    StackCoefs k{};
    k[0] = 0.0;
    k[1] = t * C1 * R1 + m * C3 * R3 + l * (C1 * R2 + C2 * R2) + (C1 * R3 + C2 * R3);
    k[2] = t * (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4) - m2 * (C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3) +
           m * (C1 * C3 * R1 * R3 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3) +
           l * (C1 * C2 * R1 * R2 + C1 * C2 * R2 * R4 + C1 * C3 * R2 * R4) + l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3) +
           (C1 * C2 * R1 * R3 + C1 * C2 * R3 * R4 + C1 * C3 * R3 * R4);
    const double C123 = C1 * C2 * C3;
    k[3] = l * m * (C123 * R1 * R2 * R3 + C123 * R2 * R3 * R4) - m2 * (C123 * R1 * R3 * R3 + C123 * R3 * R3 * R4) +
           m * (C123 * R1 * R3 * R3 + C123 * R3 * R3 * R4) + t * C123 * R1 * R3 * R4 - t * m * C123 * R1 * R3 * R4 +
           t * l * C123 * R1 * R2 * R4;
    k[4] = 1.0;
    k[5] = (C1 * R1 + C1 * R3 + C2 * R3 + C2 * R4 + C3 * R4) + m * C3 * R3 + l * (C1 * R2 + C2 * R2);
    k[6] = m * (C1 * C3 * R1 * R3 - C2 * C3 * R3 * R4 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3) +
           l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3) - m2 * (C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3) +
           l * (C1 * C3 * R2 * R4 + C1 * C2 * R1 * R2 + C1 * C2 * R2 * R4 + C2 * C3 * R2 * R4) +
           (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4 + C1 * C2 * R3 * R4 + C1 * C2 * R1 * R3 + C1 * C3 * R3 * R4 +
            C2 * C3 * R3 * R4);
    k[7] = l * m * (C123 * R1 * R2 * R3 + C123 * R2 * R3 * R4) - m2 * (C123 * R1 * R3 * R3 + C123 * R3 * R3 * R4) +
           m * (C123 * R3 * R3 * R4 + C123 * R1 * R3 * R3 - C123 * R1 * R3 * R4) + l * C123 * R1 * R2 * R4 +
           C123 * R1 * R3 * R4;
    return k;
}

double stack_norm(const StackParts& parts) {
    // 1/11 is bass_taper(0.5), (10 - 1) / 99, written out for the centred knob.
    const StackCoefs k = stack_analog(parts, 1.0 / 11.0, 0.5, 0.5);
    double sum = 0.0;
    for (int i = 0; i < 30; ++i) {
        // Thirty points with equal ratios between them, from 200 Hz at i = 0 to 2000 Hz at i = 29,
        // so that low and high octaves weigh alike.
        const double w = 2.0 * std::numbers::pi * 200.0 * std::pow(10.0, i / 29.0);
        const double w2 = w * w, w3 = w2 * w;
        // Magnitude at s = jw: even powers of w make the real part, odd powers the imaginary one.
        const double num = std::hypot(k[0] - k[2] * w2, k[1] * w - k[3] * w3);
        const double den = std::max(std::hypot(k[4] - k[6] * w2, k[5] * w - k[7] * w3), 1e-300);
        sum += (num / den) * (num / den);
    }
    // The inverse of the root mean square gain, so multiplying by it brings that mean to 1.
    return 1.0 / std::sqrt(sum / 30.0);
}

}  // namespace fx_amp
