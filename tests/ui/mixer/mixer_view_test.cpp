// The mixer's gestures, headless: fader, pan and send drags (coarse, fine,
// reset), the channel buttons, the insert list's switch, moves and copies
// between strips, the add-effect menu's entries and the output choice; each
// gesture is one undo step. Also the fader law and the value texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "au/au.hpp"
#include "instruments/padmora/params.hpp"
#include "model/catalogue.hpp"
#include "null_app.hpp"
#include "screen.hpp"
#include "ui/arrange/hooks.hpp"
#include "ui/mixer/mixer.hpp"
#include "ui/mixer/strips.hpp"
#include "ui/mixer/compare.hpp"
#include "support/env.hpp"
#include "support/project_setup.hpp"

namespace {

using gui::Rect;
using gui::Vec2;

// Three audio tracks and a bus in a mixer 1000 x 640 points; the first track
// holds an EQ and an echo, the second sends to the bus.
struct Mix {
    nullapp::Scope s{"mixer-view"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    gui::Context ctx;
    const theme::Theme& t;
    Rect area{{0, 0}, {1000, 640}};  // a test may make it shorter
    double clock = 1;
    std::uint64_t bus = 0;
    bool flat = false;  // the graphite look's strips
    explicit Mix(const char* look = "slate") : t(theme::THEMES[*theme::find(look)]), flat(std::string_view(look) == "graphite") {
        ctx.fonts().add_defaults();
        model::Project& p = setup::project(*a);
        for (int i = 0; i < 3; ++i) p.add_track();
        bus = p.add_bus();
        p.tracks[0].ch.inserts = {{p.take_id(), true, *insert::Fx::of_kind("Eq"), {}}, {p.take_id(), true, *insert::Fx::of_kind("Echo"), {}}};
        p.tracks[1].ch.sends = {model::SendSlot{bus, -6.0f, false, true, std::nullopt}};
        setup::commit(*a);
        frame({});
    }
    model::Node node(std::size_t i) const { return model::NodeTrack{a->project.tracks[i].id}; }
    mixer::Sections sec(std::size_t i) const {
        mixer::Layout l = mixer::layout_of(a->project);
        l.flat = flat;
        return mixer::sections(mixer::strip_rect(area, a->project, i, flat), l, mixer::shows_instrument(a->project, mixer::strips_of(a->project)[i].node));
    }
    void frame(gui::Input in) {
        clock += 0.02;
        in.time = clock;
        in.screen = {1000, 640};
        ctx.begin_frame(in);
        gui::RecordingSink sink;
        gui::Ui ui(ctx, gui::Painter(sink), area, gui::Id::root(), theme::style(t));
        mixer::mixer(*a, ui, area, t, nullptr);
        out = ctx.end_frame();
    }
    gui::Output out;
    // Press at `from`, move by `by` in `steps` frames (the first one past the
    // drag threshold, so that all of the way counts), release.
    void drag(Vec2 from, Vec2 by, std::uint8_t mods = gui::NoMods, int steps = 4) {
        steps = std::clamp(int(by.length() / 3.5f), 1, steps);
        gui::Input in;
        in.mods = mods;
        in.pointer = from;
        in.down[0] = true;
        frame(in);
        for (int i = 1; i <= steps; ++i) {
            in.pointer = Vec2{from.x + by.x * float(i) / float(steps), from.y + by.y * float(i) / float(steps)};
            frame(in);
        }
        in.down[0] = false;
        frame(in);
        frame({});
    }
    void click(Vec2 at, int button = 0, std::uint8_t mods = gui::NoMods) {
        gui::Input in;
        in.mods = mods;
        in.pointer = at;
        frame(in);
        in.down[button] = true;
        frame(in);
        in.down[button] = false;
        frame(in);
    }
    void double_click(Vec2 at) {
        click(at);
        click(at);
        frame({});
        clock += 1;  // the next click is a new one
    }
    std::size_t steps() const { return a->session.history.undo_list().size(); }
    model::Channel& ch(std::size_t i) { return setup::project(*a).tracks[i].ch; }
};

}  // namespace

TEST(MixerLaws, FaderLawAndTexts) {
    struct Case {
        float db, pos;
    };
    for (const Case& c : {Case{-120, 0}, Case{-60, 0}, Case{-42, 0.125f}, Case{-24, 0.25f}, Case{0, 0.85f}, Case{6, 1}}) {
        EXPECT_NEAR(mixer::fader_pos(c.db), c.pos, 1e-6) << c.db;
        if (c.db >= -60) {
            EXPECT_NEAR(mixer::fader_db(c.pos), c.db, 1e-4) << c.pos;
        }
    }
    EXPECT_FLOAT_EQ(mixer::fader_db(-1), -60);
    EXPECT_FLOAT_EQ(mixer::fader_db(2), 6);
    EXPECT_EQ(mixer::pan_fmt(0.004f), "C");
    EXPECT_EQ(mixer::pan_fmt(-1), "100L");
    EXPECT_EQ(mixer::pan_fmt(0.5f), "50R");
    EXPECT_EQ(mixer::hz_fmt(440), "440 Hz");
    EXPECT_EQ(mixer::hz_fmt(1200), "1.2 kHz");
    EXPECT_EQ(mixer::send_level_text(0), "+0.0 dB");
    EXPECT_EQ(mixer::send_level_text(-59.95f), "-inf");
    EXPECT_EQ(mixer::send_level_text(-12.5f), "-12.5 dB");
    EXPECT_EQ(mixer::db_fmt(-60), "-inf");
}

// The row: tracks in project order, a folder's members and its summing bus
// under its tab (no strip for the folder track itself), a closed folder
// without a bus as a narrow column, then the buses no folder sums into after
// a separator, the master last; automation tracks have no strip.
TEST(MixerLaws, RowOfFoldersAndBuses) {
    using Kind = mixer::RowItem::Kind;
    // the row written out: "a" a strip, "[2]" a closed folder's column with
    // its track count, "|" the separator
    auto shape = [](const model::Project& p) {
        std::string out;
        for (const auto& item : mixer::row_of(p).items) {
            if (!out.empty()) out += ' ';
            if (item.kind == Kind::Strip) out += item.strip.name;
            else if (item.kind == Kind::Folded) out += "[" + std::to_string(item.tracks) + "]";
            else out += "|";
        }
        return out;
    };
    struct Case {
        const char* what;
        std::function<void(model::Project&)> build;
        const char* open;    // the row with every folder open
        const char* closed;  // and with every folder closed
        int deepest_open, deepest_closed;
    };
    // tracks are named A, B, C, D in order; buses X, Y
    auto tracks = [](model::Project& p, int n) {
        std::vector<std::uint64_t> ids;
        for (int i = 0; i < n; ++i) {
            ids.push_back(p.add_track());
            p.track(ids.back())->name = std::string(1, char('A' + i));
        }
        return ids;
    };
    auto bus = [](model::Project& p, const char* name) { p.bus(p.add_bus())->name = name; };
    const Case cases[] = {
        {"an empty project", [](model::Project&) {}, "", "", 0, 0},
        {"tracks and a bus", [&](model::Project& p) { tracks(p, 2), bus(p, "X"); }, "A B | X", "A B | X", 0, 0},
        {"a folder without a bus",
         [&](model::Project& p) {
             const auto t = tracks(p, 3);
             p.make_folder({t[1], t[2]}, "F", false);
             bus(p, "X");
         },
         "A B C | X", "A [2] | X", 1, 1},
        {"a summing folder", [&](model::Project& p) {
             const auto t = tracks(p, 3);
             p.bus(*p.track(p.make_folder({t[0], t[1]}, "F", true))->folder->bus)->name = "FB";
             bus(p, "X");
         },
         "A B FB C | X", "FB C | X", 1, 1},
        {"only folder buses: no separator", [&](model::Project& p) {
             const auto t = tracks(p, 2);
             p.bus(*p.track(p.make_folder({t[1]}, "F", true))->folder->bus)->name = "FB";
         },
         "A B FB", "A FB", 1, 1},
        {"a folder in a folder", [&](model::Project& p) {
             const auto t = tracks(p, 3);
             const auto inner = p.make_folder({t[1]}, "In", false);
             p.make_folder({t[0], inner}, "Out", false);
         },
         "A B C", "[2] C", 2, 1},
        {"an automation track", [&](model::Project& p) {
             const auto t = tracks(p, 2);
             p.track(t[1])->automates = model::Node{model::NodeTrack{t[0]}};
         },
         "A", "A", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::Project p = model::Project::empty(48000);
        c.build(p);
        EXPECT_EQ(shape(p), c.open);
        EXPECT_EQ(mixer::row_of(p).deepest, c.deepest_open);
        for (auto& t : p.tracks)
            if (t.folder) t.folder->open = false;
        EXPECT_EQ(shape(p), c.closed);
        EXPECT_EQ(mixer::row_of(p).deepest, c.deepest_closed);
        // strips_of is the row's strips and the master
        const auto strips = mixer::strips_of(p);
        EXPECT_EQ(strips.back().name, "Master");
        std::size_t n = 0;
        for (const auto& item : mixer::row_of(p).items) n += item.kind == Kind::Strip;
        EXPECT_EQ(strips.size(), n + 1);
    }
    EXPECT_EQ(mixer::folded_label("Drums", 1), "Drums  \u00B7  1 track");
    EXPECT_EQ(mixer::folded_label("Drums", 3), "Drums  \u00B7  3 tracks");
}

// Where the row puts things: strips 1 point apart, a folder's group under a
// tab as wide as the group, 4 points more after it; a nested folder's tab
// inside its folder's; a track whose folder is gone stands in the row and
// still counts a level; a parent cycle ends.
TEST(MixerLaws, RowPlacesGroupsAndTabs) {
    model::Project p = model::Project::empty(48000);
    std::vector<std::uint64_t> t;
    for (int i = 0; i < 4; ++i) t.push_back(p.add_track());
    const auto inner = p.make_folder({t[1], t[2]}, "In", false);
    const auto outer = p.make_folder({inner}, "Out", false);
    const mixer::Row row = mixer::row_of(p);
    ASSERT_EQ(row.items.size(), 4u);
    const float pitch = mixer::STRIP_FRAME + 1;
    EXPECT_FLOAT_EQ(row.items[0].x, 0);
    EXPECT_FLOAT_EQ(row.items[1].x, pitch);
    EXPECT_FLOAT_EQ(row.items[2].x, 2 * pitch);
    ASSERT_EQ(row.tabs.size(), 2u);
    EXPECT_EQ(row.tabs[0].folder, outer);
    EXPECT_EQ(row.tabs[0].level, 0);
    EXPECT_EQ(row.tabs[1].folder, inner);
    EXPECT_EQ(row.tabs[1].level, 1);
    EXPECT_FLOAT_EQ(row.tabs[1].x0, pitch);
    EXPECT_FLOAT_EQ(row.tabs[1].x1, 2 * pitch + mixer::STRIP_FRAME) << "the inner tab spans its two strips";
    EXPECT_FLOAT_EQ(row.tabs[0].x0, pitch);
    EXPECT_FLOAT_EQ(row.tabs[0].x1, row.tabs[1].x1 + mixer::GROUP_GAP) << "the outer group holds the inner one and its gap";
    EXPECT_FLOAT_EQ(row.items[3].x, row.tabs[0].x1 + 1 + mixer::GROUP_GAP);
    EXPECT_EQ(row.deepest, 2);
    // a closed empty folder still has a column as wide as its tab
    p.track(inner)->folder->open = false;
    p.track(outer)->folder->open = false;
    const mixer::Row shut = mixer::row_of(p);
    ASSERT_EQ(shut.items.size(), 3u);
    EXPECT_EQ(shut.items[1].kind, mixer::RowItem::Kind::Folded);
    EXPECT_EQ(shut.items[1].folder, outer);
    EXPECT_EQ(shut.items[1].tracks, 1u) << "only the inner folder lies right inside";
    EXPECT_FLOAT_EQ(shut.items[1].x, pitch);
    EXPECT_FLOAT_EQ(shut.items[1].width, mixer::FOLDED_W);
    EXPECT_FLOAT_EQ(shut.items[2].x, pitch + mixer::FOLDED_W + 1 + mixer::GROUP_GAP);
    EXPECT_EQ(shut.deepest, 1);
    // a track whose folder was deleted stands at the row's level
    model::Project q = model::Project::empty(48000);
    const auto lone = q.add_track();
    q.track(lone)->parent = 999999;
    EXPECT_EQ(mixer::row_of(q).items.size(), 1u);
    EXPECT_EQ(mixer::row_of(q).deepest, 1);
    // a cycle of parents ends
    const auto other = q.add_track();
    q.track(lone)->parent = other;
    q.track(other)->parent = lone;
    EXPECT_EQ(mixer::row_of(q).items.size(), 2u);
    EXPECT_EQ(mixer::row_of(q).deepest, 33);
}

// Only a track with an instrument has the instrument's row, after a
// 1-point gap; the other strips start their insert list right below the
// EQ and keep the row's room below their sends, so every pan control lies
// at one height. Without instruments no strip keeps that room.
TEST(MixerLaws, OnlyAnInstrumentTrackHasTheInstrumentRow) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t audio = p.add_track();
    const std::uint64_t synth = p.add_instrument_track(instrument::Instrument::of(sampler::KitParams::defaults()));
    p.add_bus();
    const Rect area{{0, 0}, {1000, 420}};
    const auto strips = mixer::strips_of(p);
    ASSERT_EQ(strips.size(), 4u) << "two tracks, a bus and the master";
    ASSERT_EQ(strips[0].node, (model::Node{model::NodeTrack{audio}}));
    ASSERT_EQ(strips[1].node, (model::Node{model::NodeTrack{synth}}));
    for (const bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "graphite look" : "hardware look");
        mixer::Layout l = mixer::layout_of(p);
        l.flat = flat;
        ASSERT_TRUE(l.inst_row);
        const float slot = flat ? 16.0f : 18.0f;
        std::vector<mixer::Sections> sec;
        for (std::size_t i = 0; i < strips.size(); ++i)
            sec.push_back(mixer::sections(mixer::strip_rect(area, p, i, flat), l, mixer::shows_instrument(p, strips[i].node)));
        EXPECT_TRUE(mixer::shows_instrument(p, strips[1].node));
        for (std::size_t i : {0u, 2u, 3u}) {
            EXPECT_FALSE(mixer::shows_instrument(p, strips[i].node)) << i;
            EXPECT_FLOAT_EQ(sec[i].inst.height(), 0) << i;
            EXPECT_FLOAT_EQ(sec[i].inserts.min.y, sec[i].comp.max.y + 3 + 1) << "strip " << i << ": the list's own gap only";
        }
        EXPECT_FLOAT_EQ(sec[1].inst.min.y, sec[1].comp.max.y + 3 + 1) << "a 1-point gap before the slot";
        EXPECT_FLOAT_EQ(sec[1].inst.height(), slot);
        EXPECT_FLOAT_EQ(sec[1].inserts.min.y, sec[1].inst.max.y + 3 + 1);
        for (std::size_t i = 1; i < sec.size(); ++i) {
            EXPECT_FLOAT_EQ(sec[i].pan.min.y, sec[0].pan.min.y) << "strip " << i << " lines up at the pan";
            EXPECT_FLOAT_EQ(sec[i].fader.max.y, sec[0].fader.max.y) << i;
        }
        // the same strip in a project without instruments keeps no room
        mixer::Layout none = l;
        none.inst_row = false;
        const mixer::Sections bare = mixer::sections(mixer::strip_rect(area, p, 0, flat), none, false);
        EXPECT_FLOAT_EQ(bare.inserts.min.y, sec[0].inserts.min.y);
        EXPECT_FLOAT_EQ(bare.pan.min.y, sec[0].pan.min.y - (1 + slot + 3));
    }
}

