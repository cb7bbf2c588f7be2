/*
 * Draws one copy of the engine's sample ring twice a frame, as a trace and as bars. `scope_page`
 * hands the same samples to both boxes, so the two show the same moment. `scope_trace`,
 * `spectrum_bands` and `hold_bands` work out the figures without drawing; `oscilloscope` and
 * `spectrum` place them in the wells. The held levels pass from frame to frame through the
 * context, and `scope_page` reads them after `spectrum` has stored them to decide whether another
 * frame is due.
 */
#include "ui/instruments/ferrovox/scope.hpp"

#include <algorithm>
#include <cmath>

#include "engine/scope.hpp"
#include "sound/fft.hpp"
#include "ui/instruments/sample_views.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"

namespace instrument_ui {

namespace {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using studio::HAlign;
using studio::VAlign;

constexpr Rgba SCOPE_BLUE{0x78, 0xAA, 0xFF, 255};
// Both the transform's length and the length a copy must have before a trigger is looked for. At
// 48 kHz the bins lie 48000 / 4096 = 11.7 Hz apart.
constexpr std::size_t SCOPE_N = 4096;
constexpr float SCOPE_WELL_H = 326;  // the box's body height (364) less its caption and spacing
constexpr float SCOPE_RATE = 48000;

gui::Id scope_hold_id(std::uint64_t track) { return gui::Id::root().with("fvx-spec").with(track); }

// The well of a box body, as wide as the body, SCOPE_WELL_H high.
Rect scope_well(gui::Ui& b) {
    const Rect r = b.allocate_space({b.available().x, SCOPE_WELL_H});
    skin::well(panel_canvas(b), r, 4);
    return r;
}

void oscilloscope(gui::Ui& b, std::span<const float> s) {
    const Rgba S = screen_colour();
    const studio::Canvas cv = panel_canvas(b);
    const Rect cap = b.allocate_space({b.available().x, 12});
    const Rect r = scope_well(b);
    const Trace t = scope_trace(s, r);
    studio::text(cv, {cap.min.x, cap.center().y}, {HAlign::Left, VAlign::Center}, peak_text(t.peak), "proportional", 9.5f,
                 device::shade(100));
    const gui::Painter& p = b.painter();
    for (int i = 1; i < 8; ++i) {
        const float x = r.min.x + r.width() * float(i) / 8;
        p.line({x, r.min.y}, {x, r.max.y}, {0.5f, skin::alpha(S, 25)});
    }
    for (int i = 1; i < 4; ++i) {
        const float y = r.min.y + r.height() * float(i) / 4;
        p.line({r.min.x, y}, {r.max.x, y}, {0.5f, skin::alpha(S, i == 2 ? 60 : 25)});
    }
    skin::glow_line(cv, t.points, S, 1.6f);
}

void spectrum(gui::Ui& b, std::span<const float> s, std::uint64_t track) {
    const Rgba S = screen_colour();
    const Rect r = scope_well(b);
    gui::Context& ctx = b.ctx();
    const Bands now = spectrum_bands(s);
    // A track with no stored levels starts at the floor, so its bars jump straight to the first
    // frame's levels.
    Bands held;
    if (const Bands* kept = ctx.find<Bands>(scope_hold_id(track))) held = *kept;
    else held.fill(-90.0f);
    hold_bands(held, now);
    ctx.data<Bands>(scope_hold_id(track)) = held;
    const gui::Painter& p = b.painter();
    const float w = r.width(), h = r.height();
    const Rgba top = skin::lerp(S, device::WHITE, 0.25f), bottom = skin::alpha(S, 40);
    for (std::size_t j = 0; j < SCOPE_BANDS; ++j) {
        // -90 dB gives no height, -45 dB half the well and 0 dB all of it; a level held below the
        // floor comes out negative and is skipped.
        const float rise = h * (held[j] + 90) / 90;
        if (rise <= 0) continue;
        const Rect bar{{r.min.x + float(j) * w / SCOPE_BANDS + 0.5f, r.max.y - rise},
                       {r.min.x + float(j + 1) * w / SCOPE_BANDS - 0.5f, r.max.y}};
        skin::vgrad(p, bar, top, bottom);
    }
    const studio::Canvas cv = panel_canvas(b);
    const std::pair<float, const char*> lines[] = {{100.0f, "100"}, {1000.0f, "1k"}, {10000.0f, "10k"}};
    for (const auto& [f, label] : lines) {
        // The bands span three decades from 20 Hz, hence the division by 3: 1 kHz lies at
        // log10(50) / 3 = 0.566 of the width.
        const float x = r.min.x + w * std::log10(f / 20) / 3;
        p.line({x, r.min.y}, {x, r.max.y}, {0.5f, skin::alpha(S, 50)});
        studio::text(cv, {x + 3, r.min.y + 4}, {HAlign::Left, VAlign::Top}, label, "monospace", 9, skin::alpha(S, 140));
    }
}

}  // namespace

Trace scope_trace(std::span<const float> s, const Rect& r) {
    Trace t;
    for (const float v : s) t.peak = std::max(t.peak, std::fabs(v));
    // Starting on a rising crossing keeps a steady tone still on the screen. From 2047 at the
    // latest, the last sample drawn is 2047 + 2 * 767 = 3581, inside the copy.
    if (s.size() >= SCOPE_N)
        for (std::size_t n = 2047; n >= 512; --n)
            if (s[n - 1] <= 0 && s[n] > 0) {
                t.trigger = n;
                break;
            }
    // A peak of 0.5 gives a gain of 0.9 and reaches 45 % of the height from the middle; under 0.25
    // the gain stays at 1.8, so quiet signals look smaller.
    t.gain = t.peak > 0.0001f ? 0.45f / std::max(t.peak, 0.25f) : 0.45f;
    const float mid = r.center().y;
    t.points.reserve(768);
    for (std::size_t j = 0; j < 768; ++j) {
        const std::size_t at = std::min(t.trigger + 2 * j, SCOPE_N - 1);
        const float v = at < s.size() ? s[at] : 0.0f;
        t.points.push_back({r.min.x + r.width() * float(2 * j) / 1536, mid - r.height() * v * t.gain});
    }
    return t;
}

std::string peak_text(float peak) { return peak > 0.0001f ? "peak " + db(20 * std::log10(peak)) : "silent"; }

Bands spectrum_bands(std::span<const float> s) {
    // one transform for the GUI thread, planned on first use
    thread_local fft::Real tr(SCOPE_N);
    float* x = tr.time();
    for (std::size_t i = 0; i < SCOPE_N; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(SCOPE_N));
        x[i] = i < s.size() ? s[i] * float(hann) : 0.0f;
    }
    tr.forward();
    const std::complex<float>* X = tr.freq();
    Bands out;
    for (std::size_t j = 0; j < SCOPE_BANDS; ++j) {
        const double lo_f = 20 * std::pow(1000.0, double(j) / SCOPE_BANDS), hi_f = 20 * std::pow(1000.0, double(j + 1) / SCOPE_BANDS);
        const std::size_t lo = std::size_t(std::floor(lo_f * SCOPE_N / SCOPE_RATE));
        // The lowest bands are narrower than a bin: band 0 covers bins 1.71 to 1.83, both floored
        // to 1, and `lo + 1` makes it read bin 1 instead of nothing.
        const std::size_t hi = std::min<std::size_t>(std::max(std::size_t(std::floor(hi_f * SCOPE_N / SCOPE_RATE)), lo + 1), SCOPE_N / 2);
        float mag = 0;
        for (std::size_t k = lo; k < hi; ++k) mag = std::max(mag, std::abs(X[k]));
        // A full-scale sine under the Hann window reaches 4096 / 4 = 1024 in its bin. The 1e-6
        // keeps the logarithm finite on silence.
        out[j] = std::clamp(20 * std::log10(std::max(mag / 1024.0f, 1e-6f)), -90.0f, 0.0f);
    }
    return out;
}

