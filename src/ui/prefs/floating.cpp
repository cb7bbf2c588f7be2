#include "ui/prefs/floating.hpp"
#include "ui/prefs/prefs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/workers.hpp"
#include "au/au.hpp"
#include "instruments/hosted/machines.hpp"
#include "ui/browser_view.hpp"
#include "ui/fx/editors.hpp"
#include "ui/fx/kinds.hpp"
#include "ui/inspector.hpp"
#include "ui/instruments/kinds.hpp"
#include "ui/instruments/sample_views.hpp"
#include "ui/instruments/panel.hpp"
#include "ui/mixer/compare.hpp"
#include "ui/studio.hpp"
#include "ui/zoom.hpp"

namespace ui::prefs {

using ::prefs::FloatWin;
using gui::Rect;
using gui::Vec2;

namespace {

const insert::Insert* insert_of(const model::Project& p, const FloatWin& w) {
    const model::Channel* ch = p.channel(w.node);
    if (!ch) return nullptr;
    for (const auto& ins : ch->inserts)
        if (ins.id == w.id) return &ins;
    return nullptr;
}

// The hosted plug-in a window shows, by its uid (0: none).
std::uint64_t hosted(const app::App& a, const FloatWin& w) {
    if (w.kind == FloatWin::Kind::Inst) {
        const model::Track* tr = a.project.track(w.id);
        if (tr && tr->instrument && instrument_ui::hosted(tr->instrument->kind())) return app::hosted_uid(tr->instrument->data.settings);
        return 0;
    }
    const insert::Insert* ins = insert_of(a.project, w);
    if (!ins || !fxui::hosted(ins->fx.kind())) return 0;
    const json::Tagged* data = ins->fx.kept_data();
    return data ? app::hosted_uid(data->settings) : 0;
}

// The window of a track playing the Starwell II: its front panel fills
// the window, which is sized to the display once a run.
bool starwell(const app::App& a, const FloatWin& w) {
    if (w.kind != FloatWin::Kind::Inst) return false;
    const model::Track* tr = a.project.track(w.id);
    if (!tr || !tr->instrument) return false;
    const std::string name = tr->instrument->name();
    for (const auto& m : instrument::machines)
        if (m.file_name && std::string_view(m.file_name) == "Starwell") return name == m.model;
    return false;
}

bool contains(const Rect& r, Vec2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

// Keeps a window's frame on the screen, at least its smallest size
// (`title`: the height of its title bar, 0 for a window of its own).
Rect fit_on(Rect r, const Rect& screen, float title = TITLE_H) {
    const float w = std::clamp(r.width(), MIN_W, std::max(MIN_W, screen.width()));
    const float h = std::clamp(r.height(), MIN_H + BAR_H + title, std::max(MIN_H + BAR_H + title, screen.height()));
    const float x = std::clamp(r.min.x, screen.min.x, std::max(screen.min.x, screen.max.x - w));
    const float y = std::clamp(r.min.y, screen.min.y, std::max(screen.min.y, screen.max.y - h));
    return {{x, y}, {x + w, y + h}};
}

// A small text button of the GUI layer; true when clicked.
bool bar_button(gui::Ui& ui, const theme::Theme& t, const Rect& r, std::string_view key, std::string_view label, bool lit,
                std::string_view hover = {}) {
    const gui::Response resp = ui.interact(ui.make_id(key), r, gui::Sense::Click);
    if (!hover.empty()) ui.ctx().hover_text(resp, std::string(hover));
    const gui::Painter& p = ui.painter();
    p.rect_filled(r, gui::Corners::same(3), lit ? theme::accent(t) : resp.hovered ? theme::grey(t, 4) : theme::grey(t, 3));
    const studio::Canvas cv{p, ui.ctx(), t};
    studio::text(cv, r.center(), {studio::HAlign::Center, studio::VAlign::Center}, label, "proportional", 11,
                 lit ? theme::rgba(t.on_accent) : theme::grey(t, 9));
    return resp.clicked;
}

// The frame of a window drawn over the main window: one point beside and
// below its editor, which fills the rest below the bar.
constexpr float FRAME = 1;

// The frame of a window at `origin` whose editor of natural size `n` shows
// at factor `k` (drawn at the zoom that factor gives): whole points, none
// short of the editor, so that no scroll bar shows at its own size.
Rect snapped(Vec2 origin, Vec2 n, float k, const Rect& screen, float title = TITLE_H) {
    const float z = zoom::effective(k, 1.0f);
    const Vec2 e{std::ceil(n.x * z - 1e-3f), std::ceil(n.y * z - 1e-3f)};
    return fit_on({origin, {origin.x + e.x + 2 * FRAME, origin.y + title + BAR_H + e.y + FRAME}}, screen, title);
}

// The insert's place in its channel's list.
std::optional<std::size_t> insert_index(const model::Project& p, const FloatWin& w) {
    const model::Channel* ch = p.channel(w.node);
    if (!ch) return std::nullopt;
    for (std::size_t i = 0; i < ch->inserts.size(); ++i)
        if (ch->inserts[i].id == w.id) return i;
    return std::nullopt;
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// Where a hosted plug-in's own editor shows, and what it did this pass.
struct PluginPass {
    std::vector<std::uint64_t> shown;     // kept registered (shown or hidden for generic controls)
    std::vector<std::uint64_t> embedded;  // shown inside a window
};

// Where a plug-in's own editor goes: the X11 window it lies in (the main
// window's, or a floating window's of its own), and the title bar and
// frame of ours around it there (none in a window of its own).
struct ViewHost {
    std::uintptr_t window = 0;
    float title = TITLE_H;
    float edge = 1;
    bool own = false;
};

// The content of a window that shows a hosted plug-in's own editor: the bar
// ("Generic controls", and "Bypass" for an effect), black below it, and the
// editor placed over that black, the window sized to it. False when the
// window shows the generic controls instead (the button, or a plug-in with
// no editor here).
bool plugin_view(app::App& a, gui::Ui& u, const theme::Theme& t, Floating& f, const FloatWin& w, const std::string& text,
                 Floating::Geometry& g, std::uint64_t uid, bool hidden, PluginPass& pass, const ViewHost& host) {
    gui::Context& ctx = u.ctx();
    bool& generic = ctx.data<bool>(gui::Id::root().with("au-generic").with(text));
    const gui::Painter& p = u.painter();
    const Rect fr = g.frame;
    const float e = host.edge;
    const Rect bar_r{{fr.min.x + e, fr.min.y + host.title}, {fr.max.x - e, fr.min.y + host.title + BAR_H}};
    p.rect_filled(bar_r, gui::Corners{}, theme::grey(t, 2));
    const bool effect = w.kind == FloatWin::Kind::Insert;
    const float GEN_W = 130, BYP_W = 70, GAP = 8;
    const float x0 = std::round(bar_r.center().x - (GEN_W + (effect ? GAP + BYP_W : 0)) / 2);
    const Rect gen_r{{x0, bar_r.min.y + 4}, {x0 + GEN_W, bar_r.max.y - 4}};
    const bool to_generic =
        bar_button(u, t, gen_r, "plugin-generic", "Generic controls", false, "Every parameter as a slider (for automation and fine values)");
    if (effect) {
        const insert::Insert* ins = insert_of(a.project, w);
        const Rect byp_r{{gen_r.max.x + GAP, gen_r.min.y}, {gen_r.max.x + GAP + BYP_W, gen_r.max.y}};
        if (bar_button(u, t, byp_r, "plugin-bypass", "Bypass", ins && !ins->on))
            if (const auto i = insert_index(a.project, w)) a.session.toggle_insert(w.node, *i);
    }
    const Rect content{{fr.min.x + e, bar_r.max.y}, {fr.max.x - e, fr.max.y - e}};
    p.rect_filled(content, host.own ? gui::Corners{} : gui::Corners::same(5), gui::Rgba{0, 0, 0, 255});
    pass.shown.push_back(uid);
    // the panel of the generic controls offers the plug-in's view again
    bool& view_hidden = ctx.data<bool>(fxui::plugin_view_hidden(w.id));
    if (to_generic) {
        au::hide(uid);
        generic = true;
        view_hidden = true;
        g.sized = false;  // the generic editor is sized afresh, and the plug-in's own when it comes back
        g.sent.reset();
        return false;
    }
    if (hidden) return true;  // something lies over the window this frame
    const float z = std::max(0.1f, ctx.input().pixels_per_point);
    const auto v = au::embed_in(uid, host.window, int(std::lround(content.min.x * z)), int(std::lround(content.min.y * z)));
    if (!v) {
        generic = true;
        view_hidden = true;
        ctx.data<bool>(fxui::plugin_no_window(w.id)) = true;
        a.status = "This plug-in has no window of its own here: its parameters are below";
        g.sized = false;
        g.sent.reset();
        return false;
    }
    ctx.request_repaint_after(1.0);  // a plug-in that changes its size is followed within a second
    if (v->first <= 10 || v->second <= 10) return true;
    pass.embedded.push_back(uid);
    const Vec2 want{std::round(float(v->first) / z), std::round(float(v->second) / z + BAR_H)};
    if (!g.sent || (*g.sent - want).length() * z > 2.0f) {
        if (std::getenv("TDL_AULOG")) {
            const Vec2 now = content.max - Vec2{content.min.x, bar_r.min.y};
            std::fprintf(stderr, "resize editor window to [%.1f, %.1f] (was [%.1f, %.1f])\n", double(want.x), double(want.y),
                         double(now.x), double(now.y));
        }
        g.sent = want;
        f.plugin_sizes[text] = want;
        if (host.own) {
            // the system's window takes the size; nothing of ours lies around it
            g.frame = {{0, 0}, want};
            return true;
        }
        const Rect screen = u.max_rect();
        g.frame = {fr.min, {fr.min.x + want.x + 2 * FRAME, fr.min.y + TITLE_H + want.y + FRAME}};
        // on the screen, keeping its size where it fits
        const float dx = std::min(0.0f, screen.max.x - g.frame.max.x), dy = std::min(0.0f, screen.max.y - g.frame.max.y);
        g.frame = {{std::max(screen.min.x, g.frame.min.x + dx), std::max(screen.min.y, g.frame.min.y + dy)},
                   {g.frame.max.x + dx, g.frame.max.y + dy}};
    }
    return true;
}

// A sound file dropped on a sampler's window (from the desktop or dragged
// from the browser) loads into it: into the pad it was let go over, else
// Plyra's sample or Padmora's first empty pad. Runs after the editor drew,
// so that a file from the browser let go over a pad is that pad's.
void drop_sample(app::App& a, gui::Ui& u, gui::Id wid, const Rect& content, std::uint64_t track) {
    const model::Track* tr = a.project.track(track);
    if (!tr || !tr->instrument || !instrument_ui::takes_dropped_samples(tr->instrument->kind())) return;
    gui::Response over = u.interact(wid.with("sample-drop"), content, gui::Sense::Hover);
    std::optional<std::string> path;
    std::optional<std::uint8_t> pad;
    if (!over.dropped_paths.empty()) {
        path = over.dropped_paths.front();
        // where it fell: the editor's zone there, as this frame drew it
        for (const gui::Drop& d : u.ctx().input().drops) {
            if (d.paths.empty() || !over.rect.contains(d.pos)) continue;
            for (const instrument_ui::SampleZone& z : instrument_ui::sample_zones(u.ctx()))
                if (z.track == track && d.pos.x >= z.rect.min.x && d.pos.x <= z.rect.max.x && d.pos.y >= z.rect.min.y &&
                    d.pos.y <= z.rect.max.y) {
                    pad = z.pad;
                    break;
                }
            break;
        }
    } else if (auto s = u.ctx().released_payload<SamplePath>(over)) {
        path = s->path;
    }
    if (path) a.load_sample(*path, track, pad);
}

}  // namespace

void want_plugin_view(gui::Context& ctx, std::uint64_t id) {
    ctx.data<bool>(fxui::plugin_view_wanted(id)) = true;
    ctx.request_repaint();  // taken in the next frame, which a window waiting for events would not draw
}

namespace {

// The channel that holds insert `id` now, if any.
std::optional<model::Node> insert_home(const model::Project& p, std::uint64_t id) {
    const auto holds = [&](const model::Channel& ch) {
        return std::any_of(ch.inserts.begin(), ch.inserts.end(), [&](const insert::Insert& i) { return i.id == id; });
    };
    for (const auto& t : p.tracks)
        if (holds(t.ch)) return model::NodeTrack{t.id};
    for (const auto& b : p.buses)
        if (holds(b.ch)) return model::NodeBus{b.id};
    if (holds(p.master)) return model::NodeMaster{};
    return std::nullopt;
}

}  // namespace

void prune(app::App& a, gui::Context& ctx) {
    auto& list = a.float_wins;
    // windows whose insert lies on another channel now go with it
    for (std::size_t i = 0; i < list.size(); ++i) {
        FloatWin& w = list[i];
        if (w.kind != FloatWin::Kind::Insert || insert_of(a.project, w)) continue;
        const auto home = insert_home(a.project, w.id);
        if (!home) continue;
        const FloatWin to = FloatWin::insert(*home, w.id);
        if (a.float_focus && *a.float_focus == w) a.float_focus = to;
        if (std::find(list.begin(), list.end(), to) != list.end()) {
            list.erase(list.begin() + std::ptrdiff_t(i--));  // it has a window there already
            continue;
        }
        w = to;
    }
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const FloatWin& w) {
                                  if (w.kind == FloatWin::Kind::Inst) {
                                      const model::Track* tr = a.project.track(w.id);
                                      return !tr || !tr->instrument;
                                  }
                                  return !insert_of(a.project, w) || mixer::hidden_in_compare(ctx, w.node, w.id);
                              }),
               list.end());
    if (a.float_focus && std::find(list.begin(), list.end(), *a.float_focus) == list.end()) a.float_focus.reset();
}

