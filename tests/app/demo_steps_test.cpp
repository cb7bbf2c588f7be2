// The demo scene's switches for the I/O names, floating editors, the
// companions of an added track, filling it, folders and groups, the
// mixer's inserts, side-chains and sends, clip content, value lanes,
// duplication as a Tutora and the track-operations self-test: each set up
// around the demo song and checked for the state it leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "app/demo.hpp"
#include "app/demo_steps.hpp"
#include "au/au.hpp"
#include "au/external.hpp"
#include "instruments/gear/banks.hpp"
#include "instruments/gear/record.hpp"
#include "instruments/hosted/machines.hpp"
#include "autorec/catalogue.hpp"
#include "fx/eq/passive.hpp"
#include "model/takes.hpp"
#include "instruments/brisk_air/presets.hpp"
#include "instruments/briskbeat/presets.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/padmora/params.hpp"
#include "instruments/ringmoss/factory.hpp"
#include "instruments/skyrell/params.hpp"
#include "instruments/tutora/params.hpp"
#include "null_app.hpp"
#include "support/env.hpp"
#include "support/project_setup.hpp"

namespace demo_steps_test {

using Vars = std::vector<std::pair<std::string, std::string>>;

// Holds environment variables set for as long as the object lives. The destructor unsets them and
// does not bring back earlier values, so a variable that was already set before construction is
// gone afterwards.
struct StepEnv {
    Vars vars;
    // Lets a test write the pairs as a braced list; the work is done by the Vars constructor,
    // which keeps a copy so that the destructor knows which keys to unset.
    StepEnv(std::initializer_list<std::pair<std::string, std::string>> v) : StepEnv(Vars(v)) {}
    explicit StepEnv(const Vars& v) : vars(v) {
        for (const auto& [k, val] : vars) testenv::set(k.c_str(), val.c_str(), 1);
    }
    ~StepEnv() {
        for (const auto& [k, val] : vars) testenv::unset(k.c_str());
    }
};

// A fresh application holding the demo song, on which demo::setup_view has run with the given
// switches set. The tests compare it with a second scene built without switches, or with counts
// taken beforehand. The member order matters: a is built from scope.quiet(), so scope must be
// constructed first, and it is destroyed after a.
struct StepScene {
    nullapp::Scope scope{"demo-steps"};
    app::App a{scope.quiet()};
    std::size_t tracks_before = 0;
    StepScene(std::initializer_list<std::pair<std::string, std::string>> v) : StepScene(Vars(v)) {}
    explicit StepScene(const Vars& vars) {
        // The song is loaded before the selection is read from the session, so that the selection
        // belongs to the demo song and not to whatever project the application started with.
        a.session.replace_project(demo::project(48000));
        a.selection_from_session();
        // A known starting point: a scene that ends with Floating got it from a switch and not
        // from the stored settings.
        a.settings.plugin_windows = app::PluginWindows::Integrated;
        // Counted before setup_view runs, so a test can tell how many tracks a switch added.
        tracks_before = a.project.tracks.size();
        // The variables live until the end of the constructor body, that is, through setup_view
        // alone. By the time a test looks at the scene they are unset again, so several scenes in
        // one test do not see each other's switches.
        StepEnv env(vars);
        demo::setup_view(a);
    }
    model::Project& p() { return setup::project(a); }
    // The length of a bar in the units of clip starts and note times, which the tests multiply and
    // divide to state the expected positions.
    std::int64_t bar() const { return demo::steps::bar_of(a.project); }
};

// The other tests reach the tracks by index: 3 for Lead, 4 for the synth, 5 for the drum kit. When
// the demo song is reordered this test fails too, which explains the failures elsewhere.
TEST(DemoSteps, TheDemoSongHasTheOrderTheStepsAssume) {
    // The empty list sets no variable, yet setup_view still runs: this is the scene as it is
    // without switches, the yardstick called plain in the tests below.
    StepScene s({});
    ASSERT_GE(s.p().tracks.size(), 6u);
    EXPECT_EQ(s.p().tracks[3].name, "Lead");
    ASSERT_TRUE(s.p().tracks[4].instrument);
    EXPECT_TRUE(s.p().tracks[4].instrument->is<synth::SynthParams>());
    ASSERT_TRUE(s.p().tracks[5].instrument);
    EXPECT_TRUE(s.p().tracks[5].instrument->is<sampler::KitParams>());
}

TEST(DemoSteps, IoTemplateAndFloatingEditors) {
    {
        // The value is empty on purpose: for this switch, being set is enough.
        StepScene s({{"TDL_IOT", ""}});
        ASSERT_EQ(s.a.settings.io_templates.size(), 1u);
        const auto& t = s.a.settings.io_templates.back();
        EXPECT_EQ(t.name, "Audient iD44 \u00b7 studio");
        EXPECT_EQ(t.device, "Audient iD44");
        ASSERT_EQ(t.inputs.names.size(), 8u);
        EXPECT_EQ(t.inputs.names[4], "Kronos L");
        // Eight input names make four pairs. Name 4, "Kronos L", is in pair 4 / 2 = 2, which is
        // the stereo one and bears the pair name "Kronos" on the next line.
        EXPECT_EQ(t.inputs.pairs, (std::vector{prefs::PairMode::Mono, prefs::PairMode::Mono, prefs::PairMode::Stereo, prefs::PairMode::Both}));
        EXPECT_EQ(t.inputs.pair_names, (std::vector<std::string>{"", "", "Kronos", "JD-Xi"}));
        EXPECT_EQ(t.outputs.names.size(), 6u);
        EXPECT_EQ(t.outputs.pair_names, (std::vector<std::string>{"Monitors", "Phones 1", "Phones 2"}));
        // Round brackets matter here: they ask for three copies of Stereo, one for each pair of
        // the six outputs.
        EXPECT_EQ(t.outputs.pairs, std::vector<prefs::PairMode>(3, prefs::PairMode::Stereo));
    }
    // One combination of switches and the windows it should leave open. With both flags false, no
    // floating window at all may be open.
    struct Case {
        Vars vars;
        app::PluginWindows mode;
        bool synth_window;  // the fifth track's instrument floats, focused
        bool last_window;   // the added track's instrument floats, focused
    };
    // The rows show how the switches work together. TDL_FLOAT floats the synth's editor, with or
    // without TDL_DOCK, but not when TDL_FX is set too, even to an unknown name. TDL_PLUGWIN sets
    // the mode alone and opens a window just when TDL_ADD brings an instrument. Its value must be
    // exactly "floating": an empty value or "Floating" leaves the mode Integrated.
    const std::vector<Case> cases = {
        {{{"TDL_FLOAT", ""}}, app::PluginWindows::Floating, true, false},
        {{{"TDL_FLOAT", ""}, {"TDL_DOCK", ""}}, app::PluginWindows::Floating, true, false},
        {{{"TDL_FLOAT", ""}, {"TDL_FX", "nothing known"}}, app::PluginWindows::Floating, false, false},
        {{{"TDL_PLUGWIN", "floating"}, {"TDL_ADD", "briskbass"}}, app::PluginWindows::Floating, false, true},
        {{{"TDL_PLUGWIN", "floating"}}, app::PluginWindows::Floating, false, false},
        {{{"TDL_PLUGWIN", ""}, {"TDL_ADD", "briskbass"}}, app::PluginWindows::Integrated, false, false},
        {{{"TDL_PLUGWIN", "Floating"}}, app::PluginWindows::Integrated, false, false},
    };
    for (const Case& c : cases) {
        // Reads vars.front(), so a case needs at least one variable; a second one is named in the
        // trace when there is one.
        SCOPED_TRACE(c.vars.front().first + "=" + c.vars.front().second + (c.vars.size() > 1 ? " +" + c.vars[1].first : ""));
        StepScene s(c.vars);
        EXPECT_EQ(s.a.settings.plugin_windows, c.mode);
        // The last track is the added one just in the cases with TDL_ADD; in the others it is a
        // track of the demo song, and last is not looked at.
        const auto synth = prefs::FloatWin::inst(s.p().tracks[4].id), last = prefs::FloatWin::inst(s.p().tracks.back().id);
        // Counting, where a search would do, also catches a window that was opened twice.
        EXPECT_EQ(std::count(s.a.float_wins.begin(), s.a.float_wins.end(), synth), c.synth_window ? 1 : 0);
        if (c.synth_window) {
            EXPECT_EQ(s.a.float_focus, synth);
        }
        if (c.last_window) {
            EXPECT_EQ(s.a.float_focus, last);
        }
        if (!c.synth_window && !c.last_window) {
            EXPECT_TRUE(s.a.float_wins.empty());
        }
    }
}

// TDL_SHOWINST and TDL_KIT open an instrument's editor as the studio does:
// in the dock, or in a focused floating window when plug-in windows float.
TEST(DemoSteps, TheInstrumentEditorOpensAsPluginWindowsAre) {
    // Supplies the kit track's name and id. Ids are compared between two scenes throughout these
    // tests, which works because demo::project gives its tracks the same ids each time it is
    // called.
    StepScene plain({});
    const auto& kit_track = plain.p().tracks.at(5);
    ASSERT_TRUE(kit_track.instrument);
    const std::string kit_name = kit_track.instrument->name();
    {
        StepScene s({{"TDL_SHOWINST", kit_name}});
        EXPECT_EQ(s.a.selected_track, kit_track.id);
        EXPECT_EQ(s.a.focus, model::Node(model::NodeTrack{kit_track.id}));
        EXPECT_TRUE(s.a.dock_open);
        // The dock's page 2 shows the instrument; the effect test below expects page 1 for an
        // insert, and the focus test expects page 3 for the notes.
        EXPECT_EQ(s.a.editor_page, 2);
        EXPECT_TRUE(s.a.float_wins.empty());
    }
    {
        StepScene s({{"TDL_PLUGWIN", "floating"}, {"TDL_SHOWINST", kit_name}});
        const auto win = prefs::FloatWin::inst(kit_track.id);
        // The whole list is compared, so a second window would fail the test as well as a missing
        // one.
        EXPECT_EQ(s.a.float_wins, std::vector{win});
        EXPECT_EQ(s.a.float_focus, win);
        EXPECT_EQ(s.a.selected_track, kit_track.id);
    }
}

// A value that is not UTF-8 counts as unset; an empty one counts as set.
TEST(DemoSteps, ValuesThatAreNotTextCountAsUnset) {
    StepScene plain({});
    {
        // Three ways of not being UTF-8: the byte ff never occurs in it, c3 starts a two-byte
        // sequence that is not completed here, and fe followed by ff is wrong in both bytes.
        StepScene s({{"TDL_NOBROWSER", "\xff"}, {"TDL_PREFS", "\xc3"}, {"TDL_INSPECTOR", "\xfe\xff"}});
        // Compared with the scene without switches and not with fixed values, so the test still
        // holds when the defaults change.
        EXPECT_EQ(s.a.show_browser, plain.a.show_browser);
        EXPECT_EQ(s.a.prefs_open, plain.a.prefs_open);
        EXPECT_EQ(s.a.show_inspector, plain.a.show_inspector);
    }
    {
        StepScene s({{"TDL_NOBROWSER", ""}, {"TDL_PREFS", ""}, {"TDL_INSPECTOR", ""}});
        EXPECT_FALSE(s.a.show_browser);
        EXPECT_TRUE(s.a.prefs_open);
        // An empty value opens the preferences on page 0.
        EXPECT_EQ(s.a.prefs_page, 0);
        EXPECT_TRUE(s.a.show_inspector);
    }
}

// TDL_FX opens an effect's editor where the effect sits, in the dock or in
// a floating window; an effect already on a bus is shown there, none is added.
TEST(DemoSteps, TheEffectEditorOpensOnItsChannel) {
    StepScene plain({});
    // Lead's own number of inserts, taken from the untouched song, tells an effect that was added
    // from one that was found.
    const std::size_t lead_inserts = plain.p().tracks.at(3).ch.inserts.size();
    {
        StepScene s({{"TDL_FX", "SPACE"}});
        // The second bus is taken by index and its name asserted at once, so a change in the bus
        // order stops the test here and does not surface as a puzzling mismatch of ids below.
        const auto& bus = s.p().buses.at(1);
        ASSERT_EQ(bus.name, "FX Return");
        ASSERT_FALSE(bus.ch.inserts.empty());
        // Lead is where an effect goes when no channel shows it yet, as the compressor case below
        // proves, so this is the list that would have grown.
        EXPECT_EQ(s.p().tracks.at(3).ch.inserts.size(), lead_inserts) << "nothing added";
        EXPECT_EQ(s.a.focus, model::Node(model::NodeBus{bus.id}));
        EXPECT_EQ(s.a.shown_insert, bus.ch.inserts.front().id);
        EXPECT_TRUE(s.a.dock_open);
        EXPECT_EQ(s.a.editor_page, 1);
    }
    {
        StepScene s({{"TDL_FLOAT", ""}, {"TDL_FX", "compressor"}});
        const auto& lead = s.p().tracks.at(3);
        // The compressor is appended to Lead's chain, so the new insert is the last one and the
        // window is built from its id.
        ASSERT_EQ(lead.ch.inserts.size(), lead_inserts + 1);
        const auto win = prefs::FloatWin::insert(model::NodeTrack{lead.id}, lead.ch.inserts.back().id);
        EXPECT_EQ(s.a.float_wins, std::vector{win});
        EXPECT_EQ(s.a.float_focus, win);
        EXPECT_EQ(s.a.selected_track, lead.id);
        EXPECT_EQ(s.a.focus, model::Node(model::NodeTrack{lead.id}));
    }
}

// The newest clip of the last track, which is where TDL_ADD puts its notes, or null when that
// track has no clips. The project needs at least one track. The pointer goes into the project, so
// it is good only while the scene lives and the clip list is unchanged.
const model::Clip* last_clip(const model::Project& p) {
    const auto& t = p.tracks.back();
    return t.clips.empty() ? nullptr : &t.clips.back();
}

// Each block builds its own scene for one TDL_ADD value, at times with a companion switch that
// names a sound or gives notes. Between them they cover the default sound, a named one, an unknown
// name, notes with bad items, and values that add nothing.
TEST(DemoSteps, AddedTracksTakeTheirSoundsAndNotes) {
    {
        // an empty drum kit of 128 pads
        StepScene s({{"TDL_ADD", "padmora"}});
        // Asserted first, because without a new track back() would be a track of the demo song and
        // the checks below would judge the wrong one.
        ASSERT_EQ(s.p().tracks.size(), s.tracks_before + 1);
        const auto& t = s.p().tracks.back();
        ASSERT_TRUE(t.instrument);
        const auto* kit = t.instrument->held<sampler::KitParams>();
        ASSERT_TRUE(kit);
        // The kit is compared whole with the defaults, and the next three lines then pin single
        // values, so that a change to the defaults themselves is noticed too.
        EXPECT_EQ(*kit, sampler::KitParams::defaults());
        EXPECT_EQ(kit->pads.size(), 128u);
        EXPECT_EQ(kit->base_note, 36);
        EXPECT_EQ(kit->view, 16);
        EXPECT_EQ(s.a.selected_track, t.id);
        EXPECT_TRUE(t.clips.empty()) << "no notes of its own";
    }
    {
        // an external instrument sends to the hardware it is named after
        StepScene s({{"TDL_ADD", "external"}});
        ASSERT_EQ(s.p().tracks.size(), s.tracks_before + 1);
        const auto& t = s.p().tracks.back();
        ASSERT_TRUE(t.instrument);
        const external::ExtParams e = external::params_of(*t.instrument);
        EXPECT_EQ(e.midi_out, "Nord Lead 2X");
        EXPECT_EQ(e.preset, "Nord Lead 2X");
        // A copy with the two names put back to their defaults: comparing it whole shows that
        // nothing but midi_out and preset was touched, without listing the other settings.
        external::ExtParams rest = e;
        rest.midi_out = external::ExtParams::defaults().midi_out;
        rest.preset = external::ExtParams::defaults().preset;
        EXPECT_EQ(rest, external::ExtParams::defaults()) << "the other settings are the defaults";
    }
    {
        // The plus sign is part of the test: "+64" must parse as pitch 64.
        StepScene s({{"TDL_ADD", "briskair"}, {"TDL_BQXNOTE", "+64"}});
        ASSERT_EQ(s.p().tracks.size(), s.tracks_before + 1);
        const auto* air = s.p().tracks.back().instrument->held<briskair::BriskAirParams>();
        ASSERT_TRUE(air);
        EXPECT_EQ(*air, briskair::first()) << "no sound named: the first factory sound";
        const model::Clip* c = last_clip(s.p());
        ASSERT_TRUE(c && c->is_midi());
        EXPECT_EQ(c->name, "Note");
        EXPECT_EQ(c->start, 6 * s.bar());
        EXPECT_EQ(c->len, 8 * s.bar());
        // Note times count from the clip's start: the clip begins at bar 6, but its note begins at
        // 0 and lasts for all eight bars.
        EXPECT_EQ(*c->notes, (std::vector<midi::Note>{{64, 110, 0, 8 * s.bar()}}));
        EXPECT_EQ(s.a.selected_track, s.p().tracks.back().id);
    }
    {
        // a pitch that does not parse is skipped; each later note starts a sixteenth of a bar later
        StepScene s({{"TDL_ADD", "skyrell"}, {"TDL_SKXCHORD", "60, x ,64"}});
        const model::Clip* c = last_clip(s.p());
        ASSERT_TRUE(c && c->is_midi());
        EXPECT_EQ(c->name, "Chord");
        EXPECT_EQ(c->start, 4 * s.bar());
        // Three and a half bars for both notes, whatever their start.
        const std::int64_t len = 4 * s.bar() - s.bar() / 2;
        // The item "x" takes no place in the count: 64 is the third item but the second note, so
        // it starts one step of bar / 16 in, not two. The second value rises with the note as
        // well, from 90 to 97.
        EXPECT_EQ(*c->notes, (std::vector<midi::Note>{{60, 90, 0, len}, {64, 97, s.bar() / 16, len}}));
    }
    {
        const auto presets = ringmoss::presets();
        // The sound used is number 3 and not the first, since falling back to the first factory
        // sound is what happens when a name is unknown.
        ASSERT_GT(presets.size(), 3u);
        // 300 is beyond the MIDI pitch range of 0 to 127 and must be dropped, not cut down to a
        // byte, which would give 300 - 256 = 44.
        StepScene s({{"TDL_ADD", "ringmoss"}, {"TDL_RGM", presets[3].name}, {"TDL_RGMCHORD", "48,55,300"}});
        const auto* r = s.p().tracks.back().instrument->held<ringmoss::RingmossParams>();
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, presets[3].params) << "the factory sound named";
        const model::Clip* c = last_clip(s.p());
        ASSERT_TRUE(c);
        const std::int64_t len = 4 * s.bar() - s.bar() / 8;
        // Unlike the skyrell chord above, both notes start together at 0 and have the same second
        // value.
        EXPECT_EQ(*c->notes, (std::vector<midi::Note>{{48, 110, 0, len}, {55, 110, 0, len}}));
    }
    {
        // An unknown sound name still adds the track, with the first factory sound; as no notes
        // were asked for, it has no clips.
        StepScene s({{"TDL_ADD", "skyrell"}, {"TDL_SKX", "No Such Sound"}});
        const auto* k = s.p().tracks.back().instrument->held<skyrell::SkyrellParams>();
        ASSERT_TRUE(k);
        EXPECT_EQ(*k, skyrell::first());
        EXPECT_TRUE(s.p().tracks.back().clips.empty());
    }
    {
        const auto& kits = briskbeat_presets::presets();
        ASSERT_GT(kits.size(), 40u);
        // A kit can be asked for by its listed name or by the preset text in its parameters.
        // Either must lead to the same kit, and writing them in capitals shows that case does not
        // matter.
        for (const std::string& name : {kits[40].name, kits[40].params.preset}) {
            std::string shouted = name;
            // The cast to unsigned char is needed: std::toupper is undefined for negative values,
            // which a plain char can hold for non-ASCII bytes.
            for (auto& ch : shouted) ch = char(std::toupper(static_cast<unsigned char>(ch)));
            StepScene s({{"TDL_ADD", "briskbeat"}, {"TDL_BRISK", shouted}});
            const auto* b = s.p().tracks.back().instrument->held<briskbeat::BriskParams>();
            ASSERT_TRUE(b);
            EXPECT_EQ(b->preset, kits[40].params.preset) << shouted;
        }
        StepScene s({{"TDL_ADD", "briskbeat"}, {"TDL_BRISK", "no such kit"}});
        const auto* b = s.p().tracks.back().instrument->held<briskbeat::BriskParams>();
        ASSERT_TRUE(b);
        // An unknown kit name does not leave the track empty: this fixed kit is the fallback.
        EXPECT_EQ(b->preset, "909/Punchy Floor");
    }
    {
        StepScene s({{"TDL_ADD", "tutora"}, {"TDL_TUTORA", "/songs/Piano.sfz"}});
        const auto* t = s.p().tracks.back().instrument->held<tutora::TutoraParams>();
        ASSERT_TRUE(t);
        // The path is kept as it was given, although the test makes no such file.
        EXPECT_EQ(t->path, "/songs/Piano.sfz");
        // The name is a fixed word and is not taken from "Piano" in the path.
        EXPECT_EQ(t->name, "Test");
    }
    // The emulated machines by their keys (an emulator kind's name in files: its first machine), with the ROM and bank files their folders hold.
    const std::pair<const char*, const char*> machines[] = {{"kestrin", "Kestrin"},   {"kestirin", "KesTIrin"},
                                                            {"quillon", "Quillon"},   {"tarnfell", "Tarn Fell 2x"},
                                                            {"kd7521", "KD-7521"},    {"pelloria", "Pelloria"},
                                                            {"starwell", "Starwell II"}, {"Kestrin", "Kestrin"},
                                                            {"Gear", "Quillon"}};
    // One scene for each key. What is expected comes from the machine table and the lookup
    // functions, so the test does not depend on which ROM or bank files this computer has.
    for (const auto& [key, model] : machines) {
        SCOPED_TRACE(key);
        const instrument::Machine* m = nullptr;
        // The comparison goes through string_view to compare the text and not the addresses of two
        // C strings. m points into the table itself, so it stays good after the loop.
        for (const auto& x : instrument::machines)
            if (std::string_view(x.model) == model) m = &x;
        ASSERT_TRUE(m);
        StepScene s({{"TDL_ADD", key}});
        ASSERT_EQ(s.p().tracks.size(), s.tracks_before + 1);
        const auto& t = s.p().tracks.back();
        ASSERT_TRUE(t.instrument);
        EXPECT_EQ(t.instrument->kind(), m->kind->name);
        // (a Virus track is named by its ROM's model, so only the library emulators' names are known here)
        if (m->file_name) {
            EXPECT_EQ(t.instrument->name(), model);
        }
        EXPECT_EQ(s.a.selected_track, t.id);
        const json::Value* rom = t.instrument->data.settings.find("rom");
        ASSERT_TRUE(rom);
        // Calls the lookup itself, so the expected text is whatever that finds here and not a
        // fixed path.
        EXPECT_EQ(rom->text, instrument::machine_rom(*m));
        const json::Value* files = t.instrument->data.settings.find("files");
        // Machines of gear_kind alone carry a list of bank files. For the others the key must be
        // missing altogether, not present with an empty list.
        if (m->kind == &instrument::gear_kind) {
            ASSERT_TRUE(files);
            std::vector<std::string> got;
            for (const auto& f : files->items) got.push_back(f.text);
            // The order counts too: the stored list must match find_banks item by item.
            EXPECT_EQ(got, gear::find_banks(*gear::gear_named(m->file_name)));
        } else {
            EXPECT_FALSE(files);
        }
    }
    {
        // "au:" and no text: the first installed plug-in instrument, when there is one
        const auto found = au::installed(true);
        StepScene s({{"TDL_ADD", "au:"}});
        // With no plug-in instrument installed the switch adds nothing, so the test passes on such
        // a computer as well.
        ASSERT_EQ(s.p().tracks.size(), s.tracks_before + (found.empty() ? 0 : 1));
        if (!found.empty()) {
            EXPECT_EQ(s.p().tracks.back().instrument->kind(), "AudioUnit");
            EXPECT_EQ(au::from_value(s.p().tracks.back().instrument->data.settings)->uri, found.front().uri);
        }
    }
    // Values that match nothing. The keys are case-sensitive, unlike the sound names above
    // ("BRISKAIR", "KESTRIN"), "au" without its colon is not the plug-in prefix, and an empty
    // value picks no default.
    for (const char* nothing : {"", "BRISKAIR", "au:no plug-in has this name", "KESTRIN", "au", "starwell2"}) {
        SCOPED_TRACE(nothing);
        // The note switch is set as well, to show that it makes no track of its own.
        StepScene s({{"TDL_ADD", nothing}, {"TDL_BQXNOTE", "64"}});
        EXPECT_EQ(s.p().tracks.size(), s.tracks_before);
    }
}

