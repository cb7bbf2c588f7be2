// The effect editors of the insert kinds beyond the EQ, compressor, limiter
// and echo: every kind opens an editor; a knob of each, dragged through the
// insert's window, changes what the running effect does to a signal and is
// one undo step; and the displays read what the running effects measure
// (the tuner's pitch, the multiband's reduction, the passive EQ's curve).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../au/au_support.hpp"
#include "../gui/harness.hpp"
#include "app/app.hpp"
#include "edit/session.hpp"
#include "fx/amp/amp.hpp"
#include "fx/delay/echo.hpp"
#include "fx/delay/tape.hpp"
#include "fx/dynamics/comp.hpp"
#include "fx/dynamics/multiband.hpp"
#include "fx/dynamics/opto.hpp"
#include "fx/eq/passive.hpp"
#include "fx/eq/plushen.hpp"
#include "fx/glimmerloom/params.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/modulation/mod.hpp"
#include "fx/pitch/pitch.hpp"
#include "fx/registry.hpp"
#include "fx/space/insert.hpp"
#include "fx/space/nebulo.hpp"
#include "fx/space/space.hpp"
#include "fx/utility/gain.hpp"
#include "fx/utility/tuner.hpp"
#include "null_app.hpp"
#include "ui/fx/editors.hpp"
#include "ui/fx/host.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/instruments/gear/hw_layouts.hpp"
#include "ui/kit/rows.hpp"
#include "support/project_setup.hpp"

