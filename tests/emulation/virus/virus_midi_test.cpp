// The Virus machine's MIDI with firmware written here: bank select and
// program change in the single and multi modes, the single mode's channel,
// poly-pressure edits and their echo, loading a multi with its parts'
// singles, the controller dump, the upgraded presets the TI's firmware sends
// back, and the DSP output parser's two word forms (the A/B/C's bytes and
// the TI's USB-MIDI packets).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "synthLib/plugin.hpp"
#include "virusLib/device.h"
#include "virusLib/hdi08TxParser.h"
#include "virusLib/romFile.h"
#include "quiet_logs.hpp"
#include "virus_rom.hpp"

using namespace virusLib;
using synthLib::SMidiEvent;

namespace virusmidi {
namespace {

constexpr uint8_t Dev = 0x10;

synthLib::DeviceCreateParams params(std::vector<uint8_t> rom, DeviceModel model) {
    synthLib::DeviceCreateParams p;
    p.romData = std::move(rom);
    p.romName = "test.bin";
    p.customData0 = uint64_t(model);
    p.hostSamplerate = 48000.0f;
    return p;
}

// The machine driven block by block on the test thread; what it sends back
// is collected, the front-panel message of each block left out.
struct Machine {
    virustest::QuietLogs quiet;
    Device device;
    std::vector<SMidiEvent> in, out;
    explicit Machine(std::vector<uint8_t> rom = virustest::image(), DeviceModel model = DeviceModel::C)
        : device(params(std::move(rom), model)) {}
    Microcontroller& mc() { return device.microcontroller(); }
    uint32_t x(uint32_t address) { return device.dsp().memory().get(dsp56k::MemArea_X, address); }

