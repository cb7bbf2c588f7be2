// The Track menu's plug-in instruments: grouped by maker ("Other" for none),
// one entry per instrument even when two share a name, a click adding one
// track named after the instrument as one undo step, and the label shown
// when none are installed; drawn through the toolkit, a maker's list at
// most 420 points high that scrolls to the instruments below it.
#include <gtest/gtest.h>

#include <cstdio>

#include "null_app.hpp"
#include "screen.hpp"
#include "slate_theme.hpp"
#include "ui/menu_draw.hpp"
#include "ui/plugin_menu.hpp"

namespace {

using ui::menus::Entry;

TEST(PluginMenu, InstrumentsAreGroupedByMakerAndAddTheirTrack) {
    const auto none = ui::menus::plugin_instruments({});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].kind, Entry::Kind::Label);
    EXPECT_EQ(none[0].label, "No LV2 instruments installed");

    const std::vector<au::Found> list = {
        {"Pad Synth", "Acme", au::TYPE_INSTRUMENT, au::SUBTYPE_LV2, 1, "urn:a"},
        {"Bells", "", au::TYPE_INSTRUMENT, au::SUBTYPE_LV2, 2, "urn:b"},
        {"Pad Synth", "Acme", au::TYPE_INSTRUMENT, au::SUBTYPE_LV2, 3, "urn:c"},
    };
    const auto m = ui::menus::plugin_instruments(list);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].label, "Acme");
    EXPECT_EQ(m[1].label, "Other");
    ASSERT_EQ(m[0].children.size(), 2u) << "two instruments of one name are two entries";
    ASSERT_EQ(m[1].children.size(), 1u);
    EXPECT_EQ(m[1].children[0].label, "Bells");

    nullapp::Scope scope("plugin-menu");
    app::App a(scope.quiet());
    const std::size_t before = a.project.tracks.size();
    m[0].children[1].act(a);
    ASSERT_EQ(a.project.tracks.size(), before + 1);
    const model::Track& t = a.project.tracks.back();
    EXPECT_EQ(t.name, "Pad Synth");
    ASSERT_TRUE(t.instrument);
    EXPECT_EQ(t.instrument->kind(), "AudioUnit");
    const auto rec = au::from_value(t.instrument->data.settings);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->uri, "urn:c");
    EXPECT_NE(rec->uid, 0u);
    // one undo step takes the named track away again
    a.edit(app::Edit::Undo);
    EXPECT_EQ(a.project.tracks.size(), before);
}

// The menu in a popup at (100, 100) over a screen of 1480 by 920, one
// frame per call.
struct MenuHost {
    screen::Rig rig{{50, 50}};
    bool open_now = true;
    float wheel = 0;
    void frame(app::App& a, const ui::menus::Menu& m) {
        gui::Input in = rig.input();
        in.screen = {1480, 920};
        in.wheel.y = wheel;
        rig.kit.new_frame(in, 1.0 / 60);
        if (rig.kit.begin_popup("host", {100, 100}, open_now)) {
            ui::draw_menu(a, rig.kit, m, TH);
            rig.kit.end_popup();
        }
        open_now = false;
        rig.kit.render();
    }
    // Rests the pointer on a maker's row until its list shows and holds
    // still (a menu that appears is laid out in its second frame); the
    // list's rectangle.
    std::optional<gui::Rect> open(app::App& a, const ui::menus::Menu& m, const std::string& maker) {
        frame(a, m);
        frame(a, m);
        const auto row = rig.kit.rect_of(maker);
        if (!row) return std::nullopt;
        rig.pointer = row->center();
        std::optional<gui::Rect> last;
        for (int i = 0; i < 60; ++i) {
            frame(a, m);
            const auto list = rig.kit.rect_of("##list " + maker);
            if (list && last && list->min.x == last->min.x && list->min.y == last->min.y) return list;
            last = list;
        }
        return std::nullopt;
    }
};

bool inside(const gui::Rect& outer, const gui::Rect& r) {
    return r.min.y >= outer.min.y - 0.5f && r.max.y <= outer.max.y + 0.5f;
}

TEST(PluginMenu, AMakersListScrollsPastItsHeightAndItsButtonsAddTheirTrack) {
    std::vector<au::Found> list = {{"Chimes", "", au::TYPE_INSTRUMENT, au::SUBTYPE_LV2, 1, "urn:chimes"},
                                   {"Organ", "", au::TYPE_INSTRUMENT, au::SUBTYPE_LV2, 2, "urn:organ"}};
    for (int i = 1; i <= 60; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Synth %02d", i);
        list.push_back({name, "Many Synths", au::TYPE_INSTRUMENT, au::SUBTYPE_LV2, std::uint32_t(10 + i),
                        "urn:synth" + std::to_string(i)});
    }
    const auto m = ui::menus::plugin_instruments(list);
    nullapp::Scope scope("plugin-menu-list");

    {  // a short list is as high as its entries and shows all of them
        app::App a(scope.quiet());
        MenuHost h;
        const auto box = h.open(a, m, "Other");
        ASSERT_TRUE(box) << "the list of the instruments without a maker did not open";
        EXPECT_LT(box->height(), 100.0f);
        for (const char* name : {"Chimes", "Organ"}) {
            const auto r = h.rig.kit.rect_of(name);
            ASSERT_TRUE(r) << name;
            EXPECT_TRUE(inside(*box, *r)) << name;
        }
    }

    app::App a(scope.quiet());
    const std::size_t before = a.project.tracks.size();
    MenuHost h;
    const auto box = h.open(a, m, "Many Synths");
    ASSERT_TRUE(box) << "the maker's list did not open";
    EXPECT_NEAR(box->height(), ui::menus::LIST_HEIGHT, 0.5f) << "sixty instruments fill the list to its height";
    ASSERT_TRUE(h.rig.kit.rect_of("Synth 01"));
    EXPECT_TRUE(inside(*box, *h.rig.kit.rect_of("Synth 01")));
    ASSERT_TRUE(h.rig.kit.rect_of("Synth 60"));
    EXPECT_GT(h.rig.kit.rect_of("Synth 60")->min.y, box->max.y) << "the last instruments lie below the list";

    // the wheel over the list brings the last one into it
    h.rig.pointer = box->center();
    for (int i = 0; i < 200 && !inside(*box, *h.rig.kit.rect_of("Synth 60")); ++i) {
        h.wheel = -1;
        h.frame(a, m);
        h.wheel = 0;
        h.frame(a, m);
    }
    ASSERT_TRUE(inside(*box, *h.rig.kit.rect_of("Synth 60"))) << "the list did not scroll";
    EXPECT_FALSE(inside(*box, *h.rig.kit.rect_of("Synth 01")));
    EXPECT_TRUE(h.rig.kit.popup_open());

    // a click on it adds its track, named after it, and closes the menus
    h.rig.pointer = h.rig.kit.rect_of("Synth 60")->center();
    h.rig.press([&] { h.frame(a, m); });
    ASSERT_EQ(a.project.tracks.size(), before + 1);
    EXPECT_EQ(a.project.tracks.back().name, "Synth 60");
    const auto rec = au::from_value(a.project.tracks.back().instrument->data.settings);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->uri, "urn:synth60");
    h.frame(a, m);
    EXPECT_FALSE(h.rig.kit.popup_open()) << "the click closed the menus";
}

}  // namespace
