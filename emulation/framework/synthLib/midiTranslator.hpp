// MIDI channel translation, controller thinning and MIDI clock: each object is
// used on one thread, the audio thread inside Plugin::process(). Adding target
// channels allocates.
#pragma once

#include <array>
#include <functional>
#include <set>

#include "synthLib/midiTypes.hpp"

namespace synthLib {

class Plugin;

// Maps each MIDI channel to a set of target channels, steered in-band by
// control packets F0 60 command ... F7.
class MidiTranslator {
public:
    MidiTranslator();
    virtual ~MidiTranslator() = default;

    virtual void process(std::vector<SMidiEvent>& out, const SMidiEvent& in);

    bool addTargetChannel(uint8_t sourceChannel, uint8_t targetChannel);
    void clear();
    void reset();

    static SMidiEvent createPacketSetTargetChannel(MidiEventSource source, uint8_t sourceChannel, uint8_t targetChannel);
    static void createPacketSkipTranslation(SMidiEvent& ev);

    static constexpr uint8_t ManufacturerId = 0x60;
    enum Command : uint8_t { CmdSkipTranslation = 1, CmdAddTargetChannel = 2, CmdClear = 3, CmdReset = 4 };

private:
    std::array<std::set<uint8_t>, 16> targets_;
};

// Limits how often each controller stream reaches a device, keeping the
// newest value of a burst.
class MidiControllerThinner {
public:
    using Output = std::function<void(const SMidiEvent&)>;

    MidiControllerThinner(uint32_t interval, Output output);

    void write(const SMidiEvent& ev, uint32_t time);
    void flush(uint32_t time) { release(time, -1); }
    void release(uint32_t time, int channel);

    static int getStream(const SMidiEvent& ev);

    static constexpr uint32_t StreamsPerChannel = 130;
    static constexpr uint32_t StreamCount = 16 * StreamsPerChannel;

private:
    struct Slot {
        uint32_t lastSend = 0;
        bool seen = false;
        bool pending = false;
        bool listed = false;
        MidiEventSource source = MidiEventSource::Unspecified;
        uint8_t status = 0, data1 = 0, data2 = 0;
    };
    uint32_t interval_;
    Output output_;
    std::array<Slot, StreamCount> slots_{};
    std::vector<uint16_t> pendingList_;
};

// MIDI Timing Clock, Start and Stop from the host's tempo and transport.
class MidiClock {
public:
    explicit MidiClock(Plugin& plugin) : plugin_(plugin) {}

    void process(float bpm, double ppqPos, bool isPlaying, size_t frames);
    void start(double ppqPos);
    void stop();
    void restart() { stop(); }

private:
    void insert(uint8_t status, uint32_t offset);

    Plugin& plugin_;
    bool running_ = false;
    double phase_ = 0.0;
};

}  // namespace synthLib
