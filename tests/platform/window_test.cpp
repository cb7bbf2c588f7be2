// Further windows on an X server of the test's own: a second window draws
// the textures uploaded through the first, keeps its own events and its own
// close request, and goes without taking the first one's textures along; a
// texture drawn past its edge clamps, repeats or mirrors as it was uploaded.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/window/renderer.hpp"
#include "platform/window/window.hpp"
#include "support/xvfb.hpp"

using namespace platform::window;

namespace {

// One frame of the toolkit's draw lists: a `w` x `h` window filled with the
// texture `id` in white, in the toolkit context `ctx`.
ImDrawData* textured_frame(ImGuiContext* ctx, int w, int h, std::uint64_t id, ImVec2 uv0 = {0, 0}, ImVec2 uv1 = {1, 1}) {
    ImGui::SetCurrentContext(ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {float(w), float(h)};
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::GetForegroundDrawList()->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)), {0, 0},
                                             {float(w), float(h)}, uv0, uv1);
    ImGui::Render();
    return ImGui::GetDrawData();
}

std::uint32_t pixel(const Image& img, int x, int y) {
    const auto* p = &img.rgba[(std::size_t(y) * img.width + x) * 4];
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

struct Toolkit {
    ImGuiContext* ctx = ImGui::CreateContext();
    Toolkit() {
        ImGui::GetIO().IniFilename = nullptr;  // no file of window places left behind
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    }
    ~Toolkit() { ImGui::DestroyContext(ctx); }
};

}  // namespace

