#include "instruments/plyra/kind.hpp"

#include "instruments/common/kind_ops.hpp"
#include "instruments/common/record_text.hpp"
#include "instruments/plyra/inst.hpp"

namespace sampler {

namespace {

const SamplerParams& plyra_new_sampler() {
    static const SamplerParams p{};
    return p;
}

// An empty body stands for a new sampler without a sample.
std::optional<SamplerParams> plyra_read(json::In& in) {
    if (record_text::skip_empty_object(in)) return std::nullopt;
    SamplerParams p;
    json_read(in, p);
    return p;
}

void plyra_write(json::Out& o, const SamplerParams& p) { json_write(o, p); }

std::size_t plyra_bytes(const SamplerParams& p) { return sizeof(p) + p.patch.capacity(); }

constexpr instrument::KindOps plyra_made() {
    instrument::KindOps ops =
        instrument::typed_ops<SamplerParams, plyra_new_sampler, plyra_read, plyra_write, plyra_bytes>();
    ops.make_state = [](const instrument::Instrument&, std::uint32_t rate) { return SamplerInst::make(rate); };
    ops.new_track = [] { return instrument::Instrument::of(SamplerParams{}); };
    return ops;
}

}  // namespace

constinit const instrument::KindOps plyra_ops = plyra_made();

}  // namespace sampler
