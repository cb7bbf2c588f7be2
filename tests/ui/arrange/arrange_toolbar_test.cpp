// The arrangement's toolbar, overview and click controls through the
// headless harness: the zoom and height sliders, the waveform-size,
// drag-mode, add-track and click menus, the ruler cell's keys, and the
// overview's span and its fit, centre, edge and body gestures. View
// controls record no undo step; the height slider and the menus' project
// changes record one each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "../gui/harness.hpp"
#include "arrange_song.hpp"
#include "instruments/kinds.hpp"
#include "null_app.hpp"
#include "slate_theme.hpp"
#include "ui/arrange/hooks.hpp"
#include "ui/arrange/toolbar.hpp"
#include "app/header_click.hpp"
#include "ui/arrange/view.hpp"
#include "ui/studio.hpp"
#include "support/project_setup.hpp"

namespace {

using arrange_tools::DragMode;

// Two audio tracks at 120 BPM, 48 kHz, 100 points a second; a 2-second
// clip from 1 s on the first track; the view fills 1200 x 600 points (the
// lanes from x 214, 986 points wide; the overview from y 26 to 66).
struct Band {
    nullapp::Scope s{"arrange-toolbar"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    harness::Harness h;
    static constexpr float W = 986, LANES_LEFT = 214;

    Band() {
        h.in.screen = {1200, 600};
        arrange_song::two_tracks(*a);
        frame();
    }
    void frame() {
        h.frame([&](gui::Ui& ui) { ui::arrange::show(*a, ui, TH, {{0, 0}, {1200, 600}}); });
    }
    std::size_t steps() const { return a->session.history.undo_list().size(); }
    // The x on the line `y` where the control with that hover text lies.
    float find(const std::string& hover, float y = 13) {
        for (float x = 2; x < 1200; x += 3) {
            h.move({x, y});
            frame();
            h.in.time += 2;
            frame();
            if (h.out.tooltip == hover) return x;
        }
        ADD_FAILURE() << "no control says \"" << hover << "\"";
        return -100;
    }
    void drag(gui::Vec2 from, gui::Vec2 to, int steps = 5) {
        h.drag(from, to, [&](gui::Ui& ui) { ui::arrange::show(*a, ui, TH, {{0, 0}, {1200, 600}}); }, steps);
    }
    void click(gui::Vec2 p, bool secondary = false) {
        h.move(p);
        frame();
        h.in.down[secondary ? 1 : 0] = true;
        frame();
        h.in.down[secondary ? 1 : 0] = false;
        frame();
    }
    // The menu the last request asked for.
    std::optional<ui::arrange::MenuKind> asked() {
        auto& q = ui::arrange::state(h.ctx).shared.menu_requests;
        if (q.empty()) return std::nullopt;
        const auto k = q.back().kind;
        q.clear();
        return k;
    }
    // Runs the entry with that label.
    void choose(const ui::arrange::Menu& m, const std::string& label) {
        for (const auto& e : m)
            if (e.label == label && e.act) return e.act(*a);
        ADD_FAILURE() << "no entry \"" << label << "\"";
    }
};

TEST(ArrangeToolbar, ZoomSliderRunsLogarithmicallyFromTwoToFourThousand) {
    struct Case {
        double zoom, u;
    };
    for (const Case c : {Case{2, 0}, Case{4000, 1}, Case{std::sqrt(8000.0), 0.5}, Case{1, 0}, Case{9000, 1}}) {
        EXPECT_NEAR(ui::arrange::zoom_slider(c.zoom), c.u, 1e-9) << c.zoom;
        EXPECT_NEAR(ui::arrange::zoom_from_slider(c.u), std::clamp(c.zoom, 2.0, 4000.0), 1e-6) << c.zoom;
    }
}

TEST(ArrangeToolbar, ZoomKeepsThePlayheadOnItsPixelElseTheMiddle) {
    struct Case {
        double scroll, play_s, zoom;
        double fixed_s;  // the time that keeps its x
    };
    // playhead in view; scrolled out of view (the middle stays); zooming out at the start
    for (const Case c : {Case{1, 3, 400, 3}, Case{0, 100, 400, 986.0 / 2 / 100}, Case{0, 0, 20, 0}}) {
        Band b;
        b.a->scroll = c.scroll;
        b.a->shared->position.store(std::int64_t(c.play_s * 48000));
        const double x_before = (c.fixed_s - b.a->scroll) * b.a->zoom;
        ui::arrange::zoom_keeping_playhead(*b.a, c.zoom, Band::W);
        EXPECT_EQ(b.a->zoom, c.zoom);
        EXPECT_GE(b.a->scroll, 0.0);
        EXPECT_NEAR((c.fixed_s - b.a->scroll) * b.a->zoom, x_before, 1e-6) << c.play_s;
    }
}

TEST(ArrangeToolbar, ZoomSliderDragZoomsWithoutAnUndoStep) {
    Band b;
    const float x = b.find("Horizontal zoom (also Ctrl+scroll, Ctrl+= and Ctrl+-)");
    const auto before = b.steps();
    b.drag({x, 13}, {x + 200, 13});
    EXPECT_NEAR(b.a->zoom, 4000.0, 1e-9);
    b.drag({x + 60, 13}, {x - 200, 13});
    EXPECT_NEAR(b.a->zoom, 2.0, 1e-12);
    EXPECT_EQ(b.steps(), before);
}

TEST(ArrangeToolbar, HeightSliderSetsEveryOrdinaryTrackInOneStep) {
    Band b;
    setup::project(*b.a).add_track();
    model::Track autom;
    autom.id = setup::project(*b.a).take_id();
    autom.automates = model::Node{model::NodeMaster{}};
    autom.height = 50;
    setup::project(*b.a).tracks.push_back(autom);
    const float heights[] = {40, 60, 110};
    for (std::size_t i = 0; i < 3; ++i) setup::project(*b.a).tracks[i].height = heights[i];
    setup::commit(*b.a);
    EXPECT_FLOAT_EQ(ui::arrange::mean_height(b.a->project), 70);
    const float x = b.find("Vertical zoom: the height of every track (pinch over the track list to zoom too)");
    const auto before = b.steps();
    b.drag({x, 13}, {x + 300, 13});
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(b.a->project.tracks[i].height, 320) << i;
    EXPECT_EQ(b.a->project.tracks[3].height, 50);
    EXPECT_EQ(b.steps(), before + 1);
    b.a->session.undo();
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(b.a->project.tracks[i].height, heights[i]) << i;
    // with no ordinary tracks the slider shows 76
    setup::project(*b.a).tracks = {autom};
    EXPECT_FLOAT_EQ(ui::arrange::mean_height(b.a->project), 76);
}

TEST(ArrangeToolbar, WaveSizeMenuShowsTheStoredFactor) {
    struct Case {
        float stored;
        const char* button;   // the factor the button shows
        const char* selected;
    };
    for (const Case c : {Case{1.5f, "1.5", "\u00D71.5"}, Case{0.5f, "1", "\u00D71"}, Case{2.004f, "2", "\u00D72"}, Case{0, "1", "\u00D71"}}) {
        Band b;
        b.a->settings.wave_zoom = c.stored;
        EXPECT_EQ(ui::arrange::factor_text(std::max(c.stored, 1.0f)), c.button);
        const auto m = ui::arrange::wave_size_menu(*b.a);
        ASSERT_EQ(m.size(), 8u);
        EXPECT_EQ(m[0].label, "Waveform size");
        int picked = 0;
        for (const auto& e : m)
            if (e.selected) {
                ++picked;
                EXPECT_EQ(e.label, c.selected);
            }
        EXPECT_EQ(picked, 1) << c.stored;
    }
    Band b;
    const float x = b.find("Waveform size: draws quiet audio taller (only the picture; the sound is unchanged)");
    b.click({x, 13});
    EXPECT_EQ(b.asked(), ui::arrange::MenuKind::WaveSize);
    const auto before = b.steps();
    b.choose(ui::arrange::wave_size_menu(*b.a), "\u00D73");
    EXPECT_EQ(b.a->settings.wave_zoom, 3.0f);
    EXPECT_EQ(b.steps(), before);
}

TEST(ArrangeToolbar, TheChosenDragModeDecidesTheNextDrop) {
    Band b;
    const float x = b.find(ui::arrange::drag_mode_hover(DragMode::NoOverlap));
    b.click({x, 13});
    EXPECT_EQ(b.asked(), ui::arrange::MenuKind::DragMode);
    b.choose(ui::arrange::drag_mode_menu(*b.a), "Shuffle L");
    EXPECT_EQ(b.a->settings.drag_mode, DragMode::ShuffleL);
    int selected = 0;
    for (const auto& e : ui::arrange::drag_mode_menu(*b.a)) selected += e.selected ? (e.label == "Shuffle L" ? 1 : 100) : 0;
    EXPECT_EQ(selected, 1);
    // a clip dragged by its name bar onto the empty second track slides back to its start
    const float cx = Band::LANES_LEFT + 150, lane0 = 126 + 8, lane1 = 126 + 76 + 8;
    b.drag({cx, lane0}, {cx + 100, lane1});
    ASSERT_EQ(b.a->project.tracks[1].clips.size(), 1u);
    EXPECT_EQ(b.a->project.tracks[1].clips[0].start, 0);
}

// The ruler cell (left of the ruler, 66 to 98) holds the keys at every
// width of the header column, down to its narrowest.
TEST(ArrangeToolbar, RulerCellKeys) {
    const std::string bus_hover = "Add a bus (shows in the mixer)",
                      tempo_hover = "The tempo track: tempo changes and ramps over the song (Shift+Ctrl+T)",
                      gain_hover = "Region gain lines (Shift+Ctrl+G): click a region to add a point, drag to move, Alt-click to remove";
    const float y = 66 + 16;
    for (const float header : {190.0f, 214.0f, 320.0f}) {
        SCOPED_TRACE(header);
        Band b;
        ui::arrange::state(b.h.ctx).header = header;
        b.frame();
        const auto before = b.steps();
        const float bus = b.find(bus_hover, y);
        b.click({bus, y});
        b.click({bus, y});
        ASSERT_EQ(b.a->project.buses.size(), 2u);
        EXPECT_EQ(b.a->focus, (model::Node{model::NodeBus{b.a->project.buses[1].id}}));
        EXPECT_EQ(b.steps(), before + 2);
        const float tempo = b.find(tempo_hover, y);
        b.click({tempo, y});
        EXPECT_TRUE(b.a->show_tempo_track);
        const float gain = b.find(gain_hover, y);
        b.click({gain, y});
        EXPECT_TRUE(b.a->gain_lines);
        EXPECT_EQ(b.steps(), before + 2);
        b.a->session.undo();
        EXPECT_TRUE(b.a->show_tempo_track && b.a->gain_lines);
        EXPECT_TRUE(bus < tempo && tempo < gain) << "left to right";
        // "+ Track" follows "Gain", still inside the cell
        float add = gain;
        do {
            add += 3;
            b.h.move({add, y});
            b.frame();
            b.h.in.time += 2;
            b.frame();
        } while (b.h.out.tooltip == gain_hover);
        EXPECT_TRUE(b.h.out.tooltip.empty()) << "\"+ Track\" shows no hover text";
        b.click({add + 12, y});
        EXPECT_LT(add + 12, header - 8);
        EXPECT_EQ(b.asked(), ui::arrange::MenuKind::AddTrack);
        const auto m = ui::arrange::add_track_menu(*b.a);
        ASSERT_GT(m.size(), 1u);
        const std::size_t tracks = b.a->project.tracks.size();
        b.choose(m, "Audio track");
        EXPECT_EQ(b.a->project.tracks.size(), tracks + 1);
        // a click on the ruler beside the cell does not reach a key
        const std::size_t buses = b.a->project.buses.size();
        b.click({header + 40, y + 10});
        EXPECT_EQ(b.a->project.buses.size(), buses);
        EXPECT_FALSE(b.asked().has_value());
    }
}

TEST(ArrangeClickStrip, SoundAndOptionsAreOneStepEach) {
    Band b;
    // the click strip lies below the ruler (66 + 32)
    const float y = 66 + 32 + 14;
    const float x = b.find("The click's sound (right-click: accent, only while recording)", y);
    b.click({x, y});
    EXPECT_EQ(b.asked(), ui::arrange::MenuKind::ClickSound);
    b.click({x, y}, true);
    EXPECT_EQ(b.asked(), ui::arrange::MenuKind::ClickOptions);
    const auto before = b.steps();
    b.choose(ui::arrange::click_sound_menu(*b.a), "Woodblock");
    EXPECT_EQ(b.a->project.click.sound, model::ClickSound::Wood);
    EXPECT_EQ(b.steps(), before + 1);
    b.a->session.replan = false;
    b.choose(ui::arrange::click_sound_menu(*b.a), "Woodblock");  // the same sound: nothing new, the plan sent again
    EXPECT_EQ(b.steps(), before + 1);
    EXPECT_TRUE(b.a->session.replan);
    // the level: 0.2 dB a point, one step for the drag
    const float lx = b.find("Click level", y);
    setup::project(*b.a).click.volume_db = -10;
    b.drag({lx + 10, y}, {lx + 30, y});
    EXPECT_NEAR(b.a->project.click.volume_db, -6, 0.01);
    EXPECT_EQ(b.steps(), before + 2);
    b.drag({lx + 10, y}, {lx + 300, y});
    EXPECT_EQ(b.a->project.click.volume_db, 6.0f);
    const auto after_level = b.steps();
    const bool accent = b.a->project.click.accent;
    const auto opts = ui::arrange::click_options_menu(*b.a);
    ASSERT_EQ(opts.size(), 3u);
    EXPECT_TRUE(opts[0].keep_open);
    opts[0].act(*b.a);
    EXPECT_EQ(b.a->project.click.accent, !accent);
    EXPECT_EQ(b.steps(), after_level + 1);
    // the pan slider: heard every frame, one step when its drag ends
    ASSERT_EQ(opts[2].kind, ui::arrange::Entry::Kind::Slider);
    EXPECT_EQ(opts[2].label, "Pan");
    for (float v : {0.1f, 0.3f, 0.5f}) {
        ui::arrange::click_options_menu(*b.a)[2].slide(*b.a, v, false);
        EXPECT_FLOAT_EQ(b.a->project.click.pan, v);
        EXPECT_EQ(b.steps(), after_level + 1);
    }
    ui::arrange::click_options_menu(*b.a)[2].slide(*b.a, 0.5f, true);
    EXPECT_EQ(b.steps(), after_level + 2);
    EXPECT_FLOAT_EQ(ui::arrange::click_options_menu(*b.a)[2].value, 0.5f);
    ui::arrange::click_options_menu(*b.a)[2].slide(*b.a, 7.0f, true);
    EXPECT_FLOAT_EQ(b.a->project.click.pan, 1.0f) << "held to the range";
}

TEST(ArrangeClickStrip, RightClickAnywhereInTheCellAsksForTheOptionsOnce) {
    Band b;
    const float y = 66 + 32 + 14;
    const float sound = b.find("The click's sound (right-click: accent, only while recording)", y);
    const float level = b.find("Click level", y);
    // the label, the level field, the sound list and the cell's empty right end
    for (const float x : {20.0f, level, sound, 205.0f}) {
        b.click({x, y}, true);
        auto& q = ui::arrange::state(b.h.ctx).shared.menu_requests;
        ASSERT_EQ(q.size(), 1u) << x;
        EXPECT_EQ(q.back().kind, ui::arrange::MenuKind::ClickOptions) << x;
        q.clear();
    }
    // a right-click on the lane part of the strip asks for nothing
    b.click({600, y}, true);
    EXPECT_FALSE(b.asked().has_value());
    // the primary presses stay with the controls
    b.click({sound, y});
    EXPECT_EQ(b.asked(), ui::arrange::MenuKind::ClickSound);
}

TEST(ArrangeOverview, SpanCoversTheSongOrWhatTheLanesShow) {
    struct Case {
        std::int64_t clip_end;  // 0: no clip
        double zoom;
        double span;
    };
    // the lanes show 986 / zoom seconds
    for (const Case c : {Case{0, 1000, 8}, Case{0, 50, 986.0 / 50}, Case{100 * 48000, 100, 112}, Case{100 * 48000, 5, 986.0 / 5}}) {
        Band b;
        setup::project(*b.a).tracks[0].clips.clear();
        setup::project(*b.a).loop_start = setup::project(*b.a).loop_end = 0;
        if (c.clip_end) {
            model::Clip k;
            k.id = setup::project(*b.a).take_id();
            k.start = c.clip_end - 48000;
            k.len = 48000;
            setup::project(*b.a).tracks[1].insert(std::move(k), setup::project(*b.a).next_id);
        }
        b.a->zoom = c.zoom;
        EXPECT_NEAR(ui::arrange::map_span(*b.a, Band::W), c.span, 1e-9) << c.clip_end << " " << c.zoom;
    }
}

TEST(ArrangeOverview, FitCentreEdgeAndBodyGesturesSteerTheLanes) {
    // the well runs from x 220 to 1194 (974 points)
    Band b;
    const float well = 220, ww = 974, y = 46;
    const auto before = b.steps();
    double span = ui::arrange::map_span(*b.a, Band::W);
    auto x_of = [&](double s) { return well + float(s / span) * ww; };
    // a double-click fits the song
    b.h.move({900, y});
    b.frame();
    for (int i = 0; i < 2; ++i) {
        b.h.press();
        b.frame();
        b.h.release();
        b.frame();
    }
    EXPECT_NEAR(b.a->zoom, Band::W / (ui::arrange::map_span(*b.a, Band::W) / 1.04), 1e-6);
    EXPECT_EQ(b.a->scroll, 0.0);
    // a click outside the window centres it there
    b.a->zoom = 400;  // 2.465 s shown
    b.h.in.time += 1;
    b.frame();
    span = ui::arrange::map_span(*b.a, Band::W);
    b.click({x_of(6), y});
    EXPECT_NEAR(b.a->scroll, 6 - 986.0 / 400 / 2, 0.02);
    // the left edge dragged far right leaves at least the largest zoom's width
    const float left = x_of(b.a->scroll);
    b.drag({left, y}, {1190, y});
    EXPECT_NEAR(b.a->zoom, 4000.0, 1e-6);
    // the body dragged sideways pans by the strip's scale; down zooms in
    b.a->zoom = 400;
    b.a->scroll = 1;
    b.frame();
    span = ui::arrange::map_span(*b.a, Band::W);
    const float mid = x_of(1 + 986.0 / 400 / 2);
    b.drag({mid, y}, {mid + ww / float(span), y});  // one second to the right
    EXPECT_NEAR(b.a->scroll, 2, 0.01);
    EXPECT_NEAR(b.a->zoom, 400, 1e-9);
    b.drag({mid, y}, {mid, y + 60});
    EXPECT_NEAR(b.a->zoom, 800, 1e-6);
    EXPECT_EQ(b.steps(), before);
}

// A pinch over the strip, as Ctrl with the wheel, zooms around the middle
// of the part the lanes show; the wheel alone pans by the strip's scale.
TEST(ArrangeOverview, APinchOrCtrlWheelZoomsAroundTheWindowsMiddle) {
    struct Case {
        gui::Vec2 pinch;
        float wheel;
        gui::Mods mods;
        double zoom;  // from 100
    };
    for (const Case c : {Case{{2, 2}, 0, gui::NoMods, 200}, Case{{0.5f, 0.5f}, 0, gui::NoMods, 50},
                         Case{{1, 1}, 1, gui::Ctrl, 100 * std::pow(1.0015, double(gui::Context::WHEEL_STEP))}}) {
        Band b;
        b.a->zoom = 100;
        b.a->scroll = 20;
        b.frame();
        const double middle = 20 + Band::W / 100.0 / 2;
        b.h.move({700, 46});
        b.frame();
        b.h.in.zoom = c.pinch;
        b.h.in.wheel = {0, c.wheel};
        b.h.in.mods = c.mods;
        b.frame();
        b.h.in.mods = gui::NoMods;
        EXPECT_NEAR(b.a->zoom, c.zoom, 1e-6) << c.pinch.x << " " << c.wheel;
        EXPECT_NEAR(b.a->scroll + Band::W / b.a->zoom / 2, middle, 1e-6) << "the middle stays";
    }
    // the wheel alone pans: a step of it moves the window by the strip's scale
    Band b;
    b.a->zoom = 100;
    b.a->scroll = 20;
    b.frame();
    const double span = ui::arrange::map_span(*b.a, Band::W);
    b.h.move({700, 46});
    b.frame();
    b.h.in.wheel = {0, -1};
    b.frame();
    EXPECT_NEAR(b.a->scroll, 20 + span * gui::Context::WHEEL_STEP / 974, 1e-6);
    EXPECT_EQ(b.a->zoom, 100);
}

// The bar numbers are drawn in white at alpha 45 in linear light, a
// colour brighter than its alpha, carried premultiplied as it is.
TEST(ArrangeOverview, BarNumbersAddTheirLight) {
    Band b;
    b.frame();
    const std::uint32_t number = studio::pm(117, 117, 117, 45);
    std::size_t glyph_corners = 0;
    for (const auto& e : b.h.sink.entries)
        for (const auto& v : e.mesh.vertices)
            if (v.color == number && v.pos.y >= 26 && v.pos.y < 66) ++glyph_corners;
    EXPECT_GE(glyph_corners, 4u) << "at least one number of the strip";
}

// The window's frame (y 27 to 65) is a veil of white light: white at alpha
// 6/255 in linear light while idle, 14/255 while held. Premultiplied in
// linear light each channel holds the sRGB encoding of the alpha:
// 1.055 * (6/255)^(1/2.4) - 0.055 = 0.1662, x 255 = 42.4; for 14/255,
// 0.2598 x 255 = 66.2. Added to the well's #0C0C0C as premultiplied
// colours are, the idle veil shows 42 + 12 x 249/255 = 54, where white at
// straight alpha 6 showed 6 + 12 x 249/255 = 18. The outline is the accent
// at alpha 200 (idle) or 255 (held).
TEST(ArrangeOverview, TheWindowFrameIsAVeilOfWhiteLight) {
    Band b;
    b.a->zoom = 400;  // 2.465 s of an 8 s span: the window from x 220 to 520
    b.frame();
    const gui::Rgba acc = theme::accent(TH);
    struct Case {
        const char* state;
        std::uint32_t fill, outline;
    };
    const Case idle{"idle", studio::pm(42, 42, 42, 6), gui::premultiplied({acc.r, acc.g, acc.b, 200})};
    const Case held{"held", studio::pm(66, 66, 66, 14), gui::premultiplied({acc.r, acc.g, acc.b, 255})};
    // The colours of the meshes whose painted corners run from the frame's
    // top to its bottom (the fill and the outline; nothing else of the strip
    // reaches both).
    auto frame_colours = [&] {
        std::set<std::uint32_t> seen;
        for (const auto& e : b.h.sink.entries) {
            float top = 1e9f, bottom = -1e9f;
            std::set<std::uint32_t> colours;
            for (const auto& v : e.mesh.vertices)
                if (v.color >> 24) {
                    top = std::min(top, v.pos.y);
                    bottom = std::max(bottom, v.pos.y);
                    colours.insert(v.color);
                }
            if (std::abs(top - 27.5f) < 0.05f && std::abs(bottom - 64.5f) < 0.05f) seen.insert(colours.begin(), colours.end());
        }
        return seen;
    };
    auto expect = [&](const Case& c) {
        EXPECT_EQ(frame_colours(), (std::set<std::uint32_t>{c.fill, c.outline})) << c.state;
    };
    b.h.move({370, 46});
    b.frame();
    expect(idle);
    b.h.press();
    b.frame();
    for (const float x : {380.0f, 390.0f, 400.0f}) {
        b.h.move({x, 46});
        b.frame();
        expect(held);
    }
    b.h.release();
    b.frame();
    expect(idle);
}

TEST(ArrangeOverview, DrawsNoMoreWhenTheLocatorLiesFarOut) {
    // The strip's span reaches the locator; its bar lines stay as many as the
    // well has room for, wherever the locator lies (and whatever the tempo map).
    for (const bool fast_map : {false, true}) {
        Band b;
        if (fast_map) {
            setup::project(*b.a).tempo_map.push_back({8, 300});
            setup::project(*b.a).bpm = 20;
        }
        b.frame();
        const std::size_t near = b.h.sink.triangles();
        for (const double at : {3600.0 * 48000, 1e12, 1e13}) {
            b.a->locator = std::int64_t(at);
            b.frame();
            EXPECT_LT(b.h.sink.triangles(), near + (fast_map ? 6000 : 400)) << at << (fast_map ? " with a faster map" : "");
        }
    }
}

}  // namespace

namespace {

TEST(ArrangeHeaderTexts, RoutingLineNamesTheGroupTheOutputAndTheSends) {
    model::Project p;
    p.add_track();
    const std::uint64_t bus = p.add_bus();
    p.buses.back().name = "Drums";
    model::Group g;
    g.id = p.take_id();
    g.name = "Kit";
    p.groups.push_back(g);
    struct Case {
        std::optional<model::Dest> out;
        std::size_t sends;
        bool grouped;
        const char* text;
    };
    const Case cases[] = {
        {std::nullopt, 0, false, "Out: Master"},
        {model::DestBus{bus}, 1, false, "Out: Drums  \u00B7  1 send"},
        {model::DestBus{bus}, 2, true, "Kit  \u00B7  Out: Drums  \u00B7  2 sends"},
        {model::DestBus{bus + 100}, 0, false, "Out: "},  // a bus that is gone
    };
    for (const Case& c : cases) {
        model::Track t = p.tracks[0];
        if (c.out) t.ch.output = *c.out;
        t.ch.sends.resize(c.sends);
        if (c.grouped) t.group = g.id;
        EXPECT_EQ(ui::arrange::routing_line(p, t), c.text);
    }
}

TEST(ArrangeHeaderTexts, InstrumentAndInputButtonsAct) {
    Band b;
    setup::project(*b.a).tracks[1].instrument = instrument::Instrument::of(synth::SynthParams::defaults());
    setup::commit(*b.a);
    const model::Track& audio = b.a->project.tracks[0];
    const model::Track& synth = b.a->project.tracks[1];
    ASSERT_FALSE(ui::arrange::badge_label(*b.a, audio).empty());
    EXPECT_EQ(ui::arrange::badge_label(*b.a, synth), synth.instrument->name());
    // in the strip look the buttons sit at the row's bottom right (bottom - 19 .. - 3)
    ASSERT_TRUE(TH.tone.hardware_look);
    const float y0 = 126 + 76 - 11, y1 = 126 + 2 * 76 - 11;
    const float xi = b.find("Input: " + ui::arrange::badge_label(*b.a, audio) + " (click to change)", y0);
    b.click({xi + 2, y0});
    ASSERT_EQ(b.asked(), ui::arrange::MenuKind::Input);
    const float xs = b.find("Open " + synth.instrument->name(), y1);
    b.click({xs + 2, y1});
    EXPECT_EQ(b.a->selected_track, synth.id);
    EXPECT_EQ(b.a->focus, (model::Node{model::NodeTrack{synth.id}}));
}

// A track is hidden by a closed folder as far as 33 folders up, and by
// none further up; a closed folder hides its members, not itself.
TEST(ArrangeHeaderTexts, AClosedFolderHidesTracksNestedUpTo33Deep) {
    for (const std::size_t depth : {std::size_t(1), std::size_t(33), std::size_t(34)}) {
        model::Project p;
        // folders 1 .. depth, each inside the one before, the outermost closed, then a track in the innermost
        for (std::size_t k = 1; k <= depth + 1; ++k) {
            model::Track t;
            t.id = k;
            if (k > 1) t.parent = k - 1;
            if (k <= depth) t.folder = model::Folder{k > 1, std::nullopt, false};
            p.tracks.push_back(t);
        }
        EXPECT_FALSE(arrange::hidden(p, 0)) << depth;
        EXPECT_EQ(arrange::hidden(p, depth), depth <= 33) << depth;
    }
}

// A dragged header lands where the pointer is in the frame the button is
// up with a known pointer: let go below the other track it moves there in
// one step; a frame without a pointer waits, and let go back on its own row
// it moves nothing and records nothing.
TEST(ArrangeHeaderTexts, AHeaderDragLandsWhereThePointerIsWhenLetGo) {
    auto order = [](const app::App& a) {
        std::vector<std::uint64_t> v;
        for (const auto& t : a.project.tracks) v.push_back(t.id);
        return v;
    };
    for (const bool lost : {false, true}) {
        Band b;
        const auto before = order(*b.a);
        const auto steps = b.steps();
        ASSERT_EQ(before.size(), 2u);
        b.h.move({60, 132});
        b.frame();
        b.h.in.down[0] = true;
        b.frame();
        for (float y = 140; y <= 270; y += 10) {
            b.h.move({60, y});
            b.frame();
        }
        if (lost) {
            // the pointer leaves the window, then the button comes up
            b.h.in.pointer.reset();
            b.frame();
            b.h.in.down[0] = false;
            b.frame();
            EXPECT_EQ(order(*b.a), before);
            EXPECT_EQ(b.steps(), steps);
            b.h.move({60, 132});
            b.frame();
            EXPECT_EQ(order(*b.a), before);
            EXPECT_EQ(b.steps(), steps);
        } else {
            b.h.in.down[0] = false;
            b.frame();
            EXPECT_EQ(order(*b.a), (std::vector<std::uint64_t>{before[1], before[0]}));
            EXPECT_EQ(b.steps(), steps + 1);
        }
        // the drag is over: moving on changes nothing
        b.h.move({60, 270});
        b.frame();
        EXPECT_EQ(b.steps(), lost ? steps : steps + 1);
    }
}

TEST(ArrangeHeaderTexts, TheTrackMenuRoutesTheOutputInOneStep) {
    Band b;
    const std::uint64_t bus = b.a->session.add_bus();
    const std::uint64_t id = b.a->project.tracks[0].id;
    const auto m = ui::arrange::track_menu(*b.a, id, nullptr);
    const auto out = std::find_if(m.begin(), m.end(), [](const auto& e) { return e.label == "Output"; });
    ASSERT_NE(out, m.end());
    ASSERT_GE(out->children.size(), 4u);  // Master, the bus, a separator, "New bus"
    EXPECT_TRUE(out->children[0].selected);
    const auto before = b.steps();
    b.choose(out->children, b.a->project.buses[0].name);
    EXPECT_EQ(b.a->project.tracks[0].ch.output, (model::Dest{model::DestBus{bus}}));
    EXPECT_EQ(b.steps(), before + 1);
    b.choose(ui::arrange::output_menu(*b.a, id), "New bus");
    ASSERT_EQ(b.a->project.buses.size(), 2u);
    EXPECT_EQ(b.a->project.tracks[0].ch.output, (model::Dest{model::DestBus{b.a->project.buses[1].id}}));
    EXPECT_EQ(b.steps(), before + 2) << "the new bus and the routing are one step";
    b.a->session.undo();
    EXPECT_EQ(b.a->project.buses.size(), 1u);
    EXPECT_EQ(b.a->project.tracks[0].ch.output, (model::Dest{model::DestBus{bus}}));
}

}  // namespace

namespace {

// A folder (row 0) holding two tracks and a folder of one more.
struct FolderBand : Band {
    std::uint64_t folder = 0, inner = 0;
    FolderBand() {
        auto& ts = setup::project(*a).tracks;
        ts.clear();
        for (int i = 0; i < 5; ++i) setup::project(*a).add_track();
        folder = ts[0].id;
        inner = ts[3].id;
        ts[0].folder = model::Folder{};
        ts[3].folder = model::Folder{};
        ts[1].parent = ts[2].parent = ts[3].parent = folder;
        ts[4].parent = inner;
        setup::commit(*a);
        frame();
    }
};

TEST(ArrangeFolderHeader, MuteAndSoloActOnTheBusOrTheTracksDirectlyInside) {
    for (const bool with_bus : {false, true}) {
        FolderBand f;
        std::uint64_t bus = 0;
        if (with_bus) {
            bus = setup::project(*f.a).add_bus();
            setup::project(*f.a).tracks[0].folder->bus = bus;
            setup::commit(*f.a);
        }
        const auto before = f.steps();
        f.click({f.find("Mute everything in the folder", 140), 140});
        f.click({f.find("Solo everything in the folder", 140), 140});
        EXPECT_EQ(f.steps(), before + 2);
        const auto& ts = f.a->project.tracks;
        if (with_bus) {
            const model::Channel* ch = setup::project(*f.a).channel_mut(model::NodeBus{bus});
            ASSERT_TRUE(ch);
            EXPECT_TRUE(ch->mute && ch->solo);
            EXPECT_FALSE(ts[1].ch.mute || ts[2].ch.mute);
        } else {
            EXPECT_TRUE(ts[1].ch.mute && ts[2].ch.mute && ts[3].ch.mute);
            EXPECT_TRUE(ts[1].ch.solo && ts[2].ch.solo);
            EXPECT_FALSE(ts[4].ch.mute);  // inside the inner folder: its own state
        }
        // lit now, a second click switches it off again
        f.click({f.find("Mute everything in the folder", 140), 140});
        EXPECT_FALSE(with_bus ? setup::project(*f.a).channel_mut(model::NodeBus{bus})->mute : ts[1].ch.mute);
    }
}

TEST(ArrangeFolderHeader, AnEmptyFolderHasNothingToSwitch) {
    Band b;
    setup::project(*b.a).tracks[0].folder = model::Folder{};
    setup::commit(*b.a);
    const auto before = b.steps();
    b.click({b.find("Mute everything in the folder", 140), 140});
    EXPECT_EQ(b.steps(), before);
}

TEST(ArrangeFolderHeader, BusFaderIsOneStepAndShiftIsFiveTimesFiner) {
    struct Case {
        std::uint8_t mods;
        float volume;
    };
    // the fader runs from x0 + 26 to xr - 54, x 26 to 159 (133 points for 66 dB); dragged 26 points from -20 dB
    for (const Case c : {Case{gui::NoMods, -20 + 26.0f / 133 * 66}, Case{gui::Shift, -20 + 0.2f * 26 / 133 * 66}}) {
        FolderBand f;
        const std::uint64_t bus = setup::project(*f.a).add_bus();
        setup::project(*f.a).tracks[0].folder->bus = bus;
        setup::project(*f.a).channel_mut(model::NodeBus{bus})->volume_db = -20;
        setup::commit(*f.a);
        f.frame();
        const auto before = f.steps();
        f.h.in.mods = c.mods;
        f.drag({60, 170}, {86, 170});
        f.h.in.mods = gui::NoMods;
        EXPECT_NEAR(setup::project(*f.a).channel_mut(model::NodeBus{bus})->volume_db, c.volume, 0.01);
        EXPECT_EQ(f.steps(), before + 1);
    }
}

TEST(ArrangeFolderHeader, TheTriangleOpensAndClosesTheNameSelects) {
    FolderBand f;
    // the folder's row starts at y 126: the triangle's area is x 8..24, y 131..149
    ASSERT_TRUE(f.a->project.tracks[0].folder->open);
    const auto before = f.steps();
    f.click({16, 140});
    EXPECT_FALSE(f.a->project.tracks[0].folder->open);
    EXPECT_EQ(f.steps(), before + 1);
    f.click({16, 140});
    EXPECT_TRUE(f.a->project.tracks[0].folder->open);
    // a click on the name (from x 26) selects the folder and leaves it open
    f.click({40, 140});
    EXPECT_TRUE(f.a->project.tracks[0].folder->open);
    EXPECT_EQ(f.a->selected_track, f.folder);
    EXPECT_EQ(f.steps(), before + 2);
}

// An instrument stack's audition and arm keys take their clicks: the
// folder's name area stops short of them.
TEST(ArrangeFolderHeader, AStacksAuditionAndArmKeysTakeTheirClicks) {
    FolderBand f;
    setup::project(*f.a).tracks[0].folder->stack = true;
    setup::commit(*f.a);
    f.frame();
    f.click({f.find("Audition: play every instrument in the stack from the keyboard", 140), 140});
    EXPECT_TRUE(f.a->project.tracks[0].listen);
    f.click({f.find("Arm the stack: every instrument in it plays, and records", 140), 140});
    EXPECT_TRUE(f.a->project.tracks[0].arm);
}

TEST(ArrangeFolderHeader, TheMenuButtonAsksForTheFolderMenu) {
    FolderBand f;
    f.click({f.find("Folder menu", 140), 140});
    EXPECT_EQ(f.asked(), ui::arrange::MenuKind::Folder);
}

}  // namespace

namespace {

TEST(ArrangeLaneHeaders, LanesAreAddedSwitchedRetargetedAndRemovedOneStepEach) {
    Band b;
    model::Track& tr = setup::project(*b.a).tracks[0];
    const std::uint64_t id = tr.id;
    auto lanes = [&]() -> const std::vector<automation::Lane>& { return b.a->project.track(id)->auto_; };
    auto step = b.steps();
    // the automation key of a track without lanes adds the first free one
    b.click({b.find("Show automation (right-click: mode). Read: the lanes play and the controls follow them", 140), 140});
    ASSERT_EQ(lanes().size(), 1u);
    EXPECT_EQ(lanes()[0].target, automation::Target{automation::Volume{}});
    EXPECT_TRUE(b.a->project.track(id)->auto_open);
    EXPECT_EQ(b.steps(), ++step);
    // the lane's header lies below the track's row (126 + 76)
    const float head = 126 + 76 + 14, second = 126 + 76 + 35;
    b.click({b.find("Automate another setting", second), second});
    ASSERT_EQ(lanes().size(), 2u);
    EXPECT_EQ(lanes()[1].target, automation::Target{automation::Pan{}});
    EXPECT_EQ(b.steps(), ++step);
    b.click({b.find("Reading: the lane moves the setting. Click to turn it off.", head), head});
    EXPECT_FALSE(lanes()[0].on);
    EXPECT_EQ(b.steps(), ++step);
    // the target menu: the channel's four settings when it has no sends
    b.click({b.find("What this lane automates", head), head});
    EXPECT_EQ(b.asked(), ui::arrange::MenuKind::LaneTarget);
    const auto m = ui::arrange::lane_target_menu(*b.a, id, lanes()[0].id);
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0].label, "Track (4)");
    b.choose(m[0].children, "Width");
    EXPECT_EQ(lanes()[0].target, automation::Target{automation::Width{}});
    EXPECT_EQ(b.steps(), ++step);
    // removing both lanes hides the track's lane area
    for (int i = 0; i < 2; ++i) b.click({b.find("Remove this lane", head), head});
    EXPECT_TRUE(lanes().empty());
    EXPECT_FALSE(b.a->project.track(id)->auto_open);
    EXPECT_EQ(b.steps(), step + 2);
    b.a->session.undo();
    EXPECT_EQ(lanes().size(), 1u);
}

