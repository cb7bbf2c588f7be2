// SFZ text stages: file-name lookup, bank defines, preprocessor, tokenizer,
// and the library folder no file may leave.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <random>

#include "files.hpp"
#include "temp_dir.hpp"
#include "soundfont/sfz.hpp"

namespace fs = std::filesystem;

namespace {

using sftest::TempDir;

// Runs the preprocessor over one file at depth 0, with the file's own folder as both the root and
// the library boundary, so an include that leaves that folder is skipped. `pre` holds plain
// pointers to `warn` and `cache`, so both must outlive the call.
std::string expand(const fs::path& file, sfz::Warn& warn, sfz::Defines defines = {}) {
  sfz::DirCache cache;
  sfz::Pre pre;
  pre.defines = std::move(defines);
  pre.root = file.parent_path();
  pre.library = file.parent_path();
  pre.warn = &warn;
  pre.cache = &cache;
  // The optional holds an error for the file as a whole. Includes that were skipped show up in
  // `warn` instead, so tests of those must look at the warning list.
  auto e = pre.expand_file(file, 0);
  EXPECT_FALSE(e.has_value()) << *e;
  return pre.out;
}

// Without `w` the warnings go to a local list and are lost, so a test that expects none has to
// pass its own.
std::vector<sfz::Tok> toks(const std::string& text, sfz::Warn* w = nullptr) {
  sfz::Warn local;
  return sfz::tokenize(text, w ? *w : local);
}

// A token is a header flag, a name and a value; opcodes carry false, headers carry true and an
// empty value. The parser's output is compared with these by `==`, so names must be given in lower
// case here.
sfz::Tok op(std::string n, std::string v) { return {false, std::move(n), std::move(v)}; }
sfz::Tok hdr(std::string n) { return {true, std::move(n), {}}; }

}  // namespace

TEST(SfzPaths, FindsNamesWithoutRegardToCase) {
  TempDir d;
  tf::write_text(d.path / "samples" / "piano" / "c4.wav", "x");
  // Two names that differ by case alone need a file system that tells them apart. They prove that
  // an exact match beats a caseless one: `both/C4.wav` must not come back as `c4.wav`.
  tf::write_text(d.path / "both" / "C4.wav", "x");
  tf::write_text(d.path / "both" / "c4.wav", "x");
  tf::write_text(d.path / "Caf\xC3\xA9" / "\xC3\x89t\xC3\xA9.wav", "x");
  sfz::DirCache cache;
  struct Case {
    std::string name;
    fs::path want;
    // False means that some part of the name did not exist. The path is still filled in: for
    // `missing/Piano/C4.WAV` the separators are handled and the spelling is kept as written.
    bool found;
  } cases[] = {
      {"Samples\\Piano\\C4.WAV", d.path / "samples" / "piano" / "c4.wav", true},
      {"  samples/./piano//c4.wav ", d.path / "samples" / "piano" / "c4.wav", true},
      {"both/c4.wav", d.path / "both" / "c4.wav", true},
      {"both/C4.wav", d.path / "both" / "C4.wav", true},
      {"CAF\xC3\x89/\xC3\xA9T\xC3\x89.WAV", d.path / "Caf\xC3\xA9" / "\xC3\x89t\xC3\xA9.wav", true},
      {"missing/Piano/C4.WAV", d.path / "missing" / "Piano" / "C4.WAV", false},
      {"samples/../samples/piano/C4.wav", d.path / "samples" / "piano" / "c4.wav", true},
      {"   ", d.path, true},
  };
  for (const auto& c : cases) {
    // The last argument lists the folders whose entries may be read to match names. A blank name
    // gives the base folder itself and counts as found.
    auto r = cache.resolve(d.path, c.name, {d.path});
    EXPECT_EQ(r.path, c.want) << c.name;
    EXPECT_EQ(r.found, c.found) << c.name;
  }
  // An absolute name does not hang off the base folder, here `samples`. The part above the
  // boundary has to be spelled exactly; `SAMPLES` and `C4.wav` lie below it and are matched
  // without regard to case.
  auto abs = cache.resolve(d.path / "samples", (d.path / "SAMPLES" / "piano" / "C4.wav").string(), {d.path});
  EXPECT_EQ(abs.path, d.path / "samples" / "piano" / "c4.wav");
  EXPECT_TRUE(abs.found);
}

