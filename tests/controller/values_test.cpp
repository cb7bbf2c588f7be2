// The values the controller shows and changes, the pages of its sections,
// and the knobs' take-over.
#include <cmath>

#include "au/au_support.hpp"
#include "fixture.hpp"
#include "support/project_setup.hpp"

using namespace wmc;
using ctltest::Fixture;

namespace {

// Exercises how the controller's values are read, written, formatted and sorted into pages, by
// calling the wmc functions directly on a headless application instead of sending messages and
// running frames. Knob puts one track's width under a knob to test take-over, and Pots fixes tempo
// and meter so that positions fall on whole beats. The tests share the surface record behind
// with_surf. Knob history, pages and pending edits carry over from call to call inside a test, so
// the order of calls matters there, while the base fixture resets the record before each test.
struct Values : Fixture {};

// Fills just the fields the unit guess is tested on; the id and whatever else the description
// holds stay at their defaults.
params::Info info(const char* name, float lo, float hi, bool log = false, bool sw = false) {
    params::Info e;
    e.name = name;
    e.lo = lo;
    e.hi = hi;
    e.log = log;
    e.switch_ = sw;
    return e;
}

}  // namespace

TEST_F(Values, TextsOfEachUnit) {
    struct Case {
        UnitKind kind;
        float x;
        const char* want;
    };
    // Many cases come in pairs on either side of a change of format. -59.5 dB prints as -inf while
    // -59.4 is still a number; 999.6 Hz rounds to "1000 Hz" but 1000.0 switches to kHz. The format
    // is chosen from the value before rounding, which is why 9.999 ms keeps two decimals and
    // prints as 10.00.
    const Case cases[] = {
        {UnitKind::Db, -59.5f, "-inf dB"}, {UnitKind::Db, -59.4f, "-59.4 dB"}, {UnitKind::Db, 0.0f, "+0.0 dB"},
        {UnitKind::Db, 3.25f, "+3.2 dB"},  // the nearest to 3.25 in single precision is 3.25 exactly: ties to even
        {UnitKind::Db, -0.04f, "-0.0 dB"},
        {UnitKind::Pan, 0.005f, "C"},      {UnitKind::Pan, -0.5f, "50 L"},     {UnitKind::Pan, 1.0f, "100 R"},
        {UnitKind::Hz, 999.6f, "1000 Hz"}, {UnitKind::Hz, 1000.0f, "1.00 kHz"},
        {UnitKind::Ms, 9.999f, "10.00 ms"}, {UnitKind::Ms, 10.0f, "10.0 ms"}, {UnitKind::Ms, 150.0f, "150 ms"},
        {UnitKind::Ms, 1500.0f, "1.50 s"},  {UnitKind::Ratio, 4.0f, "4.0:1"},  {UnitKind::OnOff, 0.5f, "ON"},
        {UnitKind::OnOff, 0.49f, "OFF"},    {UnitKind::Percent, 0.5f, "50%"},  {UnitKind::Fixed, 0.4f, "0.40"},
        {UnitKind::Plain, 123.4f, "123"},   {UnitKind::Plain, 12.34f, "12.3"}, {UnitKind::Plain, 1.234f, "1.23"},
    };
    for (const auto& k : cases) EXPECT_EQ(fmt_value(k.kind, 0, a(), k.x), k.want) << int(k.kind) << " " << k.x;
    auto& live = setup::project(a()).live;
    live.patches = {{1, "Intro"}, {2, "Verse"}};
    // The value is an index from 0, not a patch id: 1.2 comes to index 1, the second patch. The
    // fallback number counts from 1, so index 4 shows as 5.
    EXPECT_EQ(fmt_value(UnitKind::LivePatch, 0, a(), 1.2f), "Verse");
    EXPECT_EQ(fmt_value(UnitKind::LivePatch, 0, a(), 4.0f), "5") << "beyond the list: the number";
    // The expected text is built from the effect's own table, so rewording a choice there does not
    // break this check; what is tested is that it appears in upper case.
    EXPECT_EQ(fmt_value(UnitKind::GlxChoice, 0, a(), 0.0f), upper(glimmerloom::show(0, 0.0f)));
}

TEST_F(Values, UnitsGuessedFromNameAndRange) {
    struct Case {
        params::Info e;
        UnitKind want;
    };
    // Neighbouring cases change one end of the range while the name stays the same, which shows
    // that a name alone does not decide the unit: "Tone" up to 8000 is a frequency, up to 800 a
    // plain number.
    const Case cases[] = {
        {info("Filter \xC2\xB7 Cutoff", 20, 20000, true), UnitKind::Hz},
        {info("Cutoff", 5, 20000, true), UnitKind::Plain},
        {info("Tone", 200, 800, true), UnitKind::Plain},
        {info("Tone", 200, 8000, true), UnitKind::Hz},
        {info("Output Gain", -24, 24), UnitKind::Db},
        {info("Output Gain", -24, 48), UnitKind::Plain},
        {info("Pan", -1, 1), UnitKind::Pan},
        {info("Mix", 0, 1), UnitKind::Percent},
        {info("Anything", 0, 1, false, true), UnitKind::OnOff},
    };
    for (const auto& k : cases) EXPECT_EQ(guess_unit(k.e), k.want) << k.e.name << " " << k.e.hi;
    // C2 B7 is the middle dot in UTF-8. The split is made at the last dot, so earlier ones stay in
    // the group name, and a name without a dot takes the second argument as its group.
    EXPECT_EQ(split_name("Filter \xC2\xB7 Cutoff", "Ferrovox"), std::make_pair(std::string("Filter"), std::string("Cutoff")));
    EXPECT_EQ(split_name("A \xC2\xB7 B \xC2\xB7 C", "F"), std::make_pair(std::string("A \xC2\xB7 B"), std::string("C")));
    EXPECT_EQ(split_name("Drive", "Amp"), std::make_pair(std::string("Amp"), std::string("Drive")));
}

