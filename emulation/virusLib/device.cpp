#include "virusLib/device.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace virusLib {

namespace {
using namespace std::chrono_literals;

std::atomic<int64_t> bootLimitMs{5000};

DeviceModel modelOf(const synthLib::DeviceCreateParams& p) {
    return p.customData0 <= 5 ? static_cast<DeviceModel>(p.customData0) : DeviceModel::Invalid;
}
}  // namespace

void setBootTimeLimit(std::chrono::milliseconds limit) { bootLimitMs = limit.count(); }

Device::Device(const synthLib::DeviceCreateParams& params)
    : synthLib::Device(params), rom_(params.romData, params.romName, modelOf(params)) {
    if (!rom_.isValid())
        throw synthLib::DeviceException(synthLib::DeviceError::FirmwareMissing, "The file is not a Virus ROM");
    if (isTIFamily(rom_.getModel()))
        throw synthLib::DeviceException(synthLib::DeviceError::UnknownError,
                                        "This Virus model is not played by this build");
    samplerate_ = 46875.0f;
    // The Virus A has a DSP56303 and plays through its ESSI.
    const bool a = rom_.getModel() == DeviceModel::A;
    dsp_ = std::make_unique<DspSingle>(0x40000, false, nullptr, a);
    dsp_->clock().setSamplerate(46875);
    mc_ = std::make_unique<Microcontroller>(*dsp_, rom_);
    perFrame_ = [this] { mc_->process(); };
    dsp_->boot(rom_.getBootRom(), rom_.getCommandStream());
    dsp_->startDSPThread();
    // A firmware that never reads its command stream, never acknowledges its
    // boot or never starts its audio is not a Virus operating system.
    auto fail = [this](const char* what) {
        dsp_->stopDSPThread();
        throw synthLib::DeviceException(synthLib::DeviceError::FirmwareMissing, what);
    };
    const std::chrono::milliseconds limit(bootLimitMs.load());
    if (!dsp_->waitForBoot(limit)) fail("The ROM's firmware did not load");
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!mc_->dspHasBooted() || !dsp_->audio().hasTxFrame()) {
        if (std::chrono::steady_clock::now() > until) fail("The ROM's firmware did not start");
        std::this_thread::sleep_for(1ms);
    }
    mc_->sendInitControlCommands(127);
    if (a) {
        dummyProcess(32);
        dsp_->disableESSI1();
    } else {
        dummyProcess(8);
    }
    mc_->createDefaultState();
}

Device::~Device() {
    if (dsp_) dsp_->stopDSPThread();
    mc_.reset();
    dsp_.reset();
}

void Device::processAudio(const synthLib::TAudioInputs& inputs, const synthLib::TAudioOutputs& outputs,
                          size_t samples) {
    synthLib::TAudioInputs in = inputs;
    synthLib::TAudioOutputs out = outputs;
    while (samples > 0) {
        const size_t n = std::min<size_t>(samples, 8192);
        dsp_->processAudio(in, out, n, getExtraLatencySamples(), perFrame_);
        for (auto& p : in)
            if (p) p += n;
        for (auto& p : out)
            if (p) p += n;
        samples -= n;
    }
}

bool Device::sendMidi(const synthLib::SMidiEvent& ev, std::vector<synthLib::SMidiEvent>& response) {
    if (!ev.sysex.empty()) {
        std::vector<synthLib::SMidiEvent> replies;
        const bool r = mc_->sendSysex(ev.sysex, replies, ev.source);
        if (r)
            for (auto& e : replies) response.push_back(std::move(e));
        return r;
    }
    synthLib::SMidiEvent e = ev;
    e.offset = ev.offset + processedSamples_ + getExtraLatencySamples();
    return mc_->sendMIDI(e, &frontpanel_);
}

void Device::process(const synthLib::TAudioInputs& inputs, const synthLib::TAudioOutputs& outputs, size_t samples,
                     const std::vector<synthLib::SMidiEvent>& midiIn, std::vector<synthLib::SMidiEvent>& midiOut) {
    frontpanel_.clear();
    synthLib::Device::process(inputs, outputs, samples, midiIn, midiOut);
    // The A, B and C run their LFOs on timers 2 and 1.
    frontpanel_.updateLfoPhaseFromTimer(dsp_->dsp(), 0, 2);
    frontpanel_.updateLfoPhaseFromTimer(dsp_->dsp(), 1, 1);
    frontpanelEvent_.sysex.reserve(31);
    frontpanel_.toMidiEvent(frontpanelEvent_);
    midiOut.push_back(frontpanelEvent_);
}

}  // namespace virusLib
