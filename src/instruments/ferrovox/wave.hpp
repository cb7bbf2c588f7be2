// The oscillator waveforms of the synthesizer. One byte; a stored value
// above `Table` plays as `Table`.
//
// Any thread; a plain enumeration.
#pragma once

#include <cstdint>

namespace synth {

enum class Wave : std::uint8_t {
    Saw = 0,       // band-limited sawtooth
    Pulse = 1,     // band-limited pulse of variable width
    Triangle = 2,  // triangle (not band-limited)
    Sine = 3,      // sine
    Hypersaw = 4,  // seven detuned band-limited sawtooths
    Table = 5,     // wavetable playback
};

}  // namespace synth
