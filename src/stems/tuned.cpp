/*
 * Turns separated stems into tuned one-note samples. tuned_samples searches a mono mix of each
 * stem for its best note, cuts that span from the original channels with cut_note, writes it as a
 * WAV file and keeps the cut in memory beside its key and tuning. A stem without a note adds a
 * remark and the loop goes on, while a failed write ends the run and leaves the files already
 * written in the folder.
 */
#include "stems/tuned.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "edit/session.hpp"
#include "stems/notes.hpp"
#include "base/text.hpp"

namespace stems {

std::vector<std::vector<float>> cut_note(const model::Audio& a, std::uint64_t from, std::uint64_t to,
                                         std::uint32_t rate, float fade_in_s, float fade_out_s) {
    const std::uint64_t frames = a.channels.empty() ? 0 : a.channels[0].size();
    // hi is never below lo, so a reversed range gives an empty cut rather than a wrapped length.
    const auto lo = std::size_t(std::min(from, frames)), hi = std::size_t(std::max(std::min(to, frames), std::min(from, frames)));
    std::vector<std::vector<float>> out;
    for (const auto& ch : a.channels) {
        const std::size_t h = std::min(hi, ch.size()), l = std::min(lo, h);
        out.emplace_back(ch.begin() + std::ptrdiff_t(l), ch.begin() + std::ptrdiff_t(h));
    }
    const std::size_t n = hi - lo;
    // A cut of 100 frames fades over at most 25 frames in and 33 out. The minimum of 1 keeps the
    // divisions below from dividing by zero.
    const auto fade_in = std::max<std::size_t>(1, std::min(std::size_t(float(rate) * fade_in_s), n / 4));
    const auto fade_out = std::max<std::size_t>(1, std::min(std::size_t(float(rate) * fade_out_s), n / 3));
    float peak = 0;
    for (auto& c : out) {
        for (std::size_t k = 0; k < fade_in && k < c.size(); ++k) c[k] *= float(k) / float(fade_in);
        for (std::size_t j = 0; j < fade_out && j < c.size(); ++j) c[c.size() - 1 - j] *= float(j) / float(fade_out);
        // One peak over all channels gives them the same gain, which keeps the stereo balance.
        for (float v : c) peak = std::max(peak, std::abs(v));
    }
    if (peak > 1e-6f)
        for (auto& c : out)
            for (float& v : c) v *= 0.89f / peak;
    return out;
}

std::variant<TunedSamples, std::string> tuned_samples(const std::vector<NamedAudio>& stems, std::uint32_t rate,
                                                      const std::string& folder, const std::string& song,
                                                      const Report& progress) {
    if (progress) progress("Finding notes…", 0.93f);
    TunedSamples out;
    for (const auto& [name, audio] : stems) {
        if (!audio) continue;
        const std::vector<float> m = mono(*audio);
        const auto found = best_note(m, rate);
        if (!found) {
            out.remarks.push_back(name + ": no clear note found, so no Plyra");
            continue;
        }
        auto channels = cut_note(*audio, found->start, found->start + found->len, rate);
        const std::string path =
            (std::filesystem::path(folder) /
             (name + " " + midi::note_name(found->key) + " - " + text::file_safe(song) + ".wav"))
                .string();
        const std::string error = app::write_wav_float(path, channels, rate);
        if (!error.empty()) return "Could not write " + path + ": " + error;
        Sampled s;
        s.name = name;
        s.path = path;
        // The channels are moved away here, so the file has to be written before this.
        s.audio = std::make_shared<const model::Audio>(
            model::Audio::make(std::filesystem::path(path).stem().string(), std::move(channels)));
        if (name == "Bass") s.notes = bass_line(m, rate);
        s.note = found->key;
        // The correction runs against the error: a note 30 cents sharp gets -0.3 semitones.
        s.tune = found->cents / -100.0f;
        out.sampled.push_back(std::move(s));
    }
    return out;
}

}  // namespace stems
