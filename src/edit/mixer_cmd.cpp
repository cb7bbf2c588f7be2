// The mixer's channel edits: fader, pan, width, the channel switches, the
// output, sends and the insert list, each through the channel its node
// names. Gestures are heard live and become one undo step when they end.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "edit/session.hpp"
#include "model/catalogue.hpp"

namespace app {

namespace {

// Pairs with id_of to give set_linked its kind and id; a node that is neither track nor bus counts
// as the master.
Target target_of(const model::Node& node) {
    if (std::holds_alternative<model::NodeTrack>(node)) return Target::Track;
    if (std::holds_alternative<model::NodeBus>(node)) return Target::Bus;
    return Target::Master;
}

// The master has no id of its own, so it gives 0; callers pass this together with target_of, which
// tells the two cases apart.
std::uint64_t id_of(const model::Node& node) {
    if (const auto* t = std::get_if<model::NodeTrack>(&node)) return t->value;
    if (const auto* b = std::get_if<model::NodeBus>(&node)) return b->value;
    return 0;
}

// A fader value as stored: -60..+6, and off (-120) at -59.95 or below.
float stored_db(float db) {
    // Clamping comes first, so the off value can only come from the next line: -200 becomes -60
    // and then -120, while -59.9 stays as it is.
    db = std::clamp(db, -60.0f, 6.0f);
    return db <= -59.95f ? -120.0f : db;
}

// Why the node's signal may not go to the bus (gone, itself, or a loop), or none.
std::optional<std::string> bus_refusal(const model::Project& p, const model::Node& node, std::uint64_t bus) {
    // The bus is looked up first because the loop message below needs its name.
    const model::Bus* b = p.bus(bus);
    if (!b) return "That bus is no longer in the project";
    // A bus sent straight to itself is tested apart from would_cycle, so that case is refused
    // whatever would_cycle answers for it.
    if (p.would_cycle(node, bus) || node == model::Node{model::NodeBus{bus}})
        return "Sending " + p.node_name(node) + " to " + b->name + " would feed it back into itself";
    return std::nullopt;
}

}  // namespace

// Sets the fader and, when the track's group links volume, shifts the other members by the same
// number of dB. It only marks the gesture and asks for a new plan; the undo step waits for the
// gesture's end.
void Session::set_volume_live(const model::Node& node, float db) {
    model::Channel* ch = project.channel_mut(node);
    // NaN has to be stopped here, since std::clamp lets it through and it would then spread to the
    // group's other faders.
    if (!ch || !std::isfinite(db)) return;
    // The move is measured before the old value is overwritten, and with off (-120) counted as
    // -60. Raising a fader from off to -50 is thus a move of +10, not +70, and a group member at
    // -20 goes to -10.
    const float delta = std::clamp(db, -60.0f, 6.0f) - std::max(ch->volume_db, -60.0f);
    ch->volume_db = stored_db(db);
    value_gesture_ = true;
    replan = true;
    const auto* t = std::get_if<model::NodeTrack>(&node);
    if (!t) return;
    const model::Track* tr = project.track(t->value);
    // Only tracks reach the group step; a bus, the master or a track without a group has already
    // had its whole edit.
    if (!tr || !tr->group) return;
    const model::Group* g = project.group(*tr->group);
    if (!g || !g->volume) return;
    for (auto i : group_mates(project.tracks, g->id, t->value)) {
        float& v = project.tracks[i].ch.volume_db;
        // The same floor applies to each member: one that is off starts from -60, so +10 brings it
        // to -50. Members stop at +6 or fall to off on their own, so the spacing between them
        // holds only until one meets an end of the range.
        v = stored_db(std::max(v, -60.0f) + delta);
    }
}

void Session::set_pan_live(const model::Node& node, float pan) {
    const model::Channel* ch = project.channel_mut(node);
    if (!ch || !std::isfinite(pan)) return;
    // The change is worked out once, before set_linked alters this channel. Moving from 0.2 to 0.5
    // gives +0.3, which takes a linked channel at -0.4 to -0.1, so linked channels keep their
    // offsets until one is held at a side.
    const float change = std::clamp(pan, -1.0f, 1.0f) - ch->pan;
    set_linked(target_of(node), id_of(node), &model::Group::pan,
               [&](model::Channel& c) { c.pan = std::clamp(c.pan + change, -1.0f, 1.0f); });
    value_gesture_ = true;
    replan = true;
}

// Unlike a pan drag, this writes 0 to the linked channels instead of shifting them, so their
// offsets are lost. The gesture is ended here as well, because a single click has no later release
// to end it.
void Session::centre_pan(const model::Node& node) {
    if (!project.channel_mut(node)) return;
    set_linked(target_of(node), id_of(node), &model::Group::pan, [](model::Channel& c) { c.pan = 0.0f; });
    value_gesture_ = true;
    replan = true;
    end_value_gesture();
}

// Width is not linked: only the named channel changes, held to 0..2.
void Session::set_width_live(const model::Node& node, float width) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch || !std::isfinite(width)) return;
    ch->width = std::clamp(width, 0.0f, 2.0f);
    value_gesture_ = true;
    replan = true;
}

