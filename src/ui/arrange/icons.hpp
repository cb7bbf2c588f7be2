// Track icons: the white pictogram of each kind on a rounded tile in the
// track's colour, drawn as vectors at any size, and the clickable icon of a
// header or strip that opens the picker of kinds below it.
//
// GUI thread only (headers and strips, once per frame); allocates.
#pragma once

#include <cstdint>
#include <string>

#include "app/app.hpp"
#include "arrange/trackicon.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui {
class Toolkit;
}

namespace ui::arrange {

// Paints the tile and the pictogram of `kind` into `r`; `tile` is the
// tile's colour as shown.
void draw_icon(const gui::Painter& p, const gui::Rect& r, trackicon::TrackIcon kind, gui::Rgba tile);

// The kind a track shows: its own, or the one its instrument gives.
trackicon::TrackIcon shown_icon(const model::Track& t);

// The kinds the picker offers, in its order.
inline constexpr trackicon::TrackIcon PICKER_ORDER[15] = {
    trackicon::TrackIcon::Note,   trackicon::TrackIcon::Wave,    trackicon::TrackIcon::Keys,    trackicon::TrackIcon::Synth,
    trackicon::TrackIcon::Organ,  trackicon::TrackIcon::Drums,   trackicon::TrackIcon::Pads,    trackicon::TrackIcon::Bass,
    trackicon::TrackIcon::Guitar, trackicon::TrackIcon::Mic,     trackicon::TrackIcon::Strings, trackicon::TrackIcon::Brass,
    trackicon::TrackIcon::Pad,    trackicon::TrackIcon::Sampler, trackicon::TrackIcon::Fx};

// The clickable icon of the track at `index` over `r` (the header passes
// the salt "header", the mixer strip "mixer"): a click opens or closes its
// picker below it; a pick is committed at once. True when the icon changed
// in this frame. Nothing is drawn for an index outside the tracks.
bool icon_button(app::App& a, gui::Ui& ui, const theme::Theme& t, const gui::Rect& r, std::size_t index,
                 const std::string& salt);

// The picker of the track at `index`, when open, drawn above the panels
// with the toolkit (the frame's popup pass calls it).
bool icon_pickers(app::App& a, gui::Context& ctx, Toolkit& kit, const theme::Theme& t);

// Whether a picker is open.
bool picker_open(gui::Context& ctx);

}  // namespace ui::arrange
