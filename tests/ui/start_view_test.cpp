// The start screen under the pointer: clicks on its page labels, cards,
// buttons and the autosave offer reach them; only a click outside the
// window dismisses it; "Open an existing project…" shows the project file
// dialog over it, whose pick opens and whose Cancel keeps the screen; a
// project file dropped on the window opens it. Driven frame by frame
// through the GUI layer and the toolkit, as the shell drives it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/start.hpp"
#include "null_app.hpp"
#include "screen.hpp"
#include "ui/dialogs/files.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/start_view.hpp"
#include "slate_theme.hpp"
#include "support/project_setup.hpp"

namespace fs = std::filesystem;

namespace {


// The screen in a 1480 x 920 window; the window is 980 x 700, centred.
struct Screen : screen::Rig {
    nullapp::Scope scope{"start-view"};
    std::unique_ptr<app::App> a;
    gui::Context ctx;
    float band_top = 0;  // the top of the page column, measured in the first frame
    std::vector<gui::Drop> drops;
    std::vector<gui::Key> keys;  // pressed and let go in the next frame
    // the File menu's windows, with our own file chooser
    std::shared_ptr<ui::files::Windows> files = std::make_shared<ui::files::Windows>();

    Screen() : Rig({5, 5}) {
        ctx.fonts().add_defaults();
        ctx.blocked = [this](gui::Vec2) { return kit.wants_pointer(); };
        a = std::make_unique<app::App>(scope.quiet());
        files->use_portal = false;
        ui::files::install(*a, files);
    }
    // A frame of the save-as-template dialog alone; the window's size.
    gui::Vec2 template_frame() {
        gui::Input in = input();
        ctx.begin_frame(in);
        kit.new_frame(in, 1.0 / 60);
        ui::template_dialog(*a, kit, TH);
        kit.render();
        ctx.end_frame();
        return in.screen;
    }
    void open() {
        start::open(*a, true);
        ASSERT_TRUE(a->chooser);
        frame();
    }
    void frame() {
        gui::Input in = input();
        in.drops = std::exchange(drops, {});
        for (const gui::Key k : std::exchange(keys, {})) {
            in.keys.push_back({k, true, false, mods, 0});
            in.keys.push_back({k, false, false, mods, 0});
        }
        ctx.begin_frame(in);
        kit.new_frame(in, 1.0 / 60);
        gui::RecordingSink sink;
        gui::Ui ui(ctx, gui::Painter(sink), {{0, 0}, in.screen}, gui::Id::root(), theme::style(TH));
        // the title row is one 15-point line, then 4 points of spacing and two gaps of 6
        ui.scope([&](gui::Ui& s) {
            s.style().text_size = 15;
            band_top = 124 + s.text_size("Choose a Project").y + s.style().spacing.y + 12;
        });
        // the windows drawn over the main view come before the start screen
        ui::files::draw_over_start(*a, *files, kit, TH);
        ui::start_window(*a, ui, TH, kit);
        kit.render();
        ctx.end_frame();
    }
    // Two clicks on a labelled item of the toolkit, the second in time for a double click.
    void double_click(const std::string& label) {
        click_label(label, [&] { frame(); });
        press([&] { frame(); });
    }
    // Frames until the files asked for have loaded.
    void settle() {
        for (int i = 0; i < 6000 && a->loading > 0; ++i) {
            frame();
            a->take_jobs();
        }
    }
    // Down in one frame, up in the next, after a frame of rest over the spot.
    void click(gui::Vec2 at) {
        pointer = at;
        press([&] { frame(); });
    }
    // Places on the screen.
    gui::Vec2 page_label(int i) const { return {264 + 83, band_top + 13 + 30.0f * float(i)}; }
    // A card of the grid (no autosave offer): `n` counts along the rows, four to a row.
    gui::Vec2 card(int n, float top_offset = 0) const {
        return {452 + 88 + 194.0f * float(n % 4), band_top + top_offset + 56 + 168.0f * float(n / 4)};
    }
    gui::Vec2 primary() const { return {1216 - 40, band_top + 576 + 6 + 10 + 12}; }
    gui::Vec2 cancel() const { return {1216 - 90 - 6 - 25, band_top + 576 + 6 + 10 + 12}; }
    gui::Vec2 open_other() const { return {264 + 40, band_top + 576 + 6 + 10 + 12}; }
};

autosave::Found offer(const fs::path& dir, const std::string& name) {
    autosave::Found f;
    f.meta.name = name;
    f.meta.time = static_cast<std::uint64_t>(
                      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()) -
                  300;
    f.path = (dir / (name + ".tdl")).string();
    f.meta_path = (dir / (name + ".json")).string();
    std::ofstream(f.path) << "{}";
    std::ofstream(f.meta_path) << "{}";
    return f;
}

}  // namespace

