// The Virus set-ups with a second ESAI, running test firmware written here
// (tests/emulation/dsp56300/asm/virus_ti_fw.asm): the Snow's outputs, the
// TI's two DSPs passing control words to each other through their links
// (DSP B first receiving the 512 zero pairs queued ahead), the host input's
// way into each DSP, the ESAI_1 stream's alignment to its marker, the links'
// overflow and stop, the removal of the note hand-over, and the integer
// audio path nulled against the float path.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>

#include "virusLib/device.h"
#include "virusLib/dspMulti.h"
#include "quiet_logs.hpp"
#include "virus_rom.hpp"
#include "watchdog.hpp"

using namespace virusLib;

namespace {

// The firmware loaded from address 0 with nothing to stream, started at its reset vector.
void load(DspSingle& d) {
    const auto words = dsptest::programWords("virus_ti_fw");
    ROMFile::BootRom boot;
    boot.data.assign(words.rbegin()->first + 1, 0);
    for (const auto& [a, w] : words) boot.data[a] = w;
    boot.size = uint32_t(boot.data.size());
    d.boot(boot, {});
}

// The firmware `program` so, with the words from x:$20 set before the DSP runs.
void load(DspSingle& d, const char* program, std::initializer_list<uint32_t> x20) {
    const auto words = dsptest::programWords(program);
    ROMFile::BootRom boot;
    boot.data.assign(words.rbegin()->first + 1, 0);
    for (const auto& [a, w] : words) boot.data[a] = w;
    boot.size = uint32_t(boot.data.size());
    d.boot(boot, {});
    uint32_t at = 0x20;
    for (const uint32_t w : x20) d.memory().set(dsp56k::MemArea_X, at++, w);
}

// Waits (a bounded while) until the firmware has switched its interfaces on.
bool started(DspSingle& d) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!d.audio().hasEnabledTransmitters() || !d.esai1().hasEnabledReceivers()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct Block {
    std::vector<std::vector<float>> out = std::vector<std::vector<float>>(12);
    synthLib::TAudioOutputs ptrs{};
    explicit Block(size_t n, float fill = 0.0f) {
        for (size_t k = 0; k < 12; ++k) {
            out[k].assign(n, fill);
            ptrs[k] = out[k].data();
        }
    }
};

float word(uint32_t w) { return float(int32_t(w << 8) >> 8) / 8388608.0f; }

TEST(VirusSnow, MainAndSecondInterfaceReachTheirOutputs) {
    virustest::QuietLogs quiet;
    DspSingleSnow snow;
    load(snow);
    snow.startDSPThread();
    ASSERT_TRUE(started(snow));
    const size_t n = 2048;
    std::vector<float> l(n, 0.25f), r(n, 0.5f);
    synthLib::TAudioInputs in{l.data(), r.data(), nullptr, nullptr};
    Block b(n, 7.0f);
    snow.processAudio(in, b.ptrs, n, 0, {});
    auto has = [&](size_t k, float v) {
        return std::count_if(b.out[k].begin() + n / 2, b.out[k].end(), [&](float s) { return std::fabs(s - v) < 1e-6f; });
    };
    // The main ESAI's transmitter 0 echoes the input of its slot: left 0.25, right 0.5.
    EXPECT_GT(has(0, 0.25f) + has(0, 0.5f), long(n / 2 - 8));
    EXPECT_GT(has(1, 0.25f) + has(1, 0.5f), long(n / 2 - 8));
    // ESAI_1's transmitter 2 sends the main input too (its three-slot
    // frames come at two thirds of the main rate: the rest is silence).
    EXPECT_GT(has(2, 0.25f) + has(2, 0.5f) + has(3, 0.25f) + has(3, 0.5f), long(n / 4));
    EXPECT_EQ(has(2, 7.0f) + has(3, 7.0f), 0) << "every frame written";
    for (size_t k = 8; k < 12; ++k) EXPECT_EQ(has(k, 7.0f), long(n - n / 2)) << "output " << k << " is not the Snow's";
    snow.stopDSPThread();
}

// A Snow firmware that turns ESAI_1's receiver on only some thousand frames
// into its run, partway through a block, hears the host's input on it as
// one that listens from the start does: exactly the latency later than
// without, the machine never waiting on the DSP for good (the watchdog ends
// the program with a message if it does). The firmware sends what ESAI_1
// receives out of its main interface.
TEST(VirusSnow, AFirmwareListeningLateOnEsai1GetsItsInputTheLatencyLater) {
    virustest::QuietLogs quiet;
    // Frames from the host frame that carries an impulse to the first output
    // frame that carries it; -1 when it never comes, -2 when the firmware
    // does not start.
    const auto onset = [](uint32_t delay, uint32_t latency, size_t block) {
        int64_t found = -2;
        virustest::withWatchdog("Snow listening on ESAI_1 after " + std::to_string(delay) + " at latency " +
                                    std::to_string(latency) + ", blocks of " + std::to_string(block),
                                [&] {
                                    DspSingleSnow snow;
                                    configureTIFamilyClock(snow, 48000.0f, false);
                                    load(snow, "virus_ti_fw_e1_late", {delay, 0, 0x200});  // two slots a frame
                                    snow.startDSPThread();
                                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                                    while (!snow.audio().hasEnabledTransmitters() &&
                                           std::chrono::steady_clock::now() < until)
                                        std::this_thread::yield();
                                    if (!snow.audio().hasEnabledTransmitters()) return;
                                    found = -1;
                                    std::vector<float> l(block), r(block);
                                    synthLib::TAudioInputs in{l.data(), r.data(), nullptr, nullptr};
                                    // well after the late receiver is on
                                    const size_t impulseAt = 40000 / block * block + block / 3;
                                    const size_t total = impulseAt + latency + 4096;
                                    for (size_t done = 0; done < total && found < 0; done += block) {
                                        std::fill(l.begin(), l.end(), 0.0f);
                                        std::fill(r.begin(), r.end(), 0.0f);
                                        if (impulseAt >= done && impulseAt < done + block)
                                            l[impulseAt - done] = r[impulseAt - done] = 0.5f;
                                        Block b(block);
                                        snow.processAudio(in, b.ptrs, block, latency, {});
                                        for (size_t i = 0; i < block && found < 0; ++i)
                                            if (done + i >= impulseAt &&
                                                (std::fabs(b.out[0][i]) > 0.25f || std::fabs(b.out[1][i]) > 0.25f))
                                                found = int64_t(done + i) - int64_t(impulseAt);
                                    }
                                    EXPECT_TRUE(snow.esai1().hasEnabledReceivers()) << "the late receiver came on";
                                    snow.stopDSPThread();
                                });
        return found;
    };
    const int64_t without = onset(0, 0, 512);
    ASSERT_GE(without, 0) << "the firmware listening from the start hears its input";
    struct Case {
        uint32_t latency;
        size_t block;
    };
    for (const Case c : {Case{0, 512}, Case{1, 333}, Case{64, 512}, Case{600, 512}, Case{37, 64}, Case{5000, 1021},
                         Case{256, 4096}}) {
        SCOPED_TRACE("latency " + std::to_string(c.latency) + ", blocks of " + std::to_string(c.block));
        EXPECT_EQ(onset(0, c.latency, c.block), without + int64_t(c.latency)) << "listening from the start";
        EXPECT_EQ(onset(2 * 5000, c.latency, c.block), without + int64_t(c.latency)) << "listening late";
    }
}

// A Snow firmware whose ESAI_1 runs three slots a frame against the main
// interface's two takes two ESAI_1 frames where the host gives three, on
// and on, whether its receiver listens or not: the input the DSP cannot take
// is dropped, and the audio keeps moving (the watchdog ends the program with
// a message if it does not).
TEST(VirusSnow, AnEsai1SlowerThanItsInputKeepsTheAudioMoving) {
    virustest::QuietLogs quiet;
    // (the firmware compares the slots sent with the delay as signed
    // numbers: $7FFFFF is never reached)
    for (const uint32_t delay : {0u, 0x7FFFFFu}) {
        size_t played = 0;
        virustest::withWatchdog("Snow with a slower ESAI_1, listening after " + std::to_string(delay), [&] {
            DspSingleSnow snow;
            configureTIFamilyClock(snow, 48000.0f, false);
            load(snow, "virus_ti_fw_e1_late", {delay, 0, 0x400});  // three slots a frame
            snow.startDSPThread();
            while (!snow.audio().hasEnabledTransmitters()) std::this_thread::yield();
            const size_t n = 4096;
            std::vector<float> l(n, 0.1f), r(n, 0.2f);
            synthLib::TAudioInputs in{l.data(), r.data(), nullptr, nullptr};
            while (played < 160000) {
                Block b(n);
                snow.processAudio(in, b.ptrs, n, 64, {});
                played += n;
            }
            EXPECT_EQ(snow.esai1().hasEnabledReceivers(), delay == 0) << "listening after " << delay;
            snow.stopDSPThread();
        });
        EXPECT_GE(played, 160000u);
    }
}

// The TI's two DSPs, each turning ESAI_1's receiver on at once or only some
// thousand frames into its run, partway through a block: no latency or
// block length holds them and the audio thread on each other (the watchdog
// ends the program with a message if they do), and every block comes back.
TEST(VirusTI, FirmwaresListeningLateOnEsai1KeepTheAudioMoving) {
    virustest::QuietLogs quiet;
    struct Case {
        uint32_t delayA, delayB, latency;
        size_t block;
    };
    for (const Case c : {Case{0, 0, 0, 512}, Case{2 * 5000, 0, 0, 512}, Case{0, 2 * 5000, 64, 333},
                         Case{2 * 5000, 2 * 7000, 1, 1021}, Case{2 * 5000, 2 * 5000, 600, 64},
                         Case{2 * 3000, 2 * 9000, 5000, 4096}}) {
        const std::string what = "TI listening on ESAI_1 after " + std::to_string(c.delayA) + " and " +
                                 std::to_string(c.delayB) + " at latency " + std::to_string(c.latency) +
                                 ", blocks of " + std::to_string(c.block);
        SCOPED_TRACE(what);
        size_t played = 0;
        bool listening = false;
        virustest::withWatchdog(what, [&] {
            DspMultiTI ti;
            DspSingle* dsps[] = {&ti, &ti.getDspB()};
            for (size_t k = 0; k < 2; ++k) {
                configureTIFamilyClock(*dsps[k], 48000.0f, true);
                load(*dsps[k], "virus_ti_fw_e1_late", {k == 0 ? c.delayA : c.delayB, 0, 0x400});  // three slots
            }
            for (DspSingle* d : dsps) d->startDSPThread();
            // Played once both firmwares run their transmitters, as the
            // device plays a booting firmware only in short blocks.
            for (DspSingle* d : dsps)
                while (!d->audio().hasEnabledTransmitters() || !d->esai1().hasEnabledTransmitters())
                    std::this_thread::yield();
            std::vector<float> l(c.block, 0.1f), r(c.block, 0.2f);
            synthLib::TAudioInputs in{l.data(), r.data(), nullptr, nullptr};
            while (played < 30000) {
                Block b(c.block);
                ti.processAudio(in, b.ptrs, c.block, c.latency, {});
                played += c.block;
            }
            listening = ti.esai1().hasEnabledReceivers() && ti.getDspB().esai1().hasEnabledReceivers();
            ti.stopDSPThread();
        });
        EXPECT_GE(played, 30000u);
        EXPECT_TRUE(listening) << "both late receivers came on";
    }
}

// A Snow or TI firmware that turns its main interface's receivers on only
// some thousand frames into its run, partway through a block, after running
// ahead of the host with its transmitters alone, booted by the machine as
// any operating system: the host's input comes out exactly as late as from
// the firmware that listens from the start, the latency later than without.
// On the TI DSP B hears the host's input on its main interface (outputs
// 6/7). The machine runs under the watchdog.
TEST(VirusTIFamily, AFirmwareListeningLateOnItsMainInterfaceGetsItsInputTheLatencyLater) {
    struct Model {
        DeviceModel model;
        const char* file;
    };
    struct Case {
        uint32_t latency;
        size_t block;
    };
    for (const Model m : {Model{DeviceModel::Snow, "vti_snow.bin"}, Model{DeviceModel::TI, "vti.bin"}}) {
        const auto listen = virustest::tiInstaller(0, m.file, "virus_fw_ti_listen");
        const auto late = virustest::tiInstaller(0, m.file, "virus_fw_ti_listen_late");
        // Frames from the host frame that carries an impulse to the first
        // output frame that carries it; -1 when it never comes.
        const auto onset = [&](const std::vector<uint8_t>& rom, uint32_t latency, size_t block) {
            int64_t found = -1;
            const std::string what = std::string(m.file) + " at latency " + std::to_string(latency) + ", blocks of " +
                                     std::to_string(block);
            virustest::withWatchdog(what, [&] {
                virustest::QuietLogs quiet;
                synthLib::DeviceCreateParams p;
                p.romData = rom;
                p.romName = "ti.bin";
                p.customData0 = uint64_t(m.model);
                p.hostSamplerate = 48000.0f;
                Device d(p);
                d.setExtraLatencySamples(latency);
                std::vector<float> in(block, 0.0f);
                Block b(block);
                std::vector<synthLib::SMidiEvent> none, got;
                // Well after the late receivers are on.
                const size_t impulseAt = 40000 / block * block + block / 3;
                const size_t total = impulseAt + latency + 4096;
                for (size_t done = 0; done < total && found < 0; done += block) {
                    std::fill(in.begin(), in.end(), 0.0f);
                    if (impulseAt >= done && impulseAt < done + block) in[impulseAt - done] = 0.5f;
                    d.process({in.data(), in.data(), nullptr, nullptr}, b.ptrs, block, none, got);
                    got.clear();
                    for (size_t i = 0; i < block && found < 0; ++i)
                        for (size_t k = 0; k < 12 && found < 0; ++k)
                            if (done + i >= impulseAt && std::fabs(b.out[k][i]) > 0.25f)
                                found = int64_t(done + i) - int64_t(impulseAt);
                }
                EXPECT_TRUE(d.dsp().audio().hasEnabledReceivers()) << what << ": the late receivers came on";
            });
            return found;
        };
        SCOPED_TRACE(m.file);
        const int64_t without = onset(listen, 0, 512);
        ASSERT_GE(without, 0) << "the listening firmware's input came out";
        for (const Case c : {Case{0, 512}, Case{1, 333}, Case{64, 512}, Case{600, 512}, Case{5000, 512},
                             Case{37, 64}, Case{256, 4096}, Case{1500, 1021}}) {
            SCOPED_TRACE("latency " + std::to_string(c.latency) + ", blocks of " + std::to_string(c.block));
            EXPECT_EQ(onset(late, c.latency, c.block), without + int64_t(c.latency));
        }
    }
}

// The TI handed long blocks from its start, before its firmwares have set
// their interfaces up (each counts a while first): no block length the
// machine accepts and no latency holds the DSPs and the audio thread on
// each other (the watchdog ends the program with a message if they do),
// and every block comes back, the firmwares' transmitters and receivers on.
TEST(VirusTI, LongBlocksBeforeTheFirmwaresSendKeepTheAudioMoving) {
    virustest::QuietLogs quiet;
    struct Case {
        uint32_t startDelay, latency;
        size_t block;
    };
    for (const Case c : {Case{20000, 0, 4096}, Case{0, 600, 4096}, Case{20000, 600, 4096}, Case{20000, 600, 8192},
                         Case{200000, 5000, 8192}, Case{20000, 8192, 8192}, Case{20000, 64, 1021}}) {
        const std::string what = "TI counting " + std::to_string(c.startDelay) + " before it sends, at latency " +
                                 std::to_string(c.latency) + ", blocks of " + std::to_string(c.block);
        SCOPED_TRACE(what);
        size_t played = 0;
        bool on = true;
        virustest::withWatchdog(what, [&] {
            DspMultiTI ti;
            DspSingle* dsps[] = {&ti, &ti.getDspB()};
            for (DspSingle* d : dsps) {
                configureTIFamilyClock(*d, 48000.0f, true);
                load(*d, "virus_ti_fw_e1_late", {0, 0, 0x400, c.startDelay});  // three slots, ESAI_1 listening
            }
            for (DspSingle* d : dsps) d->startDSPThread();
            std::vector<float> l(c.block, 0.1f), r(c.block, 0.2f);
            synthLib::TAudioInputs in{l.data(), r.data(), nullptr, nullptr};
            while (played < 3 * 8192) {
                Block b(c.block);
                ti.processAudio(in, b.ptrs, c.block, c.latency, {});
                played += c.block;
            }
            for (DspSingle* d : dsps)
                on = on && d->audio().hasEnabledTransmitters() && d->audio().hasEnabledReceivers() &&
                     d->esai1().hasEnabledTransmitters() && d->esai1().hasEnabledReceivers();
            ti.stopDSPThread();
        });
        EXPECT_GE(played, 3u * 8192u);
        EXPECT_TRUE(on) << "the firmwares set their interfaces up";
    }
}

// DSP A sends its count of main slots to DSP B as control words, and B
// sends what it receives of them out of its main interface (outputs 6/7).
// A DSP B that turns ESAI_1's receiver on only some thousand frames into
// its run hears A's current words then, as one listening from the start
// does, not the words A sent while B did not listen (the link between them
// holding a ring's worth of them, each frame B reads taking the next),
// exactly, however far B ran ahead of A while it did not listen (a frame
// passing before A sent its word drops that word when it comes).
TEST(VirusTI, ADspListeningLateOnEsai1GetsTheOtherDspsCurrentControlWords) {
    virustest::QuietLogs quiet;
    // The control word B sends out with the last frame of `frames`, and A's
    // main slots sent by then (read while A runs on: a little more).
    const auto heard = [](uint32_t delayB) {
        std::pair<int64_t, int64_t> got{-1, -1};
        virustest::withWatchdog("TI with DSP B listening on ESAI_1 after " + std::to_string(delayB), [&] {
            DspMultiTI ti;
            DspSingle* dsps[] = {&ti, &ti.getDspB()};
            for (size_t k = 0; k < 2; ++k) {
                configureTIFamilyClock(*dsps[k], 48000.0f, true);
                load(*dsps[k], "virus_ti_fw_e1_late", {k == 0 ? 0u : delayB, 0, 0x400});  // three slots
            }
            for (DspSingle* d : dsps) d->startDSPThread();
            for (DspSingle* d : dsps)
                while (!d->audio().hasEnabledTransmitters() || !d->esai1().hasEnabledTransmitters())
                    std::this_thread::yield();
            const size_t n = 512;
            std::vector<int32_t> z(n, 0);
            TAudioInputsInt in{z.data(), z.data(), nullptr, nullptr};
            std::vector<std::vector<int32_t>> out(12, std::vector<int32_t>(n, 0));
            TAudioOutputsInt o{};
            for (size_t k = 0; k < 12; ++k) o[k] = out[k].data();
            for (size_t played = 0; played < 40000; played += n) ti.processAudio(in, o, n, 0, {});
            got = {int64_t(out[6][n - 1]), int64_t(ti.memory().get(dsp56k::MemArea_X, 0x21))};
            EXPECT_TRUE(ti.getDspB().esai1().hasEnabledReceivers()) << "B's late receiver came on";
            ti.stopDSPThread();
        });
        return got;
    };
    const auto [fromStart, sentByThen] = heard(0);
    ASSERT_GT(fromStart, 0) << "B hears A's words";
    // (B reads them the 512 words queued ahead later, and A runs a little ahead)
    EXPECT_LT(sentByThen - fromStart, 2048) << "A's words reach B a few hundred frames after A sent them";
    for (const uint32_t delay : {2u * 5000u, 2u * 9000u}) {
        const auto [late, sent] = heard(delay);
        EXPECT_EQ(late, fromStart)
            << "listening after " << delay << ": B hears " << late << ", from the start " << fromStart
            << "; A had sent " << sent;
    }
}

// Frames passing a receiver that is off drop the pair each would have read,
// also those whose pair comes after them: the reader then takes the pair
// of its own next frame.
TEST(VirusTI, AControlLinkDropsThePairsOfFramesThatPassedBeforeTheyCame) {
    DspMultiTI::ControlLink link;
    link.push({1, 1});
    link.dropOldest();  // frame 1, its pair queued
    link.dropOldest();  // frames 2 and 3, theirs not sent yet
    link.dropOldest();
    EXPECT_TRUE(link.empty());
    link.push({2, 2});
    link.push({3, 3});
    EXPECT_TRUE(link.empty()) << "the pairs of frames passed are not queued";
    link.push({4, 4});
    link.flush();
    EXPECT_EQ(link.pop(), DspMultiTI::Pair(4, 4)) << "frame 4 reads its own pair";
    EXPECT_TRUE(link.empty());
}

TEST(VirusTI, TheDspsPassControlWordsAndTheHostInputReachesBoth) {
    virustest::QuietLogs quiet;
    DspMultiTI ti;
    for (DspSingle* d : {static_cast<DspSingle*>(&ti), &ti.getDspB()}) {
        configureTIFamilyClock(*d, 48000.0f, true);
        load(*d);
    }
    ti.startDSPThread();
    ti.getDspB().startDSPThread();
    ASSERT_TRUE(started(ti));
    ASSERT_TRUE(started(ti.getDspB()));

    // An impulse on each input at frame 300, left and right on their own blocks.
    const size_t n = 1024;
    std::vector<float> l(n, 0.0f), r(n, 0.0f);
    l[300] = 0.25f;
    r[300] = 0.5f;
    synthLib::TAudioInputs in{l.data(), r.data(), nullptr, nullptr};
    Block b(n, 7.0f);
    ti.processAudio(in, b.ptrs, n, 0, {});

    // DSP B's transmitter 2 (outputs 6/7) carries DSP A's control words: the
    // 512 zero pairs first (two a host frame), then A's rising counter.
    const auto& fromA = b.out[6];
    const size_t firstWord = size_t(std::find_if(fromA.begin(), fromA.end(), [](float s) { return s != 0.0f; }) - fromA.begin());
    EXPECT_GE(firstWord, 250u) << "the zero pairs come first";
    EXPECT_LT(firstWord, 300u);
    EXPECT_GT(fromA[n - 1], fromA[n - 100]) << "a rising counter";
    // DSP A's transmitter 2 (outputs 0/1) carries DSP B's, with no head start.
    const auto& fromB = b.out[0];
    const size_t firstB = size_t(std::find_if(fromB.begin(), fromB.end(), [](float s) { return s != 0.0f; }) - fromB.begin());
    EXPECT_LT(firstB, 40u);

    // DSP A hears the host input on ESAI_1, B on its main ESAI (transmitter 3,
    // outputs 2/3 and 8/9), input 0 one sample after input 1.
    auto at = [&](size_t left, float v) {
        for (size_t i = 0; i < n; ++i)
            for (size_t s = 0; s < 2; ++s)
                if (std::fabs(b.out[left + s][i] - v) < 1e-6f) return long(2 * i + s);
        return -1L;
    };
    EXPECT_GT(at(2, 0.25f), 0) << "DSP A hears input 0";
    EXPECT_GT(at(2, 0.5f), 0) << "DSP A hears input 1";
    const long b0 = at(8, 0.25f), b1 = at(8, 0.5f);
    ASSERT_GT(b0, 0);
    ASSERT_GT(b1, 0);
    EXPECT_EQ(b0 - b1, 1) << "slot by slot, input 0 comes one frame late onto slot 0";

    // Without a marker in the ESAI_1 streams nothing of them is mixed in.
    for (size_t k = 4; k < 6; ++k) EXPECT_TRUE(std::all_of(b.out[k].begin(), b.out[k].end(), [](float s) { return s == 0.0f; }));

    // The hand-over is patched on the DSP's own thread.
    EXPECT_TRUE(DspMultiTI::disableNoteHandover(ti));
    Block more(64);
    std::vector<float> z(64, 0.0f);
    synthLib::TAudioInputs zin{z.data(), z.data(), nullptr, nullptr};
    ti.processAudio(zin, more.ptrs, 64, 0, {});
    EXPECT_EQ(ti.memory().get(dsp56k::MemArea_P, 0x305), 0x0AE580u);
    EXPECT_FALSE(DspMultiTI::disableNoteHandover(ti)) << "found once";
    ti.stopDSPThread();
}

// The TI follows the host's extra latency up to 8192 frames (its second
// interfaces run at twice the rate, so their rings hold twice as many):
// an impulse on input 0, which DSP B echoes on its transmitter 3 (outputs
// 8/9), comes out that many frames later than without latency, and a
// latency above the largest counts as the largest.
TEST(VirusTI, AnImpulseComesOutTheExtraLatencyLater) {
    virustest::QuietLogs quiet;
    const auto play = [](uint32_t latency) {
        DspMultiTI ti;
        for (DspSingle* d : {static_cast<DspSingle*>(&ti), &ti.getDspB()}) {
            configureTIFamilyClock(*d, 48000.0f, true);
            load(*d);
        }
        ti.startDSPThread();
        ti.getDspB().startDSPThread();
        int64_t found = -2;
        if (started(ti) && started(ti.getDspB())) {
            const size_t n = 1024;
            std::vector<float> l(n, 0.0f), r(n, 0.0f);
            synthLib::TAudioInputs in{l.data(), r.data(), nullptr, nullptr};
            // the latency counters move a frame per host frame: well past them first
            const size_t before = (std::min<uint32_t>(latency, 8192) + 4096 + n - 1) / n * n;
            const size_t impulseAt = before + 300;
            const size_t total = impulseAt + std::min<uint32_t>(latency, 8192) + 2048;
            found = -1;
            for (size_t done = 0; done < total && found < 0; done += n) {
                std::fill(l.begin(), l.end(), 0.0f);
                if (impulseAt >= done && impulseAt < done + n) l[impulseAt - done] = 0.25f;
                Block b(n);
                ti.processAudio(in, b.ptrs, n, latency, {});
                for (size_t i = 0; i < n && found < 0; ++i)
                    if (std::fabs(b.out[8][i]) > 0.1f || std::fabs(b.out[9][i]) > 0.1f)
                        found = int64_t(done + i) - int64_t(impulseAt);
            }
        }
        ti.stopDSPThread();
        return found;
    };
    const auto onset = [&](uint32_t latency) {
        int64_t found = -2;
        virustest::withWatchdog("TI at latency " + std::to_string(latency), [&] { found = play(latency); });
        return found;
    };
    // A latency of 64 as the reference (without latency the DSP is paced
    // by its input alone, a frame further on): each latency, below it or
    // above, moves the impulse by the difference, frame for frame. How far
    // a DSP has run ahead is found from what it has sent when a piece
    // begins, which depends on the machine's load; that changes how many
    // input frames are queued at a time, never which frame carries the
    // host's input.
    const int64_t base = onset(64);
    ASSERT_GE(base, 0) << "the impulse passes through DSP B";
    for (const uint32_t latency : {1u, 2u, 3u, 5u, 8u, 63u, 65u, 257u, 600u, 5000u, 8192u, 20000u}) {
        const int64_t want = base + int64_t(std::min<uint32_t>(latency, 8192)) - 64, got = onset(latency);
        EXPECT_EQ(got, want) << "latency " << latency;
    }
}

TEST(VirusTI, Esai1StreamIsAlignedByItsMarker) {
    dsp56k::Peripherals56367 p;
    dsp56k::Esai& e = p.getEsai();
    // Two host frames of 36 words each: word k carries k + 1, the marker at
    // 11 + 36 (so the offset is 0), then the words the selections read.
    auto push = [&](uint32_t base, bool marker) {
        for (int f = 0; f < 2; ++f) {
            dsp56k::TxFrame t;
            t.slotCount = 3;
            for (uint32_t s = 0; s < 3; ++s)
                for (uint32_t k = 0; k < 6; ++k) t.slots[s][k] = base + uint32_t(f) * 18 + s * 6 + k;
            if (marker && f == 0) t.slots[1][5] = 0xEDC987;
            e.pushTx(t);
        }
    };
    const std::array<uint32_t, 6> sel{5, 23, 34, 16, 35, 17};
    DspMultiTI::Esai1Out out;
    Block b(2);
    push(0x100, false);
    push(0x200, false);
    out.processAudioOutput(e, 2, b.ptrs, 6, sel);
    EXPECT_EQ(out.offset(), -1);
    for (size_t k = 6; k < 12; ++k) EXPECT_EQ(b.out[k][0], 0.0f) << "nothing before the marker";

    Block c(2);
    push(0x300, true);
    push(0x400, false);
    out.processAudioOutput(e, 2, c.ptrs, 6, sel);
    EXPECT_EQ(out.offset(), 0) << "the marker 11 words into a host frame";
    // Host frame t reads word 36t + w of the buffer, whose first 36 words
    // are the previous block's last.
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_FLOAT_EQ(c.out[6 + k][0], word(0x200 + sel[k])) << "selection " << k;
        EXPECT_FLOAT_EQ(c.out[6 + k][1], word(0x300 + sel[k])) << "selection " << k;
    }
    // Kept in step: a marker 18 words off moves it by half a host frame, others are ignored.
    Block d(2);
    push(0x500, false);
    push(0x600, false);
    out.processAudioOutput(e, 2, d.ptrs, 6, sel);
    EXPECT_EQ(out.offset(), 0);
    EXPECT_FLOAT_EQ(d.out[6][0], word(0x400 + sel[0]));
}

