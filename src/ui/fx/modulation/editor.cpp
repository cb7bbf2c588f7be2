// The modulation editors: phaser and flanger (the sweep and its notches or
// comb), chorus and ensemble (the voices and the stereo field), the rotary
// speaker (its two rotors) and the bit crusher (the stepped transfer).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fx/insert.hpp"
#include "fx/modulation/mod.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/finish.hpp"

namespace fxui {

namespace {

constexpr gui::Rgba MOD_PHASER{0xAF, 0x78, 0xFF, 255};
constexpr gui::Rgba MOD_FLANGER{0xAF, 0x78, 0xFF, 255};
constexpr gui::Rgba MOD_CHORUS{0xAF, 0x78, 0xFF, 255};
constexpr gui::Rgba MOD_ENSEMBLE{0x78, 0xDC, 0xC8, 255};
constexpr gui::Rgba MOD_ROTARY{0xFF, 0xBE, 0x50, 255};
constexpr gui::Rgba MOD_CRUSHER{0xFF, 0x6E, 0x5A, 255};
// The accent of each editor's right-hand module (OUTPUT, CHARACTER or CABINET), whatever the
// effect's own colour, so the output side looks alike across the family.
constexpr gui::Rgba MOD_OUT{70, 210, 240, 255};

// The shapes on offer, in the order of their segments. The names are looked up by the enum's
// value, not by the position here, so reordering this list can't mislabel a shape.
constexpr std::array<fx_mod::LfoShape, 2> SHAPES{fx_mod::LfoShape::Sine, fx_mod::LfoShape::Triangle};


// The division chooser beside a Sync switch: a drop-down of the note values.
void division(gui::Ui& strip, Panel& p, fx_mod::Division& d) {
    const std::vector<std::string> items(fx_mod::division_texts.begin(), fx_mod::division_texts.end());
    if (const auto pick = device::chooser(strip, device::key(p.insert, "division"), std::size_t(d), items, 72)) {
        d = fx_mod::Division(*pick);
        clicked(p);
    }
}

// `segmented` writes the chosen shape straight into the settings and raises `pick`; the panel is
// told only then, so merely drawing the chooser does not count as a change.
void shape_chooser(gui::Ui& b, Panel& p, fx_mod::LfoShape& shape, gui::Rgba accent, float width) {
    bool pick = false;
    device::segmented(b, device::key(p.insert, "shape"), shape, std::span<const fx_mod::LfoShape>(SHAPES),
                      [](fx_mod::LfoShape s) { return fx_mod::lfo_shape_names[std::size_t(s)]; }, nullptr, accent, width,
                      pick);
    if (pick) clicked(p);
}

}  // namespace

// Gain at f of the dry part plus the wet part turned by phi. A notch falls where phi is an odd
// multiple of -pi: with 4 stages and a centre of 1000 Hz that is 1000 * tan(pi/8) = 414 Hz and
// 1000 * tan(3pi/8) = 2414 Hz. With mix 0.5 and no feedback the parts there are 0.5 and -0.5, so
// the gain is 0.
double phaser_response(double stages, double centre_hz, double feedback, double mix, double f) {
    // the all-pass chain's phase at f, the feedback loop around it, the dry part beside it
    const double phi = -2.0 * stages * std::atan(f / centre_hz);
    // The floor keeps the division below finite when feedback is 1 and phi is 0, where both terms
    // vanish.
    const double d = std::max(std::hypot(1.0 - feedback * std::cos(phi), feedback * std::sin(phi)), 0.001);
    // The factor (1 - feedback) holds the wet part at 1 where phi is 0, so more feedback sharpens
    // the curve without lifting it at the low end.
    const double wet_re = (1.0 - feedback) / d * std::cos(phi), wet_im = (1.0 - feedback) / d * std::sin(phi);
    return std::hypot((1.0 - mix) + mix * wet_re, mix * wet_im);
}

// Gain at f of a signal added to its copy `delay_ms` later, halved, then divided by the size of
// the feedback loop. At 1.6 ms the first null is at 1000 / (2 * 1.6) = 312.5 Hz and the next peak
// at 625 Hz, where feedback 0.5 gives 1 / (1 - 0.5) = 2. The 0.001 floor bounds that peak as
// feedback nears 1.
double comb_response(double delay_ms, double feedback, double f) {
    const double phi = 2.0 * PI * f * delay_ms / 1000.0;
    const double d = std::max(std::hypot(1.0 - feedback * std::cos(phi), feedback * std::sin(phi)), 0.001);
    return 0.5 * std::hypot(1.0 + std::cos(phi), std::sin(phi)) / d;
}

// Each pair of stages adds half a turn's worth of notch: `phaser_response` has one finite notch
// for every two stages, so 4 stages read "2 notches". An odd count rounds down, since its last
// notch lies at infinite frequency.
std::string notches_label(int stages) { return std::to_string(std::clamp(stages, 2, 12) / 2) + " notches"; }
float comb_ms(const fx_mod::FlangerParams& p) { return p.through_zero ? 1.6f : p.manual_ms + 3.0f * p.depth; }
std::string comb_label(const fx_mod::FlangerParams& p) { return text_of("comb at %.1f ms", double(comb_ms(p))); }

namespace {
// The OUTPUT box of the phaser and the flanger: the left and right sweeps and their knobs.
void sweep_output(gui::Ui& b, Panel& p, std::string_view caption, float depth, float stereo_deg) {
    device::caption(b, caption);
    voices_scope(b, MOD_OUT, 2, b.available().x, 46, depth, stereo_deg / 360.0f);
    knobs(b, p, "out", MOD_OUT, {{"Stereo", 0, degrees_text}, {"Mix", 0, percent_text}});
}
}  // namespace

void phaser_editor(gui::Ui& ui, Panel& p) {
    fx_mod::PhaserParams* e = p.fx.get<fx_mod::PhaserParams>();
    // Null when the insert holds another kind's settings; nothing is drawn then. Otherwise `e`
    // points into the panel's copy, so the widgets below edit that copy in place.
    if (!e) return;
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "SWEEP", MOD_PHASER, 352, 178, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "sync"), e->sync, "Sync", MOD_PHASER)) clicked(p);
                if (e->sync) division(head, p, e->division);
                const float W = b.available().x;
                // The stepper works on a 32-bit integer, the settings keep a byte. Clamping first
                // means a stored value outside 2 to 12 can't reach the stepper or the curve.
                std::int32_t stages = std::clamp<std::int32_t>(e->stages, 2, 12);
                b.horizontal([&](gui::Ui& r) {
                    shape_chooser(r, p, e->shape, MOD_PHASER, 0.45f * W);
                    r.add_space(6);
                    if (device::stepper(r, device::key(p.insert, "stages"), stages, 2, 12,
                                        [](std::int32_t n) { return std::to_string(n) + " stages"; }, 0.5f * W))
                        clicked(p);
                });
                // Written back each frame, moved or not, so the settings hold the same clamped
                // count that the curve and its label show. It has to follow the stepper to take up
                // this frame's step.
                e->stages = std::uint8_t(stages);
                response(b, MOD_PHASER,
                         [&](double hz) { return phaser_response(double(stages), e->centre_hz, e->feedback, e->mix, hz); },
                         notches_label(stages), W, 46);
                // With Sync on, the division chooser in the head sets the speed, so the Rate knob
                // is left out. The switch is read earlier in the same frame, so chooser and knobs
                // change over together.
                if (e->sync)
                    knobs(b, p, "sw", MOD_PHASER,
                          {{"Centre", 0, hz}, {"Depth", 0, percent_text}, {"Feedback", 0, signed_percent_text}});
                else
                    knobs(b, p, "sw", MOD_PHASER,
                          {{"Rate", 0, rate_hz_text}, {"Centre", 0, hz}, {"Depth", 0, percent_text},
                           {"Feedback", 0, signed_percent_text}});
            });
            device::module(row, "OUTPUT", MOD_OUT, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                sweep_output(b, p, "0.5 gives the deepest notches", e->depth, e->stereo_deg);
            });
        });
    });
}

