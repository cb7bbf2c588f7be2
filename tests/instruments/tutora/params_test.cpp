// The Tutora settings record: defaults, both written forms read back, the
// object and array forms with their faults, program keys and zone edits.
#include <gtest/gtest.h>

#include <string>

#include "instruments/common/instrument.hpp"
#include "instruments/kinds.hpp"
#include "instruments/tutora/params.hpp"
#include "json/codec.hpp"

using tutora::TutoraParams;

TEST(TutoraParams, DefaultRecordReadsBackFromBothFormsAndFromEmptyForms) {
    const TutoraParams d{};
    EXPECT_EQ(d.polyphony, 96);
    EXPECT_EQ(d.ks_pick, -1);
    EXPECT_EQ(d.aenv, (synth::Adsr{0.005f, 1.0f, 1.0f, 0.4f}));
    EXPECT_EQ(d.fenv, (synth::Adsr{0.005f, 0.6f, 0.5f, 0.5f}));
    EXPECT_TRUE(d.release_samples && d.round_robin && d.pedal && d.expression && d.pedal_noise && !d.lfo_wheel);
    for (bool pretty : {false, true}) {
        const std::string text = tutora::to_json(d, pretty);
        TutoraParams back;
        back.gain_db = 5.0f;
        EXPECT_EQ(tutora::from_json(text, back), "") << text;
        EXPECT_EQ(back, d);
        EXPECT_NE(text.find("-1"), std::string::npos);
    }
    const std::string compact = tutora::to_json(d, false);
    EXPECT_EQ(compact.find(' '), std::string::npos);
    EXPECT_EQ(compact.rfind("{\"path\":\"\",\"bank\":0,\"program\":0,\"name\":\"\",\"gain_db\":0.0,", 0), 0u) << compact;
    EXPECT_NE(compact.find("\"fmode\":\"Lp24\""), std::string::npos);
    EXPECT_NE(compact.find("\"zones\":[]"), std::string::npos);
    for (const char* text : {"{}", "[]", "  {\"unknown\":1,\"other\":[1,{\"a\":2}]}\n"}) {
        TutoraParams r;
        r.name = "x";
        EXPECT_EQ(tutora::from_json(text, r), "") << text;
        EXPECT_EQ(r, d) << text;
    }
}

TEST(TutoraParams, AnEditedRecordSurvivesBothForms) {
    TutoraParams p;
    p.path = "/lib/Piano \"Grand\".sfz";
    p.bank = 3;
    p.gain_db = -4.5f;
    p.fmode = synth::FilterMode::Notch;
    p.lfo.shape = synth::LfoShape::Random;
    p.lfo.rate = 0.3f;
    p.zone_mut(4).tune = 12.5f;
    p.zone_mut(9).start_ms = 40.0f;
    p.ks_pick = 24;
    p.ks_seq = 7;
    p.dynamics = 2;
    p.preset = "Keys/Soft";
    for (bool pretty : {false, true}) {
        TutoraParams back;
        EXPECT_EQ(tutora::from_json(tutora::to_json(p, pretty), back), "");
        EXPECT_EQ(back, p);
    }
    // Inside an instrument record, as projects hold it.
    const auto inst = instrument::Instrument::of(p);
    instrument::Instrument back;
    std::string text;
    json::write_document(text, inst, true);
    EXPECT_EQ(json::read_document(text, back), "");
    EXPECT_EQ(back, inst);
    EXPECT_EQ(back.state_key(48000), "Tutora|/lib/Piano \"Grand\".sfz");
}

TEST(TutoraParams, ArrayFormFillsFieldsInOrder) {
    TutoraParams r;
    EXPECT_EQ(tutora::from_json(R"(["/s/a.sf2", 3, 7])", r), "");
    EXPECT_EQ(r.path, "/s/a.sf2");
    EXPECT_EQ(r.bank, 3);
    EXPECT_EQ(r.program, 7);
    EXPECT_EQ(r.polyphony, 96);
    std::string many = "[\"p\"";
    for (int i = 1; i < 38; ++i) many += ",0";
    many += "]";
    EXPECT_NE(tutora::from_json(many, r), "");
    EXPECT_EQ(r.path, "/s/a.sf2") << "a failed read leaves the record as it was";
}