TEST(VirusTI, ControlLinkDropsWhenFullAndReleasesOnStop) {
    std::vector<std::string> lines;
    Logging::setLogFunc([&](const std::string& s) { lines.push_back(s); });
    DspMultiTI::ControlLink link;
    for (uint32_t i = 0; i < 8193; ++i) link.push({i, i});
    link.push({1, 1});
    EXPECT_EQ(link.size(), 8192u);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("ESAI_1 control link overflow") != std::string::npos; }),
              1);
    EXPECT_EQ(link.pop(), DspMultiTI::Pair(0, 0));
    EXPECT_EQ(link.pop(), DspMultiTI::Pair(1, 1));
    Logging::setLogFunc({});

    // A reader waiting on an empty link: a flush with one word lets it go, the stop too.
    DspMultiTI::ControlLink empty;
    DspMultiTI::Pair got{9, 9};
    std::thread reader([&] { got = empty.pop(); });
    while (!empty.readerWaiting()) std::this_thread::yield();
    empty.push({5, 6});
    empty.flush();
    reader.join();
    EXPECT_EQ(got, DspMultiTI::Pair(5, 6));
    std::thread stopped([&] { got = empty.pop(); });
    while (!empty.readerWaiting()) std::this_thread::yield();
    empty.stop();
    stopped.join();
    EXPECT_EQ(got, DspMultiTI::Pair(0, 0));
}

