// The real-time rule, checked: thousands of device buffers of a busy project
// (plan swaps, live notes, sends, buses, delay compensation, automation,
// inserts being replaced, MIDI effects, metronome, recording, preview,
// monitoring and capture) render without a single allocation, free or
// blocking lock on the rendering thread. Each kind of forbidden call, planted
// in an insert, is seen by the count.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>
#include <pthread.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include "alloc_counter.hpp"
#include "kestrin/state.hpp"
#include "quiet_logs.hpp"
#include "virus_rom.hpp"
#include "au/au.hpp"
#include "base/tempo.hpp"
#include "engine/engine.hpp"
#include "engine/engine_fixture.hpp"
#include "engine/offline.hpp"
#include "engine/pool.hpp"
#include "fx/delay/echo.hpp"
#include "fx/modulation/mod.hpp"
#include "fx/glimmerloom/params.hpp"
#include "fx/amp/amp.hpp"
#include "fx/dynamics/multiband.hpp"
#include "fx/dynamics/opto.hpp"
#include "fx/eq/passive.hpp"
#include "fx/pitch/pitch.hpp"
#include "fx/eq/plushen.hpp"
#include "fx/space/insert.hpp"
#include "fx/delay/tape.hpp"
#include "instruments/brisk_air/presets.hpp"
#include "instruments/briskbeat/voice.hpp"
#include "instruments/ringmoss/factory.hpp"
#include "instruments/skyrell/params.hpp"
#include "instruments/tutora/tutora_files.hpp"
#include "json/codec.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {

struct Tone final : instrument::InstState {
    std::size_t events = 0;
    void process(const instrument::Instrument&, const instrument::AudioTable&, const midi::EvList& ev,
                 std::optional<instrument::Pair>, const instrument::Context&, float* l, float* r, std::size_t n,
                 float, double) override {
        events += ev.size();
        for (std::size_t i = 0; i < n; ++i) {
            l[i] += 0.01f;
            r[i] -= 0.01f;
        }
    }
    Kind kind() const override { return Kind::Other; }
};

struct Half final : insert::FxState {
    const char* kind() const override { return "Gain"; }
    void process(const insert::Fx&, float* l, float* r, std::size_t n, float, double) override {
        for (std::size_t i = 0; i < n; ++i) {
            l[i] *= 0.5f;
            r[i] *= 0.5f;
        }
    }
};

struct Transpose final : midifx::MidiFxState {
    void run(const midifx::MidiFx&, const midifx::BlockTime&, midi::EvList& ev, bool bypassed) override {
        if (bypassed) return;
        for (auto& e : ev)
            if (e.kind == midi::NOTE_ON || e.kind == midi::NOTE_OFF) e.d1 = static_cast<std::uint8_t>((e.d1 + 12) % 128);
    }
};

// Keeps the compiler from removing an allocation whose result goes unused.
void keep(void* p) { asm volatile("" : : "g"(p) : "memory"); }

// An insert that makes one planted call per block.
struct Planted final : insert::FxState {
    std::function<void()> call;
    explicit Planted(std::function<void()> c) : call(std::move(c)) {}
    const char* kind() const override { return "Gain"; }
    void process(const insert::Fx&, float*, float*, std::size_t, float, double) override { call(); }
};

// The Plushen, Doriv, multiband, passive EQ and tape inserts, in a mode
// chosen by `round`: resolutions, stereo modes, detector laws, hum, solos,
// models and speeds all change from round to round.
template <class T>
insert::Fx fx_of(const char* kind, const T& rec) {
    std::string text;
    json::write_document(text, rec, false);
    insert::Fx fx;
    EXPECT_EQ(json::read_document(std::string("{\"") + kind + "\":" + text + "}", fx), "");
    return fx;
}

// The amp, pitch shifter and pitch correction in a mode chosen by `round`:
// models, cabinets, stereo modes, engines, formants, voice ranges and scales
// all change from round to round on the running states.
std::vector<insert::Fx> pitch_amp_fx(int round) {
    fx_amp::AmpParams amp;
    amp.model = static_cast<fx_amp::AmpModel>(round % 5);
    amp.cab = static_cast<fx_amp::Cab>(round % 6);
    amp.stereo = static_cast<fx_amp::AmpStereo>(round / 2 % 3);
    amp.gate_db = round % 4 == 1 ? -20.0f : -72.0f;
    fx_pitch::PitchParams pitch;
    pitch.quality = static_cast<fx_pitch::PitchQuality>(round % 3);
    pitch.formant = round % 2 == 0;
    pitch.semitones = static_cast<float>(round % 25) - 12.0f;
    fx_pitch::TuneParams tune;
    tune.range = static_cast<fx_pitch::VoiceRange>(round % 4);
    tune.scale = static_cast<fx_pitch::Scale>(round % 14);
    tune.retune_ms = static_cast<float>(round % 3) * 40.0f;
    return {amp, pitch, tune};
}

std::vector<insert::Fx> master_fx(int round) {
    plushen::PlushenParams pl;
    pl.resolution = static_cast<plushen::PlushenResolution>(round % 3);
    pl.stereo = static_cast<plushen::PlushenStereo>(round / 3 % 2);
    pl.mode = static_cast<plushen::PlushenMode>(round % 2);
    pl.delta = round % 5 == 4;
    opto::OptoParams op;
    op.limit = round % 2;
    op.analog = static_cast<opto::Analog>(round % 3);
    op.peak = 40.0f + static_cast<float>(round % 7) * 8.0f;
    fx_master::MultibandParams mb;
    mb.bands[round % 4].ratio = 4.0f;
    mb.bands[(round + 1) % 4].solo = round % 3 == 0;
    mb.split_hz[0] = 100.0f + static_cast<float>(round % 5) * 30.0f;
    fx_master::PassiveEqParams pe;
    pe.model = static_cast<fx_master::PassiveModel>(round % 2);
    pe.low_boost = static_cast<float>(round % 4);
    pe.bands[round % 4].gain_db = 3.0f;
    pe.bands[round % 4].shelf = round % 3 == 1;
    fx_master::TapeParams tp;
    tp.speed = static_cast<fx_master::TapeSpeed>(round % 3);
    tp.hiss = round % 2 ? 0.3f : 0.0f;
    tp.bump = 0.5f + static_cast<float>(round % 4) * 0.3f;
    std::vector<insert::Fx> out{fx_of("Plushen", pl), fx_of("Opto", op), fx_of("Multiband", mb),
                                fx_of("Passive", pe), fx_of("Tape", tp)};
    for (insert::Fx& fx : pitch_amp_fx(round)) out.push_back(std::move(fx));
    return out;
}

// The delay and the modulation inserts, in a mode chosen by `round`:
// characters, ping-pong, freeze, sync, stage and voice counts, rotor speeds,
// dither and rate reduction all change from round to round.
std::vector<insert::Fx> mod_fx(int round) {
    echo::Echo e;
    e.mode = static_cast<echo::EchoMode>(round % 3);
    e.ping_pong = round % 2 == 1;
    e.freeze = round % 5 == 3;
    e.diffusion = round % 4 == 0 ? 0.0f : 0.5f;
    e.duck = round % 3 == 1 ? 0.7f : 0.0f;
    e.note = static_cast<echo::Note>(round % 6);
    fx_mod::PhaserParams ph;
    ph.stages = static_cast<std::uint8_t>(2 + round % 11);
    ph.sync = round % 2 == 0;
    ph.shape = static_cast<fx_mod::LfoShape>(round % 2);
    fx_mod::FlangerParams fl;
    fl.through_zero = round % 2 == 1;
    fx_mod::ChorusParams ch;
    ch.voices = static_cast<std::uint8_t>(round % 5);
    ch.sync = round % 3 == 0;
    fx_mod::EnsembleParams en;
    en.mono_input = round % 2 == 0;
    fx_mod::RotaryParams ro;
    ro.speed = static_cast<fx_mod::RotorSpeed>(round % 3);
    ro.drive = round % 2 ? 0.6f : 0.0f;
    ro.crossover_hz = 400.0f + static_cast<float>(round % 5) * 300.0f;
    fx_mod::CrusherParams cr;
    cr.dither = round % 2 == 1;
    cr.jitter = round % 3 == 2 ? 0.5f : 0.0f;
    cr.rate_hz = round % 4 == 0 ? 96000.0f : 4000.0f + static_cast<float>(round % 7) * 2000.0f;
    cr.tone = round % 2 ? 0.3f : 1.0f;
    return {e, ph, fl, ch, en, ro, cr};
}

struct alignas(64) Wide {
    float v[16];
};

// A lane on `track` for the parameter `info` names, from `from` at frame 0
// to `to` at frame 300000.
void add_lane(model::Project& p, std::uint64_t track, const params::Info& info, float from, float to) {
    automation::Lane lane;
    lane.id = p.take_id();
    lane.target = automation::Inst{info.id};
    lane.info = info;
    lane.points = {{0, from, 0.0f}, {300000, to, 0.0f}};
    p.track(track)->auto_.push_back(lane);
}

// A multisample program over every feature the player has, written once.
std::string tutora_program() {
    static const std::string path = [] {
        const auto d = tutora_rig::scratch("alloc");
        std::vector<std::int16_t> stereo;
        for (std::int16_t v : tutora_rig::tone16(220, 0.2, 0.5)) {
            stereo.push_back(v);
            stereo.push_back(static_cast<std::int16_t>(-v));
        }
        tutora_rig::write_wav(d / "st.wav", stereo, 2, 44100);
        tutora_rig::write_wav(d / "mono.wav", tutora_rig::tone16(330, 0.2, 0.3));
        tutora_rig::write_wav(d / "rel.wav", tutora_rig::tone16(500, 0.1, 0.1));
        tutora_rig::write_text(d / "all.sfz",
                               "<group> lokey=30 hikey=89 pitch_keycenter=60 loop_mode=loop_continuous loop_start=100 "
                               "loop_end=20000 ampeg_release=0.2 sw_lokey=24 sw_hikey=25\n"
                               "<region> sample=st.wav hivel=64 seq_length=2 seq_position=1 sw_last=24\n"
                               "<region> sample=mono.wav hivel=64 seq_length=2 seq_position=2 sw_last=24\n"
                               "<region> sample=st.wav lovel=65 cutoff=2000 resonance=6 sw_last=25 sw_default=24\n"
                               "<group> lokey=30 hikey=89 pitch_keycenter=60\n"
                               "<region> sample=rel.wav trigger=release rt_decay=3\n"
                               "<region> sample=mono.wav key=42 group=1 loop_mode=one_shot\n"
                               "<region> sample=mono.wav key=46 group=2 off_by=1 ampeg_attack=0.01\n");
        return (d / "all.sfz").string();
    }();
    return path;
}

