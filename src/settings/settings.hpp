// The user's settings: one record kept between runs, and its text form.
//
// The record is a plain value owned by the application; panels change its
// fields in place. It is stored as one text under the key "settings" in the
// program's named storage, in a compact record notation: records
// "(key:value,...)", lists "[...]", pairs "(a,b)", "Some(x)"/"None", bare
// enumeration names, quoted texts with escapes and floats in their shortest
// decimal form.
//
// GUI thread (and start-up, before the window); allocates and reads or writes
// the named storage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/export_prefs.hpp"

namespace prefs {

enum class PairMode : std::uint8_t { Mono, Stereo, Both };

// Channel names and stereo pairs of one side of an audio interface.
struct Side {
    std::vector<std::string> names;
    std::vector<PairMode> pairs;
    std::vector<std::string> pair_names;
    bool operator==(const Side&) const = default;
    // n blank names with ceil(n/2) pairs used both ways and no stereo names
    // (settings/io_names.cpp, like the two below).
    static Side with(std::size_t n);
    // The stereo name of the pair starting at channel c: its own name, else
    // the two channel names joined by " / " (or the one that is set).
    std::optional<std::string> pair_name(std::size_t c) const;
};

// Channel names of one audio interface.
struct IoTemplate {
    std::string name;
    std::string device;
    Side inputs;
    Side outputs;
    bool operator==(const IoTemplate&) const = default;
    // The device text, trimmed, is part of the device name (case folded).
    bool matches(std::string_view device_name) const;
};

// Per-port MIDI choices.
struct MidiPref {
    std::string name;
    std::string alias;
    bool off = false;
    bool output = false;
    bool operator==(const MidiPref&) const = default;
};

}  // namespace prefs

namespace arrange_tools {
enum class DragMode : std::uint8_t { NoOverlap, XFade, ShuffleR, ShuffleL };
}

namespace app {

enum class Snap : std::uint8_t { Off, Auto, Bar, Beat, Eighth, Sixteenth };
enum class PluginWindows : std::uint8_t { Integrated, Floating };
// The gesture that turns one dropped sample into an array of repeats.
enum class Style : std::uint8_t { Trackpad, Mouse, Off };

using Path = std::string;  // a file path, UTF-8 when it is to be stored

struct Settings {
    std::optional<Path> start_song;
    float header_w = 0;
    bool mixer_window = false;
    bool remote_no_code = false;
    bool remote_on = false;
    std::string remote_token;
    // The network the tablet remote listens on: one of this computer's IPv4
    // addresses, or empty for every network.
    std::string remote_address;
    std::optional<Path> browser_root;
    std::optional<std::string> output;
    std::optional<Snap> snap;
    std::optional<std::string> input;
    bool hide_browser = false;
    bool show_side_inspector = false;
    bool no_audition = false;
    std::vector<Path> favorites;
    std::optional<Path> browser_dir;
    // The last export's choices; none until the first export.
    std::optional<exporter::Prefs> export_prefs;
    PluginWindows plugin_windows = PluginWindows::Integrated;
    bool no_crash_prompt = false;
    std::optional<float> dock_zoom;
    std::optional<float> dock_fx_zoom;
    float window_zoom = 0;
    std::vector<prefs::IoTemplate> io_templates;
    std::vector<std::pair<std::string, std::string>> io_assign;
    std::vector<prefs::MidiPref> midi;
    std::string theme;
    bool rec_replace = false;
    bool multi_arm = false;
    bool play_from_locator = false;
    bool play_from_loop = false;
    bool no_auto_warp = false;
    Style drop_array = Style::Trackpad;
    arrange_tools::DragMode drag_mode = arrange_tools::DragMode::NoOverlap;
    bool kit_samples_fav = false;
    float wave_zoom = 0;
    bool no_overview = false;
    std::string kestrin_rom;
    std::string kestirin_rom;
    float bounce_latency_ms = 0;
    std::uint8_t ferrovox_theme = 0;
    std::string ferrovox_finish;
    std::vector<std::pair<std::string, std::string>> gear_roms;
    bool rom_ack = false;
    std::vector<Path> recent;
    std::optional<Path> default_template;
    bool no_start_menu = false;
    bool controller_off = false;
    std::uint8_t controller_takeover = 0;
    float tempo_h = 0;
    float ui_scale = 0;
    std::vector<std::pair<std::string, float>> editor_zoom;

    // Field-wise; floats compare by value.
    bool operator==(const Settings&) const = default;
};

// The record's text; nothing when a path in it is not UTF-8 (`error` then
// holds "path contains invalid UTF-8 characters").
std::optional<std::string> settings_text(const Settings& s, std::string* error = nullptr);
// Reads the text of a record; nothing when it is not a complete, well-formed
// record (`error` says why, for the developers' log).
std::optional<Settings> parse_settings(std::string_view text, std::string* error = nullptr);

// Values of the notation, exposed for other stored records.
void append_float(std::string& out, float v);
void append_text(std::string& out, std::string_view v);

// Start-up values derived from the record.
float header_width(const Settings& s);  // 214 unless set, clamped to 190..520
float tempo_height(const Settings& s);  // 54 unless set, clamped to 40..360
float ui_scale(const Settings& s);      // 1 unless set, clamped to 0.5..3

// ------------------------------------------------------------ the storage

// The program's per-user data folder: $XDG_DATA_HOME/tundrel-studio-pro, or
// ~/.local/share/tundrel-studio-pro (a relative path when HOME is unset).
std::string data_dir();

// Named texts kept between runs in one file (a JSON object of key to text).
// Every change rewrites the whole file through a ".tmp" name moved over it,
// so a crash while saving leaves the previous file whole.
class Storage {
public:
    explicit Storage(std::string file);
    // The storage in the data folder; creates the folder.
    static std::optional<Storage> open_default();

    const std::string& file() const { return file_; }
    // The text under `key`; nothing when the file or the key is missing or
    // the file cannot be read.
    std::optional<std::string> get(const std::string& key) const;
    // Sets one key, keeping the others. Returns the error text, empty when
    // stored; on failure the file is left as it was.
    std::string set(const std::string& key, const std::string& value);

private:
    std::vector<std::pair<std::string, std::string>> load() const;
    std::string file_;
};

std::optional<Settings> read_settings(const Storage& storage);
// Leaves the stored text as it was when the record cannot be written.
void store_settings(Storage& storage, const Settings& s);
// True when a variable whose name begins with "TDL_" is set: such runs
// (scripted views, tests) never write the settings nor autosave.
bool scripted_run();
// The save hook: stores the record unless this is a scripted run.
void save_settings(Storage& storage, const Settings& s);

}  // namespace app
