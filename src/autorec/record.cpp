/*
 * Records control movements into automation lanes while the project plays, one call of run per
 * frame. A moved control opens a pass: begin keeps a copy of the lane, step extends the written
 * stretch to each new position, and end leads back to the copied curve and thins the result. Rec
 * carries the open passes, the last control values and the track snapshots from frame to frame.
 * Controls are compared before lanes drive them, and follow_lanes stores what it sets, so that the
 * next comparison does not take playback for a user's movement.
 */
#include "autorec/record.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "automation/lane_edit.hpp"
#include "base/sat.hpp"
#include "instruments/ferrovox/kind.hpp"
#include "model/catalogue.hpp"

namespace autorec {

using automation::Lane;
using automation::Target;

namespace {

double samples_per_beat(const model::Project& p) {
    // The floor avoids dividing by zero and also catches not-a-number. At 48000 Hz and 120 bpm a
    // beat is 24000 samples.
    const double bpm = p.bpm > 0.000001 ? p.bpm : 0.000001;
    return static_cast<double>(p.sample_rate) * 60.0 / bpm;
}

std::function<std::uint64_t()> id_source(model::Project& p) {
    // Captures the project by reference, so the returned function must not outlive it.
    return [&p] { return p.take_id(); };
}

// The pointer refers into tr.auto_; adding a lane can invalidate it, so look it up again
// afterwards.
Lane* find_lane(model::Track& tr, const Target& target) {
    for (Lane& l : tr.auto_)
        if (l.target == target) return &l;
    return nullptr;
}

const Lane* find_lane(const model::Track& tr, const Target& target) {
    for (const Lane& l : tr.auto_)
        if (l.target == target) return &l;
    return nullptr;
}

std::optional<std::size_t> track_index(const model::Project& p, std::uint64_t id) {
    const int i = p.track_index(id);
    return i < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(i));
}

bool recording_mode(Mode m) { return m == Mode::Touch || m == Mode::Latch || m == Mode::Write; }

bool is_plugin_target(const Target& t) {
    if (const auto* i = std::get_if<automation::Inst>(&t)) return params::is_au(i->value);
    // The bypass number is ruled out first: bypass is written through the insert's own on flag,
    // even when the effect is a plug-in.
    if (const auto* f = std::get_if<automation::Fx>(&t)) return f->param() != params::bypass_number && params::is_au(f->param());
    return false;
}

// Holds what take_touches compares to skip an unchanged track. The channel is the automated one,
// which may be absent.
Snapshot snapshot(const model::Project& p, const model::Track& tr) {
    Snapshot s;
    if (const model::Channel* ch = p.automated_channel(tr)) s.ch = *ch;
    s.inst = tr.instrument;
    return s;
}

// Tracks with hosted plug-ins are read anew on every frame, even when their snapshots compare
// equal.
bool involves_plugins(const Snapshot& s) {
    if (s.inst && s.inst->hosted()) return true;
    if (s.ch)
        for (const insert::Insert& i : s.ch->inserts)
            if (i.fx.hosted()) return true;
    return false;
}

// Writes a plain value into the project where the target lives.
void follow(model::Project& p, std::size_t ti, const Target& target, float v) {
    model::Track& tr = p.tracks[ti];
    model::Channel* ch = p.automated_channel(tr);
    using namespace automation;
    // Channel, Inst and Fx targets finish inside this switch; the Ferrovox macros leave it through
    // default and are written by the second one.
    switch (target.index()) {
        case target_kind<Volume>:
            // The bottom of the lane becomes -120 dB rather than -60: a lane value of 0 gives -60
            // and is replaced, while 0.001 gives about -59.93 and is kept.
            if (ch) ch->volume_db = v > -59.95f ? v : -120.0f;
            return;
        case target_kind<Pan>:
            if (ch) ch->pan = v;
            return;
        case target_kind<Width>:
            if (ch) ch->width = v;
            return;
        case target_kind<Send>: {
            const std::size_t k = std::get<Send>(target).value;
            // A lane may name a send the channel does not have; the value is then dropped.
            if (ch && k < ch->sends.size()) ch->sends[k].level_db = v;
            return;
        }
        case target_kind<CompThreshold>:
            if (ch) ch->comp.threshold_db = v;
            return;
        case target_kind<Inst>: {
            if (!tr.instrument) return;
            // An id that yields no field leaves the instrument untouched.
            if (const auto field = params::inst_field(*tr.instrument, std::get<Inst>(target).value))
                field.write(*tr.instrument, v);
            return;
        }
        case target_kind<Fx>: {
            if (!ch) return;
            const auto& fx = std::get<Fx>(target);
            for (insert::Insert& ins : ch->inserts) {
                if (ins.id != fx.insert()) continue;
                if (fx.param() == params::bypass_number) {
                    // The parameter is bypass, the flag is on, so the sense is inverted: 1
                    // switches the insert off.
                    ins.on = v < 0.5f;
                } else if (const auto field = params::fx_field(ins.fx, fx.param())) {
                    field.write(ins.fx, v);
                }
                return;
            }
            return;
        }
        default:
            break;
    }
    // The macros exist only in a Ferrovox patch; on other instruments nothing is written.
    if (!tr.instrument || !tr.instrument->is<synth::SynthParams>()) return;
    synth::SynthParams* s = tr.instrument->edit<synth::SynthParams>();
    if (!s) return;
    switch (target.index()) {
        case target_kind<SynthCutoff>: s->cutoff = v; break;
        case target_kind<SynthReso>: s->reso = v; break;
        case target_kind<SynthDrive>: s->drive = v; break;
        case target_kind<SynthEnv>: s->env_amt = v; break;
        case target_kind<SynthFm>: s->fm = v; break;
        case target_kind<SynthFx>: s->out.amount = v; break;
        case target_kind<SynthReverb>: s->nebulo.mix = v; break;
        case target_kind<SynthVolume>: s->volume_db = v; break;
        default: break;
    }
}

}  // namespace

