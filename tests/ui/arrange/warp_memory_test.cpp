// What the warp editor and the tempo lane keep between frames: a clip's view
// range, moved by the wheel over the editor and kept after it closes; the
// drag records; the markers drawn from the stored range.
#include <gtest/gtest.h>

#include "slate_theme.hpp"
#include "ui/arrange/warp_memory.hpp"

namespace warpmem_test {

namespace am = ui::arrange;

void frame(gui::Context& ctx, std::optional<gui::Vec2> pointer, gui::Vec2 wheel = {}, std::uint8_t mods = 0) {
    static double t = 0;
    gui::Input in;
    in.time = (t += 1.0 / 60);
    in.pointer = pointer;
    in.wheel = wheel;
    in.mods = mods;
    ctx.begin_frame(in);
}

TEST(WarpEditorMemory, TheViewRangeFollowsTheWheelAndStaysForTheClip) {
    gui::Context ctx;
    const gui::Rect editor{{100, 100}, {500, 300}};
    frame(ctx, gui::Vec2{300, 200});
    EXPECT_FALSE(am::stored_warp_view(ctx, 7));
    auto v = am::warp_view(ctx, 7, 48000, editor);
    EXPECT_EQ(v, (warp::ViewRange{0, 48000})) << "the whole clip at first";
    ctx.end_frame();
    // Ctrl and the wheel zoom in around the pointer (the middle)
    frame(ctx, gui::Vec2{300, 200}, {0, 3}, gui::Ctrl);
    v = am::warp_view(ctx, 7, 48000, editor);
    EXPECT_LT(v.second - v.first, 48000);
    EXPECT_NEAR((v.first + v.second) / 2, 24000, 1);
    ctx.end_frame();
    // the plain wheel scrolls
    const auto before = v;
    frame(ctx, gui::Vec2{300, 200}, {0, -1});
    v = am::warp_view(ctx, 7, 48000, editor);
    EXPECT_GT(v.first, before.first);
    EXPECT_NEAR(v.second - v.first, before.second - before.first, 1e-6);
    ctx.end_frame();
    // off the editor the wheel does nothing, and another clip has its own range
    frame(ctx, gui::Vec2{700, 200}, {0, 2});
    EXPECT_EQ(am::warp_view(ctx, 7, 48000, editor), v);
    EXPECT_EQ(am::warp_view(ctx, 8, 1000, editor), (warp::ViewRange{0, 1000}));
    ctx.end_frame();
    // kept while the editor is not drawn; a range wider than 1.5 clips falls back
    frame(ctx, std::nullopt);
    ctx.end_frame();
    EXPECT_EQ(am::stored_warp_view(ctx, 7), v);
    frame(ctx, std::nullopt);
    EXPECT_EQ(am::warp_view(ctx, 7, 1000, editor), (warp::ViewRange{0, 1000}));
    ctx.end_frame();
}

TEST(WarpEditorMemory, TempoLaneDragRecord) {
    gui::Context ctx;
    EXPECT_FALSE(am::tempo_drag(ctx));
    am::tempo_drag(ctx) = tempo_lane::Drag{{1, 0, 4.0, 128.0}, 100, 140, 128, 4, 10, 20};
    EXPECT_EQ(am::tempo_drag(ctx)->handle.bpm, 128.0);
    am::tempo_drag(ctx).reset();
    EXPECT_FALSE(am::tempo_drag(ctx));
}

}  // namespace warpmem_test
