// The Padmora drum sampler's settings: a kit of 128 pads, one per MIDI note,
// each playing one sample of the project with its own level, pan, tuning,
// decay, choke group, filter and sends to mixer buses; with its JSON forms.
//
// Values are stored as given; the kit player limits what it must where it
// uses a value.
//
// The record, its JSON forms, summary and texts belong to the GUI thread (and
// the threads that read documents and presets) and allocate; the engine's
// running state reads a copy on the audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/briskbeat/params.hpp"  // sampler::PadSend

namespace json {
class Out;
class In;
}  // namespace json

namespace sampler {

inline constexpr std::size_t kit_pad_count = 128;

struct Pad {
    static constexpr const char* json_name = "Pad";
    std::optional<std::uint64_t> source;  // the project's audio source; none = empty pad
    std::string name;
    float gain_db = 0.0f;     // -96 or below is silence
    float pan = 0.0f;         // -1 left .. 1 right
    float tune = 0.0f;        // semitones
    float decay = 10.0f;      // seconds to fall 60 dB; 10 or more plays the sample out
    std::uint8_t choke = 0;   // group; 0 = none
    bool reverse = false;
    std::vector<PadSend> sends;  // the player uses the first four
    bool to_main = true;      // heard through the track's own output
    float attack = 0.0f;      // seconds of linear fade-in
    float start = 0.0f;       // fraction of the sample skipped
    float vel = 0.75f;        // velocity sensitivity 0..1
    std::uint8_t filter = 0;  // 0 off, 1 low-pass, 2 high-pass, other band-pass
    float cutoff = 1000.0f;   // Hz
    float reso = 0.0f;        // 0..1
    float sweep = 0.0f;       // semitones the pitch falls over the decay

    bool operator==(const Pad&) const = default;
};

struct KitParams {
    static constexpr const char* json_name = "KitParams";
    std::vector<Pad> pads;       // pad i plays note i; a read or default kit holds 128
    std::uint8_t base_note = 36; // first pad of the editor's grid
    float volume_db = 0.0f;      // kit level; -96 or below is silence
    std::uint8_t view = 16;      // pads the grid shows: 16, 32 or 64
    std::uint8_t quality = 1;    // 0 Hermite, any other value windowed sinc
    std::string name;
    std::string kit;             // library key of the kit preset last loaded or saved

    // The empty kit: 128 empty pads, base note 36, view 16.
    static KitParams defaults();

    bool operator==(const KitParams&) const = default;
};

void json_write(json::Out& o, const KitParams& v);
// Reads a kit as stored (a pad list that may start at the base note) and
// makes it a full kit of 128 pads.
void json_read(json::In& in, KitParams& v);

// The record as one JSON text, compact or indented.
std::string to_json(const KitParams& v, bool pretty);
// Reads a record from a JSON text; on failure returns the reader's error and
// leaves `out` unchanged. Empty on success.
std::string from_json(std::string_view text, KitParams& out);

}  // namespace sampler
