/*
 * Connects knobs to the modulation matrix and the macros. Between begin() and end() a thread-local
 * Ctx is installed in device::MODULATION; through it a knob finds its destination, draws how far
 * modulation moves it, accepts a dropped source and opens its menu. Nothing here writes to the
 * parameters while drawing: menu picks, slider moves and drops are pushed as Edit values, end()
 * hands them back, and apply() carries them out on a SynthParams. The chips and handles start the
 * drags that the knobs and Ctx::menus() watch for through the context's Src payload.
 */
#include "ui/instruments/ferrovox/modui.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/instruments/sample_views.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/kit/text.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace modui {

namespace {

using modmatrix::Dst;
using modmatrix::Src;

constexpr float PI_F = 3.14159265f;

// One panel section: its tag, and the knob labels in it that are modulation destinations.
struct Row {
    const char* tag;
    std::initializer_list<std::pair<const char*, Dst>> knobs;
};
// The strings are lookup keys, compared exactly. The tag is needed because labels repeat: "Level"
// alone could be any of three oscillators. Renaming a section or label where a knob is drawn,
// without changing it here, leaves that knob without a destination.
const Row ROWS[] = {
    {"osc1", {{"Semi", Dst::Osc1Pitch}, {"Width", Dst::Osc1Pw}, {"Level", Dst::Osc1Level}, {"Pos", Dst::Osc1Table}, {"Sub", Dst::Sub}}},
    {"osc2", {{"Semi", Dst::Osc2Pitch}, {"Width", Dst::Osc2Pw}, {"Level", Dst::Osc2Level}, {"Pos", Dst::Osc2Table}, {"FM", Dst::Fm}}},
    {"osc3", {{"Semi", Dst::Osc3Pitch}, {"Width", Dst::Osc3Pw}, {"Level", Dst::Osc3Level}, {"Pos", Dst::Osc3Table}}},
    {"fmop", {{"Amount", Dst::FmOp}}},
    {"mix", {{"Noise", Dst::Noise}, {"Ring", Dst::Ring}, {"Hyper", Dst::Hyper}}},
    {"flt", {{"Cutoff", Dst::Cutoff}, {"Reso", Dst::Reso}, {"Drive", Dst::Drive}, {"Env", Dst::FilterEnv}}},
    {"flt2", {{"Cutoff", Dst::Cutoff2}, {"Reso", Dst::Reso2}}},
    {"vox", {{"Detune", Dst::Detune}}},
    {"lfo1", {{"Rate", Dst::Lfo1Rate}}},
    {"lfo2", {{"Rate", Dst::Lfo2Rate}}},
    {"out", {{"FX amount", Dst::FxAmount}}},
    {"nebulo", {{"Mix", Dst::Reverb}}},
};

// Destinations measured in steps of the 24-wide pitch range; displaced() and default_amount() must
// agree on this set.
bool pitch(Dst d) { return d == Dst::Pitch || d == Dst::Osc1Pitch || d == Dst::Osc2Pitch || d == Dst::Osc3Pitch; }
// A row that is switched off counts as unused even if it still names a source. The arcs, the menu
// and the search for a free row all share this test.
bool in_use(const modmatrix::Slot& s) { return s.on && s.src != Src::None; }

}  // namespace

// Both strings must match: "osc1" with "Pos" gives Osc1Table, while "flt2" with "Drive" gives
// nothing.
std::optional<Dst> target(std::string_view tag, std::string_view label) {
    for (const Row& r : ROWS)
        if (tag == r.tag)
            for (const auto& [name, dst] : r.knobs)
                if (label == name) return dst;
    // An unknown pair is an ordinary result: the knob simply takes no modulation.
    return std::nullopt;
}

// Sources that push a knob both ways from its setting. The others count from zero towards the sign
// of their amount, which decides in span() whether one side or both grow.
bool bipolar(Src s) { return s == Src::Lfo1 || s == Src::Lfo2 || s == Src::Key || s == Src::Bend || s == Src::Random; }