// Tells whether a value could come from the lane's own playback near pos. take_touches uses it so
// that a plug-in reporting an automated value late or early does not start a pass.
bool within_playback(const Lane& lane, std::int64_t pos, std::uint32_t rate, double spb, float value) {
    const std::int64_t r = rate;
    const std::int64_t q = r / 10;
    const std::int64_t f = r / 5;
    // Nine positions from 0.1 s before pos to 0.1 s after it. At 48000 Hz, q is 4800 and f is
    // 9600, giving steps of 1200 frames from -4800 to 4800.
    const std::int64_t offsets[] = {-q,          -q + r / 40,        -q + r / 20,        -q + 3 * f / 8, 0,
                                    -q + 5 * f / 8, -q + 6 * f / 8, -q + 7 * f / 8, -q + f};
    bool any = false;
    float lo = 0.0f, hi = 0.0f;
    for (std::int64_t o : offsets) {
        const auto v = automation::lane_value(lane, sat::add(pos, o), spb);
        // Positions where the lane has no value are ignored; if none has one, the result is false.
        if (!v) continue;
        lo = any ? std::min(lo, *v) : *v;
        hi = any ? std::max(hi, *v) : *v;
        any = true;
    }
    // The margin of 0.01 widens the sampled range: values between 0.40 and 0.50 accept 0.505 but
    // not 0.52.
    return any && value >= lo - 0.01f && value <= hi + 0.01f;
}

// Mixes in the data of Send, Inst and Fx, since their index alone would make all sends of a track
// collide. A new target kind that carries data should be added here to spread its keys; equality
// still decides the match.
std::size_t KeyHash::operator()(const Key& k) const {
    std::uint64_t h = k.track * 0x9E3779B97F4A7C15ull ^ (k.target.index() + 1) * 0xC2B2AE3D27D4EB4Full;
    if (const auto* s = std::get_if<automation::Send>(&k.target)) h ^= s->value * 0x165667B19E3779F9ull;
    if (const auto* i = std::get_if<automation::Inst>(&k.target)) h ^= i->value * 0x165667B19E3779F9ull;
    if (const auto* f = std::get_if<automation::Fx>(&k.target))
        h ^= f->insert() * 0x27D4EB2F165667C5ull ^ f->param() * 0x165667B19E3779F9ull;
    // Folds high bits into the low ones, which hash tables may use to pick a bucket.
    h ^= h >> 29;
    return static_cast<std::size_t>(h);
}

