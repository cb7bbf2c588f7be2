/*
 * Draws a track's MIDI effects as a row of chips and, below it, the editor of the open one.
 * `strip` copies the track's chain and lets the chips, the menus and the editor boxes change that
 * copy in place, then hands the whole copy to the session if anything was touched. Two flags run
 * through the boxes: `changed` for a value on the move and `finished` for a completed edit. Which
 * entry is open is kept per track in the context's memory, where `open_entry` reads it. The
 * arpeggio picture comes from running the real effect on a held chord, and `detail` writes the
 * short summary used by chip and header.
 */
#include "ui/instruments/midifx_strip.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "midifx/midifx_state.hpp"
#include "ui/gui/menu.hpp"
#include "ui/instruments/sample_views.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/rows.hpp"

namespace midifx_ui {

namespace editor {

// One point per input velocity from 1 to 127, with y growing downwards. On a plot 127 wide and 127
// high, input 64 giving 32 lands at min.x + 64, max.y - 32. An input for which the curve gives no
// value adds no point, so the result can be shorter than 127 or empty, and its indices do not
// match velocities.
std::vector<gui::Vec2> velocity_points(const midifx::Velocity& v, const gui::Rect& plot) {
    std::vector<gui::Vec2> pts;
    pts.reserve(127);
    for (int in = 1; in <= 127; ++in) {
        const std::optional<float> out = v.curve(static_cast<std::uint8_t>(in));
        if (!out) continue;
        // Rounds before clamping, so an output of 0.3 becomes 0 and is then drawn as 1: a note
        // that plays is not shown at velocity 0, which MIDI reads as a note-off.
        const float o = std::clamp(std::round(*out), 1.0f, 127.0f);
        pts.push_back({plot.min.x + float(in) / 127.0f * plot.width(), plot.max.y - o / 127.0f * plot.height()});
    }
    return pts;
}

}  // namespace editor

namespace {

using gui::Rgba;
constexpr Rgba FX_ACCENT{120, 220, 160, 255};
// The order has to follow the values of the arp's style, since the value is the index here.
// `detail` limits its index with a literal 11, which has to grow along with this list.
constexpr std::array<const char*, 12> STYLES{"Up",      "Down",     "UpDown",   "DownUp", "Up & Down", "Converge",
                                             "Diverge", "Pinky Up", "Thumb Up", "Played", "Random",    "Chord"};
// Indexed by the division's value, by the arp and length boxes and by `detail`, which caps the
// index at a literal 5.
constexpr std::array<const char*, 6> DIVS{"1/1", "1/2", "1/4", "1/8", "1/16", "1/32"};
// Indexed by the feel's value. Straight adds nothing, so `detail` prints "1/8" for it and "1/8T"
// or "1/8D" for the others.
constexpr std::array<const char*, 3> FEEL_SUFFIX{"", "T", "D"};
constexpr std::array<const char*, 12> KEYS{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The format must take exactly one double. Text beyond 63 characters is cut off, not overrun.
std::string printed(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}
long whole(float v) { return std::lround(v); }
std::string whole_text(float v) { return std::to_string(whole(v)); }
// Rounds with `whole` first so that the text agrees with what `ints` stores: 2.5 reads "+3 st",
// where printf alone would usually round the tie to even and print 2. It also turns -0.4 into "+0
// st" instead of "-0 st".
std::string signed_st(float v) { return printed("%+.0f st", double(whole(v))); }
std::string percent(float v) { return printed("%.0f%%", double(v) * 100); }
std::string ms_text(float v) { return printed("%.0f ms", double(v)); }

// The kinds' boxes: titles and widths.
struct BoxSpec {
    const char* title;
    float width;
};
const std::array<std::vector<BoxSpec>, 7> BOXES{{{{"PATTERN", 400}, {"RATE", 304}},
                                                 {{"CHORD", 712}},
                                                 {{"LENGTH", 400}},
                                                 {{"PITCH", 400}},
                                                 {{"RANDOM", 400}},
                                                 {{"SCALE", 712}},
                                                 {{"VELOCITY", 712}, {"CURVE", 160}}}};

// A chooser of an enumeration's named values; a pick is a finished edit.
template <class E, std::size_t N>
void choose(gui::Ui& ui, gui::Id id, E& value, const std::array<const char*, N>& names, float width, bool& finished) {
    // A value beyond the names, as a loaded record might hold, selects no segment. It also differs
    // from each index on offer, so the first pick replaces it.
    const std::size_t cur = std::size_t(value);
    const auto pick = device::segmented_index(
        ui, id, cur < N ? std::optional<std::size_t>(cur) : std::nullopt, N, [&](std::size_t i) { return std::string(names[i]); }, nullptr,
        FX_ACCENT, width);
    // Picking the segment already lit is no edit and leaves `finished` alone.
    if (pick && *pick != cur) {
        value = E(*pick);
        finished = true;
    }
}

// A drop-down of an enumeration's named values; a pick is a finished edit.
template <class E, std::size_t N>
void drop_names(gui::Ui& ui, gui::Id id, E& value, const std::array<const char*, N>& names, float width, bool& finished) {
    // Also serves plain integers: `scale_box` passes a std::uint8_t. Unlike `choose`, it does not
    // compare the pick with the current value, so any pick the chooser reports finishes an edit.
    const std::vector<std::string> items(names.begin(), names.end());
    if (const auto pick = device::chooser(ui, id, std::size_t(value), items, width)) {
        value = E(*pick);
        finished = true;
    }
}

// A row of knobs on whole-number fields: edited as floats, stored rounded.
struct IntKnob {
    const char* label;
    float value, min, max, def;
    device::Format format;
};
// Returns the rounded values in the order of `knobs`, so callers read them by position. They come
// back on each frame, edited or not, and as long, which leaves it to the caller to clamp them to
// the field's type before narrowing.
std::vector<long> ints(gui::Ui& ui, gui::Id id, bool& changed, bool& finished, std::vector<IntKnob> knobs) {
    std::vector<device::Dial> d;
    // Iterates by reference because the dials write into `k.value`, which is read again below.
    // With a copy per turn the edits would be lost, and `knobs` must not grow while `d` is in use.
    for (auto& k : knobs) d.push_back({k.label, k.value, k.format, k.min, k.max, k.def});
    device::dials(ui, id, FX_ACCENT, changed, finished, std::span<device::Dial>(d));
    std::vector<long> out;
    for (const auto& k : knobs) out.push_back(std::lround(k.value));
    return out;
}

bool on_switch(gui::Ui& head, gui::Id parent, bool& on) { return device::toggle(head, parent.with("on"), on, "On", FX_ACCENT); }

// A drawn keyboard of `octaves` from `low`; `lit` gives a key's colour, `label` its text.
void keyboard(gui::Ui& ui, int low, int octaves, const std::function<std::optional<Rgba>(int)>& lit,
              const std::function<std::optional<std::string>(int)>& label, float width, float height) {
    const gui::Rect r = ui.allocate_space({width, height});
    const gui::Painter& p = ui.painter();
    const studio::Canvas cv = instrument_ui::panel_canvas(ui);
    // The second modulo keeps the pitch class in 0 to 11 for negative keys too: -1 gives -1, then
    // 11, a B, where a single % would leave -1.
    auto black = [](int n) {
        const int c = ((n % 12) + 12) % 12;
        return c == 1 || c == 3 || c == 6 || c == 8 || c == 10;
    };
    std::vector<int> whites;
    for (int n = low; n < low + 12 * octaves; ++n)
        if (!black(n)) whites.push_back(n);
    // The width of one white key: four octaves hold 28 of them, so a width of 700 gives 25 points
    // each. The floor of 1 avoids dividing by zero when there are no white keys.
    const float k = width / float(std::max<std::size_t>(whites.size(), 1));
    for (std::size_t j = 0; j < whites.size(); ++j) {
        const gui::Rect key{{r.min.x + k * float(j), r.min.y}, {r.min.x + k * float(j) + k - 1, r.max.y}};
        p.rect_filled(key, gui::Corners::same(2), lit(whites[j]).value_or(Rgba{220, 220, 226, 255}));
        if (auto t = label(whites[j]))
            studio::text(cv, {key.center().x, r.max.y - 3}, {studio::HAlign::Center, studio::VAlign::Bottom}, *t, "proportional", 8.5f,
                         Rgba{30, 30, 36, 255});
    }
    // Black keys need a second pass to lie on top of the white ones. Each hangs on the white key
    // to its left, starting at 0.68 of that key and 0.64 wide, so its middle is at 0.68 + 0.32 =
    // 1.0, right on the joint.
    for (std::size_t j = 0; j < whites.size(); ++j) {
        const int n = whites[j] + 1;
        // Skips the joints E-F and B-C, where the next key is white, and a black key just past the
        // range. With `low` 49 and two octaves the last white key is 72, and 73 is left out.
        if (!black(n) || n >= low + 12 * octaves) continue;
        const gui::Rect key{{r.min.x + k * (float(j) + 0.68f), r.min.y}, {r.min.x + k * (float(j) + 0.68f) + 0.64f * k, r.min.y + 0.6f * height}};
        p.rect_filled(key, gui::Corners::same(2), lit(n).value_or(Rgba{34, 34, 40, 255}));
    }
}

// The arpeggio as bars on a screen, sixteen steps across, each as wide as
// the gate lets it sound and as high as its note in the pattern's range.
void pattern_view(gui::Ui& ui, const std::vector<std::uint8_t>& notes, float width, float height, float gate) {
    const device::Screen sc = device::screen(ui, width, height);
    const gui::Rect& r = sc.rect;
    const gui::Painter p = ui.painter().with_clip(r);
    const studio::Canvas cv{p, ui.ctx(), device::plain_theme()};
    if (notes.empty()) {
        studio::text(cv, r.center(), {studio::HAlign::Center, studio::VAlign::Center}, "no steps", "proportional", 10, device::shade(150));
        return;
    }
    // The early return above is what allows reading through these iterators; on an empty list they
    // would point at the end.
    const auto [lo, hi] = std::minmax_element(notes.begin(), notes.end());
    // The gate is capped at 1 so that a bar cannot run into the next step, and a very short one
    // still shows. With a step of 24 points, gate 0.5 gives a bar of 11, gate 2 one of 23 and gate
    // 0.01 one of 1.
    const float s = (r.width() - 8) / 16, bar = std::max(std::min(gate, 1.0f) * s, 2.0f) - 1;
    // the highest bar stays below the caption in the top right corner
    const float H = r.height() - 24, y0 = r.max.y - 6;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const float x = r.min.x + 4 + s * float(i);
        // If all notes are equal the range is zero and the division must not happen, so the bars
        // sit at half height. Otherwise, for 60, 64 and 67, the middle note rises 4/7 of H.
        const float y = *lo < *hi ? y0 - H * float(notes[i] - *lo) / float(*hi - *lo) - 3 : y0 - H / 2 - 3;
        p.rect_filled({{x, y}, {x + bar, y + 5}}, gui::Corners::same(2), FX_ACCENT);
    }
    studio::text(cv, {r.max.x - 4, r.min.y + 2}, {studio::HAlign::Right, studio::VAlign::Top}, "from C-E-G held", "proportional", 8.5f,
                 device::shade(100));
}

// The record's pattern, worked out once per distinct record (keyed by its text).
const std::vector<std::uint8_t>& cached_pattern(gui::Context& ctx, const midifx::Arp& arp) {
    // The record's JSON text is its identity, so an edit to a field that is written there leads to
    // a new key and a fresh run of `arp_pattern`. Unchanged records find their pattern again on
    // the next frame instead of running the effect.
    std::string text;
    json::Out o(text, false);
    midifx::json_write(o, arp);
    const gui::Id key = gui::Id::root().with("arp-pattern").with(std::uint64_t(std::hash<std::string>{}(text)));
    if (const auto* kept = ctx.find<std::vector<std::uint8_t>>(key, true)) return *kept;
    return ctx.data<std::vector<std::uint8_t>>(key, true) = arp_pattern(arp);
}

void arp_boxes(gui::Ui& row, gui::Id parent, midifx::Arp& arp, bool& on, bool& changed, bool& finished) {
    device::module(row, "PATTERN", FX_ACCENT, 400, 178, [&](gui::Ui& head, gui::Ui& b) {
        head.style().spacing.x = 4;
        if (device::toggle(head, parent.with("hold"), arp.hold, "Hold", FX_ACCENT)) finished = true;
        if (on_switch(head, parent, on)) finished = true;
        const float w = b.available().x;
        drop_names(b, parent.with("style"), arp.style, STYLES, w - 4, finished);
        pattern_view(b, cached_pattern(b.ctx(), arp), w, 40, arp.gate);
        const auto v = ints(b, parent.with("steps"), changed, finished,
                            {{"Octaves", float(arp.steps), 1, 4, 1, whole_text}, {"Distance", float(arp.distance), -48, 48, 12, signed_st}});
        // The bounds are those of the field's type and not of the knob: they keep the narrowing
        // from wrapping. Steps is unsigned, distance signed.
        arp.steps = std::uint8_t(std::clamp(v[0], 0L, 255L));
        arp.distance = std::int8_t(std::clamp(v[1], -128L, 127L));
    });
    device::module(row, "RATE", FX_ACCENT, 304, 178, [&](gui::Ui& head, gui::Ui& b) {
        if (device::toggle(head, parent.with("sync"), arp.sync, "Sync", FX_ACCENT)) finished = true;
        const float w = b.available().x;
        if (arp.sync)
            b.horizontal([&](gui::Ui& r) {
                r.style().spacing.x = 4;
                choose(r, parent.with("div"), arp.div, DIVS, 0.68f * w, finished);
                static constexpr std::array<const char*, 3> FEELS{"St", "T", "D"};
                choose(r, parent.with("feel"), arp.feel, FEELS, 0.3f * w, finished);
            });
        else
            device::caption(b, "Free rate");
        b.add_space(4);
        // The dial edits a float, while the record holds a byte. This copy serves both rows of
        // dials and is written back after them.
        float vel = float(arp.vel);
        // Swing and division are offered under sync only, the rate in Hz only without it. The
        // hidden fields are left untouched, so toggling Sync back and forth loses none of them.
        if (arp.sync)
            device::dials(b, parent.with("rate"), FX_ACCENT, changed, finished,
                          {{"Gate", arp.gate, percent, 0.01f, 2, 0.5f}, {"Swing", arp.swing, percent, 0.5f, 0.75f, 0.5f},
                           {"Velocity", vel, whole_text, 1, 127, 100}});
        else
            device::dials(b, parent.with("rate"), FX_ACCENT, changed, finished,
                          {{"Rate", arp.hz, [](float v) { return printed("%.1f Hz", double(v)); }, 0.1f, 50, 8, true},
                           {"Gate", arp.gate, percent, 0.01f, 2, 0.5f},
                           {"Velocity", vel, whole_text, 1, 127, 100}});
        // The lower limit is 1 because a note-on with velocity 0 means note-off in MIDI. This runs
        // on every drawn frame, so a stored 0 turns into 1 in the copy, but it reaches the project
        // only along with an edit.
        arp.vel = std::uint8_t(std::clamp(whole(vel), 1L, 127L));
        if (device::toggle(b, parent.with("fv"), arp.vel_fixed, "Fixed velocity", FX_ACCENT)) finished = true;
    });
}

void chord_box(gui::Ui& row, gui::Id parent, midifx::Chord& c, bool& on, bool& changed, bool& finished) {
    device::module(row, "CHORD", FX_ACCENT, 712, 178, [&](gui::Ui& head, gui::Ui& b) {
        if (on_switch(head, parent, on)) finished = true;
        const float w = b.available().x;
        // Shows keys 48 to 95. Around the root at 60 that covers shifts from -12 to +35; a note
        // shifted further is still in the chord but has no key to light.
        keyboard(
            b, 48, 4,
            [&](int n) -> std::optional<Rgba> {
                // Tested before the notes, so the root keeps its own colour even if a chord note
                // has shift 0. A note with shift 4 lights key 64.
                if (n == 60) return Rgba{255, 200, 70, 255};
                for (const auto& note : c.notes)
                    if (note.on && 60 + note.shift == n) return FX_ACCENT;
                return std::nullopt;
            },
            [](int n) -> std::optional<std::string> { return n == 60 ? std::optional<std::string>("C3") : std::nullopt; }, w, 34);
        b.horizontal([&](gui::Ui& r) {
            for (std::uint8_t i = 0; i < 6; ++i) chord_note_column(r, w, parent.value, i, c.notes[i], changed, finished);
        });
    });
}

void scale_box(gui::Ui& row, gui::Id parent, midifx::Scale& s, bool& on, bool& changed, bool& finished) {
    device::module(row, "SCALE", FX_ACCENT, 712, 178, [&](gui::Ui& head, gui::Ui& b) {
        if (on_switch(head, parent, on)) finished = true;
        b.horizontal([&](gui::Ui& r) {
            r.style().spacing.x = 6;
            // Works on a reduced copy because the names cover 0 to 11. A stored key of 14 shows as
            // D.
            std::uint8_t key = s.key % 12;
            drop_names(r, parent.with("key"), key, KEYS, 60, finished);
            // Writes back only after a real change, so a stored 14 is not quietly turned into 2
            // just by being drawn.
            if (key != s.key % 12) s.key = key;
            device::drop_down(r, parent.with("scale"), scale_name(s.scale), 150,
                              [&](gui::Menu& m) { scale_list(m, s.scale, finished); });
        });
        // Taken after the pickers, so a key chosen this frame is already in the drawing below. The
        // table is indexed by semitones above the key, not by pitch class from C, and holds how
        // far that note is moved, with 0 for a note of the scale.
        const auto table = s.table();
        // The keyboard starts on the key itself: for D it runs from 50 to 73, so the leftmost key
        // is the scale's first note.
        keyboard(
            b, 48 + (s.key % 12), 2,
            [&](int n) -> std::optional<Rgba> {
                // Semitones above the key. With D (2), key 61 gives 59 % 12 = 11, so C# is looked
                // up in the table's last place.
                const int pc = (((n - int(s.key % 12)) % 12) + 12) % 12;
                return table[std::size_t(pc)] == 0 ? std::optional<Rgba>(FX_ACCENT) : std::nullopt;
            },
            [&](int n) -> std::optional<std::string> {
                const int pc = (((n - int(s.key % 12)) % 12) + 12) % 12;
                const int off = table[std::size_t(pc)];
                return off == 0 ? std::nullopt : std::optional<std::string>(printed("%+.0f", double(off)));
            },
            b.available().x, 40);
        device::caption(b, "Green keys are in the scale; the others show where they move");
        const auto v = ints(b, parent.with("tr"), changed, finished, {{"Transpose", float(s.transpose), -36, 36, 0, signed_st}});
        s.transpose = std::int8_t(std::clamp(v[0], -128L, 127L));
    });
}

void length_box(gui::Ui& row, gui::Id parent, midifx::NoteLength& l, bool& on, bool& changed, bool& finished) {
    device::module(row, "LENGTH", FX_ACCENT, 400, 178, [&](gui::Ui& head, gui::Ui& b) {
        head.style().spacing.x = 4;
        if (device::toggle(head, parent.with("sync"), l.sync, "Sync", FX_ACCENT)) finished = true;
        if (on_switch(head, parent, on)) finished = true;
        const float w = b.available().x;
        b.horizontal([&](gui::Ui& r) {
            r.style().spacing.x = 4;
            static constexpr std::array<const char*, 2> MODES{"Fixed", "From played"};
            static constexpr std::array<const char*, 2> TRIGGERS{"On key down", "On key up"};
            choose(r, parent.with("mode"), l.mode, MODES, w / 2 - 2, finished);
            choose(r, parent.with("trig"), l.trigger, TRIGGERS, w / 2 - 2, finished);
        });
        // Note divisions need both sync and a fixed length. Synced "From played" therefore falls
        // to the other branch, together with the fixed length in milliseconds.
        if (l.sync && l.mode == midifx::LenMode::Time) {
            choose(b, parent.with("div"), l.div, DIVS, w, finished);
            device::dials(b, parent.with("g"), FX_ACCENT, changed, finished, {{"Gate", l.gate, percent, 0.01f, 4, 1}});
        } else {
            device::caption(b, l.mode == midifx::LenMode::Time ? "Length in milliseconds" : "The played length times the gate");
            device::dials(b, parent.with("g"), FX_ACCENT, changed, finished,
                          {{"Length", l.ms, ms_text, 1, 10000, 250, true}, {"Gate", l.gate, percent, 0.01f, 4, 1}});
        }
    });
}

void pitch_box(gui::Ui& row, gui::Id parent, midifx::Pitch& p, bool& on, bool& changed, bool& finished) {
    device::module(row, "PITCH", FX_ACCENT, 400, 178, [&](gui::Ui& head, gui::Ui& b) {
        if (on_switch(head, parent, on)) finished = true;
        static constexpr std::array<const char*, 2> MODES{"Drop outside", "Fold in"};
        const float w = b.available().x;
        choose(b, parent.with("mode"), p.mode, MODES, w, finished);
        // C0 to B6, the keys of the range lit
        const int lo = p.lowest, hi = int(p.lowest) + int(p.range);
        keyboard(
            b, 24, 7, [&](int n) { return n >= lo && n <= hi ? std::optional<Rgba>(FX_ACCENT) : std::nullopt; },
            [](int) { return std::optional<std::string>(); }, w, 30);
        // A knob can be between whole numbers while it is dragged. Rounding and clamping as the
        // store below does keeps the name shown equal to the note kept.
        const auto name = [](float v) { return instrument_ui::note_name(int(std::clamp(whole(v), 0L, 127L))); };
        const auto v = ints(b, parent.with("p"), changed, finished,
                            {{"Transpose", float(p.transpose), -128, 128, 0, signed_st},
                             {"Lowest", float(p.lowest), 0, 127, 0, name},
                             {"Range", float(p.range), 0, 127, 127, whole_text}});
        // A 16-bit field, unlike the transpose of the scale: the knob reaches +128, which a signed
        // byte cannot hold.
        p.transpose = std::int16_t(std::clamp(v[0], -32768L, 32767L));
        p.lowest = std::uint8_t(std::clamp(v[1], 0L, 127L));
        p.range = std::uint8_t(std::clamp(v[2], 0L, 127L));
    });
}

void random_box(gui::Ui& row, gui::Id parent, midifx::Random& r, bool& on, bool& changed, bool& finished) {
    device::module(row, "RANDOM", FX_ACCENT, 400, 178, [&](gui::Ui& head, gui::Ui& b) {
        if (on_switch(head, parent, on)) finished = true;
        const float w = b.available().x;
        b.horizontal([&](gui::Ui& h) {
            h.style().spacing.x = 4;
            static constexpr std::array<const char*, 3> SIGNS{"Up", "Down", "Both"};
            static constexpr std::array<const char*, 2> MODES{"Random", "Alternate"};
            choose(h, parent.with("sign"), r.sign, SIGNS, w / 2 - 2, finished);
            choose(h, parent.with("mode"), r.mode, MODES, w / 2 - 2, finished);
        });
        device::caption(b, "A note moves by choice \u00D7 scale semitones, by chance");
        float chance = r.chance;
        device::dials(b, parent.with("ch"), FX_ACCENT, changed, finished, {{"Chance", chance, percent, 0, 1, 0.5f}});
        r.chance = chance;
        const auto v = ints(b, parent.with("r"), changed, finished,
                            {{"Choices", float(r.choices), 1, 24, 1, whole_text}, {"Scale", float(r.scale), 1, 24, 12, signed_st}});
        // Neither count may be 0, so a stored 0 becomes 1 here. The upper limit is the byte's,
        // above the knob's own 24.
        r.choices = std::uint8_t(std::clamp(v[0], 1L, 255L));
        r.scale = std::uint8_t(std::clamp(v[1], 1L, 255L));
    });
}

// The output velocity over the input on a screen: the identity as a faint
// diagonal, the record's curve over the velocities it plays.
void velocity_curve(gui::Ui& ui, const midifx::Velocity& v, float width) {
    const device::Screen sc = device::screen(ui, width, 46);
    const gui::Rect& r = sc.rect;
    // The clip below is to the whole screen and not to this inset plot, which leaves the 2-point
    // line room at the edges: an output of 127 lies exactly on the plot's top.
    const gui::Rect plot{{r.min.x + 4, r.min.y + 4}, {r.max.x - 4, r.max.y - 4}};
    const gui::Painter p = ui.painter().with_clip(r);
    p.line({plot.min.x, plot.max.y}, {plot.max.x, plot.min.y}, {1.0f, Rgba{71, 71, 71, 16}});
    const std::vector<gui::Vec2> pts = editor::velocity_points(v, plot);
    // A line needs two points. When a single input velocity passes, or none does, only the
    // diagonal is drawn.
    if (pts.size() >= 2) p.polyline(pts, {2.0f, FX_ACCENT});
    const studio::Canvas cv{p, ui.ctx(), device::plain_theme()};
    studio::text(cv, {plot.min.x, r.min.y + 2}, {studio::HAlign::Left, studio::VAlign::Top}, "out", "proportional", 8.5f,
                 device::shade(100));
    studio::text(cv, {plot.max.x, r.max.y - 2}, {studio::HAlign::Right, studio::VAlign::Bottom}, "in", "proportional", 8.5f,
                 device::shade(100));
}

void velocity_boxes(gui::Ui& row, gui::Id parent, midifx::Velocity& v, bool& on, bool& changed, bool& finished) {
    device::module(row, "VELOCITY", FX_ACCENT, 712, 178, [&](gui::Ui& head, gui::Ui& b) {
        if (on_switch(head, parent, on)) finished = true;
        const float w = b.available().x;
        static constexpr std::array<const char*, 3> MODES{"Clip", "Gate", "Fixed"};
        choose(b, parent.with("mode"), v.mode, MODES, w, finished);
        // Drawn after the mode chooser but before the knobs, so a new mode shows at once and a
        // knob's movement on the next frame.
        velocity_curve(b, v, w);
        const auto k = ints(b, parent.with("v"), changed, finished,
                            {{"Out low", float(v.out_lo), 0, 127, 0, whole_text},
                             {"Out high", float(v.out_hi), 0, 127, 127, whole_text},
                             {"In low", float(v.lowest), 0, 127, 0, whole_text},
                             {"In range", float(v.range), 0, 127, 127, whole_text},
                             {"Random", float(v.random), 0, 64, 0, whole_text}});
        // Each end is clamped on its own and the two are not put in order, so Out low may be above
        // Out high. The order of `k` is the order of the knobs above.
        v.out_lo = std::uint8_t(std::clamp(k[0], 0L, 127L));
        v.out_hi = std::uint8_t(std::clamp(k[1], 0L, 127L));
        v.lowest = std::uint8_t(std::clamp(k[2], 0L, 127L));
        v.range = std::uint8_t(std::clamp(k[3], 0L, 127L));
        v.random = std::uint8_t(std::clamp(k[4], 0L, 64L));
    });
    // Has no switch of its own: both boxes edit one record, and the switch in the first turns the
    // whole entry on or off.
    device::module(row, "CURVE", FX_ACCENT, 160, 178, [&](gui::Ui&, gui::Ui& b) {
        device::caption(b, "Drive and compand");
        device::dials(b, parent.with("vc"), FX_ACCENT, changed, finished,
                      {{"Drive", v.drive, whole_text, -64, 64, 0}, {"Compand", v.compand, whole_text, -64, 64, 0}});
    });
}

void editor_boxes(gui::Ui& body, gui::Id parent, model::MidiFxEntry& entry, bool& changed, bool& finished) {
    body.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        // The record is taken by reference, so the boxes edit the entry itself. The branches must
        // be `if constexpr`, since each call compiles for its own type only. A kind added to the
        // variant without a branch falls to `velocity_boxes` and fails to compile there, which
        // points to this place.
        std::visit(
            [&](auto& r) {
                using T = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<T, midifx::Arp>) arp_boxes(row, parent, r, entry.first, changed, finished);
                else if constexpr (std::is_same_v<T, midifx::Chord>) chord_box(row, parent, r, entry.first, changed, finished);
                else if constexpr (std::is_same_v<T, midifx::NoteLength>) length_box(row, parent, r, entry.first, changed, finished);
                else if constexpr (std::is_same_v<T, midifx::Pitch>) pitch_box(row, parent, r, entry.first, changed, finished);
                else if constexpr (std::is_same_v<T, midifx::Random>) random_box(row, parent, r, entry.first, changed, finished);
                else if constexpr (std::is_same_v<T, midifx::Scale>) scale_box(row, parent, r, entry.first, changed, finished);
                else velocity_boxes(row, parent, r, entry.first, changed, finished);
            },
            entry.second.effect);
    });
}

