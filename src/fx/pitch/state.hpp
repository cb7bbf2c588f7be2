// The running pitch shifter and pitch correction.
//
// The constructors allocate and run off the audio thread; `process` runs on
// the audio thread and allocates, locks and blocks on nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "fx/pitch/pitch.hpp"
#include "fx/pitch/engines.hpp"

namespace fx_pitch {

// All three engines of the pitch shifter, built once per rate, the one the
// settings choose running, crossfading for 30 ms when the choice changes;
// the dry path is delayed by the running engine's latency.
class PitchState {
public:
    // Allocates everything and plans the transforms (off the audio thread).
    explicit PitchState(std::uint32_t sample_rate);
    void process(const PitchParams& p, float* left, float* right, std::size_t n);
    // One sample through one engine.
    std::pair<float, float> engine(PitchQuality q, float left, float right, bool keep_formant, double ratio);
    std::uint64_t latency(PitchQuality q) const;

private:
    void reset_engine(PitchQuality q);

    Psola psola_;
    Splice splice_;
    Vocoder vocoder_;
    DryLine dry_;
    double sr_;
    std::uint64_t fade_len_;
    std::uint64_t countdown_ = 0;
    double shift_ = 0.0;
    double mix_ = 1.0;
    bool first_ = true;
    PitchQuality current_ = PitchQuality::High;
    std::optional<PitchQuality> fading_;
};

// Pitch correction: the grain shifter's tracker finds the sung note, the
// correction pulls it toward the nearest note of the scale, and the shifter
// resynthesises the voice at the corrected pitch.
class TuneState {
public:
    explicit TuneState(std::uint32_t sample_rate);
    void process(const TuneParams& p, float* left, float* right, std::size_t n);

    // Semitones of correction applied now.
    double correction() const { return correction_; }

private:
    Psola shifter_;
    DryLine dry_;
    double sr_;
    VoiceRange range_ = VoiceRange::Low;
    double correction_ = 0.0;
    double smoothed_note_ = 0.0;
    bool has_pitch_ = false;
    int target_ = 0;
    bool has_target_ = false;
    double mix_ = 1.0;
    bool first_ = true;
};

// The note a detected pitch (as a fractional note number) goes to: the
// nearest allowed note, the lower one on a tie, or the held target while the
// voice stays near it. Exposed for tests.
int pick_note(double note, std::uint16_t allowed, int key, std::optional<int> held);

}  // namespace fx_pitch
