// The plug-in host's cost: one 512-frame block through a pass-through LV2
// plug-in as the engine runs it (try-lock, MIDI queue, copies in and out),
// against the same plug-in run bare through lilv; and the catalogue scan.
#include <benchmark/benchmark.h>
#include <lilv/lilv.h>

#include <vector>

#include "au/au.hpp"
#include "platform/plugins/lv2.hpp"

namespace {

// x42's delay line at a delay of 0 frames: a plug-in that only copies.
constexpr const char* PASS = "http://gareus.org/oss/lv2/nodelay";

// The process's first catalogue call: loading the bundles, describing every
// plug-in's ports, sorting (runs first; later calls only copy).
void BM_FirstCatalogue(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(au::installed(false).size());
}
BENCHMARK(BM_FirstCatalogue)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HostedBlock(benchmark::State& state) {
    std::optional<au::Found> found;
    for (const auto& f : au::installed(false))
        if (f.uri == PASS) found = f;
    if (!found) {
        state.SkipWithError("the pass-through plug-in is not installed");
        return;
    }
    std::string error;
    auto unit = au::AuUnit::make(au::params_for(*found), 48000, error);
    if (!unit) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<float> l(512, 0.1f), r(512, 0.1f);
    for (auto _ : state) {
        unit->process(l.data(), r.data(), 512);
        benchmark::DoNotOptimize(l.data());
    }
}
BENCHMARK(BM_HostedBlock);

// The same plug-in, two instances (one per side, as the host runs a
// one-channel effect), run bare on buffers connected once.
void BM_BareBlock(benchmark::State& state) {
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, PASS);
    const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    if (!p) {
        state.SkipWithError("the pass-through plug-in is not installed");
        return;
    }
    const LV2_Feature* none[] = {nullptr};
    LilvInstance* in[2] = {lilv_plugin_instantiate(p, 48000, none), lilv_plugin_instantiate(p, 48000, none)};
    std::vector<float> a(512, 0.1f), b(512), c(512, 0.1f), d(512);
    float ctl[8] = {0, 1, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 2; ++k) {
        const std::uint32_t n = lilv_plugin_get_num_ports(p);
        for (std::uint32_t port = 0; port < n; ++port) lilv_instance_connect_port(in[k], port, &ctl[port % 8]);
        // Ports 0 and 1 are the delay and mode, 2 the latency, 3 in and 4 out.
        lilv_instance_connect_port(in[k], 3, k ? c.data() : a.data());
        lilv_instance_connect_port(in[k], 4, k ? d.data() : b.data());
        lilv_instance_activate(in[k]);
    }
    for (auto _ : state) {
        lilv_instance_run(in[0], 512);
        lilv_instance_run(in[1], 512);
        benchmark::DoNotOptimize(b.data());
        benchmark::DoNotOptimize(d.data());
    }
    for (auto* i : in) {
        lilv_instance_deactivate(i);
        lilv_instance_free(i);
    }
    lilv_node_free(uri);
    lilv_world_free(world);
}
BENCHMARK(BM_BareBlock);

// Loading every installed bundle and listing the plug-ins: what the first
// catalogue call of a run costs.
void BM_CatalogueScan(benchmark::State& state) {
    for (auto _ : state) {
        LilvWorld* world = lilv_world_new();
        lilv_world_load_all(world);
        const LilvPlugins* all = lilv_world_get_all_plugins(world);
        std::size_t n = 0;
        LILV_FOREACH(plugins, it, all) {
            LilvNode* name = lilv_plugin_get_name(lilv_plugins_get(all, it));
            lilv_node_free(name);
            ++n;
        }
        benchmark::DoNotOptimize(n);
        lilv_world_free(world);
    }
}
BENCHMARK(BM_CatalogueScan)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
