// The convolution reverb in the application: its kernel is built on a
// worker, only when its kernel settings change, and a response file that
// cannot be read is reported in words.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/app.hpp"
#include "fx/space/space.hpp"
#include "null_app.hpp"
#include "wait_for.hpp"
#include "support/project_setup.hpp"

using nullapp::Scope;

namespace {

// The track's first insert must be a convolution reverb, as the pointer is dereferenced unchecked.
// The reference leads into the editable project, so callers commit after changing it.
space::Space& reverb_of(app::App& a, std::uint64_t track) {
    return *setup::project(a).track(track)->ch.inserts[0].fx.get<space::Space>();
}

}  // namespace

TEST(AppSpace, KernelsAreBuiltOnAWorkerAndOnlyForNewKernelSettings) {
    Scope s("space");
    app::App a(s.options());
    ASSERT_TRUE(a.audio);
    const auto t = setup::project(a).add_track();
    setup::project(a).track(t)->ch.inserts.push_back({setup::project(a).next_id++, true, insert::Fx{space::Space{}}, ""});
    // Keys are stored under the insert's id, which is read back here because it was drawn from the
    // project's counter.
    const auto slot = a.project.track(t)->ch.inserts.back().id;
    setup::commit(a);
    a.update({}, false);
    ASSERT_TRUE(a.fx_keys.count(slot));
    // A copy, so that it still holds the first key when the map entry changes later.
    const std::string key = a.fx_keys[slot];
    // The key spells out the kernel settings and ends with the sample rate. The mix is not among
    // them, which is why changing it below leaves the key alone.
    EXPECT_NE(key.find("Builtin(Hall)|1.0000|1.0000|false|1.000|0.000|48000"), std::string::npos) << key;
    // The frame does not wait for the kernel: its result arrives as a job.
    EXPECT_TRUE(wait_for(
        [&] {
            a.update({}, false);
            return a.impulses->has({"", static_cast<std::uint8_t>(space::Builtin::Hall)}, 48000);
        },
        std::chrono::seconds(20)));

    reverb_of(a, t).mix = 0.8f;
    setup::commit(a);
    a.update({}, false);
    EXPECT_EQ(a.fx_keys[slot], key) << "a processing field keeps the running reverb";
    reverb_of(a, t).decay = 1.5f;
    setup::commit(a);
    // The second argument says that a control is being held, which puts the rebuild off until a
    // frame passes false.
    a.update({}, true);
    EXPECT_EQ(a.fx_keys[slot], key) << "not rebuilt while the knob is held";
    a.update({}, false);
    EXPECT_NE(a.fx_keys[slot], key) << "rebuilt once it is let go";
    s.host->step(2);
}

TEST(AppSpace, AResponseFileThatCannotBeReadIsReportedInWords) {
    Scope s("space-file");
    app::App a(s.options());
    ASSERT_TRUE(a.audio);
    // A folder with an audio file's name exists on disk but cannot be read as a file, so it needs
    // wording of its own.
    std::filesystem::create_directories(s.dir / "folder.wav");
    {
        std::ofstream junk(s.dir / "junk.wav", std::ios::binary);
        junk << "this is not audio";
    }
    struct Case {
        std::filesystem::path file;
        const char* says;
    };
    const Case cases[] = {
        {s.dir / "missing.wav", "the file does not exist"},
        {s.dir / "folder.wav", "is a folder, not an audio file"},
        {s.dir / "junk.wav", "junk.wav: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case gets a new track and insert, so its file is requested afresh.
        const auto t = setup::project(a).add_track();
        space::Space sp;
        sp.ir = space::IrSource::file(c.file.string());
        setup::project(a).track(t)->ch.inserts.push_back({setup::project(a).next_id++, true, insert::Fx{sp}, ""});
        // The wait below ends at the first status that is not empty, so the text left by the
        // previous case has to go first.
        a.status.clear();
        setup::commit(a);
        EXPECT_TRUE(wait_for(
            [&] {
                a.update({}, false);
                return !a.status.empty();
            },
            std::chrono::seconds(20)));
        EXPECT_EQ(a.status.rfind("Could not load the IR: ", 0), 0u) << a.status;
        EXPECT_NE(a.status.find(c.says), std::string::npos) << a.status;
    }
    s.host->step(2);
}
