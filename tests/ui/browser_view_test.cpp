// The browser panel driven frame by frame through the GUI layer, headless:
// browsing, favourites, preview, and a sample dragged onto a track.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <imgui.h>
#include <imgui_internal.h>

#include "null_app.hpp"
#include "platform/dialogs/portal.hpp"
#include "settings/settings.hpp"
#include "ui/arrange/view.hpp"
#include "ui/browser_view.hpp"
#include "ui/dialogs/chooser.hpp"
#include "ui/main_view.hpp"
#include "ui/themes.hpp"
#include "wait_for.hpp"
#include "slate_theme.hpp"
#include "support/project_setup.hpp"

namespace fs = std::filesystem;

namespace {


// A window of 1480 x 920 points with the browser on its left and, to its
// right, a drop target standing for a track lane.
struct Harness {
    gui::Context ctx;
    gui::RecordingSink sink;
    double t = 0;
    gui::Vec2 pointer{700, 400};
    bool down = false, down_right = false;
    std::function<void(gui::Ui&)> extra;
    const theme::Theme* look = &TH;
    gui::Output out;
    // the toolkit that draws the filter field, the menus and the root
    // prompt; without it they are left out
    ui::Toolkit* kit = nullptr;
    std::string typed;
    std::vector<int> keys;
    Harness() { theme::install_fonts(ctx.fonts(), TH); }

    void frame(app::App& a) {
        gui::Input in;
        t += 0.1;
        in.time = t;
        in.pointer = pointer;
        in.down[0] = down;
        in.down[1] = down_right;
        if (kit) {
            for (int k : keys) kit->key(k, true);
            for (char ch : typed) kit->text(static_cast<unsigned char>(ch));
            ctx.blocked = [this](gui::Vec2) { return kit->wants_pointer(); };
        }
        ctx.begin_frame(in);
        if (kit) kit->new_frame(in, 0.1);
        sink.entries.clear();
        gui::Painter p(sink, {{0, 0}, in.screen});
        gui::Ui ui(ctx, p, {{0, 0}, in.screen}, gui::Id::root(), theme::style(*look));
        ui::browser_side(a, ui, {{0, 48}, {1480, 896}}, *look, kit);
        if (extra) extra(ui);
        if (kit) {
            kit->render();
            for (int k : keys) kit->key(k, false);
        }
        typed.clear();
        keys.clear();
        out = ctx.end_frame();
    }
    void click(app::App& a, gui::Vec2 at) {
        pointer = at;
        frame(a);
        down = true;
        frame(a);
        down = false;
        frame(a);
    }
    // The middle of list row `i` as the last frame laid it out.
    gui::Vec2 row(std::size_t i) {
        const auto* p = ui::browser_places(ctx);
        return {p->list.min.x + 40, p->list.min.y + p->slot * float(i) + 10};
    }
    gui::Vec2 save_switch() { return ui::browser_places(ctx)->save.center(); }
};

void wav(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::vector<float> c(4800, 0.1f);
    ASSERT_EQ(app::write_wav(p.string(), {c}, 1, 48000), "");
}

struct Fixture {
    nullapp::Scope s{"browser-view"};
    fs::path root = s.dir / "Samples";
    Fixture() {
        wav(root / "Drums" / "Kick.wav");
        wav(root / "Drums" / "Snare.wav");
        wav(root / "Bass" / "Sub.wav");
        wav(root / "Pad.wav");
    }
};

}  // namespace

TEST(BrowserView, FolderClicksCrumbsAndBack) {
    Fixture f;
    app::App a(f.s.quiet());
    a.scan_folder(f.root.string());
    Harness h;
    h.frame(a);
    h.frame(a);
    // Bass/, Drums/, Pad.wav
    h.click(a, h.row(1));
    EXPECT_EQ(a.browser_dir, (f.root / "Drums").string());
    EXPECT_EQ(a.browser_back, (std::vector<std::string>{f.root.string()}));
    h.frame(a);
    h.frame(a);
    ASSERT_EQ(a.browser_entries.size(), 2u);
    // a right click on a folder does nothing
    h.pointer = h.row(0);
    h.frame(a);
    a.browser_filter = "sub";
    h.frame(a);
    a.browser_go_back();
    EXPECT_EQ(a.browser_dir, f.root.string());
}

