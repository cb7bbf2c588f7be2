// Counting allocator for tests that prove a path allocates and frees
// nothing. Replaces the global operator new and delete: include it in
// exactly one source file of a test program. Only allocations made on a
// thread inside an `alloc_counter::Scope` are counted.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace alloc_counter {
inline thread_local bool counting = false;
inline thread_local std::size_t allocations = 0;
inline thread_local std::size_t frees = 0;

// Counts this thread's allocations and frees while it lives.
struct Scope {
    Scope() {
        allocations = 0;
        frees = 0;
        counting = true;
    }
    ~Scope() { counting = false; }
    std::size_t allocs() const { return allocations; }
    std::size_t freed() const { return frees; }
};
}  // namespace alloc_counter

// Kept out of line so that the compiler does not pair the malloc inside with
// frees it inlines elsewhere.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
[[gnu::noinline]] void* operator new(std::size_t n) {
    if (alloc_counter::counting) ++alloc_counter::allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
[[gnu::noinline]] void operator delete(void* p) noexcept {
    if (alloc_counter::counting && p) ++alloc_counter::frees;
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
// The non-throwing forms (temporary buffers of stable sorts use them) must
// pair with the same free.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (alloc_counter::counting) ++alloc_counter::allocations;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }
#pragma GCC diagnostic pop
