// Editors at a zoom: the zoom arithmetic, the scaled layer's transform and
// pointer mapping, Ctrl + wheel, the measured fit, sharp text in the layer,
// the zoom bar, and the dock's editor with its stored zooms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../gui/harness.hpp"
#include "edit/session.hpp"
#include "null_app.hpp"
#include "screen.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/inspector.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/main_view.hpp"
#include "ui/studio.hpp"
#include "ui/zoom.hpp"
#include "support/project_setup.hpp"

using gui::Rect;
using gui::Vec2;

namespace {

const gui::Id EDITOR = gui::Id::root().with("test-editor");

// An editor of a fixed design size, 480 x 180 points.
void panel(gui::Ui& e) { e.allocate_space({480, 180}); }

struct Glyph {
    Vec2 pos, uv;
};
// Every vertex of the glyph meshes of a frame.
std::vector<Glyph> glyphs(harness::Harness& h) {
    std::vector<Glyph> out;
    const gui::TextureId white = h.ctx.textures().id("white");
    for (const auto& e : h.sink.entries)
        if (e.mesh.texture != 0 && e.mesh.texture != white)
            for (const auto& v : e.mesh.vertices) out.push_back({v.pos, v.uv});
    return out;
}

}  // namespace

TEST(Zoom, LimitsFitAndSteps) {
    struct Case {
        float setting, fit, z;
    };
    for (const Case c : {Case{0.961f, 1, 1}, Case{1.039f, 1, 1}, Case{0.95f, 1, 0.95f}, Case{1.05f, 1, 1.05f},
                         Case{5.0f, 1, 3.0f}, Case{0.1f, 1, 0.25f}, Case{0.0f, 0.5f, 0.5f}, Case{-1.0f, 0.97f, 1.0f},
                         Case{NAN, 0.8f, 0.8f}})
        EXPECT_FLOAT_EQ(zoom::effective(c.setting, c.fit), c.z) << c.setting;
    EXPECT_FLOAT_EQ(zoom::fit({800, 400}, {400, 400}), 0.5f);
    EXPECT_FLOAT_EQ(zoom::fit({800, 400}, {2000, 2000}), 2.0f) << "the fit ceiling, not 2.5";
    EXPECT_FLOAT_EQ(zoom::fit({4000, 100}, {400, 400}), 0.25f) << "the fit floor";
    EXPECT_FLOAT_EQ(zoom::fit({0, 0}, {1.5f, 1.5f}), 1.5f) << "a natural size counts as at least a point";
    // steps from any base, including ones between the listed steps
    struct Step {
        float base, in, out;
    };
    for (const Step s : {Step{0.87f, 0.9f, 0.8f}, Step{1.0f, 1.1f, 0.9f}, Step{0.3f, 0.4f, 0.4f}, Step{0.41f, 0.5f, 0.4f},
                         Step{2.99f, 3.0f, 2.5f}, Step{3.0f, 3.0f, 2.5f}, Step{1.255f, 1.5f, 1.1f}})
        EXPECT_TRUE(zoom::step_in(s.base) == s.in && zoom::step_out(s.base) == s.out) << s.base;
    EXPECT_EQ(zoom::segments(1, 7, 0, 1), 7u) << "radius 0 gives the minimum";
    EXPECT_EQ(zoom::plot_points(1, 10000), 4000u);
    // the zoom being drawn sharpens arcs and curves
    zoom::SCALE = 2.0f;
    EXPECT_EQ(zoom::segments(1, 2, 10, 1), 42u);
    EXPECT_EQ(zoom::plot_points(1, 100), 100u);
    EXPECT_EQ(zoom::plot_points(1, 300), 300u);
    zoom::SCALE = 1.0f;
}

