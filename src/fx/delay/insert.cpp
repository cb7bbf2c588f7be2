/*
 * Picks the running state for an echo or tape slot by the type of record the settings hold, and
 * reports how late the tape's output is. Other records get no state and a delay of 0.
 */
#include "fx/delay/insert.hpp"

#include "fx/common/typed_insert.hpp"
#include "fx/delay/echo.hpp"
#include "fx/delay/tape.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"

namespace fx_delay {

namespace {

class TapeInsert final : public fx_common::MasterInsert<fx_master::TapeParams, fx_master::TapeState> {
public:
    using MasterInsert::MasterInsert;

private:
    // The block carries no rate: the state keeps the one given to `make`, so another rate needs a
    // new state.
    void run(const fx_master::TapeParams& p, float* l, float* r, std::size_t n) override { st_.process(p, l, r, n); }
};

}  // namespace

std::unique_ptr<insert::FxState> build_insert_state(const insert::Fx& fx, std::uint32_t sr) {
    if (sr == 0) return nullptr;
    if (fx.get<echo::Echo>())
        return fx_common::make_mod_insert<echo::Echo, echo::EchoState, true>(echo::EchoState::make(sr));
    if (fx.get<fx_master::TapeParams>()) return std::make_unique<TapeInsert>(fx_master::TapeState::make(sr));
    return nullptr;
}

std::uint64_t tape_latency(const insert::Fx& fx, std::uint32_t sample_rate) {
    return fx.get<fx_master::TapeParams>() ? fx_master::tape_delay(sample_rate) : 0;
}

}  // namespace fx_delay
