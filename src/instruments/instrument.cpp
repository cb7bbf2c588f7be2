#include "instruments/instrument.hpp"
#include "instruments/inst_state.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "json/json.hpp"

namespace instrument {

namespace {
// The settings record each kind carries, named in errors about it.
constexpr std::array<const char*, 15> record_names{
    "SynthParams",     "SamplerParams",     "KitParams",        "KestrinParams", "GearParams",
    "ExtParams",       "TutoraParams",      "AuParams",         "BriskParams",   "BriskBassParams",
    "BriskKeysParams", "BriskGuitarParams", "BriskAirParams",   "SkyrellParams", "RingmossParams"};
}  // namespace

std::string Instrument::name() const {
    if (kind() == "AudioUnit") return "Audio Unit";
    if (kind() == "Gear") {
        // The emulated model, by its number or by the name files give it.
        static constexpr const char* models[] = {"Quillon", "Tarn Fell 2x", "KD-7521", "Pelloria", "Starwell II"};
        static constexpr const char* file_names[] = {"Quillon", "Tarnfell", "Kd7521", "Pelloria", "Starwell"};
        const json::Value* g = data.settings.find("gear");
        if (g && g->kind == json::Value::Kind::Number) {
            std::uint64_t n = 0;
            std::from_chars(g->text.data(), g->text.data() + g->text.size(), n);
            return models[std::min<std::uint64_t>(n, 4)];
        }
        if (g && g->kind == json::Value::Kind::String) {
            for (std::size_t i = 0; i < 5; ++i)
                if (g->text == models[i] || g->text == file_names[i]) return models[i];
        }
        return models[0];
    }
    return kind();
}

namespace {

// Field positions of the array form of the records read here.
constexpr std::size_t pads_pos = 0;           // pads of a Padmora kit and of a Briskbeat kit
constexpr std::size_t padmora_sends_pos = 8;  // sends of a Padmora pad
constexpr std::size_t brisk_sends_pos = 29;   // sends of a Briskbeat pad
constexpr std::size_t send_bus_pos = 0;       // bus of a pad send
constexpr std::size_t synth_sc_pos = 33;      // side chain of the Ferrovox record
constexpr std::size_t sc_source_pos = 0;
constexpr std::size_t sc_pad_pos = 1;

}  // namespace

std::vector<std::vector<std::uint64_t>> pad_send_buses(const Instrument& inst) {
    std::size_t sends_pos = 0;
    if (inst.kind() == "Padmora")
        sends_pos = padmora_sends_pos;
    else if (inst.kind() == "Briskbeat")
        sends_pos = brisk_sends_pos;
    else
        return {};
    std::vector<std::vector<std::uint64_t>> out;
    const json::Value* pads = json::field(&inst.data.settings, "pads", pads_pos);
    if (!pads || pads->kind != json::Value::Kind::Array) return out;
    out.reserve(pads->items.size());
    for (const auto& pad : pads->items) {
        std::vector<std::uint64_t> buses;
        const json::Value* sends = json::field(&pad, "sends", sends_pos);
        if (sends && sends->kind == json::Value::Kind::Array) {
            for (const auto& send : sends->items)
                if (auto bus = json::whole_number(json::field(&send, "bus", send_bus_pos), UINT64_MAX))
                    buses.push_back(*bus);
        }
        out.push_back(std::move(buses));
    }
    return out;
}

SideChainRef side_chain(const Instrument& inst) {
    SideChainRef r;
    if (inst.kind() != "Ferrovox") return r;
    const json::Value* sc = json::field(&inst.data.settings, "sc", synth_sc_pos);
    r.source = json::whole_number(json::field(sc, "source", sc_source_pos), UINT64_MAX);
    if (auto pad = json::whole_number(json::field(sc, "pad", sc_pad_pos), UINT8_MAX))
        r.pad = static_cast<std::uint8_t>(*pad);
    return r;
}

void json_write(json::Out& o, const Instrument& v) { json::write_tagged(o, v.data); }
void json_read(json::In& in, Instrument& v) {
    json::read_tagged(in, v.data, {kind_names.data(), record_names.data(), kind_names.size(), "Instrument"});
}

}  // namespace instrument

namespace instrument {

std::unique_ptr<InstState> InstState::make(const Instrument&, std::uint32_t) {
    // No instrument kind has a sound engine yet; each kind's state comes with it.
    return std::make_unique<SilentState>();
}

}  // namespace instrument
