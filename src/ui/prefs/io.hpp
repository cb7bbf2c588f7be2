// Channel names of audio interfaces in the program: the input and output
// lists of the devices in use with their labels, the Names row of the Audio
// page, the I/O names page with its template editor and channel grids, and
// the I/O names file behind its Export… and Import… buttons.
//
// GUI thread only; every function reads the settings and device lists
// afresh (nothing caches a template). The file chooser is asked without
// waiting; the file is read or written right after it answers. Allocates.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "settings/io_names.hpp"
#include "ui/themes.hpp"

namespace ui {
class Toolkit;
}

namespace ui::prefs {

// The I/O names page's own state: the template shown, and the chooser of
// Export… or Import… while it is asked.
struct IoPage {
    std::size_t selected = 0;
    bool use_portal = true;  // tests and scripted runs use our own chooser
    struct File;
    std::shared_ptr<File> file;
};

// The channel count of the input device in use (the open stream's wins; at
// least one), its inputs, and the label of a stored input choice.
std::size_t input_count(const app::App& a);
// The names given to the inputs of the device in use (none without a template).
const ::prefs::Side& input_side(const app::App& a);
std::vector<::prefs::IoChoice> input_choices(const app::App& a);
std::string input_label(const app::App& a, std::uint8_t ch, bool stereo);
// The outputs of the output device in use (at most 64), and the label of a
// stored hardware output.
std::vector<::prefs::IoChoice> output_choices(const app::App& a);
std::string hw_label(const app::App& a, const model::HwOut& out);

// Adds a template made for device `d` (its channel counts from the device
// lists) and shows it on the page.
void new_from_device(app::App& a, IoPage& page, const std::string& d);

// The Names row of a device on the Audio page (side 0 output, 1 input);
// nothing for an empty name.
void names_for(app::App& a, Toolkit& kit, const theme::Theme& t, IoPage& page, const std::string& d, int side);
// The I/O names page.
void names(app::App& a, Toolkit& kit, const theme::Theme& t, IoPage& page);
// The channel grid of one side of a template; `salt` "in" names inputs.
void side_editor(Toolkit& kit, const theme::Theme& t, const std::string& title, const std::string& salt, ::prefs::Side& side);

// The chooser of Export… or Import…, while asked; true while it shows.
bool io_file(app::App& a, Toolkit& kit, const theme::Theme& t, IoPage& page);
// What the two do with the chosen path (status line, templates).
void export_to(app::App& a, const ::prefs::IoTemplate& t, const std::string& path);
void import_from(app::App& a, IoPage& page, const std::string& path);

}  // namespace ui::prefs
