// A finished sampling task brought into the session: the instrument built
// from its takes (a Tutora multisample in "My Instruments", or one note into
// a Plyra) below the source track, as one undo step, with its message on the
// status line.
//
// GUI thread only (the frame that finds the task ended); writes the takes as
// WAV files; allocates.
#pragma once

#include <string>
#include <vector>

#include "edit/session.hpp"
#include "sampling/run.hpp"

namespace convert {

// The status line it leaves; the project is unchanged on failure.
std::string apply_sampled(app::Session& s, const Sample& then, std::vector<Take> takes, const std::string& recordings);

}  // namespace convert
