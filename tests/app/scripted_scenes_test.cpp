// The scripted start-up scenes on the demo song: the tempo scene's map,
// stretch and re-timing with their undo steps, and the slice self-test's lines,
// whose last state must be the one before the undone step.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/demo.hpp"
#include "app/scripted_scenes.hpp"
#include "null_app.hpp"
#include "support/project_setup.hpp"

namespace {

// The scope is declared before the application because its options build the application, and
// members are destroyed in reverse order.
struct Demo {
    nullapp::Scope scope{"scripted-scenes"};
    app::App a{scope.quiet()};
    Demo() {
        a.session.replace_project(demo::project(48000));
        a.selection_from_session();
    }
    // Tests compare this number before and after a scene, since loading the demo may already have
    // left entries in the list.
    std::size_t steps() const { return a.session.history.undo_list().size(); }
};

TEST(ScriptedScenes, TheTempoSceneSetsTwoPointsAndKeepsEveryClipOnItsBeat) {
    struct Case {
        const char* value;
        bool stretched;
        std::uint8_t shape;
        float lane;
    };
    for (const Case& c : {Case{"", false, 0, 0.0f}, Case{"stretch", true, 0, 0.0f}, Case{"curve", false, 3, 130.0f}}) {
        SCOPED_TRACE(c.value);
        Demo d;
        // Starts from 0 so that the 130 expected for the curve case can only come from the scene
        // itself.
        d.a.settings.tempo_h = 0;
        const auto before_map = d.a.project.tempo_view();
        // The beat of each clip start is read under the old tempo map. The later loop walks tracks
        // and clips in the same order and relies on the scene neither adding, removing nor
        // reordering them.
        std::vector<double> beats;
        for (const auto& t : d.a.project.tracks)
            for (const auto& cl : t.clips) beats.push_back(before_map.beat_at(double(cl.start)));
        const std::size_t steps = d.steps();
        app::tempo_scene(d.a, c.value);
        EXPECT_TRUE(d.a.show_tempo_track);
        EXPECT_EQ(d.a.settings.tempo_h, c.lane);
        ASSERT_EQ(d.a.project.tempo_map.size(), 2u);
        EXPECT_EQ(d.a.project.tempo_map[0], (tempo::TempoPoint{16, 96, false, 0}));
        EXPECT_EQ(d.a.project.tempo_map[1], (tempo::TempoPoint{32, 132, true, c.shape}));
        EXPECT_EQ(d.steps(), steps + (c.stretched ? 2 : 1)) << "one undo step for the map, one for the stretch";
        const auto map = d.a.project.tempo_view();
        // Beat 40 lies past the second point at beat 32, so the tempo stays at that point's 132.
        EXPECT_NEAR(map.bpm_at_beat(40), 132.0, 1e-9);
        std::size_t i = 0;
        for (const auto& t : d.a.project.tracks)
            for (const auto& cl : t.clips) EXPECT_NEAR(map.beat_at(double(cl.start)), beats[i++], 1e-3) << cl.name;
        // Without this flag the stretch check would pass unnoticed on a first track that has no
        // audio clips.
        bool any_audio = false;
        for (const auto& cl : d.a.project.tracks.front().clips)
            if (!cl.is_midi()) {
                any_audio = true;
                EXPECT_EQ(cl.stretch.has_value(), c.stretched) << cl.name;
            }
        EXPECT_TRUE(any_audio);
    }
}

TEST(ScriptedScenes, TheSliceTestWritesEachStateAndUndoesStretchOff) {
    Demo d;
    std::ostringstream out;
    app::slice_test(d.a, out);
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 6u) << out.str();
    // The whole line has to match. The warp is either a dash or two tempos with two decimals each,
    // and the stretch is None or Some with a number.
    const std::regex form(R"(SLICETEST (sliced|stretched|tempo 150|stretch off|undo): start -?\d+ len \d+ )"
                          R"(warp (-|\d+\.\d\d->\d+\.\d\d) stretch (None|Some\(-?[0-9.e+-]+\)) sliced (true|false) \| .*)");
    // The fifth label is empty because that line reports a number of undo steps in another form;
    // the loop skips it and it is compared on its own.
    const std::vector<std::string> labels{"sliced", "stretched", "tempo 150", "stretch off", "", "undo"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 4) continue;
        EXPECT_TRUE(std::regex_match(lines[i], form)) << lines[i];
        EXPECT_EQ(lines[i].rfind("SLICETEST " + labels[i] + ": ", 0), 0u) << lines[i];
    }
    EXPECT_EQ(lines[4], "SLICETEST undo steps for stretch off: 1");
    EXPECT_EQ(lines[0].find(" warp -"), std::string::npos) << "the clip is warped: " << lines[0];
    EXPECT_NE(lines[3].find("stretch None"), std::string::npos) << lines[3];
    // Undoing stretch off gives back the clip as it was at 150 BPM.
    const auto state = [](const std::string& l) { return l.substr(l.find(": start"), l.find(" | ") - l.find(": start")); };
    // The compared part runs from the start position to the bar, leaving out the label and the
    // status text, which may differ between the two lines.
    EXPECT_EQ(state(lines[5]), state(lines[2]));
    // Proves that stretch off changed the clip; otherwise the comparison above would hold even if
    // undo did nothing.
    EXPECT_NE(state(lines[3]), state(lines[2]));
}

TEST(ScriptedScenes, TheSliceTestWithoutAnAudioClipWritesNothing) {
    nullapp::Scope scope{"scripted-scenes-empty"};
    app::App a{scope.quiet()};
    std::ostringstream out;
    app::slice_test(a, out);
    EXPECT_EQ(out.str(), "");
    // A track without clips must be passed over just like a project without an audio clip.
    setup::project(a).add_track();
    app::slice_test(a, out);
    EXPECT_EQ(out.str(), "");
}

TEST(ScriptedScenes, AStretchIsWrittenInDebugNotation) {
    nullapp::Scope scope{"scripted-scenes-line"};
    app::App a{scope.quiet()};
    a.status = "ok";
    model::Clip c;
    c.start = 480;
    c.len = 96000;
    // Whole numbers keep one decimal, so 1.0 is not shortened to 1, and 0.1 prints without
    // rounding digits.
    for (const auto& [stretch, text] : std::vector<std::pair<std::optional<double>, std::string>>{
             {std::nullopt, "None"}, {1.0, "Some(1.0)"}, {1.25, "Some(1.25)"}, {0.1, "Some(0.1)"}}) {
        c.stretch = stretch;
        EXPECT_EQ(app::slice_line(a, c, "sliced"), "SLICETEST sliced: start 480 len 96000 warp - stretch " + text + " sliced false | ok");
    }
    // The clip's own tempo comes before the arrow and the target after it, both with two decimals,
    // so 92.004 reads 92.00.
    c.warp.emplace();
    c.warp->bpm = 92.004;
    c.warp->tempo = 150;
    c.sliced = true;
    // The loop above left a stretch of 0.1 in the clip.
    c.stretch.reset();
    EXPECT_EQ(app::slice_line(a, c, "undo"), "SLICETEST undo: start 480 len 96000 warp 92.00->150.00 stretch None sliced true | ok");
}

}  // namespace
