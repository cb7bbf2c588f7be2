// Shorthand for the per-patch edits of the generated patch library. Only the
// library's own source files include this.
//
// Runs where the patch library is built (the GUI thread); allocates.
#pragma once

#include <cstddef>
#include <vector>

#include "instruments/ferrovox/library.hpp"
#include "instruments/ferrovox/params.hpp"

namespace synth_library::edit {

using P = synth::SynthParams;
using W = synth::Wave;
using F = synth::FilterMode;
using L = synth::LfoShape;
using T = synth::FmTarget;
using N = nebulo::Mode;
using K = synthfx::PedalKind;

// One patch of a category table: its name, its level offset in dB and the
// changes it makes to the category's base record.
struct Row {
    const char* name;
    float offset;
    void (*apply)(P&);
};

// A row whose edit is the statement list after the offset.
#define TDL_ROW(name, offset, ...) \
    ::synth_library::edit::Row { name, offset, [](::synth_library::edit::P & p) { __VA_ARGS__ } }

inline void fenv(P& p, float a, float d, float s, float r) { p.fenv = {a, d, s, r}; }
inline void aenv(P& p, float a, float d, float s, float r) { p.aenv = {a, d, s, r}; }

// Overwrites pedal slot `slot` (counted from 1) with a pedal of `kind`,
// switched on, not synced; a board too short for the slot is left alone.
inline void pedal(P& p, std::size_t slot, K kind, float a, float b, float c, float mix) {
    if (slot == 0 || p.pedals.size() < slot) return;
    p.pedals[slot - 1] = synthfx::Pedal::make(kind, a, b, c, mix, true);
}

// Switches the reverb on in `mode` with the given mix and decay.
inline void verb(P& p, N mode, float mix, float decay) {
    p.nebulo.on = true;
    p.nebulo.mode = mode;
    p.nebulo.mix = mix;
    p.nebulo.decay = decay;
}

// Switches the FM operator on with the given ratio, index and target.
inline void fmop(P& p, float ratio, float amount, T target) {
    p.fm_op.on = true;
    p.fm_op.ratio = ratio;
    p.fm_op.amount = amount;
    p.fm_op.target = target;
}
inline void openv(P& p, float a, float d, float s, float r) { p.fm_op.env = {a, d, s, r}; }

// The level rule shared by every list: the offset is added to the edited
// level and the result kept inside -36 … +6 dB.
inline float level(float volume_db, float offset) {
    const float v = volume_db + offset;
    return v < -36.0f ? -36.0f : v > 6.0f ? 6.0f : v;
}

}  // namespace synth_library::edit
