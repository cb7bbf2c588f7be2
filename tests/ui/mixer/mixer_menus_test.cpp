// The mixer's menus driven through the toolkit, headless: the name tag's
// menu of a track, a bus and the master, its rename, output and delete
// entries; the strips row's "+ Track" and "Window" buttons; a strip saved
// through our own save panel; the mixer's own window going full screen and
// back; Shift on the record key; the insert list's slot actions and the
// send menu's requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "null_app.hpp"
#include "screen.hpp"
#include "ui/inspector.hpp"
#include "ui/mixer/mixer.hpp"
#include "ui/mixer/strips.hpp"
#include "ui/prefs/io.hpp"
#include "support/env.hpp"
#include "support/project_setup.hpp"
#include "model/fingerprint.hpp"

namespace {

using gui::Rect;
using gui::Vec2;

// Two audio tracks and two buses in a mixer 1200 x 560 points; the second
// bus goes to the first.
struct Menus {
    nullapp::Scope s{"mixer-menus"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    screen::Rig rig;
    gui::Context ctx;
    gui::RecordingSink sink;
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    const Rect area{{0, 0}, {1200, 560}};
    std::uint64_t bus_a = 0, bus_b = 0;
    bool in_window = false;  // the mixer drawn in its own window
    bool dock = false;       // the dock's pages in place of the mixer
    Menus() {
        ctx.fonts().add_defaults();
        // as in the window: what lies under the toolkit's menus takes no pointer
        ctx.blocked = [this](Vec2) { return rig.kit.wants_pointer(); };
        model::Project& p = setup::project(*a);
        p.add_track();
        p.add_track();
        bus_a = p.add_bus();
        bus_b = p.add_bus();
        p.bus(bus_b)->ch.output = model::DestBus{bus_a};
        setup::commit(*a);
        frame();
    }
    // A frame; `typed` and `keys` reach the GUI layer's fields.
    void frame(const std::string& typed = {}, const std::vector<gui::Key>& keys = {}, int button = 0) {
        gui::Input in = rig.input();
        in.screen = area.max;
        in.text = typed;
        for (gui::Key k : keys) {
            in.keys.push_back({k, true, false, rig.mods, std::uint32_t(typed.size())});
            in.keys.push_back({k, false, false, rig.mods, std::uint32_t(typed.size())});
        }
        if (button != 0) in.down[button] = in.down[0], in.down[0] = false;
        rig.layer_frame(ctx, sink, in, [&](gui::Ui& ui) {
            if (dock) mixer::inspector(*a, ui, area, t, &rig.kit);
            else if (in_window) mixer::window(*a, ui, area, t, &rig.kit);
            else mixer::mixer(*a, ui, area, t, &rig.kit);
            mixer::file_panels(*a, ctx, rig.kit, t);
        });
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // A click of `button` at a point of the mixer.
    void click(Vec2 at, int button = 0) {
        rig.pointer = at;
        rig.press([&] { frame({}, {}, button); });
    }
    void click_label(const std::string& label) {
        rig.click_label(label, [&] { frame(); });
    }
    // A click shorter than a frame on the item drawn with the label in the
    // last frame, the pointer's move to it in the same gap between frames.
    void quick_click_label(const std::string& label) {
        const auto at = rig.find(label);
        ASSERT_TRUE(at) << "nothing labelled \"" << label << "\" was drawn";
        rig.quick_click(*at, [&] { frame(); });
    }
    // Rests on a submenu's label so that it opens.
    void hover(const std::string& label) {
        frames(2);
        const auto at = rig.find(label);
        ASSERT_TRUE(at) << label;
        rig.pointer = *at;
        frames(4);
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const auto& p : rig.kit.placed()) out.push_back(p.label);
        return out;
    }
    bool shows(const std::string& label) const {
        const auto l = labels();
        return std::find(l.begin(), l.end(), label) != l.end();
    }
    std::size_t strip_of(const model::Node& n) const {
        const auto all = mixer::strips_of(a->project);
        return std::size_t(std::find_if(all.begin(), all.end(), [&](const mixer::Strip& s) { return s.node == n; }) - all.begin());
    }
    mixer::Sections sec(const model::Node& n) const {
        return mixer::sections(mixer::strip_rect(area, a->project, strip_of(n), false), mixer::layout_of(a->project),
                              mixer::shows_instrument(a->project, n));
    }
    // Opens the name tag's menu of a channel with a right-click.
    void open_tag(const model::Node& n) {
        click(sec(n).tag.center(), 1);
        frames(2);
    }
    model::Node track(std::size_t i) const { return model::NodeTrack{a->project.tracks[i].id}; }
    // A point of the row with nothing on it: halfway between the last strip
    // before the master and the master, at the strips' middle height (below
    // the buttons after the last strip).
    Vec2 empty_point() const {
        const std::size_t n = mixer::strips_of(a->project).size();
        const Rect last = mixer::strip_rect(area, a->project, n - 2, false), master = mixer::strip_rect(area, a->project, n - 1, false);
        return {(last.max.x + master.min.x) / 2, master.center().y};
    }
    std::size_t steps() const { return a->session.history.undo_list().size(); }
};

}  // namespace

// A track's and a bus's menus rename and route them; a track's ends with
// its operations, a bus's with "Delete bus"; the master's has neither
// rename nor output.
TEST(MixerMenus, NameTagMenuOfEachKind) {
    Menus m;
    struct Case {
        const char* what;
        model::Node node;
        std::vector<const char*> shown, absent;
    };
    const std::vector<Case> cases = {
        {"track", m.track(0), {"Rename", "Output", "Copy channel strip", "Save channel strip\u2026", "Load channel strip", "Delete track"}, {"Delete bus"}},
        {"bus", model::NodeBus{m.bus_a}, {"Rename", "Output", "Copy channel strip", "Reset channel strip", "Delete bus"}, {"Delete track"}},
        {"master", model::NodeMaster{}, {"Copy channel strip", "Reset channel strip"}, {"Rename", "Output", "Delete bus", "Delete track"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.open_tag(c.node);
        EXPECT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::NameTag);
        for (const char* l : c.shown) EXPECT_TRUE(m.shows(l)) << l;
        for (const char* l : c.absent) EXPECT_FALSE(m.shows(l)) << l;
        m.click(m.empty_point());  // away: the menu closes
        m.frames(2);
        EXPECT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::None);
    }
}

// The output submenu routes the channel (one step); a bus that would feed
// back is greyed out and does nothing.
TEST(MixerMenus, OutputSubmenu) {
    Menus m;
    m.open_tag(m.track(0));
    m.hover("Output");
    const std::string bus_name = m.a->project.bus(m.bus_b)->name;
    const std::size_t steps = m.steps();
    m.click_label(bus_name);
    EXPECT_EQ(m.a->project.tracks[0].ch.output, model::Dest{model::DestBus{m.bus_b}});
    EXPECT_EQ(m.steps(), steps + 1);
    // the first bus's menu: the second feeds it, so it is greyed out
    m.open_tag(model::NodeBus{m.bus_a});
    m.hover("Output");
    m.click_label(bus_name);
    EXPECT_EQ(m.a->project.bus(m.bus_a)->ch.output, model::Dest{model::DestMaster{}});
    EXPECT_EQ(m.steps(), steps + 1);
}

// "New bus" in the routing button's menu and in "+ Send"'s menu makes the
// bus and routes or sends the channel to it in one undo step; the send is
// post-fader at -6 dB. A bus already sent to, and a bus that would feed
// back, are left out of "+ Send"'s menu.
TEST(MixerMenus, NewBusFromTheRoutingAndSendMenus) {
    Menus m;
    const std::size_t buses = m.a->project.buses.size();
    const std::size_t steps = m.steps();
    m.click(m.sec(m.track(0)).out.center());
    m.frames(2);
    ASSERT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::Output);
    m.click_label("New bus");
    ASSERT_EQ(m.a->project.buses.size(), buses + 1);
    const std::uint64_t routed = m.a->project.buses.back().id;
    EXPECT_EQ(m.a->project.tracks[0].ch.output, model::Dest{model::DestBus{routed}});
    EXPECT_EQ(m.steps(), steps + 1);

