// Names, priority classes and real-time scheduling of the calling thread, and a
// process-wide record of the host's audio workgroup that real-time worker
// threads follow. Linux has no quality-of-service classes, time-constraint
// policy or audio workgroups: priority classes map to nice values, real time
// to SCHED_FIFO where the process may use it (otherwise the thread silently
// keeps normal scheduling), and the workgroup is the host's audio stream as it
// last announced itself.
// Thread rule: any thread; the workgroup record is behind a mutex (its
// generation an atomic), and a `WorkgroupMember` belongs to its own thread.
#pragma once

#include <cstdint>
#include <string>

namespace platform::threads {

// Sets the calling thread's name (at most 15 characters are kept).
bool set_current_thread_name(const std::string& name);

// Priority class from -2 (lowest) to 2 (highest, with real-time scheduling).
// False for a value outside that range or when the system refused.
bool set_current_thread_priority(int priority);

// The scheduling budget for audio of the given rate and block size, in
// microseconds. A rate or block size that is not positive gives the defaults
// (a period of 2048 samples at 44.1 kHz, not periodic).
struct RealtimeParameters {
    double period_us = 0.0;
    double computation_us = 0.0;
    double constraint_us = 0.0;
    bool periodic = false;
};
RealtimeParameters realtime_parameters(int sample_rate, int block_size);

// Asks for real-time scheduling of the calling thread. True when granted;
// otherwise the system's error code goes to *error when it is given.
bool set_current_thread_realtime(int sample_rate, int block_size, int* error = nullptr);

// The host's audio workgroup: an id (0 for none), its rate and block size, and
// a generation counter that changes whenever any of them changes.
struct Workgroup {
    uint64_t id = 0;
    int sample_rate = 0;
    int block_size = 0;
};
void set_workgroup(const Workgroup& wg);
// Clears the record (no workgroup) when it still holds workgroup `id`: a
// stream that stopped withdraws its announcement, not a newer stream's.
void release_workgroup(uint64_t id);
Workgroup current_workgroup();
uint32_t workgroup_generation();

// One thread's membership in the host's workgroup. A member with real time
// applied takes the stream's rate and block size for its real-time budget
// through `apply` (set_current_thread_realtime when none is given) and goes
// back to the default budget when it leaves. Build it on its own thread: it
// joins the workgroup as it is at once, and follows it from then on.
class WorkgroupMember {
public:
    using Apply = bool (*)(int sample_rate, int block_size);
    // What a rejoin did: nothing, joined a workgroup (from none or from
    // another one), took a new format of the same workgroup, or left.
    enum class Change { none, joined, changed, left };

    explicit WorkgroupMember(bool apply_realtime, Apply apply = nullptr);
    ~WorkgroupMember() { leave(); }
    WorkgroupMember(const WorkgroupMember&) = delete;
    WorkgroupMember& operator=(const WorkgroupMember&) = delete;

    // Follows the workgroup as it is now; called when the generation changed.
    Change rejoin(uint32_t generation);
    // rejoin() when the generation differs from the one seen last.
    Change rejoin_if_changed();
    // Back to the default budget; true when it was a member.
    bool leave();

    uint32_t generation_seen() const { return generation_; }
    const Workgroup& joined() const { return joined_; }

private:
    bool apply_realtime_;
    Apply apply_;
    uint32_t generation_ = 0;
    Workgroup joined_{};
};

}  // namespace platform::threads
