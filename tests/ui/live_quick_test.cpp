// The QUICK SOUNDS row driven headless: the genre list stores its choice
// without an undo step, a role button rolls (one undo step, the role shown
// selected, Keep offered), Keep makes the sound a patch of its own (one undo
// step, Keep gone), a roll that finds nothing leaves its reason on the
// status line; the role buttons' hover texts; the row's items as drawn,
// each the toolkit's item spacing from the next.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "edit/live_cmd.hpp"
#include "live_state.hpp"
#include "null_app.hpp"
#include "screen.hpp"
#include "slate_theme.hpp"
#include "ui/live_quick.hpp"
#include "support/project_setup.hpp"

namespace {

// Both the drawing and the layout query get this one rectangle, so the places clicked match the
// places painted. The resting pointer at {5, 5} lies outside it.
const gui::Rect QUICK_AREA{{14, 82}, {1466, 126}};

// Call frame() before reading anything else: `at`, `style` and `caption_w` are filled there, and
// lit() and boxes() read the meshes that the last frame left in `sink`.
struct QuickRow : screen::Rig {
    gui::Context ctx;
    gui::RecordingSink sink;
    live::QuickLayout at;
    gui::Style style;
    float caption_w = 0;  // "QUICK SOUNDS" at its size
    QuickRow() : Rig({5, 5}) {}
    void frame(app::App& a) {
        layer_frame(ctx, sink, input(), [&](gui::Ui& ui) {
            style = ui.style();
            // Measured in a scope of its own, so that text size 11 stays out of the style the row
            // is drawn with.
            ui.scope([&](gui::Ui& u) {
                u.style().text_size = 11;
                caption_w = u.text_size("QUICK SOUNDS").x;
            });
            // Drawn before the layout is asked for, so a click handled in this frame already
            // counts: a roll makes the current patch carry a role, and `at` then includes Keep.
            live::quick_sounds(a, ui, TH, &kit, QUICK_AREA);
            const auto& ls = a.project.live;
            const auto* cur = ls.current ? live::patch(ls, *ls.current) : nullptr;
            at = live::quick_layout(ui, QUICK_AREA, cur && dice::Role::of(cur->dice));
        });
    }
    // `r` may refer into `at`, which the frames below overwrite; its centre is therefore read
    // first.
    void click(app::App& a, const gui::Rect& r) {
        pointer = r.center();
        press([&] { frame(a); });
    }
    // Whether the last frame filled part of `r` with the accent.
    bool lit(const gui::Rect& r) const {
        // Vertex colours are stored premultiplied, so the accent is converted before the exact
        // comparison. The rectangle is grown by a point to take in vertices lying on its border.
        const std::uint32_t c = gui::premultiplied(theme::accent(TH));
        for (const auto& e : sink.entries)
            for (const auto& v : e.mesh.vertices)
                if (v.color == c && r.shrink(-1).contains(v.pos)) return true;
        return false;
    }
    // The boxes the last frame filled with a button's colour (plain or
    // selected), left to right: triangles of those colours joined where
    // they meet across x.
    std::vector<gui::Rect> boxes() const {
        // A selected role button is filled with the accent instead of the widget colour, so both
        // count as a button.
        const std::uint32_t plain = gui::premultiplied(style.widget), on = gui::premultiplied(theme::accent(TH));
        std::vector<gui::Rect> dots;
        const auto filled = [&](const gui::Vertex& v) { return v.color == plain || v.color == on; };
        for (const auto& e : sink.entries)
            for (std::size_t i = 0; i + 2 < e.mesh.indices.size(); i += 3) {
                const gui::Vertex& p = e.mesh.vertices[e.mesh.indices[i]];
                const gui::Vertex& q = e.mesh.vertices[e.mesh.indices[i + 1]];
                const gui::Vertex& r = e.mesh.vertices[e.mesh.indices[i + 2]];
                // All three corners must have a fill colour, which leaves out the feathered rim,
                // whose outer vertices fade away.
                if (!filled(p) || !filled(q) || !filled(r) || !QUICK_AREA.contains(p.pos)) continue;
                dots.push_back({{std::min({p.pos.x, q.pos.x, r.pos.x}), std::min({p.pos.y, q.pos.y, r.pos.y})},
                                {std::max({p.pos.x, q.pos.x, r.pos.x}), std::max({p.pos.y, q.pos.y, r.pos.y})}});
            }
        // With the triangles ordered by left edge, each one can only join the last box or start a
        // new one.
        std::sort(dots.begin(), dots.end(), [](const gui::Rect& l, const gui::Rect& r) { return l.min.x < r.min.x; });
        std::vector<gui::Rect> out;
        for (const gui::Rect& d : dots) {
            // Half a point of slack closes rounding gaps: after a box ending at x 100, a triangle
            // from 100.5 joins it and one from 101 opens the next. Items closer together than that
            // would merge into one box.
            if (!out.empty() && d.min.x <= out.back().max.x + 0.5f) {
                gui::Rect& b = out.back();
                // The right edge needs the maximum too, since a triangle that starts later may end
                // earlier.
                b = {{b.min.x, std::min(b.min.y, d.min.y)}, {std::max(b.max.x, d.max.x), std::max(b.max.y, d.max.y)}};
            } else {
                out.push_back(d);
            }
        }
        for (gui::Rect& b : out) b = b.shrink(-0.5f);  // the solid fill stops half a point inside the feathered edge
        return out;
    }
};

// Null when no patch is current.
const live::LivePatch* current_patch(const app::App& a) {
    const auto& ls = a.project.live;
    return ls.current ? live::patch(ls, *ls.current) : nullptr;
}

}  // namespace