TEST_F(Values, NodesFocusAndBank) {
    EXPECT_EQ(all_nodes(a()), (std::vector<model::Node>{model::NodeMaster{}}));
    EXPECT_EQ(sel_node(a()), model::Node{model::NodeMaster{}});
    // The bank holds tracks only, so the master that sel_node falls back to does not appear in it.
    EXPECT_TRUE(bank(a()).empty());
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 10; ++i) ids.push_back(add_track("T" + std::to_string(i + 1)));
    auto& p = setup::project(a());
    p.track(ids[1])->automates = model::NodeTrack{ids[0]};  // an automation track is no node
    // The focus is put on the automation track on purpose: it exists in the project but is no
    // node, so sel_node must pass over it and try the selected track next.
    a().focus = model::NodeTrack{ids[1]};
    a().selected_track = ids[2];
    EXPECT_EQ(sel_node(a()), model::Node{model::NodeTrack{ids[2]}}) << "falls back to the selected track";
    a().selected_track.reset();
    EXPECT_EQ(sel_node(a()), model::Node{model::NodeTrack{ids[0]}}) << "then the first regular track";
    EXPECT_EQ(all_nodes(a()).size(), 10u) << "nine regular tracks and the master";
    // With ids[1] left out, ids[9] has index 8 among the regular tracks. Banks hold eight, so
    // index 8 opens the second one and is alone in it, while ids[3] at index 2 brings back the
    // full first bank.
    a().focus = model::NodeTrack{ids[9]};
    EXPECT_EQ(bank(a()), (std::vector<std::uint64_t>{ids[9]})) << "the ninth regular track starts the second bank";
    a().focus = model::NodeTrack{ids[3]};
    EXPECT_EQ(bank(a()).size(), 8u);
}

TEST_F(Values, TempoReadAndWrittenAtThePlayPosition) {
    setup::project(a()).bpm = 120.4;
    // One tempo is split over two targets: Tempo is the whole part and TempoFine the fraction.
    // Writing one keeps the other, so 120.4 becomes 125.4 and then 125.25.
    EXPECT_EQ(get(a(), Target::song(TK::Tempo)), 120.0f);
    EXPECT_NEAR(*get(a(), Target::song(TK::TempoFine)), 0.4f, 1e-5);
    ASSERT_TRUE(set(a(), Target::song(TK::Tempo), 125));
    EXPECT_NEAR(tempo_now(a()), 125.4, 1e-9);
    set(a(), Target::song(TK::TempoFine), 0.25f);
    EXPECT_NEAR(tempo_now(a()), 125.25, 1e-9);
    set(a(), Target::song(TK::Tempo), 400);
    // 400 with the kept fraction lies above the ceiling, so the tempo stops at 300.
    EXPECT_NEAR(tempo_now(a()), 300, 1e-9);
    // Counted after the three writes, so the check proves that they are gathered into a single
    // step and that commit_now is what records it.
    const auto steps = a().session.history.undo_list().size();
    commit_now(a());
    EXPECT_EQ(a().session.history.undo_list().size(), steps + 1) << "the live tempo change is one undo step";
    commit_now(a());
    EXPECT_EQ(a().session.history.undo_list().size(), steps + 1) << "nothing pending: no step";
}