// Folder tabs: a tab over the folder's strip and its members', one level
// per depth of folders, the strips below them; a click on a tab closes or
// opens the folder as one undo step.
// The mixer at rest asks for no frame: only a level that shows on a meter,
// a compressor's gain reduction or playback keeps frames coming, at the
// meters' 30 a second, and once the levels have fallen away it is still.
TEST(MixerView, AtRestItAsksForNoFrame) {
    for (const char* look : {"slate", "graphite"}) {
        SCOPED_TRACE(look);
        Mix m(look);
        // the number of frames, of `frames` idle ones, that ask for another
        // sooner than the shell's idle period
        const auto eager = [&](int frames) {
            int n = 0;
            for (int i = 0; i < frames; ++i) {
                m.a->pull_meters(m.clock);
                m.frame({});
                if (m.out.repaint_at < m.clock + 0.25) ++n;
            }
            return n;
        };
        EXPECT_EQ(eager(50), 0) << "an idle mixer redraws";
        const struct {
            const char* what;
            std::function<void()> set, clear;
        } movers[] = {
            {"a level on a meter", [&] { m.a->shared->meters[2][0].store(0.5f); }, [] {}},
            {"a compressor's gain reduction", [&] { m.a->shared->gain_reduction[1].store(-3.0f); },
             [&] { m.a->shared->gain_reduction[1].store(0.0f); }},
            {"playback", [&] { m.a->shared->playing.store(true); }, [&] { m.a->shared->playing.store(false); }},
        };
        for (const auto& mv : movers) {
            SCOPED_TRACE(mv.what);
            mv.set();
            m.a->pull_meters(m.clock);
            m.frame({});
            EXPECT_LE(m.out.repaint_at, m.clock + 1.0 / 30.0 + 1e-9) << "the meters stop while they move";
            mv.clear();
            // the level falls away over frames; then the mixer is still again
            int moving = 0;
            while (eager(1) == 1 && moving < 500) ++moving;
            EXPECT_LT(moving, 500) << "the meters never come to rest";
            EXPECT_EQ(eager(50), 0) << "a mixer at rest again redraws";
        }
    }
}

