// Real MIDI input through a private JACK server: a port of our own plays
// notes into the studio's inputs, the router sends them to an armed
// Ferrovox track, and the engine makes them sound.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "app/app.hpp"
#include "app/midi_in.hpp"
#include "null_app.hpp"
#include "engine/engine.hpp"
#include "instruments/common/inst_state.hpp"
#include "jack_server.hpp"
#include "wait_for.hpp"
#include "model/model.hpp"
#include "support/project_setup.hpp"

using namespace std::chrono_literals;

// LeakSanitizer looks this function up by name, hence the C linkage, and ignores leaks whose stack
// passes through a library matching libjack.so. In a build without the sanitizer nothing calls it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjack.so\n"; }

namespace {

// Root mean square of the samples. Empty input gives 0 rather than a division by zero; {3, 4}
// gives the root of 25 / 2, about 3.54.
double rms(const std::vector<float>& v) {
    double s = 0;
    for (float x : v) s += double(x) * x;
    return v.empty() ? 0 : std::sqrt(s / double(v.size()));
}

}  // namespace

TEST(MidiJack, NotesFromAJackPortSoundOnAnArmedFerrovoxTrack) {
    const std::string jackd = find_jackd();
    if (jackd.empty()) GTEST_SKIP() << "jackd is not installed, so there is no JACK server to take MIDI from";
    // Declared ahead of the ports and clients that use it, so they are destroyed first.
    JackServer server;
    if (!server.start(jackd)) GTEST_SKIP() << "no JACK server could be started:\n" << server.failures;

    std::string error;
    auto loop = platform::midi::source("Tundrel Loopback", platform::midi::Api::Jack, &error);
    ASSERT_TRUE(loop) << error;

    // The project: one armed Ferrovox track listening to the loopback port.
    model::Project p = model::Project::empty(48000);
    const auto track = p.add_instrument_track(instrument::Instrument::of(synth::SynthParams{}));
    p.track(track)->arm = true;
    // The track is fed by port name, so this has to match the name given to the loopback source.
    p.track(track)->midi_in.port = "Tundrel Loopback";

    auto [tx, rx] = engine::channel<engine::Cmd>();
    auto [gout, gin] = engine::garbage_channel<engine::Garbage>();
    auto shared = engine::Shared::make();
    engine::Provider provider;
    engine::Engine eng(engine::Snapshot::make(p), std::move(rx), std::move(gout), shared, &provider);
    // The engine owns the receiving end, so the playing state is built here, at the project's
    // rate, and sent to it as a command.
    tx.send(engine::cmd::Inst{track, instrument::InstState::make(*p.track(track)->instrument, 48000)});

    auto midi = std::make_shared<app::MidiShared>();
    // A copy of the sender: notes from the MIDI inputs reach the engine through the same channel
    // as the command above.
    midi->cmd = tx;
    app::MidiInputs inputs(midi, platform::midi::Api::Jack);
    inputs.set_routes(live::routes(p, false));
    // A new JACK port may take a moment to show, so connecting is repeated until the list has it.
    ASSERT_TRUE(wait_for(
        [&] {
            inputs.connect({});
            return std::find(inputs.ports().begin(), inputs.ports().end(), "Tundrel Loopback") != inputs.ports().end();
        },
        5000ms))
        << "the loopback port is listed and connected";

    std::vector<float> block(512 * 2);
    eng.fill(block.data(), block.size(), 2);
    EXPECT_EQ(rms(block), 0.0) << "silent before the note";

    const std::uint8_t note_on[] = {0x90, 57, 110};
    ASSERT_TRUE(loop->send(note_on, 3));
    ASSERT_TRUE(wait_for([&] { return midi->activity.load() == 1; }, 3000ms, 1ms)) << "the note arrives";
    EXPECT_EQ(live::held_counts().size(), 1u);
    std::vector<float> sound;
    for (int i = 0; i < 20; ++i) {
        eng.fill(block.data(), block.size(), 2);
        sound.insert(sound.end(), block.begin(), block.end());
    }
    EXPECT_GT(rms(sound), 0.01) << "the note sounds";

    // Cleared before the release is sent; otherwise the mark left by the note-on would end the
    // next wait at once.
    midi->activity.store(0);
    const std::uint8_t note_off[] = {0x80, 57, 0};
    ASSERT_TRUE(loop->send(note_off, 3));
    ASSERT_TRUE(wait_for([&] { return midi->activity.load() == 1; }, 3000ms, 1ms));
    EXPECT_TRUE(live::held_counts().empty()) << "the release reached the track that took the note";
    std::vector<float> tail;
    for (int i = 0; i < 400; ++i) {  // four seconds of release
        eng.fill(block.data(), block.size(), 2);
        // Keeps the last 20 blocks, the same length as the sounding part, beginning 380 x 512 /
        // 48000 = 4.05 seconds after the release.
        if (i >= 380) tail.insert(tail.end(), block.begin(), block.end());
    }
    EXPECT_LT(rms(tail), 0.05 * rms(sound)) << "and it dies away";

    // A port that goes away leaves the list; the next connect drops it.
    auto lister = platform::midi::client("Tundrel Studio Pro", platform::midi::Api::Jack);
    // A client of its own reads the port list, so the vanishing port can be watched without
    // calling connect on the inputs under test.
    ASSERT_TRUE(lister);
    auto has_loop = [&] {
        for (const auto& port : lister->inputs())
            if (port.name == "Tundrel Loopback") return true;
        return false;
    };
    EXPECT_TRUE(has_loop());
    loop.reset();
    EXPECT_TRUE(wait_for([&] { return !has_loop(); }, 3000ms)) << "hot-plug: the port left the list";
    inputs.connect({});
    EXPECT_TRUE(inputs.ports().empty());
}

