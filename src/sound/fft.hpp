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

// A real-input transform of n points (32-bit): `forward` turns time() into
// the n/2 + 1 bins of freq(), `inverse` turns them back, unnormalised (a
// forward and inverse pair scales by n).
class Real {
public:
    explicit Real(std::size_t n);
    ~Real();
    Real(const Real&) = delete;
    Real& operator=(const Real&) = delete;

    std::size_t size() const { return time_.size; }
    float* time() { return time_.data; }
    std::complex<float>* freq() { return freq_.data; }
    void forward();
    void inverse();

private:
    Buffer<float> time_;
    Buffer<std::complex<float>> freq_;
    void* forward_ = nullptr;
    void* inverse_ = nullptr;
};

// The same in 64-bit floats, for off-line work that wants the precision.
class RealDouble {
public:
    explicit RealDouble(std::size_t n);
    ~RealDouble();
    RealDouble(const RealDouble&) = delete;
    RealDouble& operator=(const RealDouble&) = delete;

    std::size_t size() const { return time_.size; }
    double* time() { return time_.data; }
    std::complex<double>* freq() { return freq_.data; }
    void forward();
    void inverse();

private:
    Buffer<double> time_;
    Buffer<std::complex<double>> freq_;
    void* forward_ = nullptr;
    void* inverse_ = nullptr;
};

}  // namespace fft
