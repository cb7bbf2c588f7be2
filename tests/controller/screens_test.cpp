// The controller's screens end to end: drawn from a project, published to
// the link, sent as screen rows to a simulated controller on an in-process
// port pair, decoded there back into pictures and compared with reference
// pictures (tests/data/wmc) that were looked at.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "fixture.hpp"
#include "platform/window/png.hpp"
#include "wmc/sim_controller.hpp"
#include "support/project_setup.hpp"

using namespace wmc;
namespace fs = std::filesystem;

namespace {

struct Screens : ctltest::Fixture {
    SimController controller;
    std::unique_ptr<SimPorts> ports;
    std::unique_ptr<Linker> linker;
    double t = 0;

    void SetUp() override {
        Fixture::SetUp();
        ports = std::make_unique<SimPorts>(controller);
        linker = std::make_unique<Linker>(*link, *ports, scope->dir / "owner.txt", "wickmere");
        auto& p = setup::project(a());
        p.name = "Night Drive";
        p.bpm = 128;
        p.metronome = true;
        p.loop_on = true;
        p.loop_start = 0;
        const double beat = 48000 * 60.0 / 128;
        p.loop_end = std::int64_t(16 * beat);
        const auto bass = add_track("Bass", 1);
        const auto keys = p.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
        p.track(keys)->name = "Keys";
        const auto bus = p.add_bus();
        p.bus(bus)->name = "Reverb";
        p.track(bass)->ch.sends[0].bus = bus;
        p.track(bass)->ch.sends[0].level_db = -12;
        p.track(bass)->ch.volume_db = -6;
        p.track(bass)->ch.pan = -0.25f;
        p.track(bass)->ch.mute = true;
        p.track(bass)->arm = true;
        p.track(bass)->ch.inserts.push_back(
            {p.next_id++, true, insert::Fx{glimmerloom::GlimmerloomParams::fresh()}, "Factory/Warm Crunch"});
        model::Clip clip;
        clip.id = p.next_id++;
        clip.start = 0;
        clip.len = std::int64_t(32 * beat);
        p.track(bass)->clips.push_back(clip);
        a().focus = model::NodeTrack{bass};
        a().selected_track = bass;
        a().shared->position.store(std::int64_t(9.5 * beat));  // bar 3, beat 2
        a().shared->playing.store(true);
    }
    // Runs frames and link passes until every changed row reached the controller.
    void show() {
        a().replan = true;
        frame();
        for (int k = 0; k < 100; ++k) {
            t += 0.01;
            linker->pass(t, 1.8e12 + t * 1000);
        }
    }
    // The sixteen screens as one picture: pairs side by side, the main screen last.
    platform::window::Image montage() const {
        const int scale = 3, gap = 4;
        platform::window::Image img;
        img.width = (256 + gap) * scale;
        img.height = (7 * (32 + gap) + 64) * scale;
        img.rgba.assign(std::size_t(img.width) * std::size_t(img.height) * 4, 40);
        const auto place = [&](std::size_t s, int x0, int y0) {
            const int h = s == 15 ? 64 : 32;
            for (int y = 0; y < h * scale; ++y)
                for (int x = 0; x < 128 * scale; ++x) {
                    const bool on = controller.pixel(s, x / scale, y / scale);
                    std::uint8_t* px = &img.rgba[(std::size_t(y0 * scale + y) * std::size_t(img.width) +
                                                  std::size_t(x0 * scale + x)) * 4];
                    px[0] = on ? 170 : 8;
                    px[1] = on ? 220 : 10;
                    px[2] = on ? 255 : 16;
                    px[3] = 255;
                }
        };
        for (std::size_t s = 0; s < 15; ++s) place(s, int(s % 2) * (128 + gap), int(s / 2) * (32 + gap));
        place(15, 128 + gap, 7 * (32 + gap));
        return img;
    }
    void compare(const std::string& name) {
        const auto img = montage();
        const fs::path ref = fs::path(TDL_TEST_DATA) / "wmc" / (name + ".png");
        // Named by process, so that copies of this program running at once
        // never write over each other's picture.
        const fs::path out =
            fs::temp_directory_path() / ("wmc-" + name + "-" + std::to_string(::getpid()) + ".png");
        ASSERT_EQ(platform::window::write_png(out.string(), img), "");
        std::string error;
        const auto want = platform::window::read_png(ref.string(), &error);
        ASSERT_GT(want.width, 0) << "no reference " << ref << " (" << error << "); this run's picture is " << out;
        ASSERT_EQ(want.width, img.width);
        ASSERT_EQ(want.height, img.height);
        std::size_t differ = 0;
        for (std::size_t i = 0; i < img.rgba.size(); i += 4) differ += want.rgba[i] != img.rgba[i];
        EXPECT_EQ(differ, 0u) << "the screens differ from " << ref << "; this run's picture is " << out;
        // A matching picture is not kept.
        if (differ == 0) fs::remove(out);
    }
};

}  // namespace

TEST_F(Screens, InsertsSectionWhilePlaying) {
    press(5);  // INSERTS
    advance(2);  // the section's overlay is gone
    show();
    EXPECT_TRUE(link->owned && link->connected);
    compare("inserts_playing");
}

TEST_F(Screens, MixerSectionWithTheMenuOpen) {
    press(2);  // MIX
    press(16);
    cc(25, 60);  // four rows down: "Show the panel"
    frame();
    advance(0.5);
    show();
    compare("mix_menu");
}

TEST_F(Screens, ChannelStripKnobsWithAnOverlay) {
    a().settings.controller_takeover = 2;
    press(3);   // CHANNEL
    press(18);  // the strip knobs on the SENDS layer
    cc(73, 100);  // knob 3 (Width) stands at 100, away from the value: the marker shows
    frame();
    advance(0.2);
    show();
    compare("channel_overlay");
}
