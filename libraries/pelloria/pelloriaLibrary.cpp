// The Microwave II/XT emulator library: its ROM check and its machine behind
// the shared qx_ interface.
#include <memory>
#include <string>

#include "microwave/xtDevice.h"
#include "microwave/xtRom.h"
#include "synthLib/emulatorLibrary.hpp"

namespace synthLib::library {

bool loadRom(const char* path, DeviceCreateParams& params, std::string& message) {
  std::vector<uint8_t> image;
  std::string name;
  if (!xt::loadRomFile(path ? std::string(path) : std::string(), image, name, message)) return false;
  params.romData = std::move(image);
  params.romName = std::move(name);
  return true;
}

std::unique_ptr<Device> createDevice(const DeviceCreateParams& params) {
  return std::make_unique<xt::Device>(params);
}

}  // namespace synthLib::library
