/*
 * Adapts the compressor's and the limiter's running states to insert::FxState, so that an insert
 * slot can drive either one. build_insert_state chooses the adapter by the record the settings
 * hold and passes the rest on to build_master_state. The adapters keep no copy of the settings:
 * each block asks for its record again, and a record of another type leaves the audio untouched.
 * The latency functions work from the settings alone and need no state.
 */
#include "fx/dynamics/insert.hpp"

#include <algorithm>
#include <vector>

#include "fx/insert.hpp"
#include "fx/insert_state.hpp"

namespace dyn {

namespace {

class CompInsert final : public insert::FxState {
public:
    CompInsert()
        : st_(comp::CompState::make()),
          hush_l_(comp::CompState::CHUNK, 0.0f),
          hush_r_(comp::CompState::CHUNK, 0.0f),
          hush_key_(comp::CompState::CHUNK, 0.0f) {}
    const char* kind() const override { return "Comp"; }
    void process(const insert::Fx& fx, float* l, float* r, std::size_t n, float sr, double t) override {
        process_keyed(fx, l, r, n, nullptr, nullptr, sr, t);
    }
    void process_keyed(const insert::Fx& fx, float* l, float* r, std::size_t n, const float* kl, const float* kr,
                       float sr, double) override {
        if (const comp::Comp* c = fx.get<comp::Comp>()) st_.process_keyed(*c, l, r, n, kl, kr, sr);
    }
    std::optional<float> gain_reduction() const override { return st_.gain_reduction_db; }
    std::span<const comp::HistEntry> history() const override { return {st_.history.data(), st_.history_size()}; }
    bool keyed(const insert::Fx& fx) const override {
        const comp::Comp* c = fx.get<comp::Comp>();
        return c && c->sidechain.has_value();
    }
    // Silence changes nothing once the line, detector, envelopes and
    // oversamplers have settled (see CompState::settled).
    std::optional<std::uint64_t> tail(const insert::Fx& fx, float sr, double) const override {
        const comp::Comp* c = fx.get<comp::Comp>();
        // Zero means nothing is left to ring out. Before the state settles no length is worked
        // out, so the answer is nullopt rather than a guess.
        if (!c || st_.settled(*c, sr)) return 0;
        return std::nullopt;
    }
    void rest(const insert::Fx& fx, std::size_t n, float sr, double) override {
        const comp::Comp* c = fx.get<comp::Comp>();
        if (!c) return;
        // The short cut holds only for a settled state; otherwise the silence has to pass through
        // the processor to move its envelopes and delay line on.
        if (st_.settled(*c, sr)) {
            st_.rest(*c, n, sr);
            return;
        }
        // Settings changed while the engine rested: the silence runs through,
        // with a silent key where the settings name one.
        const float* key = c->sidechain ? hush_key_.data() : nullptr;
        // Runs in pieces no longer than the buffers: n = CHUNK + 10 takes one pass of CHUNK frames
        // and one of 10.
        for (std::size_t at = 0; at < n; at += hush_l_.size()) {
            const std::size_t m = std::min(hush_l_.size(), n - at);
            // Cleared on every pass, because processing writes its output over these two buffers.
            // The key is only read, so it stays silent from construction.
            std::fill_n(hush_l_.begin(), m, 0.0f);
            std::fill_n(hush_r_.begin(), m, 0.0f);
            st_.process_keyed(*c, hush_l_.data(), hush_r_.data(), m, key, key, sr);
        }
    }

private:
    comp::CompState st_;
    std::vector<float> hush_l_, hush_r_, hush_key_;  // CHUNK frames each: silence to run through
};

class LimiterInsert final : public insert::FxState {
public:
    explicit LimiterInsert(std::uint32_t sample_rate) : st_(fx_master::LimiterState::make(sample_rate)) {}
    const char* kind() const override { return "Limiter"; }
    void process(const insert::Fx& fx, float* l, float* r, std::size_t n, float, double) override {
        // The sample rate passed in is ignored: the state's windows and filters were sized for the
        // constructor's rate, so a new rate needs a new state.
        if (const auto* p = fx.get<fx_master::LimiterParams>()) st_.process(*p, l, r, n);
    }
    // Zero or negative: 3 dB of limiting at the deepest point of the last block reads -3.
    std::optional<float> gain_reduction() const override { return st_.reduction_db; }
    std::optional<std::array<float, 4>> bands() const override {
        // The four slots carry meter readings, not frequency bands: three loudness values, then
        // the output peak in dB. Readers depend on this order.
        const auto& m = st_.loudness;
        return std::array<float, 4>{m.momentary, m.short_term, m.integrated, st_.peak_db};
    }

private:
    fx_master::LimiterState st_;
};

}  // namespace

std::unique_ptr<insert::FxState> build_insert_state(const insert::Fx& fx, std::uint32_t sample_rate) {
    if (sample_rate == 0) return nullptr;
    if (fx.get<comp::Comp>()) return std::make_unique<CompInsert>();
    if (fx.get<fx_master::LimiterParams>()) return std::make_unique<LimiterInsert>(sample_rate);
    return build_master_state(fx, sample_rate);
}

std::uint64_t comp_latency(const insert::Fx& fx, std::uint32_t sample_rate) {
    const comp::Comp* c = fx.get<comp::Comp>();
    if (!c || !c->on) return 0;
    // The finite test comes first because clamp lets a NaN through, and turning that into an
    // integer is undefined. 5 ms at 48000 Hz gives 240 frames.
    const float ms = std::isfinite(c->lookahead_ms) ? std::clamp(c->lookahead_ms, 0.0f, 10.0f) : 0.0f;
    return static_cast<std::uint64_t>(std::round(static_cast<double>(ms) * 0.001 * static_cast<double>(sample_rate)));
}

std::uint64_t limiter_latency(const insert::Fx& fx, std::uint32_t sample_rate) {
    const auto* p = fx.get<fx_master::LimiterParams>();
    return p ? fx_master::limiter_latency(*p, sample_rate) : 0;
}

}  // namespace dyn
