/*
 * Draws the synth editor's macro strip and its parameter pages in immediate mode: a page function
 * lays out titled boxes whose controls edit the SynthParams record in place while they are drawn.
 * Two flags run by reference through the controls: `finished` marks a completed edit such as a
 * click, `changed` goes along to the dials and amount bars for values on the move. Small helpers
 * turn values into text or curves and map table indices to stored values. Whatever must outlive a
 * frame but is no part of the patch, such as the open matrix list or the oscillator shown in the
 * wavetable box, lives in the gui context under an id made from the track. Order within a page
 * matters: a control drawn after an edit shows the new value in the same frame, one drawn before
 * it shows it in the next.
 */
#include "ui/instruments/ferrovox/pages.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "fx/synthfx/synthfx.hpp"
#include "instruments/ferrovox/patches.hpp"
#include "instruments/ferrovox/wavetable.hpp"
#include "midifx/modmatrix.hpp"
#include "ui/gui/menu.hpp"
#include "ui/instruments/ferrovox/modui.hpp"
#include "ui/instruments/ferrovox/views.hpp"
#include "ui/instruments/library.hpp"
#include "ui/instruments/sample_views.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/kit/menu_rows.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/rows.hpp"
#include "ui/kit/text.hpp"

namespace instrument_ui {

namespace {

using gui::Rgba;

// The accents group related boxes: pink for oscillators and cross modulation, cyan for filter 2,
// violet for modulation sources and macros, silver for output and patch tools, gold for the side
// chain.
constexpr Rgba FV_PINK{0xFF, 0x5C, 0xAA, 255}, FV_CYAN{0x46, 0xD1, 0xF0, 255}, FV_ORANGE{0xFF, 0x8C, 0x3C, 255},
    FV_GREEN{0x96, 0xE6, 0x5A, 255}, FV_VIOLET{0xAF, 0x78, 0xFF, 255}, FV_FM{0xFF, 0x96, 0x5A, 255}, FV_TEAL{0x78, 0xDC, 0xC8, 255},
    FV_BLUE{0x78, 0xAA, 0xFF, 255}, FV_SILVER{0xE6, 0xE6, 0xF0, 255}, FV_GOLD{0xFF, 0xD2, 0x5A, 255};
// Height of a standard box. Two rows of them with the 8 point gap between take 178 + 8 + 178 = 364
// points; the strip and the top rows of the MOD and ARP pages use heights of their own.
constexpr float PAGE_H = 178;
// The stepper's value is an index into this list, so its length and order are tied to numbers
// elsewhere: 17 is the last index, and index 4 (x2) is what `ratio_index` falls back to.
// Neighbours lie at least 0.25 apart, so the 0.01 tolerance there can match one entry at most.
constexpr std::array<float, 18> RATIOS{0.25f, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16};

// `f` must hold exactly one floating-point conversion, as a single double is passed. Text beyond
// 47 characters is cut off by snprintf, not written past the buffer.
std::string printed(const char* f, double v) {
    char b[48];
    std::snprintf(b, sizeof b, f, v);
    return b;
}
// The plus flag prints a sign for zero as well, so an untouched knob reads "+0 ct".
std::string cents(float v) { return printed("%+.0f ct", double(v)); }
std::string octs(float v) { return printed("%+.1f oct", double(v)); }
// The value is in milliseconds already, as the side chain stores its times; nothing is scaled
// here, unlike the texts for parameters kept in seconds.
std::string ms(float v) { return printed("%.0f ms", double(v)); }
// One decimal, because attacks are short enough for tenths to matter: 0.4 would read "0 ms" in the
// whole-number form.
std::string attack_ms(float v) { return printed("%.1f ms", double(v)); }
// A caption of one line in room 18 high, level with the row's middle.
void caption(gui::Ui& ui, const char* text, float size, Rgba colour) {
    // Only the measured width is claimed, so that what follows in the row starts right after the
    // words.
    const gui::Rect at = ui.allocate_space({studio::measure(ui.ctx(), text, "proportional", size).x, 18});
    studio::text(panel_canvas(ui), {at.min.x, at.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, text, "proportional", size,
                 colour);
}
// A short text in the normal grey, as written, wrapping to the area's width.
void note_text(gui::Ui& ui, std::string_view text) {
    // The scope keeps the small grey style from leaking into the controls drawn after the note.
    // The size given to the wrapping must equal the style's text size, or the lines would break at
    // the wrong width.
    ui.scope([&](gui::Ui& c) {
        c.style().text_size = 10;
        c.style().text = device::shade(150);
        for (const auto& line : kit::wrap(c.ctx(), text, "proportional", 10, c.available().x)) c.label(line);
    });
}

// A chooser of named options bound to an enumeration; a pick is a finished edit.
template <class E, std::size_t N>
void choose(gui::Ui& ui, gui::Id id, E& value, const std::array<const char*, N>& names, std::size_t count, Rgba accent, float width,
            bool& finished) {
    // A stored value at or past `count` lights no key instead of indexing beyond the names;
    // `count` itself must not exceed N. Clicking the key that is lit already is not an edit, hence
    // the comparison with `cur` below.
    const std::size_t cur = std::size_t(value);
    const auto pick = device::segmented_index(
        ui, id, cur < count ? std::optional<std::size_t>(cur) : std::nullopt, count, [&](std::size_t i) { return std::string(names[i]); },
        nullptr, accent, width);
    if (pick && *pick != cur) {
        value = E(*pick);
        finished = true;
    }
}

// A push button at least `width` x 26 points with its name centred at 11
// points: a key cap under the panel finish, a plain filled button without.
gui::Response recipe_button(gui::Ui& ui, std::string_view name, float width) {
    // The key grows with its text: a name 100 points wide asks for at least 116, even when the
    // caller's width is less.
    const gui::Vec2 text = studio::measure(ui.ctx(), name, "proportional", 11);
    // The name is part of the id, so keys drawn under one parent need different names.
    const gui::Response r = ui.allocate(ui.unique_id().with("recipe").with(name),
                                        {std::max(width, text.x + 16), std::max(26.0f, text.y + 8)}, gui::Sense::Click);
    const studio::Canvas cv = panel_canvas(ui);
    if (skin::ON) {
        skin::key(cv, r.rect, false, r.hovered);
        studio::text(cv, r.rect.center() + gui::Vec2{0, 1}, {studio::HAlign::Center, studio::VAlign::Center}, name, "proportional", 11,
                     r.hovered ? device::WHITE : device::KEY_PRINT);
    } else {
        ui.painter().rect_filled(r.rect, gui::Corners::same(4), r.hovered ? device::shade(56) : device::shade(46));
        studio::text(cv, r.rect.center(), {studio::HAlign::Center, studio::VAlign::Center}, name, "proportional", 11,
                     r.hovered ? device::bright_text() : device::text());
    }
    if (r.hovered) ui.ctx().set_cursor(gui::Cursor::Hand);
    return r;
}

// A rising saw of period 1 between -1 and 1. Taking the floor off makes it work for negative
// phases too: u = 0.25 gives -0.5, and u = -0.25 wraps to 0.75 and gives 0.5.
float saw(float u) { return 2 * (u - std::floor(u)) - 1; }

// The reverb's shimmer intervals, in semitones, and the stepper's text of each.
constexpr std::array<float, 6> REVERB_SHIFTS{-12, 5, 7, 12, 19, 24};
// The index is clamped before the lookup, so 3 reads "Shift +12 st" and anything past 5 reads as
// the last entry, "Shift +24 st".
std::string reverb_shift_text(std::int32_t i) { return printed("Shift %+.0f st", double(REVERB_SHIFTS[std::size_t(std::clamp(i, 0, 5))])); }

// The richest level of the stored cycle of a table at a position, read as the
// oscillator reads it: frames blended by the position, samples by the phase.
float table_value(std::uint8_t table, float phase, float pos) {
    // Reads two neighbouring frames at the phase and blends them by the position: four stored
    // samples make one value. The result feeds the drawn curves on the GUI side only.
    const std::vector<float>& store = wavetable::tables();
    // A table number past the last one reads the last table.
    const std::size_t t = std::min<std::size_t>(table, wavetable::TABLES - 1);
    // The nested comparison also catches a position that is not a number: `pos > 0` is false for
    // it, so it counts as 0. std::clamp would pass it on, and converting it to an index on the
    // next line would be undefined.
    const double x = double(pos > 0.0f ? (pos < 1.0f ? pos : 1.0f) : 0.0f) * double(wavetable::FRAMES - 1);
    // Capped one short of the last frame so that `f + 1` exists. At position 1, x is FRAMES - 1, f
    // is FRAMES - 2 and the blend b is 1, which gives the last frame in full.
    const std::size_t f = std::min(std::size_t(x), wavetable::FRAMES - 2);
    const double b = x - double(f);
    double q = double(phase) - std::floor(double(phase));
    // Infinite and not-a-number phases fail this test and become 0. So does a tiny negative phase,
    // whose distance to its floor can round up to exactly 1.
    if (!(q >= 0.0 && q < 1.0)) q = 0.0;
    const double y = q * double(wavetable::SIZE);
    // The sample after the last one is the first, so the interpolation closes the cycle without a
    // step at the seam.
    const std::size_t i = std::size_t(y) % wavetable::SIZE, j = (i + 1) % wavetable::SIZE;
    const double a = y - std::floor(y);
    auto read = [&](std::size_t frame) {
        // Frames are read by linear interpolation between samples i and j; both indices and the
        // fraction are worked out once above, since the two frames share the phase.
        const float* c = store.data() + wavetable::index(t, frame, 0, 0);
        return double(c[i]) + a * (double(c[j]) - double(c[i]));
    };
    // Position 0.5 in a table of, say, 5 frames gives x = 2, so f = 2 and b = 0: frame 2 alone. At
    // 0.6, x = 2.4, and frame 3 adds 40 per cent.
    const double s0 = read(f), s1 = read(f + 1);
    return float(s0 + b * (s1 - s0));
}

}  // namespace

// The threshold sits a little above 20, the value the Low cut knob resets to, so that the resting
// position reads "Off". Only the text changes; the stored frequency stays as it is.
std::string low_cut_text(float v) { return v <= 21.0f ? std::string("Off") : hz(v); }
// The mirror of the low cut: the knob resets to 20000, and the top 500 Hz below it also read
// "Off".
std::string high_cut_text(float v) { return v >= 19500.0f ? std::string("Off") : hz(v); }

// One point of an oscillator's waveform for the scopes, computed from the parameters alone. Level,
// tuning and modulation play no part in it; the caller scales by the level where it wants to.
float osc_value(const synth::Osc& osc, float phase) {
    switch (osc.wave) {
        case synth::Wave::Saw:
        case synth::Wave::Pulse:
        case synth::Wave::Triangle:
        case synth::Wave::Sine: return device::wave_value(std::uint8_t(osc.wave), phase, osc.pw);
        // Three saws, two of them detuned by about 1.3 per cent and offset in phase so that they
        // do not start together. The divisor 2.2 instead of 3 keeps the usual height up, at the
        // price that aligned peaks can reach 3 / 2.2, about 1.36.
        case synth::Wave::Hypersaw: return (saw(phase) + saw(phase * 1.013f + 0.31f) + saw(phase * 0.987f + 0.67f)) / 2.2f;
        default: return table_value(osc.table, phase, osc.pos);  // any value past the last plays the table
    }
}

// The tables' own names, as the store lists them.
constinit const std::array<const char*, 8> WAVETABLE_NAMES = [] {
    // The array is built at compile time, so it is ready before any other static initialiser runs.
    // Another table added to the store stops the build here until the list's size is brought
    // along.
    static_assert(wavetable::TABLES == 8);
    std::array<const char*, 8> names{};
    // Only the pointer is kept, without a length, so a name in the store has to end in a zero byte
    // and live as long as the program.
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = wavetable::NAMES[i].data();
    return names;
}();

// Takes the first entry within 0.01 of the ratio, so a value that went through a float conversion
// still finds its place: 3.5 gives index 7.
std::int32_t ratio_index(float ratio) {
    for (std::int32_t i = 0; i < std::int32_t(RATIOS.size()); ++i)
        if (std::abs(RATIOS[std::size_t(i)] - ratio) < 0.01f) return i;
    return 4;  // a ratio off the table shows as x2 until it is stepped
}
// The way back from the stepper. For ratios in the table the two functions undo each other;
// indices outside 0 to 17 take the nearest end.
float ratio_at(std::int32_t index) { return RATIOS[std::size_t(std::clamp(index, 0, 17))]; }

// The same scheme as `ratio_index` with a tolerance of 0.1 semitones, well under the 2 semitones
// between the closest entries.
std::int32_t shift_index(float interval) {
    for (std::int32_t i = 0; i < std::int32_t(REVERB_SHIFTS.size()); ++i)
        if (std::abs(REVERB_SHIFTS[std::size_t(i)] - interval) < 0.1f) return i;
    return 3;  // an interval off the table shows as +12 until it is stepped
}
// Clamped like `ratio_at`, so an index of 9 gives 24 semitones.
float shift_at(std::int32_t index) { return REVERB_SHIFTS[std::size_t(std::clamp(index, 0, 5))]; }

// The recipe page reads entry r * 4 + i for two rows of four, so the list must stay at eight. The
// ratios are all found in RATIOS; one that was not would show as x2 in the stepper after the
// recipe is applied.
const std::array<FmRecipe, 8> FM_RECIPES{{{"Bell", 3.5f, 0, 0.7f, 0, 0.001f, 2.2f, 0},
                                          {"E-Piano", 1, 7, 0.45f, 0.1f, 0.001f, 0.9f, 0.15f},
                                          {"Glass", 7, 0, 0.35f, 0, 0.002f, 1.4f, 0.1f},
                                          {"Bass growl", 0.5f, 0, 0.6f, 0.45f, 0.005f, 0.4f, 0.5f},
                                          {"Metal", 1.5f, 13, 0.8f, 0.3f, 0.001f, 0.7f, 0.2f},
                                          {"Brass", 1, 0, 0.5f, 0.15f, 0.08f, 0.4f, 0.7f},
                                          {"Wood", 4, 0, 0.5f, 0, 0.001f, 0.12f, 0},
                                          {"Noise fizz", 9, 31, 0.6f, 0.9f, 0.001f, 0.3f, 0.3f}}};

// Switches the operator on, so that a recipe is heard at once. The release, the target and the
// velocity amount are left as the player set them, and reporting the edit is up to the caller.
void apply_recipe(synth::FmOp& op, const FmRecipe& r) {
    op.on = true;
    op.ratio = r.ratio;
    op.fine = r.fine;
    op.amount = r.amount;
    op.feedback = r.feedback;
    op.env.a = r.a;
    op.env.d = r.d;
    op.env.s = r.s;
}

// ------------------------------------------------------------ the strip

StripResult fvx_strip(gui::Ui& ui, synth::SynthParams& p, std::uint64_t track, bool& changed, bool& finished, float W,
                      const std::string& dice_category, const std::string& dice_search) {
    // Two kinds of edits leave the strip. Knobs, compare, morph and quality work on `p` directly,
    // while VARY, MORE and DICE put a whole new patch into this result and leave `p` alone, so the
    // caller has to install it.
    StripResult out;
    while (p.macros.size() < 4) p.macros.push_back({});
    // The width beyond the smallest layout, 256 + 8 + 736 = 1000, shared one quarter to three. At
    // W = 1200, a is 200 and the boxes are 306 and 886 wide, 1200 with the gap. Below 1000 the
    // boxes keep their least width and run past W.
    const float a = std::max(W - 1000, 0.0f);
    // the skinned keys and knobs need more room than the plain ones
    const float strip_h = skin::ON ? 130.0f : 112.0f;
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        device::module(row, "MACROS", FV_VIOLET, a / 4 + 256, strip_h, [&](gui::Ui& head, gui::Ui& b) {
            head.scope([&](gui::Ui& h) {
                h.style().text_size = 9;
                h.style().text = device::shade(100);
                h.label("right-click a knob to assign");
            });
            // Declared outside the loop so that the shortened names are still alive when the dials
            // are drawn after it.
            std::array<std::string, 4> names;
            std::vector<device::Dial> d;
            for (std::size_t i = 0; i < 4; ++i) {
                std::string n = modui::macro_name(p.macros[i], i);
                // the first nine characters
                std::size_t chars = 0, cut = 0;
                // Counts characters, not bytes: it steps over a first byte and then over the
                // continuation bytes of UTF-8, those of the form 10xxxxxx. A cut therefore falls
                // between characters; nine two-byte letters give cut = 18, where a plain substr of
                // 9 would split the fifth.
                while (cut < n.size() && chars < 9) {
                    ++cut;
                    while (cut < n.size() && (static_cast<unsigned char>(n[cut]) & 0xC0) == 0x80) ++cut;
                    ++chars;
                }
                names[i] = n.substr(0, cut);
                // The dial edits the macro's value in the record itself, so `p.macros` must not
                // grow between this line and the drawing of the dials: a reallocation would leave
                // them pointing at freed memory.
                d.push_back({names[i], p.macros[i].value, pct, 0, 1, 0});
            }
            device::dials(b, device::key(track, "macros"), FV_VIOLET, changed, finished, std::span<device::Dial>(d));
        });
        device::module(row, "PATCH TOOLS", FV_SILVER, 3 * a / 4 + 736, strip_h, [&](gui::Ui&, gui::Ui& b) {
            // One state per track, handed to both the compare column and the morph knob, so the
            // two work on the same sounds.
            AbState& ab = ab_state(b.ctx(), track);
            b.add_space(4);
            b.horizontal([&](gui::Ui& cols) {
                cols.style().spacing.x = 4;
                cols.vertical([&](gui::Ui& c) { compare_column(c, ab, p, finished); });
                cols.add_space(4);
                // The knob gets a fixed area at the cursor, 56 by 84 points, so what it draws
                // cannot shift the columns beside it.
                const gui::Rect morph{cols.cursor(), cols.cursor() + gui::Vec2{56, 84}};
                cols.child(morph, "morph", [&](gui::Ui& m) { morph_knob(m, ab, track, p, changed, finished); });
                // Claims the room of the area placed by hand above, so that the next column starts
                // to the right of the knob and not on top of it.
                cols.allocate_space(morph.size());
                cols.add_space(6);
                // The clock in microseconds, mixed with a constant, is worked out in every frame
                // but used only when one of the three keys is clicked. Two clicks in different
                // frames thus get different seeds.
                const std::uint64_t seed = std::uint64_t(cols.ctx().time() * 1e6) ^ 0x5EEDull;
                cols.vertical([&](gui::Ui& c) {
                    new_ideas_column(c, [&](gui::Ui& keys) {
                        const gui::Response vary = small_key(keys, "VARY", false, 44);
                        keys.ctx().hover_text(vary, "Nudge the sound a little, at random");
                        // Works from the patch as it stands, so repeated clicks wander further and
                        // further from where they began, once the caller has installed each
                        // result.
                        if (vary.clicked) out.replace = fvx_patches::mutate(p, seed, 0.1f);
                        const gui::Response more = small_key(keys, "MORE", false, 44);
                        keys.ctx().hover_text(more, "Nudge it further");
                        // The same call with three times the strength of VARY.
                        if (more.clicked) out.replace = fvx_patches::mutate(p, seed, 0.3f);
                        const gui::Response dice = small_key(keys, "DICE", false, 44);
                        keys.ctx().hover_text(dice, "A random patch from " + dice_category);
                        if (dice.clicked) {
                            // DICE draws from the patches that match the category and search
                            // handed in by the caller. With no match it does nothing: no patch is
                            // replaced and nothing is auditioned.
                            const auto list = fvx_patches::filtered(dice_category, dice_search, fvx_patches::favourites());
                            if (!list.empty()) {
                                // The remainder picks the entry: a seed of 1003 and a list of 10
                                // take entry 3. The emptiness test above is what keeps this from
                                // dividing by zero.
                                out.replace = fvx_patches::loaded(list[seed % list.size()]);
                                // Set for DICE only; the two mutating keys leave it as it was.
                                out.audition = true;
                            }
                        }
                    });
                });
                cols.add_space(6);
                cols.vertical([&](gui::Ui& c) { history_column(c); });
                cols.add_space(6);
                cols.vertical([&](gui::Ui& c) { quality_column(c, track, p.quality, finished); });
            });
        });
    });
    return out;
}

