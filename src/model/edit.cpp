/*
 * Works out clip edits as values and leaves the project untouched: the trims return a changed copy
 * of a clip, linked_clips returns ids, and join_plan returns a plan for the caller to carry out.
 * The recurring quantity is a clip's origin, start minus offset, which is the project frame where
 * frame 0 of its content falls. trimmed_end takes its upper limit from audio_end, and both trims
 * finish with clamp_fades because a new length can leave the old fades too long.
 */
#include "model/edit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/sat.hpp"
#include "base/tempo.hpp"

namespace edit {

namespace {

// The latest end of a clip when nothing limits it.
constexpr std::int64_t kNoLimit = (std::int64_t{1} << 61) - 1;

// The latest end the clip's audio allows.
std::int64_t audio_end(const model::Project& p, const model::Clip& clip) {
    if (clip.is_midi()) return kNoLimit;
    auto it = p.decoded_audio.find(clip.source);
    // Audio that is not decoded has no known length, so it sets no limit on the clip's end.
    if (it == p.decoded_audio.end() || !it->second) return kNoLimit;
    const double frames = static_cast<double>(it->second->frames());
    const std::int64_t origin = sat::sub(clip.start, clip.offset);

    if (clip.warp) {
        const warp::Warp& w = *clip.warp;
        // Moving the last slice moves the end of the audio with it: a last slice at 900 placed at
        // 1000 makes 1000 frames count as 1100 before the tempo ratio is applied.
        double shift = 0;
        if (w.slices && w.places && !w.slices->empty() && w.slices->size() == w.places->size())
            shift = static_cast<double>(sat::sub(w.places->back(), w.slices->back()));
        const double ratio = w.tempo > 0 ? w.bpm / w.tempo : 1.0;
        return sat::add(origin, std::max<std::int64_t>(1, tempo::round_frame(ratio * (frames + shift))));
    }
    if (clip.stretch) {
        // Frames in one beat of the recording: 48000 Hz at 120 gives 24000, so 96000 frames last 4
        // beats. The tempo map then turns those beats into project time, counted from the origin's
        // beat.
        const double frames_per_beat =
            static_cast<double>(p.sample_rate) * 60.0 / std::max(*clip.stretch, 1e-6);
        if (!(frames_per_beat > 0) || !std::isfinite(frames_per_beat)) return kNoLimit;
        const tempo::Map map{p.tempo_map, static_cast<double>(p.sample_rate), p.bpm};
        const double beats = frames / frames_per_beat;
        const double end = map.time_at(map.beat_at(static_cast<double>(origin)) + beats);
        return sat::add(origin, std::max<std::int64_t>(1, tempo::round_frame(end - static_cast<double>(origin))));
    }
    return sat::add(origin, static_cast<std::int64_t>(frames));
}

bool inside(std::int64_t at, const model::Clip& c) { return at >= c.start && at < c.end(); }

}  // namespace

model::Clip trimmed_start(const model::Project&, const model::Clip& clip, std::int64_t start) {
    model::Clip c = clip;
    // A clip at 1000 with offset 200 can open back to 800, where its content begins; with offset
    // 1500 that would be -500, so frame 0 is the limit.
    const std::int64_t lo = std::max<std::int64_t>(sat::sub(clip.start, clip.offset), 0);
    const std::int64_t hi = std::max(sat::sub(clip.end(), kMinClipLen), lo);
    const std::int64_t s = start < lo ? lo : std::min(start, hi);
    // Negative when the clip grows to the left. Moving the start from 1000 to 900 gives -100: the
    // offset drops by 100 and the length gains 100, so the content and the end stay in place.
    const std::int64_t d = sat::sub(s, clip.start);
    c.start = s;
    c.offset = sat::add(c.offset, d);
    c.len = sat::sub(c.len, d);
    c.clamp_fades();
    return c;
}

model::Clip trimmed_end(const model::Project& project, const model::Clip& clip, std::int64_t end) {
    model::Clip c = clip;
    const std::int64_t least = sat::add(clip.start, kMinClipLen);
    // The audio may end before the minimum length is reached. The minimum wins, which also keeps
    // the bounds in the order std::clamp requires.
    const std::int64_t most = std::max(audio_end(project, clip), least);
    c.len = sat::sub(std::clamp(end, least, most), clip.start);
    c.clamp_fades();
    return c;
}

std::vector<std::uint64_t> linked_clips(const model::Project& project, std::size_t own_track,
                                        const model::Clip& clip, const std::vector<std::size_t>& tracks) {
    std::vector<std::uint64_t> ids;
    for (std::size_t k : tracks) {
        if (k == own_track || k >= project.tracks.size()) continue;
        for (const auto& x : project.tracks[k].clips) {
            // Zero or negative when the clips do not meet. With lengths 100 and 300, an overlap of
            // 50 counts as linked and 49 does not.
            const std::int64_t overlap = sat::sub(std::min(x.end(), clip.end()), std::max(x.start, clip.start));
            // overlap >= half the shorter length, without doubling past the range
            if (overlap > 0 && sat::sub(std::min(x.len, clip.len), overlap) <= overlap) ids.push_back(x.id);
        }
    }
    return ids;
}

JoinPlan join_plan(const std::vector<model::Clip>& clips, std::uint64_t new_id) {
    JoinPlan plan;
    if (clips.size() < 2) return plan;

    std::int64_t lo = clips.front().start, hi = clips.front().end();
    std::size_t midi = 0;
    for (const auto& c : clips) {
        lo = std::min(lo, c.start);
        hi = std::max(hi, c.end());
        if (c.is_midi()) ++midi;
    }
    const model::Clip& first = clips.front();

    if (midi == clips.size()) {
        std::vector<midi::Note> notes;
        std::vector<model::CcPt> cc;
        for (const auto& c : clips) {
            const std::int64_t origin = sat::sub(c.start, c.offset);
            for (const auto& n : *c.notes) {
                const std::int64_t at = sat::add(origin, n.start);
                // A note is kept only when it starts inside its clip's window; one that starts
                // inside but rings past the end is cut there.
                if (!inside(at, c)) continue;
                const std::int64_t stop = std::min(sat::add(at, n.len), c.end());
                notes.push_back({n.pitch, n.vel, sat::sub(at, lo), sat::sub(stop, at)});
            }
            for (const auto& p : c.cc) {
                const std::int64_t at = sat::add(origin, p.t);
                if (inside(at, c)) cc.push_back({sat::sub(at, lo), p.ctl, p.v});
            }
        }
        midi::sort_notes(notes);
        // Points at the same time keep the order they were gathered in, so the later clip's value
        // still comes last.
        std::stable_sort(cc.begin(), cc.end(), [](const model::CcPt& a, const model::CcPt& b) { return a.t < b.t; });

        plan.kind = JoinPlan::Kind::Midi;
        plan.clip = first;
        plan.clip.id = new_id;
        plan.clip.start = lo;
        plan.clip.offset = 0;
        plan.clip.len = sat::sub(hi, lo);
        plan.clip.fade_in = 0;
        plan.clip.fade_out = 0;
        plan.clip.muted = false;
        plan.clip.notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
        plan.clip.cc = std::move(cc);
        plan.start = lo;
        plan.len = sat::sub(hi, lo);
        return plan;
    }
    if (midi > 0) return plan;

    // Audio: one window onto one recording when the clips are seamless parts of it.
    const std::int64_t origin = sat::sub(first.start, first.offset);
    bool seamless = true;
    for (std::size_t i = 0; i < clips.size() && seamless; ++i) {
        const model::Clip& c = clips[i];
        // Equal origins mean that a frame of the recording falls on the same project frame in both
        // clips. A gap before a clip fails the test, so the result depends on the order of the
        // list.
        seamless = c.takes.empty() && c.source == first.source && sat::sub(c.start, c.offset) == origin &&
                   std::fabs(c.gain_db - first.gain_db) <= 1e-4f && !c.muted &&
                   (i == 0 || c.start <= clips[i - 1].end());
    }
    plan.start = lo;
    plan.len = sat::sub(hi, lo);
    if (!seamless) {
        plan.kind = JoinPlan::Kind::Render;
        return plan;
    }
    // The joined clip fades out as the clip that ends latest does; on a tie the one later in the
    // list supplies the fade.
    const model::Clip* last = &first;
    for (const auto& c : clips)
        if (c.end() >= last->end()) last = &c;
    plan.kind = JoinPlan::Kind::Audio;
    plan.clip = first;
    plan.clip.id = new_id;
    plan.clip.start = lo;
    plan.clip.offset = sat::sub(lo, origin);
    plan.clip.len = sat::sub(hi, lo);
    plan.clip.fade_out = last->fade_out;
    plan.clip.clamp_fades();
    return plan;
}

}  // namespace edit