    void block() {
        std::vector<std::vector<float>> buffers(device.getChannelCountOut(), std::vector<float>(256));
        synthLib::TAudioOutputs o{};
        for (size_t k = 0; k < buffers.size(); ++k) o[k] = buffers[k].data();
        std::vector<SMidiEvent> got;
        device.process({}, o, 256, in, got);
        in.clear();
        for (auto& e : got)
            if (e.source != synthLib::MidiEventSource::Internal) out.push_back(std::move(e));
    }
    // Runs blocks until `done` holds; false when it never does.
    template <class F>
    bool until(F&& done, int blocks = 2000) {
        for (int i = 0; i < blocks; ++i) {
            if (done()) return true;
            block();
        }
        return done();
    }
    // Runs until no preset is on its way and the DSP has taken `presets` in all.
    bool presetsTaken(uint32_t presets) {
        return until([&] { return x(0x1F) == presets && !mc().presetPending(); });
    }
    void midi(uint8_t s, uint8_t d1, uint8_t d2) {
        in.emplace_back(synthLib::MidiEventSource::Host, synthLib::MidiStatusByte(s), d1, d2);
    }
    void sysex(std::vector<uint8_t> bytes) {
        SMidiEvent e(synthLib::MidiEventSource::Host);
        e.sysex = std::move(bytes);
        in.push_back(std::move(e));
    }
    void param(uint8_t page, uint8_t part, uint8_t p, uint8_t v) {
        sysex({0xF0, 0x00, 0x20, 0x33, 0x01, Dev, page, part, p, v, 0xF7});
    }
    std::vector<SMidiEvent> request(std::vector<uint8_t> bytes) {
        std::vector<SMidiEvent> replies;
        EXPECT_TRUE(mc().sendSysex(bytes, replies, synthLib::MidiEventSource::Host)) << "answered at once";
        return replies;
    }
};

std::string name(const ROMFile::TPreset& p) { return ROMFile::getSingleName(p); }

TEST(VirusMidi, BankSelectAndProgramChangeInTheSingleMode) {
    Machine m;
    ASSERT_TRUE(m.presetsTaken(1)) << "the default single";
    // Channel 1 is not the single mode's channel (0): ignored.
    m.midi(0xB1, 32, 3);
    m.midi(0xC1, 7, 0);
    // Controller 32 carries the bank as SysEx numbers it: 2 is bank B.
    m.midi(0xB0, 32, 2);
    m.midi(0xC0, 5, 0);
    ASSERT_TRUE(m.presetsTaken(2));
    EXPECT_EQ(name(m.mc().singleEditBuffer()), "Test B005 ");
    EXPECT_EQ(m.x(0x3FF), 0x104000u) << "sent to the single mode's edit buffer";
    const auto s = virustest::single(1, 5);
    EXPECT_EQ(m.x(0x400 + 13), (uint32_t(s[39]) << 16) | (uint32_t(s[40]) << 8) | s[41]);
    EXPECT_EQ(m.x(0x200 + 32), 0u) << "bank select never reaches the DSP";
    // Bank 0 (the edit buffer) wraps round: the last of the eight banks, which holds ROM bank 5.
    m.midi(0xB0, 32, 0);
    m.midi(0xC0, 9, 0);
    ASSERT_TRUE(m.presetsTaken(3));
    EXPECT_EQ(name(m.mc().singleEditBuffer()), "Test F009 ");
    m.midi(0xB0, 17, 0x21);  // a page A controller, on the single mode's channel
    ASSERT_TRUE(m.until([&] { return m.x(0x200 + 17) == 0x210000u; }));
    EXPECT_EQ(m.x(0x1F), 3u);
    EXPECT_EQ(m.mc().singleEditBuffer()[17], 0x21);
}

// The single mode listens on the channel of global setting 124 alone: each
// message on another channel is sent after one on that channel, so it has
// passed once the first has arrived, and would undo it if taken.
TEST(VirusMidi, TheSingleModeListensOnTheChannelItIsSet) {
    Machine m;
    ASSERT_TRUE(m.presetsTaken(1));
    m.param(PAGE_C, 0, 124, 3);
    m.midi(0xB3, 18, 0x22);  // a page A controller: waits for the setting, behind it
    ASSERT_TRUE(m.until([&] { return m.x(0x200 + 18) == 0x220000u; }));
    EXPECT_EQ(m.mc().singleEditBuffer()[18], 0x22);
    struct Case {
        const char* what;
        uint8_t other;
    };
    for (const Case& c : {Case{"channel 0, the one before", 0}, Case{"channel 4", 4}, Case{"channel 15", 15}}) {
        SCOPED_TRACE(c.what);
        const uint8_t mark = uint8_t(0x30 + c.other);
        m.midi(0xB0 | c.other, 17, 0x11);
        m.midi(0x90 | c.other, 60, 100);
        m.midi(0xB3, 19, mark);
        ASSERT_TRUE(m.until([&] { return m.x(0x200 + 19) == uint32_t(mark) << 16; }));
        EXPECT_NE(m.x(0x200 + 17), 0x110000u) << "the controller reached the DSP";
        EXPECT_NE(m.mc().singleEditBuffer()[17], 0x11);
        EXPECT_EQ(m.x(0x10), 0u) << "the note reached the DSP";
        // Bank and program on the single mode's channel, then on the other.
        const uint32_t presets = m.x(0x1F);
        m.midi(0xB3, 32, 2);
        m.midi(0xC3, c.other, 0);
        m.midi(0xB0 | c.other, 32, 3);
        m.midi(0xC0 | c.other, 9, 0);
        m.midi(0xB3, 20, mark);
        ASSERT_TRUE(m.until([&] { return m.x(0x200 + 20) == uint32_t(mark) << 16 && !m.mc().presetPending(); }));
        EXPECT_EQ(m.x(0x1F), presets + 1) << "one program change taken";
        char expected[11];
        std::snprintf(expected, sizeof expected, "Test B%03d ", c.other);
        EXPECT_EQ(name(m.mc().singleEditBuffer()), expected);
    }
    m.midi(0x93, 60, 100);
    ASSERT_TRUE(m.until([&] { return m.x(0x10) == 1u; })) << "a note on the single mode's channel";
}

TEST(VirusMidi, ProgramChangeInTheMultiModeLoadsEachPartOnItsChannel) {
    Machine m;
    ASSERT_TRUE(m.presetsTaken(1));
    // The multi mode: the multi and the sixteen parts go to the DSP.
    m.param(PAGE_C, 0, 122, 2);
    ASSERT_TRUE(m.presetsTaken(18));
    // Parts 0-7 to channel 0, 8-15 to channel 5 (page C parameter 34 is the channel).
    for (uint8_t p = 8; p < 16; ++p) m.param(PAGE_C, p, 34, 5);
    m.midi(0xB5, 32, 4);  // bank D for the parts on channel 5
    m.midi(0xC5, 9, 0);
    ASSERT_TRUE(m.presetsTaken(26));
    const auto& multi = m.mc().multiEditBuffer();
    for (uint8_t p = 0; p < 16; ++p) {
        const bool moved = p >= 8;
        EXPECT_EQ(multi[64 + p], moved ? 5 : 0) << p;
        EXPECT_EQ(multi[32 + p], moved ? 4 : 0) << p;
        EXPECT_EQ(multi[48 + p], moved ? 9 : 0) << p;
        // List position 4 holds ROM bank 2.
        char unmoved[11];
        std::snprintf(unmoved, sizeof unmoved, "Test A%03d ", p);
        EXPECT_EQ(name(m.mc().partEditBuffer(p)), moved ? "Test C009 " : unmoved) << p;
    }
    EXPECT_EQ(m.x(0x3FF), 0x100F00u) << "the last single went to part 15";
    // A page A controller writes the part numbered by the channel, whoever listens on it.
    m.midi(0xB3, 0x11, 0x40);
    ASSERT_TRUE(m.until([&] { return m.x(0x200 + 0x11) == 0x400000u; }));
    EXPECT_EQ(m.mc().partEditBuffer(3)[0x11], 0x40);
    EXPECT_NE(m.mc().singleEditBuffer()[0x11], 0x40);
}

TEST(VirusMidi, LoadingAMultiLoadsItsPartsSingles) {
    Machine m;
    ASSERT_TRUE(m.presetsTaken(1));
    ROMFile::TPreset multi{};
    std::memcpy(&multi[4], "Parts Mult", 10);
    multi[240] = 'M';
    for (uint8_t p = 0; p < 16; ++p) {
        multi[32 + p] = uint8_t(p % 3 + 2);  // list positions 2-4: ROM banks 0-2
        multi[48 + p] = uint8_t(p + 10);
        multi[64 + p] = p;
    }
    m.sysex(Microcontroller::createMultiDump(BankNumber::A, 3, multi, Dev));  // into bank A, program 3
    m.param(PAGE_C, 0, 105, 3);
    ASSERT_TRUE(m.presetsTaken(18));
    const auto& edit = m.mc().multiEditBuffer();
    EXPECT_EQ(ROMFile::getMultiName(edit), "Parts Mult");
    for (uint8_t p = 0; p < 16; ++p) {
        char expected[11];
        std::snprintf(expected, sizeof expected, "Test %c%03d ", 'A' + p % 3, p + 10);
        EXPECT_EQ(name(m.mc().partEditBuffer(p)), expected) << p;
        EXPECT_EQ(edit[32 + p], multi[32 + p]) << p;
        EXPECT_EQ(edit[48 + p], multi[48 + p]) << p;
    }
    EXPECT_EQ(m.x(0x3FF), 0x100F00u);
    const auto s = virustest::single(15 % 3, 25);
    EXPECT_EQ(m.x(0x400 + 13), (uint32_t(s[39]) << 16) | (uint32_t(s[40]) << 8) | s[41]) << "part 15's single";
    // Only part 0 and programs below 128 load a multi.
    m.param(PAGE_C, 1, 105, 3);
    m.param(PAGE_C, 0, 105, 0x80);
    m.midi(0x90, 60, 100);
    ASSERT_TRUE(m.until([&] { return m.x(0x10) == 1u; }));
    EXPECT_EQ(m.x(0x1F), 18u);
}

TEST(VirusMidi, PolyPressureEditsPageBAndEchoes) {
    Machine m;
    ASSERT_TRUE(m.presetsTaken(1));
    struct Case {
        const char* what;
        uint8_t mode, status, key, value;
        bool edits;
    };
    for (const Case& c : {Case{"poly-pressure mode off", 0, 0xA0, 12, 0x40, false},
                          Case{"page B parameter 12", 1, 0xA0, 12, 0x41, true},
                          Case{"key 14 is no page B parameter", 1, 0xA0, 14, 0x42, false},
                          Case{"another channel than the single mode's", 1, 0xA1, 13, 0x43, false},
                          Case{"page B parameter 124", 1, 0xA0, 124, 0x44, true}}) {
        m.param(PAGE_C, 0, 95, c.mode);
        m.midi(c.status, c.key, c.value);
        m.midi(0xB0, 5, c.value);  // a page A controller after it, to know it has passed
        m.out.clear();
        ASSERT_TRUE(m.until([&] { return m.mc().singleEditBuffer()[5] == c.value; })) << c.what;
        m.block();
        std::vector<SMidiEvent> echoes;
        for (const auto& e : m.out)
            if ((e.status & 0xF0) == 0xA0) echoes.push_back(e);
        EXPECT_EQ(m.mc().singleEditBuffer()[128 + c.key] == c.value, c.edits) << c.what;
        ASSERT_EQ(echoes.size(), c.edits ? 1u : 0u) << c.what;
        if (c.edits) {
            EXPECT_EQ(echoes[0].status, c.status) << c.what;
            EXPECT_EQ(echoes[0].data1, c.key) << c.what;
            EXPECT_EQ(echoes[0].data2, c.value) << c.what;
            EXPECT_EQ(echoes[0].source, synthLib::MidiEventSource::Device) << c.what;
        }
    }
}

// The page A controllers and page B parameters, as the Virus numbers them.
std::vector<uint8_t> numbers(std::initializer_list<std::pair<int, int>> ranges) {
    std::vector<uint8_t> v;
    for (auto [a, b] : ranges)
        for (int n = a; n <= b; ++n) v.push_back(uint8_t(n));
    return v;
}
const std::vector<uint8_t> PageA = numbers({{5, 5}, {10, 10}, {17, 31}, {33, 49}, {51, 63}, {67, 91}, {93, 94},
                                            {97, 102}, {105, 110}, {123, 123}});
const std::vector<uint8_t> PageB = numbers({{1, 13}, {17, 19}, {21, 21}, {25, 28}, {30, 36}, {38, 39}, {41, 50},
                                            {54, 58}, {60, 82}, {84, 101}, {103, 111}, {123, 124}});

TEST(VirusMidi, TheControllerDumpReportsPageAAndPageB) {
    ASSERT_EQ(PageA.size(), 87u);
    ASSERT_EQ(PageB.size(), 97u);
    Machine m;
    ASSERT_TRUE(m.presetsTaken(1));
    m.param(PAGE_C, 0, 122, 2);
    ASSERT_TRUE(m.presetsTaken(18));
    struct Case {
        uint8_t part, channel;
    };
    for (const Case& c : {Case{0x40, 0}, Case{3, 3}, Case{15, 15}}) {
        const auto replies = m.request({0xF0, 0x00, 0x20, 0x33, 0x01, Dev, 0x37, 0x00, c.part, 0xF7});
        const auto& single = c.part == 0x40 ? m.mc().singleEditBuffer() : m.mc().partEditBuffer(c.part);
        ASSERT_EQ(replies.size(), PageA.size() + PageB.size()) << int(c.part);
        for (size_t i = 0; i < replies.size(); ++i) {
            const bool a = i < PageA.size();
            const uint8_t n = a ? PageA[i] : PageB[i - PageA.size()];
            const auto& r = replies[i];
            EXPECT_TRUE(r.sysex.empty());
            EXPECT_EQ(r.status, (a ? 0xB0 : 0xA0) | c.channel) << int(c.part) << " " << i;
            EXPECT_EQ(r.data1, n) << int(c.part) << " " << i;
            EXPECT_EQ(r.data2, single[a ? n : 128 + n]) << int(c.part) << " " << i;
        }
    }
    EXPECT_TRUE(m.request({0xF0, 0x00, 0x20, 0x33, 0x01, Dev, 0x37, 0x00, 16, 0xF7}).empty()) << "no part 16";
}

TEST(VirusMidi, TheTiSpeaksUsbMidiPacketsAndItsUpgradedPresetsAreReadBack) {
    Machine m(virustest::tiInstaller(), DeviceModel::TI);
    ASSERT_TRUE(m.presetsTaken(1)) << "booted on the packet F4 7F 00 00, the default single taken";
    // The firmware raised the version of the single it was sent (12) by one.
    const auto dump = m.request({0xF0, 0x00, 0x20, 0x33, 0x01, Dev, 0x30, 0x00, 0x40, 0xF7});
    ASSERT_EQ(dump.size(), 1u);
    ASSERT_EQ(dump[0].sysex.size(), 524u);
    EXPECT_EQ(dump[0].sysex[9], 13);
    EXPECT_EQ(m.mc().singleEditBuffer()[0], 13);
    EXPECT_EQ(name(m.mc().singleEditBuffer()), "Test A000 ");

    // A note on is answered with a SysEx in two packets and the note on cables 2 and 1.
    m.out.clear();
    m.midi(0x90, 0x3C, 0x64);
    auto notes = [&] {
        size_t n = 0;
        for (const auto& e : m.out) n += e.sysex.empty() && e.status == 0x90;
        return n;
    };
    ASSERT_TRUE(m.until([&] { return notes() == 2; })) << "cable 1 of each DSP";
    for (int i = 0; i < 8; ++i) m.block();
    std::vector<std::vector<uint8_t>> sysex;
    for (const auto& e : m.out) {
        if (!e.sysex.empty()) {
            sysex.push_back(e.sysex);
            continue;
        }
        EXPECT_EQ(e.status, 0x90);
        EXPECT_EQ(e.data1, 0x3C);
        EXPECT_EQ(e.data2, 0x64);
    }
    EXPECT_EQ(notes(), 2u) << "nothing of cable 2";
    ASSERT_EQ(sysex.size(), 1u) << "DSP B's SysEx is not passed on";
    EXPECT_EQ(sysex[0], (std::vector<uint8_t>{0xF0, 0x00, 0x20, 0x33, 0x01, 0xF7}));
}

// With the host's arpeggiator playing, the DSP's own is kept off: on the TI
// family both of its mode parameters (page B 1 and 15) reach the DSP as 0
// for the modes 1 to 6, other values as they are; the edit buffer keeps them.
TEST(VirusMidi, TheHostArpeggiatorKeepsTheTisOwnOff) {
    Machine m(virustest::tiInstaller(), DeviceModel::TI);
    ASSERT_TRUE(m.presetsTaken(1));
    m.mc().useCppArpeggiator();
    struct Case {
        uint8_t param, value, atDsp;
    };
    for (const Case& c : {Case{1, 3, 0}, Case{1, 7, 7}, Case{15, 2, 0}, Case{15, 9, 9}, Case{1, 6, 0}}) {
        // a marker value first, so that the change is seen arriving
        const uint32_t at = 0x200 + c.param;
        m.param(0x71, 0x40, c.param, 100);
        ASSERT_TRUE(m.until([&] { return m.x(at) == 100u << 16; })) << int(c.param);
        m.param(0x71, 0x40, c.param, c.value);
        ASSERT_TRUE(m.until([&] { return m.x(at) != 100u << 16; })) << int(c.param) << "=" << int(c.value);
        EXPECT_EQ(m.x(at), uint32_t(c.atDsp) << 16) << int(c.param) << "=" << int(c.value);
        EXPECT_EQ(m.mc().singleEditBuffer()[128 + c.param], c.value) << int(c.param);
    }
}

// Handing the arpeggiator to the host switches the DSP's own off on the
// single and on each part the machine has: the Snow's four, the TI's 16.
TEST(VirusMidi, TheHandOverReachesEveryPartOfTheMachine) {
    virustest::QuietLogs quiet;
    std::vector<uint8_t> presets(0x40000, 0);
    for (const auto& [name, model, parts] :
         {std::tuple{"vti_snow.bin", DeviceModel::Snow, 4u}, std::tuple{"vti.bin", DeviceModel::TI, 16u}}) {
        const ROMFile rom(virustest::installer({{name, virustest::tiImage("virus_fw_ti"), presets}}), "ti.bin", model);
        ASSERT_TRUE(rom.isValid()) << name;
        DspSingle dsp(0x100000, true);
        Microcontroller mc(dsp, rom);
        const size_t before = dsp.hdi08().rxCount();
        mc.send(0x71, 0x40, 40, 1);
        const size_t one = dsp.hdi08().rxCount() - before;
        ASSERT_GT(one, 0u);
        mc.useCppArpeggiator();
        EXPECT_EQ(dsp.hdi08().rxCount() - before - one, one * (1 + parts)) << name;

        // In a multi with every part on a channel of its own, the host
        // arpeggiator follows the parts the machine has.
        ROMFile::TPreset multi{};
        for (size_t p = 0; p < 16; ++p) {
            multi[64 + p] = uint8_t(p);
            multi[240 + p] = 1;
        }
        ASSERT_TRUE(mc.writeMulti(BankNumber::EditBuffer, 0, multi));
        std::array<const ROMFile::TPreset*, 16> singles{};
        mc.getArpeggiatorSingles(singles);
        for (size_t c = 0; c < 16; ++c) EXPECT_EQ(singles[c] != nullptr, c < parts) << name << " channel " << c;
    }
}

TEST(VirusMidi, AChangeBehindAPresetWaitsForItsUpgradedCopy) {
    Machine m(virustest::tiInstaller(), DeviceModel::TI);
    ASSERT_TRUE(m.presetsTaken(1));
    // The parameter change is held back until the DSP has sent the new
    // single back upgraded, and is then made to the upgraded copy.
    m.midi(0xC0, 3, 0);
    m.param(PAGE_A, 0x40, 40, 99);
    ASSERT_TRUE(m.presetsTaken(2));
    ASSERT_TRUE(m.until([&] { return m.x(0x200 + 40) == 99u << 16; }));
    const auto& single = m.mc().singleEditBuffer();
    EXPECT_EQ(name(single), "Test A003 ");
    EXPECT_EQ(single[0], 13) << "the upgraded copy";
    EXPECT_EQ(single[40], 99) << "and the change made to it";
}

// A single sent while the DSP's upgraded copy of the one before is on its
// way waits in the queue; the copy that comes back is then obsolete and
// dropped, and the queued single goes out once the copy is in. The log
// names each step.
TEST(VirusMidi, ASingleBehindAnotherIsQueuedAndTheOlderCopyDropped) {
    // (the TI's firmware sends every single back upgraded)
    Machine m(virustest::tiInstaller(), DeviceModel::TI);
    ASSERT_TRUE(m.presetsTaken(1));
    std::mutex lock;
    std::vector<std::string> lines;
    Logging::setLogFunc([&](const std::string& l) {
        for (const char* from : {"writeSingle@", "sendPreset@", "receiveUpgradedPreset@", "process@"})
            if (l.rfind(from, 0) == 0) {
                std::lock_guard g(lock);
                lines.push_back(l.substr(l.find(": ") + 2));
            }
    });
    {
        const auto held = m.mc().hold();
        ASSERT_TRUE(m.mc().partProgramChange(0x40, 3));
        ASSERT_TRUE(m.mc().partProgramChange(0x40, 5));
        EXPECT_EQ(name(m.mc().singleEditBuffer()), "Test A005 ") << "the edit buffer takes it at once";
    }
    ASSERT_TRUE(m.presetsTaken(3)) << [&] { std::string t; for (auto& l : lines) t += l + "\n"; return t; }() << m.x(0x1F);
    ASSERT_TRUE(m.until([&] {
        std::lock_guard g(lock);
        return lines.size() >= 8;
    })) << [&] { std::string t; for (auto& l : lines) t += l + "\n"; return t; }();
    Logging::setLogFunc([](const std::string&) {});
    const std::vector<std::string> sent = {"Loading Single Test A003  to part 64", "Send to DSP: Single to program 64",
                                           "Loading Single Test A005  to part 64",
                                           "Preset queued: Single program 64 (loading=0 waitingConfirm=1 queueSize=0)"};
    const std::string ignored = "Ignoring upgraded preset as it became obsolete",
                      dequeued = "Dequeuing pending preset: Single program 64 (remaining=0)";
    const std::vector<std::string> after = {"Send to DSP: Single to program 64",
                                            "Replacing edit buffer for single program 64 with upgraded preset"};
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), sent);
    // (the copy is taken in by whichever thread comes first: the audio's
    // turn, which then sends the queued single, or the host's)
    EXPECT_TRUE((lines[4] == ignored && lines[5] == dequeued) || (lines[4] == dequeued && lines[5] == ignored))
        << lines[4] << " / " << lines[5];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()), after);
    EXPECT_EQ(name(m.mc().singleEditBuffer()), "Test A005 ") << "not the older single's copy";
    EXPECT_EQ(m.mc().singleEditBuffer()[0], 13) << "the upgraded copy";
}

