// The instrument editors on the CPU side, without a window: one frame of the
// Ferrovox editor on its SYNTH, MOD (also with a matrix row's target list
// open), PEDALS and SCOPE pages (the scope ring
// full of the chord), of Plyra with a sample and of
// Padmora's 16- and 64-pad grids, each while a chord of sixteen notes holds
// (the engine's held-note bits and hit stamps set as the audio thread
// leaves them, so the pads light and fade as they do while playing); of the
// Briskbeat editor while its sequencer plays with the song; the two
// illustrated scenes, Ringmoss's club with its stage and Skyrell's night,
// while a chord plays on the engine that fills their display slots; and the
// four Brisk editors with their display tables as a playing engine leaves
// them (six strings, sixteen keys and the pedal, a sounding wind).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "project_setup.hpp"
#include "app/app.hpp"
#include "gui_frame.hpp"
#include "instruments/brisk_air/params.hpp"
#include "instruments/brisk_air/voice.hpp"
#include "instruments/brisk_keys/params.hpp"
#include "instruments/brisk_keys/voice.hpp"
#include "instruments/brisk_strings/bass_params.hpp"
#include "instruments/brisk_strings/guitar_params.hpp"
#include "instruments/briskbeat/presets.hpp"
#include "instruments/common/registry.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/padmora/params.hpp"
#include "instruments/plyra/params.hpp"
#include "instruments/ringmoss/factory.hpp"
#include "instruments/skyrell/params.hpp"
#include "quiet_app.hpp"
#include "ui/instruments/panel.hpp"
#include "ui/instruments/ringmoss/ringmoss.hpp"
#include "ui/instruments/skyrell/skyrell.hpp"

