#include "ui/fx/gallery.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fx/dynamics/comp.hpp"
#include "fx/eq/eq.hpp"
#include "fx/glimmerloom/params.hpp"
#include "fx/glimmerloom/presets.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/registry.hpp"
#include "fx/space/insert.hpp"
#include "fx/space/nebulo.hpp"
#include "instruments/common/fx_presets.hpp"
#include "model/catalogue.hpp"
#include "ui/fx/editors.hpp"
#include "ui/fx/glimmerloom/editor.hpp"
#include "ui/fx/kinds.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

constexpr std::uint32_t RATE = 48000;
constexpr double TWO_PI = 6.283185307179586;

struct Entry {
    std::uint64_t id = 0;  // keys its controls and its meters
    insert::Fx fx;
    std::string caption;
    // a limiter's recent past as its editor keeps it, one entry each 50 ms of what it heard
    std::vector<std::pair<float, float>> history;
};

// Every parameter moved to seven tenths of its range, every switch on: the
// busy setting of a kind without factory presets.
void moved(insert::Fx& fx) {
    for (const params::Info& info : params::fx_list(fx)) {
        const params::FxField f = params::fx_field(fx, info.id);
        if (!f || info.hi <= info.lo) continue;
        const float v = info.switch_ ? 1.0f
                        : info.log && info.lo > 0 ? float(info.lo * std::pow(double(info.hi / info.lo), 0.7))
                                                  : info.lo + 0.7f * (info.hi - info.lo);
        f.write(fx, v);
    }
}

// What a busy insert is fed: a tone a little sharp of A4 where its entry
// asks for one, else a pulsing chord loud enough to be compressed.
float signal(bool tone, std::size_t i) {
    const double t = double(i) / RATE;
    if (tone) return float(0.3 * std::sin(TWO_PI * 443.0 * t));
    const double beat = std::fmod(t, 0.25);
    double v = 0;
    for (double hz : {110.0, 440.0, 1760.0, 5000.0}) v += 0.2 * std::sin(TWO_PI * hz * t);
    return float(v * (0.4 + 0.6 * std::exp(-beat * 10.0)));
}

// The responses the gallery's reverbs play, made once.
space::ImpulseCache& impulses() {
    static space::ImpulseCache cache;
    return cache;
}

// Runs the insert's effect over a second of its signal (a compressor over
// enough to fill its screen's history), so that its meters (reduction,
// bands, loudness, history, the tuner's ring) hold what it heard.
void feed(Entry& e) {
    const insert::ImpulseLoader loader = [](const insert::ImpulseSource& s) { return impulses().get(s, RATE); };
    auto st = insert::build_state(e.fx, RATE, loader);
    if (!st) return;
    insert::FxSlot slot;
    slot.current = std::move(st);
    slot.wet = 1.0f;
    auto scratch = insert::FxScratch::make(512);
    std::vector<float> l(512), r(512);
    const KindUi plain;
    const KindUi* const found = kind_ui(e.fx.kind());
    const KindUi& k = found ? *found : plain;
    const std::size_t total = std::size_t(k.gallery_seconds) * RATE;
    std::size_t next = RATE / 20;
    for (std::size_t at = 0; at < total; at += 512) {
        for (std::size_t i = 0; i < 512; ++i) l[i] = r[i] = signal(k.gallery_tone, at + i);
        slot.process_fx(e.id, true, e.fx, l.data(), r.data(), 512, scratch, nullptr, nullptr, float(RATE), 120.0);
        if (k.gallery_history && at >= next) {
            const LimiterMeters m = limiter_meters(e.id);
            e.history.emplace_back(m.gr, m.momentary);
            next += RATE / 20;
        }
    }
}

