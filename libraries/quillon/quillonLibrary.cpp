// The microQ emulator library: its operating-system check and its machine
// behind the shared qx_ interface.
#include <memory>
#include <string>

#include "microq/mqDevice.h"
#include "microq/mqRom.h"
#include "synthLib/emulatorLibrary.hpp"

namespace synthLib::library {

bool loadRom(const char* path, DeviceCreateParams& params, std::string& message) {
  const std::string name = path ? std::string(path) : std::string();
  const mqLib::ROM rom(name);
  if (name.empty() || !rom.isValid()) {
    message = "Not a Waldorf microQ operating system";
    return false;
  }
  params.romData = rom.getData();
  params.romName = name;
  return true;
}

std::unique_ptr<Device> createDevice(const DeviceCreateParams& params) {
  return std::make_unique<mqLib::Device>(params);
}

}  // namespace synthLib::library
