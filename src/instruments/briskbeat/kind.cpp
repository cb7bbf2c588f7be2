/*
 * Connects the drum machine's record to the registry: its automatable rows and switches, the
 * lookup from a row's path to a kit member, and the operations that create, read, write and
 * measure a kit. Rows and fields are separate tables joined by the path string, so both must spell
 * it alike. Paths with "[]" need an index to pick the pad, and for sends a second one, while the
 * others name a single member of the kit. The operation table starts from the shared typed
 * operations, and the drum-specific entries are then put over it.
 */
#include "instruments/briskbeat/kind.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/params.hpp"
#include "base/params_gen.hpp"
#include "instruments/briskbeat/params.hpp"
#include "instruments/briskbeat/inst.hpp"
#include "instruments/briskbeat/presets.hpp"
#include "instruments/common/kind_ops.hpp"

// The automatable parameters. The rows are numbered in project files (automation
// lane targets): their order, names and ranges are part of the file format.
namespace params_gen {

namespace {

using namespace rows;

// ---------------------------------------------------------------- Briskbeat
constexpr std::array brisk_switches{
    flag("Sequencer on", "seq.on"),
    flag("Master · Punch on", "master.punch_on"),
    flag("Master · Tape on", "master.tape_on"),
    flag("Master · Reverb on", "master.verb_on"),
    flag("Master · Delay on", "master.delay_on"),
};

// The c rows are written once and stand for that parameter on whichever pad is addressed; the r
// and u rows belong to the whole kit. Ranges are those of the stored value, so "Ring Hz" runs from
// 0 to 1 and not in hertz.
constexpr std::array brisk{
    c("Tune", "pads", -24, 24, N, "pads[].tune"),
    c("Decay", "pads", 0, 1, N, "pads[].decay"),
    c("Tone", "pads", 0, 1, N, "pads[].tone"),
    c("Snap", "pads", 0, 1, N, "pads[].snap"),
    c("Color", "pads", 0, 1, N, "pads[].color"),
    c("Sweep", "pads", 0, 1, N, "pads[].sweep"),
    c("Level", "pads", -36, 6, N, "pads[].level"),
    c("Pan", "pads", -1, 1, N, "pads[].pan"),
    c("Drive", "pads", 0, 1, N, "pads[].drive"),
    c("Crush", "pads", 0, 1, N, "pads[].crush"),
    c("Filter", "pads", -1, 1, N, "pads[].filter"),
    c("Reso", "pads", 0, 1, N, "pads[].reso"),
    c("Velocity", "pads", 0, 1, N, "pads[].vel"),
    c("Attack", "pads", 0, 1, N, "pads[].attack"),
    c("Transient", "pads", -1, 1, N, "pads[].transient"),
    c("Noise", "pads", 0, 1, N, "pads[].noise"),
    c("Ring", "pads", 0, 1, N, "pads[].ring"),
    c("Ring Hz", "pads", 0, 1, N, "pads[].ring_hz"),
    c("Low", "pads", -12, 12, N, "pads[].low"),
    c("High", "pads", -12, 12, N, "pads[].high"),
    c("Width", "pads", 0, 1, N, "pads[].width"),
    c("Verb", "pads", 0, 1, N, "pads[].verb"),
    c("Delay", "pads", 0, 1, N, "pads[].delay"),
    c("Punch send", "pads", 0, 1, N, "pads[].punch_send"),
    c("Tape send", "pads", 0, 1, N, "pads[].tape_send"),
    r("Seq · Swing", 0, 0.7f, N, "seq.swing"),
    u("Seq · Accent", "seq.accent"),
    r("Master · Tune all", -12, 12, N, "master.tune_all"),
    r("Master · Decay all", -1, 1, N, "master.decay_all"),
    r("Master · Tone", -1, 1, N, "master.tone_all"),
    r("Master · Drive all", -1, 1, N, "master.drive_all"),
    u("Master · Punch", "master.punch"),
    u("Master · Tape", "master.tape"),
    u("Master · Size", "master.verb_size"),
    u("Master · Verb", "master.verb"),
    r("Master · Feedback", 0, 0.92f, N, "master.delay_fb"),
    u("Master · Delay", "master.delay"),
    r("Master · Width", 0, 2, N, "master.width"),
    r("Master · Volume", -24, 6, N, "master.volume_db"),
    r("Master · Punch bus", 0, 1.5f, N, "master.punch_ret"),
    r("Master · Tape bus", 0, 1.5f, N, "master.tape_ret"),
};
// The count covers 25 pad rows and 16 kit rows. The switches are a list of their own and don't
// count here.
static_assert(brisk.size() == 41);

}  // namespace

// A view of the array above, not a copy; it stays valid because the array has static storage.
const std::span<const Row> brisk_rows = brisk;

}  // namespace params_gen

