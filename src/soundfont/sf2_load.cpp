// One preset of a SoundFont as a playable program: preset and instrument
// zones layered by the format's rules, units converted, the samples the
// preset plays read once each.

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <map>

#include "soundfont/sf2.hpp"

namespace sf2 {

namespace {

enum Gen : int {
  kStartOffset = 0, kEndOffset = 1, kLoopStartOffset = 2, kLoopEndOffset = 3, kStartCoarse = 4,
  kFilterFc = 8, kFilterQ = 9, kEndCoarse = 12, kPan = 17,
  kDelay = 33, kAttack = 34, kHold = 35, kDecay = 36, kSustain = 37, kRelease = 38, kKeyToHold = 39, kKeyToDecay = 40,
  kLoopStartCoarse = 45, kKeynum = 46, kAttenuation = 48, kLoopEndCoarse = 50, kCoarseTune = 51, kFineTune = 52,
  kSampleModes = 54, kScaleTuning = 56, kExclusiveClass = 57, kRootKey = 58,
};

// Values an instrument zone has when neither it nor its global zone sets the generator. They
// belong to the instrument level only: preset values are offsets, so pval falls back to 0.
std::int32_t inst_default(int g) {
  switch (g) {
    case kFilterFc: return 13500;
    case kScaleTuning: return 100;
    case kDelay: case kAttack: case kHold: case kDecay: case kRelease: return -12000;
    default: return 0;
  }
}

// The generator and modulator values of one (preset zone, instrument zone) pair.
struct Pair {
  // References, not copies: the zones must outlive the Pair.
  const Zones& preset;
  const Zone& pzone;
  const Zones& inst;
  const Zone& izone;