// A multi whose name does not begin with a printable byte is never sent,
// whichever request asks for it: the multi bank, the total dump, the multi itself.
TEST(VirusMidi, AnUnnamedMultiIsLeftOutOfEveryDump) {
    Machine m;
    ASSERT_TRUE(m.presetsTaken(1));
    std::vector<uint8_t> blank{0xF0, 0x00, 0x20, 0x33, 0x01, Dev, 0x11, 0x01, 0x07};
    blank.resize(9 + 256, 0x00);
    blank.insert(blank.end(), {0x00, 0xF7});
    std::vector<SMidiEvent> none;
    ASSERT_TRUE(m.mc().sendSysex(blank, none, synthLib::MidiEventSource::Host));
    struct Case {
        const char* what;
        std::vector<uint8_t> request;
    };
    for (const Case& c : {Case{"multi bank", {0xF0, 0x00, 0x20, 0x33, 0x01, Dev, 0x33, 0x01, 0xF7}},
                          Case{"total dump", {0xF0, 0x00, 0x20, 0x33, 0x01, Dev, 0x36, 0xF7}},
                          Case{"the multi", {0xF0, 0x00, 0x20, 0x33, 0x01, Dev, 0x31, 0x01, 0x07, 0xF7}}}) {
        size_t multis = 0;
        for (const auto& r : m.request(c.request))
            if (r.sysex.size() == 267 && r.sysex[6] == 0x11) {
                ++multis;
                EXPECT_NE(r.sysex[8], 7) << c.what;
            }
        EXPECT_EQ(multis, c.request[6] == 0x31 ? 0u : 127u) << c.what;
    }
}