// The new state comes from the channel that was clicked and is assigned, not flipped, on the
// linked ones. With this channel unmuted and a linked one muted, both end up muted.
void Session::toggle_channel_mute(const model::Node& node) {
    const model::Channel* ch = project.channel_mut(node);
    if (!ch) return;
    const bool on = !ch->mute;
    set_linked(target_of(node), id_of(node), &model::Group::mute_solo, [&](model::Channel& c) { c.mute = on; });
    commit();
}

void Session::toggle_channel_solo(const model::Node& node) {
    const model::Channel* ch = project.channel_mut(node);
    if (!ch) return;
    // Read before set_linked runs, as the callback overwrites the very flag it is taken from.
    const bool on = !ch->solo;
    set_linked(target_of(node), id_of(node), &model::Group::mute_solo, [&](model::Channel& c) { c.solo = on; });
    commit();
}

void Session::toggle_phase(const model::Node& node) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch) return;
    ch->phase_invert = !ch->phase_invert;
    commit();
}

// The master is left out, and a bus is checked for loops before anything is written; a refusal
// reaches the user through the status text and leaves the project as it was.
void Session::set_output(const model::Node& node, const model::Dest& dest) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch || std::holds_alternative<model::NodeMaster>(node)) return;
    if (const auto* b = std::get_if<model::DestBus>(&dest))
        if (auto why = bus_refusal(project, node, b->value)) {
            status = std::move(*why);
            return;
        }
    // Choosing the output already in use makes no commit.
    if (ch->output == dest) return;
    ch->output = dest;
    commit();
}

// Returns true only when a send was added. A full channel, a repeated bus or a loop explains
// itself in the status text; a missing channel or bus, or the master, returns false silently.
bool Session::add_send(const model::Node& node, std::uint64_t bus) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch || std::holds_alternative<model::NodeMaster>(node)) return false;
    const model::Bus* b = project.bus(bus);
    if (!b) return false;
    if (ch->sends.size() >= kMaxSends) {
        status = "A channel has at most eight sends";
        return false;
    }
    // Sends to an interface output are skipped, since their bus number is only a filler 0.
    const bool already = std::any_of(ch->sends.begin(), ch->sends.end(),
                                     [&](const model::SendSlot& s) { return !s.hw && s.bus == bus; });
    if (already) {
        status = project.node_name(node) + " already sends to " + b->name;
        return false;
    }
    if (auto why = bus_refusal(project, node, bus)) {
        status = std::move(*why);
        return false;
    }
    model::SendSlot s;
    s.bus = bus;
    s.level_db = -6.0f;
    ch->sends.push_back(s);
    commit();
    return true;
}

