// The device panel kit's gallery drawn by the program: every control of the
// kit in the plain look and in each of the eight panel finishes, and the
// list of finishes; and the rows editors hand to the kit, with two of its
// lists and a user sound's menu in the library browser; and the instrument
// editors drawn with the kit.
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

// The instrument editors alone at their design size (compared at half
// size): Plyra with a looped sample and its markers, Padmora's pad grid with
// the selected pad, every Ferrovox page and its patch browser, and each
// MIDI effect's editor in the strip above the synthesizer.
TEST(Views, InstrumentEditors) {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed, so no view can be drawn without a display";
    struct View {
        const char* name;
        const char* env;
    };
    const View views[] = {
        {"inst-plyra", "TDL_ADD=plyra"},
        {"inst-padmora", "TDL_SHOWINST=Padmora"},
        {"inst-fvx-synth", "TDL_SHOWINST=Ferrovox TDL_SYNTHPAGE=0"},
        {"inst-fvx-fm", "TDL_SHOWINST=Ferrovox TDL_SYNTHPAGE=1"},
        {"inst-fvx-pedals", "TDL_SHOWINST=Ferrovox TDL_SYNTHPAGE=2"},
        {"inst-fvx-nebulo", "TDL_SHOWINST=Ferrovox TDL_SYNTHPAGE=3"},
        {"inst-fvx-sidechain", "TDL_SHOWINST=Ferrovox TDL_SYNTHPAGE=4"},
        {"inst-fvx-osc3", "TDL_SHOWINST=Ferrovox TDL_SYNTHPAGE=5"},
        {"inst-fvx-mod", "TDL_SHOWINST=Ferrovox TDL_SYNTHPAGE=6"},
        {"inst-fvx-arp", "TDL_SHOWINST=Ferrovox TDL_SYNTHPAGE=7"},
        {"inst-fvx-browser", "TDL_SHOWINST=Ferrovox TDL_FVXBROWSE=1"},
        // each MIDI effect's editor above the instrument
        {"inst-mfx-arp", "TDL_SHOWINST=Ferrovox TDL_MIDIFX=1 TDL_ADDMIDIFX=Arpeggiator"},
        {"inst-mfx-chord", "TDL_SHOWINST=Ferrovox TDL_MIDIFX=1 TDL_ADDMIDIFX=Chord"},
        {"inst-mfx-length", "TDL_SHOWINST=Ferrovox TDL_MIDIFX=1 TDL_ADDMIDIFX=NoteLength"},
        {"inst-mfx-pitch", "TDL_SHOWINST=Ferrovox TDL_MIDIFX=1 TDL_ADDMIDIFX=Pitch"},
        {"inst-mfx-random", "TDL_SHOWINST=Ferrovox TDL_MIDIFX=1 TDL_ADDMIDIFX=Random"},
        {"inst-mfx-scale", "TDL_SHOWINST=Ferrovox TDL_MIDIFX=1 TDL_ADDMIDIFX=Scale"},
        {"inst-mfx-velocity", "TDL_SHOWINST=Ferrovox TDL_MIDIFX=1 TDL_ADDMIDIFX=Velocity"},
    };
    for (const View& v : views) {
        std::string error;
        const Image img = shot(v.name, std::string("TDL_DEMO=1 TDL_THEME=slate TDL_VIEW=instrument ") + v.env, "", &error);
        ASSERT_GT(img.width, 0) << v.name << ": " << error;
        compare_half_with_reference(img, v.name);
    }
}

// The editors drawn as illustrated scenes, at a fixed moment: at rest, and
// while a chord plays (the stage's lights, beams, lasers and floor, the
// aurora curtains, sparkles and snow follow it); the night at rest with the
// Width star's hover card.
TEST(Views, SceneEditors) {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed, so no view can be drawn without a display";
    struct View {
        const char* name;
        const char* env;
    };
    for (const View v : {View{"ringmoss", ""}, View{"ringmoss-playing", ""}, View{"skyrell", "TDL_SKXHOVER=9"}, View{"skyrell-playing", ""}}) {
        std::string error;
        const Image img = shot(v.name, std::string("TDL_VIEW=") + v.name + " TDL_THEME=slate " + v.env, "", &error);
        ASSERT_GT(img.width, 0) << v.name << ": " << error;
        compare_half_with_reference(img, v.name);
    }
}

namespace {

// Pixels of `img` inside `a` for which `lit` holds.
std::size_t count_lit(const Image& img, Area a, bool (*lit)(const std::uint8_t*)) {
    std::size_t n = 0;
    for (int y = a.y0; y < a.y1 && y < img.height; ++y)
        for (int x = a.x0; x < a.x1 && x < img.width; ++x)
            if (lit(&img.rgba[(std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 4])) ++n;
    return n;
}

}  // namespace

// The four Brisk editors on a track of their own: at rest, with the BriskAir
// sound browser open, and while the track plays its chords, when the live
// screen (fretboard, keyboard, bore and meter) shows the sounding notes and
// everything else is as at rest.
TEST(Views, BriskEditors) {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed, so no view can be drawn without a display";
    struct View {
        const char* kind;
        Area live;  // the moving screens while playing
        Area meter;
        bool (*lit)(const std::uint8_t*);
    };
    // the note dots of the fretboards, the held keys, the breath in the bore
    const auto dot = [](const std::uint8_t* p) { return p[0] > 240 && p[1] > 190 && p[2] > 130 && p[2] < 200; };
    const auto held = [](const std::uint8_t* p) { return std::abs(p[0] - 162) < 12 && std::abs(p[1] - 223) < 12 && std::abs(p[2] - 201) < 12; };
    const auto breath = [](const std::uint8_t* p) { return p[0] > 150 && p[0] < 195 && p[1] > 215 && p[2] > 240; };
    const View views[] = {
        {"BriskGuitar", {60, 185, 895, 305}, {0, 0, 0, 0}, dot},
        {"BriskBass", {60, 185, 845, 300}, {0, 0, 0, 0}, dot},
        {"BriskKeys", {60, 185, 940, 305}, {0, 0, 0, 0}, held},
        {"BriskAir", {60, 205, 895, 335}, {755, 672, 918, 737}, breath},
    };
    for (const View& v : views) {
        const std::string name = std::string("inst-") + v.kind;
        std::string error;
        const std::string env = std::string("TDL_DEMO=1 TDL_THEME=slate TDL_VIEW=instrument TDL_ADD=") + v.kind;
        const Image rest = shot(name, env, "", &error);
        ASSERT_GT(rest.width, 0) << name << ": " << error;
        compare_half_with_reference(rest, name);
        EXPECT_EQ(count_lit(rest, v.live, v.lit), 0u) << name << ": nothing sounds at rest";
        const Image playing = shot(name + "-playing", env + " TDL_PLAY=1.2", "", &error);
        ASSERT_GT(playing.width, 0) << name << ": " << error;
        // the same picture as at rest outside the live screens
        compare_half_with_reference(playing, name, {v.live, v.meter});
        EXPECT_GT(count_lit(playing, v.live, v.lit), 40u) << name << ": the sounding notes are shown";
    }
    std::string error;
    const Image browser = shot("inst-BriskAir-browser", "TDL_DEMO=1 TDL_THEME=slate TDL_VIEW=instrument TDL_ADD=BriskAir TDL_LIBBROWSE=1", "",
                               &error);
    ASSERT_GT(browser.width, 0) << error;
    compare_half_with_reference(browser, "inst-BriskAir-browser");
}
