// The large project the file and editing benchmarks share.
#pragma once

#include <memory>
#include <string>

#include "model/model.hpp"

namespace {

// 200 tracks, 2,000 clips (1,000 of them MIDI with 50 notes each: 50,000
// notes), automation lanes with points on every track.
const model::Project& big_project() {
    // Built once, on the first call, and handed out by const reference, so later calls cost
    // nothing and no benchmark can alter it for the next; the anonymous namespace gives each
    // source file that includes this its own copy.
    static const model::Project p = [] {
        model::Project p = model::Project::empty(48000);
        for (int b = 0; b < 8; ++b) p.add_bus();
        for (int t = 0; t < 200; ++t) {
            p.add_track();
            auto& tr = p.tracks.back();
            tr.ch.volume_db = -0.1f * static_cast<float>(t);
            // Runs from -0.5 up to 0.49 and repeats after 100 tracks: tracks 0 and 100 both get
            // -0.5.
            tr.ch.pan = 0.01f * static_cast<float>(t % 100) - 0.5f;
            // Needs the buses added above; each of the first eight takes the send of 25 tracks.
            tr.ch.sends.push_back({p.buses[t % 8].id, -6.5f, false, true, std::nullopt});
            for (int c = 0; c < 10; ++c) {
                model::Clip clip;
                clip.id = p.take_id();
                clip.name = "Clip " + std::to_string(c);
                // Clips on a track never overlap: clip 0 ends at 90000, clip 1 starts at 96000.
                clip.start = 96000LL * c;
                clip.len = 90000;
                clip.gain_db = -0.37f * static_cast<float>(c);
                clip.fade_in = 123;
                clip.fade_out = 456;
                clip.env = {{0, -3.1f}, {45000, 0.7f}};
                if (t % 2 == 0) {
                    auto notes = std::make_shared<std::vector<midi::Note>>();
                    // All notes stay inside the clip: the last starts at 88200 and ends at 89100,
                    // with pitch 37 (49 wraps to 1) and velocity 89.
                    for (int n = 0; n < 50; ++n)
                        notes->push_back({static_cast<std::uint8_t>(36 + n % 48), static_cast<std::uint8_t>(40 + n),
                                          1800LL * n, 900});
                    clip.notes = std::move(notes);
                } else {
                    clip.source = 1;
                }
                tr.clips.push_back(std::move(clip));
            }
            automation::Lane lane;
            lane.id = p.take_id();
            // The last point lies at 472500, about half-way through the track's clips, with value
            // 0.819.
            for (int i = 0; i < 64; ++i) {
                automation::Point pt;
                pt.t = 7500LL * i;
                pt.v = 0.013f * static_cast<float>(i);
                lane.points.push_back(pt);
            }
            tr.auto_.push_back(std::move(lane));
        }
        return p;
    }();
    return p;
}

}  // namespace
