// Per-block automation of a track: the channel and synthesizer values its
// lanes supply at one frame.
//
// `over_at` runs on the audio thread (and the offline render); see its note.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "automation/automation.hpp"
#include "instruments/common/inst_state.hpp"
#include "model/model.hpp"

namespace automation {

// One optional value per channel or synthesizer setting, each in the
// setting's own unit; empty where no lane supplies it.
struct Over {
    enum class Field : std::uint8_t {
        Volume,  // dB
        Pan,     // -1 (left) .. 1 (right)
        Width,   // 0 .. 2
        Send1,   // dB; Send1 + k is send index k
        Send2,
        Send3,
        Send4,
        Send5,
        Send6,
        Send7,
        Send8,
        CompThreshold,  // dB
        SynthCutoff,    // Hz
        SynthReso,      // 0 .. 1
        SynthDrive,     // 0 .. 1
        SynthEnv,       // -6 .. 6
        SynthFm,        // 0 .. 1
        SynthFx,        // 0 .. 1
        SynthReverb,    // 0 .. 1
        SynthVolume,    // dB
    };
    static constexpr std::size_t count = 20;
    static constexpr std::size_t sends = 8;

    std::array<std::optional<float>, count> v{};

    std::optional<float>& operator[](Field f) { return v[static_cast<std::size_t>(f)]; }
    const std::optional<float>& operator[](Field f) const { return v[static_cast<std::size_t>(f)]; }

    const std::optional<float>& volume() const { return (*this)[Field::Volume]; }
    const std::optional<float>& pan() const { return (*this)[Field::Pan]; }
    const std::optional<float>& width() const { return (*this)[Field::Width]; }
    // Level of send index k (0..7); must be below `sends`.
    const std::optional<float>& send(std::size_t k) const {
        return v[static_cast<std::size_t>(Field::Send1) + k];
    }
    const std::optional<float>& comp_threshold() const { return (*this)[Field::CompThreshold]; }
    const std::optional<float>& synth_cutoff() const { return (*this)[Field::SynthCutoff]; }
    const std::optional<float>& synth_reso() const { return (*this)[Field::SynthReso]; }
    const std::optional<float>& synth_drive() const { return (*this)[Field::SynthDrive]; }
    const std::optional<float>& synth_env() const { return (*this)[Field::SynthEnv]; }
    const std::optional<float>& synth_fm() const { return (*this)[Field::SynthFm]; }
    const std::optional<float>& synth_fx() const { return (*this)[Field::SynthFx]; }
    const std::optional<float>& synth_reverb() const { return (*this)[Field::SynthReverb]; }
    const std::optional<float>& synth_volume() const { return (*this)[Field::SynthVolume]; }

    // True when at least one value is present.
    bool any() const {
        for (const auto& x : v) {
            if (x) {
                return true;
            }
        }
        return false;
    }
    bool operator==(const Over&) const = default;
};

// The field a target fills; empty for Inst and Fx targets (bound per
// parameter instead) and for sends beyond the eighth.
std::optional<Over::Field> field_of(const Target& target);

// The values the track's lanes give at frame t, each lane converted by its
// target's built-in range (a lane's parameter description is not used here).
// Lanes are taken in list order, so a later lane for the same target wins.
// Nothing is present when the track's automation mode is Off. Allocates
// nothing; safe on the audio thread.
Over over_at(const model::Track& track, std::int64_t t, double samples_per_beat);

// The values that drive the track's instrument (the synthesizer settings),
// listed by the instrument's parameter id in field order into `room`; the
// part of `room` filled. Room for `inst_fields` is room for all of them.
// Allocates nothing; safe on the audio thread.
inline constexpr std::size_t inst_fields = 8;
std::span<const instrument::AutoValue> instrument_values(const Over& v, std::span<instrument::AutoValue> room);

}  // namespace automation
