// Automation recording: the target catalogue and current values, the passes
// that write lanes, and the per-frame watcher driven by scripted moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "automation/automation.hpp"
#include "automation/lane_edit.hpp"
#include "autorec/catalogue.hpp"
#include "autorec/record.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/hosted/machines.hpp"
#include "instruments/kinds.hpp"
#include "json/value.hpp"
#include "model/model.hpp"

namespace {

using namespace automation;
using autorec::Mode;
using autorec::Outcome;

model::SendSlot send_to(std::uint64_t bus) {
    model::SendSlot s;
    s.bus = bus;
    s.level_db = -6.0f;
    return s;
}

insert::Insert insert_of(model::Project& p, const char* kind) {
    insert::Insert i;
    i.id = p.take_id();
    i.fx = *insert::Fx::of_kind(kind);
    return i;
}

// ------------------------------------------------------------------ catalogue

// An instrument's settings object holding one member.
json::Value settings_of(const char* key, json::Value::Kind kind, const char* text) {
    json::Value v;
    v.kind = kind;
    v.text = text;
    json::Value s = json::Value::object();
    s.members.emplace_back(key, std::move(v));
    return s;
}

TEST(AutomationCatalogue, GroupsInMenuOrder) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t bus = p.add_bus();
    const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    model::Track& tr = *p.track(t);
    for (int i = 0; i < 3; ++i) tr.ch.sends.push_back(send_to(bus));
    tr.ch.inserts.push_back(insert_of(p, "Gain"));
    tr.ch.inserts.push_back(insert_of(p, "Gain"));
    const auto list = choices(p, tr);
    ASSERT_GT(list.size(), 15u);
    const std::vector<std::string> first{"Volume", "Pan", "Width", "Send 1", "Send 2", "Send 3", "Comp threshold"};
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(list[i].group, "Track");
        EXPECT_EQ(list[i].label(), first[i]);
        EXPECT_FALSE(list[i].info);
    }
    EXPECT_EQ(list[3].target, Target{Send{0}});
    for (std::size_t i = 7; i < 15; ++i) EXPECT_EQ(list[i].group, "Ferrovox macros");
    EXPECT_EQ(list[7].target, Target{SynthCutoff{}});
    EXPECT_EQ(list[14].target, Target{SynthVolume{}});
    // The synthesizer's catalogue, then each insert's parameters in a run of its own.
    std::size_t i = 15;
    for (; i < list.size() && list[i].group == "Ferrovox"; ++i) {
        ASSERT_TRUE(list[i].info);
        EXPECT_EQ(list[i].target, Target{Inst{list[i].info->id}});
    }
    EXPECT_GT(i, 30u);
    std::vector<std::uint64_t> inserts;
    for (; i < list.size(); ++i) {
        EXPECT_EQ(list[i].group, "Insert: Gain");
        const auto& fx = std::get<Fx>(list[i].target);
        if (inserts.empty() || inserts.back() != fx.insert()) {
            inserts.push_back(fx.insert());
            EXPECT_EQ(fx.param(), 0xFFFFu) << "every insert's run begins with its Bypass";
            EXPECT_EQ(list[i].label(), "Gain \u00b7 Bypass");
        }
        EXPECT_EQ(list[i].info->name.rfind("Gain \u00b7 ", 0), 0u);
    }
    EXPECT_EQ(inserts, (std::vector<std::uint64_t>{tr.ch.inserts[0].id, tr.ch.inserts[1].id}));
}

TEST(AutomationCatalogue, AtMostEightSendsAndInsertsOfTheAutomatedNode) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t bus = p.add_bus();
    const std::uint64_t t = p.add_track();
    for (int i = 0; i < 12; ++i) p.track(t)->ch.sends.push_back(send_to(bus));
    auto list = choices(p, *p.track(t));
    ASSERT_EQ(list.size(), 3u + 8u + 1u);
    EXPECT_EQ(list[10].target, Target{Send{7}});

    p.bus(bus)->ch.inserts.push_back(insert_of(p, "Comp"));
    const std::uint64_t a = p.add_track();
    p.track(a)->automates = model::NodeBus{bus};
    list = choices(p, *p.track(a));
    ASSERT_GT(list.size(), 4u);
    EXPECT_EQ(list[4].group, "Insert: Compressor");
    p.buses.clear();  // the node is gone: no insert entries
    EXPECT_EQ(choices(p, *p.track(a)).size(), 4u);
}

