/*
 * Drives the session through fixed edits for start-up scenes. Clip edits work on the session's
 * selection, so the application's selection is copied in before an edit and copied back after it.
 * The self-test follows one clip by its id and prints its state after each step.
 */
#include "app/scripted_scenes.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "base/tempo.hpp"

namespace app {

namespace {

const model::Clip* first_audio_clip(const App& a) {
    if (a.project.tracks.empty()) return nullptr;
    for (const model::Clip& c : a.project.tracks.front().clips)
        if (!c.is_midi()) return &c;
    return nullptr;
}

const model::Clip* clip_by_id(const App& a, std::uint64_t id) {
    for (const model::Track& t : a.project.tracks)
        for (const model::Clip& c : t.clips)
            if (c.id == id) return &c;
    return nullptr;
}

// A number as the shortest text that reads back the same, with ".0" when it
// would otherwise look whole.
std::string shortest(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    // Besides the dot, the letters catch exponents, "inf" and "nan", which must not gain a suffix:
    // 120 becomes "120.0", while 1e+30 stays as it is.
    if (s.find_first_of(".eEni") == std::string::npos) s += ".0";
    return s;
}

std::string two_decimals(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

}  // namespace

void tempo_scene(App& a, std::string_view value) {
    a.show_tempo_track = true;
    // The clips are stretched before the tempo map is replaced below, so that the new map acts on
    // clips already stretched.
    if (value == "stretch" && !a.project.tracks.empty()) {
        a.selected_clips.clear();
        for (const model::Clip& c : a.project.tracks.front().clips)
            if (!c.is_midi()) a.selected_clips.push_back(c.id);
        a.selection_to_session();
        a.session.set_stretch_selected(true);
        a.selection_from_session();
    }
    const bool curve = value == "curve";
    if (curve) a.settings.tempo_h = 130;
    a.session.set_tempo_map({tempo::TempoPoint{16, 96, false, 0}, tempo::TempoPoint{32, 132, true, std::uint8_t(curve ? 3 : 0)}});
}

std::string slice_line(const App& a, const model::Clip& c, std::string_view label) {
    const std::string warp = c.warp ? two_decimals(c.warp->bpm) + "->" + two_decimals(c.warp->tempo) : "-";
    const std::string stretch = c.stretch ? "Some(" + shortest(*c.stretch) + ")" : "None";
    return "SLICETEST " + std::string(label) + ": start " + std::to_string(c.start) + " len " + std::to_string(c.len) +
           " warp " + warp + " stretch " + stretch + " sliced " + (c.sliced ? "true" : "false") + " | " + a.status;
}

void slice_test(App& a, std::ostream& out) {
    const model::Clip* first = first_audio_clip(a);
    if (!first) return;
    // The id is kept instead of the pointer, because edits may move or replace the clips that the
    // pointer refers to.
    const std::uint64_t id = first->id;
    const auto print = [&](std::string_view label) {
        // The clip is looked up afresh for every line; if an edit removed it, the line is left
        // out.
        if (const model::Clip* c = clip_by_id(a, id)) out << slice_line(a, *c, label) << '\n';
    };
    const auto on_selection = [&](auto&& edit) {
        a.selection_to_session();
        edit(a.session);
        a.selection_from_session();
    };
    a.selected_clips = {id};
    on_selection([](Session& s) { s.set_warp_selected(true); });
    print("sliced");
    on_selection([](Session& s) { s.set_stretch_selected(true); });
    print("stretched");
    a.session.set_tempo_live(150);
    a.session.end_tempo_change();
    print("tempo 150");
    // Taken just before the edit, so the difference printed below counts the undo steps that this
    // edit alone added.
    const std::size_t steps = a.session.history.undo_list().size();
    on_selection([](Session& s) { s.set_stretch_selected(false); });
    print("stretch off");
    out << "SLICETEST undo steps for stretch off: " << a.session.history.undo_list().size() - steps << '\n';
    // Reverts the latest step, so if switching the stretch off made one step, the last line should
    // match the one for "tempo 150", apart from the status.
    a.session.undo();
    print("undo");
}

}  // namespace app
