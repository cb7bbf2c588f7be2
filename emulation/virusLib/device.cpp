#include "virusLib/device.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "baseLib/logging.hpp"
#include "dsp56300/jit/jit.h"
#include "synthLib/midiToSysex.hpp"
#include "virusLib/controlPreset.h"
#include "virusLib/dspMulti.h"

namespace virusLib {

namespace {
using namespace std::chrono_literals;

std::atomic<int64_t> bootLimitMs{5000};

DeviceModel modelOf(const synthLib::DeviceCreateParams& p) {
    return p.customData0 <= 5 ? static_cast<DeviceModel>(p.customData0) : DeviceModel::Invalid;
}
}  // namespace

void setBootTimeLimit(std::chrono::milliseconds limit) { bootLimitMs = limit.count(); }

synthLib::DeviceCreateParams createParams(const ROMFile& rom, float hostSamplerate) {
    synthLib::DeviceCreateParams p;
    p.hostSamplerate = hostSamplerate;
    p.romName = rom.getFilename();
    p.romData = rom.getData();
    p.romHash = rom.getHash();
    p.customData0 = static_cast<uint64_t>(static_cast<int32_t>(rom.getModel()));
    return p;
}

Device::Device(const synthLib::DeviceCreateParams& params)
    : synthLib::Device(params), rom_(params.romData, params.romName, modelOf(params)) {
    if (!rom_.isValid())
        throw synthLib::DeviceException(synthLib::DeviceError::FirmwareMissing, "The file is not a Virus ROM");
    const DeviceModel model = rom_.getModel();
    samplerate_ = tiFamily() ? getDeviceSamplerate(params.preferredSamplerate, params.hostSamplerate) : 46875.0f;
    // The Virus A has a DSP56303 and plays through its ESSI.
    const bool a = model == DeviceModel::A;
    if (model == DeviceModel::TI || model == DeviceModel::TI2) {
        auto ti = std::make_unique<DspMultiTI>();
        dspB_ = &ti->getDspB();
        dsp_ = std::move(ti);
    } else if (model == DeviceModel::Snow) {
        dsp_ = std::make_unique<DspSingleSnow>();
    } else {
        dsp_ = std::make_unique<DspSingle>(0x40000, false, nullptr, a);
    }
    configureDSP(*dsp_);
    if (dspB_) configureDSP(*dspB_);
    clockPercent_ = dsp_->clock().getSpeedPercent();
    mc_ = std::make_unique<Microcontroller>(*dsp_, rom_);
    // DSP B takes its MIDI on its own frames.
    if (dspB_) mc_->addDSP(*dspB_, true);
    // The microcontroller keeps time with the DSP's own output: it runs on
    // the DSP's thread after every frame the DSP transmits, so a MIDI event
    // reaches the firmware at the DSP frame it is due, however far ahead of
    // the host the DSP runs.
    dsp_->audio().setCallback([this](dsp56k::Audio*) { mc_->process(); });
    // The main DSP is started first, then DSP B, which runs the same
    // operating system; DSP B's boot is waited for first, the main one's last.
    rom_.bootDSP(*dsp_);
    dsp_->startDSPThread();
    if (dspB_) {
        rom_.bootDSP(*dspB_);
        dspB_->startDSPThread();
    }
    // A firmware that never reads its command stream, never acknowledges its
    // boot or never starts its audio is not a Virus operating system.
    auto fail = [this](const char* what) {
        dsp_->stopDSPThread();
        throw synthLib::DeviceException(synthLib::DeviceError::FirmwareMissing, what);
    };
    const std::chrono::milliseconds limit(bootLimitMs.load());
    if (dspB_ && !dspB_->waitForBoot(limit)) fail("The ROM's firmware did not load");
    if (!dsp_->waitForBoot(limit)) fail("The ROM's firmware did not load");
    const auto until = std::chrono::steady_clock::now() + limit;
    auto audible = [&](DspSingle* d) { return !d || d->audio().hasTxFrame(); };
    // Every model first waits for the audio of each of its DSPs to run.
    while (!audible(dsp_.get()) || !audible(dspB_)) {
        if (std::chrono::steady_clock::now() > until) fail("The ROM's firmware did not start");
        std::this_thread::sleep_for(1ms);
    }
    if (a) {
        // The Virus A is not asked whether it has booted: once its audio
        // runs it is given 32 frames, and its second ESSI goes off.
        dummyProcess(32);
        dsp_->disableESSI1();
    } else if (model == DeviceModel::B) {
        // The Virus B's firmware may never say it has booted: it is given
        // 256 steps of eight frames and then taken as booted.
        int step = 0;
        for (; step < 256 && !mc_->dspHasBooted(); ++step) dummyProcess(8);
        if (step == 256 && !mc_->dspHasBooted())
            LOG("Timed out while waiting for the device to finish booting, expecting that it has booted");
    } else {
        // Once its audio runs the firmware is played silence eight frames at
        // a time until it says it has booted: one that listens to its inputs
        // takes input frames before it says so.
        while (!mc_->dspHasBooted()) {
            if (std::chrono::steady_clock::now() > until) fail("The ROM's firmware did not start");
            dummyProcess(8);
        }
    }
    midiTimestamps_ = tiFamily() && mc_->enableMidiTimestamps();
    if (dspB_) {
        DspMultiTI::disableNoteHandover(*dsp_);
        DspMultiTI::disableNoteHandover(*dspB_);
    }
    mc_->enableHdi08FlowControl();
    mc_->sendInitControlCommands(127);
    dummyProcess(8);
    mc_->createDefaultState();
    if (midiTimestamps_) arpeggiator_.setLead(0x380);
    if (!arpeggiator_.readPatterns(dsp_->memory(), model))
        LOG("Arpeggiator patterns not found in this firmware, the firmware keeps playing its own arpeggiator");
}

void Device::processArpeggiators(std::vector<synthLib::SMidiEvent>& in, std::vector<synthLib::SMidiEvent>& out,
                                 uint32_t frames) {
    if (!hostArpeggiator_) {
        const bool transport = std::any_of(in.begin(), in.end(), [](const synthLib::SMidiEvent& e) {
            return e.kind == synthLib::MidiEventKind::HostTransport;
        });
        if (!transport) return;
        hostArpeggiator_ = true;
        mc_->useCppArpeggiator();
    }
    std::array<const ROMFile::TPreset*, 16> singles{};
    mc_->getArpeggiatorSingles(singles);
    arpeggiator_.process(singles, in, out, frames, samplerate_);
}

void Device::configureDSP(DspSingle& dsp) {
    if (tiFamily())
        configureTIFamilyClock(dsp, samplerate_, dspB_ != nullptr);
    else
        dsp.clock().setSamplerate(46875);
    // The TI family's firmware steps its address registers in bit-reversed
    // arithmetic, which is then compiled rather than interpreted.
    dsp56k::JitConfig jit = dsp.dsp().jitConfig();
    jit.supportBitreverseAddressing = tiFamily();
    dsp.dsp().setJitConfig(jit);
}

bool Device::setDspClockPercent(uint32_t percent) {
    if (percent == 0 || !dsp_) return false;
    clockPercent_ = percent;
    dsp_->runOnDspThread([d = dsp_.get(), percent] { d->clock().setSpeedPercent(percent); });
    if (dspB_) dspB_->runOnDspThread([d = dspB_, percent] { d->clock().setSpeedPercent(percent); });
    return true;
}

bool Device::setStateFromUnknownCustomData(const std::vector<uint8_t>& state) {
    std::vector<synthLib::SMidiEvent> events;
    if (!parseTIcontrolPreset(events, state)) {
        events.clear();
        std::vector<synthLib::MidiToSysex::Message> messages;
        synthLib::MidiToSysex::splitMultipleSysex(messages, state, false);
        for (auto& m : messages) {
            synthLib::SMidiEvent e;
            e.sysex = std::move(m);
            events.push_back(std::move(e));
        }
        if (events.empty()) return false;
    }
    return mc_->setState(events);
}

void Device::getSupportedSamplerates(std::vector<float>& rates) const {
    if (!tiFamily()) {
        rates.push_back(46875.0f);
        return;
    }
    for (float r : {32000.0f, 44100.0f, 48000.0f, 64000.0f, 88200.0f, 96000.0f}) rates.push_back(r);
}

void Device::getPreferredSamplerates(std::vector<float>& rates) const {
    if (!tiFamily()) {
        getSupportedSamplerates(rates);
        return;
    }
    rates.push_back(44100.0f);
    rates.push_back(48000.0f);
}

bool Device::setSamplerate(float rate) {
    if (!isSamplerateSupported(rate)) return false;
    if (!tiFamily()) return true;
    samplerate_ = rate;
    const bool two = dspB_ != nullptr;
    dsp_->runOnDspThread([this, d = dsp_.get(), rate, two] {
        configureTIFamilyClock(*d, rate, two);
        mc_->setSamplerate(rate);
    });
    if (dspB_) dspB_->runOnDspThread([d = dspB_, rate] { configureTIFamilyClock(*d, rate, true); });
    return true;
}

Device::~Device() {
    // The TI's set-up stops DSP B with DSP A.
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
        // MIDI that did not fit the DSPs' input rings goes in between pieces
        mc_->refillMidiQueues();
        dsp_->processAudio(in, out, n, getExtraLatencySamples(), {});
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
    // The DSP timers that run the LFOs, by model.
    if (dspB_) {
        frontpanel_.updateLfoPhaseFromTimer(dsp_->dsp(), 0, 1, 0.7853397f, 0.999146f);
        frontpanel_.updateLfoPhaseFromTimer(dsp_->dsp(), 1, 2, 0.7853397f, 0.999146f);
        frontpanel_.updateLfoPhaseFromTimer(dsp_->dsp(), 2, 0, 0.7853397f, 0.999146f);
        frontpanel_.updateLfoPhaseFromTimer(dspB_->dsp(), 3, 0, 0.963654f, 1.0f);
    } else if (tiFamily()) {
        for (size_t i = 0; i < 4; ++i) frontpanel_.lfoPhases[i] = 1.0f;
        FrontpanelState::updatePhaseFromTimer(frontpanel_.lfoPhases[4], dsp_->dsp(), 1, 0.83f, 1.0f);
    } else {
        frontpanel_.updateLfoPhaseFromTimer(dsp_->dsp(), 0, 2);
        frontpanel_.updateLfoPhaseFromTimer(dsp_->dsp(), 1, 1);
    }
    frontpanelEvent_.sysex.reserve(31);
    frontpanel_.toMidiEvent(frontpanelEvent_);
    midiOut.push_back(frontpanelEvent_);
}

}  // namespace virusLib
