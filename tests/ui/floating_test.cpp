// Floating editor windows: their identities and texts, the list the
// application keeps (opened once, closed with their subject, kept when an
// insert moves), the sizes and zooms editors open at, and the windows
// drawn headless: sized to their editor, moved by the title bar, closed by
// the close box, zoomed from the corner, covering what lies beneath; and
// every insert of the demo song in the dock and in a window with its presets.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "../au/au_support.hpp"
#include "../gui/harness.hpp"
#include "app/demo.hpp"
#include "au/au.hpp"
#include "edit/session.hpp"
#include "instruments/common/fx_presets.hpp"
#include "instruments/hosted/machines.hpp"
#include "instruments/padmora/params.hpp"
#include "null_app.hpp"
#include "tone_files.hpp"
#include "ui/browser_view.hpp"
#include "ui/fx/editors.hpp"
#include "ui/fx/host.hpp"
#include "ui/inspector.hpp"
#include "ui/mixer/compare.hpp"
#include "ui/instruments/panel.hpp"
#include "ui/instruments/sample_views.hpp"
#include "ui/instruments/ringmoss/ringmoss.hpp"
#include "ui/instruments/skyrell/skyrell.hpp"
#include "ui/prefs/floating.hpp"
#include "ui/prefs/prefs.hpp"
#include "support/env_var.hpp"
#include "support/project_setup.hpp"

