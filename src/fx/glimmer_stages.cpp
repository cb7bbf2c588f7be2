// The looper and Odd Spaces stages of new Glimmerloom chains. Until those
// processors are joined here, a chain passes its signal through at their
// places (see LoopStage and SpaceStage).
#include "fx/glimmer_chain.hpp"

namespace glimmerloom {

std::unique_ptr<LoopStage> make_loop_stage(double sample_rate) {
    (void)sample_rate;
    return nullptr;
}

std::unique_ptr<SpaceStage> make_space_stage(double sample_rate, const GlimmerloomParams& settings) {
    (void)sample_rate;
    (void)settings;
    return nullptr;
}

}  // namespace glimmerloom