namespace briskbeat {

namespace {

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The kit holds vectors, which is why it is made at run time while the operation table itself is a
// compile-time constant.
const BriskParams& briskbeat_start_kit() {
    static const BriskParams k = BriskParams::defaults();
    return k;
}

// This and the next two are plain functions with the record type fixed, so that they can be given
// to typed_ops as template arguments.
std::optional<BriskParams> briskbeat_read(json::In& in) { return read_params(in); }

void briskbeat_write(json::Out& o, const BriskParams& kit) { kit.serialize(o); }

// Counts reserved capacity rather than size, since that is the memory held. Each lane is charged
// for step_count steps whatever its playing length. Memory that pads own themselves, such as names
// and send lists, is outside the sum.
std::size_t briskbeat_bytes(const BriskParams& kit) {
    return sizeof(kit) + kit.pads.capacity() * sizeof(Pad) +
           kit.seq.lanes.capacity() * (sizeof(Lane) + step_count * sizeof(Step));
}

// ---------------------------------------------------------------- fields
// The members of the kit the rows, switches, mutes and send levels name, by
// the row's path (a switch or mute is a flag).

#define TDL_B(PATH, MEMBER)                                                                  \
    instrument::FieldEntry{PATH, [](void* r, std::uint32_t, std::uint32_t) {                 \
                               return params::slot_of(static_cast<BriskParams*>(r)->MEMBER); \
                           }}
// A pad member is reached through a pointer to member plus the pad's index. A nested member such
// as master.punch can't be written as one pointer to member, so the macro above wraps the access
// in a lambda and ignores both indices.
#define TDL_PAD(PATH, MEMBER) instrument::FieldEntry{PATH, instrument::pad_field<BriskParams, &Pad::MEMBER>}

// Holds an entry for each of the 41 rows and 5 switches, plus the pad mute and the send level,
// which have no row of their own. A new row or switch needs an entry here with exactly the same
// path.
constexpr instrument::FieldEntry briskbeat_fields[] = {
    TDL_PAD("pads[].tune", tune),
    TDL_PAD("pads[].decay", decay),
    TDL_PAD("pads[].tone", tone),
    TDL_PAD("pads[].snap", snap),
    TDL_PAD("pads[].color", color),
    TDL_PAD("pads[].sweep", sweep),
    TDL_PAD("pads[].level", level),
    TDL_PAD("pads[].pan", pan),
    TDL_PAD("pads[].drive", drive),
    TDL_PAD("pads[].crush", crush),
    TDL_PAD("pads[].filter", filter),
    TDL_PAD("pads[].reso", reso),
    TDL_PAD("pads[].vel", vel),
    TDL_PAD("pads[].attack", attack),
    TDL_PAD("pads[].transient", transient),
    TDL_PAD("pads[].noise", noise),
    TDL_PAD("pads[].ring", ring),
    TDL_PAD("pads[].ring_hz", ring_hz),
    TDL_PAD("pads[].low", low),
    TDL_PAD("pads[].high", high),
    TDL_PAD("pads[].width", width),
    TDL_PAD("pads[].verb", verb),
    TDL_PAD("pads[].delay", delay),
    TDL_PAD("pads[].punch_send", punch_send),
    TDL_PAD("pads[].tape_send", tape_send),
    TDL_B("seq.swing", seq.swing),
    TDL_B("seq.accent", seq.accent),
    TDL_B("master.tune_all", master.tune_all),
    TDL_B("master.decay_all", master.decay_all),
    TDL_B("master.tone_all", master.tone_all),
    TDL_B("master.drive_all", master.drive_all),
    TDL_B("master.punch", master.punch),
    TDL_B("master.tape", master.tape),
    TDL_B("master.verb_size", master.verb_size),
    TDL_B("master.verb", master.verb),
    TDL_B("master.delay_fb", master.delay_fb),
    TDL_B("master.delay", master.delay),
    TDL_B("master.width", master.width),
    TDL_B("master.volume_db", master.volume_db),
    TDL_B("master.punch_ret", master.punch_ret),
    TDL_B("master.tape_ret", master.tape_ret),
    TDL_B("seq.on", seq.on),
    TDL_B("master.punch_on", master.punch_on),
    TDL_B("master.tape_on", master.tape_on),
    TDL_B("master.verb_on", master.verb_on),
    TDL_B("master.delay_on", master.delay_on),
    TDL_PAD("pads[].mute", mute),
    instrument::FieldEntry{"pads[].sends[].level_db", instrument::pad_send_level<BriskParams>},
};
#undef TDL_B
#undef TDL_PAD

// One element per pad: its own name, or its model's, and its sends.
std::vector<params::Element> briskbeat_elements(const void* record) {
    std::vector<params::Element> out;
    // Elements come out in pad order without skipping any, so an element's position equals its
    // pad's index.
    for (const auto& pad : static_cast<const BriskParams*>(record)->pads) {
        params::Element e;
        e.name = pad.name.empty() ? std::string(display_name(pad.model)) : pad.name;
        // Limits the count before narrowing, so that a huge value would stop at the 32-bit maximum
        // instead of wrapping round.
        e.sends = static_cast<std::uint32_t>(std::min<std::size_t>(pad.sends.size(), 0xFFFFFFFFu));
        out.push_back(std::move(e));
    }
    return out;
}

constexpr instrument::KindOps briskbeat_made() {
    // This fills the whole table, so it has to come before the assignments below, which it would
    // otherwise overwrite.
    instrument::KindOps ops =
        instrument::typed_ops<BriskParams, briskbeat_start_kit, briskbeat_read, briskbeat_write, briskbeat_bytes>();
    // The instrument argument is ignored: the state depends only on the sample rate, and the kit
    // reaches it with each processed block.
    ops.make_state = [](const instrument::Instrument&, std::uint32_t rate) { return BriskInst::make(rate); };
    instrument::add_pad_sends<BriskParams>(ops);
    // A new track starts from the preset library's kit, not from the default kit given to
    // typed_ops above.
    ops.new_track = [] { return instrument::Instrument::of(briskbeat_presets::new_track_kit()); };
    ops.field = instrument::field_by_path<briskbeat_fields>;
    ops.elements = briskbeat_elements;
    return ops;
}

}  // namespace

// constinit makes the build fail if the table ever needs run-time initialization, so other static
// objects can use it at startup in any order.
constinit const instrument::KindOps briskbeat_ops = briskbeat_made();

}  // namespace briskbeat

namespace briskbeat {

// Switches and numeric rows go in separate slots. Mutes and sends are requested through the last
// argument, as their number follows the kit's pads and can't be listed as fixed rows.
constinit const params_gen::Table briskbeat_params{"Briskbeat", params_gen::brisk_switches, 0, params_gen::brisk, 0, params_gen::Label::Brisk, params_gen::Extras::MuteSends};

}  // namespace briskbeat
