/*
 * Applies the results of longer jobs to the session's project: loaded samples and kits, decoded
 * clips, bounces, freezes, recorded automation and stretched audio. Edits the user should be able
 * to undo end in commit(), while bounce passes and installed stretches only set replan. Bounce,
 * freeze and automation results are committed only when their module reports that something
 * landed. A bounce in real time runs from begin_bounce_pass() to end_bounce_pass(), and
 * land_bounce() then takes captures and finishes the work.
 */
#include "edit/job_cmd.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "arrange/stretch.hpp"
#include "au/au.hpp"
#include "freeze/freeze.hpp"
#include "instruments/padmora/kind.hpp"
#include "instruments/plyra/kind.hpp"
#include "instruments/plyra/params.hpp"

namespace app {

// Returns the pad used, which exists only for a kit. An empty result is therefore normal for a
// single-sample instrument, and the source is added and committed in either case.
std::optional<std::uint8_t> load_sample(Session& s, std::uint64_t track, std::optional<std::uint8_t> pad,
                                        const std::string& path, const model::AudioRef& audio) {
    model::Project& p = s.project;
    const std::uint64_t id = p.add_source(path, audio);
    std::optional<std::uint8_t> used;
    if (model::Track* t = p.track(track); t && t->instrument) {
        if (auto* plyra = t->instrument->edit<sampler::SamplerParams>()) {
            plyra->source = id;
        } else if (auto* kit = t->instrument->edit<sampler::KitParams>(); kit && !kit->pads.empty()) {
            const std::size_t n = kit->pads.size();
            // The value n stands for "no pad chosen yet", and the searches below run only while it
            // holds.
            std::size_t at = pad ? std::size_t(*pad) : n;
            // With base_note 36 and a view of 16, pads 36 to 51 are tried first, then the whole
            // kit from 0, and if all are taken pad 36 is replaced.
            if (!pad) {
                // the first empty pad of the grid, else of the kit, else the grid's first
                const std::size_t from = kit->base_note, shown = std::max<std::size_t>(kit->view, 16);
                for (std::size_t i = from; i < std::min(n, from + shown) && at == n; ++i)
                    if (!kit->pads[i].source) at = i;
                for (std::size_t i = 0; i < n && at == n; ++i)
                    if (!kit->pads[i].source) at = i;
                if (at == n) at = from;
            }
            // Keeps a requested pad or base note beyond the kit within range by using the last
            // pad.
            at = std::min(at, n - 1);
            auto& held = kit->pads[at];
            const model::Source* old = held.source ? p.source(*held.source) : nullptr;
            // A name that differs from the old source's name is kept, so a pad called "Snare"
            // playing "snare_01" stays "Snare". The test needs the old source, so it comes before
            // held.source is overwritten.
            if (held.name.empty() || (held.source && !old) || (old && old->name == held.name)) held.name = audio->name;
            held.source = id;
            used = std::uint8_t(at);
        }
    }
    s.commit();
    return used;
}

// Replaces the whole kit rather than merging into it. An empty result means the track holds no
// kit; 0 means the kit was replaced but no pad could be filled.
std::optional<std::size_t> load_kit(Session& s, std::uint64_t track, const std::string& key, const std::string& name,
                                    const std::vector<KitPadAudio>& pads) {
    model::Project& p = s.project;
    model::Track* t = p.track(track);
    sampler::KitParams* kit = t && t->instrument ? t->instrument->edit<sampler::KitParams>() : nullptr;
    if (!kit) return std::nullopt;
    // The new kit is built aside and takes over only view, volume and quality from the old one;
    // pads that are not filled below stay at their defaults.
    sampler::KitParams next = sampler::KitParams::defaults();
    next.base_note = 36;  // a new kit is shown from its first pad
    next.view = kit->view;
    next.volume_db = kit->volume_db;
    next.quality = kit->quality;
    std::size_t loaded = 0;
    for (const KitPadAudio& pad : pads) {
        // Pads without audio or with a note past the kit are skipped and not counted.
        if (!pad.audio || pad.note >= next.pads.size()) continue;
        sampler::Pad held = pad.settings;
        held.source = p.add_source(pad.path, pad.audio);
        next.pads[pad.note] = std::move(held);
        ++loaded;
    }
    next.kit = key;
    next.name = name;
    *kit = std::move(next);
    s.commit();
    return loaded;
}

std::uint64_t place_decoded(Session& s, std::size_t target, std::int64_t start, const std::string& path,
                            const model::AudioRef& audio, const std::optional<LoopTempo>& loop) {
    model::Project& p = s.project;
    const std::int64_t frames = std::int64_t(audio->frames());
    const std::uint64_t src = p.add_source(path, audio);
    while (p.tracks.size() <= target) p.add_track();
    model::Clip c;
    c.id = p.next_id++;
    c.source = src;
    c.name = audio->name;
    c.start = start;
    c.len = frames;
    if (loop) {
        // The tempo is read where the clip starts, so in a song with tempo changes the same loop
        // can get a different length elsewhere.
        const double song = p.tempo_view().bpm_at(double(start));
        warp::Warp w;
        w.bpm = loop->bpm;
        w.tempo = song;
        w.slices = std::make_shared<const std::vector<std::int64_t>>(loop->slices);
        c.warp = std::move(w);
        // A 90 BPM loop at a point where the song runs at 120 gets a factor of 0.75, so 96000
        // frames become 72000.
        const double factor = song > 0 ? loop->bpm / song : 1.0;
        c.len = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::llround(double(frames) * factor)));
    }
    model::Track& tr = p.tracks[target];
    // Saved for the return value, because the clip is moved into the track next.
    const std::uint64_t id = c.id;
    tr.insert(std::move(c), p.next_id);
    if (tr.name.rfind("Audio ", 0) == 0 &&
        std::all_of(tr.clips.begin(), tr.clips.end(), [&](const model::Clip& k) { return k.source == src; }))
        tr.name = audio->name;
    s.commit();
    return id;
}

