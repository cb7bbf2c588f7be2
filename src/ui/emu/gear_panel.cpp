/*
 * Connects a track's gear record to a drawn hardware panel. hw_panel finds the patch the record
 * stands on, wraps both in a GHost and hands that to hwpanel::show, so the panel can reach
 * parameters by key. A changed parameter leaves the patch alone: set stores an edit in the record,
 * and param lays the edits over the patch's values. Edits must stay sorted by index, because set
 * searches them by halving. Display, lights and hardware buttons bypass the record and use gear's
 * front panel functions.
 */
#include "ui/emu/gear_panel.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

#include "instruments/gear/params.hpp"
#include "instruments/gear/relay.hpp"
#include "ui/emu/hw_layouts.hpp"
#include "ui/emu/sound.hpp"
#include "ui/kit/device.hpp"

namespace gear_ui {

namespace {

// Programs count from 0 but are shown from 1, so program 0 reads 001. A bank out of range leaves
// the number without a name.
std::string numbered(std::span<const gear::Bank> banks, std::uint32_t bank, std::uint32_t program) {
    char b[16];
    std::snprintf(b, sizeof b, " %03u", program + 1);
    return (bank < banks.size() ? banks[bank].name : std::string()) + b;
}

}  // namespace

std::optional<hwpanel::PVal> GHost::param(const std::string& key) {
    const gear::ParamDef* d = gkey(record_.gear, key);
    if (!d) return std::nullopt;
    std::optional<std::int32_t> from;
    if (patch_) from = gear::current_value(*d, *patch_);
    // Without a patch, or a value in it, the parameter's minimum serves as the base.
    const std::int32_t base = std::clamp(from.value_or(d->min), d->min, d->max);
    std::int32_t value = base;
    for (const gear::Edit& e : record_.edits)
        if (e.index == d->id) {
            value = std::clamp<std::int32_t>(e.value, d->min, d->max);
            break;
        }
    // Carries both the value in force and the patch's own: a patch value of 64 with an edit of 100
    // gives value 100 and base 64.
    return hwpanel::PVal{d->min, d->max, value, base, d->offset < 0};
}

void GHost::set(const std::string& key, std::int32_t value) {
    const gear::ParamDef* d = gkey(record_.gear, key);
    if (!d) return;
    // The outer clamp keeps the cast to a byte from wrapping.
    const auto v = static_cast<std::uint8_t>(std::clamp(std::clamp(value, d->min, d->max), 0, 255));
    // Finds either the existing edit or the place that keeps the order: with edits at 3 and 9, a
    // new 5 goes in before the 9. Each index thus has one edit.
    auto it = std::lower_bound(record_.edits.begin(), record_.edits.end(), d->id,
                               [](const gear::Edit& e, std::uint16_t k) { return e.index < k; });
    if (it != record_.edits.end() && it->index == d->id) it->value = v;
    else record_.edits.insert(it, {d->id, v});
}

std::string GHost::text(const std::string& key, std::int32_t value) {
    const gear::ParamDef* d = gkey(record_.gear, key);
    if (!d) return {};
    // A text from the table wins; an empty entry falls through to the number.
    if (value >= 0 && std::size_t(value) < d->texts.size() && !d->texts[std::size_t(value)].empty())
        return d->texts[std::size_t(value)];
    const std::int32_t shown = value + d->offset;
    // With an offset of -64, 70 reads +6, 64 reads +0 and 60 reads -4.
    return (d->offset < 0 && shown >= 0 ? "+" : "") + std::to_string(shown);
}

std::string GHost::name(const std::string& key) {
    const gear::ParamDef* d = gkey(record_.gear, key);
    if (!d) return {};
    return key.substr(0, key.find('/')) + " " + d->name;
}

std::vector<std::string> GHost::keys_in(const std::string& group) {
    // A group is a section title, optionally followed by a bar and the start of the wanted names;
    // without a bar each name in the section matches.
    const auto bar = group.find('|');
    const std::string title = group.substr(0, bar), prefix = bar == std::string::npos ? std::string() : group.substr(bar + 1);
    std::vector<std::string> keys;
    if (record_.gear == gear::Gear::Starwell) return keys;
    for (const gear::Section& s : gear::sections(record_.gear)) {
        if (s.title != title) continue;
        std::map<std::string, int> seen;
        for (const gear::ParamDef& d : s.defs) {
            const int j = seen[d.name]++;
            if (d.name.rfind(prefix, 0) != 0) continue;
            // Repeated names are told apart by a number from the second on: two Level entries in
            // Mix give Mix/Level and Mix/Level#1.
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
    // Copies no more than the smaller of the two buffers holds.
    std::copy_n(v->cgram.begin(), std::min<std::size_t>(v->cgram.size(), l.cgram.size()), l.cgram.begin());
    return l;
}

bool GHost::led(unsigned index) {
    const auto v = gear::front_panel(record_.gear);
    // Only the lowest bit says whether a light is on; an index out of range reads as dark.
    return v && index < v->leds.size() && (v->leds[index] & 1);
}

void GHost::hw_button(std::int32_t index, std::int32_t value) {
    gear::fp_button(record_.gear, std::uint32_t(index), std::uint8_t(value));
}

void GHost::hw_encoder(std::int32_t index, std::int32_t delta) { gear::fp_encoder(record_.gear, std::uint32_t(index), delta); }

const char* hardware_name(gear::Gear kind) {
    // The order must follow the values of gear::Gear, which index this table; values past the end
    // take the last name.
    static const char* const NAMES[] = {"Waldorf microQ", "Clavia Nord Lead 2x", "Roland JP-8000 / JP-8080",
                                        "Waldorf Microwave II / XT", "Novation Zorerodov II"};
    return NAMES[std::min<std::size_t>(static_cast<std::size_t>(kind), 4)];
}

// `live` and `commit` are only ever set to true here, so a flag the caller has already raised
// survives.
int hw_panel(gui::Ui& ui, gear::GearParams& record, std::span<const gear::Bank> banks, gear::Gear kind,
             std::uint64_t track, bool& live, bool& commit) {
    if (kind == gear::Gear::Starwell) return 0;
    const std::vector<std::vector<std::uint8_t>>* patch = nullptr;
    std::string name;
    // A base stored in the record goes before the bank's program. `patch` points into one of them,
    // so the base must not be reset until the panel has been shown.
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
        // Shows the part between the first two slashes: u/Bass/7 gives Bass. Other user keys add
        // no name to the status.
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
        // A pick selects within the current group of eight: program 19 with pick 2 gives 16 + 2 =
        // 18.
        const std::uint32_t program = record.program / 8 * 8 + std::uint32_t(*out.pick);
        // Picking the current program again does nothing, so its edits survive, unless a user
        // patch is loaded; then it returns to the bank's program.
        if (program < banks[record.bank].patches.size() && (program != record.program || !record.user.empty())) {
            record.program = program;
            record.edits.clear();
            record.user.clear();
            // A base left in place would still win over the newly picked program in the next
            // frame.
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

}  // namespace gear_ui