TEST_F(Values, ChannelTargetsOfMissingThingsHaveNoValue) {
    auto& p = setup::project(a());
    const auto t = add_track("Bass", 1);
    const auto bus = p.add_bus();
    p.track(t)->ch.sends[0].bus = bus;
    const model::Node n = model::NodeTrack{t};
    EXPECT_EQ(desc(a(), Target::send(n, 0))->label, "> " + p.bus(bus)->name);
    // The send still holds the id of the bus, which now leads nowhere. The label then falls back
    // to the send's own number, counted from 1.
    p.buses.clear();
    EXPECT_EQ(desc(a(), Target::send(n, 0))->label, "> Send 1") << "a deleted bus";
    EXPECT_FALSE(get(a(), Target::send(n, 1)));
    EXPECT_FALSE(set(a(), Target::send(n, 1), 0));
    EXPECT_FALSE(get(a(), Target::on(TK::Volume, model::NodeTrack{999})));
    EXPECT_FALSE(set(a(), Target::on(TK::Volume, model::NodeTrack{999}), 0));
    // desc is more lenient than get and set: a missing track still yields a description, so a
    // caller can't take a description as proof that the target has a value.
    EXPECT_EQ(desc(a(), Target::on(TK::Volume, model::NodeTrack{999}))->owner, "") << "described, with no owner";
    // The band index counts from 0 while the label counts from 1. The last argument picks the
    // field: 1 is the gain here, and 0 is the frequency in the knob test further down.
    EXPECT_TRUE(set(a(), Target::band(n, 2, 1), 4.5f));
    EXPECT_EQ(p.track(t)->ch.eq.bands[2].db, 4.5f);
    EXPECT_EQ(desc(a(), Target::band(n, 2, 1))->label, "Band 3 Gain");

    // An insert's bypass switch.
    p.track(t)->ch.inserts.push_back({p.next_id++, true, insert::Fx{glimmerloom::GlimmerloomParams::fresh()}, ""});
    // Inserts are addressed by their id and not by their place in the list.
    const auto id = p.track(t)->ch.inserts[0].id;
    // The switch reads as bypass, the reverse of the insert's on flag: an active insert gives 0,
    // and writing 1 turns on to false.
    EXPECT_EQ(get(a(), Target::fx(n, id, 0xFFFF)), 0.0f);
    ASSERT_TRUE(set(a(), Target::fx(n, id, 0xFFFF), 1));
    EXPECT_FALSE(p.track(t)->ch.inserts[0].on);
    // Glimmerloom's numbered parameters: a choice parameter and a plain one.
    std::size_t choice = 96, plain = 96;
    // 96 is one past the last index and stands for "not found yet". Each search keeps its first
    // match; a parameter with exactly one text fits neither kind.
    for (std::size_t k = 0; k < 96; ++k) {
        if (choice == 96 && glimmerloom::PARAMS[k].texts.size() > 1) choice = k;
        if (plain == 96 && glimmerloom::PARAMS[k].texts.empty()) plain = k;
    }
    ASSERT_LT(choice, 96u);
    EXPECT_EQ(desc(a(), Target::fx(n, id, 0x8700 + std::uint32_t(choice)))->unit.kind, UnitKind::GlxChoice);
    EXPECT_EQ(desc(a(), Target::fx(n, id, 0x8700 + std::uint32_t(plain)))->unit.kind, UnitKind::GlxValue);
    // The writes above changed the channel and the insert through set, which leaves no pending
    // edit for such targets. Turning a knob through param_knob is what stamps one.
    const auto before = a().session.history.undo_list().size();
    commit_now(a());
    EXPECT_EQ(a().session.history.undo_list().size(), before) << "no pending edit: no undo step";
}

TEST_F(Values, PagesOfTheSections) {
    auto& p = setup::project(a());
    const auto t = add_track("Bass", 5);
    p.track(t)->ch.eq.bands.resize(3);
    a().focus = model::NodeTrack{t};
    const auto strip = strip_pages(a(), model::NodeTrack{t});
    ASSERT_EQ(strip.size(), 5u);
    // A page's slots may be empty, so the number of filled slots is counted and not the size of
    // the list.
    const auto count = [](const Page& pg) {
        return std::count_if(pg.targets.begin(), pg.targets.end(), [](const auto& x) { return x.has_value(); });
    };
    // Two bands share an EQ page at four targets each, so three bands give a page of 8 and a page
    // of 4. The five sends leave the rest of their page empty.
    const std::pair<const char*, long> want[] = {{"STRIP", 8}, {"SENDS", 5}, {"EQ 1-2", 8}, {"EQ 3", 4}, {"COMP", 8}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(strip[i].title, want[i].first);
        EXPECT_EQ(count(strip[i]), want[i].second) << strip[i].title;
    }
    EXPECT_EQ(strip_pages(a(), model::NodeTrack{77}).front().title, "NO CHANNEL");

    // A bank of three tracks with 0, 2 and 1 sends.
    p.tracks.clear();
    a().focus.reset();
    add_track("A", 0), add_track("B", 2), add_track("C", 1);
    const auto mix = pages(a(), 0);
    std::vector<std::string> titles;
    for (const auto& pg : mix) titles.push_back(pg.title);
    // The track with the most sends decides how many send pages there are: B has two, so there are
    // two.
    EXPECT_EQ(titles, (std::vector<std::string>{"VOLUME", "PAN", "WIDTH", "MUTE", "SOLO", "SEND 1", "SEND 2"}));
    // Even SEND 2 has three targets although B alone has a second send. Each track keeps its slot
    // on the page, and a send that does not exist simply has no value when read.
    for (const auto& pg : mix) EXPECT_EQ(count(pg), 3) << pg.title;

    // Twelve buses, the second bank: buses 9 to 12 and the master.
    for (int i = 0; i < 12; ++i) p.add_bus();
    // bus_bank is the index of the first bus shown, not the number of the bank: 8 starts at
    // buses[8]. Four buses are left from there, and the master takes the slot after them.
    with_surf([](Surf& s) { s.bus_bank = 8; });
    const auto buses = pages(a(), 4);
    EXPECT_EQ(count(buses[0]), 5);
    EXPECT_EQ(buses[0].targets[0]->node, model::Node{model::NodeBus{p.buses[8].id}});
    EXPECT_EQ(buses[0].targets[4]->node, model::Node{model::NodeMaster{}});

    // Catalogue pages: eight entries a page, numbered when more than one.
    std::vector<params::Info> list(21);
    // Id 65535 is the bypass switch (0xFFFF), which gets no slot on the pages. That leaves 20
    // entries, split 8, 8 and 4. Cut to 9 the list has 8 entries and one unnumbered page; cut to 1
    // it has none.
    for (std::uint32_t i = 0; i < 21; ++i) list[i].id = i == 0 ? 65535 : i;
    const auto cat = params_pages("FERROVOX", list, [](std::uint32_t id) { return Target::inst(1, id); });
    ASSERT_EQ(cat.size(), 3u);
    EXPECT_EQ(cat[0].title, "FERROVOX 1");
    EXPECT_EQ(cat[2].title, "FERROVOX 3");
    EXPECT_EQ(count(cat[2]), 4);
    list.resize(9);
    EXPECT_EQ(params_pages("FERROVOX", list, [](std::uint32_t id) { return Target::inst(1, id); })[0].title, "FERROVOX");
    list.resize(1);
    EXPECT_EQ(params_pages("GAIN", list, [](std::uint32_t id) { return Target::inst(1, id); })[0].title,
              "GAIN: NO CONTROLS") << "only the bypass switch";

    // A Glimmerloom insert: twelve named pages.
    const auto g = p.tracks[0].id;
    p.track(g)->ch.inserts.push_back({p.next_id++, true, insert::Fx{glimmerloom::GlimmerloomParams::fresh()}, ""});
    a().focus = model::NodeTrack{g};
    const auto glx = pages(a(), 3);
    ASSERT_EQ(glx.size(), 12u);
    EXPECT_EQ(glx.front().title, "GLX UNIT");
    EXPECT_EQ(glx.back().title, "GLX ODD SPACES");
    EXPECT_EQ(pages(a(), 2).front().title, "NO INSTRUMENT");
    EXPECT_EQ(pages(a(), 8).front().title, "NO INSERTS");

    // The first menu row takes its text from the mode in the surface record, so setting it there
    // is enough; no frame has to copy the setting over first.
    with_surf([](Surf& s) { s.knob_mode = 1; });
    EXPECT_EQ(menu_items().front(), "Knobs: Jump");
    EXPECT_EQ(menu_items().size(), 7u);
}

