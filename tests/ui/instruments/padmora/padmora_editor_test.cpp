// Padmora's editor, headless: its pads pressed, paged, dragged, named and
// given buses as one step each, a kit loaded as one step, and the rules of
// its pages, lights, channels and names.
#include <gtest/gtest.h>

#include "../sampler_rig.hpp"

namespace sampler_editors_tests {

const sampler::KitParams& kit_of(const Rig& r) { return *r.a->project.track(r.track)->instrument->record<sampler::KitParams>(); }

struct Kit : Rig {
    Kit() : Rig(instrument::Instrument::of(sampler::KitParams::defaults()), 36) {
        sampler::KitParams k = kit_of(*this);
        k.pads[36].source = tone_source(setup::project(*a), "Kick");
        k.pads[36].name = "Kick";
        k.pads[38].source = tone_source(setup::project(*a), "Snare");
        a->session.set_instrument_live(track, instrument::Instrument::of(k));
        a->session.end_value_gesture();
    }
    // Where a press selects each pad of the page, scanned over the PADS box
    // below its header row: a pad is where a press selects it whichever pad
    // was selected before. Pads are larger than 44 points each way, so a
    // scan in such steps still meets every one.
    std::map<std::size_t, Vec2> pads() {
        std::map<std::size_t, Vec2> at;
        auto press = [&](Vec2 p, std::uint8_t before) {
            a->selected_pad = before;
            h.click(p, [&](gui::Ui& ui) { instrument_ui::instrument_panel(*a, ui, track); });
            return a->selected_pad.value_or(255);
        };
        // the page's pads, 104 x 66 each
        auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*a, ui, track); };
        for (const gui::Rect& r : harness::rects_of_size(h, {104, 66}, [&] { h.frame(draw); })) {
            const Vec2 c = r.center();
            const std::uint8_t n = press(c, 37);
            if (n == press(c, 50) && !at.count(n)) at[n] = c;
        }
        return at;
    }
};

TEST(PadmoraRules, PagesLightsAndMoves) {
    using namespace instrument_ui;
    EXPECT_EQ(pad_grid(20).view, 16u);
    EXPECT_FLOAT_EQ(pad_grid(64).height, 31.625f);
    EXPECT_FLOAT_EQ(pad_grid(32).box_width(), 664);
    EXPECT_FLOAT_EQ(pad_grid(64).box_width(), 643);
    EXPECT_EQ(base_for_view(100, 96, 64), 64);
    EXPECT_EQ(base_for_view(37, 0, 16), 32);
    EXPECT_NEAR(pad_level(false, 1000, 1000 + 8400 - 1, 48000), 0.5f, 1e-4) << "0.175 s after the hit";
    EXPECT_EQ(pad_level(true, 0, 0, 48000), 1.0f);
    EXPECT_EQ(pad_level(false, 0, 5000, 48000), 0.0f);
    EXPECT_EQ(pad_level(false, 9000, 5000, 48000), 1.0f) << "a hit later in the block";
    sampler::KitParams kit = sampler::KitParams::defaults();
    EXPECT_EQ(corrected_pad(kit, 90, 16), 36u) << "an empty page selects its first pad";
    kit.pads[40].source = 5;
    EXPECT_EQ(corrected_pad(kit, 90, 16), 40u);
    EXPECT_EQ(corrected_pad(kit, 37, 16), 37u);
    kit.pads[40].name = "Kick";
    kit.pads[40].sends = {{3, -6, true}};
    std::vector<sampler::Pad> pads = kit.pads;
    move_pad(pads, 40, 40, false);
    EXPECT_EQ(pads, kit.pads) << "onto itself";
    move_pad(pads, 40, 41, true);
    EXPECT_EQ(pads[41], kit.pads[40]);
    EXPECT_EQ(pads[40], kit.pads[40]) << "a copy keeps the source";
    move_pad(pads, 41, 42, false);
    EXPECT_EQ(pads[42], kit.pads[40]);
    EXPECT_EQ(pads[41], sampler::Pad{}) << "a move empties it";
    move_pad(pads, 42, 200, false);
    EXPECT_EQ(pads[42], kit.pads[40]);
    kit.pads[42].name = "Closed hat";
    kit.pads[42].choke = 1;
    kit.pads[46].choke = 1;
    kit.pads[50].choke = 3;
    EXPECT_EQ(choke_lines(kit.pads), (std::vector<std::string>{"C1  Closed hat, A#1", "C3  D2"}));
    EXPECT_TRUE(choke_lines(sampler::KitParams::defaults().pads).empty());
}