model::Project busy(std::uint64_t& inst_track, std::uint64_t& insert_id) {
    model::Project p = model::Project::empty(48000);
    p.metronome = true;
    p.loop_on = true;
    p.loop_start = 48000;
    p.loop_end = 48000 * 6;
    std::uint64_t a = p.add_bus();
    std::uint64_t b = p.add_bus();
    p.bus(a)->ch.output = model::DestBus{b};
    std::uint64_t src = rig::source(p, {rig::sine(96000, 220.0, 0.2f), rig::sine(96000, 330.0, 0.2f)});
    for (int i = 0; i < 16; ++i) {
        std::uint64_t t = p.add_track();
        for (int k = 0; k < 4; ++k) {
            model::Clip& c = rig::clip(p, t, src, k * 100000 + i * 37);
            c.fade_in = 500;
            c.fade_out = 700;
            c.gain_db = -3.0f;
        }
        model::Track& tr = *p.track(t);
        tr.ch.pan = -1.0f + static_cast<float>(i) / 8.0f;
        model::SendSlot s;
        s.bus = (i % 2) ? a : b;
        s.level_db = -6.0f;
        s.pre_fader = i % 3 == 0;
        tr.ch.sends.push_back(s);
        if (i % 4 == 1) {  // channel EQs at work, some after the compressor
            tr.ch.eq.bands[0].on = true;
            tr.ch.eq.bands[3].db = 4.0f;
            tr.ch.eq.hq = i % 8 == 1;
            tr.ch.comp_first = i % 8 == 5;
        }
        if (i % 5 == 0) {
            tr.ch.comp.on = true;
            tr.ch.comp.lookahead_ms = 1.0f + static_cast<float>(i) * 0.1f;
        }
        if (i == 3) {
            automation::Lane lane;
            lane.id = p.take_id();
            lane.target = automation::Volume{};
            lane.points = {{0, 0.2f, 0.0f}, {200000, 0.9f, 0.0f}};
            tr.auto_.push_back(lane);
        }
    }
    model::SendSlot hw;
    hw.hw = model::HwOut{2, true};
    p.tracks[1].ch.sends.push_back(hw);
    p.tracks[2].listen = true;
    p.tracks[2].stereo_in = true;

    synth::SynthParams patch;
    patch.arp.on = true;  // the step arpeggiator on, with its own event lists
    inst_track = p.add_instrument_track(instrument::Instrument::of(patch));
    model::Track& it = *p.track(inst_track);
    it.arm = true;
    model::Clip mc;
    mc.start = 0;
    mc.len = 400000;
    mc.id = p.take_id();
    std::vector<midi::Note> notes;
    for (int k = 0; k < 400; ++k)
        notes.push_back({static_cast<std::uint8_t>(40 + k % 40), 100, k * 900, 600});
    mc.notes = std::make_shared<const std::vector<midi::Note>>(notes);
    mc.cc = {{0, 1, 0.0f}, {200000, 1, 1.0f}, {100, 128, 0.5f}};
    it.insert(mc, p.next_id);
    // Every MIDI effect kind in one chain, one of them switched off.
    midifx::NoteLength from;
    from.mode = midifx::LenMode::FromInput;
    from.gate = 1.5f;
    midifx::Random rnd;
    rnd.sign = midifx::RandSign::Bi;
    midifx::Velocity vel;
    vel.random = 20;
    it.midi_fx = {{true, midifx::MidiFx{midifx::Chord{}}}, {true, midifx::MidiFx{from}},
                  {true, midifx::MidiFx{midifx::Pitch{}}}, {true, midifx::MidiFx{rnd}},
                  {false, midifx::MidiFx{midifx::Scale{}}}, {true, midifx::MidiFx{vel}},
                  {true, midifx::MidiFx{midifx::Arp{}}}};
    // Lanes as recording leaves them while the song plays: a held value over
    // a dense run of points, and a pattern on the synthesizer.
    automation::Lane rec;
    rec.id = p.take_id();
    rec.target = automation::Pan{};
    for (int k = 0; k < 20000; ++k) rec.points.push_back({k * 800, 0.5f + 0.4f * std::sin(k * 0.01f), 0.0f});
    rec.held = 0.3f;
    p.tracks[4].auto_.push_back(rec);
    automation::Lane cut;
    cut.id = p.take_id();
    cut.target = automation::SynthCutoff{};
    automation::Pattern pat;
    pat.id = p.take_id();
    pat.len = 400000;
    pat.shape = automation::Shape::Random;
    pat.random = 0.5f;
    cut.patterns.push_back(pat);
    it.auto_.push_back(cut);

    insert::Insert ins;
    ins.id = insert_id = p.take_id();
    ins.fx = gain::GainParams{};
    p.bus(a)->ch.inserts.push_back(ins);
    // The EQ and compressor as inserts, with their real states.
    for (const char* text :
         {R"({"Comp":{"on":true,"threshold_db":-30,"ratio":4,"attack_ms":1,"release_ms":50,"makeup_db":0,"lookahead_ms":1,"mode":"Fet"}})",
          R"({"Eq":{"on":true,"bands":[{"kind":"Bell","on":true,"hz":900,"db":-5,"q":1,"slope":1}],"out_db":1}})",
          R"({"Limiter":{"gain_db":12,"ceiling_db":-1,"release_ms":120,"true_peak":true,"lookahead_ms":2}})",
          R"({"Nebulo":{"on":true,"mode":"Plate","mix":0.3}})",
          R"({"Gain":{"gain_db":-3,"pan":0.3,"width":1.5}})",
          R"({"Tuner":{"mute":false,"tuning":1}})"}) {
        insert::Insert d;
        d.id = p.take_id();
        EXPECT_EQ(json::read_document(text, d.fx), "");
        p.tracks[6].ch.inserts.push_back(d);
    }
    // Lanes driving fields of those effects: the gain's level and the EQ band's gain.
    for (const auto& [kind, id, lo, hi] : {std::tuple{"Gain", 0x8400u, -48.0f, 24.0f},
                                           std::tuple{"Eq", params::make_id(0x8202, 0), -24.0f, 24.0f}}) {
        std::uint64_t target = 0;
        for (const auto& d : p.tracks[6].ch.inserts)
            if (d.fx.kind() == kind) target = d.id;
        automation::Lane lane;
        lane.id = p.take_id();
        lane.target = automation::Fx{{target, id}};
        lane.info = params::Info{id, "lane", lo, hi};
        lane.points = {{0, 0.2f, 0.0f}, {300000, 0.8f, 0.0f}};
        p.tracks[6].auto_.push_back(lane);
    }
    for (insert::Fx& fx : master_fx(0)) {
        insert::Insert d;
        d.id = p.take_id();
        d.fx = std::move(fx);
        p.tracks[7].ch.inserts.push_back(d);
    }
    for (insert::Fx& fx : mod_fx(0)) {
        insert::Insert d;
        d.id = p.take_id();
        d.fx = std::move(fx);
        p.tracks[8].ch.inserts.push_back(d);
    }
    // Lanes driving the delay's feedback and the phaser's centre.
    for (const auto& [n, lo, hi] : {std::tuple{0u, 0.0f, 1.2f}, std::tuple{1u, 50.0f, 8000.0f}}) {
        automation::Lane lane;
        lane.id = p.take_id();
        lane.target = automation::Fx{{p.tracks[8].ch.inserts[n].id, 0}};
        lane.info = params::Info{0, "lane", lo, hi};
        lane.points = {{0, 0.1f, 0.0f}, {250000, 0.9f, 0.0f}};
        p.tracks[8].auto_.push_back(lane);
    }
    automation::Lane bypass;
    bypass.id = p.take_id();
    bypass.target = automation::Fx{{ins.id, params::bypass_number}};
    bypass.points = {{0, 0.0f, 0.0f}, {150000, 1.0f, 0.0f}};
    std::uint64_t at = p.add_track();
    p.track(at)->automates = model::NodeBus{a};
    p.track(at)->auto_.push_back(bypass);

    // The drum machine: every lane busy with ratchets and chances, pads sent
    // to both buses, one pad keying a compressor, a clip of notes and a lane
    // automating a pad's tune.
    briskbeat::BriskParams kit = briskbeat::BriskParams::defaults();
    kit.seq.on = true;
    for (std::size_t j = 0; j < kit.seq.lanes.size(); ++j) {
        for (auto& st : kit.seq.lanes[j].steps) st = {true, j % 2 == 0, 80, static_cast<std::uint8_t>(1 + j % 4)};
        auto& pad = kit.pads[j];
        pad.verb = pad.delay = pad.punch_send = pad.tape_send = pad.drive = pad.width = 0.3f;
        pad.sends = {{a, -6.0f, true}, {b, -3.0f, j % 3 != 0}};
        pad.to_main = j % 5 != 0;
    }
    const std::uint64_t drums = p.add_instrument_track(instrument::Instrument::of(kit));
    std::vector<midi::Note> hits;
    for (int k = 0; k < 400; ++k) hits.push_back({static_cast<std::uint8_t>(36 + k % 16), 110, k * 1000, 100});
    projects::notes(p, drums, 0, 400000, hits);
    add_lane(p, drums, params::Info{params::make_id(0, 3), "tune", -24.0f, 24.0f}, 0.2f, 0.8f);
    p.tracks[9].ch.comp.on = true;
    p.tracks[9].ch.comp.sidechain = drums;
    p.tracks[9].ch.comp.sc_pad = 0;

    // The keyboard: a clip of dense, overlapping notes (voices stolen and
    // retriggered), every effect of its chain on, and a lane automating its
    // hardness.
    briskkeys::BriskKeysParams keys = briskkeys::first();
    keys.chorus = keys.phaser = keys.trem = 0.4f;
    keys.resonance = keys.room = 0.6f;
    const std::uint64_t piano = p.add_instrument_track(instrument::Instrument::of(keys));
    std::vector<midi::Note> chords;
    for (int k = 0; k < 1200; ++k)
        chords.push_back({static_cast<std::uint8_t>(21 + (k * 7) % 88), static_cast<std::uint8_t>(20 + k % 100),
                          k * 330, 6000});
    projects::notes(p, piano, 0, 400000, chords);
    add_lane(p, piano, params::Info{0, "Hardness", 0.0f, 1.0f}, 0.1f, 0.9f);

    // The wind instrument: a section of four players a note with its room,
    // a clip of overlapping notes and a lane automating its breath.
    const std::uint64_t winds = p.add_instrument_track(instrument::Instrument::of(briskair::presets()[28].params));
    std::vector<midi::Note> blown;
    for (int k = 0; k < 200; ++k) blown.push_back({static_cast<std::uint8_t>(40 + k % 30), 100, k * 2000, 5000});
    projects::notes(p, winds, 0, 400000, blown);
    add_lane(p, winds, params::Info{0, "breath", 0.0f, 1.0f}, 0.2f, 0.9f);

    // The sampler: a looped stereo sample played through its filter, LFO
    // and crossfade by a clip of overlapping notes (more than its voices).
    std::vector<float> sl(24000), sr(24000);
    for (std::size_t i = 0; i < sl.size(); ++i) {
        sl[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
        sr[i] = static_cast<float>(std::sin(0.031 * static_cast<double>(i)));
    }
    sampler::SamplerParams sp;
    sp.source = p.add_source("", std::make_shared<const model::Audio>(model::Audio::make("s", {sl, sr})));
    sp.loop_on = true;
    sp.cutoff = 2000.0f;
    sp.reso = 0.5f;
    sp.env_amt = 2.0f;
    sp.lfo.pitch = 0.5f;
    sp.lfo.cutoff = 1.0f;
    const std::uint64_t plyra = p.add_instrument_track(instrument::Instrument::of(sp));
    std::vector<midi::Note> held;
    for (int k = 0; k < 400; ++k) held.push_back({static_cast<std::uint8_t>(40 + k % 40), 100, k * 1000, 40000});
    projects::notes(p, plyra, 0, 400000, held);

    // The drum sampler: sixteen pads of stereo samples with chokes, filters,
    // sweeps, reversed and off-main pads sent to both buses, played by a clip
    // of dense hits (more than its voices) with a lane automating a pad's level.
    sampler::KitParams pads = sampler::KitParams::defaults();
    pads.quality = 1;
    for (std::uint8_t j = 0; j < 16; ++j) {
        sampler::Pad& pad = pads.pads[36 + j];
        pad.source = sp.source;
        pad.choke = static_cast<std::uint8_t>(j % 3);
        pad.filter = static_cast<std::uint8_t>(j % 4);
        pad.decay = 0.05f + 0.1f * j;
        pad.sweep = j % 2 ? 12.0f : 0.0f;
        pad.tune = static_cast<float>(j) - 8.0f;
        pad.reverse = j % 5 == 0;
        pad.to_main = j % 4 != 0;
        pad.sends = {{a, -6.0f, true}, {b, -3.0f, j % 3 != 0}};
    }
    const std::uint64_t padmora = p.add_instrument_track(instrument::Instrument::of(pads));
    std::vector<midi::Note> beat;
    for (int k = 0; k < 800; ++k) beat.push_back({static_cast<std::uint8_t>(36 + (k * 5) % 16), 110, k * 500, 100});
    projects::notes(p, padmora, 0, 400000, beat);
    add_lane(p, padmora, params::Info{params::make_id(0, 38), "Level", -36.0f, 12.0f}, 0.2f, 0.8f);

    // The supersaw synthesizer: its arpeggio with a chord on every step, the
    // trance gate, delay, reverb and pump, held chords and dense notes (more
    // than its voices), and a lane automating its cutoff.
    ringmoss::RingmossParams party = ringmoss::presets()[137].params;  // Trance Arp
    party.chord = 4;
    party.gate = 0.8f;
    party.gate_pattern = 7;
    const std::uint64_t moss = p.add_instrument_track(instrument::Instrument::of(party));
    std::vector<midi::Note> anthem;
    for (int k = 0; k < 600; ++k)
        anthem.push_back({static_cast<std::uint8_t>(36 + (k * 5) % 48), 100, k * 600, 20000});
    projects::notes(p, moss, 0, 400000, anthem);
    add_lane(p, moss, params::Info{0x8600 + 13, "Cutoff", 20.0f, 16000.0f}, 0.1f, 0.9f);
    // The ambient pad: stars, wind, cabin, ice, echo and sky all at work,
    // a clip of more overlapping notes than its voices and a lane moving
    // its echo's distance.
    skyrell::SkyrellParams sky = skyrell::presets()[5].params;  // Starfield
    sky.wind = 0.6f;
    sky.cabin = 0.5f;
    sky.ice = 0.5f;
    const std::uint64_t pad = p.add_instrument_track(instrument::Instrument::of(sky));
    std::vector<midi::Note> cloud;
    for (int k = 0; k < 300; ++k) cloud.push_back({static_cast<std::uint8_t>(36 + (k * 7) % 48), 90, k * 1300, 40000});
    projects::notes(p, pad, 0, 400000, cloud);
    add_lane(p, pad, params::Info{0x8500 + 17, "Distance", 0.12f, 1.6f}, 0.1f, 0.9f);
    // The multisampler: looped stereo layers with round robins, release
    // samples, a choke pair and key switches, loaded before the engine runs,
    // filtered and modulated, played by a dense clip with its level automated.
    tutora::TutoraParams tp;
    tp.path = tutora_program();
    tp.cutoff = 3000.0f;
    tp.reso = 0.4f;
    tp.lfo.pitch = 0.3f;
    tp.lfo.amp = 0.5f;
    tp.tone = 0.4f;
    tp.width = 0.6f;
    tp.zone_mut(1).start_ms = 5.0f;
    EXPECT_TRUE(tutora_rig::wait_loaded(tutora::request(tp)));
    const std::uint64_t multi = p.add_instrument_track(instrument::Instrument::of(tp));
    std::vector<midi::Note> run;
    for (int k = 0; k < 700; ++k)
        run.push_back({static_cast<std::uint8_t>(24 + (k * 7) % 66), static_cast<std::uint8_t>(20 + k % 100), k * 570, 2500});
    projects::notes(p, multi, 0, 400000, run);
    add_lane(p, multi, params::Info{params::make_id(23, 0), "Level", -24.0f, 12.0f}, 0.2f, 0.8f);
    return p;
}

// Counts on the engine's worker threads for their whole lives: what they
// allocated, freed and waited for is added up when they stop, and how many
// blocks they joined.
struct WorkerCounts {
    static inline std::atomic<std::size_t> allocs{0}, frees{0}, locks{0}, statics{0}, rounds{0};
    static void start(std::size_t) {
        alloc_counter::allocations = alloc_counter::frees = alloc_counter::locks = alloc_counter::statics = 0;
        alloc_counter::counting = true;
    }
    static void stop(std::size_t) {
        alloc_counter::counting = false;
        allocs += alloc_counter::allocations;
        frees += alloc_counter::frees;
        locks += alloc_counter::locks;
        statics += alloc_counter::statics;
    }
    static void woken(std::size_t) { rounds.fetch_add(1, std::memory_order_relaxed); }
    static constexpr engine::WorkerHooks hooks{start, stop, woken};

    // Gives the engine `workers` counted workers.
    explicit WorkerCounts(engine::Engine& eng, std::size_t workers) {
        allocs = frees = locks = statics = rounds = 0;
        engine::set_worker_hooks(&hooks);
        eng.set_workers(workers, true);
        engine::set_worker_hooks(nullptr);
    }
};

// The first track whose instrument is of the kind `is_kind` asks for.
std::uint64_t first_track(const model::Project& p, bool (instrument::Instrument::*is_kind)() const) {
    for (const auto& t : p.tracks)
        if (t.instrument && ((*t.instrument).*is_kind)()) return t.id;
    return 0;
}

}  // namespace