namespace floating_test {

using prefs::FloatWin;

struct Rig {
    nullapp::Scope scope{"floating"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(scope.quiet());
    std::uint64_t audio = 0, synth = 0;
    Rig() {
        a->settings.plugin_windows = app::PluginWindows::Floating;
        audio = setup::project(*a).add_track();
        a->add_instrument_track(app::default_instrument(*app::instrument_kind("Ferrovox")));
        synth = *a->selected_track;
    }
    std::uint64_t add_fx(const model::Node& n, const char* name) {
        a->add_insert(n, *insert::Fx::by_name(name));
        const model::Channel* ch = a->project.channel(n);
        return ch->inserts.back().id;
    }
};

TEST(FloatingWindows, IdentitiesAndTheirTexts) {
    EXPECT_EQ(FloatWin::inst(12).text(), "Inst(12)");
    EXPECT_EQ(FloatWin::insert(model::NodeTrack{3}, 41).text(), "Insert(Track(3), 41)");
    EXPECT_EQ(FloatWin::insert(model::NodeBus{7}, 9).text(), "Insert(Bus(7), 9)");
    EXPECT_EQ(FloatWin::insert(model::NodeMaster{}, 5).text(), "Insert(Master, 5)");
    EXPECT_EQ(FloatWin::insert(model::NodeTrack{3}, 41), FloatWin::insert(model::NodeTrack{3}, 41));
    EXPECT_NE(FloatWin::insert(model::NodeTrack{3}, 41), FloatWin::insert(model::NodeBus{3}, 41));
    EXPECT_NE(FloatWin::inst(41), FloatWin::insert(model::NodeTrack{3}, 41));
}

TEST(FloatingWindows, SizesAndZoomsAreRemembered) {
    app::Settings s;
    prefs::remember_zoom(s, "Echo", 1.23456f);
    EXPECT_FLOAT_EQ(s.editor_zoom.at(0).second, 1.235f);
    for (float bad : {0.0f, -1.0f, NAN, INFINITY}) prefs::remember_zoom(s, "Echo", bad);
    prefs::remember_zoom(s, "", 2.0f);
    ASSERT_EQ(s.editor_zoom.size(), 1u);
    EXPECT_FLOAT_EQ(s.editor_zoom[0].second, 1.235f);
    prefs::remember_zoom(s, "Echo", 2.0f);
    prefs::remember_zoom(s, "Chorus", 0.3f);
    EXPECT_EQ(s.editor_zoom.size(), 2u);
    EXPECT_FLOAT_EQ(prefs::remembered_zoom(s, "Echo"), 2.0f);
    EXPECT_FLOAT_EQ(prefs::remembered_zoom(s, "Chorus"), 1.0f) << "below 0.4 is not honoured";
    prefs::remember_zoom(s, "Chorus", 0.4f);
    EXPECT_FLOAT_EQ(prefs::remembered_zoom(s, "Chorus"), 0.4f);
    EXPECT_FLOAT_EQ(prefs::remembered_zoom(s, "Reverb"), 1.0f);

    EXPECT_EQ(prefs::editor_size("Skyrell").value_or(prefs::Size{}), (prefs::Size{800, 460}));
    EXPECT_EQ(prefs::editor_size("Ringmoss").value_or(prefs::Size{}), (prefs::Size{900, 650}));
    EXPECT_FALSE(prefs::editor_size("Never shown"));
    prefs::record_size("Skyrell", {812, 470});
    EXPECT_EQ(prefs::editor_size("Skyrell").value_or(prefs::Size{}), (prefs::Size{812, 470}));
    prefs::record_size("Skyrell", {800, 460});  // the sizes learned are the process's: leave them as found
    EXPECT_FLOAT_EQ(prefs::base_factor("Skyrell"), 1.25f);
    EXPECT_FLOAT_EQ(prefs::base_factor("Echo"), 1.0f);
}

TEST(FloatingWindows, TheListFollowsTracksAndInserts) {
    Rig r;
    harness::Harness h;
    // showing an editor twice leaves one window and brings it forward
    r.a->float_wins.clear();
    r.a->show_instrument(r.synth);
    r.a->show_instrument(r.synth);
    ASSERT_EQ(r.a->float_wins, std::vector<FloatWin>{FloatWin::inst(r.synth)});
    EXPECT_EQ(r.a->float_focus, FloatWin::inst(r.synth));
    EXPECT_NE(r.a->editor_page, 2) << "a floating editor leaves the dock alone";
    const std::uint64_t on_audio = r.add_fx(model::NodeTrack{r.audio}, "compressor");
    const std::uint64_t second = r.add_fx(model::NodeTrack{r.audio}, "echo");
    const std::uint64_t on_master = r.add_fx(model::NodeMaster{}, "echo");
    EXPECT_EQ(r.a->float_wins.size(), 4u);
    // a moved insert keeps its window
    auto& ins = setup::project(*r.a).channel_mut(model::NodeTrack{r.audio})->inserts;
    std::swap(ins[0], ins[1]);
    ui::prefs::prune(*r.a, h.ctx);
    EXPECT_EQ(r.a->float_wins.size(), 4u);
    // a deleted insert closes its window only
    ins.erase(ins.begin());  // the echo, now first
    ui::prefs::prune(*r.a, h.ctx);
    EXPECT_EQ(r.a->float_wins,
              (std::vector<FloatWin>{FloatWin::inst(r.synth), FloatWin::insert(model::NodeTrack{r.audio}, on_audio),
                                     FloatWin::insert(model::NodeMaster{}, on_master)}));
    (void)second;
    // a blind compare hides its marked inserts' windows
    const std::uint64_t marked = r.add_fx(model::NodeTrack{r.audio}, "echo");
    const std::uint64_t unmarked = r.add_fx(model::NodeTrack{r.audio}, "echo");
    mixer::compares(h.ctx)[mixer::compare_key(model::NodeTrack{r.audio})] = mixer::Compare{};
    mixer::compare_mark(*r.a, h.ctx, model::NodeTrack{r.audio}, on_audio, 1);
    mixer::compare_mark(*r.a, h.ctx, model::NodeTrack{r.audio}, marked, 1);
    mixer::compare_blind(*r.a, h.ctx, model::NodeTrack{r.audio}, true, 1);
    ui::prefs::prune(*r.a, h.ctx);
    EXPECT_EQ(r.a->float_wins, (std::vector<FloatWin>{FloatWin::inst(r.synth), FloatWin::insert(model::NodeMaster{}, on_master),
                                                      FloatWin::insert(model::NodeTrack{r.audio}, unmarked)}))
        << "the compared inserts' windows close, the others stay";
    // a deleted track closes its windows; the master's stays
    setup::project(*r.a).tracks.erase(setup::project(*r.a).tracks.begin());
    setup::project(*r.a).track(r.synth)->instrument.reset();
    ui::prefs::prune(*r.a, h.ctx);
    EXPECT_EQ(r.a->float_wins, std::vector<FloatWin>{FloatWin::insert(model::NodeMaster{}, on_master)});
    EXPECT_EQ(ui::prefs::title(*r.a, r.a->float_wins[0]), "Echo  \u00B7  Master");
}

TEST(FloatingWindows, AWindowIsSizedMovedZoomedAndClosed) {
    Rig r;
    harness::Harness h;
    h.in.screen = {1480, 920};
    r.a->float_wins.clear();
    const std::uint64_t fx = r.add_fx(model::NodeMaster{}, "echo");
    const FloatWin w = FloatWin::insert(model::NodeMaster{}, fx);
    ASSERT_EQ(r.a->float_wins, std::vector<FloatWin>{w});
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    ui::prefs::Floating f;
    bool main_clicked = false;
    auto draw = [&](gui::Ui& ui) {
        // the main view: one button across the screen, under the windows
        ui.ctx().blocked = [&](gui::Vec2 p) { return ui::prefs::blocks(f, p); };
        if (ui.interact(ui.make_id("main"), ui.max_rect(), gui::Sense::Click).clicked) main_clicked = true;
        ui::prefs::floating(*r.a, ui, t, f, nullptr);
    };
    for (int i = 0; i < 4; ++i) h.frame(draw);
    ASSERT_EQ(f.windows.size(), 1u);
    const auto& g = f.windows.begin()->second;
    EXPECT_TRUE(g.sized);
    const auto natural = prefs::editor_size("Echo");
    ASSERT_TRUE(natural) << "the editor's measured size is kept for its kind";
    // the editor fills it below the bar, inside a frame of a point on either side and below
    EXPECT_EQ(g.frame.width(), std::ceil(natural->w) + 2);
    EXPECT_EQ(g.frame.height(), std::ceil(natural->h) + 1 + ui::prefs::TITLE_H + ui::prefs::BAR_H);
    // it opens there again in this run
    EXPECT_NEAR(ui::prefs::opening_size(*r.a, w).x, natural->w, 1.0f);

    // the window covers the main view, not the other way round
    const gui::Rect fr = g.frame;
    h.click({fr.center().x, fr.max.y - 20}, draw);
    EXPECT_FALSE(main_clicked);
    h.click({fr.max.x + 30, fr.max.y + 30}, draw);
    EXPECT_TRUE(main_clicked);

    // the title bar moves it
    h.move({fr.min.x + 40, fr.min.y + 10});
    h.frame(draw);
    h.press();
    h.frame(draw);
    for (int i = 1; i <= 5; ++i) {
        h.move({fr.min.x + 40 + 10.0f * float(i), fr.min.y + 10 + 6.0f * float(i)});
        h.frame(draw);
    }
    h.release();
    h.frame(draw);
    EXPECT_NEAR(f.windows.begin()->second.frame.min.x, fr.min.x + 50, 1.0f);
    EXPECT_NEAR(f.windows.begin()->second.frame.min.y, fr.min.y + 30, 1.0f);

    // the corner: dragged wider, the zoom follows the width and is kept
    const gui::Rect moved = f.windows.begin()->second.frame;
    h.move({moved.max.x - 5, moved.max.y - 5});
    h.frame(draw);
    h.press();
    h.frame(draw);
    const float wider = natural->w * 0.25f;
    for (int i = 1; i <= 5; ++i) {
        h.move({moved.max.x - 5 + wider * float(i) / 5, moved.max.y - 5});
        h.frame(draw);
    }
    h.release();
    h.frame(draw);
    h.frame(draw);
    const float zoom = prefs::remembered_zoom(r.a->settings, "Echo");
    EXPECT_NEAR(zoom, 1.25f, 0.02f);
    const auto& after = f.windows.begin()->second.frame;
    EXPECT_NEAR(after.height() - ui::prefs::TITLE_H - ui::prefs::BAR_H - 1, natural->h * zoom, 1.0f) << "the height follows";

    // "Fit": as large as the main window has room for
    const gui::Rect bar{{after.min.x, after.min.y + ui::prefs::TITLE_H}, {after.max.x, after.min.y + ui::prefs::TITLE_H + ui::prefs::BAR_H}};
    const auto fit = harness::find_hover(h, "The whole panel in view", draw, bar, {6, 4});
    ASSERT_TRUE(fit);
    h.click(*fit, draw);
    h.frame(draw);
    const float most = std::min((1480 - 2) / natural->w, (920 - ui::prefs::TITLE_H - ui::prefs::BAR_H - 1) / natural->h);
    EXPECT_NEAR(prefs::remembered_zoom(r.a->settings, "Echo"), std::clamp(most, 0.25f, 3.0f), 0.01f);
    const gui::Rect fitted = f.windows.begin()->second.frame;
    EXPECT_NEAR(std::max(fitted.width() / 1480, fitted.height() / 920), 1.0f, 0.01f) << "it fills the main window one way";

    // the close box
    h.click({fitted.max.x - 14, fitted.min.y + 12}, draw);
    EXPECT_TRUE(r.a->float_wins.empty());
    h.frame(draw);
    EXPECT_TRUE(f.windows.empty());
}

TEST(FloatingWindows, APlugInWindowOffersThePlugInsOwnWindow) {
    Rig r;
    harness::Harness h;
    h.in.screen = {1480, 920};
    r.a->float_wins.clear();
    au::Found found{"Tape Saturator", "Maker", au::TYPE_EFFECT, au::SUBTYPE_LV2, 0, "urn:test:not-installed"};
    r.a->add_insert(model::NodeMaster{}, *insert::Fx::kept("AudioUnit", au::to_value(au::params_for(found))));
    ASSERT_EQ(r.a->float_wins.size(), 1u);
    EXPECT_EQ(ui::prefs::title(*r.a, r.a->float_wins[0]), "Tape Saturator  \u00B7  Master");
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    ui::prefs::Floating f;
    auto draw = [&](gui::Ui& ui) { ui::prefs::floating(*r.a, ui, t, f, nullptr); };
    for (int i = 0; i < 3; ++i) h.frame(draw);
    const gui::Rect fr = f.windows.begin()->second.frame;
    // the bar's first button: the plug-in's own window; none runs here, so the parameters stay
    h.click({fr.min.x + 40, fr.min.y + ui::prefs::TITLE_H + ui::prefs::BAR_H / 2}, draw);
    EXPECT_EQ(r.a->status, "This plug-in has no window of its own here: its parameters are below");
    EXPECT_EQ(r.a->float_wins.size(), 1u);
}

// The illustrated editors take their own size in a window (the club 900
// points wide, the night 800), whatever the room, and the room in the dock.
TEST(FloatingWindows, IllustratedEditorsTakeTheirOwnSize) {
    // the sizes the windows learn are the process's: leave them as found
    const auto sky_was = prefs::editor_size("Skyrell"), moss_was = prefs::editor_size("Ringmoss");
    Rig r;
    harness::Harness h;
    h.in.screen = {1480, 920};
    r.a->add_instrument_track(app::default_instrument(*app::instrument_kind("Ringmoss")));
    const std::uint64_t moss = *r.a->selected_track;
    r.a->add_instrument_track(app::default_instrument(*app::instrument_kind("Skyrell")));
    const std::uint64_t sky = *r.a->selected_track;
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    ui::prefs::Floating f;
    auto draw = [&](gui::Ui& ui) { ui::prefs::floating(*r.a, ui, t, f, nullptr); };
    for (int i = 0; i < 3; ++i) h.frame(draw);
    ASSERT_TRUE(ringmoss_ui::placed(h.ctx, moss));
    EXPECT_FLOAT_EQ(ringmoss_ui::placed(h.ctx, moss)->panel.width(), 900);
    EXPECT_FLOAT_EQ(ringmoss_ui::placed(h.ctx, moss)->stage, 170);
    ASSERT_TRUE(skyrell_ui::placed(h.ctx, sky));
    EXPECT_FLOAT_EQ(skyrell_ui::placed(h.ctx, sky)->width(), 800);
    // in the dock's room of 1400 points they grow with it
    h.frame([&](gui::Ui& ui) { instrument_ui::instrument_panel(*r.a, ui, moss); });
    EXPECT_GT(ringmoss_ui::placed(h.ctx, moss)->panel.width(), 1000);
    if (sky_was) prefs::record_size("Skyrell", *sky_was);
    if (moss_was) prefs::record_size("Ringmoss", *moss_was);
}

// A sound dropped on a sampler's floating window loads into that sampler,
// from the desktop or dragged from the browser; a drop on a window that
// lies under another, or on a window of an instrument that takes no
// samples, loads nothing.
TEST(FloatingWindows, ASoundDroppedOnASamplersWindowLoadsIntoIt) {
    Rig r;
    harness::Harness h;
    h.in.screen = {1480, 920};
    const std::filesystem::path wav = r.scope.dir / "Snap.wav";
    tone_files::write(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 4800);
    r.a->add_instrument_track(app::default_instrument(*app::instrument_kind("Plyra")));
    const std::uint64_t plyra = *r.a->selected_track;
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    ui::prefs::Floating f;
    auto draw = [&](gui::Ui& ui) {
        ui.ctx().blocked = [&](gui::Vec2 p) { return ui::prefs::blocks(f, p); };
        ui::prefs::floating(*r.a, ui, t, f, nullptr);
    };
    auto settle = [&] {
        for (int i = 0; i < 2000 && r.a->loading > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            r.a->take_jobs();
        }
    };
    auto source = [&] {
        const model::Track* tr = r.a->project.track(plyra);
        const auto* p = tr && tr->instrument ? tr->instrument->record<sampler::SamplerParams>() : nullptr;
        return p ? p->source.value_or(0) : std::uint64_t(0);
    };
    for (int i = 0; i < 3; ++i) h.frame(draw);
    ASSERT_EQ(r.a->float_wins.size(), 2u);  // the Ferrovox and the Plyra
    const gui::Rect fr = f.windows.at(FloatWin::inst(plyra).text()).frame;
    const gui::Vec2 inside{fr.center().x, fr.max.y - 20};

    // under the Ferrovox's window (brought to the front) nothing loads
    r.a->float_focus = FloatWin::inst(r.synth);
    h.frame(draw);
    const gui::Rect synth_fr = f.windows.at(FloatWin::inst(r.synth).text()).frame;
    ASSERT_TRUE(synth_fr.contains({fr.min.x + 40, fr.min.y + 40}));
    h.in.drops.push_back({{wav.string()}, {fr.min.x + 40, fr.min.y + 40}});
    h.in.pointer = gui::Vec2{fr.min.x + 40, fr.min.y + 40};
    h.frame(draw);
    settle();
    EXPECT_EQ(source(), 0u);

    // the Plyra's window in front: a desktop drop loads the file as its sample
    r.a->float_focus = FloatWin::inst(plyra);
    h.frame(draw);
    h.in.drops.push_back({{wav.string()}, inside});
    h.in.pointer = inside;
    h.frame(draw);
    settle();
    const std::uint64_t first = source();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(r.a->project.source(first)->path, wav.string());

    // a file dragged from the browser and let go over the window
    h.ctx.set_payload(ui::SamplePath{wav.string()});
    h.press();
    h.frame(draw);
    h.release();
    h.frame(draw);
    settle();
    EXPECT_NE(source(), first) << "loaded again as a new source";

    // the synthesizer takes no samples
    const std::size_t sources = r.a->project.sources.size();
    r.a->float_focus = FloatWin::inst(r.synth);
    h.frame(draw);
    h.in.drops.push_back({{wav.string()}, synth_fr.center()});
    h.in.pointer = synth_fr.center();
    h.frame(draw);
    settle();
    EXPECT_EQ(r.a->project.sources.size(), sources);
}

// A sound let go over one pad of a kit's floating window loads into that
// pad, not the first empty one: from the desktop and from the browser alike.
TEST(FloatingWindows, ASoundLetGoOverAPadOfAKitsWindowLoadsIntoThatPad) {
    Rig r;
    harness::Harness h;
    h.in.screen = {1480, 920};
    const std::filesystem::path wav = r.scope.dir / "Snap.wav";
    tone_files::write(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 4800);
    r.a->add_instrument_track(app::default_instrument(*app::instrument_kind("Padmora")));
    const std::uint64_t kit = *r.a->selected_track;
    r.a->float_wins.clear();
    r.a->show_instrument(kit);
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    ui::prefs::Floating f;
    auto draw = [&](gui::Ui& ui) {
        ui.ctx().blocked = [&](gui::Vec2 p) { return ui::prefs::blocks(f, p); };
        ui::prefs::floating(*r.a, ui, t, f, nullptr);
    };
    auto pads = [&] { return r.a->project.track(kit)->instrument->record<sampler::KitParams>()->pads; };
    auto settle = [&] {
        for (int i = 0; i < 2000 && r.a->loading > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            r.a->take_jobs();
        }
    };
    for (const bool desktop : {true, false}) {
        SCOPED_TRACE(desktop ? "from the desktop" : "from the browser");
        for (int i = 0; i < 3; ++i) h.frame(draw);
        // the last empty pad the window shows: never the one a drop anywhere else takes
        const auto before = pads();
        std::optional<instrument_ui::SampleZone> zone;
        for (const auto& z : instrument_ui::sample_zones(h.ctx))
            if (z.track == kit && z.pad && !before[*z.pad].source && z.rect.width() > 8 && (!zone || *z.pad > *zone->pad)) zone = z;
        ASSERT_TRUE(zone);
        ASSERT_GT(std::count_if(before.begin(), before.begin() + *zone->pad, [](const sampler::Pad& p) { return !p.source; }), 0);
        const gui::Vec2 at = zone->rect.center();
        h.in.pointer = at;
        h.frame(draw);
        if (desktop) {
            h.in.drops.push_back({{wav.string()}, at});
            h.frame(draw);
        } else {
            h.ctx.set_payload(ui::SamplePath{wav.string()});
            h.press();
            h.frame(draw);
            h.release();
            h.frame(draw);
        }
        settle();
        const auto after = pads();
        for (std::size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i].source.has_value(), before[i].source.has_value() || i == *zone->pad) << "pad " << i;
    }
}

// Every insert of the demo song opens its editor in the dock and, while
// Preferences asks for them, in a window of its own whose preset bar steps
// to the effect's next preset as one undo step.
TEST(FloatingWindows, EveryInsertOfTheDemoSongOpensInTheDockAndAWindow) {
    Rig r;
    setup::project(*r.a) = demo::project(48000);
    r.a->float_wins.clear();
    setup::commit(*r.a);
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    std::vector<std::pair<model::Node, std::uint64_t>> inserts;
    for (const auto& tr : r.a->project.tracks)
        for (const auto& i : tr.ch.inserts) inserts.emplace_back(model::NodeTrack{tr.id}, i.id);
    for (const auto& b : r.a->project.buses)
        for (const auto& i : b.ch.inserts) inserts.emplace_back(model::NodeBus{b.id}, i.id);
    for (const auto& i : r.a->project.master.inserts) inserts.emplace_back(model::NodeMaster{}, i.id);
    ASSERT_GE(inserts.size(), 2u) << "the demo song has effects";
    for (const auto& entry : inserts) {
        // Plain names, not a structured binding: the lambdas below capture them.
        const auto& node = entry.first;
        const std::uint64_t id = entry.second;
        const insert::Insert* ins = nullptr;
        for (const auto& i : r.a->project.channel(node)->inserts)
            if (i.id == id) ins = &i;
        ASSERT_TRUE(ins);
        const std::string kind(ins->fx.kind());
        harness::Harness dock;
        bool shown = false;
        dock.frame([&](gui::Ui& ui) { shown = fxui::show_insert(*r.a, ui, id); });
        EXPECT_TRUE(shown) << kind << ": the dock shows its editor";

        r.a->float_wins.clear();
        r.a->show_insert(node, id);
        ASSERT_EQ(r.a->float_wins.size(), 1u) << kind;
        harness::Harness h;
        h.in.screen = {1480, 920};
        ui::prefs::Floating f;
        auto draw = [&](gui::Ui& ui) { ui::prefs::floating(*r.a, ui, t, f, nullptr); };
        for (int i = 0; i < 4; ++i) h.frame(draw);
        ASSERT_EQ(f.windows.size(), 1u) << kind;
        const gui::Rect fr = f.windows.begin()->second.frame;
        EXPECT_GT(fr.width(), 300) << kind << ": sized to its editor";
        if (fx_presets::factory(fx_presets::kind(std::string(ins->fx.name()))).empty()) continue;
        // the preset bar's next key above the editor: the second of its two
        // stepping keys, as tall as the name plate and about two thirds as wide
        std::vector<gui::Context::Interaction> seen;
        h.ctx.interactions = &seen;
        h.frame(draw);
        h.ctx.interactions = nullptr;
        std::vector<gui::Rect> keys;
        for (const auto& i : seen)
            if (i.sense == gui::Sense::Click && fr.contains(i.rect.center()) && i.rect.height() > 20 &&
                std::abs(i.rect.width() / i.rect.height() - 26.0f / 40.0f) < 0.05f)
                keys.push_back(i.rect);
        ASSERT_GE(keys.size(), 2u) << kind << ": the preset bar's stepping keys";
        const std::size_t steps = r.a->session.history.undo_list().size();
        h.click(keys[1].center(), draw);
        for (const auto& i : r.a->project.channel(node)->inserts) {
            if (i.id == id) {
                EXPECT_FALSE(i.preset.empty()) << kind << ": a preset is loaded";
            }
        }
        EXPECT_EQ(r.a->session.history.undo_list().size(), steps + 1) << kind;
    }
}

}  // namespace floating_test

