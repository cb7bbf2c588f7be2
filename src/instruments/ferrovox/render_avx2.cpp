// The AVX2 build of the voices' fast render (voices_impl.hpp). The build
// system compiles this file with -mavx2 on x86-64 only (products and sums
// never fused); elsewhere it is empty.
#if defined(__AVX2__)

#include "instruments/ferrovox/voices_impl.hpp"

namespace synth {

void voices_span_avx2(SynthState& st, const SynthParams& p, VoiceMod& vm, std::size_t from, std::size_t to);

void voices_span_avx2(SynthState& st, const SynthParams& p, VoiceMod& vm, std::size_t from, std::size_t to) {
    ++st.wide_spans;
    voices_span<math::Fast>(st, p, vm, from, from, to);
}

}  // namespace synth

#endif
