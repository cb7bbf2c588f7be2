// Single-precision FFTW buffers and the planner they are planned with.
// Plans are made off the audio thread under `planner_lock`; running a plan on
// other buffers of the same layout (fftwf_execute_dft_*) allocates nothing.
#pragma once

#include <fftw3.h>

#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>

namespace fftw {

// The planner is shared by every effect: hold this while planning or
// destroying a plan.
inline std::mutex& planner_lock() {
    static std::mutex m;
    static std::once_flag safe;
    std::call_once(safe, [] { fftwf_make_planner_thread_safe(); });
    return m;
}

// An aligned, zeroed array from FFTW's allocator.
template <class T>
struct Array {
    T* data = nullptr;
    std::size_t size = 0;
    Array() = default;
    explicit Array(std::size_t n) : data(static_cast<T*>(fftwf_malloc(sizeof(T) * (n ? n : 1)))), size(n) {
        if (!data) throw std::bad_alloc();
        std::memset(static_cast<void*>(data), 0, sizeof(T) * (n ? n : 1));
    }
    ~Array() { fftwf_free(data); }
    Array(Array&& o) noexcept : data(o.data), size(o.size) {
        o.data = nullptr;
        o.size = 0;
    }
    Array& operator=(Array&& o) noexcept {
        if (this != &o) {
            fftwf_free(data);
            data = o.data;
            size = o.size;
            o.data = nullptr;
            o.size = 0;
        }
        return *this;
    }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    T& operator[](std::size_t i) { return data[i]; }
    const T& operator[](std::size_t i) const { return data[i]; }
};

}  // namespace fftw
