/*
 * Draws the drum machine's panel and edits its KitParams in place, once per frame. The entry point
 * `padmora` first brings the kit and the selected pad into range, then lays out either the kit
 * browser or four module boxes that share one Frame. The boxes write straight into the kit and
 * report through `changed` while a value moves and `finished` when an edit ends. New buses, the
 * sample picker and kit loading or saving are only noted during the layout and carried out after
 * it. The selected pad and the page size are read at the start of the frame, so a click or a page
 * change shows fully in the next one.
 */
#include "ui/instruments/padmora/editor.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "json/json.hpp"
#include "instruments/padmora/kits.hpp"
#include "ui/instruments/library.hpp"
#include "ui/gui/menu.hpp"
#include "ui/instruments/sample_views.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/menu_rows.hpp"
#include "ui/kit/rows.hpp"

namespace instrument_ui {

namespace fs = std::filesystem;

namespace {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using studio::HAlign;
using studio::VAlign;

constexpr Rgba PADMORA{255, 120, 90, 255};
// One colour per semitone, picked by note % 12, so pads an octave apart match: notes 36 and 48
// both take the first entry.
constexpr std::array<theme::Rgb, 12> PAD_COLOURS{0xE25240, 0xEC8434, 0xE6BE3C, 0x9EC446, 0x54B868, 0x38B6A6,
                                                 0x40A0DE, 0x5670E4, 0x8C60E0, 0xC458D2, 0xE25496, 0x9696A0};

Rgba pad_colour(std::size_t note) { return theme::rgb(device::plain_theme(), PAD_COLOURS[note % 12]); }

// A pad being dragged onto another: its track and note.
struct PadDrag {
    // Carried along so that a grid showing another track ignores the drag; notes alone would match
    // on any track.
    std::uint64_t track = 0;
    std::size_t note = 0;
};

std::string display_name(const sampler::Pad& p, std::size_t note) { return p.name.empty() ? note_name(int(note)) : p.name; }

// A 22 x 18 key with a small triangle.
gui::Response arrow_button(gui::Ui& ui, gui::Id id, bool up, bool enabled) {
    // A disabled key still takes its space and can be hovered, so the row does not shift and the
    // caller's hover text still has a response to attach to.
    const gui::Response r = ui.allocate(id, {22, 18}, enabled ? gui::Sense::Click : gui::Sense::Hover);
    skin::key(panel_canvas(ui), r.rect, enabled && r.hovered, enabled && r.hovered);
    const Vec2 c = r.rect.center();
    const Rgba col = enabled ? device::KEY_PRINT : skin::alpha(device::KEY_PRINT, 70);
    // Both triangles list their corners in the same turning direction, which is why the second is
    // not simply the first with its signs flipped.
    if (up) ui.painter().convex({{c.x - 5, c.y + 2.4f}, {c.x + 5, c.y + 2.4f}, {c.x, c.y - 4}}, col);
    else ui.painter().convex({{c.x - 5, c.y - 2.4f}, {c.x, c.y + 4}, {c.x + 5, c.y - 2.4f}}, col);
    gui::Response out = r;
    // Callers test only `clicked`, so clearing it here is what stops a disabled arrow from paging.
    if (!enabled) out.clicked = out.pressed = false;
    return out;
}

// Paints one pad from back to front: surround, face, glow, sheen, selection ring, then the print.
// It only draws; the response `r` comes from the cell that pads_box allocated, and `level` is the
// pad's activity from 0 to 1.
void draw_pad(gui::Ui& ui, const app::App& a, const Rect& rect, const gui::Response& r, const sampler::Pad& pad, std::size_t note,
              bool selected, float level) {
    const gui::Painter& p = ui.painter();
    gui::Context& ctx = ui.ctx();
    const studio::Canvas cv = panel_canvas(ui);
    const Rgba colour = pad_colour(note);
    const bool loaded = pad.source.has_value();
    const bool pressed = r.hovered && ctx.input().down[0];
    const bool light = skin::current().light;
    p.rect_filled({rect.min - Vec2{2, 2}, rect.max + Vec2{2, 2}}, gui::Corners::same(7), Rgba{0, 0, 0, std::uint8_t(light ? 90 : 140)});
    const Rect face = pressed ? rect.shrink(1) : rect;
    skin::radial(p, ctx, face.center() + Vec2{0, 2}, 0.45f * face.width(), Rgba{0, 0, 0, std::uint8_t(pressed ? 40 : 90)}, Rgba{0, 0, 0, 0});
    // How strongly the pad's colour tints the face. Activity takes over once it beats the resting
    // tint: at level 0.1 it gives 0.085, more than a loaded pad's 0.06 but less than the selected
    // one's 0.12. An empty silent pad stays grey.
    const float h = std::max(0.85f * level, loaded ? (selected ? 0.12f : 0.06f) : 0.0f);
    const Rgba top0 = r.hovered ? Rgba{64, 64, 64, 255} : Rgba{56, 56, 56, 255};
    const Rgba top = theme::mix(top0, studio::lighten(colour, 0.25f), h);
    const Rgba bottom = theme::mix(Rgba{30, 30, 30, 255}, colour, 0.8f * h);
    skin::vgrad(p, face.shrink(0.5f), top, bottom);
    p.rect_stroke(face, gui::Corners::same(6), {3.0f, Rgba{0, 0, 0, 60}});
    if (level > 0) {
        // The cap comes before the cast because a float beyond 255 has no defined value as a byte.
        skin::radial(p, ctx, face.center(), 0.6f * face.width(), skin::alpha(studio::lighten(colour, 0.3f), std::uint8_t(std::min(110 * level, 255.0f))),
                     Rgba{0, 0, 0, 0});
        p.rect_stroke({face.min - Vec2{1.5f, 1.5f}, face.max + Vec2{1.5f, 1.5f}}, gui::Corners::same(7),
                      {2.0f, skin::alpha(colour, std::uint8_t(std::min(230 * level, 255.0f)))}, gui::StrokeKind::Outside);
    }
    const Rect sheen = face.shrink(2);
    skin::vgrad(p, {sheen.min, {sheen.max.x, sheen.min.y + 0.35f * face.height()}}, Rgba{255, 255, 255, 20}, Rgba{255, 255, 255, 0});
    if (selected)
        p.rect_stroke({face.min - Vec2{3, 3}, face.max + Vec2{3, 3}}, gui::Corners::same(8), {1.5f, skin::current().accent},
                      gui::StrokeKind::Outside);
    p.rect_filled({{face.min.x + 6, face.min.y + 4}, {face.max.x - 6, face.min.y + 6.5f}}, gui::Corners::same(1),
                  loaded ? studio::lighten(colour, 0.2f + 0.5f * level) : Rgba{0, 0, 0, 120});
    const std::string name = loaded ? (pad.name.empty() ? std::string("Sample") : pad.name) : std::string();
    // Cuts long names and the waveform at the pad's edge. The "+" of an empty pad goes through the
    // unclipped canvas instead.
    const gui::Painter clip = p.with_clip(face.shrink(4));
    const studio::Canvas cc{clip, ctx, device::plain_theme()};
    const Rgba name_col = loaded ? Rgba{228, 228, 228, 255} : Rgba{120, 120, 120, 255};
    // Full print needs 40 units of height. The 32-pad grid has it at 66; the 64-pad grid, at about
    // 31.6, gets name and note on a single line.
    if (face.height() >= 40) {
        studio::text(cc, {face.min.x + 7, face.min.y + 9}, {HAlign::Left, VAlign::Top}, name, "proportional", 10.5f, name_col);
        // A source may have no decoded audio yet, or a null entry; the pad is then drawn without
        // its waveform.
        if (loaded)
            if (auto it = a.project.decoded_audio.find(*pad.source); it != a.project.decoded_audio.end() && it->second)
                device::overview(p, {{face.min.x + 7, face.min.y + 22}, {face.max.x - 7, face.max.y - 16}}, *it->second,
                                 skin::alpha(studio::lighten(colour, 0.3f), std::uint8_t(110 + 100 * std::clamp(level, 0.0f, 1.0f))));
        studio::text(cc, {face.min.x + 7, face.max.y - 5}, {HAlign::Left, VAlign::Bottom}, note_name(int(note)), "monospace", 8,
                     Rgba{140, 140, 140, 255});
        // Group 0 means the pad belongs to no choke group.
        if (pad.choke)
            studio::text(cc, {face.max.x - 7, face.max.y - 5}, {HAlign::Right, VAlign::Bottom}, "C" + std::to_string(pad.choke),
                         "monospace", 8, studio::lighten(colour, 0.4f));
    } else {
        const float y = face.center().y + 1;
        studio::text(cc, {face.min.x + 7, y}, {HAlign::Left, VAlign::Center}, name, "proportional", 9.5f, name_col);
        studio::text(cc, {face.max.x - 6, y}, {HAlign::Right, VAlign::Center}, note_name(int(note)), "monospace", 8, Rgba{140, 140, 140, 255});
    }
    if (!loaded && r.hovered)
        studio::text(cv, face.center(), {HAlign::Center, VAlign::Center}, "+", "proportional", 18, Rgba{120, 120, 120, 255});
}

// Takes just the width of the text, and at least 18 units of height so that it centres on the same
// line as the arrow keys beside it.
void print_label(gui::Ui& ui, std::string_view text, float size, Rgba colour) {
    const Vec2 sz = studio::measure(ui.ctx(), text, "proportional", size);
    const Rect r = ui.allocate_space({sz.x, std::max(sz.y, 18.0f)});
    studio::text(panel_canvas(ui), {r.min.x, r.center().y}, {HAlign::Left, VAlign::Center}, text, "proportional", size, colour);
}
Rgba faint() { return skin::alpha(skin::current().faint_print, 170); }

// Buses a box asked for: one per pad named, each the pad's own channel, or
// (`send`) a bus the pad sends to besides its others.
struct NewBuses {
    std::vector<std::size_t> pads;
    bool send = false;
};

// What the boxes share during one pass. The references lead straight to the caller's kit and
// flags; the two optionals are requests that a box leaves for `padmora` to carry out once the
// layout is done.
struct Frame {
    app::App& a;
    sampler::KitParams& kit;
    std::uint64_t track;
    bool& changed;
    bool& finished;
    // The pad whose LOAD key was clicked in this frame.
    std::optional<std::size_t> pick_for;
    std::optional<NewBuses> buses;
};

// The buses asked for, made while the frame's edit runs, and the kit's
// sends to them: one undo step when the panel ends the edit.
void make_buses(Frame& f) {
    // The request is read without a check, so call this only when `f.buses` holds a value.
    const NewBuses& nb = *f.buses;
    for (const std::size_t n : nb.pads) {
        sampler::Pad& pad = f.kit.pads[n];
        const std::uint64_t bus =
            f.a.session.add_bus_live(nb.send ? device::menus::padmora_bus_name(pad.name, std::uint8_t(n)) : pad_display_name(pad, n));
        // Stays within four sends because the menu that asks for this is offered only while the
        // pad has fewer than four.
        if (nb.send) pad.sends.push_back({bus, 0, true});
        else own_channel(pad, bus);
    }
    f.finished = true;
}

// Shows one page of pads and handles paging, playing, dropping samples and dragging pads. `g` was
// made from the view size at the start of the frame, so a new size picked here changes the kit now
// but the grid's layout only in the next frame.
void pads_box(Frame& f, gui::Ui& head, gui::Ui& body, const PadGrid& g, std::size_t selected) {
    sampler::KitParams& kit = f.kit;
    // the page size in the header strip
    static const std::uint8_t VIEWS[] = {16, 32, 64};
    std::uint8_t view = kit.view;
    bool picked = false;
    device::segmented(head, device::key(f.track, "view"), view, std::span<const std::uint8_t>(VIEWS),
                      [](std::uint8_t v) { return std::to_string(v); }, nullptr, skin::current().accent, 108, picked);
    if (picked && view != g.view) {
        kit.view = view;
        // Needs the old base note: it is the reference from which the new page boundary is worked
        // out, so that the selected pad stays on the page.
        kit.base_note = base_for_view(selected, kit.base_note, view);
        f.finished = true;
    }
    const std::size_t first = kit.base_note, last = first + g.view - 1;
    // The highest note a page may start on, so that its last pad is at most 127: 112 for 16 pads,
    // 96 for 32, 64 for 64.
    const int highest = 128 - int(g.view);
    std::size_t loaded = 0, lower = 0, higher = 0;
    // Counts the whole kit, not just this page, so that the line beside the arrows tells of
    // samples that are paged out of sight.
    for (std::size_t n = 0; n < kit.pads.size(); ++n)
        if (kit.pads[n].source) {
            ++loaded;
            if (n < first) ++lower;
            if (n >= first + g.view) ++higher;
        }
    // Arrows and wheel both add to this one step, which is applied once further down. The pads
    // below still use `first`, so the page moves in the next frame.
    int step = 0;
    body.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 6;
        const gui::Response down = arrow_button(row, device::key(f.track, "kit-down"), false, first > 0);
        row.ctx().hover_text(down, "Lower " + std::to_string(g.view) + " pads");
        if (down.clicked) step = -int(g.view);
        print_label(row, note_name(int(first)) + " – " + note_name(int(last)), 11, skin::current().print);
        const gui::Response up = arrow_button(row, device::key(f.track, "kit-up"), true, int(first) < highest);
        row.ctx().hover_text(up, "Higher " + std::to_string(g.view) + " pads");
        if (up.clicked) step = int(g.view);
        std::string count = std::to_string(loaded) + " loaded";
        if (lower) count += " · " + std::to_string(lower) + " lower";
        if (higher) count += " · " + std::to_string(higher) + " higher";
        print_label(row, count, 9.5f, faint());
    });
    body.add_space(4 - 6);
    // the wheel pages by rows
    const Rect grid_area{body.cursor(), body.cursor() + Vec2{g.box_width() - 16, 288}};
    gui::Context& ctx = body.ctx();
    if (ctx.pointer_over(grid_area) && ctx.input().wheel.y != 0) {
        // The part of a wheel movement too small for a row is kept per track between frames, so
        // slow scrolling adds up. A rest of 70 with 8 columns moves two rows down in pitch (step
        // -16) and keeps 10.
        float& rest = ctx.data<float>(device::key(f.track, "kit-scroll"));
        rest += ctx.input().wheel.y * gui::Context::WHEEL_STEP;
        while (rest > 30) {
            rest -= 30;
            step -= int(g.columns);
        }
        while (rest < -30) {
            rest += 30;
            step += int(g.columns);
        }
    }
    if (step != 0) {
        // A step past either end stops at the edge: from base 104 with 16 pads, a step of 16 gives
        // 120 and is held to 112. If the selected pad falls off the page, corrected_pad picks
        // another in the next frame.
        kit.base_note = std::uint8_t(std::clamp(int(kit.base_note) + step, 0, highest));
        f.finished = true;
    }
    // activity
    engine::Shared& sh = *f.a.shared;
    // Names this track as the one to observe before the held bits and stamps are read. Relaxed
    // order is enough because the values only drive the picture; pad_level copes with a stamp that
    // is newer than the clock.
    sh.observed_track.store(f.track, std::memory_order_relaxed);
    const std::uint64_t clock = sh.rendered.load(std::memory_order_relaxed);
    const std::uint64_t held[2] = {sh.held[0].load(std::memory_order_relaxed), sh.held[1].load(std::memory_order_relaxed)};
    // At least 1, since pad_level divides by it.
    const float rate = float(std::max<std::uint32_t>(f.a.project.sample_rate, 1));
    bool animating = false;
    // a copy: a drag that starts or ends in this frame replaces the payload
    std::optional<PadDrag> drag;
    if (const PadDrag* held_pad = ctx.payload<PadDrag>()) drag = *held_pad;
    // Read afresh in each frame, so what counts is whether Ctrl is down at the moment of the drop,
    // not when the drag began.
    const bool copy = (ctx.input().mods & gui::Ctrl) != 0;
    body.style().spacing = {g.gap, g.gap};
    // Rows are drawn from the highest to the lowest, which puts the low notes at the bottom. With
    // 32 pads from note 36, the top row has r = 3 and starts at 36 + 3 * 8 = 60.
    for (std::size_t r = g.rows; r-- > 0;) {
        body.horizontal([&](gui::Ui& row) {
            row.style().spacing.x = g.gap;
            for (std::size_t i = 0; i < g.columns; ++i) {
                const std::size_t note = first + r * g.columns + i;
                // Needed in the frame where the view shrinks: going from 64 pads to 16 can set the
                // base to 112 while `g` still lays out 64 cells, which would run on to note 175.
                if (note >= kit.pads.size()) break;
                const gui::Response cell = row.allocate(device::key("pad-cell", f.track, note), {g.width, g.height}, gui::Sense::ClickAndDrag);
                // The 128 notes are spread over two 64-bit words: note 70 is bit 6 of the second
                // word.
                const bool is_held = (held[note / 64] >> (note % 64)) & 1u;
                const float level = pad_level(is_held, sh.note_stamps[note].load(std::memory_order_relaxed), clock, rate);
                if (level > 0) animating = true;
                draw_pad(row, f.a, cell.rect, cell, kit.pads[note], note, note == selected, level);
                if (cell.pressed || cell.drag_started) {
                    f.a.selected_pad = std::uint8_t(note);
                    // Only a press sounds the pad, while a drag start merely selects it. The
                    // matching release is sent at the end of `padmora`, not here.
                    if (cell.pressed) f.a.play_note(f.track, std::uint8_t(note), 110, true);
                }
                if (auto path = sample_drop(row, cell, f.track, std::uint8_t(note))) f.a.load_sample(*path, f.track, std::uint8_t(note));
                // An empty pad cannot be picked up, so a move never wipes its target with nothing.
                if (cell.drag_started && kit.pads[note].source) ctx.set_payload(PadDrag{f.track, note});
                if (drag && drag->track == f.track && drag->note != note && cell.hovered) {
                    row.painter().rect_stroke({cell.rect.min - Vec2{2, 2}, cell.rect.max + Vec2{2, 2}}, gui::Corners::same(6),
                                              {2.0f, theme::rgb(device::plain_theme(), device::plain_theme().accent)},
                                              gui::StrokeKind::Outside);
                    ctx.tooltip(padmora_drop_hint(copy, kit.pads, note));
                }
                // Dropping a pad on itself or on another track's grid does nothing. Otherwise the
                // selection follows the pad to its new place.
                if (auto got = ctx.released_payload<PadDrag>(cell); got && got->track == f.track && got->note != note) {
                    move_pad(kit.pads, got->note, note, copy);
                    f.a.selected_pad = std::uint8_t(note);
                    f.finished = true;
                }
            }
        });
    }
    // Hit fades need new frames without any input, so another is asked for while a pad still glows
    // or the transport plays. Without this a glow would freeze until the next input.
    if (animating || sh.playing.load(std::memory_order_relaxed)) ctx.request_repaint_after(0.03);
}

