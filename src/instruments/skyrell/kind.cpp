#include "instruments/skyrell/kind.hpp"

#include <array>

#include "base/params_gen.hpp"
#include "instruments/common/kind_ops.hpp"
#include "instruments/skyrell/inst.hpp"

// The automatable parameters. The rows are numbered in project files (automation
// lane targets): their order, names and ranges are part of the file format.
namespace params_gen {

namespace {

using namespace rows;

// ---------------------------------------------------------------- Skyrell (0x8500 + row)
constexpr std::array skyrell{
    u("Night", "night"),
    u("Glow", "glow"),
    u("Ripple", "ripple"),
    r("Pulse", 0.03f, 3, L, "pulse"),
    u("Shimmer", "shimmer"),
    u("Drift", "drift"),
    u("Bells", "bells"),
    u("Stars", "sparkle"),
    u("Wind", "wind"),
    u("Width", "width"),
    u("Sky", "sky"),
    r("Attack", 2, 8000, L, "attack_ms"),
    r("Release", 20, 12000, L, "release_ms"),
    u("Touch", "touch"),
    u("Cabin", "cabin"),
    u("Ice", "ice"),
    u("Echo", "echo"),
    r("Distance", 0.12f, 1.6f, L, "echo_time"),
    u("Depth", "echo_depth"),
    r("Volume", -36, 12, N, "volume_db"),
    u("Fade", "fade"),
};
static_assert(skyrell.size() == 21);

}  // namespace

}  // namespace params_gen

namespace skyrell {

namespace {

// The rows name the sound's numbers by their keys.
instrument::FieldAccess skyrell_field(const params::Field& field) {
    if (!field.row) return nullptr;
    static constexpr auto& access = instrument::numbered_fields_of<SkyrellParams, number_fields>;
    for (std::size_t r = 0; r < number_keys.size(); ++r)
        if (field.row->path == number_keys[r]) return access[r];
    return nullptr;
}

constexpr instrument::KindOps skyrell_made() {
    instrument::KindOps ops = instrument::sound_ops<SkyrellParams, SkyrellInst, read_params, first>();
    ops.field = skyrell_field;
    return ops;
}

}  // namespace

constinit const instrument::KindOps skyrell_ops = skyrell_made();

}  // namespace skyrell

namespace skyrell {

constinit const params_gen::Table skyrell_params{"Skyrell", {}, 0x8500, params_gen::skyrell, 0, params_gen::Label::Coll, params_gen::Extras::None, false, true};

}  // namespace skyrell
