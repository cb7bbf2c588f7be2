// Sessions with small projects, and the round trip every command must make
// through the undo history.
// Thread rule: test thread only.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit/session.hpp"

namespace edfix {

inline model::Clip audio_clip(model::Project& p, std::int64_t start, std::int64_t len, std::uint64_t source = 0) {
    model::Clip c;
    c.id = p.take_id();
    c.name = "Clip " + std::to_string(c.id);
    c.source = source;
    c.start = start;
    c.len = len;
    return c;
}

inline model::Clip midi_clip(model::Project& p, std::int64_t start, std::int64_t len, std::vector<midi::Note> notes) {
    model::Clip c = audio_clip(p, start, len);
    c.notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
    return c;
}

// A session over an empty 48 kHz project at 120 BPM with `tracks` audio tracks.
inline app::Session session(std::size_t tracks = 3) {
    model::Project p = model::Project::empty(48000);
    for (std::size_t i = 0; i < tracks; ++i) p.add_track();
    return app::Session(std::move(p));
}

inline std::uint64_t add(app::Session& s, std::size_t track, model::Clip c) {
    const auto id = c.id;
    s.project.tracks[track].insert(std::move(c), s.project.next_id);
    return id;
}

// Runs the command, expects one undo step, then checks that undo brings the
// fingerprint back to its value before and redo to its value after.
inline void round_trip(app::Session& s, const std::function<void()>& command) {
    // The state the command starts from is what undo must bring back.
    s.commit();
    const auto before = app::fingerprint(s.project);
    const auto steps = s.history.undo_list().size();
    command();
    const auto after = app::fingerprint(s.project);
    ASSERT_NE(before, after) << "the command changed nothing";
    ASSERT_EQ(s.history.undo_list().size(), steps + 1) << "the command recorded no single step";
    // Undo and redo rewrite the status line and prune the selection; the
    // command's own are put back for the caller to check.
    const std::string status = s.status;
    const auto selected = s.sel_clips;
    s.undo();
    EXPECT_EQ(app::fingerprint(s.project), before);
    s.redo();
    EXPECT_EQ(app::fingerprint(s.project), after);
    s.status = status;
    s.sel_clips = selected;
}

inline std::vector<std::int64_t> starts(const model::Track& t) {
    std::vector<std::int64_t> out;
    for (const auto& c : t.clips) out.push_back(c.start);
    return out;
}

}  // namespace edfix
