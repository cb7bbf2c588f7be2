// Runs an emulated board on a thread of its own, ahead of the audio thread.
// process() is called on the audio thread; the board runs on the thread this
// starts. The two meet under one lock; the audio thread waits only when no
// latency is asked for or the board falls behind. Allocates only when a block
// or the MIDI queue grows.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/threads/thread_policy.hpp"
#include "synthLib/midiTypes.hpp"

namespace synthLib {

// Runs an emulated board sample by sample on a thread of its own, ahead of the
// audio thread by the latency the device asks for. Without latency and while
// the thread is idle the audio thread renders the block itself.
//
// The board offers addMidiEvent(const SMidiEvent&), setInput(const Sample&),
// renderSample() -> Sample and readMidiOut(std::vector<SMidiEvent>&).
template <typename Board>
class BoardThread {
public:
    using Sample = std::pair<int32_t, int32_t>;
    using TimedEvent = std::pair<uint64_t, SMidiEvent>;
    static constexpr uint64_t RingSize = 32768;
    // Upper limit of samples rendered between two takings of the lock, and so also the longest the
    // thread goes without looking for new MIDI or a stop.
    static constexpr uint64_t ChunkSize = 256;

    BoardThread(Board& board, const char* name)
        : board_(board), name_(name ? name : ""), outRing_(RingSize), inRing_(RingSize) {
        // Started in the body, not in the initialiser list, so that the members declared after
        // thread_ exist before the thread touches them.
        thread_ = std::thread([this] { threadFunc(); });
    }

