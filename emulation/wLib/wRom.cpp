/*
 * Turns a raw dump or a system update into one image held in m_buffer, which ends up either
 * exactly the expected size or empty. The constructor keeps bytes of the right size and otherwise
 * goes through loadFromFile, which tries the file as a raw dump before decoding it. The static
 * loaders all end in loadFromSysExBuffer and touch no object.
 */
#include "wLib/wRom.h"

#include "baseLib/filesystem.hpp"
#include "synthLib/midiToSysex.hpp"

namespace wLib {

namespace {
constexpr size_t kMinBlockSize = 252;
constexpr size_t kMaxImageFile = size_t{16} << 20;

// The size test comes first, so the fixed indexes here and in the decoder stay inside the message.
bool isBlock(const std::vector<uint8_t>& m) {
  return m.size() >= kMinBlockSize && m[0] == 0xF0 && m[1] == 0x3E && m[3] == 0x7F && m[4] >= 0x71 && m[4] <= 0x73 &&
         m.back() == 0xF7;
}
}  // namespace

ROM::ROM(const std::string& filename, uint32_t expectedSize, std::vector<uint8_t> data)
    : m_buffer(std::move(data)), m_filename(filename) {
  // Bytes of another size are no image: the named file is read instead,
  // and without one there is no image at all.
  if (m_buffer.size() != expectedSize && !loadFromFile(filename, expectedSize)) m_buffer.clear();
}

bool ROM::loadFromFile(const std::string& filename, uint32_t expectedSize) {
  // The one failure that leaves m_buffer untouched, hence the constructor's own clear.
  if (filename.empty()) return false;
  m_buffer.clear();
  if (!baseLib::filesystem::readFile(m_buffer, filename, kMaxImageFile)) {
    m_buffer.clear();
    return false;
  }
  if (m_buffer.size() == expectedSize) {
    m_filename = filename;
    return true;
  }
  m_buffer.clear();
  std::vector<uint8_t> sysex;
  if (synthLib::MidiToSysex::readFile(sysex, filename.c_str()) && !sysex.empty())
    loadFromSysExBuffer(m_buffer, sysex, false);
  if (m_buffer.empty()) return false;
  // A short image is filled up with 0xFF; a longer one is refused below.
  if (m_buffer.size() < expectedSize) m_buffer.resize(expectedSize, 0xFF);
  if (m_buffer.size() != expectedSize) {
    m_buffer.clear();
    return false;
  }
  m_filename = filename;
  return true;
}

bool ROM::loadFromMidi(std::vector<uint8_t>& out, const std::string& filename) {
  out.clear();
  std::vector<uint8_t> sysex;
  if (!synthLib::MidiToSysex::readFile(sysex, filename.c_str()) || sysex.empty()) return false;
  return loadFromSysExBuffer(out, sysex, false);
}

bool ROM::loadFromSysExFile(std::vector<uint8_t>& out, const std::string& filename) {
  out.clear();
  std::vector<uint8_t> data;
  if (!baseLib::filesystem::readFile(data, filename, kMaxImageFile)) return false;
  return loadFromSysExBuffer(out, data, false);
}

bool ROM::loadFromMidiData(std::vector<uint8_t>& out, const std::vector<uint8_t>& data) {
  return loadFromSysExBuffer(out, data, true);
}

bool ROM::loadFromSysExBuffer(std::vector<uint8_t>& out, const std::vector<uint8_t>& data, bool midiFileMode) {
  out.reserve(out.size() + data.size());
  std::vector<synthLib::MidiToSysex::Message> messages;
  synthLib::MidiToSysex::splitMultipleSysex(messages, data, midiFileMode);
  uint32_t expected = 1;
  for (const auto& m : messages) {
    if (!isBlock(m)) continue;
    const uint32_t block = (uint32_t(m[6]) << 7) | m[7];
    // Block 1 is accepted anywhere and restarts the count, its bytes still being appended; any
    // other repeat or gap ends the decoding.
    if (block != expected && block != 1) return false;
    // Five bytes give four: g[0] holds their low bits, so 05 40 starts with 0x81. A 252-byte
    // message yields 48 groups, 192 bytes.
    for (size_t i = 0; i + 15 < m.size(); i += 5) {
      const uint8_t* g = &m[10 + i];
      out.push_back(uint8_t((g[1] << 1) | (g[0] & 1)));
      out.push_back(uint8_t((g[2] << 1) | ((g[0] >> 1) & 1)));
      out.push_back(uint8_t((g[3] << 1) | ((g[0] >> 2) & 1)));
      out.push_back(uint8_t((g[4] << 1) | ((g[0] >> 3) & 1)));
    }
    expected = block + 1;
  }
  // Also reached when no message was a block, with out unchanged.
  return true;
}

}  // namespace wLib
