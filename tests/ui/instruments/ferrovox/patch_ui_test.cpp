// The Ferrovox patch bar and patch browser driven by gestures on the
// instrument panel: stepping through the browser's list, FAV, REVERT and
// SAVE on the bar; picks, double clicks, keys, chips and categories in the
// browser. Every patch loaded is one undo step.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../instrument_rig.hpp"
#include "instruments/common/presets.hpp"
#include "ui/instruments/ferrovox/patch_ui.hpp"

namespace {

struct Bar : Panel {
    std::function<void(gui::Ui&)> draw = [this](gui::Ui& ui) { instrument_ui::instrument_panel(*a, ui, track); };
    Vec2 at(const char* tip) {
        const auto found = harness::find_hover(h, tip, draw, {{0, 0}, {720, 120}}, {8, 6});
        EXPECT_TRUE(found) << tip;
        return found.value_or(Vec2{-50, -50});
    }
    // A click of its own, never the second half of a double click.
    void click(Vec2 p) {
        h.in.time += 1.0;
        h.click(p, draw);
    }
    std::vector<Rect> rects(Vec2 size) { return harness::rects_of_size(h, size, [this] { frame(); }); }
    // The keys of that size in the editor's header row.
    std::vector<Rect> header(Vec2 size) {
        std::vector<Rect> out;
        for (const Rect& r : rects(size))
            if (r.max.y < 130) out.push_back(r);
        return out;
    }
    // The hover text over `r` once the pointer has rested there.
    std::string tip(const Rect& r) {
        h.move(r.center());
        frame();
        h.in.time += 2.0;
        frame();
        return h.out.tooltip;
    }
    bool browsing() { return h.ctx.data<bool>(gui::Id::root().with("fvx-browse").with(track)); }
    void set_browse(bool on) { h.ctx.data<bool>(gui::Id::root().with("fvx-browse").with(track)) = on; }
    std::vector<fvx_patches::Patch> list(std::string_view category, std::string_view search = "") {
        return fvx_patches::filtered(category, search, fvx_patches::favourites());
    }
};

// Previous and next step through the browser's list with wrap-around: from
// no patch, previous loads the last entry; until the browser stores a
// filter the list is the current patch's category; a current patch outside
// the chosen category steps into it. One step each.
TEST(PatchBar, StepsThroughTheBrowsersList) {
    Bar b;
    b.frame();
    const auto steppers = b.header({26, 40});
    ASSERT_EQ(steppers.size(), 2u);
    const Vec2 prev = steppers[0].center(), next = steppers[1].center();
    EXPECT_EQ(b.tip(steppers[0]), "Previous patch");
    EXPECT_EQ(b.tip(steppers[1]), "Next patch");
    const auto all = b.list("All");
    ASSERT_GT(all.size(), 100u);
    // until the browser stores a filter, the list is the current patch's category
    const auto classics = b.list(all.back().category);
    ASSERT_GT(classics.size(), 2u);
    struct Step {
        Vec2 key;
        std::string want;
    };
    std::size_t steps = b.steps();
    for (const Step& s : {Step{prev, all.back().key}, Step{next, classics.front().key}, Step{prev, classics.back().key},
                          Step{next, classics.front().key}, Step{next, classics[1].key}}) {
        b.click(s.key);
        EXPECT_EQ(b.params().patch, s.want);
        EXPECT_EQ(b.steps(), ++steps) << "one undo step a load";
    }
    // the browser's "Pad" row: the bar steps through the pads
    b.set_browse(true);
    const auto rows = b.rects({170, 22});
    ASSERT_EQ(rows.size(), fvx_patches::categories().size());
    EXPECT_EQ(b.steps(), steps);
    b.click(rows[6].center());
    b.set_browse(false);
    const auto pads = b.list("Pad");
    ASSERT_EQ(pads.size(), 64u);
    ASSERT_NE(fvx_patches::find(b.params().patch)->category, "Pad");
    b.click(next);
    EXPECT_EQ(b.params().patch, pads.front().key) << "from a bass, next is the first pad";
    b.click(prev);
    EXPECT_EQ(b.params().patch, pads.back().key) << "previous on the first pad wraps to the last";
    b.click(next);
    EXPECT_EQ(b.params().patch, pads.front().key);
}

// FAV does nothing without a patch and toggles the current key with one;
// REVERT is dimmed until the sound is edited and then brings the library
// patch back (keeping the track's side-chain key).
TEST(PatchBar, FavouriteAndRevert) {
    Bar b;
    b.frame();
    const Vec2 fav = b.at("Add to or remove from your favourites");
    b.click(fav);
    EXPECT_TRUE(fvx_patches::favourites().empty()) << "no patch: nothing to add";
    const auto small = b.header({40, 18});
    ASSERT_EQ(small.size(), 2u) << "FAV over REVERT";
    const Rect revert = small[1];
    EXPECT_EQ(b.tip(revert), "") << "dimmed";
    b.click(revert.center());
    EXPECT_TRUE(b.params().patch.empty());
    b.click(b.header({26, 40}).at(1).center());
    const std::string key = b.params().patch;
    b.click(fav);
    EXPECT_EQ(fvx_patches::favourites(), std::vector<std::string>{key});
    b.click(fav);
    EXPECT_TRUE(fvx_patches::favourites().empty());

    synth::SynthParams edited = b.params();
    edited.cutoff *= 0.5f;
    edited.sc.source = 7;
    b.a->session.set_instrument_live(b.track, instrument::Instrument::of(edited));
    b.a->session.end_value_gesture();
    b.frame();
    const std::size_t steps = b.steps();
    EXPECT_EQ(b.tip(revert), "Back to the patch as saved");
    b.click(revert.center());
    synth::SynthParams want = fvx_patches::loaded(*fvx_patches::find(key));
    want.sc.source = 7;
    EXPECT_EQ(b.params(), want);
    EXPECT_EQ(b.steps(), steps + 1);
    EXPECT_FALSE(fvx_patches::edited(b.params()));
}

// SAVE opens the pop-up under it; a blank name saves nothing; a name with a
// slash is written under a stem with a hyphen, the track then plays it
// under its new key with its side-chain key kept (the file holds none), as
// one step, and the pop-up closes. Enter in the field saves too.
TEST(PatchBar, SavePopUpWritesAUserPatch) {
    Bar b;
    synth::SynthParams keyed = b.params();
    keyed.sc.source = 5;
    keyed.sc.pad = 36;
    b.a->session.set_instrument_live(b.track, instrument::Instrument::of(keyed));
    b.a->session.end_value_gesture();
    b.frame();
    const auto keys = b.header({58, 18});
    ASSERT_EQ(keys.size(), 2u) << "BROWSE over SAVE";
    const gui::Id pop = gui::Id::root().with("fvx-save-pop").with(b.track);
    const gui::Id name = gui::Id::root().with("ferrovox-save-name").with(b.track);
    b.click(keys[1].center());
    ASSERT_TRUE(b.h.ctx.popup_is_open(pop));
    EXPECT_EQ(*b.h.ctx.find<std::string>(name), "My sound") << "no patch: the default name";
    auto popup_rect = [&](float w) {
        const auto r = harness::rects_where(b.h, [&] { b.frame(); }, [&](const gui::Context::Interaction& i) {
            return i.popup && std::fabs(i.rect.width() - w) < 0.5f;
        });
        EXPECT_EQ(r.size(), 1u) << w;
        return r.empty() ? Rect{} : r.front();
    };
    const Rect button = popup_rect(80);
    const std::size_t steps = b.steps();
    b.h.ctx.data<std::string>(name) = "   ";
    b.click(button.center());
    EXPECT_TRUE(b.h.ctx.popup_is_open(pop)) << "a blank name saves nothing";
    EXPECT_EQ(b.steps(), steps);
    EXPECT_TRUE(presets::list_in(presets::dir(fvx_patches::kind)).empty());

    b.h.ctx.data<std::string>(name) = "Warm/Pad";
    b.click(button.center());
    EXPECT_LE(b.h.out.repaint_at, b.h.in.time) << "the save asks for the frame that shows the bar without its pop-up";
    EXPECT_FALSE(b.h.ctx.popup_is_open(pop));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(presets::dir(fvx_patches::kind)) / "Warm-Pad.json"));
    EXPECT_EQ(b.params().patch, "Yours/Warm-Pad");
    EXPECT_EQ(b.params().sc.source, 5u);
    EXPECT_EQ(b.params().sc.pad, 36);
    EXPECT_EQ(b.steps(), steps + 1);
    const auto saved = fvx_patches::find("Yours/Warm-Pad");
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->params->sc.source) << "the file keeps no side-chain key";
    EXPECT_FALSE(saved->params->sc.pad);
    EXPECT_FALSE(fvx_patches::edited(b.params()));
    EXPECT_EQ(*b.h.ctx.find<std::string>(name), "Warm/Pad") << "the typed name stays";

    // again by Enter in the field, under a new name
    b.click(keys[1].center());
    ASSERT_TRUE(b.h.ctx.popup_is_open(pop));
    const Rect field = popup_rect(220);
    b.click(field.center());
    b.h.type(" 2");
    b.frame();
    b.h.key(gui::Key::Enter);
    b.frame();
    EXPECT_LE(b.h.out.repaint_at, b.h.in.time) << "Enter's save asks for the frame after too";
    EXPECT_EQ(b.params().patch, "Yours/Warm-Pad 2");
    EXPECT_EQ(b.steps(), steps + 2);
    EXPECT_FALSE(b.h.ctx.popup_is_open(pop));
}

