// The song's switches and the values of single tracks, as the views change
// them: each ends in one commit, except the knob gesture, which is heard
// live and committed once when the drag ends.
#include <algorithm>
#include <cmath>

#include "edit/session.hpp"

namespace app {

void Session::toggle_metronome() {
    project.metronome = !project.metronome;
    replan = true;
}

void Session::set_click(const model::ClickTrack& click) {
    // Equal settings return early, so they cause neither a replan nor a commit.
    if (click == project.click) return;
    project.click = click;
    replan = true;
    commit();
}

void Session::click_level_live(float db) {
    // The check comes before the clamp because std::clamp passes NaN through. The change is heard
    // by the replan and committed later by end_value_gesture.
    if (!std::isfinite(db)) return;
    project.click.volume_db = std::clamp(db, -48.0f, 6.0f);
    value_gesture_ = true;
    replan = true;
}

void Session::click_pan_live(float pan) {
    if (!std::isfinite(pan)) return;
    // Clamped before the comparison, so dragging on past the end, say to 1.5 with the pan already
    // at 1, counts as no change.
    pan = std::clamp(pan, -1.0f, 1.0f);
    if (pan == project.click.pan) return;
    project.click.pan = pan;
    value_gesture_ = true;
    replan = true;
}

void Session::toggle_delay_comp() {
    project.delay_comp = !project.delay_comp;
    commit();
}

void Session::rename_track(std::uint64_t track, const std::string& name) {
    model::Track* t = project.track(track);
    if (!t || name.empty() || name == t->name) return;
    t->name = name;
    // A folder track with its own bus shares its name with that bus, so both are renamed in the
    // same commit.
    if (t->folder && t->folder->bus)
        if (model::Bus* b = project.bus(*t->folder->bus)) b->name = name;
    commit();
}

void Session::delete_clips(const std::set<std::uint64_t>& ids) {
    if (ids.empty()) return;
    const std::set<std::uint64_t> gone = ids;  // the list may be the selection itself
    remove_clips_in(project.tracks, gone);
    std::erase_if(sel_clips, [&](std::uint64_t id) { return gone.count(id) > 0; });
    commit();
}

// Flips each clip by itself: in a mixed selection the muted ones sound and the sounding ones go
// silent. Ids that match no clip lead to no commit.
void Session::toggle_mute(const std::set<std::uint64_t>& ids) {
    bool any = false;
    for (auto& t : project.tracks)
        for (auto& c : t.clips)
            if (ids.count(c.id)) {
                c.muted = !c.muted;
                any = true;
            }
    if (any) commit();
}

std::uint64_t Session::add_bus() {
    const std::uint64_t id = project.add_bus();
    commit();
    return id;
}

// Leaves the new bus uncommitted until end_value_gesture. An empty name keeps the one the project
// gave it.
std::uint64_t Session::add_bus_live(const std::string& name) {
    const std::uint64_t id = project.add_bus();
    if (model::Bus* b = project.bus(id); b && !name.empty()) b->name = name;
    value_gesture_ = true;
    replan = true;
    return id;
}

std::optional<std::uint64_t> Session::output_to_new_bus(const model::Node& node) {
    // Checked before the bus is made, so a node without a channel, or the master, doesn't leave an
    // unused bus behind.
    if (!project.channel_mut(node) || std::holds_alternative<model::NodeMaster>(node)) return std::nullopt;
    const std::uint64_t id = project.add_bus();
    // Fetched anew after add_bus, so that no channel pointer has to outlive a change to the
    // project's buses.
    if (model::Channel* ch = project.channel_mut(node)) ch->output = model::DestBus{id};
    replan = true;
    commit();
    return id;
}

void Session::rename_bus(std::uint64_t bus, const std::string& name) {
    model::Bus* b = project.bus(bus);
    if (!b || name.empty() || name == b->name) return;
    b->name = name;
    commit();
}

void Session::delete_bus(std::uint64_t bus) {
    if (!project.bus(bus)) return;
    project.remove_bus(bus);
    replan = true;
    commit();
}

void Session::set_volume_live(std::uint64_t track, float db) {
    model::Track* t = project.track(track);
    if (!t) return;
    t->ch.volume_db = db;
    value_gesture_ = true;
    replan = true;
}

void Session::set_pan_live(std::uint64_t track, float pan) {
    model::Track* t = project.track(track);
    if (!t || !std::isfinite(pan)) return;
    t->ch.pan = std::clamp(pan, -1.0f, 1.0f);
    value_gesture_ = true;
    replan = true;
}

void Session::set_beats_per_bar_live(std::uint32_t beats) {
    if (beats == project.beats_per_bar) return;
    project.beats_per_bar = beats;
    value_gesture_ = true;
    replan = true;
}

// Closes what the live setters opened by setting value_gesture_. Without an open gesture it does
// nothing, so several changes in one drag give one commit and a second call gives none.
void Session::end_value_gesture() {
    if (!value_gesture_) return;
    value_gesture_ = false;
    // The flag is already cleared here, so a gesture made while automation is recorded ends
    // without a commit from this method.
    if (recording_automation_) return;
    commit();
}

}  // namespace app
