// The Nord Lead 2x emulator library: its ROM check and its machine behind the
// shared qx_ interface.
#include <memory>
#include <string>

#include "n2xLib/n2xDevice.h"
#include "n2xLib/n2xRom.h"
#include "synthLib/emulatorLibrary.hpp"

namespace synthLib::library {

bool loadRom(const char* path, DeviceCreateParams& params, std::string& message) {
  const n2x::Rom rom(path ? std::string(path) : std::string());
  if (!rom.isValid()) {
    message = "Not a Nord Lead 2x ROM";
    return false;
  }
  params.romData = rom.data();
  params.romName = rom.getFilename();
  return true;
}

std::unique_ptr<Device> createDevice(const DeviceCreateParams& params) {
  return std::make_unique<n2x::Device>(params);
}

}  // namespace synthLib::library
