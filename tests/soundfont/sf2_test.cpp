// The SoundFont 2 reader: structure checks, preset data, names, zones, listing.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <set>

#include "sf2_build.hpp"
#include "temp_dir.hpp"
#include "soundfont/sf2.hpp"

using namespace sf2test;
namespace fs = std::filesystem;

namespace {

using sftest::TempDir;

// Checks the SoundFont 2 reader from raw bytes up to whole files. Most structure tests build a
// byte vector, damage it at a known offset, and pass it through a file in a temporary directory to
// File::open and read_riff; others call parse_pdta, name_at and zones directly on small tables.
// The listing tests go through presets and library_entry, which take paths. Error texts are
// compared word for word in many cases, so rewording a message in the reader means changing it
// here too.
sf2::Result<sf2::Sf2> read_bytes(const Bytes& b, const TempDir& dir) {
  auto p = dir.path / "x.sf2";
  write(p, b);
  auto f = sf2::File::open(p);
  EXPECT_TRUE(f.ok()) << f.error;
  return sf2::read_riff(*f, b.size());
}

// The file has neither INFO nor sdta, so errors about the preset data are not hidden by others.
Bytes pdta_of(const std::vector<Bytes>& subs) { return riff({list("pdta", subs)}); }

// The smallest set of sub-chunks the reader accepts: both preset records have bag 0, so "A" has no
// zones, and the modulator chunks are left out. Tests replace element 0 to change the presets, so
// phdr has to stay first.
std::vector<Bytes> good_pdta_subs() {
  return {chunk("phdr", phdr({{"A", 0, 0, 0}, {"EOP", 0, 0, 0}})), chunk("pbag", bags({{0, 0}})),
          chunk("pgen", {}), chunk("inst", Bytes(22, 0)), chunk("ibag", bags({{0, 0}})), chunk("igen", {}),
          chunk("shdr", Bytes(46, 0))};
}

}  // namespace

TEST(Sf2Reader, StructureErrorsArePlainSentences) {
  TempDir dir;
  Bytes riff_only;
  put_id(riff_only, "RIFF");
  // Size 4 covers the form type alone, which makes a valid header with nothing inside.
  put32(riff_only, 4);
  put_id(riff_only, "sfbk");
  Bytes wave = riff_only;
  // Offset 8 is the first byte of the form type, after the RIFF id and its size.
  wave[8] = 'W';
  Bytes past = riff({chunk("junk", Bytes(8, 1))});
  // The first chunk's id is at offsets 12 to 15 and its size starts at 16; only 8 bytes of data
  // follow.
  past[16] = 200;  // the junk chunk claims 200 bytes
  Bytes raw_name = past;  // a chunk named by control and non-ASCII bytes
  raw_name[12] = 0x01, raw_name[13] = '\n', raw_name[14] = char(0xC3), raw_name[15] = char(0xA9);
  Bytes big_pdta;
  put_id(big_pdta, "RIFF");
  put32(big_pdta, 600u << 20);
  put_id(big_pdta, "sfbk");
  put_id(big_pdta, "LIST");
  // These sizes claim 600 MiB, but the file is 24 bytes long, so the expected error is the one
  // about its end and not the one about implausible size.
  put32(big_pdta, 600u << 20);
  put_id(big_pdta, "pdta");
  Bytes bad_sub = riff({list("INFO", {chunk("ifil", {2, 0, 1, 0})})});
  // Offset 28 is the low byte of ifil's size: 12 bytes of RIFF header, 12 of list header and
  // ifil's own id come before it.
  bad_sub[28] = 99;  // ifil claims more than its list holds

  auto subs_without = [](const std::string& id) {
    auto s = good_pdta_subs();
    // The first four bytes of an encoded chunk are its id.
    std::erase_if(s, [&](const Bytes& c) { return std::string(c.begin(), c.begin() + 4) == id; });
    return s;
  };
  // A bare sub-chunk header claims 1000 bytes, while the list around it has a correct size, so
  // only the check inside pdta can fail.
  Bytes trunc_pdta;
  {
    Bytes sub;
    put_id(sub, "phdr");
    put32(sub, 1000);
    trunc_pdta = pdta_of({sub});
  }

  struct Case {
    const char* what;
    Bytes bytes;
    std::string message;
  } cases[] = {
      {"too short", Bytes{'R', 'I', 'F', 'F'}, "not a SoundFont (file too short)"},
      {"wrong form", wave, "not a SoundFont 2 file"},
      {"header only", riff_only, "the SoundFont has no preset data (pdta), or is truncated"},
      {"chunk past end", past, "chunk 'junk' runs past the end of the file (truncated)"},
      {"chunk name of raw bytes", raw_name, "chunk '??\?\?' runs past the end of the file (truncated)"},
      {"big pdta", big_pdta, "chunk 'LIST' runs past the end of the file (truncated)"},
      {"bad sub-chunk", bad_sub, "sub-chunk 'ifil' runs past its list (corrupt or truncated)"},
      {"truncated pdta sub-chunk", trunc_pdta, "pdta sub-chunk 'phdr' is truncated"},
      {"no shdr", pdta_of(subs_without("shdr")), "the SoundFont has no 'shdr' chunk"},
      {"no pbag", pdta_of(subs_without("pbag")), "the SoundFont has no 'pbag' chunk"},
      {"one preset", pdta_of([] {
         auto s = good_pdta_subs();
         s[0] = chunk("phdr", phdr({{"EOP", 0, 0, 0}}));
         return s;
       }()),
       "the SoundFont has no presets"},
  };
  for (const auto& c : cases) {
    auto r = read_bytes(c.bytes, dir);
    EXPECT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error, c.message) << c.what;
  }
}