void flanger_editor(gui::Ui& ui, Panel& p) {
    fx_mod::FlangerParams* e = p.fx.get<fx_mod::FlangerParams>();
    if (!e) return;
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "SWEEP", MOD_FLANGER, 352, 178, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "tz"), e->through_zero, "Through-zero", MOD_FLANGER)) clicked(p);
                if (device::toggle(head, device::key(p.insert, "sync"), e->sync, "Sync", MOD_FLANGER)) clicked(p);
                if (e->sync) division(head, p, e->division);
                const float W = b.available().x;
                shape_chooser(b, p, e->shape, MOD_FLANGER, W);
                // Worked out once, after the Through-zero switch has had its turn, so a click
                // shows in this frame's curve; the lambda then reuses it for each frequency.
                const double tau = comb_ms(*e);
                response(b, MOD_FLANGER, [&](double hz) { return comb_response(tau, e->feedback, hz); }, comb_label(*e), W, 46);
                if (e->sync)
                    knobs(b, p, "sw", MOD_FLANGER,
                          {{"Manual", 0, hundredth_ms_text}, {"Depth", 0, percent_text}, {"Feedback", 0, signed_percent_text}});
                else
                    knobs(b, p, "sw", MOD_FLANGER,
                          {{"Rate", 0, rate_hz_text}, {"Manual", 0, hundredth_ms_text}, {"Depth", 0, percent_text},
                           {"Feedback", 0, signed_percent_text}});
            });
            device::module(row, "OUTPUT", MOD_OUT, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                sweep_output(b, p, "Left and right sweeps", e->depth, e->stereo_deg);
            });
        });
    });
}

