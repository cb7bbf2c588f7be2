#include "instruments/ferrovox/kind.hpp"

#include "instruments/common/kind_ops.hpp"
#include "instruments/ferrovox/inst.hpp"
#include "instruments/ferrovox/presets.hpp"
#include "json/codec.hpp"

namespace synth {

namespace {

const SynthParams& ferrovox_init_patch() {
    static const SynthParams p = SynthParams::defaults();
    return p;
}

// Keys missing from the body keep the Init patch's values.
std::optional<SynthParams> ferrovox_read(json::In& in) {
    SynthParams p = SynthParams::defaults();
    json_read(in, p);
    return p;
}

void ferrovox_write(json::Out& o, const SynthParams& p) { json_write(o, p); }

// The undo history counts a patch's size for every instrument already.
std::size_t ferrovox_bytes(const SynthParams&) { return 0; }

constexpr instrument::KindOps ferrovox_made() {
    instrument::KindOps ops =
        instrument::typed_ops<SynthParams, ferrovox_init_patch, ferrovox_read, ferrovox_write, ferrovox_bytes>();
    ops.make_state = [](const instrument::Instrument&, std::uint32_t rate) { return SynthInst::make(rate); };
    ops.side_chain = [](const void* record) {
        const SynthParams& p = *static_cast<const SynthParams*>(record);
        return instrument::SideChainRef{p.sc.source, p.sc.pad};
    };
    ops.new_track = [] { return instrument::Instrument::of(belliverse()); };
    return ops;
}

}  // namespace

constinit const instrument::KindOps ferrovox_ops = ferrovox_made();

}  // namespace synth
