#include "instruments/briskbeat/kind.hpp"

#include "instruments/briskbeat/inst.hpp"
#include "instruments/briskbeat/presets.hpp"
#include "instruments/common/kind_ops.hpp"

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
