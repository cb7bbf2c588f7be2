/*
 * Turns each channel's marks, play order and position into on/off states for its inserts. Marking,
 * stepping and switching blind each change the channel's Compare and then call compare_apply,
 * which hands the states to the session. compare_bar runs this from the screen: it drops ids that
 * have left the channel, draws the controls and calls those functions on clicks. A Compare must
 * exist in the table before anything can be marked, and without one these calls change nothing.
 */
#include "ui/mixer/compare.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "ui/studio.hpp"

namespace mixer {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;

namespace {

// A null channel gives null, so callers can pass the result of a project lookup straight in. The
// pointer leads into the channel's insert list and must not be kept across a change to that list.
const insert::Insert* insert_of(const model::Channel* ch, std::uint64_t id) {
    if (!ch) return nullptr;
    for (const auto& i : ch->inserts)
        if (i.id == id) return &i;
    return nullptr;
}

std::string name_of(const model::Channel* ch, std::uint64_t id) {
    const insert::Insert* i = insert_of(ch, id);
    return i ? std::string(i->fx.name()) : std::string();
}

}  // namespace

void Compare::reorder(bool shuffle, std::uint64_t seed) {
    // Read before order is rewritten, because playing() looks through order at pos.
    const std::optional<std::uint64_t> was = playing();
    order.resize(marked.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (shuffle) {
        if (seed == 0) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
            seed = std::uint64_t(ns) | 1u;
        }
        // Xorshift never leaves a state of zero, so the lowest bit is forced on. Seeds 2 and 3
        // therefore give the same shuffle.
        std::uint64_t x = seed | 1u;
        // A Fisher-Yates shuffle from the back: with three entries i is 2, then 1, and each swaps
        // with a place from 0 to i. With no entry or one the body never runs.
        for (std::size_t i = order.size(); i-- > 1;) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::swap(order[i], order[std::size_t(x % (i + 1))]);
        }
        // What was playing is dropped on purpose here: A is whatever the shuffle put first.
        pos = 0;
        return;
    }
    pos = 0;
    // In the identity order an index in marked is also a play position, so the find gives pos
    // directly. An insert no longer marked leaves pos at 0.
    if (was)
        if (auto it = std::find(marked.begin(), marked.end(), *was); it != marked.end()) pos = std::size_t(it - marked.begin());
}

// Both bounds are tested because marked can change before reorder has rebuilt order to match, and
// reorder itself calls this in between. Nothing marked gives no value.
std::optional<std::uint64_t> Compare::playing() const {
    if (pos < order.size() && order[pos] < marked.size()) return marked[order[pos]];
    return std::nullopt;
}

// Position 25 is "Z" and position 26 is "27", the count from one.
std::string position_label(std::size_t p) { return p <= 25 ? std::string(1, char('A' + p)) : std::to_string(p + 1); }

std::map<std::string, Compare>& compares(gui::Context& ctx) {
    return ctx.data<std::map<std::string, Compare>>(gui::Id::root().with("mixer-compares"), true);
}

// The letter keeps a track and a bus with the same number apart: "t3" and "b3". Any other node
// shares the key "m".
std::string compare_key(const model::Node& node) {
    if (const auto* t = std::get_if<model::NodeTrack>(&node)) return "t" + std::to_string(t->value);
    if (const auto* b = std::get_if<model::NodeBus>(&node)) return "b" + std::to_string(b->value);
    return "m";
}

// Looks up with find, not the index operator, since creating an entry would switch the compare on.
// A map keeps its entries in place, so the pointer holds until this channel's entry is erased.
Compare* compare_of(gui::Context& ctx, const model::Node& node) {
    auto& all = compares(ctx);
    const auto it = all.find(compare_key(node));
    return it == all.end() ? nullptr : &it->second;
}

void compare_apply(app::App& a, gui::Context& ctx, const model::Node& node) {
    const Compare* c = compare_of(ctx, node);
    if (!c) return;
    const std::optional<std::uint64_t> p = c->playing();
    std::vector<std::pair<std::uint64_t, bool>> states;
    // Only marked inserts are listed; the channel's other inserts are not part of the call.
    for (auto id : c->marked) states.emplace_back(id, p && id == *p);
    a.session.set_inserts_on_unrecorded(node, states);
}

void compare_next(app::App& a, gui::Context& ctx, const model::Node& node) {
    // The empty test also guards the remainder against division by zero. With three marked,
    // position 2 steps back to 0.
    if (Compare* c = compare_of(ctx, node); c && !c->order.empty()) c->pos = (c->pos + 1) % c->order.size();
    compare_apply(a, ctx, node);
}

