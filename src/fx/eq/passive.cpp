/*
 * Turns the settings of the passive EQ into a short chain of filter sections, runs stereo audio
 * through them, and holds the settings' file form and built-in presets. design is the one source
 * of the curve: response_db multiplies the magnitudes of its sections, and process copies its
 * coefficients into the banks of both channels. process redesigns only when the settings differ
 * from those last designed for. After the filters come the drive stage and then the output gain.
 * The presets start as compact rows in real units, and variants then shift a few settings within
 * limits.
 */
#include "fx/eq/passive.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "json/codec.hpp"

template <>
struct json::EnumNames<fx_master::PassiveModel> {
    static constexpr const char* name = "PassiveModel";
    static constexpr std::array<const char*, 2> values = fx_master::passive_model_names;
};

namespace fx_master {

namespace {

template <std::size_t N>
float step(const std::array<float, N>& table, std::uint32_t i) {
    return table[std::min<std::size_t>(i, N - 1)];
}

}  // namespace

// Sections are appended in a fixed order, and a stage at rest adds none. The Program model uses at
// most five. The Massive model uses at most ten, four shelves of two sections each plus both pass
// filters, which is exactly MAX_SECTIONS. add checks no bounds, so a further stage needs a larger
// array.
PassiveEqParams::Design PassiveEqParams::design(double fs) const {
    Design d;
    auto add = [&]() -> Bq& { return d.sections[d.count++]; };
    if (model == PassiveModel::Program) {
        const double fL = step(passive_low_hz, low_hz), fM = step(passive_mid_hz, mid_hz);
        const double fH = step(passive_high_hz, high_hz), fC = step(passive_cut_hz, cut_hz);
        // The 0 to 10 knobs become dB here: a full boost asks for 13.5 dB, a full attenuation for
        // -12 dB. The two shelves sit at different frequencies, 78 and 300 Hz for a setting of 60
        // Hz, so using both does not cancel out but leaves a dip between them.
        if (low_boost > 0) Bq::shelf_s(add(), false, fs, 1.3 * fL, 1.35 * std::min(low_boost, 10.0f), 0.8);
        if (low_atten > 0) Bq::shelf_s(add(), false, fs, 5.0 * fL, -1.2 * std::min(low_atten, 10.0f), 0.4);
        if (std::fabs(mid_db) > 0.01f) Bq::peaking(add(), fs, fM, held(mid_db, -10.0f, 10.0f, 0.0f), 0.9);
        if (high_boost > 0) {
            const double bw = held(high_bw, 0.0f, 1.0f, 0.0f);
            // The last argument falls from 2.4 at bandwidth 0 to 2.4 * 5 / 24 = 0.5 at 1; the
            // default of 0.5 gives about 1.1.
            Bq::peaking(add(), fs, fH, 1.6 * std::min(high_boost, 10.0f), 2.4 * std::pow(5.0 / 24.0, bw));
        }
        if (high_atten > 0) Bq::shelf_s(add(), true, fs, fC / 2.0, -1.6 * std::min(high_atten, 10.0f), 0.5);
        return d;
    }
    for (const MassiveBand& b : bands) {
        // Written as a negated test so that a NaN gain skips the band too.
        if (!(std::fabs(b.gain_db) >= 0.01f)) continue;
        const double g = held(b.gain_db, -20.0f, 20.0f, 0.0f), wd = held(b.width, 0.0f, 1.0f, 0.0f);
        if (b.shelf) {
            const bool high = b.hz > 1000.0f;
            Bq::shelf_s(add(), high, fs, b.hz, g, (1.0 - wd) * 0.6 + 0.35);
            // A small bell of opposite sign beside the shelf: a high shelf of +2 dB at 12 kHz gets
            // -0.24 dB at 6.6 kHz, and a low shelf at 60 Hz gets its bell at 114 Hz.
            Bq::peaking(add(), fs, (high ? 0.55 : 1.9) * b.hz, -0.12 * g, 1.2);
        } else {
            // 4.0 at width 0, about 1.26 at 0.5 and 0.4 at 1, so equal steps of width change the
            // value by equal ratios.
            Bq::peaking(add(), fs, b.hz, g, 4.0 * std::pow(0.1, wd));
        }
    }
    if (hpf_hz > 19.0f) Bq::highpass(add(), fs, hpf_hz, 0.6);
    if (lpf_hz > 999.0f) Bq::lowpass(add(), fs, lpf_hz, 0.6);
    return d;
}

double PassiveEqParams::response_db(double fs, double hz) const {
    const Design d = design(fs);
    double m = 1.0;
    // Sections run in series, so their linear magnitudes multiply. The floor of 1e-9 below keeps
    // the logarithm finite and stops the filter part at -180 dB.
    for (std::size_t i = 0; i < d.count; ++i) m *= d.sections[i].magnitude(fs, hz);
    return 20.0 * std::log10(std::max(m, 1e-9)) + out_db;
}

std::string PassiveEqParams::detail() const {
    char buf[160];
    int n;
    if (model == PassiveModel::Massive)
        n = std::snprintf(buf, sizeof buf, "Massive \xC2\xB7 %+.1f %+.1f %+.1f %+.1f", double(bands[0].gain_db),
                          double(bands[1].gain_db), double(bands[2].gain_db), double(bands[3].gain_db));
    else
        n = std::snprintf(buf, sizeof buf, "Program EQ \xC2\xB7 low %.0f Hz +%.1f/-%.1f, high %.0fk +%.1f",
                          double(step(passive_low_hz, low_hz)), double(low_boost), double(low_atten),
                          double(step(passive_high_hz, high_hz)) / 1000.0, double(high_boost));
    return std::string(buf, static_cast<std::size_t>(std::max(n, 0)));
}

// Leaves designed false, so the first block designs the filters whatever its settings.
PassiveEqState PassiveEqState::make(std::uint32_t sample_rate) {
    PassiveEqState s;
    s.fs = static_cast<double>(sample_rate);
    return s;
}

void PassiveEqState::process(const PassiveEqParams& p, float* left, float* right, std::size_t n) {
    // The comparison covers the whole record, so a move of drive or output gain redesigns too; the
    // coefficients then come out the same and the filter memory is kept.
    if (!designed || !(p == designed_for)) {
        const auto d = p.design(fs);
        for (auto& bank_c : bank)
            for (std::size_t i = 0; i < d.count; ++i) {
                Bq& q = bank_c[i];
                const Bq& s = d.sections[i];
                if (i >= active) q.s1 = q.s2 = 0.0;  // a slot coming into use starts from rest
                // Only the coefficients are copied. Sections already in use keep s1 and s2, so the
                // sound carries on through a change of settings.
                q.b0 = s.b0;
                q.b1 = s.b1;
                q.b2 = s.b2;
                q.a1 = s.a1;
                q.a2 = s.a2;
            }
        // Updated after both banks are done, since the reset test above needs the old count for
        // each channel.
        active = d.count;
        designed_for = p;
        designed = true;
    }
    const double gain = std::pow(10.0, static_cast<double>(p.out_db) / 20.0);
    const double d = held(p.drive, 0.0f, 1.0f, 0.0f);
    // Drive sets both an offset b, which makes the curve asymmetric, and a gain k into tanh: the
    // default of 0.2 gives b = 0.016 and k = 1.4.
    const double b = 0.08 * d, k = 1.0 + 2.0 * d, tb = std::tanh(b);
    // The slope of tanh(b + k * y) at y = 0. Dividing by it gives quiet signals unit gain, so
    // drive bends loud peaks rather than raising the level.
    const double norm = (1.0 - tb * tb) * k;
    float* io[2] = {left, right};
    for (std::size_t c = 0; c < 2; ++c) {
        auto& secs = bank[c];
        float* x = io[c];
        for (std::size_t i = 0; i < n; ++i) {
            double y = x[i];
            for (std::size_t s = 0; s < active; ++s) y = secs[s].process(y);
            // Subtracting tb maps silence to zero instead of a constant offset. At zero drive the
            // stage is skipped and the path stays linear.
            if (d > 0.0) y = (1.0 - d) * y + d * (std::tanh(b + k * y) - tb) / norm;
            x[i] = static_cast<float>(gain * y);
        }
    }
}

// ---------------------------------------------------------------------------
// Settings in files: a member left out (by an earlier build) takes the
// value of a new record.

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, MassiveBand>
void describe(V& v, S& s) {
    v.def("hz", s.hz, json::defaults<MassiveBand>().hz);
    v.def("gain_db", s.gain_db, json::defaults<MassiveBand>().gain_db);
    v.def("width", s.width, json::defaults<MassiveBand>().width);
    v.def("shelf", s.shelf, json::defaults<MassiveBand>().shelf);
}

// The constraint strips const, so one list matches both a record being filled and a const one
// being written. The key strings are the stored form: under a changed key, a value in an existing
// file would no longer be found and the default would apply.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, PassiveEqParams>
void describe(V& v, S& s) {
    v.def("model", s.model, json::defaults<PassiveEqParams>().model);
    v.def("low_hz", s.low_hz, json::defaults<PassiveEqParams>().low_hz);
    v.def("low_boost", s.low_boost, json::defaults<PassiveEqParams>().low_boost);
    v.def("low_atten", s.low_atten, json::defaults<PassiveEqParams>().low_atten);
    v.def("mid_hz", s.mid_hz, json::defaults<PassiveEqParams>().mid_hz);
    v.def("mid_db", s.mid_db, json::defaults<PassiveEqParams>().mid_db);
    v.def("high_hz", s.high_hz, json::defaults<PassiveEqParams>().high_hz);
    v.def("high_boost", s.high_boost, json::defaults<PassiveEqParams>().high_boost);
    v.def("high_bw", s.high_bw, json::defaults<PassiveEqParams>().high_bw);
    v.def("cut_hz", s.cut_hz, json::defaults<PassiveEqParams>().cut_hz);
    v.def("high_atten", s.high_atten, json::defaults<PassiveEqParams>().high_atten);
    v.def("bands", s.bands, json::defaults<PassiveEqParams>().bands);
    v.def("hpf_hz", s.hpf_hz, json::defaults<PassiveEqParams>().hpf_hz);
    v.def("lpf_hz", s.lpf_hz, json::defaults<PassiveEqParams>().lpf_hz);
    v.def("drive", s.drive, json::defaults<PassiveEqParams>().drive);
    v.def("out_db", s.out_db, json::defaults<PassiveEqParams>().out_db);
}

void json_write(json::Out& o, const PassiveEqParams& v) { json::write_record(o, v); }
void json_read(json::In& in, PassiveEqParams& v) { json::read_record(in, v); }

// ---------------------------------------------------------------------------
// Built-in settings

namespace {

struct EqRow {
    const char* category;
    const char* name;
    PassiveEqParams settings;
};

// Exact comparison works because presets and tables use the same whole numbers, which float holds
// exactly. A frequency not in the table becomes index 0: among the mid frequencies 700 gives index
// 3, but 750 would give 0, which is 200 Hz.
template <std::size_t N>
std::uint32_t index_of(const std::array<float, N>& table, float hz) {
    for (std::size_t i = 0; i < N; ++i)
        if (table[i] == hz) return static_cast<std::uint32_t>(i);
    return 0;
}

PassiveEqParams program(float low, float lb, float la, float mid, float md, float high, float hb, float bw, float cut,
                        float ha, float drive) {
    PassiveEqParams p;
    p.low_hz = index_of(passive_low_hz, low);
    p.low_boost = lb;
    p.low_atten = la;
    p.mid_hz = index_of(passive_mid_hz, mid);
    p.mid_db = md;
    p.high_hz = index_of(passive_high_hz, high);
    p.high_boost = hb;
    p.high_bw = bw;
    p.cut_hz = index_of(passive_cut_hz, cut);
    p.high_atten = ha;
    p.drive = drive;
    return p;
}

struct Mb {
    float hz, db, width;
    bool shelf;
};

// An hpf of 0 leaves the high-pass out, and lpf_hz keeps its default of 0, so the low-pass is out
// as well.
PassiveEqParams massive(Mb b1, Mb b2, Mb b3, Mb b4, float hpf, float drive) {
    PassiveEqParams p;
    p.model = PassiveModel::Massive;
    const Mb bs[4] = {b1, b2, b3, b4};
    for (std::size_t i = 0; i < 4; ++i) p.bands[i] = {bs[i].hz, bs[i].db, bs[i].width, bs[i].shelf};
    p.hpf_hz = hpf;
    p.drive = drive;
    return p;
}

bool is_massive(const PassiveEqParams& p) { return p.model == PassiveModel::Massive; }

// Raised values are limited to the ranges design works with: under More a low boost of 8 becomes
// 10, not 11.2. Halving needs no limit. On the Massive model Brighter and Darker move the fourth
// band, which is a high shelf in all the built-in rows.
const preset_variants::Variant<PassiveEqParams> kEqVariants[] = {
    {"", nullptr},
    {"More",
     [](PassiveEqParams& p) {
         if (is_massive(p)) {
             for (auto& b : p.bands) b.gain_db = std::clamp(b.gain_db * 1.4f, -20.0f, 20.0f);
             return;
         }
         for (float* x : {&p.low_boost, &p.low_atten, &p.high_boost, &p.high_atten}) *x = std::min(*x * 1.4f, 10.0f);
         p.mid_db = std::clamp(p.mid_db * 1.4f, -10.0f, 10.0f);
     }},
    {"Less",
     [](PassiveEqParams& p) {
         if (is_massive(p)) {
             for (auto& b : p.bands) b.gain_db *= 0.5f;
             return;
         }
         for (float* x : {&p.low_boost, &p.low_atten, &p.mid_db, &p.high_boost, &p.high_atten}) *x *= 0.5f;
     }},
    {"Driven", [](PassiveEqParams& p) { p.drive = std::min(p.drive + 0.35f, 1.0f); }},
    {"Clean", [](PassiveEqParams& p) { p.drive = 0.0f; }},
    {"Brighter",
     [](PassiveEqParams& p) {
         if (is_massive(p))
             p.bands[3].gain_db = std::min(p.bands[3].gain_db + 2.0f, 20.0f);
         else
             p.high_boost = std::min(p.high_boost + 2.0f, 10.0f);
     }},
    {"Darker",
     [](PassiveEqParams& p) {
         if (is_massive(p))
             p.bands[3].gain_db = std::max(p.bands[3].gain_db - 2.0f, -20.0f);
         else
             p.high_atten = std::min(p.high_atten + 2.0f, 10.0f);
     }},
    {"Louder", [](PassiveEqParams& p) { p.out_db = std::min(p.out_db + 2.0f, 12.0f); }},
};

}  // namespace

std::vector<PassivePreset> passive_factory_presets() {
    // clang-format off
    const EqRow bases[] = {
        {"Mastering", "Low End Trick", program(30, 4, 3, 700, 0, 10000, 2, 0.6f, 10000, 0, 0.2f)},
        {"Mastering", "Master Air", massive({60, 0, 0.6f, true}, {400, 0, 0.5f, false}, {2500, 0, 0.5f, false}, {16000, 2.5f, 0.6f, true}, 0, 0.2f)},
        {"Mastering", "Mastering Polish", massive({40, 1.5f, 0.6f, true}, {300, -1, 0.5f, false}, {3000, 0.5f, 0.5f, false}, {14000, 1.5f, 0.6f, true}, 18, 0.15f)},
        {"Mastering", "Program Sheen", program(60, 0, 0, 700, 0, 16000, 3, 0.8f, 20000, 0, 0.2f)},
        {"Mix Bus", "Mix Bus Warmth", program(60, 3, 0, 500, -1, 10000, 1, 0.5f, 10000, 0, 0.35f)},
        {"Mix Bus", "Mix Bus Open", massive({80, 1, 0.6f, true}, {500, -1, 0.5f, false}, {3000, 1, 0.5f, false}, {12000, 2, 0.6f, true}, 0, 0.2f)},
        {"Vocals", "Vocal Air", program(100, 0, 3, 700, 0, 12000, 4, 0.7f, 20000, 0, 0.2f)},
        {"Vocals", "Vocal Body", program(100, 2, 0, 300, 2, 8000, 2, 0.5f, 10000, 0, 0.25f)},
        {"Drums", "Kick Thump", program(60, 6, 4, 500, -3, 10000, 1, 0.5f, 10000, 0, 0.3f)},
        {"Drums", "Drum Bus Color", massive({70, 2, 0.6f, true}, {450, -2, 0.5f, false}, {4000, 1.5f, 0.5f, false}, {12000, 2, 0.6f, true}, 0, 0.4f)},
        {"Drums", "Cymbal Tame", program(60, 0, 0, 700, 0, 10000, 0.5f, 0.5f, 10000, 4, 0.2f)},
        {"Bass", "Bass Weight", program(30, 5, 0, 700, 2, 10000, 0, 0.5f, 10000, 0, 0.3f)},
        {"Bass", "Bass Definition", massive({50, 2, 0.6f, true}, {250, -3, 0.5f, false}, {1200, 2.5f, 0.5f, false}, {12000, 0, 0.6f, true}, 25, 0.25f)},
        {"Instruments", "Piano Glow", program(100, 2, 0, 700, 0, 10000, 3, 0.5f, 20000, 0, 0.25f)},
        {"Instruments", "Guitar Presence", massive({100, -1, 0.6f, true}, {400, -2, 0.5f, false}, {2500, 3, 0.5f, false}, {10000, 1, 0.6f, true}, 0, 0.2f)},
        {"Instruments", "Strings Silk", program(60, 0, 0, 700, 0, 12000, 3, 0.9f, 10000, 2, 0.2f)},
    };
    // clang-format on
    return preset_variants::expand(bases, kEqVariants);
}

}  // namespace fx_master
