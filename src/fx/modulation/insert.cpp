#include "fx/modulation/insert.hpp"

#include "fx/delay/echo.hpp"
#include "fx/modulation/mod.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"

namespace fx_mod {

namespace {

// One insert: its state, run with the settings of its own kind (settings of
// another kind leave the block unchanged). `Tempo` says whether the state
// takes the song tempo.
template <class Params, class State, bool Tempo>
class ModInsert final : public insert::FxState {
public:
    explicit ModInsert(State st) : st_(std::move(st)) {}
    const char* kind() const override { return insert::KindOf<Params>::name; }
    void process(const insert::Fx& fx, float* l, float* r, std::size_t n, float sample_rate, double tempo) override {
        const Params* p = fx.get<Params>();
        if (!p) return;
        if constexpr (Tempo)
            st_.process(*p, l, r, n, sample_rate, tempo);
        else
            st_.process(*p, l, r, n, sample_rate);
    }

private:
    State st_;
};

template <class Params, class State, bool Tempo>
std::unique_ptr<insert::FxState> make(State st) {
    return std::make_unique<ModInsert<Params, State, Tempo>>(std::move(st));
}

}  // namespace

std::unique_ptr<insert::FxState> build_insert_state(const insert::Fx& fx, std::uint32_t sr) {
    if (sr == 0) return nullptr;
    if (fx.get<echo::Echo>()) return make<echo::Echo, echo::EchoState, true>(echo::EchoState::make(sr));
    if (fx.get<PhaserParams>()) return make<PhaserParams, PhaserState, true>(PhaserState{});
    if (fx.get<FlangerParams>()) return make<FlangerParams, FlangerState, true>(FlangerState::make(sr));
    if (fx.get<ChorusParams>()) return make<ChorusParams, ChorusState, true>(ChorusState::make(sr));
    if (fx.get<EnsembleParams>()) return make<EnsembleParams, EnsembleState, false>(EnsembleState::make(sr));
    if (fx.get<RotaryParams>()) return make<RotaryParams, RotaryState, false>(RotaryState::make(sr));
    if (fx.get<CrusherParams>()) return make<CrusherParams, CrusherState, false>(CrusherState{});
    return nullptr;
}

}  // namespace fx_mod
