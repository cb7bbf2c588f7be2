/*
 * Changes the settings object held by a track's emulated, external or hosted instrument. Each
 * entry point first finds an instrument of the right sort and returns false without one. A new ROM
 * is written into the existing record and committed at once, while whole settings objects go
 * through replace_settings, which either previews them or commits.
 */
#include "edit/emu_record.hpp"

#include <algorithm>
#include <iterator>

#include "edit/session.hpp"
#include "edit/values.hpp"
#include "instruments/gear/record.hpp"
#include "instruments/hosted/kind.hpp"
#include "instruments/hosted/machines.hpp"

namespace app {

namespace {

// The pointer leads into the track itself, so it is good only while that track and its instrument
// stay in place.
instrument::Instrument* emulated(Session& s, std::uint64_t track) {
    model::Track* t = s.project.track(track);
    if (!t || !t->instrument) return nullptr;
    const instrument::InstrumentKind* k = t->instrument->entry();
    return k && k->emulated ? &*t->instrument : nullptr;
}

}  // namespace

bool set_emulator_rom(Session& s, std::uint64_t track, std::uint8_t target, const std::string& path) {
    instrument::Instrument* inst = emulated(s, track);
    if (!inst || target > 6) return false;
    json::Value& settings = inst->data.settings;
    // a kind whose records name their machine takes the ROM of the machine
    // of that number; one that names none (the Virus), the last targets
    const instrument::InstrumentKind* kind = inst->entry();
    // Being listed in the machine table with a file name decides which targets are valid: 0 to 4
    // for such a kind, 5 and 6 for the others.
    const bool named = std::any_of(std::begin(instrument::machines), std::end(instrument::machines),
                                   [&](const instrument::Machine& m) { return m.kind == kind && m.file_name; });
    if (!named) {
        if (target < 5) return false;
    } else {
        if (target >= 5) return false;
        const gear::ReadResult r = gear::read_params(settings);
        // The record's own machine number must equal the target, so a ROM for machine 2 is refused
        // by a track set to machine 3. Nothing has been written at this point.
        if (!r.params || static_cast<std::uint8_t>(r.params->gear) != target) return false;
        // a library emulator's record is written whole, in its own order
        gear::GearParams p = *r.params;
        p.rom = path;
        p.bank = 0;
        p.program = 0;
        settings = gear::to_value(p);
        s.commit();
        return true;
    }
    // An existing object keeps its other members; anything else is replaced by an empty object so
    // that the members can be set.
    if (settings.kind != json::Value::Kind::Object) settings = json::Value::object();
    set_member(settings, "rom", json_text(path));
    set_member(settings, "bank", json_number(0));
    set_member(settings, "program", json_number(0));
    s.commit();
    return true;
}

namespace {

bool replace_settings(Session& s, instrument::Instrument* inst, const json::Value& settings, bool commit) {
    if (!inst || settings.kind != json::Value::Kind::Object) return false;
    if (!(inst->data.settings == settings)) {
        inst->data.settings = settings;
        // A preview only asks for a new plan. When the gesture ends, the last preview has often
        // written the same settings already, so a committing call goes on to commit and returns
        // true even though nothing differs; an unchanged preview returns false.
        s.replan = true;
    } else if (!commit) {
        return false;
    }
    if (commit) s.commit();
    return true;
}

}  // namespace

bool set_emulator_settings(Session& s, std::uint64_t track, const json::Value& settings, bool commit) {
    return replace_settings(s, emulated(s, track), settings, commit);
}

bool set_external_settings(Session& s, std::uint64_t track, const json::Value& settings, bool commit) {
    model::Track* t = s.project.track(track);
    instrument::Instrument* inst = t && t->instrument && t->instrument->external() ? &*t->instrument : nullptr;
    return replace_settings(s, inst, settings, commit);
}

bool set_hosted_settings(Session& s, std::uint64_t track, const json::Value& settings, bool commit) {
    model::Track* t = s.project.track(track);
    instrument::Instrument* inst = t && t->instrument && t->instrument->hosted() ? &*t->instrument : nullptr;
    return replace_settings(s, inst, settings, commit);
}

}  // namespace app
