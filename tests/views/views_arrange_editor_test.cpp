// The audio region editor drawn by the program under a private X server and
// compared with a reference picture: the demo song's first clip sliced at
// every beat, two hits played late, open in the dock below the arrangement
// under the clip's fields (a dock tall enough for both).
#include "shots.hpp"

namespace {

TEST(ArrangeViews, AudioRegionEditor) {
    if (!views::have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    std::string error;
    const Image img = views::shot("arr-audio-editor", "TDL_DEMO=1 TDL_THEME=slate TDL_BOTTOM=600 TDL_WARPED=1", "", &error);
    ASSERT_GT(img.width, 0) << error;
    views::compare_with_reference(img, "arr-audio-editor", {views::status_device(img)});
}

}  // namespace