namespace {

// A second of a decaying tone as a project source.
std::uint64_t tone(model::Project& p, const char* name) {
    std::vector<float> s(48000);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = float(std::exp(-3.0 * double(i) / 48000) * std::sin(0.06 * double(i)));
    return p.add_source("", std::make_shared<const model::Audio>(model::Audio::make(name, {std::move(s)})));
}

// Notes 48 to 63 held, each hit a little after the one before.
void hold_chord(app::App& a) {
    a.shared->rendered.store(48000);
    for (std::uint64_t n = 48; n < 64; ++n) {
        a.shared->held[n / 64].fetch_or(1ull << (n % 64));
        a.shared->note_stamps[n].store(48000 - 200 * (64 - n));
    }
}

// The scope ring full of sixteen sines, as the audio thread leaves it while the chord plays.
void fill_scope(app::App& a) {
    std::vector<float> s(engine::ScopeRing::SIZE);
    for (std::size_t i = 0; i < s.size(); ++i)
        for (int n = 48; n < 64; ++n) s[i] += 0.05f * float(std::sin(2 * M_PI * 440 * std::pow(2.0, (n - 69) / 12.0) * double(i) / 48000));
    a.shared->scope.append(s.data(), s.data(), s.size());
}

void panel_frame(benchmark::State& st, instrument::Instrument inst, std::uint8_t page = 0) {
    app::App a(benchapp::quiet());
    const std::uint64_t track = setup::project(a).add_instrument_track(std::move(inst));
    a.selected_track = track;
    hold_chord(a);
    fill_scope(a);
    benchgui::Frames f;
    f.ctx.data<std::uint8_t>(gui::Id::root().with("ferrovox-page").with(track)) = page;
    f.time(st, [&](gui::Ui& ui) { instrument_ui::instrument_panel(a, ui, track); }, 4);
}

void ferrovox_synth_page_frame(benchmark::State& st) { panel_frame(st, instrument::Instrument::of(synth::SynthParams::defaults())); }
void ferrovox_mod_page_frame(benchmark::State& st) { panel_frame(st, instrument::Instrument::of(synth::SynthParams::defaults()), 6); }
void ferrovox_pedals_page_frame(benchmark::State& st) { panel_frame(st, instrument::Instrument::of(synth::SynthParams::defaults()), 2); }
void ferrovox_scope_page_frame(benchmark::State& st) { panel_frame(st, instrument::Instrument::of(synth::SynthParams::defaults()), 8); }
BENCHMARK(ferrovox_synth_page_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(ferrovox_scope_page_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(ferrovox_mod_page_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(ferrovox_pedals_page_frame)->Unit(benchmark::kMicrosecond);

// The MOD page with the first matrix row's target drop-down open: its
// thirty-two targets under five headings on the popup layer, scrolling.
void ferrovox_mod_target_list_frame(benchmark::State& st) {
    app::App a(benchapp::quiet());
    const std::uint64_t track = setup::project(a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    a.selected_track = track;
    benchgui::Frames f;
    f.ctx.data<std::uint8_t>(gui::Id::root().with("ferrovox-page").with(track)) = 6;
    const auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(a, ui, track); };
    // the target chooser is the first control 118 x 18 points; a click opens its list
    std::vector<gui::Context::Interaction> seen;
    f.ctx.interactions = &seen;
    f.one(draw);
    f.ctx.interactions = nullptr;
    const auto face = std::find_if(seen.begin(), seen.end(), [](const auto& i) {
        return std::abs(i.rect.width() - 118) < 0.5f && std::abs(i.rect.height() - 18) < 0.5f;
    });
    if (face == seen.end()) {
        st.SkipWithError("no target chooser on the MOD page");
        return;
    }
    f.in.pointer = face->rect.center();
    if (!f.click_opens_popup(draw)) {
        st.SkipWithError("the target list did not open");
        return;
    }
    f.time(st, draw, 4);
    if (!f.ctx.any_popup()) st.SkipWithError("the target list closed while timed");
}
BENCHMARK(ferrovox_mod_target_list_frame)->Unit(benchmark::kMicrosecond);

void plyra_frame(benchmark::State& st) {
    sampler::SamplerParams p;
    app::App a(benchapp::quiet());
    p.source = tone(setup::project(a), "Tone");
    p.loop_on = true;
    const std::uint64_t track = setup::project(a).add_instrument_track(instrument::Instrument::of(p));
    hold_chord(a);
    benchgui::Frames f;
    f.time(st, [&](gui::Ui& ui) { instrument_ui::instrument_panel(a, ui, track); }, 4);
}
BENCHMARK(plyra_frame)->Unit(benchmark::kMicrosecond);

void padmora_frame(benchmark::State& st) {
    app::App a(benchapp::quiet());
    sampler::KitParams kit = sampler::KitParams::defaults();
    kit.view = std::uint8_t(st.range(0));
    kit.base_note = 32;
    for (std::size_t n = 32; n < 96; ++n) {
        kit.pads[n].source = tone(setup::project(a), "Hit");
        kit.pads[n].name = "Hit " + std::to_string(n);
    }
    const std::uint64_t track = setup::project(a).add_instrument_track(instrument::Instrument::of(kit));
    hold_chord(a);
    benchgui::Frames f;
    f.time(st, [&](gui::Ui& ui) { instrument_ui::instrument_panel(a, ui, track); }, 4);
}
BENCHMARK(padmora_frame)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

// The Brisk editors while their engines play: every string sounding, keys
// 48 to 63 held with the pedal down, the wind's tube moving.
void brisk_frame(benchmark::State& st, const char* kind) {
    for (std::size_t k = 0; k < 6; ++k) briskguitar::SHOWN[k].store(briskguitar::pack_shown(std::int32_t(2 * k), k == 5, 0.3f));
    for (std::size_t k = 0; k < 5; ++k) briskbass::SHOWN[k].store(briskbass::pack_shown(std::int32_t(3 * k), 0.5f));
    for (std::size_t n = 48; n < 64; ++n) briskkeys::SHOWN[n].store(std::uint16_t(briskkeys::light_held | (n * 4)));
    briskkeys::PEDAL.store(1);
    briskair::SHOWN.note.store(72);
    briskair::SHOWN.breath.store(0.6f);
    briskair::SHOWN.level.store(0.3f);
    for (std::size_t i = 0; i < briskair::wave_points; ++i) briskair::SHOWN.wave[i].store(float(std::sin(0.4 * double(i))));
    app::App a(benchapp::quiet());
    const std::uint64_t track = setup::project(a).add_instrument_track(instrument::find_kind(kind)->ops->new_track());
    benchgui::Frames f;
    f.time(st, [&](gui::Ui& ui) { instrument_ui::instrument_panel(a, ui, track); }, 4);
}
void briskguitar_frame(benchmark::State& st) { brisk_frame(st, "BriskGuitar"); }
void briskbass_frame(benchmark::State& st) { brisk_frame(st, "BriskBass"); }
void briskkeys_frame(benchmark::State& st) { brisk_frame(st, "BriskKeys"); }
void briskair_frame(benchmark::State& st) { brisk_frame(st, "BriskAir"); }
BENCHMARK(briskguitar_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(briskbass_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(briskkeys_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(briskair_frame)->Unit(benchmark::kMicrosecond);
// The new-track kit with its sequencer on, the song playing half a bar in
// (its hits light the pads, the grid shows the cursor) and notes 48..63
// played to the track.
void briskbeat_frame(benchmark::State& st) {
    app::App a(benchapp::quiet());
    briskbeat::BriskParams kit = briskbeat_presets::new_track_kit();
    kit.seq.on = true;
    const std::uint64_t track = setup::project(a).add_instrument_track(instrument::Instrument::of(std::move(kit)));
    hold_chord(a);
    a.shared->playing.store(true);
    a.shared->position.store(48000);
    benchgui::Frames f({1480, 1200});
    f.time(st, [&](gui::Ui& ui) { instrument_ui::instrument_panel(a, ui, track); }, 4);
}
BENCHMARK(briskbeat_frame)->Unit(benchmark::kMicrosecond);

}  // namespace

// The scenes while five notes sound with HYPE, the gate, lasers and snow up.
void ringmoss_stage_frame(benchmark::State& st) {
    app::App a(benchapp::quiet());
    ringmoss::RingmossParams p = ringmoss::first();
    p.hype = 1;
    p.gate = 0.6f;
    p.arp = 1;
    const std::uint64_t track = setup::project(a).add_instrument_track(instrument::Instrument::of(p));
    ringmoss_ui::play_chord(p, {48, 60, 64, 67, 72}, 1.0);
    benchgui::Frames f;
    f.time(st, [&](gui::Ui& ui) { instrument_ui::instrument_panel(a, ui, track); }, 4);
}
BENCHMARK(ringmoss_stage_frame)->Unit(benchmark::kMicrosecond);

void skyrell_night_frame(benchmark::State& st) {
    app::App a(benchapp::quiet());
    skyrell::SkyrellParams p = skyrell::first();
    p.wind = 1;
    p.sparkle = 1;
    const std::uint64_t track = setup::project(a).add_instrument_track(instrument::Instrument::of(p));
    skyrell_ui::play_chord(p, {36, 45, 52, 57, 64, 69, 76, 81}, 2.0);
    benchgui::Frames f;
    f.time(st, [&](gui::Ui& ui) { instrument_ui::instrument_panel(a, ui, track); }, 4);
}
BENCHMARK(skyrell_night_frame)->Unit(benchmark::kMicrosecond);
