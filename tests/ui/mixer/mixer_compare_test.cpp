// The A/B compare of a channel's effects: the marked list follows the
// channel's order, only the playing effect is on, Next steps and wraps,
// blind shuffles and its end reveals the order; no step enters the undo
// history until the compare is switched off.
#include <gtest/gtest.h>

#include "null_app.hpp"
#include "ui/mixer/compare.hpp"
#include "support/project_setup.hpp"

namespace {

struct Cmp {
    nullapp::Scope s{"mixer-compare"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    gui::Context ctx;
    model::Node node;
    std::vector<std::uint64_t> ids;
    Cmp() {
        model::Project& p = setup::project(*a);
        p.add_track();
        for (const char* k : {"Eq", "Comp", "Tape"}) {
            ids.push_back(p.take_id());
            p.tracks[0].ch.inserts.push_back({ids.back(), true, *insert::Fx::of_kind(k), {}});
        }
        setup::commit(*a);
        node = model::NodeTrack{p.tracks[0].id};
        mixer::compares(ctx)[mixer::compare_key(node)];
    }
    std::vector<bool> on() const {
        std::vector<bool> out;
        for (const auto& i : a->project.tracks[0].ch.inserts) out.push_back(i.on);
        return out;
    }
    mixer::Compare& c() { return *mixer::compare_of(ctx, node); }
};

}  // namespace

TEST(MixerCompare, MarksFollowTheChannelAndOnlyOnePlays) {
    Cmp x;
    const auto steps = x.a->session.history.undo_list().size();
    mixer::compare_mark(*x.a, x.ctx, x.node, x.ids[2]);
    EXPECT_EQ(x.on(), (std::vector<bool>{true, true, true})) << "the one marked plays";
    mixer::compare_mark(*x.a, x.ctx, x.node, x.ids[0]);
    EXPECT_EQ(x.c().marked, (std::vector<std::uint64_t>{x.ids[0], x.ids[2]}));
    EXPECT_EQ(x.on(), (std::vector<bool>{true, true, false})) << "position A: the first in the channel's order";
    mixer::compare_mark(*x.a, x.ctx, x.node, x.ids[1]);
    EXPECT_EQ(x.c().marked, x.ids);
    EXPECT_EQ(x.on(), (std::vector<bool>{true, false, false}));
    mixer::compare_next(*x.a, x.ctx, x.node);
    EXPECT_EQ(x.on(), (std::vector<bool>{false, true, false}));
    mixer::compare_next(*x.a, x.ctx, x.node);
    mixer::compare_next(*x.a, x.ctx, x.node);
    EXPECT_EQ(x.on(), (std::vector<bool>{true, false, false})) << "wraps";
    EXPECT_EQ(x.a->session.history.undo_list().size(), steps) << "stepping records nothing";
    mixer::compare_next(*x.a, x.ctx, x.node);
    x.a->session.settle_unrecorded();  // what switching the compare off does
    EXPECT_EQ(x.a->session.history.undo_list().size(), steps + 1);
    EXPECT_EQ(x.on(), (std::vector<bool>{false, true, false})) << "the one playing stays";
}

TEST(MixerCompare, BlindShufflesAndRevealsTheOrder) {
    Cmp x;
    for (auto id : x.ids) mixer::compare_mark(*x.a, x.ctx, x.node, id);
    mixer::compare_blind(*x.a, x.ctx, x.node, true, 12345);
    std::vector<std::size_t> sorted = x.c().order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::size_t>{0, 1, 2})) << "a permutation";
    EXPECT_EQ(x.c().pos, 0u);
    EXPECT_TRUE(mixer::hidden_in_compare(x.ctx, x.node, x.ids[1]));
    const std::uint64_t playing = *x.c().playing();
    const auto order = x.c().order;
    static const char* names[] = {"EQ", "Compressor", "Tape"};
    std::string want = "Blind compare revealed: ";
    for (std::size_t p = 0; p < 3; ++p) want += std::string(p ? ", " : "") + mixer::position_label(p) + " = " + names[order[p]];
    mixer::compare_blind(*x.a, x.ctx, x.node, false);
    EXPECT_EQ(x.a->status, want);
    EXPECT_EQ(*x.c().playing(), playing) << "the one playing keeps playing";
    EXPECT_FALSE(mixer::hidden_in_compare(x.ctx, x.node, x.ids[1]));
    // a single mark writes no reveal
    mixer::compare_mark(*x.a, x.ctx, x.node, x.ids[0]);
    mixer::compare_mark(*x.a, x.ctx, x.node, x.ids[1]);
    x.a->status.clear();
    mixer::compare_blind(*x.a, x.ctx, x.node, true, 7);
    mixer::compare_blind(*x.a, x.ctx, x.node, false);
    EXPECT_EQ(x.a->status, "");
}

TEST(MixerCompare, PositionLabels) {
    EXPECT_EQ(mixer::position_label(0), "A");
    EXPECT_EQ(mixer::position_label(25), "Z");
    EXPECT_EQ(mixer::position_label(26), "27");
}

// A marked id the channel no longer holds sorts after the ones it does, so
// the live effects keep their positions A, B, … in the channel's order.
TEST(MixerCompare, AnIdOffTheChannelSortsLast) {
    Cmp x;
    const std::uint64_t gone = 999999;
    mixer::compare_mark(*x.a, x.ctx, x.node, x.ids[1]);
    mixer::compare_mark(*x.a, x.ctx, x.node, gone);
    mixer::compare_mark(*x.a, x.ctx, x.node, x.ids[0]);
    EXPECT_EQ(x.c().marked, (std::vector<std::uint64_t>{x.ids[0], x.ids[1], gone}));
    EXPECT_EQ(x.on(), (std::vector<bool>{true, false, true})) << "position A, the channel's first, plays";
}
