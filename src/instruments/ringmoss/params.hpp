// Ringmoss, the supersaw dance synthesizer: its saved record (two unison
// oscillators, sub and noise, the filter and its two envelopes, the LFO,
// glide, chords and play modes, the arpeggiator, the trance gate, the macros
// and the effects), its 57 numbered parameters with their names, ranges and
// display texts, its JSON forms, and the display slots the running engine
// publishes for the editor.
//
// A record is plain data. Values are stored as given: nothing here clamps,
// the engine limits what it must where it uses a value.
//
// The record, its JSON forms, summary and texts belong to the GUI thread (and
// the threads that read documents and presets) and allocate; the engine's
// running state reads a copy on the audio thread. The display slots are
// atomics: the audio thread stores them, the editor reads them on the GUI
// thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace json {
class Out;
class In;
}  // namespace json

namespace ringmoss {

// Every number of the record once, in order: its member and JSON key, its
// label, minimum, maximum, default and whether the control is logarithmic.
#define TDL_RINGMOSS_FIELDS(X)                                  \
    X(osc1_wave, "Osc 1 Wave", 0, 5, 1, false)                  \
    X(osc1_tune, "Osc 1 Tune", -24, 24, 0, false)               \
    X(osc1_fine, "Osc 1 Fine", -100, 100, 0, false)             \
    X(osc1_detune, "Osc 1 Detune", 0, 1, 0.74f, false)          \
    X(osc1_level, "Osc 1 Level", 0, 1, 0.82f, false)            \
    X(osc1_pw, "Pulse Width", 0.05f, 0.95f, 0.5f, false)        \
    X(osc2_wave, "Osc 2 Wave", 0, 6, 1, false)                  \
    X(osc2_tune, "Osc 2 Tune", -24, 24, 12, false)              \
    X(osc2_fine, "Osc 2 Fine", -100, 100, 7, false)             \
    X(osc2_level, "Osc 2 Level", 0, 1, 0.3f, false)             \
    X(osc2_detune, "Osc 2 Detune", 0, 1, 0.22f, false)          \
    X(sub, "Sub", 0, 1, 0.16f, false)                           \
    X(noise, "Noise", 0, 1, 0, false)                           \
    X(cutoff, "Cutoff", 20, 16000, 2200, true)                  \
    X(resonance, "Resonance", 0, 1, 0.2f, false)                \
    X(drive, "Drive", 0, 1, 0.16f, false)                       \
    X(filter_type, "Filter", 0, 4, 0, false)                    \
    X(filter_env, "Filter Env", -1, 1, 0.46f, false)            \
    X(key_track, "Key Track", 0, 1, 0.35f, false)               \
    X(pitch_env, "Pitch Env", -24, 24, 0, false)                \
    X(amp_a, "Amp Attack", 0.001f, 4, 0.01f, true)              \
    X(amp_d, "Amp Decay", 0.001f, 4, 0.4f, true)                \
    X(amp_s, "Amp Sustain", 0, 1, 0.7f, false)                  \
    X(amp_r, "Amp Release", 0.001f, 4, 0.45f, true)             \
    X(flt_a, "Filter Attack", 0.001f, 4, 0.006f, true)          \
    X(flt_d, "Filter Decay", 0.001f, 4, 0.38f, true)            \
    X(flt_s, "Filter Sustain", 0, 1, 0.42f, false)              \
    X(flt_r, "Filter Release", 0.001f, 4, 0.4f, true)           \
    X(lfo_rate, "LFO Rate", 0, 1, 0.42f, false)                 \
    X(lfo_shape, "LFO Shape", 0, 4, 0, false)                   \
    X(lfo_sync, "LFO Sync", 0, 1, 0, false)                     \
    X(lfo_div, "LFO Division", 0, 6, 2, false)                  \
    X(lfo_filter, "LFO > Filter", 0, 1, 0.06f, false)           \
    X(vibrato, "Vibrato", 0, 1, 0.05f, false)                   \
    X(pwm, "PWM", 0, 1, 0, false)                               \
    X(glide, "Glide", 0, 1, 0, false)                           \
    X(play_mode, "Play Mode", 0, 2, 0, false)                   \
    X(chord, "Chord", 0, 5, 0, false)                           \
    X(arp, "Arp", 0, 1, 0, false)                               \
    X(arp_mode, "Arp Mode", 0, 3, 0, false)                     \
    X(arp_rate, "Arp Rate", 0, 6, 3, false)                     \
    X(arp_oct, "Arp Octaves", 1, 3, 2, false)                   \
    X(arp_gate, "Arp Gate", 0.05f, 1, 0.5f, false)              \
    X(chorus, "Chorus", 0, 1, 0.34f, false)                     \
    X(delay_mix, "Delay", 0, 1, 0.14f, false)                   \
    X(delay_div, "Delay Time", 0, 4, 1, false)                  \
    X(delay_fb, "Delay Feedback", 0, 1, 0.32f, false)           \
    X(reverb, "Reverb", 0, 1, 0.28f, false)                     \
    X(reverb_size, "Reverb Size", 0, 1, 0.58f, false)           \
    X(pump, "Pump", 0, 1, 0.38f, false)                         \
    X(master, "Master", 0, 1, 0.74f, false)                     \
    X(hype, "Hype", 0, 1, 0, false)                             \
    X(width, "Width", 0, 1, 0.5f, false)                        \
    X(gate, "Gate", 0, 1, 0, false)                             \
    X(gate_pattern, "Gate Pattern", 0, 7, 0, false)             \
    X(gate_rate, "Gate Rate", 0, 6, 4, false)                   \
    X(grit, "Grit", 0, 1, 0, false)

inline constexpr std::size_t param_count = 57;

// The numbers by index.
namespace ix {
enum : std::size_t {
#define TDL_RINGMOSS_INDEX(N, LABEL, LO, HI, DEF, LOG) N,
    TDL_RINGMOSS_FIELDS(TDL_RINGMOSS_INDEX)
#undef TDL_RINGMOSS_INDEX
};
}  // namespace ix

// One row of the parameter table.
struct Param {
    const char* key;    // JSON member
    const char* label;  // the name the editor shows
    const char* const* texts;  // the switch positions' texts; null for a continuous parameter
    std::size_t text_count;
    float min;
    float max;
    float def;
    bool log;
};

namespace detail {
inline constexpr const char* waves1[] = {"Saw", "Super", "Square", "Pulse", "Triangle", "Sine"};
inline constexpr const char* waves2[] = {"Off", "Saw", "Super", "Square", "Pulse", "Triangle", "Sine"};
inline constexpr const char* filters[] = {"LP24", "LP12", "HP", "BP", "Acid"};
inline constexpr const char* lfo_shapes[] = {"Sine", "Triangle", "Saw", "Square", "S&H"};
inline constexpr const char* off_on[] = {"Off", "On"};
inline constexpr const char* divisions[] = {"1/2", "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"};
inline constexpr const char* play_modes[] = {"Poly", "Mono", "Legato"};
inline constexpr const char* chords[] = {"Off", "Fifth", "Octave", "Minor", "Major", "Sus"};
inline constexpr const char* arp_modes[] = {"Up", "Down", "Up/Down", "Random"};
inline constexpr const char* arp_octs[] = {"1 oct", "2 oct", "3 oct"};
inline constexpr const char* delay_divs[] = {"1/4", "1/8", "1/8.", "1/16", "1/16."};
inline constexpr const char* gate_patterns[] = {"Chop",    "Offbeat", "Trance", "Gallop",
                                                "Stutter", "Half",    "Build",  "Hands Up"};

struct Texts {
    const char* const* texts = nullptr;
    std::size_t count = 0;
};
template <std::size_t N>
constexpr Texts of(const char* const (&t)[N]) {
    return {t, N};
}
constexpr Texts texts_of(std::size_t i) {
    switch (i) {
        case ix::osc1_wave: return of(waves1);
        case ix::osc2_wave: return of(waves2);
        case ix::filter_type: return of(filters);
        case ix::lfo_shape: return of(lfo_shapes);
        case ix::lfo_sync: return of(off_on);
        case ix::lfo_div: return of(divisions);
        case ix::play_mode: return of(play_modes);
        case ix::chord: return of(chords);
        case ix::arp: return of(off_on);
        case ix::arp_mode: return of(arp_modes);
        case ix::arp_rate: return of(divisions);
        case ix::arp_oct: return of(arp_octs);
        case ix::delay_div: return of(delay_divs);
        case ix::gate_pattern: return of(gate_patterns);
        case ix::gate_rate: return of(divisions);
        default: return {};
    }
}
}  // namespace detail

// The parameter table, in index order.
inline constexpr std::array<Param, param_count> PARAMS{{
#define TDL_RINGMOSS_ROW(N, LABEL, LO, HI, DEF, LOG)                                              \
    Param{#N, LABEL, detail::texts_of(ix::N).texts, detail::texts_of(ix::N).count, float(LO), float(HI), \
          float(DEF), LOG},
    TDL_RINGMOSS_FIELDS(TDL_RINGMOSS_ROW)
#undef TDL_RINGMOSS_ROW
}};

// A switch's position: the value rounded (halves away from zero), below 0 or
// not a number taken as 0, past the end as the last position.
std::size_t choice(float value, std::size_t last);

struct RingmossParams {
    static constexpr const char* json_name = "RingmossParams";
    std::string patch;  // the library key of the sound it was loaded from; empty for none
#define TDL_RINGMOSS_MEMBER(N, LABEL, LO, HI, DEF, LOG) float N = PARAMS[ix::N].def;
    TDL_RINGMOSS_FIELDS(TDL_RINGMOSS_MEMBER)
#undef TDL_RINGMOSS_MEMBER

