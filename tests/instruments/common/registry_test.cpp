// The registry of instrument kinds: one entry per name, carrying the
// parameter table of that name that the tables' look-ups give, every typed
// kind's new-track sound written and read back to the same bytes, the menu's
// places and the records its entries start, a record held for one kind never
// read as another's, and a copy owning its record.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "base/params_gen.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/hosted/machines.hpp"
#include "instruments/kinds.hpp"
#include "json/codec.hpp"

namespace {

using instrument::Instrument;
using instrument::InstrumentKind;

std::string written(const Instrument& i) {
    std::string s;
    EXPECT_TRUE(json::write_document(s, i, false));
    return s;
}

TEST(InstrumentKinds, EachNameHasOneEntryFoundByItsName) {
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < instrument::kinds.size(); ++i) {
        const InstrumentKind* k = instrument::kinds[i];
        EXPECT_TRUE(names.insert(k->name).second) << k->name;
        EXPECT_EQ(instrument::find_kind(k->name), k) << k->name;
        EXPECT_STREQ(instrument::kind_names[i], k->name);
        ASSERT_NE(k->params, nullptr) << k->name;
        EXPECT_EQ(k->params->kind, k->name);
        const params_gen::Table* t = params_gen::inst_table(k->name);
        ASSERT_NE(t, nullptr) << k->name;
        EXPECT_EQ(t->rows.data(), k->params->rows.data()) << k->name;
        EXPECT_EQ(t->prefix.data(), k->params->prefix.data()) << k->name;
        EXPECT_EQ(params_gen::inst_tables()[i].kind, k->name);
    }
    EXPECT_EQ(params_gen::inst_tables().size(), instrument::kinds.size());
    EXPECT_EQ(instrument::find_kind("Nothing"), nullptr);
    EXPECT_EQ(instrument::find_kind("ferrovox"), nullptr);
}

TEST(InstrumentKinds, NewTrackSoundsRoundTripToTheSameBytes) {
    std::size_t typed = 0;
    for (const InstrumentKind* k : instrument::kinds) {
        if (!k->typed()) {
            // A kind kept as read starts a track of its own only where the
            // menu offers it by itself, from an empty record.
            if (k->ops->new_track) {
                EXPECT_GE(k->menu.order, 0) << k->name;
                EXPECT_EQ(written(k->ops->new_track()), std::string("{\"") + k->name + "\":{}}");
            }
            continue;
        }
        ++typed;
        ASSERT_NE(k->ops->new_track, nullptr) << k->name;
        const Instrument inst = k->ops->new_track();
        EXPECT_EQ(inst.kind(), k->name);
        EXPECT_TRUE(inst.holds_record()) << k->name;
        const std::string text = written(inst);
        Instrument back;
        ASSERT_EQ(json::read_document(text, back), "") << k->name;
        EXPECT_EQ(back, inst) << k->name;
        EXPECT_EQ(written(back), text) << k->name;
        // A state is built for every typed kind (Tutora's loads its
        // instrument on a thread of its own, which this test leaves out).
        if (inst.kind() != "Tutora") {
            EXPECT_NE(instrument::InstState::make(inst, 48000)->kind(), instrument::InstState::Kind::Silent) << k->name;
        }
    }
    EXPECT_EQ(typed, 11u);
}

// The menu of new tracks: each kind it offers by itself starts a track from
// its own sound, each emulated machine from its emulator's record naming it,
// and no two entries share a place.
TEST(InstrumentKinds, MenuPlacesAreTheirOwnAndEachEntryStartsATrack) {
    std::set<int> places;
    for (const InstrumentKind* k : instrument::kinds) {
        if (k->menu.order < 0) continue;
        SCOPED_TRACE(k->name);
        EXPECT_TRUE(places.insert(k->menu.order).second);
        ASSERT_NE(k->ops->new_track, nullptr);
        EXPECT_EQ(k->ops->new_track().kind(), k->name);
        const std::string_view label = k->menu.short_label;
        EXPECT_EQ(label.substr(0, label.find(" \u00B7 ")), k->name);
    }
    for (const instrument::Machine& m : instrument::machines) {
        SCOPED_TRACE(m.model);
        EXPECT_TRUE(places.insert(m.menu).second);
        EXPECT_LT(m.kind->menu.order, 0) << "an emulator is offered through its machines";
        const Instrument inst = instrument::machine_record(m);
        EXPECT_EQ(inst.kind(), m.kind->name);
        // No ROM chosen yet; a machine of Gear named by the name files give it.
        const std::string text = written(inst);
        EXPECT_NE(text.find("\"rom\":\"\""), std::string::npos) << text;
        if (m.file_name) {
            EXPECT_NE(text.find(std::string("\"gear\":\"") + m.file_name + "\""), std::string::npos) << text;
            EXPECT_EQ(inst.name(), m.model);
        }
    }
    // The Gear machines by number, as older files name them; a number past
    // the list names the last.
    const auto gear = instrument::gear_machines();
    ASSERT_EQ(gear.size(), 5u);
    for (std::size_t n = 0; n < gear.size() + 2; ++n) {
        Instrument inst;
        ASSERT_EQ(json::read_document("{\"Gear\":{\"gear\":" + std::to_string(n) + "}}", inst), "");
        EXPECT_EQ(inst.name(), gear[std::min(n, gear.size() - 1)]->model) << n;
    }
}

TEST(InstrumentKinds, ARecordHeldForOneKindIsNeverReadAsAnothers) {
    synth::SynthParams bright;
    bright.cutoff = 9000.0f;
    Instrument inst = Instrument::of(bright);
    ASSERT_EQ(inst.record<synth::SynthParams>()->cutoff, 9000.0f);
    EXPECT_EQ(inst.record<sampler::SamplerParams>(), nullptr);

    // Renamed to another kind, it plays that kind's default record.
    inst.data.kind = "Plyra";
    EXPECT_EQ(inst.record<synth::SynthParams>(), nullptr);
    ASSERT_NE(inst.record<sampler::SamplerParams>(), nullptr);
    EXPECT_EQ(*inst.record<sampler::SamplerParams>(), sampler::SamplerParams{});
    EXPECT_FALSE(inst.holds_record());
    EXPECT_EQ(inst.held<sampler::SamplerParams>(), nullptr);
    // Editing makes the kind's own record from its default.
    inst.edit<sampler::SamplerParams>()->cutoff = 800.0f;
    EXPECT_TRUE(inst.holds_record());
    EXPECT_EQ(inst.record<sampler::SamplerParams>()->cutoff, 800.0f);
}

TEST(InstrumentKinds, ACopyOwnsItsRecord) {
    Instrument a = Instrument::of(sampler::KitParams::defaults());
    a.edit<sampler::KitParams>()->volume_db = -3.0f;
    Instrument b = a;
    b.edit<sampler::KitParams>()->volume_db = -9.0f;
    EXPECT_EQ(a.record<sampler::KitParams>()->volume_db, -3.0f);
    EXPECT_EQ(b.record<sampler::KitParams>()->volume_db, -9.0f);
    EXPECT_FALSE(a == b);
    a = b;
    EXPECT_EQ(a, b);
    b.edit<sampler::KitParams>()->volume_db = 0.0f;
    EXPECT_EQ(a.record<sampler::KitParams>()->volume_db, -9.0f);
}

}  // namespace