// TDL_FILL is checked through the last track's kit. The sources go to pads in the order of the
// table below, which is not ascending throughout: the first source lands on pad 36, the fourth on
// pad 40 and an eleventh on pad 39.
TEST(DemoSteps, FillPutsTheSourcesOnTheLastTracksPads) {
    StepScene s({{"TDL_FILL", ""}});
    const auto* kit = s.p().tracks.back().instrument->held<sampler::KitParams>();
    ASSERT_TRUE(kit);
    const std::uint8_t notes[] = {36, 37, 38, 40, 41, 42, 44, 45, 48, 49, 39};
    const auto& src = s.p().sources;
    ASSERT_GE(src.size(), 2u);
    // Stops at the shorter of the two lists: with three sources only pads 36, 37 and 38 are looked
    // at, and sources beyond the eleventh are not checked.
    for (std::size_t k = 0; k < std::min(src.size(), std::size(notes)); ++k) {
        EXPECT_EQ(kit->pads[notes[k]].source, src[k].id) << int(notes[k]);
        EXPECT_EQ(kit->pads[notes[k]].name, src[k].name);
    }
    // Pads 38 and 42 get the same choke value. This is checked however many sources there are,
    // even when the song has too few to reach pad 42, the sixth in the table.
    EXPECT_EQ(kit->pads[38].choke, 1);
    EXPECT_EQ(kit->pads[42].choke, 1);
    EXPECT_FLOAT_EQ(kit->pads[41].decay, 0.4f);
}

