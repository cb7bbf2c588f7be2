// Playing samples read in place without the audio thread waiting for the
// disk: a reader thread brings the parts of the files that the song is about
// to play into memory and marks them ready (`model::Resident`); the real-time
// players read only what is marked and play silence elsewhere, counting each
// such block in `Shared::stream_misses`.
//
// The reader follows the play position, looking at it every few
// milliseconds: from there (or from a seek still to be taken) it reads what the clips, takes and frozen prints play over the
// next seconds, nearest first, going on at the loop start where the loop
// jumps back. What it keeps ready is bounded: past the budget it lets go of
// the parts the song no longer needs, the ones furthest behind first.
//
// Thread rule: `Reader` is made, told of plans and seeks and destroyed on
// any thread but the audio thread (it locks and allocates); its own thread
// reads the files. `read_spans` allocates. The players only test marks.
//
// A start or a jump of the real-time transport holds the play position, in
// silence, until `spans_ready` says the reader has made ready what the first
// block plays (a second of held blocks at most: past it the song plays on
// and counts what it misses).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/plan.hpp"
#include "engine/shared.hpp"
#include "model/model.hpp"

namespace engine {

// A part of samples read in place: frames [from, to).
struct ReadSpan {
    const model::Pcm* pcm = nullptr;
    std::size_t from = 0;
    std::size_t to = 0;
};
// The parts of the samples read in place that the song plays over the
// timeline frames [pos, pos + frames): each clip's, take's and frozen
// print's, a second wider on either side (fades, joins and warps read a
// little around the place heard).
std::vector<ReadSpan> read_spans(const model::Project& p, std::int64_t pos, std::int64_t frames);
// Whether every part of the samples that a reader streams which read_spans
// lists for those frames is ready. Allocates and locks nothing: the audio
// thread asks it when the transport starts or jumps.
bool spans_ready(const model::Project& p, std::int64_t pos, std::int64_t frames);

class Reader {
public:
    struct Options {
        double ahead_seconds = 8.0;                    // how far past the play position it reads
        std::size_t budget = std::size_t{256} << 20;  // bytes it keeps ready at most
    };
    Reader(std::shared_ptr<Shared> shared, Options options);
    explicit Reader(std::shared_ptr<Shared> shared) : Reader(std::move(shared), Options{}) {}
    // Stops the thread; the samples it kept are read directly again.
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The plan the engine is given to play (its project's samples are the
    // ones read), before the engine is given it: the samples read in place
    // that it plays are kept from the call on.
    void follow(std::shared_ptr<const Snapshot> plan);

    // Called on the reader's thread before it reads frames [from, to) of
    // the samples (tests stand in a slow disk with it). Set it before
    // `follow`.
    using Hook = std::function<void(const model::Pcm&, std::size_t from, std::size_t to)>;
    void set_hook(Hook hook);

    // Bytes of samples marked ready now.
    std::size_t ready_bytes() const { return ready_bytes_.load(std::memory_order_relaxed); }

    struct Kept;

private:
    void run();
    // One look at the position: reads what is missing, nearest first; false
    // when it stopped early (asked to stop, given a plan, or out of budget).
    bool pass(const Snapshot& s, std::int64_t pos);
    bool load(Kept& k, std::size_t chunk);
    bool make_room(std::size_t bytes);
    void let_go(std::vector<std::pair<Kept*, std::size_t>>& chunks);
    void wait_for_block() const;
    void take(const Snapshot* s);

    std::shared_ptr<Shared> shared_;
    Options options_;
    Hook hook_;

    mutable std::mutex lock_;
    std::condition_variable cv_;
    std::shared_ptr<const Snapshot> plan_;  // under lock_
    std::vector<std::weak_ptr<model::Resident>> ever_;  // every record kept, under lock_
    std::atomic<bool> fresh_{false};       // a plan came since the reader last took one
    std::atomic<bool> stop_{false};

    // The reader thread's own.
    std::shared_ptr<const Snapshot> reading_;
    std::vector<std::unique_ptr<Kept>> kept_;
    std::uint64_t gen_ = 0;
    std::atomic<std::size_t> ready_bytes_{0};

    std::thread thread_;
};

}  // namespace engine