TEST(Sf2Reader, ImplausiblyLargePresetDataIsRefusedBeforeReading) {
  TempDir dir;
  // A sparse file big enough to hold the claimed list, so only the size rule stops it.
  Bytes b;
  put_id(b, "RIFF");
  // The RIFF size exceeds the file, which the reader tolerates, so it does not get in the way of
  // the list's size check.
  put32(b, 0xFFFFFFF0u);
  put_id(b, "sfbk");
  put_id(b, "LIST");
  put32(b, 600u << 20);
  put_id(b, "pdta");
  auto p = dir.path / "big.sf2";
  write(p, b);
  // The list's contents start at offset 20 and need 600 MiB, so 64 extra bytes are enough to hold
  // it. Growing the file leaves a hole that reads as zeros.
  fs::resize_file(p, (600u << 20) + 64);
  auto f = sf2::File::open(p);
  auto r = sf2::read_riff(*f, fs::file_size(p));
  EXPECT_EQ(r.error, "the preset data is implausibly large");
}

TEST(Sf2Reader, ReadsRecordsSampleLocationAndLastListWins) {
  TempDir dir;
  auto r = read_bytes(minimal(), dir);
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_TRUE(r->smpl.has_value());
  // The second member is a length in bytes: 146 points of 2 bytes.
  EXPECT_EQ(r->smpl->second, 292u);
  // The parsed tables keep their closing records, so one real preset gives two entries, and the
  // one modulator below is the closing one.
  ASSERT_EQ(r->pdta.presets.size(), 2u);
  EXPECT_EQ(r->pdta.presets[0].name, "Test");
  ASSERT_EQ(r->pdta.samples.size(), 2u);
  EXPECT_EQ(r->pdta.samples[0].end, 100u);
  EXPECT_EQ(r->pdta.samples[0].loop_end, 90u);
  EXPECT_EQ(r->pdta.samples[0].rate, 44100u);
  EXPECT_EQ(r->pdta.samples[0].key, 60);
  EXPECT_EQ(r->pdta.pmods.size(), 1u);

  // Two pdta lists and two smpl sub-chunks, an odd-sized chunk with its pad
  // byte in front: the later ones count.
  Bytes two = riff({chunk("odd!", Bytes(3, 7)), list("sdta", {chunk("smpl", Bytes(10, 0)), chunk("smpl", Bytes(6, 0))}),
                    list("pdta", good_pdta_subs()), list("pdta", [] {
                      auto s = good_pdta_subs();
                      s[0] = chunk("phdr", phdr({{"Second", 4, 0, 0}, {"EOP", 0, 0, 0}}));
                      return s;
                    }())});
  auto t = read_bytes(two, dir);
  ASSERT_TRUE(t.ok()) << t.error;
  EXPECT_EQ(t->pdta.presets[0].name, "Second");
  ASSERT_TRUE(t->smpl.has_value());
  // 6 is the length of the later smpl; the earlier one has 10 bytes. A walk that missed the pad
  // byte of "odd!" would read the next headers one byte off.
  EXPECT_EQ(t->smpl->second, 6u);

  // A RIFF size beyond the file is no error: the walk stops at the file's end.
  Bytes longer = minimal();
  // The size is little-endian, so setting its three low bytes makes it at least 0xFFFFFF, far more
  // than this 700-byte file.
  longer[4] = 0xFF;
  longer[5] = 0xFF;
  longer[6] = 0xFF;
  EXPECT_TRUE(read_bytes(longer, dir).ok());
}