// A click in the grid loads and keeps the browser open, a double click
// loads and closes; each load is one step.
TEST(PatchBrowser, ClickLoadsDoubleClickLoadsAndCloses) {
    Bar b;
    b.set_browse(true);
    const auto cells = b.rects({214, 22});
    const auto all = b.list("All");
    ASSERT_GE(cells.size(), 10u) << "five columns of 218";
    std::size_t steps = b.steps();
    b.click(cells[6].center());  // second row, second column
    EXPECT_EQ(b.params().patch, all[6].key);
    EXPECT_TRUE(b.browsing());
    EXPECT_EQ(b.steps(), ++steps);
    b.click(cells[2].center());
    b.h.click(cells[2].center(), b.draw);  // the second click at once: a double click
    EXPECT_EQ(b.params().patch, all[2].key);
    EXPECT_FALSE(b.browsing());
    EXPECT_EQ(b.steps(), ++steps) << "the same patch twice is one step";
}

// The keys: Up and Down step (also while the search field types), Left
// and Right only when it does not; Enter in the search loads the first
// match and closes (with no match it does neither); Enter outside the
// field closes and keeps the patch; Escape closes. Closing itself, the
// browser gives the field the keys at the next opening; closed by the
// bar, it does not.
TEST(PatchBrowser, KeysStepSearchAndClose) {
    Bar b;
    const Vec2 name = b.at("Browse patches");
    b.click(name);
    ASSERT_TRUE(b.browsing());
    const auto all = b.list("All");
    const gui::Id search = gui::Id::root().with("fvx-search").with(b.track);
    EXPECT_TRUE(b.h.ctx.focused() == search) << "the search field takes the keys on opening";
    struct Case {
        gui::Key key;
        std::string want;
    };
    for (const Case& c : {Case{gui::Key::Up, all.back().key}, Case{gui::Key::Down, all.front().key}, Case{gui::Key::Left, all.front().key},
                          Case{gui::Key::Right, all.front().key}, Case{gui::Key::Up, all.back().key}}) {
        b.h.key(c.key);
        b.frame();
        EXPECT_EQ(b.params().patch, c.want);
        EXPECT_TRUE(b.browsing());
    }
    std::size_t steps = b.steps();
    b.h.type("pad dark");
    b.frame();
    const auto dark = b.list("All", "pad dark");
    ASSERT_FALSE(dark.empty());
    b.h.key(gui::Key::Enter);
    b.frame();
    EXPECT_EQ(b.params().patch, dark.front().key) << "the first match";
    EXPECT_FALSE(b.browsing());
    EXPECT_EQ(b.steps(), ++steps);

    b.click(name);
    EXPECT_TRUE(b.h.ctx.focused() == search) << "closed by Enter: the keys again";
    b.h.type("zzqx");
    b.frame();
    b.h.key(gui::Key::Enter);
    b.frame();
    EXPECT_TRUE(b.browsing()) << "no match: Enter neither loads nor closes";
    EXPECT_EQ(b.steps(), steps);
    EXPECT_FALSE(b.h.ctx.focused() == search);
    b.h.key(gui::Key::Enter);
    b.frame();
    EXPECT_FALSE(b.browsing()) << "Enter outside the field closes";
    EXPECT_EQ(b.params().patch, dark.front().key);

    b.click(name);
    EXPECT_TRUE(b.h.ctx.focused() == search);
    for (int i = 0; i < 4; ++i) b.h.key(gui::Key::Backspace);  // "zzqx" gone
    b.frame();
    EXPECT_EQ(b.rects({214, 22}).size(), b.list("All", "pad dark").size());
    b.h.key(gui::Key::Escape);
    b.frame();
    EXPECT_FALSE(b.browsing());

    // opened and closed by the bar: the next opening leaves the keys alone
    b.click(name);
    b.h.ctx.drop_focus();
    b.click(name);
    EXPECT_FALSE(b.browsing());
    b.click(name);
    EXPECT_FALSE(b.h.ctx.focused() == search);
    const std::string before = b.params().patch;
    b.h.key(gui::Key::Left);
    b.frame();
    EXPECT_NE(b.params().patch, before) << "not typing: Left steps";
    EXPECT_EQ(b.steps(), ++steps);
}

