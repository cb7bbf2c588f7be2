/*
 * Turns incoming MIDI messages into deliveries to tracks. The route list built from the project
 * decides which tracks take a note-on; the latch then remembers the played key and the note sent,
 * and later releases and expression are matched against that memory before the routes are
 * consulted. A release therefore carries the note that was sent, even if the transposition changed
 * in between. Changes to the memory are mirrored as +1 or -1 in a global count per track, read
 * elsewhere as a copy taken under a lock.
 */
#include "app/router.hpp"

#include <algorithm>

#include "model/model.hpp"

namespace live {

namespace {

std::mutex g_held_lock;
// Track id and count, in no particular order. A track has at most one entry and its count is at
// least 1, since entries that fall to zero are removed.
std::vector<std::pair<std::uint64_t, std::uint32_t>> g_held;

bool accepts(const Route& r, std::string_view port, const std::uint8_t* raw, std::size_t n) {
    if (r.port && *r.port != port) return false;
    if (r.channel == 0) return true;
    if (n == 0) return false;
    // The status byte's low nibble counts channels from 0, routes from 1: a route on channel 10
    // accepts 0x99, as 9 + 1 = 10.
    return r.channel == (raw[0] & 0x0F) + 1;
}

void add_unique(std::vector<std::uint64_t>& v, std::uint64_t t) {
    if (std::find(v.begin(), v.end(), t) == v.end()) v.push_back(t);
}

}  // namespace

void held(std::uint64_t track, std::int32_t delta) {
    std::lock_guard lock(g_held_lock);
    for (std::size_t i = 0; i < g_held.size(); ++i) {
        if (g_held[i].first != track) continue;
        const std::int32_t sum = static_cast<std::int32_t>(g_held[i].second) + delta;
        // Removal overwrites the entry with the last one and shortens the list, so nothing is
        // shifted but the order changes. A count of 1 with delta -1 gives 0 and ends here.
        if (sum < 1) {
            g_held[i] = g_held.back();
            g_held.pop_back();
        } else {
            g_held[i].second = static_cast<std::uint32_t>(sum);
        }
        return;
    }
    // A decrement for a track without an entry is dropped; cast to unsigned it would become a huge
    // count.
    if (delta > 0) g_held.emplace_back(track, static_cast<std::uint32_t>(delta));
}

std::vector<std::pair<std::uint64_t, std::uint32_t>> held_counts() {
    std::lock_guard lock(g_held_lock);
    return g_held;
}

void Latch::route(std::string_view port, const std::uint8_t* raw, std::size_t n, const midi::Ev& ev,
                  const midi::Ev& mpe, const std::vector<Route>& routes, const Deliver& deliver) {
    if (n > 0 && (raw[0] & 0xF0) == 0xC0) return;  // program changes are not routed
    const std::uint8_t channel = n > 0 ? (raw[0] & 0x0F) : 0;
    auto transposed = [](int k, const Route& r) { return k + r.transpose; };

    switch (ev.kind) {
        case midi::NOTE_ON: {
            for (const Route& r : routes) {
                // Both zones test the key and velocity as played, before transposition: key 60 in
                // zone 48..72 with transpose 12 passes and is sent as 72.
                if (!accepts(r, port, raw, n) || ev.d2 < r.vlo || ev.d2 > r.vhi || ev.d1 < r.lo || ev.d1 > r.hi) continue;
                const int note = transposed(ev.d1, r);
                // Notes pushed outside 0..127 are neither sent nor remembered: key 120 with
                // transpose 12 would be 132.
                if (note < 0 || note > 127) continue;
                midi::Ev out{midi::NOTE_ON, static_cast<std::uint8_t>(note), ev.d2, 0, 0.0f, 0};
                deliver(r.track, out);
                // One entry per route taken, so a key layered over three routes needs three
                // releases. The key finds the entry again, the note is what the track has to be
                // told.
                held_.push_back({r.track, channel, ev.d1, static_cast<std::uint8_t>(note)});
                live::held(r.track, 1);
            }
            return;
        }
        case midi::NOTE_OFF: {
            bool any = false;
            // The index advances only past entries that stay; after an erase the next entry has
            // moved into the same slot.
            for (std::size_t i = 0; i < held_.size();) {
                const Held h = held_[i];
                if (h.channel != channel || h.key != ev.d1) {
                    ++i;
                    continue;
                }
                deliver(h.track, midi::Ev{midi::NOTE_OFF, h.note, 0, 0, 0.0f, 0});
                live::held(h.track, -1);
                held_.erase(held_.begin() + static_cast<long>(i));
                any = true;
            }
            if (any) return;
            // No remembered note matched, so the release goes by the current routes. The velocity
            // zone is left out because it applies to the note-on's velocity, which is not known
            // here.
            for (const Route& r : routes) {
                if (!accepts(r, port, raw, n) || ev.d1 < r.lo || ev.d1 > r.hi) continue;
                const int note = transposed(ev.d1, r);
                if (note < 0 || note > 127) continue;
                deliver(r.track, midi::Ev{midi::NOTE_OFF, static_cast<std::uint8_t>(note), 0, 0, 0.0f, 0});
            }
            return;
        }
        case midi::EXPRESSION: {
            // The tracker's expression goes out before the message's own; either is skipped if it
            // is of another kind. Each is sent to the held notes of its key, and falls back to the
            // routes only if none is held.
            for (const midi::Ev* e : {&mpe, &ev}) {
                if (e->kind != midi::EXPRESSION) continue;
                bool any = false;
                for (const Held& h : held_) {
                    if (h.channel != channel || h.key != e->d1) continue;
                    midi::Ev out = *e;
                    out.d1 = h.note;
                    deliver(h.track, out);
                    any = true;
                }
                if (any || routes.empty()) continue;
                for (const Route& r : routes) {
                    if (!accepts(r, port, raw, n) || e->d1 < r.lo || e->d1 > r.hi) continue;
                    const int note = transposed(e->d1, r);
                    if (note < 0 || note > 127) continue;
                    midi::Ev out = *e;
                    out.d1 = static_cast<std::uint8_t>(note);
                    deliver(r.track, out);
                }
            }
            return;
        }
        case midi::NO_EVENT: return;
        default: break;
    }

    std::vector<std::uint64_t> targets;
    for (const Route& r : routes)
        if (accepts(r, port, raw, n)) targets.push_back(r.track);
    // Tracks still holding a note on this channel get channel-wide messages too, even if no
    // current route leads to them.
    for (const Held& h : held_)
        if (h.channel == channel) add_unique(targets, h.track);
    // Controller 64 is the sustain pedal, down from value 64 upwards. Pressing remembers the
    // tracks that were told; releasing adds them to the targets, so a track routed away meanwhile
    // still gets its pedal-up.
    if (ev.kind == midi::CONTROLLER && ev.d1 == 64) {
        if (ev.d2 >= 64) {
            for (auto t : targets) add_unique(pedal_, t);
        } else {
            for (auto t : pedal_) add_unique(targets, t);
            pedal_.clear();
        }
    }
    if (ev.kind == midi::ALL_NOTES_OFF) {
        // The tracks must be collected before the list is cleared. This covers held notes of every
        // channel, and each entry gives back the one count its note-on added.
        for (const Held& h : held_) {
            live::held(h.track, -1);
            add_unique(targets, h.track);
        }
        held_.clear();
    }
    if (mpe.kind == midi::EXPRESSION) {
        // A channel-wide message may also yield expression for one key; it reaches the held notes
        // of that key before the message itself goes to the targets.
        for (const Held& h : held_) {
            if (h.channel != channel || h.key != mpe.d1) continue;
            midi::Ev out = mpe;
            out.d1 = h.note;
            deliver(h.track, out);
        }
    }
    for (auto t : targets) deliver(t, ev);
}

std::vector<Route> routes(const model::Project& p, bool live_mode) {
    std::vector<Route> out;
    auto route_of = [](const model::Track& t) {
        Route r;
        r.port = t.midi_in.port;
        r.channel = t.midi_in.channel;
        r.track = t.id;
        return r;
    };
    if (live_mode) {
        // Live mode without a current patch routes nothing; it does not fall back to the armed
        // tracks.
        if (!p.live.current) return out;
        auto patch = std::find_if(p.live.patches.begin(), p.live.patches.end(),
                                  [&](const live::LivePatch& x) { return x.id == *p.live.current; });
        if (patch == p.live.patches.end()) return out;
        for (const Layer& l : patch->layers) {
            if (!l.on) continue;
            const model::Track* t = nullptr;
            for (const auto& x : p.tracks)
                if (x.id == l.track) t = &x;
            if (!t || !t->instrument) continue;
            Route r = route_of(*t);
            // Port and channel come from the track, zones and transposition from the layer. Two
            // layers on one track make two routes.
            r.track = l.track;
            r.lo = l.lo, r.hi = l.hi, r.vlo = l.vlo, r.vhi = l.vhi, r.transpose = l.transpose;
            out.push_back(r);
        }
        return out;
    }
    for (const auto& t : p.tracks) {
        if (!t.instrument) continue;
        bool on = t.arm || t.listen;
        // Only the direct parent is looked at, and it must be a folder with a stack; an armed
        // folder further up does not switch the track on.
        if (!on && t.parent) {
            for (const auto& f : p.tracks)
                if (f.id == *t.parent && f.folder && f.folder->stack && (f.arm || f.listen)) on = true;
        }
        if (on) out.push_back(route_of(t));
    }
    return out;
}

}  // namespace live