// (a namespace of its own: the test files are built in batches)
namespace fxpanels_test {

using gui::Vec2;
constexpr std::uint32_t RATE = 48000;
constexpr double PI = 3.14159265358979323846;

using Signal = std::function<float(std::size_t)>;

// A chord of four sines across the spectrum, each at -22 dBFS.
float chord(std::size_t i) {
    const double t = double(i) / RATE;
    double v = 0;
    for (double hz : {110.0, 440.0, 1760.0, 5000.0}) v += 0.08 * std::sin(2 * PI * hz * t);
    return float(v);
}

// The left channel of `seconds` of the signal through the running effect.
std::vector<float> render(const insert::Fx& fx, const Signal& in, double seconds = 0.6, std::uint64_t id = 0) {
    const insert::ImpulseLoader loader = [](const insert::ImpulseSource& s) { return space::load_impulse(s, RATE); };
    auto st = insert::build_state(fx, RATE, loader);
    EXPECT_TRUE(st) << fx.kind();
    if (!st) return {};
    insert::FxSlot slot;
    slot.current = std::move(st);
    slot.wet = 1.0f;
    auto scratch = insert::FxScratch::make(512);
    const std::size_t total = std::size_t(RATE * seconds);
    std::vector<float> l(total), r(total);
    for (std::size_t i = 0; i < total; ++i) l[i] = r[i] = in(i);
    for (std::size_t at = 0; at < total; at += 512) {
        const std::size_t n = std::min<std::size_t>(512, total - at);
        slot.process_fx(id, true, fx, l.data() + at, r.data() + at, n, scratch, nullptr, nullptr, float(RATE), 120.0);
    }
    return l;
}

// How far apart two renders are over their second half: the energy of the
// difference against the energy of the first, in dB.
double difference_db(const std::vector<float>& a, const std::vector<float>& b) {
    double diff = 0, base = 0;
    for (std::size_t i = a.size() / 2; i < std::min(a.size(), b.size()); ++i) {
        diff += double(a[i] - b[i]) * double(a[i] - b[i]);
        base += double(a[i]) * double(a[i]);
    }
    return 10.0 * std::log10((diff + 1e-20) / (base + 1e-20));
}

// The level in dB of the sine at `hz` in the last quarter second of a render.
double level_db(const std::vector<float>& x, double hz) {
    const std::size_t len = std::size_t(std::lround(std::floor(0.25 * hz) * RATE / hz));
    double si = 0, co = 0;
    for (std::size_t i = x.size() - len; i < x.size(); ++i) {
        const double ph = 2 * PI * hz * double(i) / RATE;
        si += x[i] * std::sin(ph);
        co += x[i] * std::cos(ph);
    }
    return 20.0 * std::log10(2.0 * std::hypot(si, co) / double(len));
}

// An application with one audio track holding the insert, its editor drawn
// through the windows' own path each frame.
struct Window {
    nullapp::Scope scope{"fxpanels"};
    app::App a{scope.quiet()};
    harness::Harness h;
    std::uint64_t track = 0, id = 0;
    explicit Window(insert::Fx fx) {
        h.in.screen = {1400, 760};
        track = setup::project(a).add_track();
        a.add_insert(model::NodeTrack{track}, std::move(fx));
        id = a.project.track(track)->ch.inserts.back().id;
    }
    insert::Fx& fx() { return setup::project(a).track(track)->ch.inserts.back().fx; }
    std::size_t steps() const { return a.session.history.undo_list().size(); }
    bool draw() {
        bool shown = false;
        h.frame([&](gui::Ui& ui) { shown = fxui::show_insert(a, ui, id); });
        return shown;
    }
    // Where turning the wheel first moves the value, scanning the editor;
    // what the wheel changed on the way is undone.
    std::optional<Vec2> find(const std::function<float()>& value) {
        const std::size_t start = steps();
        for (float y = 60; y < 620; y += 22)
            for (float x = 12; x < 1000; x += 28) {
                const float before = value();
                h.move({x, y});
                draw();
                // up, and down for a value already at its top
                for (float turn : {1.0f, -1.0f}) {
                    h.in.wheel = {0, turn};
                    draw();
                    const bool hit = value() != before;
                    while (steps() > start) a.session.undo();
                    if (hit) return Vec2{x, y};
                }
            }
        return std::nullopt;
    }
    void drag(Vec2 from, Vec2 by) {
        h.move(from);
        draw();
        h.press();
        draw();
        for (int i = 1; i <= 8; ++i) {
            h.move(from + by * (float(i) / 8.0f));
            draw();
        }
        h.release();
        draw();
    }
};

template <class R>
R& rec(insert::Fx& fx) {
    return *fx.get<R>();
}

// Every kind the program knows opens an editor, which draws at its defaults.
TEST(FxPanels, EveryKindHasAnEditor) {
    harness::Harness h;
    h.in.screen = {1400, 760};
    for (const insert::EffectKind* k : insert::effect_kinds()) {
        const fxui::Editor e = fxui::editor_for(k->name);
        ASSERT_NE(e, nullptr) << k->name;
        insert::Fx fx = *insert::Fx::of_kind(k->name);
        bool changed = false;
        h.frame([&](gui::Ui& ui) {
            fxui::Panel p{1234, fx, float(RATE)};
            e(ui, p);
            changed = p.changed || p.finished;
        });
        EXPECT_FALSE(h.sink.entries.empty()) << k->name;
        EXPECT_FALSE(changed) << k->name << ": drawing alone changes nothing";
        EXPECT_EQ(fx, *insert::Fx::of_kind(k->name)) << k->name;
    }
    for (const char* k : {"", "eq", "Reverb"}) EXPECT_EQ(fxui::editor_for(k), nullptr) << k;
}

// A knob of each editor, found by the wheel and then dragged in the insert's
// window: the project's insert changes, the change is one undo step, and the
// running effect sounds measurably different for it.
TEST(FxPanels, AKnobGestureChangesTheSoundInOneUndoStep) {
    struct Case {
        const char* kind;
        std::function<void(insert::Fx&)> setup;
        std::function<float&(insert::Fx&)> field;
        Vec2 drag;
        Signal probe = chord;
    };
    // a sine 47 cents above A4: pitch correction moves it
    const Signal sharp_a = [](std::size_t i) { return float(0.3 * std::sin(2 * PI * 452.0 * double(i) / RATE)); };
    const auto none = [](insert::Fx&) {};
    const Case cases[] = {
        {"Space", none, [](insert::Fx& f) -> float& { return rec<space::Space>(f).mix; }, {0, -90}},
        {"Nebulo", [](insert::Fx& f) { rec<nebulo::Nebulo>(f).on = true; },
         [](insert::Fx& f) -> float& { return rec<nebulo::Nebulo>(f).mix; }, {0, -90}},
        {"Tape", none, [](insert::Fx& f) -> float& { return rec<fx_master::TapeParams>(f).drive_db; }, {0, -90}},
        {"Phaser", none, [](insert::Fx& f) -> float& { return rec<fx_mod::PhaserParams>(f).depth; }, {0, 90}},
        {"Flanger", none, [](insert::Fx& f) -> float& { return rec<fx_mod::FlangerParams>(f).feedback; }, {0, 90}},
        {"Chorus", none, [](insert::Fx& f) -> float& { return rec<fx_mod::ChorusParams>(f).mix; }, {0, -90}},
        {"Ensemble", none, [](insert::Fx& f) -> float& { return rec<fx_mod::EnsembleParams>(f).mix; }, {0, 90}},
        {"Rotary", none, [](insert::Fx& f) -> float& { return rec<fx_mod::RotaryParams>(f).drive; }, {0, -120}},
        {"Crusher", none, [](insert::Fx& f) -> float& { return rec<fx_mod::CrusherParams>(f).bits; }, {0, 60}},
        {"Amp", none, [](insert::Fx& f) -> float& { return rec<fx_amp::AmpParams>(f).gain; }, {0, -90}},
        {"Pitch", none, [](insert::Fx& f) -> float& { return rec<fx_pitch::PitchParams>(f).semitones; }, {0, 60}},
        {"Tune", none, [](insert::Fx& f) -> float& { return rec<fx_pitch::TuneParams>(f).mix; }, {0, 150}, sharp_a},
        {"Multiband", none,
         [](insert::Fx& f) -> float& { return rec<fx_master::MultibandParams>(f).bands[1].gain_db; }, {0, -90}},
        {"Passive", none, [](insert::Fx& f) -> float& { return rec<fx_master::PassiveEqParams>(f).mid_db; }, {0, -90}},
        {"Plushen", none, [](insert::Fx& f) -> float& { return rec<plushen::PlushenParams>(f).trim_db; }, {0, -90}},
        {"Gain", none, [](insert::Fx& f) -> float& { return rec<gain::GainParams>(f).gain_db; }, {0, -90}},
    };
    for (const Case& c : cases) {
        insert::Fx fx = *insert::Fx::of_kind(c.kind);
        c.setup(fx);
        Window w(fx);
        ASSERT_TRUE(w.draw()) << c.kind;
        const auto at = w.find([&] { return c.field(w.fx()); });
        ASSERT_TRUE(at) << c.kind << ": no knob moves the value";
        const insert::Fx before = w.fx();
        const std::size_t steps = w.steps();
        w.drag(*at, c.drag);
        EXPECT_NE(c.field(w.fx()), c.field(const_cast<insert::Fx&>(before))) << c.kind;
        EXPECT_EQ(w.steps(), steps + 1) << c.kind << ": one undo step";
        const double diff = difference_db(render(before, c.probe), render(w.fx(), c.probe));
        EXPECT_GT(diff, -30.0) << c.kind << ": the sound changes";
        w.a.session.undo();
        EXPECT_EQ(w.fx(), before) << c.kind << ": undo puts it back";
    }
}

// The tuner shows the pitch its running insert hears, and its Mute switch
// silences the output.
TEST(FxPanels, TunerReadsThePitchPlayedAndMutes) {
    struct Case {
        double hz;
        int note;
        float cents;
        const char* name;  // as the tuner writes it, in scientific pitch
    };
    const Case cases[] = {
        {440.0, 69, 0.0f, "A4"}, {452.0, 69, 46.6f, "A4"}, {110.0, 45, 0.0f, "A2"}, {329.63, 64, 0.0f, "E4"}, {82.41, 40, 0.0f, "E2"}};
    std::uint64_t id = 9001;
    for (const Case& c : cases) {
        insert::Fx fx = *insert::Fx::of_kind("Tuner");
        const auto out = render(fx, [&](std::size_t i) { return float(0.3 * std::sin(2 * PI * c.hz * double(i) / RATE)); },
                                0.5, id);
        const auto r = fxui::tuner_reading(id, 440.0f);
        ASSERT_TRUE(r) << c.hz;
        EXPECT_NEAR(r->hz, c.hz, c.hz * 0.001) << c.hz;
        EXPECT_EQ(r->note, c.note) << c.hz;
        EXPECT_NEAR(r->cents, c.cents, 1.0) << c.hz;
        EXPECT_EQ(fxui::note_name(r->note), c.name) << c.hz;
        EXPECT_NEAR(level_db(out, c.hz), 20 * std::log10(0.3), 0.1) << "the tuner passes the signal";
        ++id;
    }
    // another insert's ring is not read, silence gives no pitch
    EXPECT_FALSE(fxui::tuner_reading(id + 8 * 1000 + 1, 440.0f));
    insert::Fx fx = *insert::Fx::of_kind("Tuner");
    render(fx, [](std::size_t) { return 0.0f; }, 0.3, id);
    EXPECT_FALSE(fxui::tuner_reading(id, 440.0f));

    // Mute, clicked in the window: silence and one undo step
    Window w(fx);
    w.draw();
    const insert::Fx before = w.fx();
    bool found = false;
    const auto draw = [&](gui::Ui& ui) { fxui::show_insert(w.a, ui, w.id); };
    for (const Vec2 p : harness::control_points(w.h, draw, {{10, 40}, {1000, 400}}, false)) {
        const std::size_t steps = w.steps();
        w.h.click(p, draw);
        if (w.fx().get<tuner::TunerParams>()->mute) {
            found = true;
            EXPECT_EQ(w.steps(), steps + 1);
            break;
        }
        if (w.steps() != steps) w.a.session.undo();  // another switch
    }
    ASSERT_TRUE(found);
    const auto muted = render(w.fx(), chord, 0.3);
    EXPECT_LT(level_db(muted, 440.0), -90.0);
}

// The multiband's meters show the reduction heard: a 350 Hz sine well over
// the second band's threshold at 4:1 comes out quieter by what the band's
// meter says; the other bands show none.
TEST(FxPanels, MultibandMetersShowTheReductionHeard) {
    insert::Fx fx = *insert::Fx::of_kind("Multiband");
    auto& m = rec<fx_master::MultibandParams>(fx);
    m.split_hz = {60.0f, 2000.0f, 8000.0f};  // the sine far from every split
    m.bands[1].threshold_db = -30.0f;
    m.bands[1].ratio = 4.0f;
    m.attack_ms = 20.0f;
    m.release_ms = 400.0f;
    const std::uint64_t id = 31;
    const auto sine = [](std::size_t i) { return float(std::pow(10.0, -12.0 / 20.0) * std::sin(2 * PI * 350.0 * double(i) / RATE)); };
    insert::Fx flat = fx;
    rec<fx_master::MultibandParams>(flat).bands[1].ratio = 1.0f;
    const double heard = level_db(render(flat, sine, 1.0, id + 64), 350.0) - level_db(render(fx, sine, 1.0, id), 350.0);
    EXPECT_GT(heard, 8.0);
    const auto shown = fxui::band_reductions(id);
    EXPECT_NEAR(shown[1], heard, 0.5);
    EXPECT_LT(shown[0], 0.5f);
    EXPECT_LT(shown[3], 0.5f);
}

// The passive EQ's drawn curve is the response measured on sines through the
// running effect, within 0.1 dB at thirty frequencies.
TEST(FxPanels, PassiveCurveIsTheMeasuredResponse) {
    insert::Fx fx = *insert::Fx::of_kind("Passive");
    auto& e = rec<fx_master::PassiveEqParams>(fx);
    e.drive = 0.0f;
    e.low_boost = 6.0f;
    e.mid_db = -4.0f;
    e.high_boost = 5.0f;
    e.high_atten = 3.0f;
    for (auto model : {fx_master::PassiveModel::Program, fx_master::PassiveModel::Massive}) {
        e.model = model;
        e.bands[1].gain_db = 6.0f;
        e.bands[2].gain_db = -5.0f;
        const gui::Rect r{{0, 0}, {600, 120}};
        const auto pts = fxui::passive_curve_points(e, r, 600);
        double lo = 0, hi = 0;
        for (int k = 0; k < 30; ++k) {
            const gui::Vec2 v = pts[std::size_t(k + 1) * (pts.size() - 1) / 31];
            const double hz = fxui::eq_hz(r, v.x);
            if (hz < 30 || hz > 16000) continue;
            const double measured = level_db(render(fx, [&](std::size_t i) {
                                                 return float(0.1 * std::sin(2 * PI * hz * double(i) / RATE));
                                             }, 0.5), hz) - 20 * std::log10(0.1);
            // ±18 dB span ±46 % of the height
            const double drawn = double(r.center().y - v.y) / (0.46 * r.height()) * 18.0;
            EXPECT_NEAR(drawn, measured, 0.1) << hz << " Hz, model " << int(model);
            lo = std::min(lo, measured), hi = std::max(hi, measured);
        }
        EXPECT_GT(hi - lo, 5.0) << "the curve is not flat";
    }
    // Beyond ±18 dB the curve runs along the edge of that band: two bands
    // boosting one frequency, another two cutting one.
    e.model = fx_master::PassiveModel::Massive;
    e.bands[0].hz = e.bands[1].hz = 100.0f;
    e.bands[0].gain_db = e.bands[1].gain_db = 16.0f;
    e.bands[2].hz = e.bands[3].hz = 5000.0f;
    e.bands[2].gain_db = e.bands[3].gain_db = -16.0f;
    e.bands[0].shelf = e.bands[3].shelf = false;
    ASSERT_GT(e.response_db(48000, 100), 18.0);
    ASSERT_LT(e.response_db(48000, 5000), -18.0);
    const gui::Rect r{{0, 0}, {600, 120}};
    float top = r.max.y, bottom = r.min.y;
    for (const gui::Vec2& v : fxui::passive_curve_points(e, r, 600)) top = std::min(top, v.y), bottom = std::max(bottom, v.y);
    EXPECT_NEAR(top, 60.0f - 0.46f * 120.0f, 1e-3f);
    EXPECT_NEAR(bottom, 60.0f + 0.46f * 120.0f, 1e-3f);
}

// A hosted plug-in's controls are sliders on its running instance: a drag sets
// the parameter the plug-in plays with at once, and when it ends the
// plug-in's state goes into the insert's record, so a plug-in made again
// from the record (a saved project) sounds the same.
TEST(FxPanels, PluginKnobsReachTheRunningPlugin) {
    TDL_NEED_PLUGIN(hosted::AMP);
    const au::AuParams rec = au::params_for(*found_plugin);
    std::string error;
    const auto unit = au::AuUnit::make(rec, RATE, error);
    ASSERT_TRUE(unit) << error;
    ASSERT_FALSE(unit->params().empty());
    au::register_unit(rec.uid, unit);
    Window w(hosted::effect(rec));
    ASSERT_TRUE(w.draw());
    const std::uint32_t gain = unit->params().front().id;
    const auto at = w.find([&] { return unit->param(gain); });
    ASSERT_TRUE(at) << "no slider moves the plug-in's gain";
    unit->set_param(gain, 0.0f);
    const insert::Fx before = w.fx();
    const std::size_t steps = w.steps();
    w.drag(*at, {60, 0});
    const float set = unit->param(gain);
    EXPECT_GT(set, 1.0f) << "the running plug-in's gain went up";
    EXPECT_EQ(w.steps(), steps + 1);
    const auto sine = [](std::size_t i) { return float(0.05 * std::sin(2 * PI * 1000.0 * double(i) / RATE)); };
    const double raised = level_db(render(w.fx(), sine, 0.5), 1000.0) - level_db(render(before, sine, 0.5), 1000.0);
    EXPECT_NEAR(raised, set, 0.3) << "the record made again plays the gain set";
}

// The filter typed over a plug-in's sliders leaves those whose names hold
// it, in either case: typed into its field, it narrows the grid to one
// parameter, whose slider then takes the first place.
TEST(FxPanels, PluginParametersAreFilteredByName) {
    EXPECT_TRUE(fxui::parameter_shown("Cutoff", "CUT"));
    EXPECT_TRUE(fxui::parameter_shown("Cutoff", ""));
    EXPECT_FALSE(fxui::parameter_shown("Resonance", "cut"));
    EXPECT_EQ(fxui::parameter_text(3.0f, ""), "3");
    EXPECT_EQ(fxui::parameter_text(-6.5f, "dB"), "-6.5 dB");
    TDL_NEED_PLUGIN(hosted::EQ);
    const au::AuParams rec = au::params_for(*found_plugin);
    std::string error;
    const auto unit = au::AuUnit::make(rec, RATE, error);
    ASSERT_TRUE(unit) << error;
    const auto& params = unit->params();
    ASSERT_GT(params.size(), 4u);
    // a parameter whose name no other holds
    std::size_t pick = params.size();
    for (std::size_t i = params.size(); i-- > 1 && pick == params.size();) {
        std::size_t holders = 0;
        for (const auto& q : params) holders += fxui::parameter_shown(q.name, params[i].name);
        if (holders == 1 && params[i].max - params[i].min >= 10.0f) pick = i;  // a wide range: no on/off switch
    }
    ASSERT_LT(pick, params.size());
    au::register_unit(rec.uid, unit);
    Window w(hosted::effect(rec));
    ASSERT_TRUE(w.draw());
    const std::uint32_t first = params.front().id;
    const auto slider = w.find([&] { return unit->param(first); });
    ASSERT_TRUE(slider) << "no slider moves the first parameter";
    // the field: where the pointer becomes a text caret
    std::optional<Vec2> field;
    for (float y = 60; y < 400 && !field; y += 6)
        for (float x = 12; x < 900 && !field; x += 12) {
            w.h.move({x, y});
            w.draw();
            if (w.h.out.cursor == gui::Cursor::Text) field = Vec2{x, y};
        }
    ASSERT_TRUE(field) << "no filter field";
    w.h.move(*field);
    w.draw();
    w.h.press();
    w.draw();
    w.h.release();
    w.draw();
    std::string typed = params[pick].name;
    for (char& c : typed) c = char(std::toupper(static_cast<unsigned char>(c)));
    w.h.type(typed);
    w.draw();
    w.draw();
    const float was_first = unit->param(first), was_picked = unit->param(params[pick].id);
    w.h.move(*slider);
    w.draw();
    w.h.in.wheel = {0, -1};
    w.draw();
    w.draw();
    EXPECT_EQ(unit->param(first), was_first) << "the first parameter is filtered out";
    EXPECT_NE(unit->param(params[pick].id), was_picked) << "the one left stands first";
}

// The phaser's and the flanger's screens draw the response the running
// effects have where their sweeps are centred (no sweep: depth 0),
// measured on sines within 0.1 dB.
TEST(FxPanels, SweepScreensAreTheMeasuredResponse) {
    struct Case {
        const char* kind;
        std::function<void(insert::Fx&)> setup;
        std::function<double(const insert::Fx&, double)> drawn;
    };
    const Case cases[] = {
        {"Phaser",
         [](insert::Fx& f) {
             auto& p = rec<fx_mod::PhaserParams>(f);
             p.depth = 0, p.feedback = 0.6f, p.stages = 8, p.centre_hz = 900, p.mix = 0.5f;
         },
         [](const insert::Fx& f, double hz) { return fxui::phaser_db(*f.get<fx_mod::PhaserParams>(), RATE, hz); }},
        {"Phaser",
         [](insert::Fx& f) {
             auto& p = rec<fx_mod::PhaserParams>(f);
             p.depth = 0, p.feedback = -0.5f, p.stages = 3, p.centre_hz = 300, p.mix = 0.8f;
         },
         [](const insert::Fx& f, double hz) { return fxui::phaser_db(*f.get<fx_mod::PhaserParams>(), RATE, hz); }},
        {"Flanger",
         [](insert::Fx& f) {
             auto& p = rec<fx_mod::FlangerParams>(f);
             p.depth = 0, p.feedback = 0.55f, p.manual_ms = 1.3f;
         },
         [](const insert::Fx& f, double hz) { return fxui::flanger_db(*f.get<fx_mod::FlangerParams>(), RATE, hz); }},
        {"Flanger",
         [](insert::Fx& f) {
             auto& p = rec<fx_mod::FlangerParams>(f);
             p.depth = 0, p.feedback = -0.7f, p.through_zero = true;
         },
         [](const insert::Fx& f, double hz) { return fxui::flanger_db(*f.get<fx_mod::FlangerParams>(), RATE, hz); }},
    };
    for (const Case& c : cases) {
        insert::Fx fx = *insert::Fx::of_kind(c.kind);
        c.setup(fx);
        double lo = 0, hi = -100;
        for (int k = 0; k < 12; ++k) {
            const double hz = 60.0 * std::pow(2.0, k * 0.6);
            const double measured = level_db(render(fx, [&](std::size_t i) {
                                                 return float(0.02 * std::sin(2 * PI * hz * double(i) / RATE));
                                             }, 0.5), hz) - 20 * std::log10(0.02);
            EXPECT_NEAR(c.drawn(fx, hz), measured, 0.1) << c.kind << " at " << hz << " Hz";
            lo = std::min(lo, measured), hi = std::max(hi, measured);
        }
        EXPECT_GT(hi - lo, 2.5) << c.kind << ": notches or peaks among the probes";
    }
}

// The resonance suppressor's spectrum screen puts what its running insert
// analyses where it is heard: a 1 kHz sine peaks at the point drawn at 1 kHz.
TEST(FxPanels, SuppressorSpectrumPeaksAtThePitchPlayed) {
    const std::uint64_t id = 515;
    for (double hz : {250.0, 1000.0, 4000.0}) {
        insert::Fx fx = *insert::Fx::of_kind("Plushen");
        render(fx, [&](std::size_t i) { return float(0.3 * std::sin(2 * PI * hz * double(i) / RATE)); }, 0.5, id);
        const auto view = plushen::view(id);
        ASSERT_TRUE(view) << hz;
        ASSERT_GT(view->points, 0u);
        std::size_t peak = 0;
        for (std::size_t i = 0; i < std::min<std::size_t>(view->points, plushen::POINTS); ++i)
            if (view->spectrum_db[i] > view->spectrum_db[peak]) peak = i;
        EXPECT_NEAR(std::log2(fxui::analysis_hz(peak) / hz), 0.0, 3.0 / 48.0) << hz;  // within three points
    }
}

// The echo's screen draws the repeats where they are heard: a click comes
// back at each drawn time, each repeat quieter than the last by the step
// the drawn levels take (free time, and a note value at the tempo).
// The convolution reverb's source is a menu under the header's button, which
// names the source and "…": "Built in" and its rooms, the recent files under
// "Recent" (only when there are any, named without their extension, their
// path on hover) and "Load IR file…", which asks for a file for this insert.
// The file chosen becomes the source in one undo step and heads the recent
// list unless it is there already, where it keeps its place (twelve at most,
// no repeats); a row of the menu picks its source in one undo step and closes it.
TEST(FxPanels, SpaceTakesAnImpulseFileAndOffersTheRecentOnes) {
    Window w(*insert::Fx::of_kind("Space"));
    w.draw();
    const auto draw = [&](gui::Ui& ui) { fxui::show_insert(w.a, ui, w.id); };
    const std::optional<Vec2> button = harness::find_hover(w.h, "The room or file the reverb plays", draw, {{0, 0}, {1400, 160}});
    ASSERT_TRUE(button) << "no source button in the header";
    // the menu's rows, opened afresh from the button
    const auto open = [&] {
        if (!w.h.ctx.any_popup()) w.h.click(*button, draw);
        EXPECT_TRUE(w.h.ctx.any_popup()) << "the button opens the source menu";
        std::vector<gui::Rect> rows = harness::popup_rows(w.h, [&] { w.h.frame(draw); });
        return rows;
    };
    const auto tip = [&](const gui::Rect& r) {
        w.h.move(r.center());
        w.h.frame(draw);
        w.h.in.time += 2.0;
        w.h.frame(draw);
        return w.h.out.tooltip;
    };
    // no recent files: the eleven rooms and "Load IR file…"
    std::vector<gui::Rect> rows = open();
    ASSERT_EQ(rows.size(), 12u) << "no Recent part without recent files";
    w.a.impulse_insert = 0;
    w.h.click(rows.back().center(), draw);
    EXPECT_FALSE(w.h.ctx.any_popup()) << "Load IR file… closes the menu";
    EXPECT_EQ(w.a.impulse_insert, w.id) << "Load IR file… asks for a file for this insert";
    const std::size_t steps = w.steps();
    for (int i = 0; i < 14; ++i) ASSERT_TRUE(w.a.use_impulse_file(w.id, "/irs/room" + std::to_string(i) + ".wav"));
    ASSERT_TRUE(w.a.use_impulse_file(w.id, "/irs/room3.wav"));
    EXPECT_EQ(w.steps(), steps + 15);
    ASSERT_EQ(w.a.recent_impulses.size(), 12u);
    EXPECT_EQ(w.a.recent_impulses[0], "/irs/room13.wav");
    EXPECT_EQ(w.a.recent_impulses[1], "/irs/room12.wav");
    EXPECT_EQ(w.a.recent_impulses[10], "/irs/room3.wav") << "a file already in the list keeps its place";
    EXPECT_EQ(w.a.recent_impulses[11], "/irs/room2.wav");
    EXPECT_EQ(std::count(w.a.recent_impulses.begin(), w.a.recent_impulses.end(), "/irs/room3.wav"), 1);
    const space::Space& s = rec<space::Space>(w.fx());
    ASSERT_TRUE(s.ir.path());
    EXPECT_EQ(*s.ir.path(), "/irs/room3.wav");
    // the rooms, the twelve recent files in their order, then "Load IR file…"
    ASSERT_TRUE(w.a.use_impulse_file(w.id, "/irs/room13.wav"));
    rows = open();
    ASSERT_EQ(rows.size(), 11u + 12u + 1u);
    EXPECT_EQ(tip(rows[11]), "/irs/room13.wav") << "a recent file shows its path";
    EXPECT_EQ(tip(rows[22]), "/irs/room2.wav");
    using B = space::Builtin;
    static constexpr std::array<B, 11> ROOMS{B::Ambience, B::Studio, B::Room,      B::Chamber, B::VocalPlate, B::Plate,
                                             B::Hall,     B::LargeHall, B::Cathedral, B::Gated, B::Spring};
    const space::IrSource now = rec<space::Space>(w.fx()).ir;
    std::vector<space::IrSource> reached;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        rows = open();
        const std::size_t before = w.steps();
        w.h.click(rows[i].center(), draw);
        EXPECT_FALSE(w.h.ctx.any_popup()) << "a pick closes the menu";
        const space::IrSource got = rec<space::Space>(w.fx()).ir;
        const space::IrSource want = i < 11 ? space::IrSource::builtin(ROOMS[i])
                                            : space::IrSource::file(w.a.recent_impulses[i - 11]);
        EXPECT_TRUE(got == want) << "row " << i;
        if (!(got == now)) EXPECT_EQ(w.steps(), before + 1) << "one undo step, row " << i;
        reached.push_back(got);
        while (w.steps() > before) w.a.session.undo();
        EXPECT_TRUE(rec<space::Space>(w.fx()).ir == now);
    }
    EXPECT_EQ(reached.size(), rows.size() - 1);
    // by keys: the menu opens on the current source; the row after the newest file is the next recent one
    rows = open();
    const std::size_t before = w.steps();
    w.h.key(gui::Key::Down);
    w.h.frame(draw);
    w.h.key(gui::Key::Enter);
    w.h.frame(draw);
    EXPECT_FALSE(w.h.ctx.any_popup());
    EXPECT_TRUE(rec<space::Space>(w.fx()).ir == space::IrSource::file("/irs/room12.wav"));
    EXPECT_EQ(w.steps(), before + 1);
    EXPECT_FALSE(w.a.use_impulse_file(w.id + 999, "/irs/x.wav")) << "no such reverb";
    EXPECT_FALSE(w.a.status.empty());
}

