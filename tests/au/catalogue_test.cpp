/*
 * Checks how plug-ins are listed and sorted, how a plug-in record is built, written and read as
 * JSON and base64, and how paths in a state folder are resolved. The listing test works on
 * whatever the machine has installed, so it calls hosted::ready first and skips when both lists
 * are empty. The others use made-up entries, texts and paths, and share no data with each other.
 */
#include <gtest/gtest.h>

#include <set>

#include "au_support.hpp"
#include "json/codec.hpp"
#include "platform/plugins/lv2.hpp"

namespace {

TEST(Catalogue, ListsTheInstalledPluginsSortedOnceEach) {
    hosted::ready();
    const auto fx = au::installed(false);
    const auto inst = au::installed(true);
    if (fx.empty() && inst.empty()) GTEST_SKIP() << "no LV2 plug-ins are installed";
    for (const char* uri : {hosted::AMP, hosted::EQ, hosted::DELAY}) {
        // A plug-in that is not installed is passed over, so the test asks only that what find
        // sees is in the effect list too.
        if (!hosted::find(uri)) continue;
        EXPECT_TRUE(std::any_of(fx.begin(), fx.end(), [&](const au::Found& f) { return f.uri == uri; })) << uri;
    }
    if (hosted::find(hosted::SYNTH)) {
        EXPECT_TRUE(std::any_of(inst.begin(), inst.end(), [](const au::Found& f) { return f.uri == hosted::SYNTH; }));
    }
    for (const auto* list : {&fx, &inst}) {
        // The set starts empty for each list, so a URI has to be unique within its own list.
        std::set<std::string> uris;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const au::Found& f = (*list)[i];
            EXPECT_TRUE(uris.insert(f.uri).second) << "listed twice: " << f.uri;
            EXPECT_EQ(f.type, list == &fx ? au::TYPE_EFFECT : au::TYPE_INSTRUMENT);
            EXPECT_EQ(f.subtype, au::SUBTYPE_LV2);
            // The manufacturer number is derived from the URI, so it can be worked out again from
            // the entry alone.
            EXPECT_EQ(f.manufacturer, au::uri_hash(f.uri));
        }
    }
}

TEST(Catalogue, SortsByMakerThenNameAndDropsAdjacentRepeats) {
    auto mk = [](std::string maker, std::string name, std::uint32_t sub) {
        au::Found f;
        f.maker = std::move(maker);
        f.name = std::move(name);
        f.type = au::TYPE_EFFECT;
        f.subtype = sub;
        return f;
    };
    // Case is ignored: "alpha/A" comes before "Alpha/b", where a plain byte comparison would put
    // the capital first. An empty maker sorts to the front. The two equal "Alpha/b" entries become
    // neighbours only through sorting, and then one is dropped.
    std::vector<au::Found> list{mk("beta", "Zed", 1), mk("Alpha", "b", 2), mk("alpha", "A", 3), mk("", "Solo", 4),
                                mk("Alpha", "b", 2)};
    au::sort_catalogue(list);
    std::vector<std::string> names;
    for (const auto& f : list) names.push_back(f.maker + "/" + f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"/Solo", "alpha/A", "Alpha/b", "beta/Zed"}));
}

TEST(Catalogue, NewRecordsGetTheirOwnUidAndNoState) {
    au::Found f;
    f.name = "Amp";
    f.maker = "Someone";
    f.type = au::TYPE_EFFECT;
    f.subtype = au::SUBTYPE_LV2;
    f.uri = "urn:example:amp";
    f.manufacturer = au::uri_hash(f.uri);
    const au::AuParams a = au::params_for(f), b = au::params_for(f);
    // Two records made from the same entry still differ in uid, so one plug-in can be used twice
    // and told apart.
    EXPECT_NE(a.uid, b.uid);
    EXPECT_FALSE(a.state);
    EXPECT_EQ(a.code, (std::array<std::uint32_t, 3>{au::TYPE_EFFECT, au::SUBTYPE_LV2, au::uri_hash(f.uri)}));
    EXPECT_EQ(a.uri, f.uri);
}