std::vector<Entry> entries() {
    std::vector<Entry> out;
    std::uint64_t n = 0;
    for (const insert::EffectKind* k : insert::effect_kinds()) {
        // a hosted plug-in's editor needs a running plug-in; the guitar
        // multi-effect has a panel of its own, apart from these editors
        const KindUi* ui_entry = kind_ui(k->name);
        if (!ui_entry || ui_entry->hosted || ui_entry->own_gallery_page || !editor_for(k->name)) continue;
        auto fx = insert::Fx::of_kind(k->name);
        if (!fx) continue;
        ++n;
        if (const auto* sp = fx->get<space::Space>()) impulses().get(space::impulse_source(*sp), RATE);
        const std::string name(fx->name());
        out.push_back({n, *fx, name + " \u00B7 as a new insert starts"});
        // the busy one: meters apart from the default's (their tables hold 64 and 16 inserts)
        Entry busy{n + 32, *fx, ""};
        const auto presets = fx_presets::factory(fx_presets::kind(name));
        if (!presets.empty() && presets.back().preset.fx.kind() == fx->kind()) {
            busy.fx = presets.back().preset.fx;
            busy.caption = name + " \u00B7 " + presets.back().preset.name + ", playing";
        } else {
            moved(busy.fx);
            busy.caption = name + " \u00B7 every setting moved, playing";
        }
        // the kinds with a switch of their own besides the slot's
        if (auto* nb = busy.fx.get<nebulo::Nebulo>()) nb->on = true;
        if (auto* c = busy.fx.get<comp::Comp>()) c->on = true;
        if (auto* q = busy.fx.get<eq::Eq>()) q->on = true;
        feed(busy);
        out.push_back(std::move(busy));
    }
    return out;
}

}  // namespace

void gallery(gui::Ui& ui, const theme::Theme& t, int page) {
    static std::vector<Entry> all = entries();
    static std::map<std::uint64_t, gui::Vec2> sizes;  // each editor's size as last drawn
    const theme::Theme* keep = device::THEME;
    device::THEME = &t;
    const gui::Rect screen = ui.max_rect();
    ui.painter().rect_filled(screen, {}, theme::shade(t, 16));
    constexpr float MARGIN = 10, GAP = 12, CAPTION = 18;
    const gui::Rect area = screen.shrink(MARGIN);
    gui::Vec2 at = area.min;
    float line = 0;
    int on_page = 1;
    // each editor drawn once out of sight to measure it, every frame, so that
    // the pages are laid out alike whichever one is shown
    auto draw = [&](Entry& e, const gui::Rect& r, bool measure) {
        ui.child(r, "fx-gallery-" + std::to_string(e.id) + (measure ? "-m" : ""), [&](gui::Ui& c) {
            studio::text({c.painter(), c.ctx(), t}, {r.min.x + 2, r.min.y + CAPTION / 2},
                         {studio::HAlign::Left, studio::VAlign::Center}, e.caption, "proportional", 11.5f, theme::shade(t, 200));
            c.allocate_space({1, CAPTION});
            if (!e.history.empty()) {
                // what it heard, kept still: the picture does not depend on the frames' times
                c.ctx().data<std::vector<std::pair<float, float>>>(device::key(e.id, "lim-hist")) = e.history;
                c.ctx().data<double>(device::key(e.id, "lim-hist").with("t")) = 1e300;
            }
            hold_still(c.ctx(), e.id);
            insert::Fx fx = e.fx;
            Panel p{e.id, measure ? fx : e.fx, float(RATE)};
            p.impulses = &impulses();
            const gui::Rect used = c.vertical([&](gui::Ui& v) { editor_for(e.fx.kind())(v, p); });
            if (measure) sizes[e.id] = {std::ceil(used.width()), std::ceil(used.height())};
        });
    };
    for (Entry& e : all) draw(e, gui::Rect::from_size({screen.max.x + 4000, screen.min.y}, {1600, 1200}), true);
    for (Entry& e : all) {
        const gui::Vec2 size{sizes[e.id].x + 8, sizes[e.id].y + CAPTION + 4};
        if (at.x > area.min.x && at.x + size.x > area.max.x) at = {area.min.x, at.y + line + GAP}, line = 0;
        if (at.y > area.min.y && at.y + size.y > area.max.y) ++on_page, at = area.min, line = 0;
        const gui::Rect r = gui::Rect::from_size(at, size);
        at.x += size.x + GAP;
        line = std::max(line, size.y);
        if (on_page == page) draw(e, r, false);
    }
    device::THEME = keep;
}

