/*
 * Plays small sine projects through hosts that need no sound card: a null host that is stepped by
 * hand or paces itself, and one whose streams refuse to play. Tests move the engine of a
 * rig::Studio into audio::start and then look at the captured samples, the status and error texts,
 * the device thread and the announced workgroup. The Studio keeps its own pointer to the shared
 * state, so a use count back at 1 shows that the engine is gone. The host has to be in place
 * before the start, and the Output has to be released before its thread and references are
 * checked.
 */
#include <gtest/gtest.h>

#include "audio_fixture.hpp"
#include "platform/threads/thread_policy.hpp"

using platform::audio::Device;
using platform::audio::NullHost;

namespace {

// A host that lists one device and hands out streams whose play() fails as
// told, for the failures a null device cannot act out.
struct RefusingHost : platform::audio::Host {
    // Copied into each stream as it is opened, so it has to be set before audio::start.
    platform::audio::PlayError failure;
    struct Refusing : platform::audio::Stream {
        platform::audio::PlayError failure;
        platform::audio::OutputFn keep;  // the callback dies with the stream
        platform::audio::PlayError play() override { return failure; }
        void pause() override {}
        bool running() const override { return false; }
        std::uint32_t frames() const override { return 256; }
    };
    const char* name() const override { return "Refusing"; }
    // Name and id have to match the record given to audio::start in PlayFailuresAreTold; otherwise
    // the start would end at the device list and never reach play().
    std::vector<Device> devices(std::string* error) override { return {Device{"Card", 48000, 2, 2, 5}}; }
    std::optional<std::uint32_t> default_output() override { return 5; }
    std::optional<std::uint32_t> default_input() override { return 5; }
    std::unique_ptr<platform::audio::Stream> open_output(const Device&, const platform::audio::StreamConfig&,
                                                         platform::audio::OutputFn fn, platform::audio::ErrorFn,
                                                         std::string*) override {
        auto s = std::make_unique<Refusing>();
        s->failure = failure;
        // Holding the callback ties whatever it owns to the life of the stream, which is what the
        // use count in PlayFailuresAreTold checks.
        s->keep = std::move(fn);
        return s;
    }
    std::unique_ptr<platform::audio::Stream> open_input(const Device&, const platform::audio::StreamConfig&,
                                                        platform::audio::InputFn, platform::audio::ErrorFn,
                                                        std::string*) override {
        auto s = std::make_unique<Refusing>();
        s->failure = failure;
        return s;
    }
};

}  // namespace

TEST(Output, PlaysTheProjectThroughTheNullDevice) {
    rig::NullScope scope;
    rig::Studio st(rig::sine_project(48000, 1000.0, 0.5f, 2.0));
    // A second pointer to the state, so the position and the use count can still be read once the
    // engine has moved away.
    auto shared = st.shared;
    auto r = audio::start(rig::info(NullHost::null_device()), std::move(*st.engine));
    ASSERT_TRUE(r) << r.error;
    // Moved out of the result so that `out` alone holds the stream; assigning an empty Output to
    // it later is then a full release.
    audio::Output out = std::move(*r.value);
    EXPECT_EQ(out.status(), "Null · 48000 Hz");
    EXPECT_TRUE(out.running());

    // 150 buffers of 256 frames: 0.8 s of the 1000 Hz sine.
    EXPECT_EQ(scope.host->step(150), 1u);
    EXPECT_EQ(rig::threads_named("audio-device"), 1);
    const auto sound = scope.host->take_output();
    // Samples are interleaved: 150 blocks of 256 frames with 2 channels each make 76800 floats.
    ASSERT_EQ(sound.size(), 150u * 256 * 2);
    const std::size_t frames = 150 * 256;
    for (std::size_t ch = 0; ch < 2; ++ch) {
        // A sine with peak 0.5 has an rms of 0.5 / sqrt(2), about 0.354. Measuring from frame 480
        // leaves out the first 10 ms.
        EXPECT_NEAR(rig::rms(sound, ch, 2, 480, frames), 0.5 / std::sqrt(2.0), 0.01) << "channel " << ch;
        // 1000 Hz: two sign changes per millisecond.
        EXPECT_NEAR(rig::crossings(sound, ch, 2, 480, frames), 2.0 * 1000.0 * double(frames - 480) / 48000.0, 4);
    }
    EXPECT_GE(shared->position.load(), std::int64_t(frames)) << "the transport moved on with the device";

    // Taken before the release and compared with less-than, because `shared` and the Studio still
    // hold references afterwards.
    const long users = shared.use_count();
    out = audio::Output{};  // release: the stream stops and the engine ends on the device thread
    EXPECT_LT(shared.use_count(), users);
    EXPECT_EQ(rig::threads_named("audio-device"), 0);
    EXPECT_EQ(scope.host->step(1), 0u) << "no stream left";
}

