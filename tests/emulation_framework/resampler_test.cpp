/*
 * Checks sample rate conversion at three levels: the converters and their parameters, the
 * pull-style Resampler, and the bridge that runs a device at another rate than its host. Resampler
 * asks a callback for as much input as it needs to fill the requested output, so the signal tests
 * feed it from a running sine or from silence. ResamplerInOut places a device callback between an
 * input and an output conversion and moves MIDI offsets along with the audio. Its latency figures
 * are compared with a measured impulse. Audio queue operations are tested on their own.
 */
#include <gtest/gtest.h>

#include <libresample.h>

#include <cmath>

#include "baseLib/logging.hpp"
#include "fake_device.hpp"
#include "synthLib/audioBuffer.hpp"
#include "synthLib/resampler.hpp"
#include "synthLib/resamplerInOut.hpp"

using namespace synthLib;

namespace {

// Converts a sine of hz at rate `from` to rate `to`, pulling in host-sized blocks.
std::vector<float> convertSine(Resampler& r, double hz, double from, size_t outFrames, size_t block, float amp = 0.5f) {
    std::vector<float> out(outFrames);
    uint64_t n = 0;
    auto fetch = [&](const Resampler::Pointers& p, uint32_t count) {
        // n runs on across fetches, so the sine stays continuous however many frames the converter
        // asks for at a time. A restart at zero would put a phase jump at each fetch.
        for (uint32_t i = 0; i < count; ++i, ++n) p[0][i] = amp * static_cast<float>(std::sin(2.0 * M_PI * hz * n / from));
    };
    for (size_t done = 0; done < outFrames; done += block) {
        Resampler::Pointers ptrs{};
        ptrs[0] = out.data() + done;
        // The last block may be short: 44100 frames in blocks of 480 give 91 full blocks and one
        // of 420.
        const auto got = r.process(ptrs, 1, static_cast<uint32_t>(std::min(block, outFrames - done)), false, fetch);
        EXPECT_EQ(got, std::min(block, outFrames - done));
    }
    return out;
}

}  // namespace

TEST(EmuResampler, OwnConverterParameters) {
    const MameResamplerHq a(32000, 44100, 0.005, 400, 256);
    // 32000 and 44100 share the divisor 100, giving the ratio 320/441. 441 phases exceed the limit
    // of 256, so they are halved once, rounding up to 221. The order is 2 * 0.005 * 32000 = 320.
    EXPECT_EQ(a.phaseModulus(), 441u);
    EXPECT_EQ(a.phaseShift(), 1u);
    EXPECT_EQ(a.phases(), 221u);
    EXPECT_EQ(a.order(), 320u);
    const MameResamplerHq b(44100, 48000, 0.005, 400, 256);
    // Here the common divisor is 300 and the ratio 147/160, so all 160 phases fit without a shift.
    // The order would be 2 * 0.005 * 44100 = 441 but is capped at 400.
    EXPECT_EQ(b.phaseModulus(), 160u);
    EXPECT_EQ(b.phaseShift(), 0u);
    EXPECT_EQ(b.phases(), 160u);
    EXPECT_EQ(b.order(), 400u);
    const MameResamplerLofi c(48000, 44100);
    EXPECT_EQ(c.decimation(), 2u);
    // The step is a fixed-point number with 24 fraction bits, counted in decimated input frames,
    // hence the final division by 2. At equal rates it is exactly 1.0, that is 1 << 24.
    EXPECT_EQ(c.step(), ((48000ull << 24) / 44100) / 2);
    const MameResamplerLofi d(44100, 44100);
    EXPECT_EQ(d.decimation(), 1u);
    EXPECT_EQ(d.step(), 1ull << 24);
    const auto& t = MameResamplerLofi::interpolationTable();
    // At index 4096 row 1 carries full weight and row 0 none; at index 0 row 1 has dropped to
    // zero.
    EXPECT_EQ(t[0][4096], 0.0f);
    EXPECT_EQ(t[1][4096], 1.0f);
    EXPECT_EQ(t[1][0], 0.0f);
}

