// Take lanes through the headless harness: the hit test of an open take
// folder, a double-click opening it (the track grows to hold it), a click
// on a take playing it over the whole clip, and a drag across a take lane
// comping that span in, one undo step; and what the lanes draw.
#include <gtest/gtest.h>

#include <set>

#include "arrange_song.hpp"
#include "edit/clips.hpp"
#include "model/takes.hpp"
#include "ui/arrange/view.hpp"
#include "support/project_setup.hpp"

namespace takes_test {

using ui::arrange::Hit;

// The view tests' song with the clip (1 s to 3 s on the first track, x 314
// to 514) holding three takes of two seconds each, the first track 100
// points tall from y 126.
struct Takes : arrange_song::View {
    static constexpr float TOP = 126;

    Takes() : View("arrange-takes") {
        model::Clip& c = setup::project(*a).tracks[0].clips[0];
        for (int k = 0; k < 3; ++k) {
            // a take whose level rises with its number
            std::vector<float> wave(96000);
            for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = 0.2f * float(k + 1) * (i % 2 ? 1.0f : -1.0f);
            const auto audio = std::make_shared<const model::Audio>(model::Audio::make("take", {wave}));
            const std::uint64_t src = setup::project(*a).add_source("take" + std::to_string(k) + ".wav", audio);
            c.takes.push_back({src, 0, "Take " + std::to_string(k + 1)});
        }
        c.source = c.takes[0].source;
        c.offset = 0;
        setup::project(*a).tracks[0].height = 100;
        setup::commit(*a);
        frame();
    }
    static float x_at(double seconds) { return 214 + float(seconds * 100); }
    static float take_y(int k) { return TOP + 44 + 20 * float(k) + 10; }
    const model::Clip& the_clip() const { return *edit::clip_by_id(a->project, clip); }
    ui::Lanes lanes() const { return {{{214, TOP}, {1200, 600}}, a->zoom, a->scroll, 48000}; }
    Hit hit(gui::Vec2 p) const { return ui::arrange::hit(*a, lanes(), ui::arrange::row_layout(a->project, TOP), p); }
};

TEST(ArrangeTakes, AnOpenFolderKeepsTheClipOnTopAndATakeLanePerTake) {
    Takes v;
    struct Case {
        gui::Vec2 p;
        bool open;
        Hit::Kind kind;
        std::size_t take;
    };
    const Case cases[] = {
        {{Takes::x_at(2), Takes::take_y(0)}, false, Hit::Body, 0},  // closed: the clip fills its lane
        {{Takes::x_at(2), Takes::take_y(0)}, true, Hit::TakeLane, 0},
        {{Takes::x_at(2), Takes::take_y(2)}, true, Hit::TakeLane, 2},
        {{Takes::x_at(2), Takes::TOP + 30}, true, Hit::Body, 0},        // the clip's band: the top 44 points
        {{Takes::x_at(0.5), Takes::take_y(1)}, true, Hit::Empty, 0},    // left of the clip: the next clips are tried
        {{Takes::x_at(2), Takes::TOP + 99}, true, Hit::TakeLane, 2},    // the last take, cut by the lane's bottom
    };
    for (const Case& c : cases) {
        v.a->open_take_folders = c.open ? std::vector<std::uint64_t>{v.clip} : std::vector<std::uint64_t>{};
        const Hit h = v.hit(c.p);
        EXPECT_EQ(h.kind, c.kind) << c.p.x << "," << c.p.y << (c.open ? " open" : " closed");
        if (h.kind == Hit::TakeLane) {
            EXPECT_EQ(h.take, c.take);
        }
    }
}

TEST(ArrangeTakes, ADoubleClickOpensTheFolderAndGrowsTheTrack) {
    Takes v;
    setup::project(*v.a).tracks[0].height = 60;
    setup::commit(*v.a);
    v.frame();
    v.click({Takes::x_at(2), Takes::TOP + 40});
    v.click({Takes::x_at(2), Takes::TOP + 40});
    ASSERT_EQ(v.a->open_take_folders, std::vector<std::uint64_t>{v.clip});
    EXPECT_FLOAT_EQ(v.a->project.tracks[0].height, 20 * 3 + 48);
    EXPECT_TRUE(v.a->dock_open);
    // again: it closes, the height stays
    v.h.in.time += 2;
    v.click({Takes::x_at(2), Takes::TOP + 30});
    v.click({Takes::x_at(2), Takes::TOP + 30});
    EXPECT_TRUE(v.a->open_take_folders.empty());
    EXPECT_FLOAT_EQ(v.a->project.tracks[0].height, 108);
}

TEST(ArrangeTakes, AClickOnATakePlaysItEverywhere) {
    Takes v;
    v.a->open_take_folders = {v.clip};
    v.frame();
    const auto before = v.steps();
    v.click({Takes::x_at(2), Takes::take_y(2)});
    const model::Clip& c = v.the_clip();
    ASSERT_EQ(c.comp.size(), 1u);
    EXPECT_EQ(c.comp[0].take, 2u);
    EXPECT_EQ(takes::active_take(c.comp, 0), 2u);
    EXPECT_EQ(c.source, c.takes[2].source);
    EXPECT_EQ(v.a->selected_clips, std::vector<std::uint64_t>{v.clip});
    EXPECT_EQ(v.steps(), before + 1);
}

TEST(ArrangeTakes, ADragAcrossATakeCompsThatSpanInOneStep) {
    struct Case {
        const char* what;
        double from, to;  // seconds
        std::int64_t lo, hi;  // the span the second take plays (source positions)
    };
    const Case cases[] = {
        {"left to right, snapped to beats", 1.6, 2.4, 24000, 72000},
        {"right to left", 2.4, 1.6, 24000, 72000},
        {"held to the clip", 1.8, 0.2, 0, 48000},
    };
    for (const Case& c : cases) {
        Takes v;
        v.a->open_take_folders = {v.clip};
        v.frame();
        const auto before = v.steps();
        v.h.drag({Takes::x_at(c.from), Takes::take_y(1)}, {Takes::x_at(c.to), Takes::take_y(1)},
                 [&](gui::Ui& ui) { v.draw(ui); });
        const model::Clip& clip = v.the_clip();
        EXPECT_EQ(takes::active_take(clip.comp, c.lo), 1u) << c.what;
        EXPECT_EQ(takes::active_take(clip.comp, c.hi - 1), 1u) << c.what;
        EXPECT_EQ(takes::active_take(clip.comp, c.hi), 0u) << c.what << ": after the span the comp plays what it did";
        if (c.lo > 0) {
            EXPECT_EQ(takes::active_take(clip.comp, c.lo - 1), 0u) << c.what << ": before the span too";
        }
        EXPECT_EQ(clip.source, clip.takes[takes::active_take(clip.comp, clip.offset)].source) << c.what;
        EXPECT_EQ(v.steps(), before + 1) << c.what;
        v.a->session.undo();
        EXPECT_TRUE(v.the_clip().comp.empty()) << c.what;
    }
}

TEST(ArrangeTakes, TheLanesDrawEachTakeLitWhereTheCompPlaysIt) {
    Takes v;
    v.a->open_take_folders = {v.clip};
    model::Clip& c = setup::project(*v.a).tracks[0].clips[0];
    c.comp = {{takes::comp_start, 0}, {48000, 2}};  // take 3 from the second second of the source on
    v.frame();
    // the colours of the bars in a part of a take lane (away from its name)
    auto colours = [&](int k, float x0, float x1) {
        const float top = Takes::TOP + 44 + 20 * float(k), bottom = top + 20;
        std::set<std::uint32_t> out;
        for (const auto& e : v.h.sink.entries)
            for (const auto& vx : e.mesh.vertices)
                if (vx.pos.y > top + 1 && vx.pos.y < bottom - 1 && vx.pos.x >= x0 && vx.pos.x < x1) out.insert(vx.color);
        return out;
    };
    // the comp changes at x 414: take 1 plays left of it, take 3 right of it
    const auto lit_left = colours(0, 370, 410), dim_right = colours(0, 420, 510);
    const auto dim_left = colours(2, 370, 410), lit_right = colours(2, 420, 510);
    ASSERT_EQ(lit_left.size(), 1u);
    ASSERT_EQ(dim_right.size(), 1u);
    EXPECT_NE(lit_left, dim_right);
    EXPECT_EQ(lit_left, lit_right);
    EXPECT_EQ(dim_left, dim_right);
    EXPECT_EQ(colours(1, 370, 510), dim_right) << "the second take plays nowhere";
}

}  // namespace takes_test