TEST(StartView, PageLabelsAndCardsTakeTheirClicks) {
    Screen s;
    s.open();
    // the pages, each in turn: the screen stays and shows the page clicked
    for (int page : {1, 2, 0}) {
        s.click(s.page_label(page));
        ASSERT_TRUE(s.a->chooser) << "a click on a page label dismissed the screen";
        EXPECT_EQ(s.a->chooser->page, page);
    }
    // a card: picked, the screen stays
    for (int kind : {2, 1}) {
        s.click(s.card(kind));
        ASSERT_TRUE(s.a->chooser) << "a click on a card dismissed the screen";
        EXPECT_EQ(s.a->chooser->pick.what, start::Pick::What::Kind);
        EXPECT_EQ(s.a->chooser->pick.kind, std::size_t(kind));
    }
    // "Choose" starts the kind picked: Recording's four audio tracks
    s.click(s.primary());
    EXPECT_FALSE(s.a->chooser);
    EXPECT_EQ(s.a->project.tracks.size(), 4u);
    EXPECT_EQ(s.a->status, "New project: Recording");
}

TEST(StartView, OnlyCancelEscapeOrTheBackdropOutsideTheWindowDismissIt) {
    Screen s;
    s.open();
    s.click(s.card(3));
    // inside the window but on no widget: nothing happens
    s.click({700, 120});
    s.click({1200, s.band_top + 300});
    ASSERT_TRUE(s.a->chooser) << "a click inside the window dismissed it";
    EXPECT_EQ(s.a->chooser->pick.kind, 3u);
    // Cancel closes without a new project
    s.click(s.cancel());
    EXPECT_FALSE(s.a->chooser);
    EXPECT_TRUE(s.a->project.tracks.empty());
    // the dimmed backdrop outside the window closes it too
    s.open();
    s.click({100, 100});
    EXPECT_FALSE(s.a->chooser);
    EXPECT_TRUE(s.a->project.tracks.empty());
}

TEST(StartView, TheAutosaveOfferButtonsAct) {
    Screen s;
    const auto first = offer(s.scope.dir, "One"), second = offer(s.scope.dir, "Two");
    s.a->leftovers = {first, second};
    s.open();
    // the buttons sit at the right of the 40-point box on top of the page area
    const float y = s.band_top + 20;
    const gui::Vec2 discard{1216 - 8 - 30, y};
    s.click(discard);
    ASSERT_TRUE(s.a->chooser) << "Discard keeps the screen";
    EXPECT_FALSE(fs::exists(first.path)) << "Discard deletes the first autosave";
    ASSERT_EQ(s.a->leftovers.size(), 1u);
    EXPECT_EQ(s.a->leftovers.front(), second);
    // Restore: the screen goes and nothing is left on offer
    s.frame();
    const float restore_x = 1216 - 8 - s.ctx.fonts().layout("Discard", "proportional", theme::style(TH).text_size)->size.x - 16 - 6 - 30;
    s.click({restore_x, y});
    EXPECT_FALSE(s.a->chooser);
    EXPECT_TRUE(s.a->leftovers.empty());
    EXPECT_TRUE(fs::exists(second.path)) << "restored, not deleted";
}

// "Open an existing project…": the project file dialog over the screen,
// which takes no input meanwhile; its Cancel leaves the screen as it was,
// its pick declines the autosave offers, opens the song and closes the screen.
TEST(StartView, OpenAnExistingProjectPicksASongInTheFileDialog) {
    Screen s;
    const fs::path songs = start::songs_dir();
    const std::string song = (songs / "Night Drive.tdl").string();
    setup::project(*s.a).name = "Night Drive";
    app::save_song(*s.a, song);
    ASSERT_TRUE(fs::is_regular_file(song));
    s.a->session.new_project();
    s.a->project_path.reset();
    s.a->leftovers = {offer(s.scope.dir, "One")};
    s.open();
    for (const bool pick : {false, true}) {
        SCOPED_TRACE(pick ? "a song picked" : "cancelled");
        s.click(s.open_other());
        ASSERT_TRUE(s.a->chooser) << "the screen stays under the dialog";
        EXPECT_TRUE(s.a->chooser->asking_file);
        ASSERT_TRUE(s.files->pending && s.files->pending->own) << "no file dialog opened";
        EXPECT_EQ(s.files->pending->own->request().title, "Open a song");
        EXPECT_EQ(s.files->pending->own->folder(), songs.string());
        ASSERT_EQ(s.files->pending->own->request().kinds.size(), 1u);
        EXPECT_EQ(s.files->pending->own->request().kinds[0].name, "Tundrel Studio Pro project");
        // neither the backdrop nor Escape reach the screen under the dialog
        s.click({100, 100});
        s.kit.key(256, true);
        s.keys = {gui::Key::Escape};
        s.frame();
        s.kit.key(256, false);
        s.frame();
        ASSERT_TRUE(s.a->chooser) << "the screen went under the dialog";
        ASSERT_TRUE(s.files->pending) << "the dialog went";
        if (!pick) {
            s.click_label("Cancel", [&] { s.frame(); });
            EXPECT_FALSE(s.files->pending);
            ASSERT_TRUE(s.a->chooser) << "Cancel in the dialog closed the start screen";
            EXPECT_FALSE(s.a->chooser->asking_file);
            EXPECT_EQ(s.a->leftovers.size(), 1u) << "the offer stays while the screen does";
            EXPECT_EQ(s.a->loading, 0u);
            // the screen takes its clicks again
            s.click(s.page_label(1));
            ASSERT_TRUE(s.a->chooser);
            EXPECT_EQ(s.a->chooser->page, 1);
        } else {
            s.double_click("Night Drive.tdl");
            EXPECT_FALSE(s.files->pending);
            EXPECT_FALSE(s.a->chooser) << "the pick did not close the screen";
            EXPECT_TRUE(s.a->leftovers.empty()) << "the offers are declined";
            EXPECT_EQ(s.a->loading, 1u);
            s.settle();
            ASSERT_TRUE(s.a->project_path);
            EXPECT_EQ(*s.a->project_path, song);
            EXPECT_EQ(s.a->project.name, "Night Drive");
        }
    }
}

