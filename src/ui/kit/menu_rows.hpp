// Menu contents that editors hand to the panel kit: the send menus of
// Briskbeat and Padmora pads with their bus lists, the Briskbeat pad menu
// (mute, copy, paste, swap) and pattern key, and the Ferrovox pedal-kind
// chooser's label, categories and picks. A content function draws into the
// open menu's area and returns true when the menu is to close.
//
// New buses are made by the owner's `NewBus` callback (an edit command of
// the session), so these rows never change the project themselves.
//
// GUI thread only; the pad clipboard lives in the context's temporary memory.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fx/synthfx/synthfx.hpp"
#include "instruments/briskbeat/params.hpp"
#include "ui/gui/menu.hpp"
#include "ui/gui/ui.hpp"

namespace device::menus {

// A bus of the project: its id and name.
struct BusEntry {
    std::uint64_t id = 0;
    std::string name;
};
// Adds a bus named `name` and gives its id.
using NewBus = std::function<std::uint64_t(const std::string& name)>;

// The "+ Send" menu: the buses (or "No buses yet"), a separator and "New
// bus". An existing bus is sent to at -6 dB; a new one, named `bus_name`, at 0 dB.
bool send_menu(gui::Ui& ui, std::span<const BusEntry> buses, const std::string& bus_name,
               std::vector<sampler::PadSend>& sends, bool& changed, const NewBus& new_bus);
// The name of a Briskbeat pad's new bus, and of a Padmora pad's.
std::string briskbeat_bus_name(const briskbeat::Pad& pad);
std::string padmora_bus_name(const std::string& pad_name, std::uint8_t note);
// The target list of one send.
void send_bus_list(gui::Ui& ui, std::span<const BusEntry> buses, std::uint64_t& bus, bool& changed);
// The Briskbeat pad clipboard every Briskbeat editor shares (empty at start).
std::optional<briskbeat::Pad>& pad_clipboard(gui::Context& ctx);
// A Briskbeat pad's menu: Mute/Unmute, Copy sound, Paste sound (while the
// clipboard holds a pad), Swap with the selected pad.
bool pad_menu(gui::Ui& ui, std::vector<briskbeat::Pad>& pads, std::vector<briskbeat::Lane>& lanes, std::size_t index,
              bool& changed, std::size_t selected);
// The "PATTERN → ARRANGER" key of the sequencer box, clicked or dragged.
gui::Response pattern_key(gui::Ui& ui, gui::Id id);

// Pedal kinds: categories in menu order, each kind's category, display
// name, description and starting knob values.
inline constexpr std::array<const char*, 6> PEDAL_CATEGORIES{"Drive", "Filter", "Modulation", "Pitch", "Time", "Amp"};
struct PedalKindInfo {
    const char* name;
    const char* description;
    float a, b, c, mix;
};
const PedalKindInfo& pedal_kind(synthfx::PedalKind k);
const char* pedal_category(synthfx::PedalKind k);
// "Time  ·  Swell   (change)".
std::string pedal_kind_label(synthfx::PedalKind k);
// The chooser's open menu: an entry per category in menu order, each
// opening its kinds beside it in kind order, described by their hover
// texts; a pick resets the knobs to the kind's start, sets `changed` and
// closes the menu. Entries take the style the menu is drawn in.
void pedal_kind_menu(gui::Menu& menu, synthfx::Pedal& pedal, bool& changed);
// What a pick does to a pedal.
void pick_pedal_kind(synthfx::Pedal& pedal, synthfx::PedalKind k);

}  // namespace device::menus
