// A change of the 68k's host flags while the Waldorf DSP holds a host
// transmit interrupt it cannot take: a DSP program booted over the host port
// that masks every interrupt, turns its host transmit interrupt on and sends
// one word; once the host has taken the word the transmit interrupt waits,
// masked, for good. The 68k's new flags must still reach the DSP, whose main
// program notes HF0 in X:$15. The flag change runs on a thread of its own
// and is given up on after a while, so that a link that waits for the masked
// interrupt fails the test instead of hanging it.
// Thread rule: test thread only (the flag change runs on a thread it joins).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dsp56300/dsp.h"
#include "mc68k/hdi08.h"
#include "scratch_dir.hpp"
#include "support/m68k_firmware.hpp"
#include "wLib/wDsp.h"

namespace maskedhost {

constexpr const char* kProgram = R"(
	org	p:$0
	jmp	start
	org	p:$62
	jsr	txint

	org	p:$100
start	ori	#$03,mr			; every interrupt masked
	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on
	clr	b
	move	b1,x:$14
	move	b1,x:$15
	move	#>$02,y0
	movep	y0,x:$ffc2		; host transmit interrupt on
	move	#>$123456,y0
	movep	y0,x:$ffc7		; one word for the host
	move	#>1,b
	move	b1,x:$16
loop	jclr	#3,x:$ffc3,loop
	move	#>1,b
	move	b1,x:$15
	jmp	loop

txint	move	#>1,b			; never taken
	move	b1,x:$14
	rti
)";

// Waits for a state of the DSP, giving up after a while (the DSP runs on its
// own thread).
template <typename Ok>
bool waitFor(Ok ok) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ok()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
  return true;
}

// link: the board's wrapper of the DSP; core: its DSP core; host: the 68k's
// side of its host port.
inline void expectHostFlagsPassAMaskedInterrupt(wLib::Dsp& link, dsp56k::DSP& core, mc68k::Hdi08& host) {
  testdir::Scratch dir("masked_host");
  const auto source = dir.path / "dsp.asm";
  std::ofstream(source) << kProgram;
  const std::vector<uint32_t> program = m68kfw::dspProgram(dir.path, source.string());
  ASSERT_FALSE(program.empty()) << "a56 failed";

  auto send = [&](uint32_t w) {
    host.write8(mc68k::Hdi08::TxH, uint8_t(w >> 16));
    host.write8(mc68k::Hdi08::TxM, uint8_t(w >> 8));
    host.write8(mc68k::Hdi08::TxL, uint8_t(w));
  };
  send(uint32_t(program.size()));
  send(0);
  for (const uint32_t w : program) send(w);
  ASSERT_TRUE(link.isBooted());
  auto x = [&](uint32_t a) { return core.memory().get(dsp56k::MemArea_X, a); };
  ASSERT_TRUE(waitFor([&] { return x(0x16) == 1; })) << "the program did not start";
  // the host takes the word: the transmit interrupt follows, masked
  ASSERT_TRUE(waitFor([&] { return link.hdiTransferDSPtoUC(); }));
  ASSERT_TRUE(waitFor([&] { return core.hasPendingInterrupt(0x62, 0x62); }));

  host.write8(mc68k::Hdi08::Icr, 0x08);  // HF0
  std::atomic<bool> passed{false};
  std::thread uc([&] {
    link.transferHostFlagsUc2Dsdp();
    passed = true;
  });
  const bool ended = waitFor([&] { return passed.load(); });
  if (!ended) link.terminate();  // ends the wait, so that the thread can be joined
  uc.join();
  EXPECT_TRUE(ended) << "the 68k waits for an interrupt the DSP cannot take";
  if (ended) {
    EXPECT_TRUE(waitFor([&] { return x(0x15) == 1; })) << "HF0 did not reach the DSP";
  }
  EXPECT_EQ(x(0x14), 0u) << "the masked interrupt was taken";
}

}  // namespace maskedhost
