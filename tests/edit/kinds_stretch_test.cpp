/*
 * Runs a Session through edits that add instrument tracks, duplicate a track as another kind, and
 * switch clips between stretching, warping and pad slices, then reads back the project, the status
 * text and the undo list. Tests that edit start from a fresh fixture session, add sources and
 * clips, and set sel_clips where the command works on the selection. The tempo figures rest on a
 * song tempo of 120, so material counted at some bpm takes its own length times bpm / 120. Live
 * setters change the project at once and become one undo step when end_value_gesture is called.
 * The click and warp-record builders below supply the tempo tests with their input.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

#include "edit/clips.hpp"
#include "edit_fixture.hpp"
#include "instruments/kinds.hpp"
#include "instruments/briskbeat/presets.hpp"
#include "instruments/hosted/kind.hpp"
#include "json/codec.hpp"
#include "support/env_var.hpp"
#include "support/scratch_dir.hpp"

namespace {

// The menu's entry of that name.
const app::KindEntry& menu_entry(std::string_view name) {
    const app::KindEntry* e = app::instrument_kind(name);
    // A non-fatal check, because the fatal ASSERT forms return without a value and do not compile
    // in a function that returns a reference. After a miss the first entry stands in, so the
    // caller still holds a valid reference and the test goes on with the failure recorded.
    EXPECT_NE(e, nullptr) << name;
    return e ? *e : app::instrument_kinds().front();
}
using edfix::add;
using edfix::audio_clip;

TEST(Kinds, MenuListInOrder) {
    const auto& k = app::instrument_kinds();
    // Fatal, since the lines below index up to 18 and would read past the end of a shorter menu.
    ASSERT_EQ(k.size(), 19u);
    EXPECT_EQ(k[0].short_label, "Ferrovox \u00B7 synth");
    EXPECT_EQ(k[13].short_label, "Quillon \u00B7 Waldorf microQ emulation");
    EXPECT_EQ(k[13].long_label, "Add Quillon (Waldorf microQ emulation)");
    EXPECT_EQ(k[18].kind, &instrument::external_kind);
    // rfind with position 0 can match at the very start and nowhere else, so this is a test for
    // the prefix.
    for (const auto& e : k) EXPECT_EQ(e.long_label.rfind("Add ", 0), 0u);
}

// The menu of new instrument tracks, gathered from the registry of kinds
// and the list of emulated machines, offers what it offered when it named
// each kind itself: the same entries in the same order, and each new track
// gets the same name, the same record (as written in files) and asks for the
// same audio input or ROM. The reference lists one entry a line: short
// label, long label, the new track's name, whether it wants the input,
// whether it asks for a ROM, and its record.
TEST(Kinds, MenuEntriesAndTheTracksTheyAddAreAsListed) {
    std::ifstream file(TDL_TEST_DATA "/edit/new_track_menu.txt");
    ASSERT_TRUE(file) << "the reference list of the menu";
    std::vector<std::string> want;
    for (std::string line; std::getline(file, line);) want.push_back(line);
    const auto& menu = app::instrument_kinds();
    // The sizes must agree before the loop, which reads want[i] for the index of every menu entry.
    ASSERT_EQ(menu.size(), want.size());
    for (std::size_t i = 0; i < menu.size(); ++i) {
        const app::KindEntry& k = menu[i];
        SCOPED_TRACE(k.long_label);
        std::string record;
        ASSERT_TRUE(json::write_document(record, app::default_instrument(k), false));
        // A new empty session for every entry keeps the number in the track's name the same
        // throughout: it is the first track each time, whatever its place in the menu.
        auto s = edfix::session(0);
        s.add_kind(k);
        EXPECT_EQ(s.project.tracks.back().instrument, app::default_instrument(k));
        // The fields are joined by tabs in the order of the reference file, so a changed label,
        // name, flag or record shows up as one differing line.
        const std::string got = k.short_label + "\t" + k.long_label + "\t" + s.project.tracks.back().name + "\t" +
                                (s.want_input ? "1" : "0") + "\t" + (s.rom_request ? "1" : "0") + "\t" + record;
        EXPECT_EQ(got, want[i]);
        // Addresses are compared, not contents: the lookup has to hand out the menu's own entry,
        // and a copy of it would fail.
        EXPECT_EQ(app::instrument_kind(k.name()), &k);
        // by the kind itself: its own entry, never one of its machines'
        if (k.kind && !k.machine) {
            EXPECT_EQ(app::instrument_kind(*k.kind), &k);
        }
        // A machine's entry shares its kind with other entries, so looking up by kind must lead
        // elsewhere; such an entry is found by its name.
        if (k.machine) {
            EXPECT_NE(app::instrument_kind(*k.kind), &k);
        }
    }
    // This kind exists but has no entry in the menu, so both lookups, by name and by kind, give
    // null.
    EXPECT_EQ(app::instrument_kind("Audio Unit"), nullptr);
    EXPECT_EQ(app::instrument_kind(instrument::audio_unit_kind), nullptr);
}

TEST(Kinds, NewTracksAreAppendedArmedAndNamed) {
    auto s = edfix::session(0);
    s.sel_track = std::nullopt;
    edfix::round_trip(s, [&] { s.add_track(); });
    EXPECT_EQ(s.project.tracks[0].name, "Audio 1");
    EXPECT_EQ(s.project.tracks[0].color, (model::Colour{0xE2, 0x52, 0x40}));
    EXPECT_TRUE(s.want_input);
    // Lowered by hand after the audio track raised it, so that the check below shows whether
    // adding Ferrovox raises it again.
    s.want_input = false;
    edfix::round_trip(s, [&] { s.add_kind(menu_entry("Ferrovox")); });
    EXPECT_EQ(s.project.tracks[1].name, "Ferrovox 2");
    EXPECT_EQ(s.project.tracks[1].color, (model::Colour{0x38, 0xB6, 0xA6}));
    EXPECT_FALSE(s.want_input);
    // Without multi_arm, arming the new track takes the arm off the one before it. Once multi_arm
    // is set below, tracks 1 and 2 stay armed together.
    EXPECT_FALSE(s.project.tracks[0].arm);
    EXPECT_TRUE(s.project.tracks[1].arm);
    s.multi_arm = true;
    s.add_kind(menu_entry("External"));
    EXPECT_TRUE(s.want_input);
    EXPECT_TRUE(s.project.tracks[1].arm && s.project.tracks[2].arm);
    s.add_kind(menu_entry("Tarn Fell 2x"));
    // The last number is the count of tracks including the new one: this is the fourth, so the
    // kind's name "Tarn Fell 2x" is followed by 4.
    EXPECT_EQ(s.project.tracks[3].name, "Tarn Fell 2x 4");
    EXPECT_EQ(s.rom_request, s.project.tracks[3].id);
    // Nobody took that request: the next track added leaves none behind, so
    // a later ROM window is never aimed at this track.
    s.add_kind(menu_entry("Ferrovox"));
    EXPECT_FALSE(s.rom_request);
}

// A new track of a library emulator lists the bank files of its data folders
// that hold a patch, outside their "roms" folders; an emulator without bank
// files lists none even where ".syx" files lie.
TEST(Kinds, ANewEmulatorTrackListsTheBankFilesOfItsFolders) {
    namespace fs = std::filesystem;
    const testdir::Scratch home("kinds-banks");
    // The data folders are looked up below HOME, so pointing it at the scratch folder keeps the
    // real user's bank files out of the result. It is declared after the folder and therefore
    // destroyed before it.
    const testenv::Scoped home_env("HOME", home.path.string());
    // one Nord Lead 2x program dump
    std::vector<char> program(139, 0x05);
    program[0] = char(0xF0);
    program[1] = 0x33;
    program[3] = 0x04;
    program[4] = 0x01;
    program[138] = char(0xF7);
    auto write = [&](const fs::path& p) {
        fs::create_directories(p.parent_path());
        // The stream is a temporary that ends with this statement, which flushes and closes the
        // file before a track is added and the folders are read.
        std::ofstream(p, std::ios::binary).write(program.data(), std::streamsize(program.size()));
        return p.string();
    };
    const std::string music = write(home.path / "Music/Tundrel Studio Pro/Tarnfell2x/sets/lead.syx");
    const std::string docs = write(home.path / "Documents/Lantern Folk/Tarnfell2x/pads.syx");
    // The same valid dump goes into two places that must not show up: a "roms" folder, and the
    // folder of a machine that takes no bank files. Their absence is thus due to the place and not
    // to the content.
    write(home.path / "Music/Tundrel Studio Pro/Tarnfell2x/roms/inside.syx");
    write(home.path / "Music/Tundrel Studio Pro/KD7521/patch.syx");
    // This one lies in a folder that is listed, but its text is no dump, so the content alone
    // rules it out.
    std::ofstream(home.path / "Documents/Lantern Folk/Tarnfell2x/empty.syx") << "no dump";

    struct Case {
        const char* entry;
        std::vector<std::string> files;
    };
    // The lists are compared in order, so the files under Music have to come before those under
    // Documents.
    for (const Case& c : {Case{"Tarn Fell 2x", {music, docs}}, Case{"KD-7521", {}}}) {
        auto s = edfix::session(0);
        s.rom_for_machine = [](const instrument::Machine&) { return std::string(); };
        s.add_kind(menu_entry(c.entry));
        const json::Value* files = s.project.tracks.back().instrument->data.settings.find("files");
        // The key must be there even when nothing is listed: the KD-7521 case expects an empty
        // list, not a missing one.
        ASSERT_NE(files, nullptr) << c.entry;
        std::vector<std::string> got;
        for (const json::Value& f : files->items) got.push_back(f.text);
        EXPECT_EQ(got, c.files) << c.entry;
    }
}

// A new external instrument plays through the first MIDI output that is not
// the system's loopback (any name holding "iac", in any case).
TEST(Kinds, NewExternalTrackTakesTheFirstOutputThatIsNoLoopback) {
    struct Case {
        std::vector<std::string> outputs;
        const char* midi_out;  // nullptr: none chosen
    };
    // "Maniac Box" is passed over because it holds "iac" inside a word, and "my iAc" shows that
    // case does not matter. The last two cases leave no output to take, once because the loopback
    // is the sole port and once because there are no ports.
    const Case cases[] = {
        {{"IAC Driver Bus 1", "Synth Port", "Second Synth"}, "Synth Port"},
        {{"Maniac Box", "my iAc", "Desk"}, "Desk"},
        {{"Moog Sub 37"}, "Moog Sub 37"},
        {{"IAC Driver Bus 1"}, nullptr},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        auto s = edfix::session(0);
        s.midi_outputs = [&] { return c.outputs; };
        s.add_kind(menu_entry("External"));
        const json::Value& settings = s.project.tracks.back().instrument->data.settings;
        const json::Value* out = settings.find("midi_out");
        if (!c.midi_out) {
            // No choice may be stored as a missing key or as a key with empty text; both are
            // accepted.
            EXPECT_TRUE(!out || out->text.empty()) << c.outputs.size();
            continue;
        }
        ASSERT_NE(out, nullptr) << c.midi_out;
        EXPECT_EQ(out->text, c.midi_out);
    }
}

TEST(Kinds, NewBriskbeatTrackStartsFromPunchyFloor) {
    auto s = edfix::session(0);
    s.add_kind(menu_entry("Briskbeat"));
    const briskbeat::BriskParams* kit = s.project.tracks.back().instrument->record<briskbeat::BriskParams>();
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->preset, "909/Punchy Floor");
    // Compares the whole record with the preset's, so a track that carries the preset's name but
    // differs in one parameter fails.
    EXPECT_EQ(*kit, briskbeat_presets::find("909/Punchy Floor")->params);
}

TEST(Kinds, DuplicateAsAnotherKind) {
    auto s = edfix::session(2);
    s.project.tracks[0].name = "Bass";
    // Three MIDI clips and two audio clips share the track. The new track has an instrument and
    // takes over the MIDI clips, which is why the status and the clip count below say 3 and not 5.
    for (int i = 0; i < 3; ++i) add(s, 0, edfix::midi_clip(s.project, i * 1000, 500, {{40, 100, 0, 10}}));
    for (int i = 0; i < 2; ++i) add(s, 0, audio_clip(s.project, 10000 + i * 1000, 500));
    // Puts the setup into the history first, so that the undos below lead back to exactly this
    // state, which the fingerprint taken next stands for.
    s.commit();
    const auto before = app::fingerprint(s.project);
    s.duplicate_track_as(s.project.tracks[0].id, menu_entry("BriskBass"));
    EXPECT_EQ(s.status, "New BriskBass track playing 3 MIDI clips from Bass");
    ASSERT_EQ(s.project.tracks.size(), 3u);
    EXPECT_EQ(s.project.tracks[1].name, "Bass (BriskBass)");
    EXPECT_EQ(s.project.tracks[1].clips.size(), 3u);
    // The command leaves two steps. The first undo takes back the new name, the clips and the
    // place beside Bass, leaving a plain new track at the end; the second removes that track.
    s.undo();
    EXPECT_EQ(s.project.tracks.back().name, "BriskBass 3") << "the step inside add_kind";
    s.undo();
    EXPECT_EQ(app::fingerprint(s.project), before);
    const auto steps = s.history.undo_list().size();
    // No track has this id, so the command must return before it adds anything, and the undo list
    // keeps its length.
    s.duplicate_track_as(4242, menu_entry("Ferrovox"));
    EXPECT_EQ(s.history.undo_list().size(), steps);
}

// A click train: a decaying burst every `period` frames.
std::shared_ptr<const model::Audio> clicks(std::size_t frames, std::size_t period) {
    std::vector<float> x(frames, 0.0f);
    // A fixed seed gives the same noise on each run, so the slice counts found in it do not vary.
    // The unsigned arithmetic below wraps on overflow, as the language defines.
    std::uint32_t seed = 1;
    for (std::size_t at = 0; at < frames; at += period)
        for (std::size_t i = 0; i < 2000 && at + i < frames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits divided by 2^24 give a value from 0 up to but not including 1, so
            // the noise runs from -0.5 to just under 0.5. It falls by a factor of e every 300
            // frames and is near 0.001 of its start when the burst ends at 2000 frames.
            x[at + i] = float((seed >> 8) / double(1 << 24) - 0.5) * std::exp(-double(i) / 300.0);
        }
    return std::make_shared<const model::Audio>(model::Audio::make("loop", {x, x}));
}

TEST(Stretch, OnAndOffKeepTheMaterial) {
    auto s = edfix::session(1);
    const auto src = s.project.add_source("", clicks(96000, 24000));
    s.project.source(src)->bpm = 60.0;  // played at half the song tempo
    auto c = audio_clip(s.project, 48000, 96000, src);
    c.fade_in = 1000;
    const auto id = add(s, 0, c);
    const auto midi = add(s, 0, edfix::midi_clip(s.project, 200000, 100, {}));
    // The MIDI clip is selected as well but has no material to stretch, so the status counts 1
    // region and not 2.
    s.sel_clips = {id, midi};
    edfix::round_trip(s, [&] { s.set_stretch_selected(true); });
    EXPECT_EQ(s.status, "1 region(s) stretch with the song's tempo");
    const auto& st = s.project.tracks[0].clips[0];
    EXPECT_EQ(st.stretch, 60.0);
    EXPECT_EQ(st.len, 48000) << "at twice the tempo the material takes half the time";
    // The fade shrinks with the clip: 1000 * 60 / 120 = 500.
    EXPECT_EQ(st.fade_in, 500);
    // The tempo is held between 20 and 400: 10 becomes 20 and 500 becomes 400. These calls belong
    // to one gesture and add no undo step of their own until it ends.
    s.set_stretch_bpm(id, 10);
    EXPECT_EQ(s.project.tracks[0].clips[0].stretch, 20.0);
    s.set_stretch_bpm(id, 500);
    EXPECT_EQ(s.project.tracks[0].clips[0].stretch, 400.0);
    s.set_stretch_bpm(id, 60);
    const auto steps = s.history.undo_list().size();
    s.end_value_gesture();
    EXPECT_EQ(s.history.undo_list().size(), steps + 1) << "the field's drag is one step when it ends";
    edfix::round_trip(s, [&] { s.set_stretch_selected(false); });
    EXPECT_EQ(s.status, "1 region(s) play at their own speed");
    EXPECT_FALSE(s.project.tracks[0].clips[0].stretch);
    EXPECT_EQ(s.project.tracks[0].clips[0].len, 96000);
    s.sel_clips = {midi};
    s.set_stretch_selected(true);
    EXPECT_EQ(s.status, "Nothing to change");
}

TEST(Warp, StoredTempoAndRoundTrip) {
    auto s = edfix::session(1);
    const auto src = s.project.add_source("/elsewhere/loop.wav", clicks(96000, 12000));
    s.project.source(src)->bpm = 240.0;  // twice the song tempo
    const auto id = add(s, 0, audio_clip(s.project, 0, 96000, src));
    s.sel_clips = {id};
    edfix::round_trip(s, [&] { s.set_warp_selected(true); });
    EXPECT_EQ(s.status, "1 region(s) follow the song tempo");
    const auto& w = s.project.tracks[0].clips[0];
    ASSERT_TRUE(w.warp);
    EXPECT_EQ(w.warp->bpm, 240.0);
    // The record keeps two tempos: that of the material (240) and that of the song it was fitted
    // to (120). Their ratio gives the new length, 96000 * 240 / 120 = 192000.
    EXPECT_EQ(w.warp->tempo, 120.0);
    // There are eight clicks in the loop, one every 12000 frames. The lower bound leaves the
    // detector some room instead of fixing its exact count.
    EXPECT_GE(w.warp->slice_count(), 4u);
    EXPECT_EQ(w.len, 192000) << "material played twice as fast lasts twice as long at the song tempo";
    edfix::round_trip(s, [&] { s.set_warp_selected(false); });
    EXPECT_EQ(s.status, "1 region(s) play at their own tempo");
    EXPECT_EQ(s.project.tracks[0].clips[0].len, 96000);
}

TEST(Warp, RecordedMaterialAndFailures) {
    auto s = edfix::session(1);
    s.recordings = "/songs/rec";
    // The path lies inside the session's recordings folder, and that is what lets the clip take
    // the song tempo although no bpm is set on the source.
    const auto rec = s.project.add_source("/songs/rec/take.wav", clicks(48000, 12000));
    const auto silent = s.project.add_source(
        "/x/quiet.wav", std::make_shared<const model::Audio>(model::Audio::make("quiet", {std::vector<float>{}})));
    auto a = audio_clip(s.project, 0, 48000, rec);
    auto b = audio_clip(s.project, 60000, 48000, silent);
    b.name = "Quiet";
    s.sel_clips = {add(s, 0, a), add(s, 0, b)};
    s.set_warp_selected(true);
    // One clip fails and the other succeeds. The status names the failure, yet the first clip is
    // warped all the same.
    EXPECT_EQ(s.status, "No steady tempo found in Quiet");
    ASSERT_TRUE(s.project.tracks[0].clips[0].warp);
    EXPECT_EQ(s.project.tracks[0].clips[0].warp->bpm, 120.0) << "recorded at the song tempo";
    EXPECT_FALSE(s.project.tracks[0].clips[1].warp);
}

TEST(Stretch, WarpedClipsAreSlicedAgainWhenStretchingStops) {
    auto s = edfix::session(1);
    const auto src = s.project.add_source("/x/loop.wav", clicks(96000, 12000));
    s.project.source(src)->bpm = 120.0;
    const auto id = add(s, 0, audio_clip(s.project, 0, 96000, src));
    s.sel_clips = {id};
    s.set_warp_selected(true);
    const auto steps = s.history.undo_list().size();
    s.set_stretch_selected(true);
    EXPECT_EQ(s.history.undo_list().size(), steps + 2) << "unwarping is its own step";
    // The flag remembers that the clip was warped before it was stretched. Switching the stretch
    // off reads it, warps the clip again and clears the flag, all under the same clip id.
    EXPECT_TRUE(s.project.tracks[0].clips[0].sliced);
    s.set_stretch_selected(false);
    EXPECT_EQ(s.status, "1 region(s) sliced again, following the song tempo");
    EXPECT_TRUE(s.project.tracks[0].clips[0].warp);
    EXPECT_FALSE(s.project.tracks[0].clips[0].sliced);
    EXPECT_EQ(s.sel_clips, std::set<std::uint64_t>{id});
}

TEST(Stretch, ClipsLeftAloneAndGuessedTempos) {
    auto s = edfix::session(1);
    const auto src = s.project.add_source("/x/loop.wav", clicks(96000, 12000));
    s.project.source(src)->bpm = 240.0;
    auto comped = audio_clip(s.project, 0, 1000, src);
    // Two takes make this a comped clip, which both commands pass over although its source has a
    // known tempo.
    comped.takes.resize(2);
    const auto a = add(s, 0, comped);
    const auto m = add(s, 0, edfix::midi_clip(s.project, 2000, 100, {}));
    // Comped and MIDI clips are never changed, by either command.
    s.sel_clips = {a, m};
    const auto before = app::fingerprint(s.project);
    for (const bool warp : {false, true}) {
        if (warp) s.set_warp_selected(true);
        else s.set_stretch_selected(true);
        EXPECT_EQ(s.status, "Nothing to change") << warp;
    }
    EXPECT_EQ(app::fingerprint(s.project), before);
    // Audio not decoded: stretching takes the song tempo at the start, warping skips it.
    const auto gone = s.project.add_source("/x/gone.wav", nullptr);
    const auto g = add(s, 0, audio_clip(s.project, 10000, 4800, gone));
    s.sel_clips = {g};
    s.set_warp_selected(true);
    EXPECT_EQ(s.status, "Nothing to change");
    s.set_stretch_selected(true);
    EXPECT_EQ(s.status,
              "1 region(s) stretch with the song's tempo (1 taken as played at the tempo where they start, so they "
              "sound as now and follow from here)");
    EXPECT_EQ(edit::clip_by_id(s.project, g)->stretch, 120.0);
    EXPECT_EQ(edit::clip_by_id(s.project, g)->len, 4800) << "at its own tempo it keeps its length";
    // An offset beyond the end of the scaled material leaves a length of 1.
    auto far = audio_clip(s.project, 20000, 5000, src);
    far.offset = 250000;  // the material lasts 192000 frames at the song tempo
    const auto f = add(s, 0, far);
    s.sel_clips = {f};
    s.set_warp_selected(true);
    ASSERT_TRUE(edit::clip_by_id(s.project, f)->warp) << s.status;
    EXPECT_EQ(edit::clip_by_id(s.project, f)->len, 1);
    // The offset is scaled like the rest, 250000 * 240 / 120 = 500000, and is not pulled back. It
    // lies past the material's 192000 frames, so the length left would be negative and is held at
    // 1.
    EXPECT_EQ(edit::clip_by_id(s.project, f)->offset, 500000);
}

// The audio editor's warp edits: a stored record shortens the clip only
// where its material ends earlier; a new loop tempo scales offset, length
// and fades; finding the cuts again drops moved places. Each is one step.
warp::Warp cut_at(std::vector<std::int64_t> cuts, std::vector<std::int64_t> places, double bpm, double tempo) {
    warp::Warp w;
    w.bpm = bpm;
    w.tempo = tempo;
    w.slices = std::make_shared<const std::vector<std::int64_t>>(std::move(cuts));
    // Without places the pointer stays null, meaning that no slice has been moved from its cut.
    if (!places.empty()) w.places = std::make_shared<const std::vector<std::int64_t>>(std::move(places));
    return w;
}

TEST(Warp, EditorStoresAndRetemposTheRecord) {
    auto s = edfix::session(1);
    const auto src = s.project.add_source("/x/loop.wav", clicks(96000, 12000));
    auto c = audio_clip(s.project, 0, 90000, src);
    c.offset = 4000;
    c.fade_in = 3000;
    c.fade_out = 2000;
    c.warp = cut_at({0, 24000, 48000, 72000}, {}, 120, 120);
    const auto id = add(s, 0, c);
    const auto& k = s.project.tracks[0].clips[0];
    struct Case {
        const char* what;
        warp::Warp w;
        std::int64_t len;
    };
    // The new length is the smaller of the present one and the material's end less the offset of
    // 4000. In the second case the last slice starts at 52000 instead of 72000, so the material
    // ends at 76000 and 72000 frames remain.
    const Case cases[] = {
        {"a moved middle slice keeps the length", cut_at({0, 24000, 48000, 72000}, {0, 30000, 48000, 72000}, 120, 120), 90000},
        {"the last slice pulled 20000 earlier ends the material there", cut_at({0, 24000, 48000, 72000}, {0, 24000, 48000, 52000}, 120, 120),
         96000 - 20000 - 4000},
        {"a loop at 240 over a 120 song lasts twice as long, the clip stays", cut_at({0, 24000}, {}, 240, 120), 90000},
        {"a loop at 60 halves the material", cut_at({0, 24000}, {}, 60, 120), 48000 - 4000},
    };
    for (const Case& x : cases) {
        // Storing a record can shorten the clip but does not lengthen it again, so the length is
        // set back before each case.
        s.project.tracks[0].clips[0].len = 90000;
        edfix::round_trip(s, [&] {
            s.store_warp_live(id, x.w, 96000);
            s.end_value_gesture();
        });
        EXPECT_EQ(k.len, x.len) << x.what;
        EXPECT_TRUE(k.warp && *k.warp == x.w) << x.what;
        EXPECT_LE(k.fade_in + k.fade_out, k.len) << x.what;
    }

    // the loop tempo: 120 to 60 halves the timing, back to 120 doubles it up to the material's end
    s.project.tracks[0].clips[0].warp = cut_at({0, 24000}, {}, 120, 120);
    s.project.tracks[0].clips[0].len = 60000;
    s.project.tracks[0].clips[0].offset = 4000;
    edfix::round_trip(s, [&] {
        s.retempo_warp_live(id, 96000, 60);
        s.end_value_gesture();
    });
    // Every position is multiplied by 60 / 120: the offset goes from 4000 to 2000, the length from
    // 60000 to 30000, and the fades from 3000 and 2000 to 1500 and 1000.
    EXPECT_EQ(k.offset, 2000);
    EXPECT_EQ(k.len, 30000);
    EXPECT_EQ(k.fade_in, 1500);
    EXPECT_EQ(k.fade_out, 1000);
    EXPECT_EQ(k.warp->bpm, 60);
    // At 60 the material lasts 48000 frames, and 48000 - 2000 = 46000. Doubled again, offset and
    // length come to 4000 + 92000 = 96000, exactly the end of the material.
    s.project.tracks[0].clips[0].len = 46000;  // the whole material from its offset
    edfix::round_trip(s, [&] {
        s.retempo_warp_live(id, 96000, 120);
        s.end_value_gesture();
    });
    EXPECT_EQ(k.offset, 4000);
    EXPECT_EQ(k.len, 92000) << "doubled, as far as the end of the material";
    // a clip without warp, an unknown id and a tempo of 0 change nothing
    const auto print = app::fingerprint(s.project);
    s.retempo_warp_live(id, 96000, 0);
    s.retempo_warp_live(id + 100, 96000, 90);
    s.store_warp_live(id + 100, cut_at({0}, {}, 120, 120), 96000);
    EXPECT_EQ(app::fingerprint(s.project), print);
}

TEST(Warp, CutsFoundAgainReplaceMovedOnes) {
    auto s = edfix::session(1);
    const auto src = s.project.add_source("/x/quiet.wav", clicks(96000, 12000));
    auto c = audio_clip(s.project, 0, 96000, src);
    // The second slice has been moved from 30000 to 36000. A fresh search has to replace the cuts
    // and drop the moved places with them.
    c.warp = cut_at({0, 30000}, {0, 36000}, 120, 120);
    const auto id = add(s, 0, c);
    edfix::round_trip(s, [&] { EXPECT_TRUE(s.detect_warp_again(id)); });
    const auto& w = *s.project.tracks[0].clips[0].warp;
    EXPECT_GE(w.slice_count(), 6u) << "a click every 12000 frames";
    EXPECT_EQ((*w.slices)[0], 0);
    EXPECT_EQ(w.places, nullptr);
    EXPECT_EQ(w.bpm, 120) << "the tempo found is not used";

    // silence has no hits: nothing changes, the status says why
    const auto quiet = s.project.add_source(
        "/x/silent.wav", std::make_shared<const model::Audio>(model::Audio::make("silent", {std::vector<float>(48000, 0.0f)})));
    auto d = audio_clip(s.project, 200000, 48000, quiet);
    d.warp = cut_at({0}, {}, 120, 120);
    const auto mute = add(s, 0, d);
    const auto steps = s.history.undo_list().size();
    EXPECT_FALSE(s.detect_warp_again(mute));
    EXPECT_EQ(s.status, "No hits were found in the region");
    EXPECT_EQ(s.history.undo_list().size(), steps);
}

}  // namespace

namespace {

TEST(Slices, WarpedClipBecomesAPadmoraKit) {
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // files.
    const auto dir = std::filesystem::temp_directory_path() / ("tdl_slices_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    auto s = edfix::session(2);
    s.recordings = dir.string();
    const auto src = s.project.add_source("/x/loop.wav", clicks(96000, 12000));
    auto c = edfix::audio_clip(s.project, 0, 96000, src);
    c.name = "Beat/1: a\\b";
    warp::Warp w;
    std::vector<std::int64_t> cuts;
    // A hundred cuts from 0 to 89100 are more than the kit can hold: slices start at pad 36 of
    // 128, which leaves room for 92.
    for (int i = 0; i < 100; ++i) cuts.push_back(i * 900);
    cuts.push_back(200000);  // past the material: skipped
    w.slices = std::make_shared<const std::vector<std::int64_t>>(cuts);
    w.bpm = w.tempo = 120;
    c.warp = w;
    const auto plain = edfix::add(s, 0, edfix::audio_clip(s.project, 100000, 100, src));
    // This clip has no warp record, so it is refused with a message before a track is made.
    s.slices_to_padmora(plain);
    EXPECT_EQ(s.status, "Only a region that follows the song tempo is sliced");
    const auto id = edfix::add(s, 0, c);
    edfix::round_trip(s, [&] { s.slices_to_padmora(id); });
    ASSERT_EQ(s.project.tracks.size(), 3u);
    // The reference points into the session's track list, so no edit that adds or removes tracks
    // may come between here and its last use.
    const auto& kit = s.project.tracks[1];
    EXPECT_EQ(kit.name, "Beat/1: a\\b \u00B7 Slices");
    EXPECT_EQ(s.status.rfind("92 slices on a new Padmora, played by ", 0), 0u) << s.status;
    // The characters '/', ':' and '\' of the region's name become '-' in the folder name, while
    // the track and the kit keep the name as it was.
    EXPECT_TRUE(std::filesystem::exists(dir / "Slices - Beat-1- a-b" / "01 Slice 1.wav"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Slices - Beat-1- a-b" / "92 Slice 92.wav"));
    ASSERT_EQ(kit.clips.size(), 1u);
    // With the source region muted, the loop is not heard twice, from the region and from the
    // pads.
    EXPECT_TRUE(s.project.tracks[0].clips[0].muted);
    EXPECT_EQ(s.sel_clips, std::set<std::uint64_t>{kit.clips[0].id});
    // Checked first because the next line dereferences the pointer to the kit's record.
    ASSERT_TRUE(kit.instrument->held<sampler::KitParams>());
    const auto& pads = kit.instrument->record<sampler::KitParams>()->pads;
    ASSERT_EQ(pads.size(), 128u);
    EXPECT_EQ(pads[36].name, "Slice 1");
    EXPECT_EQ(pads[35].name, "");
    EXPECT_FALSE(pads[35].source);
    EXPECT_EQ(kit.instrument->record<sampler::KitParams>()->kit, "Beat/1: a\\b slices");
    // The slices fade to nothing at their ends.
    ASSERT_TRUE(pads[36].source);
    const auto first_src = *pads[36].source;
    const auto a = s.project.decoded_audio.at(first_src);
    // The first slice runs from cut 0 to cut 900. The loop and the song share a tempo, so its
    // length is not changed.
    EXPECT_EQ(a->frames(), 900u);
    EXPECT_EQ(a->channels[0].back(), 0.0f);
    std::filesystem::remove_all(dir);
}

}  // namespace