void hold_bands(Bands& held, const Bands& now) {
    // not held at the floor: a silent band dips to -91.2 and rises to -90 again
    for (std::size_t j = 0; j < SCOPE_BANDS; ++j) held[j] = now[j] > held[j] ? now[j] : held[j] - 1.2f;
}

void scope_page(gui::Ui& ui, const engine::ScopeRing* ring, std::uint64_t track, float W) {
    gui::Context& ctx = ui.ctx();
    const std::vector<float> s = ring ? ring->copy() : std::vector<float>(SCOPE_N, 0.0f);
    // From 1000 points up the boxes and their gap fill `W`: 1200 gives 596 + 8 + 596. Below that
    // they keep 496 each.
    const float a = std::max(W - 1000, 0.0f);
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        device::module(row, "OSCILLOSCOPE", SCOPE_BLUE, a / 2 + 496, 364, [&](gui::Ui&, gui::Ui& b) { oscilloscope(b, s); });
        device::module(row, "SPECTRUM", SCOPE_BLUE, a / 2 + 496, 364, [&](gui::Ui&, gui::Ui& b) { spectrum(b, s, track); });
    });
    // frames follow the trace while the ring takes new samples, and the held
    // bars for as long as they take to fall from the top to the floor
    struct Seen {
        std::vector<float> samples;
        double at = -1e9;
    };
    Seen& seen = ctx.data<Seen>(scope_hold_id(track).with("seen"));
    if (s != seen.samples) {
        seen.samples = s;
        seen.at = ctx.time();
    }
    const Bands* held = ctx.find<Bands>(scope_hold_id(track));
    const bool falling = held && std::any_of(held->begin(), held->end(), [](float v) { return v > -90.0f; });
    // A bar falls 90 dB in 75 frames, about 2.25 s at this pace, so 3 s is enough; without the
    // limit the levels bouncing at the floor could ask for frames endlessly.
    if (seen.at == ctx.time() || (falling && ctx.time() - seen.at < 3.0)) ctx.request_repaint_after(0.03);
}

}  // namespace instrument_ui
