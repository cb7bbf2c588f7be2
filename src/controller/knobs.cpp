/*
 * Turns raw knob positions (0 to 127) into edits of the studio. `pot` records the new position,
 * takes the previous one, and then either handles the knob itself (page, selection, insert, zoom,
 * or stepping of position and loop) or asks `pot_target` which value the knob stands for and hands
 * that to `param_knob`. There, knob and value are compared on a common 0 to 1 scale and the
 * take-over mode decides what is written. The memory of each knob lives in the `Surf` state, so
 * every borrow ends before helpers that borrow again, such as `overlay`, are called.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.hpp"
#include "controller/controller.hpp"
#include "fx/glimmerloom/params.hpp"

namespace wmc {

namespace {

// Neighbouring knob positions lie 1/127 apart, so a knob one position away from the value counts
// as having met it, and one two positions away does not.
constexpr float NEAR = 1.5f / 127.0f;
// A value must differ from its last read-back by more than two knob positions before it counts as
// changed from elsewhere.
constexpr float MOVED = 2.0f / 127.0f;

std::size_t glx_count(std::uint16_t g) { return g < glimmerloom::PARAMS.size() ? glimmerloom::PARAMS[g].texts.size() : 0; }

// Puts a value on the 0 to 1 knob scale; `denormalise` is the inverse up to rounding, so the two
// must change together. Choices are spread evenly: index 2 of 5 gives 2/4 = 0.5. A logarithmic
// range from 20 to 20000 puts 200 at ln 10 / ln 1000, about 0.33.
float normalise(const Desc& d, float x) {
    const auto index = [](float v, std::size_t n) {
        // With fewer than two choices there is no span to divide by, and n - 1 would be zero or
        // wrap around.
        if (n < 2) return 0.0f;
        return std::clamp(v / float(n - 1), 0.0f, 1.0f);
    };
    switch (d.unit.kind) {
        case UnitKind::OnOff: return x < 0.5f ? 0.0f : 1.0f;
        case UnitKind::LivePatch: return index(x, d.unit.count);
        case UnitKind::GlxChoice: return d.unit.number >= 96 ? 0.0f : index(x, glx_count(d.unit.number));
        default: break;
    }
    float f;
    if (d.log && d.lo > 0) f = std::log(std::max(x, d.lo) / d.lo) / std::log(d.hi / d.lo);
    else f = (x - d.lo) / std::max(d.hi - d.lo, 0.000000001f);
    return std::clamp(f, 0.0f, 1.0f);
}

float denormalise(const Desc& d, float y) {
    switch (d.unit.kind) {
        case UnitKind::OnOff: return y < 0.5f ? 0.0f : 1.0f;
        case UnitKind::LivePatch:
        case UnitKind::GlxChoice: {
            std::size_t n = d.unit.kind == UnitKind::LivePatch ? d.unit.count
                            : d.unit.number >= 96              ? 1
                                                               : glx_count(d.unit.number);
            // A count of zero would make n - 1 wrap to a huge number; with one choice each
            // position gives 0.
            n = std::max<std::size_t>(n, 1);
            // Lands on the nearest choice: with 4 choices, 0.4 gives 1.2 and so index 1.
            return std::round(y * float(n - 1));
        }
        default: break;
    }
    if (d.log && d.lo > 0) return d.lo * std::pow(d.hi / d.lo, y);
    return d.lo + y * (d.hi - d.lo);
}

// Beats at a frame through the project's tempo map.
double beats(const model::Project& p, std::int64_t frame) { return p.beat_at(frame); }

// Beats count from zero, the text from one: with 4 beats per bar, beat 5.5 is in bar floor(5.5 /
// 4) + 1 = 2 at beat floor(1.5) + 1 = 2, shown as "2.2". A bar length of zero is taken as one beat
// to avoid dividing by zero.
std::string bar_beat(const model::Project& p, double x) {
    const double per = p.beats_per_bar == 0 ? 1.0 : double(p.beats_per_bar);
    const long long bar = static_cast<long long>(std::floor(x / per)) + 1;
    const long long beat = static_cast<long long>(std::floor(std::fmod(x, per))) + 1;
    return std::to_string(bar) + "." + std::to_string(beat);
}

// Moves the position or a loop edge by whole beats, one for every three knob positions turned.
// Travel too short for a beat stays in `step_rest`, which has an entry per knob, so slow turning
// still adds up.
void step(app::App& a, std::size_t index, std::int32_t value, std::int32_t previous) {
    // A negative `previous` means no earlier position is known; this one then only serves as the
    // reference for the next.
    if (previous < 0) return;
    const std::int32_t d = value - previous;
    if (d == 0) return;
    const std::size_t k = index == 15 ? 0 : index == 17 ? 1 : 2;
    const std::int32_t steps = with_surf([&](Surf& s) {
        std::int32_t& r = s.step_rest[k];
        // A change of direction drops the leftover travel, so turning back does not first have to
        // use it up.
        if ((r > 0 && d <= 0) || (r <= 0 && d > 0)) r = 0;
        // With 2 left over and a turn of 5, t is 7: two beats are stepped and 1 stays over.
        // Division truncates toward zero, so -4 steps one beat back and leaves -1.
        const std::int32_t t = r + d;
        const std::int32_t n = t / 3;
        r = t - 3 * n;
        return std::abs(t) <= 2 ? 0 : n;
    });
    if (steps == 0) return;
    const auto& p = a.project;
    const auto nearest = [](double x) { return std::round(x); };
    if (index == 15) {
        // Rounding comes before stepping, so one step up from beat 5.4 lands on 6, not 6.4.
        const double b = std::max(0.0, nearest(beats(p, a.shared->position.load())) + steps);
        const std::int64_t f = std::max<std::int64_t>(0, p.at_beat(b));
        a.shared->position.store(f);
        a.shared->seek.store(f);
        a.locator = f;
        a.play_start = f;
        overlay("POSITION", bar_beat(p, beats(p, f)));
        return;
    }
    const tempo::Map map{p.tempo_map, double(p.sample_rate), p.bpm};
    const double ls = map.beat_at(double(p.loop_start)), le = map.beat_at(double(p.loop_end));
    if (index == 17) {
        // Holds the start at least one beat before the rounded end. The upper bound is itself kept
        // at 0 or above because std::clamp needs its low bound not to exceed the high one.
        const double b = std::clamp(nearest(ls) + steps, 0.0, std::max(nearest(le) - 1, 0.0));
        a.session.loop_span_live(p.at_beat(b), p.loop_end);
        overlay("LOOP START", bar_beat(p, beats(p, p.loop_start)));
    } else {
        const double b = std::max(nearest(le) + steps, nearest(ls) + 1);
        a.session.loop_span_live(p.loop_start, p.at_beat(b));
        overlay("LOOP END", bar_beat(p, beats(p, p.loop_end)));
    }
    // The moved loop is recorded like a knob edit, once the control rests:
    // left outside the history it would ride in the next unrelated undo step
    // (undoing a later mute would move the loop back too).
    const Instant at = now();
    with_surf([&](Surf& s) { s.pending_since = at; });
}

// Shares the knob's travel evenly among `n` entries: with 3 entries, position 42 gives 126 >> 7 =
// 0, 43 gives 1 and 127 gives 2. `n` must not be zero, since n - 1 would wrap.
std::size_t pick(std::size_t n, std::uint8_t v) { return std::min<std::size_t>((n * v) >> 7, n - 1); }

bool same_node(const model::Node& x, const model::Node& y) { return x == y; }

}  // namespace

// Knob 20 becomes "M1". An index below 19 would wrap in the subtraction; `pot` calls this only
// from 19 up.
std::string label_of_pot(std::size_t index) { return index == 19 ? "FADE" : "M" + std::to_string(index - 19); }

std::string position(const app::App& a, std::int64_t frames) {
    const auto& p = a.project;
    const tempo::Map map{p.tempo_map, double(p.sample_rate), p.bpm};
    return bar_beat(p, map.beat_at(double(frames)));
}

void overlay(const std::string& title, const std::string& text) {
    const Instant t = now();
    with_surf([&](Surf& s) { s.overlay = Overlay{title, text, t}; });
}

void toggle(app::App& a, const Target& t, const std::string& title) {
    const auto v = get(a, t);
    if (!v) return;
    const float nw = *v < 0.5f ? 1.0f : 0.0f;
    set(a, t, nw);
    a.session.end_device_gesture();
    const auto d = desc(a, t);
    overlay(title, (d ? d->owner : std::string()) + " " + (nw == 1.0f ? "ON" : "OFF"));
}

// The answer depends on section, page, layer, selection and bank, so the same knob can name
// another value at the next call. None means the knob has nothing to control.
std::optional<Target> pot_target(const app::App& a, std::size_t index) {
    if (index >= 1 && index <= 8) {
        const auto [s, p] = with_surf([](Surf& st) { return std::make_pair(st.section, st.page[std::min<std::size_t>(st.section, 8)]); });
        const auto list = pages(a, s);
        if (list.empty()) return std::nullopt;
        // The stored page can lie past the end once the list has shrunk, say after selecting a
        // track whose instrument has fewer controls; the last page is used then.
        return list[std::min(p, list.size() - 1)].targets[index - 1];
    }
    if (index >= 9 && index <= 12) {
        const std::size_t layer = with_surf([](Surf& st) { return st.layer; });
        const model::Node n = sel_node(a);
        std::size_t sends = 0, bands = 0;
        const model::Channel* ch = nullptr;
        if (const auto* t = std::get_if<model::NodeTrack>(&n)) {
            if (const auto* tr = a.project.track(t->value)) ch = &tr->ch;
        } else if (const auto* b = std::get_if<model::NodeBus>(&n)) {
            if (const auto* bus = a.project.bus(b->value)) ch = &bus->ch;
        } else ch = &a.project.master;
        if (ch) sends = ch->sends.size(), bands = ch->eq.bands.size();
        const std::size_t k = index - 9;
        switch (layer) {
            case 0:
                if (k == 0) return Target::on(TK::Volume, n);
                if (k == 1) return Target::on(TK::Pan, n);
                if (k == 2) return Target::on(TK::Width, n);
                if (sends >= 1) return Target::send(n, 0);
                return std::nullopt;
            case 1:
                if (k < sends) return Target::send(n, std::uint8_t(k));
                return std::nullopt;
            case 2: {
                // Four of the seven compressor fields that the "COMP" page of `strip_pages` lists.
                const std::uint8_t f[] = {0, 1, 3, 5};
                return Target::comp(n, f[k]);
            }
            default:
                if (k < bands) return Target::band(n, std::uint8_t(k), 1);
                return std::nullopt;
        }
    }
    if (index == 19) return Target::on(TK::Volume, model::NodeMaster{});
    if (index >= 20 && index <= 27) {
        const auto b = bank(a);
        if (index - 20 < b.size()) return Target::on(TK::Volume, model::NodeTrack{b[index - 20]});
        return std::nullopt;
    }
    if (index == 28) return Target::on(TK::Pan, sel_node(a));
    if (index == 29) return Target::song(TK::Tempo);
    return std::nullopt;
}

void pot(app::App& a, std::size_t index, std::uint8_t value) {
    if (index >= 30) return;
    const Instant t = now();
    const std::int32_t previous = with_surf([&](Surf& s) {
        // The old position is read and replaced in one borrow, ahead of any early return, so a
        // knob without a target still leaves a correct reference for its next move.
        const std::int32_t p = s.pots[index].last_raw;
        s.pots[index].last_raw = value;
        s.last_pot = std::int32_t(std::min<std::size_t>(index, 15));
        s.last_pot_at = t;
        return p;
    });
    switch (index) {
        case 0: {
            const std::size_t section = with_surf([](Surf& s) { return s.section; });
            // `pages` may borrow the state itself, so the count is taken between two borrows. It
            // is raised to one because `pick` cannot take zero.
            const std::size_t n = std::max<std::size_t>(pages(a, section).size(), 1);
            with_surf([&](Surf& s) { s.page[section] = pick(n, value); });
            return;
        }
        case 13: {
            const auto nodes = all_nodes(a);
            if (nodes.empty()) return;
            const model::Node chosen = nodes[pick(nodes.size(), value)];
            // Many knob positions fall within one entry's share; leaving here keeps small
            // movements from closing the shown insert again.
            if (same_node(chosen, sel_node(a))) return;
            a.focus = chosen;
            if (const auto* tr = std::get_if<model::NodeTrack>(&chosen)) {
                a.selected_track = tr->value;
                a.selected_tracks.clear();
            }
            a.shown_insert.reset();
            return;
        }
        case 14: {
            const std::size_t section = with_surf([](Surf& s) { return s.section; });
            const model::Node n = section == 8 ? model::Node{model::NodeMaster{}} : sel_node(a);
            const model::Channel* ch = nullptr;
            if (const auto* tt = std::get_if<model::NodeTrack>(&n)) {
                if (const auto* tr = a.project.track(tt->value)) ch = &tr->ch;
            } else if (const auto* b = std::get_if<model::NodeBus>(&n)) {
                if (const auto* bus = a.project.bus(b->value)) ch = &bus->ch;
            } else ch = &a.project.master;
            if (!ch || ch->inserts.empty()) return;
            const std::uint64_t id = ch->inserts[pick(ch->inserts.size(), value)].id;
            if (a.shown_insert && *a.shown_insert == id) return;
            a.shown_insert = id;
            with_surf([](Surf& s) { s.page[3] = 0; });
            return;
        }
        case 15:
        case 17:
        case 18: step(a, index, value, previous); return;
        case 16: {
            // Equal turns change the zoom by equal ratios: position 0 gives 2 and 127 gives 2 *
            // 2000 = 4000, about 6% per position.
            a.zoom = std::exp(std::log(2.0) + double(value) * std::log(2000.0) / 127.0);
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.0f%%", double(float(value) / 1.27f));
            overlay("ZOOM", buf);
            return;
        }
        default: break;
    }
    const auto target = pot_target(a, index);
    if (!target) return;
    param_knob(a, index, *target, value, previous);
    if (index < 19) return;
    const auto d = desc(a, *target);
    if (!d) return;
    std::string text;
    // Read again after the knob was handled, so the overlay shows the value the studio holds even
    // when take-over wrote nothing.
    if (const auto v = get(a, *target)) text = fmt_value(d->unit.kind, d->unit.number, a, *v);
    overlay(label_of_pot(index) + " " + d->owner, d->label + "  " + text);
}

// Mode 0 scales the movement until knob and value meet, mode 1 writes the knob position at once,
// and mode 2 waits until the knob reaches the value. Once `picked_up` is set, the value follows
// the knob directly until the target changes or, outside mode 1, something else moves the value.
void param_knob(app::App& a, std::size_t index, const Target& t, std::uint8_t raw, std::int32_t previous) {
    const auto d = desc(a, t);
    if (!d) return;
    const auto cur = get(a, t);
    if (!cur) return;
    const float c = normalise(*d, *cur);
    PotState rec;
    std::uint8_t mode = 0;
    with_surf([&](Surf& s) {
        rec = s.pots[index];
        mode = s.knob_mode;
    });
    const bool jump = mode == 1, pickup = mode == 2;
    bool changed = false;
    if (!rec.target || !(*rec.target == t)) {
        rec.picked_up = jump;
        rec.read_back = rec.applied = -1;
    } else {
        // Compares with the read-back, not with what was written: a three-way choice written at
        // 0.6 reads back as 0.5, and that rounding must not pass for an outside change.
        changed = rec.read_back >= 0 && std::fabs(c - rec.read_back) > MOVED;
        if (changed && !jump) rec.picked_up = false;
    }
    const float k = float(raw) / 127.0f;
    std::optional<float> write;
    if (rec.picked_up) {
        write = std::min(k, 1.0f);
    } else {
        // Scaling continues from the unrounded position last written. Starting from the value
        // itself would lose small turns on a choice, as each would be rounded back to where it
        // began.
        const float v = (mode == 0 && rec.applied >= 0 && !changed) ? rec.applied : c;
        if (previous < 0) {
            if (pickup && std::fabs(k - v) <= NEAR) rec.picked_up = true, write = std::min(k, 1.0f);
        } else {
            const float p = float(previous) / 127.0f;
            if (pickup) {
                // The product is zero or negative when the value lies between the old and new
                // positions or on one of them: for value 0.5, moving from 0.4 to 0.6 gives -0.01.
                // This catches fast turns that skip the `NEAR` window.
                if (std::fabs(k - v) <= NEAR || (p - v) * (k - v) <= 0) rec.picked_up = true, write = std::min(k, 1.0f);
            } else if ((p - v) * (k - v) <= 0) {
                rec.picked_up = true;
                write = std::min(k, 1.0f);
            } else if (std::int32_t(raw) != previous) {
                float nv;
                // The value uses up its remaining range in proportion to the knob's, so both reach
                // the end together: value 0.5 with the knob going from 0.2 to 0.3 gives 0.5 + 0.1
                // * 0.5 / 0.8 = 0.5625.
                if (k > p) nv = v + (k - p) * (1 - v) / std::max(1 - p, 0.000001f);
                else nv = v - (p - k) * v / std::max(p, 0.000001f);
                nv = std::clamp(nv, 0.0f, 1.0f);
                // Snapping to the knob within `NEAR` is allowed only where it moves the value in
                // the direction of the turn; otherwise turning up could make the value dip.
                const bool approaching = k > p ? nv <= k : nv >= k;
                if (std::fabs(nv - k) <= (approaching ? NEAR : 0.0001f)) rec.picked_up = true, write = std::min(k, 1.0f);
                else write = nv;
            }
        }
    }
    bool stamped = false;
    if (write && set(a, t, denormalise(*d, *write))) {
        const auto back = get(a, t);
        rec.read_back = back ? normalise(*d, *back) : *write;
        rec.applied = *write;
        stamped = true;
    }
    const Instant at = now();
    with_surf([&](Surf& s) {
        // Fields are copied one by one because `rec` is a copy of the whole entry, and `last_raw`
        // belongs to `pot`.
        auto& slot = s.pots[index];
        slot.target = t;
        slot.read_back = rec.read_back;
        slot.applied = rec.applied;
        slot.picked_up = rec.picked_up;
        if (stamped) s.pending_since = at;
    });
}

}  // namespace wmc
