#include "dsp56300/thread_tools.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "dsp56300/logging.h"
#include "platform/threads/thread_policy.hpp"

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

    namespace
    {
        // The quality-of-service value of each class, -2 to 2.
        constexpr uint32_t QosClasses[5] = {0x09, 0x11, 0x15, 0x19, 0x21};

        std::string microseconds(double us)
        {
            char buf[32];
            std::snprintf(buf, sizeof(buf), "%.2f", us);
            return buf;
        }
    }

    bool setCurrentThreadPriority(ThreadPriority p)
    {
        // No class outside -2 to 2: the thread keeps what it has.
        if (int(p) < int(ThreadPriority::Lowest) || int(p) > int(ThreadPriority::Highest))
            return false;
        const uint32_t qos = QosClasses[int(p) + 2];
        // the highest class is the default's niceness, with real time on top
        const int niceClass = p == ThreadPriority::Highest ? 0 : int(p);
        errno = 0;
        const bool classSet = platform::threads::set_current_thread_priority(niceClass);
        if (!classSet)
        {
            const int err = errno;
            char hex[8];
            std::snprintf(hex, sizeof(hex), "0x%02x", qos);
            DSP56K_LOG(std::string("Failed to set thread QOS class to ") + hex + ": " + std::strerror(err));
        }
        if (p != ThreadPriority::Highest)
            return classSet;
        const bool realtime = setCurrentThreadRealtimeParameters(0, 0);
        return classSet || realtime;
    }

    bool setCurrentThreadRealtimeParameters(int32_t sampleRate, int32_t blockSize)
    {
        const auto budget = platform::threads::realtime_parameters(sampleRate, blockSize);
        int error = 0;
        if (!platform::threads::set_current_thread_realtime(sampleRate, blockSize, &error))
        {
            DSP56K_LOG("Failed to set thread realtime parameters, error code " + std::to_string(error));
            return false;
        }
        DSP56K_LOG("Set thread realtime parameters: period=" + microseconds(budget.periodic ? budget.period_us : 0.0) +
                   " us, computation=" + microseconds(budget.computation_us) + " us, constraint=" +
                   microseconds(budget.constraint_us) + " us");
        return true;
    }

    uint32_t getCurrentThreadPriorityRaw()
    {
        int policy = SCHED_OTHER;
        sched_param sp{};
        if (pthread_getschedparam(pthread_self(), &policy, &sp) == 0 && (policy == SCHED_FIFO || policy == SCHED_RR))
            return QosClasses[4];
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
        if (nice >= 10)
            return QosClasses[0];
        if (nice >= 5)
            return QosClasses[1];
        if (nice <= -5)
            return QosClasses[3];
        return QosClasses[2];
    }

    void setCurrentThreadPriorityRaw(uint32_t qosClass)
    {
        if (qosClass == 0)
            return;
        for (int i = 0; i < 5; ++i)
            if (QosClasses[i] == qosClass)
            {
                setCurrentThreadPriority(ThreadPriority(i - 2));
                return;
            }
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

    void AudioWorkgroup::set(uint64_t workgroup, int32_t sampleRate, int32_t blockSize)
    {
        // (one mutex in the record keeps concurrent announcements in order)
        static std::mutex s_mutex;
        std::lock_guard lock(s_mutex);
        const uint32_t before = platform::threads::workgroup_generation();
        platform::threads::set_workgroup({workgroup, sampleRate, blockSize});
        if (platform::threads::workgroup_generation() != before)
            s_generation.fetch_add(1, std::memory_order_acq_rel);
    }

    AudioWorkgroup::AudioWorkgroup(bool applyRealtime)
        : m_realtime(applyRealtime), m_generation(s_generation.load(std::memory_order_acquire))
    {
    }

    AudioWorkgroup::~AudioWorkgroup() { leave(); }

    void AudioWorkgroup::rejoinIfChanged()
    {
        const uint32_t g = s_generation.load(std::memory_order_acquire);
        if (g != m_generation)
            rejoin(g);
    }

    void AudioWorkgroup::rejoin(uint32_t generation)
    {
        m_generation = generation;
        if (!m_realtime)
            return;
        const platform::threads::Workgroup wg = platform::threads::current_workgroup();
        if (wg.id == 0)
        {
            leave();
            return;
        }
        if (wg.id == m_workgroup)
        {
            if (wg.sample_rate != m_sampleRate || wg.block_size != m_blockSize)
            {
                m_sampleRate = wg.sample_rate;
                m_blockSize = wg.block_size;
                setCurrentThreadRealtimeParameters(m_sampleRate, m_blockSize);
            }
            return;
        }
        leave();
        // Linux has nothing to join: the membership is the stream's budget.
        m_workgroup = wg.id;
        m_sampleRate = wg.sample_rate;
        m_blockSize = wg.block_size;
        setCurrentThreadRealtimeParameters(m_sampleRate, m_blockSize);
        DSP56K_LOG("Joined the audio workgroup of the host, " + std::to_string(m_blockSize) + " frames at " +
                   std::to_string(m_sampleRate) + " Hz");
    }

    void AudioWorkgroup::leave()
    {
        if (m_workgroup == 0)
            return;
        m_workgroup = 0;
        m_sampleRate = m_blockSize = 0;
        setCurrentThreadRealtimeParameters(0, 0);
        DSP56K_LOG("Left the audio workgroup of the host");
    }
}
