#include "sound/fft.hpp"

#include <fftw3.h>

namespace fft {

std::mutex& planner_lock() {
    static std::mutex m;
    return m;
}

void* alloc_bytes(std::size_t bytes) {
    void* p = fftwf_malloc(bytes == 0 ? 1 : bytes);
    if (!p) throw std::bad_alloc();
    return p;
}

// fftwf_malloc and fftw_malloc are the same aligned allocator.
void free_bytes(void* p) { fftwf_free(p); }

Real::Real(std::size_t n) : time_(n), freq_(n / 2 + 1) {
    auto* f = reinterpret_cast<fftwf_complex*>(freq_.data);
    std::lock_guard g(planner_lock());
    fftwf_plan fw = fftwf_plan_dft_r2c_1d(static_cast<int>(n), time_.data, f, FFTW_ESTIMATE);
    fftwf_plan in = fftwf_plan_dft_c2r_1d(static_cast<int>(n), f, time_.data, FFTW_ESTIMATE);
    if (!fw || !in) {
        if (fw) fftwf_destroy_plan(fw);
        if (in) fftwf_destroy_plan(in);
        throw std::bad_alloc();
    }
    forward_ = fw;
    inverse_ = in;
}

Real::~Real() {
    std::lock_guard g(planner_lock());
    fftwf_destroy_plan(static_cast<fftwf_plan>(forward_));
    fftwf_destroy_plan(static_cast<fftwf_plan>(inverse_));
}

void Real::forward() { fftwf_execute(static_cast<fftwf_plan>(forward_)); }
void Real::inverse() { fftwf_execute(static_cast<fftwf_plan>(inverse_)); }

RealDouble::RealDouble(std::size_t n) : time_(n), freq_(n / 2 + 1) {
    auto* f = reinterpret_cast<fftw_complex*>(freq_.data);
    std::lock_guard g(planner_lock());
    fftw_plan fw = fftw_plan_dft_r2c_1d(static_cast<int>(n), time_.data, f, FFTW_ESTIMATE);
    fftw_plan in = fftw_plan_dft_c2r_1d(static_cast<int>(n), f, time_.data, FFTW_ESTIMATE);
    if (!fw || !in) {
        if (fw) fftw_destroy_plan(fw);
        if (in) fftw_destroy_plan(in);
        throw std::bad_alloc();
    }
    forward_ = fw;
    inverse_ = in;
}

RealDouble::~RealDouble() {
    std::lock_guard g(planner_lock());
    fftw_destroy_plan(static_cast<fftw_plan>(forward_));
    fftw_destroy_plan(static_cast<fftw_plan>(inverse_));
}

void RealDouble::forward() { fftw_execute(static_cast<fftw_plan>(forward_)); }
void RealDouble::inverse() { fftw_execute(static_cast<fftw_plan>(inverse_)); }

}  // namespace fft
