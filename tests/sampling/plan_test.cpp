// The sampling plan, the rehearsal project, layer detection and the tail trim.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "instruments/hosted/kind.hpp"
#include "model/model.hpp"
#include "sampling/layers.hpp"
#include "sampling/plan.hpp"
#include "sampling/run.hpp"

namespace {

using convert::SampleSet;

TEST(SamplingPlan, EvenLayerVelocities) {
    // From five layers up, value i is 127 * i / n rounded down: five layers give 25.4, 50.8, 76.2
    // and 101.6, so 25, 50, 76 and 101, then 127. The rows for two, three and four layers do not
    // follow that formula (127 / 3 would give 42, not 45) and have to be kept as literal values.
    // Zero reads as one layer and 12 is capped at eight.
    const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> cases{
        {0, {100}},
        {1, {100}},
        {2, {64, 120}},
        {3, {45, 90, 127}},
        {4, {32, 64, 96, 127}},
        {5, {25, 50, 76, 101, 127}},
        {6, {21, 42, 63, 84, 105, 127}},
        {7, {18, 36, 54, 72, 90, 108, 127}},
        {8, {15, 31, 47, 63, 79, 95, 111, 127}},
        {12, {15, 31, 47, 63, 79, 95, 111, 127}},
    };
    for (const auto& [n, v] : cases) EXPECT_EQ(convert::layer_velocities(n), v) << n;
}

// With the defaults the range runs from 36 to 96 in steps of 3, so (96 - 36) / 3 + 1 = 21 notes,
// and the probe note 66 is the middle of the two ends.
TEST(SamplingPlan, NotesOfTheRange) {
    SampleSet s;
    const auto n = s.notes();
    ASSERT_EQ(n.size(), 21u);
    EXPECT_EQ(n.front(), 36);
    EXPECT_EQ(n.back(), 96);
    EXPECT_EQ(s.probe_note(), 66);
    s.high = 95;  // the top breaks the spacing but is always sampled
    const auto m = s.notes();
    // Steps of 3 from 36 reach 93, and the next one, 96, would pass the top; 95 is then added as a
    // last, shorter step.
    EXPECT_EQ(m[m.size() - 2], 93);
    EXPECT_EQ(m.back(), 95);
    s.low = 96;
    s.high = 36;  // reversed
    // Swapped ends are put in order, so the result is the same ascending list as for the defaults.
    EXPECT_EQ(s.notes(), SampleSet{}.notes());
    // When both ends meet, the top is already in the list and must not be added a second time.
    s.low = s.high = 50;
    EXPECT_EQ(s.notes(), std::vector<std::uint8_t>{50});
    s.low = 36;
    s.high = 96;
    s.step = 12;
    EXPECT_EQ(s.notes(), (std::vector<std::uint8_t>{36, 48, 60, 72, 84, 96}));
    s.low = 60;
    s.high = 63;
    // A step of zero taken literally would not move past the low note.
    s.step = 0;  // as 1
    EXPECT_EQ(s.notes(), (std::vector<std::uint8_t>{60, 61, 62, 63}));
}

// With into_tutora off, the range, the step and the layers have no effect: the plan is a single
// pair. The velocity list given to plan_with is ignored as well.
TEST(SamplingPlan, PlyraPlansOneNoteTutoraIsNoteMajor) {
    SampleSet s;
    s.into_tutora = false;
    s.layers = 5;
    s.low = 10;
    s.high = 20;
    s.step = 1;
    EXPECT_EQ(s.plan(), (std::vector<SampleSet::Pair>{{60, 100}}));
    EXPECT_EQ(s.plan_with({1, 2, 3}), (std::vector<SampleSet::Pair>{{60, 100}}));

    SampleSet t;
    // A single layer plays at 100, not at 127, which is the top value of the plans with more
    // layers.
    t.layers = 1;
    for (const auto& [n, v] : t.plan()) EXPECT_EQ(v, 100);
    EXPECT_EQ(t.plan().size(), 21u);
    t.layers = 4;
    const auto p = t.plan();
    ASSERT_EQ(p.size(), 84u);
    // All four velocities of note 36 come before the first of note 39, so 21 notes with 4 layers
    // make 84 pairs in note order.
    const std::vector<SampleSet::Pair> head{{36, 32}, {36, 64}, {36, 96}, {36, 127}, {39, 32}};
    EXPECT_EQ(std::vector<SampleSet::Pair>(p.begin(), p.begin() + 5), head);
    t.layers = 12;
    // Twelve layers are cut to eight here too, giving 168 pairs rather than 252.
    EXPECT_EQ(t.plan().size(), 21u * 8u);
}

// The lead-in before the first note: the usual half second, longer for a
// hosted plug-in and for the machine whose firmware starts slowly, named in
// its record by name or by number.
TEST(SamplingPlan, LeadInByTheInstrument) {
    // Builds an instrument whose settings hold one member, "gear", as a JSON string or number.
    // Both kinds carry their value in `text`, so a number is passed as its digits.
    auto gear = [](json::Value::Kind kind, const char* text) {
        instrument::Instrument i;
        i.data.kind = instrument::gear_kind.name;
        i.data.settings = json::Value::object();
        json::Value g;
        g.kind = kind;
        g.text = text;
        i.data.settings.members.emplace_back("gear", std::move(g));
        return i;
    };
    instrument::Instrument hosted;
    hosted.data.kind = instrument::audio_unit_kind.name;
    const struct {
        const char* what;
        std::optional<instrument::Instrument> inst;
        float seconds;
    } cases[] = {
        {"audio", std::nullopt, 0.5f},
        {"a hosted plug-in", hosted, 4.0f},
        {"Starwell by name", gear(json::Value::Kind::String, "Starwell"), 11.0f},
        {"Starwell by number", gear(json::Value::Kind::Number, "4"), 11.0f},
        {"Quillon", gear(json::Value::Kind::String, "Quillon"), 0.5f},
        {"Tarn Fell by number", gear(json::Value::Kind::Number, "1"), 0.5f},
        {"a gear it cannot read", gear(json::Value::Kind::String, "Nowhere"), 0.5f},
    };
    for (const auto& c : cases) {
        // A track without an instrument stands for audio and gets the usual half second, as does a
        // gear name that matches nothing: an unreadable record is not an error here.
        model::Track t;
        t.instrument = c.inst;
        EXPECT_FLOAT_EQ(convert::lead_in(t), c.seconds) << c.what;
    }
}

// The octave is the note divided by 12, minus 2: 60 / 12 - 2 = 3 gives C3, and 127 is ten octaves
// and 7 semitones, so G8.
TEST(SamplingPlan, NoteNames) {
    EXPECT_EQ(convert::note_name(60), "C3");
    EXPECT_EQ(convert::note_name(61), "C#3");
    EXPECT_EQ(convert::note_name(0), "C-2");
    EXPECT_EQ(convert::note_name(127), "G8");
}

// The rate of 48000 matters: the frame counts expected below are seconds multiplied by it.
model::Project with_track(const char* kind) {
    model::Project p = model::Project::empty(48000);
    instrument::Instrument inst;
    inst.data.kind = kind;
    p.add_instrument_track(inst);
    return p;
}

TEST(SamplingRehearsal, NotesFollowTheHoldAndRelease) {
    model::Project p = with_track("Ferrovox");
    const std::uint64_t id = p.tracks[0].id;
    const std::vector<SampleSet::Pair> plan{{36, 32}, {36, 64}, {39, 32}};
    // Each note takes hold plus release, 4.5 s or 216000 frames, after a lead-in of 0.5 s or 24000
    // frames. The starts are therefore 24000, 240000 and 456000, and the length includes the
    // release of the last note.
    const auto r = convert::rehearsal(p, id, plan, 3.0f, 1.5f);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->notes.size(), 3u);
    EXPECT_EQ(r->notes[0].start, 24000);
    EXPECT_EQ(r->notes[1].start, 240000);
    EXPECT_EQ(r->notes[2].start, 456000);
    EXPECT_EQ(r->len, 24000 + 3 * 216000);
    ASSERT_EQ(r->project.tracks.size(), 1u);
    const model::Clip& c = r->project.tracks[0].clips.at(0);
    ASSERT_TRUE(c.is_midi());
    ASSERT_EQ(c.notes->size(), 3u);
    // The note itself lasts just the hold, 3 s or 144000 frames; the release is the gap before the
    // next start.
    EXPECT_EQ((*c.notes)[1].len, 144000);
    EXPECT_EQ((*c.notes)[1].vel, 64);
    EXPECT_EQ(c.len, r->len);

