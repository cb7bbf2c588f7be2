// Floating editors and the mixer as windows of their own, on an X server of
// the test's own: an editor's window opens at its editor's size, its
// system close button closes it, and opened again it comes back where the
// user had moved it; the mixer's window opens at its size while the mixer is
// set to a window of its own, and its close button docks the mixer. An idle
// editor's window brought forward is raised in the next frame. While the
// studio has the keyboard an editor's window asks to stay above other
// windows, and drops to the normal level while another program has it or
// while a menu or dialog of the main window shows. A
// window its editor resizes shows the editor whole with no event after, and
// an idle editor's window shows an edit made elsewhere, its undo and redo.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../gui/harness.hpp"
#include "app/float_win.hpp"
#include "hand.hpp"
#include "own_studio.hpp"
#include "platform/window/renderer.hpp"
#include "platform/window/window.hpp"
#include "instruments/padmora/params.hpp"
#include "instruments/plyra/params.hpp"
#include "support/null_app.hpp"
#include "support/project_setup.hpp"
#include "support/tone_files.hpp"
#include "support/xvfb.hpp"
#include "ui/browser_view.hpp"
#include "ui/own_windows.hpp"
#include "ui/prefs/floating.hpp"
#include "ui/themes.hpp"

namespace {

// The test's X server as the user's desk: a stand-in window manager, made
// before the first window opens, that says it keeps windows above others and
// records what the windows ask of it; another program's window; the
// pointer. Made with Xlib at the end of the file.
class Desk {
public:
    Desk();
    ~Desk();
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;
    bool ok() const { return display_ != nullptr; }
    // The level window `w` last asked for: 1 above other windows, 0 the
    // normal level, -1 none yet.
    int asked(std::uintptr_t w);
    // Another program's window takes the keyboard.
    void focus_other();
    // Another program's window lies over the desk's rectangle, topmost.
    void cover(int x, int y, int w, int h);
    // The pointer goes to the desk's point.
    void pointer_to(int x, int y);

private:
    void* display_ = nullptr;
    unsigned long check_ = 0, other_ = 0;
    std::vector<std::pair<unsigned long, int>> asks_;
};

// The first and the last row of window `w`'s picture, as the X server shows
// it, with a pixel that is not black (the windows clear to black before they
// draw); {-1, -1} when none is or the picture cannot be read.
std::pair<int, int> lit_rows(std::uintptr_t w);
// A hash of window `w`'s picture as the X server shows it (0: not read).
std::uint64_t picture_hash(std::uintptr_t w);

TEST(OwnWindows, EditorsAndTheMixerOpenCloseAndComeBackWhereTheyLay) {
    TDL_NEED_XSERVER();
    std::unique_ptr<platform::window::Window> main;
    platform::window::Renderer renderer;
    ASSERT_TRUE(own_studio::open_main(1480, 920, false, main, renderer));

    nullapp::Scope scope{"own-windows"};
    auto a = own_studio::floating_app(scope);
    a->add_insert(model::NodeMaster{}, *insert::Fx::by_name("echo"));
    ASSERT_EQ(a->float_wins.size(), 1u);
    const prefs::FloatWin win = a->float_wins[0];
    const std::string text = win.text();

    harness::Harness h;
    h.in.screen = {1480, 920};
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    ui::prefs::Floating f;
    gui::InputQueue forward;
    {
        ui::OwnWindows own(*a, *main, renderer, true);
        // one frame of the studio: the main window's pass, then the windows of their own
        double next = 0;  // when the windows of their own want their next frame
        auto frame = [&] {
            h.frame([&](gui::Ui& ui) { ui::prefs::floating(*a, ui, t, f, nullptr); });
            main->poll(0.01);
            next = own.frame(f, h.in.time, 1.0f, forward);
        };
        // waits for a state of the windows, a bounded number of frames
        auto until = [&](const std::function<bool()>& state) { return own_studio::frames_until(frame, state); };
        ASSERT_TRUE(until([&] { return own.window_of(text) != nullptr; }));
        EXPECT_EQ(f.own.count(text), 1u) << "the main window's pass leaves it out";
        ASSERT_TRUE(prefs::editor_size("Echo"));
        auto inner = [&](platform::window::Window* w) {
            int iw = 0, ih = 0;
            w->size(iw, ih);
            return std::pair{iw, ih};
        };
        // the editor's size as it measures it now with the zoom bar above
        // it (nothing around it); its rows settle a pass or two after it
        // first draws, so the window is waited for until it asks for no
        // further frame
        auto editor = [&] {
            const auto natural = prefs::editor_size("Echo");
            return std::pair{int(std::lround(natural->w)), int(std::lround(natural->h + ui::prefs::BAR_H))};
        };
        EXPECT_TRUE(until([&] { return std::isinf(next) && inner(own.window_of(text)) == editor(); }))
            << "the window takes its editor's size: " << inner(own.window_of(text)).first << " x "
            << inner(own.window_of(text)).second << ", the editor " << editor().first << " x " << editor().second;
        const std::pair want = editor();

        own.window_of(text)->place(300, 200, want.first, want.second);
        auto at = [&](platform::window::Window* w) {
            int px = 0, py = 0;
            w->position(px, py);
            return std::pair{px, py};
        };
        ASSERT_TRUE(until([&] { return at(own.window_of(text)) == std::pair{300, 200}; }));
        own.window_of(text)->close();
        frame();
        EXPECT_TRUE(a->float_wins.empty());
        EXPECT_EQ(own.window_of(text), nullptr);
        EXPECT_TRUE(f.own.empty());
        a->open_win(win);
        ASSERT_TRUE(until([&] { return own.window_of(text) != nullptr; }));
        EXPECT_EQ(at(own.window_of(text)), (std::pair{300, 200}));

        // brought forward while it waits for events: raised in the next frame, not at its next event
        ASSERT_TRUE(until([&] { return std::isinf(next); })) << "the editor's window settles";
        a->float_focus = win;
        frame();
        EXPECT_FALSE(a->float_focus) << "the idle window was brought forward at once";

        // the mixer's window while the mixer is set to one, docked by its close button
        a->settings.mixer_window = true;
        ASSERT_TRUE(until([&] { return own.window_of("Mixer") != nullptr; }));
        EXPECT_TRUE(ui::mixer_apart());
        EXPECT_EQ(inner(own.window_of("Mixer")), (std::pair{1280, 560}));
        own.window_of("Mixer")->close();
        frame();
        EXPECT_FALSE(a->settings.mixer_window);
        EXPECT_FALSE(ui::mixer_apart());
        EXPECT_EQ(own.count(), 1u) << "the editor's window stays";
    }
    main->make_current();
}

// An insert's window of its own whose insert moves to another track stays
// the same window, where the user put it and at its size; undone, the
// insert goes back and the window with it.
TEST(OwnWindows, AMovedInsertsWindowStaysOpenWhereItLies) {
    TDL_NEED_XSERVER();
    std::unique_ptr<platform::window::Window> main;
    platform::window::Renderer renderer;
    ASSERT_TRUE(own_studio::open_main(1480, 920, false, main, renderer));

    nullapp::Scope scope{"own-window-moved"};
    auto a = own_studio::floating_app(scope);
    const model::Node from = model::NodeTrack{setup::project(*a).add_track()}, to = model::NodeTrack{setup::project(*a).add_track()};
    setup::commit(*a);
    a->add_insert(from, *insert::Fx::by_name("echo"));
    ASSERT_EQ(a->float_wins.size(), 1u);
    const std::uint64_t echo = a->float_wins[0].id;
    const std::string there = a->float_wins[0].text(), here = prefs::FloatWin::insert(to, echo).text();

    harness::Harness h;
    h.in.screen = {1480, 920};
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    ui::prefs::Floating f;
    gui::InputQueue forward;
    {
        ui::OwnWindows own(*a, *main, renderer, true);
        double next = 0;  // when the windows of their own want their next frame
        auto frame = [&] {
            h.frame([&](gui::Ui& ui) { ui::prefs::floating(*a, ui, t, f, nullptr); });
            main->poll(0.01);
            next = own.frame(f, h.in.time, 1.0f, forward);
        };
        auto until = [&](const std::function<bool()>& state) { return own_studio::frames_until(frame, state); };
        ASSERT_TRUE(until([&] { return own.window_of(there) != nullptr; }));
        platform::window::Window* const win = own.window_of(there);
        auto inner = [&] {
            int iw = 0, ih = 0;
            win->size(iw, ih);
            return std::pair{iw, ih};
        };
        auto at = [&] {
            int px = 0, py = 0;
            win->position(px, py);
            return std::pair{px, py};
        };
        // placed by the user once it has taken its editor's size
        ASSERT_TRUE(until([&] { return std::isinf(next); })) << "the editor's window settles";
        const std::pair size = inner();
        win->place(340, 180, size.first, size.second);
        ASSERT_TRUE(until([&] { return at() == std::pair{340, 180} && std::isinf(next); }));
        ASSERT_EQ(inner(), size);

        struct Step {
            const char* what;
            std::function<void()> act;
            const std::string& text;  // the window's text after it
        };
        const std::vector<Step> steps = {{"moved to another track", [&] { a->session.drop_insert(from, echo, to, 0, false); }, here},
                                         {"undone", [&] { a->session.undo(); }, there},
                                         {"redone", [&] { a->session.redo(); }, here}};
        for (const Step& s : steps) {
            s.act();
            ASSERT_TRUE(until([&] { return own.window_of(s.text) != nullptr; })) << s.what;
            EXPECT_EQ(own.window_of(s.text), win) << s.what << ": the same window";
            EXPECT_EQ(own.count(), 1u) << s.what;
            EXPECT_EQ(f.own, std::set<std::string>{s.text}) << s.what;
            EXPECT_EQ(f.windows.size(), 1u) << s.what;
            for (int i = 0; i < 5; ++i) frame();
            EXPECT_EQ(at(), (std::pair{340, 180})) << s.what << ": where it lay";
            EXPECT_EQ(inner(), size) << s.what << ": at its size";
        }
    }
    main->make_current();
}

TEST(OwnWindows, EditorsStayAboveOtherWindowsWhileTheStudioHasTheKeyboard) {
    TDL_NEED_XSERVER();
    Desk wm;
    ASSERT_TRUE(wm.ok());
    std::unique_ptr<platform::window::Window> main;
    platform::window::Renderer renderer;
    ASSERT_TRUE(own_studio::open_main(1480, 920, false, main, renderer));

    nullapp::Scope scope{"own-window-level"};
    auto a = own_studio::floating_app(scope);
    a->add_insert(model::NodeMaster{}, *insert::Fx::by_name("echo"));
    ASSERT_EQ(a->float_wins.size(), 1u);
    const std::string text = a->float_wins[0].text();

    harness::Harness h;
    h.in.screen = {1480, 920};
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    ui::prefs::Floating f;
    gui::InputQueue forward;
    {
        ui::OwnWindows own(*a, *main, renderer, true);
        bool covered = false;  // a menu or dialog of the main window shows
        auto frame = [&] {
            h.frame([&](gui::Ui& ui) { ui::prefs::floating(*a, ui, t, f, nullptr); });
            main->poll(0.01);
            own.frame(f, h.in.time, 1.0f, forward, covered);
        };
        auto until = [&](const std::function<bool()>& state) { return own_studio::frames_until(frame, state); };
        ASSERT_TRUE(until([&] { return own.window_of(text) != nullptr; }));
        const std::uintptr_t editor = own.window_of(text)->x11_window();
        ASSERT_NE(editor, 0u);

        // the main window has the keyboard: above other windows
        main->raise();
        EXPECT_TRUE(until([&] { return main->focused() && wm.asked(editor) == 1; }))
            << "asked for level " << wm.asked(editor);
        // another program has it: the normal level, so that program can cover the editor
        wm.focus_other();
        EXPECT_TRUE(until([&] { return !main->focused() && wm.asked(editor) == 0; }))
            << "asked for level " << wm.asked(editor);
        // the editor's own window takes it: above again, though the main window has it not
        own.window_of(text)->raise();
        EXPECT_TRUE(until([&] { return own.window_of(text)->focused() && wm.asked(editor) == 1; }))
            << "asked for level " << wm.asked(editor);
        EXPECT_FALSE(main->focused());
        // and the main window's taking it back keeps it there
        main->raise();
        EXPECT_TRUE(until([&] { return main->focused(); }));
        for (int i = 0; i < 5; ++i) frame();
        EXPECT_EQ(wm.asked(editor), 1);
        // a menu or dialog drawn inside the main window: the editor takes the
        // normal level and the main window the keyboard, so nothing covers it
        own.window_of(text)->raise();
        ASSERT_TRUE(until([&] { return own.window_of(text)->focused(); }));
        covered = true;
        EXPECT_TRUE(until([&] { return wm.asked(editor) == 0 && main->focused(); }))
            << "asked for level " << wm.asked(editor) << ", the main window " << (main->focused() ? "" : "not ") << "focused";
        for (int i = 0; i < 5; ++i) frame();
        EXPECT_EQ(wm.asked(editor), 0) << "while it shows";
        // closed: above again
        covered = false;
        EXPECT_TRUE(until([&] { return wm.asked(editor) == 1; })) << "asked for level " << wm.asked(editor);
    }
    main->make_current();
}

TEST(OwnWindows, ASampleDraggedFromTheMainWindowLoadsIntoTheEditorWindowItIsLetGoOver) {
    TDL_NEED_XSERVER();
    Desk desk;
    ASSERT_TRUE(desk.ok());
    std::unique_ptr<platform::window::Window> main;
    platform::window::Renderer renderer;
    ASSERT_TRUE(own_studio::open_main(1000, 700, true, main, renderer));

    nullapp::Scope scope{"own-window-drops"};
    auto a = own_studio::floating_app(scope);
    const std::uint64_t track = setup::project(*a).add_instrument_track(instrument::Instrument::of(sampler::SamplerParams{}));
    setup::commit(*a);
    a->show_instrument(track);
    ASSERT_EQ(a->float_wins.size(), 1u);
    const std::string text = a->float_wins[0].text();

    harness::Harness h;
    h.in.screen = {1000, 700};
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    ui::prefs::Floating f;
    gui::InputQueue forward;
    {
        ui::OwnWindows own(*a, *main, renderer, true);
        // the main window: a file of the browser to drag at (20, 20) - (200, 40), the drawn-over pass
        std::filesystem::path wav = "/nowhere/kick.wav";
        auto main_pass = [&](gui::Ui& ui) {
            own.drop_from_main(ui.ctx());
            const gui::Response r = ui.interact(ui.make_id("file"), {{20, 20}, {200, 40}}, gui::Sense::Drag);
            if (r.drag_started) ui.ctx().set_payload(ui::SamplePath{wav.string()});
            ui::prefs::floating(*a, ui, t, f, nullptr);
        };
        auto frame = [&] {
            h.frame(main_pass);
            main->poll(0.01);
            own.frame(f, h.in.time, 1.0f, forward);
        };
        auto until = [&](const std::function<bool()>& state) { return own_studio::frames_until(frame, state); };
        ASSERT_TRUE(until([&] { return own.window_of(text) != nullptr; }));
        platform::window::Window& editor = *own.window_of(text);
        editor.place(1200, 300, 700, 500);
        int ex = 0, ey = 0;
        ASSERT_TRUE(until([&] {
            editor.position(ex, ey);
            return ex == 1200 && ey == 300;
        }));
        // a drag from the file; the pointer, held by the main window, let go at a point of the desk
        auto drag_to = [&](int gx, int gy) {
            desk.pointer_to(gx, gy);
            h.move({40, 30});
            frame();
            h.press();
            frame();
            for (float step = 1; step <= 4; ++step) {
                h.move({40 + 40 * step, 30 + 30 * step});
                frame();
            }
            EXPECT_TRUE(h.ctx.payload<ui::SamplePath>()) << "the file is being dragged";
            h.move({float(gx), float(gy)});
            h.release();
            frame();
        };
        int ew = 0, eh = 0;
        editor.size(ew, eh);
        const int cx = ex + ew / 2, cy = ey + eh / 2;  // the middle of the editor's window
        struct Case {
            const char* what;
            int x, y;
            bool covered;
            std::uint32_t loads;
        };
        const Case cases[] = {
            {"over the editor's window, below its bar", cx, cy, false, 1},
            {"over the editor's zoom bar", cx, ey + 10, false, 0},
            {"over the desk beside every window", 100, 1500, false, 0},
            {"over the editor's window where another program's window covers it", cx, cy, true, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            if (c.covered) desk.cover(cx - 100, cy - 100, 200, 200);
            const std::uint32_t before = a->loading;
            drag_to(c.x, c.y);
            EXPECT_EQ(a->loading - before, c.loads);
        }
        desk.cover(0, 0, 1, 1);  // the other program's window out of the way

        // a kit's window: the file goes into the pad it is let go over, not the first empty one
        wav = scope.dir / "snare.wav";
        tone_files::write(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 4800);
        a->add_instrument_track(app::default_instrument(*app::instrument_kind("Padmora")));
        const std::uint64_t kit_track = *a->selected_track;
        a->float_wins.clear();
        a->show_instrument(kit_track);
        ASSERT_EQ(a->float_wins.size(), 1u);
        const std::string kit_text = a->float_wins[0].text();
        auto pads = [&] { return a->project.track(kit_track)->instrument->record<sampler::KitParams>()->pads; };
        std::optional<instrument_ui::SampleZone> zone;
        ASSERT_TRUE(until([&] {
            platform::window::Window* w = own.window_of(kit_text);
            if (!w) return false;
            w->place(1200, 300, 700, 500);
            w->position(ex, ey);
            if (ex != 1200 || ey != 300) return false;
            // the last empty pad shown, never the first empty one a file let go anywhere takes
            const auto all = pads();
            for (const auto& z : own.sample_zones_of(kit_text))
                if (z.track == kit_track && z.pad && !all[*z.pad].source && z.rect.width() > 8 && (!zone || *z.pad > *zone->pad)) zone = z;
            if (zone && std::count_if(all.begin(), all.begin() + *zone->pad, [](const sampler::Pad& p) { return !p.source; }) == 0)
                zone.reset();
            return zone.has_value();
        }));
        const auto before = pads();
        drag_to(ex + int(zone->rect.center().x), ey + int(zone->rect.center().y));
        ASSERT_TRUE(until([&] {
            a->take_jobs();
            return a->loading == 0;
        }));
        const auto after = pads();
        for (std::size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i].source.has_value(), before[i].source.has_value() || i == *zone->pad) << "pad " << i;
    }
    main->make_current();
}


// The Ferrovox editor's window of its own, its patch browser opened by a
// click: the window takes the editor's new size and shows it whole, from its
// top-left corner, though no event follows the resize; closed again, the
// same.
TEST(OwnWindows, AFerrovoxWindowResizedByItsBrowserShowsItWholeWithNoFurtherEvent) {
    TDL_NEED_XSERVER();
    std::unique_ptr<platform::window::Window> main;
    platform::window::Renderer renderer;
    ASSERT_TRUE(own_studio::open_main(1480, 920, false, main, renderer));

    nullapp::Scope scope{"own-window-browser"};
    auto a = own_studio::floating_app(scope);
    a->add_instrument_track(app::default_instrument(*app::instrument_kind("Ferrovox")));
    const std::uint64_t synth = *a->selected_track;
    a->float_wins.clear();
    a->show_instrument(synth);
    const std::string text = prefs::FloatWin::inst(synth).text();

    harness::Harness h;
    h.in.screen = {1480, 920};
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    ui::prefs::Floating f;
    gui::InputQueue forward;
    {
        ui::OwnWindows own(*a, *main, renderer, true);
        double next = 0;
        auto frame = [&] {
            h.frame([&](gui::Ui& ui) { ui::prefs::floating(*a, ui, t, f, nullptr); });
            main->poll(0.01);
            next = own.frame(f, h.in.time, 1.0f, forward);
        };
        auto until = [&](const std::function<bool()>& state) { return own_studio::frames_until(frame, state); };
        ASSERT_TRUE(until([&] { return own.window_of(text) != nullptr; }));
        platform::window::Window* const win = own.window_of(text);
        auto inner = [&] {
            int iw = 0, ih = 0;
            win->size(iw, ih);
            return std::pair{iw, ih};
        };
        ASSERT_TRUE(until([&] { return std::isinf(next) && inner().second > 600; })) << "the window settles at its editor's size";
        win->place(100, 100, inner().first, inner().second);
        ASSERT_TRUE(until([&] {
            int x = 0, y = 0;
            win->position(x, y);
            return std::isinf(next) && x == 100 && y == 100;
        }));
        // BROWSE, beside the patch's name
        const std::pair browse{100 + 647, 100 + 95};
        for (const char* what : {"opened", "closed"}) {
            SCOPED_TRACE(what);
            const std::pair before = inner();
            ASSERT_TRUE(hand_to(browse.first, browse.second)) << "the test extension is missing";
            ASSERT_TRUE(until([&] { return std::isinf(next); }));
            hand_button(true);
            hand_button(false);
            ASSERT_TRUE(until([&] { return std::isinf(next) && inner() != before; }))
                << inner().first << " x " << inner().second << " from " << before.first << " x " << before.second;
            for (int i = 0; i < 3; ++i) frame();
            const auto [first, last] = lit_rows(win->x11_window());
            EXPECT_GE(first, 0) << "something is shown";
            EXPECT_LT(first, ui::prefs::BAR_H) << "the zoom bar at the top";
            EXPECT_GE(last, inner().second - 8) << "the editor down to the bottom edge of " << inner().second;
        }
    }
    main->make_current();
}

// An edit made elsewhere (the main window, the mixer), its undo and its
// redo show in an idle editor's window at once, with no event of its own:
// its insert bypassed, the window's picture changes; undone, it is as it was.
TEST(OwnWindows, AnEditMadeElsewhereShowsInAnIdleEditorsWindow) {
    TDL_NEED_XSERVER();
    std::unique_ptr<platform::window::Window> main;
    platform::window::Renderer renderer;
    ASSERT_TRUE(own_studio::open_main(1480, 920, false, main, renderer));

    nullapp::Scope scope{"own-window-edited"};
    auto a = own_studio::floating_app(scope);
    a->add_insert(model::NodeMaster{}, *insert::Fx::by_name("echo"));
    ASSERT_EQ(a->float_wins.size(), 1u);
    const std::string text = a->float_wins[0].text();

    harness::Harness h;
    h.in.screen = {1480, 920};
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    ui::prefs::Floating f;
    gui::InputQueue forward;
    {
        ui::OwnWindows own(*a, *main, renderer, true);
        double next = 0;
        auto frame = [&] {
            h.frame([&](gui::Ui& ui) { ui::prefs::floating(*a, ui, t, f, nullptr); });
            main->poll(0.01);
            next = own.frame(f, h.in.time, 1.0f, forward);
        };
        auto until = [&](const std::function<bool()>& state) { return own_studio::frames_until(frame, state); };
        ASSERT_TRUE(until([&] { return own.window_of(text) != nullptr; }));
        platform::window::Window* const win = own.window_of(text);
        // idle: it asks for no frame, and a few more frames leave its picture alone
        auto settled = [&] {
            if (!until([&] { return std::isinf(next); })) return std::uint64_t{0};
            for (int i = 0; i < 3; ++i) frame();
            return picture_hash(win->x11_window());
        };
        const std::uint64_t as_it_was = settled();
        ASSERT_NE(as_it_was, 0u) << "the window's picture is read";
        ASSERT_EQ(settled(), as_it_was) << "an idle window's picture stays";
        const bool on = a->project.channel(model::NodeMaster{})->inserts.at(0).on;
        const struct {
            const char* what;
            std::function<void()> act;
            bool changed;
        } steps[] = {{"bypassed", [&] { a->session.toggle_insert(model::NodeMaster{}, 0); }, true},
                     {"undone", [&] { a->session.undo(); }, false},
                     {"redone", [&] { a->session.redo(); }, true}};
        for (const auto& s : steps) {
            SCOPED_TRACE(s.what);
            s.act();
            ASSERT_EQ(a->project.channel(model::NodeMaster{})->inserts.at(0).on, s.changed ? !on : on);
            const std::uint64_t now = settled();
            ASSERT_NE(now, 0u);
            if (s.changed) EXPECT_NE(now, as_it_was) << "the editor shows its insert bypassed";
            else EXPECT_EQ(now, as_it_was) << "the editor shows it as it was";
        }
    }
    main->make_current();
}

}  // namespace

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

