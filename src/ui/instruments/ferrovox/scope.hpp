// The Ferrovox SCOPE page: the shown track's instrument output copied from
// the engine's scope ring once a frame, drawn as a triggered oscilloscope
// trace with its peak level and as a 96-band logarithmic spectrum with peak
// hold; and the figures both drawings are made from.
//
// GUI thread only. The page reads the ring without waiting on the audio
// thread (a copy may mix two blocks); the held spectrum levels live in the
// context's temporary memory per track.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ui/gui/ui.hpp"

namespace engine {
struct ScopeRing;
}

namespace instrument_ui {

inline constexpr std::size_t SCOPE_BANDS = 96;
using Bands = std::array<float, SCOPE_BANDS>;

// The oscilloscope of a copy of the ring: its peak, the sample the trace
// starts at (the last rising zero crossing from 2047 down to 512, else
// 1024), the gain (0.45 over the peak, the peak taken as at least 0.25) and
// the trace's 768 points over the well `r`.
struct Trace {
    float peak = 0;
    std::size_t trigger = 1024;
    float gain = 0.45f;
    std::vector<gui::Vec2> points;
};
Trace scope_trace(std::span<const float> samples, const gui::Rect& r);
// "peak -6.0 dB", or "silent" at a peak of 0.0001 or less.
std::string peak_text(float peak);
// The levels in dB (-90 .. 0) of 96 bands from 20 Hz to 20 kHz of a
// Hann-windowed transform of the copy (4096 samples, taken as 48 kHz): each
// band the largest bin it covers, a full-scale sine reading 0 dB.
Bands spectrum_bands(std::span<const float> samples);
// A frame's peak hold: each held level rises to the new one, else falls by
// 1.2 dB (at the -90 dB floor it alternates between -90 and -91.2).
void hold_bands(Bands& held, const Bands& now);

// The page: OSCILLOSCOPE and SPECTRUM side by side across `W` points, of
// the ring's copy (silence without a ring); asks for a frame every 30 ms.
void scope_page(gui::Ui& ui, const engine::ScopeRing* ring, std::uint64_t track, float W);

}  // namespace instrument_ui
