// SFZ sample decoding: WAV points converted to 16 bits, loops and root keys
// read from WAV and AIFF files, other files through the audio decoder, the
// parallel decoding of many files, and whole instruments loaded and played.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <thread>

#include "files.hpp"
#include "pitch_measure.hpp"
#include "signal.hpp"
#include "temp_dir.hpp"
#include "wav_build.hpp"
#include "soundfont/sfz.hpp"

namespace fs = std::filesystem;
using sf2test::Bytes;
using sf2test::put16;
using sf2test::put32;

namespace {

// A failure is recorded with EXPECT and a default Decoded comes back, so the calling test carries
// on. ASSERT can't be used here because the function returns a value.
sfz::Decoded decode_ok(const fs::path& p) {
  auto r = sfz::decode_file(p);
  EXPECT_TRUE(r.ok()) << r.error;
  return r.ok() ? *r : sfz::Decoded{};
}

// Copies the float's bits in the host's byte order, which matches a WAV file on a little-endian
// machine. NaN keeps its bits.
Bytes le_float(float v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

// Writes points through libsndfile in the given format.
void write_sndfile(const fs::path& p, int format, int channels, const std::vector<float>& points,
                   const SF_INSTRUMENT* inst = nullptr) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = channels;
  info.format = format;
  // The ASSERT below ends only this helper, not the calling test, and needs the helper to return
  // void.
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  // The instrument goes in before the first frames because libsndfile stores it with the header.
  // sf_command takes a plain void pointer, hence the cast; it is only read here.
  if (inst) sf_command(f, SFC_SET_INSTRUMENT, const_cast<SF_INSTRUMENT*>(inst), sizeof(*inst));
  // With clipping off, libsndfile does not clamp floats outside -1 to 1, so points for integer
  // formats must stay within that range. A float format stores them as they are.
  sf_command(f, SFC_SET_CLIPPING, nullptr, SF_FALSE);
  // The count is in frames, not points: 6 points in 2 channels are 3 frames. A last incomplete
  // frame would be left out.
  sf_writef_float(f, points.data(), sf_count_t(points.size() / std::size_t(channels)));
  // Closing completes the header and flushes the data, so the file can be decoded only after this.
  sf_close(f);
}

}  // namespace