namespace floating_test {

// A hosted plug-in's panel and its floating window: where the window cannot
// show the plug-in's own view inside it, it shows the parameters and the
// panel says the plug-in has no window here; the panel's key then asks the
// window for the view again, and the window tries again. In the dock the
// same key opens the plug-in's own window, and says so when it has none.
TEST(FloatingWindows, AHostedPluginsPanelAsksForItsViewAgain) {
    TDL_NEED_PLUGIN(hosted::AMP);
    const au::AuParams rec = au::params_for(*found_plugin);
    std::string error;
    const auto unit = au::AuUnit::make(rec, 48000, error);
    ASSERT_TRUE(unit) << error;
    au::register_unit(rec.uid, unit);
    Rig r;
    harness::Harness h;
    h.in.screen = {1480, 920};
    r.a->float_wins.clear();
    r.a->add_insert(model::NodeMaster{}, hosted::effect(rec));
    ASSERT_EQ(r.a->float_wins.size(), 1u);
    const std::uint64_t id = r.a->float_wins[0].id;
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];

    // the dock: no window of its own here (this plug-in has no editor)
    auto dock = [&](gui::Ui& ui) { fxui::show_insert(*r.a, ui, id); };
    h.frame(dock);
    const auto key = harness::find_hover(h, "The plug-in's own controls", dock, {{400, 14}, {520, 34}}, {8, 4});
    ASSERT_TRUE(key) << "the panel offers the plug-in's own controls";
    h.click(*key, dock);
    EXPECT_TRUE(h.ctx.data<bool>(fxui::plugin_no_window(id))) << "it has no window of its own";
    EXPECT_FALSE(h.ctx.data<bool>(fxui::plugin_view_wanted(id)));
    h.ctx.data<bool>(fxui::plugin_no_window(id)) = false;

