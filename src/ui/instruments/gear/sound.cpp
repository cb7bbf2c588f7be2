/*
 * Shows an emulator's parameters as boxes of knobs and writes the turned ones into the track's
 * record. sound chooses a group of sections, packs their boxes into rows and draws each one; a box
 * starts from the patch's values, lets the record's edits override them and stores a change as an
 * edit. The patch is only read. Titles decide a section's group and colour by substring search, so
 * renaming a section can move it. The record's edits must stay sorted by index, because they are
 * searched by bisection.
 */
#include "ui/instruments/gear/sound.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/themes.hpp"

namespace gear_ui {

namespace {

// A title belongs to the group if it contains any of the words, upper and lower case being
// distinct.
struct Group {
    const char* name;
    std::vector<const char*> words;
};

// The groups in the order their words are tried.
const std::vector<Group>& tried() {
    // Order decides when a title fits several groups: "Filter Env" lands in Envelopes because that
    // entry is tried before the filters. "Mod " ends in a space so that a word such as "Model"
    // does not match.
    static const std::vector<Group> G{
        {"Envelopes", {"Envelope", "Env"}},
        {"LFOs", {"LFO", "Lfo"}},
        {"Modulation", {"Modif", "Modulation", "Mod "}},
        {"Oscillators", {"Osc", "Pitch", "Glide", "Voice"}},
        {"Mixer & Filters", {"Mixer", "Filter 1", "Filter 2", "Filter", "Amplifier", "Fx", "Chorus", "Delay", "Tone"}},
    };
    return G;
}

// Knob cells are wide enough for the machines' own parameter names and value
// texts ("Unisono Coun", "Fingered Gliss") side by side, and as high as the
// kit's knobs: taller in the skinned look.
constexpr float KNOB_W = 68;
// Must be the one source of knob height: section_box lays out its lines with it and sound computes
// the box heights from it.
float knob_height() { return skin::ON ? 80.0f : 62.0f; }

// At most six knobs count towards the width, as further ones go on new lines. Four knobs give 4 *
// 68 + 16 = 288, six or more give 424.
float box_width(std::size_t n) { return static_cast<float>(std::min<std::size_t>(n, 6)) * KNOB_W + 16; }

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// One section's box: its knobs six to a line.
void section_box(gui::Ui& ui, const gear::Section& s, std::size_t index, float height,
                 const std::vector<std::vector<std::uint8_t>>* patch, gear::GearParams& record, gui::Rgba accent,
                 std::uint64_t track, bool& live, bool& commit) {
    const gui::Rgba colour = section_colour(s.title, accent);
    const std::size_t n = s.defs.size();
    device::module(ui, upper(s.title), colour, box_width(n), height, [&](gui::Ui&, gui::Ui& body) {
        for (std::size_t first = 0; first < n; first += 6) {
            const std::size_t count = std::min<std::size_t>(6, n - first);
            // The dials work on these floats and the loop below reads them back, so the vector is
            // sized up front and must not be resized while `dials` is in use.
            std::vector<float> values(count);
            std::vector<std::int32_t> shown(count);
            std::vector<device::Dial> dials;
            dials.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                const gear::ParamDef& d = s.defs[first + i];
                const std::int32_t from_patch = patch_value(d, patch);
                shown[i] = from_patch;
                // An edit in the record wins over the patch. `shown` keeps the resulting whole
                // number, against which a turn of the knob is detected later.
                for (const gear::Edit& e : record.edits)
                    if (e.index == d.id) shown[i] = e.value;
                values[i] = static_cast<float>(shown[i]);
                // The lambda holds a pointer to the definition inside the section, not to a loop
                // variable, so it stays valid after this iteration ends.
                const gear::ParamDef* dp = &d;
                dials.push_back({d.name, values[i],
                                 [dp](float x) { return gear::value_text(*dp, static_cast<std::int32_t>(std::lround(x))); },
                                 static_cast<float>(d.min), static_cast<float>(d.max), static_cast<float>(from_patch), false,
                                 d.offset < 0});
            }
            // two parameters of a section may share a name: the knob's id
            // also carries its place
            const gui::Id source = device::key(track, "gear-knobs", std::uint64_t(index), std::uint64_t(first));
            const float knob_h = knob_height();
            body.child(gui::Rect{body.cursor(), body.cursor() + gui::Vec2{KNOB_W * float(count), knob_h}},
                       std::to_string(first), [&](gui::Ui& row) {
                           // `ch` is not evaluated, because changes are found by comparing values.
                           // `commit` is only ever raised here and never lowered, so the caller
                           // has to clear it before drawing.
                           bool ch = false, fin = false;
                           device::dials(row, source, colour, ch, fin, dials);
                           if (fin) commit = true;
                       });
            // The child was placed at the cursor by explicit coordinates. Its space is claimed
            // here so that the next line of knobs starts below it.
            body.allocate_space({KNOB_W * float(count), knob_h});
            for (std::size_t i = 0; i < count; ++i) {
                const gear::ParamDef& d = s.defs[first + i];
                // Rounds to a whole step first, then clamps. With 63 shown, a knob at 63.4 still
                // gives 63 and writes nothing, while 63.6 gives 64 and makes an edit.
                const auto v = static_cast<std::int32_t>(std::clamp<long>(std::lround(values[i]), d.min, d.max));
                if (v == shown[i]) continue;
                // Finds the first edit whose index is not below this id. Inserting there keeps the
                // order: with edits for 10 and 30, a new one for 20 goes between them. An existing
                // edit is overwritten, so an id appears only once.
                auto it = std::lower_bound(record.edits.begin(), record.edits.end(), d.id,
                                           [](const gear::Edit& e, std::uint16_t k) { return e.index < k; });
                // Edits hold a byte, and without the clamp the cast would wrap: 256 would become
                // 0.
                const auto stored = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
                if (it != record.edits.end() && it->index == d.id) it->value = stored;
                else record.edits.insert(it, {d.id, stored});
                live = true;
            }
        }
    });
}

}  // namespace