// The navigation row: "<", ">" and "^" at least 22 by 18 points each and
// 3 points apart, a disabled one not taking clicks.
TEST(BrowserView, TheNavigationKeysKeepTheirSizeAndOrder) {
    Fixture f;
    app::App a(f.s.quiet());
    a.scan_folder(f.root.string());
    a.browser_go((f.root / "Drums").string(), true);
    Harness h;
    h.frame(a);
    h.frame(a);
    const auto nav = ui::browser_places(h.ctx)->nav;
    for (std::size_t i = 0; i < nav.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(nav[i].width(), 22.0f);
        EXPECT_GE(nav[i].height(), 18.0f);
        if (i) {
            EXPECT_NEAR(nav[i].min.x - nav[i - 1].max.x, 3.0f, 0.01f);
            EXPECT_FLOAT_EQ(nav[i].min.y, nav[0].min.y);
        }
    }
    h.click(a, nav[1].center());
    EXPECT_EQ(a.browser_dir, (f.root / "Drums").string()) << "nothing ahead: \">\" is disabled";
    h.click(a, nav[2].center());
    EXPECT_EQ(a.browser_dir, f.root.string());
    EXPECT_EQ(a.browser_back.size(), 2u);
    h.frame(a);
    h.click(a, ui::browser_places(h.ctx)->nav[0].center());
    EXPECT_EQ(a.browser_dir, (f.root / "Drums").string());
    EXPECT_EQ(a.browser_forward, (std::vector<std::string>{f.root.string()}));
}

TEST(BrowserView, FavouritesRoundTripThroughTheSettings) {
    Fixture f;
    const std::string store = (f.s.dir / "storage.json").string();
    {
        app::App::Options o = f.s.quiet();
        o.storage = app::Storage(store);
        app::App a(std::move(o));
        a.scan_folder(f.root.string());
        a.browser_go((f.root / "Drums").string(), true);
        Harness h;
        h.frame(a);
        h.frame(a);
        h.click(a, h.save_switch());
        EXPECT_EQ(a.settings.favorites, (std::vector<std::string>{(f.root / "Drums").string()}));
        h.frame(a);
        h.frame(a);
        // the switch now reads "Saved": another click removes it, a third adds it back
        h.click(a, h.save_switch());
        EXPECT_TRUE(a.settings.favorites.empty());
        h.frame(a);
        h.frame(a);
        h.click(a, h.save_switch());
        ASSERT_EQ(a.settings.favorites.size(), 1u);
        app::store_settings(*a.storage, a.settings);
    }
    app::App::Options o = f.s.quiet();
    o.storage = app::Storage(store);
    app::App b(std::move(o));
    EXPECT_EQ(b.settings.favorites, (std::vector<std::string>{(f.root / "Drums").string()}));
    b.scan_folder(f.root.string());
    Harness h;
    h.frame(b);
    h.frame(b);
    // the favourite's button sits right under the header (the title, then the
    // keys on their own row in a narrow panel): a click makes it the root
    const float y = 48 + 8 + 22 + 22 + 4 + 10;
    h.click(b, {30, y});
    EXPECT_EQ(b.browser_top, (f.root / "Drums").string());
    EXPECT_TRUE(b.browser_back.empty());
}

TEST(BrowserView, ClickPlaysClickAgainStopsAuditionOffDoesNothing) {
    Fixture f;
    app::App a(f.s.options());
    a.scan_folder(f.root.string());
    Harness h;
    h.frame(a);
    h.frame(a);
    h.click(a, h.row(2));
    EXPECT_EQ(a.preview_path, "Pad.wav");
    ASSERT_TRUE(wait_for(
        [&] {
            a.take_jobs();
            f.s.host->step(1);
            return a.shared->preview_position.load() >= 0;
        },
        std::chrono::seconds(10)));
    h.t += 1;  // no double click
    h.click(a, h.row(2));
    EXPECT_FALSE(a.preview_path) << "a click on the sample being heard stops it";
    EXPECT_EQ(a.shared->preview_position.load(), -1);

    a.settings.no_audition = true;
    h.t += 1;
    h.click(a, h.row(2));
    EXPECT_FALSE(a.preview_path) << "audition off: a click plays nothing";
}