// Edits the selected pad: keys and toggles finish the edit at once, while the name field and the
// dials report `changed` as they go.
void pad_box(Frame& f, gui::Ui& head, gui::Ui& body, std::size_t note, Rgba accent) {
    sampler::Pad& pad = f.kit.pads[note];
    head.style().spacing.x = 4;
    if (small_key(head, "CLEAR", false, 46).clicked) {
        // Resets everything about the pad, including its name, sends, filter and choke group, not
        // just the sample. The reference stays valid, so the rest of the box draws the blank pad.
        pad = sampler::Pad{};
        f.finished = true;
    }
    if (small_key(head, "LOAD", false, 46).clicked) f.pick_for = note;
    if (device::toggle(head, device::key("rev", f.track, note), pad.reverse, "Reverse", accent, pad.source.has_value())) f.finished = true;
    const gui::TextResponse name = line_field(body, device::key("pad-name", f.track, note), pad.name, "Pad name", body.available().x, 11.5f);
    // Each keystroke is a live change, but the edit ends only when the field loses focus, so a
    // whole name becomes one edit.
    if (name.changed) f.changed = true;
    if (name.lost_focus) f.finished = true;
    const device::Screen s = device::screen(body, body.available().x, 64);
    const Rgba S = skin::current().screen;
    const studio::Canvas cv = panel_canvas(body);
    // Stays null when the pad has no sample, when its audio is not decoded, or when the entry is
    // empty; the screen then shows the drop hint.
    const model::Audio* audio = nullptr;
    if (pad.source)
        if (auto it = f.a.project.decoded_audio.find(*pad.source); it != f.a.project.decoded_audio.end()) audio = it->second.get();
    const Rect& R = s.rect;
    if (audio) {
        const gui::Painter& p = body.painter();
        device::overview(p, {{R.min.x + 2, R.min.y + 6}, {R.max.x - 2, R.max.y - 6}}, *audio, skin::alpha(S, 200));
        // Sample length in seconds, used to place the attack and decay times on the screen. The
        // rate is kept at 1 or more to avoid dividing by zero.
        const float L = float(audio->frames()) / float(std::max<std::uint32_t>(f.a.project.sample_rate, 1));
        const float w = R.width();
        // The start is a fraction of the sample, so it maps straight to the width; the part that
        // is skipped is dimmed.
        const float xs = R.min.x + w * std::clamp(pad.start, 0.0f, 1.0f);
        p.rect_filled({R.min, {xs, R.max.y}}, gui::Corners{}, Rgba{0, 0, 0, 150});
        // Attack is in seconds and is scaled by the sample's length: 0.5 s on a 2 s sample covers
        // a quarter of the width. The 0.001 floor guards against an empty sample.
        const float xa = xs + w * std::min(pad.attack / std::max(L, 0.001f), 1.0f);
        const Rgba line = skin::lerp(S, device::WHITE, 0.5f);
        if (pad.attack > 0) p.line({xs, R.max.y - 4}, {xa, R.min.y + 4}, {1.5f, line});
        // Same limit as decay_text: from 9.99 up the decay reads "Full", so no falling line is
        // drawn and nothing behind it is dimmed.
        if (pad.decay < 9.99f) {
            const float xd = std::min(xa + w * std::min(pad.decay / std::max(L, 0.001f), 1.0f), R.max.x);
            p.line({xa, R.min.y + 4}, {xd, R.max.y - 4}, {1.5f, line});
            p.rect_filled({{xd, R.min.y}, R.max}, gui::Corners{}, Rgba{0, 0, 0, 150});
        }
        if (pad.reverse)
            studio::text(cv, {R.max.x - 5, R.min.y + 3}, {HAlign::Right, VAlign::Top}, "REVERSED", "proportional", 8, skin::alpha(S, 170));
        char b[32];
        std::snprintf(b, sizeof b, "%.2f s", double(L));
        studio::text(cv, {R.min.x + 5, R.min.y + 3}, {HAlign::Left, VAlign::Top}, b, "proportional", 8, skin::alpha(S, 170));
    } else {
        studio::text(cv, R.center(), {HAlign::Center, VAlign::Center}, "Drop a sample here", "proportional", 11, skin::alpha(S, 200));
    }
    if (auto path = sample_drop(body, s.response, f.track, std::uint8_t(note))) f.a.load_sample(*path, f.track, std::uint8_t(note));
    // Whole semitones for the Sweep dial; the Tune dial shows tenths through pad_tune_text.
    auto tune = [](float v) {
        char b[32];
        std::snprintf(b, sizeof b, "%+.0f st", double(v));
        return std::string(b);
    };
    device::dials(body, device::key("pad", f.track, note), accent, f.changed, f.finished,
                  {{"Level", pad.gain_db, db, -36, 12, 0},
                   {"Pan", pad.pan, pan_text, -1, 1, 0},
                   {"Tune", pad.tune, pad_tune_text, -24, 24, 0},
                   {"Sweep", pad.sweep, tune, -24, 24, 0},
                   {"Attack", pad.attack, attack_text, 0, 1, 0},
                   {"Decay", pad.decay, decay_text, 0.02f, 10, 10, true}});
    // Measured before the row opens, so that the filter column is given the width of the whole box
    // rather than that of its own column.
    const float W = body.available().x;
    bool picked = false;
    body.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        row.vertical([&](gui::Ui& c) { padmora_filter_column(c, f.track, note, pad.filter, accent, W, picked); });
        row.vertical([&](gui::Ui& c) { padmora_choke_column(c, f.track, note, pad.choke, accent, picked); });
    });
    if (picked) f.finished = true;
    // With no filter chosen the Cutoff dial only changes its text to "off"; the stored cutoff is
    // kept for when a filter is picked again.
    const bool filtered = pad.filter != 0;
    // The key differs from that of the first dial row, so the two rows keep separate ids for the
    // same pad.
    device::dials(body, device::key("pad2", f.track, note), accent, f.changed, f.finished,
                  {{"Start", pad.start, pct, 0, 0.9f, 0},
                   {"Velocity", pad.vel, pct, 0, 1, 0.75f},
                   {"Cutoff", pad.cutoff, filtered ? device::Format(hz) : device::Format([](float) { return std::string("off"); }), 20,
                    20000, 1000, true},
                   {"Reso", pad.reso, pct, 0, 1, 0}});
}

