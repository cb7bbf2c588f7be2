// The BriskGuitar editor: its shell, the eleven module boxes and the
// fretboard, body and attack pictures.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "instruments/brisk_strings/guitar_params.hpp"
#include "instruments/brisk_strings/guitar_state.hpp"
#include "instruments/brisk_strings/sounds.hpp"
#include "ui/instruments/brisk_strings/editor.hpp"
#include "ui/instruments/sound_shell.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/rows.hpp"

namespace briskguitar_ui {

namespace {

using briskguitar::BriskGuitarParams;
using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using studio::HAlign;
using studio::VAlign;

using brisk_ui::hex;

constexpr Rgba GUITAR = hex(0xFF9660), STRINGS_ACCENT = hex(0xE8D282), GUITAR_BOX = hex(0x8CC8FF),
               EFFECTS = hex(0x96E28C), AMP = hex(0xEC6E60);
constexpr Rgba FINGERBOARD = hex(0x2E1E16), BINDING = hex(0xC8BEAA), INLAY = hex(0xDED6C4), FRET_WIRE = hex(0xBABAC2),
               FRET_NUMBER = hex(0x827E76), NUT = hex(0xECE6D6), WOUND = hex(0xC4B08C), PLAIN = hex(0xD6D6DC),
               SOUNDING = hex(0xFFDCAA), STRING_NAME = hex(0xDCD7C8), NOTE_DOT = hex(0xFFE0B4), HARMONIC = hex(0xFFE6BE),
               OUTLINE = hex(0xE8DCC4), NECK = hex(0x462E1E), HEADSTOCK = hex(0x281E18), BODY_FRET = hex(0xAAAAB0),
               F_HOLE = hex(0x140E0C), BRIDGE = hex(0xC4C4CC), PICKUP_OFF = hex(0x222228), PICKUP_RIM = hex(0xE8E2D2),
               LABEL = hex(0x969288), CENTRE = hex(0x3C3C44);

constexpr std::array<const char*, 8> SAVE_CATEGORIES{"Clean", "Crunch", "Lead", "Rhythm", "Jazz", "Funk", "Ambient", "Other"};

// Truncates and caps at 255, so 229.5 becomes 229. The value must not be negative, because only
// the upper side is limited before the cast.
std::uint8_t opacity(double v) { return std::uint8_t(std::min(std::trunc(v), 255.0)); }

studio::Canvas canvas(gui::Ui& ui, const gui::Painter& p) { return {p, ui.ctx(), device::plain_theme()}; }

// The guitar's switches take their accent from the caller because its boxes differ in colour. A
// flip counts as a finished edit and raises `commit` alone.
void switch_(gui::Ui& ui, gui::Id id, bool& value, std::string_view label, Rgba accent, bool& commit, bool enabled = true) {
    if (device::toggle(ui, id, value, label, accent, enabled)) commit = true;
}

// ---- boxes

void hands_box(gui::Ui& head, gui::Ui& b, BriskGuitarParams& p, std::uint64_t t, bool& changed, bool& commit) {
    // The strum switch goes to the box's head, not its body, so it takes no height from the
    // controls below.
    switch_(head, device::key(t, "strum"), p.strum, "Strum", GUITAR, commit);
    // Taken before the row opens, while the full width is still available; the gap of 8 is
    // subtracted before the hand chooser gets its 56%.
    const float w = b.available().x;
    b.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        static constexpr std::array<const char*, 3> HANDS{"Pick", "Fingers", "Hybrid"};
        brisk_ui::choice(row, device::key(t, "hand"), p.hand, HANDS, GUITAR, (w - 8) * 0.56f, commit);
        // A separate flag keeps a commit already raised by the hand choice, since this one can
        // only add to it.
        bool moved = false;
        strum_chooser(row, t, p, w, moved);
        if (moved) commit = true;
    });
    static constexpr std::array<const char*, 3> CAPTIONS{"Down and up strokes alternate", "Bare fingers: soft and round",
                                                         "Pick low, fingers on the plain strings"};
    // Read after the chooser, so the caption matches a hand picked in this frame. The limit of 2
    // keeps an out-of-range value on the last caption instead of past the array.
    device::caption(b, CAPTIONS[std::min<std::size_t>(std::size_t(p.hand), 2)]);
    b.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        switch_(row, device::key(t, "legato"), p.legato, "Legato", GUITAR, commit);
        switch_(row, device::key(t, "ring"), p.let_ring, "Let ring", GUITAR, commit);
        switch_(row, device::key(t, "harm"), p.harmonics, "Harmonics", GUITAR, commit);
    });
    b.add_space(2);
    namespace fmt = device::fmt;
    device::dials(b, device::key(t, "hand1"), GUITAR, changed, commit,
                  {{"Attack", p.attack, brisk_ui::percent, 0, 1, 0.5f},
                   {"Pick pos", p.pick_pos, brisk_ui::position_text, 0, 1, 0.35f},
                   {"Palm mute", p.palm_mute, brisk_ui::percent, 0, 1, 0},
                   {"Humanize", p.humanize, brisk_ui::percent, 0, 1, 0.4f},
                   {"Strum", p.strum_ms, fmt::ms, 5, 150, 40},
                   {"Slide", p.slide_ms, fmt::ms, 0, 400, 70}});
}

