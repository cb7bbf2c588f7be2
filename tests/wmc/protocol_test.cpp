// The controller's wire protocol: row packing into 7-bit data and back, and
// the send pass's order, budget, focus streak and refresh.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "sim_controller.hpp"
#include "wmc/protocol.hpp"

TEST(Protocol, RowMessagePacksTopBitsIntoLeadBytes) {
    std::array<std::uint8_t, 128> ff;
    ff.fill(0xFF);
    const auto m = wmc::row_message(2, 3, ff.data());
    // 128 bytes split into 18 groups of 7 and one of 2, each behind a lead byte: 7 header bytes +
    // 19 lead bytes + 128 data bytes + the closing F7 = 155.
    ASSERT_EQ(m.size(), 155u);
    EXPECT_EQ(m[0], 0xF0);
    EXPECT_EQ(m[4], 0x01);
    EXPECT_EQ(m[5], 2);
    EXPECT_EQ(m[6], 3);
    std::size_t at = 7;
    for (int g = 0; g < 19; ++g) {
        const std::size_t len = g < 18 ? 7 : 2;
        // The lead byte holds one top bit per byte of its group, from bit 0 up, so seven 0xFF
        // bytes give 0x7F and the final two give 0x03.
        EXPECT_EQ(m[at], g < 18 ? 0x7F : 0x03) << "lead byte " << g;
        for (std::size_t j = 1; j <= len; ++j) EXPECT_EQ(m[at + j], 0x7F);
        at += len + 1;
    }
    EXPECT_EQ(at, 154u);
    EXPECT_EQ(m[154], 0xF7);

    std::array<std::uint8_t, 128> zero{};
    const auto last = wmc::row_message(15, 7, zero.data());
    const std::uint8_t head[] = {0xF0, 0x7D, 0x57, 0x4D, 0x01, 0x0F, 0x07};
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), last.begin()));
    EXPECT_EQ(last[154], 0xF7);
    for (std::size_t i = 1; i < 154; ++i) EXPECT_LT(last[i], 0x80) << "only data bytes between F0 and F7";
}

TEST(Protocol, RowsSurviveTheRoundTripAndDamagedMessagesAreRefused) {
    std::mt19937 rng(7);
    std::array<std::uint8_t, 128> row;
    for (auto& b : row) b = std::uint8_t(rng());
    auto m = wmc::row_message(9, 1, row.data());
    const auto back = wmc::unpack_row(m.data(), m.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->screen, 9);
    EXPECT_EQ(back->row, 1);
    EXPECT_EQ(back->bytes, row);

    EXPECT_FALSE(wmc::unpack_row(m.data(), 154)) << "truncated";
    auto bad = m;
    // Index 40 is 33 bytes past the header, 4 groups of 8 plus 1: the first data byte of the fifth
    // group, not a lead byte.
    bad[40] |= 0x80;
    EXPECT_FALSE(wmc::unpack_row(bad.data(), bad.size())) << "a data byte with its top bit";
    // Packing does not check the row against the screen's height; the refusal comes from
    // unpacking.
    auto row_out = wmc::row_message(3, 4, row.data());
    EXPECT_FALSE(wmc::unpack_row(row_out.data(), row_out.size())) << "a 32-line screen has rows 0 to 3";
}

namespace {

// A sender wired to a simulated controller. The send callback captures `this` and `io` points into
// `frames` and `resend`, so a Pass must stay where it was built and `frames` must keep its size.
struct Pass {
    wmc::Sender sender;
    std::vector<std::uint8_t> frames = std::vector<std::uint8_t>(wmc::FRAME_BYTES, 0);
    SimController c;
    bool resend = false;
    wmc::Sender::Io io;
    Pass() {
        io.frames = frames.data();
        io.send = [this](const std::uint8_t* b, std::size_t n) {
            c.take(b, n);
            return true;
        };
        io.resend_all = &resend;
    }
    // Clears the order first, so `c.order` holds just this pass's rows, while `c.rows` and
    // `c.seen` carry on over passes.
    void at(double t, double wall_ms = 0) {
        io.now = t;
        io.wall_ms = wall_ms;
        c.order.clear();
        sender.pass(io);
    }
    // Flips one bit in the first byte of each row, so every row of the screen differs from what
    // was sent. A second call before a pass would undo the first.
    void change(std::size_t screen) {
        for (std::size_t r = 0; r < wmc::rows_of(screen); ++r) frames[screen * 1024 + r * 128] ^= 0x01;
    }
};

}  // namespace

