// An insert at rest: once an effect's input has been silent for longer than
// its tail, the slot stops running it and leaves its blocks silent, and the
// first sound runs it again; what comes out is what running it throughout
// gives, to the bit, for a delay, the convolution reverb, the algorithmic
// reverb, the gain and the compressor.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fx/delay/echo.hpp"
#include "fx/dynamics/comp.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/space/insert.hpp"
#include "fx/space/nebulo.hpp"
#include "fx/space/space.hpp"
#include "fx/utility/gain.hpp"

namespace insert_rest {

constexpr std::uint32_t RATE = 48000;
constexpr std::size_t BLOCK = 512;

// Forwards to a real state and counts the frames it was rested; keeps the
// meters (gain reduction and history entries) of every block it ran, by the
// block's first frame.
class Counting final : public insert::FxState {
public:
    explicit Counting(std::unique_ptr<insert::FxState> st) : st_(std::move(st)) {}
    const char* kind() const override { return st_->kind(); }
    void process(const insert::Fx& fx, float* l, float* r, std::size_t n, float sr, double tempo) override {
        st_->process(fx, l, r, n, sr, tempo);
        std::vector<float>& m = meters[at];
        if (const auto gr = st_->gain_reduction()) m.push_back(*gr);
        for (const auto& e : st_->history()) m.insert(m.end(), {e.in_db, e.out_db, e.gr_db});
        at += n;
    }
    std::optional<std::uint64_t> tail(const insert::Fx& fx, float sr, double tempo) const override {
        return st_->tail(fx, sr, tempo);
    }
    void rest(const insert::Fx& fx, std::size_t n, float sr, double tempo) override {
        st_->rest(fx, n, sr, tempo);
        if (first_rest == NONE) first_rest = at;
        rested += n;
        at += n;
    }
    static constexpr std::uint64_t NONE = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t at = 0, rested = 0, first_rest = NONE;
    std::map<std::uint64_t, std::vector<float>> meters;

private:
    std::unique_ptr<insert::FxState> st_;
};

echo::Echo tape_echo() {
    echo::Echo e;
    e.mode = echo::EchoMode::Tape;
    e.sync = true;
    e.note = echo::Note::Eighth;
    e.feel = echo::Feel::Dotted;
    e.feedback = 0.5f;
    e.mix = 0.4f;
    e.drive = 0.15f;
    e.mod_rate_hz = 0.6f;
    e.mod_depth = 0.15f;
    e.ping_pong = true;
    return e;
}

space::Space hall() {
    space::Space s;
    s.ir.v = space::Builtin::Hall;
    s.mix = 0.5f;
    s.predelay_ms = 20.0f;
    s.modulation = 0.3f;
    return s;
}

nebulo::Nebulo plate() {
    nebulo::Nebulo n;
    n.on = true;
    n.decay = 2.0f;
    n.shimmer = 0.0f;
    return n;
}

gain::GainParams gain_down() {
    gain::GainParams g;
    g.gain_db = -6.0f;
    g.width = 1.5f;
    return g;
}

// A compressor squeezing the bursts, with the settings `tweak` gives.
template <class F>
comp::Comp squeezing(comp::Mode mode, F tweak) {
    comp::Comp c = comp::Comp::defaults();
    c.on = true;
    c.mode = mode;
    c.threshold_db = -30.0f;
    c.ratio = 4.0f;
    c.attack_ms = 5.0f;
    c.release_ms = 100.0f;
    tweak(c);
    return c;
}

// Noise bursts, a long silence, then a single sample `wake_at` frames into a
// block (the wake) and a second burst mid-block, then silence again.
struct Signal {
    std::vector<float> l, r;
    std::size_t silence_from = 0, wake = 0;
};

Signal signal(double silence_s, std::size_t wake_at) {
    Signal s;
    std::uint32_t seed = 12345;
    auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<std::int32_t>(seed)) / 2147483648.0f * 0.5f;
    };
    auto add = [&](std::size_t frames, bool loud) {
        for (std::size_t i = 0; i < frames; ++i) {
            s.l.push_back(loud ? noise() : 0.0f);
            s.r.push_back(loud ? noise() : 0.0f);
        }
    };
    add(RATE / 2, true);
    s.silence_from = s.l.size();
    add(static_cast<std::size_t>(silence_s * RATE) / BLOCK * BLOCK + BLOCK - s.l.size() % BLOCK + wake_at, false);
    s.wake = s.l.size();
    s.l.push_back(0.8f);
    s.r.push_back(-0.3f);
    add(BLOCK + 200, false);
    add(RATE / 4, true);
    add(3 * RATE, false);
    return s;
}

