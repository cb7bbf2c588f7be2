// Export runs: which parts are written where, under which names, from which
// song frames, and what the status line says.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>

#include "engine/offline.hpp"
#include "export/job.hpp"
#include "export_files.hpp"
#include "projects.hpp"

using namespace exporter;
namespace fs = std::filesystem;

namespace {


// Two tracks: a 500 Hz tone from frame 0 and a 1500 Hz one from frame 4800.
model::Project song(std::uint64_t& a, std::uint64_t& b) {
    // The 500 Hz clip fills frames 0 to 24000, the 1500 Hz one 4800 to 28800. The offset of 4800
    // is 50 whole periods of the lower tone, 96 frames each, so it does not shift the phase
    // between the two; the peak expected in the overs test depends on that.
    model::Project p = projects::tone(48000, 500.0, 0.5f, 24000, 0);
    a = p.tracks.front().id;
    b = p.add_track();
    projects::clip(p, b, projects::source(p, {sig::sine(1500, 48000, 24000, 0.25)}), 4800);
    p.track(a)->name = "Tone";
    // The slash shows whether a track name is made fit for a file name, as the song name is.
    p.track(b)->name = "High/Tone";
    return p;
}

Run run_for(const fs::path& dir, What what) {
    std::uint64_t a = 0, b = 0;
    // The braces matter: their elements are evaluated left to right, so song has filled in a and b
    // before the stem list reads them. The range of 30000 frames reaches past both clips.
    Run r{song(a, b), "My/Song: Take 2", {{a, "Tone"}, {b, "High/Tone"}}, {}, 0, 30000, false, nullptr};
    r.prefs.what = what;
    // Float files keep quiet leakage and overs measurable; tests about other depths set their own.
    r.prefs.bits = 32;
    r.prefs.folder = dir.string();
    return r;
}

}  // namespace

TEST(ExportNames, SafeKeepsLettersOfAnyScript) {
    // Each unfit character becomes one underscore, so the length stays: the slash and the colon
    // are replaced, the space after the colon remains.
    EXPECT_EQ(safe("My/Song: Take 2"), "My_Song_ Take 2");
    // A name of spaces counts as empty, while spaces inside a name are kept.
    EXPECT_EQ(safe("   "), "Untitled");
    EXPECT_EQ(safe(""), "Untitled");
    EXPECT_EQ(safe("Café"), "Café");
    EXPECT_EQ(safe("Мой трек (v2) & co, +1"), "Мой трек (v2) & co, +1");
    EXPECT_EQ(safe("a*b?\"c\""), "a_b__c_");
    // The byte 0xff cannot occur in UTF-8, so it is replaced, whereas the multi-byte letters above
    // pass unchanged.
    EXPECT_EQ(safe("bad\xff"), "bad_");
}

