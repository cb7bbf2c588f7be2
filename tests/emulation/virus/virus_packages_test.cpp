// The packages Virus operating systems come in: the TI installer's file
// table and packed files, the A/B/C OS update's numbered packets, the demo
// song's marker, and the ROM search that builds images from update MIDI
// files (halves joined) and from installers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "virusLib/controlPreset.h"
#include "virusLib/romFile.h"
#include "virusLib/romLoader.h"
#include "virusLib/romUnpacker.h"
#include "quiet_logs.hpp"
#include "virus_rom.hpp"

using namespace virusLib;
namespace fs = std::filesystem;

namespace {


// Collects the log lines while it lives.
struct LogLines {
    // The log function captures this object's address, so an instance must stay where it was
    // built. Its end installs an empty function rather than the one set before, so two must not be
    // nested: when the inner one ended, the outer one would collect no more.
    std::vector<std::string> lines;
    LogLines() {
        Logging::setLogFunc([this](const std::string& s) { lines.push_back(s); });
    }
    ~LogLines() { Logging::setLogFunc({}); }
    // Looks for the text anywhere in a line, so a test names the telling part of a message and not
    // the whole line.
    bool has(const std::string& text) const {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
};

// Neighbouring bytes differ by 31 modulo 256, so a shift by one byte shows up, and two blocks with
// different seeds differ at each position. With seed 3 the block begins 3, 34, 65. The pattern
// repeats after 256 bytes.
std::vector<uint8_t> bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(i * 31 + seed);
    return out;
}

TEST(VirusInstaller, TableNamesTheChunksThatFollowIt) {
    virustest::QuietLogs quiet;
    const auto ti = bytes(64, 1), ti2 = bytes(96, 2);
    // Only the second entry has a preset file, which lets the checks below tell whether presets
    // stay with the firmware they follow. The three blocks differ in both length and seed, so a
    // mix-up cannot pass as equal.
    const auto inst = virustest::installer({{"vti.bin", ti, {}}, {"vti_2.bin", ti2, bytes(32, 3)}});
    EXPECT_TRUE(ROMUnpacker::isValidInstaller(inst));
    // Three bytes cannot hold even a four-character chunk name, so the check has to refuse them
    // without reading further.
    EXPECT_FALSE(ROMUnpacker::isValidInstaller({'F', 'O', 'R'}));

    const auto a = ROMUnpacker::getFirmware(inst, DeviceModel::TI);
    EXPECT_EQ(a.DSP, ti);
    EXPECT_TRUE(a.Presets.empty());
    const auto b = ROMUnpacker::getFirmware(inst, DeviceModel::TI2);
    EXPECT_EQ(b.DSP, ti2);
    ASSERT_EQ(b.Presets.size(), 1u);
    EXPECT_EQ(b.Presets[0], bytes(32, 3));
    EXPECT_TRUE(ROMUnpacker::getFirmware(inst, DeviceModel::Snow).DSP.empty()) << "not in the table";
    EXPECT_TRUE(ROMUnpacker::getFirmware(inst, DeviceModel::C).DSP.empty()) << "the empty name matches nothing";

    // Without a table first, nothing is found.
    LogLines log;
    // The container is well formed and has a chunk, but no table to give that chunk a file name.
    // The result is an empty firmware and a log line.
    EXPECT_TRUE(ROMUnpacker::getFirmware(virustest::container({{"FIRM", {1, 2}}}), DeviceModel::TI).DSP.empty());
    EXPECT_TRUE(log.has("Installer file table not found"));
}

TEST(VirusInstaller, PackedFilesKeep32BytesOfEachRecord) {
    std::vector<ROMUnpacker::Chunk> chunks(4);
    auto set = [](ROMUnpacker::Chunk& c, const char* name, std::vector<uint8_t> data) {
        // Copies the four characters of the name without the terminator of the literal.
        std::memcpy(c.name, name, 4);
        c.data = std::move(data);
        // The size is taken from c.data because the parameter has already been moved from.
        c.size = uint32_t(c.data.size());
    };
    std::vector<uint8_t> rec37(37, 0);
    // Each byte holds its own offset, so an output byte tells where it was read. f[0] is 3 and
    // f[31] is 34 below: the kept 32 bytes start at offset 3, and bytes 0 to 2, 35 and 36 are
    // dropped.
    for (size_t i = 0; i < 37; ++i) rec37[i] = uint8_t(i);
    set(chunks[0], "F001", rec37);
    set(chunks[1], "P001", std::vector<uint8_t>(70, 9));
    set(chunks[2], "F002", {1, 2});
    set(chunks[3], "F003", virustest::packed(bytes(64, 7)));
    // The letter selects chunks by the start of their name. P001 lies between F001 and F002 and
    // must add nothing, so the result is 32 + 0 + 64 = 96 bytes.
    const auto f = ROMUnpacker::unpackFile(chunks, 'F');
    ASSERT_EQ(f.size(), 32u + 0 + 64) << "37 bytes give one record, 2 bytes none";
    EXPECT_EQ(f[0], 3);
    EXPECT_EQ(f[31], 34);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 32, f.end()), bytes(64, 7)) << "chunks joined in their order";
    EXPECT_TRUE(ROMUnpacker::unpackFile(chunks, 'S').empty());
}