    ~BoardThread() {
        {
            // Setting the flag under the lock keeps it from falling between the thread's test of
            // stop_ and its wait, where the notification would be lost.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        workAvailable_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    BoardThread(const BoardThread&) = delete;
    BoardThread& operator=(const BoardThread&) = delete;

    const Sample* process(uint32_t count, uint32_t latency, std::vector<SMidiEvent>& midiIn,
                          std::vector<SMidiEvent>& midiOut, const Sample* inputs) {
        for (auto& e : midiIn) {
            // An event is due `latency` samples after its place in the block: with samplesIn_
            // 1000, latency 256 and offset 10 it gets 1266. The lower bound keeps it out of
            // samples that were already requested.
            const uint64_t t = std::max<uint64_t>(samplesIn_ + latency + e.offset, renderRequested_);
            midiQueue_.emplace_back(t, std::move(e));
        }
        midiIn.clear();

        uint64_t toRequest;
        // A rise in latency is rendered at once as extra samples: from 0 to 256 with a block of 64
        // requests 320. A fall is worked off by requesting less: from 256 to 0 the next four
        // blocks of 64 request nothing and drain the ring. Either way renderRequested_ stays
        // latencyInEffect_ ahead of samplesIn_.
        if (latencyInEffect_ < latency) {
            toRequest = count + (latency - latencyInEffect_);
            latencyInEffect_ = latency;
        } else {
            const uint64_t m = std::min<uint64_t>(count, latencyInEffect_ - latency);
            toRequest = count - m;
            latencyInEffect_ -= static_cast<uint32_t>(m);
        }

        if (outputBlock_.size() < count) outputBlock_.resize(count);
        std::unique_lock lock(mutex_);

        if (inputs) {
            for (uint32_t i = 0; i < count; ++i) {
                const uint64_t t = samplesIn_ + latency + i;
                // Samples already requested may be in the render thread's hands, so their input is
                // left alone.
                if (t >= renderRequested_) inRing_[t % RingSize] = inputs[i];
            }
        }
        samplesIn_ += count;
        renderRequested_ += toRequest;

        // The ring is used while there is latency, and after it has dropped to zero until the
        // thread has finished its last request. Only then may this thread touch the board.
        if (latencyInEffect_ != 0 || renderDone_ != renderTarget_) {
            for (auto& e : midiQueue_) inbox_.push_back(std::move(e));
            midiQueue_.clear();
            renderTarget_ += toRequest;
            workAvailable_.notify_one();
            uint32_t copied = 0;
            while (copied < count) {
                if (outWrite_ == outRead_) {
                    // The wait releases the mutex, so the render thread can publish its chunk; the
                    // loop tests again because a wait may end without new data.
                    dataAvailable_.wait(lock);
                    continue;
                }
                const uint64_t n = std::min<uint64_t>(outWrite_ - outRead_, count - copied);
                for (uint64_t i = 0; i < n; ++i) outputBlock_[copied + i] = outRing_[(outRead_ + i) % RingSize];
                outRead_ += n;
                copied += static_cast<uint32_t>(n);
                workAvailable_.notify_one();
            }
        } else {
            // The inbox goes first since its events were handed over earlier, which keeps events
            // with equal times in order.
            takeMidi(inbox_);
            takeMidi(midiQueue_);
            uint32_t copied = 0;
            // Samples left over from a former latency come before anything newly rendered.
            while (outWrite_ > outRead_ && copied < count) {
                outputBlock_[copied++] = outRing_[outRead_ % RingSize];
                ++outRead_;
            }
            // The board can be driven without the lock here: renderDone_ equals renderTarget_, so
            // the render thread does nothing but wait.
            lock.unlock();
            const uint64_t n = std::min<uint64_t>(toRequest, count - copied);
            render(outputBlock_.data() + copied, n);
            lock.lock();
            // Moving both marks together keeps the render thread parked after a block rendered
            // here.
            renderTarget_ = renderDone_ = rendered_;
            for (auto& e : boardMidiOut_) pendingOut_.push_back(std::move(e));
            boardMidiOut_.clear();
        }

        if (midiOut.empty())
            midiOut.swap(pendingOut_);
        else
            for (auto& e : pendingOut_) midiOut.push_back(std::move(e));
        pendingOut_.clear();
        // The block belongs to this object and is overwritten by the next call.
        return outputBlock_.data();
    }

    // True while the render thread has nothing left to do.
    bool isIdle() {
        std::lock_guard lock(mutex_);
        return renderDone_ == renderTarget_;
    }

    // Samples the board has rendered so far (for observers on other threads).
    uint64_t rendered() const { return renderedShared_.load(std::memory_order_acquire); }

private:
    // Uses rendered_, pending_ and boardMidiOut_ without the lock, so just one thread may be in
    // here at a time. Events that are due, or late, reach the board before the sample is rendered.
    void renderOne(Sample& out) {
        while (!pending_.empty() && pending_.front().first <= rendered_) {
            board_.addMidiEvent(pending_.front().second);
            pending_.erase(pending_.begin());
        }
        // The slot is zeroed after use, so a position that gets no new input reads as silence when
        // the ring comes round again.
        Sample& in = inRing_[rendered_ % RingSize];
        board_.setInput(in);
        in = Sample{0, 0};
        out = board_.renderSample();
        ++rendered_;
        renderedShared_.store(rendered_, std::memory_order_release);
        board_.readMidiOut(boardMidiOut_);
    }

    void render(Sample* out, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i) renderOne(out[i]);
    }

    void takeMidi(std::vector<TimedEvent>& list) {
        for (auto& e : list) {
            if (!pending_.empty() && e.first < pending_.back().first) {
                // upper_bound places an event behind those with the same time: a new 10 put into
                // 10, 20 lands between them.
                auto it = std::upper_bound(pending_.begin(), pending_.end(), e.first,
                                           [](uint64_t t, const TimedEvent& p) { return t < p.first; });
                pending_.insert(it, std::move(e));
            } else {
                pending_.push_back(std::move(e));
            }
        }
        list.clear();
    }

    void threadFunc() {
        platform::threads::set_current_thread_name(name_);
        platform::threads::set_current_thread_priority(2);
        platform::threads::WorkgroupMember member(true);

        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (renderDone_ >= renderTarget_) {
                workAvailable_.wait(lock);
                continue;
            }
            takeMidi(inbox_);
            while (rendered_ < renderTarget_) {
                if (stop_) break;
                // A full ring holds the thread back until process() has read some samples and
                // notifies it.
                if (outWrite_ - outRead_ >= RingSize) {
                    workAvailable_.wait(lock);
                    continue;
                }
                const uint64_t space = RingSize - (outWrite_ - outRead_);
                const uint64_t chunk = std::min({renderTarget_ - rendered_, space, ChunkSize});
                // The chunk is written unlocked into slots the reader can't see yet, as outWrite_
                // moves on only after the lock is held again.
                const uint64_t writeAt = outWrite_;
                lock.unlock();
                if (platform::threads::workgroup_generation() != member.generation_seen())
                    member.rejoin(platform::threads::workgroup_generation());
                for (uint64_t i = 0; i < chunk; ++i) renderOne(outRing_[(writeAt + i) % RingSize]);
                lock.lock();
                outWrite_ += chunk;
                for (auto& e : boardMidiOut_) pendingOut_.push_back(std::move(e));
                boardMidiOut_.clear();
                // The target may have grown during the chunk, so the work counts as done only if
                // it still matches.
                if (rendered_ == renderTarget_) renderDone_ = renderTarget_;
                dataAvailable_.notify_one();
                // MIDI handed in while this chunk rendered joins the schedule.
                takeMidi(inbox_);
            }
        }
    }

    Board& board_;
    std::string name_;
    std::thread thread_;
    uint32_t latencyInEffect_ = 0;
    uint64_t samplesIn_ = 0;
    // End of the samples asked for so far, known to the audio thread alone; renderTarget_ is its
    // counterpart under the lock.
    uint64_t renderRequested_ = 0;
    std::vector<TimedEvent> midiQueue_;
    std::vector<Sample> outputBlock_;
    uint64_t rendered_ = 0;
    std::atomic<uint64_t> renderedShared_{0};
    // Sorted by due time, which lets renderOne() look at the front only.
    std::vector<TimedEvent> pending_;
    std::vector<SMidiEvent> boardMidiOut_;

    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable dataAvailable_;
    bool stop_ = false;
    uint64_t renderTarget_ = 0;
    uint64_t renderDone_ = 0;
    std::vector<TimedEvent> inbox_;
    std::vector<SMidiEvent> pendingOut_;
    std::vector<Sample> outRing_;
    // Both positions count up without wrapping and are reduced modulo RingSize on access, so their
    // difference is the fill level.
    uint64_t outWrite_ = 0;
    uint64_t outRead_ = 0;
    std::vector<Sample> inRing_;
};

}  // namespace synthLib
