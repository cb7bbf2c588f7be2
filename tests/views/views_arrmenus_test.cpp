// Scripted views of the arrangement's menus and side inspector over the
// demo song, drawn under Xvfb and compared with reference pictures.
#include <gtest/gtest.h>

#include "shots.hpp"

using namespace views;

TEST(ArrMenusViews, ClipMenuTrackMenuAndInspector) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    struct View {
        const char* name;
        const char* env;
    };
    const View shown[] = {{"arrmenu-clip", "TDL_ARRMENU=clip"},
                          {"arrmenu-track", "TDL_ARRMENU=track"},
                          {"arr-inspector", "TDL_ARRMENU=inspector"},
                          // an automation pattern's editor in its lane menu; a tempo change's ramp menu
                          {"arrmenu-pattern", "TDL_ARRMENU=pattern TDL_AUTO=1"},
                          {"arrmenu-tempo", "TDL_ARRMENU=tempo TDL_TEMPOLANE=1"}};
    for (const auto& v : shown) {
        std::string error;
        const Image img = shot(v.name, std::string("TDL_DEMO=1 TDL_THEME=slate ") + v.env, "", &error);
        ASSERT_GT(img.width, 0) << v.name << ": " << error;
        compare_with_reference(img, v.name, {status_device(img)});
    }
}
