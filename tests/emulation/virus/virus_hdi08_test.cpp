// The host queues of a Virus DSP's host port without a running DSP: the
// operating system's receive rings found in its interrupt handler and words
// held back while they are full; the OS's sample counter found in its code
// and the timestamps sent before MIDI; the words each MIDI message becomes;
// and the Virus A's active sensing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "virusLib/dspSingle.h"
#include "virusLib/hdi08Queue.h"
#include "quiet_logs.hpp"

using namespace virusLib;
using dsp56k::MemArea_P;
using dsp56k::MemArea_X;

namespace {

// The framework log's lines while it lives (after the board's silencing).
struct HostLog {
    std::vector<std::string> lines;
    HostLog() {
        Logging::setLogFunc([this](const std::string& l) { lines.push_back(l); });
    }
    ~HostLog() { Logging::setLogFunc([](const std::string&) {}); }
    bool has(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

struct Board {
    virustest::QuietLogs quiet;
    DspSingle dsp{0x40000};
    Hdi08Queue queue{dsp.hdi08(), dsp.memory()};
    void p(uint32_t at, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) dsp.memory().set(MemArea_P, at++, w);
    }
    void x(uint32_t at, uint32_t v) { dsp.memory().set(MemArea_X, at, v); }
    size_t inDsp() const { return const_cast<DspSingle&>(dsp).hdi08().rxCount(); }
    // A host-receive handler storing to x:$20 (a ring of 64) and, in the
    // long form, to x:$1234 (a ring of 32).
    void handler() {
        p(0x60, {0x0BF080, 0x100});
        p(0x100, {0x0500A0 | (63 << 8), 0x085886, 0x600000 | (0x20 << 8), 0x05F420, 31, 0x085886, 0x607000, 0x1234});
    }
};

// Host flags requested before words travel with the first of them: they
// change only once the DSP has read the words ahead, and a request equal to
// the last one holds nothing back.
TEST(VirusHdi08, HostFlagsTakeEffectRightBeforeTheirWord) {
    Board b;
    auto flags = [&b] {
        const uint32_t hsr = b.dsp.hdi08().readStatusRegister();
        return std::pair{(hsr >> dsp56k::HDI08::HSR_HF0) & 1, (hsr >> dsp56k::HDI08::HSR_HF1) & 1};
    };
    auto read = [&b] { return b.dsp.hdi08().readRX(dsp56k::Instruction(0)) & 0xFFFFFF; };
    b.queue.writeHostFlags(1, 1);
    b.queue.writeRX({1, 2});
    ASSERT_EQ(b.inDsp(), 2u);
    EXPECT_EQ(flags(), (std::pair{1u, 1u}));
    b.queue.writeHostFlags(0, 1);
    b.queue.writeRX({3, 4});
    EXPECT_EQ(b.inDsp(), 2u) << "the words ahead are read under the old flags first";
    EXPECT_EQ(flags(), (std::pair{1u, 1u}));
    EXPECT_EQ(read(), 1u);
    b.queue.exec();
    EXPECT_EQ(flags(), (std::pair{1u, 1u})) << "one word ahead is still unread";
    EXPECT_EQ(read(), 2u);
    b.queue.exec();
    EXPECT_EQ(flags(), (std::pair{0u, 1u}));
    ASSERT_EQ(b.inDsp(), 2u);
    b.queue.writeHostFlags(0, 1);
    b.queue.writeRX({5});
    EXPECT_EQ(b.inDsp(), 3u) << "an equal request adds no mark, so nothing waits";
    EXPECT_EQ(b.queue.pendingWords(), 0u);
    for (uint32_t w : {3u, 4u, 5u}) EXPECT_EQ(read(), w);
}

TEST(VirusHdi08, FlowControlFindsTheOsRingsInTheInterruptHandler) {
    struct Case {
        const char* what;
        std::vector<uint32_t> code;  // the handler at $100
        bool found;
    };
    const std::vector<Case> cases{
        {"two rings", {0x0500A0 | (63 << 8), 0x085886, 0x600000 | (0x20 << 8), 0x05F420, 31, 0x085886, 0x607000, 0x1234}, true},
        {"one ring only", {0x0500A0 | (63 << 8), 0x085886, 0x600000 | (0x20 << 8)}, false},
        {"an unknown store of R0", {0x085886, 0x123456, 0x085886, 0x600000 | (0x21 << 8)}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        Board b;
        b.p(0x60, {0x0BF080, 0x100});
        uint32_t at = 0x100;
        for (uint32_t w : c.code) b.p(at++, {w});
        HostLog log;
        EXPECT_EQ(b.queue.enableFlowControl(false), c.found) << c.what;
        EXPECT_EQ(b.queue.flowControl(), c.found) << c.what;
        EXPECT_TRUE(log.has(c.found ? "HDI08 flow control on, OS rings of 64 and 32 words"
                                    : "HDI08 flow control off, the receive interrupt of this OS is unknown"))
            << c.what;
    }
    Board b;
    b.handler();
    b.p(0x60, {0x0AF080});  // not a long JSR at the vector
    EXPECT_FALSE(b.queue.enableFlowControl(false));
}

TEST(VirusHdi08, WordsWaitWhileTheOsRingIsFull) {
    Board b;
    b.handler();
    // three words already in the DSP's receive ring, sixty in the OS ring of 64
    b.queue.writeHostFlags(1, 1);
    b.queue.writeRX({1, 2, 3});
    ASSERT_EQ(b.inDsp(), 3u);
    ASSERT_TRUE(b.queue.enableFlowControl(false));
    b.x(0x20, 60);
    b.x(0x21, 0);
    b.queue.writeRX({4});
    EXPECT_EQ(b.inDsp(), 3u) << "3 + 60 + 1 reaches the ring's 64";
    EXPECT_EQ(b.queue.pendingWords(), 1u);
    b.x(0x20, 59);  // one word fewer in the OS ring
    b.queue.exec();
    EXPECT_EQ(b.inDsp(), 4u) << "exactly one word goes";
    EXPECT_EQ(b.queue.pendingWords(), 0u);
    b.queue.writeRX({5});
    EXPECT_EQ(b.inDsp(), 4u) << "full again";
    // words under HF0 = 0 go to the other ring, which is empty
    b.queue.writeHostFlags(0, 1);
    Board c;
    c.handler();
    ASSERT_TRUE(c.queue.enableFlowControl(false));
    c.x(0x20, 63);
    c.queue.writeHostFlags(0, 1);
    c.queue.writeRX({7, 8});
    EXPECT_EQ(c.inDsp(), 2u) << "ring 1 has room while ring 0 is full";
    // selected by bit 7: a word with it set goes to the full ring 0, any other to ring 1
    for (auto [word, sent] : {std::pair{0x80u, 0u}, std::pair{0x7Fu, 1u}}) {
        Board d;
        d.handler();
        ASSERT_TRUE(d.queue.enableFlowControl(true));
        d.x(0x20, 63);
        d.queue.writeHostFlags(0, 1);
        d.queue.writeRX({word});
        EXPECT_EQ(d.inDsp(), sent) << std::hex << word;
    }
}

// Every word the DSP received, and what is still queued.
size_t words(Board& b) { return b.inDsp() + b.queue.pendingWords(); }

TEST(VirusHdi08, MidiMessagesBecomeOneWordPerByte) {
    struct Case {
        uint8_t status;
        size_t words;
    };
    for (const Case& c : {Case{0xC5, 2}, Case{0x93, 3}, Case{0xF8, 1}, Case{0xF0, 0}, Case{0xF2, 3}, Case{0xF1, 2}}) {
        Board b;
        Hdi08MidiQueue midi(b.dsp, b.queue, false, false, false);
        midi.sendMidiToDSP(c.status, 1, 2);
        EXPECT_EQ(words(b), c.words) << std::hex << int(c.status);
    }
}

TEST(VirusHdi08, TimestampsFollowTheOsSampleCounter) {
    Board b;
    b.p(0x200, {0x0107C2, 0x200032, 0x57F000, 0x0040, 0x218714});
    Hdi08MidiQueue midi(b.dsp, b.queue, false, true, false);
    Board none;
    Hdi08MidiQueue plain(none.dsp, none.queue, false, true, false);
    {
        HostLog log;
        EXPECT_FALSE(plain.enableTimestamps()) << "an OS without the counter";
        ASSERT_TRUE(midi.enableTimestamps());
        EXPECT_TRUE(log.has("MIDI timestamps not supported by this OS"));
        EXPECT_TRUE(log.has("MIDI timestamps enabled, OS sample counter at x:$000040"));
    }
    // the counter moves by 32 every 32 frames
    uint32_t counter = 0;
    for (int f = 1; f <= 96; ++f) {
        if (f % 32 == 0) counter += 32;
        b.x(0x0040, counter << 10);
        midi.onAudioWritten();
    }
    ASSERT_EQ(words(b), 0u);
    synthLib::SMidiEvent on;
    on.status = 0x90;
    on.data1 = 60;
    on.data2 = 100;
    on.offset = 97;
    midi.add(on);
    on.data1 = 64;
    midi.add(on);
    b.x(0x0040, counter << 10);
    midi.onAudioWritten();
    EXPECT_EQ(words(b), 3u + 3u + 3u) << "one marker for two events of one frame, then two notes";
}

TEST(VirusHdi08, AnEventsExtraDelayMovesItsTimestamp) {
    struct Case {
        uint16_t extraDelay;
        uint32_t stamp;  // samples per step 32 + delay + counter 96 + frames past the change 1
    };
    for (const Case& c : {Case{0, 129}, Case{200, 329}, Case{0x3F00, 0x3F81}}) {
        Board b;
        b.p(0x200, {0x0107C2, 0x200032, 0x57F000, 0x0040, 0x218714});
        Hdi08MidiQueue midi(b.dsp, b.queue, false, false, false);
        ASSERT_TRUE(midi.enableTimestamps());
        uint32_t counter = 0;
        for (int f = 1; f <= 96; ++f) {
            if (f % 32 == 0) counter += 32;
            b.x(0x0040, counter << 10);
            midi.onAudioWritten();
        }
        synthLib::SMidiEvent on;
        on.status = 0x90;
        on.data1 = 60;
        on.data2 = 100;
        on.offset = 97;
        on.extraDelay = c.extraDelay;
        midi.add(on);
        midi.onAudioWritten();
        ASSERT_EQ(b.inDsp(), 6u) << c.extraDelay;
        std::vector<uint32_t> got;
        for (int i = 0; i < 6; ++i) got.push_back(b.dsp.hdi08().readRX(dsp56k::Instruction(0)) & 0xFFFFFF);
        const uint32_t t14 = c.stamp & 0x3FFF;
        const std::vector<uint32_t> expected{0xF50000, (c.stamp & 0x7F) << 16, ((t14 >> 7) & 0x7F) << 16,
                                             0x900000, 60u << 16, 100u << 16};
        EXPECT_EQ(got, expected) << c.extraDelay;
    }
}

// MIDI waits for the DSP in a ring of 16384 events; what finds it full waits
// in order until the queue is refilled, then follows.
TEST(VirusHdi08, MidiBeyondTheRingWaitsForTheRefill) {
    Board b;
    Hdi08MidiQueue midi(b.dsp, b.queue, false, false, false);
    constexpr size_t Ring = 16384, Extra = 5;
    for (size_t i = 0; i < Ring + Extra; ++i) {
        synthLib::SMidiEvent e;
        e.status = 0xC0;
        e.data1 = uint8_t(i & 0x7F);
        midi.add(e);
    }
    midi.onAudioWritten();
    EXPECT_EQ(words(b), Ring * 2) << "the ring's events, two words each";
    midi.onAudioWritten();
    EXPECT_EQ(words(b), Ring * 2) << "the rest waits for the refill";
    midi.refill();
    midi.onAudioWritten();
    ASSERT_EQ(words(b), (Ring + Extra) * 2);
    // the last program change sent is the last one added
    std::vector<uint32_t> all;
    while (b.inDsp() > 0) all.push_back(b.dsp.hdi08().readRX(dsp56k::Instruction(0)) & 0xFFFFFF);
    b.queue.exec();
    while (b.inDsp() > 0 || b.queue.pendingWords() > 0) {
        while (b.inDsp() > 0) all.push_back(b.dsp.hdi08().readRX(dsp56k::Instruction(0)) & 0xFFFFFF);
        b.queue.exec();
    }
    ASSERT_EQ(all.size(), (Ring + Extra) * 2);
    for (size_t i = 0; i < Ring + Extra; ++i) {
        ASSERT_EQ(all[2 * i], 0xC00000u) << i;
        ASSERT_EQ(all[2 * i + 1], uint32_t(i & 0x7F) << 16) << i;
    }
}

TEST(VirusHdi08, OnlyTheVirusASensesActively) {
    for (bool a : {true, false}) {
        Board b;
        Hdi08MidiQueue midi(b.dsp, b.queue, false, false, a);
        for (int f = 0; f < 12000; ++f) midi.onAudioWritten();
        EXPECT_EQ(words(b), a ? 1u : 0u) << a;
        for (int f = 0; f < 11999; ++f) midi.onAudioWritten();
        EXPECT_EQ(words(b), a ? 1u : 0u) << "the interval starts again";
    }
}

}  // namespace