TEST(VirusTI, HandOverNotFoundInATinyProgramMemory) {
    std::vector<std::string> lines;
    Logging::setLogFunc([&](const std::string& s) { lines.push_back(s); });
    DspSingle tiny(4, true);
    EXPECT_FALSE(DspMultiTI::disableNoteHandover(tiny));
    Logging::setLogFunc({});
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.rfind("disableNoteHandover@", 0) == 0 &&
                                       l.find(": Note handover not found in this OS, a busy DSP keeps handing notes "
                                              "to the other one") != std::string::npos;
                            }),
              1);
}


// The integer audio path against the float path, on each set-up with its
// interfaces filled and emptied here (no DSP thread): the same transmitted
// words go out through both paths and the same signal comes in, as floats
// on one machine and as 24-bit words quantised here by the documented rule
// (times 2^23, truncated toward zero) on the other. Both must null to the
// last of the 24 bits, with null host pointers standing in for the rest.
struct Rig {
    const char* name;
    std::function<std::unique_ptr<DspSingle>()> make;
    // The interfaces of a machine with how many frames each exchanges a host frame.
    std::function<std::vector<std::pair<dsp56k::Esai*, size_t>>(DspSingle&)> interfaces;
};

std::vector<std::pair<dsp56k::Esai*, size_t>> mainOnly(DspSingle& d) {
    return {{&static_cast<dsp56k::Esai&>(d.audio()), 1}};
}

