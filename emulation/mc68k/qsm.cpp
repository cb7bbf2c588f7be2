#include "mc68k/qsm.h"

#include "mc68k/logging.h"
#include "mc68k/mc68k.h"

namespace mc68k {

namespace {
constexpr uint16_t kTdre = 1u << 8, kTc = 1u << 7, kRdrf = 1u << 6;
constexpr uint16_t kTie = 1u << 7, kTcie = 1u << 6, kRie = 1u << 5, kTe = 1u << 3, kRe = 1u << 2;
constexpr uint8_t kSpif = 0x80, kHalta = 0x20;
}  // namespace

Qsm::Qsm(Mc68k& uc) : m_uc(uc), m_qspi(*this) {
  store16(Spcr1, 0x0404);
  cancelTransmit();
  store16(Qilr, 0x000F);
  setSpiWriteCallback({});
  setSpiWriteFinishCallback({});
  write16(Scsr, kTdre | kTc);
}

uint16_t Qsm::readSciStatus() {
  store16(Scsr, uint16_t(wordAt(Scsr) | kTdre | kTc));
  return wordAt(Scsr);
}

uint16_t Qsm::readSciRX() {
  std::lock_guard lock(m_rxLock);
  const uint16_t status = uint16_t(wordAt(Scsr) | kTdre | kTc);
  store16(Scsr, status);
  if (!(status & kRdrf)) return m_lastRxWord;
  if (m_rxQueue.empty()) return 0;
  store16(Scsr, uint16_t(status & ~kRdrf));
  m_lastRxWord = m_rxQueue.front();
  m_rxQueue.pop_front();
  m_rxEmpty = m_rxQueue.empty();
  m_rxDelay = 50;
  return m_lastRxWord;
}

uint16_t Qsm::read16(PeriphAddress addr) {
  switch (addr) {
    case Scsr: return readSciStatus();
    case Scdr: return readSciRX();
    case Portqs: return m_portQS.read();
    default: return wordAt(addr);
  }
}

uint8_t Qsm::read8(PeriphAddress addr) {
  switch (addr) {
    case Scsr: return uint8_t(readSciStatus() >> 8);
    case Scdr: return uint8_t(readSciRX() >> 8);
    case Scdr + 1: return uint8_t(readSciRX());
    case Portqs: return m_portQS.read();
    default: return byteAt(addr);
  }
}

void Qsm::write16(PeriphAddress addr, uint16_t val) {
  const uint16_t before = wordAt(addr);
  store16(addr, val);
  switch (addr) {
    case Sccr0: MC68K_LOG("Set SCCR0 to " << hex(val, 4)); break;
    case Sccr1: if (!(before & kTie) && (val & kTie)) injectInterrupt(); break;
    case Scsr: MC68K_LOG("Set SCSR to " << hex(val, 4)); break;
    case Scdr: writeSciData(val); break;
    case Pqspar:
      MC68K_LOG("Set PQSPAR to " << hex(val, 4));
      m_portQS.setGpioMask(uint8_t(~(val >> 8)));
      m_portQS.setDirection(uint8_t(val));
      break;
    case Spcr1:
      if (val != before) {
        cancelTransmit();
        if (!(before & 0x8000) && (val & 0x8000)) startTransmit();
      }
      break;
    case Spcr2: if (spe()) startTransmit(); break;
    case Spcr3: writeSpcr3(before, val); break;
    default: break;
  }
}

void Qsm::write8(PeriphAddress addr, uint8_t val) {
  const uint16_t before = wordAt(addr & ~1u);
  store8(addr, val);
  switch (addr) {
    case Sccr1 + 1: if (!(before & kTie) && (val & kTie)) injectInterrupt(); break;
    case Scsr:
      store16(Scsr, uint16_t(wordAt(Scsr) | kTdre | kTc));
      MC68K_LOG("Set SCSR to " << hex(val, 2));
      break;
    case Scdr: writeSciData(uint16_t(val << 8)); break;
    case Scdr + 1: writeSciData(val); break;
    case Portqs: MC68K_LOG("Set PortQS to " << hex(val, 2)); m_portQS.writeTX(val); break;
    case Pqspar: MC68K_LOG("Set PQSPAR to " << hex(val, 2)); m_portQS.setGpioMask(uint8_t(~val)); break;
    case Ddrqs: MC68K_LOG("Set DDRQS to " << hex(val, 2)); m_portQS.setDirection(val); break;
    case Spcr1: if (!(before & 0x8000) && (val & 0x80)) startTransmit(); break;
    case Spcr2 + 1: if (spe()) startTransmit(); break;
    case Spcr3: writeSpcr3(before, wordAt(Spcr3)); break;
    default: break;
  }
}

void Qsm::writeSpcr3(uint16_t before, uint16_t after) {
  if (after == before) return;
  m_queuePointer = m_lastEntry = 0xFF;
  const bool haltRise = !(before & 0x0100) && (after & 0x0100);
  store8(Spsr, uint8_t(after | (haltRise ? kSpif | kHalta : kSpif)));
}

void Qsm::writeSciData(uint16_t word) {
  if (!(wordAt(Sccr1) & kTe)) return;
  {
    std::lock_guard lock(m_txLock);
    m_txQueue.push_back(word);
  }
  m_txState = 2;
}

void Qsm::injectInterrupt() { m_uc.injectInterrupt(sciVector(), sciLevel()); }

void Qsm::writeSciRX(uint16_t word) {
  std::lock_guard lock(m_rxLock);
  m_rxQueue.push_back(word);
  m_rxEmpty = false;
}

void Qsm::readSciTX(std::deque<uint16_t>& out) {
  std::lock_guard lock(m_txLock);
  out.clear();
  out.swap(m_txQueue);
}

void Qsm::setSpiWriteCallback(SpiTxCallback cb) {
  m_spiTxCallback = cb ? std::move(cb) : SpiTxCallback([](uint16_t, uint8_t) {});
}

void Qsm::setSpiWriteFinishCallback(SpiTxFinishCallback cb) {
  m_spiTxFinishCallback = cb ? std::move(cb) : SpiTxFinishCallback([](uint8_t) {});
}

void Qsm::startTransmit(bool fromStart) {
  if (!(wordAt(Spcr0) & 0x8000) || halt()) return;
  store8(Spsr, uint8_t(byteAt(Spsr) & ~kSpif));
  if (m_queuePointer == 0xFF) m_qspiDelay = 0;
  m_queuePointer = fromStart ? 0 : uint8_t(wordAt(Spcr2) & 15);
}

void Qsm::cancelTransmit() {
  m_queuePointer = m_lastEntry = 0xFF;
  store8(Spsr, uint8_t(byteAt(Spsr) | kSpif));
}

uint32_t Qsm::qspiWordDelayCycles(uint8_t entry) const {
  const uint16_t spcr0 = wordAt(Spcr0), spcr1 = wordAt(Spcr1);
  const uint8_t cmd = byteAt(commandRamAddr(entry & 15));
  const uint32_t spbr = spcr0 & 0xFF, bits = (spcr0 >> 10) & 15, dtl = spcr1 & 0xFF, dsckl = (spcr1 >> 8) & 0x7F;
  const uint32_t b = bits ? bits : 16;
  uint32_t t = 2 * b * spbr;
  t += (cmd & 0x20) ? (dtl ? 32 * dtl : 8192) : 17;
  t += (cmd & 0x10) ? (dsckl ? dsckl : 128) : spbr;
  return t < 65 ? 64 : t;
}

void Qsm::finishTransfer() {
  m_spiTxFinishCallback(m_queuePointer);
  m_queuePointer = 0xFF;
  store8(Spsr, uint8_t(byteAt(Spsr) | kSpif));
  const uint16_t spcr2 = wordAt(Spcr2);
  const bool wren = spcr2 & 0x4000;
  if (!wren || halt()) store16(Spcr1, uint16_t(wordAt(Spcr1) & 0x7FFF));
  if (spcr2 & 0x8000) {
    const uint8_t vector = uint8_t(byteAt(Qivr) | 1), level = uint8_t((wordAt(Qilr) >> 11) & 7);
    if (!m_uc.hasPendingInterrupt(vector, level)) m_uc.injectInterrupt(vector, level);
  }
  if (wren && !halt() && (wordAt(Spcr0) & 0x8000)) {
    m_qspiDelay = 0;
    m_queuePointer = (spcr2 & 0x2000) ? uint8_t(spcr2 & 15) : 0;
  } else if (halt()) {
    store8(Spsr, uint8_t(byteAt(Spsr) | kHalta));
  }
}

void Qsm::execTransmit() {
  const bool wren = wordAt(Spcr2) & 0x4000;
  if (halt() || ((byteAt(Spsr) & kSpif) && !wren)) return;
  if (m_lastEntry != 0xFF) {
    store8(Spsr, uint8_t((byteAt(Spsr) & 0xF0) | (m_lastEntry & 15)));
    m_lastEntry = 0xFF;
    const uint8_t endqp = uint8_t((wordAt(Spcr2) >> 8) & 15);
    if (endqp < m_queuePointer) finishTransfer();
    if (m_queuePointer == 0xFF) return;
  }
  const uint8_t i = m_queuePointer & 15;
  m_qspiDelay = qspiWordDelayCycles(i);
  m_spiTxCallback(wordAt(transmitRamAddr(i)), i);
  m_lastEntry = i;
  m_queuePointer = uint8_t(i + 1);
}

void Qsm::exec(uint32_t cycles) {
  m_qspi.exec(cycles);
  if (m_queuePointer != 0xFF) {
    if (m_qspiDelay > cycles) {
      m_qspiDelay -= cycles;
    } else {
      const uint32_t rest = cycles - m_qspiDelay;
      m_qspiDelay = 0;
      execTransmit();
      m_qspiDelay = m_qspiDelay > rest ? m_qspiDelay - rest : 0;
    }
  }
  if (m_txState == 2) {
    m_txState = 1;
    set(ScsrBits::TDRE);
    if (wordAt(Sccr1) & kTie) injectInterrupt();
  } else if (m_txState == 1) {
    m_txState = 0;
    set(ScsrBits::TC);
    if (wordAt(Sccr1) & kTcie) injectInterrupt();
  }
  if (m_rxDelay) {
    --m_rxDelay;
    return;
  }
  if (!m_rxEmpty && (wordAt(Sccr1) & kRe)) {
    std::lock_guard lock(m_rxLock);
    uint16_t status = uint16_t(wordAt(Scsr) | kTdre | kTc);
    const bool raise = !(status & kRdrf);
    status |= kRdrf;
    store16(Scsr, status);
    if (raise && (wordAt(Sccr1) & kRie)) injectInterrupt();
  }
}

}  // namespace mc68k
