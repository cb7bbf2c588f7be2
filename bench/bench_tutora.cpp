// The Tutora multisampler as a track runs it, block by block at 48 kHz in
// 512-frame blocks: a program of 32 looped stereo samples recorded at
// 44.1 kHz, all 32 held at once and streamed from memory, read by the cubic
// and by the windowed-sinc reader, with and without the filter; and a program
// of 96, all held, the instrument's default polyphony. "core%" is the share of
// one core the instrument takes in real time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fx_timing.hpp"
#include "instruments/tutora/tutora_files.hpp"
#include "instruments/tutora/voice.hpp"

namespace {

using fx_timing::thread_cpu_seconds;

// `count` keys from `first_key(count)`, each its own 3 s stereo sample,
// looped over its last two seconds.
int first_key(int count) { return count > 32 ? 24 : 48; }

std::string make_program(int count) {
    const auto d = tutora_rig::scratch("bench" + std::to_string(count));
    std::string text = "<group> loop_mode=loop_continuous loop_start=44100 loop_end=132299\n";
    for (int k = 0; k < count; ++k) {
        const double f = 110.0 * std::exp2((k % 32) / 12.0);
        const auto left = tutora_rig::tone16(f, 0.2, 3.0, 44100);
        const auto right = tutora_rig::tone16(f * 1.003, 0.2, 3.0, 44100);
        std::vector<std::int16_t> points;
        for (std::size_t i = 0; i < left.size(); ++i) {
            points.push_back(left[i]);
            points.push_back(right[i]);
        }
        const std::string name = "k" + std::to_string(k) + ".wav";
        tutora_rig::write_wav(d / name, points, 2, 44100);
        text += "<region> sample=" + name + " key=" + std::to_string(first_key(count) + k) + "\n";
    }
    tutora_rig::write_text(d / "bench.sfz", text);
    return (d / "bench.sfz").string();
}

const std::string& program_path(int count) {
    static const std::string small = make_program(32);
    if (count <= 32) return small;
    static const std::string full = make_program(96);
    return full;
}

void BM_TutoraBlock(benchmark::State& state) {
    constexpr std::size_t frames = 512;
    constexpr float rate = 48000.0f;
    tutora::TutoraParams s;
    const int count = static_cast<int>(state.range(2));
    s.path = program_path(count);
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
    for (int k = 0; k < count; ++k)
        on.push_back(midi::Ev{midi::NOTE_ON, static_cast<std::uint8_t>(first_key(count) + k), 100, 0, 0.0f, 0});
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
BENCHMARK(BM_TutoraBlock)
    ->ArgNames({"quality", "filter", "voices"})
    ->Args({1, 0, 32})
    ->Args({0, 0, 32})
    ->Args({1, 1, 32})
    ->Args({1, 0, 96})
    ->Args({0, 0, 96})
    ->Args({1, 1, 96})
    ->MinTime(0.5);

}  // namespace
