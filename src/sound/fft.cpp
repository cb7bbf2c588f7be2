/*
 * Builds a forward and an inverse FFTW plan over one pair of owned buffers, then runs them on
 * demand. The two plans are kept as untyped pointers, so the header needs no FFTW types; Api<T>
 * gives the type back at each use. Making and destroying plans takes the planner lock, running
 * them does not.
 */
#include "sound/fft.hpp"

#include <fftw3.h>

namespace fft {

std::mutex& planner_lock() {
    static std::mutex m;
    return m;
}

void* alloc_bytes(std::size_t bytes) {
    // A request for 0 bytes may return null, which would read as out of memory here, so it asks
    // for 1.
    void* p = fftwf_malloc(bytes == 0 ? 1 : bytes);
    if (!p) throw std::bad_alloc();
    return p;
}

// fftwf_malloc and fftw_malloc are the same aligned allocator.
void free_bytes(void* p) { fftwf_free(p); }

namespace {

// FFTW's calls of either precision, picked by the element type.
template <class T>
struct Api;
template <>
struct Api<float> {
    using Complex = fftwf_complex;
    using Plan = fftwf_plan;
    static constexpr auto r2c = fftwf_plan_dft_r2c_1d;
    static constexpr auto c2r = fftwf_plan_dft_c2r_1d;
    static constexpr auto destroy = fftwf_destroy_plan;
    static constexpr auto execute = fftwf_execute;
};
template <>
struct Api<double> {
    using Complex = fftw_complex;
    using Plan = fftw_plan;
    static constexpr auto r2c = fftw_plan_dft_r2c_1d;
    static constexpr auto c2r = fftw_plan_dft_c2r_1d;
    static constexpr auto destroy = fftw_destroy_plan;
    static constexpr auto execute = fftw_execute;
};

}  // namespace

template <class T>
RealOf<T>::RealOf(std::size_t n) : time_(n), freq_(n / 2 + 1) {
    using A = Api<T>;
    // std::complex<T> is stored as two T, real then imaginary, the layout of FFTW's own type.
    auto* f = reinterpret_cast<typename A::Complex*>(freq_.data);
    std::lock_guard g(planner_lock());
    // FFTW_ESTIMATE leaves the arrays untouched while planning, so both stay zeroed. The plan
    // keeps these two addresses: the buffers must not move while it lives.
    typename A::Plan fw = A::r2c(static_cast<int>(n), time_.data, f, FFTW_ESTIMATE);
    typename A::Plan in = A::c2r(static_cast<int>(n), f, time_.data, FFTW_ESTIMATE);
    // The destructor does not run when a constructor throws, so a plan that was made is destroyed
    // here, still under the lock.
    if (!fw || !in) {
        if (fw) A::destroy(fw);
        if (in) A::destroy(in);
        throw std::bad_alloc();
    }
    forward_ = fw;
    inverse_ = in;
}

template <class T>
RealOf<T>::~RealOf() {
    std::lock_guard g(planner_lock());
    Api<T>::destroy(static_cast<typename Api<T>::Plan>(forward_));
    Api<T>::destroy(static_cast<typename Api<T>::Plan>(inverse_));
}

template <class T>
void RealOf<T>::forward() {
    Api<T>::execute(static_cast<typename Api<T>::Plan>(forward_));
}

// May overwrite freq() as it works: copy the bins first if they are needed afterwards.
template <class T>
void RealOf<T>::inverse() {
    Api<T>::execute(static_cast<typename Api<T>::Plan>(inverse_));
}

// The member bodies are visible only here, so other element types would not link.
template class RealOf<float>;
template class RealOf<double>;

}  // namespace fft
