// The Tutora multisampler as a track runs it, block by block at 48 kHz in
// 512-frame blocks: a program of 32 looped stereo samples recorded at
// 44.1 kHz, all 32 held at once and streamed from memory, read by the cubic
// and by the windowed-sinc reader, with and without the filter. "core%" is
// the share of one core the instrument takes in real time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fx_timing.hpp"
#include "instruments/tutora_files.hpp"
#include "instruments/tutora_voice.hpp"

namespace {

using fx_timing::thread_cpu_seconds;

// 32 keys from 48, each its own 3 s stereo sample, looped over its last two seconds.
const std::string& program_path() {
    static const std::string path = [] {
        const auto d = tutora_rig::scratch("bench");
        std::string text = "<group> loop_mode=loop_continuous loop_start=44100 loop_end=132299\n";
        for (int k = 0; k < 32; ++k) {
            const auto left = tutora_rig::sine(110.0 * std::exp2(k / 12.0), 0.2, 3.0, 44100);
            const auto right = tutora_rig::sine(110.0 * std::exp2(k / 12.0) * 1.003, 0.2, 3.0, 44100);
            std::vector<std::int16_t> points;
            for (std::size_t i = 0; i < left.size(); ++i) {
                points.push_back(left[i]);
                points.push_back(right[i]);
            }
            const std::string name = "k" + std::to_string(k) + ".wav";
            tutora_rig::write_wav(d / name, points, 2, 44100);
            text += "<region> sample=" + name + " key=" + std::to_string(48 + k) + "\n";
        }
        tutora_rig::write_text(d / "bench.sfz", text);
        return (d / "bench.sfz").string();
    }();
    return path;
}

void BM_TutoraBlock(benchmark::State& state) {
    constexpr std::size_t frames = 512;
    constexpr float rate = 48000.0f;
    tutora::TutoraParams s;
    s.path = program_path();
    s.quality = static_cast<std::uint8_t>(state.range(0));
    if (state.range(1)) {
        s.cutoff = 2000.0f;
        s.reso = 0.3f;
        s.env_amt = 1.0f;
    }
    tutora::TutoraState st(s);
    if (!tutora_rig::wait_loaded(st.slot) || !st.slot->error_text().empty()) {
        state.SkipWithError("the program did not load");
        return;
    }
    std::vector<midi::Ev> on;
    for (std::uint8_t k = 0; k < 32; ++k) on.push_back(midi::Ev{midi::NOTE_ON, static_cast<std::uint8_t>(48 + k), 100, 0, 0.0f, 0});
    std::vector<float> l(frames), r(frames);
    st.process_at(s, {}, l.data(), r.data(), frames, rate, 120.0);  // picks up the program
    st.process_at(s, on, l.data(), r.data(), frames, rate, 120.0);
    for (int i = 0; i < 100; ++i) st.process_at(s, {}, l.data(), r.data(), frames, rate, 120.0);
    const double cpu0 = thread_cpu_seconds();
    for (auto _ : state) {
        st.process_at(s, {}, l.data(), r.data(), frames, rate, 120.0);
        benchmark::DoNotOptimize(l.data());
    }
    const double secs = thread_cpu_seconds() - cpu0;
    state.counters["core%"] = 100.0 * secs / (static_cast<double>(state.iterations()) * frames / rate);
    state.counters["voices"] = static_cast<double>(st.sounding());
    state.SetLabel(std::string(s.quality ? "sinc" : "cubic") + (state.range(1) ? ", filter" : ""));
}
BENCHMARK(BM_TutoraBlock)->ArgNames({"quality", "filter"})->Args({1, 0})->Args({0, 0})->Args({1, 1})->MinTime(0.5);

}  // namespace