std::optional<std::uint64_t> Session::send_to_new_bus(const model::Node& node) {
    const model::Channel* ch = project.channel_mut(node);
    if (!ch || std::holds_alternative<model::NodeMaster>(node)) return std::nullopt;
    // The limit is tested before the bus is made, so a full channel does not leave an unused bus
    // behind.
    if (ch->sends.size() >= kMaxSends) {
        status = "A channel has at most eight sends";
        return std::nullopt;
    }
    const std::uint64_t id = project.add_bus();  // may move the buses, and a bus's channel with them
    model::SendSlot s;
    s.bus = id;
    s.level_db = -6.0f;
    // The channel is looked up again because the earlier pointer may dangle once the bus list has
    // grown.
    if (model::Channel* c = project.channel_mut(node)) c->sends.push_back(s);
    commit();
    return id;
}

bool Session::add_hw_send(const model::Node& node, model::HwOut out) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch || std::holds_alternative<model::NodeMaster>(node)) return false;
    if (ch->sends.size() >= kMaxSends) {
        status = "A channel has at most eight sends";
        return false;
    }
    model::SendSlot s;
    s.bus = 0;
    s.level_db = -6.0f;
    s.pre_fader = true;  // an interface output is a cue or monitor mix
    s.hw = out;
    ch->sends.push_back(s);
    commit();
    return true;
}

void Session::set_send_level_live(const model::Node& node, std::size_t send, float db) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch || send >= ch->sends.size() || !std::isfinite(db)) return;
    // The level is clamped without stored_db, so the bottom stays at -60 and does not turn into
    // -120; switching a send off is the job of its own flag.
    ch->sends[send].level_db = std::clamp(db, -60.0f, 6.0f);
    value_gesture_ = true;
    replan = true;
}

void Session::set_send_pre(const model::Node& node, std::size_t send, bool pre) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch || send >= ch->sends.size() || ch->sends[send].pre_fader == pre) return;
    ch->sends[send].pre_fader = pre;
    commit();
}

void Session::set_send_on(const model::Node& node, std::size_t send, bool on) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch || send >= ch->sends.size() || ch->sends[send].on == on) return;
    ch->sends[send].on = on;
    commit();
}

// Points an existing send at a bus, keeping its level, pre-fader and on settings.
void Session::set_send_bus(const model::Node& node, std::size_t send, std::uint64_t bus) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch || send >= ch->sends.size()) return;
    if (auto why = bus_refusal(project, node, bus)) {
        status = std::move(*why);
        return;
    }
    model::SendSlot& s = ch->sends[send];
    // An interface send goes on even if its stored number matches, because it still has to become
    // a bus send.
    if (!s.hw && s.bus == bus) return;
    s.bus = bus;
    // The send's kind is decided by whether hw is set, so it must be cleared or the send would
    // still count as an interface send.
    s.hw.reset();
    commit();
}

void Session::set_send_hw(const model::Node& node, std::size_t send, model::HwOut out) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch || send >= ch->sends.size()) return;
    model::SendSlot& s = ch->sends[send];
    if (s.hw && s.hw->ch == out.ch && s.hw->stereo == out.stereo) return;
    // The reverse of set_send_bus: the old bus number is dropped so that the slot no longer names
    // a bus.
    s.bus = 0;
    s.hw = out;
    commit();
}

void Session::remove_send(const model::Node& node, std::size_t send) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch || send >= ch->sends.size()) return;
    // Later sends move down by one, so an index held from before this call may now name another
    // send.
    ch->sends.erase(ch->sends.begin() + static_cast<std::ptrdiff_t>(send));
    commit();
}

void Session::toggle_insert(const model::Node& node, std::size_t index) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch || index >= ch->inserts.size()) return;
    ch->inserts[index].on = !ch->inserts[index].on;
    commit();
}

void Session::remove_insert(const model::Node& node, std::size_t index) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch || index >= ch->inserts.size()) return;
    ch->inserts.erase(ch->inserts.begin() + static_cast<std::ptrdiff_t>(index));
    commit();
}

// Both flags are set together, so changing the two at once is one undo step.
void Session::set_dyn_order(const model::Node& node, bool comp_first, bool dyn_post) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch || (ch->comp_first == comp_first && ch->dyn_post == dyn_post)) return;
    ch->comp_first = comp_first;
    ch->dyn_post = dyn_post;
    commit();
}