    // a floating window that would hold the view: it cannot, and says so
    struct Parent {
        Parent() { au::set_embed_parent(1); }
        ~Parent() { au::set_embed_parent(0); }
    } parent;
    ui::prefs::Floating f;
    auto draw = [&](gui::Ui& ui) { ui::prefs::floating(*r.a, ui, t, f, nullptr); };
    for (int i = 0; i < 3; ++i) h.frame(draw);
    EXPECT_EQ(r.a->status, "This plug-in has no window of its own here: its parameters are below");
    EXPECT_TRUE(h.ctx.data<bool>(fxui::plugin_view_hidden(id)));
    EXPECT_TRUE(h.ctx.data<bool>(fxui::plugin_no_window(id)));
    // the panel's key in the window now asks for the view
    const gui::Rect fr = f.windows.begin()->second.frame;
    const auto again = harness::find_hover(h, "The plug-in's own controls", draw,
                                            {{fr.min.x + 400, fr.min.y + 104}, {fr.min.x + 520, fr.min.y + 124}}, {8, 4});
    ASSERT_TRUE(again);
    r.a->status.clear();
    h.move(*again);
    h.frame(draw);
    h.press();
    h.frame(draw);
    h.release();
    h.frame(draw);
    EXPECT_TRUE(h.ctx.data<bool>(fxui::plugin_view_wanted(id))) << "asked for";
    h.frame(draw);
    EXPECT_FALSE(h.ctx.data<bool>(fxui::plugin_view_wanted(id))) << "the window took the request";
    EXPECT_EQ(r.a->status, "This plug-in has no window of its own here: its parameters are below") << "and tried again";
    au::register_unit(rec.uid, nullptr);
}

// An LV2 instrument track's editor is its plug-in's panel, in the dock and
// in a floating window: a drag on a parameter's slider moves the running
// plug-in while it goes, and ends as one undo step that keeps the
// plug-in's state in the track's record.
TEST(FloatingWindows, AHostedInstrumentShowsItsPluginsPanel) {
    TDL_NEED_PLUGIN(hosted::SYNTH);
    const au::AuParams rec = au::params_for(*found_plugin);
    std::string error;
    const auto unit = au::AuUnit::make(rec, 48000, error);
    ASSERT_TRUE(unit) << error;
    ASSERT_FALSE(unit->params().empty());
    au::register_unit(rec.uid, unit);
    struct Unregister {
        std::uint64_t uid;
        ~Unregister() { au::register_unit(uid, nullptr); }
    } unregister{rec.uid};
    Rig r;
    r.a->add_instrument_track(hosted::instrument_of(rec));
    const std::uint64_t track = *r.a->selected_track;
    r.a->float_wins.clear();
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    harness::Harness h;
    h.in.screen = {1480, 920};
    const mixer::Shown shown{false, track, "synthv1", "Track", model::NodeTrack{track}};
    auto dock = [&](gui::Ui& ui) { mixer::draw_editor(*r.a, ui, t, shown); };
    h.frame(dock);
    EXPECT_TRUE(harness::find_hover(h, "The plug-in's own controls", dock, {{0, 0}, {900, 60}}, {8, 4}))
        << "the panel's key to the plug-in's own view";

    // the parameters' sliders, in the order of the plug-in's parameters
    std::vector<gui::Context::Interaction> seen;
    h.ctx.interactions = &seen;
    h.frame(dock);
    h.ctx.interactions = nullptr;
    std::vector<gui::Rect> sliders;
    for (const auto& i : seen)
        if (i.sense == gui::Sense::ClickAndDrag && std::abs(i.rect.width() - 200) < 0.5f && std::abs(i.rect.height() - 22) < 0.5f)
            sliders.push_back(i.rect);
    ASSERT_FALSE(sliders.empty()) << "the plug-in's parameters are controls";
    const au::Param& prm = unit->params()[0];
    const float before = unit->param(prm.id);
    const float lo = std::min(prm.min, prm.max), hi = std::max(prm.min, prm.max);
    const float by = before > (lo + hi) / 2 ? -50.0f : 50.0f;  // a quarter of the slider, towards the far end
    const std::size_t steps = r.a->session.history.undo_list().size();
    const json::Value settings = r.a->project.track(track)->instrument->data.settings;

    const gui::Vec2 from = sliders[0].center();
    h.move(from);
    h.frame(dock);
    h.press();
    h.frame(dock);
    for (int i = 1; i <= 4; ++i) {
        h.move({from.x + by * float(i) / 4, from.y});
        h.frame(dock);
    }
    EXPECT_NEAR(unit->param(prm.id), before + (hi - lo) * by / 200.0f, (hi - lo) * 0.02f) << "heard while it moves";
    EXPECT_EQ(r.a->session.history.undo_list().size(), steps) << "no step before the gesture ends";
    h.release();
    h.frame(dock);
    h.frame(dock);
    const float after = unit->param(prm.id);
    EXPECT_NEAR(after, before + (hi - lo) * by / 200.0f, (hi - lo) * 0.02f);
    EXPECT_EQ(r.a->session.history.undo_list().size(), steps + 1) << "one undo step for the gesture";
    const auto kept = au::from_value(r.a->project.track(track)->instrument->data.settings);
    ASSERT_TRUE(kept);
    ASSERT_TRUE(kept->state) << "the plug-in's state is kept in the track's record";
    EXPECT_EQ(kept->uid, rec.uid);
    r.a->session.undo();
    EXPECT_EQ(r.a->project.track(track)->instrument->data.settings, settings) << "the step undoes";

    // a floating window shows the same panel
    r.a->float_wins.push_back(FloatWin::inst(track));
    ui::prefs::Floating f;
    auto draw = [&](gui::Ui& ui) { ui::prefs::floating(*r.a, ui, t, f, nullptr); };
    for (int i = 0; i < 3; ++i) h.frame(draw);
    ASSERT_EQ(f.windows.size(), 1u);
    const gui::Rect fr = f.windows.begin()->second.frame;
    EXPECT_TRUE(harness::find_hover(h, "The plug-in's own controls", draw,
                                    {{fr.min.x, fr.min.y + ui::prefs::TITLE_H + ui::prefs::BAR_H}, fr.max}, {8, 4}));
}

