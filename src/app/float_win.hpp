// Floating editor windows: the identity of one (a track's instrument
// editor, or one insert's editor on a track, bus or the master, followed by
// the insert's id so it survives reordering), its text form that keys the
// window's memory, and the sizes and zooms editors open at: the natural
// size each kind of editor was last measured at (kept for the run) and the
// zoom the user last chose for it (kept in the settings).
//
// GUI thread; the size memory is process-wide behind a mutex. Allocates.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/model.hpp"
#include "settings/settings.hpp"

namespace prefs {

struct FloatWin {
    enum class Kind : std::uint8_t { Inst, Insert };
    Kind kind = Kind::Inst;
    std::uint64_t id = 0;  // the track (Inst) or the insert (Insert)
    model::Node node;      // the insert's channel (Insert only)

    static FloatWin inst(std::uint64_t track) { return {Kind::Inst, track, model::NodeMaster{}}; }
    static FloatWin insert(const model::Node& node, std::uint64_t insert) { return {Kind::Insert, insert, node}; }
    bool operator==(const FloatWin& o) const {
        return kind == o.kind && id == o.id && (kind == Kind::Inst || node == o.node);
    }
    // The window of the same track or insert, wherever the insert lies now
    // (insert ids are the project's own: one insert has one).
    bool same_subject(const FloatWin& o) const { return kind == o.kind && id == o.id; }
    // "Inst(12)", "Insert(Track(3), 41)", "Insert(Bus(7), 9)", "Insert(Master, 5)".
    std::string text() const;
};

// The natural (unzoomed) size learned for an editor key, else the one the
// GUI told for the key at start.
struct Size {
    float w = 0, h = 0;
    bool operator==(const Size&) const = default;
};
std::optional<Size> editor_size(std::string_view key);
void record_size(std::string_view key, Size s);
// Editors shown `base_factor` times their natural size at a zoom of 1 (else 1).
float base_factor(std::string_view key);
// The size and factor of an editor that has them before it is first
// measured: the GUI tells them for each instrument kind whose entry has
// them, while the program starts. A later call for a key replaces them.
void tell_built_in(std::string_view key, Size natural, float factor);

// Stores a positive finite zoom for a key, rounded to three decimals.
void remember_zoom(app::Settings& s, std::string_view key, float zoom);
// The zoom remembered for a key: 1 unless it is at least 0.4.
float remembered_zoom(const app::Settings& s, std::string_view key);

// Where the floating windows of their own lay on the desktop, by their
// text: a window opened again, in this run or a later one, opens there.
// Kept in the studio's storage as lines "x y text".
struct Places {
    std::map<std::string, std::pair<int, int>, std::less<>> at;
    static constexpr std::size_t MOST = 256;  // places kept; the text keeps the most recent
    std::vector<std::string> recent;           // texts, the last placed last
    void keep(const std::string& text, int x, int y);
};
std::string places_text(const Places& p);
// Lines that are not "x y text" with x and y within ±100000 are skipped, as
// are lines past the most kept.
Places read_places(std::string_view text);
// Where a window opens: where it lay last, else down and to the right of
// the main window's top left, a step further for each window open.
std::pair<int, int> opening_place(const Places& p, std::string_view text, std::pair<int, int> main_top_left, int open);

}  // namespace prefs
