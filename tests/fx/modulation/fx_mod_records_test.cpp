// The delay and modulation effect records in files: exact written text,
// missing, unknown, repeated and wrongly typed keys, the array form and the
// enumerations; their summaries and factory presets; as insert settings.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fx/delay/echo.hpp"
#include "fx/modulation/mod.hpp"
#include "fx/insert.hpp"
#include "instruments/common/fx_presets.hpp"
#include "json_helpers.hpp"

using namespace fx_mod;

namespace {

// An empty part is found at position 0, so it matches every text. The error cases below that pass
// "" therefore only require that some error came back, not what it says.
bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The members stand without outer braces, so each test can append keys before closing the object.
// Left out are duck, mode, diffusion, offset_ms and freeze, which is what lets the tests watch
// those fall back to a new echo's values.
const std::string ECHO14 =
    R"("sync":false,"note":"Quarter","feel":"Straight","time_ms":250,"feedback":0.5,"mix":0.3,"ping_pong":true,)"
    R"("width":1.5,"low_cut_hz":80,"high_cut_hz":9000,"drive":0.2,"mod_rate_hz":1.5,"mod_depth":0.1)";

}  // namespace

// The whole string is compared, so key order, number spelling and variant names are all part of
// the file format. A float keeps its decimal point (700.0) while the stage count is a plain
// integer (6). Changing a default, renaming a key or moving a member breaks the matching line
// here.
TEST(ModRecords, DefaultsAreWrittenInTableOrder) {
    EXPECT_EQ(jt::compact(PhaserParams{}),
              R"({"stages":6,"rate_hz":0.35,"sync":false,"division":"Bar1","shape":"Sine","depth":0.7,)"
              R"("centre_hz":700.0,"feedback":0.45,"stereo_deg":90.0,"mix":0.5})");
    EXPECT_EQ(jt::compact(FlangerParams{}),
              R"({"rate_hz":0.2,"sync":false,"division":"Bars2","shape":"Triangle","depth":0.7,"manual_ms":0.6,)"
              R"("feedback":0.55,"stereo_deg":90.0,"through_zero":false,"mix":0.5})");
    EXPECT_EQ(jt::compact(ChorusParams{}),
              R"({"voices":2,"rate_hz":0.55,"sync":false,"division":"Bar1","depth":0.45,"delay_ms":9.0,"width":0.8,)"
              R"("darken":0.25,"warmth":0.2,"mix":0.5})");
    EXPECT_EQ(jt::compact(EnsembleParams{}),
              R"({"rate_hz":0.6,"vibrato_hz":6.0,"depth":0.65,"shimmer":0.4,"delay_ms":6.0,"width":1.0,"tone":0.2,)"
              R"("mono_input":true,"mix":0.6})");
    EXPECT_EQ(jt::compact(RotaryParams{}),
              R"({"speed":"Slow","horn_slow_hz":0.8,"horn_fast_hz":6.7,"drum_slow_hz":0.67,"drum_fast_hz":5.7,)"
              R"("inertia":1.0,"crossover_hz":800.0,"balance":0.0,"horn_am":0.55,"horn_doppler":0.6,"drum_am":0.35,)"
              R"("drum_doppler":0.4,"spread":0.7,"distance":0.3,"drive":0.0,"mix":1.0})");
    EXPECT_EQ(jt::compact(CrusherParams{}),
              R"({"bits":8.0,"rate_hz":12000.0,"anti_alias":true,"jitter":0.0,"dither":false,"drive":0.0,"tone":1.0,"mix":1.0})");
    EXPECT_EQ(jt::compact(echo::Echo{}),
              R"({"sync":true,"note":"Eighth","feel":"Dotted","time_ms":375.0,"feedback":0.35,"mix":0.25,)"
              R"("ping_pong":false,"width":1.0,"low_cut_hz":120.0,"high_cut_hz":6000.0,"drive":0.15,"mod_rate_hz":0.6,)"
              R"("mod_depth":0.15,"duck":0.0,"mode":"Tape","diffusion":0.0,"offset_ms":0.0,"freeze":false})");
    // Indented text reads back to the same record.
    RotaryParams r;
    // Both values differ from the defaults, so a reader that dropped them would be noticed.
    // 0.123456f has no short binary form, so the written digits must be enough to give back the
    // very same float.
    r.speed = RotorSpeed::Stop;
    r.drive = 0.123456f;
    EXPECT_EQ(jt::read_ok<RotaryParams>(jt::pretty(r)), r);
}