// The chords between neighbouring points of `pts` on the ring around `c`
// farther out than `beyond`, in physical pixels, in the order of their angles
// clockwise on screen from the knob sweep's start at the lower left.
std::vector<float> outer_chords(const std::vector<Vec2>& pts, Vec2 c, float beyond, float ppp) {
    std::vector<Vec2> ring;
    for (const Vec2& q : pts)
        if ((q - c).length() > beyond) ring.push_back(q);
    const auto from_start = [&](Vec2 q) {
        return std::fmod(std::atan2(q.y - c.y, q.x - c.x) - 0.75f * float(M_PI) + 4.0f * float(M_PI), 2.0f * float(M_PI));
    };
    std::sort(ring.begin(), ring.end(), [&](Vec2 a, Vec2 b) { return from_start(a) < from_start(b); });
    std::vector<float> out;
    for (std::size_t i = 1; i < ring.size(); ++i) out.push_back((ring[i] - ring[i - 1]).length() * ppp);
    return out;
}

TEST(Zoom, DiscsAndKnobArcsInAZoomedEditorKeepAboutThreePhysicalPixelsASegment) {
    constexpr gui::Rgba INNER{1, 2, 3, 255}, ACCENT{200, 10, 30, 255}, CAP{0x3C, 0x3C, 0x43, 255};
    const auto solid = [](gui::Rgba c) { return gui::premultiplied(c); };
    for (const float ppp : {1.0f, 2.0f})
        for (const float setting : {1.0f, 2.0f, 3.0f}) {
            harness::Harness h;
            h.in.pixels_per_point = ppp;
            float s = setting, z = 0, level = 1.0f;
            const auto draw = [&](gui::Ui& ui) {
                z = zoom::show(ui, EDITOR, {{0, 0}, {1500, 1000}}, s, [&](gui::Ui& e) {
                    skin::radial(e.painter(), e.ctx(), e.cursor() + Vec2{30, 30}, 20, INNER, {0, 0, 0, 0});
                    e.allocate_space({60, 60});
                    bool changed = false, finished = false;
                    device::Dial knob[] = {{"Level", level, nullptr, 0, 1, 0}};
                    device::dials(e, device::key(1, "k"), ACCENT, changed, finished, knob);
                }, false);
            };
            h.frame(draw);
            h.frame(draw);
            ASSERT_FLOAT_EQ(z, setting);
            const gui::Mesh* disc = nullptr;
            std::vector<Vec2> arc, cap;
            for (const auto& e : h.sink.entries)
                for (std::size_t i = 0; i < e.mesh.vertices.size(); ++i) {
                    const auto& v = e.mesh.vertices[i];
                    if (i == 0 && v.color == solid(INNER)) disc = &e.mesh;
                    if (v.color == solid(ACCENT)) arc.push_back(v.pos);
                    if (v.color == solid(CAP)) cap.push_back(v.pos);
                }
            ASSERT_NE(disc, nullptr);
            ASSERT_FALSE(arc.empty());
            ASSERT_FALSE(cap.empty());
            // the disc's rim: one chord per segment, each about 3 physical pixels
            const auto& rim = disc->vertices;
            for (std::size_t i = 2; i < rim.size(); ++i) {
                const float chord = (rim[i].pos - rim[i - 1].pos).length() * ppp;
                ASSERT_TRUE(chord > 2.0f && chord < 3.05f) << chord << " px at zoom " << z << ", " << ppp << " px a point";
            }
            // the knob's value arc around its cap, along the outer edge of its stroke
            Vec2 centre;
            for (const Vec2& q : cap) centre = centre + q * (1.0f / float(cap.size()));
            const std::vector<float> chords = outer_chords(arc, centre, 14.0f * z, ppp);
            ASSERT_GE(chords.size(), 10u);
            for (const float chord : chords)
                ASSERT_TRUE(chord > 2.2f && chord < 3.7f) << chord << " px at zoom " << z << ", " << ppp << " px a point";
        }
}