// A request that waits behind a preset is answered later, and its answer
// still names the source that asked, like one answered at once.
TEST(VirusMidi, AHeldBackRequestsAnswerNamesWhoAsked) {
    Machine m;
    ASSERT_TRUE(m.presetsTaken(1));
    std::vector<SMidiEvent> now;
    {
        // Held, the audio thread cannot take the preset's copy back from the
        // DSP in between, so the request certainly finds it on its way.
        const auto held = m.mc().hold();
        ASSERT_TRUE(m.mc().sendMIDI(SMidiEvent(synthLib::MidiEventSource::Host, synthLib::MidiStatusByte(0xC0), 3, 0)));
        ASSERT_TRUE(m.mc().presetPending());
        ASSERT_FALSE(m.mc().sendSysex({0xF0, 0x00, 0x20, 0x33, 0x01, Dev, 0x30, 0x00, 0x40, 0xF7}, now,
                                      synthLib::MidiEventSource::Host))
            << "held behind the preset";
    }
    EXPECT_TRUE(now.empty());
    const auto dump = [&]() -> const SMidiEvent* {
        for (const auto& e : m.out)
            if (e.sysex.size() > 6 && e.sysex[6] == 0x10) return &e;
        return nullptr;
    };
    ASSERT_TRUE(m.until([&] { return dump() != nullptr; }));
    EXPECT_EQ(dump()->sysex[8], 0x40) << "the single edit buffer";
    EXPECT_EQ(dump()->replySource, synthLib::MidiEventSource::Host);
}

