/*
 * Checks the chain that ties a parameter's number to a field of an instrument or effect record.
 * The static tables hold the rows, inst_list and fx_list turn a record into visible entries with
 * ids, and inst_resolve and fx_resolve turn a kind and an id back into a row and a path without
 * seeing the record. The helpers inst and fx build the records from small JSON values, so a test
 * states just the parts that affect the list. The last tests go one step further and write through
 * a resolved field, then read the value back from the slot.
 */
#include "model/catalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/params_gen.hpp"
#include "fx/insert.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/kinds.hpp"
#include "json/codec.hpp"
#include "json/value.hpp"
#include "json_values.hpp"

namespace {

using json::Value;

using jt::arr;
using jt::num;
using jt::obj;
using jt::str;

// Yields n empty objects, for lists such as sends or bands where the number of entries matters and
// their content does not.
Value empties(std::size_t n) { return arr(std::vector<Value>(n, Value::object())); }

// The kind string is set first because the is<> checks below depend on it. Two kinds need a typed
// record and get their own route; for the others the JSON value is stored unchanged as the
// settings.
instrument::Instrument inst(std::string kind, Value settings = Value::object()) {
    instrument::Instrument i;
    i.data.kind = std::move(kind);
    if (i.is<briskbeat::BriskParams>()) {
        // A drum machine's kit is typed: read as a project file holds it.
        std::string text;
        // The settings are written to text and wrapped under the kind's name, so the reader for
        // project files fills the typed kit. An empty result string means success. A failure is
        // reported by EXPECT_EQ, and the instrument is still returned.
        json::write_document(text, settings, false);
        EXPECT_EQ(json::read_document("{\"Briskbeat\":" + text + "}", i), "");
        return i;
    }
    if (i.is<sampler::KitParams>()) {
        // A Padmora kit is typed: its pads as listed (source, name and the
        // number of sends), every other field at its default.
        sampler::KitParams kit;
        const Value* pads = settings.find("pads");
        // Without a pads member the loop runs over an empty vector and the kit ends up with no
        // pads. The conditional yields a temporary, which the range-for keeps alive until the loop
        // ends.
        for (const Value& v : pads ? pads->items : std::vector<Value>{}) {
            sampler::Pad& pad = kit.pads.emplace_back();
            // Numbers are held as text, hence the conversion. A null source, as used for the
            // unused pads in the Padmora test, fails the kind check and leaves the pad's source at
            // its default.
            if (const Value* src = v.find("source"); src && src->kind == Value::Kind::Number)
                pad.source = std::stoull(src->text);
            if (const Value* name = v.find("name")) pad.name = name->text;
            // Just the length of the list is taken over: twelve empty objects become twelve
            // default sends.
            if (const Value* sends = v.find("sends")) pad.sends.resize(sends->items.size());
        }
        *i.edit<sampler::KitParams>() = std::move(kit);
        return i;
    }
    i.data.settings = std::move(settings);
    return i;
}
// Settings of a kind: read from `settings`, or a new insert's record where
// they do not read; an EQ then holds as many bands as `settings` lists.
insert::Fx fx(std::string kind, Value settings = Value::object()) {
    // A partial record may not read, and the code then falls through to a new record of the same
    // kind. A kind that gives neither becomes a default Fx, so callers get a value in every case.
    if (auto f = insert::Fx::from_value(kind, settings)) return *f;
    auto f = insert::Fx::of_kind(kind);
    if (!f) return insert::Fx{};
    if (auto* e = f->get<eq::Eq>()) {
        const Value* bands = settings.find("bands");
        // assign replaces whatever bands the new record came with. Eight listed bands give eight
        // default ones, and settings without a bands member give none.
        e->bands.assign(bands ? bands->items.size() : 0, eq::Band{});
    }
    return *f;
}

// Returns a pointer into the caller's vector, or null when no entry has the id. The pointer lasts
// only as long as that vector is alive and unchanged, so pass a named list, and check for null
// before use.
const params::Info* find(const std::vector<params::Info>& list, std::uint32_t id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const params::Info& i) { return i.id == id; });
    return it == list.end() ? nullptr : &*it;
}

// Counts every switch entry, which for an effect includes Bypass at the front of its list.
std::size_t switches(const std::vector<params::Info>& list) {
    return std::count_if(list.begin(), list.end(), [](const params::Info& i) { return i.switch_; });
}

}  // namespace

// ---------------------------------------------------------------- id layout

TEST(ParamsIds, ElementAndNumberRoundTrip) {
    // The number sits in the low 16 bits and the element above it. The pairs include the largest
    // number, 0xFFFF, and the largest element, which must still stay clear of the Audio Unit bit
    // tested by is_au.
    struct Case {
        std::uint32_t number, element;
    } cases[] = {{0, 0}, {7, 2}, {49, 5}, {0x8020, 36}, {0x8203, 7}, {0xFFFF, 0}, {12, params::max_element}};
    for (const auto& c : cases) {
        const std::uint32_t id = params::make_id(c.number, c.element);
        EXPECT_EQ(params::number(id), c.number) << id;
        EXPECT_EQ(params::element(id), c.element) << id;
        EXPECT_FALSE(params::is_au(id)) << id;
    }
    // Fixed values pin the layout itself, since a round trip alone would also pass if both
    // directions changed together. Element 2 and number 7 give 2 * 65536 + 7 = 131079, which is
    // 0x20007.
    EXPECT_EQ(params::make_id(7, 2), 0x20007u);
    EXPECT_EQ(params::make_id(0x8021, 36), 32801u + 36u * 65536u);
}