// Names match without regard to case in every script, not only Latin,
// Greek and Cyrillic; bytes that are not UTF-8 pass through unchanged.
TEST(SfzPaths, LowerCasingCoversEveryScript) {
  // Lower-casing works on whole code points, so the length in bytes may change: U+1E9E takes three
  // bytes and becomes the two-byte U+00DF. In the last case 0xC3 is a lead byte with no
  // continuation after it, so it stays, while the `Z` behind it is still lowered.
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"ABC-\xC3\x89t\xC3\xA9", "abc-\xC3\xA9t\xC3\xA9"},                   // Latin-1
      {"\xD4\xB1\xD5\x80", "\xD5\xA1\xD5\xB0"},                                // Armenian Ա Հ
      {"\xD2\x90", "\xD2\x91"},                                                // Cyrillic Ґ
      {"\xE1\xB8\x80\xE1\xBA\x9E", "\xE1\xB8\x81\xC3\x9F"},                    // Ḁ ẞ
      {"\xEF\xBC\xA1\xEF\xBC\xBA", "\xEF\xBD\x81\xEF\xBD\x9A"},                // fullwidth Ａ Ｚ
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                                // Deseret 𐐀
      {"\xE2\x85\xA0", "\xE2\x85\xB0"},                                        // Roman numeral Ⅰ
      {"A\xFF\xC3Z", "a\xFF\xC3z"},                                            // not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(sfz::lower(c.in), c.want) << c.in;

  TempDir d;
  // The names on disk are already lower case and the request is upper case, so the lookup must
  // fold the requested name with the same rules as `lower` to find the file.
  tf::write_text(d.path / "\xD5\xA1\xD5\xB0" / "\xEF\xBD\x81.wav", "x");
  sfz::DirCache cache;
  auto r = cache.resolve(d.path, "\xD4\xB1\xD5\x80/\xEF\xBC\xA1.WAV", {d.path});
  EXPECT_EQ(r.path, d.path / "\xD5\xA1\xD5\xB0" / "\xEF\xBD\x81.wav");
  EXPECT_TRUE(r.found);
}

// A name leading out of the folders the caller may read is taken as
// written: the folders outside are never opened, so their names are not
// matched without regard to case.
TEST(SfzPaths, FoldersOutsideTheBoundaryAreNeverListed) {
  TempDir d;
  tf::write_text(d.path / "outside" / "secret.wav", "x");
  tf::write_text(d.path / "lib" / "Samples" / "a.wav", "x");
  // Non-blocking, so that the read loop further down ends with an error once the queue is empty
  // instead of waiting for an event that never comes.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The watches are added after the files are written, since creating `secret.wav` would otherwise
  // queue open events of its own. A watch on a folder reports opens of the folder itself, with no
  // name, and of its direct entries, by name.
  const int outside = ::inotify_add_watch(watch, (d.path / "outside").c_str(), IN_OPEN);
  const int above = ::inotify_add_watch(watch, d.path.c_str(), IN_OPEN);
  ASSERT_GE(outside, 0);
  ASSERT_GE(above, 0);
  // One cache serves the cases and the last lookup, which passes a wider boundary. The boundary
  // belongs to each call, so a folder refused earlier must still be listed when a later call
  // allows it.
  sfz::DirCache cache;
  const fs::path lib = d.path / "lib";
  struct Case {
    std::string name;
    fs::path want;
  } cases[] = {
      {"../outside/SECRET.WAV", d.path / "outside" / "SECRET.WAV"},
      {(d.path / "OUTSIDE" / "Secret.wav").string(), d.path / "OUTSIDE" / "Secret.wav"},
      // Back into the library through the folder above it: listed again there.
      {"../lib/samples/A.WAV", lib / "Samples" / "a.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cache.resolve(lib, c.name, {lib}).path, c.want);
  }
  // The events are queued by the opens themselves, so they are all there.
  alignas(inotify_event) char events[8192];
  std::vector<std::string> opened;
  // One read can return several events packed together, and they vary in length, so the inner loop
  // walks the buffer by each event's own size.
  for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      const std::string name = e->len ? e->name : "";
      // The library itself lies in the folder above: opening it is fine.
      if (e->wd == outside || name != "lib") opened.push_back((e->wd == outside ? "outside/" : "above/") + name);
      // `len` counts the name with its zero padding, and is 0 for an event on the watched folder
      // itself; adding it to the header size lands on the next event.
      at += ssize_t(sizeof(inotify_event) + e->len);
    }
  ::close(watch);
  // The message is built when the check fails, so `front()` is not called on an empty list.
  EXPECT_TRUE(opened.empty()) << "opened outside the library: " << opened.front();
  // Inside the boundary the same names are found without regard to case.
  EXPECT_EQ(cache.resolve(lib, "../outside/SECRET.WAV", {d.path}).path, d.path / "outside" / "secret.wav");
}

