/*
 * Builds the list of factory sounds as complete parameter records. A set of base records is made
 * once during static initialization, each by copying a record and overwriting named fields, and
 * factory() derives its sounds from those bases in the same way. presets() takes that list,
 * appends sounds that party() builds from plain defaults, and then stamps a patch name on every
 * entry. first() returns the parameters of entry 0, so the order of the list carries meaning. The
 * bases are const and each call builds a new list, so callers may change what they receive without
 * affecting later calls.
 */
#include "instruments/ringmoss/factory.hpp"

#include <initializer_list>
#include <string>
#include <utility>

namespace ringmoss_factory {

namespace {

using namespace ringmoss::ix;
using ringmoss::Preset;
using ringmoss::RingmossParams;
using Changes = std::initializer_list<std::pair<std::size_t, float>>;

// Makes a sound as a difference from another one: fields that the list leaves out keep the value
// of the base, so an edit to a base also reaches every sound derived from it that does not name
// that field. The list is only read during the call, which matters because a braced argument lives
// no longer than the calling expression.
RingmossParams with(const RingmossParams& base, Changes changes) {
    // Work on a full copy, since many sounds share one const base. The copy also takes over the
    // patch text of the base, which presets() overwrites once the whole list exists.
    RingmossParams p = base;
    // Changes apply from left to right, so if an index appears twice the later value wins. The
    // pointer from field() is used without a check, so an index must be one that names a float
    // field. Values are stored as given, with no clamping here, which makes the author of a list
    // responsible for sensible ranges.
    for (const auto& [i, v] : changes) *ringmoss::field(p, i) = v;
    return p;
}

// The first sound of each category; the others of the category start from it.
const RingmossParams D{};
// Root of the Signature sounds, reached through `signature`, which changes only hype. Moves Pluck
// shows the flow: it replaces cutoff 3800 with 1900 and amp_s 0.88 with 0, but still takes
// osc1_detune 0.82, reverb 0.38 and delay_fb 0.35 from here. Bases are initialized in the order
// they are written, so each one must stand above whatever is derived from it.
const RingmossParams hypa_saw = with(
    D, {{osc1_detune, 0.82f}, {osc2_wave, 2},    {osc2_fine, 0},    {osc2_level, 0.38f}, {osc2_detune, 0.42f},
        {sub, 0.12f},         {cutoff, 3800},    {resonance, 0.22f}, {drive, 0.22f},     {filter_env, 0.3f},
        {key_track, 0.3f},    {amp_a, 0.005f},   {amp_d, 0.3f},     {amp_s, 0.88f},      {amp_r, 0.35f},
        {flt_a, 0.002f},      {flt_d, 0.4f},     {flt_s, 0.6f},     {flt_r, 0.3f},       {vibrato, 0.12f},
        {chorus, 0.3f},       {delay_mix, 0.18f}, {delay_div, 2},   {delay_fb, 0.35f},   {reverb, 0.38f},
        {pump, 0.5f},         {master, 0.637f},  {hype, 0.15f},     {width, 0.8f}});
const RingmossParams crystal_keys = with(
    D, {{osc1_wave, 2},   {osc1_detune, 0.1f}, {osc1_pw, 0.4f},   {osc2_wave, 5},     {osc2_fine, 0},
        {osc2_level, 0.25f}, {osc2_detune, 0},  {sub, 0.1f},       {cutoff, 3000},     {resonance, 0.1f},
        {drive, 0.1f},    {filter_env, 0.4f},  {key_track, 0.5f}, {amp_a, 0.002f},    {amp_d, 0.9f},
        {amp_s, 0.3f},    {amp_r, 0.4f},       {flt_a, 0.002f},   {flt_d, 0.6f},      {flt_s, 0.2f},
        {flt_r, 0.4f},    {lfo_filter, 0},     {vibrato, 0},      {chorus, 0.35f},    {delay_mix, 0.1f},
        {reverb, 0.3f},   {pump, 0},           {master, 0.625f},  {width, 0.6f}});
// Pitch_env -7, glide 0.35 and play_mode 2 travel into all the hard leads. Variants that need a
// steady start must therefore say pitch_env 0, as Terror Saw and Alarm do, and Hoover Oct has to
// set play_mode back to 0. Amp_d is not named, so it follows the default record.
const RingmossParams hoover_rave = with(
    D, {{osc1_wave, 3},    {osc1_detune, 0.7f}, {osc1_pw, 0.3f},  {osc2_wave, 3},    {osc2_tune, -12},
        {osc2_fine, 0},    {osc2_level, 0.45f}, {osc2_detune, 0.5f}, {sub, 0.15f},   {cutoff, 1800},
        {resonance, 0.25f}, {drive, 0.45f},     {filter_env, 0.35f}, {pitch_env, -7}, {amp_a, 0.004f},
        {amp_s, 0.85f},    {amp_r, 0.3f},       {flt_a, 0.06f},   {flt_d, 0.5f},     {flt_s, 0.5f},
        {flt_r, 0.3f},     {lfo_rate, 0.5f},    {vibrato, 0.06f}, {pwm, 0.55f},      {glide, 0.35f},
        {play_mode, 2},    {chorus, 0.55f},     {delay_mix, 0.1f}, {reverb, 0.3f},   {pump, 0.3f},
        {master, 0.832f},  {grit, 0.25f}});
// With amp_s at 0 the note ends by itself after the decay of 0.32, even when the key stays down.
// The filter decay of 0.25 is shorter, so the sound turns darker before it has faded. Soft Chord
// raises amp_s to 0.6 to get a chord that can be held.
const RingmossParams euro_stab = with(
    D, {{osc1_detune, 0.7f}, {osc2_fine, 0},    {osc2_detune, 0.2f}, {sub, 0.1f},     {cutoff, 2600},
        {drive, 0.2f},       {filter_env, 0.55f}, {key_track, 0.3f}, {amp_a, 0.002f}, {amp_d, 0.32f},
        {amp_s, 0},          {amp_r, 0.22f},    {flt_a, 0.001f},    {flt_d, 0.25f},   {flt_s, 0.05f},
        {flt_r, 0.2f},       {vibrato, 0},      {chord, 4},         {chorus, 0.3f},   {delay_mix, 0.18f},
        {delay_div, 2},      {reverb, 0.3f},    {pump, 0.6f},       {master, 0.838f}, {width, 0.75f}});
// Two families hang from this record: the leads through `lead`, and the Festival sounds through
// `hats_off` and `festival`. A new cutoff here in place of 5000 would change Hats Off, Stack Saw
// and Fifth Saw, but not Mainstage, which names its own 4200.
const RingmossParams hands_up = with(
    D, {{osc1_detune, 0.8f}, {osc2_wave, 2},    {osc2_fine, 0},    {osc2_level, 0.34f}, {osc2_detune, 0.42f},
        {sub, 0.12f},        {cutoff, 5000},    {resonance, 0.22f}, {drive, 0.3f},      {filter_env, 0.3f},
        {key_track, 0.3f},   {amp_a, 0.005f},   {amp_d, 0.3f},     {amp_s, 0.85f},      {amp_r, 0.35f},
        {flt_a, 0.002f},     {flt_d, 0.4f},     {flt_s, 0.6f},     {flt_r, 0.3f},       {vibrato, 0.12f},
        {chorus, 0.3f},      {delay_mix, 0.25f}, {delay_div, 2},   {delay_fb, 0.35f},   {reverb, 0.32f},
        {pump, 0.3f},        {master, 0.612f},  {hype, 0.2f},      {width, 0.7f}});
// Amp_s is 1, so amp_d has nothing to fall to and the note holds its level until release.
// Filter_env 0 keeps the filter envelope from moving the cutoff, so a bass that wants a filter
// sweep must name an amount, as Womp does with 0.8. Sub, chorus and delay_mix are 0 as well and
// have to be raised by the variants that want them, for example Reverse Bass with sub 0.4.
const RingmossParams sub_drop = with(
    D, {{osc1_wave, 5},   {osc1_tune, -12},   {osc1_detune, 0},  {osc1_level, 0.85f}, {osc2_wave, 0},
        {osc2_tune, -12}, {osc2_fine, 0},     {osc2_level, 0.45f}, {osc2_detune, 0.05f}, {sub, 0},
        {cutoff, 2000},   {resonance, 0.25f}, {drive, 0.1f},     {filter_env, 0},     {key_track, 0.25f},
        {pitch_env, 12},  {amp_a, 0.001f},    {amp_d, 0.3f},     {amp_s, 1},          {amp_r, 0.5f},
        {flt_a, 0.001f},  {flt_d, 0.6f},      {flt_s, 0},        {flt_r, 0.1f},       {lfo_filter, 0},
        {vibrato, 0},     {glide, 0.05f},     {play_mode, 1},    {chorus, 0},         {delay_mix, 0},
        {reverb, 0.05f},  {pump, 0},          {master, 0.751f},  {width, 0.2f}});
// The gate follows the song position and not the start of the note, so chords played at different
// moments are cut on the same grid. It works ahead of chorus, delay and reverb on the bus, so
// reverb 0.4 and the echoes ring on through the closed steps. The long amp_r 1.8 gives the gate
// something to cut after the keys are up.
const RingmossParams trance_gate = with(
    D, {{osc1_detune, 0.6f}, {osc2_wave, 3},     {osc2_fine, 0},   {osc2_level, 0.25f}, {osc2_detune, 0.4f},
        {sub, 0.1f},         {cutoff, 2400},     {resonance, 0.15f}, {drive, 0.1f},     {filter_env, 0.3f},
        {key_track, 0.3f},   {amp_a, 0.02f},     {amp_d, 1.2f},    {amp_s, 0.85f},      {amp_r, 1.8f},
        {flt_a, 1},          {flt_d, 2},         {flt_s, 0.6f},    {flt_r, 1.5f},       {lfo_rate, 0.2f},
        {lfo_filter, 0.1f},  {vibrato, 0.04f},   {chorus, 0.55f},  {delay_mix, 0.12f},  {delay_div, 0},
        {delay_fb, 0.3f},    {reverb, 0.4f},     {reverb_size, 0.8f}, {pump, 0.25f},    {master, 0.769f},
        {width, 0.9f},       {gate, 0.9f},       {gate_pattern, 2}});
const RingmossParams chip_lead = with(
    D, {{osc1_wave, 2},   {osc1_detune, 0},  {osc1_pw, 0.25f},  {osc2_wave, 0},    {osc2_fine, 0},
        {osc2_level, 0.22f}, {sub, 0},        {cutoff, 8000},   {resonance, 0.3f}, {drive, 0.15f},
        {filter_env, 0},  {key_track, 0.4f}, {amp_a, 0.001f},   {amp_d, 0.22f},    {amp_s, 0.8f},
        {amp_r, 0.05f},   {flt_a, 0.001f},   {flt_d, 0.16f},    {flt_s, 0.05f},    {flt_r, 0.15f},
        {vibrato, 0},     {arp, 1},          {arp_rate, 4},     {arp_oct, 1},      {arp_gate, 0.45f},
        {chorus, 0},      {delay_mix, 0.15f}, {delay_div, 2},   {delay_fb, 0.4f},  {reverb, 0.1f},
        {pump, 0.3f},     {master, 0.753f}});
// Noise 0.7 carries the sound, with the first oscillator only at 0.2 beneath it. The filter attack
// of 3 is twice the amplitude attack of 1.5, so the level is already full while the filter is
// still opening. Both sustains are 1, so nothing falls back until the key is released.
const RingmossParams noise_sweep = with(
    D, {{osc1_detune, 0.5f}, {osc1_level, 0.2f}, {osc2_wave, 0},   {sub, 0},          {noise, 0.7f},
        {cutoff, 1500},      {resonance, 0.3f},  {drive, 0.2f},    {filter_type, 2},  {filter_env, 0.9f},
        {key_track, 0},      {amp_a, 1.5f},      {amp_d, 1},       {amp_s, 1},        {amp_r, 0.6f},
        {flt_a, 3},          {flt_d, 0.5f},      {flt_s, 1},       {flt_r, 0.5f},     {lfo_filter, 0},
        {vibrato, 0},        {chorus, 0.2f},     {delay_mix, 0.2f}, {delay_div, 0},   {reverb, 0.5f},
        {reverb_size, 0.8f}, {pump, 0},          {master, 1},      {width, 0.8f}});
// Sustain 0.1 leaves a faint remainder under a held key, while flt_s 0 lets the filter fall all
// the way back. Variants that should stop completely set amp_s to 0, as Mallet does. Delay_div 3
// and delay_mix 0.2 are inherited by every pluck that does not name them.
const RingmossParams paris_pluck = with(
    D, {{osc1_wave, 2},    {osc1_detune, 0.2f}, {osc1_pw, 0.45f}, {osc2_wave, 3},    {osc2_fine, 0},
        {osc2_level, 0.2f}, {osc2_detune, 0.1f}, {sub, 0.15f},    {cutoff, 1500},    {resonance, 0.35f},
        {drive, 0.15f},    {filter_env, 0.65f}, {key_track, 0.4f}, {amp_a, 0.001f},  {amp_d, 0.2f},
        {amp_s, 0.1f},     {amp_r, 0.2f},       {flt_a, 0.001f},  {flt_d, 0.18f},    {flt_s, 0},
        {flt_r, 0.18f},    {lfo_filter, 0},     {vibrato, 0},     {chorus, 0.4f},    {delay_mix, 0.2f},
        {delay_div, 3},    {delay_fb, 0.35f},   {reverb, 0.25f},  {pump, 0.35f},     {master, 1}});
// Derived from hands_up and not from the defaults, so it must come after that record. Only four
// values differ; cutoff 5000, the detune settings and both envelopes are those of hands_up, and an
// edit there changes this sound too.
const RingmossParams hats_off = with(hands_up, {{delay_mix, 0.22f}, {pump, 0.5f}, {master, 0.619f}, {hype, 0.3f}});

// Category bases without the switches only their first sound has.
const RingmossParams signature = with(hypa_saw, {{hype, 0}});
// Nothing is removed here: grit 0.25, glide 0.35 and play_mode 2 all stay in the base. Since this
// is a copy of its own, a value changed only here would alter the derived hard leads and leave
// Hoover Rave as it is.
const RingmossParams hard_lead = hoover_rave;
// Chord goes from 4 to 0, so each stab that wants a chord must name it: Fifth Stab takes 1 and
// Fanfare takes 4. Horn Stab and Brass Hit name none and therefore play without one.
const RingmossParams stab = with(euro_stab, {{chord, 0}});
// Only hype goes, from 0.2 to 0. Wide Vib, for example, changes vibrato from 0.12 to 0.45 and the
// master level, and still has cutoff 5000, pump 0.3 and delay_mix 0.25 from hands_up.
const RingmossParams lead = with(hands_up, {{hype, 0}});
// The copy keeps pitch_env 12, and the basses derived from it all name their own value: mostly 0,
// but 7 for Donk and 5 for Rubber. A new bass that leaves pitch_env out would start with the pitch
// movement of Sub Drop.
const RingmossParams bass = sub_drop;
const RingmossParams pad = with(trance_gate, {{gate, 0}, {gate_pattern, 0}});
// Arp_oct rises from 1 to 2 for the derived sounds, while Chip Lead itself stays at 1. Chip Run
// goes on to 3, and Hoover Seq returns to 1. The switch arp 1, the rate 4 and arp_gate 0.45 come
// along unchanged.
const RingmossParams arps = with(chip_lead, {{arp_oct, 2}});
// With noise cleared, what remains is an oscillator at level 0.2 with slow attacks of 1.5 and 3.
// An instant effect must undo all of these: Zap sets osc1_level 0.82, amp_a 0.001 and flt_a 0.001.
// Riser goes the other way, bringing back filter_type 2 and noise 0.4 and keeping the slow flt_a
// of 3.
const RingmossParams effect = with(noise_sweep, {{filter_type, 0}, {noise, 0}});
// Paris Pluck had no switch to clear, so this is an exact copy. Fifth Pluck shows how little a
// variant then needs: chord 1 and master 0.85, with everything else as in Paris Pluck.
const RingmossParams pluck = paris_pluck;
// This is the third step of a chain: hands_up gives most of the values, hats_off sets pump 0.5 and
// delay_mix 0.22, and hype drops here from 0.3 to 0. Drop Saw, which wants hype, names 0.4 again.
const RingmossParams festival = with(hats_off, {{hype, 0}});

}  // namespace

// Each entry holds name, category, description and the full parameters, in that order; the first
// three are text, so swapping them may well compile and only show up in the list itself. The bases
// must already be initialized when this runs, so it is no function to call from a static
// initializer in another source file. It copies every record and allocates, which keeps it off the
// audio thread.
std::vector<Preset> factory() {
    // Hypa Saw must stay at the top, because first() takes entry 0. The rest is not grouped by
    // category: Crystal Keys, for instance, stands between Signature sounds. Each derived entry
    // names its own master, since the level that suits a base seldom suits a changed sound. Drop
    // Saw traces the layers: chord 4, amp_s 0, pump 0.6 and hype 0.4 are its own, delay_mix 0.22
    // is from hats_off, and cutoff 5000 is still from hands_up.
    return {
        {"Hypa Saw", "Signature", "Festival supersaw chords", hypa_saw},
        {"Moves Pluck", "Signature", "Funky short dance pluck",
         with(signature, {{osc2_wave, 3}, {osc2_level, 0.25f}, {cutoff, 1900}, {resonance, 0.3f}, {filter_env, 0.6f},
                          {amp_a, 0.001f}, {amp_d, 0.24f}, {amp_s, 0}, {amp_r, 0.2f}, {flt_d, 0.2f}, {flt_s, 0},
                          {delay_div, 3}, {pump, 0.4f}, {master, 0.78f}, {width, 0.65f}})},
        {"Pump Bass", "Signature", "Sidechained saw bass",
         with(signature, {{osc1_wave, 0}, {osc1_tune, -12}, {osc1_detune, 0.3f}, {osc2_wave, 1}, {osc2_tune, -12},
                          {osc2_level, 0.3f}, {sub, 0.45f}, {cutoff, 900}, {resonance, 0.25f}, {drive, 0.35f},
                          {filter_env, 0.4f}, {amp_s, 0.9f}, {amp_r, 0.12f}, {chorus, 0}, {delay_mix, 0},
                          {reverb, 0.1f}, {pump, 0.85f}, {master, 0.82f}, {width, 0.3f}})},
        {"Tekkno Screech", "Signature", "Hardstyle screech lead",
         with(signature, {{osc1_detune, 0.9f}, {osc2_wave, 4}, {osc2_tune, 0}, {osc2_level, 0.4f}, {cutoff, 2600},
                          {resonance, 0.6f}, {drive, 0.85f}, {filter_env, 0.25f}, {vibrato, 0.15f}, {glide, 0.12f},
                          {play_mode, 2}, {delay_mix, 0.12f}, {pump, 0.3f}, {master, 0.7f}, {grit, 0.6f}})},
        {"Arrow Lead", "Signature", "Soft wide sung lead",
         with(signature, {{osc1_detune, 0.45f}, {osc2_wave, 6}, {osc2_level, 0.3f}, {cutoff, 2800},
                          {resonance, 0.15f}, {drive, 0.1f}, {amp_a, 0.03f}, {vibrato, 0.2f}, {glide, 0.18f},
                          {play_mode, 2}, {chorus, 0.5f}, {delay_mix, 0.26f}, {reverb, 0.45f}, {pump, 0.2f},
                          {master, 0.72f}, {width, 0.9f}})},
        {"Spaceman", "Signature", "Sixteenth-note space arp",
         with(signature, {{cutoff, 3000}, {filter_env, 0.5f}, {amp_d, 0.2f}, {amp_s, 0.3f}, {amp_r, 0.2f},
                          {flt_d, 0.18f}, {arp, 1}, {arp_rate, 4}, {arp_oct, 3}, {arp_gate, 0.45f},
                          {delay_mix, 0.28f}, {reverb, 0.4f}, {pump, 0.35f}, {master, 0.7f}, {hype, 0.15f}})},
        {"Prism Bell", "Signature", "Glassy prism bell",
         with(signature, {{osc1_wave, 5}, {osc1_detune, 0}, {osc2_wave, 6}, {osc2_tune, 19}, {osc2_level, 0.45f},
                          {osc2_detune, 0.1f}, {sub, 0}, {cutoff, 6000}, {filter_env, 0.2f}, {amp_a, 0.001f},
                          {amp_d, 1.4f}, {amp_s, 0}, {amp_r, 1.2f}, {vibrato, 0}, {chorus, 0.45f}, {pump, 0},
                          {reverb, 0.5f}, {master, 0.86f}})},
        {"Hurrikan", "Signature", "Storming detuned reese",
         with(signature, {{osc1_wave, 0}, {osc1_tune, -12}, {osc1_detune, 0.65f}, {osc2_wave, 1}, {osc2_tune, -12},
                          {osc2_fine, 12}, {osc2_level, 0.5f}, {osc2_detune, 0.5f}, {sub, 0.35f}, {cutoff, 1100},
                          {resonance, 0.3f}, {drive, 0.4f}, {filter_env, 0.2f}, {lfo_shape, 1}, {lfo_sync, 1},
                          {lfo_filter, 0.35f}, {vibrato, 0}, {glide, 0.08f}, {play_mode, 1}, {chorus, 0.2f},
                          {delay_mix, 0.05f}, {reverb, 0.15f}, {pump, 0.4f}, {master, 0.76f}, {width, 0.5f},
                          {grit, 0.2f}})},
        {"Crystal Keys", "Keys", "Soft digital keys", crystal_keys},
        {"Best Day", "Signature", "Bright anthem pad",
         with(signature, {{amp_a, 0.35f}, {amp_d, 1.2f}, {amp_s, 0.9f}, {amp_r, 1.4f}, {flt_a, 0.6f}, {flt_d, 1.5f},
                          {cutoff, 3200}, {chorus, 0.45f}, {reverb, 0.5f}, {reverb_size, 0.75f}, {pump, 0.3f},
                          {master, 0.6f}, {hype, 0.25f}, {width, 0.9f}})},
        {"Thunder Brass", "Signature", "Eurodance brass chord stab",
         with(signature, {{osc1_detune, 0.6f}, {osc2_wave, 4}, {osc2_tune, 0}, {osc2_level, 0.35f}, {cutoff, 1600},
                          {resonance, 0.25f}, {drive, 0.3f}, {filter_env, 0.6f}, {amp_d, 0.4f}, {amp_s, 0.5f},
                          {flt_a, 0.02f}, {flt_d, 0.3f}, {flt_s, 0.3f}, {vibrato, 0}, {chord, 4}, {pump, 0.45f},
                          {master, 0.5f}})},
        {"Hoover Rave", "Hard Leads", "Classic rave hoover", hoover_rave},
        {"Euro Stab", "Stabs", "Offbeat major stab", euro_stab},
        {"Hands Up", "Leads", "Bright festival lead", hands_up},
        {"Night Drive", "Leads", "Mono glide lead",
         with(lead, {{osc1_wave, 0}, {osc1_detune, 0.3f}, {osc2_wave, 4}, {osc2_tune, 0}, {osc2_fine, 8},
                     {cutoff, 2400}, {resonance, 0.3f}, {glide, 0.3f}, {play_mode, 2}, {delay_mix, 0.3f},
                     {master, 0.7f}})},
        {"Sub Drop", "Basses", "Clean falling sine sub", sub_drop},
        {"Vowel Lead", "Leads", "Resonant talking lead",
         with(lead, {{osc1_wave, 0}, {osc1_detune, 0.2f}, {cutoff, 1200}, {resonance, 0.7f}, {filter_type, 3},
                     {filter_env, 0.4f}, {lfo_rate, 0.45f}, {lfo_filter, 0.3f}, {glide, 0.15f}, {play_mode, 2},
                     {master, 0.8f}})},
        {"Fifth Stab", "Stabs", "Power fifth", with(stab, {{chord, 1}, {cutoff, 2200}, {master, 0.85f}})},
        {"Trance Gate", "Pads", "Synced trance gate pad", trance_gate},
        {"Cinema", "Leads", "Melodic trance lead",
         with(lead, {{osc1_detune, 0.6f}, {cutoff, 3600}, {amp_a, 0.01f}, {vibrato, 0.16f}, {delay_mix, 0.3f},
                     {reverb, 0.45f}, {reverb_size, 0.75f}, {master, 0.66f}})},
        {"Minor Stab", "Stabs", "Dark minor chord", with(stab, {{chord, 3}, {cutoff, 1900}, {master, 0.8f}})},
        {"Chip Lead", "Arps", "8-bit arp", chip_lead},
        {"House Chord", "Stabs", "Filtered house stab",
         with(stab, {{chord, 3}, {osc1_wave, 0}, {cutoff, 1200}, {resonance, 0.3f}, {filter_env, 0.45f},
                     {amp_d, 0.25f}, {delay_div, 3}, {master, 0.82f}})},
        {"Reverse Bass", "Basses", "Swelling gliding club bass",
         with(bass, {{osc1_wave, 0}, {osc1_detune, 0.2f}, {osc2_wave, 1}, {osc2_level, 0.3f}, {sub, 0.4f},
                     {cutoff, 700}, {filter_env, 0.5f}, {pitch_env, 0}, {amp_a, 0.25f}, {amp_s, 0.9f},
                     {flt_a, 0.3f}, {flt_s, 0.4f}, {glide, 0.3f}, {play_mode, 2}, {pump, 0.4f}, {master, 0.8f}})},
        {"Choir Pad", "Pads", "Detuned soft choir",
         with(pad, {{osc1_wave, 4}, {osc2_wave, 6}, {cutoff, 1100}, {resonance, 0.45f}, {filter_type, 3},
                    {amp_a, 0.6f}, {master, 0.9f}})},
        {"Noise Sweep", "Effects", "Rising noise bed", noise_sweep},
        {"Paris Pluck", "Plucks", "Disco pluck", paris_pluck},
        {"Mindreader", "Signature", "Tight modern bass",
         with(signature, {{osc1_wave, 2}, {osc1_tune, -12}, {osc1_detune, 0.1f}, {osc2_wave, 1}, {osc2_tune, -12},
                          {osc2_level, 0.3f}, {sub, 0.4f}, {cutoff, 800}, {resonance, 0.3f}, {drive, 0.35f},
                          {filter_env, 0.55f}, {amp_d, 0.25f}, {amp_s, 0.6f}, {amp_r, 0.1f}, {flt_d, 0.2f},
                          {flt_s, 0.2f}, {vibrato, 0}, {play_mode, 1}, {chorus, 0}, {delay_mix, 0}, {reverb, 0.08f},
                          {pump, 0.5f}, {master, 0.85f}, {width, 0.3f}})},
        {"Castaway", "Signature", "Long melodic pad",
         with(signature, {{osc1_detune, 0.55f}, {amp_a, 0.6f}, {amp_d, 2}, {amp_s, 0.85f}, {amp_r, 2.2f},
                          {flt_a, 1}, {flt_d, 2}, {cutoff, 2000}, {chorus, 0.5f}, {reverb, 0.55f},
                          {reverb_size, 0.85f}, {pump, 0.15f}, {master, 0.62f}, {width, 0.9f}})},
        {"Rehab", "Signature", "Gritty electro bass",
         with(signature, {{osc1_wave, 0}, {osc1_tune, -12}, {osc1_detune, 0.2f}, {osc2_wave, 3}, {osc2_tune, -12},
                          {osc2_level, 0.4f}, {sub, 0.35f}, {cutoff, 700}, {resonance, 0.45f}, {drive, 0.6f},
                          {filter_env, 0.3f}, {lfo_sync, 1}, {lfo_div, 4}, {lfo_filter, 0.45f}, {vibrato, 0},
                          {play_mode, 1}, {chorus, 0}, {delay_mix, 0}, {reverb, 0.1f}, {pump, 0.45f},
                          {master, 0.78f}, {width, 0.4f}, {grit, 0.5f}})},
        {"Hats Off", "Festival", "Bright party saw", hats_off},
        {"Love Hate", "Signature", "Emotional delay lead",
         with(signature, {{osc1_detune, 0.5f}, {osc2_wave, 6}, {cutoff, 3000}, {vibrato, 0.18f}, {glide, 0.1f},
                          {play_mode, 2}, {delay_mix, 0.4f}, {delay_div, 2}, {delay_fb, 0.5f}, {reverb, 0.45f},
                          {pump, 0.2f}, {master, 0.7f}})},
        {"Stack Saw", "Festival", "Octave supersaw stack", with(festival, {{chord, 2}, {master, 0.55f}})},
        {"Drop Saw", "Festival", "Short festival drop",
         with(festival, {{chord, 4}, {amp_d, 0.25f}, {amp_s, 0}, {amp_r, 0.25f}, {pump, 0.6f}, {master, 0.5f},
                         {hype, 0.4f}})},
        {"Anthem", "Festival", "Slow wide anthem saw",
         with(festival, {{amp_a, 0.2f}, {amp_r, 1.2f}, {reverb, 0.5f}, {width, 0.95f}, {master, 0.6f}})},
        {"Laser Lead", "Leads", "Falling bright lead",
         with(lead, {{osc1_wave, 0}, {pitch_env, -12}, {flt_a, 0.001f}, {flt_d, 0.3f}, {flt_s, 0},
                     {master, 0.68f}})},
        {"Fifth Saw", "Festival", "Power-fifth supersaw", with(festival, {{chord, 1}, {master, 0.56f}})},
        {"Octave Saw", "Festival", "Octave-chord saw", with(festival, {{chord, 2}, {osc2_wave, 0}, {master, 0.58f}})},
        {"Sky Line", "Leads", "High delayed lead",
         with(lead, {{osc2_tune, 24}, {cutoff, 6000}, {delay_mix, 0.35f}, {delay_fb, 0.5f}, {master, 0.64f}})},
        {"Mainstage", "Festival", "Classic festival saw", with(festival, {{cutoff, 4200}, {master, 0.62f}})},
        {"Rave Chord", "Festival", "Held major supersaw", with(festival, {{chord, 4}, {amp_s, 0.95f}, {master, 0.5f}})},
        {"Sung Saw", "Leads", "Soft chorused lead",
         with(lead, {{osc1_detune, 0.4f}, {cutoff, 2600}, {chorus, 0.6f}, {amp_a, 0.02f}, {master, 0.7f}})},
        {"Bright Pluck", "Plucks", "Short bright pluck",
         with(pluck, {{osc1_wave, 1}, {cutoff, 3200}, {amp_d, 0.15f}, {master, 0.8f}})},
        {"Fifth Pluck", "Plucks", "Fifth-interval pluck", with(pluck, {{chord, 1}, {master, 0.85f}})},
        {"Mallet", "Plucks", "Wooden mallet",
         with(pluck, {{osc1_wave, 4}, {osc2_wave, 6}, {osc2_tune, 24}, {cutoff, 2200}, {amp_d, 0.3f}, {amp_s, 0},
                      {chorus, 0.1f}, {pump, 0}, {master, 0.95f}})},
        {"Horn Stab", "Stabs", "Short synth horn",
         with(stab, {{osc1_wave, 0}, {osc2_wave, 4}, {osc2_tune, 0}, {cutoff, 1700}, {flt_a, 0.03f},
                     {master, 0.9f}})},
        {"Offbeat", "Plucks", "Pumped offbeat pluck", with(pluck, {{pump, 0.7f}, {master, 0.9f}})},
        {"Glass Hit", "Plucks", "High glassy pluck",
         with(pluck, {{osc1_wave, 5}, {osc2_wave, 6}, {osc2_tune, 24}, {cutoff, 5000}, {reverb, 0.4f},
                      {master, 0.9f}})},
        {"Brass Hit", "Stabs", "Filter-snap brass",
         with(stab, {{osc1_detune, 0.4f}, {resonance, 0.35f}, {filter_env, 0.75f}, {flt_d, 0.15f}, {master, 0.88f}})},
        {"Zap", "Effects", "Pitch-drop zap",
         with(effect, {{osc1_wave, 0}, {osc1_level, 0.82f}, {pitch_env, 24}, {amp_a, 0.001f}, {amp_d, 0.25f},
                       {amp_s, 0}, {flt_a, 0.001f}, {flt_d, 0.15f}, {flt_s, 0}, {cutoff, 3000}, {master, 0.8f}})},
        {"Club Pluck", "Plucks", "Muted house pluck", with(pluck, {{cutoff, 900}, {resonance, 0.2f}, {master, 1}})},
        {"Neon Pulse", "Plucks", "Moving PWM pluck",
         with(pluck, {{osc1_wave, 3}, {pwm, 0.6f}, {lfo_rate, 0.45f}, {master, 0.92f}})},
        {"Wide Reese", "Basses", "Slow detuned bass",
         with(bass, {{osc1_wave, 0}, {osc1_detune, 0.6f}, {osc2_wave, 1}, {osc2_detune, 0.5f}, {pitch_env, 0},
                     {cutoff, 900}, {width, 0.6f}, {chorus, 0.2f}, {master, 0.7f}})},
        {"Growl", "Basses", "Synced growl bass",
         with(bass, {{osc1_wave, 0}, {osc2_wave, 4}, {pitch_env, 0}, {cutoff, 600}, {resonance, 0.5f},
                     {drive, 0.6f}, {lfo_shape, 1}, {lfo_sync, 1}, {lfo_div, 4}, {lfo_filter, 0.5f},
                     {grit, 0.4f}, {master, 0.75f}})},
        {"Acid Line", "Basses", "Resonant acid line",
         with(bass, {{osc1_wave, 0}, {pitch_env, 0}, {cutoff, 400}, {resonance, 0.8f}, {drive, 0.4f},
                     {filter_type, 4}, {filter_env, 0.75f}, {flt_d, 0.22f}, {amp_s, 0.8f}, {glide, 0.2f},
                     {play_mode, 2}, {delay_mix, 0.12f}, {master, 0.66f}})},
        {"Donk", "Basses", "Short pitched donk bass",
         with(bass, {{osc1_wave, 2}, {osc1_tune, 0}, {pitch_env, 7}, {amp_d, 0.15f}, {amp_s, 0}, {amp_r, 0.08f},
                     {flt_d, 0.08f}, {master, 0.85f}})},
        {"Saw Sub", "Basses", "Saw plus sine sub",
         with(bass, {{osc1_wave, 0}, {osc2_wave, 6}, {osc2_level, 0.5f}, {pitch_env, 0}, {cutoff, 1200},
                     {master, 0.8f}})},
        {"Talk Bass", "Basses", "Vowel mono bass",
         with(bass, {{osc1_wave, 0}, {pitch_env, 0}, {cutoff, 700}, {resonance, 0.6f}, {filter_type, 3},
                     {filter_env, 0.5f}, {play_mode, 2}, {glide, 0.12f}, {master, 0.9f}})},
        {"Square Bass", "Basses", "Driven square bass",
         with(bass, {{osc1_wave, 2}, {pitch_env, 0}, {cutoff, 1000}, {drive, 0.55f}, {master, 0.8f}})},
        {"Rubber", "Basses", "Bouncy sine bass",
         with(bass, {{pitch_env, 5}, {amp_d, 0.2f}, {amp_s, 0.4f}, {flt_d, 0.12f}, {master, 0.85f}})},
        {"Octave Sub", "Basses", "Sub and upper saw",
         with(bass, {{osc2_wave, 1}, {osc2_tune, 0}, {osc2_level, 0.35f}, {pitch_env, 0}, {cutoff, 1400},
                     {master, 0.78f}})},
        {"Womp", "Basses", "Filter womp bass",
         with(bass, {{osc1_wave, 0}, {pitch_env, 0}, {cutoff, 300}, {resonance, 0.5f}, {filter_env, 0.8f},
                     {flt_a, 0.08f}, {flt_d, 0.3f}, {master, 0.8f}})},
        {"Roller", "Basses", "Sustained pump bass",
         with(bass, {{osc1_wave, 0}, {osc2_wave, 1}, {pitch_env, 0}, {cutoff, 800}, {pump, 0.7f}, {master, 0.82f}})},
        {"Hard Bass", "Basses", "Clipped short bass",
         with(bass, {{osc1_wave, 0}, {pitch_env, 0}, {drive, 0.8f}, {amp_d, 0.2f}, {amp_s, 0.2f}, {grit, 0.5f},
                     {master, 0.75f}})},
        {"Fog Reese", "Basses", "Dark slow reese",
         with(bass, {{osc1_wave, 0}, {osc1_detune, 0.55f}, {osc2_wave, 1}, {osc2_detune, 0.45f}, {pitch_env, 0},
                     {cutoff, 500}, {amp_a, 0.05f}, {master, 0.75f}})},
        {"Mid Growl", "Basses", "Midrange growl bass",
         with(bass, {{osc1_wave, 3}, {osc1_tune, 0}, {pitch_env, 0}, {cutoff, 1100}, {resonance, 0.45f},
                     {lfo_sync, 1}, {lfo_filter, 0.4f}, {drive, 0.5f}, {grit, 0.35f}, {master, 0.74f}})},
        {"Sky Arp", "Arps", "Bright sixteenth arp", with(arps, {{osc1_wave, 1}, {osc1_detune, 0.4f}, {master, 0.7f}})},
        {"Gate Arp", "Arps", "Tight gated arp", with(arps, {{arp_gate, 0.2f}, {master, 0.78f}})},
        {"Down Arp", "Arps", "Descending saw arp", with(arps, {{osc1_wave, 0}, {arp_mode, 1}, {master, 0.76f}})},
        {"Spark Arp", "Arps", "Random spark arp",
         with(arps, {{osc1_wave, 5}, {osc2_wave, 6}, {osc2_tune, 24}, {arp_mode, 3}, {master, 0.8f}})},
        {"Euro Arp", "Arps", "Supersaw sixteenths",
         with(arps, {{osc1_wave, 1}, {osc1_detune, 0.7f}, {cutoff, 4000}, {chorus, 0.3f}, {master, 0.66f}})},
        {"Echo Arp", "Arps", "Dotted delay arp",
         with(arps, {{arp_rate, 2}, {delay_mix, 0.35f}, {delay_fb, 0.5f}, {master, 0.74f}})},
        {"Bell Arp", "Arps", "Glassy sixteenth arp",
         with(arps, {{osc1_wave, 5}, {osc2_wave, 6}, {osc2_tune, 19}, {reverb, 0.35f}, {master, 0.84f}})},
        {"Chip Run", "Arps", "Three-octave chip run", with(arps, {{arp_oct, 3}, {master, 0.75f}})},
        {"Pulse Run", "Arps", "Running pulse arp", with(arps, {{osc1_wave, 3}, {pwm, 0.4f}, {master, 0.77f}})},
        {"Hoover Seq", "Arps", "Detuned hoover arp",
         with(arps, {{osc1_wave, 3}, {osc1_detune, 0.7f}, {osc2_wave, 3}, {osc2_tune, -12}, {pwm, 0.5f},
                     {arp_rate, 2}, {arp_oct, 1}, {arp_gate, 0.6f}, {master, 0.72f}})},
        {"Minor Run", "Arps", "Dark descending arp",
         with(arps, {{osc1_wave, 0}, {arp_mode, 1}, {cutoff, 2500}, {master, 0.8f}})},
        {"Sus Hit", "Stabs", "Suspended stab", with(stab, {{chord, 5}, {master, 0.78f}})},
        {"Minor House", "Stabs", "Filtered minor stab",
         with(stab, {{chord, 3}, {osc1_wave, 0}, {cutoff, 1000}, {resonance, 0.3f}, {master, 0.8f}})},
        {"Power Hit", "Stabs", "Open fifth stab", with(stab, {{chord, 1}, {drive, 0.4f}, {master, 0.84f}})},
        {"Oct Hit", "Stabs", "Octave stab", with(stab, {{chord, 2}, {master, 0.86f}})},
        {"Fanfare", "Stabs", "Major brass stab",
         with(stab, {{chord, 4}, {osc2_wave, 4}, {osc2_tune, 0}, {flt_a, 0.02f}, {master, 0.74f}})},
        {"Disco Hit", "Stabs", "Short disco stab", with(stab, {{chord, 4}, {amp_d, 0.18f}, {master, 0.76f}})},
        {"Dark Fifth", "Stabs", "Low fifth stab", with(stab, {{chord, 1}, {cutoff, 1200}, {osc1_tune, -12}, {master, 0.9f}})},
        {"Bright Stab", "Stabs", "Open major stab",
         with(stab, {{chord, 4}, {cutoff, 4200}, {master, 0.7f}, {hype, 0.2f}})},
        {"Soft Chord", "Stabs", "Longer major chord",
         with(stab, {{chord, 4}, {amp_a, 0.02f}, {amp_s, 0.6f}, {amp_r, 0.6f}, {pump, 0.3f}, {master, 0.72f}})},
        {"Minor Rave", "Stabs", "Pumped minor stab", with(stab, {{chord, 3}, {pump, 0.75f}, {master, 0.8f}})},
        {"Air Pad", "Pads", "Slow airy pad", with(pad, {{noise, 0.15f}, {amp_a, 1.2f}, {cutoff, 3000}, {master, 0.76f}})},
        {"String Pad", "Pads", "Saw string pad",
         with(pad, {{osc1_wave, 0}, {osc2_wave, 1}, {amp_a, 0.4f}, {master, 0.8f}})},
        {"Glass Pad", "Pads", "Soft glassy pad",
         with(pad, {{osc1_wave, 4}, {osc2_wave, 6}, {osc2_tune, 19}, {cutoff, 4000}, {master, 0.85f}})},
        {"Dusk Pad", "Pads", "Dark detuned pad",
         with(pad, {{osc1_detune, 0.8f}, {cutoff, 900}, {master, 0.8f}})},
        {"Vowel Pad", "Pads", "Slow formant pad",
         with(pad, {{cutoff, 900}, {resonance, 0.5f}, {filter_type, 3}, {lfo_filter, 0.25f}, {master, 0.9f}})},
        {"Super Pad", "Pads", "Wide supersaw pad",
         with(pad, {{osc2_wave, 2}, {osc1_detune, 0.8f}, {width, 1}, {master, 0.66f}})},
        {"Warm Pad", "Pads", "Low triangle pad",
         with(pad, {{osc1_wave, 4}, {osc2_wave, 5}, {osc2_tune, -12}, {cutoff, 1400}, {master, 0.9f}})},
        {"Shimmer", "Pads", "Octave shimmer pad",
         with(pad, {{osc2_wave, 2}, {osc2_tune, 24}, {osc2_level, 0.35f}, {reverb, 0.6f}, {master, 0.7f}})},
        {"Fog Bed", "Pads", "Noise and saw bed", with(pad, {{noise, 0.25f}, {cutoff, 1000}, {master, 0.82f}})},
        {"Hymn", "Pads", "Long reverb pad",
         with(pad, {{amp_r, 3}, {reverb, 0.75f}, {reverb_size, 0.95f}, {master, 0.72f}})},
        {"Screech Up", "Hard Leads", "Rising hard lead", with(hard_lead, {{pitch_env, 7}, {master, 0.78f}})},
        {"Pitch Fall", "Hard Leads", "Falling screech",
         with(hard_lead, {{pitch_env, -12}, {flt_a, 0.001f}, {flt_d, 0.6f}, {flt_s, 0}, {master, 0.8f}})},
        {"Hoover Oct", "Hard Leads", "Octave hoover", with(hard_lead, {{play_mode, 0}, {chord, 2}, {master, 0.7f}})},
        {"Hard Lead", "Hard Leads", "Driven festival lead",
         with(hard_lead, {{osc1_wave, 1}, {osc2_wave, 2}, {osc2_tune, 12}, {pwm, 0}, {pitch_env, 0},
                          {drive, 0.7f}, {master, 0.7f}})},
        {"Terror Saw", "Hard Leads", "Harsh detuned saw",
         with(hard_lead, {{osc1_wave, 1}, {osc1_detune, 1}, {pwm, 0}, {pitch_env, 0}, {drive, 0.9f},
                          {grit, 0.7f}, {master, 0.68f}})},
        {"Rise Lead", "Hard Leads", "Upward pitch lead", with(hard_lead, {{pitch_env, 12}, {master, 0.76f}})},
        {"Formant", "Hard Leads", "Talking resonance",
         with(hard_lead, {{filter_type, 3}, {resonance, 0.7f}, {lfo_sync, 1}, {lfo_filter, 0.4f}, {pitch_env, 0},
                          {master, 0.85f}})},
        {"Alarm", "Hard Leads", "Piercing square lead",
         with(hard_lead, {{osc1_wave, 2}, {osc2_wave, 3}, {pwm, 0}, {pitch_env, 0}, {cutoff, 4000},
                          {vibrato, 0.3f}, {master, 0.7f}})},
        {"Wide Vib", "Leads", "Deep vibrato lead", with(lead, {{vibrato, 0.45f}, {master, 0.66f}})},
        {"Gate Hoover", "Hard Leads", "Synced hoover gate",
         with(hard_lead, {{gate, 0.9f}, {gate_pattern, 3}, {master, 0.8f}})},
        {"Music Box", "Keys", "High bell pluck",
         with(crystal_keys, {{osc1_wave, 5}, {osc1_tune, 12}, {amp_d, 0.6f}, {amp_s, 0}, {master, 0.8f}})},
        {"Two Sine", "Keys", "Detuned sine bell",
         with(crystal_keys, {{osc1_wave, 5}, {osc2_wave, 6}, {osc2_tune, 0}, {osc2_fine, 6}, {osc2_level, 0.6f},
                             {master, 0.8f}})},
        {"Toy Piano", "Keys", "Short triangle keys",
         with(crystal_keys, {{osc1_wave, 4}, {amp_d, 0.35f}, {amp_s, 0}, {master, 0.85f}})},
        {"Warm Keys", "Keys", "Soft digital keys",
         with(crystal_keys, {{osc1_wave, 4}, {cutoff, 1800}, {chorus, 0.5f}, {master, 0.75f}})},
        {"Organ", "Keys", "Sustained drawbar",
         with(crystal_keys, {{osc1_wave, 5}, {osc2_wave, 6}, {osc2_level, 0.5f}, {sub, 0.4f}, {amp_s, 1},
                             {amp_r, 0.1f}, {filter_env, 0}, {master, 0.7f}})},
        {"Chapel", "Keys", "Long organ reverb",
         with(crystal_keys, {{osc1_wave, 5}, {osc2_wave, 6}, {osc2_level, 0.5f}, {sub, 0.4f}, {amp_s, 1},
                             {amp_r, 0.8f}, {filter_env, 0}, {reverb, 0.7f}, {reverb_size, 0.95f}, {master, 0.66f}})},
        {"Square Lead", "Leads", "Dry chip lead",
         with(lead, {{osc1_wave, 2}, {osc1_detune, 0}, {osc2_wave, 0}, {chorus, 0}, {reverb, 0.08f},
                     {delay_mix, 0.05f}, {master, 0.72f}})},
        {"PWM Keys", "Keys", "Moving pulse keys", with(crystal_keys, {{osc1_wave, 3}, {pwm, 0.5f}, {master, 0.7f}})},
        {"Reed Keys", "Keys", "Soft electric piano",
         with(crystal_keys, {{osc1_wave, 4}, {osc2_wave, 3}, {osc2_level, 0.12f}, {cutoff, 2200},
                             {master, 0.8f}})},
        {"Kalimba", "Keys", "High metal pluck",
         with(crystal_keys, {{osc1_wave, 5}, {osc2_wave, 6}, {osc2_tune, 24}, {amp_d, 0.4f}, {amp_s, 0},
                             {master, 0.9f}})},
        {"Riser", "Effects", "Opening filter rise",
         with(effect, {{noise, 0.4f}, {filter_type, 2}, {osc1_level, 0.5f}, {amp_a, 2.5f}, {hype, 0.4f},
                       {master, 0.9f}})},
        {"Fall", "Effects", "Pitch and filter fall",
         with(effect, {{osc1_level, 0.82f}, {pitch_env, -24}, {filter_env, -0.8f}, {amp_a, 0.001f}, {flt_a, 0.001f},
                       {flt_d, 1.5f}, {flt_s, 0}, {master, 0.8f}})},
        {"Impact", "Effects", "Noise and sub hit",
         with(effect, {{noise, 0.6f}, {sub, 0.8f}, {osc1_level, 0.3f}, {amp_a, 0.001f}, {amp_d, 1.2f}, {amp_s, 0},
                       {flt_a, 0.001f}, {flt_d, 0.5f}, {flt_s, 0}, {reverb, 0.6f}, {master, 0.9f}})},
        {"Noise Gate", "Effects", "Pulsing noise bed",
         with(effect, {{noise, 1}, {osc1_level, 0.1f}, {gate, 0.9f}, {gate_pattern, 0}, {amp_a, 0.01f},
                       {master, 0.85f}})},
        {"Wind", "Effects", "Low noise bed",
         with(effect, {{noise, 0.6f}, {osc1_level, 0}, {filter_type, 3}, {cutoff, 600}, {resonance, 0.5f},
                       {lfo_filter, 0.4f}, {lfo_rate, 0.2f}, {master, 0.95f}})},
        {"Pitch Zap", "Effects", "Fast pitch drop",
         with(effect, {{osc1_wave, 2}, {osc1_level, 0.82f}, {pitch_env, 24}, {amp_a, 0.001f}, {amp_d, 0.12f},
                       {amp_s, 0}, {flt_a, 0.001f}, {flt_d, 0.08f}, {flt_s, 0}, {master, 0.8f}})},
        {"Laser", "Effects", "High falling zap",
         with(effect, {{osc1_wave, 0}, {osc1_tune, 12}, {osc1_level, 0.82f}, {pitch_env, 24}, {amp_a, 0.001f},
                       {amp_d, 0.3f}, {amp_s, 0}, {flt_a, 0.001f}, {flt_d, 0.2f}, {flt_s, 0}, {master, 0.75f}})},
        {"Boom", "Effects", "Sub impact",
         with(effect, {{osc1_wave, 5}, {osc1_tune, -24}, {osc1_level, 0.9f}, {pitch_env, 24}, {amp_a, 0.001f},
                       {amp_d, 0.8f}, {amp_s, 0}, {flt_a, 0.001f}, {flt_d, 0.15f}, {flt_s, 0}, {reverb, 0.3f},
                       {master, 0.95f}})},
        {"Oct Lead", "Leads", "Octave saw lead",
         with(lead, {{osc1_wave, 0}, {osc2_wave, 1}, {osc2_tune, 12}, {osc2_level, 0.5f}, {play_mode, 2},
                     {glide, 0.1f}, {master, 0.7f}})},
        {"Dual Saw", "Leads", "Beating saw pair",
         with(lead, {{osc1_wave, 0}, {osc2_wave, 1}, {osc2_tune, 0}, {osc2_fine, 9}, {osc2_level, 0.7f},
                     {master, 0.68f}})},
        {"Soft Super", "Pads", "Gentle wide saw",
         with(pad, {{osc1_detune, 0.5f}, {cutoff, 1800}, {amp_a, 0.3f}, {width, 0.85f}, {master, 0.328f}})},
        {"Ratatata Bass", "Signature", "Short intro sine bass",
         with(signature, {{osc1_wave, 5}, {osc1_tune, -12}, {osc1_detune, 0}, {osc2_wave, 0}, {sub, 0.3f},
                          {filter_env, 0}, {amp_a, 0.001f}, {amp_d, 0.12f}, {amp_s, 0}, {amp_r, 0.06f},
                          {vibrato, 0}, {play_mode, 1}, {chorus, 0}, {delay_mix, 0}, {reverb, 0.05f},
                          {pump, 0.2f}, {master, 1}, {width, 0.3f}})},
    };
}

}  // namespace ringmoss_factory

