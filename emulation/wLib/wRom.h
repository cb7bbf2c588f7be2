// The Waldorf machines' operating-system image: a binary dump of the expected
// size, or an operating-system update (a standard MIDI file, or SysEx) whose
// numbered blocks carry the image seven bits at a time. The machines add the
// size, their own checks and the search for files.
// Thread rule: the loading thread; reads files and allocates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wLib {

class ROM {
 public:
  // Takes the bytes, which must be the expected size; without bytes, loads the named file.
  ROM(const std::string& filename, uint32_t expectedSize, std::vector<uint8_t> data = {});
  virtual ~ROM() = default;

  virtual uint32_t getSize() const = 0;
  bool isValid() const { return !m_buffer.empty(); }
  const std::vector<uint8_t>& getData() const { return m_buffer; }
  const std::string& getFilename() const { return m_filename; }

  bool loadFromFile(const std::string& filename, uint32_t expectedSize);

  static bool loadFromMidi(std::vector<uint8_t>& out, const std::string& filename);
  static bool loadFromSysExFile(std::vector<uint8_t>& out, const std::string& filename);
  // Track data of a MIDI file; appends to out.
  static bool loadFromMidiData(std::vector<uint8_t>& out, const std::vector<uint8_t>& data);
  // Decodes the update blocks among the messages; false when a block is out
  // of sequence (what was decoded before it stays in out).
  static bool loadFromSysExBuffer(std::vector<uint8_t>& out, const std::vector<uint8_t>& data, bool midiFileMode);

 protected:
  std::vector<uint8_t> m_buffer;
  std::string m_filename;
};

}  // namespace wLib
