// A Standard MIDI File of one track whose events are the given SysEx
// messages (each from F0 to F7, in order, at delta time 0), as the ROM and
// update readers under test load them.
// Thread rule: any thread; a plain function of its argument.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

inline std::vector<uint8_t> midiFile(const std::vector<std::vector<uint8_t>>& messages) {
    std::vector<uint8_t> track;
    for (const auto& m : messages) {
        track.push_back(0);  // delta time
        track.push_back(0xF0);
        uint32_t n = uint32_t(m.size() - 1);  // the bytes after F0, F7 included
        std::vector<uint8_t> len{uint8_t(n & 0x7F)};
        while (n >>= 7) len.insert(len.begin(), uint8_t(0x80 | (n & 0x7F)));
        track.insert(track.end(), len.begin(), len.end());
        track.insert(track.end(), m.begin() + 1, m.end());
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    const uint32_t n = uint32_t(track.size());
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(n >> s));
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

}  // namespace testsupport
