#include "instruments/tutora/kind.hpp"

#include "instruments/common/kind_ops.hpp"
#include "instruments/tutora/inst.hpp"

namespace tutora {

namespace {

const TutoraParams& tutora_default() {
    static const TutoraParams t{};
    return t;
}

std::optional<TutoraParams> tutora_read(json::In& in) {
    TutoraParams t;
    json_read(in, t);
    return t;
}

void tutora_write(json::Out& o, const TutoraParams& t) { json_write(o, t); }

std::size_t tutora_bytes(const TutoraParams& tp) {
    return sizeof(tp) + tp.path.capacity() + tp.name.capacity() + tp.preset.capacity() +
           tp.zones.capacity() * sizeof(ZoneEdit);
}

constexpr instrument::KindOps tutora_made() {
    instrument::KindOps ops =
        instrument::typed_ops<TutoraParams, tutora_default, tutora_read, tutora_write, tutora_bytes>();
    // The instrument is loaded once for every track that plays it, whatever
    // the sample rate: its settings alone tell whether a state can be kept.
    ops.make_state = [](const instrument::Instrument& record, std::uint32_t) {
        return TutoraInst::make(*record.record<TutoraParams>());
    };
    ops.state_key = [](const instrument::Instrument& record, std::uint32_t) {
        return "Tutora|" + record.record<TutoraParams>()->key();
    };
    ops.new_track = [] { return instrument::Instrument::of(TutoraParams{}); };
    return ops;
}

}  // namespace

constinit const instrument::KindOps tutora_ops = tutora_made();

}  // namespace tutora