TEST(Zoom, LayerOriginOnWholePixels) {
    struct Case {
        Vec2 corner;
        float ppp;
        Vec2 offset;
    };
    for (const Case c : {Case{{100.3f, 40.26f}, 2, {100.5f, 40.5f}}, Case{{100.2f, 40.7f}, 1, {100, 41}},
                         Case{{-0.25f, 0.25f}, 2, {-0.5f, 0.5f}}, Case{{10.5f, 3.75f}, 1, {11, 4}}}) {
        const gui::Transform t = zoom::layer_transform(1.5f, c.corner, c.ppp);
        EXPECT_EQ(t.scale, 1.5f);
        EXPECT_EQ(t.offset, c.offset) << c.corner.x << "," << c.corner.y << " at " << c.ppp;
    }
}

TEST(Zoom, WheelTravelStepsOncePerFrame) {
    float setting = 1.0f, acc = 0;
    EXPECT_FALSE(zoom::wheel(setting, acc, 30, 1));
    EXPECT_FLOAT_EQ(acc, 30);
    EXPECT_TRUE(zoom::wheel(setting, acc, 15, 1)) << "30 and then 15 points: one step in";
    EXPECT_FLOAT_EQ(setting, 1.1f);
    EXPECT_EQ(acc, 0);
    EXPECT_TRUE(zoom::wheel(setting, acc, 100, 1));
    EXPECT_FLOAT_EQ(setting, 1.25f) << "a long travel is still one step";
    EXPECT_EQ(acc, 0);
    acc = 12;
    EXPECT_FALSE(zoom::wheel(setting, acc, 0.5f, 1));
    EXPECT_FALSE(zoom::wheel(setting, acc, -0.4f, 1));
    EXPECT_EQ(acc, 12) << "half a point or less is no wheel";
    EXPECT_TRUE(zoom::wheel(setting, acc, -52, 1));
    EXPECT_FLOAT_EQ(setting, 1.1f) << "out";
    setting = 0;  // fit: steps from the fit factor
    EXPECT_TRUE(zoom::wheel(setting, acc, -40, 0.87f));
    EXPECT_FLOAT_EQ(setting, 0.8f);
}

// The layer maps the pointer through its transform: a target at a place of
// the editor answers where it shows on screen, at every zoom.
TEST(Zoom, PointerReachesTheEditorThroughTheLayer) {
    const Rect rect{{50.3f, 40.7f}, {650.3f, 440.7f}};
    const Rect target{{100, 50}, {160, 70}};  // in the editor's points
    for (const float setting : {0.75f, 1.0f, 1.5f, 0.0f}) {
        harness::Harness h;
        float s = setting, z = 0;
        gui::Response hit;
        auto draw = [&](gui::Ui& ui) {
            z = zoom::show(ui, EDITOR, rect, s, [&](gui::Ui& e) {
                panel(e);
                hit = e.interact(e.make_id("hit"), target, gui::Sense::Click);
            });
        };
        h.frame(draw);
        h.frame(draw);  // the fit follows the measured size
        const float want = setting > 0 ? setting : 1.25f;  // 480 x 180 in 600 x 400
        EXPECT_FLOAT_EQ(z, want) << setting;
        EXPECT_EQ(s, setting) << "showing never rewrites the setting";
        const gui::Transform t{z, {50, 41}};
        h.move(t.apply(Vec2{157, 67}));  // inside, near the far corner
        h.frame(draw);
        EXPECT_TRUE(hit.hovered) << setting;
        h.press();
        h.frame(draw);
        h.release();
        h.frame(draw);
        EXPECT_TRUE(hit.clicked) << setting;
        // just beyond it on screen
        h.move(t.apply(Vec2{162, 60}));
        h.frame(draw);
        EXPECT_FALSE(hit.hovered) << setting;
        h.move(t.apply(Vec2{130, 72}));
        h.frame(draw);
        EXPECT_FALSE(hit.hovered) << setting;
    }
}