// A label in the strip's grey `level`; `size` 0 keeps the toolkit's default size.
void label(gui::Ui& ui, std::string_view text, int level, float size = 10.5f) {
    // The scope keeps the size and colour from leaking into the widgets that follow in the same
    // row.
    ui.scope([&](gui::Ui& c) {
        if (size > 0) c.style().text_size = size;
        c.style().text = device::shade(level);
        c.label(text);
    });
}

// The strip's menus: the panel's dark list, the lit entry in the accent.
gui::MenuLook menu_look(float width) {
    gui::MenuLook look;
    look.width = width;
    look.pad = 4;
    look.fill = device::shade(16);
    look.edge = device::shade(60);
    // Draws the whole entry itself: the highlight first, then the label over it, centred by its
    // measured height. The unnamed flags are not used, so they make no visible difference here.
    look.entry = [](gui::Ui& l, const gui::Rect& r, std::string_view label, bool lit, bool, bool) {
        const gui::Style& st = l.style();
        if (lit) l.painter().rect_filled(r, gui::Corners::same(st.rounding), FX_ACCENT.alpha(0.45f));
        const gui::Vec2 ts = l.text_size(label);
        l.text_at({r.min.x + st.button_padding.x, r.center().y - ts.y * 0.5f}, label, l.enabled() ? st.text : st.weak_text);
    };
    return look;
}

}  // namespace

