/*
 * Builds the constants through which the instrument registry handles BriskAir: the table of
 * automatable parameters and the set of operations on its record. A parameter row and a record
 * member meet through the row's path text, so the two lists in this code have to be changed
 * together.
 */
#include "instruments/brisk_air/kind.hpp"

#include <array>

#include "base/params_gen.hpp"
#include "instruments/brisk_air/inst.hpp"
#include "instruments/brisk_air/presets.hpp"
#include "instruments/common/kind_ops.hpp"

// The automatable parameters. The rows are numbered in project files (automation
// lane targets): their order, names and ranges are part of the file format.
namespace params_gen {

namespace {

using namespace rows;

// ---------------------------------------------------------------- BriskAir
constexpr std::array brisk_air{
    u("Blow", "breath"),
    u("Tone", "tone"),
    u("Breath noise", "noise"),
    u("Growl", "growl"),
    u("Flutter", "flutter"),
    r("Attack", 1, 2000, L, "attack_ms"),
    u("Tongue", "tongue"),
    r("Release", 5, 3000, L, "release_ms"),
    u("Velocity", "vel_sens"),
    r("Vibrato", 0, 100, N, "vib_depth"),
    r("Rate", 3, 9, N, "vib_rate"),
    r("Delay", 0, 2, N, "vib_delay"),
    u("Breath vib", "vib_breath"),
    r("Scoop", 0, 3, N, "scoop"),
    r("Scoop time", 10, 400, L, "scoop_ms"),
    r("Fall", 0, 12, N, "fall"),
    r("Glide", 0, 500, N, "glide_ms"),
    u("Spread", "spread"),
    u("Width", "width"),
    r("Bright", -1, 1, N, "bright"),
    r("Low cut", 10, 400, L, "low_cut"),
    u("Room", "room"),
    u("Size", "room_size"),
    r("Output", -24, 12, N, "volume_db"),
};
// Catches a row added or dropped by accident, but not two rows swapped or a path misspelled.
static_assert(brisk_air.size() == 24);

}  // namespace

}  // namespace params_gen

namespace briskair {

namespace {

// The members of a sound the rows name, by the row's path.
#define TDL_A(M) instrument::FieldEntry{#M, instrument::member_field<BriskAirParams, &BriskAirParams::M>}
// The macro turns the member name into the lookup text, so TDL_A(room) yields "room" with access
// to BriskAirParams::room. Renaming a member therefore means changing the row's path too.
constexpr instrument::FieldEntry air_fields[] = {
    TDL_A(breath), TDL_A(tone), TDL_A(noise), TDL_A(growl), TDL_A(flutter),
    TDL_A(attack_ms), TDL_A(tongue), TDL_A(release_ms), TDL_A(vel_sens), TDL_A(vib_depth),
    TDL_A(vib_rate), TDL_A(vib_delay), TDL_A(vib_breath), TDL_A(scoop), TDL_A(scoop_ms),
    TDL_A(fall), TDL_A(glide_ms), TDL_A(spread), TDL_A(width), TDL_A(bright),
    TDL_A(low_cut), TDL_A(room), TDL_A(room_size), TDL_A(volume_db),
};
#undef TDL_A

// Starts from the operations generated for the record, its running state, its reader and its first
// sound, then replaces the field lookup with one over air_fields.
constexpr instrument::KindOps briskair_made() {
    instrument::KindOps ops = instrument::sound_ops<BriskAirParams, AirInst, read_params, first>();
    ops.field = instrument::field_by_path<air_fields>;
    return ops;
}

}  // namespace

// Being initialized at compile time, it can be used by other static initializers whatever their
// order.
constinit const instrument::KindOps briskair_ops = briskair_made();

}  // namespace briskair

namespace briskair {

constinit const params_gen::Table briskair_params{"BriskAir", {}, 0, params_gen::brisk_air};

}  // namespace briskair