TEST(ModRecords, EveryKeyMayBeMissingAndUnknownKeysAreSkipped) {
    EXPECT_EQ(jt::read_ok<PhaserParams>("{}"), PhaserParams{});
    // The flanger starts at Bars2 and Triangle, where the phaser starts at Bar1 and Sine. A
    // missing key must take the default of its own record, not one shared by the enumeration.
    EXPECT_EQ(jt::read_ok<FlangerParams>("{}").division, Division::Bars2);
    EXPECT_EQ(jt::read_ok<FlangerParams>("{}").shape, LfoShape::Triangle);
    EXPECT_EQ(jt::read_ok<ChorusParams>("{}").voices, 2);
    // mono_input defaults to true, so a reader that filled a missing bool with false would fail
    // here.
    EXPECT_TRUE(jt::read_ok<EnsembleParams>(R"({"mix":0.1})").mono_input);
    // The unknown key holds an object with an array, another object and a null inside, so skipping
    // has to follow the nesting to its end. The known key beside it must still be read.
    const auto c = jt::read_ok<CrusherParams>(R"({"bits":6.5,"x":{"deep":[1,{"a":null}]}})");
    EXPECT_FLOAT_EQ(c.bits, 6.5f);
    EXPECT_TRUE(c.anti_alias);
    EXPECT_FALSE(c.dither);
    EXPECT_EQ(jt::read_ok<RotaryParams>(R"({"speed":"Stop"})").speed, RotorSpeed::Stop);
    EXPECT_FLOAT_EQ(jt::read_ok<PhaserParams>(R"({"depth":1})").depth, 1.0f);  // an integer for a number
    // A variant may also be given as an object with one entry, the name as its key and null as its
    // value.
    EXPECT_EQ(jt::read_ok<PhaserParams>(R"({"division":{"HalfT":null}})").division, Division::HalfT);
}

TEST(ModRecords, ArrayFormFillsInTableOrder) {
    // One element sets only the first member, speed; the members after it keep their defaults.
    const auto r = jt::read_ok<RotaryParams>(R"(["Fast"])");
    RotaryParams want;
    want.speed = RotorSpeed::Fast;
    EXPECT_EQ(r, want);
    const auto p = jt::read_ok<PhaserParams>(R"([8,1.5,true,"Quarter","Triangle",0.5,900,-0.5,45,0.25])");
    // The record is built by position as well, so this line and the array above depend on the same
    // member order. Swapping two members of like type, such as depth and feedback, would change
    // what stored arrays mean.
    EXPECT_EQ(p, (PhaserParams{8, 1.5f, true, Division::Quarter, LfoShape::Triangle, 0.5f, 900, -0.5f, 45, 0.25f}));
    // The same ten values with an eleventh added are refused, so a surplus element is an error and
    // not ignored like an unknown key.
    EXPECT_NE(jt::read_err<PhaserParams>(R"([8,1.5,true,"Quarter","Triangle",0.5,900,-0.5,45,0.25,1])"), "");
}

