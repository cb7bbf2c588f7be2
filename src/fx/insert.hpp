// Insert slots of a channel and the settings of the effect each one holds.
//
// The records are built, edited and written on the GUI thread (and the
// threads that read documents) and allocate; the engine's render plan holds a
// copy that the audio thread only reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fx/amp/amp.hpp"
#include "fx/dynamics/comp.hpp"
#include "fx/delay/echo.hpp"
#include "fx/eq/eq.hpp"
#include "fx/modulation/mod.hpp"
#include "fx/glimmerloom/params.hpp"
#include "fx/utility/gain.hpp"
#include "fx/dynamics/limiter_params.hpp"
#include "fx/dynamics/multiband.hpp"
#include "fx/space/nebulo.hpp"
#include "fx/dynamics/opto.hpp"
#include "fx/eq/passive.hpp"
#include "fx/pitch/pitch.hpp"
#include "fx/eq/plushen.hpp"
#include "fx/space/space.hpp"
#include "fx/delay/tape.hpp"
#include "fx/utility/tuner.hpp"
#include "json/tagged.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace insert {

// The effect kinds, by the name written in files, in declaration order (the
// order an unknown-kind error lists them in).
inline constexpr std::size_t kind_count = 24;
inline constexpr std::array<const char*, kind_count> kind_names{
    "Echo",      "Space",  "Phaser", "Flanger",   "Chorus", "Ensemble", "Rotary",  "Crusher",
    "Amp",       "Pitch",  "Tune",   "Eq",        "Comp",   "Multiband", "Limiter", "Tape",
    "AudioUnit", "Passive", "Nebulo", "Opto",     "Plushen", "Gain",    "Tuner",   "Glimmerloom",
};

// The names menus, slot labels and preset folders show, by kind.
inline constexpr std::array<const char*, kind_count> display_names{
    "Echo",      "Space",  "Phaser", "Flanger",  "Chorus", "Ensemble", "Rotary",  "Crusher",
    "Amp",       "Pitch",  "Tune",   "EQ",       "Compressor", "Multiband", "Limiter", "Tape",
    "Audio Unit", "Passive EQ", "Nebulo", "Doriv", "Plushen", "Gain",   "Tuner",   "Glimmerloom",
};

// Position of a kind name in `kind_names`, or none for a name that is not a kind.
std::optional<std::size_t> kind_index(std::string_view name);

// The kind name of each typed settings record.
template <class R>
struct KindOf;
template <> struct KindOf<eq::Eq> { static constexpr const char* name = "Eq"; };
template <> struct KindOf<comp::Comp> { static constexpr const char* name = "Comp"; };
template <> struct KindOf<fx_master::LimiterParams> { static constexpr const char* name = "Limiter"; };
template <> struct KindOf<nebulo::Nebulo> { static constexpr const char* name = "Nebulo"; };
template <> struct KindOf<gain::GainParams> { static constexpr const char* name = "Gain"; };
template <> struct KindOf<tuner::TunerParams> { static constexpr const char* name = "Tuner"; };
template <> struct KindOf<plushen::PlushenParams> { static constexpr const char* name = "Plushen"; };
template <> struct KindOf<opto::OptoParams> { static constexpr const char* name = "Opto"; };
template <> struct KindOf<fx_master::MultibandParams> { static constexpr const char* name = "Multiband"; };
template <> struct KindOf<fx_master::PassiveEqParams> { static constexpr const char* name = "Passive"; };
template <> struct KindOf<fx_master::TapeParams> { static constexpr const char* name = "Tape"; };
template <> struct KindOf<echo::Echo> { static constexpr const char* name = "Echo"; };
template <> struct KindOf<fx_mod::PhaserParams> { static constexpr const char* name = "Phaser"; };
template <> struct KindOf<fx_mod::FlangerParams> { static constexpr const char* name = "Flanger"; };
template <> struct KindOf<fx_mod::ChorusParams> { static constexpr const char* name = "Chorus"; };
template <> struct KindOf<fx_mod::EnsembleParams> { static constexpr const char* name = "Ensemble"; };
template <> struct KindOf<fx_mod::RotaryParams> { static constexpr const char* name = "Rotary"; };
template <> struct KindOf<fx_mod::CrusherParams> { static constexpr const char* name = "Crusher"; };
template <> struct KindOf<fx_amp::AmpParams> { static constexpr const char* name = "Amp"; };
template <> struct KindOf<fx_pitch::PitchParams> { static constexpr const char* name = "Pitch"; };
template <> struct KindOf<fx_pitch::TuneParams> { static constexpr const char* name = "Tune"; };
template <> struct KindOf<space::Space> { static constexpr const char* name = "Space"; };
template <> struct KindOf<glimmerloom::GlimmerloomParams> { static constexpr const char* name = "Glimmerloom"; };

