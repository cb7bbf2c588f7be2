// SFZ opcodes to regions: sections and inheritance, opcode values, dropped
// regions, warnings, and sample paths kept inside the library folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "files.hpp"
#include "temp_dir.hpp"
#include "soundfont/sfz.hpp"

namespace fs = std::filesystem;

namespace {

struct Lib {
  sftest::TempDir dir{"sfz_regions"};
  // The instruments are written straight into this folder, which makes it the limit for sample
  // paths when parse names no other.
  fs::path root = dir.path;
  Lib() {
    // Four bytes are enough because parsing only looks for the files and does not decode them.
    tf::write_text(root / "Samples" / "c4.wav", "RIFF");
    tf::write_text(root / "Samples" / "d4.wav", "RIFF");
  }
  sfz::Specs parse(const std::string& text, const std::string& file = "inst.sfz") {
    tf::write_text(root / file, text);
    auto r = sfz::parse_specs(root / file);
    EXPECT_TRUE(r.ok()) << r.error;
    // After a failure the caller gets empty Specs, so it has to check the count or use at() before
    // reading a region.
    return r.ok() ? *r : sfz::Specs{};
  }
};

}  // namespace

TEST(SfzRegions, SectionsAndInheritance) {
  Lib lib;
  // The volume before any header acts as a global value. The second <group> clears lokey but keeps
  // the master's pan, and the last <region> has no sample, so five regions give four specs.
  auto r = lib.parse(
      "volume=-3\n"
      "<master> pan=50\n"
      "<group> lokey=60\n<region> sample=samples/c4.wav\n<region> sample=Samples\\D4.WAV hikey=70\n"
      "<group>\n<region> sample=samples/c4.wav\n"
      "<global> tune=5\n<region> sample=samples/c4.wav\n"
      "<effect> type=reverb\n<curve> v000=0\n<curve> x=1\n<region>\n");
  ASSERT_EQ(r.specs.size(), 4u);
  EXPECT_EQ(r.specs[0].lokey, 60);
  EXPECT_EQ(r.specs[1].lokey, 60);
  EXPECT_EQ(r.specs[1].hikey, 70);
  // The path comes back in the spelling on disk, although the text uses a backslash and capitals.
  EXPECT_EQ(r.specs[1].sample, lib.root / "Samples" / "d4.wav");
  EXPECT_EQ(r.specs[2].lokey, 0);
  EXPECT_FLOAT_EQ(r.specs[2].volume_db, -3);
  EXPECT_FLOAT_EQ(r.specs[2].pan, 0.5f);
  // <global> empties the master and group levels.
  EXPECT_FLOAT_EQ(r.specs[3].pan, 0);
  EXPECT_FLOAT_EQ(r.specs[3].tune, 5);
  EXPECT_FLOAT_EQ(r.specs[3].volume_db, 0);
  EXPECT_EQ(r.name, "inst");
  // Warnings come in the order they arise, and the repeated <curve> is reported once.
  std::vector<std::string> want = {"<effect> is not supported; its opcodes are ignored",
                                   "<curve> is not supported; its opcodes are ignored",
                                   "region without sample= skipped"};
  EXPECT_EQ(r.warnings, want);
}

