/*
 * Fills in the operation tables of four instrument kinds, through which a record gets its sound
 * state, its state key and, for some kinds, a display name. Makers, the ROM finder and the model
 * test are installed at run time through the setters and looked up at each call, so the tables can
 * stay constant. The second half serves the machine list: it makes a machine's record, finds its
 * ROM and banks, and forms its labels and key. `library_gear` decides there whether the gear
 * library or the installed finder is asked.
 */
#include "instruments/hosted/kind.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/params_gen.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/gear/banks.hpp"
#include "instruments/gear/library.hpp"
#include "instruments/gear/record.hpp"
#include "instruments/gear/state.hpp"
#include "instruments/hosted/machines.hpp"
#include "json/value.hpp"

namespace instrument {

namespace {

// Each pointer is loaded once into a local and then tested and called from there. Loading it again
// for the call could yield null if another thread had changed it in between.
std::atomic<HostedMaker> HOSTED{nullptr};
std::atomic<HostedMaker> KESTRIN{nullptr};
std::atomic<MachineRomFinder> ROM_FINDER{nullptr};
std::atomic<RomIsTi> KESTRIN_TI{nullptr};

// The state the installed maker builds for a hosted record; null (silence)
// until a maker is installed or when it builds none.
std::unique_ptr<InstState> hosted_state(const Instrument& record, std::uint32_t sample_rate) {
    if (HostedMaker m = HOSTED.load()) return m(record, sample_rate);
    return nullptr;
}

// Settings kept as read, by key (object form only).
const json::Value* setting(const json::Value& settings, std::string_view key) {
    return settings.kind == json::Value::Kind::Object ? settings.find(key) : nullptr;
}

// A missing setting and one of another type both read as empty text, so the key builders need no
// checks of their own.
std::string setting_text(const json::Value* v) {
    return v && v->kind == json::Value::Kind::String ? v->text : std::string{};
}

// Returns the digits as they stand in the settings, without converting them; "0" takes the place
// of anything that is not a number.
std::string setting_number(const json::Value* v) {
    return v && v->kind == json::Value::Kind::Number ? v->text : std::string("0");
}

// The Gear machine numbered `n` in a record; a number past the list names the last.
const Machine& gear_machine(std::uint64_t n) {
    // With five machines, number 9 gives the one at index 4. The list must not be empty, or the
    // size less one would wrap.
    const auto list = gear_machines();
    return *list[std::min<std::uint64_t>(n, list.size() - 1)];
}

// The emulated model, by its number or by the name files give it.
std::string gear_name(const Instrument& record) {
    // The setting may be a position in the machine list or a name, either the model or the file
    // name. An unknown name or a missing setting falls back to the first machine.
    const json::Value* g = record.data.settings.find("gear");
    if (g && g->kind == json::Value::Kind::Number) {
        std::uint64_t n = 0;
        // On text that does not start with digits, or a number too large, `n` remains 0 and the
        // first machine is named.
        std::from_chars(g->text.data(), g->text.data() + g->text.size(), n);
        return gear_machine(n).model;
    }
    if (g && g->kind == json::Value::Kind::String) {
        for (const Machine* m : gear_machines())
            if (g->text == m->model || g->text == m->file_name) return m->model;
    }
    return gear_machines().front()->model;
}

// The emulator's patch library: model, ROM and bank files.
std::string gear_lib_key(const json::Value& s) {
    // Parts are joined with bars: gear "x", ROM "r" and files "a" and "b" give "x|r|a|b". A
    // numbered gear is turned into its file name first, so it shares its key with a record that
    // holds that file name.
    std::string key;
    const json::Value* g = setting(s, "gear");
    if (g && g->kind == json::Value::Kind::String) {
        key = g->text;
    } else {
        std::uint64_t n = 0;
        if (g && g->kind == json::Value::Kind::Number)
            std::from_chars(g->text.data(), g->text.data() + g->text.size(), n);
        key = gear_machine(n).file_name;
    }
    key += "|" + setting_text(setting(s, "rom")) + "|";
    const json::Value* files = setting(s, "files");
    if (files && files->kind == json::Value::Kind::Array) {
        for (std::size_t i = 0; i < files->items.size(); ++i) {
            if (i) key += "|";
            // A file entry that is not text adds an empty part, so the entries after it keep their
            // positions.
            key += setting_text(&files->items[i]);
        }
    }
    return key;
}

// Code [1, 2, 3] and uid 7 at 48000 give "AU|[1, 2, 3]|7|48000". Exactly three code parts are
// written, with "0" for each one missing, so the key keeps its shape for incomplete settings.
std::string au_key(const json::Value& s, std::uint32_t rate) {
    std::string key = "AU|[";
    const json::Value* code = setting(s, "code");
    for (std::size_t i = 0; i < 3; ++i) {
        if (i) key += ", ";
        key += code && code->kind == json::Value::Kind::Array && i < code->items.size()
                   ? setting_number(&code->items[i])
                   : std::string("0");
    }
    return key + "]|" + setting_number(setting(s, "uid")) + "|" + std::to_string(rate);
}

// `constexpr` lets the table be built before the program runs. The lambdas capture nothing and
// read the installed pointers when they are called, so a maker set later still takes effect.
constexpr KindOps kestrin_made() {
    KindOps ops;
    ops.make_state = [](const Instrument& record, std::uint32_t rate) -> std::unique_ptr<InstState> {
        if (HostedMaker m = KESTRIN.load()) return m(record, rate);
        return nullptr;
    };
    ops.state_key = [](const Instrument& record, std::uint32_t rate) {
        // The rate and the ROM path are both in the key, so a change of either one asks for a
        // different state.
        return "Kestrin|" + std::to_string(rate) + "|" + setting_text(setting(record.data.settings, "rom"));
    };
    ops.display_name = [](const Instrument& record) {
        // Until a test is installed the plain name is shown.
        const RomIsTi ti = KESTRIN_TI.load();
        return std::string(ti && ti(setting_text(setting(record.data.settings, "rom"))) ? "KesTIrin" : "Kestrin");
    };
    return ops;
}

// The one kind here whose states come straight from the gear library, without an installed maker.
constexpr KindOps gear_made() {
    KindOps ops;
    ops.state_key = [](const Instrument& record, std::uint32_t rate) {
        return "Gear|" + std::to_string(rate) + "|" + gear_lib_key(record.data.settings);
    };
    ops.display_name = gear_name;
    ops.make_state = gear::make_state;
    return ops;
}

constexpr KindOps external_made() {
    KindOps ops;
    // A new track's record holds only its kind; without a "midi_out" setting its state key is
    // "External|".
    ops.new_track = [] {
        Instrument inst;
        inst.data.kind = "External";
        return inst;
    };
    ops.make_state = hosted_state;
    // The hardware plays at its own rate: only the MIDI output tells states apart.
    ops.state_key = [](const Instrument& record, std::uint32_t) {
        return "External|" + setting_text(setting(record.data.settings, "midi_out"));
    };
    return ops;
}

// Shares the installed maker with the external kind; the maker gets the whole record and can tell
// the two apart by it.
constexpr KindOps audio_unit_made() {
    KindOps ops;
    ops.make_state = hosted_state;
    ops.state_key = [](const Instrument& record, std::uint32_t rate) { return au_key(record.data.settings, rate); };
    ops.display_name = [](const Instrument&) { return std::string("Audio Unit"); };
    return ops;
}

}  // namespace

// `constinit` requires these tables to be ready before any run-time initialiser, so static objects
// elsewhere can use them whatever the order of start-up.
constinit const KindOps kestrin_ops = kestrin_made();
constinit const KindOps gear_ops = gear_made();
constinit const KindOps external_ops = external_made();
constinit const KindOps audio_unit_ops = audio_unit_made();

// Takes effect at the next call that needs a maker; states already built are not touched. Passing
// null uninstalls it, and `hosted_state` then returns null again.
void set_hosted_maker(HostedMaker maker) { HOSTED.store(maker); }
void set_kestrin_maker(HostedMaker maker) { KESTRIN.store(maker); }
void set_machine_rom_finder(MachineRomFinder finder) { ROM_FINDER.store(finder); }
void set_kestrin_ti_test(RomIsTi test) { KESTRIN_TI.store(test); }

namespace {

// The library emulator a machine of the list is, if it is one.
std::optional<gear::Gear> library_gear(const Machine& m) {
    // The kind is compared by address. The file name may be null, so it is tested before it is
    // handed on.
    return m.kind == &gear_kind && m.file_name ? gear::gear_named(m.file_name) : std::nullopt;
}

}  // namespace

// An empty string means that no ROM was found. A machine of the gear kind that the library does
// not know also gets one, and the installed finder is not asked for it.
std::string machine_rom(const Machine& m) {
    if (m.kind == &gear_kind) {
        // The library emulators look in their own data folders.
        const auto kind = library_gear(m);
        return kind ? gear::find_rom(*kind).value_or(std::string()) : std::string();
    }
    if (MachineRomFinder f = ROM_FINDER.load()) return f(m);
    return {};
}

// Tries the remembered paths before searching. Only library emulators use them: for another
// machine `kept` is ignored and `remember` is not called.
std::string machine_rom(const Machine& m, std::span<const std::pair<std::string, std::string>> kept,
                        const std::function<void(const std::string& key, const std::string& path)>& remember) {
    const auto kind = library_gear(m);
    if (!kind) return machine_rom(m);
    const std::string key = machine_key(m);
    // `rom_ok` answers with an objection, so empty text means the file will do. A path whose file
    // no longer passes is skipped and the search below replaces it.
    for (const auto& [k, path] : kept)
        if (k == key && !path.empty() && gear::rom_ok(*kind, path).empty()) return path;
    std::string found = machine_rom(m);
    // Only a path that was found is handed on, so a failed search does not overwrite a remembered
    // one with nothing. `remember` itself may be empty.
    if (!found.empty() && remember) remember(key, found);
    return found;
}

// Does nothing for a machine outside the library or for settings that are not an object. If no
// banks are found, the record gets an empty list, which also clears an earlier one.
void set_machine_banks(Instrument& inst, const Machine& m) {
    const auto kind = library_gear(m);
    if (!kind || inst.data.settings.kind != json::Value::Kind::Object) return;
    json::Value files = json::Value::array();
    for (const std::string& f : gear::find_banks(*kind)) files.items.push_back(json::Value::string(f));
    auto& members = inst.data.settings.members;
    for (auto& [key, value] : members)
        if (key == "files") {
            // Replaced where it stands, which keeps the order of the members. The return has to
            // follow at once, because `files` has been moved from.
            value = std::move(files);
            return;
        }
    members.emplace_back("files", std::move(files));
}

// Built once and kept, so the span and its pointers stay valid. A record may name its gear by a
// position in this list, so a change in the order of `machines` changes what such records mean.
std::span<const Machine* const> gear_machines() {
    static const std::vector<const Machine*> list = [] {
        std::vector<const Machine*> out;
        for (const Machine& m : machines)
            if (m.kind == &gear_kind) out.push_back(&m);
        return out;
    }();
    return list;
}

// The first part is made a string so that the additions join text; two character pointers cannot
// be added.
std::string machine_short_label(const Machine& m) {
    return std::string(m.model) + " \u00B7 " + m.hardware + " emulation";
}

std::string machine_long_label(const Machine& m) {
    return std::string("Add ") + m.model + " (" + m.hardware + " emulation)";
}

// A library emulator gets the complete default settings of its gear. Other machines get a short
// record: "gear" only if they have a file name, and an empty "rom".
Instrument machine_record(const Machine& m) {
    Instrument inst;
    inst.data.kind = m.kind->name;
    // a library emulator's record whole, in its own order
    if (const auto kind = library_gear(m)) {
        gear::GearParams p;
        p.gear = *kind;
        inst.data.settings = gear::to_value(p);
        return inst;
    }
    auto& members = inst.data.settings.members;
    json::Value text;
    text.kind = json::Value::Kind::String;
    if (m.file_name) {
        text.text = m.file_name;
        members.emplace_back("gear", text);
    }
    // The same value is used for both members, so it is cleared here; otherwise "rom" would start
    // out holding the file name.
    text.text.clear();
    members.emplace_back("rom", std::move(text));
    return inst;
}

// Changes an existing "rom" member and adds none, so a record without one stays as it is.
// `machine_record` puts the member there for machines outside the library.
void set_machine_rom(Instrument& inst, const std::string& rom) {
    for (auto& [key, value] : inst.data.settings.members)
        if (key == "rom") value.text = rom;
}

// Remembered ROM paths are looked up by this key, so a different spelling would no longer match
// those already kept. The cast to unsigned char is needed because `tolower` is undefined for
// negative values, which plain characters above 127 may have.
std::string machine_key(const Machine& m) {
    std::string key = m.file_name ? m.file_name : m.model;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// No table of their own: the emulated machines and the external instruments
// have no automatable parameters here; a plug-in's come from its running unit.
constinit const params_gen::Table kestrin_params{"Kestrin", {}, 0, {}};
constinit const params_gen::Table gear_params{"Gear", {}, 0, {}};
constinit const params_gen::Table external_params{"External", {}, 0, {}};
constinit const params_gen::Table audio_unit_params{
    "AudioUnit", {}, 0, {}, 0, params_gen::Label::Coll, params_gen::Extras::None, false, false, true};

}  // namespace instrument