TEST(ModRecords, BadValuesFailTheRecord) {
    struct Case {
        const char* text;
        // Left empty where the wording of the error doesn't matter.
        const char* names;  // part of the error
    };
    // The stage count is an unsigned byte: 6.5 has a fraction, -1 lies below the range and 256 is
    // one above its top. A repeated key fails even though both values are 0.1, and variant names
    // are case sensitive, so bar1 is refused with the full list of names in order. The last case
    // is broken JSON under an unknown key, which shows that skipped values are still parsed.
    for (const Case& c : {Case{R"({"stages":6.5})", ""}, Case{R"({"stages":-1})", ""}, Case{R"({"stages":256})", ""},
                          Case{R"({"mix":"half"})", ""}, Case{R"({"sync":1})", ""},
                          Case{R"({"mix":0.1,"mix":0.1})", "mix"},
                          Case{R"({"division":"bar1"})",
                               "`Bars4`, `Bars2`, `Bar1`, `Half`, `HalfT`, `QuarterD`, `Quarter`, `QuarterT`, "
                               "`EighthD`, `Eighth`, `EighthT`, `SixteenthD`, `Sixteenth`, `SixteenthT`, "
                               "`ThirtySecond`"},
                          Case{R"({"shape":3})", ""}, Case{R"("Sine")", "PhaserParams"}, Case{R"({"x":[1,})", ""}}) {
        const std::string err = jt::read_err<PhaserParams>(c.text);
        EXPECT_NE(err, "") << c.text;
        EXPECT_TRUE(contains(err, c.names)) << err;
    }
    EXPECT_NE(jt::read_err<ChorusParams>(R"({"voices":"two"})"), "");
    EXPECT_NE(jt::read_err<RotaryParams>(R"({"speed":"fast"})"), "");
    // A failure leaves the record as it was.
    CrusherParams kept;
    // bits comes first in the text and is valid, so a reader that stored members as it went would
    // leave 5 here before failing on tone. Staying at 3 shows that the target is assigned only
    // once the whole record has been read.
    kept.bits = 3.0f;
    EXPECT_NE(json::read_document(R"({"bits":5,"tone":"dark"})", kept), "");
    EXPECT_FLOAT_EQ(kept.bits, 3.0f);
}

// Each group removes other keys and compares the result with what a default-built echo holds, so
// the fallback is tied to the record itself.
TEST(EchoRecord, MembersLeftOutTakeANewEchosValues) {
    const auto e = jt::read_ok<echo::Echo>("{" + ECHO14 + ",\"duck\":0.4}");
    EXPECT_EQ(e.mode, echo::EchoMode::Tape);
    EXPECT_EQ(e.diffusion, 0.0f);
    EXPECT_EQ(e.offset_ms, 0.0f);
    EXPECT_FALSE(e.freeze);
    EXPECT_EQ(e.note, echo::Note::Quarter);
    EXPECT_FLOAT_EQ(e.duck, 0.4f);

    // Compared with the record's own default and not a literal, so this line survives a change of
    // the default duck.
    EXPECT_EQ(jt::read_ok<echo::Echo>("{" + ECHO14 + "}").duck, echo::Echo{}.duck);
    const std::string no_sync_no_time = R"({"note":"Half","feel":"Dotted","feedback":0.5,"mix":0.3,"ping_pong":true,)"
                                        R"("width":1,"low_cut_hz":80,"high_cut_hz":9000,"drive":0.2,)"
                                        R"("mod_rate_hz":1.5,"mod_depth":0.1,"duck":0})";
    const auto no_sync = jt::read_ok<echo::Echo>(no_sync_no_time);
    // With both sync and time_ms absent, each falls back on its own, while the note that was given
    // is kept.
    EXPECT_EQ(no_sync.sync, echo::Echo{}.sync);
    EXPECT_EQ(no_sync.time_ms, echo::Echo{}.time_ms);
    EXPECT_EQ(no_sync.note, echo::Note::Half);
    // In the array form the second place is the note; everything from the third on is filled from
    // the defaults.
    const auto two = jt::read_ok<echo::Echo>(R"([true,"Half"])");
    EXPECT_EQ(two.note, echo::Note::Half);
    EXPECT_EQ(two.mix, echo::Echo{}.mix);
    // The lower-case name fails, and the error must offer the valid names, of which Digital is
    // one.
    EXPECT_TRUE(contains(jt::read_err<echo::Echo>("{" + ECHO14 + R"(,"duck":0,"mode":"tape"})"), "`Digital`"));
    // Round trip of a full record.
    echo::Echo full = e;
    full.mode = echo::EchoMode::Analog;
    // A negative offset is stored and read back as it is.
    full.offset_ms = -12.5f;
    full.freeze = true;
    EXPECT_EQ(jt::read_ok<echo::Echo>(jt::compact(full)), full);
}

