/*
 * Register writes are stored first and acted on afterwards, so the clock and timer code reads its
 * settings back from the register storage instead of taking them as arguments. A change to SYNCR
 * or to the external clock recomputes the system clock, which in turn recomputes the timer period.
 * exec counts that period down in cycles and raises the periodic interrupt. Byte accesses to the
 * data registers of ports E and F go through the Port objects, while chip-select writes are stored
 * and produce log text only.
 */
#include "mc68k/sim.h"

#include "mc68k/logging.h"
#include "mc68k/mc68k.h"

namespace mc68k {

// The four tables run in parallel, one entry per two-bit pin field: 0 to 6 belong to CSPAR0, 7 to
// 11 to CSPAR1. A "-" means the field has no name for that setting.
const char* const g_csParFields[12] = {"CSBOOT", "CSPA0[1]", "CSPA0[2]", "CSPA0[3]", "CSPA0[4]", "CSPA0[5]",
                                       "CSPA0[6]", "CSPA1[0]", "CSPA1[1]", "CSPA1[2]", "CSPA1[3]", "CSPA1[4]"};
const char* const g_csParDiscretes[12] = {"-", "-", "-", "-", "PC0", "PC1", "PC2", "PC3", "PC4", "PC5", "PC6", "ECLK"};
const char* const g_csParAlternates[12] = {"-",   "BR",  "BG",     "BGACK",  "FC0",    "FC1",
                                           "FC2", "ADDR19", "ADDR20", "ADDR21", "ADDR22", "ADDR23"};
const char* const g_csParSignals[12] = {"CSBOOT", "CS0", "CS1", "CS2", "CS3", "CS4",
                                        "CS5",    "CS6", "CS7", "CS8", "CS9", "CS10"};

// Y = 63 with W = X = 0 starts the clock at 32768 * 256 = 8,388,608 Hz. The second write selects
// interrupt level 0, which keeps the timer off until a level is set.
Sim::Sim(Mc68k& uc) : m_uc(uc) {
  write16(Syncr, 0x3F00);
  write16(Picr, 0x000F);
}

uint16_t Sim::read16(PeriphAddress addr) {
  if (addr == Syncr) return uint16_t(wordAt(addr) | 0x0008);
  MC68K_LOG("read16 addr=" << hex(addr, 8));
  return wordAt(addr);
}

uint8_t Sim::read8(PeriphAddress addr) {
  switch (addr) {
    case PortE0: case PortE1: return m_portE.read();
    case PortF0: case PortF1: return m_portF.read();
    default:
      MC68K_LOG("read16 addr=" << hex(addr, 8));
      return byteAt(addr);
  }
}

void Sim::write16(PeriphAddress addr, uint16_t val) {
  store16(addr, val);
  MC68K_LOG("write16 addr=" << hex(addr, 8) << ", val=" << hex(val, 4));
  if (addr == Syncr) { updateClock(); return; }
  if (addr == Picr || addr == Pitr) { initTimer(); return; }
  if (addr == Cspar0) { logChipSelectPinAssignments(val, 0, 7); return; }
  if (addr == Cspar1) { logChipSelectPinAssignments(val, 7, 5); return; }
  // Twelve pairs of four bytes each, base address at offset 0 and options at offset 2: 0xFFA4E is
  // offset 6, so pair 1, option register.
  if (addr >= Csbarbt && addr < Csbarbt + 48 && !(addr & 1)) {
    const uint32_t k = (addr - Csbarbt) / 4;
    if ((addr - Csbarbt) & 2) logChipSelectOptionRegister(k, val);
    else logChipSelectBaseAddressRegister(k, val);
  }
}

void Sim::write8(PeriphAddress addr, uint8_t val) {
  store8(addr, val);
  switch (addr) {
    case Syncr: updateClock(); return;
    case PortE0: case PortE1: m_portE.writeTX(val); return;
    case PortF0: case PortF1: m_portF.writeTX(val); return;
    case Ddre: MC68K_LOG("Port E direction set to " << hex(val, 2)); m_portE.setDirection(val); return;
    case Ddrf: MC68K_LOG("Port F direction set to " << hex(val, 2)); m_portF.setDirection(val); return;
    // A set bit takes the pin away from the port, hence the complement: 0xF0 leaves pins 0 to 3 as
    // GPIO.
    case Pepar: MC68K_LOG("Port E Pin assignment set to " << hex(val, 2)); m_portE.setGpioMask(uint8_t(~val)); return;
    case Pfpar: MC68K_LOG("Port F Pin assignment set to " << hex(val, 2)); m_portF.setGpioMask(uint8_t(~val)); return;
    case Picr: case Pitr: initTimer(); return;
    default: MC68K_LOG("write8 addr=" << hex(addr, 8) << ", val=" << hex(val, 2)); return;
  }
}

void Sim::exec(uint32_t cycles) {
  if (!m_pitPeriod) return;
  m_pitCountdown -= int32_t(cycles);
  if (m_pitCountdown > 0) return;
  const uint16_t picr = wordAt(Picr);
  const uint8_t vector = uint8_t(picr & 0xFF), level = uint8_t((picr >> 8) & 7);
  // An interrupt still waiting is not queued twice, so expiries merge while the CPU has it masked.
  if (!m_uc.hasPendingInterrupt(vector, level)) m_uc.injectInterrupt(vector, level);
  // Adding the period, not assigning it, carries the overshoot: with 10 cycles left, a step of 30
  // and a period of 1000, the next expiry is 980 away.
  m_pitCountdown += int32_t(m_pitPeriod);
}

void Sim::setExternalClockHz(uint32_t hz) {
  if (hz == m_externalClockHz) return;
  m_externalClockHz = hz;
  updateClock();
}

void Sim::updateClock() {
  const uint16_t syncr = wordAt(Syncr);
  const uint32_t w = (syncr >> 15) & 1, x = (syncr >> 14) & 1, y = (syncr >> 8) & 0x3F;
  m_systemClockHz = m_externalClockHz * ((4 * y + 4) << (2 * w + x));
  MC68K_LOG("Fsys=" << m_systemClockHz << "Hz / " << float(m_systemClockHz) / 1000000.0f << "MHz, Fext="
                    << m_externalClockHz << "Hz, SYNCR=$" << hex(syncr, 4) << ", W=" << std::hex << w << ", X=" << x
                    << ", Y=" << y);
  initTimer();
}

// A period of 0 means off; that follows from level 0, a zero count or a missing external clock,
// which would otherwise divide by zero. The running countdown is left alone, so a new period
// applies from the next reload.
void Sim::initTimer() {
  const uint16_t picr = read16(Picr), pitr = read16(Pitr);
  if (((picr >> 8) & 7) == 0 || m_externalClockHz == 0) {
    m_pitPeriod = 0;
    return;
  }
  const uint32_t pitm = pitr & 0xFF;
  const uint32_t count = (pitr & 0x100) ? pitm << 9 : pitm;
  // With PITR = 0x0010 and a clock ratio of 256 this gives 16 * 256 * 4 = 16384 cycles; bit 8 of
  // PITR makes that 512 times longer.
  m_pitPeriod = count * (m_systemClockHz / m_externalClockHz) * 4;
}

void Sim::logChipSelectPinAssignments(uint16_t value, uint32_t first, uint32_t count) {
  for (uint32_t j = 0; j < count; ++j) {
    const uint32_t i = first + j;
    const uint32_t v = (value >> (2 * j)) & 3;
    // Values 2 and 3 both name the chip-select signal.
    const char* const* table = v == 0 ? g_csParDiscretes : v == 1 ? g_csParAlternates : g_csParSignals;
    MC68K_LOG("CSPAR" << (i < 7 ? "0" : "1") << ": " << g_csParFields[i] << " = " << table[i]);
  }
}

namespace {
std::string csName(uint32_t k) { return k == 0 ? std::string("BT") : std::to_string(k - 1); }
}  // namespace

void Sim::logChipSelectBaseAddressRegister(uint32_t k, uint16_t value) {
  static const uint32_t sizes[8] = {2048, 8192, 16384, 65536, 131072, 262144, 524288, 1048576};
  // The upper 13 bits are address bits 23 to 11, the low three pick the size: 0x1003 is $100000
  // with a block of $10000.
  const uint32_t base = uint32_t(value & 0xFFF8) * 256;
  MC68K_LOG("CSBAR" << csName(k) << ", baseAddr=$" << hex(base, 1) << ", blockSize=$" << hex(sizes[value & 7], 1));
}

void Sim::logChipSelectOptionRegister(uint32_t k, uint16_t value) {
  static const char* const space[4] = {"CPU SP", "User SP", "Supv SP", "S/U SP"};
  static const char* const rw[4] = {"Reserved", "Read", "Write", "R&W"};
  static const char* const byte[4] = {"Disable", "Lower", "Upper", "Both"};
  const uint32_t ipl = (value >> 1) & 7, dsack = (value >> 6) & 15;
  std::string iplText = ipl ? "Priority " + std::to_string(ipl) : std::string("All");
  std::string dsackText = dsack == 15 ? "External" : dsack == 14 ? "F term" : std::to_string(dsack) + " Wait";
  MC68K_LOG("CSOR" << csName(k) << ": AVEC=" << ((value & 1) ? "On" : "Off") << ", IPL=" << iplText
                   << ", SPACE=" << space[(value >> 4) & 3] << ", DSACK=" << dsackText
                   << ", STRB=" << ((value & 0x400) ? "DS" : "AS") << ", R/W=" << rw[(value >> 11) & 3]
                   << ", BYTE=" << byte[(value >> 13) & 3] << ", MODE=" << ((value & 0x8000) ? "Sync" : "Async"));
}

}  // namespace mc68k
