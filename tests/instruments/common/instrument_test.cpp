// The instrument record: its JSON envelope, state keys, names, the typed
// Ferrovox patch behind the parameter catalogue, and the MIDI a hosted
// plug-in receives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "instruments/common/instrument.hpp"
#include "instruments/kinds.hpp"
#include "json/codec.hpp"
#include "json/value.hpp"
#include "midi_events.hpp"
#include "model/catalogue.hpp"
#include "model/model.hpp"
#include "model/project_file.hpp"

namespace {

using instrument::Instrument;
using synth::SynthParams;

// A failed read is recorded but does not stop the test, since the fatal ASSERT macros cannot be
// used in a function that returns a value. The caller then goes on with whatever the record holds,
// so the first failure reported is the one to look at.
Instrument read_inst(const std::string& text) {
    Instrument i;
    EXPECT_EQ(json::read_document(text, i), "") << text;
    return i;
}

std::string write_inst(const Instrument& i, bool pretty) {
    std::string s;
    EXPECT_TRUE(json::write_document(s, i, pretty));
    return s;
}

// Builds the record through the JSON reader rather than by setting fields, so the settings are
// held just as a saved project would give them. The settings must be valid JSON text, as they are
// pasted in unquoted.
Instrument verbatim(const std::string& kind, const std::string& settings) {
    return read_inst("{\"" + kind + "\":" + settings + "}");
}

// A patch that differs from Init in the places the tests look at: the cutoff is 9000 where Init
// has 3000, there are exactly two pedals, and the side chain names source 12 and pad 38.
SynthParams bright() {
    SynthParams p;
    p.cutoff = 9000.0f;
    p.patch = "Leads/Bright";
    p.pedals.resize(2);
    p.sc.source = 12;
    p.sc.pad = 38;
    return p;
}

// ------------------------------------------------------------ envelope

TEST(InstrumentJson, FerrovoxEnvelopeInBothForms) {
    const Instrument inst = Instrument::of(bright());
    const std::string compact = write_inst(inst, false);
    EXPECT_EQ(compact, "{\"Ferrovox\":" + synth::to_json(bright(), false) + "}");

    // Indented: the patch one level deeper than the envelope.
    std::string nested = synth::to_json(bright(), true);
    // Each search starts one past the newline just handled, so the two inserted spaces are stepped
    // over and no line is indented twice. The first line has no newline before it and stays as it
    // is, since it follows the key.
    for (std::size_t at = nested.find('\n'); at != std::string::npos; at = nested.find('\n', at + 1))
        nested.insert(at + 1, "  ");
    const std::string pretty = write_inst(inst, true);
    EXPECT_EQ(pretty, "{\n  \"Ferrovox\": " + nested + "\n}");

    // Each form is read back and then written in both forms, so a record keeps no trace of the
    // layout it was read from.
    for (const std::string& text : {compact, pretty}) {
        const Instrument back = read_inst(text);
        EXPECT_EQ(back, inst);
        // held gives only a patch the record really owns, while record would also give Init for a
        // Ferrovox without one, so this shows that the patch was parsed.
        ASSERT_TRUE(back.held<synth::SynthParams>());
        EXPECT_EQ(*back.held<synth::SynthParams>(), bright());
        EXPECT_EQ(write_inst(back, false), compact);
        EXPECT_EQ(write_inst(back, true), pretty);
    }
}

TEST(InstrumentJson, OtherKindsKeepTheirSettingsAsRead) {
    // The text holds what a parse into plain numbers and sorted keys would lose: z before a, the
    // trailing zero of 2.50 and the sign of -0.0.
    const std::string settings = R"({"rom":"/roms/a.bin","z":[1,2.50,{"q":null}],"a":-0.0})";
    const Instrument k = verbatim("Kestrin", settings);
    EXPECT_EQ(k.kind(), "Kestrin");
    EXPECT_FALSE(k.record<synth::SynthParams>());
    EXPECT_EQ(write_inst(k, false), "{\"Kestrin\":" + settings + "}");
    EXPECT_EQ(read_inst(write_inst(k, true)), k);
    // Settings kept as read need not be an object; an array of two is held as two items.
    EXPECT_EQ(verbatim("Kestrin", "[1,2]").data.settings.items.size(), 2u);
}

TEST(InstrumentJson, AbsentInstrumentIsNull) {
    // Starts with an instrument in place, so reading null has to clear it and not merely leave an
    // empty value empty.
    std::optional<Instrument> none = Instrument::of(synth::SynthParams::defaults());
    EXPECT_EQ(json::read_document("null", none), "");
    EXPECT_FALSE(none);
    std::string out;
    json::write_document(out, std::optional<Instrument>{}, false);
    EXPECT_EQ(out, "null");
}

TEST(InstrumentJson, EnvelopeMessages) {
    // The order of the names is part of the expected message, so a new or moved kind changes this
    // text too.
    const std::string kinds =
        "`Ferrovox`, `Plyra`, `Padmora`, `Kestrin`, `Gear`, `External`, `Tutora`, `AudioUnit`, `Briskbeat`, "
        "`BriskBass`, `BriskKeys`, `BriskGuitar`, `BriskAir`, `Skyrell`, `Ringmoss`";
    const std::string init = synth::to_json(SynthParams::defaults(), false);
    struct Case {
        std::string text;
        std::string error;
    };
    // Columns count characters from 1. The text {"Ferrovox": takes 12, so after a complete patch
    // the stray comma is at 12 + its size + 1, while an input that ends there reports 12 + its
    // size. In the last case {"Kestrin": takes 11, and column 139 is therefore the 128th of the
    // 130 opening brackets.
    const std::vector<Case> cases{
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n", "EOF while parsing a value at line 2 column 0"},
        {"\"Ferrovox\"", "invalid type: unit variant, expected newtype variant at line 1 column 10"},
        {"\"Plyra\"", "invalid type: unit variant, expected newtype variant at line 1 column 7"},
        {"\"Synth\"", "unknown variant `Synth`, expected one of " + kinds + " at line 1 column 7"},
        {"{\"ferrovox\":{}}", "unknown variant `ferrovox`, expected one of " + kinds + " at line 1 column 12"},
        {"{}", "expected value at line 1 column 2"},
        {"5", "expected value at line 1 column 1"},
        {"[]", "expected value at line 1 column 1"},
        {"true", "expected value at line 1 column 1"},
        {"{\"Skyrell\":{},\"Plyra\":{}}", "expected value at line 1 column 14"},
        {"{\"Ferrovox\":" + init + ",\"Plyra\":{}}", "expected value at line 1 column " +
                                                         std::to_string(12 + init.size() + 1)},
        {"{1:{}}", "key must be a string at line 1 column 2"},
        {"{\"Ferrovox\" {}}", "expected `:` at line 1 column 13"},
        {"{\"Skyrell\":{}", "EOF while parsing an object at line 1 column 13"},
        {"{\"Ferrovox\":" + init, "EOF while parsing an object at line 1 column " + std::to_string(12 + init.size())},
        {"{\"Ferrovox\":{}}", "missing field `osc1` at line 1 column 14"},
        {"{\"Ferrovox\":null}", "invalid type: null, expected struct SynthParams at line 1 column 16"},
        {"{\"Plyra\":7}", "invalid type: integer `7`, expected struct SamplerParams at line 1 column 10"},
        {"{\"Kestrin\":" + std::string(130, '[') + std::string(130, ']') + "}", "recursion limit exceeded at line 1 column 139"},
    };
    for (const auto& c : cases) {
        // Begins with a patch unlike the default, so a reader that cleared or half filled the
        // record before failing would be caught by the comparison below.
        Instrument inst = Instrument::of(bright());
        EXPECT_EQ(json::read_document(c.text, inst), c.error) << c.text;
        EXPECT_EQ(inst, Instrument::of(bright())) << "a failed read changed the record: " << c.text;
    }
}

// A project holding a Ferrovox patch with values that are not finite saves
// (they are written as null) and opens again with the Init values there.
TEST(InstrumentJson, ProjectWithNonFinitePatchSavesAndOpens) {
    model::Project p = model::Project::empty(48000);
    SynthParams patch = bright();
    patch.cutoff = std::numeric_limits<float>::quiet_NaN();
    patch.fm_op.ratio = std::numeric_limits<float>::infinity();
    // The returned id is used to find the same track again in the loaded project.
    const std::uint64_t t = p.add_instrument_track(Instrument::of(patch));
    for (bool pretty : {true, false}) {
        std::string text;
        ASSERT_TRUE(pretty ? model::write_project_json_pretty(p, text) : model::write_project_json(p, text));
        const auto loaded = project_file::load_text(text);
        ASSERT_TRUE(loaded.project) << loaded.error;
        // Points into the loaded project, so it is good only within this turn of the loop.
        const auto* inst = &*loaded.project->track(t)->instrument;
        ASSERT_TRUE(inst->record<synth::SynthParams>());
        // The expected patch is the saved one with just the two bad fields replaced; all others
        // must survive. The NaN has to be replaced in any case, as it would compare unequal even
        // to itself.
        SynthParams expect = patch;
        expect.cutoff = SynthParams::defaults().cutoff;
        expect.fm_op.ratio = SynthParams::defaults().fm_op.ratio;
        EXPECT_EQ(*inst->record<synth::SynthParams>(), expect);
    }
}

// ------------------------------------------------------------ the typed patch

TEST(InstrumentRecord, FerrovoxWithoutAPatchIsTheInitPatch) {
    // Only the kind is set here and no patch is made. Comparing, reading and writing must all
    // treat that as Init, although nothing is held.
    Instrument bare;
    bare.data.kind = "Ferrovox";
    EXPECT_EQ(bare, Instrument::of(synth::SynthParams::defaults()));
    ASSERT_TRUE(bare.record<synth::SynthParams>());
    EXPECT_EQ(*bare.record<synth::SynthParams>(), SynthParams::defaults());
    EXPECT_EQ(write_inst(bare, false), write_inst(Instrument::of(synth::SynthParams::defaults()), false));
    EXPECT_NE(bare, Instrument::of(bright()));

    // edit has to give the record a patch of its own before the change, which is why held finds
    // one afterwards. Init itself must not be altered by this.
    bare.edit<synth::SynthParams>()->cutoff = 440.0f;
    ASSERT_TRUE(bare.held<synth::SynthParams>());
    EXPECT_EQ(bare.held<synth::SynthParams>()->cutoff, 440.0f);

    Instrument plyra = verbatim("Kestrin", "{}");
    EXPECT_FALSE(plyra.record<synth::SynthParams>());
    // Asking another kind for a synth patch gives nothing, and edit does not turn the record into
    // a Ferrovox.
    EXPECT_FALSE(plyra.edit<synth::SynthParams>());
    EXPECT_NE(plyra, Instrument::of(synth::SynthParams::defaults()));

    // A patch holding a NaN differs from its own copy, like the patch itself.
    SynthParams nan = bright();
    nan.reso = std::numeric_limits<float>::quiet_NaN();
    const Instrument a = Instrument::of(nan);
    // The copy has the same contents, so the one NaN field alone makes the two differ. An equality
    // that took a shortcut for a patch shared between copies would fail here.
    EXPECT_NE(Instrument(a), a);
}

TEST(InstrumentRecord, SideChainFromThePatch) {
    EXPECT_EQ(instrument::side_chain(Instrument::of(bright())),
              (instrument::SideChainRef{std::uint64_t{12}, std::uint8_t{38}}));
    EXPECT_EQ(instrument::side_chain(Instrument::of(synth::SynthParams::defaults())), instrument::SideChainRef{});
    // These settings look like a side chain, but they belong to another kind and are not searched
    // for one.
    EXPECT_EQ(instrument::side_chain(verbatim("Kestrin", R"({"sc":{"source":12}})")), instrument::SideChainRef{});
}

TEST(InstrumentRecord, Names) {
    struct Case {
        Instrument inst;
        std::string name;
    };
    // The name is not always the kind. Gear takes it from its gear setting, which may be a number
    // or a text: 1 gives Tarn Fell 2x and "Starwell" gives Starwell II.
    const std::vector<Case> cases{
        {Instrument::of(synth::SynthParams::defaults()), "Ferrovox"},
        {verbatim("AudioUnit", "{}"), "Audio Unit"},
        {verbatim("Gear", R"({"gear":1})"), "Tarn Fell 2x"},
        {verbatim("Gear", R"({"gear":"Starwell"})"), "Starwell II"},
        {verbatim("Ringmoss", "{}"), "Ringmoss"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.inst.name(), c.name);
}

// ------------------------------------------------------------ state keys

TEST(InstrumentStateKey, KindsAndTheirKeys) {
    struct Case {
        Instrument inst;
        std::uint32_t rate;
        std::string key;
    };
    // The key is made of the parts that decide the running state, joined by bars. External leaves
    // out the rate, so 44100 and 96000 give one key. An empty file list still leaves its closing
    // bar, as in the Quillon case. Bank and program are added as #3:7 for the SF2 file but not for
    // the sfz one.
    std::vector<Case> cases{
        {Instrument::of(synth::SynthParams::defaults()), 44100, "Ferrovox|44100"},
        {Instrument::of(synth::SynthParams::defaults()), 48000, "Ferrovox|48000"},
        {verbatim("Kestrin", R"({"rom":"/roms/ti.bin"})"), 48000, "Kestrin|48000|/roms/ti.bin"},
        {verbatim("Gear", R"({"gear":2,"rom":"/r/kd.rom","files":["/a.syx","/b.syx"]})"), 44100,
         "Gear|44100|Kd7521|/r/kd.rom|/a.syx|/b.syx"},
        {verbatim("Gear", R"({"gear":0,"rom":"/r/q.rom","files":[]})"), 44100, "Gear|44100|Quillon|/r/q.rom|"},
        {verbatim("External", R"({"midi_out":"Synth A"})"), 44100, "External|Synth A"},
        {verbatim("External", R"({"midi_out":"Synth A"})"), 96000, "External|Synth A"},
        {verbatim("Tutora", R"({"path":"/s/piano.sfz","bank":3,"program":7})"), 48000, "Tutora|/s/piano.sfz"},
        {verbatim("Tutora", R"({"path":"/s/gm.SF2","bank":3,"program":7})"), 48000, "Tutora|/s/gm.SF2#3:7"},
        {verbatim("AudioUnit", R"({"code":[1635085685,1,2],"uid":77})"), 48000, "AU|[1635085685, 1, 2]|77|48000"},
    };
    // These kinds have nothing but their name and the output rate in the key.
    for (const char* kind : {"Briskbeat", "BriskBass", "BriskKeys", "BriskGuitar", "BriskAir",
                             "Skyrell", "Ringmoss"})
        cases.push_back({verbatim(kind, "{}"), 22050, std::string(kind) + "|22050"});
    // Made from typed records and not from JSON text, so the key has to work for those as well.
    cases.push_back({Instrument::of(sampler::SamplerParams{}), 22050, "Plyra|22050"});
    cases.push_back({Instrument::of(sampler::KitParams::defaults()), 22050, "Padmora|22050"});
    for (const auto& c : cases) EXPECT_EQ(c.inst.state_key(c.rate), c.key) << c.inst.kind();
}

TEST(InstrumentStateKey, WhatKeepsAndWhatRebuildsAState) {
    // Turning knobs keeps the key.
    Instrument fvx = Instrument::of(synth::SynthParams::defaults());
    // Taken before the edits, so the comparisons below are against the key of the untouched Init
    // patch.
    const std::string before = fvx.state_key(48000);
    fvx.edit<synth::SynthParams>()->cutoff = 100.0f;
    fvx.edit<synth::SynthParams>()->pedals.clear();
    fvx.edit<synth::SynthParams>()->patch = "Other/Patch";
    EXPECT_EQ(fvx.state_key(48000), before);
    // A new output rate, a new kind or a new plug-in instance does not.
    EXPECT_NE(fvx.state_key(44100), before);
    EXPECT_NE(verbatim("Ringmoss", "{}").state_key(48000), before);
    // Only the uid differs here, so two instances of one plug-in at the same rate never share a
    // state.
    EXPECT_NE(verbatim("AudioUnit", R"({"code":[1,2,3],"uid":5})").state_key(48000),
              verbatim("AudioUnit", R"({"code":[1,2,3],"uid":6})").state_key(48000));
}

// ------------------------------------------------------------ parameters

TEST(InstrumentParams, EveryFerrovoxParameterReadsAndWritesItsField) {
    Instrument inst = Instrument::of(synth::SynthParams::defaults());
    const auto list = params::inst_list(inst);
    // The catalogue has 90 parameters, of which four belong to a pedal and are listed once for
    // each pedal. Init has six pedals, so the list holds 86 + 24 = 110.
    ASSERT_EQ(list.size(), 90u - 4u + 4u * 6u);
    // Distinct values in every parameter, then each reads back its own.
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_TRUE(params::inst_set(inst, list[i].id, 1000.0f + static_cast<float>(i))) << list[i].name;
    // All values are written before any is read, so two ids that share a field would show the
    // later value twice. The values run from 1000 to 1109, which a float holds exactly, and they
    // come back unchanged, so the setter does not limit them.
    std::set<float> seen;
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(params::inst_get(inst, list[i].id), 1000.0f + static_cast<float>(i)) << list[i].name;
        seen.insert(*params::inst_get(inst, list[i].id));
    }
    EXPECT_EQ(seen.size(), list.size());  // no two parameters share a field

    // The values landed where the catalogue's paths say.
    const SynthParams& p = *inst.record<synth::SynthParams>();
    // These ids are spelled out because the loops above would also pass if two parameters had
    // swapped fields. The second argument of make_id counts pedals from 0, so 5 is the sixth.
    EXPECT_EQ(*params::inst_get(inst, 12), p.cutoff);
    EXPECT_EQ(*params::inst_get(inst, 40), p.fm_op.env.s);
    EXPECT_EQ(*params::inst_get(inst, params::make_id(49, 5)), p.pedals[5].mix);
    EXPECT_EQ(*params::inst_get(inst, 89), p.arp.arp.hz);
    EXPECT_EQ(*params::inst_get(inst, 64), p.nebulo.modulation);
}

TEST(InstrumentParams, WhatTakesNoValue) {
    Instrument inst = Instrument::of(bright());  // two pedals
    EXPECT_EQ(params::inst_get(inst, params::make_id(49, 1)), inst.record<synth::SynthParams>()->pedals[1].mix);
    // With two pedals the indexes are 0 and 1, so index 2 is the first one out of range: it reads
    // as no value and refuses a write.
    EXPECT_EQ(params::inst_get(inst, params::make_id(49, 2)), std::nullopt);
    EXPECT_FALSE(params::inst_set(inst, params::make_id(49, 2), 0.5f));
    // The catalogue's ids run from 0 to 89, so 90 is the first one past its end.
    EXPECT_FALSE(params::inst_set(inst, 90, 0.5f));
    EXPECT_FALSE(params::inst_set(inst, params::au_id(12), 0.5f));
    // The whole record is compared, so a refused write may not have touched some other field
    // either.
    EXPECT_EQ(inst, Instrument::of(bright()));

    // A Ferrovox record without a patch of its own reads as Init but takes no
    // value (making the patch would allocate).
    Instrument bare;
    bare.data.kind = "Ferrovox";
    // 3000 is the Init cutoff, read without the record getting a patch of its own.
    EXPECT_EQ(params::inst_get(bare, 12), 3000.0f);
    EXPECT_FALSE(params::inst_set(bare, 12, 100.0f));
    EXPECT_FALSE(bare.held<synth::SynthParams>());

    Instrument plyra = verbatim("Kestrin", R"({"cutoff":1000})");
    EXPECT_FALSE(params::inst_set(plyra, 0, 0.5f));
    // The settings do contain a cutoff, but ids of the Ferrovox catalogue must not reach into
    // another kind's settings.
    EXPECT_EQ(plyra, verbatim("Kestrin", R"({"cutoff":1000})"));

    // The list follows the patch's pedals.
    EXPECT_EQ(params::inst_list(inst).size(), 86u + 2u * 4u);
}

// ------------------------------------------------------------ MIDI out

TEST(InstrumentMidi, EventsToMessages) {
    using instrument::MidiMsg;
    using events::ev;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        midi::Ev e;
        std::vector<MidiMsg> want;
    };
    // A bend becomes 4096 steps per unit around the centre 8192, sent as the low 7 bits and then
    // the high 7. So 0 gives 8192, bytes 0 and 64, and 8191 gives 127 and 63. A bend of 2 would be
    // 16384, one more than 14 bits hold, and is held at 16383; NaN falls back to the centre.
    // Expression makes a message only when its third argument is 0.
    const std::vector<Case> cases{
        {ev(midi::NOTE_ON, 60, 100, 0), {{0x90, 60, 100}}},
        {ev(midi::NOTE_OFF, 60, 64, 0), {{0x80, 60, 0}}},
        {ev(midi::PITCH_BEND, 0, 0, -2.0f), {{0xE0, 0, 0}}},
        {ev(midi::PITCH_BEND, 0, 0, 0.0f), {{0xE0, 0, 64}}},
        {ev(midi::PITCH_BEND, 0, 0, 2.0f), {{0xE0, 127, 127}}},
        {ev(midi::PITCH_BEND, 0, 0, 8191.0f / 4096.0f - 2.0f), {{0xE0, 127, 63}}},
        {ev(midi::PITCH_BEND, 0, 0, 9.0f), {{0xE0, 127, 127}}},
        {ev(midi::PITCH_BEND, 0, 0, nan), {{0xE0, 0, 64}}},
        {ev(midi::CONTROLLER, 74, 33, 0), {{0xB0, 74, 33}}},
        {ev(midi::ALL_NOTES_OFF, 0, 0, 0), {{0xB0, 123, 0}, {0xB0, 120, 0}, {0xB0, 64, 0}}},
        {ev(midi::CHANNEL_PRESSURE, 90, 0, 0), {{0xD0, 90, 0}}},
        {ev(midi::EXPRESSION, 61, 0, 1.0f), {{0xA0, 61, 127}}},
        {ev(midi::EXPRESSION, 61, 0, 0.5f), {{0xA0, 61, 64}}},  // 63.5 rounds away from zero
        {ev(midi::EXPRESSION, 61, 0, 2.0f), {{0xA0, 61, 127}}},  // a data byte holds no more
        {ev(midi::EXPRESSION, 61, 0, -0.5f), {{0xA0, 61, 0}}},
        {ev(midi::EXPRESSION, 61, 0, nan), {{0xA0, 61, 0}}},
        {ev(midi::EXPRESSION, 61, 1, 0.5f), {}},
        {ev(midi::EXPRESSION, 61, 4, 0.5f), {}},
        {ev(midi::NOTE_ON, 200, 255, 0), {{0x90, 127, 127}}},
        {ev(midi::NO_EVENT, 1, 2, 3), {}},
    };
    for (const auto& c : cases) {
        // Three is the most that one event needs here, for ALL_NOTES_OFF. Only the first n entries
        // are compared, as the rest of the array was not filled.
        std::array<MidiMsg, 3> out{};
        const std::size_t n = instrument::midi_messages(c.e, out);
        EXPECT_EQ(std::vector<MidiMsg>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), c.want)
            << int(c.e.kind) << " " << c.e.value;
    }
}

// A frame past the end of the block is moved to its last frame, so 600 in a block of 512 becomes
// 511. An empty block has no last frame, and 0 - 1 would wrap round in unsigned numbers, so it
// gives 0.
TEST(InstrumentMidi, SendFrames) {
    EXPECT_EQ(instrument::send_frame(5, 512), 5u);
    EXPECT_EQ(instrument::send_frame(511, 512), 511u);
    EXPECT_EQ(instrument::send_frame(600, 512), 511u);
    EXPECT_EQ(instrument::send_frame(3, 0), 0u);
}

}  // namespace
