/*
 * Checks what an insert tells about itself without running any audio through it: its menu name,
 * one-line summary, state key, impulse source and added latency. Most tests are tables that pair
 * an insert value with the answer wanted, and a failing row prints its kind. Inserts come from the
 * defaults, from plain parameter structs or from JSON text, the last for kinds such as the audio
 * unit that the menu does not hold. The impulse test also builds each state, to tie the named
 * source to what the builder asks its loader for.
 */
#include <gtest/gtest.h>

#include <string>

#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/registry.hpp"
#include "json/codec.hpp"

namespace {

using insert::Fx;

// An empty string from the reader means success. A failure is reported with the text but does not
// stop the test, which goes on with whatever was read. The text may give only some of a kind's
// fields.
Fx read_fx(const std::string& text) {
    Fx f;
    EXPECT_EQ(json::read_document(text, f), "") << text;
    return f;
}

TEST(InsertInfo, MenuOfNewInserts) {
    const auto all = Fx::all();
    // This has to stop the test on a mismatch: the loop below indexes the 23 names by the menu's
    // size, so a longer menu would read past them.
    ASSERT_EQ(all.size(), 23u);
    const char* order[] = {"Echo",     "Space",   "Nebulo",    "Phaser",  "Flanger", "Chorus",     "Ensemble", "Rotary",
                           "Crusher",  "Amp",     "Pitch",     "Tune",    "EQ",      "Compressor", "Doriv",    "Plushen",
                           "Multiband", "Limiter", "Tape",     "Passive EQ", "Gain", "Tuner",      "Glimmerloom"};
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].name(), order[i]);
    EXPECT_EQ(Fx::all(), all);  // equal, built anew
    // New compressor and reverb inserts are on.
    EXPECT_TRUE(all[13].get<comp::Comp>()->on);
    // The positions 13 and 2 follow the order list above and must move with it, since get gives
    // null for an insert of another type.
    EXPECT_TRUE(all[2].get<nebulo::Nebulo>()->on);

    EXPECT_EQ(Fx::by_name("compressor")->kind(), "Comp");
    EXPECT_EQ(Fx::by_name("COMPRESSOR")->kind(), "Comp");
    EXPECT_EQ(Fx::by_name("passive eq")->kind(), "Passive");
    // The lookup ignores letter case but otherwise needs the whole menu name: a kind such as Comp
    // finds nothing, nor does a name with a trailing space.
    EXPECT_FALSE(Fx::by_name("Comp"));
    EXPECT_FALSE(Fx::by_name("Audio Unit"));
    EXPECT_FALSE(Fx::by_name("Compressor "));
}

TEST(InsertInfo, Summaries) {
    comp::Comp vm;
    vm.mode = comp::Mode::VariMu;
    vm.ratio = 4.0f;
    vm.threshold_db = -20.4f;
    eq::Eq one_bell;
    for (auto& b : one_bell.bands) b.on = false;
    one_bell.bands[3].on = true;
    // A tenth of a dB is enough for a bell to count as a band.
    one_bell.bands[3].db = 0.1f;
    eq::Eq high_pass = one_bell;
    high_pass.bands[3].on = false;
    high_pass.bands[0].on = true;
    high_pass.bands[0].kind = eq::Kind::HighPass;
    eq::Eq zero_shelves;
    // The pass filters are switched off so that the bands left on are all of kinds that count as
    // flat at 0 dB.
    for (auto& b : zero_shelves.bands) b.on = b.kind != eq::Kind::HighPass && b.kind != eq::Kind::LowPass;
    for (auto& b : zero_shelves.bands) b.db = 0.0f;
    nebulo::Nebulo frozen;
    frozen.freeze = true;
    const struct {
        Fx fx;
        const char* want;
    } cases[] = {
        {*Fx::of_kind("Comp"), "Clean · 3.0:1 at -18 dB"},
        {vm, "Vari-Mu · 4.0:1 at -20 dB"},
        {eq::Eq::defaults(), "flat"},
        {one_bell, "1 band"},
        {high_pass, "1 band"},
        {zero_shelves, "flat"},
        {eq::Eq{.bands = {}}, "flat"},
        {*Fx::of_kind("Nebulo"), "Hall · 3.5 s"},
        {frozen, "Hall · 3.5 s · frozen"},
        {gain::GainParams{3.0f, -0.25f, 0.0f, true}, "+3.0 dB · L25 · mono · Ø"},
        {*Fx::of_kind("Tuner"), "Guitar standard · A440"},
        {fx_master::LimiterParams{}, "+0.0 dB in, ceiling -1.0 dB, Auto"},
        {echo::Echo{}, "1/8 dotted"},
        {echo::Echo{.note = echo::Note::Quarter, .feel = echo::Feel::Straight}, "1/4 "},
        {echo::Echo{.sync = false, .time_ms = 374.6f}, "375 ms"},
        {read_fx(R"({"Ensemble":{"rate_hz":0.6,"vibrato_hz":6}})"), "0.60 / 6.0 Hz"},
        {fx_master::TapeParams{.speed = fx_master::TapeSpeed::Fast, .drive_db = 0.0f}, "30 ips · +0 dB drive"},
        {plushen::PlushenParams{.mode = plushen::PlushenMode::Hard, .depth = 5.0f, .delta = true},
         "Hard · depth 5.0 · delta"},
        {read_fx(R"({"AudioUnit":{"maker":"Acme","name":"Verb"}})"), "Acme · Verb"},
    };
    // Numbers are rounded for display: a threshold of -20.4 reads -20 dB, and 374.6 ms reads 375
    // ms.
    for (const auto& c : cases) EXPECT_EQ(c.fx.detail(), c.want) << c.fx.kind();
}