TEST(RealTime, InstrumentTracksMadeAndDeletedNeverGrowTheEnginesMaps) {
    // Thousands of instrument tracks come and go in one engine's life, each
    // with its state, its strip and its MIDI effects: the maps that hold
    // them must not grow on the rendering thread.
    model::Project base = model::Project::empty(48000);
    rig::Studio st(base);
    std::vector<float> out(64 * 2);
    std::size_t allocs = 0, frees = 0;
    for (int k = 0; k < 2500; ++k) {
        model::Project with = base;
        instrument::Instrument inst;
        inst.data.kind = "Ferrovox";
        const std::uint64_t t = with.add_instrument_track(inst);
        base.next_id = with.next_id;  // every track gets an id of its own
        st.plan(with);
        st.tx.send(cmd::Inst{t, std::make_unique<Tone>()});
        midifx::MidiFxStates chain;
        chain.push_back(std::make_unique<Transpose>());
        st.tx.send(cmd::MidiFx{t, std::move(chain)});
        {
            alloc_counter::Scope scope;
            st.eng->fill(out.data(), out.size(), 2);
            allocs += scope.allocs();
            frees += scope.freed();
        }
        st.plan(base);
        st.tx.send(cmd::MidiFx{t, {}});
        {
            alloc_counter::Scope scope;
            st.eng->fill(out.data(), out.size(), 2);
            allocs += scope.allocs();
            frees += scope.freed();
        }
        st.garbage.drain();
    }
    EXPECT_EQ(allocs, 0u);
    EXPECT_EQ(frees, 0u);
}

