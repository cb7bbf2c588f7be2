// Draws Dear ImGui's draw lists with one shader program and one pair of buffers that are refilled
// for each list. Textures live in a table from the caller's ids to OpenGL names, which several
// renderers may share; drawing looks up each command's id there, and the id's PREMULTIPLIED bit
// also tells the shader whether to multiply colour by alpha. The program and vertex layout come
// from init, which has to succeed before anything is drawn.
#define GL_GLEXT_PROTOTYPES 1
#include "platform/window/renderer.hpp"

#include <GL/gl.h>
#include <GL/glext.h>
#include <imgui.h>

#include <vector>

namespace platform::window {

namespace {

const char* VS = R"(#version 330 core
layout(location = 0) in vec2 pos;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 col;
uniform mat4 proj;
out vec2 f_uv;
out vec4 f_col;
void main() {
    f_uv = uv;
    f_col = col;
    gl_Position = proj * vec4(pos, 0.0, 1.0);
})";

// With straight set, the product of vertex colour and texel is multiplied by its alpha: (1, 0.5,
// 0) at alpha 0.5 becomes (0.5, 0.25, 0), which is what the blend function expects.
const char* FS = R"(#version 330 core
in vec2 f_uv;
in vec4 f_col;
uniform sampler2D tex;
uniform int straight;
out vec4 o;
void main() {
    vec4 c = f_col * texture(tex, f_uv);
    if (straight == 1) c.rgb *= c.a;
    o = c;
})";

