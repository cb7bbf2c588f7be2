/*
 * Rebuilds a program's region list in place and in order, clamping what can be repaired and
 * dropping a region only when its sample is unusable; the samples stay, so kept indices remain
 * valid.
 */
#include "soundfont/program.hpp"

#include <algorithm>
#include <utility>

namespace tutora_map {

void Program::sanitize(Program& p) {
  std::vector<Region> kept;
  kept.reserve(p.regions.size());
  for (Region& r : p.regions) {
    if (r.sample >= p.samples.size() || !p.samples[r.sample]) continue;
    const std::uint64_t frames = p.samples[r.sample]->frames();
    if (frames < 2) continue;
    r.end = std::min(r.end, frames);
    // Never 0, so end - 1 below cannot wrap.
    if (r.end < 2) r.end = 1;
    r.offset = std::min(r.offset, r.end - 1);
    if (r.loop_mode == 2 || r.loop_mode == 3) {
      r.loop_end = std::min(r.loop_end, r.end);
      // A loop needs 2 frames: 10 to 11 becomes mode 0.
      if (!(r.loop_start + 1 < r.loop_end)) r.loop_mode = 0;
    }
    if (r.lokey > r.hikey) std::swap(r.lokey, r.hikey);
    if (r.lovel > r.hivel) std::swap(r.lovel, r.hivel);
    r.seq_length = std::max<std::uint8_t>(r.seq_length, 1);
    r.seq_position = r.seq_position == 0 ? 1 : std::min(r.seq_position, r.seq_length);
    kept.push_back(std::move(r));
  }
  p.regions = std::move(kept);
}

}  // namespace tutora_map