TEST(ArrangeLaneHeaders, EveryTargetTakenAddsASecondVolumeLane) {
    Band b;
    const std::uint64_t id = b.a->project.tracks[0].id;
    for (int i = 0; i < 4; ++i) ui::arrange::add_first_free_lane(*b.a, id);
    const auto& l = b.a->project.track(id)->auto_;
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[3].target, automation::Target{automation::CompThreshold{}});
    ui::arrange::add_first_free_lane(*b.a, id);
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[4].target, automation::Target{automation::Volume{}});
}

TEST(ArrangeLaneHeaders, LongTitlesAreCutFromNineteenCharacters) {
    struct Case {
        const char* name;
        const char* title;
    };
    for (const Case c : {Case{"Eighteen character", "Eighteen character"}, Case{"Nineteen characters", "Nineteen characte\u2026"},
                         Case{"Filter \u00B7 cutoff freq", "Filter \u00B7 cutoff f\u2026"}}) {
        automation::Lane l;
        l.info = params::Info{};
        l.info->name = c.name;
        EXPECT_EQ(ui::arrange::lane_title(l), c.title);
    }
}

}  // namespace

namespace {

TEST(ArrangeSeams, TheSeamHandleSetsTheCrossfadeInOneStep) {
    struct Case {
        float dx;  // points at 1000 a second
        std::int64_t xfade;
        const char* status;
    };
    for (const Case c : {Case{25, 2400, "Crossfade 50 ms"}, Case{0.5f, 0, "Crossfade: automatic (10 ms)"},
                         Case{-1500, 96000, "Crossfade 2000 ms"}}) {
        Band b;
        model::Clip next = b.a->project.tracks[0].clips[0];
        next.id = setup::project(*b.a).take_id();
        next.start = 3 * 48000;
        next.offset = 5 * 48000;  // other material: the two need a crossfade
        setup::project(*b.a).tracks[0].insert(std::move(next), setup::project(*b.a).next_id);
        b.a->zoom = 1000;
        b.a->scroll = 2.5;
        setup::commit(*b.a);
        b.frame();
        const float seam = Band::LANES_LEFT + 500, bar = 126 + 8;
        const ui::Lanes g{{{Band::LANES_LEFT, 126}, {1200, 600}}, 1000, 2.5, 48000};
        const auto rows = ui::arrange::row_layout(b.a->project, 126);
        // on the joint the earlier clip is found, its fade-out handle there;
        // just past the joint's slack lies the later clip's seam handle
        const auto at_joint = ui::arrange::hit(*b.a, g, rows, {seam, bar});
        EXPECT_EQ(at_joint.kind, ui::arrange::Hit::FadeOut);
        EXPECT_EQ(at_joint.clip, 0u);
        for (const float dx : {2.5f, 5.5f}) {
            const auto h = ui::arrange::hit(*b.a, g, rows, {seam + dx, bar});
            ASSERT_EQ(h.kind, ui::arrange::Hit::Seam) << dx;
            EXPECT_EQ(h.clip, 1u);
        }
        EXPECT_NE(ui::arrange::hit(*b.a, g, rows, {seam + 6.5f, bar}).kind, ui::arrange::Hit::Seam);
        const auto before = b.steps();
        // out and back to where the pointer is let go
        b.h.move({seam + 3, bar});
        b.frame();
        b.h.press();
        b.frame();
        for (const float x : {seam + 20, seam + c.dx}) {
            b.h.move({x, bar});
            b.frame();
        }
        b.h.release();
        b.frame();
        EXPECT_EQ(b.a->project.tracks[0].clips[1].xfade, c.xfade) << c.dx;
        EXPECT_EQ(b.a->session.status, c.status);
        EXPECT_EQ(b.steps(), before + (c.xfade ? 1u : 0u));
    }
}

}  // namespace

