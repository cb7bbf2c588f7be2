// The built-in Ferrovox patches: the generated library, the classic and
// showcase tables, their JSON forms, and the library's tags and default
// macros.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "fvx_builtin_keys.hpp"
#include "instruments/ferrovox/patches.hpp"
#include "instruments/ferrovox/library.hpp"
#include "instruments/ferrovox/presets.hpp"
#include "json/value.hpp"

namespace {

using synth::SynthParams;
using K = synthfx::PedalKind;
using S = modmatrix::Src;
using D = modmatrix::Dst;

// Looks a built-in patch up by its full key, such as "Pad/Warm Pad", with a linear search that
// stops at the first match. The reference points into the list factory() hands out, so callers may
// hold it only as long as that list lives.
const fvx_patches::Patch& by_key(std::string_view key) {
    for (const auto& p : fvx_patches::factory())
        if (p.key == key) return p;
    // A misspelt key throws instead of returning some other patch, so the test that asked ends as
    // a failure with the key in its message.
    throw std::runtime_error("no built-in patch " + std::string(key));
}

// ------------------------------------------------------------- the list

TEST(FvxBuiltin, EveryPatchExistsWithItsKeyInLibraryOrder) {
    // The key list fixes the order as well as the contents, so moving a patch within the library
    // fails here just as removing one does.
    const auto& list = fvx_patches::factory();
    // ASSERT, not EXPECT: the loop indexes builtin_patch_keys with the list's positions, and a
    // longer list would read past its end.
    ASSERT_EQ(list.size(), builtin_patch_keys.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& p = list[i];
        EXPECT_EQ(p.key, builtin_patch_keys[i]) << "at " << i;
        // The category goes into the key unchanged, spaces and ampersand included, as in "Bell &
        // FM/Tubular Bell".
        EXPECT_EQ(p.key, p.category + "/" + p.name);
        EXPECT_FALSE(p.file.has_value());
        // Stops the test here on a null pointer, because the next check dereferences params.
        ASSERT_TRUE(p.params);
        // The stored tags must equal what tags_of works out from the finished record, so a change
        // to the sound after tagging would show up here.
        EXPECT_EQ(p.tags, fvx_patches::tags_of(*p.params)) << p.key;
    }
    // A set drops duplicates, so two patches sharing a key make it smaller than the list. by_key
    // returns the first match, which means a duplicate would hide the second patch from it.
    std::set<std::string> unique;
    for (const auto& p : list) unique.insert(p.key);
    EXPECT_EQ(unique.size(), list.size());
}

// Counts by the category stored in the patch. The operator on the map creates missing entries, so
// a misspelt or additional category appears as an extra key and breaks the comparison. Nine
// categories of 64 make the 576 generated entries; the two tables add 15 and 16, for 607 in total.
TEST(FvxBuiltin, CountsPerCategory) {
    std::map<std::string, int> count;
    for (const auto& p : fvx_patches::factory()) ++count[p.category];
    const std::map<std::string, int> expected{
        {"Bass", 64},  {"Lead", 64},      {"Pad", 64},   {"Keys", 64},         {"Pluck", 64},
        {"Bell & FM", 64}, {"Strings & Brass", 64}, {"FX & Texture", 64}, {"Poly", 64},
        {"Showcase", 15},  {"Classics", 16},
    };
    EXPECT_EQ(count, expected);
}

// Every built-in patch written compactly and indented reads back equal to
// itself and writes the same bytes again; its value tree reads back too.
TEST(FvxBuiltin, EveryPatchRoundTripsThroughItsJsonForms) {
    for (const auto& p : fvx_patches::factory()) {
        const SynthParams& rec = *p.params;
        // A NaN is unequal even to itself, so comparing the record with itself finds one. Without
        // this check a NaN would surface below as a puzzling round-trip mismatch.
        EXPECT_TRUE(rec == rec) << p.key << " holds a value that is not a number";
        for (bool pretty : {false, true}) {
            const std::string text = synth::to_json(rec, pretty);
            SynthParams back;
            // from_json returns an error text that is empty on success. The ASSERT after it keeps
            // a failed read from being compared as if it were a complete record.
            const std::string err = synth::from_json(text, back);
            ASSERT_EQ(err, "") << p.key;
            EXPECT_TRUE(back == rec) << p.key << (pretty ? " (indented)" : " (compact)");
            EXPECT_EQ(synth::to_json(back, pretty), text) << p.key;
        }
        // Goes through the value tree alone, without text, so a failure here but not above points
        // at the tree conversion and not at the writer or parser.
        SynthParams from_tree;
        ASSERT_EQ(synth::from_value(synth::to_value(rec), from_tree), "") << p.key;
        EXPECT_TRUE(from_tree == rec) << p.key;
    }
}

// ------------------------------------------------------------- the generated library

TEST(FvxGenerated, LayoutAndLevels) {
    const auto lib = synth_library::library();
    ASSERT_EQ(lib.size(), 576u);

    // The first entry is the Bass base record with nothing but its level changed. That base sits
    // at -5 dB, as the "Sub Floor" row further down shows (-0.6 gives -5.6), so ending at -12
    // means an offset of -7 dB.
    SynthParams analog = synth_library::base(0);
    analog.volume_db = -12.0f;
    EXPECT_STREQ(lib.front().name, "Analog Mono");
    EXPECT_TRUE(lib.front().params == analog);
    // Categories are laid out in blocks of 64, so index 64 is the first entry of the second block.
    EXPECT_STREQ(lib[64].category, "Lead");
    EXPECT_STREQ(lib[64].name, "Saw Lead");
    EXPECT_STREQ(lib.back().category, "Poly");
    EXPECT_STREQ(lib.back().name, "Cosmic Poly");

    // Starting at 0 works because the expected minimum is negative; with no level below 0 the
    // result would stay 0 and fail the check.
    float lowest = 0.0f;
    int at_top = 0;
    for (const auto& e : lib) {
        lowest = std::min(lowest, e.params.volume_db);
        EXPECT_LE(e.params.volume_db, 6.0f) << e.name;
        // An exact float comparison is enough here: a level held at the top becomes exactly 6.0f
        // and is not merely close to it.
        if (e.params.volume_db == 6.0f) ++at_top;
    }
    EXPECT_FLOAT_EQ(lowest, -17.9f);  // never down at the -36 dB floor
    // The two are "Chord Pluck" and "Dub Chord". Before the limit they would reach -7 + 13.9 = 6.9
    // and -9 + 16.6 = 7.6 dB.
    EXPECT_EQ(at_top, 2);

    // Spot checks read through the patch list and not the library table, so they also show that a
    // level reaches the finished patch unchanged.
    struct Level {
        const char* key;
        float volume_db;
    };
    const Level levels[] = {
        {"Pluck/Chord Pluck", 6.0f},   {"Poly/Dub Chord", 6.0f},  {"Pluck/Future Pluck", 5.1f},
        {"Bass/Sub Floor", -5.6f},     {"Poly/Unison Poly", -7.0f}, {"FX & Texture/White Noise Riser", 1.1f},
        {"Lead/Square Lead", -12.9f},  {"Pad/Trance Pad", -2.1f},
    };
    for (const Level& l : levels) EXPECT_FLOAT_EQ(by_key(l.key).params->volume_db, l.volume_db) << l.key;
}

TEST(FvxGenerated, BaseIndexAboveSevenIsFxAndTexture) {
    // An index past the last category falls back to category 7 instead of failing, so a wrong
    // index goes unnoticed by its caller.
    EXPECT_TRUE(synth_library::base(9) == synth_library::base(7));
    EXPECT_TRUE(synth_library::base(1000) == synth_library::base(7));
    // The other seven bases must differ from number 7; if they were all alike, the two checks
    // above would prove nothing.
    for (unsigned c = 0; c < 7; ++c) EXPECT_FALSE(synth_library::base(c) == synth_library::base(7)) << c;
}

// Edits change sound settings only: the pedalboard keeps its default kinds
// except in the slots an edit switched on, and the arpeggiator, matrix,
// macros, second filter, side chain, modulation envelope, MPE, quality and
// key stay at their Init values.
TEST(FvxGenerated, EditsKeepTheirHandsOffEverythingElse) {
    // Default-constructed parameters stand for the Init values that the untouched sections are
    // compared with.
    const SynthParams init{};
    const auto board = synthfx::default_board();
    // Walks library() and not the patch list on purpose of meaning: patches from factory() may
    // already carry the standard macros and two matrix routes, as "Bass/Analog Mono" does, and
    // would fail the matrix and macro checks below.
    for (const auto& e : synth_library::library()) {
        const SynthParams& p = e.params;
        // The loop below indexes six slots on both boards, so a shorter board has to stop the test
        // first.
        ASSERT_EQ(p.pedals.size(), 6u) << e.name;
        for (std::size_t i = 0; i < 6; ++i) {
            const synthfx::Pedal& x = p.pedals[i];
            // A slot may differ from the default board only when it is switched on and not synced.
            // A slot that was changed but left off fails, since such a change could not be heard
            // but would still alter the record.
            EXPECT_TRUE(x == board[i] || (x.on && !x.sync)) << e.name << " slot " << i + 1;
        }
        EXPECT_TRUE(p.arp == init.arp) << e.name;
        EXPECT_TRUE(p.matrix == init.matrix) << e.name;
        EXPECT_TRUE(p.macros == init.macros) << e.name;
        EXPECT_TRUE(p.filter2 == init.filter2) << e.name;
        EXPECT_TRUE(p.sc == init.sc) << e.name;
        EXPECT_TRUE(p.menv == init.menv) << e.name;
        EXPECT_EQ(p.mpe, init.mpe);
        EXPECT_EQ(p.mpe_bend, init.mpe_bend);
        EXPECT_EQ(p.quality, init.quality);
        EXPECT_EQ(p.patch, "");
    }
    // A positive example, so that the loop above is not satisfied merely because no edit touches a
    // pedal: this entry replaces slot 3, index 2, with a tremolo.
    const SynthParams& ep = *by_key("Keys/Electric Piano").params;
    EXPECT_EQ(ep.pedals[2].kind, K::Tremolo);
    EXPECT_TRUE(ep.pedals[2].on);
}

// Thirty entries as written out in full: the category's base record with
// exactly the listed changes, and the level after the offset.
TEST(FvxGenerated, EntriesWrittenOutInFullHoldExactlyTheirChanges) {
    // One row describes an entry completely: which base to start from, what to change, and the
    // level to end at. A field the edit does not name is expected to keep the base's value.
    struct Row {
        const char* category;
        const char* name;
        int base;  // category index, -1 for the Poly base
        float offset_db;  // added to the edited record's level
        float volume_db;  // the level it ends at
        // A plain function pointer; the lambdas in the table convert to it because they capture
        // nothing. An edit that captured a variable would no longer compile here.
        void (*edit)(SynthParams&);
    };
    // clang-format off
    const Row rows[] = {
    {"Bass", "Sub Floor", 0, -0.6f, -5.6f, [](SynthParams& p) { p.osc1.level = 0.9f; p.osc1.wave = synth::Wave::Sine; p.osc2.level = 0.0f; p.sub = 0.5f; p.cutoff = 300.0f; p.reso = 0.05f; p.drive = 0.1f; p.env_amt = 0.6f; }},
    {"Lead", "Square Lead", 1, -5.9f, -12.9f, [](SynthParams& p) { p.osc1.wave = synth::Wave::Pulse; p.osc2.semi = 12.0f; p.osc2.fine = 4.0f; p.osc2.pw = 0.3f; p.osc2.level = 0.3f; p.osc2.wave = synth::Wave::Pulse; p.cutoff = 3000.0f; }},
    {"Pad", "Glass Pad", 2, 5.2f, -3.8f, [](SynthParams& p) { p.fm_op.env.a = 0.8f; p.fm_op.env.d = 2.0f; p.fm_op.env.r = 2.0f; p.fm_op.ratio = 4.0f; p.fm_op.amount = 0.25f; p.fm_op.target = synth::FmTarget::Osc1; p.fm_op.on = true; p.nebulo.mix = 0.4f; p.nebulo.decay = 7.0f; p.nebulo.mode = nebulo::Mode::Shimmer; p.osc1.level = 0.6f; p.osc1.wave = synth::Wave::Triangle; p.osc2.semi = 19.0f; p.osc2.fine = 0.0f; p.osc2.wave = synth::Wave::Sine; p.cutoff = 5000.0f; }},
    {"Keys", "Electric Piano", 3, -2.2f, -9.2f, [](SynthParams& p) { p.fm_op.env.d = 0.8f; p.fm_op.env.s = 0.1f; p.fm_op.ratio = 1.0f; p.fm_op.amount = 0.45f; p.fm_op.feedback = 0.1f; p.fm_op.target = synth::FmTarget::Osc1; p.fm_op.on = true; p.osc1.wave = synth::Wave::Sine; p.osc2.level = 0.0f; p.pedals[2] = synthfx::Pedal::make(synthfx::PedalKind::Tremolo, 0.35f, 0.3f, 0.2f, 1.0f, true); }},
    {"Pluck", "Marimba Pluck", 4, 4.4f, -2.6f, [](SynthParams& p) { p.osc1.wave = synth::Wave::Sine; p.osc2.semi = 24.0f; p.osc2.pw = 0.5f; p.osc2.level = 0.2f; p.osc2.wave = synth::Wave::Triangle; p.cutoff = 3000.0f; p.env_amt = 1.0f; }},
    {"Bell & FM", "Tubular Bell", 5, -3.2f, -11.2f, [](SynthParams& p) { p.fm_op.fine = 12.0f; p.fm_op.amount = 0.6f; p.aenv.d = 4.0f; p.aenv.r = 2.5f; }},
    {"Strings & Brass", "Brass Section", 6, -1.0f, -10.0f, [](SynthParams& p) { p.fenv.a = 0.06f; p.fenv.d = 0.5f; p.fenv.s = 0.5f; p.fenv.r = 0.3f; p.aenv.a = 0.05f; p.aenv.d = 0.4f; p.aenv.r = 0.3f; p.cutoff = 900.0f; p.env_amt = 1.8f; p.unison = 2; }},
    {"FX & Texture", "Riser", 7, 5.7f, -4.3f, [](SynthParams& p) { p.fenv.a = 4.0f; p.fenv.d = 0.1f; p.fenv.s = 1.0f; p.fenv.r = 1.0f; p.aenv.a = 4.0f; p.aenv.d = 0.1f; p.aenv.s = 1.0f; p.aenv.r = 1.0f; p.lfo1.rate = 0.2f; p.lfo1.cutoff = 0.0f; p.lfo1.shape = synth::LfoShape::Sine; p.noise = 0.5f; p.cutoff = 100.0f; p.env_amt = 4.0f; p.mode = synth::FilterMode::Hp; }},
    {"Bass", "Plushen Sub", 0, -5.6f, -10.6f, [](SynthParams& p) { p.osc1.level = 0.9f; p.osc1.wave = synth::Wave::Sine; p.osc2.semi = 12.0f; p.osc2.fine = 0.0f; p.osc2.pw = 0.5f; p.osc2.level = 0.15f; p.osc2.wave = synth::Wave::Triangle; p.sub = 0.2f; p.cutoff = 900.0f; p.drive = 0.15f; p.env_amt = 0.3f; p.pedals[0] = synthfx::Pedal::make(synthfx::PedalKind::Tube, 0.3f, 0.6f, 0.4f, 1.0f, true); }},
    {"Bass", "Techno Rumble", 0, 2.2f, -2.8f, [](SynthParams& p) { p.nebulo.mix = 0.35f; p.nebulo.decay = 4.0f; p.nebulo.on = true; p.osc1.level = 0.7f; p.osc2.level = 0.3f; p.fenv.a = 0.001f; p.fenv.d = 0.12f; p.fenv.s = 0.0f; p.fenv.r = 0.1f; p.aenv.a = 0.001f; p.aenv.d = 0.5f; p.aenv.s = 0.2f; p.aenv.r = 0.3f; p.out.hpf = 35.0f; p.cutoff = 220.0f; p.reso = 0.3f; p.env_amt = 1.2f; p.pedals[0] = synthfx::Pedal::make(synthfx::PedalKind::Tube, 0.7f, 0.5f, 0.4f, 1.0f, true); }},
    {"Lead", "Supersaw Anthem", 1, 0.3f, -6.7f, [](SynthParams& p) { p.nebulo.on = true; p.osc1.wave = synth::Wave::Hypersaw; p.osc2.semi = 12.0f; p.osc2.fine = 5.0f; p.osc2.level = 0.3f; p.hyper = 0.7f; p.cutoff = 5500.0f; p.detune = 0.2f; p.mono = false; p.unison = 4; p.pedals[2] = synthfx::Pedal::make(synthfx::PedalKind::Chorus, 0.25f, 0.4f, 0.9f, 0.3f, true); }},
    {"Lead", "Trance Pluck Lead", 1, 3.2f, -3.8f, [](SynthParams& p) { p.nebulo.mix = 0.25f; p.nebulo.decay = 2.5f; p.nebulo.mode = nebulo::Mode::Plate; p.nebulo.on = true; p.osc1.wave = synth::Wave::Hypersaw; p.fenv.a = 0.001f; p.fenv.d = 0.25f; p.fenv.s = 0.15f; p.fenv.r = 0.2f; p.aenv.a = 0.001f; p.aenv.d = 0.5f; p.aenv.s = 0.3f; p.aenv.r = 0.3f; p.cutoff = 900.0f; p.env_amt = 3.0f; p.mono = false; p.pedals[4] = synthfx::Pedal::make(synthfx::PedalKind::TapeEcho, 0.45f, 0.45f, 0.2f, 0.35f, true); }},
    {"Pad", "Synthwave Sunset", 2, 5.1f, -3.9f, [](SynthParams& p) { p.nebulo.mix = 0.4f; p.nebulo.decay = 6.0f; p.osc1.wave = synth::Wave::Saw; p.osc2.semi = 0.0f; p.osc2.fine = 9.0f; p.osc2.level = 0.6f; p.cutoff = 1500.0f; p.unison = 4; p.pedals[2] = synthfx::Pedal::make(synthfx::PedalKind::Chorus, 0.3f, 0.7f, 1.0f, 0.55f, true); }},
    {"Pad", "Trance Pad", 2, 6.9f, -2.1f, [](SynthParams& p) { p.nebulo.mix = 0.4f; p.aenv.a = 0.3f; p.aenv.d = 1.0f; p.aenv.s = 0.9f; p.aenv.r = 1.8f; p.hyper = 0.75f; p.cutoff = 3000.0f; p.unison = 4; }},
    {"Keys", "Suitcase Tines", 3, 1.0f, -6.0f, [](SynthParams& p) { p.fm_op.env.d = 0.9f; p.fm_op.env.s = 0.1f; p.fm_op.ratio = 1.0f; p.fm_op.amount = 0.55f; p.fm_op.feedback = 0.15f; p.fm_op.target = synth::FmTarget::Osc1; p.fm_op.on = true; p.osc1.wave = synth::Wave::Sine; p.osc2.level = 0.0f; p.pedals[0] = synthfx::Pedal::make(synthfx::PedalKind::Tube, 0.3f, 0.6f, 0.5f, 1.0f, true); p.pedals[2] = synthfx::Pedal::make(synthfx::PedalKind::Tremolo, 0.4f, 0.45f, 0.1f, 1.0f, true); }},
    {"Keys", "Bright DX Piano", 3, 0.5f, -6.5f, [](SynthParams& p) { p.fm_op.env.d = 0.2f; p.fm_op.env.s = 0.0f; p.fm_op.env.r = 0.2f; p.fm_op.ratio = 14.0f; p.fm_op.amount = 0.35f; p.fm_op.target = synth::FmTarget::Osc1; p.fm_op.on = true; p.osc1.wave = synth::Wave::Sine; p.osc2.level = 0.0f; p.aenv.a = 0.001f; p.aenv.d = 1.6f; p.aenv.s = 0.15f; p.aenv.r = 0.5f; p.pedals[2] = synthfx::Pedal::make(synthfx::PedalKind::Chorus, 0.3f, 0.5f, 0.8f, 0.35f, true); }},
    {"Pluck", "Trance Lead Pluck", 4, 10.3f, 3.3f, [](SynthParams& p) { p.nebulo.mix = 0.35f; p.nebulo.decay = 3.5f; p.nebulo.mode = nebulo::Mode::Hall; p.osc1.wave = synth::Wave::Hypersaw; p.fenv.d = 0.22f; p.hyper = 0.6f; p.cutoff = 600.0f; p.env_amt = 3.8f; p.unison = 3; p.pedals[4] = synthfx::Pedal::make(synthfx::PedalKind::TapeEcho, 0.45f, 0.45f, 0.2f, 0.35f, true); }},
    {"Pluck", "Future Pluck", 4, 7.1f, 5.1f, [](SynthParams& p) { p.volume_db = -2.0f; p.nebulo.mix = 0.3f; p.nebulo.decay = 2.5f; p.osc1.level = 0.95f; p.osc2.fine = 8.0f; p.osc2.pw = 0.5f; p.osc2.level = 0.65f; p.osc2.wave = synth::Wave::Saw; p.cutoff = 1300.0f; p.env_amt = 3.6f; p.detune = 0.2f; p.unison = 4; p.pedals[2] = synthfx::Pedal::make(synthfx::PedalKind::Chorus, 0.3f, 0.5f, 1.0f, 0.4f, true); }},
    {"Bell & FM", "Crystal Bowl", 5, -2.6f, -10.6f, [](SynthParams& p) { p.fm_op.ratio = 2.0f; p.fm_op.fine = 6.0f; p.fm_op.amount = 0.15f; p.nebulo.mix = 0.45f; p.nebulo.decay = 10.0f; p.nebulo.mode = nebulo::Mode::Hall; p.aenv.a = 0.05f; p.aenv.d = 7.0f; p.aenv.s = 0.3f; p.aenv.r = 6.0f; }},
    {"Bell & FM", "Cathedral Bells", 5, -0.8f, -8.8f, [](SynthParams& p) { p.fm_op.env.d = 3.5f; p.fm_op.env.s = 0.1f; p.fm_op.env.r = 2.5f; p.fm_op.ratio = 3.0f; p.fm_op.fine = 35.0f; p.fm_op.amount = 0.7f; p.nebulo.mix = 0.5f; p.nebulo.decay = 12.0f; p.nebulo.size = 1.0f; p.nebulo.predelay = 0.06f; p.nebulo.mode = nebulo::Mode::Hall; p.aenv.d = 7.0f; p.aenv.r = 5.0f; }},
    {"Strings & Brass", "Film Violins", 6, -1.0f, -10.0f, [](SynthParams& p) { p.nebulo.mix = 0.4f; p.nebulo.decay = 5.0f; p.osc1.semi = 12.0f; p.osc1.level = 0.7f; p.osc2.semi = 12.0f; p.osc2.fine = -6.0f; p.osc2.level = 0.6f; p.aenv.a = 0.4f; p.aenv.d = 0.8f; p.aenv.s = 0.9f; p.aenv.r = 1.2f; p.lfo1.rate = 5.4f; p.lfo1.pitch = 0.06f; p.cutoff = 3500.0f; p.unison = 4; }},
    {"Strings & Brass", "Low Strings Ostinato", 6, 0.6f, -8.4f, [](SynthParams& p) { p.osc1.semi = -12.0f; p.osc2.semi = -12.0f; p.fenv.a = 0.01f; p.fenv.d = 0.25f; p.fenv.s = 0.3f; p.fenv.r = 0.2f; p.aenv.a = 0.01f; p.aenv.d = 0.3f; p.aenv.s = 0.6f; p.aenv.r = 0.2f; p.cutoff = 1000.0f; p.env_amt = 1.5f; }},
    {"FX & Texture", "White Noise Riser", 7, 11.1f, 1.1f, [](SynthParams& p) { p.nebulo.decay = 5.0f; p.nebulo.mode = nebulo::Mode::Hall; p.osc1.level = 0.0f; p.osc2.level = 0.0f; p.fenv.a = 5.0f; p.fenv.d = 0.1f; p.fenv.s = 1.0f; p.fenv.r = 1.0f; p.aenv.a = 5.0f; p.aenv.d = 0.1f; p.aenv.s = 1.0f; p.aenv.r = 1.0f; p.lfo1.rate = 0.2f; p.lfo1.cutoff = 0.0f; p.lfo1.shape = synth::LfoShape::Sine; p.noise = 0.9f; p.cutoff = 150.0f; p.env_amt = 5.0f; p.mode = synth::FilterMode::Hp; }},
    {"FX & Texture", "Pitch Riser", 7, 2.1f, -7.9f, [](SynthParams& p) { p.nebulo.mix = 0.45f; p.nebulo.decay = 5.0f; p.nebulo.mode = nebulo::Mode::Hall; p.osc1.wave = synth::Wave::Hypersaw; p.lfo1.rate = 0.25f; p.lfo1.pitch = 12.0f; p.lfo1.cutoff = 2.0f; p.lfo1.shape = synth::LfoShape::Saw; p.cutoff = 800.0f; }},
    {"Poly", "Rave Chord Stab", -1, 13.4f, 4.4f, [](SynthParams& p) { p.nebulo.mix = 0.25f; p.nebulo.decay = 2.5f; p.nebulo.mode = nebulo::Mode::Hall; p.osc1.level = 0.8f; p.osc2.semi = 7.0f; p.osc2.fine = 6.0f; p.osc2.level = 0.55f; p.fenv.a = 0.001f; p.fenv.d = 0.27f; p.fenv.s = 0.0f; p.fenv.r = 0.18f; p.aenv.a = 0.001f; p.aenv.d = 0.45f; p.aenv.s = 0.0f; p.aenv.r = 0.225f; p.cutoff = 1100.0f; p.reso = 0.3f; p.env_amt = 2.6f; p.detune = 0.15f; p.unison = 2; p.pedals[4] = synthfx::Pedal::make(synthfx::PedalKind::TapeEcho, 0.375f, 0.35f, 0.3f, 0.25f, true); }},
    {"Poly", "Warm Poly", -1, 1.3f, -7.7f, [](SynthParams& p) { p.fenv.a = 0.01f; p.fenv.d = 0.8f; p.fenv.s = 0.5f; p.fenv.r = 0.5f; p.aenv.a = 0.01f; p.aenv.s = 0.85f; p.aenv.r = 0.5f; p.character.drift = 0.3f; p.cutoff = 1100.0f; p.env_amt = 1.0f; p.unison = 2; }},
    {"Poly", "Brass Poly", -1, -0.1f, -9.1f, [](SynthParams& p) { p.fenv.a = 0.06f; p.fenv.d = 0.5f; p.fenv.s = 0.45f; p.fenv.r = 0.3f; p.aenv.a = 0.03f; p.aenv.d = 0.4f; p.aenv.s = 0.85f; p.aenv.r = 0.3f; p.cutoff = 700.0f; p.env_amt = 2.4f; p.detune = 0.14f; p.unison = 3; p.pedals[5] = synthfx::Pedal::make(synthfx::PedalKind::Exciter, 0.3f, 0.5f, 0.3f, 0.5f, true); }},
    {"Pluck", "Chord Pluck", 4, 13.9f, 6.0f, [](SynthParams& p) { p.nebulo.mix = 0.3f; p.nebulo.decay = 2.2f; p.osc2.fine = 6.0f; p.osc2.pw = 0.5f; p.osc2.level = 0.6f; p.osc2.wave = synth::Wave::Saw; p.pedals[2] = synthfx::Pedal::make(synthfx::PedalKind::Chorus, 0.3f, 0.4f, 0.8f, 0.4f, true); }},
    {"Poly", "Dub Chord", -1, 16.6f, 6.0f, [](SynthParams& p) { p.nebulo.mix = 0.35f; p.nebulo.decay = 4.5f; p.nebulo.mode = nebulo::Mode::Hall; p.osc1.level = 0.7f; p.osc2.fine = -6.0f; p.osc2.pw = 0.4f; p.osc2.level = 0.5f; p.osc2.wave = synth::Wave::Pulse; p.fenv.a = 0.001f; p.fenv.d = 0.24f; p.fenv.s = 0.0f; p.fenv.r = 0.16f; p.aenv.a = 0.001f; p.aenv.d = 0.4f; p.aenv.s = 0.0f; p.aenv.r = 0.2f; p.out.hpf = 120.0f; p.cutoff = 700.0f; p.reso = 0.3f; p.env_amt = 1.6f; p.pedals[4] = synthfx::Pedal::make(synthfx::PedalKind::TapeEcho, 0.66f, 0.65f, 0.5f, 0.45f, true); }},
    {"Poly", "Unison Poly", -1, 4.0f, -7.0f, [](SynthParams& p) { p.volume_db = -11.0f; p.cutoff = 2000.0f; p.detune = 0.2f; p.spread = 1.0f; p.unison = 6; }},
    };
    // clang-format on
    const auto lib = synth_library::library();
    // For each row the expected record is rebuilt from the base and the edit, then compared with
    // the library's entry in two stages: the level by tolerance, the rest exactly.
    for (const Row& r : rows) {
        // The sign has to be tested before the cast. Cast to unsigned, -1 becomes a huge index,
        // and base() would answer with the FX & Texture record instead of the Poly one.
        SynthParams want = r.base < 0 ? synth_library_poly::base() : synth_library::base(static_cast<unsigned>(r.base));
        // Must run before the offset is added, because an edit may set the level itself. "Future
        // Pluck" sets -2.0, and the offset of 7.1 brings it to 5.1; added to the base's -7 it
        // would give 0.1.
        r.edit(want);
        // The names are C strings, so both sides go through string_view to compare characters;
        // comparing the pointers would compare addresses. Matching the category too keeps apart
        // entries that share a name.
        const auto at = std::find_if(lib.begin(), lib.end(), [&](const synth_library::Entry& e) {
            return std::string_view(e.category) == r.category && std::string_view(e.name) == r.name;
        });
        // Guards the dereferences of the iterator that follow.
        ASSERT_NE(at, lib.end()) << r.name;
        // Checks the library against the level written in the row; the next check ties that same
        // level to the base, the edit and the offset. A small tolerance is needed because sums of
        // decimal floats are not exact.
        EXPECT_NEAR(at->params.volume_db, r.volume_db, 1e-5) << r.name;
        // the level is the edited record's (some edits set it themselves)
        // plus the offset, held at the +6 dB top
        EXPECT_NEAR(std::min(want.volume_db + r.offset_db, 6.0f), r.volume_db, 1e-4) << r.name;
        // The level has been checked above, so it is copied over. Otherwise a rounding difference
        // in its last digit would fail the exact comparison of the rest.
        want.volume_db = at->params.volume_db;
        // Comparing the indented JSON covers the fields that are written out, and on a mismatch
        // the message shows the differing lines instead of only saying that two records are
        // unequal.
        EXPECT_EQ(synth::to_json(at->params, true), synth::to_json(want, true)) << r.name;
    }
}

// ------------------------------------------------------------- the classic and showcase tables

TEST(FvxTables, ClassicTable) {
    const auto t = synth::presets();
    // Indexes up to 15 are used below, so a short table must end the test here.
    ASSERT_EQ(t.size(), 16u);
    EXPECT_STREQ(t[0].name, "Init");
    // "Init" has to equal a default-constructed record in full, its empty patch key included.
    EXPECT_TRUE(t[0].params == SynthParams{});
    EXPECT_STREQ(t[1].name, "Neon Stack");
    EXPECT_STREQ(t[4].name, "Glass Pad");
    // The raw table entries carry no patch key, routes or macros of their own. The macro names
    // seen on "Classics/Init" in the patch list are added later, when the list is built.
    for (const auto& e : t) {
        EXPECT_EQ(e.params.patch, "") << e.name;
        EXPECT_TRUE(e.params.matrix == SynthParams{}.matrix) << e.name;
        EXPECT_TRUE(e.params.macros == SynthParams{}.macros) << e.name;
        EXPECT_FALSE(e.params.arp.on) << e.name;
        EXPECT_EQ(e.params.pedals.size(), 6u) << e.name;
    }
    // Indexes 8 to 15 build their own boards; all but "Fuzz Bass" switch the reverb on.
    for (std::size_t i = 8; i < 16; ++i) {
        // Going by index means that reordering the table changes which entries these two checks
        // apply to.
        EXPECT_FALSE(t[i].params.pedals == synthfx::default_board()) << t[i].name;
        // One comparison covers both directions: the reverb must be on for the seven other entries
        // and off for "Fuzz Bass". The name becomes a std::string so that its text is compared,
        // not its address.
        EXPECT_EQ(t[i].params.nebulo.on, std::string(t[i].name) != "Fuzz Bass") << t[i].name;
    }
    // Two chosen pedals come first and are on, and four fill the board and are off. This is the
    // same order of kinds as the first case of PedalBoardBuilder.
    const auto& lake = t[8].params.pedals;
    const K lake_kinds[] = {K::Ice, K::Chorus, K::Phaser, K::TapeEcho, K::Cabinet, K::Tube};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(lake[i].kind, lake_kinds[i]);
        EXPECT_EQ(lake[i].on, i < 2);
    }
}

