// Templates from the open song and from the start screen: the file name of
// a typed template name, the save-as-template form and its write, the
// default template, and deleting a template (to the desktop's trash).
//
// GUI thread only; allocates and writes files. Opening a folder starts the
// desktop's opener and a detached thread that only reaps it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/start.hpp"
#include "model/model.hpp"

namespace app {
class App;
}

namespace start {

// The save-as-template dialog's state while it is open.
struct TemplateForm {
    std::string name;          // as typed
    bool everything = false;   // the song's regions too, not only its tracks
    bool use_for_new = false;  // becomes the default template
};

// The name trimmed of white space (Unicode White_Space).
std::string trimmed(const std::string& s);
// The template file of a typed name: trimmed, "/", ":" and "\" made "-",
// ".tdl" appended, in the templates folder.
std::string template_path(const std::string& typed_name);
// Clips on every track (audio and MIDI).
std::size_t region_count(const model::Project& p);
// "Everything, with the song's N region(s) (audio and MIDI)".
std::string everything_text(std::size_t regions);

// Opens the dialog: the project's name, or "My template" for an untitled one.
void open_save_template(app::App& a);
// The template the form describes, made from a copy of the open project:
// tracks only (no clips, no freezes, no sources) or everything (relative
// source paths made absolute against the song's folder); no track armed;
// named after the file.
model::Project template_of(const model::Project& song, const std::optional<std::string>& song_path,
                           const TemplateForm& form, const std::string& file);
// Writes the template (hosted plug-ins' states first) into the templates
// folder, replacing one of the same name, and makes it the default when
// asked. The error text, empty when written.
std::string write_template(app::App& a, const TemplateForm& form);
// One frame's outcome of the dialog: Cancel drops the form, "Save template"
// writes it and reports in the status line (asking for the template's
// picture), anything else keeps the dialog open.
void finish_template_dialog(app::App& a, TemplateForm form, bool save, bool cancel);

// ---- the template menu of the start screen

// "Use for new projects" / "Stop using for new projects".
void toggle_default(app::App& a, const std::string& path);
// Moves a file to the desktop's trash (the freedesktop.org trash folder in
// the data folder), else deletes it. The error text, empty when gone.
std::string trash(const std::string& path);
// Shows the folder of a file in the desktop's file manager (not waited for).
void reveal(const std::string& path);
// Shows a folder in the desktop's file browser (not waited for; a failure is ignored).
void open_folder(const std::string& folder);
// Deletes a template from the open start screen: to the trash, no longer
// the default, its picture gone, the list read again, the selection back
// to "Empty Project" when it was this one. The picture's texture it held,
// for the window to release.
std::optional<std::uint64_t> delete_template(app::App& a, Chooser& c, const std::string& path);

}  // namespace start