// A send's level: a slider as wide as the area over -60 .. 6 dB, its value
// written on it. A press or a drag puts the level where the pointer is;
// `changed` while it moves, `finished` when the drag ends or a click set it.
void level_slider(gui::Ui& ui, gui::Id id, float& level_db, Rgba accent, bool& changed, bool& finished) {
    constexpr float LO = -60, HI = 6;
    const float width = ui.available().x;
    const gui::Response r = ui.allocate(id, {width, 18}, gui::Sense::ClickAndDrag);
    const auto& pointer = ui.ctx().input().pointer;
    // The pointer can be absent, and the width can shrink to zero in a narrow area; either would
    // break the division or the read below.
    if ((r.pressed || r.dragged) && pointer && width > 0) {
        const float x = ui.painter().transform().invert(*pointer).x;
        // Linear from edge to edge, so the middle gives -60 + 66 * 0.5 = -27 dB. The clamp holds
        // the level at the end when a drag runs past the slider.
        const float v = std::clamp(LO + (HI - LO) * (x - r.rect.min.x) / width, LO, HI);
        // Holding the pointer still reports no change.
        if (v != level_db) {
            level_db = v;
            changed = true;
        }
    }
    // A press without movement never starts a drag, so the click has to end the edit as well.
    if (r.drag_stopped || r.clicked) finished = true;
    if (r.hovered || r.dragged) ui.ctx().set_cursor(gui::Cursor::ResizeH);
    const gui::Painter& p = ui.painter();
    skin::well(panel_canvas(ui), r.rect, 3);
    // A stored level may lie outside the slider's range; the bar is held to the edges while the
    // text shows the true value.
    const float f = std::clamp((level_db - LO) / (HI - LO), 0.0f, 1.0f);
    const float at = r.rect.min.x + 1 + (r.rect.width() - 2) * f;
    if (at > r.rect.min.x + 2)
        p.rect_filled({r.rect.min + Vec2{1, 1}, {at, r.rect.max.y - 1}}, gui::Corners::same(2),
                      skin::alpha(accent, r.hovered || r.dragged ? 110 : 80));
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dB", double(level_db));
    studio::text(panel_canvas(ui), r.rect.center(), {HAlign::Center, VAlign::Center}, text, "monospace", 9.5f,
                 skin::lerp(skin::current().screen, device::WHITE, 0.6f));
}

