#include "dsp56300/thread_tools.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace dsp56k
{
    std::atomic<uint32_t> AudioWorkgroup::s_generation{0};

    void setCurrentThreadName(const std::string& name)
    {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    }

    std::string getCurrentThreadName()
    {
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof(buf));
        return buf;
    }

    bool setCurrentThreadPriority(ThreadPriority p)
    {
        // No class outside -2 to 2: the thread keeps what it has.
        if (int(p) < int(ThreadPriority::Lowest) || int(p) > int(ThreadPriority::Highest))
            return false;
        if (p == ThreadPriority::Highest)
        {
            sched_param sp{};
            sp.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
            return pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) == 0;
        }
        // Niceness is per thread on Linux; lowering it needs privileges, raising it does not.
        const int nice = p == ThreadPriority::Lowest ? 10 : p == ThreadPriority::Low ? 5 : p == ThreadPriority::High ? -5 : 0;
        return setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), nice) == 0;
    }

    void waitOnAddress(std::atomic<uint32_t>& addr, uint32_t expected)
    {
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&addr), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
    }

    void waitOnAddress(std::atomic<uint32_t>& addr, uint32_t expected, std::chrono::nanoseconds timeout)
    {
        // FUTEX_WAIT's relative time-out runs on CLOCK_MONOTONIC.
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(timeout);
        timespec ts{};
        ts.tv_sec = time_t(secs.count());
        ts.tv_nsec = long((timeout - secs).count());
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&addr), FUTEX_WAIT_PRIVATE, expected, &ts, nullptr, 0);
    }

    void wakeAddress(std::atomic<uint32_t>& addr, bool all)
    {
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&addr), FUTEX_WAKE_PRIVATE, all ? INT_MAX : 1, nullptr, nullptr, 0);
    }

    AudioWorkgroup::AudioWorkgroup(bool realtime)
        : m_realtime(realtime), m_generation(s_generation.load(std::memory_order_acquire))
    {
        if (m_realtime)
            setCurrentThreadPriority(ThreadPriority::Highest);
    }

    AudioWorkgroup::~AudioWorkgroup() = default;

    void AudioWorkgroup::rejoinIfChanged()
    {
        const uint32_t g = s_generation.load(std::memory_order_acquire);
        if (g == m_generation)
            return;
        m_generation = g;
        if (m_realtime)
            setCurrentThreadPriority(ThreadPriority::Highest);
    }
}