TEST_F(Values, ShowThePanelOpensTheViewOfTheSection) {
    auto& p = setup::project(a());
    const auto keys = p.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    const auto bus = p.add_bus();
    const std::uint64_t fx = p.next_id++;
    p.track(keys)->ch.inserts.push_back({fx, true, insert::Fx{glimmerloom::GlimmerloomParams::fresh()}, ""});
    const auto section = [](std::size_t s) { with_surf([&](Surf& st) { st.section = s; }); };
    // Closes the view below and gives it a known view and page, so that each check can tell what
    // show_panel changed from what it left alone.
    const auto docked = [&](std::uint8_t view, std::uint8_t page) {
        a().dock_open = false;
        a().dock_view = view;
        a().editor_page = page;
    };

    // the song section: the mixer below, shown
    docked(1, 3);
    section(7);
    show_panel(a());
    EXPECT_TRUE(a().dock_open);
    EXPECT_EQ(a().dock_view, 0);

    // the instrument section with a bus focused has nothing to show
    a().focus = model::NodeBus{bus};
    // Cleared so that the check below also catches a track being selected by a call that should do
    // nothing.
    a().selected_track.reset();
    docked(1, 3);
    section(2);
    show_panel(a());
    EXPECT_FALSE(a().dock_open);
    EXPECT_EQ(a().editor_page, 3);
    EXPECT_FALSE(a().selected_track);

    // with the track focused: its instrument in the editor below
    a().focus = model::NodeTrack{keys};
    // The section and the closed view are still those set for the bus; only the focus differs, so
    // it alone explains the new result.
    show_panel(a());
    EXPECT_TRUE(a().dock_open);
    EXPECT_EQ(a().dock_view, 1);
    EXPECT_EQ(a().editor_page, 2);
    EXPECT_EQ(a().selected_track, keys);

    // the inserts section: the track's first insert; floating, its window once and brought forward
    docked(0, 0);
    section(3);
    show_panel(a());
    EXPECT_EQ(a().dock_view, 1);
    EXPECT_EQ(a().editor_page, 1);
    EXPECT_EQ(a().shown_insert, fx);
    a().settings.plugin_windows = app::PluginWindows::Floating;
    docked(0, 0);
    a().float_wins.clear();
    // Called twice because the second call must find the window already listed: one entry may
    // remain, and it gets the focus.
    for (int i = 0; i < 2; ++i) show_panel(a());
    EXPECT_FALSE(a().dock_open) << "a floating editor leaves the view below as it was";
    const auto win = prefs::FloatWin::insert(model::NodeTrack{keys}, fx);
    EXPECT_EQ(a().float_wins, std::vector<prefs::FloatWin>{win});
    EXPECT_EQ(a().float_focus, win);

    // the master effects section: the master has no insert, so nothing changes
    a().float_wins.clear();
    a().float_focus.reset();
    section(8);
    show_panel(a());
    EXPECT_TRUE(a().float_wins.empty());
    EXPECT_FALSE(a().float_focus);
    // Looking for an insert on the master must not move the focus there when none is found.
    EXPECT_EQ(a().focus, std::optional<model::Node>{model::NodeTrack{keys}});
}

