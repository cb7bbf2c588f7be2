// The utility editors: gain (level, balance, width and the channel switches)
// and the tuner (the pitch the running tuner hears, as a needle or a strobe,
// against the strings of the chosen tuning).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fx/insert.hpp"
#include "fx/utility/gain.hpp"
#include "fx/utility/tuner.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

// The same colour as the gain's entry in this folder's kinds.cpp (70, 210, 240), so the two have
// to change together to keep matching; UTL_TUNER matches the tuner's entry in the same way.
constexpr gui::Rgba UTL_GAIN{0x46, 0xD2, 0xF0, 255};
constexpr gui::Rgba UTL_TUNER{0x78, 0xE6, 0x96, 255};
// Shared by the second module of both editors, POLARITY and SETUP.
constexpr gui::Rgba UTL_STEREO{0xAF, 0x78, 0xFF, 255};


}  // namespace

// Reads the pitch an insert hears now, without smoothing, which tuner_update adds. It gives
// nothing when there is no snapshot, no pitch is found or the detection is too unsure.
std::optional<TunerReading> tuner_reading(std::uint64_t insert, float ref_hz) {
    // At 48 kHz the ring holds 12000 samples a second, so 1536 of them span 128 ms, a little over
    // three periods of the lowest pitch searched, 25 Hz.
    std::vector<float> x(1536);
    const auto rate = tuner::snapshot(insert, x);
    if (!rate) return std::nullopt;
    // the ring holds every fourth sample of the writer's rate
    const auto pitch = tuner::detect(x, double(*rate) / 4.0, 25.0, 1500.0);
    // Written as a negated "greater than" so that a NaN confidence is turned away too.
    if (!pitch || !(pitch->confidence > 0.6)) return std::nullopt;
    // Wider than the editor's dial (415 to 466), so a dialled reference passes unchanged, while a
    // stray zero or negative value cannot reach the division and the logarithm.
    const double ref = std::clamp(double(ref_hz), 400.0, 480.0);
    // Fractional note number: 445 Hz against A 440 gives 69.196, which becomes note 69 and +19.6
    // cents.
    const double midi = 69.0 + 12.0 * std::log2(pitch->hz / ref);
    // Rounding to the nearest note keeps the cents between -50 and +50, the ends of the needle's
    // scale.
    const int note = int(std::lround(midi));
    return TunerReading{pitch->hz, note, float((midi - note) * 100.0)};
}

// -0.25 reads L25 and 0.25 reads R25; the small band around zero reads C, so a tiny remainder is
// not shown as L0 or R0.
std::string pan_text(float v) {
    if (std::abs(v) < 0.005f) return "C";
    return (v < 0 ? "L" : "R") + text_of("%.0f", double(std::abs(v)) * 100.0);
}
// Mono starts at the same 0.005 limit that the Mono switch in gain_editor tests, so the text and
// the switch agree.
std::string width_text(float v) { return v < 0.005f ? std::string("Mono") : text_of("%.0f%%", double(v * 100.0f)); }

// Edits the insert's parameters in place. The dials report through p.changed and p.finished, the
// switches through clicked(p).
void gain_editor(gui::Ui& ui, Panel& p) {
    gain::GainParams* e = p.fx.get<gain::GainParams>();
    if (!e) return;
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "LEVEL", UTL_GAIN, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                stereo_field(b, UTL_GAIN, b.available().x, 46, e->width);
                device::dials(b, device::key(p.insert, "g"), UTL_GAIN, p.changed, p.finished,
                              {{"Gain", e->gain_db, signed_db_text, -48, 24, 0, false},
                               {"Pan", e->pan, pan_text, -1, 1, 0, false},
                               {"Width", e->width, width_text, 0, 2, 1, false}});
            });
            device::module(row, "POLARITY", UTL_STEREO, 160, 178, [&](gui::Ui&, gui::Ui& b) {
                device::caption(b, "Flip a side's phase, or swap the sides");
                b.add_space(14);
                if (device::toggle(b, device::key(p.insert, "il"), e->invert_l, "\u00D8 Left", UTL_STEREO)) clicked(p);
                if (device::toggle(b, device::key(p.insert, "ir"), e->invert_r, "\u00D8 Right", UTL_STEREO)) clicked(p);
                if (device::toggle(b, device::key(p.insert, "sw"), e->swap, "Swap L/R", UTL_STEREO)) clicked(p);
                // Mono has no field of its own: it is read from the width and written back to it.
                // Switching it off sets the width to 1, so a width of 1.5 set before mono does not
                // come back.
                bool mono = e->width < 0.005f;
                if (device::toggle(b, device::key(p.insert, "mo"), mono, "Mono", UTL_STEREO)) {
                    e->width = mono ? 0.0f : 1.0f;
                    clicked(p);
                }
            });
        });
    });
}

