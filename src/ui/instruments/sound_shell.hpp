// The frame of the instrument editors whose sounds live in a sound library
// of their own: the library bar above the instrument, the sound browser that
// takes the instrument's place while it is open (with the shared sound menu
// on the user's sounds), the load, revert, save, rename and move that the
// bar, the browser and a sound's menu ask for, their outcome on the status
// line, and otherwise the instrument itself, in the device frame with its
// module boxes or standing on its own.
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
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "instruments/common/sound_library.hpp"
#include "ui/gui/ui.hpp"
#include "ui/kit/sound_menu.hpp"

namespace instrument_ui {

// The instrument's own items at the top of a sound's menu; true when the
// menu is to close.
using ShellMenu = bool (*)(gui::Ui&, const patchlib::Entry&, sound_menu::Cell&);

struct ShellKind {
    std::string_view browsing;  // the memory of the browsing flag ("bkx-browsing")
    bool per_track = true;      // the flag kept per track, else one for every editor of the kind
    // The device frame's header; without a badge the body stands on its own.
    std::string_view badge = {}, name = {}, tagline = {};
    gui::Rgba accent = {};
    std::string_view bar_text = {};  // the name a new sound's save form starts with; empty for the shown name
    std::span<const char* const> categories = {};
    std::string_view saved = {};             // "Saved BriskKeys sound "
    std::string_view default_category = {};  // the save form's category for a sound in none of `categories`
    float browser_height = 340;
};

struct ShellHooks {
    sound_library::Library* store = nullptr;  // the instrument's library
    std::string* patch = nullptr;             // the record's sound key
    std::function<bool()> edited;
    // Replaces the record by the sound's, keeping what the track keeps;
    // false when no sound has the key.
    std::function<bool(const std::string& key)> load;
    std::function<sound_library::Result(const std::string& name, const std::string& category)> save;
    ShellMenu menu = nullptr;
    std::function<std::string()> detail;  // the device header's detail line
    std::function<void(gui::Ui&)> body;
};

// The name the bar shows for a sound key: what follows its last "/", all of
// it without one, "New sound" for none.
std::string shown_name(std::string_view patch);

// One frame of the editor. `committed` is set by a load, revert, save or a
// rename of the current sound; the body's controls set their own flags.
void sound_shell(std::string& status, gui::Ui& ui, std::uint64_t track, const ShellKind& kind, const ShellHooks& hooks,
                 bool& committed);

// The shell over a typed library: `P` has `patch` and `detail()`; a loaded
// sound keeps the record's `volume_db` where it has one.
template <class P>
void typed_shell(std::string& status, gui::Ui& ui, std::uint64_t track, const ShellKind& kind,
                 sound_library::Sounds<P>& lib, P& record, bool& committed, ShellMenu menu,
                 const std::function<void(gui::Ui&)>& body) {
    ShellHooks h;
    h.store = &lib.store();
    h.patch = &record.patch;
    h.edited = [&] { return lib.edited(record); };
    h.load = [&](const std::string& key) {
        std::optional<P> found = lib.find(key);
        if (!found) return false;
        if constexpr (requires { record.volume_db; }) found->volume_db = record.volume_db;
        record = std::move(*found);
        return true;
    };
    h.save = [&](const std::string& name, const std::string& cat) { return lib.save(name, cat, record); };
    h.menu = menu;
    h.detail = [&] { return record.detail(); };
    h.body = body;
    sound_shell(status, ui, track, kind, h, committed);
}

}  // namespace instrument_ui
