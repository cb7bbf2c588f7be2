/*
 * Stores the quick-sound genre and turns quick sounds into patches with an instrument track behind
 * them. keep_quick leaves the old patch alone and builds a second track and patch from it, while
 * land_quick reuses the role's patch and track as far as they still exist. Both finish by
 * selecting the patch and then committing once, so one undo takes back the whole edit.
 */
#include "edit/quick_cmd.hpp"

#include <algorithm>
#include <string>

#include "edit/live_cmd.hpp"

namespace live {

// Starts at the second entry because the first, "Everything", is stored as empty text. The match
// is exact, so "trap" is no genre.
bool is_genre(std::string_view g) {
    return std::any_of(GENRE_CHOICES.begin() + 1, GENRE_CHOICES.end(), [&](const char* x) { return g == x; });
}

std::string shown_genre(const std::string& stored) { return stored.empty() ? std::string(EVERYTHING) : stored; }

void set_quick_genre(app::Session& s, std::string_view g) {
    s.project.live.genre = is_genre(g) ? std::string(g) : std::string();
    s.replan = true;
}


std::optional<std::uint64_t> keep_quick(app::Session& s, std::uint64_t source) {
    LiveSet& ls = s.project.live;
    const LivePatch* old = patch(ls, source);
    if (!old || old->layers.empty()) return std::nullopt;
    // The layer, and below it the colour and level, are copied out now: adding a track can move
    // the project's tracks in memory and leave `from` pointing nowhere.
    const Layer first = old->layers.front();
    const model::Track* from = s.project.track(first.track);
    if (!from || !from->instrument) return std::nullopt;
    const model::Colour colour = from->color;
    const float volume = from->ch.volume_db;
    const std::uint64_t track = s.project.add_instrument_track(*from->instrument);

    // the sound's name: the part after the first " · ", up to the next
    const std::string sep = " \u00B7 ";
    // "Bass · Deep Sub" and "Bass · Deep Sub · 2" both give "Deep Sub"; a name without the
    // separator is kept whole.
    std::string name = old->name;
    if (const auto at = name.find(sep); at != std::string::npos) {
        name = name.substr(at + sep.size());
        if (const auto end = name.find(sep); end != std::string::npos) name.resize(end);
    }
    if (model::Track* t = s.project.track(track)) {
        t->name = name;
        t->color = colour;
        t->ch.volume_db = volume;
    }
    LivePatch made;
    made.id = s.project.take_id();
    made.name = name;
    // The layer is copied with all its settings; only its track is then pointed at the new one.
    made.layers = {first};
    made.layers.front().track = track;
    made.note = old->note;
    made.color = old->color;
    // Kept aside because `made` is moved into the list next, which may also move the patches and
    // end the use of `old`.
    const std::uint64_t id = made.id;
    ls.patches.push_back(std::move(made));
    if (ls.setlist)
        for (auto& l : ls.setlists)
            if (l.id == *ls.setlist) {
                l.patches.push_back(id);
                break;
            }
    select(s, id);
    s.commit();
    return id;
}

std::uint64_t land_quick(app::Session& s, QuickSound q) {
    model::Project& p = s.project;
    LiveSet& ls = p.live;
    auto find = [&](std::uint64_t id) -> LivePatch* {
        for (auto& x : ls.patches)
            if (x.id == id) return &x;
        return nullptr;
    };
    LivePatch* own = q.patch ? find(*q.patch) : nullptr;
    // An id whose patch is gone is dropped, so the code below makes a new patch.
    if (!own) q.patch.reset();
    std::optional<std::uint64_t> track;
    if (own && !own->layers.empty() && p.track(own->layers.front().track)) track = own->layers.front().track;
    if (!track) {
        track = p.add_instrument_track(q.inst);
        p.track(*track)->color = q.colour;
    }
    model::Track* t = p.track(*track);
    t->name = std::move(q.track_name);
    // Serves a reused track as well as a new one, so `inst` must not be moved from before this
    // point.
    t->instrument = std::move(q.inst);
    if (!q.patch) {
        LivePatch made;
        made.id = p.take_id();
        made.color = t->color;
        made.dice = q.role;
        q.patch = made.id;
        ls.patches.push_back(std::move(made));
    }
    // Found again by id, since adding a patch may have moved the others and `own` may be null.
    LivePatch* patch = find(*q.patch);
    patch->name = std::move(q.name);
    patch->note = std::move(q.note);
    patch->layers = {Layer{*track}};
    ls.current.reset();
    select(s, *q.patch);
    s.commit();
    return *track;
}

}  // namespace live
