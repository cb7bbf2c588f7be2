/*
 * Draws rows of small controls for an editor's panel and writes what the user does straight into
 * the values passed by reference. The captioned columns wrap rows of keys, and the keys go through
 * small_key, which pairs a click area with the face painted by small_key_face. An edit in progress
 * raises `changed` and a completed one raises `finished`; callers own both flags. The A/B
 * comparison is the state that links several calls: ab_keys fills the two versions, and morph_knob
 * blends them once both exist. Undo and redo act on nothing here and only leave a request in the
 * context.
 */
#include "ui/kit/ferrovox_rows.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "instruments/ferrovox/mod.hpp"
#include "instruments/ferrovox/patches.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/rows.hpp"

namespace instrument_ui {

namespace {

constexpr gui::Rgba PINK{0xFF, 0x5C, 0xAA, 255};
constexpr gui::Rgba SILVER{0xE6, 0xE6, 0xF0, 255};

// A column's caption: 8.5 points in the dim text colour.
void column_caption(gui::Ui& ui, std::string_view text) {
    ui.scope([&](gui::Ui& c) {
        c.style().text_size = 8.5f;
        c.style().text = device::dim_text();
        c.label(text);
    });
}

}  // namespace

// A free rate of 5 Hz gives 2.5, which rounds to 3 cycles; a synced division of half a beat gives
// 2. The cap comes before the rounding, so even an infinite count ends at 4, and anything below 1
// shows one full cycle.
float lfo_cycles(const synth::Lfo& lfo) {
    const double c = lfo.sync ? 1.0 / synth::lfo_div(lfo.div).beats : double(lfo.rate) / 2.0;
    return c >= 1.0 ? float(std::round(std::min(c, 4.0))) : 1.0f;  // a rate that is no number shows one cycle
}

// The label is part of the widget id, which keeps keys with different captions in one row apart.
gui::Response small_key(gui::Ui& ui, std::string_view label, bool lit, float width) {
    const gui::Response r = ui.allocate(ui.unique_id().with("small-key").with(label), {width, 18.0f}, gui::Sense::Click);
    small_key_face(ui, r, label, lit);
    return r;
}

void small_key_face(gui::Ui& ui, const gui::Response& r, std::string_view label, bool lit) {
    const studio::Canvas cv{ui.painter(), ui.ctx(), device::plain_theme()};
    // A disabled key shows neither the hover look nor the hand cursor, even with the pointer over
    // it.
    const bool hot = r.hovered && r.enabled;
    if (skin::ON) {
        skin::key(cv, r.rect, lit, hot);
        // a lit key reads as pressed: white caption, 1.5 points lower
        studio::text(cv, r.rect.center() + gui::Vec2{0, lit ? 1.5f : 0.0f}, {studio::HAlign::Center, studio::VAlign::Center},
                     label, "proportional", 8.5f, lit ? device::WHITE : device::KEY_PRINT);
    } else {
        ui.painter().rect_filled(r.rect, gui::Corners::same(4), lit ? ui.style().accent : hot ? device::shade(56) : device::shade(46));
        studio::text(cv, r.rect.center(), {studio::HAlign::Center, studio::VAlign::Center}, label, "proportional", 9.5f,
                     lit ? device::on_accent() : hot ? device::bright_text() : device::text());
    }
    if (hot) ui.ctx().set_cursor(gui::Cursor::Hand);
}

// The editor number is part of the id, so editors that share a context keep separate comparisons.
// The result is a reference, and callers change the kept state through it.
AbState& ab_state(gui::Context& ctx, std::uint64_t editor) {
    return ctx.data<AbState>(gui::Id::root().with("fvx-ab").with(editor));
}

// The version on show lives in `live`, and its stored copy may be older until a switch, a morph or
// the like saves it. Each switch therefore stores `live` into the version being left before
// loading the other one. Pressing the key of the version already on show does nothing.
void ab_keys(gui::Ui& ui, AbState& ab, synth::SynthParams& live, bool& finished) {
    ui.style().spacing.x = 3;
    const gui::Response a = small_key(ui, "A", !ab.b_active, 30);
    ui.ctx().hover_text(a, "Version A");
    const gui::Response b = small_key(ui, "B", ab.b_active, 30);
    ui.ctx().hover_text(b, "Version B: starts as a copy of A, then edit it and switch back and forth");
    if (a.clicked && ab.b_active) {
        // Saving B has to come first, because the next step overwrites `live` with A.
        ab.b = live;
        if (ab.a) {
            live = *ab.a;
            finished = true;
        }
        ab.b_active = false;
    }
    if (b.clicked && !ab.b_active) {
        ab.a = live;
        // On the first press there is no B yet, so `live` stays as it is and the next line makes B
        // a copy of A. On later presses the stored B is loaded.
        if (ab.b) live = *ab.b;
        ab.b = live;
        ab.b_active = true;
        finished = true;
    }
    // COPY takes the sound on show, including edits not yet stored, and puts it in the other slot.
    // `live` does not change, so `finished` is not raised. Used before B was ever pressed, it
    // fills only `b`, and the Morph knob stays faded until a press of B stores A too.
    const gui::Response copy = small_key(ui, "COPY", false, 40);
    ui.ctx().hover_text(copy, ab.b_active ? "Copy B over A" : "Copy A over B");
    if (copy.clicked) {
        if (ab.b_active) ab.a = live;
        else ab.b = live;
    }
}

void compare_column(gui::Ui& ui, AbState& ab, synth::SynthParams& live, bool& finished) {
    column_caption(ui, "COMPARE");
    ui.horizontal([&](gui::Ui& row) { ab_keys(row, ab, live, finished); });
}

std::string morph_text(float v) { return "A " + std::to_string(std::lround(double(v) * 100.0)) + " B"; }

// Each turn blends the two stored versions afresh instead of blending the previous result again,
// so turning back and forth does not pile up changes. `ab.morphed` remembers the last blend to
// tell a sound the knob made from one the user has edited since.
void morph_knob(gui::Ui& ui, AbState& ab, std::uint64_t editor, synth::SynthParams& live, bool& changed, bool& finished) {
    // Read once before drawing; the dereferences of both versions below depend on it.
    const bool both = ab.a && ab.b;
    const gui::Vec2 from = ui.cursor();
    ui.scope([&](gui::Ui& s) {
        s.disabled(!both, [&](gui::Ui& in) {
            bool moved = false, done = false;
            device::dials(in, device::key(editor, "morph"), SILVER, moved, done,
                          {{"Morph", ab.morph, morph_text, 0, 1, 0}});
            if ((moved || done) && both) {
                // an edit made since the last turn belongs to the version on show
                if (!ab.morphed || !(live == *ab.morphed)) {
                    // With A on show and a filter edited by hand, for example, `live` no longer
                    // equals the last blend, so A takes over the edited sound before the blend.
                    // While the knob keeps turning, the two are equal and the stored versions stay
                    // untouched.
                    if (ab.b_active) ab.b = live;
                    else ab.a = live;
                }
                live = fvx_patches::morph(*ab.a, *ab.b, ab.morph);
                // Must be stored after the blend; otherwise the next turn would take the blend for
                // a hand edit and overwrite the version on show.
                ab.morphed = live;
                if (moved) changed = true;
                if (done) finished = true;
            }
        });
    });
    if (!both) {
        // why the knob does not turn
        const gui::Rect area{from, {ui.min_rect().max.x, ui.min_rect().max.y}};
        // The area runs from the cursor before the knob to the extent reached after it, so it is
        // known only once the knob has been laid out.
        const gui::Response r = ui.interact(gui::Id{editor}.with("morph-why"), area, gui::Sense::Hover);
        ui.ctx().hover_text(r, "Make a version B first (press B), then morph between them");
    }
}

void new_ideas_column(gui::Ui& ui, const std::function<void(gui::Ui&)>& keys) {
    column_caption(ui, "NEW IDEAS");
    ui.horizontal([&](gui::Ui& row) {
        // An empty function is allowed and leaves the row blank under its caption.
        if (keys) keys(row);
    });
}

// The id holds no editor number, so a context has one request slot, and a newer request replaces
// one not yet read.
gui::Id undo_request_id() { return gui::Id::root().with("fvx-undo-request"); }

void undo_redo_keys(gui::Ui& ui) {
    ui.style().spacing.x = 3;
    const gui::Response u = small_key(ui, "UNDO", false, 44);
    ui.ctx().hover_text(u, "Undo (Ctrl+Z)");
    if (u.clicked) ui.ctx().data<std::int8_t>(undo_request_id()) = 1;
    const gui::Response r = small_key(ui, "REDO", false, 44);
    ui.ctx().hover_text(r, "Redo (Shift+Ctrl+Z)");
    if (r.clicked) ui.ctx().data<std::int8_t>(undo_request_id()) = -1;
}

void history_column(gui::Ui& ui) {
    column_caption(ui, "HISTORY");
    ui.horizontal([&](gui::Ui& row) { undo_redo_keys(row); });
}

void quality_column(gui::Ui& ui, std::uint64_t editor, std::uint8_t& quality, bool& finished) {
    static const std::uint8_t opts[] = {0, 1, 2};
    const gui::Vec2 from = ui.cursor();
    column_caption(ui, "OVERSAMPLING");
    device::segmented(ui, device::key(editor, "quality"), quality, std::span<const std::uint8_t>(opts),
                      [](std::uint8_t q) { return q == 0 ? "ECO" : q == 1 ? "2\xC3\x97" : "4\xC3\x97"; }, nullptr, SILVER,
                      132, finished);
    // what each choice costs, over the whole column
    const gui::Response r = ui.interact(gui::Id{editor}.with("quality-why"), {from, ui.min_rect().max}, gui::Sense::Hover);
    // The hover area is made after the switch is drawn, since `min_rect` covers the caption and
    // the switch only by then.
    ui.ctx().hover_text(r, "ECO: no oversampling (lightest on the CPU). 2\xC3\x97: the standard. 4\xC3\x97: cleanest for hard FM, "
                           "sync and high notes, at about twice the CPU");
}

std::string pos_text(float v) { return std::to_string(std::lround(double(v) * 100.0)) + "%"; }

void wavetable_controls(gui::Ui& ui, synth::Osc& osc, bool& finished, std::uint64_t editor, std::uint8_t index, bool& changed,
                        const std::function<void(gui::Ui&)>& table_row) {
    if (osc.wave == synth::Wave::Table) {
        if (table_row) ui.horizontal([&](gui::Ui& row) { table_row(row); });
        static const char* const tags[3] = {"osc1", "osc2", "osc3"};
        // The tag tells the dial which oscillator it belongs to, so it has to be set before
        // `dials` is called. An index above 2 is held to the last tag to stay inside the array.
        device::TAG = tags[std::min<std::uint8_t>(index, 2)];
        device::dials(ui, device::key(editor, "wt", index), PINK, changed, finished, {{"Pos", osc.pos, pos_text, 0, 1, 0}});
        ui.scope([&](gui::Ui& c) {
            c.style().text_size = 9.5f;
            c.style().text = skin::ON ? skin::current().faint_print : device::dim_text();
            c.label("Right-click Pos to sweep it");
            c.label("with an LFO or envelope.");
        });
        return;
    }
    ui.add_space(8);
    ui.scope([&](gui::Ui& c) {
        c.style().text_size = 10.5f;
        // on a panel, the greys of the page's other notes: the plain ones
        // fade into the light finishes
        c.style().text = skin::ON ? skin::lerp(skin::current().print, skin::current().faint_print, 0.35f) : device::text();
        c.label("This oscillator is not");
        c.label("playing a wavetable.");
    });
    if (small_key(ui, "USE WAVETABLE", false, 110).clicked) {
        osc.wave = synth::Wave::Table;
        // An oscillator at level zero would stay silent after the switch, so it is raised to 0.6;
        // any other level is kept.
        if (osc.level == 0.0f) osc.level = 0.6f;
        finished = true;
    }
}

std::string bend_text(float v) { return "\xC2\xB1" + std::to_string(std::lround(double(v))) + " st"; }

void bend_knob(gui::Ui& ui, bool mpe, std::uint64_t editor, bool& changed, bool& finished, float& mpe_bend) {
    ui.scope([&](gui::Ui& s) {
        s.disabled(!mpe, [&](gui::Ui& in) {
            device::dials(in, device::key(editor, "mpe"), {0xFF, 0x8C, 0x3C, 255}, changed, finished,
                          {{"Bend", mpe_bend, bend_text, 1, 96, 48}});
        });
    });
}

// Draws one row per link, plus an amount bar when `amount` is given. Links are passed to the bar
// by reference and edited in place, so the list must keep its size while the loop runs.
void macro_links(gui::Ui& ui, modmatrix::Macro& macro, bool& finished, const AmountBar& amount, std::uint64_t editor,
                 std::size_t index, float width, bool* changed) {
    if (macro.links.empty()) {
        ui.scope([&](gui::Ui& c) {
            c.style().text_size = 9.0f;
            c.style().text = device::dim_text();
            c.label("No targets yet.");
            c.label("Right-click a knob,");
            // The literal is split after the opening quote because A is a hex digit and would
            // otherwise be read as part of the escape before it.
            c.label("\xE2\x80\x9C" "Assign to macro\xE2\x80\x9D.");
        });
        return;
    }
    std::optional<std::size_t> remove;
    // Takes the flag when the caller passed no `changed`, so that the bar can have a valid
    // reference.
    bool ignored = false;
    for (std::size_t j = 0; j < macro.links.size(); ++j) {
        ui.horizontal([&](gui::Ui& row) {
            row.style().spacing.x = 2;
            row.scope([&](gui::Ui& c) {
                c.style().text_size = 9.0f;
                c.style().text = device::text();
                c.label(target_label(std::uint8_t(macro.links[j].dst)));
            });
            row.right_to_left([&](gui::Ui& r) {
                r.scope([&](gui::Ui& k) {
                    k.style().text_size = 8.5f;
                    k.style().button_padding = {4, 1};
                    // Only the position is noted here. Erasing at once would shift the later
                    // links, and the bar drawn below for this same `j` would get the wrong link or
                    // run past the end.
                    if (k.button("\xC3\x97").clicked) remove = j;
                });
            });
        });
        if (amount)
            amount(ui, gui::Id::root().with("mac").with(editor).with(std::uint64_t(index)).with(std::uint64_t(j)), macro.links[j],
                   width, changed ? *changed : ignored, finished);
    }
    if (remove) {
        macro.links.erase(macro.links.begin() + std::ptrdiff_t(*remove));
        finished = true;
    }
}

std::string amount_label(const modmatrix::Link& link) {
    // Without a destination, 0.4 reads "+40%" and -0.25 reads "-25%"; the sign is printed for
    // positive amounts too.
    if (link.dst != modmatrix::Dst::None) return modmatrix::amount_text(link.dst, link.amount);
    if (link.amount == 0) return {};
    char b[16];
    std::snprintf(b, sizeof b, "%+.0f%%", double(link.amount) * 100.0);
    return b;
}

// Input is handled before painting, so the bar shows this frame's amount. The bar grows from the
// centre: right for positive amounts, left for negative ones.
void amount_bar(gui::Ui& ui, gui::Id id, modmatrix::Link& link, float width, bool& changed, bool& finished) {
    gui::Context& ctx = ui.ctx();
    const gui::Response r = ui.allocate(id, {width, 18.0f}, gui::Sense::ClickAndDrag);
    if (r.dragged && width > 0) {
        const float f = (ctx.input().mods & gui::Shift) ? 0.15f : 1.0f;
        // On a bar 100 points wide, a drag of 10 points adds 10 / 50 = 0.2, or 0.03 with Shift.
        // The width check above prevents a division by zero.
        link.amount = std::clamp(link.amount + f * r.drag_delta.x / (width * 0.5f), -1.0f, 1.0f);
        changed = true;
    }
    if (r.drag_stopped) finished = true;
    if (r.double_clicked) {
        link.amount = 0;
        finished = true;
    }
    // a well and the finish's screen colour, whichever look the panel
    // around the bar has
    skin::with([&] {
        const auto& p = ui.painter();
        const studio::Canvas cv{p, ctx, device::plain_theme()};
        const gui::Rgba S = skin::current().screen;
        skin::well(cv, r.rect, 3);
        const float mid = r.rect.center().x;
        // The fill stops 2 points short of either edge: 100 points wide at amount 0.5 gives (50 -
        // 2) * 0.5 = 24 points from the centre.
        const float end = mid + (r.rect.width() / 2.0f - 2.0f) * std::clamp(link.amount, -1.0f, 1.0f);
        if (end != mid)
            p.rect_filled({{std::min(mid, end), r.rect.min.y + 3}, {std::max(mid, end), r.rect.max.y - 3}}, gui::Corners::same(2),
                          skin::alpha(S, r.hovered || r.dragged ? 150 : 110));
        p.line({mid, r.rect.min.y + 2}, {mid, r.rect.max.y - 2}, {1.0f, skin::alpha(S, 90)});
        const std::string text = amount_label(link);
        if (!text.empty())
            studio::text(cv, r.rect.center(), {studio::HAlign::Center, studio::VAlign::Center}, text, "monospace", 9.0f,
                         skin::lerp(S, device::WHITE, 0.55f));
    });
    ctx.hover_text(r, "Drag sideways (Shift for fine); double-click for none");
    if (r.hovered || r.dragged) ctx.set_cursor(gui::Cursor::ResizeH);
}

void macro_columns(gui::Ui& ui, std::vector<modmatrix::Macro>& macros, float w, bool& finished, std::uint64_t editor,
                   bool& changed, const NameField& name_field, const AmountBar& amount) {
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 3;
        // Macros past the fourth get no column but stay in the list; fewer than four give fewer
        // columns.
        for (std::size_t i = 0; i < std::min<std::size_t>(macros.size(), 4); ++i) {
            const gui::Rect area{row.cursor(), {row.cursor().x + w, row.max_rect().max.y}};
            const gui::Rect used = row.part(area, gui::Dir::Down, [&](gui::Ui& col) {
                col.style().spacing.y = 2;
                const std::string hint = "Macro " + std::to_string(i + 1);
                if (name_field && name_field(col, macros[i].name, hint, w - 4)) finished = true;
                macro_links(col, macros[i], finished, amount, editor, i, w - 4, &changed);
            });
            // The column is drawn in a part placed at the cursor, and this claims its width and
            // the height it used, so the next column starts beside it.
            row.allocate_space({w, used.empty() ? 0.0f : used.max.y - area.min.y});
        }
    });
}

}  // namespace instrument_ui