namespace {

// A touchpad's pinch over the lanes zooms the time about the pointer (the
// song time under it stays there), held to 2..4000 points a second; over
// the track headers, or with Alt, it zooms every track's height instead, in
// one undo step once the fingers lift; a pinch that zooms only down zooms
// the heights alone.
TEST(ArrangeNavigationHeights, APinchZoomsTimeOverTheLanesAndHeightsOverTheHeaders) {
    struct Case {
        const char* what;
        float x;
        std::uint8_t mods;
        float zx, zy;        // each of three frames
        double zoom;         // after them
        float height;        // of the first track after them
    };
    const float grown = 76.0f * 1.25f * 1.25f * 1.25f;
    const Case cases[] = {
        {"spread over the lanes", 600, gui::NoMods, 1.25f, 1.25f, 100 * 1.25 * 1.25 * 1.25, 76},
        {"closed over the lanes", 600, gui::NoMods, 0.8f, 0.8f, 100 * 0.8 * 0.8 * 0.8, 76},
        {"far over the lanes", 600, gui::NoMods, 40, 40, 4000, 76},
        {"over the headers", 100, gui::NoMods, 1.25f, 1.25f, 100, grown},
        {"with Alt over the lanes", 600, gui::Alt, 1.25f, 1.25f, 100, grown},
        {"only down", 600, gui::NoMods, 1, 1.25f, 100, grown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Band b;
        b.a->scroll = 10;
        setup::project(*b.a).tracks[1].height = 300;
        setup::commit(*b.a);
        b.frame();
        const auto before = b.steps();
        const double under = b.a->scroll + double(c.x - Band::LANES_LEFT) / b.a->zoom;
        b.h.move({c.x, 200});
        b.h.in.mods = c.mods;
        for (int i = 0; i < 3; ++i) {
            b.h.in.zoom = {c.zx, c.zy};
            b.h.in.pinching = i < 2;  // the fingers lift with the third step
            b.frame();
        }
        b.h.in.mods = gui::NoMods;
        b.frame();
        const auto& ts = b.a->project.tracks;
        EXPECT_NEAR(b.a->zoom, c.zoom, 1e-3);
        EXPECT_NEAR(ts[0].height, c.height, 0.01f);
        if (c.zoom != 100) {
            EXPECT_NEAR(b.a->scroll + double(c.x - Band::LANES_LEFT) / b.a->zoom, under, 1e-6) << "the time under the pointer stays";
            EXPECT_EQ(ts[1].height, 300.0f);
            EXPECT_EQ(b.steps(), before) << "a view change, no undo step";
        } else {
            EXPECT_EQ(ts[1].height, 320.0f) << "held at the top";
            EXPECT_EQ(b.steps(), before + 1) << "one undo step for the whole pinch";
            EXPECT_EQ(b.a->scroll, 10.0);
        }
    }
}

// Frames without a step of the pinch come between its steps while it lasts
// (a frame every refresh while the song plays, a pause of the fingers, a
// frame cut short at a button): the heights it zooms are still one undo
// step, closed in the frame the fingers lift, whether that frame zooms
// further or not.
TEST(ArrangeNavigationHeights, APinchWithFramesBetweenItsStepsIsOneUndoStepClosedWhenItEnds) {
    struct Case {
        const char* what;
        float x;
        float zx, zy;
        int gaps;        // frames without a step after each of three steps
        float last;      // the zoom of the frame the fingers lift in
        float height;    // of the first track after it
    };
    const float three = 76.0f * 1.1f * 1.1f * 1.1f;
    const Case cases[] = {
        {"over the headers, an empty frame after each step", 100, 1.1f, 1.1f, 1, 1, three},
        {"over the headers, long pauses", 100, 1.1f, 1.1f, 5, 1, three},
        {"over the headers, lifting with a last step", 100, 1.1f, 1.1f, 2, 1.1f, three * 1.1f},
        {"only down over the lanes", 600, 1, 1.1f, 1, 1, three},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Band b;
        b.frame();
        const auto before = b.steps();
        b.h.move({c.x, 200});
        b.h.in.pinching = true;
        for (int i = 0; i < 3; ++i) {
            b.h.in.zoom = {c.zx, c.zy};
            b.frame();
            for (int k = 0; k < c.gaps; ++k) {
                b.frame();
                ASSERT_EQ(b.steps(), before) << "no step while the fingers are down (step " << i << ", gap " << k << ")";
            }
        }
        EXPECT_NEAR(b.a->project.tracks[0].height, three, 0.01f) << "the heights follow live";
        b.h.in.zoom = {c.last, c.last};
        if (c.zx == 1) b.h.in.zoom.x = 1;
        b.h.in.pinching = false;
        b.frame();
        EXPECT_EQ(b.steps(), before + 1) << "one step, closed in the frame the fingers lift";
        EXPECT_NEAR(b.a->project.tracks[0].height, c.height, 0.01f);
        for (int k = 0; k < 3; ++k) b.frame();
        EXPECT_EQ(b.steps(), before + 1) << "nothing more after it";
        EXPECT_NEAR(b.a->project.tracks[0].height, c.height, 0.01f);
    }
}

TEST(ArrangeNavigationHeights, CtrlWheelOverTheHeadersZoomsEveryTrackInOneStep) {
    struct Case {
        float x;             // where the pointer is
        std::uint8_t mods;
        bool heights;        // the heights change (else the time zoom does)
    };
    for (const Case c : {Case{100, gui::Ctrl, true}, Case{600, gui::Ctrl | gui::Alt, true}, Case{600, gui::Ctrl, false}}) {
        Band b;
        setup::project(*b.a).tracks[1].height = 300;
        setup::commit(*b.a);
        const auto before = b.steps();
        b.h.move({c.x, 200});
        b.h.in.mods = c.mods;
        for (int i = 0; i < 3; ++i) {
            b.h.in.wheel = {0, 2};
            b.frame();
        }
        b.h.in.mods = gui::NoMods;
        b.frame();  // the wheel rests
        const auto& ts = b.a->project.tracks;
        if (c.heights) {
            EXPECT_GT(ts[0].height, 76.0f);
            EXPECT_EQ(ts[1].height, 320.0f);  // held at the top
            EXPECT_EQ(b.a->zoom, 100.0);
            EXPECT_EQ(b.steps(), before + 1);
        } else {
            EXPECT_EQ(ts[0].height, 76.0f);
            EXPECT_GT(b.a->zoom, 100.0);
            EXPECT_EQ(b.steps(), before);
        }
    }
}

}  // namespace

namespace {

TEST(ArrangeAutomationRow, ItsKeyShowsOrAddsLanesAndAClickDoesNotSelectIt) {
    Band b;
    const std::uint64_t bus = setup::project(*b.a).add_bus();
    b.a->session.show_automation_for(model::NodeBus{bus});  // a row at the bottom, 40 points high
    const model::Track& row = b.a->project.tracks.back();
    const std::uint64_t id = row.id;
    ASSERT_TRUE(row.automates);
    b.a->session.set_track_switch(id, app::Session::TrackSwitch::Automation, false);
    b.frame();
    const float y = 126 + 2 * 76 + 14;  // below the two tracks
    const auto selected = b.a->selected_track;
    b.click({60, y});
    EXPECT_EQ(b.a->selected_track, selected);
    b.click({60, y}, true);
    EXPECT_EQ(b.asked(), ui::arrange::MenuKind::Track);
    auto step = b.steps();
    const float key = b.find("Show the lanes (right-click: mode). " + std::string(ui::arrange::mode_hover(row.auto_mode)), y);
    b.click({key + 2, y});  // no lanes yet: the first one
    EXPECT_EQ(b.a->project.track(id)->auto_.size(), 1u);
    EXPECT_TRUE(b.a->project.track(id)->auto_open);
    EXPECT_EQ(b.steps(), ++step);
    b.click({key + 2, y});  // then the key shows and hides them
    EXPECT_FALSE(b.a->project.track(id)->auto_open);
    EXPECT_EQ(b.steps(), ++step);
    b.click({key + 2, y}, true);
    EXPECT_EQ(b.asked(), ui::arrange::MenuKind::AutomationMode);
}

}  // namespace

namespace {

TEST(ArrangeLaneMenu, APointCanBeDeletedOrStraightenedAndTheLaneCleared) {
    Band b;
    const std::uint64_t id = b.a->project.tracks[0].id;
    ui::arrange::add_first_free_lane(*b.a, id);
    automation::Lane& lane = setup::project(*b.a).track(id)->auto_[0];
    lane.points = {{48000, 0.5f, 0.7f}, {96000, 0.2f, 0.0f}};
    const std::uint64_t lid = lane.id;
    setup::commit(*b.a);
    b.frame();
    // the lane lies below the track (126 + 76); the first point at 1 s, half way up
    const float top = 126 + 76, x = Band::LANES_LEFT + 100, y = top + 62 - 6 - (62 - 12) * 0.5f;
    b.click({x, y}, true);
    EXPECT_EQ(b.asked(), ui::arrange::MenuKind::AutoLane);
    const ui::arrange::LaneSpot found = ui::arrange::lane_menu_spot(b.h.ctx, lid);
    ASSERT_EQ(found.spot.kind, ui::arrange::Spot::Point);
    ASSERT_EQ(found.spot.payload, 0u);
    EXPECT_NEAR(double(found.time), 48000.0, 48.0) << "the time under the pointer, not snapped";
    const auto on_point = ui::arrange::lane_menu(*b.a, id, lid, found);
    const auto step = b.steps();
    b.choose(on_point, "Straighten line");
    EXPECT_EQ(b.a->project.track(id)->auto_[0].points[0].curve, 0.0f);
    EXPECT_EQ(b.steps(), step + 1);
    b.choose(ui::arrange::lane_menu(*b.a, id, lid, found), "Delete point");
    EXPECT_EQ(b.a->project.track(id)->auto_[0].points.size(), 1u);
    // off the points: "Insert pattern" and the lane's own entries
    const auto off = ui::arrange::lane_menu(*b.a, id, lid, {});
    ASSERT_EQ(off.size(), 3u);
    EXPECT_EQ(off[0].label, "Insert pattern");
    b.choose(off, "Clear points");
    EXPECT_TRUE(b.a->project.track(id)->auto_[0].points.empty());
    EXPECT_EQ(b.steps(), step + 3);
    EXPECT_EQ(ui::arrange::lane_menu(*b.a, id, lid, {}).size(), 1u) << "an empty lane offers only patterns";
}

}  // namespace
