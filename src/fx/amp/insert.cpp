/*
 * Wraps the amp's parameters and state in a rate-bound insert; callers must expect null when fx
 * holds no AmpParams.
 */
#include "fx/amp/insert.hpp"

#include "fx/amp/state.hpp"
#include "fx/common/typed_insert.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"

namespace fx_amp {

std::unique_ptr<insert::FxState> build_insert_state(const insert::Fx& fx, std::uint32_t sample_rate) {
    if (sample_rate == 0) return nullptr;
    if (fx.get<AmpParams>()) return std::make_unique<fx_common::RateInsert<AmpParams, AmpState>>(sample_rate);
    return nullptr;
}

}  // namespace fx_amp