const Rig rigs[] = {
    {"Virus B and C", [] { return std::make_unique<DspSingle>(0x40000); }, mainOnly},
    {"Snow", [] { return std::make_unique<DspSingleSnow>(); },
     [](DspSingle& d) {
         auto v = mainOnly(d);
         v.emplace_back(&d.esai1(), 1);
         return v;
     }},
    {"TI", [] { return std::make_unique<DspMultiTI>(); },
     [](DspSingle& d) {
         DspSingle& b = static_cast<DspMultiTI&>(d).getDspB();
         auto v = mainOnly(d);
         v.emplace_back(&d.esai1(), 2);
         v.emplace_back(&static_cast<dsp56k::Esai&>(b.audio()), 1);
         v.emplace_back(&b.esai1(), 2);
         return v;
     }},
};

int32_t quantise(double x) {
    const double s = std::clamp(std::trunc(x * 8388608.0), -8388608.0, 8388607.0);
    return int32_t(s) & 0xFFFFFF;
}

double fromWord(uint32_t w) { return double(int32_t(w << 8) >> 8) / 8388608.0; }

// The transmitted word of slot s, word k, of frame f on interface i: the
// extremes of 24 bits first, then a spread of others.
uint32_t txWord(size_t i, size_t f, size_t s, size_t k) {
    static const uint32_t edges[] = {0x000000, 0x000001, 0x7FFFFF, 0x800000, 0xFFFFFF, 0x400000, 0xC00000};
    const size_t n = ((i * 1000 + f) * 3 + s) * 6 + k;
    if (n < std::size(edges)) return edges[n];
    return uint32_t((n * 2654435761u) >> 4) & 0xFFFFFF;
}