TEST(MixerView, FolderTabsOpenAndClose) {
    Mix m;
    model::Project& p = setup::project(*m.a);
    const auto first = p.tracks[0].id;
    const auto inner = p.make_folder({p.tracks[1].id, p.tracks[2].id}, "Inner", false);
    const auto outer = p.make_folder({inner}, "Outer", true);
    const auto outer_bus = *p.track(outer)->folder->bus;
    setup::commit(*m.a);
    m.frame({});
    using Kind = mixer::RowItem::Kind;
    // the strips in order: no folder track has one, the summing bus closes its folder's group
    auto nodes = [&] {
        std::vector<model::Node> out;
        for (const auto& s : mixer::strips_of(p)) out.push_back(s.node);
        return out;
    };
    const std::vector<model::Node> open_row{model::NodeTrack{first}, m.node(3), m.node(4), model::NodeBus{outer_bus}, model::NodeBus{m.bus},
                                            model::NodeMaster{}};
    EXPECT_EQ(nodes(), open_row);
    for (std::size_t i = 0; i < open_row.size(); ++i)
        EXPECT_FLOAT_EQ(mixer::strip_rect(m.area, p, i, m.flat).min.y, m.area.min.y + 3 + 2 * mixer::TAB_H) << "every strip under two levels of tabs";
    const auto tab_of = [&](std::uint64_t folder) {
        for (const auto& tab : mixer::row_of(p).tabs)
            if (tab.folder == folder) return Vec2{m.area.min.x + 3 + tab.x0 + 40, m.area.min.y + 3 + mixer::TAB_H * float(tab.level) + 8};
        ADD_FAILURE() << "no tab";
        return Vec2{};
    };
    // a click on the inner tab closes it: a narrow column takes its tracks' place
    auto before = m.steps();
    m.click(tab_of(inner));
    EXPECT_FALSE(p.track(inner)->folder->open);
    EXPECT_EQ(m.steps(), before + 1);
    EXPECT_EQ(nodes(), (std::vector<model::Node>{model::NodeTrack{first}, model::NodeBus{outer_bus}, model::NodeBus{m.bus}, model::NodeMaster{}}));
    const mixer::Row shut = mixer::row_of(p);
    ASSERT_EQ(shut.items[1].kind, Kind::Folded);
    EXPECT_EQ(shut.items[1].folder, inner);
    EXPECT_EQ(shut.items[1].tracks, 2u);
    // the column opens its folder, one step
    before = m.steps();
    const Vec2 column{m.area.min.x + 3 + shut.items[1].x + mixer::FOLDED_W / 2, m.area.min.y + 200};
    m.click(column);
    EXPECT_TRUE(p.track(inner)->folder->open);
    EXPECT_EQ(m.steps(), before + 1);
    EXPECT_EQ(nodes(), open_row);
    m.a->session.undo();
    EXPECT_FALSE(p.track(inner)->folder->open);
    // a closed summing folder shows its bus and no column
    m.frame({});
    before = m.steps();
    m.click(tab_of(outer));
    EXPECT_FALSE(p.track(outer)->folder->open);
    EXPECT_EQ(m.steps(), before + 1);
    for (const auto& item : mixer::row_of(p).items) EXPECT_NE(item.kind, Kind::Folded);
    EXPECT_EQ(nodes(), (std::vector<model::Node>{model::NodeTrack{first}, model::NodeBus{outer_bus}, model::NodeBus{m.bus}, model::NodeMaster{}}));
    EXPECT_EQ(mixer::row_of(p).deepest, 1);
    m.click(tab_of(outer));
    EXPECT_TRUE(p.track(outer)->folder->open);
}

// A mixer shorter than its strips scrolls up and down, and the master
// goes with the strips: after the wheel has moved them, a double click on
// each fader where it now shows resets that fader, the master's too.
TEST(MixerView, TheMasterScrollsWithTheStrips) {
    Mix m;
    m.area = {{0, 0}, {1000, 200}};
    model::Project& p = setup::project(*m.a);
    p.master.volume_db = -12;
    m.ch(0).volume_db = -12;
    m.frame({});
    const std::size_t master = mixer::strips_of(p).size() - 1;
    gui::Input in;
    in.pointer = m.sec(0).pan.center();
    m.frame(in);
    m.frame(in);
    in.wheel = {0, -3};
    m.frame(in);
    m.frame({});
    const float len = m.sec(0).fader.height() - 8 - 36;
    const float cap_y = m.sec(0).fader.max.y - 8 - len * mixer::fader_pos(-12);
    ASSERT_GT(cap_y, m.area.max.y) << "the caps lie below the view before it scrolls";
    const gui::ScrollState* st = m.ctx.scroll_state(gui::Id::root().with("mixer-strips"));
    ASSERT_TRUE(st);
    const float dy = st->offset.y;
    ASSERT_LT(cap_y - dy, m.area.max.y - 6) << "the wheel brought the caps into view";
    for (std::size_t i : {std::size_t(0), master}) {
        SCOPED_TRACE(i);
        const Rect f = m.sec(i).fader;
        m.double_click({f.min.x + 27, cap_y - dy});
    }
    EXPECT_FLOAT_EQ(m.ch(0).volume_db, 0.0f) << "the track's cap where the strips scrolled it";
    EXPECT_FLOAT_EQ(p.master.volume_db, 0.0f) << "the master's cap beside it";
}

// Up by a point moves the fader by a point of travel; Shift a fifth as far;
// a double click is 0 dB; each gesture one undo step.
TEST(MixerView, FaderDragFineAndReset) {
    // the hardware look's travel starts under its readout, the graphite look's near the top
    for (const auto& [look, above] : {std::pair{"slate", 36.0f}, std::pair{"graphite", 8.0f}}) {
        SCOPED_TRACE(look);
        Mix m(look);
        const Rect f = m.sec(0).fader;
        const float len = f.height() - 8 - above;
        const Vec2 cap{f.min.x + 27, f.max.y - 8 - len * mixer::fader_pos(0)};
        const auto before = m.steps();
        m.drag(cap, {0, -len * 0.1f});
        EXPECT_NEAR(m.ch(0).volume_db, mixer::fader_db(0.95f), 0.05);
        EXPECT_EQ(m.steps(), before + 1);
        const float v = m.ch(0).volume_db;
        const Vec2 cap2{cap.x, f.max.y - 8 - len * mixer::fader_pos(v)};
        m.drag(cap2, {0, len * 0.25f}, gui::Shift);
        EXPECT_NEAR(m.ch(0).volume_db, mixer::fader_db(mixer::fader_pos(v) - 0.05f), 0.05) << "a fifth of the travel";
        EXPECT_EQ(m.steps(), before + 2);
        m.double_click({cap.x, f.max.y - 8 - len * mixer::fader_pos(m.ch(0).volume_db)});
        EXPECT_FLOAT_EQ(m.ch(0).volume_db, 0.0f);
        EXPECT_EQ(m.steps(), before + 3);
        m.a->session.undo();
        EXPECT_NEAR(m.ch(0).volume_db, mixer::fader_db(mixer::fader_pos(v) - 0.05f), 0.05);
        // dragged off the bottom: off
        m.drag({cap.x, f.max.y - 8 - len * 0.85f}, {0, len * 1.5f});
        EXPECT_FLOAT_EQ(m.ch(0).volume_db, -120.0f);
    }
}

