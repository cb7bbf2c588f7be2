/*
 * Feeds MIDI events to a rate limiter one sample at a time and checks which bytes leave it, in
 * what order and when. Wire owns the limiter and records its output against a sample counter,
 * while ev and sysex build the input. A test queues events with write(), advances time with run()
 * and compares the recorded bytes. Clearing the record partway leaves the clock and the limiter's
 * state alone, so the next check sees just what was sent after that point.
 */
#include <gtest/gtest.h>

#include "synthLib/midiRateLimiter.hpp"

using namespace synthLib;
using Bytes = std::vector<uint8_t>;

namespace {

struct Wire {
    std::vector<std::pair<uint64_t, uint8_t>> bytes;  // sample time, byte
    uint64_t now = 0;
    // The callback holds a pointer to this Wire, so a copy of it would still write into the Wire
    // it was made in. bytes and now are declared first and so exist before the limiter that uses
    // them.
    MidiRateLimiter lim{[this](uint8_t b) { bytes.emplace_back(now, b); }};

    explicit Wire(float rate = 88200.0f) {
        lim.setSamplerate(rate);
        lim.setDefaultRateLimit();
    }
    void run(uint64_t samples) {
        // now rises after processSample(), so a byte sent during the very first call is stamped 0.
        // The count carries on from one run() to the next.
        for (uint64_t i = 0; i < samples; ++i, ++now) lim.processSample();
    }
    Bytes sent() const {
        Bytes b;
        for (auto& p : bytes) b.push_back(p.second);
        return b;
    }
};

SMidiEvent ev(uint8_t st, uint8_t d1 = 0, uint8_t d2 = 0, MidiEventSource src = MidiEventSource::Host) {
    SMidiEvent e(src, st);
    e.data1 = d1;
    e.data2 = d2;
    return e;
}

// length must be at least 1, as front() and back() need an element, and at least 2 for start and
// end byte to be distinct. The fill should stay below 0x80 to be valid SysEx data.
SMidiEvent sysex(size_t length, uint8_t fill = 0x11) {
    SMidiEvent e(MidiEventSource::Host);
    e.sysex.assign(length, fill);
    e.sysex.front() = 0xf0;
    e.sysex.back() = 0xf7;
    return e;
}

}  // namespace

TEST(MidiRateLimiter, SendsAtCableSpeedWithRunningStatus) {
    Wire w;
    w.lim.write(ev(0x90, 60, 100));
    w.lim.write(ev(0x90, 62, 100));
    w.run(400);
    EXPECT_EQ(w.sent(), (Bytes{0x90, 60, 100, 62, 100})) << "the second note-on uses running status";
    ASSERT_EQ(w.bytes.size(), 5u);
    // MIDI runs at 31250 baud with ten bits per byte, hence 3125 bytes per second. Five bytes take
    // about 141 samples, well inside the 400 that were run.
    const double perByte = 88200.0 / 3125.0;  // about 28.2 samples
    EXPECT_NEAR(double(w.bytes[2].first - w.bytes[0].first), 2 * perByte, 1.0);
    EXPECT_NEAR(double(w.bytes[4].first - w.bytes[0].first), 4 * perByte, 1.0);
}

TEST(MidiRateLimiter, ShortMessagesOvertakeQueuedSysex) {
    Wire w;
    w.lim.write(sysex(300));
    w.lim.write(ev(0x90, 60, 100));
    w.run(200);
    const Bytes s = w.sent();
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 3), (Bytes{0x90, 60, 100}));
    EXPECT_EQ(s[3], 0xf0);
}

TEST(MidiRateLimiter, LongSysexIsFollowedByAPause) {
    // The two lengths straddle the threshold: a message of exactly 100 bytes earns no pause, one
    // of 101 does.
    for (size_t length : {100u, 101u}) {
        Wire w;
        w.lim.setSysexPause(0.021f);
        w.lim.setSysexPauseLengthThreshold(100);
        w.lim.write(sysex(length));
        w.lim.write(sysex(10));
        w.run(20000);
        uint64_t closeAt = 0, nextStart = 0;
        int starts = 0;
        for (auto& [t, b] : w.bytes) {
            // Zero stands for "not seen yet", which works because the first closing byte comes
            // after at least 99 others. The fill 0x11 cannot be mistaken for either marker.
            if (b == 0xf7 && !closeAt) closeAt = t;
            if (b == 0xf0 && ++starts == 2) nextStart = t;
        }
        ASSERT_EQ(starts, 2);
        const double gap = double(nextStart - closeAt);
        if (length > 100)
            EXPECT_NEAR(gap, 0.021 * 88200, 30.0) << "about 1852 samples";
        else
            EXPECT_LT(gap, 40.0) << "no pause after 100 bytes";
    }
}