TEST(VirusInstaller, TiImageFromAnInstallerHoldsEveryModelsPresets) {
    virustest::QuietLogs quiet;
    // Preset files of 256 KiB hold 512 singles each; the Snow's has the demo song after its marker.
    std::vector<uint8_t> tiPresets(0x40000, 0), snowPresets(0x40000, 0);
    // A TI single takes 512 bytes and has its ten-character name at offset 240. Exactly ten bytes
    // are copied, so the literal's terminator does not land in the preset.
    std::memcpy(&tiPresets[240], "TI First  ", 10);
    // Single 127 starts at 127 x 512 = 65024 and is the last one of bank 0, a place that the bank
    // arithmetic checked below can reach in two ways.
    std::memcpy(&tiPresets[127 * 512 + 240], "TI Last   ", 10);
    std::memcpy(&snowPresets[240], "Snow One  ", 10);
    const char marker[] = "demoDrums Mixed                 ";
    // The marker fills 0x30000 to 0x3001F, so the demo data starts at 0x30020 with the byte set
    // next.
    std::memcpy(&snowPresets[0x30000], marker, 32);
    snowPresets[0x30020] = 0x5A;
    const auto dsp = virustest::tiImage();
    const auto inst = virustest::installer(
        {{"vti.bin", dsp, tiPresets}, {"vti_snow.bin", dsp, snowPresets}, {"vti_2.bin", dsp, {}}});

    // The Snow is requested although the table lists the TI first. The firmware must be the
    // Snow's, while the singles of the TI's preset file still come into the list.
    ROMFile rom(inst, "ti.bin", DeviceModel::Snow);
    ASSERT_TRUE(rom.isValid());
    EXPECT_EQ(rom.getBootRom().offset, virustest::BootAddress);
    EXPECT_EQ(rom.getCommandStream(), virustest::commandStream(dsptest::programWords("virus_fw")));
    // Each 0x40000-byte file gives 0x40000 / 512 = 512 singles. The entry vti_2.bin has no preset
    // file and adds none, so the total is 1024.
    EXPECT_EQ(rom.getSingleCount(), 1024u) << "the TI's presets, then the Snow's";
    ROMFile::TPreset p{};
    ASSERT_TRUE(rom.getSingle(0, 0, p));
    EXPECT_EQ(ROMFile::getSingleName(p), "TI First  ");
    // Bank 4 starts at 4 x 128 = 512, which is the first single after the TI's 512.
    ASSERT_TRUE(rom.getSingle(4, 0, p));
    EXPECT_EQ(ROMFile::getSingleName(p), "Snow One  ");
    // A single is found by bank x 128 + program in the one list.
    ASSERT_TRUE(rom.getSingle(1, -1, p));
    EXPECT_EQ(ROMFile::getSingleName(p), "TI Last   ");
    ASSERT_TRUE(rom.getSingle(0, 127, p));
    EXPECT_EQ(ROMFile::getSingleName(p), "TI Last   ");
    // The joined index decides, not the program number alone. Bank 1 with program -1 gave 1 x 128
    // - 1 = 127 and was accepted, while bank 0 with program -1 gives -1 and is refused. Bank 8
    // with program 0 gives 1024, one past the last single.
    EXPECT_FALSE(rom.getSingle(0, -1, p));
    EXPECT_FALSE(rom.getSingle(-1, 0, p));
    EXPECT_FALSE(rom.getSingle(8, 0, p)) << "past the 1024 singles";
    EXPECT_EQ(rom.getMultiCount(), 128u);
    ASSERT_TRUE(rom.getMulti(127, p));
    // Neither preset file built above contains this name, so the multis do not come from the
    // singles' data.
    EXPECT_EQ(ROMFile::getMultiName(p), "Init Multi");
    ASSERT_FALSE(rom.getDemoData().empty());
    EXPECT_EQ(rom.getDemoData()[0], 0x5A);
    // The demo data runs from behind the marker to the end of the preset file: 0x40000 - 0x30020 =
    // 0xFFE0 bytes.
    EXPECT_EQ(rom.getDemoData().size(), 0x40000u - 0x30020u);

    // An installer without the model's firmware is no image.
    LogLines log;
    // The only entry is vti.bin, and TI2 needs vti_2.bin. Another model's firmware is not taken in
    // its place.
    ROMFile none(virustest::installer({{"vti.bin", dsp, {}}}), "ti.bin", DeviceModel::TI2);
    EXPECT_FALSE(none.isValid());
    EXPECT_TRUE(none.getData().empty());
    EXPECT_TRUE(log.has("Could not unpack ROM file"));
}