    // The default record: an empty key and every number at its default.
    static RingmossParams defaults() { return RingmossParams{}; }

    // Same key and every number equal as floats (a NaN equals nothing, 0 equals -0).
    bool operator==(const RingmossParams&) const = default;
    bool eq(const RingmossParams& o) const { return *this == o; }

    // "Super · Pumping": the first oscillator's wave and the words of what
    // stands out (acid filter, arpeggio, gate, pump, grit, mono, chord, glide).
    std::string detail() const;

    // Writes the record, compact or indented as the writer is.
    void serialize(json::Out& o) const;
};

// The members by index.
inline constexpr std::array<float RingmossParams::*, param_count> members{
#define TDL_RINGMOSS_PTR(N, LABEL, LO, HI, DEF, LOG) &RingmossParams::N,
    TDL_RINGMOSS_FIELDS(TDL_RINGMOSS_PTR)
#undef TDL_RINGMOSS_PTR
};

// The number at `index`, writable; null past the last.
float* field(RingmossParams& p, std::size_t index);
// The number at `index`; 0 past the last.
float value(const RingmossParams& p, std::size_t index);
// The display text of a value of parameter `index` ("2.2 kHz", "+12 st",
// "Super"); empty for an index past the last.
std::string show(std::size_t index, float value);

// JSON: `patch`, then every number in index order; a number that is not
// finite written as null. Reading takes an object (keys in any order,
// unknown keys skipped with their value, a key named twice refused, missing
// keys at their defaults) or an array in field order (missing trailing
// fields at their defaults, more than 58 refused); a null where a number
// belongs reads as that field's default.
void json_write(json::Out& o, const RingmossParams& v);
void json_read(json::In& in, RingmossParams& v);
// Reads at the current place of a text; throws the reader's error.
RingmossParams read_params(json::In& in);
std::string to_json(const RingmossParams& v, bool pretty);
// Reads a whole text holding one record; the error text, empty on success
// (`out` changes only on success).
std::string parse_params(std::string_view text, RingmossParams& out);

// ------------------------------------------------------------- display slots
// What the running engine shows the editor, rewritten after every block by
// whichever Ringmoss track ran last: per voice its note (or -1) and level,
// then pump, gate gain, left and right peaks, the LFO, the beat clock, the
// arpeggiator's step and the peak of both channels.
inline constexpr std::size_t shown_slots = 58;
extern std::array<std::atomic<float>, shown_slots> SHOWN;

struct Shown {
    struct Voice {
        std::int32_t note = 0;
        float level = 0.0f;
    };
    std::array<Voice, 24> voices{};
    float pump_level = 0.0f;
    float gate_gain = 0.0f;
    float peak_left = 0.0f;
    float peak_right = 0.0f;
    float lfo_value = 0.0f;
    float beat_phase = 0.0f;
    float beat_count = 0.0f;
    float arp_step = 0.0f;
    float peak_both = 0.0f;
};

// The slots as they stand; a value that is not finite reads as 0. Any thread.
Shown shown();

}  // namespace ringmoss
