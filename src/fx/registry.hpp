// The effect kinds: what each kind declares in its own family folder (its
// name in files and on screen, its record, its running state, its latency,
// its parameter table, the fields of its record the table's rows name and
// its factory presets), and the list of all kinds
// (fx/kinds.cpp), which the areas that offer, build or describe effects
// iterate instead of naming kinds.
//
// Any thread reads the entries and the list: they are constants, set before
// the program runs, and looking one up allocates and locks nothing. `build`
// runs off the audio thread and allocates; `latency` allocates nothing;
// `presets`, `summary`, `state_key`, `start` and `elements` allocate. A
// field accessor (what `field` gives) allocates nothing: the engine writes
// automated values through it on the audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/params.hpp"
#include "base/params_gen.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"

namespace insert {

// A factory preset of any kind, in the one form the preset lists take.
struct FactoryPreset {
    std::string name;
    std::string category;
    Fx settings;
};

// Where the key of a kind that takes a side chain comes from: a track, and
// optionally one pad of that track's drum kit; none when unset.
struct SideChainKey {
    std::optional<std::uint64_t> source;
    std::optional<std::uint8_t> pad;
};

// The float or flag field of the settings' typed record that a parameter
// names, for the band `element` where it is a band's; none for settings of
// another kind and for a band the record does not have.
using FieldAccess = params::Slot (*)(Fx& settings, std::uint32_t element);

// One effect kind, defined in its family's folder (`<family>/kinds.cpp`).
struct EffectKind {
    const char* name = "";     // in files ("Eq")
    const char* display = "";  // in menus, slot labels and preset folders ("EQ")
    const char* record = "";   // the settings record, as reading errors name it ("Eq")
    // Place in the add-effect menu, lowest first; negative for a kind the
    // menu does not offer.
    int menu = -1;
    // The automatable parameters and their numbers in project files.
    const params_gen::Table* params = nullptr;
    // The running state for the settings at the rate; none when it cannot be
    // built (the insert then passes the signal unchanged). Null for a kind
    // without processing.
    std::unique_ptr<FxState> (*build)(const Fx& settings, std::uint32_t sample_rate,
                                      const ImpulseLoader& loader) = nullptr;
    // Frames of delay the kind adds at the rate; null for none.
    std::uint64_t (*latency)(const Fx& settings, std::uint32_t sample_rate) = nullptr;
    // The kind's factory presets, in list order; null for none.
    std::vector<FactoryPreset> (*presets)() = nullptr;
    // The one-line summary beside the effect's name; null when the typed
    // record summarises itself (or, kept as read, shows nothing).
    std::string (*summary)(const Fx& settings) = nullptr;
    // The key of the running state the settings need at the rate; null for
    // the display name and the rate ("EQ|48000").
    std::string (*state_key)(const Fx& settings, std::uint32_t sample_rate) = nullptr;
    // The impulse response `build` asks its loader for, which the callers
    // load first; null for a kind that loads none.
    std::optional<ImpulseSource> (*ir_source)(const Fx& settings) = nullptr;
    // Sets up the typed record of a new insert of the kind; null when a new
    // insert takes the record's own defaults.
    void (*start)(Fx& settings) = nullptr;
    // The side-chain key the settings name; null for a kind that takes no
    // side chain (the engine routes no key to it).
    SideChainKey (*side_chain)(const Fx& settings) = nullptr;
    // The accessor of the typed record's field that a resolved parameter of
    // the kind's table names; null for none. Null for a kind kept as read:
    // its values are read from its settings as read and take no automation.
    FieldAccess (*field)(const params::Field& field) = nullptr;
    // The record's bands, one element each, where their number lays out the
    // parameter list; null for kinds with a fixed list.
    std::vector<params::Element> (*elements)(const Fx& settings) = nullptr;
    // A plug-in hosted in the program: its running state is saved into the
    // project, and a render waits longer for it to settle.
    bool hosted = false;
};

// ---------------------------------------------------------------- fields
// The pieces a family's entry builds its `field` from.

// The field a parameter row names: the row's path and the accessor of the
// field in the kind's record; `field_by_path<entries>` finds a row's.
using FieldEntry = params::PathEntry<FieldAccess>;
using params::field_by_path;

// The record type a member pointer is of.
template <class M>
struct MemberOf;
template <class T, class R>
struct MemberOf<T R::*> {
    using record = R;
};

// A member of the record itself.
template <auto Member>
params::Slot member_field(Fx& settings, std::uint32_t) {
    auto* r = settings.get<typename MemberOf<decltype(Member)>::record>();
    return r ? params::slot_of(r->*Member) : params::Slot{};
}

// A member of band `element` of the record `R`.
template <class R, auto Member>
params::Slot band_field(Fx& settings, std::uint32_t element) {
    auto* r = settings.get<R>();
    return r && element < r->bands.size() ? params::slot_of(r->bands[element].*Member) : params::Slot{};
}

// Every kind, in the order files and reading errors list them.
std::span<const EffectKind* const> effect_kinds();
// The kind of that name in files; null for a name that is no kind.
const EffectKind* effect_kind(std::string_view name);

// The entry's state factory for a kind whose state needs no response loader.
template <std::unique_ptr<FxState> (*Build)(const Fx& settings, std::uint32_t sample_rate)>
std::unique_ptr<FxState> build_without_loader(const Fx& settings, std::uint32_t sample_rate, const ImpulseLoader&) {
    return Build(settings, sample_rate);
}

// A preset table of any family (entries with `category`, `name` and a typed
// `settings` record) in the one form.
template <class List>
std::vector<FactoryPreset> factory_presets_of(const List& list) {
    std::vector<FactoryPreset> out;
    out.reserve(list.size());
    for (const auto& p : list) out.push_back({p.name, p.category, Fx(p.settings)});
    return out;
}

// The entry's preset list for a family's table function.
template <auto Table>
std::vector<FactoryPreset> presets_from() {
    return factory_presets_of(Table());
}

}  // namespace insert