namespace ringmoss {

namespace {

using namespace ix;
using Changes = std::initializer_list<std::pair<std::size_t, float>>;

// Builds one sound of the Party category. Unlike the factory sounds it takes no base, so its list
// has to name everything that differs from the default record, and edits to the bases above never
// reach it.
Preset party(const char* name, const char* description, Changes changes) {
    // The empty braces give the default record, so a changed default shifts every party sound that
    // does not name that field.
    RingmossParams p{};
    // The same rules hold as in with(): a later duplicate wins, the index must name a float field,
    // and the value is stored unclamped.
    for (const auto& [i, v] : changes) *field(p, i) = v;
    // The record is local and not used again, so moving it hands its contents to the preset
    // without a second copy. The category is fixed here, in the second position that factory()
    // also uses.
    return {name, "Party", description, std::move(p)};
}

}  // namespace

// Gives the complete list in its fixed order, factory sounds first and party sounds after them.
// All records are built anew on each call, so a caller that needs the list repeatedly does better
// to keep it than to call again.
std::vector<Preset> presets() {
    // These go in first so that entry 0 is Hypa Saw; a party sound placed ahead of them would
    // change what first() returns.
    std::vector<Preset> all = ringmoss_factory::factory();
    // 129 factory sounds and 16 party sounds make 145, so the appends below never have to move the
    // list. The number is only a size hint: with one sound more the vector would grow by itself
    // and the result would still be right, at the price of one more reallocation.
    all.reserve(145);
    // Only five fields are named, so this sound depends on the default record more than the
    // others: its oscillators, its envelopes and even its pump come from there. Gate 0.55 is a
    // milder setting than the 0.9 of Gate Rave.
    all.push_back(party("Disco Ball", "The anthem saw, gated and pumping",
                        {{reverb, 0.34f}, {master, 0.831f}, {hype, 0.25f}, {gate, 0.55f}, {gate_pattern, 2}}));
    // A chord over strongly detuned oscillators, with hype 0.4 on top, goes with the lowest master
    // of the party sounds, 0.446. Raising chord, detune or hype means checking that level again.
    // Amp_r 0.8 and reverb_size 0.78 let one chord run into the next.
    all.push_back(party("Stadium Hands", "Huge wide hands-up chord",
                        {{osc1_detune, 0.86f}, {osc2_level, 0.4f}, {amp_a, 0.02f}, {amp_r, 0.8f}, {chord, 4},
                         {reverb, 0.42f}, {reverb_size, 0.78f}, {pump, 0.45f}, {master, 0.446f}, {hype, 0.4f},
                         {width, 0.85f}}));
    // Sustain 0.9 holds the level nearly steady, so the rhythm comes from the gate and not from
    // the envelope. Gate_pattern is not named and follows the default record; a new default there
    // would change the rhythm of this sound.
    all.push_back(party("Gate Rave", "Sixteenth gate over a supersaw pad",
                        {{cutoff, 3400}, {filter_env, 0.2f}, {amp_a, 0.03f}, {amp_s, 0.9f}, {delay_mix, 0.22f},
                         {pump, 0.2f}, {master, 0.769f}, {gate, 0.9f}}));
    // The filter envelope opens far from a low cutoff of 380 and, with flt_s 0, falls all the way
    // back within 0.22. Amp_s 0.8 keeps the note loud during that fall, which is what makes the
    // sweep audible. A low amp_s would hide it, and a long amp_r would smear the line, hence 0.06.
    all.push_back(party("Acid Riot", "Squelching acid bassline",
                        {{osc1_wave, 0}, {osc1_tune, -12}, {osc1_detune, 0}, {osc2_wave, 0}, {sub, 0}, {cutoff, 380},
                         {resonance, 0.82f}, {drive, 0.45f}, {filter_type, 4}, {filter_env, 0.78f}, {key_track, 0.2f},
                         {amp_a, 0.002f}, {amp_d, 0.3f}, {amp_s, 0.8f}, {amp_r, 0.06f}, {flt_d, 0.22f}, {flt_s, 0},
                         {glide, 0.22f}, {play_mode, 2}, {chorus, 0}, {delay_mix, 0.12f}, {delay_div, 2},
                         {reverb, 0.06f}, {pump, 0.15f}, {master, 0.643f}, {grit, 0.2f}}));
    // The voice itself is short, with amp_s 0 and a decay of 0.25; the reverb at 0.22 supplies
    // what sounds between the notes. Pump comes after the reverb on the bus, so its 0.7 moves that
    // tail as well as the dry sound. Taking the reverb away would leave separate thuds.
    all.push_back(party("Rumble 150", "Hard techno rumble bass",
                        {{osc1_wave, 0}, {osc1_tune, -12}, {osc1_detune, 0.06f}, {osc2_wave, 6}, {osc2_tune, -12},
                         {osc2_level, 0.6f}, {sub, 0.5f}, {cutoff, 420}, {resonance, 0.3f}, {drive, 0.7f},
                         {filter_env, 0.3f}, {amp_a, 0.001f}, {amp_d, 0.25f}, {amp_s, 0}, {amp_r, 0.12f},
                         {flt_d, 0.18f}, {flt_s, 0.1f}, {play_mode, 1}, {chorus, 0}, {delay_mix, 0}, {reverb, 0.22f},
                         {reverb_size, 0.4f}, {pump, 0.7f}, {master, 1}, {grit, 0.55f}}));
    // The filter closes within 0.12, a little before the level fades at 0.16, so each note starts
    // bright and ends dull. Chorus and delay are off and reverb is only 0.08, which keeps the gaps
    // between notes empty for the offbeat to be felt.
    all.push_back(party("Pogo Bass", "Bouncy offbeat bass",
                        {{osc1_wave, 2}, {osc1_tune, -12}, {osc1_detune, 0.1f}, {osc2_tune, -12}, {osc2_level, 0.5f},
                         {sub, 0.4f}, {cutoff, 900}, {resonance, 0.35f}, {drive, 0.35f}, {filter_env, 0.6f},
                         {amp_a, 0.001f}, {amp_d, 0.16f}, {amp_s, 0}, {amp_r, 0.08f}, {flt_d, 0.12f},
                         {flt_s, 0.05f}, {chorus, 0}, {delay_mix, 0}, {reverb, 0.08f}, {pump, 0.6f}, {master, 1},
                         {grit, 0.3f}}));
    // A voice runs through drive, then the filter, then Grit. Drive 0.9 therefore feeds a dense
    // signal into the resonant filter, and grit 0.75 roughens what the filter lets through, its
    // resonance included. The two settings are not interchangeable, even though both distort.
    all.push_back(party("Gabber Screech", "Distorted hard lead",
                        {{osc1_detune, 0.92f}, {osc2_wave, 4}, {osc2_tune, 0}, {osc2_level, 0.4f}, {cutoff, 2400},
                         {resonance, 0.55f}, {drive, 0.9f}, {filter_env, 0.25f}, {vibrato, 0.18f}, {glide, 0.15f},
                         {play_mode, 2}, {delay_mix, 0.12f}, {reverb, 0.25f}, {pump, 0.3f}, {master, 0.829f},
                         {grit, 0.75f}}));
    // Many values match hoover_rave, such as osc1_detune 0.7, pitch_env -7 and glide 0.35, but
    // they are written out here because party sounds have no base. A change to Hoover Rave must be
    // repeated by hand if both are to stay alike. The added bite lies in drive 0.5 and grit 0.4,
    // against 0.45 and 0.25 there.
    all.push_back(party("Metal Hoover", "Hoover with teeth",
                        {{osc1_wave, 3}, {osc1_detune, 0.7f}, {osc1_pw, 0.3f}, {osc2_wave, 2}, {osc2_tune, -12},
                         {osc2_level, 0.45f}, {cutoff, 1800}, {resonance, 0.25f}, {drive, 0.5f}, {pitch_env, -7},
                         {flt_a, 0.08f}, {flt_d, 0.5f}, {lfo_rate, 0.5f}, {pwm, 0.55f}, {glide, 0.35f},
                         {play_mode, 2}, {chorus, 0.5f}, {reverb, 0.3f}, {master, 0.836f}, {grit, 0.4f}}));
    // Only arp, arp_rate and arp_gate are named, so the octave range and the order of the notes
    // follow the default record, unlike the Arps sounds, which inherit theirs from chip_lead. The
    // release of 0.15 is longer than the 0.05 there, so the steps run together a little more.
    all.push_back(party("Trance Arp", "Classic sixteenth anthem arp",
                        {{cutoff, 2600}, {filter_env, 0.55f}, {amp_d, 0.2f}, {amp_s, 0.3f}, {amp_r, 0.15f},
                         {flt_d, 0.16f}, {arp, 1}, {arp_rate, 4}, {arp_gate, 0.45f}, {delay_mix, 0.25f},
                         {delay_div, 2}, {reverb, 0.3f}, {pump, 0.3f}, {master, 0.891f}}));
    // The filter decay of 0.14 is half the amplitude decay of 0.28, so the brightness is gone
    // while the note is still audible. With amp_s 0 the voice then ends, and the delay, with
    // feedback 0.45, carries the phrase on.
    all.push_back(party("Neon Pluck", "Glassy party pluck",
                        {{osc1_wave, 3}, {osc1_detune, 0.25f}, {osc1_pw, 0.22f}, {osc2_wave, 6}, {osc2_tune, 24},
                         {osc2_level, 0.25f}, {cutoff, 2800}, {resonance, 0.3f}, {filter_env, 0.7f},
                         {amp_a, 0.001f}, {amp_d, 0.28f}, {amp_s, 0}, {amp_r, 0.25f}, {flt_d, 0.14f}, {flt_s, 0},
                         {delay_mix, 0.3f}, {delay_div, 2}, {delay_fb, 0.45f}, {reverb, 0.34f}, {pump, 0.35f},
                         {master, 1}}));
    // The wide pitch_env of 24 needs the fast flt_a of 0.001 and the short note beside it, or the
    // hit would lose its sharp start. Filter_env is not named, so how far the filter opens is up
    // to the default record. The echoes at mix 0.3 repeat the whole fall.
    all.push_back(party("Laser Show", "Falling laser stab",
                        {{osc1_wave, 0}, {osc1_detune, 0.4f}, {osc2_wave, 4}, {osc2_level, 0.35f}, {cutoff, 3600},
                         {resonance, 0.4f}, {pitch_env, 24}, {amp_d, 0.35f}, {amp_s, 0}, {amp_r, 0.3f},
                         {flt_a, 0.001f}, {flt_d, 0.18f}, {flt_s, 0}, {delay_mix, 0.3f}, {delay_div, 4},
                         {reverb, 0.35f}, {master, 1}}));
    // The level takes 0.9 to rise and the filter 1.2, so the sound keeps brightening after it has
    // reached full level. Pump 0 keeps it free of ducking, and the release of 2.2 with reverb_size
    // 0.85 lets chords overlap. That overlap adds level, so the master sits low at 0.574.
    all.push_back(party("Breakdown Pad", "Slow emotional breakdown pad",
                        {{osc1_detune, 0.6f}, {osc2_wave, 2}, {osc2_level, 0.35f}, {osc2_detune, 0.5f},
                         {cutoff, 1300}, {filter_env, 0.25f}, {amp_a, 0.9f}, {amp_s, 0.9f}, {amp_r, 2.2f},
                         {flt_a, 1.2f}, {flt_d, 2}, {flt_s, 0.6f}, {lfo_rate, 0.25f}, {lfo_filter, 0.15f},
                         {chorus, 0.55f}, {reverb, 0.6f}, {reverb_size, 0.85f}, {pump, 0}, {master, 0.574f},
                         {width, 0.9f}}));
    // The rise comes from the filter: it starts at cutoff 300 and opens with amount 0.9 over an
    // attack of 3.5, while the level is full after 2. With both sustains at 1 the peak holds until
    // the key is released, so flt_d 4 has no audible fall. The gate cuts the rise into a pulse on
    // the song's grid.
    all.push_back(party("Build Riser", "Noise and saw rising into the drop",
                        {{osc1_level, 0.6f}, {noise, 0.5f}, {cutoff, 300}, {resonance, 0.5f}, {filter_type, 2},
                         {filter_env, 0.9f}, {amp_a, 2}, {amp_s, 1}, {amp_r, 1.5f}, {flt_a, 3.5f}, {flt_d, 4},
                         {flt_s, 1}, {reverb, 0.5f}, {pump, 0}, {master, 1}, {hype, 0.6f}, {gate, 0.6f},
                         {gate_pattern, 6}}));
    // Gate is at 1, the strongest setting in the list, so the rhythm depends wholly on pattern 7.
    // The reverb comes after the gate on the bus and fills the closed steps at 0.36; with less of
    // it the gaps would sound harder.
    all.push_back(party("Hands Up Gate", "Gated hands-up chord, offbeat",
                        {{cutoff, 3000}, {filter_env, 0.3f}, {amp_a, 0.005f}, {amp_s, 0.85f}, {chord, 4},
                         {reverb, 0.36f}, {pump, 0.25f}, {master, 0.588f}, {hype, 0.3f}, {gate, 1},
                         {gate_pattern, 7}}));
    // Play_mode 2 and glide 0.12 let the pitch slide from note to note, and vibrato 0.22 moves it
    // further. Unlike Gabber Screech, with drive 0.9 and grit 0.75, this one stays at 0.45 and
    // 0.25, so the detuned saws remain distinct.
    all.push_back(party("Trancecore Lead", "Screaming supersaw with vibrato",
                        {{osc1_detune, 0.8f}, {osc2_wave, 2}, {osc2_level, 0.4f}, {cutoff, 3800}, {resonance, 0.25f},
                         {drive, 0.45f}, {vibrato, 0.22f}, {glide, 0.12f}, {play_mode, 2}, {delay_mix, 0.24f},
                         {delay_div, 2}, {reverb, 0.38f}, {pump, 0.25f}, {master, 0.83f}, {hype, 0.3f},
                         {grit, 0.25f}}));
    // Chorus, delay and reverb are all 0, so the sound ends with the voice, at the close of its
    // 0.32 decay, and leaves no low tail under the next hit. Pump 0 keeps its own level from being
    // ducked. Noting it last also fills the list up to the reserved 145.
    all.push_back(party("Kick Sub", "Short pitched sub for the four-to-the-floor",
                        {{osc1_wave, 5}, {osc1_tune, -12}, {osc1_level, 0.9f}, {osc2_wave, 0}, {sub, 0},
                         {cutoff, 2000}, {filter_env, 0}, {pitch_env, 24}, {amp_a, 0.001f}, {amp_d, 0.32f},
                         {amp_s, 0}, {amp_r, 0.08f}, {flt_a, 0.001f}, {flt_d, 0.05f}, {flt_s, 0}, {play_mode, 1},
                         {chorus, 0}, {delay_mix, 0}, {reverb, 0}, {pump, 0}, {master, 0.932f}, {grit, 0.35f}}));
    // This runs once the list is complete, so it replaces any patch text copied from a base and
    // covers both kinds of sound. Hypa Saw becomes "Factory/Hypa Saw", and the party sounds get
    // the same prefix in spite of their own category. The text is built from the name alone, so
    // names must differ for patches to be told apart, and a renamed sound gets a new patch text.
    for (Preset& e : all) e.params.patch = std::string("Factory/") + e.name;
    return all;
}

// Returns a copy of the parameters of Hypa Saw, already carrying its patch text. The copy is
// finished before the temporary list is destroyed, so nothing in the result refers to it. The call
// builds all the sounds to deliver one, and it allocates, so it suits setup and not the audio
// thread.
RingmossParams first() { return presets()[0].params; }

}  // namespace ringmoss
