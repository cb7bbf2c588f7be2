/*
 * Draws the sixteen controller screens, one per call. render takes a copy of the controller state
 * in a single short borrow and passes it to the function for that screen index, which reads the
 * project through the app and draws with a Pen. Indexes 1 to 12 are knob screens fed by
 * pot_target, desc, get and fmt_value, while the others show the section, the selected node, an
 * insert and the transport. Nothing here changes the project, and each function expects a canvas
 * that the caller has already cleared.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.hpp"
#include "controller/controller.hpp"
#include "fx/glimmerloom/params.hpp"

namespace wmc {

namespace {

// What the screens read of the controller state, copied in one borrow.
struct View {
    std::optional<std::size_t> menu;
    std::size_t section = 0;
    std::array<std::size_t, 9> page{};
    std::size_t layer = 0;
    std::optional<Overlay> overlay;
    std::array<PotState, 30> pots{};
    std::uint8_t knob_mode = 0;
};

// The borrow ends when the copy is returned, so drawing code may call helpers that borrow the
// state themselves. Drawing inside the borrow would abort on the first such helper.
View view() {
    return with_surf([](Surf& s) {
        return View{s.menu, s.section, s.page, s.layer, s.overlay, s.pots, s.knob_mode};
    });
}

// The canvas text helpers on one display.
struct Pen {
    WmcDisplay* d;
    std::int32_t width(std::string_view t) { return text_width(d, t); }
    void text(std::int32_t x, std::int32_t y, std::string_view t) { text_at(d, x, y, t); }
    void right(std::int32_t y, std::string_view t) { text_right(d, y, t); }
    void centred(std::int32_t y, std::string_view t) { text_centred(d, y, t); }
    std::string fit(std::string_view t, std::int32_t max) { return wmc::fit(d, t, max); }
    std::int32_t badge(std::int32_t right, std::int32_t y, std::string_view t, bool inverted) {
        return wmc::badge(d, right, y, t, inverted);
    }
};


// Builds a tempo map from the project on each call and converts the shared playhead position to
// beats, so tempo changes before the playhead are counted.
double current_beat(const app::App& a) {
    const auto& p = a.project;
    const tempo::Map map{p.tempo_map, double(p.sample_rate), p.bpm};
    return map.beat_at(double(a.shared->position.load()));
}

void screen0(const app::App& a, Pen& pen, const View& v) {
    const auto list = pages(a, v.section);
    const std::size_t n = list.size();
    // The stored page can lie past the end when the list has become shorter. Page 5 of a list of
    // three becomes k 2 and reads 3/3, and an empty list gives k 0 and reads 1/1.
    const std::size_t k = std::min(v.page[v.section], n == 0 ? 0 : n - 1);
    const char* name = SECTION_NAMES[v.section];
    wmc_font(pen.d, 6);
    if (pen.width(name) >= 95) wmc_font(pen.d, 5);
    pen.text(0, 13, name);
    wmc_font(pen.d, 2);
    pen.text(0, 24, pen.fit(k < n ? list[k].title : std::string(), 92));
    wmc_font(pen.d, 1);
    pen.right(7, std::to_string(k + 1) + "/" + std::to_string(std::max<std::size_t>(n, 1)));
    // One cell per section at a pitch of 14, so the last spans 114 to 123. The chosen cell starts
    // one row higher and ends on the same bottom row as the frames.
    for (std::int32_t j = 0; j < 9; ++j) {
        const std::int32_t x = 2 + 14 * j;
        if (std::size_t(j) == v.section) wmc_box(pen.d, x, 28, 10, 4);
        else wmc_frame(pen.d, x, 29, 10, 3);
    }
    // Page dots are aligned to the right and stop at eight, so later pages keep the eighth dot
    // marked. With three pages and k 1 the box starts at 120 and the single pixels sit at 117 and
    // 125.
    if (n >= 2) {
        const std::int32_t d = std::int32_t(std::min<std::size_t>(n, 8));
        const std::int32_t c = std::min<std::int32_t>(std::int32_t(k), d - 1);
        for (std::int32_t i = 0; i < d; ++i) {
            if (i == c) wmc_box(pen.d, 128 - 4 * d + 4 * c, 16, 3, 3);
            else wmc_pixel(pen.d, 129 - 4 * d + 4 * i, 17);
        }
    }
}

void screen13(const app::App& a, Pen& pen) {
    const model::Node n = sel_node(a);
    const auto all = all_nodes(a);
    const auto it = std::find(all.begin(), all.end(), n);
    // A node that is not in the list reads as the first position. The list always holds the
    // master, so the total is at least 1.
    const std::size_t i = it == all.end() ? 0 : std::size_t(it - all.begin());
    wmc_font(pen.d, 1);
    pen.text(0, 7, std::holds_alternative<model::NodeTrack>(n) ? "TRACK"
                   : std::holds_alternative<model::NodeBus>(n) ? "BUS"
                                                                : "MASTER");
    pen.right(7, std::to_string(i + 1) + "/" + std::to_string(all.size()));
    const std::string name = node_name(a, n);
    wmc_font(pen.d, 5);
    if (pen.width(name) > 128) wmc_font(pen.d, 4);
    pen.text(0, 22, pen.fit(name, 128));
    wmc_font(pen.d, 0);
    const auto* ch = a.project.channel(n);
    // Badges are laid from right to left, each starting where the one before it ended. Without the
    // track's R badge, S and M move to the right edge.
    std::int32_t right = 128;
    std::string source = "Output";
    if (const auto* t = std::get_if<model::NodeTrack>(&n)) {
        const auto* tr = a.project.track(t->value);
        right = pen.badge(right, 25, "R", tr && tr->arm);
        source = tr && tr->instrument ? tr->instrument->name() : "Audio";
    } else if (std::holds_alternative<model::NodeBus>(n)) {
        source = "Bus";
    }
    right = pen.badge(right, 25, "S", ch && ch->solo);
    right = pen.badge(right, 25, "M", ch && ch->mute);
    // `right` is the last badge's left edge minus 2.
    pen.text(0, 31, pen.fit(source, right + 2 - 4));
}

void screen14(const app::App& a, Pen& pen, const View& v) {
    // Section 8 works on the master whatever is selected, the same choice button_12 makes, so the
    // screen and the button agree on the channel.
    const model::Node n = v.section == 8 ? model::Node{model::NodeMaster{}} : sel_node(a);
    const auto* ch = a.project.channel(n);
    if (!ch) return;
    wmc_font(pen.d, 1);
    pen.text(0, 7, "INSERT");
    if (ch->inserts.empty()) {
        wmc_font(pen.d, 2);
        pen.text(0, 22, "No inserts");
        return;
    }
    // Falls back to the first insert when the shown one is not on this channel. insert_of follows
    // the same rule, so the insert named here is the one that button_12 switches.
    std::size_t j = 0;
    if (a.shown_insert)
        for (std::size_t k = 0; k < ch->inserts.size(); ++k)
            if (ch->inserts[k].id == *a.shown_insert) j = k;
    const auto& slot = ch->inserts[j];
    pen.right(7, std::to_string(j + 1) + "/" + std::to_string(ch->inserts.size()));
    wmc_font(pen.d, 5);
    pen.text(0, 22, pen.fit(std::string(slot.fx.name()), 128));
    wmc_font(pen.d, 0);
    const std::int32_t left = pen.badge(128, 25, slot.on ? "ON" : "OFF", slot.on);
    // Shows the part after the last slash: Bass/Warm reads Warm, and a name without a slash is
    // shown whole.
    const auto slash = slot.preset.rfind('/');
    const std::string preset = slash == std::string::npos ? slot.preset : slot.preset.substr(slash + 1);
    pen.text(0, 31, pen.fit(preset, left + 2 - 4));
}

// Draws one knob's label, value text and position. The index is both the screen number and the pot
// slot, and slots from 9 up carry the name of the current layer.
void knob_screen(const app::App& a, Pen& pen, std::size_t i, const View& v) {
    const std::string label = i >= 9 ? LAYER_NAMES[std::min<std::size_t>(v.layer, 3)] : "";
    const auto t = pot_target(a, i);
    const auto d = t ? desc(a, *t) : std::nullopt;
    const auto value = t && d ? get(a, *t) : std::nullopt;
    // An unassigned knob, or one whose track, insert or parameter has gone, gets a short dash in
    // place of a value.
    if (!t || !d || !value) {
        wmc_font(pen.d, 1);
        pen.text(0, 7, label);
        wmc_hline(pen.d, 54, 18, 20);
        return;
    }
    const float x = *value;
    wmc_font(pen.d, 2);
    pen.text(0, 8, pen.fit(d->label, 74));
    wmc_font(pen.d, 1);
    pen.right(7, pen.fit(label.empty() ? d->owner : label, 52));
    const std::string text = fmt_value(d->unit.kind, d->unit.number, a, x);
    wmc_font(pen.d, 5);
    if (pen.width(text) > 128) wmc_font(pen.d, 4);
    pen.text(0, 24, pen.fit(text, 128));

    // The knob's position from 0 to 1, which the cells, the bar and the pickup marker below all
    // share.
    float f = 0;
    std::size_t cells = 0;  // 0: a bar
    // Turns a choice number into a position: choice 2 of 5 gives 2 / 4 = 0.5. Fewer than two
    // choices give 0, which avoids dividing by zero.
    const auto index = [&](std::size_t c) {
        return c >= 2 ? std::clamp(x / float(c - 1), 0.0f, 1.0f) : 0.0f;
    };
    switch (d->unit.kind) {
        case UnitKind::OnOff: f = x < 0.5f ? 0.0f : 1.0f, cells = 2; break;
        case UnitKind::LivePatch: cells = d->unit.count, f = index(cells); break;
        case UnitKind::GlxChoice:
            cells = d->unit.number < glimmerloom::PARAMS.size() ? glimmerloom::PARAMS[d->unit.number].texts.size() : 0;
            f = index(cells);
            break;
        default:
            // Logarithmic ranges are placed by ratio, so 632 Hz in 20 to 20000 lands near 0.5. The
            // low end must be above zero, and raising x to it keeps the logarithm from going
            // negative. The linear case guards against a range of zero width.
            if (d->log && d->lo > 0) f = std::log(std::max(x, d->lo) / d->lo) / std::log(d->hi / d->lo);
            else f = (x - d->lo) / std::max(d->hi - d->lo, 1e-9f);
            // A value can lie outside its described range, such as a tempo of 300 on a knob
            // described as 40 to 220; the bar then simply stays full.
            f = std::clamp(f, 0.0f, 1.0f);
            break;
    }
    // More than sixteen choices would leave cells too narrow to read, so they use the bar with the
    // same position.
    if (cells >= 1 && cells <= 16) {
        // Each cell takes its width plus a gap of 2. Four choices give width 30 and starts at 1,
        // 33, 65 and 97.
        const std::int32_t n = std::int32_t(cells), w = (128 - 2 * n) / n, stepx = w + 2;
        // Undoes the division in index: position 0.5 among five choices is cell 2 again.
        const std::int32_t chosen = std::int32_t(std::round(f * float(n - 1)));
        for (std::int32_t j = 0; j < n; ++j) {
            const std::int32_t cx = 1 + j * stepx;
            if (j == chosen) wmc_box(pen.d, cx, 27, w, 5);
            else wmc_frame(pen.d, cx, 28, w, 3);
        }
    } else {
        wmc_frame(pen.d, 0, 27, 128, 5);
        // The fill has 124 pixels inside the frame, starting at x 2, so the centre line at 64
        // matches b 62.
        const std::int32_t b = std::int32_t(std::round(f * 124));
        // Pan and other ranges that straddle zero fill outward from the middle. Decibel values are
        // excluded, so an EQ gain of -24 to 24 still fills from the left.
        const bool centred = d->unit.kind == UnitKind::Pan || (d->unit.kind != UnitKind::Db && d->lo < 0 && d->hi > 0);
        if (centred) {
            wmc_vline(pen.d, 64, 27, 5);
            if (b > 61) wmc_box(pen.d, 64, 29, b - 61, 1);
            else wmc_box(pen.d, b + 2, 29, 62 - b, 1);
        } else if (b > 0) {
            wmc_box(pen.d, 2, 29, b, 1);
        }
    }
    // Marks where the physical knob stands while it has not picked up the value. In mode 2 the
    // marker shows regardless of distance; otherwise it needs a gap of more than one and a half of
    // the 127 knob steps.
    const PotState& ps = v.pots[i];
    if (ps.target && ps.last_raw >= 0 && !ps.picked_up) {
        const float k = float(ps.last_raw) / 127.0f;
        if (v.knob_mode == 2 || std::fabs(k - f) > 1.5f / 127.0f) {
            // The drawing colour is put back to 1 afterwards, as later drawing on this display
            // relies on it.
            wmc_color(pen.d, 2);
            wmc_box(pen.d, std::int32_t(std::round(k * 125)), 26, 3, 6);
            wmc_color(pen.d, 1);
        }
    }
}

void screen15(const app::App& a, Pen& pen, const View& v) {
    const auto& p = a.project;
    wmc_font(pen.d, 0);
    pen.text(0, 5, "STUDIO PRO");
    std::int32_t right = 128;
    if (a.recording) right = pen.badge(right, 0, "REC", true);
    if (p.loop_on) right = pen.badge(right, 0, "LOOP", false);
    if (p.metronome) right = pen.badge(right, 0, "CLICK", false);
    wmc_font(pen.d, 1);
    pen.text(0, 14, pen.fit(p.name.empty() ? "Untitled" : p.name, 80));
    char bpm[32];
    std::snprintf(bpm, sizeof bpm, "%.2f BPM", tempo_now(a));
    pen.right(14, bpm);

    if (v.menu) {
        const auto items = menu_items();
        const std::size_t c = *v.menu;
        // Scrolls a window of four rows so the cursor stays visible and no rows are left blank at
        // the end. With six items and the cursor on 4, the first row is item 1 and the cursor sits
        // in the last row.
        const std::size_t f = std::min(c >= 3 ? c - 3 : 0, items.size() >= 4 ? items.size() - 4 : 0);
        wmc_font(pen.d, 2);
        for (std::size_t r = 0; r < 4 && f + r < items.size(); ++r) {
            const std::int32_t y = std::int32_t(r) * 11;
            if (f + r == c) {
                wmc_box(pen.d, 0, 19 + y, 128, 11);
                // The text is drawn in colour 0 to stand out from the filled row, then the colour
                // returns to 1 for the next rows.
                wmc_color(pen.d, 0);
                pen.text(3, 28 + y, items[f + r]);
                wmc_color(pen.d, 1);
            } else {
                pen.text(3, 28 + y, items[f + r]);
            }
        }
        return;
    }
    // The menu has already returned, so it hides an overlay. An overlay stamped later than the
    // clock now reads counts as age zero, and the 1.7 seconds match the window tick uses for
    // l.big_screen_first.
    if (v.overlay && std::max(0.0, now() - v.overlay->at) < 1.7) {
        wmc_font(pen.d, 6);
        pen.centred(36, pen.fit(v.overlay->title, 126));
        wmc_font(pen.d, 2);
        pen.centred(52, pen.fit(v.overlay->text, 126));
        return;
    }
    const double beat = current_beat(a);
    // At least one beat per bar, so the division and fmod below never see zero.
    const double per = std::max<double>(p.beats_per_bar, 1);
    // Bars and beats count from 1: beat 9.5 with four beats per bar is bar 3, beat 2, shown as
    // 3.2.
    const long long bar = static_cast<long long>(std::floor(beat / per)) + 1;
    const long long in_bar = static_cast<long long>(std::floor(std::fmod(beat, per))) + 1;
    wmc_font(pen.d, 9);
    pen.text(18, 44, std::to_string(bar) + "." + std::to_string(in_bar));
    if (a.shared->playing.load()) wmc_triangle(pen.d, 2, 25, 2, 41, 13, 33);
    else wmc_box(pen.d, 2, 26, 12, 14);
    if (a.recording) wmc_disc(pen.d, 122, 33, 5);
    wmc_font(pen.d, 1);
    pen.text(0, 55, pen.fit(node_name(a, sel_node(a)), 126));
    wmc_hline(pen.d, 0, 63, 128);
    const std::int64_t pos = a.shared->position.load();
    // The progress strip spans the loop when it is on and not empty, and otherwise runs from zero
    // to the end of the last clip.
    std::int64_t start = 0, length = 0;
    if (p.loop_on && p.loop_end > p.loop_start) {
        start = p.loop_start;
        length = p.loop_end - p.loop_start;
    } else {
        for (const auto& t : p.tracks)
            for (const auto& c : t.clips) length = std::max(length, c.start + c.len);
    }
    // A length of at least 1 covers a project without clips, and the clamp covers a playhead
    // outside the span. A loop from 1000 to 5000 with the playhead at 2000 gives 0.25, or 32
    // pixels.
    const double f = std::clamp(double(pos - start) / double(std::max<std::int64_t>(length, 1)), 0.0, 1.0);
    const std::int32_t w = std::int32_t(std::round(128 * f));
    if (w > 0) wmc_box(pen.d, 0, 60, w, 3);
}

}  // namespace

// Does nothing for a null display and draws nothing for an index above 15. The state is copied
// afresh for each screen.
void render(const app::App& a, std::size_t screen, WmcDisplay* d, std::uint32_t) {
    if (!d) return;
    Pen pen{d};
    const View v = view();
    if (screen == 0) screen0(a, pen, v);
    else if (screen >= 1 && screen <= 12) knob_screen(a, pen, screen, v);
    else if (screen == 13) screen13(a, pen);
    else if (screen == 14) screen14(a, pen, v);
    else if (screen == 15) screen15(a, pen, v);
}

}  // namespace wmc