// Notes played through a JACK port while the studio records become a take:
// the application's own MIDI inputs, router and engine, on the null output.
TEST(MidiJack, ARecordingThroughTheLoopbackPortBecomesAMidiTake) {
    const std::string jackd = find_jackd();
    if (jackd.empty()) GTEST_SKIP() << "jackd is not installed, so there is no JACK server to take MIDI from";
    JackServer server;
    if (!server.start(jackd)) GTEST_SKIP() << "no JACK server could be started:\n" << server.failures;
    std::string error;
    auto loop = platform::midi::source("Tundrel Loopback", platform::midi::Api::Jack, &error);
    ASSERT_TRUE(loop) << error;

    nullapp::Scope s("midijack");
    app::App::Options o;
    o.midi = platform::midi::Api::Jack;
    o.connect_midi = false;
    app::App a(std::move(o));
    ASSERT_TRUE(a.audio);
    const auto track = setup::project(a).add_instrument_track(instrument::Instrument::of(synth::SynthParams{}));
    setup::project(a).track(track)->arm = true;
    setup::commit(a);
    a.update();
    ASSERT_TRUE(wait_for(
        [&] {
            a.connect_midi();
            const auto& p = a.midi_inputs.ports();
            return std::find(p.begin(), p.end(), "Tundrel Loopback") != p.end();
        },
        5000ms));

    a.toggle_record();
    // The null output moves on when the test steps it, 256 frames to a step, so note positions
    // come out exact instead of depending on the clock.
    s.host->step(8);
    auto play = [&](std::uint8_t status, std::uint8_t key, std::uint8_t vel) {
        a.midi->activity.store(0);
        const std::uint8_t m[] = {status, key, vel};
        ASSERT_TRUE(loop->send(m, 3));
        // Waits until the message is in before the caller steps on. Without this a note could land
        // in a later block and change the expected start and length.
        ASSERT_TRUE(wait_for([&] { return a.midi->activity.load() == 1; }, 3000ms, 1ms));
    };
    play(0x90, 57, 110);
    s.host->step(20);
    play(0x80, 57, 0);
    s.host->step(4);
    play(0x90, 59, 64);
    s.host->step(8);
    play(0x80, 59, 0);
    s.host->step(4);
    a.update();
    a.stop_record();
    EXPECT_EQ(a.status, "Recorded 1 take");
    const auto& clips = a.project.track(track)->clips;
    ASSERT_EQ(clips.size(), 1u);
    ASSERT_TRUE(clips[0].is_midi());
    const auto& n = *clips[0].notes;
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].pitch, 57);
    EXPECT_EQ(n[0].vel, 110);
    // Start and length follow from the steps: 8 before the first note, 20 while it is held, 4
    // between the notes. The second therefore starts at 8 + 20 + 4 = 32 steps, which is 8192
    // frames.
    EXPECT_EQ(n[0].start, 8 * 256);
    EXPECT_EQ(n[0].len, 20 * 256);
    EXPECT_EQ(n[1].pitch, 59);
    EXPECT_EQ(n[1].start, 32 * 256);
    EXPECT_EQ(n[1].len, 8 * 256);
    loop.reset();
}
