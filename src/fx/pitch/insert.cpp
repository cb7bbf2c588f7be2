/*
 * Chooses the running state and the reported delay of an insert by which settings record its Fx
 * holds. Both functions test for the same records, so the reported delay follows the same choice
 * as the state.
 */
#include "fx/pitch/insert.hpp"

#include "fx/common/typed_insert.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/pitch/state.hpp"

namespace fx_pitch {

using fx_common::RateInsert;

std::unique_ptr<insert::FxState> build_insert_state(const insert::Fx& fx, std::uint32_t sample_rate) {
    if (sample_rate == 0) return nullptr;
    if (fx.get<PitchParams>()) return std::make_unique<RateInsert<PitchParams, PitchState>>(sample_rate);
    if (fx.get<TuneParams>()) return std::make_unique<RateInsert<TuneParams, TuneState>>(sample_rate);
    return nullptr;
}

std::uint64_t insert_latency(const insert::Fx& fx, std::uint32_t sample_rate) {
    // A zero rate gets no state above, so it reports no delay here.
    if (sample_rate == 0) return 0;
    if (const auto* p = fx.get<PitchParams>()) return pitch_latency(sample_rate, p->quality);
    if (const auto* t = fx.get<TuneParams>()) return tune_latency(sample_rate, t->range);
    return 0;
}

}  // namespace fx_pitch