struct Case {
    std::string name;
    insert::Fx fx;
    double silence_s;         // long enough for the tail to run out
    std::size_t wake_at = 0;  // the wake's frame in its block
};

// A state in a slot that may rest it, the frames it rested counted.
struct Rested {
    Counting* probe = nullptr;
    insert::FxSlot slot;
    insert::FxScratch scratch = insert::FxScratch::make(BLOCK);
    Rested(std::unique_ptr<insert::FxState> state, float wet) {
        auto counting = std::make_unique<Counting>(std::move(state));
        probe = counting.get();
        slot.current = std::move(counting);
        slot.wet = wet;
    }
    void process(bool on, const insert::Fx& fx, float* l, float* r, std::size_t n) {
        slot.process_fx(7, on, fx, l, r, n, scratch, nullptr, nullptr, float(RATE), 120.0);
    }
};

// The first frame whose bits differ between the two signals (their length when none does).
std::size_t first_difference(const std::vector<float>& want_l, const std::vector<float>& want_r,
                             const std::vector<float>& got_l, const std::vector<float>& got_r) {
    for (std::size_t i = 0; i < want_l.size(); ++i)
        if (std::bit_cast<std::uint32_t>(want_l[i]) != std::bit_cast<std::uint32_t>(got_l[i]) ||
            std::bit_cast<std::uint32_t>(want_r[i]) != std::bit_cast<std::uint32_t>(got_r[i]))
            return i;
    return want_l.size();
}