// The picture is drawn from the record before the dials run, so a turn of a dial made in this
// frame shows in the picture at the next one.
void strings_box(gui::Ui& b, BriskGuitarParams& p, std::uint64_t t, bool& changed, bool& commit) {
    const device::Screen s = device::screen(b, b.available().x, 46);
    attack_view(b, s.rect, p);
    device::dials(b, device::key(t, "s1"), STRINGS_ACCENT, changed, commit,
                  {{"Sustain", p.sustain, brisk_ui::percent, 0, 1, 0.55f},
                   {"Bright", p.bright, bright_text, 0, 1, 0.6f},
                   {"Vibrato", p.vibrato, vibrato_text, 0, 1, 0.35f}});
    device::dials(b, device::key(t, "s2"), STRINGS_ACCENT, changed, commit,
                  {{"Fret noise", p.noise, brisk_ui::percent, 0, 1, 0.3f}, {"Feedback", p.feedback, brisk_ui::percent, 0, 1, 0}});
}

// The body chooser runs before the picture and the pickup chooser after it: a new body is drawn at
// once, a new pickup one frame later. Both label lists have to follow the order of their
// enumerations, as the index is cast to the value.
void guitar_box(gui::Ui& b, BriskGuitarParams& p, std::uint64_t t, bool& changed, bool& commit) {
    const float w = b.available().x;
    static constexpr std::array<const char*, 4> BODIES{"Single coil", "Humbucker", "Semi-hollow", "Jazz box"};
    brisk_ui::choice(b, device::key(t, "body"), p.body, BODIES, GUITAR_BOX, w, commit);
    const device::Screen s = device::screen(b, w, 64);
    body_view(b, s.rect, p);
    static constexpr std::array<const char*, 6> PICKUPS{"Neck", "N+M", "Mid", "M+B", "Bridge", "N+B"};
    brisk_ui::choice(b, device::key(t, "pu"), p.pickup, PICKUPS, GUITAR_BOX, w, commit);
    device::dials(b, device::key(t, "pots"), GUITAR_BOX, changed, commit,
                  {{"Tone", p.tone, brisk_ui::percent, 0, 1, 0.75f}, {"Volume", p.pu_volume, tenths_text, 0, 1, 1}});
}

// One row of the effects table in editor(): what a pedal box needs besides the record itself, so
// that the six boxes can be drawn by a single loop.
struct EffectBox {
    const char* title;
    // The name part of the switch's widget key; it must be unique within the editor.
    const char* switch_id;
    // A pointer to a member, not to a value, so one static table serves the record of every track.
    bool BriskGuitarParams::*on;
    Pedal pedal;
    // Chooses the wider of the two box widths that editor() works out for the row.
    bool wide;
};