// The settings of one insert effect: a typed record for the kinds whose code
// reads its own record, and for every other kind its settings exactly as
// read (`json::Tagged`), so that a project keeps every value of a kind not
// built yet.
//
// To type a kind: give its record `json_name`, json_write and json_read (found
// by argument-dependent lookup, byte-exact round trips) and operator==,
// include its header above, add a KindOf line naming the kind, and add the
// record to `Record`. Readers and writers of files, `kind()`, `get<R>()` and
// the equality follow from those three lines. Its automatable fields are
// listed by row path in model/catalogue.cpp (fx_paths).
using Record = std::variant<json::Tagged, eq::Eq, comp::Comp, fx_master::LimiterParams, nebulo::Nebulo,
                            gain::GainParams, tuner::TunerParams, plushen::PlushenParams, opto::OptoParams,
                            fx_master::MultibandParams, fx_master::PassiveEqParams, fx_master::TapeParams,
                            echo::Echo, fx_mod::PhaserParams, fx_mod::FlangerParams, fx_mod::ChorusParams,
                            fx_mod::EnsembleParams, fx_mod::RotaryParams, fx_mod::CrusherParams,
                            fx_amp::AmpParams,
                            fx_pitch::PitchParams,
                            fx_pitch::TuneParams,
                            space::Space,
                            glimmerloom::GlimmerloomParams>;

template <class R>
concept TypedRecord = requires { KindOf<R>::name; };

struct Fx {
    Record rec;

    Fx() = default;
    // Settings holding a typed record.
    template <TypedRecord R>
    Fx(R record) : rec(std::move(record)) {}
    // Settings of a kind kept as read. A typed kind named here is read into
    // its record; none when the kind is unknown or its settings do not read.
    static std::optional<Fx> from_value(std::string_view kind, const json::Value& settings,
                                        std::string* error = nullptr);
    // The settings of a new insert of a kind (none for a name that is no kind).
    static std::optional<Fx> of_kind(std::string_view kind);
    // The settings of a kind not typed yet, kept as read (none for a typed or unknown kind).
    static std::optional<Fx> kept(std::string_view kind, json::Value settings = json::Value::object());

    // The kind's name in files ("Eq", "Comp", ...).
    std::string_view kind() const;
    // The kind's display name ("EQ", "Compressor", ...); empty for no kind.
    std::string_view name() const;
    // The one-line summary of the settings shown beside the effect's name.
    std::string detail() const;
    // A new insert of every kind but Audio Unit, in the order the add-effect
    // menu offers them.
    static std::vector<Fx> all();
    // The entry of `all` whose display name matches, ASCII letters compared
    // without regard to case; none for every other name.
    static std::optional<Fx> by_name(std::string_view name);
    // The text that names the running state these settings need at the
    // rate: equal keys can share a state, so edits that keep the key keep it.
    std::string state_key(std::uint32_t sample_rate) const;
    // Whether the kind keeps its settings as read.
    bool is_kept() const { return std::holds_alternative<json::Tagged>(rec); }
    // The typed record, or null when the settings hold another kind.
    template <TypedRecord R>
    const R* get() const { return std::get_if<R>(&rec); }
    template <TypedRecord R>
    R* get() { return std::get_if<R>(&rec); }
    // The settings as read, for the kinds not typed yet; null for typed ones.
    const json::Tagged* kept_data() const { return std::get_if<json::Tagged>(&rec); }
    // The settings record as a value tree, whatever the kind (allocates).
    json::Value settings_value() const;

    bool operator==(const Fx&) const = default;
};

// Whether a kind name is one of the typed kinds.
bool is_typed_kind(std::string_view kind);

struct Insert {
    static constexpr const char* json_name = "Insert";
    std::uint64_t id = 0;
    bool on = true;
    Fx fx;
    std::string preset;  // empty when no preset is loaded
    bool operator==(const Insert&) const = default;
};

// Writes {"Kind": settings}.
void json_write(json::Out& o, const Fx& v);
// Reads {"Kind": settings}: the kind must be one of `kind_names` and carry a
// record (an object or an array); a bare kind name or a second member fails.
// A typed kind's record is read by its own reader.
void json_read(json::In& in, Fx& v);
// Writes {"id", "on", "fx", "preset"}, leaving "preset" out when empty.
void json_write(json::Out& o, const Insert& v);
// Reads an insert slot: "id", "on" and "fx" are required, "preset" defaults to empty.
void json_read(json::In& in, Insert& v);

}  // namespace insert
