/*
 * Turns the two settings records into JSON and one-line summaries, and supplies scale masks,
 * lowest pitches and factory presets. One describe template per record lists its keys and
 * defaults, and the EnumNames specialisations supply the names of the enum values. Presets come
 * from crossing a table of bases with a table of variations. Tables indexed by an enum follow its
 * declaration order, so a new enumerator needs its entry at the same position in each of them.
 */
#include "fx/pitch/pitch.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "json/codec.hpp"

// These specialisations stand ahead of the JSON functions because a template must be specialised
// before a use that would instantiate the general form.
template <>
struct json::EnumNames<fx_pitch::PitchQuality> {
    static constexpr const char* name = "PitchQuality";
    static constexpr std::array<const char*, 3> values = fx_pitch::pitch_quality_names;
};
template <>
struct json::EnumNames<fx_pitch::Scale> {
    static constexpr const char* name = "Scale";
    static constexpr std::array<const char*, fx_pitch::scale_count> values = fx_pitch::scale_names;
};
template <>
struct json::EnumNames<fx_pitch::VoiceRange> {
    static constexpr const char* name = "VoiceRange";
    static constexpr std::array<const char*, 4> values = fx_pitch::voice_range_names;
};

namespace fx_pitch {

namespace {

// Sets one bit per listed class: {0, 2, 4, 7, 9} gives 1 + 4 + 16 + 128 + 512 = 661. Entries must
// stay within 0..15 to fit the result; repeated ones change nothing.
template <std::size_t N>
constexpr std::uint16_t classes(const int (&pcs)[N]) {
    std::uint16_t bits = 0;
    for (int pc : pcs) bits = static_cast<std::uint16_t>(bits | (1u << pc));
    return bits;
}

// Round half away from zero, as a whole number (0 for what is not a number).
long long whole(float x) {
    // Infinities give 0 too. Large finite values are clamped before the cast, because converting a
    // value outside the range of long long is undefined.
    if (!std::isfinite(x)) return 0;
    return static_cast<long long>(std::round(std::clamp(static_cast<double>(x), -1e15, 1e15)));
}

}  // namespace

// The bits are relative to the key, so a caller has to add it: Minor on key 9 allows 9, 11, 0, 2,
// 4, 5 and 7 modulo 12.
std::uint16_t scale_classes(Scale s) {
    static constexpr std::uint16_t table[scale_count] = {
        classes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
        classes({0, 2, 4, 5, 7, 9, 11}),
        classes({0, 2, 3, 5, 7, 8, 10}),
        classes({0, 2, 3, 5, 7, 8, 11}),
        classes({0, 2, 3, 5, 7, 9, 11}),
        classes({0, 2, 4, 7, 9}),
        classes({0, 3, 5, 7, 10}),
        classes({0, 3, 5, 6, 7, 10}),
        classes({0, 2, 3, 5, 7, 9, 10}),
        classes({0, 1, 3, 5, 7, 8, 10}),
        classes({0, 2, 4, 6, 7, 9, 11}),
        classes({0, 2, 4, 5, 7, 9, 10}),
        classes({0, 1, 3, 5, 6, 8, 10}),
        classes({0, 2, 4, 6, 8, 10}),
    };
    const auto i = static_cast<std::size_t>(s);
    // A value outside the enum counts as Chromatic.
    return i < scale_count ? table[i] : table[0];
}

// A lower limit costs latency once it reaches Psola::set_lowest: at 48000 Hz, 55 Hz gives
// ceil(2.25 * 872.7) + 8 = 1972 samples and 160 Hz gives 683. Values outside the enum count as
// Low.
double lowest_hz(VoiceRange r) {
    static constexpr double hz[4] = {55.0, 75.0, 110.0, 160.0};
    const auto i = static_cast<std::size_t>(r);
    return i < 4 ? hz[i] : hz[1];
}

std::string PitchParams::detail() const {
    const auto q = std::min<std::size_t>(static_cast<std::size_t>(quality), 2);
    // The sign is chosen after rounding, so -0.4 shows as +0.
    std::string s = (whole(semitones) >= 0 ? "+" : "") + std::to_string(whole(semitones)) + " st";
    const long long c = whole(cents);
    if (c != 0) s += std::string(" ") + (c > 0 ? "+" : "") + std::to_string(c) + " c";
    s += std::string(" \xC2\xB7 ") + pitch_quality_names[q];
    if (formant && quality != PitchQuality::Fast) s += " \xC2\xB7 formant";
    return s;
}

std::string TuneParams::detail() const {
    static constexpr const char* keys[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const auto sc = static_cast<std::size_t>(scale);
    // Chromatic allows all twelve classes, so its key makes no difference and is not shown. The
    // modulo keeps a key such as 14 inside the table, where it reads as D.
    std::string s = scale == Scale::Chromatic || sc >= scale_count
                        ? std::string("Chromatic")
                        : std::string(keys[key % 12]) + " " + scale_labels[sc];
    const float ms = std::isnan(retune_ms) ? 0.0f : std::max(retune_ms, 0.0f);
    return s + " \xC2\xB7 " + std::to_string(whole(ms)) + " ms";
}

// ---------------------------------------------------------------------------
// Settings in files: no member is required.

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, PitchParams>
void describe(V& v, S& s) {
    // The defaults repeat the member initialisers in pitch.hpp and must change with them, or a
    // file lacking a key would load differently from a new record. The calls follow member order,
    // which the array form relies on.
    v.def("semitones", s.semitones, 12.0f);
    v.def("cents", s.cents, 0.0f);
    v.def("formant", s.formant, false);
    v.def("quality", s.quality, PitchQuality::High);
    v.def("mix", s.mix, 1.0f);
}

// Removing const lets this one list serve a const record as well as a mutable one.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, TuneParams>
void describe(V& v, S& s) {
    v.def("key", s.key, std::uint8_t{0});
    v.def("scale", s.scale, Scale::Chromatic);
    v.def("retune_ms", s.retune_ms, 20.0f);
    v.def("humanize", s.humanize, 0.25f);
    v.def("formant", s.formant, true);
    v.def("mix", s.mix, 1.0f);
    v.def("range", s.range, VoiceRange::Low);
    v.def("ref_hz", s.ref_hz, 440.0f);
    v.def("threshold_db", s.threshold_db, -50.0f);
}

void json_write(json::Out& o, const PitchParams& v) { json::write_record(o, v); }
void json_read(json::In& in, PitchParams& v) { json::read_record(in, v); }
void json_write(json::Out& o, const TuneParams& v) { json::write_record(o, v); }
void json_read(json::In& in, TuneParams& v) { json::read_record(in, v); }

// ---------------------------------------------------------------------------
// Built-in settings

namespace {

using PQ = PitchQuality;

// The record is filled by position (semitones, cents, formant, quality, mix), so reordering its
// members means changing this line.
constexpr fx_presets::Base<PitchParams> shift(const char* cat, const char* name, float st, float mix, PQ q,
                                               bool formant) {
    return {cat, name, PitchParams{st, 0.0f, formant, q, mix}};
}
constexpr fx_presets::Base<PitchParams> detune(const char* cat, const char* name, float cents, float mix) {
    return {cat, name, PitchParams{0.0f, cents, false, PQ::High, mix}};
}

constexpr fx_presets::Base<PitchParams> pitch_bases[] = {
    shift("Octaves", "Octave Up", 12, 1.0f, PQ::High, false),
    shift("Octaves", "Octave Down", -12, 1.0f, PQ::High, false),
    shift("Octaves", "Two Octaves Down", -24, 1.0f, PQ::High, false),
    shift("Octaves", "High Octave Layer", 12, 0.4f, PQ::High, false),
    shift("Harmony", "Fifth Up", 7, 0.5f, PQ::High, false),
    shift("Harmony", "Fourth Up", 5, 0.5f, PQ::High, false),
    shift("Harmony", "Major Third Up", 4, 0.45f, PQ::High, false),
    shift("Harmony", "Minor Third Up", 3, 0.45f, PQ::High, false),
    shift("Harmony", "Fifth Below", -7, 0.5f, PQ::High, false),
    detune("Detune", "Thickener", 9, 0.4f),
    detune("Detune", "Wide Detune", -15, 0.5f),
    shift("Vocals", "Small Voice", 7, 1.0f, PQ::Vocal, false),
    shift("Vocals", "Deep Voice", -5, 1.0f, PQ::Vocal, false),
    shift("Vocals", "Natural Higher Voice", 3, 1.0f, PQ::Vocal, true),
    shift("Vocals", "Natural Lower Voice", -3, 1.0f, PQ::Vocal, true),
    shift("Bass", "Sub Octave", -12, 0.5f, PQ::Vocal, false),
};

constexpr fx_presets::Variation<PitchParams> pitch_variations[] = {
    {"", [](PitchParams&) {}},
    {"Blend", [](PitchParams& p) { p.mix *= 0.5f; }},
    {"Quiet", [](PitchParams& p) { p.mix *= 0.25f; }},
    {"Sharp", [](PitchParams& p) { p.cents = std::min(p.cents + 7.0f, 100.0f); }},
    {"Flat", [](PitchParams& p) { p.cents = std::max(p.cents - 7.0f, -100.0f); }},
    {"Wider Sharp", [](PitchParams& p) { p.cents = std::min(p.cents + 20.0f, 100.0f); }},
    {"Wider Flat", [](PitchParams& p) { p.cents = std::max(p.cents - 20.0f, -100.0f); }},
    {"Rough", [](PitchParams& p) { p.quality = PQ::Fast; }},
};

// Mix, range, reference and threshold are the record's defaults here; the variations below replace
// some of them.
constexpr fx_presets::Base<TuneParams> tune(const char* cat, const char* name, std::uint8_t key, Scale scale,
                                            float retune, float humanize, bool formant) {
    return {cat, name, TuneParams{key, scale, retune, humanize, formant, 1.0f, VoiceRange::Low, 440.0f, -50.0f}};
}

// Tonics in semitones above C, as TuneParams::key counts them.
constexpr std::uint8_t C = 0, D = 2, E = 4, F = 5, G = 7, A = 9;

constexpr fx_presets::Base<TuneParams> tune_bases[] = {
    tune("Natural", "Natural Chromatic", C, Scale::Chromatic, 120, 0.5f, true),
    tune("Natural", "Gentle Nudge", C, Scale::Chromatic, 300, 0.7f, true),
    tune("Natural", "Subtle Fix", C, Scale::Chromatic, 200, 0.6f, true),
    tune("Hard Tune", "Hard Tune Chromatic", C, Scale::Chromatic, 0, 0, true),
    tune("Hard Tune", "Hard Tune C Major", C, Scale::Major, 0, 0, true),
    tune("Hard Tune", "Hard Tune A Minor", A, Scale::Minor, 0, 0, true),
    tune("Hard Tune", "Robot Voice", C, Scale::Chromatic, 0, 0, false),
    tune("Major Keys", "C Major Natural", C, Scale::Major, 80, 0.4f, true),
    tune("Major Keys", "G Major Natural", G, Scale::Major, 80, 0.4f, true),
    tune("Major Keys", "D Major Firm", D, Scale::Major, 30, 0.2f, true),
    tune("Major Keys", "F Major Natural", F, Scale::Major, 80, 0.4f, true),
    tune("Minor Keys", "A Minor Natural", A, Scale::Minor, 80, 0.4f, true),
    tune("Minor Keys", "E Minor Firm", E, Scale::Minor, 30, 0.2f, true),
    tune("Minor Keys", "D Minor Pentatonic", D, Scale::PentatonicMinor, 40, 0.3f, true),
    tune("Minor Keys", "C Blues", C, Scale::Blues, 50, 0.3f, true),
    tune("Modes", "D Dorian", D, Scale::Dorian, 60, 0.35f, true),
};

// Blend can set the mix outright because every tune base has a mix of 1. Slower takes Gentle Nudge
// from 300 to 360 ms, under its cap of 400, while Looser brings its humanize from 0.7 up to the
// cap of 1.
constexpr fx_presets::Variation<TuneParams> tune_variations[] = {
    {"", [](TuneParams&) {}},
    {"Bass Voice", [](TuneParams& p) { p.range = VoiceRange::Bass; }},
    {"Mid Voice", [](TuneParams& p) { p.range = VoiceRange::Mid; }},
    {"High Voice", [](TuneParams& p) { p.range = VoiceRange::High; }},
    {"Slower", [](TuneParams& p) { p.retune_ms = std::min(p.retune_ms + 60.0f, 400.0f); }},
    {"Looser", [](TuneParams& p) { p.humanize = std::min(p.humanize + 0.3f, 1.0f); }},
    {"Blend", [](TuneParams& p) { p.mix = 0.5f; }},
    {"Sensitive", [](TuneParams& p) { p.threshold_db = -65.0f; }},
};

}  // namespace

// Sixteen bases times eight variations give the 128 stated in pitch.hpp; a row added to either
// table changes that count.
std::vector<fx_presets::Expanded<PitchParams>> pitch_factory_presets() {
    return fx_presets::expand<PitchParams>(pitch_bases, pitch_variations);
}

std::vector<fx_presets::Expanded<TuneParams>> tune_factory_presets() {
    return fx_presets::expand<TuneParams>(tune_bases, tune_variations);
}

}  // namespace fx_pitch
