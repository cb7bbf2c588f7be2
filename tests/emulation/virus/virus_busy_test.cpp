// The Virus machine with the busy test firmware (virus_fw_busy.asm): its DSP
// kept 80-90 % busy between the audio interrupts by a voice loop, on the
// interpreter and on the machine's own batch path (the compiler where it is
// built), with every slot it sends equal to an integer model of the work;
// and the whole machine playing a note of it at the expected pitch and level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "synthLib/plugin.hpp"
#include "virusLib/device.h"
#include "virusLib/dspSingle.h"
#include "virusLib/romFile.h"
#include "quiet_logs.hpp"
#include "virus_rom.hpp"

using namespace virusLib;

namespace virusbusy {
namespace {

constexpr const char* Busy = "virus_fw_busy";
constexpr int Taps = 16;    // the firmware's delay line
constexpr int Voices = 50;  // its voice loop
constexpr int64_t Coefficient = 0x800000 / Taps / Voices;  // each tap

int32_t signed24(uint32_t w) { return int32_t(w << 8) >> 8; }

// The firmware's output for the saw samples `w` (oldest first), each slot:
// the sum of the last Taps samples times each voice's tap (a fraction of
// 2^23), over all voices, truncated into a word; then halved by the default
// level, truncated.
std::vector<int32_t> model(const std::vector<int32_t>& w) {
    std::vector<int32_t> out;
    for (size_t n = Taps - 1; n < w.size(); ++n) {
        int64_t s = 0;
        for (int k = 0; k < Taps; ++k) s += w[n - size_t(k)];
        const int64_t x0 = (2 * Coefficient * Voices * s) >> 24;  // the accumulator's top word
        out.push_back(int32_t(x0 >> 1));
    }
    return out;
}

// The DSP of a Virus C alone on the test thread, booted with the busy firmware.
struct BusyDsp {
    virustest::QuietLogs quiet;
    ROMFile rom{virustest::image(0x40000, "(C)ACCESS [TEST OS] [VC 6.5]", Busy), "busy.bin", DeviceModel::C};
    DspSingle dsp{0x40000};
    bool batch;

    explicit BusyDsp(bool useBatch) : batch(useBatch) {
        dsp.clock().setSamplerate(46875);
        dsp.boot(rom.getBootRom(), rom.getCommandStream());
        int acks = 0;
        while (acks < 2) {
            step();
            while (dsp.hdi08().hasTX()) {
                dsp.hdi08().readTX();
                ++acks;
            }
        }
    }
    void step() {
        if (batch) dsp.dsp().runBatch(64);
        else dsp.dsp().run(200);
    }
    void noteOn(uint8_t note) {
        const uint32_t words[] = {0x900000, uint32_t(note) << 16, 0x640000};
        dsp.hdi08().writeRX(words, 3);
    }
    // The next `frames` frames' slots of transmitter 0, in order.
    std::vector<int32_t> slots(size_t frames) {
        std::vector<int32_t> out;
        size_t made = 0;
        while (made < frames) {
            step();
            while (dsp.audio().hasTxFrame()) {
                const auto f = dsp.audio().readTxFrame();
                for (uint32_t s = 0; s < f.slotCount; ++s) out.push_back(signed24(f.slots[s][0]));
                ++made;
            }
        }
        return out;
    }
};

TEST(VirusBusyFirmware, KeepsTheDspBusyBetweenInterruptsAndSendsItsWork) {
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "the machine's batch path" : "the interpreter");
        BusyDsp d(batch);
        constexpr uint8_t Note = 64;  // a period of exactly 64 slots
        d.noteOn(Note);
        d.slots(200);
        const uint64_t i0 = d.dsp.dsp().regs().instructions, w0 = d.dsp.dsp().waitedInstructions();
        const auto got = d.slots(4000);
        const uint64_t ran = d.dsp.dsp().regs().instructions - i0, waited = d.dsp.dsp().waitedInstructions() - w0;
        ASSERT_GT(ran, 0u);
        const double busy = double(ran - waited) / double(ran);
        EXPECT_GE(busy, 0.80) << ran << " instructions, " << waited << " waited";
        EXPECT_LE(busy, 0.90) << ran << " instructions, " << waited << " waited";
        ASSERT_GE(got.size(), 8000u) << "two slots a frame";

