// A small synthetic machine behind the qx_ interface, used to test the whole
// library path: it plays a sine at its own rate, clicks on note-on, echoes
// SysEx through its serial MIDI output, answers front-panel buttons with
// an LCD text and a front-panel state request with a parameter message that
// carries how many MIDI Timing Clock ticks it has received.
//
// ROM image: "QXTESTRM", a flags byte (bit 0: the machine does not start,
// bit 1: the firmware is reported missing, bit 2: creation fails with an
// unknown error), the output count (0 means 2), two reserved bytes, the tone
// frequency in Hz as a 32-bit little-endian number, then any padding up to
// 64..65536 bytes.

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "baseLib/filesystem.hpp"
#include "synthLib/device.hpp"
#include "synthLib/emulatorLibrary.hpp"
#include "synthLib/frontPanel.hpp"

namespace {

constexpr char Magic[] = "QXTESTRM";
constexpr size_t MinRomSize = 64;
constexpr size_t MaxRomSize = 65536;

class TestDevice : public synthLib::Device {
public:
    explicit TestDevice(const synthLib::DeviceCreateParams& p) : Device(p) {
        const auto& rom = p.romData;
        flags_ = rom[8];
        outputs_ = rom[9] ? rom[9] : 2;
        uint32_t hz = 0;
        std::memcpy(&hz, rom.data() + 12, 4);
        toneHz_ = static_cast<double>(hz);
        if (flags_ & 2) throw synthLib::DeviceException(synthLib::DeviceError::FirmwareMissing);
        if (flags_ & 4) throw 42;
        buttonListener_.set(panel_.evButton, [this](const uint32_t& index, const bool& pressed) {
            if (!pressed) return;
            const std::string text = "BTN" + std::to_string(index % 10);
            synthLib::fp::sendLcdText(panelOut_, 4, 1, std::vector<uint8_t>(text.begin(), text.end()));
        });
        requestListener_.set(panel_.evRequestState, [this](const uint8_t&) {
            synthLib::fp::sendParam(panelOut_, 0, 0, static_cast<int32_t>(clockTicks_));
        });
    }

    float getSamplerate() const override { return rate_; }
    void getSupportedSamplerates(std::vector<float>& r) const override {
        r.push_back(32000.0f);
        r.push_back(44100.0f);
    }
    bool setSamplerate(float rate) override {
        if (!isSamplerateSupported(rate)) return false;
        rate_ = rate < 38000.0f ? 32000.0f : 44100.0f;
        return true;
    }
    bool isValid() const override { return !(flags_ & 1); }

    bool getState(std::vector<uint8_t>& state, synthLib::StateType) override {
        state.push_back(static_cast<uint8_t>(level_ * 127.0 + 0.5));
        return true;
    }
    bool setState(const std::vector<uint8_t>& state, synthLib::StateType) override {
        if (state.size() != 1 || state[0] > 127) return false;
        level_ = state[0] / 127.0;
        return true;
    }

    uint32_t getChannelCountIn() override { return 0; }
    uint32_t getChannelCountOut() override { return outputs_; }

protected:
    void readMidiOut(std::vector<synthLib::SMidiEvent>& midiOut) override {
        parseMidiOutBytes(midiOut);
        for (auto& e : panelOut_) midiOut.push_back(std::move(e));
        panelOut_.clear();
    }

    void processAudio(const synthLib::TAudioInputs&, const synthLib::TAudioOutputs& out, size_t samples) override {
        const double inc = 2.0 * M_PI * toneHz_ / rate_;
        for (size_t i = 0; i < samples; ++i) {
            float v = static_cast<float>(level_ * std::sin(phase_));
            phase_ += inc;
            if (phase_ > 2.0 * M_PI) phase_ -= 2.0 * M_PI;
            for (const auto& c : clicks_)
                if (c.first == i) v += c.second;
            if (out[0]) out[0][i] = v;
            if (outputs_ > 1 && out[1]) out[1][i] = v;
            // Further outputs carry a steady level that a stereo host must not hear.
            for (uint32_t o = 2; o < outputs_; ++o)
                if (out[o]) out[o][i] = 0.75f;
        }
        clicks_.clear();
    }

    bool sendMidi(const synthLib::SMidiEvent& ev, std::vector<synthLib::SMidiEvent>&) override {
        if (!ev.sysex.empty()) {
            if (panel_.receive(ev.sysex)) return true;
            // Everything else is echoed through the serial MIDI output.
            midiOutBytes_.insert(midiOutBytes_.end(), ev.sysex.begin(), ev.sysex.end());
            return true;
        }
        if (ev.status == synthLib::M_TIMINGCLOCK) ++clockTicks_;
        const uint8_t kind = ev.status & 0xf0;
        if (kind == synthLib::M_NOTEON && ev.data2 > 0) clicks_.emplace_back(ev.offset, ev.data2 / 127.0f);
        if (kind == synthLib::M_CONTROLCHANGE && ev.data1 == 7) level_ = ev.data2 / 127.0;
        return true;
    }

private:
    float rate_ = 44100.0f;
    uint8_t flags_ = 0;
    uint32_t outputs_ = 2;
    double toneHz_ = 1000.0;
    double phase_ = 0.0;
    double level_ = 0.0;
    std::vector<std::pair<uint32_t, float>> clicks_;
    synthLib::FrontPanelTransport panel_;
    baseLib::EventListener<uint32_t, bool> buttonListener_;
    baseLib::EventListener<uint8_t> requestListener_;
    uint32_t clockTicks_ = 0;
    std::vector<synthLib::SMidiEvent> panelOut_;
};

}  // namespace

namespace synthLib::library {

bool loadRom(const char* path, DeviceCreateParams& params, std::string& message) {
    const std::string p = path;
    const size_t size = baseLib::filesystem::getFileSize(p);
    std::vector<uint8_t> data;
    if (size < MinRomSize || size > MaxRomSize || !baseLib::filesystem::readFile(data, p, MaxRomSize) ||
        data.size() < MinRomSize || std::memcmp(data.data(), Magic, 8) != 0) {
        message = "Not a test device ROM";
        return false;
    }
    uint32_t hz = 0;
    std::memcpy(&hz, data.data() + 12, 4);
    if (hz == 0 || hz >= 16000 || data[9] > 16) {
        message = "The test device ROM holds settings it cannot play";
        return false;
    }
    params.romData = std::move(data);
    params.romName = baseLib::filesystem::getFilenameWithoutPath(p);
    return true;
}

std::unique_ptr<Device> createDevice(const DeviceCreateParams& params) { return std::make_unique<TestDevice>(params); }

}  // namespace synthLib::library
