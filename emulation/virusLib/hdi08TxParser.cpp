#include "virusLib/hdi08TxParser.h"

#include "baseLib/logging.hpp"

namespace virusLib {

namespace {
constexpr uint32_t KnownPatterns[] = {0xF40000, 0x7F0000};
}

void Hdi08TxParser::beginPreset(uint32_t word) {
    if (word == 0xF4F4F4) {
        remainingPreset_ = 0;
        return;
    }
    presetData_.clear();
    if (remainingPreset_ == 0) remainingPreset_ = -1;
    resume_ = state_;
    state_ = State::Preset;
}

bool Hdi08TxParser::finishSysex() {
    synthLib::SMidiEvent e(synthLib::MidiEventSource::Device);
    e.sysex.swap(sysex_);
    sysex_.clear();
    events_.push_back(std::move(e));
    return true;
}

bool Hdi08TxParser::append(uint32_t word) {
    const uint8_t h = static_cast<uint8_t>(word >> 16);
    switch (state_) {
        case State::Preset: {
            if (remainingPreset_ == -1) remainingPreset_ = 256;
            for (int k = 0; k < 3 && remainingPreset_ > 0; ++k) {
                presetData_.push_back(static_cast<uint8_t>(word >> (16 - 8 * k)));
                --remainingPreset_;
            }
            if (remainingPreset_ <= 0) {
                remainingPreset_ = 0;
                state_ = resume_;
            }
            return false;
        }
        case State::Skip:
            if (--remainingSkip_ <= 0) state_ = State::Default;
            return false;
        case State::Sysex:
            if ((word & 0xFFFF) != 0) {
                LOG("DSP TX [SysEx] Abort: invalid midi byte after " << sysex_.size() << " bytes");
                sysex_.clear();
                state_ = State::Default;
                return append(word);
            }
            sysex_.push_back(h);
            if (h == 0xF7) {
                state_ = State::Default;
                return finishSysex();
            }
            return false;
        case State::Default: break;
    }
    if (word == 0xF400F4 || word == 0xF4F4F4) {
        beginPreset(word);
        return false;
    }
    if (word == 0xF50000) {
        state_ = State::Skip;
        remainingSkip_ = 1;
        return false;
    }
    if (h == 0xF0 && (word & 0xFFFF) == 0) {
        state_ = State::Sysex;
        sysex_.assign(1, 0xF0);
        return false;
    }
    if (h < 0x80 && runningStatus_ && (word & 0xFFFF) == 0) {
        runningData_[runningCount_++] = h;
        const uint32_t need = (runningStatus_ >= 0xC0 && runningStatus_ <= 0xDF) ? 1 : 2;
        if (runningCount_ < need) return false;
        runningCount_ = 0;
        if (runningStatus_ >= 0x80 && runningStatus_ <= 0x9F) {
            events_.emplace_back(synthLib::MidiEventSource::Device, synthLib::MidiStatusByte(runningStatus_),
                                 runningData_[0], runningData_[1]);
            return true;
        }
        return false;
    }
    if (h >= 0x80 && h <= 0xEF && (word & 0xFFFF) == 0) {
        runningStatus_ = h;
        runningCount_ = 0;
        return false;
    }
    if (word == KnownPatterns[patternPos_]) {
        if (++patternPos_ == std::size(KnownPatterns)) {
            booted_ = true;
            patternPos_ = 0;
            LOG("DSP TX [Boot] DSP boot completed (F40000 7F0000)");
        }
    } else {
        patternPos_ = 0;
    }
    return false;
}

}  // namespace virusLib