TEST(InsertInfo, StateKeys) {
    // Copies the parameters out, because the insert they belong to is a temporary that ends with
    // this statement.
    comp::Comp c = *Fx::of_kind("Comp")->get<comp::Comp>();
    const std::string key = Fx(c).state_key(48000);
    EXPECT_EQ(key, "Compressor|48000");
    c.threshold_db = -30.0f;
    EXPECT_EQ(Fx(c).state_key(48000), key);  // an edit keeps the state
    EXPECT_NE(Fx(c).state_key(44100), key);
    EXPECT_EQ(read_fx(R"({"AudioUnit":{"code":[1,2,3],"uid":77}})").state_key(48000), "AU|[1, 2, 3]|77|48000");
    // Here the file is part of the key, so choosing another one changes it, unlike the threshold
    // edit above.
    EXPECT_EQ(read_fx(R"({"Glimmerloom":{"ir_file":null}})").state_key(44100), "Glimmerloom|44100|None");
    EXPECT_EQ(read_fx(R"({"Glimmerloom":{"ir_file":"/a b.wav"}})").state_key(44100),
              "Glimmerloom|44100|Some(\"/a b.wav\")");
}

// The impulse response each kind's state is built from: the callers load it
// before building, so a kind that names none must build without a loader.
TEST(InsertInfo, ImpulseSources) {
    using insert::ImpulseSource;
    space::Space chamber;
    chamber.ir = space::IrSource::builtin(space::Builtin::Chamber);
    space::Space from_file;
    from_file.ir = space::IrSource::file("/irs/hall.wav");
    glimmerloom::GlimmerloomParams cab = *Fx::of_kind("Glimmerloom")->get<glimmerloom::GlimmerloomParams>();
    // Cleared so that this row names no file whatever the default holds.
    cab.ir_file.reset();
    glimmerloom::GlimmerloomParams cab_file = cab;
    cab_file.ir_file = "/irs/4x12.wav";
    const struct {
        Fx fx;
        std::optional<ImpulseSource> want;
    } cases[] = {
        {*Fx::of_kind("Space"), ImpulseSource{"", static_cast<std::uint8_t>(space::Builtin::Hall)}},
        {chamber, ImpulseSource{"", static_cast<std::uint8_t>(space::Builtin::Chamber)}},
        {from_file, ImpulseSource{"/irs/hall.wav", 0}},
        {cab, std::nullopt},
        {cab_file, ImpulseSource{"/irs/4x12.wav", 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.fx.ir_source(), c.want) << c.fx.kind();
        // The source named is the one the builder asks its loader for.
        std::optional<ImpulseSource> asked;
        (void)insert::build_state(c.fx, 48000, [&](const ImpulseSource& s) {
            // Runs only when the builder wants a response, so for the row without a file an empty
            // value also shows that the loader was never called.
            asked = s;
            return insert::Impulse{};
        });
        EXPECT_EQ(asked, c.want) << c.fx.kind();
    }
    // Every other kind loads nothing.
    for (const Fx& f : Fx::all()) {
        if (f.get<space::Space>() || f.get<glimmerloom::GlimmerloomParams>()) continue;
        EXPECT_EQ(f.ir_source(), std::nullopt) << f.kind();
    }
    // Checked apart because the menu list in the loop has no audio unit.
    EXPECT_EQ(read_fx(R"({"AudioUnit":{"code":[1,2,3],"uid":77}})").ir_source(), std::nullopt);
}

// The delay each kind adds, which the render plan compensates.
TEST(InsertInfo, Latencies) {
    // Look-ahead becomes whole samples: 5 ms at 48 kHz is 240. Off or negative gives 0, and 25 ms
    // gives 480, which is a cap of 10 ms.
    auto compressor = [](bool on, float ms) {
        comp::Comp c = *Fx::of_kind("Comp")->get<comp::Comp>();
        c.on = on;
        c.lookahead_ms = ms;
        return Fx(c);
    };
    auto tune = [](fx_pitch::VoiceRange r) {
        fx_pitch::TuneParams t;
        t.range = r;
        return Fx(t);
    };
    // This latency doubles with the rate, 4096 samples at 48 kHz and 8192 at 96 kHz, so it stays
    // about 85 ms.
    plushen::PlushenParams fine;
    fine.resolution = plushen::PlushenResolution::Fine;
    const struct {
        Fx fx;
        std::uint32_t rate;
        std::uint64_t want;
    } cases[] = {
        {compressor(true, 5.0f), 48000, 240},
        {compressor(false, 5.0f), 48000, 0},
        {compressor(true, -3.0f), 48000, 0},
        {compressor(true, 25.0f), 48000, 480},
        {tune(fx_pitch::VoiceRange::Bass), 48000, 1972},
        {tune(fx_pitch::VoiceRange::High), 48000, 683},
        {fine, 96000, 8192},
        {fine, 48000, 4096},
        {*Fx::of_kind("Echo"), 48000, 0},
        {read_fx(R"({"AudioUnit":{"code":[1,2,3],"uid":991}})"), 48000, 0},  // not loaded
    };
    for (const auto& c : cases) EXPECT_EQ(insert::latency(c.fx, c.rate), c.want) << c.fx.kind() << " " << c.rate;
}

}  // namespace
