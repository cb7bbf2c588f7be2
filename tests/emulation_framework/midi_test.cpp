/*
 * Feeds MIDI bytes and events through the parser, the channel translator, the controller thinner
 * and the plugin's clock, and compares what comes out. The parser tests turn byte streams into
 * SMidiEvent lists and read them back through describe(), so an expectation is a plain hex string.
 * The translator and thinner keep state between calls, and their tests build on it: a later check
 * depends on the routing or the held values that earlier steps left. The clock test needs a whole
 * Plugin around a FakeDevice, which records the events it is handed.
 */
#include <gtest/gtest.h>

#include "fake_device.hpp"
#include "synthLib/midiBufferParser.hpp"
#include "synthLib/midiTranslator.hpp"
#include "synthLib/plugin.hpp"

using namespace synthLib;
using Bytes = std::vector<uint8_t>;

TEST(MidiEvent, CopiesAreDeepAndCarryEveryField) {
    // Both data values are wider than a byte: 0x13c keeps 0x3c and 0x164 keeps 0x64.
    SMidiEvent a(MidiEventSource::Host, M_NOTEON, 0x13c, 0x164);
    EXPECT_EQ(a.data1, 0x3c) << "data bytes are truncated to eight bits";
    EXPECT_EQ(a.data2, 0x64);
    a.sysex = {0xf0, 0x41, 0xf7};
    a.ppqPos = 3.5;
    a.bpm = 133.0f;
    a.isPlaying = true;
    a.ppqValid = true;
    SMidiEvent b = a;
    b.sysex[1] = 0x42;
    EXPECT_EQ(a.sysex[1], 0x41) << "the copy owns its SysEx bytes";
    EXPECT_EQ(b.ppqPos, 3.5);
    EXPECT_EQ(b.bpm, 133.0f);
    EXPECT_TRUE(b.isPlaying && b.ppqValid);

    const SMidiEvent c(MidiEventSource::Device, 0xf8);
    EXPECT_EQ(c.data1 + c.data2 + c.offset + c.transportGeneration, 0u);
    EXPECT_EQ(c.replySource, MidiEventSource::Unspecified);
    EXPECT_EQ(c.kind, MidiEventKind::Midi);
    const SMidiEvent odd(static_cast<MidiEventSource>(4));
    EXPECT_EQ(static_cast<int>(SMidiEvent(odd).source), 4) << "unused source values are carried unchanged";
}

namespace {

// Lists events as hex bytes joined by " | ", in list order. An event with SysEx bytes prints those
// and ignores its status; any other prints as many bytes as its status calls for, so F8 stays "F8"
// without two zero data bytes.
std::string describe(const std::vector<SMidiEvent>& events) {
    std::string s;
    char buf[8];
    for (const auto& e : events) {
        if (!s.empty()) s += " | ";
        if (!e.sysex.empty()) {
            for (size_t i = 0; i < e.sysex.size(); ++i) {
                std::snprintf(buf, sizeof(buf), i ? " %02X" : "%02X", e.sysex[i]);
                s += buf;
            }
        } else {
            const auto len = MidiBufferParser::lengthFromStatusByte(e.status);
            std::snprintf(buf, sizeof(buf), "%02X", e.status);
            s += buf;
            if (len >= 2) {
                std::snprintf(buf, sizeof(buf), " %02X", e.data1);
                s += buf;
            }
            if (len >= 3) {
                std::snprintf(buf, sizeof(buf), " %02X", e.data2);
                s += buf;
            }
        }
    }
    return s;
}

}  // namespace

// Covers running status (a data pair after a finished note reuses 0x90), real-time bytes, which
// come out ahead of the message they interrupt, and SysEx cut off by another status byte, which is
// closed with an added F7. Data bytes that no status claims vanish: the 0x22 after F1 05, and the
// three bytes after a lone F7.
TEST(MidiParser, TurnsByteStreamsIntoEvents) {
    const struct {
        Bytes in;
        std::string out;
    } cases[] = {
        {{0x90, 0x3c, 0x64, 0x3e, 0x64}, "90 3C 64 | 90 3E 64"},
        {{0x90, 0x3c, 0xf8, 0x64}, "F8 | 90 3C 64"},
        {{0xc0, 0x05, 0x06}, "C0 05 | C0 06"},
        {{0xf0, 0x41, 0x10, 0xf8, 0x42, 0xf7}, "F8 | F0 41 10 42 F7"},
        {{0xf0, 0x41, 0x10, 0x90, 0x3c, 0x64}, "F0 41 10 F7 | 90 3C 64"},
        {{0xf0, 0xf7}, "F0 F7"},
        {{0xf2, 0x01, 0x02}, "F2 01 02"},
        {{0xf1, 0x05}, "F1 05"},
        {{0xf6}, "F6"},
        {{0xf1, 0x05, 0x22}, "F1 05"},
        {{0xf7, 0x10, 0x20, 0x30, 0x80, 0x40, 0x00}, "80 40 00"},
        {{0x3c, 0x64}, ""},
        {{0xf0, 0x01, 0x02, 0xf0, 0x03, 0xf7}, "F0 01 02 F7 | F0 03 F7"},
    };
    for (const auto& c : cases) {
        // A new parser per case, since running status or an open SysEx would otherwise leak into
        // the next one.
        MidiBufferParser p(MidiEventSource::Device);
        p.write(c.in);
        std::vector<SMidiEvent> ev;
        p.getEvents(ev);
        EXPECT_EQ(describe(ev), c.out);
        for (const auto& e : ev) EXPECT_EQ(e.source, MidiEventSource::Device);
    }
}

