/*
 * Sits between a host and an emulated Device: a host block of audio and MIDI passes through the
 * resampler, which calls the device back to render. New MIDI waits in a ring; under lock_ the
 * block moves it to midiIn_, adds transport and clock events, renders and clears the list. A
 * generation number rises with each transport change, loop wrap or discontinuity event and is
 * stamped on host and internal events, so that stale ones can be told apart. Changes of sample
 * rate or block size also take lock_ and then recompute the latencies.
 */
#include "synthLib/plugin.hpp"

#include <algorithm>
#include <cmath>

namespace synthLib {

Plugin::Plugin(Device* device, std::function<void(Device*)> onDeviceInvalid)
    : resampler_(device ? device->getChannelCountIn() : 0, device ? device->getChannelCountOut() : 1),
      device_(device),
      midiClock_(*this),
      onDeviceInvalid_(std::move(onDeviceInvalid)) {
    if (device_) {
        deviceSamplerate_ = device_->getSamplerate();
        std::vector<float> rates;
        device_->getDynamicSamplerates(rates);
        resampler_.prepareDeviceSamplerates(rates);
    }
}

Plugin::~Plugin() = default;

void Plugin::stampTransportGeneration(SMidiEvent& ev) const {
    if (ev.isTransportBound()) ev.transportGeneration = transportGeneration_.load();
}

void Plugin::addMidiEvent(const SMidiEvent& ev) {
    // Leaves one writer at a time, so w stays valid to the end of the function. Both counters only
    // grow; modulo MidiRingSize gives the slot.
    std::lock_guard addLock(lockAddMidiEvent_);
    const uint64_t w = midiInWrite_.load(std::memory_order_acquire);
    if (w - midiInRead_.load(std::memory_order_acquire) >= MidiRingSize) {
        // In a full ring, slot w % MidiRingSize still holds the oldest event. It is moved on to
        // midiIn_ early instead of being overwritten, which keeps the order. Reading needs lock_,
        // so the caller may wait here for a block to finish.
        std::lock_guard l(lock_);
        // The block may have drained the ring while this thread waited.
        const uint64_t r = midiInRead_.load(std::memory_order_acquire);
        if (w - r >= MidiRingSize) {
            SMidiEvent oldest = std::move(midiInRing_[r % MidiRingSize]);
            midiInRead_.store(r + 1);
            processMidiInEvent(oldest);
        }
    }
    midiInRing_[w % MidiRingSize] = ev;
    // Published only after the slot is filled, since the reader goes by this counter and does not
    // take lockAddMidiEvent_.
    midiInWrite_.store(w + 1);
}

void Plugin::processMidiInEvents() {
    const uint64_t w = midiInWrite_.load(std::memory_order_acquire);
    uint64_t r = midiInRead_.load(std::memory_order_acquire);
    while (r < w) {
        SMidiEvent ev = std::move(midiInRing_[r % MidiRingSize]);
        ++r;
        midiInRead_.store(r);
        processMidiInEvent(ev);
    }
}

void Plugin::processMidiInEvent(const SMidiEvent& ev) {
    if (ev.kind == MidiEventKind::TransportDiscontinuity) {
        midiIn_.push_back(ev);
        // fetch_add returns the old number, so + 1 gives the new generation, which transport-bound
        // events processed after this one then get.
        midiIn_.back().transportGeneration = transportGeneration_.fetch_add(1) + 1;
        return;
    }
    const auto& s = ev.sysex;
    if (s.empty() || (s.front() == 0xf0 && s.back() == 0xf7)) {
        midiIn_.push_back(ev);
        stampTransportGeneration(midiIn_.back());
        return;
    }
    if (s.front() == 0xf0) {
        // Start of a message split over several events. F0 01, then 02 03, then 04 F7 become F0 01
        // 02 03 04 F7 with the offset and source of the first part. A new F0 replaces an
        // unfinished message, and a continuation without a start is dropped.
        pendingSysex_ = ev;
        return;
    }
    if (pendingSysex_.sysex.empty()) return;
    pendingSysex_.sysex.insert(pendingSysex_.sysex.end(), s.begin(), s.end());
    if (s.back() == 0xf7) {
        midiIn_.push_back(pendingSysex_);
        stampTransportGeneration(midiIn_.back());
        pendingSysex_.sysex.clear();
    }
}

// Returns 0 for no change, 1 for start, 2 for stop and 3 for a position jump. The first call
// returns 0, having nothing to compare with.
int Plugin::updateTransport(float bpm, double ppqPos, bool isPlaying, bool ppqValid, uint64_t samples) {
    int code = 0;
    if (hasTransport_) {
        if (isPlaying != lastIsPlaying_) {
            code = isPlaying ? 1 : 2;
        } else if (isPlaying && ppqValid && bpm > 0.0f && lastPpqValid_ && lastBpm_ > 0.0f &&
                   hostSamplerate_ > 0.0f) {
            // At 120 bpm and 48000 Hz, 480 samples move 120 * 480 / (48000 * 60) = 0.02 beats.
            // After 3.99 in a loop from 0 to 4, expected is 4.01 and the wrapped position 0.01.
            // Both count as steady running, because insertLoopWraps() has already announced that
            // wrap.
            const double expected = lastPpqPos_ + static_cast<double>(lastBpm_) * static_cast<double>(lastBlockSamples_) /
                                                      (static_cast<double>(hostSamplerate_) * 60.0);
            if (std::fabs(ppqPos - (expected - loopWrapBeats_)) > 0.01 && std::fabs(ppqPos - expected) > 0.01)
                code = 3;
        }
    }
    hasTransport_ = true;
    lastIsPlaying_ = isPlaying;
    lastBpm_ = bpm;
    lastPpqPos_ = ppqPos;
    lastPpqValid_ = ppqValid;
    lastBlockSamples_ = samples;
    // insertLoopWraps() runs later in the same block and adds its wraps here for the next
    // comparison.
    loopWrapBeats_ = 0.0;
    return code;
}

// The first null channel of a block may grow the buffer; the others ask for the same size and get
// the same pointer, so earlier pointers stay valid.
const float* Plugin::getSilence(size_t samples) {
    if (silence_.size() < samples) silence_.resize(samples, 0.0f);
    return silence_.data();
}

float* Plugin::getDummyBuffer(size_t samples) {
    if (dummyBuffer_.size() < samples) dummyBuffer_.resize(samples, 0.0f);
    return dummyBuffer_.data();
}

void Plugin::process(const TAudioInputs& inputsIn, const TAudioOutputs& outputsIn, size_t samples, float bpm,
                     double ppqPos, bool isPlaying, bool ppqValid, const HostLoop& loop) {
    TAudioInputs inputs = inputsIn;
    TAudioOutputs outputs = outputsIn;
    for (auto& p : inputs)
        if (!p) p = getSilence(samples);
    for (auto& p : outputs)
        if (!p) p = getDummyBuffer(samples);

    std::lock_guard l(lock_);

    if (!device_ || !device_->isValid()) {
        // Reported once per device, with lock_ held; setDevice() arms the report again. MIDI in
        // the ring stays there.
        if (!deviceInvalidReported_) {
            deviceInvalidReported_ = true;
            if (onDeviceInvalid_) onDeviceInvalid_(device_);
        }
        for (auto* p : outputs) std::fill(p, p + samples, 0.0f);
        return;
    }

    const float rate = device_->getSamplerate();
    // Only noted here; applyPendingDeviceSamplerate() reconfigures the resampler in a call of its
    // own.
    if (rate > 0.0f && rate != deviceSamplerate_) pendingDeviceSamplerate_.store(rate);

    size_t front = 0;
    if (updateTransport(bpm, ppqPos, isPlaying, ppqValid, samples) != 0) {
        SMidiEvent e(MidiEventSource::Internal);
        e.kind = MidiEventKind::TransportDiscontinuity;
        e.transportGeneration = transportGeneration_.fetch_add(1) + 1;
        // Events already in midiIn_, for example drained by getState(), reach the device after
        // this discontinuity. Without the new number they would count as stale.
        for (auto& m : midiIn_) stampTransportGeneration(m);
        midiIn_.insert(midiIn_.begin(), std::move(e));
        // Keeps the HostTransport event behind the discontinuity, so that it gives the position
        // after the change.
        front = 1;
    }
    {
        SMidiEvent t(MidiEventSource::Internal);
        t.kind = MidiEventKind::HostTransport;
        t.ppqPos = ppqPos;
        t.bpm = bpm;
        t.isPlaying = isPlaying;
        t.ppqValid = ppqValid;
        stampTransportGeneration(t);
        midiIn_.insert(midiIn_.begin() + static_cast<ptrdiff_t>(front), std::move(t));
    }

    // Must follow the generation change, so that events from the ring get the new number, and
    // precede insertLoopWraps(), which restamps those behind a wrap.
    processMidiInEvents();
    insertLoopWraps(bpm, ppqPos, isPlaying, ppqValid, samples, loop);
    if (midiClockEnabled_) midiClock_.process(bpm, ppqPos, isPlaying, samples);

    resampler_.process(inputs, outputs, midiIn_, midiOut_, static_cast<uint32_t>(samples),
                       [this](const TAudioInputs& in, const TAudioOutputs& out, size_t n,
                              const std::vector<SMidiEvent>& mi, std::vector<SMidiEvent>& mo) {
                           // A device starts its output list afresh; what earlier
                           // device blocks of this host block produced is kept.
                           if (mo.empty()) {
                               device_->process(in, out, n, mi, mo);
                               return;
                           }
                           device_->process(in, out, n, mi, deviceMidiScratch_);
                           for (auto& e : deviceMidiScratch_) mo.push_back(std::move(e));
                           deviceMidiScratch_.clear();
                       });
    midiIn_.clear();
}

void Plugin::insertLoopWraps(float bpm, double ppqPos, bool isPlaying, bool ppqValid, uint64_t samples,
                             const HostLoop& loop) {
    if (bpm <= 0.0f || !ppqValid || !isPlaying || !loop.isLooping || hostSamplerate_ <= 0.0f) return;
    const double length = loop.loopEnd - loop.loopStart;
    if (length <= 0.0 || ppqPos < loop.loopStart - 0.01 || ppqPos >= loop.loopEnd) return;
    const double samplesPerBeat = static_cast<double>(hostSamplerate_) * 60.0 / static_cast<double>(bpm);
    const double loopSamples = length * samplesPerBeat;
    double h = (loop.loopEnd - ppqPos) * samplesPerBeat;
    // h is the distance in samples from the block start to the next wrap. At 120 bpm and 48000 Hz
    // a beat has 24000 samples, so 0.01 beats before the loop end h is 240. A short loop can wrap
    // several times in a block; loops under one sample are left out.
    while (loopSamples >= 1.0 && h < static_cast<double>(samples)) {
        // One sample ahead of the wrap, but not before the block: 240 gives 239, and 0 stays 0.
        const double at = std::max(0.0, std::round(h) - 1.0);
        const auto atOffset = static_cast<uint32_t>(at);

        SMidiEvent d(MidiEventSource::Internal);
        d.kind = MidiEventKind::TransportDiscontinuity;
        d.offset = atOffset;
        d.transportGeneration = transportGeneration_.fetch_add(1) + 1;
        // What plays from the wrap on belongs to the new generation; discontinuities keep the
        // number they announce.
        for (auto& m : midiIn_)
            if (m.offset >= atOffset && m.kind != MidiEventKind::TransportDiscontinuity) stampTransportGeneration(m);

        // The search relies on midiIn_ being ordered by offset. The new event has to stand before
        // the events it was just made to cover.
        auto it = std::find_if(midiIn_.begin(), midiIn_.end(), [&](const SMidiEvent& m) {
            return m.offset >= atOffset && m.kind != MidiEventKind::TransportDiscontinuity;
        });
        it = midiIn_.insert(it, std::move(d));

        SMidiEvent t(MidiEventSource::Internal);
        t.kind = MidiEventKind::HostTransport;
        t.offset = atOffset;
        // Slightly before loopStart, by the lead of the event over the wrap: (240 - 239) / 24000
        // beats in the example, so the position reaches loopStart on the wrap itself.
        t.ppqPos = loop.loopStart - (h - at) / samplesPerBeat;
        t.bpm = bpm;
        t.isPlaying = true;
        t.ppqValid = true;
        t.transportGeneration = transportGeneration_.load();
        midiIn_.insert(it + 1, std::move(t));

        loopWrapBeats_ += length;
        h += loopSamples;
    }
}

void Plugin::getMidiOut(std::vector<SMidiEvent>& out) {
    std::lock_guard l(lock_);
    // Hands the events over without copying them and keeps the caller's storage for later blocks;
    // what out held before is discarded.
    out.swap(midiOut_);
    midiOut_.clear();
}

void Plugin::setHostSamplerate(float host, float preferredDevice) {
    std::lock_guard l(lock_);
    if (device_) {
        const float rate = device_->getDeviceSamplerate(preferredDevice, host);
        device_->setSamplerate(rate);
        // Read back, so that the resampler and the latencies use the rate the device reports, not
        // the one requested.
        deviceSamplerate_ = device_->getSamplerate();
    }
    resampler_.setSamplerates(host, deviceSamplerate_);
    hostSamplerate_ = host;
    hostSamplerateInv_ = host > 0.0f ? 1.0f / host : 0.0f;
    updateDeviceLatency();
}

bool Plugin::setPreferredDeviceSamplerate(float preferred) {
    std::lock_guard l(lock_);
    if (!device_) return false;
    const float rate = device_->getDeviceSamplerate(preferred, hostSamplerate_);
    if (rate == deviceSamplerate_) return true;
    if (!device_->setSamplerate(rate)) return false;
    deviceSamplerate_ = device_->getSamplerate();
    resampler_.setSamplerates(hostSamplerate_, deviceSamplerate_);
    updateDeviceLatency();
    return true;
}

bool Plugin::applyPendingDeviceSamplerate() {
    // The exchange lets a noted rate be taken only once; 0 means that none is waiting.
    const float rate = pendingDeviceSamplerate_.exchange(0.0f);
    if (rate <= 0.0f) return false;
    std::lock_guard l(lock_);
    if (rate == deviceSamplerate_) return false;
    deviceSamplerate_ = rate;
    resampler_.setDeviceSamplerate(rate);
    updateDeviceLatency();
    return true;
}

bool Plugin::setDspClockPercent(uint32_t percent) {
    std::lock_guard l(lock_);
    return device_ ? device_->setDspClockPercent(percent) : false;
}

bool Plugin::setBlockSize(uint32_t blockSize) {
    std::lock_guard l(lock_);
    if (blockSize == blockSize_) return false;
    blockSize_ = blockSize;
    updateDeviceLatency();
    return true;
}

bool Plugin::setLatencyBlocks(uint32_t blocks) {
    std::lock_guard l(lock_);
    if (blocks == latencyBlocks_) return false;
    latencyBlocks_ = blocks;
    updateDeviceLatency();
    return true;
}

void Plugin::setResamplerMode(Resampler::Mode mode) {
    std::lock_guard l(lock_);
    resampler_.setResamplerMode(mode);
    updateDeviceLatency();
}

void Plugin::setMidiClockEnabled(bool enabled) {
    std::lock_guard l(lock_);
    if (enabled == midiClockEnabled_) return;
    midiClockEnabled_ = enabled;
    // Queues a Stop; the next block with the host playing then sends Start, which puts the clock
    // in step with the host's position.
    if (enabled) midiClock_.restart();
}

void Plugin::processMidiClock(float bpm, double ppqPos, bool isPlaying, size_t samples) {
    if (midiClockEnabled_) midiClock_.process(bpm, ppqPos, isPlaying, samples);
}

void Plugin::insertMidiEvent(const SMidiEvent& ev) {
    // Goes behind events with the same offset, so a clock tick at offset 0 follows its Start. No
    // lock is taken here; process(), setMidiClockEnabled() and setDevice() reach this with lock_
    // held.
    auto it = std::find_if(midiIn_.begin(), midiIn_.end(), [&](const SMidiEvent& m) { return m.offset > ev.offset; });
    it = midiIn_.insert(it, ev);
    stampTransportGeneration(*it);
}

void Plugin::updateDeviceLatency() {
    if (blockSize_ == 0 || hostSamplerate_ <= 0.0f || !device_) return;
    const float devRate = device_->getSamplerate();
    // The buffering in device samples, rounded up: one block of 512 at 48000 Hz with a 44100 Hz
    // device gives 470.4, so 471.
    device_->setExtraLatencySamples(static_cast<uint32_t>(
        std::ceil(devRate * static_cast<float>(blockSize_) * static_cast<float>(latencyBlocks_) * hostSamplerateInv_)));
    // From device samples to host samples: 441 become 480 at those rates.
    deviceLatencyMidiToOutput_ =
        static_cast<float>(device_->getInternalLatencyMidiToOutput()) * hostSamplerate_ / devRate;
    deviceLatencyInputToOutput_ =
        static_cast<float>(device_->getInternalLatencyInputToOutput()) * hostSamplerate_ / devRate;
    updateLatencies();
}

void Plugin::updateLatencies() {
    const uint32_t base = blockSize_ * latencyBlocks_;
    // Device and resampler latency are added before rounding, so their fractions are rounded once,
    // not twice.
    latencyMidiToOutput_ =
        base + static_cast<uint32_t>(std::lround(deviceLatencyMidiToOutput_ + static_cast<float>(resampler_.getMidiLatency())));
    latencyInputToOutput_ =
        base + static_cast<uint32_t>(std::lround(deviceLatencyInputToOutput_ +
                                                 static_cast<float>(resampler_.getMidiLatency()) +
                                                 static_cast<float>(resampler_.getInputLatencySurplus())));
}

bool Plugin::getState(std::vector<uint8_t>& state, StateType type) {
    std::lock_guard l(lock_);
    if (!device_) return false;
    state.push_back(1);
    state.push_back(static_cast<uint8_t>(type));
    // Lets the device take account of MIDI that no block has picked up yet. midiIn_ is not cleared
    // here, so the next block starts with it.
    processMidiInEvents();
    return device_->getStateWithPendingMidi(state, type, midiIn_);
}

bool Plugin::setState(const std::vector<uint8_t>& state) {
    std::scoped_lock both(lock_, lockAddMidiEvent_);
    if (!device_ || state.empty()) return false;
    // getState() writes a 1 and the type ahead of the device's data: 01 00 AB gives type 0 and
    // body AB. Other data goes to the device whole. The size test also makes begin() + 2 valid.
    if (state.size() == 1 || state[0] != 1) return device_->setStateFromUnknownCustomData(state);
    const std::vector<uint8_t> body(state.begin() + 2, state.end());
    const bool ok = device_->setState(body, static_cast<StateType>(state[1]));
    if (ok) {
        // MIDI queued for the old state must not play into the new one. Holding lockAddMidiEvent_
        // keeps writers out while the ring is emptied; after a failure the queues stay as they
        // were.
        midiInRead_.store(midiInWrite_.load());
        midiIn_.clear();
        midiOut_.clear();
        pendingSysex_.sysex.clear();
        resampler_.clearMidi();
    }
    return ok;
}

void Plugin::setDevice(Device* device) {
    if (!device) return;
    std::scoped_lock both(lock_, lockAddMidiEvent_);
    std::vector<uint8_t> saved;
    if (device_) getState(saved, static_cast<StateType>(0));
    delete device_;
    device_ = device;
    deviceInvalidReported_ = false;
    device_->setSamplerate(deviceSamplerate_);
    if (!saved.empty()) setState(saved);
    // Read only after the state is restored, in case that changed the device's rate.
    deviceSamplerate_ = device_->getSamplerate();
    std::vector<float> rates;
    device_->getDynamicSamplerates(rates);
    resampler_.prepareDeviceSamplerates(rates);
    resampler_.setSamplerates(hostSamplerate_, deviceSamplerate_);
    // After setState(), which clears midiIn_ on success and would remove the Stop queued here.
    if (midiClockEnabled_) midiClock_.restart();
    updateDeviceLatency();
}

bool Plugin::isValid() const {
    std::lock_guard l(lock_);
    return device_ && device_->isValid();
}

}  // namespace synthLib