std::string editor_key(const app::App& a, const FloatWin& w) {
    if (w.kind == FloatWin::Kind::Inst) {
        const model::Track* tr = a.project.track(w.id);
        return tr && tr->instrument ? tr->instrument->name() : std::string();
    }
    const insert::Insert* ins = insert_of(a.project, w);
    return ins ? std::string(ins->fx.name()) : std::string();
}

std::string title(const app::App& a, const FloatWin& w) {
    const char* SEP = "  \u00B7  ";
    if (w.kind == FloatWin::Kind::Inst) {
        const model::Track* tr = a.project.track(w.id);
        return tr && tr->instrument ? tr->instrument->name() + SEP + tr->name : std::string("Instrument");
    }
    const insert::Insert* ins = insert_of(a.project, w);
    if (!ins) return "Effect";
    std::string name(ins->fx.name());
    if (const json::Tagged* data = fxui::hosted(ins->fx.kind()) ? ins->fx.kept_data() : nullptr)
        if (auto rec = au::from_value(data->settings); rec && !rec->name.empty()) name = rec->name;  // the plug-in's own name
    return name + SEP + a.project.node_name(w.node);
}

Vec2 opening_size(const app::App& a, const FloatWin& w) {
    if (const auto forced = forced_window_size(std::getenv("TDL_FLOATSIZE"))) return *forced;
    const std::string key = editor_key(a, w);
    if (const auto natural = ::prefs::editor_size(key); natural && !key.empty()) {
        const float f = (w.kind == FloatWin::Kind::Inst ? ::prefs::base_factor(key) : 1.0f) * ::prefs::remembered_zoom(a.settings, key);
        return {std::round(natural->w * f), std::round(natural->h * f + BAR_H)};
    }
    return w.kind == FloatWin::Kind::Inst ? Vec2{1120, 470} : Vec2{700, 330};
}