// Lists the selected pad's sends and offers ways to add more. Anything that needs a new bus is
// left in `f.buses`, while picks of an existing bus change the pad at once.
void sends_box(Frame& f, gui::Ui& body, std::size_t note, Rgba accent) {
    sampler::Pad& pad = f.kit.pads[note];
    const auto& buses = f.a.project.buses;
    device::caption(body, "THIS PAD TO A BUS");
    if (device::toggle(body, device::key("main", f.track, note), pad.to_main, "Main out", accent)) f.finished = true;
    print_label(body, pad.to_main ? "heard through the track too" : "heard only through its sends", 9.5f, faint());
    body.add_space(4 - 6);
    // Removal waits until the loop is over, because erasing inside it would shift the entries that
    // the loop and its references are still using.
    std::optional<std::size_t> remove;
    for (std::size_t i = 0; i < pad.sends.size(); ++i) {
        sampler::PadSend& s = pad.sends[i];
        body.horizontal([&](gui::Ui& row) {
            row.style().spacing.x = 4;
            const float list_w = std::max(40.0f, row.available().x - 62);
            if (device::toggle(row, device::key(f.track, "son", note, i), s.on, "", accent)) f.finished = true;
            std::vector<std::string> names;
            // Starts one past the last bus, which stands for "not found" and makes the chooser
            // show its "(bus gone)" text.
            std::size_t at = buses.size();
            for (std::size_t b = 0; b < buses.size(); ++b) {
                names.push_back(buses[b].name);
                if (buses[b].id == s.bus) at = b;
            }
            // the send's bus from the project's buses; a bus since deleted says so
            if (const auto pick = device::chooser(row, device::key(f.track, "sbus", note, i), at, names, list_w, 20,
                                                  at < buses.size() ? std::string() : std::string("(bus gone)"))) {
                s.bus = buses[*pick].id;
                f.finished = true;
            }
            const gui::Response x = small_key(row, "×", false, 22);
            row.ctx().hover_text(x, "Remove this send");
            if (x.clicked) remove = i;
        });
        level_slider(body, device::key(f.track, "slev", note, i), s.level_db, accent, f.changed, f.finished);
    }
    if (remove) {
        pad.sends.erase(pad.sends.begin() + std::ptrdiff_t(*remove));
        f.finished = true;
    }
    if (pad.source) {
        // Offered only for a pad with a sample; the request's false flag sends it through
        // own_channel instead of adding a plain send.
        const gui::Response own = small_key(body, "OWN MIXER CHANNEL", false, body.available().x);
        body.ctx().hover_text(own, "A bus of its own for this pad, fed at full level, and the pad off the track's output: a separate channel in the mixer");
        if (own.clicked) f.buses = NewBuses{{note}, false};
    }
    // A pad has at most four sends, the same limit that own_channel keeps.
    if (pad.sends.size() < 4) {
        body.add_space(3 - 6);
        // "+ Send": a send to one of the project's buses (at -6 dB), or to a
        // new bus made for the pad (at 0 dB, made with the frame's edit)
        device::drop_down(
            body, device::key(f.track, "send-add", note), "+ Send", body.available().x,
            [&](gui::Menu& m) {
                if (buses.empty())
                    m.ui().scope([](gui::Ui& s) {
                        s.style().text_size = 10.5f;
                        s.weak("No buses yet");
                    });
                for (const auto& b : buses)
                    if (m.item(b.name)) {
                        pad.sends.push_back({b.id, -6.0f, true});
                        f.finished = true;
                    }
                m.ui().separator();
                if (m.item("New bus")) f.buses = NewBuses{{note}, true};
            },
            20, "A send from this pad to a bus of the mixer, or to a new bus");
    }
}