// ------------------------------------------------------------ oscillators

void wave_keys(gui::Ui& ui, gui::Id source, synth::Wave& wave, bool& finished) {
    // The picked index is cast straight to synth::Wave, so the names must stay in the order of
    // that enumeration.
    static constexpr const char* NAMES[6] = {"Saw", "Pulse", "Tri", "Sine", "Hyper", "Wavetable"};
    // Icon numbers by key. The first five agree with the key's index and the sixth does not: the
    // wavetable key uses icon 7.
    static constexpr std::uint8_t ICONS[6] = {0, 1, 2, 3, 4, 7};
    // Static because the chooser is given its address. It captures nothing, and caps the index so
    // that a key past the last would still get an icon.
    static const device::Icon icon = [](const gui::Painter& p, const gui::Rect& r, std::size_t i, gui::Rgba c) {
        device::wave_icon(p, r, ICONS[std::min<std::size_t>(i, 5)], c);
    };
    // A stored wave past the sixth lights no key, while `osc_value` draws it as a wavetable; it
    // stays in the record until a key is clicked.
    const std::size_t cur = std::size_t(wave);
    const auto pick = device::segmented_index(
        ui, source, cur < 6 ? std::optional<std::size_t>(cur) : std::nullopt, 6, [](std::size_t i) { return std::string(NAMES[i]); },
        &icon, FV_PINK, ui.available().x);
    if (pick && *pick != cur) {
        wave = synth::Wave(*pick);
        finished = true;
    }
}

// ------------------------------------------------------------ FM & CHARACTER