// The faces in `area` that open a list: each list closed with Escape, which
// leaves the effect as it was; any other change is undone.
template <class Draw>
std::vector<Vec2> list_faces(Window& w, const Draw& draw, gui::Rect area) {
    std::vector<Vec2> faces;
    const auto start = w.fx();
    const std::size_t steps = w.steps();
    for (const Vec2 p : harness::control_points(w.h, draw, area, false)) {
        w.h.click(p, draw);
        if (!w.h.ctx.any_popup()) {
            while (w.steps() > steps) w.a.session.undo();
            continue;
        }
        faces.push_back(p);
        w.h.key(gui::Key::Escape);
        w.h.frame(draw);
        EXPECT_FALSE(w.h.ctx.any_popup()) << "Escape closes the list";
        EXPECT_EQ(w.fx(), start) << "and changes nothing";
    }
    return faces;
}

// The guitar multi-effect's cabinet row asks for a file for its own insert
// through the same chooser: the file chosen becomes its cabinet ("Your IR")
// in one undo step and heads the recent list.
// Pitch correction's key and scale are drop-downs, the key's left of the
// scale's: the key's lists the twelve note names, the scale's the fourteen
// scales in table order, twelve rows shown and the rest scrolled to. A
// click on a row picks it in one undo step, Down and Enter the next one,
// End and Enter the last; Escape closes the list and changes nothing.
TEST(FxPanels, TuneKeyAndScaleArePickedFromDropDowns) {
    Window w(*insert::Fx::of_kind("Tune"));
    w.draw();
    const auto draw = [&](gui::Ui& ui) { fxui::show_insert(w.a, ui, w.id); };
    const auto tune = [&]() -> fx_pitch::TuneParams& { return rec<fx_pitch::TuneParams>(w.fx()); };
    std::vector<Vec2> faces = list_faces(w, draw, {{12, 60}, {700, 300}});
    ASSERT_EQ(faces.size(), 2u) << "a drop-down of the keys and one of the scales";
    std::sort(faces.begin(), faces.end(), [](Vec2 l, Vec2 r) { return l.x < r.x; });
    struct Case {
        const char* what;
        Vec2 face;
        std::size_t count;
        std::function<std::size_t()> value;
    };
    const Case cases[] = {
        {"key", faces[0], 12, [&] { return std::size_t(tune().key % 12); }},
        {"scale", faces[1], fx_pitch::scale_count, [&] { return std::size_t(tune().scale); }},
    };
    for (const Case& c : cases) {
        // by click: every row shown another value, each in one undo step
        const std::size_t was = c.value();
        ASSERT_EQ(was, 0u) << c.what;
        // (the scale list shows all fourteen names)
        for (std::size_t i = 0; i < c.count; ++i) {
            w.h.click(c.face, draw);
            ASSERT_TRUE(w.h.ctx.any_popup()) << c.what;
            const auto rows = harness::popup_rows(w.h, [&] { w.h.frame(draw); });
            ASSERT_EQ(rows.size(), c.count) << c.what;
            const std::size_t before = w.steps();
            w.h.click(rows[i].center(), draw);
            EXPECT_FALSE(w.h.ctx.any_popup()) << c.what << ": a pick closes the list";
            EXPECT_EQ(c.value(), i) << c.what << " row " << i;
            EXPECT_EQ(w.steps(), before + (i == was ? 0 : 1)) << c.what << " row " << i << ": one undo step";
            while (w.steps() > before) w.a.session.undo();
            EXPECT_EQ(c.value(), was) << c.what << ": undo puts it back";
        }
        // by keys
        for (const auto& [k, want] : {std::pair{gui::Key::Down, was + 1}, std::pair{gui::Key::End, c.count - 1}}) {
            w.h.click(c.face, draw);
            ASSERT_TRUE(w.h.ctx.any_popup()) << c.what;
            const std::size_t before = w.steps();
            w.h.key(k);
            w.h.frame(draw);
            w.h.key(gui::Key::Enter);
            w.h.frame(draw);
            EXPECT_FALSE(w.h.ctx.any_popup()) << c.what;
            EXPECT_EQ(c.value(), want) << c.what;
            EXPECT_EQ(w.steps(), before + 1) << c.what;
            w.a.session.undo();
        }
    }
}