    m.frames(2);
    m.click(m.sec(m.track(1)).send_row(0).center());
    m.frames(2);
    ASSERT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::AddSend);
    m.click_label("New bus");
    ASSERT_EQ(m.a->project.buses.size(), buses + 2);
    const std::uint64_t sent = m.a->project.buses.back().id;
    ASSERT_EQ(m.a->project.tracks[1].ch.sends.size(), 1u);
    const model::SendSlot& s = m.a->project.tracks[1].ch.sends[0];
    EXPECT_EQ(s.bus, sent);
    EXPECT_FLOAT_EQ(s.level_db, -6.0f);
    EXPECT_FALSE(s.pre_fader);
    EXPECT_TRUE(s.on);
    EXPECT_FALSE(s.hw);
    EXPECT_EQ(m.steps(), steps + 2);
    m.a->session.undo();
    EXPECT_EQ(m.a->project.buses.size(), buses + 1) << "the bus and the send went in one step";
    EXPECT_TRUE(m.a->project.tracks[1].ch.sends.empty());

    // bus B goes to bus A: A's "+ Send" menu leaves out B (a loop), A itself,
    // and the new bus once A sends to it
    const model::Node a{model::NodeBus{m.bus_a}};
    m.a->session.add_send(a, routed);
    m.frames(2);
    m.click(m.sec(a).send_row(1).center());
    m.frames(2);
    ASSERT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::AddSend);
    EXPECT_FALSE(m.shows(m.a->project.bus(m.bus_b)->name));
    EXPECT_FALSE(m.shows(m.a->project.bus(m.bus_a)->name));
    EXPECT_FALSE(m.shows(m.a->project.bus(routed)->name));
    EXPECT_TRUE(m.shows("Interface output"));
    EXPECT_TRUE(m.shows("New bus"));
}

