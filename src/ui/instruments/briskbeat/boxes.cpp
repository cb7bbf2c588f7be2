/*
 * Draws the boxes of the Briskbeat panel and holds the small editing rules behind them: model
 * switching, value texts and sequencer step edits. The box functions share a Frame: they edit its
 * record in place, mostly at the pad or lane that `selected` names, and report back through flags.
 * `changed` marks a value still moving under a drag, `committed` a finished edit, `audition` a pad
 * to sound. Boxes that need a menu call open_popup, which only stores state; under_popup wraps the
 * drawing of the boxes, hides the popup's area from their pointer handling and draws the popup
 * last, on top.
 */
#include "ui/instruments/briskbeat/boxes.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "instruments/briskbeat/groove.hpp"
#include "ui/instruments/briskbeat/pad.hpp"
#include "ui/instruments/sample_views.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/menu_rows.hpp"
#include "ui/kit/text.hpp"

namespace briskbeat_ui {

using briskbeat::Model;
using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using instrument_ui::small_key;
using studio::HAlign;
using studio::VAlign;

namespace {

// Indexed by the Model value, so the rows must stand in the enum's order. Each row gives the
// caption of the model key, the full name and the captions of four knobs, which pad_box ties to
// the fields tone, snap, color and sweep in that order. The full names also serve as default pad
// names, which switch_model recognises by comparing against this table.
constexpr std::array<ModelInfo, briskbeat::model_count> MODELS{{
    {"KICK", "Kick", {"Body", "Click", "Pitch time", "Pitch"}},
    {"FM KICK", "FM kick", {"FM", "Click", "Ratio", "Pitch"}},
    {"SNARE", "Snare", {"Tone", "Snappy", "Noise", "Pitch"}},
    {"CLAP", "Clap", {"Tone", "Attack", "Claps", "Spread"}},
    {"CL HAT", "Closed hat", {"Tone", "Noise", "Metal", "Ring"}},
    {"OP HAT", "Open hat", {"Tone", "Noise", "Metal", "Ring"}},
    {"CYMBAL", "Cymbal", {"Tone", "Noise", "Bell", "Ring"}},
    {"TOM", "Tom", {"Body", "Click", "Harmonic", "Pitch"}},
    {"BELL", "Cowbell", {"Tone", "Click", "Detune", "Drop"}},
    {"RIM", "Rim", {"Tone", "Click", "Wood", "Pitch"}},
    {"CLAVE", "Clave", {"Tone", "Click", "Ring", "Pitch"}},
    {"ZAP", "Zap", {"Start", "Click", "Wobble", "Speed"}},
    {"NOISE", "Noise", {"Cutoff", "Reso", "Pink", "Sweep"}},
    {"FM", "FM perc", {"FM", "Click", "Ratio", "FM decay"}},
    {"MODAL", "Modal", {"Damping", "Strike", "Material", "Pitch"}},
    {"SHAKER", "Shaker", {"Tone", "Grain", "Density", "Swish"}},
}};

// Runs parallel to MODELS, one colour per model in the same order, so a model added there needs
// its colour at the same place here. Related models share one: both kicks have the first colour,
// and so do the closed and the open hat. The array's size would not catch a missing entry, as C++
// fills the rest with zeros.
constexpr std::array<std::uint32_t, briskbeat::model_count> COLOURS{
    0xEC8434, 0xEC8434, 0x9EC446, 0x38B6A6, 0x5670E4, 0x5670E4, 0xC458D2, 0x9696A0,
    0xEC8434, 0xEC8434, 0xEC8434, 0x9EC446, 0x9EC446, 0x38B6A6, 0x5670E4, 0xC458D2};

// Every canvas, caption and popup here takes its colours from this one theme, so the boxes stay
// alike whatever Ui they are drawn into.
const theme::Theme& T() { return device::plain_theme(); }
studio::Canvas canvas(gui::Ui& ui) { return {ui.painter(), ui.ctx(), T()}; }

// The caption colour of the boxes: the finish's faint print when skinned.
Rgba caption_colour() { return skin::ON ? skin::alpha(skin::current().faint_print, 170) : theme::grey(T(), 10); }
Rgba print_colour() { return skin::ON ? skin::current().print : theme::grey(T(), 8); }

// A text in the flow, at least `min_height` tall, vertically centred.
Rect label(gui::Ui& ui, std::string_view s, const char* family, float size, Rgba colour, float min_height = 0) {
    // The text is measured first because the flow needs its size before anything can be painted.
    // With a `min_height` above the text's own height, labels in a row of taller keys line up with
    // the middle of those keys.
    const Vec2 m = studio::measure(ui.ctx(), s, family, size);
    const Rect r = ui.allocate_space({m.x, std::max(m.y, min_height)});
    studio::text(canvas(ui), {r.min.x, r.center().y}, {HAlign::Left, VAlign::Center}, s, family, size, colour);
    return r;
}

// Words broken into lines no wider than the area, each in the flow.
void wrapped(gui::Ui& ui, std::string_view s, float size, Rgba colour) {
    // The width is read once, before the first label goes into the flow, so all lines break
    // against the same limit.
    const float width = ui.available().x;
    std::string line;
    std::size_t at = 0;
    // `at` steps past each space, and the last word sets `end` to the size, so `at` becomes size +
    // 1 and ends the loop. An empty string passes once with an empty word and draws nothing.
    while (at <= s.size()) {
        std::size_t end = s.find(' ', at);
        if (end == std::string_view::npos) end = s.size();
        const std::string word(s.substr(at, end - at));
        const std::string tried = line.empty() ? word : line + " " + word;
        // The whole candidate line is measured, not the word alone. The test for an empty line
        // lets a word wider than the area stand on a line of its own instead of pushing out an
        // empty line before it.
        if (!line.empty() && studio::measure(ui.ctx(), tried, "proportional", size).x > width) {
            label(ui, line, "proportional", size, colour);
            line = word;
        } else {
            line = tried;
        }
        at = end + 1;
    }
    // The loop draws a line only when the next word does not fit, so the last line is still
    // waiting here.
    if (!line.empty()) label(ui, line, "proportional", size, colour);
}

// x rounded to `decimals` and written with its sign ("+" for zero too).
std::string with_sign(double v, int decimals) {
    // Rounding comes before printing so that the zero test sees the value as it will be shown.
    // With one decimal, -0.04 becomes -0.4, rounds to -0.0, is replaced by plain zero and prints
    // as "+0.0".
    const double scale = std::pow(10.0, decimals);
    double r = std::round(v * scale) / scale;
    if (r == 0) r = 0;  // no "-0"
    char b[48];
    std::snprintf(b, sizeof b, "%+.*f", decimals, r);
    return b;
}
std::string whole(double v) {
    // A small negative such as -0.3 rounds to -0.0, which would print as "-0". Since -0.0 compares
    // equal to 0, the next line swaps it for a positive zero.
    double r = std::round(v);
    if (r == 0) r = 0;
    char b[48];
    std::snprintf(b, sizeof b, "%.0f", r);
    return b;
}

// Ids start at the root, not at the Ui that draws the control, so a control keeps its id wherever
// it sits in the layout. The name tells kinds of control apart; `a` and `b` tell apart those of
// one kind, such as the pad and the send index for the keys in the send rows.
gui::Id box_key(std::uint64_t track, std::string_view name, std::size_t a = 0, std::size_t b = 0) {
    return gui::Id::root().with("brisk").with(track).with(name).with(std::uint64_t(a)).with(std::uint64_t(b));
}

// The project's buses as the send rows and menus list them.
std::vector<device::menus::BusEntry> bus_list(const app::App& a) {
    // Built anew by each caller in each frame, so a bus that was added, renamed or removed shows
    // up without any cache to refresh.
    std::vector<device::menus::BusEntry> out;
    for (const auto& b : a.project.buses) out.push_back({b.id, b.name});
    return out;
}

// A new bus of the project under a name, recorded in one step with the
// pad's edit that sends to it.
std::uint64_t new_bus(app::App& a, const std::string& name) { return a.session.add_bus_live(name); }

// A key with its hover text.
bool key_with_tip(gui::Ui& ui, std::string_view caption, bool lit, float width, std::string_view tip) {
    // Returns only whether the key was clicked. The caller makes the edit and sets `committed`
    // itself.
    const gui::Response r = small_key(ui, caption, lit, width);
    if (!tip.empty()) ui.ctx().hover_text(r, std::string(tip));
    return r.clicked;
}

}  // namespace

// ------------------------------------------------------------ models

const ModelInfo& model_info(Model m) { return MODELS[std::min<std::size_t>(std::size_t(m), MODELS.size() - 1)]; }

// An empty name means the pad goes by its model's name, so such a pad is relabelled by itself when
// the model changes.
std::string pad_name(const briskbeat::Pad& pad) { return pad.name.empty() ? std::string(model_info(pad.model).name) : pad.name; }

// Clamped like model_info: a value past the end of the table gets the last entry instead of
// reading outside it.
std::uint32_t model_colour(Model m) { return COLOURS[std::min<std::size_t>(std::size_t(m), COLOURS.size() - 1)]; }

// Returns false and leaves the pad alone when it already has this model, so that clicking the lit
// model key neither records an edit nor plays the pad.
bool switch_model(briskbeat::Pad& pad, Model m) {
    if (pad.model == m) return false;
    std::string name = pad.name;
    // A name counts as default if it matches any model's name, not only the current one's. A kick
    // that the user called "Tom" is therefore renamed on a switch, while "My kick" is kept.
    const bool default_name =
        name.empty() || std::any_of(MODELS.begin(), MODELS.end(), [&](const ModelInfo& i) { return name == i.name; });
    if (default_name) name = model_info(m).name;
    // The copy is needed because the next line overwrites the whole pad. The fields that set the
    // pad's place in the mix are then put back from it, so a new model changes the sound but not
    // its level, pan, reverb and delay amounts, choke group or mute. A field not listed below
    // takes the value that starting_pad gives it.
    const briskbeat::Pad old = pad;
    pad = briskbeat::starting_pad(m, std::move(name));
    pad.level = old.level;
    pad.pan = old.pan;
    pad.verb = old.verb;
    pad.delay = old.delay;
    pad.choke = old.choke;
    pad.mute = old.mute;
    return true;
}

// Keeps the model and the name only. Unlike switch_model it does not restore level, pan, choke or
// mute, so those go back to their starting values too.
void init_pad(briskbeat::Pad& pad) { pad = briskbeat::starting_pad(pad.model, pad.name); }

// ------------------------------------------------------------ texts

namespace text {
std::string choke(std::int32_t group) { return group == 0 ? std::string("NO CHOKE") : "CHOKE " + std::to_string(group); }
// Values within 0.02 of the centre read as off, so a knob resting almost at zero does not show a
// stray "HP 1%". The sign picks the filter type: -0.5 gives "LP 50%", 0.5 gives "HP 50%".
std::string filter(float v) {
    if (std::abs(v) < 0.02f) return "off";
    return (v < 0 ? "LP " : "HP ") + whole(std::abs(double(v)) * 100) + "%";
}
// The same centre zone as in filter. A value of -0.25 reads "L25" and 1 reads "R100".
std::string pan(float v) {
    if (std::abs(v) < 0.02f) return "C";
    return (v < 0 ? "L" : "R") + whole(std::abs(double(v)) * 100);
}
std::string signed_percent(float v) { return std::abs(v) < 0.02f ? std::string("0") : with_sign(double(v) * 100, 0) + "%"; }
std::string gain(float v) { return std::abs(v) < 0.05f ? std::string("0 dB") : with_sign(v, 1) + " dB"; }
// The knob is squared to give finer steps at short times: 0.1 reads 1.2 ms, 0.5 reads 30.0 ms and
// 1 reads 120.0 ms. This text repeats the curve by hand, so it must be kept in step with the
// engine's attack time.
std::string time(float v) {
    if (v < 0.002f) return "Off";
    char b[48];
    std::snprintf(b, sizeof b, "%.1f ms", double(v) * double(v) * 120.0);
    return b;
}
// The frequency is shown only while the ring amount is above zero; the negated test also sends a
// NaN to "off". The scale is exponential, so equal turns give equal ratios: 0 is 30 Hz, 0.5 is 300
// Hz and 1 is 3000 Hz.
std::string ring_frequency(float v, float ring) {
    if (!(ring > 0.001f)) return "off";
    return instrument_ui::hz(30.0f * std::pow(100.0f, v));
}
std::string send(float v) { return v < 0.005f ? std::string("off") : whole(double(v) * 100) + "%"; }
std::string macro(float v) { return std::abs(v) < 0.01f ? std::string("0") : with_sign(double(v) * 100, 0); }
std::string hits(std::int32_t n) { return std::to_string(n) + " HITS"; }
std::string rotate(std::int32_t n) { return "ROTATE " + std::to_string(n); }
// Octaves are counted so that note 60 is C3: 60 / 12 - 2 = 3. Note 0 is therefore C-2.
std::string note(std::uint8_t n) {
    static const char* const NAMES[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return std::string(NAMES[n % 12]) + std::to_string(int(n) / 12 - 2);
}
// The range covers sixteen pads, first and last included, hence base + 15. A base of 36 gives C1
// to D#2. The escaped bytes are an en dash in UTF-8.
std::string note_range(std::uint8_t base) { return note(base) + "\xE2\x80\x93" + note(std::uint8_t(base + 15)); }
}  // namespace text

// ------------------------------------------------------------ sequencer rules

void edit_step(briskbeat::Step& s, StepEdit e) {
    // The first three edits switch the step on as well, so a modified click on an empty step
    // places it and changes it in one go. On an empty step with a chance of 100, Chance gives a
    // step that is on at 75.
    switch (e) {
        case StepEdit::Chance:
            s.on = true;
            // Runs 100, 75, 50, 25 and back to 100. A value outside this cycle, such as 60, goes
            // to 100.
            s.prob = s.prob == 100 ? 75 : s.prob == 75 ? 50 : s.prob == 50 ? 25 : 100;
            break;
        case StepEdit::Accent:
            s.on = true;
            s.accent = !s.accent;
            break;
        case StepEdit::Ratchet:
            s.on = true;
            // Counts 1, 2, 3, 4 and back to 1. A value outside 1 to 4 also restarts at 1.
            s.ratchet = s.ratchet >= 1 && s.ratchet <= 3 ? std::uint8_t(s.ratchet + 1) : std::uint8_t(1);
            break;
        // Toggle replaces the whole step in both directions, so a step switched off and on again
        // comes back plain, without its old accent, chance or ratchet.
        case StepEdit::Toggle: s = briskbeat::Step{!s.on, false, 100, 1}; break;
    }
}

// Spreads the hits by a remainder test: step j sounds when j * hits mod n is below hits. With n =
// 8 and 3 hits the remainders are 0 3 6 1 4 7 2 5, so steps 0, 3 and 6 sound. Only `on` is
// written, so accents, chances and ratchets stay on their steps, as do steps past the lane's
// length.
void euclid(briskbeat::Lane& lane, std::int32_t hits, std::int32_t rotate) {
    const auto n = std::int64_t(std::min(lane.length(), lane.steps.size()));
    if (n <= 0) return;
    // `k` is capped at n while the comparison below uses the uncapped `h`. With 20 hits on 16
    // steps, k is 16, each remainder is 0 and the lane is full. The rotation wraps: 20 on 16 steps
    // counts as 4.
    const std::int64_t h = std::max<std::int64_t>(hits, 0), k = std::min(h, n), r = std::max<std::int64_t>(rotate, 0) % n;
    for (std::int64_t i = 0; i < n; ++i) {
        // Reads the pattern r steps back, which moves it to the right: with r = 1, step 1 gets
        // what step 0 had. Adding n first keeps the left side of the remainder from going
        // negative.
        const std::int64_t j = (i + n - r) % n;
        lane.steps[std::size_t(i)].on = hits > 0 && (j * k) % n < h;
    }
}

// The same seed gives the same lane. The lowest bit is forced on because the xorshift below would
// stay at zero for ever if it started there.
void random_lane(briskbeat::Lane& lane, std::uint32_t seed) {
    std::uint32_t x = seed | 1u;
    const std::size_t n = std::min(lane.length(), lane.steps.size());
    for (std::size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The top 24 bits divided by 2^24 give a number from 0 up to, but not including, 1, and a
        // float holds 24 bits exactly.
        const float u = float(x >> 8) / 16777216.0f;
        briskbeat::Step& s = lane.steps[i];
        // One number decides the whole step, so the cases nest: about 30% of the steps are on, and
        // the accented and the 50% ones are always among them. With u = 0.06 the step is on,
        // without accent, at 50; with u = 0.2 it is on at 100.
        s.on = u < 0.3f;
        s.accent = u < 0.05f;
        s.prob = u < 0.08f ? 50 : 100;
        s.ratchet = 1;
    }
}

void fill_lane(briskbeat::Lane& lane) {
    // Only steps within the lane's length are switched on, and their accents, chances and ratchets
    // stay. clear_lane differs on both points: it resets each step completely, also those past the
    // length.
    const std::size_t n = std::min(lane.length(), lane.steps.size());
    for (std::size_t i = 0; i < n; ++i) lane.steps[i].on = true;
}

void clear_lane(briskbeat::Lane& lane) {
    for (auto& s : lane.steps) s = briskbeat::Step{};
}

// Folds a running step number into the lane. Lanes of different lengths thus drift against each
// other: step 20 is 8 in a lane of 12 and 4 in one of 16. The second remainder handles numbers
// below zero, where C++ gives a negative one: -1 in a lane of 16 becomes 15. The length must be at
// least 1.
std::size_t cursor_step(const briskbeat::Lane& lane, std::int64_t p) {
    const auto n = std::int64_t(lane.length());
    return std::size_t(((p % n) + n) % n);
}

// ------------------------------------------------------------ popups

Popup& popup(gui::Context& ctx, std::uint64_t track) { return ctx.data<Popup>(gui::Id::root().with("brisk-popup").with(track)); }

namespace {

void open_popup(Frame& f, gui::Ui& ui, Popup::Kind kind, std::size_t index, const Rect& anchor) {
    Popup& p = popup(ui.ctx(), f.track);
    // A second click on the control that opened the popup closes it. This works together with
    // draw_popup, which leaves a press on the anchor alone; if it closed there, the click would
    // open the popup again at once.
    if (p.kind == kind && p.index == index) {
        p.kind = Popup::Kind::None;
        return;
    }
    // The drawn area starts as nothing because the popup has no place on the screen until
    // draw_popup has run.
    p = {kind, index, anchor, Rect::nothing()};
}

}  // namespace

namespace {

void draw_popup(Frame& f, gui::Ui& ui) {
    gui::Context& ctx = ui.ctx();
    Popup& pop = popup(ctx, f.track);
    if (pop.kind == Popup::Kind::None) return;
    // The record is edited directly. SendMenu and BusList act on the selected pad, whereas PadMenu
    // acts on the pad in `pop.index`, since a right click opens that menu without selecting the
    // pad.
    auto& pads = f.rec.pads;
    briskbeat::Pad& pad = pads[f.selected];
    const auto buses = bus_list(f.app);
    // The box is painted before its rows are laid out, so the number of rows must be known
    // beforehand and has to match what the menus below draw. An empty bus list still needs one row
    // for its notice.
    std::size_t rows = 4;
    if (pop.kind == Popup::Kind::SendMenu) rows = buses.size() + (buses.empty() ? 1 : 0) + 2;
    if (pop.kind == Popup::Kind::BusList) rows = std::max<std::size_t>(buses.size(), 1);
    // For a bus list the index is a send's place in the pad. The send can vanish while the list is
    // open, by its remove key or by selecting a pad with fewer sends, so the popup closes before
    // `pad.sends[pop.index]` is read.
    if (pop.kind == Popup::Kind::BusList && pop.index >= pad.sends.size()) {
        pop.kind = Popup::Kind::None;
        return;
    }
    const float w = std::max(200.0f, pop.anchor.width());
    // The box hangs 3 points below its anchor, with 24 points a row and 10 for the 5-point margin
    // above and below. Four rows make it 106 high.
    const Rect box{{pop.anchor.min.x, pop.anchor.max.y + 3}, {pop.anchor.min.x + w, pop.anchor.max.y + 3 + 10 + float(rows) * 24.0f}};
    const gui::Painter& p = ui.painter();
    p.rect_filled(box, gui::Corners::same(5), device::shade(26));
    p.rect_stroke(box, gui::Corners::same(5), {1.0f, device::shade(70)});
    // Stored after the painter's transform, in the same space as the pointer, because both the
    // press test below and the blocking in under_popup compare it with raw pointer positions.
    pop.drawn = p.transform().apply(box);
    bool close = false;
    ui.part(box.shrink(5), gui::Dir::Down, [&](gui::Ui& list) {
        list.style() = theme::style(T());
        list.style().text_size = 12;
        switch (pop.kind) {
            case Popup::Kind::PadMenu:
                close = device::menus::pad_menu(list, pads, f.rec.seq.lanes, pop.index, f.committed, f.selected);
                break;
            case Popup::Kind::SendMenu:
                close = device::menus::send_menu(list, buses, device::menus::briskbeat_bus_name(pad), pad.sends, f.committed,
                                                 [&](const std::string& name) { return new_bus(f.app, name); });
                break;
            case Popup::Kind::BusList: {
                bool picked = false;
                device::menus::send_bus_list(list, buses, pad.sends[pop.index].bus, picked);
                if (buses.empty()) list.weak("No buses yet");
                if (picked) f.committed = close = true;
                break;
            }
            case Popup::Kind::None: break;
        }
    });
    // a press anywhere else closes it
    const auto& in = ctx.input();
    // The anchor is left out of "anywhere else" so that its own click can close the popup through
    // open_popup. It was stored in the Ui's coordinates and needs the transform before it can be
    // compared with the pointer.
    if (ctx.primary_pressed() && in.pointer && !pop.drawn.contains(*in.pointer) && !p.transform().apply(pop.anchor).contains(*in.pointer))
        close = true;
    if (close) pop.kind = Popup::Kind::None;
}

}  // namespace

void under_popup(Frame& f, gui::Ui& ui, const std::function<void()>& draw) {
    gui::Context& ctx = ui.ctx();
    const Popup& pop = popup(ctx, f.track);
    // The previous blocker is kept, both to be asked inside the new one and to be put back
    // afterwards, so calls can nest.
    const auto under = ctx.blocked;
    if (pop.kind != Popup::Kind::None) {
        const Rect drawn = pop.drawn;
        // The rectangle is captured by value, since draw() may open another popup and change the
        // stored state while this blocker is in use. It is the area painted in the previous frame.
        ctx.blocked = [under, drawn](Vec2 q) { return drawn.contains(q) || (under && under(q)); };
    }
    draw();
    // The blocker must be put back before the popup is drawn, or the popup would be deaf to the
    // pointer in its own area. Drawing it after the boxes puts it on top and shows a popup opened
    // in draw() in the same frame.
    ctx.blocked = under;
    draw_popup(f, ui);
}

// ------------------------------------------------------------ PADS

void pads_box(Frame& f, gui::Ui&, gui::Ui& body) {
    auto& pads = f.rec.pads;
    label(body, text::note_range(f.rec.base_note), "monospace", 9, caption_colour(), 12);
    const float w = body.available().x;
    // Takes the height left in the box, held between 120 and 270 points, so the pads neither
    // collapse in a low panel nor stretch in a tall one.
    const float h = std::clamp(body.max_rect().max.y - body.cursor().y, 120.0f, 300.0f - 30.0f);
    const Rect grid = body.allocate_space({w, h});
    // Four cells with three gaps of 6 between them, hence the 18.
    const float cw = (w - 18) / 4, ch = (h - 18) / 4;
    for (std::size_t i = 0; i < briskbeat::pad_count && i < pads.size(); ++i) {
        // Pad 0 sits at the bottom left and the rows count upwards, as on hardware pad grids. Pad
        // 5 lands in column 1, row 2 from the top.
        const float col = float(i % 4), row = float(3 - i / 4);
        const Rect cell{{grid.min.x + col * (cw + 6), grid.min.y + row * (ch + 6)},
                        {grid.min.x + col * (cw + 6) + cw, grid.min.y + row * (ch + 6) + ch}};
        const gui::Response r = body.interact(box_key(f.track, "pad", i), cell, gui::Sense::Click);
        draw_pad(body, cell, r, pads[i], std::uint8_t(f.rec.base_note + i), i == f.selected, f.flash[i]);
        if (r.clicked) {
            f.selected = i;
            f.audition = i;
        }
        // A right click opens the menu for this pad but leaves the selection as it is, so the
        // boxes keep showing the pad being worked on.
        if (r.secondary_clicked) open_popup(f, body, Popup::Kind::PadMenu, i, cell);
    }
}

// ------------------------------------------------------------ PAD

void pad_box(Frame& f, gui::Ui& head, gui::Ui& body) {
    briskbeat::Pad& pad = f.rec.pads[f.selected];
    const std::size_t n = f.selected;
    gui::Context& ctx = body.ctx();
    // The nudge and RANDOM below both draw on the frame's seed, so the result follows from the pad
    // and the seed alone.
    if (key_with_tip(head, "MUTATE", false, 54, "Nudge every knob a little")) {
        briskbeat::mutate_pad(pad, f.seed, 0.25f);
        f.committed = true;
    }
    if (key_with_tip(head, "RANDOM", false, 54, "A new sound for this model")) {
        briskbeat::randomize_pad(pad, f.seed);
        f.committed = true;
    }
    if (key_with_tip(head, "POLY", pad.poly, 40, "Hits ring under each other instead of cutting")) {
        pad.poly = !pad.poly;
        f.committed = true;
    }
    if (small_key(head, "MUTE", pad.mute, 40).clicked) {
        pad.mute = !pad.mute;
        f.committed = true;
    }
    // The stepper works on a 32-bit integer while the pad stores a byte, hence the copy and the
    // cast back. Group 0 means no choke.
    std::int32_t choke = pad.choke;
    if (device::stepper(head, box_key(f.track, "choke", n), choke, 0, 4, text::choke, 96)) {
        pad.choke = std::uint8_t(choke);
        f.committed = true;
    }

    const float W = body.available().x;
    // Eight keys and seven gaps of 4 points fill the row: 8 * kw + 28 = W.
    const float kw = (W - 28) / 8;
    for (std::size_t first : {std::size_t(0), std::size_t(8)})
        body.horizontal([&](gui::Ui& row) {
            row.style().spacing.x = 4;
            for (std::size_t m = first; m < first + 8; ++m) {
                const ModelInfo& info = MODELS[m];
                const gui::Response r = small_key(row, info.key, std::size_t(pad.model) == m, kw);
                ctx.hover_text(r, info.name);
                // switch_model returns false for the model already in use, so only a real change
                // is recorded and played.
                if (r.clicked && switch_model(pad, Model(m))) {
                    f.committed = true;
                    f.audition = n;
                }
            }
        });
    const device::Screen s = device::screen(body, W, 62);
    const Rect& R = s.rect;
    const Rgba ink = skin::current().screen;
    // Asks for about one low and high pair for each point of the screen's width, and for at least
    // 8 however narrow the screen gets.
    const Picture pic = picture(ctx, pad, std::size_t(std::max(std::floor(R.width()), 8.0f)));
    // The wave is scaled to its own peak, so a quiet pad fills the screen as much as a loud one.
    // Starting at 0.001 keeps a silent pad from dividing by zero.
    float peak = 0.001f;
    for (const auto& [lo, hi] : *pic) peak = std::max({peak, std::abs(lo), std::abs(hi)});
    const Rect inner{{R.min.x + 4, R.min.y + 5}, {R.max.x - 4, R.max.y - 5}};
    const float c = inner.center().y, ih = inner.height(), iw = inner.width();
    const std::size_t cols = pic->size();
    for (std::size_t i = 0; i < cols; ++i) {
        const float x = inner.min.x + iw * float(i) / float(cols);
        const auto [lo, hi] = (*pic)[i];
        // Each column is a vertical line from its highest to its lowest sample. With a height of
        // 52, the peak sample reaches 26 points from the centre. The added half point keeps a
        // visible trace where both are equal, as in silence.
        body.painter().line({x, c - ih * hi / peak / 2}, {x, c - ih * lo / peak / 2 + 0.5f}, {1.0f, skin::alpha(ink, 200)});
    }
    studio::text(canvas(body), {R.min.x + 6, R.min.y + 4}, {HAlign::Left, VAlign::Top},
                 kit::upper(model_info(pad.model).name) + "  \xC2\xB7  CLICK TO PLAY", "monospace", 7.5f, skin::alpha(ink, 140));
    if (s.response.hovered) ctx.set_cursor(gui::Cursor::Hand);
    if (s.response.clicked) f.audition = n;

    // Looked up after the model keys have run, so the knob captions match a model picked in this
    // same frame.
    const ModelInfo& info = model_info(pad.model);
    // The pad's number is part of the key, so the dials of two pads do not share a state. The
    // third to sixth dials write the same four fields for every model and only their captions
    // change: on a snare `snap` is called "Snappy", on a clap "Attack".
    device::dials(body, device::key(f.track, "pad1", std::uint8_t(n)), f.accent, f.changed, f.committed,
                  {{"Tune", pad.tune, device::fmt::signed_st, -24, 24, 0},
                   {"Decay", pad.decay, device::fmt::percent, 0, 1, 0.5f},
                   {info.knobs[0], pad.tone, device::fmt::percent, 0, 1, 0.5f},
                   {info.knobs[1], pad.snap, device::fmt::percent, 0, 1, 0.3f},
                   {info.knobs[2], pad.color, device::fmt::percent, 0, 1, 0.5f},
                   {info.knobs[3], pad.sweep, device::fmt::percent, 0, 1, 0.5f},
                   {"Level", pad.level, device::fmt::signed_db, -36, 6, 0},
                   {"Pan", pad.pan, text::pan, -1, 1, 0}});
    device::dials(body, device::key(f.track, "pad2", std::uint8_t(n)), f.accent, f.changed, f.committed,
                  {{"Drive", pad.drive, device::fmt::percent, 0, 1, 0},
                   {"Crush", pad.crush, device::fmt::percent, 0, 1, 0},
                   {"Filter", pad.filter, text::filter, -1, 1, 0},
                   {"Reso", pad.reso, device::fmt::percent, 0, 1, 0.2f},
                   {"Velocity", pad.vel, device::fmt::percent, 0, 1, 0.6f}});
}

// ------------------------------------------------------------ SOUND

std::optional<briskbeat::Pad> read_sound_state(gui::Context& ctx) { return device::menus::pad_clipboard(ctx); }

void store_sound_state(gui::Context& ctx, const std::vector<briskbeat::Pad>& pads, std::size_t index) {
    // The whole pad is copied, name and sends included. An index past the end leaves the clipboard
    // as it was.
    if (index < pads.size()) device::menus::pad_clipboard(ctx) = pads[index];
}

void sound_box(Frame& f, gui::Ui&, gui::Ui& body) {
    briskbeat::Pad& pad = f.rec.pads[f.selected];
    const float W = body.available().x;
    label(body, "NAME", "monospace", 8.5f, caption_colour(), 11);
    gui::TextFieldOptions opt;
    opt.width = W;
    opt.placeholder = model_info(pad.model).name;
    // Track and pad are part of the field's key, so each pad's name field is a separate one. The
    // name is edited in place, and an emptied field falls back to the model's name, which is also
    // the placeholder.
    if (body.text_field("brisk-name-" + std::to_string(f.track) + "-" + std::to_string(f.selected), pad.name, opt).changed)
        f.committed = true;
    body.add_space(4);
    if (small_key(body, "COPY", false, W).clicked) store_sound_state(body.ctx(), f.rec.pads, f.selected);
    // Read after COPY has been handled, so PASTE lights up in the same frame as the first copy.
    const std::optional<briskbeat::Pad> clip = read_sound_state(body.ctx());
    if (small_key(body, "PASTE", clip.has_value(), W).clicked && clip) {
        pad = *clip;
        f.committed = true;
    }
    if (key_with_tip(body, "INIT", false, W, "Back to the model's own starting sound")) {
        init_pad(pad);
        f.committed = true;
    }
    body.add_space(4);
    wrapped(body, "Right-click a pad to copy, paste, swap or mute it.", 9.5f, caption_colour());
}

// ------------------------------------------------------------ CHARACTER

void character_box(Frame& f, gui::Ui&, gui::Ui& body) {
    briskbeat::Pad& pad = f.rec.pads[f.selected];
    const std::size_t n = f.selected;
    label(body, "DRIVE SHAPE", "monospace", 8.5f, caption_colour(), 11);
    static const char* const SHAPES[4] = {"SOFT", "HARD", "FOLD", "ASYM"};
    const Rect strip = body.allocate_space({190, 22});
    const gui::Painter& p = body.painter();
    const studio::Canvas cv = canvas(body);
    const bool skinned = skin::ON;
    if (!skinned) {
        p.rect_filled(strip, gui::Corners::same(4), device::shade(20));
        p.rect_stroke(strip, gui::Corners::same(4), {1.0f, device::shade(50)});
    }
    const Rgba caption{0xE8, 0xE2, 0xD4, 255};
    for (std::size_t k = 0; k < 4; ++k) {
        // Four segments of 47.5 points fill the strip of 190.
        const Rect seg{{strip.min.x + 47.5f * float(k), strip.min.y}, {strip.min.x + 47.5f * float(k + 1), strip.max.y}};
        const gui::Response r = body.interact(gui::Id::root().with("seg").with("shape").with(f.track).with(std::uint64_t(n)).with(std::uint64_t(k)),
                                              seg, gui::Sense::Click);
        const bool current = pad.shape == k;
        if (r.hovered) body.ctx().set_cursor(gui::Cursor::Hand);
        if (skinned) {
            skin::key(cv, {{seg.min.x + 1.5f, seg.min.y}, {seg.max.x - 1.5f, seg.max.y}}, current, r.hovered);
            const Rgba col = current ? skin::lerp(caption, device::WHITE, 0.4f) : skin::alpha(caption, r.hovered ? 230 : 170);
            studio::text(cv, {seg.center().x, strip.min.y + 13}, {HAlign::Center, VAlign::Center}, SHAPES[k], "proportional", 9.5f, col);
        } else {
            if (current) p.rect_filled(seg.shrink(2), gui::Corners::same(3), f.accent);
            else if (r.hovered) p.rect_filled(seg.shrink(2), gui::Corners::same(3), device::shade(46));
            // The divider is left out on both sides of the lit segment, whose filled shape already
            // marks the edge. With shape 1 lit, only the line between segments 2 and 3 remains.
            if (k > 0 && !current && pad.shape != k - 1)
                p.line({seg.min.x, strip.min.y + 5}, {seg.min.x, strip.min.y + 17}, {1.0f, device::shade(50)});
            const Rgba col = current ? theme::rgba(T().on_accent) : r.hovered ? theme::grey(T(), 8) : theme::grey(T(), 9);
            studio::text(cv, {seg.center().x, strip.min.y + 11}, {HAlign::Center, VAlign::Center}, SHAPES[k], "proportional", 10.5f, col);
        }
        if (r.clicked && !current) {
            pad.shape = std::uint8_t(k);
            f.committed = true;
        }
    }
    // Copied for the formatter of "Ring Hz", which shows "off" while the ring amount is zero. The
    // text uses the amount from before this frame's dial movement.
    const float ring = pad.ring;
    device::dials(body, device::key(f.track, "char", std::uint8_t(n)), f.accent, f.changed, f.committed,
                  {{"Attack", pad.attack, text::time, 0, 1, 0},
                   {"Transient", pad.transient, text::signed_percent, -1, 1, 0},
                   {"Noise", pad.noise, device::fmt::percent, 0, 1, 0},
                   {"Ring", pad.ring, device::fmt::percent, 0, 1, 0},
                   {"Ring Hz", pad.ring_hz, [ring](float v) { return text::ring_frequency(v, ring); }, 0, 1, 0.5f},
                   {"Low", pad.low, text::gain, -12, 12, 0},
                   {"High", pad.high, text::gain, -12, 12, 0},
                   {"Width", pad.width, device::fmt::percent, 0, 1, 0}});
}

// ------------------------------------------------------------ SENDS

namespace {

// A level dragged sideways, 0.2 dB a point, or typed after a double
// click (Enter takes it, Escape or a click elsewhere leaves it); held to
// -60..6 dB.
void level_field(Frame& f, gui::Ui& ui, gui::Id id, float& level) {
    gui::Context& ctx = ui.ctx();
    // Holds the text while a level is being typed and is empty otherwise, so it also decides
    // whether the field or the drag control is drawn. It lives in the context because it must
    // outlast the frame.
    std::optional<std::string>& typing = ctx.data<std::optional<std::string>>(id.with("typing"));
    const std::string key = "level-" + std::to_string(id.value);
    if (typing) {
        gui::TextFieldOptions o;
        o.width = 50;
        o.accepts = [](char32_t c) { return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+'; };
        const gui::TextResponse t = ui.text_field(key, *typing, o);
        if (t.submitted) {
            char* end = nullptr;
            const float v = std::strtof(typing->c_str(), &end);
            // If strtof took no characters, as with a lone "-", `end` still points at the start
            // and the old level stays. The finite test drops a run of digits too long for a float.
            // A typed 12 is clamped to 6.
            if (end != typing->c_str() && std::isfinite(v)) {
                level = std::clamp(v, -60.0f, 6.0f);
                f.committed = true;
            }
            // Typing ends on Enter even if the text was not a number. The reset comes last because
            // the parsing above still reads the string.
            typing.reset();
        } else if (t.cancelled || t.lost_focus) {
            typing.reset();
        }
        return;
    }
    const gui::Response r = ui.allocate(id, {50, 20}, gui::Sense::ClickAndDrag);
    if (r.double_clicked) {
        char b[32];
        std::snprintf(b, sizeof b, "%.1f", double(level));
        typing = std::string(b);
        // The text field appears only in the next frame, so the focus is set ahead by the id it
        // will have. The key must be the same one that is passed to text_field above.
        ctx.focus(ui.make_id(key));
    }
    const studio::Canvas cv = canvas(ui);
    if (skin::ON) skin::well(cv, r.rect, 3);
    else {
        ui.painter().rect_filled(r.rect, gui::Corners::same(4), device::shade(20));
        ui.painter().rect_stroke(r.rect, gui::Corners::same(4), {1.0f, device::shade(50)});
    }
    if (r.dragged && r.drag_delta.x != 0) {
        // Dragging 10 points to the right adds 2 dB. `changed` is set while the value moves and
        // `committed` only when the drag ends, so a whole drag counts as one edit.
        level = std::clamp(level + 0.2f * r.drag_delta.x, -60.0f, 6.0f);
        f.changed = true;
    }
    if (r.drag_stopped) f.committed = true;
    if (r.hovered || r.dragged) ui.ctx().set_cursor(gui::Cursor::ResizeH);
    char b[32];
    std::snprintf(b, sizeof b, "%.1f dB", double(level));
    studio::text(cv, r.rect.center(), {HAlign::Center, VAlign::Center}, b, skin::ON ? "monospace" : "proportional", skin::ON ? 9.0f : 10.5f,
                 skin::ON ? skin::lerp(skin::current().screen, device::WHITE, 0.25f) : device::bright_text());
}

// A key showing a bus name that opens the bus list below it.
gui::Response chooser_key(gui::Ui& ui, gui::Id id, std::string_view name, float width) {
    const gui::Response r = ui.allocate(id, {width, 20}, gui::Sense::Click);
    const studio::Canvas cv = canvas(ui);
    if (skin::ON) skin::well(cv, r.rect, 3);
    else ui.painter().rect_filled(r.rect, gui::Corners::same(4), device::shade(r.hovered ? 34 : 24));
    const Rgba ink = skin::ON ? skin::lerp(skin::current().screen, device::WHITE, 0.25f) : device::bright_text();
    // A long name is cut at the edge of the key. The arrow is drawn through the unclipped canvas.
    const gui::Painter clip = ui.painter().with_clip(r.rect.shrink(2));
    studio::text({clip, ui.ctx(), T()}, {r.rect.min.x + 7, r.rect.center().y}, {HAlign::Left, VAlign::Center}, name, "proportional", 10.5f, ink);
    studio::text(cv, {r.rect.max.x - 9, r.rect.center().y}, {HAlign::Center, VAlign::Center}, "\u25BE", "proportional", 10, ink);
    if (r.hovered) ui.ctx().set_cursor(gui::Cursor::Hand);
    return r;
}

}  // namespace

void sends_box(Frame& f, gui::Ui&, gui::Ui& body) {
    briskbeat::Pad& pad = f.rec.pads[f.selected];
    const std::size_t n = f.selected;
    const auto buses = bus_list(f.app);
    label(body, "TO BRISKBEAT'S EFFECTS", "monospace", 8.5f, caption_colour(), 11);
    device::dials(body, device::key(f.track, "isend", std::uint8_t(n)), f.accent, f.changed, f.committed,
                  {{"Reverb", pad.verb, text::send, 0, 1, 0},
                   {"Delay", pad.delay, text::send, 0, 1, 0},
                   {"Punch", pad.punch_send, text::send, 0, 1, 0},
                   {"Tape", pad.tape_send, text::send, 0, 1, 0}});
    body.add_space(2);
    body.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        label(row, "TO MIXER BUSES", "monospace", 8.5f, caption_colour(), 18);
        if (device::toggle(row, box_key(f.track, "mains", n), pad.to_main, "Main out", f.accent)) f.committed = true;
        label(row, pad.to_main ? "heard through the track too" : "only through its sends", "proportional", 9.5f, caption_colour(), 18);
    });
    // The row to remove is only noted inside the loop. Erasing it there would shift the sends
    // while the loop and the reference `s` still use them.
    std::optional<std::size_t> remove;
    for (std::size_t i = 0; i < pad.sends.size(); ++i) {
        sampler::PadSend& s = pad.sends[i];
        body.horizontal([&](gui::Ui& row) {
            row.style().spacing.x = 4;
            if (device::toggle(row, box_key(f.track, "son", n, i), s.on, "", f.accent)) f.committed = true;
            // The send stores only the bus id. If the project no longer has that bus, the row
            // stays and shows this text, so that the user can choose another bus or remove the
            // send.
            std::string name = "(bus gone)";
            for (const auto& b : buses)
                if (b.id == s.bus) name = b.name;
            const gui::Response c = chooser_key(row, box_key(f.track, "sbus", n, i), name, std::max(60.0f, body.available().x - 112));
            if (c.clicked) open_popup(f, row, Popup::Kind::BusList, i, c.rect);
            level_field(f, row, box_key(f.track, "slev", n, i), s.level_db);
            const gui::Response x = device::button(row, "\xC3\x97");
            row.ctx().hover_text(x, "Remove this send");
            if (x.clicked) remove = i;
        });
    }
    if (remove) {
        pad.sends.erase(pad.sends.begin() + std::ptrdiff_t(*remove));
        f.committed = true;
    }
    body.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        // The key is offered up to three sends, so a pad gets no more than four from here. The
        // pad's number serves as the popup's index, which lets a second click close the menu.
        if (pad.sends.size() <= 3) {
            const gui::Response add = device::button(row, "+ Send");
            if (add.clicked) open_popup(f, row, Popup::Kind::SendMenu, n, add.rect);
        }
        if (key_with_tip(row, "OWN CHANNEL", false, 90,
                         "A bus of its own for this pad, fed at full level, and the pad off the track's output: a separate channel in the mixer")) {
            const std::uint64_t id = new_bus(f.app, pad_name(pad));
            // With four sends already there, the last one makes room. The new send goes to the
            // front at 0 dB and switched on, and the main output is switched off, so that the pad
            // is not heard a second time through the track.
            if (pad.sends.size() > 3) pad.sends.pop_back();
            pad.sends.insert(pad.sends.begin(), sampler::PadSend{id, 0.0f, true});
            pad.to_main = false;
            f.committed = true;
        }
    });
}