// The editors' one-of-a-list values are drop-downs, each the only one of
// its editor: the amp's cabinet, the tuner's tuning, and the division of a
// synced phaser, flanger and chorus (fifteen, twelve rows shown and the rest
// scrolled to). A click on a row picks it in one undo step, Home and Enter
// the first, End and Enter the last; Escape closes the list and changes
// nothing.
TEST(FxPanels, ListValuesArePickedFromDropDowns) {
    struct Case {
        const char* kind;
        std::function<void(insert::Fx&)> set_up;
        std::function<std::size_t(insert::Fx&)> value;
        std::size_t count;
    };
    const Case cases[] = {
        {"Amp", [](insert::Fx&) {}, [](insert::Fx& f) { return std::size_t(rec<fx_amp::AmpParams>(f).cab); }, fx_amp::cab_labels.size()},
        {"Tuner", [](insert::Fx&) {}, [](insert::Fx& f) { return std::size_t(rec<tuner::TunerParams>(f).tuning); }, tuner::tuning_count},
        {"Phaser", [](insert::Fx& f) { rec<fx_mod::PhaserParams>(f).sync = true; },
         [](insert::Fx& f) { return std::size_t(rec<fx_mod::PhaserParams>(f).division); }, fx_mod::division_count},
        {"Flanger", [](insert::Fx& f) { rec<fx_mod::FlangerParams>(f).sync = true; },
         [](insert::Fx& f) { return std::size_t(rec<fx_mod::FlangerParams>(f).division); }, fx_mod::division_count},
        {"Chorus", [](insert::Fx& f) { rec<fx_mod::ChorusParams>(f).sync = true; },
         [](insert::Fx& f) { return std::size_t(rec<fx_mod::ChorusParams>(f).division); }, fx_mod::division_count},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        insert::Fx fx = *insert::Fx::of_kind(c.kind);
        c.set_up(fx);
        Window w(fx);
        w.draw();
        const auto draw = [&](gui::Ui& ui) { fxui::show_insert(w.a, ui, w.id); };
        const auto value = [&] { return c.value(w.fx()); };
        const std::vector<Vec2> faces = list_faces(w, draw, {{12, 40}, {1000, 400}});
        ASSERT_EQ(faces.size(), 1u) << "one drop-down";
        const std::size_t was = value();
        ASSERT_GT(was, 0u);
        ASSERT_LT(was, c.count - 1);
        const std::size_t shown = std::min<std::size_t>(c.count, 12);
        for (std::size_t i = 0; i < shown; ++i) {
            w.h.click(faces[0], draw);
            ASSERT_TRUE(w.h.ctx.any_popup());
            if (c.count > shown) {  // the list opens at the value chosen: Home shows the first rows
                w.h.key(gui::Key::Home);
                w.h.frame(draw);
            }
            const auto rows = harness::popup_rows(w.h, [&] { w.h.frame(draw); });
            ASSERT_EQ(rows.size(), shown);
            const std::size_t before = w.steps();
            w.h.click(rows[i].center(), draw);
            EXPECT_FALSE(w.h.ctx.any_popup()) << "a pick closes the list";
            EXPECT_EQ(value(), i) << "row " << i;
            EXPECT_EQ(w.steps(), before + (i == was ? 0 : 1)) << "row " << i << ": one undo step";
            while (w.steps() > before) w.a.session.undo();
            EXPECT_EQ(value(), was) << "undo puts it back";
        }
        for (const auto& [k, want] : {std::pair{gui::Key::Home, std::size_t(0)}, std::pair{gui::Key::End, c.count - 1}}) {
            w.h.click(faces[0], draw);
            ASSERT_TRUE(w.h.ctx.any_popup());
            const std::size_t before = w.steps();
            w.h.key(k);
            w.h.frame(draw);
            w.h.key(gui::Key::Enter);
            w.h.frame(draw);
            EXPECT_FALSE(w.h.ctx.any_popup());
            EXPECT_EQ(value(), want);
            EXPECT_EQ(w.steps(), before + 1);
            w.a.session.undo();
        }
    }
}

