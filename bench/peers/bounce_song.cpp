// Opens a project as the studio does (its source files decoded) and bounces
// the whole song to a stereo 32-bit float WAV file, printing the wall time of
// each step on standard error.
//
//   bounce_song SONG.tdl OUT.wav
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "edit/session.hpp"
#include "engine/offline.hpp"

namespace {

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: bounce_song SONG.tdl OUT.wav\n";
        return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    auto loaded = app::load_project_to_render(argv[1]);
    if (!loaded.project) {
        std::cerr << loaded.error << "\n";
        return 1;
    }
    if (!loaded.missing.empty()) {
        std::cerr << loaded.missing.size() << " source(s) could not be read, the first: " << loaded.missing.front()
                  << "\n";
        return 1;
    }
    const double opened = since(t0);
    const auto t1 = std::chrono::steady_clock::now();
    const auto r = engine::bounce(std::move(*loaded.project), argv[2]);
    if (!r.ok()) {
        std::cerr << r.error << "\n";
        return 1;
    }
    const double bounced = since(t1);
    std::fprintf(stderr, "open %.3f s, bounce %.3f s (%.1f s of audio)\n", opened, bounced, r.seconds);
    return 0;
}
