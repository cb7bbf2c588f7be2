// The host arpeggiator measured by the sample times of the notes it plays:
// the playing orders with octaves, swing, the gate, notes passing through
// while it is off, the start snapped to the host's step grid, the stop on the
// grid, and the lead it runs ahead of the audio with the delays that put each
// event back at its time.
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "synthLib/arpeggiator.hpp"

using namespace synthLib;

namespace {

constexpr float Rate = 48000.0f;
constexpr uint64_t Step = 6000;  // a sixteenth at 120 BPM

SMidiEvent noteOn(uint8_t note, uint32_t offset = 0) {
    SMidiEvent e(MidiEventSource::Host, M_NOTEON, note, 100);
    e.offset = offset;
    return e;
}

struct Played {
    uint64_t time;
    uint8_t status, note;
};

// Runs `blocks` blocks of 512 frames; `first` goes into the first block.
std::vector<Played> run(Arpeggiator& arp, std::vector<SMidiEvent> first, int blocks, std::vector<SMidiEvent>* passed = nullptr) {
    std::vector<Played> played;
    for (int b = 0; b < blocks; ++b) {
        std::vector<SMidiEvent> in = b == 0 ? first : std::vector<SMidiEvent>{}, out;
        arp.process(in, out, 512, Rate);
        if (passed) passed->insert(passed->end(), in.begin(), in.end());
        for (const auto& e : out) played.push_back({uint64_t(b) * 512 + e.offset, uint8_t(e.status & 0xF0), e.data1});
    }
    return played;
}

std::vector<uint8_t> onsOf(const std::vector<Played>& p) {
    std::vector<uint8_t> n;
    for (const auto& e : p)
        if (e.status == M_NOTEON) n.push_back(e.note);
    return n;
}

TEST(HostArpeggiator, PlayingOrders) {
    struct Case {
        const char* what;
        uint8_t mode, octaves, startsSecond;
        std::vector<uint8_t> keys, expected;
    };
    const std::vector<Case> cases = {
        {"up over two octaves", 1, 2, 0, {64, 60, 67}, {60, 64, 67, 72, 76, 79, 60}},
        {"up with no copy above 127", 1, 3, 0, {120}, {120, 120, 120}},
        {"up and down, the ends once", 3, 1, 0, {60, 64, 67}, {60, 64, 67, 64, 60, 64, 67}},
        {"down from the highest", 2, 1, 0, {60, 64, 67}, {67, 64, 60, 67}},
        // Octave copies that overlap the keys: each direction walks the list as it is built.
        {"up and down over overlapping octaves", 3, 2, 0, {60, 75}, {60, 75, 87, 72, 60, 75, 87, 72}},
        {"down over overlapping octaves", 2, 2, 0, {60, 75}, {87, 72, 60, 87}},
        {"as played, from the second", 4, 1, 1, {67, 60}, {60, 67, 60}},
    };
    for (const Case& c : cases) {
        ArpSettings s;
        s.mode = c.mode;
        s.octaves = c.octaves;
        s.asPlayedStartsSecond = c.startsSecond;
        s.followHostTempo = 0;
        Arpeggiator arp;
        arp.setSettings(s);
        std::vector<SMidiEvent> keys;
        for (uint8_t k : c.keys) keys.push_back(noteOn(k));
        const auto played = run(arp, keys, int((c.expected.size() - 1) * Step / 512 + 2));
        auto ons = onsOf(played);
        ons.resize(std::min(ons.size(), c.expected.size()));
        EXPECT_EQ(ons, c.expected) << c.what;
    }
}

TEST(HostArpeggiator, StepsFallOnTheSwungGridWithTheirGate) {
    ArpSettings s;
    s.mode = 1;
    s.followHostTempo = 0;
    s.swing = 0.75f;
    Arpeggiator arp;
    arp.setSettings(s);
    const auto played = run(arp, {noteOn(60)}, 48);
    std::vector<uint64_t> ons, offs;
    for (const auto& p : played) (p.status == M_NOTEON ? ons : offs).push_back(p.time);
    ASSERT_GE(ons.size(), 4u);
    // 0, 0.1875, 0.25 and 0.4375 seconds
    EXPECT_EQ(std::vector<uint64_t>(ons.begin(), ons.begin() + 4), (std::vector<uint64_t>{0, 9000, 12000, 21000}));
    // half a step of gate on the swung grid: the first note is longer than a straight half
    ASSERT_FALSE(offs.empty());
    EXPECT_EQ(offs[0], 4500u);

    // Swing below straight plays straight, above 0.95 as 0.95.
    for (auto [swing, second] : {std::pair{0.3f, uint64_t(6000)}, std::pair{1.0f, uint64_t(11400)}}) {
        s.swing = swing;
        Arpeggiator a;
        a.setSettings(s);
        const auto p = run(a, {noteOn(60)}, 30);
        std::vector<uint64_t> o;
        for (const auto& e : p)
            if (e.status == M_NOTEON) o.push_back(e.time);
        ASSERT_GE(o.size(), 2u);
        EXPECT_EQ(o[1], second) << "swing " << swing;
    }
}

TEST(HostArpeggiator, OffLetsNotesPassAndReleaseEndsTheArpeggio) {
    Arpeggiator off;
    std::vector<SMidiEvent> passed;
    const auto none = run(off, {noteOn(60, 10)}, 2, &passed);
    EXPECT_TRUE(none.empty());
    ASSERT_EQ(passed.size(), 1u) << "the note goes on to the device";

    ArpSettings s;
    s.mode = 1;
    s.followHostTempo = 0;
    Arpeggiator arp;
    arp.setSettings(s);
    run(arp, {noteOn(60)}, 1);
    SMidiEvent release(MidiEventSource::Host, M_NOTEOFF, 60, 0);
    const auto after = run(arp, {release}, 40);
    EXPECT_TRUE(onsOf(after).empty()) << "no step after the last key is up";
    EXPECT_FALSE(arp.isActive());
}

TEST(HostArpeggiator, TheStartSnapsToTheHostsStepGrid) {
    ArpSettings s;
    s.mode = 1;
    Arpeggiator arp;
    arp.setSettings(s);
    SMidiEvent t(MidiEventSource::Host);
    t.kind = MidiEventKind::HostTransport;
    t.isPlaying = true;
    t.ppqValid = true;
    t.bpm = 120.0f;
    t.ppqPos = 0.1;
    // 0.1 beat lies beyond the snap window of the step at 0: the first step is at 0.25 beat.
    const auto played = run(arp, {t, noteOn(60)}, 12);
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.front().status, M_NOTEON);
    EXPECT_EQ(played.front().time, 3600u);
}


