// Back ends behind platform::audio::host (internal to the platform layer).
// Thread rule: as the hosts of platform/audio/device.hpp.
#pragma once

#include <memory>

#include "platform/audio/device.hpp"

namespace platform::audio::detail {

// RtAudio through one of its APIs (Any: the first compiled API with devices,
// chosen afresh at every listing; device ids name the API that listed them).
std::shared_ptr<Host> rtaudio_host(Api api);

}  // namespace platform::audio::detail
