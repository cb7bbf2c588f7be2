#include "fx/hosted/kinds.hpp"

#include <atomic>
#include <cstdint>
#include <memory>

#include "fx/registry.hpp"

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
};

}  // namespace fx_kinds
