/*
 * Connects the gain and tuner processors to the effect registry. Each kind entry ties a name and a
 * record to a parameter table, a builder and a lookup from a row's path to a record field. The
 * builder returns a state object, whose process fetches the settings from the Fx it is handed on
 * each block, so new values take effect without a new state. Parameter rows and field lists meet
 * through their path strings, which have to agree.
 */
#include "fx/utility/kinds.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "fx/registry.hpp"
#include "fx/utility/gain.hpp"
#include "fx/utility/tuner.hpp"

// The parameter tables: one row per automatable parameter. Their numbers are
// stored in project files, so the order, names and ranges are part of the
// file format.
namespace utility_params {

using params_gen::rows::r;
using params_gen::rows::flag;
using params_gen::rows::N;
using params_gen::Row;

// Gain: 0x8400 + row.
constexpr std::array gain{
    r("Gain", -48, 24, N, "gain_db"),  r("Pan", -1, 1, N, "pan"),   r("Width", 0, 2, N, "width"),
    flag("Invert left", "invert_l"),   flag("Invert right", "invert_r"), flag("Swap", "swap"),
};
// A row's number is the base plus its position: Width, the third row, is 0x8402. A row put in the
// middle would renumber those after it.
constexpr params_gen::Table gain_table{.kind = fx_kinds::Gain::name, .prefix = {}, .base = 0x8400, .rows = gain};

// Tuner: 0x8500 + row.
constexpr std::array tuner{r("Reference", 415, 466, N, "ref_hz"), flag("Mute", "mute")};
// Strobe and tuning have no row, so this table does not offer them for automation.
constexpr params_gen::Table tuner_table{
    .kind = fx_kinds::Tuner::name, .prefix = {}, .base = 0x8500, .rows = tuner};

}  // namespace utility_params

namespace utility_states {

class GainInsert final : public insert::FxState {
public:
    const char* kind() const override { return "Gain"; }
    void process(const insert::Fx& fx, float* left, float* right, std::size_t n, float, double) override {
        // Settings of another type give a null pointer, and the block then passes through
        // unchanged.
        if (const auto* p = fx.get<gain::GainParams>()) st_.process(*p, left, right, n);
    }
    // The matrix reaches the settings within a block and holds nothing else.
    std::optional<std::uint64_t> tail(const insert::Fx&, float, double) const override { return 0; }

private:
    gain::GainState st_;
};

class TunerInsert final : public insert::FxState {
public:
    explicit TunerInsert(std::uint32_t sample_rate) { st_.sample_rate = sample_rate; }
    const char* kind() const override { return "Tuner"; }
    // The id picks the ring and marks it as this insert's, so it has to be set before process
    // runs.
    void set_insert_id(std::uint64_t insert_id) override { st_.insert_id = insert_id; }
    void process(const insert::Fx& fx, float* left, float* right, std::size_t n, float, double) override {
        if (const auto* p = fx.get<tuner::TunerParams>()) st_.process(*p, left, right, n);
    }

private:
    tuner::TunerState st_;
};

}  // namespace utility_states

namespace fx_kinds {

// The fields of the records the rows name, by the row's path.
namespace {

// These paths are the same strings as in the gain rows; a renamed path has to change in both
// lists.
constexpr insert::FieldEntry gain_fields[] = {
    {"gain_db", insert::member_field<&gain::GainParams::gain_db>},
    {"pan", insert::member_field<&gain::GainParams::pan>},
    {"width", insert::member_field<&gain::GainParams::width>},
    {"invert_l", insert::member_field<&gain::GainParams::invert_l>},
    {"invert_r", insert::member_field<&gain::GainParams::invert_r>},
    {"swap", insert::member_field<&gain::GainParams::swap>},
};

constexpr insert::FieldEntry tuner_fields[] = {
    {"ref_hz", insert::member_field<&tuner::TunerParams::ref_hz>},
    {"mute", insert::member_field<&tuner::TunerParams::mute>},
};

}  // namespace

// constinit has the entry filled in at compile time, so other static initialisers can already use
// it.
constinit const insert::EffectKind gain_kind{
    .name = Gain::name,
    .display = "Gain",
    .record = "GainParams",
    .menu = 210,
    .params = &utility_params::gain_table,
    .build = [](const insert::Fx& settings, std::uint32_t sample_rate,
                const insert::ImpulseLoader&) -> std::unique_ptr<insert::FxState> {
        // Without a sample rate, or with settings of another type, there is no state; a caller has
        // to expect null.
        if (sample_rate == 0 || !settings.get<gain::GainParams>()) return nullptr;
        return std::make_unique<utility_states::GainInsert>();
    },
    .field = insert::field_by_path<gain_fields>,
};

constinit const insert::EffectKind tuner_kind{
    .name = Tuner::name,
    .display = "Tuner",
    .record = "TunerParams",
    .menu = 220,
    .params = &utility_params::tuner_table,
    .build = [](const insert::Fx& settings, std::uint32_t sample_rate,
                const insert::ImpulseLoader&) -> std::unique_ptr<insert::FxState> {
        if (sample_rate == 0 || !settings.get<tuner::TunerParams>()) return nullptr;
        return std::make_unique<utility_states::TunerInsert>(sample_rate);
    },
    .field = insert::field_by_path<tuner_fields>,
};

}  // namespace fx_kinds
