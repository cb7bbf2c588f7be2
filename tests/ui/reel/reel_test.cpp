// The demo reel driven frame by frame on a fake clock: the dock's heights,
// the compressor added to "Lead", moved and keyed from "Drums" at their
// times, the captions, and the frames handed to it written as numbered
// PNGs with a list of their tour times.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "../gui/harness.hpp"
#include "fx/dynamics/comp.hpp"
#include "null_app.hpp"
#include "slate_theme.hpp"
#include "ui/reel/reel.hpp"
#include "support/env.hpp"
#include "support/project_setup.hpp"

namespace {

namespace fs = std::filesystem;

// The frame writer's three failures, each with its own stop message, and a
// frame written whole.
TEST(DemoReel, TheFrameWriterNamesWhatFailed) {
    const fs::path dir = fs::temp_directory_path() / ("tdl-reel-writer-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    platform::window::Image good;
    good.width = 3, good.height = 2;
    for (int i = 0; i < 6; ++i) good.rgba.insert(good.rgba.end(), {std::uint8_t(40 * i), 7, std::uint8_t(255 - i), 255});
    platform::window::Image empty;
    platform::window::Image short_of_pixels = good;
    short_of_pixels.rgba.resize(short_of_pixels.rgba.size() - 4);
    struct Case {
        const char* what;
        std::string folder;
        const platform::window::Image* image;
        std::string stop;
    };
    const Case cases[] = {
        {"a folder that is not there", (dir / "missing").string(), &good, "frame file"},
        {"a folder that is a file", (dir / "plain").string(), &good, "frame file"},
        {"a picture of no pixels", dir.string(), &empty, "png"},
        {"pixels short of the picture's size", dir.string(), &short_of_pixels, "png data"},
        {"a frame written", dir.string(), &good, ""},
    };
    std::ofstream(dir / "plain") << "x";
    std::uint32_t n = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(reel::write_frame(c.folder, n, *c.image), c.stop) << c.what;
        const fs::path file = fs::path(c.folder) / ("f0000" + std::to_string(n) + ".png");
        if (c.stop.empty()) {
            const platform::window::Image back = platform::window::read_png(file.string());
            EXPECT_EQ(back.width, 3);
            EXPECT_EQ(back.height, 2);
            EXPECT_EQ(back.rgba, good.rgba);
        } else {
            EXPECT_FALSE(fs::exists(file)) << c.what << ": no broken frame is left";
        }
        ++n;
    }
    // a disk that takes nothing: the pixels cannot be written
    if (fs::exists("/dev/full")) {
        fs::create_symlink("/dev/full", dir / "f00009.png");
        EXPECT_EQ(reel::write_frame(dir.string(), 9, good), "png data");
    }
    fs::remove_all(dir);
}

TEST(DemoReel, CurvesAndCaptions) {
    EXPECT_FLOAT_EQ(reel::smooth(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(reel::smooth(-1), 0);
    EXPECT_FLOAT_EQ(reel::smooth(2), 1);
    EXPECT_FLOAT_EQ(reel::dock_height(0), 440);
    EXPECT_FLOAT_EQ(reel::dock_height(4.8f), 530);
    EXPECT_FLOAT_EQ(reel::dock_height(5.7f), 620);
    EXPECT_FLOAT_EQ(reel::dock_height(7.4f), 500);
    EXPECT_FLOAT_EQ(reel::threshold_at(10), -17);
    EXPECT_FLOAT_EQ(reel::ratio_at(10), 2);
    EXPECT_FLOAT_EQ(reel::threshold_at(11), -28);
    EXPECT_FLOAT_EQ(reel::ratio_at(11), 4);
    EXPECT_FLOAT_EQ(reel::key_hpf_at(15), 120);
    const std::pair<float, const char*> captions[] = {{0, "Arrange and mix while the song plays"}, {4, "Resize the mixer"},
                                                      {8, "Add a compressor to the lead"},      {9, "Set the threshold and the ratio"},
                                                      {12.4f, "Sidechain it from the drums"},    {15.8f, "Back to the mix"}};
    for (const auto& [t, text] : captions) EXPECT_STREQ(reel::caption(t), text) << t;
}

TEST(DemoReel, TheTourRunsOnTheSongAndWritesItsFrames) {
    nullapp::Scope scope("reel");
    app::App a(scope.quiet());
    const fs::path folder = scope.dir / "reel";
    harness::Harness h;
    h.in.screen = {1200, 800};
    auto frame = [&](double now, std::vector<platform::window::Image>& shots) {
        reel::Step step;
        h.frame([&](gui::Ui& ui) { step = reel::tick(a, ui, TH, now, shots); });
        return step;
    };
    std::vector<platform::window::Image> shots;
    // without the switch nothing happens
    testenv::unset("TDL_REEL");
    EXPECT_FALSE(frame(2.0, shots).want_shot);
    EXPECT_EQ(reel::BOTTOM.load(), 0.0f);

    const std::uint64_t drums = setup::project(a).add_track();
    setup::project(a).track(drums)->name = "Drums";
    const std::uint64_t lead = setup::project(a).add_track();
    setup::project(a).track(lead)->name = "Lead";
    setup::commit(a);
    const testenv::Scoped reel_on("TDL_REEL", folder.string());
    EXPECT_FALSE(frame(0.5, shots).want_shot) << "waits 1.5 s";
    EXPECT_EQ(reel::BOTTOM.load(), 440.0f);
    const double start = 2.0;
    platform::window::Image img{2, 1, std::vector<std::uint8_t>(8, 200)};
    std::optional<std::uint64_t> fx;
    const comp::Comp* c = nullptr;
    auto comp_now = [&]() -> const comp::Comp* {
        const model::Track* t = a.project.track(lead);
        return t && !t->ch.inserts.empty() ? t->ch.inserts.back().fx.get<comp::Comp>() : nullptr;
    };
    // the undo steps the tour leaves: the compressor added, then its
    // threshold, ratio and key together, then the key's high-pass sweep
    const std::size_t base = a.session.history.undo_list().size();
    auto steps = [&] { return a.session.history.undo_list().size() - base; };
    bool closed = false;
    for (double t = 0; t <= 19.05 && !closed; t += 0.1) {
        shots.push_back(img);
        const reel::Step step = frame(start + t, shots);
        EXPECT_TRUE(shots.empty()) << "the frames are taken";
        EXPECT_TRUE(step.want_shot);
        if (std::fabs(t - 4.8) < 0.01) {
            EXPECT_NEAR(reel::BOTTOM.load(), 530.0f, 0.5f);
        }
        if (std::fabs(t - 7.9) < 0.01) {
            EXPECT_FALSE(comp_now());
            EXPECT_NEAR(reel::BOTTOM.load(), 500.0f, 0.01f);
            EXPECT_EQ(steps(), 0u);
        }
        if (std::fabs(t - 10.0) < 0.01) {
            c = comp_now();
            ASSERT_TRUE(c) << "a compressor on the lead";
            EXPECT_NEAR(c->threshold_db, -17.0f, 0.01f);
            EXPECT_NEAR(c->ratio, 2.0f, 0.01f);
            EXPECT_FALSE(c->sidechain);
            EXPECT_EQ(steps(), 1u) << "the moving threshold and ratio are no step of their own";
        }
        if (std::fabs(t - 14.0) < 0.01) {
            c = comp_now();
            ASSERT_TRUE(c);
            EXPECT_EQ(c->sidechain, drums) << "keyed from the drums";
            EXPECT_NEAR(c->sc_hpf_hz, reel::key_hpf_at(14.0f), 0.5f);
            EXPECT_EQ(steps(), 2u) << "threshold, ratio and key are one step";
        }
        closed = step.close;
    }
    EXPECT_TRUE(closed) << "the tour ends at 19 s";
    EXPECT_FALSE(a.project.track(drums)->ch.inserts.size()) << "the drums keep their channel";
    reel::finish();
    std::ifstream list(folder / "frames.txt");
    std::uint32_t n = 0, expect = 0;
    double at = 0, last = -1;
    while (list >> n >> at) {
        EXPECT_EQ(n, expect++);
        EXPECT_GT(at, last) << "tour times rise";
        last = at;
    }
    EXPECT_GT(expect, 180u);
    EXPECT_LT(last, 19.1);
    EXPECT_TRUE(fs::is_regular_file(folder / "f00000.png"));
    EXPECT_TRUE(fs::is_regular_file(folder / ("f00" + std::to_string(expect - 1) + ".png")));
    reel::BOTTOM = 0;
}

}  // namespace
