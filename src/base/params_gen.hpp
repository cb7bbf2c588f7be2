// The parameter tables' types: one row per automatable parameter of every
// instrument and effect kind that has a fixed numbering, and the short forms
// the tables are written in. Each kind's table stands beside its entry in its
// family's folder (instruments: `instruments/<family>/kind.cpp`; effects:
// `fx/<family>/kinds.cpp`). The numbers are stored in project files
// (automation lane targets), so the order, names and ranges of the rows are
// part of the file format.
//
// Any thread; the tables are constant and the look-ups allocate nothing. The
// GUI thread and the workers that build running states read them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace params_gen {

// One row of a kind's table. The row's place in its table is its number
// (added to the table's base id).
struct Row {
    std::string_view name;
    std::string_view coll;  // "pedals", "pads", "bands", or empty for a field of the record itself
    float lo = 0.0f;
    float hi = 1.0f;
    bool log = false;
    bool switch_ = false;
    // Keys of the settings record leading to the field, joined by '.'; a key
    // followed by "[]" is a list indexed by the parameter's element number
    // (a second "[]" is indexed by the send number). Empty when the field is
    // reached through the record's own numbered resolver.
    std::string_view path;
    bool flag = false;  // the field is a one-byte boolean, not a 32-bit float
    // Choice names of a stepped row of a table that has them; empty when the
    // table carries no choices for the row.
    std::span<const std::string_view> choices = {};
};

// How the element label of a collection row is made.
enum class Label : std::uint8_t {
    Coll,   // coll_name(collection, element)
    Note,   // note name of the pad index, then a space and the pad's name when it has one
    Brisk,  // "Pad " + (index + 1) + " " + the pad's name, or its drum model's display name
};

// Entries that follow the table entries for every pad.
enum class Extras : std::uint8_t {
    None,
    Sends,      // per pad: its sends (at most eight)
    MuteSends,  // per pad: its Mute switch, then its sends
};

inline constexpr std::uint16_t explicit_base = 0x8000;  // 32768
inline constexpr std::uint16_t mute_number = 0x8010;    // 32784, Briskbeat pad mute
inline constexpr std::uint16_t send_number = 0x8020;    // 32800, first pad send level
inline constexpr std::uint16_t max_sends = 8;
inline constexpr float send_lo = -60.0f;
inline constexpr float send_hi = 6.0f;

// The parameter layout of one instrument or effect kind.
struct Table {
    std::string_view kind;        // the kind's name in project files
    std::span<const Row> prefix;  // explicit entries listed first, numbers 32768 + index
    std::uint16_t base = 0;       // number of row 0
    std::span<const Row> rows;
    // Elements of the collection rows: 0 = as many as the settings record
    // holds, otherwise always exactly this many.
    std::uint32_t fixed_elements = 0;
    Label label = Label::Coll;
    Extras extras = Extras::None;
    bool walk_all = false;       // visit every pad by index, skipping pads without a sample
    bool element0_only = false;  // the numbers name fields only with element 0
    bool audio_unit = false;     // parameters come from the running unit, not from a table
};

// The row of `rows` whose record path is `path`; null for none. Editors
// take a knob's range from it, so that the knob, an automation lane, the
// recorder and the remote turn the parameter over the same values.
constexpr const Row* find_row(std::span<const Row> rows, std::string_view path) {
    for (const Row& r : rows)
        if (r.path == path) return &r;
    return nullptr;
}

// Short forms the kinds' tables are written in.
namespace rows {
constexpr Row r(std::string_view name, float lo, float hi, bool log, std::string_view path) {
    return Row{name, {}, lo, hi, log, false, path};
}
constexpr Row u(std::string_view name, std::string_view path) { return r(name, 0.0f, 1.0f, false, path); }
constexpr Row c(std::string_view name, std::string_view coll, float lo, float hi, bool log, std::string_view path) {
    return Row{name, coll, lo, hi, log, false, path};
}
// An on/off parameter of a one-byte flag field.
constexpr Row flag(std::string_view name, std::string_view path) {
    return Row{name, {}, 0.0f, 1.0f, false, true, path, true};
}
inline constexpr bool L = true;  // logarithmic
inline constexpr bool N = false;  // linear
}  // namespace rows

// The four tables with record paths, defined with their kinds' entries.
extern const std::span<const Row> synth_rows;  // Ferrovox, 90 rows
extern const std::span<const Row> kit_rows;    // Padmora, 11 rows
extern const std::span<const Row> brisk_rows;  // Briskbeat, 41 rows
extern const std::span<const Row> plyra_rows;  // Plyra, 30 rows

// Layout of an instrument kind or an insert effect kind by its name in
// project files; nullptr for a name that is no kind. These look-ups and the
// lists below are defined with the kinds' registries (instruments/kinds.cpp,
// fx/kinds.cpp), which hold each kind's table.
const Table* inst_table(std::string_view kind);
const Table* fx_table(std::string_view kind);

// All kinds, in their declaration order.
std::span<const Table> inst_tables();
std::span<const Table> fx_tables();

}  // namespace params_gen
