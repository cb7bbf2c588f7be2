// An external instrument played through a private JACK server: its notes
// leave through a MIDI port at their block's time, and a test synthesizer
// listening there answers into the audio input, which the track plays.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "au/au.hpp"
#include "au/clock.hpp"
#include "au/external.hpp"
#include "engine/engine.hpp"
#include "instruments/common/external_clock.hpp"
#include "instruments/common/instrument.hpp"
#include "jack_server.hpp"
#include "json/codec.hpp"
#include "model/model.hpp"
#include "platform/midi/midi_out.hpp"
#include "projects.hpp"
#include "wait_for.hpp"

extern "C" const char* __lsan_default_suppressions() { return "leak:libjack.so\n"; }

namespace {

using au::sleep_until_ns;
std::uint64_t now_ns() { return au::clock_ns(); }

// A synthesizer on a JACK MIDI port of its own, a client of the test's own
// through libjack: notes when each message was heard by the JACK frame time
// of the cycle it arrived in (the cycle's first frame plus the event's
// offset), in the monotonic clock's nanoseconds. A cycle the scheduler runs
// late still reads the time its frames stand for.
struct TestSynth {
    std::mutex lock;
    std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> heard;
    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    bool port = false;
    explicit TestSynth(const std::string& name) {
        client = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
        if (!client) return;
        in = jack_port_register(client, name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (!in) return;
        jack_set_process_callback(client, &TestSynth::process, this);
        port = jack_activate(client) == 0;
    }
    ~TestSynth() {
        if (client) {
            jack_deactivate(client);
            jack_client_close(client);
        }
    }
    static int process(jack_nframes_t frames, void* self) {
        auto* me = static_cast<TestSynth*>(self);
        void* buf = jack_port_get_buffer(me->in, frames);
        const jack_nframes_t first = jack_last_frame_time(me->client);
        const std::uint32_t n = jack_midi_get_event_count(buf);
        for (std::uint32_t i = 0; i < n; ++i) {
            jack_midi_event_t ev;
            if (jack_midi_event_get(&ev, buf, i) != 0) continue;
            const std::uint64_t at = std::uint64_t(jack_frames_to_time(me->client, first + ev.time)) * 1000u;
            std::lock_guard g(me->lock);
            me->heard.emplace_back(at, std::vector<std::uint8_t>(ev.buffer, ev.buffer + ev.size));
        }
        return 0;
    }
    std::size_t count() {
        std::lock_guard g(lock);
        return heard.size();
    }
    std::pair<std::uint64_t, std::vector<std::uint8_t>> at(std::size_t i) {
        std::lock_guard g(lock);
        return heard.at(i);
    }
};

instrument::Instrument ext_record(const std::string& text) {
    instrument::Instrument i;
    i.data.kind = "External";
    EXPECT_EQ(json::read_document(text, i.data.settings), "");
    return i;
}

class ExternalJack : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string jackd = find_jackd();
        if (jackd.empty()) GTEST_SKIP() << "jackd is not installed, so there is no MIDI port to play through";
        if (!server.start(jackd)) GTEST_SKIP() << "no JACK server could be started:\n" << server.failures;
        synth = std::make_unique<TestSynth>("tdl-test-synth");
        ASSERT_TRUE(synth->port) << "the test synthesizer's port opens";
        // Its times are comparable with the block times: JACK's clock is the monotonic one.
        const double apart_ms = (double(jack_get_time()) * 1000.0 - double(now_ns())) / 1e6;
        ASSERT_LT(std::fabs(apart_ms), 1000.0) << "JACK keeps the monotonic clock";
        const auto outs = external::outputs();
        ASSERT_NE(std::find(outs.begin(), outs.end(), "tdl-test-synth"), outs.end()) << "its port is listed";
    }
    JackServer server;
    std::unique_ptr<TestSynth> synth;
};

