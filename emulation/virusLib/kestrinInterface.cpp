/*
 * Wraps the emulator in opaque handles for C callers. `kestrin_create` builds a ROM image, a
 * device on it and a plugin on the device; `kestrin_select` and `kestrin_midi` feed the plugin
 * events, and `kestrin_process` runs it and mixes its channels to stereo. The `kestrin_rom_`
 * functions work on a second kind of handle that holds just a ROM image, so the two kinds must not
 * be mixed.
 */
#include "virusLib/kestrinInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "synthLib/plugin.hpp"
#include "virusLib/device.h"
#include "virusLib/romLoader.h"

namespace {

using virusLib::DeviceModel;
using virusLib::ROMFile;

// Owns everything behind one running handle. `pointers` refers into `outputs` and is set anew in
// each `kestrin_process` call, since growing a buffer can move it.
struct Kestrin {
    ROMFile rom = ROMFile::invalid();
    std::unique_ptr<virusLib::Device> device;
    std::unique_ptr<synthLib::Plugin> plugin;
    std::vector<std::vector<float>> outputs;
    synthLib::TAudioOutputs pointers{};
    std::vector<synthLib::SMidiEvent> midiOut;
    uint32_t blockSize = 0;  // the longest call so far

    ~Kestrin() {
        midiOut.clear();
        outputs.clear();
        // The plugin was given the device's raw pointer, so it must go first.
        plugin.reset();
        device.reset();
    }
};

// Cuts the text to fit and ends it with a zero: "hello" in a buffer of 4 becomes "hel". A null or
// zero-sized buffer is left alone.
void writeText(char* buf, size_t size, const std::string& text) {
    if (!buf || size == 0) return;
    const size_t n = std::min(size - 1, text.size());
    std::memcpy(buf, text.data(), n);
    buf[n] = 0;
}

// The order decides which ROM is used when a path yields several: the first valid one wins. With
// none, the last invalid result is returned.
ROMFile findAnyRom(const std::string& path) {
    ROMFile last = ROMFile::invalid();
    for (DeviceModel m : {DeviceModel::C, DeviceModel::TI2, DeviceModel::Snow, DeviceModel::TI}) {
        last = virusLib::ROMLoader::findROM(path, m);
        if (last.isValid()) return last;
    }
    return last;
}

}  // namespace

