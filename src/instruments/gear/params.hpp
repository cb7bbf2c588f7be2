// The sound parameters of the library emulators, kind by kind, in titled
// sections: where a parameter's value sits in a patch, how an edit of it
// reaches the machine (a SysEx parameter change at an address, or the edit
// id taken as a MIDI controller number), its range and the texts of its
// values. The Starwell II has no table here.
//
// The tables are built on first use and constant after: call `sections`
// once off the audio thread (the running state does so when it is made);
// every function is then safe on any thread and allocates nothing but
// `texts_of`'s callers' copies.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "instruments/gear/record.hpp"

namespace gear {

struct BitPart {
    std::uint64_t offset = 0;
    std::uint16_t mask = 0xFF;
    std::uint8_t right = 0, left = 0;
};

// Where a definition's current value is read in a patch: bits of its first
// message, a byte of the JP-8000's patch message, or nowhere.
struct ValueFrom {
    enum class Kind : std::uint8_t { None, Bits, Byte } kind = Kind::None;
    std::vector<BitPart> parts;  // Bits
    std::uint64_t offset = 0;    // Byte
};

struct ParamDef {
    ValueFrom from;
    std::uint16_t sysex = 0;  // 1: sent as a SysEx parameter change at `address`
    std::uint16_t address = 0;
    std::uint16_t mask = 0;
    std::uint8_t shift = 0;
    std::string name;
    std::vector<std::string> texts;  // the text of value v when v < size
    std::int32_t min = 0, max = 127, offset = 0;
    std::uint16_t id = 0;  // the edit id
};

struct Section {
    std::string title;
    std::vector<ParamDef> defs;
};

// The kind's sections in order (none for the Starwell II).
const std::vector<Section>& sections(Gear kind);
// The first definition of the kind whose edit id is `id`.
const ParamDef* find_def(Gear kind, std::uint16_t id);
// The definition's current value in a patch given as its messages.
std::optional<std::int32_t> current_value(const ParamDef& def, std::span<const std::vector<std::uint8_t>> messages);
// The same for a patch of which only the first message is known.
std::optional<std::int32_t> bits_value(const ParamDef& def, std::span<const std::uint8_t> first);

// The byte sent for the SysEx parameter at `address`: the OR over the
// kind's SysEx definitions at that address of (x & mask) << shift, x being
// `value_of(def)` (the definition's edit, else its current value, else 0).
template <class ValueOf>
std::uint8_t sysex_byte(Gear kind, std::uint16_t address, ValueOf&& value_of) {
    std::uint32_t b = 0;
    for (const Section& s : sections(kind))
        for (const ParamDef& d : s.defs)
            if (d.sysex == 1 && d.address == address)
                b |= (static_cast<std::uint32_t>(value_of(d)) & d.mask) << d.shift;
    return static_cast<std::uint8_t>(b & 0x7F);
}

// The ten bytes of a microQ parameter change.
std::array<std::uint8_t, 10> sysex_change(std::uint16_t address, std::uint8_t value);

// The message an edit of a table parameter (id 1000 and up) sends: the
// parameter change at its definition's address, the byte made of every
// definition there, each from `edit_of(id)` (an optional value) or the
// current patch's first message `first` (0 when it has none). None for an
// id without a SysEx definition, and for the Starwell.
template <class EditOf>
std::optional<std::array<std::uint8_t, 10>> parameter_change(Gear kind, std::uint16_t id, EditOf&& edit_of,
                                                             std::span<const std::uint8_t> first) {
    if (id < 1000 || kind == Gear::Starwell) return std::nullopt;
    const ParamDef* d = find_def(kind, id);
    if (!d || d->sysex != 1) return std::nullopt;
    const std::uint8_t b = sysex_byte(kind, d->address, [&](const ParamDef& x) -> std::int32_t {
        if (const auto v = edit_of(x.id)) return static_cast<std::int32_t>(*v);
        return bits_value(x, first).value_or(0);
    });
    return sysex_change(d->address, b);
}

// A definition's value as shown: its text when it has one, else the value
// plus its offset (with a "+" from 0 up when the offset is negative).
std::string value_text(const ParamDef& def, std::int32_t value);

}  // namespace gear
