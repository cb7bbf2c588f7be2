// The registry of instrument kinds: what one kind of instrument declares, once,
// in its own folder (`instruments/<family>/kind.hpp` and `kind.cpp`): its
// name in files, the description of its record (reader, writer, comparison,
// the default record it stands for while it holds none), the factory of its
// running state, the key that tells when that state can be kept, the name
// shown for it, the few readings the mixer makes of its record, its
// parameter table and the fields of its record that the table's rows
// name, its entry in the menu of new tracks, the icon its tracks show and
// the words a sample dropped on it is refused with. The one list of all
// kinds is `instruments/kinds.hpp`; the areas above iterate it or look a
// kind up instead of naming kinds.
//
// Any thread: an entry is a constant, made before the program runs, and
// looking one up allocates and locks nothing, so the audio thread may read
// one. The record functions allocate and run off the audio thread; the state
// factory runs on the thread that builds the engine's states. A field
// accessor (what `KindOps::field` gives) allocates nothing: the engine
// writes automated values through it on the audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/params.hpp"

namespace json {
class In;
class Out;
}  // namespace json

namespace params_gen {
struct Table;
}  // namespace params_gen

namespace instrument {

struct Instrument;
class InstState;
struct InstrumentKind;

// Where a synthesizer's side-chain key comes from: a track, and optionally
// one pad of that track's drum kit.
struct SideChainRef {
    std::optional<std::uint64_t> source;
    std::optional<std::uint8_t> pad;
    bool operator==(const SideChainRef&) const = default;
};

// The float or flag field of a typed record (`record`) that a parameter
// names, for the element (pad, pedal) and the send of the element it is of;
// none for an element or send the record does not have.
using FieldAccess = params::Slot (*)(void* record, std::uint32_t element, std::uint32_t send);

// The typed record of one kind, held by an instrument and copied with it.
class HeldRecord {
public:
    virtual ~HeldRecord() = default;
    virtual std::unique_ptr<HeldRecord> clone() const = 0;
    const InstrumentKind* kind = nullptr;  // the kind whose record this is
    void* record = nullptr;                // the record itself
};

// What a kind does with its record and its running state. A kind without a
// reader keeps its settings exactly as they were read (`Instrument::data`);
// every other member left null falls back to the plain behaviour named.
struct KindOps {
    // The record the kind plays and saves while it holds none (made while
    // the program starts, never on the audio thread).
    const void* (*fallback)() = nullptr;
    // Reads the record's body; null when the body stands for the default
    // record (the instrument then holds none).
    std::unique_ptr<HeldRecord> (*read)(json::In& in) = nullptr;
    void (*write)(json::Out& o, const void* record) = nullptr;
    bool (*equal)(const void* a, const void* b) = nullptr;
    // The bytes the record holds, for the undo history's budget.
    std::size_t (*bytes)(const void* record) = nullptr;
    // The running state for the record; null: the kind plays silence.
    std::unique_ptr<InstState> (*make_state)(const Instrument& record, std::uint32_t sample_rate) = nullptr;
    // Equal keys keep a running state; null: the kind's name and the rate.
    std::string (*state_key)(const Instrument& record, std::uint32_t sample_rate) = nullptr;
    // The name shown for the instrument; null: the kind's name.
    std::string (*display_name)(const Instrument& record) = nullptr;
    // The bus ids of each pad's sends, and the removal of sends to buses
    // that are gone (true when one went); null for kinds without pads.
    std::vector<std::vector<std::uint64_t>> (*pad_send_buses)(const void* record) = nullptr;
    bool (*drop_pad_sends)(void* record, const std::function<bool(std::uint64_t)>& gone) = nullptr;
    // The side-chain key; null for kinds that take none.
    SideChainRef (*side_chain)(const void* record) = nullptr;
    // The instrument a new track of the kind starts with; null for kinds
    // whose new record the menus fill in themselves.
    Instrument (*new_track)() = nullptr;
    // The accessor of the record's field that a resolved parameter of the
    // kind's table names; null for a parameter that names no field of the
    // record. Null for kinds whose parameters take no values.
    FieldAccess (*field)(const params::Field& field) = nullptr;
    // The record's pads or pedals, one element each, that lay out its
    // parameter list; null for kinds without them.
    std::vector<params::Element> (*elements)(const void* record) = nullptr;
};

// A kind's entry in the menu of new instrument tracks.
struct MenuEntry {
    // Place in the menu, lowest first; negative for a kind the menu does
    // not offer by itself (the emulated machines are offered one by one,
    // `instruments/hosted/machines.hpp`).
    int order = -1;
    // "Ferrovox · synth"; the part before the dot names new tracks.
    const char* short_label = "";
    const char* long_label = "";  // "Add Ferrovox (synth)"
    bool wants_input = false;     // a new track starts the audio input (hardware played through it)
};

// One kind of instrument.
struct InstrumentKind {
    const char* name;         // as written in project files ("Ferrovox")
    const char* record_name;  // the record's type, named in reading errors ("SynthParams")
    const KindOps* ops;
    // The automatable parameters and their numbers in project files
    // (`base/params_gen.hpp`), defined beside the kind's entry.
    const params_gen::Table* params = nullptr;
    // How the menu of new tracks offers the kind; a new track starts from
    // `ops->new_track`.
    MenuEntry menu{};
    // The icon a track of the kind shows while it stores none, by the
    // icon's name in files ("Synth", `arrange/trackicon.hpp`).
    const char* icon = "Note";
    // Why a sample file dropped on a track of the kind is refused ("Briskbeat
    // synthesizes every sound"); null: "<the instrument's shown name> makes
    // its own sound".
    const char* own_sound = nullptr;
    // A plug-in hosted in the program: its running state is saved into the
    // project, and a render waits longer for it to settle.
    bool hosted = false;
    // Plays hardware through a MIDI output and an audio input: nothing here
    // renders it, so a freeze leaves it alone and a bounce of it runs live.
    bool external = false;
    // Plays a kit of pads, one sound per note (the remote shows drum pads).
    bool pads = false;
    // Slides between notes by a glide time of its own.
    bool glide = false;
    // An emulated machine: its record names the machine and the firmware
    // its emulator runs.
    bool emulated = false;
    // A sample file dropped on a track of the kind is loaded into it.
    bool takes_samples = false;
    // The kind's name in parameter groups and the remote's lists where it is
    // not its name in files ("Audio Unit"); null: the name in files.
    const char* display = nullptr;
    // The name lists show for the kind.
    constexpr const char* shown() const { return display ? display : name; }
    // A typed record of its own, rather than its settings kept as read.
    constexpr bool typed() const { return ops && ops->read; }
};

// The kind of the record type `R`: each family declares, beside its kind,
// `instrument_kind(const R*)` for its record type.
template <class R>
const InstrumentKind& kind_of() {
    return instrument_kind(static_cast<const R*>(nullptr));
}

template <class R>
class Held final : public HeldRecord {
public:
    explicit Held(R r) : value(std::move(r)) { bind(); }
    Held(const Held& o) : HeldRecord(), value(o.value) { bind(); }
    std::unique_ptr<HeldRecord> clone() const override { return std::make_unique<Held>(*this); }
    R value;

private:
    void bind() {
        kind = &kind_of<R>();
        record = &value;
    }
};

// The kind named `name` in files; null for a name that is no kind.
const InstrumentKind* find_kind(std::string_view name);

}  // namespace instrument
