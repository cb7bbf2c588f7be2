// The hardware row's MORE key and its popup through the headless harness:
// the keys of the groups the row left out, what each one changes, clicks
// inside keeping it open and outside closing it, and the scripted opening.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "../gui/harness.hpp"
#include "null_app.hpp"
#include "ui/main_view.hpp"
#include "slate_theme.hpp"
#include "support/env.hpp"
#include "support/project_setup.hpp"

namespace {


struct Row {
    // the controller's key reaches the link's record, never its thread
    testenv::Scoped no_controller{"TDL_NO_CONTROLLER", "1"};
    nullapp::Scope s{"more-popup"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    harness::Harness h;

    explicit Row(float width) {
        theme::install_fonts(h.ctx.fonts(), TH);
        h.in.screen = {width, 920};
        setup::project(*a).add_track();
        setup::project(*a).add_track();
        setup::commit(*a);
        frame();
    }
    void frame() {
        h.frame([&](gui::Ui& ui) { ui::main_view(*a, ui, TH); });
    }
    ui::Popups& pop() { return h.ctx.data<ui::Popups>(ui::popups_id(), true); }
    void click(gui::Vec2 at) {
        h.move(at);
        frame();
        h.press();
        frame();
        h.release();
        frame();
    }
    // The hover text at a point: the pointer rests there past the delay.
    std::string hover(gui::Vec2 at) {
        h.move(at);
        frame();
        h.in.time += 1.0;
        frame();
        return h.out.tooltip;
    }
    // Opens the popup with the MORE key, found from the right end of the strip.
    bool open_more() {
        for (float x = h.in.screen.x - 30; x > h.in.screen.x - 200; x -= 16) {
            click({x, 27});
            if (pop().open == ui::Popups::More) return true;
            pop().open = ui::Popups::None;
        }
        return false;
    }
    // The hover texts met going down the popup at `dx` from its left edge, by their first y.
    std::map<std::string, float> column(float dx) {
        std::map<std::string, float> found;
        const auto box = ui::more_popup_box(h.ctx);
        if (!box) return found;
        for (float y = box->min.y + 2; y < box->max.y; y += 4) {
            const std::string t = hover({box->min.x + dx, y});
            if (!t.empty() && !found.count(t)) found[t] = y;
        }
        return found;
    }
};

bool has_prefix(const std::map<std::string, float>& m, const std::string& p, float* y = nullptr) {
    for (const auto& [k, v] : m)
        if (k.rfind(p, 0) == 0) {
            if (y) *y = v;
            return true;
        }
    return false;
}

}  // namespace

TEST(MorePopup, HoldsTheKeysOfEveryGroupLeftOut) {
    Row r(1060);  // nothing optional fits beside the fixed part of the row
    ASSERT_TRUE(r.open_more());
    auto box = ui::more_popup_box(r.h.ctx);
    ASSERT_TRUE(box);
    EXPECT_GE(box->width(), 170.0f);
    EXPECT_GT(box->min.y, 40.0f) << "below the key";
    EXPECT_LE(box->max.x, 1060.0f) << "kept on screen";
    r.frame();
    box = ui::more_popup_box(r.h.ctx);
    const auto keys = r.column(14);
    float overdub = 0, cont = 0, delay = 0, pad = 0, editor = 0;
    ASSERT_TRUE(has_prefix(keys, "Overdub: MIDI recording adds", &overdub));
    ASSERT_TRUE(has_prefix(keys, "Play continues from where it stopped", &cont));
    ASSERT_TRUE(has_prefix(keys, "Delay compensation is ", &delay));
    ASSERT_TRUE(has_prefix(keys, "Sample array drop for a trackpad", &pad));
    ASSERT_TRUE(has_prefix(keys, "The editor below", &editor));
    EXPECT_LT(overdub, cont);
    EXPECT_LT(cont, delay);
    EXPECT_LT(delay, pad);
    EXPECT_LT(pad, editor) << "the rows in their order";
    EXPECT_FALSE(has_prefix(keys, "Control by the Wickmere Controller")) << "the controller's key is never left out";
    // it stands first in the row, before the meters and the view keys
    float first = 0;
    for (float x = 0; x < 200 && first == 0; x += 4)
        if (r.hover({x, 27}).rfind("Control by the Wickmere Controller is on", 0) == 0) first = x;
    EXPECT_GT(first, 0.0f);
    EXPECT_LT(first, 60.0f);

    // each key changes what its counterpart in the row changes, and the popup stays open
    const std::size_t steps = r.a->session.history.undo_list().size();
    r.click({box->min.x + 14, overdub + 4});
    EXPECT_TRUE(r.a->settings.rec_replace);
    r.click({box->min.x + 14, cont + 4});
    EXPECT_TRUE(r.a->settings.play_from_locator);
    r.click({box->min.x + 8 + 66 + 3 + 20, overdub + 4});
    EXPECT_TRUE(r.a->settings.play_from_loop) << "FROM LOOP beside the record mode";
    const bool dc = r.a->project.delay_comp;
    r.click({box->min.x + 14, delay + 4});
    EXPECT_NE(r.a->project.delay_comp, dc);
    EXPECT_EQ(r.a->session.history.undo_list().size(), steps + 1) << "only delay compensation is an undo step";
    r.click({box->min.x + 14, editor + 6});
    EXPECT_EQ(r.a->dock_view, 1);
    EXPECT_TRUE(r.a->dock_open);
    EXPECT_EQ(r.pop().open, ui::Popups::More) << "clicks inside keep it open";

    // SNAP: the row of choices between DELAY COMP and the array keys
    // ("Adaptive" comes first on its line, "1/8" after it)
    float line = 0;
    for (float y = delay + 20; y < pad && line == 0; y += 3) {
        r.click({box->min.x + 16, y});
        if (r.a->session.snap == app::Snap::Auto) line = y;
    }
    ASSERT_GT(line, 0.0f);
    bool eighth = false;
    for (float x = box->min.x + 16; x < box->min.x + 270 && !eighth; x += 6) {
        r.click({x, line});
        eighth = r.a->session.snap == app::Snap::Eighth;
    }
    EXPECT_TRUE(eighth);
    EXPECT_EQ(r.a->settings.snap, std::optional<app::Snap>(app::Snap::Eighth));
    // FOLLOW beside the array keys
    const bool follow = r.a->follow_playhead;
    bool flipped = false;
    for (float x = box->min.x + 120; x < box->max.x && !flipped; x += 6)
        if (r.hover({x, pad + 4}) == "Scroll with the playhead") {
            r.click({x, pad + 4});
            flipped = r.a->follow_playhead != follow;
        }
    EXPECT_TRUE(flipped);
    EXPECT_EQ(r.pop().open, ui::Popups::More);

    // the lanes under it take no drop; a click outside closes it
    const gui::Vec2 inside{box->max.x - 6, box->max.y - 6};
    const std::uint32_t loading = r.a->loading;
    r.h.in.drops.push_back({{(r.s.dir / "x.wav").string()}, inside});
    r.frame();
    EXPECT_EQ(r.a->loading, loading);
    r.click({300, 600});
    EXPECT_EQ(r.pop().open, ui::Popups::None);
    EXPECT_FALSE(ui::more_popup_box(r.h.ctx));
    // MORE opens it and closes it again
    const auto key = [&] {
        for (float x = 1060 - 30; x > 1060 - 200; x -= 16)
            if (r.hover({x, 27}) == "The controls that do not fit in this window") return x;
        return 0.0f;
    }();
    ASSERT_GT(key, 0.0f);
    r.click({key, 27});
    ASSERT_EQ(r.pop().open, ui::Popups::More);
    // resting on the key, no hover text comes over the open popup's first row
    EXPECT_EQ(r.hover({key, 27}), "");
    r.click({key, 27});
    EXPECT_EQ(r.pop().open, ui::Popups::None);
    EXPECT_EQ(r.hover({key, 27}), "The controls that do not fit in this window") << "and it comes back once it is closed";
}

TEST(MorePopup, AWiderRowLeavesOutLess) {
    // 1480 points: the view, side, DELAY COMP and SNAP groups fit in the row
    Row r(1480);
    ASSERT_TRUE(r.open_more());
    r.frame();
    const auto keys = r.column(14);
    EXPECT_TRUE(has_prefix(keys, "Overdub: MIDI recording adds"));
    EXPECT_TRUE(has_prefix(keys, "Sample array drop for a trackpad"));
    EXPECT_FALSE(has_prefix(keys, "Delay compensation")) << "it is in the row";
    EXPECT_FALSE(has_prefix(keys, "The editor below"));
    EXPECT_FALSE(has_prefix(keys, "Control by the Wickmere Controller")) << "the controller's key is in the row";
}

// Both looks' rows keep inside the window at every width from its minimum
// up: the groups that do not fit go to the overflow instead of running past
// the right edge, the controller's key first in both. (The hardware row
// counts a group as wide as it was last drawn, so a group shown for the
// first time settles in the frame after.)
TEST(MorePopup, TheRowNeverRunsPastTheWindow) {
    for (const char* look : {"slate", "graphite"}) {
        const theme::Theme& t = theme::THEMES[*theme::find(look)];
        Row r(1000);
        theme::install_fonts(r.h.ctx.fonts(), t);
        for (float w = 1000; w <= 2100; w += 2) {
            r.h.in.screen = {w, 920};
            for (int settle = 0; settle < 2; ++settle) r.h.frame([&](gui::Ui& ui) { ui::main_view(*r.a, ui, t); });
            EXPECT_GE(r.pop().bar_room, 0.0f) << look << " at " << w << " over by " << -r.pop().bar_room;
            // and, settled, the same groups frame after frame
            const auto hw = r.pop().hw_fit;
            const auto flat = r.pop().fit.group;
            r.h.frame([&](gui::Ui& ui) { ui::main_view(*r.a, ui, t); });
            EXPECT_EQ(r.pop().hw_fit, hw) << look << " at " << w;
            EXPECT_EQ(r.pop().fit.group, flat) << look << " at " << w;
        }
    }
}

TEST(MorePopup, ScriptedViewsOpenItInTheFirstFortyPasses) {
    std::optional<testenv::Scoped> more;
    more.emplace("TDL_MORE", "1");
    {
        Row r(1060);
        r.frame();
        EXPECT_EQ(r.pop().open, ui::Popups::More);
        EXPECT_TRUE(ui::more_popup_box(r.h.ctx));
        // the flat look has no such popup
        Row flat(1060);
        const theme::Theme& graphite = theme::THEMES[*theme::find("graphite")];
        theme::install_fonts(flat.h.ctx.fonts(), graphite);
        flat.pop().open = ui::Popups::None;
        flat.h.frame([&](gui::Ui& ui) { ui::main_view(*flat.a, ui, graphite); });
        EXPECT_EQ(flat.pop().open, ui::Popups::None);
        // closed after the fortieth pass, it stays closed
        while (r.h.ctx.pass() < 41) r.frame();
        r.click({300, 600});
        EXPECT_EQ(r.pop().open, ui::Popups::None);
        r.frame();
        EXPECT_EQ(r.pop().open, ui::Popups::None);
    }
    more.reset();
}
