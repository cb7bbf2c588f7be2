// The pitch and amp editors: the pitch shifter (the interval and how it is
// made), pitch correction (key, scale and the voice it listens for) and the
// guitar amp (model, tone stack, cabinet).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "fx/amp/amp.hpp"
#include "fx/insert.hpp"
#include "fx/pitch/pitch.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

constexpr gui::Rgba PIT_PITCH{0x78, 0xC8, 0xFF, 255};
constexpr gui::Rgba PIT_TUNE{0x78, 0xC8, 0xFF, 255};
constexpr gui::Rgba PIT_AMP{0xFF, 0x96, 0x46, 255};
constexpr gui::Rgba PIT_OUT{70, 210, 240, 255};


// A row of twelve cells, one per pitch class from the key, lit where `classes` has its bit.
void scale_keys(gui::Ui& b, std::uint16_t classes, std::uint8_t key, gui::Rgba accent, float width) {
    static constexpr std::array<const char*, 12> NAMES{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const device::Screen s = device::screen(b, width, 34);
    const gui::Rect r = s.rect.shrink(3);
    const gui::Painter pp = b.painter().with_clip(s.rect);
    const studio::Canvas cv{pp, b.ctx(), device::plain_theme()};
    const gui::Rgba lit = skin::ON ? skin::current().screen : accent;
    const float cell = r.width() / 12;
    for (int pc = 0; pc < 12; ++pc) {
        const int above = (pc - key % 12 + 12) % 12;
        const bool on = classes >> above & 1;
        const gui::Rect c{{r.min.x + cell * float(pc) + 1, r.min.y}, {r.min.x + cell * float(pc + 1) - 1, r.max.y}};
        if (on) pp.rect_filled(c, gui::Corners::same(2), above == 0 ? lit : skin::alpha(lit, 110));
        else pp.rect_stroke(c, gui::Corners::same(2), {1.0f, device::shade(60)});
        studio::text(cv, c.center(), {studio::HAlign::Center, studio::VAlign::Center}, NAMES[std::size_t(pc)],
                     "proportional", 9, on ? device::shade(20) : device::dim_text());
    }
}

}  // namespace

void pitch_editor(gui::Ui& ui, Panel& p) {
    fx_pitch::PitchParams* e = p.fx.get<fx_pitch::PitchParams>();
    if (!e) return;
    static constexpr std::array<fx_pitch::PitchQuality, 3> QUALITIES{fx_pitch::PitchQuality::Fast, fx_pitch::PitchQuality::Vocal,
                                                                   fx_pitch::PitchQuality::High};
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "SHIFT", PIT_PITCH, 352, 178, [&](gui::Ui&, gui::Ui& b) {
                const double ratio = std::exp2((double(e->semitones) + double(e->cents) / 100.0) / 12.0);
                // the input (faint) against the shifted output over the same time
                sweep(b, PIT_PITCH, 336, 46, 2.0, [&](double t) { return 0.5 + 0.42 * std::sin(2 * PI * ratio * t); });
                note(b, text_of("ratio %.3f", ratio) + text_of("  \u00B7  440 Hz becomes %.1f Hz", 440.0 * ratio), 336, 10.5f, true);
                knobs(b, p, "iv", PIT_PITCH,
                      {{"Semitones", 0, [](float v) { return text_of("%+.0f st", std::round(v)); }},
                       {"Fine", 0, device::fmt::signed_cents}});
            });
            device::module(row, "ABOUT", PIT_OUT, 256, 178, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "formant"), e->formant, "Formant", PIT_OUT)) clicked(p);
                bool pick = false;
                device::segmented(b, device::key(p.insert, "quality"), e->quality,
                                  std::span<const fx_pitch::PitchQuality>(QUALITIES),
                                  [](fx_pitch::PitchQuality q) { return fx_pitch::pitch_quality_names[std::size_t(q)]; },
                                  nullptr, PIT_OUT, 240, pick);
                if (pick) clicked(p);
                knobs(b, p, "out", PIT_OUT, {{"Mix"}});
            });
        });
    });
}