TEST(MidiParser, HandsEventsOverOnceAndAppendsToAFilledList) {
    MidiBufferParser p(MidiEventSource::Device);
    p.write(Bytes{0x90, 0x3c, 0x64});
    std::vector<SMidiEvent> ev;
    p.getEvents(ev);
    ASSERT_EQ(ev.size(), 1u);
    std::vector<SMidiEvent> again;
    p.getEvents(again);
    EXPECT_TRUE(again.empty());
    p.write(Bytes{0x80, 0x3c, 0x00});
    // getEvents() adds behind what the list already holds: the note-on is still there from the
    // first call.
    p.getEvents(ev);
    EXPECT_EQ(describe(ev), "90 3C 64 | 80 3C 00");
}

TEST(MidiParser, SurvivesRandomBytes) {
    MidiBufferParser p(MidiEventSource::Device);
    uint32_t seed = 12345;
    size_t events = 0;
    for (int i = 0; i < 100000; ++i) {
        // A fixed linear congruential sequence, wrapping at 32 bits, so a failure repeats with the
        // same bytes. The top byte is used because the low bits of such a generator repeat after
        // few steps.
        seed = seed * 1664525u + 1013904223u;
        p.write(static_cast<uint8_t>(seed >> 24));
        if (i % 1000 == 0) {
            std::vector<SMidiEvent> ev;
            p.getEvents(ev);
            for (const auto& e : ev) {
                if (!e.sysex.empty()) {
                    EXPECT_EQ(e.sysex.front(), 0xf0);
                    EXPECT_EQ(e.sysex.back(), 0xf7);
                    for (size_t k = 1; k + 1 < e.sysex.size(); ++k) ASSERT_LT(e.sysex[k], 0x80);
                } else {
                    ASSERT_GE(e.status, 0x80);
                }
            }
            events += ev.size();
        }
    }
    EXPECT_GT(events, 1000u);
}

TEST(MidiTranslator, MapsChannelsAndObeysControlPackets) {
    MidiTranslator t;
    std::vector<SMidiEvent> out;
    const SMidiEvent note(MidiEventSource::Host, M_NOTEON, 60, 100);
    t.process(out, note);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].status, 0x90);

    // Adds a target next to the existing one instead of replacing it: the channel 0 note comes out
    // on 0x90 and again on 0x93.
    EXPECT_TRUE(t.addTargetChannel(0, 3));
    out.clear();
    t.process(out, note);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].status, 0x90);
    EXPECT_EQ(out[1].status, 0x93);
    EXPECT_FALSE(t.addTargetChannel(16, 0));
    EXPECT_FALSE(t.addTargetChannel(0, 16));

    t.clear();
    out.clear();
    t.process(out, note);
    EXPECT_TRUE(out.empty()) << "a cleared translator drops channel messages";
    t.process(out, SMidiEvent(MidiEventSource::Host, 0xf8));
    EXPECT_EQ(out.size(), 1u) << "system messages pass";

    // In-band packets: route channel 2 to 5, skip translation for one event.
    out.clear();
    t.process(out, MidiTranslator::createPacketSetTargetChannel(MidiEventSource::Host, 2, 5));
    EXPECT_TRUE(out.empty()) << "packets are consumed";
    // 0x92 goes in. After clear() channel 2 had no target, so the single 0x95 can only come from
    // the packet.
    t.process(out, SMidiEvent(MidiEventSource::Host, static_cast<MidiStatusByte>(M_NOTEON | 2), 64, 1));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].status, 0x95);

    out.clear();
    SMidiEvent raw(MidiEventSource::Host, static_cast<MidiStatusByte>(0x97), 1, 2);
    // Turns raw itself into the packet; process() has to undo that, hence the check below that the
    // SysEx is empty again.
    MidiTranslator::createPacketSkipTranslation(raw);
    t.process(out, raw);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].status, 0x97) << "channel 7 has no targets, yet the wrapped event passes as it is";
    EXPECT_TRUE(out[0].sysex.empty());

    out.clear();
    t.process(out, SMidiEvent{MidiEventSource::Host});
    out.clear();
    SMidiEvent reset(MidiEventSource::Host);
    reset.sysex = {0xf0, 0x60, 0x04, 0xf7};
    t.process(out, reset);
    t.process(out, note);
    EXPECT_EQ(out.size(), 1u) << "reset maps each channel to itself again";

    out.clear();
    SMidiEvent unknown(MidiEventSource::Host), shortPacket(MidiEventSource::Host);
    // Taken as a packet although its third byte names no known command, so it is swallowed and not
    // passed on.
    unknown.sysex = {0xf0, 0x60, 0x05, 0xf7};
    shortPacket.sysex = {0xf0, 0x60, 0xf7};
    t.process(out, unknown);
    EXPECT_TRUE(out.empty());
    t.process(out, shortPacket);
    EXPECT_EQ(out.size(), 1u) << "a three-byte F0 60 F7 is ordinary SysEx";
}

