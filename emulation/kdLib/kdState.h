// The JP-8000/JP-8080 SysEx model: Roland data requests and data sets into
// the instrument's 28-bit parameter address space, taken apart and built,
// and a copy of the temporary performance and system settings kept from
// every data set that passes, from which they are written out again.
// Thread rule: a State has no lock; its owner uses it from one call at a
// time. The static functions keep no state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "synthLib/device.hpp"
#include "synthLib/midiTypes.hpp"

namespace rLib {

namespace sysex {
struct Model {
  uint8_t bytes[4];
  uint8_t count;
};
void appendHeader(std::vector<uint8_t>& out, const Model& model, uint8_t deviceId, uint8_t command);
}  // namespace sysex

// A sparse byte store addressed by Roland addresses (four 7-bit digits):
// pages of 128 bytes keyed by the first three digits; FF marks a byte not set.
class Storage {
 public:
  using Address = std::array<uint8_t, 4>;
  static uint32_t toLinearAddress(const Address& a);
  static Address fromLinearAddress(uint32_t linear);
  bool write(const Address& a, const std::vector<uint8_t>& data);
  bool write(const Address& a, uint8_t value);
  uint8_t read(const Address& a) const;
  size_t read(std::vector<uint8_t>& out, const Address& a, size_t count) const;
  bool empty() const { return m_pages.empty(); }

 private:
  std::map<uint32_t, std::array<uint8_t, 128>> m_pages;
};

}  // namespace rLib

namespace kdLib {

// Offsets of the parameter families within their blocks.
enum class PerformanceData : uint16_t {
  Common = 0x0000,
  VoiceModulator = 0x0800,
  PartUpper = 0x1000,
  PartLower = 0x1100,
  PatchUpper = 0x4000,
  PatchLower = 0x4200,
};
enum class Patch : uint16_t {};
enum class Part : uint16_t {};
enum class PerformanceCommon : uint16_t {};
enum class VoiceModulator : uint16_t {};
enum class SystemParameter : uint16_t {};
enum class AddressArea : uint32_t {
  System = 0x00000000,
  Performance = 0x01000000,
  UserPatch = 0x02000000,
  UserPerformance = 0x03000000,
};
enum class UserPerformanceArea : uint32_t {};
enum class SysexByte : uint8_t {
  CommandRequest = 0x11,
  CommandDataSet = 0x12,
  DeviceId = 0x10,
};

class State {
 public:
  using Message = std::vector<uint8_t>;
  using Address4 = rLib::Storage::Address;
  static constexpr uint32_t kInvalidAddress = 0xFFFFFFFF;
  static constexpr uint32_t kInvalidArea = 0xFF000000;

  static bool isMessage(const Message& m);
  static Address4 getAddress4(const Message& m);
  static uint32_t getAddress(const Message& m);
  static bool setAddress(Message& m, uint32_t address);
  static uint32_t getAddressArea(const Message& m);
  static uint32_t getAddressArea(uint32_t address) { return address & 0xFF000000; }
  static uint32_t getBankNumber(uint32_t address);
  static uint32_t getProgramNumber(uint32_t address);
  static bool setBankNumber(Message& m, uint32_t bank);
  static bool setProgramNumber(Message& m, uint32_t program);
  static std::optional<std::string> getName(const Message& m);
  static bool setName(Message& m, const std::string& name);
  static bool is14BitData(Patch p);
  static bool is14BitData(PerformanceCommon c);
  static bool is14BitData(Part) { return false; }

  static Message createHeader(uint8_t command, uint8_t deviceId, const Address4& address);
  static uint8_t calcChecksum(const Message& m);
  static bool updateChecksum(Message& m);
  static void createFooter(Message& m);
  static Address4 toAddress(uint32_t address);
  static Address4 toAddress(PerformanceData d, Patch p);
  static Address4 toAddress(PerformanceData d, Part x);
  static Address4 toAddress(PerformanceData d, PerformanceCommon x);
  static void addParameter(Message& m, bool is14Bit, uint32_t value);

  static Message createParameterChange(PerformanceData d, Patch p, uint32_t value);
  static Message createParameterChange(PerformanceData d, Part x, uint32_t value);
  static Message createParameterChange(PerformanceCommon c, uint32_t value);
  static Message createParameterChange(VoiceModulator v, uint32_t value);
  static Message createParameterChange(SystemParameter s, uint32_t value);
  static Message createPerformanceRequest(AddressArea area, UserPerformanceArea performance);
  static Message createSystemRequest();

  static bool isSystemDump(const Message& m, bool jp8000);
  static synthLib::Device::ReplyMatcher createReplyMatcher(const Message& m);

  bool receive(const Message& m);
  bool receive(const synthLib::SMidiEvent& e);
  bool receive(const std::vector<synthLib::SMidiEvent>& events);

  bool createSystemDump(synthLib::SMidiEvent& out) const;
  bool createTempPerformanceDumps(std::vector<synthLib::SMidiEvent>& out) const;
  bool createTempPerformanceDumps(std::vector<synthLib::SMidiEvent>& out, PerformanceData block) const;
  bool createTempPerformanceDumps(std::vector<synthLib::SMidiEvent>& out, PerformanceData block, size_t size,
                                  size_t secondSize) const;

 private:
  static Message dataSet(const Address4& address);
  rLib::Storage m_tempPerformance;
  rLib::Storage m_system;
};

}  // namespace kdLib
