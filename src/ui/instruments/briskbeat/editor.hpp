// The Briskbeat drum machine's editor: a device frame whose header holds the
// kit library bar and the groove keys (NEW GROOVE, RANDOM KIT, MUTATE KIT,
// SEQ ON/OFF) and whose body holds the kit browser or four rows of module
// boxes (PADS, the selected pad's PAD, SOUND, CHARACTER and SENDS boxes,
// SEQUENCER, GROOVE, MACROS, MASTER). It edits the track's record in place
// and reports through `live` (the instrument takes the record now) and
// `commit` (a finished edit: also an undo step). Pads light up on the
// sequencer's hits and on notes played to the track; a pad clicked sounds
// for a quarter of a second.
//
// GUI thread only. Transport, song position, frame clock and note stamps
// are read from the engine's shared state without locks; notes reach the
// engine only through its command channel. What lasts between frames lives
// in the context's temporary memory: the browse flag and the selected pad
// per track, and the sounding audition note with its deadline.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "app/app.hpp"
#include "instruments/briskbeat/params.hpp"
#include "ui/gui/ui.hpp"

namespace briskbeat_ui {

inline constexpr gui::Rgba ACCENT{120, 220, 255, 255};

// What the editor does after a frame is drawn (one a frame, the last asked).
enum class EditorAction : std::uint8_t { None, NewGroove, RandomKit, MutateKit, ToggleSequencer, PlacePattern };

// The random seed of a frame: the clock in milliseconds mixed with the track.
std::uint32_t frame_seed(double clock_seconds, std::uint64_t track);

// The transport as the engine last published it.
struct Transport {
    bool playing = false;
    std::int64_t position = 0;  // song frames
    std::uint64_t clock = 0;    // frames rendered
    float rate = 48000;
    double tempo = 120;
};
// How brightly each pad lights (0..1): on a sequencer hit of the last
// quarter second and on a note that came to the track (stamps per MIDI
// note: 0 none, else the clock at the note-on plus 1), fading in 0.25 s.
std::array<float, 16> flash_levels(const briskbeat::BriskParams& rec, const Transport& t,
                                   const std::array<std::uint64_t, 128>& stamps);
// The sequencer step the song stands on while it plays (none when stopped).
std::optional<std::int64_t> current_step(const briskbeat::BriskParams& rec, const Transport& t);

// Applies a groove key's action (all but PlacePattern) to the record; true
// when it changed something to commit.
bool apply_action(briskbeat::BriskParams& rec, EditorAction action, std::uint32_t seed);

// Sounds `note` on `track` until 0.25 s from now: the note sounding before
// stops first unless it is the same one, which only sounds longer.
void audition(app::App& a, gui::Context& ctx, std::uint64_t track, std::uint8_t note);
// Stops the audition note once its time is up; called every frame.
void tick_audition(app::App& a, gui::Context& ctx);
// The track and note sounding for an audition, if any.
std::optional<std::pair<std::uint64_t, std::uint8_t>> audition_note(gui::Context& ctx);

void editor(app::App& a, gui::Ui& ui, briskbeat::BriskParams& rec, std::uint64_t track, bool& live, bool& commit);

}  // namespace briskbeat_ui
