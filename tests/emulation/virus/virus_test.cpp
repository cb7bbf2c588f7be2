// The Virus machine with firmware written here: the ROM image reader and its
// refusals, the model from the OS version, and the whole machine booting the
// test firmware, playing notes out of its ESAI at the host's rate through the
// rate converter, taking parameter SysEx into DSP memory, and answering dump
// requests and restoring its state.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "synthLib/plugin.hpp"
#include "virusLib/device.h"
#include "virusLib/dspSingle.h"
#include "virusLib/romFile.h"
#include "virusLib/romLoader.h"
#include "quiet_logs.hpp"
#include "virus_rom.hpp"
#include "watchdog.hpp"

using namespace virusLib;

namespace {

TEST(VirusRom, ReadsTheTestImage) {
    const auto bytes = virustest::image();
    ROMFile rom(bytes, "test.bin", ROMLoader::detectModel(bytes));
    ASSERT_TRUE(rom.isValid());
    EXPECT_EQ(rom.getModel(), DeviceModel::C);
    EXPECT_EQ(rom.getOsVersion(), "vc 6.5");
    EXPECT_EQ(rom.getBootRom().offset, virustest::BootAddress);
    const auto words = dsptest::programWords("virus_fw");
    EXPECT_EQ(rom.getBootRom().data.front(), words.at(virustest::BootAddress));
    EXPECT_EQ(rom.getCommandStream(), virustest::commandStream(words));

    ROMFile::TPreset p{};
    ASSERT_TRUE(rom.getSingle(1, 127, p));
    EXPECT_EQ(ROMFile::getSingleName(p), "Test B127 ");
    EXPECT_TRUE(rom.getSingle(5, 127, p));
    EXPECT_FALSE(rom.getSingle(6, 0, p)) << "bank 6 lies beyond a 512 KiB image";
    EXPECT_FALSE(rom.getSingle(-1, 0, p));
    ASSERT_TRUE(rom.getMulti(0, p));
    EXPECT_EQ(ROMFile::getMultiName(p), "Init Multi");
    ASSERT_TRUE(rom.getSingle(0, 0, p));
    p[242] = 0;
    EXPECT_EQ(ROMFile::getSingleName(p), "Te");

    // A 256 KiB image boots but holds no presets.
    ROMFile small(virustest::image(0x40000), "small.bin", DeviceModel::C);
    EXPECT_TRUE(small.isValid());
    EXPECT_FALSE(small.getSingle(0, 0, p));
    EXPECT_FALSE(small.getMulti(0, p));
}

TEST(VirusRom, RefusesWhatIsNoImage) {
    const auto good = virustest::image();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"truncated by one byte", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    cases.push_back({"cut to 256 KiB minus one", std::vector<uint8_t>(good.begin(), good.begin() + 0x3FFFF)});
    auto wrongId = good;
    wrongId[0x18000] = 5;
    cases.push_back({"first chunk id 5", wrongId});
    auto badChunk = good;
    badChunk[0x20000] = 1;
    cases.push_back({"second chunk out of order", badChunk});
    auto bigBoot = good;
    bigBoot[0x18003] = 0x7F;  // a boot program longer than its chunk
    cases.push_back({"boot program past its chunk", bigBoot});
    auto runaway = virustest::image(0x40000);
    runaway[0x38000 + 1] = 0;  // the last chunk declares 255 x 256 + 255 items, past the file's end
    runaway[0x38000 + 2] = 0xFF;
    cases.push_back({"items past the end", runaway});
    cases.push_back({"random bytes", std::vector<uint8_t>(0x80000, 0x5A)});
    auto noBoot = virustest::image(0x40000);
    noBoot[0x18000 + 3] = noBoot[0x18000 + 4] = noBoot[0x18000 + 5] = 0;  // a boot program of no words
    cases.push_back({"empty boot program", noBoot});
    for (const auto& c : cases) {
        ROMFile rom(c.bytes, "x.bin", DeviceModel::C);
        EXPECT_FALSE(rom.isValid()) << c.what;
        EXPECT_TRUE(rom.getData().empty()) << c.what;
        EXPECT_EQ(rom.getFilename(), "") << c.what;
    }

    // A first chunk with id 3 makes four chunks.
    auto four = good;
    four[0x18000] = 3;
    for (int k = 1; k <= 3; ++k) four[0x18000 + size_t(k) * 0x8000] = uint8_t(3 - k);
    EXPECT_TRUE(ROMFile(four, "four.bin", DeviceModel::C).isValid());
}

TEST(VirusBanks, NumbersConvertBetweenSysexAndTheListOfBanks) {
    // the SysEx byte is the bank number; the edit buffer has no place in the list
    struct Row {
        uint8_t midi;
        uint32_t index;
    } rows[] = {{0, 0xFFFFFFFFu}, {1, 0}, {2, 1}, {7, 6}};
    for (const auto& r : rows) {
        const BankNumber b = fromMidiByte(r.midi);
        EXPECT_EQ(toMidiByte(b), r.midi);
        EXPECT_EQ(toArrayIndex(b), r.index) << int(r.midi);
        if (r.index != 0xFFFFFFFFu) {
            EXPECT_EQ(fromArrayIndex(uint8_t(r.index)), b);
        }
    }
    EXPECT_EQ(fromArrayIndex(0xFF), BankNumber::EditBuffer);
    EXPECT_EQ(fromArrayIndex(0), BankNumber::A);
}

TEST(VirusRom, ModelFromTheOsVersion) {
    struct Case {
        const char* version;
        DeviceModel model;
    };
    for (const Case& c : {Case{"vb 4.9", DeviceModel::B}, Case{"vcl 1", DeviceModel::B}, Case{"vrt 2", DeviceModel::B},
                          Case{"vc 6", DeviceModel::C}, Case{"vr_6 1", DeviceModel::C}, Case{"vr 3", DeviceModel::B},
                          Case{"v2 1", DeviceModel::A}, Case{"vx 1", DeviceModel::Invalid}, Case{"", DeviceModel::Invalid}}) {
        const std::string text = std::string("(C)ACCESS [X] [") + c.version + "]";
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        EXPECT_EQ(ROMLoader::detectModel(bytes), c.model) << c.version;
    }
    EXPECT_EQ(ROMFile::readOsVersion(std::vector<uint8_t>(10, 'x')), "");
    EXPECT_EQ(getModelName(7), "<invalid>");
}

synthLib::DeviceCreateParams params(std::vector<uint8_t> rom, DeviceModel model = DeviceModel::C) {
    synthLib::DeviceCreateParams p;
    p.romData = std::move(rom);
    p.romName = "test.bin";
    p.customData0 = uint64_t(model);
    p.hostSamplerate = 48000.0f;
    return p;
}

// Frequency of the left channel from its rising zero crossings.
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

struct Machine {
    virustest::QuietLogs quiet;
    Device device;
    synthLib::Plugin plugin{&device, {}};
    std::vector<std::vector<float>> outs = std::vector<std::vector<float>>(12);
    explicit Machine(std::vector<uint8_t> rom = virustest::image(), DeviceModel model = DeviceModel::C)
        : device(params(std::move(rom), model)) {
        plugin.setHostSamplerate(48000.0f, 0.0f);
    }