TEST(FxPanels, GlimmerloomTakesACabinetFile) {
    insert::Fx fx = *insert::Fx::of_kind("Glimmerloom");
    rec<glimmerloom::GlimmerloomParams>(fx).cab = 4;
    Window w(fx);
    w.h.in.screen = {1400, 1000};  // the whole editor in view
    const auto show = [&](gui::Ui& ui) { fxui::show_insert(w.a, ui, w.id); };
    w.draw();
    // the Amp & Cab tab of the 1280-point editor, then the row's button under the cabinet's knobs
    const float tw = (1236.0f - 60) / 11, row_y = 846;
    w.h.click({22 + 3 * (tw + 6) + tw / 2, 300}, show);
    w.a.impulse_insert = 0;
    w.h.click({44, row_y}, show);
    w.h.click({44, row_y + 12 + 4 + 6 + 11}, show);  // the menu's only line: no file was used yet
    ASSERT_EQ(w.a.impulse_insert, w.id) << "Load IR file\u2026 asks for a file for this insert";
    const std::size_t steps = w.steps();
    rec<glimmerloom::GlimmerloomParams>(w.fx()).cab = 1;
    ASSERT_TRUE(w.a.use_impulse_file(w.id, "/irs/cab 57.wav"));
    EXPECT_EQ(w.steps(), steps + 1);
    const auto& g = rec<glimmerloom::GlimmerloomParams>(w.fx());
    ASSERT_TRUE(g.ir_file);
    EXPECT_EQ(*g.ir_file, "/irs/cab 57.wav");
    EXPECT_EQ(g.cab, 4.0f) << "the cabinet is the file";
    ASSERT_FALSE(w.a.recent_impulses.empty());
    EXPECT_EQ(w.a.recent_impulses.front(), "/irs/cab 57.wav");
}

