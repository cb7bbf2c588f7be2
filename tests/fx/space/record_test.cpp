// The convolution reverb's settings in files, its kernel key, its summary
// and its built-in settings.
#include <gtest/gtest.h>

#include <string>

#include "fx/insert.hpp"
#include "fx/space/space.hpp"
#include "json/codec.hpp"
#include "json/value.hpp"

using space::Builtin;
using space::IrSource;
using space::Space;

namespace {

// A failed write marks the running test as failed without stopping it, so callers still get
// whatever text was produced.
std::string text_of(const Space& s, bool pretty) {
    std::string out, err;
    EXPECT_TRUE(json::write_document(out, s, pretty, &err)) << err;
    return out;
}

// Reads the same text as a bare record and as an insert's effect. Both reads must agree on success
// or failure, though their messages may differ; the bare one's message is returned, empty on
// success.
std::string read_error(const std::string& text) {
    Space s;
    const std::string alone = json::read_document(text, s);
    insert::Fx fx;
    const std::string as_insert = json::read_document("{\"Space\":" + text + "}", fx);
    EXPECT_EQ(alone.empty(), as_insert.empty()) << text;
    return alone;
}

}  // namespace

TEST(SpaceRecord, ReadsBackByteForByte) {
    Space s;
    // Pins key order and number spelling: whole floats keep their ".0" and the compact form has no
    // spaces. Reordering the fields changes this text, and with it the array form, which goes by
    // position.
    EXPECT_EQ(text_of(s, false),
              R"({"ir":{"Builtin":"Hall"},"mix":0.25,"predelay_ms":0.0,"low_cut_hz":80.0,"high_cut_hz":16000.0,)"
              R"("stretch":1.0,"length":1.0,"reverse":false,"width":1.0,"gain_db":0.0,"decay":1.0,"damping":0.0,)"
              R"("balance":0.0,"modulation":0.0,"duck":0.0})");
    // These values have no exact binary form, so they show whether enough digits are written for
    // the same float to come back. The path adds a space and a non-ASCII letter.
    Space f = s;
    f.ir = IrSource::file("/home/me/Impulses/Großer Saal 2.wav");
    f.mix = 0.731f;
    f.reverse = true;
    f.decay = 1.7f;
    f.duck = 0.3f;
    Space lp = s;
    lp.ir = IrSource::builtin(Builtin::LargeHall);
    for (const Space& rec : {s, f, lp})
        for (bool pretty : {false, true}) {
            const std::string text = text_of(rec, pretty);
            Space back;
            ASSERT_EQ(json::read_document(text, back), "") << text;
            EXPECT_EQ(back, rec);
            EXPECT_EQ(text_of(back, pretty), text);
            // The untyped tree has to keep key order and number spelling as well, or writing it
            // again would not give the same bytes.
            json::Value tree;
            ASSERT_EQ(json::read_document(text, tree), "");
            std::string again;
            ASSERT_TRUE(json::write_document(again, tree, pretty));
            EXPECT_EQ(again, text);
            // As an insert's effect it is the typed record.
            insert::Fx fx;
            ASSERT_EQ(json::read_document("{\"Space\":" + text + "}", fx), "");
            ASSERT_NE(fx.get<Space>(), nullptr);
            EXPECT_EQ(*fx.get<Space>(), rec);
        }
}

