/*
 * Gives the stored pedal record its readable forms: the text under each knob, the JSON record and
 * the untyped value tree. knob_text repeats the knob formulas of the signal path, so a curve or
 * table changed in one place must change in the other, or the display stops matching the sound.
 * One field list, describe, drives both JSON directions, and to_value and from_value go through
 * JSON text so that they share it too. No mutable state is kept here; the shared data are constant
 * tables.
 */
#include "fx/synthfx/synthfx.hpp"
#include "sound/constants.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "json/codec.hpp"
#include "json/value.hpp"

// Position i names the kind with number i, so the name array has to keep the order of the
// PedalKind enumerators.
template <>
struct json::EnumNames<synthfx::PedalKind> {
    static constexpr const char* name = "PedalKind";
    static constexpr std::array<const char*, synthfx::pedal_kind_count> values = synthfx::pedal_kind_names;
};

namespace synthfx {

// ---------------------------------------------------------------------------
// Record

const std::array<SyncDivision, sync_division_count> sync_divisions{{
    {"4 bars", 16.0},
    {"2 bars", 8.0},
    {"1 bar", 4.0},
    {"1/2", 2.0},
    {"1/4", 1.0},
    {"1/4T", 2.0 / 3.0},
    {"1/8", 0.5},
    {"1/8T", 1.0 / 3.0},
    {"1/16", 0.25},
}};

namespace {

using mathconst::clamp01;

}  // namespace

const SyncDivision& sync_division(float a) { return sync_divisions[step_index(a, sync_division_count)]; }

// The order is the signal order, since process_board runs pedals by index and feeds the output of
// one into the next.
std::vector<Pedal> default_board() {
    auto p = [](PedalKind k, float a, float b, float c, float mix) { return Pedal::make(k, a, b, c, mix, false); };
    return {
        p(PedalKind::Tube, 0.4f, 0.3f, 0.7f, 1.0f),      p(PedalKind::AutoFilter, 0.35f, 0.6f, 0.5f, 1.0f),
        p(PedalKind::Chorus, 0.3f, 0.5f, 0.8f, 0.5f),    p(PedalKind::Warp, 0.4f, 0.3f, 0.3f, 1.0f),
        p(PedalKind::TapeEcho, 0.55f, 0.45f, 0.4f, 0.35f), p(PedalKind::Cabinet, 0.25f, 0.5f, 0.2f, 1.0f),
    };
}

namespace {

// Round half away from zero, as a whole number that prints without "-0".
long long whole(double x) {
    // The tests before the cast keep it defined: NaN and infinities become 0, and huge values stop
    // at 9e15, well inside long long.
    if (!std::isfinite(x)) return 0;
    const double r = std::round(x);
    if (r > 9e15) return 9000000000000000LL;
    if (r < -9e15) return -9000000000000000LL;
    return static_cast<long long>(r);
}

std::string fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

std::string rate_text(double x) {
    if (x >= 1000.0) return fmt("%.1fk", x / 1000.0);
    if (x >= 10.0) return std::to_string(whole(x)) + " Hz";
    return fmt("%.2f Hz", x);
}

std::string time_text(double x) {
    if (x >= 1.0) return fmt("%.2f s", x);
    return std::to_string(whole(x * 1000.0)) + " ms";
}

std::string percent(double v) { return std::to_string(whole(v * 100.0)) + "%"; }

// Zero counts as positive, so a centred control reads "+0 ct"; the sign of a negative value comes
// from to_string.
std::string signed_whole(double v, const char* unit) {
    const long long w = whole(v);
    return (w >= 0 ? "+" : "") + std::to_string(w) + unit;
}

std::string note_name(int key) {
    static constexpr const char* names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Key 60 gives C and 60 / 12 - 2 = 3, so C3. A negative key would index before the table;
    // knob_text passes 24 to 84.
    return std::string(names[key % 12]) + std::to_string(key / 12 - 2);
}

}  // namespace

std::string knob_text(PedalKind kind, int knob, float value) {
    const double raw = value;
    // Exponential curves and table lookups use the clamped v, while linear readouts use raw, so a
    // stored 1.2 shows as 120%.
    const double v = clamp01(raw);
    if (knob == 1 || knob < 0 || knob > 2) {
        if (knob == 1 && kind == PedalKind::Whammy) return signed_whole(50.0 * raw - 25.0, " ct");
        return percent(raw);
    }
    if (knob == 0) {
        switch (kind) {
            case PedalKind::LoFi: return std::to_string(whole(12.0 - 10.0 * raw)) + " bit";
            case PedalKind::AutoFilter:
            // Knob 0.5 gives 0.05 * sqrt(160) = 0.632, shown as "0.63 Hz".
            case PedalKind::Phaser: return rate_text(0.05 * std::pow(160.0, v));
            case PedalKind::Resonator: {
                const long long key = std::min<long long>(whole(60.0 * v + 24.0), 255);
                return note_name(static_cast<int>(key));
            }
            case PedalKind::Flanger: return rate_text(0.03 * std::pow(400.0 / 3.0, v));
            case PedalKind::Chorus: return rate_text(0.1 * std::pow(40.0, v));
            case PedalKind::Vibe: return rate_text(0.5 * std::pow(20.0, v));
            case PedalKind::Tremolo: return rate_text(0.5 * std::pow(2.0, 5.0 * v));
            case PedalKind::RingMod: return rate_text(30.0 * std::pow(100.0, v));
            case PedalKind::Rotary: return raw < 0.5 ? "Chorale" : "Tremolo";
            case PedalKind::Ice: return signed_whole(ice_steps[step_index(v, 6)], " st");
            case PedalKind::Whammy: return signed_whole(whammy_steps[step_index(v, 9)], " st");
            case PedalKind::TapeEcho: return time_text(0.04 * std::pow(40.0, v));
            case PedalKind::Reverse: return time_text(0.08 * std::pow(11.25, v));
            case PedalKind::Stutter: {
                // Must keep the order of stutter_beats, which sets the lengths that are played.
                static constexpr const char* names[6] = {"1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"};
                return names[step_index(v, 6)];
            }
            case PedalKind::Swell: return time_text(0.05 * std::pow(40.0, v));
            case PedalKind::Cabinet: {
                static constexpr const char* names[5] = {"Open 1x12", "Brit 2x12", "Big 4x12", "Bass 1x15", "Radio"};
                return names[step_index(v, 5)];
            }
            case PedalKind::Exciter: return rate_text(1500.0 * std::pow(20.0 / 3.0, v));
            default: return percent(raw);
        }
    }
    // knob c
    switch (kind) {
        case PedalKind::Resonator: {
            static constexpr const char* names[4] = {"Octaves", "Fifths", "Major", "Minor 7"};
            return names[step_index(v, 4)];
        }
        case PedalKind::Fuzz: return signed_whole(24.0 * raw - 18.0, " dB");
        default: return percent(raw);
    }
}

// S is Pedal or const Pedal, so one list serves reading and writing and the two cannot drift
// apart.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Pedal>
void describe(V& v, S& s) {
    v.req("kind", s.kind);
    v.req("on", s.on);
    v.req("a", s.a);
    v.req("b", s.b);
    v.req("c", s.c);
    v.req("mix", s.mix);
    v.def("sync", s.sync, false);
}

void json_write(json::Out& o, const Pedal& v) { json::write_record(o, v); }

// Reads into a fresh Pedal, so a record without "sync" cannot inherit the flag that v held before.
void json_read(json::In& in, Pedal& v) {
    Pedal p;
    json::read_record(in, p);
    v = p;
}

void read_pedal_record(json::In& in, Pedal& v) { json_read(in, v); }

json::Value to_value(const Pedal& v) {
    std::string text;
    json::write_document(text, v, false);
    json::Value out;
    json::read_document(text, out);
    return out;
}

// A failure while writing the text or reading it back returns before or skips the assignment,
// which is how out keeps its old value.
std::string from_value(const json::Value& v, Pedal& out) {
    std::string text;
    std::string err;
    if (!json::write_document(text, v, false, &err)) return err;
    Pedal p;
    err = json::read_document(text, p);
    if (err.empty()) out = p;
    return err;
}

}  // namespace synthfx
