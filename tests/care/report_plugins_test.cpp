/*
 * Builds small projects in memory and checks the list of hosted plug-ins that report::plugins
 * draws from them, down to its order and texts. The lookup of installed versions is passed in as a
 * function, so the result does not depend on what the computer has installed.
 */
#include <gtest/gtest.h>

#include "care/report_plugins.hpp"
#include "fx/insert.hpp"
#include "json/json.hpp"
#include "json/value.hpp"
#include "model/model.hpp"

namespace {

json::Value plugin_json(const std::string& text) {
    json::Value v;
    json::In in(text);
    json::json_read(in, v);
    in.finish();
    return v;
}

// A hosted plug-in's record as a project keeps it.
json::Value plugin_record(const char* name, std::uint32_t maker_code, const char* uri) {
    return plugin_json(std::string(R"({"code":[1635085685,1819685408,)") + std::to_string(maker_code) + R"(],"name":")" +
                 name + R"(","maker":"Maker of )" + name + R"(","uid":7,"uri":")" + uri + R"("})");
}

insert::Insert hosted_insert(const char* name, std::uint32_t maker_code) {
    insert::Insert i;
    i.fx = *insert::Fx::kept("AudioUnit", plugin_record(name, maker_code, "urn:fx"));
    return i;
}

// A track named `name` whose instrument is a hosted plug-in kept as `record`.
model::Track hosted_track(const char* name, json::Value record) {
    model::Track t;
    t.name = name;
    // The instrument is optional and starts out empty, so it has to be created before its data can
    // be set.
    t.instrument.emplace();
    t.instrument->data.kind = "AudioUnit";
    t.instrument->data.settings = std::move(record);
    return t;
}

}  // namespace

TEST(ReportPlugins, ListsEveryHostedPluginWhereItSits) {
    model::Project p;
    model::Track lead = hosted_track("Lead", plugin_record("Synth", 0x41424344, "urn:synth"));
    lead.ch.inserts.push_back(hosted_insert("Chorus", 2));
    // A built-in effect, placed among the hosted ones to show that it is neither listed nor looked
    // up.
    lead.ch.inserts.push_back(insert::Insert{1, true, *insert::Fx::of_kind("Gain"), ""});
    model::Track drums;
    drums.name = "Drums";  // no instrument, no plug-ins
    p.tracks = {lead, drums};
    model::Bus verb;
    verb.name = "Verb";
    verb.ch.inserts.push_back(hosted_insert("Hall", 3));
    p.buses = {verb};
    p.master.inserts.push_back(hosted_insert("Limiter", 4));

    std::vector<report::PluginCode> asked;
    // Keeps each code it is asked for and answers with a version made from code[2], so 2 gives
    // "0.2.1". No answer for 3 makes the list say "not installed".
    const auto version_of = [&](const report::PluginCode& c) -> std::optional<std::string> {
        asked.push_back(c);
        if (c.code[2] == 3) return std::nullopt;  // this computer no longer has the Hall
        return "0." + std::to_string(c.code[2]) + ".1";
    };
    const std::vector<report::Plugin> got = report::plugins(p, version_of);
    const std::vector<report::Plugin> want{
        {"Synth", "Maker of Synth", "aumu lv2? ABCD", "0.1094861636.1", "instrument on Lead"},
        {"Chorus", "Maker of Chorus", "aumu lv2? ????", "0.2.1", "effect on Lead"},
        {"Hall", "Maker of Hall", "aumu lv2? ????", "not installed", "effect on bus Verb"},
        {"Limiter", "Maker of Limiter", "aumu lv2? ????", "0.4.1", "effect on master"},
    };
    EXPECT_EQ(got, want);
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].uri, "urn:synth");
    EXPECT_EQ(asked[1].uri, "urn:fx");
}

TEST(ReportPlugins, DamagedRecordsAreListedWithWhatTheyHold) {
    model::Project p;
    // The code is a text instead of numbers, the name is a number and the maker is missing. Each
    // unreadable field falls back on its own, and the place is still known because it comes from
    // the track.
    p.tracks = {hosted_track("T", plugin_json(R"({"code":"not numbers","name":5})"))};
    const auto got = report::plugins(p, [](const report::PluginCode&) { return std::nullopt; });
    ASSERT_EQ(got.size(), 1u);
    // The parentheses around the value are needed: the macro would otherwise split it at the
    // commas inside the braces.
    EXPECT_EQ(got[0], (report::Plugin{"", "", "???? ???? ????", "not installed", "instrument on T"}));
}
namespace report {
// googletest finds this through the namespace of Plugin, so it has to stay in `report`. A failed
// comparison then prints the fields instead of raw bytes.
void PrintTo(const Plugin& p, std::ostream* os) {
    *os << "{" << p.name << " | " << p.maker << " | " << p.code << " | " << p.version << " | " << p.place << "}";
}
}  // namespace report