std::string reference_text(float v) { return text_of("A %.1f Hz", v); }

// Index of the string nearest to a fractional note number. With strings at 40 and 45, a pitch of
// 42.4 picks 40 (2.4 away against 2.6). On a tie the earlier string stays, and a tuning without
// strings gives nothing.
std::optional<std::size_t> target_string(const tuner::Tuning& t, double pitch) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < t.count; ++i)
        if (!best || std::abs(double(t.strings[i]) - pitch) < std::abs(double(t.strings[*best]) - pitch)) best = i;
    return best;
}

namespace {

// An accent with its channels scaled (its opacity with them).
gui::Rgba scaled(gui::Rgba c, float k) { return skin::alpha(c, std::uint8_t(std::min(255.0f, std::round(255.0f * k)))); }

}  // namespace

// Folds a new reading, if there is one, into the view kept between frames, turns the strobe and
// tells whether there is still a pitch to show. Call it once a frame even without a reading,
// because the hold and the strobe run on the time passed.
bool tuner_update(TunerView& v, const std::optional<TunerReading>& fresh, double now) {
    if (fresh) {
        // Easing applies only within one note, since cents count from the note: going from +45 on
        // one note to -45 on the next would pass through a false +13.5. After a gap of 0.4 s the
        // view jumps as well.
        if (fresh->note == v.note && now - v.last < 0.4) {
            // Goes 35% of the way: 10 cents shown and 20 heard give 13.5.
            v.cents += (fresh->cents - v.cents) * 0.35f;
            v.hz += (fresh->hz - v.hz) * 0.35;
        } else {
            v.note = fresh->note;
            v.cents = fresh->cents;
            v.hz = fresh->hz;
        }
        v.last = now;
    }
    // The last pitch stays up for 1.2 s after its reading, so short dropouts in the detection do
    // not blank the display.
    const bool live = now - v.last < 1.2;
    // The time step is held between 0 and 0.1 s, so a pause or a clock that steps back causes no
    // leap. At 10 cents off, a 0.03 s frame adds 0.018 of a turn.
    if (live) {
        // the strobe drifts 0.06 turns a second per cent off and stands still in tune
        v.phase += v.cents * float(std::clamp(now - v.prev, 0.0, 0.1)) * 0.06f;
        // Taking the floor also wraps flat notes, whose phase runs backwards: -0.25 becomes 0.75.
        v.phase -= std::floor(v.phase);
        // A tiny negative phase can round up to exactly 1 in the line above, and a NaN would
        // otherwise stay in the view for good.
        if (!(v.phase >= 0.0f && v.phase < 1.0f)) v.phase = 0.0f;
    }
    v.prev = now;
    return live;
}

