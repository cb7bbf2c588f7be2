/*
 * Keeps undo and redo as snapshots of the whole project and moves the open project between them.
 * An edit changes the project in place and then calls commit(), which fingerprints it and stores a
 * copy only if the fingerprint differs from the last one. The back of the undo list is the current
 * recorded state, so undoing moves that entry to the redo list and hands back the one before it.
 * Restoring overwrites the open project, but the metronome setting and the stretched renders are
 * carried across.
 */
#include <algorithm>

#include "edit/session.hpp"
#include "instruments/ferrovox/params.hpp"
#include "model/fingerprint.hpp"

namespace app {

namespace {

// The compact text's fingerprint; a project the writer cannot write counts
// as the empty text.
// The text is written into a buffer kept per thread, so that a large
// project's commit neither regrows it nor faults in fresh pages each time.
std::uint64_t print_of(const model::Project& p) {
    thread_local std::string text;
    text.clear();
    if (text.capacity() < 128) text.reserve(128);
    if (!model::write_project_json(p, text)) text.clear();
    // Taken before the swap below, which empties the text. A 100 MiB buffer is released after a 20
    // MiB text but kept after a 30 MiB one, since 4 times 30 exceeds 100.
    const auto print = fingerprint::of_bytes_with_length(text);
    // A buffer far larger than this project's text is given back.
    if (text.capacity() > (std::size_t{64} << 20) && text.capacity() > 4 * text.size()) std::string().swap(text);
    return print;
}

// Walks nested values recursively; each level adds its own record, text and member keys.
std::size_t value_bytes(const json::Value& v) {
    std::size_t n = sizeof(json::Value) + v.text.capacity();
    for (const auto& i : v.items) n += value_bytes(i);
    for (const auto& [k, m] : v.members) n += k.capacity() + value_bytes(m);
    return n;
}

std::size_t channel_bytes(const model::Channel& ch) {
    return ch.sends.capacity() * sizeof(model::SendSlot) + ch.inserts.capacity() * sizeof(insert::Insert);
}

// What a copy of the project holds of its own: its records and texts, not
// the note lists and audio it shares with the open project.
std::size_t structure_bytes(const model::Project& p) {
    std::size_t n = sizeof(model::Project) + p.name.capacity() + channel_bytes(p.master);
    n += p.tempo_map.capacity() * sizeof(tempo::TempoPoint);
    n += p.buses.capacity() * sizeof(model::Bus) + p.groups.capacity() * sizeof(model::Group);
    for (const auto& b : p.buses) n += b.name.capacity() + channel_bytes(b.ch);
    for (const auto& g : p.groups) n += g.name.capacity();
    n += p.sources.capacity() * sizeof(model::Source);
    for (const auto& s : p.sources) n += s.path.capacity() + s.name.capacity();
    n += p.decoded_audio.size() * 48;
    n += p.tracks.capacity() * sizeof(model::Track);
    for (const auto& t : p.tracks) {
        n += t.name.capacity() + channel_bytes(t.ch) + t.midi_fx.capacity() * sizeof(model::MidiFxEntry);
        if (t.instrument) n += value_bytes(t.instrument->data.settings) + sizeof(synth::SynthParams);
        // The typed settings are measured by the kind's own function; without an instrument or a
        // kind nothing is added.
        if (const instrument::InstrumentKind* k = t.instrument ? t.instrument->typed.kind() : nullptr)
            n += k->ops->bytes(t.instrument->typed.of(*k));
        n += t.clips.capacity() * sizeof(model::Clip);
        for (const auto& c : t.clips) {
            n += c.name.capacity() + c.env.capacity() * sizeof(model::EnvPt) + c.cc.capacity() * sizeof(model::CcPt);
            n += c.takes.capacity() * sizeof(takes::Take) + c.comp.capacity() * sizeof(takes::CompSeg);
        }
        n += t.auto_.capacity() * sizeof(automation::Lane);
        for (const auto& l : t.auto_)
            n += l.points.capacity() * sizeof(automation::Point) + l.patterns.capacity() * sizeof(automation::Pattern);
    }
    return n;
}

// A copy for the history: the stretched renders stay with the open project.
std::shared_ptr<const model::Project> stored_copy(const model::Project& p) {
    auto copy = std::make_shared<model::Project>(p);
    copy->stretched_audio.clear();
    return copy;
}

}  // namespace

std::uint64_t fingerprint(const model::Project& p) { return print_of(p); }

History::Entry History::entry_of(const model::Project& p) {
    Entry e;
    e.print = print_of(p);
    e.bytes = structure_bytes(p);
    e.project = stored_copy(p);
    return e;
}

// The starting state is the first entry, so the first undo has something to return to.
History History::make(const model::Project& p) {
    History h;
    h.undo_.push_back(entry_of(p));
    h.last_ = h.undo_.back().print;
    h.bytes_ = h.undo_.back().bytes;
    return h;
}

// Counts the oldest states to drop, then erases them in one go. The state limit holds regardless,
// but the byte budget stops at two states so that one undo remains: with a budget of 100 and
// states of 60, 70 and 80 bytes, only the 60 goes.
void History::trim() {
    std::size_t drop = 0;
    std::size_t bytes = bytes_;
    while (undo_.size() - drop > kMaxStates ||
           (bytes > budget && undo_.size() - drop > 2)) {
        bytes -= undo_[drop].bytes;
        ++drop;
    }
    if (drop == 0) return;
    undo_.erase(undo_.begin(), undo_.begin() + static_cast<std::ptrdiff_t>(drop));
    bytes_ = bytes;
}

bool History::record(const model::Project& p) {
    const auto print = print_of(p);
    // An unchanged project returns here, before the redo list is cleared, so an empty commit after
    // an undo does not lose the redo steps.
    if (print == last_ && !undo_.empty()) return false;
    Entry e;
    e.print = print;
    e.bytes = structure_bytes(p);
    e.project = stored_copy(p);
    bytes_ += e.bytes;
    undo_.push_back(std::move(e));
    // bytes_ covers both lists, so the redo share must come off before trim(), or undo states
    // would be dropped for memory already given up.
    for (const auto& r : redo_) bytes_ -= r.bytes;
    redo_.clear();
    last_ = print;
    trim();
    return true;
}

std::shared_ptr<const model::Project> History::undo() {
    // A single entry is the current state itself, with nothing before it.
    if (undo_.size() < 2) return nullptr;
    redo_.push_back(std::move(undo_.back()));
    undo_.pop_back();
    // The next record() compares against the restored state, not the one just undone. bytes_ stays
    // as it is because the entry only changed lists.
    last_ = undo_.back().print;
    return undo_.back().project;
}

std::shared_ptr<const model::Project> History::redo() {
    if (redo_.empty()) return nullptr;
    undo_.push_back(std::move(redo_.back()));
    redo_.pop_back();
    last_ = undo_.back().print;
    return undo_.back().project;
}

// The history is built from the member, since the parameter has been moved from; project therefore
// has to be declared before history.
Session::Session(model::Project p) : project(std::move(p)), history(History::make(project)) {
    saved_edits = edits;
    saved_print = fingerprint::autosave(project);
}

void Session::commit() {
    const bool frozen = std::any_of(project.tracks.begin(), project.tracks.end(),
                                    [](const model::Track& t) { return t.freeze.has_value(); });
    // Stale flags are refreshed before record(), so the stored copy carries them.
    if (frozen)
        for (auto& t : project.tracks)
            if (t.freeze) t.freeze->stale = fingerprint::freeze_print(t) != t.freeze->print;
    replan = true;
    // Counts commits, including those where record() finds no change.
    ++edits;
    history.record(project);
}

void Session::drop_gone_selection() {
    std::set<std::uint64_t> alive;
    for (const auto& t : project.tracks)
        for (const auto& c : t.clips)
            if (sel_clips.count(c.id)) alive.insert(c.id);
    sel_clips = std::move(alive);
}

void Session::after_restore(std::shared_ptr<const model::Project> state, const char* message) {
    const bool metronome = project.metronome;
    // Stored copies have no stretched renders, so these are moved out before the assignment would
    // wipe them.
    auto stretched = std::move(project.stretched_audio);
    project = *state;
    project.stretched_audio = std::move(stretched);
    project.metronome = metronome;
    replan = true;
    // Needs the restored tracks in place: selected clips that do not exist in this state are
    // dropped.
    drop_gone_selection();
    dragging = false;
    status = message;
}

void Session::undo() {
    if (auto state = history.undo()) after_restore(std::move(state), "Undo");
}

void Session::redo() {
    if (auto state = history.redo()) after_restore(std::move(state), "Redo");
}

void Session::replace_project(model::Project p) {
    project = std::move(p);
    // A fresh history keeps undo from reaching back into the project just replaced.
    history = History::make(project);
    tempo_origin_.reset();
    replan = true;
}

}  // namespace app
