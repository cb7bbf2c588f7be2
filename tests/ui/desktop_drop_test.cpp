// Files dropped from the desktop onto the main window, through the headless
// harness: which lane takes them and at which time, several files, the
// drop-and-repeat dial, and drops that land elsewhere.
#include <gtest/gtest.h>

#include <filesystem>

#include "../gui/harness.hpp"
#include "null_app.hpp"
#include "ui/arrange/view.hpp"
#include "ui/browser_view.hpp"
#include "ui/main_view.hpp"
#include "wait_for.hpp"
#include "slate_theme.hpp"
#include "support/project_setup.hpp"

namespace fs = std::filesystem;

namespace {


struct Window {
    nullapp::Scope s{"desktop-drop"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    harness::Harness h;
    std::string kick, snare;
    gui::Rect lanes;
    ui::arrange::Rows rows;

    Window() {
        theme::install_fonts(h.ctx.fonts(), TH);
        h.in.screen = {1480, 920};
        kick = (s.dir / "Kick.wav").string();
        snare = (s.dir / "Snare.wav").string();
        for (const auto& p : {kick, snare}) {
            std::vector<float> c(4800, 0.1f);
            EXPECT_EQ(app::write_wav(p, {c}, 1, 48000), "");
        }
        setup::project(*a).add_track();
        setup::project(*a).add_track();
        setup::commit(*a);
        a->locator = 9600;
        frame();
        const auto& r = a->lanes_rect;
        lanes = {{r.x0, r.y0}, {r.x1, r.y1}};
        rows = ui::arrange::row_layout(a->project, lanes.min.y);
    }
    void frame() {
        h.frame([&](gui::Ui& ui) { ui::main_view(*a, ui, TH); });
    }
    // The middle of lane i (below the last lane for the track count) at
    // beat 2 (24000 frames at 120 BPM), where the drops land.
    gui::Vec2 row(std::size_t i) const {
        const float y = i < rows.size() ? rows[i].first + rows[i].second / 2 : rows.back().first + rows.back().second + 30;
        return {lanes.min.x + float(a->zoom * (0.5 - a->scroll)) + 3, y};
    }
    void drop(std::vector<std::string> paths, gui::Vec2 at) {
        h.in.drops.push_back({std::move(paths), at});
        h.move(at);
        frame();
    }
    bool placed(std::size_t track, std::size_t clips) { return wait_imported(*a, track, clips); }
};

}  // namespace

TEST(DesktopDrop, OneFileLandsOnTheLaneUnderItAtTheSnappedTime) {
    Window w;
    ASSERT_GT(w.lanes.width(), 100.0f) << "the lanes were laid out";
    w.drop({w.kick}, w.row(1));
    ASSERT_TRUE(w.placed(1, 1));
    EXPECT_TRUE(w.a->project.tracks[0].clips.empty());
    EXPECT_EQ(w.a->project.tracks[1].clips[0].start, 24000) << "at the beat under the pointer";
}

TEST(DesktopDrop, PlacesOutsideTheLanesTakeNothing) {
    Window w;
    const std::uint32_t before = w.a->loading;
    w.drop({w.kick}, {w.lanes.center().x, w.lanes.min.y - 20});
    EXPECT_EQ(w.a->loading, before) << "the top bar";
    w.drop({w.kick}, {w.lanes.min.x - 5, w.row(0).y});
    EXPECT_EQ(w.a->loading, before) << "the header column left of the lanes";
    w.drop({(w.s.dir / "song.tdl").string()}, w.row(0));
    EXPECT_EQ(w.a->loading, before) << "a project file is opened by the frame loop, never imported";
    for (int i = 0; i < 3; ++i) w.frame();
    w.a->take_jobs();
    EXPECT_TRUE(w.a->project.tracks[0].clips.empty());
    EXPECT_TRUE(w.a->project.tracks[1].clips.empty());
}

TEST(DesktopDrop, SeveralFilesGoOnSuccessiveTracksAndBelowTheLastRowMakesOne) {
    Window w;
    w.drop({w.kick, w.snare}, w.row(0));
    ASSERT_TRUE(w.placed(0, 1));
    ASSERT_TRUE(w.placed(1, 1));
    EXPECT_EQ(w.a->project.tracks[0].clips[0].start, 24000);
    EXPECT_EQ(w.a->project.tracks[1].clips[0].start, 24000);
    // under the last row: a new track
    w.drop({w.snare}, w.row(2));
    ASSERT_TRUE(w.placed(2, 1));
    EXPECT_EQ(w.a->project.tracks.size(), 3u);
}

// With the spacing dial open (a sample held over the lanes), a single file
// dropped on a row is the dial's: nothing is imported yet, and the copies
// are painted on that row in the frame of the drop. Two files are imported
// the ordinary way and leave the dial as it was.
TEST(DesktopDrop, AnOpenDialTakesASingleFileFirst) {
    Window w;
    // the dial that a sample held over the lanes opened
    w.h.ctx.set_payload(ui::SamplePath{w.kick});
    w.a->droprep = droprep::Gesture{};
    const std::uint32_t before = w.a->loading;
    w.h.in.drops.push_back({{w.kick, w.snare}, w.row(0)});
    w.h.move(w.row(0));
    w.frame();
    EXPECT_EQ(w.a->loading, before + 2);
    ASSERT_TRUE(w.a->droprep);
    EXPECT_FALSE(w.a->droprep->dropped);

    w.h.in.drops.push_back({{w.snare}, w.row(1)});
    w.h.move(w.row(1));
    w.frame();
    ASSERT_TRUE(w.a->droprep);
    EXPECT_TRUE(w.a->droprep->dropped);
    EXPECT_EQ(w.a->droprep->path, w.snare);
    EXPECT_EQ(w.a->droprep->track, 1u);
    EXPECT_EQ(w.a->droprep->start, 24000);
    EXPECT_EQ(w.a->loading, before + 2) << "the dial places it later";
    std::size_t copies = 0;
    for (const auto& e : w.h.sink.entries)
        if (e.clip == w.lanes) ++copies;
    EXPECT_GT(copies, 0u) << "the copies show in the frame of the drop";

    // a dial on an instrument track refuses it: the file is imported there the ordinary way (and refused)
    Window inst;
    setup::project(*inst.a).add_instrument_track(app::default_instrument(*app::instrument_kind("Ferrovox")));
    setup::commit(*inst.a);
    inst.frame();
    inst.h.ctx.set_payload(ui::SamplePath{inst.kick});
    inst.a->droprep = droprep::Gesture{};
    inst.drop({inst.kick}, inst.row(2));
    EXPECT_FALSE(inst.a->droprep);
    EXPECT_NE(inst.a->session.status.find("Ferrovox"), std::string::npos) << inst.a->session.status;
}
