// The Plyra sampler's settings: one sample played across the keyboard, with
// start, end and loop points, two envelopes, drive and filter, velocity
// mappings, one LFO and the playback quality; with its JSON forms.
//
// Fractions are of the sample's length in frames. Values are stored as given;
// the voice engine limits what it must where it uses a value.
//
// The record, its JSON forms, summary and texts belong to the GUI thread (and
// the threads that read documents and presets) and allocate; the engine's
// running state reads a copy on the audio thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "instruments/ferrovox/params.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace sampler {

struct SampLfo {
    static constexpr const char* json_name = "SampLfo";
    synth::LfoShape shape = synth::LfoShape::Sine;
    float rate = 5.0f;       // cycles per second when not synced
    bool sync = false;       // follow the song tempo through `div`
    std::uint8_t div = 6;    // row of the tempo divisions ("1/4"); beyond the last acts as the last
    float pitch = 0.0f;      // semitones of swing at full output
    float cutoff = 0.0f;     // octaves of cutoff swing
    float amp = 0.0f;        // tremolo depth 0..1
    float pan = 0.0f;        // pan swing (1 = fully to one side)
    float fade = 0.0f;       // seconds of fade-in after each note-on
    // On while any of its four depths is not zero.
    bool on() const { return pitch != 0.0f || cutoff != 0.0f || amp != 0.0f || pan != 0.0f; }
    bool operator==(const SampLfo&) const = default;
};

struct SamplerParams {
    static constexpr const char* json_name = "SamplerParams";
    std::optional<std::uint64_t> source;  // the project's audio source; none = no sample
    std::uint8_t root = 60;               // note at which the sample plays at its own pitch
    float tune = 0.0f;                    // semitones
    float start = 0.0f;
    float end = 1.0f;
    bool loop_on = false;
    float loop_start = 0.4f;
    float loop_end = 0.9f;
    float xfade = 0.1f;  // of the loop length, 0..0.5
    bool reverse = false;
    synth::Adsr aenv{0.002f, 0.3f, 1.0f, 0.25f};
    float cutoff = 20000.0f;  // Hz
    float reso = 0.0f;
    float env_amt = 0.0f;  // octaves at full filter envelope
    synth::Adsr fenv{0.002f, 0.3f, 0.5f, 0.3f};
    float vel_amp = 0.7f;
    bool mono = false;
    float glide = 0.0f;  // seconds, mono only
    float volume_db = 0.0f;
    synth::FilterMode mode = synth::FilterMode::Lp12;
    float drive = 0.0f;
    float key_track = 0.0f;
    float vel_filter = 0.0f;
    float vel_start = 0.0f;
    SampLfo lfo;
    std::uint8_t quality = 1;  // 0 Hermite, any other value windowed sinc
    std::string patch;         // library key of the patch these settings come from

    bool operator==(const SamplerParams&) const = default;
};

void json_write(json::Out& o, const SamplerParams& v);
void json_read(json::In& in, SamplerParams& v);
void json_write(json::Out& o, const SampLfo& v);
void json_read(json::In& in, SampLfo& v);

// The record as one JSON text, compact or indented.
std::string to_json(const SamplerParams& v, bool pretty);
// Reads a record from a JSON text; on failure returns the reader's error as a
// sentence and leaves `out` unchanged. Empty on success.
std::string from_json(std::string_view text, SamplerParams& out);

}  // namespace sampler
