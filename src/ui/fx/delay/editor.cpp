// The echo's editor: the delay time (a note value with its feel, or free
// milliseconds), the repeats, the character of the line and its movement.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "fx/delay/echo.hpp"
#include "fx/insert.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

// The same colour as in the Echo entry's look in kinds.cpp, where it is written 255, 170, 70.
constexpr gui::Rgba ECHO_ACCENT{0xFF, 0xAA, 0x46, 255};

constexpr std::array<echo::Note, 6> ECHO_NOTES{echo::Note::Whole,  echo::Note::Half,      echo::Note::Quarter,
                                          echo::Note::Eighth, echo::Note::Sixteenth, echo::Note::ThirtySecond};
constexpr std::array<echo::Feel, 3> ECHO_FEELS{echo::Feel::Straight, echo::Feel::Dotted, echo::Feel::Triplet};
constexpr std::array<echo::EchoMode, 3> ECHO_MODES{echo::EchoMode::Tape, echo::EchoMode::Analog, echo::EchoMode::Digital};

// The names stand in the order of the enumerators' numbers, longest note first, as NOTE_BEATS
// does. The modulo keeps a number past the last note inside the table.
const char* note_label(echo::Note n) {
    static constexpr std::array<const char*, 6> names{"1/1", "1/2", "1/4", "1/8", "1/16", "1/32"};
    return names[std::size_t(n) % names.size()];
}

// Lengths in quarter-note beats, which echo_seconds multiplies by the seconds per beat. Both this
// table and FEEL_FACTOR are indexed by the enumerators' numbers, not by the order of the buttons.
constexpr std::array<double, 6> NOTE_BEATS{4, 2, 1, 0.5, 0.25, 0.125};
constexpr std::array<double, 3> FEEL_FACTOR{1.0, 1.5, 2.0 / 3.0};

// The repeats over time: the dry sound at the left edge, then a bar per
// repeat as loud as it is heard, fainter as the high cut darkens it, rising
// and hanging in turn when they bounce between the sides.
void taps_screen(gui::Ui& b, const echo::Echo& e, double tempo, gui::Rgba colour, float width, float height) {
    const device::Screen s = device::screen(b, width, height);
    const gui::Rect r = s.rect.shrink(6);
    const gui::Painter pp = b.painter().with_clip(s.rect);
    const studio::Canvas cv{pp, b.ctx(), device::plain_theme()};
    // the repeats keep the box's colour in either look
    const gui::Rgba c = colour;
    const float yc = r.center().y, h = r.height();
    const double t = echo_seconds(e, tempo);
    // The screen spans eight repeats, but at least half a second and at most 8 seconds. A delay of
    // 0.5 s gives a span of 4 s; a delay of 2 s would need 16, so only its first four repeats fit.
    const double window = std::clamp(8.0 * t, 0.5, 8.0);
    pp.line({r.min.x, yc}, {r.max.x, yc}, {1.0f, gui::Rgba{255, 255, 255, 18}});
    pp.line({r.min.x, yc - 0.45f * h}, {r.min.x, yc + 0.45f * h}, {2.0f, gui::Rgba{255, 255, 255, 90}});
    // How much of its colour each repeat keeps. An open cut of 20000 Hz gives 1, no darkening;
    // 6000 Hz gives 0.3 to the power 0.3, about 0.70. The floor of 0.05 keeps a very low cut from
    // turning the bars black at once.
    const double bright = std::pow(std::clamp(e.high_cut_hz / 20000.0, 0.05, 1.0), 0.3);
    // The drawn width has limits of its own: even a mono echo keeps bars 0.3 as tall, and settings
    // above 1 look like 1.
    const float spread = std::clamp(e.width, 0.3f, 1.0f);
    const std::vector<Tap> taps = echo_taps(e, tempo, window);
    for (std::size_t i = 0; i < taps.size(); ++i) {
        const float x = r.min.x + r.width() * float(taps[i].t / window);
        // The loss builds up with each pass: at 0.70 the repeats keep about 0.70, 0.49 and 0.34,
        // and from the fourth on they stay at the floor of 0.25, so late bars can still be made
        // out.
        const double shade = std::max(std::pow(bright, double(i + 1)), 0.25);
        // Blends from a dark grey at shade 0 to the full channel at shade 1. A red of 255 at 0.25
        // gives 215 * 0.25 + 40, rounded to 94. The subtraction is done in int, so a channel below
        // its base is handled as well.
        const auto mixc = [&](std::uint8_t ch, int base) {
            return std::uint8_t(std::clamp<long>(std::lround((ch - base) * shade + base), 0, 255));
        };
        const gui::Rgba bar{mixc(c.r, 40), mixc(c.g, 40), mixc(c.b, 46), 230};
        // The level is capped at 1 because a feedback above 100% makes the repeats grow, and the
        // length is at least 1 point so that a faint repeat does not vanish.
        const float p = std::max(h * float(std::min(taps[i].level, 1.0)) * 0.45f, 1.0f);
        float top = yc - spread * p, bottom = yc + spread * p, dot = top;
        // The first repeat goes up from the centre line towards the L, the second down towards the
        // R, and so on. The width plays no part in this mode, since spread is only used for the
        // bars drawn to both sides.
        if (e.ping_pong) {
            const bool rising = i % 2 == 0;
            top = rising ? yc - p : yc;
            bottom = rising ? yc : yc + p;
            dot = rising ? top : bottom;
        }
        pp.line({x, top}, {x, bottom}, {2.5f, bar});
        pp.circle_filled({x, dot}, 2, bar);
    }
    studio::text(cv, {r.min.x + 4, r.min.y}, {studio::HAlign::Left, studio::VAlign::Top}, "L", "proportional", 9,
                 device::dim_text());
    studio::text(cv, {r.min.x + 4, r.max.y}, {studio::HAlign::Left, studio::VAlign::Bottom}, "R", "proportional", 9,
                 device::dim_text());
    // This is the time after syncing and clamping, so it can differ from the value stored in
    // time_ms.
    studio::text(cv, {r.max.x, r.min.y}, {studio::HAlign::Right, studio::VAlign::Top}, fmt::ms(float(t * 1000.0)),
                 "proportional", 9.5f, device::text());
}

