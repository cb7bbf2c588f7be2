// The saved settings of a track's instrument: one kind out of those the
// registry lists (`instruments/kinds.hpp`), with that kind's settings.
//
// The records are built, edited and written on the GUI thread (and the
// threads that read documents) and allocate; the render plan holds a copy
// that the audio thread only reads (`record` and `is` allocate nothing).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/midi.hpp"
#include "instruments/common/registry.hpp"
#include "json/tagged.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace instrument {

// A kind's typed record held by value: copies copy the record.
class RecordSlot {
public:
    RecordSlot() = default;
    explicit RecordSlot(std::unique_ptr<HeldRecord> held) : held_(std::move(held)) {}
    RecordSlot(const RecordSlot& o) : held_(o.held_ ? o.held_->clone() : nullptr) {}
    RecordSlot(RecordSlot&&) noexcept = default;
    RecordSlot& operator=(const RecordSlot& o) {
        if (this != &o) held_ = o.held_ ? o.held_->clone() : nullptr;
        return *this;
    }
    RecordSlot& operator=(RecordSlot&&) noexcept = default;

    // The record when it is one of `kind`; null otherwise.
    const void* of(const InstrumentKind& kind) const { return held_ && held_->kind == &kind ? held_->record : nullptr; }
    void* of(const InstrumentKind& kind) { return held_ && held_->kind == &kind ? held_->record : nullptr; }
    const InstrumentKind* kind() const { return held_ ? held_->kind : nullptr; }

private:
    std::unique_ptr<HeldRecord> held_;
};

// The kind is `data.kind`. A kind with a typed record (a Ferrovox patch, a
// Briskbeat kit ...) keeps it in `typed`; while it holds none, it plays and
// saves as its kind's default record. Every other kind keeps its settings
// exactly as they were read (`data.settings`), so projects holding it keep
// every value.
struct Instrument {
    json::Tagged data;
    RecordSlot typed;

    // An instrument of the record's kind holding `record`.
    template <class R>
    static Instrument of(R record) {
        Instrument i;
        i.data.kind = kind_of<R>().name;
        i.typed = RecordSlot(std::make_unique<Held<R>>(std::move(record)));
        return i;
    }

    const std::string& kind() const { return data.kind; }
    // The registry's entry of the kind; null for a name that is no kind.
    const InstrumentKind* entry() const { return find_kind(data.kind); }
    // The kind's facts from its entry (false for a name that is no kind).
    bool hosted() const {
        const InstrumentKind* k = entry();
        return k && k->hosted;
    }
    bool external() const {
        const InstrumentKind* k = entry();
        return k && k->external;
    }

    // The record when the instrument is of `kind` (the kind's default while
    // none is held); null for other kinds and for kinds kept as read.
    const void* record(const InstrumentKind& kind) const {
        if (data.kind != kind.name || !kind.ops || !kind.ops->fallback) return nullptr;
        if (const void* r = typed.of(kind)) return r;
        return kind.ops->fallback();
    }
    // The record held of its own when the instrument is of `kind`; null
    // while it stands for the default, and for other kinds.
    void* held(const InstrumentKind& kind) { return data.kind == kind.name ? typed.of(kind) : nullptr; }

    // Whether the instrument is of the kind whose record is `R`.
    template <class R>
    bool is() const {
        return data.kind == kind_of<R>().name;
    }
    // The record (the kind's default while none is held); null for other kinds.
    template <class R>
    const R* record() const {
        const InstrumentKind& k = kind_of<R>();
        if (data.kind != k.name) return nullptr;
        if (const void* r = typed.of(k)) return static_cast<const R*>(r);
        return static_cast<const R*>(k.ops->fallback());
    }
    // The record to edit, made from the kind's default when none is held
    // yet; null for other kinds.
    template <class R>
    R* edit() {
        const InstrumentKind& k = kind_of<R>();
        if (data.kind != k.name) return nullptr;
        if (!typed.of(k)) typed = RecordSlot(std::make_unique<Held<R>>(*static_cast<const R*>(k.ops->fallback())));
        return static_cast<R*>(typed.of(k));
    }
    // The record held of its own; null while it stands for the default, and
    // for other kinds.
    template <class R>
    const R* held() const {
        return is<R>() ? static_cast<const R*>(typed.of(kind_of<R>())) : nullptr;
    }
    template <class R>
    R* held() {
        return is<R>() ? static_cast<R*>(typed.of(kind_of<R>())) : nullptr;
    }
    // A typed record of the instrument's own kind is held.
    bool holds_record() const { return typed.kind() && data.kind == typed.kind()->name; }

    // The name shown for the instrument and given to new tracks.
    std::string name() const;

    // The text that tells whether a running state built for this record at
    // `sample_rate` can be kept: equal keys keep it, a different key builds
    // a new one. Kinds built for a sample rate carry it in the key; external
    // and Tutora instruments do not.
    std::string state_key(std::uint32_t sample_rate) const;

    // Same kind and equal settings: typed records by their members (a NaN
    // equals nothing), other kinds by their settings as read.
    bool operator==(const Instrument& o) const;
};

// Readers of the few settings the mixer needs from a record kept as read.
// Any shape is accepted: a member that is missing or holds something else
// reads as none (or, in a list, is left out).

// The bus ids of each pad's sends, per pad in the order the record lists its
// pads; empty unless the instrument is a drum kit (Padmora, Briskbeat).
std::vector<std::vector<std::uint64_t>> pad_send_buses(const Instrument& inst);
// Removes every pad send (of a drum kit) whose bus `gone`
// answers true for; a send whose bus cannot be read stays. True when one went.
bool drop_pad_sends(Instrument& inst, const std::function<bool(std::uint64_t)>& gone);
// The side-chain key of a kind that takes one (Ferrovox); none for every other kind.
SideChainRef side_chain(const Instrument& inst);

// {"Kind": settings}, indented or compact as the writer is. Reading takes
// only an object whose one member names a kind; the settings are read by the
// kind's own reader. On failure the record is unchanged.
void json_write(json::Out& o, const Instrument& v);
void json_read(json::In& in, Instrument& v);

// ------------------------------------------------------------- MIDI out
// The messages (channel 1) a hosted plug-in instrument receives for the
// engine's events.

struct MidiMsg {
    std::uint8_t status = 0;
    std::uint8_t d1 = 0;
    std::uint8_t d2 = 0;
    bool operator==(const MidiMsg&) const = default;
};

// Up to three messages for one event; returns how many were filled. Data
// bytes are limited to 0..127: key pressure is the value × 127 rounded
// (halves away from zero), below 0 sent as 0, above 127 as 127. Pitch bend
// gives back the 14-bit value (a value that is not a number bends to the
// centre). All notes off also sends "all sound off" and releases the sustain
// pedal. Per-note expressions other than key pressure send nothing.
std::size_t midi_messages(const midi::Ev& e, std::array<MidiMsg, 3>& out);

// The frame an event is sent at in a block of `frames` frames: its own
// offset, at most the block's last frame (0 for an empty block).
std::uint64_t send_frame(std::uint64_t offset, std::size_t frames);

}  // namespace instrument