extern "C" {

void* kestrin_create(const char* romPath, char* err, size_t errSize, float hostSamplerate) {
    if (!synthLib::isUsableHostSamplerate(hostSamplerate)) {
        writeText(err, errSize, "The sample rate is not usable");
        return nullptr;
    }
    // Held outside the `try`, so a half-built instance is freed on every failing return; only
    // `release` hands it to the caller.
    std::unique_ptr<Kestrin> k;
    try {
        k = std::make_unique<Kestrin>();
        k->rom = findAnyRom(romPath ? romPath : "");
        if (!k->rom.isValid()) {
            writeText(err, errSize, "Not a Virus A, B, C or TI operating system ROM");
            return nullptr;
        }
        k->device = std::make_unique<virusLib::Device>(virusLib::createParams(k->rom, hostSamplerate));
        if (!k->device->isValid()) {
            writeText(err, errSize, "The emulator could not start with this ROM");
            return nullptr;
        }
        k->plugin = std::make_unique<synthLib::Plugin>(k->device.get(), std::function<void(synthLib::Device*)>{});
        k->plugin->setHostSamplerate(hostSamplerate, 0.0f);
        k->outputs.resize(k->device->getChannelCountOut());
        k->midiOut.reserve(1024);
        return k.release();
    } catch (const std::exception& e) {
        writeText(err, errSize, e.what());
    } catch (...) {
        writeText(err, errSize, "Unknown error starting the emulator");
    }
    return nullptr;
}

void kestrin_destroy(void* h) { delete static_cast<Kestrin*>(h); }

// Sends the ROM preset as an edit buffer dump through the plugin's event path. Device ID 0x10 is
// the one the microcontroller accepts whatever its own ID is. Returns 0 when there is no such
// preset or the event could not be added.
int kestrin_select(void* h, int bank, int program) {
    auto* k = static_cast<Kestrin*>(h);
    ROMFile::TPreset p{};
    if (!k->rom.getSingle(bank, program, p)) return 0;
    try {
        synthLib::SMidiEvent e(synthLib::MidiEventSource::Host);
        e.sysex = virusLib::Microcontroller::createSingleDump(k->rom.getModel(), virusLib::BankNumber::EditBuffer, 0x40, p, 0x10);
        k->plugin->addMidiEvent(e);
        return 1;
    } catch (...) {
        return 0;
    }
}

void kestrin_midi(void* h, int status, int d1, int d2, uint32_t offset) {
    auto* k = static_cast<Kestrin*>(h);
    synthLib::SMidiEvent e(synthLib::MidiEventSource::Host, synthLib::MidiStatusByte(status & 0xFF), d1 & 0xFF,
                           d2 & 0xFF);
    e.offset = offset;
    try {
        k->plugin->addMidiEvent(e);
    } catch (...) {
    }
}

void kestrin_process(void* h, float* left, float* right, uint32_t frames, int playing, float bpm, double ppq) {
    auto* k = static_cast<Kestrin*>(h);
    try {
        for (size_t i = 0; i < k->outputs.size() && i < k->pointers.size(); ++i) {
            // Buffers only grow, so a block no longer than an earlier one allocates nothing here.
            if (k->outputs[i].size() < frames) k->outputs[i].resize(frames, 0.0f);
            k->pointers[i] = k->outputs[i].data();
        }
        // The device runs the host's block ahead of it (its extra latency):
        // the DSP is given a whole block's input at once and never waits on
        // the host frame by frame, and MIDI is stamped that much later.
        if (frames > k->blockSize) {
            // Only a longer block changes the setting: calls of 256, 128 and 512 frames set 256
            // and then 512.
            k->blockSize = frames;
            k->plugin->setBlockSize(frames);
        }
        k->plugin->process({}, k->pointers, frames, bpm > 0.0f ? bpm : 120.0f, ppq, playing != 0, true,
                           synthLib::HostLoop{});
        k->midiOut.clear();
        k->plugin->getMidiOut(k->midiOut);
        if (frames == 0) return;
        const size_t n = k->outputs.size();
        for (uint32_t i = 0; i < frames; ++i) {
            float l = 0.0f, r = 0.0f;
            // Even channels add up to the left and odd ones to the right; with six, left is 0 + 2
            // + 4. A last channel without a partner is left out.
            for (size_t c = 0; c + 1 < n; c += 2) {
                l += k->outputs[c][i];
                r += k->outputs[c + 1][i];
            }
            left[i] = l;
            right[i] = r;
        }
    } catch (...) {
        // Silences the whole block, including frames already mixed.
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
    }
}

void* kestrin_rom_open(const char* romPath) {
    try {
        auto rom = std::make_unique<ROMFile>(findAnyRom(romPath ? romPath : ""));
        return rom->isValid() ? rom.release() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

void kestrin_rom_close(void* rom) { delete static_cast<ROMFile*>(rom); }

void kestrin_rom_model(void* rom, char* text, size_t size) {
    writeText(text, size, static_cast<ROMFile*>(rom)->getModelName());
}

int kestrin_rom_banks(void* rom) {
    const auto* r = static_cast<ROMFile*>(rom);
    // Each TI preset takes 512 bytes and a bank 65536, which makes 128 presets a bank: 3328
    // singles are 26 banks.
    if (virusLib::isTIFamily(r->getModel())) return static_cast<int>(r->getSingleCount() * 512 / 65536);
    return static_cast<int>(ROMFile::getRomBankCount(r->getModel()));
}

// `preset` must have room for 256 bytes; a TI preset's upper half is not copied. Either output may
// be null, and nothing is written when the result is 0.
int kestrin_rom_single(void* rom, int bank, int program, unsigned char* preset, char* name, size_t size) {
    const auto* r = static_cast<ROMFile*>(rom);
    ROMFile::TPreset p{};
    if (!r->getSingle(bank, program, p)) return 0;
    if (preset) std::memcpy(preset, p.data(), 256);
    writeText(name, size, ROMFile::getSingleName(p));
    return 1;
}
}
