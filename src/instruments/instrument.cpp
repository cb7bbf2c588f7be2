#include "instruments/instrument.hpp"

#include <algorithm>
#include <charconv>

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

void json_write(json::Out& o, const Instrument& v) { json::write_tagged(o, v.data); }
void json_read(json::In& in, Instrument& v) {
    json::read_tagged(in, v.data, {kind_names.data(), record_names.data(), kind_names.size(), "Instrument"});
}

}  // namespace instrument
