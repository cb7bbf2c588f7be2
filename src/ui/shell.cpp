#include "ui/shell.hpp"

#include <atomic>
#include <chrono>
#include <deque>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>
#include <cmath>

#include "app/live_tick.hpp"
#include "au/au.hpp"
#include "care/autosave.hpp"
#include "care/diag.hpp"
#include "controller/controller.hpp"
#include "edit/live_cmd.hpp"
#include "edit/live_cmd.hpp"
#include "instruments/common/patch_lists.hpp"
#include "instruments/common/sound_library.hpp"
#include "instruments/ferrovox/patches.hpp"
#include "model/project_file.hpp"
#include "platform/plugins/editor.hpp"
#include "platform/window/renderer.hpp"
#include "platform/window/window.hpp"
#include "tablet/pump.hpp"
#include "ui/browser_view.hpp"
#include "ui/dialogs/files.hpp"
#include "ui/events.hpp"
#include "ui/fx/gallery.hpp"
#include "ui/icon.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/instruments/gear/editors.hpp"
#include "ui/instruments/gear/rom_window.hpp"
#include "ui/instruments/kinds.hpp"
#include "ui/instruments/panel.hpp"
#include "ui/instruments/piano_roll.hpp"
#include "ui/keys.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/gallery.hpp"
#include "ui/live_screen.hpp"
#include "ui/main_view.hpp"
#include "ui/own_windows.hpp"
#include "ui/prefs/floating.hpp"
#include "ui/prefs/prefs.hpp"
#include "ui/reel/reel.hpp"
#include "ui/remote_panel.hpp"
#include "ui/remote_window.hpp"
#include "ui/report_view.hpp"
#include "ui/scripted.hpp"
#include "ui/start_view.hpp"
#include "ui/themes.hpp"
#include "ui/thumbs.hpp"
#include "wmc/link.hpp"

namespace ui {

namespace {

using Clock = std::chrono::steady_clock;

// A window dimension from the environment: a number of points (fractions
// allowed); none when unset or not a number.
std::optional<int> env_size(const char* name) {
    const auto v = scripted::env_number(name);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return static_cast<int>(std::clamp(*v, 200.0, 32768.0));
}

// What the watchdog sees of the window; safe from its thread. The watchdog
// outlives the frame loop: once the loop's context is gone (release()), the
// window reads as idle and asks for no frame.
struct WatchedWindow final : diag::Window {
    std::atomic<bool> is_minimized{false};
    explicit WatchedWindow(gui::Context& c) : ctx_(&c) {}
    bool minimized() const override { return is_minimized.load(); }
    bool repaint_pending() const override {
        std::lock_guard lock(lock_);
        return ctx_ && ctx_->repaint_pending();
    }
    void request_repaint() override {
        std::lock_guard lock(lock_);
        if (!ctx_) return;
        ctx_->request_repaint();
        platform::window::Window::wake();
    }
    int window_count() const override { return 1; }
    void release() {
        std::lock_guard lock(lock_);
        ctx_ = nullptr;
    }

private:
    mutable std::mutex lock_;
    gui::Context* ctx_;
};


// The window's options: the size the run gives, else the place of the last
// run, with the program's icon.
platform::window::Options window_options(const app::App& app) {
    platform::window::Options wo;
    wo.pinch = true;  // the arrangement zooms with two fingers
    if (auto w = env_size("TDL_WIDTH")) wo.width = *w;
    if (auto h = env_size("TDL_HEIGHT")) wo.height = *h;
    // the place of the last run, unless the run gives the size
    if (!std::getenv("TDL_WIDTH") && !std::getenv("TDL_HEIGHT") && app.storage)
        if (const auto text = app.storage->get("window"))
            if (const auto place = read_place(*text)) {
                wo.position = std::pair{(*place)[0], (*place)[1]};
                wo.width = (*place)[2];
                wo.height = (*place)[3];
            }
    {
        auto icon = app_icon();
        wo.icon_size = icon.width;
        wo.icon = std::move(icon.rgba);
    }
    wo.min_width = std::min(wo.min_width, wo.width);
    wo.min_height = std::min(wo.min_height, wo.height);
    return wo;
}

// Floating editors open as windows of their own unless TDL_OWNWIN=0; in
// runs that take scripted pictures (TDL_SHOT, TDL_REEL: their pictures show
// the main window, editors drawn over it) only with TDL_OWNWIN=1.
bool own_windows_wanted() {
    const char* v = std::getenv("TDL_OWNWIN");
    if (v) return std::string_view(v) != "0";
    return !std::getenv("TDL_SHOT") && !std::getenv("TDL_REEL");
}

// What one frame's passes hand on to the later ones.
struct FramePass {
    Clock::time_point began;
    bool more_events = false;  // events are left in the queue for the next frame
    int fw = 0, fh = 0;        // the framebuffer, in pixels
    gui::Input sized;          // the frame's input in points of the interface size
    const theme::Theme* th = nullptr;
    bool live_before = false;  // Live Mode was on before this frame's keys
    bool reporting = false;    // the crash prompt or the problem-report dialog shows
    bool settling = false;     // a menu or hover text appeared this frame
    bool drawn = false;        // the frame was drawn, or would be in a window
};

// The frame loop's state from one frame to the next, for the whole run in
// the window and renderer it was given. The watched window is released
// before the context it points at goes.
class FrameLoop {
public:
    FrameLoop(app::App& a, platform::window::Window& w, platform::window::Renderer& r)
        : app(a), win(w), renderer(r), own_windows(a, w, r, own_windows_wanted()) {}
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;
    ~FrameLoop() {
        if (watched) watched->release();
    }

