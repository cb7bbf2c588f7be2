#include "fx/hosted/kinds.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "fx/registry.hpp"
#include "fx/summary.hpp"

namespace insert {

namespace {
std::atomic<HostedFx*> HOSTED{nullptr};
}  // namespace

void set_hosted(HostedFx hosted) {
    static HostedFx kept;
    kept = hosted;
    HOSTED.store(&kept);
}

}  // namespace insert

namespace hosted_params {

// The parameters come from the running unit, not from a table.
constexpr params_gen::Table audio_unit_table{
    .kind = fx_kinds::AudioUnit::name, .prefix = {}, .rows = {}, .audio_unit = true};

}  // namespace hosted_params

namespace fx_kinds {

constinit const insert::EffectKind audio_unit_kind{
    .name = AudioUnit::name,
    .display = "Audio Unit",
    .record = "AuParams",
    .params = &hosted_params::audio_unit_table,
    .build = [](const insert::Fx& settings, std::uint32_t sample_rate,
                const insert::ImpulseLoader&) -> std::unique_ptr<insert::FxState> {
        const insert::HostedFx* h = insert::HOSTED.load();
        return h && h->build ? h->build(settings, sample_rate) : nullptr;
    },
    .latency = [](const insert::Fx& settings, std::uint32_t sample_rate) -> std::uint64_t {
        const insert::HostedFx* h = insert::HOSTED.load();
        return h && h->latency ? h->latency(settings, sample_rate) : 0;
    },
    // Maker and name: "Acme · Glow".
    .summary = [](const insert::Fx& settings) -> std::string {
        const json::Value v = settings.settings_value();
        const insert::Reader r{v};
        return r.text("maker") + " · " + r.text("name");
    },
    // The unit's codes and id at the rate.
    .state_key = [](const insert::Fx& settings, std::uint32_t sample_rate) -> std::string {
        const json::Value v = settings.settings_value();
        const insert::Reader r{v};
        std::string key = "AU|[";
        const json::Value* code = r.at("code");
        for (std::size_t i = 0; i < 3; ++i) {
            if (i) key += ", ";
            const json::Value* c =
                code && code->kind == json::Value::Kind::Array && i < code->items.size() ? &code->items[i] : nullptr;
            key += c && c->kind == json::Value::Kind::Number ? c->text : std::string("0");
        }
        const json::Value* uid = r.at("uid");
        return key + "]|" + (uid && uid->kind == json::Value::Kind::Number ? uid->text : std::string("0")) + "|" +
               std::to_string(sample_rate);
    },
    .hosted = true,
};

}  // namespace fx_kinds