TEST(RealTime, BusyProjectRendersWithoutAllocatingOrFreeing) {
    std::uint64_t inst = 0, insert_id = 0;
    model::Project p = busy(inst, insert_id);
    rig::Studio st(p);
    WorkerCounts workers(*st.eng, 3);
    auto& sh = *st.shared;
    sh.recording.store(true);
    sh.observed_track.store(inst);
    sh.monitor->listeners.store(1);
    sh.input_channels.store(2);
    {
        std::lock_guard<std::mutex> g(sh.captures_lock);
        sh.captures.push_back(Capture::make(p.tracks[0].id, 0, 480000, true));
    }
    // The real synthesizer: its voices, arpeggiator, pedals and reverb must
    // render without allocating too.
    st.tx.send(cmd::Inst{inst, instrument::InstState::make(*p.track(inst)->instrument, 48000)});
    const std::uint64_t drums = first_track(p, &instrument::Instrument::is<briskbeat::BriskParams>);
    st.tx.send(cmd::Inst{drums, instrument::InstState::make(*p.track(drums)->instrument, 48000)});
    const std::uint64_t piano = first_track(p, &instrument::Instrument::is<briskkeys::BriskKeysParams>);
    st.tx.send(cmd::Inst{piano, instrument::InstState::make(*p.track(piano)->instrument, 48000)});
    const std::uint64_t winds = first_track(p, &instrument::Instrument::is<briskair::BriskAirParams>);
    st.tx.send(cmd::Inst{winds, instrument::InstState::make(*p.track(winds)->instrument, 48000)});
    const std::uint64_t plyra = first_track(p, &instrument::Instrument::is<sampler::SamplerParams>);
    st.tx.send(cmd::Inst{plyra, instrument::InstState::make(*p.track(plyra)->instrument, 48000)});
    const std::uint64_t padmora = first_track(p, &instrument::Instrument::is<sampler::KitParams>);
    st.tx.send(cmd::Inst{padmora, instrument::InstState::make(*p.track(padmora)->instrument, 48000)});
    const std::uint64_t moss = first_track(p, &instrument::Instrument::is<ringmoss::RingmossParams>);
    st.tx.send(cmd::Inst{moss, instrument::InstState::make(*p.track(moss)->instrument, 48000)});
    const std::uint64_t pad = first_track(p, &instrument::Instrument::is<skyrell::SkyrellParams>);
    st.tx.send(cmd::Inst{pad, instrument::InstState::make(*p.track(pad)->instrument, 48000)});
    const std::uint64_t multi = first_track(p, &instrument::Instrument::is<tutora::TutoraParams>);
    st.tx.send(cmd::Inst{multi, instrument::InstState::make(*p.track(multi)->instrument, 48000)});
    std::uint64_t second = p.add_instrument_track(instrument::Instrument::of(synth::SynthParams{}));
    st.plan(p);
    st.tx.send(cmd::Inst{second, std::make_unique<Tone>()});
    st.tx.send(cmd::Fx{insert_id, std::make_unique<Half>()});
    const std::uint64_t fx_track = p.tracks[6].id;
    const std::uint64_t master_fx_track = p.tracks[7].id;
    const std::uint64_t mod_fx_track = p.tracks[8].id;
    auto send_dyn_states = [&] {
        for (std::uint64_t t : {fx_track, master_fx_track, mod_fx_track})
            for (const auto& d : p.track(t)->ch.inserts) st.tx.send(cmd::Fx{d.id, insert::build_state(d.fx, 48000, nullptr)});
    };
    send_dyn_states();
    st.tx.send(cmd::MidiFx{inst, midifx::make_states(p.track(inst)->midi_fx)});

    const std::size_t frames = 256;
    std::vector<float> out(frames * 4);
    std::size_t allocs = 0, frees = 0, locks = 0, statics = 0, blocks = 0;
    std::uint64_t input_frames = 0;
    bool full_list = false;
    model::Project undo;
    for (int cb = 0; cb < 4000; ++cb) {
        // Other threads' work, between callbacks.
        if (cb % 97 == 0) {
            p.tracks[cb % 16].ch.volume_db = -static_cast<float>(cb % 20);
            p.delay_comp = (cb / 97) % 2 == 0;
            // Channel compressors and EQs switched on and off, and moved.
            model::Channel& ch = p.tracks[(cb / 97) % 16].ch;
            ch.comp.on = !ch.comp.on;
            ch.comp.mode = static_cast<comp::Mode>((cb / 97) % 6);
            ch.eq.on = !ch.eq.on;
            ch.eq.bands[4].db = static_cast<float>(cb % 13) - 6.0f;
            ch.eq.hq = !ch.eq.hq;
            // The new processors switched on and off and between their modes.
            const int round = cb / 97;
            auto fx = master_fx(round);
            auto& master_inserts = p.track(master_fx_track)->ch.inserts;
            for (std::size_t k = 0; k < fx.size() && k < master_inserts.size(); ++k) {
                master_inserts[k].fx = fx[k];
                master_inserts[k].on = (round + static_cast<int>(k)) % 3 != 0;
            }
            auto mods = mod_fx(round);
            auto& mod_inserts = p.track(mod_fx_track)->ch.inserts;
            for (std::size_t k = 0; k < mods.size() && k < mod_inserts.size(); ++k) {
                mod_inserts[k].fx = mods[k];
                mod_inserts[k].on = (round + static_cast<int>(k)) % 4 != 0;
            }
            st.plan(p);
        }
        if (cb % 89 == 0) {
            // Effect inserts switched on and off and moved between their modes.
            auto& inserts = p.track(fx_track)->ch.inserts;
            insert::Insert& one = inserts[static_cast<std::size_t>(cb / 89) % inserts.size()];
            one.on = !one.on;
            if (auto* c = one.fx.get<comp::Comp>()) c->mode = static_cast<comp::Mode>((cb / 89) % 6);
            if (auto* l = one.fx.get<fx_master::LimiterParams>()) {
                l->character = static_cast<fx_master::LimitCharacter>((cb / 89) % 4);
                l->lufs_reset += 1;  // a loudness reset
            }
            if (auto* t = one.fx.get<tuner::TunerParams>()) t->mute = !t->mute;
            if (auto* g = one.fx.get<gain::GainParams>()) g->swap = !g->swap;
            if (auto* n = one.fx.get<nebulo::Nebulo>()) n->mode = static_cast<nebulo::Mode>((cb / 89) % 8);
            st.plan(p);
        }
        if (cb % 1000 == 500) {  // a new track and a new bus mid-run
            std::uint64_t t = p.add_track();
            rig::clip(p, t, p.sources[0].id, 1000);
            p.add_bus();
            st.plan(p);
        }
        if (cb % 1000 == 700) {  // a track deleted, then brought back by undo
            undo = p;
            p.tracks.erase(p.tracks.begin() + 4);
            st.plan(p);
        }
        if (cb % 1000 == 800) {
            p = undo;
            st.plan(p);
        }
        if (cb % 301 == 0) st.tx.send(cmd::Fx{insert_id, std::make_unique<Half>()});
        if (cb % 613 == 0) send_dyn_states();
        if (cb % 403 == 0) st.tx.send(cmd::MidiFx{inst, midifx::make_states(p.track(inst)->midi_fx)});
        if (cb % 89 == 0 && !p.tracks[4].auto_.empty()) {  // a recording pass writes on, its held value moving
            auto& lane = p.tracks[4].auto_.back();
            lane.points.push_back({lane.points.back().t + 800, 0.7f, 0.0f});
            lane.held = static_cast<float>(cb % 100) / 100.0f;
            p.track(inst)->midi_fx[4].first = cb % 178 == 0;  // an entry switched on and off
            st.plan(p);
        }
        if (cb % 211 == 0) st.tx.send(cmd::Parked{cb % 422 == 0 ? std::vector<std::uint64_t>{p.tracks[5].id}
                                                                  : std::vector<std::uint64_t>{}});
        if (cb % 509 == 0)
            st.tx.send(cmd::Preview{std::make_shared<const std::vector<std::vector<float>>>(
                std::vector<std::vector<float>>{rig::sine(3000, 440.0, 0.3f)})});
        if (cb % 777 == 0) {
            std::lock_guard<std::mutex> g(sh.notes_lock);
            sh.recorded_notes.clear();
        }
        if (cb == 2500) sh.seek.store(12345);
        // A take that fills the captured-MIDI list: the engine stops adding
        // to it rather than growing it; then the application takes the list
        // and leaves a fresh one with the same room, as ending a recording does.
        if (cb == 3000) {
            std::lock_guard<std::mutex> g(sh.notes_lock);
            while (sh.recorded_notes.size() + 1 < sh.recorded_notes.capacity()) sh.recorded_notes.push_back({});
        }
        if (cb == 3100) {
            std::vector<engine::RecordedNote> taken;
            {
                std::lock_guard<std::mutex> g(sh.notes_lock);
                full_list = sh.recorded_notes.size() == sh.recorded_notes.capacity();
                taken.swap(sh.recorded_notes);
                sh.recorded_notes.reserve(engine::RECORDED_NOTES);
            }
        }
        st.tx.send(cmd::Event{inst, midi::Ev{midi::NOTE_ON, static_cast<std::uint8_t>(cb % 128), 90, 0, 0, 0}});
        st.tx.send(cmd::Event{drums, midi::Ev{midi::NOTE_ON, static_cast<std::uint8_t>(36 + cb % 16), 90, 0, 0, 0}});
        // Live keys on top of the clip: the pedals, the wheels and a repeated key.
        st.tx.send(cmd::Event{piano, midi::Ev{midi::NOTE_ON, static_cast<std::uint8_t>(40 + cb % 40), 100, 0, 0, 0}});
        st.tx.send(cmd::Event{piano, midi::Ev{midi::CONTROLLER, 64, static_cast<std::uint8_t>(cb % 7 < 3 ? 127 : 0), 0, 0, 0}});
        st.tx.send(cmd::Event{piano, midi::Ev{midi::PITCH_BEND, 0, 0, 0, static_cast<float>(cb % 9) * 0.25f - 1.0f, 0}});
        if (cb % 53 == 0) st.tx.send(cmd::Event{piano, midi::Ev{midi::ALL_NOTES_OFF, 0, 0, 0, 0, 0}});
        if (cb % 149 == 0) {  // every model in turn, while notes of the last one still sound
            p.track(piano)->instrument->edit<briskkeys::BriskKeysParams>()->model = static_cast<briskkeys::Model>((cb / 149) % 7);
            st.plan(p);
        }
        st.tx.send(cmd::Event{plyra, midi::Ev{midi::NOTE_ON, static_cast<std::uint8_t>(30 + cb % 60), 90, 0, 0, 0}});
        st.tx.send(cmd::Event{padmora, midi::Ev{midi::NOTE_ON, static_cast<std::uint8_t>(30 + cb % 30), 90, 0, 0, 0}});
        if (cb % 97 == 0) st.tx.send(cmd::Event{padmora, midi::Ev{midi::ALL_NOTES_OFF, 0, 0, 0, 0, 0}});
        st.tx.send(cmd::Event{moss, midi::Ev{midi::NOTE_ON, static_cast<std::uint8_t>(40 + cb % 40), 90, 0, 0, 0}});
        if (cb % 89 == 0) st.tx.send(cmd::Event{moss, midi::Ev{midi::ALL_NOTES_OFF, 0, 0, 0, 0, 0}});
        if (cb % 113 == 0) {  // the synthesizer's sound edited while it plays: arpeggio, play mode, chord
            ringmoss::RingmossParams& r = *p.track(moss)->instrument->edit<ringmoss::RingmossParams>();
            r.arp = r.arp > 0.5f ? 0.0f : 1.0f;
            r.play_mode = static_cast<float>((static_cast<int>(r.play_mode) + 1) % 3);
            r.chord = static_cast<float>((static_cast<int>(r.chord) + 1) % 6);
            st.plan(p);
        }
        {  // the multisampler: notes, key switches, pedal, wheel and bend, its settings edited while it plays
            const auto key = static_cast<std::uint8_t>(24 + cb % 66);
            st.tx.send(cmd::Event{multi, midi::Ev{midi::NOTE_ON, key, static_cast<std::uint8_t>(1 + cb % 127), 0, 0, 0}});
            st.tx.send(cmd::Event{multi, midi::Ev{midi::CONTROLLER, 64, static_cast<std::uint8_t>(cb % 5 < 2 ? 127 : 0), 0, 0, 0}});
            st.tx.send(cmd::Event{multi, midi::Ev{midi::CONTROLLER, 1, static_cast<std::uint8_t>(cb % 128), 0, 0, 0}});
            st.tx.send(cmd::Event{multi, midi::Ev{midi::PITCH_BEND, 0, 0, 0, static_cast<float>(cb % 9) * 0.25f - 1.0f, 0}});
            st.tx.send(cmd::Event{multi, midi::Ev{midi::NOTE_OFF, static_cast<std::uint8_t>(24 + (cb + 30) % 66), 0, 0, 0, 0}});
            if (cb % 89 == 0) st.tx.send(cmd::Event{multi, midi::Ev{midi::ALL_NOTES_OFF, 0, 0, 0, 0, 0}});
            if (cb % 139 == 0) {
                tutora::TutoraParams* t = p.track(multi)->instrument->edit<tutora::TutoraParams>();
                t->dynamics = static_cast<std::uint8_t>((t->dynamics + 1) % 3);
                t->quality = static_cast<std::uint8_t>(cb % 2);
                t->fmode = static_cast<synth::FilterMode>(cb % 9);
                t->ks_pick = static_cast<std::int16_t>(24 + cb % 2);
                t->ks_seq += 1;
                t->lfo.shape = static_cast<synth::LfoShape>(cb % 5);
                t->lfo.sync = cb % 2 == 0;
                st.plan(p);
            }
        }
        if (cb % 137 == 0) {  // the drum sampler's kit edited while it plays: a send, a choke, a filter
            sampler::Pad& pad = p.track(padmora)->instrument->edit<sampler::KitParams>()->pads[36 + cb % 16];
            pad.sends[1].on = !pad.sends[1].on;
            pad.choke = static_cast<std::uint8_t>((pad.choke + 1) % 3);
            pad.filter = static_cast<std::uint8_t>((pad.filter + 1) % 4);
            st.plan(p);
        }
        if (cb % 131 == 0) {  // the kit edited while it plays: sends and chokes change
            auto* kit = p.track(drums)->instrument->edit<briskbeat::BriskParams>();
            kit->pads[cb % 16].sends[0].on = !kit->pads[cb % 16].sends[0].on;
            kit->pads[cb % 16].choke = static_cast<std::uint8_t>(cb % 3);
            st.plan(p);
        }
        st.tx.send(cmd::Event{inst, midi::Ev{midi::NOTE_OFF, static_cast<std::uint8_t>(cb % 128), 0, 0, 0, 0}});
        // Live playing on the pad: notes, the pedal, bends and the mod wheel;
        // now and then all notes off, or a record with a number that is not finite.
        auto sky_ev = [&](std::uint8_t kind, std::uint8_t d1, std::uint8_t d2, float value) {
            st.tx.send(cmd::Event{pad, midi::Ev{kind, d1, d2, 0, value, 0}});
        };
        sky_ev(midi::NOTE_ON, static_cast<std::uint8_t>(40 + cb % 50), 100, 0.0f);
        if (cb % 3 == 0) sky_ev(midi::NOTE_OFF, static_cast<std::uint8_t>(40 + (cb + 20) % 50), 0, 0.0f);
        sky_ev(midi::CONTROLLER, 64, cb % 5 < 2 ? 127 : 0, 0.0f);
        sky_ev(midi::CONTROLLER, 1, static_cast<std::uint8_t>(cb % 128), 0.0f);
        sky_ev(midi::PITCH_BEND, 0, 0, static_cast<float>(cb % 5) * 0.5f - 1.0f);
        if (cb % 113 == 0) sky_ev(midi::ALL_NOTES_OFF, 0, 0, 0.0f);
        if (cb % 157 == 0) {
            auto* rec = p.track(pad)->instrument->edit<skyrell::SkyrellParams>();
            rec->glow = cb % 2 ? std::numeric_limits<float>::quiet_NaN() : 0.5f;
            rec->octave = cb % 7 - 3;
            st.plan(p);
        }
        // Live playing on the wind instrument: notes, breath, bends, pressure
        // and the pedal; now and then it turns solo or section, another model.
        auto wind = [&](std::uint8_t kind, std::uint8_t d1, std::uint8_t d2, float value) {
            st.tx.send(cmd::Event{winds, midi::Ev{kind, d1, d2, 0, value, 0}});
        };
        const auto blown_key = static_cast<std::uint8_t>(30 + cb % 70);
        wind(midi::NOTE_ON, blown_key, 100, 0.0f);
        wind(midi::CONTROLLER, 2, static_cast<std::uint8_t>(cb % 128), 0.0f);
        wind(midi::PITCH_BEND, 0, 0, static_cast<float>(cb % 5) - 2.0f);
        wind(midi::CONTROLLER, 64, cb % 3 == 0 ? 127 : 0, 0.0f);
        wind(midi::EXPRESSION, blown_key, 2, 0.5f);
        if (cb % 7 == 0) wind(midi::NOTE_OFF, static_cast<std::uint8_t>(30 + (cb - 3) % 70), 0, 0.0f);
        if (cb % 97 == 0) {
            auto* air = p.track(winds)->instrument->edit<briskair::BriskAirParams>();
            air->mode = cb % 2 ? briskair::PlayMode::Solo : briskair::PlayMode::Section;
            air->model = static_cast<briskair::Wind>(cb % briskair::wind_count);
            air->players = static_cast<std::uint8_t>(cb % 5);
            st.plan(p);
        }
        for (std::size_t f = 0; f < frames; ++f) {
            std::size_t slot = ((input_frames + f) % RING_FRAMES) * INPUT_SLOTS;
            sh.input_ring[slot] = 0.01f;
            sh.input_ring[slot + 1] = -0.01f;
        }
        input_frames += frames;
        sh.input_written.store(input_frames, std::memory_order_release);

        {
            alloc_counter::Scope scope;
            st.eng->fill(out.data(), out.size(), 4);
            allocs += scope.allocs();
            frees += scope.freed();
            locks += scope.blocking_locks();
            statics += scope.first_statics();
        }
        ++blocks;
        st.garbage.drain();
    }
    EXPECT_EQ(allocs, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_EQ(locks, 0u);
    EXPECT_EQ(statics, 0u) << "a table was built on its first use while rendering";
    EXPECT_TRUE(full_list) << "the engine filled the captured-MIDI list to its room and no further";
    // The project really was busy: notes were recorded, the capture and the
    // monitor were fed, the output carried sound.
    EXPECT_GT(sh.recorded_notes.size(), 0u);
    EXPECT_GT(sh.monitor->written.load(), 0u);
    EXPECT_GT(sh.captures[0].filled, 0);
    EXPECT_GT(sh.meters[0][0].load(), 0.0f);
    EXPECT_EQ(blocks, 4000u);
    // The workers, stopped with the engine, took part and kept the rule too.
    st.eng.reset();
    EXPECT_GT(WorkerCounts::rounds.load(), 1000u);
    EXPECT_EQ(WorkerCounts::allocs.load(), 0u);
    EXPECT_EQ(WorkerCounts::frees.load(), 0u);
    EXPECT_EQ(WorkerCounts::locks.load(), 0u);
    EXPECT_EQ(WorkerCounts::statics.load(), 0u);
}

namespace {

// Forbidden calls counted over the engine's blocks, and the loudest sample.
struct Tally {
    std::size_t allocs = 0, frees = 0, locks = 0, statics = 0;
    double level = 0.0;
    // Renders one block while counting, then frees what the engine gave back.
    void block(rig::Studio& st, std::vector<float>& out) {
        {
            alloc_counter::Scope scope;
            st.eng->fill(out.data(), out.size(), 2);
            allocs += scope.allocs();
            frees += scope.freed();
            locks += scope.blocking_locks();
            statics += scope.first_statics();
        }
        for (float v : out) level = std::max(level, static_cast<double>(std::fabs(v)));
        st.garbage.drain();
    }
};

}  // namespace

TEST(RealTime, ReverbKernelSwapsRenderWithoutAllocatingOrWaiting) {
    // A convolution reverb whose settings move every few buffers and whose
    // kernel is replaced (a new stretch, another room) while it plays: the
    // engine crossfades to each new state and hands the old one back.
    model::Project p = model::Project::empty(48000);
    const std::uint64_t t = p.add_track();
    rig::clip(p, t, rig::source(p, {rig::sine(480000, 440.0, 0.3f)}), 0);
    insert::Insert ins;
    ins.id = p.take_id();
    space::Space reverb;
    reverb.ir = space::IrSource::builtin(space::Builtin::Room);
    ins.fx = reverb;
    p.track(t)->ch.inserts.push_back(ins);
    rig::Studio st(p);
    space::ImpulseCache cache;
    auto build = [&](const space::Space& s) {
        return insert::build_state(insert::Fx(s), 48000,
                                   [&](const insert::ImpulseSource& src) { return cache.get(src, 48000); });
    };
    auto state = build(reverb);
    ASSERT_NE(state, nullptr);
    st.tx.send(cmd::Fx{ins.id, std::move(state)});

    const std::size_t frames = 256;
    std::vector<float> out(frames * 2);
    Tally tally;
    std::size_t swaps = 0;
    for (int cb = 0; cb < 1500; ++cb) {
        space::Space& s = *p.track(t)->ch.inserts[0].fx.get<space::Space>();
        if (cb % 53 == 0) {  // processing fields: they glide in the running state
            s.mix = static_cast<float>(cb % 5) / 4.0f;
            s.duck = cb % 2 ? 0.8f : 0.0f;
            s.modulation = cb % 3 ? 0.5f : 0.0f;
            s.predelay_ms = static_cast<float>(cb % 7) * 20.0f;
            s.low_cut_hz = cb % 2 ? 300.0f : 10.0f;
            s.high_cut_hz = cb % 2 ? 20000.0f : 3000.0f;
            st.plan(p);
        }
        if (cb % 150 == 75) {  // kernel fields: a new state, crossfaded in
            s.stretch = cb % 300 == 75 ? 1.3f : 0.8f;
            if (cb % 450 == 75)
                s.ir = space::IrSource::builtin(s.ir == space::IrSource::builtin(space::Builtin::Room)
                                                    ? space::Builtin::Studio
                                                    : space::Builtin::Room);
            st.plan(p);
            st.tx.send(cmd::Fx{ins.id, build(s)});
            ++swaps;
        }
        tally.block(st, out);
    }
    EXPECT_EQ(tally.allocs, 0u);
    EXPECT_EQ(tally.frees, 0u);
    EXPECT_EQ(tally.locks, 0u);
    EXPECT_EQ(tally.statics, 0u);
    EXPECT_EQ(swaps, 10u);
    EXPECT_GT(tally.level, 0.05);
}

// The step sequencer at its densest: every step of every lane on with four
// ratchets at 1/32 and full swing, in an 8000 Hz project (the fewest frames a
// step can last) at the fastest tempo and at one far beyond what edits and
// project files allow. The drum machine's hit list never grows, neither in
// the engine's buffers nor in the longest blocks its running state takes.
TEST(RealTime, DenseStepSequencesPlayWithoutAllocating) {
    briskbeat::BriskParams kit = briskbeat::BriskParams::defaults();
    kit.seq.on = true;
    kit.seq.rate = 3;
    kit.seq.swing = 0.75f;
    for (auto& lane : kit.seq.lanes) {
        lane.len = 32;
        for (auto& s : lane.steps) s = {true, false, 100, 4};
    }
    for (auto& pad : kit.pads) pad.mute = false;
    for (const double bpm : {tempo::kMaxBpm, 16 * tempo::kMaxBpm}) {
        SCOPED_TRACE(bpm);
        model::Project p = model::Project::empty(8000);
        p.bpm = bpm;
        const std::uint64_t drums = p.add_instrument_track(instrument::Instrument::of(kit));
        rig::Studio st(p, false);
        st.tx.send(cmd::Inst{drums, instrument::InstState::make(*p.track(drums)->instrument, 8000)});
        std::vector<float> out(512 * 2);
        st.eng->fill(out.data(), out.size(), 2);  // takes the state in, stopped: no step plays yet
        st.shared->playing.store(true);
        Tally tally;
        for (int b = 0; b < 100; ++b) tally.block(st, out);
        EXPECT_EQ(tally.allocs, 0u);
        EXPECT_EQ(tally.frees, 0u);
        EXPECT_EQ(tally.locks, 0u);
        EXPECT_EQ(tally.statics, 0u);
        EXPECT_GT(tally.level, 0.01) << "the pads play";
    }
    // The running state on its own, in blocks of the longest length it takes.
    constexpr std::size_t n = briskbeat::BriskState::max_block;
    briskbeat::BriskState state(8000);
    std::vector<float> l(n), r(n);
    const midi::EvList none;
    std::size_t allocs = 0, frees = 0, statics = 0;
    double level = 0.0;
    for (std::size_t b = 0; b < 20; ++b) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        {
            alloc_counter::Scope scope;
            state.process(static_cast<std::int64_t>(b * n), true, kit, none, l.data(), r.data(), n, 8000.0f,
                          tempo::kMaxBpm);
            allocs += scope.allocs();
            frees += scope.freed();
            statics += scope.first_statics();
        }
        for (float v : l) level = std::max(level, static_cast<double>(std::fabs(v)));
    }
    EXPECT_EQ(allocs, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_EQ(statics, 0u);
    EXPECT_GT(level, 0.01) << "the pads play";
}

TEST(RealTime, EveryKindOfForbiddenCallIsCounted) {
    static std::mutex mutex;
    static std::shared_mutex shared;
    static pthread_mutex_t plain = PTHREAD_MUTEX_INITIALIZER;
    static void* outside = nullptr;
    struct Case {
        const char* what;
        std::function<void()> call;
        bool alloc, free, lock;
    };
    const std::vector<Case> cases{
        {"nothing", [] {}, false, false, false},
        // Each block kept: a compiler may leave out a new whose block is
        // never used, together with its delete.
        {"new", [] { int* p = new int(1); keep(p); delete p; }, true, true, false},
        {"aligned new", [] { Wide* p = new Wide{}; keep(p); delete p; }, true, true, false},
        {"aligned array new", [] { Wide* p = new Wide[3]; keep(p); delete[] p; }, true, true, false},
#if defined(TDL_ALLOC_WRAP)
        {"malloc", [] { void* p = std::malloc(48); keep(p); std::free(p); }, true, true, false},
        {"calloc", [] { void* p = std::calloc(4, 12); keep(p); std::free(p); }, true, true, false},
        {"realloc", [] { void* p = std::realloc(nullptr, 48); keep(p); std::free(p); }, true, true, false},
        {"posix_memalign", [] { void* p = nullptr; if (posix_memalign(&p, 64, 48) == 0) keep(p); std::free(p); },
         true, true, false},
        {"aligned_alloc", [] { void* p = std::aligned_alloc(64, 128); keep(p); std::free(p); }, true, true, false},
        {"free alone", [] { std::free(outside); outside = nullptr; }, false, true, false},
        {"mutex lock", [] { std::lock_guard<std::mutex> g(mutex); }, false, false, true},
        {"pthread mutex lock", [] { pthread_mutex_lock(&plain); pthread_mutex_unlock(&plain); }, false, false, true},
        {"shared lock", [] { std::shared_lock<std::shared_mutex> g(shared); }, false, false, true},
        {"exclusive lock", [] { std::unique_lock<std::shared_mutex> g(shared); }, false, false, true},
#endif
        // A try-lock never waits: it is allowed.
        {"try lock", [] { if (mutex.try_lock()) mutex.unlock(); }, false, false, false},
        {"shared try lock", [] { if (shared.try_lock_shared()) shared.unlock_shared(); }, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::Project p = model::Project::empty(48000);
        const std::uint64_t t = p.add_track();
        insert::Insert ins;
        ins.id = p.take_id();
        ins.fx = gain::GainParams{};
        p.track(t)->ch.inserts.push_back(ins);
        rig::Studio st(p);
        std::vector<float> out(512);
        st.eng->fill(out.data(), out.size(), 2);  // takes the commands in
        st.tx.send(cmd::Fx{ins.id, std::make_unique<Planted>(c.call)});
        st.eng->fill(out.data(), out.size(), 2);
        outside = std::malloc(16);
        std::size_t allocs = 0, frees = 0, locks = 0;
        {
            alloc_counter::Scope scope;
            st.eng->fill(out.data(), out.size(), 2);
            allocs = scope.allocs();
            frees = scope.freed();
            locks = scope.blocking_locks();
        }
        std::free(outside);
        outside = nullptr;
        EXPECT_EQ(allocs > 0, c.alloc) << allocs;
        EXPECT_EQ(frees > 0, c.free) << frees;
        EXPECT_EQ(locks > 0, c.lock) << locks;
    }
}

// Delay compensation that starts while the song plays: a look-ahead switched
// on on a track that feeds a bus, and a track added, hold back every kind of
// path (outputs of tracks and buses, sends of tracks and buses, drum pads
// sent straight to the bus) through strips and rings that come with the
// plan, so the blocks that start delaying allocate nothing.
TEST(RealTime, DelayLinesThatStartWhilePlayingComeWithTheirPlan) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t a = p.add_bus();
    const std::uint64_t b = p.add_bus();
    const std::uint64_t src = rig::source(p, {rig::sine(480000, 220.0, 0.2f)});
    model::SendSlot to_a;
    to_a.bus = a;
    to_a.level_db = -6.0f;
    const std::uint64_t late = p.add_track();  // into the bus; its look-ahead comes later
    p.track(late)->ch.output = model::DestBus{a};
    const std::uint64_t plain = p.add_track();  // to the master, and sent to the bus
    p.track(plain)->ch.sends.push_back(to_a);
    p.bus(b)->ch.sends.push_back(to_a);
    for (const std::uint64_t t : {late, plain}) rig::clip(p, t, src, 0);
    briskbeat::BriskParams kit = briskbeat::BriskParams::defaults();
    kit.seq.on = true;
    for (std::size_t j = 0; j < 4; ++j) {
        for (auto& step : kit.seq.lanes[j].steps) step = {true, false, 100, 2};
        kit.pads[j].sends = {{a, -6.0f, true}};
    }
    const std::uint64_t drums = p.add_instrument_track(instrument::Instrument::of(kit));
    rig::Studio st(p);
    st.tx.send(cmd::Inst{drums, instrument::InstState::make(*p.track(drums)->instrument, 48000)});
    std::vector<float> out(512 * 2);
    Tally before;
    for (int k = 0; k < 20; ++k) before.block(st, out);
    ASSERT_EQ(st.eng->plan().plan.bus_in_latency[0], 0u) << "nothing is held back yet";

    p.track(late)->ch.comp.on = true;
    p.track(late)->ch.comp.lookahead_ms = 5.0f;
    const std::uint64_t added = p.add_track();
    rig::clip(p, added, src, 0);
    p.track(added)->ch.sends.push_back(to_a);
    st.plan(p);
    Tally tally;
    for (int k = 0; k < 200; ++k) {
        if (k == 100) {  // a longer look-ahead: the same lines, delaying further
            p.track(late)->ch.comp.lookahead_ms = 9.0f;
            st.plan(p);
        }
        tally.block(st, out);
    }
    const engine::Plan& plan = st.eng->plan().plan;
    ASSERT_EQ(plan.tracks(), 4u);
    EXPECT_GT(plan.bus_in_latency[0], 0u);
    for (const std::size_t t : {1u, 2u, 3u}) EXPECT_GT(plan.track_delay[t], 0u) << "output of track " << t;
    for (const std::size_t t : {1u, 3u}) EXPECT_GT(plan.track_send_delays[t][0], 0u) << "send of track " << t;
    EXPECT_GT(plan.bus_delay[1], 0u);
    EXPECT_GT(plan.bus_send_delays[1][0], 0u);
    EXPECT_EQ(tally.allocs, 0u);
    EXPECT_EQ(tally.frees, 0u);
    EXPECT_EQ(tally.locks, 0u);
    EXPECT_EQ(tally.statics, 0u);
    EXPECT_GT(tally.level, 0.05);
}

// A table built on its first use while a block renders is counted once, on
// that block; the blocks after it read the table and count nothing.
TEST(RealTime, TablesBuiltWhileRenderingAreCounted) {
    static std::atomic<bool> armed{false};
    model::Project p = model::Project::empty(48000);
    const std::uint64_t t = p.add_track();
    insert::Insert ins;
    ins.id = p.take_id();
    ins.fx = gain::GainParams{};
    p.track(t)->ch.inserts.push_back(ins);
    rig::Studio st(p);
    std::vector<float> out(512);
    st.tx.send(cmd::Fx{ins.id, std::make_unique<Planted>([] {
                           if (!armed.load()) return;
                           static const double table = [] {
                               volatile double v = 2.0;
                               return std::sqrt(v);
                           }();
                           keep(const_cast<double*>(&table));
                       })});
    st.eng->fill(out.data(), out.size(), 2);
    st.eng->fill(out.data(), out.size(), 2);
    armed.store(true);
    std::vector<std::size_t> counts;
    for (int b = 0; b < 3; ++b) {
        alloc_counter::Scope scope;
        st.eng->fill(out.data(), out.size(), 2);
        counts.push_back(scope.first_statics());
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 0, 0}));
}

