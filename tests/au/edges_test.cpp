// The edges of hosting: plug-ins that are not two-in, two-out, control
// values outside their ranges, outputs that are not numbers, latencies
// beyond the delay lines, instruments in insert slots, and plug-ins made
// while a frame loop runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "au_support.hpp"
#include "engine/offline.hpp"
#include "projects.hpp"
#include "signal.hpp"
#include "wait_for.hpp"

namespace {

constexpr std::uint32_t RATE = 48000;
constexpr const char* PLATE = "http://plugin.org.uk/swh-plugins/plate";
constexpr const char* GVERB = "http://plugin.org.uk/swh-plugins/gverb";
constexpr const char* SC_COMP_MONO = "http://lsp-plug.in/plugins/lv2/sc_compressor_mono";
constexpr const char* SINGLE_PARA = "http://plugin.org.uk/swh-plugins/singlePara";

struct Pair {
    std::vector<float> l, r;
};

// The pair through the plug-in as an insert, block by block.
Pair through(au::AuUnit& unit, Pair in) {
    for (std::size_t d = 0; d < in.l.size(); d += 512) {
        const std::size_t n = std::min<std::size_t>(512, in.l.size() - d);
        unit.process(in.l.data() + d, in.r.data() + d, n);
    }
    return in;
}

std::shared_ptr<au::AuUnit> make(const au::Found& f) {
    std::string error;
    auto unit = au::AuUnit::make(au::params_for(f), RATE, error);
    EXPECT_TRUE(unit) << error;
    return unit;
}

std::vector<float> silence(std::size_t n) { return std::vector<float>(n, 0.0f); }

// A one-input reverb hears both sides: a tone on the right alone comes out
// as loud as the same tone on the left alone, on both outputs.
TEST(ChannelMapping, OneInputPluginsHearBothSides) {
    hosted::ready();
    const std::size_t N = RATE;
    const auto tone = sig::sine(440, RATE, N, 0.25);
    for (const char* uri : {PLATE, GVERB}) {
        const auto f = hosted::find(uri);
        if (!f) {
            ADD_FAILURE() << uri << " is not installed";
            continue;
        }
        auto from_left = make(*f);
        auto from_right = make(*f);
        ASSERT_TRUE(from_left && from_right);
        const Pair a = through(*from_left, {tone, silence(N)});
        const Pair b = through(*from_right, {silence(N), tone});
        const double la = sig::rms(a.l, N / 2, N), ra = sig::rms(a.r, N / 2, N);
        const double lb = sig::rms(b.l, N / 2, N), rb = sig::rms(b.r, N / 2, N);
        ASSERT_GT(la, 1e-3) << uri;
        EXPECT_NEAR(sig::db(lb / la), 0.0, 0.5) << uri << ": the right side alone";
        EXPECT_NEAR(sig::db(rb / ra), 0.0, 0.5) << uri << ": the right side alone";
    }
}

// A mono plug-in with a side-chain input runs once per side: each side keeps
// its own tone and nothing of the other's, and the key input hears no side.
TEST(ChannelMapping, MonoPluginWithSideChainRunsPerSide) {
    TDL_NEED_PLUGIN(SC_COMP_MONO);
    const std::size_t N = RATE;
    auto unit = make(*found_plugin);
    ASSERT_TRUE(unit);
    const Pair out = through(*unit, {sig::sine(440, RATE, N, 0.25), sig::sine(1500, RATE, N, 0.25)});
    const double l440 = sig::amplitude_at(out.l, 440, RATE, N / 2, N);
    const double r1500 = sig::amplitude_at(out.r, 1500, RATE, N / 2, N);
    ASSERT_GT(l440, 0.01);
    ASSERT_GT(r1500, 0.01);
    EXPECT_LT(sig::db(sig::amplitude_at(out.r, 440, RATE, N / 2, N) / l440), -60.0) << "the left tone on the right";
    EXPECT_LT(sig::db(sig::amplitude_at(out.l, 1500, RATE, N / 2, N) / r1500), -60.0) << "the right tone on the left";
}

// A one-channel effect runs as two copies started together: the same tone
// on both sides comes out the same on both, to the bit, and a tone on one
// side alone leaves the other side silent.
TEST(ChannelMapping, OneChannelEffectRunsAsTwoLikeCopies) {
    TDL_NEED_PLUGIN(SINGLE_PARA);
    const std::size_t N = RATE / 2;
    auto unit = make(*found_plugin);
    ASSERT_TRUE(unit);
    const auto tone = sig::sine(440, RATE, N, 0.25);
    const Pair both = through(*unit, {tone, tone});
    ASSERT_GT(sig::rms(both.l, N / 2, N), 0.01);
    EXPECT_EQ(both.l, both.r);
    auto other = make(*found_plugin);
    ASSERT_TRUE(other);
    const Pair left = through(*other, {tone, silence(N)});
    EXPECT_GT(sig::rms(left.l, N / 2, N), 0.01);
    EXPECT_LT(sig::rms(left.r, 0, N), 1e-6) << "the right copy heard the left side";
    EXPECT_EQ(left.l, both.l) << "each copy plays alike";
}

// Control values stay inside their declared ranges: one a description gives
// as its default, and those set from outside.
TEST(Controls, ValuesAreHeldToTheirRanges) {
    TDL_NEED_PLUGIN(SINGLE_PARA);
    auto unit = make(*found_plugin);
    ASSERT_TRUE(unit);
    // Its centre frequency's default lies far above its range (a fraction of
    // the rate up to 0.4): it starts at the top, and a tone passes.
    EXPECT_FLOAT_EQ(unit->param(1), 0.4f * RATE);
    const std::size_t N = RATE / 2;
    const auto tone = sig::sine(1000, RATE, N, 0.25);
    const Pair out = through(*unit, {tone, tone});
    ASSERT_TRUE(sig::all_finite(out.l) && sig::all_finite(out.r));
    EXPECT_NEAR(sig::db(sig::rms(out.l, N / 2, N) / sig::rms(tone, N / 2, N)), 0.0, 0.5);
    EXPECT_FALSE(unit->muted());

    struct Case {
        float set, want;
    };
    for (const Case c : {Case{1000.0f, 30.0f}, Case{-1000.0f, -70.0f}, Case{-6.0f, -6.0f},
                         Case{NAN, -6.0f}, Case{INFINITY, -6.0f}}) {
        unit->set_param(0, c.set);
        EXPECT_EQ(unit->param(0), c.want) << c.set;
    }
}

// Plays `left` on one track through the plug-in and a tone on a second
// track; the mix's left side.
std::vector<float> two_tracks(const au::Found& plugin, std::vector<float> left) {
    model::Project p = projects::tone(RATE, 1000, 0.25f, left.size());
    const std::uint64_t t = p.add_track();
    projects::clip(p, t, projects::source(p, {std::move(left)}), 0);
    insert::Insert ins;
    ins.id = p.take_id();
    ins.fx = hosted::effect(au::params_for(plugin));
    p.tracks.back().ch.inserts.push_back(ins);
    return engine::render_song(std::move(p)).first;
}

// One plug-in's output that is not a number mutes its own channel, said
// once; the rest of the mix plays on. A filter that takes in one sample that
// is not a number gives nothing else from then on.
TEST(NonFinite, APluginsBadOutputMutesItsChannelAlone) {
    TDL_NEED_PLUGIN(hosted::AMP);
    const auto filter = hosted::find(SINGLE_PARA);
    if (!filter) GTEST_SKIP() << SINGLE_PARA << " is not installed";
    const std::size_t N = RATE;
    auto clean = sig::sine(300, RATE, N, 0.25);
    auto spoilt = clean;
    spoilt[N / 4] = NAN;
    au::take_messages();
    const auto out = two_tracks(*filter, spoilt);
    ASSERT_GE(out.size(), N);
    ASSERT_TRUE(sig::all_finite(out)) << "the bad output reached the mix";
    // The other track's tone plays throughout; the muted one is gone after the fault.
    EXPECT_NEAR(sig::amplitude_at(out, 1000, RATE, N / 2, N), 0.25, 0.02);
    EXPECT_LT(sig::amplitude_at(out, 300, RATE, N / 2, N), 1e-4);
    EXPECT_NEAR(sig::amplitude_at(out, 300, RATE, 0, N / 4 - 512), 0.25, 0.02) << "played until the fault";

    // Said once on the status line, for a unit that is running.
    auto unit = make(*found_plugin);
    ASSERT_TRUE(unit);
    const au::AuParams rec = au::params_for(*found_plugin);
    au::register_unit(rec.uid, unit);
    Pair in{spoilt, clean};
    through(*unit, in);
    EXPECT_TRUE(unit->muted());
    const Pair after = through(*unit, {clean, clean});
    EXPECT_EQ(sig::peak(after.l), 0.0);
    EXPECT_EQ(sig::peak(after.r), 0.0);
    std::size_t said = 0;
    for (const auto& m : au::take_messages())
        if (m.find(unit->name() + " gave an output that is not a number") == 0) ++said;
    EXPECT_EQ(said, 1u);
    for (const auto& m : au::take_messages()) EXPECT_EQ(m.find("gave an output"), std::string::npos) << m;
}

// A one-sample click of 0.5 at `at` on a track of its own.
std::uint64_t click_track(model::Project& p, std::int64_t at, std::size_t len) {
    const std::uint64_t t = p.add_track();
    std::vector<float> x(len, 0.0f);
    x[static_cast<std::size_t>(at)] = 0.5f;
    projects::clip(p, t, projects::source(p, {x}), 0);
    return t;
}

std::vector<std::size_t> clicks(const std::vector<float>& x) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > 0.25f) at.push_back(i);
    return at;
}