namespace {

// A plucked open chord, a new string every 120 ms.
float pluck(std::size_t i) {
    const double t = double(i) / RATE;
    double v = 0;
    constexpr double STRINGS[] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63};
    for (int s = 0; s < 6; ++s) {
        const double start = 0.12 * s;
        if (t < start) continue;
        const double u = t - start;
        v += 0.12 * std::exp(-3.0 * u) * (std::sin(TWO_PI * STRINGS[s] * u) + 0.3 * std::sin(2 * TWO_PI * STRINGS[s] * u));
    }
    return float(v);
}

glimmerloom::GlimmerloomParams view_settings() {
    glimmerloom::GlimmerloomParams g = *insert::Fx::by_name("Glimmerloom")->get<glimmerloom::GlimmerloomParams>();
    if (const char* want = std::getenv("TDL_GLXPRESET"))
        for (const auto& row : glimmerloom_presets::factory_presets())
            if (row.name == want || row.category + "/" + row.name == want) g = row.settings;
    return g;
}

}  // namespace

namespace {

constexpr std::uint64_t GLX_VIEW_ID = 0x61;

// The view's insert, fed once.
insert::Fx& glimmerloom_fed() {
    static insert::Fx fx = [] {
        insert::Fx f = *insert::Fx::by_name("Glimmerloom");
        *f.get<glimmerloom::GlimmerloomParams>() = view_settings();
        return f;
    }();
    static const bool fed = [] {
        // a loop recorded over the first half second, then played
        insert::Fx run = fx;
        auto* g = run.get<glimmerloom::GlimmerloomParams>();
        g->loop_state = 1;
        auto st = insert::build_state(run, RATE, nullptr);
        if (!st) return false;
        insert::FxSlot slot;
        slot.current = std::move(st);
        slot.wet = 1.0f;
        auto scratch = insert::FxScratch::make(512);
        std::vector<float> l(512), r(512);
        for (std::size_t at = 0; at < RATE; at += 512) {
            if (at >= RATE / 2) g->loop_state = 2;
            for (std::size_t i = 0; i < 512; ++i) l[i] = r[i] = pluck(at + i);
            slot.process_fx(GLX_VIEW_ID, true, run, l.data(), r.data(), 512, scratch, nullptr, nullptr, float(RATE), 120.0);
        }
        fx.get<glimmerloom::GlimmerloomParams>()->loop_state = 2;
        return true;
    }();
    (void)fed;
    return fx;
}

}  // namespace

void glimmerloom_view(gui::Ui& ui, const theme::Theme& t) {
    ui.painter().rect_filled(ui.max_rect(), {}, theme::shade(t, 16));
    hold_still(ui.ctx(), GLX_VIEW_ID);
    ui.child(ui.max_rect().shrink(10), "glimmerloom-view", [&](gui::Ui& c) {
        insert::Fx copy = glimmerloom_fed();
        Panel p{GLX_VIEW_ID, copy, float(RATE)};
        p.impulses = &impulses();
        editor_for("Glimmerloom")(c, p);
    });
}

void glimmerloom_cards_view(gui::Ui& ui, const theme::Theme& t, int n) {
    ui.painter().rect_filled(ui.max_rect(), {}, theme::shade(t, 16));
    hold_still(ui.ctx(), GLX_VIEW_ID);
    insert::Fx copy = glimmerloom_fed();
    ui.child(ui.max_rect().shrink(10), "glimmerloom-cards", [&](gui::Ui& c) {
        // at the content width of the widest editor, as the pages show there
        const int first = std::clamp(n, 1, 3) * 4 - 3;
        glimmerloom_ui::page_cards(c, *copy.get<glimmerloom::GlimmerloomParams>(), GLX_VIEW_ID, first, std::min(first + 3, 10), 1236);
    });
}

}  // namespace fxui
