/*
 * Runs one block of MIDI and audio through a concrete device: process() merges in arpeggios,
 * translates each event, hands it to sendMidi(), renders the audio and then collects the device's
 * MIDI output. SysEx replies get their source in two ways: at once for what sendMidi() returns, or
 * through the list filled by expectReply() for answers that arrive later. The rest picks sample
 * rates from the lists a device offers and keeps bridge results in members, where they last until
 * the same method is called again.
 */
#include "synthLib/device.hpp"

#include <algorithm>
#include <cmath>

#include "baseLib/logging.hpp"

namespace synthLib {

// A non-empty message wins over the code. Codes without wording of their own carry just the
// number, so 7 gives "Error code 7".
std::string DeviceException::textFor(DeviceError code, const std::string& message) {
    if (!message.empty()) return message;
    const auto n = std::to_string(static_cast<int32_t>(code));
    switch (code) {
        case DeviceError::FirmwareMissing: return "The firmware file for this device is missing.";
        case DeviceError::UnknownError: return "Unknown Error, code " + n;
        case DeviceError::NoError: return "No Error, code " + n;
        default: return "Error code " + n;
    }
}

DeviceException::DeviceException(DeviceError code, const std::string& message)
    : std::runtime_error(textFor(code, message)), code_(code) {}

Device::Device(const DeviceCreateParams& params) : params_(params), midiOutParser_(MidiEventSource::Device) {}

Device::~Device() = default;

void Device::process(const TAudioInputs& inputs, const TAudioOutputs& outputs, size_t samples,
                     const std::vector<SMidiEvent>& midiIn, std::vector<SMidiEvent>& midiOut) {
    // midiOut is emptied before midiIn is read, so both may be the same vector only when it holds
    // no events, as in dummyProcess().
    midiOut.clear();
    const auto& events = arpeggiate(midiIn, static_cast<uint32_t>(samples));
    for (const auto& ev : events) {
        if (ev.kind == MidiEventKind::TransportDiscontinuity) {
            onTransportDiscontinuity(ev);
            continue;
        }
        if (ev.kind == MidiEventKind::HostTransport) {
            onHostTransport(ev);
            continue;
        }
        translatorOut_.clear();
        translator_.process(translatorOut_, ev);
        for (const auto& t : translatorOut_) {
            // The old size marks where this call's replies begin, so earlier events keep their
            // source. markExpectedReplies() later skips replies whose source is already specified.
            const size_t before = midiOut.size();
            sendMidi(t, midiOut);
            if (!t.sysex.empty())
                for (size_t i = before; i < midiOut.size(); ++i) midiOut[i].replySource = t.source;
        }
    }
    processAudio(inputs, outputs, samples);
    readMidiOut(midiOut);
    markExpectedReplies(midiOut, static_cast<uint32_t>(samples));
    processedSamples_ += static_cast<uint32_t>(samples);
}

const std::vector<SMidiEvent>& Device::arpeggiate(const std::vector<SMidiEvent>& in, uint32_t samples) {
    if (!hasArpeggiators()) return in;
    arpMerged_ = in;
    arpOut_.clear();
    processArpeggiators(arpMerged_, arpOut_, samples);
    // Each arpeggio event goes in front of the first event with a larger offset, hence behind
    // those with the same one: among 0, 10, 20 a new 10 lands before the 20. This needs arpMerged_
    // sorted by offset.
    for (const auto& e : arpOut_) {
        auto it = std::find_if(arpMerged_.begin(), arpMerged_.end(),
                               [&](const SMidiEvent& m) { return m.offset > e.offset; });
        arpMerged_.insert(it, e);
    }
    return arpMerged_;
}

// Inputs and outputs share one buffer and the remaining channels are null, so processAudio() has
// to cope with both.
void Device::dummyProcess(uint32_t samples) {
    std::vector<float> buf(samples, 0.0f);
    TAudioInputs in{buf.data(), buf.data(), nullptr, nullptr};
    TAudioOutputs out{};
    out[0] = buf.data();
    out[1] = buf.data();
    std::vector<SMidiEvent> midi;
    process(in, out, samples, midi, midi);
}

void Device::parseMidiOutBytes(std::vector<SMidiEvent>& out) {
    midiOutParser_.write(midiOutBytes_);
    midiOutBytes_.clear();
    midiOutParser_.getEvents(out);
}

Device::ReplyMatcher expectBytes(std::vector<std::pair<size_t, uint8_t>> bytes) {
    return [bytes = std::move(bytes)](const SMidiEvent& e) {
        if (e.sysex.empty()) return ReplyMatch::NoMatch;
        for (const auto& [i, v] : bytes)
            if (i >= e.sysex.size() || e.sysex[i] != v) return ReplyMatch::NoMatch;
        return ReplyMatch::FullMatch;
    };
}

void Device::expectReply(MidiEventSource source, ReplyMatcher matcher) {
    expectedReplies_.push_back({source, std::move(matcher), getReplyTimeoutSamples()});
}

// Expectations are tried in the order they were registered, and the first that matches claims the
// event. A full match retires it; a partial one keeps it and restarts its timeout for the parts
// still to come.
void Device::markExpectedReplies(std::vector<SMidiEvent>& midiOut, uint32_t samples) {
    if (expectedReplies_.empty()) return;
    for (auto& ev : midiOut) {
        if (ev.sysex.empty() || ev.replySource != MidiEventSource::Unspecified) continue;
        for (size_t i = 0; i < expectedReplies_.size(); ++i) {
            auto& r = expectedReplies_[i];
            const ReplyMatch m = r.matcher(ev);  // an empty matcher throws bad_function_call
            if (m == ReplyMatch::NoMatch) continue;
            // The source is copied before the erase below, which invalidates r.
            ev.replySource = r.source;
            if (m == ReplyMatch::FullMatch)
                expectedReplies_.erase(expectedReplies_.begin() + static_cast<ptrdiff_t>(i));
            else
                r.remainingSamples = getReplyTimeoutSamples();
            break;
        }
    }
    std::vector<ExpectedReply> survivors;
    survivors.reserve(expectedReplies_.size());
    // Ageing comes after matching, so a reply in the block where the time runs out still counts.
    // At 44100 Hz a wait starts at 132300 samples and stands at 131788 after a block of 512; one
    // with exactly 512 left is dropped.
    for (auto& r : expectedReplies_) {
        if (r.remainingSamples > samples) {
            r.remainingSamples -= samples;
            survivors.push_back(std::move(r));
        }
    }
    expectedReplies_.swap(survivors);
}

void Device::setExtraLatencySamples(uint32_t requested) {
    extraLatencySamples_ = std::min(requested, MaxExtraLatencySamples);
    LOG("Latency set to " << extraLatencySamples_ << " samples at " << getSamplerate() << " Hz");
    if (requested > MaxExtraLatencySamples)
        LOG("Warning, limited requested latency " << requested << " to maximum value " << MaxExtraLatencySamples
                                                  << ", audio will be out of sync!");
}

// Rates less than 1 Hz apart count as equal: 44100.5 matches 44100, but 44101 does not.
bool Device::isSamplerateSupported(const float& rate) const {
    std::vector<float> rates;
    getSupportedSamplerates(rates);
    for (float r : rates)
        if (std::fabs(r - rate) < 1.0f) return true;
    return false;
}

float Device::getDeviceSamplerate(float preferred, float host) const {
    if (preferred > 0.0f && isSamplerateSupported(preferred)) return preferred;
    return getDeviceSamplerateForHostSamplerate(host);
}

// The first listed rate not below the host's wins, so the order of the list matters. With 44100,
// 48000 and 96000, a host at 88200 gets 96000, and one at 192000 gets it too, as the maximum.
float Device::getDeviceSamplerateForHostSamplerate(float host) const {
    std::vector<float> rates;
    getPreferredSamplerates(rates);
    if (rates.empty()) return getSamplerate();
    if (rates.size() == 1) return rates.front();
    for (float r : rates)
        if (r >= host) return r;
    return *std::max_element(rates.begin(), rates.end());
}

const std::vector<SMidiEvent>& Device::bridgeProcess(const TAudioInputs& inputs, const TAudioOutputs& outputs,
                                                     size_t samples, const std::vector<SMidiEvent>& midiIn) {
    // midiIn must not be the vector returned by an earlier call, since process() clears that one
    // first.
    process(inputs, outputs, samples, midiIn, bridgeMidiOut_);
    return bridgeMidiOut_;
}

const std::vector<uint8_t>& Device::bridgeGetState(StateType type) {
    bridgeState_.clear();
    getState(bridgeState_, type);
    return bridgeState_;
}

const std::vector<float>& Device::bridgeGetSupportedSamplerates() {
    bridgeSupportedRates_.clear();
    getSupportedSamplerates(bridgeSupportedRates_);
    return bridgeSupportedRates_;
}

const std::vector<float>& Device::bridgeGetPreferredSamplerates() {
    bridgePreferredRates_.clear();
    getPreferredSamplerates(bridgePreferredRates_);
    return bridgePreferredRates_;
}

}  // namespace synthLib