// One block of `n` frames of type T through a machine; the outputs, and
// the words each interface received.
template <class T>
std::pair<std::vector<std::vector<T>>, std::vector<std::vector<uint32_t>>> exchange(const Rig& rig, size_t n,
                                                                                  const std::vector<float>& l,
                                                                                  const std::vector<float>& r) {
    auto d = rig.make();
    const auto ifs = rig.interfaces(*d);
    for (size_t i = 0; i < ifs.size(); ++i) {
        ifs[i].first->writeReceiveControlRegister(0x1);
        for (size_t f = 0; f < n * ifs[i].second; ++f) {
            dsp56k::TxFrame t;
            t.slotCount = 3;
            for (size_t s = 0; s < 3; ++s)
                for (size_t k = 0; k < 6; ++k) t.slots[s][k] = txWord(i, f, s, k);
            ifs[i].first->pushTx(t);
        }
    }
    std::vector<T> li(n), ri(n);
    for (size_t k = 0; k < n; ++k) {
        if constexpr (std::is_same_v<T, float>) {
            li[k] = l[k];
            ri[k] = r[k];
        } else {
            li[k] = quantise(l[k]);
            ri[k] = quantise(r[k]);
        }
    }
    std::vector<std::vector<T>> out(12, std::vector<T>(n, T{}));
    AudioOutputs<T> ptrs{};
    for (size_t k = 0; k < 12; k += 2) ptrs[k] = out[k].data();  // the odd ones left to the scratch
    d->processAudio(AudioInputs<T>{li.data(), ri.data(), nullptr, nullptr}, ptrs, n, 0, {});
    std::vector<std::vector<uint32_t>> received(ifs.size());
    for (size_t i = 0; i < ifs.size(); ++i)
        while (ifs[i].first->rxBacklog() > 0) {
            const dsp56k::RxFrame f = ifs[i].first->popRx();
            for (size_t s = 0; s < f.slotCount; ++s)
                for (size_t k = 0; k < 4; ++k) received[i].push_back(f.slots[s][k]);
        }
    return {out, received};
}