TEST(BrowserView, DraggingASampleOntoATrackImportsIt) {
    Fixture f;
    app::App a(f.s.quiet());
    setup::project(a).add_track();
    setup::project(a).add_track();
    a.scan_folder(f.root.string());
    Harness h;
    const gui::Rect lane{{600, 300}, {1400, 400}};
    h.extra = [&](gui::Ui& ui) {
        const auto over = ui.interact(ui.make_id("lane"), lane, gui::Sense::Hover);
        if (auto path = ui::dropped_sample(ui, over)) ui::place_sample(a, *path, 1);
    };
    h.frame(a);
    h.frame(a);
    const std::size_t before = a.session.history.undo_list().size();
    // press on Pad.wav, move across, release over the lane
    h.pointer = h.row(2);
    h.frame(a);
    h.down = true;
    h.frame(a);
    for (float x = h.pointer.x; x < 900; x += 60) {
        h.pointer = {x, h.pointer.y + (350 - h.pointer.y) / 4};
        h.frame(a);
    }
    h.pointer = {900, 350};
    h.frame(a);
    h.down = false;
    h.frame(a);
    ASSERT_TRUE(wait_for([&] { a.take_jobs(); return !a.project.tracks[1].clips.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(a.project.tracks[1].clips.size(), 1u);
    EXPECT_TRUE(a.project.tracks[0].clips.empty());
    EXPECT_EQ(a.project.tracks[1].clips[0].start, a.locator);
    EXPECT_GT(a.session.history.undo_list().size(), before) << "one undo step";
    EXPECT_FALSE(a.preview_path) << "a drag is no click";
}

TEST(BrowserView, HiddenBrowserLeavesAStripAndComesBack) {
    Fixture f;
    app::App a(f.s.quiet());
    a.scan_folder(f.root.string());
    a.browser_go((f.root / "Drums").string(), true);
    a.browser_filter = "kick";
    Harness h;
    h.frame(a);
    h.click(a, {12, 48 + 8 + 8});  // "«"
    EXPECT_FALSE(a.show_browser);
    h.frame(a);
    EXPECT_TRUE(a.settings.hide_browser);
    h.click(a, {10, 400});  // anywhere on the strip
    EXPECT_TRUE(a.show_browser);
    h.frame(a);
    EXPECT_FALSE(a.settings.hide_browser);
    EXPECT_EQ(a.browser_dir, (f.root / "Drums").string()) << "hiding keeps the folder, history and filter";
    EXPECT_EQ(a.browser_filter, "kick");
    EXPECT_EQ(a.browser_back.size(), 1u);
}

// The browser drawn beside the main view, its second row held down: the
// start of a drag from the browser into the arrangement.
void grab_beside_main_view(Harness& h, app::App& a) {
    h.extra = [&a](gui::Ui& ui) {
        ui.child({{230, 0}, {1480, 920}}, "main", [&](gui::Ui& u) { ui::main_view(a, u, TH); });
    };
    h.frame(a);
    h.frame(a);
    h.pointer = h.row(2);
    h.frame(a);
    h.down = true;
    h.frame(a);
}

// The main view's track rows take a sample dropped from the browser.
TEST(BrowserView, DropOntoATrackRowOfTheMainView) {
    Fixture f;
    app::App a(f.s.quiet());
    setup::project(a).add_track();
    setup::project(a).add_track();
    a.locator = 9600;
    a.scan_folder(f.root.string());
    Harness h;
    grab_beside_main_view(h, a);
    // the middle of the second track's lane, at beat 2 (24000 frames at 120 BPM)
    const auto rows = ui::arrange::row_layout(a.project, a.lanes_rect.y0);
    const gui::Vec2 target{a.lanes_rect.x0 + float(a.zoom * (0.5 - a.scroll)) + 3, rows[1].first + rows[1].second / 2};
    for (int step = 1; step <= 8; ++step) {
        h.pointer = h.pointer + (target - h.pointer) * (float(step) / 8.0f);
        h.frame(a);
    }
    h.down = false;
    h.frame(a);
    ASSERT_TRUE(wait_for([&] { a.take_jobs(); return !a.project.tracks[1].clips.empty(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(a.project.tracks[0].clips.empty());
    EXPECT_EQ(a.project.tracks[1].clips[0].start, 24000) << "at the beat under the pointer";
}

// The name of a sample being dragged lies over the arrangement it is dragged
// across: painted after every panel, centred under the pointer.
TEST(BrowserView, TheDraggedNameShowsOverTheArrangement) {
    Fixture f;
    app::App a(f.s.quiet());
    setup::project(a).add_track();
    a.scan_folder(f.root.string());
    Harness h;
    grab_beside_main_view(h, a);
    const gui::Vec2 target{900, a.lanes_rect.y0 + 20};
    for (int step = 1; step <= 8; ++step) {
        h.pointer = h.pointer + (target - h.pointer) * (float(step) / 8.0f);
        h.frame(a);
    }
    // the last shape painted under the pointer is the name's text
    std::optional<std::size_t> last_under;
    for (std::size_t i = 0; i < h.sink.entries.size(); ++i) {
        const auto& m = h.sink.entries[i].mesh;
        if (m.vertices.empty() || !h.sink.entries[i].clip.contains(target)) continue;
        gui::Rect b = gui::Rect::nothing();
        for (const auto& v : m.vertices) b = b.unite(gui::Rect{v.pos, v.pos});
        if (b.shrink(-1).contains(target) || (m.texture != 0 && std::fabs(b.center().y - target.y) < 8 && b.min.x < target.x + 200 &&
                                              b.max.x > target.x - 200))
            last_under = i;
    }
    ASSERT_TRUE(last_under);
    EXPECT_NE(h.sink.entries[*last_under].mesh.texture, 0u) << "glyphs, not a panel's fill, lie on top";
    h.down = false;
    h.frame(a);
}

// A double click places the file on the first track when none is selected,
// at the marker; with audition off a single click plays nothing but the
// double click still places it.
TEST(BrowserView, DoubleClickPlacesAtTheMarker) {
    Fixture f;
    app::App a(f.s.quiet());
    setup::project(a).add_track();
    setup::project(a).add_track();
    a.locator = 4800;
    a.settings.no_audition = true;
    a.scan_folder(f.root.string());
    Harness h;
    h.frame(a);
    h.frame(a);
    h.pointer = h.row(2);
    for (bool d : {true, false, true, false}) {
        h.down = d;
        h.t -= 0.05;  // two clicks well within the double-click time
        h.frame(a);
    }
    EXPECT_FALSE(a.preview_path);
    ASSERT_TRUE(wait_for([&] { a.take_jobs(); return !a.project.tracks[0].clips.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(a.project.tracks[0].clips[0].start, 4800);
    EXPECT_TRUE(a.project.tracks[1].clips.empty());
}

// Twenty thousand filter results: only the rows in view are drawn.
TEST(BrowserView, ALongListDrawsOnlyTheRowsInView) {
    Fixture f;
    app::App a(f.s.quiet());
    a.scan_folder(f.root.string());
    Harness h;
    h.frame(a);
    auto meshes = [&] {
        h.frame(a);
        h.frame(a);
        std::size_t vertices = 0;
        for (const auto& e : h.sink.entries) vertices += e.mesh.vertices.size();
        return vertices;
    };
    a.browser_filter = "wav";
    a.browser_found.clear();
    for (int i = 0; i < 40; ++i) a.browser_found.push_back((f.root / ("s" + std::to_string(i) + ".wav")).string());
    const std::size_t forty = meshes();
    for (int i = 40; i < 20000; ++i) a.browser_found.push_back((f.root / ("s" + std::to_string(i) + ".wav")).string());
    const std::size_t many = meshes();
    EXPECT_LT(many, forty * 3 / 2) << "20000 rows cost about what the rows in view cost";
    EXPECT_NEAR(ui::browser_places(h.ctx)->list.height(), 20000 * ui::browser_places(h.ctx)->slot, 1.0f);
}

// The header in both looks: the audition switch is a lit AUDITION key in
// the hardware look and a toggle in the flat one; either turns audition off
// and stops the sample being heard. The hidden browser's strip is a
// hardware strip over its margins too in the hardware look.
TEST(BrowserView, AuditionSwitchAndStripInBothLooks) {
    for (const char* key : {"slate", "graphite"}) {
        SCOPED_TRACE(key);
        Fixture f;
        app::App a(f.s.quiet());
        a.scan_folder(f.root.string());
        Harness h;
        h.look = &theme::THEMES[*theme::find(key)];
        theme::install_fonts(h.ctx.fonts(), *h.look);
        h.frame(a);
        // the switch by its hover text, in the header's two rows
        std::optional<gui::Vec2> sw;
        for (float y = 52; y < 100 && !sw; y += 4)
            for (float x = 222; x > 100 && !sw; x -= 6) {
                h.pointer = {x, y};
                h.frame(a);
                h.t += 1;
                h.frame(a);
                if (h.out.tooltip == "Play samples when you click them") sw = gui::Vec2{x, y};
            }
        ASSERT_TRUE(sw);
        a.preview_path = "Pad.wav";
        h.t += 1;
        h.click(a, *sw);
        EXPECT_TRUE(a.settings.no_audition);
        EXPECT_FALSE(a.preview_path) << "turning audition off stops the sample";
        h.t += 1;
        h.click(a, *sw);
        EXPECT_FALSE(a.settings.no_audition);

        a.show_browser = false;
        h.frame(a);
        const gui::Rect strip{{0, 48}, {20, 896}};
        gui::Rect painted = gui::Rect::nothing();
        for (const auto& e : h.sink.entries)
            if (e.clip == strip)
                for (const auto& v : e.mesh.vertices) painted = painted.unite({v.pos, v.pos});
        const bool hw = h.look->tone.hardware_look;
        EXPECT_EQ(painted.min.x <= 0.5f && painted.min.y <= 48.5f && painted.max.y >= 895.5f, hw)
            << painted.min.x << " " << painted.min.y << " " << painted.max.y;
        EXPECT_GE(painted.max.x, 10.0f) << "the letters at least";
        h.click(a, {10, 500});
        EXPECT_TRUE(a.show_browser);
    }
}

// The toolkit's widgets in the panel: text typed into the filter becomes
// the filter; "Root…" asks for a folder, and only a chosen one becomes the root.
TEST(BrowserView, TheFilterTakesTypedTextAndRootAsksForAFolder) {
    Fixture f;
    app::App a(f.s.quiet());
    a.scan_folder(f.root.string());
    ui::Toolkit kit;
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    kit.font_atlas(w, h, px);
    Harness b;
    b.kit = &kit;
    b.frame(a);
    b.frame(a);
    b.click(a, ui::browser_places(b.ctx)->filter.center());
    ASSERT_TRUE(kit.wants_text());
    b.typed = "snare";
    b.frame(a);
    EXPECT_EQ(a.browser_filter, "snare");
    b.keys = {259};  // Backspace
    b.frame(a);
    EXPECT_EQ(a.browser_filter, "snar");

    // "Root…" asks for a folder, untitled and from no particular place; a
    // cancelled chooser changes nothing, a chosen folder becomes the root
    const std::string top = (f.s.dir / "Other").string();
    fs::create_directories(top);
    auto& asked = b.ctx.data<std::optional<ui::dialogs::Asked>>(gui::Id::root().with("browser-root-chooser"));
    const auto own_chooser = [&] {
        b.click(a, ui::browser_places(b.ctx)->root.center());
        ASSERT_TRUE(asked);
        const auto q = ui::dialogs::portal_request(asked->request);
        EXPECT_EQ(q.kind, platform::dialogs::Request::Kind::Folder);
        EXPECT_EQ(q.title, "");
        EXPECT_EQ(q.folder, "");
        // our own chooser stands in for the desktop's
        asked = ui::dialogs::ask(asked->request, false, {});
        b.frame(a);
        b.frame(a);
    };
    for (const bool choose : {false, true}) {
        SCOPED_TRACE(choose ? "chosen" : "cancelled");
        own_chooser();
        const ImGuiWindow* win = ImGui::FindWindowByName("file-chooser");
        ASSERT_NE(win, nullptr);
        ASSERT_TRUE(asked && asked->own);
        asked->own->go(top);
        b.frame(a);
        const gui::Vec2 ok{win->Pos.x + win->Size.x - 30, win->Pos.y + win->Size.y - 18};
        const gui::Vec2 cancel{ok.x - 70, ok.y};
        b.click(a, choose ? ok : cancel);
        EXPECT_FALSE(asked);
        EXPECT_EQ(a.browser_top, choose ? top : f.root.string());
        b.frame(a);
    }
    EXPECT_FALSE(kit.popup_open());
}

// A file's context menu converts it: "Slice to Padmora" makes a kit with
// its region at the marker, "Add to Plyra" a sampler, each on a new track
// below the selected one.
TEST(BrowserView, TheFileMenuConvertsTheSample) {
    Fixture f;
    app::App a(f.s.quiet());
    setup::project(a).add_track();
    a.locator = 9600;
    a.settings.no_audition = true;
    a.scan_folder(f.root.string());
    ui::Toolkit kit;
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    kit.font_atlas(w, h, px);
    Harness b;
    b.kit = &kit;
    b.frame(a);
    b.frame(a);
    struct Case {
        const char* entry;
        const char* track;
    };
    for (const Case c : {Case{"Slice to Padmora", "Pad \u00B7 Slices"}, Case{"Add to Plyra", "Pad \u00B7 Plyra"}}) {
        const std::size_t before = a.project.tracks.size();
        a.selected_track = a.project.tracks[0].id;
        // Bass/, Drums/, Pad.wav: a right-click on the file opens its menu
        b.pointer = b.row(2);
        b.frame(a);
        b.down_right = true;
        b.frame(a);
        b.down_right = false;
        b.frame(a);
        b.frame(a);
        const auto item = kit.rect_of(c.entry);
        ASSERT_TRUE(item) << c.entry;
        b.click(a, item->center());
        b.frame(a);
        ASSERT_EQ(a.project.tracks.size(), before + 1) << c.entry << ": " << a.status;
        EXPECT_EQ(a.project.tracks[1].name, c.track) << "below the selected track";
        EXPECT_TRUE(a.project.tracks[1].instrument.has_value());
        EXPECT_FALSE(kit.popup_open());
    }
    EXPECT_EQ(a.project.tracks[2].clips.at(0).start, 9600) << "the kit's region at the marker";
}

// Every letter the panel draws lies inside the rectangle it is clipped to,
// the line at its foot ("Click a sample to hear it", or the sample playing)
// included, in both looks and with the favourites' row shown or not.
TEST(BrowserView, NoTextIsCutOffAtThePanelsFoot) {
    struct Case {
        const char* look;
        bool favourites;
        bool playing;
    };
    for (const Case c : {Case{"slate", false, false}, Case{"graphite", false, false}, Case{"slate", true, false},
                         Case{"graphite", true, true}}) {
        SCOPED_TRACE(std::string(c.look) + (c.favourites ? " favourites" : "") + (c.playing ? " playing" : ""));
        Fixture f;
        app::App a(f.s.quiet());
        a.scan_folder(f.root.string());
        if (c.favourites) a.settings.favorites = {(f.root / "Drums").string()};
        if (c.playing) a.preview_path = (f.root / "Pad.wav").string();
        Harness h;
        h.look = &theme::THEMES[*theme::find(c.look)];
        theme::install_fonts(h.ctx.fonts(), *h.look);
        h.frame(a);
        h.frame(a);
        float lowest = 0;
        std::size_t letters = 0;
        for (const auto& e : h.sink.entries) {
            if (e.mesh.texture == 0 || e.mesh.vertices.empty()) continue;
            gui::Rect b = gui::Rect::nothing();
            for (const auto& v : e.mesh.vertices) b = b.unite({v.pos, v.pos});
            ++letters;
            lowest = std::max(lowest, b.max.y);
            EXPECT_TRUE(b.min.x >= e.clip.min.x - 0.5f && b.min.y >= e.clip.min.y - 0.5f && b.max.x <= e.clip.max.x + 0.5f &&
                        b.max.y <= e.clip.max.y + 0.5f)
                << "drawn " << b.min.x << "," << b.min.y << " - " << b.max.x << "," << b.max.y << " clipped to " << e.clip.min.x
                << "," << e.clip.min.y << " - " << e.clip.max.x << "," << e.clip.max.y;
        }
        EXPECT_GT(letters, 0u);
        EXPECT_GT(lowest, 860.0f) << "the foot's line is drawn at the panel's foot";
    }
}
