// Importing ROMs: the digest against an independent reference, the size and
// folder refusals, the known-firmware table's refusals, the installed copy
// (reused when identical, numbered when not; a refusal not held against a
// later file at the same place), the joining of EPROM halves,
// and the Virus emulator's own check of what it is given.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "kestrin/rom_import.hpp"
#include "quiet_logs.hpp"
#include "virus_rom.hpp"
#include "support/env_var.hpp"

namespace fs = std::filesystem;

namespace rom_import_test {

struct Place {
    fs::path root = fs::temp_directory_path() / ("tdl-romimport-" + std::to_string(::getpid()) + "-" + std::to_string(next()++));
    virustest::QuietLogs quiet;
    testenv::Scoped rom_dir{"TDL_ROM_DIR", (root / "roms").string()};
    Place() { fs::create_directories(root / "in"); }
    ~Place() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const fs::path p = root / "in" / name;
        virustest::write_file(p, bytes);
        return p.string();
    }
    static int& next() {
        static int n = 0;
        return n;
    }
};

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::vector<uint8_t> noise(std::size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(g());
    return v;
}

TEST(RomImport, DigestMatchesTheSystemsTool) {
    EXPECT_EQ(rom_import::sha256({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string abc = "abc";
    EXPECT_EQ(rom_import::sha256({reinterpret_cast<const uint8_t*>(abc.data()), abc.size()}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Place place;
    for (const std::size_t n : {std::size_t(55), std::size_t(56), std::size_t(64), std::size_t(119), std::size_t(100000)}) {
        const auto bytes = noise(n, unsigned(n));
        const std::string path = place.write("d" + std::to_string(n), bytes);
        FILE* pipe = ::popen(("sha256sum '" + path + "'").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char out[65] = {};
        ASSERT_EQ(std::fread(out, 1, 64, pipe), 64u);
        ::pclose(pipe);
        EXPECT_EQ(rom_import::sha256(bytes), std::string(out, 64)) << n << " bytes";
    }
}

TEST(RomImport, RefusesWithOneSentence) {
    Place place;
    using rom_import::Target;
    auto error = [](const rom_import::Result& r) { return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "(imported)"; };
    EXPECT_EQ(error(rom_import::import(Target::Kestrin, {})), "No file");
    EXPECT_EQ(error(rom_import::import(Target::Kestrin, {(place.root / "in").string()})),
              "Choose the ROM file itself, not a folder");
    EXPECT_EQ(error(rom_import::import(Target::Kestrin, {place.write("small.bin", noise(16383, 1))})),
              "That file is far too small to be a synth's firmware");
    EXPECT_EQ(error(rom_import::import(Target::Kestrin, {(place.root / "in/none.bin").string()})).rfind("Could not read the file: ", 0), 0u);
    // 16384 bytes pass the size rule: the Virus emulator then refuses the file itself, and its copy is gone.
    EXPECT_EQ(error(rom_import::import(Target::Kestrin, {place.write("noise.bin", noise(16384, 2))})),
              "Not a Virus A, B, C or TI operating system ROM");
    EXPECT_FALSE(fs::exists(place.root / "roms/Kestrin/noise.bin"));
    // Nor are the folders made for it left behind, the ROM folder itself included.
    EXPECT_FALSE(fs::exists(place.root / "roms")) << "a refused import left its folders";
    // What is not a file says what it is.
    const fs::path pipe = place.root / "in/pipe.bin";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        Target target;
        std::string path, error;
    } not_files[] = {
        {Target::Kestrin, pipe.string(), "Could not read the file: it is a named pipe, not a file"},
        {Target::Tarnfell, "/dev/null", "Could not read the file: it is a device, not a file"},
        {Target::Pelloria, pipe.string(), "Could not read " + pipe.string() + ": it is a named pipe, not a file"},
    };
    for (const auto& c : not_files) EXPECT_EQ(error(rom_import::import(c.target, {c.path})), c.error) << c.path;
    EXPECT_FALSE(fs::exists(place.root / "roms"));
    // The refusal belonged to that file: the real ROM under the same name is taken.
    const auto good = rom_import::import(Target::Kestrin, {place.write("noise.bin", virustest::image())});
    EXPECT_TRUE(std::holds_alternative<rom_import::Imported>(good)) << error(good);
    // One EPROM half without its partner.
    auto half = noise(131072, 3);
    half[0] = 0xDE;
    half[1] = 0;
    EXPECT_EQ(error(rom_import::import(Target::Pelloria, {place.write("lower.bin", half)})),
              "That is one half of a Microwave II/XT EPROM pair. Choose both halves together, or put them in the same folder");
    EXPECT_EQ(rom_import::known_firmware().size(), 16u);
}

TEST(RomImport, InstallsTheVirusTestRomOnceAndNumbersOtherFiles) {
    Place place;
    using rom_import::Target;
    const std::string src = place.write("virus.bin", virustest::image());
    const auto first = rom_import::import(Target::Kestrin, {src});
    ASSERT_TRUE(std::holds_alternative<rom_import::Imported>(first)) << std::get<std::string>(first);
    const auto& a = std::get<rom_import::Imported>(first);
    EXPECT_EQ(a.path, (place.root / "roms/Kestrin/virus.bin").string());
    EXPECT_EQ(a.note, "Access Virus C");
    EXPECT_FALSE(a.known);
    EXPECT_EQ(a.target, Target::Kestrin);

    const auto again = rom_import::import(Target::Kestrin, {src});
    ASSERT_TRUE(std::holds_alternative<rom_import::Imported>(again));
    EXPECT_EQ(std::get<rom_import::Imported>(again).path, a.path) << "the identical file is reused";

    // Another image under the same name: numbered.
    auto other = virustest::image();
    other[0x200] = 0x42;
    fs::remove(src);
    place.write("virus.bin", other);
    const auto third = rom_import::import(Target::Kestrin, {src});
    ASSERT_TRUE(std::holds_alternative<rom_import::Imported>(third));
    EXPECT_EQ(std::get<rom_import::Imported>(third).path, (place.root / "roms/Kestrin/virus (2).bin").string());
}

TEST(RomImport, ATiImageChosenForTheAbcEmulatorMovesToTheTiFolderWithoutReplacingAFileThere) {
    Place place;
    using rom_import::Target;
    const std::string src = place.write("ti.bin", virustest::tiInstaller(0x600000));
    const auto r = rom_import::import(Target::Kestrin, {src});
    ASSERT_TRUE(std::holds_alternative<rom_import::Imported>(r)) << std::get<std::string>(r);
    const auto& done = std::get<rom_import::Imported>(r);
    EXPECT_EQ(done.path, (place.root / "roms/KesTIrin/ti.bin").string());
    EXPECT_EQ(done.target, Target::Kestirin);
    EXPECT_FALSE(done.known);
    EXPECT_EQ(done.note, "Access Virus TI");
    EXPECT_FALSE(fs::exists(place.root / "roms/Kestrin/ti.bin"));

    // Another TI image of that name for the same emulator: the file already
    // in the TI folder is the user's and stays as it was; the new one stays
    // where it was installed.
    const auto kept = read_bytes(done.path);
    auto other = virustest::tiInstaller(0x600000);
    other.back() ^= 0x5A;
    fs::remove(src);
    place.write("ti.bin", other);
    const auto again = rom_import::import(Target::Kestrin, {src});
    ASSERT_TRUE(std::holds_alternative<rom_import::Imported>(again)) << std::get<std::string>(again);
    const auto& second = std::get<rom_import::Imported>(again);
    EXPECT_TRUE(read_bytes(done.path) == kept) << "the file in the TI folder was replaced";
    EXPECT_NE(second.path, done.path);
    EXPECT_TRUE(read_bytes(second.path) == other);
}

TEST(RomImport, JoinsEpromHalvesInEitherOrder) {
    Place place;
    // Even bytes from the half that starts C0, odd bytes from the one that
    // starts DE; the joined image holds its version ("2.33") at byte 47.
    std::vector<uint8_t> joined;
    auto halves = [&joined](const char* version) {
        std::vector<uint8_t> image = noise(262144, 4);
        std::memcpy(&image[47], version, 4);
        image[0] = 0xC0;
        image[1] = 0xDE;
        image[2] = image[3] = 0;
        std::vector<uint8_t> c0(131072), de(131072);
        for (std::size_t i = 0; i < 131072; ++i) {
            c0[i] = image[2 * i];
            de[i] = image[2 * i + 1];
        }
        joined = image;
        return std::pair{c0, de};
    };
    const auto [c0, de] = halves("2.33");
    const std::vector<uint8_t> image = joined;
    const std::string lo = place.write("eprom/lo.bin", c0);
    const std::string hi = place.write("eprom/hi.bin", de);
    // The pair is joined in either order, the Pelloria's library beside the
    // program accepts the image, and it is kept once.
    std::string kept;
    for (const auto& order : {std::vector<std::string>{lo}, std::vector<std::string>{hi, lo}}) {
        const auto r = rom_import::import(rom_import::Target::Pelloria, order);
        ASSERT_TRUE(std::holds_alternative<rom_import::Imported>(r)) << std::get<std::string>(r);
        const auto& done = std::get<rom_import::Imported>(r);
        if (kept.empty()) kept = done.path;
        EXPECT_EQ(done.path, kept) << "the same image is reused";
        std::ifstream f(done.path, std::ios::binary);
        EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {}), image);
    }
    // Halves whose joined image has no version text make no image.
    const auto [bad0, badE] = halves("2x33");
    const std::string blo = place.write("other/lo.bin", bad0);
    place.write("other/hi.bin", badE);
    const auto r = rom_import::import(rom_import::Target::Pelloria, {blo});
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_EQ(std::get<std::string>(r).rfind("That is one half of a Microwave II/XT EPROM pair.", 0), 0u);
}

}  // namespace rom_import_test
