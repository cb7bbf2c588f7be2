// The ESP chips of one KD-7521 board as a single device on the H8/300H's
// bus: address decoding into a chip's host window, the GRAM routes along
// which the chips pass samples to each other at every frame, and the frame
// clock. Also the JP-8080's register that shows the chips' DINT outputs.
// Thread rule: the chip set belongs to the thread that runs the board.
#pragma once

#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "esp/dispatcher.h"
#include "h8300h/bus.h"

namespace kdLib::devices {

struct GramRoute {
  uint8_t source;
  uint8_t destination;
  uint8_t first;
  uint8_t last;
};

// Routes of the two boards.
const std::vector<GramRoute>& keyboardRoutes();
const std::vector<GramRoute>& rackRoutes();

// One template argument per chip: the width of its external-memory address
// (0 for none).
template <int... Ns>
class MultiAsic : public emu::Device {
 public:
  static constexpr size_t kChips = sizeof...(Ns);
  static constexpr uint64_t kFrameClocks = 384;

  explicit MultiAsic(std::vector<GramRoute> routes) : m_routes(std::move(routes)) {
    forEach([](auto& chip, size_t) {
      chip.setExternalClockPresent(true);
      chip.setDintFrameCycles(uint32_t(kFrameClocks));
    });
  }
  ~MultiAsic() override {
    m_routes.clear();
    destroyFromLast<kChips>();
  }

  uint8_t read8(uint32_t address) override {
    uint8_t v = 0;
    visit(select(address), [&](auto& chip) { v = chip.hostRead(address); });
    return v;
  }
  void write8(uint32_t address, uint8_t value) override {
    visit(select(address), [&](auto& chip) { chip.hostWrite(address & 0x3FFF, value); });
  }

  // The chip a bus address selects.
  static size_t select(uint32_t address) {
    if constexpr (kChips == 5) {
      if (address & 0x10000) return 4;
      return (address >> 14) & 7;
    } else {
      return std::min<size_t>((address >> 14) & 7, kChips - 1);
    }
  }

  // Applies f(chip, index) to every chip, chip 0 first.
  template <typename F>
  void forEach(F&& f) {
    forEachImpl(f, std::make_index_sequence<kChips>{});
  }
  // Applies f(chip) to the chip of that index.
  template <typename F>
  void visit(size_t index, F&& f) {
    forEach([&](auto& chip, size_t i) {
      if (i == index) f(chip);
    });
  }
  template <size_t I>
  auto& chip() {
    return *std::get<I>(m_chips);
  }

  int32_t readGRAM(size_t chip, uint8_t offset) {
    int32_t v = 0;
    visit(chip, [&](auto& c) { v = c.readGRAM(offset); });
    return v;
  }
  void writeGRAM(size_t chip, int32_t value, uint8_t offset) {
    visit(chip, [&](auto& c) { c.writeGRAM(value, offset); });
  }

  // Every route in table order: the destination's words first, first + 2, ...
  // up to last take the source's words at those offsets XOR 0x80.
  void copyRoutes() {
    for (const GramRoute& r : m_routes)
      for (uint32_t j = r.first; j <= r.last; j += 2)
        writeGRAM(r.destination, readGRAM(r.source, uint8_t(j ^ 0x80)), uint8_t(j));
  }

  // The frames due at ESP clock count clock.
  uint64_t framesDue(uint64_t clock) {
    const uint64_t d = clock + m_clockRemainder - m_lastClock;
    m_lastClock = clock;
    m_clockRemainder = d % kFrameClocks;
    return d / kFrameClocks;
  }

  void setEngine(esp::Engine e) {
    forEach([e](auto& chip, size_t) { chip.setEngine(e); });
  }

  std::vector<GramRoute> m_routes;
  // Written by the board thread at every step: on a line of their own, apart
  // from the routes and chips the chip workers read.
  alignas(64) uint64_t m_lastClock = 0;
  uint64_t m_clockRemainder = 0;

 private:
  template <typename F, size_t... I>
  void forEachImpl(F& f, std::index_sequence<I...>) {
    (f(*std::get<I>(m_chips), I), ...);
  }
  template <size_t K>
  void destroyFromLast() {
    if constexpr (K > 0) {
      std::get<K - 1>(m_chips).reset();
      destroyFromLast<K - 1>();
    }
  }

  alignas(64) std::tuple<std::unique_ptr<esp::Dispatcher<Ns>>...> m_chips{std::make_unique<esp::Dispatcher<Ns>>()...};
};

using KeyboardChips = MultiAsic<17, 0, 0, 19>;
using RackChips = MultiAsic<19, 19, 19, 19, 19>;

// Bit k is bit 0 of chip k's DINT output.
template <typename Chips>
class DintStatus : public emu::Device {
 public:
  explicit DintStatus(Chips& chips) : m_chips(chips) {}
  uint8_t read8(uint32_t) override {
    uint8_t v = 0;
    m_chips.forEach([&](auto& chip, size_t i) { v |= uint8_t((chip.readDint() & 1) << i); });
    return v;
  }
  void write8(uint32_t, uint8_t) override {}

 private:
  Chips& m_chips;
};

}  // namespace kdLib::devices
