// The Microwave II/XT's SysEx state model: the latest copy of every dump that
// passes between the host and the firmware (singles, multis, waves,
// wavetables, global and mode data), requests answered from those copies,
// parameter changes applied to them, the device state blob written from them
// and read back, and the start-up fetch of the firmware's global and mode
// data. A message with a byte at or above 0x80 inside its frame is never
// stored, so every saved state reads back.
// Thread rule: the framework's processing thread; createInitState while the
// device is built.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <utility>
#include <vector>

#include "microwave/xtWaves.h"
#include "synthLib/device.hpp"
#include "wLib/wState.h"

namespace xt {

// Numeric parameter indexes: global parameter p is global dump byte 5 + p,
// mode parameter p mode dump byte 5 + p (0: the play mode); a multi
// parameter m goes out in a multi parameter change as m - 32.
enum class GlobalParameter : uint8_t {};
// Byte 5 of single and multi messages: the bank or edit buffer addressed.
enum class LocationH : uint8_t {
  FirstBank = 0x00,         // singles and multis, numbers 0-127
  SecondBank = 0x01,        // singles only, numbers 0-127
  EditBuffer = 0x20,        // the single-mode edit buffer, or the multi edit buffer
  InstrumentBuffer = 0x30,  // the singles of the multi's instruments, numbers 0-7
};
enum class ModeParameter : uint8_t { PlayMode = 0 };
enum class MultiParameter : uint8_t {};

// What the state model hands the wave-preview messages to (the device's
// xt::WavePreview): a wave to audition (command 0x19), a wave control table
// (0x1A) and the preview mode (0x39). True when the message was taken.
class WavePreviewReceiver {
 public:
  virtual ~WavePreviewReceiver() = default;
  virtual bool receiveWave(const SysEx& m) = 0;
  virtual bool receiveWaveControlTable(const SysEx& m) = 0;
  virtual bool receiveWavePreviewMode(const SysEx& m) = 0;
};

class State : public wLib::StateModel<State> {
 public:
  using Replies = std::vector<SysEx>;
  enum class DumpType { Single = 0, Multi = 1, Global = 2, Mode = 3, Wave = 4, Table = 5 };
  static constexpr size_t kDump = 265, kGlobalDump = 39, kModeDump = 7;
  static constexpr uint16_t kWaveCount = 1250, kTableCount = 128;

  // send hands a message to the firmware; preview (which outlives the model,
  // or null for a model with no machine behind it) takes the wave-preview
  // messages.
  State(std::function<void(const SysEx&)> send, WavePreviewReceiver* preview);

  bool receive(Replies& replies, const SysEx& message, Origin origin);
  bool receive(Replies& replies, const synthLib::SMidiEvent& event, Origin origin);
  bool getState(std::vector<uint8_t>& state, synthLib::StateType type) const;
  bool setState(const std::vector<uint8_t>& state, synthLib::StateType type);
  // Asks the firmware for its global and mode data, feeding its output back
  // through run (which runs the machine a little and returns the bytes it
  // sent) until both are here or the time is up, then imposes the start-up
  // global settings. False when the firmware never answered.
  bool createInitState(const std::function<void(std::vector<uint8_t>&)>& run, double seconds);
  void process(uint32_t frames);

  const std::array<uint8_t, kDump>* getSingle(uint8_t location, uint8_t number) const;
  const std::array<uint8_t, kDump>* getMulti(uint8_t location, uint8_t number) const;
  const std::array<uint8_t, 137>* getWave(WaveId id) const;
  const std::array<uint8_t, kDump>* getTable(TableId id) const;
  const std::array<uint8_t, kGlobalDump>* getGlobal() const;
  const std::array<uint8_t, kModeDump>* getMode() const;
  // Global parameter p is global dump byte 5 + p, mode parameter p mode dump byte 5 + p (0 out of range).
  uint8_t getGlobalParameter(GlobalParameter p) const {
    return uint8_t(p) < kGlobalDump - 7 ? m_global[5 + uint8_t(p)] : 0;
  }
  uint8_t getModeParameter(ModeParameter p) const { return uint8_t(p) < kModeDump - 6 ? m_mode[5 + uint8_t(p)] : 0; }
  // Stores a global parameter without sending anything.
  void setGlobalParameter(GlobalParameter parameter, uint8_t value);
  // The stored byte that a parameter change addresses (its value byte may be
  // missing), or nothing when the address is out of range.
  std::optional<uint8_t> getSingleParameter(const SysEx& message) const;
  std::optional<uint8_t> getMultiParameter(const SysEx& message) const;
  std::optional<uint8_t> getGlobalParameter(const SysEx& message) const;