// Returns 0 on failure, a name OpenGL never gives to a shader, with the compiler's log in the
// error.
unsigned compile(GLenum kind, const char* src, std::string* error) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error) *error = std::string("shader: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

Renderer::~Renderer() {
    // A count of 1 means no other renderer holds the table, so nobody can still draw with these
    // textures.
    if (textures_.use_count() == 1)
        for (auto& [id, t] : *textures_) glDeleteTextures(1, &t);
    if (program_) glDeleteProgram(program_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ebo_) glDeleteBuffers(1, &ebo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
}

bool Renderer::init(std::string* error, const Renderer* shared) {
    if (shared) textures_ = shared->textures_;
    const unsigned vs = compile(GL_VERTEX_SHADER, VS, error), fs = compile(GL_FRAGMENT_SHADER, FS, error);
    if (!vs || !fs) return false;
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    // An attached shader is only marked for deletion here and goes away with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        if (error) *error = "the shaders do not link";
        return false;
    }
    loc_proj_ = glGetUniformLocation(program_, "proj");
    loc_tex_ = glGetUniformLocation(program_, "tex");
    loc_straight_ = glGetUniformLocation(program_, "straight");
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ebo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // The vertex array records the element buffer binding, so this has to happen while it is
    // bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(IM_OFFSETOF(ImDrawVert, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(IM_OFFSETOF(ImDrawVert, uv)));
    // GL_TRUE scales the colour bytes from 0..255 to 0..1 for the shader.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), reinterpret_cast<void*>(IM_OFFSETOF(ImDrawVert, col)));
    glBindVertexArray(0);
    return true;
}

void Renderer::texture(std::uint64_t id, int w, int h, const std::uint32_t* rgba, bool mipmaps, Wrap wrap) {
    // A new id starts at 0 and gets a name below; a known id keeps its name, and its pixels and
    // sampling are replaced.
    GLuint& t = (*textures_)[id];
    if (!t) glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // A mipmap filter on a texture without its mipmap levels would make it incomplete, so it is
    // chosen only when they are generated below.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint edge = wrap == Wrap::Repeat ? GL_REPEAT : wrap == Wrap::Mirror ? GL_MIRRORED_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, edge);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, edge);
    if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
}

std::optional<Renderer::Wrap> Renderer::wrap_of(std::uint64_t id) const {
    const auto it = textures_->find(id);
    if (it == textures_->end()) return std::nullopt;
    GLint edge = 0;
    glBindTexture(GL_TEXTURE_2D, it->second);
    // Upload sets both directions to the same mode, so asking for one is enough. The texture stays
    // bound afterwards.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &edge);
    return edge == GL_REPEAT ? Wrap::Repeat : edge == GL_MIRRORED_REPEAT ? Wrap::Mirror : Wrap::Clamp;
}

void Renderer::forget(std::uint64_t id) {
    auto it = textures_->find(id);
    if (it == textures_->end()) return;
    glDeleteTextures(1, &it->second);
    textures_->erase(it);
}

void Renderer::render(const ImDrawData* d, int fb_w, int fb_h, std::uint32_t clear, std::uint64_t space) {
    glViewport(0, 0, fb_w, fb_h);
    // For example, 0x336699 gives 0.2, 0.4 and 0.6.
    glClearColor(((clear >> 16) & 255) / 255.0f, ((clear >> 8) & 255) / 255.0f, (clear & 255) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!d || fb_w <= 0 || fb_h <= 0) return;
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Source colours already carry their alpha, so they are added whole; GL_SRC_ALPHA would apply
    // it twice and darken soft edges.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(program_);
    const float L = d->DisplayPos.x, R = d->DisplayPos.x + d->DisplaySize.x;
    const float T = d->DisplayPos.y, B = d->DisplayPos.y + d->DisplaySize.y;
    // Column by column, this maps left and right to -1 and 1, and top and bottom to 1 and -1. On
    // an 800 by 600 display at the origin, the point (200, 150) lands at (-0.5, 0.5).
    const float proj[16] = {2.0f / (R - L), 0, 0, 0, 0, 2.0f / (T - B), 0, 0, 0, 0, -1, 0, (R + L) / (L - R), (T + B) / (B - T), 0, 1};
    glUniformMatrix4fv(loc_proj_, 1, GL_FALSE, proj);
    glUniform1i(loc_tex_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    const ImVec2 scale = d->FramebufferScale;
    for (int n = 0; n < d->CmdListsCount; ++n) {
        const ImDrawList* list = d->CmdLists[n];
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, list->VtxBuffer.Size * static_cast<GLsizeiptr>(sizeof(ImDrawVert)), list->VtxBuffer.Data, GL_STREAM_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, list->IdxBuffer.Size * static_cast<GLsizeiptr>(sizeof(ImDrawIdx)), list->IdxBuffer.Data, GL_STREAM_DRAW);
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) continue;
            const float x0 = (cmd.ClipRect.x - L) * scale.x, y0 = (cmd.ClipRect.y - T) * scale.y;
            const float x1 = (cmd.ClipRect.z - L) * scale.x, y1 = (cmd.ClipRect.w - T) * scale.y;
            if (x1 <= x0 || y1 <= y0) continue;
            // Scissor boxes count from the bottom edge: at scale 1 in a framebuffer 600 high, a
            // clip from y 100 to 250 starts at 350 and is 150 high.
            glScissor(static_cast<int>(x0), static_cast<int>(fb_h - y1), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
            const auto id = reinterpret_cast<std::uint64_t>(cmd.TextureId);
            // Only marked ids take the space bits; the white texel and the toolkit's own ids are
            // looked up as they are, so they stay common to all windows.
            const auto it = textures_->find((id & PREMULTIPLIED) && id != PREMULTIPLIED ? id | space : id);
            glBindTexture(GL_TEXTURE_2D, it == textures_->end() ? 0 : it->second);
            glUniform1i(loc_straight_, (id & PREMULTIPLIED) ? 0 : 1);
            // The index offset is given in bytes, so index 6 of 16-bit indices is byte 12. The
            // base vertex is added to each index, which lets 16-bit indices reach past 65535
            // vertices.
            glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                                     sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                     reinterpret_cast<void*>(static_cast<std::uintptr_t>(cmd.IdxOffset * sizeof(ImDrawIdx))),
                                     static_cast<GLint>(cmd.VtxOffset));
        }
    }
    glBindVertexArray(0);
    // The scissor also limits glClear, so leaving it on would confine the next frame's clear to
    // the last clip rectangle.
    glDisable(GL_SCISSOR_TEST);
}

Image Renderer::read_pixels(int fb_w, int fb_h) const {
    Image img;
    img.width = fb_w;
    img.height = fb_h;
    std::vector<std::uint8_t> raw(std::size_t(fb_w) * fb_h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, fb_w, fb_h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    img.rgba.resize(raw.size());
    const std::size_t row = std::size_t(fb_w) * 4;
    // OpenGL returns the bottom row first, so rows are copied in reverse: with three rows, output
    // row 0 comes from raw row 2.
    for (int y = 0; y < fb_h; ++y)
        std::copy(raw.begin() + static_cast<long>(row * (fb_h - 1 - y)), raw.begin() + static_cast<long>(row * (fb_h - y)),
                  img.rgba.begin() + static_cast<long>(row * y));
    // Blending also writes the framebuffer's alpha, so every fourth byte is set to 255 to keep the
    // picture opaque.
    for (std::size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
    return img;
}

}  // namespace platform::window