TEST(DemoSteps, FoldersGroupsAndTheFolderDialog) {
    StepScene plain({});
    std::vector<std::uint64_t> ids;
    // Ids are collected from the untouched song because the new folder tracks shift the rows; from
    // here on the tracks are looked up by id and not by index.
    for (const auto& t : plain.p().tracks) ids.push_back(t.id);
    StepScene s({{"TDL_FOLDERS", ""}, {"TDL_GROUPWIN", ""}, {"TDL_FOLDERDLG", ""}});
    auto& p = s.p();
    ASSERT_EQ(p.groups.size(), plain.p().groups.size() + 1);
    const model::Group& g = p.groups.back();
    EXPECT_EQ(g.name, "Pads");
    EXPECT_EQ(g.color, (model::Colour{0x8C, 0x60, 0xE0}));
    EXPECT_FALSE(g.arm);
    EXPECT_TRUE(g.edit && g.volume && g.mute_solo && g.solo && g.pan && g.automation);
    // Tracks 2 and 4 are bound together twice: they share this group and, further down, the folder
    // of the same name "Pads".
    EXPECT_EQ(p.track(ids[2])->group, g.id);
    EXPECT_EQ(p.track(ids[4])->group, g.id);
    const auto* rhythm = p.track(*p.track(ids[0])->parent);
    ASSERT_TRUE(rhythm && rhythm->folder);
    EXPECT_EQ(rhythm->name, "Rhythm section");
    EXPECT_TRUE(rhythm->folder->bus) << "with its own summing bus";
    EXPECT_EQ(p.track(ids[1])->parent, rhythm->id);
    const auto* pads = p.track(*p.track(ids[2])->parent);
    ASSERT_TRUE(pads && pads->folder);
    EXPECT_EQ(pads->name, "Pads");
    EXPECT_FALSE(pads->folder->bus);
    EXPECT_EQ(p.track(ids[4])->parent, pads->id);
    // Track 3 sits between the two tracks of the "Pads" folder but stays outside it. It is the one
    // the folder dialog then offers to put into "Leads".
    EXPECT_FALSE(p.track(ids[3])->parent);
    EXPECT_EQ(s.a.session.group_window, g.id);
    ASSERT_TRUE(s.a.folder_dialog);
    EXPECT_EQ(s.a.folder_dialog->tracks, std::vector<std::uint64_t>{ids[3]});
    EXPECT_EQ(s.a.folder_dialog->name, "Leads");
    EXPECT_TRUE(s.a.folder_dialog->sum);

    // The same two switches without TDL_FOLDERS, which must have no effect at all.
    StepScene alone({{"TDL_GROUPWIN", ""}, {"TDL_FOLDERDLG", ""}});
    EXPECT_FALSE(alone.a.session.group_window) << "read only inside TDL_FOLDERS";
    EXPECT_FALSE(alone.a.folder_dialog);
}

