// The machines the busy DSP test firmware (n2x/firmware/busy_dsp.asm) is
// built for, and the symbols it is assembled with for each: what the
// machines' firmware headers need without the DSP itself.
// Thread rule: constants and a pure function; any thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace busydsp {

// One machine's DSP as the busy firmware sees it.
struct Machine {
  const char* name;
  bool essi;        // a DSP56303 on ESSI 0, else a DSP56362 on the ESAI
  uint32_t extal;   // the board's external clock, Hz
  uint32_t rate;    // the DSP's serial rate as the machine sets it up
  uint32_t pll;     // the PLL word the firmware writes
  int voices;       // the voice loop's length, sized to keep it 80-90 % busy
};

// The Microwave II/XT: 10.24 MHz x 8, 40 kHz.
inline constexpr Machine Microwave{"Microwave II/XT", true, 10240000, 40000, 0x000007, 31};
// The Nord Lead 2x: 3.145728 MHz x 32 (1024 cycles a frame at 98,304 Hz).
inline constexpr Machine NordLead{"Nord Lead 2x", false, 3145728, 98304, 0x00001F, 14};
// The microQ: 33.8688 MHz x 3, 44.1 kHz.
inline constexpr Machine MicroQ{"microQ", false, 33868800, 44100, 0x000002, 35};

inline constexpr int Taps = 16;  // the firmware's delay line

// The symbols the firmware is assembled with for `m`.
inline std::string prefix(const Machine& m) {
  char text[512];
  if (m.essi)
    std::snprintf(text, sizeof text,
                  "PLL\tequ\t$%06X\nTXVEC\tequ\t$36\nCR1\tequ\t$04C6D5\nCR1V\tequ\t$001000\n"
                  "CR2\tequ\t$04C6D6\nCR2V\tequ\t$050000\nTXW\tequ\t$04C7DC\nVOICES\tequ\t%d\n",
                  m.pll, m.voices);
  else
    std::snprintf(text, sizeof text,
                  "PLL\tequ\t$%06X\nTXVEC\tequ\t$38\nCR1\tequ\t$04C6D6\nCR1V\tequ\t$000200\n"
                  "CR2\tequ\t$04C6D5\nCR2V\tequ\t$400001\nTXW\tequ\t$04C7C0\nVOICES\tequ\t%d\n",
                  m.pll, m.voices);
  return text;
}

}  // namespace busydsp
