// Several DSPs deliver frames of the same frame index; once every producer
// has delivered a frame, the inputs are combined and handed to one function,
// on the thread of the producer that delivered last. A producer more than
// D - 1 frames ahead of the slowest one waits.
// Producers are DSP threads; each may wait on the reducer's lock while it
// runs too far ahead. Allocates nothing once built.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace dsp56k
{
    // Element-wise sum of array frames.
    struct SumReduce
    {
        template <typename T> void operator()(T& acc, const T& in) const
        {
            for (size_t i = 0; i < acc.size(); ++i)
                acc[i] += in[i];
        }
    };

    template <typename T, size_t D, size_t P, typename Reduce = SumReduce>
    class SharedAudioReducer
    {
    public:
        using Output = std::function<void(uint64_t frameIndex, const T& frame)>;

        explicit SharedAudioReducer(Output output, Reduce reduce = {}) : m_output(std::move(output)), m_reduce(reduce) {}
        SharedAudioReducer(const SharedAudioReducer&) = delete;
        SharedAudioReducer& operator=(const SharedAudioReducer&) = delete;

        // Registers a producer before any frame is added; returns its index, or P when all places are taken.
        uint32_t addProducer()
        {
            if (m_producerCount >= P)
                return P;
            m_write[m_producerCount].store(0, std::memory_order_relaxed);
            return m_producerCount++;
        }
        uint32_t producerCount() const { return m_producerCount; }

        void addFrame(uint32_t producer, const T& frame)
        {
            if (producer >= m_producerCount || m_terminated.load())
                return;
            const uint64_t w = m_write[producer].load(std::memory_order_relaxed);
            if (w - m_read.load() >= D)
            {
                std::unique_lock lock(m_mutex);
                ++m_waiters;
                m_cv.wait(lock, [&] { return w - m_read.load() < D || m_terminated.load(); });
                --m_waiters;
                if (m_terminated.load())
                    return;
            }
            Slot& s = m_slots[w % D];
            s.inputs[producer] = frame;
            m_write[producer].store(w + 1, std::memory_order_release);
            if (s.delivered.fetch_add(1) + 1 != m_producerCount)
                return;

            // This producer completed frame w.
            T combined = s.inputs[0];
            for (uint32_t i = 1; i < m_producerCount; ++i)
                m_reduce(combined, s.inputs[i]);
            if (m_output)
                m_output(w, combined);
            s.delivered.store(0);
            m_read.store(w + 1);
            if (m_waiters.load() > 0)
            {
                {
                    std::lock_guard lock(m_mutex);
                }
                m_cv.notify_all();
            }
        }

        // Waiting producers return; later frames are dropped.
        void terminate()
        {
            m_terminated.store(true);
            {
                std::lock_guard lock(m_mutex);
            }
            m_cv.notify_all();
        }

        // The oldest frame index not yet combined.
        uint64_t readIndex() const { return m_read.load(); }

    private:
        struct Slot
        {
            std::atomic<uint32_t> delivered{0};
            std::array<T, P> inputs{};
        };

        std::array<Slot, D> m_slots;
        std::atomic<uint64_t> m_read{0};
        std::atomic<int32_t> m_waiters{0};
        uint32_t m_producerCount = 0;
        std::atomic<bool> m_terminated{false};
        std::array<std::atomic<uint64_t>, P> m_write{};
        std::mutex m_mutex;
        std::condition_variable m_cv;
        Output m_output;
        Reduce m_reduce;
    };
}