TEST(VirusIntegerPath, NullsAgainstTheFloatPathToTwentyFourBits) {
    virustest::QuietLogs quiet;
    const size_t n = 300;
    std::vector<float> l(n), r(n);
    for (size_t k = 0; k < n; ++k) {
        // Two sines of unrelated frequencies, the right one past full scale
        // so that the clamp is crossed too.
        l[k] = float(0.7 * std::sin(double(k) * 0.0731));
        r[k] = float(1.3 * std::sin(double(k) * 0.0213 + 1.0));
    }
    for (const Rig& rig : rigs) {
        SCOPED_TRACE(rig.name);
        const auto [fo, fr] = exchange<float>(rig, n, l, r);
        const auto [io, ir] = exchange<int32_t>(rig, n, l, r);
        double peak = 0.0, level = 0.0, residual = 0.0;
        size_t words = 0;
        for (size_t k = 0; k < 12; k += 2)
            for (size_t s = 0; s < n; ++s) {
                EXPECT_EQ(uint32_t(io[k][s]) >> 24, 0u) << "a word, not a sign-extended sample";
                const double d = double(fo[k][s]) - fromWord(uint32_t(io[k][s]) & 0xFFFFFF);
                peak = std::max(peak, std::fabs(d));
                level += double(fo[k][s]) * double(fo[k][s]);
                residual += d * d;
                words += io[k][s] != 0;
            }
        EXPECT_GT(words, n) << "the outputs carry words";
        EXPECT_GT(level, 1.0) << "and the float path carries them at their size";
        EXPECT_LT(peak, 1.0 / 16777216.0) << "null below one step of 24 bits";
        EXPECT_EQ(residual, 0.0);
        // What went in: the same words on every interface, the signal among them.
        ASSERT_EQ(fr.size(), ir.size());
        for (size_t i = 0; i < fr.size(); ++i) EXPECT_EQ(fr[i], ir[i]) << "interface " << i;
        std::vector<uint32_t> all;
        for (const auto& w : fr) all.insert(all.end(), w.begin(), w.end());
        for (const size_t at : {size_t(1), n / 3, n - 2})
            for (const float x : {l[at], r[at]})
                EXPECT_NE(std::find(all.begin(), all.end(), uint32_t(quantise(x))), all.end())
                    << "the input " << x << " reaches the DSP as its word";
    }
}

}  // namespace