TEST(AutomationCatalogue, InstrumentGroupNamesTheModel) {
    // An emulated synthesizer's parameters sit under its model's name, a
    // Kestrin's under the name of its ROM's family, the others under the
    // word for their kind.
    instrument::set_kestrin_ti_test([](const std::string& rom) { return rom == "ti.bin"; });
    struct Case {
        instrument::Instrument inst;
        std::string group;
    };
    std::vector<Case> cases;
    for (const instrument::Machine* m : instrument::gear_machines())
        cases.push_back({instrument::machine_record(*m), m->model});
    ASSERT_EQ(cases.size(), 5u);
    instrument::Instrument older = instrument::machine_record(*instrument::gear_machines()[1]);
    older.data.settings = settings_of("gear", json::Value::Kind::Number, "3");  // older files number the model
    cases.push_back({older, "Pelloria"});
    instrument::Instrument kestrin;
    kestrin.data.kind = "Kestrin";
    kestrin.data.settings = settings_of("rom", json::Value::Kind::String, "ti.bin");
    cases.push_back({kestrin, "KesTIrin"});
    kestrin.data.settings = settings_of("rom", json::Value::Kind::String, "c.bin");
    cases.push_back({kestrin, "Kestrin"});
    instrument::Instrument au;
    au.data.kind = "AudioUnit";
    cases.push_back({au, "Audio Unit"});
    cases.push_back({instrument::Instrument::of(synth::SynthParams::defaults()), "Ferrovox"});
    for (const Case& c : cases) EXPECT_EQ(instrument_group(c.inst), c.group) << c.inst.kind();
    instrument::set_kestrin_ti_test(nullptr);
    // Every kind's group is its shown name, the one its tracks are named by.
    for (const instrument::InstrumentKind* k : instrument::kinds) {
        instrument::Instrument inst;
        inst.data.kind = k->name;
        if (!k->emulated) EXPECT_EQ(instrument_group(inst), k->shown()) << k->name;
    }
}

TEST(AutomationCatalogue, CurrentValues) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t t = p.add_track();
    model::Track& tr = *p.track(t);
    tr.ch.volume_db = 0.0f;
    tr.ch.pan = -0.5f;
    tr.ch.width = 1.0f;
    tr.ch.comp.threshold_db = -30.0f;
    EXPECT_NEAR(target_current(Volume{}, tr), 60.0f / 66.0f, 1e-6f);
    EXPECT_NEAR(target_current(Pan{}, tr), 0.25f, 1e-6f);
    EXPECT_NEAR(target_current(Width{}, tr), 0.5f, 1e-6f);
    EXPECT_NEAR(target_current(CompThreshold{}, tr), 0.5f, 1e-6f);
    EXPECT_NEAR(target_current(Send{4}, tr), 60.0f / 66.0f, 1e-6f) << "0 dB for a send the channel lacks";
    // Ferrovox targets of a track without that synthesizer read its defaults.
    EXPECT_NEAR(target_current(SynthCutoff{}, tr), std::log(150.0f) / 6.9077554f, 1e-6f);
    EXPECT_NEAR(target_current(SynthEnv{}, tr), 0.5f, 1e-6f);
    EXPECT_NEAR(target_current(SynthVolume{}, tr), 30.0f / 42.0f, 1e-6f);
    EXPECT_NEAR(target_current(SynthFx{}, tr), 1.0f, 1e-6f);
    EXPECT_EQ(target_current(Inst{3}, tr), 0.0f);

    Lane fx;
    fx.target = Fx{{999, 0xFFFF}};
    EXPECT_EQ(lane_current(fx, p, tr), 0.5f) << "a deleted insert";
    tr.ch.inserts.push_back(insert_of(p, "Gain"));
    tr.ch.inserts[0].on = false;
    fx.target = Fx{{tr.ch.inserts[0].id, 0xFFFF}};
    EXPECT_EQ(lane_current(fx, p, tr), 1.0f) << "bypassed";
    Lane inst;
    inst.target = Inst{1};
    EXPECT_EQ(lane_current(inst, p, tr), 0.5f) << "no instrument";
    Lane pan;
    pan.target = Pan{};
    EXPECT_NEAR(lane_current(pan, p, tr), 0.25f, 1e-6f);
}