// The search works on the vector it is given. On success everything up to the end of the marker is
// cut away, so {1, 2}, the 32 marker bytes and 9 become {9}. On failure the vector keeps its
// length.
TEST(VirusDemo, MarkerNeedsAByteAfterIt) {
    const std::string marker = "demoDrums Mixed                 ";
    std::vector<uint8_t> exact(marker.begin(), marker.end());
    EXPECT_FALSE(DemoPlaybackTI::findDemoData(exact));
    EXPECT_EQ(exact.size(), 32u);
    std::vector<uint8_t> data{1, 2};
    data.insert(data.end(), marker.begin(), marker.end());
    data.push_back(9);
    EXPECT_TRUE(DemoPlaybackTI::findDemoData(data));
    EXPECT_EQ(data, std::vector<uint8_t>{9});
}

TEST(VirusUpdate, PacketsBecomeTheFlashBytes) {
    virustest::QuietLogs quiet;
    const auto flash = bytes(0x40000, 5);
    auto packets = virustest::updatePackets(flash, 0);
    {
        // Packets are fed one by one in order, and the data is read once the closing packet has
        // made the update complete.
        MidiFileToRomData u;
        for (const auto& m : packets) ASSERT_TRUE(u.add(m));
        EXPECT_TRUE(u.isComplete());
        EXPECT_EQ(u.getData(), flash);
        EXPECT_EQ(u.getFirstSector(), 0);
    }
    // Through a Standard MIDI File, with another packet type in the middle.
    packets.insert(packets.begin() + 700, virustest::updatePacket(3, 1, flash.data(), 4, false, 0x51));
    // The inserted packet carries the numbers 3 and 1, which do not fit the sequence at position
    // 700. The bytes still come out equal to flash, so packets of another type are passed over
    // before their numbers are checked.
    MidiFileToRomData fromFile;
    EXPECT_TRUE(fromFile.load(virustest::midiFile(packets), true));
    EXPECT_EQ(fromFile.getData(), flash);

    // A sector holds 0x8000 bytes, so this block fills two of them. Starting at sector 1, as all
    // cases below do, it fills sectors 1 and 2.
    const auto two = bytes(0x10000, 9);
    // An empty log text means that no message is checked, and size counts only where ok is true.
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> packets;
        bool ok;
        std::string log;
        size_t size;
    };
    std::vector<Case> cases;
    {
        // The first packet announces the sector. Without it the stream starts with data packet 0
        // 0, which is refused because no sector has been opened.
        auto p = virustest::updatePackets(two, 1);
        p.erase(p.begin());
        cases.push_back({"a data packet first", p, false, "expected packet index 127 8 but got 0 0", 0});
    }
    {
        // The third argument sets the sector number in the closing packet. The data ends with
        // sector 2, so 4 leaves a gap at sector 3.
        auto p = virustest::updatePackets(two, 1, 4);
        cases.push_back({"sector 4 where 3 is missing", p, false, "expected packet index 127 4 but got 127 4", 0});
        // Replaces the closing packet with one numbered 127 126. This number ends the update
        // whatever sector came last, so the same data is now complete with its 0x10000 bytes.
        p.back() = virustest::updatePacket(0x7F, 126, two.data(), 1);
        cases.push_back({"marker 126 ends it", p, true, "", 0x10000});
    }
    {
        auto p = virustest::updatePackets(two, 1);
        p[5][10] = 0x1F;  // a nibble above 15, the checksum made again
        uint32_t sum = 0;
        // The checksum is the sum from byte 5 up to the two last bytes, cut to 7 bits and stored
        // in the last byte but one. It is made again so that the packet fails on the nibble and
        // not on the checksum.
        for (size_t i = 5; i + 2 < p[5].size(); ++i) sum += p[5][i];
        p[5][p[5].size() - 2] = uint8_t(sum & 0x7F);
        cases.push_back({"a nibble above 15", p, false, "Invalid data, high nibble must be 0", 0});
    }
    {
        auto p = virustest::updatePackets(two, 1);
        // Packet 0 opens the sector, so packet 9 carries the ninth block of 64 bytes, at offset 8
        // x 64 = 512. Four blocks share one MSB, so block 8 is numbered MSB 2, LSB 0. The last
        // argument spoils the checksum.
        p[9] = virustest::updatePacket(2, 0, two.data() + 8 * 64, 64, true);
        cases.push_back({"a wrong checksum", p, false, "Packet MSB 2 LSB 0 is invalid, wrong checksum", 0});
    }
    for (const Case& c : cases) {
        // A new collector for each case keeps a message of an earlier case from satisfying this
        // one.
        LogLines log;
        MidiFileToRomData u;
        bool ok = true;
        // Once a packet is refused, the short circuit stops feeding, so the state checked next is
        // the one right after the first error.
        for (const auto& m : c.packets) ok = ok && u.add(m);
        EXPECT_EQ(ok && u.isComplete(), c.ok) << c.what;
        if (!c.log.empty()) {
            EXPECT_TRUE(log.has(c.log)) << c.what;
        }
        if (c.ok) {
            EXPECT_EQ(u.getData().size(), c.size) << c.what;
        }
        // Loads the same packets into the object that has already been fed. For the failing cases
        // this must not make it valid again. For the good ones the expression is false whatever
        // load returns, so a second load is not judged.
        EXPECT_FALSE(u.load(virustest::midiFile(c.packets), true) && !c.ok) << c.what << ": once broken, never valid";
    }
}