// A request reaches the machine when it names device 16, when the machine's
// device ID is set to 16, or when the two are the same; any other ID, a
// byte above 127 among them, is another machine's.
TEST(VirusMidi, ARequestIsAnsweredForItsOwnDeviceIdOnly) {
    Machine m;
    ASSERT_TRUE(m.presetsTaken(1));
    struct Case {
        uint8_t own, asked;
        bool answered;
    };
    for (const Case& c : {Case{16, 5, true}, Case{5, 5, true}, Case{5, 16, true}, Case{5, 6, false},
                          Case{200, 5, false}, Case{200, 16, true}, Case{200, 200, true}, Case{127, 3, false}}) {
        m.param(PAGE_C, 0, 93, c.own);
        m.block();
        const auto replies = m.request({0xF0, 0x00, 0x20, 0x33, 0x01, c.asked, 0x30, 0x00, 0x40, 0xF7});
        bool dump = false;
        for (const auto& r : replies) dump = dump || (r.sysex.size() > 6 && r.sysex[6] == 0x10 && r.sysex[5] == c.asked);
        EXPECT_EQ(dump, c.answered) << "device ID " << int(c.own) << ", asked " << int(c.asked);
    }
}

// Feeds packets (four bytes each) to a TI parser, one byte a word.
std::vector<SMidiEvent> packets(Hdi08TxParser& p, std::initializer_list<std::array<uint8_t, 4>> list) {
    std::vector<SMidiEvent> out;
    for (const auto& k : list)
        for (uint8_t b : k)
            if (p.append(uint32_t(b) << 16)) {
                for (auto& e : p.events()) out.push_back(e);
                p.events().clear();
            }
    return out;
}

