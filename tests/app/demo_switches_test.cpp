// The demo scene's switches for the plug-in window mode, the zooms, the
// browser's preview name and duplicating the range: each read from the
// environment by the scene, values that do not parse changing nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/demo.hpp"
#include "null_app.hpp"

namespace {

// The switches set for one scene, unset again after it.
struct Env {
    std::vector<std::string> names;
    explicit Env(std::vector<std::pair<const char*, const char*>> vars) {
        for (const auto& [k, v] : vars) {
            ::setenv(k, v, 1);
            names.emplace_back(k);
        }
    }
    ~Env() {
        for (const auto& n : names) ::unsetenv(n.c_str());
    }
};

struct Scene {
    nullapp::Scope scope{"demo-switches"};
    app::App a{scope.quiet()};
    explicit Scene(std::initializer_list<std::pair<const char*, const char*>> vars) {
        a.session.replace_project(demo::project(48000));
        a.selection_from_session();
        a.settings.plugin_windows = app::PluginWindows::Floating;
        Env env(vars);
        demo::setup_view(a);
    }
    std::size_t steps() const { return a.session.history.undo_list().size(); }
    std::size_t clips(std::size_t first, std::size_t last) const {
        std::size_t n = 0;
        for (std::size_t i = first; i <= last; ++i) n += a.project.tracks[i].clips.size();
        return n;
    }
};

TEST(DemoSwitches, DockZoomAndPreviewName) {
    {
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

TEST(DemoSwitches, TheRangeIsDuplicatedTheGivenNumberOfTimes) {
    std::size_t plain_steps = 0, plain_clips = 0;
    std::pair<std::int64_t, std::int64_t> plain_range;
    {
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
    for (const Case& c : {Case{"2", 2}, Case{"+1", 1}, Case{"0", 0}, Case{"-1", 0}, Case{"two", 0}, Case{"", 0}}) {
        SCOPED_TRACE(c.value);
        Scene s({{"TDL_RANGE", "0,1,1,3"}, {"TDL_DUP", c.value}});
        EXPECT_EQ(s.steps(), plain_steps + std::size_t(c.times));
        if (c.times) EXPECT_GT(s.clips(0, 1), plain_clips);
        else EXPECT_EQ(s.clips(0, 1), plain_clips);
        // each copy lands after the last: the range has moved on by its length each time
        ASSERT_TRUE(s.a.time_range);
        EXPECT_EQ(s.a.time_range->first, plain_range.first + c.times * len);
        EXPECT_EQ(s.a.time_range->second, plain_range.second + c.times * len);
    }
}

}  // namespace
