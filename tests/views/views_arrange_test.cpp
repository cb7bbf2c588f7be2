// The arrangement drawn by the program under a private X server and
// compared with reference pictures: the demo song at three zooms, a folder
// with automation lanes open, the tempo lane with ramps, a comped clip with
// its take lanes, and a file held over a lane and between two lanes with
// its drop target.
#include "shots.hpp"

namespace {

struct Scene {
    const char* name;
    const char* env;
};

TEST(ArrangeViews, DemoSongScenes) {
    if (!views::have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    const Scene scenes[] = {
        // whole song, bars every few points; the default zoom; close enough for beat labels and quarter-beat lines
        {"arr-zoom-20", "TDL_DEMO=1 TDL_THEME=slate TDL_BOTTOM=120 TDL_PPS=20"},
        {"arr-zoom-52", "TDL_DEMO=1 TDL_THEME=graphite TDL_BOTTOM=120 TDL_SELCLIP=1"},
        {"arr-zoom-180", "TDL_DEMO=1 TDL_THEME=slate TDL_BOTTOM=120 TDL_PPS=180 TDL_SCROLLX=7"},
        // tracks 2 to 4 in a folder, the pad's volume and pan lanes and the synth's cutoff lane open
        {"arr-folder", "TDL_DEMO=1 TDL_THEME=slate TDL_BOTTOM=120 TDL_AUTO=1 TDL_FOLDER=1"},
        // a song that speeds up and slows down, with ramps
        {"arr-tempo", "TDL_DEMO=1 TDL_THEME=graphite TDL_BOTTOM=200 TDL_TEMPOLANE=1"},
        // the lead's clip comped from three takes, its take lanes open
        {"arr-takes", "TDL_DEMO=1 TDL_THEME=slate TDL_BOTTOM=120 TDL_TAKES=1"},
        // a file held over the lead's lane just after bar 3
        {"arr-drop", "TDL_DEMO=1 TDL_THEME=slate TDL_BOTTOM=120 TDL_DROPAT=2,3"},
        // the same file held on the line between the pad and the lead: a new track there
        {"arr-drop-gap", "TDL_DEMO=1 TDL_THEME=slate TDL_BOTTOM=120 TDL_DROPGAP=2,3"},
    };
    for (const Scene& s : scenes) {
        std::string error;
        const Image img = views::shot(s.name, s.env, "", &error);
        EXPECT_GT(img.width, 0) << s.name << ": " << error;
        if (img.width > 0) {
            SCOPED_TRACE(s.name);
            views::compare_with_reference(img, s.name, {views::status_device(img)});
        }
    }
}

}  // namespace