// The bytes \xC2\xB7 are the middle dot in UTF-8. A hex escape takes in every hex digit that
// follows it, so the space after the dot also keeps a following digit out of the escape.
TEST(ModSummaries, TextsFollowTheSettings) {
    EXPECT_EQ(PhaserParams{}.detail(), "6 st \xC2\xB7 0.35 Hz");
    PhaserParams p;
    p.stages = 0;
    p.rate_hz = 20.0f;
    // A stage count of 0 is shown as 2. The rate has one decimal here but two at 0.35, so the
    // number of decimals depends on its size.
    EXPECT_EQ(p.detail(), "2 st \xC2\xB7 20.0 Hz");  // the stored rate, clamped stage count
    p.stages = 40;
    p.sync = true;
    p.division = Division::QuarterD;
    // 40 stages are shown as 12, the upper limit, and with sync on the division takes the place of
    // the rate.
    EXPECT_EQ(p.detail(), "12 st \xC2\xB7 1/4D");
    EXPECT_EQ(FlangerParams{}.detail(), "0.6 ms \xC2\xB7 0.20 Hz");
    FlangerParams f;
    f.through_zero = true;
    f.rate_hz = 2.5f;
    // Through-zero mode shows TZ where the manual delay in milliseconds would stand.
    EXPECT_EQ(f.detail(), "TZ \xC2\xB7 2.5 Hz");
    ChorusParams c;
    c.voices = 0;
    EXPECT_EQ(c.detail(), "1 v \xC2\xB7 0.55 Hz");
    EXPECT_EQ(RotaryParams{}.detail(), "Slow");
    RotaryParams r;
    r.speed = RotorSpeed::Fast;
    r.drive = 0.4f;
    // Drive is added only when it is in use: at the default of 0 the text above is just the speed,
    // and 0.4 becomes 40%.
    EXPECT_EQ(r.detail(), "Fast \xC2\xB7 drive 40%");
    EXPECT_EQ(CrusherParams{}.detail(), "8.0 bit \xC2\xB7 12.0 kHz");
    CrusherParams k;
    k.bits = 30.0f;
    k.rate_hz = 440.0f;
    // The bit depth is limited to 24 in the text. A rate of 12000 is shown as 12.0 kHz, while 440
    // stays in whole hertz.
    EXPECT_EQ(k.detail(), "24.0 bit \xC2\xB7 440 Hz");
    // Through the insert settings, with the kinds the framework composes.
    EXPECT_EQ(insert::Fx(EnsembleParams{}).detail(), "0.60 / 6.0 Hz");
    EXPECT_EQ(insert::Fx(echo::Echo{}).detail(), "1/8 dotted");
    echo::Echo q;
    q.note = echo::Note::Quarter;
    q.feel = echo::Feel::Straight;
    // A straight feel adds no word, but the space after the note stays, so the expected text ends
    // in a space.
    EXPECT_EQ(insert::Fx(q).detail(), "1/4 ");
    q.sync = false;
    // 374.6 is rounded to 375; cutting off the fraction would give 374.
    q.time_ms = 374.6f;
    EXPECT_EQ(insert::Fx(q).detail(), "375 ms");
    EXPECT_EQ(insert::Fx(CrusherParams{}).detail(), CrusherParams{}.detail());
}

