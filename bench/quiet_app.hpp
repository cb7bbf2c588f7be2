// The application options the view benchmarks start with: no audio device,
// no MIDI ports and no start screen, so a frame costs only its drawing.
//
// Benchmark thread only.
#pragma once

#include "app/app.hpp"

namespace benchapp {

inline app::App::Options quiet() {
    app::App::Options o;
    o.start_audio = false;
    o.connect_midi = false;
    o.start_screen = false;
    return o;
}

}  // namespace benchapp