void fm_page(gui::Ui& ui, synth::SynthParams& p, std::uint64_t track, bool& changed, bool& finished, float W) {
    // The spare width of each row over its smallest layout. Top: 352 + 256 + 160 plus two gaps
    // make 784, with shares of 7/15, 1/3 and 1/5. Bottom: 304 + 448 plus one gap make 760, with
    // shares of 2/5 and 3/5. The shares of a row add up to 1, so it ends flush at W.
    const float a = std::max(W - 784, 0.0f), a2 = std::max(W - 760, 0.0f);
    synth::FmOp& op = p.fm_op;
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        device::module(row, "FM OPERATOR", FV_FM, 7 * a / 15 + 352, PAGE_H, [&](gui::Ui& head, gui::Ui& b) {
            if (device::toggle(head, device::key(track, "fm-on"), op.on, "On", FV_FM)) finished = true;
            b.horizontal([&](gui::Ui& r) {
                r.style().spacing.x = 8;
                static constexpr std::array<const char*, 3> TARGETS{"Osc 1", "Osc 2", "Both"};
                choose(r, device::key(track, "fm-t"), op.target, TARGETS, 3, FV_FM, r.available().x / 2, finished);
                // The stepper works on a copy of the index, and the ratio is written only when it
                // reports a step. A stored ratio of 2.2 therefore survives being drawn; stepping
                // up from it goes from index 4 to 5 and stores 2.5.
                std::int32_t idx = ratio_index(op.ratio);
                if (device::stepper(r, device::key(track, "fm-r"), idx, 0, 17, device::labels::fm_ratio, r.available().x)) {
                    op.ratio = ratio_at(idx);
                    finished = true;
                }
            });
            // Plain copies for the scope's function to hold. An operator that is off counts as
            // index 0, which makes the picture a pure sine; an amount of 0.4 gives an index of
            // 0.6.
            const float ratio = op.ratio, index = op.on ? 1.5f * op.amount : 0.0f;
            device::scope(b, FV_FM, [ratio, index](float x) {
                // Two cycles of the carrier over the scope's width, with its phase pushed by a
                // sine running `ratio` times as fast. Feedback, fine tuning and the envelope are
                // left out of the picture.
                return std::sin(2 * float(M_PI) * (2 * x + index * std::sin(2 * float(M_PI) * 2 * x * ratio)));
            }, b.available().x, 46);
            // Must come before the dials: the modulation overlay finds a knob's destination from
            // its row's tag together with its label. Changing either text can cut the knob off
            // from its routings.
            device::TAG = "fmop";
            // The dotted string names the parameter's row in the generated table, where a dial
            // written out by hand carries literal limits. The number at the end is the value the
            // knob resets to. A wrong path is therefore not caught by the field beside it.
            device::dials(b, device::key(track, "fm"), FV_FM, changed, finished,
                          {device::row_dial("Amount", op.amount, pct, params_gen::synth_rows, "fm_op.amount", 0.4f),
                           device::row_dial("Fine", op.fine, cents, params_gen::synth_rows, "fm_op.fine", 0),
                           device::row_dial("Feedback", op.feedback, pct, params_gen::synth_rows, "fm_op.feedback", 0),
                           device::row_dial("Velocity", op.vel, pct, params_gen::synth_rows, "fm_op.vel", 0.5f)});
        });
        device::module(row, "OPERATOR ENVELOPE", FV_FM, a / 3 + 256, PAGE_H, [&](gui::Ui&, gui::Ui& b) {
            // Drawn ahead of its dials, so a knob's movement reaches the curve in the following
            // frame.
            device::envelope(b, FV_FM, b.available().x, 74, op.env.a, op.env.d, op.env.s, op.env.r);
            device::dials(b, device::key(track, "fmenv"), FV_FM, changed, finished,
                          {device::row_dial("Attack", op.env.a, secs, params_gen::synth_rows, "fm_op.env.a", 0.001f),
                           device::row_dial("Decay", op.env.d, secs, params_gen::synth_rows, "fm_op.env.d", 0.6f),
                           device::row_dial("Sustain", op.env.s, pct, params_gen::synth_rows, "fm_op.env.s", 0.3f),
                           device::row_dial("Release", op.env.r, secs, params_gen::synth_rows, "fm_op.env.r", 0.4f)});
        });
        device::module(row, "CROSS MOD", FV_PINK, a / 5 + 160, PAGE_H, [&](gui::Ui& head, gui::Ui& b) {
            if (device::toggle(head, device::key(track, "sync2"), p.sync, "Sync", FV_PINK)) finished = true;
            b.add_space(28);
            note_text(b, "Osc 1 into Osc 2: FM bends its pitch, Ring multiplies them.");
            b.add_space(20);
            device::dials(b, device::key(track, "xmod"), FV_PINK, changed, finished,
                          {device::row_dial("FM 1>2", p.fm, pct, params_gen::synth_rows, "fm", 0), device::row_dial("Ring", p.ring, pct, params_gen::synth_rows, "ring", 0)});
        });
    });
    ui.add_space(8);
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        device::module(row, "CHARACTER", FV_TEAL, 2 * a2 / 5 + 304, PAGE_H, [&](gui::Ui&, gui::Ui& b) {
            synth::Character& c = p.character;
            pitch_wander(b, FV_TEAL, {b.available().x, 74}, c.jitter, c.wobble, c.drift);
            // Builds a text function for a given full-scale width, with `k` held by value because
            // the outer call is over when the dial uses it. Wobble at 0.5 reads "±15 ct", drift at
            // 0.5 reads "±6 ct".
            auto spread = [](float k) { return [k](float v) { return "±" + printed("%.0f", double(v * k)) + " ct"; }; };
            device::dials(b, device::key(track, "char"), FV_TEAL, changed, finished,
                          {device::row_dial("Jitter", c.jitter, device::fmt::detune_span, params_gen::synth_rows, "character.jitter", 0),
                           device::row_dial("Wobble", c.wobble, spread(30), params_gen::synth_rows, "character.wobble", 0),
                           device::row_dial("Drift", c.drift, spread(12), params_gen::synth_rows, "character.drift", 0),
                           device::row_dial("Vary", c.vary, pct, params_gen::synth_rows, "character.vary", 0)});
        });
        device::module(row, "FM RECIPES", FV_FM, 3 * a2 / 5 + 448, PAGE_H, [&](gui::Ui&, gui::Ui& b) {
            note_text(b, "Starting points for the operator. Each sets its ratio, index, feedback and envelope; play, then shape from there.");
            b.add_space(4);
            // A quarter of the width after the three gaps of 6 points between four keys.
            const float B = (b.available().x - 18) / 4;
            for (int r = 0; r < 2; ++r)
                b.horizontal([&](gui::Ui& keys) {
                    keys.style().spacing.x = 6;
                    for (int i = 0; i < 4; ++i) {
                        const FmRecipe& rc = FM_RECIPES[std::size_t(r * 4 + i)];
                        if (recipe_button(keys, rc.name, B).clicked) {
                            // The operator's box has been drawn already, so its knobs and scope
                            // show the recipe from the next frame on.
                            apply_recipe(op, rc);
                            finished = true;
                        }
                    }
                });
        });
    });
}

// ------------------------------------------------------------ OSC 3 · FILTER 2

std::string semis(float v) { return printed("%+.0f st", std::round(double(v))); }

// The third dial and the table chooser of oscillator 3 depend on its wave, and the box below shows
// one of the three oscillators at a time. That box edits the same records as the boxes above, so a
// table picked there changes oscillator 3 here too.
void osc3_page(gui::Ui& ui, synth::SynthParams& p, std::uint64_t track, bool& changed, bool& finished, float W) {
    // Spare width over 256 + 8 + 304 = 568, shared 5 to 6. At W = 1008, a is 440 and the boxes are
    // 456 and 544 wide.
    const float a = std::max(W - 568, 0.0f);
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        device::module(row, "OSCILLATOR 3", FV_PINK, 5 * a / 11 + 256, PAGE_H, [&](gui::Ui& head, gui::Ui& b) {
            synth::Osc& o = p.osc3;
            head.style().spacing.x = 6;
            // Tested before the wave keys are drawn, so the chooser appears one frame after the
            // Wavetable key is clicked.
            if (o.wave == synth::Wave::Table) table_pick(head, device::key(track, "t3"), o.table, finished);
            caption(head, "free-running, no FM", 9, device::dim_text());
            wave_keys(b, device::key(track, "o3"), o.wave, finished);
            // Copied after the wave keys, so the scope shows a newly picked wave at once. The
            // function drawn below keeps its own copy and does not depend on `o`.
            const synth::Osc copy = o;
            // The curve is scaled by the level but not below 0.05, so an oscillator turned down to
            // 0 still shows its shape as a low ripple. Two cycles fit the width.
            device::scope(b, FV_PINK, [copy](float x) { return osc_value(copy, 2 * x) * std::max(copy.level, 0.05f); }, b.available().x, 46);
            device::TAG = "osc3";
            // Read again after the wave keys: the third dial is the table position for a wavetable
            // and the pulse width for other waves, and it has to match the wave that was just
            // picked.
            const bool table = o.wave == synth::Wave::Table;
            device::dials(b, device::key(track, "o3"), FV_PINK, changed, finished,
                          {device::row_dial("Semi", o.semi, semis, params_gen::synth_rows, "osc3.semi", -12),
                           device::row_dial("Fine", o.fine, cents, params_gen::synth_rows, "osc3.fine", 0),
                           table ? device::row_dial("Pos", o.pos, pct, params_gen::synth_rows, "osc3.pos", 0) : device::row_dial("Width", o.pw, pct, params_gen::synth_rows, "osc3.pw", 0.5f),
                           device::row_dial("Level", o.level, pct, params_gen::synth_rows, "osc3.level", 0)});
        });
        device::module(row, "FILTER 2", FV_CYAN, 6 * a / 11 + 304, PAGE_H, [&](gui::Ui& head, gui::Ui& b) {
            synth::Filter2& f = p.filter2;
            head.style().spacing.x = 4;
            if (device::toggle(head, device::key(track, "f2par"), f.parallel, "Parallel", FV_CYAN, f.on)) finished = true;
            if (device::toggle(head, device::key(track, "f2on"), f.on, "On", FV_CYAN)) finished = true;
            filter_mode_help(head, std::size_t(f.mode), "Serial: filter 2 after filter 1. Parallel: both side by side, mixed.",
                             device::dim_text());
            // A mode at or past 9 lights no key. The names come from the kit's filter labels,
            // whose order must match synth::FilterMode because the index is cast to it.
            const auto pick = device::segmented_index(
                b, device::key(track, "flt2"), std::size_t(f.mode) < 9 ? std::optional<std::size_t>(std::size_t(f.mode)) : std::nullopt, 9,
                [](std::size_t i) { return std::string(device::FILTER_LABELS[i]); }, nullptr, FV_CYAN, b.available().x);
            if (pick && *pick != std::size_t(f.mode)) {
                f.mode = synth::FilterMode(*pick);
                finished = true;
            }
            // Comes after the mode keys, so the curve takes on a picked mode in the same frame;
            // cutoff and resonance follow their dials a frame later.
            device::filter_curve(b, std::uint8_t(f.mode), FV_CYAN, b.available().x, f.cutoff, f.reso);
            device::TAG = "flt2";
            device::dials(b, device::key(track, "flt2"), FV_CYAN, changed, finished,
                          {device::row_dial("Cutoff", f.cutoff, hz, params_gen::synth_rows, "filter2.cutoff", 200),
                           device::row_dial("Reso", f.reso, pct, params_gen::synth_rows, "filter2.reso", 0.1f),
                           device::row_dial("Drive", f.drive, pct, params_gen::synth_rows, "filter2.drive", 0),
                           device::row_dial("Env", f.env, octs, params_gen::synth_rows, "filter2.env", 0),
                           device::row_dial("Key", f.key, pct, params_gen::synth_rows, "filter2.key", 0)});
        });
    });
    ui.add_space(8);
    // Which oscillator the box shows, kept in the gui context per track. It is a matter of view
    // and not of the patch, so switching it sets neither flag.
    std::uint8_t& which = ui.ctx().data<std::uint8_t>(gui::Id::root().with("fvx-wt-osc").with(track));
    device::module(ui, "WAVETABLES", FV_PINK, std::max(W, 976.0f), PAGE_H, [&](gui::Ui& head, gui::Ui& b) {
        // the header fills from the right: the last key added reads first
        head.style().spacing.x = 4;
        // Counts 2, 1, 0 and stops: the test comes before the decrement, so the unsigned counter
        // does not wrap into the body. OSC 3 is added first and lands at the right, which makes
        // the keys read 1, 2, 3.
        for (std::uint8_t k = 3; k-- > 0;)
            if (small_key(head, k == 0 ? "OSC 1" : k == 1 ? "OSC 2" : "OSC 3", which == k, 44).clicked) which = k;
        // Chosen after the keys, so a click swaps the view and its controls in the same frame.
        synth::Osc& o = which == 0 ? p.osc1 : which == 1 ? p.osc2 : p.osc3;
        b.horizontal([&](gui::Ui& r) {
            // The view takes what the controls leave: 204 points are held back for them and the
            // gap, and the view does not go below 100.
            const float w = std::max(r.available().x - 204, 100.0f);
            const gui::Rect view = r.allocate_space({w, 140});
            table_view(r, view, o);
            r.add_space(8);
            r.vertical([&](gui::Ui& c) {
                wavetable_controls(c, o, finished, track, which, changed, [&](gui::Ui& t) {
                    t.style().spacing.x = 6;
                    // the caption stands level with the chooser's name
                    caption(t, "Table", 10, skin::lerp(skin::current().print, skin::current().faint_print, 0.35f));
                    // The shown oscillator is part of the id, so the three choosers do not share
                    // an open list.
                    table_pick(t, device::key("wt-big", track, std::uint64_t(which)), o.table, finished);
                });
            });
        });
    });
}