TEST(RealTime, ForbiddenCallsOnWorkerThreadsAreCounted) {
    // Six tracks each allocate and free once per block in an insert: however
    // the block's tracks fall between the threads, the calls add up to what
    // the rendering thread alone counts.
    model::Project p = model::Project::empty(48000);
    std::vector<std::uint64_t> inserts;
    for (int k = 0; k < 6; ++k) {
        const std::uint64_t t = p.add_track();
        insert::Insert ins;
        ins.id = p.take_id();
        ins.fx = gain::GainParams{};
        p.track(t)->ch.inserts.push_back(ins);
        inserts.push_back(ins.id);
    }
    auto counted = [&](std::size_t worker_count) {
        rig::Studio st(p);
        st.eng->set_workers(0);
        std::vector<float> out(512);
        st.eng->fill(out.data(), out.size(), 2);
        for (std::uint64_t id : inserts)
            st.tx.send(cmd::Fx{id, std::make_unique<Planted>([] { delete new int(1); })});
        st.eng->fill(out.data(), out.size(), 2);  // takes the states in
        WorkerCounts workers(*st.eng, worker_count);
        std::size_t allocs = 0, frees = 0;
        {
            alloc_counter::Scope scope;
            for (int k = 0; k < 20; ++k) st.eng->fill(out.data(), out.size(), 2);
            allocs = scope.allocs();
            frees = scope.freed();
        }
        st.eng.reset();
        return std::pair{allocs + WorkerCounts::allocs.load(), frees + WorkerCounts::frees.load()};
    };
    const auto alone = counted(0);
    EXPECT_EQ(alone.first, 120u);
    EXPECT_GE(alone.second, 120u);
    EXPECT_EQ(counted(3), alone);
}

