// Rest: a stopped engine whose instruments and effects have rung out leaves
// the graph out, sounds the same to the bit as one that renders every
// block, and wakes within the block after anything changes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "fx/delay/echo.hpp"
#include "fx/space/insert.hpp"
#include "fx/space/nebulo.hpp"
#include "fx/space/space.hpp"
#include "fx/utility/gain.hpp"
#include "instruments/ferrovox/presets.hpp"
#include "instruments/padmora/params.hpp"

namespace {

using namespace engine;

constexpr std::size_t kRestRate = 48000;

// A plucked tone: each note-on starts a sine that dies away and stops dead
// once it is inaudible; at rest, it holds nothing.
struct RestPluck final : instrument::InstState {
    double level = 0.0, phase = 0.0;
    void process(const instrument::Instrument&, const instrument::AudioTable&, const midi::EvList& events,
                 std::optional<instrument::Pair>, const instrument::Context&, float* l, float* r, std::size_t n,
                 float, double) override {
        for (const midi::Ev& e : events)
            if (e.kind == midi::NOTE_ON) level = e.d2 / 254.0, phase = 0.0;
        for (std::size_t i = 0; i < n && level > 0.0; ++i) {
            const float v = static_cast<float>(level * std::sin(phase));
            l[i] += v;
            r[i] += 0.5f * v;
            phase += 2.0 * rig::kPi * 330.0 / kRestRate;
            level *= 0.9995;
            if (level < 1e-5) level = 0.0;
        }
    }
    Kind kind() const override { return Kind::Other; }
    bool at_rest() const override { return level == 0.0; }
};

instrument::Instrument rest_plucked() {
    instrument::Instrument i;
    i.data.kind = "Ferrovox";
    return i;
}

// The instrument track's record and the running state the engine gets for
// it: the plucked tone, or a kind's own state made from the record.
struct RestVoice {
    instrument::Instrument record = rest_plucked();
    bool plucked = true;
    std::unique_ptr<instrument::InstState> state() const {
        if (plucked) return std::make_unique<RestPluck>();
        return instrument::InstState::make(record, kRestRate);
    }
};

RestVoice rest_kind(instrument::Instrument record) { return {std::move(record), false}; }

// A glass pad: detuned unison, a slow LFO on the cutoff and the drift.
instrument::Instrument rest_ferrovox() {
    synth::SynthParams p = synth::presets().at(4).params;
    p.lfo1.rate = 3.1f;
    p.lfo1.pitch = 0.2f;
    return instrument::Instrument::of(std::move(p));
}

// The pad through its own reverb, a swell with a short decay.
instrument::Instrument rest_ferrovox_swell() {
    synth::SynthParams p = synth::presets().at(4).params;
    p.nebulo.on = true;
    p.nebulo.mode = nebulo::Mode::Swell;
    p.nebulo.decay = 1.0f;
    p.nebulo.mix = 0.5f;
    return instrument::Instrument::of(std::move(p));
}

// The pad, struck at once, arpeggiated in swung sixteenths through a phaser
// and a tremolo.
instrument::Instrument rest_ferrovox_arp() {
    synth::SynthParams p = synth::presets().at(4).params;
    p.aenv.a = 0.002f;
    p.arp.on = true;
    p.arp.arp.swing = 0.6f;
    p.arp.arp.gate = 0.9f;
    p.pedals = {synthfx::Pedal::make(synthfx::PedalKind::Phaser, 0.4f, 0.7f, 0.6f, 0.8f, true),
                synthfx::Pedal::make(synthfx::PedalKind::Tremolo, 0.5f, 0.8f, 0.5f, 1.0f, true)};
    return instrument::Instrument::of(std::move(p));
}

// A kit of one decaying tone on every note the song plays.
instrument::Instrument rest_padmora(model::Project& p) {
    sampler::KitParams kit = sampler::KitParams::defaults();
    std::vector<float> hit = rig::sine(kRestRate / 4, 180.0, 0.6f);
    for (std::size_t i = 0; i < hit.size(); ++i) hit[i] *= static_cast<float>(1.0 - double(i) / hit.size());
    const std::uint64_t src = rig::source(p, {hit});
    for (std::uint8_t note : {60, 64}) kit.pads[note].source = src;
    return instrument::Instrument::of(std::move(kit));
}

// An audio track with EQ, compressor and an insert, sending to a bus that
// has an insert of its own, beside an instrument track.
struct RestSong {
    model::Project p = model::Project::empty(kRestRate);
    std::uint64_t audio = 0, synth = 0, bus = 0;
    std::vector<insert::Insert> inserts;
    RestVoice voice;
};

RestSong rest_song(const insert::Fx& track_fx, const insert::Fx& bus_fx,
                   instrument::Instrument (*kind)(model::Project&) = nullptr) {
    RestSong s;
    model::Project& p = s.p;
    std::vector<float> burst = rig::sine(kRestRate / 2, 220.0, 0.4f);
    for (std::size_t i = 0; i < burst.size(); ++i) burst[i] *= static_cast<float>(1.0 - double(i) / burst.size());
    s.audio = p.add_track();
    rig::clip(p, s.audio, rig::source(p, {burst}), 1000);
    s.bus = p.add_bus();
    model::Channel& ch = p.track(s.audio)->ch;
    ch.eq.bands[1].on = true;
    ch.eq.bands[1].db = 6.0f;
    ch.eq.bands[1].hz = 400.0f;
    ch.comp.on = true;
    ch.comp.threshold_db = -24.0f;
    ch.comp.release_ms = 60.0f;
    ch.sends.push_back({s.bus, -6.0f, false, true, std::nullopt});
    s.inserts.push_back(rig::insert_of(p, track_fx));
    ch.inserts.push_back(s.inserts.back());
    s.inserts.push_back(rig::insert_of(p, bus_fx));
    p.bus(s.bus)->ch.inserts.push_back(s.inserts.back());
    if (kind) s.voice = rest_kind(kind(p));
    s.synth = p.add_instrument_track(s.voice.record);
    // The instrument plays into the bus too, through its effect.
    p.track(s.synth)->ch.sends.push_back({s.bus, -3.0f, false, true, std::nullopt});
    return s;
}

std::unique_ptr<insert::FxState> rest_state(const insert::Fx& fx) {
    return insert::build_state(fx, kRestRate,
                               [](const insert::ImpulseSource& src) { return space::load_impulse(src, kRestRate); });
}

struct RestRun {
    std::vector<float> out;
    std::uint64_t rested = 0;
    std::uint64_t rested_before_restart = 0;
};

// Plays a second, stops and rings out for `stopped` frames, plays a short
// note while stopped, then plays the song again from the start.
RestRun play_stop_play(const RestSong& s, bool resting, std::size_t stopped) {
    rig::Studio st(s.p, true);
    st.eng->set_resting(resting);
    for (const insert::Insert& ins : s.inserts) st.tx.send(cmd::Fx{ins.id, rest_state(ins.fx)});
    st.tx.send(cmd::Inst{s.synth, s.voice.state()});
    RestRun r;
    auto take = [&](std::size_t frames) {
        const auto part = st.run(frames);
        r.out.insert(r.out.end(), part.begin(), part.end());
    };
    auto note = [&](std::uint8_t key, std::uint8_t velocity) {
        st.tx.send(cmd::Event{s.synth, midi::Ev{midi::NOTE_ON, key, velocity, 0, 0.0f, 0}});
        take(kRestRate / 5);
        st.tx.send(cmd::Event{s.synth, midi::Ev{midi::NOTE_OFF, key, 0, 0, 0.0f, 0}});
    };
    note(60, 100);
    take(kRestRate - kRestRate / 5);
    st.shared->playing.store(false);
    take(stopped);
    note(64, 90);
    take(kRestRate / 2 - kRestRate / 5);
    r.rested_before_restart = st.eng->rested_blocks();
    st.shared->seek.store(0);
    st.shared->playing.store(true);
    take(kRestRate);
    r.rested = st.eng->rested_blocks();
    return r;
}

std::size_t rest_first_difference(const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return i;
    return a.size() == b.size() ? SIZE_MAX : std::min(a.size(), b.size());
}

double rest_rms(const std::vector<float>& v, std::size_t from, std::size_t to) {
    double e = 0.0;
    for (std::size_t i = from; i < to; ++i) e += double(v[i]) * v[i];
    return std::sqrt(e / double(to - from));
}

// A song stopped for `stopped` frames, played with rests and with every block
// rendered: it rests at least `least` blocks while stopped and none while
// playing, both runs give the same bits, and the second play sounds.
// A run with rests against one rendering every block: the second never
// rested, the first rested more than `least` blocks before the restart, and
// both gave the same bits.
void expect_rested_to_the_bit(const RestRun& on, const RestRun& off, std::size_t least, const char* awake) {
    EXPECT_EQ(off.rested, 0u);
    EXPECT_GT(on.rested_before_restart, least) << awake;
    ASSERT_EQ(on.out.size(), off.out.size());
    const std::size_t first = rest_first_difference(on.out, off.out);
    EXPECT_EQ(first, SIZE_MAX) << "first differs at frame " << first / 2;
}

void expect_rests_and_plays_on(const RestSong& s, std::size_t stopped, std::size_t least, const char* awake) {
    const RestRun on = play_stop_play(s, true, stopped);
    const RestRun off = play_stop_play(s, false, stopped);
    EXPECT_EQ(on.rested, on.rested_before_restart) << "playing, every block was rendered";
    expect_rested_to_the_bit(on, off, least, awake);
    const std::size_t again = 2 * (kRestRate + stopped + kRestRate / 2);
    EXPECT_GT(rest_rms(off.out, again, again + kRestRate), 0.005) << "the song plays again";
}

TEST(EngineRest, ASongThatStopsRingsOutAndStartsAgainSoundsTheSameToTheBit) {
    struct Case {
        const char* what;
        insert::Fx track_fx, bus_fx;
        instrument::Instrument (*kind)(model::Project&);
        std::size_t stopped;  // seconds
        bool rests;
    };
    gain::GainParams louder;
    louder.gain_db = 4.0f;
    louder.pan = 0.3f;
    echo::Echo tape;  // wow at 0.6 Hz, repeats falling by 0.35
    echo::Echo fast_wow = tape;
    fast_wow.mod_rate_hz = 7.3f;
    fast_wow.mod_depth = 0.8f;
    fast_wow.feedback = 0.2f;
    echo::Echo diffused = tape;  // its all-passes turn on through the silence
    diffused.diffusion = 0.6f;
    diffused.ping_pong = true;
    echo::Echo analog = tape;
    analog.mode = echo::EchoMode::Analog;  // its hiss is its sound: it never stops
    space::Space hall;
    hall.ir = space::IrSource::builtin(space::Builtin::Room);
    hall.mix = 0.6f;
    hall.modulation = 0.7f;  // the chorus turns on in silence
    space::Space still_hall = hall;  // a long response, in the longest partitions
    still_hall.ir = space::IrSource::builtin(space::Builtin::Hall);
    still_hall.modulation = 0.0f;
    nebulo::Nebulo shimmer;  // its pitch shifter's phase and the tank's chorus turn on in silence
    shimmer.on = true;
    shimmer.mode = nebulo::Mode::Shimmer;
    shimmer.decay = 1.2f;
    shimmer.mix = 0.5f;
    auto ferrovox = [](model::Project&) { return rest_ferrovox(); };
    auto ferrovox_swell = [](model::Project&) { return rest_ferrovox_swell(); };
    auto ferrovox_arp = [](model::Project&) { return rest_ferrovox_arp(); };
    // Beyond the compressor's ring-out (ten seconds), the strips' (two) and
    // the effects' own: the echo's repeats fall to nothing in about 25
    // seconds and its line holds 4.25; the room's response is short.
    const Case cases[] = {
        {"effects that ring out at once", gain::GainParams{}, louder, nullptr, 15, true},
        {"a tape echo whose wow runs on", tape, louder, nullptr, 45, true},
        {"a fast wow, heard through the repeats after the rest", fast_wow, louder, nullptr, 35, true},
        {"a diffused ping-pong echo", louder, diffused, nullptr, 45, true},
        {"an analog echo, which never falls silent", louder, analog, nullptr, 15, false},
        {"a room whose chorus runs on", louder, hall, nullptr, 20, true},
        {"a hall with its chorus still", louder, still_hall, nullptr, 30, true},
        {"a Ferrovox pad with its LFOs and drift", gain::GainParams{}, fast_wow, ferrovox, 40, true},
        {"a Ferrovox pad through its swelling reverb", gain::GainParams{}, louder, ferrovox_swell, 35, true},
        {"a Ferrovox arpeggio through a phaser and a tremolo, waiting for keys", gain::GainParams{}, louder,
         ferrovox_arp, 30, true},
        {"a shimmering reverb", louder, shimmer, nullptr, 35, true},
        {"a Padmora kit into a room", gain::GainParams{}, hall, rest_padmora, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RestSong s = rest_song(c.track_fx, c.bus_fx, c.kind);
        const std::size_t stopped = c.stopped * kRestRate;
        const RestRun on = play_stop_play(s, true, stopped);
        const RestRun off = play_stop_play(s, false, stopped);
        EXPECT_EQ(off.rested, 0u);
        if (c.rests) {
            // Rested for a good part of the stop, then woke for the note and for play.
            EXPECT_GT(on.rested_before_restart, 2 * kRestRate / BLOCK);
            EXPECT_EQ(on.rested, on.rested_before_restart) << "playing, every block was rendered";
        } else {
            EXPECT_EQ(on.rested, 0u);
        }
        ASSERT_EQ(on.out.size(), off.out.size());
        const std::size_t first = rest_first_difference(on.out, off.out);
        EXPECT_EQ(first, SIZE_MAX) << "first differs at frame " << first / 2;
        // What is compared sounds: the first second, the note while stopped
        // and the second play.
        const std::size_t note = 2 * (kRestRate + stopped), again = note + kRestRate;
        EXPECT_GT(rest_rms(off.out, 0, 2 * kRestRate), 0.01);
        EXPECT_GT(rest_rms(off.out, note, note + kRestRate / 5), 0.005);
        EXPECT_GT(rest_rms(off.out, again, again + kRestRate), 0.01);
    }
}

// A stopped engine with a plucked track and an audio track, rung out.
struct RestRig {
    RestSong s = rest_song(gain::GainParams{}, gain::GainParams{});
    rig::Studio st{s.p, false};
    std::uint64_t rested = 0;
    RestRig() {
        for (const insert::Insert& ins : s.inserts)
            st.tx.send(cmd::Fx{ins.id, insert::build_state(ins.fx, kRestRate, nullptr)});
        st.tx.send(cmd::Inst{s.synth, std::make_unique<RestPluck>()});
        // Waits for the rest (a bound far beyond the ring-out: a minute).
        for (std::size_t k = 0; k < 60 * kRestRate / BLOCK && st.eng->rested_blocks() == 0; ++k) st.run(BLOCK);
        rested = st.eng->rested_blocks();
    }
    // Renders one block: whether it left the graph out, and its loudest sample.
    std::pair<bool, float> block() {
        const std::uint64_t before = st.eng->rested_blocks();
        const auto out = st.run(BLOCK);
        float peak = 0.0f;
        for (float x : out) peak = std::max(peak, std::abs(x));
        return {st.eng->rested_blocks() != before, peak};
    }
};

TEST(EngineRest, ARungOutEngineLeavesTheGraphOutAndWakesInTheNextBlock) {
    struct Case {
        const char* what;
        void (*stir)(RestRig& r);
        bool sounds;  // the woken block is heard
    };
    const Case cases[] = {
        {"a note", [](RestRig& r) { r.st.tx.send(cmd::Event{r.s.synth, midi::Ev{midi::NOTE_ON, 60, 127, 0, 0.0f, 0}}); },
         true},
        {"play", [](RestRig& r) {
             r.st.shared->seek.store(1000);
             r.st.shared->playing.store(true);
         },
         true},
        {"an edit of the project", [](RestRig& r) {
             model::Project p = r.s.p;
             p.track(r.s.audio)->ch.volume_db = -3.0f;
             r.st.plan(std::move(p));
         },
         false},
        {"an armed track", [](RestRig& r) {
             model::Project p = r.s.p;
             p.track(r.s.audio)->arm = true;
             r.st.plan(std::move(p));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RestRig r;
        ASSERT_GT(r.rested, 0u) << "the engine never came to rest";
        const auto [rested, quiet] = r.block();
        EXPECT_TRUE(rested);
        EXPECT_EQ(quiet, 0.0f);
        c.stir(r);
        const auto [left_out, peak] = r.block();
        EXPECT_FALSE(left_out) << "the block after the change runs the graph";
        if (c.sounds) {
            EXPECT_GT(peak, 0.05f);
        }
    }
}

// A playing song of Ferrovox tracks whose notes end long before the next:
// between them each instrument is at rest, and its blocks and strip are left
// out while the transport runs on, the same to the bit as processing them.
struct PlayingRest {
    model::Project p = model::Project::empty(kRestRate);
    std::vector<std::uint64_t> synths;
};

PlayingRest playing_rest_song() {
    PlayingRest s;
    model::Project& p = s.p;
    const std::uint64_t bus = p.add_bus();
    echo::Echo tape;
    tape.mod_rate_hz = 2.1f;
    tape.feedback = 0.2f;
    p.bus(bus)->ch.inserts.push_back(rig::insert_of(p, tape));
    synth::SynthParams synced = synth::presets().at(4).params;
    synced.lfo1.sync = true;
    synced.lfo1.div = 4;
    synced.lfo1.pitch = 0.3f;
    synced.pedals = {synthfx::Pedal::make(synthfx::PedalKind::Phaser, 0.4f, 0.7f, 0.6f, 0.8f, true)};
    instrument::Instrument kinds[] = {rest_ferrovox(), instrument::Instrument::of(synced), rest_ferrovox_swell(),
                                      rest_ferrovox_arp(), rest_ferrovox()};
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        // Shorter releases: the tracks come to rest well within the gap.
        synth::SynthParams sp = *kinds[k].record<synth::SynthParams>();
        sp.aenv.r = 0.3f;
        const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(std::move(sp)));
        s.synths.push_back(t);
        model::Track& tr = *p.track(t);
        tr.ch.pan = 0.3f * static_cast<float>(k) - 0.6f;
        tr.ch.sends.push_back({bus, -6.0f, false, true, std::nullopt});
        if (k == 1) {
            tr.ch.eq.bands[1].on = true;
            tr.ch.eq.bands[1].db = 5.0f;
        }
        const auto key = static_cast<std::uint8_t>(48 + 5 * k);
        // A short phrase, a long gap, the phrase again.
        std::vector<midi::Note> notes;
        for (std::int64_t at : {std::int64_t{0}, std::int64_t{9 * kRestRate}})
            notes.push_back({key, 100, at + static_cast<std::int64_t>(k * 2000), kRestRate / 4});
        projects::notes(p, t, 1000, 12 * kRestRate, notes);
    }
    // The last track's cutoff automated: its resting blocks take the
    // values the block would have had.
    automation::Lane cutoff;
    cutoff.id = p.take_id();
    cutoff.target = automation::Inst{12};
    cutoff.points = {{0, 0.2f, 0.0f}, {12 * kRestRate, 0.8f, 0.0f}};
    p.track(s.synths.back())->auto_.push_back(cutoff);
    return s;
}

struct PlayingRun {
    std::vector<float> out;
    std::uint64_t rested = 0;
};

PlayingRun play_through(const PlayingRest& s, bool resting, std::size_t workers) {
    rig::Studio st(s.p, true);
    st.eng->set_workers(workers, workers > 0);
    st.eng->set_resting(resting);
    for (const model::Track& tr : s.p.tracks)
        for (const insert::Insert& ins : tr.ch.inserts) st.tx.send(cmd::Fx{ins.id, rest_state(ins.fx)});
    for (const model::Bus& bus : s.p.buses)
        for (const insert::Insert& ins : bus.ch.inserts) st.tx.send(cmd::Fx{ins.id, rest_state(ins.fx)});
    for (std::uint64_t t : s.synths)
        st.tx.send(cmd::Inst{t, instrument::InstState::make(*s.p.track(t)->instrument, kRestRate)});
    PlayingRun r;
    for (std::size_t done = 0; done < 13 * kRestRate; done += BLOCK) {
        const auto part = st.run(BLOCK);
        r.out.insert(r.out.end(), part.begin(), part.end());
    }
    r.rested = st.eng->rested_instrument_blocks();
    return r;
}

TEST(EngineRest, PlayingInstrumentsAtRestLeaveTheirBlocksOutAndSoundTheSameToTheBit) {
    const PlayingRest s = playing_rest_song();
    const PlayingRun every = play_through(s, false, 0);
    EXPECT_EQ(every.rested, 0u);
    // What is compared sounds: both phrases.
    EXPECT_GT(rest_rms(every.out, 0, kRestRate), 0.005);
    EXPECT_GT(rest_rms(every.out, 2 * 9 * kRestRate, 2 * 10 * kRestRate), 0.005);
    const std::size_t blocks = 13 * kRestRate / BLOCK;
    for (std::size_t workers : {std::size_t{0}, std::size_t{3}}) {
        SCOPED_TRACE(workers);
        const PlayingRun rests = play_through(s, true, workers);
        // Three of the tracks rest through most of the gap, the swell once
        // its reverb has died away, the arpeggio never (its steps follow
        // the play position).
        EXPECT_GT(rests.rested, 3 * blocks / 2);
        EXPECT_LT(rests.rested, 4 * blocks);
        ASSERT_EQ(rests.out.size(), every.out.size());
        const std::size_t first = rest_first_difference(rests.out, every.out);
        EXPECT_EQ(first, SIZE_MAX) << "first differs at frame " << first / 2;
    }
}

}  // namespace

namespace {

// A compressor whose input has fallen silent has nothing left to ring out
// however slowly it releases: the engine rests within seconds, moving its
// envelopes on as processing would, and what it compresses next sounds as
// with every block rendered.
TEST(EngineRest, ACompressorReleasingIntoSilenceRestsAndReleasesOnToTheBit) {
    struct Case {
        const char* what;
        bool bus;  // on the bus, else on the audio track
        comp::Mode mode;
        float release_ms;
        bool auto_release;
    };
    const Case cases[] = {
        {"a track's clean compressor releasing over three seconds", false, comp::Mode::Clean, 3000.0f, false},
        {"a bus compressor with its program-dependent release", true, comp::Mode::Bus, 2000.0f, false},
        {"an optical bus compressor's two-stage release", true, comp::Mode::Opto, 1500.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RestSong s = rest_song(gain::GainParams{}, gain::GainParams{});
        model::Channel& ch = c.bus ? s.p.bus(s.bus)->ch : s.p.track(s.audio)->ch;
        ch.comp.on = true;
        ch.comp.mode = c.mode;
        ch.comp.threshold_db = -40.0f;
        ch.comp.ratio = 8.0f;
        ch.comp.release_ms = c.release_ms;
        ch.comp.auto_release = c.auto_release;
        // Twenty releases would be a minute: the stop is shorter.
        const std::size_t stopped = 8 * kRestRate;
        expect_rests_and_plays_on(s, stopped, 3 * kRestRate / BLOCK, "the compressor kept the engine awake");
    }
}

}  // namespace

namespace {

// The song's audio track compressed hard, releasing slowly, in `mode`.
RestSong compressed_song(comp::Mode mode, float release_ms) {
    RestSong s = rest_song(gain::GainParams{}, gain::GainParams{});
    comp::Comp& c = s.p.track(s.audio)->ch.comp;
    c.on = true;
    c.mode = mode;
    c.threshold_db = -40.0f;
    c.ratio = 8.0f;
    c.release_ms = release_ms;
    return s;
}

struct CompMode {
    const char* what;
    comp::Mode mode;
};
constexpr CompMode kCompModes[] = {
    {"clean", comp::Mode::Clean},
    {"bus", comp::Mode::Bus},
    {"optical", comp::Mode::Opto},
};

// A track frozen while the song stands plays its print, its strip's
// compressor left as it was: resting moves it on no more than rendering
// does, and once thawed it compresses the song as with every block rendered.
TEST(EngineRest, AFrozenTracksCompressorStaysAsItWasThroughARest) {
    for (const CompMode& m : kCompModes) {
        SCOPED_TRACE(m.what);
        const RestSong s = compressed_song(m.mode, 3000.0f);
        model::Project frozen = s.p;
        frozen.track(s.audio)->freeze =
            model::Freeze{rig::source(frozen, {rig::sine(kRestRate, 330.0, 0.3f)}), 1, false};
        auto run = [&](bool resting) {
            rig::Studio st(s.p, true);
            st.eng->set_resting(resting);
            for (const insert::Insert& ins : s.inserts) st.tx.send(cmd::Fx{ins.id, rest_state(ins.fx)});
            st.tx.send(cmd::Inst{s.synth, s.voice.state()});
            RestRun r;
            auto take = [&](std::size_t frames) {
                const auto part = st.run(frames);
                r.out.insert(r.out.end(), part.begin(), part.end());
            };
            take(kRestRate);  // the burst, compressed
            st.shared->playing.store(false);
            take(3 * kRestRate / 2);
            st.plan(frozen);
            take(20 * kRestRate);
            r.rested_before_restart = st.eng->rested_blocks();
            st.plan(s.p);
            st.shared->seek.store(0);
            st.shared->playing.store(true);
            take(kRestRate);
            r.rested = st.eng->rested_blocks();
            return r;
        };
        const RestRun on = run(true);
        const RestRun off = run(false);
        expect_rested_to_the_bit(on, off, 10 * kRestRate / BLOCK, "the frozen song never rested");
        const std::size_t again = 2 * (kRestRate + 3 * kRestRate / 2 + 20 * kRestRate);
        EXPECT_GT(rest_rms(off.out, again, again + kRestRate), 0.005) << "the song plays again";
    }
}

// While the engine rests, the reduction a compressor releasing into silence
// shows in the mixer falls back block by block, as it does with every block
// rendered.
TEST(EngineRest, TheReductionShownFallsBackThroughARestAsWithEveryBlockRendered) {
    enum class Where { Track, Bus, Master };
    struct Case {
        const char* what;
        comp::Mode mode;
        Where where;
    };
    const Case cases[] = {
        {"a track's clean compressor", comp::Mode::Clean, Where::Track},
        {"a track's bus compressor", comp::Mode::Bus, Where::Track},
        {"a track's optical compressor", comp::Mode::Opto, Where::Track},
        {"a bus's clean compressor", comp::Mode::Clean, Where::Bus},
        {"the master's optical compressor", comp::Mode::Opto, Where::Master},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RestSong s = compressed_song(c.mode, 3000.0f);
        std::size_t node = 0;
        if (c.where == Where::Track) {
            while (node < s.p.tracks.size() && s.p.tracks[node].id != s.audio) ++node;
            ASSERT_LT(node, s.p.tracks.size());
        } else {
            comp::Comp& moved = c.where == Where::Bus ? s.p.bus(s.bus)->ch.comp : s.p.master.comp;
            moved = s.p.track(s.audio)->ch.comp;
            s.p.track(s.audio)->ch.comp.on = false;
            node = s.p.tracks.size() + (c.where == Where::Bus ? 0 : s.p.buses.size());
            ASSERT_EQ(s.p.buses.size(), 1u);
        }
        struct Shown {
            std::vector<float> reduction;  // after each stopped block
            std::vector<bool> rested;
        };
        auto run = [&](bool resting) {
            rig::Studio st(s.p, true);
            st.eng->set_resting(resting);
            for (const insert::Insert& ins : s.inserts) st.tx.send(cmd::Fx{ins.id, rest_state(ins.fx)});
            st.tx.send(cmd::Inst{s.synth, s.voice.state()});
            st.run(kRestRate);
            st.shared->playing.store(false);
            Shown r;
            for (std::size_t k = 0; k < 12 * kRestRate / BLOCK; ++k) {
                const std::uint64_t before = st.eng->rested_blocks();
                st.run(BLOCK);
                r.rested.push_back(st.eng->rested_blocks() != before);
                r.reduction.push_back(st.shared->gain_reduction[node].load());
            }
            return r;
        };
        const Shown on = run(true);
        const Shown off = run(false);
        ASSERT_EQ(on.reduction.size(), off.reduction.size());
        std::size_t first_rest = on.rested.size();
        for (std::size_t k = 0; k < on.rested.size() && first_rest == on.rested.size(); ++k)
            if (on.rested[k]) first_rest = k;
        ASSERT_LT(first_rest + 2 * kRestRate / BLOCK, on.rested.size()) << "the engine rested too late to look";
        // The reduction still falls while resting, and shows.
        EXPECT_LT(off.reduction[first_rest], -0.5f);
        EXPECT_GT(off.reduction.back(), off.reduction[first_rest] + 0.5f);
        std::size_t differ = on.reduction.size();
        for (std::size_t k = on.reduction.size(); k-- > 0;)
            if (std::bit_cast<std::uint32_t>(on.reduction[k]) != std::bit_cast<std::uint32_t>(off.reduction[k]))
                differ = k;
        EXPECT_EQ(differ, on.reduction.size())
            << "block " << differ << " (the rest began at block " << first_rest << "): " << on.reduction[differ]
            << " dB shown resting, " << off.reduction[differ] << " dB rendering";
    }
}

// A compressor whose detector hears its own output, keyed by another
// track, rests as its keyed blocks would run; with the key taken away
// after the rest, it compresses the song as with every block rendered.
TEST(EngineRest, AKeyedFeedbackCompressorRestsAsItsKeyedBlocksWouldRun) {
    for (const comp::Mode mode : {comp::Mode::Fet, comp::Mode::Opto}) {
        SCOPED_TRACE(mode == comp::Mode::Fet ? "fet" : "optical");
        RestSong s = compressed_song(mode, 3000.0f);
        s.p.track(s.audio)->ch.comp.sidechain = s.synth;
        model::Project unkeyed = s.p;
        unkeyed.track(s.audio)->ch.comp.sidechain.reset();
        auto run = [&](bool resting) {
            rig::Studio st(s.p, true);
            st.eng->set_resting(resting);
            for (const insert::Insert& ins : s.inserts) st.tx.send(cmd::Fx{ins.id, rest_state(ins.fx)});
            st.tx.send(cmd::Inst{s.synth, s.voice.state()});
            RestRun r;
            auto take = [&](std::size_t frames) {
                const auto part = st.run(frames);
                r.out.insert(r.out.end(), part.begin(), part.end());
            };
            // The key's note over the burst, then a stop.
            st.tx.send(cmd::Event{s.synth, midi::Ev{midi::NOTE_ON, 60, 120, 0, 0.0f, 0}});
            take(kRestRate);
            st.shared->playing.store(false);
            take(8 * kRestRate);
            r.rested_before_restart = st.eng->rested_blocks();
            st.plan(unkeyed);
            st.shared->seek.store(0);
            st.shared->playing.store(true);
            take(kRestRate);
            r.rested = st.eng->rested_blocks();
            return r;
        };
        const RestRun on = run(true);
        const RestRun off = run(false);
        expect_rested_to_the_bit(on, off, 2 * kRestRate / BLOCK, "the compressor kept the engine awake");
    }
}

// A channel with automation lanes rests as any other once its compressor
// has settled on silence, its threshold read from a lane where there is
// one, and what it compresses after the rest sounds as with every block
// rendered.
TEST(EngineRest, AnAutomatedChannelsCompressorRestsAndReleasesOnToTheBit) {
    struct Case {
        const char* what;
        comp::Mode mode;
        bool on_bus;              // the compressor and lane on the bus (through its automation track)
        automation::Target lane;
        float held;  // the lane's value, normalised
    };
    const Case cases[] = {
        // A volume of -0.6 dB, the pan in the middle, thresholds of -30 dB.
        {"a bus compressor on a track with a volume lane", comp::Mode::Bus, false, automation::Volume{}, 0.9f},
        {"an optical compressor on a track with a volume lane", comp::Mode::Opto, false, automation::Volume{}, 0.9f},
        {"an optical compressor on a track with a pan lane", comp::Mode::Opto, false, automation::Pan{}, 0.5f},
        {"a clean compressor whose threshold a lane holds", comp::Mode::Clean, false, automation::CompThreshold{},
         0.5f},
        {"a bus's optical compressor whose threshold a lane holds", comp::Mode::Opto, true,
         automation::CompThreshold{}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A release of a second: twenty of them fit in the stop.
        RestSong s = compressed_song(c.mode, 1000.0f);
        automation::Lane lane;
        lane.id = s.p.take_id();
        lane.target = c.lane;
        lane.points = {{0, c.held, 0.0f}};
        if (c.on_bus) {
            s.p.bus(s.bus)->ch.comp = s.p.track(s.audio)->ch.comp;
            s.p.track(s.audio)->ch.comp.on = false;
            const std::uint64_t by = s.p.add_track();
            s.p.track(by)->automates = model::NodeBus{s.bus};
            s.p.track(by)->auto_.push_back(lane);
        } else {
            s.p.track(s.audio)->auto_.push_back(lane);
        }
        const std::size_t stopped = 30 * kRestRate;
        expect_rests_and_plays_on(s, stopped, 10 * kRestRate / BLOCK, "the compressor kept the engine awake");
    }
}

}  // namespace