// Runs the effect offline on a held C-E-G and collects the first 16 note-ons. Settings that only
// shift notes in time are overridden, so patterns are compared on one even grid. The result can be
// shorter or empty, which `pattern_view` shows as "no steps".
std::vector<std::uint8_t> arp_pattern(const midifx::Arp& arp) {
    // One state serves all blocks, as the position in the pattern has to carry over from one call
    // to the next.
    const std::unique_ptr<midifx::MidiFxState> state = midifx::MidiFxState::make(midifx::MidiFx(arp));
    midifx::Arp run = arp;
    run.swing = 0.5f;
    run.repeats = 0;
    run.div = midifx::Div::Sixteenth;
    run.feel = midifx::Feel::Straight;
    run.retrigger = midifx::Retrig::Off;
    run.sync = true;
    midi::EvList ev(512);
    std::vector<std::uint8_t> out;
    // At 120 beats a minute and 48000 samples a second a sixteenth lasts 6000 samples. 300 blocks
    // of 512 make 153600 samples, about 25 steps, which is room for 16 and still ends the loop
    // when the effect plays nothing.
    for (std::int64_t b = 0; out.size() <= 15 && b < 300; ++b) {
        ev.clear();
        // The chord goes in with the first block and is never released, so the arpeggio keeps
        // running through the later ones.
        if (b == 0)
            for (const std::uint8_t n : {60, 64, 67}) ev.push(midi::Ev{midi::NOTE_ON, n, 100, 0, 0.0f, 0});
        state->run(run, midifx::BlockTime{512 * b, 512, 120.0, 48000.0f, true}, ev, false);
        // The list that carried the input holds the effect's output after the run, hence the clear
        // at the start of each block.
        for (std::size_t i = 0; i < ev.size(); ++i)
            if (ev[i].kind == midi::NOTE_ON) out.push_back(ev[i].d1);
    }
    // The size is tested between blocks only. In the Chord style a block can add three notes to 15
    // and leave 18, so the surplus is cut.
    if (out.size() > 16) out.resize(16);
    return out;
}

