// The Ferrovox patches that are part of the program: the classic table, the
// showcase table and "Belliverse", the sound of every new Ferrovox track;
// with the small builders the patch tables share.
//
// GUI thread (the patch library and new tracks) and the threads that read
// documents; allocates. Never on the audio thread.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/ferrovox/params.hpp"

namespace synth {

// One patch of a built-in table.
struct NamedPatch {
    const char* name;
    SynthParams params;
};

// The sixteen classic patches; the first is the Init patch itself. Demo
// setups take entries by position, so the order is fixed.
std::vector<NamedPatch> presets();

// The fifteen showcase patches, "Belliverse" first.
std::vector<NamedPatch> showcase();

// The "Belliverse" patch, read from the text built into the program, with
// `patch` set to "Showcase/Belliverse". Should the text not read, the Init
// patch stands in (with the same key).
SynthParams belliverse();

// The built-in text of "Belliverse" (indented JSON of a whole patch).
std::string_view belliverse_text();

// Appends a default macro ("Macro <i + 1>", value 0, no links) for every
// index i from `first` to `end` - 1.
void default_macros(int first, int end, std::vector<modmatrix::Macro>& out);

// One chosen pedal of `pedal_board`.
struct PedalSpec {
    synthfx::PedalKind kind;
    float a, b, c, mix;
};

// A pedalboard of the chosen pedals (switched on, in the given order), filled
// up to six with pedals that are switched off, taken in the order Chorus,
// Phaser, TapeEcho, Cabinet, Tube, Warp and skipping kinds already on the
// board. Six or more chosen pedals come back as given.
std::vector<synthfx::Pedal> pedal_board(const std::vector<PedalSpec>& chosen);

// Four macros, in order, as a patch's macro list.
std::vector<modmatrix::Macro> macro_list(std::array<modmatrix::Macro, 4> macros);

}  // namespace synth