TEST(SpaceRecord, ReaderRules) {
    const std::string full = text_of(Space{}, false);
    // Cuts one member together with the comma after its value, so the key must not be the last
    // one, duck, which has no comma after it. For ir the search for that comma starts at the
    // closing brace of its object.
    auto without = [&](const std::string& key) {
        std::string t = full;
        const auto at = t.find("\"" + key + "\":");
        const auto end = t.find(',', t.find(key == "ir" ? "}" : ":", at));
        t.erase(at, end - at + 1);
        return t;
    };
    // The last five keys may be left out.
    Space s;
    // Also covers whole numbers given for float fields, such as predelay_ms 1, and an unknown key
    // whose nested value has to be skipped.
    ASSERT_EQ(json::read_document(
                  R"({"ir":{"Builtin":"Room"},"mix":0.5,"predelay_ms":1,"low_cut_hz":10,"high_cut_hz":200,)"
                  R"("stretch":1,"length":1,"reverse":true,"width":2,"gain_db":-3,"unknown":[1,{"a":null}]})",
                  s),
              "");
    EXPECT_EQ(s.decay, 1.0f);
    EXPECT_EQ(s.damping, 0.0f);
    EXPECT_EQ(s.balance, 0.0f);
    EXPECT_EQ(s.modulation, 0.0f);
    EXPECT_EQ(s.duck, 0.0f);
    EXPECT_EQ(s.ir, IrSource::builtin(Builtin::Room));
    EXPECT_TRUE(s.reverse);
    // Any member an earlier build left out takes a new record's value, the others their own.
    for (const char* key : {"ir", "width", "decay"}) EXPECT_EQ(read_error(without(key)), "") << key;
    Space no_ir, no_width;
    ASSERT_EQ(json::read_document(R"({"mix":0.5,"width":2,"gain_db":-3})", no_ir), "");
    EXPECT_EQ(no_ir.ir, Space{}.ir);
    EXPECT_EQ(no_ir.width, 2.0f);
    EXPECT_EQ(no_ir.predelay_ms, Space{}.predelay_ms);
    ASSERT_EQ(json::read_document(R"({"ir":{"Builtin":"Room"},"mix":0.5})", no_width), "");
    EXPECT_EQ(no_width.ir, IrSource::builtin(Builtin::Room));
    EXPECT_EQ(no_width.width, Space{}.width);

    // ir is raw JSON put in place of the default source; reads tells whether the whole record must
    // then be accepted.
    struct Case {
        const char* ir;
        bool reads;
    };
    // A source is an object with exactly one known key. Room names are case-sensitive, and a name
    // may also be given as a key holding null, as Spring is here.
    const Case cases[] = {
        {R"({"Builtin":"Hall"})", true},     {R"({"File":"/x y/é.wav"})", true},
        {R"("Hall")", false},                {R"("Builtin")", false},
        {R"({"Builtin":"hall"})", false},    {R"({"Builtin":"Hall","File":"a"})", false},
        {R"({"Stream":"a"})", false},        {R"({})", false},
        {R"({"File":3})", false},            {"null", false},
        {R"({"Builtin":{"Spring":null}})", true},
    };
    for (const Case& c : cases) {
        std::string t = full;
        // 18 is the length of the replaced text {"Builtin":"Hall"}; if the default source changes,
        // both the search text and this count must follow.
        t.replace(t.find(R"({"Builtin":"Hall"})"), 18, c.ir);
        EXPECT_EQ(read_error(t).empty(), c.reads) << c.ir;
    }
    EXPECT_NE(read_error(R"("Space")").find("invalid type"), std::string::npos);
    // The array form may end early too: the rest take their defaults.
    Space short_form;
    // Positions follow the key order of the object form, so 0.25 lands in mix.
    ASSERT_EQ(json::read_document(R"([{"Builtin":"Hall"},0.25])", short_form), "");
    EXPECT_EQ(short_form.mix, 0.25f);
    EXPECT_EQ(short_form.gain_db, Space{}.gain_db);
    std::string twice = full;
    // Position 1 is just after the opening brace, so this mix comes before the record's own, and
    // the reader meets the second one as the duplicate.
    twice.insert(1, R"("mix":0.1,)");
    EXPECT_NE(read_error(twice).find("duplicate field `mix`"), std::string::npos);
}

TEST(SpaceRecord, APathThatIsNotUtf8CannotBeWritten) {
    Space s;
    // The byte 0xff cannot occur in UTF-8, so the path has no JSON string form. The write must
    // fail with a message and leave the caller's text as it was, which the preset "kept" shows.
    s.ir = IrSource::file("/tmp/bad\xff name.wav");
    std::string out = "kept", err;
    EXPECT_FALSE(json::write_document(out, s, false, &err));
    EXPECT_EQ(err, "path contains invalid UTF-8 characters");
    EXPECT_EQ(out, "kept");
}

// The key names what shapes the kernel: source, stretch, length, reverse, decay, damping and rate.
// Numbers are rounded before they are compared: decay 1.0001 prints as 1.000 and keeps the key,
// while 1.01 prints as 1.010 and changes it. A new setting that alters the kernel has to enter the
// key, or two different kernels would share one.
TEST(SpaceRecord, KernelKeyChangesOnlyWithTheKernelFields) {
    const Space d;
    EXPECT_EQ(d.kernel_key(48000), "Builtin(Hall)|1.0000|1.0000|false|1.000|0.000|48000");
    EXPECT_EQ(insert::Fx(d).state_key(48000), d.kernel_key(48000));
    // Lambdas without captures convert to this plain function pointer. Each change is applied to a
    // fresh copy of the defaults, so the cases don't build on each other.
    struct Case {
        void (*change)(Space&);
        bool same;
    };
    const Case cases[] = {
        {[](Space& s) { s.mix = 0.9f; }, true},
        {[](Space& s) { s.predelay_ms = 100; s.width = 0; s.duck = 1; s.balance = 1; }, true},
        {[](Space& s) { s.decay = 1.0001f; }, true},
        {[](Space& s) { s.decay = 1.01f; }, false},
        {[](Space& s) { s.stretch = 1.00001f; }, true},
        {[](Space& s) { s.stretch = 1.001f; }, false},
        {[](Space& s) { s.length = 0.5f; }, false},
        {[](Space& s) { s.reverse = true; }, false},
        {[](Space& s) { s.damping = 0.2f; }, false},
        {[](Space& s) { s.ir = IrSource::builtin(Builtin::Room); }, false},
    };
    for (const Case& c : cases) {
        Space s = d;
        c.change(s);
        EXPECT_EQ(s.kernel_key(48000) == d.kernel_key(48000), c.same) << s.kernel_key(48000);
    }
    EXPECT_NE(d.kernel_key(44100), d.kernel_key(48000));
    Space f;
    // Quotes and backslashes in a path are escaped, a newline becomes \n and a byte outside UTF-8
    // becomes \xfe. Unlike the JSON writer, the key therefore accepts any of these. The 30
    // characters compared run up to and including the first bar.
    f.ir = IrSource::file("/a \"b\"\\c\n\xfe.wav");
    EXPECT_EQ(f.kernel_key(1).substr(0, 30), "File(\"/a \\\"b\\\"\\\\c\\n\\xfe.wav\")|");
    f.ir = IrSource::builtin(Builtin::LargeHall);
    EXPECT_EQ(f.kernel_key(1).substr(0, 18), "Builtin(LargeHall)");
}