// Pairs each catalogue entry with its present normalised value. Entries that cannot be read are
// left out, so a missing insert or send cannot look like a moved control.
std::vector<Candidate> candidates(const model::Project& p, const model::Track& tr) {
    std::vector<Candidate> out;
    const model::Channel* ch = p.automated_channel(tr);
    for (automation::Choice& c : automation::choices(p, tr)) {
        using namespace automation;
        std::optional<float> raw;
        bool plugin = false;
        if (const auto* i = std::get_if<Inst>(&c.target)) {
            if (!tr.instrument) continue;
            raw = params::inst_get(*tr.instrument, i->value);
            plugin = params::is_au(i->value);
        } else if (const auto* f = std::get_if<Fx>(&c.target)) {
            if (!ch) continue;
            const insert::Insert* ins = automation::find_insert(*ch, f->insert());
            if (!ins) continue;
            raw = params::fx_get(*ins, f->param());
            plugin = f->param() != params::bypass_number && params::is_au(f->param());
        } else if (!tr.automates) {
            out.push_back({std::move(c), target_current(c.target, tr), false});
            continue;
        } else {
            if (!ch) continue;
            switch (c.target.index()) {
                case target_kind<Volume>: raw = ch->volume_db; break;
                case target_kind<Pan>: raw = ch->pan; break;
                case target_kind<Width>: raw = ch->width; break;
                case target_kind<CompThreshold>: raw = ch->comp.threshold_db; break;
                case target_kind<Send>: {
                    const std::size_t k = std::get<Send>(c.target).value;
                    if (k < ch->sends.size()) raw = ch->sends[k].level_db;
                    break;
                }
                default: break;  // the Ferrovox targets have no value on another node
            }
        }
        if (!raw) continue;
        // Computed before the push because the next line moves c away.
        const float v = target_to_norm(c.target, c.info, *raw);
        out.push_back({std::move(c), v, plugin});
    }
    return out;
}

// Opens a pass on the target's lane, creating the lane if needed. `value` is what the control held
// before it moved; the caller sets the new value on the returned pass, and step writes it.
Write begin(model::Project& p, std::size_t ti, const automation::Choice& choice, std::int64_t t, float value,
            double time) {
    model::Track& tr = p.tracks[ti];
    Lane* lane = find_lane(tr, choice.target);
    if (!lane) {
        Lane l;
        l.id = p.take_id();
        l.target = choice.target;
        l.on = true;
        l.info = choice.info;
        // May reallocate the lanes, so earlier pointers and references into tr.auto_ are no longer
        // valid.
        tr.auto_.push_back(std::move(l));
        tr.auto_open = true;
        lane = &tr.auto_.back();
    }
    lane->on = true;
    // Must come before the copy: lane_value returns a held value ahead of the curve, and the copy
    // has to yield the curve.
    lane->held.reset();
    Write w;
    // The copy preserves the lane as it was before the pass; end reads it to find the value to
    // return to.
    w.lane = *lane;
    const std::int64_t before = sat::sub(t, 1);
    float a = value;
    if (!w.lane.points.empty() || !w.lane.patterns.empty())
        if (const auto v = automation::lane_value(w.lane, before, samples_per_beat(p))) a = *v;
    // Pins the old value one frame before the pass so that the change does not slope back into
    // earlier material. For t = 48000 the point lands on 47999; at t = 0 it is kept at frame 0.
    put_point(*lane, std::max<std::int64_t>(before, 0), a);
    w.start = t;
    // Nothing is written yet: ending one frame early makes the first step, at the same position,
    // cover t itself.
    w.upto = before;
    w.touched = time;
    w.value = value;
    return w;
}

