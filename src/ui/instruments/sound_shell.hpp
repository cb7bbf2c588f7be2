// The shell of the instrument editors whose sounds live in a sound library
// of their own: the library bar above the instrument, the sound browser that
// takes the instrument panel's place while it is open, the load, revert,
// save, rename and move that the bar, the browser and a sound's menu ask
// for, their outcome on the status line, and otherwise the device frame
// with the instrument's module boxes.
//
// What sets one instrument apart is a `ShellKind` (its texts, accent and
// categories) and its `ShellHooks` (its library and record); `typed_shell`
// fills the hooks from a typed sound library and record.
//
// GUI thread only. The browsing flag lives in the context's temporary
// memory; the library's file operations run inside the frame.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "instruments/common/sound_library.hpp"
#include "ui/gui/ui.hpp"
#include "ui/kit/sound_menu.hpp"

namespace instrument_ui {

struct ShellKind {
    std::string_view browsing;  // the memory of the browsing flag ("bkx-browsing")
    bool per_track = true;      // the flag kept per track, else one for every editor of the kind
    std::string_view badge, name, tagline;
    gui::Rgba accent;
    std::string_view bar_text;  // the name a new sound's save form starts with
    std::span<const char* const> categories;
    std::string_view saved;  // "Saved BriskKeys sound "
};

struct ShellHooks {
    std::string* patch = nullptr;  // the record's sound key
    std::function<std::shared_ptr<const patchlib::Lib>()> library;
    std::function<bool()> edited;
    // Replaces the record by the sound's, keeping its output level; false
    // when no sound has the key.
    std::function<bool(const std::string& key)> load;
    std::function<sound_library::Result(const std::string& name, const std::string& category)> save;
    std::function<sound_library::Result(const sound_menu::Request&)> rename;
    std::function<void(const std::string& path)> remove;
    std::function<bool(gui::Ui&, const patchlib::Entry&, sound_menu::Cell&)> menu;
    std::function<std::string()> detail;
    std::function<void(gui::Ui&)> body;  // the module rows
};

// The name the bar shows for a sound key: what follows its last "/", all of
// it without one, "New sound" for none.
std::string shown_name(std::string_view patch);

// One frame of the editor. `committed` is set by a load, revert, save or a
// rename of the current sound; the body's controls set their own flags.
void sound_shell(app::App& a, gui::Ui& ui, std::uint64_t track, const ShellKind& kind, const ShellHooks& hooks,
                 bool& committed);

// The shell over a typed library: `P` has `patch`, `volume_db` and `detail()`.
template <class P>
void typed_shell(app::App& a, gui::Ui& ui, std::uint64_t track, const ShellKind& kind, sound_library::Sounds<P>& lib,
                 P& record, bool& committed,
                 const std::function<bool(gui::Ui&, const patchlib::Entry&, sound_menu::Cell&)>& menu,
                 const std::function<void(gui::Ui&)>& body) {
    ShellHooks h;
    h.patch = &record.patch;
    h.library = [&lib] { return lib.library(); };
    h.edited = [&] { return lib.edited(record); };
    h.load = [&](const std::string& key) {
        std::optional<P> found = lib.find(key);
        if (!found) return false;
        found->volume_db = record.volume_db;
        record = std::move(*found);
        return true;
    };
    h.save = [&](const std::string& name, const std::string& cat) { return lib.save(name, cat, record); };
    h.rename = [&](const sound_menu::Request& r) { return lib.rename(r.key, r.name, r.category); };
    h.remove = [&lib](const std::string& path) {
        lib.remove(path);
        lib.refresh();
    };
    h.menu = menu;
    h.detail = [&] { return record.detail(); };
    h.body = body;
    sound_shell(a, ui, track, kind, h, committed);
}

}  // namespace instrument_ui
