// Track icons: the pictograms scale with the tile (keyboards stretch with
// its width), and a click on a track's icon opens the picker whose cells
// set the kind in one undo step.
#include <gtest/gtest.h>

#include <cmath>

#include "null_app.hpp"
#include "screen.hpp"
#include "slate_theme.hpp"
#include "ui/arrange/icons.hpp"
#include "ui/arrange/view.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/mixer/mixer.hpp"
#include "support/project_setup.hpp"

namespace arricons_test {

namespace am = ui::arrange;
using trackicon::TrackIcon;

// The white pictogram's vertices (the tile's own mesh, drawn first, left out).
std::vector<gui::Vec2> pictogram(const gui::Rect& r, TrackIcon k) {
    gui::RecordingSink sink;
    gui::Painter p(sink);
    am::draw_icon(p, r, k, {40, 90, 160, 255});
    std::vector<gui::Vec2> out;
    for (std::size_t i = 1; i < sink.entries.size(); ++i)
        for (const auto& v : sink.entries[i].mesh.vertices) out.push_back(v.pos);
    return out;
}

TEST(TrackIconDrawing, PictogramsFollowTheShortSideAndKeyboardsTheWidth) {
    const gui::Rect square{{0, 0}, {100, 100}}, wide{{0, 0}, {300, 100}};
    for (std::size_t i = 0; i < trackicon::kind_count; ++i) {
        const auto k = static_cast<TrackIcon>(i);
        const auto a = pictogram(square, k), b = pictogram(wide, k);
        ASSERT_FALSE(a.empty()) << trackicon::file_name(k);
        gui::Rect ba = gui::Rect::nothing(), bb = gui::Rect::nothing();
        for (auto v : a) ba = ba.unite({v, v});
        for (auto v : b) bb = bb.unite({v, v});
        // inside the tile, centred on it
        EXPECT_GE(ba.min.x, -1.0f) << trackicon::file_name(k);
        EXPECT_LE(ba.max.y, 101.0f) << trackicon::file_name(k);
        EXPECT_NEAR((bb.min.x + bb.max.x) / 2, 150.0f, 2.0f) << trackicon::file_name(k);
        const bool keys = k == TrackIcon::Keys || k == TrackIcon::Organ;
        if (keys) {
            EXPECT_GT(bb.width(), ba.width() * 2.5f) << "the keyboard stretches";
        } else {
            ASSERT_EQ(a.size(), b.size()) << trackicon::file_name(k);
            for (std::size_t j = 0; j < a.size(); ++j) {
                EXPECT_NEAR(b[j].x - 100, a[j].x, 0.01f) << trackicon::file_name(k);
                EXPECT_NEAR(b[j].y, a[j].y, 0.01f) << trackicon::file_name(k);
            }
        }
        EXPECT_NEAR(bb.height(), ba.height(), 0.01f) << trackicon::file_name(k);
    }
}

TEST(TrackIconDrawing, TheShownKindFollowsTheInstrument) {
    model::Track t;
    EXPECT_EQ(am::shown_icon(t), TrackIcon::Wave) << "an audio track";
    t.instrument = instrument::Instrument::of(synth::SynthParams::defaults());
    EXPECT_EQ(am::shown_icon(t), TrackIcon::Synth);
    t.icon = TrackIcon::Mic;
    EXPECT_EQ(am::shown_icon(t), TrackIcon::Mic);
    EXPECT_EQ(std::string(trackicon::display_name(TrackIcon::Brass)), "Brass and wind");
}

// A context and a toolkit frame by frame; the track's icon at (20, 20).
struct Host : screen::Rig {
    gui::Context ctx;
    Host() : Rig({500, 500}) {}
    bool frame(app::App& a) {
        gui::Input in = input();
        ctx.begin_frame(in);
        kit.new_frame(in, 1.0 / 60);
        gui::RecordingSink sink;
        gui::Ui ui(ctx, gui::Painter(sink), {{0, 0}, in.screen}, gui::Id::root().with("icons"));
        am::icon_button(a, ui, TH, {{20, 20}, {46, 46}}, 0, "header");
        const bool changed = am::icon_pickers(a, ctx, kit, TH);
        kit.render();
        ctx.end_frame();
        return changed;
    }
    bool click(app::App& a) {
        frame(a);
        down = true;
        bool changed = frame(a);
        down = false;
        changed = frame(a) || changed;
        return changed;
    }
};

TEST(TrackIconPicker, AClickOpensItAndACellSetsTheKind) {
    nullapp::Scope s("track-icons");
    app::App a(s.quiet());
    setup::project(a).add_track();
    setup::commit(a);
    Host h;
    h.frame(a);
    h.pointer = {30, 30};
    h.click(a);
    h.frame(a);
    // the grid lies below the automatic entry: scan it for the first cell (Note)
    const auto before = a.session.history.undo_list().size();
    bool changed = false;
    ASSERT_TRUE(am::picker_open(h.ctx));
    for (float y = 50; y < 160 && !a.project.tracks[0].icon; y += 3) {
        if (!am::picker_open(h.ctx)) {
            // the automatic entry closes the picker with nothing to change: open it again
            h.pointer = {30, 30};
            h.click(a);
        }
        h.pointer = {40, y};
        changed = h.click(a);
    }
    EXPECT_TRUE(changed);
    EXPECT_FALSE(am::picker_open(h.ctx)) << "a pick closes it";
    ASSERT_TRUE(a.project.tracks[0].icon);
    EXPECT_EQ(*a.project.tracks[0].icon, TrackIcon::Note);
    EXPECT_EQ(a.session.history.undo_list().size(), before + 1);
}

// Each track header shows its icon left of the name, in both looks, and the
// graphite mixer's strips show theirs above the pan knob: a click on one
// opens its picker, and a pick sets the kind as one undo step.
TEST(TrackIconPicker, HeadersAndMixerStripsShowTheIcon) {
    struct Case {
        const char* theme;
        bool mixer;
        gui::Vec2 size;  // the icon's rectangle
    };
    const Case cases[] = {{"slate", false, {22, 18}}, {"graphite", false, {36.4f, 28}}, {"graphite", true, {30, 22}}};
    for (const auto& c : cases) {
        nullapp::Scope s("track-icons-views");
        app::App a(s.quiet());
        setup::project(a).add_track();
        setup::project(a).add_track();
        setup::commit(a);
        const theme::Theme& th = theme::THEMES[*theme::find(c.theme)];
        screen::Rig rig({5, 5});
        gui::Context ctx;
        ASSERT_TRUE(ctx.fonts().add_defaults());
        gui::RecordingSink sink;
        std::vector<gui::Context::Interaction> seen;
        auto frame = [&] {
            gui::Input in = rig.input();
            in.screen = {1200, 600};
            rig.layer_frame(ctx, sink, in, [&](gui::Ui& ui) {
                if (c.mixer) ::mixer::mixer(a, ui, {{0, 0}, {1200, 600}}, th, &rig.kit);
                else ui::arrange::show(a, ui, th, {{0, 0}, {1200, 600}});
                am::icon_pickers(a, ctx, rig.kit, th);
            });
        };
        frame();
        ctx.interactions = &seen;
        frame();
        ctx.interactions = nullptr;
        std::vector<gui::Rect> icons;
        for (const auto& i : seen)
            if (i.sense == gui::Sense::Click && std::abs(i.rect.width() - c.size.x) < 0.1f && std::abs(i.rect.height() - c.size.y) < 0.1f)
                icons.push_back(i.rect);
        ASSERT_EQ(icons.size(), 2u) << c.theme << (c.mixer ? " mixer" : " headers") << ": one icon a track";
        std::sort(icons.begin(), icons.end(), [](const gui::Rect& l, const gui::Rect& r) { return l.min.x + l.min.y < r.min.x + r.min.y; });
        rig.pointer = icons[1].center();
        rig.press(frame);
        frame();
        ASSERT_TRUE(am::picker_open(ctx)) << c.theme << (c.mixer ? " mixer" : " headers") << ": the click opened the picker";
        const auto before = a.session.history.undo_list().size();
        const auto cell = rig.find("icon-grid-6");
        ASSERT_TRUE(cell) << "the picker shows its grid";
        // five 34 x 30 cells a row, 4 points apart both ways
        const auto first = rig.find("icon-grid-0"), second = rig.find("icon-grid-1"), below = rig.find("icon-grid-5");
        ASSERT_TRUE(first && second && below);
        EXPECT_NEAR(second->x - first->x, 38.0f, 0.5f);
        EXPECT_NEAR(below->y - first->y, 34.0f, 0.5f);
        EXPECT_NEAR(below->x, first->x, 0.5f);
        rig.pointer = *cell;
        rig.press(frame);
        EXPECT_FALSE(am::picker_open(ctx));
        ASSERT_TRUE(a.project.tracks[1].icon) << c.theme << (c.mixer ? " mixer" : " headers");
        EXPECT_EQ(*a.project.tracks[1].icon, am::PICKER_ORDER[6]);
        EXPECT_FALSE(a.project.tracks[0].icon) << "the other track keeps its own";
        EXPECT_EQ(a.session.history.undo_list().size(), before + 1);
    }
}

}  // namespace arricons_test