// Sums the furthest reach below and above the knob's setting, so lo <= 0 <= hi holds. An LFO at
// 0.3 and velocity at -0.2 on the same knob give lo = -0.3 - 0.2 = -0.5 and hi = 0.3. The sums are
// not limited to -1..1.
std::pair<float, float> span(std::span<const modmatrix::Slot> slots, std::span<const modmatrix::Macro> macros, Dst dst) {
    float lo = 0, hi = 0;
    for (const auto& s : slots) {
        if (!in_use(s) || s.dst != dst || s.amount == 0) continue;
        if (bipolar(s.src)) {
            // A negative amount only inverts a two-way source, so its size widens both sides
            // equally.
            lo -= std::fabs(s.amount);
            hi += std::fabs(s.amount);
        } else if (s.amount > 0) {
            hi += s.amount;
        } else {
            lo += s.amount;
        }
    }
    // A macro link counts with its full amount whatever the macro's present position, so the arc
    // shows what the macro can do, not what it does now.
    for (const auto& m : macros)
        for (const auto& l : m.links)
            if (l.dst == dst) (l.amount > 0 ? hi : lo) += l.amount;
    return {lo, hi};
}

// Turns a modulation sum `s` into the knob value it leads to, in the knob's own units. Pitch moves
// linearly, so 0.5 adds 12; cutoff moves by octaves, so 0.5 multiplies by 2^3 and 1000 becomes
// 8000; an LFO rate spans three octaves, so -1/3 halves it. The result may lie outside the knob's
// range, and knob_extras() clamps the position it maps to.
float displaced(Dst d, float v, float s) {
    if (pitch(d)) return v + 24 * s;
    switch (d) {
        case Dst::Osc1Pw: case Dst::Osc2Pw: case Dst::Osc3Pw: return v + 0.45f * s;
        case Dst::Cutoff: case Dst::Cutoff2: return v * std::exp2(6 * s);
        case Dst::FilterEnv: return v + 6 * s;
        case Dst::Lfo1Rate: case Dst::Lfo2Rate: return v * std::exp2(3 * s);
        default: return v + s;
    }
}

// The amount a new row or link starts with, chosen per destination because displaced() scales them
// differently. For pitch, 1/24 times 24 is exactly one step; for cutoff, 0.35 gives 2^2.1, a
// little over four times the frequency.
float default_amount(Dst d) {
    if (pitch(d)) return 1.0f / 24;
    if (d == Dst::Cutoff || d == Dst::Cutoff2) return 0.35f;
    if (d == Dst::FilterEnv || d == Dst::Lfo1Rate || d == Dst::Lfo2Rate) return 0.3f;
    return 0.4f;
}

