// Engine rendering cost: audio tracks with clips, fades, pans, sends and
// eight buses, at 48 kHz; the offline bounce of a three-minute song; and the
// demo song stopped, once its tails have rung out.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <cstring>

#include "app/demo.hpp"
#include "engine/engine.hpp"
#include "engine/offline.hpp"
#include "engine/engine_fixture.hpp"
#include "fx/space/insert.hpp"

namespace {

constexpr std::size_t BLOCK_FRAMES = 512;

// Four seconds of two sines as 16-bit stereo samples read in place, the way
// a WAV file on disk is played; `streamed`: as a reader keeps them, all
// of them ready (the players test the marks of every part they read).
std::uint64_t in_place_source(model::Project& p, bool streamed) {
    const std::size_t frames = 48000 * 4;
    const auto a = rig::sine(frames, 110.0, 0.2f), b = rig::sine(frames, 165.0, 0.2f);
    auto bytes = std::make_shared<std::vector<unsigned char>>(frames * 4 + 4);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto l = static_cast<std::int16_t>(std::lround(a[i] * 32767.0f));
        const auto r = static_cast<std::int16_t>(std::lround(b[i] * 32767.0f));
        std::memcpy(bytes->data() + i * 4, &l, 2);
        std::memcpy(bytes->data() + i * 4 + 2, &r, 2);
    }
    auto pcm = std::make_shared<model::Pcm>();
    pcm->data = bytes->data();
    pcm->keep = bytes;
    pcm->frames = frames;
    pcm->channels = 2;
    pcm->stride = 4;
    pcm->format = model::Pcm::Format::s16;
    if (streamed) {
        pcm->resident = std::make_shared<model::Resident>(frames);
        for (std::size_t k = 0; k < pcm->resident->chunks(); ++k) pcm->resident->mark(k, true);
        pcm->resident->kept.store(true);
    }
    return p.add_source("", std::make_shared<const model::Audio>(model::Audio::in_place("tones", std::move(pcm))));
}

// `in_place`: the clips play samples read in place rather than decoded lists
// (`streamed`: kept by a reader).
model::Project mix(int tracks, std::int64_t seconds, bool in_place = false, bool streamed = false) {
    model::Project p = model::Project::empty(48000);
    std::vector<std::uint64_t> buses;
    for (int b = 0; b < 8; ++b) buses.push_back(p.add_bus());
    for (int b = 1; b < 8; b += 2) p.bus(buses[b])->ch.output = model::DestBus{buses[b - 1]};
    std::uint64_t src = in_place ? in_place_source(p, streamed)
                                 : rig::source(p, {rig::sine(48000 * 4, 110.0, 0.2f), rig::sine(48000 * 4, 165.0, 0.2f)});
    const std::int64_t len = 48000 * 4;
    for (int i = 0; i < tracks; ++i) {
        std::uint64_t t = p.add_track();
        for (std::int64_t at = (i % 7) * 1000; at < seconds * 48000; at += len) {
            model::Clip& c = rig::clip(p, t, src, at);
            c.fade_in = 2400;
            c.fade_out = 4800;
            c.gain_db = -2.0f;
        }
        model::Track& tr = *p.track(t);
        tr.ch.pan = std::sin(static_cast<float>(i));
        tr.ch.volume_db = -static_cast<float>(i % 6);
        for (int k = 0; k < 2; ++k) {
            model::SendSlot s;
            s.bus = buses[(i + k * 3) % 8];
            s.level_db = -9.0f;
            s.pre_fader = k == 1;
            tr.ch.sends.push_back(s);
        }
    }
    return p;
}