    model::Project au = with_track("AudioUnit");
    // The hosted kind has a lead-in of 4 s, which moves the first note to frame 192000.
    EXPECT_EQ(convert::rehearsal(au, au.tracks[0].id, plan, 3.0f, 1.5f)->notes[0].start, 192000);
    // An id that no track has gives an empty result instead of a project without tracks.
    EXPECT_FALSE(convert::rehearsal(p, id + 100, plan, 3.0f, 1.5f));
}

TEST(SamplingRehearsal, PlaysTheLiveInstrumentAlone) {
    model::Project p = with_track("Ferrovox");
    p.add_track();
    p.loop_on = true;
    p.metronome = true;
    model::Track& t = p.tracks[0];
    // These settings, if carried over, would silence the instrument, route it elsewhere, replace
    // it by frozen audio or alter the planned notes. The copy has to drop each of them.
    t.ch.mute = true;
    t.parent = 99;
    t.freeze = model::Freeze{5, 6, false};
    t.midi_fx.push_back({true, midifx::MidiFx{}});
    const model::Project before = p;
    const auto r = convert::rehearsal(p, t.id, {{60, 100}}, 1.0f, 0.5f);
    ASSERT_TRUE(r);
    EXPECT_TRUE(p.same_document(before));  // the project passed in is untouched
    const model::Track& rt = r->project.tracks.at(0);
    EXPECT_EQ(r->project.tracks.size(), 1u);
    EXPECT_FALSE(rt.ch.mute);
    EXPECT_FALSE(rt.parent);
    EXPECT_FALSE(rt.freeze);
    EXPECT_TRUE(rt.midi_fx.empty());
    EXPECT_FALSE(r->project.loop_on);
    EXPECT_FALSE(r->project.metronome);
}

