// The guitar and bass amp with its generated cabinet: the settings record
// with its JSON form, summary and factory presets, the filter section and
// tone-stack model of the preamp. The running amp is in fx/amp/state.hpp.
//
// Records, summaries, presets and JSON forms belong to the GUI thread (and
// the threads that read documents) and allocate. The filter and tone-stack
// designs are pure and allocate nothing; the running amp calls them on the
// audio thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fx/common/master.hpp"
#include "fx/common/preset_expand.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace fx_amp {

enum class AmpModel : std::uint8_t { Clean, Crunch, Lead, Modern, Bass };
inline constexpr std::array<const char*, 5> amp_model_names{"Clean", "Crunch", "Lead", "Modern", "Bass"};

enum class Cab : std::uint8_t { Off, Open1x12, Open2x12, Closed4x12, Bass1x15, Bass4x10 };
inline constexpr std::array<const char*, 6> cab_names{"Off", "Open1x12", "Open2x12", "Closed4x12", "Bass1x15",
                                                      "Bass4x10"};
// As the summary shows them.
inline constexpr std::array<const char*, 6> cab_labels{"No cab", "1x12 open", "2x12 open", "4x12 closed", "1x15 bass",
                                                       "4x10 bass"};

// Mono: one amp on the sum. Stereo: one amp per side. Double: a second,
// harder-driven amp on a 9 ms delayed copy of the sum, for a double-tracked width.
enum class AmpStereo : std::uint8_t { Mono, Stereo, Double };
inline constexpr std::array<const char*, 3> amp_stereo_names{"Mono", "Stereo", "Double"};

struct AmpParams {
    static constexpr const char* json_name = "AmpParams";
    AmpModel model = AmpModel::Crunch;
    float gain = 0.5f;      // preamp drive 0..1
    float bass = 0.5f;      // tone stack 0..1
    float mid = 0.5f;
    float treble = 0.5f;
    float presence = 0.5f;  // -3..+7 dB shelf
    float master = 0.5f;    // power-stage drive 0..1
    float level_db = 0.0f;  // -24..+12
    bool bright = false;
    float gate_db = -72.0f;  // -90 or less: no gate
    Cab cab = Cab::Closed4x12;
    float mic = 0.3f;  // close (0) to off-axis (1)
    AmpStereo stereo = AmpStereo::Mono;
    bool operator==(const AmpParams&) const = default;
    // The slot summary, e.g. "Crunch · 4x12 closed · gain 55%".
    std::string detail() const;
};

// JSON: an object with the keys in member order. Reading takes an object
// (keys in any order, unknown keys skipped, missing keys at the defaults
// above) or an array of up to thirteen values in member order.
void json_write(json::Out& o, const AmpParams& v);
void json_read(json::In& in, AmpParams& v);

// 128 presets: sixteen bases in eight variations.
std::vector<fx_presets::Expanded<AmpParams>> factory_presets();

// A section design: kind 0 low-pass, 1 high-pass, 2 peaking (third value Q,
// fourth gain dB), 3 high shelf, 4 low shelf (third value gain dB, Q 0.707).
struct Design {
    int kind = 0;
    double hz = 1000.0;
    double c = 0.707;
    double d = 0.0;
};

// One second-order section in 64-bit, transposed direct form II.
struct Bq : fx_master::Bq {
    Bq() { b0 = 1.0; }
    // Writes the coefficients of a design at a rate (the memory is kept).
    void set(const Design& design, double fs);
    void identity() {
        b0 = 1.0;
        b1 = b2 = a1 = a2 = 0.0;
    }
};

// The tone stack's seven parts: C1, C2, C3 in farads, R1..R4 in ohms.
using StackParts = std::array<double, 7>;
// b0..b3 then a0..a3 of the analog transfer function.
using StackCoefs = std::array<double, 8>;

// The passive three-knob tone stack: bass (after its taper), mid and treble 0..1.
StackCoefs stack_analog(const StackParts& parts, double l, double m, double t);
// The gain that gives the centred stack unit average gain over 200 Hz to 2 kHz.
double stack_norm(const StackParts& parts);
// The bass knob's logarithmic taper.
double bass_taper(double bass);
// The stack's digital third-order section by the bilinear transform at a
// rate: numerator B and denominator A, both divided by the denominator's
// first coefficient.
struct StackDigital {
    std::array<double, 4> B{}, A{};
};
StackDigital stack_bilinear(const StackCoefs& c, double rate);

}  // namespace fx_amp
