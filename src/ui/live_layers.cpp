/*
 * Draws a live patch's layer cards and, docked below them, the instrument panel of the layer that
 * is open. Each card edits a copy of its layer; `layer_cards` writes a changed copy to the
 * session, then ends the edit, and removes a layer last. Volume goes straight to the track. While
 * a control is dragged or typed into, a record in the context holds how to finish that gesture, so
 * `end_unseen` can finish it once its patch is no longer shown. Layout is computed apart from
 * drawing, and typed texts are read back by the counterparts of the functions that show them.
 */
#include "ui/live_layers.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>

#include "edit/live_cmd.hpp"
#include "edit/live_patch_cmd.hpp"
#include "ui/gui/typed_number.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/inspector.hpp"
#include "ui/live_draw.hpp"

namespace live {

// The record lives in the context's data and so lasts from frame to frame; callers that name no
// slot share one record.
Gesture& held(gui::Context& ctx, const char* slot) { return ctx.data<Gesture>(gui::Id::root().with(slot)); }

// Replaces whatever was held. The controls call it again in each frame of their gesture, which
// keeps `end` up to date.
void hold(gui::Context& ctx, std::uint64_t patch, gui::Id id, std::function<void(app::Session&)> end) {
    held(ctx) = {true, patch, id, std::move(end)};
}

void let_go(gui::Context& ctx, gui::Id id) {
    // Only the control that holds the gesture may clear it; another field that is merely idle must
    // leave it alone.
    if (held(ctx).on && held(ctx).id == id) held(ctx) = {};
}

void hold_number(gui::Context& ctx, std::uint64_t patch, gui::Id id,
                 std::function<void(app::Session&, const std::string&)> take) {
    // Neither dragged nor typed into: the field ended its gesture itself or never had one, so
    // nothing is left to finish later.
    if (!(ctx.active() == id) && !ctx.data<gui::NumberTyping>(id.with("typing")).on) {
        let_go(ctx, id);
        return;
    }
    // Runs in a later frame, so the id and `take` are stored by value. The context is held by
    // reference, and the record lies in that same context.
    hold(ctx, patch, id, [&ctx, id, take = std::move(take)](app::Session& s) {
        gui::NumberTyping& typing = ctx.data<gui::NumberTyping>(id.with("typing"));
        if (typing.on) {
            typing.on = false;
            // The keyboard focus of a typed field sits on the derived id "type", not on the
            // field's own id.
            if (ctx.focused() == id.with("type")) ctx.drop_focus();
            take(s, typing.text);
        }
        // Follows a drag as well as typing, and comes after `take`, so that the typed value still
        // belongs to the edit being ended.
        end_card_edit(s);
    });
}

void end_unseen(app::App& a, gui::Context& ctx, std::optional<std::uint64_t> shown) {
    Gesture& h = held(ctx);
    // With no patch shown, `shown` is empty and differs from every patch id, so a held gesture
    // goes on to be ended.
    if (!h.on || shown == h.patch) return;
    // While the pointer still holds the control, the end waits for a later call.
    if (ctx.active() && *ctx.active() == h.id) return;
    if (ctx.focused() && *ctx.focused() == h.id) ctx.drop_focus();
    // Moved out and cleared before the call, so the end runs once and may itself hold or release a
    // gesture.
    const auto end = std::move(h.end);
    h = {};
    if (end) end(a.session);
}

namespace {

constexpr float FIELD_H = 22, ROW1_H = 34;

// The second row's groups: a label and one field, or two with a dash between.
struct Group {
    const char* label;
    float field;  // one field's width
    bool pair;
};
// The order fixes the field numbers used by `card_layout`, `field_range` and `layer_card`: 0 and 1
// are the keys, 2 and 3 the velocities, 4 the transposition.
constexpr std::array<Group, 3> GROUPS{{{"Keys", 48, true}, {"Velocity", 42, true}, {"Transpose", 64, false}}};

// An integer field: `number_field` at a quarter a point, in whole steps.
Moved int_field(gui::Ui& ui, gui::Id id, const gui::Rect& r, int& v, int lo, int hi,
                const std::function<std::string(int)>& shown, std::optional<int> (*read)(const std::string&)) {
    // The number field works on doubles. With a step of 1 and whole bounds it yields whole
    // numbers, so converting back loses nothing. Four points of drag make one step.
    double d = v;
    const Moved m = number_field(
        ui, id, r, d, lo, hi, 0.25, 1, [&](double x) { return shown(int(x)); },
        [&](const std::string& s) -> std::optional<double> {
            if (const auto got = read(s)) return *got;
            return std::nullopt;
        });
    v = int(d);
    return m;
}

// A horizontal slider whose rail is `length` points long from `at` (its
// left end, vertically centred), its value in decibels at `value` (left
// end, or its centre when `below`). A press puts the value under the
// pointer, a drag moves it.
Moved slider(gui::Ui& ui, gui::Id id, gui::Vec2 at, float length, float& v, float lo, float hi, gui::Rgba accent,
             gui::Vec2 value, bool below) {
    Moved m;
    const gui::Rect r{{at.x, at.y - 9}, {at.x + length, at.y + 9}};
    const gui::Response d = ui.interact(id, r, gui::Sense::ClickAndDrag);
    if ((d.pressed || d.dragged) && ui.ctx().input().pointer) {
        const float f = std::clamp((ui.ctx().input().pointer->x - r.min.x) / length, 0.0f, 1.0f);
        // Linear in decibels: on a rail of 100 points from -60 to 12, a pointer at 50 gives -24.
        const float nv = lo + f * (hi - lo);
        if (nv != v) v = nv, m.changed = true;
    }
    // A press alone already moves the value, so a click without a drag has to report an end as
    // well.
    if (d.drag_stopped || d.clicked) m.ended = true;
    // The knob follows the value, not the pointer; the clamp keeps it on the rail when the value
    // lies outside the range.
    const float f = std::clamp((v - lo) / (hi - lo), 0.0f, 1.0f), hx = r.min.x + f * length;
    const gui::Style& st = ui.style();
    ui.painter().rect_filled({{r.min.x, at.y - 2}, {r.max.x, at.y + 2}}, gui::Corners::same(2), st.field);
    ui.painter().rect_filled({{r.min.x, at.y - 2}, {hx, at.y + 2}}, gui::Corners::same(2), accent);
    ui.painter().circle_filled({hx, at.y}, 7, d.dragged || d.hovered ? st.widget_active : st.text);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f dB", double(v));
    if (below) text_centred(ui, value, buf, 12, st.text);
    else text_left(ui, value, buf, 12, st.text);
    return m;
}

// A checkbox without text over `r`.
bool checkbox(gui::Ui& ui, gui::Id id, const gui::Rect& r, bool& on, gui::Rgba accent, const char* hover) {
    const gui::Response c = ui.interact(id, r, gui::Sense::Click);
    const gui::Style& st = ui.style();
    ui.painter().rect_filled(r, gui::Corners::same(3), on ? accent : c.hovered ? st.widget_hover : st.widget);
    if (on) text_centred(ui, r.center(), "\u2713", 13, {255, 255, 255, 255});
    ui.ctx().hover_text(c, hover);
    // The box above was painted with the state before the click; the new one shows when it is next
    // drawn.
    if (c.clicked) on = !on;
    return c.clicked;
}

std::optional<int> read_int(std::string_view s) {
    int v = 0;
    s = trimmed(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Refuses empty text, a number too large for an int and anything left over, as in "12x".
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// `index` is written only when the track is found.
const model::Track* track_at(const model::Project& p, std::uint64_t id, std::size_t& index) {
    for (std::size_t i = 0; i < p.tracks.size(); ++i)
        if (p.tracks[i].id == id) {
            index = i;
            return &p.tracks[i];
        }
    return nullptr;
}

}  // namespace

std::string note_name(int v) {
    static constexpr std::array<const char*, 12> NAMES{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The clamp keeps the index into the names from going negative. Octaves start at -2, so 0
    // reads C-2 and 60 reads C3.
    v = std::clamp(v, 0, 255);
    return std::string(NAMES[std::size_t(v % 12)]) + std::to_string(v / 12 - 2);
}

std::string transpose_text(int v) {
    if (v == 0) return "0";
    const std::string sign = v > 0 ? "+" : "-";
    // Whole octaves are written as such: 24 gives "+2 oct", -12 gives "-1 oct", while 7 gives
    // "+7".
    if (v % 12 == 0) return sign + std::to_string(std::abs(v) / 12) + " oct";
    return sign + std::to_string(std::abs(v));
}

std::optional<int> read_number(const std::string& s) { return read_int(s); }

std::optional<int> read_note(const std::string& s) {
    const std::string_view t = trimmed(s);
    // A plain number is taken as the note itself, so "60" and "C3" mean the same.
    if (const auto n = read_int(t)) return n;
    if (t.empty()) return std::nullopt;
    static constexpr int STEPS[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    const char letter = char(std::toupper(static_cast<unsigned char>(t[0])));
    // Must come before the table is indexed, which has entries for A to G only.
    if (letter < 'A' || letter > 'G') return std::nullopt;
    int note = STEPS[letter - 'A'];
    std::size_t at = 1;
    if (at < t.size() && t[at] == '#') note += 1, ++at;
    else if (at < t.size() && t[at] == 'b') note -= 1, ++at;
    const auto octave = read_int(t.substr(at));
    if (!octave) return std::nullopt;
    // "C#3" gives 0 + 1 + 60 = 61. The result may lie outside the keys, as "G9" gives 139; the
    // range is applied by those who take the value.
    return note + (*octave + 2) * 12;
}

// Reads back what `transpose_text` writes: "+2 oct" loses its "oct", the remaining blank is
// trimmed in `read_int`, and 2 becomes 24.
std::optional<int> read_transpose(const std::string& s) {
    std::string_view t = trimmed(s);
    const bool octaves = t.ends_with("oct");
    if (octaves) t.remove_suffix(3);
    const auto n = read_int(t);
    if (!n) return std::nullopt;
    return octaves ? *n * 12 : *n;
}

float meter_level(float left, float right) {
    // The louder channel counts. The small floor keeps the logarithm finite in silence.
    const float peak = std::max({left, right, 0.000001f});
    // Spreads -60..0 dB over 0..1: a peak of 1 gives 1, 0.1 gives about 0.67, and 0.001 or less
    // gives 0.
    return std::clamp(20.0f * std::log10(peak) / 60.0f + 1.0f, 0.0f, 1.0f);
}

// A room of 250 points gives a rail of 130; below 180 the rail stays at 60 points, above 280 at
// 160.
float volume_length(float room) { return std::clamp(room - 120.0f, 60.0f, 160.0f); }

// Only measures and places; `layer_card` draws at these rectangles. Row 1 is laid out from both
// ends, names from the left and buttons, meter and rail from the right, and the height depends on
// how often row 2 wraps.
CardLayout card_layout(gui::Ui& ui, const gui::Rect& area, std::string_view name, std::string_view instrument) {
    CardLayout c;
    const float L = area.min.x + 12, R = area.max.x - 12, top = area.min.y + 8, cy = top + ROW1_H / 2;
    c.on = {{L + 12, cy - 9}, {L + 30, cy + 9}};
    const float col_right = L + 36 + std::max(text_size(ui, name, 15).x, text_size(ui, instrument, 11).x);
    // the rest of row 1, from the right end
    const gui::Vec2 rs = text_size(ui, "Remove", 12);
    // Must match the size `small_button` gives itself, because the card hands that button only
    // this corner.
    c.remove = {{R - rs.x - 12, cy - rs.y / 2 - 3}, {R, cy + rs.y / 2 + 3}};
    const float sw = text_size(ui, "Sound\u2026", 13).x + 16;
    c.sound = {{c.remove.min.x - 6 - sw, cy - 12}, {c.remove.min.x - 6, cy + 12}};
    c.meter = {{c.sound.min.x - 6 - 8, cy - 15}, {c.sound.min.x - 6, cy + 15}};
    // the rail takes the width left between the names and the meter less
    // 120 points, which also leave room for its value after it
    const float value_w = text_size(ui, "-60.0 dB", 12).x, end = c.meter.min.x - 6 - value_w - 6;
    const float length = volume_length(c.meter.min.x - 6 - (col_right + 6));
    c.volume = {{end - length, cy - 9}, {end, cy + 9}};
    c.value = {c.volume.max.x + 6, cy};
    // at the shortest rail the names give way to it rather than run under it
    // (the knob reaches 7 points past the rail's ends)
    c.names = std::min(col_right, c.volume.min.x - 7 - 4);
    if (c.names < col_right) {
        // rather than cut the names short, the value goes under the rail,
        // which then ends at the meter
        const float ry = cy - 6, rail_end = c.meter.min.x - 6 - 7;
        c.volume = {{rail_end - length, ry - 9}, {rail_end, ry + 9}};
        c.value = {c.volume.center().x, cy + 10};
        c.value_below = true;
        // Worked out again because the rail has moved to the right; the names may still be cut,
        // and the card then shortens them to this edge.
        c.names = std::min(col_right, c.volume.min.x - 7 - 4);
    }
    // row 2: the groups wrap onto a new line when the card is narrow
    const float dash = text_size(ui, "\u2013", 13).x;
    float x = area.min.x + 36, y = top + ROW1_H + 6;
    // Counts fields, not groups: a pair takes two of the five.
    std::size_t f = 0;
    for (std::size_t g = 0; g < GROUPS.size(); ++g) {
        const Group& G = GROUPS[g];
        const float label = text_size(ui, G.label, 13).x + 6;
        const float w = label + G.field + (G.pair ? 8 + dash + G.field : 0);
        // The first group is never wrapped, so a very narrow card does not begin with an empty
        // line.
        if (g > 0 && x + w > R) x = area.min.x + 36, y += FIELD_H + 4;
        c.labels[g] = {x, y + FIELD_H / 2};
        c.fields[f++] = {{x + label, y}, {x + label + G.field, y + FIELD_H}};
        // Set against the group's right end, which leaves the dash 4 points of space on each side.
        if (G.pair) c.fields[f++] = {{x + w - G.field, y}, {x + w, y + FIELD_H}};
        x += w + 16;
    }
    c.height = y + FIELD_H + 8 - area.min.y;
    return c;
}

namespace {

// The card fields `f` of a layer (lo, hi, vlo, vhi, transpose): the range
// the others leave each, its value, its value stored as it is, and set
// (held to the range).
std::pair<int, int> field_range(const Layer& l, std::size_t f) {
    // The ends of a zone bound each other, so the low end cannot pass the high one: with `hi` at
    // 72, `lo` may go from 0 to 72. Velocities start at 1.
    switch (f) {
        case 0: return {0, l.hi};
        case 1: return {l.lo, 127};
        case 2: return {1, l.vhi};
        case 3: return {l.vlo, 127};
        default: return {-48, 48};
    }
}

int field_value(const Layer& l, std::size_t f) {
    switch (f) {
        case 0: return l.lo;
        case 1: return l.hi;
        case 2: return l.vlo;
        case 3: return l.vhi;
        default: return l.transpose;
    }
}

// Does not clamp; the value must already fit. The card stores every field back each frame, so an
// untouched value has to return unchanged, or the layer would count as edited.
void store_field(Layer& l, std::size_t f, int v) {
    switch (f) {
        case 0: l.lo = std::uint8_t(v); break;
        case 1: l.hi = std::uint8_t(v); break;
        case 2: l.vlo = std::uint8_t(v); break;
        case 3: l.vhi = std::uint8_t(v); break;
        default: l.transpose = std::int8_t(v); break;
    }
}

void set_field(Layer& l, std::size_t f, int v) {
    // The range comes from the layer as it is now, so the other end of the zone still limits a
    // value that arrives late.
    const auto [lo, hi] = field_range(l, f);
    store_field(l, f, std::clamp(v, lo, hi));
}

}  // namespace

// Changes only `copy` and reports through `remove` and `ended`; the caller applies them. `ended`
// is set and never cleared, because all cards share it.
float layer_card(app::App& a, gui::Ui& outer, const theme::Theme& t, const gui::Rect& area, std::uint64_t patch_id,
                 std::size_t index, std::size_t track_index, Layer& copy, std::optional<std::size_t>& remove, bool& ended) {
    const model::Track* tr = track_index < a.project.tracks.size() ? &a.project.tracks[track_index] : nullptr;
    const gui::Rgba weak = theme::shade(t, 150), accent = theme::accent(t);
    // The patch and the index go into the id, so that equal names such as "on" or "lo" stay apart
    // between cards.
    gui::Ui ui(outer.ctx(), outer.painter(), area, outer.make_id("live-card").with(patch_id).with(std::uint64_t(index)),
               outer.style());
    const std::string name = tr ? tr->name : "";
    const std::string inst = tr && tr->instrument ? tr->instrument->name() : "";
    const CardLayout c = card_layout(ui, area, name, inst);
    ui.painter().rect_filled({area.min, {area.max.x, area.min.y + c.height}}, gui::Corners::same(8), theme::shade(t, 32));

    // row 1: stripe, switch, names
    const float L = area.min.x + 12, top = area.min.y + 8, cy = top + ROW1_H / 2;
    const gui::Rgba colour = tr ? gui::Rgba{tr->color[0], tr->color[1], tr->color[2], 255} : accent;
    ui.painter().rect_filled({{L, top}, {L + 6, top + ROW1_H}}, gui::Corners::same(2), colour);
    bool on = copy.on;
    if (checkbox(ui, ui.make_id("on"), c.on, on, accent, "Layer on")) {
        copy.on = on;
        // A click on the switch is a complete edit, with no gesture to wait for.
        ended = true;
    }
    const float names_w = std::max(c.names - (L + 36), 0.0f);
    text_left(ui, {L + 36, cy - 7}, fitted(ui, name, 15, names_w), 15, ui.style().text);
    text_left(ui, {L + 36, cy + 10}, fitted(ui, inst, 11, names_w), 11, weak);

    const gui::Response rm = small_button(ui, c.remove.min, "Remove");
    ui.ctx().hover_text(rm, "Remove the layer (the track stays in the song)");
    if (rm.clicked) remove = index;
    const bool open = ST.open_layer && ST.open_layer->first == patch_id && ST.open_layer->second == index;
    const gui::Response snd = button_at(ui, c.sound, "Sound\u2026", 13, open ? accent : ui.style().widget, ui.style().text);
    ui.ctx().hover_text(snd, "The instrument's panel, below");
    if (snd.clicked) {
        // The button toggles: a second press closes the panel, and a press on another card moves
        // the panel to that layer.
        if (open) ST.open_layer.reset();
        else ST.open_layer = std::pair{patch_id, index};
    }
    // the level meter
    ui.painter().rect_filled(c.meter, gui::Corners::same(2), theme::grey(t, 3));
    // There may be fewer peaks than tracks; a track without one shows as silent.
    const auto peaks = track_index < a.node_peaks.size() ? a.node_peaks[track_index] : std::pair{0.0f, 0.0f};
    const float level = meter_level(peaks.first, peaks.second);
    if (level > 0)
        ui.painter().rect_filled({{c.meter.min.x, c.meter.max.y - level * c.meter.height()}, c.meter.max}, gui::Corners::same(2),
                                 level > 0.95f ? theme::rgba(t.error) : accent);
    // the volume, written into the track while it moves
    if (tr) {
        // Clamped for the slider only; the track keeps its own value until the slider moves.
        float db = std::clamp(tr->ch.volume_db, -60.0f, 12.0f);
        const std::uint64_t id = tr->id;
        const gui::Id vid = ui.make_id("volume");
        const Moved v = slider(ui, vid, {c.volume.min.x, c.volume.center().y}, c.volume.width(), db, -60, 12, accent, c.value,
                               c.value_below);
        if (v.changed) a.session.set_volume_live(id, db);
        // Checked before the active state: the held record must be gone once the gesture is ended
        // here, or `end_unseen` could end it a second time.
        if (v.ended) {
            let_go(ui.ctx(), vid);
            a.session.end_value_gesture();
        } else if (ui.ctx().active() == vid) {
            // Renewed each frame while the rail is held, with the volume's own kind of end instead
            // of the card's.
            hold(ui.ctx(), patch_id, vid, [](app::Session& s) { s.end_value_gesture(); });
        }
    }

    // row 2: the zones and the transposition
    for (std::size_t g = 0; g < GROUPS.size(); ++g) text_left(ui, c.labels[g], GROUPS[g].label, 13, weak);
    for (std::size_t g : {0, 1})
        text_left(ui, {c.fields[2 * g].max.x + 4, c.fields[2 * g].center().y}, "\u2013", 13, weak);
    auto field = [&](std::size_t f, const char* key, const std::function<std::string(int)>& shown,
                     std::optional<int> (*read)(const std::string&)) {
        const gui::Id fid = ui.make_id(key);
        const auto [lo, hi] = field_range(copy, f);
        int value = field_value(copy, f);
        // One field that ends its gesture is enough to end the edit of the whole patch, which
        // `layer_cards` does after all cards are drawn.
        if (int_field(ui, fid, c.fields[f], value, lo, hi, shown, read).ended) ended = true;
        store_field(copy, f, value);
        // Holds ids and the index instead of references, because it may run in a later frame. The
        // patch is looked up again, and a missing patch, a missing layer or unreadable text
        // changes nothing.
        hold_number(ui.ctx(), patch_id, fid, [patch_id, index, f, read](app::Session& s, const std::string& text) {
            const LivePatch* p = patch(s.project.live, patch_id);
            const std::optional<int> v = read(text);
            if (!p || !v || index >= p->layers.size()) return;
            Layer l = p->layers[index];
            // This text never went through the number field, so the range has to be applied here.
            set_field(l, f, *v);
            set_layer_live(s, patch_id, index, l);
        });
    };
    const auto num = [](int v) { return std::to_string(v); };
    field(0, "lo", note_name, read_note);
    field(1, "hi", note_name, read_note);
    field(2, "vlo", num, read_number);
    field(3, "vhi", num, read_number);
    field(4, "transpose", transpose_text, read_transpose);
    return c.height;
}

float layer_cards(app::App& a, gui::Ui& ui, const theme::Theme& t, const gui::Rect& area, const LivePatch& p) {
    float y = area.min.y;
    std::optional<std::size_t> remove;
    bool ended = false;
    for (std::size_t i = 0; i < p.layers.size(); ++i) {
        std::size_t track_index = 0;
        // A layer whose track is not in the project gets no card and takes up no height, but the
        // indices of the others stay those in the patch.
        if (!track_at(a.project, p.layers[i].track, track_index)) continue;
        Layer copy = p.layers[i];
        y += layer_card(a, ui, t, {{area.min.x, y}, {area.max.x, area.max.y}}, p.id, i, track_index, copy, remove, ended);
        y += 4;
        // Written only when something differs, so an idle frame sends nothing to the session.
        if (!(copy == p.layers[i])) set_layer_live(a.session, p.id, i, copy);
    }
    // Comes after the loop so that the last change is already written when the edit ends. Removal
    // follows, since it would shift the indices the loop walks over.
    if (ended) end_card_edit(a.session);
    if (remove) remove_layer(a.session, p.id, *remove);
    return y - area.min.y;
}

// As long as the panel is open it selects the layer's track in each frame, overriding a selection
// made elsewhere.
void sound_panel(app::App& a, gui::Ui& ui, const theme::Theme& t, const gui::Rect& area, std::uint64_t track) {
    const model::Track* tr = a.project.track(track);
    const float cy = area.min.y + 12;
    text_left(ui, {area.min.x, cy}, "Sound: " + (tr ? tr->name : std::string()), 14, ui.style().text);
    const gui::Vec2 cs = text_size(ui, "Close", 12);
    if (small_button(ui, {area.max.x - cs.x - 12, cy - cs.y / 2 - 3}, "Close").clicked) ST.open_layer.reset();
    const float line = area.min.y + 24 + 6;
    ui.painter().line({area.min.x, line}, {area.max.x, line}, {1.0f, theme::shade(t, 48)});
    // the editors work on the selected track
    a.selected_track = track;
    a.focus = model::NodeTrack{track};
    mixer::Shown shown;
    shown.id = track;
    shown.node = model::NodeTrack{track};
    if (tr) shown.owner = tr->name;
    if (tr && tr->instrument) shown.title = tr->instrument->name();
    const gui::Rect view{{area.min.x, line + 6}, area.max};
    ui.scroll_area(view, "live-sound", gui::BothAxes, [&](gui::Ui& u) {
        mixer::draw_editor(a, u, t, shown);
        // the bars float over the content's edges: past the editor's right
        // and bottom edges, room for them, so that the editor scrolls clear
        const gui::Rect used = u.min_rect();
        // Without content there is no edge to add room to.
        if (used.empty()) return;
        const float gap = gui::Ui::SCROLL_BAR + 4, origin_x = u.max_rect().min.x;
        // The half point keeps rounding from counting as content that is wider than the view.
        const bool sideways = used.max.x - origin_x > view.width() + 0.5f;
        const gui::Vec2 end{used.max.x + (u.vertical_bar() ? gap : 0.0f), used.max.y + (sideways ? gap : 0.0f)};
        const gui::Vec2 at = u.cursor();
        // Reserves space from the cursor to the wanted end; the maximum keeps it from going
        // negative when the cursor is already past it.
        u.allocate_space({std::max(0.0f, end.x - at.x), std::max(0.0f, end.y - at.y)});
    });
}

// Takes the panel's space from the bottom of `area` and returns what is left above it, or the
// whole area when nothing is open.
gui::Rect sound_dock(app::App& a, gui::Ui& ui, const theme::Theme& t, const gui::Rect& area) {
    if (!ST.open_layer) return area;
    const LivePatch* p = patch(a.project.live, ST.open_layer->first);
    // The patch or layer may have gone since the panel was opened; the stale choice is dropped
    // before its track is read.
    if (!p || ST.open_layer->second >= p->layers.size()) {
        ST.open_layer.reset();
        return area;
    }
    const std::uint64_t track = p->layers[ST.open_layer->second].track;
    // the height the user gave it, kept for the run
    float& h = ui.ctx().data<float>(gui::Id::root().with("live-sound-height"), true);
    // A height that was never set counts as unset and starts at 420.
    if (h <= 0) h = 420;
    const float top = area.max.y - std::clamp(h, 200.0f, 900.0f);
    // In an area lower than the wanted height, the panel fills the area instead of rising above
    // it.
    const gui::Rect r{{area.min.x, std::max(area.min.y, top)}, area.max};
    const gui::Response edge = ui.interact(ui.make_id("live-sound-edge"), {{r.min.x, r.min.y - 3}, {r.max.x, r.min.y + 3}},
                                           gui::Sense::Drag);
    if (edge.hovered || edge.dragged) ui.ctx().set_cursor(gui::Cursor::ResizeV);
    // Dragging upwards gives a negative delta and so a taller panel. The rectangle is already
    // fixed here, so the new height shows in the next frame.
    if (edge.dragged) h = std::clamp(h - edge.drag_delta.y, 200.0f, 900.0f);
    ui.painter().rect_filled(r, gui::Corners{}, theme::shade(t, t.dark ? 32 : 24));
    // its separator runs along the top, towards the patch above
    ui.painter().line({r.min.x, r.min.y + 0.5f}, {r.max.x, r.min.y + 0.5f}, {1.0f, theme::shade(t, 48)});
    ui.child(r.shrink(8), "live-sound-panel", [&](gui::Ui& u) { sound_panel(a, u, t, u.max_rect(), track); });
    return {area.min, {area.max.x, r.min.y}};
}

void colour_button(app::App& a, gui::Ui& ui, ui::Toolkit* kit, const gui::Rect& r, const LivePatch& p) {
    const gui::Id id = ui.make_id("live-patch-colour");
    const gui::Response b = ui.interact(id, r, gui::Sense::Click);
    ui.painter().rect_filled(r, gui::Corners::same(ui.style().rounding), {p.color[0], p.color[1], p.color[2], 255});
    if (b.hovered) ui.painter().rect_stroke(r, gui::Corners::same(ui.style().rounding), {1.0f, ui.style().text});
    // Remembers from frame to frame that the popup was up, since its closing is noticed only by
    // its absence.
    bool& was_open = ui.ctx().data<bool>(id.with("open"));
    if (kit && kit->begin_popup("live-patch-colour", {r.min.x, r.max.y + 4}, b.clicked)) {
        gui::Rgba c{p.color[0], p.color[1], p.color[2], 255};
        // Each move of the picker is written at once; the edit stays open until the popup has
        // gone.
        if (kit->colour_picker("##live-patch-colour", c, 220).changed) set_colour_live(a.session, p.id, {c.r, c.g, c.b});
        kit->end_popup();
        was_open = true;
    } else if (std::exchange(was_open, false)) {
        // Reached once, in the first frame without the popup, so all the colours tried while it
        // was open end as one edit.
        end_card_edit(a.session);
    }
}

}  // namespace live