TEST(FvxTables, ShowcaseTable) {
    const auto t = synth::showcase();
    ASSERT_EQ(t.size(), 15u);
    EXPECT_STREQ(t[0].name, "Belliverse");
    // This entry already names its own key, whereas the others in the table leave it empty, which
    // is why the loop below starts at index 1.
    EXPECT_EQ(t[0].params.patch, "Showcase/Belliverse");
    // These totals cover indexes 1 to 14, so "Belliverse" is not counted in any of them.
    int mpe = 0, arps = 0, with_routes = 0;
    for (std::size_t i = 1; i < t.size(); ++i) {
        const SynthParams& p = t[i].params;
        EXPECT_EQ(p.patch, "") << t[i].name;
        // Stops before the macro access below if the count is wrong.
        ASSERT_EQ(p.macros.size(), 4u) << t[i].name;
        // "Macro 1" is the name an untouched first macro has, so this asks that the entry names
        // its own.
        EXPECT_NE(p.macros[0].name, "Macro 1") << t[i].name;
        mpe += p.mpe;
        arps += p.arp.on;
        // The number of patches with at least one switched-on slot, not the number of routes:
        // any_of yields true or false, which adds 1 or 0.
        with_routes += std::any_of(p.matrix.begin(), p.matrix.end(), [](const auto& s) { return s.on; });
    }
    EXPECT_EQ(mpe, 1);
    EXPECT_EQ(arps, 2);
    EXPECT_EQ(with_routes, 12);

    // Finds a showcase entry by name. The explicit return type matters: without it the lambda
    // would return a copy of the whole record. The reference points into t, which stays alive to
    // the end of the test.
    auto named = [&](std::string_view n) -> const SynthParams& {
        for (const auto& e : t)
            if (n == e.name) return e.params;
        throw std::runtime_error("missing");
    };
    EXPECT_TRUE(named("MPE Glass Lead").mpe);

    const SynthParams& fold = named("Fold Bass");
    // "Wobble" has no links and acts through the matrix instead, as the via source of the second
    // slot. Macro3 is counted from 1 and so refers to macros[2].
    EXPECT_EQ(fold.macros[2].name, "Wobble");
    EXPECT_TRUE(fold.macros[2].links.empty());
    EXPECT_EQ(fold.matrix[1].via, S::Macro3);

    const SynthParams& gate = named("Trance Gate");
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas inside them would split the macro's argument. The gate uses two equal routes from LFO
    // 1 to the amp, one fixed and one that depends on macro 1.
    EXPECT_TRUE((gate.matrix[0] == modmatrix::Slot{true, S::Lfo1, D::Amp, -0.5f, S::None}));
    EXPECT_TRUE((gate.matrix[1] == modmatrix::Slot{true, S::Lfo1, D::Amp, -0.5f, S::Macro1}));
    EXPECT_FALSE(gate.matrix[2].on);
    // ASSERT because the next line reads links[0].
    ASSERT_EQ(gate.macros[0].links.size(), 1u);
    // The link must exist even though its depth is 0; a list cleared of links without effect would
    // fail.
    EXPECT_EQ(gate.macros[0].links[0], (modmatrix::Link{D::Amp, 0.0f}));

    const SynthParams& shimmer = named("Shimmer Arp");
    // Eight steps play, but the pattern holds sixteen. The loop checks the stored ones past the
    // step count as well, with accents at 0, 4, 8 and 12.
    EXPECT_EQ(shimmer.arp.steps, 8);
    for (std::size_t s = 0; s < 16; ++s) {
        EXPECT_EQ(shimmer.arp.pattern[s].accent, s % 4 == 0) << s;
        EXPECT_TRUE(shimmer.arp.pattern[s].on);
    }

    const SynthParams& acid = named("Acid Pattern");
    EXPECT_EQ(acid.arp.steps, 16);
    // These sets count steps from 1, as a musician would, while the pattern counts from 0, hence
    // the s - 1 below. The accent on step 7 is pattern[6].
    const std::set<std::size_t> accents{1, 7, 9, 13}, rests{4, 11, 15}, ties{5, 12};
    for (std::size_t s = 1; s <= 16; ++s) {
        // Both answers are checked for each step, so an accent, rest or tie that is not in its set
        // fails just like one that is missing.
        EXPECT_EQ(acid.arp.pattern[s - 1].accent, accents.count(s) == 1) << s;
        EXPECT_EQ(acid.arp.pattern[s - 1].on, rests.count(s) == 0) << s;
        EXPECT_EQ(acid.arp.pattern[s - 1].tie, ties.count(s) == 1) << s;
    }
    EXPECT_TRUE(named("Drawbar Organ").pedals[0].on);
}

