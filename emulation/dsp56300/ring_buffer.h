// Fixed-capacity ring for one producer and one consumer. push waits while the
// ring is full and pop while it is empty; release() ends every wait for good
// (used when a DSP is shut down so that no thread stays blocked).
// Neither side takes a lock while the ring has room and entries: a side that
// must wait sleeps on the ring's lock (a consumer that is set to may spin a
// little first), and the other side wakes it only when that side has said it
// sleeps and the ring holds what it waits for. Large entries can be filled
// and read where they lie (pushWith, popWith). Allocates only when built:
// entries whose default is all zero bytes (RingZeroIsDefault) are taken from
// zero pages the system fills in as they are first written, so that a large
// ring costs memory only for the part of it reached so far (a ring that
// goes round has reached all of it).
#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#endif
#if defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace dsp56k
{
    // A fence on every thread of the process at once (Linux's process-wide
    // memory barrier), for handshakes where one side is rare and the other
    // runs at every entry: the frequent side then needs only to keep the
    // compiler from reordering, the rare side pays for both. False where
    // the system has none (the rings then use a full barrier on both sides).
    inline bool processFenceAvailable()
    {
#if defined(__linux__) && defined(__NR_membarrier)
        static const bool available = [] {
            const long cmds = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
            if (cmds < 0 || !(cmds & MEMBARRIER_CMD_PRIVATE_EXPEDITED))
                return false;
            return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
        }();
        return available;
#else
        return false;
#endif
    }

    // Only once processFenceAvailable() said so. A child made by fork is not
    // registered as its parent was: it registers on its first fence. The
    // handshakes rely on the fence, so one that cannot be had ends the
    // program with a sentence rather than leave a side asleep for good.
    inline void processFence()
    {
#if defined(__linux__) && defined(__NR_membarrier)
        if (syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0)
            return;
        if (errno == EPERM && syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0 &&
            syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0)
            return;
        std::fputs("The DSP threads' memory barrier failed: the emulator cannot go on safely.\n", stderr);
        std::abort();
#endif
    }

    // Whether a T of all zero bytes is what T{} is: true for numbers and
    // arrays of them; other entry types say so by specialising it.
    template <typename T>
    struct RingZeroIsDefault : std::bool_constant<std::is_arithmetic_v<T>>
    {
    };
    template <typename T, size_t M>
    struct RingZeroIsDefault<std::array<T, M>> : RingZeroIsDefault<T>
    {
    };

    template <typename T, size_t N>
    class RingBuffer
    {
        static_assert((N & (N - 1)) == 0, "capacity must be a power of two");

    public:
        bool empty() const { return size() == 0; }
        bool full() const { return size() >= N; }
        size_t size() const { return size_t(m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire)); }
        static constexpr size_t capacity() { return N; }

        // A producer that found the ring full goes on once it holds this many
        // entries or fewer (by default as soon as one is free). Rings whose
        // consumer takes entries steadily on its own (audio frames) wake
        // their producer less often with a lower size; a ring whose consumer
        // may wait for the producer after taking one entry keeps the default.
        // Set it before either side runs.
        void setResumeSize(size_t entries) { m_resumeAt = entries < N ? entries : N - 1; }

        // A producer waits once the ring holds this many entries (at least
        // 1, at most the capacity, which is the default), unless the
        // consumer waits for more than that: then it goes on up to the
        // capacity. For a ring whose producer runs on by itself while the
        // consumer takes entries in batches (a DSP whose program reads no
        // input): the producer keeps no further ahead than this, and a
        // larger batch still comes. A producer held by it goes on once the
        // ring is down to below it (and to the resume size). The consumer
        // may change it at any time; a producer held by a lower one goes on
        // at once when it is raised above what the ring holds.
        void setHoldSize(size_t entries)
        {
            const size_t hold = entries < 1 ? 1 : entries < N ? entries : N;
            m_holdAt.store(hold, std::memory_order_seq_cst);
            if (m_producerSleeps.load(std::memory_order_seq_cst) && size() < hold)
                wake();
        }
        size_t holdSize() const { return m_holdAt.load(std::memory_order_relaxed); }

        // A consumer that finds the ring empty spins a little before it
        // sleeps: for rings whose producer answers within microseconds, where
        // a sleep and a wake per entry would cost more than the entry's work.
        // Off by default (a ring whose producer may be slow wastes a core
        // spinning). Set it before either side runs.
        // Such a ring's sides sleep rarely (the consumer spins, the producer
        // of a steady consumer finds the ring full only now and then), so
        // where the system has a process-wide fence the two sides move
        // their indexes without a full barrier and a side that goes to sleep
        // fences both threads instead.
        void setConsumerSpins(bool spins)
        {
            m_consumerSpins = spins;
            m_lightPublish = spins && processFenceAvailable();
        }

        // False when the ring was released instead.
        bool push(const T& v)
        {
            return pushWith([&](T& slot) { slot = v; });
        }

        // Producer side: f fills the next entry where it lies in the ring
        // (waiting for room, as push does), for a producer that writes only
        // part of a large entry; the rest keeps what an earlier entry left
        // there. False, without calling f, when the ring was released.
        template <typename F>
        bool pushWith(F&& f)
        {
            // A full ring holds plenty of work for the consumer: the producer
            // sleeps at once until the ring is down to its resume size.
            const uint64_t w = m_writeOwn.load(std::memory_order_relaxed);
            if (!hasRoom(w) && !sleepProducer() && !hasRoom(w))
                return false;
            f(m_data[w & (N - 1)]);
            publishWrite(w + 1);
            notify();
            claim(m_data[(w + 1) & (N - 1)]);
            return true;
        }

        // A default value when the ring was released while empty.
        T pop()
        {
            const uint64_t r = m_readOwn.load(std::memory_order_relaxed);
            if (!hasEntry(r) && !waitForEntries(1) && !hasEntry(r))
                return T{};
            T v = m_data[r & (N - 1)];
            publishRead(r + 1);
            notifyProducer();
            return v;
        }

        // Consumer side: hands the oldest entry to f where it lies in the ring
        // (waiting for one, as pop does) and then drops it, for a consumer that
        // reads only part of a large entry. False, without calling f, when the
        // ring was released while empty.
        template <typename F>
        bool popWith(F&& f)
        {
            const uint64_t r = m_readOwn.load(std::memory_order_relaxed);
            if (!hasEntry(r) && !waitForEntries(1) && !hasEntry(r))
                return false;
            f(static_cast<const T&>(m_data[r & (N - 1)]));
            publishRead(r + 1);
            notifyProducer();
            readAhead(r + 1);
            return true;
        }

        // Consumer side without waiting: hands the oldest entry to f where
        // it lies and drops it, or returns false when the ring is empty. Like
        // popWith it reads the producer's index only when the entries it
        // last saw are taken, so a consumer that tests for input at every
        // entry does not pull the producer's cache line over each time.
        template <typename F>
        bool tryPopWith(F&& f)
        {
            const uint64_t r = m_readOwn.load(std::memory_order_relaxed);
            if (!hasEntry(r))
                return false;
            f(static_cast<const T&>(m_data[r & (N - 1)]));
            publishRead(r + 1);
            notifyProducer();
            readAhead(r + 1);
            return true;
        }

        // Consumer side: waits until the ring holds at least n entries (at
        // most its capacity; 0 returns at once) or was released. The producer
        // wakes it once, at the entry that makes n, not at every entry.
        // False when the ring was released with fewer entries.
        bool waitForSize(size_t n)
        {
            if (n > N)
                n = N;
            return size() >= n || waitForEntries(n) || size() >= n;
        }

        // The oldest entry, left in place; the ring must not be empty.
        const T& front() const { return m_data[m_read.load(std::memory_order_acquire) & (N - 1)]; }
        T& front() { return m_data[m_read.load(std::memory_order_acquire) & (N - 1)]; }

        // Consumer side without waiting: false when the ring is empty.
        bool tryPop(T& out)
        {
            const uint64_t r = m_readOwn.load(std::memory_order_relaxed);
            if (!hasEntry(r))
                return false;
            out = m_data[r & (N - 1)];
            publishRead(r + 1);
            notifyProducer();
            return true;
        }

        // Producer side without waiting: false (and nothing stored) when full.
        bool tryPush(const T& v)
        {
            const uint64_t w = m_writeOwn.load(std::memory_order_relaxed);
            if (!hasRoom(w))
                return false;
            m_data[w & (N - 1)] = v;
            publishWrite(w + 1);
            notify();
            return true;
        }

        // Discards the oldest entry. Only while the consumer is known not to
        // run (a board that steps its DSPs and its bus in turn).
        void dropFront()
        {
            if (empty())
                return;
            publishRead(m_readOwn.load(std::memory_order_relaxed) + 1);
            notifyProducer();
        }

        // Empties the ring and takes back release(), for a DSP that starts
        // again; only while neither side runs.
        void restart()
        {
            std::lock_guard lock(m_mutex);
            m_released.store(false, std::memory_order_relaxed);
            const uint64_t w = m_write.load(std::memory_order_relaxed);
            m_readOwn.store(w, std::memory_order_relaxed);
            m_writeSeen.store(w, std::memory_order_relaxed);
            m_read.store(w, std::memory_order_release);
        }

        void release()
        {
            {
                std::lock_guard lock(m_mutex);
                m_released.store(true, std::memory_order_relaxed);
            }
            m_cv.notify_all();
        }
        // Whether release() ended the waits (until the next restart).
        bool released() const { return m_released.load(std::memory_order_relaxed); }

    private:
        // How long a consumer that spins waits before it sleeps: a few frames
        // of the fastest DSP chain, far below a host block.
        static constexpr std::chrono::microseconds SpinTime{20};
        // How often a spinning consumer looks at the producer's index, and
        // the pauses between its looks at the clock.
        static constexpr std::chrono::microseconds LookInterval{10};
        // After a wait that slept, the next one's first look after it began;
        // each next look comes twice as long after, up to LookInterval.
        static constexpr std::chrono::nanoseconds FirstLook{625};
        static constexpr uint32_t LookPauses = 8;

        // Consumer side: asks for entry r's cache lines for reading when the
        // producer was already seen to have filled it, so that they come
        // over from the producer's core while the consumer works on the
        // entry before it. An entry not yet seen filled is left alone (the
        // producer would have to take its lines back).
        void readAhead(uint64_t r)
        {
            if (m_writeSeen.load(std::memory_order_relaxed) <= r)
                return;
            const char* p = reinterpret_cast<const char*>(&m_data[r & (N - 1)]);
            __builtin_prefetch(p, 0, 3);
            if constexpr (sizeof(T) > 64)
            {
                __builtin_prefetch(p + 32, 0, 3);
                __builtin_prefetch(p + sizeof(T) - 1, 0, 3);
            }
        }

        // Asks for the next entry's cache lines (its head and its last
        // bytes, where a frame keeps its count) for writing while the
        // consumer is still far from it: the consumer read that entry a ring
        // ago, so without this each push's full barrier waits for those
        // lines to come back from the consumer's core.
        static void claim(const T& entry)
        {
            const char* p = reinterpret_cast<const char*>(&entry);
#if defined(__x86_64__) || defined(__i386__)
            asm volatile("prefetchw %0" : : "m"(*p));
            if constexpr (sizeof(T) > 64)
            {
                asm volatile("prefetchw %0" : : "m"(*(p + 32)));
                asm volatile("prefetchw %0" : : "m"(*(p + sizeof(T) - 1)));
            }
#elif defined(__GNUC__)
            __builtin_prefetch(p, 1, 3);
            if constexpr (sizeof(T) > 64)
            {
                __builtin_prefetch(p + 32, 1, 3);
                __builtin_prefetch(p + sizeof(T) - 1, 1, 3);
            }
#else
            (void)p;
#endif
        }

        static void relax()
        {
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#elif defined(__aarch64__)
            asm volatile("yield");
#endif
        }

        // Each side reads the other's index only when the last one it saw
        // leaves it no room or no entry, so that the index's cache line does
        // not move between the cores at every entry. What a side saw is never
        // ahead of the other's index (both only grow), so it can only make
        // the ring look fuller or emptier than it is, never the other way.
        bool hasRoom(uint64_t w)
        {
            const size_t hold = m_holdAt.load(std::memory_order_relaxed);
            if (w - m_readSeen.load(std::memory_order_relaxed) < hold)
                return true;
            const uint64_t r = m_read.load(std::memory_order_acquire);
            m_readSeen.store(r, std::memory_order_relaxed);
            const uint64_t n = w - r;
            if (n < hold)
                return true;
            if (n >= N)
                return false;
            // past the hold size only for a consumer that waits for more
            const size_t wants = m_consumerWants.load(std::memory_order_seq_cst);
            return wants != 0 && n < wants;
        }
        bool hasEntry(uint64_t r)
        {
            if (m_writeSeen.load(std::memory_order_relaxed) > r)
                return true;
            const uint64_t w = m_write.load(std::memory_order_acquire);
            m_writeSeen.store(w, std::memory_order_relaxed);
            return w > r;
        }

        // The consumer's wait for n entries: true once the ring holds them,
        // false when it was released first.
        bool waitForEntries(size_t n)
        {
            auto ready = [&] { return size() >= n; };
            if (m_consumerSpins)
            {
                // It looks at the producer's index every ten microseconds,
                // not at every entry: a producer that writes an entry every
                // microsecond or so (a DSP of a chain) then finds the line
                // of its index still its own at most entries, where a look
                // after each entry took the line from it each time, its
                // stores waiting meanwhile (about a tenth of its time). The
                // consumer, faster than its producer or it would not wait,
                // then takes the few entries it finds at once.
                // Where its last wait slept (its producer stopped, or
                // starts again), it looks soon after it starts, though, and
                // then less and less often up to that interval: the first
                // entry of a producer going again is taken within a
                // microsecond or so, not a whole interval later (in a chain,
                // an interval at each hop). While the producer keeps on, each
                // wait looks at the interval alone, as the producer's line
                // is taken at few entries then.
                if (ready())
                    return true;
                const auto start = std::chrono::steady_clock::now();
                const auto spinUntil = start + SpinTime;
                std::chrono::nanoseconds interval = m_lookSoon ? FirstLook : LookInterval;
                m_lookSoon = false;
                for (auto nextLook = start + interval;;)
                {
                    for (uint32_t k = 0; k < LookPauses; ++k)
                        relax();
                    const auto now = std::chrono::steady_clock::now();
                    if (now < nextLook)
                        continue;
                    if (ready())
                        return true;
                    if (m_released.load(std::memory_order_relaxed))
                        return false;
                    if (now >= spinUntil)
                        break;
                    interval = std::min<std::chrono::nanoseconds>(interval * 2, LookInterval);
                    nextLook = now + interval;
                }
            }
            // The size waited for is what tells the producer that the
            // consumer sleeps: stored before the size is tested again, while
            // the producer moves its index before it reads it (both full
            // barriers, one total order). Either the producer sees it and, at
            // the entry that makes n, wakes the consumer under the lock, or
            // the consumer sees that entry and does not sleep. One value for
            // both, so the producer never pairs a sleeper with another wait's
            // size.
            m_lookSoon = true;
            m_consumerWants.exchange(n, std::memory_order_seq_cst);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            if (m_lightPublish)
                processFence();
            // A producer asleep on a ring that was full waits for it to drain
            // to its resume size, which this consumer, waiting for more than
            // is there, will not do: it goes on now (it tests this wait in
            // its own condition, so it cannot fall asleep past it either).
            if (m_producerSleeps.load(std::memory_order_seq_cst))
                wake();
            bool ok;
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [&] { return ready() || m_released.load(std::memory_order_relaxed); });
                ok = ready();
            }
            m_consumerWants.store(0, std::memory_order_relaxed);
            return ok;
        }

        // The producer's sleep on a full ring, until it is down to the resume
        // size or the consumer waits for more entries than it holds; false
        // when the ring was released first. The same handshake as the
        // consumer's, with its own flag.
        bool sleepProducer()
        {
            auto ready = [&] {
                const size_t n = size();
                if (n <= std::min(m_resumeAt, m_holdAt.load(std::memory_order_seq_cst) - 1))
                    return true;
                const size_t wants = m_consumerWants.load(std::memory_order_seq_cst);
                return wants != 0 && n < wants;
            };
            m_producerSleeps.exchange(true, std::memory_order_seq_cst);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            if (m_lightPublish)
                processFence();
            bool ok;
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [&] { return ready() || m_released.load(std::memory_order_relaxed); });
                ok = ready();
            }
            m_producerSleeps.store(false, std::memory_order_relaxed);
            return ok;
        }

        // An index update as a full barrier (an exchange is cheaper than a
        // store and a fence), so that the other side's flag read after it is
        // not read before it; or, on a ring whose sleeping side fences both
        // threads, a plain store that the compiler keeps ahead of that read
        // (the sleeper's process-wide fence then orders the two: either this
        // side's read sees the flag or the sleeper's test sees the index).
        void publish(std::atomic<uint64_t>& index, uint64_t v)
        {
            if (m_lightPublish)
            {
                index.store(v, std::memory_order_release);
                std::atomic_signal_fence(std::memory_order_seq_cst);
            }
            else
                index.exchange(v, std::memory_order_seq_cst);
        }
        void publishWrite(uint64_t w)
        {
            m_writeOwn.store(w, std::memory_order_relaxed);
            publish(m_write, w);
        }
        void publishRead(uint64_t r)
        {
            m_readOwn.store(r, std::memory_order_relaxed);
            publish(m_read, r);
        }

        // After the producer's update: wakes a sleeping consumer once the ring
        // holds the entries it waits for, not at every entry. The producer
        // adds one entry at a time and the sleeping consumer takes none, so
        // the size reaches that count at one of these updates; the read index
        // seen with the size waited for is the one the consumer left, so the
        // size worked out here is exact.
        void notify()
        {
            const size_t wants = m_consumerWants.load(std::memory_order_seq_cst);
            if (wants == 0 || size() < wants)
                return;
            wake();
        }

        // After the consumer's update: wakes a producer that sleeps on a full
        // ring once it is down to the resume size. The consumer takes one entry
        // at a time, so the size passes through it at one of its updates.
        void notifyProducer()
        {
            if (!m_producerSleeps.load(std::memory_order_seq_cst) ||
                size() > std::min(m_resumeAt, m_holdAt.load(std::memory_order_relaxed) - 1))
                return;
            wake();
        }

        void wake()
        {
            // Taking the lock orders the update against a sleeper that just tested the condition.
            {
                std::lock_guard lock(m_mutex);
            }
            m_cv.notify_all();
        }

        // Zeroed storage for entries that may start as zero bytes (objects
        // of such a type begin their lives in it, being aggregates or
        // trivial), else N entries built as T{}. A large one is mapped
        // from the system on its own, as the allocator would clear (and so
        // touch) memory it reuses.
        static constexpr bool ZeroPages = RingZeroIsDefault<T>::value && std::is_trivially_copyable_v<T> &&
                                          std::is_trivially_destructible_v<T> &&
                                          (std::is_aggregate_v<T> || std::is_trivially_default_constructible_v<T>);
        static constexpr size_t Bytes = N * sizeof(T);
