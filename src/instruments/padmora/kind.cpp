#include "instruments/padmora/kind.hpp"

#include "instruments/common/kind_ops.hpp"
#include "instruments/common/record_text.hpp"
#include "instruments/padmora/inst.hpp"

namespace sampler {

namespace {

const KitParams& padmora_empty_kit() {
    static const KitParams k = KitParams::defaults();
    return k;
}

// An empty body stands for the empty kit.
std::optional<KitParams> padmora_read(json::In& in) {
    if (record_text::skip_empty_object(in)) return std::nullopt;
    KitParams k;
    json_read(in, k);
    return k;
}

void padmora_write(json::Out& o, const KitParams& k) { json_write(o, k); }

std::size_t padmora_bytes(const KitParams& kit) {
    std::size_t n = sizeof(kit) + kit.name.capacity() + kit.kit.capacity() + kit.pads.capacity() * sizeof(Pad);
    for (const auto& pad : kit.pads) n += pad.name.capacity() + pad.sends.capacity() * sizeof(PadSend);
    return n;
}

constexpr instrument::KindOps padmora_made() {
    instrument::KindOps ops =
        instrument::typed_ops<KitParams, padmora_empty_kit, padmora_read, padmora_write, padmora_bytes>();
    ops.make_state = [](const instrument::Instrument&, std::uint32_t rate) { return KitInst::make(rate); };
    instrument::add_pad_sends<KitParams>(ops);
    ops.new_track = [] { return instrument::Instrument::of(KitParams::defaults()); };
    return ops;
}

}  // namespace

constinit const instrument::KindOps padmora_ops = padmora_made();

}  // namespace sampler