// A send's menu, right-clicked on its row: on or off, pre- or post-fader,
// "Send to" and "Remove send". "Send to" lists the buses, then the
// heading "Interface outputs" in smaller text than the entries (10.5
// points against 12.5), then the interface's outputs, the send's own
// selected; pointing the send at the bus it has already records nothing;
// "Remove send" takes it out, one step.
TEST(MixerMenus, SendSlotMenu) {
    Menus m;
    m.a->session.add_send(m.track(0), m.bus_a);
    const std::vector<::prefs::IoChoice> outs = ui::prefs::output_choices(*m.a);
    ASSERT_GE(outs.size(), 2u) << "the null device offers outputs";
    m.frames(2);
    auto open = [&] {
        m.frames(2);
        m.click(m.sec(m.track(0)).send_row(0).center(), 1);
        m.frames(2);
        ASSERT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::SendSlot);
    };
    open();
    const std::vector<std::string> want = {"Turn off", "Make pre-fader", "Send to", "Remove send"};
    std::vector<std::string> got;
    for (const std::string& l : m.labels())
        if (std::find(want.begin(), want.end(), l) != want.end()) got.push_back(l);
    EXPECT_EQ(got, want);
    m.hover("Send to");
    const std::string name_a = m.a->project.bus(m.bus_a)->name, name_b = m.a->project.bus(m.bus_b)->name;
    auto rect_of = [&](const std::string& label) -> std::optional<Rect> {
        for (const auto& p : m.rig.kit.placed())
            if (p.label == label) return p.rect;
        return std::nullopt;
    };
    const auto a_row = rect_of(name_a), b_row = rect_of(name_b), first = rect_of(outs[0].label), second = rect_of(outs[1].label);
    ASSERT_TRUE(a_row && b_row && first && second);
    // the pitch of two entries against the step from the last bus to the
    // first output, past a separator and the heading; the separator alone
    // is measured in the output submenu, between "New bus" and the bus above
    const float pitch = b_row->min.y - a_row->min.y, past_heading = first->min.y - b_row->min.y;
    EXPECT_NEAR(second->min.y - first->min.y, pitch, 0.01f);
    m.a->session.undo();  // no send; the routing button's menu
    m.frames(2);
    m.click(m.sec(m.track(0)).out.center());
    m.frames(2);
    ASSERT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::Output);
    const auto last_bus = rect_of(name_b), new_bus = rect_of("New bus");
    ASSERT_TRUE(last_bus && new_bus);
    const float past_separator = new_bus->min.y - last_bus->min.y;
    EXPECT_NEAR(past_heading - past_separator, pitch - 2.0f, 0.5f) << "the heading's line is 10.5 points, an entry's 12.5";
    m.a->session.redo();
    m.click(m.empty_point());
    open();
    m.hover("Send to");
    const std::size_t steps = m.steps();
    m.click_label(name_a);
    EXPECT_EQ(m.steps(), steps) << "the bus it has already";
    open();
    m.hover("Send to");
    m.click_label(outs[1].label);
    ASSERT_EQ(m.a->project.tracks[0].ch.sends.size(), 1u);
    const model::SendSlot& s = m.a->project.tracks[0].ch.sends[0];
    ASSERT_TRUE(s.hw);
    EXPECT_EQ(s.hw->ch, outs[1].ch);
    EXPECT_EQ(s.hw->stereo, outs[1].stereo);
    EXPECT_EQ(s.bus, 0u);
    EXPECT_EQ(m.steps(), steps + 1);
    open();
    m.click_label("Remove send");
    EXPECT_TRUE(m.a->project.tracks[0].ch.sends.empty());
    EXPECT_EQ(m.steps(), steps + 2);
    EXPECT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::None);
}

// An insert slot's menu, right-clicked: on or off and "Open", the moves and
// "Duplicate", the effect's settings entries, "Remove" last; "Move up" is
// one undo step, and "Move up" on the first slot does nothing.
TEST(MixerMenus, InsertSlotMenu) {
    Menus m;
    model::Project& p = setup::project(*m.a);
    p.tracks[0].ch.inserts = {{p.take_id(), true, *insert::Fx::of_kind("Eq"), {}},
                              {p.take_id(), false, *insert::Fx::of_kind("Echo"), {}},
                              {p.take_id(), true, *insert::Fx::of_kind("Chorus"), {}}};
    setup::commit(*m.a);
    m.frames(2);
    const std::vector<std::uint64_t> ids = {p.tracks[0].ch.inserts[0].id, p.tracks[0].ch.inserts[1].id, p.tracks[0].ch.inserts[2].id};
    m.click(m.sec(m.track(0)).insert_row(1).center(), 1);
    m.frames(2);
    ASSERT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::InsertSlot);
    const std::vector<std::string> want = {"Turn on", "Open", "Move up", "Move down", "Duplicate", "Copy effect", "Paste settings",
                                           "Paste effect after", "Save effect settings\u2026", "Load effect settings", "Remove"};
    std::vector<std::string> got;
    for (const std::string& l : m.labels())
        if (std::find(want.begin(), want.end(), l) != want.end()) got.push_back(l);
    EXPECT_EQ(got, want);
    const std::size_t steps = m.steps();
    m.click_label("Move up");
    EXPECT_EQ(m.a->project.tracks[0].ch.inserts[0].id, ids[1]);
    EXPECT_EQ(m.a->project.tracks[0].ch.inserts[1].id, ids[0]);
    EXPECT_EQ(m.steps(), steps + 1);
    EXPECT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::None);
    // the first slot (now the echo): "Move up" is there but does nothing
    m.frames(2);
    m.click(m.sec(m.track(0)).insert_row(0).center(), 1);
    m.frames(2);
    ASSERT_TRUE(m.shows("Bypass") || m.shows("Turn on"));
    m.click_label("Move up");
    EXPECT_EQ(m.a->project.tracks[0].ch.inserts[0].id, ids[1]);
    EXPECT_EQ(m.steps(), steps + 1);
}

