// The Virus machine's plain C interface, linked into the program: running an
// emulated Virus (create, select a ROM preset, MIDI, process, destroy) and
// reading a ROM's model, banks and presets without running it. Nothing thrown
// inside leaves it. `kestrin_create` and `kestrin_destroy` run off the audio
// thread (creation boots the DSP and waits for it); `kestrin_process` calls
// on one handle must not overlap; `kestrin_midi` and `kestrin_select` may be
// called from any thread; the ROM functions read an unchanging image.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
void* kestrin_create(const char* romPath, char* err, size_t errSize, float hostSamplerate);
void kestrin_destroy(void* h);
int kestrin_select(void* h, int bank, int program);
void kestrin_midi(void* h, int status, int d1, int d2, uint32_t offset);
void kestrin_process(void* h, float* left, float* right, uint32_t frames, int playing, float bpm, double ppq);
void* kestrin_rom_open(const char* romPath);
void kestrin_rom_close(void* rom);
void kestrin_rom_model(void* rom, char* text, size_t size);
int kestrin_rom_banks(void* rom);
int kestrin_rom_single(void* rom, int bank, int program, unsigned char* preset, char* name, size_t size);
}