TEST(SfzPaths, InsideTheLibraryFolder) {
  TempDir d;
  fs::create_directories(d.path / "lib" / "Programs");
  fs::create_directories(d.path / "outside");
  // A link inside the library that points out of it. Comparing the text of the paths would accept
  // `lib/escape/a.wav`, so the check has to follow links.
  fs::create_symlink(d.path / "outside", d.path / "lib" / "escape");
  const auto lib = d.path / "lib";
  // Neither `Samples` nor the file exists: the check must also give an answer for paths that are
  // not on disk, with `..` worked out first.
  EXPECT_TRUE(sfz::inside(lib, lib / "Programs" / ".." / "Samples" / "a.wav"));
  EXPECT_TRUE(sfz::inside(lib, lib / "x.wav"));
  EXPECT_FALSE(sfz::inside(lib, lib / ".." / "outside" / "a.wav"));
  EXPECT_FALSE(sfz::inside(lib, "/etc/passwd"));
  EXPECT_FALSE(sfz::inside(lib, lib / "escape" / "a.wav"));
  // Folders are compared name by name, not as strings: `Programsx` begins with the text `Programs`
  // but is a sibling of it.
  EXPECT_FALSE(sfz::inside(lib / "Programs", lib / "Programsx" / "a.wav"));
}

TEST(SfzBank, DefinesFromTheNearestBankFile) {
  TempDir d;
  // The bank file goes into `a`, two levels above `c`, which is the farthest the search climbs.
  auto inst = d.path / "a" / "b" / "c";
  fs::create_directories(inst);
  tf::write_text(d.path / "a" / "Lib.BANK.XML",
                 "<Bank><Define name=\"$dir\" value=\"Samples\"/><Define name=\"nodollar\" value=\"1\"/>"
                 "<define name=\"$lower\" value=\"x\"/><Define name=\"$dir\" value=\"Again\"/>"
                 "<Define name=\"$novalue\"/></Bank>");
  // Kept are `Define` elements, spelled with a capital, that have a value and a name starting with
  // `$`. Duplicates stay, in file order, so choosing between them is left to whoever uses the
  // list.
  sfz::Defines want = {{"$dir", "Samples"}, {"$dir", "Again"}};
  EXPECT_EQ(sfz::bank_defines(inst), want);
  // Three levels up is too far.
  EXPECT_TRUE(sfz::bank_defines(inst / "d").empty());
  // A nearer file that is not UTF-8 is passed over.
  tf::write_text(inst / "bad.bank.xml", "<Define name=\"$x\" value=\"\xFF\"/>");
  // The bad file sits in `c` itself, nearer than the good one. It must not end the search, so the
  // defines still come from `a`.
  EXPECT_EQ(sfz::bank_defines(inst), want);
}

