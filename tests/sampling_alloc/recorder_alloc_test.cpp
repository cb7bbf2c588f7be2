// The recorder of a hardware sampling run on the audio input's thread: every
// input callback copies into room reserved before the stream starts, so it
// allocates nothing, frees nothing and never waits for a lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "alloc_counter.hpp"
#include "json/codec.hpp"
#include "platform/audio/null.hpp"
#include "sampling/run.hpp"

namespace {

namespace pa = platform::audio;

// Counts what each input callback of the wrapped host does.
struct Counted {
    // Atomic, because the callback adds to them on the stream's thread while the test reads them
    // on its own.
    std::atomic<std::size_t> calls{0}, allocs{0}, frees{0}, locks{0};
};

// Passes each call on to the null host. Only open_input differs: it wraps the recorder's callback
// so that the work done inside it is measured.
class CountingHost final : public pa::Host {
public:
    CountingHost(std::shared_ptr<pa::NullHost> inner, std::shared_ptr<Counted> c) : inner_(inner), c_(c) {}
    const char* name() const override { return "Counting"; }
    std::vector<pa::Device> devices(std::string* e) override { return inner_->devices(e); }
    std::optional<std::uint32_t> default_output() override { return inner_->default_output(); }
    std::optional<std::uint32_t> default_input() override { return inner_->default_input(); }
    std::unique_ptr<pa::Stream> open_output(const pa::Device& d, const pa::StreamConfig& cfg, pa::OutputFn f,
                                            pa::ErrorFn e, std::string* err) override {
        return inner_->open_output(d, cfg, std::move(f), std::move(e), err);
    }
    std::unique_ptr<pa::Stream> open_input(const pa::Device& d, const pa::StreamConfig& cfg, pa::InputFn f,
                                           pa::ErrorFn e, std::string* err) override {
        // The wrapper captures its own shared pointer instead of `this`, so the counters live as
        // long as the stream's callback does, even if the host goes first.
        auto c = c_;
        pa::InputFn counted = [f = std::move(f), c](const float* x, std::size_t n, std::size_t ch, std::uint64_t t) {
            std::size_t a = 0, fr = 0, l = 0;
            {
                // The inner block holds just the call under test. The totals are copied out while
                // the scope is still open and added to the shared counters after it has closed.
                alloc_counter::Scope s;
                f(x, n, ch, t);
                a = s.allocs();
                fr = s.freed();
                l = s.blocking_locks();
            }
            c->calls.fetch_add(1);
            c->allocs.fetch_add(a);
            c->frees.fetch_add(fr);
            c->locks.fetch_add(l);
        };
        return inner_->open_input(d, cfg, std::move(counted), std::move(e), err);
    }

private:
    std::shared_ptr<pa::NullHost> inner_;
    std::shared_ptr<Counted> c_;
};

// Plays the part of the synth: the MIDI sent to it opens and closes the gate that the audio source
// listens to.
struct Port final : platform::midi::Output {
    std::atomic<bool>& gate;
    explicit Port(std::atomic<bool>& g) : gate(g) {}
    bool send(const std::uint8_t* b, std::size_t n) override {
        // The mask drops the channel. A note-on with velocity 0 means note-off in MIDI, so it
        // closes the gate, as does any other three-byte message.
        if (n == 3) gate.store((b[0] & 0xF0) == 0x90 && b[2] > 0);
        return true;
    }
};

TEST(SamplingRecorder, NeverAllocatesOrWaitsOnTheAudioThread) {
    // Declared first because the audio source and the MIDI port refer to it; locals are destroyed
    // in reverse order, so it outlives the task.
    std::atomic<bool> gate{false};
    auto null = std::make_shared<pa::NullHost>();
    double phase = 0.0;
    null->set_source([&](float* b, std::size_t n, std::size_t ch, std::uint64_t) {
        for (std::size_t i = 0; i < n; ++i) {
            const float s = gate.load() ? static_cast<float>(0.3 * std::sin(phase)) : 0.0f;
            // The phase also advances while the gate is closed, so a note may start anywhere in
            // the cycle.
            phase += 2.0 * std::numbers::pi * 440.0 / 48000.0;
            for (std::size_t c = 0; c < ch; ++c) b[i * ch + c] = s;
        }
    });
    auto counted = std::make_shared<Counted>();
    auto hw = std::make_shared<convert::Hardware>();
    hw->host = std::make_shared<CountingHost>(null, counted);
    hw->input = pa::NullHost::null_device();
    hw->open_midi = [&](const std::string&) -> std::unique_ptr<platform::midi::Output> {
        return std::make_unique<Port>(gate);
    };

    model::Project p = model::Project::empty(48000);
    instrument::Instrument ext;
    ext.data.kind = "External";
    // An empty string from read_document means success.
    ASSERT_EQ(json::read_document(R"({"midi_out":"Synth"})", ext.data.settings), "");
    convert::SampleSet set;
    set.name = "Synth";
    set.track = p.add_instrument_track(ext);
    // Keeps the plan to a single note, so the run is short: 0.2 s of hold and 0.1 s of release.
    set.into_tutora = false;
    set.note = 69;
    set.hold = 0.2f;
    set.release = 0.1f;
    std::optional<convert::Task> cell;
    ASSERT_EQ(convert::start_sampling(cell, p, set, hw), "");
    std::optional<convert::Outcome> out;
    // Waits for at least 10 s in total, 2000 polls of 5 ms, before the test gives up.
    for (int i = 0; i < 2000 && !out; ++i) {
        out = cell->take_result();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(out);
    // The outcome holds either the takes or an error text; the text is fetched just when the check
    // fails.
    ASSERT_TRUE(std::holds_alternative<std::vector<convert::Take>>(*out)) << std::get<std::string>(*out);
    // That is 50400 frames, or about 197 callbacks. The check shows that the zeros below come from
    // measured calls and not from a stream that did not run.
    EXPECT_GT(counted->calls.load(), 100u);  // 1.05 s in buffers of 256 frames
    EXPECT_EQ(counted->allocs.load(), 0u);
    EXPECT_EQ(counted->frees.load(), 0u);
    EXPECT_EQ(counted->locks.load(), 0u);
}

}  // namespace
