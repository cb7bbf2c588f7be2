// The checks' answers a library emulator's editor test gives itself: every
// ROM taken, the patch list given, the patch library of the Tarn Fell 2x
// built from it and the user's patches; all put back as the program reads
// them when the test ends. A Tarn Fell 2x track of a test's application,
// and the hover text at a point of a frame.
//
// Test thread only; one at a time (the checks are process-wide).
#pragma once

#include <functional>
#include <memory>
#include <string>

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

}  // namespace emu_fakes
