// Names, priorities, real-time scheduling, the host's audio workgroup and a
// wait-on-address primitive for emulation threads. Any thread (a workgroup
// member: its own); naming a thread builds a string, waiting on an address
// blocks the caller.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/threads/thread_policy.hpp"

namespace dsp56k
{
    // -2 lowest ... 2 real-time audio.
    enum class ThreadPriority : int8_t
    {
        Lowest = -2,
        Low = -1,
        Normal = 0,
        High = 1,
        Highest = 2,
    };

    // Names the calling thread (Linux keeps the first 15 characters).
    void setCurrentThreadName(const std::string& name);
    std::string getCurrentThreadName();
    // The priority classes by their quality-of-service values: -2 background
    // (0x09), -1 utility (0x11), 0 default (0x15), 1 user initiated (0x19),
    // 2 user interactive (0x21). Linux has no such classes: they are nice
    // values (10, 5, 0, -5, and 0 for the highest), and the highest class
    // asks for real-time scheduling on top (setCurrentThreadRealtimeParameters
    // with the defaults; only when that is refused is it set to nice 0).
    // False for a value outside -2 to 2, which changes nothing; a class the
    // system refused is logged, a highest class only when neither real time
    // nor nice 0 was granted. True when the class (or real time) was set.
    bool setCurrentThreadPriority(ThreadPriority p);
    // Real-time scheduling for audio blocks of blockSize frames at sampleRate
    // (either not positive: the defaults, not periodic). The budget is logged
    // in microseconds on success, the system's error code on failure. On Linux
    // the budget cannot be handed on: real time is SCHED_FIFO, refused to a
    // process without the right to it.
    bool setCurrentThreadRealtimeParameters(int32_t sampleRate, int32_t blockSize);
    // The calling thread's class value as above (0x21 while it runs in real
    // time), and setting one by its value (0 sets nothing).
    uint32_t getCurrentThreadPriorityRaw();
    void setCurrentThreadPriorityRaw(uint32_t qosClass);

    // Sleeps while *addr equals expected (or until woken); may return spuriously.
    void waitOnAddress(std::atomic<uint32_t>& addr, uint32_t expected);
    // The same for at most `timeout` on the monotonic clock.
    void waitOnAddress(std::atomic<uint32_t>& addr, uint32_t expected, std::chrono::nanoseconds timeout);
    void wakeAddress(std::atomic<uint32_t>& addr, bool all);

    // A condition variable on the wait-on-address primitive: a counter that
    // every notification changes. A waiter reads it before it lets go of the
    // caller's mutex and sleeps only while it is unchanged, so a
    // notification between the caller's check of its predicate and the
    // sleep is not lost. wait() may return spuriously: callers check their
    // predicate in a loop.
    class ConditionVariable
    {
    public:
        void wait(std::unique_lock<std::mutex>& lock)
        {
            const uint32_t seen = m_counter.load(std::memory_order_acquire);
            lock.unlock();
            waitOnAddress(m_counter, seen);
            lock.lock();
        }
        template <typename Predicate>
        void wait(std::unique_lock<std::mutex>& lock, Predicate ready)
        {
            while (!ready())
                wait(lock);
        }
        void notify_one()
        {
            m_counter.fetch_add(1, std::memory_order_acq_rel);
            wakeAddress(m_counter, false);
        }
        void notify_all()
        {
            m_counter.fetch_add(1, std::memory_order_acq_rel);
            wakeAddress(m_counter, true);
        }

    private:
        std::atomic<uint32_t> m_counter{0};
    };

    // A one-shot wake-up: wait() returns once notify() was called since the last wait.
    class TriggerDefault
    {
    public:
        void wait()
        {
            while (m_flag.exchange(0, std::memory_order_acq_rel) == 0)
                waitOnAddress(m_flag, 0);
        }
        void notify()
        {
            m_flag.store(1, std::memory_order_release);
            wakeAddress(m_flag, false);
        }

    private:
        std::atomic<uint32_t> m_flag{0};
    };

    // The host's audio workgroup, and one thread's membership in it. Linux
    // has no audio workgroups: the record is the host's audio stream as it
    // last announced itself (platform/threads), with a generation that
    // changes whenever it changes. A member joins the record as it is when it
    // is built and follows it when its thread sees a new generation
    // (rejoinIfChanged, once a batch): with real time applied, it takes the
    // stream's rate and block size for its real-time budget and logs joining
    // and leaving. The record: any thread; a member: its own (build it there).
    class AudioWorkgroup
    {
    public:
        // The host's side, when its audio workgroup or stream format changes:
        // the generation changes only when one of the three does.
        static void set(uint64_t workgroup, int32_t sampleRate, int32_t blockSize);
        static uint32_t currentGeneration();

        explicit AudioWorkgroup(bool applyRealtime);
        // An emulation thread's start: gives the calling thread the priority
        // class, and the highest class follows the host's workgroup with real time.
        explicit AudioWorkgroup(ThreadPriority priority);
        ~AudioWorkgroup();
        AudioWorkgroup(const AudioWorkgroup&) = delete;
        AudioWorkgroup& operator=(const AudioWorkgroup&) = delete;
        void rejoinIfChanged();
        void rejoin(uint32_t generation);
        void leave();
        uint32_t generation() const { return m_member.generation_seen(); }
        // The workgroup joined (0: none).
        uint64_t joinedWorkgroup() const { return m_member.joined().id; }

    private:
        void logChange(uint64_t before, platform::threads::WorkgroupMember::Change change);
        platform::threads::WorkgroupMember m_member;
    };
}