TEST(Sf2Reader, PartialRecordsAreDroppedWithAWarning) {
  auto subs = good_pdta_subs();
  // 25 bytes are two modulator records of 10 bytes and 5 left over.
  subs.push_back(chunk("pmod", Bytes(25, 0)));
  Bytes pd;
  // parse_pdta takes the list's contents without the "pdta" type in front.
  for (auto& s : subs) pd.insert(pd.end(), s.begin(), s.end());
  testing::internal::CaptureStderr();
  auto r = sf2::parse_pdta(pd);
  // Capturing ends before the first ASSERT, which could otherwise leave the test with stderr still
  // redirected.
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r->pmods.size(), 2u);
  EXPECT_EQ(err, "sf2: 'pmod' is not a whole number of records, ignoring the rest\n");
}

TEST(Sf2Reader, NameFields) {
  auto name = [](std::vector<std::uint8_t> b) { return sf2::name_at(b, 0, b.size()); };
  // The name ends at the first zero byte, whatever follows it.
  EXPECT_EQ(name({'P', 'i', 'a', 'n', 'o', 0, 'x', 'y'}), "Piano");
  EXPECT_EQ(name({' ', 0x01, 0x1F, ' ', 0x0A}), "");
  // High bytes are read as Latin-1 and returned as UTF-8: 0xE9 becomes C3 A9.
  EXPECT_EQ(name({'C', 'a', 'f', 0xE9}), "Caf\xC3\xA9");
  // A control byte inside the name turns into a space, while the no-break space in front and the
  // control byte at the end are trimmed away.
  EXPECT_EQ(name({0xA0, 'A', 0x09, 'B', 0x85}), "A B");
  std::vector<std::uint8_t> rec(10, 'a');
  // A field of 20 bytes at offset 5 does not fit in 10 bytes and gives an empty name.
  EXPECT_EQ(sf2::name_at(rec, 5, 20), "");
  // Chunk names are shown by their printable bytes only.
  EXPECT_EQ(sf2::fourcc_text(0xFF424141u), "AAB?");
  // The lowest byte comes first, so this value reads 0x41, 0x41, 0x01, 0x0A.
  EXPECT_EQ(sf2::fourcc_text(0x0A014141u), "AA??");
}