// The built-in "Belliverse" text must read: a failure would silently give
// every new track the Init sound.
TEST(FvxTables, BelliverseTextReadsAndHoldsItsSound) {
    SynthParams read;
    ASSERT_EQ(synth::from_json(synth::belliverse_text(), read), "");
    // The text itself names no patch. The key is added when belliverse() builds the record, as the
    // end of this test shows.
    EXPECT_EQ(read.patch, "");
    const std::string_view text = synth::belliverse_text();
    // The quotes are part of the search, so it looks for a JSON key of that name and not for the
    // letters inside a longer word.
    EXPECT_EQ(text.find("\"pad\""), std::string_view::npos);

    // Starts from the defaults and lists just the differences. Since the whole record is compared
    // at the end, a setting in the text that is missing here fails the test.
    SynthParams e{};
    e.osc1.semi = 24;
    e.osc2.wave = synth::Wave::Sine;
    e.osc2.semi = 36;
    e.osc2.fine = 5;
    e.osc2.level = 0.15f;
    // Equality is exact for the floats, so long values like this one need enough digits to become
    // the same float as the number in the text. Shortening them would break the comparison.
    e.ring = 0.53216153f;
    e.hyper = 0.7478732f;
    e.cutoff = 919.9879f;
    e.reso = 0.4313584f;
    e.env_amt = 3.6395664f;
    e.key_track = 0.7f;
    e.vel_filter = 0.6f;
    e.fenv.a = 0.0005f;
    e.fenv.d = 0.9f;
    e.fenv.s = 0.25f;
    e.aenv = {0.0005f, 1.6f, 0.0f, 1.0f};
    e.vel_amp = 0.7f;
    e.unison = 4;
    e.detune = 0.18947484f;
    e.spread = 0.618598f;
    e.glide = 0.01751285f;
    e.bend_range = 0.0f;
    e.volume_db = -8.5f;
    e.fm_op.amount = 0.47395843f;
    e.fm_op.env.a = 0.0005f;
    e.character.jitter = 0.31293422f;
    e.character.wobble = 0.22441405f;
    e.character.drift = 0.1f;
    e.pedals[0].on = true;
    // The first pedal is switched on with this setting at zero; its kind and other settings stay
    // as the default board has them.
    e.pedals[0].a = 0.0f;
    e.nebulo.on = true;
    e.nebulo.mode = nebulo::Mode::Shimmer;
    e.nebulo.mix = 0.576998f;
    e.nebulo.decay = 13.447246f;
    EXPECT_TRUE(read == e);
    // The finished patch differs from the text in the key alone, so the same expected record
    // serves for both checks.
    e.patch = "Showcase/Belliverse";
    EXPECT_TRUE(synth::belliverse() == e);
}

