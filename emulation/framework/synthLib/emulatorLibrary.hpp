// What an emulator library supplies and the C interface it exports.
// loadRom() and createDevice() run on the host's loading thread and allocate.
// Of the C interface, qx_process() and qx_take_sysex() are called on the audio
// thread; qx_midi() and qx_sysex() from any thread (the plugin's MIDI ring
// takes a lock); qx_create() and qx_destroy() off the audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "synthLib/device.hpp"

// What each emulator library supplies behind the shared qx_ C interface: its
// ROM loader and its machine.
namespace synthLib::library {

// Reads and checks the ROM at path. On success fills romData and romName and
// returns true; on refusal sets message to a plain sentence and returns false.
// May throw.
bool loadRom(const char* path, DeviceCreateParams& params, std::string& message);

// Creates the library's machine from the loaded parameters. May throw.
std::unique_ptr<Device> createDevice(const DeviceCreateParams& params);

}  // namespace synthLib::library

#if defined(__GNUC__)
#define QX_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define QX_EXPORT extern "C"
#endif

struct Emu;

QX_EXPORT Emu* qx_create(const char* romPath, char* err, size_t errSize, float hostSamplerate);
QX_EXPORT void qx_destroy(Emu* h);
QX_EXPORT bool qx_rom_valid(const char* romPath);
QX_EXPORT void qx_midi(Emu* h, int status, int data1, int data2, uint32_t offset);
QX_EXPORT void qx_sysex(Emu* h, const uint8_t* bytes, size_t count);
QX_EXPORT void qx_process(Emu* h, float* left, float* right, uint32_t frames, float tempo);
QX_EXPORT size_t qx_take_sysex(Emu* h, uint8_t* dest, size_t capacity);
