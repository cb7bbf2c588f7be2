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


}  // namespace

bool shift_keys_lit(int n, int pitch_class) { return pitch_class == 0 || pitch_class == ((n % 12) + 12) % 12; }

bool in_scale(std::uint16_t classes, int key, int pitch_class) { return classes >> (((pitch_class - key) % 12 + 12) % 12) & 1; }

std::string retune_text(float v) { return v < 1.0f ? std::string("snap") : text_of("%.0f ms", v); }
std::string gate_text(float v) { return v <= -90.0f ? std::string("Off") : text_of("%.0f dB", v); }
std::string mic_text(float v) {
    if (v < 0.15f) return "on-axis";
    if (v > 0.85f) return "off-axis";
    return text_of("%.0f%%", double(v * 100.0f));
}

double tone_stack_gain(float bass, float mid, float treble, float presence, double f) {
    const double low = 1.0 / std::sqrt(1.0 + (f / 200.0) * (f / 200.0));
    const double bell = std::exp(-1.4 * std::log(f / 700.0) * std::log(f / 700.0));
    const double high = 1.0 - 1.0 / std::sqrt(1.0 + (f / 2500.0) * (f / 2500.0));
    const double pres = 1.0 - 1.0 / std::sqrt(1.0 + std::pow(f / 5000.0, 4.0));
    const double db = 18.0 * (bass - 0.5) * low + 14.0 * (mid - 0.5) * bell + 16.0 * (treble - 0.5) * high +
                      10.0 * (presence - 0.4) * pres;
    return std::pow(10.0, db / 20.0);
}

double shift_latency_ms(fx_pitch::PitchQuality q) {
    switch (q) {
        case fx_pitch::PitchQuality::Fast: return 19.7;
        case fx_pitch::PitchQuality::Vocal: return 32.3;
        default: return 42.7;
    }
}

namespace {
// Whole semitones, halves away from zero.
float whole(float v) { return std::round(v); }
}  // namespace

void pitch_editor(gui::Ui& ui, Panel& p) {
    fx_pitch::PitchParams* e = p.fx.get<fx_pitch::PitchParams>();
    if (!e) return;
    static constexpr std::array<fx_pitch::PitchQuality, 3> QUALITIES{fx_pitch::PitchQuality::Fast, fx_pitch::PitchQuality::Vocal,
                                                                   fx_pitch::PitchQuality::High};
    static constexpr std::array<const char*, 3> QUALITY_TEXT{"Fast \u00B7 lowest latency", "Vocal \u00B7 one voice",
                                                             "High \u00B7 chords, mixes"};
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "SHIFT", PIT_PITCH, 352, 178, [&](gui::Ui& head, gui::Ui& b) {
                const bool can_keep = e->quality != fx_pitch::PitchQuality::Fast;
                if (device::toggle(head, device::key(p.insert, "fmt"), e->formant, "Keep formants", PIT_PITCH, can_keep))
                    clicked(p);
                const float W = b.available().x;
                bool pick = false;
                device::segmented(b, device::key(p.insert, "qsh"), e->quality,
                                  std::span<const fx_pitch::PitchQuality>(QUALITIES),
                                  [](fx_pitch::PitchQuality q) { return QUALITY_TEXT[std::size_t(q)]; }, nullptr, PIT_PITCH, W,
                                  pick);
                if (pick) clicked(p);
                const int n = int(whole(e->semitones + e->cents / 100.0f));
                octave_keys(b, PIT_PITCH, [n](int pc) { return shift_keys_lit(n, pc); }, true, W, 34);
                float semis = e->semitones;
                device::dials(b, device::key(p.insert, "sh"), PIT_PITCH, p.changed, p.finished,
                              {{"Semitones", semis, device::fmt::whole_signed_st, -24, 24, 12, false},
                               {"Fine", e->cents, device::fmt::signed_cents, -100, 100, 0, false},
                               {"Mix", e->mix, device::fmt::percent, 0, 1, 1, false}});
                e->semitones = whole(semis);
            });
            device::module(row, "ABOUT", PIT_OUT, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                device::caption(b, text_of("Latency about %.0f ms at 48 kHz: the dry is delayed to match.",
                                           shift_latency_ms(e->quality)));
                device::caption(b, "Fast suits drums and effects; Vocal a single voice or instrument; High holds chords and "
                                   "whole mixes together.");
            });
        });
    });
}