// Pitch and level of a sine survive conversion in every mode and direction.
TEST(EmuResampler, SineKeepsPitchAndLevel) {
    const struct {
        double from, to, hz;
    } cases[] = {{44100, 48000, 1000}, {48000, 44100, 1000}, {32000, 48000, 440}, {88200, 44100, 3000},
                 {48000, 32000, 5000}};
    for (auto mode : {Resampler::Mode::Libresample, Resampler::Mode::Hq, Resampler::Mode::Lofi}) {
        for (const auto& c : cases) {
            Resampler r(static_cast<float>(c.from), static_cast<float>(c.to), mode);
            const size_t frames = static_cast<size_t>(c.to);  // one second
            const auto out = convertSine(r, c.hz, c.from, frames, 480);
            // The first tenth of a second is left out so that the converter's delay and start-up
            // do not disturb the pitch and level readings.
            const size_t skip = frames / 10;
            const float* x = out.data() + skip;
            const size_t n = frames - skip;
            const double hz = zeroCrossingHz(x, n, c.to);
            EXPECT_NEAR(hz, c.hz, c.hz * 1e-4) << int(mode) << " " << c.from << "->" << c.to;
            // The RMS of a sine times the square root of 2 is its amplitude, which convertSine
            // sets to 0.5 by default.
            const double level = rms(x, n) * std::sqrt(2.0);
            // The box filter of the low-fi converter dulls high tones a little.
            const double tol = mode == Resampler::Mode::Lofi ? 0.06 : 0.01;
            EXPECT_NEAR(level, 0.5, tol) << int(mode) << " " << c.from << "->" << c.to;
        }
    }
}

TEST(EmuResampler, ToneAboveTheTargetNyquistIsRemoved) {
    for (auto mode : {Resampler::Mode::Libresample, Resampler::Mode::Hq}) {
        Resampler r(96000.0f, 44100.0f, mode);
        // 30000 Hz lies above the target's limit of 22050 Hz and would fold down to 14100 Hz if it
        // got through. Its RMS would then be near 0.35, against the 0.01 allowed here.
        const auto out = convertSine(r, 30000.0, 96000.0, 44100, 441);
        EXPECT_LT(rms(out.data() + 4410, 44100 - 4410), 0.01) << int(mode);
    }
}

TEST(EmuResampler, EqualRatesPassThroughAndZeroFramesCallNothing) {
    Resampler r(48000.0f, 48000.0f);
    std::vector<float> buf(16);
    Resampler::Pointers ptrs{};
    ptrs[0] = buf.data();
    const float* seen = nullptr;
    EXPECT_EQ(r.process(ptrs, 1, 16, false, [&](const Resampler::Pointers& p, uint32_t n) {
        seen = p[0];
        EXPECT_EQ(n, 16u);
    }),
              16u);
    EXPECT_EQ(seen, buf.data()) << "the caller's own buffer";

    for (auto mode : {Resampler::Mode::Libresample, Resampler::Mode::Hq, Resampler::Mode::Lofi}) {
        Resampler same(44100.0f, 44100.0f, mode);
        // The 16 floats are split into two channels of 8 that do not overlap.
        Resampler::Pointers two{buf.data(), buf.data() + 8};
        EXPECT_EQ(same.process(two, 2, 8, false, [](const Resampler::Pointers&, uint32_t) {}), 8u);
        EXPECT_EQ(same.converterCount(), 2u) << "a converter per channel, unused, mode " << int(mode);
        // clearHistory() must also cope with converters that exist but have not processed anything
        // yet.
        same.clearHistory();
        EXPECT_EQ(same.process(two, 2, 8, false, [](const Resampler::Pointers&, uint32_t) {}), 8u);
    }

    Resampler d(48000.0f, 44100.0f);
    bool called = false;
    // Zero frames return before the callback is touched, even though these rates differ and would
    // need a conversion.
    EXPECT_EQ(d.process(ptrs, 1, 0, false, [&](const Resampler::Pointers&, uint32_t) { called = true; }), 0u);
    EXPECT_FALSE(called);
    // With frames to produce, an empty callback surfaces as the standard exception of an empty
    // std::function.
    EXPECT_THROW(d.process(ptrs, 1, 4, false, Resampler::FetchCallback{}), std::bad_function_call);
    auto none = [](const Resampler::Pointers&, uint32_t) {};
    EXPECT_THROW(d.process(ptrs, 0, 4, false, none), std::invalid_argument) << "no channel, no progress";
    EXPECT_THROW(d.process(ptrs, 13, 4, false, none), std::invalid_argument);
}

