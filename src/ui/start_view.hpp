// The start screen ("Choose a Project"), drawn over the main window while
// the application holds a chooser.
//
// GUI thread only (the frame loop); allocates.
#pragma once

#include "app/app.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui {

// One frame of the start screen: draws it (its template menu and the
// delete confirmation through the toolkit) and carries out what was asked.
void start_window(app::App& app, gui::Ui& ui, const theme::Theme& t, Toolkit& kit);
// One frame of the save-as-template dialog while the application holds its form.
void template_dialog(app::App& app, Toolkit& kit, const theme::Theme& t);

// One card: the picture area (the project's picture, else a placeholder
// drawing) with the name and the subtitle under it. `kind` is the built-in
// kind for kind cards, none for songs and templates.
gui::Response start_card(gui::Ui& ui, const theme::Theme& t, const std::string& name, const std::string& subtitle,
                         std::optional<std::size_t> kind, bool selected, const std::string& key,
                         std::optional<gui::TextureId> picture = std::nullopt);
// The part of a picture of `width` x `height` a card shows (uv): measured
// from the top left, the card's aspect, the whole of one side.
gui::Rect card_uv(int width, int height);

}  // namespace ui