// The process id in the name keeps test programs running side by side apart. Within one process
// each instance has the same path, so only one may live at a time, or the first to end would
// delete the other's files.
struct Folder {
    fs::path dir = fs::temp_directory_path() / ("tdl-virus-pkg-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(dir); }
    ~Folder() {
        // With an error code remove_all reports a failure instead of throwing, which in a
        // destructor would end the program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST(VirusRomSearch, UpdateHalvesAreJoinedAndInstallersTaken) {
    virustest::QuietLogs quiet;
    Folder f;
    const auto image = virustest::image();
    // The second half starts at sector 8, as 8 x 0x8000 = 0x40000. The first sector number is what
    // tells the two halves apart.
    const std::vector<uint8_t> lo(image.begin(), image.begin() + 0x40000), hi(image.begin() + 0x40000, image.end());
    virustest::write_file(f.dir / "a_first.mid", virustest::midiFile(virustest::updatePackets(lo, 0)));
    virustest::write_file(f.dir / "b_second.mid", virustest::midiFile(virustest::updatePackets(hi, 8)));
    // Has the same content as a_first.mid, to show that equal images from different files are both
    // kept.
    virustest::write_file(f.dir / "d_again.mid", virustest::midiFile(virustest::updatePackets(lo, 0)));
    // Seven sectors are filled up with 0xFF to a half (a file below the search's size range).
    const std::vector<uint8_t> seven(lo.begin(), lo.begin() + 0x38000);
    virustest::write_file(f.dir / "c_short.mid", virustest::midiFile(virustest::updatePackets(seven, 0)));

    const auto first = ROMLoader::loadFile((f.dir / "a_first.mid").string());
    EXPECT_EQ(first.kind, ROMLoader::FileData::MidiFirstHalf);
    EXPECT_EQ(first.data, lo);
    EXPECT_EQ(ROMLoader::loadFile((f.dir / "b_second.mid").string()).kind, ROMLoader::FileData::MidiSecondHalf);
    // Loading a file by name has no size range, so the short file that the search passes over can
    // be read here. Its 0x38000 bytes are followed by 0x8000 filler bytes.
    const auto shortHalf = ROMLoader::loadFile((f.dir / "c_short.mid").string());
    ASSERT_EQ(shortHalf.data.size(), 0x40000u);
    EXPECT_TRUE(std::all_of(shortHalf.data.begin() + 0x38000, shortHalf.data.end(), [](uint8_t b) { return b == 0xFF; }));

    auto roms = ROMLoader::findROMs(f.dir.string(), DeviceModel::C);
    // The checks below go by index, so the list is sorted by name instead of relying on the order
    // of the folder.
    std::sort(roms.begin(), roms.end(), [](const ROMFile& a, const ROMFile& b) { return a.getFilename() < b.getFilename(); });
    ASSERT_EQ(roms.size(), 2u) << "both first halves join the one second half";
    EXPECT_EQ(roms[0].getData(), image);
    EXPECT_EQ(roms[1].getData(), image);
    ROMFile::TPreset p{};
    // This single lies at 0x5FF00, in the second half, so its name shows that the halves were
    // joined the right way round.
    ASSERT_TRUE(roms[0].getSingle(1, 127, p));
    EXPECT_EQ(ROMFile::getSingleName(p), "Test B127 ");
    const ROMFile found = ROMLoader::findROM((f.dir / "A_FIRST.MID").string(), DeviceModel::C);
    EXPECT_TRUE(found.isValid()) << "names compare without letter case";

    // A TI installer is taken under the requested model without detecting one.
    std::vector<uint8_t> inst = virustest::installer({{"vti.bin", virustest::tiImage(), {}}});
    // The zeros bring the installer to 6 MiB, a size the search accepts. They follow the last
    // chunk and must not disturb the reading of the chunks before them.
    inst.resize(0x600000, 0);
    virustest::write_file(f.dir / "installer.bin", inst);
    const auto ti = ROMLoader::findROMs(f.dir.string(), DeviceModel::TI);
    ASSERT_EQ(ti.size(), 1u);
    EXPECT_EQ(ti[0].getModel(), DeviceModel::TI);
}

// Second halves are used in list order; the last one stays for every later
// first half, and a first half that makes no image uses none up.
TEST(VirusRomSearch, FirstHalvesTakeTheSecondHalvesInTurn) {
    virustest::QuietLogs quiet;
    Folder f;
    const auto image = virustest::image();
    const std::vector<uint8_t> lo(image.begin(), image.begin() + 0x40000), hi(image.begin() + 0x40000, image.end());
    auto broken = lo;
    broken[0x18000] = 2;  // the first chunk out of order: no image
    auto hi2 = hi;
    // The address is that of the name in bank 1, program 127. Singles start at 0x50000, a bank
    // takes 128 x 256 = 0x8000 bytes, and the name is at offset 240 of the 256-byte single. Less
    // the 0x40000 of the first half, this is 0x1FFF0 within hi2.
    std::memcpy(&hi2[0x50000 + 0x8000 + 127 * 256 + 240 - 0x40000], "Other B127", 10);
    auto write = [&](const char* name, const std::vector<uint8_t>& half, uint8_t sector) {
        virustest::write_file(f.dir / name, virustest::midiFile(virustest::updatePackets(half, sector)));
        return (f.dir / name).string();
    };
    // The order matters. The broken half fails with s1 and leaves it in place, f1 then takes s1,
    // f2 takes s2, and f3 finds no further second half and takes s2 again.
    const std::vector<std::string> files{write("broken.mid", broken, 0), write("s1.mid", hi, 8),
                                         write("f1.mid", lo, 0),         write("s2.mid", hi2, 8),
                                         write("f2.mid", lo, 0),         write("f3.mid", lo, 0)};
    const auto roms = ROMLoader::initializeRoms(files, DeviceModel::C);
    struct Row {
        const char* file;
        const char* single;  // bank 1, program 127
    };
    const std::vector<Row> rows{{"f1.mid", "Test B127 "}, {"f2.mid", "Other B127"}, {"f3.mid", "Other B127"}};
    ASSERT_EQ(roms.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // The list is not sorted here: images must come in the order of their first halves and
        // carry those files' names.
        EXPECT_EQ(fs::path(roms[i].getFilename()).filename().string(), rows[i].file) << i;
        ROMFile::TPreset p{};
        ASSERT_TRUE(roms[i].getSingle(1, 127, p)) << i;
        EXPECT_EQ(ROMFile::getSingleName(p), rows[i].single) << rows[i].file;
    }
}

// Raw A/B/C images are found by size, and each comes back under the model
// its OS version names, whatever A/B/C model was asked for.
TEST(VirusRomSearch, RawImagesComeBackUnderTheirOwnModel) {
    virustest::QuietLogs quiet;
    Folder f;
    virustest::write_file(f.dir / "c.bin", virustest::image());
    virustest::write_file(f.dir / "small.bin", virustest::image(0x40000));
    // The images differ in the version text, and the tag in it selects the model: VCL gives model
    // B although C is asked for below, and VX matches no model.
    virustest::write_file(f.dir / "vcl.bin", virustest::image(0x80000, "(C)ACCESS [TEST OS] [VCL 1.0]"));
    virustest::write_file(f.dir / "unknown.bin", virustest::image(0x80000, "(C)ACCESS [TEST OS] [VX 1.0]"));
    auto roms = ROMLoader::findROMs(f.dir.string(), DeviceModel::C);
    std::sort(roms.begin(), roms.end(), [](const ROMFile& a, const ROMFile& b) { return a.getFilename() < b.getFilename(); });
    ASSERT_EQ(roms.size(), 2u) << "the 256 KiB image is outside the size range, the unknown OS has no model";
    EXPECT_EQ(fs::path(roms[0].getFilename()).filename(), "c.bin");
    EXPECT_EQ(roms[0].getModel(), DeviceModel::C);
    EXPECT_EQ(fs::path(roms[1].getFilename()).filename(), "vcl.bin");
    EXPECT_EQ(roms[1].getModel(), DeviceModel::B);
    const ROMFile vcl = ROMLoader::findROM((f.dir / "VCL.BIN").string(), DeviceModel::C);
    ASSERT_TRUE(vcl.isValid());
    EXPECT_EQ(vcl.getModel(), DeviceModel::B);
    // Asking for the file by name does not lift the size range.
    EXPECT_FALSE(ROMLoader::findROM((f.dir / "small.bin").string(), DeviceModel::C).isValid());
    EXPECT_TRUE(ROMLoader::findROMs(f.dir.string(), DeviceModel::TI).empty()) << "no installer among them";
}

// An image that is refused says why in the log; a TI image keeps booting
// with the presets it could read.
TEST(VirusRom, SaysWhyItRefusesOrLeavesPresetsOut) {
    // This image has 256 KiB, which the search would leave out by size, but the ROMFile
    // constructor takes it as far as the chunks. Its refusal therefore comes from the first chunk.
    std::vector<uint8_t> oneItem(0x40000, 0xFF);
    virustest::putChunk(oneItem, 0x18000, 4, {5});
    // The chunks follow every 0x8000 bytes with falling ids: 3 at 0x20000 down to 0 at 0x38000,
    // the last one ending with the image. The loop ends on k because id is unsigned and wraps to
    // 255 after 0.
    for (uint8_t id = 3, k = 1; k <= 4; --id, ++k) virustest::putChunk(oneItem, 0x18000 + k * 0x8000, id, {});
    const auto dsp = virustest::tiImage();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        DeviceModel model;
        bool valid;
        const char* log;
    };
    const std::vector<Case> cases{
        {"a size of no image", std::vector<uint8_t>(0x7FFFF, 0), DeviceModel::C, false,
         "Invalid ROM, unexpected filesize"},
        {"a first chunk of one item", oneItem, DeviceModel::C, false,
         "Invalid ROM, boot rom of size 5 does not fit into the first chunk"},
        {"a preset file of an unknown size", virustest::installer({{"vti.bin", dsp, std::vector<uint8_t>(96, 0)}}),
         DeviceModel::TI, true, "Unknown file size 96 for preset file"},
    };
    // A wrong preset file does not make the TI image invalid: it is logged and adds no singles, so
    // the count is 0.
    for (const Case& c : cases) {
        LogLines log;
        const ROMFile rom(c.bytes, "x.bin", c.model);
        EXPECT_EQ(rom.isValid(), c.valid) << c.what;
        EXPECT_TRUE(log.has(c.log)) << c.what;
        if (c.valid) {
            EXPECT_EQ(rom.getSingleCount(), 0u) << c.what;
        }
    }

    // An unpacked TI firmware reads its presets from S.bin and P.bin in the
    // working folder; a P.bin with multis adds its singles only.
    Folder f;
    // Changes the working folder while it lives. The old path is stored before the constructor
    // body changes it. The object is declared after f and so ends first, which leaves the folder
    // before f deletes it.
    struct InFolder {
        fs::path before = fs::current_path();
        explicit InFolder(const fs::path& p) { fs::current_path(p); }
        ~InFolder() { fs::current_path(before); }
    } in(f.dir);
    std::vector<uint8_t> singles(0x40000, 0);
    std::memcpy(&singles[240], "S First   ", 10);
    virustest::write_file(f.dir / "S.bin", singles);
    {
        LogLines log;
        // Only S.bin exists so far. The missing P.bin is logged, yet the image is valid with the
        // 512 singles of the one file.
        const ROMFile rom(dsp, "ti.bin", DeviceModel::TI);
        EXPECT_TRUE(rom.isValid());
        EXPECT_EQ(rom.getSingleCount(), 512u);
        ROMFile::TPreset p{};
        ASSERT_TRUE(rom.getSingle(0, 0, p));
        EXPECT_EQ(ROMFile::getSingleName(p), "S First   ");
        EXPECT_TRUE(log.has("Failed to open preset file P.bin"));
        EXPECT_FALSE(log.has("Failed to open preset file S.bin"));
    }
    virustest::write_file(f.dir / "P.bin", std::vector<uint8_t>(0x68000, 0));
    {
        const ROMFile rom(dsp, "ti.bin", DeviceModel::TI);
        // P.bin adds 512 singles to the 512 of S.bin. Counted as singles throughout, its 0x68000
        // bytes would have given 832.
        EXPECT_EQ(rom.getSingleCount(), 1024u);
        EXPECT_EQ(rom.getMultiCount(), 0u) << "only an installer's firmware gives the multis";
    }
}

// A "MIDI" chunk: its length, a header of `header` bytes, then each message
// after its length.
std::vector<uint8_t> midiChunk(const std::vector<std::vector<uint8_t>>& messages) {
    const uint32_t header = 4;
    std::vector<uint8_t> body;
    auto be = [](std::vector<uint8_t>& v, uint32_t n) {
        // Writes the number with its highest byte first, the order of every length in the chunk.
        for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(n >> s));
    };
    be(body, header);
    body.insert(body.end(), header, 0xAB);
    for (const auto& m : messages) {
        be(body, uint32_t(m.size()));
        body.insert(body.end(), m.begin(), m.end());
    }
    std::vector<uint8_t> out{'M', 'I', 'D', 'I'};
    // The outer length counts the body only, not the tag or itself. One 7-byte message gives 4 + 4
    // + 4 + 7 = 19.
    be(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(VirusControlPreset, MessagesComeOutOfTheMidiChunks) {
    const std::vector<uint8_t> dump{0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0xF7};
    const std::vector<uint8_t> note{0x90, 60, 100};
    // The return value and the number of events are separate results: a lone note is stored as an
    // event, but the function returns false because no SysEx was among the messages.
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        bool result;
        size_t events;
    };
    std::vector<uint8_t> prefixed{'x', 'y', 'z'};
    const auto two = midiChunk({dump, note});
    prefixed.insert(prefixed.end(), two.begin(), two.end());
    auto cut = two;
    // The chunk still states 26 bytes while 24 are left. Although the first message is whole, no
    // event comes out: the chunk has to fit before its messages are read.
    cut.resize(cut.size() - 2);  // the chunk runs past the end
    auto badFour = midiChunk({{0x90, 1, 2, 3}, dump});  // four bytes not starting with F0 end the chunk
    auto longHeader = midiChunk({dump});
    // Bytes 8 to 11 hold the header length, 00 00 00 04. Setting byte 10 to 1 makes it 0x104 =
    // 260.
    longHeader[10] = 0x01;  // a header of 260 bytes in a chunk of 19
    const std::vector<Case> cases = {
        {"a SysEx and a note", two, true, 2},
        {"after other bytes", prefixed, true, 2},
        {"only a note", midiChunk({note}), false, 1},
        {"a chunk cut short", cut, false, 0},
        {"a bad message ends its chunk", badFour, false, 0},
        {"a header too long for its chunk", longHeader, false, 0},
        {"no chunk", std::vector<uint8_t>(64, 0x4D), false, 0},
        {"shorter than 8 bytes", {'M', 'I', 'D', 'I', 0, 0, 0}, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<synthLib::SMidiEvent> events;
        EXPECT_EQ(parseTIcontrolPreset(events, c.data), c.result) << c.what;
        EXPECT_EQ(events.size(), c.events) << c.what;
    }
    std::vector<synthLib::SMidiEvent> events;
    parseTIcontrolPreset(events, two);
    ASSERT_EQ(events.size(), 2u);
    // A SysEx is kept whole, with its F0 and F7, while a short message is split into status and
    // data bytes.
    EXPECT_EQ(events[0].sysex, dump);
    EXPECT_EQ(events[1].status, 0x90);
    EXPECT_EQ(events[1].data1, 60);
    EXPECT_EQ(events[1].data2, 100);
}

}  // namespace