// The 4 x 4 page from C1: the highest notes on top; a press selects a pad
// and changes nothing of the kit.
TEST(PadmoraEditor, PressSelectsAPadOfThePage) {
    Kit k;
    k.frame();
    const std::size_t steps = k.steps();
    const auto at = k.pads();
    ASSERT_EQ(at.size(), 16u);
    EXPECT_EQ(at.begin()->first, 36u);
    EXPECT_EQ(at.rbegin()->first, 51u);
    EXPECT_GT(at.at(36).y, at.at(51).y) << "C1 at the bottom, D#2 at the top";
    EXPECT_LT(at.at(48).x, at.at(51).x);
    EXPECT_EQ(k.steps(), steps);
}

// A loaded pad dragged onto an empty one moves there (one undo step) and is
// selected; with Ctrl it is copied.
TEST(PadmoraEditor, DraggedPadMovesOrCopiesInOneStep) {
    Kit k;
    k.frame();
    const auto at = k.pads();
    const std::size_t steps = k.steps();
    auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*k.a, ui, k.track); };
    k.h.drag(at.at(36), at.at(41), draw);
    EXPECT_FALSE(kit_of(k).pads[36].source);
    EXPECT_EQ(kit_of(k).pads[41].name, "Kick");
    EXPECT_EQ(k.a->selected_pad, 41);
    EXPECT_EQ(k.steps(), steps + 1);
    k.h.in.mods = gui::Ctrl;
    k.h.drag(at.at(41), at.at(44), draw);
    k.h.in.mods = gui::NoMods;
    EXPECT_EQ(kit_of(k).pads[41].name, "Kick");
    EXPECT_EQ(kit_of(k).pads[44].name, "Kick");
    EXPECT_EQ(k.steps(), steps + 2);
    k.a->session.undo();
    k.a->session.undo();
    EXPECT_EQ(kit_of(k).pads[36].name, "Kick");
    EXPECT_FALSE(kit_of(k).pads[41].source);
}

// The wheel over the grid pages by rows (30 points a row), one step per
// page change, held to the kit's ends.
TEST(PadmoraEditor, WheelPagesByRows) {
    Kit k;
    k.frame();
    const auto at = k.pads();
    const std::size_t steps = k.steps();
    k.h.move(at.at(40));
    k.frame();
    k.h.in.wheel = {0, -65.0f / gui::Context::WHEEL_STEP};  // 65 points down: two rows up the kit
    k.frame();
    EXPECT_EQ(kit_of(k).base_note, 44);
    EXPECT_EQ(k.steps(), steps + 1);
    for (int i = 0; i < 40; ++i) {
        k.h.in.wheel = {0, 3};
        k.frame();
    }
    EXPECT_EQ(kit_of(k).base_note, 0) << "not below the first pad";
}

