/*
 * Adapts the chain to the insert interface: the builder fetches the impulse the settings name, has
 * the chain built with it and wraps the result. The wrapper then reads the current settings on
 * every process call and hands the chain the audio in short pieces, in place.
 */
#include "fx/glimmerloom/insert.hpp"

#include <algorithm>

#include "fx/glimmerloom/chain.hpp"
#include "fx/insert.hpp"

namespace glimmerloom {

namespace {

class GlimmerInsert final : public insert::FxState {
public:
    explicit GlimmerInsert(std::unique_ptr<GlimmerloomState> st) : st_(std::move(st)) {}
    const char* kind() const override { return "Glimmerloom"; }
    void set_insert_id(std::uint64_t insert_id) override { st_->insert_id = insert_id; }
    void process(const insert::Fx& fx, float* left, float* right, std::size_t n, float, double tempo) override {
        const auto* p = fx.get<GlimmerloomParams>();
        if (!p) return;
        for (std::size_t done = 0; done < n;) {
            // 600 frames run as 256, 256 and 88; 0 frames run none.
            const std::size_t m = std::min<std::size_t>(256, n - done);
            st_->chunk(*p, left + done, right + done, m, tempo);
            done += m;
        }
    }

private:
    std::unique_ptr<GlimmerloomState> st_;
};

}  // namespace

std::unique_ptr<insert::FxState> build_insert_state(const GlimmerloomParams& settings, std::uint32_t sample_rate,
                                                    const insert::ImpulseLoader& loader) {
    if (sample_rate == 0) return nullptr;
    insert::Impulse ir;
    if (settings.ir_file) {
        if (!loader) return nullptr;
        insert::ImpulseSource src;
        src.path = *settings.ir_file;
        ir = loader(src);
        if (!ir) return nullptr;
    }
    // Without a file `ir` is still empty, so the chain gets a null impulse; otherwise `ir` lives
    // until the build returns.
    return std::make_unique<GlimmerInsert>(GlimmerloomState::for_params(sample_rate, ir.get(), settings));
}

}  // namespace glimmerloom