TEST(Output, TheRunningStreamIsTheHostsAudioWorkgroup) {
    // The emulators' threads take their real-time budget from the record:
    // the output announces its rate and block size while it runs.
    using platform::threads::current_workgroup;
    // Clears what an earlier test may have left, so the id seen below can only come from this
    // stream.
    platform::threads::set_workgroup({});
    rig::NullScope scope;
    rig::Studio st(rig::sine_project(48000, 1000.0, 0.5f, 1.0));
    auto r = audio::start(rig::info(NullHost::null_device()), std::move(*st.engine));
    ASSERT_TRUE(r) << r.error;
    audio::Output out = std::move(*r.value);
    // A copy, since its id is needed again after the stream has withdrawn the announcement.
    const auto wg = current_workgroup();
    EXPECT_NE(wg.id, 0u);
    EXPECT_EQ(wg.sample_rate, 48000);
    EXPECT_EQ(wg.block_size, 256);
    out = audio::Output{};
    EXPECT_EQ(current_workgroup().id, 0u) << "a stopped stream leaves no workgroup";

    // a device that runs other blocks than the 256 frames asked for: its
    // own block size is announced, and the blocks it runs are filled whole
    for (const std::uint32_t granted : {64u, 1024u, 441u}) {
        // Has to come before the start, because the block size is settled when the stream opens.
        scope.host->grant_frames(granted);
        rig::Studio other(rig::sine_project(48000, 1000.0, 0.5f, 1.0));
        auto started = audio::start(rig::info(NullHost::null_device()), std::move(*other.engine));
        ASSERT_TRUE(started) << started.error;
        // Ends with each pass, so its stream and workgroup are gone before the next size is tried
        // and before the checks by hand below.
        audio::Output o = std::move(*started.value);
        EXPECT_EQ(current_workgroup().block_size, int(granted));
        EXPECT_EQ(scope.host->step(12), 1u);
        const auto sound = scope.host->take_output();
        ASSERT_EQ(sound.size(), 12u * granted * 2);
        // The shortest run is 12 * 64 = 768 frames; past frame 480 that leaves 288, just 6 periods
        // of 48 frames.
        EXPECT_NEAR(rig::rms(sound, 0, 2, 480, 12 * granted), 0.5 / std::sqrt(2.0), 0.02) << granted << " frames";
    }
    scope.host->grant_frames(0);

    // a stream that stops withdraws only its own announcement
    platform::threads::set_workgroup({wg.id + 1, 44100, 128});
    // The id is not the current one, so this must change nothing; only the release with the
    // matching id below clears the record.
    platform::threads::release_workgroup(wg.id);
    EXPECT_EQ(current_workgroup().id, wg.id + 1);
    platform::threads::release_workgroup(wg.id + 1);
    EXPECT_EQ(current_workgroup().id, 0u);
}