std::optional<Vec2> forced_window_size(const char* text) {
    if (!text) return std::nullopt;
    std::vector<float> numbers;
    std::string_view rest(text);
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        if (const auto v = decimal_number(piece)) numbers.push_back(*v);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (numbers.size() != 2) return std::nullopt;
    return Vec2{numbers[0], numbers[1]};
}

Vec2 editor_window_size(Vec2 nb, float zoom) { return {std::round(nb.x * zoom), std::round(nb.y * zoom + BAR_H)}; }

float window_zoom(Vec2 size, Vec2 nb) {
    return std::min(size.x / std::max(nb.x, 1.0f), (size.y - BAR_H) / std::max(nb.y, 1.0f));
}

bool zoom_key(gui::Key k, std::uint8_t mods) {
    return (mods & gui::Ctrl) && (k == gui::Key::Plus || k == gui::Key::Equal || k == gui::Key::Minus || k == gui::Key::Num0);
}

float zoom_keys(gui::Input& in, float shown) {
    bool up = false, down = false, natural = false;
    std::erase_if(in.keys, [&](const gui::KeyEvent& k) {
        if (!(k.mods & gui::Ctrl)) return false;
        if (k.down) {
            up = up || k.key == gui::Key::Plus || k.key == gui::Key::Equal;
            down = down || k.key == gui::Key::Minus;
            natural = natural || k.key == gui::Key::Num0;
        }
        return true;
    });
    if (natural) return 1.0f;
    if (up) return zoom::step_in(shown);
    if (down) return zoom::step_out(shown);
    return 0.0f;
}

