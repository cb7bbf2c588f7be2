// Writes a long multitrack song into a folder, for measuring what opening,
// playing and bouncing a song costs when its audio is far larger than the
// memory it may take: one 24-bit stereo WAV file per track at 48 kHz
// (chords, drums, noise pads and a bass line, each track in its own pitch
// and level; the material of each track is 20 seconds that come back with
// a slowly changing level), and the studio's project "song.tdl" playing
// each file on its own audio track from the song's start.
//
//   long_song FOLDER [TRACKS [MINUTES [FILES]]]   (defaults: 32 tracks, 60 minutes, a file a track)
//
// The default song takes 1.04 GB a track, 33 GB in all. With FILES below
// TRACKS only that many files are written and track t plays a hard link to
// file t % FILES under a name of its own: the studio reads each name as a
// file of its own (its own mapping and peaks), while the disk holds less.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "model/model.hpp"
#include "model/project_file.hpp"

namespace {

constexpr int kRate = 48000;
constexpr double kBpm = 120.0;
constexpr std::int64_t kLoop = 20 * kRate;  // frames of material each track repeats

struct Noise {
    std::uint32_t s;
    float next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<std::int32_t>(s)) / 2147483648.0f;
    }
};

// The track's material: kLoop interleaved stereo frames.
std::vector<float> material(int t) {
    std::vector<float> out(std::size_t(2 * kLoop));
    Noise noise{0x9E3779B9u * static_cast<std::uint32_t>(t + 1)};
    float lp = 0.0f;
    const double two_pi = 2.0 * std::numbers::pi;
    const double root = 55.0 * std::pow(2.0, (t * 7 % 24) / 12.0);
    const float level = 0.05f + 0.01f * static_cast<float>(t % 5);
    for (std::int64_t k = 0; k < kLoop; ++k) {
        const double sec = static_cast<double>(k) / kRate;
        const double beat = sec * kBpm / 60.0;
        const double tb = (beat - std::floor(beat)) * 60.0 / kBpm;
        float l = 0.0f, r = 0.0f;
        switch (t % 4) {
            case 0:
                l = level * static_cast<float>(std::sin(two_pi * root * 2.0 * sec) + 0.7 * std::sin(two_pi * root * 2.52 * sec));
                r = level * static_cast<float>(std::sin(two_pi * root * 2.004 * sec) + 0.5 * std::sin(two_pi * root * 3.0 * sec));
                break;
            case 1: {
                const double kick = std::sin(two_pi * 50.0 * tb) * std::exp(-tb * 8.0);
                const double hat = noise.next() * 0.4 * std::exp(-std::fmod(beat * 2.0, 1.0) * 30.0 / kBpm * 60.0);
                l = level * 3.0f * static_cast<float>(kick + hat);
                r = level * 3.0f * static_cast<float>(kick - hat);
                break;
            }
            case 2: {
                lp += 0.02f * (noise.next() - lp);
                const float swell = 0.5f + 0.5f * static_cast<float>(std::sin(two_pi * 0.1 * sec + t));
                l = level * 6.0f * lp * swell;
                r = level * 6.0f * lp * (1.0f - swell);
                break;
            }
            default: {
                const double f = root * std::pow(2.0, ((static_cast<int>(beat) % 8) * 5 % 12) / 12.0);
                l = r = level * 2.0f * static_cast<float>(std::sin(two_pi * f * tb) * std::exp(-tb * 5.0));
                break;
            }
        }
        out[std::size_t(2 * k)] = l;
        out[std::size_t(2 * k + 1)] = r;
    }
    return out;
}

bool write_wav(const std::string& path, int t, std::int64_t frames) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        std::cerr << path << ": " << sf_strerror(nullptr) << "\n";
        return false;
    }
    const std::vector<float> loop = material(t);
    std::vector<int> block(loop.size());
    bool ok = true;
    for (std::int64_t at = 0, turn = 0; at < frames && ok; at += kLoop, ++turn) {
        // Each turn a little louder or softer than the last.
        const double gain = 0.75 + 0.25 * std::sin(0.37 * double(turn) + t);
        for (std::size_t i = 0; i < loop.size(); ++i)
            block[i] = static_cast<int>(std::lrint(std::clamp(loop[i] * gain, -1.0, 0.9999999) * 8388608.0)) * 256;
        const std::int64_t n = std::min(kLoop, frames - at);
        ok = sf_writef_int(f, block.data(), n) == n;
    }
    return sf_close(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: long_song FOLDER [TRACKS [MINUTES [FILES]]]\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const int tracks = argc > 2 ? std::max(1, std::atoi(argv[2])) : 32;
    const double minutes = argc > 3 ? std::max(0.05, std::atof(argv[3])) : 60.0;
    const int files = argc > 4 ? std::clamp(std::atoi(argv[4]), 1, tracks) : tracks;
    const auto frames = static_cast<std::int64_t>(minutes * 60.0 * kRate);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);

    model::Project p = model::Project::empty(kRate);
    p.bpm = kBpm;
    p.name = "song";
    for (int t = 0; t < tracks; ++t) {
        const std::string file = "track" + std::to_string(t + 1) + ".wav";
        std::filesystem::remove(dir / file, ec);
        if (t < files) {
            if (!write_wav((dir / file).string(), t, frames)) return 1;
        } else {
            std::filesystem::create_hard_link(dir / ("track" + std::to_string(t % files + 1) + ".wav"), dir / file, ec);
            if (ec) {
                std::cerr << file << ": " << ec.message() << "\n";
                return 1;
            }
        }
        std::fprintf(stderr, "\r%d/%d tracks written", t + 1, tracks);
        const std::uint64_t track = p.add_track();
        const std::uint64_t source = p.add_source(file, nullptr);
        p.sources.back().name = "track" + std::to_string(t + 1);
        model::Clip c;
        c.id = p.take_id();
        c.source = source;
        c.name = p.sources.back().name;
        c.start = 0;
        c.len = frames;
        model::Track* tr = p.track(track);
        tr->name = c.name;
        tr->clips.push_back(std::move(c));
    }
    std::fprintf(stderr, "\n");
    const std::string err = project_file::save(p, (dir / "song.tdl").string());
    if (!err.empty()) {
        std::cerr << err << "\n";
        return 1;
    }
    return 0;
}
