// Stretched renders of tempo-following clips: what they sound like, when
// their key changes, and how the project's cache of them is kept.
#include <gtest/gtest.h>

#include "zero_cross.hpp"

#include <cmath>
#include <numbers>
#include <random>

#include "arrange/stretch.hpp"
#include "arrange/vocoder.hpp"
#include "model/model.hpp"

namespace {

// The phase comes from the sample index in double rather than from a running sum, so no error
// builds up over a long buffer and pitch can be checked to half a hertz.
std::vector<float> tone(std::size_t n, double hz, float amp, double rate = 48000) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = amp * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return v;
}

std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (auto& x : v) x = d(g);
    return v;
}


// Covers the half-open range from `from` up to but not including `to`. `to` must be the greater of
// the two, since their difference is the divisor.
double rms(const std::vector<float>& v, std::size_t from, std::size_t to) {
    double s = 0;
    for (std::size_t i = from; i < to; ++i) s += double(v[i]) * v[i];
    return std::sqrt(s / double(to - from));
}

// A 48 kHz project at 120 bpm with one track and one clip of one second. The clip's source tempo
// is 120 as well, so a test that wants a real stretch sets clip().stretch before it calls
// render().
struct Fixture {
    model::Project p = model::Project::empty(48000);
    std::uint64_t src = 0;

    explicit Fixture(std::vector<std::vector<float>> channels) {
        p.bpm = 120;
        p.add_track();
        src = p.add_source("/loop.wav",
                           std::make_shared<const model::Audio>(model::Audio::make("loop", std::move(channels))));
        model::Clip c;
        c.id = p.take_id();
        c.source = src;
        c.start = 0;
        c.len = 48000;
        // The stretch value is the source's own tempo in bpm, not a ratio. A render's length is
        // the source's length times this over the song's tempo.
        c.stretch = 120.0;
        p.tracks[0].clips.push_back(c);
    }
    // Looks the clip up afresh on each call. Tests push more clips onto the track, which can move
    // the elements, so a reference kept across a push_back may dangle.
    model::Clip& clip() { return p.tracks[0].clips[0]; }
    std::shared_ptr<const model::Audio> render() {
        auto j = stretch::job(p, clip());
        // The ASSERT macros return void and can't be used in a function with a result, so a
        // missing job is recorded here and the null return lets the caller's own ASSERT stop the
        // test.
        EXPECT_TRUE(j);
        if (!j) return nullptr;
        return std::move(*j).run().second;
    }
};

}  // namespace

// Compares samples for exact equality, which analysis and resynthesis would not give: at equal
// tempo the samples have to come through untouched, up to the last of an odd length.
TEST(StretchRender, EqualTempoIsAnExactCopy) {
    Fixture f({noise(30001, 1), noise(30001, 2)});
    auto out = f.render();
    ASSERT_TRUE(out);
    const auto& in = f.p.decoded_audio.at(f.src)->channels;
    ASSERT_EQ(out->channels.size(), 2u);
    EXPECT_EQ(out->channels[0], in[0]);
    EXPECT_EQ(out->channels[1], in[1]);
}

