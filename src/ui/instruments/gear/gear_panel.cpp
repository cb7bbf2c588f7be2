/*
 * Turns a track's gear record into what a drawn hardware panel shows, and moves on that panel back
 * into edits of the record. For kinds other than Starwell, hw_panel wraps the record and its
 * current patch in a GHost, through which hwpanel::show reads and writes parameters by text key.
 * Starwell has a panel kept per track, refilled from the record before drawing and read back
 * afterwards. Both paths raise live for a change under way and commit for a finished one. The
 * edits must stay sorted by index, as writers place them by binary search.
 */
#include "ui/instruments/gear/gear_panel.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <unordered_map>

#include "instruments/gear/library.hpp"
#include "instruments/gear/params.hpp"
#include "instruments/gear/relay.hpp"
#include "instruments/gear/zorerodov_params.hpp"
#include "ui/instruments/gear/hw_layouts.hpp"
#include "ui/instruments/gear/sound.hpp"
#include "ui/instruments/gear/zorerodov_panel.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/themes.hpp"

namespace gear_ui {

namespace {

// Programs count from 0 in the record and from 1 on screen: program 4 gives " 005". A bank out of
// range leaves only the number.
std::string numbered(std::span<const gear::Bank> banks, std::uint32_t bank, std::uint32_t program) {
    char b[16];
    std::snprintf(b, sizeof b, " %03u", program + 1);
    return (bank < banks.size() ? banks[bank].name : std::string()) + b;
}

}  // namespace

// The base is the patch's value, or the minimum when there is no patch; an edit replaces the value
// but not the base. Both are clamped to the parameter's range.
std::optional<hwpanel::PVal> GHost::param(const std::string& key) {
    const gear::ParamDef* d = gkey(record_.gear, key);
    if (!d) return std::nullopt;
    std::optional<std::int32_t> from;
    if (patch_) from = gear::current_value(*d, *patch_);
    const std::int32_t base = std::clamp(from.value_or(d->min), d->min, d->max);
    std::int32_t value = base;
    for (const gear::Edit& e : record_.edits)
        if (e.index == d->id) {
            value = std::clamp<std::int32_t>(e.value, d->min, d->max);
            break;
        }
    return hwpanel::PVal{d->min, d->max, value, base, d->offset < 0};
}

void GHost::set(const std::string& key, std::int32_t value) {
    const gear::ParamDef* d = gkey(record_.gear, key);
    if (!d) return;
    // The outer clamp keeps the cast to a byte from wrapping when a parameter's own range goes
    // past 0 to 255.
    const auto v = static_cast<std::uint8_t>(std::clamp(std::clamp(value, d->min, d->max), 0, 255));
    auto it = std::lower_bound(record_.edits.begin(), record_.edits.end(), d->id,
                               [](const gear::Edit& e, std::uint16_t k) { return e.index < k; });
    if (it != record_.edits.end() && it->index == d->id) it->value = v;
    else record_.edits.insert(it, {d->id, v});
}

// A value with a text of its own shows that text, otherwise the number after the offset. With an
// offset of -64, 70 reads "+6", 64 reads "+0" and 60 reads "-4".
std::string GHost::text(const std::string& key, std::int32_t value) {
    const gear::ParamDef* d = gkey(record_.gear, key);
    if (!d) return {};
    if (value >= 0 && std::size_t(value) < d->texts.size() && !d->texts[std::size_t(value)].empty())
        return d->texts[std::size_t(value)];
    const std::int32_t shown = value + d->offset;
    return (d->offset < 0 && shown >= 0 ? "+" : "") + std::to_string(shown);
}

std::string GHost::name(const std::string& key) {
    const gear::ParamDef* d = gkey(record_.gear, key);
    if (!d) return {};
    return key.substr(0, key.find('/')) + " " + d->name;
}

// A group is a section title, with an optional "|" and a name prefix after it; without the prefix
// the whole section matches. Starwell gives no keys.
std::vector<std::string> GHost::keys_in(const std::string& group) {
    const auto bar = group.find('|');
    const std::string title = group.substr(0, bar), prefix = bar == std::string::npos ? std::string() : group.substr(bar + 1);
    std::vector<std::string> keys;
    if (record_.gear == gear::Gear::Starwell) return keys;
    for (const gear::Section& s : gear::sections(record_.gear)) {
        if (s.title != title) continue;
        std::map<std::string, int> seen;
        for (const gear::ParamDef& d : s.defs) {
            // Repeated names in a section are told apart by a count: the first has no suffix, the
            // second ends in "#1", the third in "#2".
            const int j = seen[d.name]++;
            if (d.name.rfind(prefix, 0) != 0) continue;
            keys.push_back(title + "/" + d.name + (j > 0 ? "#" + std::to_string(j) : std::string()));
        }
        break;
    }
    return keys;
}

std::optional<hwpanel::Lcd> GHost::lcd() {
    if (record_.gear != gear::Gear::Quillon) return std::nullopt;
    const auto v = gear::front_panel(gear::Gear::Quillon);
    if (!v || v->cols == 0) return std::nullopt;
    hwpanel::Lcd l;
    l.text = v->lcd;
    l.cols = v->cols;
    l.rows = v->rows;
    // Copies no more than the smaller of the two sizes, so neither array is overrun.
    std::copy_n(v->cgram.begin(), std::min<std::size_t>(v->cgram.size(), l.cgram.size()), l.cgram.begin());
    return l;
}

// Only bit 0 counts as lit; an index past the end or an absent front panel reads as dark.
bool GHost::led(unsigned index) {
    const auto v = gear::front_panel(record_.gear);
    return v && index < v->leds.size() && (v->leds[index] & 1);
}

void GHost::hw_button(std::int32_t index, std::int32_t value) {
    gear::fp_button(record_.gear, std::uint32_t(index), std::uint8_t(value));
}

void GHost::hw_encoder(std::int32_t index, std::int32_t delta) { gear::fp_encoder(record_.gear, std::uint32_t(index), delta); }

// The table is indexed by the number of the kind, so its order must follow the enum's; numbers
// above 4 take the last name.
const char* hardware_name(gear::Gear kind) {
    static const char* const NAMES[] = {"Waldorf microQ", "Clavia Nord Lead 2x", "Roland JP-8000 / JP-8080",
                                        "Waldorf Microwave II / XT", "Novation Zorerodov II"};
    return NAMES[std::min<std::size_t>(static_cast<std::size_t>(kind), 4)];
}

// Returns the page the panel is on. The flags are only ever raised here, so the caller must clear
// them beforehand.
int hw_panel(gui::Ui& ui, gear::GearParams& record, std::span<const gear::Bank> banks, gear::Gear kind,
             std::uint64_t track, bool& live, bool& commit) {
    if (kind == gear::Gear::Starwell) return 0;
    const std::vector<std::vector<std::uint8_t>>* patch = nullptr;
    std::string name;
    // A patch held in the record itself goes before the bank's. With neither, patch stays null and
    // the knobs rest at their minimum.
    if (record.base) {
        patch = &record.base->sysex;
        name = record.base->name;
    } else if (record.bank < banks.size() && record.program < banks[record.bank].patches.size()) {
        patch = &banks[record.bank].patches[record.program].sysex;
        name = banks[record.bank].patches[record.program].name;
    }
    if (patch && name.empty()) name = numbered(banks, record.bank, record.program);
    const char* edited = record.edits.empty() ? "" : " edited";
    std::string status;
    if (!record.user.empty()) {
        // A user patch "u/abc/xyz" shows as "abc"; other forms show no name, only the edited mark.
        if (record.user.rfind("u/", 0) == 0 && record.user.find('/', 2) != std::string::npos)
            status = record.user.substr(2, record.user.find('/', 2) - 2);
        status += edited;
    } else {
        status = numbered(banks, record.bank, record.program) + edited;
    }
    GHost host(record, patch);
    const hwpanel::Out out =
        hwpanel::show(ui, track, "hw", hw_layouts::face(kind), hw_layouts::layout(kind), host, name, status);
    if (out.changed) live = true;
    if (out.done) commit = true;
    if (out.pick && record.bank < banks.size()) {
        // A pick selects within the current group of eight: from program 21, pick 3 gives 16 + 3 =
        // 19.
        const std::uint32_t program = record.program / 8 * 8 + std::uint32_t(*out.pick);
        // Picking the program already selected does nothing, unless a user patch is in its place.
        if (program < banks[record.bank].patches.size() && (program != record.program || !record.user.empty())) {
            record.program = program;
            record.edits.clear();
            record.user.clear();
            // The patch pointer may lead into this base, so nothing after the reset may read
            // through it.
            record.base.reset();
            commit = true;
        }
    }
    gui::Style keep = ui.style();
    ui.style().text_size = 10;
    ui.style().text = theme::grey(device::plain_theme(), 10);
    ui.label(std::string("Laid out like the ") + hardware_name(kind) +
             "'s own panel. Turned knobs are kept with the track; double-click a knob for the patch's own value, "
             "right-click a selector for all its settings.");
    ui.style() = keep;
    return out.page;
}

namespace {

// The Starwell panels of this thread, one per track, kept for the program's
// life, each with whether a pointer button was down in its last frame.
struct Kept {
    zorerodov_panel::Panel panel;
    bool was_down = false;
};
// Entries are never erased, so a pointer from starwell_panel_of holds for the life of the thread.
std::unordered_map<std::uint64_t, std::unique_ptr<Kept>>& panels() {
    thread_local std::unordered_map<std::uint64_t, std::unique_ptr<Kept>> p;
    return p;
}

constexpr std::uint16_t STARWELL_FIRST = 2000;  // the edit of map entry i is 2000 + i

void place_program(gear::GearParams& record, zorerodov_panel::Panel& panel, std::uint32_t bank, std::uint32_t program,
                   bool& commit) {
    record.bank = bank;
    record.program = program;
    record.edits.clear();
    record.user.clear();
    record.base.reset();
    // Without this the read-back at the end of starwell_panel would write the old program's values
    // into the new one's edits.
    panel.state.values.clear();
    commit = true;
}

}  // namespace

const zorerodov_panel::Panel* starwell_panel_of(std::uint64_t track) {
    const auto it = panels().find(track);
    return it == panels().end() ? nullptr : &it->second->panel;
}

// Finds the last program change among the messages, with its bank; a bank select (controller 32)
// stays in force for the changes after it. Select 6 followed by program change 10 gives bank 1,
// program 10.
std::optional<std::pair<std::uint32_t, std::uint32_t>> starwell_program(
    const std::vector<std::vector<std::uint8_t>>& messages, std::uint32_t bank) {
    std::optional<std::uint8_t> pending;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> to;
    for (const auto& m : messages) {
        if (m.size() == 3 && (m[0] & 0xF0) == 0xB0 && m[1] == 32) {
            pending = m[2];
            continue;
        }
        if (m.size() != 2 || (m[0] & 0xF0) != 0xC0) continue;
        // Without a select that names a bank, the bank of an earlier change in the list carries
        // on, or else the record's.
        std::uint32_t b = to ? to->first : bank;
        if (pending) {
            if (*pending >= 5 && *pending <= 8) b = *pending - 5u;
            else if (*pending >= 9 && *pending <= 12) continue;  // banks E to H are not the record's
        }
        if (b <= 3) to = std::pair<std::uint32_t, std::uint32_t>{b, m[1]};
    }
    return to;
}

// Lets through note off, note on, pitch bend and the modulation wheel, on any channel.
bool starwell_played(const std::vector<std::uint8_t>& m) {
    if (m.size() != 3) return false;
    const std::uint8_t status = m[0] & 0xF0;
    return status == 0x80 || status == 0x90 || status == 0xE0 || (status == 0xB0 && m[1] == 1);
}

void starwell_panel(gui::Ui& ui, gear::GearParams& record, std::uint64_t track, bool& live, bool& commit,
                    zorerodov_panel::Messages* played) {
    const zorerodov_panel::params::Map& map = gear::starwell_map();
    // the library the ROM check bound; the frame never waits for one
    const gear::Lib* lib = gear::loaded(gear::Gear::Starwell);
    if (lib && (!lib->has_panel || !lib->panel.screen || !lib->panel.leds)) lib = nullptr;
    std::string screen(80, ' ');
    bool ready = false;
    if (lib) {
        // The screen counts as ready if the call says so or if it holds anything beyond spaces and
        // control characters.
        ready = lib->panel.screen(screen.data());
        for (const char c : screen) ready = ready || static_cast<unsigned char>(c) > 32;
    }
    auto& slot = panels()[track];
    if (!slot) slot = std::make_unique<Kept>();
    zorerodov_panel::Panel& panel = slot->panel;

    // The record is the source of truth: the values are rebuilt from it each frame, so changes
    // made to it elsewhere show up here.
    panel.state.values.clear();
    for (const gear::Edit& e : record.edits)
        if (e.index >= STARWELL_FIRST && std::size_t(e.index - STARWELL_FIRST) < map.params.size())
            panel.state.values[map.params[e.index - STARWELL_FIRST].id] = e.value;
    const std::uint32_t bank = std::min<std::uint32_t>(record.bank, 3), program = std::min<std::uint32_t>(record.program, 127);
    // Bank 2, program 5 is slot 261. Mode and digits are reset only when the slot differs, so a
    // selection in progress on the panel survives the next frame.
    if (const std::uint16_t p = std::uint16_t(bank * 128 + program); p != panel.state.program_slot) {
        panel.state.program_slot = p;
        panel.state.mode = 0;
        panel.state.bank = std::uint8_t(bank);
        panel.state.tens = std::uint8_t(program / 10);
        panel.state.units = std::uint8_t(program % 10);
    }
    panel.hardware_mode = ready ? 1 : 0;
    panel.leds_known = false;
    if (lib) {
        std::array<std::uint8_t, 17> leds{};
        lib->panel.leds(leds.data());
        // LED states are taken over only while the screen is ready; otherwise they stay marked
        // unknown.
        if (ready) {
            panel.leds = leds;
            panel.leds_known = true;
        }
    }
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 2;
        row.style().text_size = 11;
        row.label("Zoom");
        panel.zoom_controls(row);
    });
    zorerodov_panel::Messages out;
    panel.ui_sized(ui, ready ? std::optional<std::string_view>(screen) : std::nullopt, out, ui.available().x);

    std::vector<zorerodov_panel::HwEvent> events;
    // The swap empties the panel's queue even with no emulator to receive it, so old presses are
    // not replayed later.
    events.swap(panel.hw_events);
    if (lib && lib->panel.button && lib->panel.encoder)
        for (const auto& e : events) {
            if (e.type == zorerodov_panel::HwEvent::Type::Button) lib->panel.button(e.index, e.down ? 1 : 0);
            else if (e.type == zorerodov_panel::HwEvent::Type::Encoder) lib->panel.encoder(e.index, e.amount);
        }
    if (played)
        for (const auto& m : out)
            if (starwell_played(m)) played->push_back(m);
    if (const auto to = starwell_program(out, record.bank)) place_program(record, panel, to->first, to->second, commit);
    // Slots 0 to 511 cover the four banks of 128, so 261 splits back into bank 2, program 5.
    const std::uint16_t q = panel.state.program_slot;
    if (panel.state.mode == 0 && q <= 511 && (q / 128 != record.bank || q % 128 != record.program))
        place_program(record, panel, q / 128u, q % 128u, commit);

    bool changed = false;
    for (const auto& [key, v] : panel.state.values) {
        // by key: a name the table holds twice still reaches only its own control
        std::size_t i = 0;
        while (i < map.params.size() && map.params[i].id != key) ++i;
        if (i == map.params.size()) continue;
        const auto id = std::uint16_t(STARWELL_FIRST + i);
        auto it = std::lower_bound(record.edits.begin(), record.edits.end(), id,
                                   [](const gear::Edit& e, std::uint16_t k) { return e.index < k; });
        const auto value = std::uint8_t(std::clamp(v, 0, 127));
        if (it != record.edits.end() && it->index == id) {
            // Values refilled from the record and left alone match here, so an idle frame reports
            // no change.
            if (it->value == std::uint8_t(v & 0xFF)) continue;
            it->value = value;
        } else {
            record.edits.insert(it, {id, value});
        }
        changed = true;
    }
    const gui::Input& in = ui.ctx().input();
    const bool held = in.down[0] || in.down[1] || in.down[2];
    if (changed) {
        live = true;
        // A change with no button held has no release to wait for, so it is finished at once.
        if (!held) commit = true;
    }
    // The release commits even if this frame changed nothing, since the drag's changes came in
    // earlier frames.
    if (slot->was_down && !held) commit = true;  // a button let go in this frame
    slot->was_down = held;
    ui.ctx().request_repaint_after(0.2);  // the machine's screen and LEDs change at will
}

}  // namespace gear_ui