        // The saw advanced by note x $1000 a slot from a phase of some
        // multiple of its step: find where the output joins the model.
        const uint32_t inc = uint32_t(Note) << 12;
        const size_t period = (1u << 24) / inc;
        bool found = false;
        for (size_t m = 0; m < period && !found; ++m) {
            std::vector<int32_t> saw;
            for (size_t n = 0; n < got.size() + Taps; ++n) saw.push_back(signed24(uint32_t((m + n) * inc)));
            const auto want = model(saw);
            // want[j] is the output with saw[j + Taps - 1] the newest sample.
            for (size_t lag = 0; lag < 4 && !found; ++lag) {
                bool all = true;
                for (size_t j = 0; j + lag < got.size() && j < want.size() && all; ++j)
                    all = got[j + lag] == want[j];
                found = all;
            }
        }
        EXPECT_TRUE(found) << "the slots are the averaged saw: first " << got[0] << ", " << got[1] << ", " << got[2];
    }
}

double frequency(const std::vector<float>& s, double rate) {
    size_t first = 0, last = 0, count = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            if (count == 0) first = i;
            last = i;
            ++count;
        }
    return count < 2 ? 0.0 : double(count - 1) * rate / double(last - first);
}

TEST(VirusBusyFirmware, TheMachinePlaysTheAveragedSawAtTheNotesPitch) {
    virustest::QuietLogs quiet;
    synthLib::DeviceCreateParams p;
    p.romData = virustest::image(0x80000, "(C)ACCESS [TEST OS] [VC 6.5]", Busy);
    p.romName = "busy.bin";
    p.customData0 = uint64_t(DeviceModel::C);
    p.hostSamplerate = 48000.0f;
    Device device(p);
    synthLib::Plugin plugin{&device, {}};
    plugin.setHostSamplerate(48000.0f, 0.0f);
    std::vector<std::vector<float>> outs(12);
    auto play = [&](size_t frames) {
        std::vector<float> left;
        synthLib::TAudioOutputs o{};
        for (size_t done = 0; done < frames; done += 512) {
            for (size_t k = 0; k < device.getChannelCountOut(); ++k) {
                outs[k].assign(512, 0.0f);
                o[k] = outs[k].data();
            }
            plugin.process({}, o, 512, 120.0f, 0.0, false, true, synthLib::HostLoop{});
            left.insert(left.end(), outs[0].begin(), outs[0].end());
        }
        return left;
    };
    play(4096);
    constexpr int Note = 69;
    plugin.addMidiEvent(synthLib::SMidiEvent(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, Note, 100));
    const auto held = play(24000);
    const std::vector<float> tail(held.begin() + 4096, held.end());
    const double expected = 2.0 * Note * 4096.0 / 16777216.0 * 46875.0;
    EXPECT_NEAR(frequency(tail, 48000.0), expected, expected * 0.005);

    // The level: the default single's quarter of the saw averaged over the
    // delay line, as floating point (a period of the saw is 4096 / 69 slots).
    double sum = 0.0;
    constexpr int Slots = 4096 * 64;
    for (int n = 0; n < Slots; ++n) {
        double avg = 0.0;
        for (int k = 0; k < Taps; ++k) {
            const double ph = std::fmod(double(n - k + Slots) * Note / 4096.0, 1.0);
            avg += (ph < 0.5 ? ph : ph - 1.0) * 2.0;
        }
        avg = avg * double(2 * Coefficient * Voices) / double(1 << 24) * 0.25;
        sum += avg * avg;
    }
    double got = 0.0;
    for (const float v : tail) got += double(v) * v;
    EXPECT_NEAR(std::sqrt(got / double(tail.size())), std::sqrt(sum / Slots), 0.01);
}

}  // namespace
}  // namespace virusbusy
