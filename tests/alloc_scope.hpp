// The counters of alloc_counter.hpp and their scope, for a test source of a
// program whose counting operators are defined in another source file.
// Thread rule: the counters are each thread's own; a scope counts the
// thread it lives on.
#pragma once

#include <cstddef>

namespace alloc_counter {
inline thread_local bool counting = false;
inline thread_local bool inside = false;  // within an allocation already counted
inline thread_local std::size_t allocations = 0;
inline thread_local std::size_t frees = 0;
inline thread_local std::size_t locks = 0;
inline thread_local std::size_t statics = 0;

// Counts this thread's allocations, frees and blocking locks while it lives,
// and (in a program built with TDL_STATIC_WRAP) the function-local statics
// it builds on their first use.
struct Scope {
    Scope() {
        allocations = 0;
        frees = 0;
        locks = 0;
        statics = 0;
        counting = true;
    }
    ~Scope() { counting = false; }
    std::size_t allocs() const { return allocations; }
    std::size_t freed() const { return frees; }
    std::size_t blocking_locks() const { return locks; }
    std::size_t first_statics() const { return statics; }
};

}  // namespace alloc_counter
