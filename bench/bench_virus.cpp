// The Virus machine with the test firmware (tests/emulation/dsp56300/asm/
// virus_fw.asm) at the Virus C's rate of 46875 frames a second: the share of
// one host core its DSP takes, on the interpreter and through the compiler,
// with the firmware idling between interrupts (as a real OS does between its
// audio interrupts) and with it spinning at the full DSP clock; and the cost
// of one block of a Virus track on the audio thread, beside the machine's own
// thread (which it waits for); and the whole machine on its own threads running the busy
// firmware (virus_fw_busy.asm: its DSP 80-90 % busy between interrupts, as
// a real operating system keeps it), as seconds of its audio per second of
// the process's CPU time and per second of wall time; and how long the
// machine takes to make one chunk of 256 frames at 48 kHz while a note
// sounds (mean and worst over the run, against the chunk's 5333 us), which
// bounds how little a live track can wait for it; and a live-paced track's
// frames that came too late for their block. The chunk, live and real-time
// cases also run the listening firmware (virus_fw_listen.asm), which turns on
// its receivers as a real operating system does, so the machine feeds the DSP
// one input frame for each output frame and the DSP cannot run ahead; the
// chunk and live cases also play the Snow and the TI, with the TI test
// firmware (virus_fw_ti.asm) and its listening form (virus_fw_ti_listen.asm).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "baseLib/logging.hpp"
#include "dsp56300/logging.h"
#ifdef TDL_DSP_JIT
#include "dsp56300/jit/jit.h"
#endif
#include "instruments/common/external_clock.hpp"
#include "instruments/common/instrument.hpp"
#include "json/codec.hpp"
#include "kestrin/state.hpp"
#include "cpu_clock.hpp"
#include "dsp_share.hpp"
#include "virusLib/device.h"
#include "virusLib/dspSingle.h"
#include "virusLib/kestrinInterface.h"
#include "virusLib/romFile.h"
#include "virus_rom.hpp"

