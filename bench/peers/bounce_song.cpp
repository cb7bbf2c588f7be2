// Opens a project as the studio does (its source files decoded) and bounces
// the whole song to a stereo 32-bit float WAV file, printing the wall time of
// each step on standard error.
//
//   bounce_song SONG.tdl OUT.wav
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "engine/offline.hpp"
#include "open_song.hpp"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: bounce_song SONG.tdl OUT.wav\n";
        return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    auto song = peers::open_song(argv[1]);
    if (!song) return 1;
    const double opened = peers::since(t0);
    const auto t1 = std::chrono::steady_clock::now();
    const auto r = engine::bounce(std::move(*song), argv[2]);
    if (!r.ok()) {
        std::cerr << r.error << "\n";
        return 1;
    }
    const double bounced = peers::since(t1);
    std::fprintf(stderr, "open %.3f s, bounce %.3f s (%.1f s of audio)\n", opened, bounced, r.seconds);
    return 0;
}