// Every event of a run: where it goes out in the audio, and where its delay
// places it.
struct Sent {
    uint64_t out, placed;
    uint8_t status, note;
    uint16_t delay;
};

// Runs `blocks` blocks of 512 frames; events[b] go into block b.
std::vector<Sent> runTimed(Arpeggiator& arp, const std::vector<std::vector<SMidiEvent>>& events, int blocks) {
    std::vector<Sent> sent;
    for (int b = 0; b < blocks; ++b) {
        std::vector<SMidiEvent> in = size_t(b) < events.size() ? events[size_t(b)] : std::vector<SMidiEvent>{}, out;
        arp.process(in, out, 512, Rate);
        for (const auto& e : out) {
            const uint64_t at = uint64_t(b) * 512 + e.offset;
            sent.push_back({at, at + e.extraDelay, uint8_t(e.status & 0xF0), e.data1, e.extraDelay});
        }
    }
    return sent;
}

SMidiEvent noteOff(uint8_t note, uint32_t offset = 0) {
    SMidiEvent e(MidiEventSource::Host, M_NOTEOFF, note, 0);
    e.offset = offset;
    return e;
}

TEST(HostArpeggiator, TheLeadSendsEventsEarlyAndTheirDelaysKeepTheGrid) {
    ArpSettings s;
    s.mode = 1;
    s.followHostTempo = 0;
    s.lead = 896;
    s.leadRate = 768.0f;
    Arpeggiator arp;
    arp.setSettings(s);
    // 768 samples a beat at 24,000 samples a beat: 16.384 samples of lead a
    // 512-frame block, the whole 896 after 55 blocks.
    std::vector<std::vector<SMidiEvent>> events(130);
    events[0] = {noteOn(60), noteOn(64)};
    events[120] = {noteOff(60), noteOff(64)};
    const auto sent = runTimed(arp, events, 130);
    EXPECT_EQ(arp.lead(), 0) << "the lead goes once the arpeggio is silent";

    std::vector<uint64_t> ons;
    std::array<uint64_t, 128> last{};
    for (const Sent& e : sent) {
        EXPECT_LE(e.out, e.placed);
        EXPECT_GE(e.placed, last[e.note]) << "a key's events keep their order";
        last[e.note] = e.placed;
        if (e.status == M_NOTEON) ons.push_back(e.placed);
    }
    ASSERT_GE(ons.size(), 10u);
    for (size_t i = 0; i < ons.size(); ++i) EXPECT_EQ(ons[i], i * Step) << "step " << i;
    // once the lead is whole, each step goes out 896 samples before its time
    size_t full = 0;
    for (const Sent& e : sent)
        if (e.status == M_NOTEON && e.placed >= 60 * 512 && e.placed < 120 * 512) {
            EXPECT_EQ(e.delay, 896) << e.placed;
            EXPECT_EQ(e.out + 896, e.placed);
            ++full;
        }
    EXPECT_GE(full, 4u);

    // With the lead gone a new arpeggio starts where its key is heard.
    std::vector<std::vector<SMidiEvent>> again(2);
    again[0] = {noteOn(67, 100)};
    const auto next = runTimed(arp, again, 2);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.front().status, M_NOTEON);
    EXPECT_EQ(next.front().placed, 100u);
    EXPECT_EQ(next.front().delay, 0);
}