TEST(StretchRender, TempoChangesLengthButNotPitchOrLevel) {
    struct Case {
        double source_bpm;  // the song runs at 120
        double ratio;       // render length / source length
    };
    // The ratio is source tempo over song tempo: 60 / 120 turns 96000 frames into 48000, 240 / 120
    // gives 192000, and 100 / 120 gives 80000.
    for (const Case c : {Case{60.0, 0.5}, Case{240.0, 2.0}, Case{100.0, 100.0 / 120.0}}) {
        const std::size_t n = 96000;
        Fixture f({tone(n, 440.0, 0.5f), tone(n, 1000.0, 0.25f)});
        f.clip().stretch = c.source_bpm;
        auto out = f.render();
        ASSERT_TRUE(out);
        ASSERT_EQ(out->channels.size(), 2u);
        const auto L = static_cast<std::size_t>(std::llround(double(n) * c.ratio));
        EXPECT_EQ(out->frames(), L) << c.source_bpm;
        // Away from the ends, where the window runs past the source.
        const std::size_t a = 4096, b = L - 4096;
        EXPECT_NEAR(testsig::zero_cross_pitch(out->channels[0], a, b), 440.0, 0.5) << c.source_bpm;
        EXPECT_NEAR(testsig::zero_cross_pitch(out->channels[1], a, b), 1000.0, 1.0) << c.source_bpm;
        // A sine's RMS is its peak over the square root of two, so this is the level error in
        // decibels. Half a decibel allows about six percent in amplitude.
        EXPECT_NEAR(20 * std::log10(rms(out->channels[0], a, b) / (0.5 / std::sqrt(2.0))), 0.0, 0.5);
        EXPECT_NEAR(20 * std::log10(rms(out->channels[1], a, b) / (0.25 / std::sqrt(2.0))), 0.0, 0.5);
    }
}

TEST(StretchRender, FollowsATempoChangeAlongTheSong) {
    // Source at 120; the song jumps to 240 at beat 8 (4 s): the first 4 s of
    // material plays in 4 s, the rest in half its time.
    const std::size_t n = 8 * 48000;
    std::vector<float> src(n);
    for (std::size_t i = 0; i < n; ++i) src[i] = 0.4f * float(std::sin(2 * std::numbers::pi * 300.0 * double(i) / 48000));
    Fixture f({src});
    // The fields are beat, tempo, ramp and curve. With ramp false the tempo jumps at beat 8
    // instead of gliding there.
    f.p.tempo_map.push_back({8.0, 240.0, false, 0});
    auto out = f.render();
    ASSERT_TRUE(out);
    // Eight seconds at 120 are 16 beats. The first 8 last 4 s, the other 8 last 2 s at 240, so the
    // render is 6 s long.
    EXPECT_EQ(out->frames(), 6u * 48000u);
    EXPECT_NEAR(testsig::zero_cross_pitch(out->channels[0], 48000, 3 * 48000), 300.0, 0.5);
    // Starts 4096 frames after the jump, so that windows spanning both speeds don't blur the
    // measurement.
    EXPECT_NEAR(testsig::zero_cross_pitch(out->channels[0], 4 * 48000 + 4096, 6 * 48000 - 4096), 300.0, 0.5);
}

TEST(StretchRender, SourcesWithoutFramesOrChannelsRenderSilence) {
    for (std::vector<std::vector<float>> chans :
         {std::vector<std::vector<float>>{}, std::vector<std::vector<float>>{{}},
          std::vector<std::vector<float>>{{}, {}}}) {
        Fixture f(chans);
        f.clip().stretch = 60.0;
        auto out = f.render();
        ASSERT_TRUE(out);
        ASSERT_GE(out->channels.size(), 1u);
        // An empty source still renders one frame, so the result is not empty even though there is
        // nothing to stretch.
        EXPECT_EQ(out->frames(), 1u);
        for (const auto& ch : out->channels)
            for (float x : ch) EXPECT_EQ(x, 0.0f);
    }
    // The vocoder itself: no channel to read gives one silent channel.
    auto v = stretch::vocode({}, 5000, [](std::int64_t F) { return double(F); });
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], std::vector<float>(5000, 0.0f));
}

TEST(StretchRender, AbsurdSourceTempoGetsNoJob) {
    Fixture f({noise(1000, 3)});
    // At 1e12 bpm the 1000 frames would become about 8.3e12, far too many to hold, and the other
    // two values give no finite length. The refusal has to come from job(), before anything is
    // rendered.
    for (double bad : {1e12, std::nan(""), double(INFINITY)}) {
        f.clip().stretch = bad;
        EXPECT_FALSE(stretch::job(f.p, f.clip())) << bad;
    }
    f.clip().stretch = 300.0;
    EXPECT_TRUE(stretch::job(f.p, f.clip()));
}

