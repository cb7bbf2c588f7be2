// A check shared by the panel tests: a panel taller than the scrolling editor
// it is shown in, at zoom 1, with the pointer over it. Ctrl with the wheel (a
// step out, which zooms nothing at 1) leaves the editor where it was and its
// zoom, and the panel's zoom; the wheel alone then scrolls the editor.
//
// Test thread only.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include "../gui/harness.hpp"
#include "ui/gui/ui.hpp"

namespace panel_checks {

// `top` reads the panel's top edge on the screen, `setting` is the editor's
// zoom and `panel_zoom` reads the panel's own zoom.
inline void expect_ctrl_wheel_scrolls_no_editor(harness::Harness& h, const std::function<void(gui::Ui&)>& draw,
                                                const std::function<float()>& top, const float& setting,
                                                const std::function<float()>& panel_zoom) {
    const float before = top();
    h.in.mods = gui::Ctrl;
    h.in.wheel = {0, -1};
    h.frame(draw);
    h.frame(draw);
    EXPECT_EQ(top(), before);
    EXPECT_EQ(setting, 1.0f);
    EXPECT_EQ(panel_zoom(), 1.0f);
    h.in.mods = gui::NoMods;
    h.in.wheel = {0, -1};
    h.frame(draw);
    h.frame(draw);
    EXPECT_LT(top(), before) << "the wheel alone scrolls the editor";
}

}  // namespace panel_checks