std::uint64_t shown_plugin(const app::App& a, const FloatWin& w) { return hosted(a, w); }

bool blocks(const Floating& f, Vec2 p) {
    for (std::size_t i = std::size_t(f.drawing + 1); i < f.order.size(); ++i)
        if (auto it = f.windows.find(f.order[i]); it != f.windows.end() && !f.own.count(f.order[i]) && contains(it->second.frame, p))
            return true;
    return false;
}

void follow(Floating& f, const FloatWin& from, const FloatWin& to, gui::Context* ctx) {
    const std::string old = from.text(), now = to.text();
    if (old == now) return;
    if (ctx)
        if (const bool* generic = ctx->find<bool>(gui::Id::root().with("au-generic").with(old)))
            ctx->data<bool>(gui::Id::root().with("au-generic").with(now)) = *generic;
    const auto placed = f.windows.find(old);
    if (placed == f.windows.end() || f.windows.count(now)) return;
    Floating::Geometry g = placed->second;
    g.win = to;
    f.windows.erase(placed);
    f.windows.emplace(now, g);
    std::replace(f.order.begin(), f.order.end(), old, now);
    if (f.own.erase(old)) f.own.insert(now);
    if (auto it = f.plugin_sizes.find(old); it != f.plugin_sizes.end()) {
        f.plugin_sizes[now] = it->second;
        f.plugin_sizes.erase(old);
    }
}

namespace {

// Windows whose insert moved keep their place under their new text;
// windows that closed forget theirs; new ones go on top.
void keep_places(app::App& a, gui::Context& ctx, Floating& f, const std::vector<FloatWin>& wins, const std::vector<std::string>& texts,
                 const Rect& screen) {
    for (std::size_t i = 0; i < wins.size(); ++i) {
        if (f.windows.count(texts[i])) continue;
        for (const auto& [text, g] : f.windows)
            if (g.win.same_subject(wins[i]) && std::find(texts.begin(), texts.end(), text) == texts.end()) {
                follow(f, FloatWin(g.win), wins[i], &ctx);
                break;
            }
    }
    std::erase_if(f.order, [&](const std::string& s) { return std::find(texts.begin(), texts.end(), s) == texts.end(); });
    for (auto it = f.windows.begin(); it != f.windows.end();)
        it = std::find(texts.begin(), texts.end(), it->first) == texts.end() ? f.windows.erase(it) : std::next(it);
    for (std::size_t i = 0; i < wins.size(); ++i) {
        if (std::find(f.order.begin(), f.order.end(), texts[i]) != f.order.end()) continue;
        f.order.push_back(texts[i]);
        const Vec2 inner = opening_size(a, wins[i]);
        const float step = 28.0f * float(f.windows.size() % 8);
        Floating::Geometry g;
        g.frame = fit_on({{screen.min.x + 80 + step, screen.min.y + 70 + step},
                          {screen.min.x + 80 + step + inner.x + 2 * FRAME, screen.min.y + 70 + step + inner.y + TITLE_H + FRAME}},
                         screen);
        g.win = wins[i];
        g.sized = ::prefs::editor_size(editor_key(a, wins[i])).has_value();
        g.zoom = ::prefs::remembered_zoom(a.settings, editor_key(a, wins[i]));
        if (const auto last = f.plugin_sizes.find(texts[i]); last != f.plugin_sizes.end() && hosted(a, wins[i]) &&
                                                              !ctx.data<bool>(gui::Id::root().with("au-generic").with(texts[i]))) {
            // a plug-in's own editor opens at the size it last asked for
            g.frame.max = {g.frame.min.x + last->second.x + 2 * FRAME, g.frame.min.y + TITLE_H + last->second.y + FRAME};
            g.sent = last->second;
        }
        f.windows[texts[i]] = g;
    }
}

// The window asked for, or the one pressed in, comes to the front.
void bring_to_front(app::App& a, gui::Context& ctx, Floating& f) {
    // the window asked for comes to the front (a window of its own is raised by its host)
    if (a.float_focus && !f.own.count(a.float_focus->text())) {
        const std::string want = a.float_focus->text();
        a.float_focus.reset();
        if (auto it = std::find(f.order.begin(), f.order.end(), want); it != f.order.end()) std::rotate(it, it + 1, f.order.end());
    }
    // a press inside a window brings it to the front
    const gui::Input& in = ctx.input();
    if (in.pointer && in.down[0] && !ctx.active()) {
        for (std::size_t i = f.order.size(); i-- > 0;)
            if (!f.own.count(f.order[i]) && contains(f.windows[f.order[i]].frame, *in.pointer)) {
                std::rotate(f.order.begin() + std::ptrdiff_t(i), f.order.begin() + std::ptrdiff_t(i) + 1, f.order.end());
                break;
            }
    }
}

// One floating window over one frame: its place, the editor it shows, and
// the lists the pass over all the windows collects.
struct FloatPass {
    app::App& a;
    const theme::Theme& t;
    gui::Context& ctx;
    Floating& f;
    Toolkit* kit;
    const bool covered;
    const Rect screen;
    const std::vector<std::string>& order;  // bottom to top
    const std::size_t z;                    // this window's place in it
    const FloatWin& w;
    Floating::Geometry& g;
    const std::string& key;
    const gui::Id wid;
    const float base;
    std::vector<FloatWin>& closed;
    PluginPass& pass;
    const bool own = false;  // a window of its own: no title bar or corner of ours
    const std::uintptr_t native = 0;  // that window's X11 id (0: none)
    const std::optional<Vec2> room = std::nullopt;  // what its display leaves it, below its title bar