TEST(StretchKey, ChangesExactlyWhenTheRenderWould) {
    Fixture base({noise(100, 4)});
    // With a tempo point in the map, the clip's place in the song affects its render, which the
    // move and offset cases below depend on.
    base.p.tempo_map.push_back({4.0, 140.0, true, 0});
    base.clip().offset = 1000;
    const auto k0 = stretch::key(base.p, base.clip());
    ASSERT_TRUE(k0);

    struct Case {
        const char* what;
        std::function<void(model::Project&, model::Clip&)> edit;
        bool changes;
    };
    // What counts is start minus offset, the place where the source's first frame would fall. Here
    // that is 0 - 1000 = -1000. Moving both by 10 gives 10 - 1010, the same anchor and the same
    // key, while moving one of them shifts it. Length, fades, gain and warp leave the stretched
    // audio itself alone.
    const std::vector<Case> cases{
        {"source", [](auto&, auto& c) { c.source += 1; }, true},
        {"sample rate", [](auto& p, auto&) { p.sample_rate = 44100; }, true},
        {"source tempo", [](auto&, auto& c) { c.stretch = 121.0; }, true},
        {"move under a tempo map", [](auto&, auto& c) { c.start += 10; }, true},
        {"offset", [](auto&, auto& c) { c.offset += 10; }, true},
        {"base tempo", [](auto& p, auto&) { p.bpm = 121; }, true},
        {"point beat", [](auto& p, auto&) { p.tempo_map[0].beat = 5; }, true},
        {"point tempo", [](auto& p, auto&) { p.tempo_map[0].bpm = 141; }, true},
        {"point ramp", [](auto& p, auto&) { p.tempo_map[0].ramp = false; }, true},
        {"point curve", [](auto& p, auto&) { p.tempo_map[0].shape = 2; }, true},
        {"new point", [](auto& p, auto&) { p.tempo_map.push_back({16.0, 90.0, false, 0}); }, true},
        {"move with its offset", [](auto&, auto& c) { c.start += 10, c.offset += 10; }, false},
        {"length", [](auto&, auto& c) { c.len += 10; }, false},
        {"fades and gain", [](auto&, auto& c) { c.fade_in = 100, c.fade_out = 50, c.gain_db = -6; }, false},
        {"warp", [](auto&, auto& c) { c.warp = warp::Warp{100, 120, nullptr, nullptr}; }, false},
        {"name", [](auto& p, auto&) { p.name = "x"; }, false},
    };
    for (const auto& c : cases) {
        Fixture f({noise(100, 4)});
        // Each case edits a fresh copy of the base project, so edits don't add up and a difference
        // from k0 comes from that one edit.
        f.p = base.p;
        c.edit(f.p, f.clip());
        const auto k = stretch::key(f.p, f.clip());
        ASSERT_TRUE(k) << c.what;
        // Checks both directions. A key that misses a change would leave an outdated render
        // playing, and one that changes needlessly would cause the same audio to be rendered
        // again.
        EXPECT_EQ(*k != *k0, c.changes) << c.what;
    }

    // Without tempo points the clip's place does not matter, and without a
    // stretch value there is no key.
    Fixture flat({noise(100, 4)});
    const auto kf = stretch::key(flat.p, flat.clip());
    flat.clip().start += 4800;
    EXPECT_EQ(stretch::key(flat.p, flat.clip()), kf);
    flat.clip().stretch.reset();
    EXPECT_FALSE(stretch::key(flat.p, flat.clip()));
}

