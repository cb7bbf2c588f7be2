// Any bytes as the Nord Lead 2x's outside data. With the first byte even, the
// rest is a firmware image, read from memory and from a file as the library's
// ROM check reads it; a valid image must be exactly 512 KB and hold the
// signature. With the first byte odd, the rest is a saved state or SysEx from
// the host, split into messages and read by the state model (no board behind
// it), whose saved state must then be a complete multi dump.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "baseLib/logging.hpp"
#include "memfd.hpp"
#include "n2xLib/n2xRom.h"
#include "n2xLib/n2xState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    Logging::setLogFunc([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  if (size < 1) return 0;
  const std::vector<std::uint8_t> bytes(data + 1, data + size);
  if (!(data[0] & 1)) {
    const n2x::Rom fromBytes(bytes, "fuzz.bin");
    if (fromBytes.isValid() && (bytes.size() != n2x::g_romSize || !n2x::Rom::isValidRom(bytes))) std::abort();
    const int fd = memfd_with(bytes.data(), bytes.size(), "n2x_rom");
    if (fd >= 0) {
      const n2x::Rom fromFile("/proc/self/fd/" + std::to_string(fd));
      if (fromFile.isValid() != fromBytes.isValid()) std::abort();
      ::close(fd);
    }
    return 0;
  }
  synthLib::MidiTranslator translator;
  n2x::State state(nullptr, &translator);
  state.setState(bytes);
  std::vector<synthLib::SMidiEvent> responses;
  synthLib::SMidiEvent ev(synthLib::MidiEventSource::Host);
  ev.sysex = bytes;
  state.receive(responses, ev);
  for (const auto& r : responses)
    if (r.sysex.empty() || r.sysex.front() != 0xF0) std::abort();
  if (auto matcher = n2x::State::createReplyMatcher(bytes)) matcher(ev);
  n2x::KnobType knob{};
  uint8_t value = 0;
  n2x::State::parseKnobSysex(knob, value, bytes);
  const auto valid = n2x::State::validateDump(bytes);
  if (n2x::State::isDumpWithPatchName(bytes) && valid.back() != 0xF7) std::abort();
  (void)n2x::State::extractPatchName(bytes);
  std::vector<std::uint8_t> saved;
  state.getState(saved);
  if (saved.size() < n2x::g_multiDumpSize || saved[0] != 0xF0) std::abort();
  return 0;
}
