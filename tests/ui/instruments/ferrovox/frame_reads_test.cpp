// The frame never waits on the disk: the Ferrovox editor drawn while the
// patch library's read of the user folder is held on a latch (the frame
// returns with the built-in patches, asks for one read however many frames
// pass, and is woken once the read is in), and a patch saved or deleted
// listed or gone at once, before any read of the folder.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <latch>
#include <memory>

#include "../gui/harness.hpp"
#include "gate.hpp"
#include "instruments/common/presets.hpp"
#include "instruments/ferrovox/patches.hpp"
#include "instruments/ferrovox/preset_file.hpp"
#include "null_app.hpp"
#include "ui/instruments/panel.hpp"
#include "support/project_setup.hpp"

namespace frame_reads {

using tf::Gate;

// Gives the library its own reader back and forgets what the test's read.
struct Restore {
    ~Restore() {
        fvx_patches::read_with({});
        fvx_patches::refresh();
    }
};

// The library's list read from this test's own, empty folder: a run before
// in this process left the patches of its folder (gone now) listed until the
// next read, and this test holds that read.
void read_own_folder() {
    fvx_patches::refresh();
    ASSERT_EQ(fvx_patches::all().size(), fvx_patches::factory().size()) << "the test's folder starts empty";
}

bool listed(std::string_view key) {
    const auto list = fvx_patches::current();
    return std::any_of(list->begin(), list->end(), [&](const fvx_patches::Patch& p) { return p.key == key; });
}

struct Editor {
    nullapp::Scope s{"frame-reads"};
    app::App a{s.quiet()};
    harness::Harness h;
    std::uint64_t track = 0;
    bool shown = false;
    Editor() {
        h.in.screen = {1400, 560};
        track = setup::project(a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
        a.selected_track = track;
        setup::commit(a);
    }
    void frame() {
        h.frame([&](gui::Ui& ui) { shown = instrument_ui::instrument_panel(a, ui, track); });
    }
};

TEST(FrameReads, FerrovoxFrameDrawsWhileThePatchFolderIsRead) {
    Editor e;
    Restore restore;
    ASSERT_NO_FATAL_FAILURE(read_own_folder());
    ASSERT_EQ(presets::save(fvx_patches::kind, "Mine", synth::SynthParams{}), std::nullopt);
    fvx_patches::refresh();
    // shared with the reader: a read the worker begins after the test (the
    // list grows old on a slow machine) still finds its gate
    const auto held = std::make_shared<Gate>();
    Gate& gate = *held;
    fvx_patches::read_with([held] {
        held->wait_here();
        return fvx_patches::read_folder();
    });
    // the patch list keeps its copy of the wake after the test: what it
    // counts with lives as long as that copy
    auto wakes = std::make_shared<std::atomic<int>>(0);
    auto woken = std::make_shared<std::promise<void>>();
    e.a.wake_frame = [wakes, woken] {
        if (wakes->fetch_add(1) == 0) woken->set_value();
    };

    e.frame();  // returns although the read is held
    EXPECT_TRUE(e.shown);
    gate.entered.get_future().wait();  // the frame asked for the read
    for (int i = 0; i < 3; ++i) e.frame();
    EXPECT_FALSE(listed("Yours/Mine")) << "nothing is read on the frame's thread";
    EXPECT_TRUE(listed("Showcase/Acid Pattern")) << "the built-in patches are there from the start";
    EXPECT_EQ(gate.reads.load(), 1) << "frames during a read ask for no other";
    EXPECT_EQ(wakes->load(), 0);

    gate.open.count_down();
    woken->get_future().wait();  // the worker wakes the frame
    EXPECT_TRUE(listed("Yours/Mine"));
    e.frame();
    EXPECT_TRUE(e.shown);
    e.a.wake_frame = {};
}

TEST(FrameReads, SavedAndDeletedPatchesShowAtOnce) {
    Editor e;
    Restore restore;
    ASSERT_NO_FATAL_FAILURE(read_own_folder());
    const std::string mine = presets::path_for(fvx_patches::kind, "Mine");
    ASSERT_EQ(presets::save(fvx_patches::kind, "Mine", synth::SynthParams{}), std::nullopt);
    fvx_patches::refresh();
    ASSERT_EQ(fvx_patches::all().size(), fvx_patches::factory().size() + 1);
    // reads from now on are held: what shows comes from the actions alone
    // shared with the reader: a read the worker begins after the test (the
    // list grows old on a slow machine) still finds its gate
    const auto held = std::make_shared<Gate>();
    Gate& gate = *held;
    fvx_patches::read_with([held] {
        held->wait_here();
        return fvx_patches::read_folder();
    });
    synth::SynthParams fresh = synth::SynthParams::defaults();
    fresh.cutoff = 777.0f;
    ASSERT_EQ(presets::save(fvx_patches::kind, "Fresh", fresh), std::nullopt);
    fvx_patches::saved("Fresh", fresh);
    const auto found = fvx_patches::find("Yours/Fresh");
    ASSERT_TRUE(found.has_value()) << "a saved patch is listed before the folder is read";
    EXPECT_EQ(found->params->cutoff, 777.0f);
    EXPECT_EQ(found->file, presets::path_for(fvx_patches::kind, "Fresh"));
    fvx_patches::saved("Fresh", fresh);  // saved again: still one entry
    EXPECT_EQ(fvx_patches::current()->size(), fvx_patches::factory().size() + 2);

    fvx_patches::remove_user(mine);
    EXPECT_FALSE(listed("Yours/Mine")) << "a deleted patch leaves the list at once";
    e.frame();
    gate.open.count_down();
    fvx_patches::settle();  // what the studio waits for when it closes
    EXPECT_FALSE(std::filesystem::exists(mine)) << "deleted from the disk once settled";
    const auto after = fvx_patches::all();  // and a read of the folder, on the worker
    ASSERT_EQ(after.size(), fvx_patches::factory().size() + 1);
    EXPECT_EQ(after.back().key, "Yours/Fresh");
}

}  // namespace frame_reads