    std::vector<float> play(size_t frames) {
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
    }
    void midi(uint8_t s, uint8_t d1, uint8_t d2) {
        plugin.addMidiEvent(synthLib::SMidiEvent(synthLib::MidiEventSource::Host, synthLib::MidiStatusByte(s), d1, d2));
    }
    void sysex(std::vector<uint8_t> bytes) {
        synthLib::SMidiEvent e(synthLib::MidiEventSource::Host);
        e.sysex = std::move(bytes);
        plugin.addMidiEvent(e);
    }
    uint32_t x(uint32_t address) { return device.dsp().memory().get(dsp56k::MemArea_X, address); }
    static float rms(const std::vector<float>& s, size_t from) {
        double sum = 0.0;
        for (size_t i = from; i < s.size(); ++i) sum += double(s[i]) * s[i];
        return float(std::sqrt(sum / double(s.size() - from)));
    }
    static float peak(const std::vector<float>& s, size_t from) {
        float p = 0.0f;
        for (size_t i = from; i < s.size(); ++i) p = std::max(p, std::fabs(s[i]));
        return p;
    }
};

TEST(VirusMachine, BootsAndPlaysNotesAtTheHostRate) {
    Machine m;
    EXPECT_EQ(m.device.getSamplerate(), 46875.0f);
    EXPECT_FALSE(m.device.hasArpeggiators()) << "a firmware without patterns keeps its own arpeggiator";
    // The default single went to the DSP when the machine started.
    const auto first = m.play(4096);
    EXPECT_EQ(m.x(0x1F), 1u) << "one preset received";
    EXPECT_EQ(m.x(0x3FF), 0x104000u) << "a single for the single mode's edit buffer";
    EXPECT_EQ(m.x(0x400), (5u << 16) | (uint32_t(virustest::single(0, 0)[1]) << 8) | virustest::single(0, 0)[2]);
    EXPECT_EQ(Machine::peak(first, 0), 0.0f) << "silent before a note";

    m.midi(0x90, 69, 100);
    const auto held = m.play(24000);
    // The firmware steps the saw by note x $1000 twice a frame at 46875 Hz.
    const double expected = 2.0 * 69.0 * 4096.0 / 16777216.0 * 46875.0;
    EXPECT_NEAR(frequency(std::vector<float>(held.begin() + 4096, held.end()), 48000.0), expected, expected * 0.005);
    // A full-scale saw at the default single's level of one quarter.
    EXPECT_NEAR(Machine::rms(held, 4096), 0.25f / std::sqrt(3.0f), 0.006f);

    m.midi(0x80, 69, 0);
    const auto released = m.play(4096);
    EXPECT_LT(Machine::peak(released, 2048), 0.01f);
}

// A machine made from a ROM image carries the image's name, bytes, model and
// MD5 digest in its creation parameters.
TEST(VirusMachine, IsBuiltWithTheImagesNameBytesModelAndDigest) {
    virustest::QuietLogs quiet;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::set<std::string> digests;
    for (const Case& c : {Case{"c.bin", virustest::image()}, Case{"small.bin", virustest::image(0x40000)}}) {
        const ROMFile rom(c.bytes, c.name, ROMLoader::detectModel(c.bytes));
        ASSERT_TRUE(rom.isValid()) << c.name;
        Device device(createParams(rom, 44100.0f));
        ASSERT_TRUE(device.isValid()) << c.name;
        const auto& p = device.getDeviceCreateParams();
        EXPECT_EQ(p.romName, c.name);
        EXPECT_EQ(p.romData, c.bytes) << c.name;
        EXPECT_EQ(p.romHash, baseLib::MD5(c.bytes)) << c.name;
        EXPECT_NE(p.romHash, baseLib::MD5()) << c.name;
        EXPECT_EQ(p.customData0, uint64_t(DeviceModel::C)) << c.name;
        EXPECT_EQ(p.hostSamplerate, 44100.0f) << c.name;
        EXPECT_EQ(p.preferredSamplerate, 0.0f) << c.name;
        EXPECT_TRUE(p.dataFolder.empty()) << c.name;
        digests.insert(p.romHash.toString());
    }
    EXPECT_EQ(digests.size(), 2u) << "each image has its own digest";
}

TEST(VirusMachine, TheVirusAPlaysThroughTheEssiOfItsDsp56303) {
    Machine m(virustest::image(0x80000, "(C)ACCESS [TEST OS] [V2 1]", "virus_fw_a"), DeviceModel::A);
    auto* periph = dynamic_cast<dsp56k::Peripherals56303*>(m.device.dsp().dsp().getPeriph(0));
    ASSERT_NE(periph, nullptr) << "the A's DSP is a 56303";
    EXPECT_EQ(periph->getEssi(1).readCRB() & 0x3C000u, 0u) << "its second ESSI is off after the boot";
    EXPECT_NE(periph->getEssi(0).readCRB() & 0x10000u, 0u) << "the firmware's transmitter 0 is on";
    const auto first = m.play(4096);
    EXPECT_EQ(m.x(0x1F), 1u) << "one preset received";
    EXPECT_EQ(Machine::peak(first, 0), 0.0f) << "silent before a note";
    m.midi(0x90, 69, 100);
    const auto held = m.play(24000);
    const double expected = 2.0 * 69.0 * 4096.0 / 16777216.0 * 46875.0;
    EXPECT_NEAR(frequency(std::vector<float>(held.begin() + 4096, held.end()), 48000.0), expected, expected * 0.005);
    EXPECT_NEAR(Machine::rms(held, 4096), 0.25f / std::sqrt(3.0f), 0.006f);
}

// The Virus A's firmware is not waited for to say it has booted: one that
// never sends the acknowledgement plays all the same.
TEST(VirusMachine, TheVirusAStartsWithoutItsBootAcknowledgement) {
    auto bytes = virustest::image(0x80000, "(C)ACCESS [TEST OS] [V2 1]", "virus_fw_a");
    // The acknowledgement's first word, $F40000, among the first chunk's items becomes $F50000.
    const size_t items = size_t(uint8_t(bytes[0x18001] - 1)) * 256 + bytes[0x18002];
    int patched = 0;
    for (size_t k = 0; k < items; ++k) {
        uint8_t* w = &bytes[0x18003 + 3 * k];
        if (w[0] == 0xF4 && w[1] == 0 && w[2] == 0) {
            w[0] = 0xF5;
            ++patched;
        }
    }
    ASSERT_EQ(patched, 1);
    virustest::QuietLogs quiet;
    setBootTimeLimit(std::chrono::milliseconds(3000));
    std::unique_ptr<Machine> m;
    EXPECT_NO_THROW(m = std::make_unique<Machine>(bytes, DeviceModel::A));
    setBootTimeLimit(std::chrono::milliseconds(5000));
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->device.microcontroller().dspHasBooted()) << "it never said so";
    auto* periph = dynamic_cast<dsp56k::Peripherals56303*>(m->device.dsp().dsp().getPeriph(0));
    ASSERT_NE(periph, nullptr);
    EXPECT_EQ(periph->getEssi(1).readCRB() & 0x3C000u, 0u) << "its second ESSI is off after the boot";
    m->play(4096);
    m->midi(0x90, 69, 100);
    const auto held = m->play(24000);
    const double expected = 2.0 * 69.0 * 4096.0 / 16777216.0 * 46875.0;
    EXPECT_NEAR(frequency(std::vector<float>(held.begin() + 4096, held.end()), 48000.0), expected, expected * 0.005);
}

