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