    void start_up();
    bool running() const { return !win.should_close(); }
    void frame();
    void shut_down();

private:
    void upload_font();
    bool take_input(const FramePass& f);
    void watch();
    void begin_frame(FramePass& f);
    void devices_and_scripts();
    void keys_and_drops(FramePass& f);
    void draw_views(const FramePass& f);
    void float_shot();
    bool draw_scripted_view(gui::Ui& ui, const FramePass& f);
    void draw_live(gui::Ui& ui, const FramePass& f);
    void draw_main(gui::Ui& ui, const FramePass& f);
    void draw_windows(const theme::Theme& th);
    void restore_offer();
    void sample_test();
    void finish_app_frame();
    void ask_next_frame(const FramePass& f);
    void present(FramePass& f, const gui::Output& out);
    void keep_pictures(const FramePass& f);
    void pace(const FramePass& f, const gui::Output& out);

    app::App& app;
    platform::window::Window& win;
    platform::window::Renderer& renderer;
    gui::Context ctx;
    Toolkit kit;
    std::size_t styled = theme::THEMES.size();  // the theme the toolkit's style was last made from
    int styled_finish = -1;                      // and the panel finish (a theme's accent may follow it)
    gui::Style style;
    prefs::Floating floats;  // the floating editor windows, over the main view
    OwnWindows own_windows;  // those shown as windows of their own
    double own_next = INFINITY;  // when they want their next frame
    bool own_shot = false;       // the scripted picture is of the mixer's own window
    int float_shot_frames = 0;   // TDL_FLOATSHOT: frames since an editor's window of its own opened
    bool float_shot_written = false;
    std::shared_ptr<files::Windows> file_windows;  // the File menu's windows and Preferences
    bool main_covered = false;  // a menu, pop-up or dialog of the main window shows this frame
    prefs::Ports midi_ports;
    std::shared_ptr<WatchedWindow> watched;

    const char* shot = nullptr;  // TDL_SHOT
    std::string view;            // TDL_VIEW
    scripted::Shot shot_state;
    scripted::Log log_state;
    bool hang_done = false;