// The tape speed's wobble on the left and right repeats, the right one
// shifted by the offset; flat for the digital line.
void wobble_screen(gui::Ui& b, const echo::Echo& e, bool digital, gui::Rgba colour, float width, float height) {
    const device::Screen s = device::screen(b, width, height);
    const gui::Rect r = s.rect;
    const gui::Painter pp = b.painter().with_clip(r);
    // The rate is limited for the drawing only, so that very slow or fast settings still give a
    // readable wave; the dial itself reaches from 0.05 to 8.
    const double rate = std::clamp<double>(e.mod_rate_hz, 0.3, 3.0), depth = digital ? 0.0 : e.mod_depth;
    // The offset dial's 50 ms at either end become a phase of 0.5.
    const double phase = e.offset_ms / 100.0, w = r.width();
    const float cy = r.center().y;
    for (int channel = 0; channel < 2; ++channel) {
        std::vector<gui::Vec2> pts;
        // The channels are moved in opposite directions, so the distance between the waves is
        // twice the phase. With no offset both have the same shape, drawn 14 points apart.
        const double ph = channel == 0 ? -phase : phase;
        // One point for each point of width, including both ends. The depth is raised to at least
        // 0.02 in the sine below, which leaves a ripple of about a quarter of a point even where
        // the depth is 0.
        for (int i = 0; i <= int(w); ++i)
            pts.push_back({r.min.x + float(i), cy + (float(channel) - 0.5f) * 14.0f +
                                                   float(std::max(depth, 0.02) * 12.0 *
                                                         std::sin(-2.0 * PI * rate * (i / w + 0.2 * ph)))});
        pp.polyline(pts, {1.5f, skin::alpha(colour, channel == 0 ? 230 : 150)});
    }
}

}  // namespace

// The delay as it is shown and drawn, in seconds. A dotted eighth at 120 beats a minute is 0.5 *
// 0.5 * 1.5 = 0.375 s; without sync it is simply time_ms. The tempo counts as at least 1, which
// rules out a division by zero.
double echo_seconds(const echo::Echo& e, double tempo) {
    const double t = e.sync ? 60.0 / std::max(tempo, 1.0) * NOTE_BEATS[std::size_t(e.note) % NOTE_BEATS.size()] *
                                  FEEL_FACTOR[std::size_t(e.feel) % FEEL_FACTOR.size()]
                            : e.time_ms / 1000.0;
    // The same limits as the Time dial, 1 to 4000 ms, which a synced note can exceed: a whole note
    // at 40 beats a minute would last 6 s and is held at 4.
    return std::clamp(t, 0.001, 4.0);
}