TEST(FvxTables, PedalBoardBuilder) {
    const auto board = synthfx::default_board();
    // Returns the first pedal of a kind on the default board, or null if the board has none. The
    // pointer refers to the local board, which outlives its uses below.
    auto find_default = [&](K k) -> const synthfx::Pedal* {
        for (const auto& p : board)
            if (p.kind == k) return &p;
        return nullptr;
    };

    // The chosen pedals and the kinds expected on the finished board, in order.
    struct Case {
        std::vector<synth::PedalSpec> chosen;
        std::vector<K> kinds;
    };
    // The empty case shows the filling order: Chorus, Phaser, TapeEcho, Cabinet, Tube, Warp. With
    // Ice and Chorus chosen, Chorus is skipped as already present, the next four fill the board to
    // six, and Warp no longer fits. Seven chosen pedals all stay, the repeated Fuzz included, so
    // six is the size to fill up to and not a limit.
    const Case cases[] = {
        {{{K::Ice, 0.6f, 0.6f, 0.55f, 0.5f}, {K::Chorus, 0.2f, 0.4f, 0.9f, 0.35f}},
         {K::Ice, K::Chorus, K::Phaser, K::TapeEcho, K::Cabinet, K::Tube}},
        {{}, {K::Chorus, K::Phaser, K::TapeEcho, K::Cabinet, K::Tube, K::Warp}},
        {{{K::Fuzz, 1, 1, 1, 1}, {K::Fuzz, 1, 1, 1, 1}, {K::Ice, 1, 1, 1, 1}, {K::Vibe, 1, 1, 1, 1},
          {K::Swell, 1, 1, 1, 1}, {K::Reverse, 1, 1, 1, 1}, {K::Stutter, 1, 1, 1, 1}},
         {K::Fuzz, K::Fuzz, K::Ice, K::Vibe, K::Swell, K::Reverse, K::Stutter}},
    };
    for (const Case& c : cases) {
        const auto out = synth::pedal_board(c.chosen);
        // Keeps the loop from reading past the expected kinds if the board has a different length.
        ASSERT_EQ(out.size(), c.kinds.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].kind, c.kinds[i]) << i;
            EXPECT_FALSE(out[i].sync);
            // Chosen pedals sit at the front in the order given, so the position alone tells them
            // from the filled ones.
            const bool chosen = i < c.chosen.size();
            // Choosing a pedal switches it on; a filled one is present but off, so it does not
            // change the sound.
            EXPECT_EQ(out[i].on, chosen) << i;
            if (chosen) {
                EXPECT_EQ(out[i].a, c.chosen[i].a);
                EXPECT_EQ(out[i].mix, c.chosen[i].mix);
            } else if (const synthfx::Pedal* d = find_default(out[i].kind)) {
                // Filled pedals of the kinds on the default board carry its settings.
                EXPECT_TRUE(out[i] == *d) << i;
            }
        }
    }
}

