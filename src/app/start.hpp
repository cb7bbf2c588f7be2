// The start screen ("Choose a Project"): its state while open, the songs and
// templates it lists, the recent-songs list of the settings, and what a
// choice does to the application. Drawing it belongs to the window layer.
//
// GUI thread only; allocates and reads folders and the settings.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "care/autosave.hpp"
#include "settings/settings.hpp"

namespace app {
class App;
}

namespace start {

using WallTime = std::chrono::system_clock::time_point;

// One song or template card.
struct Entry {
    std::string path;
    std::string name;                 // the file name without its last extension
    std::optional<WallTime> modified;  // none when it cannot be read
};
Entry entry_of(const std::string& path);

// What is selected: a built-in kind, a template or a song.
struct Pick {
    enum class What : std::uint8_t { Kind, Template, Song };
    What what = What::Kind;
    std::size_t kind = 0;
    std::string path;
    static Pick of_kind(std::size_t i) { return {What::Kind, i, {}}; }
    static Pick template_at(std::string p) { return {What::Template, 0, std::move(p)}; }
    static Pick song(std::string p) { return {What::Song, 0, std::move(p)}; }
    // Paths compare component by component.
    bool same(const Pick& o) const;
};

struct Kind {
    const char* name;
    const char* description;
};
inline constexpr std::array<Kind, 4> KINDS{{
    {"Empty Project", "No tracks: start from nothing"},
    {"Recording", "Four audio tracks, ready to record"},
    {"Songwriter", "Drums, bass, keys, guitar and two vocal tracks"},
    {"Electronic", "Drum machine, party synth, northern-lights pad and a synth"},
}};

// The state of the open start screen.
struct Chooser {
    Pick pick;
    std::vector<Entry> songs;
    std::vector<Entry> templates;
    double bpm = 120.0;
    std::uint32_t beats = 4;
    std::uint8_t page = 0;  // 0 New Project, 1 Recent, 2 My Templates
    bool at_start = false;  // opened by start-up: the hint to turn it off shows
    // The cards' pictures: project path to texture, none when it could not
    // be read (looked up once per opening).
    std::map<std::string, std::optional<std::uint64_t>> thumbs;
    // The template whose deletion waits for the user's answer.
    std::optional<std::string> confirm_delete;
    // "Open an existing project…" asked for the project file dialog: it
    // stands over the screen, which takes no input, until it is answered.
    bool asking_file = false;
    // The file the dialog picked, opened by the screen in its next pass.
    std::optional<std::string> file_picked;
};

// What the user asked for in one frame of the window.
struct Requests {
    std::optional<Pick> choice;
    std::optional<std::string> picked;  // a project file picked in the file dialog or dropped
    bool close = false;
    bool open_other = false;  // "Open an existing project…"
    bool restore = false;
    bool discard = false;
};

// ~/Music/Tundrel Studio Pro Songs, and the templates folder
// ~/Music/Tundrel Studio Pro/Templates (relative without HOME); not created.
std::string songs_dir();
std::string templates_dir();
// The templates, sorted by lower-cased name.
std::vector<Entry> list_templates();
// Whether two paths name the same components ("/a//b" and "/a/b" do).
bool same_path(const std::string& a, const std::string& b);
// Whether the path lies inside the folder, component by component.
bool inside(const std::string& path, const std::string& dir);

// Puts a saved or opened song first in the settings' recent list (at most
// 40, no repeats); songs inside the templates folder are not recorded.
void note_recent(app::Settings& settings, const std::string& path);

// Opens (or rebuilds) the start screen.
void open(app::App& a, bool at_start);
// Opens it on the new-project page (`recent` false) or on the recent songs.
void open_on(app::App& a, bool recent);
// The selection a page starts with.
Pick first_pick(const Chooser& c, std::uint8_t page);
// Start-up: opens the start screen unless a scripted run or the settings
// say otherwise; a new project from the default template first when set.
void at_startup(app::App& a);

// "just now", "5 minutes ago", "3 hours ago", "2 days ago"; empty for no time.
std::string ago(std::optional<WallTime> t, WallTime now = std::chrono::system_clock::now());
// The line of an autosave offer on the start screen.
std::string offer_text(const autosave::Found& f, WallTime now = std::chrono::system_clock::now());

// A new untitled project of a built-in kind with that tempo and time signature.
void new_from_kind(app::App& a, std::size_t kind, double bpm, std::uint32_t beats);
// Carries out one frame's requests for the open chooser `c` (taken out of
// the application): restores or discards an autosave, asks for the project
// file dialog, starts the chosen project, or keeps the screen open. True
// when the screen stays open (the chooser is put back).
bool finish(app::App& a, Chooser c, const Requests& r);

}  // namespace start
