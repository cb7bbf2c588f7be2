/*
 * Wraps the amp, pitch and tune processors as insert states, each holding its processor by value
 * and handing it the left and right buffers of a block. The record held by the Fx selects both the
 * state to build and the delay to report, and a state reads its settings afresh from the Fx on
 * every block.
 */
#include "fx/pitch/pitch_amp_insert.hpp"

#include "fx/amp/state.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/pitch/state.hpp"

namespace fx_pitch {

namespace {

// One insert running its state with the settings of its own kind (settings
// of another kind leave the block unchanged).
template <class Params, class State>
class Insert final : public insert::FxState {
public:
    explicit Insert(std::uint32_t sample_rate) : st_(sample_rate) {}
    const char* kind() const override { return insert::KindOf<Params>::name; }
    // The last two arguments are not used by these processors and stay unnamed.
    void process(const insert::Fx& fx, float* l, float* r, std::size_t n, float, double) override {
        if (const Params* p = fx.get<Params>()) st_.process(*p, l, r, n);
    }

private:
    State st_;
};

}  // namespace

std::unique_ptr<insert::FxState> build_insert_state(const insert::Fx& fx, std::uint32_t sample_rate) {
    if (sample_rate == 0) return nullptr;
    if (fx.get<fx_amp::AmpParams>()) return std::make_unique<Insert<fx_amp::AmpParams, fx_amp::AmpState>>(sample_rate);
    if (fx.get<PitchParams>()) return std::make_unique<Insert<PitchParams, PitchState>>(sample_rate);
    if (fx.get<TuneParams>()) return std::make_unique<Insert<TuneParams, TuneState>>(sample_rate);
    return nullptr;
}

// Amp settings match neither branch and report a delay of 0.
std::uint64_t insert_latency(const insert::Fx& fx, std::uint32_t sample_rate) {
    if (sample_rate == 0) return 0;
    if (const auto* p = fx.get<PitchParams>()) return pitch_latency(sample_rate, p->quality);
    if (const auto* t = fx.get<TuneParams>()) return tune_latency(sample_rate, t->range);
    return 0;
}

}  // namespace fx_pitch