std::string detail(const midifx::MidiFx& fx) {
    return std::visit(
        [](const auto& r) -> std::string {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, midifx::Arp>) {
                // Reads like "Up 1/8T ×2 hold", or "Up 8.0 Hz" without sync. The std::min calls
                // keep a value outside the enumeration from reading past the tables; it shows the
                // last name instead.
                std::string s = STYLES[std::min<std::size_t>(std::size_t(r.style), 11)];
                s += " ";
                s += r.sync ? std::string(DIVS[std::min<std::size_t>(std::size_t(r.div), 5)]) + FEEL_SUFFIX[std::min<std::size_t>(std::size_t(r.feel), 2)]
                            : printed("%.1f Hz", double(r.hz));
                if (r.steps > 1) s += " ×" + std::to_string(r.steps);
                if (r.hold) s += " hold";
                return s;
            } else if constexpr (std::is_same_v<T, midifx::Chord>) {
                std::string s;
                for (const auto& n : r.notes)
                    if (n.on) s += (s.empty() ? "" : " ") + printed("%+.0f", double(n.shift));
                // A major triad over the root reads "+4 +7". With no note on, the text would be
                // blank, so "off" stands in.
                return s.empty() ? "off" : s;
            } else if constexpr (std::is_same_v<T, midifx::NoteLength>) {
                // The mode is tested before sync, so a length from the played note reads "played
                // ×0.50" whatever the sync setting. Otherwise it is a division such as "1/4" or a
                // time such as "250 ms".
                std::string s = r.mode == midifx::LenMode::FromInput ? "played ×" + printed("%.2f", double(r.gate))
                                : r.sync ? std::string(DIVS[std::min<std::size_t>(std::size_t(r.div), 5)]) + FEEL_SUFFIX[std::min<std::size_t>(std::size_t(r.feel), 2)]
                                         : ms_text(r.ms);
                if (r.trigger == midifx::Trigger::NoteOff) s += " on release";
                return s;
            } else if constexpr (std::is_same_v<T, midifx::Pitch>) {
                return printed("%+.0f st", double(r.transpose));
            } else if constexpr (std::is_same_v<T, midifx::Random>) {
                return printed("%.0f", double(r.chance) * 100) + "% ×" + std::to_string(r.choices) + " " + std::to_string(r.scale);
            } else if constexpr (std::is_same_v<T, midifx::Scale>) {
                return std::string(KEYS[std::min<std::size_t>(r.key, 11)]) + " " + scale_name(r.scale);
            } else {
                return std::to_string(r.out_lo) + ".." + std::to_string(r.out_hi);
            }
        },
        fx.effect);
}