// ------------------------------------------------------------ SEQUENCER

std::optional<GridHit> grid_hit(const Rect& g, Vec2 at) {
    if (!g.contains(at)) return std::nullopt;
    // The same measures as in draw_grid: 104 points on the left for the lane names, a 6-point
    // margin on the right and 3 above and below. Both places must change together, or clicks land
    // beside the steps.
    const float rh = (g.height() - 6) / 16, W = (g.max.x - 6 - (g.min.x + 104)) / 32;
    GridHit hit;
    // The clamp gives the thin margins to the nearest lane or step instead of a number outside the
    // grid. On the names column `step` stays empty. With a grid 750 wide a step is 20 points, so
    // 150 points from the left edge is floor(46 / 20), step 2.
    hit.lane = std::size_t(std::clamp(std::floor((at.y - g.min.y - 3) / rh), 0.0f, 15.0f));
    if (at.x >= g.min.x + 104) hit.step = std::size_t(std::clamp(std::floor((at.x - g.min.x - 104) / W), 0.0f, 31.0f));
    return hit;
}

namespace {

// The ground of a playable step, already premultiplied: a faint light that
// adds to the well rather than covering it.
constexpr std::uint32_t STEP_GROUND = 56u | 56u << 8 | 56u << 16 | 10u << 24;

// A rounded rectangle filled with a colour given in premultiplied form.
void fill_premultiplied(const gui::Painter& p, const Rect& r, float radius, std::uint32_t colour) {
    // Built as a mesh so that the vertices can carry the premultiplied value itself. The triangles
    // fan out from the first point, which covers the shape because a rounded rectangle is convex;
    // 8 points give 6 triangles.
    std::vector<Vec2> path;
    gui::Painter::rounded_path(path, r, gui::Corners::same(radius));
    if (path.size() < 3) return;
    gui::Mesh m;
    for (const Vec2 q : path) m.vertices.push_back({q, {}, colour});
    for (std::uint32_t i = 1; i + 1 < path.size(); ++i) m.add_triangle(0, i, i + 1);
    p.mesh(std::move(m));
}

void draw_grid(Frame& f, gui::Ui& ui, const Rect& g) {
    const gui::Painter& p = ui.painter();
    const studio::Canvas cv = canvas(ui);
    const Rgba ink = skin::current().screen;
    skin::well(cv, g, 4);
    const float left = g.min.x, top = g.min.y, right = g.max.x, bottom = g.max.y;
    const float rh = (bottom - top - 6) / 16, W = (right - 6 - (left + 104)) / 32;
    // Shades the first two steps of each group of four, that is steps 0 and 1, 4 and 5 and so on,
    // to make the beats countable.
    for (int j = 0; j < 32; j += 4)
        p.rect_filled({{left + 104 + W * float(j), top + 2}, {left + 104 + W * float(j + 2), bottom - 2}}, {}, skin::alpha(ink, 8));
    const auto& lanes = f.rec.seq.lanes;
    for (std::size_t d = 0; d < 16 && d < lanes.size(); ++d) {
        const briskbeat::Lane& lane = lanes[d];
        const briskbeat::Pad& pad = f.rec.pads[d];
        const float y = top + 3 + rh * float(d);
        const Rgba colour = theme::rgb(T(), model_colour(pad.model));
        if (d == f.selected) p.rect_filled({{left + 2, y}, {right - 2, y + rh}}, gui::Corners::same(2), skin::alpha(ink, 16));
        p.rect_filled({{left + 6, y + 0.3f * rh}, {left + 9, y + 0.7f * rh}}, gui::Corners::same(1), colour);
        const gui::Painter clip = p.with_clip({{left, y}, {left + 82, y + rh}});
        // Mute is tested first, so a muted lane looks dim even when it is selected.
        studio::text({clip, ui.ctx(), T()}, {left + 13, y + rh / 2}, {HAlign::Left, VAlign::Center}, pad_name(pad), "proportional", 9,
                     skin::alpha(ink, pad.mute ? 80 : d == f.selected ? 255 : 190));
        studio::text(cv, {left + 98, y + rh / 2}, {HAlign::Right, VAlign::Center}, std::to_string(int(lane.len)), "monospace", 7.5f,
                     skin::alpha(ink, 100));
        const std::size_t len = lane.length();
        for (std::size_t k = 0; k < 32 && k < lane.steps.size(); ++k) {
            const Rect s{{left + 104 + W * float(k) + 1, y + 1}, {left + 104 + W * float(k) + W - 1, y + rh - 1}};
            // Steps past the lane's length are darkened and skipped, whatever they hold. Their
            // contents are kept and show again when the lane is made longer.
            if (k >= len) {
                p.rect_filled(s, gui::Corners::same(1), Rgba{0, 0, 0, 60});
                continue;
            }
            const briskbeat::Step& st = lane.steps[k];
            fill_premultiplied(p, s, 2, STEP_GROUND);
            if (st.on) {
                // The bar grows from the bottom with the step's chance: in a row 22 points high,
                // 100 fills 20 points and 25 fills 5. An accented step is lighter and fully
                // opaque.
                const float bar = (rh - 2) * float(std::min<int>(st.prob, 100)) / 100.0f;
                const Rgba c = st.accent ? studio::lighten(colour, 0.35f) : skin::alpha(studio::lighten(colour, 0.1f), 170);
                p.rect_filled({{s.min.x, s.max.y - bar}, s.max}, gui::Corners::same(2), c);
            }
            // A ratchet of 3 draws two cuts, at one and two thirds of the width, which divides the
            // step into its hits.
            if (st.ratchet >= 2)
                for (int q = 1; q < st.ratchet; ++q) {
                    const float x = s.min.x + s.width() * float(q) / float(st.ratchet);
                    p.line({x, y + 2}, {x, y + rh - 2}, {1.2f, Rgba{0, 0, 0, 160}});
                }
        }
        if (f.play_step) {
            // Worked out for each lane from its own length, so the cursors stand at different
            // columns when the lengths differ.
            const std::size_t k = cursor_step(lane, *f.play_step);
            const Rect s{{left + 104 + W * float(k) + 1, y + 1}, {left + 104 + W * float(k) + W - 1, y + rh - 1}};
            p.rect_stroke({s.min - Vec2{0.5f, 0.5f}, s.max + Vec2{0.5f, 0.5f}}, gui::Corners::same(2), {1.2f, device::WHITE});
        }
    }
}

// Names the stored on or off value that a drag spreads over the grid. The press handler writes it
// and the drag handler reads it, so both must build the id here.
gui::Id paint_id(std::uint64_t track) { return gui::Id::root().with("brisk-paint").with(track); }

void grid(Frame& f, gui::Ui& body, float box_height) {
    gui::Context& ctx = body.ctx();
    // Keeps 68 points of the box free for the texts and the lane controls below the grid.
    const Rect g = body.allocate_space({body.available().x, box_height - 68});
    const gui::Response r = body.interact(gui::Id::root().with("brisk-grid").with(f.track), g, gui::Sense::ClickAndDrag);
    const auto& in = ctx.input();
    std::optional<GridHit> hit;
    // While the button is held the grid stays active, so a hit is looked for even when it is not
    // hovered. Outside the rectangle grid_hit returns nothing, so a drag that leaves the grid
    // pauses and goes on when it returns.
    if (in.pointer && (r.hovered || ctx.active() == std::optional<gui::Id>(r.id))) hit = grid_hit(g, *in.pointer);
    const bool shift = in.mods & gui::Shift, alt = in.mods & gui::Alt;
    auto& lanes = f.rec.seq.lanes;
    if (hit && (r.pressed || r.secondary_clicked)) {
        if (hit->step) {
            briskbeat::Step& s = lanes[hit->lane].steps[*hit->step];
            // The right button wins over the modifiers, and Shift wins over Alt.
            const StepEdit e = r.secondary_clicked ? StepEdit::Chance : shift ? StepEdit::Accent : alt ? StepEdit::Ratchet : StepEdit::Toggle;
            edit_step(s, e);
            // Remembers the state that the pressed step was given. Starting a drag on an empty
            // step thus paints steps, and starting on a filled one erases them.
            if (e == StepEdit::Toggle) ctx.data<std::optional<bool>>(paint_id(f.track)) = s.on;
            f.selected = hit->lane;
            f.committed = true;
        } else if (r.pressed) {
            f.selected = hit->lane;
            f.audition = hit->lane;
        }
    }
    std::optional<bool>& paint = ctx.data<std::optional<bool>>(paint_id(f.track));
    if (r.dragged && !shift && !alt && hit && hit->step && paint) {
        briskbeat::Step& s = lanes[hit->lane].steps[*hit->step];
        // Steps already in the wanted state are passed over, so painting across them does not wipe
        // their accent, chance or ratchet. A step that does change becomes a plain one.
        if (s.on != *paint) {
            s = briskbeat::Step{*paint, false, 100, 1};
            f.changed = true;
        }
    }
    if (r.drag_stopped) {
        paint.reset();
        f.committed = true;
    }
    if (r.hovered) ctx.set_cursor(gui::Cursor::Hand);
    // Drawn after the input has been handled, so an edit is visible in the frame in which it
    // happens.
    draw_grid(f, body, g);
}

}  // namespace

