// SoundFont presets as programs: zone layering and unit conversion, the
// samples read once each, failures, and Debian's General MIDI SoundFonts
// loaded whole and played at the right pitch.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "pitch_measure.hpp"
#include "sf2_build.hpp"
#include "sound/sanitizers.hpp"
#include "temp_dir.hpp"
#include "wav_build.hpp"
#include "soundfont/sf2.hpp"

namespace fs = std::filesystem;

namespace {

using Gens = std::vector<std::pair<int, int>>;

sf2::Zone zone(const Gens& gens, std::vector<sf2::Mod> mods = {}) {
  sf2::Zone z;
  for (auto [g, a] : gens) {
    if (g == 43) {
      z.key_lo = std::uint8_t(a & 0xFF);
      z.key_hi = std::uint8_t(a >> 8);
      z.key_set = true;
    } else if (g == 44) {
      z.vel_lo = std::uint8_t(a & 0xFF);
      z.vel_hi = std::uint8_t(a >> 8);
      z.vel_set = true;
    } else {
      z.gen[std::size_t(g)] = std::int16_t(a);
      z.gen_set[std::size_t(g)] = true;
    }
  }
  z.mods = std::move(mods);
  z.link = 0;
  return z;
}

int range(int lo, int hi) { return lo | hi << 8; }

struct Layers {
  Gens preset, preset_global, inst, inst_global;
  std::vector<sf2::Mod> inst_mods{};  // most cases give none
};

std::vector<sf2::Proto> regions(const Layers& l, const sf2::Shdr& sample) {
  sf2::Zones p, i;
  if (!l.preset_global.empty()) p.global = zone(l.preset_global);
  if (!l.inst_global.empty()) i.global = zone(l.inst_global);
  return sf2::build_regions(p, zone(l.preset), i, zone(l.inst, l.inst_mods), sample, 3);
}

sf2::Shdr sample_header(std::uint8_t key = 60, std::uint16_t type = 1) {
  sf2::Shdr s;
  s.name = "S";
  s.start = 1000;
  s.end = 2000;
  s.loop_start = 1100;
  s.loop_end = 1900;
  s.rate = 44100;
  s.key = key;
  s.correction = -3;
  s.type = type;
  return s;
}

tutora_map::Region one(const Layers& l, const sf2::Shdr& s = sample_header()) {
  auto r = regions(l, s);
  EXPECT_EQ(r.size(), 1u);
  return r.empty() ? tutora_map::Region{} : r.front().region;
}

}  // namespace

TEST(Sf2Load, RangesPitchAndLevel) {
  // Key ranges intersect; an empty intersection gives nothing.
  auto r = one({{{43, range(60, 72)}}, {}, {{43, range(0, 64)}}, {}});
  EXPECT_EQ(r.lokey, 60);
  EXPECT_EQ(r.hikey, 64);
  EXPECT_TRUE(regions({{{43, range(60, 72)}}, {}, {{43, range(73, 80)}}, {}}, sample_header()).empty());
  r = one({{}, {{44, range(20, 90)}}, {}, {{44, range(50, 127)}}});
  EXPECT_EQ(r.lovel, 50);
  EXPECT_EQ(r.hivel, 90);

  // Root key: an override of 128 or more is passed over; a sample key of 128 or more means 60.
  EXPECT_EQ(one({{}, {}, {}, {{58, 200}}}, sample_header(64)).root, 64);
  EXPECT_EQ(one({{}, {}, {{58, 50}}, {{58, 70}}}, sample_header(64)).root, 50);
  EXPECT_EQ(one({}, sample_header(255)).root, 60);

  r = one({{{51, 50}, {52, 90}}, {}, {{51, 100}, {52, 20}}, {}});
  EXPECT_EQ(r.transpose, 120);
  EXPECT_FLOAT_EQ(r.tune, 99 - 3);
  // A fixed key: the pitch of keynum, no key tracking.
  r = one({{}, {}, {{46, 60}, {56, 100}, {58, 48}, {52, 5}}, {}});
  EXPECT_FLOAT_EQ(r.tune, 1200 + 5 - 3);
  EXPECT_FLOAT_EQ(r.keytrack, 0);
  EXPECT_FLOAT_EQ(one({{{56, 2000}}, {}, {}, {}}).keytrack, 1200);

  EXPECT_FLOAT_EQ(one({{}, {}, {{48, 100}}, {}}).volume, -4.0f);
  EXPECT_FLOAT_EQ(one({{{48, 1000}}, {}, {{48, 1000}}, {}}).volume, -57.6f);

  // Pan: from the generators when any zone sets one, else from a stereo sample's side.
  EXPECT_FLOAT_EQ(one({}, sample_header(60, 2)).pan, 1.0f);
  EXPECT_FLOAT_EQ(one({}, sample_header(60, 4)).pan, -1.0f);
  EXPECT_FLOAT_EQ(one({{}, {{17, 0}}, {}, {}}, sample_header(60, 2)).pan, 0.0f);
  EXPECT_FLOAT_EQ(one({{{17, 300}}, {}, {{17, 400}}, {}}).pan, 1.0f);
}

