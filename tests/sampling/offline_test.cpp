// Sampling an instrument of the studio's own: rendered offline, with the
// layer probe first. A Plyra playing one steady sine has no layers of its
// own, so the job falls back to even layers.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "instruments/kinds.hpp"
#include "pitch_measure.hpp"
#include "projects.hpp"
#include "sampling/build.hpp"
#include "sampling/run.hpp"

namespace {

constexpr std::uint32_t OFFLINE_RATE = 48000;

struct Box {
    model::Project p = model::Project::empty(OFFLINE_RATE);
    std::uint64_t track = 0;
    Box() {
        sampler::SamplerParams sp;
        const auto s = sig::sine(261.6255653, OFFLINE_RATE, OFFLINE_RATE * 2, 0.5);
        sp.source = projects::source(p, {s, s});
        sp.root = 60;
        track = p.add_instrument_track(instrument::Instrument::of(sp));
    }
    convert::SampleSet set() const {
        convert::SampleSet s;
        s.name = "Sine";
        s.track = track;
        s.layers = 2;
        s.low = 60;
        s.high = 72;
        s.step = 12;
        s.hold = 0.3f;
        s.release = 0.2f;
        return s;
    }
};

convert::Outcome wait(convert::Task& t) {
    for (int i = 0; i < 3000; ++i) {
        if (auto r = t.take_result()) return std::move(*r);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::string("timeout");
}

TEST(SamplingOffline, ProbesForLayersThenFallsBackToEvenOnes) {
    Box box;
    std::optional<convert::Task> cell;
    ASSERT_EQ(convert::start_sampling(cell, box.p, box.set(), nullptr), "");
    EXPECT_EQ(cell->planned, 4u);
    const convert::Outcome out = wait(*cell);
    ASSERT_TRUE(std::holds_alternative<std::vector<convert::Take>>(out)) << std::get<std::string>(out);
    const auto& takes = std::get<std::vector<convert::Take>>(out);
    ASSERT_EQ(takes.size(), 4u);
    ASSERT_TRUE(std::get<convert::Sample>(cell->then).set.found);  // handed to the job with the result
    {
        std::lock_guard lock(cell->state->lock);
        ASSERT_TRUE(cell->state->found);
        EXPECT_TRUE(cell->state->found->empty());
        EXPECT_EQ(cell->state->total, 4u);
    }
    for (const auto& t : takes) {
        const double hz = 440.0 * std::pow(2.0, (t.note - 69) / 12.0);
        EXPECT_NEAR(pm::cents(pm::peak_hz(t.channels[0], OFFLINE_RATE, OFFLINE_RATE / 20, OFFLINE_RATE / 4, hz * 0.97, hz * 1.03), hz), 0.0,
                    5.0);
    }
    // Louder at the higher velocity of each note.
    EXPECT_GT(sig::rms(takes[1].channels[0], 0, OFFLINE_RATE / 4), sig::rms(takes[0].channels[0], 0, OFFLINE_RATE / 4) * 1.2);

    const auto dir = std::filesystem::temp_directory_path() / ("tdl-sampling-offline-" + std::to_string(::getpid()));
    const convert::Built b = convert::finish(box.p, std::get<convert::Sample>(cell->then), takes, {dir / "rec", dir / "lib"});
    std::filesystem::remove_all(dir);
    EXPECT_EQ(b.status, "Sine sampled into Tutora: 4 notes, no layers found, so 2 even ones, saved in My Instruments");
}

TEST(SamplingOffline, CancellingDuringTheProbeEndsWithoutAMainPass) {
    Box box;
    convert::SampleSet s = box.set();
    s.low = 24;
    s.high = 108;
    s.step = 1;  // a long plan, so that the cancel lands early
    std::optional<convert::Task> cell;
    ASSERT_EQ(convert::start_sampling(cell, box.p, s, nullptr), "");
    cell->cancel->store(true);
    const convert::Outcome out = wait(*cell);
    EXPECT_EQ(std::get<std::string>(out), "Cancelled");
    std::lock_guard lock(cell->state->lock);
    EXPECT_FALSE(cell->state->found);
    EXPECT_EQ(cell->state->done, 0u);
}

TEST(SamplingOffline, HardwareWithoutAnInputIsRefused) {
    Box box;
    instrument::Instrument ext;
    ext.data.kind = "External";
    const std::uint64_t t = box.p.add_instrument_track(ext);
    convert::SampleSet s = box.set();
    s.track = t;
    s.find_layers = false;
    std::optional<convert::Task> cell;
    ASSERT_EQ(convert::start_sampling(cell, box.p, s, nullptr), "");
    EXPECT_EQ(std::get<std::string>(wait(*cell)), "No audio input is set up to record the instrument from");
}

}  // namespace
