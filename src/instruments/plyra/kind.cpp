/*
 * Describes the Plyra sampler to the instrument registry as constants. The rows give each
 * automatable parameter its label, range and path, and the field table turns the same path into a
 * pointer to the record's member. The functions that create, read, write and size a record are
 * bundled with that table into one `KindOps`. A parameter therefore needs both a row and a field
 * entry, with identical paths.
 */
#include "instruments/plyra/kind.hpp"

#include <array>

#include "base/params_gen.hpp"
#include "instruments/common/kind_ops.hpp"
#include "instruments/common/record_text.hpp"
#include "instruments/plyra/inst.hpp"

// The automatable parameters. The rows are numbered in project files (automation
// lane targets): their order, names and ranges are part of the file format.
namespace params_gen {

namespace {

using namespace rows;

// ---------------------------------------------------------------- Plyra
constexpr std::array plyra{
    u("Start", "start"),
    u("End", "end"),
    u("Loop in", "loop_start"),
    u("Loop out", "loop_end"),
    r("X-fade", 0, 0.5f, N, "xfade"),
    r("Tune", -24, 24, N, "tune"),
    u("Glide", "glide"),
    r("Volume", -36, 12, N, "volume_db"),
    r("Cutoff", 20, 20000, L, "cutoff"),
    u("Reso", "reso"),
    u("Drive", "drive"),
    r("Env", -6, 6, N, "env_amt"),
    u("Key", "key_track"),
    r("Aenv · A", 0.0005f, 10, L, "aenv.a"),
    r("Aenv · D", 0.005f, 10, L, "aenv.d"),
    u("Aenv · S", "aenv.s"),
    r("Aenv · R", 0.005f, 10, L, "aenv.r"),
    r("Fenv · A", 0.0005f, 10, L, "fenv.a"),
    r("Fenv · D", 0.005f, 10, L, "fenv.d"),
    u("Fenv · S", "fenv.s"),
    r("Fenv · R", 0.005f, 10, L, "fenv.r"),
    r("Lfo · Pitch", 0, 2, N, "lfo.pitch"),
    r("Lfo · Cutoff", 0, 4, N, "lfo.cutoff"),
    u("Lfo · Tremolo", "lfo.amp"),
    u("Lfo · Pan", "lfo.pan"),
    r("Lfo · Fade", 0, 5, N, "lfo.fade"),
    r("Lfo · Rate", 0.02f, 30, L, "lfo.rate"),
    u("Level", "vel_amp"),
    u("Filter", "vel_filter"),
    u("Vel start", "vel_start"),
};
// Stops the build when a row is added or removed; a changed order passes unnoticed, so keep new
// rows at the end.
static_assert(plyra.size() == 30);

}  // namespace

// Only a view; the array it points at lives as long as the program.
const std::span<const Row> plyra_rows = plyra;

}  // namespace params_gen

namespace sampler {

namespace {

// One shared default record, built on the first call and handed out by reference, so callers must
// not expect a copy of their own.
const SamplerParams& plyra_new_sampler() {
    static const SamplerParams p{};
    return p;
}

// An empty body stands for a new sampler without a sample.
std::optional<SamplerParams> plyra_read(json::In& in) {
    // Has to be tested first: an empty object lacks the fields that the record's description
    // requires, from `root` to `volume_db`.
    if (record_text::skip_empty_object(in)) return std::nullopt;
    SamplerParams p;
    json_read(in, p);
    return p;
}

void plyra_write(json::Out& o, const SamplerParams& p) { json_write(o, p); }

// Adds the text's capacity rather than its length, since that is what the string holds on to.
std::size_t plyra_bytes(const SamplerParams& p) { return sizeof(p) + p.patch.capacity(); }

// The members of the sampler's settings the rows name, by the row's path.
#define TDL_P(PATH, MEMBER)                                                                    \
    instrument::FieldEntry{PATH, [](void* r, std::uint32_t, std::uint32_t) {                   \
                               return params::slot_of(static_cast<SamplerParams*>(r)->MEMBER); \
                           }}
// Each entry casts the untyped pointer to `SamplerParams`, so it may only be given such a record.
// The two integers go unused because no member is picked by index. The result points into the
// record and is valid only while the record lives.
constexpr instrument::FieldEntry plyra_fields[] = {
    TDL_P("start", start),         TDL_P("end", end),           TDL_P("loop_start", loop_start),
    TDL_P("loop_end", loop_end),   TDL_P("xfade", xfade),       TDL_P("tune", tune),
    TDL_P("glide", glide),         TDL_P("volume_db", volume_db), TDL_P("cutoff", cutoff),
    TDL_P("reso", reso),           TDL_P("drive", drive),       TDL_P("env_amt", env_amt),
    TDL_P("key_track", key_track), TDL_P("aenv.a", aenv.a),     TDL_P("aenv.d", aenv.d),
    TDL_P("aenv.s", aenv.s),       TDL_P("aenv.r", aenv.r),     TDL_P("fenv.a", fenv.a),
    TDL_P("fenv.d", fenv.d),       TDL_P("fenv.s", fenv.s),     TDL_P("fenv.r", fenv.r),
    TDL_P("lfo.pitch", lfo.pitch), TDL_P("lfo.cutoff", lfo.cutoff), TDL_P("lfo.amp", lfo.amp),
    TDL_P("lfo.pan", lfo.pan),     TDL_P("lfo.fade", lfo.fade), TDL_P("lfo.rate", lfo.rate),
    TDL_P("vel_amp", vel_amp),     TDL_P("vel_filter", vel_filter), TDL_P("vel_start", vel_start),
};
#undef TDL_P

// Being `constexpr` lets the whole table be worked out at compile time; the lambdas capture
// nothing and can be stored as plain function pointers.
constexpr instrument::KindOps plyra_made() {
    instrument::KindOps ops =
        instrument::typed_ops<SamplerParams, plyra_new_sampler, plyra_read, plyra_write, plyra_bytes>();
    // The record is ignored here, as `SamplerInst::process` is given it anew with every block.
    ops.make_state = [](const instrument::Instrument&, std::uint32_t rate) { return SamplerInst::make(rate); };
    ops.new_track = [] { return instrument::Instrument::of(SamplerParams{}); };
    ops.field = instrument::field_by_path<plyra_fields>;
    return ops;
}

}  // namespace

// `constinit` makes the build fail if this ever needs run-time set-up, so static initialisers
// elsewhere can rely on it whatever their order.
constinit const instrument::KindOps plyra_ops = plyra_made();

}  // namespace sampler

namespace sampler {

// Refers to the same array as `plyra_rows`, so both show the same parameters in the same order.
constinit const params_gen::Table plyra_params{"Plyra", {}, 0, params_gen::plyra};

}  // namespace sampler