// Settings of the kit as a whole: its level, the reading quality, a bulk routing key and a summary
// of the choke groups.
void kit_box(Frame& f, gui::Ui& body, Rgba accent) {
    device::dials(body, device::key(f.track, "kit"), accent, f.changed, f.finished, {{"Kit level", f.kit.volume_db, db, -36, 12, 0}});
    device::caption(body, "READING");
    static const char* const Q[] = {"HERMITE", "SINC"};
    const std::size_t q = f.kit.quality;
    // A stored quality other than 0 or 1 lights neither choice and is left alone until one is
    // clicked.
    const auto pick = device::segmented_index(body, device::key(f.track, "kq"), q < 2 ? std::optional<std::size_t>(q) : std::nullopt, 2,
                                              [](std::size_t i) { return std::string(Q[i]); }, nullptr, accent, body.available().x);
    if (pick && *pick != q) {
        f.kit.quality = std::uint8_t(*pick);
        f.finished = true;
    }
    body.add_space(4 - 6);
    const gui::Response all = small_key(body, "PADS TO OWN CHANNELS", false, body.available().x);
    body.ctx().hover_text(all, "Every pad with a sample gets a bus of its own in the mixer (a multi-output kit)");
    if (all.clicked) {
        NewBuses nb;
        // Pads already off the main output are passed over. Since own_channel turns that output
        // off, a second click does not give the same pads a second bus.
        for (std::size_t n = 0; n < f.kit.pads.size(); ++n)
            if (f.kit.pads[n].source && f.kit.pads[n].to_main) nb.pads.push_back(n);
        f.a.status = std::to_string(nb.pads.size()) + " pads on their own mixer channels";
        if (!nb.pads.empty()) f.buses = std::move(nb);
    }
    body.add_space(6 - 6);
    device::caption(body, "CHOKE GROUPS");
    const auto lines = choke_lines(f.kit.pads);
    if (lines.empty()) print_label(body, "none", 10, faint());
    for (const auto& l : lines) print_label(body, l, 10, skin::current().print);
}

}  // namespace

