// The I2C EEPROM driven pin by pin the way a board's port callbacks drive it.
#include <gtest/gtest.h>

#include "baseLib/logging.hpp"
#include "hardwareLib/i2cFlash.h"

namespace {

// A bus master on two pins: SDA output or input, SCL always an output.
struct Master {
  hwLib::I2cFlash& dev;
  bool sdaOut = true, sda = true, scl = true;
  int sdaIn = -1;  // the level the device put on the master's SDA input

  // both lines come up one after the other (a change of both at once is ignored)
  explicit Master(hwLib::I2cFlash& d) : dev(d) {
    dev.masterWrite(false, true);
    dev.masterWrite(true, true);
  }
  void drive() {
    if (sdaOut) dev.masterWrite(sda, scl);
    else take(dev.masterRead(scl));
  }
  void take(uint32_t answer) {
    if (answer & hwLib::I2c::kDrive) sdaIn = int(answer & 1);
  }
  void setSdaOut(bool out) {
    sdaOut = out;
    take(dev.setSdaWrite(out));
  }
  void pins(bool d, bool c) { sda = d; drive(); scl = c; drive(); }
  void start() { setSdaOut(true); sda = true; scl = true; drive(); sda = false; drive(); scl = false; drive(); }
  void stop() { setSdaOut(true); sda = false; drive(); scl = true; drive(); sda = true; drive(); }
  void clock() { scl = true; drive(); scl = false; drive(); }
  // Sends a byte; returns the device's acknowledge (0 = ACK).
  int send(uint8_t b) {
    setSdaOut(true);
    for (int i = 7; i >= 0; --i) { sda = (b >> i) & 1; drive(); clock(); }
    sdaIn = -1;
    setSdaOut(false);
    clock();
    return sdaIn;
  }
  uint8_t receive(bool ack) {
    setSdaOut(false);
    uint8_t b = 0;
    for (int i = 7; i >= 0; --i) { sdaIn = -1; clock(); b = uint8_t(b | ((sdaIn & 1) << i)); }
    setSdaOut(true);
    sda = !ack;
    drive();
    clock();
    return b;
  }
  void address(uint16_t a) {
    start();
    EXPECT_EQ(send(0xA0), 0);
    EXPECT_EQ(send(uint8_t(a >> 8)), 0);
    EXPECT_EQ(send(uint8_t(a)), 0);
  }
};

struct QuietLog {
  QuietLog() { Logging::setLogFunc([](const std::string&) {}); }
  ~QuietLog() { Logging::setLogFunc({}); }
};

TEST(HwI2cFlash, WritesWrapInsideTheirPageAndReadsFollowTheAddress) {
  QuietLog quiet;
  hwLib::I2cFlash flash;
  EXPECT_EQ(flash.getData()[0x1234], 0xFF);
  Master m(flash);
  m.address(0x017E);
  for (uint8_t v : {0x11, 0x22, 0x33, 0x44}) EXPECT_EQ(m.send(v), 0) << "every data byte is acknowledged";
  m.stop();
  EXPECT_EQ(flash.getData()[0x017E], 0x11);
  EXPECT_EQ(flash.getData()[0x017F], 0x22);
  EXPECT_EQ(flash.getData()[0x0100], 0x33) << "the page wraps";
  EXPECT_EQ(flash.getData()[0x0101], 0x44);
  EXPECT_EQ(flash.getData()[0x0180], 0xFF);
  EXPECT_EQ(flash.getBitPosition(), 0xFE) << "idle after the stop";

  // random read: address, repeated start, control byte, sequential bytes
  m.address(0x017F);
  m.start();
  EXPECT_EQ(m.send(0xA1), 0);
  EXPECT_EQ(m.receive(true), 0x22);
  EXPECT_EQ(m.receive(true), 0xFF);
  m.stop();

  std::vector<uint8_t> image(65536, 0);
  image[0xFFFF] = 0x5A;
  EXPECT_FALSE(flash.setData(std::vector<uint8_t>(100)));
  EXPECT_EQ(flash.getData()[0x017E], 0x11) << "a wrong length changes nothing";
  ASSERT_TRUE(flash.setData(image));
  m.address(0xFFFF);
  m.start();
  m.send(0xA1);
  EXPECT_EQ(m.receive(true), 0x5A);
  EXPECT_EQ(m.receive(false), 0x5A) << "reads stop at the last address";
  m.stop();
}

TEST(HwI2c, PinChangesAtOnceAndOutsideATransferAreIgnored) {
  QuietLog quiet;
  hwLib::I2cFlash flash;
  flash.masterWrite(true, true);  // from both low: ignored
  EXPECT_FALSE(flash.getSda());
  EXPECT_FALSE(flash.getScl());
  flash.masterWrite(false, true);
  flash.masterWrite(true, true);
  flash.masterWrite(false, false);  // both at once: nothing, nothing stored
  EXPECT_TRUE(flash.getSda());
  EXPECT_TRUE(flash.getScl());
  EXPECT_EQ(flash.getState(), hwLib::I2c::State::Stop);
  flash.masterWrite(true, false);
  flash.masterWrite(true, true);
  EXPECT_EQ(flash.getBitPosition(), 0xFE) << "clock edges do nothing without a start";
  flash.masterWrite(false, true);
  EXPECT_EQ(flash.getState(), hwLib::I2c::State::Start);
  EXPECT_EQ(flash.getBitPosition(), 7);
  flash.masterWrite(false, false);
  flash.masterWrite(true, false);
  flash.masterWrite(true, true);
  EXPECT_EQ(flash.getBitPosition(), 6);
  flash.masterWrite(false, true);  // a start in the middle of a byte
  EXPECT_EQ(flash.getBitPosition(), 7);
  flash.masterWrite(true, true);
  EXPECT_EQ(flash.getState(), hwLib::I2c::State::Stop);
  EXPECT_EQ(flash.getBitPosition(), 0xFE);
}

}  // namespace