// `alone`: the calling thread renders every block by itself, as the engine
// did before it had workers (the case to compare with older figures).
void render_blocks(benchmark::State& state, bool alone, bool in_place = false) {
    const int tracks = static_cast<int>(state.range(0));
    const std::size_t block = static_cast<std::size_t>(state.range(1));
    rig::Studio st(mix(tracks, 60, in_place, in_place && state.range(2) != 0));
    if (alone) st.eng->set_workers(0);
    std::vector<float> out(block * 2);
    std::size_t frames = 0;
    for (auto _ : state) {
        st.eng->fill(out.data(), out.size(), 2);
        benchmark::DoNotOptimize(out.data());
        frames += block;
        if (st.shared->position.load() > 48000 * 50) st.shared->seek.store(0);
    }
    st.garbage.drain();
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(frames) / 48000.0, benchmark::Counter::kIsRate);
    state.counters["ns_per_track_frame"] = benchmark::Counter(
        static_cast<double>(frames) * tracks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// With the engine's own workers (one fewer than the cores it may use).
void BM_RenderBlock(benchmark::State& state) { render_blocks(state, false); }
BENCHMARK(BM_RenderBlock)
    ->ArgsProduct({{8, 32, 128}, {512, 64}})
    ->ArgNames({"tracks", "frames"})
    ->Unit(benchmark::kMicrosecond);

void BM_RenderBlockAlone(benchmark::State& state) { render_blocks(state, true); }
BENCHMARK(BM_RenderBlockAlone)
    ->ArgsProduct({{32, 128}, {512}})
    ->ArgNames({"tracks", "frames"})
    ->Unit(benchmark::kMicrosecond);

// The same mix on the calling thread alone, its clips playing samples read
// in place from memory, kept by a reader or not.
void BM_RenderInPlace(benchmark::State& state) { render_blocks(state, true, true); }
BENCHMARK(BM_RenderInPlace)
    ->ArgsProduct({{32}, {512, 64}, {0, 1}})
    ->ArgNames({"tracks", "frames", "streamed"})
    ->Unit(benchmark::kMicrosecond);

// Instrument tracks whose synthesizer parameters are all automated: the
// cost of applying automated values every block.
void BM_AutomatedParameters(benchmark::State& state) {
    const int tracks = static_cast<int>(state.range(0));
    model::Project p = model::Project::empty(48000);
    for (int i = 0; i < tracks; ++i) {
        const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
        for (std::uint32_t param = 0; param < 90; param += 6) {
            automation::Lane lane;
            lane.id = p.take_id();
            lane.target = automation::Inst{param};
            lane.points = {{0, 0.1f, 0.0f}, {48000 * 60, 0.9f, 0.0f}};
            p.track(t)->auto_.push_back(lane);
        }
    }
    rig::Studio st(std::move(p));
    std::vector<float> out(BLOCK_FRAMES * 2);
    for (auto _ : state) {
        st.eng->fill(out.data(), out.size(), 2);
        benchmark::DoNotOptimize(out.data());
        if (st.shared->position.load() > 48000 * 50) st.shared->seek.store(0);
    }
    st.garbage.drain();
    state.counters["lanes"] = static_cast<double>(tracks * 15);
}
BENCHMARK(BM_AutomatedParameters)->Arg(16)->Arg(64)->ArgName("tracks")->Unit(benchmark::kMicrosecond);

void BM_BounceSong(benchmark::State& state) {
    model::Project p = mix(32, 180);
    for (auto _ : state) {
        auto [l, r] = engine::render_song(p);
        benchmark::DoNotOptimize(l.data());
        state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(l.size()) / 48000.0,
                                                          benchmark::Counter::kIsIterationInvariantRate);
    }
}
BENCHMARK(BM_BounceSong)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The demo song played for 16 seconds, then stopped for up to a minute until
// the engine rests: the cost of a stopped block through the output
// callback on the calling thread alone, resting allowed or not (`resting`),
// and with a bus compressor added on the master (`comp`).
void BM_DemoStopped(benchmark::State& state) {
    const bool resting = state.range(0) != 0;
    const bool with_comp = state.range(1) != 0;
    constexpr std::uint32_t rate = 48000;
    model::Project p = demo::project(rate);
    if (with_comp) {
        comp::Comp c = comp::Comp::defaults();
        c.on = true;
        c.mode = comp::Mode::Bus;
        c.threshold_db = -20.0f;
        c.ratio = 2.0f;
        c.release_ms = 150.0f;
        c.lookahead_ms = 2.0f;
        insert::Insert ins;
        ins.id = p.take_id();
        ins.on = true;
        ins.fx = insert::Fx{c};
        p.master.inserts.push_back(std::move(ins));
    }
    rig::Studio st(p, false);
    st.eng->set_workers(0);
    st.eng->set_resting(resting);
    st.plan(p);
    auto loader = [](const insert::ImpulseSource& src) { return space::load_impulse(src, rate); };
    auto states = [&](const model::Channel& ch) {
        for (const insert::Insert& ins : ch.inserts)
            st.tx.send(engine::cmd::Fx{ins.id, insert::build_state(ins.fx, rate, loader)});
    };
    for (const model::Track& tr : p.tracks) {
        states(tr.ch);
        if (tr.instrument) st.tx.send(engine::cmd::Inst{tr.id, instrument::InstState::make(*tr.instrument, rate)});
    }
    for (const model::Bus& bus : p.buses) states(bus.ch);
    states(p.master);
    st.shared->playing.store(true);
    st.run(16 * rate);
    st.shared->playing.store(false);
    std::vector<float> out(BLOCK_FRAMES * 2);
    for (std::size_t k = 0; k < 60 * rate / BLOCK_FRAMES; ++k) {
        const std::uint64_t before = st.eng->rested_blocks();
        st.eng->fill(out.data(), out.size(), 2);
        if (st.eng->rested_blocks() != before) break;
    }
    const std::uint64_t rested0 = st.eng->rested_blocks();
    for (auto _ : state) {
        st.eng->fill(out.data(), out.size(), 2);
        benchmark::DoNotOptimize(out.data());
    }
    st.garbage.drain();
    const double blocks = static_cast<double>(state.iterations());
    state.counters["rested"] = static_cast<double>(st.eng->rested_blocks() - rested0) / blocks;
    // The share of a core: CPU seconds per second of sound, in per cent.
    state.counters["core%"] = benchmark::Counter(blocks * BLOCK_FRAMES / rate / 100.0,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DemoStopped)
    ->ArgNames({"resting", "comp"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// Rendering on worker threads: `threads` counts the calling thread, so 1 is
// the calling thread alone and 8 is it with seven workers. Each iteration
// renders one second offline in blocks of 512 frames.
void render_second(engine::Offline& off) {
    for (std::size_t done = 0; done < 48000; done += 512) off.engine->render(512);
    benchmark::DoNotOptimize(off.engine->master_left());
}

void realtime_factor(benchmark::State& state, std::size_t seconds) {
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(seconds), benchmark::Counter::kIsRate);
}

// `every_block`: the workers take part in every block, whatever the
// engine's measurements say (what they give where the engine would use them).
void workers_audio(benchmark::State& state, bool every_block) {
    const int tracks = static_cast<int>(state.range(0));
    const auto threads = static_cast<std::size_t>(state.range(1));
    engine::Offline off = engine::offline_engine(mix(tracks, 60));
    off.engine->set_workers(threads - 1, every_block);
    std::size_t seconds = 0;
    for (auto _ : state) {
        render_second(off);
        if (++seconds % 50 == 0) off.shared->seek.store(0);
    }
    realtime_factor(state, seconds);
}
void BM_WorkersAudio(benchmark::State& state) { workers_audio(state, false); }
BENCHMARK(BM_WorkersAudio)
    ->ArgsProduct({{32, 128}, {1, 2, 4, 8}})
    ->ArgNames({"tracks", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
void BM_WorkersAudioEveryBlock(benchmark::State& state) { workers_audio(state, true); }
BENCHMARK(BM_WorkersAudioEveryBlock)
    ->ArgsProduct({{32, 128}, {2, 4, 8}})
    ->ArgNames({"tracks", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 32 Ferrovox tracks of the first patch playing eighth notes at 120 beats a minute.
void BM_WorkersFerrovox(benchmark::State& state) {
    const auto threads = static_cast<std::size_t>(state.range(0));
    model::Project p = model::Project::empty(48000);
    for (int i = 0; i < 32; ++i) {
        const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
        std::vector<midi::Note> notes;
        for (int k = 0; k < 480; ++k)
            notes.push_back({static_cast<std::uint8_t>(36 + (k * 7 + i * 5) % 48), 100, k * 12000LL, 10000});
        projects::notes(p, t, 0, 480 * 12000LL, notes);
        p.track(t)->ch.pan = std::sin(static_cast<float>(i));
    }
    engine::Offline off = engine::offline_engine(std::move(p));
    off.engine->set_workers(threads - 1);
    std::size_t seconds = 0;
    for (auto _ : state) {
        render_second(off);
        ++seconds;
    }
    realtime_factor(state, seconds);
}
BENCHMARK(BM_WorkersFerrovox)->DenseRange(1, 2, 1)->Arg(4)->Arg(8)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

// Eight Ferrovox tracks (the first patch) playing chords of eighth notes, a
// whole-song render's ten seconds at a time on `threads` threads: block by
// block (ahead 0) or with the tracks running up to `ahead` blocks ahead of
// the master. The process's CPU time counts every thread's.
void BM_RunAheadFerrovox(benchmark::State& state) {
    const auto threads = static_cast<std::size_t>(state.range(0));
    const auto ahead = static_cast<std::size_t>(state.range(1));
    model::Project p = model::Project::empty(48000);
    for (int i = 0; i < 8; ++i) {
        const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
        std::vector<midi::Note> notes;
        for (int k = 0; k < 2400; ++k)
            notes.push_back({static_cast<std::uint8_t>(36 + (k * 7 + i * 5) % 48), 100, k * 12000LL, 10000});
        projects::notes(p, t, 0, 2400 * 12000LL, notes);
        p.track(t)->ch.pan = std::sin(static_cast<float>(i));
    }
    engine::Offline off = engine::offline_engine(std::move(p));
    off.engine->set_workers(threads - 1);
    const std::function<bool(std::size_t)> after = [&](std::size_t) {
        benchmark::DoNotOptimize(off.engine->master_left());
        return true;
    };
    std::size_t seconds = 0;
    for (auto _ : state) {
        off.engine->render_run(10 * 48000, after, ahead);
        seconds += 10;
    }
    realtime_factor(state, seconds);
}
BENCHMARK(BM_RunAheadFerrovox)
    ->ArgsProduct({{1, 2, 4, 8}, {0, 32}})
    ->ArgNames({"threads", "ahead"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// 32 Ferrovox tracks (the first patch) with nothing to play while the
// transport runs, on the calling thread: `resting` 1 leaves the blocks of
// the instruments at rest out, as the engine does, 0 processes every one.
void BM_IdleInstruments(benchmark::State& state) {
    model::Project p = model::Project::empty(48000);
    for (int i = 0; i < 32; ++i) {
        const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
        p.track(t)->ch.pan = std::sin(static_cast<float>(i));
    }
    engine::Offline off = engine::offline_engine(std::move(p));
    off.engine->set_workers(0);
    off.engine->set_resting(state.range(0) != 0);
    std::size_t seconds = 0;
    for (auto _ : state) {
        render_second(off);
        if (++seconds % 50 == 0) off.shared->seek.store(0);
    }
    realtime_factor(state, seconds);
}
BENCHMARK(BM_IdleInstruments)->Arg(0)->Arg(1)->ArgName("resting")->Unit(benchmark::kMillisecond);

// The graph's own cost: 32 tracks with nothing to play, through the output
// callback, per block of 64 or 512 frames. On one thread; with seven workers
// as the engine runs them (so little work stays on the calling thread); and
// with seven workers handed every block. The differences from one thread are
// what the graph costs a block.
void BM_GraphOverhead(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    const auto threads = static_cast<std::size_t>(state.range(1));
    model::Project p = model::Project::empty(48000);
    for (int i = 0; i < 32; ++i) p.add_track();
    rig::Studio st(std::move(p));
    st.eng->set_workers(threads - 1, state.range(2) != 0);
    std::vector<float> out(frames * 2);
    for (auto _ : state) {
        st.eng->fill(out.data(), out.size(), 2);
        benchmark::DoNotOptimize(out.data());
        if (st.shared->position.load() > 48000 * 50) st.shared->seek.store(0);
    }
    st.garbage.drain();
}
BENCHMARK(BM_GraphOverhead)
    ->Args({64, 1, 0})
    ->Args({64, 8, 0})
    ->Args({64, 8, 1})
    ->Args({512, 1, 0})
    ->Args({512, 8, 0})
    ->Args({512, 8, 1})
    ->ArgNames({"frames", "threads", "every_block"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