TEST(Record, ReadsAndWritesItsJsonForm) {
    struct Case {
        const char* text;
        bool ok;
        bool has_state;
        const char* uri;
    };
    // A state that is null or absent reads as none, and keys may come in any order. The array form
    // goes by position: code, name, maker, uid, state. Refused are a record without a uid, a code
    // of two numbers, and 4294967296, which is one more than 32 bits hold.
    const Case cases[] = {
        {R"({"code":[1635085685,1,2],"name":"N","maker":"M","uid":7,"state":null})", true, false, ""},
        {R"({"code":[1635085685,1,2],"name":"N","maker":"M","uid":7})", true, false, ""},
        {R"({"uid":7,"maker":"M","name":"N","code":[1,2,3],"state":"AAE=","uri":"urn:x"})", true, true, "urn:x"},
        {R"([[1,2,3],"N","M",7,"AAE="])", true, true, ""},
        {R"({"code":[1,2,3],"name":"N","maker":"M"})", false, false, ""},
        {R"({"code":[1,2],"name":"N","maker":"M","uid":1})", false, false, ""},
        {R"({"code":[1,2,4294967296],"name":"N","maker":"M","uid":1})", false, false, ""},
        {R"([[1,2,3],"N","M"])", false, false, ""},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, so no field is left over from the one before.
        au::AuParams p;
        const std::string err = json::read_document(c.text, p);
        EXPECT_EQ(err.empty(), c.ok) << c.text << ": " << err;
        if (!c.ok) continue;
        EXPECT_EQ(p.state.has_value(), c.has_state) << c.text;
        EXPECT_EQ(p.uri, c.uri);
    }
    au::AuParams missing;
    EXPECT_NE(json::read_document(R"({"code":[1,2,3],"name":"N","maker":"M"})", missing).find("missing field `uid`"),
              std::string::npos);

    // Keys in their order; "uri" only for LV2 plug-ins.
    au::AuParams p;
    p.code = {au::TYPE_INSTRUMENT, 2, 3};
    p.name = "N";
    p.maker = "M";
    // The largest 64-bit value; passing through a double would round it up to
    // 18446744073709551616.
    p.uid = 18446744073709551615ull;
    std::string out;
    json::write_document(out, p, false);
    // An absent state is still written, as null, while an empty uri leaves its key out altogether.
    EXPECT_EQ(out, R"({"code":[1635085685,2,3],"name":"N","maker":"M","uid":18446744073709551615,"state":null})");
    p.uri = "urn:x";
    p.state = "AA==";
    out.clear();
    json::write_document(out, p, false);
    EXPECT_EQ(out, R"({"code":[1635085685,2,3],"name":"N","maker":"M","uid":18446744073709551615,"state":"AA==","uri":"urn:x"})");
}

TEST(Record, Base64RoundTripsAndRefusesStrayBytes) {
    // Five bytes make one full group of three and a rest of two, which gives eight characters, the
    // last one padding.
    EXPECT_EQ(au::base64({1, 2, 3, 4, 5}), "AQIDBAU=");
    EXPECT_EQ(au::base64({}), "");
    // Lengths 0 to 39 meet each remainder modulo 3, and so each amount of padding. The byte values
    // wrap at 256: index 7 gives 270, stored as 14.
    for (std::size_t n = 0; n < 40; ++n) {
        std::vector<std::uint8_t> b(n);
        for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 37 + 11);
        const std::string t = au::base64(b);
        EXPECT_EQ(t.size() % 4, 0u);
        EXPECT_EQ(au::unbase64(t), b);
    }
    // A line break or a character of the URL-safe alphabet makes the whole text fail; it is not
    // skipped.
    EXPECT_FALSE(au::unbase64("AQID\nBAU="));
    EXPECT_FALSE(au::unbase64("AQ-D"));
}

TEST(StateFolder, PathsStayInsideTheFolder) {
    struct Case {
        const char* rel;
        const char* want;  // empty: refused
    };
    // What counts is where the path ends up: "a/../b.wav" steps back only to the folder and is
    // kept, "a/../../escape" climbs one level above it. The folder itself, as "." or an empty
    // path, is refused as well.
    const Case cases[] = {
        {"sample.wav", "/p/F/sample.wav"},   {"sub/dir/x.bin", "/p/F/sub/dir/x.bin"},
        {"a/../b.wav", "/p/F/b.wav"},        {"../escape.wav", ""},
        {"a/../../escape", ""},              {"/etc/passwd", ""},
        {"", ""},                            {".", ""},
    };
    for (const Case& c : cases) {
        auto got = platform::plugins::confined_path("/p/F", c.rel);
        if (*c.want == 0) {
            EXPECT_FALSE(got) << c.rel;
        } else {
            EXPECT_EQ(got.value_or("<none>"), c.want) << c.rel;
        }
    }
    // The song's extension is dropped before " Plug-ins" is added, and the number becomes a folder
    // of its own beneath that.
    EXPECT_EQ(au::plugin_folder("/home/u/Songs/song.tdl", 42), "/home/u/Songs/song Plug-ins/42");
}

}  // namespace