namespace {

void quiet() {
    Logging::setLogFunc([](const std::string&) {});
    dsp56k::setLogFunction([](const std::string&) {});
}

constexpr double Rate = 46875.0;

// The machines the chunk and live cases play (their argument 1): the Virus
// C, the Snow and the TI.
enum class Model { C, Snow, TI };
Model model(const benchmark::State& state) { return static_cast<Model>(state.range(1)); }

// Argument 0 of the cases that run both: the test firmware or the listening
// one (virus_fw_listen.asm, on the TI family virus_fw_ti_listen.asm).
const char* firmware(const benchmark::State& state) {
    const bool listening = state.range(0) != 0;
    if (model(state) != Model::C) return listening ? "virus_fw_ti_listen" : "virus_fw_ti";
    return listening ? "virus_fw_listen" : "virus_fw";
}

// A TI-family installer of the TI test firmware `program` for `model`, with
// 512 singles.
std::vector<uint8_t> tiInstaller(Model model, const char* program) {
    std::vector<uint8_t> presets(0x40000, 0);
    for (int p = 0; p < 512; ++p) {
        auto s = virustest::single(p / 128, p % 128);
        s[0] = 12;  // a TI single of 512 bytes
        std::copy(s.begin(), s.end(), presets.begin() + std::ptrdiff_t(p) * 512);
    }
    auto bytes = virustest::installer(
        {{model == Model::Snow ? "vti_snow.bin" : "vti.bin", virustest::tiImage(program), presets}});
    bytes.resize(0x600000, 0);  // the size of an OS installer
    return bytes;
}

// A test firmware's ROM (`program`) for `model` written to a scratch folder
// of its own (named by `tag` and the process), removed again at the end.
struct RomFile {
    std::filesystem::path dir;
    std::string path;
    explicit RomFile(const char* tag, const char* program = "virus_fw", Model model = Model::C)
        : dir(std::filesystem::temp_directory_path() / (std::string(tag) + "-" + std::to_string(::getpid()))),
          path((dir / "virus.bin").string()) {
        std::filesystem::create_directories(dir);
        const auto bytes = model == Model::C ? virustest::image(0x80000, "(C)ACCESS [TEST OS] [VC 6.5]", program)
                                             : tiInstaller(model, program);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ~RomFile() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    RomFile(const RomFile&) = delete;
    RomFile& operator=(const RomFile&) = delete;
};

// A Virus track on the test ROM: its record, with `settings` (JSON members,
// each after a comma) after the ROM's path, and its running state, which
// ends before the ROM's folder goes.
struct VirusTrack {
    RomFile rom;
    instrument::Instrument record;
    std::unique_ptr<instrument::InstState> state;
    VirusTrack(const char* tag, const std::string& settings, const char* program = "virus_fw", Model model = Model::C)
        : rom(tag, program, model) {
        quiet();
        kestrin::install();
        record.data.kind = "Kestrin";
        json::read_document(R"({"rom":")" + rom.path + "\"" + settings + "}", record.data.settings);
        state = instrument::InstState::make(record, 48000);
    }
};

// Argument 0: 0 interpreter, 1 compiler; argument 1: 0 idling firmware, 1 spinning.
void BM_VirusDspCoreShare(benchmark::State& state) {
    quiet();
    const bool compiled = state.range(0) != 0;
    const bool spinning = state.range(1) != 0;
    virusLib::ROMFile rom(virustest::image(), "bench.bin", virusLib::DeviceModel::C);
    virusLib::DspSingle dsp(0x40000);
    dsp.clock().setSamplerate(46875);
    dsp.boot(rom.getBootRom(), rom.getCommandStream());
    auto& h = dsp.hdi08();
    auto& esai = dsp.audio();
    // Boots on this thread until the firmware acknowledges and plays.
    int acks = 0;
    // The receivers wait for input: a few silent frames are kept ahead of them.
    auto feed = [&] {
        while (esai.rxBacklog() < 4) esai.tryWriteRxFrame(dsp56k::RxFrame{});
    };
    while (acks < 2) {
        feed();
        dsp.dsp().run(200);
        while (h.hasTX()) {
            h.readTX();
            ++acks;
        }
    }
    if (spinning)
        for (uint32_t a = 0x100; a < 0x300; ++a)
            if (dsp.memory().get(dsp56k::MemArea_P, a) == 0x000086) dsp.memory().set(dsp56k::MemArea_P, a, 0);  // wait -> nop
    dsp.dsp().clearOpcodeCache();
    const uint32_t note[] = {0x900000, 0x450000, 0x640000};
    h.writeRX(note, 3);
#ifdef TDL_DSP_JIT
    std::unique_ptr<dsp56k::Jit> jit;
    if (compiled) jit = std::make_unique<dsp56k::Jit>(dsp.dsp(), dsp56k::JitConfig{});
#else
    if (compiled) {
        state.SkipWithError("the compiler is not built here");
        return;
    }
#endif
    uint64_t frames = 0;
    for (auto _ : state) {
        uint64_t made = 0;
        while (made < 4096) {
            feed();
#ifdef TDL_DSP_JIT
            if (jit) jit->runBatch(2);  // the DSP thread's batch, in passes of eight
            else
#endif
                dsp.dsp().run(200);
            // taken as the machine takes them: where they lie, the slots in use
            while (esai.hasTxFrame()) {
                esai.readTxFrameWith([](const dsp56k::TxFrame& t) {
                    for (uint32_t s = 0; s < t.slotCount && s < 2; ++s) benchmark::DoNotOptimize(t.slots[s][0]);
                });
                ++made;
            }
        }
        frames += made;
    }
    // Seconds of host time for each second of the machine's audio, in percent.
    state.counters["core %"] =
        benchmark::Counter(double(frames) / Rate / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One block of 512 frames of a Virus track on the audio thread (a live
// output: it hands over the block's work and waits for the machine to make
// the block's frames; wall time is the wait, CPU time the track's own work).
void BM_VirusTrackBlock(benchmark::State& state) {
    VirusTrack track("tdl-bench-virus", R"(,"bank":1,"edits":[[40,90]])");
    const instrument::Instrument& record = track.record;
    if (!track.state) {
        state.SkipWithError("the test ROM made no Virus state");
        return;
    }
    instrument::InstState& st = *track.state;
    external::BLOCK_HOST = 1;
    midi::EvList events(8);
    std::vector<float> l(512), r(512);
    uint64_t block = 0;
    for (auto _ : state) {
        events.clear();
        if (block % 16 == 0) events.push(midi::Ev{midi::NOTE_ON, uint8_t(60 + block / 16 % 12), 100, 0, 0.0f, 10});
        if (block % 16 == 8) events.push(midi::Ev{midi::NOTE_OFF, uint8_t(60 + block / 16 % 12), 0, 0, 0.0f, 10});
        st.process(record, {}, events, std::nullopt, {}, l.data(), r.data(), 512, 48000.0f, 120.0);
        benchmark::DoNotOptimize(l.data());
        ++block;
    }
    external::BLOCK_HOST = 0;
}

// The Virus C with the busy firmware (argument 0) or the listening one
// (argument 1) holding a note, on the machine's own threads (its DSP thread,
// through the compiler where it is built, and the caller's): the real-time
// factor.
void BM_VirusBusyRealTime(benchmark::State& state) {
    quiet();
    synthLib::DeviceCreateParams p;
    p.romData = virustest::image(0x80000, "(C)ACCESS [TEST OS] [VC 6.5]",
                                 state.range(0) != 0 ? "virus_fw_listen" : "virus_fw_busy");
    p.romName = "busy.bin";
    p.customData0 = uint64_t(virusLib::DeviceModel::C);
    p.hostSamplerate = float(Rate);
    virusLib::Device dev(p);
    std::vector<std::vector<float>> bufs(dev.getChannelCountOut(), std::vector<float>(512));
    synthLib::TAudioOutputs outs{};
    for (size_t k = 0; k < bufs.size(); ++k) outs[k] = bufs[k].data();
    const synthLib::TAudioInputs ins{};
    std::vector<synthLib::SMidiEvent> midi{synthLib::SMidiEvent(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, 64, 100)}, out;
    for (int b = 0; b < 20; ++b) {
        dev.process(ins, outs, 512, midi, out);
        midi.clear();
        out.clear();
    }
    const int blocks = int(Rate / 512.0);  // about a second
    double cpu = 0, wall = 0, audio = 0;
    const bench_dsp::Share share;
    for (auto _ : state) {
        const double c0 = bench_clock::process_cpu_seconds();
        const auto w0 = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b) {
            dev.process(ins, outs, 512, midi, out);
            out.clear();
        }
        cpu += bench_clock::process_cpu_seconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        audio += blocks * 512.0 / Rate;
        benchmark::DoNotOptimize(bufs[0].data());
    }
    state.counters["x_realtime_cpu"] = audio / cpu;
    state.counters["x_realtime_wall"] = audio / wall;
    share.report(state, cpu, wall);
}


// One chunk of 256 frames from the machine (the test firmware holding a
// note), timed call by call: the mean and the worst, and how many took longer
// than the chunk lasts.
void BM_VirusChunkTime(benchmark::State& state) {
    quiet();
    const RomFile rom("tdl-bench-chunk", firmware(state), model(state));
    char err[256] = {};
    void* h = kestrin_create(rom.path.c_str(), err, sizeof err, 48000.0f);
    if (!h) {
        state.SkipWithError(err);
        return;
    }
    std::vector<float> l(256), r(256);
    kestrin_select(h, 1, 0);
    kestrin_midi(h, 0x90, 69, 100, 0);
    for (int k = 0; k < 40; ++k) kestrin_process(h, l.data(), r.data(), 256, 0, 120.0f, 0.0);
    double sum = 0.0, worst = 0.0;
    std::uint64_t calls = 0, late = 0;
    const double chunk_us = 256.0 / 48000.0 * 1e6;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        kestrin_process(h, l.data(), r.data(), 256, 0, 120.0f, 0.0);
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(l.data());
        sum += us;
        worst = std::max(worst, us);
        late += us > chunk_us;
        ++calls;
    }
    kestrin_destroy(h);
    state.counters["mean_us"] = sum / double(calls);
    state.counters["worst_us"] = worst;
    state.counters["over_chunk"] = double(late);
}

// A Virus track holding a note, paced like a live output of 512-frame
// blocks: how many of its frames came too late for their block (silence in
// place of the machine's sound) over about five seconds.
void BM_VirusTrackLive(benchmark::State& state) {
    VirusTrack track("tdl-bench-live", R"(,"bank":1)", firmware(state), model(state));
    const instrument::Instrument& record = track.record;
    if (!track.state) {
        state.SkipWithError("the test ROM made no Virus state");
        return;
    }
    instrument::InstState& st = *track.state;
    midi::EvList events(8);
    std::vector<float> l(512), r(512);
    events.push(midi::Ev{midi::NOTE_ON, 69, 100, 0, 0.0f, 0});
    external::BLOCK_HOST = 1;
    double silent = 0, blocks = 0, late_blocks = 0;
    const auto period = std::chrono::microseconds(10667);
    for (auto _ : state) {
        auto next = std::chrono::steady_clock::now();
        for (int b = 0; b < 520; ++b) {
            std::fill(l.begin(), l.end(), 0.0f);
            st.process(record, {}, events, std::nullopt, {}, l.data(), r.data(), 512, 48000.0f, 120.0);
            events.clear();
            next += period;
            std::this_thread::sleep_until(next);
            if (b < 20) continue;  // up to the note's sound
            const auto zeros = std::count(l.begin(), l.end(), 0.0f);
            silent += double(zeros);
            late_blocks += zeros > 8;
            ++blocks;
        }
    }
    external::BLOCK_HOST = 0;
    state.counters["silent_frames"] = silent;
    state.counters["late_blocks"] = late_blocks;
    state.counters["blocks"] = blocks;
}

}  // namespace

BENCHMARK(BM_VirusBusyRealTime)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_VirusDspCoreShare)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VirusTrackBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VirusTrackLive)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Args({0, 2})->Args({1, 2})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_VirusChunkTime)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Args({0, 2})->Args({1, 2})->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(4000);