TEST(TutoraParams, FaultsFailTheWholeRecord) {
    const char* bad[] = {
        R"({"polyphony":70000})",
        R"({"bank":-1})",
        R"({"quality":256})",
        R"({"ks_pick":1.5})",
        R"({"aenv":{"a":1,"d":1,"s":1}})",
        R"({"fmode":"lp24"})",
        R"({"path":"a","path":"a"})",
        R"({"path":3})",
        R"({"round_robin":1})",
        R"({"zones":{}})",
        R"({"zones":[{"region":1,"region":2}]})",
        R"({} {})",
        R"({"path":"a")",
        R"(7)",
        "",
    };
    for (const char* text : bad) {
        TutoraParams r;
        r.name = "kept";
        const std::string err = tutora::from_json(text, r);
        EXPECT_NE(err, "") << text;
        EXPECT_EQ(r.name, "kept") << text;
    }
    const char* good[] = {
        R"({"gain_db":3})",
        R"({"lfo":{"rate":2}})",
        R"({"fmode":{"Hp":null}})",
        R"({"zones":[[2,10],{"region":5,"pan":-1,"x":true}]})",
        "{\"path\":\"a\"}\n",
    };
    for (const char* text : good) {
        TutoraParams r;
        EXPECT_EQ(tutora::from_json(text, r), "") << text;
    }
    TutoraParams r;
    ASSERT_EQ(tutora::from_json(R"({"gain_db":3,"lfo":{"rate":2},"zones":[[2,10],{"region":5,"pan":-1}]})", r), "");
    EXPECT_EQ(r.gain_db, 3.0f);
    EXPECT_EQ(r.lfo.rate, 2.0f);
    EXPECT_EQ(r.lfo.div, 6);
    ASSERT_EQ(r.zones.size(), 2u);
    EXPECT_EQ(r.zones[0], (tutora::ZoneEdit{2, 10.0f, 0, 0, 0}));
    EXPECT_EQ(r.zones[1], (tutora::ZoneEdit{5, 0, 0, -1.0f, 0}));
}

TEST(TutoraParams, KeysNameTheFileAndForSoundFontsThePreset) {
    struct Case {
        const char* path;
        std::uint16_t bank, program;
        const char* key;
    };
    const Case cases[] = {
        {"/x/Piano.SF2", 128, 0, "/x/Piano.SF2#128:0"},
        {"/Sounds/Piano.SF2", 0, 5, "/Sounds/Piano.SF2#0:5"},
        {"/x/piano.sfz", 3, 0, "/x/piano.sfz"},
        {".sf2", 0, 0, ".sf2#0:0"},
        {"", 4, 4, ""},
        {"/x/sf2", 1, 1, "/x/sf2"},
    };
    for (const Case& c : cases) {
        TutoraParams p;
        p.path = c.path;
        p.bank = c.bank;
        p.program = c.program;
        EXPECT_EQ(p.key(), c.key);
    }
}

TEST(TutoraParams, ZoneEditsAreFoundByRegionAndMadeOnce) {
    TutoraParams p;
    tutora::ZoneEdit& z = p.zone_mut(7);
    EXPECT_EQ(z, (tutora::ZoneEdit{7, 0, 0, 0, 0}));
    z.gain_db = -3.0f;
    EXPECT_EQ(&p.zone_mut(7), &p.zones[0]);
    EXPECT_EQ(p.zones.size(), 1u);
    EXPECT_EQ(p.zone(7)->gain_db, -3.0f);
    EXPECT_EQ(p.zone(8), nullptr);
    // Two entries for one region read from a file: the first counts.
    p.zones.push_back({7, 0, 9.0f, 0, 0});
    EXPECT_EQ(p.zone_mut(7).gain_db, -3.0f);
}
