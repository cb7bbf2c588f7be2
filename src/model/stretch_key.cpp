/*
 * Hashes a clip's source, stretch, the sample rate and the project tempo into one 64-bit key; a
 * clip without stretch has none.
 */
#include "arrange/stretch.hpp"
#include "model/fingerprint.hpp"
#include "model/model.hpp"
#include "base/sat.hpp"

namespace stretch {

std::optional<std::uint64_t> key(const model::Project& p, const model::Clip& c) {
    if (!c.stretch) return std::nullopt;
    fingerprint::SipHasher13 h;
    h.write_u64(c.source);
    for (int i = 0; i < 4; ++i) h.write_u8(static_cast<std::uint8_t>(p.sample_rate >> (8 * i)));
    h.write_f64(*c.stretch);
    if (!p.tempo_map.empty()) {
        // Moving the clip changes this, while a trim that shifts start and offset alike keeps the
        // key.
        h.write_i64(sat::sub(c.start, c.offset));  // the content origin
        h.write_f64(p.bpm);
        for (const auto& pt : p.tempo_map) {
            h.write_f64(pt.beat);
            h.write_f64(pt.bpm);
            h.write_u8(pt.ramp ? 1 : 0);
            h.write_u8(pt.shape);
        }
    } else {
        h.write_f64(p.bpm);
    }
    return h.finish();
}

}  // namespace stretch
