// The Track menu's plug-in instruments: grouped by maker ("Other" for none),
// one entry per instrument even when two share a name, a click adding one
// track named after the instrument as one undo step, and the label shown
// when none are installed.
#include <gtest/gtest.h>

#include "null_app.hpp"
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

}  // namespace