TEST(StartView, AProjectFileDroppedOnTheScreenOpensIt) {
    Screen s;
    s.open();
    // a file that is not a project changes nothing
    s.drops.push_back({{(s.scope.dir / "take.wav").string()}, {700, 400}});
    s.frame();
    ASSERT_TRUE(s.a->chooser);
    EXPECT_EQ(s.a->loading, 0u);
    // a project file opens and the screen goes in the same frame
    const std::string song = (s.scope.dir / "Song.tdl").string();
    s.drops.push_back({{song}, {700, 400}});
    s.frame();
    EXPECT_FALSE(s.a->chooser);
    EXPECT_EQ(s.a->loading, 1u);
}

// The save-as-template dialog's content is a column 420 points wide,
// centred: its left edge lies 210 points left of the window's centre, and
// its longest line (the box "Use it for every new project …") stays in it.
TEST(StartView, TheTemplateDialogsColumnIs420PointsWide) {
    Screen s;
    setup::project(*s.a).name = "Demo Song";
    start::open_save_template(*s.a);
    const auto frame = [&] { return s.template_frame(); };
    frame();
    const gui::Vec2 screen = frame();
    const auto save = s.kit.rect_of("Save template");
    const auto box = s.kit.rect_of("Use it for every new project (File > New project)");
    ASSERT_TRUE(save && box);
    EXPECT_NEAR(save->min.x, screen.x / 2 - 210, 0.5f) << "the column starts half of 420 left of the centre";
    EXPECT_NEAR(box->min.x, save->min.x, 0.5f);
    EXPECT_LE(box->max.x, save->min.x + 420 + 0.5f);
    ASSERT_TRUE(s.a->template_form);
    EXPECT_EQ(s.a->template_form->name, "Demo Song");
}

// While the delete confirmation is open, neither a click on the backdrop
// outside the window nor Escape closes the start screen; its Cancel does
// close the confirmation, and then the backdrop dismisses the screen again.
TEST(StartView, TheDeleteConfirmationHoldsTheScreenOpen) {
    Screen s;
    s.open();
    s.a->chooser->confirm_delete = (s.scope.dir / "Band.tdl").string();
    s.frame();
    s.click({100, 100});
    ASSERT_TRUE(s.a->chooser) << "the backdrop dismissed the screen under the confirmation";
    s.kit.key(256, true);  // the window system's Escape, to the toolkit and the GUI layer
    s.keys = {gui::Key::Escape};
    s.frame();
    s.kit.key(256, false);
    s.frame();
    ASSERT_TRUE(s.a->chooser) << "Escape dismissed the screen under the confirmation";
    EXPECT_TRUE(s.a->chooser->confirm_delete);
    s.click_label("Cancel", [&] { s.frame(); });
    ASSERT_TRUE(s.a->chooser);
    EXPECT_FALSE(s.a->chooser->confirm_delete);
    s.click({100, 100});
    EXPECT_FALSE(s.a->chooser);
}

// Only Cancel and Save template close the save-as-template dialog: Escape
// and a click on the dimmed backdrop leave it open with what was typed.
TEST(StartView, TheTemplateDialogIgnoresEscapeAndTheBackdrop) {
    Screen s;
    setup::project(*s.a).name = "Demo Song";
    start::open_save_template(*s.a);
    const auto frame = [&] { s.template_frame(); };
    frame();
    frame();
    constexpr int ESCAPE = 256;
    s.keys_down("", {ESCAPE});
    frame();
    s.keys_up({ESCAPE});
    frame();
    ASSERT_TRUE(s.a->template_form) << "Escape closed the dialog";
    s.pointer = {20, 20};
    frame();
    s.down = true;
    frame();
    s.down = false;
    frame();
    frame();
    ASSERT_TRUE(s.a->template_form) << "a click on the backdrop closed the dialog";
    EXPECT_EQ(s.a->template_form->name, "Demo Song");
}