TEST(EmuResampler, ClearingHistorySilencesWhatIsHeld) {
    void* h = resample_open(1, 48000.0 / 44100.0, 48000.0 / 44100.0);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(resampleHistoryLayoutKnown(h)) << "the history of the installed library can be cleared in place";
    resample_close(h);

    for (auto mode : {Resampler::Mode::Libresample, Resampler::Mode::Hq, Resampler::Mode::Lofi}) {
        Resampler r(44100.0f, 48000.0f, mode);
        convertSine(r, 1000.0, 44100.0, 4800, 480);
        r.clearHistory();
        // From now on the input is silence: what comes out is only what the
        // converter still held, which clearing removed.
        std::vector<float> out(480);
        Resampler::Pointers ptrs{};
        ptrs[0] = out.data();
        EXPECT_EQ(r.process(ptrs, 1, 480, false,
                            [](const Resampler::Pointers& p, uint32_t n) { std::fill(p[0], p[0] + n, 0.0f); }),
                  480u);
        EXPECT_LT(rms(out.data(), out.size()), 1e-6) << int(mode);

        // The counterpart runs the same tone without clearing. It shows that the converter does
        // hold audible signal at this point, so the silence measured above is the effect of
        // clearHistory().
        Resampler kept(44100.0f, 48000.0f, mode);
        convertSine(kept, 1000.0, 44100.0, 4800, 480);
        kept.process(ptrs, 1, 480, false,
                     [](const Resampler::Pointers& p, uint32_t n) { std::fill(p[0], p[0] + n, 0.0f); });
        // Just the first 40 frames are measured, as the held tail is short and the silence after
        // it would pull the average down.
        EXPECT_GT(rms(out.data(), 40), 0.01) << "without clearing the tail of the tone is still heard, mode " << int(mode);
    }
}

TEST(EmuAudioBuffer, QueueOperations) {
    AudioBuffer empty(0, 16);
    EXPECT_EQ(empty.size(), 0u);
    // A buffer without channels must accept removal and resizing as well; there is no channel
    // whose length could be read.
    empty.remove(3);
    empty.resize(4);
    std::array<const float*, 4> four{};
    // The pointers start out as a non-null dummy that is never dereferenced. Finding nullptr
    // afterwards proves that fillPointers() wrote all four entries instead of leaving them alone.
    four.fill(reinterpret_cast<const float*>(&empty));
    empty.fillPointers(four, 0);
    for (auto* p : four) EXPECT_EQ(p, nullptr);

    AudioBuffer b(2, 8);
    const float one[] = {1, 2};
    const float* src[] = {one, one};
    b.append(src, 2);
    // Zeroes go in at the front, ahead of what is queued, and remove() takes from the front too.
    // Removing 4 of 0, 0, 0, 1, 2 therefore leaves 2.
    b.insertZeroes(3);
    EXPECT_EQ(b.channel(0), (std::vector<float>{0, 0, 0, 1, 2}));
    b.remove(4);
    EXPECT_EQ(b.channel(1), (std::vector<float>{2}));
    // Asking for more than is queued empties the buffer; 10 is requested while one frame is left.
    b.remove(10);
    EXPECT_EQ(b.size(), 0u);
    b.fillPointers(four, 0);
    EXPECT_EQ(four[2], nullptr);
    EXPECT_EQ(four[3], nullptr);

    AudioBuffer six(6, 4);
    const std::array<const float*, 4> in4{one, one, one, one};
    six.append(in4, 2);
    EXPECT_EQ(six.channel(3).size(), 2u);
    EXPECT_EQ(six.channel(4).size(), 0u) << "the four-pointer append touches four channels";
}