TEST(SfzDecode, WavPointsBecome16Bits) {
  sftest::TempDir dir{"sfz_decode"};
  struct Case {
    const char* what;
    // The format tag is 1 for integer PCM and 3 for floating point. The width is in bytes per
    // point, not bits.
    std::uint16_t tag, bytes;
    Bytes data;
    std::vector<std::int16_t> want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Bytes f32, f64;
  // Floats in a WAV are scaled by 32767 and rounded: -0.5 gives -16383.5, so -16384, and 0.25
  // gives 8191.75, so 8192. Values beyond full scale are held at 32767 or -32767, and NaN becomes
  // silence.
  for (float v : {1.5f, -0.5f, nan, -1.0f, 1.0f, 2.0f, 0.25f}) {
    Bytes b = le_float(v);
    f32.insert(f32.end(), b.begin(), b.end());
  }
  for (double v : {0.5, -3.0, double(nan)}) {
    Bytes b(8);
    std::memcpy(b.data(), &v, 8);
    f64.insert(f64.end(), b.begin(), b.end());
  }
  // 8-bit points are unsigned around 128, so 255 becomes 127 * 256 = 32512. Wider integers keep
  // their top 16 bits: 0x123456 becomes 0x1234. The 24-bit -1 must stay -1, which a division
  // rounding toward zero would turn into 0.
  const Case cases[] = {
      {"8-bit", 1, 1, {0, 128, 255, 1}, {-32768, 0, 32512, -32512}},
      {"24-bit", 1, 3, {0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF}, {0x1234, -1}},
      {"32-bit", 1, 4, {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0x80}, {0x4433, -32768}},
      {"float", 3, 4, f32, {32767, -16384, 0, -32767, 32767, 32767, 8192}},
      {"double", 3, 8, f64, {16384, -32767, 0}},
  };
  for (const auto& c : cases) {
    const auto p = dir.path / (std::string(c.what) + ".wav");
    sf2test::write(p, wavtest::wav({{"fmt ", wavtest::wav_fmt(c.tag, 1, 22050, c.bytes)}, {"data", c.data}}));
    auto d = decode_ok(p);
    // This has to stop the test on a mismatch, since the next line indexes the first channel.
    ASSERT_EQ(d.data.channels.size(), 1u) << c.what;
    EXPECT_EQ(d.data.channels[0], c.want) << c.what;
    EXPECT_EQ(d.data.rate, 22050u);
  }

  // Stereo stays exact; six channels keep the first two; mono stays one.
  std::vector<std::int16_t> st{1, -2, 300, -400, 32767, -32768};
  sf2test::write(dir.path / "st.wav", wavtest::wav16(st, 2, 48000));
  auto d = decode_ok(dir.path / "st.wav");
  ASSERT_EQ(d.data.channels.size(), 2u);
  EXPECT_EQ(d.data.channels[0], (std::vector<std::int16_t>{1, 300, 32767}));
  EXPECT_EQ(d.data.channels[1], (std::vector<std::int16_t>{-2, -400, -32768}));
  std::vector<std::int16_t> six;
  // A point's value is frame * 10 + channel, so 11 is frame 1 of channel 1. A wrong channel or a
  // wrong step between frames shows in the digits.
  for (int f = 0; f < 3; ++f)
    for (int c = 0; c < 6; ++c) six.push_back(std::int16_t(f * 10 + c));
  sf2test::write(dir.path / "six.wav", wavtest::wav16(six, 6, 48000));
  d = decode_ok(dir.path / "six.wav");
  ASSERT_EQ(d.data.channels.size(), 2u);
  EXPECT_EQ(d.data.channels[0], (std::vector<std::int16_t>{0, 10, 20}));
  EXPECT_EQ(d.data.channels[1], (std::vector<std::int16_t>{1, 11, 21}));
  sf2test::write(dir.path / "mono.wav", wavtest::wav16({5, 6}, 1, 48000));
  EXPECT_EQ(decode_ok(dir.path / "mono.wav").data.channels.size(), 1u);
}

TEST(SfzDecode, WavLoopsRootKeysAndOddFiles) {
  sftest::TempDir dir{"sfz_decode"};
  // The 1000 frames set the limit that the loop cases below run into.
  const std::vector<std::int16_t> pts(1000, 7);
  using Loop = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  // The first four fields go into the smpl chunk, the last two are what decoding must report. The
  // chunk's end is the last frame played, while the reported end is one past it, so 100 to 199
  // comes back as {100, 200}. In the last case the end of 5000 is cut to the 1000 frames there
  // are.
  struct Case {
    std::uint32_t note, loops, start, end;
    std::optional<std::uint8_t> root;
    Loop loop;
  } cases[] = {
      {60, 1, 100, 199, 60, std::pair<std::uint64_t, std::uint64_t>{100, 200}},
      {200, 1, 199, 199, std::nullopt, std::nullopt},  // no root key above 127; start not before end
      {61, 0, 100, 199, 61, std::nullopt},             // no loop counted
      {61, 1, 1000, 1200, 61, std::nullopt},           // starts past the last frame
      {61, 1, 900, 5000, 61, std::pair<std::uint64_t, std::uint64_t>{900, 1000}},
  };
  for (const auto& c : cases) {
    sf2test::write(dir.path / "l.wav", wavtest::wav16(pts, 1, 44100, wavtest::smpl(c.note, c.loops, c.start, c.end)));
    auto d = decode_ok(dir.path / "l.wav");
    EXPECT_EQ(d.info.root_key, c.root) << c.start;
    EXPECT_EQ(d.info.loop, c.loop) << c.start;
  }

  // The extensible form with PCM inside is read directly (its loop is seen).
  Bytes data;
  // Point i holds the value i, so finding 299 at index 299 shows that nothing was shifted or lost
  // before it.
  for (int i = 0; i < 300; ++i) put16(data, std::uint16_t(i));
  sf2test::write(dir.path / "ext.wav", wavtest::wav({{"fmt ", wavtest::wav_fmt(1, 1, 44100, 2, true)},
                                                    {"smpl", wavtest::smpl(64, 1, 10, 19)}, {"data", data}}));
  auto d = decode_ok(dir.path / "ext.wav");
  // The smpl chunk stands before the data chunk here, and its inclusive 10 to 19 becomes 10 to 20.
  EXPECT_EQ(d.info.loop, (Loop{{10, 20}}));
  EXPECT_EQ(d.data.channels[0][299], 299);

  // A recording cut short: the data chunk claims more than the file holds.
  Bytes cut = wavtest::wav16(std::vector<std::int16_t>(100, 3), 1, 44100);
  // Only the bytes go; the sizes in the header stay as written. 100 points take 200 bytes, and the
  // 150 left hold 75 points.
  cut.resize(cut.size() - 50);
  sf2test::write(dir.path / "cut.wav", cut);
  EXPECT_EQ(decode_ok(dir.path / "cut.wav").data.channels[0].size(), 75u);

  // Names: the last extension goes; a name whose only dot leads stays whole.
  sf2test::write(dir.path / "Kick.soft.wav", wavtest::wav16({1, 2}, 1, 44100));
  // This file decodes without a .wav ending, so the format is recognised without help from the
  // name.
  sf2test::write(dir.path / ".kick", wavtest::wav16({1, 2}, 1, 44100));
  EXPECT_EQ(decode_ok(dir.path / "Kick.soft.wav").data.name, "Kick.soft");
  EXPECT_EQ(decode_ok(dir.path / ".kick").data.name, ".kick");

  // Files that cannot be decoded say so, naming the file.
  tf::write_text(dir.path / "empty.wav", "");
  // The RIFF and WAVE marks are where a real header has them, but no chunk follows, so matching
  // the marks alone is not enough.
  tf::write_text(dir.path / "text.wav", "RIFF....WAVE but nothing else");
  for (const char* name : {"empty.wav", "text.wav"}) {
    auto r = sfz::decode_file(dir.path / name);
    ASSERT_FALSE(r.ok());
    // rfind with position 0 matches only at the start, so this is a prefix test. The reason inside
    // the parentheses is left open.
    EXPECT_EQ(r.error.rfind((dir.path / name).string() + ": not a readable audio file (", 0), 0u) << r.error;
  }
  // A file that can't be opened gives the system's own message instead of the one for unreadable
  // audio.
  auto missing = sfz::decode_file(dir.path / "none.wav");
  EXPECT_EQ(missing.error, (dir.path / "none.wav").string() + ": No such file or directory");
}

TEST(SfzDecode, OtherFormatsThroughTheDecoder) {
  sftest::TempDir dir{"sfz_decode"};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Float points through the decoder: scaled by 32768 and truncated.
  write_sndfile(dir.path / "f.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 1, {-1.0f, 0.99999f, 0.5f, -0.25f, nan, 3.0f});
  auto d = decode_ok(dir.path / "f.caf");
  // -1.0 reaches -32768 here, while a float WAV stops at -32767. 0.99999 * 32768 is 32767.67 and
  // loses its fraction, 3.0 is held at 32767, and NaN becomes 0.
  EXPECT_EQ(d.data.channels[0], (std::vector<std::int16_t>{-32768, 32767, 16384, -8192, 0, 32767}));
  EXPECT_FALSE(d.info.loop);

  // Integer FLAC: the same points back.
  std::vector<float> pts;
  // The points run from -10000 to 9900 in steps of 100. Dividing by 32768, a power of two, is
  // exact in a float, so the comparison below can ask for equality.
  for (int i = 0; i < 200; ++i) pts.push_back(float(i * 100 - 10000) / 32768.0f);
  write_sndfile(dir.path / "i.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, pts);
  d = decode_ok(dir.path / "i.flac");
  ASSERT_EQ(d.data.channels[0].size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(d.data.channels[0][std::size_t(i)], i * 100 - 10000);

  // An ADPCM WAV goes to the decoder, so its sampler loop is not reported.
  SF_INSTRUMENT inst{};
  inst.basenote = 62;
  inst.loop_count = 1;
  // The loop is set so that the missing loop below says something about the decoding path and not
  // about the input.
  inst.loops[0] = {SF_LOOP_FORWARD, 100, 400, 0};
  std::vector<float> tone;
  for (auto v : wavtest::sine(441, 44100, 4000, 0.5)) tone.push_back(float(v) / 32768.0f);
  write_sndfile(dir.path / "adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, tone, &inst);
  d = decode_ok(dir.path / "adpcm.wav");
  EXPECT_FALSE(d.info.loop);
  // ADPCM is coded in blocks, so the decoded length is not held to exactly 4000 frames. The
  // comparison below reads up to frame 3899 and needs at least 3900.
  ASSERT_GE(d.data.channels[0].size(), 3900u);
  double err = 0;
  // ADPCM is lossy, so the largest error is measured instead of asking for equal points. The first
  // 100 frames are left out, and the limit of 0.05 is a tenth of the tone's peak.
  for (std::size_t i = 100; i < 3900; ++i) err = std::max(err, std::abs(d.data.channels[0][i] / 32768.0 - tone[i]));
  EXPECT_LT(err, 0.05);

  // AIFF: the samples from the decoder, the loop and root key from INST and MARK.
  auto inst_chunk = [](std::uint8_t note, std::uint16_t mode, std::uint16_t begin, std::uint16_t end) {
    // These eight bytes are the base note, detune, the key and velocity ranges and the gain. Six
    // big-endian words follow: mode, begin and end of the sustain loop, then the release loop left
    // at zero. Begin and end are marker ids, not frame positions.
    Bytes b{note, 0, 0, 127, 1, 127, 0, 0};
    for (std::uint16_t v : {mode, begin, end, std::uint16_t(0), std::uint16_t(0), std::uint16_t(0)}) wavtest::be16(b, v);
    return b;
  };
  auto mark = [](std::vector<std::pair<std::uint16_t, std::uint32_t>> marks) {
    Bytes b;
    // AIFF is big-endian, and the marker count comes first. Each marker is an id, a 32-bit frame
    // position and a name led by its length byte.
    wavtest::be16(b, std::uint16_t(marks.size()));
    for (auto [id, pos] : marks) {
      wavtest::be16(b, id);
      wavtest::be32(b, pos);
      for (char c : {'\3', 'a', 'b', 'c'}) b.push_back(std::uint8_t(c));  // even length: no pad
    }
    return b;
  };
  const auto samples = wavtest::sine(440, 44100, 500, 0.5);
  using Loop = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  // Marker positions lie between frames, so the end of 450 is reported unchanged, without the
  // added one of a smpl loop. In the last case id 3 is not among the markers, so there is no loop.
  struct Case {
    const char* what;
    Bytes inst, marks;
    Loop loop;
  } cases[] = {
      {"sustain loop", inst_chunk(57, 1, 1, 2), mark({{1, 50}, {2, 450}}), Loop{{50, 450}}},
      {"play mode 0", inst_chunk(57, 0, 1, 2), mark({{1, 50}, {2, 450}}), std::nullopt},
      {"missing marker", inst_chunk(57, 1, 1, 3), mark({{1, 50}, {2, 450}}), std::nullopt},
  };
  for (const auto& c : cases) {
    // INST is written before MARK, so its marker ids can be resolved only once both chunks have
    // been read.
    sf2test::write(dir.path / "a.aif", wavtest::aiff16(samples, {{"INST", c.inst}, {"MARK", c.marks}}));
    d = decode_ok(dir.path / "a.aif");
    // The root key is expected in every case, also where the loop is refused.
    EXPECT_EQ(d.info.root_key, 57) << c.what;
    EXPECT_EQ(d.info.loop, c.loop) << c.what;
    EXPECT_EQ(d.data.channels[0], samples) << c.what;
  }
}

TEST(SfzDecode, WorkersAndTheirCount) {
  // The result is the smallest of the file count, the processor count and 8. A processor count of
  // 0, which the standard library reports when it doesn't know, is taken as 4: 20 files give 4
  // workers and 1 file gives 1.
  struct Case {
    std::size_t files;
    unsigned cpus, want;
  } cases[] = {{20, 4, 4}, {20, 16, 8}, {3, 8, 3}, {100, 8, 8}, {1, 0, 1}, {20, 0, 4}, {0, 8, 0}};
  for (const auto& c : cases) EXPECT_EQ(sfz::decode_workers(c.files, c.cpus), c.want) << c.files << " " << c.cpus;

  sftest::TempDir dir{"sfz_decode"};
  std::vector<fs::path> files;
  for (int i = 0; i < 24; ++i) {
    // Lengths vary so that files finish out of order.
    files.push_back(dir.path / ("s" + std::to_string(i) + ".wav"));
    // Every point of file i holds the value i, so a result stored in the wrong slot is noticed.
    // The first four lengths are 2, 7921, 15840 and 3759 frames; the added 2 keeps file 0 from
    // being empty. File 5 fails on purpose among good ones.
    if (i == 5) tf::write_text(files.back(), "not audio");
    else sf2test::write(files.back(), wavtest::wav16(std::vector<std::int16_t>(std::size_t((i * 7919) % 20000 + 2), std::int16_t(i)), 1, 44100));
  }
  std::atomic<bool> cancel{false};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  const auto caller = std::this_thread::get_id();
  // Neither this flag nor the list of calls has a lock. That holds only while progress is reported
  // on the thread that called decode_all, which is checked further down.
  bool other_thread = false;
  auto out = sfz::decode_all(files, cancel, [&](std::uint64_t done, std::uint64_t total) {
    calls.emplace_back(done, total);
    other_thread |= std::this_thread::get_id() != caller;
  });
  // Results stand in the order of the input paths, whatever order the files finish in.
  ASSERT_EQ(out.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i == 5) {
      EXPECT_FALSE(out[i].ok());
      EXPECT_NE(out[i].error.find("s5.wav: not a readable audio file"), std::string::npos) << out[i].error;
      continue;
    }
    ASSERT_TRUE(out[i].ok()) << out[i].error;
    EXPECT_EQ(out[i]->data.channels[0].front(), std::int16_t(i));
    EXPECT_EQ(out[i]->data.name, "s" + std::to_string(i));
  }
  // There is one call before any file is done and one for each file, 25 in all, from (0, 24) to
  // (24, 24) without gaps. The failed file counts as done too.
  ASSERT_EQ(calls.size(), files.size() + 1);
  for (std::size_t k = 0; k < calls.size(); ++k) EXPECT_EQ(calls[k], std::make_pair(std::uint64_t(k), std::uint64_t(24)));
  EXPECT_FALSE(other_thread);

  // Nothing to do: one call of (0, 0). Cancelled before: every file "cancelled".
  calls.clear();
  auto record = [&](std::uint64_t d, std::uint64_t t) { calls.emplace_back(d, t); };
  EXPECT_TRUE(sfz::decode_all({}, cancel, record).empty());
  EXPECT_EQ(calls, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}}));
  calls.clear();
  cancel = true;
  out = sfz::decode_all(files, cancel, record);
  // A cancelled run still returns one result per file, so callers can keep matching by index.
  ASSERT_EQ(out.size(), files.size());
  for (const auto& r : out) EXPECT_EQ(r.error, "cancelled");
  EXPECT_EQ(calls, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 24}}));

  // Cancelled while decoding: the files being decoded finish, the rest never start.
  cancel = false;
  std::size_t seen = 0;
  out = sfz::decode_all(files, cancel, [&](std::uint64_t done, std::uint64_t) {
    seen = done;
    // Other workers may be in the middle of a file at this moment, so more than one file can still
    // finish.
    if (done == 1) cancel = true;
  });
  // File 5 may be among these: its own error is not "cancelled", so it counts as finished although
  // it failed.
  const auto finished = std::count_if(out.begin(), out.end(), [](const auto& r) { return r.error != "cancelled"; });
  // The last reported count must include files that finished after the cancel, or progress would
  // disagree with the results.
  EXPECT_EQ(std::size_t(finished), seen);
  EXPECT_GE(finished, 1);
}

