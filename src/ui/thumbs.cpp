/*
 * Takes a song's picture from the window's pixels to a card on the start screen. Each frame
 * `tick_thumb` lets `thumb_step` pick the next move, and at the hand-off starts a detached thread
 * running `save_thumb`. That thread and `load_thumb` share no memory; they meet in the file that
 * `thumb_file` names for the project path.
 */
#include "ui/thumbs.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/window/png.hpp"

namespace start {

void tick_thumb(app::App& a, gui::Context& ctx, Screenshots& shots) {
    std::shared_ptr<const Picture> image;
    for (const auto& s : shots.arrived)
        if (s.marker == THUMB_MARKER) image = s.image;
    // Emptied before the step is chosen, so a picture is offered to `thumb_step` in one frame
    // only; shots with other markers go too.
    shots.arrived.clear();
    std::string path;
    switch (thumb_step(a, image != nullptr, path)) {
        case ThumbStep::Idle:
        case ThumbStep::GiveUp: return;
        case ThumbStep::Shoot:
            shots.wanted = THUMB_MARKER;
            ctx.request_repaint();
            return;
        case ThumbStep::Wait: ctx.request_repaint(); return;
        case ThumbStep::HandOff: break;
    }
    // Crop and scale are read here, so the worker gets plain values and never touches the app or
    // the context.
    const Box crop = thumb_crop(a);
    const float ppp = ctx.input().pixels_per_point;
    try {
        std::thread(save_thumb, std::move(image), crop, std::move(path), ppp).detach();
    } catch (const std::system_error&) {
        // no thread: no picture this time
    }
}

void save_thumb(std::shared_ptr<const Picture> shot, Box crop, std::string project_path, float ppp) {
    if (!shot) return;
    const Picture t = shrink_thumb(*shot, crop, ppp);
    if (t.width == 0) return;
    // With an error code a folder failure does not throw; an exception leaving a detached thread
    // would end the process.
    std::error_code ec;
    std::filesystem::create_directories(thumbs_dir(), ec);
    platform::window::Image img;
    img.width = static_cast<int>(t.width);
    img.height = static_cast<int>(t.height);
    img.rgba = t.rgba;
    // Two pictures of one song (saved twice in quick succession) are
    // written one after the other; each goes through a ".tmp" name, so a
    // card never reads half a file.
    static std::mutex writing;
    std::lock_guard lock(writing);
    platform::window::write_png(thumb_file(project_path), img);
}

std::optional<gui::TextureId> load_thumb(gui::Textures& textures, const std::string& project_path) {
    const platform::window::Image img = platform::window::read_png(thumb_file(project_path));
    if (img.width <= 0 || img.height <= 0) return std::nullopt;
    std::vector<std::uint32_t> px(std::size_t(img.width) * img.height);
    // Four bytes per pixel: pixel 2 starts at byte 8.
    for (std::size_t i = 0; i < px.size(); ++i) {
        const std::uint8_t* p = &img.rgba[i * 4];
        px[i] = gui::premultiplied({p[0], p[1], p[2], p[3]});
    }
    return textures.set("thumb-" + project_path, img.width, img.height, std::move(px), false);
}

}  // namespace start
