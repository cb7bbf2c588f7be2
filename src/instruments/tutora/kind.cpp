/*
 * Gives the instrument registry what it needs to handle a multisampler record without knowing its
 * type: a table of automatable rows and a set of operations that create, read, write, measure and
 * play it. A row and the member it drives are joined by nothing but the path text, such as
 * "aenv.a", which stands in both tables. Generic operations come first, and a few are then
 * replaced by ones specific to this instrument.
 */
#include "instruments/tutora/kind.hpp"

#include <array>

#include "base/params_gen.hpp"
#include "instruments/common/kind_ops.hpp"
#include "instruments/tutora/inst.hpp"

// The automatable parameters. The rows are numbered in project files (automation
// lane targets): their order, names and ranges are part of the file format.
namespace params_gen {

namespace {

using namespace rows;

// ---------------------------------------------------------------- Tutora
constexpr std::array tutora{
    r("Aenv · A", 0.0005f, 10, L, "aenv.a"),
    r("Aenv · D", 0.005f, 20, L, "aenv.d"),
    u("Aenv · S", "aenv.s"),
    r("Aenv · R", 0.005f, 10, L, "aenv.r"),
    r("Attack", 0.1f, 4, L, "attack"),
    r("Release", 0.1f, 4, L, "release"),
    r("Cutoff", 20, 20000, L, "cutoff"),
    u("Reso", "reso"),
    r("Env", -6, 6, N, "env_amt"),
    u("Key", "key_track"),
    u("Velocity", "vel_filter"),
    r("Fenv · A", 0.0005f, 10, L, "fenv.a"),
    r("Fenv · D", 0.005f, 10, L, "fenv.d"),
    u("Fenv · S", "fenv.s"),
    r("Fenv · R", 0.005f, 10, L, "fenv.r"),
    u("Lfo · Vibrato", "lfo.pitch"),
    r("Lfo · Filter", 0, 4, N, "lfo.cutoff"),
    u("Lfo · Tremolo", "lfo.amp"),
    u("Lfo · Pan", "lfo.pan"),
    r("Lfo · Fade in", 0, 5, N, "lfo.fade"),
    r("Lfo · Rate", 0.05f, 20, L, "lfo.rate"),
    r("Range", 0, 1.5f, N, "velocity"),
    r("Curve", -1, 1, N, "curve"),
    r("Level", -24, 12, N, "gain_db"),
    r("Tune", -100, 100, N, "tune_cents"),
    r("Tone", -1, 1, N, "tone"),
    r("Width", 0, 1.5f, N, "width"),
    r("Bend", 0, 24, N, "bend_range"),
};
// Stops the build when a row is added or dropped, but not when two are swapped or renamed. The
// field table further down has 28 entries as well and has to change together with this one.
static_assert(tutora.size() == 28);

}  // namespace

}  // namespace params_gen

namespace tutora {

namespace {

// One default record is built on the first call and lives until the process ends, so the reference
// stays valid for callers that keep it.
const TutoraParams& tutora_default() {
    static const TutoraParams t{};
    return t;
}

// The optional is filled whenever this returns, so an empty result is not how a failed read shows.
std::optional<TutoraParams> tutora_read(json::In& in) {
    TutoraParams t;
    json_read(in, t);
    return t;
}

void tutora_write(json::Out& o, const TutoraParams& t) { json_write(o, t); }

// Counts capacity, not size, because that is what is allocated: three edits of 20 bytes in a
// vector with room for four add 80. A short string held inside the object is counted twice, so the
// sum is an estimate.
std::size_t tutora_bytes(const TutoraParams& tp) {
    return sizeof(tp) + tp.path.capacity() + tp.name.capacity() + tp.preset.capacity() +
           tp.zones.capacity() * sizeof(ZoneEdit);
}

// The members of the multisampler's settings the rows name, by the row's path.
#define TDL_T(PATH, MEMBER)                                                                   \
    instrument::FieldEntry{PATH, [](void* r, std::uint32_t, std::uint32_t) {                  \
                               return params::slot_of(static_cast<TutoraParams*>(r)->MEMBER); \
                           }}
// Each accessor casts the untyped pointer straight to TutoraParams, so it must be given no other
// record type. The two index arguments are ignored, as no path here is indexed.
constexpr instrument::FieldEntry tutora_fields[] = {
    TDL_T("aenv.a", aenv.a),         TDL_T("aenv.d", aenv.d),       TDL_T("aenv.s", aenv.s),
    TDL_T("aenv.r", aenv.r),         TDL_T("attack", attack),       TDL_T("release", release),
    TDL_T("cutoff", cutoff),         TDL_T("reso", reso),           TDL_T("env_amt", env_amt),
    TDL_T("key_track", key_track),   TDL_T("vel_filter", vel_filter), TDL_T("fenv.a", fenv.a),
    TDL_T("fenv.d", fenv.d),         TDL_T("fenv.s", fenv.s),       TDL_T("fenv.r", fenv.r),
    TDL_T("lfo.pitch", lfo.pitch),   TDL_T("lfo.cutoff", lfo.cutoff), TDL_T("lfo.amp", lfo.amp),
    TDL_T("lfo.pan", lfo.pan),       TDL_T("lfo.fade", lfo.fade),   TDL_T("lfo.rate", lfo.rate),
    TDL_T("velocity", velocity),     TDL_T("curve", curve),         TDL_T("gain_db", gain_db),
    TDL_T("tune_cents", tune_cents), TDL_T("tone", tone),           TDL_T("width", width),
    TDL_T("bend_range", bend_range),
};
#undef TDL_T

constexpr instrument::KindOps tutora_made() {
    instrument::KindOps ops =
        instrument::typed_ops<TutoraParams, tutora_default, tutora_read, tutora_write, tutora_bytes>();
    // The instrument is loaded once for every track that plays it, whatever
    // the sample rate: its settings alone tell whether a state can be kept.
    ops.make_state = [](const instrument::Instrument& record, std::uint32_t) {
        // The record must hold a TutoraParams, since the pointer is dereferenced without a test.
        return TutoraInst::make(*record.record<TutoraParams>());
    };
    // The path, and for an .sf2 file its bank and program, make up the key: moving the cutoff
    // leaves it the same, while going from program 0 to 5 changes it.
    ops.state_key = [](const instrument::Instrument& record, std::uint32_t) {
        return "Tutora|" + record.record<TutoraParams>()->key();
    };
    ops.new_track = [] { return instrument::Instrument::of(TutoraParams{}); };
    ops.field = instrument::field_by_path<tutora_fields>;
    return ops;
}

}  // namespace

// Built at compile time, so tutora_kind can point to it from any static initialiser without
// depending on initialisation order.
constinit const instrument::KindOps tutora_ops = tutora_made();

}  // namespace tutora

namespace tutora {

constinit const params_gen::Table tutora_params{"Tutora", {}, 0, params_gen::tutora};

}  // namespace tutora