TEST(ParamsIds, AudioUnitBit) {
    const std::uint32_t unit_param = 0x1234567;
    const std::uint32_t id = params::au_id(unit_param);
    // The unit's own number is below 0x40000000, so adding that bit marks the id without
    // disturbing the number, and au_param can recover it unchanged.
    EXPECT_EQ(id, unit_param + 0x40000000u);
    EXPECT_TRUE(params::is_au(id));
    EXPECT_EQ(params::au_param(id), unit_param);
}

TEST(ParamsIds, CollName) {
    // The index counts from zero and the label from one, so index 3 of pedals reads Pedal 4. A
    // collection without a singular label of its own, here strings, keeps its name as it is.
    struct Case {
        const char* coll;
        std::uint32_t k;
        const char* label;
    } cases[] = {{"bands", 0, "Band 1"}, {"pedals", 3, "Pedal 4"}, {"pads", 15, "Pad 16"}, {"strings", 2, "strings 3"}};
    for (const auto& c : cases) EXPECT_EQ(params::coll_name(c.coll, c.k), c.label);
}

// ---------------------------------------------------------------- tables

TEST(ParamsTables, SizesAndBases) {
    // rows leaves out the prefix rows, which are counted separately. A base of 0 means a row is
    // numbered by its position; otherwise the first row takes the base, so the Comp table runs
    // from 0x8100 to 0x810E for its 15 rows.
    struct Case {
        const char* kind;
        bool is_fx;
        std::size_t rows, prefix;
        std::uint16_t base;
    } cases[] = {
        {"Ferrovox", false, 90, 0, 0},      {"Plyra", false, 30, 0, 0},        {"Padmora", false, 11, 0, 0},
        {"Tutora", false, 28, 0, 0},        {"Briskbeat", false, 41, 5, 0},    {"BriskBass", false, 20, 0, 0},
        {"BriskKeys", false, 24, 0, 0},     {"BriskGuitar", false, 33, 0, 0},  {"BriskAir", false, 24, 0, 0},
        {"Skyrell", false, 21, 0, 0x8500},  {"Ringmoss", false, 57, 0, 0x8600}, {"Kestrin", false, 0, 0, 0},
        {"Echo", true, 12, 0, 0},           {"Space", true, 13, 0, 0},         {"Phaser", true, 6, 0, 0},
        {"Flanger", true, 6, 0, 0},         {"Chorus", true, 7, 0, 0},         {"Ensemble", true, 8, 0, 0},
        {"Rotary", true, 15, 0, 0},         {"Crusher", true, 6, 0, 0},        {"Amp", true, 9, 0, 0},
        {"Pitch", true, 3, 0, 0},           {"Tune", true, 5, 0, 0},           {"Eq", true, 4, 0, 0x8200},
        {"Comp", true, 15, 0, 0x8100},      {"Multiband", true, 6, 0, 0},      {"Limiter", true, 12, 0, 0},
        {"Tape", true, 8, 0, 0},            {"Passive", true, 11, 0, 0},       {"Nebulo", true, 7, 1, 0},
        {"Opto", true, 6, 0, 0x8300},       {"Plushen", true, 16, 0, 0},       {"Gain", true, 6, 0, 0x8400},
        {"Tuner", true, 2, 0, 0x8500},      {"Glimmerloom", true, 96, 0, 0x8700},
    };
    for (const auto& c : cases) {
        const auto* t = c.is_fx ? params_gen::fx_table(c.kind) : params_gen::inst_table(c.kind);
        // Stops the test here on a missing table, since the next lines read through the pointer.
        // Kestrin passes this check too: its table exists but has zero rows.
        ASSERT_NE(t, nullptr) << c.kind;
        EXPECT_EQ(t->rows.size(), c.rows) << c.kind;
        EXPECT_EQ(t->prefix.size(), c.prefix) << c.kind;
        EXPECT_EQ(t->base, c.base) << c.kind;
    }
    // These totals exceed the twelve instrument and twenty-three effect cases above, so they also
    // notice a table that was added without a case.
    EXPECT_EQ(params_gen::inst_tables().size(), 15u);
    EXPECT_EQ(params_gen::fx_tables().size(), 24u);
    // The two lookups are separate by design of the interface: an effect's name finds nothing
    // among the instruments, and the reverse.
    EXPECT_EQ(params_gen::inst_table("Eq"), nullptr);
    EXPECT_EQ(params_gen::fx_table("Ferrovox"), nullptr);
    EXPECT_EQ(params_gen::synth_rows.size(), 90u);
    EXPECT_EQ(params_gen::kit_rows.size(), 11u);
    EXPECT_EQ(params_gen::brisk_rows.size(), 41u);
    EXPECT_EQ(params_gen::plyra_rows.size(), 30u);
}