TEST(ExportRun, MixGoesIntoTheFolderStemsIntoTheirOwn) {
    const auto dir = xt::scratch("run");
    auto mix = run(run_for(dir, What::Mix));
    // The result holds either the list of files or an error text. The streamed std::get is
    // evaluated only when the assertion fails, which is when the text is there to read.
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(mix)) << std::get<std::string>(mix);
    EXPECT_EQ(std::get<0>(mix), std::vector<std::string>{(dir / "My_Song_ Take 2.wav").string()});
    EXPECT_EQ(status(mix), "Exported " + (dir / "My_Song_ Take 2.wav").string());

    auto both = run(run_for(dir, What::MixAndStems));
    const fs::path sub = dir / "My_Song_ Take 2 stems";
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(both)) << std::get<std::string>(both);
    // The order is part of the result: the mix first, then the stems in the order of the run's
    // list, numbered from 01.
    EXPECT_EQ(std::get<0>(both),
              (std::vector<std::string>{(sub / "My_Song_ Take 2.wav").string(),
                                        (sub / "My_Song_ Take 2 01 Tone.wav").string(),
                                        (sub / "My_Song_ Take 2 02 High_Tone.wav").string()}));
    // A single file is named in full; several are given as a count and their common folder.
    EXPECT_EQ(status(both), "Exported 3 files to " + sub.string());

    // The mix holds both tones; each stem only its own, from the song's frame 0.
    SF_INFO info;
    const auto m = xt::read_sf((sub / "My_Song_ Take 2.wav").string(), info);
    ASSERT_EQ(info.frames, 30000);
    const auto s1 = xt::read_sf((sub / "My_Song_ Take 2 01 Tone.wav").string(), info);
    const auto s2 = xt::read_sf((sub / "My_Song_ Take 2 02 High_Tone.wav").string(), info);
    // 30000 frames of two interleaved channels. The stem of the later clip is as long as the
    // other, so the stems line up when laid side by side.
    ASSERT_EQ(s1.size(), 60000u);
    ASSERT_EQ(s2.size(), 60000u);
    std::vector<float> l1(30000), l2(30000), lm(30000);
    for (std::size_t i = 0; i < 30000; ++i) {
        // Even samples are the left channel, which is enough to tell the tones apart.
        l1[i] = s1[2 * i];
        l2[i] = s2[2 * i];
        lm[i] = m[2 * i];
    }
    // The measurement begins at frame 6000, when both clips are sounding. The lower bounds lie
    // well under the source amplitudes of 0.5 and 0.25, leaving room for the gain of the mixing
    // path.
    EXPECT_GT(sig::amplitude_at(l1, 500, 48000, 6000, 20000), 0.1);
    EXPECT_LT(sig::amplitude_at(l1, 1500, 48000, 6000, 20000), 1e-3);
    EXPECT_GT(sig::amplitude_at(l2, 1500, 48000, 6000, 20000), 0.05);
    // Stops 100 frames short of the clip's start at 4800. A stem cut to its own clip would have
    // sound here.
    EXPECT_LT(sig::rms(l2, 0, 4700), 1e-6);  // nothing before its clip
    EXPECT_GT(sig::amplitude_at(lm, 500, 48000, 6000, 20000), 0.1);
    EXPECT_GT(sig::amplitude_at(lm, 1500, 48000, 6000, 20000), 0.05);

    auto stems = run(run_for(dir, What::Stems));
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(stems));
    EXPECT_EQ(std::get<0>(stems).size(), 2u);
}

TEST(ExportRun, StartsAtTheRequestedFrameAfterTheLatency) {
    const auto dir = xt::scratch("latency");
    auto r = run_for(dir, What::Mix);
    // Look-ahead on the master delays everything; the file still starts at frame `start`.
    r.project.master.comp.on = true;
    // 10 ms are 480 frames at 48000 Hz; without compensation the file would be late by that much.
    r.project.master.comp.lookahead_ms = 10.0f;
    // The song peaks near 0.54, under this threshold.
    r.project.master.comp.threshold_db = 0.0f;
    // Copied now because the run, project included, is moved away below.
    const auto comp = r.project.master.comp;
    r.start = 4000;
    r.end = 6000;
    auto out = run(std::move(r));
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(out)) << std::get<std::string>(out);
    SF_INFO info;
    const auto v = xt::read_sf(std::get<0>(out).front(), info);
    ASSERT_EQ(info.frames, 2000);
    // The reference: the whole song, through the same master, without an export range.
    std::uint64_t a = 0, b = 0;
    auto ref = song(a, b);
    ref.master.comp = comp;
    // Makes sure there is a delay to compensate; with none, the comparison would pass without
    // showing anything.
    ASSERT_GT(engine::offline_engine(ref).engine->plan().plan.master_latency, 0u);
    auto full = engine::render_song(std::move(ref));
    double diff = 0;
    // Frame i of the file must be frame 4000 + i of the whole song. The file is interleaved, the
    // reference holds one list per channel, and the left one is compared.
    for (std::size_t i = 0; i < 2000; ++i) diff = std::max(diff, double(std::abs(v[2 * i] - full.first[4000 + i])));
    EXPECT_LT(diff, 1e-6);
}

// A mix 6.7 dB over full scale: a 32-bit float export keeps its overs, a
// 24-bit one stops at full scale.
TEST(ExportRun, FloatFilesKeepOversFixedPointClamps) {
    const auto dir = xt::scratch("overs");
    struct Case {
        std::uint16_t bits;
        double peak;
    };
    // The master at x4: 2 sin(a) + sin(3a) together, whose crest is 2.1517.
    for (const Case c : {Case{32, 2.1517}, Case{24, 8388607.0 / 8388608.0}}) {
        auto r = run_for(dir, What::Mix);
        // 20 log10(4) is about 12.04 dB, a gain of 4: the amplitudes 0.5 and 0.25 become 2 and 1.
        r.project.master.volume_db = 20.0f * std::log10(4.0f);
        r.prefs.bits = c.bits;
        auto out = run(std::move(r));
        ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(out)) << std::get<std::string>(out);
        SF_INFO info;
        const auto v = xt::read_sf(std::get<0>(out).front(), info);
        ASSERT_EQ(info.frames, 30000);
        double peak = 0;
        for (float x : v) peak = std::max(peak, double(std::abs(x)));
        // The 24-bit peak is the largest positive code, 8388607, over 8388608. The tolerance
        // allows for the float peak falling between two samples.
        EXPECT_NEAR(peak, c.peak, 0.01) << c.bits << " bits";
    }
}