namespace {

// What the strip of a track remembers between frames.
struct Open {
    // Set the first time the track's strip is drawn, so the environment variable acts once and
    // does not reopen an editor the user has closed.
    bool known = false;
    // A position in the chain, not an identity: whatever reorders the chain has to adjust it.
    // Empty means that no editor is open.
    std::optional<std::size_t> entry;
    std::size_t menu = 0;  // the chip whose menu shows
};
gui::Id open_id(std::uint64_t track) { return gui::Id::root().with("midifx-sel").with(track); }

}  // namespace

// Looks without creating, so a track whose strip was not drawn yet gives an empty result. The
// position is not checked against the chain, which may have become shorter since; the caller has
// to do that.
std::optional<std::size_t> open_entry(const gui::Context& ctx, std::uint64_t track) {
    const Open* open = ctx.find<Open>(open_id(track));
    return open ? open->entry : std::nullopt;
}

void strip(app::App& a, gui::Ui& ui, std::uint64_t track) {
    const model::Track* t = a.project.track(track);
    if (!t) return;
    // All edits of this frame go to this copy. The track itself is only read here, and an
    // unfinished drawing pass cannot leave it half changed.
    std::vector<model::MidiFxEntry> chain = t->midi_fx;
    gui::Context& ctx = ui.ctx();
    Open& open = ctx.data<Open>(open_id(track));
    const gui::Id chip_menu = gui::Id::root().with("midifx-chip-menu").with(track);
    const gui::Id add_menu = gui::Id::root().with("midifx-add-menu").with(track);
    if (!open.known) {
        open.known = true;
        // the variable counts as set only when its value is readable text
        const char* v = std::getenv("TDL_MIDIFX");
        // Position 0 is set even if the chain is empty; the bounds check before the editor keeps
        // that harmless.
        if (v && json::valid_utf8(v)) open.entry = 0;
    }
    bool changed = false, finished = false;
    // Position and code of a menu choice: -1 left, 1 right, 2 on or off, 0 remove. It is only
    // noted here and carried out after the menus, so the chain does not change order while they
    // are using positions in it.
    std::optional<std::pair<std::size_t, int>> action;
    // Depends on the track but not on the entry, so controls of the same name share an id across
    // entries. That works because only one editor is drawn per strip.
    const gui::Id parent{track ^ 0x6D69646966780000ull};
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 6;
        label(row, "MIDI FX", 150);
        if (chain.empty()) label(row, "none: notes go straight to the instrument", 100);
        for (std::size_t i = 0; i < chain.size(); ++i) {
            if (i) label(row, ">", 100, 0);
            // An empty optional equals no position, so with nothing open no chip is marked.
            const bool is_open = open.entry == i;
            const std::string text = std::string(chain[i].second.display_name()) + "  ·  " + detail(chain[i].second);
            const gui::Vec2 sz = studio::measure(ctx, text, "proportional", 10.5f);
            const gui::Response chip = row.allocate(row.unique_id().with("midifx-chip").with(std::uint64_t(i)), {sz.x + 16, 22}, gui::Sense::Click);
            row.painter().rect_filled(chip.rect, gui::Corners::same(4), is_open ? FX_ACCENT : device::shade(40));
            // Being off comes first: a chip that is turned off keeps grey text even while its
            // editor is open.
            const Rgba ink = !chain[i].first ? device::shade(100) : is_open ? device::on_accent() : device::shade(222);
            studio::text(instrument_ui::panel_canvas(row), chip.rect.center(), {studio::HAlign::Center, studio::VAlign::Center}, text,
                         "proportional", 10.5f, ink);
            ctx.hover_text(chip, "Click to open or close; right-click to turn off, move or remove");
            if (chip.clicked) open.entry = is_open ? std::nullopt : std::optional<std::size_t>(i);
            // the chip's menu opens at the pointer
            if (chip.secondary_clicked) {
                // The menu stays up over later frames, when this chip's click is gone, so its
                // position has to be remembered.
                open.menu = i;
                // Without a pointer position the menu falls back to the chip's corner, passed
                // through the painter's transform as the button's rectangle is below.
                gui::open_menu(ctx, chip_menu, ctx.input().pointer.value_or(row.painter().transform().apply(chip.rect).min));
            }
        }
        // the add menu drops down under its button (a click on the button
        // while it shows is a press outside it, which closes it)
        const bool adding = gui::menu_is_open(ctx, add_menu);
        gui::Response add;
        row.scope([&](gui::Ui& c) {
            c.style().text_size = 10.5f;
            add = c.button("+ MIDI effect");
        });
        if (add.clicked && !adding) gui::open_menu_under(ctx, add_menu, row.painter().transform().apply(add.rect), false);
    });
    gui::menu(ui, chip_menu, menu_look(130), [&](gui::Menu& m) {
        const std::size_t i = open.menu;
        // The chain is read anew each frame and may have shrunk while the menu was up; a position
        // past its end closes the menu.
        if (i >= chain.size()) return m.close();
        if (m.item(chain[i].first ? "Turn off" : "Turn on")) action = std::pair{i, 2};
        // These conditions are what the swaps further down rely on: they do not check for a
        // neighbour, and i - 1 at position 0 would wrap to a huge index.
        if (m.item("Move left", i > 0)) action = std::pair{i, -1};
        if (m.item("Move right", i + 1 < chain.size())) action = std::pair{i, 1};
        if (m.item("Remove")) action = std::pair{i, 0};
    });
    gui::menu(ui, add_menu, menu_look(130), [&](gui::Menu& m) {
        for (std::size_t k = 0; k < midifx::kind_count; ++k)
            if (m.item(midifx::kind_display_names[k])) {
                chain.push_back({true, midifx::MidiFx(midifx::default_effect(k))});
                // The new effect goes to the end of the chain, switched on, and its editor opens
                // in this same frame.
                open.entry = chain.size() - 1;
                finished = true;
            }
    });
    if (action) {
        const auto [i, code] = *action;
        if (code == -1) {
            std::swap(chain[i - 1], chain[i]);
            // The selection goes with the moved entry, so its editor opens even if it was closed
            // or another one was open.
            open.entry = i - 1;
        } else if (code == 1) {
            std::swap(chain[i], chain[i + 1]);
            open.entry = i + 1;
        } else if (code == 2) {
            chain[i].first = !chain[i].first;
        } else {
            chain.erase(chain.begin() + std::ptrdiff_t(i));
            // Closes the editor whichever entry was removed, since the positions after it have
            // shifted by one.
            open.entry.reset();
        }
        finished = true;
    }
    // Comes after the action, so the position already fits the reordered chain. The check covers a
    // position left over from a longer chain.
    if (open.entry && *open.entry < chain.size()) {
        ui.add_space(4);
        model::MidiFxEntry& e = chain[*open.entry];
        std::string name = e.second.display_name();
        // The cast matters: toupper is undefined for negative values, which a plain char can hold
        // for bytes above 127.
        for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        const device::Header h{"M", name, "MIDI effect", FX_ACCENT, detail(e.second), {}};
        device::device(ui, h, [&](gui::Ui& body) { editor_boxes(body, parent, e, changed, finished); });
    }
    // A dragged knob sends the chain on each frame it changes, an idle frame sends nothing. The
    // chain is moved away here, so neither it nor a reference into it may be used afterwards.
    if (changed || finished) a.session.set_midi_fx_live(track, std::move(chain));
    // Must follow the call above, so that the last value is handed over before the gesture ends.
    if (finished) a.session.end_value_gesture();
}

}  // namespace midifx_ui