// A chip adds its tag to the search and takes it out again; a word with a
// leading "#" counts as the tag. The categories keep the search; an empty
// Favourites list has no cells.
TEST(PatchBrowser, ChipsAndCategories) {
    using instrument_ui::tag_clicked;
    struct Case {
        const char* search;
        const char* tag;
        const char* want;
    };
    for (const Case& c : {Case{"dark", "pad", "dark pad"}, Case{"dark pad", "pad", "dark"}, Case{"#pad", "pad", ""},
                          Case{"  warm   #pad  fm", "pad", "warm fm"}, Case{"", "arp", "arp"}, Case{" bright ", "wide", "bright wide"},
                          Case{"padded", "pad", "padded pad"}}) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(tag_clicked(c.search, c.tag), c.want);
    }
    EXPECT_TRUE(instrument_ui::tag_active("x ##pad", "pad"));
    EXPECT_FALSE(instrument_ui::tag_active("padded", "pad"));

    Bar b;
    b.set_browse(true);
    const auto rows = b.rects({170, 22});
    ASSERT_FALSE(rows.empty());
    const float chip_top = rows.front().min.y + 13;  // the chips' row, 12 under the categories' first
    const auto chips = harness::rects_where(b.h, [&] { b.frame(); }, [&](const gui::Context::Interaction& i) {
        return std::fabs(i.rect.height() - 18) < 0.01f && std::fabs(i.rect.min.y - chip_top) < 0.5f;
    });
    ASSERT_GE(chips.size(), 5u);
    std::vector<Rect> row(chips);
    std::sort(row.begin(), row.end(), [](const Rect& x, const Rect& y) { return x.min.x < y.min.x; });
    const std::size_t shown = b.rects({214, 22}).size();  // the cells in view
    ASSERT_EQ(shown % 5, 0u);
    auto in_view = [&](std::size_t n) { return std::min(n, shown); };
    b.click(row[1].center());  // "dark"
    const auto dark = b.list("All", "dark");
    const auto cells = b.rects({214, 22});
    EXPECT_EQ(cells.size(), in_view(dark.size()));
    b.click(cells.at(0).center());
    EXPECT_EQ(b.params().patch, dark.front().key);
    b.click(rows[6].center());  // "Pad" keeps the search
    EXPECT_EQ(b.rects({214, 22}).size(), in_view(b.list("Pad", "dark").size()));
    EXPECT_LT(b.list("Pad", "dark").size(), 64u);
    b.click(row[1].center());  // "dark" off
    EXPECT_EQ(b.rects({214, 22}).size(), in_view(64));
    b.click(rows[1].center());  // "Favourites", none yet
    EXPECT_TRUE(b.rects({214, 22}).empty());
}

}  // namespace

