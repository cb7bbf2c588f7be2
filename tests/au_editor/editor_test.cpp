// Plug-in editors in windows of their own, on an X server of the test's
// own; what they show is read back as a picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "../au/au_support.hpp"
#include "platform/plugins/editor.hpp"
#include "platform/window/png.hpp"
#include "support/xvfb.hpp"
#include "support/env.hpp"

// The graphic equalizer's editor library keeps a few small allocations of
// its own past its end.
extern "C" const char* __lsan_default_suppressions() { return "leak:lsp-plugins-lv2ui\n"; }

namespace {

constexpr const char* GRAPHIC_EQ = "http://lsp-plug.in/plugins/lv2/graph_equalizer_x16_stereo";

// A bundle that gives the amplifier an editor written for GTK only, found
// beside the installed plug-ins.
std::string gtk_only_bundle() {
    const auto dir = std::filesystem::temp_directory_path() / ("tdl-lv2-" + std::to_string(::getpid()));
    const auto bundle = dir / "gtkui.lv2";
    std::filesystem::create_directories(bundle);
    std::ofstream(bundle / "manifest.ttl") << "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                                              "<" << hosted::AMP << "> ui:ui <urn:tundrel:test:gtkui> .\n"
                                              "<urn:tundrel:test:gtkui> a ui:GtkUI ; ui:binary <none.so> .\n";
    return dir.string();
}

// Frames of editor work, a little apart, as the frame loop would run them.
void frames(int n) {
    for (int i = 0; i < n; ++i) {
        au::editors_idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::size_t colours(const platform::plugins::Picture& pic) {
    std::set<std::uint32_t> seen;
    for (std::size_t i = 0; i + 3 < pic.rgba.size(); i += 4)
        seen.insert(pic.rgba[i] | (pic.rgba[i + 1] << 8) | (pic.rgba[i + 2] << 16));
    return seen.size();
}

TEST(Editor, OpensInItsWindowAndDrawsAndPlainPluginsHaveNone) {
    if (!testsupport::have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
    // The display and the extra bundle come before the plug-ins are listed.
    const testsupport::XServer& x = testsupport::shared_xserver();
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
    const char* path = std::getenv("LV2_PATH");
    const std::string extra = gtk_only_bundle();
    testenv::set("LV2_PATH",
             ((path ? std::string(path) : "~/.lv2:/usr/lib/x86_64-linux-gnu/lv2:/usr/local/lib/lv2:/usr/lib/lv2") + ":" +
              extra)
                 .c_str(),
             1);
    TDL_NEED_PLUGIN(GRAPHIC_EQ);
    std::string error;
    const au::AuParams rec = au::params_for(*found_plugin);
    auto unit = au::AuUnit::make(rec, 48000, error);
    ASSERT_TRUE(unit) << error;
    au::register_unit(rec.uid, unit);

    ASSERT_TRUE(au::open_window(rec.uid, "Graphic EQ"));
    platform::plugins::Editor* ed = au::shown_view(rec.uid);
    ASSERT_TRUE(ed);
    EXPECT_TRUE(ed->visible());
    frames(50);
    const auto [w, h] = ed->size();
    EXPECT_GT(w, 200);
    EXPECT_GT(h, 100);
    const auto pic = ed->capture();
    ASSERT_EQ(pic.width, w);
    ASSERT_EQ(pic.height, h);
    EXPECT_GT(colours(pic), 50u) << "the editor drew its controls";

    // A value changed in the plug-in (the 16 Hz band raised by 12 dB) shows
    // in its editor at the next frames.
    unit->set_param(24, 3.981f);
    frames(30);
    const auto raised = ed->capture();
    ASSERT_EQ(raised.rgba.size(), pic.rgba.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < pic.rgba.size(); i += 4)
        if (std::memcmp(&pic.rgba[i], &raised.rgba[i], 3) != 0) ++changed;
    EXPECT_GT(changed, 100u);
    const char* keep = std::getenv("TDL_EDITOR_PNG");
    const std::string png = keep ? keep : (std::filesystem::temp_directory_path() / ("tdl-editor-" + std::to_string(getpid()) + ".png")).string();
    EXPECT_EQ(platform::window::write_png(png, {raised.width, raised.height, raised.rgba}), "");
    if (!keep) std::filesystem::remove(png);

    // A second call brings the same window to the front.
    EXPECT_TRUE(au::open_window(rec.uid, "Graphic EQ"));
    EXPECT_EQ(au::shown_view(rec.uid), ed);
    au::hide(rec.uid);
    EXPECT_FALSE(ed->visible());
    au::hide(au::new_uid());  // nothing open: nothing happens

    // Plug-ins without an editor of their own, or with one for another
    // toolkit, have none: their parameters are the way to edit them.
    for (auto [uri, said] : {std::pair{hosted::DELAY, "has no editor of its own"},
                             std::pair{hosted::AMP, "has an editor made for a toolkit the studio cannot show"}}) {
        const auto f = hosted::find(uri);
        if (!f) continue;
        const au::AuParams other = au::params_for(*f);
        auto u = au::AuUnit::make(other, 48000, error);
        ASSERT_TRUE(u) << error;
        au::register_unit(other.uid, u);
        EXPECT_FALSE(au::open_window(other.uid, "Other")) << uri;
        EXPECT_FALSE(au::shown_view(other.uid)) << uri;
        std::string why;
        EXPECT_FALSE(u->open_editor("Other", why));
        EXPECT_EQ(why, f->name + " " + said);
    }
    std::filesystem::remove_all(extra);

    // The editor keeps its plug-in while it is open; a prune that no longer
    // knows the uid closes it and lets the plug-in go.
    std::weak_ptr<au::AuUnit> held = unit;
    unit.reset();
    EXPECT_FALSE(held.expired());
    au::prune({rec.uid}, {});  // known but hidden: closed too
    EXPECT_TRUE(held.expired());
    EXPECT_FALSE(au::shown_view(rec.uid));
}

}  // namespace