TEST(SfzPre, IncludesDefinesAndComments) {
  TempDir d;
  auto p = d.path / "inst.sfz";
  tf::write_text(d.path / "Parts" / "Inc.sfzh", "<group> lovel=1\n");
  // The text begins with two byte order marks, both of which must go, or the first `#define` would
  // not be seen at the start. `$pitch` and `$p` share a prefix: `$pitchx` must give `60x` and not
  // `1itchx`.
  tf::write_text(p,
                 "\xEF\xBB\xBF\xEF\xBB\xBF#define $pitch 60\r\n"
                 "#define $p 1\n"
                 "#define nodollar 3\n"
                 "#define $ 3\n"
                 "#define $empty\n"
                 "key=$pitch x=$pitchx y=$p z=$none e=$empty // comment\n"
                 "a=1 /* long\ncomment */ b=2 #include \"parts/inc.SFZH\" c=3\n"
                 "#include \"missing.sfzh\"\n"
                 "#include \"unclosed\n");
  sfz::Warn warn;
  std::string out = expand(p, warn);
  // Each directive leaves a space, and line breaks survive, even the one inside the block comment,
  // so text on either side never joins into one word. An included file is set between a space and
  // a line break. The unknown `$none` stays as written, while `$empty` turns into nothing without
  // a warning.
  EXPECT_EQ(out,
            " \n \n \n \n \n"
            "key=60 x=60x y=1 z=$none e= \n"
            "a=1  \n b=2  <group> lovel=1\n\n c=3\n"
            " \n\n"
            " \n");
  std::vector<std::string> want = {"bad #define: nodollar 3", "bad #define: $ 3", "#include not found: missing.sfzh",
                                   "bad #include: \"unclosed"};
  EXPECT_EQ(warn.list, want);
}

TEST(SfzPre, IncludeCyclesAndDepth) {
  TempDir d;
  tf::write_text(d.path / "self.sfz", "a=1\n#include \"self.sfz\"\n");
  sfz::Warn w1;
  EXPECT_EQ(expand(d.path / "self.sfz", w1), "a=1\n \n\n");
  ASSERT_EQ(w1.list.size(), 1u);
  // `rfind` with position 0 can match at the very start alone, so this tests for a prefix.
  EXPECT_EQ(w1.list[0].rfind("#include cycle skipped: ", 0), 0u);

  // A chain in which each file includes the next. `f0` is at depth 0, so `f32` at depth 32 is
  // still read and `f33` is refused with the same message as a cycle. As `f33` is not read, its
  // include of the absent `f34` adds no second warning.
  for (int i = 0; i < 34; ++i)
    tf::write_text(d.path / ("f" + std::to_string(i) + ".sfz"),
                   "n" + std::to_string(i) + "=1\n#include \"f" + std::to_string(i + 1) + ".sfz\"\n");
  sfz::Warn w2;
  std::string out = expand(d.path / "f0.sfz", w2);
  EXPECT_NE(out.find("n32=1"), std::string::npos);
  EXPECT_EQ(out.find("n33=1"), std::string::npos);
  ASSERT_EQ(w2.list.size(), 1u);
  EXPECT_EQ(w2.list[0], "#include cycle skipped: " + (d.path / "f33.sfz").string());

  tf::write_text(d.path / "part.sfzh", "k=1\n");
  // Naming a file twice in a row is no cycle: the guard must look at the files now being expanded,
  // not at those read before.
  tf::write_text(d.path / "twice.sfz", "#include \"part.sfzh\"\n#include \"part.sfzh\"\n");
  sfz::Warn w3;
  out = expand(d.path / "twice.sfz", w3);
  EXPECT_EQ(out, " k=1\n\n\n k=1\n\n\n");
  EXPECT_TRUE(w3.list.empty());
}

