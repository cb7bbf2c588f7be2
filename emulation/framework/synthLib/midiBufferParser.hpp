// Raw MIDI bytes into events. Not thread-safe: one object per byte stream,
// used on one thread; allocates while collecting SysEx and events.
#pragma once

#include "synthLib/midiTypes.hpp"

namespace synthLib {

// Turns a raw MIDI byte stream into events: running status, real-time bytes
// inside other messages and SysEx of any length.
class MidiBufferParser {
public:
    explicit MidiBufferParser(MidiEventSource source = MidiEventSource::Unspecified);

    void write(uint8_t byte);
    void write(const std::vector<uint8_t>& bytes);
    void getEvents(std::vector<SMidiEvent>& out);

    static uint32_t lengthFromStatusByte(uint8_t status);

private:
    void flushSysex();
    void flushEvent();
    void emitSingle(uint8_t status);
    void startStatus(uint8_t status);
    void countByte();

    std::vector<SMidiEvent> events_;
    std::vector<uint8_t> sysex_;
    SMidiEvent current_;
    uint32_t byteCount_ = 0;
    uint8_t runningStatus_ = 0;
    bool inSysex_ = false;
    MidiEventSource source_;
};

}  // namespace synthLib