// ------------------------------------------------------------ MOD

namespace {

// The small print of the MOD page's boxes, in the finish's print colours so
// that it reads on light and dark panels alike: captions, and notes.
Rgba grey10() { return skin::current().faint_print; }
// About a third of the way from the print colour to the faint one, a little stronger than
// `grey10`.
Rgba grey9() { return skin::lerp(skin::current().print, skin::current().faint_print, 0.35f); }

// Text as it is written, broken into lines of the area's width.
void plain_text(gui::Ui& ui, std::string_view text, float size, Rgba colour) {
    // Like `note_text`, but with the size and colour given by the caller. The same size goes to
    // the style and to the wrapping, which have to agree.
    ui.scope([&](gui::Ui& c) {
        c.style().text_size = size;
        c.style().text = colour;
        for (const std::string& line : kit::wrap(c.ctx(), text, "proportional", size, c.available().x)) c.label(line);
    });
}

// The mod envelope's curve: "Linear" near 0, else "Fast 50%" or "Slow 30%".
std::string curve_text(float v) {
    // The dead band concerns the text alone: a curve of 0.03 reads "Linear" and is still stored as
    // 0.03.
    if (std::fabs(v) < 0.05f) return "Linear";
    return (v > 0 ? "Fast " : "Slow ") + printed("%.0f", double(std::fabs(v) * 100)) + "%";
}

// The MOD MATRIX box's open chooser list, a drop-down of the popup layer:
// which row and which of its three choosers it edits, and how tall its
// content was in the last frame.
enum class Field : std::uint8_t { None, Source, Target, Via };
// One per track for the whole matrix, since only one list can be open at a time. A chooser fills
// it in when it is clicked, and the end of `mod_page` reads it to know what the list edits.
struct MatrixList {
    std::size_t slot = 0;
    Field which = Field::None;
    gui::Rect face;      // the chooser, in screen points
    // The 200 serves until a list has been measured. A newly opened list starts from the height of
    // the one before it and is corrected after its first frame.
    float height = 200;  // its content, as the last frame measured it
};
// The popup's id is the same for all choosers of a track, so opening one list takes the place of
// another.
gui::Id matrix_list_id(std::uint64_t track) { return device::key("mx-list", track, 0); }
// Stored under a child of the popup's id, which keeps this record apart from anything the popup
// layer stores under the id itself.
MatrixList& matrix_list(gui::Context& ctx, std::uint64_t track) { return ctx.data<MatrixList>(matrix_list_id(track).with("field")); }

// A chooser: a key cap `width` x 18 with its text and a small arrow; a
// click opens its list under it (the scaling list's leftwards, 180 wide).
void chooser(gui::Ui& ui, MatrixList& list, std::uint64_t track, std::size_t slot, Field which, std::string_view text, float size,
             float width) {
    // Two names for the same choice: this one is compared with the environment variable, the next
    // one goes into the widget's id.
    const char* field = which == Field::Source ? "src" : which == Field::Target ? "dst" : "via";
    const char* id = which == Field::Source ? "mx-src" : which == Field::Target ? "mx-dst" : "mx-via";
    const gui::Response r = ui.allocate(device::key(id, track, slot), {width, 18}, gui::Sense::Click);
    gui::Context& ctx = ui.ctx();
    if (which == Field::Via)
        ctx.hover_text(r, "Scale this row by another source: LFO 1 to Pitch, scaled by the Mod wheel, is vibrato that comes in with the wheel");
    // The popup's id alone does not tell which chooser opened it, so row and field are compared as
    // well; otherwise they would all look pressed.
    const bool open = gui::menu_is_open(ctx, matrix_list_id(track)) && list.which == which && list.slot == slot;
    const studio::Canvas cv = panel_canvas(ui);
    skin::key(cv, r.rect, open, r.hovered);
    // The text is shortened to leave 18 points: 6 for the inset at the left, the rest for the
    // arrow, which is 6 points wide and centred 8 from the right edge.
    const std::string shown = studio::fit(ctx, text, "proportional", size, width - 18);
    studio::text(cv, {r.rect.min.x + 6, r.rect.center().y + 1}, {studio::HAlign::Left, studio::VAlign::Center}, shown, "proportional", size,
                 open ? device::WHITE : device::KEY_PRINT);
    const gui::Vec2 c{r.rect.max.x - 8, r.rect.center().y + 1};
    ui.painter().line({c.x - 3, c.y - 1.5f}, {c.x, c.y + 1.5f}, {1.2f, device::KEY_PRINT});
    ui.painter().line({c.x, c.y + 1.5f}, {c.x + 3, c.y - 1.5f}, {1.2f, device::KEY_PRINT});
    if (r.hovered) ctx.set_cursor(gui::Cursor::Hand);
    // TDL_MXLIST (src, dst or via) opens that list of the first row, for a picture
    const char* scripted = slot == 0 && ctx.pass() == 3 ? std::getenv("TDL_MXLIST") : nullptr;
    if (r.clicked || (scripted && std::string_view(scripted) == field)) {
        // The popup layer works in screen points, so the chooser's area goes through the painter's
        // transform first; without it the list would open in the wrong place on a moved or scaled
        // page.
        gui::Rect face = ui.painter().transform().apply(r.rect);
        // Stretches the area to the list's 180 points while keeping its right edge, so the list
        // hangs to the left. The scaling chooser is only 78 wide and stands near the right end of
        // the row.
        if (which == Field::Via) face.min.x = face.max.x - 180;
        // Filled in before the menu opens, because `mod_page` draws the list later in the same
        // call and takes its row and field from here. The last measured height is carried over.
        list = {slot, which, face, list.height};
        gui::open_menu_under(ctx, matrix_list_id(track), face);
    }
}

// A small text button of a matrix row under its own id (the rows share
// their parent's id, so the caption alone would not tell them apart).
gui::Response row_button(gui::Ui& ui, gui::Id id, std::string_view text, float size) {
    // Declared outside the scope, which only lends the button its text size, so that the caller
    // gets the response.
    gui::Response r;
    ui.scope([&](gui::Ui& s) {
        gui::Style& st = s.style();
        st.text_size = size;
        const gui::Vec2 ts = s.text_size(text);
        // The size follows the style: the text plus padding, but no lower than the interaction
        // height. The matrix sets both small beforehand to keep its rows low.
        r = s.allocate(id, {ts.x + st.button_padding.x * 2.0f, std::max(ts.y + st.button_padding.y * 2.0f, st.interact_height)}, gui::Sense::Click);
        // Held means that the context's active widget is this one; the optional is tested before
        // it is read, as there may be no active widget.
        const bool held = s.ctx().active() && *s.ctx().active() == r.id;
        const Rgba fill = held ? st.widget_active : r.hovered ? st.widget_hover : st.widget;
        s.painter().rect_filled(r.rect, gui::Corners::same(st.rounding), fill);
        if (const Rgba edge = st.outline(r.hovered && r.enabled); edge.a)
            s.painter().rect_stroke(r.rect, gui::Corners::same(st.rounding), {1.0f, edge});
        s.text_at({r.rect.center().x - ts.x * 0.5f, r.rect.center().y - ts.y * 0.5f}, text, st.widget_ink());
        if (r.hovered && r.enabled) s.ctx().set_cursor(gui::Cursor::Hand);
    });
    return r;
}

// A row after a pick: a new source on an empty row switches it on, a new
// target while the amount is 0 gives it the target's starting amount, and
// a new source, target or scaling source is a finished edit.
void settle(const modmatrix::Slot& before, modmatrix::Slot& s, bool& finished) {
    // Only the step from no source to a source switches the row on. Going from one source to
    // another leaves a row that was switched off by hand switched off.
    if (before.src == modmatrix::Src::None && s.src != modmatrix::Src::None) s.on = true;
    // An amount that is not 0 is kept when the target changes. Only a row that would do nothing
    // gets a starting amount, so the pick can be heard at once.
    if (s.dst != before.dst && s.dst != modmatrix::Dst::None && s.amount == 0) s.amount = modui::default_amount(s.dst);
    // The amount and the switch are left out on purpose of the comparison: the bar and the light
    // report their own edits.
    if (s.src != before.src || s.dst != before.dst || s.via != before.via) finished = true;
}

// One routing of the MOD MATRIX: its switch light, number, source, target,
// amount bar, scaling source and clear key.
void matrix_row(gui::Ui& b, MatrixList& list, std::uint64_t track, std::size_t i, modmatrix::Slot& s, bool& changed, bool& finished) {
    // Taken once at the start of the row, so the light, the source's text and the clear key agree
    // for the whole frame even if the row is cleared in it.
    const bool empty = s.src == modmatrix::Src::None;
    b.horizontal([&](gui::Ui& r) {
        r.style().spacing.x = 4;
        // A strip of no width, which gives the row a height of at least 20 without moving its
        // first control.
        r.allocate_space({0, 20});
        gui::Context& ctx = r.ctx();
        const gui::Response light = r.allocate(device::key("mx-on", track, i), {14, 16}, gui::Sense::Click);
        // A row without a source shows a dark light whatever its switch says, and clicks on it are
        // ignored below.
        const bool lit = !empty && s.on;
        const Rgba S = screen_colour();
        r.painter().circle_filled(light.rect.center(), 4, lit ? S : Rgba{0, 0, 0, 140});
        if (lit) r.painter().circle_filled(light.rect.center(), 7, skin::alpha(S, 40));
        ctx.hover_text(light, "Switch this row on or off");
        if (light.clicked && !empty) {
            s.on = !s.on;
            finished = true;
        }
        const gui::Rect num = r.allocate_space({9, 16});
        studio::text(panel_canvas(r), num.center(), {studio::HAlign::Center, studio::VAlign::Center}, std::to_string(i + 1), "proportional", 9,
                     grey10());
        // Copied after the light and before the amount bar and the clear key, the two controls
        // here that can alter the row directly. The choosers only open a list; its picks are
        // settled at the end of `mod_page`.
        const modmatrix::Slot before = s;
        chooser(r, list, track, i, Field::Source, empty ? "choose\u2026" : source_label(std::uint8_t(s.src)), 10.5f, 88);
        arrow_glyph(r);
        chooser(r, list, track, i, Field::Target, s.dst == modmatrix::Dst::None ? "target\u2026" : target_label(std::uint8_t(s.dst)), 10.5f,
                118);
        // The bar takes the width left over after 130 points for the sign, the scaling chooser and
        // the clear key, but at least 80, so on a narrow page the row grows wider instead of
        // losing its bar.
        modui::amount_bar(r, device::key("mx", track, i), s.amount, s.dst, changed, finished, std::max(r.available().x - 130, 80.0f));
        const gui::Rect times = r.allocate_space({8, 16});
        studio::text(panel_canvas(r), times.center(), {studio::HAlign::Center, studio::VAlign::Center}, "\xC3\x97", "proportional", 11,
                     grey9());
        chooser(r, list, track, i, Field::Via, s.via == modmatrix::Src::None ? "always" : source_label(std::uint8_t(s.via)), 10, 78);
        r.disabled(empty, [&](gui::Ui& d) {
            const gui::Response x = row_button(d, device::key("mx-clear", track, i), "\xC3\x97", 10);
            d.ctx().hover_text(x, "Clear this row");
            if (x.clicked && !empty) {
                // Back to the defaults as a whole: source, target, scaling source, amount and
                // switch.
                s = {};
                finished = true;
            }
        });
        // Compares the whole row, so a dragged amount gets here too; `settle` then leaves it
        // alone, since neither source nor target moved.
        if (!(s == before)) settle(before, s, finished);
    });
}

}  // namespace