// A window of its own draws the same bar and editor as the drawn-over one,
// filling its own window without our title bar; the main window's pass
// leaves it out; it asks for its editor's size, and a size the user gives it
// sets the zoom once it has stayed a moment.
TEST(FloatingWindows, AWindowOfItsOwnHostsTheSameEditor) {
    Rig r;
    harness::Harness main, own;
    main.in.screen = {1480, 920};
    r.a->float_wins.clear();
    const std::uint64_t fx = r.add_fx(model::NodeMaster{}, "echo");
    const FloatWin w = FloatWin::insert(model::NodeMaster{}, fx);
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    ui::prefs::Floating f;
    bool main_clicked = false;
    auto draw_main = [&](gui::Ui& ui) {
        ui.ctx().blocked = [&](gui::Vec2 p) { return ui::prefs::blocks(f, p); };
        if (ui.interact(ui.make_id("main"), ui.max_rect(), gui::Sense::Click).clicked) main_clicked = true;
        ui::prefs::floating(*r.a, ui, t, f, nullptr);
    };
    main.frame(draw_main);
    ASSERT_EQ(f.windows.count(w.text()), 1u);
    const gui::Rect over = f.windows.at(w.text()).frame;
    f.own.insert(w.text());
    gui::Vec2 want;
    auto draw_own = [&](gui::Ui& ui) { want = ui::prefs::own_window(*r.a, ui, t, f, nullptr, w); };
    own.in.screen = ui::prefs::opening_size(*r.a, w);
    // until the window takes the size its editor settled at
    gui::Vec2 last{-1, -1};
    int same = 0;
    for (int i = 0; i < 40 && same < 5; ++i) {
        main.frame(draw_main);
        own.frame(draw_own);
        own.in.screen = want;
        same = want == last ? same + 1 : 0;
        last = want;
    }
    ASSERT_GE(same, 5) << "the window settles at its editor's size";
    // the main window takes the clicks where the drawn-over window was
    main.click(over.center(), draw_main);
    EXPECT_TRUE(main_clicked) << "a window of its own covers nothing in the main window";
    EXPECT_FALSE(own.ctx.find<gui::Vec2>(gui::Id::root().with("plugin-zoomed").with(w.text()).with("natural")) == nullptr)
        << "the editor drew in the window's own context";
    const auto natural = prefs::editor_size("Echo");
    ASSERT_TRUE(natural);
    EXPECT_EQ(want.x, std::round(natural->w)) << "the editor fills it, nothing around it";
    EXPECT_EQ(want.y, std::round(natural->h + ui::prefs::BAR_H)) << "no title bar of ours: the system's frame has it";
    const gui::Id zoomed = gui::Id::root().with("plugin-zoomed").with(w.text());
    EXPECT_EQ(own.ctx.scroll_state(zoomed.with("scroll")), nullptr) << "held at its editor's size: nothing to scroll, no scroll bar";
    EXPECT_NE(main.ctx.scroll_state(zoomed.with("scroll")), nullptr) << "drawn over the main window it scrolls where that cuts it short";

    // the user makes it wider: nothing while it changes, then the zoom follows the width
    const gui::Vec2 asked = want;
    own.in.screen = {asked.x * 1.5f, asked.y};
    own.frame(draw_own);
    EXPECT_EQ(want, asked) << "a size that has not stayed yet changes nothing";
    own.in.time += 0.4;
    own.frame(draw_own);
    own.frame(draw_own);
    const float zoom = prefs::remembered_zoom(r.a->settings, "Echo");
    EXPECT_NEAR(zoom, asked.x * 1.5f / natural->w, 0.005f);
    EXPECT_EQ(want.y, std::round(natural->h * zoom + ui::prefs::BAR_H)) << "the height follows the zoom";
    prefs::remember_zoom(r.a->settings, "Echo", 1.0f);
}

// An insert moved to another channel keeps its window: the drawn-over one
// where it lay, its size and its place in the stack; the one of its own
// stays one of its own at its size. Undone, the windows go back with it.
TEST(FloatingWindows, AMovedInsertsWindowsKeepTheirPlaceSizeAndOwnWindow) {
    Rig r;
    harness::Harness main, own;
    main.in.screen = {1480, 920};
    r.a->float_wins.clear();
    const model::Node from = model::NodeTrack{r.audio}, to = model::NodeMaster{};
    const std::uint64_t echo = r.add_fx(from, "echo");
    const std::uint64_t comp = r.add_fx(from, "compressor");
    r.add_fx(model::NodeMaster{}, "echo");
    r.a->session.commit();
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    ui::prefs::Floating f;
    auto draw_main = [&](gui::Ui& ui) {
        ui.ctx().blocked = [&](gui::Vec2 p) { return ui::prefs::blocks(f, p); };
        ui::prefs::floating(*r.a, ui, t, f, nullptr);
    };
    // the compressor's window is one of its own, drawn as its host draws it: by its current identity
    const auto comp_win = [&] {
        for (const auto& w : r.a->float_wins)
            if (w.same_subject(FloatWin::insert(from, comp))) return w;
        return FloatWin{};
    };
    gui::Vec2 want;
    auto draw_own = [&](gui::Ui& ui) { want = ui::prefs::own_window(*r.a, ui, t, f, nullptr, comp_win()); };
    main.frame(draw_main);
    ASSERT_EQ(f.windows.size(), 3u);
    f.own.insert(FloatWin::insert(from, comp).text());
    own.in.screen = ui::prefs::opening_size(*r.a, comp_win());
    for (int i = 0; i < 4; ++i) {
        main.frame(draw_main);
        own.frame(draw_own);
        own.in.screen = want;
    }
    // the echo's window dragged by its title bar away from where it opened, and zoomed by its corner
    const gui::Rect opened = f.windows.at(FloatWin::insert(from, echo).text()).frame;
    main.move({opened.min.x + 40, opened.min.y + 10});
    main.frame(draw_main);
    main.press();
    main.frame(draw_main);
    for (int i = 1; i <= 5; ++i) {
        main.move({opened.min.x + 40 + 30.0f * float(i), opened.min.y + 10 + 20.0f * float(i)});
        main.frame(draw_main);
    }
    main.release();
    main.frame(draw_main);
    const gui::Rect placed = f.windows.at(FloatWin::insert(from, echo).text()).frame;
    ASSERT_NEAR(placed.min.x, opened.min.x + 150, 1.0f);
    const gui::Rect own_frame = f.windows.at(FloatWin::insert(from, comp).text()).frame;
    const gui::Vec2 own_size = want;
    const std::vector<std::string> order = f.order;

    // where the windows are under the identity of the channel given, by their insert
    struct Seen {
        std::optional<gui::Rect> echo_frame, comp_frame;
        bool comp_own = false;
        std::vector<std::size_t> order;  // the echo's and the compressor's place in the stack
    };
    const auto seen = [&](const model::Node& at) {
        Seen s;
        const std::string e = FloatWin::insert(at, echo).text(), c = FloatWin::insert(at, comp).text();
        if (f.windows.count(e)) s.echo_frame = f.windows.at(e).frame;
        if (f.windows.count(c)) s.comp_frame = f.windows.at(c).frame;
        s.comp_own = f.own.count(c) == 1;
        for (const std::string& text : {e, c})
            s.order.push_back(std::size_t(std::find(f.order.begin(), f.order.end(), text) - f.order.begin()));
        return s;
    };
    const auto index_of = [&](const std::string& text) {
        return std::size_t(std::find(order.begin(), order.end(), text) - order.begin());
    };
    const std::vector<std::size_t> stacked{index_of(FloatWin::insert(from, echo).text()), index_of(FloatWin::insert(from, comp).text())};
    const auto frames = [&] {
        for (int i = 0; i < 3; ++i) {
            main.frame(draw_main);
            own.frame(draw_own);
        }
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        model::Node at;
    };
    const std::vector<Step> steps = {
        {"moved to the master", [&] {
             r.a->session.drop_insert(from, echo, to, 0, false);
             r.a->session.drop_insert(from, comp, to, 1, false);
         }, to},
        {"undone", [&] { r.a->session.undo(); r.a->session.undo(); }, from},
        {"redone", [&] { r.a->session.redo(); r.a->session.redo(); }, to},
    };
    for (const Step& st : steps) {
        st.act();
        frames();
        ASSERT_EQ(r.a->float_wins.size(), 3u) << st.what;
        const Seen s = seen(st.at);
        ASSERT_TRUE(s.echo_frame) << st.what;
        ASSERT_TRUE(s.comp_frame) << st.what;
        EXPECT_EQ(s.echo_frame->min, placed.min) << st.what << ": the drawn-over window stays where it lay";
        EXPECT_EQ(s.echo_frame->max, placed.max) << st.what << ": at its size";
        EXPECT_TRUE(s.comp_own) << st.what << ": the window of its own stays one";
        EXPECT_EQ(s.comp_frame->max - s.comp_frame->min, own_frame.max - own_frame.min) << st.what;
        EXPECT_EQ(want, own_size) << st.what << ": it asks for the size it had";
        EXPECT_EQ(s.order, stacked) << st.what << ": the stack keeps its order";
        EXPECT_EQ(f.windows.size(), 3u) << st.what << ": no window left under the old channel";
        EXPECT_EQ(f.own.size(), 1u) << st.what;
        EXPECT_EQ(ui::prefs::title(*r.a, comp_win()), "Compressor  \u00B7  " + r.a->project.node_name(st.at)) << st.what;
    }
}

