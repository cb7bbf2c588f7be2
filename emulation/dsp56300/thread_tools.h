// Names, priorities and a wait-on-address primitive for emulation threads.
// Any thread; naming a thread builds a string, waiting on an address blocks
// the caller.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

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
    // Highest asks for real-time (FIFO) scheduling; where the system does not
    // allow it the thread silently keeps normal priority. Returns whether the
    // requested class was applied.
    bool setCurrentThreadPriority(ThreadPriority p);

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

    // Stand-in for the host's audio workgroup: joining threads remember the
    // generation they joined, and a changed generation tells them to rejoin.
    class AudioWorkgroup
    {
    public:
        static std::atomic<uint32_t> s_generation;

        explicit AudioWorkgroup(bool realtime);
        ~AudioWorkgroup();
        void rejoinIfChanged();
        uint32_t generation() const { return m_generation; }

    private:
        bool m_realtime;
        uint32_t m_generation;
    };
}
