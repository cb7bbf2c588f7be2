// The queued serial module at 0xFFC00: the SCI (a UART the board feeds and
// drains through writeSciRX / readSciTX), the QSPI queue that hands each
// transmit word to the board, and port QS. The QSPI RAM is part of the image.
// Thread rule: the microcontroller's thread, except writeSciRX and readSciTX,
// which any thread may call (each takes its queue's lock).
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

#include "mc68k/peripheralBase.h"
#include "mc68k/port.h"

namespace mc68k {

class Mc68k;
class Qsm;

// The QSPI as a part of its own; its state lives in the QSM.
class Qspi {
 public:
  explicit Qspi(Qsm& qsm) : m_qsm(qsm) {}
  void exec(uint32_t cycles) { (void)cycles; }
  Qsm& getQsm() { return m_qsm; }

 private:
  Qsm& m_qsm;
};

class Qsm : public PeripheralBase<0xFFC00, 512> {
 public:
  enum Register : uint32_t {
    Qilr = 0xFFC04, Qivr = 0xFFC05, Sccr0 = 0xFFC08, Sccr1 = 0xFFC0A, Scsr = 0xFFC0C, Scdr = 0xFFC0E,
    Portqs = 0xFFC15, Pqspar = 0xFFC16, Ddrqs = 0xFFC17, Spcr0 = 0xFFC18, Spcr1 = 0xFFC1A, Spcr2 = 0xFFC1C,
    Spcr3 = 0xFFC1E, Spsr = 0xFFC1F, ReceiveRam = 0xFFD00, TransmitRam = 0xFFD20, CommandRam = 0xFFD40,
  };
  enum class Sccr1Bits : uint32_t { RE = 2, TE = 3, RIE = 5, TCIE = 6, TIE = 7 };
  enum class ScsrBits : uint32_t { RDRF = 6, TC = 7, TDRE = 8 };

  using SpiTxCallback = std::function<void(uint16_t data, uint8_t index)>;
  using SpiTxFinishCallback = std::function<void(uint8_t queuePointer)>;

  explicit Qsm(Mc68k& uc);

  uint8_t read8(PeriphAddress addr) override;
  uint16_t read16(PeriphAddress addr) override;
  void write8(PeriphAddress addr, uint8_t val) override;
  void write16(PeriphAddress addr, uint16_t val) override;
  void exec(uint32_t cycles) override;

  // Board side, any thread.
  void writeSciRX(uint16_t word);
  void readSciTX(std::deque<uint16_t>& out);

  uint16_t readSciStatus();
  uint16_t readSciRX();
  void writeSciData(uint16_t word);
  void injectInterrupt();

  void setSpiWriteCallback(SpiTxCallback cb);
  void setSpiWriteFinishCallback(SpiTxFinishCallback cb);
  void startTransmit(bool fromStart = false);
  void cancelTransmit();
  uint32_t qspiWordDelayCycles(uint8_t entry) const;
  static constexpr uint32_t transmitRamAddr(uint8_t entry) { return TransmitRam + 2u * entry; }
  static constexpr uint32_t receiveRamAddr(uint8_t entry) { return ReceiveRam + 2u * entry; }
  static constexpr uint32_t commandRamAddr(uint8_t entry) { return CommandRam + entry; }

  bool bitTest(Sccr1Bits bit) const { return wordAt(Sccr1) & (1u << uint32_t(bit)); }
  bool bitTest(ScsrBits bit) { return readSciStatus() & (1u << uint32_t(bit)); }
  void set(ScsrBits bit) { store16(Scsr, uint16_t(wordAt(Scsr) | (1u << uint32_t(bit)))); }
  void clear(ScsrBits bit) { store16(Scsr, uint16_t(wordAt(Scsr) & ~(1u << uint32_t(bit)))); }

  Port& getPortQS() { return m_portQS; }
  Qspi& getQspi() { return m_qspi; }

 private:
  void execTransmit();
  void finishTransfer();
  void writeSpcr3(uint16_t before, uint16_t after);
  uint8_t sciVector() const { return uint8_t(byteAt(Qivr) & 0xFE); }
  uint8_t sciLevel() const { return uint8_t((wordAt(Qilr) >> 8) & 7); }
  bool spe() const { return wordAt(Spcr1) & 0x8000; }
  bool halt() const { return wordAt(Spcr3) & 0x0100; }

  Mc68k& m_uc;
  Port m_portQS;
  Qspi m_qspi;
  uint8_t m_queuePointer = 0xFF;
  uint8_t m_lastEntry = 0xFF;
  uint32_t m_qspiDelay = 0;
  std::mutex m_txLock;
  std::deque<uint16_t> m_txQueue;
  std::mutex m_rxLock;
  std::deque<uint16_t> m_rxQueue;
  std::atomic<bool> m_rxEmpty{true};
  uint32_t m_rxDelay = 0;
  uint16_t m_lastRxWord = 0;
  uint16_t m_txState = 0;
  SpiTxCallback m_spiTxCallback;
  SpiTxFinishCallback m_spiTxFinishCallback;
};

}  // namespace mc68k
