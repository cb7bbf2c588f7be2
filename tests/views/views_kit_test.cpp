// The device panel kit's gallery drawn by the program: every control of the
// kit in the plain look and in each of the eight panel finishes, and the
// list of finishes; and the rows editors hand to the kit, with two of its
// lists and a user sound's menu in the library browser; and the instrument
// editors drawn with the kit, the Tutora editor on a generated library.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "shots.hpp"

using namespace views;

TEST(Views, KitGalleryInEveryFinish) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    for (const char* page : {"kit", "kit-2", "kit-rows"}) {
        std::string error;
        const Image img = shot(page, std::string("TDL_VIEW=") + page + " TDL_THEME=slate", "", &error);
        ASSERT_GT(img.width, 0) << error;
        compare_with_reference(img, page);
    }
}

// The instrument editors alone at their design size (compared at half
// size): Plyra with a looped sample and its markers, Padmora's pad grid with
// the selected pad, the whole Briskbeat editor (at 0.7 to fit the window),
// every Ferrovox page (the scope showing a still copy of the demo's chord),
// its patch browser, a knob's modulation menu with each of its submenus
// and a matrix row's target list, and each
// MIDI effect's editor in the strip above the synthesizer, and a chain of two.
TEST(Views, InstrumentEditors) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    struct View {
        const char* name;
        const char* env;
    };
    const View views[] = {
        {"inst-plyra", "TDL_ADD=plyra"},
        {"inst-padmora", "TDL_SHOWINST=Padmora"},
        {"inst-briskbeat", "TDL_ADD=briskbeat TDL_UIZOOM=0.7"},
        {"inst-fvx-synth", "TDL_SHOWINST=Ferrovox TDL_SYNTHPAGE=0"},
        {"inst-fvx-fm", "TDL_SHOWINST=Ferrovox TDL_SYNTHPAGE=1"},
        {"inst-fvx-pedals", "TDL_SHOWINST=Ferrovox TDL_SYNTHPAGE=2"},
        {"inst-fvx-nebulo", "TDL_SHOWINST=Ferrovox TDL_SYNTHPAGE=3"},
        {"inst-fvx-sidechain", "TDL_SHOWINST=Ferrovox TDL_SYNTHPAGE=4"},
        {"inst-fvx-osc3", "TDL_SHOWINST=Ferrovox TDL_SYNTHPAGE=5"},
        {"inst-fvx-mod", "TDL_SHOWINST=Ferrovox TDL_SYNTHPAGE=6"},
        {"inst-fvx-arp", "TDL_SHOWINST=Ferrovox TDL_SYNTHPAGE=7"},
        {"inst-fvx-browser", "TDL_SHOWINST=Ferrovox TDL_FVXBROWSE=1"},
        // a cutoff knob's modulation menu with its macro submenu, on a patch whose
        // LFO, slide and first macro move the cutoff
        {"inst-fvx-knobmenu", "TDL_SHOWINST=Ferrovox TDL_SYNTHPAGE=0 TDL_SYNTHPRESET='Talking Lead' TDL_KNOBMENU=Cutoff:macro"},
        // and with its "Modulate with" submenu of sources
        {"inst-fvx-knobmenu-with", "TDL_SHOWINST=Ferrovox TDL_SYNTHPAGE=0 TDL_SYNTHPRESET='Talking Lead' TDL_KNOBMENU=Cutoff:with"},
        // the first MOD MATRIX row's target list dropped down from its chooser
        {"inst-fvx-mxlist", "TDL_SHOWINST=Ferrovox TDL_SYNTHPAGE=6 TDL_SYNTHPRESET='Talking Lead' TDL_MXLIST=dst"},
        // the demo's chord rendered off-line into the scope ring, held still
        {"inst-fvx-scope", "TDL_SHOWINST=Ferrovox TDL_SYNTHPAGE=8 TDL_SCOPESTILL=1"},
        // each MIDI effect's editor above the instrument
        {"inst-mfx-arp", "TDL_SHOWINST=Ferrovox TDL_MIDIFX=1 TDL_ADDMIDIFX=Arpeggiator"},
        {"inst-mfx-chord", "TDL_SHOWINST=Ferrovox TDL_MIDIFX=1 TDL_ADDMIDIFX=Chord"},
        {"inst-mfx-length", "TDL_SHOWINST=Ferrovox TDL_MIDIFX=1 TDL_ADDMIDIFX=NoteLength"},
        {"inst-mfx-pitch", "TDL_SHOWINST=Ferrovox TDL_MIDIFX=1 TDL_ADDMIDIFX=Pitch"},
        {"inst-mfx-random", "TDL_SHOWINST=Ferrovox TDL_MIDIFX=1 TDL_ADDMIDIFX=Random"},
        {"inst-mfx-scale", "TDL_SHOWINST=Ferrovox TDL_MIDIFX=1 TDL_ADDMIDIFX=Scale"},
        {"inst-mfx-velocity", "TDL_SHOWINST=Ferrovox TDL_MIDIFX=1 TDL_ADDMIDIFX=Velocity"},
        // a chain of two, the first one open
        {"inst-mfx-chain", "TDL_SHOWINST=Ferrovox TDL_MIDIFX=1 TDL_ADDMIDIFX=Arpeggiator,Chord"},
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
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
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

// A mono 16-bit WAV of a decaying tone at `hz`.
void write_tone(const fs::path& p, double hz, double amp, double seconds) {
    const std::uint32_t rate = 44100, n = std::uint32_t(seconds * rate);
    std::string data;
    for (std::uint32_t i = 0; i < n; ++i) {
        const double t = double(i) / rate, e = std::exp(-4 * t) * std::min(1.0, t * 300);
        const auto v = std::int16_t(std::lround(32767 * amp * e * (std::sin(2 * M_PI * hz * t) + 0.3 * std::sin(4 * M_PI * hz * t)) / 1.3));
        data.push_back(char(v & 0xff));
        data.push_back(char((v >> 8) & 0xff));
    }
    auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const std::string head = "RIFF" + u32(36 + std::uint32_t(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
                             u32(rate * 2) + u16(2) + u16(16) + "data" + u32(std::uint32_t(data.size()));
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << head << data;
}

}  // namespace

// The four Brisk editors on a track of their own: at rest, with the BriskAir
// sound browser open, and while the track plays its chords, when the live
// screen (fretboard, keyboard, bore and meter) shows the sounding notes and
// everything else is as at rest.
TEST(Views, BriskEditors) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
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

// The Tutora editor: a generated piano of eleven key ranges, two layers and
// two round robins with a release zone, shown with its zone map and a zone
// picked (the editor scaled to fit the screen); the build view of a folder of named samples; the sampling
// view's setup and a session under way; the library page with the free
// instruments; and the zoomed-to-fit page in the dock of the smallest window.
TEST(Views, TutoraEditorPages) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    const fs::path home = views::dir();
    const fs::path piano = home / "Music" / "Tundrel Studio Pro" / "Tutora" / "Piano" / "Glass";
    std::string sfz = "<group> trigger=attack\n";
    for (int root = 36; root <= 96; root += 6)
        for (int layer = 0; layer < 2; ++layer)
            for (int rr = 1; rr <= 2; ++rr) {
                const std::string f = "n" + std::to_string(root) + "_v" + std::to_string(layer + 1) + "_rr" + std::to_string(rr) + ".wav";
                write_tone(piano / f, 440 * std::pow(2.0, (root - 69) / 12.0) * (1 + 0.002 * rr), layer ? 0.8 : 0.3, 0.4);
                sfz += "<region> sample=" + f + " lokey=" + std::to_string(root > 36 ? root - 3 : 21) + " hikey=" + std::to_string(root + 2) +
                       " pitch_keycenter=" + std::to_string(root) + (layer ? " lovel=64 hivel=127" : " lovel=1 hivel=63") +
                       " seq_length=2 seq_position=" + std::to_string(rr) + "\n";
            }
    write_tone(piano / "rel.wav", 2000, 0.1, 0.15);
    sfz += "<group> trigger=release\n<region> sample=rel.wav lokey=21 hikey=98\n";
    std::ofstream(piano / "Glass Piano.sfz") << sfz;
    const fs::path strings = home / "recordings" / "Strings";
    for (const auto& [name, hz] : {std::pair{"Str_C3_f.wav", 130.81}, {"Str_F#3_f.wav", 185.0}, {"Str_C4_p.wav", 261.63}})
        write_tone(strings / name, hz, 0.6, 0.4);
    const std::string base = "TDL_DEMO=1 TDL_THEME=slate TDL_VIEW=instrument TDL_ADD=tutora XDG_CONFIG_HOME=" + (home / ".config").string() + " ";
    const std::string program = "TDL_TPATH='" + (piano / "Glass Piano.sfz").string() + "' ";
    struct View {
        const char* name;
        std::string env;
    };
    const View views[] = {
        {"tutora-zone", program + "TDL_TZONE=9 TDL_INSTZOOM=0.84"},
        {"tutora-build", "TDL_TBUILD=" + strings.string()},
        {"tutora-sampling", "TDL_TSAMPLE=1"},
        {"tutora-recording", "TDL_TSAMPLE=1 TDL_TSESSION=3"},
        {"tutora-library", ""},
    };
    for (const View& v : views) {
        std::string error;
        const Image img = shot(v.name, base + v.env, "", &error);
        ASSERT_GT(img.width, 0) << v.name << ": " << error;
        compare_half_with_reference(img, v.name);
    }
    // in the dock of the smallest window, zoomed to fit: the whole page in view
    std::string error;
    const Image dock = shot("tutora-dock-min",
                            "TDL_DEMO=1 TDL_THEME=slate TDL_ADD=tutora TDL_SHOWINST=tutora TDL_ZOOM=0 TDL_WIDTH=1000 TDL_HEIGHT=620 XDG_CONFIG_HOME=" +
                                (home / ".config").string() + " " + program + "TDL_TZONE=9",
                            "", &error);
    ASSERT_GT(dock.width, 0) << error;
    EXPECT_EQ(dock.width, 1000);
    EXPECT_EQ(dock.height, 620);
    compare_half_with_reference(dock, "tutora-dock-min", {status_device(dock)});
}

// The Briskbeat editor while its sequencer plays with the song: pads light
// on their hits and the grid shows the step cursor. Both move with the
// playing time, so the pads and the grid are left out of the comparison.
TEST(Views, BriskbeatEditorPlaying) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    std::string error;
    const Image img = shot("inst-briskbeat-playing", "TDL_DEMO=1 TDL_THEME=slate TDL_VIEW=instrument TDL_ADD=briskbeat TDL_UIZOOM=0.7 TDL_PLAY=1",
                           "", &error);
    ASSERT_GT(img.width, 0) << error;
    compare_half_with_reference(img, "inst-briskbeat-playing", {{40, 100, 300, 295}, {40, 480, 950, 640}});
}