TEST(ExportRun, EmptyRangeIsAnErrorAndWritesNothing) {
    // An empty range, a reversed one, and one that lies wholly before the song.
    for (auto [start, end] : {std::pair<std::int64_t, std::int64_t>{1000, 1000}, {5000, 1000}, {-10, -5}}) {
        const auto dir = xt::scratch("empty");
        // The folder does not exist yet, so finding it afterwards would mean that the range was
        // checked too late.
        auto r = run_for(dir / "out", What::MixAndStems);
        r.start = start;
        r.end = end;
        const auto res = run(std::move(r));
        ASSERT_TRUE(std::holds_alternative<std::string>(res)) << start << ".." << end;
        // rfind with position 0 looks at the start alone, so this tests a prefix.
        EXPECT_EQ(status(res).rfind("Export failed: ", 0), 0u) << status(res);
        EXPECT_EQ(status(res).find("Exported"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

TEST(ExportRun, FailuresAreReportedAndKeepEarlierFiles) {
    const auto dir = xt::scratch("fail");
    // A plain file used as part of a path makes creating the folder fail whatever the user's
    // permissions.
    tf::write_text(dir / "file", "x");
    // The folder cannot be made: a file stands where it should go.
    auto r = run_for(dir / "file" / "sub", What::Mix);
    auto res = run(std::move(r));
    ASSERT_TRUE(std::holds_alternative<std::string>(res));
    EXPECT_EQ(std::get<1>(res).rfind((dir / "file" / "sub").string() + ": ", 0), 0u) << std::get<1>(res);

    // The second of three files cannot be written: a folder holds its name.
    auto both = run_for(dir, What::MixAndStems);
    const fs::path sub = dir / "My_Song_ Take 2 stems";
    // The mix is written before the stems, so the failure falls between a finished file and one
    // not yet begun. The first stays on disk and the third is not attempted.
    fs::create_directories(sub / "My_Song_ Take 2 01 Tone.wav");
    res = run(std::move(both));
    ASSERT_TRUE(std::holds_alternative<std::string>(res));
    EXPECT_EQ(status(res).rfind("Export failed: ", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(sub / "My_Song_ Take 2.wav"));
    EXPECT_FALSE(fs::exists(sub / "My_Song_ Take 2 02 High_Tone.wav"));

    // Stems with none chosen: the folder is made and nothing is written.
    auto none = run_for(dir / "none", What::Stems);
    none.stems.clear();
    res = run(std::move(none));
    // An empty stem list has a message of its own, apart from both success and failure.
    EXPECT_EQ(status(res), "Nothing exported");
    EXPECT_TRUE(fs::is_directory(dir / "none" / "My_Song_ Take 2 stems"));
}

TEST(ExportRun, DefaultFolderIsUnderHome) {
    const char* home = std::getenv("HOME");
    // Nothing is checked when HOME is unset.
    if (home) { EXPECT_EQ(default_folder(), (fs::path(home) / "Music" / "Tundrel Studio Pro" / "Exports").string()); }
}

TEST(ExportStart, RangeAndStemsFromTheDialog) {
    model::Project p = model::Project::empty(48000);
    const auto a = p.add_track(), b = p.add_track(), c = p.add_track();
    p.track(a)->name = "A";
    p.track(c)->name = "C";
    const auto src = projects::source(p, {std::vector<float>(1000, 0.1f)});
    // This clip ends at frame 480000 and the next at 300000, so the range must follow the furthest
    // end, not the clip added last. A tail of 2 s adds 96000 frames, giving 576000; a negative
    // tail adds nothing.
    projects::clip(p, a, src, 479000);
    projects::clip(p, b, src, 299000);
    EXPECT_EQ(range(p, false, 2.0f), (std::pair<std::int64_t, std::int64_t>{0, 576000}));
    EXPECT_EQ(range(p, false, -3.0f).second, 480000);
    p.loop_start = 96000;
    p.loop_end = 192000;
    // A loop is exported exactly as set, without the tail.
    EXPECT_EQ(range(p, true, 2.0f), (std::pair<std::int64_t, std::int64_t>{96000, 192000}));
    p.loop_end = 1000;  // moved before the start
    // A loop that ends before it starts is ignored, and the whole song with its tail is taken.
    EXPECT_EQ(range(p, true, 2.0f).second, 576000);
    // Stems come in track order, not in the order asked for, and the unknown id 999 is dropped.
    EXPECT_EQ(stem_list(p, {c, 999, a}), (std::vector<std::pair<std::uint64_t, std::string>>{{a, "A"}, {c, "C"}}));
    EXPECT_EQ(range(model::Project::empty(48000), false, 0.0f), (std::pair<std::int64_t, std::int64_t>{0, 0}));
}

TEST(ExportStart, LaunchRunsOnItsOwnThreadAndReportsOnce) {
    const auto dir = xt::scratch("launch");
    Opts o;
    o.name = "Launch";
    o.prefs.folder = dir.string();
    o.prefs.tail = 0.0f;
    o.soundcloud = true;
    const auto p = projects::tone(48000, 500.0, 0.5f, 4800, 0);
    std::mutex m;
    std::condition_variable cv;
    std::optional<std::pair<Result, bool>> got;
    // The callback runs on the export's thread and refers to locals of this test. Notifying under
    // the lock keeps the waiter from returning, and cv from being destroyed, before notify_all is
    // done.
    launch(prepare(p, o), [&](Result r, bool sc) {
        std::lock_guard<std::mutex> g(m);
        got.emplace(std::move(r), sc);
        cv.notify_all();
    });
    std::unique_lock<std::mutex> g(m);
    // The predicate covers a callback that ran before the wait began, and spurious wake-ups. The
    // time limit turns a missing report into a failure instead of a hang.
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(30), [&] { return got.has_value(); }));
    EXPECT_EQ(status(got->first), "Exported " + (dir / "Launch.wav").string());
    EXPECT_TRUE(got->second);
    // With nothing to export the dialog's range is empty, and that is an error.
    EXPECT_EQ(status(run(prepare(model::Project::empty(48000), o))).rfind("Export failed: ", 0), 0u);
}

// A stopped export writes nothing: no file, no temporary file, and no stems
// folder of its own left behind; a folder that was there before stays.
TEST(ExportRun, AStoppedExportLeavesNothingOfItself) {
    for (const What what : {What::Mix, What::Stems, What::MixAndStems}) {
        SCOPED_TRACE(int(what));
        const auto dir = xt::scratch("stopped");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the export starts.
        std::ofstream(dir / "kept.txt") << "mine";
        exporter::Run r = run_for(dir, what);
        r.progress = std::make_shared<Progress>();
        // Set before the run starts, so the outcome does not depend on timing.
        r.progress->cancel.store(true);
        const auto res = run(std::move(r));
        ASSERT_TRUE(std::holds_alternative<std::string>(res));
        // A stop travels in the error alternative, and status recognises this text and words it
        // differently from a failure.
        EXPECT_EQ(std::get<std::string>(res), CANCELLED);
        EXPECT_EQ(status(res), "Export stopped: nothing was written");
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(dir)) left.push_back(e.path().filename().string());
        // The recursive walk lists folders as well, so even an empty stems folder would appear
        // here.
        EXPECT_EQ(left, std::vector<std::string>{"kept.txt"});
    }
}

// A watched export counts its share done up to the whole, and leaves no
// temporary file beside the ones it names.
TEST(ExportRun, AWatchedExportReachesTheWholeAndNamesOnlyItsFiles) {
    const auto dir = xt::scratch("watched");
    exporter::Run r = run_for(dir, What::MixAndStems);
    auto progress = std::make_shared<Progress>();
    // A second owner is kept, since r is moved into run and the share done is read afterwards.
    r.progress = progress;
    const auto res = run(std::move(r));
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(res)) << std::get<std::string>(res);
    EXPECT_FLOAT_EQ(progress->done.load(), 1.0f);
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) {
            ++files;
            EXPECT_NE(e.path().extension(), ".part") << e.path();
        }
    // Equal counts rule out a file left on disk that the result does not name, whatever its
    // extension.
    EXPECT_EQ(files, std::get<0>(res).size());
}
