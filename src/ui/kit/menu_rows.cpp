/*
 * Draws the rows of pad and pedal menus and applies a pick straight to the data the caller passes
 * in. The functions run once per drawn frame: they lay out their rows, act on the one clicked, and
 * set `changed` without ever clearing it, so the caller resets it. The pedal half works from one
 * table indexed by the kind's number; the category ranges, the label, the starting knobs and the
 * nested menu all rely on that order and have to be edited together.
 */
#include "ui/kit/menu_rows.hpp"

#include <optional>

#include "ui/kit/device.hpp"
#include "ui/kit/ferrovox_rows.hpp"

namespace device::menus {

namespace {

// The id hangs off the root, not off an editor's own id, so each editor drawn in the same context
// reaches the same clipboard.
gui::Id clipboard_id() { return gui::Id::root().with("briskbeat-pad-clipboard"); }

// The row index is the numeric value of the pedal kind, so rows must stay in enum order. The four
// numbers are a, b, c and mix. A new row also means raising the 22 in pedal_kind and the 23 in
// pedal_kind_menu, and checking the ranges in pedal_category.
const PedalKindInfo KINDS[23] = {
    {"Fuzz", "thick, sustaining silicon fuzz with a scooped tone stack", 0.6f, 0.5f, 0.6f, 1.0f},
    {"Octave Fuzz", "fuzz with an octave up from a rectifier", 0.5f, 0.7f, 0.5f, 1.0f},
    {"Tube Drive", "warm valve saturation, even harmonics from bias", 0.4f, 0.3f, 0.7f, 1.0f},
    {"Lo-Fi Crusher", "bit depth and sample-rate reduction, old sampler grit", 0.5f, 0.3f, 0.3f, 1.0f},
    {"Envelope Filter", "funky envelope-following filter, quacks with playing dynamics", 0.5f, 0.6f, 0.3f, 1.0f},
    {"Auto Filter", "a resonant low-pass swept by an LFO, wider in stereo", 0.35f, 0.6f, 0.5f, 1.0f},
    {"Resonator", "tuned comb filters ringing a chord over the sound", 0.4f, 0.7f, 0.3f, 0.5f},
    {"Phaser", "six-stage phaser with feedback", 0.3f, 0.7f, 0.4f, 0.5f},
    {"Flanger", "jet sweep from a short modulated delay", 0.2f, 0.6f, 0.6f, 0.5f},
    {"Chorus", "lush two-voice stereo chorus", 0.3f, 0.5f, 0.8f, 0.5f},
    {"Vibe", "photocell vibe: swirling phase and throb", 0.35f, 0.7f, 0.3f, 1.0f},
    {"Tremolo", "volume pulse, from smooth to choppy", 0.4f, 0.6f, 0.2f, 1.0f},
    {"Ring Mod", "metallic sidebands from a ring modulator", 0.4f, 0.2f, 0.0f, 0.6f},
    {"Rotary", "spinning horn and drum speaker cabinet", 0.25f, 0.3f, 0.6f, 1.0f},
    {"Warp", "seasick tape wow, flutter and age", 0.4f, 0.3f, 0.3f, 1.0f},
    {"Ice", "crystalline pitched grains that regenerate upward", 0.6f, 0.5f, 0.5f, 0.45f},
    {"Whammy", "pitch shift by an interval, with detune", 0.85f, 0.5f, 0.5f, 1.0f},
    {"Tape Echo", "dark, saturated tape echo with wobble", 0.55f, 0.45f, 0.4f, 0.35f},
    {"Reverse Echo", "every repeat plays backwards", 0.5f, 0.4f, 0.6f, 0.45f},
    {"Stutter", "tempo-synced glitch repeats with tape-stop", 0.4f, 0.4f, 0.3f, 1.0f},
    {"Swell", "removes the attack: notes fade in like a violin", 0.4f, 0.5f, 0.5f, 1.0f},
    {"Cabinet", "speaker cabinet and microphone", 0.25f, 0.5f, 0.2f, 1.0f},
    {"Exciter", "adds shimmering upper harmonics and air", 0.5f, 0.4f, 0.4f, 1.0f},
};

// A menu item as wide as the menu; true when picked.
bool item(gui::Ui& ui, std::string_view text) { return ui.selectable(text, false).clicked; }

}  // namespace

bool send_menu(gui::Ui& ui, std::span<const BusEntry> buses, const std::string& bus_name, std::vector<sampler::PadSend>& sends,
               bool& changed, const NewBus& new_bus) {
    bool close = false;
    if (buses.empty()) {
        ui.scope([&](gui::Ui& s) {
            s.style().text_size = 10.5f;
            s.weak("No buses yet");
        });
    }
    for (const BusEntry& b : buses)
        if (item(ui, b.name)) {
            sends.push_back({b.id, -6.0f, true});
            changed = close = true;
        }
    ui.separator(6);
    // The item comes first in the condition so that the row is drawn even without a callback;
    // picking it then does nothing and the menu stays open.
    if (item(ui, "New bus") && new_bus) {
        // The bus has to exist before the send is added, because the send stores the id that the
        // callback returns.
        const std::uint64_t id = new_bus(bus_name);
        sends.push_back({id, 0.0f, true});
        changed = close = true;
    }
    return close;
}

// A pad without a name falls back on its model's display name; a pad named "Kick" gives "Kick
// bus".
std::string briskbeat_bus_name(const briskbeat::Pad& pad) {
    return (pad.name.empty() ? std::string(briskbeat::display_name(pad.model)) : pad.name) + " bus";
}

std::string padmora_bus_name(const std::string& pad_name, std::uint8_t note) {
    if (!pad_name.empty()) return pad_name + " bus";
    return device::labels::note_name(note) + " bus";
}

void send_bus_list(gui::Ui& ui, std::span<const BusEntry> buses, std::uint64_t& bus, bool& changed) {
    for (const BusEntry& b : buses)
        if (ui.selectable(b.name, bus == b.id).clicked) {
            bus = b.id;
            changed = true;
        }
}

std::optional<briskbeat::Pad>& pad_clipboard(gui::Context& ctx) { return ctx.data<std::optional<briskbeat::Pad>>(clipboard_id()); }

bool pad_menu(gui::Ui& ui, std::vector<briskbeat::Pad>& pads, std::vector<briskbeat::Lane>& lanes, std::size_t index,
              bool& changed, std::size_t selected) {
    // The pad may have gone while its menu was open; returning true closes the menu before `pads`
    // is indexed.
    if (index >= pads.size()) return true;
    auto& clip = pad_clipboard(ui.ctx());
    bool close = false;
    briskbeat::Pad& pad = pads[index];
    if (item(ui, pad.mute ? "Unmute" : "Mute")) {
        pad.mute = !pad.mute;
        changed = close = true;
    }
    if (item(ui, "Copy sound")) {
        // The whole pad is copied, mute state included, so a paste can also mute or unmute its
        // target.
        clip = pad;
        close = true;
    }
    ui.disabled(!clip.has_value(), [&](gui::Ui& u) {
        if (item(u, "Paste sound") && clip) {
            pads[index] = *clip;
            changed = close = true;
        }
    });
    if (item(ui, "Swap with the selected pad") && selected != index && selected < pads.size()) {
        std::swap(pads[index], pads[selected]);
        // Lanes follow their pads only when both indices have one; otherwise the pads alone trade
        // places.
        if (index < lanes.size() && selected < lanes.size()) std::swap(lanes[index], lanes[selected]);
        changed = close = true;
    }
    return close;
}

gui::Response pattern_key(gui::Ui& ui, gui::Id id) {
    const gui::Response r = ui.allocate(id, {130.0f, 18.0f}, gui::Sense::ClickAndDrag);
    instrument_ui::small_key_face(ui, r, "PATTERN \xE2\x86\x92 ARRANGER", false);
    return r;
}

// Numbers past the table land on its last row: kind 40 gives "Exciter".
const PedalKindInfo& pedal_kind(synthfx::PedalKind k) { return KINDS[std::min<std::size_t>(std::size_t(k), 22)]; }

// Each test gives the last kind of its category, so the order of the tests matters: 7 (Phaser)
// falls through to Modulation, 17 to 20 are Time, 21 and 22 are Amp. The words must match
// PEDAL_CATEGORIES, or the kinds drop out of the menu.
const char* pedal_category(synthfx::PedalKind k) {
    const auto i = std::uint8_t(k);
    if (i <= 3) return "Drive";
    if (i <= 6) return "Filter";
    if (i <= 13) return "Modulation";
    if (i <= 16) return "Pitch";
    if (i <= 20) return "Time";
    return "Amp";
}

std::string pedal_kind_label(synthfx::PedalKind k) {
    return std::string(pedal_category(k)) + "  \xC2\xB7  " + pedal_kind(k).name + "   (change)";
}

// Knob settings of the former kind are overwritten, as a, b and c mean something else for each
// kind. Picking Tape Echo sets 0.55, 0.45, 0.4 and mix 0.35, and turns sync off.
void pick_pedal_kind(synthfx::Pedal& pedal, synthfx::PedalKind k) {
    const PedalKindInfo& info = pedal_kind(k);
    pedal.a = info.a;
    pedal.b = info.b;
    pedal.c = info.c;
    pedal.mix = info.mix;
    pedal.kind = k;
    pedal.sync = false;
}

void pedal_kind_menu(gui::Menu& menu, synthfx::Pedal& pedal, bool& changed) {
    for (const char* category : PEDAL_CATEGORIES)
        menu.submenu(category, true, {}, [&, category](gui::Menu& kinds) {
            for (std::uint8_t i = 0; i < 23; ++i) {
                const auto k = synthfx::PedalKind(i);
                // Compared as text, since equal literals need not share an address.
                if (std::string_view(category) != pedal_category(k)) continue;
                // a pick closes the whole menu
                if (kinds.item(KINDS[i].name, true, KINDS[i].description)) {
                    pick_pedal_kind(pedal, k);
                    changed = true;
                }
            }
        });
}

}  // namespace device::menus