TEST(Windows, ASecondWindowDrawsTheFirstOnesTexturesAndKeepsItsOwnState) {
    if (!testsupport::have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no window can be opened";
    testsupport::XServer x("1200x900x24");
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
    std::string error;
    Options o;
    o.width = 320, o.height = 200, o.min_width = 100, o.min_height = 100;
    auto first = Window::open(o, &error);
    ASSERT_TRUE(first) << error;
    Renderer r1;
    ASSERT_TRUE(r1.init(&error)) << error;
    const std::uint64_t tex = 7 | Renderer::PREMULTIPLIED;
    const std::uint32_t orange = 0xFF0080FFu;  // R FF, G 80, B 00, opaque (bytes in memory order)
    r1.texture(tex, 1, 1, &orange, false);

    Options o2 = o;
    o2.title = "Second";
    o2.width = 240, o2.height = 160;
    o2.share = first.get();
    Toolkit kit;
    {
        auto second = Window::open(o2, &error);
        ASSERT_TRUE(second) << error;
        Renderer r2;
        ASSERT_TRUE(r2.init(&error, &r1)) << error;
        int fw = 0, fh = 0;
        second->framebuffer(fw, fh);
        ASSERT_GT(fw, 0);
        r2.render(textured_frame(kit.ctx, fw, fh, tex), fw, fh, 0x000000);
        const Image img = r2.read_pixels(fw, fh);
        ASSERT_EQ(img.width, fw);
        EXPECT_EQ(pixel(img, fw / 2, fh / 2), 0xFF8000u) << "the second window draws the texture uploaded in the first";

        // a texture uploaded through the second is drawn by the first too
        const std::uint64_t tex2 = 8 | Renderer::PREMULTIPLIED;
        const std::uint32_t teal = 0xFFC08000u;  // R 00, G 80, B C0
        r2.texture(tex2, 1, 1, &teal, false);
        first->make_current();
        int w1 = 0, h1 = 0;
        first->framebuffer(w1, h1);
        r1.render(textured_frame(kit.ctx, w1, h1, tex2), w1, h1, 0x000000);
        EXPECT_EQ(pixel(r1.read_pixels(w1, h1), w1 / 2, h1 / 2), 0x0080C0u);

        // each window has its own close request and its own events
        second->close();
        EXPECT_TRUE(second->should_close());
        EXPECT_FALSE(first->should_close());
        first->poll(0);
        second->take_events();
        EXPECT_TRUE(second->take_events().empty()) << "taken events are gone";
        second->make_current();
    }
    // the second window and its renderer went: the first still draws both textures
    first->make_current();
    int w1 = 0, h1 = 0;
    first->framebuffer(w1, h1);
    r1.render(textured_frame(kit.ctx, w1, h1, tex), w1, h1, 0x000000);
    EXPECT_EQ(pixel(r1.read_pixels(w1, h1), w1 / 2, h1 / 2), 0xFF8000u);
    r1.render(textured_frame(kit.ctx, w1, h1, 8 | Renderer::PREMULTIPLIED), w1, h1, 0x000000);
    EXPECT_EQ(pixel(r1.read_pixels(w1, h1), w1 / 2, h1 / 2), 0x0080C0u);
}

// A window tells once that it was placed when it opens, and again after it
// was resized or moved (what depends on where it lies is read only then).
TEST(Windows, AWindowTellsWhenItWasMovedOrResized) {
    if (!testsupport::have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no window can be opened";
    testsupport::XServer x("1200x900x24");
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
    std::string error;
    Options o;
    o.width = 320, o.height = 200, o.min_width = 100, o.min_height = 100;
    auto win = Window::open(o, &error);
    ASSERT_TRUE(win) << error;
    EXPECT_TRUE(win->take_placed()) << "a new window is placed";
    EXPECT_FALSE(win->take_placed()) << "told once";
    // polls until the window says it was placed (false when it does not within a few seconds)
    const auto placed = [&] {
        for (int i = 0; i < 500; ++i) {
            win->poll(0.01);
            if (win->take_placed()) return true;
        }
        return false;
    };
    win->resize(260, 180);
    EXPECT_TRUE(placed()) << "resized";
    EXPECT_FALSE(win->take_placed());
    int x0 = 0, y0 = 0;
    win->position(x0, y0);
    win->place(x0 + 40, y0 + 30, 260, 180);
    EXPECT_TRUE(placed()) << "moved";
    EXPECT_FALSE(win->take_placed());
    // another window takes the focus, and this one gets it back: what its
    // display leaves it may have changed meanwhile
    Options other = o;
    other.title = "other";
    auto second = Window::open(other, &error);
    ASSERT_TRUE(second) << error;
    second->raise();
    for (int i = 0; i < 500 && !second->focused(); ++i) second->poll(0.01);
    ASSERT_TRUE(second->focused()) << "the other window has the focus";
    win->poll(0.01);
    win->take_placed();
    win->raise();
    EXPECT_TRUE(placed()) << "focused again";
}

// A two-texel texture, red then blue, drawn with u running from 1 to 2 (one
// copy past its right edge): the quarter and three-quarter points of the
// window sample u = 1.25 and 1.75, at the centres of the texels that the
// texture's wrapping puts there.
TEST(Windows, ATextureDrawnPastItsEdgeWrapsAsItWasUploaded) {
    if (!testsupport::have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no window can be opened";
    testsupport::XServer x("800x600x24");
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
    std::string error;
    Options o;
    o.width = 200, o.height = 100, o.min_width = 100, o.min_height = 100;
    auto win = Window::open(o, &error);
    ASSERT_TRUE(win) << error;
    Renderer r;
    ASSERT_TRUE(r.init(&error)) << error;
    Toolkit kit;
    const std::uint32_t texels[2] = {0xFF0000FFu, 0xFFFF0000u};  // red, blue (bytes in memory order)
    const struct {
        Renderer::Wrap wrap;
        std::uint32_t quarter, three_quarters;
    } cases[] = {
        {Renderer::Wrap::Clamp, 0x0000FFu, 0x0000FFu},   // the right edge texel goes on
        {Renderer::Wrap::Repeat, 0xFF0000u, 0x0000FFu},  // the texture again
        {Renderer::Wrap::Mirror, 0x0000FFu, 0xFF0000u},  // the texture mirrored
    };
    std::uint64_t id = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.wrap));
        const std::uint64_t tex = ++id | Renderer::PREMULTIPLIED;
        r.texture(tex, 2, 1, texels, false, c.wrap);
        EXPECT_EQ(r.wrap_of(tex), c.wrap);
        int fw = 0, fh = 0;
        win->framebuffer(fw, fh);
        ASSERT_GT(fw, 0);
        r.render(textured_frame(kit.ctx, fw, fh, tex, {1, 0}, {2, 1}), fw, fh, 0x000000);
        const Image img = r.read_pixels(fw, fh);
        // within a few steps: a pixel's centre lies half a pixel off the texel's
        const auto near = [](std::uint32_t a, std::uint32_t b) {
            for (int sh : {0, 8, 16})
                if (std::abs(int((a >> sh) & 0xFF) - int((b >> sh) & 0xFF)) > 8) return false;
            return true;
        };
        EXPECT_PRED2(near, pixel(img, fw / 4, fh / 2), c.quarter);
        EXPECT_PRED2(near, pixel(img, 3 * fw / 4, fh / 2), c.three_quarters);
    }
    EXPECT_FALSE(r.wrap_of(999 | Renderer::PREMULTIPLIED)) << "an id never uploaded";
}
