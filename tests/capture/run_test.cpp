// Sampling runs against a simulated instrument: the null device's input is
// fed by a test synthesizer that answers the run's MIDI output, and the
// instrument built from the takes is loaded back and measured.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "audio/audio_fixture.hpp"
#include "audio/record.hpp"
#include "capture/run.hpp"
#include "capture_fixture.hpp"
#include "engine/shared.hpp"
#include "files.hpp"
#include "pitch_measure.hpp"
#include "soundfont/sfz.hpp"

namespace {

using namespace tutora_capture;
namespace fs = std::filesystem;
using platform::audio::NullHost;

constexpr std::uint32_t RATE = 16000;

double note_hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// A synthesizer that plays sines of the notes it is sent, as the audio
// input hears them; it notes where each note started and stopped.
struct Synth {
    struct Voice {
        double phase = 0.0;
        float amp = 0.0f;
        float gain = 0.0f;  // follows amp: 5 ms up, 5 ms down
        bool on = false;
        std::uint64_t started = 0, stopped = 0;
    };
    std::mutex lock;
    std::map<int, Voice> voices;
    std::vector<std::vector<std::uint8_t>> received;
    struct Played {
        int note;
        int velocity;
        std::uint64_t start, stop;
    };
    std::vector<Played> played;
    std::uint64_t frame = 0;

    void midi(const std::uint8_t* b, std::size_t n) {
        std::lock_guard g(lock);
        received.emplace_back(b, b + n);
        if (n == 3 && (b[0] & 0xF0) == 0x90 && b[2] > 0) {
            Voice& v = voices[b[1]];
            v = Voice{};
            v.amp = 0.6f * float(b[2]) / 127.0f;
            v.on = true;
            v.started = frame;
        } else if (n == 3 && (b[0] & 0xF0) == 0x80) {
            auto it = voices.find(b[1]);
            if (it != voices.end() && it->second.on) {
                it->second.on = false;
                it->second.stopped = frame;
                played.push_back({b[1], int(std::lround(it->second.amp / 0.6f * 127.0f)), it->second.started, frame});
            }
        } else if (n == 3 && (b[0] & 0xF0) == 0xB0 && b[1] == 123) {
            for (auto& [k, v] : voices) v.on = false;
        }
    }

    void render(float* out, std::size_t frames, std::size_t channels) {
        std::lock_guard g(lock);
        const float step = 1.0f / (0.005f * float(RATE));
        for (std::size_t i = 0; i < frames; ++i) {
            float s = 0.0f;
            for (auto& [k, v] : voices) {
                const float target = v.on ? v.amp : 0.0f;
                v.gain = v.gain < target ? std::min(target, v.gain + step * v.amp)
                                         : std::max(target, v.gain - step * v.amp);
                if (v.gain <= 0.0f) continue;
                s += v.gain * float(std::sin(v.phase));
                v.phase += 2.0 * rig::kPi * note_hz(k) / RATE;
            }
            for (std::size_t c = 0; c < channels; ++c) out[i * channels + c] = s;
            ++frame;
        }
    }
};

class FakeOut : public platform::midi::Output {
public:
    explicit FakeOut(Synth& s) : synth_(s) {}
    bool send(const std::uint8_t* b, std::size_t n) override {
        synth_.midi(b, n);
        return true;
    }

private:
    Synth& synth_;
};

using capture_test::TempDir;

// The audio input of the null device, fed by the synthesizer, stepped by
// the test no further ahead of the run than a few buffers.
struct Studio {
    rig::NullScope scope;
    Synth synth;
    std::shared_ptr<engine::Shared> shared = engine::Shared::make();
    std::shared_ptr<record::Recorder> recorder = std::make_shared<record::Recorder>();
    audio::Result<audio::Input> input;

    // The input at `rate`, playing the synthesizer, or `source` when one is given.
    explicit Studio(std::uint32_t rate = RATE, NullHost::Source source = {}) {
        const platform::audio::Device dev{"Null", double(rate), 0, 2, NullHost::NULL_ID};
        scope.host->set_devices({dev});
        if (!source)
            source = [this](float* b, std::size_t frames, std::size_t ch, std::uint64_t) {
                synth.render(b, frames, ch);
            };
        scope.host->set_source(std::move(source));
        input = audio::start_input(rig::info(dev), shared, recorder).wait();
    }

    MidiOpen opener() {
        return [this](const std::string& name) -> std::unique_ptr<platform::midi::Output> {
            if (name != "Test Synth") return nullptr;
            return std::make_unique<FakeOut>(synth);
        };
    }