namespace {

// Width: 0 to 2, so a normalised value y is 2 y.
struct Knob : Fixture {
    std::uint64_t t = 0;
    Target width;
    void SetUp() override {
        Fixture::SetUp();
        t = add_track("Keys");
        // The target carries the track's id, so it can only be built once the track exists.
        width = Target::on(TK::Width, model::NodeTrack{t});
    }
    float value() { return a().project.track(t)->ch.width / 2.0f; }
    void value(float y) { setup::project(a()).track(t)->ch.width = 2 * y; }
    void mode(std::uint8_t m) { with_surf([&](Surf& s) { s.knob_mode = m; }); }
    // previous is the knob's last raw position, with -1 for none known. The 1 is the knob's index,
    // which must match the entry picked() reads.
    void turn(std::uint8_t raw, std::int32_t previous) { param_knob(a(), 1, width, raw, previous); }
    bool picked() { return with_surf([](Surf& s) { return s.pots[1].picked_up; }); }
};

}  // namespace

TEST_F(Knob, ScaleConvergesThenPicksUp) {
    mode(0);
    value(0.8f);
    turn(0, -1);
    EXPECT_FLOAT_EQ(value(), 0.8f) << "no previous position: nothing written";
    // An upward turn moves the value by the share of its remaining room that the knob uses of its
    // own: 32 of 127 steps take 0.8 up by 0.2 * 32/127, to about 0.850. The knob itself stands at
    // 0.252, so the two have not met.
    turn(32, 0);
    EXPECT_NEAR(value(), 0.8 + 0.2 * 32 / 127.0, 1e-5);
    EXPECT_FALSE(picked());
    turn(32, 32);
    EXPECT_NEAR(value(), 0.8 + 0.2 * 32 / 127.0, 1e-5) << "the same position writes nothing";
    // The 95 steps from 32 to 127 are all the travel left, so the value covers all of its
    // remaining room and meets the knob at 1.
    turn(127, 32);
    EXPECT_TRUE(picked());
    EXPECT_FLOAT_EQ(value(), 1.0f);
    EXPECT_TRUE(with_surf([](Surf& s) { return s.pending_since.has_value(); })) << "a write stamps the pending edit";

    Knob::value(0.2f);  // moved elsewhere (the mouse): released
    // Downward the room is the value itself: 63 of 127 steps take 0.2 to about 0.101. The turn to
    // 0 then uses up the rest, and knob and value meet at the bottom.
    turn(64, 127);
    EXPECT_FALSE(picked());
    EXPECT_NEAR(value(), 0.2 - 0.2 * 63 / 127.0, 1e-5);
    turn(0, 64);
    EXPECT_TRUE(picked());
    EXPECT_FLOAT_EQ(value(), 0.0f);
}

TEST_F(Knob, PickupWaitsForTheKnobToReachTheValue) {
    mode(2);
    value(0.5f);
    turn(10, -1);
    turn(30, 10);
    EXPECT_FLOAT_EQ(value(), 0.5f);
    EXPECT_FALSE(picked());
    // 0.5 lies at raw 63.5, between 30 and 70, so this turn passes it. The value then takes the
    // knob's position, about 0.551, rather than moving on from 0.5.
    turn(70, 30);
    EXPECT_TRUE(picked());
    EXPECT_FLOAT_EQ(value(), 70 / 127.0f);
    // A small outside change keeps the knob, a larger one releases it.
    value(70 / 127.0f + 1.0f / 127);
    // The value differs from what the knob last wrote by one step of 127, which is close enough to
    // keep hold of it.
    turn(71, 70);
    EXPECT_TRUE(picked());
    value(0.9f);
    // The step from 71 to 72 (about 0.567) neither reaches nor passes 0.9, so the released knob
    // writes nothing.
    turn(72, 71);
    EXPECT_FALSE(picked());
    EXPECT_FLOAT_EQ(value(), 0.9f);
    // With no previous position the knob takes over only right at the value.
    with_surf([](Surf& s) { s.pots[1] = PotState{}; });
    value(0.5f);
    turn(64, -1);
    EXPECT_TRUE(picked()) << "64/127 lies within 1.5/127 of 0.5";
}

