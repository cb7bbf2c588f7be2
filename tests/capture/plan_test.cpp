// Sampling profiles, the settings made from them, the plan of steps and the
// instructions for each step.
#include <gtest/gtest.h>

#include "capture/capture.hpp"
#include "capture_fixture.hpp"

namespace {

using namespace tutora_capture;

// An index past the last profile is not refused: the settings take the last profile's values but
// keep the number they were given. Index 12 therefore equals profile 9 with its number set to 12,
// and prof() still finds the synth keys for it. The counts are keys at the profile's own stride,
// so a changed range or step shows up here.
TEST(CaptureSettings, ProfilesGiveTheirNamesAndNoteCounts) {
    const std::size_t counts[] = {88, 45, 73, 42, 47, 35, 19, 37, 21, 25};
    const char* names[] = {"My grand piano",        "My upright piano",   "My electric piano",
                           "My acoustic guitar",    "My electric guitar", "My bass guitar",
                           "My strings & winds",    "My mallets & bells", "My synth pads & leads",
                           "My synth keys & plucks"};
    for (std::size_t i = 0; i < 10; ++i) {
        const Settings s = Settings::from_profile(i);
        EXPECT_EQ(s.notes(s.step).size(), counts[i]) << i;
        EXPECT_EQ(s.name, names[i]);
        EXPECT_EQ(s.right, std::optional<std::uint8_t>(1));
        EXPECT_EQ(s.channel, 1);
        EXPECT_TRUE(s.midi_out.empty());
    }
    const Settings far = Settings::from_profile(12);
    EXPECT_EQ(far.profile, 12u);
    Settings nine = Settings::from_profile(9);
    nine.profile = 12;
    EXPECT_EQ(far, nine);
    EXPECT_EQ(far.prof().kind, Kind::SynthKeys);
}

// notes() walks from the lower bound by the stride and adds the upper bound when the stride misses
// it. Stride 2 from 21 reaches 107, so 108 is appended and the top key still gets a sample.
TEST(CaptureSettings, NotesCoverTheRangeInEitherOrder) {
    Settings s = Settings::from_profile(1);
    const auto up = s.notes(2);
    EXPECT_EQ(up.front(), 21);
    EXPECT_EQ(up[up.size() - 2], 107);
    EXPECT_EQ(up.back(), 108);
    std::swap(s.lo, s.hi);
    EXPECT_EQ(s.notes(2), up);
    // With equal bounds the key comes back once, not a second time as the appended top key.
    s.lo = s.hi = 60;
    EXPECT_EQ(s.notes(1), std::vector<std::uint8_t>{60});
    s.lo = 40;
    s.hi = 44;
    // A stride of 0 counts as 1; taken literally, the walk would stay at 40 for ever.
    EXPECT_EQ(s.notes(0), (std::vector<std::uint8_t>{40, 41, 42, 43, 44}));
    // A stride wider than the range leaves just its two ends.
    EXPECT_EQ(s.notes(9), (std::vector<std::uint8_t>{40, 44}));
    s.lo = 0;
    s.hi = 255;
    // The walk needs a counter wider than eight bits: after 255 the next value must lie past the
    // top, where a byte would wrap to 254 and go on.
    EXPECT_EQ(s.notes(255), (std::vector<std::uint8_t>{0, 255}));
}

TEST(CapturePlan, BuiltInProfilesPlanTheirSteps) {
    // Whole plans, with layers, repeats and extras multiplied out. The plainest case is profile 8:
    // 21 keys in 3 layers give 63 steps.
    const std::size_t totals[] = {718, 330, 584, 403, 588, 437, 114, 370, 63, 75};
    for (std::size_t i = 0; i < 10; ++i) {
        const auto steps = plan(Settings::from_profile(i));
        EXPECT_EQ(steps.size(), totals[i]) << i;
        for (const auto& st : steps) {
            EXPECT_FALSE(st.file);
            EXPECT_FALSE(st.looped);
            EXPECT_GE(st.layers, 1);
            EXPECT_GE(st.rrs, 1);
        }
    }
    // The upright piano: pedal-down keys at stride 6 with the top key appended, three layers each.
    const auto upright = plan(Settings::from_profile(1));
    std::vector<int> pedal;
    // Taking layer 0 alone counts a key once instead of once per layer. From 21 in sixes the
    // fifteenth key is 105; 111 would pass the top, so 108 comes sixteenth.
    for (const auto& st : upright)
        if (st.part.kind == PartKind::PedalDown && st.layer == 0) pedal.push_back(st.note);
    ASSERT_EQ(pedal.size(), 16u);
    EXPECT_EQ(pedal[1], 27);
    EXPECT_EQ(pedal[14], 105);
    EXPECT_EQ(pedal[15], 108);
    // The acoustic guitar's release keys 40, 43 ... 79, 81; its noises last.
    const auto guitar = plan(Settings::from_profile(3));
    // 40 + 13 * 3 = 79, and 82 would pass the top key, so 81 closes the row. No layer filter is
    // needed: rel[1] is already 43, so key 40 has a single release step.
    std::vector<int> rel;
    for (const auto& st : guitar)
        if (st.part.kind == PartKind::Release) rel.push_back(st.note);
    EXPECT_EQ(rel.front(), 40);
    EXPECT_EQ(rel[1], 43);
    EXPECT_EQ(rel[rel.size() - 2], 79);
    EXPECT_EQ(rel.back(), 81);
    EXPECT_EQ(guitar.back().part.kind, PartKind::Body);
    EXPECT_EQ(guitar.back().rrs, 4);
    EXPECT_EQ(guitar[guitar.size() - 10].part.kind, PartKind::Fret);
}

TEST(CapturePlan, SwitchesApplyOnlyToTheirKinds) {
    Settings s = Settings::from_profile(0);
    // Zero layers and zero repeats count as one. With the extras off, the grand piano is left with
    // one step for each of its 88 keys.
    s.layers = 0;
    s.rr = 0;
    s.release = s.pedal_layer = s.noises = false;
    EXPECT_EQ(plan(s).size(), 88u);
    s.layers = 2;
    s.pedal_layer = true;
    auto steps = plan(s);
    // Pedal-down steps come after the sustained ones and take their layer count from the settings,
    // here 2.
    EXPECT_EQ(steps.back().part.kind, PartKind::PedalDown);
    EXPECT_EQ(steps.back().layers, 2);
    for (const std::size_t p : {2, 5, 6, 8, 9}) {
        Settings t = Settings::from_profile(p);
        const std::size_t before = plan(t).size();
        // These profiles have no steps for the two switches, so turning them on must not lengthen
        // the plan. Release is switched on for the synthesizers alone; for 2, 5 and 6 the test
        // leaves it as the profile has it.
        t.pedal_layer = t.noises = true;
        if (p == 8 || p == 9) t.release = true;
        EXPECT_EQ(plan(t).size(), before) << p;
    }
    // Synthesizers record one articulation, whatever the profile lists.
    Settings synth = Settings::from_profile(8);
    synth.lo = synth.hi = 60;
    // The three steps are the layers of key 60; a second articulation would make them six.
    EXPECT_EQ(plan(synth).size(), 3u);
}

// A sustain tag carries its articulation index without padding. The same tag stands in take names
// such as 060_sus0_C3_v1_rr1.wav, so changing one here changes what new files are called.
TEST(CapturePlan, PartTags) {
    EXPECT_EQ(Part::sustain(0).tag(), "sus0");
    EXPECT_EQ(Part::sustain(12).tag(), "sus12");
    const std::pair<PartKind, const char*> tags[] = {{PartKind::PedalDown, "ped"}, {PartKind::Release, "rel"},
                                                     {PartKind::PedalPress, "pdn"}, {PartKind::PedalLift, "pup"},
                                                     {PartKind::Fret, "fret"},      {PartKind::Body, "body"},
                                                     {PartKind::Pick, "pick"}};
    for (const auto& [k, t] : tags) EXPECT_EQ(Part::of(k).tag(), t);
}

using capture_test::step;

// step() takes the part, key, layer, number of layers, repeat and number of repeats. Layer and
// repeat count from zero, while the texts count takes from one.
TEST(CaptureInstruction, TextsForEachKindOfStep) {
    const Settings piano = Settings::from_profile(0), guitar = Settings::from_profile(3),
                   bass = Settings::from_profile(5), strings = Settings::from_profile(6);
    Settings pads = Settings::from_profile(8);

    // Octaves are numbered so that key 60 is C3: 21 / 12 - 2 gives -1, hence A-1.
    auto i = instruction(piano, step(Part::sustain(0), 21, 0, 5));
    EXPECT_EQ(i.heading, "A-1  pp  (very soft)");
    EXPECT_EQ(i.body,
              "Pedal up. Hold the key down until the sound has died away completely, then let go.\nKey 1 of 88, "
              "counting from the bottom.");

    // Key 47 lies two frets above the open A string at 45, and repeat index 1 reads as take 2.
    i = instruction(guitar, step(Part::sustain(0), 47, 2, 3, 1, 3));
    EXPECT_EQ(i.heading, "B1  ff  (very loud)");
    EXPECT_EQ(i.body, "Pick it · A string, fret 2 and let it ring until it is silent; other strings muted. · take 2 of 3");

    const std::pair<int, const char*> spots[] = {
        {64, "Pick it · open high E string and"}, {81, "Pick it · high E string, fret 17 and"},
        {39, "Pick it and"}, {59, "Pick it · open B string and"}};
    // rfind from position 0 can match at the start alone, which makes this a prefix test. Key 81
    // is 64 + 17, so fret 17 of the high E string; 39 lies below the lowest string at 40, so no
    // string is named.
    for (const auto& [key, start] : spots)
        EXPECT_EQ(instruction(guitar, step(Part::sustain(0), key, 0, 1)).body.rfind(start, 0), 0u) << key;
    // The bass has its own tuning: its E string is 28, and 32 is four frets up.
    EXPECT_EQ(instruction(bass, step(Part::sustain(1), 32, 0, 1)).body, "Palm muted · E string, fret 4. Let it stop by itself.");

    EXPECT_EQ(instruction(strings, step(Part::sustain(0), 60, 1, 3)).body,
              "A steady note for about 4 seconds, no vibrato swells, then stop cleanly.");
    EXPECT_EQ(instruction(strings, step(Part::sustain(1), 60, 1, 3)).body, "A short, separated note, then silence.");
    i = instruction(strings, step(Part::of(PartKind::Release), 60, 0, 2));
    EXPECT_EQ(i.heading, "C3  mp  · RELEASE");
    EXPECT_EQ(i.body, "Pedal up. Play it, hold about 4.0 s and when RELEASE NOW shows, let go of the key (we record the "
                      "damper falling).");
    EXPECT_EQ(instruction(strings, step(Part::of(PartKind::Release), 60, 1, 2)).heading, "C3  f  · RELEASE");
    // A single layer reads mf, between the mp and f of two layers.
    EXPECT_EQ(instruction(strings, step(Part::of(PartKind::Release), 60, 0, 1)).heading, "C3  mf  · RELEASE");

    i = instruction(pads, step(Part::sustain(0), 60, 1, 3));
    EXPECT_EQ(i.heading, "C3  mf  (medium loud)");
    EXPECT_EQ(i.body, "Play it and let it ring until silent.");
    pads.midi_out = "Synth";
    // With a MIDI output the heading gives the velocity to be sent instead of a dynamic word.
    // Layer 1 of 3 fits 127 * 2 / 3, rounded down to 84.
    i = instruction(pads, step(Part::sustain(0), 60, 1, 3));
    EXPECT_EQ(i.heading, "C3  ·  velocity 84");
    EXPECT_EQ(i.body, "Tutora plays it over MIDI, holds it 3.0 s and records the release. Nothing to do: keep the room "
                      "quiet.");

    i = instruction(piano, step(Part::of(PartKind::PedalDown), 60, 0, 3, 1, 3));
    EXPECT_EQ(i.heading, "C3  p  · PEDAL DOWN");
    // Pedal-down texts leave the take number out even with three repeats.
    EXPECT_EQ(i.body.find("take"), std::string::npos);
    EXPECT_EQ(instruction(piano, step(Part::of(PartKind::PedalPress), 60, 1, 2, 2, 3)).body,
              "No keys down. Press the sustain pedal firmly and keep it down · take 3 of 3.");
    // Pedal noises belong to no key, so the 60 in the step does not reach the heading; the layer
    // picks the manner, gently for layer 0 and firmly for layer 1 above.
    EXPECT_EQ(instruction(piano, step(Part::of(PartKind::PedalLift), 60, 0, 2)).heading, "PEDAL UP  ·  gently");
    EXPECT_EQ(instruction(guitar, step(Part::of(PartKind::Body), 60, 0, 1, 0, 4)).body,
              "Tap the guitar's body with a knuckle · take 1 of 4.");
    EXPECT_EQ(instruction(Settings::from_profile(7), step(Part::of(PartKind::Release), 60, 0, 2)).body.find("press the damper") !=
                  std::string::npos,
              true);
}

TEST(CaptureInstruction, DynamicWordsSpreadOverTheLayers) {
    const Settings s = Settings::from_profile(2);
    // A row's length is the number of layers passed in. Small counts stay near the middle of the
    // scale, and ppp and fff first appear with seven layers.
    const std::vector<std::vector<std::string>> words{
        {"mp", "f"},
        {"p", "mf", "ff"},
        {"p", "mp", "f", "ff"},
        {"pp", "p", "mf", "f", "ff"},
        {"pp", "p", "mp", "mf", "f", "ff"},
        {"ppp", "pp", "p", "mf", "f", "ff", "fff"},
        {"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff"},
    };
    for (const auto& list : words)
        for (std::size_t l = 0; l < list.size(); ++l) {
            // "C3" and two spaces take four characters, so the word starts at 4 and ends before
            // the bracket. A key with a longer name would shift it.
            const auto h = instruction(s, step(Part::sustain(0), 60, int(l), int(list.size()))).heading;
            EXPECT_EQ(h.substr(4, h.find("  (") - 4), list[l]) << list.size() << " " << l;
        }
    // Nine layers outnumber the eight words, so neighbours have to share one: layers 4 and 5 both
    // read mf.
    EXPECT_EQ(instruction(s, step(Part::sustain(0), 60, 4, 9)).heading.substr(4, 2), "mf");
    EXPECT_EQ(instruction(s, step(Part::sustain(0), 60, 5, 9)).heading.substr(4, 2), "mf");
}

}  // namespace
