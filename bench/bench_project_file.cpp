// Writing, reading and fingerprinting a large project, beside nlohmann-json's
// dump and parse of the same text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "model/fingerprint.hpp"
#include "model/model.hpp"
#include "big_project.hpp"
#ifdef TDL_HAVE_NLOHMANN
#include <nlohmann/json.hpp>
#endif

namespace {

// Produces the input for the read, fingerprint and nlohmann benchmarks. They call it before their
// timed loops, so the cost of writing the text stays out of their results.
std::string text_of(bool pretty) {
    std::string text;
    if (pretty)
        model::write_project_json_pretty(big_project(), text);
    else
        model::write_project_json(big_project(), text);
    return text;
}

// Each pass starts from an empty string, so the growth of its buffer and its release are timed
// along with the writing.
void write(benchmark::State& state, bool pretty) {
    const auto& p = big_project();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string s;
        if (pretty)
            model::write_project_json_pretty(p, s);
        else
            model::write_project_json(p, s);
        // The size is known only after a write. The project is the same on every pass, so the last
        // size stands for each of them in the throughput below.
        bytes = s.size();
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    // Shows the size of the text itself beside the rate, so a faster time due to shorter output
    // can be told from faster writing.
    state.counters["bytes"] = static_cast<double>(bytes);
}
void BM_WriteCompact(benchmark::State& s) { write(s, false); }
void BM_WritePretty(benchmark::State& s) { write(s, true); }

// The parsed result dies at the end of each pass, so the time covers building the project and
// freeing it again.
void read(benchmark::State& state, bool pretty) {
    const std::string text = text_of(pretty);
    for (auto _ : state) {
        auto r = model::parse_project(text);
        if (!r) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r.project->tracks.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
void BM_ReadCompact(benchmark::State& s) { read(s, false); }
void BM_ReadPretty(benchmark::State& s) { read(s, true); }

// Hashes text that is already written, so this is the cost of the hash over the compact form
// alone.
void BM_Fingerprint(benchmark::State& state) {
    const std::string text = text_of(false);
    for (auto _ : state) benchmark::DoNotOptimize(fingerprint::of_bytes_with_length(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Starts from the project instead of ready text, so whatever fingerprint::project does to reach
// its bytes is timed too. No byte count is set, so it reports time without a throughput.
void BM_FingerprintProject(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(fingerprint::project(big_project()));
}

#ifdef TDL_HAVE_NLOHMANN
// Takes the same text as read() in the same layout, so the two rates compare directly. The
// ordered_json type keeps object keys in the order of the text instead of sorting them.
void nl_parse(benchmark::State& state, bool pretty) {
    const std::string text = text_of(pretty);
    for (auto _ : state) {
        auto j = nlohmann::ordered_json::parse(text);
        benchmark::DoNotOptimize(j.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
void BM_NlohmannParseCompact(benchmark::State& s) { nl_parse(s, false); }
void BM_NlohmannParsePretty(benchmark::State& s) { nl_parse(s, true); }

void nl_dump(benchmark::State& state, bool pretty) {
    // The compact text serves both cases, since a parsed document keeps no whitespace; the layout
    // is chosen by the dump alone, where dump(2) indents by two spaces.
    const std::string text = text_of(false);
    const auto j = nlohmann::ordered_json::parse(text);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string s = pretty ? j.dump(2) : j.dump();
        bytes = s.size();
        benchmark::DoNotOptimize(s.data());
    }
    // Counts the bytes nlohmann wrote, which may differ from the size of the text parsed above.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
void BM_NlohmannDumpCompact(benchmark::State& s) { nl_dump(s, false); }
void BM_NlohmannDumpPretty(benchmark::State& s) { nl_dump(s, true); }
// Registered inside the guard because the functions exist only with the macro defined.
BENCHMARK(BM_NlohmannParseCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParsePretty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDumpCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDumpPretty)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_WriteCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePretty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPretty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fingerprint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FingerprintProject)->Unit(benchmark::kMillisecond);

}  // namespace