TEST_F(Knob, JumpWritesAtOnceAndChoicesStep) {
    mode(1);
    value(0.1f);
    turn(100, -1);
    EXPECT_FLOAT_EQ(value(), 100 / 127.0f);
    value(0.3f);
    turn(101, 100);
    EXPECT_FLOAT_EQ(value(), 101 / 127.0f) << "an outside change does not release the knob";

    auto& live = setup::project(a()).live;
    for (std::uint64_t i = 1; i <= 5; ++i) live.patches.push_back({i, "P" + std::to_string(i)});
    const Target patch = Target::song(TK::LivePatch);
    // The knob's range is spread over the indexes 0 to 4 and rounded: 47 * 4/127 is 1.48, index 1
    // and patch 2, while 48 gives 1.51, index 2 and patch 3.
    const std::pair<std::uint8_t, std::uint64_t> steps[] = {{47, 2}, {48, 3}, {127, 5}, {0, 1}};
    for (const auto& [raw, want] : steps) {
        param_knob(a(), 2, patch, raw, 60);
        EXPECT_EQ(live.current, want) << "raw " << int(raw);
    }
    // A logarithmic frequency.
    const model::Node n = model::NodeTrack{t};
    const Target freq = Target::band(n, 0, 0);
    // Equal turns are equal ratios between 20 Hz and 20 kHz: raw 64 gives 20 * 1000^(64/127),
    // about 649.9 Hz. The tolerance is a share of the value for the same reason.
    const std::pair<std::uint8_t, float> f[] = {{64, 649.9f}, {0, 20.0f}, {127, 20000.0f}};
    for (const auto& [raw, want] : f) {
        param_knob(a(), 3, freq, raw, 10);
        EXPECT_NEAR(a().project.track(t)->ch.eq.bands[0].hz, want, want * 1e-3) << "raw " << int(raw);
    }
}

namespace {

// 120 BPM at 48 kHz in 4/4: a beat is 24000 frames.
struct Pots : Fixture {
    static constexpr std::int64_t BEAT = 24000;
    void SetUp() override {
        Fixture::SetUp();
        setup::project(a()).bpm = 120;
        setup::project(a()).beats_per_bar = 4;
    }
    std::int64_t at() const { return app->shared->position.load(); }
    std::optional<Overlay> shown() { return with_surf([](Surf& s) { return s.overlay; }); }
};

}  // namespace

TEST_F(Pots, RelativeControlsStepThreeUnitsABeat) {
    struct Move {
        std::uint8_t raw;
        std::int64_t beat;  // where the song position is afterwards
    };
    // From beat 4: the first message only records; +1 three times is a beat; +2 then -1
    // drops the remainder; the same value does nothing; jumps of 30 are ten beats.
    const Move moves[] = {{10, 4}, {11, 4}, {12, 4}, {13, 5}, {15, 5}, {14, 5}, {14, 5}, {44, 15}, {14, 5}};
    app->shared->position.store(4 * BEAT);
    // An odd starting value, so that the check after the loop proves the locator was written.
    a().locator = 7;
    std::size_t n = 0;
    for (const auto& m : moves) {
        // A change of direction starts the count afresh. Were the -1 at raw 14 carried into the
        // jump to 44, 29 units would give nine beats and end at beat 14 instead of 15.
        pot(a(), 15, m.raw);
        EXPECT_EQ(at(), m.beat * BEAT) << "message " << n++ << ", raw " << int(m.raw);
    }
    EXPECT_EQ(a().locator, 5 * BEAT) << "the locator and play start follow";
    EXPECT_EQ(a().play_start, 5 * BEAT);
    EXPECT_EQ(shown()->title, "POSITION");
    // Bars and beats are shown from 1: beat 5 is one full bar and one beat, hence 2.2.
    EXPECT_EQ(shown()->text, "2.2") << "beat 5 in 4/4";
    for (std::uint8_t raw : {60, 0, 0}) pot(a(), 15, raw);
    EXPECT_EQ(at(), 0) << "no further back than the song start";

    // The loop keeps a beat between its (rounded) ends.
    auto& p = setup::project(a());
    p.loop_start = 2 * BEAT;
    p.loop_end = 8 * BEAT;
    a().replan = false;
    // Each control remembers its own last position, so the first message from 17 only records,
    // whatever control 15 did before.
    pot(a(), 17, 0);
    pot(a(), 17, 60);  // twenty beats later
    // 2 + 20 would be beat 22; the start is held at 7, one beat before the end at 8.
    EXPECT_EQ(p.loop_start, 7 * BEAT);
    EXPECT_EQ(shown()->title, "LOOP START");
    EXPECT_TRUE(a().replan) << "a loop change reaches the engine";
    pot(a(), 18, 90);
    pot(a(), 18, 0);  // thirty beats earlier
    // 8 - 30 would fall before the song; the end is held one beat after the start at 7, which is
    // where it already stood.
    EXPECT_EQ(p.loop_end, 8 * BEAT);
    pot(a(), 17, 90);
    pot(a(), 17, 0);
    EXPECT_EQ(p.loop_start, 0) << "not before beat 0";
    pot(a(), 18, 0);
    pot(a(), 18, 90);
    // Control 18 already stands at 0, so the first message changes nothing and the second adds
    // thirty beats to 8. Beat 38 is nine bars and two beats, shown as 10.3.
    EXPECT_EQ(p.loop_end, 38 * BEAT);
    EXPECT_EQ(shown()->text, "10.3");
}