TEST(SfzRegions, KeysAndNotes) {
  Lib lib;
  // With 0 regions the three key values are not looked at. Fractions are rounded: 60.5 gives 61,
  // while -0.5 gives -1, which removes the region. A hikey of -1 does so even when a later lokey
  // is valid. The sharp and flat signs are UTF-8 bytes, and the literal is split before each "4"
  // because a hex escape would otherwise take that digit in.
  struct Case {
    std::string text;
    int lokey, hikey, keycenter;
    std::size_t regions;
  } cases[] = {
      {"key=c4", 60, 60, 60, 1},
      {"key=bb3", 58, 58, 58, 1},
      {"key=C#4", 61, 61, 61, 1},
      {"key=60.5", 61, 61, 61, 1},
      {"key=-0.5", 0, 0, 0, 0},
      {"lokey=-1 hikey=-1 lokey=40", 0, 0, 0, 0},
      {"lokey=e\xE2\x99\xAD" "4 hikey=f\xE2\x99\xAF" "4", 63, 66, 60, 1},
      {"key=300", 127, 127, 127, 1},
  };
  for (const auto& c : cases) {
    auto r = lib.parse("<region> sample=samples/c4.wav " + c.text);
    ASSERT_EQ(r.specs.size(), c.regions) << c.text;
    if (c.regions == 0) continue;
    EXPECT_EQ(r.specs[0].lokey, c.lokey) << c.text;
    EXPECT_EQ(r.specs[0].hikey, c.hikey) << c.text;
    EXPECT_EQ(r.specs[0].keycenter, c.keycenter) << c.text;
  }
  // The offset applies to note names as well: c4 is 60, less 12 is 48.
  auto off = lib.parse("<control> note_offset=-12\n<region> sample=samples/c4.wav key=c4");
  EXPECT_EQ(off.specs.at(0).lokey, 48);
  // A note letter without an octave is not a key. Both bad values are reported and the region is
  // kept.
  auto bad = lib.parse("<region> sample=samples/c4.wav key=c lokey=x");
  EXPECT_EQ(bad.warnings, (std::vector<std::string>{"bad key for key: c", "bad key for lokey: x"}));
  auto fromfile = lib.parse("<region> sample=samples/c4.wav key=50 pitch_keycenter=Sample");
  // The word is matched without regard to case. The actual key stays open until the sample file
  // has been read.
  EXPECT_TRUE(fromfile.specs.at(0).keycenter_from_sample);
}

TEST(SfzRegions, ValuesAndTheirLimits) {
  Lib lib;
  auto r = lib.parse(
      "<region> sample=samples/c4.wav loop_end=1000 end=1000 loop_start=-5 offset=12.7 volume=-6 dB "
      "pan=-300 lovel=20.9 hivel=500 ampeg_sustain=50 ampeg_attack=-1 seq_length=0 seq_position=999 "
      "trigger=RELEASE_KEY loop_mode=one_shot group=3 off_by=-2 lorand=0.25 hirand=2 sw_last=-1 "
      "sw_default=c3 sw_label=  Legato  transpose=-2.7 cutoff=500 fil_type=LPF_2P\n"
      "<region> sample=samples/c4.wav volume=-6dB fil_type=hpf cutoff=800 end=0\n"
      "<region> sample=samples/c4.wav fil_type=hpf cutoff=800 loop_mode=sideways trigger=never\n");
  // The second region is dropped because of end=0, so specs[1] below is the third one.
  ASSERT_EQ(r.specs.size(), 2u);
  const auto& s = r.specs[0];
  // Ends in the text name the last frame, while the spec holds one past it, so 1000 becomes 1001.
  EXPECT_EQ(s.loop_end, 1001u);
  EXPECT_EQ(s.end, 1001u);
  EXPECT_EQ(s.loop_start, 0u);
  // Offsets, velocities and transpose lose their fraction toward zero: 12.7 gives 12, 20.9 gives
  // 20 and -2.7 gives -2. Keys are rounded instead.
  EXPECT_EQ(s.offset, 12u);
  // A unit after a space is accepted, while "-6dB" in the second region is refused with a warning.
  EXPECT_FLOAT_EQ(s.volume_db, -6);
  EXPECT_FLOAT_EQ(s.pan, -1);
  EXPECT_EQ(s.lovel, 20);
  EXPECT_EQ(s.hivel, 127);
  EXPECT_FLOAT_EQ(s.sustain, 0.5f);
  EXPECT_FLOAT_EQ(s.attack, 0);
  EXPECT_EQ(s.seq_length, 1);
  // Limited to 255 here without regard to seq_length, which is only 1.
  EXPECT_EQ(s.seq_position, 255);
  EXPECT_EQ(s.trigger, 1);
  EXPECT_EQ(s.loop_mode, 1);
  EXPECT_EQ(s.group, 3u);
  EXPECT_EQ(s.off_by, 0u);
  EXPECT_FLOAT_EQ(s.hirand, 1);
  // -1 means no switch key, so the value stays unset and does not become key 0.
  EXPECT_FALSE(s.sw_last.has_value());
  EXPECT_EQ(s.sw_default, 48);
  EXPECT_EQ(s.label, "Legato");
  EXPECT_EQ(s.transpose, -2);
  EXPECT_FLOAT_EQ(s.cutoff, 500);
  // The unsupported filter must not leave its cutoff behind, or the region would play through a
  // low-pass at 800 Hz.
  EXPECT_EQ(r.specs[1].cutoff, 0);
  EXPECT_EQ(r.specs[1].loop_mode, 4);
  // The bad volume belongs to the dropped region and is still reported. The filter type occurs
  // twice but is listed once.
  std::vector<std::string> want = {"bad value for volume: -6dB",
                                   "fil_type=hpf is not supported (low-pass only); the filter is left off",
                                   "unknown loop_mode: sideways", "unknown trigger: never"};
  EXPECT_EQ(r.warnings, want);
}