TEST(SfzDecode, ProgramRepair) {
  tutora_map::Program p;
  auto s = std::make_shared<tutora_map::SampleData>();
  s->channels = {std::vector<std::int16_t>(100)};
  auto tiny = std::make_shared<tutora_map::SampleData>();
  // A sample of a single frame is too short to play, so the region using it is dropped.
  tiny->channels = {std::vector<std::int16_t>(1)};
  p.samples = {s, tiny};
  tutora_map::Region r;
  r.end = 500;
  r.offset = 300;
  r.loop_mode = 2;
  r.loop_start = 50;
  r.loop_end = 400;
  r.lokey = 80;
  r.hikey = 20;
  r.seq_length = 0;
  r.seq_position = 0;
  // The copies inherit all the bad values of r, and each adds one problem of its own.
  tutora_map::Region dead = r;
  dead.loop_start = 99;  // the loop shrinks to nothing at the sample's end
  tutora_map::Region missing = r;
  missing.sample = 7;
  tutora_map::Region short_sample = r;
  short_sample.sample = 1;
  tutora_map::Region seq = r;
  seq.seq_length = 3;
  seq.seq_position = 5;
  p.regions = {r, dead, missing, short_sample, seq};
  tutora_map::Program::sanitize(p);
  // The regions with sample 7 of 2 and with the one-frame sample are gone. The rest keep their
  // order, so indexes 0, 1 and 2 are r, dead and seq.
  ASSERT_EQ(p.regions.size(), 3u);
  EXPECT_EQ(p.regions[0].end, 100u);
  // The end is exclusive and may equal the frame count of 100, but the offset is a frame to start
  // from, so it stops at the last one, 99.
  EXPECT_EQ(p.regions[0].offset, 99u);
  EXPECT_EQ(p.regions[0].loop_end, 100u);
  EXPECT_EQ(p.regions[0].loop_mode, 2);
  // Swapped key limits are exchanged, not dropped.
  EXPECT_EQ(p.regions[0].lokey, 20);
  EXPECT_EQ(p.regions[0].hikey, 80);
  EXPECT_EQ(p.regions[0].seq_length, 1);
  EXPECT_EQ(p.regions[0].seq_position, 1);
  // Only the loop is given up; the region itself stays and plays without one.
  EXPECT_EQ(p.regions[1].loop_mode, 0);
  // A position past the sequence length is pulled back to it: 5 of 3 becomes 3.
  EXPECT_EQ(p.regions[2].seq_position, 3);
}

