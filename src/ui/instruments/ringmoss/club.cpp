/*
 * Draws the Ringmoss synth's panel, an animated stage above three rows of four cards, and hosts it
 * in the shared sound shell. Both editor overloads lead to club, which sizes the panel with
 * layout, advances the animation state kept in the GUI context under the track's id, draws the
 * stage and then fills the cards from the section and knob tables. The drawing helpers edit the
 * parameter record in place and report through a Frame: `changed` for a new value, `committed` for
 * a completed edit, and a hover slot that feeds the tooltip drawn after the cards. Sections share
 * one order across the enum and the tables, so they have to be reordered together.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.hpp"
#include "instruments/ringmoss/sounds.hpp"
#include "ui/instruments/panel.hpp"
#include "ui/instruments/ringmoss/draw.hpp"
#include "ui/instruments/sound_shell.hpp"

namespace ringmoss_ui {

using namespace draw;
namespace ix = ringmoss::ix;

// ------------------------------------------------------------ control table

const char* short_label(std::size_t i) {
    // The cases are raw parameter indices, so they have to follow the order of ringmoss::PARAMS.
    // An index without a case falls back to the table's own label, and one past the table gives an
    // empty string instead of reading beyond its end.
    switch (i) {
        case 1: case 7: return "Tune";
        case 2: case 8: return "Fine";
        case 3: case 10: return "Detune";
        case 4: case 9: return "Level";
        case 5: case 52: return "Width";
        case 11: return "Sub";
        case 12: return "Noise";
        case 13: return "Cutoff";
        case 14: return "Reso";
        case 15: return "Drive";
        case 17: return "Env";
        case 18: return "Key";
        case 19: return "Pitch";
        case 20: case 24: return "Attack";
        case 21: case 25: return "Decay";
        case 22: case 26: return "Sustain";
        case 23: case 27: return "Release";
        case 28: case 31: case 40: case 55: return "Rate";
        case 32: return "Filter";
        case 33: return "Vibrato";
        case 34: return "PWM";
        case 35: return "Glide";
        case 41: return "Octaves";
        case 42: return "Gate";
        case 43: return "Chorus";
        case 44: return "Delay";
        case 45: return "Time";
        case 46: return "Feedback";
        case 47: return "Reverb";
        case 48: return "Size";
        case 49: return "Pump";
        case 50: return "Master";
        case 53: return "Amount";
        case 56: return "Grit";
        default: return i < ringmoss::param_count ? ringmoss::PARAMS[i].label : "";
    }
}

// The second line of the tooltip, keyed by raw parameter index like short_label. An index without
// a case gives an empty string, which tooltip takes as a sign to draw a single line.
const char* description(std::size_t i) {
    switch (i) {
        case 0: case 6: return "the oscillator's shape; Super is seven detuned saws";
        case 3: case 10: return "how far the stacked oscillators spread apart";
        case 5: return "the width of the square and pulse waves";
        case 11: return "a sine an octave below, for weight";
        case 12: return "white noise, for air and risers";
        case 13: return "where the filter closes (the mod wheel opens it)";
        case 14: return "the filter's peak; Acid squeals near the top";
        case 15: return "drive into the filter";
        case 16: return "LP24 / LP12 smooth, HP thin, BP vocal, Acid a squelching ladder";
        case 17: return "how far the filter envelope moves the cutoff";
        case 18: return "higher notes open the filter more";
        case 19: return "the pitch swoops from here at the start of each note";
        case 28: return "how fast the LFO runs";
        case 30: return "lock the LFO to the song's tempo";
        case 32: return "the LFO wobbles the filter";
        case 33: return "vibrato depth";
        case 34: return "the LFO moves the pulse width";
        case 35: return "notes slide into each other";
        case 36: return "Poly plays chords; Mono and Legato play one note (Legato slides)";
        case 37: return "every key plays a chord";
        case 38: return "the arpeggiator: hold a chord and it plays the notes in turn, on the beat";
        case 42: return "how long each arpeggio note lasts";
        case 43: return "a wide shimmering chorus";
        case 44: return "a tempo-synced ping-pong echo";
        case 46: return "how many echoes";
        case 47: return "the stage's reverb";
        case 48: return "from a small club to a stadium";
        case 49: return "ducks the sound on every beat, as if the kick were side-chained";
        case 50: return "the output level";
        case 51: return "the drop macro: opens, widens, drives and brightens everything at once";
        case 52: return "stereo width";
        case 53: return "the trance gate: chops the sound in a rhythm, on the beat";
        case 54: return "the gate's rhythm";
        case 56: return "hard techno distortion after the filter";
        default: return "";
    }
}

namespace {

// The values index sections(), knob_rows() and the strips in controls(). club computes them as row
// * 4 + column, so the order also fixes the place on screen: LFO is 6, the third card of the
// second row.
enum Sec : std::size_t { OSC1, OSC2, MIX, FILTER, AMP_ENV, FLT_ENV, LFO, VOICE, ARP, GATE, EFFECTS, OUTPUT };

// The knobs of each section, left to right (the LFO's first is Rate or Division).
const std::array<std::vector<std::size_t>, section_count>& knob_rows() {
    // Built once and shared by controls() and club. Position matters in the LFO row: club puts the
    // division knob into slot 0 when the LFO is synced.
    static const std::array<std::vector<std::size_t>, section_count> rows{{
        {ix::osc1_tune, ix::osc1_fine, ix::osc1_detune, ix::osc1_level, ix::osc1_pw},
        {ix::osc2_tune, ix::osc2_fine, ix::osc2_detune, ix::osc2_level},
        {ix::sub, ix::noise, ix::drive, ix::grit},
        {ix::cutoff, ix::resonance, ix::filter_env, ix::key_track, ix::pitch_env},
        {ix::amp_a, ix::amp_d, ix::amp_s, ix::amp_r},
        {ix::flt_a, ix::flt_d, ix::flt_s, ix::flt_r},
        {ix::lfo_rate, ix::lfo_filter, ix::vibrato, ix::pwm},
        {ix::glide},
        {ix::arp_rate, ix::arp_oct, ix::arp_gate},
        {ix::gate, ix::gate_rate},
        {ix::chorus, ix::delay_mix, ix::delay_div, ix::delay_fb, ix::reverb, ix::reverb_size},
        {ix::pump, ix::width, ix::master},
    }};
    return rows;
}

// Length of one gate step in beats, indexed by the rounded gate rate. Entry 4 is a quarter of a
// beat, so a sixteen-step pattern then lasts four beats. gate_step clamps to 0..6, which has to
// change along with the number of entries.
constexpr float DIVISION_BEATS[] = {2, 1, 0.5f, 1.0f / 3, 0.25f, 1.0f / 6, 0.125f};

}  // namespace

// Title, accent colour and relative width of the cards. A weight counts against the sum of its own
// row of four: the first row adds up to 20, so OSC 1 with 5.6 gets 28 percent of the width left
// after margins and gaps.
const std::array<Section, section_count>& sections() {
    static const std::array<Section, section_count> s{{
        {"OSC 1", {206, 68, 146}, 5.6f},
        {"OSC 2", {128, 78, 162}, 4.8f},
        {"MIX", {228, 82, 56}, 4.0f},
        {"FILTER", {92, 186, 232}, 5.6f},
        {"AMP ENVELOPE", {242, 214, 58}, 4.6f},
        {"FILTER ENVELOPE", {92, 186, 232}, 4.6f},
        {"LFO", {242, 214, 58}, 5.0f},
        {"VOICE", {128, 78, 162}, 4.2f},
        {"ARPEGGIATOR", {206, 68, 146}, 4.6f},
        {"TRANCE GATE", {242, 214, 58}, 4.6f},
        {"EFFECTS", {92, 186, 232}, 6.0f},
        {"OUTPUT", {242, 214, 58}, 4.6f},
    }};
    return s;
}

// A flat list of the panel's controls, section by section, built on the first call. The flag is
// true for entries from the knob rows and false for strip controls and the HYPE dial.
const std::vector<Control>& controls() {
    static const std::vector<Control> list = [] {
        // the strip's controls of each section, then its knobs
        const std::array<std::vector<std::size_t>, section_count> strips{{
            {ix::osc1_wave}, {ix::osc2_wave}, {}, {ix::filter_type}, {}, {}, {ix::lfo_shape, ix::lfo_sync},
            {ix::play_mode, ix::chord}, {ix::arp, ix::arp_mode}, {ix::gate_pattern}, {}, {},
        }};
        std::vector<Control> out;
        for (std::size_t s = 0; s < section_count; ++s) {
            for (std::size_t i : strips[s]) out.push_back({s, i, false});
            for (std::size_t i : knob_rows()[s]) {
                out.push_back({s, i, true});
                // Both LFO speed controls are listed, although the panel shows one at a time
                // depending on the sync switch.
                if (i == ix::lfo_rate) out.push_back({s, ix::lfo_div, true});
            }
            // The dial is drawn by hype_knob and is not in knob_rows(), so it has to be added here
            // by hand.
            if (s == OUTPUT) out.push_back({s, ix::hype, false});
        }
        return out;
    }();
    return list;
}

// Which of the sixteen pattern steps is running at a song position in beats. With rate 4 a step is
// 0.25 beats, so beat 5.3 is 21.2 steps in, floored to 21, which wraps to step 5.
int gate_step(float gate_rate, float beat) {
    // Clamping before the cast keeps the index inside the table; a rate that is not finite uses
    // the longest step, two beats.
    const float L = std::isfinite(gate_rate) ? DIVISION_BEATS[std::size_t(std::clamp(std::round(gate_rate), 0.0f, 6.0f))] : 2.0f;
    const double steps = std::floor(double(beat) / double(L));
    // The remainder of a negative number is negative in C++, so 16 is added and the remainder
    // taken again: step -1 becomes 15, not an index before the pattern.
    return int(((std::int64_t(steps) % 16) + 16) % 16);
}

// Maps a linear level to lit segments over a 36 dB range. With 20 segments a level of 0.5 is about
// -6 dB, which gives 16.7 and lights 16; 1.0 and above light all 20, and anything under -36 dB
// lights none.
int lit_segments(float v, int count) {
    if (!std::isfinite(v)) v = 0;
    // The floor of 0.00001 keeps the logarithm finite for silence and negative values; it is -100
    // dB, well below the first segment.
    const float db = 20 * std::log10(std::max(v, 0.00001f));
    return int(std::clamp((db + 36) / 36 * float(count), 0.0f, float(count)));
}

// Where club last put the panel of this track, as a copy, or none if nothing is stored for it. The
// id has to be built exactly as in club, or the lookup finds nothing.
std::optional<Placed> placed(const gui::Context& ctx, std::uint64_t track) {
    const Placed* r = ctx.find<Placed>(gui::Id::root().with("rgm-panel").with(track));
    return r ? std::optional<Placed>(*r) : std::nullopt;
}

// Splits the room into the stage and three rows. The fixed size of 900 by 558 leaves 520 after 38
// of margins: rows of 116.7 take 350, the stage gets 170, and the total comes back to 558.
Layout layout(Vec2 room, bool fixed) {
    const float W = fixed ? 900.0f : std::clamp(std::isfinite(room.x) ? room.x : 900.0f, 780.0f, 1500.0f);
    const float H = fixed ? 558.0f : std::max(std::isfinite(room.y) ? room.y : 558.0f, 480.0f);
    const float h = H - 38;
    const float r = std::clamp((h - 170) / 3, 104.0f, 132.0f);
    // The upper bound is at least 190, so it stays above the lower bound of 150 as std::clamp
    // requires. Because rows and stage have minimum sizes, the result can be taller than the room:
    // a height of 480 gives rows of 104, a stage of 150 and 500 in total.
    const float s = std::clamp(h - 3 * r, 150.0f, std::clamp(W / 4, 190.0f, 330.0f));
    return {W, s + 12 + 3 * r + 26, r, s};
}

// ------------------------------------------------------------ live displays

namespace {

// What the card helpers need during one call of club. It holds references to the caller's objects,
// so it must not be kept beyond that call. `pulse` is the shared glow strength and `now` the scene
// clock.
struct Frame {
    gui::Ui& ui;
    ringmoss::RingmossParams& p;
    std::uint64_t track;
    Flags f;
    float pulse;
    float now;
};

// The x position at fraction f of a card's width, inside a margin of 8 on both sides. A card at
// 100 that is 216 wide has its middle at 108 + 100 = 208.
float split(float x, float w, float f) { return x + 8 + f * (w - 16); }

// Recomputes the curve from the parameters on each draw, so a knob edit shows without any cached
// state. The wide, faint stroke goes first so that the thin bright one lies on top of it.
void wave_display(Frame& fr, const Rect& well, Rgb accent) {
    const std::vector<Vec2> pts = wave_preview(fr.p, well);
    const gui::Painter& pt = fr.ui.painter();
    glow(pt, times(accent, std::clamp(0.25f * fr.pulse, 0.0f, 1.0f)), [&](const gui::Painter& g, gui::Rgba c) { g.polyline(pts, {4, c}); });
    pt.polyline(pts, {1.4f, opaque(lighten(accent, 0.4f))});
}

// The pattern picker on the left and the sixteen steps on the right. Clicks are handled before the
// name and steps are drawn, so a new pattern is visible in the same frame.
void gate_display(Frame& fr, float x, float w, float top, Rgb accent, const ringmoss::Shown& s) {
    gui::Ui& ui = fr.ui;
    const gui::Painter& pt = ui.painter();
    // A lambda, not a stored value, because a click changes the parameter in between. The range
    // 0..7 also keeps the lookups of the name and the step mask in bounds.
    auto pattern = [&] { return std::isfinite(fr.p.gate_pattern) ? int(std::clamp(std::round(fr.p.gate_pattern), 0.0f, 7.0f)) : 0; };
    const Rect box{{x + 9.5f, top + 14}, {split(x, w, 0.4f) - 4.5f, top + 34}};
    pt.rect_filled(box, gui::Corners::same(5), rgb(30, 20, 46));
    glow(pt, times(accent, 0.8f), [&](const gui::Painter& g, gui::Rgba c) { g.rect_stroke(box, gui::Corners::same(5), {1.2f, c}); });
    // Previous arrow, next arrow, then the middle with the name. The arrow loop below draws the
    // first two entries, so the middle has to stay last; clicking it steps forward like the right
    // arrow.
    const Rect parts[3] = {{box.min, {box.min.x + 18, box.max.y}},
                           {{box.max.x - 18, box.min.y}, box.max},
                           {{box.min.x + 18, box.min.y}, {box.max.x - 18, box.max.y}}};
    const int steps[3] = {-1, 1, 1};
    const std::uint64_t keys[3] = {std::uint64_t(-1), 1, 0};
    bool hovered[3] = {};
    for (int k = 0; k < 3; ++k) {
        // The track and a key per zone keep the ids distinct. The hit area is cut to the visible
        // clip, so a part scrolled out of view takes no clicks.
        const gui::Response r = ui.interact(ui.id().with("rgm-s").with(fr.track).with(std::uint64_t(54)).with(keys[k]),
                                            parts[k].intersect(layer_clip(ui)), gui::Sense::Click);
        hovered[k] = r.hovered;
        if (r.hovered) {
            ui.ctx().set_cursor(gui::Cursor::Hand);
            fr.f.hover = Hover{ix::gate_pattern, {box.center().x, top + 14}};
        }
        if (r.clicked) {
            // Masking with 7 wraps both ways over eight patterns: 0 - 1 is -1, which becomes 7,
            // and 7 + 1 becomes 0.
            fr.p.gate_pattern = float((pattern() + steps[k]) & 7);
            // A click is a complete edit, so both flags are set at once, unlike a drag, which
            // commits when it stops.
            fr.f.changed = fr.f.committed = true;
        }
    }
    for (int k = 0; k < 2; ++k)
        text(ui, pt, parts[k].center(), {HAlign::Center, VAlign::Center}, k == 0 ? "\u25C0" : "\u25B6", 10,
             hovered[k] ? rgb(255, 255, 255) : opaque(accent));
    const int pat = pattern();
    text(ui, pt, box.center(), {HAlign::Center, VAlign::Center}, ringmoss::detail::gate_patterns[pat], 10.5f, rgb(255, 255, 255));
    // the sixteen steps with the running one lit
    const std::uint16_t mask = GATE_MASKS[std::size_t(pat)];
    // Whole beats plus the phase within the beat give the song position, the same sum that drives
    // the stage.
    const int running = gate_step(fr.p.gate_rate, s.beat_count + s.beat_phase);
    const float start = split(x, w, 0.4f) + 5, t = (x + w - 10 - start) / 16;
    // Brightness of the pattern's steps other than the running one. It follows the gate's gain
    // from 0.165 when closed to 0.55 when fully open.
    const float o = (0.3f + 0.7f * std::clamp(s.gate_gain, 0.0f, 1.0f)) * 0.55f;
    for (int i = 0; i < 16; ++i) {
        const Rect st{{start + float(i) * t + 1, top + 15}, {start + float(i + 1) * t - 1, top + 33}};
        // The mask reads left to right: bit 15 is the first step and bit 0 the last.
        const bool on = (mask >> (15 - i)) & 1;
        // The running step is highlighted if the pattern has it on and the gate is letting sound
        // through; otherwise it looks like its neighbours.
        const bool lit = on && i == running && s.gate_gain > 0.01f;
        if (!on) pt.rect_filled(st, gui::Corners::same(2), rgb(50, 36, 70));
        else if (lit) pt.rect_filled(st, gui::Corners::same(2), opaque(lighten(accent, 0.6f)));
        else {
            const gui::Rgba c = opaque(times(accent, o));
            // Colour and alpha are scaled by the same factor, so a closing gate makes the step
            // both darker and more transparent.
            pt.rect_filled(st, gui::Corners::same(2), {c.r, c.g, c.b, std::uint8_t(255 * o)});
        }
        if (lit) {
            const Rect halo{{st.min.x - 3, top + 12}, {st.max.x + 3, top + 36}};
            glow(pt, times(accent, 0.35f), [&](const gui::Painter& g, gui::Rgba c) { g.rect_filled(halo, gui::Corners::same(4), c); });
        }
    }
}

// Three small bars for the chorus, delay and reverb amounts. They are displays without
// interaction; the values are changed by the knobs below.
void send_bars(Frame& fr, const Rect& well, float top, Rgb accent) {
    const gui::Painter& pt = fr.ui.painter();
    const float c = well.width() / 3;
    // The fills brighten with the output level, from 0.6 in silence to 1 at full level, so they
    // stay visible when nothing plays.
    const float L = 0.6f + 0.4f * std::min(ringmoss::shown().peak_both, 1.0f);
    const struct {
        const char* title;
        float v;
        Rgb colour;
    } cols[3] = {{"CHORUS", fr.p.chorus, accent}, {"DELAY", fr.p.delay_mix, {206, 68, 146}}, {"REVERB", fr.p.reverb, {128, 78, 162}}};
    for (int i = 0; i < 3; ++i) {
        const float bx = well.min.x + float(i) * c + 6, v = std::isfinite(cols[i].v) ? cols[i].v : 0.0f;
        const Rect track{{bx, top + 26}, {bx + c - 12, top + 31}};
        pt.rect_filled(track, gui::Corners::same(2), rgb(40, 28, 60));
        const float cv = std::clamp(v, 0.0f, 1.0f);
        if (cv > 0) {
            const Rect fill{track.min, {bx + (c - 12) * cv, track.max.y}};
            // With an amount of 0.5 and a full output level this is 0.5 + 0.5 * 0.5 = 0.75; in
            // silence it drops to 0.65. The bar's length depends on the amount alone.
            glow(pt, times(cols[i].colour, std::clamp(0.5f + 0.5f * std::max(L * cv, 0.5f * v), 0.0f, 1.0f)),
                 [&](const gui::Painter& g, gui::Rgba col) { g.rect_filled(fill, gui::Corners::same(2), col); });
        }
        text(fr.ui, pt, {bx, top + 19}, {HAlign::Left, VAlign::Center}, cols[i].title, 8.5f, opaque(lighten(cols[i].colour, 0.4f)));
    }
}

// Two rows of twenty segments: the pump's level above, the gate's gain below. Both go through
// lit_segments, so a segment stands for 1.8 dB.
void meters(Frame& fr, float x, float w, float top, Rgb accent, const ringmoss::Shown& s) {
    const gui::Painter& pt = fr.ui.painter();
    const float t = (w - 20) / 20;
    const Rgb yellow{242, 214, 58}, red{228, 82, 56};
    // Halfway between the accent and yellow, so the lower segments take on the card's colour.
    const Rgb low{accent.r + (yellow.r - accent.r) * 0.5f, accent.g + (yellow.g - accent.g) * 0.5f, accent.b + (yellow.b - accent.b) * 0.5f};
    for (int row = 0; row < 2; ++row) {
        const float y0 = top + (row == 0 ? 16.0f : 25.0f);
        const int n = lit_segments(row == 0 ? s.pump_level : s.gate_gain, 20);
        for (int i = 0; i < 20; ++i) {
            const Rect seg{{x + 10 + float(i) * t, y0}, {x + 10 + float(i + 1) * t - 2, y0 + 6}};
            if (i < n) {
                // Segments 0 to 13 use the low colour, 14 to 17 yellow and the last two red. The
                // first yellow one lights at -9 dB and the first red one at -1.8 dB.
                const Rgb c = i < 14 ? low : i < 18 ? yellow : red;
                pt.rect_filled(seg, gui::Corners::same(2), opaque(c));
                const Rect halo{{seg.min.x - 2, seg.min.y - 2}, {seg.max.x + 2, seg.max.y + 2}};
                glow(pt, times(c, 0.18f), [&](const gui::Painter& g, gui::Rgba col) { g.rect_filled(halo, gui::Corners::same(3), col); });
            } else {
                pt.rect_filled(seg, gui::Corners::same(2), rgb(34, 24, 50));
            }
        }
    }
}

// The HYPE dial fills the part of the card from `left` to the right edge. Input is handled first
// and the value read again afterwards, so the ring and percentage show this frame's edit.
void hype_knob(Frame& fr, const Rect& area, float left) {
    gui::Ui& ui = fr.ui;
    const gui::Painter& pt = ui.painter();
    const float kh = area.height(), rw = area.max.x - left;
    const float R = std::clamp(std::min(0.36f * kh, 0.34f * rw), 16.0f, 34.0f);
    const float cx = left + rw / 2, cy = area.min.y + 0.46f * kh;
    // The hit area reaches beyond the dial to take in its ring, and is cut to what is visible.
    const Rect hit = Rect{{cx - 1.3f * R, cy - 1.3f * R - 8}, {cx + 1.3f * R, cy + 1.3f * R + 8}}.intersect(layer_clip(ui));
    const gui::Response r = ui.interact(ui.id().with("rgm-hype").with(fr.track), hit, gui::Sense::ClickAndDrag);
    if (r.hovered || r.dragged) {
        ui.ctx().set_cursor(gui::Cursor::ResizeV);
        fr.f.hover = Hover{ix::hype, {cx, cy - R - 8}};
    }
    // The reset is tested before the drag, so movement reported in the same frame as a double
    // click cannot alter the zero just written.
    if (r.double_clicked) {
        fr.p.hype = 0;
        fr.f.changed = fr.f.committed = true;
    } else if (r.dragged) {
        // Screen y grows downwards, so the negative divisor makes an upward drag raise the value.
        // 170 pixels cover the full range: 17 pixels up add 0.1, or 0.02 with Shift held.
        float step = r.drag_delta.y / -170.0f;
        if (ui.ctx().input().mods & gui::Shift) step *= 0.2f;
        if (step != 0) {
            // A stored value that is not finite counts as 0 here, since adding a step to it would
            // leave it unusable and clamping does not repair a NaN.
            fr.p.hype = std::clamp((std::isfinite(fr.p.hype) ? fr.p.hype : 0.0f) + step, 0.0f, 1.0f);
            fr.f.changed = true;
        }
    }
    // The whole drag is committed once, at its end; the steps before it set `changed` alone.
    if (r.drag_stopped) fr.f.committed = true;

    const float h = std::isfinite(fr.p.hype) ? std::clamp(fr.p.hype, 0.0f, 1.0f) : 0.0f;
    const float now = fr.now, spin = now * (0.1f + 0.6f * h);
    const Vec2 c{cx, cy};
    glow(pt, times(palette_phase(now * 0.2f), std::clamp(0.05f + 0.12f * h, 0.0f, 1.0f)),
         [&](const gui::Painter& g, gui::Rgba col) { g.circle_filled(c, R + 10 + 10 * h * fr.pulse, col); });
    {
        Glow g(pt);
        for (int i = 0; i < 72; ++i) {
            const Vec2 a = sweep_point(c, R + 7, float(i) / 72), b = sweep_point(c, R + 7, float(i + 1) / 72);
            // A segment lights when its far end is reached, so h = 0.5 lights 36 of 72. The small
            // margin absorbs rounding, so that a value just short of a segment's end still lights
            // it.
            if (float(i + 1) / 72 <= h + 0.001f) {
                const Rgb col = palette_phase(0.9f * float(i) / 72 - spin);
                g.paint().line(a, b, {12, opaque(times(col, std::clamp(0.14f * fr.pulse, 0.0f, 1.0f)))});
                g.paint().line(a, b, {4, opaque(times(col, 0.95f))});
            } else {
                pt.line(a, b, {4, rgb(44, 30, 66)});
            }
        }
    }
    pt.circle_filled(c, R, rgb(30, 18, 48));
    pt.circle_filled({cx - 0.2f * R, cy - 0.24f * R}, 0.74f * R, rgb(52, 34, 76));
    glow(pt, times(palette_phase(now * 0.3f), 0.8f), [&](const gui::Painter& g, gui::Rgba col) { g.circle_stroke(c, R, {1.4f, col}); });
    {
        Glow g(pt);
        // Up to fourteen sparks circle the dial: seven at half, none below about 0.07.
        const int n = int(14 * h);
        for (int k = 0; k < n; ++k) {
            // Colour, start angle and speed are hashed from the spark's number, so a spark keeps
            // its character from frame to frame without stored state, and the clock alone moves
            // it.
            const auto uk = std::uint32_t(k);
            const Rgb col = times(palette_at(5 * hash01(uk * 0xCC623AF3u)), 0.9f);
            const float angle = 2 * PI * hash01(uk * 0x5384540Fu + 0xDAA66D2Bu) + now * (1.5f * hash01(uk * 0x9E3779B9u) + 0.6f);
            const float dist = R + 14 + 8 * (0.5f + 0.5f * std::sin(3 * now + 9 * hash01(uk * 0x1715609Du)));
            g.paint().circle_filled({cx + std::cos(angle) * dist, cy + std::sin(angle) * dist}, 1.6f, opaque(col));
        }
    }
    text(ui, pt, {cx, cy - 3}, {HAlign::Center, VAlign::Center}, "HYPE", 0.42f * R, rgb(255, 255, 255));
    char pct[16];
    std::snprintf(pct, sizeof pct, "%d%%", int(std::lround(h * 100)));
    text(ui, pt, {cx, cy + 0.36f * R}, {HAlign::Center, VAlign::Center}, pct, 0.3f * R, opaque(palette_phase(now * 0.25f)));
}

// Shows the label with its formatted value and, if there is one, the description. The box is
// measured from both texts first, so an empty description adds no height.
void tooltip(Frame& fr, const Hover& hv, const Rect& P) {
    gui::Ui& ui = fr.ui;
    // Keeps an index past the end from reading beyond PARAMS.
    const std::size_t i = std::min(hv.index, ringmoss::param_count - 1);
    const std::string l1 = std::string(ringmoss::PARAMS[i].label) + "  " + ringmoss::show(i, ringmoss::value(fr.p, i));
    const std::string l2 = description(i);
    const Vec2 s1 = measure(ui, l1, 13), s2 = l2.empty() ? Vec2{} : measure(ui, l2, 10.5f);
    const Rect box = tooltip_box(hv.anchor, {std::max(s1.x, s2.x) + 20, s1.y + s2.y + 12}, P);
    const gui::Painter& pt = ui.painter();
    pt.rect_filled(box, gui::Corners::same(8), {20, 6, 34, 240});
    pt.rect_stroke(box, gui::Corners::same(8), {1.2f, rgb(206, 68, 146)});
    text(ui, pt, {box.min.x + 10, box.min.y + 5}, {HAlign::Left, VAlign::Top}, l1, 13, rgb(255, 255, 255));
    if (!l2.empty()) text(ui, pt, {box.min.x + 10, box.min.y + 21}, {HAlign::Left, VAlign::Top}, l2, 10.5f, rgb(220, 190, 255));
}

}  // namespace

// ------------------------------------------------------------ the panel

Rect tooltip_box(Vec2 anchor, Vec2 size, const Rect& P) {
    float left = anchor.x - size.x / 2;
    // The right limit is applied before the left, so a box wider than the panel keeps its left
    // edge visible. In a panel from 0 to 900, a box 200 wide anchored at 880 starts at 780, is
    // moved to 694 and ends at 894.
    left = std::min(left, P.max.x - 6 - size.x);
    left = std::max(left, P.min.x + 6);
    return {{left, anchor.y - size.y - 6}, {left + size.x, anchor.y - 6}};
}

// Draws one frame of the panel at the cursor. The order matters: space is allocated first, then
// the animation is advanced and the stage drawn, then the cards handle input and fill the hover
// slot, and finally the tooltip reads it.
void club(gui::Ui& ui, ringmoss::RingmossParams& p, std::uint64_t track, bool& changed, bool& committed, bool fixed) {
    gui::Context& ctx = ui.ctx();
    const Vec2 at = ui.cursor();
    // the room is what can be seen: in a scroll area, its viewport
    const Rect clip = layer_clip(ui);
    const Vec2 room{std::min(ui.available().x, clip.max.x - at.x - 10), clip.max.y - at.y - 10};
    const Layout L = layout(room, fixed);
    const Rect P = ui.allocate_space({L.width, L.height});
    const Rect stage{P.min, {P.min.x + L.width, P.min.y + L.stage}};
    // Stored for placed(), which looks it up under the same id.
    ctx.data<Placed>(gui::Id::root().with("rgm-panel").with(track)) = {P, L.stage};

    // memory and time
    const gui::Id anim_id = gui::Id::root().with("rgm-anim").with(track);
    // A working copy: the changes below last into the next frame because it is written back after
    // the stage is drawn.
    Anim m = ctx.data<Anim>(anim_id);
    const ringmoss::Shown s = ringmoss::shown();
    // the stage moves while the synth sounds and while a beat's flash fades
    const bool moving = s.peak_both > 0.001f || m.flash > 0.004f ||
                        std::any_of(s.voices.begin(), s.voices.end(), [](const ringmoss::Shown::Voice& v) { return v.level > 0.001f; });
    const double now = scene_time(ctx, anim_id.with("clock"), moving);
    // Limited to 0.2 seconds, so a long gap between frames does not make the animation jump, and a
    // clock that steps back gives 0.
    const float dt = float(std::clamp(now - m.last_time, 0.0, 0.2));
    m.last_time = now;
    const float level = std::min(s.peak_both, 1.2f);
    if (s.beat_count != m.last_beat) {
        // The beat is recorded even in silence, so a beat that passed quietly does not set off a
        // flash later when sound returns.
        m.last_beat = s.beat_count;
        if (level > 0.02f) m.flash = 1;
    }
    // Scaling by the elapsed time makes the fade independent of the frame rate. From 1 it takes
    // about 0.9 seconds to fall to the 0.004 at which the stage stops moving.
    m.flash *= std::exp(-6 * dt);
    if (m.bars.size() != 80) m.bars.assign(80, 0.0f);
    const float tnow = float(now);
    draw_stage(ui, stage, p, s, m, tnow, dt, level, s.beat_count + s.beat_phase);
    ctx.data<Anim>(anim_id) = m;

    // floor and rows
    const gui::Painter& pt = ui.painter();
    pt.rect_filled({{P.min.x, stage.max.y + 12}, P.max}, gui::Corners::same(14), rgb(10, 6, 20));
    // Glow strength of the cards: 0.55 in silence, up to 1 on the beat once the level reaches 0.5.
    // The cube makes it fall quickly; halfway through the beat it is down to about 0.61.
    const float pulse = 0.55f + 0.45f * std::min(2 * level, 1.0f) * std::pow(1 - s.beat_phase, 3.0f);
    HoverSlot hover;
    Frame fr{ui, p, track, {changed, committed, hover}, pulse, tnow};
    // The space below the stage less a margin of 22 and two gaps of 6, divided by three. At the
    // fixed size this gives cards about 111 high.
    const float y0 = stage.max.y + 20, hr = (P.max.y - 22 - y0 - 12) / 3;
    // The width the four cards share, after 8 at both sides and three gaps of 6: 866 of 900.
    const float span = (P.max.x - 8) - (P.min.x + 8) - 3 * 6;
    const auto& secs = sections();
    for (std::size_t row = 0; row < 3; ++row) {
        float sum = 0;
        for (std::size_t k = 0; k < 4; ++k) sum += secs[row * 4 + k].weight;
        float x = P.min.x + 8;
        const float top = y0 + float(row) * (hr + 6), bottom = top + hr;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t si = row * 4 + k;
            const Section& sec = secs[si];
            const float w = span * sec.weight / sum;
            const Rect card{{x, top}, {x + w, bottom}};
            const Rgb a = sec.accent;
            pt.rect_filled(card, gui::Corners::same(10), rgb(20, 12, 34));
            {
                Glow g(pt);
                g.paint().rect_stroke(card, gui::Corners::same(10), {7, opaque(times(a, std::clamp(pulse * 0.1f, 0.0f, 1.0f)))}, gui::StrokeKind::Middle);
                g.paint().rect_stroke(card, gui::Corners::same(10), {4, opaque(times(a, std::clamp(pulse * 0.18f, 0.0f, 1.0f)))}, gui::StrokeKind::Middle);
                g.paint().rect_stroke(card, gui::Corners::same(10), {1.6f, opaque(times(a, std::clamp(pulse * 0.85f, 0.0f, 1.0f)))}, gui::StrokeKind::Middle);
            }
            const Vec2 ts = measure(ui, sec.title, 10.5f);
            const Rect chip{{x + 12, top - 7}, {x + 12 + ts.x + 12, top - 7 + ts.y + 2}};
            pt.rect_filled(chip, gui::Corners::same(4), rgb(20, 12, 34));
            glow(pt, times(a, 0.9f), [&](const gui::Painter& g, gui::Rgba c) { g.rect_stroke(chip, gui::Corners::same(4), {1, c}); });
            text(ui, pt, {x + 18, top - 6}, {HAlign::Left, VAlign::Top}, sec.title, 10.5f, opaque(lighten(a, 0.55f)));

            const Rect strip{{x + 8, top + 12}, {x + w - 8, top + 36}};
            const Rect knobs{{x + 4, top + 38}, {x + w - 4, bottom - 4}};
            const Rect well{{x + 10, top + 13}, {x + w - 10, top + 35}};
            const Look look{a, pulse, track};
            // A copy, because the LFO card replaces an entry below and the shared table must stay
            // as it is.
            std::vector<std::size_t> row_knobs = knob_rows()[si];
            // The part of the strip between two fractions of the card. The outer ends use the
            // strip's own edges, while an inner cut gives up 3 on both sides, leaving a gap of 6
            // between neighbours.
            auto strip_at = [&](float f0, float f1) {
                return Rect{{f0 == 0 ? strip.min.x : split(x, w, f0) + 3, strip.min.y}, {f1 == 1 ? strip.max.x : split(x, w, f1) - 3, strip.max.y}};
            };
            switch (si) {
                case OSC1: pills(ui, look, strip, p, ix::osc1_wave, fr.f); break;
                case OSC2: pills(ui, look, strip, p, ix::osc2_wave, fr.f); break;
                case MIX:
                    pt.rect_filled(well, gui::Corners::same(5), rgb(12, 6, 22));
                    wave_display(fr, well, a);
                    break;
                case FILTER: pills(ui, look, strip, p, ix::filter_type, fr.f); break;
                case AMP_ENV: env_view(ui, strip, p.amp_a, p.amp_d, p.amp_s, p.amp_r, a); break;
                case FLT_ENV: env_view(ui, strip, p.flt_a, p.flt_d, p.flt_s, p.flt_r, a); break;
                case LFO:
                    pills(ui, look, strip_at(0, 0.78f), p, ix::lfo_shape, fr.f);
                    toggle(ui, look, strip_at(0.78f, 1), p, ix::lfo_sync, "SYNC", fr.f);
                    // A synced LFO runs at a note division, so that knob takes the place of the
                    // free rate. The toggle was handled just above, so a click swaps the knob in
                    // the same frame.
                    if (p.lfo_sync > 0.5f) row_knobs[0] = ix::lfo_div;
                    break;
                case VOICE:
                    pills(ui, look, strip_at(0, 0.42f), p, ix::play_mode, fr.f);
                    pills(ui, look, strip_at(0.42f, 1), p, ix::chord, fr.f);
                    break;
                case ARP:
                    toggle(ui, look, strip_at(0, 0.22f), p, ix::arp, "ON", fr.f);
                    pills(ui, look, strip_at(0.22f, 1), p, ix::arp_mode, fr.f);
                    break;
                case GATE: gate_display(fr, x, w, top, a, ringmoss::shown()); break;
                case EFFECTS:
                    pt.rect_filled(well, gui::Corners::same(5), rgb(12, 6, 22));
                    send_bars(fr, well, top, a);
                    break;
                case OUTPUT: meters(fr, x, w, top, a, ringmoss::shown()); break;
                default: break;
            }
            if (si == OUTPUT) {
                // The knobs take the left 62 percent of the area and the dial the rest, with 3
                // left free on both sides of the cut.
                const float cut = knobs.min.x + 0.62f * knobs.width();
                section(ui, look, row_knobs, {knobs.min, {cut - 3, knobs.max.y}}, p, fr.f);
                hype_knob(fr, knobs, cut + 3);
            } else {
                section(ui, look, row_knobs, knobs, p, fr.f);
            }
            x += w + 6;
        }
    }
    // Drawn after all the cards, so that later cards do not paint over it.
    if (hover) tooltip(fr, *hover, P);
    text(ui, pt, {P.min.x + 14, P.max.y - 10}, {HAlign::Left, VAlign::Center},
         "drag a knob up or down \u00B7 shift for fine \u00B7 double-click resets \u00B7 the arpeggiator, gate, pump and synced LFO follow the song",
         9.5f, rgb(150, 120, 190));
    // Asks for about 33 frames a second while something moves; a still panel requests no repaints
    // from here.
    if (moving) ctx.request_repaint_after(0.03);
}

// ------------------------------------------------------------ the editor

namespace {
constexpr const char* CATEGORIES[] = {"Party", "Signature", "Festival", "Leads", "Hard Leads", "Plucks", "Basses",
                                      "Arps",  "Stabs",     "Pads",     "Keys",  "Effects",    "My Sounds", "Other"};
}  // namespace

// Takes the status text and the fixed flag directly, so it can be used without an App. The shell
// receives the panel as a callback, and an edit made there reports through the same two flags.
void editor(gui::Ui& ui, std::string& status, ringmoss::RingmossParams& p, std::uint64_t track, bool& changed, bool& committed,
            bool fixed) {
    // Static, so the settings are built once and stay valid across frames.
    static const instrument_ui::ShellKind KIND{.browsing = "rgm-browsing",
                                               .categories = CATEGORIES,
                                               .saved = "Saved Ringmoss sound ",
                                               .default_category = "My Sounds",
                                               .browser_height = 380};
    instrument_ui::typed_shell(status, ui, track, KIND, ringmoss_presets::user(), p, committed, sound_menu::menu_of<ringmoss_ui::sounds>,
                               [&](gui::Ui& u) { club(u, p, track, changed, committed, fixed); });
}

// The entry point for the application: it lends the app's status text to the shell and takes the
// sizing mode from the shared FLOATING setting.
void editor(app::App& a, gui::Ui& ui, ringmoss::RingmossParams& p, std::uint64_t track, bool& changed, bool& committed) {
    editor(ui, a.status, p, track, changed, committed, instrument_ui::FLOATING);
}

}  // namespace ringmoss_ui