TEST(HostArpeggiator, AKeyPlayedAgainWhileSoundingIsEndedFirst) {
    ArpSettings s;
    s.mode = 1;
    s.followHostTempo = 0;
    s.gateScale = 3.0f;  // one and a half steps: each note still sounds at the next step
    Arpeggiator arp;
    arp.setSettings(s);
    const auto sent = runTimed(arp, {{noteOn(60)}}, 30);
    ASSERT_GE(sent.size(), 5u);
    const std::vector<std::pair<uint8_t, uint64_t>> expected{
        {M_NOTEON, 0}, {M_NOTEOFF, Step}, {M_NOTEON, Step}, {M_NOTEOFF, 2 * Step}, {M_NOTEON, 2 * Step}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sent[i].status, expected[i].first) << i;
        EXPECT_EQ(sent[i].placed, expected[i].second) << i;
    }
}

TEST(HostArpeggiator, StopOnTheGridRunsToTheNextStepAndNoFurther) {
    ArpSettings s;
    s.mode = 1;
    s.followHostTempo = 0;
    s.stopOnGrid = 1;
    struct Case {
        const char* what;
        bool pressAgain;
        std::vector<uint64_t> ons;
    };
    for (const Case& c : {Case{"released 0.3 steps after the second step", false, {0, Step}},
                          Case{"a key pressed before the stop", true, {0, Step, 2 * Step}}}) {
        Arpeggiator arp;
        arp.setSettings(s);
        std::vector<std::vector<SMidiEvent>> events(40);
        events[0] = {noteOn(60)};
        // 7800 = 15 × 512 + 120: 0.3 steps after the step at 6000
        events[15] = {noteOff(60, 120)};
        if (c.pressAgain) events[20] = {noteOn(62, 0)};  // at 10240, before the stop at 12000
        // released at 17920: the stop at 18000 comes before that step
        if (c.pressAgain) events[35] = {noteOff(62, 0)};
        const auto sent = runTimed(arp, events, 40);
        std::vector<uint64_t> ons;
        for (const Sent& e : sent)
            if (e.status == M_NOTEON) ons.push_back(e.placed);
        EXPECT_EQ(ons, c.ons) << c.what;
        EXPECT_FALSE(arp.isActive()) << c.what;
    }
}