// Blends a flat response with a low-pass that is 0.707 at 3000 Hz. Darken 0 gives 1 everywhere;
// darken 0.5 gives 0.5 + 0.5 * 0.707 = 0.854 at 3000 Hz and levels off towards 0.5 far above it.
double darken_gain(float darken, double f) {
    const double d = std::clamp(double(darken), 0.0, 1.0);
    return (1.0 - d) + d / std::sqrt(1.0 + std::pow(f / 3000.0, 4.0));
}

// One voice's line across `area`: 1.5 turns of the slow sweep with 14 turns of shimmer on top.
// `phase` is in turns, so 1/3 shifts the slow wave by a third of its cycle.
std::vector<gui::Vec2> ensemble_points(const gui::Rect& area, double phase, float depth, float shimmer) {
    // One point per unit of width plus the end point. The minimum of 1 avoids dividing by zero in
    // an area with no width.
    const int n = std::max(1, int(area.width()));
    std::vector<gui::Vec2> pts;
    pts.reserve(std::size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double t = double(i) / n;
        // The floor of 0.05 keeps a visible wave when depth is 0.
        const double v = std::max(double(depth), 0.05) * std::sin(2 * PI * (phase + 1.5 * t)) +
                         0.25 * double(shimmer) * std::sin(2 * PI * (phase + 14.0 * t));
        // Minus, because y grows downwards. At depth 1 and shimmer 1 the swing is at most 1.25 *
        // 0.38 = 0.475 of the height either side of the centre, so the line stays inside the area.
        pts.push_back({area.min.x + float(i), area.center().y - 0.38f * area.height() * float(v)});
    }
    return pts;
}

void chorus_editor(gui::Ui& ui, Panel& p) {
    fx_mod::ChorusParams* e = p.fx.get<fx_mod::ChorusParams>();
    if (!e) return;
    static constexpr std::array<std::uint8_t, 4> VOICES{1, 2, 3, 4};
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "VOICES", MOD_CHORUS, 352, 178, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "sync"), e->sync, "Sync", MOD_CHORUS)) clicked(p);
                if (e->sync) division(head, p, e->division);
                const float W = b.available().x;
                bool pick = false;
                device::segmented(b, device::key(p.insert, "vs"), e->voices, std::span<const std::uint8_t>(VOICES),
                                  [](std::uint8_t n) { return std::to_string(n) + (n == 1 ? " voice" : " voices"); }, nullptr,
                                  MOD_CHORUS, W, pick);
                if (pick) clicked(p);
                // Drawn after the voice picker, so a new count shows in the same frame.
                voices_scope(b, MOD_CHORUS, e->voices, W, 46, e->depth, 1.0f);
                if (e->sync)
                    knobs(b, p, "v", MOD_CHORUS, {{"Depth", 0, percent_text}, {"Delay", 0, tenth_ms_text}});
                else
                    knobs(b, p, "v", MOD_CHORUS,
                          {{"Rate", 0, rate_hz_text}, {"Depth", 0, percent_text}, {"Delay", 0, tenth_ms_text}});
            });
            device::module(row, "CHARACTER", MOD_OUT, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                device::caption(b, "Bucket-brigade darkening and warmth");
                const float darken = e->darken;
                response(b, MOD_OUT, [darken](double f) { return darken_gain(darken, f); }, {}, b.available().x, 46);
                knobs(b, p, "c", MOD_OUT,
                      {{"Width", 0, percent_text},
                       {"Darken", 0, percent_text},
                       {"Warmth", 0, percent_text},
                       {"Mix", 0, percent_text}});
            });
        });
    });
}

