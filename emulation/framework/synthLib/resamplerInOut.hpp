// The host side of a device's sample rate: converts the host's block to the
// device's rate and back, with the device's latency. Used on the audio thread
// inside Plugin::process(); rate changes are made under the Plugin's lock and
// allocate.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "synthLib/audioBuffer.hpp"
#include "synthLib/device.hpp"
#include "synthLib/midiTypes.hpp"
#include "synthLib/resampler.hpp"

namespace synthLib {

// Bridge between a host at its own rate and a device at one of its own rates:
// audio input and MIDI go to the device rate, audio and MIDI output come back.
class ResamplerInOut {
public:
    using DeviceFunc = std::function<void(const TAudioInputs&, const TAudioOutputs&, size_t,
                                          const std::vector<SMidiEvent>&, std::vector<SMidiEvent>&)>;

    ResamplerInOut(uint32_t channelsIn, uint32_t channelsOut);
    ~ResamplerInOut();

    void setHostSamplerate(float rate);
    void setDeviceSamplerate(float rate);
    void setSamplerates(float host, float device);
    void prepareDeviceSamplerates(const std::vector<float>& rates);
    void setResamplerMode(Resampler::Mode mode);

    void process(const TAudioInputs& inputs, const TAudioOutputs& outputs, const std::vector<SMidiEvent>& midiIn,
                 std::vector<SMidiEvent>& midiOut, uint32_t frames, const DeviceFunc& device);

    void clearMidi();
    void clearAudioHistory();
    void rescaleQueuedMidi(float newDeviceRate);
    void swapStream(ResamplerInOut& other);

    static void scaleMidiEvents(std::vector<SMidiEvent>& dst, const std::vector<SMidiEvent>& src, float factor);
    static void appendScaledMidiEvents(std::vector<SMidiEvent>& dst, const std::vector<SMidiEvent>& src, float factor);
    static void clampMidiEvents(std::vector<SMidiEvent>& dst, const std::vector<SMidiEvent>& src, uint32_t low,
                                uint32_t high);
    static void extractMidiEvents(std::vector<SMidiEvent>& dst, const std::vector<SMidiEvent>& src, uint32_t low,
                                  uint32_t high);

    uint32_t getMidiLatency() const { return midiLatency_; }
    uint32_t getInputLatencySurplus() const { return inputLatencySurplus_; }
    float getHostSamplerate() const { return hostRate_; }
    float getDeviceSamplerate() const { return deviceRate_; }
    Resampler::Mode getResamplerMode() const { return mode_; }
    const std::vector<std::unique_ptr<ResamplerInOut>>& alternatives() const { return alternatives_; }

private:
    void recreate();
    void prepareAlternatives();
    void measureLatencies();
    void runDeviceBlock(const Resampler::Pointers& outputs, uint32_t n, const DeviceFunc& device);
    void fetchHostInput(const Resampler::Pointers& ptrs, uint32_t n);

    std::vector<float> deviceRates_;
    std::vector<std::unique_ptr<ResamplerInOut>> alternatives_;
    uint32_t channelsIn_;
    uint32_t channelsOut_;
    float hostRate_ = 0.0f;
    Resampler::Mode mode_ = Resampler::Mode::Libresample;
    std::unique_ptr<Resampler> outputConverter_;
    std::unique_ptr<Resampler> inputConverter_;
    float deviceRate_ = 0.0f;
    AudioBuffer deviceInput_;
    AudioBuffer hostInput_;
    uint64_t deviceInputCount_ = 0;
    std::vector<SMidiEvent> blockMidi_;
    std::vector<SMidiEvent> pendingMidi_;
    std::vector<SMidiEvent> deviceMidiOut_;
    uint32_t inputLatencySurplus_ = 0;
    uint32_t midiLatency_ = 0;
};

}  // namespace synthLib
