// The "Arm several tracks with a plain click" setting as the session uses
// it: read at start-up from the stored settings, so that a new track, an
// instrument track and a plain click on a record key keep or disarm the
// other armed tracks as the setting says.
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "null_app.hpp"

namespace {

struct Case {
    bool multi_arm;
    bool first_stays_armed;
};

class MultiArm : public ::testing::TestWithParam<Case> {};

// An application started with the setting stored by an earlier run.
std::unique_ptr<app::App> started_with(const nullapp::Scope& scope, bool multi_arm) {
    const std::string store = (scope.dir / "storage.json").string();
    {
        app::Storage st(store);
        app::Settings s;
        s.multi_arm = multi_arm;
        app::store_settings(st, s);
    }
    app::App::Options o = scope.quiet();
    o.storage = app::Storage(store);
    return std::make_unique<app::App>(std::move(o));
}

TEST_P(MultiArm, ANewAudioTrackFollowsTheStoredSetting) {
    nullapp::Scope scope("multi-arm-audio");
    auto a = started_with(scope, GetParam().multi_arm);
    EXPECT_EQ(a->session.multi_arm, GetParam().multi_arm);
    const std::uint64_t first = a->new_audio_track();
    ASSERT_TRUE(a->project.track(first)->arm);
    const std::uint64_t second = a->new_audio_track();
    EXPECT_TRUE(a->project.track(second)->arm);
    EXPECT_EQ(a->project.track(first)->arm, GetParam().first_stays_armed);
}

TEST_P(MultiArm, ANewInstrumentTrackFollowsTheStoredSetting) {
    nullapp::Scope scope("multi-arm-inst");
    auto a = started_with(scope, GetParam().multi_arm);
    const std::uint64_t first = a->new_audio_track();
    const app::KindEntry* kind = app::instrument_kind("Ferrovox");
    ASSERT_TRUE(kind);
    const std::uint64_t second = a->session.add_kind(*kind);
    EXPECT_TRUE(a->project.track(second)->arm);
    EXPECT_EQ(a->project.track(first)->arm, GetParam().first_stays_armed);
}

TEST_P(MultiArm, APlainClickOnARecordKeyFollowsTheStoredSetting) {
    nullapp::Scope scope("multi-arm-click");
    auto a = started_with(scope, GetParam().multi_arm);
    const std::uint64_t first = a->new_audio_track();
    const std::uint64_t second = a->new_audio_track();
    // the first armed alone, whatever the setting did so far
    a->toggle_arm(std::size_t(a->project.track_index(second)), false);
    if (!a->project.track(first)->arm) a->toggle_arm(std::size_t(a->project.track_index(first)), false);
    ASSERT_TRUE(a->project.track(first)->arm);
    ASSERT_FALSE(a->project.track(second)->arm);
    a->toggle_arm(std::size_t(a->project.track_index(second)), false);
    EXPECT_TRUE(a->project.track(second)->arm);
    EXPECT_EQ(a->project.track(first)->arm, GetParam().first_stays_armed);
}

INSTANTIATE_TEST_SUITE_P(Setting, MultiArm,
                         ::testing::Values(Case{false, false}, Case{true, true}),
                         [](const auto& info) { return info.param.multi_arm ? std::string("On") : std::string("Off"); });

}  // namespace
