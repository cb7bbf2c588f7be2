// The demo scene's switches for the plug-in window mode, the zooms, the
// browser's preview name, Preferences, duplicating the range and the
// Padmora kit: each read from the environment by the scene, values that do
// not parse changing nothing.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/demo.hpp"
#include "instruments/padmora/kits.hpp"
#include "instruments/padmora/params.hpp"
#include "signal.hpp"
#include "null_app.hpp"
#include "tone_files.hpp"
#include "support/env.hpp"

namespace {

// The switches set for one scene, unset again after it.
struct Env {
    // Holds copies of the names, so the destructor does not depend on the caller's list, which is
    // gone once the constructor call ends.
    std::vector<std::string> names;
    explicit Env(std::initializer_list<std::pair<const char*, const char*>> vars) {
        for (const auto& [k, v] : vars) {
            testenv::set(k, v, 1);
            names.emplace_back(k);
        }
    }
    // Removes each variable outright; a value it had before this object was made is not put back.
    ~Env() {
        for (const auto& n : names) testenv::unset(n.c_str());
    }
};

// A demo song in a quiet app, with the scene set up under the given switches. By the time the
// constructor returns the variables are unset again, so tests read only what the setup left in the
// app and one scene's switches cannot reach the next.
struct Scene {
    // Declared before the app because the app is built from its options; members are destroyed in
    // reverse, so the app also goes first.
    nullapp::Scope scope{"demo-switches"};
    app::App a{scope.quiet()};
    explicit Scene(std::initializer_list<std::pair<const char*, const char*>> vars) {
        a.session.replace_project(demo::project(48000));
        a.selection_from_session();
        // A known start other than Integrated, so a test can tell a switch that changed the mode
        // from one that left it alone.
        a.settings.plugin_windows = app::PluginWindows::Floating;
        // Must be alive during the setup call below, which reads the variables.
        Env env(vars);
        demo::setup_view(a);
    }
    std::size_t steps() const { return a.session.history.undo_list().size(); }
    // Both ends are included: clips(0, 1) adds up the first two tracks.
    std::size_t clips(std::size_t first, std::size_t last) const {
        std::size_t n = 0;
        for (std::size_t i = first; i <= last; ++i) n += a.project.tracks[i].clips.size();
        return n;
    }
};

TEST(DemoSwitches, DockZoomAndPreviewName) {
    {
        // An empty TDL_DOCK still docks the windows: being set is what counts. The one zoom value
        // reaches all three zoom settings.
        Scene s({{"TDL_DOCK", ""}, {"TDL_ZOOM", "1.5"}, {"TDL_PREVIEWNAME", "Kick 01.wav"}});
        EXPECT_EQ(s.a.settings.plugin_windows, app::PluginWindows::Integrated);
        EXPECT_EQ(s.a.settings.dock_zoom, 1.5f);
        EXPECT_EQ(s.a.settings.dock_fx_zoom, 1.5f);
        EXPECT_EQ(s.a.settings.window_zoom, 1.5f);
        EXPECT_EQ(s.a.preview_path, "Kick 01.wav");
    }
    {
        Scene s({{"TDL_ZOOM", "big"}});
        EXPECT_EQ(s.a.settings.plugin_windows, app::PluginWindows::Floating);
        EXPECT_FALSE(s.a.settings.dock_zoom);
        EXPECT_FALSE(s.a.settings.dock_fx_zoom);
        EXPECT_EQ(s.a.settings.window_zoom, 0.0f);
        EXPECT_FALSE(s.a.preview_path);
    }
}

TEST(DemoSwitches, PreferencesOpenOnTheNamedPage) {
    {
        Scene s({});
        EXPECT_FALSE(s.a.prefs_open);
    }
    // Only the exact lower-case names pick a page. Anything else, such as "Audio" or an empty
    // value, still opens Preferences, but on page 0.
    for (const auto& [value, page] : std::vector<std::pair<const char*, int>>{
             {"audio", 1}, {"midi", 2}, {"names", 3}, {"", 0}, {"general", 0}, {"Audio", 0}}) {
        SCOPED_TRACE(value);
        Scene s({{"TDL_PREFS", value}});
        EXPECT_TRUE(s.a.prefs_open);
        EXPECT_EQ(s.a.prefs_page, page);
        EXPECT_TRUE(s.a.refresh_midi_names) << "the port list is read again";
    }
}

TEST(DemoSwitches, TheRangeIsDuplicatedTheGivenNumberOfTimes) {
    std::size_t plain_steps = 0, plain_clips = 0;
    std::pair<std::int64_t, std::int64_t> plain_range;
    {
        // The baseline with the range alone. Its undo steps, clips and range are copied out
        // because the scene ends with this block.
        Scene s({{"TDL_RANGE", "0,1,1,3"}});
        plain_steps = s.steps();
        plain_clips = s.clips(0, 1);
        ASSERT_TRUE(s.a.time_range);
        plain_range = *s.a.time_range;
    }
    const std::int64_t len = plain_range.second - plain_range.first;
    ASSERT_GT(len, 0);
    struct Case {
        const char* value;
        std::int64_t times;
    };
    // "+1" counts as one copy, while zero, a negative number, a word and an empty value all make
    // none.
    for (const Case& c : {Case{"2", 2}, Case{"+1", 1}, Case{"0", 0}, Case{"-1", 0}, Case{"two", 0}, Case{"", 0}}) {
        SCOPED_TRACE(c.value);
        Scene s({{"TDL_RANGE", "0,1,1,3"}, {"TDL_DUP", c.value}});
        // Each copy is its own undo step, so "2" leaves two more than the baseline.
        EXPECT_EQ(s.steps(), plain_steps + std::size_t(c.times));
        if (c.times) EXPECT_GT(s.clips(0, 1), plain_clips);
        else EXPECT_EQ(s.clips(0, 1), plain_clips);
        // each copy lands after the last: the range has moved on by its length each time
        ASSERT_TRUE(s.a.time_range);
        EXPECT_EQ(s.a.time_range->first, plain_range.first + c.times * len);
        EXPECT_EQ(s.a.time_range->second, plain_range.second + c.times * len);
    }
}

// Null when the track has no instrument, so callers assert before reading the kit; a track index
// past the end throws.
const sampler::KitParams* kit_of(const app::App& a, std::size_t track) {
    const auto& t = a.project.tracks.at(track);
    return t.instrument ? t.instrument->held<sampler::KitParams>() : nullptr;
}

TEST(DemoSwitches, TheKitsViewOfTheSixthTrack) {
    struct Case {
        const char* value;
        std::uint8_t view;
        std::uint8_t base;
    };
    std::uint8_t view = 0, base = 0;
    {
        Scene s({});
        const auto* k = kit_of(s.a, 5);
        ASSERT_TRUE(k) << "track 6 of the demo song plays a Padmora";
        view = k->view;
        base = k->base_note;
    }
    // "64" moves the base note to 24 as well, while "+32" leaves it at its default. 300 does not
    // fit the 8-bit view and -16 is below its range, so both keep the untouched values, as does a
    // word.
    for (const Case& c : {Case{"64", 64, 24}, Case{"+32", 32, base}, Case{"300", view, base}, Case{"-16", view, base},
                          Case{"many", view, base}}) {
        SCOPED_TRACE(c.value);
        Scene s({{"TDL_KITVIEW", c.value}});
        const auto* k = kit_of(s.a, 5);
        ASSERT_TRUE(k);
        EXPECT_EQ(k->view, c.view);
        EXPECT_EQ(k->base_note, c.base);
    }
}

// A kit of the user's library named in any letter case refills the last
// Padmora track and opens its editor; a name no kit has changes nothing.
TEST(DemoSwitches, TheKitSwitchRefillsTheLastPadmora) {
    nullapp::Scope scope("demo-switches-kit");
    const auto wav = scope.dir / "snare.wav";
    tone_files::write_frames(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, sig::sine(200, 48000, 4800, 0.5));
    sampler::Pad pad;
    pad.name = "Snare";
    // The result is a variant, and holding a path is what tells that the kit was saved. This has
    // to come before the scenes that look the kit up by name.
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(kit_presets::save_user_kit("Scene Kit", {{38, wav, pad}})));
    kit_presets::refresh();
    // Each name gets a new app and project, so the second pass does not start from the kit the
    // first one loaded.
    for (const char* name : {"scene KIT", "No Such Kit"}) {
        SCOPED_TRACE(name);
        app::App a{scope.quiet()};
        a.session.replace_project(demo::project(48000));
        a.selection_from_session();
        {
            Env env({{"TDL_KIT", name}});
            demo::setup_view(a);
        }
        const auto* k = kit_of(a, 5);
        ASSERT_TRUE(k);
        // The view makes this compare the text; two bare char pointers would compare addresses.
        if (std::string_view(name) == "scene KIT") {
            EXPECT_EQ(k->name, "Scene Kit");
            // The key is built from the name as saved, not from the spelling in the switch.
            EXPECT_EQ(k->kit, patchlib::kit_key(kit_presets::library()[0].category, "Scene Kit"));
            EXPECT_EQ(a.status, "Loading kit Scene Kit\u2026");
            EXPECT_EQ(a.selected_track, a.project.tracks[5].id);
        } else {
            EXPECT_NE(k->name, "Scene Kit");
            EXPECT_EQ(a.status, "Demo project (generated audio)");
        }
        // the pad's sample is decoded on a worker: its job is taken before the end
        for (int i = 0; i < 5000 && a.loading > 0; ++i) {
            // Bounded at 5000 rounds of at least 1 ms, so a job that never finishes fails the
            // check below after some five seconds instead of hanging the run.
            a.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(a.loading, 0u);
    }
    kit_presets::refresh();
}

}  // namespace
