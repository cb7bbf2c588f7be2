// The device end of a bit-banged I2C bus: start and stop conditions, bits
// shifted into and out of bytes, acknowledge slots; a derived device gives
// the bytes their meaning.
// Thread rule: the thread that drives the bus pins (a board's 68k thread).
#pragma once

#include <cstdint>
#include <optional>

namespace hwLib {

class I2c {
 public:
  enum class State : uint8_t { Stop = 0, Start = 1 };

  // Answers of 9 bits: bit 8 set means the device drives SDA now with the level in bit 0.
  static constexpr uint32_t kDrive = 0x100;

  virtual ~I2c() = default;

  // Both pins are outputs of the master.
  void masterWrite(bool sda, bool scl);
  // SCL is an output and SDA an input of the master.
  virtual uint32_t masterRead(bool scl);
  // The master switched SDA to output (true) or input (false).
  uint32_t setSdaWrite(bool write);

  void sdaFlip(bool sda);
  void sclFlip(bool scl);
  void setState(State s);

  State getState() const { return m_state; }
  uint8_t getBitPosition() const { return m_bitPos; }
  bool getSda() const { return m_sda; }
  bool getScl() const { return m_scl; }

 protected:
  virtual void onStateChanged(State s);
  virtual void onStartCondition();
  virtual void onStopCondition();
  virtual void onByteWritten();
  virtual uint32_t onAck() { return 0; }
  virtual uint8_t onReadByte() { return 0; }

  uint8_t byte() const { return m_byte; }

 private:
  bool m_sdaWrite = true;
  bool m_sda = false;
  bool m_scl = false;
  State m_state = State::Stop;
  uint8_t m_bitPos = 0xFE;
  uint8_t m_byte = 0;
  uint8_t m_ack = 1;
};

}  // namespace hwLib