void sequencer_box(Frame& f, gui::Ui& head, gui::Ui& body, float box_height) {
    gui::Context& ctx = body.ctx();
    briskbeat::Seq& seq = f.rec.seq;
    static const char* const RATES[4] = {"1/8", "1/16", "1/16T", "1/32"};
    // A stored rate outside the four known ones lights no segment, instead of indexing past the
    // names.
    const auto rate = device::segmented_index(head, device::key(f.track, "rate"), seq.rate < 4 ? std::optional<std::size_t>(seq.rate) : std::nullopt,
                                              4, [](std::size_t i) { return std::string(RATES[i]); }, nullptr, f.accent, 190);
    if (rate && *rate != seq.rate) {
        seq.rate = std::uint8_t(*rate);
        f.committed = true;
    }
    const gui::Response chip = device::menus::pattern_key(head, gui::Id::root().with("brisk-pattern").with(f.track));
    ctx.hover_text(chip, "Drag onto a track (or click) to put this pattern in the arranger as a MIDI region; the sequencer switches off so "
                         "the arranger plays it");
    if (chip.drag_started) {
        // The notes are worked out once, when the drag starts, and travel with it. Changes made to
        // the sequencer after that do not reach this drag.
        briskbeat::Pattern pat = briskbeat::pattern(f.rec, f.tempo, f.sample_rate);
        ctx.set_payload(app::PatternDrag{std::move(pat.notes), f.track, pat.length});
    }
    if (chip.clicked) f.place_pattern = true;
    label(head, "click: step \xC2\xB7 shift: accent \xC2\xB7 right: chance \xC2\xB7 alt: ratchet \xC2\xB7 drag to paint", "proportional", 8.5f,
          caption_colour(), 18);

    grid(f, body, box_height);

    // Taken after grid(), which may have changed the selection, so the controls below act on the
    // lane that was just clicked.
    briskbeat::Lane& lane = seq.lanes[f.selected];
    const gui::Id eid = gui::Id::root().with("brisk-euclid").with(f.track);
    // Hits and rotation belong to the track's panel, not to the lane, and start at 5 and 0. They
    // stay as they are when another lane is selected.
    std::pair<std::int32_t, std::int32_t> eu{5, 0};
    if (const auto* have = ctx.find<std::pair<std::int32_t, std::int32_t>>(eid)) eu = *have;
    const gui::Id live_id = gui::Id::root().with("brisk-euclid-live").with(f.track);
    // Set once EUCLID has been pressed on this track. Until then the two steppers only change
    // their numbers, so that trying them does not overwrite a lane programmed by hand; afterwards
    // each turn rewrites the selected lane at once.
    const bool live = ctx.find<bool>(live_id) && *ctx.find<bool>(live_id);
    body.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 6;
        label(row, "LANE " + std::to_string(f.selected + 1), "monospace", 8.5f, print_colour(), 20);
        std::int32_t len = lane.len;
        // The lower limit of 1 keeps the length from becoming the zero that cursor_step could not
        // divide by, and 32 is the number of columns in the grid. The result is compared with the
        // old length, so only a real change is recorded.
        device::stepper(row, device::key(f.track, "len", std::uint8_t(f.selected)), len, 1, 32,
                        [](std::int32_t v) { return std::to_string(v) + " STEPS"; }, 100);
        if (len != lane.len) {
            lane.len = std::uint8_t(len);
            f.committed = true;
        }
        const bool hits = device::stepper(row, device::key(f.track, "eh"), eu.first, 0, 32, text::hits, 88);
        const bool turned = device::stepper(row, device::key(f.track, "er"), eu.second, 0, 31, text::rotate, 98);
        const bool moved = hits || turned;
        ctx.data<std::pair<std::int32_t, std::int32_t>>(eid) = eu;
        if (key_with_tip(row, "EUCLID", false, 56, "Spread the hits as evenly as possible over the lane") || (moved && live)) {
            euclid(lane, eu.first, eu.second);
            ctx.data<bool>(live_id) = true;
            f.committed = true;
        }
        if (small_key(row, "SHIFT <", false, 56).clicked) {
            lane.shift(-1);
            f.committed = true;
        }
        if (small_key(row, "SHIFT >", false, 56).clicked) {
            lane.shift(1);
            f.committed = true;
        }
        if (small_key(row, "FILL", false, 40).clicked) {
            fill_lane(lane);
            f.committed = true;
        }
        if (small_key(row, "CLEAR", false, 46).clicked) {
            clear_lane(lane);
            f.committed = true;
        }
        if (key_with_tip(row, "RANDOM", false, 54, "A random lane: sparse, with a chance on some steps")) {
            random_lane(lane, f.seed);
            f.committed = true;
        }
    });
}

