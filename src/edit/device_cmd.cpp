// The edits of the devices around the studio (the tablet remote and the
// hardware controller): a channel's own values, the song's switches and the
// record arm, heard at once and recorded when the device lets go.
#include <algorithm>
#include <cmath>

#include "edit/session.hpp"

namespace app {

// Writes to the channel directly and leaves the commit to end_device_gesture, so a whole fader
// move is recorded once. False means only that the node has no channel; a NaN or infinite level
// returns true and changes nothing.
bool Session::set_fader_live(const model::Node& node, float db, std::optional<FaderRange> range) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch) return false;
    if (!std::isfinite(db)) return true;
    if (range) {
        ch->volume_db = std::clamp(db, range->lowest, range->highest);
    } else {
        // Without a range, the bottom of the travel drops to -120 dB: -59.97 becomes -120, while
        // -59.9 is kept.
        db = std::clamp(db, -60.0f, 6.0f);
        ch->volume_db = db <= -59.95f ? -120.0f : db;
    }
    value_gesture_ = true;
    replan = true;
    return true;
}

bool Session::set_channel_pan_live(const model::Node& node, float pan) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch) return false;
    if (!std::isfinite(pan)) return true;
    ch->pan = std::clamp(pan, -1.0f, 1.0f);
    value_gesture_ = true;
    replan = true;
    return true;
}

bool Session::set_channel_switch_live(const model::Node& node, ChannelSwitch which, bool on) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch) return false;
    switch (which) {
        case ChannelSwitch::Mute: ch->mute = on; break;
        case ChannelSwitch::Solo: ch->solo = on; break;
        case ChannelSwitch::Eq: ch->eq.on = on; break;
        case ChannelSwitch::Comp: ch->comp.on = on; break;
    }
    value_gesture_ = true;
    replan = true;
    return true;
}

void Session::set_song_switch_live(SongSwitch which, bool on) {
    (which == SongSwitch::Metronome ? project.metronome : project.delay_comp) = on;
    value_gesture_ = true;
    replan = true;
}

// Not part of a gesture: it commits at once, even when the track was not found.
void Session::set_arm(std::uint64_t track, bool on) {
    if (model::Track* t = project.track(track)) t->arm = on;
    commit();
}

// The start is raised to 0 before the check, so -100 to 50 loops 0 to 50, while -100 to 0 is
// ignored and the old loop stays.
void Session::loop_span_live(std::int64_t start, std::int64_t end) {
    start = std::max<std::int64_t>(start, 0);
    if (end <= start) return;
    project.loop_start = start;
    project.loop_end = end;
    value_gesture_ = true;
    replan = true;
}

// Clears the flag first, then commits what the live setters wrote.
void Session::end_device_gesture() {
    value_gesture_ = false;
    commit();
}

}  // namespace app
