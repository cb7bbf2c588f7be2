// The JP-8000/JP-8080 device as the framework and the host see it: sample
// conversions, the RAM image file, its gain parameters, state saved and
// restored as SysEx, and the emulator library loaded as the host loads it,
// playing the test firmware.
#include "kdLib/kdDevice.h"

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <filesystem>
#include <string>
#include <vector>

#include "baseLib/filesystem.hpp"
#include "baseLib/logging.hpp"
#include "images.hpp"
#include "kd_firmware.hpp"
#include "roland.hpp"
#include "support/qx_library.hpp"
#include "synthLib/frontPanel.hpp"
#include "synthLib/midiToSysex.hpp"

namespace {

using kdLib::Device;
using Bytes = std::vector<uint8_t>;

TEST(KdDevice, SampleConversions) {
  struct In {
    float x;
    int32_t expected;
  };
  const In ins[] = {{1.0f, 8388352},   {-1.0f, -8388608}, {-1.5f, -8388608}, {0.5f, 4194304},
                    {2.0f, 8388352},   {0.0f, 0},         {-0.25f, -2097152}, {1.0f / 65536.0f, 256}};
  for (const In& c : ins) EXPECT_EQ(Device::inputSample(c.x), c.expected) << c.x;
  struct Out {
    float gain;
    uint32_t sample;
    float expected;
  };
  const Out outs[] = {{12.0f, 4194304, 6.0f},       {12.0f, 0x00800000, -12.0f}, {12.0f, 0xFF800000, -12.0f},
                      {12.0f, 0x5A800000, -12.0f},  {1.0f, 0x007FFFFF, 8388607.0f / 8388608.0f},
                      {2.5f, 0xFFC00000, -2.5f * 0.5f}};
  for (const Out& c : outs) EXPECT_FLOAT_EQ(Device::outputSample(c.gain, int32_t(c.sample)), c.expected) << c.sample;
}

// A device over the test firmware with a RAM image already in its folder.
class DeviceTest : public kd_test::FileTest {
 protected:
  std::unique_ptr<Device> make(bool rack, const std::string& folder) {
    std::string error;
    synthLib::DeviceCreateParams p;
    p.hostSamplerate = 44100.0f;
    p.romData = kd_test::firmwareImage(rack, error);
    if (!error.empty()) return nullptr;
    p.dataFolder = folder;
    return std::make_unique<Device>(p);
  }
  void placeRam(const std::filesystem::path& folder, bool rack) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / (rack ? "ram_dump_8080.bin" : "ram_dump.bin"), std::ios::binary)
        .write(std::string(kdLib::Kd7521::kRamSize, '\0').data(), kdLib::Kd7521::kRamSize);
  }
  // The gain parameters among the device's output.
  static std::vector<std::pair<uint8_t, int32_t>> params(const std::vector<synthLib::SMidiEvent>& events) {
    std::vector<std::pair<uint8_t, int32_t>> out;
    synthLib::FrontPanelTransport t;
    t.evParam.addListener(1, [&](const uint8_t& g, const uint8_t& i, const int32_t& v) {
      EXPECT_EQ(g, Device::kParamGroup);
      out.emplace_back(i, v);
    });
    for (const auto& e : events) t.receive(e.sysex);
    return out;
  }
  static Bytes paramMessage(uint8_t index, int32_t value) {
    std::vector<synthLib::SMidiEvent> e;
    synthLib::fp::sendParam(e, 0, index, value);
    return e.at(0).sysex;
  }
  static std::vector<synthLib::SMidiEvent> process(Device& d, const std::vector<synthLib::SMidiEvent>& in,
                                                   size_t samples = 64) {
    std::vector<float> l(samples), r(samples);
    synthLib::TAudioInputs ins{};
    synthLib::TAudioOutputs outs{};
    outs[0] = l.data();
    outs[1] = r.data();
    std::vector<synthLib::SMidiEvent> out;
    d.process(ins, outs, samples, in, out);
    return out;
  }
  static synthLib::SMidiEvent sysex(const Bytes& b) {
    synthLib::SMidiEvent e(synthLib::MidiEventSource::Host);
    e.sysex = b;
    return e;
  }
  static Bytes dataSet(std::initializer_list<uint8_t> address, const Bytes& data) {
    return kd_test::rolandDataSet(address, data);
  }
};