// The impulse-response row's menu drops down on the popup layer: Escape and
// a press outside close it and change nothing; a recent file chosen by a
// click, or by Down and Enter, becomes the insert's file with the cabinet
// on "Your IR", one undo step each.
TEST(FxPanels, GlimmerloomImpulseMenuPicksARecentFileInOneUndoStep) {
    insert::Fx fx = *insert::Fx::of_kind("Glimmerloom");
    rec<glimmerloom::GlimmerloomParams>(fx).cab = 4;  // the row shows with "Your IR"
    Window w(fx);
    w.h.in.screen = {1400, 1000};
    w.a.recent_impulses = {"/irs/Room A.wav", "/irs/Shed.flac"};
    const auto show = [&](gui::Ui& ui) { fxui::show_insert(w.a, ui, w.id); };
    const auto g = [&]() -> const glimmerloom::GlimmerloomParams& { return rec<glimmerloom::GlimmerloomParams>(w.fx()); };
    w.draw();
    const float tw = (1236.0f - 60) / 11, row_y = 846;
    w.h.click({22 + 3 * (tw + 6) + tw / 2, 300}, show);  // the Amp & Cab tab
    const auto open = [&] {
        w.h.click({44, row_y}, show);
        return harness::popup_rows(w.h, [&] { w.h.frame(show); });
    };
    const std::size_t start = w.steps();
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "a press outside");
        ASSERT_EQ(open().size(), 3u) << "the two recent files and Load IR file\u2026";
        if (escape) {
            w.h.key(gui::Key::Escape);
            w.h.frame(show);
        } else {
            w.h.click({1300, 980}, show);
        }
        EXPECT_FALSE(w.h.ctx.any_popup());
        EXPECT_TRUE(harness::popup_rows(w.h, [&] { w.h.frame(show); }).empty());
    }
    EXPECT_FALSE(g().ir_file);
    EXPECT_EQ(w.steps(), start);

    const auto rows = open();
    ASSERT_EQ(rows.size(), 3u);
    w.h.click(rows[1].center(), show);
    EXPECT_FALSE(w.h.ctx.any_popup());
    ASSERT_TRUE(g().ir_file);
    EXPECT_EQ(*g().ir_file, "/irs/Shed.flac");
    EXPECT_EQ(g().cab, 4.0f) << "the cabinet is the file";
    EXPECT_EQ(w.steps(), start + 1);

    ASSERT_EQ(open().size(), 3u);
    w.h.key(gui::Key::Down);
    w.h.key(gui::Key::Enter);
    w.h.frame(show);
    EXPECT_FALSE(w.h.ctx.any_popup());
    EXPECT_EQ(*g().ir_file, "/irs/Room A.wav");
    EXPECT_EQ(w.steps(), start + 2);
    w.a.session.undo();
    EXPECT_EQ(*g().ir_file, "/irs/Shed.flac") << "one undo takes back one pick";
}

