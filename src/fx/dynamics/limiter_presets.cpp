// The limiter's factory presets.
#include <algorithm>
#include <array>

#include "fx/dynamics/limiter_params.hpp"

namespace fx_master {

namespace {

using C = LimitCharacter;
using D = LimitDither;
using Base = fx_presets::Base<LimiterParams>;

// Every base has true peak on, width 1 and no loudness reset.
constexpr Base row(const char* cat, const char* name, float gain, float ceiling, float release, float lookahead, C character,
                   float punch, float warmth, float glue, float tone, float mono_bass, float target, float knee,
                   float link, D dither) {
    // All seventeen members are set here, so a changed default in LimiterParams does not shift a
    // base. A member added to the record would take its default in every base until this function
    // sets it too.
    LimiterParams p;
    p.gain_db = gain;
    p.ceiling_db = ceiling;
    p.release_ms = release;
    p.true_peak = true;
    p.lookahead_ms = lookahead;
    p.character = character;
    p.punch = punch;
    p.warmth = warmth;
    p.glue = glue;
    p.tone_db = tone;
    p.width = 1.0f;
    p.mono_bass_hz = mono_bass;
    p.target_lufs = target;
    p.lufs_reset = 0;
    p.knee_db = knee;
    p.link = link;
    p.dither = dither;
    return {cat, name, p};
}

// The array size is deduced from the rows, and the 128 presets named in the header depend on there
// being sixteen. Columns are positional and mostly float, so two swapped values still compile. In
// Club Master, 120 is the mono bass frequency, -8 the loudness target, and the two ones after it
// are knee and link.
constexpr std::array bases{
    row("Streaming", "Streaming Master", 4.0f, -1.0f, 120.0f, 2.0f, C::Auto, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -14.0f, 1.0f, 1.0f, D::Off),
    row("Streaming", "Streaming Warm", 5.0f, -1.0f, 120.0f, 2.0f, C::Auto, 0.0f, 0.3f, 0.2f, 0.0f, 0.0f, -14.0f, 1.0f, 1.0f, D::Off),
    row("Streaming", "Podcast Level", 6.0f, -1.0f, 150.0f, 2.0f, C::Smooth, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, -16.0f, 1.0f, 1.0f, D::Off),
    row("Loud", "Loud Master", 9.0f, -0.5f, 60.0f, 2.0f, C::Loud, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, -9.0f, 1.0f, 1.0f, D::Off),
    row("Loud", "Club Master", 8.0f, -0.5f, 80.0f, 2.0f, C::Loud, 0.4f, 0.2f, 0.0f, 0.0f, 120.0f, -8.0f, 1.0f, 1.0f, D::Off),
    row("Loud", "Maximum", 12.0f, -0.3f, 40.0f, 2.0f, C::Loud, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -7.0f, 0.0f, 1.0f, D::Off),
    row("Dynamic", "Gentle Peak Catch", 2.0f, -1.0f, 300.0f, 2.0f, C::Smooth, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -16.0f, 3.0f, 1.0f, D::Off),
    row("Dynamic", "Acoustic Master", 3.0f, -1.0f, 250.0f, 2.0f, C::Smooth, 0.0f, 0.0f, 0.1f, 0.0f, 0.0f, -16.0f, 1.0f, 1.0f, D::Off),
    row("Dynamic", "Classical Safety", 0.5f, -1.5f, 500.0f, 2.0f, C::Clean, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -18.0f, 2.0f, 1.0f, D::Off),
    row("Mix Bus", "Mix Bus Safety", 1.0f, -0.5f, 80.0f, 2.0f, C::Clean, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -14.0f, 1.0f, 1.0f, D::Off),
    row("Mix Bus", "Mix Bus Glue", 3.0f, -1.0f, 120.0f, 2.0f, C::Auto, 0.0f, 0.15f, 0.5f, 0.0f, 0.0f, -14.0f, 1.0f, 1.0f, D::Off),
    row("Instruments", "Drum Smash", 10.0f, -1.0f, 30.0f, 2.0f, C::Loud, 0.6f, 0.0f, 0.0f, 0.0f, 0.0f, -10.0f, 1.0f, 0.6f, D::Off),
    row("Instruments", "Vocal Peak Control", 4.0f, -1.0f, 60.0f, 1.5f, C::Auto, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -14.0f, 1.0f, 1.0f, D::Off),
    row("Instruments", "Bass Clamp", 6.0f, -1.0f, 150.0f, 2.0f, C::Clean, 0.0f, 0.2f, 0.0f, 0.0f, 0.0f, -14.0f, 1.0f, 1.0f, D::Off),
    row("Broadcast", "Broadcast Safe", 4.0f, -2.0f, 200.0f, 2.0f, C::Smooth, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -23.0f, 1.0f, 1.0f, D::Off),
    row("Broadcast", "Sixteen Bit Export", 4.0f, -1.0f, 120.0f, 2.0f, C::Auto, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -14.0f, 1.0f, 1.0f, D::Bits16Shaped),
};

// The first entry changes nothing and has an empty name, so it stands for the base itself. The
// others move one member relative to the base and hold it at a limit. Softer halves the decibel
// figure, so 9 dB becomes 4.5 dB and a positive gain cannot turn negative. No present row reaches
// a limit: the largest Harder gain is 12 + 3 = 15 dB, well under 24, and Drum Smash made Punchy
// has punch 0.9. The limits matter when a stronger row is added.
constexpr std::array<fx_presets::Variation<LimiterParams>, 8> variations{{
    {"", [](LimiterParams&) {}},
    {"Harder", [](LimiterParams& p) { p.gain_db = std::min(p.gain_db + 3.0f, 24.0f); }},
    {"Softer", [](LimiterParams& p) { p.gain_db *= 0.5f; }},
    {"Brighter", [](LimiterParams& p) { p.tone_db = std::min(p.tone_db + 1.5f, 6.0f); }},
    {"Darker", [](LimiterParams& p) { p.tone_db = std::max(p.tone_db - 1.5f, -6.0f); }},
    {"Warm", [](LimiterParams& p) { p.warmth = std::min(p.warmth + 0.3f, 1.0f); }},
    {"Wide", [](LimiterParams& p) { p.width = std::min(p.width + 0.25f, 2.0f); }},
    {"Punchy", [](LimiterParams& p) { p.punch = std::min(p.punch + 0.3f, 1.0f); }},
}};

}  // namespace

// Sixteen bases times eight variations give the 128 presets. The vector is built anew on each
// call, so a caller that needs it often should keep the result.
std::vector<fx_presets::Expanded<LimiterParams>> limiter_factory_presets() {
    return fx_presets::expand<LimiterParams>(bases, variations);
}

}  // namespace fx_master
