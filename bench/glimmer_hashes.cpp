// Prints a hash of the output of every Glimmerloom factory preset and of the
// amplifier alone (each model and cabinet, with moving settings and a model
// change) at 48 and 96 kHz, one line per render, so that two builds can be
// compared to the bit: `glimmer_hashes > a.txt`, change, rebuild,
// `glimmer_hashes > b.txt`, `diff a.txt b.txt`. The pieces handed over vary
// in length (1 to 256 frames) so that short sub-blocks are covered too.
// `glimmer_hashes FOLDER` also writes each render's left channel there as
// raw 32-bit floats (NNN.f32, in the order of the lines), to measure how far
// two builds' renders lie apart where the hashes differ.
// Renders run on a few threads of their own; each render is one state on one
// thread, so the figures do not depend on how many run at once.
#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fx/glimmerloom/amp.hpp"
#include "fx/glimmerloom/chain.hpp"
#include "fx/glimmerloom/presets.hpp"

namespace {

constexpr std::size_t PIECES[] = {256, 37, 64, 1, 200, 129, 256, 3};

struct Fnv {
    std::uint64_t h = 14695981039346656037ull;
    std::vector<float>* keep = nullptr;  // the left channel's samples, when kept
    void add(const float* p, std::size_t n) {
        const auto* b = reinterpret_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n * sizeof(float); ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    void add_left(const float* p, std::size_t n) {
        add(p, n);
        if (keep) keep->insert(keep->end(), p, p + n);
    }
};

// Noise with a plucked tone over it, then a quiet stretch and a loud one.
std::vector<float> input(std::uint32_t rate, double seconds) {
    const auto n = static_cast<std::size_t>(seconds * rate);
    std::vector<float> x(n);
    std::uint32_t s = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        const double w = (static_cast<double>(s >> 8) / 16777216.0) * 2.0 - 1.0;
        const double t = static_cast<double>(i) / rate;
        const double pluck = std::sin(2.0 * 3.141592653589793 * 196.0 * t) * std::exp(-3.0 * std::fmod(t, 0.5));
        const double env = t < 0.6 * seconds ? 0.5 : (t < 0.8 * seconds ? 0.02 : 1.5);
        x[i] = static_cast<float>(env * (0.3 * w + 0.6 * pluck));
    }
    return x;
}

std::uint64_t preset_hash(const glimmerloom::GlimmerloomParams& p, std::uint32_t rate, std::vector<float>* keep) {
    auto st = glimmerloom::GlimmerloomState::for_params(rate, nullptr, p);
    std::vector<float> l = input(rate, 1.5), r = l;
    for (std::size_t i = 0; i < r.size(); ++i) r[i] *= 0.7f;
    Fnv f;
    f.keep = keep;
    for (std::size_t at = 0, k = 0; at < l.size(); ++k) {
        const std::size_t n = std::min(PIECES[k % std::size(PIECES)], l.size() - at);
        st->chunk(p, l.data() + at, r.data() + at, n, 120.0);
        f.add_left(l.data() + at, n);
        f.add(r.data() + at, n);
        at += n;
    }
    return f.h;
}

// One model and cabinet; the settings move half-way and the model changes
// to the next one at three quarters.
std::uint64_t amp_hash(std::size_t model, std::size_t cabinet, std::uint32_t rate, std::vector<float>* keep) {
    glimmerloom_amp::GuitarAmp amp(rate);
    std::vector<float> l = input(rate, 1.0), r(l.size());
    Fnv f;
    f.keep = keep;
    for (std::size_t at = 0, k = 0; at < l.size(); ++k) {
        const std::size_t n = std::min(PIECES[k % std::size(PIECES)], l.size() - at);
        const bool later = at > l.size() / 2;
        const glimmerloom_amp::AmpSettings s{later ? 0.9f : 0.35f, 0.5f,  later ? 0.2f : 0.5f, 0.55f,
                                             later ? 0.9f : 0.5f,  later ? 0.8f : 0.4f, 0.0f, later ? 0.7f : 0.35f};
        const std::size_t m = at > 3 * l.size() / 4 ? (model + 1) % 4 : model;
        amp.process(m, cabinet, s, l.data() + at, l.data() + at, r.data() + at, n);
        f.add_left(l.data() + at, n);
        f.add(r.data() + at, n);
        at += n;
    }
    return f.h;
}

}  // namespace

int main(int argc, char** argv) {
    const char* folder = argc > 1 ? argv[1] : nullptr;
    const auto rows = glimmerloom_presets::factory_presets();
    struct Job {
        std::string name;
        std::uint32_t rate;
        int preset;  // -1: the amplifier alone
        std::size_t model, cabinet;
        std::uint64_t hash = 0;
        std::vector<float> samples;
    };
    std::vector<Job> jobs;
    for (std::uint32_t rate : {48000u, 96000u}) {
        for (std::size_t m = 0; m < 4; ++m)
            for (std::size_t c = 0; c < 4; ++c)
                jobs.push_back({"amp model " + std::to_string(m) + " cab " + std::to_string(c), rate, -1, m, c, 0, {}});
        for (std::size_t i = 0; i < rows.size(); ++i)
            jobs.push_back({rows[i].name, rate, static_cast<int>(i), 0, 0, 0, {}});
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < 4; ++t)
        pool.emplace_back([&] {
            for (std::size_t j; (j = next.fetch_add(1)) < jobs.size();) {
                Job& job = jobs[j];
                std::vector<float>* keep = folder ? &job.samples : nullptr;
                job.hash = job.preset < 0
                               ? amp_hash(job.model, job.cabinet, job.rate, keep)
                               : preset_hash(rows[static_cast<std::size_t>(job.preset)].settings, job.rate, keep);
                if (folder) {
                    char path[4096];
                    std::snprintf(path, sizeof path, "%s/%03zu.f32", folder, j);
                    std::FILE* out = std::fopen(path, "wb");
                    const bool whole = out && std::fwrite(job.samples.data(), sizeof(float), job.samples.size(), out) ==
                                                  job.samples.size();
                    if (out && std::fclose(out) != 0) std::fprintf(stderr, "could not finish writing %s\n", path);
                    if (!whole) std::fprintf(stderr, "could not write %s: the comparison would miss it\n", path);
                    std::vector<float>().swap(job.samples);
                }
            }
        });
    for (auto& t : pool) t.join();
    for (const Job& job : jobs) std::printf("%6u %016" PRIx64 " %s\n", job.rate, job.hash, job.name.c_str());
    return 0;
}