// No host latency, small or odd, holds the DSPs of the TI or the Snow and
// the audio thread on each other, in blocks of odd lengths as well: every
// block comes back.
TEST(VirusTI, EveryLatencyAndBlockLengthKeepsTheAudioMoving) {
    virustest::QuietLogs quiet;
    const std::vector<size_t> blocks{1, 3, 64, 333, 1, 1021, 2048, 7};
    for (const bool twoDsps : {true, false})
        for (const uint32_t latency : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 63u, 64u, 65u, 255u, 256u, 257u}) {
            const std::string what = std::string(twoDsps ? "TI" : "Snow") + " at latency " + std::to_string(latency);
            SCOPED_TRACE(what);
            size_t played = 0, wanted = 0;
            virustest::withWatchdog(what, [&] {
                std::unique_ptr<DspSingle> d;
                std::vector<DspSingle*> dsps;
                if (twoDsps) {
                    auto ti = std::make_unique<DspMultiTI>();
                    dsps = {ti.get(), &ti->getDspB()};
                    d = std::move(ti);
                } else {
                    d = std::make_unique<DspSingleSnow>();
                    dsps = {d.get()};
                }
                for (DspSingle* x : dsps) {
                    configureTIFamilyClock(*x, 48000.0f, twoDsps);
                    load(*x);
                }
                for (DspSingle* x : dsps) x->startDSPThread();
                bool up = true;
                for (DspSingle* x : dsps) up = up && started(*x);
                if (up) {
                    std::vector<float> l(2048, 0.1f), r(2048, 0.2f);
                    synthLib::TAudioInputs in{l.data(), r.data(), nullptr, nullptr};
                    for (int round = 0; round < 3; ++round)
                        for (const size_t n : blocks) {
                            Block b(n);
                            d->processAudio(in, b.ptrs, n, latency, {});
                            played += n;
                        }
                }
                wanted = 3 * std::accumulate(blocks.begin(), blocks.end(), size_t{0});
                d->stopDSPThread();
            });
            EXPECT_EQ(played, wanted) << "the firmware started and every block came back";
        }
}