void amp_box(gui::Ui& head, gui::Ui& b, BriskGuitarParams& p, std::uint64_t t, bool& changed, bool& commit) {
    // the switches follow the amp kind as it stood when the box began
    const bool direct = p.amp == briskguitar::AmpKind::Direct;
    // Laid out from the right edge inward, so the first switch added, Bright, stands outermost and
    // Double to its left.
    head.right_to_left([&](gui::Ui& h) {
        h.style().spacing.x = 8;
        // With the direct amp both switches are shown off through these copies while the record
        // keeps its settings; choosing another amp brings the old state back.
        bool show_bright = direct ? false : p.amp_bright, show_wide = direct ? false : p.wide;
        // The second !direct keeps the displayed "off" from being written into the record, even if
        // the disabled toggle should report a click.
        if (device::toggle(h, device::key(t, "abright"), show_bright, "Bright", AMP, !direct) && !direct) {
            p.amp_bright = show_bright;
            commit = true;
        }
        if (device::toggle(h, device::key(t, "wide"), show_wide, "Double", AMP, !direct) && !direct) {
            p.wide = show_wide;
            commit = true;
        }
    });
    const float w = b.available().x;
    b.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 10;
        static constexpr std::array<const char*, 5> AMPS{"DI", "Clean", "Crunch", "Lead", "High gain"};
        // Picked after the head's switches were drawn, so they turn on or off for the new amp in
        // the next frame.
        brisk_ui::choice(row, device::key(t, "amp"), p.amp, AMPS, AMP, (w - 10) * 0.6f, commit);
        bool moved = false;
        cab_chooser(row, t, p, w, moved);
        if (moved) commit = true;
    });
    b.add_space(2);
    // The amp's dial row gets both flags, as a drag there can be under way (`changed`) or finished
    // (`commit`).
    amp_row(b, t, p, changed, commit);
}

}  // namespace

// Both limits are exclusive: 0.3 reads "30%" and 0.75 reads "75%", with the words only beyond
// them.
std::string bright_text(float v) {
    if (v < 0.3f) return "old";
    if (v > 0.75f) return "new";
    return brisk_ui::percent(v);
}
// The escaped bytes are the UTF-8 form of the plus-minus sign. The depth is written as hundredths
// of v, so 0.35 gives 35 and full travel gives 100.
std::string vibrato_text(float v) { return "\xC2\xB1" + brisk_ui::decimals(double(v * 100.0f), 0) + " ct"; }
// Shows 0..1 on a scale of ten, as on a guitar's knob: 0.75 reads "7.5".
std::string tenths_text(float v) { return brisk_ui::decimals(double(v * 10.0f), 1); }

// The same equal-tempered rule as the bass board, scaled to 22 frets: the divisor is 1 -
// 2^(-22/12), so fret 22 meets x1 and fret 12 falls at about 70% of the board. It has to change
// together with the fret count in fretboard.
float fret_x(float x0, float x1, int f) {
    return x0 + (x1 - x0) * float((1.0 - std::exp2(-double(f) / 12.0)) / 0.719384491);
}

namespace {

// Whether a string still sounds (the board follows it).
bool sounding(const std::array<briskguitar::Shown, 6>& shown) {
    // The limits match those in fretboard, so frames are requested just as long as some string
    // would show a dot.
    return std::any_of(shown.begin(), shown.end(), [](const briskguitar::Shown& s) { return s.level > 0.001f && s.fret >= 0; });
}

}  // namespace

