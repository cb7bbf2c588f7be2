#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/thumbs.hpp"
#include "model/project_file.hpp"
#include "null_app.hpp"
#include "support/env.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A screenshot whose pixel (x, y) is (x mod 256, y mod 256, (x + y) mod 256, 255).
start::Picture gradient(std::uint32_t w, std::uint32_t h) {
    start::Picture p;
    p.width = w;
    p.height = h;
    p.rgba.resize(std::size_t(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* o = &p.rgba[(std::size_t(y) * w + x) * 4];
            o[0] = std::uint8_t(x), o[1] = std::uint8_t(y), o[2] = std::uint8_t(x + y), o[3] = 255;
        }
    return p;
}

void open_and_wait(app::App& a, const std::string& path) {
    a.load(path);
    for (int i = 0; i < 2500 && a.loading > 0; ++i) {
        a.update();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(a.loading, 0u);
}

}  // namespace

TEST(Thumbs, FileNamesAreTheHashOfThePathAsGiven) {
    nullapp::Scope scope("thumbs");
    const std::string f = start::thumb_file("/a/b.tdl");
    EXPECT_EQ(fs::path(f).parent_path(), fs::path(scope.dir / "data" / "tundrel-studio-pro" / "Thumbs"));
    // FNV-1a 64 of the empty text is its offset basis
    EXPECT_EQ(fs::path(start::thumb_file("")).filename(), "cbf29ce484222325.png");
    // and of "a": one round of the prime
    EXPECT_EQ(fs::path(start::thumb_file("a")).filename(), "af63dc4c8601ec8c.png");
    EXPECT_EQ(start::thumb_file("/a/b.tdl"), f) << "the same in every call";
    EXPECT_NE(start::thumb_file("/a//b.tdl"), f) << "two spellings, two files";
    EXPECT_EQ(fs::path(f).filename().string().size(), 20u);
    // invalid UTF-8 is replaced before hashing
    EXPECT_EQ(start::thumb_file("x\xff"), start::thumb_file("x\xef\xbf\xbd"));
}

TEST(Thumbs, SizesOfTheShrunkPicture) {
    struct Case {
        std::uint32_t w, h, out_w, out_h;
    };
    const Case cases[] = {{2400, 1500, 352, 219}, {1000, 1000, 224, 224}, {100, 50, 352, 176}, {3000, 100, 352, 11},
                          {352, 224, 352, 224},   {1, 1, 224, 224}};
    for (const auto& c : cases) {
        const start::Picture shot = gradient(c.w, c.h);
        const start::Picture t = start::shrink_thumb(shot, {0, 0, float(c.w), float(c.h)}, 1.0f);
        EXPECT_EQ(t.width, c.out_w) << c.w << "x" << c.h;
        EXPECT_EQ(t.height, c.out_h) << c.w << "x" << c.h;
        EXPECT_EQ(t.rgba.size(), std::size_t(t.width) * t.height * 4);
    }
    EXPECT_EQ(start::shrink_thumb(start::Picture{}, {0, 0, 10, 10}, 1.0f).width, 0u) << "no screenshot, no picture";
}

TEST(Thumbs, BoxesAverageTheCropAndSmallCropsRepeatPixels) {
    // a crop at (10, 20) of 704 x 448 pixels on a doubled-density screen: two by two boxes
    const start::Picture shot = gradient(800, 600);
    const start::Picture t = start::shrink_thumb(shot, {5, 10, 5 + 352, 10 + 224}, 2.0f);
    ASSERT_EQ(t.width, 352u);
    ASSERT_EQ(t.height, 224u);
    auto at = [&](const start::Picture& p, std::uint32_t x, std::uint32_t y, int c) {
        return int(p.rgba[(std::size_t(y) * p.width + x) * 4 + c]);
    };
    // output (0, 0) averages source x 10..11, y 20..21: red (10 + 11) / 2 rounded down
    EXPECT_EQ(at(t, 0, 0, 0), 10);
    EXPECT_EQ(at(t, 0, 0, 1), 20);
    EXPECT_EQ(at(t, 3, 5, 0), (16 + 17) / 2);
    EXPECT_EQ(at(t, 3, 5, 1), (30 + 31) / 2);
    EXPECT_EQ(at(t, 3, 5, 3), 255);
    // a crop reaching past the screenshot is held to it
    const start::Picture edge = start::shrink_thumb(shot, {700, 500, 900, 700}, 1.0f);
    EXPECT_EQ(edge.width, 224u) << "100 x 100 pixels left, enlarged";
    // enlarged: every box holds one source pixel
    const start::Picture small = start::shrink_thumb(shot, {0, 0, 4, 2}, 1.0f);
    ASSERT_EQ(small.width, 352u);
    EXPECT_EQ(at(small, 0, 0, 0), 0);
    EXPECT_EQ(at(small, 87, 0, 0), 0);
    EXPECT_EQ(at(small, 88, 0, 0), 1);
    EXPECT_EQ(at(small, 351, 175, 0), 3);
    EXPECT_EQ(at(small, 351, 175, 1), 1);
}

TEST(Thumbs, RequestsCountFramesShootOnTheEighthAndGiveUpAfter120) {
    nullapp::Scope scope("thumbs");
    testenv::unset("TDL_SHOT");
    app::App a(scope.quiet());
    std::string handed;
    EXPECT_EQ(start::thumb_step(a, false, handed), start::ThumbStep::Idle);
    start::want_thumb(a, "/songs/one.tdl");
    for (int n = 1; n < 8; ++n) EXPECT_EQ(start::thumb_step(a, false, handed), start::ThumbStep::Wait) << n;
    // a second save within eight frames: one screenshot, for the later path
    start::want_thumb(a, "/songs/two.tdl");
    for (int n = 1; n < 8; ++n) EXPECT_EQ(start::thumb_step(a, false, handed), start::ThumbStep::Wait) << n;
    EXPECT_EQ(start::thumb_step(a, false, handed), start::ThumbStep::Shoot);
    EXPECT_EQ(start::thumb_step(a, false, handed), start::ThumbStep::Wait);
    EXPECT_EQ(start::thumb_step(a, true, handed), start::ThumbStep::HandOff);
    EXPECT_EQ(handed, "/songs/two.tdl");
    EXPECT_FALSE(a.thumb_pending);
    EXPECT_EQ(start::thumb_step(a, true, handed), start::ThumbStep::Idle) << "a late screenshot is no one's";

    start::want_thumb(a, "/songs/three.tdl");
    for (int n = 1; n <= 120; ++n) ASSERT_NE(start::thumb_step(a, false, handed), start::ThumbStep::GiveUp) << n;
    EXPECT_EQ(start::thumb_step(a, false, handed), start::ThumbStep::GiveUp) << "the 121st frame drops it";
    EXPECT_FALSE(a.thumb_pending);

    // the lanes when drawn, else the whole arrangement
    a.arrange_rect = {0, 48, 1480, 900};
    EXPECT_EQ(start::thumb_crop(a).y0, 48.0f);
    a.lanes_rect = {214, 60, 214, 900};  // no width: the arrangement is hidden
    EXPECT_EQ(start::thumb_crop(a).x0, 0.0f);
    a.lanes_rect = {214, 60, 1480, 900};
    EXPECT_EQ(start::thumb_crop(a).x0, 214.0f);

    testenv::set("TDL_SHOT", "", 1);
    start::want_thumb(a, "/songs/four.tdl");
    testenv::unset("TDL_SHOT");
    EXPECT_FALSE(a.thumb_pending) << "screenshot runs take no pictures";
}

TEST(Thumbs, SavingAndOpeningAskForAPicture) {
    nullapp::Scope scope("thumbs");
    testenv::unset("TDL_SHOT");
    app::App a(scope.quiet());
    const std::string path = (scope.dir / "song.tdl").string();
    ASSERT_EQ(project_file::save(model::Project::make(48000), path), "");
    open_and_wait(a, path);
    EXPECT_EQ(a.thumb_pending, path) << "an opened song without a picture asks for one";

    // with a picture on disk an open asks for none
    a.thumb_pending.reset();
    fs::create_directories(start::thumbs_dir());
    std::ofstream(start::thumb_file(path)) << "png";
    open_and_wait(a, path);
    EXPECT_FALSE(a.thumb_pending);
    // a save always does
    ASSERT_TRUE(app::run_edit(a, app::Edit::Save));
    EXPECT_EQ(a.thumb_pending, path);

    // a template opened as a new project asks for none
    a.thumb_pending.reset();
    fs::remove(start::thumb_file(path));
    a.load_as_template = true;
    open_and_wait(a, path);
    EXPECT_FALSE(a.thumb_pending);
}