namespace {

// A user patch has a menu (a secondary click on its cell) whose "Delete
// patch" removes its file; a built-in patch has none.
TEST(PatchBrowser, AUserPatchIsDeletedFromItsMenu) {
    Bar b;
    synth::SynthParams mine = synth::SynthParams::defaults();
    mine.cutoff = 1234;
    ASSERT_FALSE(presets::save(fvx_patches::kind, "Mine", mine));
    fvx_patches::saved("Mine", mine);
    const std::string file = presets::path_for(fvx_patches::kind, "Mine");
    ASSERT_TRUE(std::filesystem::exists(file));
    b.set_browse(true);
    const auto rows = b.rects({170, 22});
    b.click(rows[2].center());  // "Yours"
    auto cells = b.rects({214, 22});
    ASSERT_EQ(cells.size(), 1u);
    const auto menu_keys = [&] { return b.rects({154, 18}); };
    b.h.right_click(cells[0].center(), b.draw);
    const auto keys = menu_keys();
    ASSERT_EQ(keys.size(), 2u) << "Delete patch, Show in file manager";
    b.click(keys[0].center());
    fvx_patches::settle();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(menu_keys().empty()) << "the menu closed";
    EXPECT_FALSE(fvx_patches::find("Yours/Mine"));

    // a built-in patch opens no menu
    b.click(rows[0].center());  // "All"
    cells = b.rects({214, 22});
    ASSERT_FALSE(cells.empty());
    b.h.right_click(cells[0].center(), b.draw);
    EXPECT_TRUE(menu_keys().empty());
}

}  // namespace