TEST(Output, ConvertsWhenTheDeviceRunsAtAnotherRate) {
    struct Case {
        double device_rate;
        std::uint32_t project_rate;
        std::string status;
    };
    // The third rate is off by far less than a hertz and must count as equal: its status speaks of
    // no conversion.
    const Case cases[] = {
        {44100.0, 44100, "Card · 44100 Hz"},
        {44100.0, 48000, "Card · 44100 Hz (project 48000 Hz, converted)"},
        {48000.0000000001, 48000, "Card · 48000 Hz"},
        {96000.0, 48000, "Card · 96000 Hz (project 48000 Hz, converted)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        rig::NullScope scope;
        const Device card{"Card", c.device_rate, 2, 0, 3};
        // audio::start looks the device up in the host's list, so the card has to be listed first.
        scope.host->set_devices({card});
        rig::Studio st(rig::sine_project(c.project_rate, 500.0, 0.5f, 2.0));
        auto r = audio::start(rig::info(card), std::move(*st.engine));
        ASSERT_TRUE(r) << r.error;
        EXPECT_EQ(r.value->status(), c.status);
        scope.host->step(100);
        const auto sound = scope.host->take_output();
        const std::size_t frames = sound.size() / 2;
        ASSERT_EQ(frames, 100u * 256);
        // The sine keeps its pitch in device time: 500 Hz is 1000 sign changes per second.
        const std::size_t from = 1024;
        // At 96000 Hz the 24576 measured frames last 0.256 s, so 256 sign changes are due. Project
        // samples passed on unconverted would play at double pitch and give 512.
        EXPECT_NEAR(rig::crossings(sound, 0, 2, from, frames), 1000.0 * double(frames - from) / c.device_rate, 4);
        EXPECT_NEAR(rig::rms(sound, 0, 2, from, frames), 0.5 / std::sqrt(2.0), 0.01);
    }
}

TEST(Output, MonoAndMultichannelDevicesGetEveryOutputChannel) {
    for (std::uint32_t channels : {1u, 4u}) {
        SCOPED_TRACE(channels);
        rig::NullScope scope;
        const Device card{"Card", 48000, channels, 0, 3};
        scope.host->set_devices({card});
        rig::Studio st(rig::sine_project(48000, 1000.0, 0.5f, 1.0));
        auto r = audio::start(rig::info(card), std::move(*st.engine));
        ASSERT_TRUE(r) << r.error;
        scope.host->step(20);
        const auto sound = scope.host->take_output();
        // The device's channel count sets the interleaving: 5120 floats for mono, 20480 for four
        // channels.
        ASSERT_EQ(sound.size(), 20u * 256 * channels);
        EXPECT_NEAR(rig::rms(sound, 0, channels, 480, 20 * 256), 0.5 / std::sqrt(2.0), 0.01);
        // Channels past the stereo pair must be exactly silent from the first frame on. For mono
        // the loop does not run.
        for (std::size_t ch = 2; ch < channels; ++ch) EXPECT_EQ(rig::rms(sound, ch, channels, 0, 20 * 256), 0.0);
    }
}

TEST(Output, FailuresComeBackAsTextAndEndTheEngine) {
    struct Case {
        const char* what;
        // What the host offers at the moment of the start, while `record` is what the caller
        // remembers of the device. The first two cases fail because the two disagree, the others
        // because the device itself cannot be used.
        std::vector<Device> listed;
        audio::DevInfo record;
        std::string error;
    };
    const Device card{"Card", 48000, 2, 2, 3};
    // Device fields run name, rate, outputs, inputs, id. A missing id means unplugged; the same id
    // under another name means the list has changed. Only a device that passes both is checked for
    // channels and rate, where 5e9 is above the 32-bit limit of 4294967295.
    const std::vector<Case> cases = {
        {"unplugged", {}, rig::info(card), "Card is no longer connected"},
        {"id taken by another", {Device{"Other", 48000, 2, 2, 3}}, rig::info(card),
         "Card: the device list changed, try again"},
        {"no outputs", {Device{"Card", 48000, 0, 2, 3}}, audio::DevInfo{"Card", 48000, 0, 2, 3},
         "Could not open Card: a stream needs at least one output channel"},
        {"no rate", {Device{"Card", 0, 2, 2, 3}}, audio::DevInfo{"Card", 0, 2, 2, 3},
         "Could not open Card: the device reports no usable sample rate"},
        {"rate beyond the 32-bit field", {Device{"Card", 5e9, 2, 2, 3}}, audio::DevInfo{"Card", 5e9, 2, 2, 3},
         "Could not open Card: the device reports no usable sample rate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rig::NullScope scope;
        scope.host->set_devices(c.listed);
        rig::Studio st(rig::sine_project(48000, 1000.0, 0.5f, 0.1));
        auto r = audio::start(c.record, std::move(*st.engine));
        EXPECT_FALSE(r);
        EXPECT_EQ(r.error, c.error);
        // Only the Studio's own pointer is left: a failed start must still destroy the engine that
        // was moved into it.
        EXPECT_EQ(st.shared.use_count(), 1) << "the engine was destroyed";
        EXPECT_EQ(rig::threads_named("audio-device"), 0);
    }
}

TEST(Output, PlayFailuresAreTold) {
    struct Case {
        platform::audio::PlayError failure;
        std::string error;
    };
    // The flag picks the text: true gives the fixed sentence about a lost device and leaves out
    // the message, false puts the message after a general prefix.
    const Case cases[] = {
        {{"device busy", true}, "the device associated with the stream is no longer available"},
        {{"xrun storm", false}, "A backend-specific error has occurred: xrun storm"},
    };
    for (const auto& c : cases) {
        auto h = std::make_shared<RefusingHost>();
        h->failure = c.failure;
        audio::set_host(h);
        rig::Studio st(rig::sine_project(48000, 1000.0, 0.5f, 0.1));
        auto r = audio::start(audio::DevInfo{"Card", 48000, 2, 2, 5}, std::move(*st.engine));
        // Unset before the checks, so the refusing host does not stay in place for later tests,
        // whatever the outcome.
        audio::set_host(nullptr);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(st.shared.use_count(), 1) << "the engine was destroyed with the stream";
    }
}

TEST(Output, DeviceLossIsReportedAndReleaseStillEnds) {
    rig::NullScope scope;
    rig::Studio st(rig::sine_project(48000, 1000.0, 0.5f, 1.0));
    auto r = audio::start(rig::info(NullHost::null_device()), std::move(*st.engine));
    ASSERT_TRUE(r) << r.error;
    scope.host->step(4);
    // Capturing wraps the unplug alone, so the text can be compared whole. It also requires the
    // message to be written by the time unplug returns.
    testing::internal::CaptureStderr();
    scope.host->unplug(NullHost::NULL_ID);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "output: Null was disconnected\n");
    EXPECT_FALSE(r.value->running());
    EXPECT_TRUE(r.value->lost());
    EXPECT_EQ(r.value->status(), "Null stopped: the device is no longer available");
    // The Output still exists here, but its lost stream is no longer one that the host runs.
    EXPECT_EQ(scope.host->step(1), 0u);
    r.value.reset();  // the stop message still wakes the device thread
    EXPECT_EQ(rig::threads_named("audio-device"), 0);
    EXPECT_EQ(st.shared.use_count(), 1);
}

TEST(Output, RealTimeNullDeviceRunsTheEngineOnItsOwn) {
    rig::NullScope scope(NullHost::Mode::Paced);
    rig::Studio st(rig::sine_project(48000, 1000.0, 0.5f, 5.0));
    auto shared = st.shared;
    auto r = audio::start(rig::info(NullHost::null_device()), std::move(*st.engine));
    ASSERT_TRUE(r) << r.error;
    // A limit for the wait, so an engine that never moves fails the check below instead of hanging
    // the test. The 4800 frames waited for are just 0.1 s of sound.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (shared->position.load() < 4800 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(shared->position.load(), 4800);
    EXPECT_TRUE(r.value->running());
    r.value.reset();
    // Read after the release has returned, when nothing may move the position any more. A block of
    // 256 frames lasts about 5.3 ms, so the 30 ms below would let several more through if the
    // stream were still alive.
    const auto stopped_at = shared->position.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(shared->position.load(), stopped_at) << "nothing renders after release";
}