TEST(SfzPre, Latin1FilesAndIncludesThatLeaveTheLibrary) {
  TempDir d;
  tf::write_text(d.path / "secret.sfzh", "stolen=1\n");
  // 0xE9 alone is not valid UTF-8, so the file is taken as Latin-1 and the byte becomes C3 A9 in
  // the token. With no library given, the boundary is the instrument's own folder, `lib`.
  tf::write_text(d.path / "lib" / "inst.sfz", "sample=caf\xE9.wav\n#include \"../secret.sfzh\"\n");
  auto parsed = sfz::read_tokens(d.path / "lib" / "inst.sfz");
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  std::vector<sfz::Tok> want = {op("sample", "caf\xC3\xA9.wav")};
  EXPECT_EQ(parsed->tokens, want);
  EXPECT_EQ(parsed->name, "inst");
  EXPECT_EQ(parsed->warn.list, std::vector<std::string>{
                                   "#include leaves the library folder, skipped: ../secret.sfzh"});
  // With the wider library folder named, the include is read.
  auto wide = sfz::read_tokens(d.path / "lib" / "inst.sfz", d.path);
  ASSERT_TRUE(wide.ok());
  EXPECT_EQ(wide->tokens.size(), 2u);

  auto missing = sfz::read_tokens(d.path / "none.sfz");
  EXPECT_EQ(missing.error, (d.path / "none.sfz").string() + ": No such file or directory");
}

TEST(SfzTokens, HeadersOpcodesAndStrayText) {
  // A value may hold spaces and runs up to the next `name=` or header, so `My Piano C4.wav` stays
  // whole while `lokey` starts a new opcode. Header and opcode names are lowered; values keep
  // their case and backslashes. The unclosed `<group` ends at the line break, and the stray `x = 1
  // junk` gives one warning that names its first word.
  sfz::Warn w;
  auto t = toks("<Region > sample=My Piano C4.wav lokey=60\n"
                "Volume=-6 dB pan=a b=c.wav\n"
                "<group\nx = 1 junk<global>trigger=Release<control>default_path=A\\B",
                &w);
  std::vector<sfz::Tok> want = {hdr("region"), op("sample", "My Piano C4.wav"), op("lokey", "60"),
                                op("volume", "-6 dB"), op("pan", "a"), op("b", "c.wav"), hdr("group"),
                                hdr("global"), op("trigger", "Release"), hdr("control"),
                                op("default_path", "A\\B")};
  EXPECT_EQ(t, want);
  EXPECT_EQ(w.list, std::vector<std::string>{"ignored text that is not an opcode: x"});
}

TEST(SfzTokens, SurvivesAnyText) {
  // The fixed seed makes a failing text come up again on the next run.
  std::mt19937 rng(3);
  // The high bytes spell a no-break space, an em space and an invalid byte. They are drawn one at
  // a time, so most texts hold broken pieces of those sequences.
  const std::string alphabet = "<>=$#/*\"\n\r \t abcXYZ019_\xC2\xA0\xE2\x80\x83\xFF";
  for (int i = 0; i < 300; ++i) {
    std::string s;
    for (int k = rng() % 80; k > 0; --k) s += alphabet[rng() % alphabet.size()];
    sfz::Warn w;
    auto t = sfz::tokenize(s, w);
    for (const auto& tok : t) EXPECT_TRUE(tok.header || !tok.name.empty());
    // The values contain no `$`, so a replacement cannot form a new `$ab`; one left in the result
    // was missed.
    EXPECT_EQ(sfz::Pre::substitute({{"$a", "1"}, {"$ab", "2"}}, s).find("$ab"), std::string::npos);
  }
}