TEST(Sf2Reader, Zones) {
  using G = std::vector<std::pair<int, int>>;
  auto gen_list = [](const G& g) {
    std::vector<sf2::Gen> out;
    for (auto [op, a] : g) out.push_back({std::uint16_t(op), std::int16_t(a)});
    return out;
  };
  std::vector<sf2::Mod> mods = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}};
  // bag 0: global (pan, keyRange); bag 1: linked, generators after 41 ignored;
  // bag 2: no link, dropped; bag 3: closing record.
  std::vector<sf2::Bag> bags = {{0, 0}, {2, 1}, {6, 2}, {7, 2}};
  auto gens = gen_list({{17, -250}, {43, 0x4030}, {44, 0x7F10}, {8, 5000}, {41, 3}, {8, 1},
                        {17, 99}});
  // The end index 10 lies beyond the four bags and is held to them.
  auto z = sf2::zones(bags, gens, mods, 0, 10, sf2::kGenInstrument);
  ASSERT_TRUE(z.global.has_value());
  EXPECT_EQ(z.global->gen[17], -250);
  EXPECT_TRUE(z.global->key_set);
  // The low byte of a range is its lower bound: 0x4030 means keys 0x30 to 0x40.
  EXPECT_EQ(z.global->key_lo, 0x30);
  EXPECT_EQ(z.global->key_hi, 0x40);
  // Bag 0 starts at modulator 0 and bag 1 at modulator 1, so the global zone owns just the first.
  EXPECT_EQ(z.global->mods, std::vector<sf2::Mod>{mods[0]});
  ASSERT_EQ(z.zones.size(), 1u);
  const auto& zone = z.zones[0];
  EXPECT_EQ(zone.link, 3u);
  // Generator 8 appears again with amount 1 after the link; 5000 shows that the later one was not
  // applied.
  EXPECT_EQ(zone.gen[8], 5000);
  EXPECT_TRUE(zone.gen_set[8]);
  // The link is kept in its own field and not among the generators.
  EXPECT_FALSE(zone.gen_set[41]);
  EXPECT_EQ(zone.vel_lo, 0x10);
  EXPECT_EQ(zone.vel_hi, 0x7F);
  // zones() does not merge the global zone into the others: its key range stays there and this
  // zone keeps the default.
  EXPECT_FALSE(zone.key_set);
  EXPECT_EQ(zone.key_hi, 127);

  // A single zone without a terminal generator is the global zone only.
  auto single = sf2::zones({{0, 0}, {1, 0}}, gen_list({{17, 5}}), {}, 0, 1, sf2::kGenSampleId);
  EXPECT_TRUE(single.global.has_value());
  EXPECT_TRUE(single.zones.empty());
  // The sampleID link reads as unsigned; operators from 61 up are ignored.
  auto inst = sf2::zones({{0, 0}, {2, 0}}, gen_list({{99, 1}, {53, -1}}), {}, 0, 1, sf2::kGenSampleId);
  // Operator 99 is skipped without ending the zone, so the link after it still counts.
  ASSERT_EQ(inst.zones.size(), 1u);
  EXPECT_EQ(inst.zones[0].link, 65535u);
  // A range that runs backwards, or with no bags, has no zones.
  EXPECT_TRUE(sf2::zones(bags, gens, mods, 2, 1, 41).zones.empty());
  // With no bags there is not even a global zone.
  EXPECT_FALSE(sf2::zones({}, gens, mods, 0, 1, 41).global.has_value());
  // Bag indices beyond the lists are held to them.
  auto wild = sf2::zones({{5, 9}, {900, 900}, {0, 0}}, gens, mods, 0, 3, 41);
  // Bag 0 covers generators 5 up to 900, held to 7, so it takes {8, 1} and {17, 99}. Without a
  // link it becomes the global zone. Its modulator start 9 is held to 2, the end of the list,
  // which leaves none. Bag 1 runs backwards from 900 to 0 and is dropped.
  ASSERT_TRUE(wild.global.has_value());
  EXPECT_EQ(wild.global->gen[17], 99);
  EXPECT_TRUE(wild.global->mods.empty());
  EXPECT_TRUE(wild.zones.empty());
}