TEST(Zoom, ShowMeasuresSetsScaleAndRestoresIt) {
    harness::Harness h;
    const Rect rect{{0, 0}, {400, 400}};
    float setting = 0, z = 0, inside = 0;
    Vec2 size{800, 400};
    auto draw = [&](gui::Ui& ui) {
        z = zoom::show(ui, EDITOR, rect, setting, [&](gui::Ui& e) {
            inside = zoom::SCALE;
            e.allocate_space(size);
        });
    };
    h.frame(draw);
    EXPECT_FLOAT_EQ(z, 1.0f) << "nothing measured yet: the rectangle's own size";
    EXPECT_LE(h.out.repaint_at, h.in.time) << "measuring asks for the next frame at once";
    h.frame(draw);
    EXPECT_FLOAT_EQ(z, 0.5f);
    EXPECT_FLOAT_EQ(inside, 0.5f);
    EXPECT_EQ(zoom::SCALE, 1.0f) << "put back after the editor";
    // a nested zoom keeps its own factor
    zoom::SCALE = 0.8f;
    h.frame(draw);
    EXPECT_EQ(zoom::SCALE, 0.8f);
    zoom::SCALE = 1.0f;
    // a size of a point or less either way is never stored
    size = {1, 200};
    h.frame(draw);
    h.frame(draw);
    ASSERT_NE(h.ctx.find<Vec2>(EDITOR.with("natural")), nullptr);
    EXPECT_EQ(*h.ctx.find<Vec2>(EDITOR.with("natural")), (Vec2{800, 400}));
    // a change of less than half a point is not stored either
    size = {800.3f, 400.3f};
    h.frame(draw);
    EXPECT_EQ(*h.ctx.find<Vec2>(EDITOR.with("natural")), (Vec2{800, 400}));
    // a rectangle with no room at all: the smallest fit, and nothing drawn outside it
    const Rect none{{300, 300}, {300, 300}};
    h.frame([&](gui::Ui& ui) { z = zoom::show(ui, EDITOR, none, setting, panel); });
    EXPECT_FLOAT_EQ(z, 0.25f);
    EXPECT_TRUE(h.sink.entries.empty());
}

// An editor shown in its rectangle unscrolled (a window held at its size)
// lies at the rectangle's corner whatever the wheel does, shows no scroll
// bar, and is clipped to the rectangle; a scrolling one moves.
TEST(Zoom, AnUnscrolledEditorStaysAtItsCornerWithNoScrollBar) {
    for (const bool scrolls : {false, true}) {
        harness::Harness h;
        const Rect rect{{100, 100}, {580, 260}};  // 480 x 160: the 480 x 180 panel is 20 points too high
        float setting = 1.0f;
        gui::Response hit;
        auto draw = [&](gui::Ui& ui) {
            zoom::show(
                ui, EDITOR, rect, setting,
                [&](gui::Ui& e) {
                    const Vec2 o = e.cursor();  // the editor's top left, where the scrolling put it
                    panel(e);
                    e.painter().rect_filled({o, o + Vec2{480, 180}}, gui::Corners{}, {200, 10, 10, 255});
                    hit = e.interact(e.make_id("corner"), {o, o + Vec2{10, 10}}, gui::Sense::Hover);
                },
                scrolls);
        };
        h.move({105, 105});
        h.frame(draw);
        h.frame(draw);
        h.in.wheel = {0, -3};
        h.frame(draw);
        h.in.wheel = {};
        h.frame(draw);
        EXPECT_EQ(hit.hovered, !scrolls) << (scrolls ? "scrolled away from the corner" : "still at the corner");
        const auto* st = h.ctx.scroll_state(EDITOR.with("scroll"));
        EXPECT_EQ(st != nullptr, scrolls);
        // what is painted stays inside the rectangle
        ASSERT_FALSE(h.sink.entries.empty());
        for (const auto& e : h.sink.entries) {
            EXPECT_GE(e.clip.min.y, rect.min.y - 1e-3f);
            EXPECT_LE(e.clip.max.y, rect.max.y + 1e-3f);
            EXPECT_LE(e.clip.max.x, rect.max.x + 1e-3f);
        }
        // a scroll bar is a second shape beside the panel's one
        EXPECT_EQ(h.sink.entries.size(), scrolls ? 2u : 1u) << (scrolls ? "the panel and the bar" : "the panel alone");
    }
}

