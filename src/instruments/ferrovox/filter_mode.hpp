// The filter modes of the synthesizer's filter stage (and of the sampler
// records that borrow it). One byte; a stored value above `Comb` plays as
// `Comb`.
//
// Any thread; a plain enumeration.
#pragma once

#include <cstdint>

namespace synth {

enum class FilterMode : std::uint8_t {
    Lp24 = 0,     // 24 dB/octave low-pass: two state-variable sections in series
    Lp12 = 1,     // 12 dB/octave low-pass: one state-variable section
    Bp = 2,       // band-pass
    Hp = 3,       // high-pass
    Notch = 4,    // notch
    Ladder = 5,   // four one-pole sections with saturated feedback
    Acid = 6,     // three one-pole sections, stronger feedback without bass
    Formant = 7,  // three parallel band-passes on vowel formants
    Comb = 8,     // tuned fractional delay with saturated feedback
};

}  // namespace synth