TEST(StretchCache, StaleListsEachMissingKeyOnceAndEnsureAllFillsIt) {
    Fixture f({tone(48000, 220.0, 0.5f)});
    f.clip().stretch = 60.0;
    model::Clip twin = f.clip();  // same source, tempo and anchor: one render
    twin.id = f.p.take_id();
    // Start minus offset is 24000 - 24000 = 0, as for the first clip, so both clips share a key.
    twin.start = 24000;
    twin.offset = 24000;
    f.p.tracks[0].clips.push_back(twin);
    model::Clip orphan = f.clip();  // a source without decoded audio
    orphan.id = f.p.take_id();
    orphan.source = 4242;
    f.p.tracks[0].clips.push_back(orphan);
    model::Clip plain = f.clip();
    plain.id = f.p.take_id();
    plain.stretch.reset();
    f.p.tracks[0].clips.push_back(plain);

    auto st = stretch::stale(f.p);
    ASSERT_EQ(st.size(), 1u);
    // The result points into the project's own clips, and the first clip using a key stands for
    // the others that share it.
    EXPECT_EQ(st[0], &f.p.tracks[0].clips[0]);
    // Until the render exists, the clip falls back to the decoded source at its original speed.
    EXPECT_EQ(f.p.clip_audio(f.clip()), f.p.decoded_audio.at(f.src));

    stretch::ensure_all(f.p);
    EXPECT_TRUE(stretch::stale(f.p).empty());
    ASSERT_EQ(f.p.stretched_audio.size(), 1u);
    auto played = f.p.clip_audio(f.clip());
    // Compares pointers, not samples: both clips must play the very same cached object.
    EXPECT_EQ(played, f.p.clip_audio(f.p.tracks[0].clips[1]));
    EXPECT_EQ(played->frames(), 24000u);  // the song runs at twice the source's tempo
    EXPECT_EQ(f.p.clip_audio(f.p.tracks[0].clips[2]), nullptr);

    // No decoded audio at all: nothing is listed.
    model::Project bare = f.p;
    bare.decoded_audio.clear();
    bare.stretched_audio.clear();
    EXPECT_TRUE(stretch::stale(bare).empty());
}

TEST(StretchCache, InstallKeepsOnlyKeysInUse) {
    Fixture f({tone(4800, 220.0, 0.5f)});
    f.clip().stretch = 100.0;
    auto [k, a] = std::move(*stretch::job(f.p, f.clip())).run();
    // Watches the render without keeping it alive. Once `a` is reset below, the cache's reference
    // is the one that holds it.
    std::weak_ptr<const model::Audio> old = a;
    stretch::install(f.p, k, a);
    a.reset();
    EXPECT_EQ(f.p.clip_audio(f.clip()), old.lock());

    f.clip().stretch = 90.0;  // the old render is no longer needed
    auto [k2, a2] = std::move(*stretch::job(f.p, f.clip())).run();
    stretch::install(f.p, k2, a2);
    EXPECT_EQ(f.p.stretched_audio.size(), 1u);
    // Expiry shows that installing the new render released the old one, since the test holds no
    // owning reference to it.
    EXPECT_TRUE(old.expired());
}

TEST(StretchCache, JobsInFlightStayWithinTheMemoryBudget) {
    // The arguments are bytes in flight, bytes of the new job and the budget. With nothing in
    // flight even an oversized job may start, or it would wait forever.
    EXPECT_TRUE(stretch::may_start(0, std::size_t{8} << 30, std::size_t{1} << 30));  // one always runs
    // The limit is inclusive: 100 + 200 just meets 300, while 101 + 200 in the next check exceeds
    // it.
    EXPECT_TRUE(stretch::may_start(100, 200, 300));
    EXPECT_FALSE(stretch::may_start(101, 200, 300));
    EXPECT_FALSE(stretch::may_start(1, 400, 300));

    // A job knows its render's size before it runs.
    Fixture f({std::vector<float>(10), std::vector<float>(10)});
    auto j = stretch::job(f.p, f.clip());
    ASSERT_TRUE(j);
    EXPECT_EQ(j->bytes(), 2 * 10 * sizeof(float));
}

