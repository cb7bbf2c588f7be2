// Instrument records, MIDI notes and controller points from the editors'
// gestures.
#include <memory>

#include "edit/clips.hpp"
#include "edit/session.hpp"

namespace app {

// The record is replaced only when the track already holds an instrument of the same kind; false
// means nothing changed. An equal record returns true before the flags are raised, so a gesture
// that repeats a value asks for no new plan.
bool Session::set_instrument_live(std::uint64_t track, const instrument::Instrument& inst) {
    model::Track* t = project.track(track);
    if (!t || !t->instrument || t->instrument->kind() != inst.kind()) return false;
    if (*t->instrument == inst) return true;
    *t->instrument = inst;
    value_gesture_ = true;
    replan = true;
    return true;
}

bool Session::set_midi_fx_live(std::uint64_t track, std::vector<model::MidiFxEntry> chain) {
    model::Track* t = project.track(track);
    if (!t) return false;
    if (t->midi_fx == chain) return true;
    t->midi_fx = std::move(chain);
    // As in the other setters here, nothing is committed: the change is only marked as a value
    // gesture.
    value_gesture_ = true;
    replan = true;
    return true;
}

bool Session::set_notes_live(std::uint64_t clip, std::vector<midi::Note> notes) {
    model::Clip* c = edit::clip_by_id(project, clip);
    if (!c || !c->is_midi()) return false;
    if (*c->notes == notes) return true;
    // The stored list is const and shared, so new notes come as a new list; a holder of the old
    // pointer keeps the notes it had.
    c->notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
    value_gesture_ = true;
    replan = true;
    return true;
}

bool Session::set_clip_cc_live(std::uint64_t clip, std::vector<model::CcPt> points) {
    model::Clip* c = edit::clip_by_id(project, clip);
    if (!c) return false;
    if (c->cc == points) return true;
    c->cc = std::move(points);
    value_gesture_ = true;
    replan = true;
    return true;
}

}  // namespace app