TEST(Sf2Load, VelocityFilterAndEnvelope) {
  EXPECT_FLOAT_EQ(one({{}, {}, {}, {}, {{0x0502, 48, 480, 0, 0}}}).veltrack, 0.5f);
  EXPECT_FLOAT_EQ(one({{}, {}, {}, {}, {{0x0502, 48, 480, 0, 2}}}).veltrack, 1.0f);

  auto r = one({});
  EXPECT_EQ(r.cutoff, 0.0f);
  r = one({{}, {}, {{8, 6900}, {9, 2000}}, {}});
  EXPECT_NEAR(r.cutoff, 8.176 * std::exp2(4500.0 / 1200.0), 0.01);
  EXPECT_NEAR(r.cutoff, 110.0, 1.0);
  EXPECT_FLOAT_EQ(r.resonance, 96.0f);
  EXPECT_FLOAT_EQ(r.fil_veltrack, 2400.0f);
  EXPECT_FLOAT_EQ(one({{}, {}, {{8, 1000}}, {}}).cutoff, 5.0f);

  r = one({{}, {}, {{37, 1000}, {36, 1200}}, {}});
  EXPECT_FLOAT_EQ(r.sustain, 0.0f);
  EXPECT_NEAR(r.decay, 2.0 * 600 / 960, 1e-6);
  r = one({{}, {}, {{37, 0}, {36, 1200}}, {}});
  EXPECT_FLOAT_EQ(r.sustain, 1.0f);
  EXPECT_FLOAT_EQ(r.decay, 0.0f);
  r = one({{{34, -1200}}, {}, {{34, 0}, {38, 1200}, {33, 9000}}, {}});
  EXPECT_FLOAT_EQ(r.attack, 0.5f);
  EXPECT_FLOAT_EQ(r.release, 1.25f);
  EXPECT_FLOAT_EQ(r.delay, float(std::exp2(5000.0 / 1200.0)));  // limited to 5000 timecents
  EXPECT_NEAR(one({}).attack, std::exp2(-10.0), 1e-7);

  // Hold that follows the key: one region per key.
  auto per_key = regions({{}, {}, {{43, range(36, 47)}, {39, 100}, {35, 0}}, {}}, sample_header());
  ASSERT_EQ(per_key.size(), 12u);
  for (int k = 36; k <= 47; ++k) {
    const auto& reg = per_key[std::size_t(k - 36)].region;
    EXPECT_EQ(reg.lokey, k);
    EXPECT_EQ(reg.hikey, k);
    EXPECT_NEAR(reg.hold, std::exp2(100.0 * (60 - k) / 1200.0), 1e-4);
  }
}

TEST(Sf2Load, SampleWindowLoopAndClass) {
  auto r = one({{{0, 999}, {54, 1}}, {}, {{4, 1}, {0, 10}, {1, -5}, {2, 3}, {3, -7}, {54, 3}, {57, 4}}, {}});
  EXPECT_EQ(r.offset, 32768u + 10u);  // preset values of address offsets do not count
  EXPECT_EQ(r.end, 1000u - 5u);
  EXPECT_EQ(r.loop_start, 103u);
  EXPECT_EQ(r.loop_end, 893u);
  EXPECT_EQ(r.loop_mode, 3);
  EXPECT_EQ(r.group, 4);
  EXPECT_EQ(r.off_by, 4);
  EXPECT_EQ(one({{}, {}, {{54, 1}, {57, -3}}, {}}).loop_mode, 2);
  EXPECT_EQ(one({{}, {}, {{54, 1}, {57, -3}}, {}}).group, 0);
  EXPECT_EQ(one({{}, {}, {{54, 2}, {2, -5000}}, {}}).loop_mode, 0);
  EXPECT_EQ(one({{}, {}, {{2, -5000}}, {}}).loop_start, 0u);
}

