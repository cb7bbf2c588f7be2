// The looper and Odd Spaces stages of new Glimmerloom chains: the looper
// and the convolution rooms joined to the chain through their narrow stages.
#include <optional>

#include "fx/glimmerloom/chain.hpp"
#include "fx/glimmerloom/looper.hpp"
#include "fx/glimmerloom/spaces.hpp"

namespace glimmerloom {

namespace {

class LooperStage final : public LoopStage {
public:
    explicit LooperStage(double sample_rate) : looper_(sample_rate), rate_(sample_rate) {}
    void process(const GlimmerloomParams& settings, double sample_rate, float* left, float* right,
                 std::size_t n) override {
        looper_.process(loop_settings(settings), sample_rate, left, right, n);
    }
    LoopReport report() const override {
        const LoopStatus st = looper_.status(rate_);
        return {static_cast<std::uint32_t>(st.mode), st.seconds, st.position, st.layers};
    }

private:
    Looper looper_;
    double rate_;
};

class OddSpaceStage final : public SpaceStage {
public:
    explicit OddSpaceStage(std::unique_ptr<glimmerloom_odd::OddSpace> odd) : odd_(std::move(odd)) {}
    void process(const GlimmerloomParams& settings, float* left, float* right, std::size_t n) override {
        odd_->process(glimmerloom_odd::odd_controls(settings), left, right, n);
    }

private:
    std::unique_ptr<glimmerloom_odd::OddSpace> odd_;
};

}  // namespace

std::unique_ptr<LoopStage> make_loop_stage(double sample_rate) { return std::make_unique<LooperStage>(sample_rate); }

// With the section switched on, its first response is built right here, on
// the thread that builds the chain; later changes are built by the
// section's own builder thread.
std::unique_ptr<SpaceStage> make_space_stage(double sample_rate, const GlimmerloomParams& settings) {
    std::optional<glimmerloom_odd::OddSpace::Request> first;
    if (is_on(settings.odd_on))
        first = glimmerloom_odd::OddSpace::Request{static_cast<unsigned>(choice(settings.odd_ir, 19)),
                                                    settings.odd_length};
    return std::make_unique<OddSpaceStage>(glimmerloom_odd::OddSpace::with_space(first, sample_rate));
}

}  // namespace glimmerloom
