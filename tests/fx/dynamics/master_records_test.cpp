// The Plushen, Doriv, multiband, passive EQ and tape records in files: they
// read back byte for byte in both layouts, alone and as an insert's effect,
// each reader refuses what its record refuses, and the built-in settings
// follow their tables.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "fx/insert.hpp"
#include "fx/dynamics/multiband.hpp"
#include "fx/dynamics/opto.hpp"
#include "fx/eq/passive.hpp"
#include "fx/eq/plushen.hpp"
#include "fx/delay/tape.hpp"
#include "json/codec.hpp"
#include "json/value.hpp"

namespace {

// Writes a record as JSON text in the compact or the pretty layout. It returns a value, so it
// can't use an ASSERT macro: a failed write is reported with the writer's message and the test
// goes on with whatever text was produced.
template <class T>
std::string text_of(const T& rec, bool pretty) {
    std::string out, err;
    EXPECT_TRUE(json::write_document(out, rec, pretty, &err)) << err;
    return out;
}

// Writes the record, reads it back alone and as an insert's effect, and
// writes it again: the same text every time.
template <class T>
void round_trip(const T& rec) {
    // An ASSERT in here leaves only this function, so a record that fails doesn't keep the calling
    // test from trying the next one.
    for (bool pretty : {false, true}) {
        const std::string text = text_of(rec, pretty);
        T back{};
        ASSERT_EQ(json::read_document(text, back), "") << text;
        EXPECT_EQ(back, rec);
        // Comparing the text as well as the record catches a difference that the record's own
        // equality might pass over.
        EXPECT_EQ(text_of(back, pretty), text);
        // A value tree of the record writes the same text.
        json::Value kept;
        ASSERT_EQ(json::read_document(text, kept), "");
        EXPECT_EQ(text_of(kept, pretty), text);
    }
    // An insert's effect is an object with one member, whose key is the kind's name and whose
    // value is the plain record. The tag is built from KindOf, so the test follows the name the
    // insert code uses.
    const std::string tagged = std::string("{\"") + insert::KindOf<T>::name + "\":" + text_of(rec, false) + "}";
    EXPECT_EQ(text_of(insert::Fx(rec), false), tagged);
    insert::Fx fx;
    ASSERT_EQ(json::read_document(tagged, fx), "");
    // get gives null when the insert holds another kind, so this has to stop the function before
    // the pointer is followed.
    ASSERT_NE(fx.get<T>(), nullptr);
    EXPECT_EQ(*fx.get<T>(), rec);
}

// Whether the record reads; read as an insert's effect it reads alike.
template <class T>
bool both_read(const std::string& text) {
    T alone{};
    // An empty message from read_document means success; a refusal gives a text.
    const bool by_record = json::read_document(text, alone).empty();
    insert::Fx fx;
    const bool by_insert =
        json::read_document(std::string("{\"") + insert::KindOf<T>::name + "\":" + text + "}", fx).empty();
    EXPECT_EQ(by_record, by_insert) << text;
    if (by_record && by_insert) {
        EXPECT_NE(fx.get<T>(), nullptr);
        // The expectation above doesn't stop the function, so the pointer is tested again before
        // it is followed.
        if (fx.get<T>()) {
            EXPECT_EQ(*fx.get<T>(), alone) << text;
        }
    }
    // If the two forms disagree, that has already been reported as a failure, and the caller gets
    // the plain record's answer.
    return by_record;
}

// The text without the first member of that key (its value a number, a
// name or a list of them).
std::string drop_key(std::string text, const std::string& key) {
    // Only the first match is dropped, so a key that each band carries goes from the first band
    // alone. A key that isn't there leaves the text as it was.
    const auto at = text.find("\"" + key + "\":");
    if (at == std::string::npos) return text;
    // Steps over the key, its two quotes and the colon: for "mode" that is 4 + 3 = 7 characters,
    // which lands on the first character of the value.
    auto end = at + key.size() + 3;
    // Finds the end of the value. Commas inside a list or object are passed over because depth is
    // above zero there; at depth zero a comma ends the member and a closing brace ends the object
    // around it. Quotes aren't tracked, so a string value must hold no comma or bracket.
    for (int depth = 0; end < text.size(); ++end) {
        const char c = text[end];
        if (c == '[' || c == '{') ++depth;
        else if ((c == ']' || c == '}') && depth > 0) --depth;
        else if ((c == ',' || c == '}') && depth == 0) break;
    }
    // One comma must go with the member or the text is no longer JSON. From {"a":1,"b":2},
    // dropping a takes the comma after it and leaves {"b":2}; dropping b takes the comma before it
    // and leaves {"a":1}. The check looks at the character right before the key, so it expects the
    // compact layout.
    if (text[end] == ',') ++end;
    else if (text[at - 1] == ',') return text.erase(at - 1, end - at + 1);
    return text.erase(at, end - at);
}

}  // namespace

