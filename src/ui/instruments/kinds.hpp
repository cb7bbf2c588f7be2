// The instrument kinds' GUI entries: which editor the instrument panel
// draws for a track of the kind. The one list of the entries is
// `ui/instruments/kinds.cpp`; the panel looks the track's kind up there
// instead of naming kinds.
//
// Any thread may read the entries: they are constants. `Registered` adds
// an entry the list does not name (a test's kind) while the program starts,
// before anything looks a kind up; nothing adds one after that.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace app {
class App;
}
namespace gui {
class Ui;
}
namespace instrument {
struct Instrument;
}
namespace sound_menu {
struct Kind;
}

namespace instrument_ui {

struct KindUi {
    // The kind's name in files, as its engine entry names it ("Ferrovox").
    const char* kind = "";
    // Whether the instrument plays the kind's typed record (its own or the
    // kind's default); one kept as read shows no kit editor.
    bool (*holds)(const instrument::Instrument& inst) = nullptr;
    // The editor built on the panel kit, run in the skinned look on the
    // copy `work` of the track's record: sets `changed` in every frame a
    // control moves and `finished` when a gesture ends. False when `work`
    // holds no record of the kind.
    bool (*kit)(app::App& a, gui::Ui& ui, instrument::Instrument& work, std::uint64_t track, bool& changed,
                bool& finished) = nullptr;
    // The panel writes the track into the engine's observed-track slot
    // before the editor runs, so the engine keeps its held keys (and a
    // Ferrovox track's scope ring) for the editor's displays.
    bool shows_track = false;
    // Run in the skinned look of the current panel finish; an editor that
    // draws its own look is neither run in it nor set up for it.
    bool skinned = true;
    // An editor of its own, which changes the project itself (the emulated
    // machines' windows); drawn in place of a kit editor.
    void (*window)(app::App& a, gui::Ui& ui, std::uint64_t track) = nullptr;
    // A hosted plug-in: the panel shows its running instance's parameters.
    bool hosted = false;
    // Hardware played over MIDI: the panel shows its controller values.
    bool external = false;
    // A sound file dropped on its floating window loads into it.
    bool takes_dropped_samples = false;
    // Its pads are named by the notes that play them where lists show them
    // (a side-chain key's pad: "Kick (C1)").
    bool pads_by_note = false;
    // The scripted picture of the editor at a fixed moment: the view's name
    // ("ringmoss"; with "-playing" while a chord plays) and what draws it.
    const char* view = nullptr;
    void (*gallery)(gui::Ui& ui, app::App& a, bool playing) = nullptr;
    // The floating window's size before its editor is first measured, and
    // how many times that size the window opens at a zoom of 1; a width of
    // 0: the size is learned when the editor is first shown.
    float window_w = 0, window_h = 0, window_factor = 1.0f;
    // The sound menu of its user sound library: the memory of its typed
    // names and the categories "Move to" offers; null: it has no such menu.
    const sound_menu::Kind& (*sound_menu)() = nullptr;
};

// Every entry: the list's, then those registered, in the order they were.
std::span<const KindUi* const> kind_uis();
// The entry of the kind of that name in files; null for a name no entry has.
const KindUi* kind_ui(std::string_view kind);

// Whether the kind of that name is a hosted plug-in; hardware played over
// MIDI; a sampler that takes dropped sound files; a kit whose pads are
// named by note.
bool hosted(std::string_view kind);
bool external(std::string_view kind);
bool takes_dropped_samples(std::string_view kind);
bool pads_by_note(std::string_view kind);

// The kind whose scripted picture the view `view` names, and whether the
// view asks for it while a chord plays; none for a view no kind names.
struct Pictured {
    const KindUi* kind = nullptr;
    bool playing = false;
};
Pictured view_of(std::string_view view);

// The sound menu of the kind of that name; null for a kind without one.
const sound_menu::Kind* sound_menu_of(std::string_view kind);

// Adds `entry` to the entries while the program starts: a namespace-scope
// object of this type in the file that defines the entry. The entries'
// window sizes are told to the floating windows' memory as they are added.
struct Registered {
    explicit Registered(const KindUi& entry);
};

}  // namespace instrument_ui