// A probe window: a tone whose level follows the velocity and whose
// brightness is `bright` (0 = pure, 1 = rich in overtones).
std::vector<float> tone(std::uint8_t v, double bright, std::size_t n = 28800) {
    std::vector<float> x(n);
    // Velocity scales the whole sum, so two velocities with the same `bright` differ in level and
    // not in the shape of the spectrum.
    const double a = 0.5 * v / 127.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        double s = std::sin(2 * std::numbers::pi * 220 * t);
        // The added tones lie at 3, 7 and 15 times the 220 Hz base.
        s += bright * (0.6 * std::sin(2 * std::numbers::pi * 660 * t) + 0.5 * std::sin(2 * std::numbers::pi * 1540 * t) +
                       0.4 * std::sin(2 * std::numbers::pi * 3300 * t));
        // The decay leaves about 0.3 of the level at the end of the default 0.6 s window.
        x[i] = static_cast<float>(a * s * std::exp(-t * 2.0));
    }
    return x;
}

// Makes one window for each pair of the probe plan, in plan order. The callback sees the velocity
// and decides the timbre, which lets a test place a change exactly.
std::vector<convert::Window> probe(const std::function<double(std::uint8_t)>& bright) {
    std::vector<convert::Window> w;
    SampleSet s;
    for (const auto& [n, v] : convert::probe_plan(s)) w.emplace_back(v, tone(v, bright(v)));
    return w;
}

TEST(SamplingLayers, FindsAChangeOfCharacterNotOfLevel) {
    const auto plan = convert::probe_plan(SampleSet{});
    // The 32 probes share one note, so what differs between neighbouring windows comes from
    // velocity. In the results below a layer is named by its top velocity: a change between 64 and
    // 68 gives 64, and 127 closes the last layer.
    ASSERT_EQ(plan.size(), 32u);
    EXPECT_EQ(plan.front(), (SampleSet::Pair{66, 4}));
    EXPECT_EQ(plan.back(), (SampleSet::Pair{66, 127}));

    // Level grows evenly, timbre never changes: nothing.
    EXPECT_TRUE(convert::detect_layers(probe([](std::uint8_t) { return 0.3; }), 48000, 8).empty());
    // A brighter sample from 68 up.
    EXPECT_EQ(convert::detect_layers(probe([](std::uint8_t v) { return v >= 68 ? 1.0 : 0.0; }), 48000, 8),
              (std::vector<std::uint8_t>{64, 127}));
    // Silence has no profile.
    std::vector<convert::Window> silent;
    for (const auto& [n, v] : plan) silent.emplace_back(v, std::vector<float>(28800, 0.0f));
    EXPECT_TRUE(convert::detect_layers(silent, 48000, 8).empty());
    // Short windows are padded, not skipped.
    auto shortw = probe([](std::uint8_t v) { return v >= 68 ? 1.0 : 0.0; });
    for (auto& [v, x] : shortw) x.resize(1000);
    EXPECT_EQ(convert::detect_layers(shortw, 48000, 8), (std::vector<std::uint8_t>{64, 127}));
}