// Writes the pass's value over the frames after pass.upto up to t, replacing the patterns and
// points there, and leaves the lane held.
void step(model::Project& p, std::size_t ti, const Target& target, Write& pass, std::int64_t t) {
    const double spb = samples_per_beat(p);
    Lane* lane = find_lane(p.tracks[ti], target);
    if (!lane) return;
    const std::int64_t before = sat::sub(t, 1);
    // Finishes the stretch written so far and restarts as begin does. The lane is copied again, so
    // material recorded in the previous round becomes what end returns to.
    if (pass.upto > t) {  // the play position jumped back
        thin(*lane, pass.start, pass.upto);
        // Released before the copy, or lane_value would give the held value instead of the curve.
        lane->held.reset();
        pass.lane = *lane;
        float a = pass.value;
        if (const auto v = automation::lane_value(pass.lane, before, spb)) a = *v;
        put_point(*lane, std::max<std::int64_t>(before, 0), a);
        pass.start = t;
        pass.upto = before;
    }
    const auto next = id_source(p);
    lane = find_lane(p.tracks[ti], target);
    // Starts after the last written frame so that earlier steps stay as they are: with upto 47999
    // and t 48512 the range is 48000..48512.
    cut_patterns(*lane, sat::add(pass.upto, 1), t, spb, next);
    const std::int64_t upto = pass.upto;
    std::erase_if(lane->points, [&](const automation::Point& q) { return q.t > upto && q.t <= t; });
    put_point(*lane, t, pass.value);
    auto& pts = lane->points;
    // Finds the point just put at t; the binary search relies on the points being sorted by time.
    const auto it = std::lower_bound(pts.begin(), pts.end(), t,
                                     [](const automation::Point& q, std::int64_t x) { return q.t < x; });
    const auto i = static_cast<std::size_t>(it - pts.begin());
    // Drops the middle of three equal points, so a control kept still leaves only the two ends of
    // its flat stretch, however many frames pass. The time checks limit this to the pass's own
    // points; the outer one may be the pin at start - 1.
    if (i >= 2 && pts[i - 1].t >= pass.start && pts[i - 2].t >= sat::sub(pass.start, 1) &&
        std::fabs(pts[i - 1].v - pass.value) < 1e-5f && std::fabs(pts[i - 2].v - pass.value) < 1e-5f)
        pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i - 1));
    // Makes lane_value return the user's value while the pass is open.
    lane->held = pass.value;
    pass.upto = t;
}

// Closes a pass at t. It takes the pass by value, so callers can remove it from the map first.
void end(model::Project& p, std::size_t ti, const Target& target, Write pass, std::int64_t t) {
    if (pass.upto < t) step(p, ti, target, pass, t);
    Lane* lane = find_lane(p.tracks[ti], target);
    if (!lane) return;
    lane->held.reset();
    // Only a lane that had content before the pass has a curve to return to; otherwise the last
    // value simply stays.
    if (!pass.lane.points.empty() || !pass.lane.patterns.empty()) {
        // The way back takes 0.2 s. At 48000 Hz a pass ending at 96000 returns at 105600: patterns
        // are cut from 96001 to 105599, points between are erased, and the old value is put at
        // 105600.
        const std::int64_t tr = sat::add(t, static_cast<std::int64_t>(static_cast<double>(p.sample_rate) * 0.2));
        float r = pass.value;
        // Read from the copy, because the live lane already contains the recorded points.
        if (const auto v = automation::lane_value(pass.lane, tr, samples_per_beat(p))) r = *v;
        cut_patterns(*lane, sat::add(t, 1), sat::sub(tr, 1), samples_per_beat(p), id_source(p));
        lane = find_lane(p.tracks[ti], target);
        std::erase_if(lane->points, [&](const automation::Point& q) { return q.t > t && q.t < tr; });
        put_point(*lane, tr, r);
    }
    // Starts one frame early to include the pin that begin or a jump back placed.
    thin(*lane, sat::sub(pass.start, 1), t);
}

