// Parameter ids, catalogue entries, the lists a kind's table lays out and the
// fields an id resolves to: what every area that names a parameter shares.
//
// The GUI thread or a worker that builds records or running states; the lists
// and texts allocate. The resolvers allocate nothing (a path is a fixed
// array) and run where the catalogue reads and writes records, off the audio
// thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/params_gen.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace params {

struct Info {
    static constexpr const char* json_name = "Info";
    std::uint32_t id = 0;  // parameter number; see the id layout in the catalogue
    std::string name;
    float lo = 0.0f;
    float hi = 1.0f;
    bool log = false;
    bool switch_ = false;  // "switch"
    bool operator==(const Info&) const = default;
};
// The file form of an entry (kept with automation lanes).
void json_write(json::Out& o, const Info& v);
void json_read(json::In& in, Info& v);

// ---------------------------------------------------------------- id layout
// Bits 0-15: parameter number within the kind. Bits 16-29: element (pad,
// pedal, band) counted from 0. Bit 30: a parameter of an Audio Unit, whose
// other bits are then the unit's own parameter id.
inline constexpr std::uint32_t bypass_number = 0xFFFF;  // an insert slot's Bypass
inline constexpr std::uint32_t au_bit = 1u << 30;
inline constexpr std::uint32_t max_element = (1u << 14) - 1;
// Element walks of the generic table layout stop before this element.
inline constexpr std::uint32_t walk_limit = 256;

constexpr std::uint32_t number(std::uint32_t id) { return id & 0xFFFFu; }
constexpr std::uint32_t element(std::uint32_t id) { return (id >> 16) & max_element; }
constexpr bool is_au(std::uint32_t id) { return (id & au_bit) != 0; }
constexpr std::uint32_t au_param(std::uint32_t id) { return id & ~au_bit; }
constexpr std::uint32_t au_id(std::uint32_t unit_param) { return unit_param | au_bit; }
// Id of a parameter number of an element; the element must not exceed max_element.
constexpr std::uint32_t make_id(std::uint32_t number, std::uint32_t element) {
    return (number & 0xFFFFu) | ((element & max_element) << 16);
}

// Label of element k (from 0) of a collection: "Pedal 1", "Band 1", "Pad 1",
// otherwise the collection name, a space and k + 1.
std::string coll_name(std::string_view coll, std::uint32_t k);

// The entry every effect list starts with.
Info bypass_info();

// ---------------------------------------------------------------- lists
// What a settings record holds that decides its list: one element per pedal,
// pad or band of the record, in order.
struct Element {
    bool present = true;       // a kit pad holds a sample
    std::string name;          // the pad's own name (for a drum pad: or its model's display name)
    std::uint32_t sends = 0;   // number of sends of the pad
};

// A parameter reported by a running Audio Unit.
struct AuParam {
    std::uint32_t id = 0;
    std::string name;
    float min = 0.0f;
    float max = 1.0f;
};

// The list of a kind laid out by a table, for a record with these elements
// (ignored by kinds with a fixed number of elements). Effect lists built with
// it do not hold Bypass; fx_list adds it.
std::vector<Info> table_list(const params_gen::Table& table, std::span<const Element> elements);

// The list of a running Audio Unit's parameters, in the unit's order.
std::vector<Info> au_list(std::span<const AuParam> unit);

// ---------------------------------------------------------------- resolution
// One key of the settings record, or an index into the list the previous key names.
struct PathStep {
    std::string_view key;
    std::uint32_t index = 0;
    bool is_index = false;
    bool operator==(const PathStep&) const = default;
};

struct FieldPath {
    std::array<PathStep, 6> steps{};
    std::size_t size = 0;
    std::span<const PathStep> view() const { return {steps.data(), size}; }
    // "pedals[1].mix" style text, for messages and tests.
    std::string text() const;
};

enum class FieldKind : std::uint8_t { Float, Flag };

// Where a resolved parameter lives in its kind's layout.
enum class Part : std::uint8_t {
    Prefix,  // an explicit entry listed before the table (index into Table::prefix)
    Row,     // a table row (index into Table::rows)
    Mute,    // a drum pad's mute flag
    Send,    // the level of a pad's send
};

struct Field {
    FieldKind kind = FieldKind::Float;
    Part part = Part::Row;
    std::uint32_t index = 0;    // row or prefix index; for Send the send number from 0
    std::uint32_t element = 0;  // the pad, pedal or band; 0 for a field of the record itself
    const params_gen::Row* row = nullptr;
    FieldPath path;
};

// A float or flag field of a typed record that a resolved parameter names;
// both null for none. The kinds' registry entries give the accessors that
// find one (for an instrument `KindOps::field`, for an effect
// `EffectKind::field`); reading and writing through it allocates nothing.
struct Slot {
    float* f = nullptr;
    bool* b = nullptr;
};
inline Slot slot_of(float& f) { return {&f, nullptr}; }
inline Slot slot_of(bool& b) { return {nullptr, &b}; }

// A parameter row's path and the accessor of the field it names, as the
// kinds' entries list them (`Access`: the effects' or the instruments'
// accessor type).
template <class Access>
struct PathEntry {
    std::string_view path;
    Access get;
};

// The accessor of the entry in `Entries` whose path is the resolved row's;
// null for none.
template <const auto& Entries>
auto field_by_path(const Field& field) -> decltype(std::data(Entries)->get) {
    if (!field.row) return nullptr;
    for (const auto& e : Entries)
        if (e.path == field.row->path) return e.get;
    return nullptr;
}

// Resolves an id against a kind's layout: which row it names, for which
// element, and the keys of the settings record that lead to the field.
// Whether a pad, pedal or band of a variable-length collection exists is up
// to the record; fixed collections (four bands) are checked here. Audio Unit
// ids, Bypass and numbers the kind does not have give none.
std::optional<Field> resolve(const params_gen::Table& table, std::uint32_t id);
// Defined with the instruments' registry (instruments/kinds.cpp) and the
// effects' (fx/kinds.cpp), which hold the kinds' tables.
std::optional<Field> inst_resolve(std::string_view kind, std::uint32_t id);
std::optional<Field> fx_resolve(std::string_view kind, std::uint32_t id);

}  // namespace params