#define MAKE_DEVICE(var, rack, folder)                                   \
  auto var = make(rack, folder);                                         \
  if (!var) GTEST_SKIP() << h8300h_test::tools_missing();

TEST_F(DeviceTest, RamImageAndFirstOutput) {
  for (bool rack : {false, true}) {
    SCOPED_TRACE(rack ? "JP-8080" : "JP-8000");
    placeRam(dir / "roms", rack);
    MAKE_DEVICE(d, rack, dir.string());
    EXPECT_EQ(d->ramImagePath(), (dir / "roms" / (rack ? "ram_dump_8080.bin" : "ram_dump.bin")).string());
    EXPECT_TRUE(d->isValid());
    EXPECT_EQ(d->getInternalLatencyMidiToOutput(), 352u);
    // The product runs the chips on workers besides the board thread.
    EXPECT_GT(d->board().chipWorkers(), 0);
    EXPECT_EQ(d->board().chipWorkers(), kdLib::Kd7521::defaultChipWorkers(rack));
    EXPECT_EQ(std::filesystem::file_size(d->ramImagePath()), kdLib::Kd7521::kRamSize);
    const auto first = params(process(*d, {}));
    EXPECT_EQ(first, (std::vector<std::pair<uint8_t, int32_t>>{{0, 1200}, {1, 64}, {2, 64}}));
    EXPECT_TRUE(params(process(*d, {})).empty());
  }
}

TEST_F(DeviceTest, GainParameters) {
  placeRam(dir / "roms", false);
  MAKE_DEVICE(d, false, dir.string());
  process(*d, {sysex(paramMessage(0, 250)), sysex(paramMessage(3, 999)), sysex(paramMessage(2, 32))});
  EXPECT_FLOAT_EQ(d->outputGain(), 2.5f);
  EXPECT_EQ(d->inputGain(0), 64);
  EXPECT_EQ(d->inputGain(1), 32);
  std::vector<synthLib::SMidiEvent> own;
  d->createCustomParameterMessages(own);
  EXPECT_EQ(params(own), (std::vector<std::pair<uint8_t, int32_t>>{{0, 250}, {1, 64}, {2, 32}}));
}

