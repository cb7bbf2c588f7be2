// Patch audition: a patch picked in a browser played at once, as a held
// chord or a short phrase ending on a chord. Starting one writes a list of
// timed note events into the context's memory; a tick once a frame sends
// the events that have come due as live notes of their track, the path the
// computer keyboard's notes take.
//
// GUI thread only; the notes reach the audio thread only through the
// engine's command channel.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "app/app.hpp"
#include "ui/gui/ui.hpp"

namespace instrument_ui {

// What a pick plays: 0 nothing, 1 a chord, 2 a phrase (the browser's PLAY key).
enum AuditionMode : std::uint8_t { AuditionOff = 0, AuditionChord = 1, AuditionPhrase = 2 };
// The setting, kept in the context's memory until the program ends (none: off).
std::uint8_t& audition_mode(gui::Context& ctx);
// The PLAY key's caption for a setting.
const char* audition_caption(std::uint8_t mode);

struct AuditionNote {
    double due = 0;  // seconds on the context's input clock
    std::uint64_t track = 0;
    std::uint8_t note = 0;
    bool on = false;
    bool operator==(const AuditionNote&) const = default;
};
// Sends one event: a note-on at velocity 96, a note-off at 0.
using AuditionSend = std::function<void(const AuditionNote&)>;

// The events still to come.
const std::vector<AuditionNote>& pending_audition(gui::Context& ctx);
// Releases what the running audition holds (its note-offs sent at once, its
// note-ons dropped) and schedules the setting's notes for `track` from 30 ms
// on; a setting of 0 schedules nothing.
void start_patch_audition(gui::Context& ctx, std::uint64_t track, std::uint8_t mode, const AuditionSend& send);
// Sends the events due by now, in order, and keeps the rest (asking for a
// frame within 15 ms while any remain).
void tick_patch_audition(gui::Context& ctx, const AuditionSend& send);
// Both through the application's live notes (none without an engine).
void start_patch_audition(app::App& a, gui::Context& ctx, std::uint64_t track, std::uint8_t mode);
void tick_patch_audition(app::App& a, gui::Context& ctx);

}  // namespace instrument_ui