Atom atom(void* d, const char* name) { return XInternAtom(static_cast<Display*>(d), name, False); }

// One connection for the whole test program, kept open: a test that
// opens and closes its own many times over sometimes found the server
// refusing a new one.
Display* desk_display() {
    static Display* const d = XOpenDisplay(nullptr);
    return d;
}

Desk::Desk() {
    Display* d = desk_display();
    if (!d) return;
    display_ = d;
    // what the windows of an earlier test asked
    XSync(d, True);
    const Window root = DefaultRootWindow(d);
    check_ = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    const Window check = check_;
    XChangeProperty(d, root, atom(d, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    XChangeProperty(d, check, atom(d, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    const Atom supported[] = {atom(d, "_NET_WM_STATE"), atom(d, "_NET_WM_STATE_ABOVE")};
    XChangeProperty(d, root, atom(d, "_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 2);
    // the windows' requests to the window manager reach every client that listens on the root
    XSelectInput(d, root, SubstructureNotifyMask);
    other_ = XCreateSimpleWindow(d, root, 1500, 40, 300, 200, 0, 0, 0);
    XMapWindow(d, other_);
    XSync(d, False);
}

Desk::~Desk() {
    if (!display_) return;
    Display* d = static_cast<Display*>(display_);
    const Window root = DefaultRootWindow(d);
    XDeleteProperty(d, root, atom(d, "_NET_SUPPORTING_WM_CHECK"));
    XDeleteProperty(d, root, atom(d, "_NET_SUPPORTED"));
    XSelectInput(d, root, NoEventMask);
    XDestroyWindow(d, other_);
    XDestroyWindow(d, check_);
    XSync(d, True);
}

int Desk::asked(std::uintptr_t w) {
    Display* d = static_cast<Display*>(display_);
    const Atom state = atom(d, "_NET_WM_STATE"), above = atom(d, "_NET_WM_STATE_ABOVE");
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != ClientMessage || e.xclient.message_type != state || e.xclient.format != 32) continue;
        const long* l = e.xclient.data.l;
        if (Atom(l[1]) != above && Atom(l[2]) != above) continue;
        asks_.emplace_back(e.xclient.window, l[0] == 1 ? 1 : l[0] == 0 ? 0 : -1);
    }
    int last = -1;
    for (const auto& [win, level] : asks_)
        if (win == w) last = level;
    return last;
}

void Desk::focus_other() {
    Display* d = static_cast<Display*>(display_);
    XRaiseWindow(d, other_);
    XSetInputFocus(d, other_, RevertToParent, CurrentTime);
    XSync(d, False);
}

void Desk::cover(int x, int y, int w, int h) {
    Display* d = static_cast<Display*>(display_);
    XMoveResizeWindow(d, other_, x, y, unsigned(w), unsigned(h));
    XRaiseWindow(d, other_);
    XSync(d, False);
}

void Desk::pointer_to(int x, int y) {
    Display* d = static_cast<Display*>(display_);
    XWarpPointer(d, 0, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    XSync(d, False);
}

std::pair<int, int> lit_rows(std::uintptr_t w) {
    Display* d = desk_display();
    if (!d) return {-1, -1};
    XSync(d, False);
    XWindowAttributes at{};
    if (!XGetWindowAttributes(d, Window(w), &at) || at.width <= 0 || at.height <= 0) return {-1, -1};
    XImage* img = XGetImage(d, Window(w), 0, 0, unsigned(at.width), unsigned(at.height), AllPlanes, ZPixmap);
    if (!img) return {-1, -1};
    std::pair rows{-1, -1};
    for (int y = 0; y < at.height; ++y) {
        bool lit = false;
        for (int x = 0; x < at.width && !lit; ++x) lit = (XGetPixel(img, x, y) & 0xffffffu) != 0;
        if (!lit) continue;
        if (rows.first < 0) rows.first = y;
        rows.second = y;
    }
    XDestroyImage(img);
    return rows;
}

std::uint64_t picture_hash(std::uintptr_t w) {
    Display* d = desk_display();
    if (!d) return 0;
    XSync(d, False);
    XWindowAttributes at{};
    if (!XGetWindowAttributes(d, Window(w), &at) || at.width <= 0 || at.height <= 0) return 0;
    XImage* img = XGetImage(d, Window(w), 0, 0, unsigned(at.width), unsigned(at.height), AllPlanes, ZPixmap);
    if (!img) return 0;
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a over the pixels
    for (int y = 0; y < at.height; ++y)
        for (int x = 0; x < at.width; ++x) hash = (hash ^ (XGetPixel(img, x, y) & 0xffffffu)) * 1099511628211ull;
    XDestroyImage(img);
    return hash ? hash : 1;
}

}  // namespace