// Paints the wood and its markings first and the strings last, so that the dots lie on top. The
// picture depends only on r and the engine's display table; no parameter of the record changes it.
void fretboard(gui::Ui& ui, const Rect& r) {
    const gui::Painter p = ui.painter().with_clip(r);
    const studio::Canvas cv = canvas(ui, p);
    const float x0 = r.min.x, y0 = r.min.y, y1 = r.max.y, cy = (r.min.y + r.max.y) / 2;
    // The left margin of 30 holds string names and open-string dots; the 8 points above the wood
    // hold the fret numbers.
    const float bx0 = x0 + 30, by0 = y0 + 8, bx1 = r.max.x - 10, by1 = y1 - 8;
    p.rect_filled({{bx0, by0}, {bx1, by1}}, gui::Corners::same(3), FINGERBOARD);
    p.line({bx0, by0}, {bx1, by0}, {1, BINDING});
    p.line({bx0, by1}, {bx1, by1}, {1, BINDING});
    auto xf = [&](int f) { return fret_x(bx0, bx1, f); };
    // Centre of the space behind fret f, used for inlays, numbers and fretted notes. It needs f of
    // at least 1.
    auto space = [&](int f) { return (xf(f - 1) + xf(f)) / 2; };
    for (int f : {3, 5, 7, 9, 15, 17, 19, 21}) p.circle_filled({space(f), cy}, 3.5f, INLAY);
    // The octave carries two dots, set 20 above and below the centre line where the other spaces
    // have one.
    p.circle_filled({space(12), cy - 20}, 3.5f, INLAY);
    p.circle_filled({space(12), cy + 20}, 3.5f, INLAY);
    for (int f = 1; f <= 22; ++f) {
        p.line({xf(f), by0}, {xf(f), by1}, {2, FRET_WIRE});
        if (f == 3 || f == 5 || f == 7 || f == 9 || f == 12 || f == 15 || f == 17 || f == 19 || f == 21)
            studio::text(cv, {space(f), y0 + 1}, {HAlign::Center, VAlign::Top}, std::to_string(f), "monospace", 7.5f, FRET_NUMBER);
    }
    // Drawn after the frets and the board's edge lines, so the nut covers their left ends.
    p.line({bx0, by0}, {bx0, by1}, {4, NUT});
    static constexpr std::array<float, 6> WIDTH{2.2f, 1.9f, 1.6f, 1.2f, 1.05f, 0.9f};
    static constexpr std::array<const char*, 6> NAMES{"E", "A", "D", "G", "B", "e"};
    const std::array<briskguitar::Shown, 6> shown = briskguitar::shown();
    for (int k = 0; k < 6; ++k) {
        // Strings are spread from 7 points inside the lower edge to 7 inside the upper, lowest
        // first. On a screen 104 high the wood is 88 high, so they are 74 / 5 = 14.8 apart.
        const float y = (by1 - 7) - float(k) * (by1 - by0 - 14) / 5;
        const briskguitar::Shown& s = shown[std::size_t(k)];
        const bool sounding = s.level > 0.001f && s.fret >= 0;
        // Four times the level, held between 0.25 and 1: anything from level 0.25 up is fully
        // bright, and a fading note stays visible until the level limit hides it.
        const double intensity = std::clamp(4.0 * double(s.level), 0.25, 1.0);
        Rgba colour = k < 3 ? WOUND : PLAIN;
        // A sounding string moves at most 40% toward the highlight. A wound string's red of 196
        // becomes 219 at full intensity and 201 at the lowest.
        if (sounding) colour = brisk_ui::toward(colour, SOUNDING, std::clamp(0.4 * intensity, 0.0, 1.0));
        p.line({bx0 - 4, y}, {bx1, y}, {WIDTH[std::size_t(k)], colour});
        studio::text(cv, {x0 + 13, y}, {HAlign::Center, VAlign::Center}, NAMES[std::size_t(k)], "monospace", 10.5f, STRING_NAME);
        if (!sounding) continue;
        // The order of the tests matters: an open string is caught first and placed left of the
        // nut. A harmonic sits on the fret wire, where the string is touched, and an ordinary note
        // in the space behind it.
        const float x = s.fret == 0 ? bx0 - 9 : s.harmonic ? xf(s.fret) : space(s.fret);
        p.circle_filled({x, y}, 10, skin::alpha(GUITAR, opacity(90 * intensity)));
        const std::uint8_t a = opacity(255 * intensity);
        // A harmonic is a hollow ring and a fretted note a filled dot, so the two differ in shape
        // as well as in place.
        if (s.harmonic) p.circle_stroke({x, y}, 5.5f, {2, skin::alpha(HARMONIC, a)});
        else p.circle_filled({x, y}, 5.5f, skin::alpha(NOTE_DOT, a));
    }
}

