/*
 * Turns audio from a region or a file into a new instrument track, either one pitched sampler
 * sound or a kit of slices with a MIDI region that replays them. Audio regions and decoded files
 * are converted directly. A MIDI region has no samples yet, so it goes to the render callback with
 * a Then value describing the target, and finish_task takes that value plus the rendered takes
 * back into the same conversion functions. They all work on the Session's project, and report
 * success or failure as text in its status.
 */
#include "convert/convert.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "arrange/warp_analysis.hpp"
#include "edit/decode.hpp"
#include "engine/offline.hpp"
#include "sound/import.hpp"
#include "stems/notes.hpp"
#include "base/text.hpp"

namespace convert {

namespace fs = std::filesystem;

namespace {

// A file name's stem: up to its last dot, unless nothing would be left.
std::string stem_of(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    // Without this check the last dot of ".." sits at position 1 and the stem would become ".".
    if (name == "..") return name;
    const auto dot = name.rfind('.');
    // "take.1.wav" gives "take.1", while ".wav" keeps its full name because its only dot is at
    // position 0.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::string safe(const std::string& name) { return text::file_safe(name); }

// Averages the channels into one, so 0.8 and 0.4 give 0.6. The first channel sets the length: a
// shorter channel counts as silence past its end, a longer one is cut. No channels give an empty
// result, which also keeps the division away from zero.
std::vector<float> mix(const Channels& channels) {
    if (channels.empty()) return {};
    std::vector<float> out(channels[0].size(), 0.0f);
    for (const auto& c : channels)
        for (std::size_t i = 0; i < out.size() && i < c.size(); ++i) out[i] += c[i];
    const float n = float(channels.size());
    for (float& v : out) v /= n;
    return out;
}

// Start frames of the slices, in strictly ascending order and at most `limit` of them. Frame 0
// always comes first, so sound before the first hit belongs to a slice too. Empty audio or a limit
// of 0 gives no points.
std::vector<std::int64_t> slice_points(const Channels& channels, std::uint32_t rate, std::size_t limit) {
    const auto m = mix(channels);
    if (m.empty() || limit == 0) return {};
    std::vector<std::int64_t> out{0};
    // Hits must be more than 30 ms after the last kept point, about 1440 frames at 48000 Hz. With
    // points kept at 0 and 5000, a hit at 6000 is dropped and one at 7000 is kept.
    const auto gap = std::int64_t(float(rate) * 0.03f);
    for (const auto& h : warp::hits(m.data(), m.size(), rate)) {
        if (out.size() >= limit) break;
        // This ends the walk instead of skipping one hit, so it relies on hits arriving in
        // ascending order.
        if (h.frame >= std::int64_t(m.size())) break;
        const std::int64_t at = std::max<std::int64_t>(h.frame, 0);
        if (at > out.back() + gap) out.push_back(at);
    }
    return out;
}

// Copies out the part of the source audio that the region shows, along with the region and its
// track's position. Gives nullopt for an unknown id, a MIDI region or a region whose audio can't
// be had.
std::optional<RegionAudio> clip_audio(const model::Project& p, std::uint64_t clip) {
    for (std::size_t t = 0; t < p.tracks.size(); ++t)
        for (const auto& c : p.tracks[t].clips) {
            if (c.id != clip) continue;
            if (c.is_midi()) return std::nullopt;
            const model::AudioRef a = p.clip_audio(c);
            if (!a) return std::nullopt;
            const auto frames = std::int64_t(a->frames());
            // Both ends are clamped to the source: offset 100 and length 500 on 400 frames of
            // audio reads frames 100 to 400. A region wholly outside the source gives an empty
            // range, not a failure.
            const auto from = std::clamp<std::int64_t>(c.offset, 0, frames);
            const auto to = std::clamp<std::int64_t>(c.offset + c.len, 0, frames);
            RegionAudio out{c, {}, t};
            // The max keeps the end from falling before the start, even with a negative length.
            out.channels = a->lists(std::size_t(from), std::size_t(std::max(to, from)));
            return out;
        }
    return std::nullopt;
}

// Success holds the channels and the file's stem as a pair, failure holds the error text as a
// plain string. Callers tell them apart by asking for the string first.
std::variant<std::pair<Channels, std::string>, std::string> file_audio(const std::string& path, std::uint32_t rate) {
    auto d = import::decode(path, rate, app::kAudioFileCap);
    if (!d.ok()) return std::move(d.error);
    return std::pair{std::move(d.channels), stem_of(path)};
}

// Adds the track at the end, then moves it to just under `index` if asked. Returns its final
// position and its id; the position holds only until tracks are next added or moved, so selections
// use the id. Adding can also move the track list in memory, so references to tracks taken earlier
// must not be used afterwards.
std::pair<std::size_t, std::uint64_t> new_track_below(model::Project& p, instrument::Instrument inst, bool below,
                                                      std::size_t index, const std::string& name,
                                                      std::optional<model::Colour> colour) {
    const std::uint64_t id = p.add_instrument_track(std::move(inst));
    std::size_t at = p.tracks.size() - 1;
    // With four tracks and index 1, the new track starts at position 4 and ends at 2. An index
    // beyond the list leaves it at the end.
    if (below && index + 1 < p.tracks.size()) {
        model::Track t = std::move(p.tracks.back());
        p.tracks.pop_back();
        p.tracks.insert(p.tracks.begin() + std::ptrdiff_t(index + 1), std::move(t));
        at = index + 1;
    }
    p.tracks[at].name = name;
    if (colour) p.tracks[at].color = *colour;
    return {at, id};
}

// Only source, root and tune vary between calls; the rest is one fixed starting sound that spans
// the full 0 to 1 range with looping off. A field not set here keeps the default from
// SamplerParams.
sampler::SamplerParams plyra_params(std::uint64_t source, std::uint8_t root, float tune) {
    sampler::SamplerParams sp;
    sp.source = source;
    sp.root = root;
    sp.tune = tune;
    sp.start = 0.0f;
    sp.end = 1.0f;
    sp.loop_on = false;
    sp.loop_start = 0.4f;
    sp.loop_end = 0.9f;
    sp.xfade = 0.1f;
    sp.aenv = {0.002f, 0.3f, 1.0f, 0.25f};
    sp.fenv = {0.002f, 0.3f, 0.5f, 0.3f};
    sp.cutoff = 20000.0f;
    sp.vel_amp = 0.7f;
    sp.lfo = sampler::SampLfo{};
    sp.mode = synth::FilterMode::Lp12;
    sp.quality = 1;
    sp.patch.clear();
    return sp;
}

// Trims the audio to its best note, writes it as a wav, then builds the track around that file.
// Each early return comes before the first change to the project, so a failure alters only the
// status.
void audio_to_plyra(app::Session& s, Channels channels, const std::string& name, bool below, std::size_t index,
                    std::optional<model::Colour> colour) {
    model::Project& p = s.project;
    const std::uint32_t rate = p.sample_rate;
    const auto m = mix(channels);
    const auto total = m.size();
    // The limit is 50 ms, so 2400 frames at 48000 Hz are the fewest accepted.
    if (float(total) < float(rate) * 0.05f) {
        s.status = "Too short for Plyra";
        return;
    }
    const auto note = stems::best_note(m, rate);
    // Used when no note is found: the sound from its beginning, at most 20 seconds, on root 60,
    // which the status calls C3.
    std::size_t from = 0, to = std::min<std::size_t>(total, std::size_t(float(rate) * 20.0f));
    std::uint8_t root = 60;
    float tune = 0, cents = 0;
    if (note) {
        from = std::size_t(note->start);
        to = std::min<std::size_t>(std::size_t(note->start + note->len), total);
        root = note->key;
        cents = note->cents;
        // Tuning runs opposite to the measured offset to cancel it, in hundredths: 25 cents gives
        // a tune of -0.25.
        tune = cents / -100.0f;
    }
    const auto fade = std::size_t(float(rate) * 0.005f);
    for (auto& c : channels) {
        // The range was worked out on the mix, as long as the first channel, so it is clamped
        // again for each channel. Keeping lo at or below hi makes a short channel come out empty
        // instead of reading past its end.
        const std::size_t hi = std::min(to, c.size()), lo = std::min(from, hi);
        c = std::vector<float>(c.begin() + std::ptrdiff_t(lo), c.begin() + std::ptrdiff_t(hi));
        // Fades out the cut end to avoid a click. At 48000 Hz the fade is 240 frames: the last
        // sample is multiplied by 0, the one before by 1/240. Capping at half the channel keeps
        // the index in range, and an empty channel is skipped.
        const std::size_t n = std::min(fade, c.size() / 2);
        for (std::size_t j = 0; j < n; ++j) c[c.size() - 1 - j] *= float(j) / float(fade);
    }
    const std::string label = text::trim(name).empty() ? "Sound" : text::trim(name);
    std::error_code ec;
    fs::create_directories(s.recordings, ec);  // the write below reports what went wrong
    const std::string path = (fs::path(s.recordings) / (safe(label) + " " + midi::note_name(root) + ".wav")).string();
    const std::string error = app::write_wav_float(path, channels, rate);
    if (!error.empty()) {
        s.status = "Could not write " + path + ": " + error;
        return;
    }
    // Must follow the write, because the channels are moved into the project's source here and are
    // gone afterwards.
    const auto src = p.add_source(path, std::make_shared<const model::Audio>(
                                            model::Audio::make(fs::path(path).stem().string(), std::move(channels))));
    const auto sp = plyra_params(src, root, tune);
    const auto [at, id] = new_track_below(p, instrument::Instrument::of(sp), below, index,
                                          label + " \u00B7 Plyra", colour);
    (void)at;
    s.sel_track = id;
    s.editor_track = id;
    s.commit();
    if (note) {
        // Rounded for display only; 12.6 reads "+13", and a negative number brings its own minus
        // sign.
        const long c = std::lround(cents);
        s.status = label + " on a new Plyra, root " + midi::note_name(root) + " (" + (c >= 0 ? "+" : "") +
                   std::to_string(c) + " cents)";
    } else {
        s.status = label + " on a new Plyra: no clear pitch was found, so it plays on C3";
    }
}

namespace {

// A region of the arrangement on its way to an instrument: a MIDI region is
// handed to `render` (track id, start, end, and `then` made of the region's
// name, the track's position and the region); an audio region's visible
// audio goes to `to` with the same. `to_plain` first looks at the region and
// may take it over.
void convert_region(app::Session& s, std::uint64_t clip, const Render& render,
                    const std::function<bool(const model::Clip&)>& to_plain,
                    const std::function<Then(const std::string&, std::size_t, const model::Clip&,
                                             const model::Track&)>& then,
                    const std::function<void(Channels, const std::string&, std::size_t, const model::Clip&,
                                             const model::Track&)>& to) {
    const model::Project& p = s.project;
    for (std::size_t t = 0; t < p.tracks.size(); ++t)
        for (const auto& c : p.tracks[t].clips) {
            // If no region has this id, the loops run out and nothing changes, the status
            // included.
            if (c.id != clip) continue;
            // Return straight away once the region is taken over: that callback may change the
            // project, and `c` and both loops still refer into it.
            if (to_plain && to_plain(c)) return;
            const auto& track = p.tracks[t];
            const std::string name = text::trim(c.name).empty() ? track.name : text::trim(c.name);
            if (c.is_midi()) {
                if (render) render(track.id, c.start, c.start + c.len, then(name, t, c, track));
                else s.status = "This region has no audio to convert";
                return;
            }
            auto a = clip_audio(p, clip);
            if (!a) {
                s.status = "The region's audio is missing";
                return;
            }
            // Copied because `to` adds a track, which can move the tracks and their regions in
            // memory. `owner` stays a reference, so `to` has to read what it needs from it before
            // changing the project.
            const model::Clip region = c;
            const model::Track& owner = track;
            to(std::move(a->channels), name, t, region, owner);
            return;
        }
}

}  // namespace

void clip_to_plyra(app::Session& s, std::uint64_t clip, const Render& render) {
    convert_region(s, clip, render, {},
                   [](const std::string& name, std::size_t t, const model::Clip&, const model::Track& track) -> Then {
                       // Holds what finish_task needs to call audio_to_plyra once the rendered
                       // audio is there.
                       return Sampler{name, t, true, track.color};
                   },
                   [&](Channels ch, const std::string& name, std::size_t t, const model::Clip&, const model::Track& track) {
                       audio_to_plyra(s, std::move(ch), name, true, t, track.color);
                   });
}

void file_to_plyra(app::Session& s, const std::string& path) {
    auto got = file_audio(path, s.project.sample_rate);
    if (auto* error = std::get_if<std::string>(&got)) {
        s.status = *error;
        return;
    }
    auto& [channels, name] = std::get<0>(got);
    std::optional<std::size_t> index;
    if (s.sel_track)
        for (std::size_t i = 0; i < s.project.tracks.size(); ++i)
            if (s.project.tracks[i].id == *s.sel_track) index = i;
    // A file goes under the selected track. With no selection, or an id no longer in the project,
    // `below` is false, the 0 is ignored and the track stays at the end.
    audio_to_plyra(s, std::move(channels), name, index.has_value(), index.value_or(0), std::nullopt);
}

// Cuts the audio at its hits, gives each slice its own key in a kit, and writes a MIDI region that
// plays the keys at the slices' original times, so the new track follows the loop's rhythm.
void audio_to_padmora(app::Session& s, Channels channels, const std::string& name, const Placement& placement) {
    model::Project& p = s.project;
    const std::uint32_t rate = p.sample_rate;
    const std::size_t total = channels.empty() ? 0 : channels[0].size();
    if (float(total) < float(rate) * 0.05f) {
        s.status = "Too short to slice";
        return;
    }
    // Slices take keys upward from 36, so 92 of them end at 127, the highest MIDI note. A larger
    // limit would run past the key range.
    const auto points = slice_points(channels, rate, 92);
    const std::string label = text::trim(name).empty() ? "Loop" : text::trim(name);
    const fs::path folder = fs::path(s.recordings) / ("Slices - " + safe(label));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        s.status = "Could not make " + folder.string() + ": " + ec.message();
        return;
    }
    // Sources are added as slices are written; a failed write leaves the
    // project as it was (the files written so far stay on disk).
    model::Project before = p;
    sampler::KitParams kit = sampler::KitParams::defaults();
    std::vector<midi::Note> notes;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const auto from = std::size_t(points[k]);
        // A slice lasts until the next point, the last one until the end. Points 0 and 24000 in
        // 48000 frames give key 36 at 0 and key 37 at 24000, both 24000 frames long.
        const auto next = k + 1 < points.size() ? std::size_t(points[k + 1]) : total;
        const auto to = std::min(next, total);
        Channels part;
        for (const auto& c : channels)
            part.emplace_back(c.begin() + std::ptrdiff_t(std::min(from, c.size())),
                              c.begin() + std::ptrdiff_t(std::min(std::max(to, from), c.size())));
        const std::string error = app::place_slice(p, kit, folder.string(), k, std::move(part), rate);
        if (!error.empty()) {
            p = std::move(before);
            s.status = error;
            return;
        }
        notes.push_back({std::uint8_t(36 + k), 100, std::int64_t(from),
                         std::max<std::int64_t>(1, std::int64_t(next) - std::int64_t(from))});
    }
    const auto [at, id] = new_track_below(p, instrument::Instrument::of(std::move(kit)), placement.below,
                                          placement.index, label + " \u00B7 Slices", placement.colour);
    model::Clip m;
    m.id = p.take_id();
    m.name = label + " slices";
    m.start = placement.at;
    m.len = std::int64_t(total);
    m.notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
    const auto region = m.id;
    p.tracks[at].insert(std::move(m), p.next_id);
    // Silences the source region so it doesn't sound together with its slices. This waits until
    // the new region is in place, so a failed conversion never mutes anything.
    if (placement.mute)
        for (auto& t : p.tracks)
            for (auto& c : t.clips)
                if (c.id == *placement.mute) c.muted = true;
    s.sel_clips = {region};
    s.sel_track = id;
    s.editor_track = id;
    s.commit();
    const std::size_t n = points.size();
    s.status = std::to_string(n) + " slice" + (n == 1 ? "" : "s") + " on a new Padmora from C1" +
               (placement.mute ? "; the original region is muted" : "");
}

void clip_to_padmora(app::Session& s, std::uint64_t clip, const Render& render) {
    // A region that follows the song tempo is cut at its own slices.
    const auto warped = [&](const model::Clip& c) {
        // Returning false hands the region back to convert_region for the ordinary path.
        if (!c.warp) return false;
        s.slices_to_padmora(clip);
        return true;
    };
    convert_region(s, clip, render, warped,
                   [clip](const std::string& name, std::size_t t, const model::Clip& c, const model::Track& track) -> Then {
                       return Kit{name, Placement{true, t, clip, c.start, track.color}};
                   },
                   [&](Channels ch, const std::string& name, std::size_t t, const model::Clip& c, const model::Track& track) {
                       audio_to_padmora(s, std::move(ch), name, Placement{true, t, clip, c.start, track.color});
                   });
}

void file_to_padmora(app::Session& s, const std::string& path, std::int64_t at) {
    auto got = file_audio(path, s.project.sample_rate);
    if (auto* error = std::get_if<std::string>(&got)) {
        s.status = *error;
        return;
    }
    auto& [channels, name] = std::get<0>(got);
    // Only position and time are filled in: a file has no region to mute and no track colour to
    // pass on.
    Placement place;
    place.at = at;
    if (s.sel_track)
        for (std::size_t i = 0; i < s.project.tracks.size(); ++i)
            if (s.project.tracks[i].id == *s.sel_track) {
                place.below = true;
                place.index = i;
            }
    audio_to_padmora(s, std::move(channels), name, place);
}

void finish_task(app::Session& s, Then then, std::vector<Take> takes, const Folders& folders) {
    if (takes.empty()) {
        s.status = "Nothing was rendered";
        return;
    }
    // Moves the first take's left and right channels out, so it can run only once and needs at
    // least two channels. It is a lambda because the last branch passes on the takes whole and
    // must find them untouched.
    auto channels = [&] {
        auto& ch = takes.front().channels;
        return Channels{std::move(ch[0]), std::move(ch[1])};
    };
    if (auto* kit = std::get_if<Kit>(&then)) {
        audio_to_padmora(s, channels(), kit->name, kit->place);
    } else if (auto* sampler = std::get_if<Sampler>(&then)) {
        audio_to_plyra(s, channels(), sampler->name, sampler->below, sampler->index, sampler->colour);
    } else {
        const Built b = finish(s.project, std::get<Sample>(then), std::move(takes), folders);
        s.status = b.status;
        // Without a new track the selection stays as it was and nothing is committed; only the
        // status tells what happened.
        if (b.track) {
            s.sel_track = *b.track;
            s.editor_track = *b.track;
            s.commit();
        }
    }
}

}  // namespace convert