// A label at `size` points in `colour`, wrapped at the available width.
void wrapped(gui::Ui& ui, std::string_view text, float size, gui::Rgba colour) {
    gui::Style keep = ui.style();
    ui.style().text_size = size;
    ui.style().text = colour;
    const float width = std::max(ui.available().x, 60.0f);
    std::string line;
    std::size_t at = 0;
    // The test includes text.size() and is still bound to end: the last word sets `at` to size +
    // 1. An empty text passes once and draws nothing.
    while (at <= text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string word(text.substr(at, end - at));
        const std::string tried = line.empty() ? word : line + " " + word;
        if (!line.empty() && ui.text_size(tried).x > width) {
            ui.label(line);
            line = word;
        } else {
            line = tried;
        }
        at = end + 1;
    }
    if (!line.empty()) ui.label(line);
    ui.style() = keep;
}

// The order of the tabs on screen, which differs from the order in tried(). The names must match
// those there letter for letter, since groups_present compares them as strings; "Arp & more" is
// the fallback of section_of.
const std::vector<std::string>& groups() {
    static const std::vector<std::string> G{"Oscillators", "Mixer & Filters", "Envelopes", "LFOs", "Modulation",
                                            "Arp & more"};
    return G;
}

std::string section_of(std::string_view title) {
    for (const Group& g : tried())
        for (const char* w : g.words)
            if (title.find(w) != std::string_view::npos) return g.name;
    return "Arp & more";
}

// The outer loop runs over the groups, so the result follows the tab order and not that of the
// sections. The `break` keeps a group with several sections from being listed twice.
std::vector<std::string> groups_present(gear::Gear kind) {
    std::vector<std::string> out;
    for (const std::string& g : groups())
        for (const gear::Section& s : gear::sections(kind))
            if (section_of(s.title) == g) {
                out.push_back(g);
                break;
            }
    return out;
}

// Resolves "Title/Name" or "Title/Name#n", where n counts from 0 among equal names in that
// section: "Osc 1/Level#1" means the second Level. Without a number the first is taken. Returns
// null for a missing slash, a malformed number or no match.
const gear::ParamDef* gkey(gear::Gear kind, std::string_view key) {
    const auto slash = key.find('/');
    if (slash == std::string_view::npos) return nullptr;
    const std::string_view title = key.substr(0, slash);
    std::string_view name = key.substr(slash + 1);
    std::uint64_t nth = 0;
    if (const auto hash = name.find('#'); hash != std::string_view::npos) {
        std::string_view number = name.substr(hash + 1);
        name = name.substr(0, hash);
        // from_chars accepts no plus sign, so one is removed by hand. A second sign or a minus is
        // refused: "#+2" reads as 2, "#++2" and "#-1" give null.
        if (!number.empty() && number.front() == '+') number.remove_prefix(1);
        if (number.empty() || number.front() == '+' || number.front() == '-') return nullptr;
        const auto r = std::from_chars(number.data(), number.data() + number.size(), nth);
        // Requires the number to use up the whole text, so "#2x" is refused and not read as 2, and
        // so is a number too large for 64 bits.
        if (r.ec != std::errc() || r.ptr != number.data() + number.size()) return nullptr;
    }
    if (kind == gear::Gear::Starwell) return nullptr;
    for (const gear::Section& s : gear::sections(kind)) {
        if (s.title != title) continue;
        for (const gear::ParamDef& d : s.defs)
            if (d.name == name && nth-- == 0) return &d;
        return nullptr;
    }
    return nullptr;
}

