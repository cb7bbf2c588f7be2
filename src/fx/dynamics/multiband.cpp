/*
 * Splits stereo audio into four bands, compresses each one and sums them again, and also holds the
 * settings' file form, slot summary and built-in presets. Each block first brings the settings
 * into range, redesigns the filters if a split moved, and then works sample by sample on the
 * buffers in place. Filter memories and band envelopes carry over from block to block in
 * MultibandState, so blocks must arrive in order and one state serves one stream. The deepest
 * reduction of each band is published at the end of a block, and gain_reduction reads it from
 * there.
 */
#include "fx/dynamics/multiband.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "json/codec.hpp"

namespace fx_master {

namespace {

// One over the square root of two, the Butterworth Q. Two such second-order sections in series
// make one fourth-order Linkwitz-Riley slope, which is why each filter below is designed and run
// in pairs.
constexpr double Q_LR = 0.70710678118654752440;

// Appends whole hertz below 1000 and kilohertz with one decimal from there up: 120 gives "120" and
// 1000 gives "1.0k". The choice is made before rounding, so 999.7 gives "1000".
void split_text(std::string& s, float f) {
    char buf[32];
    const int n = f < 1000.0f ? std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(f))
                              : std::snprintf(buf, sizeof buf, "%.1fk", static_cast<double>(f) / 1000.0);
    s.append(buf, static_cast<std::size_t>(std::max(n, 0)));
}

}  // namespace

std::string MultibandParams::detail() const {
    std::string s;
    split_text(s, split_hz[0]);
    s += " / ";
    split_text(s, split_hz[1]);
    s += " / ";
    split_text(s, split_hz[2]);
    s += " Hz";
    return s;
}

// Only the rate is set here. The filters are designed by the first process call, so fs has to be
// right before then: later redesigns are triggered by the splits, not by the rate.
MultibandState MultibandState::make(std::uint32_t sample_rate) {
    MultibandState s;
    s.fs = static_cast<double>(sample_rate);
    return s;
}

float MultibandState::gain_reduction() const {
    return std::min({published[0], published[1], published[2], published[3], 0.0f});
}

