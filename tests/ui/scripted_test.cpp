// The per-frame test switches on a fake clock: the hang value, the status
// log, the device-switch schedule and the scripted screenshot's timing.
#include <gtest/gtest.h>

#include <thread>

#include "au/au.hpp"
#include "null_app.hpp"
#include "ui/scripted.hpp"

using namespace ui::scripted;

TEST(Scripted, HangValues) {
    EXPECT_EQ(hang_seconds("10"), 10u);
    EXPECT_EQ(hang_seconds("+3"), 3u);
    EXPECT_EQ(hang_seconds("0"), 0u);
    EXPECT_EQ(hang_seconds("18446744073709551615"), UINT64_MAX);
    for (const char* bad : {"-1", "5s", "", "+", "18446744073709551616", " 4", "1.5"})
        EXPECT_FALSE(hang_seconds(bad)) << bad;
    EXPECT_FALSE(hang_seconds(nullptr));
}

TEST(Scripted, LogLinesOnceASecondWithThePlayheadRate) {
    nullapp::Scope s("scripted");
    app::App::Options o = s.options();
    o.start_audio = false;
    app::App a(std::move(o));
    Log log;
    EXPECT_FALSE(log_line(log, a, 0.5)) << "the first frame only stores";
    EXPECT_FALSE(log_line(log, a, 1.4));
    a.shared->playing.store(true);
    a.shared->position.store(48000 * 3 / 4);
    a.shared->load.store(12.4f);
    EXPECT_EQ(log_line(log, a, 1.5), std::optional<std::string>("[1.5s] NO AUDIO | playing true | playhead 0.75x | load 12%\n"));
    EXPECT_FALSE(log_line(log, a, 2.4));
}

TEST(Scripted, SwitchSchedule) {
    const std::string v = "2=Null;5=USB Audio;x=Never;broken;7.5=";
    EXPECT_TRUE(switches_due(v, 1.99).empty());
    EXPECT_EQ(switches_due(v, 2.0), std::vector<std::string>{"Null"});
    EXPECT_EQ(switches_due(v, 2.049), std::vector<std::string>{"Null"});
    EXPECT_TRUE(switches_due(v, 2.05).empty());
    EXPECT_EQ(switches_due(v, 5.01), std::vector<std::string>{"USB Audio"});
    EXPECT_EQ(switches_due(v, 7.5), std::vector<std::string>{""});
    EXPECT_EQ(switches_due(v, -1.0), std::vector<std::string>{"Never"}) << "an unreadable time counts as -1";
}

TEST(Scripted, ScreenshotTiming) {
    nullapp::Scope s("scripted");
    app::App a(s.options());
    // The picture waits for the installed plug-ins' descriptions while they
    // are read: a menu of an earlier test may have started that read.
    while (au::reading()) std::this_thread::yield();
    {
        Shot shot;
        int taken_at = 0;
        for (int f = 1; f <= 40; ++f)
            if (shot_frame(shot, a, f / 60.0, 0)) taken_at = taken_at ? -1 : f;
        EXPECT_EQ(taken_at, 20) << "without playback: frame 20, once";
        EXPECT_FALSE(a.shared->playing.load());
    }
    // Playing, the picture waits for the song to have played that far, however
    // slowly the audio comes: here a buffer of it a frame.
    const double rate = a.project.sample_rate;
    {
        Shot shot;
        int taken_at = 0;
        double played = 0;
        for (int f = 1; f <= 4000 && taken_at == 0; ++f) {
            if (shot_frame(shot, a, f / 60.0, 3.0)) {
                taken_at = f;
                played = double(a.shared->position.load() - a.play_start) / rate;
            }
            if (f == 5) { EXPECT_TRUE(a.shared->playing.load()) << "playback starts at frame 5"; }
            s.host->step(1);
        }
        EXPECT_GT(taken_at, 5 + 180) << "a buffer a frame is slower than the clock";
        EXPECT_GE(played, 3.0);
        EXPECT_LT(played, 3.1) << "taken as soon as three seconds have played";
        EXPECT_FALSE(shot_frame(shot, a, 100.0, 3.0)) << "once";
    }
    a.toggle_play();
    // A song that does not move at all is pictured a minute after it was due.
    {
        Shot shot;
        int taken_at = 0;
        for (int f = 1; f <= 5000 && taken_at == 0; ++f)
            if (shot_frame(shot, a, f / 60.0, 3.0)) taken_at = f;
        EXPECT_NEAR(taken_at, 5 + 63 * 60, 1);
    }
    s.host->step(1);
}

// Waiting for a stem split, the picture is taken 31 frames after the split
// has ended, and never before frame 51 (counting starts at frame 21).
TEST(Scripted, AScreenshotWaitsForTheStemSplitToEnd) {
    nullapp::Scope s("scripted");
    app::App a(s.options());
    while (au::reading()) std::this_thread::yield();
    struct Case {
        int split_until;  // the last frame during which the split runs (0: none runs)
        int expected;
    };
    for (const Case c : {Case{0, 51}, Case{10, 51}, Case{20, 51}, Case{50, 81}, Case{300, 331}}) {
        Shot shot;
        int taken_at = 0;
        for (int f = 1; f <= 400; ++f)
            if (shot_frame(shot, a, f / 60.0, 0, f <= c.split_until)) taken_at = taken_at ? -1 : f;
        EXPECT_EQ(taken_at, c.expected) << "split until frame " << c.split_until;
    }
}

// The scripted pointer's place, and a picture of a hover text: taken once
// the hover text has shown in three frames in a row, from frame 20 on, and
// a minute's frames after that at most when none ever shows.
TEST(Scripted, AScreenshotWaitsForTheHoverText) {
    const auto at = pointer_at("640,412.5");
    ASSERT_TRUE(at);
    EXPECT_EQ(at->x, 640.0f);
    EXPECT_EQ(at->y, 412.5f);
    for (const char* bad : {"", "640", "640,", ",412", "-1,4", "4,-1", "a,b", "4,5x", "nan,4", "inf,4", "1e9,4"})
        EXPECT_FALSE(pointer_at(bad)) << bad;
    EXPECT_FALSE(pointer_at(nullptr));
    nullapp::Scope s("scripted");
    app::App a(s.options());
    while (au::reading()) std::this_thread::yield();
    struct Case {
        int shows_from;  // the first frame with the hover text (0: never)
        int expected;
    };
    for (const Case c : {Case{1, 20}, Case{18, 20}, Case{19, 21}, Case{40, 42}, Case{0, 3600}}) {
        Shot shot;
        int taken_at = 0;
        for (int f = 1; f <= 4000; ++f)
            if (shot_frame(shot, a, f / 60.0, 0, std::nullopt, c.shows_from > 0 && f >= c.shows_from)) taken_at = taken_at ? -1 : f;
        EXPECT_EQ(taken_at, c.expected) << "shown from frame " << c.shows_from;
    }
    // a hover text that comes and goes starts the count again
    Shot shot;
    int taken_at = 0;
    for (int f = 1; f <= 100 && !taken_at; ++f)
        if (shot_frame(shot, a, f / 60.0, 0, std::nullopt, f >= 19 && f != 21 && f != 24)) taken_at = f;
    EXPECT_EQ(taken_at, 27);
}