// Catches typing slips in the hand-kept tables: every range is ordered, every
// logarithmic range is positive, switches run 0 to 1, and every row that is
// addressed by path has one with at most one index per collection level.
TEST(ParamsTables, EveryRowIsWellFormed) {
    auto check = [](const params_gen::Table& t) {
        // Prefix rows go through the same checks as ordinary ones, because both kinds of row end
        // up in lists and can be resolved.
        for (auto rows : {t.prefix, t.rows})
            for (const auto& row : rows) {
                SCOPED_TRACE(std::string(t.kind) + " / " + std::string(row.name));
                EXPECT_FALSE(row.name.empty());
                EXPECT_LT(row.lo, row.hi);
                if (row.log) {
                    // A logarithmic scale has no position for zero or below, so the lower end must
                    // be strictly positive.
                    EXPECT_GT(row.lo, 0.0f);
                }
                if (row.switch_) {
                    EXPECT_EQ(row.lo, 0.0f);
                    EXPECT_EQ(row.hi, 1.0f);
                }
                EXPECT_FALSE(row.path.empty());
                // A row belongs to a collection exactly when its path has a [] marker for the
                // element. A marker without a collection, or a collection without a marker, would
                // leave the element of the id with no place in the path.
                EXPECT_EQ(!row.coll.empty(), row.path.find("[]") != std::string_view::npos);
            }
    };
    for (const auto& t : params_gen::inst_tables()) check(t);
    for (const auto& t : params_gen::fx_tables()) check(t);
}

// Several ids are the last of their table, so a row inserted or lost earlier shifts them and fails
// here. Ringmoss 0x8638 is 0x8600 + 56, the last of 57 rows, and Glimmerloom 0x875F is 0x8700 +
// 95, the last of 96.
TEST(ParamsTables, RepresentativeRows) {
    struct Case {
        bool is_fx;
        const char* kind;
        std::uint32_t id;
        const char* name;
        float lo, hi;
        bool log, sw;
        const char* path;
    } cases[] = {
        {false, "Ferrovox", 0, "Osc 1 · Semi", -24, 24, false, false, "osc1.semi"},
        {false, "Ferrovox", 12, "Cutoff", 20, 20000, true, false, "cutoff"},
        {false, "Ferrovox", 67, "Out · High cut", 200, 20000, true, false, "out.lpf"},
        {false, "Ferrovox", 89, "Arp Arp · Rate", 0.5f, 30, true, false, "arp.arp.hz"},
        {false, "Padmora", 10, "Kit level", -36, 12, false, false, "volume_db"},
        {false, "Padmora", 0x20007, "Velocity", 0, 1, false, false, "pads[2].vel"},
        {false, "Briskbeat", 32768, "Sequencer on", 0, 1, false, true, "seq.on"},
        {false, "Briskbeat", 40, "Master · Tape bus", 0, 1.5f, false, false, "master.tape_ret"},
        {false, "Plyra", 29, "Vel start", 0, 1, false, false, "vel_start"},
        {false, "Tutora", 1, "Aenv · D", 0.005f, 20, true, false, "aenv.d"},
        {false, "BriskGuitar", 32, "Output", -24, 12, false, false, "volume_db"},
        {false, "Skyrell", 0x8514, "Fade", 0, 1, false, false, "fade"},
        {false, "Ringmoss", 0x8600, "Osc 1 Wave", 0, 5, false, false, "osc1_wave"},
        {false, "Ringmoss", 0x8638, "Grit", 0, 1, false, false, "grit"},
        {true, "Echo", 4, "Time", 1, 4000, true, false, "time_ms"},
        {true, "Amp", 7, "Gate", -100, -20, false, false, "gate_db"},
        {true, "Comp", 0x810E, "Side-chain bell gain", -18, 18, false, false, "sc_bell_db"},
        {true, "Opto", 0x8300, "Limit", 0, 1, false, true, "limit"},
        {true, "Gain", 0x8405, "Swap", 0, 1, false, true, "swap"},
        {true, "Tuner", 0x8500, "Reference", 415, 466, false, false, "ref_hz"},
        {true, "Nebulo", 32768, "Freeze", 0, 1, false, true, "freeze"},
        {true, "Glimmerloom", 0x8708, "Drive On", 0, 1, false, true, "drive_on"},
        {true, "Glimmerloom", 0x875F, "Odd Low Cut", 20, 900, true, false, "odd_lowcut"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.name);
        auto f = c.is_fx ? params::fx_resolve(c.kind, c.id) : params::inst_resolve(c.kind, c.id);
        // The optional must hold a value before the checks below go through it. An unresolved id
        // ends the whole test at this case, with the kind and name shown by the trace.
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->row->name, c.name);
        EXPECT_EQ(f->row->lo, c.lo);
        EXPECT_EQ(f->row->hi, c.hi);
        EXPECT_EQ(f->row->log, c.log);
        EXPECT_EQ(f->row->switch_, c.sw);
        EXPECT_EQ(f->path.text(), c.path);
    }
}

// ---------------------------------------------------------------- lists