void MultibandState::process(const MultibandParams& p, float* left, float* right, std::size_t n) {
    // Each split at least 1.5 times the one below. A split that is not a
    // number takes the bottom of its range.
    const float f0 = std::isnan(p.split_hz[0]) ? 30.0f : std::clamp(p.split_hz[0], 30.0f, 2000.0f);
    // A split too close to its lower neighbour is pushed up: 100 and 120 Hz become 100 and 150.
    // The ranges cannot cross, as std::clamp requires, since 1.5 times 2000 is below 8000 and 1.5
    // times 8000 is below 18000.
    const float f1 = std::isnan(p.split_hz[1]) ? 1.5f * f0 : std::clamp(p.split_hz[1], 1.5f * f0, 8000.0f);
    const float f2 = std::isnan(p.split_hz[2]) ? 1.5f * f1 : std::clamp(p.split_hz[2], 1.5f * f1, 18000.0f);
    // A new state holds zeros here and f0 is at least 30, so the first block designs the filters.
    // NaN has been replaced by now; left in, it would compare unequal and force a redesign on
    // every block.
    if (designed[0] != f0 || designed[1] != f1 || designed[2] != f2) {
        const double f[3] = {f0, f1, f2};
        // A low-pass and a high-pass pair at the same frequency add up to an all-pass. It delays
        // one side of the tree just as the other side's split does.
        for (auto& br : branch) {
            for (std::size_t k = 0; k < 2; ++k) {
                Bq::lowpass(br[k], fs, f[2], Q_LR);
                Bq::highpass(br[2 + k], fs, f[2], Q_LR);
                Bq::lowpass(br[4 + k], fs, f[0], Q_LR);
                Bq::highpass(br[6 + k], fs, f[0], Q_LR);
            }
        }
        // The order is that of the tree: the middle split comes first, then the low one and the
        // high one. process relies on these positions when it indexes the twelve sections.
        const double at[3] = {f[1], f[0], f[2]};
        for (auto& sp : split)
            for (std::size_t pair = 0; pair < 3; ++pair)
                for (std::size_t k = 0; k < 2; ++k) {
                    Bq::lowpass(sp[pair * 4 + k], fs, at[pair], Q_LR);
                    Bq::highpass(sp[pair * 4 + 2 + k], fs, at[pair], Q_LR);
                }
        designed = {f0, f1, f2};
    }

    // One-pole smoothing factors per sample: 10 ms at 48 kHz gives exp(-1/480), about 0.998.
    // std::fmax returns its other argument for NaN, so a bad time falls back to the floor instead
    // of spoiling the envelope.
    const double a = std::exp(-1.0 / (fs * std::fmax(static_cast<double>(p.attack_ms), 0.1) * 0.001));
    const double r = std::exp(-1.0 / (fs * std::fmax(static_cast<double>(p.release_ms), 1.0) * 0.001));
    // Solo has to be known for all bands before any level is set, because one soloed band silences
    // those that are not.
    bool any_solo = false;
    for (const auto& b : p.bands) any_solo = any_solo || b.solo;
    std::array<double, 4> level{}, slope{}, threshold{};
    std::array<bool, 4> active{};
    std::array<double, 4> deepest{};
    for (std::size_t k = 0; k < 4; ++k) {
        const MbBand& b = p.bands[k];
        // Band and output gains are held to the editor's range.
        level[k] = b.mute || (any_solo && !b.solo) ? 0.0 : std::pow(10.0, held(b.gain_db, -18.0f, 18.0f, 0.0f) / 20.0);
        // NaN fails the ratio comparison, and an infinite ratio or a threshold that is not finite
        // also turns compression off. The band then passes at its level alone.
        active[k] = b.ratio > 1.001f && std::isfinite(b.ratio) && std::isfinite(b.threshold_db);
        // Decibels of reduction per decibel over the threshold: a ratio of 4 gives 0.75, leaving
        // 0.25 dB of rise.
        slope[k] = active[k] ? 1.0 - 1.0 / static_cast<double>(b.ratio) : 0.0;
        threshold[k] = b.threshold_db;
    }
    const double g_out = std::pow(10.0, held(p.out_db, -18.0f, 18.0f, 0.0f) / 20.0);

    for (std::size_t i = 0; i < n; ++i) {
        double band[4][2];
        const double in[2] = {left[i], right[i]};
        for (std::size_t c = 0; c < 2; ++c) {
            auto& sp = split[c];
            auto& br = branch[c];
            const double x = in[c];
            // The middle split feeds two branches, low and high, each through two sections in
            // series.
            const double lo = sp[1].process(sp[0].process(x));
            const double hi = sp[3].process(sp[2].process(x));
            // The low branch gets the all-pass of the high split before its own split, and the
            // high branch gets that of the low split. All four bands then carry the same phase
            // shift and sum to a flat response at equal gains. Without this step there would be
            // dips or bumps around the outer splits.
            const double lo2 = br[1].process(br[0].process(lo)) + br[3].process(br[2].process(lo));
            band[0][c] = sp[5].process(sp[4].process(lo2));
            band[1][c] = sp[7].process(sp[6].process(lo2));
            const double hi2 = br[5].process(br[4].process(hi)) + br[7].process(br[6].process(hi));
            band[2][c] = sp[9].process(sp[8].process(hi2));
            band[3][c] = sp[11].process(sp[10].process(hi2));
        }
        double out[2] = {0.0, 0.0};
        for (std::size_t k = 0; k < 4; ++k) {
            double g = level[k];
            if (active[k]) {
                // The louder channel drives the one envelope of the band, so both channels get the
                // same gain and the stereo image does not shift.
                const double x = std::max(std::fabs(band[k][0]), std::fabs(band[k][1]));
                env[k] = x + (env[k] - x) * (env[k] < x ? a : r);
                // The floor of 1e-12, or -240 dB, keeps the logarithm finite in silence.
                const double over = 20.0 * std::log10(std::max(env[k], 1e-12)) - threshold[k];
                double red;
                // The knee is 6 dB wide. With a slope of 0.75, a level right at the threshold is
                // reduced by 0.75 * 9 / 12, about 0.56 dB. At 3 dB over, the curve gives slope *
                // 3, the same as the straight line, so there is no step.
                if (over <= -3.0)
                    red = 0.0;
                else if (over >= 3.0)
                    red = -slope[k] * over;
                else
                    red = -slope[k] * (over + 3.0) * (over + 3.0) / 12.0;
                reduction[k] = red;
                // The argument order matters: std::min keeps its first argument when red is NaN,
                // so the published meter stays a number.
                deepest[k] = std::min(deepest[k], red);
                g *= std::pow(10.0, red / 20.0);
            }
            out[0] += band[k][0] * g;
            out[1] += band[k][1] * g;
        }
        left[i] = static_cast<float>(g_out * out[0]);
        right[i] = static_cast<float>(g_out * out[1]);
    }
    for (std::size_t k = 0; k < 4; ++k) {
        published[k] = static_cast<float>(deepest[k]);
        // A band that stops compressing forgets its envelope, so it starts from silence when
        // compression returns.
        if (!active[k]) env[k] = reduction[k] = 0.0;
        // An envelope that is not finite would feed itself for good, so it is cleared before the
        // next block.
        if (!std::isfinite(env[k])) env[k] = 0.0;
    }
    for (auto& ch : branch)
        for (auto& q : ch) q.flush();
    for (auto& ch : split)
        for (auto& q : ch) q.flush();
}