// The count includes the clip already placed: pos 500, count 4 and step 1000 add copies at 1500,
// 2500 and 3500. Fails if the track does not exist or no clip starts exactly at pos.
bool repeat_dropped(Session& s, std::size_t track, std::int64_t pos, std::uint32_t count, std::int64_t step) {
    model::Project& p = s.project;
    if (track >= p.tracks.size()) return false;
    model::Track& t = p.tracks[track];
    const auto placed = std::find_if(t.clips.begin(), t.clips.end(), [&](const model::Clip& c) { return c.start == pos; });
    if (placed == t.clips.end()) return false;
    // Copied by value, since inserting into the track can move its clips and leave the iterator
    // dangling.
    const model::Clip first = *placed;
    for (std::uint32_t k = 1; k < count; ++k) {
        model::Clip c = first;
        // Each copy needs its own id, because the selection tells clips apart by id.
        c.id = p.take_id();
        c.start = first.start + std::int64_t(k) * step;
        t.insert(std::move(c), p.next_id);
    }
    s.commit();
    return true;
}

bounce::Outcome land_bounce(Session& s, std::vector<engine::Capture> captures, const bounce::Request& request,
                            const std::string& folder, std::uint64_t stamp) {
    bounce::Outcome out = bounce::finish(s.project, std::move(captures), request, folder, stamp);
    if (out.bounced > 0) s.commit();
    return out;
}

std::string land_freeze(Session& s, std::vector<engine::Capture> captures, const std::string& folder,
                        std::uint64_t stamp_ms) {
    std::size_t frozen = 0;
    std::string msg = freeze::finish(s.project, std::move(captures), folder, stamp_ms, &frozen);
    // The count decides, not the message, which is returned either way.
    if (frozen > 0) s.commit();
    return msg;
}

std::string unfreeze_tracks(Session& s, const std::vector<std::uint64_t>& ids) {
    std::string msg = freeze::unfreeze(s.project, ids);
    // An empty message is taken to mean that nothing was unfrozen.
    if (!msg.empty()) s.commit();
    return msg;
}

autorec::Outcome record_automation(Session& s, autorec::Rec& rec, const autorec::Frame& frame) {
    const autorec::Outcome out = autorec::run(s.project, rec, frame);
    // from the first value written until the stop, the playback's recording
    // is one step: gestures ending meanwhile wait for it
    s.set_recording_automation(rec.wrote);
    // Other outcomes leave values written so far in the project without an undo step of their own.
    if (out.kind == autorec::Outcome::Recorded) s.commit();
    return out;
}

// Neither commits nor asks for a replan; that is left to the caller.
bool capture_plugin_states(Session& s, std::vector<std::string>* notes) {
    return au::capture_states(s.project, notes);
}

bounce::RealTime begin_bounce_pass(Session& s, engine::Shared& sh, const bounce::Request& r, std::int64_t start,
                                   std::int64_t end) {
    bounce::RealTime pass = bounce::begin_pass(s.project, sh, r, start, end);
    // Starting a pass is no edit, so playback is replanned but no undo step is made.
    s.replan = true;
    return pass;
}

std::vector<engine::Capture> end_bounce_pass(Session& s, const bounce::RealTime& pass, engine::Shared& sh,
                                             bool complete) {
    auto caps = bounce::end_pass(pass, s.project, sh, complete);
    // Set whether or not the pass ran to completion, so that the plan made for the pass does not
    // stay in use.
    s.replan = true;
    return caps;
}

// Not committed, because the history's copies leave out stretched audio; the replan lets the new
// render be picked up.
void install_stretch(Session& s, std::uint64_t key, std::shared_ptr<const model::Audio> audio) {
    stretch::install(s.project, key, std::move(audio));
    s.replan = true;
}

void render_stretches(Session& s) { stretch::ensure_all(s.project); }

}  // namespace app