void tune_editor(gui::Ui& ui, Panel& p) {
    fx_pitch::TuneParams* e = p.fx.get<fx_pitch::TuneParams>();
    if (!e) return;
    static constexpr std::array<fx_pitch::VoiceRange, 4> RANGES{fx_pitch::VoiceRange::Bass, fx_pitch::VoiceRange::Low,
                                                               fx_pitch::VoiceRange::Mid, fx_pitch::VoiceRange::High};
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "TUNE", PIT_TUNE, 400, 178, [&](gui::Ui&, gui::Ui& b) {
                b.horizontal([&](gui::Ui& r) {
                    std::int32_t key = e->key % 12;
                    if (device::stepper(r, device::key(p.insert, "key"), key, 0, 11,
                                        [](std::int32_t n) {
                                            static constexpr std::array<const char*, 12> K{
                                                "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
                                            return std::string("Key ") + K[std::size_t(n)];
                                        },
                                        100)) {
                        e->key = std::uint8_t(key);
                        clicked(p);
                    }
                    std::int32_t scale = std::int32_t(e->scale);
                    if (device::stepper(r, device::key(p.insert, "scale"), scale, 0, std::int32_t(fx_pitch::scale_count) - 1,
                                        [](std::int32_t n) { return std::string(fx_pitch::scale_labels[std::size_t(n)]); },
                                        170)) {
                        e->scale = fx_pitch::Scale(scale);
                        clicked(p);
                    }
                });
                scale_keys(b, fx_pitch::scale_classes(e->scale), e->key, PIT_TUNE, 384);
                knobs(b, p, "sc", PIT_TUNE,
                      {{"Retune", 0, [](float v) { return v <= 0.5f ? std::string("instant") : fmt::ms(v); }},
                       {"Humanize"},
                       {"A4", 0, device::fmt::hz1}});
            });
            device::module(row, "VOICE", PIT_OUT, 320, 178, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "formant"), e->formant, "Formant", PIT_OUT)) clicked(p);
                bool pick = false;
                device::segmented(b, device::key(p.insert, "range"), e->range, std::span<const fx_pitch::VoiceRange>(RANGES),
                                  [](fx_pitch::VoiceRange v) { return fx_pitch::voice_range_names[std::size_t(v)]; }, nullptr,
                                  PIT_OUT, 304, pick);
                if (pick) clicked(p);
                device::dials(b, device::key(p.insert, "voice"), PIT_OUT, p.changed, p.finished,
                              {{"Gate", e->threshold_db, fmt::db, -80, -20, -50, false}});
                knobs(b, p, "out", PIT_OUT, {{"Mix"}});
            });
        });
    });
}

void amp_editor(gui::Ui& ui, Panel& p) {
    fx_amp::AmpParams* e = p.fx.get<fx_amp::AmpParams>();
    if (!e) return;
    static constexpr std::array<fx_amp::AmpModel, 5> MODELS{fx_amp::AmpModel::Clean, fx_amp::AmpModel::Crunch,
                                                           fx_amp::AmpModel::Lead, fx_amp::AmpModel::Modern,
                                                           fx_amp::AmpModel::Bass};
    static constexpr std::array<fx_amp::AmpStereo, 3> STEREO{fx_amp::AmpStereo::Mono, fx_amp::AmpStereo::Stereo,
                                                            fx_amp::AmpStereo::Double};
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "AMP", PIT_AMP, 460, 178, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "bright"), e->bright, "Bright", PIT_AMP)) clicked(p);
                bool pick = false;
                device::segmented(b, device::key(p.insert, "model"), e->model, std::span<const fx_amp::AmpModel>(MODELS),
                                  [](fx_amp::AmpModel m) { return fx_amp::amp_model_names[std::size_t(m)]; }, nullptr, PIT_AMP,
                                  444, pick);
                if (pick) clicked(p);
                // a sine through the preamp's drive: rounder and flatter as the gain rises
                const double k = 0.5 + 12.0 * double(e->gain) * double(e->gain);
                sweep(b, PIT_AMP, 444, 40, 2.0, [&](double t) {
                    return 0.5 + 0.45 * std::tanh(k * std::sin(PI * t)) / std::tanh(k);
                });
                knobs(b, p, "amp", PIT_AMP, {{"Gain"}, {"Bass"}, {"Mid"}, {"Treble"}, {"Presence"}, {"Master"}});
            });
            device::module(row, "CABINET", PIT_OUT, 300, 178, [&](gui::Ui&, gui::Ui& b) {
                std::int32_t cab = std::int32_t(e->cab);
                if (device::stepper(b, device::key(p.insert, "cab"), cab, 0, std::int32_t(fx_amp::cab_labels.size()) - 1,
                                    [](std::int32_t n) { return std::string(fx_amp::cab_labels[std::size_t(n)]); }, 160)) {
                    e->cab = fx_amp::Cab(cab);
                    clicked(p);
                }
                bool pick = false;
                device::segmented(b, device::key(p.insert, "stereo"), e->stereo, std::span<const fx_amp::AmpStereo>(STEREO),
                                  [](fx_amp::AmpStereo s) { return fx_amp::amp_stereo_names[std::size_t(s)]; }, nullptr, PIT_OUT,
                                  284, pick);
                if (pick) clicked(p);
                knobs(b, p, "cab-k", PIT_OUT,
                      {{"Mic", 0, [](float v) { return v < 0.5f ? text_of("close %.0f%%", 100.0 - v * 200.0) : text_of("off-axis %.0f%%", v * 200.0 - 100.0); }},
                       {"Gate", 0, [](float v) { return v <= -90.0f ? std::string("off") : fmt::db(v); }},
                       {"Level", 0, fmt::db}});
            });
        });
    });
}

}  // namespace fxui