TEST(ResamplerInOut, DoesNothingUntilBothRatesAreSet) {
    ResamplerInOut b(0, 2);
    // 7 is a marker: finding it again after process() shows that the output was neither written
    // nor silenced.
    std::vector<float> l(32, 7.0f);
    TAudioOutputs outs{l.data(), l.data()};
    bool called = false;
    std::vector<SMidiEvent> in, out;
    b.process({}, outs, in, out, 32, [&](auto&&...) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(l[5], 7.0f);
}

TEST(ResamplerInOut, EqualRatesHandTheCallersBuffersThrough) {
    LogCapture quiet;
    ResamplerInOut b(0, 2);
    b.setSamplerates(44100.0f, 44100.0f);
    EXPECT_EQ(b.getMidiLatency(), 0u);
    std::vector<float> l(32);
    TAudioOutputs outs{l.data(), l.data()};
    std::vector<SMidiEvent> in{SMidiEvent(MidiEventSource::Host, 0x90)}, out;
    const std::vector<SMidiEvent>* seenIn = nullptr;
    b.process({}, outs, in, out, 32,
              [&](const TAudioInputs&, const TAudioOutputs& o, size_t n, const std::vector<SMidiEvent>& mi,
                  std::vector<SMidiEvent>& mo) {
                  EXPECT_EQ(o[0], l.data());
                  EXPECT_EQ(n, 32u);
                  // The addresses are kept to prove identity: the device sees the caller's own
                  // event vectors and not copies with equal content.
                  seenIn = &mi;
                  EXPECT_EQ(&mo, &out);
              });
    EXPECT_EQ(seenIn, &in);
}

TEST(ResamplerInOut, MidiOffsetsAreScaledAndClampedIntoTheFirstDeviceBlock) {
    LogCapture quiet;
    ResamplerInOut b(0, 1);
    b.setSamplerates(48000.0f, 32000.0f);
    std::vector<float> l(64);
    TAudioOutputs outs{l.data()};
    SMidiEvent e(MidiEventSource::Host, 0x90);
    // 100 host frames become 100 * 32000 / 48000 = 66 device frames, rounded down. The offset lies
    // beyond the 64-frame host block, so the device block is likely too short for it and the event
    // moves to that block's last frame.
    e.offset = 100;
    std::vector<SMidiEvent> in{e}, out;
    std::vector<std::pair<size_t, uint32_t>> seen;  // device block size, event offset
    b.process({}, outs, in, out, 64,
              [&](const TAudioInputs&, const TAudioOutputs& o, size_t n, const std::vector<SMidiEvent>& mi,
                  std::vector<SMidiEvent>&) {
                  std::fill(o[0], o[0] + n, 0.0f);
                  for (const auto& m : mi) seen.emplace_back(n, m.offset);
              });
    // The event must arrive exactly once, however many device blocks the call needs.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, std::min<uint32_t>(66, static_cast<uint32_t>(seen[0].first) - 1));

    std::vector<SMidiEvent> scaled;
    ResamplerInOut::scaleMidiEvents(scaled, in, 32000.0f / 48000.0f);
    EXPECT_EQ(scaled[0].offset, 66u);
    // The helpers replace the content of the target vector: the 66 from scaling is gone here, and
    // extraction then leaves the vector empty because 100 lies outside the range up to 99.
    ResamplerInOut::clampMidiEvents(scaled, in, 0, 39);
    EXPECT_EQ(scaled[0].offset, 39u);
    ResamplerInOut::extractMidiEvents(scaled, in, 0, 99);
    EXPECT_TRUE(scaled.empty());
}

// The latency the bridge reports is where an impulse really comes out.
TEST(ResamplerInOut, ReportedLatencyMatchesAnImpulse) {
    LogCapture quiet;
    for (auto mode : {Resampler::Mode::Libresample, Resampler::Mode::Hq, Resampler::Mode::Lofi}) {
        for (float device : {32000.0f, 44100.0f, 96000.0f}) {
            ResamplerInOut b(1, 1);
            b.setResamplerMode(mode);
            b.setSamplerates(48000.0f, device);
            std::vector<float> all, in(128), out(128);
            for (int blk = 0; blk < 30; ++blk) {
                std::fill(in.begin(), in.end(), 0.0f);
                // The impulse sits at host frame 10 * 128 + 17 = 1297. By then the streams have
                // been running for a while, and 2543 of the 3840 frames remain for it to come out.
                if (blk == 10) in[17] = 1.0f;
                TAudioInputs ins{in.data()};
                TAudioOutputs outs{out.data()};
                std::vector<SMidiEvent> mi, mo;
                b.process(ins, outs, mi, mo, 128,
                          [](const TAudioInputs& i, const TAudioOutputs& o, size_t n, const std::vector<SMidiEvent>&,
                             std::vector<SMidiEvent>&) { std::copy(i[0], i[0] + n, o[0]); });
                all.insert(all.end(), out.begin(), out.end());
            }
            const double delay = double(peakIndex(all)) - (10 * 128 + 17);
            // The device copies input to output, so the impulse passes through both conversions.
            // The MIDI latency covers the way from device to output, and the surplus adds what the
            // audio input costs on top.
            EXPECT_NEAR(delay, double(b.getMidiLatency() + b.getInputLatencySurplus()), 1.5)
                << int(mode) << " device " << device;
        }
    }
}

TEST(ResamplerInOut, SwitchingToAPreparedRateSwapsStreams) {
    LogCapture quiet;
    ResamplerInOut b(0, 2);
    b.prepareDeviceSamplerates({32000.0f, 44100.0f});
    b.setSamplerates(48000.0f, 44100.0f);
    // Two rates were prepared, but the active 44100 is not listed as an alternative, which leaves
    // one entry.
    ASSERT_EQ(b.alternatives().size(), 1u);
    // The value is read before the switch because afterwards entry 0 stands for the other rate.
    // Finding the same latency on the active stream shows that the prepared one took over.
    const uint32_t at32 = b.alternatives()[0]->getMidiLatency();
    EXPECT_EQ(b.alternatives()[0]->getDeviceSamplerate(), 32000.0f);
    b.setDeviceSamplerate(32000.0f);
    EXPECT_EQ(b.getDeviceSamplerate(), 32000.0f);
    EXPECT_EQ(b.getMidiLatency(), at32);
    ASSERT_EQ(b.alternatives().size(), 1u);
    EXPECT_EQ(b.alternatives()[0]->getDeviceSamplerate(), 44100.0f) << "the alternative now holds the old rate";
}

TEST(ResamplerInOut, MeasuresAndLogsOnlyWhenRatesDiffer) {
    LogCapture log;
    ResamplerInOut same(0, 2);
    same.setSamplerates(44100.0f, 44100.0f);
    EXPECT_TRUE(log.lines.empty()) << "equal rates measure and log nothing";
    ResamplerInOut b(1, 2);
    b.setSamplerates(48000.0f, 44100.0f);
    // Both the measurement name and the latency sentence must be in this single line. The sentence
    // is built from the getters, so the log has to agree with what the bridge reports.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("measureLatencies@"), std::string::npos);
    EXPECT_GT(b.getMidiLatency(), 0u);
    const std::string sentence = "Resampler latency " + std::to_string(b.getMidiLatency()) +
                                 " samples MIDI to output, input " + std::to_string(b.getInputLatencySurplus()) +
                                 " samples more";
    EXPECT_NE(log.lines[0].find(sentence), std::string::npos) << log.lines[0];
}