// Three stages in a fixed order: the boxes with the matrix rows, whose choosers may open a list,
// then the early exit when none is open, then the list itself with its effect on the row. The list
// thus appears in the frame of the click.
void mod_page(gui::Ui& ui, synth::SynthParams& p, std::uint64_t track, bool& changed, bool& finished, float W) {
    // Spare widths as on the other pages. Top row: 256 + 736 + 8 = 1000. Bottom row: 352 + 352 +
    // 160 + 160 and three gaps make 1048, with shares of 7, 7, 3 and 3 twentieths.
    const float a = std::max(W - 1000, 0.0f), a2 = std::max(W - 1048, 0.0f);
    gui::Context& ctx = ui.ctx();
    MatrixList& list = matrix_list(ctx, track);
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        device::module(row, "SOURCES", FV_VIOLET, a / 4 + 256, 224, [&](gui::Ui&, gui::Ui& b) {
            plain_text(b, "Drag one onto any knob", 9.5f, grey10());
            b.add_space(2);
            // Four chips to a line with three gaps of 3 points between them.
            const float c = (b.available().x - 9) * 0.25f;
            // Starts at 1, so source number 0 gets no chip. The inner limit lets the last line be
            // shorter than four.
            for (std::size_t first = 1; first < modmatrix::src_count; first += 4) {
                b.horizontal([&](gui::Ui& r) {
                    r.style().spacing.x = 3;
                    for (std::size_t s = first; s < std::min(first + 4, modmatrix::src_count); ++s) {
                        const auto src = modmatrix::Src(s);
                        bool lit = false;
                        // A chip lights up when an active row uses its source either as the source
                        // or as the scaling source. Rows that are not active do not count.
                        for (const auto& slot : p.matrix) lit = lit || (slot.active() && (slot.src == src || slot.via == src));
                        modui::source_chip(r, gui::Id::root().with(track).with("chip"), src, lit, c);
                    }
                });
                b.add_space(1);
            }
        });
        device::module(row, "MOD MATRIX", FV_VIOLET, 3 * a / 4 + 736, 224, [&](gui::Ui& head, gui::Ui& b) {
            head.style().spacing.x = 4;
            const gui::Response clear = small_key(head, "CLEAR", false, 46);
            head.ctx().hover_text(clear, "Empty every row");
            if (clear.clicked) {
                // Done in the header, ahead of the rows, so these are drawn empty in the same
                // frame.
                p.matrix = {};
                finished = true;
            }
            const char* caption = "source to target, amount, scaled by";
            const gui::Rect at = head.allocate_space({studio::measure(head.ctx(), caption, "proportional", 9).x, 18});
            studio::text(panel_canvas(head), {at.min.x, at.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, caption,
                         "proportional", 9, grey10());
            // Tight spacing, set on the box before the rows are drawn, since the rows and their
            // clear keys take padding and least height from the style. Larger values would push
            // the last rows out of the 224 points.
            b.style().spacing.y = 2;
            b.style().interact_height = 18;
            b.style().button_padding = {5, 1};
            for (std::size_t i = 0; i < p.matrix.size(); ++i)
                matrix_row(b, list, track, i, p.matrix[i], changed, finished);
        });
    });
    ui.add_space(8);
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        device::module(row, "MOD ENVELOPE", FV_GREEN, 7 * a2 / 20 + 352, PAGE_H, [&](gui::Ui& head, gui::Ui& b) {
            // The drag handle of the mod envelope: dropped on a knob, it routes this envelope
            // there, as its chip in the SOURCES box does.
            modui::handle(head, device::key(track, "me"), modmatrix::Src::ModEnv);
            synth::ModEnv& e = p.menv;
            mod_env_view(b, e, {b.available().x, 74});
            device::dials(b, device::key(track, "menv"), FV_GREEN, changed, finished,
                          {device::row_dial("Delay", e.delay, secs, params_gen::synth_rows, "menv.delay", 0),
                           device::row_dial("Attack", e.a, secs, params_gen::synth_rows, "menv.a", 0.005f),
                           device::row_dial("Hold", e.hold, secs, params_gen::synth_rows, "menv.hold", 0),
                           device::row_dial("Decay", e.d, secs, params_gen::synth_rows, "menv.d", 0.25f),
                           device::row_dial("Sustain", e.s, pct, params_gen::synth_rows, "menv.s", 0),
                           device::row_dial("Release", e.r, secs, params_gen::synth_rows, "menv.r", 0.3f),
                           device::row_dial("Curve", e.curve, curve_text, params_gen::synth_rows, "menv.curve", 0.5f)});
        });
        device::module(row, "MACRO TARGETS", FV_VIOLET, 7 * a2 / 20 + 352, PAGE_H, [&](gui::Ui&, gui::Ui& b) {
            const float w = (b.available().x - 9) / 4;
            // The columns are drawn by shared code, and the two functions passed in supply the
            // parts that differ here: the name field and the amount bar with its text in the
            // link's own units.
            macro_columns(b, p.macros, w, finished, track, changed,
                          [track](gui::Ui& u, std::string& name, std::string_view hint, float width) {
                              // Reports the moment the field loses focus, so that typing a name
                              // can count as one edit and not as one per letter.
                              return line_field(u, u.unique_id().with("macro-name").with(track), name, hint, width, 10).lost_focus;
                          },
                          [](gui::Ui& u, gui::Id id, modmatrix::Link& link, float width, bool& moved, bool& done) {
                              modui::amount_bar(u, id, link.amount, link.dst, moved, done, width);
                          });
        });
        device::module(row, "LFO TIMING", FV_VIOLET, 3 * a2 / 20 + 160, PAGE_H, [&](gui::Ui& head, gui::Ui& b) {
            const gui::Rect q = head.allocate_space({10, 18});
            studio::text(panel_canvas(head), q.center(), {studio::HAlign::Center, studio::VAlign::Center}, "?", "proportional", 11, grey10());
            // The question mark is only painted, so an invisible hover area over it is needed to
            // carry the help text.
            head.ctx().hover_text(head.interact(device::key("lt-help", track, 0), q, gui::Sense::Hover),
                                  "Sync locks the LFO to the tempo (and the song's bars while it plays). Retrig restarts it with each new "
                                  "phrase. Fade brings it in after each note.");
            // Both LFOs share this code; their number is part of the ids, which keeps their
            // switches apart.
            for (std::uint64_t n = 0; n < 2; ++n) {
                synth::Lfo& l = n == 0 ? p.lfo1 : p.lfo2;
                b.horizontal([&](gui::Ui& r) {
                    r.style().spacing.x = 6;  // the kit's item spacing keeps the label off the switch
                    plain_text(r, "LFO " + std::to_string(n + 1), 10, grey9());
                    if (device::toggle(r, device::key("lt-sync", track, n), l.sync, "Sync", FV_VIOLET)) finished = true;
                    if (device::toggle(r, device::key("lt-rt", track, n), l.retrig, "Retrig", FV_VIOLET)) finished = true;
                });
            }
            b.add_space(2);
            // Fades under 5 ms read "Off", since they are too short to be noticed; the stored time
            // is not rounded to 0.
            const auto fade = [](float v) { return v < 0.005f ? std::string("Off") : secs(v); };
            // These two are written out with limits of 0 to 5 seconds and a reset value of 0,
            // without a row of the table.
            device::dials(b, device::key(track, "lfade"), FV_VIOLET, changed, finished,
                          {{"Fade 1", p.lfo1.fade, fade, 0, 5, 0}, {"Fade 2", p.lfo2.fade, fade, 0, 5, 0}});
        });
        device::module(row, "EXPRESSION", FV_ORANGE, 3 * a2 / 20 + 160, PAGE_H, [&](gui::Ui& head, gui::Ui& b) {
            if (device::toggle(head, device::key(track, "mpe"), p.mpe, "MPE", FV_ORANGE)) finished = true;
            plain_text(b, p.mpe ? "Each note bends, presses and slides on its own channel."
                                : "Aftertouch and slide (CC 74) for the whole keyboard; poly aftertouch per note.",
                       9.5f, grey9());
            b.add_space(2);
            bend_knob(b, p.mpe, track, changed, finished, p.mpe_bend);
            plain_text(b, "Pressure and Slide are sources: drag them onto a knob.", 9, grey10());
        });
    });
    // the open chooser's list on the popup layer: a pick closes it, as a press elsewhere or Escape does
    const gui::Id id = matrix_list_id(track);
    // Everything below belongs to the open list. Code that has to run in every frame must stand
    // above this line.
    if (!gui::menu_is_open(ctx, id)) return;
    // Guards the row lookup that follows: a record that names no field, or a row beyond the
    // matrix, closes the popup instead of being used as an index.
    if (list.which == Field::None || list.slot >= p.matrix.size()) {
        ctx.close_popup();
        return;
    }
    modmatrix::Slot& s = p.matrix[list.slot];
    // The state before the list is drawn, needed to tell afterwards what was picked: the lists
    // write straight into the row.
    const modmatrix::Slot before = s;
    gui::MenuLook look;
    // Must stay equal to the 180 in `chooser`, which uses it to line up the right edges of the
    // scaling chooser and its list.
    look.width = 180;
    look.pad = 6;
    look.ground = [](gui::Ui& u, const gui::Rect& r) { popup_ground(u, r); };
    // an entry is a selectable label: highlighted when it is the row's value, lit under the pointer or the keys
    look.entry = [](gui::Ui& u, const gui::Rect& r, std::string_view label, bool lit, bool, bool selected) {
        const gui::Style& st = u.style();
        // Being the current value wins over being under the pointer, so the selected entry keeps
        // its colour while it is pointed at.
        if (selected) u.painter().rect_filled(r, gui::Corners::same(st.rounding), st.accent.alpha(0.45f));
        else if (lit) u.painter().rect_filled(r, gui::Corners::same(st.rounding), st.widget_hover);
        const gui::Vec2 ts = u.text_size(label);
        u.text_at({r.min.x + st.button_padding.x, r.center().y - ts.y * 0.5f}, label, st.text);
    };
    gui::menu(ui, id, look, [&](gui::Menu& m) {
        gui::Ui& c = m.ui();
        c.style().text_size = 11;
        c.style().text = device::KEY_PRINT;
        c.style().spacing.y = 1;
        // as tall as its content where the screen has room, else scrolling
        const float room = std::max(ctx.input().screen.y - list.face.max.y, list.face.min.y) - 2 - 2 * look.pad - 2;
        // With that room of 484, a list of 300 is shown whole and one of 700 scrolls. The least
        // height of 60 keeps a few entries in reach on a very low screen.
        const float view = std::min(list.height, std::max(60.0f, room));
        const float content = m.scroll(view, "mx-list-scroll", [&](gui::Menu& l) {
            switch (list.which) {
                case Field::Source: source_list(l, s.src); break;
                case Field::Target: target_list(l, s.dst); break;
                default: via_list(l, s.via); break;
            }
        });
        // The height is known only after drawing, so it is stored for the next frame. A content of
        // 0 means nothing was measured, and the last height stays.
        if (content > 0) list.height = content;
        // A change in the row is what closes the menu; scrolling or moving the pointer leaves it
        // open.
        if (!(s == before)) m.close();
    });
    // The same follow-up as in `matrix_row`, for the picks made in the list: it may switch the row
    // on, give it a starting amount and report the edit. It stands outside the menu function so
    // that it sees the row's final state.
    if (!(s == before)) settle(before, s, finished);
}

