// The emulated Virus as the device framework sees it: its rates, channels,
// latencies and state, and the work it hands the microcontroller and the DSP.
// The A, B and C run one DSP, the Snow one with a second ESAI, the TI and
// TI2 two linked DSPs. Built on a loading thread (it boots the firmware and
// waits for it, within a few seconds, or fails with a plain sentence); `process` runs on the
// thread that plays it and waits for the DSP's frames.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "synthLib/device.hpp"
#include "virusLib/arpeggiator.h"
#include "virusLib/dspSingle.h"
#include "virusLib/frontpanelState.h"
#include "virusLib/microcontroller.h"
#include "virusLib/romFile.h"

namespace virusLib {

// How long a firmware may take to read its command stream, and then to
// acknowledge its boot and start its audio (each); 5 seconds unless a tool
// or test sets another before building a machine.
void setBootTimeLimit(std::chrono::milliseconds limit);

// What a machine is built from for this image at the host's rate: the image's
// file name, bytes, digest and model number (custom value 0); no preferred
// device rate and no home folder.
synthLib::DeviceCreateParams createParams(const ROMFile& rom, float hostSamplerate);

class Device final : public synthLib::Device {
public:
    // The ROM bytes, its name and the model number (custom value 0) come
    // with the parameters.
    explicit Device(const synthLib::DeviceCreateParams& params);
    ~Device() override;

    uint32_t getInternalLatencyMidiToOutput() const override {
        if (!tiFamily()) return 296;
        if (!midiTimestamps_) return 216;
        return rom_.getModel() == DeviceModel::Snow ? 256 : 255;
    }
    // The firmware takes time-stamped MIDI (TI family only).
    bool midiTimestamps() const { return midiTimestamps_; }
    uint32_t getInternalLatencyInputToOutput() const override { return 384; }
    void getSupportedSamplerates(std::vector<float>& rates) const override;
    void getPreferredSamplerates(std::vector<float>& rates) const override;
    float getSamplerate() const override { return samplerate_; }
    // The Snow and the TI change their DSPs' clocks to the rate.
    bool setSamplerate(float rate) override;
    bool isValid() const override { return rom_.isValid(); }
    bool getState(std::vector<uint8_t>& state, synthLib::StateType type) override { return mc_->getState(state, type); }
    bool setState(const std::vector<uint8_t>& state, synthLib::StateType type) override {
        return mc_->setState(state, type);
    }
    // A foreign state: a TI control preset's messages, else plain SysEx.
    bool setStateFromUnknownCustomData(const std::vector<uint8_t>& state) override;
    uint32_t getChannelCountIn() override { return 2; }
    uint32_t getChannelCountOut() override { return tiFamily() ? 12 : 6; }
    // The DSPs' speed in percent of their clock (0 is refused), set on their threads.
    bool setDspClockPercent(uint32_t percent) override;
    uint32_t getDspClockPercent() const override { return dsp_ ? clockPercent_.load() : 100; }
    uint64_t getDspClockHz() const override { return dsp_ ? dsp_->clock().getClockFrequency() : 0; }
    bool canModifyDspClock() const override { return true; }

    // Each block ends with the front-panel message (source Internal): the
    // parts that received MIDI in it and the LFO phases read from the DSP's
    // timers.
    void process(const synthLib::TAudioInputs& inputs, const synthLib::TAudioOutputs& outputs, size_t samples,
                 const std::vector<synthLib::SMidiEvent>& midiIn, std::vector<synthLib::SMidiEvent>& midiOut) override;
    const FrontpanelState& frontpanel() const { return frontpanel_; }
    // The firmware's arpeggiator patterns were found: the host can play the arpeggios.
    bool hasArpeggiators() const override { return arpeggiator_.hasPatterns(); }
    // Nothing until the host's first transport event; from then on the
    // parts' arpeggios are played here, in time with the host.
    void processArpeggiators(std::vector<synthLib::SMidiEvent>& in, std::vector<synthLib::SMidiEvent>& out,
                             uint32_t frames) override;

    const ROMFile& rom() const { return rom_; }
    DspSingle& dsp() { return *dsp_; }
    // The TI's second DSP; null for the other models.
    DspSingle* dspB() { return dspB_; }
    Microcontroller& microcontroller() { return *mc_; }

protected:
    void readMidiOut(std::vector<synthLib::SMidiEvent>& midiOut) override { mc_->readMidiOut(midiOut); }
    void processAudio(const synthLib::TAudioInputs& inputs, const synthLib::TAudioOutputs& outputs,
                      size_t samples) override;
    bool sendMidi(const synthLib::SMidiEvent& ev, std::vector<synthLib::SMidiEvent>& response) override;

private:
    bool tiFamily() const { return isTIFamily(rom_.getModel()); }
    void configureDSP(DspSingle& dsp);

    ROMFile rom_;
    float samplerate_ = 46875.0f;
    std::unique_ptr<DspSingle> dsp_;
    DspSingle* dspB_ = nullptr;
    std::atomic<uint32_t> clockPercent_{100};
    std::unique_ptr<Microcontroller> mc_;
    FrontpanelState frontpanel_;
    Arpeggiator arpeggiator_;
    bool hostArpeggiator_ = false;
    bool midiTimestamps_ = false;
    synthLib::SMidiEvent frontpanelEvent_{synthLib::MidiEventSource::Internal};
};

}  // namespace virusLib