void Session::duplicate_insert(const model::Node& node, std::size_t index) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch || index >= ch->inserts.size()) return;
    insert::Insert copy = ch->inserts[index];
    // Inserts are found by id in drop_insert and set_insert_param_live, so a copy sharing its
    // source's id would make those lookups stop at whichever comes first.
    copy.id = project.take_id();
    ch->inserts.insert(ch->inserts.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(copy));
    commit();
}

// Whole inserts change places, ids included, so a lookup by id still finds the same effect
// afterwards.
void Session::swap_inserts(const model::Node& node, std::size_t i, std::size_t j) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch || i >= ch->inserts.size() || j >= ch->inserts.size() || i == j) return;
    std::swap(ch->inserts[i], ch->inserts[j]);
    commit();
}

// Moves or copies an insert within a channel or between two. `at` is a gap in the target's list as
// it stands before the move: 0 is before the first insert, and anything past the end means the
// end.
void Session::drop_insert(const model::Node& from, std::uint64_t id, const model::Node& to, std::size_t at, bool copy) {
    model::Channel* src = project.channel_mut(from);
    model::Channel* dst = project.channel_mut(to);
    if (!src || !dst) return;
    const auto it = std::find_if(src->inserts.begin(), src->inserts.end(), [&](const insert::Insert& i) { return i.id == id; });
    if (it == src->inserts.end()) return;
    const std::size_t pos = static_cast<std::size_t>(it - src->inserts.begin());
    at = std::min(at, dst->inserts.size());
    if (copy) {
        // Copied out before inserting, because the insertion may reallocate the list that `it`
        // points into when both nodes are the same channel.
        insert::Insert c = *it;
        c.id = project.take_id();
        dst->inserts.insert(dst->inserts.begin() + static_cast<std::ptrdiff_t>(at), std::move(c));
        commit();
        return;
    }
    if (src == dst) {
        // The gaps just before and just after the insert both leave the order unchanged, so no
        // commit is made.
        if (at == pos || at == pos + 1) return;  // its own place
        insert::Insert moved = std::move(*it);
        src->inserts.erase(it);
        // Erasing shifts the later gaps down by one. Moving A in A B C D to gap 3 leaves B C D,
        // and gap 2 there gives B C A D.
        if (at > pos) --at;
        src->inserts.insert(src->inserts.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
        commit();
        return;
    }
    // Between two channels the lists are separate, so `at` needs no correction; the insert keeps
    // its id.
    insert::Insert moved = std::move(*it);
    src->inserts.erase(it);
    dst->inserts.insert(dst->inserts.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
    commit();
}

bool Session::set_insert_param_live(const model::Node& node, std::uint64_t insert, std::uint32_t param, float value) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch || !std::isfinite(value)) return false;
    const auto it = std::find_if(ch->inserts.begin(), ch->inserts.end(), [&](const insert::Insert& i) { return i.id == insert; });
    if (it == ch->inserts.end()) return false;
    if (param == params::bypass_number) {
        // The parameter is a bypass, so it runs opposite to the on flag: 0 switches the insert on
        // and 1 switches it off.
        it->on = value < 0.5f;
    } else {
        const params::FxField f = params::fx_field(it->fx, param);
        // An unknown parameter or a refused write returns before the gesture is marked, so a
        // failed change leaves nothing to record.
        if (!f || !f.write(it->fx, value)) return false;
    }
    value_gesture_ = true;
    replan = true;
    return true;
}

// Sets the on flags by insert id with neither a commit nor a gesture mark, so the change is heard
// but not recorded. Ids not on this channel are ignored, and inserts not listed keep their state.
void Session::set_inserts_on_unrecorded(const model::Node& node, const std::vector<std::pair<std::uint64_t, bool>>& states) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch) return;
    for (auto& ins : ch->inserts)
        for (const auto& [id, on] : states)
            if (ins.id == id) ins.on = on;
    replan = true;
}

