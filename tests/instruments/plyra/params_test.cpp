/*
 * Pins the JSON form of a SamplerParams record: its exact text, its defaults and how it fails. The
 * text goes from to_json into from_json, which fills the record passed in and returns an empty
 * string on success or a message on failure. The shared fragment `required` has no braces and no
 * trailing comma, so the tests add the braces and put a comma before whatever they append.
 */
#include <gtest/gtest.h>

#include <string>

#include "instruments/plyra/params.hpp"

namespace {

// The required keys, in order, with values that differ from the defaults.
const std::string required =
    R"("root":48,"tune":-0.25,"start":0.1,"end":0.8,"loop_on":true,"loop_start":0.3,"loop_end":0.7,)"
    R"("xfade":0.2,"reverse":false,"aenv":{"a":0.01,"d":0.2,"s":0.8,"r":0.5},"cutoff":5000.0,"reso":0.3,)"
    R"("env_amt":1.5,"fenv":{"a":0.003,"d":0.4,"s":0.2,"r":0.6},"vel_amp":0.5,"mono":true,"glide":0.1,)"
    R"("volume_db":-6.0)";

}  // namespace

TEST(PlyraRecord, WrittenWithEveryKeyInOrderAndReadBackByteForByte) {
    sampler::SamplerParams p;
    p.source = 7;
    p.lfo.shape = synth::LfoShape::Random;
    p.lfo.pitch = 0.5f;
    p.mode = synth::FilterMode::Comb;
    p.patch = "Keys/Glass";
    for (bool pretty : {false, true}) {
        const std::string text = sampler::to_json(p, pretty);
        sampler::SamplerParams back;
        ASSERT_EQ(sampler::from_json(text, back), "");
        EXPECT_EQ(back, p);
        EXPECT_EQ(sampler::to_json(back, pretty), text);
    }
    // A default record fixes both the key order and the default values, so a change to either
    // shows up here. An unset source is written as null.
    const std::string compact = sampler::to_json(sampler::SamplerParams{}, false);
    EXPECT_EQ(compact,
              R"({"source":null,"root":60,"tune":0.0,"start":0.0,"end":1.0,"loop_on":false,"loop_start":0.4,)"
              R"("loop_end":0.9,"xfade":0.1,"reverse":false,"aenv":{"a":0.002,"d":0.3,"s":1.0,"r":0.25},)"
              R"("cutoff":20000.0,"reso":0.0,"env_amt":0.0,"fenv":{"a":0.002,"d":0.3,"s":0.5,"r":0.3},)"
              R"("vel_amp":0.7,"mono":false,"glide":0.0,"volume_db":0.0,"mode":"Lp12","drive":0.0,)"
              R"("key_track":0.0,"vel_filter":0.0,"vel_start":0.0,"lfo":{"shape":"Sine","rate":5.0,"sync":false,)"
              R"("div":6,"pitch":0.0,"cutoff":0.0,"amp":0.0,"pan":0.0,"fade":0.0},"quality":1,"patch":""})");
}

TEST(PlyraRecord, OptionalKeysTakeTheirDefaults) {
    sampler::SamplerParams p;
    // The unknown key holds an array, so the reader has to skip a nested value as well as a name.
    ASSERT_EQ(sampler::from_json("{" + required + R"(,"unknown":[1,2]})", p), "");
    EXPECT_EQ(p.root, 48);
    EXPECT_EQ(p.quality, 1);
    EXPECT_EQ(p.mode, synth::FilterMode::Lp12);
    EXPECT_EQ(p.lfo, sampler::SampLfo{});
    EXPECT_EQ(p.lfo.shape, synth::LfoShape::Sine);
    EXPECT_EQ(p.lfo.div, 6);
    EXPECT_FALSE(p.lfo.on());
    EXPECT_FALSE(p.source.has_value());
    ASSERT_EQ(sampler::from_json("{" + required + R"(,"source":null,"lfo":{"div":200,"rate":30}})", p), "");
    EXPECT_FALSE(p.source.has_value());
    EXPECT_EQ(p.lfo.div, 200);
    EXPECT_FALSE(p.lfo.on());  // a high rate with no depth is still off
    // The array form: values in field order, trailing optional ones left out.
    ASSERT_EQ(sampler::from_json(R"([3,50,0.5,0,1,false,0.2,0.8,0,true,{"a":0,"d":0,"s":1,"r":0},100,0,0,)"
                                 R"({"a":0,"d":0,"s":1,"r":0},1,false,0,-3])",
                                 p),
              "");
    // The list starts with source and ends with volume_db at -3. Quality comes later in the
    // record, so it falls back to 1.
    EXPECT_EQ(p.source, 3u);
    EXPECT_TRUE(p.reverse);
    EXPECT_EQ(p.volume_db, -3.0f);
    EXPECT_EQ(p.quality, 1);
}

TEST(PlyraRecord, BrokenRecordsFailWithTheKeyNamed) {
    struct Case {
        std::string text;
        // Empty where the wording is not pinned; then any non-empty message passes.
        std::string says;
    };
    std::string no_root = required;
    // Cuts up to and including the first comma, which removes `"root":48,` and leaves text that
    // starts at tune.
    no_root.erase(0, no_root.find(',') + 1);
    const Case cases[] = {
        {"{" + no_root + "}", "missing field `root`"},
        {"{" + required + R"(,"root":1})", "duplicate field `root`"},
        {"{" + required + R"(,"quality":300})", ""},
        {"{" + required + R"(,"source":-1})", ""},
        {"{" + required + R"(,"mode":"Wobble"})", ""},
        {"{" + required + R"(,"lfo":{"div":1,"div":2}})", "duplicate field `div`"},
        {R"([3,50,0.5])", ""},
        {R"("Plyra")", ""},
        {"{" + required, ""},
    };
    for (const auto& c : cases) {
        sampler::SamplerParams p;
        // Differs from the default 60 and from the roots in the texts, so a partly written record
        // would show.
        p.root = 12;
        const std::string err = sampler::from_json(c.text, p);
        EXPECT_FALSE(err.empty()) << c.text;
        if (!c.says.empty()) { EXPECT_NE(err.find(c.says), std::string::npos) << err; }
        EXPECT_EQ(p.root, 12) << "a failed read leaves the record as it was";
    }
}