// The selected pad's name is typed in place: in the project at every
// keystroke, one undo step (undone whole) when Enter or a click elsewhere
// ends the typing, none when Escape puts the name back.
TEST(PadmoraEditor, PadNameIsOneStepWhenTypingEnds) {
    struct Case {
        const char* end;
        std::optional<gui::Key> key;  // none: a click elsewhere
        const char* name;
        std::size_t steps;
    };
    for (const Case& c : {Case{"Enter", gui::Key::Enter, "Kick deep", 1}, Case{"click", std::nullopt, "Kick deep", 1},
                          Case{"Escape", gui::Key::Escape, "Kick", 0}}) {
        SCOPED_TRACE(c.end);
        Kit k;
        k.a->selected_pad = 36;
        k.frame();
        const std::size_t steps = k.steps();
        k.h.ctx.focus(device::key("pad-name", k.track, std::uint64_t(36)));
        k.frame();
        // each keystroke is in the project (and so in the engine's plan) in its own frame
        std::string typed = "Kick";
        for (const char ch : std::string(" deep")) {
            k.h.type(std::string(1, ch));
            k.frame();
            typed += ch;
            EXPECT_EQ(kit_of(k).pads[36].name, typed) << "typed at the end of the name, live";
            EXPECT_EQ(k.steps(), steps) << "no step while typing";
        }
        if (c.key) {
            k.h.key(*c.key);
            k.frame();
        } else {
            k.h.click({1390, 790}, [&](gui::Ui& ui) { instrument_ui::instrument_panel(*k.a, ui, k.track); });
        }
        EXPECT_FALSE(k.h.ctx.focused() == device::key("pad-name", k.track, std::uint64_t(36))) << "the keyboard is let go";
        EXPECT_EQ(kit_of(k).pads[36].name, c.name);
        EXPECT_EQ(k.steps(), steps + c.steps);
        if (c.steps == 0) continue;
        // the whole typing is undone at once
        k.a->session.undo();
        k.frame();
        EXPECT_EQ(kit_of(k).pads[36].name, "Kick");
        EXPECT_EQ(k.steps(), steps);
    }
}

// A pad's own channel puts the new bus first, drops a fourth send and takes
// the pad off the track's output; a pad without a name is called by its note.
TEST(PadmoraRules, OwnChannelAndDisplayName) {
    sampler::Pad pad;
    for (std::uint64_t b = 1; b <= 4; ++b) pad.sends.push_back({b, -6, true});
    instrument_ui::own_channel(pad, 9);
    EXPECT_EQ(pad.sends, (std::vector<sampler::PadSend>{{9, 0, true}, {1, -6, true}, {2, -6, true}, {3, -6, true}}));
    EXPECT_FALSE(pad.to_main);
    sampler::Pad bare;
    instrument_ui::own_channel(bare, 5);
    EXPECT_EQ(bare.sends, (std::vector<sampler::PadSend>{{5, 0, true}}));
    EXPECT_EQ(instrument_ui::pad_display_name(bare, 38), "D1");
    bare.name = " Rim";
    EXPECT_EQ(instrument_ui::pad_display_name(bare, 38), " Rim");
}