namespace {

// A generated library: three key zones, each with a soft and a loud layer;
// every sample a sine at its zone's centre note with a level of its own.
struct Library {
  // Must stay declared before root, which is initialised from its path. The folder has to outlive
  // every load made from this library.
  sftest::TempDir dir{"sfz_play"};
  fs::path root = dir.path / "Strings";
  static constexpr int centers[3] = {48, 60, 72};
  // The six levels are 0.10, 0.22 and 0.34 for the soft layer and 0.50, 0.62 and 0.74 for the loud
  // one. They differ by at least 0.12, so the measured level alone tells which sample played.
  static double level(int zone, int layer) { return 0.1 + 0.12 * zone + 0.4 * layer; }
  Library() {
    std::string text = "<control> default_path=Samples/\n<global> ampeg_release=0.3\n";
    for (int z = 0; z < 3; ++z) {
      // Equal temperament with key 69 at 440 Hz; key 60 comes to about 261.6 Hz.
      const double hz = 440.0 * std::exp2((centers[z] - 69) / 12.0);
      for (int layer = 0; layer < 2; ++layer) {
        const std::string name = "n" + std::to_string(centers[z]) + (layer ? "_loud" : "_soft") + ".wav";
        // Whole periods of the tone, looped by the file's own smpl chunk.
        const std::size_t period = 44100 * 4;
        // The variable period is the length of the whole file, four seconds at 44100 Hz. The loop
        // covers all of it, with an inclusive end.
        sf2test::write(root / "Samples" / name,
                       wavtest::wav16(wavtest::sine(hz, 44100, period, level(z, layer)), 1, 44100,
                                      wavtest::smpl(std::uint32_t(centers[z]), 1, 0, std::uint32_t(period - 1))));
        // The zones are 42 to 53, 54 to 65 and 66 to 77, and the layers split between velocities
        // 80 and 81, so a key and velocity in range match exactly one region. The key centre is
        // taken from the file.
        text += "<region> sample=" + name + " pitch_keycenter=sample lokey=" + std::to_string(centers[z] - 6) +
                " hikey=" + std::to_string(centers[z] + 5) + (layer ? " lovel=81" : " hivel=80") + "\n";
      }
    }
    tf::write_text(root / "strings.sfz", text);
  }
};

}  // namespace