std::string pad_display_name(const sampler::Pad& pad, std::size_t note) { return pad.name.empty() ? note_name(int(note)) : pad.name; }

// Puts the new bus first in the pad's sends at 0 dB and takes the pad off the track's output, so
// it is not heard twice. With sends A, B, C, D and bus X the result is X, A, B, C.
void own_channel(sampler::Pad& pad, std::uint64_t bus) {
    // Makes room before the insert: the last send is dropped so that the list never grows past
    // four.
    if (pad.sends.size() >= 4) pad.sends.pop_back();
    pad.sends.insert(pad.sends.begin(), sampler::PadSend{bus, 0, true});
    pad.to_main = false;
}

// Layout for a page of pads, built so that each taller grid still fits 288 units. A view size
// other than 32 or 64, including an unexpected stored one, gets PadGrid's default values.
PadGrid pad_grid(std::uint8_t view) {
    if (view == 32) return {32, 8, 4, 8, 74, 66};
    // Eight rows with seven gaps of 5 leave (288 - 35) / 8 = 31.625 per row.
    if (view == 64) return {64, 8, 8, 5, 74, (288 - 7 * 5) / 8.0f};
    return {};
}

// Finds the first note of a page of `view` pads that holds the selected one, on the page
// boundaries counted from `base`. Selected 70, base 36, view 32: the offset is 34 % 32 = 2, so the
// page starts at 68.
std::uint8_t base_for_view(std::size_t selected, std::size_t base, std::size_t view) {
    const long s = long(selected), b = long(base), v = long(view);
    // The remainder of a negative number is negative in C++, so it is shifted and taken again;
    // this matters when the selected pad lies below the base.
    const long r = (((s - b) % v) + v) % v;
    // The inner minimum keeps the start from going below 0: selected 3, base 36, view 64 gives an
    // offset of 31, cut to 3, so the page starts at 0. The clamp keeps the page's end within 127,
    // and the selected pad stays on it.
    return std::uint8_t(std::clamp(s - std::min(r, s), 0L, 128 - v));
}

