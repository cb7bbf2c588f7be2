// An SFZ instrument read whole: its regions, its sample files decoded once
// each in parallel, and the program that plays them.

#include <iostream>

#include "soundfont/sfz.hpp"

namespace sfz {

tutora_map::Region program_region(const Region& region) {
  const Spec& s = region.spec;
  tutora_map::Region r;
  r.label = s.label;
  r.sample = region.sample;
  r.offset = s.offset;
  r.end = s.end;
  // A loop point the spec leaves unset becomes 0, so past this line an unset point and an explicit
  // 0 look the same. The loop mode is copied on its own below.
  r.loop_start = s.loop_start.value_or(0);
  r.loop_end = s.loop_end.value_or(0);
  r.delay = s.delay;
  r.attack = s.attack;
  r.hold = s.hold;
  r.decay = s.decay;
  r.sustain = s.sustain;
  r.release = s.release;
  r.tune = s.tune;
  r.transpose = s.transpose;
  r.keytrack = s.keytrack;
  r.volume = s.volume_db;
  r.pan = s.pan;
  r.veltrack = s.veltrack;
  r.group = static_cast<std::int32_t>(s.group);
  r.off_by = static_cast<std::int32_t>(s.off_by);
  r.rt_decay = s.rt_decay;
  r.cutoff = s.cutoff;
  r.resonance = s.resonance;
  r.fil_veltrack = s.fil_veltrack;
  r.lorand = s.lorand;
  r.hirand = s.hirand;
  r.sw_last = s.sw_last;
  r.sw_default = s.sw_default;
  r.loop_mode = s.loop_mode;
  r.trigger = s.trigger;
  r.lokey = s.lokey;
  r.hikey = s.hikey;
  r.lovel = s.lovel;
  r.hivel = s.hivel;
  r.root = s.keycenter;
  r.xfin_lovel = s.xfin_lovel;
  r.xfin_hivel = s.xfin_hivel;
  r.xfout_lovel = s.xfout_lovel;
  r.xfout_hivel = s.xfout_hivel;
  r.seq_length = s.seq_length;
  r.seq_position = s.seq_position;
  r.sw_lokey = s.sw_lokey;
  r.sw_hikey = s.sw_hikey;
  r.pedal = s.pedal;
  return r;
}

// Parses, decodes, then assembles. A sample that fails to decode costs a warning and the regions
// that use it, while the load as a whole fails on a parse error, on cancel, or when no region is
// left.
sf2::Result<tutora_map::Program> load(const fs::path& path, const Progress& progress, const std::atomic<bool>& cancel,
                                      const std::optional<fs::path>& library,
                                      const std::vector<fs::path>& sample_folders) {
  using R = sf2::Result<tutora_map::Program>;
  auto specs = parse_specs(path, library, sample_folders, &cancel);
  if (!specs) return R::fail(specs.error);
  std::vector<std::string>& warnings = specs->warnings;
  const SampleFiles files = sample_files(specs->specs);
  std::vector<DecodeResult> decoded = decode_all(files.files, cancel, progress);
  // Tested before the results are looked at, so a cancelled load reports "cancelled" and not a run
  // of skipped samples.
  if (cancel.load(std::memory_order_relaxed)) return R::fail("cancelled");

  tutora_map::Program program;
  program.name = specs->name;
  struct Slot {
    std::size_t sample;
    FileInfo info;
  };
  // Indexed by file number, giving the position in program.samples; a failed file keeps an empty
  // entry. With files 0, 1 and 2 where file 1 fails, file 0 maps to sample 0 and file 2 to sample
  // 1.
  std::vector<std::optional<Slot>> table(decoded.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    if (!decoded[i]) {
      warnings.push_back("sample skipped: " + decoded[i].error);
      continue;
    }
    // The size is read before the push, so it is the index the new sample is about to get.
    table[i] = Slot{program.samples.size(), decoded[i]->info};
    program.samples.push_back(std::make_shared<const tutora_map::SampleData>(std::move(decoded[i]->data)));
  }
  for (std::size_t i = 0; i < specs->specs.size(); ++i) {
    const auto& slot = table[files.file_of[i]];
    if (slot) program.regions.push_back(program_region(to_region(specs->specs[i], slot->sample, slot->info)));
  }
  // The last warning goes into the message because this return comes before the loop that prints
  // them.
  if (program.regions.empty())
    return R::fail(path.string() + ": no playable regions (" + (warnings.empty() ? "no samples" : warnings.back()) +
                   ")");
  tutora_map::Program::sanitize(program);
  for (const auto& w : warnings) std::cerr << "sfz " << path.string() << ": " << w << "\n";
  return program;
}

}  // namespace sfz
