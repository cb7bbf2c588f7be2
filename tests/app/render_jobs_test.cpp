// Export, bounce and freeze through the application: started on workers,
// applied by the frame, reported in the status line; damaged imports add nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "null_app.hpp"
#include "projects.hpp"
#include "wait_for.hpp"
#include "support/env.hpp"
#include "support/project_setup.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

bool settle_jobs(app::App& a) {
    return wait_for(
        [&] {
            a.update();
            return a.loading == 0;
        },
        20000ms, 2ms);
}

}  // namespace

TEST(RenderJobs, ExportBounceAndFreezeComeBackThroughTheFrame) {
    nullapp::Scope s("render-jobs");
    app::App a(s.options());
    setup::project(a) = projects::tone(48000, 500.0, 0.5f, 9600, 0);
    const auto id = a.project.tracks.front().id;
    setup::commit(a);

    exporter::Opts o;
    o.name = "Song";
    o.prefs.folder = (s.dir / "out").string();
    o.prefs.tail = 0.0f;
    EXPECT_FALSE(a.settings.export_prefs) << "nothing is remembered before the first export";
    a.start_export(o);
    EXPECT_EQ(a.status, "Exporting…");
    EXPECT_EQ(a.settings.export_prefs, o.prefs) << "the start of an export remembers its choices";
    ASSERT_TRUE(settle_jobs(a));
    EXPECT_EQ(a.status, "Exported " + (s.dir / "out" / "Song.wav").string());

    bounce::Request r;
    r.tracks = {id};
    r.tail_s = 0.0f;
    a.start_bounce(r);
    ASSERT_TRUE(settle_jobs(a));
    EXPECT_EQ(a.status, "Bounced 1 track");
    ASSERT_EQ(a.project.tracks.size(), 2u);
    EXPECT_EQ(a.selected_track, a.project.tracks[1].id);
    EXPECT_TRUE(a.project.tracks[0].ch.mute);

    a.start_freeze({a.project.tracks[1].id});
    ASSERT_TRUE(settle_jobs(a));
    EXPECT_EQ(a.status, "Froze 1 track");
    EXPECT_TRUE(a.project.tracks[1].freeze);
    a.unfreeze({a.project.tracks[1].id});
    EXPECT_EQ(a.status, "Unfroze 1 track");

    // The range is empty: the export reports an error, never "Exported".
    setup::project(a) = model::Project::empty(48000);
    a.start_export(o);
    ASSERT_TRUE(settle_jobs(a));
    EXPECT_EQ(a.status.rfind("Export failed: ", 0), 0u) << a.status;
}

TEST(RenderJobs, ACutShortImportAddsNothing) {
    nullapp::Scope s("cut-import");
    app::App a(s.options());
    const auto path = (s.dir / "cut.wav").string();
    {
        // A WAV header that promises a second of audio, followed by a few bytes.
        std::ofstream f(path, std::ios::binary);
        const unsigned char head[] = {'R', 'I', 'F', 'F', 0x24, 0x77, 0x01, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                      16, 0, 0, 0, 1, 0, 1, 0, 0x80, 0xBB, 0, 0, 0, 0x77, 0x01, 0, 2, 0, 16, 0,
                                      'd', 'a', 't', 'a', 0, 0x77, 0x01, 0};
        f.write(reinterpret_cast<const char*>(head), sizeof head);
        f << std::string(400, '\x10');
    }
    const auto tracks = a.project.tracks.size(), sources = a.project.sources.size();
    a.import_files({path}, 0, 0);
    ASSERT_TRUE(settle_jobs(a));
    EXPECT_EQ(a.status.rfind(path + ": ", 0), 0u) << a.status;
    EXPECT_EQ(a.project.tracks.size(), tracks);
    EXPECT_EQ(a.project.sources.size(), sources);
}

// An export for SoundCloud hands the desktop opener the first file's folder
// and then the upload page; a plain export hands it nothing.
TEST(RenderJobs, ASoundCloudExportShowsTheFileAndOpensTheUploadPage) {
    nullapp::Scope s("soundcloud");
    const fs::path bin = s.dir / "bin", log = s.dir / "opened.txt";
    fs::create_directories(bin);
    {
        std::ofstream f(bin / "xdg-open");
        f << "#!/bin/sh\necho \"$1\" >> '" << log.string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    testenv::set("PATH", (bin.string() + ":" + saved).c_str(), 1);
    auto read_log = [&] {
        std::ifstream f(log);
        std::vector<std::string> lines;
        for (std::string l; std::getline(f, l);) lines.push_back(l);
        return lines;
    };

    app::App a(s.options());
    setup::project(a) = projects::tone(48000, 500.0, 0.5f, 9600, 0);
    setup::commit(a);
    exporter::Opts o;
    o.name = "Plain";
    o.prefs.folder = (s.dir / "plain").string();
    o.prefs.tail = 0.0f;
    a.start_export(o);
    ASSERT_TRUE(settle_jobs(a));
    EXPECT_EQ(a.status, "Exported " + (s.dir / "plain" / "Plain.wav").string());

    o.name = "Cloud";
    o.prefs.folder = (s.dir / "cloud").string();
    o.soundcloud = true;
    a.start_export(o);
    ASSERT_TRUE(settle_jobs(a));
    EXPECT_EQ(a.status, "Exported " + (s.dir / "cloud" / "Cloud.wav").string());
    EXPECT_TRUE(wait_for([&] { return read_log().size() >= 2; }, 20000ms, 2ms));
    testenv::set("PATH", saved.c_str(), 1);
    // The two openers run side by side, so their lines may come in either order.
    auto lines = read_log();
    std::sort(lines.begin(), lines.end());
    // xdg-open cannot pick out a file; the file manager shows its folder
    const std::vector<std::string> want{(s.dir / "cloud").string(), "https://soundcloud.com/upload"};
    EXPECT_EQ(lines, want) << "the plain export opened nothing, the SoundCloud one these two";
}