namespace {

// Takes the user patches a test made off the disk and out of the library
// when it ends, so that the next test (or repeat) starts with none.
struct NoUserPatches {
    ~NoUserPatches() {
        std::error_code ec;
        std::filesystem::remove_all(presets::dir(fvx_patches::kind), ec);
        fvx_patches::settle();
        fvx_patches::refresh();
        (void)fvx_patches::all();  // read again now: the folder is empty
    }
};

// The save pop-up's rectangle of that width, made by the open pop-up.
Rect pop_rect(Bar& b, float w) {
    const auto r = harness::rects_where(b.h, [&] { b.frame(); }, [&](const gui::Context::Interaction& i) {
        return i.popup && std::fabs(i.rect.width() - w) < 0.5f;
    });
    EXPECT_EQ(r.size(), 1u) << w;
    return r.empty() ? Rect{} : r.front();
}

// With the browser open, the keys typed in the save pop-up's name field
// stay there: Up and Down load nothing, and Save writes the sound as it
// was under the typed name.
TEST(PatchBrowser, KeysInTheSaveFieldLoadNothing) {
    Bar b;
    const NoUserPatches clean;
    b.click(b.header({26, 40}).at(1).center());  // a library patch, then edited
    synth::SynthParams mine = b.params();
    mine.cutoff *= 0.5f;
    b.a->session.set_instrument_live(b.track, instrument::Instrument::of(mine));
    b.a->session.end_value_gesture();
    b.click(b.at("Browse patches"));
    ASSERT_TRUE(b.browsing());
    b.click(b.header({58, 18}).at(1).center());  // SAVE
    const gui::Id pop = gui::Id::root().with("fvx-save-pop").with(b.track);
    ASSERT_TRUE(b.h.ctx.popup_is_open(pop));
    b.click(pop_rect(b, 220).center());
    b.h.type(" mine");
    b.frame();
    const std::size_t steps = b.steps();
    for (const gui::Key k : {gui::Key::Up, gui::Key::Down, gui::Key::Up}) {
        b.h.key(k);
        b.frame();
        EXPECT_EQ(b.params(), mine) << "nothing loaded";
        EXPECT_EQ(b.steps(), steps);
        EXPECT_TRUE(b.browsing());
        EXPECT_TRUE(b.h.ctx.popup_is_open(pop));
    }
    const std::string typed = *b.h.ctx.find<std::string>(gui::Id::root().with("ferrovox-save-name").with(b.track));
    EXPECT_EQ(typed.substr(typed.size() - 5), " mine");
    b.h.key(gui::Key::Enter);
    b.frame();
    EXPECT_FALSE(b.h.ctx.popup_is_open(pop));
    EXPECT_TRUE(b.browsing()) << "Enter saved; the browser stays";
    EXPECT_EQ(b.steps(), steps + 1);
    const auto saved = fvx_patches::find("Yours/" + presets::file_name(typed));
    ASSERT_TRUE(saved);
    EXPECT_FLOAT_EQ(saved->params->cutoff, mine.cutoff) << "the sound as edited";
}

// A user patch's menu holds the browser's keys: Down loads nothing and
// Escape closes nothing while it is open. Closed by a click on the bar,
// the browser opens again without the menu; so it does when it was
// closed any other way.
TEST(PatchBrowser, TheMenuHoldsTheKeysAndGoesWithTheBrowser) {
    Bar b;
    const NoUserPatches clean;
    synth::SynthParams mine = synth::SynthParams::defaults();
    mine.cutoff = 1234;
    ASSERT_FALSE(presets::save(fvx_patches::kind, "Mine", mine));
    fvx_patches::saved("Mine", mine);
    const Vec2 plate = b.at("Browse patches");
    b.click(plate);
    ASSERT_TRUE(b.browsing());
    const auto rows = b.rects({170, 22});
    ASSERT_GT(rows.size(), 2u);
    b.click(rows[2].center());  // "Yours"
    const auto cells = b.rects({214, 22});
    ASSERT_EQ(cells.size(), 1u);
    const auto menu_keys = [&] { return b.rects({154, 18}); };
    auto open_menu = [&] {
        b.h.right_click(cells[0].center(), b.draw);
        ASSERT_EQ(menu_keys().size(), 2u);
    };
    open_menu();
    const std::size_t steps = b.steps();
    const std::string before = b.params().patch;
    for (const gui::Key k : {gui::Key::Down, gui::Key::Up, gui::Key::Enter}) {
        b.h.key(k);
        b.frame();
        EXPECT_EQ(b.params().patch, before) << int(k);
        EXPECT_EQ(b.steps(), steps);
        EXPECT_TRUE(b.browsing()) << int(k);
        EXPECT_EQ(menu_keys().size(), 2u) << "the menu stays";
    }
    // Escape closes the menu, and only the menu
    b.h.key(gui::Key::Escape);
    b.frame();
    EXPECT_TRUE(menu_keys().empty()) << "Escape closed the menu";
    EXPECT_TRUE(b.browsing()) << "the browser stays";
    EXPECT_EQ(b.params().patch, before);
    EXPECT_EQ(b.steps(), steps);
    open_menu();

    b.click(plate);
    EXPECT_FALSE(b.browsing());
    b.click(plate);
    ASSERT_TRUE(b.browsing());
    EXPECT_TRUE(menu_keys().empty()) << "reopened without the menu";

    open_menu();
    b.set_browse(false);
    b.frame();
    b.set_browse(true);
    EXPECT_TRUE(menu_keys().empty()) << "the menu went with the browser";
    b.h.key(gui::Key::Down);
    b.frame();
    EXPECT_EQ(b.params().patch, "Yours/Mine") << "the keys step again";
    EXPECT_EQ(b.steps(), steps + 1);
}

// A save that cannot be written (a file where the patches folder should
// be) keeps the pop-up open with the reason under the name, and changes
// nothing; once the folder can be made, Save goes through and closes it,
// and the pop-up opens again without the message.
TEST(PatchBar, AFailedSaveSaysWhyAndStaysOpen) {
    namespace fs = std::filesystem;
    Bar b;
    const NoUserPatches clean;
    const fs::path folder = presets::dir(fvx_patches::kind);
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder.parent_path());
    { std::ofstream(folder) << "in the way"; }
    ASSERT_TRUE(fs::is_regular_file(folder));
    b.frame();
    b.click(b.header({58, 18}).at(1).center());  // SAVE
    const gui::Id pop = gui::Id::root().with("fvx-save-pop").with(b.track);
    const gui::Id error = gui::Id::root().with("fvx-save-error");
    ASSERT_TRUE(b.h.ctx.popup_is_open(pop));
    const Rect button = pop_rect(b, 80), folder_key = pop_rect(b, 130);
    const std::size_t steps = b.steps();
    const synth::SynthParams before = b.params();
    EXPECT_FALSE(b.h.ctx.find<std::string>(error));
    b.click(button.center());
    EXPECT_TRUE(b.h.ctx.popup_is_open(pop)) << "the pop-up stays";
    const std::string* said = b.h.ctx.find<std::string>(error);
    ASSERT_TRUE(said);
    EXPECT_FALSE(said->empty());
    EXPECT_EQ(b.steps(), steps);
    EXPECT_EQ(b.params(), before);
    EXPECT_TRUE(fs::is_regular_file(folder)) << "the file in the way is kept";
    EXPECT_GT(pop_rect(b, 130).min.y, folder_key.min.y + 5) << "the message has a line of its own above the folder key";

    fs::remove(folder);
    b.click(button.center());
    EXPECT_FALSE(b.h.ctx.popup_is_open(pop));
    EXPECT_EQ(b.params().patch, "Yours/My sound");
    EXPECT_EQ(b.steps(), steps + 1);
    b.click(b.header({58, 18}).at(1).center());
    ASSERT_TRUE(b.h.ctx.popup_is_open(pop));
    EXPECT_EQ(pop_rect(b, 130).min.y, folder_key.min.y) << "opened again, the pop-up shows no old failure";
}

}  // namespace
