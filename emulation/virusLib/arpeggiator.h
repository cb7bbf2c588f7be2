// The Virus's own arpeggiator played on the host side, so that arpeggios
// follow the host's tempo and song position: the factory patterns found in
// the booted DSP's memory, each part's single turned into the settings and
// compiled steps of a host arpeggiator, and sixteen of those, one a part.
// Built and read on the machine's loading thread; `process` runs on the
// thread that renders the device.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dsp56300/memory.h"
#include "synthLib/arpeggiator.hpp"
#include "virusLib/romFile.h"

namespace virusLib {

class Arpeggiator {
public:
    struct Event {
        uint32_t length = 0;    // note length: times the note length parameter / 2^22, in steps
        uint32_t duration = 0;  // in 1/65536 of a step
        uint8_t velocity = 0;
    };
    using Block = std::array<uint8_t, 105>;

    // Finds the pattern table in program memory; false (and no patterns) without one.
    bool readPatterns(const dsp56k::Memory& memory, DeviceModel model);
    bool hasPatterns() const { return !patterns_.empty(); }
    const std::vector<std::vector<Event>>& patterns() const { return patterns_; }
    // Look-ahead in samples; every part's settings are built again.
    void setLead(uint16_t samples);
    // The sixteen parts' singles (null for none) and the block's events.
    void process(const std::array<const ROMFile::TPreset*, 16>& singles, std::vector<synthLib::SMidiEvent>& in,
                 std::vector<synthLib::SMidiEvent>& out, uint32_t frames, float samplerate);

    static Block blockOf(const ROMFile::TPreset* single);
    synthLib::ArpSettings createSettings(uint8_t part, const Block& block) const;
    // `division` in 1/384 of a whole note; `halfToEven` picks the rounding of halves.
    static void compile(const std::vector<Event>& events, uint32_t division, uint32_t noteLength, uint32_t swing,
                        bool halfToEven, std::vector<synthLib::ArpStep>& out);

private:
    std::vector<std::vector<Event>> patterns_;
    DeviceModel model_ = DeviceModel::Invalid;
    uint16_t lead_ = 0;
    std::array<synthLib::Arpeggiator, 16> arps_;
    std::array<Block, 16> cached_{};
    std::array<bool, 16> inForce_{};
};

}  // namespace virusLib