void ensemble_editor(gui::Ui& ui, Panel& p) {
    fx_mod::EnsembleParams* e = p.fx.get<fx_mod::EnsembleParams>();
    if (!e) return;
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "ENSEMBLE", MOD_ENSEMBLE, 352, 178, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "mono"), e->mono_input, "Mono in", MOD_ENSEMBLE)) clicked(p);
                device::caption(b, "Three voices a side, a slow chorus and a fast shimmer");
                const device::Screen s = device::screen(b, b.available().x, 46);
                // The inset leaves room for the stroke's width at the edges; the clip on the next
                // line cuts whatever still runs past the screen.
                const gui::Rect area{{s.rect.min.x + 3, s.rect.min.y + 5}, {s.rect.max.x - 3, s.rect.max.y - 5}};
                const gui::Painter pp = b.painter().with_clip(s.rect);
                const gui::Rgba c = MOD_ENSEMBLE;
                static constexpr std::array<std::uint8_t, 3> ALPHA{230, 180, 130};
                // Three lines a third of a turn apart, each fainter than the one before so they
                // can be told apart. No time enters the phase, so the picture stands still and
                // changes only with depth and shimmer.
                for (int v = 0; v < 3; ++v)
                    pp.polyline(ensemble_points(area, v / 3.0, e->depth, e->shimmer), {1.5f, skin::alpha(c, ALPHA[std::size_t(v)])});
                knobs(b, p, "e", MOD_ENSEMBLE,
                      {{"Rate", 0, rate_hz_text},
                       {"Depth", 0, percent_text},
                       {"Vibrato", 0, rate_hz_text},
                       {"Shimmer", 0, percent_text},
                       {"Delay", 0, tenth_ms_text}});
            });
            device::module(row, "OUTPUT", MOD_OUT, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                device::caption(b, "Width and tone of the ensemble");
                stereo_field(b, MOD_OUT, b.available().x, 46, e->width);
                knobs(b, p, "o", MOD_OUT, {{"Width", 0, percent_text}, {"Tone", 0, percent_text}, {"Mix", 0, percent_text}});
            });
        });
    });
}

std::string inertia_text(float v) { return text_of("%.1fx", v); }

// Sum of a low-pass and a high-pass gain that meet at the crossover, the high one weighted by 0.7.
// The curve starts at 1 far below the split, reaches (1 + 0.7) / 1.414 = 1.20 at it and settles at
// 0.7 far above.
double crossover_gain(double crossover_hz, double f) {
    const double r = (f / crossover_hz) * (f / crossover_hz), d = std::sqrt(1.0 + r * r);
    return 1.0 / d + 0.7 * r / d;
}

