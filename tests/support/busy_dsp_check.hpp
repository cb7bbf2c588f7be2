// The test of the busy DSP firmware of the 68k machines (support/busy_dsp.hpp)
// for one machine's DSP.
// Thread rule: test thread only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/busy_dsp.hpp"

namespace busydsp {

// The firmware built for `m`, on the interpreter and on the machines' batch
// path: 80-90 % of the cycles busy, and every slot the model's.
inline void expectBusyAndExact(const Machine& m, const std::filesystem::path& dir) {
  const auto words = program(dir, m);
  ASSERT_FALSE(words.empty()) << "the busy firmware did not assemble";
  constexpr uint32_t Inc = 64u << 12;  // a period of exactly 64 slots
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(std::string(m.name) + (batch ? ", the machines' batch path" : ", the interpreter"));
    const auto r = run(m, words, Inc, 4000, batch);
    EXPECT_GE(r.busy, 0.80);
    EXPECT_LE(r.busy, 0.90);
    ASSERT_GE(r.slots.size(), 8000u) << "two slots a frame";
    EXPECT_TRUE(matchesModel(r.slots, Inc, m.voices))
        << "the slots are the averaged saw: first " << r.slots[0] << ", " << r.slots[1];
  }
}

}  // namespace busydsp
