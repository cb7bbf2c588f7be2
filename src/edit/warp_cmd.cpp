// The audio editor's edits of a warped clip: a changed warp record, a new
// loop tempo, and the cuts found again.
#include <algorithm>
#include <cmath>

#include "edit/decode.hpp"
#include "edit/session.hpp"

namespace app {

namespace warped {

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int64_t rnd(double v) { return std::llround(v); }

// The pointer leads into the project's own lists, so it must not be kept across a change to tracks
// or clips.
model::Clip* find_clip(model::Project& p, std::uint64_t id) {
    for (auto& t : p.tracks)
        for (auto& c : t.clips)
            if (c.id == id) return &c;
    return nullptr;
}

// The loop's own tempo over the song tempo it is laid out for.
double ratio(const warp::Warp& w) { return w.tempo > 0 ? w.bpm / w.tempo : 1.0; }

// How far the last slice plays from its cut (0 without explicit places).
std::int64_t last_shift(const warp::Warp& w) {
    const std::size_t n = w.slice_count();
    if (n == 0 || !w.places || w.places->size() != n) return 0;
    return (*w.places)[n - 1] - (*w.slices)[n - 1];
}

// The frames of the clip's material on the timeline (at least 1).
std::int64_t material(const warp::Warp& w, std::int64_t source_len) {
    // A loop of 48000 frames with bpm 120 and tempo 60 has ratio 2 and fills 96000 frames; a last
    // slice moved 1000 frames later makes it 98000.
    return std::max<std::int64_t>(rnd(ratio(w) * double(source_len + last_shift(w))), 1);
}

// The fade-in takes its room first and the fade-out gets what is left: a length of 1000 with fades
// of 700 and 500 ends with 700 and 300.
void hold_fades(model::Clip& c) {
    c.fade_in = std::clamp<std::int64_t>(c.fade_in, 0, std::max<std::int64_t>(c.len, 0));
    c.fade_out = std::clamp<std::int64_t>(c.fade_out, 0, std::max<std::int64_t>(c.len - c.fade_in, 0));
}

}  // namespace warped

using warped::find_clip;
using warped::hold_fades;
using warped::material;
using warped::ratio;

void Session::store_warp_live(std::uint64_t id, const warp::Warp& w, std::int64_t source_len) {
    model::Clip* c = find_clip(project, id);
    if (!c) return;
    // The material left after the clip's offset. The clip is only ever shortened to it, never
    // stretched, and keeps at least one frame.
    const std::int64_t room = std::max<std::int64_t>(material(w, source_len) - c->offset, 1);
    c->len = std::min(c->len, room);
    c->warp = w;
    hold_fades(*c);
    replan = true;
    value_gesture_ = true;
}

void Session::retempo_warp_live(std::uint64_t id, std::int64_t source_len, double bpm) {
    model::Clip* c = find_clip(project, id);
    if (!c || !c->warp || !(bpm > 0) || !std::isfinite(bpm)) return;
    // The old ratio has to be read before bpm is overwritten, as k is the new ratio over the old.
    // From 120 to 90 BPM, k is 0.75 and a length of 48000 becomes 36000.
    const double r0 = ratio(*c->warp);
    c->warp->bpm = bpm;
    const double k = ratio(*c->warp) / r0;
    c->offset = warped::rnd(k * double(c->offset));
    const std::int64_t g = warped::rnd(k * double(c->len));
    const std::int64_t room = std::max<std::int64_t>(material(*c->warp, source_len) - c->offset, 1);
    c->len = g <= 0 ? 1 : std::min(g, room);
    c->fade_in = warped::rnd(k * double(c->fade_in));
    c->fade_out = warped::rnd(k * double(c->fade_out));
    // Must follow the new length, because each value was rounded on its own and the length may
    // have been cut to the room.
    hold_fades(*c);
    replan = true;
    value_gesture_ = true;
}

bool Session::detect_warp_again(std::uint64_t id) {
    model::Clip* c = find_clip(project, id);
    if (!c || !c->warp) return false;
    const auto it = project.decoded_audio.find(c->source);
    if (it == project.decoded_audio.end() || !it->second || it->second->lanes() == 0) {
        status = "The region's audio is not loaded yet";
        return false;
    }
    const model::Audio& d = *it->second;
    const std::vector<float> mono = app::mono(d);
    const auto found = warp::analyze(mono.data(), mono.size(), project.sample_rate, "", true);
    if (!found || found->cuts.empty()) {
        status = "No hits were found in the region";
        return false;
    }
    // The edit is made on a copy, which store_warp_live then puts in the clip, so length and fades
    // are fitted there too.
    warp::Warp w = *c->warp;
    w.slices = std::make_shared<const std::vector<std::int64_t>>(found->cuts);
    // The old places belonged to the old cuts, one for each slice, and mean nothing for the new
    // ones.
    w.places = nullptr;
    store_warp_live(id, w, std::int64_t(mono.size()));
    // Detection is a single step, so the gesture that store_warp_live opened is closed at once.
    end_value_gesture();
    return true;
}

}  // namespace app
