// MIDI into an emulated serial input at cable speed. Not thread-safe: used on
// the thread that renders the device's samples; queuing events allocates.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "synthLib/midiTypes.hpp"

namespace synthLib {

// Feeds MIDI to an emulated serial input byte by byte at cable speed, short
// messages ahead of SysEx, with running status, pauses after long SysEx and
// clean-up after transport jumps.
class MidiRateLimiter {
public:
    using ByteSink = std::function<void(uint8_t)>;
    using SysexFilter = std::function<bool(const std::vector<uint8_t>&)>;

    static constexpr float DefaultRateLimit = 3125.0f;

    explicit MidiRateLimiter(ByteSink sink);

    void setSamplerate(float rate);
    void setRateLimit(float bytesPerSecond) { rateLimit_ = bytesPerSecond; }
    void setDefaultRateLimit() { rateLimit_ = DefaultRateLimit; }
    void disableRateLimit() { rateLimit_ = 0.0f; }
    void setSysexPause(float seconds) { sysexPause_ = seconds; }
    void setSysexPauseLengthThreshold(uint32_t bytes) { sysexPauseThreshold_ = bytes; }

    void write(SMidiEvent ev);
    void processSample();
    void transportDiscontinuity(uint32_t generation);
    size_t purgePendingSysex(const std::function<bool(const SMidiEvent&)>& predicate);

    SysexFilter sysexFilter;

    uint16_t soundingChannels() const { return sounding_; }
    bool idle() const { return !active_ && bytes_.empty() && normal_.empty() && priority_.empty(); }

private:
    bool popNextEvent();
    void beginEvent(SMidiEvent ev);
    void sendByte();
    void completeCurrentEvent();

    ByteSink sink_;
    float samplerate_ = 44100.0f;
    float samplerateInv_ = 1.0f / 44100.0f;
    float rateLimit_ = 0.0f;
    float credit_ = 0.0f;
    std::deque<uint8_t> bytes_;
    std::deque<SMidiEvent> normal_;
    std::deque<SMidiEvent> priority_;
    SMidiEvent current_;
    bool active_ = false;
    uint32_t bytesSent_ = 0;
    bool inSysex_ = false;
    uint32_t sysexCount_ = 0;
    float sysexPause_ = 0.0f;
    uint32_t sysexPauseThreshold_ = 0;
    float pauseLeft_ = 0.0f;
    uint8_t runningStatus_ = 0;
    uint16_t sounding_ = 0;
    uint32_t transportFloor_ = 0;
    bool aborted_ = false;
};

}  // namespace synthLib
