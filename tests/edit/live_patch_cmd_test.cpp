// The live patch's gesture edits: a layer, the colour, the tempo and program
// and a footswitch change at once and are one undo step when the gesture
// ends, none when it changed nothing; edits of a patch or layer that is gone
// do nothing, the commit still following; removing a layer closes the sound
// panel.
#include "edit/live_patch_cmd.hpp"

#include <functional>

#include "edit/live_cmd.hpp"
#include "edit_fixture.hpp"
#include "live_state.hpp"

namespace {

// A session whose library holds one patch (id 1) of two layers on tracks 7 and 8.
app::Session one_patch() {
    app::Session s = edfix::session(0);
    live::LivePatch p;
    p.id = 1;
    p.name = "Keys";
    p.layers = {live::Layer{7}, live::Layer{8}};
    s.project.live.patches.push_back(p);
    return s;
}

}  // namespace

TEST(LivePatchGestures, OneUndoStepWhenTheGestureEnds) {
    livefix::Fresh fresh;
    app::Session s = one_patch();
    const live::LivePatch& p = s.project.live.patches[0];
    live::Layer l = p.layers[1];
    l.transpose = -12;
    l.on = false;
    EXPECT_TRUE(live::set_layer_live(s, 1, 1, l));
    l.transpose = -24;
    EXPECT_TRUE(live::set_layer_live(s, 1, 1, l));
    EXPECT_FALSE(live::set_layer_live(s, 1, 1, l)) << "unchanged";
    EXPECT_TRUE(live::set_colour_live(s, 1, {10, 20, 30}));
    EXPECT_TRUE(live::set_tempo_program_live(s, 1, 96.0, 4));
    EXPECT_TRUE(live::set_footswitch_live(s, true, 64));
    EXPECT_EQ(p.layers[1], l) << "heard at once";
    EXPECT_EQ(p.color, (model::Colour{10, 20, 30}));
    EXPECT_DOUBLE_EQ(s.project.bpm, 96.0) << "the song takes the patch's tempo";
    EXPECT_EQ(s.project.live.next_cc, 64);
    EXPECT_TRUE(s.replan);
    EXPECT_EQ(s.edits, 0u) << "nothing recorded while the gesture runs";
    live::end_card_edit(s);
    EXPECT_EQ(s.edits, 1u) << "one step for it all";
    live::end_card_edit(s);
    EXPECT_EQ(s.edits, 1u) << "a gesture that changed nothing records nothing";
}

// Edits of a patch or layer that is gone are dropped, and the commit still
// follows: a gesture's end, a removal; no undo step of nothing is recorded.
TEST(LivePatchGestures, GonePatchesAndLayersAreLeftAlone) {
    livefix::Fresh fresh;
    app::Session s = one_patch();
    s.commit();  // the state undo goes back to
    const auto edits = s.edits;
    const live::LivePatch before = s.project.live.patches[0];
    using Edit = std::function<bool(app::Session&)>;
    struct Case {
        const char* what;
        Edit edit;
    };
    const Case cases[] = {
        {"no third layer", [](app::Session& x) { return live::set_layer_live(x, 1, 2, live::Layer{9}); }},
        {"no patch 5", [](app::Session& x) { return live::set_layer_live(x, 5, 0, live::Layer{9}); }},
        {"the colour of no patch 5", [](app::Session& x) { return live::set_colour_live(x, 5, {1, 2, 3}); }},
        {"the tempo of no patch 5", [](app::Session& x) { return live::set_tempo_program_live(x, 5, 90.0, std::nullopt); }},
    };
    std::uint64_t n = edits;
    for (const Case& c : cases) {
        EXPECT_FALSE(c.edit(s)) << c.what;
        live::end_card_edit(s);
        EXPECT_EQ(s.edits, ++n) << c.what << ": the gesture's end commits";
    }
    live::ST.open_layer = std::pair{std::uint64_t(5), std::size_t(0)};
    live::remove_layer(s, 5, 0);
    EXPECT_FALSE(live::ST.open_layer) << "the panel closes";
    live::remove_layer(s, 1, 2);
    EXPECT_EQ(s.edits, n + 2) << "a removal commits";
    EXPECT_EQ(s.project.live.patches[0], before);
    s.undo();
    EXPECT_TRUE(s.project.live.patches.empty()) << "no step of nothing recorded: one undo goes back to before the patch";
}

TEST(LivePatchGestures, RemovingALayerClosesTheSoundPanel) {
    livefix::Fresh fresh;
    app::Session s = one_patch();
    s.commit();  // the state undo goes back to
    live::ST.open_layer = std::pair{std::uint64_t(1), std::size_t(1)};
    live::remove_layer(s, 1, 0);
    ASSERT_EQ(s.project.live.patches[0].layers.size(), 1u);
    EXPECT_EQ(s.project.live.patches[0].layers[0].track, 8u) << "the other layer stays";
    EXPECT_FALSE(live::ST.open_layer);
    EXPECT_EQ(s.edits, 2u);
    s.undo();
    EXPECT_EQ(s.project.live.patches[0].layers.size(), 2u);
}