TEST(SfzRegions, PedalsControllersAndVelocityCurves) {
  Lib lib;
  auto r = lib.parse(
      "<control> set_cc72=127 set_hdcc1=1 set_cc999=5\n"
      "<region> sample=samples/c4.wav lokey=-1 hikey=-1 on_locc64=64\n"
      "<region> sample=samples/c4.wav on_locc64=0 on_hicc64=63\n"
      "<region> sample=samples/c4.wav locc64=64\n"
      "<region> sample=samples/c4.wav hicc64=63\n"
      "<region> sample=samples/c4.wav locc64=0 hicc64=127 ampeg_release_oncc72=2 ampeg_sustain_oncc1=-50 "
      "ampeg_attackcc5=3\n"
      "<region> sample=samples/c4.wav amp_velcurve_0=1\n"
      "<region> sample=samples/c4.wav amp_velcurve_127=1\n"
      "<region> sample=samples/c4.wav amp_velcurve_64=1 amp_veltrack=100\n"
      "<region> sample=samples/c4.wav amp_velcurve_x=1 foo_bar12=3 hint_x=1 label_cc7=Vol\n"
      "<region> sample=*sine\n");
  ASSERT_EQ(r.specs.size(), 9u);
  // Key limits of -1 normally remove a region, but this one is started by the pedal controller and
  // stays.
  EXPECT_EQ(r.specs[0].trigger, 4);
  EXPECT_EQ(r.specs[1].trigger, 5);
  // A lower limit of 64 asks for the pedal down (2), an upper limit of 63 for the pedal up (1),
  // and the full range asks for nothing (0).
  EXPECT_EQ(r.specs[2].pedal, 2);
  EXPECT_EQ(r.specs[3].pedal, 1);
  EXPECT_EQ(r.specs[4].pedal, 0);
  // Controller 72 starts at 127, its full value, so the whole 2 is added. Controller 1 is also
  // full, and 100 less 50 percent leaves a sustain of 0.5.
  EXPECT_FLOAT_EQ(r.specs[4].release, 2);
  EXPECT_FLOAT_EQ(r.specs[4].sustain, 0.5f);
  EXPECT_FLOAT_EQ(r.specs[4].attack, 0);  // controller 5 starts at 0
  // Full gain already at velocity 0 means that velocity has no effect. The other curves are
  // reduced to one approximate veltrack, which also replaces the amp_veltrack=100 given beside the
  // point at 64.
  EXPECT_FLOAT_EQ(r.specs[5].veltrack, 0);
  EXPECT_NEAR(r.specs[6].veltrack, 0.78, 0.01);
  EXPECT_NEAR(r.specs[7].veltrack, 0.45, 0.01);
  EXPECT_FLOAT_EQ(r.specs[8].veltrack, 1);
  // Digits in an unknown opcode are reported as N. The hint_ and label_cc opcodes and the
  // out-of-range set_cc999 pass without a warning.
  std::vector<std::string> want = {"bad amp_velcurve_x=1",
                                   "opcode not supported, ignored: foo_barN",
                                   "generated sample *sine is not supported; region skipped"};
  EXPECT_EQ(r.warnings, want);
}

