// What the arrangement view hands to the menus and the side inspector: the
// context menus a right-click asked for, and the current selection.
//
// GUI thread only: the view pushes requests while it handles input, and the
// menu code drains them in the same frame (or the next one).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ui::arrange {

// Which context menu a right-click (or a toolbar control) asks for.
enum class MenuKind { Clip, Track, Folder, Loop, Lane, AutomationMode, WaveSize, DragMode, AddTrack, ClickSound, ClickOptions, Input, LaneTarget, AutoLane, TempoHeader, TempoPoint };

// One right-click: what was under the pointer and where. `track` and `clip`
// are model ids (0 when none: a click on the loop strip has neither, one on
// an empty lane has no clip); `beat` is the timeline position under the
// pointer; `x`, `y` the pointer in window pixels, where the menu opens.
struct MenuRequest {
    MenuKind kind = MenuKind::Lane;
    std::uint64_t track = 0;
    std::uint64_t clip = 0;
    double beat = 0.0;
    float x = 0.0f;
    float y = 0.0f;
};

// The selected clips and tracks (model ids, in the order they were picked).
// `focus_track` is the track whose header was clicked last (0 when none);
// the inspector shows it.
struct Selection {
    std::vector<std::uint64_t> clips;
    std::vector<std::uint64_t> tracks;
    std::uint64_t focus_track = 0;

    void clear() {
        clips.clear();
        tracks.clear();
    }
};

// The part of the view's state other GUI code reads and drains.
struct Shared {
    std::vector<MenuRequest> menu_requests;
    Selection selection;
};

// Hands the pending requests to the caller and empties the queue.
inline std::vector<MenuRequest> drain_menu_requests(Shared& s) {
    std::vector<MenuRequest> out;
    out.swap(s.menu_requests);
    return out;
}

}  // namespace ui::arrange
