// The Plyra sampler's running state: 32 voices playing one sample across the
// keyboard, with loop and crossfade, two envelopes, drive and filter per
// channel, one shared LFO, glide and mono legato.
//
// Made off the audio thread with the instrument's state; `event` and
// `process_at` run on the audio thread and allocate, lock and block on
// nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/midi.hpp"
#include "instruments/plyra/params.hpp"
#include "instruments/plyra/read.hpp"
#include "instruments/ferrovox/filter.hpp"

namespace sampler {

// Envelope stages of a Plyra voice.
inline constexpr std::uint8_t STAGE_ATTACK = 0;
inline constexpr std::uint8_t STAGE_DECAY = 1;
inline constexpr std::uint8_t STAGE_RELEASE = 2;
inline constexpr std::uint8_t STAGE_IDLE = 3;

struct SVoice {
    synth::Fst left_filter;
    synth::Fst right_filter;
    double amp_level = 0.0;
    std::uint8_t amp_stage = STAGE_IDLE;
    double filt_level = 0.0;
    std::uint8_t filt_stage = STAGE_IDLE;
    double velocity = 0.0;
    double position = 0.0;    // frames
    double glide_pitch = 0.0;  // the note now sounding, fractional
    double note_pitch = 0.0;   // per-note pitch offset, semitones
    double slide = 0.0;        // -1..0
    std::uint64_t age = 0;
    double time = 0.0;  // seconds since the last note-on
    bool gate = false;
    std::uint8_t note = 0;

    bool idle() const { return amp_stage == STAGE_IDLE; }
};

// Start, end and loop points in frames.
struct Bounds {
    double start = 0.0;
    double end = 1.0;
    double loop_start = 0.0;
    double loop_end = 1.0;
};

class SamplerState {
public:
    static constexpr std::size_t voice_count = 32;
    static constexpr std::size_t filter_line = 3844;

    // Every voice idle; allocates the filters' delay lines and makes sure the
    // shared kernel table exists. Off the audio thread.
    SamplerState();

    static Bounds bounds(const SamplerParams& p, std::size_t n);

    // Applies one event for a sample of n frames.
    void event(const SamplerParams& p, std::size_t n, const midi::Ev& e);

    // Renders one block into left and right (added): the record, its sample
    // (null when the record has none or the audio is missing), the block's
    // events sorted by offset, the rate in Hz and the tempo in BPM.
    // Allocates nothing.
    void process_at(const SamplerParams& p, const Sample* sample, std::span<const midi::Ev> events, float* left,
                    float* right, std::size_t frames, float rate, double tempo);

    const std::array<SVoice, voice_count>& voices() const { return voices_; }
    std::size_t active() const;

private:
    std::array<SVoice, voice_count> voices_;
    std::uint64_t counter_ = 0;
    double bend_ = 0.0;
    double lfo_phase_ = 0.0;
    double lfo_random_ = 0.0;
    bool pedal_ = false;
};

}  // namespace sampler