// Slots 0 to 4 give the standard set of four.
TEST(FvxTables, DefaultMacroSlots) {
    std::vector<modmatrix::Macro> m;
    synth::default_macros(0, 4, m);
    EXPECT_TRUE(m == modmatrix::default_macros());
    // The second number is the end and not a count: continuing from 4 to 6 leaves six macros,
    // where a count would have made ten. Names count from 1, so index 5 is "Macro 6".
    synth::default_macros(4, 6, m);
    ASSERT_EQ(m.size(), 6u);
    EXPECT_EQ(m[5].name, "Macro 6");
}

// ------------------------------------------------------------- default macros and tags

TEST(FvxLibrary, DefaultMacrosFollowTheReverb) {
    // The two cases differ in the fourth macro alone; the other three names and both routes are
    // the same for them.
    struct Case {
        const char* key;
        const char* fourth;
    };
    for (const Case c : {Case{"Pad/Warm Pad", "Space"}, Case{"Bass/Analog Mono", "Body"}}) {
        const SynthParams& p = *by_key(c.key).params;
        ASSERT_EQ(p.macros.size(), 4u);
        EXPECT_EQ(p.macros[0].name, "Brightness");
        EXPECT_EQ(p.macros[1].name, "Grit");
        EXPECT_EQ(p.macros[2].name, "Motion");
        EXPECT_EQ(p.macros[3].name, c.fourth);
        // This route is what gives the "Motion" macro its effect: it sits at macros[2], and Macro3
        // is the via source here. The second route, from pressure, needs no macro.
        EXPECT_TRUE((p.matrix[0] == modmatrix::Slot{true, S::Lfo2, D::Cutoff, 0.25f, S::Macro3}));
        EXPECT_TRUE((p.matrix[1] == modmatrix::Slot{true, S::Pressure, D::Cutoff, 0.2f, S::None}));
        EXPECT_FALSE(p.matrix[2].on);
    }
    // Showcase patches keep their own macros; classics get the standard ones.
    EXPECT_EQ(by_key("Showcase/Acid Pattern").params->macros[0].name, "Squelch");
    // The "Belliverse" record has default macros and an empty matrix, so by the rule for unrouted
    // patches it would receive the standard names. It keeps "Macro 1", which shows that showcase
    // patches are left out whatever they contain.
    EXPECT_EQ(by_key("Showcase/Belliverse").params->macros[0].name, "Macro 1");
    EXPECT_EQ(by_key("Classics/Init").params->macros[0].name, "Brightness");
}