// The guitar is built from the right: body length first, then the bridge within it, then neck,
// frets and pickups measured from nut and bridge. Drawing order gives the overlap, with the body
// over the neck's end and strings and pickups over the body.
void body_view(gui::Ui& ui, const Rect& r, const BriskGuitarParams& g) {
    const gui::Painter p = ui.painter().with_clip(r);
    const studio::Canvas cv = canvas(ui, p);
    using briskguitar::Body;
    // h is half the height less a margin of 3, and the vertical sizes of body, bridge, strings and
    // pickups are fractions of it.
    const float x0 = r.min.x, x1 = r.max.x, y0 = r.min.y, cy = (r.min.y + r.max.y) / 2, h = (r.max.y - r.min.y) / 2 - 3;
    const bool jazz = g.body == Body::JazzBox, semi = g.body == Body::SemiHollow;
    const float sy = jazz ? 1.0f : semi ? 0.95f : 0.88f;
    // The length follows the height but takes at most 62% of the width, which leaves room for the
    // neck. With a screen 64 high, h is 29 and D is 72.5 for the jazz box or about 80 for the
    // others, unless the width limits it.
    const float D = std::min(2 * h * (jazz ? 1.25f : 1.38f), 0.62f * (x1 - x0));
    const float left = x1 - 8 - D;
    std::array<Vec2, 65> upper, lower;
    for (int i = 0; i <= 64; ++i) {
        const double t = double(i) / 64;
        // Two bell curves form the body, a smaller one 0.74 high at t = 0.24 and a full one at
        // 0.68. The floor of 0.58 forms the waist: at t = 0.45 both curves are below it.
        const double shape = std::max({0.74 * std::exp(-std::pow((t - 0.24) / 0.22, 2)), std::exp(-std::pow((t - 0.68) / 0.27, 2)), 0.58});
        // The root closes the body to zero width at t = 0 and t = 1, and the sixth power keeps it
        // nearly flat between. The inner max guards the root against a tiny negative from
        // rounding.
        const double w = std::min(std::sqrt(std::max(1 - std::pow(2 * t - 1, 6), 0.0)) * shape, 1.0);
        const float x = left + D * float(t);
        upper[std::size_t(i)] = {x, cy - h * sy * float(w)};
        lower[std::size_t(i)] = {x, cy + h * sy * float(w)};
    }
    // The nut and the bridge are the two ends of the string length; frets and pickups are placed
    // from them.
    const float nut = x0 + 26, u = left + 0.84f * D;
    // The neck reaches 20% into the body and is covered there by the fill drawn later, so no gap
    // can show at the joint.
    p.rect_filled({{x0 + 26, cy - 8}, {left + 0.2f * D, cy + 8}}, gui::Corners::same(1), NECK);
    p.rect_filled({{x0 + 6, cy - 10}, {x0 + 26, cy + 10}}, gui::Corners::same(3), HEADSTOCK);
    for (int k = 1; k <= 22; ++k) {
        // Unlike fret_x this is not scaled to the last fret: the span runs from nut to bridge, so
        // fret 12 lies exactly halfway.
        const float v = nut + (u - nut) * float(1 - std::exp2(-double(k) / 12));
        // Frets further than 12% into the body are left out; near the bridge end they would only
        // lie under the fill.
        if (v < left + 0.12f * D) p.line({v, cy - 8}, {v, cy + 8}, {1, BODY_FRET});
    }
    static constexpr std::array<std::uint32_t, 4> COLOURS{0x96382C, 0xAA6E28, 0x822824, 0xA06834};
    const Rgba fill = hex(COLOURS[std::min<std::size_t>(std::size_t(g.body), 3)]);
    brisk_ui::band(p, upper, lower, fill);
    // the outline, where the two halves meet at the ends taken once
    std::vector<Vec2> outline(upper.begin(), upper.end());
    // Walks the lower edge backwards so that the points run round the body in one direction. The
    // halves meet at both ends; the first meeting is skipped here and the last removed below,
    // leaving 65 + 65 - 2 = 128 points for the closed line.
    for (auto it = lower.rbegin(); it != lower.rend(); ++it)
        if (it->x != outline.back().x || it->y != outline.back().y) outline.push_back(*it);
    if (outline.size() > 1 && outline.back().x == outline.front().x && outline.back().y == outline.front().y) outline.pop_back();
    p.polyline(outline, {1.5f, OUTLINE}, true);
    // Only the two hollow bodies get sound holes, a mirrored pair of slanted strokes at 60% of the
    // body's length.
    if (semi || jazz) {
        const float K = left + 0.6f * D;
        p.line({K - 7, cy - 0.6f * h + 2}, {K + 7, cy - 0.6f * h - 2}, {2.5f, F_HOLE});
        p.line({K - 7, cy + 0.6f * h - 2}, {K + 7, cy + 0.6f * h + 2}, {2.5f, F_HOLE});
    }
    p.rect_filled({{u - 2, cy - 0.35f * h}, {u + 2, cy + 0.35f * h}}, gui::Corners::same(1), BRIDGE);
    // Six strings from -0.3h to +0.3h, a step of 0.12h each, ending at the bridge, which is
    // slightly taller at 0.35h.
    for (int k = 0; k < 6; ++k) {
        const float y = cy - 0.3f * h + 0.12f * h * float(k);
        p.line({x0 + 10, y}, {u, y}, {0.7f, PLAIN});
    }
    // neck, middle and bridge pickups
    static constexpr std::array<std::array<float, 3>, 4> D_TABLE{{{0.247f, 0.153f, 0.066f},
                                                                  {0.226f, 0.15f, 0.075f},
                                                                  {0.228f, 0.15f, 0.077f},
                                                                  {0.235f, 0.155f, 0.09f}}};
    using briskguitar::Pickup;
    const Pickup pu = g.pickup;
    // In the order neck, middle, bridge, as in the table's columns; a combined setting lights two
    // of them.
    const bool lit[3] = {pu == Pickup::Neck || pu == Pickup::NeckMid || pu == Pickup::NeckBridge,
                         pu == Pickup::NeckMid || pu == Pickup::Middle || pu == Pickup::MidBridge,
                         pu == Pickup::MidBridge || pu == Pickup::Bridge || pu == Pickup::NeckBridge};
    const float half = g.body == Body::SingleCoil ? 2.5f : 5.0f;
    for (int i = 0; i < 3; ++i) {
        // The table gives distances from the bridge, scaled by 2.4 body lengths. On the
        // single-coil body the bridge pickup lies 0.158 D left of the bridge and the neck pickup
        // 0.593 D, well up toward the neck.
        const float c = u - 2.4f * D * D_TABLE[std::min<std::size_t>(std::size_t(g.body), 3)][std::size_t(i)];
        const Rect pr{{c - half, cy - 0.36f * h}, {c + half, cy + 0.36f * h}};
        p.rect_filled(pr, gui::Corners::same(2), lit[i] ? GUITAR_BOX : PICKUP_OFF);
        p.rect_stroke(pr, gui::Corners::same(2), {1, PICKUP_RIM});
        // A negative shrink grows the rectangle by 3 on each side, giving a translucent glow
        // around a pickup that is in use.
        if (lit[i]) p.rect_filled(pr.shrink(-3), gui::Corners::same(4), skin::alpha(GUITAR_BOX, 50));
    }
    static constexpr std::array<const char*, 6> CAPTIONS{"Neck", "N+M", "Mid", "M+B", "Bridge", "N+B"};
    studio::text(cv, {x0 + 6, y0 + 4}, {HAlign::Left, VAlign::Top}, CAPTIONS[std::min<std::size_t>(std::size_t(pu), 5)],
                 "monospace", 9, LABEL);
}