// Lists the repeats as time and level, earliest first, without the dry sound. The first one comes
// after one delay at 0.92, and each later one is multiplied by the feedback: at 0.35 the levels
// run 0.92, 0.32, 0.11, 0.039, 0.014, 0.0048, and the next falls below the limit, so there are
// six.
std::vector<Tap> echo_taps(const echo::Echo& e, double tempo, double window) {
    std::vector<Tap> out;
    const double t = echo_seconds(e, tempo), fb = std::min<double>(e.feedback, 1.2);
    double level = 0.92;
    // Three limits end the list. Fading ends it at usual feedback; at 1 or more the level does not
    // fall, and the window ends it; for very short delays the count does, at 63, where a delay of
    // 1 ms would otherwise fit 500 repeats into half a second.
    for (int i = 1; i < 64 && t * i <= window && level >= 0.004; ++i) {
        out.push_back({t * i, level});
        level *= fb;
    }
    return out;
}

void echo_editor(gui::Ui& ui, Panel& p) {
    echo::Echo* e = p.fx.get<echo::Echo>();
    if (!e) return;
    constexpr gui::Rgba CYAN{0x46, 0xD2, 0xF0, 255}, PURPLE{0xAF, 0x78, 0xFF, 255};
    const device::Format percent = percent_text;
    // The Low cut dial begins at 10 Hz and the High cut dial ends at 20000 Hz, so "Off" appears at
    // the very end of each. This changes only the text, not the value.
    const device::Format low_cut = [](float v) { return v <= 10.5f ? std::string("Off") : hz(v); };
    const device::Format high_cut = [](float v) { return v >= 19999.0f ? std::string("Off") : hz(v); };
    // the mode and Freeze sit in the frame's header, beside the summary
    echo::EchoMode mode = e->mode;
    // The header works on copies of the mode and of Freeze, which are written back after the whole
    // device is drawn. The panels below read the stored mode, so their layout cannot change
    // halfway through a frame.
    bool freeze = e->freeze;
    // The name must match the one in delay_entries, from which the badge, heading and colour of
    // this header come.
    const Look& look = look_of("Echo");
    const device::Header h{look.badge, look.name, look.tagline, look.accent, p.fx.detail(), [&](gui::Ui& row) {
                               // The summary takes its measured width plus 4 points, but no more
                               // than 220, so a long one cannot push the mode buttons out of the
                               // header.
                               note(row, p.fx.detail(), std::min(220.0f, studio::measure(row.ctx(), p.fx.detail(),
                                                                                        "proportional", 12).x + 4), 12, true);
                               row.add_space(10);
                               bool pick = false;
                               device::segmented(row, device::key(p.insert, "mode"), mode,
                                                 std::span<const echo::EchoMode>(ECHO_MODES),
                                                 [](echo::EchoMode m) { return echo::mode_names[std::size_t(m)]; }, nullptr,
                                                 ECHO_ACCENT, 210, pick);
                               row.add_space(6);
                               device::toggle(row, device::key(p.insert, "freeze"), freeze, "Freeze", {120, 200, 255, 255});
                           }};
    // Read from the stored mode, so a mode picked in the header changes the panels from the next
    // frame on.
    const bool digital = e->mode == echo::EchoMode::Digital;
    device::device(ui, h, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "TIME", ECHO_ACCENT, 304, 178, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "pp"), e->ping_pong, "Ping-pong", ECHO_ACCENT)) p.finished = true;
                if (device::toggle(head, device::key(p.insert, "sync"), e->sync, "Sync", ECHO_ACCENT)) p.finished = true;
                const float w = 288;
                if (e->sync) {
                    // the note value and its feel side by side, 6 points apart
                    bool pick = false;
                    // Both rows of buttons report into the same pick, so the edit is detected by
                    // comparing values instead. Pressing the note or feel that is already set
                    // therefore finishes no edit.
                    const echo::Note note_was = e->note;
                    const echo::Feel feel_was = e->feel;
                    // The shares add up to the full width of 288: 0.55 * 288 - 3 = 155.4 and 0.45
                    // * 288 - 3 = 126.6, with the 6 points between them.
                    b.horizontal([&](gui::Ui& r) {
                        device::segmented(r, device::key(p.insert, "note"), e->note, std::span<const echo::Note>(ECHO_NOTES),
                                          note_label, nullptr, ECHO_ACCENT, 0.55f * w - 3, pick);
                        r.add_space(6);
                        device::segmented(r, device::key(p.insert, "feel"), e->feel, std::span<const echo::Feel>(ECHO_FEELS),
                                          [](echo::Feel f) { return echo::feel_names[std::size_t(f)]; }, nullptr, ECHO_ACCENT,
                                          0.45f * w - 3, pick);
                    });
                    if (e->note != note_was || e->feel != feel_was) p.finished = true;
                } else {
                    device::caption(b, "Free time in milliseconds");
                }
                taps_screen(b, *e, p.tempo, ECHO_ACCENT, w, 46);
                // Time is offered only while the delay runs free. time_ms is left alone under
                // sync, so the free time is still there when sync is switched off.
                if (e->sync)
                    device::dials(b, device::key(p.insert, "t"), ECHO_ACCENT, p.changed, p.finished,
                                  {{"Feedback", e->feedback, percent, 0, 1.2f, 0.35f, false},
                                   {"Mix", e->mix, percent, 0, 1, 0.25f, false},
                                   {"Width", e->width, percent, 0, 2, 1, false},
                                   {"Duck", e->duck, percent, 0, 1, 0, false}});
                else
                    device::dials(b, device::key(p.insert, "t"), ECHO_ACCENT, p.changed, p.finished,
                                  {{"Time", e->time_ms, ms, 1, 4000, 375, true},
                                   {"Feedback", e->feedback, percent, 0, 1.2f, 0.35f, false},
                                   {"Mix", e->mix, percent, 0, 1, 0.25f, false},
                                   {"Width", e->width, percent, 0, 2, 1, false},
                                   {"Duck", e->duck, percent, 0, 1, 0, false}});
            });
            device::module(row, "FEEDBACK TONE", CYAN, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                device::caption(b, digital ? "Digital: clean, only the cuts colour the repeats" : "Each repeat passes through these");
                band_curve(b, e->low_cut_hz, e->high_cut_hz, CYAN, 240, 46);
                // The digital line has no Drive dial; the stored drive stays as it was and shows
                // again in the other modes.
                if (digital)
                    device::dials(b, device::key(p.insert, "tone"), CYAN, p.changed, p.finished,
                                  {{"Low cut", e->low_cut_hz, low_cut, 10, 2000, 120, true},
                                   {"High cut", e->high_cut_hz, high_cut, 500, 20000, 6000, true},
                                   {"Diffusion", e->diffusion, percent, 0, 1, 0, false}});
                else
                    device::dials(b, device::key(p.insert, "tone"), CYAN, p.changed, p.finished,
                                  {{"Low cut", e->low_cut_hz, low_cut, 10, 2000, 120, true},
                                   {"High cut", e->high_cut_hz, high_cut, 500, 20000, 6000, true},
                                   {"Drive", e->drive, percent, 0, 1, 0.15f, false},
                                   {"Diffusion", e->diffusion, percent, 0, 1, 0, false}});
            });
            device::module(row, digital ? "STEREO" : "WOW & STEREO", PURPLE, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                device::caption(b, digital ? "Right repeats later than left by the offset" : "Tape speed wobble, stereo offset");
                wobble_screen(b, *e, digital, PURPLE, 240, 46);
                const device::Format offset = [](float v) { return text_of("%+.1f ms", v); };
                // Rate and Depth are left out for the digital line, in keeping with the wave
                // above, which is drawn there with a depth of 0.
                if (digital)
                    device::dials(b, device::key(p.insert, "wow"), PURPLE, p.changed, p.finished,
                                  {{"Offset", e->offset_ms, offset, -50, 50, 0, false}});
                else
                    device::dials(b, device::key(p.insert, "wow"), PURPLE, p.changed, p.finished,
                                  {{"Rate", e->mod_rate_hz, rate_hz_text, 0.05f, 8, 0.6f, true},
                                   {"Depth", e->mod_depth, percent, 0, 1, 0.15f, false},
                                   {"Offset", e->offset_ms, offset, -50, 50, 0, false}});
            });
        });
    });
    // the header's choices, made this frame
    if (mode != e->mode) e->mode = mode, p.changed = true, p.finished = true;
    // A click on a header button is a complete edit, so it sets both flags at once. Comparing with
    // the stored value first keeps an idle frame from reporting one.
    if (freeze != e->freeze) e->freeze = freeze, p.changed = true, p.finished = true;
}

}  // namespace fxui
