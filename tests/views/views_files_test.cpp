// The File menu's windows and Preferences as the program draws them under
// Xvfb: the export, bounce, sampling, stem-split and drum-kit windows over
// the demo song, every page of Preferences, our own file chooser on the
// songs folder (to open, to save as, to import audio), two editors in
// floating windows, and the add-effect menu opened by its scripted switch. The export
// window's folder lies under a home of its own whose tail it shows the same
// in every run; the other folder paths they show name this build's scratch
// folder and are left out of the comparison.
#include <utility>
#include <vector>

#include "shots.hpp"

using namespace views;

namespace {

// The lines that show a path of this build's scratch folder.
struct Masked {
    const char* name;
    const char* env;
    std::initializer_list<Area> skip;
    bool half = false;  // compared at half size
};

}  // namespace

TEST(Views, FileWindowsAndPreferences) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    const fs::path songs = views::dir() + "/Music/Tundrel Studio Pro Songs";
    fs::remove_all(views::dir() + "/Music");
    fs::create_directories(songs / "Live sets");
    for (const char* n : {"Night Drive.tdl", "Morning Tape.tdl"})
        ASSERT_EQ(std::system((std::string(TDL_PROGRAM " new '") + (songs / n).string() + "' >/dev/null").c_str()), 0);
    const std::string stems = "TDL_DEMO=1 TDL_THEME=slate 'TDL_STEMS=" + views::dir() + "/Night Drive Mix.wav'";
    const std::string no_plugins = " LV2_PATH=" + views::dir() + "/no-plugins";
    const std::string fxmenu = "TDL_DEMO=1 TDL_THEME=slate TDL_FXMENU= 'TDL_FXCAT=Delay & reverb'" + no_plugins;
    const std::string fxsearch = "TDL_DEMO=1 TDL_THEME=slate TDL_FXMENU=eq" + no_plugins;
    // The export window shows the tail of its folder, under a home whose
    // name is long enough that the tail is the same in every run (whatever
    // the scratch folder is called).
    const std::string export_home = views::dir() + "/home-of-the-export-view";
    fs::create_directories(export_home);
    const std::string export_view = "TDL_DEMO=1 TDL_THEME=slate TDL_FILES=export HOME=" + export_home;
    const Masked cases[] = {
        {"files-export", export_view.c_str(), {{0, 0, 1, 1}}},
        {"files-prefs-general", "TDL_DEMO=1 TDL_THEME=slate TDL_FILES=prefs-general", {{0, 0, 1, 1}}},
        {"files-open", "TDL_THEME=slate TDL_FILES=open", {{415, 276, 1000, 296}}},
        {"files-prefs-io", "TDL_DEMO=1 TDL_THEME=slate TDL_FILES=prefs-io", {{0, 0, 1, 1}}},
        // the insert window's editor (drawn in its finish) is checked with the effect editors' pictures
        {"files-floating", "TDL_DEMO=1 TDL_THEME=slate TDL_FILES=floating", {{106, 96, 1040, 507}}, true},
        {"files-bounce", "TDL_DEMO=1 TDL_THEME=slate TDL_FILES=bounce", {{0, 0, 1, 1}}},
        {"files-saveas", "TDL_DEMO=1 TDL_THEME=slate TDL_FILES=saveas", {{415, 276, 1000, 296}}},
        {"files-import", "TDL_DEMO=1 TDL_THEME=slate TDL_FILES=import", {{415, 276, 1000, 296}}},
        // the machine's devices and MIDI ports
        {"files-prefs-audio", "TDL_DEMO=1 TDL_THEME=slate TDL_FILES=prefs-audio", {{440, 206, 850, 244}, {440, 318, 850, 356}}},
        {"files-prefs-midi", "TDL_DEMO=1 TDL_THEME=slate TDL_FILES=prefs-midi", {{440, 221, 1180, 366}}},
        {"files-sampling", "TDL_DEMO=1 TDL_THEME=slate TDL_FILES=sample-plyra", {{0, 0, 1, 1}}},
        // the split window names the file only; the tools are not installed in the scratch folder
        {"files-stems", stems.c_str(), {{0, 0, 1, 1}}},
        // the drum-kit set-up for a desk of twelve named inputs: matched
        // names, the room mic on the overheads' second input and both warnings
        {"files-drumkit", "TDL_DEMO=1 TDL_THEME=slate TDL_FILES=drumkit", {{0, 0, 1, 1}}},
        // the add-effect menu of the selected track, showing a category (no
        // plug-in of the machine counted in its column)
        {"files-fxmenu-category", fxmenu.c_str(), {{0, 0, 1, 1}}},
        // and searching: the categories dimmed, the matches under their groups' headings
        {"files-fxmenu-search", fxsearch.c_str(), {{0, 0, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const Image img = shot(c.name, c.env, "", &error);
        ASSERT_GT(img.width, 0) << error;
        const std::vector<Area> skip(c.skip);
        const Area device = status_device(img);
        if (c.half) compare_half_with_reference(img, c.name, {skip[0], device});
        else if (skip.size() > 1) compare_with_reference(img, c.name, {skip[0], skip[1], device});
        else compare_with_reference(img, c.name, {skip[0], device});
    }
    fs::remove_all(views::dir() + "/Music");
}

// A theme picked on the General page is the one the whole window draws with
// from the next frame: started in Slate and switched to Walnut, the window
// is the one started in Walnut. Both runs keep their settings in a home of
// their own, so the stored pick reaches no other picture.
TEST(Views, APickedThemeShowsAtOnce) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    const fs::path home = views::dir() + "/theme-home";
    fs::remove_all(home);
    fs::create_directories(home);
    const std::string own = " HOME=" + home.string() + " XDG_DATA_HOME=" + home.string() + "/data";
    std::string error;
    const Image picked = shot("prefs-theme-picked", "TDL_DEMO=1 TDL_THEME=slate TDL_FILES=prefs-general-walnut" + own, "", &error);
    ASSERT_GT(picked.width, 0) << error;
    const Image started = shot("prefs-theme-started", "TDL_DEMO=1 TDL_THEME=walnut TDL_FILES=prefs-general" + own, "", &error);
    ASSERT_GT(started.width, 0) << error;
    ASSERT_EQ(picked.width, started.width);
    ASSERT_EQ(picked.height, started.height);
    EXPECT_EQ(differing(picked, started, 6, {status_device(picked)}), 0u);
    compare_with_reference(picked, "files-prefs-walnut", {status_device(picked)});
    fs::remove_all(home);
}

// An external instrument's editor in the dock: the connections row over the
// panel of its six default controls, with its presets list open, typing a
// name to save under, and in edit mode with the first control's inspector,
// the dock scrolled to it (in the smallest window too; the audio input's
// name is the machine's).
TEST(Views, ExternalInstrumentEditor) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    struct Case {
        const char* name;
        const char* extra;
        Area input;  // the audio input's name
    };
    const Case cases[] = {
        {"external-editor", "", {620, 582, 765, 605}},
        {"external-presets", " TDL_EXTPRESETS=1", {620, 582, 765, 605}},
        {"external-edit", " TDL_EXTEDIT=1", {620, 588, 765, 618}},
        {"external-edit-small", " TDL_EXTEDIT=1 TDL_WIDTH=1000 TDL_HEIGHT=620", {620, 288, 765, 318}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::string env = std::string("TDL_DEMO=1 TDL_THEME=slate TDL_ADD=external TDL_SHOWINST=external") + c.extra;
        const Image img = shot(c.name, env, "", &error);
        ASSERT_GT(img.width, 0) << error;
        compare_with_reference(img, c.name, {c.input, status_device(img)});
    }
}
