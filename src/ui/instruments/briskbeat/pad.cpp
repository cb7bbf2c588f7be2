/*
 * Turns a pad's settings into a small waveform picture and paints the pad cell around it.
 * picture() uses the pad's JSON text as a cache key and, on a miss, renders the pad and passes the
 * samples through reduce(). draw_pad() asks for a picture of 40 columns at each painting, so an
 * edited pad leads to a new key and one render within that frame. The cell is built up in layers,
 * so the order of the paint calls decides what covers what.
 */
#include "ui/instruments/briskbeat/pad.hpp"

#include <algorithm>
#include <cmath>

#include "instruments/briskbeat/voice.hpp"
#include "json/json.hpp"
#include "ui/instruments/briskbeat/boxes.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"

namespace briskbeat_ui {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using studio::HAlign;
using studio::VAlign;

float preview_seconds(briskbeat::Model m) {
    using briskbeat::Model;
    switch (m) {
        case Model::Kick:
        case Model::Noise:
        case Model::FmPerc: return 1.2f;
        case Model::OpenHat:
        case Model::Cymbal:
        case Model::Modal: return 1.6f;
        default: return 0.7f;
    }
}

std::vector<std::pair<float, float>> reduce(const std::vector<float>& samples, std::size_t columns) {
    std::vector<std::pair<float, float>> out(columns);
    // A length of at least 1 keeps the bounds below valid for an empty render. The second loop
    // condition then stops any read, and each column comes out as {0, 0}.
    const std::size_t L = std::max<std::size_t>(samples.size(), 1);
    for (std::size_t i = 0; i < columns; ++i) {
        const std::size_t start = i * L / columns;
        // Each column covers at least one sample even when columns outnumber samples: 3 samples
        // over 6 columns start at 0, 0, 1, 1, 2, 2.
        const std::size_t end = std::min(std::max((i + 1) * L / columns, start + 1), L);
        // Starting from 0 and not from the first sample is what keeps low <= 0 <= high, so each
        // column touches the centre line.
        float lo = 0, hi = 0;
        for (std::size_t k = start; k < end && k < samples.size(); ++k) {
            lo = std::min(lo, samples[k]);
            hi = std::max(hi, samples[k]);
        }
        out[i] = {lo, hi};
    }
    return out;
}

Picture picture(gui::Context& ctx, const briskbeat::Pad& pad, std::size_t columns) {
    std::string key;
    json::Out o(key, false);
    briskbeat::json_write(o, pad);
    const gui::Id id = gui::Id::root().with("brisk-picture").with(key).with(std::uint64_t(columns));
    // A null entry counts as a miss. The shared pointer is copied out, so the caller's picture
    // stays alive whatever happens to the cache entry.
    if (const Picture* have = ctx.find<Picture>(id); have && *have) return *have;
    // The preview length sets the cost of a miss: 1.6 s at 22050 Hz is 35280 samples.
    const auto samples = briskbeat::render_pad(pad, 22050.0f, preview_seconds(pad.model));
    Picture made = std::make_shared<const std::vector<std::pair<float, float>>>(reduce(samples, columns));
    ctx.data<Picture>(id) = made;
    return made;
}

void draw_pad(gui::Ui& ui, const Rect& rect, const gui::Response& r, const briskbeat::Pad& pad, std::uint8_t note, bool selected,
              float flash) {
    const gui::Painter& p = ui.painter();
    gui::Context& ctx = ui.ctx();
    const theme::Theme& th = device::plain_theme();
    const Rgba c = theme::rgb(th, model_colour(pad.model));
    const Rgba white = device::WHITE;
    const bool pressed = r.hovered && ctx.input().down[0];
    // A pressed cell shrinks by 1 on each side. The dark surround below is drawn from rect and
    // stays put, which makes the key look pushed in.
    const Rect F = pressed ? rect.shrink(1) : rect;
    const auto a8 = [](float v) { return std::uint8_t(std::clamp(v, 0.0f, 255.0f)); };
    const auto grown = [](const Rect& q, float d) { return Rect{q.min - Vec2{d, d}, q.max + Vec2{d, d}}; };
    p.rect_filled(grown(rect, 2), gui::Corners::same(7), Rgba{0, 0, 0, std::uint8_t(skin::current().light ? 90 : 140)});
    skin::radial(p, ctx, F.center() + Vec2{0, 2}, 0.45f * F.width(), Rgba{0, 0, 0, std::uint8_t(pressed ? 40 : 90)}, Rgba{0, 0, 0, 0});
    // The share of the model's colour in the face: 0.06 at rest, 0.14 when selected, up to 0.85 on
    // a full flash. Mute cuts it to 0.3 of that, so a muted pad at full flash reaches 0.255.
    float w = std::max(selected ? 0.14f : 0.06f, flash * 0.85f);
    if (pad.mute) w *= 0.3f;
    const Rgba top = skin::lerp(r.hovered ? theme::rgba(0x404040) : theme::rgba(0x383838), skin::lerp(c, white, 0.25f), w);
    const Rgba bottom = skin::lerp(theme::rgba(0x1E1E1E), c, w * 0.8f);
    skin::vgrad(p, F.shrink(0.5f), top, bottom);
    p.rect_stroke(F, gui::Corners::same(6), {3.0f, Rgba{0, 0, 0, 60}});
    if (flash > 0) {
        skin::radial(p, ctx, F.center(), 0.6f * F.width(), skin::alpha(skin::lerp(c, white, 0.3f), a8(flash * 110)), Rgba{0, 0, 0, 0});
        p.rect_stroke(grown(F, 1.5f), gui::Corners::same(7), {2.0f, skin::alpha(c, a8(flash * 230))}, gui::StrokeKind::Outside);
    }
    skin::vgrad(p, {{F.min.x + 2, F.min.y + 2}, {F.max.x - 2, F.min.y + 0.35f * F.height()}}, Rgba{255, 255, 255, 20},
                Rgba{255, 255, 255, 0});
    if (selected) p.rect_stroke(grown(F, 3), gui::Corners::same(8), {1.5f, skin::current().accent}, gui::StrokeKind::Outside);
    p.rect_filled({{F.min.x + 6, F.min.y + 4}, {F.max.x - 6, F.min.y + 6.5f}}, gui::Corners::same(1),
                  pad.mute ? Rgba{0, 0, 0, 120} : skin::lerp(c, white, 0.2f + 0.5f * flash));
    // the waveform
    const Picture pic = picture(ctx, pad, 40);
    // The floor avoids dividing by zero for a silent pad. Each picture is scaled to its own peak,
    // so it shows the shape of the hit and not its loudness.
    float R = 0.001f;
    for (const auto& [lo, hi] : *pic) R = std::max({R, std::abs(lo), std::abs(hi)});
    const float x0 = F.min.x + 7, x1 = F.max.x - 7, top_y = F.min.y + 22, bottom_y = F.max.y - 16;
    const float mid = (top_y + bottom_y) / 2, span = bottom_y - top_y;
    const Rgba wave = skin::alpha(skin::lerp(c, white, 0.3f), std::uint8_t(90 + int(flash * 120)));
    const std::size_t m = pic->size();
    // The name and note rows take 38 of the height; a cell no taller than that gets no waveform.
    if (span > 0)
        for (std::size_t i = 0; i < m; ++i) {
            const float x = x0 + (x1 - x0) * (float(i) + 0.5f) / float(m);
            const auto [lo, hi] = (*pic)[i];
            // The extra 0.5 gives a silent column, where both ends would coincide, a short mark on
            // the centre line.
            p.line({x, mid - span * (hi / R) * 0.5f}, {x, mid - span * (lo / R) * 0.5f + 0.5f}, {1.5f, wave});
        }
    // Only the name is drawn through this clip, since a long one could run out of the cell.
    const gui::Painter clip = p.with_clip(F.shrink(4));
    const studio::Canvas cc{clip, ctx, th};
    studio::text(cc, {F.min.x + 7, F.min.y + 9}, {HAlign::Left, VAlign::Top}, pad_name(pad), "proportional", 10.5f,
                 pad.mute ? theme::rgba(0x787878) : theme::rgba(0xE4E4E4));
    const studio::Canvas cv{p, ctx, th};
    studio::text(cv, {F.min.x + 7, F.max.y - 5}, {HAlign::Left, VAlign::Bottom}, text::note(note), "monospace", 8, theme::rgba(0x8C8C8C));
    // Mute takes precedence over choke: a muted pad in choke group 2 shows MUTED, an unmuted one
    // C2, and choke 0 shows nothing.
    const std::string state = pad.mute ? std::string("MUTED") : pad.choke ? "C" + std::to_string(int(pad.choke)) : std::string();
    if (!state.empty())
        studio::text(cv, {F.max.x - 7, F.max.y - 5}, {HAlign::Right, VAlign::Bottom}, state, "monospace", 8, skin::lerp(c, white, 0.4f));
}

}  // namespace briskbeat_ui