TEST(ParamsLists, FerrovoxEndsWithPedalGroups) {
    // A record without a pedals member has the six pedals of the Init record.
    auto list = params::inst_list(inst("Ferrovox"));
    // Of the 90 rows, numbers 46 to 49 describe one pedal and are repeated for each of six. The
    // other 86 come first, which is why entry 85 has id 89 although pedal numbers are lower.
    ASSERT_EQ(list.size(), 86u + 4u * 6u);
    EXPECT_EQ(list[85].id, 89u);
    EXPECT_EQ(list[86].name, "Pedal 1 · A");
    EXPECT_EQ(list[86].id, 46u);
    EXPECT_EQ(list[90].name, "Pedal 2 · A");
    EXPECT_EQ(list[90].id, 46u + 65536u);
    EXPECT_EQ(list.back().name, "Pedal 6 · Mix");
    EXPECT_EQ(list.back().id, 49u + 5u * 65536u);
    EXPECT_EQ(switches(list), 0u);

    // An explicitly empty pedal list differs from a missing one: it yields no pedal entries at
    // all, and the list then ends with the last plain row.
    synth::SynthParams patch;
    patch.pedals.clear();
    auto bare = params::inst_list(instrument::Instrument::of(patch));
    ASSERT_EQ(bare.size(), 86u);
    EXPECT_EQ(bare.back().id, 89u);
    EXPECT_EQ(bare.back().name, "Arp Arp · Rate");

    // Two pedals add two groups of four entries, so the list has 86 + 8 = 94.
    patch.pedals.resize(2);
    auto two = params::inst_list(instrument::Instrument::of(patch));
    EXPECT_EQ(two.size(), 86u + 8u);
}

TEST(ParamsLists, PadmoraListsSamplePadsByNoteName) {
    // All forty pads start without a source and are therefore left out of the list. Pads 36 and 38
    // then get one, with a gap between them that shows whether ids follow the pad index or the
    // position in the list.
    std::vector<Value> pads(40, obj({{"source", Value{}}, {"name", str("")}}));
    pads[36] = obj({{"source", num("7")}, {"name", str("Kick")}, {"sends", empties(2)}});
    pads[38] = obj({{"source", num("8")}, {"name", str("")}});
    auto list = params::inst_list(inst("Padmora", obj({{"pads", arr(pads)}})));
    // One kit entry, ten rows for each of the two sampled pads, and two sends make 23. The sends
    // come after the rows of both pads, so pad 36 has entries near the start and again at the end.
    ASSERT_EQ(list.size(), 1u + 10u + 10u + 2u);
    EXPECT_EQ(list[0].name, "Kit level");
    EXPECT_EQ(list[1].name, "C1 Kick · Level");
    EXPECT_EQ(list[1].id, 36u * 65536u);
    EXPECT_EQ(list[10].name, "C1 Kick · Reso");
    EXPECT_EQ(list[11].name, "D1 · Level");
    // The element is the pad's index in the kit, 38, even though this is the second pad listed.
    // Automation by id therefore does not shift when another pad gains or loses its sample.
    EXPECT_EQ(list[11].id, 38u * 65536u);
    EXPECT_EQ(list[22].name, "C1 Kick · Send 2");
    // Send numbers start at 32800, so 32801 is the second send, shown as Send 2, here on pad 36.
    EXPECT_EQ(list[22].id, 32801u + 36u * 65536u);
    EXPECT_EQ(list[22].lo, -60.0f);
    EXPECT_EQ(list[22].hi, 6.0f);

    // Even a full set of 128 pads adds nothing while none has a source; Kit level alone remains.
    auto none = params::inst_list(inst("Padmora", obj({{"pads", arr(std::vector<Value>(128, Value::object()))}})));
    ASSERT_EQ(none.size(), 1u);
}

TEST(ParamsLists, BriskbeatSwitchesRowsPadsThenMuteAndSends) {
    auto list = params::inst_list(inst("Briskbeat"));  // the sixteen starting pads
    // The total is 437: five prefix switches, sixteen plain rows, 25 rows for each of sixteen
    // pads, and one Mute per pad. The table's 41 rows are these 25 pad rows and 16 plain ones.
    ASSERT_EQ(list.size(), 5u + 16u + 25u * 16u + 16u);
    for (std::uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(list[i].id, 32768u + i);
        EXPECT_TRUE(list[i].switch_);
    }
    EXPECT_EQ(list[5].name, "Seq · Swing");
    // Plain rows are listed before the pads although their numbers start at 25, after the pad rows
    // 0 to 24. List position and id must not be mixed up.
    EXPECT_EQ(list[5].id, 25u);
    EXPECT_EQ(list[21].name, "Pad 1 Kick · Tune");
    EXPECT_EQ(list[21].id, 0u);
    EXPECT_EQ(list[46].name, "Pad 2 Snare · Tune");
    // 32784 is the Mute number and the element is 3, so the entry belongs to the fourth pad.
    const auto* mute = find(list, 32784u + 3u * 65536u);
    ASSERT_NE(mute, nullptr);
    EXPECT_EQ(mute->name, "Pad 4 Closed hat · Mute");
    EXPECT_TRUE(mute->switch_);
    EXPECT_EQ(switches(list), 5u + 16u);

    // A pad without a name shows its model; sends follow the pad's Mute.
    Value pads = arr({obj({{"model", str("FmPerc")}, {"name", str("")}, {"sends", empties(3)}}),
                      obj({{"model", obj({{"OpenHat", Value{}}})}, {"name", str("Air")}})});
    auto own = params::inst_list(inst("Briskbeat", obj({{"pads", pads}})));
    // The 76 entries are 5 switches, 16 plain rows, 2 * 25 pad rows, then Mute and three sends for
    // the first pad and Mute for the second. That puts the first Mute at index 71 and the second
    // at 75.
    ASSERT_EQ(own.size(), 5u + 16u + 50u + 1u + 3u + 1u);
    EXPECT_EQ(own[21].name, "Pad 1 FM perc · Tune");
    EXPECT_EQ(own[46].name, "Pad 2 Air · Tune");
    EXPECT_EQ(own[71].name, "Pad 1 FM perc · Mute");
    EXPECT_EQ(own[74].name, "Pad 1 FM perc · Send 3");
    EXPECT_EQ(own[74].id, 32802u);
    EXPECT_EQ(own[75].name, "Pad 2 Air · Mute");

    // An empty pads list is kept as empty and leaves 21 entries, whereas settings without a pads
    // member gave the sixteen starting pads above.
    EXPECT_EQ(params::inst_list(inst("Briskbeat", obj({{"pads", arr({})}}))).size(), 5u + 16u);
}