TEST(MidiRateLimiter, TransportJumpsDropStaleEventsAndSilenceSoundingChannels) {
    Wire w;
    auto gen = [](SMidiEvent e, uint32_t g) {
        e.transportGeneration = g;
        return e;
    };
    w.lim.write(gen(ev(0x92, 60, 100), 1));
    w.run(200);
    // The mask has one bit per channel, so a note on status 0x92 sets bit 2.
    EXPECT_EQ(w.lim.soundingChannels(), 1u << 2);
    w.lim.write(gen(ev(0x90, 61, 100), 1));  // stale after the jump
    SMidiEvent keep = gen(sysex(5), 1);      // plain SysEx survives
    w.lim.write(keep);
    SMidiEvent bound = gen(sysex(5, 0x22), 1);
    bound.flags = SMidiEvent::FlagTransportBound;
    w.lim.write(bound);
    w.lim.transportDiscontinuity(2);
    w.bytes.clear();
    w.run(2000);
    // Channel 2 gets controller 120 (all sound off) before the surviving SysEx. Channel 0 gets
    // none, since its stale note was dropped before it reached the wire. The SysEx filled with
    // 0x22 is gone because of its transport-bound flag.
    EXPECT_EQ(w.sent(), (Bytes{0xb2, 120, 0, 0xf0, 0x11, 0x11, 0x11, 0xf7}));
    EXPECT_EQ(w.lim.soundingChannels(), 0u);

    // Events written later with an old generation are refused; a lower jump keeps the floor.
    w.bytes.clear();
    w.lim.write(gen(ev(0x90, 1, 1), 1));
    w.lim.transportDiscontinuity(1);
    w.run(200);
    EXPECT_TRUE(w.sent().empty());
    w.lim.write(gen(ev(0x90, 1, 1, MidiEventSource::Device), 0));
    w.run(200);
    EXPECT_EQ(w.sent().size(), 3u) << "device events are not bound to the host transport";
}

// A jump that does not raise the generation floor still silences what sounds
// and starts the wire afresh: the next message carries its status byte again.
TEST(MidiRateLimiter, RepeatedJumpStillSilencesAndResetsRunningStatus) {
    Wire w;
    auto gen = [](SMidiEvent e, uint32_t g) {
        e.transportGeneration = g;
        return e;
    };
    w.lim.transportDiscontinuity(3);
    for (const uint32_t g : {3u, 1u}) {  // equal to and below the floor of 3
        w.lim.write(gen(ev(0x95, 60, 100), 3));
        w.lim.write(gen(ev(0xb3, 7, 1), 3));
        w.run(400);
        ASSERT_EQ(w.lim.soundingChannels(), 1u << 5);
        w.lim.transportDiscontinuity(g);
        w.lim.write(gen(ev(0xb3, 7, 2), 3));
        w.bytes.clear();
        w.run(800);
        EXPECT_EQ(w.sent(), (Bytes{0xb5, 120, 0, 0xb3, 7, 2})) << "jump to " << g;
        EXPECT_EQ(w.lim.soundingChannels(), 0u);

        // This half isolates the running status reset. With nothing sounding, no controller 120
        // message comes between two messages of status 0xb3, so without the reset the second would
        // go out as just 7, 4.
        w.lim.write(gen(ev(0xb3, 7, 3), 3));
        w.run(400);
        w.lim.transportDiscontinuity(g);  // nothing sounds now
        w.lim.write(gen(ev(0xb3, 7, 4), 3));
        w.bytes.clear();
        w.run(400);
        EXPECT_EQ(w.sent(), (Bytes{0xb3, 7, 4})) << "jump to " << g;
    }
}

TEST(MidiRateLimiter, PurgeTouchesOnlyQueuedSysex) {
    Wire w;
    w.lim.write(sysex(50, 0x01));
    w.run(1);  // the first SysEx is now being sent
    w.lim.write(sysex(50, 0x02));
    w.lim.write(sysex(50, 0x03));
    w.lim.write(ev(0x90, 1, 1));
    // Even a predicate that accepts everything removes just the two waiting messages. The one
    // already started still sends its 50 bytes, and the note adds 3.
    EXPECT_EQ(w.lim.purgePendingSysex([](const SMidiEvent&) { return true; }), 2u);
    w.run(20000);
    const Bytes s = w.sent();
    EXPECT_EQ(s.size(), 50u + 3u);
    EXPECT_THROW(w.lim.purgePendingSysex({}), std::bad_function_call);
}

TEST(MidiRateLimiter, WithoutALimitEverythingGoesAtOnceAndFiltersApply) {
    Wire w;
    w.lim.disableRateLimit();
    // A filter result of false drops the message. b[1] is the first byte after 0xf0, so the
    // message filled with 0x66 is lost.
    w.lim.sysexFilter = [](const Bytes& b) { return b[1] != 0x66; };
    w.lim.write(sysex(5, 0x66));
    w.lim.write(sysex(4, 0x01));
    w.lim.write(ev(0xc0, 5));
    w.lim.write(ev(0xf8));
    // A single sample is enough to send all of it. Short messages still go ahead of the SysEx that
    // was written before them.
    w.run(1);
    EXPECT_EQ(w.sent(), (Bytes{0xc0, 5, 0xf8, 0xf0, 0x01, 0x01, 0xf7}));
    EXPECT_TRUE(w.lim.idle());
}
