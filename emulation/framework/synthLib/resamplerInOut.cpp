/*
 * Runs a device at its own sample rate inside a host block. When the rates differ, process()
 * queues the host's audio and MIDI and lets the output converter pull: it asks runDeviceBlock()
 * for device frames, which makes the input converter ask fetchHostInput() for host samples. Queued
 * MIDI offsets count device samples, so a change of device rate has to rescale them. A rate or
 * mode change rebuilds the converters and measures their delay by running process() on a simulated
 * device, unless a ready-built instance for the new device rate can be swapped in.
 */
#include "synthLib/resamplerInOut.hpp"

#include <algorithm>
#include <cmath>

#include "baseLib/logging.hpp"

namespace synthLib {

// Zero inputs is allowed and skips the input path. The buffers are sized from the clamped
// channelsIn_, so that member must stay declared before them.
ResamplerInOut::ResamplerInOut(uint32_t channelsIn, uint32_t channelsOut)
    : channelsIn_(std::min<uint32_t>(channelsIn, 4)),
      channelsOut_(std::clamp<uint32_t>(channelsOut, 1, 12)),
      deviceInput_(channelsIn_, 1024),
      hostInput_(channelsIn_, 1024) {}

ResamplerInOut::~ResamplerInOut() = default;

void ResamplerInOut::setHostSamplerate(float rate) {
    if (rate == hostRate_) return;
    hostRate_ = rate;
    recreate();
    prepareAlternatives();
}

void ResamplerInOut::setSamplerates(float host, float device) {
    if (host == hostRate_ && device == deviceRate_) return;
    if (host == hostRate_) {
        setDeviceSamplerate(device);
        return;
    }
    // Must run before deviceRate_ changes, since the factor is taken from the old rate.
    if (deviceRate_ > 0.0f) rescaleQueuedMidi(device);
    hostRate_ = host;
    deviceRate_ = device;
    recreate();
    prepareAlternatives();
}

void ResamplerInOut::setDeviceSamplerate(float r) {
    if (r == deviceRate_) return;
    if (deviceRate_ > 0.0f) rescaleQueuedMidi(r);
    // A prepared instance avoids building converters here. After the swap it holds the previous
    // rate's stream, so switching back finds it too.
    for (auto& alt : alternatives_) {
        if (alt->deviceRate_ == r) {
            swapStream(*alt);
            clearAudioHistory();
            return;
        }
    }
    deviceRate_ = r;
    recreate();
    prepareAlternatives();
}

void ResamplerInOut::prepareDeviceSamplerates(const std::vector<float>& rates) {
    deviceRates_ = rates;
    prepareAlternatives();
}

void ResamplerInOut::setResamplerMode(Resampler::Mode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    recreate();
    prepareAlternatives();
}

void ResamplerInOut::recreate() {
    if (deviceRate_ < 1.0f || hostRate_ < 1.0f) return;
    outputConverter_ = std::make_unique<Resampler>(deviceRate_, hostRate_, mode_);
    inputConverter_ = std::make_unique<Resampler>(hostRate_, deviceRate_, mode_);
    deviceInputCount_ = 0;
    deviceInput_.resize(0);
    hostInput_.resize(0);
    // Needs both converters in place, as it drives process(); the clearing afterwards removes what
    // is left of the test pulses.
    measureLatencies();
    clearAudioHistory();
}

void ResamplerInOut::prepareAlternatives() {
    alternatives_.clear();
    if (hostRate_ < 1.0f) return;
    for (float r : deviceRates_) {
        if (r < 1.0f || r == deviceRate_) continue;
        auto alt = std::make_unique<ResamplerInOut>(channelsIn_, channelsOut_);
        alt->mode_ = mode_;
        // The new instance has no deviceRates_ of its own, so the nesting stops at one level.
        // mode_ is set first so that its converters are built once, in the right mode.
        alt->setSamplerates(hostRate_, r);
        alternatives_.push_back(std::move(alt));
    }
}

void ResamplerInOut::clearMidi() {
    blockMidi_.clear();
    pendingMidi_.clear();
    deviceMidiOut_.clear();
    for (auto& a : alternatives_) a->clearMidi();
}

void ResamplerInOut::clearAudioHistory() {
    if (outputConverter_) outputConverter_->clearHistory();
    if (inputConverter_) inputConverter_->clearHistory();
    // Samples are zeroed but the buffers keep their length, because the amount held is part of the
    // measured delay.
    for (uint32_t c = 0; c < channelsIn_; ++c) {
        std::fill(hostInput_.channel(c).begin(), hostInput_.channel(c).end(), 0.0f);
        std::fill(deviceInput_.channel(c).begin(), deviceInput_.channel(c).end(), 0.0f);
    }
}

void ResamplerInOut::rescaleQueuedMidi(float newDeviceRate) {
    if (deviceRate_ <= 0.0f) return;
    const double f = static_cast<double>(newDeviceRate) / static_cast<double>(deviceRate_);
    for (auto& e : pendingMidi_) e.offset = static_cast<uint32_t>(e.offset * f);
}

// pendingMidi_ is left out: the caller has already rescaled it and it must stay with the live
// stream. Host rate and mode need no swap, being equal in an alternative.
void ResamplerInOut::swapStream(ResamplerInOut& o) {
    std::swap(outputConverter_, o.outputConverter_);
    std::swap(inputConverter_, o.inputConverter_);
    std::swap(deviceInput_, o.deviceInput_);
    std::swap(hostInput_, o.hostInput_);
    std::swap(deviceInputCount_, o.deviceInputCount_);
    std::swap(deviceRate_, o.deviceRate_);
    std::swap(blockMidi_, o.blockMidi_);
    std::swap(deviceMidiOut_, o.deviceMidiOut_);
    std::swap(inputLatencySurplus_, o.inputLatencySurplus_);
    std::swap(midiLatency_, o.midiLatency_);
}

void ResamplerInOut::scaleMidiEvents(std::vector<SMidiEvent>& dst, const std::vector<SMidiEvent>& src, float factor) {
    dst.clear();
    appendScaledMidiEvents(dst, src, factor);
}

void ResamplerInOut::appendScaledMidiEvents(std::vector<SMidiEvent>& dst, const std::vector<SMidiEvent>& src,
                                            float factor) {
    for (const auto& e : src) {
        dst.push_back(e);
        dst.back().offset = static_cast<uint32_t>(static_cast<float>(e.offset) * factor);
    }
}

void ResamplerInOut::clampMidiEvents(std::vector<SMidiEvent>& dst, const std::vector<SMidiEvent>& src, uint32_t low,
                                     uint32_t high) {
    dst.clear();
    for (const auto& e : src) {
        dst.push_back(e);
        dst.back().offset = std::min(std::max(e.offset, low), high);
    }
}

void ResamplerInOut::extractMidiEvents(std::vector<SMidiEvent>& dst, const std::vector<SMidiEvent>& src,
                                       uint32_t low, uint32_t high) {
    dst.clear();
    for (const auto& e : src)
        if (e.offset >= low && e.offset <= high) dst.push_back(e);
}

void ResamplerInOut::process(const TAudioInputs& inputs, const TAudioOutputs& outputs,
                             const std::vector<SMidiEvent>& midiIn, std::vector<SMidiEvent>& midiOut, uint32_t frames,
                             const DeviceFunc& device) {
    if (!device) throw std::bad_function_call();
    if (!outputConverter_ || !inputConverter_) return;

    if (deviceRate_ == hostRate_) {
        if (pendingMidi_.empty()) {
            device(inputs, outputs, frames, midiIn, midiOut);
            return;
        }
        // Events can still be queued from before a rate change; they go ahead of the new ones.
        // With zero frames the bound is 0, as frames - 1 would wrap.
        pendingMidi_.insert(pendingMidi_.end(), midiIn.begin(), midiIn.end());
        clampMidiEvents(blockMidi_, pendingMidi_, 0, frames ? frames - 1 : 0);
        device(inputs, outputs, frames, blockMidi_, midiOut);
        pendingMidi_.clear();
        return;
    }

    const float f = deviceRate_ / hostRate_;
    const auto want = static_cast<size_t>(2.0f * f * static_cast<float>(frames));
    if (deviceInput_.size() < want) deviceInput_.resize(want);

    for (const auto& e : midiIn) {
        pendingMidi_.push_back(e);
        pendingMidi_.back().offset = static_cast<uint32_t>(static_cast<float>(e.offset) * f);
    }
    hostInput_.append(inputs, frames);

    // The converter decides how many device frames it needs. If it asks for none, the queued MIDI
    // stays for a later call.
    outputConverter_->process(
        outputs, channelsOut_, frames, false,
        [this, &device](const Resampler::Pointers& outs, uint32_t n) { runDeviceBlock(outs, n, device); });

    scaleMidiEvents(midiOut, deviceMidiOut_, hostRate_ / deviceRate_);
    deviceMidiOut_.clear();
}

void ResamplerInOut::runDeviceBlock(const Resampler::Pointers& outputs, uint32_t n, const DeviceFunc& device) {
    TAudioInputs ins{};
    if (channelsIn_) {
        // deviceInputCount_ counts the valid samples at the front; new ones are written behind
        // them. The pointers are taken after the resize, which may move the storage.
        if (deviceInput_.size() < deviceInputCount_ + n) deviceInput_.resize(deviceInputCount_ + n);
        Resampler::Pointers ptrs{};
        deviceInput_.fillPointers(ptrs, deviceInputCount_);
        deviceInputCount_ += inputConverter_->process(
            ptrs, channelsIn_, n, false,
            [this](const Resampler::Pointers& p, uint32_t count) { fetchHostInput(p, count); });
    }
    // All queued events go out with this block, so an offset of 70 with n = 64 becomes 63.
    clampMidiEvents(blockMidi_, pendingMidi_, 0, n ? n - 1 : 0);
    pendingMidi_.clear();
    if (channelsIn_) {
        if (deviceInputCount_ < n) {
            deviceInput_.insertZeroes(n - deviceInputCount_);
            deviceInputCount_ = n;
        }
        deviceInput_.fillPointers(ins, 0);
    }
    device(ins, outputs, n, blockMidi_, deviceMidiOut_);
    if (channelsIn_) {
        deviceInput_.remove(n);
        deviceInputCount_ -= n;
    }
}

void ResamplerInOut::fetchHostInput(const Resampler::Pointers& ptrs, uint32_t n) {
    const size_t held = hostInput_.size();
    // Missing samples become leading zeroes, so the real ones join up with the next fetch: 40 held
    // and n = 64 give 24 zeroes, then the 40. With 100 held, 36 remain.
    const size_t pad = held < n ? n - held : 0;
    const size_t take = std::min<size_t>(held, n);
    for (uint32_t c = 0; c < channelsIn_; ++c) {
        std::fill(ptrs[c], ptrs[c] + pad, 0.0f);
        const auto& src = hostInput_.channel(c);
        std::copy(src.begin(), src.begin() + static_cast<ptrdiff_t>(take), ptrs[c] + pad);
    }
    hostInput_.remove(take);
}

// Sends a pulse through process() and finds where it peaks in the host output. The MIDI run covers
// event to output; the audio run adds the input path, and only its excess over the MIDI figure is
// kept.
void ResamplerInOut::measureLatencies() {
    midiLatency_ = 0;
    inputLatencySurplus_ = 0;
    if (deviceRate_ == hostRate_ || channelsOut_ == 0) return;

    // At 44100 this is 882 / 64 = 13 plus 8, so 21 blocks: 8 of lead-in, then about 20 ms to catch
    // the peak.
    const uint32_t blocks = static_cast<uint32_t>(static_cast<int64_t>(hostRate_ * 0.02f) / 64) + 8;
    std::vector<SMidiEvent> savedPending;
    // process() consumes the queue, so real events are set aside and put back at the end.
    savedPending.swap(pendingMidi_);

    constexpr uint32_t N = 64;
    std::vector<float> impulse(N, 0.0f), silent(N, 0.0f), capture(N, 0.0f), discard(N, 0.0f);
    TAudioInputs ins{impulse.data(), silent.data(), silent.data(), silent.data()};
    TAudioOutputs outs{};
    outs[0] = capture.data();
    for (size_t i = 1; i < outs.size(); ++i) outs[i] = discard.data();

    auto measure = [&](bool audio) {
        std::vector<float> record;
        record.reserve(static_cast<size_t>(blocks) * N);
        std::vector<SMidiEvent> in, out;
        // The simulated device copies input to output in the audio run, and in the MIDI run writes
        // a 1 at each event's offset.
        const DeviceFunc sim = [&](const TAudioInputs& di, const TAudioOutputs& dout, size_t n,
                                   const std::vector<SMidiEvent>& midi, std::vector<SMidiEvent>&) {
            for (uint32_t c = 0; c < channelsOut_; ++c)
                if (dout[c]) std::fill(dout[c], dout[c] + n, 0.0f);
            if (audio) {
                if (di[0] && dout[0]) std::copy(di[0], di[0] + n, dout[0]);
            } else {
                for (const auto& e : midi)
                    if (e.offset < n) dout[0][e.offset] = 1.0f;
            }
        };
        for (uint32_t b = 0; b < blocks; ++b) {
            impulse[0] = (audio && b == 8) ? 1.0f : 0.0f;
            in.clear();
            if (!audio && b == 8) {
                SMidiEvent e(MidiEventSource::Internal, M_NOTEON, 0, 127);
                in.push_back(e);
            }
            std::fill(discard.begin(), discard.end(), 0.0f);
            process(ins, outs, in, out, N, sim);
            record.insert(record.end(), capture.begin(), capture.end());
        }
        size_t best = 0;
        for (size_t i = 1; i < record.size(); ++i)
            if (std::fabs(record[i]) > std::fabs(record[best])) best = i;
        double pos = static_cast<double>(best);
        // A parabola through the peak and its neighbours gives the fraction: 0.5, 1.0, 0.7 yield d
        // = -0.8 and a shift of 0.125.
        if (best > 0 && best + 1 < record.size()) {
            const double b = record[best - 1], m = record[best], c = record[best + 1];
            const double d = b - 2.0 * m + c;
            if (d != 0.0) pos += 0.5 * (b - c) / d;
        }
        // The stimulus sits at the start of block 8, which is sample 8 * 64 = 512.
        return pos - 512.0;
    };

    const double midiResult = measure(false);
    const auto midiRounded = static_cast<int64_t>(midiResult + 0.5);
    midiLatency_ = static_cast<uint32_t>(std::max<int64_t>(midiRounded, 0));
    if (channelsIn_) {
        const double audioResult = measure(true);
        // Results of 12.6 for MIDI and 30.2 for audio round to 13 and 30, a surplus of 17.
        const auto surplus = static_cast<int64_t>(audioResult + 0.5) - midiRounded;
        inputLatencySurplus_ = static_cast<uint32_t>(std::max<int64_t>(surplus, 0));
    }
    pendingMidi_.swap(savedPending);
    LOG("Resampler latency " << midiLatency_ << " samples MIDI to output, input " << inputLatencySurplus_
                             << " samples more");
}

}  // namespace synthLib
