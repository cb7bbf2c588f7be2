// The kinds' GUI entries: a kind registered only by its own entry (a dummy
// effect and a dummy instrument defined in this file) is found by the
// effect editor lookup, the editors' heading, the mixer's insert window and
// the instrument panel; and every built-in effect the add-effect menu
// offers, and every instrument kind, has an entry. The dummy instrument's
// floating window size and sound menu are found through its entry too.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "null_app.hpp"
#include "../gui/harness.hpp"
#include "app/app.hpp"
#include "app/float_win.hpp"
#include "fx/insert.hpp"
#include "instruments/kinds.hpp"
#include "fx/registry.hpp"
#include "ui/fx/editors.hpp"
#include "ui/fx/kinds.hpp"
#include "ui/instruments/kinds.hpp"
#include "ui/instruments/panel.hpp"
#include "ui/kit/sound_menu.hpp"
#include "ui/mixer/mixer.hpp"
#include "support/project_setup.hpp"

// (a namespace of its own: the test files are built in batches)
namespace kind_entries_test {

void dummy_editor(gui::Ui&, fxui::Panel&) {}

const fxui::KindUi dummy_fx{
    .look = {"TestDummyFx", "Z", "DUMMY", "a kind only this test knows", {1, 2, 3, 255}},
    .editor = dummy_editor,
    .category = "Test kinds",
    .subtitle = "does nothing",
};
const fxui::Registered dummy_fx_registered{dummy_fx};

TEST(KindEntries, DummyEffectIsFoundByItsEntryAlone) {
    EXPECT_EQ(fxui::kind_ui("TestDummyFx"), &dummy_fx);
    EXPECT_EQ(fxui::editor_for("TestDummyFx"), &dummy_editor);
    const fxui::Look& look = fxui::look_of("TestDummyFx");
    EXPECT_EQ(look.name, "DUMMY");
    EXPECT_EQ(look.badge, "Z");
    EXPECT_EQ(look.tagline, "a kind only this test knows");
    EXPECT_EQ(look.accent.b, 3);
    // the mixer's insert window holds its editor
    EXPECT_NE(mixer::panel_for("TestDummyFx"), nullptr);
    // a name no entry has finds nothing, and gets the plain heading
    EXPECT_EQ(fxui::kind_ui("TestDummyFX"), nullptr);
    EXPECT_EQ(fxui::look_of("TestDummyFX").name, "EFFECT");
    EXPECT_EQ(mixer::panel_for("TestDummyFX"), nullptr);
}

TEST(KindEntries, EveryEntryNamesOneEngineKind) {
    std::set<std::string_view> seen;
    for (const fxui::KindUi* k : fxui::kind_uis()) {
        EXPECT_TRUE(seen.insert(k->look.kind).second) << "two entries for " << k->look.kind;
        if (k == &dummy_fx) continue;
        EXPECT_NE(insert::effect_kind(k->look.kind), nullptr) << k->look.kind;
    }
    for (const insert::EffectKind* k : insert::effect_kinds()) EXPECT_TRUE(seen.count(k->name)) << k->name;
}

TEST(KindEntries, MenuFilesEachOfferedEffectUnderItsEntry) {
    const std::vector<mixer::FxItem> items = mixer::fx_items({});
    ASSERT_EQ(items.size(), insert::Fx::all().size());
    for (const mixer::FxItem& i : items) {
        const fxui::KindUi* k = fxui::kind_ui(i.fx.kind());
        ASSERT_NE(k, nullptr) << i.name;
        EXPECT_NE(i.group, "Other") << i.name;
        EXPECT_EQ(i.group, k->category) << i.name;
        EXPECT_FALSE(i.subtitle.empty()) << i.name;
        EXPECT_FALSE(k->hosted) << i.name;
    }
    // a category keeps the menu's first place for it: its kinds stand together
    const std::vector<std::string> groups = mixer::fx_groups(items);
    EXPECT_EQ(std::set<std::string>(groups.begin(), groups.end()).size(), groups.size());
}

// The track the dummy instrument's window was last drawn for.
std::uint64_t dummy_drawn_for = 0;
void dummy_window(app::App&, gui::Ui& ui, std::uint64_t track) {
    dummy_drawn_for = track;
    ui.label("dummy instrument");
}

// The scripted picture last asked for, and whether it was while playing.
int dummy_pictures = 0;
bool dummy_pictured_playing = false;
void dummy_gallery(gui::Ui&, app::App&, bool playing) {
    ++dummy_pictures;
    dummy_pictured_playing = playing;
}

const sound_menu::Kind& dummy_sounds() {
    static const sound_menu::Kind k{"dummy-rename", {"Drones", "Other"}};
    return k;
}

const instrument_ui::KindUi dummy_inst{.kind = "TestDummyInst",
                                       .window = dummy_window,
                                       .view = "test-dummy-inst",
                                       .gallery = dummy_gallery,
                                       .window_w = 640,
                                       .window_h = 320,
                                       .window_factor = 1.5f,
                                       .sound_menu = dummy_sounds};
const instrument_ui::Registered dummy_inst_registered{dummy_inst};

TEST(KindEntries, DummyInstrumentIsDrawnByItsEntryAlone) {
    nullapp::Scope s{"kind-entries"};
    app::App a(s.quiet());
    harness::Harness h;
    instrument::Instrument dummy;
    dummy.data.kind = "TestDummyInst";
    const std::uint64_t track = setup::project(a).add_instrument_track(dummy);
    instrument::Instrument other;
    other.data.kind = "TestDummyINST";
    const std::uint64_t unknown = setup::project(a).add_instrument_track(other);
    setup::commit(a);
    EXPECT_EQ(instrument_ui::kind_ui("TestDummyInst"), &dummy_inst);

    bool shown = false;
    h.frame([&](gui::Ui& ui) { shown = instrument_ui::instrument_panel(a, ui, track); });
    EXPECT_TRUE(shown);
    EXPECT_EQ(dummy_drawn_for, track);

    // a kind no entry names gets no editor
    dummy_drawn_for = 0;
    h.frame([&](gui::Ui& ui) { shown = instrument_ui::instrument_panel(a, ui, unknown); });
    EXPECT_FALSE(shown);
    EXPECT_EQ(dummy_drawn_for, 0u);
}

TEST(KindEntries, DummyInstrumentNamesItsScriptedPicture) {
    struct Case {
        const char* view;
        const instrument_ui::KindUi* kind;
        bool playing;
    };
    const Case cases[] = {
        {"test-dummy-inst", &dummy_inst, false},
        {"test-dummy-inst-playing", &dummy_inst, true},
        {"test-dummy-inst-", nullptr, false},
        {"test-dummy", nullptr, false},
        {"-playing", nullptr, false},
        {"", nullptr, false},
    };
    for (const Case& c : cases) {
        const instrument_ui::Pictured p = instrument_ui::view_of(c.view);
        EXPECT_EQ(p.kind, c.kind) << c.view;
        if (c.kind) {
            EXPECT_EQ(p.playing, c.playing) << c.view;
        }
    }
    // the built-in illustrated editors keep their view names
    for (const char* view : {"ringmoss", "skyrell-playing"}) {
        const instrument_ui::Pictured p = instrument_ui::view_of(view);
        ASSERT_NE(p.kind, nullptr) << view;
        EXPECT_TRUE(std::string_view(view).starts_with(p.kind->view)) << view;
        EXPECT_NE(p.kind->gallery, nullptr) << view;
    }
}

TEST(KindEntries, DummyInstrumentsWindowAndSoundMenuComeFromItsEntry) {
    // its floating window opens at the size and factor of its entry
    EXPECT_EQ(prefs::editor_size("TestDummyInst").value_or(prefs::Size{}), (prefs::Size{640, 320}));
    EXPECT_FLOAT_EQ(prefs::base_factor("TestDummyInst"), 1.5f);
    EXPECT_FALSE(prefs::editor_size("TestDummyINST"));
    EXPECT_FLOAT_EQ(prefs::base_factor("TestDummyINST"), 1.0f);

    // its sound menu is its entry's
    EXPECT_EQ(instrument_ui::sound_menu_of("TestDummyInst"), &dummy_sounds());
    EXPECT_EQ(instrument_ui::sound_menu_of("TestDummyINST"), nullptr);

    // the built-in kinds: which have a sound menu, and which open larger
    struct Case {
        const char* kind;
        bool sound_menu;
        float factor;
    };
    const Case cases[] = {
        {"BriskGuitar", true, 1.0f}, {"BriskBass", true, 1.0f}, {"BriskKeys", true, 1.0f},  {"BriskAir", true, 1.0f},
        {"Skyrell", true, 1.25f},    {"Ringmoss", true, 1.25f}, {"Ferrovox", false, 1.0f}, {"Briskbeat", false, 1.0f},
        {"Tutora", false, 1.0f},     {"Gear", false, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(instrument_ui::sound_menu_of(c.kind) != nullptr, c.sound_menu) << c.kind;
        EXPECT_FLOAT_EQ(prefs::base_factor(c.kind), c.factor) << c.kind;
    }
    // each menu is its own: the memory of typed names is never shared
    std::set<std::string> memories;
    for (const instrument_ui::KindUi* k : instrument_ui::kind_uis())
        if (k->sound_menu) {
            EXPECT_TRUE(memories.insert(k->sound_menu().memory).second) << k->kind;
        }
    EXPECT_EQ(memories.size(), 7u);
}

TEST(KindEntries, EveryInstrumentKindHasAnEntry) {
    std::set<std::string_view> seen;
    for (const instrument_ui::KindUi* k : instrument_ui::kind_uis()) {
        EXPECT_TRUE(seen.insert(k->kind).second) << "two entries for " << k->kind;
        if (k == &dummy_inst) continue;
        EXPECT_NE(instrument::find_kind(k->kind), nullptr) << k->kind;
        // one way to draw it
        EXPECT_EQ(int(k->kit != nullptr) + int(k->window != nullptr) + int(k->hosted) + int(k->external), 1) << k->kind;
        EXPECT_EQ(k->kit != nullptr, k->holds != nullptr) << k->kind;
    }
    for (const instrument::InstrumentKind* k : instrument::kinds) EXPECT_TRUE(seen.count(k->name)) << k->name;
}

}  // namespace kind_entries_test