TEST(VirusTxParser, TiPackets) {
    virustest::QuietLogs quiet;
    struct Case {
        const char* what;
        std::vector<std::array<uint8_t, 4>> in;
        std::vector<std::vector<uint8_t>> out;  // SysEx bytes, or status and data of a channel message
    };
    const std::vector<Case> cases = {
        {"a SysEx in two packets", {{0x14, 0xF0, 0x00, 0x20}, {0x17, 0x33, 0x01, 0xF7}}, {{0xF0, 0x00, 0x20, 0x33, 0x01, 0xF7}}},
        {"a note on cable 2", {{0x29, 0x90, 0x3C, 0x64}}, {}},
        {"a note on cable 1", {{0x19, 0x90, 0x3C, 0x64}}, {{0x90, 0x3C, 0x64}}},
        {"a program change carries one data byte", {{0x1C, 0xC3, 0x05, 0x77}}, {{0xC3, 0x05, 0x00}}},
        {"a SysEx ending in a one-byte packet", {{0x14, 0xF0, 0x01, 0x02}, {0x15, 0xF7, 0x00, 0x00}}, {{0xF0, 0x01, 0x02, 0xF7}}},
        {"a short SysEx in one packet", {{0x16, 0xF0, 0xF7, 0x55}}, {{0xF0, 0xF7}}},
        {"a continuation without a start", {{0x17, 0x33, 0x01, 0xF7}}, {}},
        {"a new start drops the unfinished SysEx",
         {{0x14, 0xF0, 0x01, 0x02}, {0x14, 0xF0, 0x03, 0x04}, {0x16, 0x05, 0xF7, 0x00}},
         {{0xF0, 0x03, 0x04, 0x05, 0xF7}}},
    };
    for (const auto& c : cases) {
        Hdi08TxParser p(true);
        std::vector<SMidiEvent> out;
        for (const auto& k : c.in) {
            auto got = packets(p, {k});
            out.insert(out.end(), got.begin(), got.end());
        }
        ASSERT_EQ(out.size(), c.out.size()) << c.what;
        for (size_t i = 0; i < out.size(); ++i) {
            const auto& e = out[i];
            const std::vector<uint8_t> bytes = e.sysex.empty() ? std::vector<uint8_t>{e.status, e.data1, e.data2} : e.sysex;
            EXPECT_EQ(bytes, c.out[i]) << c.what;
            EXPECT_EQ(e.source, synthLib::MidiEventSource::Device) << c.what;
        }
    }

    // The boot packet; a word that is no packet header is dropped without breaking the packets after it.
    Hdi08TxParser p(true);
    EXPECT_FALSE(p.dspHasBooted());
    packets(p, {{0xF4, 0x7F, 0x00, 0x00}});
    EXPECT_TRUE(p.dspHasBooted());
    EXPECT_FALSE(p.append(0x123456));
    EXPECT_FALSE(p.append(0x010000)) << "code index 1 on cable 0: bits 17-19 all clear";
    EXPECT_EQ(packets(p, {{0x19, 0x80, 0x3C, 0x00}}).size(), 1u);

    // An upgraded preset between packets: 512 bytes in 171 words, then packets again.
    p.waitForPreset(512);
    EXPECT_FALSE(p.append(0xF400F4));
    for (uint32_t k = 0; k < 171; ++k) EXPECT_FALSE(p.append(0x0C0000 | k));
    EXPECT_FALSE(p.waitingForPreset());
    std::vector<uint8_t> preset;
    p.getPresetData(preset);
    ASSERT_EQ(preset.size(), 512u);
    EXPECT_EQ(preset[0], 0x0C);
    EXPECT_EQ(preset[510], 0x0C) << "the first two bytes of the last word";
    EXPECT_EQ(preset[511], 0x00);
    EXPECT_EQ(packets(p, {{0x19, 0x90, 0x40, 0x10}}).size(), 1u);
    // An unannounced one is sized by its version: 1 and 2 are 256 bytes, the TI's own 512.
    for (auto [version, size] : {std::pair{1u, 256u}, std::pair{2u, 256u}, std::pair{12u, 512u}}) {
        p.append(0xF400F4);
        uint32_t words = 0;
        while (p.waitingForPreset() && words < 200) p.append(version << 16), ++words;
        p.getPresetData(preset);
        EXPECT_EQ(preset.size(), size) << version;
        EXPECT_EQ(words, (size + 2) / 3) << version;
    }
}

