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
#include <type_traits>
#include <variant>
#include <vector>

#include "fx/kinds.hpp"
#include "json/tagged.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace insert {

struct ImpulseSource;

// The effect kinds' names in files, in the list's order (fx/kinds.hpp;
// the order an unknown-kind error lists them in). Every kind's entry (display
// name, running state, latency, parameters, presets) is in fx/registry.hpp.
struct KindNames {
    struct iterator {
        std::size_t i = 0;
        const char* operator*() const;
        iterator& operator++() {
            ++i;
            return *this;
        }
        bool operator==(const iterator&) const = default;
    };
    std::size_t size() const;
    const char* operator[](std::size_t i) const;
    iterator begin() const { return {0}; }
    iterator end() const { return {size()}; }
};
inline constexpr KindNames kind_names{};

// Position of a kind name in `kind_names`, or none for a name that is not a kind.
std::optional<std::size_t> kind_index(std::string_view name);

// The kind name of each typed settings record, from the list of kinds
// (fx/kinds.hpp): KindOf<R>::name, for the records of typed kinds only.
template <class R, class List = AllKinds>
struct KindOf {};
template <class R, class K, class... Rest>
struct KindOf<R, KindList<K, Rest...>> : KindOf<R, KindList<Rest...>> {};
template <class R, class K, class... Rest>
    requires requires { typename K::Record; } && std::is_same_v<typename K::Record, R>
struct KindOf<R, KindList<K, Rest...>> {
    static constexpr const char* name = K::name;
};

// The variant of the typed kinds' records, in list order, after the form
// kept as read.
template <class V, class List>
struct RecordsOf {
    using type = V;
};
template <class... R, class K, class... Rest>
struct RecordsOf<std::variant<R...>, KindList<K, Rest...>> : RecordsOf<std::variant<R...>, KindList<Rest...>> {};
template <class... R, class K, class... Rest>
    requires requires { typename K::Record; }
struct RecordsOf<std::variant<R...>, KindList<K, Rest...>>
    : RecordsOf<std::variant<R..., typename K::Record>, KindList<Rest...>> {};

// The settings of one insert effect: a typed record for the kinds whose code
// reads its own record, and for every other kind its settings exactly as
// read (`json::Tagged`), so that a project keeps every value of a kind not
// built yet.
//
// To type a kind: give its record `json_name`, json_write and json_read (found
// by argument-dependent lookup, byte-exact round trips) and operator==, and
// name it as the `Record` of the kind's description (`<family>/kinds.hpp`).
// Readers and writers of files, `kind()`, `get<R>()` and the equality follow.
// Everything else the kind declares, its automatable fields by row path
// included, is its registry entry (fx/registry.hpp).
using Record = RecordsOf<std::variant<json::Tagged>, AllKinds>::type;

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
    // The kind's display name ("EQ", "Compressor", ...); for a kind this
    // build does not know, its name in the file; empty for no kind.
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
    // The impulse response that must be loadable before the state can be
    // built: a reverb's room or file, a cabinet simulator's file when it has
    // one; none for every other kind (complete type in fx/insert_state.hpp).
    std::optional<ImpulseSource> ir_source() const;
    // Whether the kind is a plug-in hosted in the program (its registry
    // entry's `hosted`).
    bool hosted() const;
    // Whether the kind keeps its settings as read.
    bool is_kept() const { return std::holds_alternative<json::Tagged>(rec); }
    // Whether the settings name a kind this build does not know (one of a
    // newer build): kept as read, written back unchanged, and the insert
    // passes its signal through.
    bool is_unknown() const;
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
// Reads {"Kind": settings}: a kind of `kind_names` must carry a record (an
// object or an array); a bare kind name or a second member fails. A typed
// kind's record is read by its own reader, a member it leaves out taking its
// default. A kind that is not in `kind_names` (from a newer build) is kept
// with its settings value as read.
void json_read(json::In& in, Fx& v);
// Writes {"id", "on", "fx", "preset"}, leaving "preset" out when empty.
void json_write(json::Out& o, const Insert& v);
// Reads an insert slot: "id" and "fx" are required, "on" defaults to true and
// "preset" to empty.
void json_read(json::In& in, Insert& v);

}  // namespace insert
