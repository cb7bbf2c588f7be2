/*
 * Sets the calling thread's name and scheduling, and shares one process-wide workgroup (id, sample
 * rate, block size) among threads. Setting or releasing the workgroup changes it under a mutex and
 * raises an atomic generation. A WorkgroupMember compares that number with the one it last saw,
 * and on a difference copies the workgroup and runs its apply function with the new rate and block
 * size. The scheduling calls act on the calling thread, so a member has to be used on the thread
 * it stands for.
 */
#include "platform/threads/thread_policy.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace platform::threads {

bool set_current_thread_name(const std::string& name) {
    // Linux allows 16 bytes with the terminating null; a longer name would make pthread_setname_np
    // fail instead of being cut.
    const std::string shortName = name.substr(0, 15);
    return pthread_setname_np(pthread_self(), shortName.c_str()) == 0;
}

namespace {

bool set_normal_scheduling(int nice_value) {
    sched_param p{};
    p.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &p);
    // On Linux a nice value belongs to a thread, so the kernel thread id confines the change to
    // this one.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    return setpriority(PRIO_PROCESS, tid, nice_value) == 0;
}

}  // namespace

bool set_current_thread_priority(int priority) {
    switch (priority) {
        case -2: return set_normal_scheduling(10);
        case -1: return set_normal_scheduling(5);
        case 0: return set_normal_scheduling(0);
        case 1: return set_normal_scheduling(-5);
        // Real-time scheduling is often refused for lack of privilege; the thread then runs at
        // nice 0.
        case 2: return set_current_thread_realtime(0, 0) || set_normal_scheduling(0);
        default: return false;
    }
}

RealtimeParameters realtime_parameters(int sample_rate, int block_size) {
    RealtimeParameters r;
    if (sample_rate <= 0 || block_size <= 0) {
        r.period_us = 2048.0 * 1'000'000.0 / 44'100.0;
        r.periodic = false;
    } else {
        r.period_us = static_cast<double>(block_size) * 1'000'000.0 / static_cast<double>(sample_rate);
        r.periodic = true;
    }
    r.computation_us = std::clamp(r.period_us / 2.0, 250.0, 25'000.0);
    // 16 frames at 48000 Hz give a period of 333.3 us: computation is raised to 250, and the
    // constraint becomes 500 to stay 250 above it.
    r.constraint_us = std::max(std::min(r.period_us, 50'000.0), r.computation_us + 250.0);
    return r;
}

bool set_current_thread_realtime(int sample_rate, int block_size, int* error) {
    // The budget has no Linux counterpart under SCHED_FIFO; a fixed priority in
    // the lower half of the range leaves room for the host's own audio thread.
    (void)realtime_parameters(sample_rate, block_size);
    const int lo = sched_get_priority_min(SCHED_FIFO);
    const int hi = sched_get_priority_max(SCHED_FIFO);
    sched_param p{};
    // With Linux's usual range of 1 to 99 this gives 1 + 98 / 4 = 25.
    p.sched_priority = std::clamp(lo + (hi - lo) / 4, lo, hi);
    const int result = pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);
    if (result != 0 && error) *error = result;
    return result == 0;
}

namespace {

std::mutex& workgroup_mutex() {
    static std::mutex m;
    return m;
}
Workgroup g_workgroup;
std::atomic<uint32_t> g_generation{0};

}  // namespace

void set_workgroup(const Workgroup& wg) {
    std::lock_guard lock(workgroup_mutex());
    if (wg.id == g_workgroup.id && wg.sample_rate == g_workgroup.sample_rate && wg.block_size == g_workgroup.block_size)
        return;
    g_workgroup = wg;
    // Raised after the write and under the lock, so a thread that sees the new number then reads
    // this workgroup or a later one.
    g_generation.fetch_add(1);
}

void release_workgroup(uint64_t id) {
    std::lock_guard lock(workgroup_mutex());
    // A late release by a former owner leaves its successor's workgroup in place.
    if (id == 0 || g_workgroup.id != id) return;
    g_workgroup = {};
    g_generation.fetch_add(1);
}

Workgroup current_workgroup() {
    std::lock_guard lock(workgroup_mutex());
    return g_workgroup;
}

uint32_t workgroup_generation() { return g_generation.load(); }

namespace {

bool apply_realtime_budget(int sample_rate, int block_size) {
    return set_current_thread_realtime(sample_rate, block_size);
}

}  // namespace

WorkgroupMember::WorkgroupMember(bool apply_realtime, Apply apply)
    : apply_realtime_(apply_realtime), apply_(apply ? apply : &apply_realtime_budget) {
    // A thread started while the host's stream runs takes its budget now.
    rejoin(workgroup_generation());
}

WorkgroupMember::Change WorkgroupMember::rejoin(uint32_t generation) {
    // Stored before the workgroup is read: a change in between leaves an older number here, so the
    // next check runs again rather than missing it.
    generation_ = generation;
    if (!apply_realtime_) return Change::none;
    const Workgroup wg = current_workgroup();
    if (wg.id == 0) return leave() ? Change::left : Change::none;
    if (wg.id == joined_.id && wg.sample_rate == joined_.sample_rate && wg.block_size == joined_.block_size)
        return Change::none;
    // Must be compared before joined_ is overwritten.
    const bool same = wg.id == joined_.id;
    joined_ = wg;
    apply_(wg.sample_rate, wg.block_size);
    return same ? Change::changed : Change::joined;
}

WorkgroupMember::Change WorkgroupMember::rejoin_if_changed() {
    const uint32_t g = workgroup_generation();
    // Without a change this costs one atomic load and no lock.
    return g != generation_ ? rejoin(g) : Change::none;
}

bool WorkgroupMember::leave() {
    if (joined_.id == 0) return false;
    joined_ = {};
    if (apply_realtime_) apply_(0, 0);
    return true;
}

}  // namespace platform::threads