TEST(FvxLibrary, DefaultMacrosLeaveRoutedPatchesAlone) {
    SynthParams routed{};
    // One working route is enough to leave the patch alone, even in a slot the standard routes
    // would not use. The comparison is of whole records, so nothing else may change either.
    routed.matrix[5] = {true, S::Velocity, D::Cutoff, 0.1f, S::None};
    EXPECT_TRUE(fvx_patches::with_default_macros(routed) == routed);

    SynthParams linked{};
    // A macro link counts as routing too, with the matrix still empty.
    linked.macros[3].links.push_back({D::Pan, 0.3f});
    EXPECT_TRUE(fvx_patches::with_default_macros(linked) == linked);

    // Slots that do nothing do not count as routes.
    SynthParams idle{};
    // Three ways for a slot to do nothing: a depth of zero, the switch off, and no source. A patch
    // with just these still receives the standard macros.
    idle.matrix[0] = {true, S::Lfo1, D::Cutoff, 0.0f, S::None};
    idle.matrix[1] = {false, S::Lfo1, D::Cutoff, 0.5f, S::None};
    idle.matrix[2] = {true, S::None, D::Cutoff, 0.5f, S::None};
    const SynthParams out = fvx_patches::with_default_macros(idle);
    EXPECT_EQ(out.macros[0].name, "Brightness");
    // The standard routes go into slots 0 and 1, so the idle entry at index 2 must come through
    // unchanged.
    EXPECT_TRUE(out.matrix[2] == idle.matrix[2]);
}

