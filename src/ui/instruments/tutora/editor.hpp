// The Tutora multisampler's editor: the device frame with the library bar,
// the loading and articulation display and the OPEN, NEW, SAMPLE, SHOW and
// UNEDIT keys in its header; in the body the library page (browser and the
// free instruments to download), the build view of a folder of samples,
// the sampling view of a guided recording session, or the instrument page
// of module boxes (MAPPING with its zone map, the selected zone's waveform
// and settings, envelopes, filter, LFO, dynamics and output). Beside it the
// views those boxes draw through and the rules that feed them, each a
// function of its inputs so that it can be checked on its own.
//
// GUI thread only. The program comes from the shared program cache (its
// loader runs on "tutora-load"); a build's analysis runs on "tutora-build"
// and a download on a thread of its own, both read under their locks and
// never waited for. The editor's state lives in the context's temporary
// memory under ids made from a text and the track's id.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/app.hpp"
#include "instruments/common/patchlib.hpp"
#include "instruments/tutora/cache.hpp"
#include "instruments/tutora/params.hpp"
#include "soundfont/program.hpp"
#include "tutora/downloads.hpp"
#include "tutora/library.hpp"
#include "tutora/presets.hpp"
#include "tutora/tutora_build.hpp"
#include "ui/gui/ui.hpp"
#include "ui/instruments/library.hpp"
#include "ui/kit/text.hpp"

namespace ui {
class Toolkit;
}
namespace theme {
struct Theme;
}

namespace tutora_capture {
struct Session;
struct Settings;
}  // namespace tutora_capture

