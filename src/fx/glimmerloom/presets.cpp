/*
 * Builds the factory preset list by crossing eight categories of eight base sounds with four
 * variants each, 256 rows in all. Each base function edits a record that starts from the member
 * defaults, and each variant then edits its own copy of the result. Because of that order a
 * variant may either replace what the base chose or scale it. A last pass looks up each finished
 * name in a level table and adjusts the output level. The numbers given to type fields are indices
 * into the choice texts of the parameter table.
 */
#include "fx/glimmerloom/presets.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "fx/glimmerloom/presets_trim.hpp"

namespace glimmerloom_presets {

namespace {

using P = glimmerloom::GlimmerloomParams;

// A named starting sound. `set` is called without a null check, so it must point at a function;
// the lambdas below capture nothing and convert to plain function pointers.
struct Base {
    const char* name;
    void (*set)(P&);
};

// Lo-fi after everything, of a kind and strength.
void lofi_end(P& p, float type, float amount, float noise, float wobble, float mix) {
    // Writes every lo-fi field except `lofi_tone`, which keeps its value. A variant calling this
    // therefore replaces the kind and strengths chosen by the base instead of adding a second
    // effect.
    p.lofi_on = 1;
    p.lofi_type = type;
    p.lofi_amount = amount;
    p.lofi_noise = noise;
    p.lofi_wobble = wobble;
    p.lofi_mix = mix;
    // Index 1 is "At the end"; the record's default, 0, is "After amp".
    p.lofi_place = 1;
}
// `mix` comes before `length`, and both are floats, so swapped arguments would compile unnoticed.
// Pre-delay, tone, width and low cut keep their values, and a base that wants others sets them
// beside the call. A second call overwrites all four fields, so a variant's space replaces the
// base's.
void odd(P& p, float space, float mix, float length) {
    p.odd_on = 1;
    p.odd_ir = space;
    p.odd_mix = mix;
    p.odd_length = length;
}

// clang-format off
const Base CLEAN[] = {
    {"Glass Sparkle", [](P& p) { p.amp = 1; p.amp_gain = 0.3f; p.amp_treble = 0.62f; p.amp_presence = 0.6f; p.mic = 0.3f;
        // Modulation, delay and reverb are on in the record's defaults, so a sound without one of
        // them has to switch it off explicitly. Reverb type 3 is "Spring".
        p.mod_on = 0; p.delay_on = 0; p.verb_type = 3; p.verb_decay = 1.8f; p.verb_mix = 0.18f; }},
    {"Round Clean", [](P& p) { p.amp = 2; p.amp_gain = 0.25f; p.amp_bass = 0.6f; p.amp_treble = 0.45f; p.cab = 2; p.mic = 0.5f;
        p.mod_on = 0; p.delay_mix = 0.15f; p.delay_ms = 380; p.verb_type = 0; p.verb_decay = 1.2f; p.verb_mix = 0.15f; }},
    {"Direct Studio", [](P& p) { p.amp = 2; p.amp_gain = 0.2f; p.comp = 0.4f; p.mod_on = 0; p.delay_on = 0;
        // This `room` replaces the 0.12 that `factory_presets` sets just before calling the base.
        p.verb_type = 0; p.verb_decay = 0.8f; p.verb_mix = 0.1f; p.room = 0.05f; }},
    {"Chime Edge", [](P& p) { p.amp = 1; p.amp_gain = 0.45f; p.amp_treble = 0.7f; p.amp_mid = 0.4f; p.mic = 0.2f;
        p.mod_type = 0; p.mod_mix = 0.25f; p.delay_ms = 360; p.delay_mix = 0.18f; p.verb_type = 2; p.verb_mix = 0.2f; }},
    {"Porch Spring", [](P& p) { p.amp = 2; p.amp_gain = 0.3f; p.cab = 1; p.mod_on = 0; p.delay_type = 1; p.delay_ms = 280;
        p.delay_fb = 0.2f; p.delay_mix = 0.15f; p.verb_type = 3; p.verb_decay = 2.5f; p.verb_mix = 0.28f; }},
    {"Silk Arpeggio", [](P& p) { p.amp = 1; p.amp_gain = 0.28f; p.mod_type = 0; p.mod_rate = 0.4f; p.mod_mix = 0.3f;
        // Division 4 is "1/8.", the dotted eighth. `delay_ms` is not set, so it stays at the
        // default 420.
        p.delay_sync = 1; p.delay_div = 4; p.delay_fb = 0.4f; p.delay_mix = 0.25f; p.verb_decay = 3; p.verb_mix = 0.25f; }},
    {"Edge Breakup", [](P& p) { p.amp = 3; p.amp_gain = 0.4f; p.amp_master = 0.55f; p.cab = 2; p.mic = 0.45f; p.mod_on = 0;
        p.delay_type = 1; p.delay_ms = 330; p.delay_mix = 0.15f; p.verb_type = 0; p.verb_mix = 0.15f; }},
    {"Late Jazz", [](P& p) { p.amp = 2; p.amp_gain = 0.2f; p.amp_bass = 0.6f; p.amp_treble = 0.3f; p.amp_presence = 0.3f;
        p.cab = 1; p.mic = 0.7f; p.mod_on = 0; p.delay_on = 0; p.verb_type = 0; p.verb_decay = 1.5f; p.verb_mix = 0.18f; }},
};
// Each of these selects reverb type 6, "Shimmer". `verb_interval` is an index, not semitones: 2 is
// "+7", 4 is "+19", and bases that leave it alone get the default 3, "+12".
const Base SHIMMER[] = {
    {"Cathedral Light", [](P& p) { p.amp = 1; p.amp_gain = 0.3f; p.mod_on = 0; p.delay_type = 2; p.delay_ms = 520;
        p.delay_fb = 0.3f; p.delay_mix = 0.18f; p.verb_type = 6; p.verb_decay = 8; p.verb_shimmer = 0.55f; p.verb_mix = 0.42f; }},
    {"Fifth Halo", [](P& p) { p.amp = 1; p.amp_gain = 0.3f; p.verb_type = 6; p.verb_interval = 2; p.verb_decay = 7;
        p.verb_shimmer = 0.5f; p.verb_mix = 0.4f; p.delay_ms = 450; p.delay_mix = 0.2f; p.mod_mix = 0.3f; }},
    {"Ascension", [](P& p) { p.glimmer = 0.35f; p.amp = 1; p.amp_gain = 0.25f; p.verb_type = 6; p.verb_interval = 4;
        // `swell` is an amount from 0 to 1, while `swell_ms` is a time within the row's 30 to
        // 3000.
        p.verb_decay = 10; p.verb_shimmer = 0.6f; p.verb_mix = 0.45f; p.swell = 0.6f; p.swell_ms = 800; p.delay_mix = 0.2f; }},
    {"Ice Choir", [](P& p) { p.amp = 1; p.amp_gain = 0.25f; p.pitch_on = 1; p.pitch_type = 6; p.pitch_mix = 0.45f;
        p.verb_type = 6; p.verb_decay = 9; p.verb_shimmer = 0.5f; p.verb_mix = 0.45f; p.mod_type = 8; p.mod_mix = 0.3f; }},
    {"Canyon Choir", [](P& p) { p.amp = 2; p.amp_gain = 0.25f; p.verb_type = 6; p.verb_decay = 7; p.verb_shimmer = 0.45f;
        p.verb_mix = 0.38f; odd(p, 16, 0.25f, 0.8f); p.delay_mix = 0.18f; }},
    {"Sub Shimmer", [](P& p) { p.amp = 1; p.amp_gain = 0.3f; p.verb_type = 6; p.verb_interval = 0; p.verb_decay = 8;
        // Interval 0 is "-12" and pitch type 1 is "Octave down", so both the reverb and the pitch
        // effect are set to a lower octave.
        p.verb_shimmer = 0.5f; p.verb_mix = 0.4f; p.pitch_on = 1; p.pitch_type = 1; p.pitch_mix = 0.25f; p.mod_on = 0; }},
    {"Glass Bells", [](P& p) { p.amp = 1; p.amp_gain = 0.25f; p.amp_treble = 0.7f; p.pitch_on = 1; p.pitch_type = 0;
        p.pitch_mix = 0.3f; p.delay_type = 2; p.delay_ms = 375; p.delay_fb = 0.4f; p.verb_type = 6; p.verb_mix = 0.35f; }},
    {"Starfield", [](P& p) { p.glimmer = 0.5f; p.amp = 1; p.amp_gain = 0.25f; p.dust = 0.3f; p.verb_type = 6;
        p.verb_interval = 5; p.verb_decay = 12; p.verb_shimmer = 0.5f; p.verb_mix = 0.45f; p.delay_type = 4; }},
};
// Mostly long reverbs, with decay in seconds up to 14, inside the row's limit of 30.
const Base AMBIENT[] = {
    {"Cloud Walk", [](P& p) { p.amp = 1; p.amp_gain = 0.25f; p.verb_type = 4; p.verb_decay = 8; p.verb_mix = 0.45f;
        p.delay_ms = 600; p.delay_fb = 0.45f; p.delay_mix = 0.25f; p.mod_type = 8; p.mod_mix = 0.3f; }},
    {"Endless Shore", [](P& p) { p.amp = 1; p.amp_gain = 0.25f; p.swell = 0.7f; p.swell_ms = 600; p.verb_type = 1;
        p.verb_decay = 10; p.verb_mix = 0.45f; p.delay_ms = 700; p.delay_fb = 0.5f; p.delay_mix = 0.25f; }},
    {"Bloom Field", [](P& p) { p.glimmer = 0.3f; p.amp = 1; p.amp_gain = 0.3f; p.verb_type = 5; p.verb_decay = 7;
        p.verb_mix = 0.42f; p.delay_ms = 480; p.delay_mix = 0.22f; p.dust = 0.15f; }},
    {"Polar Night", [](P& p) { p.amp = 2; p.amp_gain = 0.25f; p.amp_treble = 0.4f; p.verb_type = 1; p.verb_decay = 14;
        // LFO target 6 is "Verb Mix". Shape, rate and depth stay at their defaults: sine, 0.2 Hz
        // and 0.4.
        p.verb_tone = 0.35f; p.verb_mix = 0.5f; p.delay_tone = 0.35f; p.delay_mix = 0.22f; p.lfo1_target = 6; }},
    {"Fog Lights", [](P& p) { p.amp = 1; p.amp_gain = 0.25f; p.order = 2; p.mod_type = 2; p.mod_rate = 0.15f;
        p.verb_type = 4; p.verb_decay = 9; p.verb_mix = 0.45f; p.delay_mix = 0.25f; p.lofi_tone = 0.4f; }},
    {"Glimmer Loom", [](P& p) { p.glimmer = 0.55f; p.shuttle = 0.3f; p.amp = 1; p.amp_gain = 0.3f; p.mod_type = 8;
        p.mod_rate = 0.45f; p.mod_mix = 0.35f; p.delay_type = 4; p.delay_ms = 500; p.delay_fb = 0.4f; p.verb_type = 5;
        p.verb_decay = 9; p.verb_mix = 0.45f; }},
    {"Slow Tide", [](P& p) { p.amp = 1; p.amp_gain = 0.25f; p.swell = 0.5f; p.swell_ms = 1400; p.lfo1_target = 5;
        // 0.1 Hz is one cycle in ten seconds, here on target 5, "Delay Mix" (chosen on the line
        // above).
        p.lfo1_rate = 0.1f; p.delay_ms = 800; p.delay_fb = 0.5f; p.verb_type = 1; p.verb_decay = 8; p.verb_mix = 0.4f; }},
    {"Desert Dusk", [](P& p) { p.amp = 2; p.amp_gain = 0.35f; p.cab = 2; p.mod_type = 1; p.mod_rate = 0.3f;
        p.mod_depth = 0.3f; p.delay_type = 1; p.delay_ms = 450; p.verb_type = 1; p.verb_mix = 0.35f; odd(p, 18, 0.2f, 0.7f); }},
};
// The bases go through modulation types 0 to 7 in the order of the type texts, from "Chorus" to
// "Rotary". Their rates run from 0.2 to 6 Hz, which the "Slow" and "Fast" variants then scale, so
// a new rate here should be checked against the limits in those variants.
const Base MODULATED[] = {
    {"Liquid Chorus", [](P& p) { p.amp = 1; p.amp_gain = 0.3f; p.mod_type = 0; p.mod_rate = 0.8f; p.mod_depth = 0.6f;
        p.mod_mix = 0.5f; p.delay_mix = 0.15f; p.verb_mix = 0.2f; }},
    {"Seasick Vibrato", [](P& p) { p.amp = 2; p.amp_gain = 0.3f; p.mod_type = 1; p.mod_rate = 4.8f; p.mod_depth = 0.6f;
        p.mod_mix = 1; p.delay_on = 0; p.verb_mix = 0.2f; }},
    {"Slow Phase", [](P& p) { p.amp = 2; p.amp_gain = 0.3f; p.mod_type = 2; p.mod_rate = 0.25f; p.mod_depth = 0.7f;
        p.mod_intensity = 0.5f; p.mod_mix = 0.5f; p.delay_mix = 0.15f; p.verb_mix = 0.2f; }},
    {"Jet Sweep", [](P& p) { p.amp = 3; p.amp_gain = 0.4f; p.mod_type = 3; p.mod_rate = 0.2f; p.mod_depth = 0.8f;
        p.mod_intensity = 0.7f; p.mod_mix = 0.5f; p.delay_on = 0; p.verb_mix = 0.15f; }},
    {"Surf Tremolo", [](P& p) { p.amp = 2; p.amp_gain = 0.3f; p.mod_type = 4; p.mod_rate = 6; p.mod_depth = 0.7f;
        p.mod_mix = 1; p.delay_on = 0; p.verb_type = 3; p.verb_decay = 2.5f; p.verb_mix = 0.3f; }},
    {"Harmonic Pulse", [](P& p) { p.amp = 2; p.amp_gain = 0.35f; p.mod_type = 5; p.mod_rate = 3; p.mod_depth = 0.8f;
        p.mod_intensity = 0.5f; p.mod_mix = 1; p.delay_mix = 0.15f; p.verb_mix = 0.2f; }},
    {"Throb Vibe", [](P& p) { p.amp = 3; p.amp_gain = 0.35f; p.mod_type = 6; p.mod_rate = 2; p.mod_depth = 0.6f;
        p.mod_mix = 0.7f; p.delay_on = 0; p.verb_mix = 0.2f; }},
    {"Spinning Stairs", [](P& p) { p.amp = 2; p.amp_gain = 0.4f; p.mod_type = 7; p.mod_rate = 1; p.mod_intensity = 0.4f;
        // LFO target 2 is "Mod Rate" and shape 3 is "Rise", so the LFO is aimed at the speed of
        // the rotary effect; at 0.05 Hz one cycle lasts twenty seconds.
        p.mod_mix = 1; p.lfo1_target = 2; p.lfo1_shape = 3; p.lfo1_rate = 0.05f; p.lfo1_depth = 0.6f; p.delay_on = 0; }},
};
// Synced bases pick a division by index: 4 is "1/8.", 5 is "1/8" and 2 is "1/4". The others give a
// time in milliseconds or keep the default 420.
const Base DELAYS[] = {
    {"Dotted Rain", [](P& p) { p.amp = 1; p.amp_gain = 0.3f; p.mod_on = 0; p.delay_sync = 1; p.delay_div = 4;
        p.delay_fb = 0.45f; p.delay_mix = 0.35f; p.verb_mix = 0.2f; }},
    {"Tape Memory", [](P& p) { p.mic = 0.45f; p.mod_on = 0; p.delay_fb = 0.45f; p.delay_tone = 0.4f; p.delay_mix = 0.3f;
        // The reverb is off here, which is why the "Shimmer" variant of this category has to
        // switch it on again.
        p.verb_on = 0; p.delay_mod = 0.5f; lofi_end(p, 6, 0.25f, 0.1f, 0.3f, 0.6f); }},
    {"Analog Warmth", [](P& p) { p.amp = 2; p.amp_gain = 0.3f; p.mod_on = 0; p.delay_type = 1; p.delay_ms = 380;
        p.delay_fb = 0.5f; p.delay_tone = 0.3f; p.delay_mix = 0.3f; p.verb_mix = 0.15f; }},
    {"Backwards Prayer", [](P& p) { p.amp = 1; p.amp_gain = 0.25f; p.mod_on = 0; p.delay_type = 3; p.delay_ms = 700;
        p.delay_fb = 0.4f; p.delay_mix = 0.45f; p.verb_type = 1; p.verb_mix = 0.3f; }},
    {"Ping-Pong Stars", [](P& p) { p.amp = 1; p.amp_gain = 0.3f; p.delay_type = 4; p.delay_sync = 1; p.delay_div = 5;
        p.delay_fb = 0.5f; p.delay_mix = 0.35f; p.verb_mix = 0.25f; p.mod_mix = 0.25f; }},
    {"Canyon Slapback", [](P& p) { p.amp = 3; p.amp_gain = 0.35f; p.mod_on = 0; p.delay_type = 1; p.delay_ms = 110;
        p.delay_fb = 0.1f; p.delay_mix = 0.35f; p.verb_on = 0; odd(p, 13, 0.2f, 0.5f); }},
    {"Crystal Echoes", [](P& p) { p.amp = 1; p.amp_gain = 0.25f; p.delay_type = 2; p.delay_ms = 600; p.delay_fb = 0.55f;
        p.delay_diffuse = 0.4f; p.delay_mix = 0.35f; p.verb_type = 2; p.verb_mix = 0.25f; }},
    {"Quarter Wash", [](P& p) { p.amp = 1; p.amp_gain = 0.3f; p.order = 2; p.delay_sync = 1; p.delay_div = 2;
        p.delay_fb = 0.55f; p.delay_mix = 0.35f; p.verb_type = 4; p.verb_decay = 6; p.verb_mix = 0.35f; }},
};
// Drive is off in the record's defaults, so the bases that want it set `drive_on`. "Crunch Garden"
// leaves it off and gets its character from amp 4, "Crunch", at a gain of 0.55.
const Base GRIT[] = {
    {"Warm Push", [](P& p) { p.drive_on = 1; p.drive_type = 0; p.drive = 0.45f; p.amp = 2; p.amp_gain = 0.45f;
        p.cab = 2; p.mod_on = 0; p.delay_mix = 0.15f; p.verb_mix = 0.18f; }},
    {"Edge of Night", [](P& p) { p.drive_on = 1; p.drive_type = 1; p.drive = 0.5f; p.amp = 3; p.amp_gain = 0.55f;
        p.cab = 3; p.mod_on = 0; p.delay_ms = 450; p.delay_mix = 0.2f; p.verb_mix = 0.22f; }},
    {"Bloom Lead", [](P& p) { p.drive_on = 1; p.drive_type = 2; p.drive = 0.55f; p.amp = 4; p.amp_gain = 0.45f;
        p.cab = 3; p.mic = 0.5f; p.mod_on = 0; p.delay_ms = 480; p.delay_fb = 0.4f; p.delay_mix = 0.25f; p.verb_mix = 0.25f; }},
    {"Treble Spark", [](P& p) { p.drive_on = 1; p.drive_type = 3; p.drive = 0.5f; p.drive_tone = 0.7f; p.amp = 1;
        p.amp_gain = 0.5f; p.amp_treble = 0.7f; p.mod_on = 0; p.delay_mix = 0.15f; p.verb_mix = 0.15f; }},
    {"Crunch Garden", [](P& p) { p.amp = 4; p.amp_gain = 0.55f; p.cab = 3; p.mic = 0.4f; p.mod_type = 2;
        p.mod_rate = 0.4f; p.mod_mix = 0.3f; p.delay_mix = 0.15f; p.verb_type = 0; p.verb_mix = 0.2f; }},
    {"Fuzzy Halo", [](P& p) { p.drive_on = 1; p.drive_type = 2; p.drive = 0.8f; p.amp = 2; p.amp_gain = 0.4f;
        p.verb_type = 6; p.verb_decay = 6; p.verb_mix = 0.35f; p.delay_mix = 0.2f; }},
    {"Parallel Grit", [](P& p) { p.drive_on = 1; p.drive_type = 1; p.drive = 0.8f; p.drive_mix = 0.5f; p.amp = 4;
        p.amp_gain = 0.6f; p.cab = 3; p.mod_on = 0; p.delay_on = 0; p.verb_type = 0; p.verb_mix = 0.15f; }},
    {"Desert Road", [](P& p) { p.drive_on = 1; p.drive = 0.5f; p.amp = 3; p.amp_gain = 0.5f; p.cab = 3; p.mic = 0.4f;
        p.mod_type = 4; p.mod_rate = 4; p.mod_depth = 0.4f; p.mod_mix = 1; p.delay_on = 0; p.verb_type = 3;
        p.verb_decay = 2.8f; p.verb_mix = 0.2f; odd(p, 15, 0.25f, 1); }},
};
// The bases use lo-fi types 0 to 7 in the order of the type texts. Each one passes through
// `lofi_end`, so the variants of this category can scale strengths that are already set.
const Base LOFI[] = {
    {"Radio Ghost", [](P& p) { p.amp = 1; p.amp_gain = 0.3f; p.mod_on = 0; p.verb_mix = 0.3f; lofi_end(p, 0, 0.5f, 0.35f, 0.3f, 1); }},
    {"VHS Memory", [](P& p) { p.amp = 1; p.amp_gain = 0.3f; p.mod_type = 8; p.mod_mix = 0.3f; p.verb_mix = 0.3f;
        lofi_end(p, 1, 0.45f, 0.4f, 0.75f, 1); }},
    {"Toy Box", [](P& p) { p.amp = 1; p.amp_gain = 0.25f; p.mod_on = 0; p.delay_on = 0; p.verb_type = 0; p.verb_mix = 0.15f;
        lofi_end(p, 2, 0.5f, 0.2f, 0.3f, 1); }},
    {"Party Line", [](P& p) { p.amp = 2; p.amp_gain = 0.3f; p.mod_on = 0; p.delay_on = 0; p.verb_on = 0;
        lofi_end(p, 3, 0.5f, 0.3f, 0.3f, 1); }},
    {"Gramophone Waltz", [](P& p) { p.amp = 2; p.amp_gain = 0.25f; p.mod_on = 0; p.delay_on = 0; p.verb_type = 0;
        p.verb_mix = 0.2f; lofi_end(p, 4, 0.5f, 0.5f, 0.5f, 1); }},
    {"Walkie Patrol", [](P& p) { p.amp = 3; p.amp_gain = 0.4f; p.mod_on = 0; p.delay_on = 0; p.verb_on = 0;
        lofi_end(p, 5, 0.55f, 0.45f, 0.3f, 1); }},
    {"Cassette Diary", [](P& p) { p.amp = 1; p.amp_gain = 0.3f; p.mod_type = 0; p.mod_mix = 0.25f; p.delay_mix = 0.2f;
        p.verb_mix = 0.25f; lofi_end(p, 6, 0.4f, 0.3f, 0.5f, 0.9f); }},
    {"Broken Speaker", [](P& p) { p.amp = 4; p.amp_gain = 0.45f; p.mod_on = 0; p.delay_on = 0; p.verb_mix = 0.15f;
        lofi_end(p, 7, 0.6f, 0.4f, 0.4f, 1); }},
};
// Each base uses `odd` with length 1, the top of the range, leaving the "Short" variant room to
// shorten it.
const Base ODD[] = {
    {"Tin Can Line", [](P& p) { p.amp = 1; p.amp_gain = 0.3f; p.mod_on = 0; p.delay_on = 0; p.verb_on = 0; odd(p, 0, 0.5f, 1); }},
    {"Haunted Piano", [](P& p) { p.amp = 1; p.amp_gain = 0.25f; p.mod_on = 0; p.delay_mix = 0.15f; p.verb_mix = 0.2f;
        odd(p, 3, 0.45f, 1); }},
    {"Gong Bath", [](P& p) { p.amp = 2; p.amp_gain = 0.25f; p.swell = 0.5f; p.mod_on = 0; p.delay_on = 0; p.verb_mix = 0.2f;
        odd(p, 5, 0.5f, 1); }},
    {"Sewer Tunnel", [](P& p) { p.amp = 3; p.amp_gain = 0.35f; p.mod_on = 0; p.delay_on = 0; p.verb_on = 0;
        // Has to be set separately because `odd` leaves the low cut alone; the default is 80 Hz.
        odd(p, 6, 0.45f, 1); p.odd_lowcut = 120; }},
    {"Grain Silo", [](P& p) { p.amp = 2; p.amp_gain = 0.3f; p.mod_on = 0; p.delay_on = 0; p.verb_on = 0; odd(p, 7, 0.45f, 1); }},
    {"Desert Canyon", [](P& p) { p.amp = 3; p.amp_gain = 0.4f; p.cab = 2; p.mod_on = 0; p.delay_on = 0; p.verb_mix = 0.15f;
        odd(p, 14, 0.4f, 1); }},
    {"Frozen Lake", [](P& p) { p.amp = 1; p.amp_gain = 0.25f; p.mod_on = 0; p.delay_on = 0; p.verb_mix = 0.2f;
        odd(p, 11, 0.5f, 1); p.odd_tone = 0.65f; }},
    {"Reverse Bloom", [](P& p) { p.amp = 1; p.amp_gain = 0.3f; p.mod_on = 0; p.delay_type = 3; p.delay_ms = 600;
        p.verb_on = 0; odd(p, 10, 0.5f, 1); }},
};
// clang-format on

struct Category {
    const char* name;
    // A bare pointer carries no length, and `factory_presets` reads eight entries from it, so each
    // list must hold at least eight; entries beyond that would not appear.
    const Base* bases;
    // The first entry has a null `apply` and stands for the base itself.
    std::array<Variant, 4> variants;
};

// The order here is the order of the resulting list. Variants belong to one category only, so
// their arithmetic needs to suit just the eight bases beside them.
const Category CATEGORIES[] = {
    {"Clean", CLEAN,
     {{{"", nullptr},
       {"Canyon", [](P& p) { odd(p, 13, 0.22f, 0.6f); }},
       {"Cassette", [](P& p) { lofi_end(p, 6, 0.3f, 0.15f, 0.35f, 0.7f); }},
       {"Shine", [](P& p) {
            // Switches modulation on because most clean bases turn it off, and replaces the chorus
            // of those that keep it with type 8, "Ensemble".
            p.mod_on = 1; p.mod_type = 8; p.mod_rate = 0.45f; p.mod_depth = 0.3f; p.mod_mix = 0.25f;
            // Relative to the base, so the reverb differences between sounds remain: 0.28 becomes
            // 0.36. The cap keeps the mix within its row's range.
            p.verb_mix = std::min(p.verb_mix + 0.08f, 1.0f); }}}}},
    {"Shimmer", SHIMMER,
     {{{"", nullptr},
       {"Canyon", [](P& p) { odd(p, 17, 0.3f, 0.85f); }},
       {"Tape", [](P& p) { lofi_end(p, 1, 0.35f, 0.3f, 0.5f, 0.7f); }},
       {"Frozen", [](P& p) {
            // Added to what the base has: "Starfield" goes from 0.3 to 0.5 dust, while a base
            // without dust gets 0.2. The reverb size is a fixed value for all of them.
            p.shuttle = std::min(p.shuttle + 0.25f, 1.0f); p.dust = std::min(p.dust + 0.2f, 1.0f); p.verb_size = 0.9f; }}}}},
    {"Ambient", AMBIENT,
     {{{"", nullptr},
       {"Dark", [](P& p) { p.verb_tone *= 0.55f; p.delay_tone *= 0.6f; p.amp_treble *= 0.8f; }},
       {"Swell", [](P& p) { p.swell = 1; p.swell_ms = 1100; }},
       {"Ravine", [](P& p) { odd(p, 19, 0.35f, 0.8f); }}}}},
    {"Modulated", MODULATED,
     {{{"", nullptr},
       {"Slow", [](P& p) { p.mod_rate = std::max(p.mod_rate * 0.45f, 0.05f); }},
       {"Fast", [](P& p) { p.mod_rate = std::min(p.mod_rate * 1.9f, 12.0f); }},
       {"Radio", [](P& p) { lofi_end(p, 0, 0.35f, 0.25f, 0.3f, 0.6f); }}}}},
    {"Delays", DELAYS,
     {{{"", nullptr},
       {"Long", [](P& p) {
            // Feedback is capped at 0.85, below the row's maximum of 1, and time at the row's
            // maximum of 2000 ms. "Crystal Echoes" goes from 0.55 and 600 ms to 0.75 and 840 ms.
            p.delay_fb = std::min(p.delay_fb + 0.2f, 0.85f); p.delay_ms = std::min(p.delay_ms * 1.4f, 2000.0f); }},
       {"Canyon", [](P& p) { odd(p, 16, 0.3f, 0.8f); }},
       {"Shimmer", [](P& p) {
            // `std::max` sets a floor and does not lower a stronger base: a mix of 0.15 rises to
            // 0.3, while the 0.35 of "Quarter Wash" stays.
            p.verb_on = 1; p.verb_type = 6; p.verb_mix = std::max(p.verb_mix, 0.3f); p.verb_shimmer = 0.5f;
            // The same floor for the tail: the default decay of 3.5 s becomes 5, and a base with 6
            // s keeps it.
            p.verb_decay = std::max(p.verb_decay, 5.0f); }}}}},
    {"Drive & Grit", GRIT,
     {{{"", nullptr},
       {"Hot", [](P& p) { p.drive = std::min(p.drive + 0.2f, 1.0f); p.amp_gain = std::min(p.amp_gain + 0.15f, 1.0f); }},
       {"Gentle", [](P& p) { p.drive *= 0.6f; p.amp_gain *= 0.7f; }},
       {"Gully", [](P& p) { odd(p, 15, 0.25f, 0.7f); }}}}},
    {"Lo-Fi", LOFI,
     {{{"", nullptr},
       {"Calm", [](P& p) { p.lofi_amount *= 0.75f; p.lofi_noise *= 0.5f; p.lofi_wobble *= 0.6f; }},
       {"Ruined", [](P& p) {
            // The additions are capped because some bases are already strong: the wobble of "VHS
            // Memory", 0.75, lands exactly on 1.
            p.lofi_amount = std::min(p.lofi_amount + 0.25f, 1.0f); p.lofi_noise = std::min(p.lofi_noise + 0.25f, 1.0f);
            p.lofi_wobble = std::min(p.lofi_wobble + 0.25f, 1.0f); }},
       {"Far", [](P& p) { odd(p, 18, 0.35f, 0.9f); }}}}},
    {"Odd Spaces", ODD,
     {{{"", nullptr},
       {"Short", [](P& p) { p.odd_length = 0.45f; p.odd_predelay = 30; }},
       {"Dust", [](P& p) {
            // `lofi_end` switches lo-fi on with type 6, "Cassette"; the odd space chosen by the
            // base stays in place.
            p.dust = 0.35f; p.dust_size = 0.5f; lofi_end(p, 6, 0.25f, 0.2f, 0.3f, 0.7f); }},
       {"Swell", [](P& p) { p.swell = 1; p.swell_ms = 900; }}}}},
};

}  // namespace

// Works in two passes: the first creates all rows, the second trims levels by finished name, since
// the name is complete only once the suffix has been added. The result is built anew on each call
// and belongs to the caller.
std::vector<Row> factory_presets() {
    std::vector<Row> out;
    // Eight categories times eight bases times four variants, so the vector does not need to grow
    // while it is filled.
    out.reserve(256);
    for (const Category& c : CATEGORIES) {
        // The 8 must match the length of the base lists.
        for (std::size_t b = 0; b < 8; ++b) {
            // Starts from the member defaults and not from `GlimmerloomParams::fresh`, so an
            // untouched `amp` is 2, "Clean". It is declared inside the loop so that no setting
            // carries over from the previous base.
            P base;
            base.room = 0.12f;
            base.output_db = 0.0f;
            c.bases[b].set(base);
            for (const Variant& v : c.variants) {
                // Copies `base`, so each variant starts from the unmodified base sound and the
                // four do not build on one another.
                Row row{c.name, c.bases[b].name, base};
                // A null `apply` keeps the plain base name without a trailing space; otherwise
                // "Glass Sparkle" with "Shine" becomes "Glass Sparkle Shine".
                if (v.apply) {
                    row.name += std::string(" ") + v.suffix;
                    v.apply(row.settings);
                }
                out.push_back(std::move(row));
            }
        }
    }
    for (Row& r : out) {
        // A name without an entry in the table keeps this zero and so its level.
        float trim = 0.0f;
        // Matches on the full name with its suffix, and the first match wins. Renaming a base or a
        // suffix therefore also requires renaming its entries in the table, or the rows lose their
        // trim without any error. The category is not compared.
        for (const Trim& t : LEVEL_TRIM)
            if (r.name == t.name) {
                trim = t.db;
                break;
            }
        // No base or variant sets `output_db`, so the sum starts from 0 and the trim becomes the
        // output level. The limits repeat the range of the "Output" row and must follow it if that
        // changes.
        r.settings.output_db = std::clamp(r.settings.output_db + trim, -24.0f, 12.0f);
    }
    return out;
}

}  // namespace glimmerloom_presets
