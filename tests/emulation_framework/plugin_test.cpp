/*
 * Drives a Plugin around a FakeDevice and reads the result from two sides: the events the device
 * recorded and the samples left in the output buffers. Many tests go through Rig, where events are
 * queued with addMidiEvent() and block() then makes one render call that passes them to the
 * device. The received list grows from block to block, so tests clear it, count totals or look at
 * its tail. Sample positions are worked out for 120 bpm at 48 kHz, where a beat is 24000 samples.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fake_device.hpp"
#include "synthLib/plugin.hpp"

using namespace synthLib;

namespace {

// dev is declared before plugin because plugin is built with its address; this order also lets dev
// outlive it.
struct Rig {
    FakeDevice dev;
    Plugin plugin;
    std::vector<float> l, r;
    TAudioOutputs outs{};

    explicit Rig(float rate = 48000.0f, std::vector<float> deviceRates = {48000.0f})
        : dev(std::move(deviceRates)), plugin(&dev) {
        plugin.setHostSamplerate(rate, 0.0f);
        // Keeps clock ticks out of dev.received, so tests can count events and look at the last
        // ones.
        plugin.setMidiClockEnabled(false);
    }

    void block(size_t n, float bpm = 120.0f, double ppq = 0.0, bool playing = false, HostLoop loop = {}) {
        // assign() can move the storage when n grows, so the output pointers are set again in each
        // call. The previous block's samples are lost; a test that needs them copies them first.
        l.assign(n, 0.0f);
        r.assign(n, 0.0f);
        outs[0] = l.data();
        outs[1] = r.data();
        plugin.process({}, outs, n, bpm, ppq, playing, true, loop);
    }

    std::vector<SMidiEvent> midi() const {
        std::vector<SMidiEvent> v;
        for (const auto& x : dev.received)
            if (x.ev.kind == MidiEventKind::Midi) v.push_back(x.ev);
        return v;
    }
    std::vector<SMidiEvent> kinds(MidiEventKind k) const {
        std::vector<SMidiEvent> v;
        for (const auto& x : dev.received)
            if (x.ev.kind == k) v.push_back(x.ev);
        return v;
    }
};

SMidiEvent note(int key, uint32_t offset = 0) {
    SMidiEvent e(MidiEventSource::Host, M_NOTEON, key & 0x7f, 100);
    e.offset = offset;
    return e;
}

SMidiEvent fragment(std::vector<uint8_t> b) {
    SMidiEvent e(MidiEventSource::Host);
    e.sysex = std::move(b);
    return e;
}

}  // namespace

TEST(EmuPlugin, AFullRingMovesEventsEarlyAndDropsNone) {
    Rig rig;
    // The index is spread over two seven-bit values, 1024 becoming 8 and 0, so the check below can
    // rebuild it. No block runs between the writes, so the plugin has to keep all 1025 itself.
    for (int i = 0; i < 1025; ++i) {
        SMidiEvent e(MidiEventSource::Host, M_CONTROLCHANGE, i >> 7, i & 0x7f);
        rig.plugin.addMidiEvent(e);
    }
    rig.block(64);
    const auto got = rig.midi();
    ASSERT_EQ(got.size(), 1025u);
    for (int i = 0; i < 1025; ++i) ASSERT_EQ((got[i].data1 << 7) | got[i].data2, i) << "order kept";
}

TEST(EmuPlugin, WritersOnManyThreadsLoseNothingAndKeepTheirOrder) {
    Rig rig;
    constexpr int Writers = 4, PerWriter = 3000;
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < Writers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < PerWriter; ++i) {
                // channel = writer, value = sequence number
                SMidiEvent e(MidiEventSource::Host, static_cast<MidiStatusByte>(0xb0 | w), i >> 7, i & 0x7f);
                rig.plugin.addMidiEvent(e);
            }
            done.fetch_add(1);
        });
    while (done.load() < Writers) rig.block(32);
    for (auto& t : threads) t.join();
    // Collects events that were added while the last pass of the loop was already running. After
    // join() no writer is active, so nothing can arrive later.
    rig.block(32);
    // The number due next from each writer. Writers may interleave freely, but within one channel
    // the numbers have to run from 0 to 2999 without a gap.
    int next[Writers] = {};
    size_t total = 0;
    for (const auto& e : rig.midi()) {
        const int w = e.status & 0x0f;
        ASSERT_LT(w, Writers);
        ASSERT_EQ((e.data1 << 7) | e.data2, next[w]) << "writer " << w;
        ++next[w];
        ++total;
    }
    EXPECT_EQ(total, size_t(Writers) * PerWriter);
}

TEST(EmuPlugin, SysexFragmentsAreReassembled) {
    Rig rig;
    rig.plugin.addMidiEvent(fragment({0x10, 0x42, 0xf7}));  // nothing pending: dropped
    rig.plugin.addMidiEvent(fragment({0xf0, 0x41}));
    rig.plugin.addMidiEvent(fragment({0x10, 0x42}));
    // This block falls in the middle of the message: the collected F0 41 10 42 has to survive a
    // render call and still be completed by the next fragment.
    rig.block(32);
    EXPECT_TRUE(rig.midi().empty()) << "an unfinished message waits";
    rig.plugin.addMidiEvent(fragment({0x12, 0xf7}));
    rig.block(32);
    auto got = rig.midi();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sysex, (std::vector<uint8_t>{0xf0, 0x41, 0x10, 0x42, 0x12, 0xf7}));

    // A new start replaces an unfinished message.
    rig.dev.received.clear();
    rig.plugin.addMidiEvent(fragment({0xf0, 0x01}));
    rig.plugin.addMidiEvent(fragment({0xf0, 0x02}));
    rig.plugin.addMidiEvent(fragment({0x03, 0xf7}));
    rig.block(32);
    got = rig.midi();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sysex, (std::vector<uint8_t>{0xf0, 0x02, 0x03, 0xf7}));
}

TEST(EmuPlugin, TransportJumpsStartsAndStopsAreAnnounced) {
    Rig rig;
    rig.block(512, 120.0f, 0.0, true);
    // At 120 bpm 512 samples are 0.02133 beats; the 0.0213 given here is less than one sample
    // short and is tolerated. The first playing block of a new plugin did not count as a start
    // either.
    rig.block(512, 120.0f, 0.0213, true);
    EXPECT_EQ(rig.dev.discontinuities, 0) << "the position moved as expected";
    rig.block(512, 120.0f, 1.0, true);
    EXPECT_EQ(rig.dev.discontinuities, 1) << "a jump";
    rig.plugin.addMidiEvent(note(60));
    rig.block(512, 120.0f, 1.0213, false);
    EXPECT_EQ(rig.dev.discontinuities, 2) << "stop";
    // The notice comes first in the block, then the host transport, then the note.
    const auto& rec = rig.dev.received;
    ASSERT_GE(rec.size(), 3u);
    const size_t n = rec.size();
    EXPECT_EQ(rec[n - 3].ev.kind, MidiEventKind::TransportDiscontinuity);
    EXPECT_EQ(rec[n - 2].ev.kind, MidiEventKind::HostTransport);
    EXPECT_EQ(rec[n - 1].ev.status, 0x90);
    EXPECT_EQ(rec[n - 1].ev.transportGeneration, rig.plugin.getTransportGeneration())
        << "host events carry the new generation";
    rig.block(512, 120.0f, 1.0213, false);
    EXPECT_EQ(rig.dev.discontinuities, 2) << "stopped and still: nothing";
    rig.block(512, 120.0f, 1.0213, true);
    EXPECT_EQ(rig.dev.discontinuities, 3) << "start";
    EXPECT_EQ(rig.dev.hostTransports, 6) << "one host transport notice per block";
}

TEST(EmuPlugin, LoopWrapsLandAtTheLoopEnd) {
    Rig rig;
    HostLoop loop{true, 4.0, 8.0};
    // From 7.99 the loop end is 0.01 beats or 240 samples away, and the notice sits one sample
    // before it, at 239. Its position is therefore 4 - 1/24000 = 3.9999583, which puts sample 240
    // exactly on the loop start.
    rig.block(512, 120.0f, 7.99, true, loop);
    const auto jumps = rig.kinds(MidiEventKind::TransportDiscontinuity);
    const auto transports = rig.kinds(MidiEventKind::HostTransport);
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(jumps[0].offset, 239u);
    ASSERT_EQ(transports.size(), 2u);
    EXPECT_EQ(transports[1].offset, 239u);
    EXPECT_NEAR(transports[1].ppqPos, 3.9999583, 1e-6);
    // The next block starts where the loop went on: no jump.
    const double next = 4.0 + (512.0 - 240.0) / 24000.0;
    rig.block(512, 120.0f, next, true, loop);
    EXPECT_EQ(rig.kinds(MidiEventKind::TransportDiscontinuity).size(), 1u);

    // A stopped host at the same place does not run into the loop end, so it gets the one
    // transport notice of the block and no jump.
    Rig stopped;
    stopped.block(512, 120.0f, 7.99, false, loop);
    EXPECT_TRUE(stopped.kinds(MidiEventKind::TransportDiscontinuity).empty());
    EXPECT_EQ(stopped.kinds(MidiEventKind::HostTransport).size(), 1u);
}

TEST(EmuPlugin, StateCarriesAHeaderAndUnknownDataGoesToTheDevice) {
    Rig rig;
    rig.dev.stateByte = 77;
    std::vector<uint8_t> s;
    ASSERT_TRUE(rig.plugin.getState(s, StateType::Current));
    // Two header bytes stand before the device's own byte. Further down, data that starts with 2
    // is not recognised and reaches the device whole.
    EXPECT_EQ(s, (std::vector<uint8_t>{1, 1, 77}));
    rig.dev.stateByte = 0;
    rig.plugin.addMidiEvent(note(10));
    ASSERT_TRUE(rig.plugin.setState(s));
    EXPECT_EQ(rig.dev.stateByte, 77);
    rig.block(32);
    EXPECT_TRUE(rig.midi().empty()) << "queued MIDI is dropped with a new state";

    EXPECT_TRUE(rig.plugin.setState({2, 9, 9}));
    EXPECT_EQ(rig.dev.unknownCustom, (std::vector<uint8_t>{2, 9, 9}));
    EXPECT_FALSE(rig.plugin.setState({}));
}

TEST(EmuPlugin, InvalidDeviceRendersSilenceAndIsReportedOnce) {
    FakeDevice dev;
    int reports = 0;
    Plugin p(&dev, [&](Device* d) {
        EXPECT_EQ(d, &dev);
        ++reports;
    });
    p.setHostSamplerate(44100.0f, 0.0f);
    // The device turns invalid after a working setup. The buffers start at 5, so silence has to be
    // written and not merely left in place. The callback has three chances to fire and may use
    // only one.
    dev.valid = false;
    std::vector<float> l(64, 5.0f), r(64, 5.0f);
    TAudioOutputs outs{l.data(), r.data()};
    for (int i = 0; i < 3; ++i) p.process({}, outs, 64, 120.0f, 0.0, false, true, {});
    EXPECT_EQ(reports, 1);
    for (float v : l) ASSERT_EQ(v, 0.0f);
}

TEST(EmuPlugin, LatencyAddsBlocksDeviceAndConverter) {
    Rig same(44100.0f, {44100.0f});
    EXPECT_EQ(same.plugin.getLatencyMidiToOutput(), 0u) << "no block size yet";
    same.dev.internalLatency = 100;
    same.plugin.setBlockSize(256);
    EXPECT_EQ(same.plugin.getLatencyMidiToOutput(), 256u + 100u);
    EXPECT_EQ(same.dev.getExtraLatencySamples(), 256u);
    EXPECT_TRUE(same.plugin.setLatencyBlocks(2));
    EXPECT_FALSE(same.plugin.setLatencyBlocks(2));
    EXPECT_EQ(same.plugin.getLatencyMidiToOutput(), 512u + 100u);
    // Without a block size nothing is recomputed: the last figures stand.
    EXPECT_TRUE(same.plugin.setBlockSize(0));
    // The count is accepted and reported as a change, yet three blocks do not show in the figures,
    // which stay at two blocks of 256.
    EXPECT_TRUE(same.plugin.setLatencyBlocks(3));
    EXPECT_EQ(same.plugin.getLatencyMidiToOutput(), 512u + 100u);
    EXPECT_EQ(same.dev.getExtraLatencySamples(), 512u);

    Rig conv(48000.0f, {32000.0f});
    conv.plugin.setBlockSize(128);
    EXPECT_GT(conv.plugin.getLatencyMidiToOutput(), 128u) << "the converters add delay";
    // The device is told the extra latency in its own samples, rounded up: 32000 * 128 / 48000 =
    // 85.33 gives 86.
    EXPECT_EQ(conv.dev.getExtraLatencySamples(), static_cast<uint32_t>(std::ceil(32000.0 * 128 / 48000.0)));
}

TEST(EmuPlugin, NotesReachTheOutputAfterTheReportedLatency) {
    for (auto mode : {Resampler::Mode::Libresample, Resampler::Mode::Hq, Resampler::Mode::Lofi}) {
        Rig rig(48000.0f, {44100.0f});
        rig.plugin.setResamplerMode(mode);
        // This call and the next take the block delay out of the reported figure and leave device
        // and converters. The blocks rendered below are 256 long all the same.
        rig.plugin.setBlockSize(1);
        rig.plugin.setLatencyBlocks(0);
        const uint32_t reported = rig.plugin.getLatencyMidiToOutput();
        std::vector<float> all;
        for (int b = 0; b < 40; ++b) {
            if (b == 10) rig.plugin.addMidiEvent(note(60, 100));
            rig.block(256);
            all.insert(all.end(), rig.l.begin(), rig.l.end());
        }
        // The note is queued before block 10 at offset 100, thus at sample 2660; the distance from
        // there to the loudest sample is the measured latency.
        const double at = double(peakIndex(all)) - (10 * 256 + 100);
        EXPECT_NEAR(at, double(reported), 2.0) << "mode " << int(mode);
    }
}

TEST(EmuPlugin, ReplacingTheDeviceCarriesItsState) {
    auto* first = new FakeDevice({44100.0f});
    first->stateByte = 42;
    Plugin p(first);
    p.setHostSamplerate(48000.0f, 0.0f);
    auto* second = new FakeDevice({44100.0f});
    p.setDevice(second);  // deletes the first
    // A null device is ignored and the second one stays in place, as the checks below show.
    p.setDevice(nullptr);
    EXPECT_EQ(second->stateByte, 42);
    EXPECT_TRUE(p.isValid());
    std::vector<float> l(256), r(256);
    TAudioOutputs outs{l.data(), r.data()};
    p.addMidiEvent(note(60));
    p.process({}, outs, 256, 120.0f, 0.0, false, true, {});
    EXPECT_FALSE(second->received.empty()) << "the new device plays";
    delete second;  // the wrapper never deletes the device it holds
}

// A device that changes its own rate keeps sounding at the same pitch once the
// wrapper has followed it onto the prepared converters.
TEST(EmuPlugin, DeviceRateChangeKeepsThePitch) {
    LogCapture quiet;
    FakeDevice dev({44100.0f, 32000.0f}, 0, 2, true);
    Plugin p(&dev);
    p.setHostSamplerate(48000.0f, 0.0f);
    EXPECT_EQ(p.getDeviceSamplerate(), 44100.0f);
    dev.toneHz = 1000.0f;
    dev.toneLevel = 0.5f;
    std::vector<float> l(480), r(480), all;
    TAudioOutputs outs{l.data(), r.data()};
    auto run = [&](int blocks) {
        all.clear();
        for (int b = 0; b < blocks; ++b) {
            p.process({}, outs, 480, 120.0f, 0.0, false, true, {});
            p.applyPendingDeviceSamplerate();
            all.insert(all.end(), l.begin(), l.end());
        }
    };
    run(50);
    // Leaves out the first 4800 samples, 0.1 s, while the converters settle; 19200 remain.
    EXPECT_NEAR(zeroCrossingHz(all.data() + 4800, all.size() - 4800, 48000.0), 1000.0, 0.5);
    // Changes the rate without telling the plugin. Were the 32 kHz output still converted as 44.1
    // kHz, the tone would come out at 1000 * 44100 / 32000 = 1378 Hz.
    dev.setSamplerate(32000.0f);
    run(50);
    EXPECT_EQ(p.getDeviceSamplerate(), 32000.0f);
    EXPECT_NEAR(zeroCrossingHz(all.data() + 4800, all.size() - 4800, 48000.0), 1000.0, 0.5);
    EXPECT_NEAR(rms(all.data() + 4800, all.size() - 4800) * std::sqrt(2.0), 0.5, 0.01);
    EXPECT_FALSE(p.applyPendingDeviceSamplerate()) << "nothing left to apply";
    EXPECT_TRUE(p.setPreferredDeviceSamplerate(44100.0f));
    EXPECT_EQ(dev.getSamplerate(), 44100.0f);
}

TEST(EmuPlugin, AShortLoopWrapsSeveralTimesInOneBlock) {
    Rig rig;
    // A loop of 0.01 beats is 240 samples at 120 bpm and 48 kHz.
    HostLoop loop{true, 1.0, 1.01};
    rig.plugin.addMidiEvent(note(1, 300));
    // Starting halfway through the loop, the first wrap comes after 0.005 beats or 120 samples and
    // the others 240 apart; the next one, at 1080, is outside the block.
    rig.block(1024, 120.0f, 1.005, true, loop);
    const auto jumps = rig.kinds(MidiEventKind::TransportDiscontinuity);
    ASSERT_EQ(jumps.size(), 4u);  // at h = 120, 360, 600, 840
    const uint32_t at[] = {119, 359, 599, 839};
    for (size_t i = 0; i < jumps.size(); ++i) {
        EXPECT_EQ(jumps[i].offset, at[i]);
        if (i) { EXPECT_EQ(jumps[i].transportGeneration, jumps[i - 1].transportGeneration + 1); }
    }
    // The note between the first and the second wrap carries the first wrap's generation.
    const auto notes = rig.midi();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].transportGeneration, jumps[0].transportGeneration);
    // Events reach the device in offset order.
    uint32_t last = 0;
    for (const auto& r : rig.dev.received) {
        // Equal offsets are allowed, since a wrap puts a jump and a transport notice on the same
        // sample.
        EXPECT_GE(r.ev.offset, last);
        last = r.ev.offset;
    }
}