// A plug-in reporting more latency than the delay lines reach is compensated
// as far as they go: the other tracks stay where they are, the plug-in's
// track plays the rest late, and the status line says so.
TEST(Latency, BeyondTheLimitTheOtherTracksKeepTheirPlace) {
    TDL_NEED_PLUGIN(hosted::DELAY);
    constexpr std::uint32_t DELAY = 100000;
    static_assert(DELAY > au::MAX_LATENCY);
    const auto rec = hosted::with_controls(*found_plugin, {{0, float(DELAY)}, {1, 1.0f}});
    au::take_messages();
    model::Project p = model::Project::empty(RATE);
    const std::size_t len = 3 * RATE;
    click_track(p, 1000, len);
    insert::Insert ins;
    ins.id = p.take_id();
    ins.fx = hosted::effect(rec);
    p.tracks.back().ch.inserts.push_back(ins);
    click_track(p, 2 * RATE, len);
    const auto out = engine::render_song(std::move(p)).first;
    const std::size_t late = 1000 + DELAY - au::MAX_LATENCY;
    EXPECT_EQ(clicks(out), (std::vector<std::size_t>{late, 2 * RATE}));
    bool said = false;
    for (const auto& m : au::take_messages())
        said = said || m.find("reports a latency of 100000 frames; the studio compensates at most 65535") !=
                           std::string::npos;
    EXPECT_TRUE(said);
}

