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
constexpr uint32_t g_multiParamMasterTune = 54;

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
  bool changeSingleParameter(uint8_t part, uint32_t param, uint8_t value);
  static bool changeSingleParameter(SingleDump& dump, uint32_t param, uint8_t value);
  bool changeMultiParameter(uint32_t param, uint8_t value);
  uint8_t getSingleParameter(uint8_t part, uint32_t param) const;
  uint8_t getMultiParameter(uint32_t param) const;
  static constexpr uint32_t getOffsetInSingleDump(uint32_t param) { return 6 + 2 * param; }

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

  static const std::unordered_map<uint8_t, uint32_t>& controlChangeMap();

 private:
  void send(const synthLib::SMidiEvent& ev);

  Hardware* m_hardware;
  synthLib::MidiTranslator* m_translator;
  std::array<SingleDump, 4> m_singles{};
  MultiDump m_multi{};
  std::unordered_map<KnobType, uint8_t> m_knobStates;
};

}  // namespace n2x
