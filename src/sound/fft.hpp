// Fourier transforms through FFTW: its aligned buffers, the lock its planners
// need, and real transforms of one size in single and double precision.
// Plans are made when an owner is built (off the audio thread); running one
// allocates nothing and takes no lock.
#pragma once

#include <complex>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>

namespace fft {

// FFTW's planners (both precisions) keep global state: every plan in the
// program is made and destroyed under this one lock.
std::mutex& planner_lock();

// Memory aligned as FFTW wants it; throws std::bad_alloc when none is left.
void* alloc_bytes(std::size_t bytes);
void free_bytes(void* p);

// An owned, zeroed array in FFTW's alignment.
template <class T>
struct Buffer {
    T* data = nullptr;
    std::size_t size = 0;
    Buffer() = default;
    explicit Buffer(std::size_t n) : data(static_cast<T*>(alloc_bytes(sizeof(T) * n))), size(n) {
        std::memset(static_cast<void*>(data), 0, sizeof(T) * n);
    }
    ~Buffer() { free_bytes(data); }
    Buffer(Buffer&& o) noexcept : data(o.data), size(o.size) {
        o.data = nullptr;
        o.size = 0;
    }
    Buffer& operator=(Buffer&& o) noexcept {
        if (this != &o) {
            free_bytes(data);
            data = o.data;
            size = o.size;
            o.data = nullptr;
            o.size = 0;
        }
        return *this;
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    T& operator[](std::size_t i) { return data[i]; }
    const T& operator[](std::size_t i) const { return data[i]; }
};

// A real-input transform of n points in T (float or double): `forward`
// turns time() into the n/2 + 1 bins of freq(), `inverse` turns them back,
// unnormalised (a forward and inverse pair scales by n).
template <class T>
class RealOf {
public:
    explicit RealOf(std::size_t n);
    ~RealOf();
    RealOf(const RealOf&) = delete;
    RealOf& operator=(const RealOf&) = delete;

    std::size_t size() const { return time_.size; }
    T* time() { return time_.data; }
    std::complex<T>* freq() { return freq_.data; }
    void forward();
    void inverse();

private:
    Buffer<T> time_;
    Buffer<std::complex<T>> freq_;
    void* forward_ = nullptr;
    void* inverse_ = nullptr;
};

// In 32-bit floats, for the running effects.
class Real : public RealOf<float> {
public:
    using RealOf<float>::RealOf;
};

// In 64-bit floats, for off-line work that wants the precision.
class RealDouble : public RealOf<double> {
public:
    using RealOf<double>::RealOf;
};

}  // namespace fft
