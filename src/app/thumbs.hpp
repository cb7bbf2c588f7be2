// Pictures of a project's arrangement for the start screen's cards: the
// file each project's picture lives in, the request after a save or an
// open, the frame count until the window's screenshot is taken, and the
// crop and box filter that shrink the screenshot to the picture. Taking
// the screenshot and writing the PNG file belong to the window layer.
//
// GUI thread only (the frame loop and the save and open paths); allocates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {
class App;
}

namespace start {

// A rectangle in points (the views record theirs here for the window).
struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return !(x0 < x1 && y0 < y1); }
};

// RGBA pixels, 8 bits a channel, rows top to bottom.
struct Picture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// The largest picture.
inline constexpr std::uint32_t THUMB_W = 352, THUMB_H = 224;

// The folder of the pictures: "Thumbs" in the program's per-user data folder.
std::string thumbs_dir();
// The picture file of a project path: sixteen lower-case hex digits of the
// 64-bit FNV-1a hash of the path's text as given (invalid UTF-8 replaced
// first), then ".png".
std::string thumb_file(const std::string& project_path);
// Asks for a picture of the open project, to be saved for that path; a new
// request replaces a waiting one. Scripted screenshot runs (TDL_SHOT) take none.
void want_thumb(app::App& a, const std::string& project_path);

// What a frame does for a waiting picture.
enum class ThumbStep : std::uint8_t {
    Idle,     // nothing waits
    Wait,     // counting frames (a frame is wanted soon)
    Shoot,    // the eighth frame: ask the window for a screenshot
    HandOff,  // the screenshot came: shrink and write it (the path is in `handed`)
    GiveUp,   // no screenshot within 120 frames: the request is dropped
};
inline constexpr std::uint32_t SHOOT_FRAME = 8, GIVE_UP_AFTER = 120;
// The frame about to be drawn is the one the screenshot is taken of.
bool shoots_this_frame(const app::App& a);
// The zoom (points a second) at which lanes `width` points wide show a song
// ending at `end_seconds` whole, with a little room after it.
double whole_song_zoom(double end_seconds, float width);
// One frame's step; `shot_arrived` says whether this frame's input holds
// the screenshot asked for. On HandOff the path leaves the request.
ThumbStep thumb_step(app::App& a, bool shot_arrived, std::string& handed);

// The part of the window the picture shows: the arrangement's lanes, else
// the whole arrangement.
Box thumb_crop(const app::App& a);
// Cuts `crop` (points, times `pixels_per_point`) out of the screenshot and
// shrinks (or enlarges) it into 352 x 224 by averaging boxes of pixels.
// An empty screenshot gives an empty picture.
Picture shrink_thumb(const Picture& shot, Box crop, float pixels_per_point);

}  // namespace start