// Keeps the selection on the visible page. A pad outside it gives way to the page's first loaded
// pad, or to its first pad if none is loaded: with base 36 and 16 pads, note 60 is outside 36..51.
std::size_t corrected_pad(const sampler::KitParams& kit, std::size_t selected, std::size_t view) {
    const std::size_t b = kit.base_note;
    if (selected >= b && selected < b + view) return selected;
    for (std::size_t n = b; n < std::min(kit.pads.size(), b + view); ++n)
        if (kit.pads[n].source) return n;
    return b;
}

// Brightness of a pad: full while held, then a straight fade over 0.35 s from the last hit. At
// 48000 frames per second, a hit 8400 frames back gives 1 - 8400 / 16800 = 0.5. A stamp of 0 means
// no hit.
float pad_level(bool held, std::uint64_t hit, std::uint64_t clock, float rate) {
    if (held) return 1;
    if (hit == 0) return 0;
    const std::uint64_t t = clock + 1;
    // The stamp can be ahead of the clock read earlier; the unsigned subtraction below would then
    // wrap to a huge number and show the pad dark.
    if (hit > t) return 1;
    return std::max(1.0f - float(double(t - hit) / (double(rate) * 0.35)), 0.0f);
}

// Overwrites the target with the whole pad, sends and choke group included. What the target held
// is lost rather than swapped back.
void move_pad(std::vector<sampler::Pad>& pads, std::size_t from, std::size_t to, bool copy) {
    // The equality test matters for a move: without it, a pad moved onto itself would be blanked
    // by the last step.
    if (from == to || from >= pads.size() || to >= pads.size()) return;
    pads[to] = pads[from];
    if (!copy) pads[from] = sampler::Pad{};
}

// Anything within 1 % of the middle reads "C"; otherwise the side follows the sign, so -0.25 reads
// "25 L".
std::string pan_text(float v) {
    if (std::abs(v) < 0.01f) return "C";
    char b[32];
    std::snprintf(b, sizeof b, "%.0f %s", double(std::abs(v) * 100), v < 0 ? "L" : "R");
    return b;
}
std::string pad_tune_text(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%+.1f st", double(v));
    return b;
}
// Below half a millisecond the attack reads as switched off.
std::string attack_text(float v) { return v < 0.0005f ? std::string("Off") : secs(v); }
// The dial ends at 10, and the limit just under it lets its top position read "Full". pad_box uses
// the same limit for its curve.
std::string decay_text(float v) { return v >= 9.99f ? std::string("Full") : secs(v); }

// One line per group from 1 to 8 that has members, such as "C1  Closed, Open". Pads without a
// sample are listed too if they carry a group, and groups without members are left out.
std::vector<std::string> choke_lines(std::span<const sampler::Pad> pads) {
    std::vector<std::string> out;
    for (std::uint8_t g = 1; g <= 8; ++g) {
        std::string members;
        for (std::size_t n = 0; n < pads.size(); ++n)
            if (pads[n].choke == g) members += (members.empty() ? "" : ", ") + display_name(pads[n], n);
        if (!members.empty()) out.push_back("C" + std::to_string(g) + "  " + members);
    }
    return out;
}