TEST(ParamsLists, SendsAreCappedAtEight) {
    Value pad = obj({{"source", num("1")}, {"name", str("")}, {"sends", empties(12)}});
    auto list = params::inst_list(inst("Padmora", obj({{"pads", arr({pad})}})));
    // Twelve sends are stored but eight are listed, so the last id is 32800 + 7 = 32807. The
    // resolve tests below hold the same limit by refusing 32808.
    EXPECT_EQ(list.size(), 1u + 10u + 8u);
    EXPECT_EQ(list.back().id, 32807u);
}

TEST(ParamsLists, EffectsStartWithBypass) {
    for (const auto& t : params_gen::fx_tables()) {
        auto list = params::fx_list(fx(std::string(t.kind)));
        ASSERT_FALSE(list.empty()) << t.kind;
        // Bypass is compared as a whole entry, not just by id, so its name and range must be the
        // same for every effect. Its id 65535 is number 0xFFFF on element 0.
        EXPECT_EQ(list[0], params::bypass_info()) << t.kind;
        EXPECT_EQ(list[0].id, 65535u);
        EXPECT_TRUE(list[0].switch_);
    }
    // Bypass belongs to the slot, so a kind with no rows to offer still lists that single entry.
    EXPECT_EQ(params::fx_list(fx("AudioUnit")).size(), 1u);
    EXPECT_EQ(params::fx_list(fx("NoSuchEffect")).size(), 1u);
}

TEST(ParamsLists, EffectListSizes) {
    // Each size includes Bypass, and band rows count four times. Multiband has six rows, three of
    // them per band, which gives 1 + 3 + 3 * 4 = 16. Nebulo adds its prefix row: 1 + 1 + 7 = 9.
    struct Case {
        const char* kind;
        std::size_t size;
    } cases[] = {{"Echo", 13}, {"Space", 14},   {"Pitch", 4},     {"Tune", 6},       {"Comp", 16},
                 {"Multiband", 16}, {"Passive", 18}, {"Plushen", 26}, {"Nebulo", 9}, {"Opto", 7},
                 {"Gain", 7},  {"Tuner", 3},    {"Limiter", 13},  {"Glimmerloom", 97}};
    for (const auto& c : cases) EXPECT_EQ(params::fx_list(fx(c.kind)).size(), c.size) << c.kind;
}

TEST(ParamsLists, EqPerBand) {
    auto list = params::fx_list(fx("Eq", obj({{"on", Value{}}, {"bands", empties(8)}})));
    // The four Eq rows all belong to a band, so eight bands give 32 entries besides Bypass.
    ASSERT_EQ(list.size(), 1u + 32u);
    // 33283 is 0x8203, the fourth Eq row, and element 2 is the third band.
    const auto* q3 = find(list, 33283u + 2u * 65536u);
    ASSERT_NE(q3, nullptr);
    EXPECT_EQ(q3->name, "Band 3 · Q");
    EXPECT_TRUE(q3->log);
    EXPECT_EQ(list[1].name, "Band 1 · On");
    EXPECT_TRUE(list[1].switch_);
    EXPECT_EQ(list[2].name, "Band 1 · Frequency");
    // The array form holds the bands third.
    const Value band = obj({{"kind", str("Bell")}, {"on", jt::boolean(true)},
                            {"hz", num("100")}, {"db", num("0")}, {"q", num("1")}, {"slope", num("1")}});
    // An array has no member named bands, so the fallback in fx would produce no bands here.
    // Twelve band entries mean that the positional record itself was read.
    auto positional = params::fx_list(fx("Eq", arr({jt::boolean(true),
                                                    jt::boolean(true),
                                                    arr({band, band, band}), num("0")})));
    EXPECT_EQ(positional.size(), 1u + 12u);
}

TEST(ParamsLists, FixedBandKindsAlwaysHoldFourBands) {
    for (const char* kind : {"Multiband", "Passive", "Plushen"}) {
        // The settings ask for no bands, yet four must appear, because the number of bands is
        // fixed for these kinds. Matching with rfind at position 0 tests whether a name begins
        // with the text.
        auto list = params::fx_list(fx(kind, obj({{"bands", arr({})}})));
        std::size_t band4 = std::count_if(list.begin(), list.end(),
                                          [](const params::Info& i) { return i.name.rfind("Band 4 · ", 0) == 0; });
        EXPECT_GT(band4, 0u) << kind;
        EXPECT_EQ(std::count_if(list.begin(), list.end(),
                                [](const params::Info& i) { return i.name.rfind("Band 5", 0) == 0; }),
                  0)
            << kind;
    }
    auto mb = params::fx_list(fx("Multiband"));
    // Index 4 follows Bypass and the three plain rows. The band rows have the lower numbers, 0 to
    // 2, but are listed after the plain ones, as the last id, 2 + 3 * 65536, also shows.
    EXPECT_EQ(mb[4].name, "Band 1 · Level");
    EXPECT_EQ(mb.back().name, "Band 4 · Ratio");
    EXPECT_EQ(mb.back().id, 2u + 3u * 65536u);
}

