/*
 * Connects the SynthParams record to the generic instrument code through two constants, a table of
 * parameter rows and a table of operations. The rows fix each parameter's number, range and path,
 * and a second list in the same order pairs each path with a lambda that reaches the member. A
 * lookup goes from a field's row to its lambda by number and path, and the lambda then works on an
 * untyped record pointer. Adding a parameter therefore takes a row, a list entry at the same
 * position and a new count in the assertion.
 */
#include "instruments/ferrovox/kind.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include "base/params.hpp"
#include "base/params_gen.hpp"
#include "instruments/common/kind_ops.hpp"
#include "instruments/ferrovox/inst.hpp"
#include "instruments/ferrovox/presets.hpp"
#include "json/codec.hpp"

// The automatable parameters. The rows are numbered in project files (automation
// lane targets): their order, names and ranges are part of the file format.
namespace params_gen {

namespace {

using namespace rows;

// ---------------------------------------------------------------- Ferrovox
constexpr std::array synth{
    r("Osc 1 · Semi", -24, 24, N, "osc1.semi"),
    r("Osc 1 · Fine", -50, 50, N, "osc1.fine"),
    u("Osc 1 · Pos", "osc1.pos"),
    r("Osc 1 · Pw", 0.05f, 0.95f, N, "osc1.pw"),
    u("Osc 1 · Level", "osc1.level"),
    u("Sub", "sub"),
    r("Osc 2 · Semi", -24, 24, N, "osc2.semi"),
    r("Osc 2 · Fine", -50, 50, N, "osc2.fine"),
    u("Osc 2 · Pos", "osc2.pos"),
    r("Osc 2 · Pw", 0.05f, 0.95f, N, "osc2.pw"),
    u("Osc 2 · Level", "osc2.level"),
    u("Fm", "fm"),
    r("Cutoff", 20, 20000, L, "cutoff"),
    u("Reso", "reso"),
    u("Drive", "drive"),
    r("Env amt", -6, 6, N, "env_amt"),
    u("Key track", "key_track"),
    u("Detune", "detune"),
    u("Spread", "spread"),
    u("Glide", "glide"),
    r("Bend range", 0, 24, N, "bend_range"),
    r("Volume", -36, 6, N, "volume_db"),
    u("Noise", "noise"),
    u("Ring", "ring"),
    u("Hyper", "hyper"),
    r("Fenv · A", 0.0005f, 10, L, "fenv.a"),
    r("Fenv · D", 0.005f, 10, L, "fenv.d"),
    u("Fenv · S", "fenv.s"),
    r("Fenv · R", 0.005f, 10, L, "fenv.r"),
    r("Aenv · A", 0.0005f, 10, L, "aenv.a"),
    r("Aenv · D", 0.005f, 10, L, "aenv.d"),
    u("Aenv · S", "aenv.s"),
    r("Aenv · R", 0.005f, 10, L, "aenv.r"),
    u("Vel amp", "vel_amp"),
    u("Fm Op · Amount", "fm_op.amount"),
    r("Fm Op · Fine", -100, 100, N, "fm_op.fine"),
    u("Fm Op · Feedback", "fm_op.feedback"),
    u("Fm Op · Vel", "fm_op.vel"),
    r("Fm Op Env · A", 0.0005f, 10, L, "fm_op.env.a"),
    r("Fm Op Env · D", 0.005f, 10, L, "fm_op.env.d"),
    u("Fm Op Env · S", "fm_op.env.s"),
    r("Fm Op Env · R", 0.005f, 10, L, "fm_op.env.r"),
    u("Character · Jitter", "character.jitter"),
    u("Character · Wobble", "character.wobble"),
    u("Character · Drift", "character.drift"),
    u("Character · Vary", "character.vary"),
    c("A", "pedals", 0, 1, N, "pedals[].a"),
    c("B", "pedals", 0, 1, N, "pedals[].b"),
    c("C", "pedals", 0, 1, N, "pedals[].c"),
    c("Mix", "pedals", 0, 1, N, "pedals[].mix"),
    r("Sc · Attack", 0.1f, 200, L, "sc.attack"),
    r("Sc · Release", 5, 2000, L, "sc.release"),
    r("Sc · Gain", -12, 24, N, "sc.gain"),
    r("Sc · Cutoff", -6, 6, N, "sc.cutoff"),
    u("Sc · Duck", "sc.duck"),
    r("Sc · Pitch", -12, 12, N, "sc.pitch"),
    r("Sc · Fm", -1, 1, N, "sc.fm"),
    u("Sc · FX duck", "sc.fx"),
    u("Nebulo · Mix", "nebulo.mix"),
    r("Nebulo · Decay", 0.2f, 30, L, "nebulo.decay"),
    u("Nebulo · Size", "nebulo.size"),
    r("Nebulo · Pre-delay", 0, 0.5f, N, "nebulo.predelay"),
    u("Nebulo · Tone", "nebulo.tone"),
    r("Nebulo · Low cut", 20, 1000, L, "nebulo.low_cut"),
    u("Nebulo · Mod", "nebulo.modulation"),
    u("Out · Spread", "out.spread"),
    r("Out · Hpf", 20, 2000, L, "out.hpf"),
    r("Out · High cut", 200, 20000, L, "out.lpf"),
    u("Out · FX amount", "out.amount"),
    r("Osc 3 · Semi", -24, 24, N, "osc3.semi"),
    r("Osc 3 · Fine", -50, 50, N, "osc3.fine"),
    u("Osc 3 · Pos", "osc3.pos"),
    r("Osc 3 · Pw", 0.05f, 0.95f, N, "osc3.pw"),
    u("Osc 3 · Level", "osc3.level"),
    r("Filter 2 · Cutoff", 20, 20000, L, "filter2.cutoff"),
    u("Filter 2 · Reso", "filter2.reso"),
    u("Filter 2 · Drive", "filter2.drive"),
    r("Filter 2 · Env", -6, 6, N, "filter2.env"),
    u("Filter 2 · Key", "filter2.key"),
    r("Menv · Delay", 0, 4, N, "menv.delay"),
    r("Menv · A", 0.0005f, 10, L, "menv.a"),
    r("Menv · Hold", 0, 4, N, "menv.hold"),
    r("Menv · D", 0.005f, 10, L, "menv.d"),
    u("Menv · S", "menv.s"),
    r("Menv · R", 0.005f, 10, L, "menv.r"),
    r("Menv · Curve", -1, 1, N, "menv.curve"),
    r("Mpe bend", 1, 96, N, "mpe_bend"),
    r("Arp Arp · Gate", 0.05f, 2, N, "arp.arp.gate"),
    r("Arp Arp · Swing", 0.5f, 0.75f, N, "arp.arp.swing"),
    r("Arp Arp · Rate", 0.5f, 30, L, "arp.arp.hz"),
};
// Stops the build when a row is added or dropped without this count being changed too. Cutoff is
// row 12, for example; with one more row above it, a stored lane target of 12 would land on Fm
// instead. The count can't notice two rows swapped, a changed range or a renamed path.
static_assert(synth.size() == 90);

}  // namespace

// A view, not a copy: the array has static storage, so the span stays valid for the whole run.
const std::span<const Row> synth_rows = synth;

}  // namespace params_gen

