// Take detection and judging, fed with generated input block by block.
#include <gtest/gtest.h>

#include <cmath>

#include "capture/capture.hpp"
#include "capture_fixture.hpp"
#include "signal.hpp"

namespace {

using namespace tutora_capture;

constexpr float SR = 16000.0f;

double hz_of(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

Step sustain(int note, int layer = 0, int layers = 1) { return capture_test::step(Part::sustain(0), note, layer, layers); }

// A session past its noise-floor measurement, waiting for the first step.
Session waiting(std::size_t profile, std::vector<Step> steps, bool stereo = false) {
    Settings set = Settings::from_profile(profile);
    if (!stereo) set.right.reset();
    Session s = Session::make(set, std::move(steps), "/nowhere", SR);
    s.phase = {Phase::Wait, 0};
    return s;
}

// Feeds `input` (the same on both channels) in blocks of 512 frames and
// collects the events; `offset` is the absolute frame of input[0], and
// `at` receives the absolute frame at which each event was raised.
std::vector<Event> feed(Session& s, const std::vector<float>& input, std::vector<std::size_t>* at = nullptr,
                        std::size_t offset = 0) {
    std::vector<Event> all;
    for (std::size_t i = 0; i < input.size(); i += 512) {
        const std::size_t n = std::min<std::size_t>(512, input.size() - i);
        std::vector<Event> ev;
        s.feed({input.data() + i, n}, {input.data() + i, n}, ev);
        for (auto& e : ev) {
            if (at) at->push_back(offset + i + n);
            all.push_back(std::move(e));
        }
    }
    return all;
}

std::vector<Take> takes(std::vector<Event>& ev) {
    std::vector<Take> out;
    for (auto& e : ev)
        if (auto* t = std::get_if<Take>(&e)) out.push_back(std::move(*t));
    return out;
}

// Silence, then a tone of `secs` at `note` (amplitude `amp`), then silence.
std::vector<float> played(double note, double secs, double amp = 0.5, std::size_t before = 8000,
                          std::size_t after = 16000) {
    std::vector<float> v(before, 0.0f);
    const auto tone = sig::sine(hz_of(note), SR, std::size_t(secs * SR), amp);
    v.insert(v.end(), tone.begin(), tone.end());
    v.resize(v.size() + after, 0.0f);
    return v;
}

TEST(CaptureDetect, FloorIsMeasuredThenTheSessionWaits) {
    Session s = Session::make(Settings::from_profile(0), {sustain(60)}, "/nowhere", SR);
    const auto noise = sig::noise(40000, 0.002);
    std::vector<Event> ev;
    s.feed({noise.data(), 39999}, {noise.data(), 39999}, ev);
    EXPECT_EQ(s.phase, (Phase{Phase::Floor, 1}));
    s.feed({noise.data() + 39999, 1}, {noise.data() + 39999, 1}, ev);
    EXPECT_EQ(s.phase.name, Phase::Wait);
    EXPECT_NEAR(s.floor, sig::rms(noise), 1e-5);
    EXPECT_NEAR(s.floor_peak, sig::peak(noise), 1e-7);
    EXPECT_TRUE(s.take_l.empty());
    EXPECT_GT(s.level, 0.0019f);

    // With no step left the session goes straight to its end.
    Session none = Session::make(Settings::from_profile(0), {}, "/nowhere", SR);
    feed(none, std::vector<float>(40000, 0.0f));
    EXPECT_EQ(none.phase.name, Phase::Done);
}

TEST(CaptureDetect, AHandPlayedTakeIsTrimmedAroundItsSound) {
    Session s = waiting(0, {sustain(69), sustain(71)});
    const auto input = played(69, 1.0);
    std::vector<Event> ev = feed(s, input);
    auto t = takes(ev);
    ASSERT_EQ(t.size(), 1u);
    const auto& x = t[0].channels;
    ASSERT_EQ(x.size(), 1u);  // a mono session
    // The take starts 10 ms before the first loud sample.
    std::size_t first = 0;
    while (std::fabs(x[0][first]) <= 0.004f) ++first;
    EXPECT_EQ(first, 160u);
    // It ends 80 ms after the sound, to within one 10 ms window.
    const double expect_len = 160 + 16000 - 1 + 1280;
    EXPECT_NEAR(double(x[0].size()), expect_len, 160.0);
    // Faded to zero at both ends; the tone itself untouched in between.
    EXPECT_EQ(x[0].front(), 0.0f);
    EXPECT_EQ(x[0].back(), 0.0f);
    EXPECT_NEAR(sig::peak(x[0]), 0.5, 0.01);
    EXPECT_NEAR(t[0].peak, 0.5f, 0.01f);
    EXPECT_EQ(t[0].step, 0u);
    EXPECT_EQ(t[0].note_heard, "");
    EXPECT_EQ(s.message, "");
    EXPECT_EQ(s.current, 1u);
    EXPECT_EQ(s.phase.name, Phase::Gap);
    EXPECT_EQ(s.wave.size(), 240u);
    EXPECT_NEAR(s.wave[120].second, 0.5f, 0.01f);
    EXPECT_NEAR(s.wave[120].first, -0.5f, 0.01f);
}

TEST(CaptureDetect, VerdictsOnTakes) {
    struct Case {
        const char* what;
        int step_note;
        double played_note;
        double secs;
        int clips;
        const char* message;
        const char* heard;
        bool taken;
    };
    const Case cases[] = {
        {"right note", 69, 69.0, 0.8, 0, "", "", true},
        {"an octave off", 57, 69.0, 0.8, 0, "", "", true},
        {"0.7 sharp", 69, 69.69, 0.8, 0, "Saved, but heard A#3 (+70 ct off A3): RETAKE if that was the wrong note.",
         "heard A#3 (+70 ct off A3)", true},
        {"12.3 above", 57, 69.3, 0.8, 0, "", "", true},
        {"two clipped samples", 69, 69.0, 0.8, 2, "", "", true},
        {"three clipped samples", 69, 69.0, 0.8, 3,
         "That take clipped: turn the input gain down a little (or play a touch softer) and play it again.", "", false},
    };
    for (const auto& c : cases) {
        Session s = waiting(0, {sustain(c.step_note), sustain(72)});
        auto input = played(c.played_note, c.secs);
        for (int k = 0; k < c.clips; ++k) input[8000 + 2000 + 100 * k] = 0.995f;
        auto ev = feed(s, input);
        const auto t = takes(ev);
        EXPECT_EQ(t.size(), c.taken ? 1u : 0u) << c.what;
        EXPECT_EQ(s.message, c.message) << c.what;
        if (c.taken) {
            EXPECT_EQ(t[0].note_heard, c.heard) << c.what;
            EXPECT_EQ(s.current, 1u);
        } else {
            EXPECT_EQ(s.current, 0u) << c.what;  // the same step again
        }
    }
    // A bump of the input that is gone once its offset is removed is no take.
    Session bump = waiting(0, {sustain(69)});
    std::vector<float> dc(8000, 0.0f);
    dc.resize(24000, 0.0045f);
    dc.resize(40000, 0.0f);
    auto bev = feed(bump, dc);
    EXPECT_TRUE(takes(bev).empty());
    EXPECT_EQ(bump.message, "Nothing much was heard: play it again.");
    EXPECT_EQ(bump.current, 0u);

    // A quiet take is kept with a word about the gain.
    Session quiet = waiting(0, {sustain(69)});
    auto ev = feed(quiet, played(69, 0.8, 0.02));
    EXPECT_EQ(takes(ev).size(), 1u);
    EXPECT_EQ(quiet.message, "Saved. It is quiet: turn the gain up if you can.");
}

TEST(CaptureDetect, TakesEndOnlyAfterQuietAndNotTooEarly) {
    // A tone with a 0.5 s gap in the middle is one take: 0.6 s of quiet ends a note.
    Session s = waiting(0, {sustain(69), sustain(70)});
    std::vector<float> input = played(69, 0.5, 0.5, 8000, 0);
    input.resize(input.size() + 8000, 0.0f);
    const auto again = sig::sine(hz_of(69), SR, 8000, 0.5);
    input.insert(input.end(), again.begin(), again.end());
    input.resize(input.size() + 16000, 0.0f);
    auto ev = feed(s, input);
    auto t = takes(ev);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_GT(t[0].channels[0].size(), std::size_t(1.5 * SR));

    // A noise step ends after 0.35 s of quiet: its take is over before a note's would be.
    Session n = waiting(0, {});
    n.steps = {Step{}};
    n.steps[0].part = Part::of(PartKind::Fret);
    std::vector<std::size_t> at;
    auto nev = feed(n, played(60, 0.1, 0.5, 8000, 16000), &at);
    ASSERT_EQ(takes(nev).size(), 1u);
    EXPECT_LE(at[0], 8000 + 1600 + std::size_t(0.35 * SR) + 512 + 320);
    EXPECT_GE(at[0], 8000 + 1600 + std::size_t(0.35 * SR));

    // A release step waits for its release point; a take that never falls quiet stops at max_secs.
    Session r = waiting(0, {});
    r.steps = {Step{}};
    r.steps[0].part = Part::of(PartKind::Release);
    r.set.hold = 2.0f;
    r.set.max_secs = 3.0f;
    at.clear();
    std::vector<float> held = played(60, 2.3, 0.5, 8000, 16000);
    auto rev = feed(r, held, &at);
    ASSERT_EQ(takes(rev).size(), 1u);
    EXPECT_GE(at[0], 8000 + std::size_t(2.0 * SR));

    Session endless = waiting(0, {sustain(69)});
    endless.set.max_secs = 1.0f;
    at.clear();
    auto eev = feed(endless, played(69, 3.0), &at);
    ASSERT_GE(takes(eev).size(), 1u);
    EXPECT_NEAR(double(at[0]), 8000 + 1.0 * SR - 4000, 600.0);  // 1 s of take including up to 0.25 s of pre-roll
}

// Feeds silence block by block until the session plays a note.
std::vector<std::uint8_t> wait_for_note(Session& s) {
    const std::vector<float> quiet(512, 0.0f);
    for (int i = 0; i < 200; ++i) {
        auto ev = feed(s, quiet);
        if (!ev.empty()) {
            EXPECT_EQ(ev.size(), 1u);
            return std::get<Midi>(ev[0]).bytes;
        }
    }
    ADD_FAILURE() << "no note was played";
    return {};
}

TEST(CaptureDetect, SelfPlayedNotesOverMidi) {
    Session s = waiting(8, {sustain(60, 0, 3), sustain(60, 1, 3), sustain(60, 2, 3)});
    s.set.midi_out = "Synth";
    s.set.channel = 10;
    s.set.hold = 1.2f;
    std::vector<std::uint8_t> velocities;
    for (int step = 0; step < 3; ++step) {
        const auto on = wait_for_note(s);
        ASSERT_EQ(on.size(), 3u);
        EXPECT_EQ(on[0], 0x99);
        EXPECT_EQ(on[1], 60);
        velocities.push_back(on[2]);
        // The synth answers with a steady tone for the hold time.
        auto tone = sig::sine(hz_of(60), SR, std::size_t(1.2 * SR) + 512, 0.4);
        tone.resize(tone.size() + std::size_t(0.8 * SR), 0.0f);
        std::vector<std::size_t> at;
        auto ev = feed(s, tone, &at);
        ASSERT_GE(ev.size(), 2u);
        EXPECT_EQ(std::get<Midi>(ev[0]).bytes, (std::vector<std::uint8_t>{0x89, 60, 0}));
        EXPECT_NEAR(double(at[0]), 1.2 * SR, 512.0);
        const auto t = takes(ev);
        ASSERT_EQ(t.size(), 1u);
        // Pads get a loop whose end joins its start without a step.
        ASSERT_TRUE(t[0].looped);
        const auto [a, b] = *t[0].looped;
        const auto& x = t[0].channels[0];
        EXPECT_LT(a, b);
        EXPECT_GE(b - a, std::size_t(0.1 * SR));
        EXPECT_LT(std::fabs(x[b - 1] - x[a - 1]), 0.01f);
        s.stored(t[0], "t.wav");
    }
    EXPECT_EQ(velocities, (std::vector<std::uint8_t>{42, 84, 127}));
    EXPECT_EQ(s.phase.name, Phase::Done);
}

TEST(CaptureDetect, KeysAreNeitherCheckedNorLooped) {
    Session s = waiting(9, {sustain(60)});
    s.set.midi_out = "Synth";
    s.set.hold = 0.5f;
    wait_for_note(s);
    auto tone = sig::sine(hz_of(66), SR, std::size_t(0.7 * SR), 0.4);  // a tritone off
    tone.resize(tone.size() + std::size_t(0.8 * SR), 0.0f);
    auto ev = feed(s, tone);
    const auto t = takes(ev);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].note_heard, "");
    EXPECT_FALSE(t[0].looped);
}

}  // namespace

namespace {

TEST(CaptureDetect, OutOfRangeStepsFromOutsideEndTheSessionQuietly) {
    // The view moved the current step past the end while the run waits.
    Session s = waiting(0, {sustain(60)});
    s.current = 5;
    feed(s, played(60, 0.5));
    EXPECT_EQ(s.phase.name, Phase::Done);
    EXPECT_EQ(s.current, 1u);

    // A key above the MIDI range read from a file goes out as the top key.
    Session far = waiting(8, {sustain(200)});
    far.set.midi_out = "Synth";
    EXPECT_EQ(wait_for_note(far), (std::vector<std::uint8_t>{0x90, 127, 127}));
}

}  // namespace
