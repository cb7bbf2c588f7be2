// The parameter catalogue of a track's instrument and of an insert effect:
// the lists their records give and the values read from and written to them.
//
// The GUI thread, and the thread that builds a render plan (which reads the
// current values of automated parameters); allocates. Never on the audio
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/params.hpp"

namespace instrument {
struct Instrument;
struct InstrumentKind;
}
namespace insert {
struct Fx;
struct Insert;
}

namespace params {

// The elements (pads, pedals, bands) of a record that lay out its list, as
// its kind's registry entry gives them; none for kinds without them.
std::vector<Element> inst_elements(const instrument::Instrument& inst);
std::vector<Element> fx_elements(const insert::Fx& fx);

// The catalogue of a track's instrument and of an insert effect (Bypass
// first). An Audio Unit lists nothing until running units are known to the
// catalogue; a kind name that is no kind lists nothing (effects: Bypass only).
std::vector<Info> inst_list(const instrument::Instrument& inst);
std::vector<Info> fx_list(const insert::Fx& fx);

// The current value of a parameter: the number at the field the id resolves
// to (a flag reads as 0 or 1). A kind with a typed record is read from it,
// through the field its registry entry names (none for a pedal, pad or send
// the record does not have). For settings kept as read: none when the kind
// has no such parameter, or the record does not hold the field as an object
// member or list element with a number in it (a member left out for its
// default included).
std::optional<float> inst_get(const instrument::Instrument& inst, std::uint32_t id);

// Writes an automated value into the field of a typed record the id names
// (a flag is on from 0.5). True when written; false for kinds kept as read,
// ids that name nothing (or a pedal, pad or send the record does not have)
// and a record that holds no patch or kit of its own.
// Allocates nothing: the engine calls it on the audio thread.
bool inst_set(instrument::Instrument& inst, std::uint32_t id, float value);

// A parameter resolved once to the field it drives, so that writing it later
// is a direct selection: no lookup of the kind or of a path. Resolved off
// the audio thread; `write` allocates nothing.
struct InstField {
    // The kind resolved for, and its accessor of the field in the kind's
    // record (for pad or pedal `element` and its send `second` where the
    // field is one of theirs).
    const instrument::InstrumentKind* kind = nullptr;
    Slot (*field)(void* record, std::uint32_t element, std::uint32_t second) = nullptr;
    std::uint32_t element = 0;
    std::uint32_t second = 0;
    explicit operator bool() const { return field != nullptr; }
    // Writes the value (a flag is on from 0.5); false when nothing was
    // written: a pedal, pad or send the record does not have, an instrument
    // of another kind, or a record that holds no patch or kit of its own.
    bool write(instrument::Instrument& inst, float value) const;
};
// Empty for ids that name nothing and for kinds whose settings are kept as read.
InstField inst_field(const instrument::Instrument& inst, std::uint32_t id);

struct FxField {
    Slot (*field)(insert::Fx&, std::uint32_t element) = nullptr;
    std::uint32_t element = 0;
    explicit operator bool() const { return field != nullptr; }
    bool write(insert::Fx& fx, float value) const;
};
// The field of a typed effect record the id names; empty for ids that name
// nothing and for kinds whose settings are kept as read.
FxField fx_field(const insert::Fx& fx, std::uint32_t id);
// The current value of an insert slot's parameter: Bypass reads 1 when the
// slot is switched off and 0 when it is on; every other id reads the slot's
// effect settings.
std::optional<float> fx_get(const insert::Insert& slot, std::uint32_t id);

}  // namespace params