void compare_mark(app::App& a, gui::Context& ctx, const model::Node& node, std::uint64_t insert, std::uint64_t seed) {
    Compare* c = compare_of(ctx, node);
    if (!c) return;
    const model::Channel* ch = a.project.channel(node);
    std::vector<std::uint64_t> ids;
    if (ch)
        for (const auto& i : ch->inserts) ids.push_back(i.id);
    if (auto it = std::find(c->marked.begin(), c->marked.end(), insert); it != c->marked.end()) c->marked.erase(it);
    else c->marked.push_back(insert);
    if (c->marked.size() > 1) {
        // processing order; an id no longer on the channel sorts last
        auto place = [&](std::uint64_t id) { return std::size_t(std::find(ids.begin(), ids.end(), id) - ids.begin()); };
        // Must come before reorder, as order holds indices into marked. Ids missing from the
        // channel all get the same place, and the stable sort keeps them in their present
        // sequence.
        std::stable_sort(c->marked.begin(), c->marked.end(), [&](auto x, auto y) { return place(x) < place(y); });
    }
    // In blind mode this is a fresh shuffle, so play returns to A after every mark.
    c->reorder(c->blind, seed);
    if (c->pos >= c->order.size() || (c->pos < c->order.size() && c->order[c->pos] >= c->marked.size())) c->pos = 0;
    compare_apply(a, ctx, node);
}

// Lists by play position, not channel order: marked EQ and Delay with order 1, 0 reads "A = Delay,
// B = EQ".
std::string reveal_text(const Compare& c, const model::Channel* ch) {
    std::string s = "Blind compare revealed: ";
    for (std::size_t p = 0; p < c.order.size(); ++p) {
        if (p) s += ", ";
        s += position_label(p) + " = " + (c.order[p] < c.marked.size() ? name_of(ch, c.marked[c.order[p]]) : std::string());
    }
    return s;
}

void compare_blind(app::App& a, gui::Context& ctx, const model::Node& node, bool blind, std::uint64_t seed) {
    Compare* c = compare_of(ctx, node);
    // Asking for the state it already has does nothing, so a repeated call cannot reshuffle a
    // running blind compare.
    if (!c || c->blind == blind) return;
    // The text has to be made before reorder replaces the shuffled order it reports.
    if (!blind && c->marked.size() > 1) a.status = reveal_text(*c, a.project.channel(node));
    c->blind = blind;
    // Switching off keeps the same insert playing: with order 2, 0, 1 at position 1, marked entry
    // 0 plays, and pos becomes 0 in the plain order.
    c->reorder(blind, seed);
    compare_apply(a, ctx, node);
}

bool hidden_in_compare(gui::Context& ctx, const model::Node& node, std::uint64_t insert) {
    const Compare* c = compare_of(ctx, node);
    return c && c->blind && std::find(c->marked.begin(), c->marked.end(), insert) != c->marked.end();
}

