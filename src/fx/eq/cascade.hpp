// The steady EQ's filter cascade: both channels of a span through the
// sections of several bands, in band order, in place.
//
// Audio thread (any thread): works on the caller's buffers and the bands'
// memories only; allocates, locks and blocks on nothing.
#pragma once

#include <cstddef>

#include "fx/eq/eq.hpp"

namespace eq {

// Runs the span through every section of the given bands and leaves each
// section's memory in its band. With `wide` (the default) a processor with
// AVX runs two sections of both channels in one register, the sections
// staggered by a sample each; the bits are the same either way.
void run_cascade(BandState* const* bands, std::size_t count, double* wl, double* wr, std::size_t n,
                 bool wide = true);

}  // namespace eq