TEST(ModPresets, EachKindHas128InBaseOrder) {
    // The ASSERT returns from the lambda only, which guards the indexing below it but lets the
    // test go on with the next list. It also requires the lambda to return void.
    auto check = [](const auto& list, const char* first, const char* second, const char* category) {
        ASSERT_EQ(list.size(), 128u);
        EXPECT_EQ(list[0].name, first);
        EXPECT_EQ(list[1].name, second);
        EXPECT_EQ(list[0].category, category);
        // A set drops duplicates, so 128 entries left means that every name is unique. Looking
        // presets up by name, as the next test does, relies on this.
        std::set<std::string> names;
        for (const auto& p : list) names.insert(p.name);
        EXPECT_EQ(names.size(), 128u);
    };
    check(phaser_factory_presets(), "Classic Four Stage", "Classic Four Stage Slow", "Guitar");
    check(flanger_factory_presets(), "Classic Flange", "Classic Flange Slow", "Guitar");
    check(chorus_factory_presets(), "Clean Chorus", "Clean Chorus Slow", "Guitar");
    check(ensemble_factory_presets(), "Classic Strings", "Classic Strings Slow", "Strings");
    check(rotary_factory_presets(), "Classic Chorale", "Classic Chorale Driven", "Organ");
    check(crusher_factory_presets(), "Twelve Bit Drums", "Twelve Bit Drums Darker", "Drums");
    const auto delay = echo::factory_presets();
    check(delay, "Slapback", "Slapback Dark", "Vocals");
    // A base and its variations sit together in one run of eight, the plain base first, so 128
    // entries make sixteen such runs.
    const char* slap[] = {"Slapback", "Slapback Dark", "Slapback Bright", "Slapback Wide",
                          "Slapback Long", "Slapback Short", "Slapback Driven", "Slapback Ducked"};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(delay[i].name, slap[i]);
}

TEST(ModPresets, VariationsStepAndLimit) {
    // Settings are returned by value, which matters because several callers pass a temporary list.
    // An unknown name is reported through ADD_FAILURE, which unlike FAIL is allowed in a function
    // that returns a value, and the first entry is returned so the remaining checks still run.
    auto find = [](const auto& list, const std::string& name) {
        for (const auto& p : list)
            if (p.name == name) return p.settings;
        ADD_FAILURE() << name;
        return list[0].settings;
    };
    const auto delay = echo::factory_presets();
    EXPECT_FLOAT_EQ(find(delay, "Dub Siren Long").feedback, 0.95f);
    // The 0.01 tolerance is looser than EXPECT_FLOAT_EQ, which allows four float steps, about
    // 0.002 at 6300.
    EXPECT_NEAR(find(delay, "Hat Spray Dark").high_cut_hz, 6300.0f, 0.01f);
    EXPECT_NEAR(find(delay, "Lo-Fi Space Dark").high_cut_hz, 900.0f, 0.01f);
    EXPECT_NEAR(find(delay, "Dub Siren Dark").high_cut_hz, 1125.0f, 0.01f);
    EXPECT_FLOAT_EQ(find(delay, "Hat Spray Bright").low_cut_hz, 400.0f);
    EXPECT_FLOAT_EQ(find(delay, "Hat Spray Bright").high_cut_hz, 14000.0f);
    EXPECT_FLOAT_EQ(find(delay, "Short Doubler Wide").offset_ms, 20.0f);
    EXPECT_FLOAT_EQ(find(delay, "Short Doubler Wide").width, 1.8f);
    EXPECT_EQ(find(delay, "Slapback").time_ms, 110.0f);
    EXPECT_FALSE(find(delay, "Slapback").sync);
    EXPECT_EQ(find(delay, "Vocal Quarter").time_ms, 375.0f);

    const auto ph = phaser_factory_presets();
    // For a synced preset the speed variations move the division and not the rate: Slow gives the
    // dotted quarter and Fast the quarter triplet, the entries on either side of Quarter. Bars4 is
    // the first entry, so Slow can go no further than that.
    EXPECT_EQ(find(ph, "Synced Quarter Slow").division, Division::QuarterD);
    EXPECT_EQ(find(ph, "Synced Quarter Fast").division, Division::QuarterT);
    EXPECT_EQ(find(ph, "Breakbeat Sweep Slow").division, Division::Bars4);
    EXPECT_FLOAT_EQ(find(ph, "Clav Wah Fast").rate_hz, 7.5f);
    EXPECT_FLOAT_EQ(find(ph, "Jet Pad Slow").rate_hz, 0.032f);
    EXPECT_FLOAT_EQ(find(ph, "Negative Feedback Resonant").feedback, -0.95f);
    EXPECT_FLOAT_EQ(find(ph, "Vibrato Resonant").feedback, 0.3f);
    // The result is positive, so a variation that simply forced a minus sign would fail here.
    EXPECT_FLOAT_EQ(find(flanger_factory_presets(), "Negative Flange Negative").feedback, 0.7f);
    EXPECT_FLOAT_EQ(find(chorus_factory_presets(), "Organ Chorus Fast").rate_hz, 8.0f);
    EXPECT_FLOAT_EQ(find(ensemble_factory_presets(), "Underwater Slow").vibrato_hz, 2.0f);
    EXPECT_FLOAT_EQ(find(rotary_factory_presets(), "Slow Motion Ramp Heavy").inertia, 4.0f);
    EXPECT_EQ(find(rotary_factory_presets(), "Stopped Rotors").speed, RotorSpeed::Stop);
    EXPECT_FLOAT_EQ(find(crusher_factory_presets(), "Total Destruction Fewer Bits").bits, 2.0f);
    EXPECT_FLOAT_EQ(find(crusher_factory_presets(), "Twelve Bit Drums Brighter").rate_hz, 33800.0f);
}

