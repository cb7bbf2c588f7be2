// The 68k side of a DSP's HDI08 host interface: eight byte registers through
// which the firmware sends 24-bit words and host commands and reads words and
// status. The board links it to the DSP through callbacks and writeRx.
// Thread rule: the microcontroller's thread only (callbacks run there too).
#pragma once

#include <deque>
#include <functional>

#include "mc68k/peripheralBase.h"

namespace mc68k {

class Hdi08 : public PeripheralBase<0, 8> {
 public:
  enum Register : uint32_t { Icr = 0, Cvr = 1, Isr = 2, Ivr = 3, Unused4 = 4, TxH = 5, TxM = 6, TxL = 7 };
  enum IsrBits : uint8_t { Rxdf = 0x01, Txde = 0x02 };

  enum class WordFlags : uint8_t { High = 0, Mid = 1, Low = 2 };
  static constexpr uint8_t makeMask(WordFlags f) { return uint8_t(1u << uint8_t(f)); }
  static constexpr uint8_t addIndex(uint8_t mask, WordFlags f) { return uint8_t(mask | makeMask(f)); }
  static constexpr uint8_t removeIndex(uint8_t mask, WordFlags f) { return uint8_t(mask & ~makeMask(f)); }

  using RxEmptyCallback = std::function<void(bool)>;
  using WriteTxCallback = std::function<void(uint32_t)>;
  using WriteIrqCallback = std::function<void(uint8_t)>;
  using ReadIsrCallback = std::function<uint8_t(uint8_t)>;
  using InitCallback = std::function<void()>;

  Hdi08();

  uint8_t read8(PeriphAddress addr) override;
  uint16_t read16(PeriphAddress addr) override;
  void write8(PeriphAddress addr, uint8_t val) override;
  void write16(PeriphAddress addr, uint16_t val) override;
  void exec(uint32_t cycles) override;

  bool littleEndian() const { return byteAt(Icr) & 0x20; }

  // Board side.
  void writeRx(uint32_t word);
  bool pollRx();
  void clearRx();
  bool canReceiveData() const { return !(byteAt(Isr) & Rxdf); }
  bool pollInterruptRequest(uint8_t& vector);
  void writeTX(WordFlags position, uint8_t byte);

  std::deque<uint32_t>& txQueue() { return m_txQueue; }
  size_t rxQueueSize() const { return m_rxQueue.size(); }

  void setRxEmptyCallback(RxEmptyCallback cb);
  void setWriteTxCallback(WriteTxCallback cb);
  void setWriteIrqCallback(WriteIrqCallback cb);
  void setReadIsrCallback(ReadIsrCallback cb);
  void setInitHdi08Callback(InitCallback cb);

 private:
  uint8_t readRX(uint32_t index);
  void presentNext();
  // A word still queued while the RX registers are free is presented when the
  // firmware looks (status or data read), so it never waits for a next word.
  void refill();
  void sendWord();
  uint8_t isr() { return m_readIsr(uint8_t(byteAt(Isr) | Txde)); }

  uint8_t m_tx[3] = {0, 0, 0};
  std::deque<uint32_t> m_rxQueue;
  uint32_t m_rxWord = 0;
  uint32_t m_rxDelay = 0;
  std::deque<uint32_t> m_txQueue;
  std::deque<uint8_t> m_hostCommands;
  RxEmptyCallback m_rxEmpty;
  WriteTxCallback m_writeTx;
  WriteIrqCallback m_writeIrq;
  ReadIsrCallback m_readIsr;
  InitCallback m_init;
};

// One host interface at a fixed CPU address.
template <uint32_t Base>
class Hdi08Periph : public PeripheralBase<Base, 8> {
 public:
  uint8_t read8(PeriphAddress addr) override { return m_hdi08.read8(addr - Base); }
  uint16_t read16(PeriphAddress addr) override { return m_hdi08.read16(addr - Base); }
  void write8(PeriphAddress addr, uint8_t val) override { m_hdi08.write8(addr - Base, val); }
  void write16(PeriphAddress addr, uint16_t val) override { m_hdi08.write16(addr - Base, val); }
  void exec(uint32_t cycles) override { m_hdi08.exec(cycles); }
  Hdi08& getHdi08() { return m_hdi08; }

 private:
  Hdi08 m_hdi08;
};

}  // namespace mc68k