TEST_F(Pots, ZoomAndTheSelections) {
    // The zoom grows by equal ratios from 2 to 4000: raw 64 gives 2 * 2000^(64/127), about 92.16.
    // The text shows the knob's travel, 64/127 or 50%, and not the zoom.
    const std::tuple<std::uint8_t, double, const char*> zooms[] = {{0, 2, "0%"}, {127, 4000, "100%"}, {64, 92.16, "50%"}};
    for (const auto& [raw, zoom, text] : zooms) {
        pot(a(), 16, raw);
        EXPECT_NEAR(a().zoom, zoom, zoom * 1e-3) << int(raw);
        EXPECT_EQ(shown()->text, text);
    }

    // Three candidates: two tracks and the master.
    const auto t1 = add_track("A"), t2 = add_track("B");
    auto& p = setup::project(a());
    p.track(t2)->ch.inserts.push_back({p.next_id++, true, insert::Fx{glimmerloom::GlimmerloomParams::fresh()}, ""});
    p.track(t2)->ch.inserts.push_back({p.next_id++, true, insert::Fx{glimmerloom::GlimmerloomParams::fresh()}, ""});
    // The knob's range is cut into equal parts, raw * 3 / 128 rounded down: 42 gives 0 and 43
    // gives 1, 85 still gives 1 and 86 gives 2. The pairs sit on both sides of each edge.
    const std::pair<std::uint8_t, model::Node> picks[] = {
        {42, model::NodeTrack{t1}}, {43, model::NodeTrack{t2}}, {85, model::NodeTrack{t2}}, {86, model::NodeMaster{}}};
    for (const auto& [raw, node] : picks) {
        a().shown_insert = 99;
        pot(a(), 13, raw);
        EXPECT_EQ(sel_node(a()), node) << int(raw);
    }
    EXPECT_FALSE(a().shown_insert) << "a new node shows no insert";
    pot(a(), 13, 50);
    EXPECT_EQ(a().selected_track, t2);

    // The insert knob: the shown insert again keeps the inserts page, another resets it.
    const auto second = p.track(t2)->ch.inserts[1].id;
    a().shown_insert = second;
    with_surf([](Surf& s) { s.page[3] = 4; });
    // With two inserts, 127 picks the second, which is already shown, so the page stays at 4. Raw
    // 0 picks the first, and the page goes back to 0.
    pot(a(), 14, 127);
    EXPECT_EQ(with_surf([](Surf& s) { return s.page[3]; }), 4u);
    pot(a(), 14, 0);
    EXPECT_EQ(a().shown_insert, p.track(t2)->ch.inserts[0].id);
    EXPECT_EQ(with_surf([](Surf& s) { return s.page[3]; }), 0u);

    // The SENDS layer on a channel with two sends: the last two strip knobs have nothing.
    p.track(t2)->ch.sends.resize(2);
    with_surf([](Surf& s) { s.layer = 1; });
    EXPECT_TRUE(pot_target(a(), 10));
    EXPECT_FALSE(pot_target(a(), 11));
    EXPECT_FALSE(pot_target(a(), 12));
}

TEST_F(Pots, TogglesAndFaderOverlays) {
    const auto t = add_track("Keys");
    const Target width = Target::on(TK::Width, model::NodeTrack{t});
    auto& ch = setup::project(a()).track(t)->ch;
    const auto steps = a().session.history.undo_list().size();
    // From 0.5 upward a value counts as on, even for a target that is no switch. 0.4 is off and
    // goes to 1; 0.5 is on and goes to 0.
    ch.width = 0.4f;
    toggle(a(), width, "WIDE");
    EXPECT_EQ(ch.width, 1.0f);
    EXPECT_EQ(shown()->title, "WIDE");
    EXPECT_EQ(shown()->text, "Keys ON");
    EXPECT_EQ(a().session.history.undo_list().size(), steps + 1) << "a toggle commits at once";
    ch.width = 0.5f;
    toggle(a(), width, "WIDE");
    EXPECT_EQ(ch.width, 0.0f);
    EXPECT_EQ(shown()->text, "Keys OFF");

    // The tempo fader: its label, the owner, the value.
    with_surf([](Surf& s) { s.knob_mode = 1; });
    pot(a(), 29, 64);
    EXPECT_EQ(shown()->title, "M10 Song");
    // Built from the tempo after the write, so this checks the wording of the overlay and not how
    // raw 64 maps to a tempo.
    EXPECT_EQ(shown()->text, "Tempo  " + fmt_value(UnitKind::Fixed, 0, a(), float(tempo_now(a()))));
    EXPECT_EQ(label_of_pot(19), "FADE");
    EXPECT_EQ(label_of_pot(20), "M1");
}