TEST(InsertRest, ASilentInsertRestsOnlyOnceItsTailHasRunOutAndWakesOnTheFirstSample) {
    const std::vector<Case> cases{
        {"tape echo", insert::Fx{tape_echo()}, 120.0},
        {"convolution hall", insert::Fx{hall()}, 12.0},
        {"algorithmic reverb", insert::Fx{plate()}, 60.0},
        {"gain", insert::Fx{gain_down()}, 1.0},
        {"compressor, peak, no look-ahead",
         insert::Fx{squeezing(comp::Mode::Clean, [](comp::Comp&) {})}, 10.0, 300},
        {"compressor, RMS with look-ahead",
         insert::Fx{squeezing(comp::Mode::Vca, [](comp::Comp& c) { c.lookahead_ms = 5.0f; })}, 10.0, 137},
        {"compressor, feedback with drive and mix",
         insert::Fx{squeezing(comp::Mode::Fet,
                              [](comp::Comp& c) {
                                  c.drive = 0.6f;
                                  c.mix = 0.6f;
                                  c.lookahead_ms = 2.0f;
                              })},
         10.0, 511},
        {"compressor, key filters, mid and side, part linked",
         insert::Fx{squeezing(comp::Mode::Bus,
                              [](comp::Comp& c) {
                                  c.sc_hpf_hz = 120.0f;
                                  c.sc_lpf_hz = 6000.0f;
                                  c.sc_bell_db = 6.0f;
                                  c.mid_side = true;
                                  c.link = 0.5f;
                                  c.makeup_db = 3.0f;
                              })},
         10.0, 1},
        {"compressor, long two-stage release",
         insert::Fx{squeezing(comp::Mode::Opto,
                              [](comp::Comp& c) {
                                  c.release_ms = 200.0f;
                                  c.auto_release = true;
                                  c.lookahead_ms = 1.0f;
                              })},
         70.0, 0},
    };
    auto loader = [](const insert::ImpulseSource& src) { return space::load_impulse(src, RATE); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Signal in = signal(c.silence_s, c.wake_at);
        // The reference runs the state on every block.
        std::unique_ptr<insert::FxState> built = insert::build_state(c.fx, RATE, loader);
        ASSERT_TRUE(built);
        auto ref = std::make_unique<Counting>(std::move(built));
        Rested rested(insert::build_state(c.fx, RATE, loader), 1.0f);
        const Counting* probe = rested.probe;

        std::vector<float> want_l = in.l, want_r = in.r, got_l = in.l, got_r = in.r;
        for (std::size_t at = 0; at < in.l.size(); at += BLOCK) {
            const std::size_t n = std::min(BLOCK, in.l.size() - at);
            ref->process(c.fx, want_l.data() + at, want_r.data() + at, n, float(RATE), 120.0);
            rested.process(true, c.fx, got_l.data() + at, got_r.data() + at, n);
        }

        // It rested for most of the silence, and ran again from the wake on.
        EXPECT_GT(probe->rested, (in.wake - in.silence_from) / 2) << "first rest at " << probe->first_rest;
        ASSERT_NE(probe->first_rest, Counting::NONE);
        EXPECT_LT(probe->first_rest, in.wake);
        std::size_t last_sound = in.silence_from;
        for (std::size_t i = in.silence_from; i < in.wake; ++i)
            if (want_l[i] != 0.0f || want_r[i] != 0.0f) last_sound = i;
        EXPECT_GT(probe->first_rest, last_sound) << "it rested while its tail still sounded";
        bool woke = false;
        for (std::size_t i = in.wake; i < in.wake + BLOCK; ++i) woke = woke || want_l[i] != 0.0f || want_r[i] != 0.0f;
        EXPECT_TRUE(woke) << "the wake sounds";

        const std::size_t first = first_difference(want_l, want_r, got_l, got_r);
        EXPECT_EQ(first, in.l.size()) << "first differs at frame " << first << " (wake at " << in.wake << ")";
        // Every block it ran, before and after the rest, metered as running throughout meters it.
        std::size_t differ = 0;
        std::uint64_t first_meter = Counting::NONE;
        for (const auto& [at, m] : probe->meters)
            if (ref->meters[at] != m && differ++ == 0) first_meter = at;
        EXPECT_EQ(differ, 0u) << "meters first differ in the block at frame " << first_meter;
    }
}

