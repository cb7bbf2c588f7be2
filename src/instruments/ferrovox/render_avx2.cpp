// The AVX2 build of the voices' fast render (voices_impl.hpp). The build
// system compiles this file on x86-64 only, products and sums never fused;
// elsewhere it is empty. Only the voice code itself is built for AVX2: the
// headers it uses come first and are built as everywhere else, so no inline
// function the program shares gets an AVX2 copy here (the linker keeps one
// copy of each for the whole program, whichever object it comes from).
#if defined(__x86_64__)

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "instruments/ferrovox/kernels.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/ferrovox/render.hpp"
#include "instruments/ferrovox/voice.hpp"
#include "sound/constants.hpp"
#include "sound/synth_math.hpp"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "instruments/ferrovox/voices_impl.hpp"

namespace synth {

void voices_span_avx2(SynthState& st, const SynthParams& p, VoiceMod& vm, std::size_t from, std::size_t to);

void voices_span_avx2(SynthState& st, const SynthParams& p, VoiceMod& vm, std::size_t from, std::size_t to) {
    ++st.wide_spans;
    voices_span<math::Fast>(st, p, vm, from, from, to);
}

}  // namespace synth

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