TEST(MixerView, PanAndWidthKnobs) {
    Mix m;
    const mixer::Sections s = m.sec(1);
    m.drag(s.pan.center(), {0, -40});  // 160 points cover the range of 2
    EXPECT_NEAR(m.ch(1).pan, 0.5f, 1e-4);
    m.drag(s.pan.center(), {0, 40}, gui::Shift);
    EXPECT_NEAR(m.ch(1).pan, 0.5f - 0.075f, 1e-4);
    const auto before = m.steps();
    m.double_click(s.pan.center());
    EXPECT_FLOAT_EQ(m.ch(1).pan, 0.0f);
    EXPECT_EQ(m.steps(), before + 1);
    m.drag(s.width.center(), {0, -400});
    EXPECT_FLOAT_EQ(m.ch(1).width, 2.0f);
    EXPECT_FLOAT_EQ(m.ch(0).width, 1.0f);
}

// The graphite look's strip: one pan dial (140 points up move the pan half
// its range, Shift a fifth as far; a double-click centres it, one undo step),
// no width knob, and the name tag below the channel buttons.
TEST(MixerView, GraphitePanDialAndNameTagAtTheFoot) {
    Mix m("graphite");
    const mixer::Sections s = m.sec(1);
    EXPECT_EQ(s.width.width(), 0.0f);
    EXPECT_GT(s.tag.min.y, s.buttons.max.y) << "the tag ends the strip";
    const Rect strip = mixer::strip_rect(m.area, m.a->project, 1, m.flat);
    EXPECT_LE(s.tag.max.y, strip.max.y);
    m.drag(s.pan.center(), {0, -70});
    EXPECT_NEAR(m.ch(1).pan, 0.5f, 1e-4);
    m.drag(s.pan.center(), {0, 70}, gui::Shift);
    EXPECT_NEAR(m.ch(1).pan, 0.4f, 1e-4);
    m.drag(s.pan.center(), {0, 400});
    EXPECT_FLOAT_EQ(m.ch(1).pan, -1.0f) << "held at the left";
    gui::Input in;
    in.pointer = s.pan.center();
    m.frame(in);
    m.clock += 2;
    m.frame(in);
    EXPECT_EQ(m.out.tooltip, "Pan 100L (drag up and down, double-click: centre)");
    const auto before = m.steps();
    m.double_click(s.pan.center());
    EXPECT_FLOAT_EQ(m.ch(1).pan, 0.0f);
    EXPECT_EQ(m.steps(), before + 1);
    // a click on the tag at the foot shows the channel
    m.click(s.tag.center());
    ASSERT_TRUE(m.a->focus);
    EXPECT_EQ(*m.a->focus, m.node(1));
}

// A double-click on the graphite pan dial of a grouped track centres every
// member of the group when the group links pan, only that track otherwise.
TEST(MixerView, GraphitePanDialCentresTheLinkedGroup) {
    for (const bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "pan linked" : "pan not linked");
        Mix m("graphite");
        const std::uint64_t g = m.a->session.new_group({m.a->project.tracks[1].id, m.a->project.tracks[2].id});
        setup::project(*m.a).group(g)->pan = linked;
        m.ch(1).pan = -0.6f;
        m.ch(2).pan = 0.3f;
        m.ch(0).pan = 0.5f;
        setup::commit(*m.a);
        m.frame({});
        const auto before = m.steps();
        m.double_click(m.sec(1).pan.center());
        EXPECT_FLOAT_EQ(m.ch(1).pan, 0.0f);
        EXPECT_FLOAT_EQ(m.ch(2).pan, linked ? 0.0f : 0.3f);
        EXPECT_FLOAT_EQ(m.ch(0).pan, 0.5f) << "outside the group";
        EXPECT_EQ(m.steps(), before + 1);
    }
}

// A send row: sideways for the level (110 points the whole range, Shift
// 0.15 as far), a double click for 0 dB.
TEST(MixerView, SendLevelDrags) {
    Mix m;
    const Rect row = m.sec(1).send_row(0);
    const auto before = m.steps();
    m.drag(row.center(), {11, 0});
    EXPECT_NEAR(m.ch(1).sends[0].level_db, -6.0f + 6.6f, 1e-3);
    EXPECT_EQ(m.steps(), before + 1);
    m.drag(row.center(), {-110, 0}, gui::Shift);
    EXPECT_NEAR(m.ch(1).sends[0].level_db, 0.6f - 9.9f, 1e-3);
    m.drag(row.center(), {-500, 0});
    EXPECT_FLOAT_EQ(m.ch(1).sends[0].level_db, -60.0f);
    m.double_click(row.center());
    EXPECT_FLOAT_EQ(m.ch(1).sends[0].level_db, 0.0f);
    EXPECT_EQ(m.steps(), before + 4);
}

// Every strip, the master's too, has its automation mode's button under
// the pan knobs, whose hover text names the mode; a click asks for that
// node's mode menu.
TEST(MixerView, AutomationModeButtonOfEachStrip) {
    for (const char* look : {"slate", "graphite"}) {
        SCOPED_TRACE(look);
        Mix m(look);
        setup::project(*m.a).tracks[1].auto_mode = autorec::Mode::Touch;
        const std::size_t n = mixer::strips_of(m.a->project).size();
        struct Case {
            std::size_t strip;
            model::Node node;
        };
        for (const Case& c : {Case{0, m.node(0)}, Case{1, m.node(1)}, Case{n - 2, model::NodeBus{m.bus}}, Case{n - 1, model::NodeMaster{}}}) {
            const Rect r = m.sec(c.strip).automation;
            ASSERT_GT(r.height(), 0.0f) << c.strip;
            EXPECT_GT(r.min.y, m.sec(c.strip).pan.max.y - 1e-3f) << "below the pan knobs";
            EXPECT_LT(r.max.y, m.sec(c.strip).fader.min.y + 1e-3f) << "above the fader";
            ui::arrange::open_menu(m.ctx).reset();
            m.click(r.center());
            const auto& open = ui::arrange::open_menu(m.ctx);
            ASSERT_TRUE(open) << c.strip;
            EXPECT_EQ(open->kind, ui::arrange::MenuKind::AutomationMode);
            ASSERT_TRUE(open->node);
            EXPECT_EQ(*open->node, c.node);
        }
        // its hover text names the mode of its node
        ui::arrange::open_menu(m.ctx).reset();
        gui::Input in;
        in.pointer = m.sec(1).automation.center();
        m.frame(in);
        m.clock += 2;
        m.frame(in);
        EXPECT_EQ(m.out.tooltip.rfind("Automation: Touch", 0), 0u) << m.out.tooltip;
    }
}

TEST(MixerView, ChannelButtons) {
    for (const char* look : {"slate", "graphite"}) {
        SCOPED_TRACE(look);
        Mix m(look);
        const Rect b = m.sec(2).buttons;
        const float w = 16;  // a track's four keys, whole points wide and 2 apart
        struct Case {
            int index;
            std::function<bool(Mix&)> on;
        };
        const Case cases[] = {{0, [](Mix& x) { return x.ch(2).mute; }},
                              {1, [](Mix& x) { return x.ch(2).solo; }},
                              {2, [](Mix& x) { return x.a->project.tracks[2].arm; }},
                              {3, [](Mix& x) { return x.ch(2).phase_invert; }}};
        for (const Case& c : cases) {
            const Vec2 at{b.min.x + float(c.index) * (w + 2) + w / 2, b.center().y};
            EXPECT_FALSE(c.on(m)) << c.index;
            m.click(at);
            EXPECT_TRUE(c.on(m)) << c.index;
        }
        // the gaps after the third and the fourth key reach no key
        for (const float x : {53.0f, 71.0f}) {
            m.click({b.min.x + x, b.center().y});
            for (const Case& c : cases) EXPECT_TRUE(c.on(m)) << "a click at " << x << " switched key " << c.index;
        }
        // the master has mute and phase only
        const Rect mb = m.sec(mixer::strips_of(m.a->project).size() - 1).buttons;
        m.click({mb.min.x + 8, mb.center().y});
        EXPECT_TRUE(m.a->project.master.mute);
    }
}

