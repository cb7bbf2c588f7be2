/*
 * Carries 24-bit words and host commands between the CPU bus and a DSP side attached through
 * callbacks and queues. Bytes written by the CPU gather in m_tx until the low one sends the word.
 * In the other direction writeRx() queues words, presentNext() puts one in m_rxWord and raises
 * RXDF, and reading its last byte lowers the flag so that a later read can fetch the next.
 */
#include "mc68k/hdi08.h"

#include "mc68k/logging.h"

namespace mc68k {

Hdi08::Hdi08() {
  setRxEmptyCallback({});
  setWriteTxCallback({});
  setWriteIrqCallback({});
  setReadIsrCallback({});
  setInitHdi08Callback({});
  write8(Ivr, 0x0F);
}

// An empty callback is replaced by a default, so the other methods can call them without a test.
// The defaults for words and commands append to queues.
void Hdi08::setRxEmptyCallback(RxEmptyCallback cb) { m_rxEmpty = cb ? std::move(cb) : RxEmptyCallback([](bool) {}); }
void Hdi08::setWriteTxCallback(WriteTxCallback cb) {
  m_writeTx = cb ? std::move(cb) : WriteTxCallback([this](uint32_t w) { m_txQueue.push_back(w); });
}
void Hdi08::setWriteIrqCallback(WriteIrqCallback cb) {
  m_writeIrq = cb ? std::move(cb) : WriteIrqCallback([this](uint8_t v) { m_hostCommands.push_back(v); });
}
void Hdi08::setReadIsrCallback(ReadIsrCallback cb) {
  m_readIsr = cb ? std::move(cb) : ReadIsrCallback([](uint8_t v) { return v; });
}
void Hdi08::setInitHdi08Callback(InitCallback cb) { m_init = cb ? std::move(cb) : InitCallback([] {}); }

void Hdi08::sendWord() {
  // Bytes 0x12, 0x34, 0x56 give 0x123456, or 0x563412 in little-endian mode. The buffer is cleared
  // before the callback, so bytes not rewritten count as 0 in the next word.
  const uint32_t word = littleEndian() ? uint32_t(m_tx[2]) << 16 | uint32_t(m_tx[1]) << 8 | m_tx[0]
                                       : uint32_t(m_tx[0]) << 16 | uint32_t(m_tx[1]) << 8 | m_tx[2];
  m_tx[0] = m_tx[1] = m_tx[2] = 0;
  m_writeTx(word);
}

void Hdi08::writeTX(WordFlags position, uint8_t byte) {
  m_tx[uint8_t(position)] = byte;
  if (position == WordFlags::Low) sendWord();
}

void Hdi08::write8(PeriphAddress addr, uint8_t val) {
  store8(addr, val);
  switch (addr) {
    case Icr:
      if (val & 0x80) {
        MC68K_LOG("HDI08 Initialization, HREQ=" << (val & 1) << ", TREQ=" << (val & 2));
        m_init();
      }
      break;
    case Cvr:
      if (val & 0x80) {
        // The shift drops the busy bit and doubles the command number: 0x93 becomes vector 0x26.
        // The busy bit falls once the callback returns.
        m_writeIrq(uint8_t(val << 1));
        store8(Cvr, uint8_t(byteAt(Cvr) & 0x7F));
      }
      break;
    case Isr: break;
    case TxH: writeTX(WordFlags::High, val); break;
    case TxM: writeTX(WordFlags::Mid, val); break;
    case TxL: writeTX(WordFlags::Low, val); break;
    default: MC68K_LOG("write8 addr=" << hex(addr, 8) << ", val=" << hex(val, 2)); break;
  }
}

void Hdi08::write16(PeriphAddress addr, uint16_t val) {
  store16(addr, val);
  switch (addr) {
    case TxM:
      m_tx[1] = uint8_t(val >> 8);
      writeTX(WordFlags::Low, uint8_t(val));
      break;
    case Unused4: m_tx[0] = uint8_t(val); break;
    default: MC68K_LOG("write16 addr=" << hex(addr, 8) << ", val=" << hex(val, 4)); break;
  }
}

void Hdi08::refill() {
  if (!(byteAt(Isr) & Rxdf) && !m_rxQueue.empty()) presentNext();
}

uint8_t Hdi08::readRX(uint32_t index) {
  const bool le = littleEndian();
  refill();
  if (!(isr() & Rxdf)) {
    // Only a read of the top byte asks for data; if the callback supplies none, the read yields 0.
    if (index == (le ? 2u : 0u)) m_rxEmpty(true);
    if (!(isr() & Rxdf)) return 0;
  }
  const uint32_t shift = le ? 8 * index : 16 - 8 * index;
  const uint8_t byte = uint8_t(m_rxWord >> shift);
  // The byte holding bits 0 to 7 ends the word, so it must be read last.
  if (index == (le ? 0u : 2u)) {
    store8(Isr, uint8_t(isr() & ~Rxdf));
    m_rxEmpty(false);
  }
  return byte;
}

uint8_t Hdi08::read8(PeriphAddress addr) {
  switch (addr) {
    case Isr: refill(); return isr();
    case TxH: return readRX(0);
    case TxM: return readRX(1);
    case TxL: return readRX(2);
    default: return byteAt(addr);
  }
}

uint16_t Hdi08::read16(PeriphAddress addr) {
  if (addr == TxM) {
    // The middle byte is read first because reading index 2 can finish the word.
    const uint8_t hi = readRX(1);
    return uint16_t(hi << 8 | readRX(2));
  }
  if (addr == Unused4) return readRX(0);
  MC68K_LOG("read16 addr=" << hex(addr, 8));
  return wordAt(addr);
}

void Hdi08::presentNext() {
  m_rxDelay = 0;
  m_rxWord = m_rxQueue.front();
  m_rxQueue.pop_front();
  // RXDF goes up before the callback, so that words it hands over queue behind this one
  store8(Isr, uint8_t(byteAt(Isr) | Rxdf));
  store8(Isr, uint8_t(isr() | Rxdf));
}

void Hdi08::writeRx(uint32_t word) {
  m_rxQueue.push_back(word);
  if ((isr() & Rxdf) || (byteAt(Isr) & Rxdf)) return;
  if (!m_rxQueue.empty()) presentNext();
}

bool Hdi08::pollRx() {
  if (m_rxQueue.empty()) return false;
  presentNext();
  return true;
}

void Hdi08::clearRx() {
  m_rxQueue.clear();
  store8(Isr, uint8_t(byteAt(Isr) & ~Rxdf));
}

bool Hdi08::pollInterruptRequest(uint8_t& vector) {
  if (m_hostCommands.empty()) return false;
  vector = m_hostCommands.front();
  m_hostCommands.pop_front();
  return true;
}

// While others wait, a word left unread for 50 cycles is given up and replaced by the next. The
// delay restarts with each word presented.
void Hdi08::exec(uint32_t cycles) {
  if (!(byteAt(Isr) & Rxdf) || m_rxQueue.empty()) return;
  m_rxDelay += cycles;
  if (m_rxDelay < 50) return;
  store8(Isr, uint8_t(byteAt(Isr) & ~Rxdf));
  presentNext();
}

}  // namespace mc68k
