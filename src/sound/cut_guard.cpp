#include "sound/cut_guard.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>

namespace import {

namespace {

// One guarded range. `seq` is odd while a writer changes the range, so a
// reader (the handler) that sees it unchanged around its reads saw a whole
// range; `end` 0 is a free slot.
struct GuardSlot {
    std::atomic<bool> taken{false};  // held by the writer that filled it
    std::atomic<std::uint64_t> seq{0};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> changed{false};
};

constexpr std::size_t kGuardSlots = 4096;
GuardSlot g_guard_slots[kGuardSlots];
std::atomic<std::uint64_t> g_guard_cuts{0};
std::uintptr_t g_guard_page = 4096;
struct sigaction g_guard_previous {};
std::once_flag g_guard_once;
bool g_guard_installed = false;

// The range the slot holds, read whole; {0, 0} while it is being changed or is free.
std::pair<std::uintptr_t, std::uintptr_t> guarded_range(const GuardSlot& s) {
    const std::uint64_t before = s.seq.load(std::memory_order_acquire);
    if (before & 1) return {0, 0};
    const std::uintptr_t b = s.begin.load(std::memory_order_relaxed);
    const std::uintptr_t e = s.end.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (s.seq.load(std::memory_order_relaxed) != before) return {0, 0};
    return {b, e};
}

// What would have happened without the guard.
void pass_on_bus(int sig, siginfo_t* info, void* context) {
    const struct sigaction& old = g_guard_previous;
    const bool sent = info->si_code <= 0;  // by kill() or the like, not by a fault
    if ((old.sa_flags & SA_SIGINFO) && old.sa_sigaction) {
        old.sa_sigaction(sig, info, context);
        return;
    }
    if (old.sa_handler == SIG_IGN && sent) return;
    if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN && old.sa_handler) {
        old.sa_handler(sig);
        return;
    }
    // The default action: a fault happens again on return and ends the
    // program as it would have; a sent signal is sent again.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    if (sent) ::raise(sig);
}

void on_bus(int sig, siginfo_t* info, void* context) {
    if (info && info->si_code > 0) {
        const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
        for (GuardSlot& s : g_guard_slots) {
            const auto [b, e] = guarded_range(s);
            if (at < b || at >= e) continue;
            // A file only loses pages from its end, so every page from the
            // faulting one on is gone too: zeros take the rest of the range
            // at once (one change of the mapping, however much is read).
            const std::uintptr_t page = at & ~(g_guard_page - 1);
            const int saved = errno;  // the interrupted code's
            const bool mapped = ::mmap(reinterpret_cast<void*>(page), e - page, PROT_READ,
                                       MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED;
            errno = saved;
            if (!mapped) break;
            s.changed.store(true, std::memory_order_relaxed);
            g_guard_cuts.fetch_add(1, std::memory_order_release);
            return;
        }
    }
    pass_on_bus(sig, info, context);
}

void install_bus_guard() {
    g_guard_page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction sa {};
    sa.sa_sigaction = on_bus;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    g_guard_installed = ::sigaction(SIGBUS, &sa, &g_guard_previous) == 0;
}

}  // namespace

bool guard_range(const void* begin, std::size_t bytes) {
    std::call_once(g_guard_once, install_bus_guard);
    if (!g_guard_installed || !begin || bytes == 0) return false;
    const auto b = reinterpret_cast<std::uintptr_t>(begin);
    for (GuardSlot& s : g_guard_slots) {
        bool free = false;
        if (!s.taken.compare_exchange_strong(free, true, std::memory_order_acquire)) continue;
        s.seq.fetch_add(1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        s.begin.store(b, std::memory_order_relaxed);
        s.end.store(b + bytes, std::memory_order_relaxed);
        s.changed.store(false, std::memory_order_relaxed);
        s.seq.fetch_add(1, std::memory_order_release);
        return true;
    }
    return false;
}

void release_range(const void* begin) {
    const auto b = reinterpret_cast<std::uintptr_t>(begin);
    for (GuardSlot& s : g_guard_slots) {
        if (!s.taken.load(std::memory_order_acquire) || s.begin.load(std::memory_order_relaxed) != b ||
            s.end.load(std::memory_order_relaxed) == 0)
            continue;
        s.seq.fetch_add(1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        s.end.store(0, std::memory_order_relaxed);
        s.begin.store(0, std::memory_order_relaxed);
        s.seq.fetch_add(1, std::memory_order_release);
        s.taken.store(false, std::memory_order_release);
        return;
    }
}

bool changed_on_disk(const void* p) {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    for (const GuardSlot& s : g_guard_slots) {
        const auto [b, e] = guarded_range(s);
        if (at >= b && at < e) return s.changed.load(std::memory_order_relaxed);
    }
    return false;
}

std::uint64_t cut_count() { return g_guard_cuts.load(std::memory_order_acquire); }

}  // namespace import