namespace synth {

namespace {

// The patch is built on the first call, and later calls return a reference to that same object. If
// several threads arrive first together, the language lets one construct the local static while
// the others wait.
const SynthParams& ferrovox_init_patch() {
    static const SynthParams p = SynthParams::defaults();
    return p;
}

// Keys missing from the body keep the Init patch's values.
std::optional<SynthParams> ferrovox_read(json::In& in) {
    // A new object for each read, not the shared Init patch above, because json_read writes into
    // it.
    SynthParams p = SynthParams::defaults();
    json_read(in, p);
    // The optional holds a patch on every return; this function has no path that yields nullopt.
    return p;
}

// Gives json_write the plain function form that is passed to typed_ops as a template argument, as
// the reader above does for json_read.
void ferrovox_write(json::Out& o, const SynthParams& p) { json_write(o, p); }

// The undo history counts a patch's size for every instrument already.
std::size_t ferrovox_bytes(const SynthParams&) { return 0; }

// ---------------------------------------------------------------- fields
// The members of the patch the rows name, by the row's path, in the rows'
// order.

#define TDL_F(PATH, MEMBER)                                                                  \
    instrument::FieldEntry{PATH, [](void* r, std::uint32_t, std::uint32_t) {                 \
                               return params::slot_of(static_cast<SynthParams*>(r)->MEMBER); \
                           }}
// The element number picks the pedal and is checked against the record's current board, so a lane
// that targets a pedal beyond the end gets an empty Slot instead of an out-of-range access. With
// three pedals, elements 0 to 2 resolve and 3 does not. TDL_F ignores both numbers, as its members
// exist once per record.
#define TDL_PEDAL(PATH, MEMBER)                                                                        \
    instrument::FieldEntry{PATH, [](void* r, std::uint32_t el, std::uint32_t) {                        \
                               auto& pedals = static_cast<SynthParams*>(r)->pedals;                    \
                               return el < pedals.size() ? params::slot_of(pedals[el].MEMBER) : params::Slot{}; \
                           }}

// Keep this list in step with the parameter rows: same order, same path text. Cutoff, for
// instance, is entry 12 in both, and the four pedal entries are 46 to 49. An entry out of place is
// still found by the search in ferrovox_field, at the cost of a scan, but a path that differs from
// its row is not found at all.
constexpr instrument::FieldEntry ferrovox_fields[] = {
    TDL_F("osc1.semi", osc1.semi),
    TDL_F("osc1.fine", osc1.fine),
    TDL_F("osc1.pos", osc1.pos),
    TDL_F("osc1.pw", osc1.pw),
    TDL_F("osc1.level", osc1.level),
    TDL_F("sub", sub),
    TDL_F("osc2.semi", osc2.semi),
    TDL_F("osc2.fine", osc2.fine),
    TDL_F("osc2.pos", osc2.pos),
    TDL_F("osc2.pw", osc2.pw),
    TDL_F("osc2.level", osc2.level),
    TDL_F("fm", fm),
    TDL_F("cutoff", cutoff),
    TDL_F("reso", reso),
    TDL_F("drive", drive),
    TDL_F("env_amt", env_amt),
    TDL_F("key_track", key_track),
    TDL_F("detune", detune),
    TDL_F("spread", spread),
    TDL_F("glide", glide),
    TDL_F("bend_range", bend_range),
    TDL_F("volume_db", volume_db),
    TDL_F("noise", noise),
    TDL_F("ring", ring),
    TDL_F("hyper", hyper),
    TDL_F("fenv.a", fenv.a),
    TDL_F("fenv.d", fenv.d),
    TDL_F("fenv.s", fenv.s),
    TDL_F("fenv.r", fenv.r),
    TDL_F("aenv.a", aenv.a),
    TDL_F("aenv.d", aenv.d),
    TDL_F("aenv.s", aenv.s),
    TDL_F("aenv.r", aenv.r),
    TDL_F("vel_amp", vel_amp),
    TDL_F("fm_op.amount", fm_op.amount),
    TDL_F("fm_op.fine", fm_op.fine),
    TDL_F("fm_op.feedback", fm_op.feedback),
    TDL_F("fm_op.vel", fm_op.vel),
    TDL_F("fm_op.env.a", fm_op.env.a),
    TDL_F("fm_op.env.d", fm_op.env.d),
    TDL_F("fm_op.env.s", fm_op.env.s),
    TDL_F("fm_op.env.r", fm_op.env.r),
    TDL_F("character.jitter", character.jitter),
    TDL_F("character.wobble", character.wobble),
    TDL_F("character.drift", character.drift),
    TDL_F("character.vary", character.vary),
    TDL_PEDAL("pedals[].a", a),
    TDL_PEDAL("pedals[].b", b),
    TDL_PEDAL("pedals[].c", c),
    TDL_PEDAL("pedals[].mix", mix),
    TDL_F("sc.attack", sc.attack),
    TDL_F("sc.release", sc.release),
    TDL_F("sc.gain", sc.gain),
    TDL_F("sc.cutoff", sc.cutoff),
    TDL_F("sc.duck", sc.duck),
    TDL_F("sc.pitch", sc.pitch),
    TDL_F("sc.fm", sc.fm),
    TDL_F("sc.fx", sc.fx),
    TDL_F("nebulo.mix", nebulo.mix),
    TDL_F("nebulo.decay", nebulo.decay),
    TDL_F("nebulo.size", nebulo.size),
    TDL_F("nebulo.predelay", nebulo.predelay),
    TDL_F("nebulo.tone", nebulo.tone),
    TDL_F("nebulo.low_cut", nebulo.low_cut),
    TDL_F("nebulo.modulation", nebulo.modulation),
    TDL_F("out.spread", out.spread),
    TDL_F("out.hpf", out.hpf),
    TDL_F("out.lpf", out.lpf),
    TDL_F("out.amount", out.amount),
    TDL_F("osc3.semi", osc3.semi),
    TDL_F("osc3.fine", osc3.fine),
    TDL_F("osc3.pos", osc3.pos),
    TDL_F("osc3.pw", osc3.pw),
    TDL_F("osc3.level", osc3.level),
    TDL_F("filter2.cutoff", filter2.cutoff),
    TDL_F("filter2.reso", filter2.reso),
    TDL_F("filter2.drive", filter2.drive),
    TDL_F("filter2.env", filter2.env),
    TDL_F("filter2.key", filter2.key),
    TDL_F("menv.delay", menv.delay),
    TDL_F("menv.a", menv.a),
    TDL_F("menv.hold", menv.hold),
    TDL_F("menv.d", menv.d),
    TDL_F("menv.s", menv.s),
    TDL_F("menv.r", menv.r),
    TDL_F("menv.curve", menv.curve),
    TDL_F("mpe_bend", mpe_bend),
    TDL_F("arp.arp.gate", arp.arp.gate),
    TDL_F("arp.arp.swing", arp.arp.swing),
    TDL_F("arp.arp.hz", arp.arp.hz),
};
#undef TDL_F
#undef TDL_PEDAL

// The accessor of a row's field: the entry at the row's number, whose path
// names the row's field.
instrument::FieldAccess ferrovox_field(const params::Field& field) {
    // A field without a row, or one that addresses a part other than the row's own value, has no
    // accessor here. The test on row also has to come before the path comparisons, which
    // dereference it.
    if (!field.row || field.part != params::Part::Row) return nullptr;
    constexpr std::size_t count = sizeof(ferrovox_fields) / sizeof(ferrovox_fields[0]);
    // The usual case costs one comparison. The bound is tested first so that the number can't
    // index past the list, and the path is compared because the number alone doesn't prove that
    // both lists agree.
    if (field.index < count && ferrovox_fields[field.index].path == field.row->path) return ferrovox_fields[field.index].get;
    // Reached when the number is out of range or names another path. The path then decides, so a
    // shifted entry still yields the right member.
    for (const auto& e : ferrovox_fields)
        if (e.path == field.row->path) return e.get;
    // Null tells the caller that no entry has this path.
    return nullptr;
}

// One element per pedal of the board.
std::vector<params::Element> ferrovox_elements(const void* record) {
    // Just the number of elements carries information; each one is default-constructed. The size
    // comes from the same pedals container that bounds the pedal accessors, so every index into
    // this result resolves to a pedal while the record stays unchanged.
    return std::vector<params::Element>(static_cast<const SynthParams*>(record)->pedals.size());
}

// Must remain usable at compile time, because ferrovox_ops below is constinit and is initialized
// from its result.
constexpr instrument::KindOps ferrovox_made() {
    // The typed functions go in as template arguments. The assignments that follow run after
    // typed_ops returns, so they win over anything it stored in the same members.
    instrument::KindOps ops =
        instrument::typed_ops<SynthParams, ferrovox_init_patch, ferrovox_read, ferrovox_write, ferrovox_bytes>();
    // The instrument argument is unnamed and unused: the state is made from the sample rate alone,
    // so no patch value is looked at here.
    ops.make_state = [](const instrument::Instrument&, std::uint32_t rate) { return SynthInst::make(rate); };
    // The cast is unchecked, so the record passed in has to be a SynthParams. The source and pad
    // are read from it on each call and reflect the record at that moment.
    ops.side_chain = [](const void* record) {
        const SynthParams& p = *static_cast<const SynthParams*>(record);
        return instrument::SideChainRef{p.sc.source, p.sc.pad};
    };
    // Each call makes an instrument from the belliverse patch, so a new track doesn't begin from
    // the Init patch.
    ops.new_track = [] { return instrument::Instrument::of(belliverse()); };
    ops.field = ferrovox_field;
    ops.elements = ferrovox_elements;
    return ops;
}

}  // namespace

// With constinit the table is ready before any dynamic initialization runs, so static initializers
// in other translation units can already follow the pointer held by ferrovox_kind.
constinit const instrument::KindOps ferrovox_ops = ferrovox_made();

}  // namespace synth

namespace synth {

// The qualified name selects the row array, not the enclosing namespace synth. The array is
// constexpr, which lets this table be initialized at compile time as well.
constinit const params_gen::Table ferrovox_params{"Ferrovox", {}, 0, params_gen::synth};

}  // namespace synth
