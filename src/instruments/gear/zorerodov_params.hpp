// The Zorerodov II's sound parameters as MIDI: the parameter map built from
// the table carried in the program (controllers, NRPNs and packed NRPN
// switches in the table's order, entry i stored as control 2000 + i), a
// parameter's value text and the messages that set it, which parameters
// are shown around a centre, the names a cell of the modulation matrix may
// have, the program names in the machine's ROM and flash images, and the
// white keys of a note range.
//
// Any thread: a map is immutable once built; `starwell_map` builds the
// shared one once. `Map::load` allocates.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorerodov_panel::params {

struct Option {
    std::uint8_t data = 0;
    std::string label;
};

struct Param {
    enum class Kind : std::uint8_t { Cc, Nrpn, Packed };
    std::string id;    // "cc7", "n0.2", "p0.0:Osc 1 wave"
    std::string name;
    Kind kind = Kind::Cc;
    std::uint8_t cc = 0, msb = 0, lsb = 0;
    std::vector<Option> options;  // Packed
    bool global = false;
    bool bipolar = false;

    std::string show(std::int32_t value) const;
    std::vector<std::vector<std::uint8_t>> messages(std::uint8_t channel, std::int32_t value) const;
};

struct Map {
    std::vector<Param> params;
    // The map of the table carried in the program.
    static Map load();
    // The map of a table in the same format. The table is part of the
    // program, so a text of another shape (a missing member or list, a wrong
    // type, a byte above 255, characters after the object) stops the program
    // with "params.json: " and the reader's message; never for outside input.
    static Map read(std::string_view text);
    std::optional<Param> find(std::string_view name) const;
};

std::vector<std::vector<std::uint8_t>> nrpn(std::uint8_t status, std::uint8_t msb, std::uint8_t lsb, std::uint8_t data);
bool is_bipolar(std::string_view name);
std::vector<std::string> mod_cell(std::string_view destination, std::string_view source, std::string_view cc_word,
                                  std::string_view nrpn_word);
std::vector<std::string> program_names(std::span<const std::uint8_t> rom,
                                       std::optional<std::span<const std::uint8_t>> flash);

}  // namespace zorerodov_panel::params

namespace zorerodov_panel {
std::vector<std::uint8_t> white_keys(std::uint8_t lowest, std::uint8_t highest);
}

namespace gear {
// The map the emulator host keeps for the process: entry i is control 2000 + i.
const zorerodov_panel::params::Map& starwell_map();

// The messages on MIDI channel 1 that set control `control` (2000 + entry)
// of `map` to `value`, each handed to `send` (status, first and second data
// byte) in order: a controller, the three controllers of an NRPN, or those
// of a packed switch with the first byte of its option `value`. Nothing for
// a control outside the map or an option the switch does not have.
// Allocates nothing (the audio thread sends a record's edits with it).
template <class Send>
void starwell_edit(const zorerodov_panel::params::Map& map, std::uint32_t control, std::uint8_t value, Send&& send) {
    using Kind = zorerodov_panel::params::Param::Kind;
    if (control < 2000 || control - 2000 >= map.params.size()) return;
    const zorerodov_panel::params::Param& p = map.params[control - 2000];
    auto nrpn = [&](std::uint8_t data) {
        send(0xB0, 99, p.msb);
        send(0xB0, 98, p.lsb);
        send(0xB0, 6, data);
    };
    switch (p.kind) {
        case Kind::Cc: send(0xB0, p.cc, value & 0x7F); break;
        case Kind::Nrpn: nrpn(value & 0x7F); break;
        case Kind::Packed:
            if (value < p.options.size()) nrpn(p.options[value].data);
            break;
    }
}
}  // namespace gear
