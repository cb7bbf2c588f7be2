// Counting allocator for tests that prove a path allocates, frees and waits
// for nothing. Replaces the global operator new and delete (plain, array,
// aligned and non-throwing forms): include it in exactly one source file of a
// test program. Only calls made on a thread inside an `alloc_counter::Scope`
// are counted.
//
// A test program built with TDL_ALLOC_WRAP defined, and linked with
// --wrap= for each C function below, counts the C allocation functions
// (malloc, calloc, realloc, posix_memalign, aligned_alloc, memalign) and free
// as well, and counts every blocking lock (pthread_mutex_lock and the
// read and write locks of pthread_rwlock); try-locks never block and are not
// counted. The wrap covers the calls made from the program's own code and
// libraries; calls made inside the C++ runtime are seen as the operator new
// and delete they come from.
//
// A program built with TDL_STATIC_WRAP defined, and linked with
// --wrap=__cxa_guard_acquire, also counts the function-local statics built
// on their first use (a table worked out on the first call): the compiler
// calls the guard only while the static is not yet built, so each first use
// counts once, and later uses never.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#include "alloc_scope.hpp"

namespace alloc_counter {
// Counts one call on `counter` unless it is made from inside another counted
// call (operator new calling malloc is one allocation), and marks the thread
// as inside for as long as it lives.
class Call {
public:
    explicit Call(std::size_t& counter) : was_(inside) {
        if (counting && !inside) ++counter;
        inside = true;
    }
    ~Call() { inside = was_; }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

private:
    bool was_;
};

inline void* aligned(std::size_t n, std::align_val_t al) noexcept {
    std::size_t a = static_cast<std::size_t>(al);
    if (a < sizeof(void*)) a = sizeof(void*);
    void* p = nullptr;
    return posix_memalign(&p, a, n ? n : 1) == 0 ? p : nullptr;
}
}  // namespace alloc_counter

// Kept out of line so that the compiler does not pair the malloc inside with
// frees it inlines elsewhere.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
[[gnu::noinline]] void* operator new(std::size_t n) {
    alloc_counter::Call c(alloc_counter::allocations);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
[[gnu::noinline]] void operator delete(void* p) noexcept {
    if (!p) return;
    alloc_counter::Call c(alloc_counter::frees);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
// The non-throwing forms (temporary buffers of stable sorts use them) must
// pair with the same free.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    alloc_counter::Call c(alloc_counter::allocations);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }
// The aligned forms (types aligned beyond the default).
[[gnu::noinline]] void* operator new(std::size_t n, std::align_val_t al) {
    alloc_counter::Call c(alloc_counter::allocations);
    if (void* p = alloc_counter::aligned(n, al)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t al) { return operator new(n, al); }
void* operator new(std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
    alloc_counter::Call c(alloc_counter::allocations);
    return alloc_counter::aligned(n, al);
}
void* operator new[](std::size_t n, std::align_val_t al, const std::nothrow_t& t) noexcept {
    return operator new(n, al, t);
}
void operator delete(void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

#if defined(TDL_ALLOC_WRAP)
#include <pthread.h>

// The linker sends every call of `name` to __wrap_name; __real_name is the
// function itself.
extern "C" {
void* __real_malloc(std::size_t);
void* __real_calloc(std::size_t, std::size_t);
void* __real_realloc(void*, std::size_t);
void __real_free(void*);
int __real_posix_memalign(void**, std::size_t, std::size_t);
void* __real_aligned_alloc(std::size_t, std::size_t);
void* __real_memalign(std::size_t, std::size_t);
int __real_pthread_mutex_lock(pthread_mutex_t*);
int __real_pthread_rwlock_rdlock(pthread_rwlock_t*);
int __real_pthread_rwlock_wrlock(pthread_rwlock_t*);

void* __wrap_malloc(std::size_t n) {
    alloc_counter::Call c(alloc_counter::allocations);
    return __real_malloc(n);
}
void* __wrap_calloc(std::size_t count, std::size_t n) {
    alloc_counter::Call c(alloc_counter::allocations);
    return __real_calloc(count, n);
}
void* __wrap_realloc(void* p, std::size_t n) {
    alloc_counter::Call c(alloc_counter::allocations);
    return __real_realloc(p, n);
}
void __wrap_free(void* p) {
    if (!p) return;
    alloc_counter::Call c(alloc_counter::frees);
    __real_free(p);
}
int __wrap_posix_memalign(void** p, std::size_t al, std::size_t n) {
    alloc_counter::Call c(alloc_counter::allocations);
    return __real_posix_memalign(p, al, n);
}
void* __wrap_aligned_alloc(std::size_t al, std::size_t n) {
    alloc_counter::Call c(alloc_counter::allocations);
    return __real_aligned_alloc(al, n);
}
void* __wrap_memalign(std::size_t al, std::size_t n) {
    alloc_counter::Call c(alloc_counter::allocations);
    return __real_memalign(al, n);
}
int __wrap_pthread_mutex_lock(pthread_mutex_t* m) {
    alloc_counter::Call c(alloc_counter::locks);
    return __real_pthread_mutex_lock(m);
}
int __wrap_pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    alloc_counter::Call c(alloc_counter::locks);
    return __real_pthread_rwlock_rdlock(l);
}
int __wrap_pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    alloc_counter::Call c(alloc_counter::locks);
    return __real_pthread_rwlock_wrlock(l);
}
}
#endif

#if defined(TDL_STATIC_WRAP)
extern "C" {
int __real___cxa_guard_acquire(long long*);

int __wrap___cxa_guard_acquire(long long* guard) {
    if (alloc_counter::counting) ++alloc_counter::statics;
    return __real___cxa_guard_acquire(guard);
}
}
#endif