TEST(MidiControllerThinner, KeepsTheNewestValueOfABurst) {
    std::vector<SMidiEvent> out;
    MidiControllerThinner th(352, [&](const SMidiEvent& e) { out.push_back(e); });
    // The values are the time divided by ten: 0, 10, 20, 30. The first goes out at once; the
    // others fall inside the 352 window and overwrite one another.
    for (uint32_t t : {0u, 100u, 200u, 300u}) th.write(SMidiEvent(MidiEventSource::Host, M_CONTROLCHANGE, 7, t / 10), t);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].data2, 0);
    th.flush(351);
    EXPECT_EQ(out.size(), 1u);
    th.flush(352);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].data2, 30) << "the value of time 300";
    th.flush(2000);
    EXPECT_EQ(out.size(), 2u) << "sent once";

    // A held controller of a channel goes out before that channel's note; other channels' stay held.
    out.clear();
    th.write(SMidiEvent(MidiEventSource::Host, static_cast<MidiStatusByte>(0xb1), 7, 1), 2000);
    th.write(SMidiEvent(MidiEventSource::Host, static_cast<MidiStatusByte>(0xb1), 7, 2), 2010);
    th.write(SMidiEvent(MidiEventSource::Host, static_cast<MidiStatusByte>(0xb2), 7, 1), 2000);
    th.write(SMidiEvent(MidiEventSource::Host, static_cast<MidiStatusByte>(0xb2), 7, 3), 2010);
    // The note releases only the held value 2 of channel 1, which gives 0xb1, 0xb2, 0xb1, 0x91.
    // Value 3 of channel 2 stays held to the end of the test.
    th.write(SMidiEvent(MidiEventSource::Host, static_cast<MidiStatusByte>(0x91), 60, 100), 2020);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[2].status, 0xb1);
    EXPECT_EQ(out[2].data2, 2);
    EXPECT_EQ(out[3].status, 0x91);

    // Pedals and bank select are never held; pitch bend and pressure are.
    out.clear();
    for (int i = 0; i < 3; ++i) {
        th.write(SMidiEvent(MidiEventSource::Host, M_CONTROLCHANGE, 64, i), 3000 + i);
        th.write(SMidiEvent(MidiEventSource::Host, M_CONTROLCHANGE, 0, i), 3000 + i);
        // channel 2: the pedal of channel 0 would release what channel 0 holds
        th.write(SMidiEvent(MidiEventSource::Host, static_cast<MidiStatusByte>(0xe2), i, 64), 3000 + i);
        th.write(SMidiEvent(MidiEventSource::Host, static_cast<MidiStatusByte>(0xd2), i, 0), 3000 + i);
    }
    // Three pedal and three bank select events plus the first pitch bend and the first pressure
    // make 8.
    EXPECT_EQ(out.size(), 8u);
    EXPECT_EQ(MidiControllerThinner::getStream(SMidiEvent(MidiEventSource::Host, M_CONTROLCHANGE, 121, 0)), -1);
}

TEST(MidiClock, TicksFollowTempoAndStartOnTheNextBeat) {
    struct Case {
        double ppq;
        uint32_t firstTick;
    };
    // At 120 bpm and 48 kHz a beat is 24000 samples. From 3.25 the next beat is 0.75 * 24000 =
    // 18000 samples away, from 0.0 a full 24000, since a start exactly on a beat waits for the
    // following one. The expected ticks lie one sample earlier.
    for (const Case c : {Case{3.25, 17999}, Case{0.0, 23999}}) {
        FakeDevice dev({48000.0f});
        Plugin p(&dev);
        p.setHostSamplerate(48000.0f, 0.0f);
        std::vector<float> l(4000), r(4000);
        TAudioOutputs outs{l.data(), r.data()};
        double ppq = c.ppq;
        std::vector<uint64_t> ticks;
        int starts = 0;
        for (int b = 0; b < 12; ++b) {
            p.process({}, outs, 4000, 120.0f, ppq, true, true, {});
            ppq += 4000.0 / 24000.0;
        }
        for (const auto& rcv : dev.received) {
            // Offsets count from the start of their block; adding blockStart puts ticks from
            // different blocks on one time line.
            if (rcv.ev.status == M_TIMINGCLOCK) ticks.push_back(rcv.blockStart + rcv.ev.offset);
            if (rcv.ev.status == M_START) ++starts;
        }
        EXPECT_EQ(starts, 1);
        ASSERT_GE(ticks.size(), 2u);
        EXPECT_NEAR(double(ticks[0]), double(c.firstTick), 1.0) << "ppq " << c.ppq;
        EXPECT_NEAR(double(ticks[1] - ticks[0]), 1000.0, 1.0) << "24 ticks per beat at 120 bpm and 48 kHz";
    }
}
