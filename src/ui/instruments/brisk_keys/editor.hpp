// The BriskKeys editor: a library bar and sound browser above a device frame
// of module boxes, the pictures those boxes show (the keyboard, hammer,
// partials, motion and room) and the value texts of its knobs.
//
// GUI thread only. The views read the display tables the engines publish
// after every block without a lock (a frame may mix two blocks) and keep
// nothing between frames; the editors change only the record they are
// handed and the two flags of their caller.
#pragma once

#include <cstdint>
#include <string>

#include "app/app.hpp"
#include "ui/gui/ui.hpp"
#include "ui/kit/sound_menu.hpp"
#include "ui/instruments/brisk_parts.hpp"

namespace briskkeys {
struct BriskKeysParams;
enum class Model : std::uint8_t;
}  // namespace briskkeys

namespace briskkeys_ui {

// The sound menu of the Brisk keys's user sound library.
const sound_menu::Kind& sounds();

void editor(app::App& a, gui::Ui& ui, briskkeys::BriskKeysParams& p, std::uint64_t track, bool& changed,
            bool& commit);
void keyboard(gui::Ui& ui, const gui::Rect& r, briskkeys::Model model);
void hammer_view(gui::Ui& ui, const gui::Rect& r, const briskkeys::BriskKeysParams& p);
void partials_view(gui::Ui& ui, const gui::Rect& r, const briskkeys::BriskKeysParams& p);
void motion_view(gui::Ui& ui, const gui::Rect& r, const briskkeys::BriskKeysParams& p);
void room_view(gui::Ui& ui, const gui::Rect& r, const briskkeys::BriskKeysParams& p);

std::string pickup_text(float v);
std::string hardness_text(float v);
std::string strike_text(float v);
std::string damper_text(float v);
std::string stretch_text(float v);
std::string lid_text(float v);
std::string tone_text(float v);
std::string size_text(float v);
// The titles of the model box and the partials box for a model.
const char* model_box_title(briskkeys::Model m);
const char* partials_box_title(briskkeys::Model m);

}  // namespace briskkeys_ui
