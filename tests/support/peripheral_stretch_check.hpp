// Checks the configuration a Waldorf DSP wrapper gives its DSP's compiler:
// the machines' own switches, and the per-block answer for the stretches of
// firmware that begin by pointing R2 at the peripherals (clr b
// #>$FFFFF6,r2), which are compiled with the run-time peripheral check.
// Thread rule: test thread only, with the DSP not running.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "dsp56300/dsp.h"
#include "dsp56300/jit/jit.h"

namespace stretchcheck {

inline void expectPeripheralStretches(dsp56k::DSP& dsp) {
  dsp56k::JitConfig config = dsp.jitConfig();
  EXPECT_TRUE(config.supportBitreverseAddressing);
  EXPECT_TRUE(config.linkBlocks);
  EXPECT_FALSE(config.runtimePeripheralCheck) << "only the stretches get the check";
  ASSERT_TRUE(config.getBlockConfig) << "no per-block configuration installed";

  // the answer is the DSP's configuration as it is when the block is compiled
  config.maxInstructionsPerBlock = 7;
  dsp.setJitConfig(config);

  auto& mem = dsp.memory();
  for (uint32_t a = 0x2F0; a < 0x420; ++a) mem.set(dsp56k::MemArea_P, a, 0x000000);  // NOP
  mem.set(dsp56k::MemArea_P, 0x300, 0x62F41B);  // clr b #>$FFFFF6,r2
  mem.set(dsp56k::MemArea_P, 0x301, 0xFFFFF6);
  mem.set(dsp56k::MemArea_P, 0x400, 0x62F41B);  // clr b #>$FFFFF5,r2: not the stretch
  mem.set(dsp56k::MemArea_P, 0x401, 0xFFFFF5);

  // asked in this order: a stretch counts once its start has been compiled
  struct Case {
    uint32_t pc;
    bool checked;
    const char* what;
  };
  const Case cases[] = {
      {0x305, false, "inside a stretch not found yet"},
      {0x300, true, "the stretch's first words"},
      {0x305, true, "inside the stretch found"},
      {0x310, true, "its last word, sixteen on"},
      {0x311, false, "past its end"},
      {0x2FF, false, "before its start"},
      {0x400, false, "the same instruction with another address"},
      {0x401, false, "an extension word alone"},
  };
  for (const Case& c : cases) {
    const std::optional<dsp56k::JitConfig> own = config.getBlockConfig(c.pc);
    EXPECT_EQ(own.has_value(), c.checked) << c.what << " ($" << std::hex << c.pc << ")";
    if (!own) continue;
    EXPECT_TRUE(own->runtimePeripheralCheck) << c.what;
    EXPECT_EQ(own->maxInstructionsPerBlock, 7u) << c.what;
    EXPECT_TRUE(own->supportBitreverseAddressing) << c.what;
  }
}

}  // namespace stretchcheck