// ---------------------------------------------------------------------------
// Settings in files: a member left out (by an earlier build) takes the
// value of a new record.

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, MbBand>
void describe(V& v, S& s) {
    // Defaults are read from a new record, so they follow the initialisers in MbBand. The key
    // strings are the file format and must stay as they are for saved settings to be found.
    v.def("gain_db", s.gain_db, json::defaults<MbBand>().gain_db);
    v.def("threshold_db", s.threshold_db, json::defaults<MbBand>().threshold_db);
    v.def("ratio", s.ratio, json::defaults<MbBand>().ratio);
    v.def("solo", s.solo, json::defaults<MbBand>().solo);
    v.def("mute", s.mute, json::defaults<MbBand>().mute);
}

// S may be const or not, so one list of members can serve both writing and reading.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, MultibandParams>
void describe(V& v, S& s) {
    v.def("split_hz", s.split_hz, json::defaults<MultibandParams>().split_hz);
    v.def("bands", s.bands, json::defaults<MultibandParams>().bands);
    v.def("attack_ms", s.attack_ms, json::defaults<MultibandParams>().attack_ms);
    v.def("release_ms", s.release_ms, json::defaults<MultibandParams>().release_ms);
    v.def("out_db", s.out_db, json::defaults<MultibandParams>().out_db);
}

void json_write(json::Out& o, const MultibandParams& v) { json::write_record(o, v); }
void json_read(json::In& in, MultibandParams& v) { json::read_record(in, v); }

// ---------------------------------------------------------------------------
// Built-in settings

namespace {

struct Row {
    const char* category;
    const char* name;
    MultibandParams settings;
};

struct B {
    float level, threshold, ratio;
};

// Bands run from low to high. Solo and mute keep their defaults, so a preset starts with neither.
MultibandParams mb(float s0, float s1, float s2, float attack, float release, float out, B b1, B b2, B b3, B b4) {
    MultibandParams p;
    p.split_hz = {s0, s1, s2};
    p.attack_ms = attack;
    p.release_ms = release;
    p.out_db = out;
    const B bs[4] = {b1, b2, b3, b4};
    for (std::size_t k = 0; k < 4; ++k) {
        p.bands[k].gain_db = bs[k].level;
        p.bands[k].threshold_db = bs[k].threshold;
        p.bands[k].ratio = bs[k].ratio;
    }
    return p;
}

// The empty name with a null function stands for the unchanged base. The other entries shift its
// values and hold them within limits.
const preset_variants::Variant<MultibandParams> kVariants[] = {
    {"", nullptr},
    {"Harder",
     [](MultibandParams& p) {
         for (auto& b : p.bands) {
             b.threshold_db = std::max(b.threshold_db - 3.0f, -60.0f);
             // A band at ratio 1 becomes 1.5, so Harder also starts compression in bands the base
             // left alone.
             b.ratio = std::min(b.ratio * 1.5f, 20.0f);
         }
     }},
    {"Lighter",
     [](MultibandParams& p) {
         for (auto& b : p.bands) {
             b.threshold_db = std::min(b.threshold_db + 3.0f, 0.0f);
             // Only the part above 1 is halved: 3 becomes 2, and 1 stays 1, so the ratio cannot
             // fall below 1.
             b.ratio = (b.ratio - 1.0f) * 0.5f + 1.0f;
         }
     }},
    {"Faster",
     [](MultibandParams& p) {
         // The floor matches the shortest attack process accepts.
         p.attack_ms = std::max(p.attack_ms * 0.4f, 0.1f);
         p.release_ms = std::max(p.release_ms * 0.5f, 5.0f);
     }},
    {"Slower",
     [](MultibandParams& p) {
         p.attack_ms = std::min(p.attack_ms * 2.0f, 200.0f);
         p.release_ms = std::min(p.release_ms * 2.0f, 2000.0f);
     }},
    {"Warmer",
     [](MultibandParams& p) {
         // Low and high bands move in opposite directions to tilt the balance. In Radio Band the
         // top band already sits at -18 and stays there.
         p.bands[0].gain_db = std::min(p.bands[0].gain_db + 1.5f, 18.0f);
         p.bands[3].gain_db = std::max(p.bands[3].gain_db - 1.0f, -18.0f);
     }},
    {"Brighter",
     [](MultibandParams& p) {
         p.bands[3].gain_db = std::min(p.bands[3].gain_db + 1.5f, 18.0f);
         p.bands[0].gain_db = std::max(p.bands[0].gain_db - 0.5f, -18.0f);
     }},
    {"Louder", [](MultibandParams& p) { p.out_db = std::min(p.out_db + 2.0f, 18.0f); }},
};

}  // namespace