// ------------------------------------------------------------ NEBULO

void nebulo_page(gui::Ui& ui, synth::SynthParams& p, std::uint64_t track, bool& changed, bool& finished, float W) {
    // Only the lower row uses this: 304 + 8 + 448 = 760, shared 2 to 3. The reverb box spans the
    // full W.
    const float a = std::max(W - 760, 0.0f);
    nebulo::Nebulo& n = p.nebulo;
    device::module(ui, "NEBULO  ·  REVERB", FV_BLUE, W, PAGE_H, [&](gui::Ui& head, gui::Ui& b) {
        head.style().spacing.x = 4;
        if (device::toggle(head, device::key(track, "neb-fz"), n.freeze, "Freeze", FV_BLUE, n.on)) finished = true;
        if (device::toggle(head, device::key(track, "neb-on"), n.on, n.on ? "On" : "Off", FV_BLUE)) finished = true;
        // Only the Shimmer mode has an interval to choose. The header is drawn before the mode
        // chooser, so the stepper comes or goes one frame after a mode is picked.
        if (n.mode == nebulo::Mode::Shimmer) {
            std::int32_t at = shift_index(n.interval);
            // Kept to ignore a step that leaves the index where it was, as can happen at the ends
            // of the list: the interval is not rewritten and no edit is reported.
            const std::int32_t was = at;
            if (device::stepper(head, device::key(track, "neb-int"), at, 0, std::int32_t(REVERB_SHIFTS.size()) - 1, reverb_shift_text, 110) &&
                at != was) {
                n.interval = shift_at(at);
                finished = true;
            }
        }
        choose(b, device::key(track, "neb-mode"), n.mode, nebulo::mode_names, nebulo::mode_count, FV_BLUE, b.available().x, finished);
        // drawn after the chooser, so that a new mode shows in the frame it is picked
        reverb_view(b, n, FV_BLUE, {b.available().x, 46});
        device::TAG = "nebulo";
        // The last dial edits one field under two labels, "Bloom" in that mode and "Shimmer"
        // otherwise. It comes after the chooser, so the label fits the mode just picked.
        device::dials(b, device::key(track, "neb"), FV_BLUE, changed, finished,
                      {device::row_dial("Mix", n.mix, pct, params_gen::synth_rows, "nebulo.mix", 0.3f),
                       device::row_dial("Decay", n.decay, device::fmt::seconds, params_gen::synth_rows, "nebulo.decay", 3.5f),
                       device::row_dial("Size", n.size, pct, params_gen::synth_rows, "nebulo.size", 0.6f),
                       device::row_dial("Pre-delay", n.predelay, device::fmt::s_as_ms, params_gen::synth_rows, "nebulo.predelay", 0.02f),
                       device::row_dial("Tone", n.tone, pct, params_gen::synth_rows, "nebulo.tone", 0.6f),
                       device::row_dial("Low cut", n.low_cut, hz, params_gen::synth_rows, "nebulo.low_cut", 120),
                       device::row_dial("Mod", n.modulation, pct, params_gen::synth_rows, "nebulo.modulation", 0.4f),
                       {n.mode == nebulo::Mode::Bloom ? "Bloom" : "Shimmer", n.shimmer, pct, 0, 1, 0.5f}});
    });
    ui.add_space(8);
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        device::module(row, "OUTPUT", FV_SILVER, 2 * a / 5 + 304, PAGE_H, [&](gui::Ui&, gui::Ui& b) {
            // Shows the two cut frequencies and the spread as they were before this frame's dials.
            band_view(b, FV_SILVER, {b.available().x, 74}, p.out.hpf, p.out.lpf, p.out.spread);
            device::TAG = "out";
            device::dials(b, device::key(track, "out"), FV_SILVER, changed, finished,
                          {device::row_dial("Spread", p.out.spread, pct, params_gen::synth_rows, "out.spread", 0),
                           device::row_dial("Low cut", p.out.hpf, low_cut_text, params_gen::synth_rows, "out.hpf", 20),
                           device::row_dial("High cut", p.out.lpf, high_cut_text, params_gen::synth_rows, "out.lpf", 20000),
                           device::row_dial("FX amount", p.out.amount, pct, params_gen::synth_rows, "out.amount", 1),
                           device::row_dial("Volume", p.volume_db, device::fmt::signed_db, params_gen::synth_rows, "volume_db", -6)});
        });
        device::module(row, "SIGNAL CHAIN", FV_SILVER, 3 * a / 5 + 448, PAGE_H,
                       [&](gui::Ui&, gui::Ui& b) { chain_view(b, p, {b.available().x, 138}); });
    });
}

// ------------------------------------------------------------ PEDALS

const std::array<PedalFacts, 23> PEDAL_FACTS{{
    {"Fuzz", 0, "thick, sustaining silicon fuzz with a scooped tone stack", {"Fuzz", "Tone", "Level"}, {0.6f, 0.5f, 0.6f, 1}, false},
    {"Octave Fuzz", 0, "fuzz with an octave up from a rectifier", {"Fuzz", "Octave", "Tone"}, {0.5f, 0.7f, 0.5f, 1}, false},
    {"Tube Drive", 0, "warm valve saturation, even harmonics from bias", {"Drive", "Warmth", "Tone"}, {0.4f, 0.3f, 0.7f, 1}, false},
    {"Lo-Fi Crusher", 0, "bit depth and sample-rate reduction, old sampler grit", {"Bits", "Rate", "Filter"}, {0.5f, 0.3f, 0.3f, 1}, false},
    {"Envelope Filter", 1, "funky envelope-following filter, quacks with playing dynamics", {"Sense", "Reso", "Range"}, {0.5f, 0.6f, 0.3f, 1}, false},
    {"Auto Filter", 1, "a resonant low-pass swept by an LFO, wider in stereo", {"Rate", "Depth", "Reso"}, {0.35f, 0.6f, 0.5f, 1}, true},
    {"Resonator", 1, "tuned comb filters ringing a chord over the sound", {"Pitch", "Decay", "Chord"}, {0.4f, 0.7f, 0.3f, 0.5f}, false},
    {"Phaser", 2, "six-stage phaser with feedback", {"Rate", "Depth", "Feedback"}, {0.3f, 0.7f, 0.4f, 0.5f}, true},
    {"Flanger", 2, "jet sweep from a short modulated delay", {"Rate", "Depth", "Feedback"}, {0.2f, 0.6f, 0.6f, 0.5f}, true},
    {"Chorus", 2, "lush two-voice stereo chorus", {"Rate", "Depth", "Width"}, {0.3f, 0.5f, 0.8f, 0.5f}, true},
    {"Vibe", 2, "photocell vibe: swirling phase and throb", {"Speed", "Intensity", "Vibrato"}, {0.35f, 0.7f, 0.3f, 1}, true},
    {"Tremolo", 2, "volume pulse, from smooth to choppy", {"Rate", "Depth", "Shape"}, {0.4f, 0.6f, 0.2f, 1}, true},
    {"Ring Mod", 2, "metallic sidebands from a ring modulator", {"Freq", "Wander", "Shape"}, {0.4f, 0.2f, 0, 0.6f}, false},
    {"Rotary", 2, "spinning horn and drum speaker cabinet", {"Speed", "Drive", "Horn"}, {0.25f, 0.3f, 0.6f, 1}, false},
    {"Warp", 3, "seasick tape wow, flutter and age", {"Wow", "Flutter", "Age"}, {0.4f, 0.3f, 0.3f, 1}, false},
    {"Ice", 3, "crystalline pitched grains that regenerate upward", {"Interval", "Smear", "Regen"}, {0.6f, 0.5f, 0.5f, 0.45f}, false},
    {"Whammy", 3, "pitch shift by an interval, with detune", {"Interval", "Detune", "Grain"}, {0.85f, 0.5f, 0.5f, 1}, false},
    {"Tape Echo", 4, "dark, saturated tape echo with wobble", {"Time", "Feedback", "Wear"}, {0.55f, 0.45f, 0.4f, 0.35f}, false},
    {"Reverse Echo", 4, "every repeat plays backwards", {"Time", "Feedback", "Tone"}, {0.5f, 0.4f, 0.6f, 0.45f}, false},
    {"Stutter", 4, "tempo-synced glitch repeats with tape-stop", {"Division", "Chance", "Tape stop"}, {0.4f, 0.4f, 0.3f, 1}, false},
    {"Swell", 4, "removes the attack: notes fade in like a violin", {"Rise", "Sense", "Hold"}, {0.4f, 0.5f, 0.5f, 1}, false},
    {"Cabinet", 5, "speaker cabinet and microphone", {"Model", "Mic", "Room"}, {0.25f, 0.5f, 0.2f, 1}, false},
    {"Exciter", 5, "adds shimmering upper harmonics and air", {"Freq", "Amount", "Air"}, {0.5f, 0.4f, 0.4f, 1}, false},
}};

Rgba pedal_colour(synthfx::PedalKind kind) {
    static constexpr std::array<theme::Rgb, 6> COLOURS{0xF0603C, 0xF0BE3C, 0x788CFF, 0x78DCF0, 0xBE78FA, 0xAAC878};
    // A kind past the last entry is treated as number 22, so neither lookup leaves its table. The
    // second column of the facts is the colour's index from 0 to 5: a Phaser is in group 2 and
    // gets the third colour.
    return theme::rgb(device::plain_theme(), COLOURS[PEDAL_FACTS[std::min<std::size_t>(std::size_t(kind), 22)].group]);
}

namespace {

// The chooser, the first row of a pedal box: a menu button naming the
// kind's category and kind. Its menu lists the six categories, each opening
// its kinds beside it, described by their hover texts; a pick gives the
// pedal that kind with the kind's starting knobs and closes the menu.
void kind_menu(gui::Ui& ui, float width, std::uint64_t track, std::size_t slot, synthfx::Pedal& pedal, bool& changed) {
    // The scope holds the button padding, so the rest of the pedal box keeps its own.
    ui.scope([&](gui::Ui& c) {
        c.style().button_padding = {8, 3};
        // The chooser is laid out in a part as wide as asked and open down to the bottom of the
        // box; the area it really used comes back and is claimed at the end.
        const gui::Rect used = c.part({c.cursor(), {c.cursor().x + width, c.max_rect().max.y}}, gui::Dir::Down, [&](gui::Ui& u) {
            gui::Context& ctx = u.ctx();
            // Track and slot make the id, not the pedal's kind, so the menu stays the same one
            // while the kind changes under it.
            const gui::Id id = device::key("ped-kind-list", track, slot);
            // the label alone is small and bright
            gui::Response face;
            u.scope([&](gui::Ui& l) {
                l.style().text_size = 11;
                l.style().widget_text = device::bright_text();
                face = l.button(device::menus::pedal_kind_label(pedal.kind));
            });
            // (a click on the face while the menu shows is a press outside it, which closes it)
            if (face.clicked && !gui::menu_is_open(ctx, id)) gui::open_menu_under(ctx, id, u.painter().transform().apply(face.rect), false);
            // the menu on the page's popup ground, a dark well in every finish: its entries at the
            // page's text size in the light ink of the page's other lists (the skinned faint print
            // is a dark grey in the light finishes)
            u.style().text = device::KEY_PRINT;
            gui::MenuLook look;
            look.ground = [](gui::Ui& g, const gui::Rect& r) { popup_ground(g, r); };
            // The menu writes the new kind and its knobs into the pedal itself and reports through
            // `changed`, which here is the caller's `finished`: a pick is a complete edit.
            gui::menu(u, id, look, [&](gui::Menu& m) { device::menus::pedal_kind_menu(m, pedal, changed); });
        });
        // Only the height in use is claimed, from the cursor to the bottom of the used area, so
        // the screen below moves up against the button. An empty part claims nothing.
        if (!used.empty()) c.allocate_space({width, used.max.y - c.cursor().y});
    });
}

}  // namespace