// Above $20000 the Virus's DSP sees one external memory from P, X and Y
// alike; below it the three spaces are apart.
TEST(VirusMachine, PAndXAndYShareTheMemoryAbove20000) {
    virustest::QuietLogs quiet;
    for (const bool a : {false, true}) {
        SCOPED_TRACE(a ? "Virus A" : "Virus B and C");
        DspSingle dsp(0x40000, false, nullptr, a);
        dsp56k::Memory& m = dsp.memory();
        m.set(dsp56k::MemArea_X, 0x20010, 0x123456);
        EXPECT_EQ(m.get(dsp56k::MemArea_P, 0x20010), 0x123456u);
        EXPECT_EQ(m.get(dsp56k::MemArea_Y, 0x20010), 0x123456u);
        m.set(dsp56k::MemArea_P, 0x3FFFF, 0x654321);
        EXPECT_EQ(m.get(dsp56k::MemArea_X, 0x3FFFF), 0x654321u);
        m.set(dsp56k::MemArea_X, 0x1FFFF, 0xABCDEF);
        EXPECT_EQ(m.get(dsp56k::MemArea_Y, 0x1FFFF), 0u);
        EXPECT_EQ(m.get(dsp56k::MemArea_P, 0x1FFFF), 0u);
    }
}

// The DSP starts on a 128-byte boundary of the one block that holds it, its
// memory object and the memory's words, whatever the set-up.
TEST(VirusMachine, TheDspAndItsMemoryShareOneAlignedBlock) {
    virustest::QuietLogs quiet;
    struct Case {
        const char* name;
        uint32_t size;
        bool use56367, use56303;
    };
    for (const Case& c : {Case{"Virus A", 0x40000, false, true}, Case{"Virus B and C", 0x40000, false, false},
                          Case{"Snow and TI", 0x100000, true, false}}) {
        SCOPED_TRACE(c.name);
        DspSingle dsp(c.size, c.use56367, nullptr, c.use56303);
        const auto at = reinterpret_cast<uintptr_t>(&dsp.dsp());
        const auto mem = reinterpret_cast<uintptr_t>(&dsp.memory());
        EXPECT_EQ(at % 128, 0u);
        EXPECT_GE(mem, at + sizeof(dsp56k::DSP));
        EXPECT_LT(mem, at + sizeof(dsp56k::DSP) + alignof(dsp56k::Memory));
    }
}

// Work for the DSP's thread: at once on the caller's thread while none runs,
// else between the thread's batches in the order it was queued. A command
// stream that fits the host port is delivered before the DSP starts.
TEST(VirusDsp, WorkRunsOnItsThreadInTheOrderQueued) {
    virustest::QuietLogs quiet;
    DspSingle d(0x40000);
    std::thread::id ran;
    d.runOnDspThread([&] { ran = std::this_thread::get_id(); });
    EXPECT_EQ(ran, std::this_thread::get_id());
    EXPECT_THROW(d.runOnDspThread({}), std::bad_function_call);

    ROMFile::BootRom boot;
    boot.offset = 0x100;
    boot.data = {0x0C0100};  // jmp $100
    boot.size = 1;
    d.boot(boot, {0x000001, 0x000002, 0x000003});
    EXPECT_TRUE(d.waitForBoot(std::chrono::milliseconds(0))) << "delivered before the DSP runs";
    EXPECT_EQ(uint32_t(d.dsp().regs().pc), 0x100u);

    EXPECT_EQ(d.compiler(), nullptr) << "no compiler before the DSP has run";
    d.startDSPThread(true);
    std::vector<int> order;
    std::atomic<bool> done{false};
    dsp56k::Jit* compiler = nullptr;
    for (int i = 0; i < 8; ++i)
        d.runOnDspThread([&, i] {
            EXPECT_NE(std::this_thread::get_id(), ran);
            order.push_back(i);
            if (i == 7) {
                compiler = d.compiler();
                done = true;
            }
        });
    while (!done) std::this_thread::yield();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
#ifdef TDL_DSP_JIT
    // between batches: the compiler that runs the DSP, as the core holds it
    EXPECT_NE(compiler, nullptr);
#endif
    EXPECT_EQ(compiler, d.dsp().compiler());
    d.stopDSPThread();
}

