// Reads what a Virus operating system sends through its host port, one
// 24-bit word at a time: MIDI output, SysEx replies, presets it converted
// (upgraded presets), and its boot acknowledgement. The A, B and C send one
// MIDI byte a word in the top byte; the TI family sends USB-MIDI packets of
// four words, one packet byte a word.
// Thread rule: used only under the owning microcontroller's lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "synthLib/midiTypes.hpp"

namespace virusLib {

// The A, B and C's boot acknowledgement: these two words, in this order.
inline constexpr uint32_t g_knownPatterns[] = {0xF40000, 0x7F0000};

class Hdi08TxParser {
public:
    // `ti`: the operating system speaks USB-MIDI packets (Snow, TI, TI2).
    explicit Hdi08TxParser(bool ti = false) : ti_(ti) {}

    // True when a complete message was added to `events`.
    bool append(uint32_t word);
    void waitForPreset(uint32_t bytes) { remainingPreset_ = static_cast<int32_t>(bytes); }
    bool waitingForPreset() const { return remainingPreset_ != 0; }
    void getPresetData(std::vector<uint8_t>& out) {
        out.swap(presetData_);
        presetData_.clear();
    }
    bool dspHasBooted() const { return booted_; }
    std::vector<synthLib::SMidiEvent>& events() { return events_; }

private:
    enum class State { Default, Sysex, Preset, Skip };
    void beginPreset(uint32_t word);
    bool appendPreset(uint32_t word);
    bool appendUsbMidi(uint32_t word);
    bool processUsbMidiPacket();
    bool finishSysex();

    bool ti_;
    std::vector<synthLib::SMidiEvent> events_;
    std::vector<uint8_t> sysex_;
    std::vector<uint8_t> presetData_;
    std::vector<uint32_t> history_;
    uint8_t runningStatus_ = 0;
    uint8_t runningData_[2] = {0, 0};
    uint32_t runningCount_ = 0;
    int32_t remainingPreset_ = 0;
    int32_t remainingSkip_ = 0;
    std::array<uint8_t, 4> usb_{};
    uint32_t usbPos_ = 0;
    State state_ = State::Default;
    State resume_ = State::Default;
    size_t patternPos_ = 0;
    bool booted_ = false;
};

}  // namespace virusLib
