// Cost of the emulated-device framework per host block: the three rate
// converters alone and the whole host wrapper around a trivial machine.
#include <benchmark/benchmark.h>

#include <cmath>

#include "baseLib/logging.hpp"
#include "synthLib/plugin.hpp"
#include "synthLib/resampler.hpp"

using namespace synthLib;

namespace {

// A machine with next to no work of its own: one sine per frame goes to both channels, and state
// and MIDI are accepted and dropped. BM_PluginBlock therefore measures mostly the Plugin around
// it.
class SineDevice : public Device {
public:
    SineDevice() : Device(DeviceCreateParams{}) {}
    // Differs from the 48000 Hz host rate set in BM_PluginBlock, so the wrapper has to convert
    // between the two.
    float getSamplerate() const override { return 44100.0f; }
    bool isValid() const override { return true; }
    bool getState(std::vector<uint8_t>&, StateType) override { return true; }
    bool setState(const std::vector<uint8_t>&, StateType) override { return true; }
    uint32_t getChannelCountIn() override { return 0; }
    uint32_t getChannelCountOut() override { return 2; }

protected:
    void readMidiOut(std::vector<SMidiEvent>&) override {}
    void processAudio(const TAudioInputs&, const TAudioOutputs& out, size_t n) override {
        for (size_t i = 0; i < n; ++i) {
            const float v = 0.5f * std::sin(phase_);
            phase_ += 0.1425f;
            // The step is far below one turn, so a single subtraction is enough to keep the phase
            // small and its float precision steady. At 44100 Hz, 0.1425 radians a frame is about
            // 1000 Hz.
            if (phase_ > 6.2831853f) phase_ -= 6.2831853f;
            out[0][i] = v;
            out[1][i] = v;
        }
    }
    bool sendMidi(const SMidiEvent&, std::vector<SMidiEvent>&) override { return true; }

private:
    float phase_ = 0.0f;
};

void BM_Resampler(benchmark::State& state) {
    const auto mode = static_cast<Resampler::Mode>(state.range(0));
    Resampler r(44100.0f, 48000.0f, mode);
    std::vector<float> l(512), rr(512);
    Resampler::Pointers out{};
    out[0] = l.data();
    out[1] = rr.data();
    float phase = 0.0f;
    // The converter calls this for the input it needs: 512 frames at 48000 Hz take 470.4 at 44100
    // Hz on average, so the total can't be the same whole number for every block.
    auto fetch = [&](const Resampler::Pointers& p, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            p[0][i] = p[1][i] = std::sin(phase);
            phase += 0.1f;
        }
    };
    for (auto _ : state) {
        r.process(out, 2, 512, false, fetch);
        benchmark::DoNotOptimize(l.data());
    }
    state.SetItemsProcessed(state.iterations() * 512);
    state.SetLabel(mode == Resampler::Mode::Libresample ? "libresample" : mode == Resampler::Mode::Hq ? "hq" : "lofi");
}
BENCHMARK(BM_Resampler)->Arg(0)->Arg(1)->Arg(2);

void BM_PluginBlock(benchmark::State& state) {
    Logging::setLogFunc([](const std::string&) {});
    // Declared before the Plugin, which is given its address, so that it is destroyed after it.
    SineDevice dev;
    Plugin p(&dev);
    p.setResamplerMode(static_cast<Resampler::Mode>(state.range(0)));
    p.setHostSamplerate(48000.0f, 0.0f);
    std::vector<float> l(512), r(512);
    TAudioOutputs outs{l.data(), r.data()};
    std::vector<SMidiEvent> midiOut;
    uint8_t key = 0;
    for (auto _ : state) {
        // Notes run from 36 to 83 and start over. When the 8-bit counter wraps from 255 to 0, the
        // note goes from 51 to 36, still in range.
        SMidiEvent e(MidiEventSource::Host, M_NOTEON, 36 + (key++ % 48), 100);
        e.offset = 100;
        p.addMidiEvent(e);
        p.process({}, outs, 512, 120.0f, 0.0, false, true, {});
        p.getMidiOut(midiOut);
        benchmark::DoNotOptimize(l.data());
    }
    state.SetItemsProcessed(state.iterations() * 512);
    Logging::setLogFunc({});
}
BENCHMARK(BM_PluginBlock)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
