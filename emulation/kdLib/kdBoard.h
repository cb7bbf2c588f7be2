// The KD-7521 circuit board (JP-8000 or JP-8080): the H8/300H running the
// firmware from the ROM image, 256 KB of RAM, the ESP chip set and the small
// bus devices; the timing that interleaves the 16 MHz H8 with the chips'
// 384-clock frames; 88,200 Hz stereo output; the JP-8080's audio input; the
// factory reset that builds a first RAM image; and the board's MIDI ports
// and its link to the emulated front panel.
// The chips' frames run on the board's chip workers when it has any (each
// frame of every chip between the same two route copies, so the output is
// the same to the bit whatever the workers).
// Thread rule: the board belongs to the thread that renders it (the board
// thread, or the framework thread that renders synchronously); the chips'
// compile workers and chip workers meet it only inside their frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "esp/dispatcher.h"
#include "h8300h/machine.h"
#include "kdLib/kdChipPool.h"
#include "kdLib/kdChipSet.h"
#include "kdLib/kdDevices.h"
#include "synthLib/frontPanel.hpp"
#include "synthLib/midiBufferParser.hpp"
#include "synthLib/midiRateLimiter.hpp"
#include "synthLib/midiTranslator.hpp"
#include "synthLib/midiTypes.hpp"

namespace kdLib {

class Kd7521 {
 public:
  using Sample = std::pair<int32_t, int32_t>;
  static constexpr uint32_t kRamBase = 0x200000;
  static constexpr uint32_t kRamSize = 0x40000;
  static constexpr uint64_t kH8Clock = 16'000'000;
  static constexpr uint64_t kStepRate = 44'100;
  static constexpr uint64_t kBootHoldCycles = 12'776'185;
  static constexpr uint32_t kThinInterval = 352;
  static constexpr uint32_t kRoutingByte = 0x217028;

  Kd7521(const std::vector<uint8_t>& rom, const std::vector<uint8_t>& ram);
  ~Kd7521();
  Kd7521(const Kd7521&) = delete;
  Kd7521& operator=(const Kd7521&) = delete;

  Sample renderSample();
  void setInput(const Sample& s);
  void step();
  void runDsps();
  void setEspEngine(esp::Engine e);
  // Threads besides the rendering one that run chip frames (0: none).
  void setChipWorkers(int workers);
  int chipWorkers() const { return m_pool ? int(m_pool->workers()) : 0; }
  const ChipPool* chipPool() const { return m_pool.get(); }
  // The workers the product gives a board: one a chip besides the board
  // thread's chip 0, the fastest in real time (fewer workers take less CPU
  // time but leave the board thread more chips a frame).
  static int defaultChipWorkers(bool rack) { return rack ? 4 : 3; }
  static std::vector<uint8_t> createFactoryRam(const std::vector<uint8_t>& rom);
  std::vector<uint8_t> runFactoryReset();

  // MIDI and the front panel.
  void addMidiEvent(const synthLib::SMidiEvent& e);
  void readMidiOut(std::vector<synthLib::SMidiEvent>& out);
  void writeMidiIn(const synthLib::SMidiEvent& e);
  void purgeSuperseded(const std::vector<uint8_t>& sysex);
  void onReceiveMidiByte(uint8_t byte);
  void onReceiveSample(int32_t left, int32_t right);
  void sendLcdText();
  void sendLcdCgRam();

  bool isJp8080() const { return m_isJp8080; }
  h8300h::Machine& machine() { return m_machine; }
  devices::Port& port() { return m_port; }
  devices::Faders& faders() { return m_faders; }
  Lcd& lcd() { return m_lcd; }
  devices::KeyboardChips* keyboardChips() { return m_esp8000.get(); }
  devices::RackChips* rackChips() { return m_esp8080.get(); }
  uint32_t sampleCount() const { return m_sampleCount; }
  size_t pendingMidiCount() const { return m_pendingMidi.size(); }

 private:
  // The per-frame MIDI step.
  void midiSample();
  void releaseHeldMidi();
  void applyDintPhase(uint8_t dint);
  template <typename Chips>
  void runFrames(Chips& chips, uint64_t frames);
  // The same frames on the chip workers, each chip waiting only for the
  // chips whose samples it takes.
  template <typename Chips>
  void runFramesOnWorkers(Chips& chips, uint64_t frames);
  // One step of chip c in such a round (on the thread that holds it).
  template <typename Chips>
  ChipPool::Step stepChip(Chips& chips, size_t c);

  bool m_isJp8080;
  h8300h::Machine m_machine;
  // The chip workers read these at every step: kept off the lines the H8
  // and the LCD write.
  alignas(64) std::unique_ptr<devices::KeyboardChips> m_esp8000;
  std::unique_ptr<devices::RackChips> m_esp8080;
  alignas(64) Lcd m_lcd;
  uint64_t m_lcdTextSent = 0;
  devices::Port m_port;
  devices::Faders m_faders;
  devices::KeyScanner m_keyScanner;
  devices::CatchAllDevice m_catchAll;
  devices::LineMux m_panelMux;
  devices::LineMux m_lcdMux;
  devices::LineMux m_dintMux;
  std::unique_ptr<devices::DintStatus<devices::RackChips>> m_dintStatus;
  uint64_t m_cycleRemainder = 0;
  synthLib::MidiBufferParser m_midiOutParser;
  std::vector<synthLib::SMidiEvent> m_pendingMidi;
  std::vector<Sample> m_output;
  uint64_t m_outputRead = 0;
  Sample m_inputRing[64] = {};
  uint32_t m_inputRead = 0;
  uint32_t m_inputWrite = 4;
  synthLib::MidiRateLimiter m_midiInA;
  synthLib::MidiRateLimiter m_midiInB;
  synthLib::MidiControllerThinner m_controllerThinner;
  uint32_t m_sampleCount = 0;
  std::vector<synthLib::SMidiEvent> m_midiOut;
  synthLib::FrontPanelTransport m_frontPanel;
  alignas(64) std::unique_ptr<ChipPool> m_pool;
  // The frames of one call on the workers: each chip's steps done in the
  // round (a frame a step, then the last frame's end; only the thread that
  // holds the chip touches them), the words every route takes at every
  // frame, and the input and output samples of every frame. A route's words
  // of a frame share a cache line with the tag that says which round and
  // frame wrote them, so the chip that waits for them gets both in one
  // transfer; tags never repeat (the round's number times the frames a
  // round has room for, plus the frame), so no slot is cleared between rounds.
  static constexpr size_t kSlotWords = 14;
  struct alignas(64) RouteSlot {
    std::atomic<uint64_t> tag{~0ull};
    int32_t words[kSlotWords];
  };
  struct alignas(64) ChipSteps {
    uint64_t round = ~0ull;
    uint64_t done = 0;
  };
  // A frame's output sample, written by the last chip's thread, on a line
  // of its own.
  struct alignas(64) FrameOutput {
    Sample sample;
  };
  ChipSteps m_chipSteps[5];
  std::vector<RouteSlot> m_routeSlots;  // route r's frame f at r * m_slotFrames + f
  uint64_t m_slotFrames = 0;
  uint64_t m_roundFrames = 0;
  std::vector<Sample> m_frameInputs;
  std::vector<FrameOutput> m_frameOutputs;
};

}  // namespace kdLib