// The power dot switches an insert; a drag moves it to another strip (its
// open editor window following it), with Ctrl it copies and says so; undo
// puts each back.
TEST(MixerView, InsertSwitchMoveAndCopy) {
    Mix m;
    const mixer::Sections s0 = m.sec(0), s2 = m.sec(2);
    const Rect row1 = s0.insert_row(1);
    m.click({row1.min.x + 6, row1.center().y});
    EXPECT_FALSE(m.ch(0).inserts[1].on);
    m.a->session.undo();
    EXPECT_TRUE(m.ch(0).inserts[1].on);
    // drag the echo onto the third strip's drop zone ("+ FX" while carrying)
    const std::uint64_t echo = m.ch(0).inserts[1].id;
    const model::Node from = m.node(0), to = m.node(2);
    m.a->float_wins = {prefs::FloatWin::insert(from, echo), prefs::FloatWin::insert(from, m.ch(0).inserts[0].id)};
    m.drag({row1.center().x + 10, row1.center().y}, {s2.add_fx.center().x - row1.center().x - 10, s2.add_fx.center().y - row1.center().y}, 0, 8);
    ASSERT_EQ(m.ch(2).inserts.size(), 1u);
    EXPECT_EQ(m.ch(2).inserts[0].id, echo);
    EXPECT_EQ(m.ch(0).inserts.size(), 1u);
    EXPECT_EQ(m.a->float_wins, (std::vector<prefs::FloatWin>{prefs::FloatWin::insert(to, echo),
                                                             prefs::FloatWin::insert(from, m.ch(0).inserts[0].id)}))
        << "the echo's window follows it, the other stays";
    // copy the EQ onto the upper half of the echo's row there: it lands before it
    const Rect eq_row = m.sec(0).insert_row(0), target = m.sec(2).insert_row(0);
    m.drag({eq_row.center().x + 10, eq_row.center().y},
           {target.center().x - eq_row.center().x - 10, target.min.y + 3 - eq_row.center().y}, gui::Ctrl, 8);
    ASSERT_EQ(m.ch(2).inserts.size(), 2u);
    EXPECT_EQ(m.ch(2).inserts[0].fx.kind(), "Eq");
    EXPECT_EQ(m.ch(0).inserts.size(), 1u) << "a copy leaves the source";
    EXPECT_NE(m.ch(2).inserts[0].id, m.ch(0).inserts[0].id);
    EXPECT_EQ(m.a->status, "EQ copied to " + m.a->project.node_name(to));
    m.a->session.undo();
    m.a->session.undo();
    EXPECT_EQ(m.ch(0).inserts.size(), 2u);
    EXPECT_TRUE(m.ch(2).inserts.empty());
    // a click on the row opens its editor
    m.click(m.sec(0).insert_row(0).center());
    EXPECT_EQ(m.a->shown_insert, m.ch(0).inserts[0].id);
    EXPECT_EQ(m.a->editor_page, 1);
}

// In a compare the strip's power dot still switches a marked insert it
// shows by name; one hidden by a blind compare takes no click.
TEST(MixerView, PowerDotOfACompareMarkedInsert) {
    Mix m;
    const std::uint64_t echo = m.ch(0).inserts[1].id;
    mixer::compares(m.ctx)[mixer::compare_key(m.node(0))] = mixer::Compare{{m.ch(0).inserts[0].id, echo}, {0, 1}, 0, false};
    const Rect row1 = m.sec(0).insert_row(1);
    const Vec2 dot{row1.min.x + 6, row1.center().y};
    gui::Input in;
    in.pointer = dot;
    m.frame(in);
    m.clock += 2;
    m.frame(in);
    EXPECT_EQ(m.out.tooltip, "Bypass");
    const auto before = m.steps();
    m.click(dot);
    EXPECT_FALSE(m.ch(0).inserts[1].on) << "shown by name: the dot switches it";
    EXPECT_EQ(m.steps(), before + 1);
    mixer::compare_of(m.ctx, m.node(0))->blind = true;
    m.click(dot);
    EXPECT_FALSE(m.ch(0).inserts[1].on) << "hidden: the dot does nothing";
    EXPECT_EQ(m.steps(), before + 1);
}

// Six inserts in a list of four rows: the hint tells how many are out of
// view and a click on it pages; the wheel over the list scrolls it by whole
// rows.
TEST(MixerView, TheInsertListScrollsByItsHintAndTheWheel) {
    Mix m;
    for (const char* k : {"Chorus", "Phaser", "Tape", "Gain"})
        m.ch(0).inserts.push_back({setup::project(*m.a).take_id(), true, *insert::Fx::of_kind(k), {}});
    setup::commit(*m.a);
    m.frame({});
    const mixer::Sections s = m.sec(0);
    const auto shown_first = [&] {
        // the name drawn in the first row is the one a click there opens
        m.click(s.insert_row(0).center());
        const std::uint64_t id = m.a->shown_insert.value_or(0);
        for (std::size_t i = 0; i < m.ch(0).inserts.size(); ++i)
            if (m.ch(0).inserts[i].id == id) return int(i);
        return -1;
    };
    EXPECT_EQ(shown_first(), 0);
    const Rect list{s.insert_row(0).min, s.insert_row(3).max};
    const auto wheel = [&](float steps, Vec2 at) {
        gui::Input in;
        in.pointer = at;
        m.frame(in);
        m.frame(in);
        in.wheel = {0, steps};
        m.frame(in);
        m.frame({});
    };
    wheel(-1, list.center());
    EXPECT_EQ(shown_first(), 2) << "one step down: 48 points, two and a half rows, held at the last";
    wheel(-1, list.center());
    EXPECT_EQ(shown_first(), 2) << "no further";
    wheel(1, list.center());
    EXPECT_EQ(shown_first(), 0);
    // the hint pages: "2 more below", then back to the top
    const Rect hint{{list.min.x, list.max.y}, {list.max.x, list.max.y + 11}};
    m.click(hint.center());
    EXPECT_EQ(shown_first(), 2);
    m.click(hint.center());
    EXPECT_EQ(shown_first(), 0);
}

// "+ FX" opens the add-effect menu for its strip; an effect picked there
// adds it as one step and closes the menu. "Out:" opens the output menu; a
// bus there routes the channel.
TEST(MixerView, AddEffectAndOutputMenus) {
    Mix m;
    // the menu lists the installed plug-ins too: none here, so that no
    // plug-in of this machine is read
    const testenv::Scoped no_plugins("LV2_PATH", (m.s.dir / "no-plugins").string());
    m.click(m.sec(1).add_fx.center());
    mixer::OpenMenu& menu = mixer::open_menu(m.ctx);
    EXPECT_EQ(menu.kind, mixer::OpenMenu::AddFx);
    EXPECT_EQ(menu.node, m.node(1));
    const mixer::FxMenuShown* shown = mixer::fx_menu_shown(m.ctx);
    ASSERT_TRUE(shown);
    const auto echo = std::find_if(shown->items.begin(), shown->items.end(), [](const auto& i) { return i.first == "Echo"; });
    ASSERT_NE(echo, shown->items.end());
    const auto before = m.steps();
    m.click(echo->second.center());
    ASSERT_EQ(m.ch(1).inserts.size(), 1u);
    EXPECT_EQ(m.ch(1).inserts[0].fx.kind(), "Echo");
    EXPECT_EQ(m.steps(), before + 1);
    EXPECT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::None);
    m.click(m.sec(2).out.center());
    EXPECT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::Output);
    mixer::choose_output(*m.a, mixer::open_menu(m.ctx).node, model::DestBus{m.bus});
    EXPECT_EQ(m.ch(2).output, model::Dest{model::DestBus{m.bus}});
    m.a->session.undo();
    EXPECT_EQ(m.ch(2).output, model::Dest{model::DestMaster{}});
}