namespace {

// The start of a note as the engine would excite the string, with what the picture and the caption
// need to present it.
struct Attack {
    std::vector<float> buf;
    // How many samples are drawn, which is also the length the caption reports; at least 64 and at
    // most 1200.
    std::size_t shown = 0;
    // The largest magnitude of the whole pulse, including any part after the drawn range, so a
    // curve may stay below full height.
    float peak = 0;
    // 0 for the pick, 1 for fingers, 2 for a harmonic; it indexes the caption's names.
    int kind = 0;
};

// Harmonics take precedence over the hand, and the hybrid hand is shown as a pick stroke.
Attack attack_of(const BriskGuitarParams& g) {
    Attack a;
    a.kind = g.harmonics ? 2 : g.hand == briskguitar::Hand::Fingers ? 1 : 0;
    // Zeroed at full size first, because at least 64 samples are drawn even when the pulse is
    // shorter; the rest then shows as a flat line.
    a.buf.assign(4096, 0.0f);
    constexpr double period = 244.90081054022684;
    const std::size_t n = briskguitar::build_exc(a.buf.data(), 4096, true, a.kind, g, 0, 0, 0.5, 48000, period, period, 0.8, 0, 0);
    const std::size_t g2 = std::max<std::size_t>(n, 2);
    a.shown = std::max<std::size_t>(std::min<std::size_t>(g2, 1200), 64);
    // A tiny floor instead of zero, since the view divides by the peak and a silent pulse would
    // otherwise give no valid points.
    a.peak = 0.000001f;
    for (std::size_t i = 0; i < std::min<std::size_t>(g2, 4096); ++i) a.peak = std::max(a.peak, std::fabs(a.buf[i]));
    return a;
}

}  // namespace