TEST(SfzLoad, AGeneratedLibraryPlaysTheRightSamplePitchAndLayer) {
  Library lib;
  std::atomic<bool> cancel{false};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  auto prog = sfz::load(lib.root / "strings.sfz", [&](auto d, auto t) { calls.emplace_back(d, t); }, cancel);
  ASSERT_TRUE(prog.ok()) << prog.error;
  EXPECT_EQ(prog->name, "strings");
  EXPECT_EQ(prog->samples.size(), 6u);
  EXPECT_EQ(prog->regions.size(), 6u);
  EXPECT_EQ(calls.front(), std::make_pair(std::uint64_t(0), std::uint64_t(6)));
  EXPECT_EQ(calls.back(), std::make_pair(std::uint64_t(6), std::uint64_t(6)));
  // The text gives no loop_mode, so mode 2 can only come from the smpl chunks.
  for (const auto& r : prog->regions) EXPECT_EQ(r.loop_mode, 2);  // the files' loops

  const double rate = 48000;
  // None of these is a centre key, so each note has to be transposed. 65 and 77 are the top keys
  // of their zones.
  for (int key : {43, 49, 58, 61, 65, 70, 77}) {
    const int zone = key < 54 ? 0 : key < 66 ? 1 : 2;
    for (int vel : {40, 110}) {
      const int layer = vel > 80;
      // Half a second at 48000 Hz, which differs from the files' 44100 Hz, so a rate conversion
      // left out would show as a wrong pitch.
      auto out = wavtest::play(*prog, key, vel, rate, 24000);
      const double want = 440.0 * std::exp2((key - 69) / 12.0);
      // The search range stays within a semitone either side, so a neighbouring key's pitch lies
      // outside it.
      const double hz = pm::peak_hz(out, rate, 0, out.size(), want * 0.95, want * 1.05);
      EXPECT_NEAR(pm::cents(hz, want), 0.0, 5.0) << key << " " << vel;
      // The RMS of a sine times the square root of 2 is its peak. The sample's own level is
      // expected, with no further scaling by velocity.
      EXPECT_NEAR(sig::rms(out, 0, out.size()) * std::sqrt(2.0), Library::level(zone, layer), 0.01) << key << " " << vel;
    }
  }
}

