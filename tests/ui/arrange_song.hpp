// The small song the arrangement's gesture tests start from: two audio
// tracks at 120 BPM and 48 kHz, a 2-second clip "Take" from 1 s on the
// first, shown at 100 points a second from the song's start.
//
// Test thread only.
#pragma once

#include <cstdint>
#include <utility>

#include "app/app.hpp"

namespace arrange_song {

// Sets the song up and commits it; the clip's id.
inline std::uint64_t two_tracks(app::App& a) {
    a.project.add_track();
    a.project.add_track();
    a.project.sample_rate = 48000;
    a.project.bpm = 120;
    model::Clip c;
    c.id = a.project.take_id();
    c.name = "Take";
    c.start = 48000;
    c.len = 96000;
    const std::uint64_t id = c.id;
    a.project.tracks[0].insert(std::move(c), a.project.next_id);
    a.zoom = 100;
    a.scroll = 0;
    a.commit();
    return id;
}

}  // namespace arrange_song