    // Steps the input until `done` holds; false after a minute.
    template <class F>
    bool pump(const Live& live, F done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            const std::uint64_t written = shared->input_written.load();
            if (written < live.heard.load() + 4096)
                scope.host->step(1);
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
};

// Waits up to ten seconds for `done` to hold.
template <class F>
bool eventually(F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool ends(const Live& live) {
    return eventually([&] { return live.ended.load(); });
}

Settings pads() {
    Settings set = Settings::from_profile(8);
    set.name = "Test pads";
    set.midi_out = "Test Synth";
    set.lo = 48;
    set.hi = 72;
    set.step = 12;
    set.layers = 2;
    set.hold = 1.0f;
    set.max_secs = 4.0f;
    return set;
}

// The first and last sample above `t` in a channel.
std::pair<std::size_t, std::size_t> sounding(const std::vector<float>& x, float t) {
    std::size_t a = 0, b = x.size();
    while (a < x.size() && std::fabs(x[a]) <= t) ++a;
    while (b > a && std::fabs(x[b - 1]) <= t) --b;
    return {a, b};
}

std::vector<float> as_float(const std::vector<std::int16_t>& v) {
    std::vector<float> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = float(v[i]) / 32768.0f;
    return out;
}

TEST(CaptureRun, SamplesASynthesizerIntoAPlayableInstrument) {
    TempDir dir;
    Studio studio;
    ASSERT_TRUE(studio.input) << studio.input.error;
    ASSERT_EQ(studio.recorder->device_rate.load(), RATE);
    const fs::path folder = new_folder(dir.path, "Test pads");
    Session session = Session::make(pads(), plan(pads()), folder, float(studio.recorder->device_rate.load()));
    ASSERT_EQ(session.steps.size(), 6u);
    ASSERT_EQ(session.save(), "");

    auto live = run(7, std::move(session), studio.shared, studio.recorder, studio.opener());
    EXPECT_EQ(running(7), live);
    ASSERT_TRUE(studio.pump(*live, [&] {
        std::lock_guard g(live->session_lock);
        return live->session.phase.name == Phase::Done;
    }));
    stop(7);
    EXPECT_EQ(running(7), nullptr);
    ASSERT_TRUE(ends(*live));
    {
        std::lock_guard g(live->error_lock);
        EXPECT_FALSE(live->error) << *live->error;
    }
    const Session done = [&] {
        std::lock_guard g(live->session_lock);
        return live->session;
    }();

    // The notes went out at the layers' velocities, and the run ended with All Notes Off.
    {
        std::lock_guard g(studio.synth.lock);
        ASSERT_EQ(studio.synth.played.size(), 6u);
        const int notes[] = {48, 48, 60, 60, 72, 72}, velocities[] = {63, 127, 63, 127, 63, 127};
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(studio.synth.played[i].note, notes[i]);
            EXPECT_EQ(studio.synth.played[i].velocity, velocities[i]);
        }
        EXPECT_EQ(studio.synth.received.back(), (std::vector<std::uint8_t>{0xB0, 123, 0}));
    }

    // Each take holds what the synthesizer played, from its first sounding frame to its last.
    for (std::size_t i = 0; i < done.steps.size(); ++i) {
        const Step& st = done.steps[i];
        ASSERT_TRUE(st.file) << i;
        const std::string bytes = tf::read_file(folder / *st.file);
        ASSERT_GT(bytes.size(), 44u);
        EXPECT_EQ(std::uint8_t(bytes[34]), 24);
        EXPECT_EQ(std::uint8_t(bytes[22]), 2);
        const auto decoded = sfz::decode_file(folder / *st.file);
        ASSERT_TRUE(decoded.ok()) << decoded.error;
        const auto& played = studio.synth.played[i];
        const auto x = as_float(decoded->data.channels[0]);
        const auto [a, b] = sounding(x, 0.01f);
        const double expect = double(played.stop - played.start) + 0.005 * RATE;
        EXPECT_NEAR(double(b - a), expect, 0.006 * RATE) << i;
        EXPECT_NEAR(st.peak, 0.6f * float(played.velocity) / 127.0f, 0.01f) << i;
        EXPECT_TRUE(st.looped) << i;
        EXPECT_EQ(st.note_heard, "") << i;
    }

    // The session file reads back as the run left it.
    const auto back = Session::load(folder, float(RATE));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->steps, done.steps);
    EXPECT_EQ(back->set, done.set);
    EXPECT_EQ(back->current, back->steps.size());

