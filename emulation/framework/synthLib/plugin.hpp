// The host wrapper of one device. addMidiEvent() may be called from any
// thread (writers take a lock of their own); process() and getMidiOut() run
// on the audio thread, and settings and state on the host's thread, all under
// one lock. process() grows its buffers when a block is longer than any before.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "synthLib/device.hpp"
#include "synthLib/midiTranslator.hpp"
#include "synthLib/resamplerInOut.hpp"

namespace synthLib {

struct HostLoop {
    bool isLooping = false;
    double loopStart = 0.0;
    double loopEnd = 0.0;
};

// Stands between a host and one device: a MIDI ring any thread may fill,
// SysEx reassembly, transport notices, MIDI clock, rate conversion, latency
// and the device's state.
class Plugin {
public:
    static constexpr uint32_t MidiRingSize = 1024;

    Plugin(Device* device, std::function<void(Device*)> onDeviceInvalid = {});
    ~Plugin();

    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    void addMidiEvent(const SMidiEvent& ev);
    void process(const TAudioInputs& inputs, const TAudioOutputs& outputs, size_t samples, float bpm, double ppqPos,
                 bool isPlaying, bool ppqValid, const HostLoop& loop);
    void getMidiOut(std::vector<SMidiEvent>& out);

    void setHostSamplerate(float host, float preferredDevice);
    bool setPreferredDeviceSamplerate(float preferred);
    bool applyPendingDeviceSamplerate();
    bool setDspClockPercent(uint32_t percent);
    bool setBlockSize(uint32_t blockSize);
    bool setLatencyBlocks(uint32_t blocks);
    void setResamplerMode(Resampler::Mode mode);

    uint32_t getLatencyMidiToOutput() const { return latencyMidiToOutput_; }
    uint32_t getLatencyInputToOutput() const { return latencyInputToOutput_; }
    float getHostSamplerate() const { return hostSamplerate_; }
    float getHostSamplerateInv() const { return hostSamplerateInv_; }
    float getDeviceSamplerate() const { return deviceSamplerate_; }
    uint32_t getTransportGeneration() const { return transportGeneration_.load(); }

    void setMidiClockEnabled(bool enabled);
    void processMidiClock(float bpm, double ppqPos, bool isPlaying, size_t samples);
    void insertMidiEvent(const SMidiEvent& ev);

    bool getState(std::vector<uint8_t>& state, StateType type);
    bool setState(const std::vector<uint8_t>& state);
    void setDevice(Device* device);
    bool isValid() const;

    void updateLatencies();

private:
    void processMidiInEvents();
    void processMidiInEvent(const SMidiEvent& ev);
    int updateTransport(float bpm, double ppqPos, bool isPlaying, bool ppqValid, uint64_t samples);
    void stampTransportGeneration(SMidiEvent& ev) const;
    void insertLoopWraps(float bpm, double ppqPos, bool isPlaying, bool ppqValid, uint64_t samples,
                         const HostLoop& loop);
    void updateDeviceLatency();
    const float* getSilence(size_t samples);
    float* getDummyBuffer(size_t samples);

    std::array<SMidiEvent, MidiRingSize> midiInRing_;
    std::atomic<uint64_t> midiInWrite_{0};
    std::atomic<uint64_t> midiInRead_{0};
    std::vector<SMidiEvent> midiIn_;
    std::vector<SMidiEvent> midiOut_;
    std::vector<SMidiEvent> deviceMidiScratch_;
    SMidiEvent pendingSysex_;
    ResamplerInOut resampler_;
    mutable std::recursive_mutex lock_;
    std::recursive_mutex lockAddMidiEvent_;
    Device* device_;
    std::vector<float> dummyBuffer_;
    std::vector<float> silence_;
    float hostSamplerate_ = 0.0f;
    float hostSamplerateInv_ = 0.0f;
    uint32_t blockSize_ = 0;
    float deviceLatencyMidiToOutput_ = 0.0f;
    float deviceLatencyInputToOutput_ = 0.0f;
    uint32_t latencyMidiToOutput_ = 0;
    uint32_t latencyInputToOutput_ = 0;
    MidiClock midiClock_;
    bool midiClockEnabled_ = true;
    uint32_t latencyBlocks_ = 1;
    float deviceSamplerate_ = 0.0f;
    std::atomic<float> pendingDeviceSamplerate_{0.0f};
    std::function<void(Device*)> onDeviceInvalid_;
    bool deviceInvalidReported_ = false;
    bool hasTransport_ = false;
    bool lastIsPlaying_ = false;
    float lastBpm_ = 0.0f;
    double lastPpqPos_ = 0.0;
    bool lastPpqValid_ = false;
    uint64_t lastBlockSamples_ = 0;
    double loopWrapBeats_ = 0.0;
    std::atomic<uint32_t> transportGeneration_{0};
};

}  // namespace synthLib