  // The zone's own value hides the global one of the same level. An empty result lets callers tell
  // "not set" from a stored 0.
  std::optional<std::int32_t> own(const Zone& z, const std::optional<Zone>& global, int g) const {
    if (z.gen_set[g]) return z.gen[g];
    if (global && global->gen_set[g]) return global->gen[g];
    return std::nullopt;
  }
  std::int32_t ival(int g) const { return own(izone, inst.global, g).value_or(inst_default(g)); }
  std::int32_t pval(int g) const { return own(pzone, preset.global, g).value_or(0); }
  // The preset level adds to the instrument level. With the cutoff unset in the instrument and
  // -1200 in the preset, the sum is 13500 - 1200 = 12300.
  std::int32_t sum(int g) const { return ival(g) + pval(g); }
  bool any_sets(int g) const {
    return izone.gen_set[g] || pzone.gen_set[g] || (inst.global && inst.global->gen_set[g]) ||
           (preset.global && preset.global->gen_set[g]);
  }
  // The last match in the list wins. Modulators with a second source or a transform are passed
  // over, since their amount alone would not describe them.
  static std::optional<std::int32_t> mod_in(const std::vector<Mod>& mods, std::uint16_t src, std::uint16_t dst) {
    std::optional<std::int32_t> found;
    for (const Mod& m : mods)
      if (m.src == src && m.dst == dst && m.amount_src == 0 && m.transform == 0) found = m.amount;
    return found;
  }
  static std::int32_t mod(const Zone& z, const std::optional<Zone>& global, std::uint16_t src, std::uint16_t dst,
                          std::int32_t fallback) {
    if (auto v = mod_in(z.mods, src, dst)) return *v;
    if (global)
      if (auto v = mod_in(global->mods, src, dst)) return *v;
    return fallback;
  }
  // An instrument modulator replaces the fallback and a preset one is added. With a fallback of
  // 960, an instrument amount of 480 and a preset amount of 240 give 720.
  std::int32_t mods(std::uint16_t src, std::uint16_t dst, std::int32_t inst_fallback) const {
    return mod(izone, inst.global, src, dst, inst_fallback) + mod(pzone, preset.global, src, dst, 0);
  }
};

template <class T>
T clampv(T v, T lo, T hi) { return std::min(std::max(v, lo), hi); }

// Timecents to seconds: 0 is one second and each 1200 doubles it. The floor of -12000 gives about
// 1 ms. The 64-bit argument leaves room for the key-scaled sums built in build_regions.
float timecents(std::int64_t x, std::int64_t top) {
  return float(std::exp2(double(clampv<std::int64_t>(x, -12000, top)) / 1200.0));
}

std::uint64_t nonneg(std::int64_t v) { return v < 0 ? 0 : std::uint64_t(v); }

// The intersected range of preset and instrument zones, or nothing.
std::optional<std::pair<std::uint8_t, std::uint8_t>> range(const Zone& pz, const std::optional<Zone>& pg,
                                                            const Zone& iz, const std::optional<Zone>& ig, bool key) {
  auto pick = [key](const Zone& z, const std::optional<Zone>& g) -> std::pair<int, int> {
    if (key ? z.key_set : z.vel_set) return key ? std::pair<int, int>{z.key_lo, z.key_hi} : std::pair<int, int>{z.vel_lo, z.vel_hi};
    if (g && (key ? g->key_set : g->vel_set))
      return key ? std::pair<int, int>{g->key_lo, g->key_hi} : std::pair<int, int>{g->vel_lo, g->vel_hi};
    return {0, 127};
  };
  auto [plo, phi] = pick(pz, pg);
  auto [ilo, ihi] = pick(iz, ig);
  // Preset keys 0-60 with instrument keys 48-127 leave 48-60; ranges that do not meet give hi < lo
  // and no result.
  const int lo = std::max(plo, ilo), hi = std::min({phi, ihi, 127});
  if (hi < lo) return std::nullopt;
  return std::pair{std::uint8_t(lo), std::uint8_t(hi)};
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// Gives no region when the key or velocity ranges do not meet, one region in the usual case, and
// one per key when hold or decay depends on the key. The sample number set here is the font's own;
// load replaces it with an index into the program's list.
std::vector<Proto> build_regions(const Zones& preset, const Zone& pzone, const Zones& inst, const Zone& izone,
                                 const Shdr& sample, std::uint32_t sample_index) {
  std::vector<Proto> out;
  const Pair p{preset, pzone, inst, izone};
  const auto keys = range(pzone, preset.global, izone, inst.global, true);
  const auto vels = range(pzone, preset.global, izone, inst.global, false);
  if (!keys || !vels) return out;

  tutora_map::Region r;
  r.sample = sample_index;
  r.lokey = keys->first;
  r.hikey = keys->second;
  r.lovel = vels->first;
  r.hivel = vels->second;

  // Pitch.
  int root = sample.key < 128 ? sample.key : 60;
  // A stored -1 becomes 65535 through the cast and fails the test, so the sample's own key stays
  // in force.
  if (auto o = p.own(izone, inst.global, kRootKey); o && std::uint16_t(*o) < 128) root = int(std::uint16_t(*o));
  r.root = std::uint8_t(root);
  r.transpose = clampv(p.sum(kCoarseTune), -120, 120);
  // The sample's correction is added after the clamp, so the total may pass 99 cents.
  r.tune = float(clampv(p.sum(kFineTune), -99, 99) + sample.correction);
  r.keytrack = float(clampv(p.sum(kScaleTuning), 0, 1200));
  // A forced key sounds the same pitch on all keys, so its distance from the root moves into the
  // fixed tuning and tracking is switched off. Key 72 with root 60 and scale 100 adds 1200 cents.
  // The product needs the keytrack set above, so it is cleared last.
  if (auto k = p.own(izone, inst.global, kKeynum); k && std::uint16_t(*k) < 128) {
    r.tune += r.keytrack * float(int(std::uint16_t(*k)) - root);
    r.keytrack = 0;
  }

  // Level, pan and velocity.
  r.volume = -0.04f * float(clampv(p.sum(kAttenuation), 0, 1440));
  // A pan set in any of the four zones counts, even a 0; only without one does the sample's left
  // (4) or right (2) type bit decide.
  if (p.any_sets(kPan)) r.pan = float(clampv(p.sum(kPan), -500, 500)) / 500.0f;
  else r.pan = (sample.type & 4) ? -1.0f : (sample.type & 2) ? 1.0f : 0.0f;
  r.veltrack = clampv(float(p.mods(0x0502, kAttenuation, 960)) / 960.0f, 0.0f, 1.0f);

  // Filter.
  if (const std::int32_t fc = p.sum(kFilterFc); fc < 13500) {
    const std::int32_t v = p.mods(0x0102, kFilterFc, -2400);
    // 8.176 Hz is MIDI key 0. The velocity amount is folded into the base cutoff and goes into
    // fil_veltrack with its sign turned. For fc 6900 and v -2400 the cutoff is 4500 cents, about
    // 110 Hz, with 2400 cents of tracking.
    r.cutoff = clampv(float(8.176 * std::exp2(double(v + std::max(fc, 1500)) / 1200.0)), 5.0f, 20000.0f);
    r.resonance = float(clampv(p.sum(kFilterQ), 0, 960)) / 10.0f;
    r.fil_veltrack = float(-v);
  }

  // Sample window, counted from the sample's start.
  const std::int64_t start = sample.start;
  // Window offsets come from the instrument level alone. A coarse step is 32768 points, so coarse
  // 1 and fine 100 give 32868. A negative result becomes 0 rather than a huge unsigned number.
  r.offset = nonneg(std::int64_t(p.ival(kStartCoarse)) * 32768 + p.ival(kStartOffset));
  r.end = nonneg(std::int64_t(sample.end) + p.ival(kEndOffset) + std::int64_t(p.ival(kEndCoarse)) * 32768 - start);
  r.loop_start = nonneg(std::int64_t(sample.loop_start) + p.ival(kLoopStartOffset) +
                        std::int64_t(p.ival(kLoopStartCoarse)) * 32768 - start);
  r.loop_end = nonneg(std::int64_t(sample.loop_end) + p.ival(kLoopEndOffset) +
                      std::int64_t(p.ival(kLoopEndCoarse)) * 32768 - start);
  // Only the low two bits count: 1 loops throughout, 3 loops until release, 0 and 2 play without a
  // loop.
  const int modes = p.ival(kSampleModes) & 3;
  r.loop_mode = modes == 1 ? 2 : modes == 3 ? 3 : 0;
  r.group = r.off_by = std::max(0, p.ival(kExclusiveClass));

  // Volume envelope.
  const std::int64_t s = clampv(p.sum(kSustain), 0, 1440);
  const std::int64_t to_hold = p.sum(kKeyToHold), to_decay = p.sum(kKeyToDecay);
  r.delay = timecents(p.sum(kDelay), 5000);
  r.attack = timecents(p.sum(kAttack), 8000);
  // Sustain is a drop in centibels: 200 gives a level of 0.1, and 960 or more is silence.
  r.sustain = s >= 960 ? 0.0f : float(std::pow(10.0, -double(s) / 200.0));
  r.release = timecents(p.sum(kRelease), 8000) * 0.625f;
  // Key 60 is the neutral point of key scaling. With 100 timecents per key, key 48 has a key term
  // of 12, adds 1200 and doubles the time. The format's decay time covers the full fall, so a
  // higher sustain level takes a share of it: s = 300 gives 300 / 960 of the time, and s = 0 none.
  auto envelope = [&](tutora_map::Region& reg, std::int64_t key_term) {
    reg.hold = timecents(p.sum(kHold) + to_hold * key_term, 5000);
    reg.decay = timecents(p.sum(kDecay) + to_decay * key_term, 8000) * float(std::min<std::int64_t>(s, 600)) / 960.0f;
  };
  if (to_hold == 0 && to_decay == 0) {
    envelope(r, 0);
    out.push_back({r, sample_index});
  } else {
    // A region holds a single hold and decay time, so key-dependent times need a region for each
    // key: keys 48 to 59 become twelve regions.
    for (int k = r.lokey; k <= r.hikey; ++k) {
      tutora_map::Region reg = r;
      reg.lokey = reg.hikey = std::uint8_t(k);
      envelope(reg, 60 - k);
      out.push_back({reg, sample_index});
    }
  }
  return out;
}

// Works in two passes: the zones are turned into regions first, then points are read for the
// samples those regions name. A zone with a bad reference is logged and skipped so that the others
// still play; a read error or a cancel fails the whole load.
Result<tutora_map::Program> load(const std::filesystem::path& path, std::uint16_t bank, std::uint16_t preset_no,
                                 const tutora_map::Progress& progress, const std::atomic<bool>& cancel) {
  using R = Result<tutora_map::Program>;
  auto opened = open_sf2(path);
  if (!opened) return R::fail(opened.error);
  const File& file = opened->file;
  const Sf2* sf = &opened->sf;
  if (!sf->smpl) return R::fail("the SoundFont has no sample data (smpl chunk)");
  const Pdta& pd = sf->pdta;
  const std::uint64_t points = sf->smpl->second / 2;

  // The table size stands for "not found". The terminator is not searched, and the first of two
  // presets with equal numbers wins.
  std::size_t found = pd.presets.size();
  for (std::size_t i = 0; i + 1 < pd.presets.size(); ++i)
    if (pd.presets[i].bank == bank && pd.presets[i].preset == preset_no) {
      found = i;
      break;
    }
  if (found == pd.presets.size())
    return R::fail("no preset " + std::to_string(bank) + ":" + std::to_string(preset_no) + " in this SoundFont");
  const Phdr& ph = pd.presets[found];

  std::vector<Proto> protos;
  // The next header's bag index ends this preset's range; found + 1 exists because the search
  // stops before the terminator.
  const Zones pz = zones(pd.pbags, pd.pgens, pd.pmods, ph.bag, pd.presets[found + 1].bag, kGenInstrument);
  for (const Zone& pzone : pz.zones) {
    const std::uint32_t n = *pzone.link;
    // The last instrument header is a terminator too, so n must have a successor, which also
    // bounds the instrument's bags below.
    if (!(n + 1 < pd.insts.size())) {
      std::cerr << "sf2: preset " << quoted(ph.name) << " refers to instrument " << n << ", which does not exist\n";
      continue;
    }
    const Inst& in = pd.insts[n];
    const Zones iz = zones(pd.ibags, pd.igens, pd.imods, in.bag, pd.insts[n + 1].bag, kGenSampleId);
    for (const Zone& izone : iz.zones) {
      // Tested ahead of the sample checks, so a pair that can never sound logs no warning.
      if (!range(pzone, pz.global, izone, iz.global, true) || !range(pzone, pz.global, izone, iz.global, false))
        continue;
      const std::uint32_t m = *izone.link;
      if (m >= pd.samples.size()) {
        std::cerr << "sf2: instrument " << quoted(in.name) << " refers to sample " << m << ", which does not exist\n";
        continue;
      }
      const Shdr& sh = pd.samples[m];
      if (sh.type & 0x8000) {
        std::cerr << "sf2: sample " << quoted(sh.name) << " is in ROM, skipping\n";
        continue;
      }
      // From here on start < end <= points holds, which keeps the point count below positive and
      // the read inside the chunk.
      if (!(sh.start < sh.end && sh.end <= points)) {
        std::cerr << "sf2: sample " << quoted(sh.name) << " lies outside the sample data, skipping\n";
        continue;
      }
      for (Proto& pr : build_regions(pz, pzone, iz, izone, sh, m)) protos.push_back(std::move(pr));
    }
  }
  if (protos.empty())
    return R::fail("preset " + std::to_string(bank) + ":" + std::to_string(preset_no) + " " + quoted(ph.name) +
                   " has no playable zones");

  // The distinct samples in order of first use, each read once.
  std::map<std::uint32_t, std::size_t> order;
  std::vector<std::uint32_t> used;
  for (Proto& pr : protos) {
    // emplace leaves an existing entry alone, so the new index is used only at a sample's first
    // appearance: font samples 7, 3, 7 become 0, 1, 0.
    auto [it, fresh] = order.emplace(pr.sf_sample, used.size());
    if (fresh) used.push_back(pr.sf_sample);
    pr.region.sample = it->second;
  }
  tutora_map::Program program;
  program.name = ph.name;
  const std::uint64_t total = used.size();
  for (std::size_t i = 0; i < used.size(); ++i) {
    // Looked at between samples; a sample whose read has begun is read to its end.
    if (cancel.load(std::memory_order_relaxed)) return R::fail("cancelled");
    if (progress) progress(i, total);
    const Shdr& sh = pd.samples[used[i]];
    // A loop may end after the sample does, and its points are needed as well: with end 1000 and
    // loop_end 1008, reading goes on to 1008 if the chunk reaches that far.
    std::uint64_t stop = sh.loop_end > sh.end && sh.loop_end <= points ? sh.loop_end : sh.end;
    stop = std::min(stop, points);
    const std::uint64_t count = stop - sh.start;
    // The points are read straight into place: 16-bit little-endian in the file.
    std::vector<std::int16_t> pts(count);
    auto* bytes = reinterpret_cast<char*>(pts.data());
    const std::uint64_t size = count * 2;
    std::uint64_t got = 0;
    const std::uint64_t at = sf->smpl->first + 2 * std::uint64_t(sh.start);
    while (got < size) {
      // pread may return fewer bytes than asked, so the loop continues from where it stopped. A
      // signal repeats the call, and 0 means the file ended early.
      const ssize_t n = ::pread(file.fd(), bytes + got, size - got, off_t(at + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        return R::fail("reading sample " + quoted(sh.name) + ": " +
                       (n < 0 ? std::string(std::strerror(errno)) : std::string("failed to fill whole buffer")));
      got += std::uint64_t(n);
    }
    if constexpr (std::endian::native == std::endian::big)
      for (auto& v : pts) v = static_cast<std::int16_t>(std::uint16_t(std::uint16_t(v) >> 8 | std::uint16_t(v) << 8));
    auto data = std::make_shared<tutora_map::SampleData>();
    data->name = sh.name;
    data->rate = sh.rate == 0 ? 44100 : clampv<std::uint32_t>(sh.rate, 1000, 384000);
    data->channels.push_back(std::move(pts));
    program.samples.push_back(std::move(data));
  }
  if (progress) progress(total, total);
  for (Proto& pr : protos) program.regions.push_back(std::move(pr.region));
  tutora_map::Program::sanitize(program);
  // protos was not empty, so only sanitize can have left no regions.
  if (program.regions.empty()) return R::fail("the preset's samples are empty");
  return program;
}

}  // namespace sf2
