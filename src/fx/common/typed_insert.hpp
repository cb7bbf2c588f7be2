// The insert shells the effect families wrap their running states in: each
// runs its state with the settings of its own kind (settings of another kind
// leave the block unchanged).
//
// Built off the audio thread (allocates); `process` runs on the audio thread
// and allocates and locks nothing beyond what the wrapped state does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "fx/insert.hpp"
#include "fx/insert_state.hpp"

namespace fx_common {

// A state run without rate or tempo; `run` feeds it the typed settings.
template <class Params, class State>
class MasterInsert : public insert::FxState {
public:
    explicit MasterInsert(State st) : st_(std::move(st)) {}
    const char* kind() const override { return insert::KindOf<Params>::name; }
    void process(const insert::Fx& fx, float* l, float* r, std::size_t n, float, double) override {
        if (const Params* p = fx.get<Params>()) run(*p, l, r, n);
    }

protected:
    virtual void run(const Params& p, float* l, float* r, std::size_t n) = 0;
    State st_;
};

// A state run with the rate; `Tempo` says whether it also takes the song tempo.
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
    std::optional<std::uint64_t> tail(const insert::Fx& fx, float sample_rate, double tempo) const override {
        if constexpr (requires(const State& s, const Params& p) { s.tail(p, sample_rate, tempo); }) {
            if (const Params* p = fx.get<Params>()) return st_.tail(*p, sample_rate, tempo);
        }
        return std::nullopt;
    }
    void rest(const insert::Fx& fx, std::size_t n, float sample_rate, double tempo) override {
        if constexpr (requires(State& s, const Params& p) { s.rest(p, n, sample_rate, tempo); }) {
            if (const Params* p = fx.get<Params>()) st_.rest(*p, n, sample_rate, tempo);
        }
    }

private:
    State st_;
};

template <class Params, class State, bool Tempo>
std::unique_ptr<insert::FxState> make_mod_insert(State st) {
    return std::make_unique<ModInsert<Params, State, Tempo>>(std::move(st));
}

// A state built from the rate and run with the settings alone.
template <class Params, class State>
class RateInsert final : public insert::FxState {
public:
    explicit RateInsert(std::uint32_t sample_rate) : st_(sample_rate) {}
    const char* kind() const override { return insert::KindOf<Params>::name; }
    void process(const insert::Fx& fx, float* l, float* r, std::size_t n, float, double) override {
        if (const Params* p = fx.get<Params>()) st_.process(*p, l, r, n);
    }

private:
    State st_;
};

}  // namespace fx_common
