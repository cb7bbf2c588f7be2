// Sending one message through an RtMidi output, shared by the MIDI sources
// and the instrument outputs. Only the RtMidi back-end files include it.
// Thread rule: the thread that sends through `out`, one at a time.
#pragma once

#include <RtMidi.h>

#include <cstddef>
#include <cstdint>

namespace platform::midi {

// False when RtMidi refuses the message (a port gone, a bad message).
inline bool rt_send(RtMidiOut& out, const std::uint8_t* bytes, std::size_t n) {
    try {
        out.sendMessage(bytes, n);
        return true;
    } catch (const RtMidiError&) {
        return false;
    }
}

}  // namespace platform::midi