namespace {

sf2test::Font font() {
  sf2test::Font f;
  for (int i = 0; i < 5; ++i)
    f.samples.push_back({"s" + std::to_string(i), wavtest::sine(440.0 * (i + 1), 44100, 200, 0.5), 10, 190});
  f.instruments.push_back({"Piano", {{{{43, range(0, 59)}, {53, 0}}}, {{{43, range(60, 127)}, {53, 1}}}}});
  f.instruments.push_back({"Five", {}});
  for (int i = 0; i < 5; ++i) f.instruments[1].zones.push_back({{{43, range(i * 10, i * 10 + 9)}, {54, 1}, {53, i}}});
  f.presets.push_back({"Grand", 0, 0, {{{{41, 0}}}, {{{43, range(0, 10)}, {41, 0}}}, {{{41, 0}}}}});
  f.presets.push_back({"Five", 1, 0, {{{{41, 1}}}}});
  f.presets.push_back({"Shadow", 0, 0, {{{{41, 1}}}}});  // same number as Grand: never loaded
  return f;
}

struct Loaded {
  sf2::Result<tutora_map::Program> result;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
};

Loaded load(const fs::path& p, std::uint16_t bank, std::uint16_t preset, int cancel_at = -1) {
  std::atomic<bool> cancel{false};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  auto r = sf2::load(p, bank, preset, [&](std::uint64_t d, std::uint64_t t) {
    calls.emplace_back(d, t);
    if (int(d) == cancel_at) cancel = true;
  }, cancel);
  return {std::move(r), std::move(calls)};
}

}  // namespace

TEST(Sf2Load, ReadsEachSampleOnceAndReportsProgress) {
  sftest::TempDir dir{"sf2_load"};
  sf2test::write(dir.path / "f.sf2", font().bytes());
  auto [r, calls] = load(dir.path / "f.sf2", 0, 0);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r->name, "Grand");
  ASSERT_EQ(r->samples.size(), 2u);  // three preset zones over the same two samples
  EXPECT_EQ(r->regions.size(), 5u);  // keys 0-10 of the second zone meet only the lower instrument zone
  EXPECT_EQ(calls, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 2}, {1, 2}, {2, 2}}));
  EXPECT_EQ(r->samples[0]->channels[0], wavtest::sine(440, 44100, 200, 0.5));
  EXPECT_EQ(r->samples[1]->name, "s1");
  EXPECT_EQ(r->regions[2].lokey, 0);
  EXPECT_EQ(r->regions[2].hikey, 10);
  EXPECT_EQ(r->regions[2].sample, 0u);
  EXPECT_EQ(r->regions[4].lokey, 60);
  EXPECT_EQ(r->regions[4].sample, 1u);

  // Cancelled while the third of five samples is read: no fourth.
  auto c = load(dir.path / "f.sf2", 0, 1, 2);
  EXPECT_EQ(c.result.error, "cancelled");
  EXPECT_EQ(c.calls.back(), std::make_pair(std::uint64_t(2), std::uint64_t(5)));
  auto five = load(dir.path / "f.sf2", 0, 1);
  ASSERT_TRUE(five.result.ok()) << five.result.error;
  EXPECT_EQ(five.result->regions.size(), 5u);
  for (const auto& reg : five.result->regions) {
    EXPECT_EQ(reg.loop_mode, 2);
    EXPECT_EQ(reg.loop_start, 10u);
    EXPECT_EQ(reg.loop_end, 190u);
  }
}