// ------------------------------------------------------------------ passes

struct Song {
    model::Project p = model::Project::empty(48000);
    std::uint64_t id = 0;
    Song() { id = p.add_track(); }
    model::Track& tr() { return *p.track(id); }
    Lane* lane(const Target& t) {
        for (Lane& l : tr().auto_)
            if (l.target == t) return &l;
        return nullptr;
    }
};

Choice choice(Target t) { return Choice{"Track", std::nullopt, t}; }

TEST(AutomationPass, FirstTouchMakesTheLane) {
    Song s;
    s.p.next_id = 50;
    params::Info info{5, "Gain \u00b7 Level", 0, 2, false, false};
    auto w = autorec::begin(s.p, 0, Choice{"Insert: Gain", info, Fx{{3, 5}}}, 48000, 0.3f, 1.0);
    const Lane* l = s.lane(Fx{{3, 5}});
    ASSERT_TRUE(l);
    EXPECT_EQ(l->id, 50u);
    EXPECT_EQ(s.p.next_id, 51u);
    EXPECT_TRUE(l->on);
    EXPECT_EQ(l->info, info);
    EXPECT_TRUE(s.tr().auto_open);
    EXPECT_EQ(l->points, (std::vector<Point>{{47999, 0.3f, 0.0f}}));
    EXPECT_EQ(w.start, 48000);
    EXPECT_EQ(w.upto, 47999);
    EXPECT_TRUE(w.lane.points.empty());
    // Ending it adds no return point: the lane keeps the last value.
    w.value = 0.8f;
    autorec::step(s.p, 0, Fx{{3, 5}}, w, 48800);
    autorec::end(s.p, 0, Fx{{3, 5}}, w, 49600);
    l = s.lane(Fx{{3, 5}});
    EXPECT_FALSE(l->held);
    EXPECT_EQ(l->points.back().t, 49600);
    EXPECT_EQ(l->points.back().v, 0.8f);
}

TEST(AutomationPass, FlatHoldKeepsItsFirstAndNewestPoint) {
    Song s;
    auto w = autorec::begin(s.p, 0, choice(Pan{}), 1000, 0.5f, 0.0);
    w.value = 0.7f;
    for (std::int64_t t = 1000; t <= 9000; t += 800) autorec::step(s.p, 0, Pan{}, w, t);
    EXPECT_EQ(s.lane(Pan{})->points, (std::vector<Point>{{999, 0.5f, 0}, {1000, 0.7f, 0}, {9000, 0.7f, 0}}));
    EXPECT_EQ(s.lane(Pan{})->held, 0.7f);
}

TEST(AutomationPass, ReturnPointRestoresTheEarlierCurve) {
    Song s;
    Lane l;
    l.id = s.p.take_id();
    l.target = Volume{};
    l.on = false;  // touching switches it on
    l.points = {{0, 0.2f, 0}, {200000, 0.2f, 0}};
    s.tr().auto_.push_back(l);
    auto w = autorec::begin(s.p, 0, choice(Volume{}), 48000, 0.9f, 0.0);
    EXPECT_TRUE(s.lane(Volume{})->on);
    EXPECT_EQ(s.lane(Volume{})->points[1], (Point{47999, 0.2f, 0}));
    w.value = 0.6f;
    for (std::int64_t t = 48000; t <= 60000; t += 800) autorec::step(s.p, 0, Volume{}, w, t);
    autorec::end(s.p, 0, Volume{}, w, 60000);
    const auto& pts = s.lane(Volume{})->points;
    // 0.2 s later (9600 frames) the lane is back on its old value; nothing in between.
    EXPECT_EQ(pts, (std::vector<Point>{{0, 0.2f, 0}, {47999, 0.2f, 0}, {48000, 0.6f, 0}, {60000, 0.6f, 0},
                                       {69600, 0.2f, 0}, {200000, 0.2f, 0}}));
}