TEST_F(DeviceTest, StateAsSysex) {
  placeRam(dir / "roms", false);
  MAKE_DEVICE(d, false, dir.string());
  Bytes state{0xAB};
  EXPECT_FALSE(d->getState(state, synthLib::StateType::Global));
  EXPECT_EQ(state, Bytes{0xAB});
  EXPECT_FALSE(d->setState({}, synthLib::StateType::Global));
  EXPECT_FALSE(d->setState({1, 2, 3}, synthLib::StateType::Global));

  // Only a system dump: kept, the gain becomes unity.
  const Bytes system = dataSet({0, 0, 0, 0}, Bytes(25, 0x03));
  ASSERT_EQ(system.size(), 37u);
  EXPECT_TRUE(d->setState(system, synthLib::StateType::Global));
  EXPECT_FLOAT_EQ(d->outputGain(), 1.0f);
  EXPECT_EQ(d->inputGain(0), 64);

  // The older parameter form: F0 7D 05 and the 13 bytes after the type byte.
  const Bytes modern = paramMessage(0, 300);
  Bytes legacy{0xF0, 0x7D, 0x05};
  legacy.insert(legacy.end(), modern.begin() + 6, modern.end());
  ASSERT_EQ(legacy.size(), 16u);
  EXPECT_TRUE(d->setState(legacy, synthLib::StateType::Global));
  EXPECT_FLOAT_EQ(d->outputGain(), 3.0f);

  // A state with a temporary performance and the system settings, restored and
  // saved after the instrument's system settings passed by.
  const Bytes common = dataSet({0x01, 0, 0, 0}, Bytes(36, 0x11));
  Bytes full = system;
  full.insert(full.end(), common.begin(), common.end());
  full.insert(full.end(), modern.begin(), modern.end());
  EXPECT_TRUE(d->setState(full, synthLib::StateType::Global));
  EXPECT_FLOAT_EQ(d->outputGain(), 3.0f);
  const Bytes passing = dataSet({0, 0, 0, 0}, Bytes(25, 0x04));
  process(*d, {sysex(passing)});
  Bytes saved;
  ASSERT_TRUE(d->getState(saved, synthLib::StateType::Global));
  std::vector<std::vector<uint8_t>> messages;
  synthLib::MidiToSysex::splitMultipleSysex(messages, saved, false);
  ASSERT_EQ(messages.size(), 3u + 3u);
  EXPECT_EQ(messages.front(), passing);  // the state model's system dump
  EXPECT_EQ(params(std::vector<synthLib::SMidiEvent>{sysex(messages[1]), sysex(messages[2]), sysex(messages[3])}),
            (std::vector<std::pair<uint8_t, int32_t>>{{0, 300}, {1, 64}, {2, 64}}));
  EXPECT_EQ(messages[4], common);
  EXPECT_EQ(messages.back(), system);  // the kept one, last
  // Restoring it keeps the last system dump and the gain of its parameter message.
  EXPECT_TRUE(d->setState(saved, synthLib::StateType::Global));
  EXPECT_FLOAT_EQ(d->outputGain(), 3.0f);

  // Negative gains in a state are restored as they stand, as when they arrive live,
  // -100 (a gain of exactly -1) and -1 among them.
  for (const auto& [gain, input] : {std::pair{-50, -32}, std::pair{-100, -1}}) {
    Bytes inverted = paramMessage(0, gain);
    const Bytes left = paramMessage(1, input);
    inverted.insert(inverted.end(), left.begin(), left.end());
    EXPECT_TRUE(d->setState(inverted, synthLib::StateType::Global));
    EXPECT_FLOAT_EQ(d->outputGain(), float(gain) * 0.01f) << gain;
    EXPECT_EQ(d->inputGain(0), input);
    EXPECT_EQ(d->inputGain(1), 64);
  }
}

TEST_F(DeviceTest, FirmwareProblemsAreSentences) {
  struct Case {
    const char* name;
    Bytes rom;
    std::string message;
  };
  Bytes faulting(kdLib::Rom::kSize8000, 0xFF);
  faulting[0] = faulting[1] = faulting[2] = 0;
  faulting[3] = 0x10;  // the reset vector points at 0x10, where 00 01 is no instruction
  faulting[0x10] = 0x00;
  faulting[0x11] = 0x01;
  const Case cases[] = {
      {"wrong size", Bytes(300000, 0),
       "Unsupported firmware image. The JP-8000 needs its 512 KB flash, the JP-8080 a complete 1 MB flash dump."},
      {"faulting firmware", faulting, "The firmware faulted during the factory reset boot."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    synthLib::DeviceCreateParams p;
    p.romData = c.rom;
    p.dataFolder = dir.string();
    try {
      Device d(p);
      ADD_FAILURE() << "no exception";
    } catch (const synthLib::DeviceException& e) {
      EXPECT_EQ(e.code(), synthLib::DeviceError::FirmwareMissing);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "roms" / "ram_dump.bin"));
  }
}

TEST_F(DeviceTest, WrongSizedRamImagesAreReplacedByAFactoryImage) {
  for (size_t size : {kdLib::Kd7521::kRamSize - 1, kdLib::Kd7521::kRamSize + 1}) {
    SCOPED_TRACE(size);
    std::filesystem::create_directories(dir / "roms");
    std::ofstream(dir / "roms" / "ram_dump.bin", std::ios::binary).write(std::string(size, 'x').data(),
                                                                         std::streamsize(size));
    MAKE_DEVICE(d, false, dir.string());
    std::vector<uint8_t> ram;
    ASSERT_TRUE(baseLib::filesystem::readFile(ram, d->ramImagePath()));
    ASSERT_EQ(ram.size(), kdLib::Kd7521::kRamSize);
    // The factory boot ran the firmware, which set its routing byte.
    EXPECT_EQ(ram[kdLib::Kd7521::kRoutingByte - kdLib::Kd7521::kRamBase], 1);
  }
}

