// Reads what a Virus A/B/C operating system sends through its host port, one
// 24-bit word at a time: MIDI output (one byte a word in the top byte), SysEx
// replies, presets it converted (upgraded presets), and its boot
// acknowledgement. The machine's audio-side thread drives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "synthLib/midiTypes.hpp"

namespace virusLib {

class Hdi08TxParser {
public:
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
    bool finishSysex();

    std::vector<synthLib::SMidiEvent> events_;
    std::vector<uint8_t> sysex_;
    std::vector<uint8_t> presetData_;
    uint8_t runningStatus_ = 0;
    uint8_t runningData_[2] = {0, 0};
    uint32_t runningCount_ = 0;
    int32_t remainingPreset_ = 0;
    int32_t remainingSkip_ = 0;
    State state_ = State::Default;
    State resume_ = State::Default;
    size_t patternPos_ = 0;
    bool booted_ = false;
};

}  // namespace virusLib