// ------------------------------------------------------------ GROOVE, MACROS, MASTER

void groove_box(Frame& f, gui::Ui&, gui::Ui& body) {
    briskbeat::Seq& seq = f.rec.seq;
    const device::Screen s = device::screen(body, body.available().x, 74);
    const Rect& R = s.rect;
    const Rgba ink = skin::current().screen;
    const float w = R.width() - 16, h = R.height() - 20;
    // Moves every second tick late by up to this share of the spacing. A swing of 0.5 gives 0.25,
    // which puts the second tick at 1.25 / 8 = 0.156 of the width instead of 0.125. The ticks
    // between them stay put, and the height shows the weight of each beat.
    const float sw = seq.swing / 2;
    const std::array<std::pair<float, float>, 8> ticks{{{0, 0.8f},
                                                        {(1 + sw) / 8, 0.4f},
                                                        {0.25f, 0.55f},
                                                        {(3 + sw) / 8, 0.4f},
                                                        {0.5f, 0.8f},
                                                        {(5 + sw) / 8, 0.4f},
                                                        {0.75f, 0.55f},
                                                        {(7 + sw) / 8, 0.4f}}};
    for (const auto& [pos, k] : ticks) {
        const float x = R.min.x + 8 + w * pos;
        body.painter().line({x, R.max.y - 8}, {x, R.max.y - 8 - k * h}, {3.0f, skin::alpha(ink, 200)});
    }
    studio::text(canvas(body), {R.min.x + 6, R.min.y + 4}, {HAlign::Left, VAlign::Top}, "SWING", "monospace", 7.5f, skin::alpha(ink, 140));
    device::dials(body, device::key(f.track, "groove"), f.accent, f.changed, f.committed,
                  {{"Swing", seq.swing, device::fmt::percent, 0, 0.7f, 0}, {"Accent", seq.accent, device::fmt::percent, 0, 1, 0.35f}});
}