// A transmitted frame writes the even outputs from its slot 0 and the odd
// ones from its slot 1, and only the slots it has: a frame without slots
// leaves the host's buffers as they were.
TEST(VirusDsp, OutputFramesWriteOnlyTheSlotsTheyHave) {
    virustest::QuietLogs quiet;
    DspSingle d(0x40000);
    const uint32_t slotCounts[] = {1, 0, 2};
    for (uint32_t f = 0; f < 3; ++f) {
        dsp56k::TxFrame t;
        t.slotCount = slotCounts[f];
        for (uint32_t s = 0; s < 2; ++s)
            for (uint32_t k = 0; k < 6; ++k) t.slots[s][k] = (0x100000 * (s + 1)) | (k << 12) | f;
        d.audio().pushTx(t);
    }
    std::vector<std::vector<float>> out(12, std::vector<float>(3, 7.0f));
    synthLib::TAudioOutputs ptrs{};
    for (size_t k = 0; k < 12; ++k) ptrs[k] = out[k].data();
    d.processAudio(synthLib::TAudioInputs{}, ptrs, 3, 0, {});
    for (uint32_t f = 0; f < 3; ++f)
        for (uint32_t o = 0; o < 12; ++o) {
            const uint32_t slot = o % 2, tx = o / 2;
            const bool written = o < 6 && slot < slotCounts[f];
            const float want = written ? float((0x100000 * (slot + 1)) | (tx << 12) | f) / 8388608.0f : 7.0f;
            EXPECT_FLOAT_EQ(out[o][f], want) << "frame " << f << " output " << o;
        }
}

// Switching the Virus A's second ESSI off clears its transmitters and its
// receiver and keeps every other bit of its control register B.
TEST(VirusDsp, SecondEssiSwitchesOffKeepingTheOtherBits) {
    virustest::QuietLogs quiet;
    DspSingle dsp(0x40000, false, nullptr, true);
    auto* periph = dynamic_cast<dsp56k::Peripherals56303*>(dsp.dsp().getPeriph(0));
    ASSERT_NE(periph, nullptr);
    for (const uint32_t crb : {0xFFFFFFu, 0x3C000u, 0xC3FFFu, 0x000000u, 0x12345u}) {
        periph->getEssi(1).writeCRB(crb);
        dsp.disableESSI1();
        EXPECT_EQ(periph->getEssi(1).readCRB(), crb & ~0x3C000u) << std::hex << crb;
    }
}

// The Virus A's firmware may run the second ESSI of its DSP56303 while it
// boots, which carries no host audio and which nobody reads: however many
// frames it sends and takes, it never waits.
TEST(VirusMachine, TheVirusAsSecondEssiNeverWaitsWhileItBoots) {
    virustest::QuietLogs quiet;
    DspSingle dsp(0x40000, false, nullptr, true);
    auto* periph = dynamic_cast<dsp56k::Peripherals56303*>(dsp.dsp().getPeriph(0));
    ASSERT_NE(periph, nullptr);
    dsp56k::Essi& essi1 = periph->getEssi(1);
    essi1.writeCRB((1u << dsp56k::Essi::CRB_TE0) | (1u << dsp56k::Essi::CRB_RE));
    // Fewer frames than a ring holds first, so that a unit whose frames were
    // kept fails here rather than waiting below.
    for (size_t i = 0; i < dsp56k::Audio::RingSize / 2; ++i) {
        essi1.execTX();
        essi1.execRX();
    }
    ASSERT_FALSE(essi1.hasTxFrame()) << "its frames are not kept for a reader";
    for (size_t i = 0; i < 3 * dsp56k::Audio::RingSize; ++i) {
        essi1.execTX();
        essi1.execRX();
    }
    EXPECT_GE(essi1.transmitFrameCounter(), uint32_t(3 * dsp56k::Audio::RingSize));
    EXPECT_GE(essi1.receiveFrameCounter(), uint32_t(3 * dsp56k::Audio::RingSize));
    EXPECT_FALSE(essi1.hasTxFrame());
    // The first ESSI, which carries the host's audio, keeps its frames.
    dsp56k::Essi& essi0 = periph->getEssi(0);
    essi0.writeCRB(1u << dsp56k::Essi::CRB_TE0);
    essi0.execTX();
    EXPECT_TRUE(essi0.hasTxFrame());
}

