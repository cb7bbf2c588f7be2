// The QUICK SOUNDS row driven headless: the genre list stores its choice
// without an undo step, a role button rolls (one undo step, the role shown
// selected, Keep offered), Keep makes the sound a patch of its own (one undo
// step, Keep gone), a roll that finds nothing leaves its reason on the
// status line; the role buttons' hover texts.
#include <gtest/gtest.h>

#include "edit/live_cmd.hpp"
#include "live_state.hpp"
#include "null_app.hpp"
#include "screen.hpp"
#include "slate_theme.hpp"
#include "ui/live_quick.hpp"
#include "support/project_setup.hpp"

namespace {

const gui::Rect QUICK_AREA{{14, 82}, {1466, 126}};

struct QuickRow : screen::Rig {
    gui::Context ctx;
    gui::RecordingSink sink;
    live::QuickLayout at;
    QuickRow() : Rig({5, 5}) {}
    void frame(app::App& a) {
        layer_frame(ctx, sink, input(), [&](gui::Ui& ui) {
            live::quick_sounds(a, ui, TH, &kit, QUICK_AREA);
            const auto& ls = a.project.live;
            const auto* cur = ls.current ? live::patch(ls, *ls.current) : nullptr;
            at = live::quick_layout(ui, QUICK_AREA, cur && dice::Role::of(cur->dice));
        });
    }
    void click(app::App& a, const gui::Rect& r) {
        pointer = r.center();
        press([&] { frame(a); });
    }
    // Whether the last frame filled part of `r` with the accent.
    bool lit(const gui::Rect& r) const {
        const std::uint32_t c = gui::premultiplied(theme::accent(TH));
        for (const auto& e : sink.entries)
            for (const auto& v : e.mesh.vertices)
                if (v.color == c && r.shrink(-1).contains(v.pos)) return true;
        return false;
    }
};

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
        a.replan = false;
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
    EXPECT_EQ(a.status, p->name + " (" + p->note.substr(0, p->note.find(' ')) + ")");
    row.pointer = {5, 5};
    row.frame(a);
    ASSERT_TRUE(row.at.keep) << "Keep is offered for the rolled patch";
    EXPECT_TRUE(row.lit(row.at.roles[pad])) << "the Pad button shows selected";
    for (std::size_t i = 0; i < dice::ROLE_COUNT; ++i)
        if (i != pad) {
            EXPECT_FALSE(row.lit(row.at.roles[i])) << i;
        }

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
    const Case cases[] = {
        {dice::Role::Bass, "Everything", "A random bass sound"},
        {dice::Role::Briskbeat, "Hip-Hop", "A random briskbeat sound for Hip-Hop"},
        {dice::Role::Any, "Everything", "A random sound of any kind from the built-in instruments"},
        {dice::Role::Any, "Jazz", "A random sound of any kind from the built-in instruments for Jazz"},
    };
    for (const Case& c : cases) EXPECT_EQ(live::role_hover(c.role, c.genre), c.hover);
}
