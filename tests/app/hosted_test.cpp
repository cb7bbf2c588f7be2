// Hosted LV2 plug-ins in the running application: their states are built on
// "au-load" threads that have the plug-in loader make them while frames go
// on, and their states go into saved and autosaved projects.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "au/au.hpp"
#include "care/autosave.hpp"
#include "engine/stream.hpp"
#include "model/project_file.hpp"
#include "null_app.hpp"
#include "projects.hpp"
#include "wait_for.hpp"
#include "support/project_setup.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* AMP = "http://plugin.org.uk/swh-plugins/amp";  // port 0: gain in dB

std::optional<au::Found> installed(const std::string& uri) {
    static bool ready = [] {
        au::install();
        return true;
    }();
    (void)ready;
    for (const auto& f : au::installed(false))
        if (f.uri == uri) return f;
    return std::nullopt;
}

// Threads of this process by name.
std::size_t threads_named(const std::string& name) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/task")) {
        std::ifstream f(e.path() / "comm");
        std::string comm;
        std::getline(f, comm);
        if (comm == name) ++n;
    }
    return n;
}

// The level of what the output plays over the next buffers, after some
// buffers that let a state change settle.
double level(nullapp::Scope& s) {
    s.host->step(8);
    s.host->take_output();
    s.host->step(20);
    return nullapp::rms(s.host->take_output());
}

// The hosted record of the first track's first insert.
std::optional<au::AuParams> record_in(const model::Project& p) {
    return au::from_value(p.tracks.front().ch.inserts.front().fx.kept_data()->settings);
}

// Runs frames until the started jobs are all in.
bool settle(app::App& a) {
    return wait_for(
        [&] {
            a.update();
            return a.loading == 0;
        },
        10000ms, 2ms);
}

// Starts the song once the reader has made ready what its first blocks play
// of the files read in place, and steps the output until the play position
// has moved on from the start.
bool play(app::App& a, nullapp::Scope& s) {
    const auto ready = [&] {
        return engine::spans_ready(a.project, a.shared->position.load(), std::int64_t(engine::BLOCK));
    };
    if (!wait_for(ready, 10000ms, 1ms)) return false;
    const std::int64_t from = a.shared->position.load();
    a.toggle_play();
    return wait_for(
        [&] {
            s.host->step(1);
            return a.shared->position.load() != from;
        },
        10000ms, 1ms);
}

}  // namespace

// The insert's plug-in is made by the loader for an "au-load" thread that
// waits for it while frames go on, the status line saying what loads; the
// track plays dry until the state arrives, then through it.
// Saving and autosaving store the plug-in's state; a new application opening
// the file plays it as it was.
TEST(Hosted, InsertsLoadOffTheFrameAndTheirStatesAreSaved) {
    const auto amp = installed(AMP);
    if (!amp) GTEST_SKIP() << "the LV2 plug-in " << AMP << " is not installed";
    nullapp::Scope s("hosted");
    const std::string path = (s.dir / "song.tdl").string();
    const au::AuParams rec = au::params_for(*amp);
    double dry = 0;
    {
        app::App a(s.options());
        ASSERT_TRUE(a.audio);
        const std::uint64_t t = setup::project(a).add_track();
        // The tone is a file, so that the reopened project plays it too.
        std::vector<std::vector<float>> tone{sig::sine(1000, 48000, 48000 * 8, 0.25f)};
        const std::string wav = (s.dir / "tone.wav").string();
        ASSERT_EQ(app::write_wav(wav, tone, 1, 48000), "");
        const auto src = setup::project(a).add_source(wav, std::make_shared<const model::Audio>(model::Audio::make("tone", tone)));
        projects::clip(setup::project(a), t, src, 0);
        insert::Insert ins;
        ins.id = setup::project(a).take_id();
        ins.fx = *insert::Fx::kept("AudioUnit", au::to_value(rec));
        setup::project(a).tracks.front().ch.inserts.push_back(ins);
        // The loader is held, as a slow plug-in would hold it.
        au::hold_loading(true);
        setup::commit(a);
        a.update();
        EXPECT_EQ(a.fx_keys.at(ins.id).rfind("AU|", 0), 0u) << a.fx_keys.at(ins.id);
        EXPECT_TRUE(au::loading(rec.uid));
        EXPECT_EQ(a.loading, 1u);
        // The thread asks the loader for the instance and waits; frames go on.
        ASSERT_TRUE(wait_for([] { return au::loads_waiting() == 1; }, 5000ms, 1ms));
        EXPECT_EQ(threads_named("au-load"), 1u);
        EXPECT_FALSE(au::live(rec.uid));

        a.toggle_play();
        dry = level(s);
        ASSERT_GT(dry, 0.05) << "the insert passes the sound while its plug-in starts";
        // The status line says what loads while it loads, and nothing once done.
        a.update();
        EXPECT_EQ(a.status, "Loading " + rec.name + "…");
        au::hold_loading(false);
        ASSERT_TRUE(settle(a));
        EXPECT_FALSE(au::loading(rec.uid));
        ASSERT_TRUE(wait_for([] { return au::loads_waiting() == 0; }, 5000ms, 1ms));
        a.update();
        EXPECT_EQ(a.status.find("Loading "), std::string::npos) << a.status;
        auto unit = au::live(rec.uid);
        ASSERT_TRUE(unit);
        unit->set_param(0, -12.0f);
        EXPECT_NEAR(20 * std::log10(level(s) / dry), -12.0, 0.3);

        // Save: the file holds the state the plug-in has now.
        a.project_path = path;
        ASSERT_TRUE(a.edit(app::Edit::Save));
        EXPECT_EQ(a.status, "Saved " + path);
        const auto saved = project_file::load(path);
        ASSERT_TRUE(saved.project) << saved.error;
        ASSERT_TRUE(record_in(*saved.project));
        const std::optional<std::string> state = record_in(*saved.project)->state;
        ASSERT_TRUE(state);
        EXPECT_EQ(record_in(a.project)->state, state);

        // Autosave: the copy holds the newer setting; the file keeps its own.
        unit->set_param(0, -6.0f);
        setup::project(a).name = "Changed";
        setup::commit(a);
        autosave::write(a.autosave_state, {a.project, a.project_path, a.revision}, true);
        const auto copy = project_file::load(autosave::files(static_cast<std::uint32_t>(::getpid())).first);
        ASSERT_TRUE(copy.project) << copy.error;
        ASSERT_TRUE(record_in(*copy.project) && record_in(*copy.project)->state);
        EXPECT_NE(record_in(*copy.project)->state, state);
        std::string error;
        auto from_copy = au::AuUnit::make(*record_in(*copy.project), 48000, error);
        ASSERT_TRUE(from_copy) << error;
        EXPECT_EQ(from_copy->param(0), -6.0f);
        a.stop();
    }
    au::reap(true);
    EXPECT_FALSE(au::live(rec.uid)) << "the first application's instance is gone";

    // Reopened in a new application: the plug-in starts with the saved state.
    app::App b(s.options());
    ASSERT_TRUE(b.audio);
    b.load(path);
    ASSERT_TRUE(settle(b));
    ASSERT_EQ(b.project_path, path);
    auto unit = au::live(rec.uid);
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->param(0), -12.0f);
    ASSERT_TRUE(play(b, s));
    EXPECT_NEAR(20 * std::log10(level(s) / dry), -12.0, 0.3);
}
