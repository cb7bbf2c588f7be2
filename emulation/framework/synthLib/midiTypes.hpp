// The MIDI event of the framework and its constants. A plain value: any
// thread; copying a SysEx event allocates.
#pragma once

#include <cstdint>
#include <vector>

namespace synthLib {

enum class MidiEventSource : uint8_t {
    Unspecified = 0,
    Device = 1,
    Host = 3,
    Internal = 5,
};

enum class MidiEventKind : uint8_t {
    Midi = 0,
    TransportDiscontinuity = 1,
    HostTransport = 2,
};

enum MidiStatusByte : uint8_t {
    M_NOTEOFF = 0x80,
    M_NOTEON = 0x90,
    M_POLYPRESSURE = 0xa0,
    M_CONTROLCHANGE = 0xb0,
    M_PROGRAMCHANGE = 0xc0,
    M_CHANNELPRESSURE = 0xd0,
    M_PITCHBEND = 0xe0,
    M_STARTOFSYSEX = 0xf0,
    M_ENDOFSYSEX = 0xf7,
    M_TIMINGCLOCK = 0xf8,
    M_START = 0xfa,
    M_STOP = 0xfc,
};

// One MIDI message, SysEx message or transport notice with its position in the
// block and its origin.
struct SMidiEvent {
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    std::vector<uint8_t> sysex;
    uint32_t offset = 0;
    MidiEventSource source = MidiEventSource::Unspecified;
    MidiEventSource replySource = MidiEventSource::Unspecified;
    MidiEventKind kind = MidiEventKind::Midi;
    uint32_t transportGeneration = 0;
    uint8_t flags = 0;
    double ppqPos = 0.0;
    float bpm = 0.0f;
    bool isPlaying = false;
    bool ppqValid = false;
    // Samples to add to the event's time stamp on the way into a machine that
    // takes time-stamped MIDI (set by the arpeggiators).
    uint16_t extraDelay = 0;

    // Bit 0 of flags: a SysEx event is stamped with the transport generation
    // like a short message.
    static constexpr uint8_t FlagTransportBound = 0x01;

    SMidiEvent() = default;
    explicit SMidiEvent(MidiEventSource src) : source(src) {}
    SMidiEvent(MidiEventSource src, uint8_t st) : status(st), source(src) {}
    SMidiEvent(MidiEventSource src, MidiStatusByte st, int d1, int d2)
        : status(st), data1(static_cast<uint8_t>(d1)), data2(static_cast<uint8_t>(d2)), source(src) {}

    SMidiEvent(const SMidiEvent&) = default;
    SMidiEvent(SMidiEvent&&) noexcept = default;
    SMidiEvent& operator=(const SMidiEvent&) = default;
    SMidiEvent& operator=(SMidiEvent&&) noexcept = default;

    bool isSysex() const { return !sysex.empty(); }

    // Events that belong to the host's transport: host and framework events
    // other than plain SysEx. They carry the transport generation they were
    // made in, and are stale once the transport jumped past it.
    bool isTransportBound() const {
        return (sysex.empty() || (flags & FlagTransportBound)) &&
               (source == MidiEventSource::Host || source == MidiEventSource::Internal);
    }
};

using MidiEventList = std::vector<SMidiEvent>;

}  // namespace synthLib