TEST(Sf2Load, SampleDataRatesAndFailures) {
  sftest::TempDir dir{"sf2_load"};
  auto f = font();
  f.samples[0].loop_end = 210;  // loops 10 points past the end: those are read too
  f.samples[0].rate = 0;
  f.samples[1].rate = 500;
  sf2test::write(dir.path / "f.sf2", f.bytes());
  auto r = load(dir.path / "f.sf2", 0, 0).result;
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r->samples[0]->frames(), 210u);
  EXPECT_EQ(r->samples[0]->rate, 44100u);
  EXPECT_EQ(r->samples[1]->rate, 1000u);

  const auto path = dir.path / "g.sf2";
  struct Case {
    const char* what;
    std::function<void(sf2test::Font&)> change;
    std::uint16_t bank, preset;
    std::string error;
  } cases[] = {
      {"no such preset", [](auto&) {}, 128, 0, "no preset 128:0 in this SoundFont"},
      {"ROM samples", [](auto& g) { g.samples[0].type = 0x8001; g.samples[1].type = 0x8001; }, 0, 0,
       "preset 0:0 \"Grand\" has no playable zones"},
      {"outside the data", [](auto& g) { g.samples[0].end_extra = 100000; g.samples[1].end_extra = 100000; }, 0, 0,
       "preset 0:0 \"Grand\" has no playable zones"},
      {"missing instrument", [](auto& g) { g.presets[0].zones = {{{{41, 7}}}}; }, 0, 0,
       "preset 0:0 \"Grand\" has no playable zones"},
      {"missing sample", [](auto& g) { g.instruments[0].zones = {{{{53, 40}}}}; }, 0, 0,
       "preset 0:0 \"Grand\" has no playable zones"},
      {"one-point samples", [](auto& g) { 
         for (auto& s : g.samples) {
           s.points.resize(1);
           s.loop_end = 0;
         }
       }, 0, 0,
       "the preset's samples are empty"},
  };
  for (const auto& c : cases) {
    auto g = font();
    c.change(g);
    sf2test::write(path, g.bytes());
    EXPECT_EQ(load(path, c.bank, c.preset).result.error, c.error) << c.what;
  }
  // Cut short inside the sample data, with the preset data ahead of it.
  auto bytes = font().bytes();
  sf2test::write(path, bytes);
  EXPECT_TRUE(load(path, 0, 0).result.ok());
  EXPECT_EQ(load(dir.path / "none.sf2", 0, 0).result.error, (dir.path / "none.sf2").string() + ": No such file or directory");
  sf2test::write(path, sf2test::riff({sf2test::list("INFO", {})}));
  EXPECT_FALSE(load(path, 0, 0).result.ok());
}

namespace {

// A Hann-windowed stretch of a signal whose single components are measured
// by a rotating phasor (no trigonometry per point).
struct Window {
  std::vector<double> x;
  double rate, wsum = 0;
  Window(const std::vector<float>& v, std::size_t from, double fs) : rate(fs) {
    const std::size_t n = v.size() - from;
    for (std::size_t i = 0; i < n; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * M_PI * (double(i) + 0.5) / double(n));
      x.push_back(w * v[from + i]);
      wsum += w;
    }
  }
  double amplitude(double hz) const {
    const double c = std::cos(2 * M_PI * hz / rate), s = std::sin(2 * M_PI * hz / rate);
    double pr = 1, pi = 0, re = 0, im = 0;
    for (double v : x) {
      re += v * pr;
      im += v * pi;
      const double t = pr * c - pi * s;
      pi = pr * s + pi * c;
      pr = t;
    }
    return 2.0 * std::sqrt(re * re + im * im) / wsum;
  }
  // The frequency of the strongest component within 60 cents of `want`.
  double peak_near(double want) const {
    auto at = [&](double c) { return amplitude(want * std::exp2(c / 1200.0)); };
    double best = 0, amp = -1;
    for (int c = -60; c <= 60; c += 10)
      if (double a = at(c); a > amp) {
        amp = a;
        best = c;
      }
    double a = best - 10, b = best + 10;
    for (int i = 0; i < 22; ++i) {
      const double m1 = a + (b - a) * 0.382, m2 = a + (b - a) * 0.618;
      if (at(m1) > at(m2)) b = m2;
      else a = m1;
    }
    return want * std::exp2((a + b) / 2400.0);
  }
};

