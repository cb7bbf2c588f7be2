// Bounces that an external instrument plays in run through the live engine
// in real time: measured against the offline render of the same tracks.
#include <gtest/gtest.h>

#include <chrono>

#include "null_app.hpp"
#include "projects.hpp"
#include "signal.hpp"
#include "wait_for.hpp"
#include "support/project_setup.hpp"

using namespace std::chrono_literals;

namespace {

// A summing folder holding a tone track (a 500 Hz sine from frame 4800 for
// 9600 frames) and an external instrument track without clips; loop and
// metronome on, so that the pass must switch them off. The folder's bus is
// what is captured.
struct Song {
    nullapp::Scope scope{"rt-bounce"};
    app::App a{scope.options()};
    std::uint64_t folder = 0, tone = 0, ext = 0;
    Song() {
        auto& p = setup::project(a);
        p = model::Project::empty(48000);
        folder = p.add_track();
        tone = p.add_track();
        ext = p.add_track();
        const auto bus = p.add_bus();
        p.track(folder)->folder = model::Folder{true, bus, false};
        for (auto id : {tone, ext}) {
            p.track(id)->parent = folder;
            p.track(id)->ch.output = model::DestBus{bus};
        }
        projects::clip(p, tone, projects::source(p, {sig::sine(500.0, 48000, 9600, 0.5)}), 4800);
        p.track(ext)->instrument = app::default_instrument(*app::instrument_kind("External"));
        setup::project(a).loop_on = true;
        setup::project(a).loop_start = 0;
        setup::project(a).loop_end = 2400;
        setup::project(a).metronome = true;
        setup::commit(a);
    }
    // Frames until the pass is over (or a limit is reached).
    bool run() {
        return wait_for(
            [&] {
                a.update();
                scope.host->step(1);
                return !a.bounce_pass;
            },
            20000ms, 0ms);
    }
    // The offline render of the folder over the same range.
    std::vector<float> offline(std::int64_t start, std::int64_t end) {
        bounce::Request r;
        r.tracks = {folder};
        auto caps = bounce::render(a.project, r, start, end);
        return caps.at(0).left;
    }
    // The audio of the new track after the folder's run.
    std::vector<float> bounced() {
        const model::Clip& c = a.project.tracks.at(3).clips.at(0);
        return a.project.decoded_audio.at(c.source)->channels.at(0);
    }
};

}  // namespace

TEST(RealTimeBounce, PlaysThroughTheLiveEngineAndMatchesTheOfflineRender) {
    Song s;
    bounce::Request r;
    r.tracks = {s.folder};
    r.tail_s = 0.0f;
    ASSERT_TRUE(bounce::needs_real_time(s.a.project, r));
    s.a.start_bounce(r);
    ASSERT_TRUE(s.a.bounce_pass);
    EXPECT_EQ(s.a.status, "Bouncing in real time… (Stop cancels)");
    EXPECT_FALSE(s.a.project.loop_on);
    EXPECT_FALSE(s.a.project.metronome);
    EXPECT_EQ(s.a.loading, 0u) << "a pass is no background job";

    // A second start while the pass runs does nothing.
    s.a.start_bounce(r);
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.a.status, "Bounced 1 track");
    EXPECT_TRUE(s.a.project.loop_on) << "loop and metronome come back";
    EXPECT_TRUE(s.a.project.metronome);
    EXPECT_FALSE(s.a.shared->playing.load());

    // The range is the tone's clip: 4800 to 14400. The live pass gives the
    // offline render's samples (up to the short fade the bounce puts on the end).
    ASSERT_EQ(s.a.project.tracks.size(), 4u);
    EXPECT_EQ(s.a.project.tracks[3].clips.at(0).start, 4800);
    const auto live = s.bounced();
    const auto ref = s.offline(4800, 14400);
    ASSERT_GE(ref.size(), live.size());
    ASSERT_GT(live.size(), 9000u);
    double diff = 0;
    for (std::size_t i = 0; i + 64 < live.size(); ++i) diff = std::max(diff, double(std::abs(live[i] - ref[i])));
    EXPECT_LT(diff, 1e-6);
    EXPECT_NEAR(sig::amplitude_at(live, 500, 48000, 0, 9000), 0.5, 0.02);
}

TEST(RealTimeBounce, SynthDelayMovesTheRecordingEarlier) {
    Song s;
    bounce::Request r;
    r.tracks = {s.folder};
    r.tail_s = 0.0f;
    r.synth_delay_ms = 3.0f;  // 144 frames at 48 kHz
    s.a.start_bounce(r);
    ASSERT_TRUE(s.a.bounce_pass);
    EXPECT_EQ(s.a.bounce_pass->delay, 144);
    ASSERT_TRUE(s.run());
    // What sounded 144 frames after each point of the range is placed there.
    const auto live = s.bounced();
    const auto ref = s.offline(4800, 14400 + 144);
    ASSERT_GT(live.size(), 9000u);
    EXPECT_LE(live.size(), 9600u - 144u) << "the tone ends 144 frames earlier; the silence after it is trimmed";
    double diff = 0;
    for (std::size_t i = 0; i + 64 < live.size(); ++i) diff = std::max(diff, double(std::abs(live[i] - ref[i + 144])));
    EXPECT_LT(diff, 1e-6);
}

TEST(RealTimeBounce, StoppingTheTransportCancelsAndWritesNothing) {
    Song s;
    bounce::Request r;
    r.tracks = {s.folder};
    r.tail_s = 0.0f;
    s.a.start_bounce(r);
    ASSERT_TRUE(s.a.bounce_pass);
    for (int i = 0; i < 3; ++i) {
        s.a.update();
        s.scope.host->step(1);
    }
    s.a.stop();
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.a.status, "Bounce cancelled");
    EXPECT_EQ(s.a.project.tracks.size(), 3u);
    EXPECT_TRUE(s.a.project.loop_on);
    EXPECT_TRUE(s.a.project.metronome);
    std::lock_guard<std::mutex> g(s.a.shared->captures_lock);
    EXPECT_TRUE(s.a.shared->captures.empty());
}

TEST(RealTimeBounce, RecordingOrAPassRunningRefusesQuietly) {
    Song s;
    bounce::Request r;
    r.tracks = {s.folder};
    s.a.recording = true;
    const auto before = s.a.status;
    s.a.start_bounce(r);
    EXPECT_FALSE(s.a.bounce_pass);
    EXPECT_EQ(s.a.status, before);
    s.a.recording = false;

    // Without an external instrument the bounce stays offline.
    r.tracks = {s.tone};
    EXPECT_FALSE(bounce::needs_real_time(s.a.project, r));
    s.a.start_bounce(r);
    EXPECT_FALSE(s.a.bounce_pass);
    EXPECT_EQ(s.a.status, "Bouncing…");
    ASSERT_TRUE(wait_for(
        [&] {
            s.a.update();
            return s.a.loading == 0;
        },
        20000ms, 2ms));
}
