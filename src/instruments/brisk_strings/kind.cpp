/*
 * Builds the parameter tables and operation tables through which the instrument registry reaches
 * the electric guitar and the electric bass. Each instrument has two tables that meet on a path
 * string: the rows give a parameter's label, range and path, and the field entries turn the same
 * path into a member of the record. The shared sound operations supply the rest, with only the
 * field lookup set here. All of it is computed at compile time, so the exported objects are ready
 * before any startup code runs.
 */
#include "instruments/brisk_strings/kind.hpp"

#include <array>

#include "base/params_gen.hpp"
#include "instruments/brisk_strings/inst.hpp"
#include "instruments/common/kind_ops.hpp"

// The automatable parameters. The rows are numbered in project files (automation
// lane targets): their order, names and ranges are part of the file format.
namespace params_gen {

namespace {

using namespace rows;

// ---------------------------------------------------------------- BriskBass
constexpr std::array brisk_bass{
    u("Attack", "attack"),       u("Pluck pos", "pluck_pos"),     u("Humanize", "humanize"),
    r("Slide", 0, 400, N, "slide_ms"),                             u("Sustain", "sustain"),
    u("Bright", "bright"),       u("Mute", "mute"),               u("Fret buzz", "buzz"),
    u("Tension", "tension"),     u("Noise", "noise"),             u("Pickup", "pickup"),
    u("Tone", "tone"),           r("Volume", -24, 12, N, "volume_db"),
    u("Comp", "comp"),           u("Drive", "drive"),             u("Bass", "bass"),
    u("Mid", "mid"),             u("Treble", "treble"),           u("Blend", "blend"),
    u("Mic", "mic"),
};
// Adding or removing a row stops the build here, a reminder that saved lane numbers would shift.
// Swapping two rows keeps the count and passes, so order has to be watched by hand.
static_assert(brisk_bass.size() == 20);

// ---------------------------------------------------------------- BriskGuitar
constexpr std::array brisk_guitar{
    u("Attack", "attack"),
    u("Pick pos", "pick_pos"),
    u("Palm mute", "palm_mute"),
    u("Humanize", "humanize"),
    r("Strum", 5, 150, N, "strum_ms"),
    r("Slide", 0, 400, N, "slide_ms"),
    u("Sustain", "sustain"),
    u("Bright", "bright"),
    u("Vibrato", "vibrato"),
    u("Fret noise", "noise"),
    u("Feedback", "feedback"),
    u("Tone", "tone"),
    u("Volume", "pu_volume"),
    u("Squash", "comp"),
    u("Drive", "drive"),
    u("Od tone", "od_tone"),
    u("Chorus", "chorus"),
    r("Chorus rate", 0.05f, 6, L, "chorus_rate"),
    u("Trem", "trem"),
    r("Trem rate", 0.5f, 12, N, "trem_rate"),
    u("Delay mix", "delay_mix"),
    r("Time", 20, 2000, L, "delay_ms"),
    r("Repeats", 0, 0.92f, N, "delay_fb"),
    u("Verb", "verb"),
    u("Decay", "verb_decay"),
    u("Gain", "gain"),
    u("Bass", "bass"),
    u("Mid", "mid"),
    u("Treble", "treble"),
    u("Presence", "presence"),
    u("Master", "master"),
    u("Mic", "mic"),
    r("Output", -24, 12, N, "volume_db"),
};
static_assert(brisk_guitar.size() == 33);

}  // namespace

}  // namespace params_gen

namespace briskguitar {

namespace {

// The float members of a sound the rows name, by the row's path.
#define TDL_G(M) instrument::FieldEntry{#M, instrument::member_field<BriskGuitarParams, &BriskGuitarParams::M>}
// The macro makes each path from the member's own name: TDL_G(comp) yields "comp", the path of the
// row labelled "Squash". Renaming a member therefore changes its path, and the row must be changed
// with it.
constexpr instrument::FieldEntry guitar_fields[] = {
    TDL_G(attack),    TDL_G(pick_pos),  TDL_G(palm_mute),   TDL_G(humanize), TDL_G(strum_ms),  TDL_G(slide_ms),
    TDL_G(sustain),   TDL_G(bright),    TDL_G(vibrato),     TDL_G(noise),    TDL_G(feedback),  TDL_G(tone),
    TDL_G(pu_volume), TDL_G(comp),      TDL_G(drive),       TDL_G(od_tone),  TDL_G(chorus),    TDL_G(chorus_rate),
    TDL_G(trem),      TDL_G(trem_rate), TDL_G(delay_mix),   TDL_G(delay_ms), TDL_G(delay_fb),  TDL_G(verb),
    TDL_G(verb_decay), TDL_G(gain),     TDL_G(bass),        TDL_G(mid),      TDL_G(treble),    TDL_G(presence),
    TDL_G(master),    TDL_G(mic),       TDL_G(volume_db),
};
#undef TDL_G

constexpr instrument::KindOps guitar_made() {
    instrument::KindOps ops = instrument::sound_ops<BriskGuitarParams, GuitarInst, read_params, first>();
    // The table is a template argument, which is why it lives at namespace scope with static
    // storage.
    ops.field = instrument::field_by_path<guitar_fields>;
    return ops;
}

}  // namespace

// The header's extern declaration gives this const object external linkage; guitar_kind stores its
// address.
constinit const instrument::KindOps guitar_ops = guitar_made();

}  // namespace briskguitar

namespace briskbass {

namespace {

// The float members of a sound the rows name, by the row's path.
#define TDL_BB(M) instrument::FieldEntry{#M, instrument::member_field<BriskBassParams, &BriskBassParams::M>}
// A new bass row needs an entry here too, since the size check above counts only the rows.
constexpr instrument::FieldEntry bass_fields[] = {
    TDL_BB(attack),  TDL_BB(pluck_pos), TDL_BB(humanize), TDL_BB(slide_ms), TDL_BB(sustain),   TDL_BB(bright),
    TDL_BB(mute),    TDL_BB(buzz),      TDL_BB(tension),  TDL_BB(noise),    TDL_BB(pickup),    TDL_BB(tone),
    TDL_BB(volume_db), TDL_BB(comp),    TDL_BB(drive),    TDL_BB(bass),     TDL_BB(mid),       TDL_BB(treble),
    TDL_BB(blend),   TDL_BB(mic),
};
#undef TDL_BB

constexpr instrument::KindOps bass_made() {
    instrument::KindOps ops = instrument::sound_ops<BriskBassParams, BassInst, read_params, first>();
    ops.field = instrument::field_by_path<bass_fields>;
    return ops;
}

}  // namespace

constinit const instrument::KindOps bass_ops = bass_made();

}  // namespace briskbass

namespace briskguitar {

// The empty second slot is where a table lists its switches; the guitar has none. The rows sit in
// an unnamed namespace, so the table has to be defined in the same source.
constinit const params_gen::Table guitar_params{"BriskGuitar", {}, 0, params_gen::brisk_guitar};

}  // namespace briskguitar

namespace briskbass {

constinit const params_gen::Table bass_params{"BriskBass", {}, 0, params_gen::brisk_bass};

}  // namespace briskbass