// The page indexes six slots, so a shorter chain is filled up first, with Chorus pedals at that
// kind's starting knobs. Filling up sets neither flag, as the player has edited nothing.
void pedals_page(gui::Ui& ui, synth::SynthParams& p, std::uint64_t track, bool& changed, bool& finished, float W) {
    while (p.pedals.size() < 6) p.pedals.push_back(synthfx::Pedal::make(synthfx::PedalKind::Chorus, 0.3f, 0.5f, 0.8f, 0.5f, false));
    // Three boxes of at least 208 and two gaps make 640; the rest is split evenly. At W = 940 each
    // box is 308 wide, and 3 x 308 + 16 is 940 again.
    const float w = std::max(W - 640, 0.0f) / 3 + 208;
    // A move is only noted here and carried out after the loop. Swapping at once would exchange
    // the pedals under the references of the box being drawn and could show one pedal twice in the
    // frame.
    std::optional<std::pair<std::size_t, std::size_t>> move;
    for (std::size_t r = 0; r < 2; ++r) {
        if (r) ui.add_space(8 - 8);
        ui.horizontal([&](gui::Ui& row) {
            row.style().spacing.x = 8;
            for (std::size_t i = 0; i < 3; ++i) {
                const std::size_t slot = r * 3 + i;
                synthfx::Pedal& pd = p.pedals[slot];
                // Kind and facts are read before the chooser can change them. In the frame of a
                // pick, title, colour, description and knob names are still those of the old kind;
                // the next frame shows the new one throughout.
                const synthfx::PedalKind kind = pd.kind;
                const PedalFacts& f = PEDAL_FACTS[std::min<std::size_t>(std::size_t(kind), 22)];
                const Rgba accent = pedal_colour(kind);
                std::string title = std::to_string(slot + 1) + "  " + kit::upper(f.name);
                device::module(row, title, accent, w, PAGE_H, [&](gui::Ui& head, gui::Ui& b) {
                    head.style().spacing.x = 4;
                    if (device::toggle(head, device::key("ped-on", track, slot), pd.on, pd.on ? "On" : "Off", accent)) finished = true;
                    // The last slot has no key for later and the first none for earlier, so a
                    // noted move has both its slots within the chain.
                    if (slot + 1 < 6) {
                        const gui::Response later = device::button(head, ">");
                        head.ctx().hover_text(later, "Move later in the chain");
                        if (later.clicked) move = std::pair{slot, slot + 1};
                    }
                    if (slot > 0) {
                        const gui::Response earlier = device::button(head, "<");
                        head.ctx().hover_text(earlier, "Move earlier in the chain");
                        if (earlier.clicked) move = std::pair{slot, slot - 1};
                    }
                    // Passes `finished` where the chooser has its `changed`, since picking a kind
                    // has no dragging stage.
                    kind_menu(b, b.available().x, track, slot, pd, finished);
                    const device::Screen scr = device::screen(b, b.available().x, 46);
                    const gui::Painter& pt = b.painter();
                    pt.rect_filled(scr.rect.shrink(1), gui::Corners::same(3), theme::mix(device::shade(20), accent, pd.on ? 0.22f : 0.08f));
                    const gui::Vec2 led{scr.rect.min.x + 12, scr.rect.center().y};
                    if (pd.on) {
                        pt.circle_filled(led, 8, skin::alpha(accent, 60));
                        pt.circle_filled(led, 4.5f, accent);
                    } else {
                        pt.circle_filled(led, 4.5f, device::shade(62));
                    }
                    const studio::Canvas cv = panel_canvas(b);
                    // The text starts 26 points in, right of the lamp, and the 34 held back leave
                    // 8 free at the right edge.
                    const auto lines = kit::wrap(b.ctx(), f.description, "proportional", 10.5f, scr.rect.width() - 34);
                    // Centres the block of lines on the screen: two lines are 26 high, so the
                    // first starts 13 above the middle.
                    const float lh = 13, top = scr.rect.center().y - lh * float(lines.size()) / 2;
                    for (std::size_t l = 0; l < lines.size(); ++l)
                        studio::text(cv, {scr.rect.min.x + 26, top + lh * float(l) + lh / 2}, {studio::HAlign::Left, studio::VAlign::Center},
                                     lines[l], "proportional", 10.5f, pd.on ? device::shade(222) : device::shade(150));
                    // Read before the switch below is drawn, so the first knob's text follows a
                    // click on Sync in the next frame.
                    const bool synced = f.sync_row && pd.sync;
                    if (f.sync_row)
                        b.horizontal([&](gui::Ui& sr) {
                            // Sets both flags in one go, as the new value is in force at once and
                            // the edit is over.
                            if (device::toggle(sr, device::key("ped-sync", track, slot), pd.sync, "Sync", accent)) changed = finished = true;
                            sr.scope([&](gui::Ui& c) {
                                c.style().text_size = 9.5f;
                                c.style().text = skin::alpha(skin::current().faint_print, 170);
                                c.label(pd.sync ? "Rate in note values of the song's tempo, on the beat" : "Rate in Hz, free running");
                            });
                        });
                    // Makes the text function of a given knob. Kind and knob number are held by
                    // value, because the dials call it after this line is done.
                    const auto text = [kind](int knob) { return [kind, knob](float v) { return synthfx::knob_text(kind, knob, v); }; };
                    device::Format a_text = text(0);
                    if (synced)
                        a_text = [](float v) {
                            // Splits the knob's range into nine equal steps, one per note value:
                            // 0.5 gives floor(4.5) = 4. At exactly 1 the product is 9, which the
                            // cap brings back to 8, the last entry.
                            return std::string(synthfx::sync_divisions[std::min<std::size_t>(std::size_t(std::floor(std::clamp(double(v), 0.0, 1.0) * 9)), 8)].name);
                        };
                    // the kind's name in the id gives a new kind fresh knobs
                    device::dials(b, gui::Id::root().with("ped").with(track).with(std::uint64_t(slot)).with(std::string_view(f.name)), accent, changed, finished,
                                  {{f.knobs[0], pd.a, a_text, 0, 1, f.defaults[0]},
                                   {f.knobs[1], pd.b, text(1), 0, 1, f.defaults[1]},
                                   {f.knobs[2], pd.c, text(2), 0, 1, f.defaults[2]},
                                   {"Mix", pd.mix, pct, 0, 1, f.defaults[3]}});
                });
            }
        });
    }
    if (move) {
        // Whole pedals change places, with their switch, kind and knobs. The move is always
        // between neighbours, so the rest of the chain keeps its order.
        std::swap(p.pedals[move->first], p.pedals[move->second]);
        finished = true;
    }
}

// ------------------------------------------------------------ SIDE CHAIN

std::string sc_key_name(const std::vector<ScKey>& keys, const synth::SideChain& sc) {
    // Turns the stored key into the text of the chooser. Four outcomes are possible: no source,
    // the pad's own entry, the track's entry, or a source that is not in the list.
    if (!sc.source) return "None";
    const ScKey* found = nullptr;
    // A pad is looked for first, by track and pad together, because pads of different tracks may
    // share a number.
    if (sc.pad)
        for (const ScKey& k : keys)
            if (k.track == *sc.source && k.pad == sc.pad) {
                found = &k;
                break;
            }
    // Reached when no pad is set or the pad has no entry any more; the name then falls back to
    // that of the whole track.
    if (!found)
        for (const ScKey& k : keys)
            if (k.track == *sc.source && !k.pad) {
                found = &k;
                break;
            }
    // The record still holds the source here. Showing the name changes nothing, so the key reads
    // correctly again if the track comes back into the list.
    if (!found) return "Missing track";
    // Trims blanks at both ends, so an indented entry such as "  Kick" reads "Kick" on the button
    // while it keeps its indent in the list.
    const std::size_t a = found->name.find_first_not_of(" \t");
    // A name made of blanks alone gives an empty text; without this test the substring below would
    // start at npos and throw.
    if (a == std::string::npos) return {};
    const std::size_t b = found->name.find_last_not_of(" \t");
    return found->name.substr(a, b - a + 1);
}

// The level of an envelope follower for a key that is struck once, drawn over a phase from 0 to 1.
float sc_follower(float attack_ms, float release_ms, float phase) {
    // Least times of 0.1 and 1 ms keep both divisions below away from zero.
    const double a = std::max(double(attack_ms), 0.1), r = std::max(double(release_ms), 1.0);
    // The width covers the attack and three release times. With 5 and 160 ms that is 485 ms, so
    // the rise takes up the first hundredth or so of the picture.
    const double t = (a + 3 * r) * double(phase);
    // At the end of the attack the exponent is -3, so the curve has reached 1 - e^-3, about 0.95,
    // not 1.
    if (t < a) return float(1 - std::exp(-3 * t / a));
    // Starts from that very value, 1 - e^-3, so rise and fall meet without a jump. After three
    // release times it is down to about 0.047.
    return float(0.950212931632136 * std::exp(-(t - a) / r));
}

void sidechain_page(gui::Ui& ui, synth::SynthParams& p, std::uint64_t track, const std::vector<ScKey>& keys, bool& changed,
                    bool& finished, float W) {
    // Spare width over 208 + 8 + 400 = 616, shared 1 to 2.
    const float a = std::max(W - 616, 0.0f);
    synth::SideChain& sc = p.sc;
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        device::module(row, "KEY INPUT", FV_GOLD, a / 3 + 208, PAGE_H, [&](gui::Ui&, gui::Ui& b) {
            const float w = std::max(b.available().x - 4, 40.0f);
            b.scope([&](gui::Ui& c) {
                c.style().text_size = 11.5f;
                device::drop_down(c, device::key(track, "sc-src"), sc_key_name(keys, sc), w, [&](gui::Menu& m) {
                    // Clearing the source clears the pad too: a pad left behind would come into
                    // force again with the next source that is set without one.
                    if (m.item("None", true, {}, !sc.source)) {
                        sc.source.reset();
                        sc.pad.reset();
                        finished = true;
                    }
                    for (const ScKey& k : keys) {
                        // Both parts must agree, so the track's own entry is not marked while one
                        // of its pads is the key.
                        const bool on = sc.source == k.track && sc.pad == k.pad;
                        // a pad's entry small and faint under its track's; the list is a
                        // dark ground in every finish, where the light finishes' faint print
                        // (a dark grey) could not be read, so those take the list's dimmest ink
                        gui::Style& st = m.ui().style();
                        // The entry's style is changed in place on the menu, so it is saved here
                        // and put back before the next entry; otherwise the entries after a pad
                        // would stay small and faint.
                        const gui::Style kept = st;
                        if (k.pad) {
                            st.text_size = 11;
                            const skin::Finish& f = skin::current();
                            st.text = st.weak_text = f.light ? device::dim_text() : skin::alpha(f.faint_print, 170);
                        }
                        const bool picked = m.item(k.name, true, {}, on);
                        st = kept;
                        if (picked) {
                            // Track and pad are set together. For a track's own entry the pad is
                            // empty, which drops a pad chosen before.
                            sc.source = k.track;
                            sc.pad = k.pad;
                            finished = true;
                        }
                    }
                }, 18);
            });
            b.add_space(4);
            const float at = sc.attack, rel = sc.release;
            // The follower runs from 0 to 1 and the scope from -1 to 1, so the level is doubled
            // and shifted to use the full height.
            device::scope(b, FV_GOLD, [at, rel](float x) { return 2 * sc_follower(at, rel, x) - 1; }, b.available().x, 46);
            device::dials(b, device::key(track, "sc-f"), FV_GOLD, changed, finished,
                          {device::row_dial("Attack", sc.attack, attack_ms, params_gen::synth_rows, "sc.attack", 5),
                           device::row_dial("Release", sc.release, ms, params_gen::synth_rows, "sc.release", 160),
                           device::row_dial("Gain", sc.gain, device::fmt::signed_db, params_gen::synth_rows, "sc.gain", 0)});
        });
        device::module(row, "DESTINATIONS", FV_GOLD, 2 * a / 3 + 400, PAGE_H, [&](gui::Ui&, gui::Ui& b) {
            // The line explains the depths once a key is chosen, and asks for one before. The
            // dials below work either way, so depths can be set in advance.
            device::caption(b, sc.source ? "At full key level. Negative depths work the other way."
                                         : "Pick a key input: a kick or any track, and turn a destination up or down.");
            b.add_space(54);
            device::dials(b, device::key(track, "sc-d"), FV_GOLD, changed, finished,
                          {device::row_dial("Cutoff", sc.cutoff, octs, params_gen::synth_rows, "sc.cutoff", 0),
                           device::row_dial("Duck", sc.duck, pct, params_gen::synth_rows, "sc.duck", 0),
                           device::row_dial("Pitch", sc.pitch, semis, params_gen::synth_rows, "sc.pitch", 0),
                           device::row_dial("FM", sc.fm, pct, params_gen::synth_rows, "sc.fm", 0),
                           device::row_dial("FX duck", sc.fx, pct, params_gen::synth_rows, "sc.fx", 0)});
        });
    });
}