TEST(VirusTxParser, AbcWords) {
    virustest::QuietLogs quiet;
    Hdi08TxParser p(false);
    auto feed = [&](std::initializer_list<uint32_t> words) {
        std::vector<SMidiEvent> out;
        for (uint32_t w : words)
            if (p.append(w)) {
                for (auto& e : p.events()) out.push_back(e);
                p.events().clear();
            }
        return out;
    };
    feed({0xF40000, 0x7F0000});
    EXPECT_TRUE(p.dspHasBooted()) << "the boot acknowledgement, with no running status";
    EXPECT_TRUE(feed({0x190000, 0x900000, 0x3C0000}).empty()) << "no packets here";
    auto notes = feed({0x640000, 0x3E0000, 0x640000});
    ASSERT_EQ(notes.size(), 2u) << "running status";
    EXPECT_EQ(notes[1].data1, 0x3E);
    EXPECT_TRUE(feed({0xB00000, 0x070000, 0x640000}).empty()) << "controllers are not passed on";
    auto sysex = feed({0xF00000, 0x000000, 0x200000, 0xF70000});
    ASSERT_EQ(sysex.size(), 1u);
    EXPECT_EQ(sysex[0].sysex, (std::vector<uint8_t>{0xF0, 0x00, 0x20, 0xF7}));
    // A data byte or a SysEx start is its top byte, whatever the word's low bits hold.
    auto noisy = feed({0x900000, 0x3C0001, 0x64FFFF});
    ASSERT_EQ(noisy.size(), 1u);
    EXPECT_EQ(noisy[0].data1, 0x3C);
    EXPECT_EQ(noisy[0].data2, 0x64);
    sysex = feed({0xF01234, 0x010000, 0xF70000});
    ASSERT_EQ(sysex.size(), 1u);
    EXPECT_EQ(sysex[0].sysex, (std::vector<uint8_t>{0xF0, 0x01, 0xF7}));
    // An unannounced preset is 256 bytes on the A, B and C, whatever its version.
    p.append(0xF400F4);
    uint32_t words = 0;
    while (p.waitingForPreset() && words < 200) p.append(0x0C0000), ++words;
    EXPECT_EQ(words, 86u);
}