// Tags follow from the settings alone. Many edits set detune to 0 because Init's 0.15 would
// otherwise add "warm" to the result.
TEST(FvxLibrary, TagRules) {
    using Edit = void (*)(SynthParams&);
    // The brightness cases turn on cutoff × 2^(depth × sustain). 3001 × 2^(2 × 0.5) is 6002 and
    // bright, while 3000 gives exactly 6000 and is not. Cutoff 1000 with depth -3 stays at 1000
    // and is still warm; if the negative depth counted it would fall to about 536, below the 700
    // where warm starts.
    struct Case {
        const char* what;
        Edit edit;
        // Listed in the order tags_of returns them; the comparison is of whole lists, so the right
        // tags in another order fail.
        std::vector<std::string> tags;
    };
    // Init: cutoff 3000, env 2 oct × sustain 0.3: 3000 × 2^0.6 ≈ 4547, saw with detune 0.15.
    const Case cases[] = {
        {"init", [](SynthParams&) {}, {"warm"}},
        {"bright at just above 6000", [](SynthParams& p) { p.cutoff = 3001, p.fenv.s = 0.5f, p.detune = 0; }, {"bright"}},
        {"6000 exactly is not bright", [](SynthParams& p) { p.cutoff = 3000, p.fenv.s = 0.5f; }, {"warm"}},
        {"dark; negative depth counts as none", [](SynthParams& p) { p.cutoff = 1000, p.env_amt = -3; }, {"dark", "warm"}},
        {"depth that is not a number counts as none",
         [](SynthParams& p) { p.cutoff = 7000, p.env_amt = NAN, p.osc1.wave = synth::Wave::Sine; }, {"bright"}},
        {"warm from 700", [](SynthParams& p) { p.cutoff = 700, p.env_amt = 0; }, {"dark", "warm"}},
        {"not warm at 5000", [](SynthParams& p) { p.cutoff = 5000, p.env_amt = 0; }, {}},
        {"not warm without life", [](SynthParams& p) { p.detune = 0.12f; }, {}},
        {"plucky", [](SynthParams& p) { p.aenv = {0.001f, 0.5f, 0.1f, 0.2f}, p.detune = 0; }, {"plucky"}},
        {"pad", [](SynthParams& p) { p.aenv = {0.5f, 1, 0.8f, 1}, p.detune = 0; }, {"pad"}},
        {"evolving by slow LFO",
         [](SynthParams& p) { p.detune = 0, p.lfo2.cutoff = 0.4f, p.lfo2.rate = 0.2f; }, {"evolving"}},
        {"evolving by long reverb", [](SynthParams& p) { p.detune = 0, p.nebulo.on = true, p.nebulo.decay = 7; },
         {"evolving"}},
        {"evolving by mod envelope",
         [](SynthParams& p) { p.detune = 0, p.matrix[4] = {true, S::ModEnv, D::Pitch, -0.4f, S::None}; },
         {"evolving"}},
        {"aggressive by drive", [](SynthParams& p) { p.detune = 0, p.drive = 0.6f; }, {"aggressive"}},
        {"aggressive by a hot tube elsewhere on the board",
         [](SynthParams& p) {
             // Removes the detune so that "warm" does not appear beside the tag under test.
             p.detune = 0;
             // Slot 1 is switched on but set low, at 0.2. The high setting of 0.8 goes to a tube
             // in the fourth slot, so a rule that looked at the first pedal alone would miss it.
             p.pedals[0].on = true, p.pedals[0].a = 0.2f;
             p.pedals[3].kind = K::Tube, p.pedals[3].a = 0.8f;
         },
         {"aggressive"}},
        {"a quiet fuzz is not aggressive",
         [](SynthParams& p) { p.detune = 0, p.pedals[1].kind = K::Fuzz, p.pedals[1].on = true, p.pedals[1].mix = 0.05f; },
         {}},
        {"wide", [](SynthParams& p) { p.detune = 0, p.spread = 0.6f, p.unison = 3; }, {"warm", "wide"}},
        {"mono, fm, lo-fi, spacey, arp, expressive",
         [](SynthParams& p) {
             // A single edit sets off six tags, which also pins down their order. With detune at
             // 0, "warm" stays out of the list.
             p.detune = 0, p.mono = true, p.fm = 0.31f, p.character.wobble = 0.31f;
             p.nebulo.on = true, p.nebulo.mix = 0.31f, p.arp.on = true;
             // The route sits at index 7 and its depth is just 0.1: a Slide source counts wherever
             // it is in the matrix.
             p.matrix[7] = {true, S::Slide, D::Pan, 0.1f, S::None};
         },
         {"mono", "fm", "lo-fi", "spacey", "arp", "expressive"}},
    };
    for (const Case& c : cases) {
        // A new record for each case, so that one edit cannot carry over into the next.
        SynthParams p{};
        c.edit(p);
        std::vector<std::string> got;
        // The tags come as C strings; turned into std::string they are compared by their text and
        // not by address.
        for (const char* t : fvx_patches::tags_of(p)) got.emplace_back(t);
        EXPECT_EQ(got, c.tags) << c.what;
    }
}

// ------------------------------------------------------------- browsing

TEST(FvxBrowse, Categories) {
    // The order matters, since it is the order the browser is given. "All", "Favourites" and
    // "Yours" lead, ahead of the categories of the built-in patches.
    const std::vector<std::string> expected{"All",  "Favourites", "Yours",     "Showcase",        "Bass",
                                            "Lead", "Pad",        "Keys",      "Poly",            "Pluck",
                                            "Bell & FM", "Strings & Brass", "FX & Texture", "Classics"};
    EXPECT_EQ(fvx_patches::categories(), expected);
}

// Reduces a list to its keys in the same order, so that expectations can be written as plain
// strings. The keys are copied and do not depend on the list staying alive.
std::vector<std::string> keys_of(const std::vector<fvx_patches::Patch>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.key);
    return out;
}

TEST(FvxBrowse, CategoryAndSearch) {
    const auto everything = keys_of(fvx_patches::all());
    // With no category and no search text nothing may be dropped or moved. It is compared with
    // all() and not with a fixed number, because the list can include the user's own patches.
    EXPECT_EQ(keys_of(fvx_patches::filtered("All", "", {})), everything);
    EXPECT_EQ(keys_of(fvx_patches::filtered("Favourites", "", {"Bass/Acid Line"})),
              std::vector<std::string>{"Bass/Acid Line"});
    // No favourites gives an empty list, not the whole library.
    EXPECT_TRUE(fvx_patches::filtered("Favourites", "", {}).empty());
    EXPECT_EQ(fvx_patches::filtered("Poly", "", {}).size(), 64u);
    // A search made of hash marks alone has no word left to look for, so it filters nothing and
    // all 64 stay.
    EXPECT_EQ(fvx_patches::filtered("Lead", "###", {}).size(), 64u);

    // The text is split at blanks and tabs, and capitals do not matter. Every word has to be
    // found: "Bass/Acid Line" has both, one in its name and one in its category, while "Lead/Acid
    // Lead" lacks "bass".
    const auto acid = keys_of(fvx_patches::filtered("All", "  acid\tBASS ", {}));
    EXPECT_NE(std::find(acid.begin(), acid.end(), "Bass/Acid Line"), acid.end());
    EXPECT_EQ(std::find(acid.begin(), acid.end(), "Lead/Acid Lead"), acid.end());

    // "#PAD" is the tag "pad": every hit carries it or says it in its name or category.
    const auto pads = fvx_patches::filtered("All", "#PAD", {});
    // Counts the patches that carry the tag itself. The search may return more than these, because
    // names and categories match as well, hence the comparison by at least.
    std::size_t tagged = 0;
    for (const auto& p : fvx_patches::all())
        tagged += std::find_if(p.tags.begin(), p.tags.end(), [](const char* t) { return std::string(t) == "pad"; }) !=
                  p.tags.end();
    EXPECT_GE(pads.size(), tagged);
    // Without a single tagged patch, the bound above would hold for an empty result too.
    EXPECT_GT(tagged, 0u);
    for (const auto& p : pads) {
        std::string text = p.name + " " + p.category;
        for (const char* t : p.tags) text += std::string(" ") + t;
        // The cast-like parameter type is needed: tolower is undefined for negative values, which
        // a plain char outside ASCII can have.
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_NE(text.find("pad"), std::string::npos) << p.key;
    }
    // A favourite's own category does not matter, and order follows the library.
    EXPECT_EQ(keys_of(fvx_patches::filtered("Favourites", "", {"Classics/Init", "Bass/Reese", "Nope/None"})),
              (std::vector<std::string>{"Bass/Reese", "Classics/Init"}));
}

