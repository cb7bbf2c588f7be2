// The AVX2 build of the Briskbeat voices' run loops. The build system
// compiles this file with -mavx2 on x86-64 only; elsewhere it is empty.
#if defined(__AVX2__)

#include "instruments/briskbeat/run_impl.hpp"

namespace briskbeat {

extern const RunBuild avx2_runs;
const RunBuild avx2_runs{run_table(std::make_index_sequence<model_count>{}), "avx2"};

}  // namespace briskbeat

#endif