TEST(SfzPre, OnlyRegularFilesOfBoundedSizeAreRead) {
  TempDir d;
  // Opening a pipe for reading blocks until a writer appears, and there is none here. The reader
  // has to refuse it without waiting, or the test hangs instead of failing.
  ASSERT_EQ(::mkfifo((d.path / "pipe.sfz").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((d.path / "pipe.sfzh").c_str(), 0600), 0);
  tf::write_text(d.path / "inc_pipe.sfz", "#include \"pipe.sfzh\"\n<region> sample=a.wav\n");
  tf::write_text(d.path / "inc_zero.sfz", "#include \"/dev/zero\"\n<region> sample=a.wav\n");
  // A sparse file past the size cap, and one whose includes together pass
  // the cap of the expanded text.
  { std::ofstream(d.path / "huge.sfz") << ""; }
  fs::resize_file(d.path / "huge.sfz", std::uintmax_t{17} << 20);
  // At 15 MiB each copy passes the cap on a single file, which 17 MiB does not. Six copies make 90
  // MiB: four come to 60 MiB and fit under the 64 MiB of expanded text, and the fifth would pass
  // it.
  std::string big(std::size_t{15} << 20, ' ');
  tf::write_text(d.path / "big.sfzh", big + "\n");
  std::string many;
  for (int i = 0; i < 6; ++i) many += "#include \"big.sfzh\"\n";
  tf::write_text(d.path / "many.sfz", many);

  // Whole-file failures: the error names the reason.
  struct Refused {
    const char* file;
    const char* reason;
  } refused[] = {
      {"pipe.sfz", "not a regular file"},
      {"huge.sfz", "too large"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.file);
    auto parsed = sfz::read_tokens(d.path / r.file);
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error.find(r.reason), std::string::npos) << parsed.error;
  }
  // Includes past the cap of the expanded text are skipped with a warning.
  {
    auto parsed = sfz::read_tokens(d.path / "many.sfz");
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    ASSERT_FALSE(parsed->warn.list.empty());
    EXPECT_NE(parsed->warn.list[0].find("too large (over 64 MiB of text)"), std::string::npos) << parsed->warn.list[0];
  }
  // Includes that are not regular files are skipped with a warning, the rest read.
  struct Skipped {
    const char* file;
    // `/dev/zero` lies outside the test folder, so that case names `/` as the library. Otherwise
    // the include would be refused for leaving the library, and its file type would never be
    // tested. The device has no end and reports no size, so a size check would not stop it either.
    std::optional<fs::path> library;
  } skipped[] = {{"inc_pipe.sfz", std::nullopt}, {"inc_zero.sfz", fs::path("/")}};
  for (const Skipped& s : skipped) {
    SCOPED_TRACE(s.file);
    auto parsed = sfz::read_tokens(d.path / s.file, s.library);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed->tokens, (std::vector<sfz::Tok>{hdr("region"), op("sample", "a.wav")}));
    ASSERT_EQ(parsed->warn.list.size(), 1u);
    EXPECT_NE(parsed->warn.list[0].find("not a regular file"), std::string::npos) << parsed->warn.list[0];
  }
}