// Each mb call takes the three splits, attack, release and output gain, then level, threshold and
// ratio for each band. The splits in every row are in range and more than 1.5 times apart, so
// process uses them as written.
std::vector<MultibandPreset> multiband_factory_presets() {
    // clang-format off
    const Row bases[] = {
        {"Mastering", "Gentle Master", mb(120, 1000, 6000, 20, 200, 1, {0, -20, 1.5f}, {0, -20, 1.3f}, {0, -20, 1.3f}, {0, -22, 1.5f})},
        {"Mastering", "Tight Low End Master", mb(100, 800, 6000, 10, 150, 1, {0, -24, 3}, {0, -20, 1.3f}, {0, -20, 1.2f}, {0, -20, 1.2f})},
        {"Mastering", "Smooth Highs Master", mb(120, 1000, 5000, 5, 100, 0.5f, {0, -20, 1.2f}, {0, -20, 1.2f}, {0, -22, 1.8f}, {0, -26, 2.5f})},
        {"Mastering", "Loud Master", mb(120, 1000, 6000, 10, 120, 3, {1, -24, 2.5f}, {0, -22, 2}, {0.5f, -22, 2}, {1, -24, 2.5f})},
        {"Mix Bus", "Mix Glue", mb(150, 1500, 7000, 20, 250, 1, {0, -18, 1.8f}, {0, -18, 1.8f}, {0, -18, 1.8f}, {0, -18, 1.8f})},
        {"Mix Bus", "Mix Polish", mb(120, 1200, 8000, 15, 200, 0.5f, {0.5f, -20, 1.5f}, {-0.5f, -20, 1.5f}, {0.5f, -20, 1.5f}, {1, -22, 1.5f})},
        {"Drums", "Drum Bus Punch", mb(100, 1000, 6000, 15, 80, 1, {1, -20, 3}, {0, -24, 2}, {0.5f, -24, 2}, {1, -22, 2})},
        {"Drums", "Overhead Tamer", mb(200, 2000, 7000, 3, 80, 0, {-2, -30, 1}, {0, -24, 2}, {0, -28, 3}, {0, -30, 3})},
        {"Drums", "Kick and Snare Split", mb(90, 250, 4000, 8, 90, 1, {0, -20, 3}, {1, -22, 2}, {0, -26, 2.5f}, {1, -24, 2})},
        {"Vocals", "Vocal Control", mb(200, 1500, 6000, 5, 100, 1, {-2, -28, 2}, {0, -24, 2.5f}, {0, -26, 3}, {0, -30, 4})},
        {"Vocals", "Vocal De-Ess Band", mb(300, 3000, 7000, 1, 60, 0, {0, -20, 1}, {0, -20, 1}, {0, -24, 1.5f}, {0, -34, 6})},
        {"Bass", "Bass Even", mb(80, 300, 2000, 20, 150, 1, {0, -26, 3}, {0, -24, 3}, {1, -24, 2}, {0, -24, 1.5f})},
        {"Bass", "Bass Growl Control", mb(100, 600, 3000, 10, 120, 1, {0, -24, 2}, {0, -20, 4}, {1, -26, 2.5f}, {0, -28, 2})},
        {"Creative", "Radio Band", mb(300, 1200, 4000, 5, 80, 3, {-18, -20, 1}, {0, -30, 6}, {3, -30, 6}, {-18, -20, 1})},
        {"Creative", "Squash Everything", mb(120, 1000, 6000, 1, 60, 0, {2, -40, 10}, {2, -40, 10}, {2, -40, 10}, {2, -40, 10})},
        {"Creative", "Low Band Pump", mb(150, 1500, 7000, 30, 400, 4, {0, -36, 8}, {0, -30, 4}, {0, -30, 4}, {0, -30, 4})},
    };
    // clang-format on
    return preset_variants::expand(bases, kVariants);
}

}  // namespace fx_master
