// A test device for the emulator framework's tests, which records what it
// is handed and answers with known audio, and a capture of the libraries'
// console log.
// Thread rule: test thread only: the device is driven, and the libraries
// log, on it.
#pragma once

#include <cmath>
#include <vector>

#include "baseLib/logging.hpp"
#include "synthLib/device.hpp"

// Collects the libraries' console log while it lives.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        Logging::setLogFunc([this](const std::string& l) { lines.push_back(l); });
    }
    ~LogCapture() { Logging::setLogFunc({}); }
};

// A device for tests: records what it receives, plays a sine and answers
// note-ons with a one-sample click at the event's offset.
class FakeDevice : public synthLib::Device {
public:
    explicit FakeDevice(std::vector<float> rates = {44100.0f}, uint32_t ins = 0, uint32_t outs = 2,
                        bool dynamic = false)
        : Device(synthLib::DeviceCreateParams{}), dynamicRates(dynamic), rates_(std::move(rates)), ins_(ins), outs_(outs) {
        rate_ = rates_.front();
    }

    float getSamplerate() const override { return rate_; }
    void getSupportedSamplerates(std::vector<float>& r) const override { r.insert(r.end(), rates_.begin(), rates_.end()); }
    bool setSamplerate(float rate) override {
        if (!isSamplerateSupported(rate)) return false;
        rate_ = rate;
        return true;
    }
    void getDynamicSamplerates(std::vector<float>& r) const override {
        if (dynamicRates) getSupportedSamplerates(r);
    }
    bool isValid() const override { return valid; }
    bool getState(std::vector<uint8_t>& s, synthLib::StateType) override {
        s.push_back(stateByte);
        return true;
    }
    bool setState(const std::vector<uint8_t>& s, synthLib::StateType) override {
        if (s.size() != 1) return false;
        stateByte = s[0];
        return true;
    }
    bool setStateFromUnknownCustomData(const std::vector<uint8_t>& s) override {
        unknownCustom = s;
        return true;
    }
    uint32_t getChannelCountIn() override { return ins_; }
    uint32_t getChannelCountOut() override { return outs_; }
    uint32_t getInternalLatencyMidiToOutput() const override { return internalLatency; }

    // Everything the device was handed, in order, with the block it came in.
    struct Received {
        synthLib::SMidiEvent ev;
        uint64_t blockStart;
    };
    std::vector<Received> received;
    std::vector<synthLib::SMidiEvent> toSend;  // appended to the output of the next block
    std::vector<std::vector<synthLib::SMidiEvent>> immediateReplies;  // per SysEx handed in
    uint64_t samplesDone = 0;
    float toneHz = 0.0f;
    float toneLevel = 0.0f;
    bool passInput = false;
    bool dynamicRates = false;
    bool valid = true;
    uint8_t stateByte = 0;
    uint32_t internalLatency = 0;
    std::vector<uint8_t> unknownCustom;
    int discontinuities = 0;
    int hostTransports = 0;

protected:
    void readMidiOut(std::vector<synthLib::SMidiEvent>& out) override {
        for (auto& e : toSend) out.push_back(e);
        toSend.clear();
    }
    void processAudio(const synthLib::TAudioInputs& in, const synthLib::TAudioOutputs& out, size_t n) override {
        for (size_t i = 0; i < n; ++i) {
            float v = toneLevel * static_cast<float>(std::sin(phase_));
            phase_ += 2.0 * M_PI * toneHz / rate_;
            if (passInput && in[0]) v += in[0][i];
            for (uint32_t c = 0; c < outs_; ++c)
                if (out[c]) out[c][i] = v;
        }
        for (const auto& e : clicks_)
            for (uint32_t c = 0; c < outs_; ++c)
                if (out[c] && e < n) out[c][e] += 1.0f;
        clicks_.clear();
        samplesDone += n;
    }
    bool sendMidi(const synthLib::SMidiEvent& ev, std::vector<synthLib::SMidiEvent>& response) override {
        received.push_back({ev, samplesDone});
        if ((ev.status & 0xf0) == 0x90 && ev.data2 > 0) clicks_.push_back(ev.offset);
        if (!ev.sysex.empty() && !immediateReplies.empty()) {
            for (auto& r : immediateReplies.front()) response.push_back(r);
            immediateReplies.erase(immediateReplies.begin());
        }
        return true;
    }
    void onTransportDiscontinuity(const synthLib::SMidiEvent& ev) override {
        ++discontinuities;
        received.push_back({ev, samplesDone});
    }
    void onHostTransport(const synthLib::SMidiEvent& ev) override {
        ++hostTransports;
        received.push_back({ev, samplesDone});
    }

private:
    std::vector<float> rates_;
    uint32_t ins_, outs_;
    float rate_;
    double phase_ = 0.0;
    std::vector<uint32_t> clicks_;
};

// Signal measurements.
inline double rms(const float* x, size_t n) {
    double s = 0.0;
    for (size_t i = 0; i < n; ++i) s += double(x[i]) * x[i];
    return n ? std::sqrt(s / double(n)) : 0.0;
}

// Frequency from the mean spacing of rising zero crossings, with linear
// interpolation between samples.
inline double zeroCrossingHz(const float* x, size_t n, double rate) {
    double first = -1.0, last = -1.0;
    int count = 0;
    for (size_t i = 1; i < n; ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0.0) first = t;
            else ++count;
            last = t;
        }
    }
    if (count < 1) return 0.0;
    return rate * count / (last - first);
}

inline size_t peakIndex(const std::vector<float>& x) {
    size_t best = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    return best;
}