// Stepping wraps around at both ends, and the cases cover steps larger than the list.
TEST(FvxBrowse, Stepping) {
    const auto list = fvx_patches::filtered("Keys", "", {});
    ASSERT_EQ(list.size(), 64u);
    const std::string first = list.front().key, second = list[1].key, last = list.back().key;
    // A step of 64 × 5 + 1 goes round five times and lands one further on, at the second patch.
    // From the second, index 1, a step of -65 leads to -64, which wraps to the first. For a key
    // that is not in the list the size of the step does not count, just its direction: forward
    // gives the first patch, backward the last.
    struct Case {
        std::string key;
        int step;
        std::string expected;
    };
    const Case cases[] = {
        {first, -1, last},      {last, 1, first},       {first, 1, second}, {"Nowhere/At All", -1, last},
        {"Nowhere/At All", 1, first}, {"", 3, first},   {first, 64 * 5 + 1, second}, {second, -65, first},
    };
    for (const Case& c : cases) {
        const auto got = fvx_patches::step(list, c.key, c.step);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->key, c.expected) << c.key << " " << c.step;
    }
    // An empty list has nothing to step to and gives no patch, even though a key is passed.
    EXPECT_FALSE(fvx_patches::step({}, first, 1).has_value());
}

// The browser walks the list it was handed while the worker publishes new
// ones: every walk and look-up sees one whole list. The worker is kept
// reading by its own wake, which asks for the next read each time a read
// changed the list, and each read waits for the next walk to begin, so that
// the worker replaces the list while that walk goes through it.
TEST(FvxBrowse, WalksWholeListsWhileTheWorkerReplacesThem) {
    // State shared by the test's thread, the reader and the wake callback. The mutex guards walks
    // and stop; the two atomics are used without it.
    struct Run {
        std::mutex lock;
        std::condition_variable walked;
        int walks = 0;
        bool stop = false;
        std::atomic<int> reads{0};
        std::promise<void> first;
        // Set by the first wake. A promise can be fulfilled once, and a second set_value would
        // throw.
        std::atomic<bool> woken{false};
        // Lets a waiting read go on. The count changes under the lock, so a reader cannot check
        // it, miss the change, and then sleep through the notification.
        void begin_walk() {
            {
                const std::lock_guard hold(lock);
                ++walks;
            }
            walked.notify_all();
        }
    };
    const auto run = std::make_shared<Run>();  // shared: a late read or wake finds it
    // One user patch whose name alternates, so every read changes the list.
    fvx_patches::read_with([run, seen = -1]() mutable {
        {
            std::unique_lock hold(run->lock);
            // The first read has seen = -1 and passes at once. It stores 0, so the second read
            // waits until a walk has begun. Comparing counts also lets a read pass when the walk
            // began before it arrived, and the condition guards against spurious wake-ups. Stop
            // releases the wait for good.
            if (seen >= 0) run->walked.wait(hold, [&] { return run->stop || run->walks != seen; });
            seen = run->walks;
        }
        // fetch_add returns the value before the increase, so reads 0, 2, 4 produce "Even" and the
        // ones between "Odd". Two reads in a row therefore never give the same list.
        const bool even = run->reads.fetch_add(1) % 2 == 0;
        fvx_patches::Patch p;
        p.category = "Yours";
        p.name = even ? "Even" : "Odd";
        p.key = "Yours/" + p.name;
        p.params = std::make_shared<const SynthParams>();
        return std::vector<fvx_patches::Patch>{p};
    });
    // The new reader has to be in place before this request, otherwise the read would still go
    // through the previous one.
    fvx_patches::refresh();
    (void)fvx_patches::current([run] {
        // Tells the waiting test that a list has arrived. The exchange makes sure just one wake
        // fulfils the promise.
        if (!run->woken.exchange(true)) run->first.set_value();
        {
            // The lock covers just the look at stop and is released before the next read is
            // requested, since the reader takes the same mutex.
            const std::lock_guard hold(run->lock);
            if (run->stop) return;
        }
        fvx_patches::refresh();
        (void)fvx_patches::current();
    });
    // Puts the library back at the end of the test, and also when an ASSERT leaves it early. It is
    // declared after run and so is destroyed before it, which keeps its reference valid.
    struct Restore {
        Run& run;
        ~Restore() {
            {
                const std::lock_guard hold(run.lock);
                // Comes first: from here on the wake asks for no more reads, and a waiting read is
                // allowed to finish.
                run.stop = true;
            }
            // Wakes a read that is still waiting for a walk. No further walk will begin, so
            // without this it would stay blocked.
            run.walked.notify_all();
            (void)fvx_patches::current([] {});
            // The reader is replaced before the refresh, so that the refresh reads with the
            // restored one and the later tests do not find the alternating patch.
            fvx_patches::read_with({});
            fvx_patches::refresh();
            (void)fvx_patches::all();  // the folder's own list is back
        }
    } restore{*run};
    // The walks below expect the user patch to be in the list, so the test waits for the first
    // wake before it starts counting.
    run->first.get_future().wait();

    const std::size_t built_in = fvx_patches::factory().size();
    const std::string last_built_in = fvx_patches::factory().back().key;
    // The walks take turns: the whole list, a search for "#pad", and a look-up by key, ten of
    // each.
    for (int walk = 0; walk < 30; ++walk) {
        // Has to come before the list is fetched, so that the read it releases can replace the
        // list while this walk is under way.
        run->begin_walk();
        if (walk % 3 == 2) {
            // Looks for the last built-in patch, so the search has to get through all the built-in
            // ones before it.
            EXPECT_TRUE(fvx_patches::find(last_built_in).has_value());
            continue;
        }
        const auto all = fvx_patches::filtered("All", walk % 3 ? "#pad" : "", {});
        ASSERT_FALSE(all.empty());
        if (walk % 3 == 0) {
            // The built-in patches plus exactly one of the user's. A list caught half replaced
            // could have none or two.
            ASSERT_EQ(all.size(), built_in + 1);
            // Which of the two names is seen depends on timing, so either is right. The user's
            // patch comes after the built-in ones.
            EXPECT_TRUE(all.back().key == "Yours/Even" || all.back().key == "Yours/Odd") << all.back().key;
        }
    }
}

TEST(FvxBrowse, FindLoadAndEdited) {
    // An empty or unknown key gives an empty result and does not throw, unlike by_key above.
    EXPECT_FALSE(fvx_patches::find("").has_value());
    EXPECT_FALSE(fvx_patches::find("Showcase/Nothing").has_value());
    const auto bell = fvx_patches::find("Showcase/Belliverse");
    ASSERT_TRUE(bell.has_value());

    // The loaded record carries the key of its patch; edited() uses that key to find what to
    // compare with.
    SynthParams p = fvx_patches::loaded(*bell);
    EXPECT_EQ(p.patch, "Showcase/Belliverse");
    EXPECT_FALSE(fvx_patches::edited(p));

    SynthParams keyed = p;
    keyed.sc.source = 7;
    keyed.sc.pad = 2;
    EXPECT_FALSE(fvx_patches::edited(keyed));  // side-chain routing is not a sound edit

    SynthParams turned = p;
    // A single changed sound setting is enough to count as edited.
    turned.cutoff += 10.0f;
    EXPECT_TRUE(fvx_patches::edited(turned));

    // Still has the changed cutoff, so the two results below come from the key alone. Without a
    // key, or with one that names no patch, there is no original to compare with and the record
    // counts as unedited.
    SynthParams loose = turned;
    loose.patch.clear();
    EXPECT_FALSE(fvx_patches::edited(loose));  // loaded from nothing
    loose.patch = "Bass/Not There";
    EXPECT_FALSE(fvx_patches::edited(loose));

    const auto copy = bell->clone();
    // Compares the pointers and not the records: a clone shares the parameters with its original,
    // which they permit by being const.
    EXPECT_EQ(copy.params.get(), bell->params.get());
}

}  // namespace