TEST(VirusMachine, TheTiPlaysOnItsTwoDspsAtItsOwnRate) {
    // An installer holding the TI's firmware and one preset file of 512 singles.
    std::vector<uint8_t> presets(0x40000, 0);
    for (int p = 0; p < 512; ++p) {
        auto s = virustest::single(p / 128, p % 128);
        s[0] = 12;  // a TI single of 512 bytes
        std::memcpy(&presets[size_t(p) * 512], s.data(), s.size());
    }
    Machine m(virustest::installer({{"vti.bin", virustest::tiImage("virus_fw_ti"), presets}}), DeviceModel::TI);
    EXPECT_EQ(m.device.getSamplerate(), 48000.0f) << "the first preferred rate at or above the host's";
    EXPECT_EQ(m.device.getChannelCountOut(), 12u);
    EXPECT_EQ(m.device.getInternalLatencyMidiToOutput(), 216u);
    ASSERT_NE(m.device.dspB(), nullptr);
    std::vector<float> rates;
    m.device.getPreferredSamplerates(rates);
    EXPECT_EQ(rates, (std::vector<float>{44100.0f, 48000.0f}));

    const auto first = m.play(4096);
    EXPECT_EQ(m.x(0x1F), 1u) << "the default single reached DSP A";
    auto xB = [&](uint32_t a) { return m.device.dspB()->memory().get(dsp56k::MemArea_X, a); };
    EXPECT_EQ(xB(0x1F), 1u) << "and DSP B";
    EXPECT_EQ(Machine::peak(first, 0), 0.0f);
    m.midi(0x90, 69, 100);
    const auto held = m.play(24000);
    EXPECT_EQ(xB(0x10), 1u) << "DSP B hears the note too";
    const double expected = 2.0 * 69.0 * 4096.0 / 16777216.0 * 48000.0;
    EXPECT_NEAR(frequency(std::vector<float>(held.begin() + 4096, held.end()), 48000.0), expected, expected * 0.005);
    EXPECT_NEAR(Machine::rms(held, 4096), 0.25f / std::sqrt(3.0f), 0.006f);

    EXPECT_EQ(m.device.getDspClockPercent(), 100u);
    EXPECT_TRUE(m.device.setDspClockPercent(150));
    EXPECT_EQ(m.device.getDspClockPercent(), 150u);
    EXPECT_FALSE(m.device.setDspClockPercent(0));
    EXPECT_EQ(m.device.getDspClockPercent(), 150u);
    m.play(1024);
    EXPECT_EQ(m.device.dsp().clock().getSpeedPercent(), 150u) << "set on the DSP's thread";
    EXPECT_EQ(m.device.dspB()->clock().getSpeedPercent(), 150u);

    EXPECT_FALSE(m.device.setSamplerate(46875.0f));
    EXPECT_TRUE(m.device.setSamplerate(88200.0f));
    EXPECT_EQ(m.device.getSamplerate(), 88200.0f);
    m.play(2048);
    EXPECT_EQ(m.x(0x18), 0x401005u) << "the firmware is told the rate (its last parameter word)";
}

// The TI family's firmware steps address registers in bit-reversed
// arithmetic; the DSPs' compiler takes those steps into its code instead of
// leaving each to the interpreter.
TEST(VirusMachine, TheTiCompilesItsBitReversedAddressSteps) {
    std::vector<uint8_t> presets(0x40000, 0);
    Machine m(virustest::installer({{"vti.bin", virustest::tiImage("virus_fw_ti_bitrev"), presets}}), DeviceModel::TI);
    m.play(4096);
    const uint32_t first = m.x(0x14);
    const dsp56k::BatchInstructionCounts before = dsp56k::batchInstructionCounts();
    m.play(16384);
    const dsp56k::BatchInstructionCounts after = dsp56k::batchInstructionCounts();
    const uint64_t slots = m.x(0x14) - first;
    ASSERT_GE(slots, 16384u) << "two slots a frame";
    const uint64_t interpreted = after.interpreted - before.interpreted;
    EXPECT_LT(interpreted, slots / 4) << interpreted << " instructions interpreted in " << slots << " slots";
}

TEST(VirusMachine, ParameterSysexReachesTheDspAndTheEditBuffer) {
    Machine m;
    m.play(1024);
    // Page A, the single mode's part, parameter 40 (the firmware's level) = 96.
    m.sysex({0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x70, 0x40, 40, 96, 0xF7});
    m.midi(0x90, 60, 100);
    const auto out = m.play(8192);
    EXPECT_EQ(m.x(0x17), 0xF4F470u);
    EXPECT_EQ(m.x(0x18), (0x40u << 16) | (40u << 8) | 96u);
    EXPECT_EQ(m.x(0x200 + 40), 96u << 16);
    EXPECT_NEAR(Machine::rms(out, 4096), 0.75f / std::sqrt(3.0f), 0.015f) << "a level of three quarters";
    EXPECT_EQ(m.device.microcontroller().singleEditBuffer()[40], 96);
}

TEST(VirusMachine, DumpsRoundTripAndStateRestores) {
    Machine m;
    m.play(1024);
    // A single dump into the edit buffer, then a request for it.
    auto s = virustest::single(1, 7);
    s[40] = 99;
    ROMFile::TPreset p{};
    std::copy(s.begin(), s.end(), p.begin());
    const auto dump = Microcontroller::createSingleDump(DeviceModel::C, BankNumber::EditBuffer, 0x40, p, 0x10);
    ASSERT_EQ(dump.size(), 267u);
    std::vector<synthLib::SMidiEvent> replies;
    // Taken at once, or held back while the boot's preset is still on its
    // way (the DSP runs on a thread of its own) and taken after it.
    m.device.microcontroller().sendSysex(dump, replies, synthLib::MidiEventSource::Host);
    m.play(2048);
    for (int i = 0; i < 200 && m.x(0x1F) != 2u; ++i) m.play(512);
    EXPECT_EQ(m.x(0x1F), 2u) << "the dumped single went to the DSP";
    EXPECT_EQ(m.x(0x400 + 13), (uint32_t(s[39]) << 16) | (uint32_t(s[40]) << 8) | s[41]);
    m.device.microcontroller().sendSysex({0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x30, 0x00, 0x40, 0xF7}, replies,
                                         synthLib::MidiEventSource::Host);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].sysex, dump);

    // The state holds the edit buffer; a fresh machine restores it.
    std::vector<uint8_t> state;
    ASSERT_TRUE(m.device.getState(state, synthLib::StateType::Current));
    Machine other;
    ASSERT_TRUE(other.device.setState(state, synthLib::StateType::Current));
    other.play(4096);
    for (int i = 0; i < 200 && other.x(0x400 + 13) != m.x(0x400 + 13); ++i) other.play(512);
    EXPECT_EQ(other.device.microcontroller().singleEditBuffer(), m.device.microcontroller().singleEditBuffer());
    EXPECT_EQ(other.x(0x400 + 13), m.x(0x400 + 13)) << "the restored single reached the DSP";

    // The TI form: 524 bytes with a second checksum over everything before it.
    ROMFile::TPreset all{};
    all.fill(0x41);
    const auto ti = Microcontroller::createSingleDump(DeviceModel::TI, BankNumber::A, 5, all, 0x10);
    ASSERT_EQ(ti.size(), 524u);
    EXPECT_EQ(ti[265], 0x26);
    uint32_t sum = 0;
    for (size_t i = 5; i < 522; ++i) sum += ti[i];
    EXPECT_EQ(ti[522], sum & 0x7F);
}

