// The front-panel protocol: encoders of its SysEx messages, and a decoder
// whose events fire on the thread that calls receive(). Not thread-safe;
// they allocate the messages they build.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "baseLib/event.hpp"
#include "synthLib/midiTypes.hpp"

namespace synthLib {

// Front-panel messages (LCD, LEDs, buttons, encoders, parameters) carried as
// SysEx F0 7D "ZqV" type payload F7.
namespace fp {

enum class Type : uint8_t {
    LcdText = 1,
    LcdCgRam = 2,
    Leds = 3,
    Button = 4,
    Encoder = 5,
    Param = 6,
    RequestState = 7,
    LcdBitmap = 10,
    CustomFirst = 96,
    CustomLast = 126,
};

constexpr uint8_t ManufacturerId = 0x7d;
constexpr std::array<uint8_t, 3> Signature{0x5a, 0x71, 0x56};

bool isFrontPanel(const std::vector<uint8_t>& msg);

void pushNibbles(std::vector<uint8_t>& out, uint64_t value, uint32_t count);
uint64_t readNibbles(const uint8_t* data, uint32_t count);
void pack7(std::vector<uint8_t>& out, const uint8_t* data, size_t count);
void unpack7(std::vector<uint8_t>& out, const uint8_t* data, size_t count);
size_t packedSize(size_t count);

void sendLcdText(std::vector<SMidiEvent>& events, uint32_t width, uint32_t height, const std::vector<uint8_t>& chars);
void sendLcdCgRam(std::vector<SMidiEvent>& events, const std::array<uint8_t, 64>& data);
void sendLedMask(std::vector<SMidiEvent>& events, const std::vector<bool>& leds);
void sendButton(std::vector<SMidiEvent>& events, uint32_t index, bool pressed);
void sendEncoder(std::vector<SMidiEvent>& events, uint32_t index, int32_t steps);
void sendParam(std::vector<SMidiEvent>& events, uint8_t a, uint8_t b, int32_t value);
void sendRequestState(std::vector<SMidiEvent>& events, uint8_t what);
void sendLcdBitmap(std::vector<SMidiEvent>& events, uint32_t width, uint32_t height, const std::vector<uint8_t>& bits);

}  // namespace fp

// Decodes front-panel messages and fires one event per message type.
class FrontPanelTransport {
public:
    bool receive(const std::vector<uint8_t>& msg);

    baseLib::Event<uint32_t, uint32_t, std::vector<uint8_t>> evLcdText;
    baseLib::Event<std::array<uint8_t, 64>> evLcdCgRam;
    baseLib::Event<uint32_t, uint32_t, std::vector<uint8_t>> evLcdBitmap;
    baseLib::Event<std::vector<bool>> evLeds;
    baseLib::Event<uint32_t, bool> evButton;
    baseLib::Event<uint32_t, int32_t> evEncoder;
    baseLib::Event<uint8_t, uint8_t, int32_t> evParam;
    baseLib::Event<uint8_t> evRequestState;
    baseLib::Event<uint8_t, std::vector<uint8_t>> evCustom;
};

}  // namespace synthLib
