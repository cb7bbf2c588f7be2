// An emulator library loaded as the host loads it (dlopen), with the qx_
// functions the tests call.
// Thread rule: test thread only.
#pragma once

#include <dlfcn.h>

#include "synthLib/emulatorLibrary.hpp"

namespace qxtest {

// What a library of a machine with DSP56300s also exports: the instructions
// its DSPs have run as generated code and on the interpreter.
using DspInstructionsFn = void (*)(uint64_t* generated, uint64_t* interpreted);

struct Library {
  void* handle;
  decltype(&qx_create) create = nullptr;
  decltype(&qx_destroy) destroy = nullptr;
  decltype(&qx_rom_valid) romValid = nullptr;
  decltype(&qx_midi) midi = nullptr;
  decltype(&qx_process) process = nullptr;
  DspInstructionsFn dspInstructions = nullptr;
  explicit Library(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle) return;
    create = reinterpret_cast<decltype(create)>(dlsym(handle, "qx_create"));
    destroy = reinterpret_cast<decltype(destroy)>(dlsym(handle, "qx_destroy"));
    romValid = reinterpret_cast<decltype(romValid)>(dlsym(handle, "qx_rom_valid"));
    midi = reinterpret_cast<decltype(midi)>(dlsym(handle, "qx_midi"));
    process = reinterpret_cast<decltype(process)>(dlsym(handle, "qx_process"));
    dspInstructions = reinterpret_cast<DspInstructionsFn>(dlsym(handle, "qx_dsp_instructions"));
  }
  ~Library() {
    if (handle) dlclose(handle);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  bool ok() const { return create && destroy && romValid && midi && process; }
  // Of the instructions the library's DSPs have run, the share run as
  // generated code (-1 where the library does not tell).
  double generatedShare() const {
    if (!dspInstructions) return -1.0;
    uint64_t generated = 0, interpreted = 0;
    dspInstructions(&generated, &interpreted);
    return generated + interpreted ? double(generated) / double(generated + interpreted) : 0.0;
  }
};

}  // namespace qxtest
