// The insert effects' editors drawn by the program in the dock, in their
// skinned look: the EQ with the demo song's settings (curve and band
// handles), the echo's repeats and wobble in the box colours, the phaser
// and the multiband compressor at busy settings, the
// passive EQ's response, the reverb's screens, the Doriv's front panel and
// the echo's presets in the browser (the limiter, whose finished picture is
// too large to keep, is in the gallery). And the gallery of every kind's
// editor, as a new insert starts and at a busy setting that is playing;
// and the guitar multi-effect's own editor on each of its pages. And over
// the reverb's editor, a knob's hover text and the impulse-response chooser.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "shots.hpp"

using namespace views;

// the gallery's pages: every kind but a hosted plug-in, twice
constexpr int FX_GALLERY_PAGES = 19;

TEST(Views, EffectEditorsInTheDock) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    struct Case {
        const char *name, *fx, *more = "";
    };
    // the last: the echo's presets in the browser, in place of its editor
    for (const Case& c : {Case{"fx-eq", "EQ"}, Case{"fx-echo", "Echo"}, Case{"fx-phaser", "Phaser"}, Case{"fx-multiband", "Multiband"},
                          Case{"fx-passive", "Passive EQ"}, Case{"fx-space", "Space"}, Case{"fx-doriv", "Doriv"},
                          Case{"fx-presets-browse", "Echo", " TDL_FXBROWSE=1"}}) {
        std::string error;
        // in the dock the editors wear a panel finish: the dark blue one
        const Image img =
            shot(c.name, std::string("TDL_DEMO=1 TDL_THEME=slate TDL_FVXTHEME=2 TDL_FX='") + c.fx + "'" + c.more, "", &error);
        ASSERT_GT(img.width, 0) << c.name << ": " << error;
        // the Doriv's lamp breathes with the clock
        const Area lamp = std::string(c.name) == "fx-doriv" ? Area{950, 759, 1055, 864} : Area{0, 0, 0, 0};
        compare_with_reference(img, c.name, {status_device(img), lamp});
    }
}

TEST(Views, EveryEffectEditorAtItsDefaultAndBusy) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    for (int page = 1; page <= FX_GALLERY_PAGES; ++page) {
        const std::string name = "fx-gallery-" + std::to_string(page);
        std::string error;
        const Image img = shot(name, "TDL_VIEW=" + name + " TDL_THEME=slate", "", &error);
        ASSERT_GT(img.width, 0) << name << ": " << error;
        // the Doriv's pages: its lamp breathes with the clock
        const Area lamp = page == 15 || page == 16 ? Area{490, 235, 615, 360} : Area{0, 0, 0, 0};
        compare_with_reference(img, name, {lamp});
    }
}

// The guitar multi-effect's editor on its first page, and the cards of its
// other ten pages, after a plucked chord with a loop recorded over its first half.
TEST(Views, GlimmerloomEditorPages) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    for (const auto& [name, env] : {std::pair{"fx-glimmerloom", "TDL_VIEW=glimmerloom TDL_GLXPAGE=0"},
                                    std::pair{"fx-glimmerloom-cards-1", "TDL_VIEW=glimmerloom-cards-1"},
                                    std::pair{"fx-glimmerloom-cards-2", "TDL_VIEW=glimmerloom-cards-2"},
                                    std::pair{"fx-glimmerloom-cards-3", "TDL_VIEW=glimmerloom-cards-3"}}) {
        std::string error;
        const Image img = shot(name, std::string(env) + " TDL_THEME=slate", "", &error);
        ASSERT_GT(img.width, 0) << name << ": " << error;
        compare_half_with_reference(img, name);
    }
}

namespace {

// A scratch folder of a fixed name, so that a chooser showing it reads the
// same in every run: made empty on taking it and removed on leaving it,
// and held under a lock meanwhile, as the copies of this test run at once
// (other builds' too) share it.
struct FixedFolder {
    fs::path path;
    int lock = -1;
    explicit FixedFolder(fs::path p) : path(std::move(p)) {
        lock = ::open((path.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock >= 0)
            while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {}
        std::error_code ec;
        fs::remove_all(path, ec);
        fs::create_directories(path, ec);
    }
    ~FixedFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
        if (lock >= 0) ::close(lock);
    }
    FixedFolder(const FixedFolder&) = delete;
    FixedFolder& operator=(const FixedFolder&) = delete;
};

}  // namespace

// The popup layer over the reverb's editor in the dock: the Decay knob's
// hover text where the pointer rests on it, and the file chooser its
// "Load IR file…" opens, a modal window over the whole window, at the
// window's first size and its smallest. The chooser starts in a home of
// its own holding a folder and three impulse responses, a folder of a
// fixed name, so its folder line is compared too.
TEST(Views, PopupsOverAnEffectEditor) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    const FixedFolder held("/tmp/tdl-views-impulse-home");
    ASSERT_GE(held.lock, 0) << "the lock of " << held.path;
    const fs::path& home = held.path;
    fs::create_directories(home / "Impulses");
    for (const char* n : {"Plate.wav", "Stairwell.wav", "Small room.wav", "notes.txt"}) std::ofstream(home / n) << "RIFF";
    const std::string own = " HOME=" + home.string() + " XDG_DATA_HOME=" + views::dir() + "/impulse-data";
    const std::string space = "TDL_DEMO=1 TDL_THEME=slate TDL_FVXTHEME=2 TDL_FX=Space";
    struct Case {
        std::string name, env;
    };
    const Case cases[] = {
        {"fx-hover", space + " TDL_POINTER=829,822"},
        {"fx-hover-small", space + " TDL_POINTER=830,522 TDL_WIDTH=1000 TDL_HEIGHT=620"},
        {"fx-impulse-chooser", space + " TDL_FILES=impulse" + own},
        {"fx-impulse-chooser-small", space + " TDL_FILES=impulse TDL_WIDTH=1000 TDL_HEIGHT=620" + own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const Image img = shot(c.name, c.env, "", &error);
        ASSERT_GT(img.width, 0) << error;
        compare_with_reference(img, c.name, {status_device(img)});
    }
    fs::remove_all(views::dir() + "/impulse-data");
}