TEST(Sf2Listing, SortsByBankThenPresetAndDropsTheClosingRecord) {
  TempDir dir;
  auto p = dir.path / "Bank.sf2";
  // Entries here give preset before bank, while PresetInfo below has bank before preset. The
  // closing bag 4 makes minimal() write four zones, one for each real preset.
  write(p, minimal({{"Five", 5, 1, 0}, {"Seven", 7, 0, 1}, {"Two", 2, 0, 2}, {"TwoAgain", 2, 0, 3}, {"EOP", 0, 0, 4}}));
  auto list = sf2::presets(p);
  ASSERT_TRUE(list.ok()) << list.error;
  // "Two" and "TwoAgain" share bank and preset number and keep their file order. The closing
  // record is 0:0 and would come first if it were listed.
  std::vector<sf2::PresetInfo> want = {{"Two", 0, 2}, {"TwoAgain", 0, 2}, {"Seven", 0, 7}, {"Five", 1, 5}};
  EXPECT_EQ(*list, want);

  auto missing = sf2::presets(dir.path / "none.sf2");
  EXPECT_EQ(missing.error, (dir.path / "none.sf2").string() + ": No such file or directory");
}

TEST(Sf2Listing, LibraryEntries) {
  TempDir dir;
  const auto& root = dir.path;
  auto good = minimal();
  write(root / "Pianos" / "Grand.sf2", good);
  write(root / "Grand.SF2", good);
  write(root / "Grand.sf2.bak", good);
  write(root / "A" / "B" / "C.sf2", good);
  write(root / ".sf2", good);
  // Half of the 700 bytes ends 2 bytes into the header of the pdta list, so no preset can be read.
  write(root / "Broken.sf2", Bytes(good.begin(), good.begin() + good.size() / 2));
  // The folder is the first directory below root, however deep the file lies. The extension
  // matches in either case and decides whether presets are read: the .bak copy has valid contents
  // but lists none, and ".sf2" is a bare name with no extension. A broken file still gets its
  // entry, with an empty list.
  struct Case {
    fs::path file;
    std::string folder, name;
    std::size_t presets;
  } cases[] = {
      {root / "Pianos" / "Grand.sf2", "Pianos", "Grand", 1},
      {root / "Grand.SF2", "Loose files", "Grand", 1},
      {root / "Grand.sf2.bak", "Loose files", "Grand.sf2", 0},
      {root / "A" / "B" / "C.sf2", "A", "C", 1},
      {root / ".sf2", "Loose files", ".sf2", 0},
      {root / "Broken.sf2", "Loose files", "Broken", 0},
  };
  for (const auto& c : cases) {
    auto e = sf2::library_entry(root, c.file);
    EXPECT_EQ(e.path, c.file);
    EXPECT_EQ(e.folder, c.folder) << c.file;
    EXPECT_EQ(e.name, c.name) << c.file;
    EXPECT_EQ(e.presets.size(), c.presets) << c.file;
  }
}

// Every prefix and many single-byte changes of a good file read to a result
// or a message; none crashes.
TEST(Sf2Reader, SurvivesDamage) {
  TempDir dir;
  auto good = minimal();
  // Steps of 5 bytes over 700 give 140 prefixes, from empty to 695 bytes.
  for (std::size_t n = 0; n < good.size(); n += 5) {
    auto r = read_bytes(Bytes(good.begin(), good.begin() + n), dir);
    if (!r.ok()) {
      EXPECT_FALSE(r.error.empty());
    }
  }
  // The fixed seed gives the same damage on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 150; ++i) {
    auto b = good;
    b[rng() % b.size()] = std::uint8_t(rng());
    b[rng() % b.size()] = std::uint8_t(rng());
    auto r = read_bytes(b, dir);
    if (r.ok()) {
      // A preset's zones end at the bag of the next record, so the last record is only an end
      // mark. Damaged indices may run backwards or beyond the tables; the results are discarded
      // because only surviving the call matters.
      for (std::size_t p = 0; p + 1 < r->pdta.presets.size(); ++p)
        sf2::zones(r->pdta.pbags, r->pdta.pgens, r->pdta.pmods, r->pdta.presets[p].bag,
                   r->pdta.presets[p + 1].bag, sf2::kGenInstrument);
    } else {
      EXPECT_FALSE(r.error.empty());
    }
  }
}

