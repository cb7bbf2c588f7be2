// The start screen's pictures on the window's side: the screenshot taken
// for a waiting request, the worker that shrinks it and writes the PNG
// file, and reading a picture back as a texture for a card.
//
// `tick_thumb` and `load_thumb` run on the GUI thread; `save_thumb` runs on a
// worker over its own copy of the screenshot and writes the file. All
// allocate.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "ui/gui/ui.hpp"

namespace start {

// Screenshots of the window asked for with a marker; they arrive in the
// next frame.
struct Screenshots {
    struct Shot {
        std::uint64_t marker = 0;
        std::shared_ptr<const Picture> image;
    };
    std::optional<std::uint64_t> wanted;  // read the window's pixels after this frame
    std::vector<Shot> arrived;            // this frame's
};
inline constexpr std::uint64_t THUMB_MARKER = 0x7468756d62ull;

// One frame of the picture work, after the views: asks for the screenshot
// on the eighth frame after a request and hands it to a worker when it
// comes (nothing is reported back).
void tick_thumb(app::App& a, gui::Context& ctx, Screenshots& shots);
// On a worker: crops and shrinks the screenshot and writes the picture
// file of `project_path` (the folder made when missing). Failures leave
// no picture; a file being written is never seen half-done.
void save_thumb(std::shared_ptr<const Picture> shot, Box crop, std::string project_path, float pixels_per_point);
// Reads a picture file into a texture named "thumb-" and the path; none
// when it is missing or no PNG.
std::optional<gui::TextureId> load_thumb(gui::Textures& textures, const std::string& project_path);

}  // namespace start
