// Track freeze: which tracks freeze, the render and its record, staleness and
// unfreezing; a frozen song sounds as it did live.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/offline.hpp"
#include "freeze/freeze.hpp"
#include "projects.hpp"

namespace fs = std::filesystem;

namespace {

fs::path scratch(const std::string& name) {
    auto d = fs::temp_directory_path() / ("tdl_freeze_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

}  // namespace

TEST(FreezeChoice, OnlyPlainTracksThatAreNotFrozen) {
    model::Project p = model::Project::empty(48000);
    const auto folder = p.add_track(), ext = p.add_track(), frozen = p.add_track(), lane = p.add_track(),
               audio = p.add_track();
    p.track(folder)->folder = model::Folder{};
    instrument::Instrument outside;
    outside.data.kind = "External";
    p.track(ext)->instrument = outside;
    p.track(frozen)->freeze = model::Freeze{1, 2, false};
    p.track(lane)->automates = model::Node{};
    EXPECT_TRUE(freeze::choose(p, {folder, ext, frozen, lane}).empty());
    EXPECT_EQ(freeze::choose(p, {audio, folder, ext}), std::vector<std::uint64_t>{audio});
}

TEST(FreezeRun, RenderRecordStalenessAndUnfreeze) {
    // The frozen track's clip ends at 2 s; another track's at 10 s.
    model::Project p = projects::tone(48000, 500.0, 0.5f, 48000, 48000);
    const auto id = p.tracks.front().id;
    const auto other = p.add_track();
    projects::clip(p, other, projects::source(p, {sig::sine(300, 48000, 96000, 0.2)}), 384000);
    p.track(id)->ch.volume_db = -12.0f;
    p.track(id)->name = "Pad/Hi";
    const auto e = freeze::end(p);
    EXPECT_EQ(e, 14 * 48000);
    const auto live = engine::render_song(p);

    const auto dir = scratch("run");
    auto caps = freeze::render(p, freeze::choose(p, {id}), e);
    std::size_t n = 0;
    EXPECT_EQ(freeze::finish(p, std::move(caps), dir.string(), 1234, &n), "Froze 1 track");
    EXPECT_EQ(n, 1u);
    const auto& t = *p.track(id);
    ASSERT_TRUE(t.freeze);
    EXPECT_FALSE(t.freeze->stale);
    EXPECT_EQ(t.freeze->print, freeze::print(t));
    const auto& src = p.sources.back();
    EXPECT_EQ(src.id, t.freeze->source);
    EXPECT_EQ(fs::path(src.path).filename(), "Pad-Hi freeze 1234.wav");
    SF_INFO info{};
    SNDFILE* f = sf_open(src.path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.frames, 14 * 48000);
    sf_close(f);
    // Rendered before the fader: the clip's own level.
    EXPECT_NEAR(sig::peak(p.decoded_audio.at(src.id)->channels[0]), 0.5, 0.02);

    // The song played from the render sounds as it did live.
    const auto frozen = engine::render_song(p);
    ASSERT_EQ(frozen.first.size(), live.first.size());
    double diff = 0;
    for (std::size_t i = 0; i < live.first.size(); ++i)
        diff = std::max(diff, double(std::abs(frozen.first[i] - live.first[i])));
    EXPECT_LT(diff, 1e-4);

    // The fader is not part of the print; the clips are.
    model::Track moved = t;
    moved.ch.volume_db = 0.0f;
    moved.ch.mute = true;
    EXPECT_EQ(freeze::print(moved), t.freeze->print);
    moved.clips[0].start += 10;
    EXPECT_NE(freeze::print(moved), t.freeze->print);
    moved.clips[0].start -= 10;
    EXPECT_EQ(freeze::print(moved), t.freeze->print);

    // A frozen track is not frozen again; unfreezing keeps the file and the source.
    EXPECT_TRUE(freeze::choose(p, {id}).empty());
    EXPECT_EQ(freeze::unfreeze(p, {other}), "");
    EXPECT_EQ(freeze::unfreeze(p, {id, other}), "Unfroze 1 track");
    EXPECT_FALSE(p.track(id)->freeze);
    EXPECT_TRUE(fs::exists(src.path));

    // A track deleted meanwhile is skipped; a folder that cannot be written is reported.
    auto again = freeze::render(p, {id}, 4800);
    EXPECT_EQ(freeze::finish(p, freeze::render(p, {id}, 4800), (dir / "x").string(), 1, &n), "Froze 1 track");
    std::vector<engine::Capture> gone = std::move(again);
    gone[0].id = 987654;
    EXPECT_EQ(freeze::finish(p, std::move(gone), dir.string(), 2, &n), "Froze 0 tracks");
    (void)freeze::unfreeze(p, {id});
    std::filesystem::create_directories(dir);
    const auto blocked = dir / "blocked";
    {
        std::ofstream(blocked) << "x";
    }
    const auto msg = freeze::finish(p, freeze::render(p, {id}, 4800), (blocked / "sub").string(), 3, &n);
    EXPECT_EQ(msg.rfind("Could not write the freeze: ", 0), 0u) << msg;
    EXPECT_FALSE(p.track(id)->freeze);
}

// The freeze record's fingerprint spans all 64 bits: written as a whole
// number and read back exactly, at the top of the range too, so a saved
// freeze never reads back stale.
TEST(FreezeRecord, TheWholeFingerprintRangeSurvivesTheProjectFile) {
    for (const std::uint64_t print : {std::uint64_t{0}, std::uint64_t{1} << 53, (std::uint64_t{1} << 53) + 1,
                                      std::numeric_limits<std::uint64_t>::max()}) {
        model::Project p = model::Project::empty(48000);
        const auto id = p.add_track();
        p.track(id)->freeze = model::Freeze{77, print, true};
        std::string text;
        ASSERT_TRUE(model::write_project_json(p, text));
        EXPECT_NE(text.find("\"print\":" + std::to_string(print)), std::string::npos) << text;
        const model::ParseResult back = model::parse_project(text);
        ASSERT_TRUE(back) << back.error;
        ASSERT_TRUE(back.project->track(id)->freeze);
        EXPECT_EQ(*back.project->track(id)->freeze, (model::Freeze{77, print, true}));
    }
}