TEST(LiveQuick, TheGenreListStoresItsChoiceWithoutAnUndoStep) {
    livefix::Fresh fresh;
    nullapp::Scope s("live-quick-genre");
    app::App a(s.quiet());
    QuickRow row;
    row.frame(a);
    const auto edits = a.revision;
    struct Step {
        const char* choose;
        const char* stored;
    };
    for (const Step& st : {Step{"Jazz", "Jazz"}, Step{"Drum & Bass", "Drum & Bass"}, Step{"Everything", ""}}) {
        // Cleared for each choice, or the flag left by the one before would satisfy the check.
        a.replan = false;
        // The first click opens the list, the second picks the entry by its label.
        row.click(a, row.at.genre);
        row.click_label(st.choose, [&] { row.frame(a); });
        EXPECT_EQ(a.project.live.genre, st.stored) << st.choose;
        EXPECT_TRUE(a.replan) << "a new render plan";
    }
    EXPECT_EQ(a.revision, edits) << "no undo step";
}

TEST(LiveQuick, ARollThenKeepEachMakeOneUndoStep) {
    livefix::Fresh fresh;
    nullapp::Scope s("live-quick-roll");
    app::App a(s.quiet());
    // A fixed state makes the roll come out the same on every run.
    dice::random_state() = 5;
    QuickRow row;
    row.frame(a);
    EXPECT_FALSE(row.at.keep) << "no rolled patch, no Keep";
    const std::size_t pad = dice::Role::Pad;
    for (std::size_t i = 0; i < dice::ROLE_COUNT; ++i) EXPECT_FALSE(row.lit(row.at.roles[i]));

    auto edits = a.revision;
    row.click(a, row.at.roles[pad]);
    ASSERT_EQ(a.project.live.patches.size(), 1u);
    const live::LivePatch* p = current_patch(a);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->dice, dice::Role::Pad);
    EXPECT_EQ(a.revision, edits + 1) << "the roll is one undo step";
    EXPECT_TRUE(a.status.starts_with("Pad \u00B7 ")) << a.status;
    // The brackets hold the note's first word: "Soft keys" would give "(Soft)". A note without a
    // space is taken whole, as find() then returns npos.
    EXPECT_EQ(a.status, p->name + " (" + p->note.substr(0, p->note.find(' ')) + ")");
    // Off the button, so that the accent found there comes from the selection and not from the
    // pointer.
    row.pointer = {5, 5};
    row.frame(a);
    ASSERT_TRUE(row.at.keep) << "Keep is offered for the rolled patch";
    EXPECT_TRUE(row.lit(row.at.roles[pad])) << "the Pad button shows selected";
    for (std::size_t i = 0; i < dice::ROLE_COUNT; ++i)
        if (i != pad) {
            EXPECT_FALSE(row.lit(row.at.roles[i])) << i;
        }

    // The id and the Keep rectangle are copied before the click: keeping adds to the patches `p`
    // points into, and later frames replace `at`.
    const std::uint64_t rolled = p->id;
    const gui::Rect keep = *row.at.keep;
    edits = a.revision;
    row.click(a, keep);
    EXPECT_EQ(a.revision, edits + 1) << "keeping is one undo step";
    EXPECT_EQ(a.status, "Kept as a patch");
    ASSERT_EQ(a.project.live.patches.size(), 2u);
    ASSERT_TRUE(current_patch(a));
    EXPECT_NE(current_patch(a)->id, rolled);
    EXPECT_FALSE(current_patch(a)->dice);
    row.pointer = {5, 5};
    row.frame(a);
    EXPECT_FALSE(row.at.keep) << "Keep disappears";
    for (std::size_t i = 0; i < dice::ROLE_COUNT; ++i) EXPECT_FALSE(row.lit(row.at.roles[i])) << i;
    edits = a.revision;
    row.click(a, keep);
    EXPECT_EQ(a.revision, edits) << "where Keep was, nothing";
    EXPECT_EQ(a.project.live.patches.size(), 2u);
}