TEST(Zoom, CtrlWheelZoomsInsideAndScrollsNothing) {
    harness::Harness h;
    const Rect rect{{100, 100}, {700, 500}};
    float setting = 3.0f;  // 480 x 180 in a 200 x 133 view: it can scroll
    Vec2 wheel_after;
    auto draw = [&](gui::Ui& ui) {
        zoom::show(ui, EDITOR, rect, setting, panel);
        wheel_after = ui.ctx().input().wheel;
    };
    auto offset = [&] {
        const auto* st = h.ctx.scroll_state(EDITOR.with("scroll"));
        return st ? st->offset : Vec2{};
    };
    h.move({400, 300});
    h.frame(draw);
    h.frame(draw);
    // without Ctrl the wheel scrolls the editor
    h.in.wheel = {0, -1};
    h.frame(draw);
    EXPECT_GT(offset().y, 0.0f);
    EXPECT_EQ(setting, 3.0f);
    // with Ctrl it zooms and scrolls nothing
    const Vec2 before = offset();
    h.in.mods = gui::Ctrl;
    h.in.wheel = {0, -1};
    h.frame(draw);
    EXPECT_FLOAT_EQ(setting, 2.5f);
    EXPECT_EQ(offset(), before);
    EXPECT_EQ(wheel_after, (Vec2{})) << "the wheel is taken";
    h.in.wheel = {0, 0.5f};  // 24 points: kept
    h.frame(draw);
    EXPECT_FLOAT_EQ(setting, 2.5f);
    EXPECT_FLOAT_EQ(*h.ctx.find<float>(EDITOR.with("wheel")), 24.0f);
    // outside the rectangle: nothing, and the travel is untouched
    h.move({99, 300});
    h.in.wheel = {0, 5};
    h.frame(draw);
    EXPECT_FLOAT_EQ(setting, 2.5f);
    EXPECT_FLOAT_EQ(*h.ctx.find<float>(EDITOR.with("wheel")), 24.0f);
    // on the edge counts as inside
    h.move({700, 500});
    h.in.wheel = {0, 0.5f};
    h.frame(draw);
    EXPECT_FLOAT_EQ(setting, 3.0f);
    EXPECT_EQ(*h.ctx.find<float>(EDITOR.with("wheel")), 0.0f);
}

// Text in a zoomed layer is laid out at its size times the zoom, its origin
// on a whole physical pixel: the very glyphs of text that size drawn
// unscaled at the place it shows, not a magnified picture of the small ones.
TEST(Zoom, TextInTheLayerIsLaidOutAtTheZoomedSize) {
    struct Case {
        float z, ppp;
        Vec2 corner, pos, screen;
    };
    // z 2 at 2 pixels a point: (10.3, 5.1) under (100, 40) shows at (120.5, 50.0)
    for (const Case c : {Case{2.0f, 2.0f, {100, 40}, {10.3f, 5.1f}, {120.5f, 50.0f}},
                         Case{1.5f, 1.0f, {20, 30}, {10.3f, 5.1f}, {35.0f, 38.0f}},
                         Case{0.75f, 1.0f, {20, 30}, {10.3f, 5.1f}, {28.0f, 34.0f}}}) {
        harness::Harness h;
        if (!h.fonts) GTEST_SKIP() << "the DejaVu fonts are not installed";
        h.in.pixels_per_point = c.ppp;
        const theme::Theme& t = theme::THEMES[0];
        float setting = c.z;
        const Rect rect{c.corner, {c.corner.x + 600, c.corner.y + 400}};
        h.frame([&](gui::Ui& ui) {
            zoom::show(ui, EDITOR, rect, setting, [&](gui::Ui& e) {
                studio::text({e.painter(), e.ctx(), t}, c.pos, {}, "Cutoff 42%", "proportional", 13, {255, 255, 255, 255});
            });
        });
        const std::vector<Glyph> zoomed = glyphs(h);
        h.frame([&](gui::Ui& ui) {
            studio::text({ui.painter(), ui.ctx(), t}, c.screen, {}, "Cutoff 42%", "proportional", 13 * c.z, {255, 255, 255, 255});
        });
        const std::vector<Glyph> plain = glyphs(h);
        ASSERT_EQ(zoomed.size(), plain.size()) << c.z;
        ASSERT_GE(zoomed.size(), 4u * 8);
        for (std::size_t i = 0; i < zoomed.size(); ++i) {
            EXPECT_NEAR(zoomed[i].pos.x, plain[i].pos.x, 2e-3f) << c.z << " vertex " << i;
            EXPECT_NEAR(zoomed[i].pos.y, plain[i].pos.y, 2e-3f) << c.z << " vertex " << i;
            EXPECT_EQ(zoomed[i].uv, plain[i].uv) << "the same glyph bitmaps";
            EXPECT_NEAR(zoomed[i].pos.x * c.ppp, std::round(zoomed[i].pos.x * c.ppp), 2e-3f);
            EXPECT_NEAR(zoomed[i].pos.y * c.ppp, std::round(zoomed[i].pos.y * c.ppp), 2e-3f);
        }
    }
}

