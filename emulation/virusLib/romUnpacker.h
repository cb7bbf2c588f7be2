// The packages Virus operating systems come in, turned into plain bytes: the
// TI family's OS installer (a container of tagged chunks with a file table,
// each model's firmware itself a container of packed files), the A/B/C OS
// update as a MIDI file of numbered, checksummed SysEx packets, and the demo
// song inside a TI preset file. All of it is outside input: every read is
// bounds-checked and a broken package gives an empty result, never a crash.
// Plain functions over bytes in memory; any thread but the audio thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "virusLib/romFile.h"

namespace virusLib {

class ROMUnpacker {
public:
    struct Chunk {
        char name[5] = {};
        uint32_t size = 0;
        std::vector<uint8_t> data;
    };

    struct Firmware {
        std::vector<uint8_t> DSP;
        std::vector<std::vector<uint8_t>> Presets;
    };

    static bool isValidInstaller(const std::vector<uint8_t>& data);
    // The chunks of a container, read from `from` to the end.
    static std::vector<Chunk> getChunks(const std::vector<uint8_t>& data, size_t from = 0);
    // One packed file: the contents of every chunk whose name begins with `letter`.
    static std::vector<uint8_t> unpackFile(const std::vector<Chunk>& chunks, char letter);
    static Firmware getFirmware(const std::vector<uint8_t>& installer, DeviceModel model);
};

// Converts an A/B/C OS update (its SysEx packets) into the flash bytes.
class MidiFileToRomData {
public:
    // `midiFile`: the bytes are a Standard MIDI File, else plain SysEx.
    bool load(const std::vector<uint8_t>& data, bool midiFile);
    bool add(const std::vector<uint8_t>& message);
    bool processPacket(const std::vector<uint8_t>& message, uint8_t msb, uint8_t lsb);
    bool toBinary(std::vector<uint8_t>& out) const;

    const std::vector<uint8_t>& getData() const { return output_; }
    uint8_t getFirstSector() const { return firstSector_; }
    bool isValid() const { return valid_; }
    bool isComplete() const { return complete_; }

private:
    std::vector<std::vector<uint8_t>> packets_;
    std::vector<uint8_t> output_;
    bool valid_ = true;
    bool complete_ = false;
    uint8_t expectedMsb_ = 127;
    uint8_t expectedLsb_ = 8;
    uint8_t nextSector_ = 255;
    uint8_t firstSector_ = 255;
};

class DemoPlaybackTI {
public:
    // Cuts `data` to what follows the demo marker; false (and unchanged) when
    // there is no marker with at least one byte after it.
    static bool findDemoData(std::vector<uint8_t>& data);
};

}  // namespace virusLib
