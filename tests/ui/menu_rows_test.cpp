// Entries that a menu draws side by side (the quantize strengths, the
// transpose steps): each takes only its own label's width, so each one is
// shown selected on its own and a click on one picks that one, not the
// first of its row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "null_app.hpp"
#include "screen.hpp"
#include "slate_theme.hpp"
#include "ui/arrange/menus.hpp"
#include "ui/menu_draw.hpp"

namespace menu_rows_test {

// The menu in a popup at (100, 100) over a screen of 1480 by 920, rebuilt
// from the application every frame as the arrangement does.
struct Host {
    screen::Rig rig{{50, 50}};
    bool open_now = true;
    template <class Build>
    void frame(app::App& a, Build&& build) {
        gui::Input in = rig.input();
        in.screen = {1480, 920};
        rig.kit.new_frame(in, 1.0 / 60);
        if (rig.kit.begin_popup("host", {100, 100}, open_now)) {
            ui::draw_menu(a, rig.kit, build(), TH);
            rig.kit.end_popup();
        }
        open_now = false;
        rig.kit.render();
    }
};

// The rectangles of the labelled entries, in the order given, after the
// menu has been laid out.
std::vector<gui::Rect> row_of(Host& h, const std::vector<std::string>& labels) {
    std::vector<gui::Rect> out;
    for (const auto& l : labels) {
        const auto r = h.rig.kit.rect_of(l);
        EXPECT_TRUE(r) << "nothing labelled \"" << l << "\" was drawn";
        if (r) out.push_back(*r);
    }
    return out;
}

TEST(MenuRows, StrengthsSideBySideAreEachTheirOwnEntry) {
    nullapp::Scope scope("menu-rows");
    app::App a(scope.quiet());
    a.session.q_strength = 1.0f;
    Host h;
    const auto build = [&] { return ui::arrange::quantize_menu(a); };
    const auto frame = [&] { h.frame(a, build); };
    frame();
    frame();
    const std::vector<std::string> labels{"100%", "75%", "50%", "25%"};
    const auto row = row_of(h, labels);
    ASSERT_EQ(row.size(), labels.size());
    for (std::size_t i = 1; i < row.size(); ++i) {
        EXPECT_NEAR(row[i].center().y, row[0].center().y, 0.5f) << labels[i] << " is not on the strengths' row";
        EXPECT_LE(row[i - 1].max.x, row[i].min.x + 0.5f) << labels[i - 1] << " reaches over " << labels[i];
    }
    // a click on each picks its own strength and keeps the menu open
    struct Case {
        const char* label;
        float strength;
    };
    for (const Case& c : {Case{"75%", 0.75f}, Case{"25%", 0.25f}, Case{"50%", 0.5f}, Case{"100%", 1.0f}}) {
        h.rig.click_label(c.label, frame);
        EXPECT_FLOAT_EQ(a.session.q_strength, c.strength) << "after a click on " << c.label;
        EXPECT_TRUE(h.rig.kit.rect_of("1/16 triplet")) << "the menu closed after a click on " << c.label;
    }
}

TEST(MenuRows, TransposeStepsSideBySideDoNotOverlap) {
    nullapp::Scope scope("menu-rows-transpose");
    app::App a(scope.quiet());
    int interval = 7;
    Host h;
    const auto build = [&] { return ui::arrange::transpose_menu(a, interval); };
    h.frame(a, build);
    h.frame(a, build);
    const std::vector<std::string> labels{"-12", "-1", "+1", "+12"};
    const auto row = row_of(h, labels);
    ASSERT_EQ(row.size(), labels.size());
    for (std::size_t i = 1; i < row.size(); ++i) EXPECT_LE(row[i - 1].max.x, row[i].min.x + 0.5f) << labels[i - 1] << " reaches over " << labels[i];
}

}  // namespace menu_rows_test