// A right-click on an effect's name in the inserts page's list opens the
// effect settings' entries of that effect alone: the list's own keys switch,
// move and remove it, so the menu has none of the strip slot's edits; a
// copy of the effect pasted after it from the menu is one step.
TEST(MixerMenus, InsertListNameMenuHoldsTheEffectSettings) {
    Menus m;
    model::Project& p = setup::project(*m.a);
    p.tracks[0].ch.inserts = {{p.take_id(), true, *insert::Fx::of_kind("Eq"), {}}, {p.take_id(), false, *insert::Fx::of_kind("Echo"), {}}};
    setup::commit(*m.a);
    const std::uint64_t echo = p.tracks[0].ch.inserts[1].id;
    m.dock = true;
    m.a->selected_track = p.tracks[0].id;
    m.a->editor_page = mixer::PAGE_INSERTS;
    m.frames(2);
    const auto* list = m.ctx.find<mixer::InsertList>(mixer::inserts_row_id());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->rows.size(), 2u);
    m.click(list->rows[1].name.center(), 1);
    m.frames(2);
    ASSERT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::InsertSettings);
    EXPECT_EQ(mixer::open_menu(m.ctx).insert, echo);
    const std::vector<std::string> settings = {"Copy effect", "Paste settings", "Paste effect after", "Save effect settings\u2026",
                                               "Load effect settings"};
    for (const std::string& l : settings) EXPECT_TRUE(m.shows(l)) << l;
    for (const char* l : {"Bypass", "Turn on", "Open", "Move up", "Move down", "Duplicate", "Remove"}) EXPECT_FALSE(m.shows(l)) << l;
    // the echo copied, then pasted after itself
    m.click_label("Copy effect");
    EXPECT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::None);
    m.frames(2);
    m.click(m.ctx.find<mixer::InsertList>(mixer::inserts_row_id())->rows[1].name.center(), 1);
    m.frames(2);
    const std::size_t steps = m.steps();
    m.click_label("Paste effect after");
    const auto& ins = m.a->project.tracks[0].ch.inserts;
    ASSERT_EQ(ins.size(), 3u);
    EXPECT_EQ(ins[1].id, echo);
    EXPECT_EQ(ins[2].fx.kind(), "Echo");
    EXPECT_NE(ins[2].id, echo);
    EXPECT_EQ(m.steps(), steps + 1);
}

