/*
 * Turns a list of sampled notes into an SFZ instrument in two steps. mapping gives each sample a
 * key range, a velocity range, optional crossfades and a place among repeated takes, and write
 * prints these as one region per sample. The two lists run in parallel: place i belongs to sample
 * i, so neither may be reordered between the calls.
 */
#include "sampling/multisample.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

namespace tutora_build {

std::vector<Place> mapping(const std::vector<Found>& found, const Options& o) {
    std::vector<Place> out(found.size());
    std::set<std::uint8_t> keyset;
    for (const Found& f : found) keyset.insert(f.note);
    const std::vector<std::uint8_t> keys(keyset.begin(), keyset.end());
    std::map<std::uint8_t, std::pair<std::uint8_t, std::uint8_t>> span;  // note -> key range
    for (std::size_t j = 0; j < keys.size(); ++j) {
        std::uint8_t lo = keys[j], hi = keys[j];
        if (!o.one_per_key) {
            // With keys 60 and 63 the midpoint is (60 + 63) / 2 = 61, so 60 plays up to 61 and 63
            // starts at 62. Both sides round the same way, which leaves neither a gap nor an
            // overlap.
            lo = j == 0 ? (o.fill ? 0 : keys[j]) : static_cast<std::uint8_t>((keys[j - 1] + keys[j]) / 2 + 1);
            hi = j + 1 == keys.size() ? (o.fill ? 127 : keys[j]) : static_cast<std::uint8_t>((keys[j] + keys[j + 1]) / 2);
        }
        span[keys[j]] = {lo, hi};
    }
    // Halved in whole steps, so a crossfade of 1 gives no blend.
    const int half = o.crossfade / 2;
    for (std::uint8_t key : keys) {
        std::set<std::uint8_t> velset;
        for (const Found& f : found)
            if (f.note == key) velset.insert(f.velocity);
        const std::vector<std::uint8_t> vels(velset.begin(), velset.end());
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (found[i].note != key) continue;
            Place& p = out[i];
            p.lokey = span[key].first;
            p.hikey = span[key].second;
            // vels is sorted, holds no duplicates and contains this velocity, so lower_bound
            // returns its exact layer index. With layers at 64 and 120 the first covers 1 to 64
            // and the second 65 to 127.
            const auto layer = static_cast<std::size_t>(
                std::lower_bound(vels.begin(), vels.end(), found[i].velocity) - vels.begin());
            p.lovel = layer == 0 ? 1 : static_cast<std::uint8_t>(vels[layer - 1] + 1);
            p.hivel = layer + 1 == vels.size() ? 127 : vels[layer];
            // With a crossfade of 12 and a switch at 64, both layers sound from 58 to 70, the
            // upper one fading in while the lower fades out. lovel has to move down with the fade,
            // or the region would not play in the lower half of it.
            if (half > 0 && layer > 0) {  // blend in over the switch below
                const int b = vels[layer - 1];
                p.xfin_lo = static_cast<std::uint8_t>(std::clamp(b - half, 1, 127));
                p.xfin_hi = static_cast<std::uint8_t>(std::clamp(b + half, 1, 127));
                p.lovel = p.xfin_lo;
            }
            if (half > 0 && layer + 1 < vels.size()) {  // blend out over the switch above
                const int b = vels[layer];
                p.xfout_lo = static_cast<std::uint8_t>(std::clamp(b - half, 1, 127));
                p.xfout_hi = static_cast<std::uint8_t>(std::clamp(b + half, 1, 127));
                p.hivel = p.xfout_hi;
            }
            // Several takes of one note at one velocity alternate.
            std::uint8_t seq = 0, pos = 0;
            // The position follows the order in found: three equal takes get 1, 2 and 3 of 3.
            for (std::size_t k = 0; k < found.size(); ++k)
                if (found[k].note == key && found[k].velocity == found[i].velocity) {
                    ++seq;
                    if (k == i) pos = seq;
                }
            p.seq_length = seq;
            p.seq_position = pos;
        }
    }
    return out;
}

std::variant<std::filesystem::path, std::string> write(const std::filesystem::path& folder,
                                                       const std::vector<Found>& found,
                                                       const std::vector<Place>& places, const Options& o) {
    // std::string is spelled out because a bare literal could become either alternative of the
    // result.
    if (found.empty() || places.size() != found.size()) return std::string("No samples could be placed (no notes found)");
    std::set<std::uint8_t> vels;
    for (const Found& f : found) vels.insert(f.velocity);
    std::ostringstream s;
    s << "// " << o.name << "\n<control>\n<global>\n";
    char num[32];
    std::snprintf(num, sizeof num, "%.3f", static_cast<double>(o.release));
    s << "ampeg_release=" << num << "\n";
    // Each layer was recorded at its own loudness: play it as recorded.
    if (vels.size() > 1) s << "amp_veltrack=0\n";
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Place& p = places[i];
        s << "\n<region>\n";
        // The casts to int matter: a uint8_t would be printed as a character.
        s << "lokey=" << int(p.lokey) << " hikey=" << int(p.hikey) << " pitch_keycenter=" << int(found[i].note) << "\n";
        s << "lovel=" << int(p.lovel) << " hivel=" << int(p.hivel) << "\n";
        if (p.xfin_lo != 0 || p.xfin_hi != 0) s << "xfin_lovel=" << int(p.xfin_lo) << " xfin_hivel=" << int(p.xfin_hi) << "\n";
        if (p.xfout_lo != 127 || p.xfout_hi != 127)
            s << "xfout_lovel=" << int(p.xfout_lo) << " xfout_hivel=" << int(p.xfout_hi) << "\n";
        if (p.seq_length > 1) s << "seq_length=" << int(p.seq_length) << " seq_position=" << int(p.seq_position) << "\n";
        s << "sample=" << found[i].path.filename().string() << "\n";
    }
    std::string base = o.name;
    for (char& c : base)
        if (c == '/' || c == ':' || c == '\\') c = '-';
    const std::filesystem::path path = folder / (base + ".sfz");
    // The text goes to a temporary name first, so a failed write does not damage an instrument
    // already there under the final name.
    const std::filesystem::path tmp = folder / (base + ".sfz.tmp");
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << s.str();
        f.flush();
        if (!f) {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            return "Could not write " + path.string();
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return "Could not write " + path.string() + ": " + ec.message();
    }
    return path;
}

}  // namespace tutora_build