TEST(MasterRecords, EveryRecordReadsBackByteForByte) {
    plushen::PlushenParams pl;
    round_trip(pl);
    pl.mode = plushen::PlushenMode::Hard;
    pl.depth = 7.25f;
    // The values follow the order on, shape, hz, sens_db, q.
    pl.bands[2] = {false, plushen::BandShape::HighShelf, 1234.5f, -3.5f, 2.25f};
    pl.stereo = plushen::PlushenStereo::MidSide;
    pl.resolution = plushen::PlushenResolution::Fine;
    pl.delta = true;
    pl.trim_db = 99.0f;  // kept as stored, limited where used
    round_trip(pl);

    opto::OptoParams op;
    round_trip(op);
    op.limit = true;
    op.analog = opto::Analog::Hum60;
    // 0.3 has no exact binary form, so the text must carry enough digits to give back the very
    // same float.
    op.mix = 0.3f;
    round_trip(op);

    fx_master::MultibandParams mb;
    round_trip(mb);
    // Processing raises a first split of 10 Hz to 30 Hz, but the record must keep the 10 it was
    // given. The same goes for the huge output gain below.
    mb.split_hz = {10.0f, 50.0f, 100.0f};
    mb.bands[1] = {-3.5f, -40.0f, 4.0f, true, false};
    mb.bands[3].mute = true;
    mb.out_db = 1e9f;
    round_trip(mb);

    fx_master::PassiveEqParams pe;
    round_trip(pe);
    pe.model = fx_master::PassiveModel::Massive;
    // A step index, not a frequency: a new record holds 2 here and its summary reads 60 Hz.
    pe.low_hz = 9;
    pe.bands[0] = {33.0f, -4.5f, 0.1f, false};
    pe.lpf_hz = 12000.0f;
    round_trip(pe);

    fx_master::TapeParams tp;
    round_trip(tp);
    tp.speed = fx_master::TapeSpeed::Fast;
    tp.hiss = 0.5f;
    tp.out_db = -40.0f;
    round_trip(tp);
}

