// The Ferrovox modulation matrix: sources, destinations, routing slots and
// macro knobs, the per-block sum of the modulation that acts on the whole
// instrument, the list of modulations acting on one destination and the text
// of an amount in its destination's units.
//
// Records store values as given; nothing here clamps an amount.
//
// Records, names, texts, default macros and the file form belong to the GUI
// thread and allocate; `global_amounts` runs on the audio thread and
// allocates, locks and blocks on nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace json {
class Out;
class In;
template <class E>
struct EnumNames;
}  // namespace json

namespace modmatrix {

// ------------------------------------------------------------- sources

// A modulation source; the index is the declaration position, 0 = no source.
enum class Src : std::uint8_t {
    None,
    Lfo1,
    Lfo2,
    ModEnv,
    FilterEnv,
    AmpEnv,
    Velocity,
    Key,
    ModWheel,
    Pressure,
    Slide,
    Bend,
    Macro1,
    Macro2,
    Macro3,
    Macro4,
    Random,
    SideChain,
};
inline constexpr std::size_t src_count = 18;

// Names written to files, in index order.
inline constexpr std::array<const char*, src_count> src_names{
    "None",     "Lfo1",  "Lfo2",  "ModEnv", "FilterEnv", "AmpEnv", "Velocity", "Key",    "ModWheel",
    "Pressure", "Slide", "Bend",  "Macro1", "Macro2",    "Macro3", "Macro4",   "Random", "SideChain",
};
// Names shown to the user, in index order.
inline constexpr std::array<const char*, src_count> src_display_names{
    "none",     "LFO 1", "LFO 2",       "Mod env", "Filter env", "Amp env", "Velocity", "Key",    "Mod wheel",
    "Pressure", "Slide", "Pitch wheel", "Macro 1", "Macro 2",    "Macro 3", "Macro 4",  "Random", "Side chain",
};

// ------------------------------------------------------------- destinations

// A modulation destination; the index is the declaration position, 0 = none.
enum class Dst : std::uint8_t {
    None,
    Pitch,
    Osc1Pitch,
    Osc2Pitch,
    Osc3Pitch,
    Osc1Pw,
    Osc2Pw,
    Osc3Pw,
    Osc1Level,
    Osc2Level,
    Osc3Level,
    Osc1Table,
    Osc2Table,
    Osc3Table,
    Fm,
    FmOp,
    Sub,
    Noise,
    Ring,
    Hyper,
    Cutoff,
    Reso,
    Drive,
    FilterEnv,
    Cutoff2,
    Reso2,
    Amp,
    Pan,
    Detune,
    Lfo1Rate,
    Lfo2Rate,
    FxAmount,
    Reverb,
};
inline constexpr std::size_t dst_count = 33;

inline constexpr std::array<const char*, dst_count> dst_names{
    "None",      "Pitch",     "Osc1Pitch", "Osc2Pitch", "Osc3Pitch", "Osc1Pw",    "Osc2Pw",
    "Osc3Pw",    "Osc1Level", "Osc2Level", "Osc3Level", "Osc1Table", "Osc2Table", "Osc3Table",
    "Fm",        "FmOp",      "Sub",       "Noise",     "Ring",      "Hyper",     "Cutoff",
    "Reso",      "Drive",     "FilterEnv", "Cutoff2",   "Reso2",     "Amp",       "Pan",
    "Detune",    "Lfo1Rate",  "Lfo2Rate",  "FxAmount",  "Reverb",
};
inline constexpr std::array<const char*, dst_count> dst_display_names{
    "none",        "Pitch",        "Osc 1 pitch",     "Osc 2 pitch",     "Osc 3 pitch",   "Osc 1 width",
    "Osc 2 width", "Osc 3 width",  "Osc 1 level",     "Osc 2 level",     "Osc 3 level",   "Osc 1 table pos",
    "Osc 2 table pos", "Osc 3 table pos", "Osc FM",   "FM operator",     "Sub",           "Noise",
    "Ring",        "Hyper spread", "Cutoff",          "Resonance",       "Drive",         "Filter env amount",
    "Filter 2 cutoff", "Filter 2 reso", "Level",      "Pan",             "Unison detune", "LFO 1 rate",
    "LFO 2 rate",  "FX amount",    "Reverb mix",
};

// Display names; a value outside the enum shows as the "none" entry.
const char* display_name(Src s);
const char* display_name(Dst d);

// Destinations that act on the whole instrument (LFO rates, effect amount,
// reverb mix) rather than on single voices.
constexpr bool is_global(Dst d) {
    return static_cast<std::uint8_t>(d) >= static_cast<std::uint8_t>(Dst::Lfo1Rate) &&
           static_cast<std::uint8_t>(d) < dst_count;
}

// The amount as text in the destination's units, with an explicit sign:
// "+12.0 st", "-45%", "+1.5 oct", "+30%".
std::string amount_text(Dst d, float amount);

// ------------------------------------------------------------- records

// One routing of the matrix. It acts only when on, with a source and a
// destination and a non-zero amount.
struct Slot {
    static constexpr const char* json_name = "Slot";
    bool on = false;
    Src src = Src::None;
    Dst dst = Dst::None;
    float amount = 0.0f;  // 1.0 is the destination's full scale
    Src via = Src::None;  // a second source scaling the first; None = no scaling
    bool operator==(const Slot&) const = default;

