// The OpenGL 3 renderer of the window's draw lists. Colours blend
// premultiplied; textures marked PREMULTIPLIED hold premultiplied pixels and
// carry premultiplied vertex colours, the others (the toolkit's own font
// atlas and widgets) carry straight alpha that the shader premultiplies.
// Thread rule: the thread whose OpenGL context is current (the GUI thread).
#pragma once

#include <cstdint>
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
    // shaders cannot be built.
    bool init(std::string* error = nullptr);
    // Uploads (or replaces) a texture: linear filtering, mipmaps when asked,
    // repeating at the edges.
    void texture(std::uint64_t id, int w, int h, const std::uint32_t* rgba, bool mipmaps);
    // Deletes a texture uploaded under `id`.
    void forget(std::uint64_t id);
    // Clears to `clear` (0xRRGGBB) and draws.
    void render(const ImDrawData* data, int fb_w, int fb_h, std::uint32_t clear);
    // The pixels just drawn, top row first, opaque.
    Image read_pixels(int fb_w, int fb_h) const;

private:
    unsigned program_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0;
    int loc_proj_ = -1, loc_tex_ = -1, loc_straight_ = -1;
    std::unordered_map<std::uint64_t, unsigned> textures_;
};

}  // namespace platform::window