// Builds the pulse itself, so it can be called without the view. 48 samples make a millisecond: 96
// samples read "2.0 ms", and the limits of 64 and 1200 read "1.3 ms" and "25.0 ms".
std::string attack_caption(const BriskGuitarParams& g) {
    const Attack a = attack_of(g);
    static constexpr std::array<const char*, 3> NAMES{"pick stroke", "finger", "harmonic touch"};
    return std::string(NAMES[std::size_t(a.kind)]) + " \xC2\xB7 " + brisk_ui::decimals(double(a.shown) / 48.0, 1) + " ms";
}

void attack_view(gui::Ui& ui, const Rect& r, const BriskGuitarParams& g) {
    const gui::Painter p = ui.painter().with_clip(r);
    const studio::Canvas cv = canvas(ui, p);
    const float x0 = r.min.x, x1 = r.max.x, cy = (r.min.y + r.max.y) / 2, H = r.max.y - r.min.y;
    const Attack a = attack_of(g);
    p.line({x0 + 4, cy}, {x1 - 4, cy}, {1, CENTRE});
    // Each sample becomes one point between margins of 4. Division by the peak lets the largest
    // one reach 42% of the height from the centre line, about 19 points on a screen 46 high, so
    // the curve shows shape and not loudness.
    std::vector<Vec2> pts(a.shown);
    for (std::size_t i = 0; i < a.shown; ++i)
        pts[i] = {x0 + 4 + (x1 - x0 - 8) * float(i) / float(a.shown), cy - 0.42f * H * a.buf[i] / a.peak};
    p.polyline(pts, {1.5f, STRINGS_ACCENT});
    studio::text(cv, {x1 - 6, r.min.y + 3}, {HAlign::Right, VAlign::Top}, attack_caption(g), "monospace", 9, LABEL);
}