TEST(ZoomBar, LabelsAndMenu) {
    EXPECT_EQ(zoom::percent_label(1.25f, 0.5f), "125%  \u25BE");
    EXPECT_EQ(zoom::percent_label(0.0f, 0.87f), "87%  \u25BE") << "fit shows the zoom shown";
    EXPECT_EQ(zoom::percent_label(-1.0f, 1.974f), "197%  \u25BE");
    EXPECT_EQ(zoom::percent_label(INFINITY, 3.0f), "300%  \u25BE") << "a broken setting shows the zoom shown";
    EXPECT_EQ(zoom::percent_label(NAN, 0.5f), "50%  \u25BE");
    EXPECT_FLOAT_EQ(zoom::effective(INFINITY, 1), 3.0f);
    EXPECT_FLOAT_EQ(zoom::effective(-INFINITY, 0.5f), 0.5f);
    const auto m = zoom::menu_entries(1.252f);
    ASSERT_EQ(m.size(), 10u);
    const char* labels[] = {"50%", "75%", "100%", "125%", "150%", "175%", "200%", "250%", "300%", "Fit"};
    for (std::size_t i = 0; i < m.size(); ++i) {
        EXPECT_EQ(m[i].label, labels[i]);
        EXPECT_EQ(m[i].selected, i == 3) << labels[i];
    }
    EXPECT_EQ(m.back().level, 0.0f);
    for (const auto& e : zoom::menu_entries(1.26f)) EXPECT_FALSE(e.selected) << e.label;
    for (const auto& e : zoom::menu_entries(0.0f)) EXPECT_EQ(e.selected, e.label == "Fit") << e.label;
}

TEST(ZoomBar, ButtonsStepFromTheSettingOrTheShownZoom) {
    harness::Harness h;
    if (!h.fonts) GTEST_SKIP() << "the DejaVu fonts are not installed";
    float setting = 0, shown = 0.87f;
    bool changed = false;
    Rect used;
    auto draw = [&](gui::Ui& ui) {
        used = ui.horizontal([&](gui::Ui& row) { changed = zoom::bar(row, setting, shown, nullptr); });
    };
    h.frame(draw);
    EXPECT_FALSE(changed);
    ASSERT_GE(used.width(), 22 + 3 + 30 + 3 + 22 + 3 + 30);
    const float y = used.center().y;
    auto click = [&](float x) {
        h.move({x, y});
        h.frame(draw);
        h.press();
        h.frame(draw);
        EXPECT_FALSE(changed) << "a press alone changes nothing";
        h.release();
        h.frame(draw);
    };
    const float out_x = used.min.x + 8, fit_x = used.max.x - 8, in_x = used.max.x - 30 - 3 - 8;
    click(out_x);
    EXPECT_TRUE(changed);
    EXPECT_FLOAT_EQ(setting, 0.8f) << "out from the shown 0.87";
    setting = 0;
    click(in_x);
    EXPECT_TRUE(changed);
    EXPECT_FLOAT_EQ(setting, 0.9f) << "in from the shown 0.87";
    click(in_x);
    EXPECT_FLOAT_EQ(setting, 1.0f);
    click(fit_x);
    EXPECT_TRUE(changed);
    EXPECT_EQ(setting, 0.0f);
    setting = 3.0f;
    click(in_x);
    EXPECT_EQ(setting, 3.0f) << "nothing left to zoom in";
    setting = 0.4f;
    click(out_x);
    EXPECT_EQ(setting, 0.4f);
}

