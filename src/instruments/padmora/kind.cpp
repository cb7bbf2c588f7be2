#include "instruments/padmora/kind.hpp"

#include <array>

#include "base/params_gen.hpp"
#include "instruments/common/kind_ops.hpp"
#include "instruments/common/record_text.hpp"
#include "instruments/padmora/inst.hpp"

// The automatable parameters. The rows are numbered in project files (automation
// lane targets): their order, names and ranges are part of the file format.
namespace params_gen {

namespace {

using namespace rows;

// ---------------------------------------------------------------- Padmora
constexpr std::array kit{
    c("Level", "pads", -36, 12, N, "pads[].gain_db"),
    c("Pan", "pads", -1, 1, N, "pads[].pan"),
    c("Tune", "pads", -24, 24, N, "pads[].tune"),
    c("Sweep", "pads", -24, 24, N, "pads[].sweep"),
    c("Attack", "pads", 0, 1, N, "pads[].attack"),
    c("Decay", "pads", 0.02f, 10, L, "pads[].decay"),
    c("Start", "pads", 0, 0.9f, N, "pads[].start"),
    c("Velocity", "pads", 0, 1, N, "pads[].vel"),
    c("Cutoff", "pads", 20, 20000, L, "pads[].cutoff"),
    c("Reso", "pads", 0, 1, N, "pads[].reso"),
    r("Kit level", -36, 12, N, "volume_db"),
};
static_assert(kit.size() == 11);

}  // namespace

const std::span<const Row> kit_rows = kit;

}  // namespace params_gen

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

// The members of the kit the rows and send levels name, by the row's path.
#define TDL_KP(M) instrument::FieldEntry{"pads[]." #M, instrument::pad_field<KitParams, &Pad::M>}
constexpr instrument::FieldEntry padmora_fields[] = {
    TDL_KP(gain_db), TDL_KP(pan), TDL_KP(tune), TDL_KP(sweep), TDL_KP(attack),
    TDL_KP(decay), TDL_KP(start), TDL_KP(vel), TDL_KP(cutoff), TDL_KP(reso),
    instrument::FieldEntry{"volume_db", instrument::member_field<KitParams, &KitParams::volume_db>},
    instrument::FieldEntry{"pads[].sends[].level_db", instrument::pad_send_level<KitParams>},
};
#undef TDL_KP

// One element per pad: whether it holds a sample, its name and its sends.
std::vector<params::Element> padmora_elements(const void* record) {
    std::vector<params::Element> out;
    for (const auto& pad : static_cast<const KitParams*>(record)->pads) {
        params::Element e;
        e.present = pad.source.has_value();
        e.name = pad.name;
        e.sends = static_cast<std::uint32_t>(std::min<std::size_t>(pad.sends.size(), 0xFFFFFFFFu));
        out.push_back(std::move(e));
    }
    return out;
}

constexpr instrument::KindOps padmora_made() {
    instrument::KindOps ops =
        instrument::typed_ops<KitParams, padmora_empty_kit, padmora_read, padmora_write, padmora_bytes>();
    ops.make_state = [](const instrument::Instrument&, std::uint32_t rate) { return KitInst::make(rate); };
    instrument::add_pad_sends<KitParams>(ops);
    ops.new_track = [] { return instrument::Instrument::of(KitParams::defaults()); };
    ops.field = instrument::field_by_path<padmora_fields>;
    ops.elements = padmora_elements;
    return ops;
}

}  // namespace

constinit const instrument::KindOps padmora_ops = padmora_made();

}  // namespace sampler

namespace sampler {

constinit const params_gen::Table padmora_params{"Padmora", {}, 0, params_gen::kit, 0, params_gen::Label::Note, params_gen::Extras::Sends, true};

}  // namespace sampler
