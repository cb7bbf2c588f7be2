// Drop-and-repeat: spacings, the gesture's drop and commit, the pending
// repeats and the copies placed when the import comes back.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>

#include "app/droprep.hpp"
#include "null_app.hpp"
#include "wait_for.hpp"
#include "support/project_setup.hpp"

using namespace std::chrono_literals;

TEST(DropRepeat, Intervals) {
    // At 120 beats a minute and 48000 samples a second a beat is 24000 samples. Division 0 is two
    // beats, and each further one halves the spacing.
    const std::int64_t want[] = {48000, 24000, 12000, 6000, 3000};
    for (std::uint64_t d = 0; d < 5; ++d) EXPECT_EQ(droprep::interval(48000, 120, d), want[d]) << droprep::NAMES[d];
    // A beat is 44100 * 60 / 90 = 29400 samples, and division 2 is half of that.
    EXPECT_EQ(droprep::interval(44100, 90, 2), 14700);
    EXPECT_EQ(droprep::interval(48000, 120, 9), 3000) << "a division above 4 counts as 4";
    EXPECT_EQ(droprep::interval(48000, 1e12, 4), 1) << "never below one sample";
    // A tempo of zero would mean a division by zero, so the spacing must come out positive and
    // bounded.
    const std::int64_t endless = droprep::interval(48000, 0, 0);
    EXPECT_GT(endless, 0);
    EXPECT_LT(endless, INT64_MAX / 64) << "64 copies stay inside the sample range";
    // Four beats of 24000 samples make a bar of 96000, and two bars give 192000.
    EXPECT_EQ(droprep::bars_start(48000, 120, 4, 2), 192000);
    EXPECT_EQ(droprep::bars_start(44100, 90, 3, 1.5), 132300) << "a bar of 88200 samples, one and a half times";
}

TEST(DropRepeat, DropsCommitsAndPendingRepeats) {
    nullapp::Scope s("droprep");
    app::App a(s.quiet());
    setup::project(a).add_track();
    setup::project(a).add_instrument_track(app::default_instrument(*app::instrument_kind("Ferrovox")));
    setup::commit(a);
    EXPECT_FALSE(droprep::take_drop(a, 0, 10.0f, "/x.wav", 0, 0)) << "no gesture: the caller imports";
    a.droprep = droprep::Gesture{};
    // Track 1 is the instrument track added above, while track 0 takes audio.
    EXPECT_FALSE(droprep::take_drop(a, 0, 10.0f, "/x.wav", 1, 0)) << "an instrument track takes no repeats";
    EXPECT_FALSE(a.droprep) << "and the gesture ends";
    a.droprep = droprep::Gesture{};
    // Index 2 is one past the last track and is accepted as a target.
    EXPECT_TRUE(droprep::take_drop(a, 1.5, 10.0f, "/x.wav", 2, 480));
    ASSERT_TRUE(a.droprep && a.droprep->dropped);
    EXPECT_EQ(a.droprep->start, 480);
    EXPECT_FALSE(droprep::take_drop(a, 2, 10.0f, "/y.wav", 0, 0)) << "a second drop while the dial is open is refused";
    // The refused drop must not have replaced the file the open dial belongs to.
    EXPECT_EQ(*a.droprep->path, "/x.wav");

    // Escape places the file once: no pending entry
    droprep::Gesture once = *a.droprep;
    // The count includes the first placement, so 1 means no repeats and nothing to remember until
    // the import.
    once.count = 1;
    droprep::commit(a, once);
    EXPECT_FALSE(a.droprep);
    EXPECT_TRUE(a.droprep_pending.empty());
    // two identical commits leave two entries; the first placement takes the first
    droprep::Gesture g;
    g.path = "/z.wav";
    g.track = 0;
    g.start = 96000;
    g.count = 3;
    droprep::commit(a, g);
    g.count = 5;
    droprep::commit(a, g);
    ASSERT_EQ(a.droprep_pending.size(), 2u);
    // Path, track and start must all agree, and a lookup that fails leaves both entries in place.
    EXPECT_EQ(droprep::take_pending(a, "/z.wav", 0, 0), std::nullopt) << "another start";
    // The doubled slash still finds "/z.wav", so paths are not compared letter by letter. Each hit
    // removes its entry, which is why the same question next gives the 5.
    EXPECT_EQ(droprep::take_pending(a, "//z.wav", 0, 96000), (std::pair<std::uint32_t, std::int64_t>{3, 12000}));
    EXPECT_EQ(droprep::take_pending(a, "/z.wav", 0, 96000), (std::pair<std::uint32_t, std::int64_t>{5, 12000}));
    EXPECT_TRUE(a.droprep_pending.empty());

    // switched off, no gesture stays
    a.droprep = droprep::Gesture{};
    a.settings.drop_array = app::Style::Off;
    // The setting takes effect at the start of a frame, which drops the open gesture.
    a.frame_start();
    EXPECT_FALSE(a.droprep);
}

TEST(DropRepeat, TheImportPlacesTheCopies) {
    nullapp::Scope s("droprep-import");
    app::App a(s.quiet());
    // Sample rate, tempo and beats per bar are all fixed here, because the clip positions below
    // are worked out from them.
    setup::project(a) = model::Project::empty(48000);
    setup::project(a).bpm = 120;
    setup::project(a).beats_per_bar = 4;
    setup::project(a).add_track();
    setup::commit(a);
    const std::string wav = (s.dir / "hit.wav").string();
    std::vector<float> hit(4000);
    // A sine that fades in a straight line to almost nothing over its 4000 samples, shorter than
    // the spacing of 12000, so the copies do not overlap.
    for (std::size_t i = 0; i < hit.size(); ++i) hit[i] = 0.5f * float(std::sin(double(i) * 0.1)) * float(hit.size() - i) / 4000.0f;
    // An empty string means the file was written; otherwise it holds the error.
    ASSERT_EQ(app::write_wav(wav, {hit}, 1, 48000), "");
    // one bar in, four copies every 1/8
    droprep::test_open(a, wav, 0, 2, 4, 1.0, true, 0);
    ASSERT_TRUE(wait_for(
        [&] {
            // The finished import is taken in by update, so the wait has to keep calling it.
            a.update();
            return a.loading == 0;
        },
        5000ms, 2ms));
    ASSERT_EQ(a.project.tracks[0].clips.size(), 4u) << a.status;
    // One bar is 96000 samples, so the copies start at 96000, 108000, 120000 and 132000.
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(a.project.tracks[0].clips[k].start, 96000 + std::int64_t(k) * 12000);
    std::set<std::uint64_t> ids;
    for (const auto& c : a.project.tracks[0].clips) ids.insert(c.id);
    EXPECT_EQ(ids.size(), 4u) << "each copy has an id of its own";
    EXPECT_TRUE(a.droprep_pending.empty());
}