// The add-effect menu: built-in kinds by category, then LV2 effects sorted
// by maker (blank makers under "Other"), each group once; search by words.
TEST(MixerLaws, AddEffectMenuEntries) {
    auto found = [](std::string name, std::string maker) {
        au::Found f;
        f.name = std::move(name);
        f.maker = std::move(maker);
        f.type = au::TYPE_EFFECT;
        f.subtype = au::SUBTYPE_LV2;
        f.uri = "urn:test:" + f.name;
        return f;
    };
    au::Found synth = found("Synth", "Zed");
    synth.type = au::TYPE_INSTRUMENT;
    const auto items = mixer::fx_items({found("Room", "zed "), found("Amp Sim", "Alpha"), found("Delay", "  "), synth, found("Crunch", "Alpha")});
    const auto groups = mixer::fx_groups(items);
    const std::vector<std::string> tail(groups.end() - 3, groups.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Alpha", "Other", "zed"}));
    EXPECT_EQ(groups.front(), "Delay & reverb");
    EXPECT_EQ(std::count(groups.begin(), groups.end(), "Modulation"), 1);
    std::vector<std::string> plugins;
    for (const auto& i : items)
        if (i.fx.kind() == "AudioUnit") plugins.push_back(i.name);
    EXPECT_EQ(plugins, (std::vector<std::string>{"Amp Sim", "Crunch", "Delay", "Room"}));
    const auto hits = mixer::fx_search(items, "alpha  amp");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]->name, "Amp Sim");
    EXPECT_EQ(mixer::fx_search(items, "reverb").size(), 3u);
    // each word in one of the name, the description and the group
    auto names = [&](std::string_view q) {
        std::vector<std::string> out;
        for (const auto* i : mixer::fx_search(items, q)) out.push_back(i->name);
        return out;
    };
    EXPECT_EQ(names("mastering limiter"), (std::vector<std::string>{"Limiter"}));
    EXPECT_EQ(names("  LIMITER "), (std::vector<std::string>{"Limiter"}));
    EXPECT_EQ(names("lv2"), (std::vector<std::string>{"Amp Sim", "Crunch", "Delay", "Room"}));
    EXPECT_TRUE(names("reverbamp").empty()) << "a word does not run across two texts";
    EXPECT_TRUE(names("\u00B7").empty()) << "a plug-in's texts are its name, its maker and \"lv2 plug-in\"";
}

// What the menu's right column lists for a search and a category: a table.
TEST(MixerLaws, AddEffectMenuLists) {
    auto found = [](std::string name, std::string maker) {
        au::Found f;
        f.name = std::move(name);
        f.maker = std::move(maker);
        f.type = au::TYPE_EFFECT;
        f.subtype = au::SUBTYPE_LV2;
        f.uri = "urn:test:" + f.name;
        return f;
    };
    const auto items = mixer::fx_items({found("Reverb", "Zed"), found("Eq Five", "Alpha"), found("Crunch", "zed"), found("Hum", " "),
                                        found("Gate", "")});
    std::vector<std::string> built_in;
    for (const auto& i : items)
        if (i.fx.kind() != "AudioUnit") built_in.push_back(i.name);
    ASSERT_EQ(built_in.size(), 23u);
    const auto hum = std::find_if(items.begin(), items.end(), [](const mixer::FxItem& i) { return i.name == "Hum"; });
    ASSERT_NE(hum, items.end());
    EXPECT_EQ(hum->group, "Other");
    EXPECT_EQ(hum->subtitle, "Other \u00B7 LV2 plug-in");
    using V = std::vector<std::string>;
    struct Case {
        const char* search;
        const char* category;
        bool searching, open;
        V names;
    };
    const std::vector<Case> cases = {
        {"", "All", false, false, built_in},
        {"", "EQ & dynamics", false, false, {"EQ", "Compressor", "Doriv", "Plushen", "Multiband"}},
        {"   ", "Pitch", false, false, {"Pitch", "Tune"}},
        {"", "LV2 plug-ins", false, true, {"Eq Five", "Gate", "Hum", "Crunch", "Reverb"}},
        {"", "lv2:Other", false, true, {"Gate", "Hum"}},
        {"", "lv2:zed", false, true, {"Crunch"}},
        {"", "lv2:Gone", false, true, {}},
        {"eq", "Pitch", true, false, {"EQ", "Compressor", "Doriv", "Plushen", "Multiband", "Passive EQ", "Eq Five"}},
        {" limiter  ", "All", true, false, {"Limiter"}},
        {"mastering limiter", "All", true, false, {"Limiter"}},
        {"reverb halls", "All", true, false, {"Nebulo"}},
        {"lv2", "lv2:zed", true, true, {"Eq Five", "Gate", "Hum", "Crunch", "Reverb"}},
        {"zed", "All", true, false, {"Crunch", "Reverb"}},
        {"nothing like it", "All", true, false, {}},
    };
    for (const Case& c : cases) {
        const mixer::FxList l = mixer::fx_list(items, c.search, c.category);
        V names;
        for (const auto* i : l.items) names.push_back(i->name);
        EXPECT_EQ(names, c.names) << "\"" << c.search << "\" in " << c.category;
        EXPECT_EQ(l.searching, c.searching) << c.search;
        EXPECT_EQ(l.plugins_open, c.open) << c.category;
    }
    // makers differing only in case sort together and stay two groups
    const auto groups = mixer::fx_groups(items);
    EXPECT_EQ(V(groups.end() - 4, groups.end()), (V{"Alpha", "Other", "zed", "Zed"}));
}

