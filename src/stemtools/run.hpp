// "Split into stems": one song (a file or a region of the project) through
// the outside tools. Demucs splits a whole song into six stems, the drum
// model splits the drums into five; the run keeps the audible stems as WAV
// files for stem tracks and hands the drums and the tuned stems to the
// analyses that cut a kit, a pattern, tuned samples and a bass line.
//
// `start_run` is called on the GUI thread and starts the run thread, which
// does the rest and calls `done` there; progress and cancel are shared
// atomics or locked. Allocates, starts processes and writes files.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "model/model.hpp"
#include "stemtools/tools.hpp"

namespace stems {

// The song: a file, or `len` frames of shared audio from `start`.
struct Input {
    std::string path;
    model::AudioRef audio;
    std::int64_t start = 0;
    std::int64_t len = 0;
};

// What the stem dialog asks for.
struct SplitRequest {
    Input input;
    std::string name;
    std::int64_t at = 0;  // where the results go on the timeline
    bool drums_only = false;
    bool stem_tracks = true;
    bool kit = true;
    bool separate_drums = true;
    bool samplers = true;
    bool midi = true;
};

struct Stem {
    std::string name;  // "Drums", "Bass" ... or "Kick", "Hi-hat" ...
    fs::path path;     // where it is (or would be) written
    model::AudioRef audio;
};

struct Split {
    std::string name;
    std::vector<Stem> stems;  // written stem tracks
    std::vector<std::string> notes;
    std::int64_t at = 0;
    std::uint64_t frames = 0;
    bool drums_only = false, stem_tracks = true, kit = true, separate_drums = true, samplers = true, midi = true;
};

// The analyses that turn the material into instruments. Each runs on the
// run's thread and gives an error text that ends the run, or none; they
// keep their own results.
struct Analyses {
    // The drum stems (empty: tell the drums apart by their sound) and the
    // drum source.
    std::function<std::optional<std::string>(const std::vector<Stem>& drums, const model::AudioRef& source,
                                             std::uint32_t rate, double bpm, const fs::path& folder,
                                             const std::string& name, Progress& progress)>
        kit;
    // The audible tuned stems (bass, piano, guitar, vocals, other).
    std::function<std::optional<std::string>(const std::vector<Stem>& tuned, std::uint32_t rate,
                                             const fs::path& folder, const std::string& name, Progress& progress)>
        tuned;
};

// Mono mix of frames [first, end): (left + right) / 2, or the only channel.
std::vector<float> mono_samples(const model::Audio& a, std::size_t first, std::size_t end);
// Whether a stem is audible beside the loudest one (`reference`).
bool audible(float reference, const model::Audio& a);
// Slashes, colons and backslashes become "-", the rest is trimmed.
std::string safe(const std::string& name);

std::variant<Split, std::string> run(const SplitRequest& d, const fs::path& folder, std::uint32_t rate,
                                     Progress& progress, const std::atomic<bool>& cancel, double bpm,
                                     const Analyses& analyses = {}, const fs::path& root = stems::root());

// The run on a thread of its own (the run thread); `done` receives its result.
std::thread start_run(SplitRequest d, fs::path folder, std::uint32_t rate, std::shared_ptr<Progress> progress,
                      std::shared_ptr<std::atomic<bool>> cancel, double bpm, Analyses analyses,
                      std::function<void(std::variant<Split, std::string>)> done, fs::path root = stems::root());

}  // namespace stems