// What the parser tells the log about the words it reads, the
// "function@line: " prefix left out.
TEST(VirusTxParser, ItsLogLinesNameWhatItRead) {
    struct Case {
        const char* what;
        bool ti;
        uint32_t announced;  // waitForPreset before the words (0: none)
        std::vector<uint32_t> words;
        std::vector<std::string> lines;
    };
    auto preset = [](uint32_t first, size_t n) {
        std::vector<uint32_t> w{0xF400F4, first};
        while (w.size() < n + 1) w.push_back(0x0C0000);
        return w;
    };
    auto bytes = [](std::initializer_list<uint8_t> b) {
        std::vector<uint32_t> w;
        for (uint8_t v : b) w.push_back(uint32_t(v) << 16);
        return w;
    };
    const std::string boot = "DSP TX [Boot] DSP boot completed (F40000 7F0000)";
    const std::string begin = "DSP TX [Preset] Begin receiving upgraded preset (F400F4)";
    const std::string guess =
        "DSP TX [Preset] WARNING: No one requested a preset upgrade, guessing size from version byte";
    const std::vector<Case> cases = {
        {"the boot acknowledgement", false, 0, {0xF40000, 0x7F0000}, {boot}},
        {"half of it, then another word", false, 0, {0xF40000, 0x123456},
         {"DSP TX [Unknown] Unhandled words: f40000 123456 "}},
        {"a lone word with clear low bits", false, 0, {0x120000}, {}},
        {"a lone word with low bits set", false, 0, {0x120001}, {"DSP TX [Unknown] Unhandled words: 120001 "}},
        {"a SysEx broken by a word with low bits set", false, 0, {0xF00000, 0x010000, 0x020001},
         {"DSP TX [SysEx] Abort: invalid midi byte 020001 after 2 bytes, re-processing as Default",
          "DSP TX [Unknown] Unhandled words: 020001 "}},
        {"a SysEx", false, 0, bytes({0xF0, 0x01, 0xF7}), {"DSP TX [SysEx] 3 bytes: f0 01 f7 "}},
        {"a complexity report", false, 0, bytes({0xF0, 0x00, 0x20, 0x33, 0x01, 0x00, 0x0A, 0x20, 0x07, 0x00, 0xF7}),
         {"DSP TX [Complexity] 0.5 (index=32 state=0a counter=7)"}},
        {"no upgrade needed", false, 0, {0xF4F4F4}, {"DSP TX [Preset] No upgrade needed (F4F4F4)"}},
        {"an unannounced preset of version 1", false, 0, preset(0x010000, 86),
         {begin, guess, "DSP TX [Preset] Version=1, size=256 bytes",
          "DSP TX [Preset] Upgrade complete, received 256 bytes"}},
        {"an unannounced preset of version 3 on the TI", true, 0, preset(0x030000, 171),
         {begin, guess, "DSP TX [Preset] Version=3, size=512 bytes",
          "DSP TX [Preset] Upgrade complete, received 512 bytes"}},
        {"an announced preset", true, 512, preset(0x0C0000, 171),
         {begin, "DSP TX [Preset] Expecting 512 bytes", "DSP TX [Preset] Upgrade complete, received 512 bytes"}},
        {"a TI word that is no packet header", true, 0, {0x123456},
         {"DSP TX [Unknown] Unhandled word, no USB MIDI packet header: 123456"}},
        {"the TI's boot packet", true, 0, bytes({0xF4, 0x7F, 0x00, 0x00}), {boot}},
        {"a TI continuation without a start", true, 0, bytes({0x17, 0x33, 0x01, 0xF7}),
         {"DSP TX [SysEx] Dropping a continuation without a start, cable 1"}},
        {"a TI SysEx started again", true, 0, bytes({0x14, 0xF0, 0x01, 0x02, 0x14, 0xF0, 0x03, 0x04}),
         {"DSP TX [SysEx] Abort: new SysEx begins after 3 bytes"}},
    };
    std::vector<std::string> lines;
    Logging::setLogFunc([&](const std::string& l) {
        const size_t colon = l.find(": ");
        lines.push_back(colon == std::string::npos ? l : l.substr(colon + 2));
    });
    for (const Case& c : cases) {
        lines.clear();
        Hdi08TxParser p(c.ti);
        if (c.announced) p.waitForPreset(c.announced);
        for (uint32_t w : c.words) p.append(w);
        EXPECT_EQ(lines, c.lines) << c.what;
    }
    Logging::setLogFunc({});
}

}  // namespace
}  // namespace virusmidi