TEST(StretchPlain, RefitsTheClipToItsOwnSpeed) {
    Fixture f({noise(100, 5)});
    // No stretch: nothing changes.
    model::Clip c = f.clip();
    c.stretch.reset();
    model::Clip before = c;
    stretch::to_plain(f.p, c);
    EXPECT_EQ(c, before);

    // Song at 120, source at 60: a timeline second holds half a second of
    // material at its own speed.
    c = f.clip();
    c.stretch = 60.0;
    c.start = 48000;
    c.offset = 24000;
    c.len = 48000;
    c.fade_in = 40000;
    c.fade_out = 30000;
    // Source positions and lengths scale by 120 / 60 = 2 while the start stays put. The fade-out
    // would become 60000, but the fade-in already takes 80000 of the 96000 frames, which leaves
    // 16000.
    stretch::to_plain(f.p, c);
    EXPECT_FALSE(c.stretch);
    EXPECT_EQ(c.start, 48000);
    EXPECT_EQ(c.offset, 48000);
    EXPECT_EQ(c.len, 96000);
    EXPECT_EQ(c.fade_in, 80000);
    EXPECT_EQ(c.fade_out, 16000);  // no further than the end of the fade-in

    c = f.clip();
    c.stretch = 240.0;
    c.len = 10;
    c.fade_in = 30;
    // The factor is 120 / 240, so the length drops from 10 to 5. The fade-in would be 15 and is
    // cut to the clip's new length.
    stretch::to_plain(f.p, c);
    EXPECT_EQ(c.len, 5);
    EXPECT_EQ(c.fade_in, 5);
    EXPECT_EQ(c.fade_out, 0);
}

TEST(StretchThread, SendsItsRenderOrDropsItWhenNobodyListens) {
    Fixture f({tone(4800, 220.0, 0.5f)});
    f.clip().stretch = 60.0;
    std::uint64_t got = 0;
    std::size_t frames = 0;
    stretch::job_thread(
        [&](std::uint64_t k, std::shared_ptr<const model::Audio> a) {
            got = k;
            frames = a->frames();
            return true;
        },
        *stretch::job(f.p, f.clip()));
    EXPECT_EQ(got, *stretch::key(f.p, f.clip()));
    EXPECT_EQ(frames, 2400u);
    // A callback returning false means that nobody took the render. The call must then simply
    // return.
    stretch::job_thread([](std::uint64_t, std::shared_ptr<const model::Audio>) { return false; },
                        *stretch::job(f.p, f.clip()));
}

TEST(StretchPump, StartsAtMostTwoNewKeysWithinBudgetAndNoneDuringATempoDrag) {
    Fixture f({tone(4800, 220.0, 0.5f)});
    f.clip().stretch = 60.0;
    // Four source tempos give four different keys, more than may run at once.
    for (double bpm : {70.0, 80.0, 90.0}) {
        model::Clip c = f.clip();
        c.id = f.p.take_id();
        c.stretch = bpm;
        f.p.tracks[0].clips.push_back(c);
    }
    stretch::InFlight flight;
    EXPECT_TRUE(stretch::next_jobs(f.p, flight, true).empty());
    // A refused start must leave no mark: a key noted as running without a job behind it would be
    // passed over later.
    EXPECT_TRUE(flight.running.empty());

    auto first = stretch::next_jobs(f.p, flight, false);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].key, *stretch::key(f.p, f.p.tracks[0].clips[0]));
    EXPECT_EQ(first[1].key, *stretch::key(f.p, f.p.tracks[0].clips[1]));
    EXPECT_TRUE(stretch::next_jobs(f.p, flight, false).empty());  // two are running

    // One finishes: its key is installed and the next missing one starts,
    // never one already running.
    auto [k, a] = std::move(first[0]).run();
    // Installing puts the key in the cache and finish() takes it off the running list. With
    // finish() alone the key would count as missing again and be rendered twice.
    stretch::install(f.p, k, a);
    flight.finish(k);
    auto second = stretch::next_jobs(f.p, flight, false);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].key, *stretch::key(f.p, f.p.tracks[0].clips[2]));

    // With a budget smaller than one more render, only the running ones go on.
    stretch::InFlight tight;
    // The budget is one byte. The first job starts because nothing is in flight, and the second is
    // held back by the first one's size.
    auto one = stretch::next_jobs(f.p, tight, false, 1);
    EXPECT_EQ(one.size(), 1u);
}