// An instrument plug-in with audio inputs in an insert slot hears the signal
// and gives it back once, not twice.
TEST(InstrumentInsert, PassesTheSignalOnce) {
    TDL_NEED_PLUGIN(hosted::SYNTH);
    const double dry = sig::rms(engine::render_song(projects::tone(RATE, 1000, 0.25f, RATE)).first, 12000, 36000);
    ASSERT_GT(dry, 0.1);
    model::Project p = projects::tone(RATE, 1000, 0.25f, RATE);
    hosted::add_insert(p, hosted::effect(au::params_for(*found_plugin)));
    const auto out = engine::render_song(std::move(p)).first;
    EXPECT_NEAR(sig::db(sig::rms(out, 12000, 36000) / dry), 0.0, 1.0);
}

// A frame loop that never runs a job does not keep plug-ins from starting:
// the loader makes them for every thread that asks, its own included.
TEST(Loader, PluginsStartWhileTheFrameLoopDoesNothing) {
    TDL_NEED_PLUGIN(hosted::AMP);
    const au::AuParams rec = au::params_for(*found_plugin);
    au::AuParams gone = rec;
    gone.uri = "urn:tundrel:test:not-installed";
    gone.name = "Gone";
    std::atomic<int> wakes{0};
    au::set_main_context([&] { ++wakes; });
    struct Asked {
        explicit Asked(au::AuParams r) : rec(std::move(r)) {}
        au::AuParams rec;
        std::shared_ptr<au::AuUnit> unit;
        std::string error;
        std::atomic<bool> done{false};
    };
    Asked good{rec}, bad{gone};
    auto ask = [](Asked& a) {
        return std::thread([&a] {
            a.unit = au::AuUnit::make(a.rec, RATE, a.error);
            a.done = true;
        });
    };
    std::thread t1 = ask(good), t2 = ask(bad);
    const bool both = wait_for([&] { return good.done && bad.done; }, std::chrono::milliseconds(10000),
                               std::chrono::milliseconds(1));
    au::end_main_context();
    t1.join();
    t2.join();
    ASSERT_TRUE(both);
    ASSERT_TRUE(good.unit) << good.error;
    EXPECT_FALSE(bad.unit);
    EXPECT_EQ(bad.error, "Gone is not installed");
    EXPECT_GE(wakes.load(), 1) << "the frame loop is asked for a frame to show the progress";
    // The loader is done once it has handed over its last plug-in.
    EXPECT_TRUE(wait_for([] { return au::loads_waiting() == 0; }, std::chrono::milliseconds(5000),
                         std::chrono::milliseconds(1)));
    EXPECT_EQ(au::progress(), "");

    // Held, the loader shows what it waits to make.
    au::hold_loading(true);
    Asked held{rec};
    std::thread t3 = ask(held);
    ASSERT_TRUE(wait_for([] { return au::loads_waiting() == 1; }, std::chrono::milliseconds(5000),
                         std::chrono::milliseconds(1)));
    EXPECT_FALSE(held.done);
    EXPECT_EQ(au::progress(), "Loading " + rec.name + "…");
    Asked second{rec};
    std::thread t4 = ask(second);
    ASSERT_TRUE(wait_for([] { return au::loads_waiting() == 2; }, std::chrono::milliseconds(5000),
                         std::chrono::milliseconds(1)));
    EXPECT_EQ(au::progress(), "Loading " + rec.name + "… (1 more to load)");
    au::hold_loading(false);
    t4.join();
    EXPECT_TRUE(second.unit) << second.error;
    t3.join();
    EXPECT_TRUE(held.unit) << held.error;
}

}  // namespace