TEST(HostArpeggiator, AKeyHeldBeforeTheArpeggioEndsOnTheDeviceToo) {
    Arpeggiator arp;
    std::vector<SMidiEvent> in{noteOn(60)}, out;
    arp.process(in, out, 512, Rate);
    ASSERT_EQ(in.size(), 1u) << "off: the key goes to the device";
    ArpSettings s;
    s.mode = 1;
    s.followHostTempo = 0;
    arp.setSettings(s);
    in = {noteOn(64)};
    arp.process(in, out, 512, Rate);
    EXPECT_TRUE(in.empty()) << "on: the arpeggio takes the key";
    in = {noteOff(60), noteOff(64)};
    arp.process(in, out, 512, Rate);
    ASSERT_EQ(in.size(), 1u) << "only the key the device played itself is released there";
    EXPECT_EQ(in[0].data1, 60);
    // and a second release of it is the arpeggio's alone
    in = {noteOff(60)};
    arp.process(in, out, 512, Rate);
    EXPECT_TRUE(in.empty());
}

TEST(HostArpeggiator, AnEmptyPatternPlaysHalfStepsAtThePlayedVelocity) {
    ArpSettings s;
    s.mode = 1;
    s.followHostTempo = 0;
    Arpeggiator arp;
    arp.setSettings(s);
    SMidiEvent key = noteOn(60);
    key.data2 = 77;
    std::vector<uint8_t> velocities;
    std::vector<uint64_t> on, off;
    for (int b = 0; b < 30; ++b) {
        std::vector<SMidiEvent> in = b == 0 ? std::vector<SMidiEvent>{key} : std::vector<SMidiEvent>{}, out;
        arp.process(in, out, 512, Rate);
        for (const auto& e : out) {
            const uint64_t t = uint64_t(b) * 512 + e.offset + e.extraDelay;
            if ((e.status & 0xF0) == M_NOTEON) {
                on.push_back(t);
                velocities.push_back(e.data2);
            } else {
                off.push_back(t);
            }
        }
    }
    ASSERT_GE(off.size(), 2u);
    EXPECT_EQ(std::vector<uint64_t>(on.begin(), on.begin() + 2), (std::vector<uint64_t>{0, Step}));
    EXPECT_EQ(std::vector<uint64_t>(off.begin(), off.begin() + 2), (std::vector<uint64_t>{Step / 2, Step + Step / 2}));
    for (uint8_t v : velocities) EXPECT_EQ(v, 77);
}

TEST(HostArpeggiator, ASmallHostJumpKeepsTheStepAndABeatRelocates) {
    ArpSettings s;
    s.mode = 1;
    struct Case {
        double jump;
        uint64_t next;  // the note-on after the jump
    };
    // A beat is 24,000 samples; the jump comes with block 6, at 3072 samples
    // (0.128 beat). Within 0.01 beat the grid follows the host's beat but the
    // step stays the next one: it comes 120 samples early. A jump of 1.1
    // beats finds the step after beat 1.228: 1.25, 528 samples on.
    for (const Case& c : {Case{0.005, Step - 120}, Case{1.1, 3072 + 528}}) {
        Arpeggiator arp;
        arp.setSettings(s);
        auto transport = [](double ppq) {
            SMidiEvent t(MidiEventSource::Host);
            t.kind = MidiEventKind::HostTransport;
            t.isPlaying = true;
            t.ppqValid = true;
            t.bpm = 120.0f;
            t.ppqPos = ppq;
            return t;
        };
        std::vector<std::vector<SMidiEvent>> events(20);
        events[0] = {transport(0.0), noteOn(60)};
        events[6] = {transport(3072.0 / 24000.0 + c.jump)};
        const auto sent = runTimed(arp, events, 20);
        std::vector<uint64_t> ons;
        for (const Sent& e : sent)
            if (e.status == M_NOTEON) ons.push_back(e.placed);
        ASSERT_GE(ons.size(), 2u) << c.jump;
        EXPECT_EQ(ons[0], 0u);
        EXPECT_EQ(ons[1], c.next) << c.jump;
    }
}

}  // namespace
