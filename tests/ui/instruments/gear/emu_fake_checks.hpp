// The checks' answers a library emulator's editor test gives itself: every
// ROM taken, the patch list given, the patch library of the Tarn Fell 2x
// built from it and the user's patches; all put back as the program reads
// them when the test ends. A Tarn Fell 2x track of a test's application,
// the hover text at a point of a frame, and the keys of the patch bar.
//
// Test thread only; one at a time (the checks are process-wide).
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "../gui/harness.hpp"
#include "app/app.hpp"
#include "edit/values.hpp"
#include "instruments/gear/patch_library.hpp"
#include "instruments/gear/user_patches.hpp"
#include "ui/instruments/gear/checks.hpp"

namespace emu_fakes {

struct TarnFellChecks {
    explicit TarnFellChecks(std::shared_ptr<const gear::PatchLib> list) {
        auto& c = ui::emu::checks();
        c.gear_roms.clear([](const std::string&) { return std::string(); });
        c.patch_lists.clear([list](const std::string&) { return list; });
        c.libraries.clear([](const std::string& key) {
            const auto l = ui::emu::checks().patch_lists.wait(key.substr(key.find('\n', 2) + 1));
            return emu_lib::library("Tarn Fell 2x", "test", emu_lib::factory_banks(**l));
        });
        c.user_patches.clear(ui::emu::read_user_patches);
    }
    ~TarnFellChecks() {
        auto& c = ui::emu::checks();
        c.gear_roms.clear(ui::emu::read_gear_rom);
        c.patch_lists.clear(ui::emu::read_patch_list);
        c.libraries.clear(ui::emu::read_library);
        c.user_patches.clear(ui::emu::read_user_patches);
        // patches a test saved are not the next test's
        emu_lib::refresh("Tarn Fell 2x");
    }
    TarnFellChecks(const TarnFellChecks&) = delete;
    TarnFellChecks& operator=(const TarnFellChecks&) = delete;
};

// A new track playing a Tarn Fell 2x of the ROM "/roms/n2x.bin", with the
// given edits (pairs of edit id and value): its id.
inline std::uint64_t tarnfell_track(app::App& a, std::initializer_list<std::pair<int, int>> edits = {}) {
    instrument::Instrument inst;
    inst.data.kind = "Gear";
    inst.data.settings = json::Value::object();
    app::set_member(inst.data.settings, "gear", app::json_text("Tarnfell"));
    app::set_member(inst.data.settings, "rom", app::json_text("/roms/n2x.bin"));
    if (edits.size() > 0) {
        json::Value list;
        list.kind = json::Value::Kind::Array;
        for (const auto& [id, value] : edits) {
            json::Value pair;
            pair.kind = json::Value::Kind::Array;
            pair.items = {app::json_number(id), app::json_number(value)};
            list.items.push_back(pair);
        }
        app::set_member(inst.data.settings, "edits", list);
    }
    a.add_instrument_track(std::move(inst));
    return a.project.tracks.back().id;
}

// The hover text at `at` (past the hover delay, on the fake clock).
inline std::string tip_at(harness::Harness& h, gui::Vec2 at, const std::function<void(gui::Ui&)>& draw) {
    h.move(at);
    h.frame(draw);
    h.in.time += 2.0;
    h.frame(draw);
    return h.out.tooltip;
}

// The patch bar's small keys in an editor's header, in one frame: SAVE
// and REVERT, the lower of the 58- and of the 40-point keys, and whether
// REVERT takes clicks (the patch is edited).
struct BarKeys {
    std::optional<gui::Rect> save, revert;
    bool edited = false;
};
inline BarKeys bar_keys(harness::Harness& h, const std::function<void(gui::Ui&)>& draw) {
    const auto keys = [&](float width, bool enabled_only) {
        return harness::rects_where(h, [&] { h.frame(draw); }, [&](const gui::Context::Interaction& i) {
            return i.sense == gui::Sense::Click && std::fabs(i.rect.width() - width) < 0.01f &&
                   std::fabs(i.rect.height() - 18) < 0.01f && i.rect.max.y < 90 && (i.enabled || !enabled_only);
        });
    };
    BarKeys k;
    if (const auto s = keys(58, false); s.size() == 2) k.save = s.back();
    if (const auto r = keys(40, false); r.size() == 2) k.revert = r.back();
    const auto on = keys(40, true);
    k.edited = k.revert && !on.empty() && on.back().min.y == k.revert->min.y;
    return k;
}

// The browser's entry cells in one frame, top down, left to right (the
// category rows left of them are 166 points wide).
inline std::vector<gui::Rect> entry_cells(harness::Harness& h, const std::function<void(gui::Ui&)>& draw) {
    auto cells = harness::rects_where(h, [&] { h.frame(draw); }, [](const gui::Context::Interaction& i) {
        return i.sense == gui::Sense::Click && std::fabs(i.rect.height() - 22) < 0.01f &&
               std::fabs(i.rect.width() - 166) > 0.5f && i.rect.min.y > 90;
    });
    std::stable_sort(cells.begin(), cells.end(), [](const gui::Rect& a, const gui::Rect& b) {
        return a.min.y < b.min.y || (a.min.y == b.min.y && a.min.x < b.min.x);
    });
    return cells;
}

// Saves the patch from the bar's save form under `name` (in the category
// the form starts on): SAVE, the name field emptied and typed, Enter.
inline void save_as(harness::Harness& h, const std::function<void(gui::Ui&)>& draw, const std::string& name) {
    const BarKeys k = bar_keys(h, draw);
    ASSERT_TRUE(k.save) << "the patch bar's SAVE";
    h.click(k.save->center(), draw);
    // the form's name field: the upper of its two 220-point rows
    const auto rows = harness::rects_where(h, [&] { h.frame(draw); }, [](const gui::Context::Interaction& i) {
        return std::fabs(i.rect.width() - 220) < 0.01f;
    });
    ASSERT_EQ(rows.size(), 2u) << "the save form's name and category";
    h.click(rows.front().center(), draw);
    h.key(gui::Key::End);
    for (int i = 0; i < 40; ++i) h.key(gui::Key::Backspace);
    h.frame(draw);
    h.type(name);
    h.frame(draw);
    h.key(gui::Key::Enter);
    h.frame(draw);
}

}  // namespace emu_fakes