// A whole-song render whose synth tracks run ahead of the buses and master
// on the workers neither allocates nor blocks once its ring is made, on any
// thread: eight Ferrovox tracks, one sending into a bus with an insert.
TEST(RealTime, OfflineTracksRunningAheadRenderWithoutAllocating) {
    model::Project p = model::Project::empty(48000);
    instrument::Instrument synth;
    synth.data.kind = "Ferrovox";
    std::vector<std::uint64_t> synths;
    for (int k = 0; k < 8; ++k) {
        synths.push_back(p.add_instrument_track(synth));
        std::vector<midi::Note> notes;
        for (int n = 0; n < 5; ++n)
            notes.push_back(midi::Note{static_cast<std::uint8_t>(45 + 2 * k + n), 100, n * 4100 + 300 * k, 3000});
        projects::notes(p, synths.back(), 0, 40 * BLOCK, notes);
    }
    const std::uint64_t bus = p.add_bus();
    insert::Insert ins;
    ins.id = p.take_id();
    ins.fx = gain::GainParams{};
    p.bus(bus)->ch.inserts.push_back(ins);
    model::SendSlot send;
    send.bus = bus;
    p.track(synths[2])->ch.sends.push_back(send);
    Offline off = offline_engine(p);
    WorkerCounts workers(*off.engine, 3);
    float peak = 0.0f;
    const std::function<bool(std::size_t)> after = [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(off.engine->master_left()[i]));
        return true;
    };
    // The first render makes the ring.
    ASSERT_TRUE(off.engine->render_run(4 * BLOCK, after));
    std::size_t allocs = 0, frees = 0, locks = 0;
    {
        alloc_counter::Scope scope;
        EXPECT_TRUE(off.engine->render_run(36 * BLOCK, after));
        allocs = scope.allocs();
        frees = scope.freed();
        locks = scope.blocking_locks();
    }
    EXPECT_EQ(off.engine->blocks_ahead(), 40u);
    EXPECT_GT(peak, 0.01f);
    off.engine.reset();  // the workers stop and add up their counts
    EXPECT_EQ(allocs + WorkerCounts::allocs.load(), 0u);
    EXPECT_EQ(frees + WorkerCounts::frees.load(), 0u);
    EXPECT_EQ(locks + WorkerCounts::locks.load(), 0u);
}

