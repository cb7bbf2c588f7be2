// The Preferences window under the pointer and the keyboard: the interface
// size and the General page's switches, the output device chosen from the
// Audio page (started again when picked again, and the fallback when it
// vanishes), the MIDI ports' switches,
// names and "Forget"; what the pages set survives the settings' text form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <imgui.h>

#include <set>

#include "null_app.hpp"
#include "screen.hpp"
#include "slate_theme.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/prefs/prefs.hpp"

namespace prefs_view {

using screen::ENTER;

struct PrefsWindow : screen::Rig {
    nullapp::Scope scope{"prefs-view"};
    std::unique_ptr<app::App> a;
    ui::prefs::Ports ports;
    gui::Context ctx;  // the theme cards' text

    PrefsWindow() {
        a = std::make_unique<app::App>(scope.quiet());
        theme::install_fonts(ctx.fonts(), TH);
        a->prefs_open = true;
        a->refresh_midi_names = false;  // the tests give the ports
    }
    gui::Vec2 wheel;  // turned in the next frame
    void frame(const std::string& typed = {}, std::vector<int> keys = {}) {
        gui::Input in = input();
        in.wheel = wheel;
        wheel = {};
        keys_down(typed, keys);
        kit.new_frame(in, 1.0 / 60);
        ui::prefs::window(*a, ctx, kit, TH, ports);
        kit.render();
        keys_up(keys);
    }
    void click(const std::string& label) {
        click_label(label, [&] { frame(); });
    }
    // The wheel turned over the page until its end shows.
    void scroll_page() {
        const auto at = kit.rect_of("theme-card-studio");
        ASSERT_TRUE(at);
        pointer = at->center();
        for (int i = 0; i < 10; ++i) {
            wheel = {0, -3};
            frame();
        }
    }
};

TEST(PrefsView, TheSizeButtonsAndGeneralSwitchesWriteTheSettings) {
    PrefsWindow w;
    w.click("+");
    EXPECT_FLOAT_EQ(w.a->settings.ui_scale, 1.0f + 0.05f);
    w.click("\u2212");
    EXPECT_NEAR(w.a->settings.ui_scale, 1.0f, 1e-6);
    w.click("150%");
    EXPECT_FLOAT_EQ(w.a->settings.ui_scale, 1.5f);
    w.click("theme-card-graphite");
    EXPECT_EQ(w.a->settings.theme, "graphite");
    w.scroll_page();
    w.click("Floating windows");
    EXPECT_EQ(w.a->settings.plugin_windows, app::PluginWindows::Floating);
    w.click("Arm several tracks with a plain click");
    EXPECT_TRUE(w.a->settings.multi_arm);
    EXPECT_TRUE(w.a->session.multi_arm);  // in use at once
    w.click("Show the project chooser when the app starts");
    EXPECT_TRUE(w.a->settings.no_start_menu);
    // what the page set is what the next start reads
    const auto text = app::settings_text(w.a->settings);
    ASSERT_TRUE(text);
    const auto back = app::parse_settings(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, w.a->settings);
}

// A theme card picked is the theme in use at once, with its own fonts in
// the window's context; one of the same font set reloads no font, so what
// was laid out before is still laid out.
TEST(PrefsView, APickedThemeIsInUseAtOnce) {
    const std::size_t keep = theme::CUR;
    PrefsWindow w;
    const std::string probe = "Preferences 0123 Wg";
    // the probe's width in a context that has only the given theme's fonts
    auto width_in = [&](const char* key) {
        gui::Context c;
        theme::install_fonts(c.fonts(), theme::THEMES[*theme::find(key)]);
        return c.fonts().layout(probe, "proportional", 13)->size.x;
    };
    auto width_here = [&] { return w.ctx.fonts().layout(probe, "proportional", 13)->size.x; };
    for (const char* key : {"studio", "graphite", "walnut", "slate"}) {
        SCOPED_TRACE(key);
        w.click(std::string("theme-card-") + key);
        EXPECT_EQ(theme::CUR, *theme::find(key));
        EXPECT_STREQ(theme::current().key, key);
        EXPECT_EQ(w.a->settings.theme, key);
        EXPECT_FLOAT_EQ(width_here(), width_in(key)) << "the theme's own fonts";
    }
    if (theme::system_font()) {
        EXPECT_NE(width_in("studio"), width_in("slate")) << "the two font sets differ, so the widths above tell them apart";
    }
    // walnut has studio's font set: its pick keeps the fonts and their layouts
    w.click("theme-card-studio");
    width_here();
    w.click("theme-card-walnut");
    EXPECT_STREQ(theme::current().key, "walnut");
    const auto misses = w.ctx.fonts().cache_misses();
    width_here();
    EXPECT_EQ(w.ctx.fonts().cache_misses(), misses) << "the probe laid out before the pick is still laid out";
    theme::CUR = keep;
}

// A theme card under the pointer shows the pointing hand; the page beside
// the cards leaves the cursor as it is.
TEST(PrefsView, AThemeCardUnderThePointerShowsTheHand) {
    PrefsWindow w;
    w.frame();
    const auto card = w.kit.rect_of("theme-card-walnut");
    ASSERT_TRUE(card);
    auto cursor_at = [&](gui::Vec2 at) {
        w.pointer = at;
        w.ctx.begin_frame({});
        w.frame();
        w.frame();
        return w.ctx.end_frame().cursor;
    };
    EXPECT_EQ(cursor_at(card->center()), gui::Cursor::Hand);
    EXPECT_EQ(cursor_at({card->min.x + 3, card->max.y - 3}), gui::Cursor::Hand) << "the whole card";
    EXPECT_EQ(cursor_at({card->min.x, card->min.y - 20}), gui::Cursor::Default) << "above the cards";
}

// The size row: eight presets 54 wide, 6 points apart, 10 points more
// before the step buttons, which are at least 26 by 24.
TEST(PrefsView, TheSizeRowIsLaidOutAsOneSpacedRow) {
    PrefsWindow w;
    w.frame();
    const auto p80 = w.kit.rect_of("80%"), p90 = w.kit.rect_of("90%"), p200 = w.kit.rect_of("200%");
    const auto minus = w.kit.rect_of("\u2212##size"), plus = w.kit.rect_of("+##size");
    ASSERT_TRUE(p80 && p90 && p200 && minus && plus);
    EXPECT_FLOAT_EQ(p80->width(), 54);
    EXPECT_FLOAT_EQ(p90->min.x - p80->max.x, 6);
    EXPECT_FLOAT_EQ(minus->min.x - p200->max.x, 6 + 10 + 6);
    for (const auto& r : {*minus, *plus}) {
        EXPECT_GE(r.width(), 26);
        EXPECT_GE(r.height(), 24);
    }
    EXPECT_FLOAT_EQ(minus->min.y, p200->min.y) << "one row";
    EXPECT_GT(plus->min.x, minus->max.x);
}

TEST(PrefsView, SizesHoldToTheirRangeAndTheForcedSizeWins) {
    struct Case {
        float setting;
        const char* forced;
        float size;
    };
    const Case cases[] = {{0, nullptr, 1}, {-1, nullptr, 1}, {5, nullptr, 3}, {0.2f, nullptr, 0.5f}, {1.15f, nullptr, 1.15f},
                          {2, "1.25", 1.25f}, {2, "large", 2}, {2, " 1.5", 2}, {2, "0", 2},
                          {2, "1e0", 1}, {2, "4", 4}, {2, "1.5 ", 2}, {2, "0x1p1", 2}, {2, "-1", 2}, {2, "inf", 2}, {2, "nan", 2},
                          {std::nanf(""), nullptr, 1}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ui::prefs::interface_size(c.setting, c.forced), c.size) << c.setting << " " << (c.forced ? c.forced : "");
    EXPECT_NEAR(ui::prefs::size_step(1.15f, -1), 1.1f, 1e-6);
    EXPECT_FLOAT_EQ(ui::prefs::size_step(0.52f, -1), 0.5f);
    EXPECT_FLOAT_EQ(ui::prefs::size_step(2.98f, 1), 3.0f);
}

// The frame's zoom factor follows the setting: a factor within 0.0005 of
// it stays (and asks for no frame), another takes the size held to its
// range and asks for a repaint.
TEST(PrefsView, TheZoomFactorFollowsTheSettingBeyondAHairsBreadth) {
    if (std::getenv("TDL_UIZOOM")) GTEST_SKIP() << "the run forces its size";
    struct Case {
        float factor, setting, after;
        bool changed;
    };
    const Case cases[] = {{1.0003f, 1.0f, 1.0003f, false}, {0.9996f, 0, 0.9996f, false}, {1.0f, 5.0f, 3.0f, true},
                          {1.0f, 0.2f, 0.5f, true},         {2.0f, -1.0f, 1.0f, true},     {1.5f, std::nanf(""), 1.0f, true},
                          {1.0f, 1.25f, 1.25f, true},       {1.25f, 1.2504f, 1.25f, false}, {1.25f, 1.2506f, 1.2506f, true}};
    for (const auto& c : cases) {
        gui::Context ctx;
        ctx.set_zoom_factor(c.factor);
        ctx.begin_frame(gui::Input{});
        (void)ctx.end_frame();
        ASSERT_FALSE(ctx.repaint_pending());
        app::Settings s;
        s.ui_scale = c.setting;
        EXPECT_EQ(ui::prefs::apply_ui_scale(ctx, s), c.changed) << c.factor << " " << c.setting;
        EXPECT_FLOAT_EQ(ctx.zoom_factor(), c.after) << c.factor << " " << c.setting;
        EXPECT_EQ(ctx.repaint_pending(), c.changed) << c.factor << " " << c.setting;
        EXPECT_FALSE(ui::prefs::apply_ui_scale(ctx, s)) << "applied once";
    }
    EXPECT_FALSE(ui::prefs::forced_size());
}

TEST(PrefsView, TheOutputIsChosenOnTheAudioPageAndAVanishedOneFallsBack) {
    PrefsWindow w;
    auto null = platform::audio::NullHost::null_device();
    auto studio = null;
    studio.name = "Studio Out";
    studio.id = null.id + 1;
    studio.outputs = 8;
    w.scope.host->set_devices({null, studio});
    w.a->refresh_devices();
    w.a->start_audio(app::pick_output(std::nullopt));
    w.click("Audio");
    EXPECT_EQ(w.a->prefs_page, 1);
    w.click("pref-out");
    w.click("Studio Out  \u00B7  8 out");
    ASSERT_EQ(w.a->settings.output.value_or(""), "Studio Out");
    ASSERT_TRUE(w.a->audio);
    EXPECT_EQ(w.a->audio->device.rfind("Studio Out", 0), 0u) << w.a->audio->device;
    // the device in use picked again starts the output again: the line of
    // an earlier failure goes, as after any start that works
    w.a->output_error = "No audio output found";
    w.click("pref-out");
    w.click("Studio Out  \u00B7  8 out");
    EXPECT_FALSE(w.a->output_error) << "the output was started again";
    EXPECT_EQ(w.a->audio->device.rfind("Studio Out", 0), 0u) << w.a->audio->device;
    // unplugged: the next start plays on the default, the choice is kept
    w.scope.host->set_devices({null});
    w.a->refresh_devices();
    w.a->start_audio(app::pick_output(w.a->settings.output));
    ASSERT_TRUE(w.a->audio);
    EXPECT_EQ(w.a->audio->device.rfind("Null", 0), 0u) << w.a->audio->device;
    EXPECT_EQ(w.a->settings.output.value_or(""), "Studio Out");
    // "System default" forgets the choice
    w.click("pref-out");
    w.click("System default");
    EXPECT_FALSE(w.a->settings.output);
}

TEST(PrefsView, MidiPortsKeepTheirSwitchAndNameUntilForgotten) {
    PrefsWindow w;
    w.click("MIDI");
    EXPECT_EQ(w.a->prefs_page, 2);
    // the ports as a scan would give them
    w.ports = {{"Keys A", "Pads"}, {"Synth Out"}};
    w.frame();
    // every port shown has its record
    ASSERT_EQ(w.a->settings.midi.size(), 3u);
    w.click("use-inPads");
    const auto record = [&](const std::string& name, bool output) {
        for (const auto& m : w.a->settings.midi)
            if (m.name == name && m.output == output) return std::optional<prefs::MidiPref>(m);
        return std::optional<prefs::MidiPref>();
    };
    ASSERT_TRUE(record("Pads", false));
    EXPECT_TRUE(record("Pads", false)->off);
    EXPECT_FALSE(record("Keys A", false)->off);
    w.click("alias-inKeys A");
    w.frame("Left hand");
    w.frame({}, {ENTER});
    EXPECT_EQ(record("Keys A", false)->alias, "Left hand");
    EXPECT_EQ(w.a->midi_port_label("Keys A"), "Left hand");
    // unplugged: still listed with its name and a way to forget it
    w.ports.inputs = {"Keys A"};
    w.click("Forget");
    EXPECT_FALSE(record("Pads", false));
    EXPECT_TRUE(record("Synth Out", true));
    EXPECT_TRUE(record("Keys A", false));
}

// The port tables are striped grids: with three inputs the first and the
// third port's rows lie on the faint background (the header row is the
// grid's first), the second's does not.
TEST(PrefsView, MidiTablesStripeEverySecondRow) {
    PrefsWindow w;
    const theme::Visuals v = theme::visuals(TH);
    w.kit.style(theme::style(TH), v);
    w.click("MIDI");
    w.ports = {{"Keys A", "Pads", "Drums"}, {}};
    w.frame();
    w.kit.new_frame(w.input(), 1.0 / 60);
    ui::prefs::window(*w.a, w.ctx, w.kit, TH, w.ports);
    const ImDrawData* d = w.kit.render();
    ASSERT_NE(d, nullptr);
    const ImU32 faint = IM_COL32(v.faint.r, v.faint.g, v.faint.b, v.faint.a);
    ASSERT_NE(faint, IM_COL32(v.window.r, v.window.g, v.window.b, v.window.a)) << "the stripes show on the window";
    // the rows the faint fills cover, by their top edge
    std::set<int> tops;
    for (int l = 0; l < d->CmdListsCount; ++l)
        for (const ImDrawVert& vx : d->CmdLists[l]->VtxBuffer)
            if (vx.col == faint) tops.insert(int(std::floor(vx.pos.y)));
    ASSERT_FALSE(tops.empty()) << "striped rows are drawn";
    // each stripe is one quad: two edges; two stripes for three rows
    EXPECT_EQ(tops.size(), 4u);
    const auto keys = w.kit.rect_of("alias-inKeys A"), pads = w.kit.rect_of("alias-inPads"), drums = w.kit.rect_of("alias-inDrums");
    ASSERT_TRUE(keys && pads && drums);
    auto striped = [&](const gui::Rect& r) {
        // a stripe's top edge above the field and its bottom edge below it
        const int mid = int(r.center().y);
        auto above = std::find_if(tops.rbegin(), tops.rend(), [&](int y) { return y <= mid; });
        if (above == tops.rend()) return false;
        const auto at = std::distance(tops.begin(), std::next(above).base());
        return at % 2 == 0;  // a top edge, not a bottom one
    };
    EXPECT_TRUE(striped(*keys));
    EXPECT_FALSE(striped(*pads));
    EXPECT_TRUE(striped(*drums));
}

}  // namespace prefs_view