TEST(DemoSteps, MixerInsertsSideChainsAndSends) {
    StepScene plain({});
    // The new effects are appended after Lead's own, so this count is also the index of the first
    // new one.
    const std::size_t inserts = plain.p().tracks[3].ch.inserts.size();
    {
        StepScene s({{"TDL_MANYFX", ""}});
        const auto& list = s.p().tracks[3].ch.inserts;
        ASSERT_EQ(list.size(), inserts + 7);
        std::vector<std::string> names;
        for (std::size_t i = inserts; i < list.size(); ++i) {
            names.emplace_back(list[i].fx.name());
            EXPECT_TRUE(list[i].on);
            // Looks the effect up again by its own name and compares all of it, which shows that
            // the parameters are untouched without naming any.
            EXPECT_EQ(list[i].fx, *insert::Fx::by_name(std::string(list[i].fx.name()))) << "the kind's defaults";
        }
        // Lowered so that the list below checks which effects there are and their order, but not
        // how their names are capitalised.
        for (auto& n : names)
            for (auto& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(names, (std::vector<std::string>{"passive eq", "plushen", "tape", "echo", "space", "limiter", "gain"}));
    }
    {
        StepScene s({{"TDL_SC", ""}});
        const comp::Comp& c = s.p().tracks[1].ch.comp;
        EXPECT_TRUE(c.on);
        // The side-chain source is held as a track id, not as an index: track 1's compressor
        // listens to track 0, and so does the synth's side-chain below.
        EXPECT_EQ(c.sidechain, s.p().tracks[0].id);
        EXPECT_EQ(c.threshold_db, -30.0f);
        EXPECT_EQ(c.ratio, 8.0f);
        EXPECT_EQ(c.sc_hpf_hz, 40.0f);
        EXPECT_EQ(c.sc_lpf_hz, 180.0f);
        EXPECT_EQ(c.mode, comp::Mode::Vca);
        const auto* synth = s.p().tracks[4].instrument->record<synth::SynthParams>();
        ASSERT_TRUE(synth);
        EXPECT_EQ(synth->sc.source, s.p().tracks[0].id);
        EXPECT_EQ(synth->sc.release, 220.0f);
        EXPECT_EQ(synth->sc.cutoff, -2.0f);
        EXPECT_EQ(synth->sc.duck, 0.7f);
    }
    {
        StepScene s({{"TDL_HWSEND", ""}});
        // The first two tracks get one more send each, appended after their own; track 2 serves as
        // the control and must be unchanged.
        for (std::size_t i : {0u, 1u}) {
            const auto& sends = s.p().tracks[i].ch.sends;
            ASSERT_EQ(sends.size(), plain.p().tracks[i].ch.sends.size() + 1);
            EXPECT_EQ(sends.back(), (model::SendSlot{0, -3.0f, true, true, model::HwOut{2, true}}));
        }
        EXPECT_EQ(s.p().tracks[2].ch.sends, plain.p().tracks[2].ch.sends);
    }
    {
        StepScene s({{"TDL_PADSEND", ""}});
        ASSERT_EQ(s.p().buses.size(), plain.p().buses.size() + 1);
        const auto& bus = s.p().buses.back();
        EXPECT_EQ(bus.name, "Snare verb");
        const auto* kit = s.p().tracks[5].instrument->held<sampler::KitParams>();
        ASSERT_TRUE(kit);
        // Counts the pads with a name, so that the loop cannot pass just because no pad was ever
        // tested for the new send.
        std::size_t named = 0;
        for (const auto& pad : kit->pads) {
            if (pad.name.empty()) {
                // A pad without a name may have sends of its own, but none to the new bus.
                EXPECT_TRUE(std::none_of(pad.sends.begin(), pad.sends.end(), [&](const auto& x) { return x.bus == bus.id; }));
                continue;
            }
            ++named;
            ASSERT_FALSE(pad.sends.empty());
            EXPECT_EQ(pad.sends.back(), (sampler::PadSend{bus.id, -8.0f, true}));
        }
        EXPECT_GT(named, 0u);
        EXPECT_EQ(s.a.selected_pad, 38);
    }
}

TEST(DemoSteps, ThePassiveEqsMassiveModelAndTheComparedChannel) {
    {
        StepScene s({{"TDL_FX", "Passive EQ"}, {"TDL_PASSIVE", "massive"}});
        const auto* pe = s.p().tracks[3].ch.inserts.back().fx.get<fx_master::PassiveEqParams>();
        ASSERT_TRUE(pe);
        EXPECT_EQ(pe->model, fx_master::PassiveModel::Massive);
        EXPECT_EQ(pe->hpf_hz, 25.0f);
        // One gain for each of the four bands, in band order.
        const float gains[4] = {3.0f, -2.0f, 1.5f, 4.0f};
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(pe->bands[k].gain_db, gains[k]) << k;
    }
    // The value must be exactly "massive": with a capital letter or empty, the effect stays on the
    // Program model.
    for (const char* other : {"Massive", ""}) {
        StepScene s({{"TDL_FX", "Passive EQ"}, {"TDL_PASSIVE", other}});
        const auto* pe = s.p().tracks[3].ch.inserts.back().fx.get<fx_master::PassiveEqParams>();
        ASSERT_TRUE(pe);
        EXPECT_EQ(pe->model, fx_master::PassiveModel::Program) << other;
        EXPECT_EQ(pe->cut_hz, 2u);
    }
    {
        StepScene s({{"TDL_MANYFX", ""}, {"TDL_COMPARE", "blind"}});
        const auto& lead = s.p().tracks[3];
        EXPECT_EQ(s.a.focus, model::Node(model::NodeTrack{lead.id}));
        // Index 5 counts Lead's whole list, its own inserts first. With one insert of its own, the
        // one shown would be 5 - 1 = 4, the fifth of the seven that TDL_MANYFX adds.
        ASSERT_GE(lead.ch.inserts.size(), 6u);
        EXPECT_EQ(s.a.shown_insert, lead.ch.inserts[5].id);
    }
    {
        StepScene plain({});
        StepScene s({{"TDL_COMPARE", "blind"}});
        EXPECT_EQ(s.a.focus, plain.a.focus) << "read only inside TDL_MANYFX";
        EXPECT_EQ(s.a.shown_insert, plain.a.shown_insert);
    }
}

TEST(DemoSteps, ClipContentAndValueLanes) {
    {
        StepScene s({{"TDL_CCDEMO", ""}});
        const model::Clip& c = s.p().tracks[4].clips.front();
        EXPECT_EQ(s.a.roll_lane_ask, 1) << "the piano roll shows the modulation wheel's lane";
        // Sixteen steps need seventeen points, since both ends of the clip get one.
        ASSERT_EQ(c.cc.size(), 17u);
        for (int i = 0; i <= 16; ++i) {
            // Times count within the clip's content, so they begin at its offset. Multiplying
            // before dividing keeps the rounding from adding up, and the last point falls exactly
            // on offset + len.
            EXPECT_EQ(c.cc[i].t, c.offset + i * c.len / 16);
            EXPECT_EQ(c.cc[i].ctl, 1);
            // Half a sine wave: 0 at both ends and 1 at point 8, the middle of the clip. A
            // tolerance is needed because the sine of pi in floating point is not exactly 0.
            EXPECT_NEAR(c.cc[i].v, std::sin(i * std::numbers::pi / 16), 1e-6);
        }
    }
    {
        StepScene s({{"TDL_ENVDEMO", ""}});
        EXPECT_TRUE(s.a.gain_lines);
        // Records that a track called "Pad" with a clip was found; without it the loop would pass
        // in silence if the song had none.
        bool pad = false;
        for (const auto& t : s.p().tracks)
            if (t.name == "Pad" && !t.clips.empty()) {
                pad = true;
                // sec is the number of frames in a second. At a rate of 48000 the points lie
                // 96000, 192000 and 288000 frames after the clip's offset.
                const std::int64_t o = t.clips.front().offset, sec = s.p().sample_rate;
                EXPECT_EQ(t.clips.front().env, (std::vector<model::EnvPt>{{o + 2 * sec, 0.0f}, {o + 4 * sec, -12.0f}, {o + 6 * sec, 3.0f}}));
            }
        EXPECT_TRUE(pad) << "the demo song has a pad";
    }
    {
        StepScene plain({});
        // The labels are taken from the same last track the switch will work on, so they are sure
        // to be targets that this track offers.
        const auto choices = automation::choices(plain.p(), plain.p().tracks.back());
        ASSERT_GE(choices.size(), 2u);
        const std::string first = choices[0].label(), second = choices[1].label();
        // Three items, the middle one matching nothing, and two of them after a comma and a space
        // or a space alone: the blanks around an item are not part of the label.
        StepScene s({{"TDL_VAUTO", first + ",Not a target, " + second}});
        const auto& t = s.p().tracks.back();
        ASSERT_EQ(t.auto_.size(), plain.p().tracks.back().auto_.size() + 2);
        // The two new lanes are the last two, in the order of the items.
        const auto& a = t.auto_[t.auto_.size() - 2];
        const auto& b = t.auto_.back();
        EXPECT_EQ(a.target, choices[0].target);
        EXPECT_EQ(b.target, choices[1].target);
        ASSERT_EQ(a.points.size(), 4u);
        EXPECT_FLOAT_EQ(a.points[0].v, 0.2f);
        // The position in the list sets the first value: 0.2 for item 0 and 0.4 for item 2.
        // Skipped items count here, unlike the skipped pitches of TDL_SKXCHORD.
        EXPECT_FLOAT_EQ(b.points[0].v, 0.4f) << "the third item counts though the second matched nothing";
        EXPECT_EQ(a.points[1].t, 2 * s.bar());
        EXPECT_FLOAT_EQ(a.points[1].curve, 0.5f);
        EXPECT_EQ(a.points[3].t, 6 * s.bar());
        EXPECT_NE(a.id, b.id);
        EXPECT_TRUE(t.auto_open);
        EXPECT_FALSE(s.a.scroll_y_ask);
        // A sign and a fraction are accepted; a value that is not a number, as in the next scene,
        // leaves the scroll request unset.
        StepScene scrolled({{"TDL_VAUTO", first}, {"TDL_SCROLLY", "+140.5"}});
        EXPECT_EQ(scrolled.a.scroll_y_ask, 140.5f);
        StepScene bad({{"TDL_VAUTO", first}, {"TDL_SCROLLY", "far"}});
        EXPECT_FALSE(bad.a.scroll_y_ask);
    }
    {
        StepScene s({{"TDL_SCROLLY", "140"}});
        EXPECT_FALSE(s.a.scroll_y_ask) << "read only inside TDL_VAUTO";
    }
}

// Two header clicks, the second with Shift, select the tracks between them.
TEST(DemoSteps, SelectedTracksAsTwoHeaderClicks) {
    StepScene plain({});
    std::vector<std::uint64_t> ids;
    for (const auto& t : plain.p().tracks) ids.push_back(t.id);
    // The value of TDL_SELTRACKS, the rows that end up selected, and the row of the second click,
    // which becomes the selected track. In cases with no rows the last field is not used.
    struct Case {
        const char* value;
        std::vector<std::size_t> rows;  // empty: the selection is left as the scene makes it
        std::size_t selected;
    };
    // Exactly two numbers are needed: one or three change nothing. "4, 0" runs backwards, so the
    // selection is still listed in track order while the selected track is 0. In "2,x,2" the x is
    // dropped and the two that remain name the same track, which is selected once.
    const std::vector<Case> cases = {
        {"1,3", {1, 2, 3}, 3},
        {"4, 0", {0, 1, 2, 3, 4}, 0},
        {"2,x,2", {2}, 2},
        {"1", {}, 0},
        {"0,1,2", {}, 0},
        {"", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        StepScene s({{"TDL_SELTRACKS", c.value}});
        if (c.rows.empty()) {
            EXPECT_EQ(s.a.selected_tracks, plain.a.selected_tracks);
            EXPECT_EQ(s.a.selected_track, plain.a.selected_track);
            continue;
        }
        std::vector<std::uint64_t> want;
        for (const std::size_t r : c.rows) want.push_back(ids[r]);
        // The order of the list is checked as well: top to bottom, whichever end was clicked
        // first.
        EXPECT_EQ(s.a.selected_tracks, want);
        EXPECT_EQ(s.a.selected_track, ids[c.selected]);
    }
}

// A range over tracks by index and over bars; a folder in it brings its
// nested tracks along, and the clip of track 1 is picked only when it has one.
TEST(DemoSteps, RangeOverTracksAndBarsAndTheFirstClip) {
    StepScene plain({});
    const std::int64_t bar = plain.bar();
    std::vector<std::uint64_t> ids;
    for (const auto& t : plain.p().tracks) ids.push_back(t.id);
    // The value holds four numbers: first track, last track, first bar and last bar. from and to
    // are the same bars in the units of the time range.
    struct Case {
        const char* value;
        std::vector<std::size_t> rows;  // empty: no range is set
        std::int64_t from, to;
    };
    // Blanks and a plus sign are accepted. In "-2,1.9,0.5,2.25" the track numbers become 0 and 1,
    // by clamping and by cutting off the fraction, while the bars keep theirs. The 99 in
    // "4,99,0,1" is held to the last track, 5. In "0,x,1,2,3" the x is dropped, which leaves
    // tracks 0 to 1 and bars 2 to 3. Three numbers are too few and set nothing.
    const std::vector<Case> cases = {
        {"0,1,1,3", {0, 1}, bar, 3 * bar},
        {" 1 , 2 ,+2, 4 ", {1, 2}, 2 * bar, 4 * bar},
        {"-2,1.9,0.5,2.25", {0, 1}, std::int64_t(0.5 * double(bar)), std::int64_t(2.25 * double(bar))},
        {"4,99,0,1", {4, 5}, 0, bar},
        {"0,x,1,2,3", {0, 1}, 2 * bar, 3 * bar},
        {"0,1,2", {}, 0, 0},
        {"", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        StepScene s({{"TDL_RANGE", c.value}});
        // Without a range, the track selection must be left alone too, not just the time range.
        if (c.rows.empty()) {
            EXPECT_EQ(s.a.time_range, plain.a.time_range);
            EXPECT_EQ(s.a.selected_tracks, plain.a.selected_tracks);
            continue;
        }
        std::vector<std::uint64_t> want;
        for (const std::size_t r : c.rows) want.push_back(ids[r]);
        EXPECT_EQ(s.a.selected_tracks, want);
        ASSERT_TRUE(s.a.time_range);
        EXPECT_EQ(*s.a.time_range, std::pair(c.from, c.to));
    }
    {
        // "Band" holds tracks 2 to 4 right after its folder track, the second row
        StepScene s({{"TDL_FOLDER", ""}, {"TDL_RANGE", "0,1,0,1"}});
        const auto& tracks = s.p().tracks;
        ASSERT_GE(tracks.size(), 5u);
        ASSERT_TRUE(tracks[1].is_folder());
        std::vector<std::uint64_t> want;
        // The range names rows 0 and 1 only, the second being the folder; rows 2, 3 and 4 are
        // expected because they are nested in it.
        for (std::size_t i = 0; i < 5; ++i) want.push_back(tracks[i].id);
        for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(tracks[i].parent, tracks[1].id);
        EXPECT_EQ(s.a.selected_tracks, want) << "the folder's three tracks come along";
    }
    {
        // a first track without clips (the folder TDL_FOLDERS puts first): the
        // clip selection is left as the scene made it, the track is selected
        StepScene s({{"TDL_FOLDERS", ""}, {"TDL_SELCLIP", ""}});
        const auto& first = s.p().tracks.at(0);
        ASSERT_TRUE(first.is_folder());
        EXPECT_TRUE(first.clips.empty());
        // Makes sure the untouched scene has a clip selected; otherwise the next line could not
        // tell a selection that was left alone from one that was cleared.
        EXPECT_FALSE(plain.a.selected_clips.empty());
        EXPECT_EQ(s.a.selected_clips, plain.a.selected_clips);
        EXPECT_EQ(s.a.selected_track, first.id);
    }
}

TEST(DemoSteps, FocusShowsTheChannelOfItsTrack) {
    StepScene plain({});
    // What each value of TDL_FOCUS should show. Tracks count from 1 here so that 0 is free to mean
    // the last one; "synth" with 5 is therefore tracks[4].
    struct Case {
        const char* value;
        std::size_t track;  // from 1; 0: the last
        int page;           // -1: left as the scene makes it
        bool first_clip;    // the clip selection becomes the track's first clip
    };
    for (const Case& c : {Case{"last", 0, 2, false}, Case{"synth", 5, 2, true}, Case{"synth-notes", 5, 3, true},
                          Case{"kit", 6, 2, false}, Case{"kit-notes", 6, 3, false}, Case{"lead", 4, -1, false}}) {
        SCOPED_TRACE(c.value);
        StepScene s({{"TDL_FOCUS", c.value}});
        const auto& t = c.track ? s.p().tracks[c.track - 1] : s.p().tracks.back();
        EXPECT_EQ(s.a.focus, model::Node(model::NodeTrack{t.id}));
        // "lead" has no page: it moves the focus and the shown insert but leaves the selected
        // track as it was, which is checked further down.
        if (c.page >= 0) {
            EXPECT_EQ(s.a.selected_track, t.id);
            EXPECT_EQ(s.a.editor_page, c.page);
        }
        if (c.first_clip && !t.clips.empty()) {
            EXPECT_EQ(s.a.selected_clips, std::vector<std::uint64_t>{t.clips.front().id});
        }
        if (std::string_view(c.value) == "lead") {
            ASSERT_FALSE(t.ch.inserts.empty());
            EXPECT_EQ(s.a.shown_insert, t.ch.inserts.front().id);
            EXPECT_EQ(s.a.selected_track, plain.a.selected_track);
        }
    }
    // The values are case-sensitive: "Synth" is not "synth".
    StepScene other({{"TDL_FOCUS", "Synth"}});
    EXPECT_EQ(other.a.focus, plain.a.focus) << "any other value does nothing";
    EXPECT_EQ(other.a.selected_track, plain.a.selected_track);
}

TEST(DemoSteps, FocusOnTheEffectsBusAndAPlyra) {
    {
        StepScene s({{"TDL_FOCUS", "fx"}});
        ASSERT_GE(s.p().buses.size(), 2u);
        const auto& bus = s.p().buses[1];
        EXPECT_EQ(s.a.focus, model::Node(model::NodeBus{bus.id}));
        // Holds whether or not the bus has inserts: the first one is shown, or none when there are
        // none.
        if (bus.ch.inserts.empty()) EXPECT_FALSE(s.a.shown_insert);
        else EXPECT_EQ(s.a.shown_insert, bus.ch.inserts.front().id);
    }
    StepScene s({{"TDL_FOCUS", "plyra"}, {"TDL_PLYRAPATCHES", "Keys/Glass Plyra|no slash|Pads/Second"}});
    // Works out on its own which decoded audio is the longest, the one the switch should load.
    // Entries without audio or channels are passed over, and of two equally long ones the later
    // wins, because the comparison is >=.
    std::uint64_t longest = 0;
    std::size_t frames = 0;
    for (const auto& [id, audio] : s.p().decoded_audio)
        if (audio && !audio->channels.empty() && audio->channels.front().size() >= frames) longest = id, frames = audio->channels.front().size();
    // Without this, a song with no decoded audio would leave longest at 0 and the comparison of
    // sources below would mean nothing.
    ASSERT_GT(frames, 0u) << "the demo song's stems are loaded";
    const auto& t = s.p().tracks[4];
    const auto* sp = t.instrument->held<sampler::SamplerParams>();
    ASSERT_TRUE(sp);
    EXPECT_EQ(sp->source, longest);
    EXPECT_TRUE(sp->loop_on);
    EXPECT_FLOAT_EQ(sp->loop_start, 0.3f);
    EXPECT_FLOAT_EQ(sp->cutoff, 2400.0f);
    EXPECT_FLOAT_EQ(sp->lfo.pan, 0.4f);
    EXPECT_EQ(s.a.selected_track, t.id);
    EXPECT_EQ(s.a.editor_page, 2);
    // the demo's stems are made in memory, so no sample file can be copied into a patch
    EXPECT_EQ(sp->patch, "");
}

TEST(DemoSteps, FocusOnTheLeadsTakes) {
    StepScene plain({});
    StepScene s({{"TDL_FOCUS", "takes"}});
    auto& p = s.p();
    const std::int64_t bar = s.bar();
    const auto& lead = p.tracks[3];
    // The takes are laid out from where Lead's first clip starts in the untouched song.
    const std::int64_t start = plain.p().tracks[3].clips.front().start;
    // Looked for by its takes and not by index, so the test does not rely on where the clip stands
    // in Lead's list.
    const auto c = std::find_if(lead.clips.begin(), lead.clips.end(), [](const model::Clip& k) { return !k.takes.empty(); });
    ASSERT_NE(c, lead.clips.end());
    ASSERT_EQ(c->takes.size(), 3u) << "the clip's own recording and two more";
    std::vector<std::string> names;
    for (const auto& src : p.sources) names.push_back(src.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "Lead take 2"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Lead take 3"), names.end());
    // the takes play in their spans, the clip's own recording around them
    EXPECT_EQ(takes::active_take(c->comp, start), 0u);
    // Take 1 is checked in the middle of its span and on its last frame, start + bar - 1. One
    // frame later take 0 plays again, so the end of a span does not belong to it. Take 2 is heard
    // a quarter into the second bar and is over by the start of the third.
    EXPECT_EQ(takes::active_take(c->comp, start + bar / 2), 1u);
    EXPECT_EQ(takes::active_take(c->comp, start + bar - 1), 1u);
    EXPECT_EQ(takes::active_take(c->comp, start + bar), 0u);
    EXPECT_EQ(takes::active_take(c->comp, start + bar + bar / 4), 2u);
    EXPECT_EQ(takes::active_take(c->comp, start + 2 * bar), 0u);
    EXPECT_EQ(s.a.open_take_folders, std::vector<std::uint64_t>{c->id});
    EXPECT_EQ(s.a.selected_clips, std::vector<std::uint64_t>{c->id});
    EXPECT_EQ(lead.height, 110.0f);
    const model::Group& g = p.groups.back();
    EXPECT_EQ(g.name, "Rhythm");
    EXPECT_EQ(g.color, (model::Colour{0x40, 0xA0, 0xDE}));
    EXPECT_EQ(p.tracks[0].group, g.id);
    EXPECT_EQ(p.tracks[1].group, g.id);
    // The group's id must lie below the project's counter, or the next thing created could be
    // given the same id.
    EXPECT_LT(g.id, p.next_id);
    EXPECT_TRUE(p.tracks[2].arm);
    EXPECT_EQ(s.a.selected_track, lead.id);
    EXPECT_EQ(s.a.editor_page, 3);
    // The playhead stands one bar into the takes, just where the second take has ended.
    EXPECT_EQ(s.a.shared->position.load(), start + bar);
}

TEST(DemoSteps, MidiEffectsByName) {
    StepScene plain({});
    // The song's own number of MIDI effects on the last track; new ones are appended after them.
    const std::size_t before = plain.p().tracks.back().midi_fx.size();
    struct Case {
        const char* value;
        std::vector<std::string> kinds;
    };
    // Names match in any case and may contain a space: "note length" gives the kind "NoteLength",
    // and naming it twice adds it twice. The unknown "warble" is skipped without stopping the
    // list, and neither "1" nor an empty value adds a default.
    for (const Case& c : {Case{"arpeggiator, Chord,warble", {"Arpeggiator", "Chord"}}, Case{"note length,NOTE LENGTH", {"NoteLength", "NoteLength"}},
                          Case{"1", {}}, Case{"", {}}}) {
        SCOPED_TRACE(c.value);
        StepScene s({{"TDL_MIDIFX", c.value}});
        const auto& chain = s.p().tracks.back().midi_fx;
        ASSERT_EQ(chain.size(), before + c.kinds.size());
        for (std::size_t k = 0; k < c.kinds.size(); ++k) {
            EXPECT_TRUE(chain[before + k].first);
            EXPECT_EQ(chain[before + k].second.kind(), c.kinds[k]);
        }
    }
}

TEST(DemoSteps, DuplicateAsTutora) {
    StepScene s({{"TDL_DUPAS", ""}});
    ASSERT_EQ(s.p().tracks.size(), s.tracks_before + 1);
    // Found by its instrument and not by position, so the test does not depend on where the
    // duplicate is inserted.
    const model::Track* made = nullptr;
    for (const auto& t : s.p().tracks)
        if (t.instrument && t.instrument->is<tutora::TutoraParams>()) made = &t;
    ASSERT_TRUE(made);
    ASSERT_FALSE(made->clips.empty());
    EXPECT_TRUE(made->clips.front().is_midi());
    // Both sides are dereferenced, so the notes themselves are compared and not whether the two
    // clips share one list.
    EXPECT_EQ(*made->clips.front().notes, *s.p().tracks[4].clips.front().notes) << "the synth's MIDI";
}

// Sets the application up by hand and not through StepScene, because track_ops is called directly,
// with a stream of the test's own to catch the report, and setup_view is not run.
TEST(DemoSteps, TrackOperationsSelfTest) {
    nullapp::Scope scope("demo-steps-ops");
    app::App a{scope.quiet()};
    a.session.replace_project(demo::project(48000));
    a.selection_from_session();
    const std::size_t n = a.project.tracks.size();
    // Taken before the run, since track_ops changes the project and the expected text needs the
    // starting numbers.
    std::vector<std::size_t> clips = {a.project.tracks[0].clips.size(), a.project.tracks[1].clips.size()};
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(out);
    {
        // The inner block ends the variable's life as soon as the run is over, which the last
        // check of this test relies on.
        StepEnv env({{"TDL_TRACKOPS", ""}});
        ASSERT_TRUE(demo::steps::track_ops(a, out));
    }
    // Needed between writing and reading the same stream, and it takes the position back to the
    // start of the report.
    std::rewind(out);
    std::string text;
    // A line longer than the buffer arrives in pieces, which the loop joins again, so the size
    // does not limit the report.
    char buf[512];
    while (std::fgets(buf, sizeof buf, out)) text += buf;
    std::fclose(out);
    auto list = [](std::size_t x, std::size_t y) { return "[" + std::to_string(x) + ", " + std::to_string(y) + "]"; };
    // The counts build on one another. With n = 6, duplicating two tracks gives 8, duplicating
    // them without regions 10, pasting two 12, deleting two 10, and undoing that 12 again. The
    // copies must have as many clips as their sources the first time and none the second.
    const std::string want = "dup: " + std::to_string(n) + " -> " + std::to_string(n + 2) + " tracks, copy clips " +
                             list(clips[0], clips[1]) + " (src " + list(clips[0], clips[1]) + ")\n" +
                             "dup without regions: " + std::to_string(n + 4) + " tracks, copy clips [0, 0]\n" +
                             "paste: " + std::to_string(n + 4) + " -> " + std::to_string(n + 6) + " tracks, ids unique true\n" +
                             "delete 2: now " + std::to_string(n + 4) + " tracks, originals gone true\n" +
                             "undo: " + std::to_string(n + 6) + " tracks, originals back true\n";
    EXPECT_EQ(text, want);
    // With the variable unset, track_ops must return false, which tells its caller that no
    // self-test was asked for.
    EXPECT_FALSE(demo::steps::track_ops(a, stdout)) << "unset: nothing runs";
}

}  // namespace demo_steps_test