// A microcontroller built on an image that is no ROM attaches no DSP: with
// no DSP to wait for, it counts as booted and its (absent) MIDI queues as
// time-stamped, and it holds no presets.
TEST(VirusMicrocontroller, WithoutADspNothingIsWaitedFor) {
    virustest::QuietLogs quiet;
    for (const DeviceModel model : {DeviceModel::C, DeviceModel::TI}) {
        const ROMFile rom({}, "none.bin", model);
        ASSERT_FALSE(rom.isValid());
        DspSingle dsp(0x40000);
        Microcontroller mc(dsp, rom);
        EXPECT_TRUE(mc.dspHasBooted()) << int(model);
        EXPECT_TRUE(mc.enableMidiTimestamps()) << int(model);
        EXPECT_FALSE(mc.partProgramChange(SINGLE, 0)) << "no single banks";
    }
}

TEST(VirusMachine, FirmwareThatDoesNotStartIsRefused) {
    virustest::QuietLogs quiet;
    setBootTimeLimit(std::chrono::milliseconds(300));
    // Valid chunks whose boot program never reads the host port.
    auto bytes = virustest::image();
    for (size_t i = 0; i < 3; ++i) bytes[0x18000 + 3 + 6 + i] = 0;  // boot word 0: nop
    bytes[0x18000 + 3 + 0] = 0;
    bytes[0x18000 + 3 + 1] = 0;
    bytes[0x18000 + 3 + 2] = 1;  // a boot program of one word (a nop, then the empty memory runs)
    EXPECT_THROW(Device d(params(bytes)), synthLib::DeviceException);
    std::vector<uint8_t> junk(0x80000, 0);
    EXPECT_THROW(Device d(params(junk)), synthLib::DeviceException);
    setBootTimeLimit(std::chrono::milliseconds(5000));
}


// A firmware that acknowledges its boot only after it has taken some input
// frames starts: the machine plays silence through it while it waits, on
// every model that waits for the acknowledgement, and then hands it the
// default single.
TEST(VirusMachine, AFirmwareThatAcknowledgesItsBootOnceItsAudioRunsStarts) {
    for (const DeviceModel model : {DeviceModel::B, DeviceModel::C}) {
        std::unique_ptr<Machine> m;
        ASSERT_NO_THROW(m = std::make_unique<Machine>(
                            virustest::image(0x80000, "(C)ACCESS [TEST OS] [VC 6.5]", "virus_fw_late_ack"), model))
            << int(model);
        EXPECT_TRUE(m->device.microcontroller().dspHasBooted()) << int(model);
        m->play(4096);
        EXPECT_EQ(m->x(0x1F), 1u) << int(model) << ": the default single reached the DSP";
        EXPECT_GE(m->x(0x14), 64u) << int(model);
    }
}

TEST(VirusFrontPanel, TheMessageCarriesPartsAndPhases) {
    auto bytes = [](const FrontpanelState& s) {
        synthLib::SMidiEvent e;
        s.toMidiEvent(e);
        return e.sysex;
    };
    FrontpanelState s;
    std::vector<uint8_t> quiet{0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x09, 0, 0, 0};
    quiet.resize(30, 0);
    quiet.push_back(0xF7);
    EXPECT_EQ(bytes(s), quiet);
    struct Case {
        int part;
        uint8_t b7, b8, b9;
    };
    for (const Case& c : {Case{7, 0, 1, 0}, Case{15, 2, 0, 0}, Case{14, 1, 0, 0}, Case{0, 0, 0, 1}, Case{6, 0, 0, 0x40},
                          Case{13, 0, 0x40, 0}}) {
        s.clear();
        s.midiEventReceived[size_t(c.part)] = true;
        const auto b = bytes(s);
        EXPECT_EQ(b[7], c.b7) << c.part;
        EXPECT_EQ(b[8], c.b8) << c.part;
        EXPECT_EQ(b[9], c.b9) << c.part;
    }
    s.clear();
    s.lfoPhases[0] = 1.0f;
    s.lfoPhases[4] = -2.0f;
    const auto b = bytes(s);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 10, b.begin() + 14), (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x3F}));
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 26, b.begin() + 30), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0xC0}));
    EXPECT_FLOAT_EQ(FrontpanelState::timerPhase(0xFFFF01, 0xFFFF80, 0.0f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(FrontpanelState::timerPhase(0, 0x7FFFFF, 0.5f, 1.0f), (float(0x7FFFFF) / float(0xFFFFFF) - 0.5f) * 2.0f);
}

// The phases are read from the timers of either kind of DSP: the A's 56303
// and the 56362 of the others; the asked LFO alone changes.
TEST(VirusFrontPanel, PhasesComeFromTheDspTimers) {
    for (bool a : {false, true}) {
        DspSingle dsp(0x40000, false, nullptr, a);
        dsp56k::IPeripherals* p = dsp.dsp().getPeriph(0);
        dsp56k::Timers* timers = nullptr;
        if (auto* q = dynamic_cast<dsp56k::Peripherals56362*>(p)) timers = &q->getTimers();
        if (auto* q = dynamic_cast<dsp56k::Peripherals56303*>(p)) timers = &q->getTimers();
        ASSERT_NE(timers, nullptr) << a;
        timers->writeTLR(1, 0xFFFF01);
        timers->writeTCR(1, 0xFFFF80);
        FrontpanelState s;
        s.lfoPhases.fill(-1.0f);
        s.updateLfoPhaseFromTimer(dsp.dsp(), 2, 1);
        EXPECT_FLOAT_EQ(s.lfoPhases[2], 0.5f) << a;
        EXPECT_EQ(s.lfoPhases[0], -1.0f) << a;
        FrontpanelState::updatePhaseFromTimer(s.lfoPhases[4], dsp.dsp(), 1, 0.5f, 1.0f);
        EXPECT_NEAR(s.lfoPhases[4], 0.0f, 1e-6f) << a;
    }
}

TEST(VirusMachine, EachBlockEndsWithTheFrontPanelMessage) {
    Machine m;
    m.play(1024);
    // a note on the channel of the multi's first part
    const auto& multi = m.device.microcontroller().multiEditBuffer();
    const uint8_t channel = multi[64] & 0x0F;
    std::vector<synthLib::SMidiEvent> in, out;
    in.emplace_back(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, 60, 100);
    in.back().status = static_cast<uint8_t>(0x90 | channel);
    std::vector<std::vector<float>> buffers(6, std::vector<float>(256));
    synthLib::TAudioOutputs o{};
    for (size_t k = 0; k < 6; ++k) o[k] = buffers[k].data();
    m.device.process({}, o, 256, in, out);
    ASSERT_FALSE(out.empty());
    const auto& panel = out.back();
    ASSERT_EQ(panel.sysex.size(), 31u);
    EXPECT_EQ(panel.source, synthLib::MidiEventSource::Internal);
    EXPECT_EQ(panel.sysex[9] & 1, 1) << "the first part heard it";
    for (size_t p = 0; p < 16; ++p) {
        const uint8_t byte = p < 7 ? panel.sysex[9] : p < 14 ? panel.sysex[8] : panel.sysex[7];
        const size_t bit = p < 7 ? p : p < 14 ? p - 7 : p - 14;
        EXPECT_EQ((byte >> bit) & 1, multi[64 + p] == channel ? 1 : 0) << "part " << p;
    }
    // the next block starts afresh
    out.clear();
    m.device.process({}, o, 256, {}, out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().sysex[7] | out.back().sysex[8] | out.back().sysex[9], 0);
}

}  // namespace

