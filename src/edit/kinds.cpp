/*
 * Builds the list of instruments a new track can have and makes tracks from its entries. The list
 * merges the built-in kinds with the emulated machines, sorted by menu position. An entry becomes
 * an instrument record, the record becomes a track in the project, and that track is then armed,
 * selected and opened in the editor before the change is committed. Requests the session can't
 * meet by itself, such as an audio input or a machine's ROM, are left in its want_input and
 * rom_request fields.
 */
#include <algorithm>
#include <cctype>

#include "edit/session.hpp"
#include "instruments/hosted/machines.hpp"
#include "instruments/kinds.hpp"

namespace app {

// Cuts the short label at its first middle dot, so "Foo · Bar" gives "Foo". Without a dot, find
// returns npos and substr keeps the whole label.
std::string KindEntry::name() const { return short_label.substr(0, short_label.find(" \u00B7 ")); }

// Built on the first call and not changed afterwards, so the entry pointers handed out by
// instrument_kind stay valid for the whole run.
const std::vector<KindEntry>& instrument_kinds() {
    static const std::vector<KindEntry> list = [] {
        std::vector<KindEntry> l;
        // A kind with a negative menu order gets no entry, so neither instrument_kind lookup finds
        // it.
        for (const instrument::InstrumentKind* k : instrument::kinds)
            if (k->menu.order >= 0) l.push_back({k->menu.short_label, k->menu.long_label, k->menu.order, k, nullptr});
        for (const instrument::Machine& m : instrument::machines)
            l.push_back({instrument::machine_short_label(m), instrument::machine_long_label(m), m.menu, m.kind, &m});
        // The stable sort keeps entries with equal order as they were pushed: built-in kinds
        // before machines.
        std::stable_sort(l.begin(), l.end(), [](const KindEntry& a, const KindEntry& b) { return a.order < b.order; });
        return l;
    }();
    return list;
}

const KindEntry* instrument_kind(std::string_view name) {
    for (const KindEntry& e : instrument_kinds())
        if (e.name() == name) return &e;
    return nullptr;
}

// Machine entries also carry a kind, so they are skipped here; otherwise a lookup by kind could
// return one particular machine.
const KindEntry* instrument_kind(const instrument::InstrumentKind& kind) {
    for (const KindEntry& e : instrument_kinds())
        if (e.kind == &kind && !e.machine) return &e;
    return nullptr;
}

instrument::Instrument default_instrument(const KindEntry& kind) {
    if (kind.machine) return instrument::machine_record(*kind.machine);
    if (kind.kind && kind.kind->ops->new_track) return kind.kind->ops->new_track();
    // A kind kept as read starts from an empty record, which its reader
    // fills with its defaults.
    instrument::Instrument inst;
    if (kind.kind) inst.data.kind = kind.kind->name;
    return inst;
}

// Folders and automation tracks are left unarmed. Unless multi_arm is set, arming is exclusive and
// every other track is disarmed first. A track without an instrument records audio, so an input is
// asked for.
void Session::arm_new(std::uint64_t id) {
    model::Track* t = project.track(id);
    if (!t || t->is_folder() || t->automates) return;
    if (!multi_arm)
        for (auto& o : project.tracks) o.arm = false;
    t = project.track(id);
    t->arm = true;
    if (!t->instrument) want_input = true;
}

std::uint64_t Session::add_track() {
    const auto id = project.add_track();
    arm_new(id);
    sel_track = id;
    editor_track = id;
    commit();
    return id;
}

std::uint64_t Session::add_kind(const KindEntry& kind) {
    instrument::Instrument inst = default_instrument(kind);
    // An emulated machine starts with the ROM remembered for it, else the
    // first usable one of the user's folders; a library emulator also with
    // the bank files its folders hold.
    std::string rom;
    if (kind.machine) rom = rom_for_machine ? rom_for_machine(*kind.machine) : instrument::machine_rom(*kind.machine);
    if (!rom.empty()) instrument::set_machine_rom(inst, rom);
    if (kind.machine) instrument::set_machine_banks(inst, *kind.machine);
    // An external instrument starts on the first MIDI output whose name lacks "iac" in either
    // case; when none is left, the setting stays as it was.
    if (inst.external() && midi_outputs) {
        for (const std::string& out : midi_outputs()) {
            std::string low = out;
            std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            if (low.find("iac") != std::string::npos) continue;
            if (inst.data.settings.kind != json::Value::Kind::Object) inst.data.settings = json::Value::object();
            json::Value name;
            name.kind = json::Value::Kind::String;
            name.text = out;
            // Removes an earlier midi_out so that the key occurs once in the settings.
            std::erase_if(inst.data.settings.members, [](const auto& m) { return m.first == "midi_out"; });
            inst.data.settings.members.emplace_back("midi_out", std::move(name));
            break;
        }
    }
    const auto id = project.add_instrument_track(std::move(inst));
    arm_new(id);
    sel_track = id;
    editor_track = id;
    commit();
    // arm_new asks for an input only when the track has no instrument, so a kind that needs one
    // must ask here.
    if (kind.kind && kind.kind->menu.wants_input) want_input = true;
    // A machine without a ROM asks for one; any other track leaves no
    // request behind from an earlier add that nobody took.
    rom_request = kind.machine && rom.empty() ? std::optional(id) : std::nullopt;
    return id;
}

std::uint64_t Session::add_instrument(instrument::Instrument inst, const std::string& name) {
    const auto id = project.add_instrument_track(std::move(inst));
    if (model::Track* t = project.track(id); t && !name.empty()) t->name = name;
    arm_new(id);
    sel_track = id;
    editor_track = id;
    commit();
    return id;
}

// Puts a track of another instrument right below the source, with its colour, folder, MIDI input,
// MIDI effects and note clips. Audio clips and the group are not taken over.
void Session::duplicate_track_as(std::uint64_t source, const KindEntry& kind) {
    const model::Track* src = project.track(source);
    if (!src) return;
    // Copied by value because add_kind grows project.tracks, which can move the tracks and leave
    // src dangling.
    const model::Track copy = *src;
    const auto id = add_kind(kind);
    // Relies on add_kind having put the new track last; it is taken off the end to be inserted
    // beside its source.
    model::Track t = std::move(project.tracks.back());
    project.tracks.pop_back();
    std::string kind_name = kind.name();
    if (kind_name.empty()) kind_name = t.name;
    t.name = copy.name + " (" + kind_name + ")";
    t.color = copy.color;
    t.parent = copy.parent;
    t.midi_in = copy.midi_in;
    t.midi_fx = copy.midi_fx;
    t.group.reset();
    t.clips.clear();
    for (const auto& c : copy.clips)
        if (c.notes) {
            model::Clip m = c;
            // Clip ids must be unique in the project, so the copies can't keep the source's ids.
            m.id = project.take_id();
            t.clips.push_back(std::move(m));
        }
    const std::size_t n = t.clips.size();
    const int at = project.track_index(source);
    project.tracks.insert(at < 0 ? project.tracks.end() : project.tracks.begin() + at + 1, std::move(t));
    sel_clips.clear();
    sel_track = id;
    editor_track = id;
    status = "New " + kind_name + " track playing " + std::to_string(n) + " MIDI clip" + (n == 1 ? "" : "s") +
             " from " + copy.name;
    commit();
}

}  // namespace app
