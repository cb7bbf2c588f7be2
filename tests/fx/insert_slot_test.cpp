#include "fx/insert_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "fx/insert.hpp"
#include "json/codec.hpp"

#include "alloc_counter.hpp"

namespace {

using insert::Fx;
using insert::FxScratch;
using insert::FxSlot;
using insert::FxState;

constexpr float RATE = 48000.0f;

// A new insert's settings of the kind.
Fx settings(const char* kind) { return *Fx::of_kind(kind); }

// A state that sets every sample to a constant, or scales it, when the
// settings are of its kind; it counts the blocks it was asked to run.
class TestState : public FxState {
public:
    TestState(const char* kind, float value, bool scale = false) : kind_(kind), value_(value), scale_(scale) {}
    const char* kind() const override { return kind_; }
    void process(const Fx& s, float* l, float* r, std::size_t n, float, double) override {
        ++calls;
        frames += n;
        if (s.kind() != kind_) return;
        for (std::size_t i = 0; i < n; ++i) {
            l[i] = scale_ ? l[i] * value_ : value_;
            r[i] = scale_ ? r[i] * value_ : -value_;
        }
    }
    int calls = 0;
    std::size_t frames = 0;

private:
    const char* kind_;
    float value_;
    bool scale_;
};

// A compressor that takes a key when its settings name a side-chain source:
// keyed it outputs the key, unkeyed it outputs -1.
class KeyedState : public FxState {
public:
    const char* kind() const override { return "Comp"; }
    void process(const Fx&, float* l, float* r, std::size_t n, float, double) override {
        for (std::size_t i = 0; i < n; ++i) l[i] = r[i] = -1.0f;
    }
    void process_keyed(const Fx&, float* l, float* r, std::size_t n, const float* kl, const float* kr, float,
                       double) override {
        for (std::size_t i = 0; i < n; ++i) {
            l[i] = kl[i];
            r[i] = kr[i];
        }
    }
    bool keyed(const Fx& s) const override {
        const auto* c = s.get<comp::Comp>();
        return c && c->sidechain.has_value();
    }
};

struct Run {
    std::vector<float> left, right;
    std::vector<int> released_in;  // block indices that returned a state
    std::vector<const FxState*> released;
};

// Runs `blocks` blocks of `n` frames of a constant input through the slot.
Run run(FxSlot& slot, const Fx& fx, bool on, std::size_t blocks, std::size_t n = 512, float input = 1.0f,
        float rate = RATE) {
    auto scratch = FxScratch::make(512);
    Run out;
    std::vector<float> l(n), r(n);
    for (std::size_t b = 0; b < blocks; ++b) {
        std::fill(l.begin(), l.end(), input);
        std::fill(r.begin(), r.end(), -input);
        auto back = slot.process_fx(7, on, fx, l.data(), r.data(), n, scratch, nullptr, nullptr, rate, 120.0);
        if (back) {
            out.released_in.push_back(static_cast<int>(b));
            out.released.push_back(back.get());
        }
        out.left.insert(out.left.end(), l.begin(), l.end());
        out.right.insert(out.right.end(), r.begin(), r.end());
    }
    return out;
}

// A slot right after a replacement, as the engine's installer leaves it.
FxSlot replaced(std::unique_ptr<FxState> from, std::unique_ptr<FxState> to, float rate) {
    FxSlot slot;
    slot.old = std::move(from);
    slot.current = std::move(to);
    slot.fade = static_cast<std::uint64_t>(rate * 0.05f);
    slot.wet = 1.0f;
    return slot;
}

TEST(FxSlot, ReplacementCrossfadesOverFiftyMilliseconds) {
    struct Case {
        float rate;
        std::size_t fade;        // samples until only the new state is heard
        int release_block;       // block of 512 that hands the old state back
    };
    const Case cases[] = {{48000.0f, 2400, 4}, {44100.0f, 2205, 4}, {96000.0f, 4800, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        auto old = std::make_unique<TestState>("Gain", 1.0f);
        const FxState* old_ptr = old.get();
        FxSlot slot = replaced(std::move(old), std::make_unique<TestState>("Gain", 0.0f), c.rate);
        // The new state outputs 0 and the old one 1: the output is the old state's weight.
        const auto out = run(slot, settings("Gain"), true, 12, 512, 0.25f, c.rate);
        EXPECT_EQ(out.left[0], 1.0f);
        EXPECT_EQ(out.right[0], -1.0f);
        // Half way through, the two states are heard equally.
        EXPECT_GE(out.left[c.fade / 2], 0.5f);
        EXPECT_LE(out.left[(c.fade + 1) / 2], 0.5f);
        EXPECT_GT(out.left[c.fade - 1], 0.0f);
        for (std::size_t i = 1; i < c.fade; ++i) ASSERT_LE(out.left[i], out.left[i - 1]) << i;
        for (std::size_t i = c.fade; i < out.left.size(); ++i) ASSERT_EQ(out.left[i], 0.0f) << i;
        ASSERT_EQ(out.released_in, std::vector<int>{c.release_block});
        EXPECT_EQ(out.released[0], old_ptr);
        EXPECT_EQ(slot.old, nullptr);
        EXPECT_EQ(slot.fade, 0u);
    }
}

TEST(FxSlot, OldStateRunsOnItsOwnCopyOfTheInput) {
    auto old = std::make_unique<TestState>("Gain", 3.0f, true);
    auto cur = std::make_unique<TestState>("Gain", 5.0f, true);
    auto* old_ptr = old.get();
    auto* cur_ptr = cur.get();
    FxSlot slot = replaced(std::move(old), std::move(cur), RATE);
    const auto out = run(slot, settings("Gain"), true, 1, 512, 2.0f);
    EXPECT_EQ(out.left[0], 6.0f);  // the old state saw the dry input, not the new state's output
    EXPECT_EQ(out.right[0], -6.0f);
    EXPECT_EQ(old_ptr->frames, 512u);
    EXPECT_EQ(cur_ptr->frames, 512u);
}

TEST(FxSlot, KindChangeFadesFromTheDrySignal) {
    // The old state only acts on its own kind's settings; after a kind change
    // it leaves its copy dry, so its output is never heard.
    FxSlot slot = replaced(std::make_unique<TestState>("Echo", 5.0f), std::make_unique<TestState>("Space", 2.0f),
                           RATE);
    const auto out = run(slot, settings("Space"), true, 6);
    EXPECT_EQ(out.left[0], 1.0f);
    EXPECT_NEAR(out.left[1200], 1.5f, 1e-6f);
    for (float x : out.left) {
        ASSERT_GE(x, 1.0f);
        ASSERT_LE(x, 2.0f);
    }
    EXPECT_EQ(out.left.back(), 2.0f);
}

TEST(FxSlot, SwitchingOffRampsToDryThenSkips) {
    FxSlot slot;
    auto state = std::make_unique<TestState>("Gain", 0.0f);
    auto* st = state.get();
    slot.current = std::move(state);
    slot.wet = 1.0f;
    // Fully on: the effect alone.
    auto on = run(slot, settings("Gain"), true, 1);
    for (float x : on.left) ASSERT_EQ(x, 0.0f);

    auto off = run(slot, settings("Gain"), false, 1);
    for (std::size_t i = 1; i < 480; ++i) ASSERT_GT(off.left[i], off.left[i - 1]) << i;
    EXPECT_LT(off.left[478], 1.0f);
    for (std::size_t i = 480; i < 512; ++i) {
        ASSERT_EQ(off.left[i], 1.0f) << i;
        ASSERT_EQ(off.right[i], -1.0f) << i;
    }
    EXPECT_EQ(slot.wet, 0.0f);

    // From the next block on the state is frozen and the block passes as it is.
    const int calls = st->calls;
    std::vector<float> l{0.1f, 0.2f, 0.3f}, r{0.4f, 0.5f, 0.6f};
    auto scratch = FxScratch::make(512);
    EXPECT_EQ(slot.process_fx(7, false, settings("Gain"), l.data(), r.data(), 3, scratch, nullptr, nullptr, RATE,
                              120.0),
              nullptr);
    EXPECT_EQ(l, (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(r, (std::vector<float>{0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(st->calls, calls);
}

TEST(FxSlot, SwitchingOnFadesInFromDry) {
    // A new live slot starts fully off; an insert that is on fades in.
    FxSlot slot;
    slot.current = std::make_unique<TestState>("Gain", 0.0f);
    const auto out = run(slot, settings("Gain"), true, 2);
    EXPECT_GT(out.left[0], 0.99f);
    EXPECT_LT(out.left[0], 1.0f);
    for (std::size_t i = 1; i < 480; ++i) ASSERT_LT(out.left[i], out.left[i - 1]) << i;
    for (std::size_t i = 479; i < out.left.size(); ++i) ASSERT_EQ(out.left[i], 0.0f) << i;
    EXPECT_EQ(slot.wet, 1.0f);
}

TEST(FxSlot, RampAndCrossfadeRunTogether) {
    // Switched on while a replacement fades: the ramp blends the dry input
    // into the crossfade, and once fully on the output is the crossfade alone.
    auto make = [](float wet) {
        FxSlot s = replaced(std::make_unique<TestState>("Gain", 4.0f), std::make_unique<TestState>("Gain", 2.0f),
                            RATE);
        s.wet = wet;
        return s;
    };
    FxSlot ramping = make(0.0f), steady = make(1.0f);
    const auto a = run(ramping, settings("Gain"), true, 6);
    const auto b = run(steady, settings("Gain"), true, 6);
    EXPECT_GT(a.left[0], 1.0f);
    EXPECT_LT(a.left[0], 1.01f);  // almost dry
    for (std::size_t i = 0; i < 479; ++i) ASSERT_LT(a.left[i], b.left[i]) << i;
    for (std::size_t i = 479; i < 512; ++i) ASSERT_NEAR(a.left[i], b.left[i], 1e-6f) << i;
    for (std::size_t i = 512; i < a.left.size(); ++i) ASSERT_EQ(a.left[i], b.left[i]) << i;
    EXPECT_EQ(a.released_in, b.released_in);
}

TEST(FxSlot, KeyGoesOnlyToAStateThatTakesIt) {
    Fx keyed = settings("Comp");
    keyed.get<comp::Comp>()->sidechain = 12;
    Fx unkeyed = settings("Comp");
    std::vector<float> kl(64, 0.75f), kr(64, -0.75f);

    struct Case {
        const char* what;
        bool keyed_state;
        const Fx* fx;
        bool pass_key;
        float want;  // left output
    };
    const Case cases[] = {
        {"keyed compressor with a key", true, &keyed, true, 0.75f},
        {"keyed compressor without a routed key", true, &keyed, false, -1.0f},
        {"compressor whose side-chain is unset", true, &unkeyed, true, -1.0f},
        {"state that takes no key", false, &keyed, true, 9.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FxSlot slot;
        if (c.keyed_state)
            slot.current = std::make_unique<KeyedState>();
        else
            slot.current = std::make_unique<TestState>("Comp", 9.0f);
        slot.wet = 1.0f;
        auto scratch = FxScratch::make(512);
        std::vector<float> l(64, 0.5f), r(64, 0.5f);
        slot.process_fx(3, true, *c.fx, l.data(), r.data(), 64, scratch, c.pass_key ? kl.data() : nullptr,
                        c.pass_key ? kr.data() : nullptr, RATE, 120.0);
        EXPECT_EQ(l[0], c.want);
        EXPECT_EQ(l[63], c.want);
    }
}

TEST(FxSlot, BlockLongerThanTheScratchRunsInPieces) {
    auto make = [] {
        FxSlot s = replaced(std::make_unique<TestState>("Gain", 0.5f, true),
                            std::make_unique<TestState>("Gain", 3.0f, true), RATE);
        s.wet = 0.0f;
        return s;
    };
    FxSlot whole = make(), pieces = make();
    auto small = FxScratch::make(100);
    auto big = FxScratch::make(512);
    std::vector<float> a(512), b(512), ar(512), br(512);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = b[i] = ar[i] = br[i] = std::sin(0.01f * i);
    whole.process_fx(1, true, settings("Gain"), a.data(), ar.data(), 512, big, nullptr, nullptr, RATE, 120.0);
    pieces.process_fx(1, true, settings("Gain"), b.data(), br.data(), 512, small, nullptr, nullptr, RATE, 120.0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ar, br);
    EXPECT_EQ(whole.fade, pieces.fade);
    EXPECT_EQ(whole.wet, pieces.wet);
}

TEST(FxSlot, ProcessingAllocatesNothing) {
    auto scratch = FxScratch::make(512);
    FxSlot slot = replaced(std::make_unique<TestState>("Gain", 0.5f, true),
                           std::make_unique<TestState>("Gain", 3.0f, true), RATE);
    slot.wet = 0.0f;
    const Fx fx = settings("Gain");
    std::vector<float> l(512, 0.5f), r(512, 0.5f), key(512, 0.1f);
    std::vector<std::unique_ptr<FxState>> back;
    back.reserve(8);
    std::size_t allocations = 0;
    {
        alloc_counter::Scope scope;
        for (int b = 0; b < 8; ++b) {
            auto s = slot.process_fx(5, b < 6, fx, l.data(), r.data(), 512, scratch, key.data(), key.data(), RATE,
                                     120.0);
            if (s) back.push_back(std::move(s));
        }
        allocations = scope.allocs() + scope.freed();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(back.size(), 1u);
}

TEST(FxSlot, ScratchIsFourZeroedBuffers) {
    auto s = FxScratch::make(512);
    EXPECT_EQ(s.frames(), 512u);
    for (const auto* v : {&s.dry_left, &s.dry_right, &s.old_left, &s.old_right}) {
        ASSERT_EQ(v->size(), 512u);
        for (float x : *v) ASSERT_EQ(x, 0.0f);
    }
}

TEST(InsertGainReduction, ReadersSeeOnlyTheirOwnInsert) {
    // Ids 3 and 67 share a word of the table: the last writer wins.
    insert::store_insert_gr(3, -4.5f);
    EXPECT_EQ(insert::insert_gr(3), -4.5f);
    EXPECT_EQ(insert::insert_gr(67), 0.0f);
    insert::store_insert_gr(67, -2.0f);
    EXPECT_EQ(insert::insert_gr(67), -2.0f);
    EXPECT_EQ(insert::insert_gr(3), 0.0f);
    // Only the low 32 bits of the id travel with the value.
    const std::uint64_t big = (5ull << 32) | 11;
    insert::store_insert_gr(big, -1.0f);
    EXPECT_EQ(insert::insert_gr(big), -1.0f);
    EXPECT_EQ(insert::insert_gr(75), 0.0f);  // same word, other low bits
    EXPECT_EQ(insert::insert_gr(1000), 0.0f);
}

TEST(InsertStates, UnbuiltKindsHaveNoRunningStateYet) {
    for (const char* kind : insert::kind_names) {
        SCOPED_TRACE(kind);
        const std::string_view k(kind);
        if (insert::is_typed_kind(k)) continue;  // built, or being built
        int loads = 0;
        insert::ImpulseLoader loader = [&](const insert::ImpulseSource&) {
            ++loads;
            return insert::Impulse{};
        };
        EXPECT_EQ(insert::build_state(settings(kind), 48000, loader), nullptr);
        EXPECT_EQ(insert::latency(settings(kind), 48000), 0u);
        EXPECT_EQ(loads, 0);
    }
}

TEST(InsertStates, CompressorInsertPublishesItsGainReduction) {
    insert::Fx fx;
    ASSERT_EQ(json::read_document(R"({"Comp":{"on":true,"threshold_db":-20,"ratio":4,"knee_db":0,"attack_ms":1,)"
                                  R"("release_ms":50,"makeup_db":0}})",
                                  fx),
              "");
    insert::FxSlot slot;
    slot.current = insert::build_state(fx, 48000, nullptr);
    ASSERT_NE(slot.current, nullptr);
    auto scratch = insert::FxScratch::make(512);
    std::vector<float> l(512), r(512);
    for (int b = 0; b < 40; ++b) {
        std::fill(l.begin(), l.end(), 1.0f);  // 0 dB: 15 dB of reduction
        std::fill(r.begin(), r.end(), 1.0f);
        slot.process_fx(4242, true, fx, l.data(), r.data(), 512, scratch, nullptr, nullptr, 48000.0f, 120.0);
    }
    EXPECT_NEAR(insert::insert_gr(4242), -15.0f, 0.05f);
    EXPECT_NEAR(20 * std::log10(l.back()), -15.0, 0.05);
}

TEST(InsertStates, EqAndCompressorBuildFromNewSettings) {
    // A new insert's settings build a state; no sample rate builds none.
    for (const char* kind : {"Eq", "Comp"}) {
        EXPECT_NE(insert::build_state(settings(kind), 48000, nullptr), nullptr) << kind;
        EXPECT_EQ(insert::build_state(settings(kind), 0, nullptr), nullptr) << kind;
        EXPECT_EQ(insert::latency(settings(kind), 48000), 0u) << kind;
    }
}

}  // namespace

namespace {

// Runs blocks of 512 frames of a sine through a new slot of the effect
// under the insert id; false when the effect has no state.
bool run_sine(const insert::Fx& fx, std::uint64_t id, int blocks, double amp, double hz) {
    insert::FxSlot slot;
    slot.current = insert::build_state(fx, 48000, nullptr);
    slot.wet = 1.0f;
    if (!slot.current) return false;
    auto scratch = insert::FxScratch::make(512);
    std::vector<float> l(512), r(512);
    double phase = 0.0;
    for (int b = 0; b < blocks; ++b) {
        for (std::size_t i = 0; i < 512; ++i) {
            l[i] = r[i] = static_cast<float>(amp * std::sin(phase));
            phase += 2.0 * 3.14159265358979 * hz / 48000.0;
        }
        slot.process_fx(id, true, fx, l.data(), r.data(), 512, scratch, nullptr, nullptr, 48000.0f, 120.0);
    }
    return true;
}

TEST(InsertMeters, LimiterLoudnessReachesTheBandTable) {
    // A limiter insert publishes its momentary, short-term and integrated
    // loudness and its true peak for its own id.
    // Over 4 s of a -20 dBFS 997 Hz sine.
    ASSERT_TRUE(run_sine(fx_master::LimiterParams{}, 70, 400, 0.1, 997.0));
    const auto& entry = insert::INSERT_BANDS[70 % 64];
    for (int k = 0; k < 3; ++k) {
        const float lufs = entry[static_cast<std::size_t>(k)].load();
        EXPECT_GT(lufs, -25.0f) << k;
        EXPECT_LT(lufs, -15.0f) << k;
    }
    EXPECT_NEAR(entry[3].load(), -20.0f, 0.5f);  // the true peak of the output
}

TEST(InsertMeters, MultibandReductionsReachTheBandTableAndPlushenItsView) {
    // A loud 80 Hz tone through a multiband whose lowest and highest bands
    // both compress: only the lowest band, which holds the tone, reduces.
    fx_master::MultibandParams mb;
    for (std::size_t b : {0u, 3u}) {
        mb.bands[b].threshold_db = -30.0f;
        mb.bands[b].ratio = 4.0f;
    }
    const insert::Fx multiband = mb;
    const insert::Fx plushen = plushen::PlushenParams{};
    const std::uint64_t mb_id = 71, pl_id = 0xB0B0'0000'0047ull;
    ASSERT_FALSE(plushen::view(pl_id).has_value());
    ASSERT_TRUE(run_sine(multiband, mb_id, 40, 0.5, 80.0));
    ASSERT_TRUE(run_sine(plushen, pl_id, 40, 0.5, 80.0));
    const auto& entry = insert::INSERT_BANDS[mb_id % 64];
    EXPECT_LT(entry[0].load(), -6.0f);
    for (std::size_t k = 1; k < 4; ++k) EXPECT_GT(entry[k].load(), -1.0f) << k;
    EXPECT_TRUE(plushen::view(pl_id).has_value());  // published under the insert's id
}

TEST(InsertMeters, CompressorHistoryRestartsForANewOwner) {
    insert::Fx fx = *insert::Fx::of_kind("Comp");
    fx.get<comp::Comp>()->threshold_db = -30.0f;
    auto run_blocks = [&](std::uint64_t id, int blocks) {
        insert::FxSlot slot;
        slot.current = insert::build_state(fx, 48000, nullptr);
        slot.wet = 1.0f;
        auto scratch = insert::FxScratch::make(512);
        std::vector<float> l(512), r(512);
        for (int b = 0; b < blocks; ++b) {
            for (std::size_t i = 0; i < 512; ++i)  // a loud 750 Hz tone
                l[i] = r[i] = static_cast<float>(0.5 * std::sin(0.0981748 * static_cast<double>(i)));
            slot.process_fx(id, true, fx, l.data(), r.data(), 512, scratch, nullptr, nullptr, 48000.0f, 120.0);
        }
    };
    run_blocks(5, 200);
    const auto& h = insert::COMP_HIST[5];
    EXPECT_EQ(h.owner.load(), 5u);
    const std::uint64_t written = h.counter.load();
    ASSERT_GT(written, 0u);
    const auto& last = h.entries[(written - 1) % insert::CompHistory::SIZE];
    EXPECT_LT(last[2].load(), -10.0f);  // the reduction of a loud input
    // Insert 21 shares the slot: it takes it over and counts from 0.
    run_blocks(21, 1);
    EXPECT_EQ(h.owner.load(), 21u);
    EXPECT_LT(h.counter.load(), written);
    EXPECT_GT(insert::insert_gr(21), -60.0f);
}

}  // namespace
