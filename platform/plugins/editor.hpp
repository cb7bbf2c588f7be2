// A hosted plug-in's own editor on Linux: its X11 user interface, loaded
// through suil into a top-level window of the studio's. Plug-ins whose
// editors are written for another toolkit (GTK, Qt) have none here.
//
// Thread rule: everything here runs on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <lv2/urid/urid.h>

namespace platform::plugins {

// What an instance tells the editor it opens.
struct EditorSource {
    std::string name;  // the plug-in's name, for messages
    std::string plugin_uri, ui_uri, ui_type_uri, bundle_path, binary_path;
    void* lv2_handle = nullptr;                              // the running plug-in (instance access)
    const void* (*extension_data)(const char*) = nullptr;    // its extension data (data access)
    LV2_URID_Map* map = nullptr;
    LV2_URID_Unmap* unmap = nullptr;
    std::vector<std::uint32_t> controls;                    // control port indices, inputs and outputs
    std::function<float(std::uint32_t)> read;               // a control port's value
    std::function<void(std::uint32_t, float)> write;        // the editor moved a control input
    std::function<std::uint32_t(const char*)> index_of;     // a port's index by symbol (UINT32_MAX: none)
};

// A picture of a window: 8-bit RGBA rows, top to bottom.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// A key pressed or let go in an editor's window while it had the keyboard:
// letters as their capital ASCII codes, ';' and ' ' as themselves (the keys
// the studio plays notes and changes octaves with).
struct KeyStroke {
    char key = 0;
    bool down = true;
    bool repeat = false;  // held down: the system's repeat
    bool operator==(const KeyStroke&) const = default;
};

class Editor {
public:
    // Makes the editor in a window of its own with the title, not shown
    // yet. None, with the reason, when no display can be opened or the
    // plug-in's editor will not start.
    static std::unique_ptr<Editor> open(const EditorSource& source, const std::string& title, std::string& error);
    virtual ~Editor() = default;

    // Once per frame: the window's events (its close button hides it), the
    // editor's own idle work, and control values that changed elsewhere.
    virtual void idle() = 0;
    virtual void set_title(const std::string& title) = 0;
    virtual void show() = 0;  // shows the window of its own, brought to the front
    virtual void hide() = 0;
    // Shown in a window of its own (not while it lies inside another).
    virtual bool visible() const = 0;
    // Puts the editor inside `parent`, an X11 window of the same display,
    // with its top left at (x, y) pixels, and shows it there; false when
    // the parent does not exist. `show()` takes it out into a window of its
    // own again, `hide()` hides it where it is.
    virtual bool embed(std::uintptr_t parent, int x, int y) = 0;
    // The window it lies in while embedded and shown (0: none).
    virtual std::uintptr_t embedded() const = 0;
    // Its own X11 window (the one placed inside another).
    virtual std::uintptr_t window() const = 0;
    // The keys its window took since the last call, in order.
    virtual std::vector<KeyStroke> take_keys() = 0;
    // The editor's size in pixels.
    virtual std::pair<int, int> size() const = 0;
    // What the window shows now (width 0 when it cannot be read).
    virtual Picture capture() = 0;
};

// Whether suil can put an editor of this type into an X11 window.
bool editor_type_supported(const char* ui_type_uri);

}  // namespace platform::plugins