// The new-bus keys: each makes its buses and the kit's sends to them as one
// undo step (undone whole), named after the pads; a pad on its own channel
// is heard on its bus and no longer on the track.
TEST(PadmoraEditor, NewBusKeysAreOneStepEach) {
    struct Case {
        const char* hint;
        std::vector<std::string> buses;  // the names of the new buses
        bool kick_to_main;
        std::size_t kick_sends;
        const char* status;
        Rect area;  // where the key is looked for: the SENDS box, or the KIT box
        bool menu = false;  // the key opens the "+ Send" menu, whose last entry is "New bus"
    };
    const Rect sends{{920, 180}, {950, 300}}, kit{{1135, 220}, {1165, 300}};
    const Case cases[] = {
        {"A bus of its own for this pad", {"Kick"}, false, 1, "", sends},
        {"A send from this pad to a bus", {"Kick bus"}, true, 1, "", sends, true},
        {"Every pad with a sample gets a bus", {"Kick", "D1"}, false, 1, "2 pads on their own mixer channels", kit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        Kit k;
        k.a->selected_pad = 36;
        k.frame();
        auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*k.a, ui, k.track); };
        const auto at = harness::find_hover(k.h, c.hint, draw, c.area, {12, 6});
        ASSERT_TRUE(at);
        const double heard = k.rms();
        const std::size_t steps = k.steps(), buses = k.a->project.buses.size();
        k.h.in.time += 1.0;
        k.h.click(*at, draw);
        if (c.menu) {
            EXPECT_EQ(k.steps(), steps) << "opening the list changes nothing";
            const auto rows = harness::popup_rows(k.h, [&] { k.h.frame(draw); });
            // with no buses the menu says so in a dimmed line that picks nothing
            ASSERT_EQ(rows.size(), 1u) << "only \"New bus\" can be picked";
            k.h.click(rows.back().center(), draw);
        }
        ASSERT_EQ(k.a->project.buses.size(), buses + c.buses.size());
        for (std::size_t i = 0; i < c.buses.size(); ++i) EXPECT_EQ(k.a->project.buses[buses + i].name, c.buses[i]);
        const sampler::Pad& kick = kit_of(k).pads[36];
        EXPECT_EQ(kick.to_main, c.kick_to_main);
        ASSERT_EQ(kick.sends.size(), c.kick_sends);
        EXPECT_EQ(kick.sends[0].bus, k.a->project.buses[buses].id);
        EXPECT_EQ(kick.sends[0].level_db, 0.0f);
        EXPECT_EQ(k.steps(), steps + 1);
        if (*c.status) {
            EXPECT_EQ(k.a->status, c.status);
        }
        if (!c.kick_to_main) {
            // the note the clip plays is the kick's: now on its bus, not on the track
            EXPECT_LT(k.rms(), 1e-4 * heard);
            const auto caps = engine::bounce_tracks(k.a->project, {kick.sends[0].bus}, 0, BEAT, true);
            double sum = 0;
            for (const float v : caps.at(0).left) sum += double(v) * v;
            EXPECT_GT(std::sqrt(sum / double(caps.at(0).left.size())), 0.1 * heard);
        }
        k.a->session.undo();
        EXPECT_EQ(k.a->project.buses.size(), buses);
        EXPECT_TRUE(kit_of(k).pads[36].to_main);
        EXPECT_TRUE(kit_of(k).pads[36].sends.empty());
    }
}

// A send's bus is chosen from the project's buses in a drop-down, as one
// step; the "+ Send" list adds a send to a bus at -6 dB, switched on; a send
// whose bus has gone lists the buses left with none chosen, and a pick mends
// it. The drop-downs are found by their hover text and size, never by
// clicking what else the box holds (its switches and "×").
TEST(PadmoraEditor, SendsChooseTheirBusFromAList) {
    Kit k;
    const std::uint64_t a = setup::project(*k.a).add_bus(), b = setup::project(*k.a).add_bus();
    setup::project(*k.a).bus(a)->name = "Room";
    setup::project(*k.a).bus(b)->name = "Plate";
    sampler::KitParams kit = kit_of(k);
    kit.pads[36].sends = {{a, -6, true}};
    k.a->session.set_instrument_live(k.track, instrument::Instrument::of(kit));
    k.a->session.end_value_gesture();
    k.a->selected_pad = 36;
    k.frame();
    auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*k.a, ui, k.track); };
    const Rect sends{{800, 150}, {1100, 420}};
    const auto& pad = [&]() -> const sampler::Pad& { return kit_of(k).pads[36]; };
    // "+ Send" by its hover text; the send's own list in its row above, as
    // wide as the box less its switch and "×"
    const std::optional<Vec2> add_at = harness::find_hover(k.h, "A send from this pad to a bus", draw, sends);
    ASSERT_TRUE(add_at) << "no \"+ Send\" in the SENDS box";
    std::vector<gui::Context::Interaction> seen;
    k.h.ctx.interactions = &seen;
    k.h.frame(draw);
    k.h.ctx.interactions = nullptr;
    const auto add = std::find_if(seen.begin(), seen.end(), [&](const auto& i) { return i.rect.contains(*add_at) && i.rect.height() == 20; });
    ASSERT_NE(add, seen.end());
    const Rect add_face = add->rect;
    auto lists = [&] { return harness::rects_of_size(k.h, {add_face.width() - 62, 20}, [&] { k.h.frame(draw); }); };
    ASSERT_EQ(lists().size(), 1u) << "one send, one list of buses";
    EXPECT_LT(lists()[0].max.y, add_face.min.y);
    auto open = [&](Rect face) {
        k.h.in.time += 1.0;
        k.h.click(face.center(), draw);
        EXPECT_TRUE(k.h.ctx.any_popup());
        return harness::popup_rows(k.h, [&] { k.h.frame(draw); });
    };
    const std::size_t steps = k.steps();
    auto rows = open(lists()[0]);
    ASSERT_EQ(rows.size(), 2u) << "every bus";
    k.h.click(rows[1].center(), draw);
    ASSERT_EQ(pad().sends.size(), 1u);
    EXPECT_EQ(pad().sends[0].bus, b);
    EXPECT_EQ(k.steps(), steps + 1);
    // "+ Send": the buses, then "New bus"
    rows = open(add_face);
    ASSERT_EQ(rows.size(), 3u);
    k.h.click(rows[0].center(), draw);
    ASSERT_EQ(pad().sends.size(), 2u);
    EXPECT_EQ(pad().sends[1].bus, a);
    EXPECT_FLOAT_EQ(pad().sends[1].level_db, -6);
    EXPECT_TRUE(pad().sends[1].on);
    EXPECT_EQ(pad().sends[0].bus, b) << "the first send as it was";
    EXPECT_EQ(k.steps(), steps + 2);
    // the bus of the first send gone from the project: its list offers what
    // is left, and a pick sends to it
    auto& buses = setup::project(*k.a).buses;
    buses.erase(std::remove_if(buses.begin(), buses.end(), [&](const model::Bus& x) { return x.id == b; }), buses.end());
    setup::commit(*k.a);
    k.frame();
    ASSERT_EQ(lists().size(), 2u);
    EXPECT_EQ(pad().sends[0].bus, b) << "the send keeps the bus it had";
    rows = open(lists()[0]);
    ASSERT_EQ(rows.size(), 1u) << "the one bus left";
    const std::size_t before = k.steps();
    k.h.click(rows[0].center(), draw);
    EXPECT_EQ(pad().sends[0].bus, a);
    EXPECT_EQ(k.steps(), before + 1);
}

