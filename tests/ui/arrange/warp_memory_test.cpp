// What the tempo lane keeps between frames: its drag record.
#include <gtest/gtest.h>

#include "slate_theme.hpp"
#include "ui/arrange/warp_memory.hpp"

namespace warpmem_test {

namespace am = ui::arrange;

TEST(WarpEditorMemory, TempoLaneDragRecord) {
    gui::Context ctx;
    EXPECT_FALSE(am::tempo_drag(ctx));
    am::tempo_drag(ctx) = tempo_lane::Drag{{1, 0, 4.0, 128.0}, 100, 140, 128, 4, 10, 20};
    EXPECT_EQ(am::tempo_drag(ctx)->handle.bpm, 128.0);
    am::tempo_drag(ctx).reset();
    EXPECT_FALSE(am::tempo_drag(ctx));
}

}  // namespace warpmem_test