// The edits a slot's rows, menu and drops ask for, carried out by
// slot_act: positions that are gone and moves onto the insert's own place
// change nothing and leave no undo step; every other edit is one step.
TEST(MixerMenus, SlotActsOnTheInsertList) {
    using Act = mixer::SlotAct;
    struct Case {
        const char* name;
        Act act;
        bool to_bus;  // acts on the first bus (the first track's list otherwise)
        bool copy;
        std::vector<int> want;  // the first track's list after it, by the inserts' first positions; -1 a new id
        std::size_t bus_inserts;
        bool step;
    };
    // the first track holds five inserts, the first bus one
    const Case cases[] = {
        {"move onto its own place", {Act::Move{{}, 2, 2}}, false, false, {0, 1, 2, 3, 4}, 1, false},
        {"move onto the place after it", {Act::Move{{}, 2, 3}}, false, false, {0, 1, 2, 3, 4}, 1, false},
        {"move to the top", {Act::Move{{}, 2, 0}}, false, false, {2, 0, 1, 3, 4}, 1, true},
        {"move past the end", {Act::Move{{}, 2, 5}}, false, false, {0, 1, 3, 4, 2}, 1, true},
        {"move to a shorter list", {Act::Move{{}, 2, 9}}, true, false, {0, 1, 3, 4}, 2, true},
        {"copy to a shorter list", {Act::Move{{}, 2, 0}}, true, true, {0, 1, 2, 3, 4}, 2, true},
        {"copy within the list", {Act::Move{{}, 0, 5}}, false, true, {0, 1, 2, 3, 4, -1}, 1, true},
        {"swap", {Act::Swap{1, 2}}, false, false, {0, 2, 1, 3, 4}, 1, true},
        {"swap past the end", {Act::Swap{4, 5}}, false, false, {0, 1, 2, 3, 4}, 1, false},
        {"duplicate", {Act::Duplicate{1}}, false, false, {0, 1, -1, 2, 3, 4}, 1, true},
        {"duplicate past the end", {Act::Duplicate{5}}, false, false, {0, 1, 2, 3, 4}, 1, false},
        {"remove", {Act::Remove{0}}, false, false, {1, 2, 3, 4}, 1, true},
        {"remove past the end", {Act::Remove{7}}, false, false, {0, 1, 2, 3, 4}, 1, false},
        {"toggle", {Act::Toggle{3}}, false, false, {0, 1, 2, 3, 4}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Menus m;
        model::Project& p = setup::project(*m.a);
        const char* kinds[] = {"Eq", "Echo", "Chorus", "Gain", "Tape"};
        std::vector<std::uint64_t> ids;
        for (const char* k : kinds) {
            ids.push_back(p.take_id());
            p.tracks[0].ch.inserts.push_back({ids.back(), true, *insert::Fx::of_kind(k), "p" + std::to_string(ids.size())});
        }
        p.bus(m.bus_a)->ch.inserts = {{p.take_id(), true, *insert::Fx::of_kind("Gain"), {}}};
        setup::commit(*m.a);
        const model::Node track = m.track(0), bus = model::NodeBus{m.bus_a};
        m.a->float_wins = {prefs::FloatWin::insert(track, ids[2])};
        // a move names the inserted id of the track's list by its first position
        Act act = c.act;
        if (auto* mv = std::get_if<Act::Move>(&act.what)) mv->from = track, mv->id = ids[mv->id];
        const std::size_t steps = m.steps();
        const bool was_on = p.tracks[0].ch.inserts[3].on;
        mixer::slot_act(*m.a, c.to_bus ? bus : track, act, c.copy);
        std::vector<int> got;
        for (const insert::Insert& i : m.a->project.tracks[0].ch.inserts) {
            const auto at = std::find(ids.begin(), ids.end(), i.id);
            got.push_back(at == ids.end() ? -1 : int(at - ids.begin()));
        }
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(m.a->project.bus(m.bus_a)->ch.inserts.size(), c.bus_inserts);
        EXPECT_EQ(m.steps(), steps + (c.step ? 1 : 0));
        // a copy or a duplicate: a fresh id with the original's effect and
        // preset (each original's preset is its own)
        const auto& list = m.a->project.tracks[0].ch.inserts;
        for (const insert::Insert& i : list)
            if (std::find(ids.begin(), ids.end(), i.id) == ids.end()) {
                const auto from = std::find_if(list.begin(), list.end(), [&](const insert::Insert& o) { return o.id != i.id && o.preset == i.preset; });
                ASSERT_NE(from, list.end()) << i.preset;
                EXPECT_EQ(i.fx.kind(), from->fx.kind());
            }
        if (std::holds_alternative<Act::Toggle>(c.act.what)) EXPECT_NE(m.a->project.tracks[0].ch.inserts[3].on, was_on);
        // the moved insert's window follows it to the bus; a copy's stays
        EXPECT_EQ(m.a->float_wins[0].node, (c.to_bus && !c.copy) ? bus : track);
    }
}

// A copy dropped with Cmd held says where it went; a drop whose insert has
// gone changes nothing and says nothing.
TEST(MixerMenus, SlotActCopySaysWhereItWent) {
    Menus m;
    model::Project& p = setup::project(*m.a);
    const std::uint64_t id = p.take_id();
    p.tracks[0].ch.inserts = {{id, true, *insert::Fx::of_kind("Eq"), {}}};
    setup::commit(*m.a);
    const std::size_t steps = m.steps();
    mixer::slot_act(*m.a, model::NodeMaster{}, {mixer::SlotAct::Move{m.track(0), id + 100, 0}}, true);
    EXPECT_TRUE(m.a->status.empty()) << m.a->status;
    EXPECT_EQ(m.steps(), steps);
    mixer::slot_act(*m.a, model::NodeMaster{}, {mixer::SlotAct::Move{m.track(0), id, 0}}, true);
    EXPECT_EQ(m.a->status, std::string(insert::Fx::of_kind("Eq")->name()) + " copied to Master");
    ASSERT_EQ(m.a->project.master.inserts.size(), 1u);
    EXPECT_NE(m.a->project.master.inserts[0].id, id);
    EXPECT_EQ(m.a->project.tracks[0].ch.inserts.size(), 1u) << "the copied insert stays";
    EXPECT_EQ(m.steps(), steps + 1);
}

// The send menu's requests, carried out by send_act: a change points the
// send at a bus (dropping its output) or at an output (its bus 0), a change
// to where it goes already and positions that are gone leave no undo step,
// a loop is refused on the status line, and a change made with a removal in
// one frame is carried out first.
TEST(MixerMenus, SendActsOnTheSendList) {
    using Act = mixer::SendAct;
    struct Case {
        const char* name;
        bool on_bus;  // the first bus's sends (the first track's otherwise)
        std::optional<std::size_t> change;
        bool to_b;                         // the change goes to bus B (A when false)
        std::optional<model::HwOut> out;   // or to this output
        std::optional<std::size_t> remove;
        std::vector<std::string> want;
        std::size_t steps;
        bool refused;
    };
    // the track sends to bus A and to output 3-4; bus A sends to output 5;
    // bus B goes to bus A, so bus A may not send to it
    const Case cases[] = {
        {"to another bus", false, 0, true, {}, {}, {"bus B", "out 2 stereo"}, 1, false},
        {"an output to a bus", false, 1, false, {}, {}, {"bus A", "bus A"}, 1, false},
        {"to an output", false, 0, false, model::HwOut{6, false}, {}, {"out 6 mono", "out 2 stereo"}, 1, false},
        {"to the bus it has", false, 0, false, {}, {}, {"bus A", "out 2 stereo"}, 0, false},
        {"to the output it has", false, 1, false, model::HwOut{2, true}, {}, {"bus A", "out 2 stereo"}, 0, false},
        {"the same output in mono", false, 1, false, model::HwOut{2, false}, {}, {"bus A", "out 2 mono"}, 1, false},
        {"past the end", false, 2, true, {}, {}, {"bus A", "out 2 stereo"}, 0, false},
        {"remove", false, {}, false, {}, 0, {"out 2 stereo"}, 1, false},
        {"remove past the end", false, {}, false, {}, 2, {"bus A", "out 2 stereo"}, 0, false},
        {"change, then remove", false, 1, true, {}, 0, {"bus B"}, 2, false},
        {"a loop", true, 0, true, {}, {}, {"out 4 mono"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Menus m;
        model::Project& p = setup::project(*m.a);
        model::SendSlot to_a, to_out, bus_out;
        to_a.bus = m.bus_a;
        to_a.level_db = -12.0f;
        to_out.hw = model::HwOut{2, true};
        bus_out.hw = model::HwOut{4, false};
        p.tracks[0].ch.sends = {to_a, to_out};
        p.bus(m.bus_a)->ch.sends = {bus_out};
        setup::commit(*m.a);
        const model::Node node = c.on_bus ? model::Node{model::NodeBus{m.bus_a}} : m.track(0);
        Act act;
        if (c.change) {
            act.change = Act::Change{*c.change, c.to_b ? m.bus_b : m.bus_a};
            if (c.out) act.change->to = *c.out;
        }
        act.remove = c.remove;
        const std::size_t steps = m.steps();
        m.a->status.clear();
        mixer::send_act(*m.a, node, act);
        std::vector<std::string> got;
        for (const model::SendSlot& s : m.a->project.channel(node)->sends) {
            if (s.hw) got.push_back("out " + std::to_string(s.hw->ch) + (s.hw->stereo ? " stereo" : " mono") + (s.bus ? " with a bus" : ""));
            else got.push_back(s.bus == m.bus_a ? "bus A" : s.bus == m.bus_b ? "bus B" : "bus " + std::to_string(s.bus));
        }
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(m.steps(), steps + c.steps);
        EXPECT_EQ(!m.a->status.empty(), c.refused) << m.a->status;
        // a send pointed elsewhere keeps its level
        if (!c.on_bus && c.change == 0u && !c.remove) EXPECT_EQ(m.a->project.tracks[0].ch.sends[0].level_db, -12.0f);
    }
}

// "Rename" puts a field over the tag: typed text and Enter rename the
// track as one step; Escape keeps the name; a click elsewhere renames a bus.
TEST(MixerMenus, RenameFromTheTag) {
    Menus m;
    const std::string before = m.a->project.tracks[0].name;
    auto rename = [&](const model::Node& n, const std::string& text, gui::Key key) {
        m.open_tag(n);
        m.click_label("Rename");
        m.frames(2);  // the field takes the keyboard with its text selected: typing replaces it
        m.frame(text);
        m.frame({}, {key});
        m.frames(2);
    };
    const std::size_t steps = m.steps();
    rename(m.track(0), "Lead vox", gui::Key::Escape);
    EXPECT_EQ(m.a->project.tracks[0].name, before);
    EXPECT_EQ(m.steps(), steps);
    rename(m.track(0), "  Lead vox ", gui::Key::Enter);
    EXPECT_EQ(m.a->project.tracks[0].name, "Lead vox") << "trimmed";
    EXPECT_EQ(m.steps(), steps + 1);
    // a click elsewhere renames too
    m.open_tag(model::NodeBus{m.bus_a});
    m.click_label("Rename");
    m.frames(2);
    m.frame("Drum bus");
    m.click(m.empty_point());
    m.frames(2);
    EXPECT_EQ(m.a->project.bus(m.bus_a)->name, "Drum bus");
    EXPECT_EQ(m.steps(), steps + 2);
}

// A double click on a track's or a bus's tag puts the same field over it;
// the master's tag takes none, so what is typed then changes nothing.
TEST(MixerMenus, DoubleClickOnTheTagRenames) {
    Menus m;
    auto type_on = [&](const model::Node& n, const std::string& text) {
        m.click(m.sec(n).tag.center());
        m.click(m.sec(n).tag.center());
        m.frames(2);
        m.frame(text);
        m.frame({}, {gui::Key::Enter});
        m.frames(2);
    };
    const std::size_t steps = m.steps();
    type_on(m.track(1), "Bass DI");
    EXPECT_EQ(m.a->project.tracks[1].name, "Bass DI");
    EXPECT_EQ(m.steps(), steps + 1);
    type_on(model::NodeBus{m.bus_b}, "Verb");
    EXPECT_EQ(m.a->project.bus(m.bus_b)->name, "Verb");
    EXPECT_EQ(m.steps(), steps + 2);
    const std::uint64_t before = fingerprint::project(m.a->project);
    type_on(model::NodeMaster{}, "Main");
    EXPECT_EQ(fingerprint::project(m.a->project), before);
    EXPECT_EQ(m.steps(), steps + 2);
}

// "Delete bus" removes the bus as one step: what went to it goes to the
// master, and the inspector shows the master.
TEST(MixerMenus, DeleteBus) {
    Menus m;
    const model::Node b{model::NodeBus{m.bus_a}};
    m.a->focus = b;
    m.open_tag(b);
    const std::size_t steps = m.steps();
    m.click_label("Delete bus");
    EXPECT_FALSE(m.a->project.bus(m.bus_a));
    EXPECT_EQ(m.a->project.bus(m.bus_b)->ch.output, model::Dest{model::DestMaster{}});
    EXPECT_EQ(m.a->focus, model::Node{model::NodeMaster{}});
    EXPECT_EQ(m.steps(), steps + 1);
    m.a->session.undo();
    EXPECT_TRUE(m.a->project.bus(m.bus_a));
    // the inspector shows the master after any bus is deleted from its tag
    m.a->focus = m.track(0);
    m.open_tag(model::Node{model::NodeBus{m.bus_b}});
    m.click_label("Delete bus");
    EXPECT_FALSE(m.a->project.bus(m.bus_b));
    EXPECT_EQ(m.a->focus, model::Node{model::NodeMaster{}});
}

// "Delete track" from a selected track's tag deletes every selected track
// at the next frame.
TEST(MixerMenus, DeleteSelectedTracks) {
    Menus m;
    setup::project(*m.a).add_track();
    setup::commit(*m.a);
    m.frame();
    m.a->selected_tracks = {m.a->project.tracks[0].id, m.a->project.tracks[1].id};
    m.open_tag(m.track(1));
    m.a->selected_tracks = {m.a->project.tracks[0].id, m.a->project.tracks[1].id};
    m.frames(2);
    ASSERT_TRUE(m.rig.find("Delete 2 tracks"));
    m.click_label("Delete 2 tracks");
    EXPECT_EQ(m.a->pending_deletes.size(), 2u);
}

// After the strips: "+ Track" opens the add-track menu, "Window" moves the
// mixer to its own window, where it is absent; there "Full screen" asks
// the window to fill the screen and, while it does, to leave it; "Dock"
// brings the mixer back and leaves full screen.
TEST(MixerMenus, StripsRowButtonsAndTheOwnWindow) {
    Menus m;
    // the buttons stand 4 points after the row's strips, 62 wide
    const float bx = 3 + mixer::row_of(m.a->project).width + 35;
    m.click({bx, 3 + 38});
    EXPECT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::AddTrack);
    m.frames(2);
    const std::size_t tracks = m.a->project.tracks.size();
    m.click_label("Audio track");
    EXPECT_EQ(m.a->project.tracks.size(), tracks + 1);
    m.frames(2);
    const float bx2 = 3 + mixer::row_of(m.a->project).width + 35;
    m.click({bx2, 3 + 62});
    EXPECT_TRUE(m.a->settings.mixer_window);
    // in the window: the strips 26 points lower, and no "Window" button
    m.in_window = true;
    m.frames(2);
    m.click({bx2, 26 + 3 + 62});
    EXPECT_TRUE(m.a->settings.mixer_window);
    const Vec2 full{1200 - 68 - 6 - 43, 13}, dock{1200 - 38, 13};
    m.click(full);
    EXPECT_EQ(m.a->full_screen_ask, std::optional<bool>(true));
    m.a->full_screen_ask.reset();
    m.a->full_screen = true;  // what the frame loop then reads from the window
    m.click(full);
    EXPECT_EQ(m.a->full_screen_ask, std::optional<bool>(false));
    m.a->full_screen_ask.reset();
    m.click(dock);
    EXPECT_FALSE(m.a->settings.mixer_window);
    EXPECT_EQ(m.a->full_screen_ask, std::optional<bool>(false)) << "docking leaves full screen";
}

// "Save channel strip…" opens our own save panel in the channel strips
// folder with the channel's name; its Save writes the strip there.
TEST(MixerMenus, SaveAStripThroughThePanel) {
    Menus m;
    setup::project(*m.a).tracks[0].ch.width = 0.25f;
    setup::commit(*m.a);
    mixer::ask_save_strip(*m.a, m.ctx, m.track(0), false);
    m.frames(3);
    m.click_label("Save");
    m.frames(2);
    EXPECT_FALSE(mixer::file_panel(m.ctx));
    const std::string path = (std::filesystem::path(strips::strip_folder()) / (strips::safe_name(m.a->project.tracks[0].name) + ".tdlstrip")).string();
    ASSERT_TRUE(std::filesystem::exists(path)) << m.a->status;
    std::string error;
    const auto back = strips::load_strip(path, error);
    ASSERT_TRUE(back) << error;
    EXPECT_FLOAT_EQ(back->width, 0.25f);
    EXPECT_EQ(m.a->status, "Saved channel strip \u201C" + std::filesystem::path(path).stem().string() + "\u201D");
}

// The record key arms the track alone; with Shift the armed tracks stay.
TEST(MixerMenus, ShiftKeepsTheArmedTracks) {
    Menus m;
    m.a->settings.multi_arm = false;
    auto arm_key = [&](std::size_t i) {
        const mixer::Sections s = m.sec(m.track(i));
        const float w = (mixer::STRIP_W - 2.0f * 3) / 4;
        return Vec2{s.buttons.min.x + 2 * (w + 2) + w / 2, s.buttons.center().y};
    };
    m.click(arm_key(0));
    m.click(arm_key(1));
    EXPECT_FALSE(m.a->project.tracks[0].arm);
    EXPECT_TRUE(m.a->project.tracks[1].arm);
    m.rig.mods = gui::Shift;
    m.click(arm_key(0));
    m.rig.mods = gui::NoMods;
    EXPECT_TRUE(m.a->project.tracks[0].arm);
    EXPECT_TRUE(m.a->project.tracks[1].arm);
}

// Clicks shorter than a frame, each with the pointer's move to its target
// in the same gap between two frames: "Out:" and a bus of its menu route
// the channel; "+ FX", the category "EQ & dynamics" and its "Compressor"
// add the compressor and close the menu.
TEST(MixerMenus, QuickClicksOnMenuAndSubmenuEntries) {
    Menus m;
    // the add-effect menu lists the installed plug-ins too: none here, so
    // that no plug-in of this machine is read
    const testenv::Scoped no_plugins("LV2_PATH", (m.s.dir / "no-plugins").string());
    m.rig.quick_click(m.sec(m.track(0)).out.center(), [&] { m.frame(); });
    ASSERT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::Output);
    m.frames(2);
    const std::string bus_name = m.a->project.bus(m.bus_a)->name;
    m.quick_click_label(bus_name);
    EXPECT_EQ(m.a->project.tracks[0].ch.output, model::Dest{model::DestBus{m.bus_a}});
    EXPECT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::None);

    m.rig.quick_click(m.sec(m.track(1)).add_fx.center(), [&] { m.frame(); });
    ASSERT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::AddFx);
    m.frames(2);
    // the add-effect menu's parts as it drew them in the last frame
    auto at = [&](bool category, const std::string& what) -> std::optional<Vec2> {
        const mixer::FxMenuShown* shown = mixer::fx_menu_shown(m.ctx);
        if (!shown) return std::nullopt;
        for (const auto& [name, r] : category ? shown->categories : shown->items)
            if (name == what) return r.center();
        return std::nullopt;
    };
    const auto dynamics = at(true, "EQ & dynamics");
    ASSERT_TRUE(dynamics);
    m.rig.quick_click(*dynamics, [&] { m.frame(); });
    const auto comp = at(false, "Compressor");
    ASSERT_TRUE(comp);
    EXPECT_FALSE(at(false, "Echo")) << "the category's effects only";
    m.rig.quick_click(*comp, [&] { m.frame(); });
    ASSERT_EQ(m.a->project.tracks[1].ch.inserts.size(), 1u);
    EXPECT_EQ(m.a->project.tracks[1].ch.inserts[0].fx.name(), "Compressor");
    EXPECT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::None);
}

