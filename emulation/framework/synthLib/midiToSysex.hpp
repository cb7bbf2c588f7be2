// SysEx messages out of .syx data and MIDI files. Called on a loading or GUI
// thread: it reads the disk and allocates.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace synthLib {

// Takes SysEx messages out of raw .syx data and Standard MIDI Files.
class MidiToSysex {
public:
    using Message = std::vector<uint8_t>;

    // Files larger than this are refused: SysEx dumps are far smaller.
    static constexpr size_t MaxFileSize = size_t{64} << 20;

    static bool extractSysexFromData(std::vector<Message>& out, const std::vector<uint8_t>& data);
    static bool extractSysexFromFile(std::vector<Message>& out, const std::string& path);
    static void splitMultipleSysex(std::vector<Message>& out, const std::vector<uint8_t>& data, bool midiFileMode);
    static bool readFile(std::vector<uint8_t>& out, const char* path);
    static void readVarLen(uint32_t& count, uint32_t& value, const uint8_t* data, size_t length);
    static int readVarLen(FILE* f, int* count);
    static bool checkChunk(FILE* f, const char* id);
    static uint32_t getChunkLength(FILE* f);
    static bool ignoreChunk(FILE* f);
    static void removeDuplicateFraming(Message& msg);
};

}  // namespace synthLib