// What can key a compressor: every track but its own, and each pad of a
// drum track by name; the chooser in its window picks one as one undo step.
TEST(FxPanels, CompressorKeysAreTheOtherTracksAndTheirPads) {
    Window w(*insert::Fx::of_kind("Comp"));
    const std::uint64_t drums = setup::project(w.a).add_instrument_track(app::default_instrument(*app::instrument_kind("Briskbeat")));
    setup::project(w.a).track(drums)->name = "Beat";
    const std::uint64_t other = setup::project(w.a).add_track();
    setup::commit(w.a);  // the tracks stay when the scan below undoes what it hit
    const auto keys = fxui::key_sources(w.a.project, w.track);
    ASSERT_GE(keys.size(), 3u);
    for (const auto& k : keys) EXPECT_NE(k.node, w.track) << "not its own track";
    EXPECT_EQ(keys[0].node, drums);
    EXPECT_FALSE(keys[0].pad);
    ASSERT_TRUE(keys[1].pad);
    EXPECT_EQ(*keys[1].pad, 0);
    EXPECT_EQ(keys[1].name.rfind("Beat \u00B7 ", 0), 0u) << keys[1].name;
    EXPECT_EQ(keys.back().node, other);
    EXPECT_EQ(fxui::key_sources(w.a.project, std::nullopt).size(), keys.size() + 1) << "a bus's lists every track";
    // the key's drop-down, wherever it is: its row after the own signal is
    // the first other track, which keys it in one undo step
    w.draw();
    bool keyed = false;
    const auto draw = [&](gui::Ui& ui) { fxui::show_insert(w.a, ui, w.id); };
    for (const Vec2 p : harness::control_points(w.h, draw, {{300, 300}, {700, 700}}, false)) {
        const std::size_t steps = w.steps();
        w.h.click(p, draw);
        if (w.h.ctx.any_popup()) {
            const auto rows = harness::popup_rows(w.h, [&] { w.h.frame(draw); });
            ASSERT_EQ(rows.size(), std::min<std::size_t>(keys.size() + 1, 12)) << "its own signal and the sources, twelve rows shown";
            w.h.click(rows[1].center(), draw);
            keyed = rec<comp::Comp>(w.fx()).sidechain.has_value();
            EXPECT_EQ(w.steps(), steps + 1);
            break;
        }
        while (w.steps() > steps) w.a.session.undo();
    }
    ASSERT_TRUE(keyed);
    EXPECT_EQ(*rec<comp::Comp>(w.fx()).sidechain, drums);
    EXPECT_FALSE(rec<comp::Comp>(w.fx()).sc_pad);
}