// ------------------------------------------------------------ ARP

std::string arp_swing_text(float v) { return printed("%.0f%%", double((v - 0.5f) * 400)); }
std::string arp_rate_text(float v) { return printed("%.1f Hz", double(v)); }
// Rounds to the nearest whole number, as the page does when it writes the value back: 2.6 reads
// "3" and is stored as 3.
std::string count_text(float v) { return std::to_string(std::lround(double(v))); }

namespace {

// The position is the value of midifx::ArpStyle, so the order must follow that enumeration; the
// page shows entries 0 to 5 in its first row and 6 to 11 in its second.
constexpr std::array<const char*, 12> ARP_STYLES{"Up",      "Down",     "UpDown",   "DownUp", "Up & Down", "Converge",
                                                 "Diverge", "Pinky Up", "Thumb Up", "Played", "Random",    "Chord"};

// One row of the step pattern: its name, then a key per step; steps at
// `live` and past it are dimmed (still clickable); PLAY numbers every
// fourth step above its key.
void step_row(gui::Ui& ui, std::uint64_t track, std::size_t lane, synth::SynthArp& arp, std::size_t live, float cell,
              bool& finished) {
    static const char* const NAMES[3] = {"PLAY", "ACCENT", "TIE"};
    const skin::Finish& f = skin::current();
    ui.horizontal([&](gui::Ui& r) {
        r.style().spacing.x = 0;
        const gui::Rect label = r.allocate_space({58, 24});
        const studio::Canvas cv = panel_canvas(r);
        studio::text(cv, {label.min.x + 2, label.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, NAMES[lane],
                     "proportional", 9, f.print);
        for (std::size_t i = 0; i < 16; ++i) {
            synth::ArpStep& st = arp.pattern[i];
            // The lane selects which of the step's three switches this row shows and flips;
            // working on a reference lets the drawing and the click share one piece of code.
            bool& field = lane == 0 ? st.on : lane == 1 ? st.accent : st.tie;
            // Lane and step make one number, so the 48 keys get different ids: step 3 of the
            // accent lane is 1 * 16 + 3 = 19.
            const gui::Response k = r.allocate(device::key("arp-cell", track, lane * 16 + i), {cell, 24}, gui::Sense::Click);
            // The drawn key is smaller than the cell that takes the click, so there are visible
            // gaps between keys but no dead ones.
            const gui::Rect cap{{k.rect.min.x + 1.5f, k.rect.min.y + 2}, {k.rect.max.x - 1.5f, k.rect.max.y - 2}};
            // A step past the pattern's length is not lit even if its switch is on. The switch
            // keeps its state and shows again when the pattern is made longer.
            skin::key(cv, cap, field && i < live, k.hovered);
            if (i >= live) r.painter().rect_filled(cap, gui::Corners::same(2), {0, 0, 0, 120});
            if (lane == 0 && i % 4 == 0)  // above the row, where the row's own clip does not reach
                // the digits' foot a point above the cell (a text's box reaches below its digits)
                studio::text(panel_canvas(ui), {k.rect.center().x, k.rect.min.y - 3.7f}, {studio::HAlign::Center, studio::VAlign::Center},
                             std::to_string(i + 1), "monospace", 7.5f, skin::alpha(f.screen, 140));
            if (k.clicked) {
                field = !field;
                finished = true;
            }
        }
    });
}

}  // namespace

void arp_page(gui::Ui& ui, synth::SynthParams& p, std::uint64_t track, bool& changed, bool& finished, float W) {
    // Spare width over 400 + 8 + 592 = 1000, shared 2 to 3.
    const float a = std::max(W - 1000, 0.0f);
    synth::SynthArp& arp = p.arp;
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        device::module(row, "ARPEGGIATOR", FV_ORANGE, 2 * a / 5 + 400, 208, [&](gui::Ui& head, gui::Ui& b) {
            head.style().spacing.x = 4;
            if (device::toggle(head, device::key(track, "arp-hold"), arp.arp.hold, "Latch", FV_ORANGE, arp.on)) finished = true;
            if (device::toggle(head, device::key(track, "arp-sync"), arp.arp.sync, "Sync", FV_ORANGE, arp.on)) finished = true;
            if (device::toggle(head, device::key(track, "arp-on"), arp.on, "On", FV_ORANGE)) finished = true;
            const float width = b.available().x;
            // the twelve note orders in two rows of six, one of them lit
            const std::size_t style = std::size_t(arp.arp.style);
            for (std::size_t half = 0; half < 2; ++half) {
                const std::size_t first = half * 6;
                // Each row is a chooser of its own and shows a selection only when the style falls
                // in its half. Style 8 leaves the first row dark and lights index 2 of the second,
                // "Thumb Up".
                const auto pick = device::segmented_index(
                    b, device::key(track, half == 0 ? "arp-st1" : "arp-st2"),
                    style >= first && style < first + 6 ? std::optional<std::size_t>(style - first) : std::nullopt, 6,
                    [first](std::size_t i) { return std::string(ARP_STYLES[first + i]); }, nullptr, FV_ORANGE, width);
                // The row's index is turned back into a style number by adding its start, and a
                // click on the lit key is ignored.
                if (pick && first + *pick != style) {
                    arp.arp.style = midifx::ArpStyle(first + *pick);
                    finished = true;
                }
            }
            // The row works on plain numbers, so both enumerations are copied out and written back
            // only after a pick.
            std::uint8_t div = std::uint8_t(arp.arp.div), feel = std::uint8_t(arp.arp.feel);
            bool picked = false;
            arp_row(b, device::key(track, "arp-row"), arp.arp.sync, div, feel, width, picked);
            if (picked) {
                arp.arp.div = midifx::Div(div);
                arp.arp.feel = midifx::Feel(feel);
                finished = true;
            }
            // Dials turn floats, while the record keeps these two as small integers; the copies
            // are rounded back right after the dials.
            float octaves = float(arp.arp.steps), interval = float(arp.arp.distance);
            device::dials(b, device::key(track, "arp"), FV_ORANGE, changed, finished,
                          {device::row_dial("Gate", arp.arp.gate, pct, params_gen::synth_rows, "arp.arp.gate", 0.5f),
                           device::row_dial("Swing", arp.arp.swing, arp_swing_text, params_gen::synth_rows, "arp.arp.swing", 0.5f),
                           {"Octaves", octaves, count_text, 1, 4, 1},
                           {"Interval", interval, semis, -24, 24, 12},
                           device::row_dial("Rate", arp.arp.hz, arp_rate_text, params_gen::synth_rows, "arp.arp.hz", 8)});
            // Rounded and limited before the narrowing cast, so 2.6 is stored as 3 and nothing
            // outside 1 to 4 reaches the record.
            arp.arp.steps = std::uint8_t(std::clamp(std::lround(double(octaves)), 1L, 4L));
            // The limit here is 48 semitones either way, wider than the knob's own 24. The value
            // still fits a signed byte, which ends at 127.
            arp.arp.distance = std::int8_t(std::clamp(std::lround(double(interval)), -48L, 48L));
        });
        device::module(row, "STEP PATTERN", FV_ORANGE, 3 * a / 5 + 592, 208, [&](gui::Ui& head, gui::Ui& b) {
            head.style().spacing.x = 4;
            const gui::Response random = small_key(head, "RANDOM", false, 54);
            head.ctx().hover_text(random, "A new pattern of rests, accents and ties");
            if (random.clicked) {
                // a rest about one step in seven, an accent one in five, a tie one in nine
                std::uint64_t x = std::uint64_t(head.ctx().time() * 1e6) | 1;
                for (synth::ArpStep& st : arp.pattern) {
                    // A xorshift generator, moved on once per step of the pattern. Its state must
                    // not be 0, which it could not leave again, hence the lowest bit set in the
                    // seed. The three switches come from one number: x = 35 divides by 7 and by 5
                    // but not by 9, giving a rest with an accent and no tie.
                    x ^= x << 13;
                    x ^= x >> 7;
                    x ^= x << 17;
                    st.on = x % 7 != 0;
                    st.accent = x % 5 == 0;
                    st.tie = x % 9 == 0;
                }
                finished = true;
            }
            const gui::Response reset = small_key(head, "RESET", false, 46);
            head.ctx().hover_text(reset, "Every step plays, no accents or ties");
            if (reset.clicked) {
                // Covers the whole stored pattern, including steps past the current length.
                for (synth::ArpStep& st : arp.pattern) st = {true, false, false};
                finished = true;
            }
            b.scope([&](gui::Ui& c) {
                c.style().text_size = 10;
                c.style().text = skin::current().faint_print;
                c.label("Each note the arpeggiator plays takes the next step: a rest skips it, an accent plays it harder, a tie "
                        "holds it into the next (a slide in mono).");
            });
            b.add_space(4);  // room for the step numbers between the caption and the keys
            // Whole points, so the keys are equally wide and the columns of the three rows line
            // up. The 58 is the room for the name in `step_row` and must match it: a width of 600
            // gives floor(542 / 16) = 33.
            const float cell = std::floor((b.available().x - 58) / 16);
            // Limited before use, so a stored length of 0 counts as 1 and one above 16 as the full
            // pattern. The dial comes later, so the dimming follows it in the next frame.
            const std::size_t live = std::clamp<std::size_t>(arp.steps, 1, 16);
            for (std::size_t lane = 0; lane < 3; ++lane) step_row(b, track, lane, arp, live, cell, finished);
            float steps = float(arp.steps);
            device::dials(b, device::key(track, "arp-steps"), FV_ORANGE, changed, finished, {{"Steps", steps, count_text, 1, 16, 8}});
            // The same rounding and limits as the dial's text and range, so the stored length
            // agrees with the number shown.
            arp.steps = std::uint8_t(std::clamp(std::lround(double(steps)), 1L, 16L));
        });
    });
}

}  // namespace instrument_ui