// A send's level is a slider under its row, as wide as the box, over -60 ..
// 6 dB: a press puts the level where the pointer is and a drag is one undo
// step. Four sends with their sliders fit the box: the editor grows no
// taller than with none.
TEST(PadmoraEditor, SendLevelsAreSlidersAndFourSendsFit) {
    Kit k;
    auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*k.a, ui, k.track); };
    auto lowest = [&] {
        float y = 0;
        for (const Rect& r : harness::rects_where(k.h, [&] { k.h.frame(draw); }, [](const auto&) { return true; }))
            y = std::max(y, r.max.y);
        return y;
    };
    k.a->selected_pad = 36;
    k.frame();
    const float bare = lowest();
    std::vector<std::uint64_t> buses;
    for (int i = 0; i < 4; ++i) buses.push_back(setup::project(*k.a).add_bus());
    sampler::KitParams kit = kit_of(k);
    kit.pads[36].sends = {{buses[0], -6, true}, {buses[1], -6, true}, {buses[2], -6, true}};
    k.a->session.set_instrument_live(k.track, instrument::Instrument::of(kit));
    k.a->session.end_value_gesture();
    k.frame();
    const Rect sends{{800, 150}, {1100, 420}};
    const std::optional<Vec2> add_at = harness::find_hover(k.h, "A send from this pad to a bus", draw, sends);
    ASSERT_TRUE(add_at) << "no \"+ Send\" in the SENDS box";
    const std::vector<Rect> adds = harness::rects_where(k.h, [&] { k.h.frame(draw); },
                                                        [&](const auto& i) { return i.rect.contains(*add_at) && i.rect.height() == 20; });
    ASSERT_EQ(adds.size(), 1u);
    const float width = adds[0].width();
    auto lists = [&] { return harness::rects_of_size(k.h, {width - 62, 20}, [&] { k.h.frame(draw); }); };
    // the slider of each send: as wide as the box, right under its row
    auto sliders = [&] {
        const std::vector<Rect> all = harness::rects_of_size(k.h, {width, 18}, [&] { k.h.frame(draw); });
        std::vector<Rect> out;
        for (const Rect& l : lists())
            for (const Rect& r : all)
                if (r.min.x == adds[0].min.x && r.min.y > l.max.y && r.min.y <= l.max.y + 12) out.push_back(r);
        return out;
    };
    ASSERT_EQ(lists().size(), 3u);
    ASSERT_EQ(sliders().size(), 3u) << "a slider under each send's row";
    const auto& pad = [&]() -> const sampler::Pad& { return kit_of(k).pads[36]; };
    struct Case {
        std::size_t send;
        float from, to;  // where the press and the release fall, as a share of the width
        float db;
    };
    const Case cases[] = {{0, 1.0f, 1.0f, 6.0f}, {1, 0.0f, 0.0f, -60.0f}, {2, 0.1f, 0.5f, -27.0f}, {0, 0.9f, 0.25f, -43.5f}};
    for (const Case& c : cases) {
        const Rect r = sliders()[c.send];
        auto at = [&](float share) { return Vec2{r.min.x + std::clamp(share * r.width(), 0.5f, r.width() - 0.5f), r.center().y}; };
        const std::size_t steps = k.steps();
        k.h.in.time += 1.0;
        if (c.from == c.to) k.h.click(at(c.from), draw);
        else k.h.drag(at(c.from), at(c.to), draw);
        EXPECT_NEAR(pad().sends[c.send].level_db, c.db, 0.5f) << c.send << " " << c.from << " " << c.to;
        EXPECT_EQ(k.steps(), steps + 1) << "one step for the gesture";
    }
    kit = kit_of(k);
    kit.pads[36].sends.push_back({buses[3], -6, true});
    k.a->session.set_instrument_live(k.track, instrument::Instrument::of(kit));
    k.a->session.end_value_gesture();
    k.frame();
    EXPECT_EQ(sliders().size(), 4u);
    EXPECT_LE(lowest(), bare) << "four sends fit the box";
}

