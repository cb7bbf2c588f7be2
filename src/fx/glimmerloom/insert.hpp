// Glimmerloom as an insert: its running state built from the settings and,
// for the cabinet "Your IR", the impulse file the loader reads.
//
// Off the audio thread (the GUI thread, the "au-load" worker or an offline
// render); allocates and may call the loader, which reads the file.
#pragma once

#include <cstdint>
#include <memory>

#include "fx/glimmerloom/params.hpp"
#include "fx/insert_state.hpp"

namespace glimmerloom {

// Off the audio thread. With `ir_file` set the loader is asked for the file;
// when it gives nothing (no loader, or the file does not read) no state is
// built for now.
std::unique_ptr<insert::FxState> build_insert_state(const GlimmerloomParams& settings, std::uint32_t sample_rate,
                                                    const insert::ImpulseLoader& loader);

}  // namespace glimmerloom
