#include <algorithm>

#include "edit/session.hpp"
#include "edit/values.hpp"

namespace app {

namespace {

struct Emulator {
    InstKind kind;
    const char* model;
    const char* hardware;
    const char* key;  // the record's name of the model
};
constexpr Emulator kEmulators[] = {{InstKind::Quillon, "Quillon", "Waldorf microQ", "Quillon"},
                                   {InstKind::Tarnfell, "Tarn Fell 2x", "Clavia Nord Lead 2x", "Tarnfell"},
                                   {InstKind::Kd7521, "KD-7521", "Roland JP-8000 / JP-8080", "Kd7521"},
                                   {InstKind::Pelloria, "Pelloria", "Waldorf Microwave II / XT", "Pelloria"},
                                   {InstKind::Starwell, "Starwell II", "Novation Zorerodov II", "Starwell"}};

const Emulator* emulator(InstKind k) {
    for (const auto& e : kEmulators)
        if (e.kind == k) return &e;
    return nullptr;
}

bool needs_rom(InstKind k) { return k == InstKind::Kestrin || k == InstKind::KesTIrin || emulator(k); }

std::string short_name(InstKind k) {
    for (const auto& e : instrument_kinds())
        if (e.kind == k) return e.short_label.substr(0, e.short_label.find(" \u00B7 "));
    return "";
}


}  // namespace

const std::vector<KindEntry>& instrument_kinds() {
    static const std::vector<KindEntry> list = [] {
        std::vector<KindEntry> l = {
            {"Ferrovox \u00B7 synth", "Add Ferrovox (synth)", InstKind::Ferrovox},
            {"Plyra \u00B7 sampler", "Add Plyra (sampler)", InstKind::Plyra},
            {"Tutora \u00B7 multisampler",
             "Add Tutora (multisampler: SFZ and SoundFont libraries, instruments you build or sample)", InstKind::Tutora},
            {"Padmora \u00B7 drum rack", "Add Padmora (drum rack)", InstKind::Padmora},
            {"Briskbeat \u00B7 synth drum machine", "Add Briskbeat (drum machine: every sound synthesized)",
             InstKind::Briskbeat},
            {"BriskBass \u00B7 electric bass", "Add BriskBass (electric bass: strings, pickups and amp, synthesized)",
             InstKind::BriskBass},
            {"BriskKeys \u00B7 pianos and electric pianos",
             "Add BriskKeys (grand, upright, tine and reed electric pianos, clav and bells, synthesized)",
             InstKind::BriskKeys},
            {"BriskGuitar \u00B7 electric guitar",
             "Add BriskGuitar (electric guitar: strings, pickups, pedals and amp, synthesized)", InstKind::BriskGuitar},
            {"BriskAir \u00B7 wind instruments",
             "Add BriskAir (flutes, reeds, saxophones and brass: blown tubes, synthesized)", InstKind::BriskAir},
            {"Skyrell \u00B7 northern lights",
             "Add Skyrell (aurora pads, star sparkles, ice bells and fjord echoes, played on a night sky)",
             InstKind::Skyrell},
            {"Ringmoss \u00B7 party synth",
             "Add Ringmoss (anthem supersaws, hoovers, plucks and hard techno basses, with an arpeggiator, a trance "
             "gate and a tempo pump)",
             InstKind::Ringmoss},
            {"Kestrin \u00B7 Virus A/B/C emulation", "Add Kestrin (Virus A/B/C emulation)", InstKind::Kestrin},
            {"KesTIrin \u00B7 Virus TI emulation", "Add KesTIrin (Virus TI emulation)", InstKind::KesTIrin},
        };
        for (const auto& e : kEmulators)
            l.push_back({std::string(e.model) + " \u00B7 " + e.hardware + " emulation",
                         std::string("Add ") + e.model + " (" + e.hardware + " emulation)", e.kind});
        l.push_back({"External \u00B7 your hardware synth", "Add External instrument (hardware synth)", InstKind::External});
        return l;
    }();
    return list;
}

instrument::Instrument default_instrument(InstKind kind) {
    // A kind of the registry starts from its own new-track sound; the
    // emulators and external instruments from the settings filled in here.
    if (const instrument::InstrumentKind* k = instrument::find_kind(short_name(kind)); k && k->ops->new_track)
        return k->ops->new_track();
    instrument::Instrument inst;
    auto& s = inst.data.settings;
    switch (kind) {
        case InstKind::Kestrin:
        case InstKind::KesTIrin:
            inst.data.kind = "Kestrin";
            s.members.emplace_back("rom", json_text(""));
            break;
        case InstKind::External: inst.data.kind = "External"; break;
        default:
            inst.data.kind = "Gear";
            s.members.emplace_back("gear", json_text(emulator(kind)->key));
            s.members.emplace_back("rom", json_text(""));
            break;
    }
    return inst;
}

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

std::uint64_t Session::add_kind(InstKind kind) {
    const auto id = project.add_instrument_track(default_instrument(kind));
    arm_new(id);
    sel_track = id;
    editor_track = id;
    commit();
    if (kind == InstKind::External) want_input = true;
    // The ROM search of the emulators arrives with them: until then every
    // emulator track starts without a ROM and asks for one.
    if (needs_rom(kind)) rom_request = id;
    return id;
}

void Session::duplicate_track_as(std::uint64_t source, InstKind kind) {
    const model::Track* src = project.track(source);
    if (!src) return;
    const model::Track copy = *src;
    const auto id = add_kind(kind);
    model::Track t = std::move(project.tracks.back());
    project.tracks.pop_back();
    std::string kind_name = short_name(kind);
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
