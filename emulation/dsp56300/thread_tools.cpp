/*
 * Wraps the Linux thread, scheduling and futex calls for emulation threads and ties a thread's
 * real-time budget to the host's audio stream. Priorities pass through setCurrentThreadPriority,
 * which tries real time for the highest class and otherwise hands a class number to the platform
 * layer. AudioWorkgroup holds a platform member object, gives it a callback that sets the budget,
 * and logs what changed. The scheduling calls act on the calling thread, so a workgroup object
 * must be built, followed and left on the thread it serves.
 */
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
    void setCurrentThreadName(const std::string& name)
    {
        // A name of more than 15 bytes plus the terminator would be refused with ERANGE and the
        // old name would stay, hence the cut.
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    }

    std::string getCurrentThreadName()
    {
        // Zero-filled, so a failed call returns an empty string.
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
        // Shifts -2 to 2 onto index 0 to 4: High (1) reads entry 3, 0x19. The range check above
        // keeps the index inside the table.
        const uint32_t qos = QosClasses[int(p) + 2];
        // The highest class is real time; only when that is refused does it
        // fall back to the default's niceness. (Resetting the niceness first
        // would fail for a thread at a higher nice value without the right to
        // lower it, and log a refusal although real time was then granted.)
        if (p == ThreadPriority::Highest && setCurrentThreadRealtimeParameters(0, 0))
            return true;
        const int niceClass = p == ThreadPriority::Highest ? 0 : int(p);
        // Cleared so that an error left by the refused real-time request is not logged as this
        // call's.
        errno = 0;
        const bool classSet = platform::threads::set_current_thread_priority(niceClass);
        if (!classSet)
        {
            // Saved before the formatting and string building below, which may change errno.
            const int err = errno;
            char hex[8];
            std::snprintf(hex, sizeof(hex), "0x%02x", qos);
            DSP56K_LOG(std::string("Failed to set thread QOS class to ") + hex + ": " + std::strerror(err));
        }
        return classSet;
    }

    bool setCurrentThreadRealtimeParameters(int32_t sampleRate, int32_t blockSize)
    {
        // Worked out here just for the log line; the call below gets the rate and block size, not
        // this budget.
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

    // Works back from the scheduler's state to a class value: a real-time policy comes first, then
    // the nice value by threshold, so 7 reads as 0x11 and 3 as 0x15. A highest class that fell
    // back to nice 0 therefore reads as the default, 0x15.
    uint32_t getCurrentThreadPriorityRaw()
    {
        int policy = SCHED_OTHER;
        sched_param sp{};
        if (pthread_getschedparam(pthread_self(), &policy, &sp) == 0 && (policy == SCHED_FIFO || policy == SCHED_RR))
            return QosClasses[4];
        errno = 0;
        // Linux keeps nice values per thread, so the thread id is passed. A failure returns -1,
        // which falls through to the default class.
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
        // A value that is not in the table matches nothing and leaves the thread as it is; 0x19 is
        // found at index 3 and becomes class 1.
        for (int i = 0; i < 5; ++i)
            if (QosClasses[i] == qosClass)
            {
                setCurrentThreadPriority(ThreadPriority(i - 2));
                return;
            }
    }

    void waitOnAddress(std::atomic<uint32_t>& addr, uint32_t expected)
    {
        // The kernel compares the word with expected before it sleeps and returns at once when
        // they differ, so a change made just before the call is not slept through. The private
        // form works within one process.
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&addr), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
    }

    void waitOnAddress(std::atomic<uint32_t>& addr, uint32_t expected, std::chrono::nanoseconds timeout)
    {
        // FUTEX_WAIT's relative time-out runs on CLOCK_MONOTONIC.
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(timeout);
        // tv_nsec must stay below one second, so 1.5 s is split into 1 and 500000000. The caller
        // cannot tell a time-out from a wake-up and has to check its own state.
        timespec ts{};
        ts.tv_sec = time_t(secs.count());
        ts.tv_nsec = long((timeout - secs).count());
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&addr), FUTEX_WAIT_PRIVATE, expected, &ts, nullptr, 0);
    }

    void wakeAddress(std::atomic<uint32_t>& addr, bool all)
    {
        // The caller changes the word before waking; otherwise a woken thread finds the expected
        // value and sleeps again.
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&addr), FUTEX_WAKE_PRIVATE, all ? INT_MAX : 1, nullptr, nullptr, 0);
    }

    void AudioWorkgroup::set(uint64_t workgroup, int32_t sampleRate, int32_t blockSize)
    {
        platform::threads::set_workgroup({workgroup, sampleRate, blockSize});
    }

    uint32_t AudioWorkgroup::currentGeneration() { return platform::threads::workgroup_generation(); }

    namespace
    {
        // The callback given to the workgroup member, so a budget it applies is logged like a
        // direct request.
        bool applyBudget(int sampleRate, int blockSize)
        {
            return setCurrentThreadRealtimeParameters(sampleRate, blockSize);
        }
    }

    AudioWorkgroup::AudioWorkgroup(bool applyRealtime) : m_member(applyRealtime, &applyBudget)
    {
        // the member joined the record as it is while it was built
        logChange(0, m_member.joined().id != 0 ? platform::threads::WorkgroupMember::Change::joined
                                                : platform::threads::WorkgroupMember::Change::none);
    }

    // The comma expression sets the priority before the member is built, so a budget taken from
    // the stream comes after the default one and is not overwritten by it.
    AudioWorkgroup::AudioWorkgroup(ThreadPriority priority)
        : AudioWorkgroup((setCurrentThreadPriority(priority), priority == ThreadPriority::Highest))
    {
    }

    AudioWorkgroup::~AudioWorkgroup() { leave(); }

    void AudioWorkgroup::rejoinIfChanged()
    {
        // Copied before the call, which may replace the joined record; logChange needs the old id
        // to tell a switch from a first join.
        const uint64_t before = m_member.joined().id;
        logChange(before, m_member.rejoin_if_changed());
    }

    void AudioWorkgroup::rejoin(uint32_t generation)
    {
        const uint64_t before = m_member.joined().id;
        logChange(before, m_member.rejoin(generation));
    }

    void AudioWorkgroup::leave()
    {
        if (m_member.leave())
            DSP56K_LOG("Left the audio workgroup of the host");
    }

    // Going from workgroup 5 to 7 logs leaving and then joining, from 0 to 7 just joining. A
    // change of none logs nothing.
    void AudioWorkgroup::logChange(uint64_t before, platform::threads::WorkgroupMember::Change change)
    {
        using Change = platform::threads::WorkgroupMember::Change;
        if (change == Change::left || (change == Change::joined && before != 0))
            DSP56K_LOG("Left the audio workgroup of the host");
        if (change == Change::joined)
        {
            const auto& wg = m_member.joined();
            DSP56K_LOG("Joined the audio workgroup of the host, " + std::to_string(wg.block_size) + " frames at " +
                       std::to_string(wg.sample_rate) + " Hz");
        }
    }
}