#if defined(__unix__) || defined(__APPLE__)
        static constexpr bool Mapped = ZeroPages && Bytes >= (size_t(1) << 20);
#else
        static constexpr bool Mapped = false;
#endif
        struct Free
        {
            void operator()(T* p) const
            {
                if constexpr (Mapped)
                    munmap(p, Bytes);
                else if constexpr (ZeroPages)
                    std::free(p);
                else
                    delete[] p;
            }
        };
        static T* allocate()
        {
            static_assert(alignof(T) <= alignof(std::max_align_t));
            if constexpr (Mapped)
            {
                void* p = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                if (p == MAP_FAILED)
                    throw std::bad_alloc();
                return static_cast<T*>(p);
            }
            else if constexpr (ZeroPages)
            {
                void* p = std::calloc(N, sizeof(T));
                if (!p)
                    throw std::bad_alloc();
                return static_cast<T*>(p);
            }
            else
                return new T[N]();
        }
        std::unique_ptr<T[], Free> m_data{allocate()};
        size_t m_resumeAt = N - 1;
        std::atomic<size_t> m_holdAt{N};
        bool m_consumerSpins = false;
        bool m_lightPublish = false;
        // Each side's index on a line of its own, which the other side reads;
        // beside it on another line the side's own copy of it with the other
        // side's index as it last saw it, which only that side reads, so
        // that a side polling the other's index does not take from it the
        // line it works from at every entry.
        alignas(64) std::atomic<uint64_t> m_write{0};
        alignas(64) std::atomic<uint64_t> m_writeOwn{0};
        std::atomic<uint64_t> m_readSeen{0};
        alignas(64) std::atomic<uint64_t> m_read{0};
        alignas(64) std::atomic<uint64_t> m_readOwn{0};
        std::atomic<uint64_t> m_writeSeen{0};
        // The consumer's: its next spin looks soon (its last wait slept).
        bool m_lookSoon = true;
        // 0, or the entries a sleeping consumer waits for
        alignas(64) std::atomic<size_t> m_consumerWants{0};
        std::atomic<bool> m_producerSleeps{false};
        std::atomic<bool> m_released{false};
        std::mutex m_mutex;
        std::condition_variable m_cv;
    };
}