// The add-effect menu through the GUI layer, headless: its width, the
// categories in order, the items of a chosen category, hover, a search
// typed straight in (the category column still while it lasts), Enter with
// nothing matching, Enter on the first match (one insert, one undo step,
// the menu closed), the category kept and the search emptied on reopening,
// a click on an item, and Escape.
TEST(MixerView, AddEffectMenuGestures) {
    Mix m;
    // the menu lists the installed plug-ins too: none here, so that no
    // plug-in of this machine is read
    const testenv::Scoped no_plugins("LV2_PATH", (m.s.dir / "no-plugins").string());
    const mixer::OpenMenu& open = mixer::open_menu(m.ctx);
    auto type = [&](const std::string& text, std::vector<gui::Key> keys = {}) {
        gui::Input in;
        in.pointer = Vec2{2, 2};
        in.text = text;
        for (gui::Key k : keys) {
            in.keys.push_back({k, true, false, gui::NoMods, std::uint32_t(text.size())});
            in.keys.push_back({k, false, false, gui::NoMods, std::uint32_t(text.size())});
        }
        m.frame(in);
        m.frame({});
    };
    auto shown = [&] {
        const mixer::FxMenuShown* s = mixer::fx_menu_shown(m.ctx);
        EXPECT_TRUE(s);
        return s ? *s : mixer::FxMenuShown{};
    };
    auto items = [&] {
        std::vector<std::string> out;
        for (const auto& i : shown().items) out.push_back(i.first);
        return out;
    };
    auto category_at = [&](std::string_view key) {
        for (const auto& c : shown().categories)
            if (c.first == key) return c.second.center();
        ADD_FAILURE() << "no category " << key;
        return Vec2{};
    };
    auto chosen = [&] { return *m.ctx.find<std::string>(mixer::fx_category_key()); };
    m.click(m.sec(2).add_fx.center());
    ASSERT_EQ(open.kind, mixer::OpenMenu::AddFx);
    m.frame({});
    EXPECT_FLOAT_EQ(shown().menu.width(), 470);
    std::vector<std::string> keys;
    for (const auto& c : shown().categories) keys.push_back(c.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"All", "Delay & reverb", "Modulation", "Drive & lo-fi", "Pitch", "EQ & dynamics",
                                              "Mastering", "Utility", "Guitar", "LV2 plug-ins"}));
    EXPECT_EQ(items().size(), 23u) << "\"All\" lists every built-in effect";
    m.click(category_at("Modulation"));
    EXPECT_EQ(items(), (std::vector<std::string>{"Phaser", "Flanger", "Chorus", "Ensemble", "Rotary"}));
    gui::Input over;
    over.pointer = shown().items[1].second.center();
    m.frame(over);
    m.frame(over);
    EXPECT_EQ(m.out.cursor, gui::Cursor::Hand) << "an item under the pointer takes a click";
    // a search typed straight in; the category column is still while it lasts
    type("reverb halls");
    EXPECT_EQ(items(), (std::vector<std::string>{"Nebulo"}));
    m.click(category_at("Pitch"));
    EXPECT_EQ(chosen(), "Modulation") << "the categories are still while searching";
    EXPECT_EQ(items(), (std::vector<std::string>{"Nebulo"}));
    const auto before = m.steps();
    type(" zz");
    EXPECT_TRUE(items().empty());
    type("", {gui::Key::Enter});
    EXPECT_TRUE(m.ch(2).inserts.empty()) << "Enter with no match picks nothing";
    EXPECT_EQ(open.kind, mixer::OpenMenu::AddFx);
    type("", {gui::Key::Backspace, gui::Key::Backspace, gui::Key::Backspace});
    EXPECT_EQ(items(), (std::vector<std::string>{"Nebulo"}));
    type("", {gui::Key::Enter});
    ASSERT_EQ(m.ch(2).inserts.size(), 1u);
    EXPECT_EQ(m.ch(2).inserts[0].fx.kind(), "Nebulo");
    EXPECT_EQ(m.steps(), before + 1);
    EXPECT_EQ(open.kind, mixer::OpenMenu::None);
    // reopened: the category kept, the search empty
    m.click(m.sec(2).add_fx.center());
    ASSERT_EQ(open.kind, mixer::OpenMenu::AddFx);
    EXPECT_EQ(*m.ctx.find<std::string>(mixer::fx_search_key()), "");
    EXPECT_EQ(items(), (std::vector<std::string>{"Phaser", "Flanger", "Chorus", "Ensemble", "Rotary"}));
    m.click(shown().items[2].second.center());
    ASSERT_EQ(m.ch(2).inserts.size(), 2u);
    EXPECT_EQ(m.ch(2).inserts[1].fx.kind(), "Chorus");
    EXPECT_EQ(m.steps(), before + 2);
    EXPECT_EQ(open.kind, mixer::OpenMenu::None);
    m.click(m.sec(2).add_fx.center());
    ASSERT_EQ(open.kind, mixer::OpenMenu::AddFx);
    type("", {gui::Key::Escape});
    EXPECT_EQ(open.kind, mixer::OpenMenu::None);
    EXPECT_EQ(m.steps(), before + 2);
    EXPECT_FALSE(mixer::fx_menu_shown(m.ctx)) << "a closed menu shows no rows";
}

// The effect column scrolled down starts again at its top when a search is
// typed or another category is chosen, so that the first match, Enter's
// pick, is in view.
TEST(MixerView, AddEffectMenuListsAnewFromTheTop) {
    Mix m;
    const testenv::Scoped no_plugins("LV2_PATH", (m.s.dir / "no-plugins").string());
    auto shown = [&] {
        const mixer::FxMenuShown* s = mixer::fx_menu_shown(m.ctx);
        EXPECT_TRUE(s);
        return s ? *s : mixer::FxMenuShown{};
    };
    auto first_top = [&] { return shown().items.empty() ? 0.0f : shown().items.front().second.min.y; };
    auto scroll_down = [&] {
        gui::Input in;
        in.pointer = shown().items.front().second.center();
        m.frame(in);
        for (int i = 0; i < 4; ++i) {
            in.wheel = {0, -3};
            m.frame(in);
        }
        in.wheel = {};
        m.frame(in);
    };
    auto type = [&](const std::string& text, std::vector<gui::Key> keys = {}) {
        gui::Input in;
        in.pointer = Vec2{2, 2};
        in.text = text;
        for (gui::Key k : keys) {
            in.keys.push_back({k, true, false, gui::NoMods, std::uint32_t(text.size())});
            in.keys.push_back({k, false, false, gui::NoMods, std::uint32_t(text.size())});
        }
        m.frame(in);
        m.frame({});
    };
    m.click(m.sec(2).add_fx.center());
    ASSERT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::AddFx);
    m.frame({});
    const float column_top = shown().field.max.y;
    const float at_rest = first_top();
    scroll_down();
    ASSERT_LT(first_top(), column_top) << "\"All\" scrolls its first effect out of view";
    // (matches enough to scroll, so that the column's end does not bring
    // them back down by itself)
    type("e");
    ASSERT_GT(shown().items.size(), 12u);
    EXPECT_FLOAT_EQ(first_top(), at_rest) << "a search lists its matches from the top, under their heading";
    scroll_down();
    ASSERT_LT(first_top(), column_top);
    type("", {gui::Key::Backspace});
    EXPECT_EQ(shown().items.size(), 23u);
    EXPECT_FLOAT_EQ(first_top(), at_rest) << "the search emptied lists \"All\" from the top";
    scroll_down();
    ASSERT_LT(first_top(), column_top);
    const auto cats = shown().categories;
    const auto mod = std::find_if(cats.begin(), cats.end(), [](const auto& c) { return c.first == "Modulation"; });
    ASSERT_NE(mod, cats.end());
    m.click(mod->second.center());
    m.frame({});
    ASSERT_FALSE(shown().items.empty());
    EXPECT_GE(first_top(), column_top) << "another category lists from the top";
    EXPECT_LT(first_top(), at_rest) << "(with no heading above its first effect)";
}

// The headings of the effect column in capitals, accented letters too.
TEST(MixerLaws, EffectGroupHeadings) {
    const std::pair<const char*, const char*> cases[] = {
        {"Delay & reverb", "DELAY & REVERB"}, {"\u00E9lan", "\u00C9LAN"}, {"Stra\u00DFe", "STRASSE"}, {"\u00C5ngstr\u00F6m 3", "\u00C5NGSTR\u00D6M 3"}, {"", ""}};
    for (const auto& [group, heading] : cases) EXPECT_EQ(mixer::fx_heading(group), heading) << group;
}

// "Save channel strip…" asks where with a save panel that offers the
// channel's name in the channel strips folder, and writes the strip as it
// was when asked; a saved strip opens the window that loads it onto another
// channel; a damaged file says so from the list and changes nothing, and
// passes without a word when opened from anywhere.
TEST(MixerView, SaveAndLoadAStrip) {
    Mix m;
    m.click(m.sec(0).tag.center(), 1);
    EXPECT_EQ(mixer::open_menu(m.ctx).kind, mixer::OpenMenu::NameTag);
    m.ch(0).width = 0.5f;
    mixer::ask_save_strip(*m.a, m.ctx, m.node(0), false);
    const auto& panel = mixer::file_panel(m.ctx);
    ASSERT_TRUE(panel);
    const ui::dialogs::FileRequest& req = panel->asked.request;
    EXPECT_EQ(req.mode, ui::dialogs::FileRequest::Mode::Save);
    EXPECT_EQ(req.folder, strips::strip_folder());
    EXPECT_TRUE(std::filesystem::is_directory(req.folder)) << "the folder is made before the panel opens";
    EXPECT_EQ(req.name, strips::safe_name(m.a->project.tracks[0].name) + ".tdlstrip");
    ASSERT_EQ(req.kinds.size(), 1u);
    EXPECT_EQ(req.kinds[0].name, "Channel strip");
    EXPECT_EQ(req.kinds[0].extensions, std::vector<std::string>{"tdlstrip"});
    m.ch(0).width = 2.0f;  // after the panel opened: not in the file
    const std::string path = (std::filesystem::path(req.folder) / "Lead vox.tdlstrip").string();
    ASSERT_TRUE(mixer::write_strip(*m.a, panel->strip, path));
    EXPECT_EQ(m.a->status, "Saved channel strip \u201CLead vox\u201D");
    // loading asks which parts to take, ticking them all at first
    ASSERT_TRUE(mixer::ask_strip_file(*m.a, m.ctx, m.node(2), "Lead vox", path));
    const auto& asked = mixer::pending_strip(m.ctx);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->source, "Lead vox");
    EXPECT_EQ(asked->target, m.node(2));
    ASSERT_EQ(asked->strip.inserts.size(), 2u);
    EXPECT_EQ(asked->strip.inserts[1].fx.kind(), "Echo");
    EXPECT_FLOAT_EQ(asked->strip.width, 0.5f);
    EXPECT_EQ(asked->parts.inserts, (std::vector<bool>{true, true}));
    EXPECT_FALSE(asked->parts.merge);
    mixer::pending_strip(m.ctx).reset();
    // "Open file…" names the window after the file
    ASSERT_TRUE(mixer::open_strip(m.ctx, m.node(1), path));
    EXPECT_EQ(mixer::pending_strip(m.ctx)->source, "Lead vox");
    mixer::pending_strip(m.ctx).reset();
    std::ofstream(path, std::ios::trunc) << "{\"eq\": [";
    const auto print = app::fingerprint(m.a->project);
    m.a->status.clear();
    EXPECT_FALSE(mixer::open_strip(m.ctx, m.node(1), path));
    EXPECT_EQ(m.a->status, "");
    EXPECT_FALSE(mixer::ask_strip_file(*m.a, m.ctx, m.node(1), "Lead vox", path));
    EXPECT_FALSE(mixer::pending_strip(m.ctx));
    EXPECT_EQ(app::fingerprint(m.a->project), print);
    EXPECT_EQ(m.a->status, "Could not read Lead vox");
    // a file that cannot be written says why
    EXPECT_FALSE(mixer::write_strip(*m.a, panel->strip, path + "/x.tdlstrip")) << "a file stands where its folder would be";
    EXPECT_EQ(m.a->status.rfind("Could not save the channel strip: ", 0), 0u) << m.a->status;
}

