// The host arpeggiator measured by the sample times of the notes it plays:
// the playing orders with octaves, swing, the gate, notes passing through
// while it is off, and the start snapped to the host's step grid.
#include <gtest/gtest.h>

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

}  // namespace
