#include "ui/own_windows.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <tuple>
#include <unordered_map>
#include <variant>

#include "au/au.hpp"
#include "care/diag.hpp"
#include "platform/window/png.hpp"
#include "platform/window/stack.hpp"
#include "ui/browser_view.hpp"
#include "ui/events.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/instruments/kinds.hpp"
#include "ui/kit/finish.hpp"
#include "ui/arrange/hooks.hpp"
#include "ui/arrange/icons.hpp"
#include "ui/mixer/mixer.hpp"
#include "ui/themes.hpp"

namespace ui {

namespace {

// Each window's own images lie in a range of the shared texture names of
// their own, as every context numbers its images from 1.
constexpr int OWN_SPACE_SHIFT = 48;

bool for_the_keyboard(const gui::Event& e) {
    return std::holds_alternative<gui::event::KeyChange>(e) || std::holds_alternative<gui::event::Text>(e);
}

// The mixer's window is one of these this frame.
bool g_mixer_apart = false;

// The mixer's window goes by this text among the places.
constexpr const char* MIXER_TEXT = "Mixer";

// Where the project stands: the edits committed and the undo steps on
// either side, which an edit, an undo and a redo each change.
using DocStamp = std::tuple<std::uint64_t, std::size_t, std::size_t>;
DocStamp doc_stamp(const app::App& a) {
    return {a.session.edits, a.session.history.undo_list().size(), a.session.history.redo_list().size()};
}

}  // namespace

bool mixer_apart() { return g_mixer_apart; }

struct OwnWindows::One {
    bool mixer = false;  // the mixer's window, else a floating editor's
    ::prefs::FloatWin w;
    std::string text;
    std::unique_ptr<platform::window::Window> win;
    platform::window::Renderer renderer;
    gui::Context ctx;
    Toolkit kit;
    std::size_t styled = theme::THEMES.size();
    int styled_finish = -1;  // and the panel finish it was styled for
    gui::Style style;
    gui::InputQueue queue;
    gui::Input in;
    std::unordered_map<gui::TextureId, std::uint64_t> uploaded;
    std::uint64_t space = 0;
    gui::Vec2 asked;  // the inner size last given to the window
    int requests = 0;  // the editor's sizings it was given
    double last_time = 0;
    double next_frame = 0;
    std::optional<std::uint64_t> shown_look;
    int redraws = 0;  // frames drawn whatever they look like, while the system settles the window
    std::pair<int, int> drawn_size{0, 0};  // the framebuffer's size at the last frame drawn
    std::optional<DocStamp> drawn_doc;     // the project's stamp at the last frame drawn
    float size = 1;   // the interface size it was drawn at last
    std::optional<bool> above;  // the level last given to an editor's window
    // the room its display leaves it and the height of its title bar, in
    // points, read when it opens and again when it is moved or resized
    // (both ask the display and may wait for it)
    std::optional<std::pair<int, int>> room;
    int title_bar = 0;
};

OwnWindows::OwnWindows(app::App& a, platform::window::Window& main, platform::window::Renderer& renderer, bool enabled)
    : a_(a), main_(main), renderer_(renderer), enabled_(enabled), scripted_(std::getenv("TDL_SHOT") || std::getenv("TDL_REEL")) {
    if (a_.storage)
        if (const auto text = a_.storage->get("float-places")) places_ = ::prefs::read_places(*text);
}

OwnWindows::~OwnWindows() {
    g_mixer_apart = false;
    for (auto& o : open_) {
        release_view(*o);
        o->win->make_current();
        o.reset();
    }
    main_.make_current();
}

bool OwnWindows::open_one(prefs::Floating& f, const ::prefs::FloatWin* w) {
    platform::window::Options o;
    const std::string text = w ? w->text() : MIXER_TEXT;
    if (w) {
        o.title = prefs::title(a_, *w);
        const gui::Vec2 inner = prefs::opening_size(a_, *w);
        o.width = int(std::lround(inner.x));
        o.height = int(std::lround(inner.y));
        o.min_width = int(prefs::MIN_W);
        o.min_height = int(prefs::MIN_H);
    } else {
        o.title = "Mixer";
        o.width = 1280, o.height = 560;
        o.min_width = 480, o.min_height = 300;
    }
    int mx = 0, my = 0;
    main_.position(mx, my);
    o.position = ::prefs::opening_place(places_, text, {mx, my}, int(open_.size()));
    o.share = &main_;
    std::string error;
    auto one = std::make_unique<One>();
    one->win = platform::window::Window::open(o, &error);
    if (one->win && !one->renderer.init(&error, &renderer_)) one->win.reset();
    if (!one->win) {
        main_.make_current();
        enabled_ = false;
        if (!told_) {
            told_ = true;
            diag::log("Floating editors are drawn inside the main window: " + error);
            a_.status = "Editor windows open inside the main window here: this display cannot open windows of their own";
        }
        return false;
    }
    one->mixer = !w;
    if (w) one->w = *w;
    one->text = text;
    one->space = (next_space_++ & 0x3FFF) << OWN_SPACE_SHIFT;
    one->asked = {float(o.width), float(o.height)};
    one->ctx.read_clipboard = [win = one->win.get()] { return win->clipboard(); };
    one->ctx.set_main_window(false);
    {
        // the toolkit builds the same font atlas as the main window's, whose texture it draws
        int aw = 0, ah = 0;
        std::vector<std::uint32_t> atlas;
        one->kit.font_atlas(aw, ah, atlas);
    }
    theme::select(one->ctx, theme::CUR);
    if (w) f.own.insert(one->text);
    open_.push_back(std::move(one));
    return true;
}

void OwnWindows::release_view(const One& o) const {
    if (!o.mixer)
        if (const std::uint64_t uid = prefs::shown_plugin(a_, o.w)) au::release(uid);
}

void OwnWindows::close_one(prefs::Floating& f, One& o) {
    release_view(o);  // the plug-in's editor closes with the window it lies in
    int x = 0, y = 0;
    o.win->position(x, y);
    places_.keep(o.text, x, y);
    if (a_.storage && !app::scripted_run()) a_.storage->set("float-places", ::prefs::places_text(places_));
    if (!o.mixer) {
        f.own.erase(o.text);
        // the window's frame lies over the main window again if it opens drawn over it
        if (auto it = f.windows.find(o.text); it != f.windows.end()) f.windows.erase(it);
        std::erase(f.order, o.text);
    }
    o.win->make_current();
    for (const auto& [id, _] : o.uploaded) o.renderer.forget(texture_name(id, o.space));
}

bool OwnWindows::picture(std::string_view text, const std::string& png) {
    if (std::exchange(shot_, false)) {
        shoot_.reset();
        return true;
    }
    if (!window_of(text)) return false;
    shoot_ = std::pair{std::string(text), png};
    return false;
}

platform::window::Window* OwnWindows::window_of(std::string_view text) const {
    for (const auto& o : open_)
        if (o->text == text) return o->win.get();
    return nullptr;
}

std::vector<instrument_ui::SampleZone> OwnWindows::sample_zones_of(std::string_view text) {
    for (const auto& o : open_)
        if (o->text == text) return instrument_ui::sample_zones(o->ctx);
    return {};
}

// The window of ours topmost at the desktop point (x, y): 0 the main
// window, i the (i-1)th of `open`; none another program's or none.
std::optional<std::size_t> OwnWindows::topmost(int x, int y) const {
    std::vector<const platform::window::Window*> wins{&main_};
    for (const auto& o : open_) wins.push_back(o->win.get());
    return platform::window::topmost_at(wins, x, y);
}

void OwnWindows::drop_from_main(gui::Context& main_ctx) {
    const SamplePath* s = main_ctx.payload<SamplePath>();
    if (!s || main_ctx.input().down[0] || open_.empty()) return;
    double px = 0, py = 0;
    main_.cursor(px, py);
    int mx = 0, my = 0;
    main_.position(mx, my);
    const int gx = mx + int(std::floor(px)), gy = my + int(std::floor(py));
    const auto top = topmost(gx, gy);
    if (!top || *top == 0) return;
    One& o = *open_[*top - 1];
    if (o.mixer || o.w.kind != ::prefs::FloatWin::Kind::Inst) return;
    const model::Track* tr = a_.project.track(o.w.id);
    if (!tr || !tr->instrument || !instrument_ui::takes_dropped_samples(tr->instrument->kind())) return;
    int ox = 0, oy = 0;
    o.win->position(ox, oy);
    if (float(gy - oy) < prefs::BAR_H * o.size) return;  // over the editor's zoom bar
    // the zone of the editor under the pointer (a pad of a kit), as the
    // window drew it last; elsewhere in the editor, its instrument
    const float k = std::max(o.size, 0.1f);
    const gui::Vec2 at{float(gx - ox) / k, float(gy - oy) / k};
    std::optional<std::uint8_t> pad;
    for (const instrument_ui::SampleZone& z : instrument_ui::sample_zones(o.ctx))
        if (z.track == o.w.id && at.x >= z.rect.min.x && at.x <= z.rect.max.x && at.y >= z.rect.min.y && at.y <= z.rect.max.y) {
            pad = z.pad;
            break;
        }
    a_.load_sample(s->path, o.w.id, pad);
    main_ctx.set_payload(std::any{});
}

void OwnWindows::drop_pattern(const One& o, app::PatternDrag pattern, float size) {
    int ox = 0, oy = 0, mx = 0, my = 0;
    double cx = 0, cy = 0;
    o.win->position(ox, oy);
    o.win->cursor(cx, cy);
    main_.position(mx, my);
    const int gx = ox + int(std::floor(cx)), gy = oy + int(std::floor(cy));
    const auto top = topmost(gx, gy);
    if (top && *top == 0) {
        const float k = std::max(size, 0.1f);
        a_.pattern_drop = app::PatternRelease{std::move(pattern), float(gx - mx) / k, float(gy - my) / k};
    } else if (!top || open_[*top - 1].get() != &o) {
        a_.status = "Let the pattern go over a track in the arranger";
    }
}

void OwnWindows::close_all(prefs::Floating& f) {
    for (auto& o : open_) {
        close_one(f, *o);
        o.reset();
    }
    open_.clear();
    main_.make_current();
}

bool OwnWindows::follow(prefs::Floating& f, One& o) {
    if (std::find(a_.float_wins.begin(), a_.float_wins.end(), o.w) != a_.float_wins.end()) return true;
    for (const auto& w : a_.float_wins) {
        if (!w.same_subject(o.w)) continue;
        // its insert moved to another channel: the window goes with it, where it lies
        const std::string text = w.text();
        if (window_of(text)) return false;
        prefs::follow(f, o.w, w, &o.ctx);
        o.w = w;
        o.text = text;
        o.win->set_title(prefs::title(a_, w));
        return true;
    }
    return false;
}

double OwnWindows::frame(prefs::Floating& f, double time, float size, gui::InputQueue& forward, bool main_covered) {
    // windows that left the list, or whose close button was pressed
    for (auto it = open_.begin(); it != open_.end();) {
        One& o = **it;
        const bool listed = o.mixer ? a_.settings.mixer_window : follow(f, o);
        if (listed && !o.win->should_close()) {
            ++it;
            continue;
        }
        // the system's close button: the mixer goes back to the main window
        if (listed && o.mixer) a_.settings.mixer_window = false;
        else if (listed) std::erase(a_.float_wins, o.w);
        close_one(f, o);
        it = open_.erase(it);
    }
    main_.make_current();
    // the mixer's window, and windows new in the list
    const auto has_mixer = [&] { return std::any_of(open_.begin(), open_.end(), [](const auto& o) { return o->mixer; }); };
    if (enabled_ && a_.settings.mixer_window && !has_mixer()) open_one(f, nullptr);
    if (enabled_)
        for (const auto& w : a_.float_wins) {
            if (f.own.count(w.text()) || !f.windows.count(w.text())) continue;
            // a plug-in's own editor goes into an X11 window: without one its window stays over the main window
            if (!main_.x11_window() && prefs::shown_plugin(a_, w) != 0) {
                if (!told_views_) {
                    told_views_ = true;
                    diag::log("Plug-in windows are drawn inside the main window: the window system has no X11 windows to put their views in");
                    a_.status = "Plug-in windows open inside the main window here: their views need an X11 window";
                }
                continue;
            }
            if (!open_one(f, &w)) break;
        }
    g_mixer_apart = has_mixer();
    // While the studio has the keyboard (its main window, or an editor's
    // window in the frame before) the editors' windows stay above other
    // windows; while another program has it, that program may cover them.
    // A menu or dialog of the main window is drawn inside it: while one
    // shows, the editors' windows take the normal level and the main window
    // is brought forward over them.
    const bool above = (main_.focused() || had_focus_) && !main_covered;
    const bool cover_began = main_covered && !std::exchange(main_covered_, main_covered);
    if (!main_covered) main_covered_ = false;
    for (auto& o : open_)
        if (!o->mixer && o->above != above) {
            o->above = above;
            o->win->set_above(above);
        }
    if (cover_began && std::any_of(open_.begin(), open_.end(), [](const auto& o) { return !o->mixer; })) main_.raise();
    double next = INFINITY;
    bool focus = false;
    for (auto& o : open_) {
        // an insert moved by the mixer's window drawn before it: its window goes with it
        if (!o->mixer && !follow(f, *o)) continue;
        // brought forward: raised now, though it may have nothing new to draw
        if (!o->mixer && a_.float_focus && *a_.float_focus == o->w) {
            a_.float_focus.reset();
            o->win->raise();
        }
        draw_one(f, *o, time, size, forward);
        next = std::min(next, o->next_frame);
        if (a_.pattern_drop) next = time;  // the main window's arrangement takes it in its next frame
        focus = focus || (!o->mixer && o->win->focused());
    }
    had_focus_ = focus;
    main_.make_current();
    return next;
}

void OwnWindows::draw_one(prefs::Floating& f, One& o, double time, float size, gui::InputQueue& forward) {
    o.kit.make_current();
    // the project changed since it was drawn (an edit, an undo or a redo,
    // here or in another window): its editor shows the change at once
    const DocStamp doc = doc_stamp(a_);
    const bool edited = o.drawn_doc != doc;
    const bool typing = o.kit.wants_text() || o.ctx.wants_text();
    bool fresh = false;
    for (auto& e : o.win->take_events()) {
        gui::Event g = to_gui(e);
        // keys no field takes go on to the main window, but for the window's zoom keys
        const auto* k = std::get_if<gui::event::KeyChange>(&g);
        if (for_the_keyboard(g) && !typing && !(k && !o.mixer && prefs::zoom_key(k->key, k->mods))) forward.push(g);
        o.queue.push(std::move(g));
        fresh = true;
    }
    const bool damaged = o.win->take_damage();
    const bool shooting = shoot_ && shoot_->first == o.text && !shot_;
    // a new interface size repaints every window
    if (!fresh && time < o.next_frame && !damaged && !shooting && size == o.size && !edited) return;
    o.drawn_doc = doc;
    o.win->make_current();
    const bool more = o.queue.take(o.in, [&](const gui::Event& e) { to_toolkit(e, o.kit); });
    int w = 0, h = 0, fw = 0, fh = 0;
    o.win->size(w, h);
    o.win->framebuffer(fw, fh);
    // A drawable may take a new size only at the swap that follows the first
    // frame drawn at it (the software renderer does so): that frame lands
    // shifted in the window. A new size draws a second frame, even when
    // no event follows the resize.
    if (std::pair{fw, fh} != o.drawn_size) {
        o.drawn_size = {fw, fh};
        o.redraws = std::max(o.redraws, 2);
    }
    o.in.screen = {float(w), float(h)};
    o.in.pixels_per_point = o.win->pixels_per_point();
    if (scripted_) o.in.pointer.reset();
    o.in.time = time;
    o.size = size;
    const gui::Input sized = scaled(o.in, size);
    const theme::Theme& th = theme::current();
    // restyled when the theme or the panel finish changes (a theme may take
    // its accent from the finish)
    if (o.styled != theme::CUR || o.styled_finish != skin::THEME) {
        o.styled = theme::CUR;
        o.styled_finish = skin::THEME;
        theme::select(o.ctx, theme::CUR);
        o.style = theme::style(th);
        o.kit.style(o.style, theme::visuals(th));
        if (!o.mixer) o.win->set_title(prefs::title(a_, o.w));
    }
    o.kit.new_frame(sized, std::max(0.0, time - o.last_time));
    o.last_time = time;
    o.ctx.begin_frame(sized);
    instrument_ui::clear_sample_zones(o.ctx);
    gui::Vec2 want;
    {
        gui::Painter painter(o.kit.background(), {{0, 0}, sized.screen});
        gui::Ui ui(o.ctx, painter, {{0, 0}, sized.screen}, gui::Id::root(), o.style);
        if (o.mixer) {
            // full screen as the mixer's bar asks, for this window
            const bool main_full = std::exchange(a_.full_screen, o.win->full_screen());
            mixer::window(a_, ui, {{0, 0}, sized.screen}, th, &o.kit);
            // the menus the strips open that the arrangement draws: automation modes, icons
            arrange::draw_open_menu(a_, o.ctx, o.kit, th);
            arrange::icon_pickers(a_, o.ctx, o.kit, th);
            if (const auto ask = std::exchange(a_.full_screen_ask, std::nullopt)) {
                o.win->set_full_screen(*ask);
                o.redraws = 10;  // the system may show the window anew after a frame drawn into it
            }
            a_.full_screen = main_full;
        } else {
            // the room its display leaves it, in points, below its title bar
            if (o.win->take_placed()) {
                o.room = o.win->screen_room();
                o.title_bar = o.room ? o.win->title_bar() : 0;
            }
            std::optional<gui::Vec2> room;
            if (o.room) room = gui::Vec2{float(o.room->first), float(o.room->second - o.title_bar)} * (1.0f / std::max(size, 0.01f));
            want = prefs::own_window(a_, ui, th, f, &o.kit, o.w, o.win->x11_window(), room);
        }
    }
    // a drum pattern let go in this frame, wherever the pointer lies
    if (!o.in.down[0] && o.ctx.payload<app::PatternDrag>()) {
        gui::Response anywhere;
        anywhere.hovered = true;
        if (auto pattern = o.ctx.released_payload<app::PatternDrag>(anywhere)) drop_pattern(o, std::move(*pattern), size);
    }
    const gui::Output out = o.ctx.end_frame();
    o.kit.tooltip(out.tooltip);
    const bool settling = o.kit.settling();
    ImDrawData* draw = o.kit.render();
    const bool retextured = upload_textures(o.ctx, o.renderer, o.uploaded, o.space);
    const std::uint64_t look = look_of(draw, fw, fh);
    if (retextured || damaged || shooting || o.redraws > 0 || !o.shown_look || *o.shown_look != look) {
        o.redraws = std::max(0, o.redraws - 1);
        o.renderer.render(draw, fw, fh, 0x000000, o.space);
        if (shooting) {
            const std::string err = platform::window::write_png(shoot_->second, o.renderer.read_pixels(fw, fh));
            if (!err.empty()) std::cerr << "The screenshot could not be written: " << err << "\n";
            shot_ = true;
        }
        o.win->swap();
        o.shown_look = look;
    }
    o.win->set_cursor(cursor_shape(out.cursor));
    if (out.copied) o.win->set_clipboard(*out.copied);
    // the window follows its editor's size at its zoom
    // (asked again when its editor asks for the same size again), keeping
    // the editor's proportions while the user resizes it
    const gui::Vec2 inner = want * size;
    const auto placed = o.mixer ? f.windows.end() : f.windows.find(o.text);
    const int requests = placed != f.windows.end() ? placed->second.requests : o.requests;
    if (inner.x >= 1 && inner.y >= 1 && ((inner - o.asked).length() > 1.0f || requests != o.requests)) {
        o.asked = inner;
        const int iw = int(std::lround(inner.x)), ih = int(std::lround(inner.y));
        o.win->resize(iw, ih);
        if (!o.mixer) {
            if (requests != o.requests) o.win->set_aspect(iw, ih);
            else o.win->set_aspect(0, 0);  // a plug-in's own editor gives the size
        }
        o.requests = requests;
    }
    o.next_frame = more || settling ? time : out.repaint_at;
    // an edit made in this frame is drawn in the next (the widgets before it drew the project as it was)
    if (doc_stamp(a_) != doc) o.next_frame = time;
    // the mixer's meters move at about 30 frames a second
    if (o.mixer) o.next_frame = std::min(o.next_frame, time + 0.033);
    if (o.redraws > 0) o.next_frame = std::min(o.next_frame, time + 0.05);
}

}  // namespace ui