// The listening firmware passes its input through. With a latency of L
// frames the host's input comes out L frames later than with none, the
// latency's frames all ahead of it, in blocks of any length and wherever in
// a block it falls; MIDI keeps its own pace meanwhile.
TEST(VirusDsp, InputComesOutTheLatencyLaterThanWithout) {
    virustest::QuietLogs quiet;
    const auto rom = virustest::image(0x80000, "(C)ACCESS [TEST OS] [VC 6.5]", "virus_fw_listen");
    // Frames from the host frame that carries an impulse to the first
    // output frame that carries it; none when it never comes.
    const auto onset = [&](uint32_t latency, size_t block, size_t strike) -> std::optional<size_t> {
        synthLib::DeviceCreateParams p;
        p.romData = rom;
        p.romName = "test.bin";
        p.customData0 = uint64_t(DeviceModel::C);
        p.hostSamplerate = 48000.0f;
        Device d(p);
        d.setExtraLatencySamples(latency);
        std::vector<float> in0(block), in1(block);
        std::array<std::vector<float>, 6> out;
        synthLib::TAudioOutputs outs{};
        for (size_t k = 0; k < out.size(); ++k) {
            out[k].assign(block, 0.0f);
            outs[k] = out[k].data();
        }
        std::vector<synthLib::SMidiEvent> none, got;
        for (size_t at = 0; at < strike + latency + 4 * block + 64; at += block) {
            std::fill(in0.begin(), in0.end(), 0.0f);
            if (strike >= at && strike < at + block) in0[strike - at] = 0.5f;
            d.process({in0.data(), in1.data(), nullptr, nullptr}, outs, block, none, got);
            for (size_t i = 0; i < block; ++i)
                for (const auto& o : out)
                    if (at + i >= strike && std::fabs(o[i]) > 0.25f) return at + i - strike;
        }
        return std::nullopt;
    };
    struct Case {
        uint32_t latency;
        size_t block, strike;
    };
    for (const Case& c : {Case{16, 128, 40 * 128 + 17}, Case{64, 128, 40 * 128}, Case{256, 128, 41 * 128 - 1},
                          Case{256, 512, 10 * 512 + 300}, Case{37, 64, 77 * 64 + 5}}) {
        SCOPED_TRACE("latency " + std::to_string(c.latency) + ", block " + std::to_string(c.block));
        const auto without = onset(0, c.block, c.strike), with = onset(c.latency, c.block, c.strike);
        ASSERT_TRUE(without && with) << "the input never came out";
        EXPECT_LE(*without, 4u) << "the firmware's own frames";
        EXPECT_EQ(*with, *without + c.latency);
    }
}

// The host's extra latency is followed up to the device's largest, 16384
// frames: with the listening firmware (input passed through to the output)
// an impulse fed at the device's own rate into both inputs comes out that
// many frames later (a latency above the largest counts as the largest), in
// blocks of several lengths, those longer than the device's pieces among
// them.
TEST(VirusMachine, AnImpulseComesOutTheExtraLatencyLater) {
    struct Case {
        uint32_t latency;
        size_t block;
    };
    const auto onset = [](uint32_t latency, size_t block) {
        Machine m(virustest::image(0x80000, "(C)ACCESS [TEST OS] [VC 6.5]", "virus_fw_listen"));
        m.device.setExtraLatencySamples(latency);
        std::vector<float> in(block, 0.0f);
        synthLib::TAudioOutputs o{};
        for (size_t k = 0; k < m.device.getChannelCountOut(); ++k) {
            m.outs[k].assign(block, 0.0f);
            o[k] = m.outs[k].data();
        }
        std::vector<synthLib::SMidiEvent> midiIn, midiOut;
        // The latency counter moves a frame per host frame: well past it
        // before the impulse, then the impulse and as long again after it.
        const size_t before = (latency + 8192 + block - 1) / block * block;
        const size_t impulseAt = before + block / 3;
        const size_t total = impulseAt + latency + 2048;
        for (size_t done = 0; done < total; done += block) {
            std::fill(in.begin(), in.end(), 0.0f);
            if (impulseAt >= done && impulseAt < done + block) in[impulseAt - done] = 0.5f;
            m.device.process({in.data(), in.data(), nullptr, nullptr}, o, block, midiIn, midiOut);
            for (size_t i = 0; i < block; ++i)
                if (std::fabs(m.outs[0][i]) > 0.25f || std::fabs(m.outs[1][i]) > 0.25f) return int64_t(done + i) - int64_t(impulseAt);
        }
        return int64_t(-1);
    };
    // Below the old ring's half, as the reference: each latency above it
    // moves the impulse by the difference, frame for frame.
    const int64_t base = onset(64, 512);
    ASSERT_GE(base, 0) << "the impulse passes through";
    for (const Case c : {Case{600, 512}, Case{5000, 1024}, Case{16384, 4096}, Case{16384, 20000}, Case{40000, 512}}) {
        const uint32_t followed = std::min<uint32_t>(c.latency, 16384);
        EXPECT_EQ(onset(c.latency, c.block), base + int64_t(followed) - 64)
            << "latency " << c.latency << ", blocks of " << c.block;
    }
}