TEST(SamplingLayers, KeepsTheSevenStrongestChanges) {
    // Ten switches between a pure and a bright sound, each one stronger.
    const std::vector<std::uint8_t> at{12, 20, 32, 44, 56, 68, 80, 92, 104, 116};
    auto w = probe([&](std::uint8_t v) {
        int k = 0;
        for (std::uint8_t a : at)
            if (v > a) ++k;
        // An odd count is bright and an even one pure: k = 1 gives 0.28, k = 2 gives 0 and k = 9
        // gives 0.92. The test `v > a` is strict, so the window at a switch velocity still has the
        // old sound and is the top of its layer.
        return k % 2 ? 0.2 + 0.08 * k : 0.0;
    });
    const auto found = convert::detect_layers(w, 48000, 8);
    // Seven changes plus the closing 127 make eight layers, the limit passed in. The loop then
    // checks that each kept top is a real switch point, without fixing which ones were kept.
    ASSERT_EQ(found.size(), 8u);
    EXPECT_EQ(found.back(), 127);
    for (std::size_t i = 0; i + 1 < found.size(); ++i)
        EXPECT_NE(std::find(at.begin(), at.end(), found[i]), at.end()) << int(found[i]);
}

TEST(SamplingLayers, SilentWindowsBreakTheChain) {
    auto w = probe([](std::uint8_t v) { return v >= 68 ? 1.0 : 0.0; });
    // The change sits between the windows of 64 and 68; silence the 68 one.
    for (auto& [v, x] : w)
        if (v == 68) std::fill(x.begin(), x.end(), 0.0f);
    // The silent window has no profile to compare, and 64 is not compared with 72 across the gap,
    // so the change goes unseen.
    EXPECT_TRUE(convert::detect_layers(w, 48000, 8).empty());
}

TEST(SamplingTrim, EndsFiftyMillisecondsAfterTheSoundWithAFade) {
    const std::uint32_t rate = 48000;
    // Loud to the very end: full length, faded over its last 20 ms.
    std::array<std::vector<float>, 2> full{std::vector<float>(9600, 0.5f), std::vector<float>(9600, 0.5f)};
    convert::trim_tail(full, rate);
    ASSERT_EQ(full[0].size(), 9600u);
    EXPECT_EQ(full[0].back(), 0.0f);
    EXPECT_EQ(full[1][9600 - 961], 0.5f);                    // before the 960-frame fade
    // The gain is (last index - i) / 960: index 9120 gives 479 / 960 and the last frame gives
    // exactly 0.
    EXPECT_FLOAT_EQ(full[1][9600 - 480], 0.5f * 479.0f / 960.0f);  // halfway down
    // Dies at frame 1000 of the right channel: 1000 + 2400 frames kept.
    std::array<std::vector<float>, 2> early{std::vector<float>(9600, 0.0f), std::vector<float>(9600, 0.0f)};
    for (std::size_t i = 0; i < 1000; ++i) early[1][i] = 0.3f;
    // 0.001 is -60 dBFS and still counts as sound, so the last sounding index is 999. Both
    // channels are cut to the same length even though the left one is silent.
    early[1][999] = 0.001f;  // above -72 dBFS
    convert::trim_tail(early, rate);
    EXPECT_EQ(early[0].size(), 3400u);
    EXPECT_EQ(early[1].size(), 3400u);
    // Silence becomes 50 ms.
    std::array<std::vector<float>, 2> quiet{std::vector<float>(9600, 0.0001f), std::vector<float>(9600, 0.0f)};
    // 0.0001 is -80 dBFS, below the threshold, so nothing counts as sound and the 2400 frames of
    // tail are what remains.
    convert::trim_tail(quiet, rate);
    EXPECT_EQ(quiet[0].size(), 2400u);
}

}  // namespace
