/*
 * Gives the Ringmoss record its display texts, summary, access by index and JSON forms, and reads
 * the engine's display slots back into a plain struct. Access by index and the texts rest on
 * `PARAMS` and `members`, which share one order. Out-of-range indexes and odd values are absorbed
 * here, since the record itself holds numbers as given.
 */
#include "instruments/ringmoss/params.hpp"
#include "instruments/common/record_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>
#include <utility>

#include "json/codec.hpp"

namespace ringmoss {

// Starts as zeros, so before an engine has stored anything `shown()` reports note 0 at level 0 for
// the voices, not -1.
std::array<std::atomic<float>, shown_slots> SHOWN{};

// Both ends are tested before the cast, because converting a float outside the integer's range is
// undefined. With `last` 5, 2.5 gives 3 and 9 gives 5, while infinity gives 0 like NaN.
std::size_t choice(float value, std::size_t last) {
    if (!std::isfinite(value)) return 0;
    const float r = std::round(value);
    if (r <= 0.0f) return 0;
    if (r >= static_cast<float>(last)) return last;
    return static_cast<std::size_t>(r);
}

// Accepts a const or a mutable record, so one list of fields can serve both writing and reading.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, RingmossParams>
void describe(V& v, S& s) {
    // The key comes first and the numbers follow in index order, 58 fields in all. Changing this
    // order changes what a record stored as an array means.
    v.def("patch", s.patch, std::string{});
    for (std::size_t i = 0; i < param_count; ++i) v.def(PARAMS[i].key, s.*members[i], PARAMS[i].def);
}

float* field(RingmossParams& p, std::size_t index) { return index < param_count ? &(p.*members[index]) : nullptr; }

float value(const RingmossParams& p, std::size_t index) { return index < param_count ? p.*members[index] : 0.0f; }

namespace {

// The largest float has 39 digits before the point, so the formats used here fit the buffer. A
// longer text would be cut, not overflow.
std::string printed(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Rounded to whole numbers with halves away from zero, a plus sign before
// zero and positive numbers.
std::string signed_whole(double v, const char* unit) {
    // Negative zero counts as >= 0 and would print as "+-0", so it is replaced by plain zero: -0.3
    // shows as "+0".
    const double r = std::round(v);
    return printed(r >= 0 ? "+%.0f" : "%.0f", r == 0 ? 0.0 : r) + unit;
}

// Adding 0.0 turns a negative zero into zero, so -0.004 shows as "0%" and not "-0%".
std::string percent(double v) { return printed("%.0f", std::round(v * 100.0) + 0.0) + "%"; }

}  // namespace

std::string show(std::size_t index, float value) {
    if (index >= param_count) return {};
    const Param& row = PARAMS[index];
    if (row.texts) {
        // Octaves count from 1 but texts from 0: the value 2 becomes position 1, "2 oct".
        if (index == ix::arp_oct) return row.texts[choice(value - 1.0f, row.text_count - 1)];
        return row.texts[choice(value, row.text_count - 1)];
    }
    const double v = value;
    switch (index) {
        case ix::osc1_tune:
        case ix::osc2_tune: return signed_whole(v, " st");
        case ix::osc1_fine:
        case ix::osc2_fine: return signed_whole(v, " ct");
        case ix::cutoff: return v >= 1000.0 ? printed("%.1f", v / 1000.0) + " kHz" : printed("%.0f", v) + " Hz";
        case ix::filter_env: return signed_whole(v * 100.0, "%");
        case ix::pitch_env: {
            // Rounds to tenths before the sign is chosen, so -0.04 shows as "+0.0 st".
            const double r = std::round(v * 10.0) / 10.0;
            return printed(r >= 0 ? "+%.1f" : "%.1f", r == 0 ? 0.0 : r) + " st";
        }
        case ix::amp_a:
        case ix::amp_d:
        case ix::amp_r:
        case ix::flt_a:
        case ix::flt_d:
        case ix::flt_r: return v >= 1.0 ? printed("%.2f", v) + " s" : printed("%.0f", v * 1000.0) + " ms";
        case ix::lfo_rate: {
            const double c = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
            // An exponential scale from 0.05 Hz at 0 to 20 Hz at 1. The middle, 0.5, gives 0.05 *
            // 20 = 1.00 Hz.
            return printed("%.2f", 0.05 * std::pow(400.0, c)) + " Hz";
        }
        // The control's middle reads as 100%: 0.5 * 200.
        case ix::width: return printed("%.0f", v * 200.0) + "%";
        default: return percent(v);
    }
}

std::string RingmossParams::detail() const {
    // The default record has wave 1 and pump 0.38, above the 0.3 limit, which makes "Super ·
    // Pumping".
    std::string out = PARAMS[ix::osc1_wave].texts[choice(osc1_wave, 5)];
    auto word = [&](const char* w) {
        out += " \u00B7 ";
        out += w;
    };
    if (std::isfinite(filter_type) && choice(filter_type, 4) >= 4) word("Acid");
    if (arp > 0.5f) word("Arp");
    if (gate > 0.05f) word("Gated");
    if (pump > 0.3f) word("Pumping");
    if (grit > 0.15f) word("Gritty");
    if (std::isfinite(play_mode) && choice(play_mode, 2) != 0) word("Mono");
    if (std::isfinite(chord) && choice(chord, 5) != 0) word("Chord");
    if (glide > 0.05f) word("Glide");
    return out;
}

void RingmossParams::serialize(json::Out& o) const { json::write_record(o, *this); }

void json_write(json::Out& o, const RingmossParams& v) { json::write_record(o, v); }

void json_read(json::In& in, RingmossParams& v) { record_text::read_fresh(in, v); }

RingmossParams read_params(json::In& in) {
    RingmossParams p;
    json_read(in, p);
    return p;
}

std::string to_json(const RingmossParams& v, bool pretty) { return record_text::to_json(v, pretty); }

std::string parse_params(std::string_view text, RingmossParams& out) { return record_text::parse(text, out); }

// The slots are loaded one by one without a lock, so a snapshot taken while the engine stores may
// mix two blocks.
Shown shown() {
    auto slot = [](std::size_t i) {
        const float v = SHOWN[i].load(std::memory_order_relaxed);
        return std::isfinite(v) ? v : 0.0f;
    };
    Shown s;
    // Voice k has its note in slot 2k and its level in slot 2k + 1. The 24 voices fill slots 0 to
    // 47, which is why the shared values start at 48.
    for (std::size_t k = 0; k < s.voices.size(); ++k) {
        const float note = slot(2 * k);
        if (note < 0.0f) {
            s.voices[k].note = -1;
        } else {
            // The largest int32 rounds up to 2^31 as a float, so `note >= top` catches every value
            // whose cast would overflow.
            constexpr float top = static_cast<float>(std::numeric_limits<std::int32_t>::max());
            s.voices[k].note = note >= top ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(note);
        }
        s.voices[k].level = slot(2 * k + 1);
    }
    s.pump_level = slot(48);
    s.gate_gain = slot(49);
    s.peak_left = slot(50);
    s.peak_right = slot(51);
    s.lfo_value = slot(52);
    s.beat_phase = slot(53);
    s.beat_count = slot(54);
    s.arp_step = slot(55);
    s.peak_both = slot(56);
    return s;
}

}  // namespace ringmoss