// No host latency, small or odd, holds a single Virus's DSP and the audio
// thread on each other, in blocks of odd lengths as well, and the host's
// input still comes out the latency later than without.
TEST(VirusDsp, EveryLatencyAndBlockLengthKeepsTheAudioMoving) {
    virustest::QuietLogs quiet;
    const auto rom = virustest::image(0x80000, "(C)ACCESS [TEST OS] [VC 6.5]", "virus_fw_listen");
    const std::vector<size_t> blocks{1, 3, 64, 333, 1, 1021, 2048, 7};
    const size_t strike = 3 * 3478 + 1000;
    const auto onset = [&](uint32_t latency) {
        int64_t found = -1;
        virustest::withWatchdog("Virus at latency " + std::to_string(latency), [&] {
            synthLib::DeviceCreateParams p;
            p.romData = rom;
            p.romName = "test.bin";
            p.customData0 = uint64_t(DeviceModel::C);
            p.hostSamplerate = 48000.0f;
            Device d(p);
            d.setExtraLatencySamples(latency);
            std::vector<float> in0(2048), in1(2048, 0.0f);
            std::array<std::vector<float>, 6> out;
            synthLib::TAudioOutputs outs{};
            for (size_t k = 0; k < out.size(); ++k) {
                out[k].assign(2048, 0.0f);
                outs[k] = out[k].data();
            }
            std::vector<synthLib::SMidiEvent> none, got;
            size_t at = 0;
            for (size_t k = 0; at < strike + latency + 4096 && found < 0; ++k) {
                const size_t n = blocks[k % blocks.size()];
                std::fill(in0.begin(), in0.end(), 0.0f);
                if (strike >= at && strike < at + n) in0[strike - at] = 0.5f;
                d.process({in0.data(), in1.data(), nullptr, nullptr}, outs, n, none, got);
                for (size_t i = 0; i < n && found < 0; ++i)
                    for (size_t c = 0; c < out.size(); ++c)
                        if (at + i >= strike && std::fabs(out[c][i]) > 0.25f) found = int64_t(at + i - strike);
                at += n;
            }
        });
        return found;
    };
    const int64_t without = onset(0);
    ASSERT_GE(without, 0) << "the input came out";
    for (const uint32_t latency : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 63u, 64u, 65u, 255u, 256u, 257u})
        EXPECT_EQ(onset(latency), without + int64_t(latency)) << "latency " << latency;
}

// A firmware that turns its receivers on only some thousand frames into its
// run, partway through a block, after running ahead of the host with its
// transmitter alone: the machine gives its input all along, the frames it
// passed before their input came keep their input's place, so the host's
// input comes out exactly as late as from the firmware that listens from the
// start, the latency later than without. The machine runs under the watchdog.
TEST(VirusDsp, AFirmwareListeningLateGetsItsInputTheLatencyLater) {
    virustest::QuietLogs quiet;
    const auto listen = virustest::image(0x80000, "(C)ACCESS [TEST OS] [VC 6.5]", "virus_fw_listen");
    const auto late = virustest::image(0x80000, "(C)ACCESS [TEST OS] [VC 6.5]", "virus_fw_listen_late");
    // Frames from the host frame that carries an impulse to the first output
    // frame that carries it; -1 when it never comes.
    struct Case {
        uint32_t latency;
        size_t block;
    };
    const auto onset = [&](const std::vector<uint8_t>& rom, uint32_t latency, size_t block) {
        int64_t found = -1;
        virustest::withWatchdog("latency " + std::to_string(latency) + ", blocks of " + std::to_string(block), [&] {
            Machine m(rom);
            m.device.setExtraLatencySamples(latency);
            std::vector<float> in(block, 0.0f);
            synthLib::TAudioOutputs o{};
            for (size_t k = 0; k < m.device.getChannelCountOut(); ++k) {
                m.outs[k].assign(block, 0.0f);
                o[k] = m.outs[k].data();
            }
            std::vector<synthLib::SMidiEvent> midiIn, midiOut;
            // Well after the receivers are on.
            const size_t impulseAt = 40000 / block * block + block / 3;
            const size_t total = impulseAt + latency + 4096;
            for (size_t done = 0; done < total && found < 0; done += block) {
                std::fill(in.begin(), in.end(), 0.0f);
                if (impulseAt >= done && impulseAt < done + block) in[impulseAt - done] = 0.5f;
                m.device.process({in.data(), in.data(), nullptr, nullptr}, o, block, midiIn, midiOut);
                for (size_t i = 0; i < block && found < 0; ++i)
                    if (done + i >= impulseAt && (std::fabs(m.outs[0][i]) > 0.25f || std::fabs(m.outs[1][i]) > 0.25f))
                        found = int64_t(done + i) - int64_t(impulseAt);
            }
        });
        return found;
    };
    const int64_t without = onset(listen, 0, 512);
    ASSERT_GE(without, 0) << "the listening firmware's input came out";
    for (const Case c : {Case{0, 512}, Case{1, 333}, Case{64, 512}, Case{600, 512}, Case{5000, 512}, Case{37, 64},
                         Case{600, 1000}, Case{256, 4096}, Case{1500, 1021}}) {
        SCOPED_TRACE("latency " + std::to_string(c.latency) + ", blocks of " + std::to_string(c.block));
        EXPECT_EQ(onset(late, c.latency, c.block), without + int64_t(c.latency));
    }
}