TEST(ModInsertSettings, KindsAreTypedAndReadThroughTheInsertRecord) {
    for (const char* k : {"Echo", "Phaser", "Flanger", "Chorus", "Ensemble", "Rotary", "Crusher"}) {
        // Adds the kind to each failure message, since the same checks run for all seven.
        SCOPED_TRACE(k);
        EXPECT_TRUE(insert::is_typed_kind(k));
        const auto fx = insert::Fx::of_kind(k);
        ASSERT_TRUE(fx);
        EXPECT_EQ(fx->kind(), k);
        // Written and read back through the insert's own form.
        EXPECT_EQ(jt::read_ok<insert::Fx>(jt::compact(*fx)), *fx);
        // The factory list of the kind's menu holds typed settings of the kind.
        const auto presets = fx_presets::factory(fx_presets::kind(fx->name()));
        // Must stop here on a wrong size, because front() on an empty list is undefined.
        ASSERT_EQ(presets.size(), 128u);
        EXPECT_EQ(presets.front().preset.fx.kind(), k);
    }
    const auto fx = jt::read_ok<insert::Fx>(R"({"Crusher":{"bits":4}})");
    // get returns a pointer, so it is checked before the next line follows it.
    ASSERT_TRUE(fx.get<CrusherParams>());
    EXPECT_FLOAT_EQ(fx.get<CrusherParams>()->bits, 4.0f);
    // The error from the inner record must come through the insert reader with its detail intact,
    // here the expected type u8.
    EXPECT_TRUE(contains(jt::read_err<insert::Fx>(R"({"Phaser":{"stages":"six"}})"), "u8"));
    // An empty record, as earlier builds wrote for kinds they kept as written,
    // reads as the defaults; so does every member a record leaves out.
    EXPECT_EQ(jt::read_ok<insert::Fx>(R"({"Echo":{}})"), insert::Fx(echo::Echo{}));
    echo::Echo half = echo::Echo{};
    half.mix = 0.5f;
    EXPECT_EQ(jt::read_ok<insert::Fx>(R"({"Echo":{"mix":0.5}})"), insert::Fx(half));
}
