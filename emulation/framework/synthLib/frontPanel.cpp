/*
 * Builds and decodes front-panel SysEx. Each sender appends one event through begin(), writes its
 * payload and closes it with F7; receive() checks the frame, the type byte and the payload length
 * and then fires the matching event. Both sides spell out the same layouts, so their lengths and
 * offsets have to change together. SysEx data bytes must keep the top bit clear, which is why wide
 * numbers travel as nibbles, most significant first, and 8-bit data in groups of seven plus one
 * byte of top bits.
 */
#include "synthLib/frontPanel.hpp"

#include <algorithm>

namespace synthLib {
namespace fp {

namespace {

// The returned reference points into the last event, so it is good only until events grows again.
std::vector<uint8_t>& begin(std::vector<SMidiEvent>& events, Type type) {
    events.emplace_back(MidiEventSource::Internal);
    auto& s = events.back().sysex;
    s = {0xf0, ManufacturerId, Signature[0], Signature[1], Signature[2], static_cast<uint8_t>(type)};
    return s;
}

}  // namespace

// The smallest frame is seven bytes, six of header plus F7. receive() relies on this when it
// subtracts 7 from the size.
bool isFrontPanel(const std::vector<uint8_t>& m) {
    return m.size() > 6 && m[0] == 0xf0 && m[1] == ManufacturerId && m[2] == Signature[0] && m[3] == Signature[1] &&
           m[4] == Signature[2] && m.back() == 0xf7;
}

// Bits above the requested nibbles are dropped, and count may be at most 16, the width of a
// uint64_t. Value 0x12 with count 4 gives 0, 0, 1, 2.
void pushNibbles(std::vector<uint8_t>& out, uint64_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>((value >> (4 * (count - 1 - i))) & 0x0f));
}

uint64_t readNibbles(const uint8_t* data, uint32_t count) {
    uint64_t v = 0;
    for (uint32_t i = 0; i < count; ++i) v = (v << 4) | (data[i] & 0x0f);
    return v;
}

size_t packedSize(size_t count) { return (count + 6) / 7 * 8; }

void pack7(std::vector<uint8_t>& out, const uint8_t* data, size_t count) {
    for (size_t g = 0; g < count; g += 7) {
        uint8_t high = 0;
        for (size_t i = 0; i < 7; ++i) {
            const uint8_t b = g + i < count ? data[g + i] : 0;
            out.push_back(b & 0x7f);
            // Bit i of the eighth byte holds the top bit of byte i: a group starting with 0x81
            // sends 0x01 and sets bit 0.
            if (b & 0x80) high |= static_cast<uint8_t>(1u << i);
        }
        out.push_back(high);
    }
}

// data must hold packedSize(count) bytes. Adding i / 7 steps over the eighth byte of each earlier
// group, so byte 7 comes from index 8 and its top bit from index 15.
void unpack7(std::vector<uint8_t>& out, const uint8_t* data, size_t count) {
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t low = data[i + i / 7] & 0x7f;
        const uint8_t high = (data[(i / 7) * 8 + 7] >> (i % 7)) & 1;
        out[i] = static_cast<uint8_t>(low | (high << 7));
    }
}

void sendLcdText(std::vector<SMidiEvent>& events, uint32_t width, uint32_t height, const std::vector<uint8_t>& chars) {
    auto& s = begin(events, Type::LcdText);
    s.push_back(width & 0x7f);
    s.push_back(height & 0x7f);
    // Missing characters are sent as zero and surplus ones are cut.
    std::vector<uint8_t> c(static_cast<size_t>(width) * height, 0);
    std::copy_n(chars.begin(), std::min(c.size(), chars.size()), c.begin());
    pack7(s, c.data(), c.size());
    s.push_back(0xf7);
}

void sendLcdCgRam(std::vector<SMidiEvent>& events, const std::array<uint8_t, 64>& data) {
    auto& s = begin(events, Type::LcdCgRam);
    // Five bits per byte leave the top bit clear, so no packing is needed.
    for (uint8_t b : data) s.push_back(b & 0x1f);
    s.push_back(0xf7);
}

void sendLedMask(std::vector<SMidiEvent>& events, const std::vector<bool>& leds) {
    auto& s = begin(events, Type::Leds);
    s.push_back(static_cast<uint8_t>(leds.size() % 128));
    // Ten LEDs take two bytes, LED 8 being bit 1 of the second.
    for (size_t j = 0; j < (leds.size() + 6) / 7; ++j) {
        uint8_t b = 0;
        for (size_t k = 0; k < 7 && j * 7 + k < leds.size(); ++k)
            if (leds[j * 7 + k]) b |= static_cast<uint8_t>(1u << k);
        s.push_back(b);
    }
    s.push_back(0xf7);
}

void sendButton(std::vector<SMidiEvent>& events, uint32_t index, bool pressed) {
    auto& s = begin(events, Type::Button);
    pushNibbles(s, index, 4);
    s.push_back(pressed ? 1 : 0);
    s.push_back(0xf7);
}