    bool active() const { return on && src != Src::None && dst != Dst::None && amount != 0.0f; }
};

// One destination a macro moves, by the macro's value times the amount.
// Written as a two-element array [destination, amount].
struct Link {
    Dst dst = Dst::None;
    float amount = 0.0f;
    bool operator==(const Link&) const = default;
};

// One macro knob.
struct Macro {
    static constexpr const char* json_name = "Macro";
    std::string name;  // empty shows as "Macro <position>"
    float value = 0.0f;
    std::vector<Link> links;
    bool operator==(const Macro&) const = default;
};

// Four macros named "Macro 1" to "Macro 4", value 0, no links.
std::vector<Macro> default_macros();

// The name a macro shows at `position` (counted from 1).
std::string macro_label(const Macro& m, std::size_t position);

// ------------------------------------------------------------- sums

// Source values indexed by Src, and sums indexed by Dst.
using SourceValues = std::array<double, src_count>;
using Sums = std::array<double, dst_count>;

// The per-block sums: every active slot aimed at a global destination adds
// values[src] * amount (* values[via] unless via is None); every link of every
// macro adds amount * the macro's value (or `override_value` when given) to its
// destination, global or not. Allocates nothing.
Sums global_amounts(std::span<const Slot> slots, std::span<const Macro> macros, const SourceValues& values,
                    std::optional<double> override_value);
inline Sums global_amounts(std::span<const Slot> slots, std::span<const Macro> macros,
                           const SourceValues& values, bool use_override, double override_value) {
    return global_amounts(slots, macros, values,
                          use_override ? std::optional<double>(override_value) : std::nullopt);
}

// Every modulation acting on `d`, as (label, amount): active slots first
// ("LFO 1", or "LFO 1 × Mod wheel" with a via source), then macro links with a
// non-zero amount under the macro's label. Allocates (interface thread).
std::vector<std::pair<std::string, float>> mods_of(std::span<const Slot> slots, std::span<const Macro> macros,
                                                   Dst d);

// ------------------------------------------------------------- file form
// Src and Dst are written as their names (the json codec finds them through
// the EnumNames entries below); slots and macros as objects.

void json_write(json::Out& o, const Link& v);
void json_read(json::In& in, Link& v);
void json_write(json::Out& o, const Slot& v);
void json_read(json::In& in, Slot& v);
void json_write(json::Out& o, const Macro& v);
void json_read(json::In& in, Macro& v);

}  // namespace modmatrix

template <>
struct json::EnumNames<modmatrix::Src> {
    static constexpr const char* name = "Src";
    static constexpr const auto& values = modmatrix::src_names;
};
template <>
struct json::EnumNames<modmatrix::Dst> {
    static constexpr const char* name = "Dst";
    static constexpr const auto& values = modmatrix::dst_names;
};