    // The instrument maps each key to the take of the nearest sampled note.
    const Written w = write_sfz(*back);
    ASSERT_EQ(w.error, "");
    std::atomic<bool> cancel{false};
    auto program = sfz::load(w.path, [](std::uint64_t, std::uint64_t) {}, cancel);
    ASSERT_TRUE(program.ok()) << program.error;
    for (int key = 36; key <= 84; key += 3) {
        const int nearest = key <= 53 ? 48 : key <= 65 ? 60 : 72;
        int found = 0;
        for (const auto& r : program->regions) {
            if (key < r.lokey || key > r.hikey || r.hivel != 127) continue;
            ++found;
            EXPECT_EQ(r.root, nearest) << key;
            const auto& data = *program->samples[r.sample];
            const auto x = as_float(data.channels[0]);
            const double hz = pm::peak_hz(x, data.rate, 800, x.size() / 2, note_hz(nearest) * 0.9, note_hz(nearest) * 1.1);
            EXPECT_NEAR(pm::cents(hz, note_hz(nearest)), 0.0, 5.0) << key;
            EXPECT_EQ(r.loop_mode, 3) << key;  // sustain loop
        }
        EXPECT_EQ(found, 1) << key;
    }
}

TEST(CaptureRun, TheInputThreadIsNeverHeldUp) {
    TempDir dir;
    Studio studio;
    ASSERT_TRUE(studio.input);
    Settings set = pads();
    auto live = run(8, Session::make(set, plan(set), dir.path / "S Samples", float(RATE)), studio.shared,
                    studio.recorder, studio.opener());
    EXPECT_TRUE(eventually([] { return rig::threads_named("tutora-sample") >= 1; }));
    // While the view holds the session (as it does every frame to draw it),
    // the input keeps filling the ring.
    {
        std::lock_guard g(live->session_lock);
        const std::uint64_t before = studio.shared->input_written.load();
        for (int i = 0; i < 40; ++i) studio.scope.host->step(1);
        EXPECT_GE(studio.shared->input_written.load(), before + 40);
    }
    stop(8);
    ASSERT_TRUE(ends(*live));
}

TEST(CaptureRun, AfterALongHoldOnlyTheNewestInputIsRead) {
    TempDir dir;
    // The input counts its frames, so that what the run read can be told apart.
    Studio studio(96000, [](float* b, std::size_t frames, std::size_t ch, std::uint64_t first) {
        for (std::size_t i = 0; i < frames; ++i)
            for (std::size_t c = 0; c < ch; ++c) b[i * ch + c] = float(first + i) * 1e-6f;
    });
    ASSERT_TRUE(studio.input);
    Settings set = pads();
    set.midi_out.clear();
    auto live = run(12, Session::make(set, plan(set), dir.path / "S Samples", 96000.0f), studio.shared,
                    studio.recorder, studio.opener());
    // The run is reading.
    studio.scope.host->step(1);
    ASSERT_TRUE(eventually([&] { return live->heard.load() == studio.shared->input_written.load(); }));
    std::uint64_t written = 0;
    {
        // The view holds the session while the input runs on: the run waits,
        // the ring goes round (the floor takes 240000 frames at this rate).
        std::lock_guard g(live->session_lock);
        // One buffer that the run reads before it waits for the session ...
        studio.scope.host->step(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // ... then far more than the ring holds, while it waits.
        while (studio.shared->input_written.load() < 300000) studio.scope.host->step(1);
        written = studio.shared->input_written.load();
    }
    ASSERT_TRUE(eventually([&] { return live->heard.load() == written; }));
    {
        std::lock_guard g(live->session_lock);
        const auto& fed = live->session.take_l;  // the noise floor gathers what was read
        ASSERT_EQ(live->session.phase.name, Phase::Floor);
        ASSERT_GE(fed.size(), 61440u);
        // What was read before the hold, then a jump to the newest 61440 frames.
        const std::size_t before = fed.size() - 61440;
        for (std::size_t i = 0; i < before; ++i) ASSERT_NEAR(fed[i], fed[0] + float(i) * 1e-6f, 1e-7f) << i;
        EXPECT_NEAR(fed[before], float(written - 61440) * 1e-6f, 1e-7f);
        EXPECT_NEAR(fed.back(), float(written - 1) * 1e-6f, 1e-7f);
    }
    stop(12);
    ASSERT_TRUE(ends(*live));
}

TEST(CaptureRun, ATakeThatCannotBeWrittenIsKeptUntilItCan) {
    TempDir dir;
    Studio studio;
    ASSERT_TRUE(studio.input);
    Settings set = pads();
    set.lo = set.hi = 60;
    set.layers = 1;
    tf::write_text(dir.path / "blocked", "a file where the folder should be");
    const fs::path folder = dir.path / "blocked" / "Pads Samples";
    auto live = run(9, Session::make(set, plan(set), folder, float(RATE)), studio.shared, studio.recorder,
                    studio.opener());
    ASSERT_TRUE(studio.pump(*live, [&] { return live->unsaved.load() == 1; }));
    {
        std::lock_guard g(live->error_lock);
        ASSERT_TRUE(live->error);
        // (the first words stay while later attempts fail too)
        EXPECT_EQ(live->error->rfind("Could not save a take: Not a directory. ", 0), 0u) << *live->error;
        EXPECT_NE(live->error->find("kept and written as soon as the folder can be written."), std::string::npos);
    }
    {
        std::lock_guard g(live->session_lock);
        EXPECT_FALSE(live->session.steps[0].file);
    }
    // Room again: the kept take is written and stored.
    fs::remove(dir.path / "blocked");
    ASSERT_TRUE(studio.pump(*live, [&] { return live->unsaved.load() == 0; }));
    {
        std::lock_guard g(live->session_lock);
        ASSERT_EQ(live->session.steps[0].file, "060_sus0_C3_v1_rr1.wav");
        EXPECT_EQ(live->session.phase.name, Phase::Done);
    }
    {
        std::lock_guard g(live->error_lock);
        EXPECT_FALSE(live->error);
    }
    EXPECT_TRUE(fs::exists(folder / "060_sus0_C3_v1_rr1.wav"));
    EXPECT_TRUE(Session::load(folder, float(RATE)));
    stop(9);
    ASSERT_TRUE(ends(*live));

    // A run stopped while a take still cannot be written says that it is lost.
    tf::write_text(dir.path / "blocked too", "a file again");
    auto next = run(9, Session::make(set, plan(set), dir.path / "blocked too" / "X Samples", float(RATE)),
                    studio.shared, studio.recorder, studio.opener());
    ASSERT_TRUE(studio.pump(*next, [&] { return next->unsaved.load() == 1; }));
    stop(9);
    ASSERT_TRUE(ends(*next));
    std::lock_guard g(next->error_lock);
    EXPECT_EQ(next->error.value_or(""),
              "Could not save a take: the folder could not be written, and 1 take was lost when the run stopped.");
}

TEST(CaptureRun, RunsAreReplacedStoppedAndWarnOfWrongRatesAndMissingOutputs) {
    TempDir dir;
    Studio studio;
    ASSERT_TRUE(studio.input);
    stop(42);
    EXPECT_EQ(running(42), nullptr);

    Settings set = pads();
    set.midi_out = "No Such Synth";
    Session s = Session::make(set, plan(set), dir.path / "A Samples", float(RATE));
    s.steps[0].file = "048_sus0_C2_v1_rr1.wav";  // a session with a take
    auto first = run(10, s, studio.shared, studio.recorder, studio.opener());
    auto second = run(10, s, studio.shared, studio.recorder, studio.opener());
    EXPECT_TRUE(first->stop.load());
    ASSERT_TRUE(ends(*first));
    EXPECT_TRUE(fs::exists(dir.path / "A Samples" / "session.json"));  // saved when it ended
    EXPECT_EQ(running(10), second);
    const auto error_of = [](Live& live) {
        std::lock_guard g(live.error_lock);
        return live.error.value_or("");
    };
    ASSERT_TRUE(eventually([&] { return !error_of(*second).empty(); }));
    EXPECT_EQ(error_of(*second), "Could not open the MIDI output No Such Synth");
    // The input now runs at another rate: nothing is recorded until it is back.
    studio.recorder->device_rate.store(22050);
    const std::uint64_t from = studio.shared->input_written.load();
    ASSERT_TRUE(studio.pump(*second, [&] { return second->heard.load() > from + RATE; }));
    {
        std::lock_guard g(second->error_lock);
        EXPECT_EQ(second->error.value_or(""),
                  "The input runs at 22050 Hz but this session was recorded at 16000 Hz: set the interface back");
    }
    {
        std::lock_guard g(second->session_lock);
        EXPECT_EQ(second->session.phase.name, Phase::Floor);
        EXPECT_EQ(second->session.sr, float(RATE));
    }
    stop(10);
    ASSERT_TRUE(ends(*second));

    // A session without takes takes the new rate over and measures the room at it.
    Session fresh = Session::make(set, plan(set), dir.path / "B Samples", float(RATE));
    auto third = run(10, fresh, studio.shared, studio.recorder, studio.opener());
    const auto caught_up = [&] { return third->heard.load() == studio.shared->input_written.load(); };
    ASSERT_TRUE(eventually(caught_up));  // running
    studio.scope.host->step(1);
    ASSERT_TRUE(eventually(caught_up));
    {
        std::lock_guard g(third->session_lock);
        EXPECT_EQ(third->session.sr, 22050.0f);
        ASSERT_EQ(third->session.phase.name, Phase::Floor);
        EXPECT_EQ(third->session.phase.left + third->session.take_l.size(), 55125u);
    }
    stop(10);
    ASSERT_TRUE(ends(*third));
}

}  // namespace
