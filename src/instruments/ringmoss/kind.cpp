/*
 * Connects the Ringmoss record to the shared instrument machinery through two constants. The
 * operations table is built at compile time from a shared template, then given its own field
 * lookup, which turns an automation row into an accessor for one number of the record. The row
 * table supplies the numbering for those automation targets. The two meet by key: a row's path has
 * to spell the same word as a key in `PARAMS`.
 */
#include "instruments/ringmoss/kind.hpp"

#include <array>

#include "base/params_gen.hpp"
#include "instruments/common/kind_ops.hpp"
#include "instruments/ringmoss/factory.hpp"
#include "instruments/ringmoss/inst.hpp"

// The automatable parameters. The rows are numbered in project files (automation
// lane targets): their order, names and ranges are part of the file format.
namespace params_gen {

namespace {

using namespace rows;

// ---------------------------------------------------------------- Ringmoss (0x8600 + row)
constexpr std::array ringmoss{
    r("Osc 1 Wave", 0, 5, N, "osc1_wave"),
    r("Osc 1 Tune", -24, 24, N, "osc1_tune"),
    r("Osc 1 Fine", -100, 100, N, "osc1_fine"),
    u("Osc 1 Detune", "osc1_detune"),
    u("Osc 1 Level", "osc1_level"),
    r("Pulse Width", 0.05f, 0.95f, N, "osc1_pw"),
    r("Osc 2 Wave", 0, 6, N, "osc2_wave"),
    r("Osc 2 Tune", -24, 24, N, "osc2_tune"),
    r("Osc 2 Fine", -100, 100, N, "osc2_fine"),
    u("Osc 2 Level", "osc2_level"),
    u("Osc 2 Detune", "osc2_detune"),
    u("Sub", "sub"),
    u("Noise", "noise"),
    r("Cutoff", 20, 16000, L, "cutoff"),
    u("Resonance", "resonance"),
    u("Drive", "drive"),
    r("Filter", 0, 4, N, "filter_type"),
    r("Filter Env", -1, 1, N, "filter_env"),
    u("Key Track", "key_track"),
    r("Pitch Env", -24, 24, N, "pitch_env"),
    r("Amp Attack", 0.001f, 4, L, "amp_a"),
    r("Amp Decay", 0.001f, 4, L, "amp_d"),
    u("Amp Sustain", "amp_s"),
    r("Amp Release", 0.001f, 4, L, "amp_r"),
    r("Filter Attack", 0.001f, 4, L, "flt_a"),
    r("Filter Decay", 0.001f, 4, L, "flt_d"),
    u("Filter Sustain", "flt_s"),
    r("Filter Release", 0.001f, 4, L, "flt_r"),
    u("LFO Rate", "lfo_rate"),
    r("LFO Shape", 0, 4, N, "lfo_shape"),
    u("LFO Sync", "lfo_sync"),
    r("LFO Division", 0, 6, N, "lfo_div"),
    u("LFO > Filter", "lfo_filter"),
    u("Vibrato", "vibrato"),
    u("PWM", "pwm"),
    u("Glide", "glide"),
    r("Play Mode", 0, 2, N, "play_mode"),
    r("Chord", 0, 5, N, "chord"),
    u("Arp", "arp"),
    r("Arp Mode", 0, 3, N, "arp_mode"),
    r("Arp Rate", 0, 6, N, "arp_rate"),
    r("Arp Octaves", 1, 3, N, "arp_oct"),
    r("Arp Gate", 0.05f, 1, N, "arp_gate"),
    u("Chorus", "chorus"),
    u("Delay", "delay_mix"),
    r("Delay Time", 0, 4, N, "delay_div"),
    u("Delay Feedback", "delay_fb"),
    u("Reverb", "reverb"),
    u("Reverb Size", "reverb_size"),
    u("Pump", "pump"),
    u("Master", "master"),
    u("Hype", "hype"),
    u("Width", "width"),
    u("Gate", "gate"),
    r("Gate Pattern", 0, 7, N, "gate_pattern"),
    r("Gate Rate", 0, 6, N, "gate_rate"),
    u("Grit", "grit"),
};
// Catches a row added or dropped here without the matching change to the record's 57 numbers. It
// checks the count alone, so a swapped or misspelt row still compiles.
static_assert(ringmoss.size() == 57);

}  // namespace

}  // namespace params_gen

namespace ringmoss {

namespace {

// The number of a sound a row names, by the row's path (its key in files).
instrument::FieldAccess ringmoss_field(const params::Field& field) {
    // A field without a row has no path to look up, so it gets a null accessor.
    if (!field.row) return nullptr;
    static constexpr auto& access = instrument::numbered_fields_of<RingmossParams, members>;
    // The position found in `PARAMS` also indexes `access`, which works because `PARAMS` and
    // `members` expand from the same list. The path "cutoff" matches key 13 and so yields the
    // accessor of `members[13]`.
    for (std::size_t i = 0; i < param_count; ++i)
        if (field.row->path == PARAMS[i].key) return access[i];
    // A path that matches no key also ends in null.
    return nullptr;
}

// Has to stay constexpr, since the constinit table below is initialized from it. The assignment to
// `field` comes after `sound_ops` because it replaces the value that call left there.
constexpr instrument::KindOps ringmoss_made() {
    instrument::KindOps ops = instrument::sound_ops<RingmossParams, RingmossInst, read_params, first>();
    ops.field = ringmoss_field;
    return ops;
}

}  // namespace

// Initialized at compile time, so start-up code in other files can read it whatever the order of
// initialization. The extern declaration in the header gives this const external linkage.
constinit const instrument::KindOps ringmoss_ops = ringmoss_made();

}  // namespace ringmoss

namespace ringmoss {

// Row numbers count up from 0x8600: Cutoff is row 13 and so 0x860D. A row inserted before it would
// shift it to 0x860E.
constinit const params_gen::Table ringmoss_params{"Ringmoss", {}, 0x8600, params_gen::ringmoss, 0, params_gen::Label::Coll, params_gen::Extras::None, false, true};

}  // namespace ringmoss
