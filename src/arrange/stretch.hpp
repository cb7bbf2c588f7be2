// Time-stretched renders of clips that follow the song tempo: their keys,
// the jobs that make them and the project's cache of finished renders.
//
// Keys, jobs, the cache, `InFlight` and the clip edits belong to the GUI
// thread and allocate; `job_thread` is the body of a detached worker that
// renders one job, allocates, and hands the result back through its sender.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/tempo.hpp"

namespace model {
struct Project;
struct Clip;
struct Audio;
}  // namespace model

namespace stretch {

// The key of a clip's stretched render: none unless the clip follows the song
// tempo. Changes whenever the render would sound different.
std::optional<std::uint64_t> key(const model::Project& p, const model::Clip& c);

// Everything one render needs, owned outright: it can run on any thread.
struct Job {
    std::vector<tempo::TempoPoint> points;
    double sample_rate = 48000;
    double base_bpm = 120;
    std::shared_ptr<const model::Audio> source;
    std::uint64_t key = 0;
    double source_rate = 48000;
    double source_bpm = 120;
    std::int64_t anchor = 0;

    // Frames of the finished render.
    std::int64_t out_frames() const;
    // Memory the finished render takes, in bytes.
    std::size_t bytes() const;
    // Renders the source along the tempo map; gives (key, render). The job's
    // tempo points and its hold on the source are let go.
    std::pair<std::uint64_t, std::shared_ptr<const model::Audio>> run() &&;
};

// The job for the clip's render: none without a key, without decoded audio
// for its source, or when the render would be absurdly long for the source
// (a source tempo far outside the range of real music).
std::optional<Job> job(const model::Project& p, const model::Clip& c);

// Clips whose render is missing from the cache, in project order, one per key.
std::vector<const model::Clip*> stale(const model::Project& p);

// Renders every missing key on the calling thread into the cache.
void ensure_all(model::Project& p);

// Puts a finished render into the cache and lets go of renders no clip of
// the project needs any more. Render plans that still hold one keep it until
// they are freed themselves.
void install(model::Project& p, std::uint64_t key, std::shared_ptr<const model::Audio> audio);

// Whether a job of `job_bytes` may start while renders of `in_flight_bytes`
// are running: one job always may, more only within `budget` bytes.
inline constexpr std::size_t memory_budget = std::size_t{1} << 30;
bool may_start(std::size_t in_flight_bytes, std::size_t job_bytes, std::size_t budget = memory_budget);

// Renders running on worker threads, for the job pump.
struct InFlight {
    static constexpr std::size_t most = 2;  // renders running at once
    std::vector<std::pair<std::uint64_t, std::size_t>> running;  // key and bytes of each

    bool has(std::uint64_t key) const;
    std::size_t bytes() const;
    // Forgets a render once its result has arrived.
    void finish(std::uint64_t key);
};

// The jobs to start this frame: missing renders not already running, at most
// `InFlight::most` running in all and within the memory budget; none while
// the tempo is being changed live. Each started job is entered in `flight`.
std::vector<Job> next_jobs(const model::Project& p, InFlight& flight, bool live_tempo_change,
                           std::size_t budget = memory_budget);

// Takes the clip off the song tempo: it plays its source at its own speed,
// covering the same stretch of material. Nothing changes without a stretch.
void to_plain(const model::Project& p, model::Clip& c);

// Hands a finished render to the application; false once it has gone away.
using Sender = std::function<bool(std::uint64_t key, std::shared_ptr<const model::Audio> audio)>;
// The body of a worker thread: runs the job and sends the result.
void job_thread(Sender sender, Job job);

}  // namespace stretch