TEST(Protocol, ABigScreenFirstSpendsTheBudgetAtOnce) {
    Pass p;
    for (double t = 0; t < 1; t += 0.01) p.at(t);  // everything sent once
    p.at(1.0);  // settled: nothing changed, the budget full
    p.sender.set_budget(1);
    p.change(15);
    p.change(4);
    p.io.big_screen_first = true;
    // Same time as the settling pass, so no budget is regained in between: 1 - 8 rows leaves
    // exactly -7, and a screen once begun is finished in spite of the budget.
    p.at(1.0);
    ASSERT_EQ(p.c.order.size(), 8u);
    EXPECT_EQ(p.c.order.front(), std::make_pair(15, 0));
    EXPECT_EQ(p.c.order.back(), std::make_pair(15, 7));
    EXPECT_DOUBLE_EQ(p.sender.budget(), -7.0);
    // The 7 rows owed are not regained after 50 ms but are after 90 ms, which puts the refill
    // between about 78 and 140 rows a second.
    p.at(1.05);
    EXPECT_TRUE(p.c.order.empty()) << "no screen until the budget is above 0 again";
    p.at(1.09);
    ASSERT_FALSE(p.c.order.empty());
    EXPECT_EQ(p.c.order.front().first, 4);
}

TEST(Protocol, TheRefreshStepRepeatsOnlyRowsSent) {
    Pass p;
    // Nothing owned by a failing port: no row ever sent.
    p.io.send = [](const std::uint8_t*, std::size_t) { return false; };
    for (double t = 0; t < 11; t += 0.15) p.at(t);
    EXPECT_EQ(p.c.rows, 0u);
    EXPECT_TRUE(p.resend) << "failed rows ask for everything again";
    // Sent once, every row is repeated within 68 refresh steps.
    Pass q;
    q.at(0);
    q.at(0.5);
    q.c.seen = {};
    std::set<std::pair<int, int>> repeated;
    // The frames no longer change, so what arrives here is a repeat. The set drops duplicates, and
    // 15 screens of 4 rows plus one of 8 make the 68 expected.
    for (int k = 0; k < 68; ++k) {
        const double t = 0.65 + 0.151 * k;
        q.at(t);
        for (const auto& o : q.c.order) repeated.insert(o);
    }
    EXPECT_EQ(repeated.size(), 68u);
}

TEST(Protocol, TheFocusScreenLeadsTwoPassesInARow) {
    Pass p;
    for (double t = 0; t < 1; t += 0.01) p.at(t);
    p.io.focus_screen = 7;
    const double wall = 5e6;
    p.io.focus_time_ms = std::uint64_t(wall);
    std::vector<int> first;
    for (int k = 0; k < 3; ++k) {
        // Only screen 7 changes, so it also leads the third pass, where the rotation alone brings
        // it up.
        p.change(7);
        p.at(1.0 + 0.05 * k, wall + 10);
        ASSERT_GE(p.c.order.size(), 4u);
        first.push_back(p.c.order.front().first);
    }
    EXPECT_EQ(first, (std::vector<int>{7, 7, 7}));
    // In the third pass it was no priority entry: sent in its place in the
    // rotation, it moved the rotation on past it. Without a focus, screen 9
    // now comes before screen 3.
    p.io.focus_screen = -1;
    p.change(3);
    p.change(9);
    p.at(1.2, wall + 20);
    ASSERT_GE(p.c.order.size(), 8u);
    EXPECT_EQ(p.c.order.front().first, 9);

    // A focus older than 1.5 s, or above 15, is not a priority entry.
    Pass q;
    for (double t = 0; t < 1; t += 0.01) q.at(t);
    q.io.focus_screen = 20;
    q.io.focus_time_ms = 1000;
    q.change(15);
    q.change(3);
    // The focus is 1100 - 1000 = 100 ms old, recent enough, so it is the screen number 20 that
    // rules it out.
    q.at(1.0, 1100);
    ASSERT_FALSE(q.c.order.empty());
    EXPECT_EQ(q.c.order.front().first, 3) << "the rotation order, screen 15 not first without the big-screen hint";
}
