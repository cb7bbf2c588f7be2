// Projects of other builds: insert records of earlier builds that lack
// members open with the members' defaults, and inserts of kinds a newer build
// has (unknown here) open, pass their signal unchanged and are saved back as
// they were read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "edit/session.hpp"
#include "engine/offline.hpp"
#include "fx/delay/tape.hpp"
#include "fx/dynamics/multiband.hpp"
#include "fx/eq/eq.hpp"
#include "fx/eq/passive.hpp"
#include "fx/eq/plushen.hpp"
#include "fx/insert.hpp"
#include "json/codec.hpp"
#include "json/json.hpp"
#include "json/value.hpp"
#include "model/model.hpp"
#include "model/project_file.hpp"
#include "projects.hpp"
#include "scratch_dir.hpp"

namespace fs = std::filesystem;

namespace earlier_builds_test {

json::Value parse(const std::string& text) {
    json::Value v;
    EXPECT_EQ(json::read_document(text, v), "");
    return v;
}

std::string text_of(const json::Value& v) {
    std::string out;
    EXPECT_TRUE(json::write_document(out, v, true));
    return out;
}

json::Value project_value(const model::Project& p) {
    std::string text;
    EXPECT_TRUE(model::write_project_json_pretty(p, text));
    return parse(text);
}

json::Value* member(json::Value& v, std::string_view key) {
    for (auto& m : v.members)
        if (m.first == key) return &m.second;
    return nullptr;
}

std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The inserts of the first track of a project's value tree.
json::Value& first_track_inserts(json::Value& project) {
    json::Value* tracks = member(project, "tracks");
    EXPECT_NE(tracks, nullptr);
    json::Value* ch = member(tracks->items.at(0), "ch");
    EXPECT_NE(ch, nullptr);
    json::Value* inserts = member(*ch, "inserts");
    EXPECT_NE(inserts, nullptr);
    return *inserts;
}

}  // namespace earlier_builds_test

using namespace earlier_builds_test;

// An EQ, multiband or passive EQ without "out_db", a tape without "mix" and a
// Plushen without "delta", as earlier builds wrote them (and the Insert slot
// itself without "on"): the project opens, each such member at a new
// record's value, every other member as written.
TEST(EarlierBuilds, InsertMembersTheyLackTakeTheirDefaults) {
    const testdir::Scratch scratch("earlier_members");
    const fs::path& dir = scratch.path;
    model::Project p = model::Project::make(48000);
    p.add_track();
    eq::Eq e{};
    e.out_db = 4.0f;
    e.hq = false;
    fx_master::MultibandParams mb{};
    mb.out_db = 3.0f;
    mb.attack_ms = 7.0f;
    fx_master::PassiveEqParams pe{};
    pe.out_db = 2.0f;
    pe.drive = 0.6f;
    fx_master::TapeParams tp{};
    tp.mix = 0.4f;
    tp.wow = 0.3f;
    plushen::PlushenParams pl{};
    pl.delta = !plushen::PlushenParams{}.delta;
    pl.depth = 8.0f;
    const insert::Fx fxs[] = {insert::Fx(e), insert::Fx(mb), insert::Fx(pe), insert::Fx(tp), insert::Fx(pl)};
    std::uint64_t id = 500;
    for (const auto& fx : fxs) p.tracks[0].ch.inserts.push_back(insert::Insert{id++, true, fx, {}});

    json::Value doc = project_value(p);
    json::Value& inserts = first_track_inserts(doc);
    const std::pair<const char*, const char*> lacking[] = {
        {"Eq", "out_db"}, {"Multiband", "out_db"}, {"Passive", "out_db"}, {"Tape", "mix"}, {"Plushen", "delta"}};
    ASSERT_EQ(inserts.items.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        json::Value& slot = inserts.items[i];
        std::erase_if(slot.members, [](const auto& m) { return m.first == "on"; });
        json::Value* fx = member(slot, "fx");
        ASSERT_NE(fx, nullptr);
        ASSERT_EQ(fx->members.size(), 1u);
        ASSERT_EQ(fx->members[0].first, lacking[i].first);
        auto& record = fx->members[0].second.members;
        const auto before = record.size();
        std::erase_if(record, [&](const auto& m) { return m.first == lacking[i].second; });
        ASSERT_EQ(record.size() + 1, before) << lacking[i].first;
    }
    const fs::path file = dir / "earlier.tdl";
    write_file(file, text_of(doc));

    const app::LoadedProject loaded = app::load_project(file.string());
    ASSERT_TRUE(loaded.project) << loaded.error;
    EXPECT_EQ(app::opened_status(loaded), "Opened " + file.string());
    const auto& got = loaded.project->tracks.at(0).ch.inserts;
    ASSERT_EQ(got.size(), 5u);
    for (const auto& ins : got) EXPECT_TRUE(ins.on);
    eq::Eq want_eq = e;
    want_eq.out_db = eq::Eq{}.out_db;
    fx_master::MultibandParams want_mb = mb;
    want_mb.out_db = fx_master::MultibandParams{}.out_db;
    fx_master::PassiveEqParams want_pe = pe;
    want_pe.out_db = fx_master::PassiveEqParams{}.out_db;
    fx_master::TapeParams want_tp = tp;
    want_tp.mix = fx_master::TapeParams{}.mix;
    plushen::PlushenParams want_pl = pl;
    want_pl.delta = plushen::PlushenParams{}.delta;
    EXPECT_EQ(got[0].fx, insert::Fx(want_eq));
    EXPECT_EQ(got[1].fx, insert::Fx(want_mb));
    EXPECT_EQ(got[2].fx, insert::Fx(want_pe));
    EXPECT_EQ(got[3].fx, insert::Fx(want_tp));
    EXPECT_EQ(got[4].fx, insert::Fx(want_pl));
    // Saved again, every member is written.
    const fs::path again = dir / "again.tdl";
    ASSERT_EQ(project_file::save(*loaded.project, again.string()), "");
    const std::string saved = read_file(again);
    EXPECT_NE(saved.find("\"delta\""), std::string::npos);
    EXPECT_NE(saved.find("\"mix\""), std::string::npos);
}