TEST(ParamsLists, GlimmerloomSwitches) {
    auto list = params::fx_list(fx("Glimmerloom"));
    ASSERT_EQ(list.size(), 97u);
    EXPECT_EQ(switches(list), 1u + 12u);  // Bypass and the twelve on/off rows
    EXPECT_EQ(list[1].id, 0x8700u);
    EXPECT_EQ(list.back().id, 0x875Fu);
    for (const auto& e : list)
        if (e.switch_) {
            EXPECT_EQ(e.lo, 0.0f) << e.name;
            EXPECT_EQ(e.hi, 1.0f) << e.name;
            EXPECT_FALSE(e.log) << e.name;
        }
    // These rows step through choices other than Off and On, so they must stay ordinary ranged
    // entries and not turn into switches.
    for (const char* stepped : {"Loop Place", "Lo-Fi Place", "Looper", "Order"}) {
        auto it = std::find_if(list.begin(), list.end(), [&](const params::Info& i) { return i.name == stepped; });
        ASSERT_NE(it, list.end()) << stepped;
        EXPECT_FALSE(it->switch_) << stepped;
    }
}

TEST(ParamsLists, KindsWithoutParameters) {
    // The list and the lookup have to agree: a kind that lists nothing must not resolve an id
    // either, not even 0, which is a valid row number for other kinds.
    for (const char* kind : {"Kestrin", "Gear", "External", "AudioUnit", "NoSuchInstrument"}) {
        EXPECT_TRUE(params::inst_list(inst(kind)).empty()) << kind;
        EXPECT_FALSE(params::inst_resolve(kind, 0).has_value()) << kind;
        EXPECT_FALSE(params::inst_resolve(kind, 5).has_value()) << kind;
    }
}

TEST(ParamsLists, PlainKindsListTableRowsInOrder) {
    for (const char* kind : {"Plyra", "Tutora", "BriskBass", "BriskKeys", "BriskGuitar", "BriskAir", "Skyrell",
                             "Ringmoss"}) {
        // The pointer is used without a check, so a kind added to this loop must have a table.
        const auto* t = params_gen::inst_table(kind);
        auto list = params::inst_list(inst(kind));
        ASSERT_EQ(list.size(), t->rows.size()) << kind;
        for (std::size_t r = 0; r < list.size(); ++r) {
            // With no collection in these kinds, each row gives one entry and the id is the base
            // plus the row's position. Plyra counts from 0 and Skyrell from 0x8500.
            EXPECT_EQ(list[r].id, t->base + r) << kind;
            EXPECT_EQ(list[r].name, t->rows[r].name) << kind;
        }
    }
}

TEST(ParamsLists, AudioUnitParameters) {
    // The second parameter has equal ends and the third has them reversed. Both must come out with
    // the upper end above the lower, so that code dividing by the range does not meet zero; the
    // second becomes 0.5 to 0.500001.
    std::vector<params::AuParam> unit{{3, "Cutoff", 20.0f, 20000.0f}, {9, "Fixed", 0.5f, 0.5f}, {1, "Odd", 2.0f, 1.0f}};
    auto list = params::au_list(unit);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, params::au_id(3));
    EXPECT_EQ(list[0].hi, 20000.0f);
    EXPECT_EQ(list[1].hi, 0.5f + 0.000001f);
    EXPECT_GT(list[1].hi, list[1].lo);
    EXPECT_GT(list[2].hi, list[2].lo);
    for (const auto& e : list) {
        EXPECT_FALSE(e.log);
        EXPECT_FALSE(e.switch_);
    }
}

// ---------------------------------------------------------------- resolution