// A new echo or convolution reverb holds nothing: fed silence, it rests
// as soon as its settings have settled, and plays the first sound as
// running it throughout plays it.
TEST(InsertRest, ANewDelayOrReverbFedSilenceRestsAtOnce) {
    auto loader = [](const insert::ImpulseSource& src) { return space::load_impulse(src, RATE); };
    const std::vector<Case> cases{
        {"tape echo", insert::Fx{tape_echo()}, 0.0},
        {"convolution hall", insert::Fx{hall()}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<insert::FxState> ref = insert::build_state(c.fx, RATE, loader);
        Rested rested(insert::build_state(c.fx, RATE, loader), 1.0f);
        const Counting* probe = rested.probe;
        const std::size_t silent = 40, total = 200;
        std::vector<float> want_l(total * BLOCK, 0.0f), want_r(total * BLOCK, 0.0f);
        want_l[silent * BLOCK] = 0.9f;
        want_r[silent * BLOCK + 3] = -0.5f;
        std::vector<float> got_l = want_l, got_r = want_r;
        for (std::size_t k = 0; k < total; ++k) {
            ref->process(c.fx, want_l.data() + k * BLOCK, want_r.data() + k * BLOCK, BLOCK, float(RATE), 120.0);
            rested.process(true, c.fx, got_l.data() + k * BLOCK, got_r.data() + k * BLOCK, BLOCK);
        }
        // Within a few blocks, and then up to the sound.
        EXPECT_LE(probe->first_rest, 4 * BLOCK);
        EXPECT_EQ(probe->rested, silent * BLOCK - probe->first_rest);
        std::size_t sounding = 0;
        for (std::size_t i = 0; i < want_l.size(); ++i) sounding += want_l[i] != 0.0f || want_r[i] != 0.0f;
        const std::size_t first = first_difference(want_l, want_r, got_l, got_r);
        EXPECT_EQ(first, want_l.size()) << "first differs at frame " << first;
        EXPECT_GT(sounding, 2 * BLOCK) << "it sounds on after the sound";
    }
}

// Sound in any piece of a block keeps the insert running: a state resting
// on silence runs the very block its input sounds again, one switched on
// rests once its ramp is done, and one switched off is left out anyway.
TEST(InsertRest, OnlyAFullyOnInsertWithSilentInputRests) {
    auto loader = [](const insert::ImpulseSource& src) { return space::load_impulse(src, RATE); };
    const insert::Fx fx{gain_down()};
    struct Setup {
        const char* name;
        bool on;
        float wet;
        bool sound_last;  // the one sound on the block's last frame
        bool rests;
    };
    const std::vector<Setup> setups{
        {"silent, fully on", true, 1.0f, false, true},
        {"sound on the last frame", true, 1.0f, true, false},
        {"switched on, once its ramp is done", true, 0.5f, false, true},
        {"switching off", false, 0.5f, false, false},
    };
    for (const Setup& s : setups) {
        SCOPED_TRACE(s.name);
        Rested rested(insert::build_state(fx, RATE, loader), s.wet);
        for (int k = 0; k < 4; ++k) {
            std::vector<float> l(BLOCK, 0.0f), r(BLOCK, 0.0f);
            if (s.sound_last) l.back() = 0.5f;
            rested.process(s.on, fx, l.data(), r.data(), BLOCK);
        }
        EXPECT_EQ(rested.probe->rested > 0, s.rests);
    }
}

// The engine may rest a compressor whose settings changed while it rested:
// told to rest before it has settled, it runs the silence through, and
// plays on as running it throughout plays.
TEST(InsertRest, ACompressorToldToRestBeforeItHasSettledRunsTheSilenceThrough) {
    auto loader = [](const insert::ImpulseSource& src) { return space::load_impulse(src, RATE); };
    const insert::Fx fx{squeezing(comp::Mode::Fet, [](comp::Comp& c) {
        c.lookahead_ms = 3.0f;
        c.drive = 0.5f;
    })};
    std::unique_ptr<insert::FxState> ref = insert::build_state(fx, RATE, loader);
    std::unique_ptr<insert::FxState> got = insert::build_state(fx, RATE, loader);
    std::uint32_t seed = 777;
    auto burst = [&](std::vector<float>& l, std::vector<float>& r) {
        for (std::size_t i = 0; i < l.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            l[i] = r[i] = static_cast<float>(static_cast<std::int32_t>(seed)) / 2147483648.0f * 0.5f;
        }
    };
    std::vector<float> want_l(BLOCK), want_r(BLOCK), got_l(BLOCK), got_r(BLOCK);
    auto both = [&](bool sound) {
        if (sound) {
            burst(want_l, want_r);
        } else {
            std::fill(want_l.begin(), want_l.end(), 0.0f);
            std::fill(want_r.begin(), want_r.end(), 0.0f);
        }
        got_l = want_l;
        got_r = want_r;
        ref->process(fx, want_l.data(), want_r.data(), BLOCK, float(RATE), 120.0);
        got->process(fx, got_l.data(), got_r.data(), BLOCK, float(RATE), 120.0);
    };
    for (int k = 0; k < 20; ++k) both(true);
    EXPECT_FALSE(got->tail(fx, float(RATE), 120.0)) << "settled while its tail still sounds";
    const std::vector<float> silence(BLOCK, 0.0f);
    for (int k = 0; k < 40; ++k) {
        want_l = want_r = silence;
        ref->process(fx, want_l.data(), want_r.data(), BLOCK, float(RATE), 120.0);
        got->rest(fx, BLOCK, float(RATE), 120.0);
    }
    std::size_t differ = 0;
    for (int k = 0; k < 20; ++k) {
        both(true);
        differ += first_difference(want_l, want_r, got_l, got_r) != BLOCK;
    }
    EXPECT_EQ(differ, 0u) << "blocks differ after the rest";
}

}  // namespace insert_rest
