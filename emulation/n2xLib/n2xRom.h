// The Nord Lead 2x's disk images: the 512 KB firmware (valid with its
// signature) and the 64 KB EEPROM image, with the search for them.
// Thread rule: the loading thread; an image is read-only once built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "n2xLib/n2xTypes.h"

namespace n2x {

template <uint32_t N>
class RomData {
 public:
  RomData();
  explicit RomData(const std::string& path);
  RomData(const std::vector<uint8_t>& data, const std::string& name);

  bool isValid() const { return !m_filename.empty(); }
  const std::string& getFilename() const { return m_filename; }
  const std::vector<uint8_t>& data() const { return m_data; }
  void invalidate() { m_filename.clear(); }
  bool saveAs(const std::string& path) const;

 protected:
  std::vector<uint8_t> m_data;
  std::string m_filename;
};

extern template class RomData<g_romSize>;
extern template class RomData<g_flashSize>;

class Rom : public RomData<g_romSize> {
 public:
  Rom() : RomData() { checkSignature(); }
  explicit Rom(const std::string& path) : RomData(path) { checkSignature(); }
  Rom(const std::vector<uint8_t>& data, const std::string& name) : RomData(data, name) { checkSignature(); }

  // At least 8 bytes holding "nr2\0nL2\0" anywhere.
  static bool isValidRom(const std::vector<uint8_t>& data);

 private:
  void checkSignature() {
    if (!isValidRom(m_data)) invalidate();
  }
};

class RomLoader {
 public:
  static Rom findROM();
};

Rom initRom(const std::vector<uint8_t>& romData, const std::string& romName);

}  // namespace n2x