// Four rows share the width W: fretboard, playing boxes, effects and amp. The boxes write to the
// record and raise the caller's flags, and the shell receives the same record and `commit`
// together with the layout.
void editor(app::App& a, gui::Ui& ui, BriskGuitarParams& p, std::uint64_t track, bool& changed, bool& commit) {
    static const instrument_ui::ShellKind KIND{"bgx-browsing", false, "G", "BRISKGUITAR", "electric guitar, synthesized",
                                               GUITAR, "BriskGuitar", SAVE_CATEGORIES, "Saved BriskGuitar sound "};
    const auto body = [&](gui::Ui& ui2) {
        static constexpr unsigned COUNTS[] = {6, 5, 5};
        const float W = device::row_width(COUNTS);
        const std::uint64_t t = track;
        brisk_ui::box_row(ui2, [&](gui::Ui& row) {
            device::module(row, "FRETBOARD", GUITAR, W, 140, [&](gui::Ui&, gui::Ui& b) {
                brisk_ui::live_screen(b, 104, sounding(briskguitar::shown()), [&](const Rect& r) { fretboard(b, r); });
            });
        });
        // 304 + 256 + 256 and two gaps of 8 make 832; width beyond that is shared 6:5:5. With W =
        // 992 the spare 160 adds 60, 50 and 50. Below 832 the boxes keep their base widths.
        const float s = std::max(W - 832.0f, 0.0f);
        brisk_ui::box_row(ui2, [&](gui::Ui& row) {
            device::module(row, "HANDS", GUITAR, 304 + 6 * s / 16, 224,
                           [&](gui::Ui& h, gui::Ui& b) { hands_box(h, b, p, t, changed, commit); });
            device::module(row, "STRINGS", STRINGS_ACCENT, 256 + 5 * s / 16, 224,
                           [&](gui::Ui&, gui::Ui& b) { strings_box(b, p, t, changed, commit); });
            device::module(row, "GUITAR", GUITAR_BOX, 256 + 5 * s / 16, 224,
                           [&](gui::Ui&, gui::Ui& b) { guitar_box(b, p, t, changed, commit); });
        });
        // Five narrow boxes of 112, one wide of 160 and five gaps of 8 make 760. The rest is cut
        // into 13 parts, two for each narrow box and three for the wide: W = 890 leaves 130,
        // giving 132 and 190. Adding a pedal changes both 760 and 13.
        const float g = std::max(W - 760.0f, 0.0f);
        const float narrow = 112 + 2 * g / 13, wide = 160 + 3 * g / 13;
        // The order of the rows is the order on screen. Each row must pair a switch with the pedal
        // it belongs to, as nothing else ties the two together.
        static const EffectBox EFFECTS_ROW[] = {{"COMP", "comp_on", &BriskGuitarParams::comp_on, Pedal::Comp, false},
                                                {"DRIVE", "od_on", &BriskGuitarParams::od_on, Pedal::Drive, false},
                                                {"CHORUS", "ch_on", &BriskGuitarParams::chorus_on, Pedal::Chorus, false},
                                                {"TREMOLO", "tr_on", &BriskGuitarParams::trem_on, Pedal::Tremolo, false},
                                                {"DELAY", "dl_on", &BriskGuitarParams::delay_on, Pedal::Delay, true},
                                                {"SPRING", "sp_on", &BriskGuitarParams::verb_on, Pedal::Spring, false}};
        brisk_ui::box_row(ui2, [&](gui::Ui& row) {
            for (const EffectBox& e : EFFECTS_ROW)
                device::module(row, e.title, EFFECTS, e.wide ? wide : narrow, 104, [&](gui::Ui& h, gui::Ui& b) {
                    // The member pointer picks this pedal's flag out of the current record, so the
                    // shared table never holds track data.
                    h.right_to_left([&](gui::Ui& hr) { switch_(hr, device::key(t, e.switch_id), p.*e.on, "", EFFECTS, commit); });
                    pedal_row(b, t, e.pedal, p, changed, commit);
                });
        });
        brisk_ui::box_row(ui2, [&](gui::Ui& row) {
            // The larger of W and 784, so the amp box ends flush with the rows above whenever W is
            // at least that wide.
            device::module(row, "AMP", AMP, std::max(W - 784.0f, 0.0f) + 784, 132,
                           [&](gui::Ui& h, gui::Ui& b) { amp_box(h, b, p, t, changed, commit); });
        });
    };
    instrument_ui::typed_shell<BriskGuitarParams>(a.status, ui, track, KIND, briskguitar_presets::user(), p, commit, sound_menu::menu_of<briskguitar_ui::sounds>, body);
}

}  // namespace briskguitar_ui
