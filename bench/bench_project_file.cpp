// Writing, reading and fingerprinting a large project, beside nlohmann-json's
// dump and parse of the same text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "model/fingerprint.hpp"
#include "model/model.hpp"
#ifdef TDL_HAVE_NLOHMANN
#include <nlohmann/json.hpp>
#endif

namespace {

// 200 tracks, 2,000 clips (1,000 of them MIDI with 50 notes each: 50,000
// notes), automation lanes with points on every track.
const model::Project& big_project() {
    static const model::Project p = [] {
        model::Project p = model::Project::empty(48000);
        for (int b = 0; b < 8; ++b) p.add_bus();
        for (int t = 0; t < 200; ++t) {
            p.add_track();
            auto& tr = p.tracks.back();
            tr.ch.volume_db = -0.1f * static_cast<float>(t);
            tr.ch.pan = 0.01f * static_cast<float>(t % 100) - 0.5f;
            tr.ch.sends.push_back({p.buses[t % 8].id, -6.5f, false, true, std::nullopt});
            for (int c = 0; c < 10; ++c) {
                model::Clip clip;
                clip.id = p.take_id();
                clip.name = "Clip " + std::to_string(c);
                clip.start = 96000LL * c;
                clip.len = 90000;
                clip.gain_db = -0.37f * static_cast<float>(c);
                clip.fade_in = 123;
                clip.fade_out = 456;
                clip.env = {{0, -3.1f}, {45000, 0.7f}};
                if (t % 2 == 0) {
                    auto notes = std::make_shared<std::vector<midi::Note>>();
                    for (int n = 0; n < 50; ++n)
                        notes->push_back({static_cast<std::uint8_t>(36 + n % 48), static_cast<std::uint8_t>(40 + n),
                                          1800LL * n, 900});
                    clip.notes = std::move(notes);
                } else {
                    clip.source = 1;
                }
                tr.clips.push_back(std::move(clip));
            }
            automation::Lane lane;
            lane.id = p.take_id();
            for (int i = 0; i < 64; ++i) {
                automation::Point pt;
                pt.t = 7500LL * i;
                pt.v = 0.013f * static_cast<float>(i);
                lane.points.push_back(pt);
            }
            tr.auto_.push_back(std::move(lane));
        }
        return p;
    }();
    return p;
}

std::string text_of(bool pretty) {
    std::string text;
    if (pretty)
        model::write_project_json_pretty(big_project(), text);
    else
        model::write_project_json(big_project(), text);
    return text;
}

void write(benchmark::State& state, bool pretty) {
    const auto& p = big_project();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string s;
        if (pretty)
            model::write_project_json_pretty(p, s);
        else
            model::write_project_json(p, s);
        bytes = s.size();
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["bytes"] = static_cast<double>(bytes);
}
void BM_WriteCompact(benchmark::State& s) { write(s, false); }
void BM_WritePretty(benchmark::State& s) { write(s, true); }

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

void BM_Fingerprint(benchmark::State& state) {
    const std::string text = text_of(false);
    for (auto _ : state) benchmark::DoNotOptimize(fingerprint::of_bytes_with_length(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_FingerprintProject(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(fingerprint::project(big_project()));
}

#ifdef TDL_HAVE_NLOHMANN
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
    const std::string text = text_of(false);
    const auto j = nlohmann::ordered_json::parse(text);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string s = pretty ? j.dump(2) : j.dump();
        bytes = s.size();
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
void BM_NlohmannDumpCompact(benchmark::State& s) { nl_dump(s, false); }
void BM_NlohmannDumpPretty(benchmark::State& s) { nl_dump(s, true); }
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
