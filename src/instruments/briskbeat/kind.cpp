#include "instruments/briskbeat/kind.hpp"

#include <array>

#include "base/params_gen.hpp"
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
static_assert(brisk.size() == 41);

}  // namespace

const std::span<const Row> brisk_rows = brisk;

}  // namespace params_gen

namespace briskbeat {

namespace {

const BriskParams& briskbeat_start_kit() {
    static const BriskParams k = BriskParams::defaults();
    return k;
}

std::optional<BriskParams> briskbeat_read(json::In& in) { return read_params(in); }

void briskbeat_write(json::Out& o, const BriskParams& kit) { kit.serialize(o); }

std::size_t briskbeat_bytes(const BriskParams& kit) {
    return sizeof(kit) + kit.pads.capacity() * sizeof(Pad) +
           kit.seq.lanes.capacity() * (sizeof(Lane) + step_count * sizeof(Step));
}

constexpr instrument::KindOps briskbeat_made() {
    instrument::KindOps ops =
        instrument::typed_ops<BriskParams, briskbeat_start_kit, briskbeat_read, briskbeat_write, briskbeat_bytes>();
    ops.make_state = [](const instrument::Instrument&, std::uint32_t rate) { return BriskInst::make(rate); };
    instrument::add_pad_sends<BriskParams>(ops);
    ops.new_track = [] { return instrument::Instrument::of(briskbeat_presets::new_track_kit()); };
    return ops;
}

}  // namespace

constinit const instrument::KindOps briskbeat_ops = briskbeat_made();

}  // namespace briskbeat

namespace briskbeat {

constinit const params_gen::Table briskbeat_params{"Briskbeat", params_gen::brisk_switches, 0, params_gen::brisk, 0, params_gen::Label::Brisk, params_gen::Extras::MuteSends};

}  // namespace briskbeat