// Every entry a list shows resolves back to the row it came from.
TEST(ParamsResolve, EveryListedIdResolvesToItsRow) {
    // Pad rows and sends appear only for pads that exist, so these kits supply some. Eight sends
    // reach the top of the allowed range, and the second drum pad has none.
    Value kit = arr({obj({{"source", num("1")}, {"name", str("A")}, {"sends", empties(8)}})});
    Value beat = arr({obj({{"name", str("B")}, {"sends", empties(8)}}), obj({{"name", str("C")}})});
    for (const auto& t : params_gen::inst_tables()) {
        Value settings = Value::object();
        if (t.kind == "Padmora") settings = obj({{"pads", kit}});
        if (t.kind == "Briskbeat") settings = obj({{"pads", beat}});
        for (const auto& e : params::inst_list(inst(std::string(t.kind), settings))) {
            auto f = params::inst_resolve(t.kind, e.id);
            ASSERT_TRUE(f.has_value()) << t.kind << " " << e.name;
            // A listed name may carry a prefix such as the pad's, so just its ending is compared
            // with the row. A send's row has no number of its own; the zero-based index is
            // appended plus one, giving Send 3 for index 2.
            std::string tail(f->row->name);
            if (f->part == params::Part::Send) tail += " " + std::to_string(f->index + 1);
            // The length is tested first because the subtraction is unsigned and would wrap around
            // for a name shorter than the ending.
            EXPECT_TRUE(e.name.size() >= tail.size() &&
                        e.name.compare(e.name.size() - tail.size(), std::string::npos, tail) == 0)
                << e.name;
            EXPECT_EQ(f->row->lo, e.lo) << e.name;
            EXPECT_EQ(f->element, params::element(e.id)) << e.name;
            EXPECT_EQ(f->kind == params::FieldKind::Flag, e.switch_ && t.kind != "Glimmerloom") << e.name;
        }
    }
    for (const auto& t : params_gen::fx_tables())
        for (const auto& e : params::fx_list(fx(std::string(t.kind), obj({{"bands", empties(8)}})))) {
            // Bypass stands in the list but has no table row, and fx_resolve gives nothing for it,
            // so it is skipped.
            if (e.id == params::bypass_number) continue;
            auto f = params::fx_resolve(t.kind, e.id);
            ASSERT_TRUE(f.has_value()) << t.kind << " " << e.name;
            EXPECT_EQ(f->row->hi, e.hi) << e.name;
            EXPECT_EQ(f->element, params::element(e.id)) << e.name;
        }
}

TEST(ParamsResolve, Paths) {
    // Resolution sees no record, so a pad index resolves whether or not that pad exists. For a
    // plain row in a kind that also has indexed rows, the element is dropped: Ferrovox 5 + 3 *
    // 65536 gives the path sub with element 0.
    struct Case {
        bool is_fx;
        const char* kind;
        std::uint32_t id;
        const char* path;
        params::FieldKind kind_of;
        std::uint32_t element;
    } cases[] = {
        {false, "Ferrovox", 46 + 1 * 65536, "pedals[1].a", params::FieldKind::Float, 1},
        {false, "Ferrovox", 5 + 3 * 65536, "sub", params::FieldKind::Float, 0},
        {false, "Padmora", 10 + 5 * 65536, "volume_db", params::FieldKind::Float, 0},
        {false, "Padmora", 3 * 65536, "pads[3].gain_db", params::FieldKind::Float, 3},
        {false, "Padmora", 32801 + 36 * 65536, "pads[36].sends[1].level_db", params::FieldKind::Float, 36},
        {false, "Briskbeat", 25, "seq.swing", params::FieldKind::Float, 0},
        {false, "Briskbeat", 25 + 65536, "seq.swing", params::FieldKind::Float, 0},
        {false, "Briskbeat", 32772, "master.delay_on", params::FieldKind::Flag, 0},
        {false, "Briskbeat", 32784 + 3 * 65536, "pads[3].mute", params::FieldKind::Flag, 3},
        {false, "Briskbeat", 32807 + 2 * 65536, "pads[2].sends[7].level_db", params::FieldKind::Float, 2},
        {true, "Eq", 33280 + 4 * 65536, "bands[4].on", params::FieldKind::Flag, 4},
        {true, "Eq", 33281, "bands[0].hz", params::FieldKind::Float, 0},
        {true, "Multiband", 1 + 3 * 65536, "bands[3].threshold_db", params::FieldKind::Float, 3},
        {true, "Gain", 0x8403, "invert_l", params::FieldKind::Flag, 0},
        {true, "Nebulo", 32768, "freeze", params::FieldKind::Flag, 0},
    };
    for (const auto& c : cases) {
        auto f = c.is_fx ? params::fx_resolve(c.kind, c.id) : params::inst_resolve(c.kind, c.id);
        ASSERT_TRUE(f.has_value()) << c.kind << " " << c.id;
        EXPECT_EQ(f->path.text(), c.path) << c.kind << " " << c.id;
        EXPECT_EQ(f->kind, c.kind_of) << c.kind << " " << c.id;
        EXPECT_EQ(f->element, c.element) << c.kind << " " << c.id;
    }
    // A send has two indices: the element names the pad, 36, and index names the send within it,
    // 1. In the path each collection name is followed by its own index step, marked true, and the
    // field name comes last.
    auto send = params::inst_resolve("Padmora", 32801 + 36 * 65536);
    EXPECT_EQ(send->part, params::Part::Send);
    EXPECT_EQ(send->index, 1u);
    const std::vector<params::PathStep> steps(send->path.view().begin(), send->path.view().end());
    const std::vector<params::PathStep> want{
        {"pads", 0, false}, {{}, 36, true}, {"sends", 0, false}, {{}, 1, true}, {"level_db", 0, false}};
    EXPECT_EQ(steps, want);
}

