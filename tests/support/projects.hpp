// Small projects for tests: audio sources, clips placed on tracks, a track
// playing a sine, and MIDI clips of notes.
// Thread rule: test thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/midi.hpp"
#include "model/model.hpp"
#include "signal.hpp"

namespace projects {

// Registers audio (one list of samples per channel) as a source; its id.
inline std::uint64_t source(model::Project& p, std::vector<std::vector<float>> channels) {
    return p.add_source("", std::make_shared<const model::Audio>(model::Audio::make("t", std::move(channels))));
}

// Puts a clip of the whole source at `start` on the track; the clip as placed.
inline model::Clip& clip(model::Project& p, std::uint64_t track, std::uint64_t src, std::int64_t start) {
    model::Track* t = p.track(track);
    model::Clip c;
    c.source = src;
    c.start = start;
    c.len = static_cast<std::int64_t>(p.decoded_audio.at(src)->frames());
    c.id = p.take_id();
    t->insert(c, p.next_id);
    for (auto& x : t->clips)
        if (x.start == start) return x;
    return t->clips.back();
}

// A project at `rate` with one audio track playing `frames` frames of a sine
// from `start`, the same on each of `channels` channels.
inline model::Project tone(std::uint32_t rate, double hz, float amp, std::size_t frames, std::int64_t start = 0,
                           std::size_t channels = 1) {
    model::Project p = model::Project::empty(rate);
    const std::uint64_t track = p.add_track();
    const std::vector<float> s = sig::sine(hz, rate, frames, amp);
    clip(p, track, source(p, std::vector<std::vector<float>>(channels, s)), start);
    return p;
}

// Puts a MIDI clip of `len` frames at `start` holding the notes on the track.
inline model::Clip& notes(model::Project& p, std::uint64_t track, std::int64_t start, std::int64_t len,
                          std::vector<midi::Note> notes) {
    model::Track* t = p.track(track);
    model::Clip c;
    c.id = p.take_id();
    c.start = start;
    c.len = len;
    c.notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
    t->insert(c, p.next_id);
    for (auto& x : t->clips)
        if (x.start == start) return x;
    return t->clips.back();
}

}  // namespace projects