// An insert of a kind from a newer build: the project opens with a status
// sentence naming the kind, the insert passes its signal unchanged, and a
// save writes its settings back as they were read.
TEST(EarlierBuilds, AnInsertOfAnUnknownKindIsKeptAndPassesItsSignal) {
    const testdir::Scratch scratch("unknown_kind");
    const fs::path& dir = scratch.path;
    const std::string settings =
        R"({"Shimmerverb":{"size":[1,2.50,{"x":null}],"mode":{"Wide":null},"mix":0.25,"name":"caf\u00e9"}})";
    model::Project p = model::Project::make(48000);
    p.add_track();
    json::Value doc = project_value(p);
    json::Value slot = parse(R"({"id":900,"on":true,"fx":)" + settings + "}");
    first_track_inserts(doc).items.push_back(slot);
    // The same kind on the master, and another on the master too: each named once.
    json::Value* master = member(doc, "master");
    ASSERT_NE(master, nullptr);
    json::Value* master_inserts = member(*master, "inserts");
    ASSERT_NE(master_inserts, nullptr);
    master_inserts->items.push_back(parse(R"({"id":901,"on":true,"fx":{"Shimmerverb":{}}})"));
    master_inserts->items.push_back(parse(R"({"id":902,"on":false,"fx":{"Grainer":[3,"x"]}})"));
    const fs::path file = dir / "newer.tdl";
    write_file(file, text_of(doc));

    const app::LoadedProject loaded = app::load_project(file.string());
    ASSERT_TRUE(loaded.project) << loaded.error;
    EXPECT_EQ(app::opened_status(loaded),
              "Opened " + file.string() +
                  ", but this build does not know the effect(s) Shimmerverb, Grainer, which pass the sound through "
                  "unchanged and are saved as they were");
    const auto& ins = loaded.project->tracks.at(0).ch.inserts;
    ASSERT_EQ(ins.size(), 1u);
    EXPECT_TRUE(ins[0].fx.is_unknown());
    EXPECT_EQ(ins[0].fx.kind(), "Shimmerverb");
    EXPECT_EQ(ins[0].fx.name(), "Shimmerverb");

    // Saved back: the document holds the same values, the kept settings included.
    const fs::path again = dir / "again.tdl";
    ASSERT_EQ(project_file::save(*loaded.project, again.string()), "");
    EXPECT_EQ(parse(read_file(again)), parse(read_file(file)));
    json::Value saved = parse(read_file(again));
    ASSERT_EQ(first_track_inserts(saved).items.size(), 1u);
    EXPECT_EQ(*first_track_inserts(saved).items[0].find("fx"), parse(settings));

    // A tone through the track with the kept insert is the tone without it.
    model::Project with = projects::tone(48000, 440, 0.5f, 4800);
    model::Project without = with;
    with.tracks.at(0).ch.inserts.push_back(ins[0]);
    const auto [wl, wr] = engine::render_song(with);
    const auto [ol, orr] = engine::render_song(without);
    ASSERT_EQ(wl.size(), ol.size());
    ASSERT_GT(wl.size(), 4800u);
    EXPECT_EQ(wl, ol);
    EXPECT_EQ(wr, orr);
    float peak = 0.0f;
    for (float x : wl) peak = std::max(peak, std::abs(x));
    EXPECT_GT(peak, 0.1f) << "the tone is heard";
}

// A bare name of an unknown kind, or one that carries nothing, is still no effect.
TEST(EarlierBuilds, AnUnknownKindMustCarryItsSettings) {
    for (const char* text : {R"("Shimmerverb")", R"({})", R"({"Shimmerverb":{},"Grainer":{}})"}) {
        insert::Fx fx;
        EXPECT_NE(json::read_document(text, fx), "") << text;
    }
    // Kept settings of any JSON shape are written back as read.
    for (const char* text : {R"({"Shimmerverb":null})", R"({"Shimmerverb":[1,"a",{"b":[]}]})", R"({"Shimmerverb":-0.0})"}) {
        insert::Fx fx;
        ASSERT_EQ(json::read_document(text, fx), "") << text;
        std::string back;
        ASSERT_TRUE(json::write_document(back, fx, false));
        EXPECT_EQ(back, text);
    }
}