// Falls back to the middle of the range when there is no patch or it yields no value: 0 to 127
// gives 63. The clamp keeps the result within the knob's range even if the patch holds something
// outside it.
std::int32_t patch_value(const gear::ParamDef& d, const std::vector<std::vector<std::uint8_t>>* patch) {
    const std::int32_t fallback = (d.min + d.max) / 2;
    std::optional<std::int32_t> v;
    if (patch) v = gear::current_value(d, *patch);
    return std::clamp(v.value_or(fallback), d.min, d.max);
}

// Fills rows from left to right without reordering and returns positions in `counts`. At a width
// of 1180 two six-knob boxes of 432 fit, and a third would need 1296 and opens a new row. A box
// wider than the row still gets one to itself.
std::vector<std::vector<std::size_t>> pack_rows(const std::vector<std::size_t>& counts, float width) {
    std::vector<std::vector<std::size_t>> rows;
    float used = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // The 24 is the 16 that box_width adds plus the 8 of spacing set in sound. Changing one of
        // them without the others makes rows overflow or break early.
        const float w = static_cast<float>(std::min<std::size_t>(counts[i], 6)) * KNOB_W + 24;
        if (rows.empty() || used + w > width) {
            rows.push_back({i});
            used = w;
        } else {
            rows.back().push_back(i);
            used += w;
        }
    }
    return rows;
}

// The first match wins, as with the groups: "Filter Env" takes the envelope colour. A title that
// matches nothing keeps the accent.
gui::Rgba section_colour(std::string_view title, gui::Rgba accent) {
    if (title.find("Env") != std::string_view::npos) return {150, 230, 90, 255};
    if (title.find("LFO") != std::string_view::npos || title.find("Lfo") != std::string_view::npos)
        return {175, 120, 255, 255};
    if (title.find("Filter") != std::string_view::npos) return {70, 210, 240, 255};
    return accent;
}

void sound(gui::Ui& ui, gear::GearParams& record, const std::vector<std::vector<std::uint8_t>>* patch, gear::Gear kind,
           gui::Rgba accent, std::uint64_t track, bool& live, bool& commit) {
    const float width = std::min(ui.available().x, 1180.0f);
    const std::vector<std::string> present = groups_present(kind);
    // Kept in the UI context under a key made from the track, so each track remembers its own tab
    // between frames.
    std::uint32_t& selected = ui.ctx().data<std::uint32_t>(device::key(track, "gear-sec"));
    // The remembered tab may lie beyond the end if the track now has a kind with fewer groups.
    // With no groups it becomes 0, and the lookup below is then skipped by the size test.
    selected = std::min<std::uint32_t>(selected, present.empty() ? 0 : static_cast<std::uint32_t>(present.size() - 1));
    if (present.size() >= 2) {
        if (auto pick = device::segmented_index(
                ui, device::key(track, "gear-sec"), std::size_t(selected), present.size(),
                [&](std::size_t i) { return present[i]; }, nullptr, accent,
                std::min(110.0f * static_cast<float>(present.size()), width)))
            selected = static_cast<std::uint32_t>(*pick);
    }
    const auto& all = gear::sections(kind);
    // Two parallel lists: shown[k] is a section's place in `all`, counts[k] its number of knobs.
    // pack_rows returns k, which therefore has to go through `shown` to reach the section.
    std::vector<std::size_t> shown, counts;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (present.size() < 2 || section_of(all[i].title) == present[selected]) {
            shown.push_back(i);
            counts.push_back(all[i].defs.size());
        }
    for (const auto& row : pack_rows(counts, width)) {
        std::size_t lines = 1;
        // The box with the most lines sets the height of its whole row. Rounding up, 7 knobs make
        // (7 + 5) / 6 = 2 lines, and at a knob height of 62 the row is 124 + 28 + 6 + 8 = 166
        // high.
        for (std::size_t k : row) lines = std::max<std::size_t>(lines, (counts[k] + 5) / 6);
        const float height = knob_height() * float(lines) + 28 + float(lines - 1) * 6 + 8;
        ui.horizontal([&](gui::Ui& r) {
            r.style().spacing.x = 8;
            for (std::size_t k : row)
                section_box(r, all[shown[k]], shown[k], height, patch, record, accent, track, live, commit);
        });
    }
    wrapped(ui,
            "Turned knobs are kept with the track on top of the patch; double-click a knob for the patch's own value. "
            "Choosing another patch starts fresh.",
            10, theme::grey(device::plain_theme(), 10));
}

}  // namespace gear_ui
