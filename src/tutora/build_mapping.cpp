// Where each analysed file plays: key ranges between the notes found,
// velocity layers by mark or loudness with crossfades between them, and
// round robins; or one file per key for drums and hits.

#include <algorithm>
#include <array>
#include <map>

#include "tutora/tutora_build.hpp"

namespace tutora_build {

namespace {

std::uint8_t u8(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Named files keep their key and the rest, even those with a heard note, take free keys upwards
// from 36. With 36 and 38 named, three other files get 37, 39 and 40. Two files named for the same
// note share its key.
std::vector<Zone> one_per_key(const std::vector<Found>& found) {
    // Named notes are marked before any key is handed out, so an unnamed file early in the list
    // can't take the key of a later named one. Notes must be below 128.
    std::array<bool, 128> taken{};
    for (const Found& f : found)
        if (f.source == NoteSource::Named && f.note) taken[*f.note] = true;
    std::vector<Zone> out;
    int search = 36;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Found& f = found[i];
        int key;
        if (f.source == NoteSource::Named && f.note) {
            key = *f.note;
        } else {
            // Once 36 to 126 are used up, the remaining files all land on 127.
            key = 127;
            for (int k = search; k <= 126; ++k)
                if (!taken[static_cast<std::size_t>(k)]) {
                    key = k;
                    break;
                }
            taken[static_cast<std::size_t>(key)] = true;
            search = key;
        }
        Zone z;
        // Zones refer to files by index, so the order of the found list must not change after
        // mapping.
        z.found = i;
        z.lokey = z.hikey = z.pitch_keycenter = u8(key);
        out.push_back(z);
    }
    return out;
}

// The files of one note in playing order, split into velocity layers.
std::vector<std::vector<std::size_t>> layers_of(const std::vector<Found>& found, std::vector<std::size_t> files) {
    bool any_layer = false, any_rr = false;
    for (const std::size_t i : files) {
        any_layer = any_layer || found[i].layer.has_value();
        any_rr = any_rr || found[i].rr.has_value();
    }
    // Marks decide the order when any file has one, an unmarked file counting as 0. Without marks,
    // loudness decides, unless there are round robins: then all keys are equal and the round robin
    // number sorts.
    const auto first_key = [&](std::size_t i) -> float {
        if (any_layer) return found[i].layer ? static_cast<float>(*found[i].layer) : 0.0f;
        if (!any_rr) return found[i].level;
        return 0.0f;
    };
    std::stable_sort(files.begin(), files.end(), [&](std::size_t a, std::size_t b) {
        const float ka = first_key(a), kb = first_key(b);
        if (ka != kb) return ka < kb;
        const auto& ra = found[a].rr;
        const auto& rb = found[b].rr;
        if (ra.has_value() != rb.has_value()) return !ra.has_value();
        if (ra && *ra != *rb) return *ra < *rb;
        return found[a].name < found[b].name;
    });
    std::vector<std::vector<std::size_t>> layers;
    for (const std::size_t i : files) {
        bool same = false;
        if (!layers.empty()) {
            // Files with equal marks share a layer, so 32, 32, 96 gives layers of two and one.
            // Without marks, round robins mean one layer of takes; with neither, each file is a
            // layer of its own, quiet to loud.
            if (any_layer)
                same = found[layers.back().front()].layer == found[i].layer;
            else
                same = any_rr;
        }
        if (same)
            layers.back().push_back(i);
        else
            layers.push_back({i});
    }
    return layers;
}

}  // namespace

std::vector<Zone> mapping(const std::vector<Found>& found, const BuildSettings& s) {
    if (s.one_per_key) return one_per_key(found);

    std::map<int, std::vector<std::size_t>> by_note;  // note -> files in list order
    for (std::size_t i = 0; i < found.size(); ++i)
        if (found[i].note) by_note[*found[i].note].push_back(i);
    std::vector<int> notes;
    for (const auto& [n, files] : by_note) notes.push_back(n);

    std::vector<Zone> out;
    const std::size_t k = notes.size();
    const int half = s.crossfade / 2;
    for (std::size_t ni = 0; ni < k; ++ni) {
        const int n = notes[ni];
        int lo, hi;
        // The keys between two notes are halved with the same rounding on both sides, so ranges
        // meet without gap or overlap: for 60 and 67 the lower ends at 63 and the upper starts at
        // 64.
        if (ni > 0)
            lo = notes[ni - 1] + 1 + (n - notes[ni - 1] - 1) / 2;
        else if (s.fill_keyboard)
            lo = 0;
        else
            lo = k == 1 ? n : std::max(0, n - (notes[1] - n) / 2);
        // Without fill_keyboard the outermost notes reach half the distance to their neighbour, so
        // 60 and 67 span 57 to 70, and a lone note gets just its own key.
        if (ni + 1 < k)
            hi = n + (notes[ni + 1] - n - 1) / 2;
        else if (s.fill_keyboard)
            hi = 127;
        else
            hi = k == 1 ? n : std::min(127, n + (n - notes[ni - 1]) / 2);

        const auto layers = layers_of(found, by_note[n]);
        const std::size_t count = layers.size();
        bool any_layer = false;
        for (const auto& l : layers)
            for (const std::size_t i : l) any_layer = any_layer || found[i].layer.has_value();
        std::vector<int> top(count), bottom(count);
        // Unless marks set the upper bounds, 1 to 127 is split evenly: three layers end at 42, 84
        // and 127 and start at 1, 43 and 85.
        for (std::size_t j = 0; j < count; ++j) {
            const auto& mark = found[layers[j].front()].layer;
            if (j + 1 == count)
                top[j] = 127;
            else if (s.layer_velocities && any_layer && mark)
                top[j] = static_cast<int>(std::clamp<std::uint32_t>(*mark, 1, 126));
            else
                top[j] = static_cast<int>(127 * (j + 1) / count);
            bottom[j] = j == 0 ? 1 : std::min(top[j - 1] + 1, 255);
        }
        // Half a layer's width, or 0 where close marks leave its top below its bottom. Limiting
        // fades to this keeps the two fades of one layer from overlapping.
        const auto span = [&](std::size_t j) { return top[j] < bottom[j] ? 0 : (top[j] - bottom[j]) / 2; };
        for (std::size_t j = 0; j < count; ++j) {
            Zone z;
            z.lokey = u8(lo);
            z.hikey = u8(hi);
            z.pitch_keycenter = u8(n);
            int lovel = 1, hivel = 127;
            if (j > 0) {
                // Both neighbours work out the same limit, so their fades cover the same
                // velocities. With crossfade 20 and a border at 42, the lower layer fades out and
                // the upper fades in over 32 to 52.
                const int q = std::min({half, span(j - 1), span(j)});
                if (q > 0) {
                    z.xfin_lovel = u8(top[j - 1] - q);
                    z.xfin_hivel = u8(top[j - 1] + q);
                    lovel = top[j - 1] - q + 1;
                } else {
                    lovel = bottom[j];
                }
            }
            if (j + 1 < count) {
                const int p = std::min({half, span(j), span(j + 1)});
                if (p > 0) {
                    z.xfout_lovel = u8(top[j] - p);
                    z.xfout_hivel = u8(top[j] + p);
                    hivel = top[j] + p;
                } else {
                    // A layer whose top lies below its bottom keeps one velocity instead of an
                    // inverted range.
                    hivel = std::max(bottom[j], top[j]);
                }
            }
            z.lovel = u8(lovel);
            z.hivel = u8(hivel);
            z.seq_length = u8(static_cast<int>(std::min<std::size_t>(layers[j].size(), 255)));
            // The takes of a layer differ just in file and position, counted from 1.
            for (std::size_t r = 0; r < layers[j].size(); ++r) {
                z.found = layers[j][r];
                z.seq_position = u8(static_cast<int>(std::min<std::size_t>(r + 1, 255)));
                out.push_back(z);
            }
        }
    }
    return out;
}

}  // namespace tutora_build