namespace tutora_ui {

inline constexpr gui::Rgba ACCENT{230, 190, 120, 255};
inline constexpr float PAGE_W = 1300, PAGE_H = 586;

// ------------------------------------------------------------ what the editor works out each frame

// One key switch: its key and what it is called.
using Articulation = std::pair<std::uint8_t, std::string>;
// The program's key switches by key, each with the first label given
// ("Articulation " and the key's name when none is).
std::vector<Articulation> articulations(const tutora_map::Program* program);
// The articulation in force: the playing one (`live` >= 0), else the picked
// one (`pick` >= 0), else the first of the list.
std::optional<std::uint8_t> current_articulation(std::int32_t live, std::int32_t pick, const std::vector<Articulation>& list);

// The position of the current articulation in the list (0 when it is none
// of them), and the key an arrow of the display steps to (wrapping).
std::size_t articulation_position(const std::vector<Articulation>& list, std::optional<std::uint8_t> current);
std::uint8_t stepped_articulation(const std::vector<Articulation>& list, std::optional<std::uint8_t> current, int step);

// Velocity layers: distinct (lovel, hivel) pairs of the attack regions.
std::size_t layer_count(const tutora_map::Program& program);
// Sample memory in whole megabytes (2 bytes a point).
std::uint64_t sample_mb(const tutora_map::Program& program);
// "N SAMPLES · L LAYERS[ · R× ROUND ROBIN][ · K RELEASE ZONES] · M MB".
std::string info_line(const tutora_map::Program& program);

// The keys the zone map shows: whole octaves, at least six where the
// keyboard allows; 36..96 without regions.
struct KeyRange {
    std::uint8_t lo = 36, hi = 96;
    bool operator==(const KeyRange&) const = default;
};
KeyRange key_range(const tutora_map::Program& program);

// One rectangle of the zone map.
struct MapZone {
    std::size_t region = 0;
    std::uint8_t lokey = 0, hikey = 127, lovel = 0, hivel = 127, root = 60;
    bool sounding = false, selected = false, edited = false;
};
// The zones of the attack regions in play under the current articulation,
// one per distinct rectangle, and the keys they cover.
std::vector<MapZone> map_zones(const tutora_map::Program& program, std::optional<std::uint8_t> articulation,
                               const std::vector<std::uint32_t>& sounding, std::optional<std::size_t> selected,
                               const tutora::TutoraParams& settings, std::bitset<128>& mapped);

// The browser's list: the library's files and SoundFont presets, then the
// user's presets under "My presets".
patchlib::Lib library_list(const std::vector<Entry>& entries, const std::vector<Preset>& presets);
// The library key of the settings: "preset:" and the preset's id, else the
// program key.
std::string current_key(const tutora::TutoraParams& settings);
// The settings differ from the preset they name (its name and key-switch
// counter aside).
bool edited(const tutora::TutoraParams& settings, const std::vector<Preset>& presets);

// Knob texts of the Tutora boxes.
std::string pan_text(float v);         // "C", "L50", "R30"
std::string cents_text(float v);       // "+12 ct"
std::string factor_text(float v);      // "1.00×"
std::string curve_text(float v);       // "linear", "soft", "hard"
std::string tone_text(float v);        // "flat", "darker", "brighter"
std::string transpose_text(float v);   // "+7 st"
std::string bend_text(float v);        // "2 st"
// Two cycles of the LFO shape at x in 0..1.
float lfo_shape(std::uint8_t shape, float x);

// ------------------------------------------------------------ views

// The lines of `text` that fit `width` points at `size` (the kit's).
using kit::wrap;

struct MapResult {
    struct Empty {};
    struct Zone {
        std::size_t region = 0;
    };
    std::optional<std::size_t> hovered;
    std::variant<std::monostate, Empty, Zone> click;
    std::optional<std::uint8_t> clicked_key;
};
// The zone under `point` in a plot of keys lo..hi: the smallest containing
// rectangle, the first of equal ones.
std::optional<std::size_t> zone_at(const std::vector<MapZone>& zones, KeyRange range, const gui::Rect& plot, gui::Vec2 point);
// The plot rectangle of a map screen.
gui::Rect map_plot(const gui::Rect& screen);

MapResult zone_map(gui::Ui& ui, KeyRange range, const std::vector<MapZone>& zones,
                   const std::vector<std::pair<std::uint8_t, bool>>& articulation_keys, const std::bitset<128>& held,
                   const std::bitset<128>& mapped, float width, float height);
// The waveform overview of a sample's first channel over `frames` frames in
// `columns` columns: each column's smallest and largest value (both from 0),
// full scale 1.
std::vector<std::pair<float, float>> wave_overview(const tutora_map::SampleData& sample, std::uint64_t frames, std::size_t columns);
// The frame a region starts from with a zone edit's later start.
std::uint64_t start_frame(const tutora_map::Region& region, std::uint32_t rate, float start_ms);
void zone_wave(gui::Ui& ui, const tutora_map::Program& program, std::size_t region, std::uint64_t track, float width,
               float height, float start_ms);
// The level (0..1) a velocity v in 0..1 plays at under the dynamics settings.
float response_level(const tutora::TutoraParams& settings, float v);
void response_view(gui::Ui& ui, const tutora::TutoraParams& settings, std::string_view caption, float width, float height);

// ------------------------------------------------------------ pages

// The build view of a folder: true when it is to be closed.
bool build_view(gui::Ui& ui, const std::shared_ptr<tutora_build::Job>& job, std::uint64_t track,
                tutora::TutoraParams& settings, bool& commit, float width, float height);
// The keys a build's preview map shows: whole octaves, at least six where
// the keyboard allows; 36..107 with nothing placed.
KeyRange build_key_range(const std::vector<tutora_build::Zone>& zones);
// A build folder's name as its title and the instrument's first name show
// it: the path's last named part (a trailing separator or "." ignored),
// bytes that are not UTF-8 replaced; empty for the root or a path ending
// in "..".
std::string build_folder_name(const std::filesystem::path& folder);
// The box widths of the build view at `width`.
std::pair<float, float> build_widths(float width);

// The library browser and the free instruments beside it.
void library_view(gui::Ui& ui, std::uint64_t track, const patchlib::Lib& lib, const std::string& current,
                  instrument_ui::LibAct& act, bool& browse, float width, float height);
void free_panel(gui::Ui& ui, instrument_ui::LibAct& act, float width, float height);
// The panel over rows of one's own (the free instruments are STARTERS).
void free_panel_rows(gui::Ui& ui, instrument_ui::LibAct& act, std::span<const Starter> rows, float width, float height);

// The keys of a running session pressed in one frame (BUILD and STOP aside).
struct SessionActs {
    enum class Pause : std::uint8_t { None, Pause, Resume };
    Pause pause = Pause::None;
    bool back = false, retake = false, skip = false;
    std::optional<std::size_t> chosen;
};
// Applies them to the session, in the order PAUSE/RESUME, BACK, RETAKE (to
// `last`, the step of the take stored last), SKIP, a chosen step. A step
// moved to starts its take afresh; a session paused or measuring the room
// stays so.
void apply_session_acts(tutora_capture::Session& s, const SessionActs& acts, std::optional<std::size_t> last);
// The settings after a profile card is picked: the profile's own, keeping
// the input and MIDI channels, and the MIDI output only for a profile
// played over MIDI.
tutora_capture::Settings pick_profile(const tutora_capture::Settings& old, std::size_t index);

// The recording screen's read-out of the input peak and the room's level
// (both linear): "INPUT -12 dB   ROOM -66 dB", whole decibels with a sign.
std::string meter_readout(float level, float room);

// The sampling view: true when it is to be closed.
bool sample_view(app::App& a, gui::Ui& ui, std::uint64_t track, tutora::TutoraParams& settings, bool& commit,
                 float width, float height);

// ------------------------------------------------------------ the editor

// One frame of the editor of track `track`'s settings; `live` is raised for
// changes heard at once, `commit` when an edit is complete.
void editor(app::App& a, gui::Ui& ui, tutora::TutoraParams& settings, std::uint64_t track, bool& live, bool& commit);

// Saves the settings as a user preset `name` in `category` and names it in
// them (raising `commit`); the status message to show either way.
std::string save_preset(tutora::TutoraParams& settings, std::string_view name, std::string_view category, bool& commit);

// The GUI-memory id of an editor value of a track.
gui::Id state_id(std::string_view what, std::uint64_t track);

// Starts the analysis of a folder as the track's build, with fresh settings
// named `name`.
void start_build(gui::Context& ctx, std::uint64_t track, const std::filesystem::path& folder, std::string name);

// Asks for an instrument file (or, with `folder`, a folder of samples) for
// the track's editor; the answer reaches the editor in a later frame, under
// "tutora-opened" or "tutora-folder".
void ask_for(gui::Context& ctx, std::uint64_t track, bool folder);
// One frame of the choosers asked for: polled by the main window, which
// owns the toolkit they draw with.
void file_dialogs(gui::Context& ctx, ui::Toolkit& kit, const theme::Theme& t);

}  // namespace tutora_ui
