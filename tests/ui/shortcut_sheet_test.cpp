// The keyboard-shortcut sheet drawn by the toolkit: key names in the
// monospace face, measured on the drawn glyphs.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>

#include "ui/imgui_glue.hpp"

namespace {

// The width of what the sheet draws in the keys' colour, for one row of keys.
float keys_width(const std::string& keys) {
    ui::Toolkit kit;
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    kit.font_atlas(w, h, px);
    const gui::Rgba key_colour{255, 0, 0, 255};
    gui::Input in;
    in.pointer = gui::Vec2{-100, -100};
    const ImDrawData* d = nullptr;
    // a new window shows from its second frame
    for (int frame = 0; frame < 3; ++frame) {
        in.time += 1.0 / 60;
        kit.new_frame(in, 1.0 / 60);
        bool open = true;
        if (kit.begin_window("Keyboard shortcuts", 560, open))
            kit.sheet({{"Keys", {{keys, "what it does"}}}}, 560, {0, 255, 0, 255}, key_colour, {0, 0, 255, 255});
        kit.end_window();
        d = kit.render();
    }
    float lo = 1e9f, hi = -1e9f;
    for (int l = 0; l < d->CmdListsCount; ++l)
        for (const ImDrawVert& v : d->CmdLists[l]->VtxBuffer)
            if (v.col == IM_COL32(255, 0, 0, 255)) lo = std::min(lo, v.pos.x), hi = std::max(hi, v.pos.x);
    return hi - lo;
}

}  // namespace

TEST(ShortcutSheet, KeyNamesAreInTheMonospaceFace) {
    const float narrow = keys_width("iiiiiiiiii"), wide = keys_width("MMMMMMMMMM");
    ASSERT_GT(narrow, 20.0f) << "the keys were drawn";
    EXPECT_NEAR(narrow, wide, 2.0f) << "ten i's and ten M's take the same width";
    // and a face of the usual size: ten characters of about 8 points
    EXPECT_GT(wide, 60.0f);
    EXPECT_LT(wide, 100.0f);
}