float compare_bar(app::App& a, gui::Ui& ui, const Rect& area, const theme::Theme& t, const model::Node& node, bool row_keys) {
    gui::Context& ctx = ui.ctx();
    const model::Channel* ch = a.project.channel(node);
    if (!ch) return 0;
    Compare* c = compare_of(ctx, node);
    if (c) {
        // ids that left the channel go
        const auto before = c->marked.size();
        // Done ahead of drawing, so the counts and names below refer to inserts the channel still
        // has.
        std::erase_if(c->marked, [&](std::uint64_t id) { return !insert_of(ch, id); });
        if (c->marked.size() != before) c->reorder(c->blind);
    }
    // the scripted view of a blind compare: the channel's first three effects, A playing
    if (ctx.pass() == 3 && !c && ch->inserts.size() >= 3) {
        static const bool scripted = [] {
            const char* v = std::getenv("TDL_VIEW");
            return v && std::string_view(v) == "mixer-compare";
        }();
        if (scripted) {
            // Indexing creates the entry, without which compare_mark would return at once.
            c = &compares(ctx)[compare_key(node)];
            for (std::size_t i = 0; i < 3; ++i) compare_mark(a, ctx, node, ch->inserts[i].id);
            // A fixed seed makes the shuffle the same on every run.
            compare_blind(a, ctx, node, true, 0x9E3779B97F4A7C15ull);
        }
        // the demo scene's compare of the lead's first three effects (TDL_MANYFX with
        // TDL_COMPARE), "blind" shuffled and moved on once
        static const char* const asked =
            std::getenv("TDL_DEMO") && std::getenv("TDL_MANYFX") ? std::getenv("TDL_COMPARE") : nullptr;
        if (!scripted && asked && a.project.tracks.size() >= 4 && node == model::Node(model::NodeTrack{a.project.tracks[3].id})) {
            c = &compares(ctx)[compare_key(node)];
            for (std::size_t i = 0; i < 3; ++i) compare_mark(a, ctx, node, ch->inserts[i].id);
            if (std::string_view(asked) == "blind") {
                compare_blind(a, ctx, node, true, 0x9E3779B97F4A7C15ull);
                compare_next(a, ctx, node);
            }
        }
    }
    const gui::Id base = gui::Id::root().with("compare-bar").with(compare_key(node));
    const gui::Painter& p = ui.painter();
    const studio::Canvas cv{p, ctx, t};
    // A disabled key still takes the pointer, so its hover text can explain why; only its click is
    // held back.
    auto key = [&](const Rect& r, std::string_view id, std::string_view label, bool lit, std::string_view hover, bool enabled = true) {
        gui::Response resp = ui.interact(base.with(id), r, gui::Sense::Click);
        p.rect_filled(r, gui::Corners::same(3), lit ? theme::accent(t) : theme::shade(t, resp.hovered && enabled ? 70 : 56));
        const Rgba ink = lit ? Rgba{255, 255, 255, 255} : theme::shade(t, 222);
        studio::text(cv, r.center(), {studio::HAlign::Center, studio::VAlign::Center}, label, "proportional", 11,
                     enabled ? ink : Rgba{ink.r, ink.g, ink.b, 170});
        ctx.hover_text(resp, std::string(hover));
        return enabled && resp.clicked;
    };
    // the controls flow left to right, a new line when the area's width is used
    float x = area.min.x, y = area.min.y;
    auto place = [&](float w) {
        // With 200 points of width, the 96-point switch leaves x at 104, and a 120-point key would
        // end at 224, so it moves down 26. An item too wide for any line stays at the line's start
        // rather than wrapping again.
        if (x > area.min.x && x + w > area.max.x) x = area.min.x, y += 26;
        const Rect r{{x, y}, {x + w, y + 20}};
        x += w + 8;
        return r;
    };
    if (key(place(96), "switch", "A/B Compare", c != nullptr,
            "Compare effects: mark two or more, and only one runs at a time. Next steps through them.")) {
        if (c) {
            compares(ctx).erase(compare_key(node));
            // The erase destroyed the object c pointed to, so c is cleared before the test below.
            c = nullptr;
            a.session.settle_unrecorded();
        } else {
            c = &compares(ctx)[compare_key(node)];
        }
    }
    if (!c) return y + 20 - area.min.y;
    // Counted once per call: a mark clicked further down changes the hint on the next call.
    const std::size_t n = c->marked.size();
    if (n >= 2) {
        // The label names the position to come, so at the last of three it reads "A of 3".
        const std::string next = "\u25B6 Next  (" + position_label((c->pos + 1) % n) + " of " + std::to_string(n) + ")";
        if (key(place(120), "next", next, false, "Switch to the next effect in the compare")) compare_next(a, ctx, node);
        const std::string playing = c->blind ? "Playing: " + position_label(c->pos)
                                             : "Playing " + position_label(c->pos) + ": " + (c->playing() ? name_of(ch, *c->playing()) : "");
        const Rect r = place(studio::measure(ctx, playing, "proportional", 11).x);
        studio::text(cv, {r.min.x, r.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, playing, "proportional", 11, theme::grey(t, 8));
    }
    // after what plays: the switch that hides which is which
    if (key(place(60), "blind", c->blind ? "\u2713 Blind" : "Blind", c->blind,
            "Hide which effect is which, in a shuffled order, until you turn this off"))
        compare_blind(a, ctx, node, !c->blind);
    // an A/B key per insert, unless the list's rows carry them
    if (!row_keys) {
        // Putting x at the right edge makes the first place() call wrap.
        x = area.max.x;  // a line of their own
        for (const auto& ins : ch->inserts) {
            const bool marked = std::find(c->marked.begin(), c->marked.end(), ins.id) != c->marked.end();
            const std::string label = marked && c->blind ? "A/B  \u00B7  ?" : "A/B  \u00B7  " + std::string(ins.fx.name());
            const float w = std::max(70.0f, studio::measure(ctx, label, "proportional", 11).x + 16);
            // The id comes from the insert, not its label or index, so a key stays the same
            // control when its text turns to "?" or the inserts move.
            if (key(place(w), "mark" + std::to_string(ins.id), label, marked,
                    c->blind ? "Untick Blind to change what is compared" : "Mark or unmark this effect for the compare", !c->blind))
                compare_mark(a, ctx, node, ins.id);
        }
    }
    const char* hint = n == 0   ? "Click A/B on the effects to compare (two or more)."
                       : n == 1 ? "Mark one more effect with A/B."
                       : c->blind ? "Blind: names and on/off are hidden. Listen, step with Next, then untick Blind to see which was which."
                                  : "Only the playing effect is on. Turn Compare off to keep the one playing.";
    // the hint under the keys, in as many lines as the width needs
    y += 26;
    std::string line;
    auto flush = [&] {
        studio::text(cv, {area.min.x, y + 6}, {studio::HAlign::Left, studio::VAlign::Center}, line, "proportional", 10, theme::grey(t, 10));
        y += 14;
        line.clear();
    };
    for (std::string_view rest = hint; !rest.empty();) {
        const std::size_t sp = rest.find(' ');
        const std::string_view word = rest.substr(0, sp);
        rest = sp == std::string_view::npos ? std::string_view{} : rest.substr(sp + 1);
        const std::string longer = line.empty() ? std::string(word) : line + " " + std::string(word);
        // A word is never split: one wider than the area gets a line to itself, because an empty
        // line takes any word.
        if (!line.empty() && studio::measure(ctx, longer, "proportional", 10).x > area.width()) {
            flush();
            line = std::string(word);
        } else {
            line = longer;
        }
    }
    if (!line.empty()) flush();
    // Each flush has already moved y down 14, so the height includes the last hint line.
    return y - area.min.y;
}

}  // namespace mixer
