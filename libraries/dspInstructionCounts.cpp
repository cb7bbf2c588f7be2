// What a machine library with DSP56300s tells of how its DSPs run: the
// instructions all of them have run as generated code and on the
// interpreter since the library was loaded.
// Thread rule: any thread; the counts are read without a lock.
#include <cstdint>

#include "dsp56300/dsp.h"

extern "C" __attribute__((visibility("default"))) void qx_dsp_instructions(uint64_t* generated, uint64_t* interpreted) {
  const dsp56k::BatchInstructionCounts counts = dsp56k::batchInstructionCounts();
  if (generated) *generated = counts.generated;
  if (interpreted) *interpreted = counts.interpreted;
}