// Where windows of their own lay is kept as text and read back; a window
// opened again opens there, a new one steps down from the main window's corner.
TEST(FloatingWindows, PlacesOfWindowsOfTheirOwnAreKept) {
    prefs::Places p;
    p.keep("Inst(3)", 120, -40);
    p.keep("Insert(Bus(7), 9)", 2000, 300);
    p.keep("Inst(3)", 130, 50);  // moved: the later place, and it is the most recent
    EXPECT_EQ(prefs::places_text(p), "2000 300 Insert(Bus(7), 9)\n130 50 Inst(3)\n");
    const prefs::Places back = prefs::read_places(prefs::places_text(p));
    EXPECT_EQ(back.at, p.at);
    EXPECT_EQ(back.recent, p.recent);
    EXPECT_EQ(prefs::opening_place(back, "Inst(3)", {500, 500}, 3), (std::pair{130, 50}));
    EXPECT_EQ(prefs::opening_place(back, "Inst(4)", {500, 400}, 0), (std::pair{580, 470}));
    EXPECT_EQ(prefs::opening_place(back, "Inst(4)", {500, 400}, 2), (std::pair{636, 526}));

    struct Case {
        const char* text;
        std::size_t kept;
    };
    for (const Case& c : {Case{"", 0}, Case{"1 2\n", 0}, Case{"x 2 Inst(1)\n", 0}, Case{"1 2 \n", 0}, Case{"1 200001 Inst(1)", 0},
                          Case{"99999999999999999999 1 Inst(1)\n", 0}, Case{"-5 -6 Inst(1)", 1}, Case{"1 2 Inst(1)\n\n\n3 4 Inst(2)", 2},
                          Case{"1  2 Inst(1)\n", 0}})
        EXPECT_EQ(prefs::read_places(c.text).at.size(), c.kept) << c.text;
    EXPECT_EQ(prefs::read_places("-5 -6 Inst(1)").at.at("Inst(1)"), (std::pair{-5, -6}));
    std::string many;
    for (int i = 0; i < 1000; ++i) many += "1 1 Inst(" + std::to_string(i) + ")\n";
    EXPECT_EQ(prefs::read_places(many).at.size(), prefs::Places::MOST) << "a long text keeps a bounded number";
}

// An effect's window of its own, drawn frame by frame as its host draws it:
// the window takes each size its editor asks for unless `refuse` holds it.
struct OwnRig {
    Rig r;
    harness::Harness main, own;
    FloatWin w;
    ui::prefs::Floating f;
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    std::optional<gui::Vec2> room;
    gui::Vec2 want;
    int requests = 0;  // sizes asked for so far
    bool refuse = false;
    explicit OwnRig(std::optional<gui::Vec2> display = std::nullopt) : room(display) {
        main.in.screen = {1480, 920};
        r.a->float_wins.clear();
        prefs::remember_zoom(r.a->settings, "Echo", 1.0f);
        const std::uint64_t fx = r.add_fx(model::NodeMaster{}, "echo");
        w = FloatWin::insert(model::NodeMaster{}, fx);
        r.a->open_win(w);
        main.frame([&](gui::Ui& ui) { ui::prefs::floating(*r.a, ui, t, f, nullptr); });
        f.own.insert(w.text());
        own.in.screen = ui::prefs::opening_size(*r.a, w);
    }
    const ui::prefs::Floating::Geometry& g() const { return f.windows.at(w.text()); }
    void frame() {
        own.frame([&](gui::Ui& ui) { want = ui::prefs::own_window(*r.a, ui, t, f, nullptr, w, 0, room); });
        if (g().requests != requests) {
            requests = g().requests;
            if (!refuse) own.in.screen = want;
        }
    }
    // Frames until the window has kept its size for 5 frames.
    bool settle() {
        gui::Vec2 last{-1, -1};
        int same = 0;
        for (int i = 0; i < 60 && same < 5; ++i) {
            frame();
            same = want == last ? same + 1 : 0;
            last = want;
        }
        return same >= 5;
    }
    // The user gives the window `size` and lets it go: frames until it
    // has been looked at after a quarter of a second.
    void resize_to(gui::Vec2 size) {
        own.in.screen = size;
        frame();
        own.in.time += 0.3;
        frame();
        settle();
    }
    gui::Vec2 natural() const {
        return *own.ctx.find<gui::Vec2>(gui::Id::root().with("plugin-zoomed").with(w.text()).with("natural"));
    }
    // The inner size of the editor at `zoom` with the bar above it, nothing around them.
    gui::Vec2 at(float zoom) const {
        const gui::Vec2 n = natural();
        return {std::round(n.x * zoom), std::round(n.y * zoom + ui::prefs::BAR_H)};
    }
};

// A window of its own holds its editor's size at the zoom, the 28-point bar
// above it and nothing else: whole points, halves away from zero; the zoom
// it holds is the smaller of the two sides' ratios, the bar left out.
TEST(FloatingWindows, AnEditorsWindowIsItsSizeAtTheZoomAndTheBar) {
    struct Case {
        gui::Vec2 nb;
        float zoom;
        gui::Vec2 size;
        float held;
    };
    const Case cases[] = {
        {{600, 400}, 1.0f, {600, 428}, 1.0f},
        {{600, 400}, 1.5f, {900, 628}, 1.5f},
        {{600, 400}, 0.4f, {240, 188}, 0.4f},
        {{750, 500}, 1.0f, {750, 528}, 1.0f},                // 600 x 400 at a base factor of 1.25
        {{301, 101}, 0.5f, {151, 79}, 151.0f / 301.0f},    // 150.5 and 50.5 + 28 round up; 151 / 301 below 51 / 101
        {{481.3f, 207.9f}, 1.25f, {602, 288}, 260.0f / 207.9f},  // 601.625, 287.875; 1.25060 below 602 / 481.3 = 1.25078
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::prefs::editor_window_size(c.nb, c.zoom), c.size) << c.nb.x << " x " << c.nb.y << " at " << c.zoom;
        EXPECT_FLOAT_EQ(ui::prefs::window_zoom(c.size, c.nb), c.held) << c.nb.x << " x " << c.nb.y << " at " << c.zoom;
    }
}