// Debian's General MIDI SoundFonts, when installed, list every preset.
TEST(Sf2Listing, DebianGeneralMidiSoundFonts) {
  struct Font {
    const char* path;
  } fonts[] = {{"/usr/share/sounds/sf2/FluidR3_GM.sf2"}, {"/usr/share/sounds/sf2/TimGM6mb.sf2"}};
  // One installed font is enough to run the test; it is skipped only when neither exists.
  int found = 0;
  for (const auto& f : fonts) {
    if (!fs::exists(f.path)) continue;
    ++found;
    auto list = sf2::presets(f.path);
    ASSERT_TRUE(list.ok()) << f.path << ": " << list.error;
    // All 128 General MIDI programs of bank 0, and the standard drum kit.
    std::set<int> programs;
    bool drums = false;
    for (const auto& p : *list) {
      // A set, so several presets with the same number count once.
      if (p.bank == 0) programs.insert(p.preset);
      if (p.bank == 128 && p.preset == 0) drums = true;
      EXPECT_FALSE(p.name.empty()) << f.path;
    }
    EXPECT_EQ(programs.size(), 128u) << f.path;
    EXPECT_TRUE(drums) << f.path;
    // The zones of every preset and instrument lead to existing instruments and samples.
    auto file = sf2::File::open(f.path);
    auto sf = sf2::read_riff(*file, fs::file_size(f.path));
    ASSERT_TRUE(sf.ok());
    ASSERT_TRUE(sf->smpl.has_value());
    const auto& pd = sf->pdta;
    std::size_t zones = 0;
    for (std::size_t p = 0; p + 1 < pd.presets.size(); ++p)
      for (const auto& z : sf2::zones(pd.pbags, pd.pgens, pd.pmods, pd.presets[p].bag, pd.presets[p + 1].bag,
                                      sf2::kGenInstrument).zones) {
        // The last instrument is the closing record, so a link has to stay below it: with 3
        // records only 0 and 1 are valid.
        EXPECT_LT(*z.link + 1, pd.insts.size());
        ++zones;
      }
    for (std::size_t i = 0; i + 1 < pd.insts.size(); ++i)
      for (const auto& z : sf2::zones(pd.ibags, pd.igens, pd.imods, pd.insts[i].bag, pd.insts[i + 1].bag,
                                      sf2::kGenSampleId).zones) {
        // This one is an ASSERT because the next line indexes with the link.
        ASSERT_LT(*z.link + 1, pd.samples.size());
        const auto& s = pd.samples[*z.link];
        // Sample positions are in points of 2 bytes, while the chunk's length is in bytes.
        EXPECT_LE(s.end, sf->smpl->second / 2);
        EXPECT_LT(s.start, s.end);
      }
    EXPECT_GT(zones, 128u);
  }
  if (found == 0) GTEST_SKIP() << "fluid-soundfont-gm and timgm6mb-soundfont are not installed";
}

TEST(Sf2Reader, OnlyRegularFilesAreOpened) {
  TempDir dir;
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a reader
  // that opened it that way would hang the test.
  ASSERT_EQ(::mkfifo((dir.path / "pipe.sf2").c_str(), 0600), 0);
  fs::create_directories(dir.path / "folder.sf2");
  struct Case {
    fs::path path;
    const char* reason;
  } cases[] = {
      {dir.path / "pipe.sf2", "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {dir.path / "folder.sf2", "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto opened = sf2::File::open(c.path);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error, c.path.string() + ": " + c.reason);
    auto listed = sf2::presets(c.path);
    EXPECT_FALSE(listed.ok());
    // The flag stays false, so a failed load comes from the path and not from cancelling.
    std::atomic<bool> cancel{false};
    auto loaded = sf2::load(c.path, 0, 0, {}, cancel);
    EXPECT_FALSE(loaded.ok());
  }
}