TEST(SfzRegions, SamplePathsStayInTheLibraryFolder) {
  Lib lib;
  tf::write_text(lib.root / "Programs" / "x.txt", "");
  // The name contains that of the temporary folder, so runs side by side don't collide. The file
  // really exists, so the refusal below is about where it lies and not about it being absent.
  tf::write_text(lib.root.parent_path() / ("outside_" + lib.root.filename().string() + ".wav"), "RIFF");
  const std::string outside = "../../outside_" + lib.root.filename().string() + ".wav";
  // default_path has no separator at its end and is still joined as a folder. From Samples, the
  // two steps up in the outside path end just above the library root.
  tf::write_text(lib.root / "Programs" / "inst.sfz",
                 "<control> default_path=..\\Samples\n<region> sample=C4.wav\n<region> sample=" + outside +
                     "\n<region> sample=missing.wav\n");
  auto r = sfz::parse_specs(lib.root / "Programs" / "inst.sfz", lib.root);
  ASSERT_TRUE(r.ok()) << r.error;
  // A missing file inside the library keeps its region and only gives a warning; a path that
  // leaves the library drops it.
  ASSERT_EQ(r->specs.size(), 2u);
  EXPECT_EQ(r->specs[0].sample, lib.root / "Samples" / "c4.wav");
  EXPECT_EQ(r->specs[1].sample, lib.root / "Samples" / "missing.wav");
  std::vector<std::string> want = {
      "sample path leaves the library folder, region skipped: " + outside,
      "sample not found: " + (lib.root / "Samples" / "missing.wav").string()};
  EXPECT_EQ(r->warnings, want);
  // This file lies beside the temporary folder, not in it, so the test removes it itself.
  fs::remove(lib.root.parent_path() / ("outside_" + lib.root.filename().string() + ".wav"));

  tf::write_text(lib.root / "abs.sfz", "<region> sample=/etc/hostname\n");
  auto abs = sfz::parse_specs(lib.root / "abs.sfz");
  ASSERT_TRUE(abs.ok());
  EXPECT_TRUE(abs->specs.empty());
  EXPECT_EQ(abs->warnings, std::vector<std::string>{
                               "sample path leaves the library folder, region skipped: /etc/hostname"});

  // Without a library folder named, the instrument's own folder is the limit.
  auto own = sfz::parse_specs(lib.root / "Programs" / "inst.sfz");
  ASSERT_TRUE(own.ok());
  // The limit is now Programs, so even the samples in the sibling folder Samples are outside and
  // no region is left.
  EXPECT_TRUE(own->specs.empty());
}

TEST(SfzRegions, BankSampleDirAndProgramName) {
  Lib lib;
  // The bank file's $sample_dir stands in for a default_path that the instrument doesn't give. The
  // doubled slash at its end must not show up in the result.
  tf::write_text(lib.root / "lib.bank.xml", "<Define name=\"$sample_dir\" value=\"Samples//\"/>");
  auto r = lib.parse("<region> sample=C4.wav", "My Inst.v2.sfz");
  ASSERT_EQ(r.specs.size(), 1u);
  EXPECT_EQ(r.specs[0].sample, lib.root / "Samples" / "c4.wav");
  EXPECT_EQ(r.name, "My Inst.v2");
}

// A whole library as instruments come: a bank file two folders up, a shared
// header included by name in another case, Windows separators and names in
// another case than on disk, and two instruments sharing samples.
TEST(SfzRegions, ReadsAGeneratedLibrary) {
  sftest::TempDir dir{"sfz_library"};
  const auto root = dir.path / "Grand Piano";
  const char* notes[] = {"C3", "E3", "G#3", "C4"};
  for (const char* n : notes) tf::write_text(root / "Samples" / "Sustain" / (std::string(n) + ".wav"), "RIFF");
  // $vel is defined only here, so the veltrack of 1.0 checked below shows that the bank file was
  // found from two folders down.
  tf::write_text(root / "Grand.bank.xml", "<Bank><Define name=\"$vel\" value=\"100\"/></Bank>");
  tf::write_text(root / "Programs" / "Soft" / "common.sfzh",
                 "<control> default_path=..\\..\\SAMPLES\\sustain\\ octave_offset=0\n"
                 "<global> ampeg_release=0.8 amp_veltrack=$vel\n");
  std::string body = "#include \"COMMON.SFZH\"\n#define $lo 0\n";
  int lo = 0;
  const int centers[] = {48, 52, 56, 60};
  for (int i = 0; i < 4; ++i) {
    // Each zone ends halfway to the next centre: 0 to 50, 51 to 54, 55 to 58 and 59 to 127. The
    // trailing note comments must not become part of hikey.
    int hi = i == 3 ? 127 : (centers[i] + centers[i + 1]) / 2;
    body += "<region> sample=" + std::string(notes[i]) + ".WAV pitch_keycenter=" + std::to_string(centers[i]) +
            " lokey=" + std::to_string(lo) + " hikey=" + std::to_string(hi) + " // note " + notes[i] + "\n";
    lo = hi + 1;
  }
  tf::write_text(root / "Programs" / "Soft" / "Grand Soft.sfz", body);
  // Cutting the body at its first <region> drops its own include, so the shared header is read
  // once, before the new group.
  tf::write_text(root / "Programs" / "Soft" / "Grand Hard.sfz",
                 "#include \"common.sfzh\"\n<group> lovel=100 volume=3\n" + body.substr(body.find("<region>")));

  for (const char* inst : {"Grand Soft.sfz", "Grand Hard.sfz"}) {
    auto r = sfz::parse_specs(root / "Programs" / "Soft" / inst, root);
    ASSERT_TRUE(r.ok()) << r.error;
    // front() on an empty list would be invalid, but gtest evaluates the message only when the
    // check fails, and then there is a warning.
    EXPECT_TRUE(r->warnings.empty()) << inst << ": " << r->warnings.front();
    ASSERT_EQ(r->specs.size(), 4u) << inst;
    int next = 0;
    for (int i = 0; i < 4; ++i) {
      const auto& s = r->specs[std::size_t(i)];
      EXPECT_EQ(s.sample, root / "Samples" / "Sustain" / (std::string(notes[i]) + ".wav"));
      EXPECT_TRUE(fs::exists(s.sample));
      EXPECT_EQ(s.keycenter, centers[i]);
      // Each zone must start right after the previous one, so a gap or an overlap fails here.
      EXPECT_EQ(s.lokey, next);
      next = s.hikey + 1;
      EXPECT_FLOAT_EQ(s.release, 0.8f);
      EXPECT_FLOAT_EQ(s.veltrack, 1.0f);
    }
    EXPECT_EQ(next, 128);  // every key is covered once
  }
}