TEST(SfzLoad, FailuresCancelAndSkippedSamples) {
  Library lib;
  std::atomic<bool> cancel{false};
  const sfz::Progress none;
  // One sample broken: only its region goes, with a warning on the way.
  tf::write_text(lib.root / "Samples" / "n60_loud.wav", "broken");
  auto prog = sfz::load(lib.root / "strings.sfz", none, cancel);
  ASSERT_TRUE(prog.ok()) << prog.error;
  EXPECT_EQ(prog->regions.size(), 5u);
  // The unreadable file leaves no empty entry in the sample list either.
  EXPECT_EQ(prog->samples.size(), 5u);

  // Cancelled: the whole load says so, even with every file already decoded.
  auto cancelled = sfz::load(lib.root / "strings.sfz", [&](auto done, auto total) { cancel = done == total; }, cancel);
  EXPECT_EQ(cancelled.error, "cancelled");
  // The loads below share this flag and would all end as cancelled if it stayed set.
  cancel = false;

  // The reason must appear somewhere in the error. A sample that doesn't exist gets through the
  // parsing and is lost only when it is decoded, hence "sample skipped".
  struct Case {
    std::string text, reason;
  } cases[] = {
      {"", "no samples"},
      {"<region> lokey=60\n", "without sample"},
      {"<region> sample=nothing.wav\n", "sample skipped"},
      {"<region> sample=../../outside.wav\n", "leaves the library folder"},
  };
  tf::write_text(lib.dir.path / "outside.wav", tf::read_file(lib.root / "Samples" / "n48_soft.wav"));
  for (const auto& c : cases) {
    tf::write_text(lib.root / "bad.sfz", c.text);
    auto r = sfz::load(lib.root / "bad.sfz", none, cancel);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error.rfind((lib.root / "bad.sfz").string() + ": no playable regions (", 0), 0u) << r.error;
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
  }
  EXPECT_FALSE(sfz::load(lib.root / "none.sfz", none, cancel).ok());
}
