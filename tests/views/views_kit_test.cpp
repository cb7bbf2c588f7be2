// The device panel kit's gallery drawn by the program: every control of the
// kit in the plain look and in each of the eight panel finishes, and the
// list of finishes; and the rows editors hand to the kit, with two of its
// lists and a user sound's menu in the library browser.
#include <gtest/gtest.h>

#include "shots.hpp"

using namespace views;

TEST(Views, KitGalleryInEveryFinish) {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed, so no view can be drawn without a display";
    for (const char* page : {"kit", "kit-2", "kit-rows"}) {
        std::string error;
        const Image img = shot(page, std::string("TDL_VIEW=") + page + " TDL_THEME=slate", "", &error);
        ASSERT_GT(img.width, 0) << error;
        compare_with_reference(img, page);
    }
}