// A kit preset's samples decoded on a worker arrive together as one undo
// step with the kit's key and name; a file that cannot be read leaves its
// pad empty and is named on the status line.
TEST(PadmoraEditor, KitLoadsAsOneStep) {
    Kit k;
    const fs::path kick = k.s.dir / "kick.wav";
    ASSERT_EQ(app::write_wav(kick.string(), {std::vector<float>(2400, 0.5f)}, 1, 48000), "");
    // the grid scrolled to a higher bank and a pad chosen there
    sampler::KitParams scrolled = kit_of(k);
    scrolled.base_note = 52;
    k.a->session.set_instrument_live(k.track, instrument::Instrument::of(scrolled));
    k.a->session.end_value_gesture();
    k.a->selected_pad = 60;
    const std::size_t steps = k.steps();
    sampler::Pad p;
    p.name = "Big kick";
    p.choke = 2;
    k.a->load_kit(k.track, "Rock/Room", "Room", {{36, kick.string(), p, std::string()}, {40, (k.s.dir / "gone.wav").string(), p, std::string()}});
    k.settle();
    const auto& kit = kit_of(k);
    EXPECT_EQ(kit.kit, "Rock/Room");
    EXPECT_EQ(kit.name, "Room");
    ASSERT_TRUE(kit.pads[36].source);
    EXPECT_EQ(kit.pads[36].name, "Big kick");
    EXPECT_EQ(kit.pads[36].choke, 2);
    EXPECT_EQ(kit.base_note, 36) << "the grid shows the new kit from its first pad";
    EXPECT_EQ(k.a->selected_pad.value_or(0), 36);
    EXPECT_FALSE(kit.pads[38].source) << "the old kit's pads go";
    EXPECT_FALSE(kit.pads[40].source);
    EXPECT_NE(k.a->status.find("gone.wav"), std::string::npos) << k.a->status;
    EXPECT_EQ(k.steps(), steps + 1);
    k.a->session.undo();
    EXPECT_EQ(kit_of(k).pads[38].source.has_value(), true);
}

}  // namespace sampler_editors_tests