TEST(FxPanels, EchoScreenShowsTheRepeatsHeard) {
    struct Case {
        bool sync;
        float time_ms;
        echo::Note note;
        float feedback;
    };
    const Case cases[] = {{false, 90.0f, echo::Note::Quarter, 0.5f}, {true, 0.0f, echo::Note::Sixteenth, 0.7f}};
    for (const Case& c : cases) {
        insert::Fx fx = *insert::Fx::of_kind("Echo");
        auto& e = rec<echo::Echo>(fx);
        e.mode = echo::EchoMode::Digital;
        e.sync = c.sync, e.time_ms = c.time_ms, e.note = c.note, e.feel = echo::Feel::Straight;
        e.feedback = c.feedback, e.mix = 1.0f, e.width = 1.0f, e.ping_pong = false;
        e.low_cut_hz = 10.0f, e.high_cut_hz = 20000.0f, e.drive = 0, e.diffusion = 0, e.mod_depth = 0, e.duck = 0;
        e.offset_ms = 0;
        const auto out = render(fx, [](std::size_t i) { return i == 0 ? 0.5f : 0.0f; }, 0.8);
        const auto taps = fxui::echo_taps(e, 120.0, 0.75);
        ASSERT_GE(taps.size(), 3u);
        std::vector<double> energy;
        for (const auto& tap : taps) {
            const auto at = std::size_t(tap.t * RATE), span = std::size_t(0.004 * RATE);
            std::size_t loudest = at - span;
            double sum = 0;
            for (std::size_t i = at - span; i < std::min(out.size(), at + span); ++i) {
                sum += double(out[i]) * out[i];
                if (std::abs(out[i]) > std::abs(out[loudest])) loudest = i;
            }
            EXPECT_NEAR(double(loudest) / RATE, tap.t, 0.0015) << "repeat at " << tap.t << " s";
            energy.push_back(sum);
        }
        for (std::size_t i = 1; i < 3; ++i)
            EXPECT_NEAR(10 * std::log10(energy[i] / energy[i - 1]), 20 * std::log10(taps[i].level / taps[i - 1].level), 1.0)
                << "step after repeat " << i;
    }
    echo::Echo sixteenth;
    sixteenth.sync = true, sixteenth.note = echo::Note::Sixteenth, sixteenth.feel = echo::Feel::Dotted;
    EXPECT_DOUBLE_EQ(fxui::echo_seconds(sixteenth, 100.0), 0.6 * 0.25 * 1.5);
}

// The Doriv's front panel: its Gain knob, found by its hover text and
// dragged up, raises the running leveller's output by what the knob's text
// says, in one undo step; and its meter shows the reduction heard.
TEST(FxPanels, DorivPanelDrivesTheRunningLeveller) {
    insert::Fx fx = *insert::Fx::of_kind("Opto");
    rec<opto::OptoParams>(fx).peak = 0;  // no levelling: the output stage alone
    Window w(fx);
    ASSERT_TRUE(w.draw());
    const auto at = harness::find_hover(w.h, "Gain:", [&](gui::Ui& ui) { fxui::show_insert(w.a, ui, w.id); },
                                        {{500, 40}, {900, 400}}, {10, 10});
    ASSERT_TRUE(at) << "no Gain knob on the panel";
    const insert::Fx before = w.fx();
    const std::size_t steps = w.steps();
    w.drag(*at, {0, -40});
    const float was = rec<opto::OptoParams>(const_cast<insert::Fx&>(before)).gain, now = rec<opto::OptoParams>(w.fx()).gain;
    EXPECT_GT(now, was + 1.0f) << "dragged up, the gain rises";
    EXPECT_EQ(w.steps(), steps + 1) << "one undo step";
    opto::OptoParams o;
    fxui::doriv::Host host(o);
    auto db_of = [&](float knob) { return std::stod(host.text("gain", int(std::lround(knob * 10)))); };
    const auto quiet = [](std::size_t i) { return float(0.01 * std::sin(2 * PI * 1000.0 * double(i) / RATE)); };
    const double raised = level_db(render(w.fx(), quiet, 0.5), 1000.0) - level_db(render(before, quiet, 0.5), 1000.0);
    EXPECT_NEAR(raised, db_of(now) - db_of(was), 0.2) << "the output rises by what the knob reads";
    w.a.session.undo();
    EXPECT_EQ(w.fx(), before);

    // a loud sine levelled hard: the panel's meter reads the running insert's reduction,
    // which is the drop in level heard
    rec<opto::OptoParams>(w.fx()).peak = 80;
    const auto loud = [](std::size_t i) { return float(0.7 * std::sin(2 * PI * 440.0 * double(i) / RATE)); };
    const auto out = render(w.fx(), loud, 0.6, w.id);
    w.draw();
    const float gr = insert::insert_gr(w.id);
    EXPECT_LT(gr, -3.0f) << "it levels";
    EXPECT_FLOAT_EQ(hw_layouts::DORIV_GR, gr) << "the meter reads the insert's reduction";
    const double drop = level_db(out, 440.0) - 20 * std::log10(0.7);
    opto::OptoParams unity;
    EXPECT_NEAR(drop - db_of(unity.gain), gr, 0.5) << "the reduction shown is the reduction heard";

}

// The Doriv's panel controls map onto the record as the panel prints them.
TEST(FxPanels, DorivControls) {
    opto::OptoParams o;
    fxui::doriv::Host host{o};
    host.set("trim", 250);
    EXPECT_FLOAT_EQ(o.trim_db, 18.0f);
    host.set("trim", -250);
    EXPECT_FLOAT_EQ(o.trim_db, -18.0f);
    host.set("mix", -5);
    EXPECT_FLOAT_EQ(o.mix, 0.0f);
    host.set("analog", 7);
    EXPECT_EQ(o.analog, opto::Analog::Hum60);
    host.set("peak", 725);
    EXPECT_FLOAT_EQ(o.peak, 72.5f);
    EXPECT_EQ(host.param("peak")->value, 725);
    EXPECT_EQ(host.param("gain")->base, 271);
    EXPECT_TRUE(host.param("trim")->centred);
    EXPECT_FALSE(host.param("volume"));
    struct Case {
        const char* id;
        int v;
        const char* text;
    };
    const Case cases[] = {{"analog", -1, "Off"},   {"analog", 1, "50 Hz"},   {"gain", 1000, "+38.8 dB"},
                          {"gain", 0, "-50.7 dB"}, {"gain", 271, "+0.0 dB"}, {"trim", -35, "-3.5 dB"},
                          {"mix", 40, "40%"},      {"limit", 1, "Limit"},    {"limit", 0, "Compress"},
                          {"peak", 555, "55.5"},   {"hf", 12, "12"},         {"volume", 3, ""}};
    for (const Case& c : cases) EXPECT_EQ(host.text(c.id, c.v), c.text) << c.id << " " << c.v;
    EXPECT_EQ(host.name("peak"), "Peak Reduction");
    EXPECT_EQ(fxui::doriv::title("Factory/Warm Vocal"), "WARM VOCAL");
    EXPECT_EQ(fxui::doriv::title(""), "DORIV");
    EXPECT_EQ(fxui::doriv::title("Mine/"), "");
    EXPECT_EQ(fxui::doriv::readout(-0.04f), "GR  0.0 dB");
    EXPECT_EQ(fxui::doriv::readout(-3.3f), "GR -3.3 dB");
}

}  // namespace fxpanels_test