// Draws the panel and applies the frame's edits to `kit`. The steps after the layout rely on what
// the boxes and the header noted, so they must stay behind it.
void padmora(app::App& a, gui::Ui& ui, sampler::KitParams& kit, std::uint64_t track, bool& changed, bool& finished) {
    gui::Context& ctx = ui.ctx();
    // The boxes index pads by note without checking, so all 128 must exist before anything else
    // runs.
    if (kit.pads.size() < 128) kit.pads.resize(128);
    const PadGrid g = pad_grid(kit.view);
    // Corrects a stored base that would run the page past note 127. Like the resize above, this
    // does not report an edit.
    kit.base_note = std::uint8_t(std::min<std::size_t>(kit.base_note, 128 - g.view));
    // With no pad selected yet, the page's first pad is the candidate, and corrected_pad keeps it
    // since it is always on the page.
    const std::size_t selected = std::min<std::size_t>(corrected_pad(kit, a.selected_pad.value_or(kit.base_note), g.view), kit.pads.size() - 1);
    a.selected_pad = std::uint8_t(selected);
    const patchlib::Lib lib = patchlib::kits();
    const gui::Id browse_id = gui::Id::root().with("kit-browse").with(track);
    if (!ctx.find<bool>(browse_id)) {
        // the variable counts as set only when its value is readable text
        const char* v = std::getenv("TDL_LIBBROWSE");
        ctx.data<bool>(browse_id) = v && json::valid_utf8(v);
    }
    bool browse = ctx.data<bool>(browse_id);
    bool any_loaded = false;
    for (const auto& p : kit.pads) any_loaded = any_loaded || p.source.has_value();
    const std::string shown = !kit.name.empty() ? kit.name : any_loaded ? "Your kit" : "Empty kit";
    // Filled by the header bar or by a pick in the browser, and acted on only after the layout,
    // when no box is still drawing from the kit.
    LibAct act;
    Frame f{a, kit, track, changed, finished, std::nullopt, std::nullopt};
    const auto header = [&](gui::Ui& h) { act = lib_bar(h, track, lib, kit.kit, shown, false, browse, {}, "My kit"); };
    const device::Header h{"P", "PADMORA", "drum machine", PADMORA, {}, header};
    device::device(ui, h, [&](gui::Ui& body) {
        if (browse) {
            const LibPick pick = lib_browser(
                body, track, lib, kit.kit,
                [](const std::string& folder) {
                    // With an error code the removal does not throw when it fails; the list is
                    // read again either way, so it shows what is really on disk.
                    std::error_code ec;
                    fs::remove_all(folder, ec);
                    kit_presets::refresh();
                },
                1300, 362);
            if (pick.key) act = LibLoad{*pick.key};
            if (pick.close) browse = false;
            return;
        }
        // Width left of 1300 after the pad grid, the other boxes' minimum (304 + 160 + 160) and
        // three gaps of 8. It is shared half, quarter, quarter: a grid of 600 leaves 52, giving
        // 330, 173 and 173.
        const float rest = std::max(1300 - g.box_width() - 648, 0.0f);
        const Rgba pc = pad_colour(selected);
        std::string title = "PAD  " + note_name(int(selected));
        if (!kit.pads[selected].name.empty()) title += "  ·  " + kit.pads[selected].name;
        body.horizontal([&](gui::Ui& row) {
            row.style().spacing.x = 8;
            device::module(row, "PADS", PADMORA, g.box_width(), 362, [&](gui::Ui& hd, gui::Ui& b) { pads_box(f, hd, b, g, selected); });
            device::module(row, title, pc, 304 + rest / 2, 362, [&](gui::Ui& hd, gui::Ui& b) { pad_box(f, hd, b, selected, pc); });
            device::module(row, "SENDS", pc, 160 + rest / 4, 362, [&](gui::Ui&, gui::Ui& b) { sends_box(f, b, selected, pc); });
            device::module(row, "KIT", PADMORA, 160 + rest / 4, 362, [&](gui::Ui&, gui::Ui& b) { kit_box(f, b, PADMORA); });
        });
    });
    // Runs after the layout, so the bus list is not extended while the sends box and its menu are
    // going through it.
    if (f.buses) make_buses(f);
    if (f.pick_for) {
        // Tells the sample picker which pad the chosen file is for, and must be set before the
        // command that opens it.
        a.sample_target = {track, std::uint8_t(*f.pick_for)};
        a.edit(app::Edit::LoadSample);
    }
    ctx.data<bool>(browse_id) = browse;
    if (const auto* l = std::get_if<LibLoad>(&act)) {
        for (const auto& k : kit_presets::library()) {
            // A key that matches no kit in the library ends the loop without loading anything.
            if (patchlib::kit_key(k.category, k.name) != l->key) continue;
            // The load is given a copy, so the caller's kit is not the object handed over here.
            sampler::KitParams named = kit;
            app::kit_into(a, named, track, k);
            break;
        }
    } else if (const auto* s = std::get_if<LibSave>(&act)) {
        std::vector<kit_presets::SavePad> pads;
        for (std::size_t n = 0; n < kit.pads.size(); ++n) {
            const auto& p = kit.pads[n];
            if (!p.source) continue;
            const model::Source* src = a.project.source(*p.source);
            // A sample without a known file path cannot be saved with the kit. It is left out, and
            // the pad count in the status line covers only those that were passed on.
            if (!src || src->path.empty()) continue;
            pads.emplace_back(std::uint8_t(n), fs::path(src->path), p);
        }
        // The result holds either an error text or the folder of the saved kit.
        const auto saved = kit_presets::save_user_kit(s->name, pads);
        if (const auto* err = std::get_if<std::string>(&saved)) a.status = "Could not save the kit: " + *err;
        else {
            a.status = "Saved kit " + s->name + " (" + std::to_string(pads.size()) + " pads)";
            const fs::path& folder = std::get<fs::path>(saved);
            // Looks the new kit up by its folder to learn the category and name the library gave
            // it. The open kit then takes that key and name, so the header shows it as the loaded
            // one.
            for (const auto& k : kit_presets::library())
                if (k.folder == folder) {
                    kit.kit = patchlib::kit_key(k.category, k.name);
                    kit.name = k.name;
                    finished = true;
                }
        }
    }
    // a press on a pad sounds its note until the button comes up anywhere
    if (!ctx.input().down[0] && ctx.find<bool>(device::key(track, "pad-down")) && *ctx.find<bool>(device::key(track, "pad-down"))) {
        a.play_note(track, std::uint8_t(std::min<std::size_t>(selected, 127)), 0, false);
    }
    // Remembers the button for the next frame, where the test above compares it with the new state
    // to find the moment of release. Storing it before that test would hide the release.
    ctx.data<bool>(device::key(track, "pad-down")) = ctx.input().down[0];
}

}  // namespace instrument_ui