// A hosted plug-in on an insert: its running parameters are on the inserts
// section's pages, read and written in the plug-in; nothing while it is not loaded.
TEST_F(Values, AHostedPluginsParametersAreOnItsPages) {
    TDL_NEED_PLUGIN(hosted::AMP);
    const au::AuParams rec = au::params_for(*found_plugin);
    const auto t = add_track("Guitar");
    auto& p = setup::project(a());
    const auto id = hosted::add_insert(p, hosted::effect(rec));
    a().focus = model::NodeTrack{t};
    EXPECT_EQ(pages(a(), 3).front().title, "AUDIO UNIT: NO CONTROLS") << "not loaded: only the bypass switch";
    std::string error;
    std::shared_ptr<au::AuUnit> unit = au::AuUnit::make(rec, 48000, error);
    ASSERT_TRUE(unit) << error;
    ASSERT_FALSE(unit->params().empty());
    // Registering lets the pages and values find the running plug-in by its uid, but does not keep
    // it alive: the reset further down relies on unit being the last handle.
    au::register_unit(rec.uid, unit);
    advance(2);  // the catalogue made before the plug-in ran is dropped after two seconds
    const auto list = pages(a(), 3);
    ASSERT_TRUE(list.front().targets[0]);
    const Target gain = *list.front().targets[0];
    EXPECT_EQ(gain, Target::fx(model::NodeTrack{t}, id, params::au_id(unit->params().front().id)));
    const auto d = desc(a(), gain);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->label, unit->params().front().name);
    EXPECT_TRUE(set(a(), gain, d->hi));
    // Read from the plug-in itself, to show that the write reached it and not just a copy in the
    // project.
    EXPECT_FLOAT_EQ(unit->param(unit->params().front().id), d->hi);
    EXPECT_EQ(get(a(), gain), d->hi);
    unit.reset();  // its last handle: the plug-in stops
    EXPECT_FALSE(get(a(), gain)) << "a plug-in that is not running has no value";
    // d was filled while the plug-in ran, so its range can still be used here.
    EXPECT_TRUE(set(a(), gain, d->lo)) << "writing it does nothing and succeeds";
}

// The song's loop switch, a tempo change another editor already ended, and
// the live patches in the order of the set list in use.
TEST_F(Values, LoopTempoAndLivePatchEdges) {
    const auto steps = [&] { return a().session.history.undo_list().size(); };
    setup::project(a()).loop_on = true;
    // Commits the loop as on first, so that the counts below measure only what set does.
    setup::commit(a());
    auto before = steps();
    EXPECT_TRUE(set(a(), Target::song(TK::Loop), 1));
    EXPECT_EQ(steps(), before) << "the loop written on while on: no step";
    // No commit_now follows: unlike a tempo change, which waits for it, the loop switch records
    // its step inside set.
    EXPECT_TRUE(set(a(), Target::song(TK::Loop), 0));
    EXPECT_FALSE(a().project.loop_on);
    EXPECT_EQ(steps(), before + 1) << "switching the loop is a step of its own";

    // A tempo write raised the flag, but the live change was ended elsewhere.
    with_surf([](Surf& s) { s.tempo_changed = true; });
    // Written straight into the project and not through set, so the raised flag has no snapshot of
    // an earlier tempo to go with it.
    setup::project(a()).bpm = 133;
    before = steps();
    commit_now(a());
    EXPECT_EQ(steps(), before) << "no live-tempo snapshot: nothing is committed";
    // The flag is dropped even though nothing was recorded, so a later commit does not take it up
    // again.
    EXPECT_FALSE(with_surf([](Surf& s) { return s.tempo_changed; }));

    auto& live = setup::project(a()).live;
    const Target patch = Target::song(TK::LivePatch);
    EXPECT_FALSE(desc(a(), patch)) << "no patches: no description";
    EXPECT_EQ(fmt_value(UnitKind::LivePatch, 0, a(), -3.0f), "-2") << "outside the list: the number";
    live.patches = {{1, "Intro"}, {2, "Verse"}, {3, "Chorus"}};
    // The set list gives the order 3, 1 once the unknown 9 is dropped: index 0 is Chorus and index
    // 1 is Intro, so the count is 2 and the highest value 1.
    live.setlists = {{7, "Gig", {3, 9, 1}}};  // 9 names no patch
    live.setlist = 7;
    ASSERT_TRUE(desc(a(), patch));
    EXPECT_EQ(desc(a(), patch)->unit.count, 2u);
    EXPECT_EQ(desc(a(), patch)->hi, 1.0f);
    // No current patch reads the same as the first one, so 0 does not prove that a patch is
    // chosen.
    EXPECT_EQ(get(a(), patch), 0.0f) << "no current patch";
    EXPECT_EQ(fmt_value(UnitKind::LivePatch, 0, a(), -3.0f), "Chorus") << "a negative index is the first";
    // 0.6 rounds to index 1, which in this set list is the patch with id 1.
    EXPECT_TRUE(set(a(), patch, 0.6f));
    EXPECT_EQ(a().project.live.current, std::optional<std::uint64_t>(1));
    EXPECT_EQ(get(a(), patch), 1.0f);
    EXPECT_TRUE(set(a(), patch, 5.0f));
    EXPECT_EQ(a().project.live.current, std::optional<std::uint64_t>(1)) << "beyond the list: ignored";
    live.setlist = 8;  // no such set list: the library order
    EXPECT_EQ(desc(a(), patch)->unit.count, 3u);
    // The current patch is still id 1, but its index is worked out from the order in use: 1 in the
    // set list, 0 in the library.
    EXPECT_EQ(get(a(), patch), 0.0f);
}