void Session::set_insert_fx(const model::Node& node, std::uint64_t insert, const insert::Fx& fx, const std::string& preset) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch) return;
    const auto it = std::find_if(ch->inserts.begin(), ch->inserts.end(), [&](const insert::Insert& i) { return i.id == insert; });
    if (it == ch->inserts.end()) return;
    // Settings of another kind of effect are refused, so the insert never changes its type here;
    // its id and on flag also stay.
    if (it->fx.kind() != fx.kind()) {
        status = "Those settings are for " + std::string(fx.name()) + ", not " + std::string(it->fx.name());
        return;
    }
    it->fx = fx;
    it->preset = preset;
    commit();
}

void Session::settle_unrecorded() {
    // Compares the project with the last recorded state, so unrecorded switches that were all put
    // back add no undo step.
    if (fingerprint(project) != history.last_print()) commit();
}

void Session::set_eq_live(const model::Node& node, const eq::Eq& settings) {
    model::Channel* ch = project.channel_mut(node);
    // Equal settings return early, so an untouched control does not start a gesture or ask for a
    // new plan.
    if (!ch || ch->eq == settings) return;
    ch->eq = settings;
    value_gesture_ = true;
    replan = true;
}

void Session::set_comp_live(const model::Node& node, const comp::Comp& settings) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch || ch->comp == settings) return;
    ch->comp = settings;
    value_gesture_ = true;
    replan = true;
}

// Takes over the sound-shaping part of the strip; fader, pan, mute, solo, output and sends stay
// the channel's own.
void Session::apply_strip(const model::Node& node, const model::Channel& strip) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch) return;
    ch->eq = strip.eq;
    ch->comp = strip.comp;
    ch->inserts = strip.inserts;
    // The strip's inserts may still exist on another channel, so each copy gets its own id.
    for (auto& i : ch->inserts) i.id = project.take_id();
    ch->phase_invert = strip.phase_invert;
    ch->width = strip.width;
    ch->comp_first = strip.comp_first;
    ch->dyn_post = strip.dyn_post;
    commit();
}

// Merge is not counted, as it only says how inserts are added; a list of inserts with none ticked
// counts as nothing chosen.
bool StripParts::any() const {
    return eq || comp || width_phase || std::find(inserts.begin(), inserts.end(), true) != inserts.end();
}

void Session::apply_strip_parts(const model::Node& node, const model::Channel& strip, const StripParts& parts) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch) return;
    if (parts.eq) ch->eq = strip.eq;
    if (parts.comp) ch->comp = strip.comp;
    // These two flags place the dynamics in the chain and have no tick of their own, so they come
    // along with either the EQ or the compressor.
    if (parts.eq || parts.comp) {
        ch->comp_first = strip.comp_first;
        ch->dyn_post = strip.dyn_post;
    }
    if (parts.width_phase) {
        ch->width = strip.width;
        ch->phase_invert = strip.phase_invert;
    }
    // The copies are gathered before the channel's list is cleared, so the result holds even if
    // `strip` is that same channel.
    std::vector<insert::Insert> taken;
    for (std::size_t i = 0; i < strip.inserts.size(); ++i) {
        // A tick list shorter than the strip's inserts leaves the remaining ones out.
        if (i >= parts.inserts.size() || !parts.inserts[i]) continue;
        insert::Insert c = strip.inserts[i];
        c.id = project.take_id();
        taken.push_back(std::move(c));
    }
    // With X on the channel and A and C ticked out of A B C, merging gives X A C; without it the
    // list becomes A C.
    if (!parts.merge) ch->inserts.clear();
    for (auto& i : taken) ch->inserts.push_back(std::move(i));
    commit();
}

void Session::paste_insert_after(const model::Node& node, std::uint64_t after, const insert::Fx& fx, const std::string& preset) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch) return;
    const auto it = std::find_if(ch->inserts.begin(), ch->inserts.end(), [&](const insert::Insert& i) { return i.id == after; });
    // When the insert to follow is gone, the paste goes to the end; otherwise it takes the place
    // right after it.
    const std::ptrdiff_t at = it == ch->inserts.end() ? std::ptrdiff_t(ch->inserts.size()) : (it - ch->inserts.begin()) + 1;
    ch->inserts.insert(ch->inserts.begin() + at, insert::Insert{project.take_id(), true, fx, preset});
    commit();
}

}  // namespace app