void tuner_editor(gui::Ui& ui, Panel& p) {
    tuner::TunerParams* e = p.fx.get<tuner::TunerParams>();
    if (!e) return;
    TunerView& view = ui.ctx().data<TunerView>(device::key(p.insert, "tuner-view"));
    // Runs before the layout, so the text, needle, strobe and string row below all show the same
    // moment.
    const bool live = tuner_update(view, tuner_reading(p.insert, e->ref_hz), picture_time(ui, p.insert));
    // Built from the eased view, not from the raw reading; empty once the hold has lapsed, which
    // puts the whole panel in its idle look.
    const std::optional<TunerReading> reading =
        live ? std::optional<TunerReading>(TunerReading{view.hz, view.note, view.cents}) : std::nullopt;
    // While its insert runs the tuner looks at what it hears every 30 ms, so
    // a string is read as soon as it is struck (a muted tuner passes no
    // signal that would bring frames otherwise); the strobe turns and the
    // reading lapses while a pitch is held. A tuner nothing runs through
    // asks for no frames.
    std::uint64_t& seen = ui.ctx().data<std::uint64_t>(device::key(p.insert, "tuner-ring"));
    // The mask picks a ring slot and relies on ring_count being a power of two. Several inserts
    // can fall on one slot, so the next line compares the upper half of the word with the insert's
    // low 32 bits.
    const std::uint64_t pos = tuner::POS[p.insert & (tuner::ring_count - 1)].load(std::memory_order_acquire);
    const bool running = (pos >> 32) == (p.insert & 0xFFFFFFFFull) && pos != seen;
    seen = pos;
    // The frame in which live turns false already draws the idle look, so the requests can end
    // there.
    if (live || running) ui.ctx().request_repaint_after(0.03);
    const float phase = view.phase;
    const tuner::Tuning& tu = tuner::tuning_of(e->tuning);
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "PITCH", UTL_TUNER, 304, 178, [&](gui::Ui&, gui::Ui& b) {
                const device::Screen s = device::screen(b, b.available().x, 134);
                const gui::Rect r = s.rect;
                const gui::Painter pp = b.painter().with_clip(r);
                const studio::Canvas cv{pp, b.ctx(), device::plain_theme()};
                const gui::Rgba accent = UTL_TUNER;
                const gui::Rgba weak = device::dim_text();
                const float C = r.center().x;
                // Within 3 cents counts as in tune; the bar under the needle's scale marks the
                // same range.
                const bool in_tune = reading && std::abs(reading->cents) < 3.0f;
                const gui::Rgba P = !reading ? weak : in_tune ? accent : gui::Rgba{255, 190, 90, 255};
                studio::text(cv, {C, r.min.y + 34}, {studio::HAlign::Center, studio::VAlign::Center},
                             reading ? note_name(reading->note) : std::string("\u2013"), "proportional", 40, P);
                studio::text(cv, {C, r.min.y + 64}, {studio::HAlign::Center, studio::VAlign::Center},
                             reading ? text_of("%.2f Hz   ", reading->hz) + text_of("%+.1f cents", reading->cents)
                                     : std::string("play a note"),
                             "proportional", 11, device::text());
                // x0 stands for -50 cents, x1 for +50, and Y is the line the marks stand on.
                const float x0 = r.min.x + 18, x1 = r.max.x - 18, M = x1 - x0, Y = r.max.y - 26;
                if (e->strobe) {
                    pp.rect_filled({{x0, Y - 12}, {x1, Y + 8}}, gui::Corners::same(3), {0, 0, 0, 60});
                    // Seventeen bars for sixteen steps: the first starts up to one step left of
                    // the field and slides in as the phase grows. When the phase wraps from 1 to
                    // 0, the bars land where their neighbours were, so no jump shows.
                    for (int i = 0; i <= 16; ++i) {
                        const float a = x0 + (M / 16) * (phase + float(i)) - M / 16;
                        // Cuts a bar at the field's edges; one that lies wholly outside ends up
                        // with no width and is skipped.
                        const float from = std::max(a, x0), to = std::min(a + M / 32, x1);
                        if (to > from) pp.rect_filled({{from, Y - 12}, {to, Y + 8}}, {}, reading ? scaled(accent, 0.8f) : weak);
                    }
                } else {
                    for (int c = -50; c <= 50; c += 10) {
                        const float x = x0 + M * float(c + 50) / 100.0f;
                        if (c == 0) pp.line({x, Y - 14}, {x, Y}, {2.0f, scaled(accent, 0.7f)});
                        else pp.line({x, std::abs(c) == 50 ? Y - 10 : Y - 6}, {x, Y}, {1.0f, weak});
                    }
                    // 0.47 to 0.53 of the width is -3 to +3 cents, so this has to follow the limit
                    // in in_tune.
                    pp.rect_filled({{x0 + 0.47f * M, Y + 3}, {x0 + 0.53f * M, Y + 6}}, gui::Corners::same(1), scaled(accent, 0.5f));
                    if (reading) {
                        const float x = x0 + M * (std::clamp(reading->cents, -50.0f, 50.0f) + 50.0f) / 100.0f;
                        pp.line({x, Y - 20}, {x, Y + 4}, {3.0f, P});
                    }
                }
                for (const auto& [at, t] : {std::pair{x0, "-50"}, std::pair{x0 + M / 2, "0"}, std::pair{x1, "+50"}})
                    studio::text(cv, {at, Y + 14}, {studio::HAlign::Center, studio::VAlign::Center}, t, "proportional", 9, weak);
                if (tu.count) {
                    // Adds the cents to the note, 42 and +30 making 42.3, so the choice between
                    // two strings follows the real pitch and not the rounded note.
                    const auto target = reading ? target_string(tu, reading->note + reading->cents / 100.0) : std::nullopt;
                    const float n = float(tu.count);
                    for (std::size_t i = 0; i < tu.count; ++i) {
                        // Centres the row with 34 points between strings: six of them run from C -
                        // 85 to C + 85.
                        const gui::Vec2 c{C - 17 * n + 17 + 34 * float(i), r.min.y + 88};
                        const bool is_target = target && *target == i;
                        // Being the nearest string is not enough: note 43 played in tune may be
                        // nearest to a string at 45, which must not light as reached.
                        const bool hit = is_target && tu.strings[i] == reading->note && in_tune;
                        if (is_target && !hit)  // faint light: premultiplied, brighter than its alpha
                            pp.circle_filled_premultiplied(c, 11, studio::pm(96, 96, 96, 30));
                        else
                            pp.circle_filled(c, 11, hit ? scaled(accent, 0.5f) : gui::Rgba{0, 0, 0, 50});
                        studio::text(cv, c, {studio::HAlign::Center, studio::VAlign::Center}, note_name(tu.strings[i]),
                                     "proportional", 9.5f, is_target ? P : device::text());
                    }
                }
            });
            device::module(row, "SETUP", UTL_STEREO, 160, 178, [&](gui::Ui&, gui::Ui& b) {
                std::vector<std::string> names;
                for (const auto& tu : tuner::tunings) names.emplace_back(tu.name);
                // a tuning past the table reads as the first, chromatic
                const bool known = e->tuning < tuner::tuning_count;
                // For an unknown tuning the index is one past the last name, so no entry counts as
                // current, and the first name is handed over as the text to show.
                if (const auto pick = device::chooser(b, device::key(p.insert, "tuning"), known ? e->tuning : names.size(), names,
                                                      b.available().x - 6, 20, known ? "" : names.front())) {
                    e->tuning = std::uint8_t(*pick);
                    clicked(p);
                }
                b.add_space(4);
                device::dials(b, device::key(p.insert, "ref"), UTL_STEREO, p.changed, p.finished,
                              {{"Reference", e->ref_hz, reference_text, 415, 466, 440, false}});
                if (device::toggle(b, device::key(p.insert, "mute"), e->mute, "Mute output", UTL_STEREO)) clicked(p);
                if (device::toggle(b, device::key(p.insert, "strobe"), e->strobe, "Strobe", UTL_STEREO)) clicked(p);
            });
        });
    });
}

std::string note_name(int midi) {
    // The second modulo keeps the index within 0 to 11 for negative notes: -1 gives 11, not -1.
    const int pc = ((midi % 12) + 12) % 12;
    const int octave = (midi - pc) / 12 - 1;  // rounded down: 69 is A4, 40 is E2
    return std::string(tuner::note_names[std::size_t(pc)]) + std::to_string(octave);
}

}  // namespace fxui