void sendEncoder(std::vector<SMidiEvent>& events, uint32_t index, int32_t steps) {
    auto& s = begin(events, Type::Encoder);
    s.push_back(index & 0x7f);
    // The value 64 means no movement, so -3 travels as 61 and the range is -64 to 63. Adding in 64
    // bits keeps extreme step counts from overflowing before the clamp.
    s.push_back(static_cast<uint8_t>(std::clamp<int64_t>(int64_t{steps} + 64, 0, 127)));
    s.push_back(0xf7);
}

void sendParam(std::vector<SMidiEvent>& events, uint8_t a, uint8_t b, int32_t value) {
    auto& s = begin(events, Type::Param);
    pushNibbles(s, a, 2);
    pushNibbles(s, b, 2);
    // A negative value travels as its two's complement, -1 as eight nibbles of 0x0f, and receive()
    // casts it back.
    pushNibbles(s, static_cast<uint32_t>(value), 8);
    s.push_back(0xf7);
}

void sendRequestState(std::vector<SMidiEvent>& events, uint8_t what) {
    auto& s = begin(events, Type::RequestState);
    s.push_back(what & 0x7f);
    s.push_back(0xf7);
}

void sendLcdBitmap(std::vector<SMidiEvent>& events, uint32_t width, uint32_t height, const std::vector<uint8_t>& bits) {
    auto& s = begin(events, Type::LcdBitmap);
    pushNibbles(s, width, 4);
    pushNibbles(s, height, 4);
    // Rows are padded to whole bytes, so a row of 10 pixels takes 2.
    std::vector<uint8_t> b(static_cast<size_t>(height) * ((width + 7) / 8), 0);
    std::copy_n(bits.begin(), std::min(b.size(), bits.size()), b.begin());
    pack7(s, b.data(), b.size());
    s.push_back(0xf7);
}

}  // namespace fp

// True means that the frame is a front-panel message, not that it was decoded: a wrong length or
// an unassigned type fires no event and still returns true.
bool FrontPanelTransport::receive(const std::vector<uint8_t>& m) {
    if (!fp::isFrontPanel(m)) return false;
    const size_t size = m.size();
    const size_t payload = size - 7;
    const uint8_t type = m[5];
    // The cases repeat the numeric values of fp::Type, so a new type has to be entered in both
    // places.
    switch (type) {
        case 1:
            if (payload >= 2) {
                const uint32_t w = m[6], h = m[7];
                const size_t n = static_cast<size_t>(w) * h;
                // The 9 is six header bytes, two dimensions and F7, so a text of 20 by 2 needs 48
                // + 9 = 57 bytes. Checking first keeps unpack7() from reading past the message.
                if (size == fp::packedSize(n) + 9) {
                    std::vector<uint8_t> chars;
                    fp::unpack7(chars, m.data() + 8, n);
                    evLcdText.retain(w, h, chars);
                }
            }
            break;
        case 2:
            if (payload == 64) {
                std::array<uint8_t, 64> d{};
                std::copy_n(m.begin() + 6, 64, d.begin());
                evLcdCgRam.retain(d);
            }
            break;
        case 3:
            if (payload >= 1) {
                const uint32_t count = m[6];
                if (size == (count + 6) / 7 + 8) {
                    std::vector<bool> leds(count);
                    for (uint32_t i = 0; i < count; ++i) leds[i] = (m[7 + i / 7] >> (i % 7)) & 1;
                    evLeds.retain(leds);
                }
            }
            break;
        case 4:
            if (payload == 5) evButton.invoke(static_cast<uint32_t>(fp::readNibbles(m.data() + 6, 4)), m[10] != 0);
            break;
        case 5:
            if (payload == 2) evEncoder.invoke(m[6], static_cast<int32_t>(m[7]) - 64);
            break;
        case 6:
            if (payload == 12)
                evParam.invoke(static_cast<uint8_t>(fp::readNibbles(m.data() + 6, 2)),
                               static_cast<uint8_t>(fp::readNibbles(m.data() + 8, 2)),
                               static_cast<int32_t>(static_cast<uint32_t>(fp::readNibbles(m.data() + 10, 8))));
            break;
        case 7:
            if (payload == 1) evRequestState.invoke(m[6]);
            break;
        case 10:
            if (payload >= 8) {
                const auto w = static_cast<uint32_t>(fp::readNibbles(m.data() + 6, 4));
                const auto h = static_cast<uint32_t>(fp::readNibbles(m.data() + 10, 4));
                const size_t length = static_cast<size_t>(h) * ((w + 7) / 8);
                if (size == fp::packedSize(length) + 15) {
                    std::vector<uint8_t> bits;
                    fp::unpack7(bits, m.data() + 14, length);
                    evLcdBitmap.retain(w, h, bits);
                }
            }
            break;
        default:
            // Custom handlers get the whole message, header and F7 included.
            if (type >= 96 && type <= 126) evCustom.invoke(type, m);
            break;
    }
    return true;
}

}  // namespace synthLib