    gui::Input in;
    gui::InputQueue queue;  // the window's events, a frame's worth at a time
    std::unordered_map<gui::TextureId, std::uint64_t> uploaded;
    start::Screenshots screenshots;
    reel::Step reel_step;                              // the demo reel (TDL_REEL)
    std::vector<platform::window::Image> reel_shots;  // its frames, read after drawing
    Clock::time_point start;
    Clock::time_point last_save;
    double last_time = 0;
    double next_frame = 0;  // the clock time a frame is wanted; INFINITY: wait for events
    std::optional<std::uint64_t> shown_look;  // the look of the frame on the screen
};

void FrameLoop::start_up() {
    prefs::apply_ui_scale(ctx, app.settings);
    // Plug-in editors shown in floating windows lie inside this window.
    au::set_embed_parent(win.x11_window());
    // Plug-ins that wait for the frame loop to make them ask for a frame.
    app.wake_frame = [] { platform::window::Window::wake(); };
    patchlib::favourites_wake(app.wake_frame);  // the library bars' favourites, read on a worker
    sound_library::Library::wake_with(app.wake_frame);  // the sound libraries' lists, read again on workers
    emu::remember_roms(app);
    emu::open_scripted(std::getenv("TDL_ROMIMPORT"));
    theme::select(ctx, theme::choose(std::getenv("TDL_THEME"), app.settings.theme));
    upload_font();
    ctx.blocked = [this](gui::Vec2 p) { return kit.wants_pointer() || prefs::blocks(floats, p); };
    ctx.read_clipboard = [this] { return win.clipboard(); };
    // the File menu's windows (scripted runs use our own file chooser) and Preferences
    file_windows = std::make_shared<files::Windows>();
    file_windows->use_portal = !app::scripted_run();
    files::install(app, file_windows);
    instrument_ui::install_note_edits(app, ctx);
    // tablets that show a panel get it drawn as this window draws it
    remote_panel::install();
    files::start_switches(app, *file_windows);
    midi_ports.io.use_portal = !app::scripted_run();
    emu::use_desktop_chooser() = !app::scripted_run();

    watched = std::make_shared<WatchedWindow>(ctx);
    diag::start_watchdog(watched);

    shot = std::getenv("TDL_SHOT");
    view = std::getenv("TDL_VIEW") ? std::getenv("TDL_VIEW") : "";
    // scripted pictures of the main view alone keep the browser out unless they ask for it
    app.browser_panel = view == "browser" || (view.empty() && !app::scripted_run());
    start = Clock::now();
    last_save = start;
}

// The toolkit's font atlas, and the white texel the GUI layer's untextured
// meshes sample.
void FrameLoop::upload_font() {
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    kit.font_atlas(w, h, px);
    renderer.texture(Toolkit::FONT_TEXTURE, w, h, px.data(), false);
    const std::uint32_t white = 0xFFFFFFFFu;
    renderer.texture(platform::window::Renderer::PREMULTIPLIED, 1, 1, &white, false);
}

void FrameLoop::frame() {
    FramePass f;
    f.began = Clock::now();
    f.more_events = take_input(f);
    watch();
    begin_frame(f);
    own_windows.drop_from_main(ctx);
    devices_and_scripts();
    keys_and_drops(f);
    draw_views(f);
    live::tick(app, in.time);
    restore_offer();
    // the crash prompt and the problem-report dialog
    f.reporting = report_windows(app, kit, *f.th);
    sample_test();
    finish_app_frame();
    ask_next_frame(f);
    const gui::Output out = ctx.end_frame();
    present(f, out);
    own_next = own_windows.frame(floats, in.time, ctx.zoom_factor(), queue, main_covered);
    if (own_shot && own_windows.picture("Mixer", shot)) win.close();
    float_shot();
    pace(f, out);
}

// TDL_FLOATSHOT: the first floating editor's window of its own is drawn
// every frame, and its 30th frame is written to the file the switch names.
void FrameLoop::float_shot() {
    const char* path = std::getenv("TDL_FLOATSHOT");
    if (!path || !*path || float_shot_written || app.float_wins.empty()) return;
    const std::string text = app.float_wins.front().text();
    if (!own_windows.window_of(text)) return;
    own_next = 0;  // the next frame at once
    if (float_shot_frames < 30) ++float_shot_frames;
    else float_shot_written = own_windows.picture(text, path);
}

// Waits for events until the next frame is wanted (a second at most) and
// takes a frame's worth of them; whether more are left.
bool FrameLoop::take_input(const FramePass& f) {
    const double now = std::chrono::duration<double>(f.began - start).count();
    double timeout = next_frame <= now ? 0.0 : (std::isinf(next_frame) ? -1.0 : next_frame - now);
    if (shot) timeout = 0;
    if (timeout < 0 || timeout > 1.0) timeout = 1.0;  // the autosave and settings clocks still tick
    // The start screen's picture is taken of a frame of its own, which
    // the window never shows and which takes no input: its events wait
    // for the next frame, drawn as the user left the view.
    app.thumb_picture = start::shoots_this_frame(app);
    if (app.thumb_picture) timeout = 0;
    for (const auto& e : win.poll(queue.empty() ? timeout : 0.0)) queue.push(to_gui(e));
    return app.thumb_picture ? !queue.empty() : queue.take(in, [this](const gui::Event& e) { to_toolkit(e, kit); });
}

// The watchdog's beat, after the scripted hang when one is asked for.
void FrameLoop::watch() {
    // TDL_HANGTEST=N: once, three seconds in, the frame loop stops for N seconds (a hang for the watchdog)
    if (const auto hang = scripted::hang_seconds(std::getenv("TDL_HANGTEST"));
        hang && !hang_done && std::chrono::duration<double>(Clock::now() - start).count() > 3.0) {
        hang_done = true;
        // sleep_for resumes after signals until the whole time has passed
        if (*hang > 0) std::this_thread::sleep_for(std::chrono::seconds(std::min<std::uint64_t>(*hang, 1u << 30)));
    }
    watched->is_minimized = win.minimized();
    diag::beat(*watched);
}

// The window's size and the theme for this frame; the toolkit and the
// context begin it with the input in points of the interface size.
void FrameLoop::begin_frame(FramePass& f) {
    // full screen as a view asked for it (the mixer's window lies over this one)
    if (const auto ask = std::exchange(app.full_screen_ask, std::nullopt)) win.set_full_screen(*ask);
    app.full_screen = win.full_screen();
    int w = 0, h = 0;
    win.size(w, h);
    win.framebuffer(f.fw, f.fh);
    in.screen = {float(w), float(h)};
    in.pixels_per_point = win.pixels_per_point();
    in.time = std::chrono::duration<double>(Clock::now() - start).count();
    // a scripted screenshot does not depend on where the display's pointer
    // rests; TDL_POINTER rests it on a point of the view instead, for a
    // picture of a hover text
    if (shot || std::getenv("TDL_REEL")) in.pointer = shot ? scripted::pointer_at(std::getenv("TDL_POINTER")) : std::nullopt;
    // the panel finish of skinned editors, from TDL_FVXTHEME or the settings
    skin::setup(std::getenv("TDL_FVXTHEME"), app.settings.ferrovox_finish, app.settings.ferrovox_theme);
    // the theme in use (Preferences may have picked another in the last frame)
    f.th = &theme::current();
    if (styled != theme::CUR || styled_finish != skin::THEME) {
        styled = theme::CUR;
        styled_finish = skin::THEME;
        style = theme::style(*f.th);
        kit.style(style, theme::visuals(*f.th));
    }
    // the interface size, first of all: the views work in points of that size
    prefs::apply_ui_scale(ctx, app.settings);
    f.sized = scaled(in, ctx.zoom_factor());
    kit.new_frame(f.sized, in.time - last_time);
    last_time = in.time;
    ctx.begin_frame(f.sized);
}

// The application's frame begins: the controller, the tablet and the
// scripted runs' switches act before the views draw.
void FrameLoop::devices_and_scripts() {
    app.frame_start();
    // The hardware controller: the menu's take-over request, then its frame.
    if (app.controller.take_over.exchange(false)) wmc::link().claim.store(true);
    wmc::tick(app, [this](double seconds) { ctx.request_repaint_after(seconds); });
    // The tablet remote: its window, then its messages carried out, before
    // the views draw (the window waits while the start screen or the
    // save-as-template dialog shows).
    ui::remote_frame(app, kit, theme::current(), !app.template_form && !app.chooser, in.time,
                     [this](double seconds) { ctx.request_repaint_after(seconds); });
    // TDL_FILES: a window of the File menu or Preferences open for a picture
    if (const char* which = std::getenv("TDL_FILES"); which && shot_state.frames == 2) files::scripted(app, ctx, which);
    if (view == "emu-import" && shot_state.frames == 2) emu::scripted_import(app);
    app.hand_over_selection(in.mods & (gui::Shift | gui::Ctrl));
    // TDL_LOG: a status line a second, with scripted playback and device switches
    if (std::getenv("TDL_LOG")) {
        if (auto line = scripted::log_line(log_state, app, in.time)) std::cerr << *line;
        if (std::getenv("TDL_AUTOPLAY") && in.time > 1.0 && in.time < 1.2) app.shared->playing.store(true);
        if (const char* sw = std::getenv("TDL_SWITCH")) {
            for (const auto& name : scripted::switches_due(sw, in.time)) {
                std::cerr << "switching to " << name << "\n";
                app.settings.output = name;
                app.start_audio(app::pick_output(name));
            }
        }
        ctx.request_repaint();
    }
    app.pull_meters(in.time);
}

// The window's keys, the clipboard the views filled, and files dropped.
void FrameLoop::keys_and_drops(FramePass& f) {
    // the key that turns Live Mode on is not the live screen's in the same frame
    f.live_before = live::on();
    // the start screen is modal: the keys are its own while it shows
    frame_keys(app, ctx, kit, in,
               kit.wants_text() || ctx.wants_text() || app.chooser.has_value() || app.template_form.has_value() || app.drumkit_setup.has_value() ||
                   files::showing(*file_windows));
    if (app.clipboard_out) {
        ctx.copy_text(std::move(*app.clipboard_out));
        app.clipboard_out.reset();
    }
    // one project file dropped anywhere opens it; other files land on
    // the track rows under them (the main view takes them)
    // (while the start screen shows, it takes them)
    // while the Import ROM window is open, dropped files are its own
    if (!app.chooser && emu::take_drops(app, in.drops)) {
        in.drops.clear();
        ctx.input_to_take().drops.clear();
    }
    if (!app.chooser)
        for (const auto& d : in.drops)
            if (opens_project(d)) app.load(d.paths[0]);
}

// The view of the run: a scripted picture's view, the live screen or the
// main view with its windows and dialogs.
void FrameLoop::draw_views(const FramePass& f) {
    gui::Painter painter(kit.background(), {{0, 0}, f.sized.screen});
    gui::Ui ui(ctx, painter, {{0, 0}, f.sized.screen}, gui::Id::root(), style);
    if (draw_scripted_view(ui, f)) return;
    if (live::on() && f.live_before) draw_live(ui, f);
    else draw_main(ui, f);
}

// The views scripted pictures show alone (TDL_VIEW); false for the others.
bool FrameLoop::draw_scripted_view(gui::Ui& ui, const FramePass& f) {
    const theme::Theme& th = *f.th;
    const gui::Vec2 screen = f.sized.screen;
    if (view == "blend") {
        blend_probe(ui);
    } else if (view == "kit" || view == "kit-2") {
        static kit::Gallery gallery;
        kit::gallery(ui, gallery, th, view == "kit" ? 0 : 1);
        if (auto picked = skin::take_asked()) app.settings.ferrovox_finish = *picked;
    } else if (view == "emu-editor") {
        emu::gallery(ui, th);
    } else if (view == "emu-sound") {
        emu::sound_gallery(ui, th);
    } else if (view == "emu-patches") {
        emu::patches_gallery(ui, th);
    } else if (view == "emu-gear-patches") {
        emu::gear_patches_gallery(ui, th);
    } else if (view == "emu-doriv-panel") {
        emu::doriv_gallery(ui, th);
    } else if (view == "emu-panel") {
        emu::panel_gallery(ui, th);
    } else if (view.rfind("emu-gear-panel-", 0) == 0) {
        emu::gear_panel_gallery(ui, th, static_cast<gear::Gear>(std::clamp(std::atoi(view.c_str() + 15), 0, 4)));
    } else if (const auto [pictured, playing] = instrument_ui::view_of(view); pictured) {
        // an illustrated editor at a fixed moment, at rest or while a chord plays
        ui.painter().rect_filled({{0, 0}, screen}, gui::Corners{}, theme::shade(th, 24));
        ui.child({{16, 16}, screen - gui::Vec2{16, 16}}, "instrument-view",
                 [&, k = pictured, p = playing](gui::Ui& u) { k->gallery(u, app, p); });
    } else if (view == "kit-rows") {
        kit::gallery_rows(ui, th);
    } else if (view == "glimmerloom") {
        fxui::glimmerloom_view(ui, th);
    } else if (view.rfind("glimmerloom-cards-", 0) == 0) {
        fxui::glimmerloom_cards_view(ui, th, std::atoi(view.c_str() + 18));
    } else if (view.rfind("fx-gallery-", 0) == 0) {
        fxui::gallery(ui, th, std::atoi(view.c_str() + 11));
    } else if (view == "instrument") {
        // the selected track's instrument editor alone, at its design size
        ui.painter().rect_filled({{0, 0}, screen}, gui::Corners{}, theme::shade(th, 24));
        // TDL_INSTZOOM: a smaller scale for an editor taller than the screen
        const float zoom = float(std::clamp(scripted::env_number("TDL_INSTZOOM").value_or(1.0), 0.25, 1.0));
        ui.child({{16, 16}, screen - gui::Vec2{16, 16}}, "instrument-view", [&](gui::Ui& u) {
            u.scaled(zoom, "instrument-zoom", [&](gui::Ui& z) {
                if (app.selected_track) instrument_ui::instrument_panel(app, z, *app.selected_track);
            });
        });
    } else {
        return false;
    }
    return true;
}

// The live screen takes the whole window; floating windows and dialogs still draw.
void FrameLoop::draw_live(gui::Ui& ui, const FramePass& f) {
    const theme::Theme& th = *f.th;
    live::screen(app, ui, th, &kit);
    draw_windows(th);
}

// The popups and the windows of the menus (preferences, files, ROM import)
// over the live screen or the main view. The start screen and the
// save-as-template dialog are modal over them, so these wait; only the
// project file dialog the start screen asked for shows over it (drawn
// before it, so that its pick reaches the screen in the same frame).
void FrameLoop::draw_windows(const theme::Theme& th) {
    if (app.template_form) return;
    if (app.chooser) {
        files::draw_over_start(app, *file_windows, kit, th);
        return;
    }
    draw_popups(app, ctx, kit, th);
    prefs::window(app, ctx, kit, th, midi_ports);
    files::draw(app, *file_windows, kit, th);
    emu::draw(app, ctx, kit, th);
}

// The main view, the floating editors over it, the menus' windows, the demo
// reel and the start screen.
void FrameLoop::draw_main(gui::Ui& ui, const FramePass& f) {
    const theme::Theme& th = *f.th;
    ui.disabled(app.chooser.has_value() || app.template_form.has_value(), [&](gui::Ui& u) { main_view(app, u, th, &kit); });
    // plug-in editors inside floating windows would lie over whatever covers them
    const bool covered = app.chooser || app.template_form || app.prefs_open || kit.popup_open() || files::showing(*file_windows) ||
                         app.drumkit_setup.has_value() ||
                         ui::emu::window().has_value() || app.show_shortcuts || app.folder_dialog.has_value() || !app.leftovers.empty();
    main_covered = covered;
    ui.disabled(app.chooser.has_value() || app.template_form.has_value(),
                [&](gui::Ui& u) { prefs::floating(app, u, th, floats, &kit, covered); });
    draw_windows(th);
    reel_step = reel::tick(app, ui, th, in.time, reel_shots);
    start_window(app, ui, th, kit);
    template_dialog(app, kit, th);
    start::tick_thumb(app, ctx, screenshots);
}

// The restore offer of an autosave left by an earlier run.
void FrameLoop::restore_offer() {
    if (app.leftovers.empty() || shot || app.chooser) return;
    const auto& f = app.leftovers.front();
    const auto text = autosave::dialog_text(f, autosave::wall_seconds());
    const int b = kit.dialog(text.title, 380, {{text.headline, true, 0}, {text.strong, true, 4}, {text.weak, false, 0}},
                             {{"Restore", ""}, {"Discard", "Delete this autosave"}, {"Not now", "Keep it in File > Show autosaves"}});
    if (b == 0) {
        const auto found = f;
        app.leftovers.erase(app.leftovers.begin());
        app.restore_autosave(found);
    } else if (b == 1) {
        autosave::discard(f);
        app.leftovers.erase(app.leftovers.begin());
    } else if (b == 2) {
        autosave::decline(f);
        app.leftovers.erase(app.leftovers.begin());
    }
    ctx.request_repaint_after(0.5);
}

// TDL_SAMPLETEST: an unattended auto-sampling run of an installed plug-in instrument.
void FrameLoop::sample_test() {
    const char* plugin = std::getenv("TDL_SAMPLETEST");
    if (!plugin) return;
    static ui::sampling::TestRun sample_run;
    const auto step = ui::sampling::test_hook(app, file_windows->sampling, sample_run, plugin, std::getenv("TDL_SAMPLETEST_OUT"), in.time);
    if (step == ui::sampling::TestStep::Fail) std::exit(2);
    if (step == ui::sampling::TestStep::Close) win.close();
    ctx.request_repaint();
}

// The application's frame ends: the keyboard plays, the states are kept.
void FrameLoop::finish_app_frame() {
    app.frame_states(in.down[0] || in.down[1] || in.down[2]);
    // keys a plug-in's editor took while it had the keyboard play too
    std::vector<gui::KeyEvent> replay;
    for (const auto& k : au::take_editor_keys())
        replay.push_back({k.key == ';' ? gui::Key::Semicolon : k.key == ' ' ? gui::Key::Space : gui::letter(k.key), k.down, k.repeat});
    keyboard_play(app, in, kit.wants_text() || ctx.wants_text() || app.chooser.has_value() || app.template_form.has_value(), replay);
    app.frame_finish();
}

// Keeps frames coming while something moves; at rest the views look over
// the project once a second (the watchdog asks as often), and a pass that
// changes nothing on the screen draws nothing.
void FrameLoop::ask_next_frame(const FramePass& f) {
    const bool busy = app.shared->playing.load() || app.preview_path || app.loading > 0 || f.reporting ||
                      (emu::window() && emu::window()->job) ||
                      (file_windows->pending && file_windows->pending->ask) || file_windows->exporting || file_windows->sampling.task ||
                      std::any_of(app.node_peaks.begin(), app.node_peaks.end(),
                                  [](const auto& p) { return p.first > 0.001f || p.second > 0.001f; });
    if (busy) ctx.request_repaint();
    else ctx.request_repaint_after(1.0);
}

// Draws the frame unless it looks as the one on the screen, takes the
// pictures asked for, and shows it.
void FrameLoop::present(FramePass& f, const gui::Output& out) {
    kit.tooltip(out.tooltip);
    f.settling = kit.settling();  // a menu or hover text that appeared shows from the next frame on
    ImDrawData* draw = kit.render();
    const bool retextured = upload_textures(ctx, renderer, uploaded);
    // A frame that looks as the one on the screen is not drawn again:
    // the window keeps showing it, and an idle window costs only the
    // views' pass over the project.
    const std::uint64_t look = look_of(draw, f.fw, f.fh);
    const bool damaged = win.take_damage();
    const bool unchanged = !damaged && !retextured && shown_look && *shown_look == look;
    // TDL_SHOT: the picture is taken of one frame; the frames before it
    // only settle the views, so only that one is drawn (on a machine
    // without a graphics card every frame is drawn by the processor).
    // TDL_STEMS_GO: the picture waits for the split to end.
    const std::optional<bool> splitting = std::getenv("TDL_STEMS_GO") ? std::optional<bool>(file_windows->stems.running.has_value()) : std::nullopt;
    const std::optional<bool> hovering =
        scripted::pointer_at(std::getenv("TDL_POINTER")) ? std::optional<bool>(!out.tooltip.empty()) : std::nullopt;
    const bool take_shot =
        shot && scripted::shot_frame(shot_state, app, in.time, scripted::env_number("TDL_PLAY").value_or(0), splitting, hovering);
    f.drawn = !shot || take_shot || screenshots.wanted || reel_step.want_shot;
    const bool rendered = f.drawn && !(unchanged && !take_shot && !screenshots.wanted && !reel_step.want_shot && !app.thumb_picture);
    if (rendered) renderer.render(draw, f.fw, f.fh, 0x000000);
    keep_pictures(f);
    win.set_cursor(cursor_shape(out.cursor));
    if (out.copied) win.set_clipboard(*out.copied);

    // the mixer's own window is pictured by itself, in its next frame
    if (take_shot && view == "mixer-window" && own_windows.window_of("Mixer")) {
        own_shot = true;
    } else if (take_shot) {
        const auto img = renderer.read_pixels(f.fw, f.fh);
        const std::string err = platform::window::write_png(shot, img);
        if (!err.empty()) std::cerr << "The screenshot could not be written: " << err << "\n";
        win.close();
    }
    // A scripted picture's frames are swapped whether drawn or not, as the
    // window system paces them: the picture's frame comes as late as in a
    // window that draws each one, with the window's size and place applied.
    if ((rendered || shot) && !app.thumb_picture) {
        win.swap();
        if (rendered) shown_look = look;
    }
    // the start screen's picture left another frame in the window's buffer
    if (app.thumb_picture) shown_look.reset();
    app.thumb_picture = false;
    // File > Quit and Ctrl+Q end the run as the window's close button does
    if (app.quit) win.close();
}

// The start screen's picture and the demo reel's frames, read from the
// frame just drawn; the reel's end closes the window.
void FrameLoop::keep_pictures(const FramePass& f) {
    if (screenshots.wanted) {
        // the picture of this frame reaches the next one
        auto img = renderer.read_pixels(f.fw, f.fh);
        auto pic = std::make_shared<start::Picture>();
        pic->width = static_cast<std::uint32_t>(std::max(img.width, 0));
        pic->height = static_cast<std::uint32_t>(std::max(img.height, 0));
        pic->rgba = std::move(img.rgba);
        screenshots.arrived.push_back({*screenshots.wanted, std::move(pic)});
        screenshots.wanted.reset();
    }
    if (reel_step.want_shot) reel_shots.push_back(renderer.read_pixels(f.fw, f.fh));
    if (reel_step.close) {
        // the writer keeps draining while the tour's last frames are written
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        reel::finish();
        win.close();
    }
}

// The frame's end: when the next one is wanted, the input it takes, the
// watchdog's mark and the autosave clock.
void FrameLoop::pace(const FramePass& f, const gui::Output& out) {
    // an undrawn frame still lasts as long as a drawn one, so that the
    // views' fades and the workers they wait for are as far along at
    // the picture's frame as in a window
    if (!f.drawn) std::this_thread::sleep_until(f.began + std::chrono::milliseconds(60));
    // the next frame: when something asked for one, or at the next input
    next_frame = f.more_events || f.settling ? 0.0 : std::min(out.repaint_at, own_next);
    // a frame that takes no input (the start screen's picture) sees none of this one's
    in.keys.clear();
    in.text.clear();
    in.drops.clear();
    in.wheel = {};
    in.zoom = {1, 1};
    diag::frame_end(*watched);

    if (Clock::now() - last_save >= std::chrono::seconds(30)) {
        app.save();
        last_save = Clock::now();
    }
}

void FrameLoop::shut_down() {
    reel::finish();
    // plug-in editors inside the window close before it does
    au::set_embed_parent(0);
    au::prune({}, {});
    own_windows.close_all(floats);
    // where the window was, for the next run (scripted runs keep nothing)
    if (app.storage && !app::scripted_run()) {
        int x = 0, y = 0, w = 0, h = 0;
        win.position(x, y);
        win.size(w, h);
        app.storage->set("window", place_text({x, y, w, h}));
    }
    patchlib::favourites_settle();  // a favourite just marked is written before the studio closes
    fvx_patches::settle();          // and a patch just removed is gone from the disk
    app.on_exit();
}

}  // namespace

int run(app::App& app) {
    std::string error;
    auto win = platform::window::Window::open(window_options(app), &error);
    if (!win) {
        diag::log("The window could not run: " + error);
        std::cerr << error << "\n";
        return 1;
    }
    platform::window::Renderer renderer;
    if (!renderer.init(&error)) {
        diag::log("The window could not run: " + error);
        std::cerr << "The window cannot draw: " << error << "\n";
        return 1;
    }
    FrameLoop loop(app, *win, renderer);
    loop.start_up();
    while (loop.running()) loop.frame();
    loop.shut_down();
    return 0;
}

}  // namespace ui