// In a window of its own the mixer lies over the main window's panels with
// a top bar; "Dock" puts it back.
TEST(MixerView, OwnWindowAndDock) {
    Mix m;
    m.a->settings.mixer_window = true;
    const Rect box{{0, 0}, {1000, 640}};
    auto frame = [&](gui::Input in) {
        m.clock += 0.02;
        in.time = m.clock;
        in.screen = {1000, 640};
        m.ctx.begin_frame(in);
        gui::RecordingSink sink;
        gui::Ui ui(m.ctx, gui::Painter(sink), box, gui::Id::root(), theme::style(m.t));
        mixer::window(*m.a, ui, box, m.t, nullptr);
        m.ctx.end_frame();
        return sink.entries.size();
    };
    EXPECT_GT(frame({}), 0u);
    // the strips lie below the 26-point bar: the first strip's mute key works there
    const Rect inner{{0, 26}, {1000, 640}};
    const mixer::Sections s = mixer::sections(mixer::strip_rect(inner, m.a->project, 0, m.flat), mixer::layout_of(m.a->project),
                                              mixer::shows_instrument(m.a->project, mixer::strips_of(m.a->project)[0].node));
    for (bool down : {false, true, false}) {
        gui::Input in;
        in.pointer = Vec2{s.buttons.min.x + 8, s.buttons.center().y};
        in.down[0] = down;
        frame(in);
    }
    EXPECT_TRUE(m.ch(0).mute);
    for (bool down : {false, true, false}) {
        gui::Input in;
        in.pointer = Vec2{1000 - 38, 13};
        in.down[0] = down;
        frame(in);
    }
    EXPECT_FALSE(m.a->settings.mixer_window);
}

// Effect settings saved from an insert load onto another insert of the same
// kind as one step; another kind and a damaged file change nothing.
TEST(MixerView, SaveAndLoadEffectSettings) {
    Mix m;
    insert::Insert& echo = m.ch(0).inserts[1];
    const auto list = params::fx_list(echo.fx);
    ASSERT_GE(list.size(), 2u);
    const std::uint32_t param = list[1].id;
    const float value = list[1].lo + (list[1].hi - list[1].lo) * 0.3f;
    m.a->session.set_insert_param_live(m.node(0), echo.id, param, value);
    m.a->session.end_value_gesture();
    mixer::ask_save_fx(*m.a, m.ctx, m.node(0), echo.id, false);
    const auto& panel = mixer::file_panel(m.ctx);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->asked.request.folder, strips::fx_folder("Echo"));
    EXPECT_EQ(panel->asked.request.name, "Echo.tdlfx");
    EXPECT_EQ(panel->asked.request.kinds[0].name, "Effect settings");
    const std::string path = (std::filesystem::path(strips::fx_folder("Echo")) / "Slap- short.tdlfx").string();
    ASSERT_TRUE(mixer::write_fx(*m.a, panel->fx, path));
    EXPECT_EQ(m.a->status, "Saved Echo settings \u201CSlap- short\u201D");
    m.ch(2).inserts = {{setup::project(*m.a).take_id(), true, *insert::Fx::of_kind("Echo"), {}}, {setup::project(*m.a).take_id(), true, *insert::Fx::of_kind("Eq"), {}}};
    setup::commit(*m.a);
    const auto before = m.steps();
    ASSERT_TRUE(mixer::load_fx_file(*m.a, m.node(2), m.ch(2).inserts[0].id, path));
    EXPECT_EQ(m.steps(), before + 1);
    EXPECT_NEAR(*params::fx_get(m.ch(2).inserts[0], param), value, 1e-4 * (list[1].hi - list[1].lo));
    const auto print = app::fingerprint(m.a->project);
    EXPECT_FALSE(mixer::load_fx_file(*m.a, m.node(2), m.ch(2).inserts[1].id, path)) << "an EQ takes no echo settings";
    std::ofstream(path, std::ios::trunc) << "{\"fx\": ";
    EXPECT_FALSE(mixer::load_fx_file(*m.a, m.node(2), m.ch(2).inserts[0].id, path));
    EXPECT_EQ(m.steps(), before + 1);
    EXPECT_EQ(app::fingerprint(m.a->project), print);
}

// Saved settings of a plug-in loaded onto a plug-in insert: the insert takes
// the settings and keeps its own running instance; the same through the
// effect clipboard.
TEST(MixerView, PlugInSettingsKeepTheRunningInstance) {
    Mix m;
    auto unit = [](const char* name, std::uint64_t uid) {
        au::AuParams u;
        u.name = name;
        u.maker = "Acme";
        u.uid = uid;
        auto fx = insert::Fx::kept(fx_kinds::AudioUnit::name, au::to_value(u));
        EXPECT_TRUE(fx);
        return *fx;
    };
    auto uid_of = [](const insert::Insert& ins) {
        const json::Value* u = ins.fx.kept_data()->settings.find("uid");
        return u ? u->text : std::string();
    };
    auto name_of = [](const insert::Insert& ins) {
        const json::Value* n = ins.fx.kept_data()->settings.find("name");
        return n ? n->text : std::string();
    };
    model::Project& p = setup::project(*m.a);
    m.ch(2).inserts = {{p.take_id(), true, unit("Glow", 77), {}}};
    setup::commit(*m.a);
    ASSERT_EQ(uid_of(m.ch(2).inserts[0]), "77");
    const std::string path = (std::filesystem::path(strips::fx_folder("Audio Unit")) / "Warm.tdlfx").string();
    ASSERT_EQ(strips::save_fx(path, {unit("Haze", 88), "user/Warm"}), "");
    ASSERT_TRUE(mixer::load_fx_file(*m.a, m.node(2), m.ch(2).inserts[0].id, path));
    EXPECT_EQ(name_of(m.ch(2).inserts[0]), "Haze");
    EXPECT_EQ(uid_of(m.ch(2).inserts[0]), "77") << "the slot's instance stays";
    EXPECT_EQ(m.ch(2).inserts[0].preset, "user/Warm");
    // through the clipboard: copied from a slot of another instance
    m.ch(1).inserts = {{p.take_id(), true, unit("Fog", 99), {}}};
    setup::commit(*m.a);
    mixer::copy_effect(*m.a, m.ctx, m.node(1), m.ch(1).inserts[0].id);
    mixer::paste_settings(*m.a, m.ctx, m.node(2), m.ch(2).inserts[0].id);
    EXPECT_EQ(name_of(m.ch(2).inserts[0]), "Fog");
    EXPECT_EQ(uid_of(m.ch(2).inserts[0]), "77");
}
