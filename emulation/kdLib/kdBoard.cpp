/*
 * Builds the memory map for either model and then runs on demand: renderSample calls step until a
 * sample is ready, and step runs a slice of H8 cycles followed by the chip frames that have come
 * due. Each finished frame passes through onReceiveSample, which also advances the MIDI clock, so
 * MIDI pacing is counted in output samples. Incoming events wait in m_pendingMidi until the
 * firmware has booted, then pass the controller thinner, writeMidiIn and a rate limiter on their
 * way to the serial ports. Frames run either in a plain loop or as steps on the chip pool, and
 * both paths must move the same words at the same frame boundaries.
 */
#include "kdLib/kdBoard.h"

#include <algorithm>
#include <cstring>

#include "baseLib/logging.hpp"
#include "kdLib/kdRom.h"
#include "kdLib/kdState.h"
#include "synthLib/device.hpp"

namespace kdLib {

namespace {

// Universal messages the firmware is not given: MIDI Tuning Standard bulk
// dumps and master fine tuning.
bool acceptSysex(const std::vector<uint8_t>& m) {
  // Short or unframed messages pass unchecked; this test also keeps the indexing up to m[4] below
  // in range.
  if (m.size() <= 5 || m.front() != 0xF0 || m.back() != 0xF7) return true;
  if (m[1] == 0x7E && m[3] == 0x08 && m[4] == 0x01) return false;
  if (m.size() == 8 && m[1] == 0x7F && m[3] == 0x04 && m[4] == 0x03) return false;
  return true;
}

// Key presses of the factory reset, by step: (key, pressed); key -1 releases all.
struct KeyAction {
  int key;
  bool pressed;
};

std::vector<KeyAction> factoryActions(uint32_t i, bool rack) {
  if (i == 1) return {{-1, false}};
  if (rack) {
    switch (i) {
      case 4: return {{50, true}};
      case 5: return {{50, false}};
      case 6: return {{38, true}};
      case 20: return {{61, true}};
      case 21: return {{61, false}};
      case 22: return {{51, true}};
      case 23: return {{51, false}};
      default: break;
    }
    // Even steps press and odd steps release, so key 38, first pressed at step 6, is released at
    // 7, pressed again at 8 and finally released at 17.
    if (i >= 7 && i <= 17) return {{38, i % 2 == 0}};
    return {};
  }
  switch (i) {
    case 4: return {{67, true}};
    case 5: return {{91, true}};
    case 6: return {{91, false}, {67, false}};
    case 40: return {{80, false}, {75, true}};
    case 41: return {{75, false}};
    default: break;
  }
  // Key 80 is pressed at 8, released at 9 and so on; step 38 leaves it down, and step 40 releases
  // it as key 75 goes down.
  if (i >= 7 && i <= 38) return {{80, i % 2 == 0}};
  return {};
}

}  // namespace

// Members are initialised in the order the class declares them, so m_isJp8080 must stay ahead of
// the port and faders that choose by it, and m_catchAll ahead of the muxes that take its address.
Kd7521::Kd7521(const std::vector<uint8_t>& rom, const std::vector<uint8_t>& ram)
    : m_isJp8080(rom.size() == Rom::kSize8080),
      m_machine(4),
      m_port(m_isJp8080 ? 8 : 32),
      m_faders(m_machine, m_isJp8080 ? devices::Faders::rackChannels() : devices::Faders::keyboardChannels()),
      m_panelMux(&m_catchAll),
      m_lcdMux(&m_catchAll),
      m_dintMux(&m_catchAll),
      m_midiOutParser(synthLib::MidiEventSource::Device),
      m_midiInA([this](uint8_t b) { m_machine.peripherals.receive(0, &b, 1); }),
      m_midiInB([this](uint8_t b) { m_machine.peripherals.receive(1, &b, 1); }),
      m_controllerThinner(kThinInterval, [this](const synthLib::SMidiEvent& e) { writeMidiIn(e); }) {
  emu::Bus24& bus = m_machine.bus;
  const uint32_t romSize = m_isJp8080 ? uint32_t(Rom::kSize8080) : uint32_t(Rom::kSize8000);
  bus.map(0, romSize, emu::kReadOnly, nullptr, 0, emu::kSlowWrite);
  // A ROM image shorter than the mapped size leaves 0xFF in the rest; a longer one is cut.
  std::memset(bus.memory.get(), 0xFF, romSize);
  std::memcpy(bus.memory.get(), rom.data(), std::min<size_t>(rom.size(), romSize));
  bus.map(kRamBase, kRamBase + kRamSize, emu::kMemory, nullptr, 1, 0);
  std::memset(bus.memory.get() + kRamBase, 0, kRamSize);
  // A RAM image of any other size is ignored and the firmware starts on zeroed RAM, which is how
  // createFactoryRam boots.
  if (ram.size() == kRamSize) std::memcpy(bus.memory.get() + kRamBase, ram.data(), kRamSize);

  if (m_isJp8080) {
    m_esp8080 = std::make_unique<devices::RackChips>(devices::rackRoutes());
    m_dintStatus = std::make_unique<devices::DintStatus<devices::RackChips>>(*m_esp8080);
    bus.map_device(0x400000, 0x414000, m_esp8080.get());
    m_dintMux.add(0x2C0001, 1, m_dintStatus.get());
    bus.map_device(0x2C0000, 0x2C0080, &m_dintMux);
    m_lcdMux.add(0x41C004, 2, &m_lcd);
    bus.map_device(0x41C000, 0x41C080, &m_lcdMux);
  } else {
    m_esp8000 = std::make_unique<devices::KeyboardChips>(devices::keyboardRoutes());
    bus.map_device(0x400000, 0x410000, m_esp8000.get());
    m_panelMux.add(0x600000, 4, &m_keyScanner);
    m_panelMux.add(0x600004, 2, &m_lcd);
    bus.map_device(0x600000, 0x600080, &m_panelMux);
  }
  // Runs after the model's own devices are mapped, so that just the 128-byte pages still without a
  // target fall to the catch-all device.
  for (uint32_t p = 0; p < emu::Bus24::kPages; ++p) {
    auto& page = bus.pages[p];
    if (page.kind == emu::kDeviceOrNone && !page.target) bus.map_device(p << 7, (p + 1) << 7, &m_catchAll);
  }

  m_machine.mux.place(0xFFFFCB, 0xFFFFCB, &m_faders);
  m_machine.mux.place(0xFFFFE0, 0xFFFFE9, &m_faders);
  m_machine.mux.place(0xFFFFD3, 0xFFFFD4, &m_port);
  m_machine.mux.place(0xFFFFD6, 0xFFFFD6, &m_port);

  m_machine.peripherals.sci[0].on_transmit = [this](uint8_t b) { onReceiveMidiByte(b); };
  if (!m_isJp8080)
    m_machine.peripherals.tpc_output = [this](uint16_t value, uint16_t mask) { m_port.setTpcOutput(value, mask); };

  m_port.reset();
  m_faders.reset();
  m_machine.reset();

  if (m_isJp8080) {
    auto& chip0 = m_esp8080->chip<0>();
    // The callback reports changes only, so the level present after reset has to be applied by
    // hand first.
    applyDintPhase(chip0.readDint());
    chip0.setDintCallback([this](uint32_t, uint8_t oldLevel, uint8_t newLevel) {
      if ((oldLevel ^ newLevel) & 2) applyDintPhase(newLevel);
    });
  }

  for (auto* limiter : {&m_midiInA, &m_midiInB}) {
    // The limiters are ticked once per chip frame by midiSample, hence the frame rate and not the
    // 44,100 Hz step rate.
    limiter->setSamplerate(88200.0f);
    limiter->setDefaultRateLimit();
  }
  m_midiInA.setSysexPause(0.021f);
  m_midiInA.setSysexPauseLengthThreshold(100);
  m_midiInA.sysexFilter = acceptSysex;
  hwLib::Hd44780& lcd = m_lcd.controller();
  lcd.setOnDisplayChanged([this] {
    // The counter filters out notifications that changed nothing since the last text sent.
    const uint64_t count = m_lcd.controller().changeCounter();
    if (count == m_lcdTextSent) return;
    m_lcdTextSent = count;
    sendLcdText();
  });
  lcd.setOnCgRamChanged([this] { sendLcdCgRam(); });
  m_frontPanel.evButton.addListener(1, [this](const uint32_t& index, const bool& pressed) {
    m_port.press(index & 0xFF, pressed);
  });
  m_frontPanel.evRequestState.addListener(1, [this](const uint8_t&) {
    sendLcdText();
    sendLcdCgRam();
  });
}

Kd7521::~Kd7521() = default;

// Copies bit 1 of the chip's level into bit 4 of the H8 register at 0xFFFFD2 and writes the other
// seven bits back as read.
void Kd7521::applyDintPhase(uint8_t dint) {
  const uint8_t v = m_machine.bus.read8(0xFFFFD2);
  m_machine.bus.write8(0xFFFFD2, uint8_t((v & ~0x10) | ((dint & 2) ? 0x10 : 0)));
}

Kd7521::Sample Kd7521::renderSample() {
  // The buffer is refilled only once it has been read to the end. A step may yield no frame, so
  // stepping repeats until one arrives.
  if (m_outputRead == m_output.size()) {
    m_output.clear();
    m_outputRead = 0;
    while (m_output.empty()) step();
  }
  return m_output[m_outputRead++];
}

void Kd7521::setInput(const Sample& s) {
  if (!m_isJp8080) return;
  // The write index starts four ahead of the read index, so the first four frames take silence
  // from the zeroed ring. Both indices run freely and wrap cleanly, since 64 divides 2^32.
  m_inputRing[m_inputWrite % 64] = s;
  ++m_inputWrite;
}

void Kd7521::step() {
  releaseHeldMidi();
  // Carries the fraction of a cycle between steps: 16,000,000 / 44,100 gives 362 cycles with
  // 35,800 left over, so the next step runs 363. Without the remainder the H8 would fall behind
  // the sample rate.
  m_cycleRemainder += kH8Clock;
  m_machine.run(m_cycleRemainder / kStepRate);
  m_cycleRemainder %= kStepRate;
  runDsps();
}

void Kd7521::runDsps() {
  // Converts H8 cycles to chip clocks: 16,000,000 * 1323 / 625 = 33,868,800 a second, which is
  // 88,200 frames of 384 clocks. Working from the total cycle count keeps rounding from piling up.
  const uint64_t clock = m_machine.now() * 1323 / 625;
  if (m_esp8080) {
    runFrames(*m_esp8080, m_esp8080->framesDue(clock));
    // Feeds bits 6 to 15 of a word from chip 0 back as fader 0, giving 0 to 1023; a word of 0x8000
    // reads as 512.
    m_faders.setFader(0, (m_esp8080->readGRAM(0, 0xE8) >> 6) & 0x3FF);
  } else {
    runFrames(*m_esp8000, m_esp8000->framesDue(clock));
  }
}

template <typename Chips>
void Kd7521::runFrames(Chips& chips, uint64_t frames) {
  if (frames == 0) return;
  if (m_pool) {
    runFramesOnWorkers(chips, frames);
    return;
  }
  constexpr size_t last = Chips::kChips - 1;
  // A chip's end of frame (after the routes have been copied) runs with its
  // next frame; the last frame of the call ends here, before the H8 runs again.
  for (uint64_t f = 0; f < frames; ++f) {
    chips.forEach([f](auto& chip, size_t) {
      if (f > 0) chip.sync();
      chip.runProgram(uint32_t(Chips::kFrameClocks));
    });
    const int32_t left = chips.readGRAM(last, 0xE8);
    const int32_t right = chips.readGRAM(last, 0xEC);
    onReceiveSample(left, right);
    if (m_isJp8080) {
      // When the ring has run dry the frame gets silence and the read index stays put. The input
      // is written after the program has run, so the next frame is the one that hears it.
      Sample in{0, 0};
      if (m_inputRead != m_inputWrite) in = m_inputRing[m_inputRead++ % 64];
      chips.writeGRAM(0, in.first, 0x60);
      chips.writeGRAM(0, in.second, 0x64);
    }
    chips.copyRoutes();
  }
  chips.forEach([](auto& chip, size_t) { chip.sync(); });
}

template <typename Chips>
void Kd7521::runFramesOnWorkers(Chips& chips, uint64_t frames) {
  static_assert(Chips::kChips <= sizeof(m_chipSteps) / sizeof(m_chipSteps[0]));
  const std::vector<devices::GramRoute>& routes = chips.m_routes;
  // The workers read these every round: written only when they change.
  if (frames > m_slotFrames) {
    // Replacing the slots also resets their tags, which must happen whenever m_slotFrames changes
    // because the tags are computed from it. No round is running here, so no worker holds a slot.
    m_slotFrames = std::max<uint64_t>(frames, 4);
    m_routeSlots = std::vector<RouteSlot>(routes.size() * m_slotFrames);
  }
  if (m_roundFrames != frames) {
    m_roundFrames = frames;
    m_frameInputs.resize(frames);
    m_frameOutputs.resize(frames);
  }
  // Input is taken from the ring before the round starts, so the workers never touch the ring or
  // its indices.
  for (Sample& in : m_frameInputs) {
    in = Sample{0, 0};
    if (m_isJp8080 && m_inputRead != m_inputWrite) in = m_inputRing[m_inputRead++ % 64];
  }
  auto step = [](void* board, size_t c) {
    auto& self = *static_cast<Kd7521*>(board);
    if constexpr (Chips::kChips == 5)
      return self.stepChip(*self.m_esp8080, c);
    else
      return self.stepChip(*self.m_esp8000, c);
  };
  m_pool->runSteps(step, this);
  // Delivered after the round, in frame order and on this thread, because onReceiveSample drives
  // the MIDI limiters and grows m_output.
  for (const FrameOutput& out : m_frameOutputs) onReceiveSample(out.sample.first, out.sample.second);
}

// Step s < frames of a chip runs frame s, after the end of frame s - 1: the
// words the routes bring it from frame s - 1 of their sources (and on the
// JP-8080 chip 0's input), then the chip's sync. Step `frames` is only that
// end. Every route reads words the chip's own frame wrote and writes words
// only the next frame reads, so the chips run in any order as long as each
// waits for its routes' sources, and the output is the same to the bit as a
// frame of every chip followed by all the routes.
template <typename Chips>
ChipPool::Step Kd7521::stepChip(Chips& chips, size_t c) {
  constexpr size_t last = Chips::kChips - 1;
  const std::vector<devices::GramRoute>& routes = chips.m_routes;
  const uint64_t round = m_pool->roundNumber();
  const uint64_t frames = m_roundFrames;
  ChipSteps& steps = m_chipSteps[c];
  // Each chip resets its own count on its first step of a round, so the board thread need not
  // write these lines between rounds.
  if (steps.round != round) {
    steps.round = round;
    steps.done = 0;
  }
  const uint64_t s = steps.done;
  // A round of 2 frames takes three steps: run frame 0; end it and run frame 1; end frame 1. The
  // call after that reports Finished.
  if (s > frames) return ChipPool::Step::Finished;
  // With room for 4 frames, round 7 uses tags 28 to 31 and round 8 starts at 32, so a slot left
  // from an earlier round cannot match.
  const uint64_t tag = round * m_slotFrames;
  // Checks every incoming route before touching the chip, so a Waiting step has changed nothing
  // and can simply be tried again. The acquire load pairs with the release store below and makes
  // the slot's words visible along with its tag.
  if (s > 0)
    for (size_t r = 0; r < routes.size(); ++r)
      if (routes[r].destination == c &&
          m_routeSlots[r * m_slotFrames + s - 1].tag.load(std::memory_order_acquire) != tag + s - 1)
        return ChipPool::Step::Waiting;
  chips.visit(c, [&](auto& chip) {
    if (s > 0) {
      // Input s - 1 goes in at the end of frame s - 1, matching the place where runFrames writes
      // it.
      if (c == 0 && m_isJp8080) {
        chip.writeGRAM(m_frameInputs[s - 1].first, 0x60);
        chip.writeGRAM(m_frameInputs[s - 1].second, 0x64);
      }
      for (size_t r = 0; r < routes.size(); ++r) {
        if (routes[r].destination != c) continue;
        const int32_t* from = m_routeSlots[r * m_slotFrames + s - 1].words;
        for (uint32_t j = routes[r].first; j <= routes[r].last; j += 2) chip.writeGRAM(*from++, uint8_t(j));
      }
      chip.sync();
    }
    if (s == frames) return;
    chip.runProgram(uint32_t(Chips::kFrameClocks));
    for (size_t r = 0; r < routes.size(); ++r) {
      if (routes[r].source != c) continue;
      RouteSlot& slot = m_routeSlots[r * m_slotFrames + s];
      int32_t* to = slot.words;
      // The source is read with bit 7 of the address flipped: the word a route delivers to 0x20
      // comes from 0xA0.
      for (uint32_t j = routes[r].first; j <= routes[r].last; j += 2) *to++ = chip.readGRAM(uint8_t(j ^ 0x80));
      // Must follow the word copies, since a waiting chip reads the words as soon as it sees this
      // tag.
      slot.tag.store(tag + s, std::memory_order_release);
    }
    // Taken before this chip's next sync, as in runFrames, where the output is read ahead of the
    // routes.
    if (c == last) m_frameOutputs[s].sample = Sample{chip.readGRAM(0xE8), chip.readGRAM(0xEC)};
  });
  steps.done = s + 1;
  return ChipPool::Step::Ran;
}

void Kd7521::setEspEngine(esp::Engine e) {
  if (m_esp8080) m_esp8080->setEngine(e);
  if (m_esp8000) m_esp8000->setEngine(e);
}

void Kd7521::setChipWorkers(int workers) {
  // Destroying the pool joins its threads, so everything below can be changed without a lock.
  m_pool.reset();
  // A new pool counts its rounds from the start again: no slot or chip may
  // keep a tag or a round of the pool before.
  m_routeSlots.clear();
  m_slotFrames = 0;
  for (ChipSteps& steps : m_chipSteps) steps = ChipSteps{};
  if (workers <= 0) return;
  // Every route's words of a frame fit one slot; a board whose routes do not
  // runs its chips on the board thread (and says so).
  for (const devices::GramRoute& r : m_isJp8080 ? m_esp8080->m_routes : m_esp8000->m_routes)
    if (size_t(r.last - r.first) / 2 + 1 > kSlotWords) {
      LOG("A chip route carries " << (size_t(r.last - r.first) / 2 + 1) << " words a frame, more than a slot's " << kSlotWords
                                  << ": the chips run on the board thread");
      return;
    }
  m_pool = std::make_unique<ChipPool>(m_isJp8080 ? 5 : 4, workers);
}

std::vector<uint8_t> Kd7521::createFactoryRam(const std::vector<uint8_t>& rom) {
  Kd7521 board(rom, {});
  return board.runFactoryReset();
}

// Boots the firmware, plays the key sequence and returns a copy of RAM. The first step comes at
// about 7 seconds of emulated time and the others follow 162.5 ms apart, so step 60 falls near
// 16.8 seconds. It drives the H8 directly and not through step, so no chip frames run and no held
// MIDI is released.
std::vector<uint8_t> Kd7521::runFactoryReset() {
  uint32_t i = 0;
  uint64_t threshold = 112'776'184;
  for (;;) {
    // Key times are checked between slices of 4096 cycles, tiny against the 2,600,000 between
    // steps, so at most one step falls in a slice.
    m_machine.run(4096);
    if (m_machine.cpu.halted)
      throw synthLib::DeviceException(synthLib::DeviceError::FirmwareMissing,
                                      "The firmware faulted during the factory reset boot.");
    if (m_machine.now() < threshold) continue;
    for (const KeyAction& a : factoryActions(i, m_isJp8080)) {
      if (a.key < 0)
        m_port.releaseAll();
      else
        m_port.press(uint32_t(a.key), a.pressed);
    }
    if (i == 60) {
      const uint8_t* ram = m_machine.bus.memory.get() + kRamBase;
      return std::vector<uint8_t>(ram, ram + kRamSize);
    }
    ++i;
    threshold += 2'600'000;
  }
}

void Kd7521::addMidiEvent(const synthLib::SMidiEvent& e) {
  if (e.kind == synthLib::MidiEventKind::TransportDiscontinuity) {
    // Handled at once, not queued, so it reaches the limiters ahead of events still held for the
    // boot.
    m_midiInA.transportDiscontinuity(e.transportGeneration);
    m_midiInB.transportDiscontinuity(e.transportGeneration);
    return;
  }
  // Messages the front panel recognises end here and never reach the firmware.
  if (!e.sysex.empty() && m_frontPanel.receive(e.sysex)) return;
  m_pendingMidi.push_back(e);
}

void Kd7521::releaseHeldMidi() {
  // The hold lasts about 0.8 seconds of emulated time. Later events still pass through the queue
  // and leave it at the next step, so arrival order is kept.
  if (m_pendingMidi.empty() || m_machine.now() < kBootHoldCycles) return;
  for (const auto& e : m_pendingMidi) m_controllerThinner.write(e, m_sampleCount);
  m_pendingMidi.clear();
}

void Kd7521::writeMidiIn(const synthLib::SMidiEvent& e) {
  if (!e.sysex.empty()) {
    purgeSuperseded(e.sysex);
  } else if (m_isJp8080) {
    if (e.status < 0xF0) {
      // Picks the port from a byte in the firmware's RAM. With 3 there, status 0x93 goes to port B
      // and 0x90 to port A; a value above 15 sends every channel to B.
      const uint8_t routing = m_machine.bus.read8(kRoutingByte);
      (routing == (e.status & 0x0F) || routing > 15 ? m_midiInB : m_midiInA).write(e);
    } else {
      m_midiInA.write(e);
      m_midiInB.write(e);
    }
    return;
  }
  m_midiInA.write(e);
}

// Drops queued SysEx that the new message is about to overwrite. It must run before the new
// message is queued, or that message would match and be removed itself.
void Kd7521::purgeSuperseded(const std::vector<uint8_t>& m) {
  if (m.size() <= 12 || m[5] != 0x12) return;
  if (State::getAddressArea(m) != 0x01000000) return;
  const uint32_t a = State::getAddress(m);
  const size_t n = m.size() - 12;
  const auto inTemporary = [](const synthLib::SMidiEvent& q) {
    return !q.sysex.empty() && State::getAddressArea(q.sysex) == 0x01000000;
  };
  if ((a & 0xFFFF) == 0 && n > 35) {
    // A block starting at offset 0 with at least 36 data bytes clears everything queued for the
    // temporary area, whatever its offset.
    m_midiInA.purgePendingSysex(inTemporary);
  } else if ((a & 0xFDFF) == 0x4000 && n > 238) {
    // The mask lets through 0x4000 and 0x4200 only. A block at 0x4200 removes queued messages for
    // 0x4200 to 0x43FF and leaves those at 0x4000 alone.
    const uint32_t block = a & 0xFFFF;
    m_midiInA.purgePendingSysex([&](const synthLib::SMidiEvent& q) {
      return inTemporary(q) && (State::getAddress(q.sysex) & 0xFE00) == block;
    });
  }
}

void Kd7521::onReceiveMidiByte(uint8_t byte) {
  // Active sensing bytes are dropped before the parser sees them.
  if (byte != 0xFE) m_midiOutParser.write(byte);
}

void Kd7521::midiSample() {
  ++m_sampleCount;
  // The thinner is flushed before the limiters tick, so a controller it releases can enter a
  // limiter in the same sample.
  m_controllerThinner.flush(m_sampleCount);
  m_midiInA.processSample();
  if (m_isJp8080) m_midiInB.processSample();
}

void Kd7521::onReceiveSample(int32_t left, int32_t right) {
  midiSample();
  m_output.emplace_back(left, right);
}

void Kd7521::readMidiOut(std::vector<synthLib::SMidiEvent>& out) {
  m_midiOutParser.getEvents(m_midiOut);
  if (out.empty()) {
    // Swapping hands over the whole buffer without moving single events; a list that already holds
    // events is appended to. m_midiOut also carries the LCD messages, so both kinds leave by this
    // call.
    out.swap(m_midiOut);
  } else {
    for (auto& e : m_midiOut) out.push_back(std::move(e));
  }
  m_midiOut.clear();
}

void Kd7521::sendLcdText() {
  char text[40];
  m_lcd.controller().copyVisibleDdRam(text);
  synthLib::fp::sendLcdText(m_midiOut, 20, 2, std::vector<uint8_t>(text, text + 40));
}

void Kd7521::sendLcdCgRam() { synthLib::fp::sendLcdCgRam(m_midiOut, m_lcd.controller().cgRam()); }

}  // namespace kdLib