// Include trees that name their files again and again: 8 levels of 8
// includes over one leaf. The bytes read (comments too) and the files opened
// stop at their caps, whatever the leaf holds; the rest is skipped with a
// warning naming the cap.
TEST(SfzPre, IncludeTreesStopAtTheCapsOfBytesReadAndFilesOpened) {
  struct Case {
    const char* what;
    // The leaf decides which cap is hit first. With about 64 KiB each, some 2048 leaves reach 128
    // MiB while the files opened are still well below 4096. Comments leave no expanded text, so
    // the cap on that does not step in. With four bytes each, the file count runs out first.
    std::string leaf;
    std::string reason;
  } cases[] = {
      {"a 64 KiB comment", "// " + std::string(std::size_t{64} << 10, 'c') + "\n",
       "the instrument with its includes is too large (over 128 MiB read)"},
      {"one opcode", "k=1\n", "the instrument with its includes opens too many files (over 4096)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    tf::write_text(d.path / "leaf.sfzh", c.leaf);
    // `inst.sfz` is level 0 and each level names the next one 8 times, so a full expansion would
    // read the leaf 8^8 = 16,777,216 times. The leaf sits at depth 8, far from the nesting limit,
    // so that guard cannot hide the caps.
    for (int level = 7; level >= 0; --level) {
      const std::string next = level == 7 ? "leaf.sfzh" : "l" + std::to_string(level + 1) + ".sfzh";
      std::string text;
      for (int i = 0; i < 8; ++i) text += "#include \"" + next + "\"\n";
      tf::write_text(d.path / (level == 0 ? std::string("inst.sfz") : "l" + std::to_string(level) + ".sfzh"), text);
    }
    sfz::Warn warn;
    sfz::DirCache cache;
    sfz::Pre pre;
    pre.root = pre.library = d.path;
    pre.warn = &warn;
    pre.cache = &cache;
    // Reaching a cap within an include is no error for the whole file; it is reported through
    // `warn`.
    EXPECT_FALSE(pre.expand_file(d.path / "inst.sfz", 0).has_value());
    // The bound leaves room for one leaf beyond the cap, for the read that crosses it.
    EXPECT_LE(pre.bytes_read, sfz::kIncludeReadCap + c.leaf.size());
    EXPECT_LE(pre.files_opened, sfz::kIncludeFileCap);
    ASSERT_FALSE(warn.list.empty());
    EXPECT_EQ(warn.list.front().rfind("#include failed: ", 0), 0u) << warn.list.front();
    EXPECT_NE(warn.list.front().find(c.reason), std::string::npos) << warn.list.front();
    // The load itself reads what the caps allow and goes on.
    auto parsed = sfz::read_tokens(d.path / "inst.sfz");
    ASSERT_TRUE(parsed.ok()) << parsed.error;
  }
}

// The load's cancel flag stops the reading of includes.
TEST(SfzPre, ACancelledLoadOpensNoFurtherInclude) {
  TempDir d;
  tf::write_text(d.path / "part.sfzh", "<region> sample=a.wav\n");
  tf::write_text(d.path / "inst.sfz", "#include \"part.sfzh\"\n");
  std::atomic<bool> cancel{false};
  auto read = sfz::read_tokens(d.path / "inst.sfz", std::nullopt, &cancel);
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read->tokens.size(), 2u);
  // The flag is read again on each call, so the same file that loaded a moment ago now stops.
  cancel = true;
  auto stopped = sfz::read_tokens(d.path / "inst.sfz", std::nullopt, &cancel);
  EXPECT_EQ(stopped.error, "cancelled");
  // Each file is opened only while the flag is clear.
  sfz::Warn warn;
  sfz::DirCache cache;
  sfz::Pre pre;
  pre.root = pre.library = d.path;
  pre.warn = &warn;
  pre.cache = &cache;
  pre.cancel = &cancel;
  // Cancelling comes back as an error for the whole file, not as a skipped include with a warning,
  // so a partly read instrument cannot pass for a complete one.
  EXPECT_EQ(pre.expand_file(d.path / "inst.sfz", 0), std::optional<std::string>("cancelled"));
  // Zero shows that the flag is checked before the first file is opened, not just between
  // includes.
  EXPECT_EQ(pre.files_opened, 0u);
  EXPECT_TRUE(pre.out.empty());
  // The flag is already set when the full load starts, so this shows that `load` hands the
  // reader's error on unchanged.
  const std::atomic<bool> none{true};
  auto load = sfz::load(d.path / "inst.sfz", [](std::uint64_t, std::uint64_t) {}, none);
  EXPECT_EQ(load.error, "cancelled");
}

TEST(SfzBank, BankFilesOutsideTheLibraryAreNotRead) {
  TempDir d;
  tf::write_text(d.path / "outer.bank.xml", "<Define name=\"$X\" value=\"1\"/>");
  fs::create_directories(d.path / "lib" / "inst");
  // Without a library folder the search climbs the two levels from `inst` and finds the outer bank
  // file. Naming `lib` as the library ends the climb there.
  EXPECT_FALSE(sfz::bank_defines(d.path / "lib" / "inst").empty());
  EXPECT_TRUE(sfz::bank_defines(d.path / "lib" / "inst", d.path / "lib").empty());
}
