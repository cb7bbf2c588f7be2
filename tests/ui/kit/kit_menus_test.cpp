// Menu contents handed to the panel kit: pad send menus and bus lists, the
// Briskbeat pad menu with its clipboard, and the pedal-kind chooser's menu.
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

namespace {

// The chooser's open menu at the top left of the screen, drawn in a style of
// 12.5-point text, noting each entry it draws: its label, place, text size
// and whether it opens a submenu.
struct PedalMenu : harness::Harness {
    struct Drawn {
        std::string label;
        gui::Rect rect;
        float size;
        bool opens;
    };
    const gui::Id id = gui::Id::root().with("pedal-kinds");
    synthfx::Pedal pedal = synthfx::Pedal::make(synthfx::PedalKind::Fuzz, 0.1f, 0.9f, 0.2f, 0.3f, true, true);
    bool changed = false;
    std::vector<Drawn> drawn;
    const std::function<void(gui::Ui&)> draw = [this](gui::Ui& ui) {
        drawn.clear();
        ui.style().text_size = 12.5f;
        gui::MenuLook look;
        look.entry = [this](gui::Ui& u, const gui::Rect& r, std::string_view label, bool, bool opens, bool) {
            drawn.push_back({std::string(label), r, u.style().text_size, opens});
        };
        gui::menu(ui, id, look, [&](gui::Menu& m) { device::menus::pedal_kind_menu(m, pedal, changed); });
    };
    void show() { frame(draw); }
    // Opens the menu with the submenu of category `c` beside it.
    void open(int c) {
        show();  // (a frame without it first, as between a user's picks)
        gui::open_menu(ctx, id, {0, 0});
        show();
        gui::open_submenu(ctx, id, c);
        show();
    }
    std::vector<std::string> labels(bool opens) const {
        std::vector<std::string> out;
        for (const Drawn& d : drawn)
            if (d.opens == opens) out.push_back(d.label);
        return out;
    }
    const Drawn* entry(const std::string& label) const {
        for (const Drawn& d : drawn)
            if (d.label == label) return &d;
        return nullptr;
    }
    // Rests the pointer on an entry past the hover delay.
    void rest_on(const std::string& label) {
        const Drawn* d = entry(label);
        ASSERT_TRUE(d) << label;
        move(d->rect.center());
        show();
        in.time += 1.0;
        show();
    }
};

}  // namespace

TEST(PedalKinds, Labels) {
    using synthfx::PedalKind;
    EXPECT_EQ(device::menus::pedal_kind_label(PedalKind::Fuzz), "Drive  \xC2\xB7  Fuzz   (change)");
    EXPECT_EQ(device::menus::pedal_kind_label(PedalKind::RingMod), "Modulation  \xC2\xB7  Ring Mod   (change)");
    EXPECT_EQ(device::menus::pedal_kind_label(PedalKind::Exciter), "Amp  \xC2\xB7  Exciter   (change)");
    EXPECT_EQ(device::menus::pedal_kind_label(PedalKind::Swell), "Time  \xC2\xB7  Swell   (change)");
}

// Six categories in menu order, each opening its kinds in kind order, all
// in the style the menu is drawn in.
TEST(PedalKinds, CategoriesOpenTheirKindsInOrder) {
    const std::vector<std::string> categories{"Drive", "Filter", "Modulation", "Pitch", "Time", "Amp"};
    const std::vector<std::vector<std::string>> kinds{
        {"Fuzz", "Octave Fuzz", "Tube Drive", "Lo-Fi Crusher"},
        {"Envelope Filter", "Auto Filter", "Resonator"},
        {"Phaser", "Flanger", "Chorus", "Vibe", "Tremolo", "Ring Mod", "Rotary"},
        {"Warp", "Ice", "Whammy"},
        {"Tape Echo", "Reverse Echo", "Stutter", "Swell"},
        {"Cabinet", "Exciter"},
    };
    PedalMenu m;
    ASSERT_TRUE(m.fonts);
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(categories[std::size_t(c)]);
        m.open(c);
        EXPECT_EQ(m.labels(true), categories);
        EXPECT_EQ(m.labels(false), kinds[std::size_t(c)]);
        const float beside = m.entry(categories[0])->rect.max.x;
        for (const auto& d : m.drawn) {
            EXPECT_EQ(d.size, 12.5f) << d.label;
            if (!d.opens) {
                EXPECT_GE(d.rect.min.x, beside) << d.label << " is beside the categories";
            }
        }
        m.key(gui::Key::Escape);
        m.key(gui::Key::Escape);
        m.show();
        EXPECT_FALSE(gui::menu_is_open(m.ctx, m.id)) << "Escape twice leaves the menu";
    }
    EXPECT_FALSE(m.changed) << "opening and leaving picks nothing";
    EXPECT_EQ(m.pedal, synthfx::Pedal::make(synthfx::PedalKind::Fuzz, 0.1f, 0.9f, 0.2f, 0.3f, true, true));
}

// A kind's description shows while the pointer rests on its row only; a
// pick resets the knobs to the kind's start, clears sync, keeps the on
// switch and closes the menu; the kind it has picked again resets them too.
TEST(PedalKinds, DescriptionsAndPicks) {
    PedalMenu m;
    m.open(3);
    m.rest_on("Ice");
    EXPECT_EQ(m.out.tooltip, "crystalline pitched grains that regenerate upward");
    m.rest_on("Whammy");
    EXPECT_EQ(m.out.tooltip, "pitch shift by an interval, with detune");
    m.rest_on("Pitch");
    EXPECT_NE(m.out.tooltip, "pitch shift by an interval, with detune") << "not on the category's row";
    EXPECT_FALSE(m.changed) << "hovering picks nothing";
    m.open(3);
    m.click(m.entry("Whammy")->rect.center(), m.draw);
    const synthfx::Pedal& p = m.pedal;
    EXPECT_EQ(p.kind, synthfx::PedalKind::Whammy);
    EXPECT_EQ(p.a, 0.85f);
    EXPECT_EQ(p.b, 0.5f);
    EXPECT_EQ(p.c, 0.5f);
    EXPECT_EQ(p.mix, 1.0f);
    EXPECT_FALSE(p.sync);
    EXPECT_TRUE(p.on) << "the on switch keeps its state";
    EXPECT_TRUE(m.changed);
    m.show();
    EXPECT_FALSE(gui::menu_is_open(m.ctx, m.id)) << "a pick closes the whole menu";

    m.pedal.a = 0.2f;
    m.pedal.sync = true;
    m.changed = false;
    m.open(3);
    m.click(m.entry("Whammy")->rect.center(), m.draw);
    EXPECT_EQ(m.pedal.a, 0.85f) << "the same kind again restores its start";
    EXPECT_FALSE(m.pedal.sync);
    EXPECT_TRUE(m.changed);
}