// An empty name counts as blank too, since all_of is true over nothing. The index is zero-based
// and the shown number is not: index 0 reads "Macro 1". A name with other characters is returned
// with its surrounding spaces.
std::string macro_name(const modmatrix::Macro& m, std::size_t index) {
    const bool blank = std::all_of(m.name.begin(), m.name.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    return blank ? "Macro " + std::to_string(index + 1) : m.name;
}

// Carries the edits out in order and returns {changed, finished}. Amount edits set `changed`, and
// `finished` as well when the gesture ended; adding, removing, linking and unlinking set only
// `finished`. Edits whose index is out of range are skipped without setting either.
std::pair<bool, bool> apply(synth::SynthParams& p, const std::vector<Edit>& edits) {
    while (p.macros.size() < 4) p.macros.push_back(modmatrix::Macro{});
    bool changed = false, finished = false;
    for (const Edit& e : edits) {
        if (const auto* a = std::get_if<Add>(&e)) {
            for (auto& s : p.matrix)
                if (!in_use(s)) {
                    // The first unused row is overwritten whole, so a switched-off row loses its
                    // old source and amount. With no unused row the loop ends without a change and
                    // `finished` stays as it was.
                    s = modmatrix::Slot{true, a->src, a->dst, default_amount(a->dst), Src::None};
                    finished = true;
                    break;
                }
        } else if (const auto* sa = std::get_if<SetAmount>(&e)) {
            if (sa->slot >= p.matrix.size()) continue;
            // The clamp keeps the amount within -1..1 whatever the sender passed.
            p.matrix[sa->slot].amount = std::clamp(sa->amount, -1.0f, 1.0f);
            changed = true;
            finished = finished || sa->done;
        } else if (const auto* r = std::get_if<Remove>(&e)) {
            if (r->slot >= p.matrix.size()) continue;
            // The row is reset in place, not erased, so the other rows keep the indices that edits
            // refer to.
            p.matrix[r->slot] = modmatrix::Slot{};
            finished = true;
        } else if (const auto* l = std::get_if<Link>(&e)) {
            // Indexing up to 3 is valid because the list has been filled up to four macros before
            // the edits run. A larger macro number lands on the last of those four.
            auto& links = p.macros[std::min<std::uint64_t>(l->macro, 3)].links;
            // A macro holds at most four links and no destination twice. The menu disables full
            // macros but not ones already linked to this knob, so a repeated pick has to be caught
            // here.
            const bool there = std::any_of(links.begin(), links.end(), [&](const auto& x) { return x.dst == l->dst; });
            if (there || links.size() >= 4) continue;
            links.push_back({l->dst, default_amount(l->dst)});
            finished = true;
        } else if (const auto* sl = std::get_if<SetLinkAmount>(&e)) {
            if (sl->macro >= p.macros.size() || sl->link >= p.macros[sl->macro].links.size()) continue;
            p.macros[sl->macro].links[sl->link].amount = std::clamp(sl->amount, -1.0f, 1.0f);
            changed = true;
            finished = finished || sl->done;
        } else if (const auto* u = std::get_if<Unlink>(&e)) {
            if (u->macro >= p.macros.size() || u->link >= p.macros[u->macro].links.size()) continue;
            auto& links = p.macros[u->macro].links;
            // Erasing moves the macro's later links down by one, so an edit further on in the same
            // list that names one of them would meet its neighbour.
            links.erase(links.begin() + std::ptrdiff_t(u->link));
            finished = true;
        }
    }
    return {changed, finished};
}

namespace {

// The knob whose menu is open, kept under the menu's id.
struct KnobMenu {
    Dst dst = Dst::None;
};
// The id depends only on the key, not on the knob, so all knobs of one context share a single menu
// and KnobMenu says whose it is.
gui::Id menu_id(gui::Id key) { return key.with("knob-menu"); }

constexpr float MENU_W = 250, SUB_W = 180;
constexpr gui::Rgba STRONG{250, 247, 240, 255};
gui::Rgba weak() { return skin::alpha(device::KEY_PRINT, 150); }

// Text in the menu's flow, `size` points, as wide as it is; its response senses hover.
gui::Response text_line(gui::Ui& ui, gui::Id id, std::string_view text, float size, gui::Rgba colour, float width = 0) {
    // With a width the text is cut to fit a fixed column, which keeps the sliders of the menu's
    // lines aligned; without one it takes its natural width.
    const std::string shown = width > 0 ? studio::fit(ui.ctx(), text, "proportional", size, width) : std::string(text);
    const gui::Vec2 ts = studio::measure(ui.ctx(), shown, "proportional", size);
    const gui::Response r = ui.allocate(id, {width > 0 ? width : ts.x, std::max(ts.y, size + 5)}, gui::Sense::Hover);
    studio::text(instrument_ui::panel_canvas(ui), {r.rect.min.x, r.rect.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, shown,
                 "proportional", size, colour);
    return r;
}

// The face of a menu's entry: lit while the pointer or the keys are on it,
// its label at 11 points, a "›" at its right end when it opens a submenu.
void entry_face(gui::Ui& ui, const gui::Rect& r, std::string_view label, bool lit, bool opens) {
    if (lit) ui.painter().rect_filled(r, gui::Corners::same(3), skin::alpha(skin::current().screen, 46));
    const studio::Canvas cv = instrument_ui::panel_canvas(ui);
    studio::text(cv, {r.min.x + 6, r.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, label, "proportional", 11,
                 lit ? STRONG : device::KEY_PRINT);
    if (opens)
        studio::text(cv, {r.max.x - 6, r.center().y}, {studio::HAlign::Right, studio::VAlign::Center}, "\xE2\x80\xBA", "proportional",
                     12, device::KEY_PRINT);
}

gui::MenuLook knob_menu_look() {
    gui::MenuLook look;
    look.width = MENU_W;
    look.sub_width = SUB_W;
    look.ground = [](gui::Ui& u, const gui::Rect& r) { instrument_ui::popup_ground(u, r); };
    look.entry = [](gui::Ui& u, const gui::Rect& r, std::string_view label, bool lit, bool opens, bool) {
        entry_face(u, r, label, lit, opens);
    };
    return look;
}

// A slider over -1..1 without a value, filled from its left end: a press or
// a drag puts the amount where the pointer is. True when it moved; `done`
// in the frame the gesture ends.
bool slider(gui::Ui& ui, gui::Id id, float& amount, float width, bool& done) {
    const gui::Response r = ui.allocate(id, {width, 14}, gui::Sense::ClickAndDrag);
    bool moved = false;
    const auto& pointer = ui.ctx().input().pointer;
    if ((r.pressed || r.dragged) && pointer && width > 0) {
        // The pointer is in screen coordinates and the rectangle in the painter's, so the
        // transform has to be undone first or the slider would be off when the view is zoomed or
        // moved.
        const float x = ui.painter().transform().invert(*pointer).x;
        // The width maps linearly onto -1..1: 75 points along a slider 100 wide gives -1 + 1.5 =
        // 0.5, and zero sits in the middle. A drag past either end stays at the limit.
        const float v = std::clamp(-1.0f + 2.0f * (x - r.rect.min.x) / width, -1.0f, 1.0f);
        // Holding the pointer still reports no movement, so it produces no edits.
        if (v != amount) {
            amount = v;
            moved = true;
        }
    }
    // A press that never becomes a drag ends as a click, so both endings must count or such a
    // press would never complete its edit.
    done = r.drag_stopped || r.clicked;
    const gui::Rgba S = skin::current().screen;
    const gui::Painter& p = ui.painter();
    const gui::Rect track{{r.rect.min.x, r.rect.center().y - 3}, {r.rect.max.x, r.rect.center().y + 3}};
    skin::well(instrument_ui::panel_canvas(ui), track, 3);
    const float at = r.rect.min.x + width * (std::clamp(amount, -1.0f, 1.0f) + 1) / 2;
    // The fill starts one point inside the track, so at the far left there is no width left to
    // draw.
    if (at > track.min.x + 1)
        p.rect_filled({track.min + gui::Vec2{1, 1}, {at, track.max.y - 1}}, gui::Corners::same(2), skin::alpha(S, r.hovered || r.dragged ? 170 : 130));
    p.circle_filled({at, r.rect.center().y}, 5, r.hovered || r.dragged ? STRONG : device::KEY_PRINT);
    if (r.hovered || r.dragged) ui.ctx().set_cursor(gui::Cursor::ResizeH);
    return moved;
}

}  // namespace

Ctx::Ctx(gui::Context& ctx, const synth::SynthParams& p, gui::Id key)
    : ctx_(ctx), key_(key), slots_(p.matrix.begin(), p.matrix.end()), macros_(p.macros), before_(device::MODULATION) {
    // The context that was current is kept in before_ and put back by the destructor, so contexts
    // have to end in the reverse order of their creation.
    device::MODULATION = this;
}

Ctx::~Ctx() { device::MODULATION = before_; }

// Draws what must lie above the knobs: the label of the source being dragged and the open knob
// menu. It belongs after the knobs, since it paints over what is already there and a knob opens
// the menu it then shows.
void Ctx::menus(gui::Ui& ui) {
    const gui::Painter& p = ui.painter();
    // the source being dragged follows the pointer
    if (const Src* dragged = ctx_.payload<Src>(); dragged && ctx_.input().pointer) {
        const gui::Vec2 at = p.transform().invert(*ctx_.input().pointer) + gui::Vec2{12, 10};
        const char* name = modmatrix::src_display_names[std::size_t(*dragged)];
        // The 26 points are 17 for the ring and the gap before the text, plus 9 after it.
        const float w = studio::measure(ctx_, name, "proportional", 9).x + 26;
        const gui::Rect r = gui::Rect::from_size(at, {w, 20});
        p.rect_filled({r.min + gui::Vec2{1, 2}, r.max + gui::Vec2{1, 2}}, gui::Corners::same(4), {0, 0, 0, 110});
        skin::key(instrument_ui::panel_canvas(ui), r, true, true);
        p.circle_stroke({r.min.x + 9, r.center().y}, 3.5f, {1.2f, skin::current().screen});
        studio::text(instrument_ui::panel_canvas(ui), {r.min.x + 17, r.center().y + 1}, {studio::HAlign::Left, studio::VAlign::Center}, name,
                     "proportional", 9, device::WHITE);
    }
    const gui::Id id = menu_id(key_);
    if (!gui::menu_is_open(ctx_, id)) return;
    const Dst dst = ctx_.data<KnobMenu>(id).dst;
    // The menu only queues its edits, so the rows and links it is looping over do not change under
    // it.
    const std::function<void(Edit)> push_edit = [this](Edit e) { push(e); };
    gui::menu(ui, id, knob_menu_look(), [&](gui::Menu& m) { menu(m, dst, slots_, macros_, push_edit); });
}

// Lists each row and macro link that moves `dst`, with a slider and a remove key, then offers the
// two submenus for adding more. It changes nothing itself; every action leaves through `push`.
void menu(gui::Menu& m, Dst dst, std::span<const modmatrix::Slot> slots, std::span<const modmatrix::Macro> macros,
          const std::function<void(Edit)>& push) {
    gui::Ui& ui = m.ui();
    ui.style().spacing = {4, 4};
    gui::Context& ctx = ui.ctx();
    // The destination is part of the id, so the lines of one knob's menu do not share widget state
    // with another's.
    const gui::Id id = ui.id().with("knob-menu").with(std::uint64_t(dst));
    const float W = ui.available().x;
    text_line(ui, id.with("title"), std::string("Modulation of ") + modmatrix::dst_display_names[std::size_t(dst)], 11.5f, STRONG);
    // one line: a name, a slider over a copy of the amount, its text and a remove key
    const auto line = [&](gui::Id lid, std::string_view name, const char* about, float amount, const char* remove,
                          const std::function<void(float, bool)>& set, const std::function<void()>& drop) {
        ui.horizontal([&](gui::Ui& r) {
            r.style().spacing.x = 4;
            const gui::Response n = text_line(r, lid.with("name"), name, 11, device::KEY_PRINT, 68);
            if (about) ctx.hover_text(n, about);
            bool done = false;
            float a = amount;
            // The slider takes what the fixed columns leave: 68 for the name, 46 for the amount,
            // 18 for the remove key and three gaps of 4. A changed column width must be changed
            // here too.
            const bool moved = slider(r, lid.with("slider"), a, W - 68 - 46 - 18 - 12, done);
            // The last frame of a gesture often brings no movement, yet it has to be sent, because
            // only an edit with `done` set makes apply() report `finished`.
            if (moved || done) set(a, done);
            // Shows the local copy, so the number follows the pointer in the same frame although
            // the edit is applied later.
            text_line(r, lid.with("amount"), modmatrix::amount_text(dst, a), 10, weak(), 46);
            const gui::Response x = instrument_ui::small_key(r, "\xC3\x97", false, 18);
            ctx.hover_text(x, remove);
            if (x.clicked) drop();
        });
    };
    bool any = false;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const modmatrix::Slot& s = slots[i];
        if (!in_use(s) || s.dst != dst) continue;
        any = true;
        // The row's index in the whole matrix is sent, not its place among the lines shown,
        // because that is what apply() indexes with.
        line(id.with("slot").with(std::uint64_t(i)), modmatrix::src_display_names[std::size_t(s.src)], describe(s.src), s.amount, "Remove",
             [&](float a, bool done) { push(SetAmount{i, a, done}); }, [&] { push(Remove{i}); });
    }
    for (std::size_t mi = 0; mi < macros.size(); ++mi)
        for (std::size_t k = 0; k < macros[mi].links.size(); ++k) {
            if (macros[mi].links[k].dst != dst) continue;
            any = true;
            line(id.with("link").with(std::uint64_t(mi)).with(std::uint64_t(k)), macro_name(macros[mi], mi), nullptr,
                 macros[mi].links[k].amount, "Unlink", [&](float a, bool done) { push(SetLinkAmount{mi, k, a, done}); },
                 [&] { push(Unlink{mi, k}); });
        }
    if (!any) text_line(ui, id.with("nothing"), "Nothing moves this knob yet.", 10.5f, weak());
    ui.separator(6);
    // Uses the same test as apply() does for a free row, so the submenu is open exactly when an
    // Add would find a place.
    const bool full = std::all_of(slots.begin(), slots.end(), in_use);
    m.submenu("Modulate with", !full, full ? "All eight matrix rows are in use: clear one on the MOD page" : "", [dst, &push](gui::Menu& s) {
        s.ui().style().spacing = {0, 1};
        // Starting at Lfo1 keeps the "Nothing" source out of the list.
        for (std::size_t i = std::size_t(Src::Lfo1); i < modmatrix::src_count; ++i)
            if (s.item(modmatrix::src_display_names[i], true, describe(Src(i)))) push(Add{dst, Src(i)});
    });
    m.submenu("Assign to macro", true, {}, [dst, macros, &push](gui::Menu& s) {
        s.ui().style().spacing = {0, 1};
        for (std::size_t i = 0; i < macros.size(); ++i) {
            // The same limit of four that apply() enforces, shown here as a disabled entry with
            // the reason.
            const bool taken = macros[i].links.size() >= 4;
            if (s.item(macro_name(macros[i], i), !taken, taken ? "This macro already moves four targets" : "")) push(Link{dst, i});
        }
    });
    ui.add_space(2);
    const std::string tip = "Tip: drag a source from the MOD page, or the round + handle on an LFO or envelope, onto any knob.";
    for (const std::string& l : kit::wrap(ctx, tip, "proportional", 9.5f, W)) text_line(ui, id.with("tip").with(l), l, 9.5f, weak());
}

namespace {
// At most one context per thread; the free functions below work on it and do nothing when there is
// none.
thread_local std::optional<Ctx> CTX;
}  // namespace

// The old context goes first, so that its destructor has put device::MODULATION back before the
// new one saves it. `key` keeps the menu of this editor apart from others.
void begin(gui::Context& ctx, const synth::SynthParams& p, gui::Id key) {
    CTX.reset();
    CTX.emplace(ctx, p, key);
}

// The edits must be taken out before the reset destroys the context that holds them. Without a
// matching begin() the list is empty.
std::vector<Edit> end() {
    if (!CTX) return {};
    std::vector<Edit> edits = CTX->take();
    CTX.reset();
    return edits;
}

void push(Edit e) {
    if (CTX) CTX->push(e);
}

void menus(gui::Ui& ui) {
    if (CTX) CTX->menus(ui);
}

bool is_open() { return CTX.has_value(); }

// The qualified call reaches the free lookup rather than this method. The knobs deal in plain
// integers, so "no destination" becomes a reserved value here.
int Ctx::target(std::string_view tag, std::string_view label) {
    const auto d = modui::target(tag, label);
    return d ? int(*d) : device::NO_DESTINATION;
}

// Adds the modulation layer to a knob already drawn: the arcs and dot, the drop target, and the
// menu. Returns the hover lines naming what moves the knob, or nothing when it is unmodulated.
// `position` maps a knob value to its place on the dial, 0 to 1.
std::optional<std::string> Ctx::knob_extras(gui::Ui& ui, const gui::Response& r, int dest, const std::function<float(float)>& position,
                                              gui::Vec2 centre, float radius, float value) {
    const Dst dst = Dst(dest);
    const gui::Rgba S = skin::current().screen;
    const gui::Painter& p = ui.painter();
    gui::Context& ctx = ui.ctx();
    const auto [lo, hi] = span(slots_, macros_, dst);
    const bool modulated = lo != 0 || hi != 0;
    const float R = radius + 9.5f;
    if (modulated) {
        const float ppp = ctx.input().pixels_per_point * p.transform().scale;
        const float p0 = position(value);
        // One arc runs from the setting down to the lowest reach and one up to the highest. Going
        // through displaced() and `position` makes them end where the knob would really point,
        // even on a non-linear dial.
        for (const float s : {lo, hi}) {
            const float to = position(displaced(dst, value, s));
            // The arc stops at the ends of the dial although the modulated value may go beyond
            // them.
            const float a = std::clamp(std::min(p0, to), 0.0f, 1.0f), b = std::clamp(std::max(p0, to), 0.0f, 1.0f);
            // Skips arcs too short to see, which includes the side that has no modulation at all.
            if (b - a < 0.004f) continue;
            // The dial covers three quarters of a circle, so the arc's share of a full circle is
            // (b - a) * 0.75; the segment count follows from that and the zoom.
            const unsigned n = std::max(2u, zoom::segments(ppp, 2, R, (b - a) * 0.75f));
            std::vector<gui::Vec2> pts;
            for (unsigned k = 0; k <= n; ++k) {
                // With y pointing down, 0.75 pi is the lower left and the angle grows clockwise. A
                // setting at 0.5 is at 1.5 pi, straight up; a reach to 0.75 ends at 1.875 pi.
                const float ang = 0.75f * PI_F + 1.5f * PI_F * (a + (b - a) * float(k) / float(n));
                pts.push_back({centre.x + R * std::cos(ang), centre.y + R * std::sin(ang)});
            }
            p.polyline(pts, {2.2f, skin::alpha(S, 230)});
        }
        p.circle_filled({centre.x, centre.y + radius + 5.5f}, 1.8f, S);
    }
    // While a source is dragged, each destination knob gets a thin ring to show it accepts a drop,
    // and the one under the pointer a thick ring and its name.
    if (ctx.payload<Src>()) {
        if (r.hovered) {
            p.circle_stroke(centre, R, {2.4f, S});
            studio::text(instrument_ui::panel_canvas(ui), {centre.x, centre.y - R - 7}, {studio::HAlign::Center, studio::VAlign::Bottom},
                         modmatrix::dst_display_names[std::size_t(dst)], "proportional", 9, S);
        } else {
            p.circle_stroke(centre, R, {1.0f, skin::alpha(S, 110)});
        }
    }
    // A drop only queues the row; it appears in the arcs once the edit has been applied and a new
    // context made.
    if (const auto src = ctx.released_payload<Src>(r)) push(Add{dst, *src});
    // its menu opens on a right-click (another knob's closes); TDL_KNOBMENU
    // opens the menu of the knob whose destination it names (its file name,
    // "Cutoff"), with ":with" or ":macro" that submenu too, for a picture
    const char* scripted = ctx.pass() == 3 ? std::getenv("TDL_KNOBMENU") : nullptr;
    const std::string_view asked = scripted ? std::string_view(scripted) : std::string_view();
    // Without a colon, find() gives npos and the whole string is the name.
    const std::string_view named = asked.substr(0, asked.find(':'));
    if (r.secondary_clicked || (scripted && named == modmatrix::dst_names[std::size_t(dst)])) {
        const gui::Id id = menu_id(key_);
        // The destination must be stored along with opening the menu, since Ctx::menus() reads it
        // from there to know which knob to list.
        ctx.data<KnobMenu>(id).dst = dst;
        // beside the pointer, or beside the knob for a picture
        const auto& pointer = ctx.input().pointer;
        // The menu is placed in screen coordinates: the pointer already is, while the knob's
        // corner has to go through the painter's transform.
        const gui::Vec2 at = r.secondary_clicked && pointer ? *pointer : p.transform().apply(centre + gui::Vec2{radius, -radius});
        gui::open_menu(ctx, id, at + gui::Vec2{4, 0});
        // Submenus are numbered by the order of the submenu() calls in menu(): 0 is "Modulate
        // with", 1 is "Assign to macro". Swapping those calls would swap what the two suffixes
        // open.
        if (asked.ends_with(":with")) gui::open_submenu(ctx, id, 0);
        if (asked.ends_with(":macro")) gui::open_submenu(ctx, id, 1);
    }
    // This exit has to stay below the drop and menu handling, or a knob without modulation could
    // never be given its first source.
    if (!modulated) return std::nullopt;
    std::string lines;
    for (const auto& [name, amount] : modmatrix::mods_of(slots_, macros_, dst)) {
        if (!lines.empty()) lines += "\n";
        lines += name + ": " + modmatrix::amount_text(dst, amount);
    }
    return lines;
}

// The texts serve as hover help in the menu and on the source chips.
const char* describe(Src s) {
    switch (s) {
        case Src::None: return "Nothing";
        case Src::Lfo1: case Src::Lfo2: return "Swings up and down at the LFO's rate";
        case Src::ModEnv: return "The mod envelope: delay, attack, hold, decay, sustain, release, with a curve";
        case Src::FilterEnv: return "The filter envelope";
        case Src::AmpEnv: return "The amp envelope";
        case Src::Velocity: return "How hard the key was played";
        case Src::Key: return "Where the note is on the keyboard (C3 is the middle)";
        case Src::ModWheel: return "The mod wheel";
        case Src::Pressure: return "Aftertouch: pressing a held key (per note with poly aftertouch or MPE)";
        case Src::Slide: return "MPE slide (CC 74): moving a finger up and down a key";
        case Src::Bend: return "The pitch wheel";
        case Src::Macro1: case Src::Macro2: case Src::Macro3: case Src::Macro4: return "One of the four macro knobs";
        case Src::Random: return "A new random value for each note";
        case Src::SideChain: return "The side-chain key's level";
    }
    return "";
}

gui::Response source_chip(gui::Ui& ui, gui::Id source, Src src, bool lit, float width) {
    gui::Context& ctx = ui.ctx();
    const gui::Response r = ui.allocate(source.with("mod-src").with(std::uint64_t(src)), {width, 20}, gui::Sense::Drag);
    // Set once, when the drag begins. The payload's type is what the receivers ask for, so it must
    // be a Src for the knobs to see it.
    if (r.drag_started) ctx.set_payload(src);
    const studio::Canvas cv = instrument_ui::panel_canvas(ui);
    skin::key(cv, r.rect, lit, r.hovered);
    const gui::Rgba S = skin::current().screen;
    ui.painter().circle_stroke({r.rect.min.x + 9, r.rect.center().y}, 3.5f, {1.2f, S});
    studio::text(cv, {r.rect.min.x + 17, r.rect.center().y + (lit ? 1.0f : 0.0f)}, {studio::HAlign::Left, studio::VAlign::Center},
                 modmatrix::src_display_names[std::size_t(src)], "proportional", 9,
                 lit ? gui::Rgba{255, 255, 255, 255} : gui::Rgba{232, 226, 212, 255});
    ctx.hover_text(r, std::string(modmatrix::src_display_names[std::size_t(src)]) + ": " + describe(src) + "\nDrag onto a knob to modulate it");
    if (r.hovered || r.dragged) ctx.set_cursor(r.dragged ? gui::Cursor::Grabbing : gui::Cursor::Grab);
    return r;
}

// A small round drag grip that starts the same drag as source_chip(). Its id uses another name, so
// a chip and a handle for one source can share a parent id.
gui::Response handle(gui::Ui& ui, gui::Id source, Src src) {
    gui::Context& ctx = ui.ctx();
    const gui::Response r = ui.allocate(source.with("mod-handle").with(std::uint64_t(src)), {16, 16}, gui::Sense::Drag);
    if (r.drag_started) ctx.set_payload(src);
    const gui::Rgba S = skin::current().screen;
    const gui::Vec2 c = r.rect.center();
    const gui::Painter& p = ui.painter();
    p.circle_stroke(c, 5.5f, {1.3f, r.hovered ? device::WHITE : S});
    p.line({c.x - 3, c.y}, {c.x + 3, c.y}, {1.3f, S});
    p.line({c.x, c.y - 3}, {c.x, c.y + 3}, {1.3f, S});
    ctx.hover_text(r, std::string("Drag ") + modmatrix::src_display_names[std::size_t(src)] + " onto a knob to modulate it");
    if (r.hovered || r.dragged) ctx.set_cursor(r.dragged ? gui::Cursor::Grabbing : gui::Cursor::Grab);
    return r;
}

void amount_bar(gui::Ui& ui, gui::Id source, float& amount, Dst dst, bool& changed, bool& finished, float width) {
    // The shared bar edits a Link, so the amount is wrapped in a temporary one together with its
    // destination and copied back afterwards.
    modmatrix::Link l{dst, amount};
    instrument_ui::amount_bar(ui, source, l, width, changed, finished);
    amount = l.amount;
}

}  // namespace modui