TEST(SfzRegions, SampleFilesAndRegionsSettledAgainstTheirFiles) {
  Lib lib;
  auto r = lib.parse(
      "<region> sample=samples/c4.wav pitch_keycenter=sample\n"
      "<region> sample=Samples/C4.WAV loop_mode=loop_continuous end=5000\n"
      "<region> sample=samples/d4.wav loop_mode=loop_sustain loop_start=10 loop_end=99 pitch_keycenter=sample\n"
      "<region> sample=samples/./c4.wav loop_mode=one_shot loop_end=20\n");
  ASSERT_EQ(r.specs.size(), 4u);
  // The three spellings of c4.wav lead to one file, which is listed once in the order first used.
  // file_of gives the index of each region's file in that list.
  auto files = sfz::sample_files(r.specs);
  EXPECT_EQ(files.files, (std::vector<fs::path>{lib.root / "Samples" / "c4.wav", lib.root / "Samples" / "d4.wav"}));
  EXPECT_EQ(files.file_of, (std::vector<std::size_t>{0, 0, 1, 0}));

  const sfz::FileInfo looped{std::make_pair(std::uint64_t(100), std::uint64_t(900)), std::uint8_t(62)};
  const sfz::FileInfo plain{};
  // The region's own loop points come before the file's, and the file's come before the default of
  // 0 to the region's end. A one_shot region ignores the file's loop. The root key of 62 is used
  // only where the text asks for pitch_keycenter=sample.
  struct Case {
    std::size_t spec;
    const sfz::FileInfo& file;
    int mode;
    std::uint64_t start, end;
    int keycenter;
  } cases[] = {
      {0, looped, 2, 100, 900, 62},  // no loop_mode: the file's loop plays
      {0, plain, 0, 0, 0, 60},       // neither: no loop, keycenter stays
      {1, plain, 2, 0, 5001, 60},    // looping without loop points: up to the region's end
      {1, looped, 2, 100, 900, 60},
      {2, looped, 3, 10, 100, 62},
      {3, looped, 1, 0, 21, 60},
  };
  for (const auto& c : cases) {
    // The 7 is an arbitrary sample index that must come through unchanged.
    auto reg = sfz::to_region(r.specs[c.spec], 7, c.file);
    EXPECT_EQ(reg.sample, 7u);
    EXPECT_EQ(reg.spec.loop_mode, c.mode) << c.spec;
    EXPECT_EQ(reg.spec.loop_start, c.start) << c.spec;
    EXPECT_EQ(reg.spec.loop_end, c.end) << c.spec;
    EXPECT_EQ(reg.spec.keycenter, c.keycenter) << c.spec;
  }
}