    void draw(gui::Ui& u);
    Rect title_bar(gui::Ui& u, Rect& fr);
    bool own_editor(gui::Ui& u, const Rect& fr);
    // where a plug-in's own editor goes: this window's X11 window when it has
    // one of its own, else the main window's
    ViewHost view_host() const { return own ? ViewHost{native, 0, 0, true} : ViewHost{au::embed_parent()}; }
    Rect bar(gui::Ui& u, const Rect& fr, const Rect& title_r);
    void editor(gui::Ui& e) const;
    void fit_to_editor(const gui::Response& corner, const Rect& fr, gui::Id zid, float setting);
    void snap_own(gui::Id zid, float request, const Rect& fr);
    void starwell_window(gui::Ui& u, const Rect& fr);
    void ask(Vec2 size, const Vec2& natural, bool again);
};

void FloatPass::draw(gui::Ui& u) {
    const gui::Painter& p = u.painter();
    Rect fr = own ? screen : g.frame;
    const Rect title_r = own ? Rect{fr.min, {fr.max.x, fr.min.y}} : title_bar(u, fr);
    if (own) p.rect_filled(fr, gui::Corners{}, theme::grey(t, 1));
    if (own_editor(u, fr)) return;
    if (own && starwell(a, w)) {
        starwell_window(u, fr);
        return;
    }
    const Rect bar_r = bar(u, fr, title_r);
    // the bar shows the zoom without the base factor
    const float shown = own ? g.shown : g.zoom;
    float asked = shown;
    u.child(bar_r, "plugin-bar", [&](gui::Ui& row) {
        row.right_to_left([&](gui::Ui& r) {
            r.add_space(8);
            r.horizontal([&](gui::Ui& h) { zoom::bar(h, asked, shown, kit); });
        });
    });
    // the zoom asked for in this frame (0: none; below 0: as large as the screen lets it)
    float request = 0;
    if (asked != shown) request = asked > 0 ? asked : -1.0f;
    if (own && !ctx.wants_text())
        if (const float k = zoom_keys(ctx.input_to_take(), shown)) request = k;

    // the corner (taken before the editor can take the press); the system resizes a window of its own
    const Rect grip{{fr.max.x - 14, fr.max.y - 14}, fr.max};
    const gui::Response corner = own ? gui::Response{} : u.interact(wid.with("corner"), grip, gui::Sense::Drag);
    // the editor at its zoom, filling the window below the bar (inside the frame of one drawn over the main window)
    const float edge = own ? 0.0f : FRAME;
    const Rect content{{fr.min.x + edge, bar_r.max.y}, {fr.max.x - edge, fr.max.y - edge}};
    if (own) p.rect_filled(content, gui::Corners{}, theme::grey(t, 2));
    const gui::Id zid = gui::Id::root().with("plugin-zoomed").with(order[z]);
    // a window of its own shows its editor as large as it fills the window,
    // one drawn over the main window at its zoom ("Fit": as large as the main
    // window has room for)
    float zoom_to = request > 0 ? request : g.zoom;
    if (!own && request < 0)
        if (const Vec2* n = ctx.find<Vec2>(zid.with("natural")); n && n->x > 1 && n->y > 1)
            zoom_to = std::clamp(std::min((screen.width() - 2 * FRAME) / (n->x * base),
                                          (screen.height() - TITLE_H - BAR_H - FRAME) / (n->y * base)),
                                 0.25f, 3.0f);
    float setting = own ? 0.0f : base * zoom_to;
    // a window of its own is held at its editor's size: no scroll bar; one drawn
    // over the main window scrolls where the main window cuts it short
    const float drawn = zoom::show(u, zid, content, setting, [&](gui::Ui& e) { editor(e); }, !own);
    if (w.kind == FloatWin::Kind::Inst) drop_sample(a, u, wid, content, w.id);
    if (own) {
        // the bar (drawn before the editor) shows the zoom drawn at in the next frame
        if (std::fabs(g.shown - drawn / base) > 1e-4f) ctx.request_repaint();
        g.shown = drawn / base;
        if (setting > 0) request = setting / base;  // Ctrl + wheel stepped from the zoom drawn
        snap_own(zid, request, fr);
        return;
    }
    p.line({grip.min.x + 4, grip.max.y - 3}, {grip.max.x - 3, grip.min.y + 4}, {1.0f, theme::grey(t, 7)});
    p.line({grip.min.x + 8, grip.max.y - 3}, {grip.max.x - 3, grip.min.y + 8}, {1.0f, theme::grey(t, 7)});
    if (corner.dragged) {
        g.resizing = true;
        g.frame = fit_on({fr.min, fr.max + corner.drag_delta}, screen);
    }
    fit_to_editor(corner, fr, zid, setting);
}

// The shadow, the frame and the title bar with its close box; a drag on
// the title moves the window.
Rect FloatPass::title_bar(gui::Ui& u, Rect& fr) {
    const gui::Painter& p = u.painter();
    // shadow, frame and title bar
    p.rect_filled({{fr.min.x + 3, fr.min.y + 4}, {fr.max.x + 3, fr.max.y + 4}}, gui::Corners::same(6), gui::Rgba{0, 0, 0, 90});
    p.rect_filled(fr, gui::Corners::same(6), theme::grey(t, 1));
    p.rect_stroke(fr, gui::Corners::same(6), {1.0f, theme::grey(t, 5)});
    const Rect title_r{fr.min, {fr.max.x, fr.min.y + TITLE_H}};
    const studio::Canvas cv{p, ctx, t};
    studio::text(cv, {title_r.min.x + 10, title_r.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, title(a, w),
                 "proportional", 12, theme::grey(t, 9));
    const Rect close_r{{title_r.max.x - 24, title_r.min.y + 2}, {title_r.max.x - 4, title_r.max.y - 2}};
    const gui::Response close = u.interact(wid.with("close"), close_r, gui::Sense::Click);
    studio::text(cv, close_r.center(), {studio::HAlign::Center, studio::VAlign::Center}, "\u00D7", "proportional", 15,
                 close.hovered ? theme::rgba(t.error) : theme::grey(t, 9));
    if (close.clicked) closed.push_back(w);
    const gui::Response drag = u.interact(wid.with("title"), {title_r.min, {close_r.min.x - 2, title_r.max.y}}, gui::Sense::Drag);
    if (drag.dragged) {
        const Vec2 size = fr.max - fr.min;
        const float x = std::clamp(fr.min.x + drag.drag_delta.x, screen.min.x, std::max(screen.min.x, screen.max.x - size.x));
        const float y = std::clamp(fr.min.y + drag.drag_delta.y, screen.min.y, std::max(screen.min.y, screen.max.y - size.y));
        g.frame = {{x, y}, {x + size.x, y + size.y}};
        fr = g.frame;
    }
    return title_r;
}

// A hosted plug-in: its own editor inside the window, unless its generic
// controls are asked for; whether it shows there.
bool FloatPass::own_editor(gui::Ui& u, const Rect& fr) {
    // a hosted plug-in: its own editor inside the window, unless its generic controls are asked for
    if (const std::uint64_t uid = hosted(a, w)) {
        bool& generic = ctx.data<bool>(gui::Id::root().with("au-generic").with(order[z]));
        if (bool& want = ctx.data<bool>(fxui::plugin_view_wanted(w.id)); want) {
            want = false;
            generic = false;
            ctx.data<bool>(fxui::plugin_view_hidden(w.id)) = false;
        }
        const ViewHost host = view_host();
        if (!generic && host.window && au::live(uid)) {
            // hidden while a window above, a menu or a modal window covers it
            bool under = covered;
            for (std::size_t above = z + 1; above < order.size() && !under; ++above)
                if (auto it = f.windows.find(order[above]); it != f.windows.end() && !f.own.count(order[above]))
                    under = overlaps(it->second.frame, fr);
            if (plugin_view(a, u, t, f, w, order[z], g, uid, under, pass, host)) return true;
        } else {
            pass.shown.push_back(uid);  // hidden for the generic controls: stays open
        }
    }
    return false;
}

Rect FloatPass::bar(gui::Ui& u, const Rect& fr, const Rect& title_r) {
    const gui::Painter& p = u.painter();
    // the bar: the plug-in's own window, and the zoom (across a window of its own, inside the frame of one drawn over the main window)
    const float edge = own ? 0.0f : FRAME;
    const Rect bar_r{{fr.min.x + edge, title_r.max.y}, {fr.max.x - edge, title_r.max.y + BAR_H}};
    p.rect_filled(bar_r, gui::Corners{}, theme::grey(t, 2));
    if (const std::uint64_t uid = hosted(a, w)) {
        // its own editor: inside this window where it can lie there, else in a window of its own
        const bool inside = view_host().window && au::live(uid);
        const Rect b{{bar_r.min.x + 8, bar_r.min.y + 4}, {bar_r.min.x + 128, bar_r.max.y - 4}};
        if (bar_button(u, t, b, "plugin-view", inside ? "Plug-in view" : "Plug-in window", false)) {
            if (inside) want_plugin_view(ctx, w.id);
            else if (!au::open_window(uid, title(a, w)))
                a.status = "This plug-in has no window of its own here: its parameters are below";
        }
    }
    return bar_r;
}

// The instrument's or the effect's editor, as the dock shows it.
void FloatPass::editor(gui::Ui& e) const {
        if (w.kind == FloatWin::Kind::Inst) {
            const model::Track* tr = a.project.track(w.id);
            if (!tr || !tr->instrument) return;
            const auto keep = a.selected_track;
            a.selected_track = w.id;
            instrument_ui::FLOATING = true;
            mixer::draw_editor(a, e, t, mixer::Shown{false, w.id, tr->instrument->name(), tr->name, model::NodeTrack{w.id}});
            instrument_ui::FLOATING = false;
            a.selected_track = keep;
        } else if (auto s = mixer::insert_shown(a.project, w.node, w.id)) {
            mixer::draw_editor(a, e, t, *s);
        }
}

// A window drawn over the main window: what the editor measured is its
// kind's natural size; the window follows a new zoom, and the zoom follows
// the side of the window its corner changed most.
void FloatPass::fit_to_editor(const gui::Response& corner, const Rect& fr, gui::Id zid, float setting) {
    const Vec2* natural = ctx.find<Vec2>(zid.with("natural"));
    if (!natural || natural->x <= 50 || natural->y <= 50) return;  // too small to size a window by
    ::prefs::record_size(key, {natural->x, natural->y});
    if (corner.drag_stopped || (g.resizing && !corner.dragged)) {
        // the corner let go: the zoom follows the side that changed most, the other side the zoom
        g.resizing = false;
        const Rect before = snapped(g.frame.min, *natural, base * g.zoom, screen);
        const Vec2 room{2 * FRAME, FRAME + TITLE_H + BAR_H};
        const bool across = std::fabs(g.frame.width() - before.width()) >= std::fabs(g.frame.height() - before.height());
        const float k = across ? (g.frame.width() - room.x) / natural->x : (g.frame.height() - room.y) / natural->y;
        g.zoom = std::clamp(k / base, 0.25f, 3.0f);
        ::prefs::remember_zoom(a.settings, key, g.zoom);
        g.frame = snapped(g.frame.min, *natural, base * g.zoom, screen);
        g.natural = *natural;
        return;
    }
    if (g.resizing) return;
    const float zoom_now = setting / base;
    const bool zoomed = std::fabs(zoom_now - g.zoom) > 1e-4f;
    if (zoomed) {
        g.zoom = std::clamp(zoom_now, 0.25f, 3.0f);
        ::prefs::remember_zoom(a.settings, key, g.zoom);
    }
    // a new zoom, or an editor that measured itself anew (a few times at most, so that
    // an editor whose size follows its window cannot make the window chase it)
    const bool moved = (*natural - g.natural).length() > 1.0f;
    if (zoomed || !g.sized || (moved && g.snaps < 4)) {
        g.frame = snapped(fr.min, *natural, base * g.zoom, screen);
        g.snaps = zoomed ? 0 : g.snaps + 1;
        g.sized = true;
        g.natural = *natural;
    }
}

// The Starwell II's window of its own: its panel on the second grey, 6
// points in, no zoom bar; the first time in the run it is sized to its
// display (94% of its width, at most 1800 points, and the panel's height
// for that width within 60% to 95% of the display's height).
void FloatPass::starwell_window(gui::Ui& u, const Rect& fr) {
    u.painter().rect_filled(fr, gui::Corners{}, theme::grey(t, 2));
    const Rect inner{{fr.min.x + 6, fr.min.y + 6}, {fr.max.x - 6, fr.max.y - 6}};
    u.child(inner, "starwell", [&](gui::Ui& e) { editor(e); });
    if (!f.nova_sized.insert(order[z]).second) return;
    const float width = room ? std::min(room->x * 0.94f, 1800.0f) : 1353.6f;
    const float high = room ? room->y : 860.0f;
    const float height = std::min(std::max(width * 318.0f / 2000.0f + 260.0f, high * 0.6f), high * 0.95f);
    g.frame = {{0, 0}, {std::round(width), std::round(height)}};
    g.sized = true;
}

// A window of its own asks for `size` (its inner size) for the editor of
// natural size `natural`: the size the window is held to from now on.
void FloatPass::ask(Vec2 size, const Vec2& natural, bool again) {
    if (std::getenv("TDL_FLOATLOG")) {
        const Vec2 now = g.frame.max - g.frame.min;
        std::fprintf(stderr, "editor window [%.1f %.1f] -> [%.1f %.1f]\n", double(now.x), double(now.y), double(size.x), double(size.y));
    }
    g.frame = {{0, 0}, size};
    g.natural = natural;
    g.seen = size;
    g.since = ctx.time();
    g.sized = true;
    g.reached = false;
    g.tries = again ? g.tries + 1 : 0;
    ++g.requests;
    ctx.request_repaint();  // drawn again at the size it takes
}

// A window of its own follows its editor: sized once the editor's size has
// stayed 3 frames, then to each zoom asked for, to a new size of the
// editor, and to the proportions of a size the user gave it.
void FloatPass::snap_own(gui::Id zid, float request, const Rect& fr) {
    const Vec2* natural = ctx.find<Vec2>(zid.with("natural"));
    if (!natural) return;
    const Vec2 nb = *natural * base;
    if (nb.x <= 50 || nb.y <= 50) return;  // too small to size a window by
    g.steady = (nb - g.steady_size).length() < 0.5f ? g.steady + 1 : 0;
    g.steady_size = nb;
    if (g.steady < 3) {
        ctx.request_repaint();  // measured again until it stays
        return;
    }
    // the size of its kind, kept for the run (a hosted plug-in's effect has none)
    if (!key.empty() && !(w.kind == FloatWin::Kind::Insert && hosted(a, w))) {
        const auto known = ::prefs::editor_size(key);
        if (!known || (Vec2{known->w, known->h} - *natural).length() > 0.5f) {
            ::prefs::record_size(key, {natural->x, natural->y});
            if (std::getenv("TDL_FLOATLOG"))
                std::fprintf(stderr, "editor %s natural [%.1f %.1f]\n", key.c_str(), double(natural->x), double(natural->y));
        }
    }
    const Vec2 S = fr.max - fr.min, target = g.frame.max - g.frame.min;
    if (g.sized && (S - target).length() <= 2) g.reached = true;
    const Vec2 r = room.value_or(Vec2{4000, 4000});
    // the largest zoom the display has room for
    const float most = window_zoom(r, nb);
    const double now = ctx.time();
    const auto size_at = [&](float zoom) { return editor_window_size(nb, zoom); };
    const auto snap = [&](float zoom, bool remember) {
        const Vec2 size = size_at(zoom);
        g.zoom = zoom;
        if (remember) ::prefs::remember_zoom(a.settings, key, window_zoom(size, nb));
        ask(size, *natural, false);
    };
    if (request > 0) {
        snap(std::max(std::min(request, most), 0.25f), true);
    } else if (request < 0) {
        snap(std::clamp(most, 0.25f, 3.0f), true);
    } else if (!g.sized) {
        // the first sizing: the zoom the run gives, else the one remembered for the kind
        float first = ::prefs::remembered_zoom(a.settings, key);
        if (const char* z = std::getenv("TDL_FLOATZOOM"))
            if (const auto n = decimal_number(z)) first = std::clamp(*n, 0.25f, 3.0f);
        snap(std::max(std::min(first, most), 0.25f), false);
    } else if ((S - g.seen).length() > 0.5f) {
        // being resized: looked at again once it has stayed
        g.seen = S;
        g.since = now;
        ctx.request_repaint_after(0.3);
    } else if (const Vec2 was = g.natural * base; (nb - was).length() > 1.5f) {
        // the editor took another size: the window keeps its zoom
        const float current = window_zoom(target, was);
        snap(std::clamp(std::min(current, most), 0.25f, 3.0f), false);
    } else if ((S - target).length() > 1.5f && now - g.since <= 0.25) {
        // away from its size, not yet for long enough: looked at again once it has been
        ctx.request_repaint_after(std::max(0.3 - (now - g.since), 0.05));
    } else if ((S - target).length() > 1.5f) {
        // the user resized the window and let go (or the window did not take its size)
        const bool at_limit = S.x >= r.x - 4 || S.y >= r.y - 4;
        if (g.tries <= 2 && !at_limit && !g.reached) {
            ask(target, *natural, true);
        } else if (!g.reached) {
            // it keeps a size of its own (maximized, tiled, or its window
            // manager ignores the proportions): taken as it is, the editor
            // at the zoom that fits it, until the user resizes it again
            g.zoom = std::clamp(std::min(window_zoom(S, nb), most), 0.25f, 3.0f);
            g.frame = {{0, 0}, S};
            g.natural = *natural;
            g.seen = S;
            g.since = now;
            g.tries = 0;
        } else {
            // the zoom follows the side that changed most, within the display's room
            const float zoom = std::clamp(std::min(std::fabs(S.x - target.x) >= std::fabs(S.y - target.y) ? S.x / nb.x
                                                                                                        : (S.y - BAR_H) / nb.y,
                                                   most),
                                          0.25f, 3.0f);
            const bool remember = !at_limit;
            const Vec2 size = size_at(zoom);
            if ((size - target).length() < 2) {
                // near enough: the size the window has is the one it keeps
                g.zoom = zoom;
                if (remember) ::prefs::remember_zoom(a.settings, key, zoom);
                g.frame = {{0, 0}, S};
                g.natural = *natural;
                g.seen = S;
                g.since = now;
            } else {
                snap(zoom, remember);
            }
        }
    }
}

}  // namespace

void floating(app::App& a, gui::Ui& ui, const theme::Theme& t, Floating& f, Toolkit* kit, bool covered) {
    gui::Context& ctx = ui.ctx();
    prune(a, ctx);
    const Rect screen = ui.max_rect();
    const std::vector<FloatWin> wins = a.float_wins;  // the list may not change while windows are drawn
    std::vector<std::string> texts;
    for (const auto& w : wins) texts.push_back(w.text());
    keep_places(a, ctx, f, wins, texts, screen);
    bring_to_front(a, ctx, f);

    std::vector<FloatWin> closed;
    PluginPass pass;
    const std::vector<std::string> order = f.order;
    for (std::size_t z = 0; z < order.size(); ++z) {
        const auto wi = std::find(texts.begin(), texts.end(), order[z]);
        if (wi == texts.end() || f.own.count(order[z])) continue;
        const FloatWin& w = wins[std::size_t(wi - texts.begin())];
        Floating::Geometry& g = f.windows[order[z]];
        f.drawing = int(z);
        const std::string key = editor_key(a, w);
        const gui::Id wid = gui::Id::root().with("plugin-window").with(order[z]);
        const float base = w.kind == FloatWin::Kind::Inst ? ::prefs::base_factor(key) : 1.0f;
        FloatPass window{a, t, ctx, f, kit, covered, screen, order, z, w, g, key, wid, base, closed, pass};
        ui.child(screen, order[z], [&](gui::Ui& u) { window.draw(u); });
    }
    f.drawing = -1;
    // plug-ins shown in windows of their own stay open, and lie where those windows put them
    std::vector<std::uint64_t> apart;
    for (const auto& w : wins)
        if (const std::uint64_t uid = f.own.count(w.text()) ? hosted(a, w) : 0) {
            apart.push_back(uid);
            pass.shown.push_back(uid);
        }
    for (const auto& c : closed) {
        if (const std::uint64_t uid = hosted(a, c)) {
            std::erase(pass.embedded, uid);  // its editor hides with the window
            std::erase(pass.shown, uid);
        }
        std::erase(a.float_wins, c);
    }
    // editors that lay inside windows and no longer do are hidden
    for (const std::uint64_t uid : f.embedded)
        if (std::find(pass.embedded.begin(), pass.embedded.end(), uid) == pass.embedded.end() &&
            std::find(apart.begin(), apart.end(), uid) == apart.end())
            au::hide(uid);
    f.embedded = std::move(pass.embedded);
    a.float_au_shown = std::move(pass.shown);
}

Vec2 own_window(app::App& a, gui::Ui& ui, const theme::Theme& t, Floating& f, Toolkit* kit, const FloatWin& w, std::uintptr_t native,
                std::optional<Vec2> room) {
    gui::Context& ctx = ui.ctx();
    const std::string text = w.text();
    const auto placed = f.windows.find(text);
    if (placed == f.windows.end()) return opening_size(a, w);  // not yet placed by the pass over the main window
    Floating::Geometry& g = placed->second;
    const std::string key = editor_key(a, w);
    const gui::Id wid = gui::Id::root().with("plugin-window").with(text);
    const float base = w.kind == FloatWin::Kind::Inst ? ::prefs::base_factor(key) : 1.0f;
    if (!g.own_frame) {
        g.own_frame = true;
        // the window's frame from now on lies in the window itself
        g.frame = {{0, 0}, g.frame.max - g.frame.min - Vec2{2 * FRAME, TITLE_H + FRAME}};
        g.seen = g.frame.max;
        g.sent.reset();  // a plug-in's own editor sizes it afresh, with no frame of ours around it
        // and its editor sizes it afresh once measured
        g.sized = false;
        g.steady = 0;
        g.steady_size = {};
        g.reached = false;
        g.tries = 0;
        g.shown = g.zoom;
    }
    std::vector<FloatWin> closed;
    PluginPass pass;
    const std::vector<std::string> order{text};
    FloatPass window{a, t, ctx, f, kit, false, ui.max_rect(), order, 0, w, g, key, wid, base, closed, pass, true, native, room};
    ui.child(ui.max_rect(), text, [&](gui::Ui& u) { window.draw(u); });
    return g.frame.max - g.frame.min;
}

}  // namespace ui::prefs