// The dock's editor: the selected instrument's editor in the zoomed layer,
// Ctrl + wheel and the bar storing the dock's zooms.
TEST(DockEditor, ZoomsAreStoredAsPresent) {
    nullapp::Scope s("zoom");
    app::App a(s.quiet());
    const std::uint64_t audio = setup::project(a).add_track();
    a.add_instrument_track(app::default_instrument(*app::instrument_kind("Ferrovox")));
    const std::uint64_t synth = *a.selected_track;
    EXPECT_EQ(a.editor_page, 2);
    ASSERT_TRUE(mixer::shown(a));
    EXPECT_FALSE(mixer::shown(a)->insert);
    EXPECT_EQ(mixer::shown(a)->id, synth);
    a.selected_track = audio;
    a.focus = model::NodeTrack{audio};  // (the selection followed, as each frame does)
    EXPECT_FALSE(mixer::shown(a)) << "an audio track has no instrument editor";
    a.add_insert(model::NodeTrack{audio}, *insert::Fx::by_name("compressor"));
    ASSERT_TRUE(mixer::shown(a));
    EXPECT_TRUE(mixer::shown(a)->insert);
    EXPECT_EQ(mixer::shown(a)->title, "Compressor");
    a.shown_insert.reset();
    EXPECT_TRUE(mixer::shown(a)) << "the selected track's first insert";
    a.editor_page = 3;
    EXPECT_FALSE(mixer::shown(a));
    a.show_instrument(synth);

    harness::Harness h;
    h.in.screen = {1480, 920};
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    auto draw = [&](gui::Ui& ui) { ui::main_view(a, ui, t); };
    h.frame(draw);
    h.frame(draw);
    EXPECT_FALSE(a.settings.dock_zoom);
    EXPECT_FLOAT_EQ(h.ctx.data<float>(mixer::shown_zoom_key(false)), 1.0f) << "absent means 1.0";
    // Ctrl + wheel over the editor
    h.move({900, 800});
    h.in.mods = gui::Ctrl;
    h.in.wheel = {0, 1};
    h.frame(draw);
    ASSERT_TRUE(a.settings.dock_zoom);
    EXPECT_FLOAT_EQ(*a.settings.dock_zoom, 1.1f);
    EXPECT_FALSE(a.settings.dock_fx_zoom);
    h.frame(draw);
    EXPECT_FLOAT_EQ(h.ctx.data<float>(mixer::shown_zoom_key(false)), 1.1f);
    h.in.mods = 0;
    // the bar's Fit after the tabs, then a step in from the fitted zoom
    auto click = [&](Vec2 p) { h.click(p, draw); };
    const auto* tabs = h.ctx.find<std::vector<std::pair<std::uint8_t, gui::Rect>>>(mixer::page_tabs_id());
    ASSERT_TRUE(tabs && !tabs->empty());
    const gui::Rect last = tabs->back().second;
    float x0 = 0, y = 0;
    for (const Vec2 p : harness::control_points(h, draw, {{last.max.x, last.min.y}, {last.max.x + 300, last.max.y}}, false)) {
        click(p);
        if (a.settings.dock_zoom && *a.settings.dock_zoom == 0.0f) {
            x0 = p.x;
            y = p.y;
            break;
        }
    }
    ASSERT_GT(y, 0) << "Fit found";
    h.frame(draw);
    const float fitted = h.ctx.data<float>(mixer::shown_zoom_key(false));
    EXPECT_LT(fitted, 1.0f) << "the synthesizer's panel, wider than the dock, is shrunk to fit";
    EXPECT_GT(fitted, 0.4f);
    bool stepped = false;
    for (float x = x0 - 3; x > x0 - 60 && !stepped; x -= 3) {
        click({x, y});
        stepped = a.settings.dock_zoom && *a.settings.dock_zoom > 0;
    }
    ASSERT_TRUE(stepped);
    EXPECT_FLOAT_EQ(*a.settings.dock_zoom, zoom::step_in(fitted));
    // the insert editor keeps its own zoom
    a.show_insert(model::NodeTrack{audio}, a.project.track(audio)->ch.inserts.at(0).id);
    h.move({900, 800});
    h.in.mods = gui::Ctrl;
    h.in.wheel = {0, -1};
    h.frame(draw);
    ASSERT_TRUE(a.settings.dock_fx_zoom);
    EXPECT_FLOAT_EQ(*a.settings.dock_fx_zoom, 0.9f);
    EXPECT_FLOAT_EQ(*a.settings.dock_zoom, zoom::step_in(fitted));
}