TEST(SpaceRecord, LabelsAndSummary) {
    // The label is the last path component without its final extension: a trailing slash is
    // ignored, a leading dot does not start an extension, and a lone trailing dot is dropped. An
    // invalid byte becomes U+FFFD, the three bytes EF BF BD.
    const std::pair<std::string, std::string> files[] = {
        {"/x/My Hall.take2.wav", "My Hall.take2"}, {"/x/.hidden", ".hidden"}, {"/", ""},
        {"plain", "plain"},                        {"/x/dir/", "dir"},        {"/x/bad\xff.wav", "bad\xEF\xBF\xBD"},
        {"/x/Kirche.", "Kirche"},
    };
    for (const auto& [path, label] : files) EXPECT_EQ(IrSource::file(path).label(), label) << path;
    EXPECT_EQ(IrSource::builtin(Builtin::VocalPlate).label(), "Vocal Plate");
    Space s;
    s.ir = IrSource::builtin(Builtin::LargeHall);
    EXPECT_EQ(insert::Fx(s).detail(), "Large Hall");
    EXPECT_EQ(insert::Fx(s).name(), "Space");
    // The lookup by name may yield nothing, so it is tested before the record inside is read. A
    // fresh insert must equal a default record.
    const auto fresh = insert::Fx::of_kind("Space");
    ASSERT_TRUE(fresh && fresh->get<Space>());
    EXPECT_EQ(*fresh->get<Space>(), Space{});
}

TEST(SpaceRecord, FactoryPresetsFollowTheirTables) {
    const auto list = space::factory_presets();
    ASSERT_EQ(list.size(), 128u);
    EXPECT_EQ(list[0].name, "Small Room");
    EXPECT_EQ(list[1].name, "Small Room Dark");
    EXPECT_EQ(list[1].category, "Rooms");
    EXPECT_FLOAT_EQ(list[1].settings.damping, 0.5f);
    EXPECT_FLOAT_EQ(list[1].settings.high_cut_hz, 8000.0f);
    // Returns a reference into list. An unknown name fails the test but still returns the first
    // preset, so the checks after it can run.
    auto find = [&](const std::string& name) -> const Space& {
        for (const auto& p : list)
            if (p.name == name) return p.settings;
        ADD_FAILURE() << name;
        return list[0].settings;
    };
    // A variant builds on its base preset instead of setting fixed values: Small Room Dark ends at
    // damping 0.5 and 8000 Hz, Dark Plate Dark at 1.0 and 3000 Hz. Settings the variant doesn't
    // touch carry over, as reverse does in Reverse Swell Lush.
    EXPECT_FLOAT_EQ(find("Dark Plate Dark").damping, 1.0f);
    EXPECT_FLOAT_EQ(find("Dark Plate Dark").high_cut_hz, 3000.0f);
    EXPECT_FLOAT_EQ(find("Ballad Hall Long").decay, 1.95f);
    EXPECT_FLOAT_EQ(find("Ballad Hall").duck, 0.3f);
    EXPECT_TRUE(find("Reverse Swell Lush").reverse);
    EXPECT_FLOAT_EQ(find("Reverse Swell Lush").modulation, 0.5f);
    EXPECT_FLOAT_EQ(find("Spring Tank Pre-delay").predelay_ms, 40.0f);
    EXPECT_FLOAT_EQ(find("Ambient Kit Wide").width, 1.9f);
    EXPECT_EQ(find("Gated Snare").ir, IrSource::builtin(Builtin::Gated));
    EXPECT_EQ(list.back().name, "Spring Tank Lush");
}
