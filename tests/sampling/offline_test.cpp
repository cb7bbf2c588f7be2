// Sampling an instrument of the studio's own: rendered offline, with the
// layer probe first. A Plyra playing one steady sine has no layers of its
// own, so the job falls back to even layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "au/au_support.hpp"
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

// A task dropped while it runs (the program closing) stops its render rather
// than waiting for the whole plan: the worker ends with "Cancelled".
TEST(SamplingOffline, ADroppedTaskStopsItsRender) {
    Box box;
    convert::SampleSet s = box.set();
    s.low = 24;
    s.high = 108;
    s.step = 1;
    s.hold = 4.0f;
    s.find_layers = false;
    std::optional<convert::Task> cell;
    ASSERT_EQ(convert::start_sampling(cell, box.p, s, nullptr), "");
    const std::shared_ptr<convert::State> state = cell->state;
    cell.reset();  // joins the worker
    std::lock_guard lock(state->lock);
    ASSERT_TRUE(state->result);
    ASSERT_TRUE(std::holds_alternative<std::string>(*state->result));
    EXPECT_EQ(std::get<std::string>(*state->result), "Cancelled");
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

// A hosted synthesizer is sampled as it is set at the moment Sample is
// pressed: its running instance, tuned to a reference pitch of 432 Hz, plays
// A4 at 432 Hz into the take, not at the 440 Hz its saved record still holds.
TEST(SamplingOffline, AHostedInstrumentIsSampledAsItIsSetNow) {
    TDL_NEED_PLUGIN(hosted::SYNTH);
    const au::AuParams rec = au::params_for(*found_plugin);
    std::string error;
    auto unit = au::AuUnit::make(rec, OFFLINE_RATE, error);
    ASSERT_TRUE(unit) << error;
    au::register_unit(rec.uid, unit);
    const auto& ps = unit->params();
    auto named = [&](const std::string& name) {
        return std::find_if(ps.begin(), ps.end(), [&](const au::Param& q) { return q.name == name; });
    };
    const auto enabled = named("P201 Tuning Enabled");
    const auto pitch = named("P202 Tuning Reference Pitch");
    ASSERT_NE(enabled, ps.end());
    ASSERT_NE(pitch, ps.end());
    unit->set_param(enabled->id, 1.0f);
    unit->set_param(pitch->id, 432.0f);
    std::vector<float> l(512), r(512);
    unit->process(l.data(), r.data(), l.size());  // the messages reach the plug-in

    model::Project p = model::Project::empty(OFFLINE_RATE);
    convert::SampleSet set;
    set.name = "Synth";
    set.track = p.add_instrument_track(hosted::instrument_of(rec));
    set.into_tutora = false;
    set.note = 69;
    set.hold = 0.8f;
    set.release = 0.2f;
    set.monitor = false;
    std::optional<convert::Task> cell;
    ASSERT_EQ(convert::start_sampling(cell, p, set, nullptr), "");
    const convert::Outcome out = wait(*cell);
    unit.reset();
    ASSERT_TRUE(std::holds_alternative<std::vector<convert::Take>>(out)) << std::get<std::string>(out);
    const auto& takes = std::get<std::vector<convert::Take>>(out);
    ASSERT_EQ(takes.size(), 1u);
    const double hz = pm::peak_hz(takes[0].channels[0], OFFLINE_RATE, OFFLINE_RATE / 10, OFFLINE_RATE / 2, 415.0, 455.0);
    EXPECT_NEAR(pm::cents(hz, 432.0), 0.0, 10.0) << hz << " Hz";
}