// Hosted LV2 plug-ins on the rendering thread: an effect in an insert with
// an automated parameter, and an instrument fed with notes whose automated
// patch parameter (its tuning's reference pitch) goes out as messages.
TEST(RealTime, HostedPluginsRenderWithoutAllocatingOrBlocking) {
    au::install();
    std::optional<au::Found> amp, synth;
    for (const auto& f : au::installed(false))
        if (f.uri == "http://plugin.org.uk/swh-plugins/amp") amp = f;
    for (const auto& f : au::installed(true))
        if (f.uri == "http://synthv1.sourceforge.net/lv2") synth = f;
    if (!amp || !synth) GTEST_SKIP() << "the LV2 plug-ins swh-lv2 and synthv1-lv2 are not installed";

    model::Project p = model::Project::empty(48000);
    instrument::Instrument inst;
    inst.data.kind = "AudioUnit";
    inst.data.settings = au::to_value(au::params_for(*synth));
    const std::uint64_t t = p.add_instrument_track(inst);
    auto notes = std::make_shared<std::vector<midi::Note>>();
    for (int k = 0; k < 40; ++k)
        notes->push_back(midi::Note{static_cast<std::uint8_t>(48 + k % 24), 100, k * 2400, 2000});
    model::Clip c;
    c.id = p.take_id();
    c.start = 0;
    c.len = 96000;
    c.notes = notes;
    p.track(t)->insert(c, p.next_id);
    insert::Insert ins;
    ins.id = p.take_id();
    ins.fx = *insert::Fx::kept("AudioUnit", au::to_value(au::params_for(*amp)));
    p.track(t)->ch.inserts.push_back(ins);
    automation::Lane lane;
    lane.id = p.take_id();
    lane.target = automation::Fx{{ins.id, params::au_id(0)}};
    lane.points = {{0, 0.2f, 0.0f}, {96000, 0.8f, 0.0f}};
    p.track(t)->auto_.push_back(lane);
    std::string error;
    auto probe = au::AuUnit::make(au::params_for(*synth), 48000, error);
    ASSERT_TRUE(probe) << error;
    const auto& ps = probe->params();
    const auto pitch = std::find_if(ps.begin(), ps.end(), [](const au::Param& q) { return q.name == "P202 Tuning Reference Pitch"; });
    ASSERT_NE(pitch, ps.end());
    automation::Lane tuning;
    tuning.id = p.take_id();
    tuning.target = automation::Inst{params::au_id(pitch->id)};
    tuning.points = {{0, 0.05f, 0.0f}, {96000, 0.06f, 0.0f}};
    p.track(t)->auto_.push_back(tuning);

    rig::Studio st(p);
    st.tx.send(cmd::Inst{t, instrument::InstState::make(*p.track(t)->instrument, 48000)});
    insert::ImpulseLoader none = [](const insert::ImpulseSource&) -> insert::Impulse { return nullptr; };
    auto fx = insert::build_state(ins.fx, 48000, none);
    ASSERT_TRUE(fx);
    st.tx.send(cmd::Fx{ins.id, std::move(fx)});
    std::vector<float> out(512 * 2);
    st.eng->fill(out.data(), out.size(), 2);  // takes the states in
    Tally tally;
    for (int b = 0; b < 180; ++b) tally.block(st, out);
    EXPECT_GT(tally.level, 0.0) << "the plug-ins sounded";
    const auto running = au::live(au::from_value(p.track(t)->instrument->data.settings)->uid);
    ASSERT_TRUE(running);
    EXPECT_NE(running->param(pitch->id), 440.0f) << "the automation reached the patch parameter";
    EXPECT_EQ(tally.allocs, 0u);
    EXPECT_EQ(tally.frees, 0u);
    EXPECT_EQ(tally.locks, 0u);
}

