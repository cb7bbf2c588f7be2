// Fixed-capacity ring for one producer and one consumer. push waits while the
// ring is full and pop while it is empty; release() ends every wait for good
// (used when a DSP is shut down so that no thread stays blocked).
// One producer thread and one consumer thread; each waits on the ring's lock
// only when it must (full or empty). Allocates nothing.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace dsp56k
{
    template <typename T, size_t N>
    class RingBuffer
    {
        static_assert((N & (N - 1)) == 0, "capacity must be a power of two");

    public:
        bool empty() const { return size() == 0; }
        bool full() const { return size() >= N; }
        size_t size() const { return size_t(m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire)); }
        static constexpr size_t capacity() { return N; }

        // False when the ring was released instead.
        bool push(const T& v)
        {
            if (full())
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [&] { return !full() || m_released; });
                if (m_released && full())
                    return false;
            }
            const uint64_t w = m_write.load(std::memory_order_relaxed);
            m_data[w & (N - 1)] = v;
            m_write.store(w + 1, std::memory_order_release);
            notify();
            return true;
        }

        // A default value when the ring was released while empty.
        T pop()
        {
            if (empty())
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [&] { return !empty() || m_released; });
                if (empty())
                    return T{};
            }
            const uint64_t r = m_read.load(std::memory_order_relaxed);
            T v = m_data[r & (N - 1)];
            m_read.store(r + 1, std::memory_order_release);
            notify();
            return v;
        }

        // The oldest entry, left in place; the ring must not be empty.
        const T& front() const { return m_data[m_read.load(std::memory_order_acquire) & (N - 1)]; }
        T& front() { return m_data[m_read.load(std::memory_order_acquire) & (N - 1)]; }

        // Consumer side without waiting: false when the ring is empty.
        bool tryPop(T& out)
        {
            if (empty())
                return false;
            const uint64_t r = m_read.load(std::memory_order_relaxed);
            out = m_data[r & (N - 1)];
            m_read.store(r + 1, std::memory_order_release);
            notify();
            return true;
        }

        // Producer side without waiting: false (and nothing stored) when full.
        bool tryPush(const T& v)
        {
            if (full())
                return false;
            const uint64_t w = m_write.load(std::memory_order_relaxed);
            m_data[w & (N - 1)] = v;
            m_write.store(w + 1, std::memory_order_release);
            notify();
            return true;
        }

        // Discards the oldest entry. Only while the consumer is known not to
        // run (a board that steps its DSPs and its bus in turn).
        void dropFront()
        {
            if (empty())
                return;
            m_read.store(m_read.load(std::memory_order_relaxed) + 1, std::memory_order_release);
            notify();
        }

        // Empties the ring and takes back release(), for a DSP that starts
        // again; only while neither side runs.
        void restart()
        {
            std::lock_guard lock(m_mutex);
            m_released = false;
            m_read.store(m_write.load(std::memory_order_relaxed), std::memory_order_release);
        }

        void release()
        {
            {
                std::lock_guard lock(m_mutex);
                m_released = true;
            }
            m_cv.notify_all();
        }

    private:
        void notify()
        {
            // Taking the mutex orders the update against a waiter that just tested the condition.
            {
                std::lock_guard lock(m_mutex);
            }
            m_cv.notify_all();
        }

        std::vector<T> m_data = std::vector<T>(N);
        std::atomic<uint64_t> m_write{0};
        std::atomic<uint64_t> m_read{0};
        std::mutex m_mutex;
        std::condition_variable m_cv;
        bool m_released = false;
    };
}
