/*
 * Fills the EEPROM from an image file found by its size; without a readable one, setData is not
 * called.
 */
#include "n2xLib/n2xFlash.h"

#include "baseLib/filesystem.hpp"
#include "n2xLib/n2xTypes.h"
#include "synthLib/romLoader.hpp"

namespace n2x {

Flash::Flash(Hardware* hardware) : m_hardware(hardware) {
  const std::string path = synthLib::findROM(g_flashSize, g_flashSize);
  std::vector<uint8_t> data;
  if (!path.empty() && baseLib::filesystem::readFile(data, path, g_flashSize + 1)) setData(data);
}

}  // namespace n2x
