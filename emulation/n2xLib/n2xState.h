// The Nord Lead 2x's sound kept outside the hardware: four part patches
// (singles) and the performance (multi) as SysEx dumps, and knob positions
// set by message. Applies what the host sends, forwards what the firmware
// must see, answers requests and makes the saved state.
// Thread rule: the device's processing thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "n2xLib/n2xTypes.h"
#include "synthLib/device.hpp"
#include "synthLib/midiTranslator.hpp"

namespace n2x {

class Hardware;

constexpr size_t g_singleDumpSize = 139;
constexpr size_t g_singleDumpWithNameSize = 149;
constexpr size_t g_multiDumpSize = 715;
constexpr size_t g_multiDumpWithNameSize = 725;
constexpr uint32_t g_singleParamCount = 66;
constexpr uint32_t g_multiParamCount = 90;
constexpr uint32_t g_firstMultiParam = 264;  // multi parameter m is at 6 + 2 × (264 + m)

// A part patch's parameter, 0..65: its nibble pair at bytes 6 + 2p and 7 + 2p.
enum class SingleParam : uint32_t {};
// A multi parameter in the same numbering, after the four parts' 264:
// multi parameter m is 264 + m (its nibble pair at 6 + 2 × (264 + m)).
enum class MultiParam : uint32_t {
  FirstPartChannel = g_firstMultiParam,  // parts 0..3 listen on channels 0..15 at 264..267
  MasterTune = g_firstMultiParam + 54,   // signed
};
constexpr MultiParam multiParam(uint32_t m) { return MultiParam{g_firstMultiParam + m}; }
constexpr MultiParam partChannelParam(uint8_t part) { return multiParam(part & 3u); }
// The controller number of a part's control change.
enum class ControlChange : uint8_t {};

using SingleDump = std::array<uint8_t, g_singleDumpWithNameSize>;
using MultiDump = std::array<uint8_t, g_multiDumpWithNameSize>;
using SysEx = std::vector<uint8_t>;

class State {
 public:
  State(Hardware* hardware, synthLib::MidiTranslator* translator);

  bool getState(std::vector<uint8_t>& state);
  bool setState(const std::vector<uint8_t>& state);

  bool receive(std::vector<synthLib::SMidiEvent>& responses, const synthLib::SMidiEvent& ev);
  bool receive(const std::vector<uint8_t>& data, synthLib::MidiEventSource source);
  bool receiveNonSysex(const synthLib::SMidiEvent& ev);

  bool changeSingleParameter(uint8_t part, const synthLib::SMidiEvent& cc);
  bool changeSingleParameter(uint8_t part, SingleParam param, uint8_t value);
  static bool changeSingleParameter(SingleDump& dump, SingleParam param, uint8_t value);
  bool changeMultiParameter(MultiParam param, uint8_t value);
  uint8_t getSingleParameter(uint8_t part, SingleParam param) const;
  uint8_t getMultiParameter(MultiParam param) const;
  static constexpr uint32_t getOffsetInSingleDump(SingleParam param) { return 6 + 2 * uint32_t(param); }
  static constexpr uint32_t getOffsetInMultiDump(MultiParam param) { return 6 + 2 * uint32_t(param); }

  using ReplyMatcher = std::function<synthLib::ReplyMatch(const synthLib::SMidiEvent&)>;
  static ReplyMatcher createReplyMatcher(const std::vector<uint8_t>& request);

  uint8_t getArpHoldMask() const;
  void applyMasterTuneToMCU(uint8_t value);

  const SingleDump& getSingle(uint8_t part) const { return m_singles[part & 3]; }
  const MultiDump& getMulti() const { return m_multi; }
  std::optional<uint8_t> getKnobState(KnobType knob) const;
  std::vector<uint8_t> getPartsForMidiChannel(uint8_t channel) const;

  static bool isSingleDump(const std::vector<uint8_t>& d) {
    return d.size() == g_singleDumpSize || d.size() == g_singleDumpWithNameSize;
  }
  static bool isMultiDump(const std::vector<uint8_t>& d) {
    return d.size() == g_multiDumpSize || d.size() == g_multiDumpWithNameSize;
  }
  static bool isDumpWithPatchName(const std::vector<uint8_t>& d) {
    return d.size() == g_singleDumpWithNameSize || d.size() == g_multiDumpWithNameSize;
  }
  static std::string extractPatchName(const std::vector<uint8_t>& d);
  static std::vector<uint8_t> stripPatchName(const std::vector<uint8_t>& d);
  static bool isValidPatchName(const std::vector<uint8_t>& d);
  static std::vector<uint8_t> validateDump(const std::vector<uint8_t>& d);

  static std::vector<uint8_t> createKnobSysex(KnobType knob, uint8_t value);
  static bool parseKnobSysex(KnobType& knob, uint8_t& value, const std::vector<uint8_t>& d);
  static void createPartCC(uint8_t part, synthLib::SMidiEvent& ev);
  static std::vector<uint8_t> createArpHoldSysex(uint8_t mask);

  static void createDefaultSingle(SingleDump& single, uint8_t byte5, uint8_t byte4 = 0);
  static void createDefaultMulti(MultiDump& multi, uint8_t byte4 = 30);
  static std::array<uint8_t, g_multiParamCount> createMultiDefaultData();
  static void extractSingleFromMulti(SingleDump& single, const MultiDump& multi, uint8_t part);
  static void copySingleToMulti(MultiDump& multi, const SingleDump& single, uint8_t part);
  void updateMultiFromSingles();

  static const std::unordered_map<ControlChange, SingleParam>& controlChangeMap();

 private:
  void send(const synthLib::SMidiEvent& ev);

  Hardware* m_hardware;
  synthLib::MidiTranslator* m_translator;
  std::array<SingleDump, 4> m_singles{};
  MultiDump m_multi{};
  std::unordered_map<KnobType, uint8_t> m_knobStates;
};

}  // namespace n2x
