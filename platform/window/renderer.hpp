// The OpenGL 3 renderer of the window's draw lists. Colours blend
// premultiplied; textures marked PREMULTIPLIED hold premultiplied pixels and
// carry premultiplied vertex colours, the others (the toolkit's own font
// atlas and widgets) carry straight alpha that the shader premultiplies.
// Thread rule: the thread whose OpenGL context is current (the GUI thread).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/window/png.hpp"

struct ImDrawData;

namespace platform::window {

class Renderer {
public:
    static constexpr std::uint64_t PREMULTIPLIED = 1ull << 62;

    Renderer() = default;
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Needs the window's context current. False with `error` when the
    // shaders cannot be built. With `shared` (the renderer of a window
    // whose context this window's context shares), both draw the same
    // textures: one uploaded or deleted through either is so for both.
    bool init(std::string* error = nullptr, const Renderer* shared = nullptr);
    // How a texture is sampled past its edges: the edge texels go on,
    // tiled, or tiled with every other copy mirrored.
    enum class Wrap : std::uint8_t { Clamp, Repeat, Mirror };
    // Uploads (or replaces) a texture: linear filtering, mipmaps when asked,
    // wrapping at the edges as `wrap` says.
    void texture(std::uint64_t id, int w, int h, const std::uint32_t* rgba, bool mipmaps, Wrap wrap = Wrap::Clamp);
    // The wrapping a texture was last uploaded with (none for an id not uploaded).
    std::optional<Wrap> wrap_of(std::uint64_t id) const;
    // Deletes a texture uploaded under `id`.
    void forget(std::uint64_t id);
    // Clears to `clear` (0xRRGGBB) and draws. A window whose images are
    // numbered apart from the others' in the shared textures gives the
    // bits of its range as `space`: the textures marked PREMULTIPLIED are
    // looked up with them (but the white texel, PREMULTIPLIED alone).
    void render(const ImDrawData* data, int fb_w, int fb_h, std::uint32_t clear, std::uint64_t space = 0);
    // The pixels just drawn, top row first, opaque.
    Image read_pixels(int fb_w, int fb_h) const;

private:
    unsigned program_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0;
    int loc_proj_ = -1, loc_tex_ = -1, loc_straight_ = -1;
    // The texture names by id, one table for the renderers that share them;
    // the last renderer to go deletes them, with a context of the group current.
    std::shared_ptr<std::unordered_map<std::uint64_t, unsigned>> textures_ =
        std::make_shared<std::unordered_map<std::uint64_t, unsigned>>();
};

}  // namespace platform::window
