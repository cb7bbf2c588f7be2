// Menu contents handed to the panel kit: pad send menus and bus lists, the
// Briskbeat pad menu with its clipboard, and the pedal-kind chooser.
#include <gtest/gtest.h>

#include "../gui/harness.hpp"
#include "ui/kit/menu_rows.hpp"

namespace {

// A menu drawn at the top left, 200 points wide, with clicks on its items.
struct MenuRig : harness::Harness {
    gui::Rect used;
    bool closed = false;
    // The frame's drawing: the menu `f` draws, noting its extent and whether it closed.
    std::function<void(gui::Ui&)> menu(const std::function<bool(gui::Ui&)>& f) {
        return [this, &f](gui::Ui& ui) {
            used = ui.part({{0, 0}, {200, 1000}}, gui::Dir::Down, [&](gui::Ui& m) { closed = f(m); });
        };
    }
    void draw(const std::function<bool(gui::Ui&)>& f) { frame(menu(f)); }
    // A click at height `y` of the menu.
    void click_at(float y, const std::function<bool(gui::Ui&)>& f) { click({100, y}, menu(f)); }
};

}  // namespace

TEST(SendMenus, ExistingAndNewBuses) {
    MenuRig m;
    ASSERT_TRUE(m.fonts);
    std::vector<sampler::PadSend> sends;
    bool changed = false;
    std::vector<std::string> made;
    const device::menus::NewBus new_bus = [&](const std::string& name) {
        made.push_back(name);
        return std::uint64_t(77);
    };
    briskbeat::Pad pad;
    pad.model = briskbeat::Model::Snare;
    const auto empty = [&](gui::Ui& u) {
        return device::menus::send_menu(u, {}, device::menus::briskbeat_bus_name(pad), sends, changed, new_bus);
    };
    m.draw(empty);
    m.click_at(m.used.max.y - 8, empty);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0], "Snare bus");
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].bus, 77u);
    EXPECT_EQ(sends[0].level_db, 0.0f);
    EXPECT_TRUE(sends[0].on && changed);
    const device::menus::BusEntry buses[] = {{5, "Verb"}, {6, "Delay"}};
    int closes = 0;
    const auto two = [&](gui::Ui& u) {
        const bool c = device::menus::send_menu(u, buses, "x", sends, changed, new_bus);
        closes += c;
        return c;
    };
    m.click_at(5, two);
    m.click_at(5, two);
    ASSERT_EQ(sends.size(), 3u);
    EXPECT_EQ(sends[1].bus, 5u);
    EXPECT_EQ(sends[1].level_db, -6.0f);
    EXPECT_EQ(sends[2].bus, 5u) << "a bus already sent to is offered again";
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(device::menus::padmora_bus_name("Kick", 36), "Kick bus");
    EXPECT_EQ(device::menus::padmora_bus_name("", 36), "C1 bus");
    EXPECT_EQ(device::menus::padmora_bus_name("", 0), "C-2 bus");
    EXPECT_EQ(device::menus::padmora_bus_name("", 61), "C#3 bus");
    std::uint64_t target = 5;
    const auto list = [&](gui::Ui& u) {
        device::menus::send_bus_list(u, buses, target, changed);
        return false;
    };
    m.draw(list);
    m.click_at(m.used.max.y - 5, list);
    EXPECT_EQ(target, 6u);
}

TEST(PadMenu, MuteCopyPasteAndSwap) {
    MenuRig m;
    std::vector<briskbeat::Pad> pads(3);
    pads[0].name = "Boom";
    pads[0].sends = {{9, -3.0f, true}};
    pads[2].name = "Tick";
    std::vector<briskbeat::Lane> lanes(3);
    lanes[0].steps[0].on = true;
    bool changed = false;
    std::size_t target = 0;
    const auto menu = [&](gui::Ui& u) { return device::menus::pad_menu(u, pads, lanes, target, changed, 2); };
    m.draw(menu);
    const float row = m.used.height() / 4.0f;
    auto pick = [&](int i) { m.click_at(row * (float(i) + 0.5f), menu); };
    pick(2);
    EXPECT_FALSE(changed) << "nothing to paste before a copy";
    pick(0);
    EXPECT_TRUE(pads[0].mute);
    EXPECT_TRUE(changed);
    changed = false;
    pick(1);
    EXPECT_FALSE(changed) << "copying changes nothing";
    target = 1;
    pick(2);
    EXPECT_EQ(pads[1], pads[0]) << "the paste is the whole pad, name and sends included";
    target = 2;
    changed = false;
    pick(3);
    EXPECT_FALSE(changed) << "swapping the selected pad with itself does nothing";
    target = 0;
    pick(3);
    EXPECT_EQ(pads[2].name, "Boom");
    EXPECT_EQ(pads[0].name, "Tick");
    EXPECT_TRUE(lanes[2].steps[0].on);
    EXPECT_FALSE(lanes[0].steps[0].on);
}

TEST(PedalKinds, LabelsCategoriesAndPicks) {
    using synthfx::PedalKind;
    EXPECT_EQ(device::menus::pedal_kind_label(PedalKind::Fuzz), "Drive  \xC2\xB7  Fuzz   (change)");
    EXPECT_EQ(device::menus::pedal_kind_label(PedalKind::RingMod), "Modulation  \xC2\xB7  Ring Mod   (change)");
    EXPECT_EQ(device::menus::pedal_kind_label(PedalKind::Exciter), "Amp  \xC2\xB7  Exciter   (change)");
    MenuRig m;
    synthfx::Pedal p = synthfx::Pedal::make(PedalKind::Fuzz, 0.1f, 0.9f, 0.2f, 0.3f, true, true);
    bool changed = false;
    const auto pitch = [&](gui::Ui& u) { return device::menus::pedal_kind_entries(u, "Pitch", p, changed); };
    m.draw(pitch);
    const float row = m.used.height() / 3.0f;
    m.move({100, row * 2.5f});
    m.draw(pitch);
    m.in.time += 1.0;
    m.draw(pitch);
    EXPECT_EQ(m.out.tooltip, "pitch shift by an interval, with detune");
    EXPECT_FALSE(changed) << "hovering picks nothing";
    m.click_at(row * 2.5f, pitch);
    EXPECT_EQ(p.kind, PedalKind::Whammy);
    EXPECT_EQ(p.a, 0.85f);
    EXPECT_EQ(p.b, 0.5f);
    EXPECT_EQ(p.c, 0.5f);
    EXPECT_EQ(p.mix, 1.0f);
    EXPECT_FALSE(p.sync);
    EXPECT_TRUE(p.on) << "the on switch keeps its state";
    EXPECT_TRUE(changed && m.closed);
    int amp = 0;
    for (std::uint8_t i = 0; i < 23; ++i) amp += std::string(device::menus::pedal_category(PedalKind(i))) == "Amp";
    EXPECT_EQ(amp, 2);
}
