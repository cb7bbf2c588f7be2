/*
 * Gives a Skyrell record its JSON forms, its display texts and its summary, and builds the factory
 * sounds. Rows tie it together: PARAMS, number_keys and number_fields are read at the same index,
 * so a row means the same number in a saved file, in a display text and in a factory sound. The
 * factory table holds only changes against the defaults; presets lays them over fresh records, and
 * first takes the front one. The records are plain values, and the one lasting object here is the
 * constant table inside sounds.
 */
#include "instruments/skyrell/params.hpp"
#include "instruments/common/record_text.hpp"

#include <cstdio>
#include <type_traits>
#include <utility>

#include "json/codec.hpp"

namespace skyrell {

// S is SkyrellParams or its const form, so one field list suits code that fills a record and code
// that only looks at it. The order is patch, the 21 numbers, then octave. The array form of the
// JSON goes by position, so moving or inserting a field would change what saved arrays mean.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, SkyrellParams>
void describe(V& v, S& s) {
    v.def("patch", s.patch, std::string{});
    // Key, member and default come from three tables at one index: row 3 pairs "pulse" with the
    // member pulse and 0.25.
    for (std::size_t r = 0; r < number_fields.size(); ++r) v.def(number_keys[r], s.*number_fields[r], PARAMS[r].def);
    v.def("octave", s.octave, std::int32_t{0});
}

void SkyrellParams::serialize(json::Out& o) const { json::write_record(o, *this); }

std::string SkyrellParams::detail() const {
    // Both limits are strict, so an attack of exactly 40 or 1500 ms is "Soft", and so is a NaN,
    // for which both comparisons fail.
    std::string out = attack_ms < 40.0f ? "Struck" : attack_ms > 1500.0f ? "Slow bloom" : "Soft";
    auto word = [&](bool on, const char* w) {
        if (!on) return;
        out += " \u00B7 ";
        out += w;
    };
    // The calls run in the order the words appear. "Ice Bells" (attack 2, bells 0.7, ice 0.45,
    // fade 0.5) gives "Struck · Bells · Ice · Fading". Reaching a limit is not enough: "Starfield"
    // sets shimmer to exactly 0.45 and gets no "Shimmer".
    word(bells > 0.35f, "Bells");
    word(shimmer > 0.45f, "Shimmer");
    word(sparkle > 0.45f, "Stars");
    word(echo > 0.45f, "Fjord echo");
    word(ice > 0.4f, "Ice");
    word(wind > 0.4f, "Wind");
    word(fade > 0.3f, "Fading");
    return out;
}

std::string show(std::size_t row, float value) {
    // Records may hold values far outside the ranges. The largest float times 1000 has 42 digits
    // before the point, which still fits in 64 characters, and snprintf would cut a longer text.
    // The double keeps that product from overflowing.
    char buf[64];
    const double v = value;
    // Only the ends of Night have words. From 0.2 to 0.8, both included, the row falls through to
    // the last branch, so 0.5 shows as "50%".
    if (row == NIGHT && value < 0.2f) return "dusk";
    if (row == NIGHT && value > 0.8f) return "midnight";
    if (row == PULSE) {
        std::snprintf(buf, sizeof buf, "%.2f Hz", v);
    } else if (row == ATTACK || row == RELEASE) {
        // The unit is chosen before rounding: 2500 shows as "2.50 s" and 600 as "600 ms", while
        // 999.6 is still below the limit and shows as "1000 ms".
        if (value >= 1000.0f)
            std::snprintf(buf, sizeof buf, "%.2f s", v / 1000.0);
        else
            std::snprintf(buf, sizeof buf, "%.0f ms", v);
    } else if (row == ECHO_TIME) {
        // This row is stored in seconds, unlike attack and release, so 0.55 becomes "550 ms".
        std::snprintf(buf, sizeof buf, "%.0f ms", v * 1000.0);
    } else if (row == VOLUME) {
        // The plus flag prints a sign for zero and positive values too, as in "+0.0 dB".
        std::snprintf(buf, sizeof buf, "%+.1f dB", v);
    } else {
        std::snprintf(buf, sizeof buf, "%.0f%%", v * 100.0);
    }
    return buf;
}

// ------------------------------------------------------------- factory sounds

namespace {

struct Change {
    Row row;
    float value;
};

// A factory sound as its differences from the default record. A row it does not list follows
// PARAMS, so editing a default there also changes each sound that leaves that row out.
struct Sound {
    const char* name;
    const char* category;
    std::vector<Change> changes;
    std::int32_t octave = 0;
};

// Built on the first call and constant afterwards. The order matters: first relies on the front
// entry, whose empty change list makes it the plain default record.
const std::vector<Sound>& sounds() {
    static const std::vector<Sound> table{
        {"Northern Veil", "Aurora Pads", {}},
        {"Green Curtain", "Aurora Pads",
         {{GLOW, 0.62f}, {RIPPLE, 0.65f}, {PULSE, 0.4f}, {SHIMMER, 0.4f}, {SKY, 0.45f}, {ATTACK, 900}, {RELEASE, 3500}}},
        {"Polar Silk", "Aurora Pads",
         {{GLOW, 0.4f}, {RIPPLE, 0.3f}, {PULSE, 0.12f}, {DRIFT, 0.55f}, {WIDTH, 1}, {SKY, 0.5f}, {ATTACK, 1400},
          {RELEASE, 4500}, {CABIN, 0.45f}}},
        {"Slow Aurora", "Aurora Pads",
         {{NIGHT, 0.7f}, {RIPPLE, 0.8f}, {PULSE, 0.07f}, {SHIMMER, 0.55f}, {SKY, 0.55f}, {ATTACK, 3500},
          {RELEASE, 7000}, {ECHO, 0.35f}}},
        {"Violet Hour", "Aurora Pads",
         {{NIGHT, 0.35f}, {GLOW, 0.7f}, {RIPPLE, 0.5f}, {PULSE, 0.6f}, {SHIMMER, 0.75f}, {SKY, 0.4f}, {ATTACK, 700},
          {ICE, 0.25f}}},
        {"Starfield", "Starfields",
         {{NIGHT, 0.75f}, {GLOW, 0.45f}, {SHIMMER, 0.45f}, {SPARKLE, 0.75f}, {SKY, 0.55f}, {ECHO, 0.35f}}},
        {"Falling Sparks", "Starfields",
         {{GLOW, 0.3f}, {RIPPLE, 0.2f}, {SPARKLE, 1}, {SKY, 0.6f}, {ATTACK, 1200}, {ECHO, 0.4f}, {ECHO_TIME, 0.38f}}},
        {"Glass Constellation", "Starfields",
         {{BELLS, 0.45f}, {SPARKLE, 0.7f}, {SKY, 0.5f}, {ATTACK, 4}, {RELEASE, 3000}, {ICE, 0.35f}, {FADE, 0.35f}}},
        {"Midnight Glitter", "Starfields",
         {{NIGHT, 0.95f}, {GLOW, 0.35f}, {SHIMMER, 0.5f}, {SPARKLE, 0.6f}, {WIND, 0.25f}, {ATTACK, 1800},
          {RELEASE, 6000}}},
        {"Fjord Answer", "Fjord Echoes",
         {{GLOW, 0.6f}, {ATTACK, 60}, {RELEASE, 1500}, {ECHO, 0.7f}, {ECHO_TIME, 0.62f}, {ECHO_DEPTH, 0.55f},
          {FADE, 0.25f}}},
        {"Distant Shore", "Fjord Echoes",
         {{GLOW, 0.35f}, {WIND, 0.2f}, {SKY, 0.5f}, {ATTACK, 400}, {ECHO, 0.6f}, {ECHO_TIME, 1.2f},
          {ECHO_DEPTH, 0.7f}}},
        {"Mountain Call", "Fjord Echoes",
         {{BELLS, 0.2f}, {ATTACK, 25}, {RELEASE, 900}, {CABIN, 0.4f}, {ECHO, 0.75f}, {ECHO_TIME, 0.85f},
          {ECHO_DEPTH, 0.62f}, {FADE, 0.45f}}},
        {"Deep Water", "Fjord Echoes",
         {{GLOW, 0.25f}, {RIPPLE, 0.55f}, {PULSE, 0.15f}, {SKY, 0.45f}, {ATTACK, 1500}, {RELEASE, 5000}, {ECHO, 0.55f},
          {ECHO_TIME, 0.95f}, {ECHO_DEPTH, 0.8f}},
         -1},
        {"Ice Bells", "Ice Bells",
         {{RIPPLE, 0.15f}, {SHIMMER, 0.15f}, {BELLS, 0.7f}, {SPARKLE, 0.35f}, {SKY, 0.45f}, {ATTACK, 2}, {ICE, 0.45f},
          {FADE, 0.5f}}},
        {"Frozen Chimes", "Ice Bells",
         {{BELLS, 0.95f}, {SPARKLE, 0.5f}, {WIDTH, 0.9f}, {ATTACK, 2}, {RELEASE, 4000}, {ICE, 0.3f}, {ECHO, 0.4f},
          {FADE, 0.4f}}},
        {"Crystal Lake", "Ice Bells",
         {{GLOW, 0.7f}, {RIPPLE, 0.3f}, {BELLS, 0.55f}, {ATTACK, 3}, {RELEASE, 3500}, {ICE, 0.7f}, {ECHO, 0.35f},
          {ECHO_TIME, 0.42f}, {FADE, 0.3f}}},
        {"Snow Globe", "Ice Bells",
         {{BELLS, 0.65f}, {SPARKLE, 0.85f}, {SKY, 0.6f}, {ATTACK, 2}, {RELEASE, 1800}, {ICE, 0.25f}, {FADE, 0.65f}},
         1},
        {"Polar Night", "Winter Drones",
         {{NIGHT, 1}, {GLOW, 0.3f}, {RIPPLE, 0.7f}, {PULSE, 0.05f}, {DRIFT, 0.6f}, {WIND, 0.4f}, {SKY, 0.6f},
          {ATTACK, 5000}, {RELEASE, 9000}},
         -1},
        {"Frost Wind", "Winter Drones",
         {{GLOW, 0.35f}, {RIPPLE, 0.6f}, {PULSE, 0.1f}, {WIND, 0.85f}, {SKY, 0.5f}, {ATTACK, 3000}, {RELEASE, 6000},
          {ICE, 0.3f}}},
        {"Blue Hour Drone", "Winter Drones",
         {{NIGHT, 0.62f}, {GLOW, 0.45f}, {RIPPLE, 0.4f}, {PULSE, 0.08f}, {SHIMMER, 0.6f}, {DRIFT, 0.75f},
          {ATTACK, 4000}, {RELEASE, 8000}, {ECHO, 0.4f}, {ECHO_DEPTH, 0.65f}}},
        {"Glacier", "Winter Drones",
         {{GLOW, 0.4f}, {RIPPLE, 0.35f}, {PULSE, 0.04f}, {BELLS, 0.25f}, {SKY, 0.65f}, {ATTACK, 6000},
          {RELEASE, 10000}, {CABIN, 0.5f}, {ICE, 0.55f}},
         -1},
        {"Cabin Keys", "Cabin Keys",
         {{GLOW, 0.55f}, {RIPPLE, 0.15f}, {SHIMMER, 0.1f}, {BELLS, 0.12f}, {SPARKLE, 0.1f}, {SKY, 0.3f}, {ATTACK, 3},
          {RELEASE, 600}, {CABIN, 0.7f}, {ECHO, 0.15f}, {FADE, 0.55f}}},
        {"Lantern Piano", "Cabin Keys",
         {{GLOW, 0.7f}, {RIPPLE, 0.1f}, {SHIMMER, 0.2f}, {BELLS, 0.22f}, {ATTACK, 2}, {RELEASE, 900}, {CABIN, 0.55f},
          {ICE, 0.15f}, {FADE, 0.7f}}},
        {"Woodstove", "Cabin Keys",
         {{GLOW, 0.4f}, {RIPPLE, 0.25f}, {DRIFT, 0.45f}, {SPARKLE, 0}, {SKY, 0.25f}, {ATTACK, 8}, {RELEASE, 800},
          {CABIN, 1}, {FADE, 0.4f}}},
        {"Ember Keys", "Cabin Keys",
         {{SHIMMER, 0.35f}, {SPARKLE, 0.25f}, {ATTACK, 4}, {RELEASE, 1200}, {CABIN, 0.8f}, {ECHO, 0.35f},
          {ECHO_TIME, 0.3f}, {ECHO_DEPTH, 0.3f}, {FADE, 0.5f}}},
    };
    return table;
}

}  // namespace

std::vector<Preset> presets() {
    std::vector<Preset> out;
    out.reserve(sounds().size());
    for (const Sound& s : sounds()) {
        SkyrellParams p;
        p.patch = std::string("Factory/") + s.name;
        // Changes apply in list order, so a row listed twice would keep its last value. "Deep
        // Water" sets glow to 0.25 here and octave to -1 below, and keeps the default shimmer of
        // 0.3.
        for (const Change& c : s.changes) p.number(c.row) = c.value;
        p.octave = s.octave;
        out.push_back({s.name, s.category, std::move(p)});
    }
    return out;
}

// Builds the whole factory list and moves one record out of the temporary, so each call costs as
// much as presets. The table must not be empty, since front needs an element.
SkyrellParams first() { return std::move(presets().front().params); }

// ------------------------------------------------------------- JSON

void json_write(json::Out& o, const SkyrellParams& v) { json::write_record(o, v); }

void json_read(json::In& in, SkyrellParams& v) { record_text::read_fresh(in, v); }

// The by-value form of json_read. The kind's operations take this function as a template argument,
// so its signature has to suit them as well.
SkyrellParams read_params(json::In& in) {
    SkyrellParams p;
    json_read(in, p);
    return p;
}

std::string to_json(const SkyrellParams& v, bool pretty) { return record_text::to_json(v, pretty); }

std::string parse_params(std::string_view text, SkyrellParams& out) { return record_text::parse(text, out); }

}  // namespace skyrell