// A RAM image that cannot be written is only logged: the device still plays.
TEST_F(DeviceTest, AnUnwritableRamImageIsLoggedAndTheDeviceWorks) {
  std::vector<std::string> lines;
  std::mutex linesLock;
  Logging::setLogFunc([&](const std::string& line) {
    std::lock_guard lock(linesLock);
    lines.push_back(line);
  });
  const std::filesystem::path missing = dir / "no such folder";  // holds no "roms" folder to write into
  auto d = make(false, missing.string());
  Logging::setLogFunc(nullptr);
  if (!d) GTEST_SKIP() << h8300h_test::tools_missing();
  EXPECT_TRUE(d->isValid());
  EXPECT_FALSE(std::filesystem::exists(d->ramImagePath()));
  {
    std::lock_guard lock(linesLock);
    const std::string wanted = "Failed to write " + (missing / "roms" / "ram_dump.bin").string();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.size() >= wanted.size() && l.compare(l.size() - wanted.size(), wanted.size(), wanted) == 0 &&
             l.find("@") != std::string::npos;
    }));
  }
  EXPECT_EQ(params(process(*d, {})), (std::vector<std::pair<uint8_t, int32_t>>{{0, 1200}, {1, 64}, {2, 64}}));
}

TEST_F(DeviceTest, TheLibraryPlaysTheTestFirmware) {
  std::string error;
  const Bytes rom = kd_test::firmwareImage(false, error);
  if (!error.empty()) GTEST_SKIP() << error;
  const std::string romPath = write("jp8000.bin", rom);
  const std::string notRom = write("other.bin", Bytes(kdLib::Rom::kSize8000, 0));
  placeRam(dir, false);
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);  // the library keeps its RAM image in the working directory

  qxtest::Library lib(TDL_QX_KD7521);
  ASSERT_TRUE(lib.ok()) << dlerror();
  for (const char* name : {"kd_presets_open", "kd_presets_message", "kd_rom_from_midi"})
    EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;
  EXPECT_TRUE(lib.romValid(romPath.c_str()));
  EXPECT_FALSE(lib.romValid(notRom.c_str()));
  char err[256] = {};
  EXPECT_EQ(lib.create(notRom.c_str(), err, sizeof err, 44100.0f), nullptr);
  EXPECT_STREQ(err, "Not a JP-8000 or JP-8080 firmware");
  Emu* emu = lib.create(romPath.c_str(), err, sizeof err, 44100.0f);
  ASSERT_NE(emu, nullptr) << err;
  std::vector<float> l(441), r(441);
  auto meanAbs = [&] {
    double s = 0;
    for (float v : l) s += std::abs(v);
    return s / double(l.size());
  };
  // Past the firmware's boot hold (0.8 s of H8 time), then a note.
  for (int b = 0; b < 90; ++b) lib.process(emu, l.data(), r.data(), 441, 120.0f);
  EXPECT_LT(meanAbs(), 1e-4);
  lib.midi(emu, 0x90, 60, 64, 0);
  for (int b = 0; b < 3; ++b) lib.process(emu, l.data(), r.data(), 441, 120.0f);
  // Half a second of the last chip's saw: middle C, its phase's full range x
  // 64 / 128 of full scale, at the gain of 12; the mean of its magnitude is
  // half its peak. The rising zero crossings count its periods.
  std::vector<float> wave;
  for (int b = 0; b < 50; ++b) {
    lib.process(emu, l.data(), r.data(), 441, 120.0f);
    wave.insert(wave.end(), l.begin(), l.end());
  }
  double sum = 0, first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < wave.size(); ++i) {
    sum += std::abs(wave[i]);
    if (wave[i - 1] < 0 && wave[i] >= 0) {
      const double t = double(i - 1) + -wave[i - 1] / (wave[i] - wave[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  EXPECT_NEAR(sum / double(wave.size()), 12.0 * 0.25, 0.1);
  ASSERT_GT(crossings, 100);
  EXPECT_NEAR((crossings - 1) * 44100.0 / (last - first), 261.626, 261.626 * 0.005);
  lib.destroy(emu);
  std::filesystem::current_path(cwd);
}

}  // namespace
