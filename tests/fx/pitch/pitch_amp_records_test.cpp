// The amp, pitch shifter and pitch correction records in files: their exact
// text in both layouts, the object and array forms, what the readers refuse,
// the summaries and the built-in settings.
#include <gtest/gtest.h>

#include <string>

#include "fx/amp/amp.hpp"
#include "fx/insert.hpp"
#include "fx/pitch/pitch.hpp"
#include "json/codec.hpp"
#include "json_helpers.hpp"

namespace {

using jt::compact;
using jt::pretty;

// Reads a record alone and as an insert's effect; the error text of the
// record alone (empty when it reads) after checking both agree.
template <class T>
std::string read(const std::string& text, T& out) {
    // The text is first read into the caller's record, then wrapped under the kind's name and read
    // again as an insert, so [5,10] becomes an object with that array as its only value. Every
    // test going through read_ok or fails therefore covers both paths.
    const std::string e = json::read_document(text, out);
    insert::Fx fx;
    const std::string e2 = json::read_document(std::string("{\"") + insert::KindOf<T>::name + "\":" + text + "}", fx);
    EXPECT_EQ(e.empty(), e2.empty()) << text << " / " << e2;
    // The values are compared only when both reads worked; a disagreement has already been
    // reported above.
    if (e.empty() && e2.empty()) {
        EXPECT_NE(fx.get<T>(), nullptr);
        // EXPECT doesn't stop the function, and ASSERT can't be used in one that returns a string,
        // so this check keeps a null pointer from being followed.
        if (fx.get<T>()) {
            EXPECT_EQ(*fx.get<T>(), out);
        }
    }
    return e;
}

// A failed read is reported with its text, and the record is still returned so the calling test
// carries on.
template <class T>
T read_ok(const std::string& text) {
    T r{};
    EXPECT_EQ(read(text, r), "") << text;
    return r;
}

// The counterpart of read_ok: it demands an error from both readers and hands back the one from
// the record alone, for callers that look at its wording.
template <class T>
std::string fails(const std::string& text) {
    T r{};
    const std::string e = read(text, r);
    EXPECT_NE(e, "") << text;
    return e;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(PitchAmpRecords, DefaultsAreWrittenWithTheirKeysInOrder) {
    // Enumerations are written by name, but the tuning key is a plain number, so 0 stands there
    // and not a note name.
    EXPECT_EQ(compact(fx_amp::AmpParams{}),
              R"({"model":"Crunch","gain":0.5,"bass":0.5,"mid":0.5,"treble":0.5,"presence":0.5,"master":0.5,)"
              R"("level_db":0.0,"bright":false,"gate_db":-72.0,"cab":"Closed4x12","mic":0.3,"stereo":"Mono"})");
    EXPECT_EQ(compact(fx_pitch::PitchParams{}),
              R"({"semitones":12.0,"cents":0.0,"formant":false,"quality":"High","mix":1.0})");
    EXPECT_EQ(compact(fx_pitch::TuneParams{}),
              R"({"key":0,"scale":"Chromatic","retune_ms":20.0,"humanize":0.25,"formant":true,"mix":1.0,)"
              R"("range":"Low","ref_hz":440.0,"threshold_db":-50.0})");
    // An empty object reads as the defaults, and so does an insert of the kind.
    EXPECT_EQ(read_ok<fx_amp::AmpParams>("{}"), fx_amp::AmpParams{});
    EXPECT_EQ(read_ok<fx_pitch::PitchParams>("{}"), fx_pitch::PitchParams{});
    EXPECT_EQ(read_ok<fx_pitch::TuneParams>("{}"), fx_pitch::TuneParams{});
    // The effect made by of_kind is a temporary that lives until the end of the full expression,
    // so the pointer from get must be used within this one statement.
    EXPECT_EQ(*insert::Fx::of_kind("Amp")->get<fx_amp::AmpParams>(), fx_amp::AmpParams{});
    EXPECT_EQ(*insert::Fx::of_kind("Tune")->get<fx_pitch::TuneParams>(), fx_pitch::TuneParams{});
}

TEST(PitchAmpRecords, EveryRecordReadsBackByteForByteInBothLayouts) {
    fx_amp::AmpParams amp;
    amp.model = fx_amp::AmpModel::Modern;
    amp.gain = 0.83f;
    amp.level_db = -3.5f;
    amp.bright = true;
    amp.gate_db = -55.25f;
    amp.cab = fx_amp::Cab::Bass4x10;
    amp.stereo = fx_amp::AmpStereo::Double;
    // Filled by position, so the order of members in the struct matters here as it does for the
    // array form.
    fx_pitch::PitchParams pitch{-7.0f, 9.5f, true, fx_pitch::PitchQuality::Vocal, 0.45f};
    fx_pitch::TuneParams tune{9, fx_pitch::Scale::HarmonicMinor, 80.0f, 0.4f, false, 0.7f,
                              fx_pitch::VoiceRange::High, 442.0f, -61.0f};
    // decltype(rec) is a const reference, so T strips that off to give the plain record type that
    // KindOf and read_ok are used with.
    const auto check = [](const auto& rec) {
        using T = std::remove_cvref_t<decltype(rec)>;
        for (const std::string& text : {compact(rec), pretty(rec)}) {
            const T back = read_ok<T>(text);
            EXPECT_EQ(back, rec);
            // Each text is written again in the layout it came from, which catches a value that
            // reads equal but is spelled differently.
            EXPECT_EQ(text == compact(rec) ? compact(back) : pretty(back), text);
        }
        const std::string tagged = std::string("{\"") + insert::KindOf<T>::name + "\":" + compact(rec) + "}";
        // An insert's text is the record's own compact text under its kind name, with nothing
        // added.
        EXPECT_EQ(compact(insert::Fx(rec)), tagged);
    };
    check(amp);
    check(pitch);
    check(tune);
}

TEST(PitchAmpRecords, ArrayFormsTakeDefaultsForAShortTailAndRefuseALongOne) {
    fx_amp::AmpParams lead;
    lead.model = fx_amp::AmpModel::Lead;
    EXPECT_EQ(read_ok<fx_amp::AmpParams>(R"(["Lead"])"), lead);
    // The record has thirteen members and this array fourteen values. The first thirteen are all
    // valid, so only the surplus one can cause the failure.
    fails<fx_amp::AmpParams>(R"(["Lead",0.5,0.5,0.5,0.5,0.5,0.5,0,false,-72,"Off",0.3,"Mono",1])");
    fx_pitch::PitchParams two;
    two.semitones = 5.0f;
    two.cents = 10.0f;
    EXPECT_EQ(read_ok<fx_pitch::PitchParams>("[5,10]"), two);
    // Six values for the five members of the pitch record.
    fails<fx_pitch::PitchParams>(R"([5,10,false,"High",1,2])");
    EXPECT_EQ(read_ok<fx_pitch::TuneParams>("[]"), fx_pitch::TuneParams{});
}

TEST(PitchAmpRecords, ReadersRefuseWhatTheRecordsRefuse) {
    // Variant names match exactly, as a string or a one-entry object with null.
    const std::string e = fails<fx_amp::AmpParams>(R"({"model":"lead"})");
    EXPECT_TRUE(has(e, "lead")) << e;
    // Either way of quoting the list is accepted, but the names and their order are fixed.
    EXPECT_TRUE(has(e, "`Clean`, `Crunch`, `Lead`, `Modern`, `Bass`") || has(e, "Clean, Crunch, Lead, Modern, Bass"))
        << e;
    EXPECT_EQ(read_ok<fx_amp::AmpParams>(R"({"model":{"Lead":null}})").model, fx_amp::AmpModel::Lead);
    const std::string r = fails<fx_pitch::TuneParams>(R"({"range":"Alto"})");
    EXPECT_TRUE(has(r, "Bass") && has(r, "High")) << r;
    EXPECT_EQ(read_ok<fx_pitch::TuneParams>(R"({"scale":"Blues"})").scale, fx_pitch::Scale::Blues);
    EXPECT_EQ(read_ok<fx_pitch::PitchParams>(R"({"quality":"Vocal"})").quality, fx_pitch::PitchQuality::Vocal);
    // The key is a whole number 0..255.
    EXPECT_EQ(read_ok<fx_pitch::TuneParams>(R"({"key":11})").key, 11);
    // One case for each way out of the byte: a fraction, a value below 0 and one above 255.
    for (const char* bad : {R"({"key":11.5})", R"({"key":-1})", R"({"key":300})"}) fails<fx_pitch::TuneParams>(bad);
    // Numbers: an integer reads as a float, a string does not.
    EXPECT_EQ(read_ok<fx_amp::AmpParams>(R"({"gain":1})").gain, 1.0f);
    fails<fx_amp::AmpParams>(R"({"gain":"1"})");
    // A bool must be true or false; the number 1 isn't converted, although an integer is accepted
    // for a float.
    fails<fx_amp::AmpParams>(R"({"bright":1})");
    // A key given twice fails, even with equal values.
    EXPECT_TRUE(has(fails<fx_pitch::PitchParams>(R"({"mix":1,"mix":1})"), "mix"));
    // Unknown keys are skipped whatever they hold, but must be well-formed.
    EXPECT_EQ(read_ok<fx_pitch::PitchParams>(R"({"extra":{"a":[1,{"b":null}]},"cents":3})").cents, 3.0f);
    // cents is valid here, so the broken array under the unknown key alone must fail the record.
    fails<fx_pitch::PitchParams>(R"({"extra":[1,}, "cents":3})");
    // Neither a string nor a number is a record.
    fails<fx_amp::AmpParams>(R"("Crunch")");
    fails<fx_pitch::PitchParams>("12");
}

TEST(PitchAmpRecords, SummariesShowTheSettings) {
    fx_amp::AmpParams a;
    a.gain = 0.55f;
    EXPECT_EQ(a.detail(), "Crunch \xC2\xB7 4x12 closed \xC2\xB7 gain 55%");
    a.gain = 1.7f;
    a.model = fx_amp::AmpModel::Bass;
    a.cab = fx_amp::Cab::Off;
    // A gain of 1.7 is shown as 100%, so the text limits it, and with the cabinet off the text
    // says so instead of leaving the part out.
    EXPECT_EQ(a.detail(), "Bass \xC2\xB7 No cab \xC2\xB7 gain 100%");

    // Semitones and cents are rounded to whole numbers with halves going away from zero: 2.5 gives
    // +3 and -12.5 gives -13. Cents that round to 0 are dropped, as with -0.4. The formant word
    // appears for Vocal but not for Fast, even with the flag set, and 40 semitones are shown
    // without a limit.
    struct {
        fx_pitch::PitchParams p;
        const char* text;
    } pitch[] = {
        {{12, 0, false, fx_pitch::PitchQuality::High, 1}, "+12 st \xC2\xB7 High"},
        {{-7, 9, false, fx_pitch::PitchQuality::High, 1}, "-7 st +9 c \xC2\xB7 High"},
        {{3, 0, true, fx_pitch::PitchQuality::Vocal, 1}, "+3 st \xC2\xB7 Vocal \xC2\xB7 formant"},
        {{0.4f, -0.4f, false, fx_pitch::PitchQuality::High, 1}, "+0 st \xC2\xB7 High"},
        {{2.5f, -12.5f, true, fx_pitch::PitchQuality::Fast, 1}, "+3 st -13 c \xC2\xB7 Fast"},
        {{40, 0, false, fx_pitch::PitchQuality::High, 1}, "+40 st \xC2\xB7 High"},
    };
    for (const auto& c : pitch) EXPECT_EQ(c.p.detail(), c.text);
    EXPECT_EQ(insert::Fx(pitch[1].p).detail(), pitch[1].text);

    fx_pitch::TuneParams t;
    // The chromatic scale is shown without a key.
    EXPECT_EQ(t.detail(), "Chromatic \xC2\xB7 20 ms");
    t.key = 9;
    t.scale = fx_pitch::Scale::Minor;
    t.retune_ms = 80;
    EXPECT_EQ(t.detail(), "A Minor \xC2\xB7 80 ms");
    t.key = 13;
    t.scale = fx_pitch::Scale::WholeTone;
    t.retune_ms = -5;
    // The key wraps around the octave, so 13 is shown as 1, C#, and a negative retune time is
    // shown as 0.
    EXPECT_EQ(t.detail(), "C# Whole tone \xC2\xB7 0 ms");
}

// Each list is sixteen bases of eight entries, so an entry's index is base * 8 + variation, with
// variation 0 the plain base. Index 15 is the last variation of the second base, and 127 is 15 * 8
// + 7, the last of all.
TEST(PitchAmpRecords, FactoryPresetsFollowTheirTables) {
    const auto amp = fx_amp::factory_presets();
    ASSERT_EQ(amp.size(), 128u);
    EXPECT_EQ(amp[0].name, "Sparkle Clean");
    EXPECT_EQ(amp[1].name, "Sparkle Clean More Gain");
    EXPECT_FLOAT_EQ(amp[1].settings.gain, 0.45f);
    EXPECT_EQ(amp[15].name, "Jazz Clean Off Axis");
    EXPECT_FLOAT_EQ(amp[15].settings.mic, 1.0f);
    EXPECT_EQ(amp[127].name, "Wide Double Off Axis");
    // The variation keeps what it doesn't change: the last entry still has the Double stereo
    // setting.
    EXPECT_EQ(amp[127].settings.stereo, fx_amp::AmpStereo::Double);
    EXPECT_EQ(amp[127].category, "Creative");

    const auto pitch = fx_pitch::pitch_factory_presets();
    ASSERT_EQ(pitch.size(), 128u);
    EXPECT_EQ(pitch[7].name, "Octave Up Rough");
    EXPECT_EQ(pitch[7].settings.quality, fx_pitch::PitchQuality::Fast);
    // This is entry 77: base 9, variation 5.
    EXPECT_EQ(pitch[9 * 8 + 5].name, "Thickener Wider Sharp");
    EXPECT_FLOAT_EQ(pitch[9 * 8 + 5].settings.cents, 29.0f);
    EXPECT_EQ(pitch[15 * 8 + 1].name, "Sub Octave Blend");
    EXPECT_FLOAT_EQ(pitch[15 * 8 + 1].settings.mix, 0.25f);

    const auto tune = fx_pitch::tune_factory_presets();
    ASSERT_EQ(tune.size(), 128u);
    EXPECT_EQ(tune[1 * 8 + 4].name, "Gentle Nudge Slower");
    EXPECT_FLOAT_EQ(tune[1 * 8 + 4].settings.retune_ms, 360.0f);
    EXPECT_EQ(tune[5 * 8].name, "Hard Tune A Minor");
    // Key 9 is the A in the preset's name, counting semitones up from C as 0.
    EXPECT_EQ(tune[5 * 8].settings.key, 9);
    EXPECT_EQ(tune[15 * 8 + 7].name, "D Dorian Sensitive");
    EXPECT_FLOAT_EQ(tune[15 * 8 + 7].settings.threshold_db, -65.0f);
    // These limits hold for all 128 entries, so a variation that lengthens the retune time may not
    // take it past 400 ms, and none may move the reference pitch.
    for (const auto& p : tune) {
        EXPECT_EQ(p.settings.ref_hz, 440.0f);
        EXPECT_LE(p.settings.retune_ms, 400.0f);
    }
}
