// A hosted plug-in's own editor inside its floating editor window, on an X
// server of the test's own: placed below the window's bar, the window sized
// to it, hidden while something covers it, swapped for the generic controls
// and back, hidden and let go when the window closes, and the effect
// bypassed from the bar as one undo step. Keys the editor takes while it
// has the keyboard play notes like the main window's.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "../au/au_support.hpp"
#include "../gui/harness.hpp"
#include "hand.hpp"
#include "own_studio.hpp"
#include "platform/plugins/editor.hpp"
#include "support/null_app.hpp"
#include "support/xvfb.hpp"
#include "ui/keys.hpp"
#include "ui/prefs/floating.hpp"
#include "ui/themes.hpp"
#include "support/project_setup.hpp"

namespace {

constexpr const char* EMBED_EQ = "http://lsp-plug.in/plugins/lv2/graph_equalizer_x16_stereo";

TEST(Editor, ShowsInsideItsFloatingWindowBelowTheBar) {
    TDL_NEED_XSERVER();
    TDL_NEED_PLUGIN(EMBED_EQ);
    // the studio's window: a plain X11 window of the same size
    const std::uintptr_t main_window = embed_test_window(1480, 920);
    ASSERT_NE(main_window, 0u);
    au::set_embed_parent(main_window);
    std::string error;

    nullapp::Scope scope{"embed"};
    auto a = own_studio::floating_app(scope);
    const au::AuParams rec = au::params_for(*found_plugin);
    auto unit = own_studio::insert_on_master(*a, rec, error);
    ASSERT_TRUE(unit) << error;
    ASSERT_EQ(a->float_wins.size(), 1u);
    const std::uint64_t insert_id = a->project.master.inserts.back().id;

    harness::Harness h;
    h.in.screen = {1480, 920};
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    ui::prefs::Floating f;
    bool covered = false;
    auto draw = [&](gui::Ui& ui) { ui::prefs::floating(*a, ui, t, f, nullptr, covered); };
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            h.frame(draw);
            au::editors_idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    frames(30);
    platform::plugins::Editor* ed = au::shown_view(rec.uid);
    ASSERT_TRUE(ed);
    EXPECT_EQ(ed->embedded(), main_window);
    EXPECT_FALSE(ed->visible()) << "no window of its own opened";
    EXPECT_EQ(a->float_au_shown, std::vector<std::uint64_t>{rec.uid});
    const auto [w, ht] = ed->size();
    ASSERT_GT(w, 200);
    ASSERT_GT(ht, 100);
    gui::Rect fr = f.windows.begin()->second.frame;
    EXPECT_NEAR(fr.width(), float(w) + 2, 1.0f) << "the window takes the editor's width";
    EXPECT_NEAR(fr.height(), ui::prefs::TITLE_H + ui::prefs::BAR_H + float(ht) + 1, 1.0f);
    // drawn where it lies: the editor's picture has its controls
    std::set<std::uint32_t> seen;
    const auto pic = ed->capture();
    for (std::size_t i = 0; i + 3 < pic.rgba.size(); i += 4) seen.insert(pic.rgba[i] | (pic.rgba[i + 1] << 8) | (pic.rgba[i + 2] << 16));
    EXPECT_GT(seen.size(), 50u);

    // a key pressed in the editor's window plays a note on the routed track
    ASSERT_TRUE(embed_test_key(ed->window()));
    frames(3);
    const std::vector<platform::plugins::KeyStroke> keys = au::take_editor_keys();
    ASSERT_EQ(keys, (std::vector<platform::plugins::KeyStroke>{{'A', true, false}, {'A', false, false}}));
    const std::uint64_t track = setup::project(*a).add_track();
    a->keyboard_play = true;
    a->route_targets = {track};
    ui::keyboard_play(*a, h.in, false, std::vector<gui::KeyEvent>{{gui::letter('A'), true, false, 0}});
    ASSERT_EQ(a->held_keys.size(), 1u);
    EXPECT_EQ(a->held_keys[0].note, 60) << "A at octave 3";
    ui::keyboard_play(*a, h.in, false, std::vector<gui::KeyEvent>{{gui::letter('A'), false, false, 0}});
    EXPECT_TRUE(a->held_keys.empty());
    a->keyboard_play = false;

    // "Bypass" in the bar switches the effect off, one undo step
    const gui::Vec2 bar{fr.center().x, fr.min.y + ui::prefs::TITLE_H + ui::prefs::BAR_H / 2};
    h.click({bar.x + 60, bar.y}, draw);
    EXPECT_FALSE(a->project.master.inserts.back().on);
    a->session.undo();
    EXPECT_TRUE(a->project.master.inserts.back().on);

    // a menu or modal window over the windows hides it for as long
    covered = true;
    frames(2);
    EXPECT_EQ(ed->embedded(), 0u);
    covered = false;
    frames(2);
    EXPECT_EQ(ed->embedded(), main_window);

    // "Generic controls": the editor hides but stays open; the panel's request brings it back
    h.click({bar.x - 40, bar.y}, draw);
    frames(3);
    EXPECT_EQ(ed->embedded(), 0u);
    au::prune({rec.uid}, a->float_au_shown);
    EXPECT_EQ(au::shown_view(rec.uid), ed) << "kept while its window shows the generic controls";
    ui::prefs::want_plugin_view(h.ctx, insert_id);
    frames(3);
    EXPECT_EQ(ed->embedded(), main_window);

    // closing the window hides the editor, and the next prune lets it go
    fr = f.windows.begin()->second.frame;
    h.click({fr.max.x - 14, fr.min.y + 12}, draw);
    EXPECT_TRUE(a->float_wins.empty());
    EXPECT_EQ(ed->embedded(), 0u);
    au::prune({rec.uid}, a->float_au_shown);
    EXPECT_EQ(au::editors_open(), 0u);
    au::set_embed_parent(0);
}

}  // namespace
