// The BriskKeys editor: its shell, the seven module boxes and the keyboard,
// hammer, partials, motion and room pictures.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "instruments/brisk_keys/model.hpp"
#include "instruments/brisk_keys/params.hpp"
#include "instruments/brisk_keys/sounds.hpp"
#include "instruments/brisk_keys/voice.hpp"
#include "ui/instruments/brisk_keys/editor.hpp"
#include "ui/instruments/sound_shell.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"

namespace briskkeys_ui {

namespace {

using briskkeys::BriskKeysParams;
using briskkeys::Model;
using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using studio::HAlign;
using studio::VAlign;

// KEYS, HAMMER, PARTIALS, MOTION and ROOM are the accents of the boxes, and KEYS also serves the
// keyboard, model and body boxes. HELD_WHITE and HELD_BLACK lie about 62% of the way from IVORY
// and KEY_BLACK to KEYS. A key that sounds without being held is tinted 53% at most, so held keys
// stay the strongest; change the three sets together.
constexpr Rgba KEYS = brisk_ui::hex(0x78DEC4), HAMMER = brisk_ui::hex(0xF0C478), PARTIALS = brisk_ui::hex(0xFF80A0), MOTION = brisk_ui::hex(0xB09CFF),
               ROOM = brisk_ui::hex(0x78B0FF), KEYS_LABEL = brisk_ui::hex(0x969288), STRIP_FILL = brisk_ui::hex(0x1E1E22),
               STRIP_LINE = brisk_ui::hex(0x46423C), IVORY = brisk_ui::hex(0xE8E2D2), HELD_WHITE = brisk_ui::hex(0xA2DFC9),
               KEY_BLACK = brisk_ui::hex(0x1A1A1E), HELD_BLACK = brisk_ui::hex(0x549384), KEY_OUTLINE = brisk_ui::hex(0x0A0A0C),
               MIDDLE_C = brisk_ui::hex(0x5A5A60), DAMPER_UP = brisk_ui::hex(0x75BAA6), DAMPER_DOWN = brisk_ui::hex(0x6E6860),
               STRIKE = brisk_ui::hex(0xFFF0C8), PEDAL_OFF_DOT = brisk_ui::hex(0x404048), PEDAL_OFF_TEXT = brisk_ui::hex(0x787880),
               TICK = brisk_ui::hex(0x5A5A62), AXIS = brisk_ui::hex(0x3C3C44), DIVIDER = brisk_ui::hex(0x46464E),
               REFLECTION = brisk_ui::hex(0xDCE6FF);

// The categories of the sound library, a separate list from the model names in hammer_box: Celesta
// and Toy have no category of their own name, and nothing here indexes this array by model.
constexpr std::array<const char*, 7> KEYS_CATEGORIES{"Grand", "Upright", "Tine EP", "Reed EP", "Clav", "Bells", "Other"};

// The callers pass a painter that is already clipped to their rectangle, so text drawn through the
// canvas is cut at the same edge as the shapes drawn straight on the painter.
studio::Canvas keys_canvas(gui::Ui& ui, const gui::Painter& p) { return {p, ui.ctx(), device::plain_theme()}; }

// Works on the note's place in its octave with C as 0, so 61 gives 1 and is black while 60 gives 0
// and is white. A negative note would have a negative remainder and count as white; the keyboard
// asks for 21 to 108 only.
bool black(int note) {
    const int pc = note % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// The force of a strike at t ms (the hammer view's pulse).
double force(double t, double tau, double knock) {
    // The main pulse x * e^(1 - x) is 0 at the strike and peaks at exactly 1 when t equals tau.
    double f = (t / tau) * std::exp(1 - t / tau);
    // The knock is a second, narrower pulse of the same form. It starts at 0.6 tau, peaks at 0.8
    // tau with a height of 1.8 * knock, and is left out before its start, where g is negative. The
    // sum can therefore pass 1, which is why hammer_view measures the peak before it scales.
    const double g = (t - 0.6 * tau) / std::max(0.2 * tau, 0.001);
    if (knock > 0 && g > 0) f += 1.8 * knock * g * std::exp(1 - g);
    return f;
}

// Decides whether partials_view gives up its right third for the pickup curve. Clav is not in the
// set, so its partials take the full width even though its box title names a pickup.
bool has_pickup(Model m) { return m == Model::Tine || m == Model::Reed; }

// The model choice and the toggle in the motion box report through commit alone, while the dials
// are handed both flags. The picture is drawn before the dials run, so it shows the record as it
// stood before this frame's knob edits.
void hammer_box(gui::Ui& b, BriskKeysParams& p, std::uint64_t t, bool& changed, bool& commit) {
    static constexpr std::array<const char*, 7> NAMES{"Grand", "Upright", "Tine EP", "Reed EP", "Clav", "Celesta", "Toy"};
    brisk_ui::choice(b, device::key(t, "model"), p.model, NAMES, KEYS, b.available().x, commit);
    // Indexed by the numeric value of the model, so the order must follow the Model enum; a model
    // added in the middle needs its text at the same place here.
    static constexpr std::array<const char*, 7> ABOUT{"Felt hammers on long strings, a big soundboard, the lid open",
                                                      "Shorter strings, a boxier board, a little more detuned",
                                                      "A struck tine beside a magnetic pickup: bell, then bark",
                                                      "A steel reed and an electrostatic pickup: warm, then growl",
                                                      "A struck string, damped by yarn, through two pickups",
                                                      "Steel bars over wooden resonators, felt hammers",
                                                      "Struck metal rods, clangy and never quite in tune"};
    // The cap at 6 keeps a model value beyond the table from reading past its end; such a value
    // shows the last text.
    device::caption(b, ABOUT[std::min<std::size_t>(std::size_t(p.model), 6)]);
    const device::Screen s = device::screen(b, b.available().x, 40);
    hammer_view(b, s.rect, p);
    // Each control's key joins the track with a short tag. The tags differ throughout this editor
    // ("ham", "s1", "b1", "el" and so on), and a new row needs one of its own to keep its controls
    // apart from the others.
    device::dials(b, device::key(t, "ham"), HAMMER, changed, commit,
                  {{"Hardness", p.hardness, hardness_text, 0, 1, 0.5f},
                   {"Dynamics", p.dynamics, brisk_ui::percent, 0, 1, 0.6f},
                   {"Strike", p.strike, strike_text, 0, 1, 0.4f},
                   {"Mechanics", p.mechanics, brisk_ui::percent, 0, 1, 0.35f}});
}

void model_box(gui::Ui& b, BriskKeysParams& p, std::uint64_t t, bool& changed, bool& commit) {
    b.add_space(2);
    device::dials(b, device::key(t, "s1"), KEYS, changed, commit,
                  {{"Decay", p.decay, brisk_ui::percent, 0, 1, 0.55f},
                   {"Detune", p.detune, device::fmt::cents_span, 0, 1, 0.35f},
                   {"Stiffness", p.stiffness, brisk_ui::percent, 0, 1, 0.5f}});
    b.add_space(6);
    device::dials(b, device::key(t, "s2"), KEYS, changed, commit,
                  {{"Damper", p.damper, damper_text, 0, 1, 0.25f},
                   {"Resonance", p.resonance, brisk_ui::percent, 0, 1, 0.35f},
                   {"Stretch", p.stretch, stretch_text, 0, 1, 0.5f}});
    // Both captions speak of the pedal, but the one for the other models also warns that Resonance
    // and Stretch belong to the pianos: the dials stay on show for every model.
    device::caption(b, briskkeys::is_piano(p.model) ? "The pedal (CC64) lifts every damper: the strings ring and resonate"
                                                    : "Resonance and stretch shape the pianos; the pedal holds every model");
}

// Volume holds decibels from -24 to 12. Apart from it and the tremolo Rate in hertz, the dials of
// this editor hold 0 to 1 and leave it to their text functions to show a real unit.
void body_box(gui::Ui& b, BriskKeysParams& p, std::uint64_t t, bool& changed, bool& commit) {
    b.add_space(2);
    device::dials(b, device::key(t, "b1"), KEYS, changed, commit,
                  {{"Body", p.body, brisk_ui::percent, 0, 1, 0.5f}, {"Lid", p.lid, lid_text, 0, 1, 0.75f}});
    b.add_space(6);
    device::dials(b, device::key(t, "b2"), KEYS, changed, commit,
                  {{"Tone", p.tone, tone_text, 0, 1, 0.5f},
                   {"Width", p.width, brisk_ui::percent, 0, 1, 0.6f},
                   {"Volume", p.volume_db, device::fmt::signed_db, -24, 12, 0}});
}

}  // namespace

// A higher value means a closer pickup, which partials_view follows by using 1 - pickup as the
// distance. The limits belong to the upper word: 0.33 already reads "middle".
std::string pickup_text(float v) {
    if (v < 0.33f) return "far";
    if (v < 0.66f) return "middle";
    return "close";
}
// Words stand at the two ends and a percentage between them; exactly 0.25 and 0.75 still show the
// number.
std::string hardness_text(float v) {
    if (v < 0.25f) return "soft felt";
    if (v > 0.75f) return "hard";
    return brisk_ui::percent(v);
}
// The strike point runs from 0.06 to 0.18 of the length and is shown as a fraction with 1 on top.
// The default 0.4 gives 0.108, so 1 / 0.108 = 9.26 reads "1/9". The 0.06 also keeps the divisor
// above zero at the low end.
std::string strike_text(float v) { return "1/" + brisk_ui::decimals(double(1.0f / (0.06f + 0.12f * v)), 0); }
// The square gives fine control of short times: 0 is 50 ms, 0.25 is about 106 ms and 1 is 950 ms.
std::string damper_text(float v) { return brisk_ui::decimals(double((0.9f * v * v + 0.05f) * 1000.0f), 0) + " ms"; }
// The full range is 18 cents either way, so the default 0.5 reads as plus or minus 9.
std::string stretch_text(float v) { return "\xC2\xB1" + brisk_ui::decimals(double(18.0f * v), 0) + " ct"; }
std::string lid_text(float v) {
    if (v < 0.1f) return "closed";
    if (v > 0.9f) return "open";
    return brisk_ui::percent(v);
}
// The centre is flat: 0 gives -6 dB, 0.5 gives 0 and 1 gives +6 dB.
std::string tone_text(float v) { return brisk_ui::signed_decimals(double((v - 0.5f) * 12.0f), 0) + " dB"; }
// The same formula as T in room_view, so the knob and the picture agree only while both are
// changed together. 0 gives 0.5 s, 0.5 gives 0.3 + 0.8 + 0.5 = 1.6 s and 1 gives 4.3 s.
std::string size_text(float v) { return brisk_ui::decimals(double(0.6f * v + 3.2f * v * v + 0.5f), 1) + " s"; }

// Grand, Upright and Clav fall to the default, as would any model added without a case.
const char* model_box_title(Model m) {
    switch (m) {
        case Model::Tine: return "TINES";
        case Model::Reed: return "REEDS";
        case Model::Celesta:
        case Model::Toy: return "BARS";
        default: return "STRINGS";
    }
}
const char* partials_box_title(Model m) {
    return m == Model::Tine || m == Model::Reed || m == Model::Clav ? "PARTIALS \xC2\xB7 PICKUP" : "PARTIALS";
}

namespace {

// Whether a key is lit (the keyboard follows the running instrument).
bool lit() {
    // Tests the whole entry, not just its level byte, so a key with a flag set and no level counts
    // as lit. It also covers notes outside the 88 drawn ones.
    return std::any_of(briskkeys::SHOWN.begin(), briskkeys::SHOWN.end(),
                       [](const std::atomic<std::uint16_t>& l) { return l.load(std::memory_order_relaxed) != 0; });
}

}  // namespace

// Draws in three passes: white keys, black keys on top of them, then dampers, glow and strike
// dots. An entry of the light table carries a level from 0 to 255 in its low byte, beside the
// held, damped and struck flags.
void keyboard(gui::Ui& ui, const Rect& r, Model model) {
    std::array<std::uint16_t, 128> lights{};
    // One copy serves all three passes, so a key's colour and its damper come from the same entry
    // even if the audio side writes meanwhile. Relaxed loads are enough because no entry is used
    // to judge another.
    for (std::size_t i = 0; i < 128; ++i) lights[i] = briskkeys::SHOWN[i].load(std::memory_order_relaxed);
    const bool pedal = briskkeys::PEDAL.load(std::memory_order_relaxed) != 0;
    const gui::Painter p = ui.painter().with_clip(r);
    const studio::Canvas cv = keys_canvas(ui, p);
    const float x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, y1 = r.max.y;
    const float sx0 = x0 + 4, sx1 = x1 - 4;
    p.rect_filled({{sx0, y0 + 3}, {sx1, y0 + 19}}, gui::Corners::same(2), STRIP_FILL);
    p.line({sx0, y0 + 17}, {sx1, y0 + 17}, {1, STRIP_LINE});
    // Notes 21 to 108 hold 52 white keys, which share the strip's width evenly.
    const float m = (sx1 - sx0) / 52;
    // The middle of each key, filled by the first two passes and read by the third, which must
    // therefore come last.
    std::array<float, 128> marker{};
    int k = 0;
    // Any level above zero starts at an 18% tint so that a fading note stays visible, and full
    // level reaches 53%. Within this function the name hides the lit() above.
    auto lit = [&](Rgba idle, std::uint16_t e) {
        const double b = double(e & 0xFF) / 255.0;
        return b > 0 ? brisk_ui::toward(idle, KEYS, std::min(0.18 + 0.35 * b, 1.0)) : idle;
    };
    for (int n = 21; n <= 108; ++n) {
        if (black(n)) continue;
        const std::uint16_t e = lights[std::size_t(n)];
        const Rect key{{sx0 + m * float(k) + 0.5f, y0 + 22}, {sx0 + m * float(k + 1) - 0.5f, y1 - 4}};
        p.rect_filled(key, gui::Corners::same(2), (e & briskkeys::light_held) ? HELD_WHITE : lit(IVORY, e));
        marker[std::size_t(n)] = key.center().x;
        if (n == 60)
            studio::text(cv, {key.center().x, y1 - 11}, {HAlign::Center, VAlign::Center}, "C4", "monospace", 8, MIDDLE_C);
        ++k;
    }
    const float bottom = y0 + 22 + 0.6f * ((y1 - 4) - (y0 + 22));
    // Now counts the white keys already passed. At note 22 it is 1, so the black key is centred on
    // the seam between the first and second white keys.
    k = 0;
    for (int n = 21; n <= 108; ++n) {
        if (!black(n)) {
            ++k;
            continue;
        }
        // the right edge of the white key below it
        const float x = sx0 + m * float(k);
        marker[std::size_t(n)] = x;
        const std::uint16_t e = lights[std::size_t(n)];
        const Rect key{{x - 0.31f * m, y0 + 22}, {x + 0.31f * m, bottom}};
        p.rect_filled(key, gui::Corners::same(2), (e & briskkeys::light_held) ? HELD_BLACK : lit(KEY_BLACK, e));
        p.rect_stroke(key, gui::Corners::same(2), {1, KEY_OUTLINE});
    }
    // These models show a damper on every lit key, the pianos only up to note 88; above that a lit
    // piano key gets its glow but no damper.
    const bool all = model == Model::Tine || model == Model::Reed || model == Model::Clav || model == Model::Celesta;
    for (int n = 21; n <= 108; ++n) {
        const std::uint16_t e = lights[std::size_t(n)];
        if (e == 0) continue;
        const float x = marker[std::size_t(n)];
        if (all || (briskkeys::is_piano(model) && n <= 88)) {
            const float w = std::max(0.8f * m, 3.0f) / 2;
            const bool down = (e & briskkeys::light_damped) != 0;
            // A lowered damper's bottom edge is at y0 + 17, right on the string line; a lifted one
            // hangs 8 pixels higher.
            const float c = down ? y0 + 15 : y0 + 7;
            p.rect_filled({{x - w, c - 2}, {x + w, c + 2}}, gui::Corners::same(1), down ? DAMPER_DOWN : DAMPER_UP);
        }
        const double b = double(e & 0xFF) / 255.0;
        // Levels of 1 and 2 out of 255 fall under the threshold and draw no glow. At full level
        // the dot has a radius of 5 and an alpha of 240.
        if (b > 0.01)
            p.circle_filled({x, y0 + 17}, float(3 * b + 2), skin::alpha(KEYS, std::uint8_t(std::min(std::trunc(180 * b + 60), 255.0))));
        if (e & briskkeys::light_struck) p.circle_filled({x, y0 + 27}, 3, STRIKE);
    }
    const Vec2 lamp{x1 - 54, y0 + 9};
    if (pedal) {
        p.circle_filled(lamp, 7, skin::alpha(KEYS, 50));
        p.circle_filled(lamp, 3.5f, KEYS);
    } else {
        p.circle_filled(lamp, 3.5f, PEDAL_OFF_DOT);
    }
    studio::text(cv, {x1 - 46, y0 + 9}, {HAlign::Left, VAlign::Center}, "PEDAL", "monospace", 9, pedal ? KEYS : PEDAL_OFF_TEXT);
}

void hammer_view(gui::Ui& ui, const Rect& r, const BriskKeysParams& k) {
    const gui::Painter p = ui.painter().with_clip(r);
    const studio::Canvas cv = keys_canvas(ui, p);
    const float x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, y1 = r.max.y;
    // The time span comes from the soft strike and serves both curves, so their contact times can
    // be compared by eye. The floor of 0.5 ms keeps the axis from shrinking to nothing.
    const double S = std::max(2.6 * briskkeys::hammer(k, false, 52, 30.0 / 127.0).contact_ms, 0.5);
    for (const int vel : {30, 120}) {
        const briskkeys::HammerShape h = briskkeys::hammer(k, false, 52, double(vel) / 127.0);
        // The pulse peaks at 1/3.5 of the contact time, about 29%. The soft curve is held to 45%
        // of the height because each curve is scaled to its own peak, and without the factor both
        // would look equally strong.
        const double tau = h.contact_ms / 3.5, scale = vel > 64 ? 1.0 : 0.45;
        // Starts just above zero so that the division below stays defined if every sample is zero.
        double peak = 0.000001;
        for (int i = 0; i < 200; ++i) peak = std::max(peak, force(S * i / 200, tau, h.knock));
        std::vector<Vec2> pts(161);
        for (int i = 0; i <= 160; ++i)
            pts[std::size_t(i)] = {x0 + 4 + (x1 - x0 - 8) * float(i) / 160,
                                   float(y1 - 4 - (y1 - y0 - 10) * force(S * i / 160, tau, h.knock) / peak * scale)};
        p.polyline(pts, {1.5f, skin::alpha(HAMMER, vel > 64 ? 255 : 110)});
    }
    studio::text(cv, {x1 - 6, y0 + 4}, {HAlign::Right, VAlign::Top},
                 "hammer force \xC2\xB7 soft, hard \xC2\xB7 " + brisk_ui::decimals(S, 1) + " ms", "monospace", 9, KEYS_LABEL);
}

void partials_view(gui::Ui& ui, const Rect& r, const BriskKeysParams& k) {
    const gui::Painter p = ui.painter().with_clip(r);
    const studio::Canvas cv = keys_canvas(ui, p);
    const float x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, y1 = r.max.y, W = r.width(), H = r.height();
    const bool panel = has_pickup(k.model);
    // Ratios lie on a logarithmic axis from 1 at the left to 40 at the right, so each octave takes
    // the same width: a ratio of 2 lands at 19% and 32 at 94%.
    const float xs = panel ? x0 + 0.66f * W : x1, gx = x0 + 6, gw = xs - x0 - 12, yb = y1 - 6;
    for (const double ratio : {1.0, 2.0, 4.0, 8.0, 16.0, 32.0}) {
        const float x = gx + gw * float(std::log(ratio) / std::log(40.0));
        p.line({x, y1 - 3}, {x, y1 - 6}, {1, TICK});
    }
    // The square root lifts quiet partials: a level of 0.04 is drawn at a fifth of the height.
    // Ratios above 40 gather at the right edge instead of leaving the plot.
    for (const auto& [ratio, level] : briskkeys::partials(k)) {
        const float x = gx + gw * float(std::clamp(std::log(ratio) / std::log(40.0), 0.0, 1.0));
        p.line({x, yb}, {x, yb - (H - 12) * float(std::sqrt(std::clamp(level, 0.0, 1.0)))}, {2, PARTIALS});
    }
    studio::text(cv, {xs - 6, y0 + 3}, {HAlign::Right, VAlign::Top}, "partials of E3", "monospace", 9, KEYS_LABEL);
    if (!panel) return;
    const float px0 = xs + 6, py0 = y0 + 4, px1 = x1 - 4, py1 = y1 - 4, my = (py0 + py1) / 2;
    p.line({px0, my}, {px1, my}, {1, AXIS});
    p.line({(px0 + px1) / 2, py0}, {(px0 + px1) / 2, py1}, {1, AXIS});
    // Bark sets how hard the curve is driven, and q is the pickup's distance, which moves the
    // bias. Both are clamped, so the bias stays at 0.25 or more and norm cannot become zero.
    const double b = std::clamp(double(k.bark), 0.0, 1.0), q = 1 - std::clamp(double(k.pickup), 0.0, 1.0);
    const bool reed = k.model == Model::Reed;
    const double drive = reed ? 9 * b + 1.4 : 9 * b + 1.5, bias = reed ? 0.9 * q + 0.25 : 1.3 * q + 0.35;
    // The slope of the tine curve at rest. Dividing by it gives a slope of 1 at the centre, as the
    // reed formula has by itself, so the picture shows the bend and not a change in loudness.
    const double norm = drive * 2 * bias / std::pow(1 + bias * bias, 2);
    std::vector<Vec2> pts(61);
    for (int j = 0; j <= 60; ++j) {
        const double v = (2.0 * j / 60 - 1) * 0.3, u = drive * v;
        // The tine branch subtracts its value at u = 0, so both curves pass through the crossing
        // of the axes at the middle point, j = 30.
        const double out = reed ? std::tanh(u + bias * u * u) / drive
                                : (1 / (1 + (u - bias) * (u - bias)) - 1 / (1 + bias * bias)) / norm;
        pts[std::size_t(j)] = {px0 + (px1 - px0) * float(j) / 60, my - float(std::clamp(out / 0.3, -1.0, 1.0)) * (py1 - py0) / 2};
    }
    p.polyline(pts, {1.5f, PARTIALS});
    studio::text(cv, {px0 + 2, py0}, {HAlign::Left, VAlign::Top}, "pickup", "monospace", 9, KEYS_LABEL);
    p.line({xs + 3, py0}, {xs + 3, py1}, {1, DIVIDER});
}

void motion_view(gui::Ui& ui, const Rect& r, const BriskKeysParams& k) {
    const gui::Painter p = ui.painter().with_clip(r);
    const studio::Canvas cv = keys_canvas(ui, p);
    const float x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, y1 = r.max.y;
    // The tremolo depth drives both modes: the level swing and the width of the auto-pan.
    const double d = std::clamp(double(k.trem), 0.0, 1.0), rate = double(k.trem_rate);
    auto curve = [&](auto value, Rgba colour) {
        std::vector<Vec2> pts(121);
        for (int j = 0; j <= 120; ++j) {
            // The view spans two seconds, so 4.5 Hz shows nine cycles. With 60 points a second,
            // the top rate of 12 Hz still gets five points per cycle.
            const double t = 2.0 * j / 120;
            pts[std::size_t(j)] = {x0 + 4 + (x1 - x0 - 8) * float(j) / 120, y1 - 5 - (y1 - y0 - 12) * float(std::clamp(value(t), 0.0, 1.0))};
        }
        p.polyline(pts, {1.5f, colour});
    };
    constexpr double TAU = 6.283185307179586;
    if (k.autopan) {
        // The angle swings around 45 degrees, by up to 45 either way at full depth. Cosine and
        // sine of one angle keep the summed power of left and right constant. At depth 0 both
        // curves lie flat at half height, one over the other.
        auto theta = [&](double t) { return (d * std::sin(TAU * rate * t) + 1) * TAU / 8; };
        curve([&](double t) { return std::cos(theta(t)) / 0.70710678 * 0.5; }, MOTION);
        curve([&](double t) { return std::sin(theta(t)) / 0.70710678 * 0.5; }, skin::alpha(MOTION, 120));
    } else {
        // The level moves between 1 and 1 - d, so tremolo only takes away: depth 0 is a flat line
        // at the top and depth 1 dips to silence.
        curve([&](double t) { return 1 - d / 2 * (std::sin(TAU * rate * t) + 1); }, MOTION);
    }
    // The test for stillness comes first, so a depth under 1% reads "still" in pan mode too.
    const char* caption = k.trem < 0.01f ? "still" : k.autopan ? "L \xC2\xB7 R pan" : "level";
    studio::text(cv, {x0 + 6, y0 + 3}, {HAlign::Left, VAlign::Top}, caption, "monospace", 9, KEYS_LABEL);
}

void room_view(gui::Ui& ui, const Rect& r, const BriskKeysParams& k) {
    const gui::Painter p = ui.painter().with_clip(r);
    const studio::Canvas cv = keys_canvas(ui, p);
    const float x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, y1 = r.max.y;
    const double w = std::clamp(double(k.room), 0.0, 1.0), s = double(k.size);
    // T is the time to fall by 60 dB, since 10^(-3t/T) is a thousandth at t = T. The largest T is
    // 4.3 s, which fits the 4.5 s axis. The start height a keeps a quarter of the scale at zero
    // room, so the decay stays visible when the effect is down.
    const double T = 0.6 * s + 3.2 * s * s + 0.5, a = 0.25 + 0.75 * w;
    std::vector<Vec2> pts(101);
    for (int j = 0; j <= 100; ++j) {
        const double t = 4.5 * j / 100;
        pts[std::size_t(j)] = {x0 + 4 + (x1 - x0 - 8) * float(j) / 100, y1 - 5 - (y1 - y0 - 12) * float(std::pow(10.0, -3 * t / T) * a)};
    }
    device::curve(p, pts, ROOM, y1 - 5);
    // Pairs of delay in seconds and relative height. The delays stretch with the room by s + 0.5,
    // so they hold as written at size 0.5 and grow by half at size 1; the heights follow the same
    // start height as the curve.
    static constexpr std::array<std::array<double, 2>, 5> EARLY{{{0.0297, 0.9}, {0.0371, 0.78}, {0.0411, 0.66}, {0.0533, 0.54}, {0.0677, 0.42}}};
    for (const auto& [delay, height] : EARLY) {
        const float x = x0 + 4 + (x1 - x0 - 8) * float((s + 0.5) * delay / 4.5);
        p.line({x, y1 - 5}, {x, y1 - 5 - (y1 - y0 - 12) * float(a * height)}, {1, REFLECTION});
    }
    studio::text(cv, {x1 - 6, y0 + 3}, {HAlign::Right, VAlign::Top}, brisk_ui::decimals(T, 1) + " s", "monospace", 9, KEYS_LABEL);
}

// The shell draws the frame and library around the boxes, which it gets as the body callback. That
// callback captures the arguments by reference and is valid only during this call.
void editor(app::App& a, gui::Ui& ui, BriskKeysParams& p, std::uint64_t track, bool& changed, bool& commit) {
    static const instrument_ui::ShellKind KIND{"bkx-browsing", true, "K", "BRISKKEYS", "pianos and electric pianos, synthesized",
                                               KEYS, "BriskKeys", KEYS_CATEGORIES, "Saved BriskKeys sound "};
    const std::uint64_t t = track;
    const auto body = [&](gui::Ui& ui2) {
        // One count for each column of the lower rows. Their widths 352, 304 and 208 fit 48 a
        // count plus 16, and both rows repeat them so that the columns line up under the keyboard;
        // change the counts and widths together.
        static constexpr unsigned COUNTS[] = {7, 6, 4};
        const float W = device::row_width(COUNTS);
        brisk_ui::box_row(ui2, [&](gui::Ui& row) {
            device::module(row, "KEYBOARD", KEYS, W, 140, [&](gui::Ui&, gui::Ui& b) {
                brisk_ui::live_screen(b, 104, lit(), [&](const Rect& r) { keyboard(b, r, p.model); });
            });
        });
        brisk_ui::box_row(ui2, [&](gui::Ui& row) {
            device::module(row, "HAMMER", HAMMER, 352, 224, [&](gui::Ui&, gui::Ui& b) { hammer_box(b, p, t, changed, commit); });
            // The title is looked up from the model on every pass, so it follows a new choice
            // without any stored state.
            device::module(row, model_box_title(p.model), KEYS, 304, 224, [&](gui::Ui&, gui::Ui& b) { model_box(b, p, t, changed, commit); });
            device::module(row, "BODY", KEYS, 208, 224, [&](gui::Ui&, gui::Ui& b) { body_box(b, p, t, changed, commit); });
        });
        brisk_ui::box_row(ui2, [&](gui::Ui& row) {
            device::module(row, partials_box_title(p.model), PARTIALS, 352, 178, [&](gui::Ui&, gui::Ui& b) {
                const device::Screen s = device::screen(b, b.available().x, 52);
                partials_view(b, s.rect, p);
                b.add_space(2);
                device::dials(b, device::key(t, "el"), PARTIALS, changed, commit,
                              {{"Bell", p.bell, brisk_ui::percent, 0, 1, 0.5f},
                               {"Pickup", p.pickup, pickup_text, 0, 1, 0.5f},
                               {"Bark", p.bark, brisk_ui::percent, 0, 1, 0.3f}});
            });
            device::module(row, "MOTION", MOTION, 304, 178, [&](gui::Ui&, gui::Ui& b) {
                if (device::toggle(b, device::key(t, "pan"), p.autopan, "Auto-pan", MOTION)) commit = true;
                const device::Screen s = device::screen(b, b.available().x, 52);
                motion_view(b, s.rect, p);
                b.add_space(2);
                device::dials(b, device::key(t, "fx"), MOTION, changed, commit,
                              {{"Tremolo", p.trem, brisk_ui::percent, 0, 1, 0},
                               {"Rate", p.trem_rate, device::fmt::hz1, 0.5f, 12, 4.5f},
                               {"Chorus", p.chorus, brisk_ui::percent, 0, 1, 0},
                               {"Phaser", p.phaser, brisk_ui::percent, 0, 1, 0}});
            });
            device::module(row, "ROOM", ROOM, 208, 178, [&](gui::Ui&, gui::Ui& b) {
                const device::Screen s = device::screen(b, b.available().x, 52);
                room_view(b, s.rect, p);
                b.add_space(2);
                device::dials(b, device::key(t, "room"), ROOM, changed, commit,
                              {{"Room", p.room, brisk_ui::percent, 0, 1, 0.18f}, {"Size", p.size, size_text, 0, 1, 0.5f}});
            });
        });
    };
    // The shell is handed commit but not changed, which is left to the dials inside the body.
    instrument_ui::typed_shell<BriskKeysParams>(a.status, ui, track, KIND, briskkeys_presets::user(), p, commit, sound_menu::menu_of<briskkeys_ui::sounds>, body);
}

}  // namespace briskkeys_ui