TEST(LiveQuick, ARollThatFindsNothingSaysSo) {
    livefix::Fresh fresh;
    nullapp::Scope s("live-quick-none");
    app::App a(s.quiet());
    setup::project(a).live.genre = "Jazz";
    QuickRow row;
    row.frame(a);
    // Taken after the genre is set, so only the roll could change it.
    const auto edits = a.revision;
    row.click(a, row.at.roles[dice::Role::Padmora]);
    EXPECT_EQ(a.status, "No padmora sounds for Jazz") << "no kit in an empty home";
    EXPECT_TRUE(a.project.live.patches.empty());
    EXPECT_EQ(a.revision, edits);
}

TEST(LiveQuick, RoleHoversNameTheGenre) {
    struct Case {
        dice::Role role;
        const char* genre;
        const char* hover;
    };
    // "Everything" adds no "for ..." ending, while a named genre does.
    const Case cases[] = {
        {dice::Role::Bass, "Everything", "A random bass sound"},
        {dice::Role::Briskbeat, "Hip-Hop", "A random briskbeat sound for Hip-Hop"},
        {dice::Role::Any, "Everything", "A random sound of any kind from the built-in instruments"},
        {dice::Role::Any, "Jazz", "A random sound of any kind from the built-in instruments for Jazz"},
    };
    for (const Case& c : cases) EXPECT_EQ(live::role_hover(c.role, c.genre), c.hover);
}

TEST(LiveQuick, TheRowsItemsStandOneItemSpacingApart) {
    livefix::Fresh fresh;
    nullapp::Scope s("live-quick-spacing");
    app::App a(s.quiet());
    dice::random_state() = 5;
    QuickRow row;
    row.frame(a);
    row.click(a, row.at.roles[dice::Role::Pad]);
    // Without a rolled patch there is no Keep, and the count of boxes below would be one short.
    ASSERT_TRUE(current_patch(a) && current_patch(a)->dice) << a.status;
    // boxes() knows just the plain and selected colours, so no button may be under the pointer.
    row.pointer = {5, 5};
    row.frame(a);
    row.frame(a);

    const std::vector<gui::Rect> drawn = row.boxes();
    ASSERT_EQ(drawn.size(), 1 + dice::ROLE_COUNT + 1) << "the chooser, the roles and Keep";
    const float gap = row.style.spacing.x;
    // With a caption 80 points wide and a spacing of 8, the chooser would start at 14 + 80 + 8 =
    // 102.
    EXPECT_NEAR(drawn.front().min.x - (QUICK_AREA.min.x + row.caption_w), gap, 0.5f) << "caption to chooser";
    EXPECT_NEAR(drawn.front().width(), 130, 0.5f) << "the chooser";
    for (std::size_t i = 1; i < drawn.size(); ++i) {
        EXPECT_NEAR(drawn[i].min.x - drawn[i - 1].max.x, gap, 0.5f) << "before item " << i;
        // The area runs from y 82 to 126, so the centres lie at 104.
        EXPECT_NEAR(drawn[i].center().y, QUICK_AREA.center().y, 0.5f) << "item " << i << " centred";
        EXPECT_GE(drawn[i].height(), 28 - 0.5f) << "item " << i;
    }
    EXPECT_LE(drawn.back().max.x, QUICK_AREA.max.x);
}