// The zoom keys step from the zoom the bar shows: Ctrl + Plus or Equals
// up, Ctrl + Minus down, Ctrl + 0 to the natural size, which wins; every
// Ctrl key is taken out of the editor's input, other keys stay.
TEST(FloatingWindows, ZoomKeysStepFromTheShownZoom) {
    using gui::Key;
    struct Case {
        float shown;
        std::vector<Key> keys;
        float asked;
    };
    const Case cases[] = {{1.0f, {Key::Plus}, 1.1f},  {1.0f, {Key::Equal}, 1.1f}, {2.6f, {Key::Plus}, 3.0f},
                          {3.0f, {Key::Plus}, 3.0f},  {0.45f, {Key::Minus}, 0.4f}, {1.0f, {Key::Minus}, 0.9f},
                          {1.25f, {Key::Num0}, 1.0f}, {1.0f, {Key::Minus, Key::Plus}, 1.1f}, {2.0f, {Key::Plus, Key::Num0}, 1.0f},
                          {1.0f, {Key::A}, 0.0f}};
    for (const auto& c : cases) {
        gui::Input in;
        for (Key k : c.keys) in.keys.push_back({k, true, false, gui::Ctrl, 0});
        in.keys.push_back({Key::Plus, true, false, gui::NoMods, 0});
        EXPECT_FLOAT_EQ(ui::prefs::zoom_keys(in, c.shown), c.asked) << c.shown << " " << c.keys.size();
        ASSERT_EQ(in.keys.size(), 1u) << "the Ctrl keys are taken out";
        EXPECT_EQ(in.keys[0].mods, gui::NoMods);
    }
    EXPECT_TRUE(ui::prefs::zoom_key(Key::Num0, gui::Ctrl));
    EXPECT_FALSE(ui::prefs::zoom_key(Key::Num0, gui::NoMods));
    EXPECT_FALSE(ui::prefs::zoom_key(Key::A, gui::Ctrl));
}

// TDL_FLOATSIZE: the text split at commas, the pieces that are numbers
// (no blanks) taken, exactly two of them the size.
TEST(FloatingWindows, AForcedSizeNeedsTwoNumbers) {
    struct Case {
        const char* text;
        std::optional<gui::Vec2> size;
    };
    const Case cases[] = {{"900,500", gui::Vec2{900, 500}}, {"900, 500", std::nullopt}, {"900", std::nullopt},
                          {"1,2,3", std::nullopt},        {"x,900,500", gui::Vec2{900, 500}}, {"", std::nullopt},
                          {nullptr, std::nullopt},        {"640.5,480", gui::Vec2{640.5f, 480}}};
    for (const auto& c : cases) EXPECT_EQ(ui::prefs::forced_window_size(c.text), c.size) << (c.text ? c.text : "none");
}