void rotary_editor(gui::Ui& ui, Panel& p) {
    fx_mod::RotaryParams* e = p.fx.get<fx_mod::RotaryParams>();
    if (!e) return;
    static constexpr std::array<fx_mod::RotorSpeed, 3> SPEEDS{fx_mod::RotorSpeed::Slow, fx_mod::RotorSpeed::Fast,
                                                             fx_mod::RotorSpeed::Stop};
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "ROTORS", MOD_ROTARY, 352, 178, [&](gui::Ui&, gui::Ui& b) {
                const float W = b.available().x;
                bool pick = false;
                device::segmented(b, device::key(p.insert, "spd"), e->speed, std::span<const fx_mod::RotorSpeed>(SPEEDS),
                                  [](fx_mod::RotorSpeed s) { return fx_mod::rotor_speed_names[std::size_t(s)]; }, nullptr,
                                  MOD_ROTARY, W, pick);
                if (pick) p.finished = true;  // a pick ends its gesture at once: no running change before it
                // Read after the segments, so the rotors drawn below follow a pick at once. Stop
                // shows both rotors at rate 0; Slow is the case left when neither flag is set.
                const bool fast = e->speed == fx_mod::RotorSpeed::Fast, stop = e->speed == fx_mod::RotorSpeed::Stop;
                rotors(b, MOD_ROTARY, W, 46, stop ? 0.0 : fast ? e->horn_fast_hz : e->horn_slow_hz,
                       stop ? 0.0 : fast ? e->drum_fast_hz : e->drum_slow_hz, picture_time(b, p.insert), p.playing);
                knobs(b, p, "r", MOD_ROTARY,
                      {{"Horn slow", 0, rate_hz_text},
                       {"Horn fast", 0, rate_hz_text},
                       {"Drum slow", 0, rate_hz_text},
                       {"Drum fast", 0, rate_hz_text},
                       {"Inertia", 0, inertia_text}});
            });
            device::module(row, "CABINET", MOD_OUT, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                device::caption(b, "Horn and drum, mics, preamp");
                // The frequency is set by the X-over knob in ROTOR DETAIL, not in this module; the
                // curve and its "split" label both follow it.
                const double split = e->crossover_hz;
                response(b, MOD_OUT, [split](double f) { return crossover_gain(split, f); }, "split " + hz(e->crossover_hz),
                         b.available().x, 46);
                knobs(b, p, "c1", MOD_OUT,
                      {{"Balance", 0, signed_percent_text},
                       {"Spread", 0, percent_text},
                       {"Distance", 0, percent_text},
                       {"Drive", 0, percent_text}});
            });
            device::module(row, "ROTOR DETAIL", MOD_ROTARY, 352, 138, [&](gui::Ui&, gui::Ui& b) {
                knobs(b, p, "d", MOD_ROTARY,
                      {{"Horn AM", 0, percent_text},
                       {"Horn Dop.", 0, percent_text},
                       {"Drum AM", 0, percent_text},
                       {"Drum Dop.", 0, percent_text},
                       {"X-over", 0, hz},
                       {"Mix", 0, percent_text}});
            });
        });
    });
}

// Low-pass gain whose corner rises by equal ratios with tone: 400 Hz at 0, 400 * sqrt(50) = 2828
// Hz at 0.5, nearing 20 kHz at the top. At the corner the gain is 0.707. From 0.999 up the filter
// counts as open and the curve is flat.
double crusher_tone_gain(float tone, double f) {
    if (tone >= 0.999f) return 1.0;
    const double fc = 400.0 * std::pow(50.0, double(std::clamp(tone, 0.0f, 1.0f)));
    return 1.0 / std::sqrt(1.0 + std::pow(f / fc, 4.0));
}

// Repeats the threshold and the corner formula of `crusher_tone_gain`; change them together, or
// the label will name a corner the curve does not have.
std::string crusher_tone_label(float tone) {
    return tone >= 0.999f ? std::string("open") : hz(400.0f * std::pow(50.0f, std::clamp(tone, 0.0f, 1.0f)));
}

void crusher_editor(gui::Ui& ui, Panel& p) {
    fx_mod::CrusherParams* e = p.fx.get<fx_mod::CrusherParams>();
    if (!e) return;
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "CRUSH", MOD_CRUSHER, 352, 178, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "aa"), e->anti_alias, "Anti-alias", MOD_CRUSHER)) clicked(p);
                if (device::toggle(head, device::key(p.insert, "dth"), e->dither, "Dither", MOD_CRUSHER)) clicked(p);
                device::caption(b, "A sine through it");
                // Takes only the bits and the rate, so the drawn steps do not respond to the
                // Jitter, Drive, Anti-alias or Dither settings.
                staircase(b, MOD_CRUSHER, b.available().x, 46, e->bits, e->rate_hz);
                knobs(b, p, "c", MOD_CRUSHER,
                      {{"Bits", 0, [](float v) { return text_of("%.1f", v); }},
                       {"Rate", 0, hz},
                       {"Jitter", 0, percent_text},
                       {"Drive", 0, percent_text}});
            });
            device::module(row, "OUTPUT", MOD_OUT, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                device::caption(b, "Tone after the crush");
                const float tone = e->tone;
                response(b, MOD_OUT, [tone](double f) { return crusher_tone_gain(tone, f); }, crusher_tone_label(tone),
                         b.available().x, 46);
                knobs(b, p, "o", MOD_OUT, {{"Tone", 0, percent_text}, {"Mix", 0, percent_text}});
            });
        });
    });
}

}  // namespace fxui