void macros_box(Frame& f, gui::Ui&, gui::Ui& body) {
    briskbeat::Master& m = f.rec.master;
    label(body, "Every pad at once", "proportional", 9.5f, caption_colour(), 12);
    body.add_space(40);
    // These dials write to the master section only. The pads' own values are not touched, so
    // setting a dial back to 0 brings back the sound as it was.
    device::dials(body, device::key(f.track, "macro"), f.accent, f.changed, f.committed,
                  {{"Tune", m.tune_all, device::fmt::signed_st, -12, 12, 0},
                   {"Decay", m.decay_all, text::macro, -1, 1, 0},
                   {"Tone", m.tone_all, text::macro, -1, 1, 0},
                   {"Drive", m.drive_all, text::macro, -1, 1, 0}});
}

void master_box(Frame& f, gui::Ui& head, gui::Ui& body) {
    briskbeat::Master& m = f.rec.master;
    gui::Context& ctx = body.ctx();
    static const char* const DIVS[6] = {"1/16", "1/8T", "1/8", "1/8.", "1/4", "1/4."};
    static const char* const VERBS[3] = {"ROOM", "PLATE", "HALL"};
    const auto div = device::segmented_index(head, device::key(f.track, "ddiv"), m.delay_div < 6 ? std::optional<std::size_t>(m.delay_div) : std::nullopt,
                                             6, [](std::size_t i) { return std::string(DIVS[i]); }, nullptr, f.accent, 230);
    if (div && *div != m.delay_div) {
        m.delay_div = std::uint8_t(*div);
        f.committed = true;
    }
    label(head, "delay", "proportional", 9, caption_colour(), 22);
    const auto verb = device::segmented_index(head, device::key(f.track, "vtype"), m.verb_type < 3 ? std::optional<std::size_t>(m.verb_type) : std::nullopt,
                                              3, [](std::size_t i) { return std::string(VERBS[i]); }, nullptr, f.accent, 150);
    if (verb && *verb != m.verb_type) {
        m.verb_type = std::uint8_t(*verb);
        f.committed = true;
    }

    const device::Screen s = device::screen(body, body.available().x, 74);
    const Rect& R = s.rect;
    const Rgba ink = skin::current().screen;
    const gui::Painter& p = body.painter();
    const studio::Canvas cv = canvas(body);
    struct Block {
        const char* name;
        float level;
        bool* on;
    };
    // The stages in signal order, with the level shown as a bar and a pointer to the switch in the
    // record. A null pointer marks a stage that cannot be bypassed. Width runs from 0 to 2, so
    // halving it puts the normal width of 1 at half a bar.
    const Block blocks[7] = {{"PADS", 1, nullptr},
                             {"PUNCH", m.punch, &m.punch_on},
                             {"TAPE", m.tape, &m.tape_on},
                             {"REVERB", m.verb * 0.7f, &m.verb_on},
                             {"DELAY", m.delay * 0.7f, &m.delay_on},
                             {"WIDTH", std::min(m.width * 0.5f, 1.0f), nullptr},
                             {"OUT", 1, nullptr}};
    // Each block is 8 points narrower than its pitch, and the line at its right edge is 8 long, so
    // it ends exactly at the next block. A screen 720 wide gives a pitch of 100 and blocks of 92.
    const float pitch = (R.width() - 20) / 7, c = R.center().y;
    for (std::size_t i = 0; i < 7; ++i) {
        const Block& b = blocks[i];
        const float x0 = R.min.x + 10 + pitch * float(i) + 4;
        const Rect br{{x0, c - 14}, {x0 + pitch - 8, c + 14}};
        const bool in = !b.on || *b.on;
        const float k = in ? 1.0f : 0.35f;
        p.rect_stroke(br, gui::Corners::same(3), {1.0f, skin::alpha(ink, std::uint8_t(90 * k))});
        if (in)
            p.rect_filled({br.min, {br.min.x + br.width() * std::clamp(b.level, 0.0f, 1.0f), br.max.y}}, gui::Corners::same(3),
                          skin::alpha(ink, 40));
        // The name of a bypassed stage moves up 4 points to make room for the word below it.
        studio::text(cv, {br.center().x, in ? c : c - 4}, {HAlign::Center, VAlign::Center}, b.name, "monospace", 8,
                     skin::alpha(ink, std::uint8_t(220 * k)));
        if (!in) studio::text(cv, {br.center().x, c + 6}, {HAlign::Center, VAlign::Center}, "BYPASS", "monospace", 6.5f, skin::alpha(ink, 160));
        if (i < 6) p.line({br.max.x, c}, {br.max.x + 8, c}, {1.0f, skin::alpha(ink, 120)});
        // Only stages with a switch react to the pointer. A click flips the switch after the block
        // has been painted, so the new look comes with the next frame.
        if (b.on) {
            const gui::Response r = body.interact(box_key(f.track, "stage", i), br, gui::Sense::Click);
            if (r.hovered) {
                ctx.set_cursor(gui::Cursor::Hand);
                std::string tip = b.name;
                // The cast to unsigned char is required by tolower, for which a negative char
                // value is undefined.
                for (char& ch : tip) ch = char(std::tolower(static_cast<unsigned char>(ch)));
                tip += *b.on ? " is in: click to bypass it" : " is bypassed: click to switch it in";
                ctx.hover_text(r, tip);
            }
            if (r.clicked) {
                *b.on = !*b.on;
                f.committed = true;
            }
        }
    }
    device::dials(body, device::key(f.track, "master"), f.accent, f.changed, f.committed,
                  {{"Punch", m.punch, device::fmt::percent, 0, 1, 0.25f},
                   {"Tape", m.tape, device::fmt::percent, 0, 1, 0.15f},
                   {"Size", m.verb_size, device::fmt::percent, 0, 1, 0.4f},
                   {"Reverb", m.verb, device::fmt::percent, 0, 1, 0.6f},
                   {"Feedback", m.delay_fb, device::fmt::percent, 0, 0.92f, 0.35f},
                   {"Delay", m.delay, device::fmt::percent, 0, 1, 0.6f},
                   {"Width", m.width, device::fmt::percent, 0, 2, 1.0f},
                   {"Volume", m.volume_db, device::fmt::signed_db, -24, 6, 0},
                   {"Punch bus", m.punch_ret, device::fmt::percent, 0, 1.5f, 0.8f},
                   {"Tape bus", m.tape_ret, device::fmt::percent, 0, 1.5f, 0.8f}});
}

}  // namespace briskbeat_ui
