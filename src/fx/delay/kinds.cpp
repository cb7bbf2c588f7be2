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
static_assert(echo.size() == 12);
constexpr params_gen::Table echo_table{.kind = fx_kinds::Echo::name, .prefix = {}, .rows = echo};

constexpr std::array tape{
    r("Drive", 0, 24, N, "drive_db"), u("Bias", "bias"),           u("Wow", "wow"),
    u("Flutter", "flutter"),          u("Hiss", "hiss"),           r("Bump", 0, 2, N, "bump"),
    r("Output", -18, 18, N, "out_db"), u("Mix", "mix"),
};
constexpr params_gen::Table tape_table{.kind = fx_kinds::Tape::name, .prefix = {}, .rows = tape};

}  // namespace delay_params

namespace fx_kinds {

namespace {

// The synced note and feel ("1/8 dotted") or the free time ("375 ms").
std::string echo_summary(const insert::Fx& settings) {
    const json::Value v = settings.settings_value();
    const insert::Reader r{v};
    if (!r.flag("sync", true)) return insert::summary_number("%.0f ms", r.number("time_ms", 375.0));
    static constexpr std::pair<const char*, const char*> notes[] = {
        {"Whole", "1/1"},   {"Half", "1/2"},       {"Quarter", "1/4"},
        {"Eighth", "1/8"}, {"Sixteenth", "1/16"}, {"ThirtySecond", "1/32"}};
    const std::string note = r.word("note", "Eighth");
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

constinit const insert::EffectKind echo_kind{
    .name = Echo::name,
    .display = "Echo",
    .record = "Echo",
    .menu = 10,
    .params = &delay_params::echo_table,
    .build = insert::build_without_loader<fx_delay::build_insert_state>,
    .presets = insert::presets_from<echo::factory_presets>,
    .summary = echo_summary,
};

constinit const insert::EffectKind tape_kind{
    .name = Tape::name,
    .display = "Tape",
    .record = "TapeParams",
    .menu = 190,
    .params = &delay_params::tape_table,
    .build = insert::build_without_loader<fx_delay::build_insert_state>,
    .latency = fx_delay::tape_latency,
    .presets = insert::presets_from<fx_master::tape_factory_presets>,
};

}  // namespace fx_kinds