TEST(ParamsResolve, UnknownIdsGiveNone) {
    // Most cases lie one step past a limit, such as the first number after a table or the fifth
    // band at 4 * 65536. Such ids must give nothing and not be clamped to a neighbouring row.
    // Skyrell has no indexed rows, and there a nonzero element is refused, not dropped.
    struct Case {
        bool is_fx;
        const char* kind;
        std::uint32_t id;
    } cases[] = {
        {false, "Ferrovox", 90},                     // past the last row
        {false, "Ferrovox", 32768},                  // no explicit numbers
        {false, "Ferrovox", params::au_id(5)},       // an Audio Unit id never names a row
        {false, "Ferrovox", 0x80000005u},            // beyond the element bits
        {false, "Plyra", 30},
        {false, "Tutora", 28},
        {false, "BriskAir", 24},
        {false, "Padmora", 11},
        {false, "Padmora", 32784},                   // no mute on kit pads
        {false, "Padmora", 32808},                   // ninth send
        {false, "Briskbeat", 32773},
        {false, "Skyrell", 0x8515},
        {false, "Skyrell", 0x8500 + 65536},          // element 0 only
        {false, "Skyrell", 0},
        {false, "Ringmoss", 0x8639},
        {false, "AudioUnit", params::au_id(5)},      // read from the running unit, not a record
        {true, "Echo", 12},
        {true, "Echo", params::bypass_number},       // Bypass belongs to the slot
        {true, "Comp", 0x810F},
        {true, "Comp", 0},
        {true, "Eq", 0x8204},
        {true, "Multiband", 0 + 4 * 65536},          // only four bands
        {true, "Passive", 9 + 4 * 65536},
        {true, "Plushen", 11 + 7 * 65536},
        {true, "Glimmerloom", 0x8760},
        {true, "Glimmerloom", 0x8700 + 65536},
        {true, "Tuner", 0x8502},
        {true, "Nebulo", 32769},
        {true, "NoSuchEffect", 0},
    };
    for (const auto& c : cases) {
        auto f = c.is_fx ? params::fx_resolve(c.kind, c.id) : params::inst_resolve(c.kind, c.id);
        EXPECT_FALSE(f.has_value()) << c.kind << " " << c.id;
    }
}

TEST(ParamsResolve, ChoiceRowsBecomeSwitchesOnlyForOffOn) {
    const auto* t = params_gen::fx_table("Glimmerloom");
    std::size_t off_on = 0;
    for (const auto& row : t->rows) {
        // Having two choices is not enough; their texts must be Off and On in that order. Loop
        // Place, checked below, has two choices as well but begins with Pre FX and stays a stepped
        // row.
        const bool is_off_on =
            row.choices.size() == 2 && row.choices[0] == "Off" && row.choices[1] == "On";
        EXPECT_EQ(row.switch_, is_off_on) << row.name;
        off_on += is_off_on;
    }
    EXPECT_EQ(off_on, 12u);
    auto place = params::fx_resolve("Glimmerloom", 0x8700 + 74);
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->row->name, "Loop Place");
    ASSERT_EQ(place->row->choices.size(), 2u);
    EXPECT_EQ(place->row->choices[0], "Pre FX");
}

namespace {

TEST(ParamsFields, EveryRowOfATypedEffectIsWrittenAndReadBack) {
    // Each parameter the list of a typed kind offers reaches a member of its
    // record: writing a value there reads back through fx_get.
    for (const char* kind : insert::kind_names) {
        if (!insert::is_typed_kind(kind)) {
            // Untyped kinds keep no record members to point at, so the field must come back empty.
            // The loop then moves on, since there is nothing to write.
            EXPECT_FALSE(params::fx_field(*insert::Fx::of_kind(kind), 0x8000)) << kind;
            continue;
        }
        // The effect sits in a slot because fx_get reads from an Insert, while fx_field and write
        // work on the effect inside it.
        insert::Insert slot;
        slot.fx = *insert::Fx::of_kind(kind);
        for (const auto& info : params::fx_list(slot.fx)) {
            if (info.id == params::bypass_number) continue;
            SCOPED_TRACE(std::string(kind) + " " + info.name);
            const params::FxField field = params::fx_field(slot.fx, info.id);
            ASSERT_TRUE(field);
            // A quarter of the way up the range differs from both ends. For Echo's Time, 1 to
            // 4000, that is 1000.75, which also shows that the fraction survives. The comparison
            // below is exact, so the write may not round the value.
            const float v = info.switch_ ? 1.0f : info.lo + 0.25f * (info.hi - info.lo);
            ASSERT_TRUE(field.write(slot.fx, v));
            EXPECT_EQ(params::fx_get(slot, info.id), v);
            if (info.switch_) {
                // 0.4 lies below the 0.5 threshold, so a flag turns off and reads back as 0, while
                // a switch stored as a number returns 0.4.
                ASSERT_TRUE(field.write(slot.fx, 0.4f));
                // Glimmerloom keeps its switches as numbers, stored as set
                // and on from 0.5; the other kinds hold flags.
                const bool numbers = std::string_view(kind) == "Glimmerloom";
                EXPECT_EQ(params::fx_get(slot, info.id), numbers ? 0.4f : 0.0f);
            }
        }
    }
}

TEST(ParamsFields, AFieldWritesOnlyTheKindItWasResolvedFor) {
    insert::Fx gain = gain::GainParams{};
    // The field is resolved against a Gain record and is then tried on a Tuner record. The two
    // must not be confused, because a field reaches into the members of one particular type.
    const params::FxField level = params::fx_field(gain, 0x8400);
    ASSERT_TRUE(level);
    insert::Fx other = *insert::Fx::of_kind("Tuner");
    const insert::Fx before = other;
    // A mismatch is reported by the return value, and the comparison with the earlier copy proves
    // that nothing was written before the refusal.
    EXPECT_FALSE(level.write(other, -6.0f));
    EXPECT_EQ(other, before);
    EXPECT_FALSE(params::fx_field(gain, 0x8406));  // no such row
}

}  // namespace