TEST_F(ExternalJack, NotesLeaveAtTheirBlockTime) {
    const auto rec = ext_record(R"({"midi_out":"tdl-test-synth","channel":2})");
    external::ExtState st(external::params_of(rec));
    ASSERT_TRUE(st.connected());

    // A block heard 100 ms from now; a note-on 4800 frames (100 ms) into it.
    const std::uint64_t start = now_ns();
    external::BLOCK_HOST = start + 100000000ull;
    external::TICKS_PER_FRAME = 1e9 / 48000.0;
    midi::EvList events(4);
    events.push(midi::Ev{midi::NOTE_ON, 60, 100, 0, 0.0f, 4800});
    std::vector<float> l(512), r(512);
    instrument::Context ctx;
    st.process(rec, {}, events, std::nullopt, ctx, l.data(), r.data(), 512, 48000.0f, 120.0);
    ASSERT_TRUE(wait_for([&] { return synth->count() >= 1; }, std::chrono::milliseconds(5000), std::chrono::milliseconds(1)));
    ASSERT_EQ(synth->count(), 1u);
    const auto [at, bytes] = synth->at(0);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x91, 60, 100}));
    const double late_ms = (static_cast<double>(at) - static_cast<double>(start + 200000000ull)) / 1e6;
    // Judged by the cycle it arrived in: not in a cycle before its time (one
    // period, 5.3 ms, of rounding), and not late by anything near the 100 ms
    // that a wrong offset or block would make it.
    EXPECT_GT(late_ms, -6.0) << "never before its time";
    EXPECT_LT(late_ms, 50.0) << "in the cycles right after its time";

    // Offline rendering stamps 0: sent at once.
    external::BLOCK_HOST = 0;
    events.clear();
    events.push(midi::Ev{midi::NOTE_OFF, 60, 0, 0, 0.0f, 4800});
    const std::uint64_t t1 = now_ns();
    st.process(rec, {}, events, std::nullopt, ctx, l.data(), r.data(), 512, 48000.0f, 120.0);
    ASSERT_TRUE(wait_for([&] { return synth->count() >= 2; }, std::chrono::milliseconds(5000), std::chrono::milliseconds(1)));
    ASSERT_EQ(synth->count(), 2u);
    const double off_ms = (static_cast<double>(synth->at(1).first) - static_cast<double>(t1)) / 1e6;
    EXPECT_GT(off_ms, -6.0);
    EXPECT_LT(off_ms, 50.0) << "not held for the note's 100 ms offset";
    EXPECT_EQ(synth->at(1).second, (std::vector<std::uint8_t>{0x81, 60, 0}));
}

TEST_F(ExternalJack, TheSynthAnswerIsHeardOnTheTrackInTime) {
    au::install();
    constexpr std::uint32_t RATE = 48000;
    constexpr std::int64_t NOTE_AT = 4800;  // 100 ms into the song
    model::Project p = model::Project::empty(RATE);
    const std::uint64_t track =
        p.add_instrument_track(ext_record(R"({"midi_out":"tdl-test-synth","audio_in":0,"stereo":false})"));
    projects::notes(p, track, 0, RATE, {{69, 100, NOTE_AT, 9600}});

    auto [tx, rx] = engine::channel<engine::Cmd>();
    auto [gout, gin] = engine::garbage_channel<engine::Garbage>();
    auto shared = engine::Shared::make();
    engine::Provider provider;
    engine::Engine eng(engine::Snapshot::make(p), std::move(rx), std::move(gout), shared, &provider);
    tx.send(engine::cmd::Inst{track, instrument::InstState::make(*p.track(track)->instrument, RATE)});
    shared->input_channels.store(2);
    shared->playing.store(true);

    // Real time: each block is rendered when its callback would come; the
    // input holds the synth's tone from the first block after it heard the note.
    const std::uint64_t start = now_ns();
    std::vector<float> out(512 * 2), left;
    std::uint64_t written = 0;
    for (std::size_t j = 0; j < 30; ++j) {
        const std::uint64_t due = start + j * 512ull * 1000000000ull / RATE;
        sleep_until_ns(due);
        // A hardware synth answers at once; on a busy machine the test's own
        // synth client may hear the note late, so the blocks after the note
        // wait for it rather than measure the scheduler.
        if (static_cast<std::int64_t>(written) > NOTE_AT)
            for (int i = 0; i < 2000 && synth->count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool answering = synth->count() > 0;
        for (std::size_t f = 0; f < 512; ++f, ++written) {
            const float v = answering ? 0.25f * std::sin(2.0 * M_PI * 440.0 * double(written) / RATE) : 0.0f;
            shared->input_ring[(written % engine::RING_FRAMES) * engine::INPUT_SLOTS] = v;
            shared->input_ring[(written % engine::RING_FRAMES) * engine::INPUT_SLOTS + 1] = v;
        }
        shared->input_written.store(written, std::memory_order_release);
        const std::uint64_t now = now_ns();
        shared->publish_clock(now, now);
        eng.fill(out.data(), out.size(), 2);
        for (std::size_t f = 0; f < 512; ++f) left.push_back(out[2 * f]);
    }
    ASSERT_GE(synth->count(), 1u) << "the note went out";
    EXPECT_EQ(synth->at(0).second, (std::vector<std::uint8_t>{0x90, 69, 100}));
    // The answer is heard from the block after the note was due: within two blocks of it, never before.
    std::size_t first = left.size();
    for (std::size_t i = 0; i < left.size(); ++i)
        if (std::fabs(left[i]) > 1e-3f) {
            first = i;
            break;
        }
    ASSERT_LT(first, left.size()) << "the return is heard on the track";
    EXPECT_GE(static_cast<std::int64_t>(first), NOTE_AT);
    EXPECT_LT(static_cast<std::int64_t>(first), NOTE_AT + 1024 + 256);
}

}  // namespace
