/*
 * Scans a byte buffer front to back for tagged chunks and appends the length-prefixed messages
 * inside them to the caller's list. A failed check only moves the scan past the bytes already
 * read, so events found earlier stay in the list even when the result is false.
 */
#include "virusLib/controlPreset.h"

#include <cstring>

namespace virusLib {

bool parseTIcontrolPreset(std::vector<synthLib::SMidiEvent>& events, const std::vector<uint8_t>& data) {
    const size_t size = data.size();
    if (size < 8) return false;
    // A big-endian number, 0 when it does not fit.
    auto be32 = [&](size_t at) -> uint32_t {
        // Testing the position against the size first keeps the unsigned subtraction from
        // wrapping.
        if (at > size || size - at < 4) return 0;
        return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
    };
    bool sysex = false;
    size_t pos = 0;
    while (pos + 5 <= size) {
        // a tag counts when it starts at least 5 bytes before the end
        size_t t = pos;
        while (t + 5 <= size && std::memcmp(data.data() + t, "MIDI", 4) != 0) ++t;
        if (t + 5 > size) break;
        const uint64_t length = be32(t + 4);
        const uint64_t end = uint64_t(t) + 8 + length;
        if (end > size) {
            pos = t + 8;
            continue;
        }
        const uint64_t header = be32(t + 8);
        // Compared as signed, a chunk length below 4 gives a negative limit and is refused
        // whatever the header says.
        if (int64_t(header) > int64_t(length) - 4) {
            pos = t + 12;
            continue;
        }
        // With the tag at 0, length 20 and header 4, the chunk ends at 28 and its first length
        // field sits at 16.
        uint64_t at = uint64_t(t) + 12 + header;  // the first length field
        if (at + 4 > end) {
            pos = size_t(at);
            continue;
        }
        for (;;) {
            if (at + 4 > end) {
                pos = size_t(at);
                break;
            }
            const uint64_t n = be32(size_t(at));
            const uint64_t left = end - (at + 4);
            const uint8_t* m = data.data() + at + 4;
            // Only messages of one to three bytes may start with something other than F0.
            if (n < 1 || n > left || (n >= 4 && m[0] != 0xF0)) {
                pos = size_t(at + 4);
                break;
            }
            synthLib::SMidiEvent e;
            if (m[0] == 0xF0) {
                e.sysex.assign(m, m + n);
                sysex = true;
            } else {
                e.status = m[0];
                if (n > 1) e.data1 = m[1];
                if (n > 2) e.data2 = m[2];
            }
            events.push_back(std::move(e));
            at += 4 + n;
        }
    }
    return sysex;
}

}  // namespace virusLib