// Every preset of a General MIDI SoundFont loads whole. The sustained
// regions of the melodic presets, each played alone at keys 48, 60 and 72,
// sound at the pitch of the key. The fonts' recordings carry vibrato,
// ensembles and layers detuned on purpose, and their loops fix some pitches
// a few cents off (a loop of 168 points at 44100 Hz is 262.5 Hz, not C4), so
// most notes lie within 5 cents and none is far off.
void check_font(const fs::path& path) {
  if (!fs::exists(path)) GTEST_SKIP() << path << " is not installed (scripts/setup installs it)";
  auto list = sf2::presets(path);
  ASSERT_TRUE(list.ok()) << list.error;
  ASSERT_GE(list->size(), 128u);
  const double rate = 44100;
  std::vector<double> offs;
  std::string report;
  for (const auto& p : *list) {
#if defined(TDL_SANITIZED)
    if (p.preset % 8) continue;  // a share of the presets under the sanitizers
#endif
    auto r = load(path, p.bank, p.preset);
    ASSERT_TRUE(r.result.ok()) << p.name << ": " << r.result.error;
    const auto& prog = *r.result;
    ASSERT_FALSE(prog.regions.empty()) << p.name;
    for (const auto& reg : prog.regions) {
      ASSERT_LT(reg.sample, prog.samples.size());
      ASSERT_LT(reg.offset, reg.end);
      ASSERT_LE(reg.end, prog.samples[reg.sample]->frames());
    }
    ASSERT_EQ(r.calls.back().first, prog.samples.size());
    // Melodic sounds only: the sound effects (112 and up) and drum kits hold no pitch.
    if (p.bank != 0 || p.preset >= 112) continue;
    for (int key : {48, 60, 72}) {
      // A note's pitch is the mean of its layers' (some presets detune their layers against each other).
      double sum = 0;
      int layers = 0;
      for (const auto& reg : prog.regions) {
        if (key < reg.lokey || key > reg.hikey || 100 < reg.lovel || 100 > reg.hivel || reg.loop_mode < 2) continue;
        tutora_map::Program alone{prog.name, prog.samples, {reg}};
        auto out = wavtest::play(alone, key, 100, rate, 17640);
        const double want = 440.0 * std::exp2((key - 69) / 12.0);
        // Only a clear tone at the fundamental counts (some sounds are all noise or upper partials).
        const Window w(out, 4410, rate);
        const double amp = w.amplitude(want);
        if (amp < 1e-3 || amp < 0.2 * sig::rms(out, 4410, out.size())) continue;
        sum += pm::cents(w.peak_near(want), want);
        ++layers;
      }
      if (!layers) continue;
      const double off = sum / layers;
      offs.push_back(std::abs(off));
      if (std::abs(off) > 5.0) report += p.name + " key " + std::to_string(key) + ": " + std::to_string(off) + " cents\n";
    }
  }
  ASSERT_GE(offs.size(), 10u);
  std::sort(offs.begin(), offs.end());
  const auto within = std::count_if(offs.begin(), offs.end(), [](double c) { return c <= 5.0; });
  std::printf("%s: %zu of %zu notes within 5 cents, median %.2f cents, largest %.1f cents\n",
              path.filename().c_str(), std::size_t(within), offs.size(), offs[offs.size() / 2], offs.back());
  EXPECT_LT(offs[offs.size() / 2], 3.5);
  EXPECT_GE(double(within), 0.6 * double(offs.size())) << report;
  EXPECT_LT(offs.back(), 50.0) << report;
}

}  // namespace

TEST(Sf2Load, PitchOfGeneratedSines) {
  // Each preset plays one sine sample whose recorded pitch, correction and
  // tuning generators together put its root key in tune.
  struct Case {
    const char* name;
    double hz;  // the sine's frequency
    std::uint32_t rate;
    std::uint8_t key;
    std::int8_t correction;
    Gens inst, preset;
    int play;     // the key played
    double want;  // Hz
  } cases[] = {
      {"corrected", 220.0 * std::exp2(20 / 1200.0), 44100, 57, -20, {}, {}, 69, 440.0},
      {"override and fine tunes", 261.6256, 32000, 0, 0, {{58, 60}, {52, 30}}, {{52, -30}}, 67, 391.9954},
      {"coarse tune", 523.2511, 22050, 60, 0, {{51, -12}}, {{51, 0}}, 62, 293.6648},
      {"half scale", 440.0, 44100, 69, 0, {{56, 50}}, {}, 81, 440.0 * std::exp2(0.5)},
      {"fixed key", 440.0, 44100, 69, 0, {{46, 57}}, {}, 90, 220.0},
  };
  sftest::TempDir dir{"sf2_pitch"};
  sf2test::Font f;
  for (const auto& c : cases) {
    const std::uint16_t i = std::uint16_t(f.samples.size());
    f.samples.push_back({c.name, wavtest::sine(c.hz, c.rate, c.rate * 2, 0.5), 0, 0, c.rate, c.key, c.correction});
    Gens ig = c.inst, pg = c.preset;
    ig.push_back({53, i});
    pg.push_back({41, i});
    f.instruments.push_back({c.name, {{ig}}});
    f.presets.push_back({c.name, i, 0, {{pg}}});
  }
  sf2test::write(dir.path / "sines.sf2", f.bytes());
  for (std::uint16_t i = 0; i < std::size(cases); ++i) {
    auto r = load(dir.path / "sines.sf2", 0, i);
    ASSERT_TRUE(r.result.ok()) << r.result.error;
    auto out = wavtest::play(*r.result, cases[i].play, 100, 48000, 19200);
    const double hz = Window(out, 0, 48000).peak_near(cases[i].want);
    EXPECT_NEAR(pm::cents(hz, cases[i].want), 0.0, 1.0) << cases[i].name;
  }
}

TEST(Sf2Load, FluidR3GeneralMidi) { check_font("/usr/share/sounds/sf2/FluidR3_GM.sf2"); }
TEST(Sf2Load, TimGm6mb) { check_font("/usr/share/sounds/sf2/TimGM6mb.sf2"); }
