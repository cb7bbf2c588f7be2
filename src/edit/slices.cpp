/*
 * Turns a region that follows the song tempo into a kit of its slices plus a note clip that plays
 * them. Cut points in source frames become one audio part per slice, and place_slice fades it,
 * writes it to a WAV file, adds it to the project as a source and hangs it on a pad. With the kit
 * filled, a new instrument track goes in right after the region's track, with notes over the same
 * span, and the region is muted. The new track and the commit come last, after every write has
 * succeeded.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "edit/session.hpp"
#include "edit/values.hpp"
#include "instruments/padmora/kind.hpp"

namespace app {

namespace {


// True for an empty name too, since all_of holds on an empty range. Tab to carriage return covers
// the other ASCII white space.
bool blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace

// Returns an empty string on success, otherwise the message for the status line. The kit must
// already have a pad at 36 + k.
std::string place_slice(model::Project& project, sampler::KitParams& kit, const std::string& folder, std::size_t k,
                        std::vector<std::vector<float>> part, std::uint32_t rate) {
    const std::size_t frames = part.empty() ? 0 : part[0].size();
    // The fade is 4 ms, at most half the slice and at least one frame, so the division below never
    // has a zero divisor. At 48000 Hz that is 192 frames; a slice of 100 frames gets 50.
    const auto fade = std::max<std::int64_t>(
        std::min<std::int64_t>(std::int64_t(float(rate) * 0.004f), std::int64_t(frames / 2)), 1);
    // Counts back from the end: the last sample is multiplied by 0, and with a fade of 192 the one
    // 96 frames earlier by 0.5, so the slice ends in silence without a click.
    for (auto& ch : part)
        for (std::int64_t l = 0; l < fade && l < std::int64_t(ch.size()); ++l)
            ch[ch.size() - 1 - std::size_t(l)] *= float(double(l) / double(fade));
    const std::string pad_name = "Slice " + std::to_string(k + 1);
    char num_text[24];
    std::snprintf(num_text, sizeof num_text, "%02zu", k + 1);
    const std::string file = (std::filesystem::path(folder) / (std::string(num_text) + " " + pad_name + ".wav")).string();
    // The file is written before the samples are moved into the project's source, because the move
    // leaves part empty.
    const std::string err = write_wav_float(file, part, rate);
    if (!err.empty()) return "Could not write " + file + ": " + err;
    const auto src =
        project.add_source(file, std::make_shared<const model::Audio>(model::Audio::make(pad_name, std::move(part))));
    sampler::Pad& pad = kit.pads[36 + k];
    pad.source = src;
    pad.name = pad_name;
    return {};
}

void Session::slices_to_padmora(std::uint64_t id) {
    std::size_t ti = 0;
    const model::Clip* found = nullptr;
    // The inner break leaves just the clip loop; the test on found ends the track loop, so ti
    // keeps the index of the matching track.
    for (std::size_t i = 0; i < project.tracks.size() && !found; ++i)
        for (const auto& c : project.tracks[i].clips)
            if (c.id == id) {
                found = &c;
                ti = i;
                break;
            }
    if (!found) return;
    // A copy, because tracks are added and inserted below and the pointer into the clip list would
    // not survive that.
    const model::Clip clip = *found;
    if (!clip.warp) {
        status = "Only a region that follows the song tempo is sliced";
        return;
    }
    const auto it = project.decoded_audio.find(clip.source);
    if (it == project.decoded_audio.end() || !it->second) {
        status = "The region's audio is missing";
        return;
    }
    const model::AudioRef audio = it->second;
    const auto frames = std::int64_t(audio->frames());
    const std::uint32_t rate = project.sample_rate;
    // Pads start at 36, so 92 slices reach index 127, the highest MIDI note.
    const std::size_t n = std::min<std::size_t>(clip.warp->slice_count(), 92);
    const std::string name = blank(clip.name) ? "Loop" : clip.name;
    std::string safe = name;
    // Keeps the clip name to a single folder level: "a/b" becomes "a-b".
    std::replace_if(safe.begin(), safe.end(), [](char c) { return c == '/' || c == ':' || c == '\\'; }, '-');
    const std::filesystem::path folder = std::filesystem::path(recordings) / ("Slices - " + safe);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        status = "Could not make " + folder.string() + ": " + ec.message();
        return;
    }
    sampler::KitParams kit = sampler::KitParams::defaults();
    const auto& cuts = *clip.warp->slices;
    for (std::size_t j = 0; j < n; ++j) {
        // A slice runs to the next cut, or to the end of the audio after the last one. Cuts 0,
        // 1000, 1000 in 5000 frames give 0 to 1000, an empty slice that is skipped, and 1000 to
        // 5000. The skipped one still uses up its number, so later slices keep their pads.
        const std::int64_t s = std::clamp<std::int64_t>(cuts[j], 0, frames);
        const std::int64_t e = std::clamp<std::int64_t>(j + 1 < cuts.size() ? cuts[j + 1] : frames, 0, frames);
        if (e <= s) continue;
        std::vector<std::vector<float>> part = audio->lists(std::size_t(s), std::size_t(e));
        const std::string err = place_slice(project, kit, folder.string(), j, std::move(part), rate);
        if (!err.empty()) {
            status = err;
            return;
        }
    }
    kit.kit = name + " slices";

    // The first note 36 and the count n must match the pads filled by place_slice.
    const auto notes = clip.warp->slice_notes(frames, clip.offset, clip.len, 36, n);
    const auto track_id = project.add_instrument_track(instrument::Instrument::of(std::move(kit)));
    // The new track arrives at the end of the list and is taken off again, to be inserted behind
    // the region's track. That track lies before it, so ti stays valid.
    model::Track t = std::move(project.tracks.back());
    project.tracks.pop_back();
    t.name = name + " \u00B7 Slices";
    t.color = project.tracks[ti].color;
    model::Clip m;
    m.id = project.take_id();
    m.name = name + " slices";
    m.start = clip.start;
    m.len = clip.len;
    m.notes = std::make_shared<const std::vector<midi::Note>>(notes);
    const auto midi_id = m.id;
    t.insert(std::move(m), project.next_id);
    project.tracks.insert(project.tracks.begin() + std::ptrdiff_t(ti + 1), std::move(t));
    // Muted so that the region and its slices don't sound together. The clip is looked up again by
    // id, as the insert may have moved the tracks.
    for (auto& c : project.tracks[ti].clips)
        if (c.id == id) c.muted = true;
    sel_clips = {midi_id};
    sel_track = track_id;
    editor_track = track_id;
    commit();
    status = std::to_string(n) + " slices on a new Padmora, played by " + std::to_string(notes.size()) +
             " notes; the audio region is muted";
}

}  // namespace app