TEST(AutomationPass, PatternsAreCutAroundThePass) {
    Song s;
    Lane l;
    l.id = s.p.take_id();
    l.target = Pan{};
    Pattern pat;
    pat.id = s.p.take_id();
    pat.start = 0;
    pat.len = 480000;
    pat.shape = Shape::Triangle;
    l.patterns = {pat};
    s.tr().auto_.push_back(l);
    auto w = autorec::begin(s.p, 0, choice(Pan{}), 48000, 0.9f, 0.0);
    for (std::int64_t t = 48000; t <= 96000; t += 800) autorec::step(s.p, 0, Pan{}, w, t);
    autorec::end(s.p, 0, Pan{}, w, 96000);
    const Lane& out = *s.lane(Pan{});
    ASSERT_EQ(out.patterns.size(), 2u);
    EXPECT_EQ(out.patterns[0].id, pat.id);
    EXPECT_EQ(out.patterns[0].len, 48000);  // up to the first written frame
    EXPECT_EQ(out.patterns[1].start, 105600);
    EXPECT_NE(out.patterns[1].id, pat.id);
    for (std::int64_t t = 105600; t < 480000; t += 7777)
        EXPECT_NEAR(out.patterns[1].value(t, 24000), pat.value(t, 24000), 1e-4f);
    // The return point carries the pattern's own value there.
    EXPECT_EQ(out.points.back().t, 105600);
    EXPECT_NEAR(out.points.back().v, pat.value(105600, 24000), 1e-6f);
}

TEST(AutomationPass, LoopBackThinsTheSegmentAndStartsANewOne) {
    Song s;
    auto w = autorec::begin(s.p, 0, choice(Pan{}), 96000, 0.0f, 0.0);
    for (int i = 0; i <= 60; ++i) {
        w.value = i / 60.0f;  // a straight ramp: thinned to its ends
        autorec::step(s.p, 0, Pan{}, w, 96000 + i * 800);
    }
    w.value = 0.3f;
    autorec::step(s.p, 0, Pan{}, w, 48000);  // the loop went back
    const auto& pts = s.lane(Pan{})->points;
    // The thinned ramp is before the loop end; the new segment has its own anchor.
    EXPECT_EQ(w.start, 48000);
    ASSERT_GE(pts.size(), 4u);
    EXPECT_EQ(pts[0].t, 47999);
    EXPECT_EQ(pts[1], (Point{48000, 0.3f, 0}));
    EXPECT_EQ(pts[2], (Point{95999, 0.0f, 0}));
    EXPECT_EQ(pts.back().t, 144000);
    EXPECT_LE(pts.size(), 6u);
}

