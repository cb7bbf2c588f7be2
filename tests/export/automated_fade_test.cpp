// An automated fade in an exported file: the level of the written mix
// follows a volume lane drawn down to the fader's floor, tenth of a second
// by tenth of a second, and is silent only where the lane reads -inf.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "automation/automation.hpp"
#include "export/job.hpp"
#include "export_files.hpp"
#include "projects.hpp"

using namespace exporter;

TEST(ExportFade, ALaneDrawnToMinusInfinityIsFollowedToItsFloor) {
    constexpr std::uint32_t RATE = 48000;
    constexpr std::int64_t FROM = 4 * RATE, TO = 12 * RATE, END = 14 * RATE;  // bars 3 and 7 at 120 BPM
    constexpr float TOP_DB = -9.8f;
    model::Project p = projects::tone(RATE, 1000.0, 0.5f, std::size_t(END));
    automation::Lane vol;
    vol.id = p.take_id();
    vol.target = automation::Volume{};
    vol.points = {{FROM, automation::target_to_norm(vol.target, std::nullopt, TOP_DB), 0.0f}, {TO, 0.0f, 0.0f}};
    p.tracks[0].auto_ = {vol};
    const auto dir = xt::scratch("fade");
    exporter::Run r{p, "Fade", {}, {}, 0, END, false, nullptr};
    r.prefs.what = What::Mix;
    r.prefs.bits = 32;
    r.prefs.folder = dir.string();
    const Result written = exporter::run(r);
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(written)) << std::get<std::string>(written);
    SF_INFO info;
    const std::vector<float> mix = xt::read_sf(std::get<0>(written).at(0), info);
    ASSERT_EQ(info.channels, 2);
    ASSERT_EQ(info.frames, END);

    // the tone's own level: a sine of amplitude 0.5
    const double tone_db = 20.0 * std::log10(0.5 / std::sqrt(2.0));
    constexpr std::int64_t WINDOW = RATE / 10;
    int followed = 0, quietest = 0;
    for (std::int64_t w = FROM; w + WINDOW <= END; w += WINDOW) {
        double sum = 0;
        for (std::int64_t i = w; i < w + WINDOW; ++i) sum += double(mix[std::size_t(2 * i)]) * mix[std::size_t(2 * i)];
        const double rms = std::sqrt(sum / double(WINDOW));
        const std::int64_t mid = w + WINDOW / 2;
        const float norm = *automation::lane_value(vol, mid, RATE / 2.0);
        const double lane_db = automation::target_from_norm(vol.target, norm);
        if (w >= TO + WINDOW) {
            EXPECT_EQ(rms, 0.0) << "at " << double(mid) / RATE << " s the lane reads -inf";
        } else if (w >= TO) {
            // the block that reaches the floor ramps from the last gain down to none
            EXPECT_LT(20.0 * std::log10(std::max(rms, 1e-12)), tone_db - 60.0);
        } else if (w + WINDOW <= TO) {
            // the lane's level within the window changes by less than a decibel
            const double got_db = rms > 0 ? 20.0 * std::log10(rms) : -999.0;
            EXPECT_NEAR(got_db, tone_db + lane_db, 1.0) << "at " << double(mid) / RATE << " s, lane " << lane_db << " dB";
            ++followed;
            if (lane_db < -55.0) ++quietest;
        }
    }
    EXPECT_EQ(followed, 80);     // every window of the fade
    EXPECT_GE(quietest, 6);      // down to its last half second
}