namespace {

// Playing stopped: every pass ends where the last frame was, held lanes let
// go, and tracks that wrote go on in Latch; what the next start compares
// with is forgotten.
Outcome stopped(model::Project& p, Rec& rec) {
    Outcome o;
    // Further calls while stopped find played false and only clear the stored values again.
    if (rec.played) {
        auto writes = std::move(rec.writes);
        rec.writes.clear();
        for (auto& [key, pass] : writes)
            if (const auto ti = track_index(p, key.track)) end(p, *ti, key.target, std::move(pass), rec.pos);
        for (model::Track& tr : p.tracks)
            for (Lane& l : tr.auto_) l.held.reset();
        if (rec.wrote) {
            rec.wrote = false;
            std::uint64_t n = 0;
            for (model::Track& tr : p.tracks)
                if (tr.auto_mode == Mode::Write) {
                    // Write opens a pass on every readable lane at the next start, which would
                    // overwrite the recording just made; Latch waits for a movement.
                    tr.auto_mode = Mode::Latch;
                    ++n;
                }
            // n counts the tracks switched to Latch and may be 0 when only Touch or Latch
            // recorded.
            o = Outcome{Outcome::Recorded, n};
        }
    }
    rec.played = false;
    // Movements made while stopped are not recorded: the first playing frame collects fresh
    // values.
    rec.prev.clear();
    rec.values.clear();
    return o;
}

// The passes whose track is gone or no longer records end at `pos`.
void end_orphans(model::Project& p, Rec& rec, std::int64_t pos) {
    // Keys are gathered first because erasing an entry would invalidate the iterator of the loop
    // over the map.
    std::vector<Key> orphans;
    for (const auto& [key, pass] : rec.writes) {
        const auto ti = track_index(p, key.track);
        if (!ti || !recording_mode(p.tracks[*ti].auto_mode)) orphans.push_back(key);
    }
    for (const Key& key : orphans) {
        Write pass = std::move(rec.writes.at(key));
        rec.writes.erase(key);
        // A pass on a removed track has no lane to finish and is just dropped.
        if (const auto ti = track_index(p, key.track)) end(p, *ti, key.target, std::move(pass), pos);
    }
}

// Every recording track's controls compared with the frame before: on the
// first frame of playing their values are taken (and Write starts a pass on
// each of its lanes); after it, a pass starts or goes on for each control
// the user moved (none when 13 or more moved in one frame).
void take_touches(model::Project& p, Rec& rec, const Frame& frame, bool was_playing, double spb) {
    for (std::size_t ti = 0; ti < p.tracks.size(); ++ti) {
        const model::Track& tr = p.tracks[ti];
        if (!recording_mode(tr.auto_mode) || tr.is_folder()) continue;
        const std::uint64_t id = tr.id;
        Snapshot snap = snapshot(p, tr);
        // The cheap way out for tracks without plug-ins: an equal snapshot means no control moved,
        // and the parameter list need not be built.
        if (was_playing && !involves_plugins(snap)) {
            const auto it = rec.prev.find(id);
            if (it != rec.prev.end() && it->second == snap) continue;
        }
        std::vector<Candidate> cands = candidates(p, tr);
        rec.prev[id] = std::move(snap);
        if (!was_playing) {
            for (const Candidate& c : cands) rec.values[Key{id, c.choice.target}] = c.value;
            if (tr.auto_mode == Mode::Write) {
                std::vector<Target> targets;
                for (const Lane& l : tr.auto_) targets.push_back(l.target);
                for (const Target& t : targets) {
                    const Key key{id, t};
                    // Two lanes with the same target share one key and therefore one pass.
                    if (rec.writes.count(key)) continue;
                    // A lane whose target cannot be read has no candidate and gets no pass.
                    for (const Candidate& c : cands)
                        if (c.choice.target == t) {
                            rec.writes.emplace(key, begin(p, ti, c.choice, frame.pos, c.value, frame.time));
                            break;
                        }
                }
            }
            continue;
        }
        // c points into cands, which must stay unchanged until the touches have been handled.
        struct Touched {
            const Candidate* c;
            float old;
        };
        std::vector<Touched> touched;
        for (const Candidate& c : cands) {
            const Key key{id, c.choice.target};
            const auto it = rec.values.find(key);
            std::optional<float> old;
            if (it != rec.values.end()) old = it->second;
            // Stored before the filters below, so a change that is ignored now is not found again
            // on the next frame.
            rec.values[key] = c.value;
            // The negated comparison also skips not-a-number. A control seen for the first time
            // has no old value and cannot count as moved.
            if (!old || !(std::fabs(c.value - *old) > 1e-5f)) continue;
            // The echo test applies only until a pass is open; from then on each change of the
            // plug-in's value is recorded.
            if (c.plugin && !rec.writes.count(key)) {
                if (const Lane* lane = find_lane(tr, c.choice.target))
                    if (within_playback(*lane, frame.pos, p.sample_rate, spb, c.value)) continue;
            }
            touched.push_back({&c, *old});
        }
        if (touched.size() >= 13) continue;
        for (const Touched& t : touched) {
            const Key key{id, t.c->choice.target};
            auto it = rec.writes.find(key);
            if (it == rec.writes.end())
                it = rec.writes.emplace(key, begin(p, ti, t.c->choice, frame.pos, t.old, frame.time)).first;
            it->second.value = t.c->value;
            // Restarts the wait after which Touch lets go.
            it->second.touched = frame.time;
        }
    }
}

// Every pass steps to the frame, or ends where Touch was let go; true when
// any pass went on.
bool step_passes(model::Project& p, Rec& rec, const Frame& frame) {
    bool wrote = false;
    // A copy of the keys, since passes are erased while the loop runs.
    std::vector<Key> keys;
    for (const auto& kv : rec.writes) keys.push_back(kv.first);
    for (const Key& key : keys) {
        const auto ti = track_index(p, key.track);
        if (!ti) {
            rec.writes.erase(key);
            continue;
        }
        Write& pass = rec.writes.at(key);
        // Touch lets go when nothing is pressed and the control has been still for more than 0.25
        // s: last moved at 10.0, it still steps at 10.25 and ends at 10.26. Latch and Write passes
        // run on until playing stops or the track no longer records.
        if (!frame.pressed && p.tracks[*ti].auto_mode == Mode::Touch && frame.time - pass.touched > 0.25) {
            Write w = std::move(pass);
            rec.writes.erase(key);
            end(p, *ti, key.target, std::move(w), frame.pos);
        } else {
            step(p, *ti, key.target, pass, frame.pos);
        }
        // An ending pass counts too, since end also writes into the lane.
        wrote = true;
    }
    return wrote;
}

// The controls of tracks that read their lanes follow them.
void follow_lanes(model::Project& p, Rec& rec, const Frame& frame, double spb) {
    for (std::size_t ti = 0; ti < p.tracks.size(); ++ti) {
        const model::Track& tr = p.tracks[ti];
        const Mode m = tr.auto_mode;
        // Write does not follow its lanes.
        if (!(m == Mode::Read || m == Mode::Touch || m == Mode::Latch) || tr.auto_.empty()) continue;
        struct Follow {
            Target target;
            float plain;
            float norm;
        };
        // Values are gathered before any is written, so follow does not change the track while its
        // lanes are being read.
        std::vector<Follow> list;
        for (const Lane& l : tr.auto_) {
            // Lanes being recorded are left to the user's hand, and plug-in parameters are not
            // written from here.
            if (!l.on || l.held || is_plugin_target(l.target) || rec.writes.count(Key{tr.id, l.target})) continue;
            const auto v = automation::lane_value(l, frame.pos, spb);
            if (!v) continue;
            const float plain = l.from_norm(*v);
            // Normalised again from the plain value, as candidates does, instead of keeping *v. A
            // switch lane at 0.3 sets plain 0, so storing 0.3 could look like a movement on the
            // next frame.
            list.push_back({l.target, plain, automation::target_to_norm(l.target, l.info, plain)});
        }
        const std::uint64_t id = tr.id;
        for (const Follow& f : list) {
            follow(p, ti, f.target, f.plain);
            rec.values[Key{id, f.target}] = f.norm;
        }
        // Includes the values just written, so that the next frame's comparison does not see them
        // as a change. Read is not compared and needs no snapshot.
        if (m == Mode::Touch || m == Mode::Latch) rec.prev[id] = snapshot(p, p.tracks[ti]);
    }
}

}  // namespace

Outcome run(model::Project& p, Rec& rec, const Frame& frame) {
    if (!frame.playing) return stopped(p, rec);
    const double spb = samples_per_beat(p);

    // 1. The frame before.
    const bool was_playing = rec.played;
    // Set only after the old state was read above, which tells take_touches whether this is the
    // first playing frame.
    rec.played = true;
    // When playing stops, the open passes end at this last position and not at the stopped
    // frame's.
    rec.pos = frame.pos;
    // 2. Passes whose track is gone or no longer records.
    end_orphans(p, rec, frame.pos);
    // 3. What the user touched.
    take_touches(p, rec, frame, was_playing, spb);
    // 4. Step or end every pass.
    const bool wrote = step_passes(p, rec, frame);
    Outcome o;
    if (wrote) {
        // Stays set until playing stops, where it decides whether a recording is reported.
        rec.wrote = true;
        o.kind = Outcome::Recording;
    }
    // 5. Controls follow their lanes.
    follow_lanes(p, rec, frame, spb);
    return o;
}

}  // namespace autorec