// Cutting a range out of a lane's patterns: each row is one pattern against
// the range 1000..1999; a tail keeps the wave going where it was.
TEST(AutomationPass, CuttingPatternsOutOfARange) {
    struct Case {
        const char* what;
        std::int64_t start, len;
        std::vector<std::pair<std::int64_t, std::int64_t>> kept;  // (start, len), in list order
        bool tail_is_new;  // the second piece (or the only one after the range) takes a new id
    };
    const Case cases[] = {
        {"before the range", 0, 1000, {{0, 1000}}, false},
        {"after the range", 2000, 500, {{2000, 500}}, false},
        {"over the whole range: head and a new tail", 500, 2000, {{500, 500}, {2000, 500}}, true},
        {"starts inside: only its part after the range, same id", 1500, 1000, {{2000, 500}}, false},
        {"inside: removed", 1200, 300, {}, false},
        {"ends inside: its head", 400, 1000, {{400, 600}}, false},
        {"exactly the range: removed", 1000, 1000, {}, false},
    };
    const double spb = 480.0;
    for (const Case& c : cases) {
        Lane lane;
        Pattern pat;
        pat.id = 7;
        pat.start = c.start;
        pat.len = c.len;
        pat.shape = Shape::Triangle;
        pat.cycle = 0.75;
        pat.phase = 0.2f;
        lane.patterns = {pat};
        std::uint64_t next = 100;
        autorec::cut_patterns(lane, 1000, 1999, spb, [&] { return next++; });
        ASSERT_EQ(lane.patterns.size(), c.kept.size()) << c.what;
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            const Pattern& got = lane.patterns[i];
            EXPECT_EQ(got.start, c.kept[i].first) << c.what;
            EXPECT_EQ(got.len, c.kept[i].second) << c.what;
            EXPECT_EQ(got.id, c.tail_is_new && i == 1 ? 100u : 7u) << c.what;
            EXPECT_EQ(got.shape, Shape::Triangle) << c.what;
            // every piece plays the wave the uncut pattern played there
            for (std::int64_t t = got.start; t < got.start + got.len; t += 37)
                EXPECT_NEAR(got.value(t, spb), pat.value(t, spb), 2e-4f) << c.what << " at " << t;
        }
        EXPECT_EQ(next, c.tail_is_new ? 101u : 100u) << c.what;
    }
    // New tails are appended, then the list is sorted by start: a tail
    // starting with a pattern already there comes after it.
    Lane lane;
    Pattern a, b, z;
    a.id = 1, a.start = 0, a.len = 3000;
    b.id = 2, b.start = 2000, b.len = 100;
    z.id = 3, z.start = 5000, z.len = 100;
    lane.patterns = {a, z, b};
    std::uint64_t next = 9;
    autorec::cut_patterns(lane, 1000, 1999, spb, [&] { return next++; });
    std::vector<std::uint64_t> ids;
    for (const Pattern& q : lane.patterns) ids.push_back(q.id);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 9, 3})) << "the tail after the pattern already there";
}

// Thinning: a range of fewer than three points is left alone; otherwise the
// ends stay and every point removed lies within 0.003 of the line between
// the kept points around it, while points outside the range are untouched.
TEST(AutomationPass, ThinningKeepsTheShapeWithinItsTolerance) {
    Lane two;
    two.points = {{0, 0.5f, 0}, {10, 0.5f, 0}, {20, 0.5f, 0}};
    autorec::thin(two, 5, 20);
    EXPECT_EQ(two.points.size(), 3u) << "two points in range";

    Lane lane;
    lane.points.push_back({-500, 0.9f, 0.3f});  // before the range
    std::vector<Point> inside;
    for (int i = 0; i <= 400; ++i) {
        const float v = 0.5f + 0.4f * std::sin(float(i) * 0.03f) + (i % 2 ? 0.001f : -0.001f);
        inside.push_back({std::int64_t(i) * 100, v, 0.0f});
    }
    lane.points.insert(lane.points.end(), inside.begin(), inside.end());
    lane.points.push_back({90000, 0.1f, -0.2f});  // after the range
    autorec::thin(lane, 0, 40000);
    const auto& pts = lane.points;
    ASSERT_GE(pts.size(), 4u);
    EXPECT_EQ(pts.front(), (Point{-500, 0.9f, 0.3f}));
    EXPECT_EQ(pts.back(), (Point{90000, 0.1f, -0.2f}));
    EXPECT_EQ(pts[1], inside.front());
    EXPECT_EQ(pts[pts.size() - 2], inside.back());
    EXPECT_LT(pts.size(), inside.size() / 4) << "the jitter of 0.001 is thinned away";
    EXPECT_GT(pts.size(), 8u) << "the curve itself is kept";
    const std::vector<Point> kept(pts.begin() + 1, pts.end() - 1);
    for (const Point& q : inside) {
        const auto v = points_value(kept, q.t);
        ASSERT_TRUE(v);
        EXPECT_LE(std::fabs(*v - q.v), 0.003f + 1e-6f) << q.t;
    }
}

// ------------------------------------------------------------------ the watcher