// A whole text that is a finite decimal number, and no other, is a number.
TEST(FloatingWindows, OnlyAWholeDecimalTextIsANumber) {
    struct Case {
        const char* text;
        std::optional<float> number;
    };
    const Case cases[] = {{"1.5", 1.5f}, {"-2", -2.0f}, {"3e-1", 0.3f},         {"", std::nullopt},    {" 1.5", std::nullopt},
                          {"1.5 ", std::nullopt}, {"1.5x", std::nullopt}, {"0x10", std::nullopt},
                          {"inf", std::nullopt},  {"nan", std::nullopt},  {"1e99", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(ui::prefs::decimal_number(c.text), c.number) << "'" << c.text << "'";
}

// TDL_FLOATZOOM gives the first zoom, held to a quarter to 3 times.
TEST(FloatingWindows, TheZoomARunGivesIsHeldToItsRange) {
    for (const auto& [text, zoom] : {std::pair{"5", 3.0f}, std::pair{"0.1", 0.25f}, std::pair{"1.5", 1.5f}, std::pair{"big", 1.0f}}) {
        testenv::Scoped forced("TDL_FLOATZOOM", std::string(text));
        OwnRig o(gui::Vec2{4000, 4000});
        ASSERT_TRUE(o.settle());
        EXPECT_NEAR(o.g().zoom, zoom, 0.001f) << text;
        EXPECT_EQ(o.want, o.at(zoom)) << text;
    }
}

// A window of its own is sized once its editor's size has stayed: at the
// remembered zoom, then to each zoom its keys ask for, never past the
// room its display leaves it, nor below a quarter.
TEST(FloatingWindows, AWindowOfItsOwnTakesTheZoomsAskedForWithinItsDisplay) {
    OwnRig o(gui::Vec2{1600, 900});
    ASSERT_TRUE(o.settle());
    EXPECT_EQ(o.want, o.at(1.0f)) << "the editor's size at the zoom remembered, with the bar";
    EXPECT_FLOAT_EQ(o.g().shown, 1.0f);
    o.own.key(gui::Key::Plus, gui::Ctrl);
    ASSERT_TRUE(o.settle());
    EXPECT_EQ(o.want, o.at(1.1f));
    EXPECT_NEAR(o.g().shown, 1.1f, 0.005f) << "the bar shows the new zoom";
    EXPECT_NEAR(prefs::remembered_zoom(o.r.a->settings, "Echo"), 1.1f, 0.005f) << "and it is remembered";
    o.own.key(gui::Key::Num0, gui::Ctrl);
    ASSERT_TRUE(o.settle());
    EXPECT_EQ(o.want, o.at(1.0f));
    // far larger than the display: as large as it fits
    for (int i = 0; i < 8; ++i) {
        o.own.key(gui::Key::Plus, gui::Ctrl);
        ASSERT_TRUE(o.settle());
    }
    const gui::Vec2 n = o.natural();
    const float most = std::min(1600 / n.x, (900 - ui::prefs::BAR_H) / n.y);
    ASSERT_LT(most, 3.0f);
    EXPECT_EQ(o.want, o.at(most)) << "held to the display";
    EXPECT_LE(o.want.x, 1600.5f);
    EXPECT_LE(o.want.y, 900.5f);
    prefs::remember_zoom(o.r.a->settings, "Echo", 1.0f);
}

// The user resizes the window: nothing while the size changes; a quarter
// of a second after it stays, the zoom follows the side that changed most
// and the other side follows the zoom. The zoom is remembered only when
// the window had reached the size asked for.
TEST(FloatingWindows, AResizedWindowFollowsTheSideThatChangedMost) {
    struct Case {
        float dx, dy;  // the change, times the settled size
        bool across;   // the width decides
    };
    for (const Case c : {Case{0.5f, 0.1f, true}, Case{0.1f, 0.6f, false}, Case{-0.3f, -0.1f, true}}) {
        OwnRig o;
        ASSERT_TRUE(o.settle());
        const gui::Vec2 was = o.want, n = o.natural();
        const gui::Vec2 to{std::round(was.x * (1 + c.dx)), std::round(was.y * (1 + c.dy))};
        o.own.in.screen = to;
        o.frame();
        EXPECT_EQ(o.want, was) << "a size that has not stayed changes nothing";
        o.resize_to(to);
        const float zoom = c.across ? to.x / n.x : (to.y - ui::prefs::BAR_H) / n.y;
        EXPECT_NEAR(o.want.x, std::round(n.x * zoom), 1.0f) << c.dx << " " << c.dy;
        EXPECT_NEAR(o.want.y, std::round(n.y * zoom + ui::prefs::BAR_H), 1.0f) << c.dx << " " << c.dy;
        EXPECT_NEAR(prefs::remembered_zoom(o.r.a->settings, "Echo"), zoom, 0.005f);
        prefs::remember_zoom(o.r.a->settings, "Echo", 1.0f);
    }
}

// A window that does not take the size asked for is asked again three
// times, then the size it keeps is taken as the user's, its zoom not
// remembered (the window had never reached its size).
TEST(FloatingWindows, AWindowThatRefusesItsSizeIsAskedThreeTimesMore) {
    OwnRig o;
    ASSERT_TRUE(o.settle());
    const gui::Vec2 n = o.natural();
    o.refuse = true;
    o.own.key(gui::Key::Plus, gui::Ctrl);
    o.frame();
    const gui::Vec2 target = o.want;
    EXPECT_EQ(target, o.at(1.1f));
    const int first = o.requests;
    const gui::Vec2 kept = o.own.in.screen;
    ASSERT_NE(kept, target);
    prefs::remember_zoom(o.r.a->settings, "Echo", 1.0f);
    for (int i = 0; i < 40 && o.requests < first + 4; ++i) {
        o.own.in.time += 0.3;
        o.frame();
    }
    EXPECT_EQ(o.requests, first + 3) << "three more requests of the same size, then the size kept is taken as it is";
    EXPECT_EQ(o.g().tries, 0);
    const float zoom = std::min(kept.x / n.x, (kept.y - ui::prefs::BAR_H) / n.y);
    EXPECT_EQ(o.want, kept) << "the size the window keeps";
    EXPECT_NEAR(o.g().zoom, zoom, 0.01f) << "the zoom that fits it";
    EXPECT_FLOAT_EQ(prefs::remembered_zoom(o.r.a->settings, "Echo"), 1.0f) << "not remembered";
    for (int i = 0; i < 10; ++i) {
        o.own.in.time += 0.3;
        o.frame();
    }
    EXPECT_EQ(o.requests, first + 3) << "and then left alone";
}

// A window that keeps a size of other proportions than its editor's
// (maximized, tiled, or a window manager that ignores the proportions)
// whether it opens so or the user gives it that size: asked for a few
// sizes, never past its display's room, then left at the size it keeps.
TEST(FloatingWindows, AWindowThatKeepsItsOwnSizeIsAskedAFewTimesWithinItsDisplay) {
    const gui::Vec2 room{1600, 900};
    for (const gui::Vec2 held : {gui::Vec2{1596, 500}, gui::Vec2{1000, 500}, gui::Vec2{700, 600}, gui::Vec2{1596, 880}}) {
        for (const bool opened : {true, false}) {
            OwnRig o(room);
            if (opened) {
                o.refuse = true;
                o.own.in.screen = held;
            } else {
                ASSERT_TRUE(o.settle());
            }
            const int first = o.requests;
            if (!opened) {
                o.refuse = true;
                o.own.in.screen = held;
            }
            for (int i = 0; i < 200; ++i) {
                o.own.in.time += 0.3;
                const int before = o.requests;
                o.frame();
                if (o.requests != before) {
                    EXPECT_LE(o.want.x, room.x) << held.x << " x " << held.y << (opened ? " opened" : " resized");
                    EXPECT_LE(o.want.y, room.y) << held.x << " x " << held.y << (opened ? " opened" : " resized");
                }
            }
            EXPECT_LE(o.requests - first, 4) << held.x << " x " << held.y << (opened ? " opened" : " resized");
            EXPECT_EQ(o.want, held) << "taken as it is";
            const gui::Vec2 n = o.natural();
            EXPECT_NEAR(o.g().zoom, std::clamp(std::min(held.x / n.x, (held.y - ui::prefs::BAR_H) / n.y), 0.25f, 3.0f), 0.01f)
                << held.x << " x " << held.y;
            prefs::remember_zoom(o.r.a->settings, "Echo", 1.0f);
        }
    }
}

// The Starwell II's window of its own takes 94% of its display's width (at
// most 1800 points) and its panel's height for that width, once in the run:
// opened again it keeps the size it is given; it has no zoom bar.
TEST(FloatingWindows, TheStarwellsWindowIsSizedToItsDisplayOnceARun) {
    const instrument::Machine* starwell = nullptr;
    for (const auto& m : instrument::machines)
        if (m.file_name && std::string_view(m.file_name) == "Starwell") starwell = &m;
    ASSERT_TRUE(starwell);
    struct Case {
        gui::Vec2 room;
        gui::Vec2 size;
    };
    // 1600 x 900: 1504 wide, its panel 499 high but at least 60% of 900;
    // 2400 x 1400: 1800 wide, its panel 546 high but at least 840; 1000 x 300: 940 wide, 409 but at most 95%
    const Case cases[] = {{{1600, 900}, {1504, 540}}, {{2400, 1400}, {1800, 840}}, {{1000, 300}, {940, 285}}};
    for (const auto& c : cases) {
        Rig r;
        r.a->float_wins.clear();
        r.a->add_instrument_track(instrument::machine_record(*starwell));
        const FloatWin w = FloatWin::inst(*r.a->selected_track);
        r.a->open_win(w);
        const theme::Theme& t = theme::THEMES[*theme::find("slate")];
        ui::prefs::Floating f;
        harness::Harness main, own;
        main.in.screen = {1480, 920};
        main.frame([&](gui::Ui& ui) { ui::prefs::floating(*r.a, ui, t, f, nullptr); });
        f.own.insert(w.text());
        own.in.screen = {900, 500};
        gui::Vec2 want;
        const auto frame = [&] { own.frame([&](gui::Ui& ui) { want = ui::prefs::own_window(*r.a, ui, t, f, nullptr, w, 0, c.room); }); };
        for (int i = 0; i < 4; ++i) frame();
        const float width = std::round(std::min(c.room.x * 0.94f, 1800.0f));
        const float height = std::round(std::clamp(width * 318.0f / 2000.0f + 260.0f, c.room.y * 0.6f, c.room.y * 0.95f));
        ASSERT_EQ(c.size, (gui::Vec2{width, height})) << "the table follows the rule";
        EXPECT_EQ(want, c.size) << c.room.x << " x " << c.room.y;
        EXPECT_EQ(own.ctx.find<gui::Vec2>(gui::Id::root().with("plugin-zoomed").with(w.text()).with("natural")), nullptr)
            << "no zoom, no snapping";
        // the user gives it another size: no new size is asked for, so it keeps it
        own.in.screen = {1200, 640};
        for (int i = 0; i < 4; ++i) frame();
        EXPECT_EQ(want, c.size) << "sized once: the user's size is left alone";
        // closed and opened again: at the size it opens with, not sized to its display again
        f.own.erase(w.text());
        f.windows.erase(w.text());
        std::erase(f.order, w.text());
        main.frame([&](gui::Ui& ui) { ui::prefs::floating(*r.a, ui, t, f, nullptr); });
        f.own.insert(w.text());
        const gui::Vec2 opening = ui::prefs::opening_size(*r.a, w);
        ASSERT_NE(opening, c.size);
        own.in.screen = opening;
        for (int i = 0; i < 4; ++i) frame();
        EXPECT_EQ(want, opening) << "sized once in the run: its opening size";
    }
}

// The Skyrell's window of its own at a remembered zoom of 1 opens at its
// editor's size times 1.25, and its bar shows 100%.
TEST(FloatingWindows, AnEditorWithABaseFactorShowsItsZoomWithoutIt) {
    const auto sky_was = prefs::editor_size("Skyrell");
    Rig r;
    r.a->float_wins.clear();
    prefs::remember_zoom(r.a->settings, "Skyrell", 1.0f);
    r.a->add_instrument_track(app::default_instrument(*app::instrument_kind("Skyrell")));
    const FloatWin w = FloatWin::inst(*r.a->selected_track);
    r.a->open_win(w);
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    ui::prefs::Floating f;
    harness::Harness main, own;
    main.in.screen = {1480, 920};
    main.frame([&](gui::Ui& ui) { ui::prefs::floating(*r.a, ui, t, f, nullptr); });
    f.own.insert(w.text());
    own.in.screen = ui::prefs::opening_size(*r.a, w);
    gui::Vec2 want, last{-1, -1};
    int same = 0;
    for (int i = 0; i < 60 && same < 5; ++i) {
        own.frame([&](gui::Ui& ui) { want = ui::prefs::own_window(*r.a, ui, t, f, nullptr, w, 0, gui::Vec2{2400, 1400}); });
        own.in.screen = want;
        same = want == last ? same + 1 : 0;
        last = want;
    }
    ASSERT_GE(same, 5);
    const gui::Vec2 n = *own.ctx.find<gui::Vec2>(gui::Id::root().with("plugin-zoomed").with(w.text()).with("natural"));
    EXPECT_FLOAT_EQ(prefs::base_factor("Skyrell"), 1.25f);
    EXPECT_EQ(want, (gui::Vec2{std::round(n.x * 1.25f), std::round(n.y * 1.25f + ui::prefs::BAR_H)}));
    EXPECT_NEAR(f.windows.at(w.text()).shown, 1.0f, 0.001f) << "the bar shows the zoom without the factor";
    if (sky_was) prefs::record_size("Skyrell", *sky_was);
}

}  // namespace floating_test