TEST(RealTime, StringInstrumentsPlayWithoutAllocating) {
    // The busiest guitar and bass sounds (strummed chords through every
    // effect, a feeding-back lead, slaps and slides) play clips, live notes,
    // bends, the wheel, the pedal, per-note pitch and all-notes-off, with
    // their output level automated.
    model::Project p = model::Project::empty(48000);
    std::vector<std::uint64_t> tracks;
    // The instrument's output level (its field `row`) swept by a lane.
    auto level_lane = [&](std::uint64_t t, std::uint32_t row) {
        automation::Lane lane;
        lane.id = p.take_id();
        lane.target = automation::Inst{params::make_id(row, 0)};
        lane.info = params::Info{params::make_id(row, 0), "Level", -24.0f, 12.0f};
        lane.points = {{0, 0.2f, 0.0f}, {300000, 0.8f, 0.0f}};
        p.track(t)->auto_.push_back(lane);
        tracks.push_back(t);
    };
    const auto rows = briskguitar::presets();
    for (std::size_t row : {13u, 27u, 26u}) {  // Screaming Feedback, Chorus Dream, Harmonic Chimes
        const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(rows[row].params));
        std::vector<midi::Note> notes;
        for (int k = 0; k < 200; ++k)
            for (int c = 0; c < 7; ++c)
                notes.push_back({static_cast<std::uint8_t>(40 + (k * 5 + c * 4) % 50), 100, k * 2000, 1500});
        projects::notes(p, t, 0, 400000, notes);
        level_lane(t, 32);
    }
    // And the basses: slap, fretless slides, the five-string through the
    // grinding amp.
    const auto basses = briskbass::presets();
    for (std::size_t row : {4u, 5u, 6u}) {
        briskbass::BriskBassParams b = basses[row].params;
        b.five = true;
        const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(b));
        std::vector<midi::Note> notes;
        for (int k = 0; k < 400; ++k)
            for (int c = 0; c < 3; ++c)
                notes.push_back({static_cast<std::uint8_t>(23 + (k * 7 + c * 5) % 42), 110, k * 1000, 1700});
        projects::notes(p, t, 0, 400000, notes);
        level_lane(t, 12);
    }
    rig::Studio st(p);
    for (std::uint64_t t : tracks) st.tx.send(cmd::Inst{t, instrument::InstState::make(*p.track(t)->instrument, 48000)});
    std::vector<float> out(512 * 2);
    st.eng->fill(out.data(), out.size(), 2);  // takes the states in
    std::size_t allocs = 0, frees = 0, locks = 0, statics = 0;
    double energy = 0.0;
    for (int b = 0; b < 700; ++b) {
        const std::uint64_t t = tracks[static_cast<std::size_t>(b) % tracks.size()];
        for (int c = 0; c < 20; ++c)
            st.tx.send(cmd::Event{t, midi::Ev{midi::NOTE_ON, static_cast<std::uint8_t>(30 + (b + c * 7) % 70), 90, 0, 0, 0}});
        st.tx.send(cmd::Event{t, midi::Ev{midi::PITCH_BEND, 0, 0, 0, static_cast<float>((b % 9) - 4) * 0.5f, 0}});
        st.tx.send(cmd::Event{t, midi::Ev{midi::CONTROLLER, 1, static_cast<std::uint8_t>(b % 128), 0, 0, 0}});
        st.tx.send(cmd::Event{t, midi::Ev{midi::CONTROLLER, 64, static_cast<std::uint8_t>(b % 2 ? 127 : 0), 0, 0, 0}});
        st.tx.send(cmd::Event{t, midi::Ev{midi::EXPRESSION, 64, 1, 0, 0.01f, 0}});
        if (b % 50 == 49) st.tx.send(cmd::Event{t, midi::Ev{midi::ALL_NOTES_OFF, 0, 0, 0, 0, 0}});
        for (int c = 0; c < 20; c += 3)
            st.tx.send(cmd::Event{t, midi::Ev{midi::NOTE_OFF, static_cast<std::uint8_t>(30 + (b + c * 7) % 70), 0, 0, 0, 0}});
        {
            alloc_counter::Scope scope;
            st.eng->fill(out.data(), out.size(), 2);
            allocs += scope.allocs();
            frees += scope.freed();
            locks += scope.blocking_locks();
            statics += scope.first_statics();
        }
        for (float v : out) energy += double(v) * v;
        st.garbage.drain();
    }
    EXPECT_GT(energy, 0.0);
    EXPECT_EQ(allocs, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_EQ(locks, 0u);
    EXPECT_EQ(statics, 0u);
}

TEST(RealTime, GlimmerloomPlaysEverySectionWithoutAllocating) {
    // Every section of the guitar multi-effect on, its types, models and
    // cabinets changing every few buffers, the LFOs moving its controls and
    // the user's impulse response convolving; the state is replaced once.
    model::Project p = model::Project::empty(48000);
    const std::uint64_t t = p.add_track();
    rig::clip(p, t, rig::source(p, {rig::sine(480000, 196.0, 0.3f)}), 0);
    insert::Insert ins;
    ins.id = p.take_id();
    glimmerloom::GlimmerloomParams g = glimmerloom::GlimmerloomParams::fresh();
    g.glimmer = 0.6f;
    g.shuttle = 0.5f;
    g.gate_db = -60.0f;
    g.drive_on = g.pitch_on = g.lofi_on = 1.0f;
    g.swell = 0.5f;
    g.dust = 0.6f;
    g.lfo1_target = 3.0f;  // delay time
    g.lfo2_target = 10.0f;  // volume
    g.lfo1_shape = 2.0f;
    g.lfo1_rate = 5.0f;
    g.ir_file = "generated";
    ins.fx = g;
    p.track(t)->ch.inserts.push_back(ins);
    rig::Studio st(p);
    auto build = [&](const insert::Fx& fx) {
        return insert::build_state(fx, 48000, [](const insert::ImpulseSource&) {
            std::vector<std::vector<float>> ir{std::vector<float>(4800, 0.0f)};
            for (std::size_t i = 0; i < ir[0].size(); ++i) ir[0][i] = std::exp(-0.003f * i) * ((i * 7919) % 13 - 6.0f);
            return std::make_shared<const std::vector<std::vector<float>>>(std::move(ir));
        });
    };
    auto state = build(ins.fx);
    ASSERT_NE(state, nullptr);
    st.tx.send(cmd::Fx{ins.id, std::move(state)});

    std::vector<float> out(512 * 2);
    Tally tally;
    for (int cb = 0; cb < 900; ++cb) {
        auto& s = *p.track(t)->ch.inserts[0].fx.get<glimmerloom::GlimmerloomParams>();
        if (cb % 17 == 0) {
            s.amp = static_cast<float>(cb / 17 % 5);
            s.cab = static_cast<float>(cb / 34 % 5);
            s.drive_type = static_cast<float>(cb / 17 % 4);
            s.pitch_type = static_cast<float>(cb / 17 % 8);
            s.mod_type = static_cast<float>(cb / 17 % 9);
            s.mod_sync = static_cast<float>(cb / 17 % 2);
            s.delay_type = static_cast<float>(cb / 17 % 5);
            s.delay_sync = static_cast<float>(cb / 51 % 2);
            s.verb_type = static_cast<float>(cb / 17 % 8);
            s.lofi_type = static_cast<float>(cb / 17 % 8);
            s.lofi_tone = static_cast<float>(cb % 7) / 7.0f;
            s.lofi_place = static_cast<float>(cb / 34 % 2);
            s.order = static_cast<float>(cb / 17 % 3);
            s.freeze = static_cast<float>(cb / 85 % 2);
            st.plan(p);
        }
        if (cb == 450) st.tx.send(cmd::Fx{ins.id, build(p.track(t)->ch.inserts[0].fx)});
        tally.block(st, out);
    }
    EXPECT_EQ(tally.allocs, 0u);
    EXPECT_EQ(tally.frees, 0u);
    EXPECT_EQ(tally.locks, 0u);
    EXPECT_EQ(tally.statics, 0u);
    EXPECT_GT(tally.level, 0.05);
}

TEST(RealTime, VirusTrackPlaysWithoutAllocatingOrLocking) {
    // The Virus machine with the test firmware, on a track playing a clip
    // with a preset change and an edit, paced like a live output: the audio
    // thread only hands the machine its work and takes its sound.
    virustest::QuietLogs quiet;
    kestrin::install();
    const fs::path dir = fs::temp_directory_path() / ("tdl-virus-rt-" + std::to_string(::getpid()));
    virustest::write_file(dir / "virus.bin", virustest::image());

    model::Project p = model::Project::empty(48000);
    instrument::Instrument inst;
    inst.data.kind = "Kestrin";
    ASSERT_EQ(json::read_document(R"({"rom":")" + (dir / "virus.bin").string() + R"(","bank":1,"program":32,"edits":[[40,96]]})",
                                  inst.data.settings),
              "");
    const std::uint64_t t = p.add_instrument_track(inst);
    auto notes = std::make_shared<std::vector<midi::Note>>();
    for (int k = 0; k < 8; ++k) notes->push_back(midi::Note{static_cast<std::uint8_t>(60 + k), 100, k * 6000, 5000});
    model::Clip c;
    c.id = p.take_id();
    c.start = 0;
    c.len = 48000;
    c.notes = notes;
    p.track(t)->insert(c, p.next_id);

    rig::Studio st(p);
    st.shared->host_time.store(1);  // a live output: the machine is never waited for
    st.tx.send(cmd::Inst{t, instrument::InstState::make(*p.track(t)->instrument, 48000)});
    std::vector<float> out(512 * 2);
    st.eng->fill(out.data(), out.size(), 2);  // takes the state in
    Tally tally;
    for (int b = 0; b < 90; ++b) {
        tally.block(st, out);
        std::this_thread::sleep_for(std::chrono::microseconds(10667));  // one block of 512 frames
    }
    EXPECT_GT(tally.level, 0.0) << "the machine sounded";
    EXPECT_EQ(tally.allocs, 0u);
    EXPECT_EQ(tally.frees, 0u);
    EXPECT_EQ(tally.locks, 0u);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