// Every effect of the add-effect menu shows its name and its line of
// description whole across its row, or cut short with "…", never cut off
// at the row's edge.
TEST(MixerMenus, TheEffectMenusTextsFitTheirRows) {
    Menus m;
    const testenv::Scoped no_plugins("LV2_PATH", (m.s.dir / "no-plugins").string());
    m.rig.quick_click(m.sec(m.track(1)).add_fx.center(), [&] { m.frame(); });
    ASSERT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::AddFx);
    m.frames(2);
    const mixer::FxMenuShown* shown = mixer::fx_menu_shown(m.ctx);
    ASSERT_TRUE(shown);
    ASSERT_GT(shown->items.size(), 5u);
    std::size_t texts = 0;
    for (const auto& [name, row] : shown->items) {
        for (const auto& e : m.sink.entries) {
            if (e.mesh.texture == 0 || e.mesh.vertices.empty()) continue;
            Rect b = Rect::nothing();
            for (const auto& v : e.mesh.vertices) b = b.unite({v.pos, v.pos});
            if (!row.contains(b.center())) continue;
            ++texts;
            // (a row at the foot of the list may be cut by its scrolling: across only)
            EXPECT_TRUE(b.min.x >= e.clip.min.x - 0.5f && b.max.x <= e.clip.max.x + 0.5f)
                << name << ": text reaching " << b.max.x << " clipped at " << e.clip.max.x;
        }
    }
    EXPECT_GE(texts, shown->items.size()) << "a name at least in every row";
}

// The add-effect menu's columns are as tall as the room under the menu's
// content leaves, less 140 points, between 140 and 460: under "All" (a list
// far taller than that) the columns take exactly that height.
TEST(MixerMenus, TheEffectMenusColumnsLeaveRoomBelowIt) {
    Menus m;
    const testenv::Scoped no_plugins("LV2_PATH", (m.s.dir / "no-plugins").string());
    m.rig.quick_click(m.sec(m.track(1)).add_fx.center(), [&] { m.frame(); });
    ASSERT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::AddFx);
    m.frames(2);
    const mixer::FxMenuShown* shown = mixer::fx_menu_shown(m.ctx);
    ASSERT_TRUE(shown);
    const float pad = 6;  // between the menu's frame and its content
    const float columns = shown->menu.height() - 2 * pad - shown->field.height() - 4;
    const float room = m.area.max.y - (shown->menu.min.y + pad);
    ASSERT_GT(room - 140, 140.0f) << "the menu opened too low for this check";
    EXPECT_NEAR(columns, std::clamp(room - 140, 140.0f, 460.0f), 0.5f);
    EXPECT_LE(shown->menu.max.y, m.area.max.y - 100) << "the menu keeps clear of the screen's foot";
}