// The percentage opens the menu of zoom levels through the toolkit; an
// entry sets its level and closes the menu.
TEST(ZoomBar, PercentageMenuThroughTheToolkit) {
    screen::Rig rig;
    ui::Toolkit& kit = rig.kit;
    gui::Context ctx;
    if (!ctx.fonts().add_defaults()) GTEST_SKIP() << "the DejaVu fonts are not installed";
    ctx.blocked = [&kit](Vec2) { return kit.wants_pointer(); };
    float setting = 1.5f;
    bool changed = false;
    Rect used;
    auto frame = [&](Vec2 pointer, bool down) {
        rig.pointer = pointer;
        rig.down = down;
        const gui::Input in = rig.input();
        ctx.begin_frame(in);
        kit.new_frame(in, 1.0 / 60);
        gui::RecordingSink sink;
        gui::Ui ui(ctx, gui::Painter(sink), {{0, 0}, in.screen}, gui::Id::root());
        ui.add_space(40);
        used = ui.horizontal([&](gui::Ui& row) { changed = zoom::bar(row, setting, 1.5f, &kit); });
        kit.render();
        ctx.end_frame();
    };
    auto click = [&](Vec2 p) {
        frame(p, false);
        frame(p, true);
        frame(p, false);
    };
    frame({-10, -10}, false);
    EXPECT_FALSE(kit.popup_open());
    // the percentage sits right of the 22-point zoom-out button
    click({used.min.x + 22 + 3 + 10, used.center().y});
    frame({-10, -10}, false);
    ASSERT_TRUE(kit.popup_open());
    EXPECT_EQ(setting, 1.5f);
    // the first entry below it is 50%
    bool picked = false;
    for (float y = used.max.y + 4; y < used.max.y + 80 && !picked; y += 3) {
        click({used.min.x + 40, y});
        picked = setting != 1.5f;
        if (picked) { EXPECT_TRUE(changed); }
    }
    ASSERT_TRUE(picked);
    EXPECT_FLOAT_EQ(setting, 0.5f);
    frame({-10, -10}, false);
    EXPECT_FALSE(kit.popup_open()) << "an entry closes the menu";
    // a click elsewhere closes it too, and the percentage opens it again
    click({used.min.x + 22 + 3 + 10, used.center().y});
    frame({-10, -10}, false);
    ASSERT_TRUE(kit.popup_open());
    click({600, 500});
    frame({-10, -10}, false);
    EXPECT_FALSE(kit.popup_open());
    EXPECT_FLOAT_EQ(setting, 0.5f);
    click({used.min.x + 22 + 3 + 10, used.center().y});
    frame({-10, -10}, false);
    EXPECT_TRUE(kit.popup_open());
}