TEST(MasterRecords, KeysAreWrittenInTheirOrder) {
    // The whole text is compared, so a change to a key's name, its place or a default value fails
    // here.
    EXPECT_EQ(text_of(opto::OptoParams{}, false),
              R"({"gain":27.07,"peak":55.0,"limit":false,"hf":50.0,"mix":1.0,"trim_db":0.0,"analog":"Off"})");
    EXPECT_EQ(text_of(fx_master::TapeParams{}, false),
              R"({"speed":"Medium","drive_db":6.0,"bias":0.3,"bump":1.0,"wow":0.15,"flutter":0.1,"hiss":0.0,"out_db":0.0,)"
              R"("mix":1.0})");
    // The expected start breaks off inside the key "solo": it fixes that this key follows ratio,
    // but not its value.
    const std::string mb = text_of(fx_master::MultibandParams{}, false);
    EXPECT_TRUE(mb.starts_with(
        R"({"split_hz":[120.0,1000.0,6000.0],"bands":[{"gain_db":0.0,"threshold_db":-18.0,"ratio":1.0,"so)"))
        << mb;
    const std::string pl = text_of(plushen::PlushenParams{}, false);
    EXPECT_TRUE(pl.starts_with(R"({"mode":"Soft","depth":5.0,"sharpness":4.0,"selectivity":3.5,")")) << pl;
    EXPECT_NE(pl.find(R"("bands":[{"on":true,"shape":"LowShelf","hz":150.0,"sens_db":0.0,"q":1.0},)"), std::string::npos);
    EXPECT_NE(text_of(fx_master::PassiveEqParams{}, false)
                  .find(R"("cut_hz":1,"high_atten":0.0,"bands":[{"hz":60.0,"gain_db":0.0,"width":0.6,"shelf":true},)"),
              std::string::npos);
}

// The record read from `text` in both forms; none when it does not read.
template <class T>
std::optional<T> read_both(const std::string& text) {
    // Once both forms have read and agreed, the plain form is read again for its value, and that
    // second result needs no check.
    if (!both_read<T>(text)) return std::nullopt;
    T r{};
    json::read_document(text, r);
    return r;
}

TEST(MasterRecords, KeysLeftOutTakeANewRecordsValuesAndBadOnesAreRefused) {
    // Plushen, multiband, passive EQ and tape records of earlier builds lack
    // keys (in the record and in its bands): each takes a new record's value.
    // The texts hold the record's own values but one, changed, which stays.
    plushen::PlushenParams deep{};
    // One value differs from a new record, so a reader that dropped everything and returned
    // defaults would be noticed.
    deep.depth = 8.0f;
    const std::string pl = text_of(deep, false);
    EXPECT_TRUE(both_read<plushen::PlushenParams>(pl));
    // The keys must be spelled as they are written: drop_key returns the text unchanged for an
    // unknown key, and the check would then pass without testing anything.
    for (const char* key : {"mode", "bands", "delta", "resolution", "sens_db"}) {
        const auto r = read_both<plushen::PlushenParams>(drop_key(pl, key));
        ASSERT_TRUE(r) << key;
        EXPECT_EQ(*r, deep) << key;
    }
    // Dropping the one changed key must give back a plain new record. An empty optional never
    // equals a record, so a refused text fails here too.
    EXPECT_EQ(read_both<plushen::PlushenParams>(drop_key(pl, "depth")), plushen::PlushenParams{});
    // Unknown keys are skipped; unknown variant names, repeated keys and three bands are refused.
    EXPECT_TRUE(both_read<plushen::PlushenParams>(pl.substr(0, pl.size() - 1) + R"(,"extra":[1,2]})"));
    std::string bad = pl;
    bad.replace(bad.find("\"Soft\""), 6, "\"Gentle\"");
    EXPECT_FALSE(both_read<plushen::PlushenParams>(bad));
    EXPECT_FALSE(both_read<plushen::PlushenParams>(pl.substr(0, pl.size() - 1) + R"(,"depth":3})"));
    bad = pl;
    // Cuts the first band together with the comma after it. The list stays valid JSON and only its
    // count is wrong, so the refusal comes from the count.
    const auto first = bad.find("{\"on\"");
    bad.erase(first, bad.find("},", first) + 2 - first);
    EXPECT_FALSE(both_read<plushen::PlushenParams>(bad));

    fx_master::MultibandParams loud{};
    loud.out_db = 3.0f;
    const std::string mb = text_of(loud, false);
    for (const char* key : {"split_hz", "bands", "attack_ms", "release_ms", "mute"})
        EXPECT_EQ(read_both<fx_master::MultibandParams>(drop_key(mb, key)), loud) << key;
    EXPECT_EQ(read_both<fx_master::MultibandParams>(drop_key(mb, "out_db")), fx_master::MultibandParams{});
    std::string two_splits = mb;
    // 21 is the length of the text being replaced, brackets included.
    two_splits.replace(two_splits.find("[120.0,1000.0,6000.0]"), 21, "[120,1000]");
    EXPECT_FALSE(both_read<fx_master::MultibandParams>(two_splits));
    fx_master::PassiveEqParams driven{};
    driven.drive = 0.5f;
    const std::string pe = text_of(driven, false);
    for (const char* key : {"model", "low_hz", "out_db"})
        EXPECT_EQ(read_both<fx_master::PassiveEqParams>(drop_key(pe, key)), driven) << key;
    // A band takes a new band's value (a new EQ's first band is a shelf, a new band is not).
    const auto no_shelf = read_both<fx_master::PassiveEqParams>(drop_key(pe, "shelf"));
    ASSERT_TRUE(no_shelf);
    EXPECT_EQ(no_shelf->bands[0].shelf, fx_master::MassiveBand{}.shelf);
    // drop_key took the key from the first band only, so the second must still hold what was
    // written.
    EXPECT_EQ(no_shelf->bands[1], driven.bands[1]);
    EXPECT_EQ(read_both<fx_master::PassiveEqParams>(drop_key(pe, "drive")), fx_master::PassiveEqParams{});
    fx_master::TapeParams wet{};
    wet.mix = 0.25f;
    const std::string tp = text_of(wet, false);
    for (const char* key : {"speed", "drive_db"})
        EXPECT_EQ(read_both<fx_master::TapeParams>(drop_key(tp, key)), wet) << key;
    EXPECT_EQ(read_both<fx_master::TapeParams>(drop_key(tp, "mix")), fx_master::TapeParams{});
    // Every other key is present with a usable value, so only the unknown speed name can cause the
    // refusal.
    EXPECT_FALSE(both_read<fx_master::TapeParams>(R"({"speed":"Slowest","drive_db":6,"bias":0.3,"bump":1,)"
                                                  R"("wow":0.15,"flutter":0.1,"hiss":0,"out_db":0,"mix":1})"));

    // Doriv takes what is there and its defaults for the rest, in both forms.
    opto::OptoParams op;
    ASSERT_EQ(json::read_document("{}", op), "");
    EXPECT_EQ(op, opto::OptoParams{});
    EXPECT_TRUE(both_read<opto::OptoParams>("{}"));
    EXPECT_TRUE(both_read<opto::OptoParams>(R"({"peak":80,"other":true})"));
    EXPECT_TRUE(both_read<opto::OptoParams>("[40,60,true]"));
    // The array form goes by position: gain, peak, limit, hf, mix, trim_db, analog. The sixth
    // entry, 3, is therefore the trim and the seventh the hum setting.
    ASSERT_EQ(json::read_document("[40,60,true,70,0.5,3,\"Hum50\"]", op), "");
    EXPECT_EQ(op.analog, opto::Analog::Hum50);
    EXPECT_EQ(op.trim_db, 3.0f);
    // Eight entries for seven fields: a short array is filled up with defaults, but a long one is
    // refused.
    EXPECT_FALSE(both_read<opto::OptoParams>("[40,60,true,70,0.5,3,\"Hum50\",1]"));
    EXPECT_FALSE(both_read<opto::OptoParams>(R"({"analog":"Hum70"})"));
    EXPECT_FALSE(both_read<opto::OptoParams>(R"({"peak":1,"peak":2})"));
    // Plushen's array form may end early too.
    plushen::PlushenParams five{};
    five.depth = 5.5f;
    EXPECT_EQ(read_both<plushen::PlushenParams>("[\"Soft\",5.5]"), five);
}

TEST(MasterRecords, SummariesOfTheSlots) {
    plushen::PlushenParams pl;
    // The two escapes are the UTF-8 bytes of a middle dot. A hex escape takes in every hex digit
    // that follows, so the space after it also keeps the "d" of "depth" out of it.
    EXPECT_EQ(pl.detail(), "Soft \xC2\xB7 depth 5.0");
    pl.mode = plushen::PlushenMode::Hard;
    pl.depth = 7.25f;
    pl.delta = true;
    // 7.25 is exact in binary and lies halfway between two one-digit results; it goes to the even
    // digit, 7.2, not up to 7.3.
    EXPECT_EQ(pl.detail(), "Hard \xC2\xB7 depth 7.2 \xC2\xB7 delta");

    opto::OptoParams op;
    EXPECT_EQ(op.detail(), "Compress \xC2\xB7 peak 55 \xC2\xB7 gain 27");
    // 99.9% would round to 100%, so the summary leaves the mix out just as it does for a full mix.
    op.mix = 0.999f;
    EXPECT_EQ(op.detail(), "Compress \xC2\xB7 peak 55 \xC2\xB7 gain 27");
    op.mix = 0.5f;
    op.limit = true;
    EXPECT_EQ(op.detail(), "Limit \xC2\xB7 peak 55 \xC2\xB7 gain 27 \xC2\xB7 mix 50%");

    fx_master::MultibandParams mb;
    EXPECT_EQ(mb.detail(), "120 / 1.0k / 6.0k Hz");
    // The form is chosen before rounding: 999.6 is below 1000, so it is written in whole hertz and
    // rounds to "1000", while 1000.0 itself becomes "1.0k".
    mb.split_hz = {999.6f, 1000.0f, 18000.0f};
    EXPECT_EQ(mb.detail(), "1000 / 1.0k / 18.0k Hz");

    fx_master::PassiveEqParams pe;
    EXPECT_EQ(pe.detail(), "Program EQ \xC2\xB7 low 60 Hz +0.0/-0.0, high 10k +0.0");

    fx_master::TapeParams tp;
    EXPECT_EQ(tp.detail(), "15 ips \xC2\xB7 +6 dB drive");
    tp.speed = fx_master::TapeSpeed::Slow;
    tp.drive_db = 0.0f;
    EXPECT_EQ(tp.detail(), "7.5 ips \xC2\xB7 +0 dB drive");
}

TEST(MasterRecords, FactoryPresetsFollowTheirTables) {
    // Returns a copy of the named preset. A missing name is reported and the first preset stands
    // in, so the remaining checks still run. The list must not be empty, which is why each size is
    // asserted before the first lookup.
    auto find = [](const auto& list, const std::string& name) {
        for (const auto& p : list)
            if (p.name == name) return p;
        ADD_FAILURE() << name;
        return list.front();
    };
    const auto pl = plushen::factory_presets();
    ASSERT_EQ(pl.size(), 128u);
    EXPECT_EQ(pl[0].name, "Vocal Harshness");
    EXPECT_EQ(pl[1].name, "Vocal Harshness Stronger");
    // The first setting and its variants fill places 0 to 7, and the next setting starts at 8.
    EXPECT_EQ(pl[7].name, "Vocal Harshness Mid Side");
    EXPECT_EQ(pl[8].name, "Vocal Sibilance");
    EXPECT_EQ(find(pl, "Master Polish Lighter").settings.depth, 1.0f);
    EXPECT_EQ(find(pl, "Vocal Sibilance Faster").settings.attack_ms, 0.5f);
    EXPECT_EQ(find(pl, "Vocal Sibilance Faster").settings.release_ms, 20.0f);
    EXPECT_EQ(find(pl, "Master Polish").settings.resolution, plushen::PlushenResolution::Fine);
    EXPECT_EQ(find(pl, "Synth Squelch Mid Side").category, "Keys & Synths");

    const auto op = opto::factory_presets();
    ASSERT_EQ(op.size(), 128u);
    for (const auto& p : op) {
        // The space in the ending makes it match a whole last word only.
        if (p.name.ends_with(" Vintage")) {
            EXPECT_EQ(p.settings.analog, opto::Analog::Hum60) << p.name;
        }
        if (p.name.ends_with(" Louder")) {
            EXPECT_EQ(p.settings.trim_db, 2.0f) << p.name;
        }
    }
    EXPECT_FLOAT_EQ(find(op, "Parallel Drums Parallel").settings.mix, 0.2f);
    EXPECT_TRUE(find(op, "Drum Room Squeeze").settings.limit);

    const auto mb = fx_master::multiband_factory_presets();
    ASSERT_EQ(mb.size(), 128u);
    const auto harder = find(mb, "Kick and Snare Split Harder").settings;
    // Expected thresholds and ratios for the four bands in order. All are exact in binary, so they
    // can be compared without a tolerance.
    const float th[4] = {-23, -25, -29, -27}, ra[4] = {4.5f, 3, 3.75f, 3};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(harder.bands[k].threshold_db, th[k]);
        EXPECT_EQ(harder.bands[k].ratio, ra[k]);
        EXPECT_FALSE(harder.bands[k].solo || harder.bands[k].mute);
    }

    const auto pe = fx_master::passive_factory_presets();
    ASSERT_EQ(pe.size(), 128u);
    EXPECT_EQ(pe[0].name, "Low End Trick");
    EXPECT_EQ(pe[8].name, "Master Air");
    // Comparing the summary checks several fields of the preset at once, rounded as the summary
    // shows them.
    EXPECT_EQ(find(pe, "Low End Trick").settings.detail(), "Program EQ \xC2\xB7 low 30 Hz +4.0/-3.0, high 10k +2.0");
    EXPECT_EQ(find(pe, "Mastering Polish").settings.detail(), "Massive \xC2\xB7 +1.5 -1.0 +0.5 +1.5");
    // 6 times 1.4 is 8.4, under the limit of 10. The product is worked out in float here because a
    // typed 8.4 could differ in the last bit and fail the exact comparison.
    EXPECT_EQ(find(pe, "Kick Thump More").settings.low_boost, std::min(6.0f * 1.4f, 10.0f));
    EXPECT_EQ(find(pe, "Master Air Darker").settings.bands[3].gain_db, 0.5f);

    const auto tp = fx_master::tape_factory_presets();
    ASSERT_EQ(tp.size(), 128u);
    EXPECT_EQ(find(tp, "Old Reel Hiss").settings.hiss, std::min(0.4f + 0.2f, 1.0f));
    EXPECT_EQ(find(tp, "Drum Tape Smash Hotter").settings.drive_db, 18.0f);
    EXPECT_EQ(find(tp, "Worn Cassette Blend").settings.mix, 0.5f);
}

TEST(MasterRecords, PlushenSensitivityCurve) {
    plushen::PlushenParams p;
    // With all bands off, only the low and high edges shape the curve.
    for (auto& b : p.bands) b.on = false;
    for (float f : {20.0f, 100.0f, 1000.0f, 19999.0f}) EXPECT_NEAR(p.sensitivity(f), 0.0f, 1e-4f) << f;
    // A sixth of an octave above the high edge is 30 dB down. At that rate 0.4 octave would give
    // 72 dB, so the 60 dB on the next line shows where the fall stops.
    EXPECT_NEAR(p.sensitivity(20000.0f * std::exp2(1.0f / 6.0f)), -30.0f, 1e-3f);
    EXPECT_NEAR(p.sensitivity(20000.0f * std::exp2(0.4f)), -60.0f, 1e-3f);
    // A logarithm has no finite value at zero and none at all below it, so such frequencies are
    // read as 1 Hz.
    EXPECT_EQ(p.sensitivity(0.0f), p.sensitivity(1.0f));
    EXPECT_EQ(p.sensitivity(-5.0f), p.sensitivity(1.0f));
    p.bands[0] = {true, plushen::BandShape::Bell, 1000.0f, 6.0f, 1.0f};
    EXPECT_NEAR(p.sensitivity(1000.0f), 6.0f, 1e-4f);
    // One octave from the centre, at a q of 1, the bell has fallen to e^-2 of its height: 6 dB
    // becomes about 0.81 dB.
    EXPECT_NEAR(p.sensitivity(2000.0f), 6.0f * std::exp(-2.0f), 1e-4f);
    p.bands[0].shape = plushen::BandShape::LowShelf;
    // A shelf reaches half its gain at its own frequency, so 6 dB gives 3 dB.
    EXPECT_NEAR(p.sensitivity(1000.0f), 3.0f, 1e-4f);
    // Limited where used: 20 dB acts as 12, q 0.1 as 0.3, 10 Hz as 20 Hz.
    plushen::PlushenParams a = p, b = p;
    a.bands[0] = {true, plushen::BandShape::Bell, 10.0f, 20.0f, 0.1f};
    b.bands[0] = {true, plushen::BandShape::Bell, 20.0f, 12.0f, 0.3f};
    for (float f : {15.0f, 40.0f, 300.0f}) EXPECT_EQ(a.sensitivity(f), b.sensitivity(f));
    // Edges crossed: everything is lowered by at least one edge.
    p.bands[0].on = false;
    p.lo_hz = 5000.0f;
    p.hi_hz = 1000.0f;
    // 500 Hz lies below the low edge, 8000 Hz above the high one, and 2000 Hz is outside both.
    for (float f : {500.0f, 2000.0f, 8000.0f}) EXPECT_LT(p.sensitivity(f), -20.0f) << f;
}

// Fixed arrays hold exactly their count, step indices are whole and not
// negative, and variant names match exactly: anything else rejects the record.
TEST(MasterRecords, FixedArraysIndicesAndNamesAreNotRepaired) {
    // The text of a new record with one piece replaced.
    auto edited = [](std::string text, const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        // If a default changes and the piece is no longer found, this says so; otherwise the
        // unedited text would be read and the case would mislead.
        EXPECT_NE(at, std::string::npos) << from << " in " << text;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    const std::string mb = text_of(fx_master::MultibandParams{}, false);
    // A new band as it is written. Replacing the first one with two copies makes a list of five,
    // each of them valid by itself.
    const std::string mb_band = R"({"gain_db":0.0,"threshold_db":-18.0,"ratio":1.0,"solo":false,"mute":false})";
    const std::string pe = text_of(fx_master::PassiveEqParams{}, false);
    const std::string pl = text_of(plushen::PlushenParams{}, false);
    // Each row names its reader by a plain function pointer, so one table can serve several record
    // types. The rows that expect success show that the base text reads, so a refusal in the other
    // rows comes from the edit.
    const struct {
        const char* what;
        bool (*reads)(const std::string&);
        std::string text;
        bool want;
    } cases[] = {
        {"three splits", both_read<fx_master::MultibandParams>, mb, true},
        {"splits as integers", both_read<fx_master::MultibandParams>,
         edited(mb, "[120.0,1000.0,6000.0]", "[120,1000,6000]"), true},
        {"two splits", both_read<fx_master::MultibandParams>, edited(mb, "[120.0,1000.0,6000.0]", "[120,1000]"), false},
        {"four splits", both_read<fx_master::MultibandParams>,
         edited(mb, "[120.0,1000.0,6000.0]", "[120,1000,6000,9000]"), false},
        {"five bands", both_read<fx_master::MultibandParams>, edited(mb, mb_band, mb_band + "," + mb_band), false},
        {"step index 2", both_read<fx_master::PassiveEqParams>, edited(pe, R"("low_hz":2)", R"("low_hz":2)"), true},
        {"step index 2.0", both_read<fx_master::PassiveEqParams>, edited(pe, R"("low_hz":2)", R"("low_hz":2.0)"),
         false},
        {"step index -1", both_read<fx_master::PassiveEqParams>, edited(pe, R"("low_hz":2)", R"("low_hz":-1)"), false},
        {"step index as text", both_read<fx_master::PassiveEqParams>, edited(pe, R"("low_hz":2)", R"("low_hz":"2")"),
         false},
        {"resolution Fine", both_read<plushen::PlushenParams>,
         edited(pl, R"("resolution":"Normal")", R"("resolution":"Fine")"), true},
        {"resolution fine", both_read<plushen::PlushenParams>,
         edited(pl, R"("resolution":"Normal")", R"("resolution":"fine")"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.reads(c.text), c.want) << c.what << ": " << c.text;
}
