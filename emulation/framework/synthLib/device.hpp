// The emulated instrument as the framework sees it. process() runs on the
// audio thread (through Plugin); state, rate and settings calls come from the
// host's thread under the Plugin's lock. Devices allocate when built; what
// process() may allocate is up to each device.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "baseLib/md5.hpp"
#include "synthLib/midiBufferParser.hpp"
#include "synthLib/midiTranslator.hpp"
#include "synthLib/midiTypes.hpp"

namespace synthLib {

using TAudioInputs = std::array<const float*, 4>;
using TAudioOutputs = std::array<float*, 12>;

enum class DeviceError : int32_t {
    NoError = 0,
    UnknownError = 1,
    FirmwareMissing = 2,
};

enum class StateType : uint8_t {
    Global = 0,
    Current = 1,
};

enum class ReplyMatch : uint8_t { NoMatch = 0, PartialMatch = 1, FullMatch = 2 };

class DeviceException : public std::runtime_error {
public:
    DeviceException(DeviceError code, const std::string& message = {});
    DeviceError code() const { return code_; }

private:
    static std::string textFor(DeviceError code, const std::string& message);
    DeviceError code_;
};

// Whether a host's sample rate is one an emulator can run at: above 768 kHz
// no audio interface runs, and the rate bridge's converters and its latency
// measurement grow with the rate; zero, negative and NaN are no rates.
inline bool isUsableHostSamplerate(float rate) { return rate > 0.0f && rate <= 768000.0f; }

struct DeviceCreateParams {
    float preferredSamplerate = 0.0f;
    float hostSamplerate = 0.0f;
    std::string romName;
    std::vector<uint8_t> romData;
    baseLib::MD5 romHash;  // of romData, when the machine is made from a ROM image
    uint64_t customData0 = 0;
    uint64_t customData1 = 0;
    uint32_t customFlags = 0;
    std::string dataFolder;
};

// The abstract emulated instrument: one call processes one block of audio at
// the device's own rate together with the MIDI that falls into it.
class Device {
public:
    using ReplyMatcher = std::function<ReplyMatch(const SMidiEvent&)>;

    struct ExpectedReply {
        MidiEventSource source = MidiEventSource::Unspecified;
        ReplyMatcher matcher;
        uint32_t remainingSamples = 0;
    };

    static constexpr uint32_t MaxExtraLatencySamples = 16384;

    explicit Device(const DeviceCreateParams& params);
    virtual ~Device();

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    virtual void process(const TAudioInputs& inputs, const TAudioOutputs& outputs, size_t samples,
                         const std::vector<SMidiEvent>& midiIn, std::vector<SMidiEvent>& midiOut);

    virtual uint32_t getInternalLatencyMidiToOutput() const { return 0; }
    virtual uint32_t getInternalLatencyInputToOutput() const { return 0; }

    virtual void getSupportedSamplerates(std::vector<float>& rates) const { rates.push_back(getSamplerate()); }
    virtual float getSamplerate() const = 0;
    virtual void getDynamicSamplerates(std::vector<float>&) const {}
    virtual void getPreferredSamplerates(std::vector<float>& rates) const { getSupportedSamplerates(rates); }
    virtual bool setSamplerate(float rate) { return isSamplerateSupported(rate); }

    virtual bool isValid() const = 0;

    virtual bool getState(std::vector<uint8_t>& state, StateType type) = 0;
    virtual bool setState(const std::vector<uint8_t>& state, StateType type) = 0;
    virtual bool setStateFromUnknownCustomData(const std::vector<uint8_t>&) { return false; }
    virtual bool getStateWithPendingMidi(std::vector<uint8_t>& state, StateType type,
                                         const std::vector<SMidiEvent>& pending) {
        return getState(state, type);
    }

    virtual uint32_t getChannelCountIn() = 0;
    virtual uint32_t getChannelCountOut() = 0;

    virtual bool setDspClockPercent(uint32_t) { return false; }
    virtual uint32_t getDspClockPercent() const { return 100; }
    virtual uint64_t getDspClockHz() const { return 0; }
    virtual bool canModifyDspClock() const { return false; }

    virtual const std::vector<SMidiEvent>& bridgeProcess(const TAudioInputs& inputs, const TAudioOutputs& outputs,
                                                         size_t samples, const std::vector<SMidiEvent>& midiIn);
    virtual const std::vector<uint8_t>& bridgeGetState(StateType type);
    virtual const std::vector<float>& bridgeGetSupportedSamplerates();
    virtual const std::vector<float>& bridgeGetPreferredSamplerates();

protected:
    virtual void readMidiOut(std::vector<SMidiEvent>& midiOut) = 0;
    virtual void processAudio(const TAudioInputs& inputs, const TAudioOutputs& outputs, size_t samples) = 0;
    virtual bool sendMidi(const SMidiEvent& ev, std::vector<SMidiEvent>& response) = 0;
    virtual void onTransportDiscontinuity(const SMidiEvent&) {}
    virtual void onHostTransport(const SMidiEvent&) {}
    virtual bool hasArpeggiators() const { return false; }
    // The block's events (the device's own copy: an arpeggiator takes the
    // notes it plays out of it) and the arpeggios' events.
    virtual void processArpeggiators(std::vector<SMidiEvent>&, std::vector<SMidiEvent>&, uint32_t) {}

public:
    void dummyProcess(uint32_t samples);
    void parseMidiOutBytes(std::vector<SMidiEvent>& out);
    void expectReply(MidiEventSource source, ReplyMatcher matcher);
    uint32_t getReplyTimeoutSamples() const { return static_cast<uint32_t>(getSamplerate() * 3.0f); }
    void markExpectedReplies(std::vector<SMidiEvent>& midiOut, uint32_t samples);
    const std::vector<SMidiEvent>& arpeggiate(const std::vector<SMidiEvent>& in, uint32_t samples);
    void setExtraLatencySamples(uint32_t requested);
    uint32_t getExtraLatencySamples() const { return extraLatencySamples_; }
    bool isSamplerateSupported(const float& rate) const;
    float getDeviceSamplerate(float preferred, float host) const;
    float getDeviceSamplerateForHostSamplerate(float host) const;
    const DeviceCreateParams& getDeviceCreateParams() const { return params_; }
    const std::vector<ExpectedReply>& expectedReplies() const { return expectedReplies_; }
    MidiTranslator& translator() { return translator_; }

protected:
    std::vector<uint8_t> midiOutBytes_;
    DeviceCreateParams params_;
    std::vector<SMidiEvent> arpMerged_;
    std::vector<SMidiEvent> arpOut_;
    uint32_t extraLatencySamples_ = 0;
    uint32_t processedSamples_ = 0;
    MidiBufferParser midiOutParser_;
    MidiTranslator translator_;
    std::vector<SMidiEvent> translatorOut_;
    std::vector<ExpectedReply> expectedReplies_;
    std::vector<SMidiEvent> bridgeMidiOut_;
    std::vector<uint8_t> bridgeState_;
    std::vector<float> bridgeSupportedRates_;
    std::vector<float> bridgePreferredRates_;
};

// A reply matcher for expectReply: an event matches (FullMatch) when it carries
// SysEx and, at every listed index, the listed byte; otherwise NoMatch.
Device::ReplyMatcher expectBytes(std::vector<std::pair<size_t, uint8_t>> bytes);

}  // namespace synthLib
