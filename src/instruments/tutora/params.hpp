// The Tutora multisampler's settings: the instrument file (and SoundFont
// preset) it plays, level, tuning, envelopes, filter, LFO, layers by
// controller, tone and width, the user's edits of single zones, the key
// switch picked in the editor and the preset the settings came from; with
// their JSON forms.
//
// Values are stored as given; the player limits what it must where it uses a
// value.
//
// The record, its JSON forms, summary and texts belong to the GUI thread (and
// the threads that read documents and presets) and allocate; the engine's
// running state reads a copy on the audio thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/plyra/params.hpp"
#include "instruments/ferrovox/filter_mode.hpp"
#include "instruments/ferrovox/params.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace tutora {

// The edit of one zone (region) of the loaded program; all four values at 0
// stand for no edit.
struct ZoneEdit {
    static constexpr const char* json_name = "ZoneEdit";
    std::uint32_t region = 0;  // index into the program's regions
    float tune = 0.0f;         // cents, added to the region's tuning
    float gain_db = 0.0f;      // added to the region's volume
    float pan = 0.0f;          // added to the region's pan
    float start_ms = 0.0f;     // later start; negative counts as 0
    bool operator==(const ZoneEdit&) const = default;
};

struct TutoraParams {
    static constexpr const char* json_name = "TutoraParams";
    std::string path;  // the .sfz or .sf2 file; empty = none
    std::uint16_t bank = 0;
    std::uint16_t program = 0;
    std::string name;
    float gain_db = 0.0f;
    std::int32_t transpose = 0;
    float tune_cents = 0.0f;
    float velocity = 1.0f;  // scales each region's velocity tracking
    float curve = 0.0f;     // -1..1: velocity v becomes v^(2^curve)
    float release = 1.0f;   // factor on the regions' release times
    float attack = 1.0f;    // factor on the regions' attack times
    float tone = 0.0f;      // -1 dark .. 1 bright
    float width = 1.0f;
    bool release_samples = true;
    bool round_robin = true;
    bool pedal = true;
    std::uint16_t polyphony = 96;  // used within 8..192
    float bend_range = 2.0f;       // semitones
    std::uint8_t quality = 1;      // 0 cubic, any other value windowed sinc
    std::uint8_t env_mode = 0;     // 1 the envelope `aenv`, else the regions' own
    synth::Adsr aenv{0.005f, 1.0f, 1.0f, 0.4f};
    synth::FilterMode fmode = synth::FilterMode::Lp24;
    float cutoff = 20000.0f;
    float reso = 0.0f;
    float env_amt = 0.0f;
    float key_track = 0.0f;
    float vel_filter = 0.0f;
    synth::Adsr fenv{0.005f, 0.6f, 0.5f, 0.5f};
    sampler::SampLfo lfo;
    bool lfo_wheel = false;
    std::uint8_t dynamics = 0;  // layers by 0 velocity, 1 mod wheel, 2 expression
    bool expression = true;     // controller 11 scales the level
    bool pedal_noise = true;
    std::vector<ZoneEdit> zones;
    std::int16_t ks_pick = -1;  // key switch picked in the editor; -1 none
    std::uint32_t ks_seq = 0;   // raised whenever `ks_pick` is to be applied again
    std::string preset;         // "category/name" of the preset these came from

    // The key of the program these settings play: the path, and for a
    // SoundFont "#bank:program" after it.
    std::string key() const;
    // The edit of `region`, appended (all zero) when there is none yet.
    ZoneEdit& zone_mut(std::uint32_t region);
    // The first edit of `region`; null when there is none.
    const ZoneEdit* zone(std::uint32_t region) const;

    bool operator==(const TutoraParams&) const = default;
};

void json_write(json::Out& o, const TutoraParams& v);
void json_read(json::In& in, TutoraParams& v);
void json_write(json::Out& o, const ZoneEdit& v);
void json_read(json::In& in, ZoneEdit& v);

// The record as one JSON text, compact or indented.
std::string to_json(const TutoraParams& v, bool pretty);
// Reads a whole text holding one record; on failure returns the reader's
// error and leaves `out` unchanged. Empty on success.
std::string from_json(std::string_view text, TutoraParams& out);

}  // namespace tutora
