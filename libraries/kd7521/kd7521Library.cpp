// The JP-8000/JP-8080 emulator library: its firmware check and its machine
// behind the shared qx_ interface. The preset reader and the OS-update
// builder of the machine's own area are exported beside them.
#include <memory>
#include <string>

#include "kdLib/kdDevice.h"
#include "kdLib/kdRom.h"
#include "synthLib/emulatorLibrary.hpp"

namespace synthLib::library {

bool loadRom(const char* path, DeviceCreateParams& params, std::string& message) {
  const kdLib::Rom rom(path ? std::string(path) : std::string());
  if (!rom.isValid()) {
    message = "Not a JP-8000 or JP-8080 firmware";
    return false;
  }
  params.romData = rom.data;
  params.romName = rom.name;
  return true;
}

std::unique_ptr<Device> createDevice(const DeviceCreateParams& params) {
  return std::make_unique<kdLib::Device>(params);
}

}  // namespace synthLib::library