void tune_editor(gui::Ui& ui, Panel& p) {
    fx_pitch::TuneParams* e = p.fx.get<fx_pitch::TuneParams>();
    if (!e) return;
    static constexpr std::array<fx_pitch::VoiceRange, 4> RANGES{fx_pitch::VoiceRange::Bass, fx_pitch::VoiceRange::Low,
                                                               fx_pitch::VoiceRange::Mid, fx_pitch::VoiceRange::High};
    static constexpr std::array<const char*, 12> NOTES{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "TUNE", PIT_TUNE, 352, 178, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "fmt"), e->formant, "Keep formants", PIT_TUNE)) clicked(p);
                const float W = b.available().x;
                b.horizontal([&](gui::Ui& r) {
                    std::int32_t key = e->key % 12;
                    if (device::stepper(r, device::key(p.insert, "tkey"), key, 0, 11,
                                        [](std::int32_t n) { return std::string(NOTES[std::size_t(n)]); }, 56)) {
                        e->key = std::uint8_t(key);
                        clicked(p);
                    }
                    std::int32_t scale = std::clamp<std::int32_t>(std::int32_t(e->scale), 0, std::int32_t(fx_pitch::scale_count) - 1);
                    if (device::stepper(r, device::key(p.insert, "tscale"), scale, 0, std::int32_t(fx_pitch::scale_count) - 1,
                                        [](std::int32_t n) { return std::string(fx_pitch::scale_labels[std::size_t(n)]); },
                                        150)) {
                        e->scale = fx_pitch::Scale(scale);
                        clicked(p);
                    }
                });
                const std::uint16_t classes = fx_pitch::scale_classes(e->scale);
                const int key = e->key % 12;
                octave_keys(b, PIT_TUNE, [&](int pc) { return in_scale(classes, key, pc); }, true, W, 34);
                device::dials(b, device::key(p.insert, "t"), PIT_TUNE, p.changed, p.finished,
                              {{"Retune", e->retune_ms, retune_text, 0, 400, 20, false},
                               {"Humanize", e->humanize, device::fmt::percent, 0, 1, 0.25f, false},
                               {"Mix", e->mix, device::fmt::percent, 0, 1, 1, false}});
            });
            device::module(row, "VOICE", PIT_OUT, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                bool pick = false;
                device::segmented(b, device::key(p.insert, "rng"), e->range, std::span<const fx_pitch::VoiceRange>(RANGES),
                                  [](fx_pitch::VoiceRange v) { return fx_pitch::voice_range_names[std::size_t(v)]; }, nullptr,
                                  PIT_OUT, b.available().x, pick);
                if (pick) clicked(p);
                device::caption(b, "The lowest note expected: lower ranges need more latency (14-41 ms)");
                device::dials(b, device::key(p.insert, "v"), PIT_OUT, p.changed, p.finished,
                              {device::row_dial("A4", e->ref_hz, device::fmt::hz1, kind_rows("Tune"), "ref_hz", 440),
                               device::row_dial("Threshold", e->threshold_db, [](float v) { return text_of("%.0f dB", v); },
                                                kind_rows("Tune"), "threshold_db", -50)});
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
            device::module(row, "AMP", PIT_AMP, 352, 178, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "bright"), e->bright, "Bright", PIT_AMP)) clicked(p);
                const float W = b.available().x;
                bool pick = false;
                device::segmented(b, device::key(p.insert, "model"), e->model, std::span<const fx_amp::AmpModel>(MODELS),
                                  [](fx_amp::AmpModel m) { return fx_amp::amp_model_names[std::size_t(m)]; }, nullptr, PIT_AMP,
                                  W, pick);
                if (pick) clicked(p);
                response(b, PIT_AMP,
                         [&](double f) { return tone_stack_gain(e->bass, e->mid, e->treble, e->presence, f); }, "tone stack",
                         W, 40);
                device::dials(b, device::key(p.insert, "amp"), PIT_AMP, p.changed, p.finished,
                              {{"Gain", e->gain, device::fmt::percent, 0, 1, 0.5f, false},
                               {"Bass", e->bass, device::fmt::percent, 0, 1, 0.5f, false},
                               {"Mid", e->mid, device::fmt::percent, 0, 1, 0.5f, false},
                               {"Treble", e->treble, device::fmt::percent, 0, 1, 0.5f, false},
                               {"Presence", e->presence, device::fmt::percent, 0, 1, 0.5f, false},
                               {"Master", e->master, device::fmt::percent, 0, 1, 0.5f, false}});
            });
            device::module(row, "CABINET", PIT_OUT, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                const float W = b.available().x;
                std::int32_t cab = std::int32_t(e->cab);
                if (device::stepper(b, device::key(p.insert, "cab"), cab, 0, std::int32_t(fx_amp::cab_labels.size()) - 1,
                                    [](std::int32_t n) { return std::string(fx_amp::cab_labels[std::size_t(n)]); }, W - 4)) {
                    e->cab = fx_amp::Cab(cab);
                    clicked(p);
                }
                bool pick = false;
                device::segmented(b, device::key(p.insert, "st"), e->stereo, std::span<const fx_amp::AmpStereo>(STEREO),
                                  [](fx_amp::AmpStereo s) { return fx_amp::amp_stereo_names[std::size_t(s)]; }, nullptr, PIT_OUT,
                                  W, pick);
                if (pick) clicked(p);
                const device::Dial gate{"Gate", e->gate_db, gate_text, -100, -20, -72, false};
                const device::Dial level{"Level", e->level_db, device::fmt::signed_db, -24, 12, 0, false};
                if (e->cab == fx_amp::Cab::Off) {
                    device::dials(b, device::key(p.insert, "cab"), PIT_OUT, p.changed, p.finished, {gate, level});
                } else {
                    device::dials(b, device::key(p.insert, "cab"), PIT_OUT, p.changed, p.finished,
                                  {{"Mic", e->mic, mic_text, 0, 1, 0.3f, false}, gate, level});
                }
            });
        });
    });
}

}  // namespace fxui
