/*
 * Checks how a kit record turns into JSON text and back. Small builders assemble the text for pads
 * and kits; read_ok and read_err parse it, the one expecting an empty error string, the other
 * handing back the error after making sure the record is untouched. Some tests follow both
 * directions, writing a kit, reading it and comparing record and text; others follow reading
 * alone, with short, old, array-shaped and broken input. A kit read from text ends up with 128
 * pads, one for each note, however many pads the text held.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "instruments/common/instrument.hpp"
#include "instruments/kinds.hpp"
#include "instruments/padmora/params.hpp"
#include "json/codec.hpp"

namespace {

// A pad object with every required key; `extra` adds or overrides keys.
std::string pad(const std::string& extra = "", const std::string& name = "P") {
    // `extra` goes in after the fixed keys and does not replace them: naming one of those again
    // gives the key twice, which the reader rejects as a duplicate. The choke 256 case below rests
    // on that.
    return R"({"name":")" + name + R"(","gain_db":0,"pan":0,"tune":0,"decay":10,"choke":0,"reverse":false)" +
           (extra.empty() ? "" : "," + extra) + "}";
}

std::string kit(const std::string& pads, const std::string& rest = R"("base_note":36,"volume_db":0)") {
    return R"({"pads":[)" + pads + "]," + rest + "}";
}

std::string pads_of(std::size_t n) {
    std::string s;
    // Each pad is named after its place in the list, so a test can tell from a slot's name which
    // raw pad landed there. For n = 0 the list is empty.
    for (std::size_t i = 0; i < n; ++i) s += (i ? "," : "") + pad("", std::to_string(i));
    return s;
}

sampler::KitParams read_ok(const std::string& text) {
    sampler::KitParams k;
    const std::string err = sampler::from_json(text, k);
    EXPECT_EQ(err, "") << text.substr(0, 200);
    return k;
}

std::string read_err(const std::string& text) {
    sampler::KitParams k = sampler::KitParams::defaults();
    // A marker: a read that replaced the record before it failed would lose this name.
    k.name = "before";
    const std::string err = sampler::from_json(text, k);
    EXPECT_EQ(k.name, "before") << "a failed read leaves the record as it was";
    return err;
}

}  // namespace

TEST(PadmoraRecord, DefaultKitWritesEveryKeyOfEveryPad) {
    const sampler::KitParams d = sampler::KitParams::defaults();
    ASSERT_EQ(d.pads.size(), 128u);
    EXPECT_EQ(d.base_note, 36);
    EXPECT_EQ(d.view, 16);
    EXPECT_EQ(d.quality, 1);
    const std::string text = sampler::to_json(d, false);
    // The order of the keys is part of the comparison. A pad without a sound has source null, not
    // a missing key.
    const std::string one =
        R"({"source":null,"name":"","gain_db":0.0,"pan":0.0,"tune":0.0,"decay":10.0,"choke":0,"reverse":false,)"
        R"("sends":[],"to_main":true,"attack":0.0,"start":0.0,"vel":0.75,"filter":0,"cutoff":1000.0,"reso":0.0,)"
        R"("sweep":0.0})";
    std::string pads;
    for (int i = 0; i < 128; ++i) pads += (i ? "," : "") + one;
    EXPECT_EQ(text, R"({"pads":[)" + pads + R"(],"base_note":36,"volume_db":0.0,"view":16,"quality":1,"name":"","kit":""})");
}

TEST(PadmoraRecord, RoundTripsByteForByteInBothLayouts) {
    sampler::KitParams k = sampler::KitParams::defaults();
    k.name = "Dusty \u00FC";
    k.kit = "Lo-Fi/Dusty";
    k.view = 32;
    k.base_note = 40;
    k.volume_db = -3.5f;
    k.quality = 0;
    sampler::Pad& p = k.pads[38];
    // The largest unsigned 64-bit number. A reader that went through a double or a signed integer
    // would not give it back.
    p.source = 18446744073709551615ull;
    p.name = "Snare \"tight\"";
    p.gain_db = -1.25f;
    // -0.3 and 0.1 have no exact binary form, so the text must carry enough digits to give the
    // same float again.
    p.pan = -0.3f;
    p.tune = 0.1f;
    p.decay = 0.35f;
    // The record keeps the full byte range for choke; it is the reading of kit folders that turns
    // high groups into 0.
    p.choke = 255;
    p.reverse = true;
    p.sends = {{7, -6.0f, true}, {9, -96.0f, false}};
    p.to_main = false;
    p.attack = 0.004f;
    p.start = 0.2f;
    p.vel = 1.0f;
    p.filter = 3;
    p.cutoff = 5123.5f;
    p.reso = 0.7f;
    p.sweep = -12.0f;
    for (bool pretty : {false, true}) {
        const std::string text = sampler::to_json(k, pretty);
        sampler::KitParams back;
        ASSERT_EQ(sampler::from_json(text, back), "");
        EXPECT_EQ(back, k);
        EXPECT_EQ(sampler::to_json(back, pretty), text);
    }
    // Inside the instrument record too.
    const instrument::Instrument inst = instrument::Instrument::of(k);
    std::string doc;
    json::write_document(doc, inst, false);
    EXPECT_EQ(doc.rfind(R"({"Padmora":{"pads":[)", 0), 0u);
    instrument::Instrument back;
    ASSERT_EQ(json::read_document(doc, back), "");
    EXPECT_EQ(back, inst);
    std::string again;
    json::write_document(again, back, false);
    EXPECT_EQ(again, doc);
}

TEST(PadmoraRecord, ShortKitsFillFromTheirBaseNote) {
    struct Case {
        std::size_t raw;
        std::string rest;
        std::size_t first_slot;  // where raw pad 0 lands
        std::size_t kept;        // raw pads that land
        int base_note;
        int view;
    };
    // Pads land from the raw base note, before that note is limited. With 16 pads at 120, slots
    // 120 to 127 take the first 8 and the rest fall away; the stored base note then becomes 112,
    // which is 128 minus the view of 16. With a view of 64 the limit is 64, so 100 becomes 64. A
    // list of 200 counts as a full kit, starts at slot 0 and loses its last 72. View 24 is not
    // accepted and becomes 16.
    const Case cases[] = {
        {16, R"("base_note":36,"volume_db":0)", 36, 16, 36, 16},
        {16, R"("base_note":120,"volume_db":0)", 120, 8, 112, 16},
        {200, R"("base_note":36,"volume_db":0)", 0, 128, 36, 16},
        {3, R"("base_note":100,"volume_db":0,"view":64)", 100, 3, 64, 64},
        {3, R"("base_note":0,"volume_db":0,"view":24)", 0, 3, 0, 16},
        {3, R"("base_note":10,"volume_db":0,"view":32)", 10, 3, 10, 32},
        {0, R"("base_note":255,"volume_db":0)", 0, 0, 112, 16},
    };
    for (const Case& c : cases) {
        const sampler::KitParams k = read_ok(kit(pads_of(c.raw), c.rest));
        ASSERT_EQ(k.pads.size(), 128u) << c.rest;
        EXPECT_EQ(k.base_note, c.base_note) << c.rest;
        EXPECT_EQ(k.view, c.view) << c.rest;
        for (std::size_t slot = 0; slot < 128; ++slot) {
            const bool filled = slot >= c.first_slot && slot < c.first_slot + c.kept;
            EXPECT_EQ(k.pads[slot].name, filled ? std::to_string(slot - c.first_slot) : "") << c.rest << " " << slot;
            if (!filled) { EXPECT_EQ(k.pads[slot], sampler::Pad{}); }
        }
    }
}

TEST(PadmoraRecord, MissingOptionalKeysTakeTheirDefaults) {
    // The keys x and zz are unknown and are skipped, nested values included; volume before base
    // note shows that the order is free.
    const sampler::KitParams k = read_ok(kit(pad(R"("x":{"y":[1]})"), R"("volume_db":-2,"base_note":36,"zz":1)"));
    const sampler::Pad& p = k.pads[36];
    EXPECT_EQ(p.name, "P");
    EXPECT_EQ(p.vel, 0.75f);
    EXPECT_TRUE(p.to_main);
    EXPECT_EQ(p.cutoff, 1000.0f);
    EXPECT_TRUE(p.sends.empty());
    EXPECT_FALSE(p.source);
    EXPECT_EQ(k.quality, 1);
    EXPECT_EQ(k.name, "");
    EXPECT_EQ(k.volume_db, -2.0f);
    // The array form: values in field order, trailing optional ones left out.
    const sampler::KitParams a = read_ok(R"([[[5,"A",-1,0.5,2,0.3,1,true,[[4,-3,true]]]],0,-6])");
    // Position decides here: 5 is the source, "A" the name, then come gain, pan, tune, decay,
    // choke, reverse and the sends. After the pad list follow base note 0, which puts the pad in
    // slot 0, and volume -6.
    EXPECT_EQ(a.pads[0].source, std::uint64_t{5});
    EXPECT_EQ(a.pads[0].choke, 1);
    ASSERT_EQ(a.pads[0].sends.size(), 1u);
    EXPECT_EQ(a.pads[0].sends[0], (sampler::PadSend{4, -3.0f, true}));
    EXPECT_EQ(a.pads[0].vel, 0.75f);
    EXPECT_EQ(a.volume_db, -6.0f);
    EXPECT_EQ(a.view, 16);
}

// The choke 256 case reports a duplicate and not a range error, so a repeated key is refused
// before its value is judged.
TEST(PadmoraRecord, BadDocumentsFailWithTheirReason) {
    const std::string ok_send = R"("sends":[{"bus":1,"level_db":0,"on":true}])";
    const std::pair<std::string, std::string> cases[] = {
        {kit(pad(R"("sends":[{"bus":1,"level_db":0}])")), "missing field `on`"},
        {kit(pad(R"("sends":[{"bus":1,"on":true}])")), "missing field `level_db`"},
        {kit(pad(ok_send + R"(,"sends":[])")), "duplicate field `sends`"},
        {kit(R"({"name":"x","gain_db":0,"pan":0,"tune":0,"decay":10,"choke":0})"), "missing field `reverse`"},
        {kit(pad(R"("choke":256)")), "duplicate field `choke`"},
        {kit(R"({"name":"x","gain_db":0,"pan":0,"tune":0,"decay":10,"choke":256,"reverse":false})"),
         "invalid value: integer `256`, expected u8"},
        {kit(pad(R"("filter":true)")), "invalid type: boolean `true`, expected u8"},
        {kit(R"({"name":"x","gain_db":"loud","pan":0,"tune":0,"decay":10,"choke":0,"reverse":false})"),
         "invalid type: string \"loud\", expected f32"},
        {R"({"pads":{},"base_note":36,"volume_db":0})", "invalid type: map, expected a sequence"},
        {R"({"base_note":36,"volume_db":0})", "missing field `pads`"},
        {R"({"pads":[],"volume_db":0})", "missing field `base_note`"},
        {R"({"pads":[],"base_note":36})", "missing field `volume_db`"},
        {R"({"pads":[],"base_note":-1,"volume_db":0})", "invalid value: integer `-1`, expected u8"},
        {R"({"pads":[],"base_note":36,"volume_db":0,"base_note":2})", "duplicate field `base_note`"},
        {R"({"pads":[],"base_note":36,"volume_db":0} x)", "trailing characters"},
        {R"({"pads":[],"base_note":36,"volume_db":0)", "EOF while parsing an object"},
        {"7", "invalid type: integer `7`, expected struct KitParams"},
        {"", "EOF while parsing a value"},
    };
    for (const auto& [text, want] : cases) {
        const std::string err = read_err(text);
        EXPECT_EQ(err.rfind(want, 0), 0u) << text << "\n" << err;
        EXPECT_NE(err.find(" at line "), std::string::npos) << err;
    }
}

// A number that is not finite is written as null, and null reads as the
// field's default, so such a kit still saves and opens.
TEST(PadmoraRecord, NonFiniteNumbersSaveAsNullAndOpenAsDefaults) {
    sampler::KitParams k = sampler::KitParams::defaults();
    k.volume_db = std::numeric_limits<float>::quiet_NaN();
    k.pads[36].gain_db = std::numeric_limits<float>::infinity();
    // Minus infinity does not come back as a decay of 0: null carries no sign, so the default 10
    // takes its place.
    k.pads[36].decay = -std::numeric_limits<float>::infinity();
    k.pads[36].vel = std::numeric_limits<float>::quiet_NaN();
    k.pads[36].sends = {{3, std::numeric_limits<float>::quiet_NaN(), true}};
    const std::string text = sampler::to_json(k, false);
    EXPECT_NE(text.find(R"("volume_db":null)"), std::string::npos);
    sampler::KitParams back;
    ASSERT_EQ(sampler::from_json(text, back), "");
    EXPECT_EQ(back.volume_db, 0.0f);
    EXPECT_EQ(back.pads[36].gain_db, 0.0f);
    EXPECT_EQ(back.pads[36].decay, 10.0f);
    EXPECT_EQ(back.pads[36].vel, 0.75f);
    EXPECT_EQ(back.pads[36].sends.at(0).level_db, 0.0f);
    EXPECT_EQ(sampler::to_json(back, false), sampler::to_json(back, false));
}

TEST(PadmoraRecord, EmptyRecordOfEarlierBuildsOpensAsTheEmptyKit) {
    instrument::Instrument inst;
    ASSERT_EQ(json::read_document(R"({"Padmora":{}})", inst), "");
    EXPECT_EQ(inst.kind(), "Padmora");
    ASSERT_NE(inst.record<sampler::KitParams>(), nullptr);
    EXPECT_EQ(*inst.record<sampler::KitParams>(), sampler::KitParams::defaults());
    instrument::Instrument bad;
    // The allowance is for a wholly empty record. As soon as pads is present, the other required
    // keys are needed again.
    EXPECT_NE(json::read_document(R"({"Padmora":{"pads":[]}})", bad), "");
}
