// The sampler editors' views: the Plyra sample display with its start, end
// and loop markers dragged by the pointer over a time grid; the drop zone
// for one audio file from the sample browser; the name plate with its
// stepping arrows; the key strip around the root key; the velocity curves;
// and the small texts they and the sampler boxes share.
//
// GUI thread only; the grabbed marker lives in the context's memory from
// drag start to drag stop, nothing else outlives the frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/plyra/params.hpp"
#include "model/model.hpp"
#include "ui/gui/ui.hpp"
#include "ui/studio.hpp"

namespace instrument_ui {

// The painters' canvas of a region (the kit's plain theme), and the current
// finish's screen colour.
studio::Canvas panel_canvas(gui::Ui& ui);
gui::Rgba screen_colour();
// The ground of a menu or list open over a panel: a shadow and a well.
void popup_ground(gui::Ui& ui, const gui::Rect& r);

// "250 ms" below a second, else "1.50 s".
std::string secs(float v);
// "440 Hz" below 1000, else "2.5k".
std::string hz(float v);
// "C3" for 60 (octave note / 12 - 2).
std::string note_name(int note);
// "+0.00 st".
std::string semis_fine(float v);
// "+0.0 dB".
std::string db(float v);
// "40%".
std::string pct(float v);

// The grid step of a sample `length` seconds long: the first of 0.01 .. 30 s
// giving at most 12 ticks, else 60 s.
double grid_step(double length);
// The marker a drag grabs at pointer x (0 start, 1 end, 2 loop start, 3 loop
// end): loop points in the upper half while the loop is on; the nearer of
// the pair, the first on a tie.
int grab_marker(const sampler::SamplerParams& p, const gui::Rect& r, gui::Vec2 pointer);

void sample_editor(gui::Ui& ui, const gui::Rect& rect, const gui::Response& response, sampler::SamplerParams& p,
                   const model::Audio* sample, float rate, std::uint64_t track, bool& changed, bool& finished);

// The path of a sample from the browser released on `over` this frame; the
// zone is outlined while one is dragged over it. Files dropped from the
// desktop are the main window's and the floating windows' to place.
// It also leaves the zone, as it shows on the context's screen, among the
// context's sample zones for `track` (and `pad`, for one pad of a kit).
std::optional<std::string> sample_drop(gui::Ui& ui, const gui::Response& over, std::uint64_t track,
                                       std::optional<std::uint8_t> pad = std::nullopt);

// The sample drop zones a context's last frame drew (none when that frame
// drew none), in the order drawn: a floating editor's window finds through
// them where a file let go over it goes.
struct SampleZone {
    gui::Rect rect;  // in the context's points
    std::uint64_t track = 0;
    std::optional<std::uint8_t> pad;
};
const std::vector<SampleZone>& sample_zones(gui::Context& ctx);
void clear_sample_zones(gui::Context& ctx);

struct NameStep {
    int step = 0;  // -1, +1 or 0
    bool clicked = false;
};
NameStep name_display(gui::Ui& ui, std::string_view id, std::string_view label, std::string_view name, std::string_view info,
                      bool arrows, float width);

// The first note of the 60-key strip around `root`.
int strip_first_note(int root);
void keyboard_strip(gui::Ui& ui, int root, gui::Vec2 size, float tune);
void velocity_view(gui::Ui& ui, gui::Vec2 size, float vel_amp, float vel_filter, float vel_start);

}  // namespace instrument_ui