// A plug-in parameter moved by its own lane is told from a touch by the
// lane's readings over a tenth of a second each side of the play position.
TEST(AutomationRecord, APluginParameterFollowingItsLaneIsNoTouch) {
    Lane ramp;  // 0 to 1 over a second at 48 kHz
    ramp.points = {{0, 0.0f, 0}, {48000, 1.0f, 0}};
    struct Case {
        const char* what;
        std::int64_t pos;
        float value;
        bool playback;
    };
    const Case cases[] = {
        {"at the lane's value", 24000, 0.5f, true},
        {"at the band's top", 24000, 0.6f + 0.009f, true},
        {"above the band", 24000, 0.6f + 0.012f, false},
        {"at the band's bottom", 24000, 0.4f - 0.009f, true},
        {"below the band", 24000, 0.4f - 0.012f, false},
        {"before the song start the lane holds its first value", 0, 0.0f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(autorec::within_playback(ramp, c.pos, 48000, 24000, c.value), c.playback) << c.what;
    // The outermost readings lie a tenth of a second away: a jump to 1 just
    // after pos + 4800 is outside the band, one at pos + 4800 inside.
    Lane step;
    step.points = {{0, 0.0f, 0}, {28800, 0.0f, 0}, {28801, 1.0f, 0}};
    EXPECT_FALSE(autorec::within_playback(step, 24000, 48000, 24000, 0.5f));
    EXPECT_TRUE(autorec::within_playback(step, 24001, 48000, 24000, 0.5f));
    EXPECT_TRUE(autorec::within_playback(step, 33600, 48000, 24000, 0.5f)) << "and a tenth before";
    EXPECT_FALSE(autorec::within_playback(step, 33601, 48000, 24000, 0.5f));
    // A lane without values, or switched off, has no band.
    EXPECT_FALSE(autorec::within_playback(Lane{}, 24000, 48000, 24000, 0.0f));
    ramp.on = false;
    EXPECT_FALSE(autorec::within_playback(ramp, 24000, 48000, 24000, 0.5f));
}

// Plays a project frame by frame at 60 frames a second.
struct Player {
    model::Project& p;
    autorec::Rec rec;
    std::int64_t pos = 0;
    double time = 0.0;
    explicit Player(model::Project& project) : p(project) {}
    Outcome frame(bool playing = true, bool pressed = false) {
        const Outcome o = autorec::run(p, rec, autorec::Frame{pos, time, playing, pressed});
        if (playing) pos += 800;
        time += 1.0 / 60.0;
        return o;
    }
};

TEST(AutomationRecord, ScriptedMovesAreRecordedAndThinned) {
    Song s;
    s.tr().auto_mode = Mode::Latch;
    Player pl(s.p);
    EXPECT_EQ(pl.frame().kind, Outcome::Nothing) << "the first playing frame records nothing";
    // The pan knob turns along a curve for two seconds, then rests.
    std::vector<Point> moved;
    for (int i = 1; i <= 120; ++i) {
        s.tr().ch.pan = std::sin(i * 0.05f) * 0.8f;
        moved.push_back({pl.pos, (s.tr().ch.pan + 1.0f) / 2.0f, 0.0f});
        EXPECT_EQ(pl.frame().kind, Outcome::Recording);
    }
    for (int i = 0; i < 30; ++i) pl.frame();
    const auto o = pl.frame(false);
    EXPECT_EQ(o, (Outcome{Outcome::Recorded, 0}));
    const Lane* l = s.lane(Pan{});
    ASSERT_TRUE(l);
    EXPECT_FALSE(l->held);
    // Far fewer points than frames, and every recorded move within the
    // thinning tolerance of the lane.
    EXPECT_LT(l->points.size(), 60u);
    for (const Point& m : moved) EXPECT_NEAR(*points_value(l->points, m.t), m.v, 0.003f + 1e-5f) << m.t;
    // The rest after the moves holds the last value until the stop.
    EXPECT_NEAR(*points_value(l->points, pl.rec.pos), moved.back().v, 1e-6f);
    EXPECT_EQ(l->points.back().t, pl.rec.pos);
}

TEST(AutomationRecord, TouchEndsAfterAQuarterSecondUnlessHeld) {
    Song s;
    s.tr().auto_mode = Mode::Touch;
    Lane old;
    old.id = s.p.take_id();
    old.target = Width{};
    old.points = {{0, 0.5f, 0}};
    s.tr().auto_.push_back(old);
    Player pl(s.p);
    pl.frame();
    s.tr().ch.width = 1.6f;
    pl.frame();
    ASSERT_EQ(pl.rec.writes.size(), 1u);
    // Let go at once: 0.25 s after the change the pass ends and the lane
    // takes over again.
    int frames = 0;
    while (!pl.rec.writes.empty() && frames < 100) {
        pl.frame();
        ++frames;
    }
    EXPECT_GE(frames, 15);
    EXPECT_LE(frames, 17);
    const Lane* l = s.lane(Width{});
    const std::int64_t ended = pl.pos - 800;
    EXPECT_EQ(l->points.back(), (Point{ended + 9600, 0.5f, 0}));
    EXPECT_NEAR(*points_value(l->points, ended), 0.8f, 1e-6f);
    // Following again: the control reads the lane.
    for (int i = 0; i < 20; ++i) pl.frame();
    EXPECT_NEAR(s.tr().ch.width, 1.0f, 1e-5f);
    // Held still with the button down, the pass lives on; let go, it ends.
    s.tr().ch.width = 0.4f;
    pl.frame(true, true);
    for (int i = 0; i < 40; ++i) pl.frame(true, true);
    EXPECT_EQ(pl.rec.writes.size(), 1u);
    pl.frame();
    EXPECT_TRUE(pl.rec.writes.empty());
    EXPECT_EQ(pl.frame(false), (Outcome{Outcome::Recorded, 0}));
}

TEST(AutomationRecord, TinyChangesAndBulkChangesAreNotRecorded) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t bus = p.add_bus();
    const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    model::Track& tr = *p.track(t);
    tr.auto_mode = Mode::Latch;
    for (int i = 0; i < 8; ++i) tr.ch.sends.push_back(send_to(bus));
    Player pl(p);
    pl.frame();
    tr.ch.volume_db += 0.0001f;  // 1.5e-6 normalised
    EXPECT_EQ(pl.frame().kind, Outcome::Nothing);
    // Twelve controls at once: twelve passes.
    auto move = [&](float d) {
        tr.ch.volume_db += d;
        tr.ch.pan += d / 10;
        tr.ch.width += d / 10;
        for (auto& s : tr.ch.sends) s.level_db += d;
        tr.ch.comp.threshold_db += d;
    };
    move(1.0f);
    EXPECT_EQ(pl.frame().kind, Outcome::Recording);
    EXPECT_EQ(pl.rec.writes.size(), 12u);
    pl.frame(false);
    EXPECT_EQ(tr.auto_.size(), 12u);
    // Thirteen: none.
    tr.auto_.clear();
    pl.frame();
    move(1.0f);
    tr.instrument->edit<synth::SynthParams>()->cutoff = 500.0f;
    EXPECT_EQ(pl.frame().kind, Outcome::Nothing);
    EXPECT_TRUE(pl.rec.writes.empty());
    EXPECT_TRUE(tr.auto_.empty());
    EXPECT_EQ(pl.frame(false).kind, Outcome::Nothing);
}

TEST(AutomationRecord, WriteTracksWriteEveryLaneAndBecomeLatch) {
    Song s;
    s.tr().auto_mode = Mode::Write;
    Lane l;
    l.id = s.p.take_id();
    l.target = Volume{};
    l.points = {{0, 0.1f, 0}};
    s.tr().auto_.push_back(l);
    s.tr().ch.volume_db = 0.0f;
    const std::uint64_t other = s.p.add_track();
    s.p.track(other)->auto_mode = Mode::Write;  // no lanes, nothing moved
    const std::uint64_t folder = s.p.add_track();
    s.p.track(folder)->auto_mode = Mode::Touch;
    s.p.track(folder)->folder = model::Folder{};
    Player pl(s.p);
    EXPECT_EQ(pl.frame().kind, Outcome::Recording);
    s.p.track(folder)->ch.pan = 0.5f;
    for (int i = 0; i < 10; ++i) pl.frame();
    EXPECT_EQ(pl.frame(false), (Outcome{Outcome::Recorded, 2}));
    EXPECT_EQ(s.tr().auto_mode, Mode::Latch);
    EXPECT_EQ(s.p.track(other)->auto_mode, Mode::Latch);
    EXPECT_TRUE(s.p.track(folder)->auto_.empty()) << "folder tracks are never recorded";
    const Lane& out = *s.lane(Volume{});
    // The control's value (0 dB) is written from play to stop, then back to the old curve.
    EXPECT_NEAR(*points_value(out.points, 4000), 60.0f / 66.0f, 1e-6f);
    EXPECT_NEAR(*points_value(out.points, 800 * 11 + 9600), 0.1f, 1e-6f);
}

TEST(AutomationRecord, ReadFollowsTheLanesAndVolumeBottomIsSilence) {
    Song s;
    s.tr().auto_mode = Mode::Read;
    Lane l;
    l.id = s.p.take_id();
    l.target = Volume{};
    l.points = {{0, 0.0f, 0}, {48000, 1.0f, 0}};
    s.tr().auto_.push_back(l);
    Player pl(s.p);
    EXPECT_EQ(pl.frame().kind, Outcome::Nothing);
    EXPECT_EQ(s.tr().ch.volume_db, -120.0f);
    pl.pos = 24000;
    pl.frame();
    EXPECT_NEAR(s.tr().ch.volume_db, -27.0f, 1e-4f);
    // Read records nothing, however the control moves.
    s.tr().ch.pan = 0.9f;
    pl.frame();
    EXPECT_EQ(s.tr().auto_.size(), 1u);
    EXPECT_EQ(pl.frame(false).kind, Outcome::Nothing);
    // Off plays and follows nothing.
    s.tr().auto_mode = Mode::Off;
    s.tr().ch.volume_db = 3.0f;
    pl.frame();
    EXPECT_EQ(s.tr().ch.volume_db, 3.0f);
}

// A pass whose track leaves the recording modes ends in the next frame,
// with the return point to the lane's earlier value; one whose track was
// deleted is dropped.
TEST(AutomationRecord, PassesEndWhenTheirTrackStopsRecording) {
    Song s;
    s.tr().auto_mode = Mode::Latch;
    Lane old;
    old.id = s.p.take_id();
    old.target = Pan{};
    old.points = {{0, 0.25f, 0}};
    s.tr().auto_.push_back(old);
    const std::uint64_t gone = s.p.add_track();
    s.p.track(gone)->auto_mode = Mode::Latch;
    Player pl(s.p);
    pl.frame();
    s.tr().ch.pan = 1.0f;
    s.p.track(gone)->ch.volume_db = -20.0f;
    pl.frame();
    pl.frame();
    ASSERT_EQ(pl.rec.writes.size(), 2u);
    s.tr().auto_mode = Mode::Read;
    s.p.tracks.erase(s.p.tracks.begin() + s.p.track_index(gone));
    const std::int64_t at = pl.pos;
    pl.frame();
    EXPECT_TRUE(pl.rec.writes.empty());
    const Lane& l = *s.lane(Pan{});
    EXPECT_FALSE(l.held);
    EXPECT_EQ(l.points.back(), (Point{at + 9600, 0.25f, 0}));
    EXPECT_NEAR(*points_value(l.points, at), 1.0f, 1e-6f);
    EXPECT_EQ(pl.frame(false), (Outcome{Outcome::Recorded, 0}));
}

TEST(AutomationRecord, AnAutomationTrackRecordsItsBus) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t bus = p.add_bus();
    const std::uint64_t t = p.add_track();
    p.track(t)->automates = model::NodeBus{bus};
    p.track(t)->auto_mode = Mode::Latch;
    Player pl(p);
    pl.frame();
    p.bus(bus)->ch.volume_db = -12.0f;
    pl.frame();
    pl.frame();
    pl.frame(false);
    ASSERT_EQ(p.track(t)->auto_.size(), 1u);
    EXPECT_NEAR(p.track(t)->auto_[0].points.back().v, 48.0f / 66.0f, 1e-6f);
}

}  // namespace
