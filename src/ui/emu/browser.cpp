/*
 * Steps through patches and draws the controls for choosing one, returning what was clicked
 * instead of applying it. step_patch is plain arithmetic on bank sizes, while patch_bar and
 * patch_browser draw their widgets and report this frame's click. The browser's chosen category is
 * kept between frames in the context under the caller's id, so browsers with separate choices need
 * separate ids.
 */
#include "ui/emu/browser.hpp"

#include <algorithm>

#include "ui/kit/device.hpp"

namespace ui::emu {

std::optional<std::pair<std::uint32_t, std::uint32_t>> step_patch(std::span<const std::size_t> counts,
                                                                  std::uint32_t bank, std::uint32_t program,
                                                                  std::int64_t step) {
    // The banks are treated as one long list. With counts 3 and 2, a step of 1 from bank 1,
    // program 1 goes to place 5, which wraps to 0: bank 0, program 0.
    std::int64_t total = 0, before = 0;
    for (std::size_t b = 0; b < counts.size(); ++b) {
        if (b < bank) before += std::int64_t(counts[b]);
        total += std::int64_t(counts[b]);
    }
    // Also keeps the remainder below from dividing by zero.
    if (total == 0) return std::nullopt;
    std::int64_t flat = (before + std::int64_t(program) + step) % total;
    // The remainder keeps the sign of a backward step: -1 of 5 becomes 4, the last program.
    if (flat < 0) flat += total;
    // Empty banks are passed over, since no place is below a count of 0.
    for (std::size_t b = 0; b < counts.size(); ++b) {
        if (flat < std::int64_t(counts[b])) return std::pair{std::uint32_t(b), std::uint32_t(flat)};
        flat -= std::int64_t(counts[b]);
    }
    return std::nullopt;
}

PatchBar patch_bar(gui::Ui& row, std::string_view name, bool edited) {
    PatchBar bar;
    gui::Response back = device::button(row, "\u25C0");
    row.ctx().hover_text(back, "The patch before");
    if (back.clicked) bar.step = -1;
    // The smaller text is for the name alone; the style is put back before the next button.
    gui::Style keep = row.style();
    row.style().text_size = 12;
    const std::string shown = std::string(name) + (edited ? " *" : "");
    // The minimum width keeps the forward button in place for short names; long ones push it
    // along.
    const float w = std::max(180.0f, row.text_size(shown).x + 12);
    const gui::Rect r = row.allocate_space({w, 22});
    row.painter().rect_filled(r, gui::Corners::same(4), {0, 0, 0, 90});
    row.text_at({r.min.x + 6, r.min.y + 4}, shown, row.style().text);
    row.style() = keep;
    gui::Response on = device::button(row, "\u25B6");
    row.ctx().hover_text(on, "The next patch");
    if (on.clicked) bar.step = 1;
    if (edited) {
        gui::Response revert = device::button(row, "Revert");
        row.ctx().hover_text(revert, "Back to the patch as it was loaded");
        bar.revert = revert.clicked;
    }
    return bar;
}

std::optional<std::string> patch_browser(gui::Ui& ui, gui::Id source, const patchlib::Lib& lib, std::string_view current,
                                         gui::Rgba accent, float width, float height) {
    std::optional<std::string> picked;
    std::string& cat = ui.ctx().data<std::string>(source.with("category"));
    // The library may no longer have the category kept from an earlier frame. An empty string
    // means all patches, so the list falls back to those.
    if (!cat.empty() && std::find(lib.categories.begin(), lib.categories.end(), cat) == lib.categories.end()) cat.clear();
    const gui::Rect area = ui.allocate_space({width, height});
    const float left = std::min(200.0f, width * 0.3f);
    const gui::Rect cats{area.min, {area.min.x + left, area.max.y}};
    const gui::Rect list{{area.min.x + left + 8, area.min.y}, area.max};
    ui.painter().rect_filled(area, gui::Corners::same(6), {0, 0, 0, 60});
    gui::Style keep = ui.style();
    ui.style().accent = accent;
    ui.scroll_area(cats.shrink(4), "emu-browser-cats", gui::Vertical, [&](gui::Ui& c) {
        if (c.selectable("All patches", cat.empty()).clicked) cat.clear();
        for (const std::string& k : lib.categories)
            if (c.selectable(k, cat == k).clicked) cat = k;
    });
    ui.scroll_area(list.shrink(4), "emu-browser-list", gui::Vertical, [&](gui::Ui& l) {
        std::size_t shown = 0;
        for (const patchlib::Entry& e : lib.entries) {
            if (!cat.empty() && e.category != cat) continue;
            ++shown;
            // a factory program after its number, a user patch before its note
            const std::string text = e.detail.empty() ? e.name
                                     : e.file        ? e.name + "   \u00B7 " + e.detail
                                                     : e.detail + "  " + e.name;
            const gui::Response r = l.selectable(text, e.key == current);
            // Within one category the hint would say the same for each entry, so it appears only
            // in the full list.
            if (cat.empty() && !e.category.empty()) l.ctx().hover_text(r, e.category);
            if (r.clicked) picked = e.key;
        }
        if (shown == 0) l.weak("No patches here");
    });
    ui.style() = keep;
    return picked;
}

}  // namespace ui::emu
