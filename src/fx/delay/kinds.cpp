/*
 * Describes the echo and the tape to the registry as two constant entries. Each entry ties a table
 * of parameter rows to a list that maps a row's path to a member of the typed record, and adds
 * functions for building the state and listing the presets. The path strings are the link between
 * the two, so a row and its field entry must be spelled alike. The echo also supplies a one-line
 * summary, the tape a latency.
 */
#include "fx/delay/kinds.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "fx/delay/echo.hpp"
#include "fx/delay/insert.hpp"
#include "fx/delay/tape.hpp"
#include "fx/registry.hpp"
#include "fx/summary.hpp"

// The parameter tables: one row per automatable parameter. Their numbers are
// stored in project files, so the order, names and ranges are part of the
// file format.
namespace delay_params {

using params_gen::rows::r;
using params_gen::rows::u;
using params_gen::rows::L;
using params_gen::rows::N;
using params_gen::Row;

// The rows cover the record's float members; `sync`, `note`, `feel`, `ping_pong`, `mode` and
// `freeze` have none.
constexpr std::array echo{
    r("Feedback", 0, 1.2f, N, "feedback"),
    u("Mix", "mix"),
    r("Width", 0, 2, N, "width"),
    u("Duck", "duck"),
    r("Time", 1, 4000, L, "time_ms"),
    r("Low cut", 10, 2000, L, "low_cut_hz"),
    r("High cut", 500, 20000, L, "high_cut_hz"),
    u("Diffusion", "diffusion"),
    u("Drive", "drive"),
    r("Offset", -50, 50, N, "offset_ms"),
    r("Rate", 0.05f, 8, L, "mod_rate_hz"),
    u("Depth", "mod_depth"),
};
// Stops the build when a row is added or dropped, but does not notice two rows that trade places.
static_assert(echo.size() == 12);
constexpr params_gen::Table echo_table{.kind = fx_kinds::Echo::name, .prefix = {}, .rows = echo};

// Covers every member of the record but `speed`.
constexpr std::array tape{
    r("Drive", 0, 24, N, "drive_db"), u("Bias", "bias"),           u("Wow", "wow"),
    u("Flutter", "flutter"),          u("Hiss", "hiss"),           r("Bump", 0, 2, N, "bump"),
    r("Output", -18, 18, N, "out_db"), u("Mix", "mix"),
};
constexpr params_gen::Table tape_table{.kind = fx_kinds::Tape::name, .prefix = {}, .rows = tape};

}  // namespace delay_params

namespace fx_kinds {

// The fields of the records the rows name, by the row's path.
namespace {

// Pairs each path with a pointer to a member, so renaming a member in the record needs a change
// here while the path string, shared with the row, stays.
constexpr insert::FieldEntry tape_fields[] = {
    {"drive_db", insert::member_field<&fx_master::TapeParams::drive_db>},
    {"bias", insert::member_field<&fx_master::TapeParams::bias>},
    {"wow", insert::member_field<&fx_master::TapeParams::wow>},
    {"flutter", insert::member_field<&fx_master::TapeParams::flutter>},
    {"hiss", insert::member_field<&fx_master::TapeParams::hiss>},
    {"bump", insert::member_field<&fx_master::TapeParams::bump>},
    {"out_db", insert::member_field<&fx_master::TapeParams::out_db>},
    {"mix", insert::member_field<&fx_master::TapeParams::mix>},
};

constexpr insert::FieldEntry echo_fields[] = {
    {"feedback", insert::member_field<&echo::Echo::feedback>},
    {"mix", insert::member_field<&echo::Echo::mix>},
    {"width", insert::member_field<&echo::Echo::width>},
    {"duck", insert::member_field<&echo::Echo::duck>},
    {"time_ms", insert::member_field<&echo::Echo::time_ms>},
    {"low_cut_hz", insert::member_field<&echo::Echo::low_cut_hz>},
    {"high_cut_hz", insert::member_field<&echo::Echo::high_cut_hz>},
    {"diffusion", insert::member_field<&echo::Echo::diffusion>},
    {"drive", insert::member_field<&echo::Echo::drive>},
    {"offset_ms", insert::member_field<&echo::Echo::offset_ms>},
    {"mod_rate_hz", insert::member_field<&echo::Echo::mod_rate_hz>},
    {"mod_depth", insert::member_field<&echo::Echo::mod_depth>},
};

}  // namespace

namespace {

// The synced note and feel ("1/8 dotted") or the free time ("375 ms").
std::string echo_summary(const insert::Fx& settings) {
    // Reads the settings as a JSON value, not as the typed record, so the fallbacks below repeat
    // the defaults of `echo::Echo` and must change along with them.
    const json::Value v = settings.settings_value();
    const insert::Reader r{v};
    // Free time is shown rounded to whole milliseconds, so 375.4 gives "375 ms".
    if (!r.flag("sync", true)) return insert::summary_number("%.0f ms", r.number("time_ms", 375.0));
    static constexpr std::pair<const char*, const char*> notes[] = {
        {"Whole", "1/1"},   {"Half", "1/2"},       {"Quarter", "1/4"},
        {"Eighth", "1/8"}, {"Sixteenth", "1/16"}, {"ThirtySecond", "1/32"}};
    const std::string note = r.word("note", "Eighth");
    // A note word missing from the list keeps this text; "Quarter" with "Triplet" ends as "1/4
    // triplet".
    std::string s = "1/8";
    for (const auto& [k, t] : notes)
        if (note == k) s = t;
    const std::string feel = r.word("feel", "Dotted");
    s += " ";
    if (feel == "Dotted") s += "dotted";
    if (feel == "Triplet") s += "triplet";
    return s;
}

}  // namespace

// `constinit` makes the compiler reject an entry that would need code to run at start-up, so other
// static initialisers can read it in whatever order they run. Members not named here, such as the
// latency, keep their defaults.
constinit const insert::EffectKind echo_kind{
    .name = Echo::name,
    .display = "Echo",
    .record = "Echo",
    .menu = 10,
    .params = &delay_params::echo_table,
    .build = insert::build_without_loader<fx_delay::build_insert_state>,
    .presets = insert::presets_from<echo::factory_presets>,
    .summary = echo_summary,
    .field = insert::field_by_path<echo_fields>,
};

// The latency is needed at every mix setting: the dry path runs through a delay line too, so even
// a mix of 0 comes out about 4 ms late. Both entries share one build function, which tells them
// apart by the record.
constinit const insert::EffectKind tape_kind{
    .name = Tape::name,
    .display = "Tape",
    .record = "TapeParams",
    .menu = 190,
    .params = &delay_params::tape_table,
    .build = insert::build_without_loader<fx_delay::build_insert_state>,
    .latency = fx_delay::tape_latency,
    .presets = insert::presets_from<fx_master::tape_factory_presets>,
    .field = insert::field_by_path<tape_fields>,
};

}  // namespace fx_kinds