  // Messages the model sends the firmware itself (nothing while silent).
  void requestSingle(uint8_t location, uint8_t number);
  void requestMulti(uint8_t location, uint8_t number);
  void requestGlobal();
  void requestMode();
  // Stores the parameter, then sends the 9-byte global parameter change.
  void sendGlobalParameter(GlobalParameter parameter, uint8_t value);
  // A multi parameter change as from outside: stored and forwarded.
  void sendMultiParameter(uint8_t instrument, MultiParameter parameter, uint8_t value);
  // A dump of the data as the first multi of the first bank; not stored.
  void sendMulti(const std::vector<uint8_t>& data);
  bool isMultiMode() const { return m_mode[0] == 0xF0 && m_mode[5] != 0; }
  size_t delayedCallCount() const { return m_delayed.size(); }

  // The per-kind steps of receive. getDump answers a request from a filled
  // slot or hands it to the firmware; parseDump stores a dump and forwards
  // it; modifyDump applies a parameter change and forwards it.
  bool getDump(DumpType type, Replies& replies, const SysEx& m);
  bool parseDump(DumpType type, const SysEx& m);
  bool modifyDump(DumpType type, const SysEx& m);
  // A copy of the slot a request names appended to the replies; false when
  // the slot is out of range or empty.
  bool getSingle(Replies& replies, const SysEx& request) const;
  bool getMulti(Replies& replies, const SysEx& request) const;
  bool getWave(Replies& replies, const SysEx& request) const;
  bool getTable(Replies& replies, const SysEx& request) const;
  bool getGlobal(Replies& replies) const;
  bool getMode(Replies& replies) const;
  // Stores without forwarding (false for a wrong length or address). Waves
  // and tables are forwarded as well, but only when their bytes changed.
  bool parseSingleDump(const SysEx& m);
  bool parseMultiDump(const SysEx& m);
  bool parseGlobalDump(const SysEx& m);
  bool parseModeDump(const SysEx& m);
  bool parseWaveDump(const SysEx& m);
  bool parseTableDump(const SysEx& m);
  // A message from outside sent on to the firmware (one from the device is
  // not); a wave also makes the wavetables that use it reload.
  void forwardToDevice(const SysEx& m);
  // Empties instrument buffer 0, the single-mode edit buffer and, in multi
  // play mode, the multi edit buffer.
  void onPlayModeChanged();
  // Parameter changes stored without forwarding.
  bool modifySingle(const SysEx& m);
  bool modifyMulti(const SysEx& m);
  bool modifyGlobal(const SysEx& m);

  static bool setSingleName(SysEx& dump, const std::string& name);
  static uint16_t getWavetableFromSingleDump(const SysEx& dump) { return dump.size() > 32 ? dump[32] : 0xFFFF; }

 private:
  using Dump = std::array<uint8_t, kDump>;
  std::array<uint8_t, kDump>* singleSlot(uint8_t location, uint8_t number);
  std::array<uint8_t, kDump>* multiSlot(uint8_t location, uint8_t number);
  // The stored byte a parameter change addresses, or null when out of range.
  uint8_t* singleParameter(const SysEx& m);
  uint8_t* multiParameter(const SysEx& m);
  uint8_t* globalParameter(const SysEx& m);
  void refreshTablesUsing(WaveId wave);
  template <size_t N>
  static bool filled(const std::array<uint8_t, N>& a) { return a[0] == 0xF0; }
  template <size_t N>
  static bool answer(Replies& r, const std::array<uint8_t, N>* slot) {
    if (!slot || !filled(*slot)) return false;
    r.emplace_back(slot->begin(), slot->end());
    return true;
  }
  template <size_t N>
  static void store(std::array<uint8_t, N>& slot, const SysEx& m) {
    std::copy_n(m.begin(), N, slot.begin());
  }
  // A single or multi dump stored in the slot its location and number name.
  static bool storeDump(Dump* slot, const SysEx& m) {
    if (!slot) return false;
    store(*slot, m);
    return true;
  }
  static std::optional<uint8_t> valueAt(const uint8_t* at) {
    return at ? std::optional<uint8_t>(*at) : std::nullopt;
  }

  WavePreviewReceiver* m_preview = nullptr;
  std::array<Dump, 256> m_singles{};
  std::array<Dump, 128> m_multis{};
  std::array<std::array<uint8_t, 137>, kWaveCount> m_waves{};
  std::array<Dump, kTableCount> m_tables{};
  std::array<Dump, 8> m_instruments{};
  Dump m_singleEdit{};
  Dump m_multiEdit{};
  std::array<uint8_t, kGlobalDump> m_global{};
  std::array<uint8_t, kModeDump> m_mode{};
  std::list<std::pair<int32_t, std::function<void()>>> m_delayed;
};

}  // namespace xt
