// The microQ's SysEx state model: the latest copy of every single, multi,
// drum map, global and mode dump between the host and the firmware, dump
// and parameter requests answered from those copies, parameter changes
// applied, program changes followed by a request for the new sound (marked
// as the model's own, so that the device expects its answer), the device
// state blob written and read back, and the start-up fetch of the global
// data with the imposed settings and sequencer multi. A message with a byte
// at or above 0x80 inside its frame is never stored.
// Thread rule: the framework's processing thread; createInitState while the
// device is built.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "synthLib/device.hpp"
#include "wLib/wState.h"

namespace mqLib {

// The buffer byte (byte 5) of single, multi and drum map requests and dumps.
// Singles live in banks A-C (each under two numbers), the edit buffer and
// the instrument buffers; multis and drum maps in bank A and their edit
// buffer.
enum class MidiBufferNum : uint8_t {
  BankA = 0x00,
  BankB = 0x01,
  BankC = 0x02,
  EditBuffer = 0x20,
  InstrumentBuffers = 0x30,
  BankAAlt = 0x40,
  BankBAlt = 0x41,
  BankCAlt = 0x42,
};

// The number byte (byte 6) of a single: 0-99 in a bank; in the instrument
// buffers the multi's 16 instruments from FirstInstrument (in single play
// mode the first is the edit buffer) and 32 further singles from
// FirstFurtherSingle up to EndOfFurtherSingles. A single parameter change
// names the same numbers as its instrument.
enum class MidiSoundLocation : uint8_t {
  FirstInstrument = 0,
  FirstFurtherSingle = 16,
  EndOfFurtherSingles = 48,
  EndOfBank = 100,
};

class State : public wLib::StateModel<State> {
 public:
  using Replies = std::vector<SysEx>;
  enum class DumpType { Single = 0, Multi = 1, Drum = 2, Global = 3, Mode = 4 };
  static constexpr size_t kSingle = 392, kMulti = 393, kGlobal = 207, kMode = 8;
  static constexpr uint8_t kModel = 0x10;

  explicit State(std::function<void(const SysEx&)> send);

  bool receive(Replies& replies, const SysEx& message, Origin origin);
  bool receive(Replies& replies, const synthLib::SMidiEvent& event, Origin origin);
  bool getState(std::vector<uint8_t>& state, synthLib::StateType type) const;
  bool setState(const std::vector<uint8_t>& state, synthLib::StateType type);
  // As the Microwave II/XT's: false when the firmware never sent its global data.
  bool createInitState(const std::function<void(std::vector<uint8_t>&)>& run, double seconds);
  // The requests the model sent for itself since the last call.
  std::vector<SysEx> takeOwnRequests() { return std::exchange(m_ownRequests, {}); }

  // The steps of receive for one kind of dump, usable alone: a request
  // answered from the copy or else forwarded (true either way); a dump
  // stored and forwarded; a parameter change applied and forwarded; a
  // parameter request answered (never forwarded). False for a wrong length
  // or address.
  bool getDump(DumpType type, Replies& replies, const SysEx& request);
  bool parseDump(DumpType type, const SysEx& dump);
  bool modifyDump(DumpType type, const SysEx& message);
  bool requestDumpParameter(DumpType type, Replies& replies, const SysEx& request);
  // Sends the message unchanged when it came from outside.
  void forwardToDevice(const SysEx& m) const {
    if (m_origin == Origin::External) sendSysex(m);
  }

  // A copy of the stored dump the request addresses appended to the
  // replies; false when it is absent or out of range.
  bool getSingle(Replies& replies, const SysEx& request);
  bool getMulti(Replies& replies, const SysEx& request);
  bool getDrumMap(Replies& replies, const SysEx& request);
  bool getGlobal(Replies& replies);
  bool getMode(Replies& replies);
  // Stores without forwarding.
  bool parseSingleDump(const SysEx& dump);
  bool parseMultiDump(const SysEx& dump);
  bool parseDrumDump(const SysEx& dump);
  bool parseGlobalDump(const SysEx& dump);
  bool parseModeDump(const SysEx& dump);
  bool modifySingle(const SysEx& message);
  bool modifyMulti(const SysEx& message);
  bool modifyDrum(const SysEx& message);
  bool modifyGlobal(const SysEx& message);  // a new play mode asks for the sound now playing
  bool modifyMode(const SysEx& message);
  // The stored byte a parameter request addresses, or nothing.
  std::optional<uint8_t> getSingleParameter(const SysEx& request);
  std::optional<uint8_t> getMultiParameter(const SysEx& request);
  std::optional<uint8_t> getDrumParameter(const SysEx& request);
  std::optional<uint8_t> getGlobalParameter(const SysEx& request);
  std::optional<uint8_t> getModeParameter(const SysEx& request);

  const SysEx* getSingle(uint8_t buffer, uint8_t number) const;
  const SysEx* getMulti(uint8_t buffer, uint8_t number) const;
  const SysEx* getDrumMap(uint8_t buffer, uint8_t number) const;
  const SysEx* getGlobal() const { return m_global.size() == kGlobal && m_global[5] == 0x31 ? &m_global : nullptr; }
  const SysEx* getMode() const { return m_mode.size() == kMode ? &m_mode : nullptr; }
  bool isMultiMode() const { return getGlobal() && m_global[5 + 21] != 0; }

  // Requests sent to the firmware: those of a single or a multi are the
  // model's own (taken by takeOwnRequests); none is sent while silent.
  void requestSingle(MidiBufferNum buffer, uint8_t number);
  void requestMulti(MidiBufferNum buffer, uint8_t number);
  void requestGlobal() { sendSysex({0xF0, 0x3E, kModel, 0x7F, 0x04, 0xF7}); }
  // The first multi of bank A with the given 384 data bytes; not stored.
  void sendMulti(const std::vector<uint8_t>& data);
  // A global parameter of the stored dump (0 while there is none); set
  // stores it, send stores and sends it to the firmware.
  uint8_t getGlobalParameter(uint32_t parameter) const;
  void setGlobalParameter(uint32_t parameter, uint8_t value);
  void sendGlobalParameter(uint32_t parameter, uint8_t value);

  static uint8_t getCommand(const SysEx& m);
  static void createSequencerMultiData(std::vector<uint8_t>& data);
  static bool setSingleName(SysEx& dump, const std::string& name);
  static bool setCategory(SysEx& dump, const std::string& category);

 private:
  SysEx* singleSlot(uint8_t buffer, uint8_t number);
  SysEx* multiSlot(uint8_t buffer, uint8_t number);
  SysEx* drumSlot(uint8_t buffer, uint8_t number);
  SysEx* singleTarget(uint8_t instrument);
  SysEx* instrumentSlot(uint8_t number);  // an instrument or further single, by its number
  bool parameterAddress(DumpType type, const SysEx& m, size_t minLength, SysEx*& target, size_t& at);
  bool modify(DumpType type, const SysEx& m);
  std::optional<uint8_t> parameter(DumpType type, const SysEx& m);
  void sendOwnRequest(SysEx m);

  std::vector<SysEx> m_singles;      // banks A, B, C: 300
  std::vector<SysEx> m_drums;        // 20
  std::vector<SysEx> m_multis;       // 100
  std::vector<SysEx> m_instruments;  // 16
  SysEx m_singleEdit;
  std::vector<SysEx> m_extraSingles;  // 32
  SysEx m_multiEdit;
  SysEx m_drumEdit;
  SysEx m_global;
  SysEx m_mode;
  uint8_t m_lastBank = 0;  // the value of the last control change 32
  std::vector<SysEx> m_ownRequests;
};

}  // namespace mqLib
