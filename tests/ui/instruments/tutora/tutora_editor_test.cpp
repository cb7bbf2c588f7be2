// The Tutora editor, headless: the rules that feed its boxes (key range,
// zones, articulations, summary, texts, velocity response, library list),
// an SFZ instrument and a SoundFont preset loaded through the editor with
// their zones clickable where the map draws them, a zone edit written back
// and taken away again, a folder of generated samples built into an
// instrument, and a free instrument downloaded from a server on loopback
// with its progress, its install and a refused download that leaves nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <thread>

#include "../gui/harness.hpp"
#include "capture/capture.hpp"
#include "capture/run.hpp"
#include "file_server.hpp"
#include "null_app.hpp"
#include "sound/sanitizers.hpp"
#include "soundfont/sf2_build.hpp"
#include "tutora/home.hpp"
#include "tutora/tones.hpp"
#include "ui/instruments/panel.hpp"
#include "ui/instruments/tutora/editor.hpp"
#include "ui/kit/device.hpp"
#include "support/project_setup.hpp"

namespace tutora_editor_tests {

namespace fs = std::filesystem;
using gui::Rect;
using gui::Vec2;
using tutora_map::Program;
using tutora_map::Region;

Region region(std::uint8_t lokey, std::uint8_t hikey, std::uint8_t lovel = 1, std::uint8_t hivel = 127,
              tutora_map::Trigger trigger = tutora_map::Trigger::Attack) {
    Region r;
    r.lokey = lokey;
    r.hikey = hikey;
    r.lovel = lovel;
    r.hivel = hivel;
    r.root = std::uint8_t((lokey + hikey) / 2);
    r.trigger = tutora_map::stored(trigger);
    return r;
}

Program program_of(std::vector<Region> regions) {
    Program p;
    p.regions = std::move(regions);
    return p;
}

// Waits (a few seconds at most) until `done` holds.
bool settle(const std::function<bool()>& done) {
    for (int i = 0; i < 4000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// ------------------------------------------------------------ rules

TEST(TutoraRules, TheMapShowsWholeOctavesAndAtLeastSix) {
    struct Case {
        std::uint8_t lo, hi;
        tutora_ui::KeyRange want;
    };
    for (const Case c : {Case{21, 108, {12, 119}}, Case{0, 127, {12, 108}}, Case{60, 64, {24, 95}}, Case{36, 47, {0, 71}},
                         Case{120, 127, {60, 127}}})
        EXPECT_EQ(tutora_ui::key_range(program_of({region(c.lo, c.hi)})), c.want) << int(c.lo) << ".." << int(c.hi);
    EXPECT_EQ(tutora_ui::key_range(Program{}), (tutora_ui::KeyRange{36, 96})) << "no regions";
    // a build's preview: 36..107 with nothing placed, 12..119 for a filled keyboard
    auto placed = [](std::uint8_t lo, std::uint8_t hi) {
        tutora_build::Zone z;
        z.lokey = lo;
        z.hikey = hi;
        return std::vector<tutora_build::Zone>{z};
    };
    EXPECT_EQ(tutora_ui::build_key_range({}), (tutora_ui::KeyRange{36, 107}));
    EXPECT_EQ(tutora_ui::build_key_range(placed(0, 127)), (tutora_ui::KeyRange{12, 119}));
    EXPECT_EQ(tutora_ui::build_key_range(placed(60, 64)), (tutora_ui::KeyRange{24, 95}));
    // a key switch below the notes widens the range to take it in
    Region sw = region(60, 72);
    sw.sw_last = 24;
    EXPECT_EQ(tutora_ui::key_range(program_of({sw})), (tutora_ui::KeyRange{12, 83}));
}

TEST(TutoraRules, ABuildIsNamedAfterTheFoldersLastNamedPart) {
    struct Case {
        const char* path;
        const char* want;
    };
    for (const Case c : {Case{"/home/me/Strings", "Strings"}, Case{"/home/me/Strings/", "Strings"}, Case{"/home/me/Strings/.", "Strings"},
                         Case{"Kits/Dry Kit", "Dry Kit"}, Case{"/", ""}, Case{"", ""}, Case{"/home/me/..", ""},
                         Case{"/s/Pi\xc3\xb1o", "Pi\xc3\xb1o"}, Case{"/s/Bad\xff", "Bad\xef\xbf\xbd"}})
        EXPECT_EQ(tutora_ui::build_folder_name(c.path), c.want) << c.path;
}

TEST(TutoraRules, ZonesMergeSameRectanglesAndFollowTheArticulation) {
    Region rr1 = region(48, 59, 1, 90), rr2 = rr1, loud = region(48, 59, 91, 127), rel = region(48, 59, 1, 127, tutora_map::Trigger::Release);
    rr1.seq_length = rr2.seq_length = 2;
    rr2.seq_position = 2;
    Region legato = region(60, 71), staccato = region(60, 71);
    legato.sw_last = 24;
    staccato.sw_last = 25;
    const Program p = program_of({rr1, rr2, loud, rel, legato, staccato});
    tutora::TutoraParams set;
    set.zone_mut(2).gain_db = -3;
    std::bitset<128> mapped;
    // round robins share one zone carrying the selected region; release zones and other articulations stay off the map
    const auto zones = tutora_ui::map_zones(p, std::uint8_t(25), {1, 5}, std::size_t(1), set, mapped);
    ASSERT_EQ(zones.size(), 3u);
    EXPECT_EQ(zones[0].region, 1u) << "the selected round robin stands for its rectangle";
    EXPECT_TRUE(zones[0].selected && zones[0].sounding);
    EXPECT_EQ(zones[1].region, 2u);
    EXPECT_TRUE(zones[1].edited && !zones[1].sounding);
    EXPECT_EQ(zones[2].region, 5u) << "only the current articulation's region";
    EXPECT_TRUE(zones[2].sounding);
    EXPECT_EQ(mapped.count(), 24u);
    EXPECT_TRUE(mapped.test(48) && mapped.test(71) && !mapped.test(47) && !mapped.test(72));
    // with no articulation in force the switched regions are left out
    EXPECT_EQ(tutora_ui::map_zones(p, std::nullopt, {}, std::nullopt, set, mapped).size(), 2u);
}

TEST(TutoraRules, ArticulationsSummaryAndLayers) {
    Region a = region(60, 72), b = region(60, 72), c = region(60, 72);
    a.sw_last = 26;
    b.sw_last = 24;
    b.label = "";
    c.sw_last = 24;
    c.label = "Legato";
    const Program p = program_of({a, b, c});
    const auto arts = tutora_ui::articulations(&p);
    ASSERT_EQ(arts.size(), 2u);
    EXPECT_EQ(arts[0], (tutora_ui::Articulation{24, "Legato"})) << "the first label given names it";
    EXPECT_EQ(arts[1], (tutora_ui::Articulation{26, "Articulation D0"}));
    EXPECT_TRUE(tutora_ui::articulations(nullptr).empty());
    struct Pick {
        std::int32_t live, pick;
        std::optional<std::uint8_t> want;
    };
    for (const Pick k : {Pick{26, 24, 26}, Pick{-1, 24, 24}, Pick{-1, -1, 24}})
        EXPECT_EQ(tutora_ui::current_articulation(k.live, k.pick, arts), k.want) << k.live << " " << k.pick;
    EXPECT_EQ(tutora_ui::current_articulation(-1, -1, {}), std::nullopt);
    // the display's arrows wrap round, from a current one that is not in the list too
    Region third = region(60, 72);
    third.sw_last = 28;
    const Program three = program_of({a, b, c, third});
    const auto list = tutora_ui::articulations(&three);
    ASSERT_EQ(list.size(), 3u);
    struct Step {
        std::optional<std::uint8_t> from;
        int step;
        std::uint8_t want;
    };
    for (const Step k : {Step{28, +1, 24}, Step{24, -1, 28}, Step{26, +1, 28}, Step{std::nullopt, -1, 28}, Step{99, +1, 26}})
        EXPECT_EQ(tutora_ui::stepped_articulation(list, k.from, k.step), k.want) << int(k.from.value_or(0)) << " " << k.step;

    // four round robins, two layers on every key, release zones, 1.5 MB of points
    std::vector<Region> regions;
    for (std::uint8_t k = 36; k < 96; k += 12)
        for (std::uint8_t pos = 1; pos <= 4; ++pos)
            for (const auto& [lo, hi] : {std::pair<std::uint8_t, std::uint8_t>{1, 63}, {64, 127}}) {
                Region r = region(k, std::uint8_t(k + 11), lo, hi);
                r.seq_length = 4;
                r.seq_position = pos;
                regions.push_back(r);
            }
    regions.push_back(region(36, 95, 1, 127, tutora_map::Trigger::Release));
    regions.push_back(region(36, 95, 1, 127, tutora_map::Trigger::Release));
    Program piano = program_of(regions);
    auto sample = std::make_shared<tutora_map::SampleData>();
    sample->channels.assign(2, std::vector<std::int16_t>(375000));
    piano.samples = {sample};
    EXPECT_EQ(tutora_ui::layer_count(piano), 2u) << "release regions add no layer";
    EXPECT_EQ(tutora_ui::info_line(piano), "1 SAMPLES · 2 LAYERS · 4× ROUND ROBIN · 2 RELEASE ZONES · 2 MB");
    EXPECT_EQ(tutora_ui::info_line(Program{}), "0 SAMPLES · 0 LAYERS · 0 MB");
}

TEST(TutoraRules, TheSmallestZoneUnderThePointerWins) {
    const Rect plot{{0, 0}, {128, 127}};  // one point a key and a velocity step
    const tutora_ui::KeyRange all{0, 127};
    std::vector<tutora_ui::MapZone> zones(3);
    zones[0] = {7, 0, 127, 1, 127};    // the whole plot
    zones[1] = {8, 60, 63, 1, 64};     // a small one inside it
    zones[2] = {9, 60, 63, 65, 127};   // as large as the small one, above it
    struct Case {
        Vec2 at;
        std::optional<std::size_t> want;
    };
    for (const Case c : {Case{{62, 110}, 8}, Case{{62, 40}, 9}, Case{{20, 100}, 7}, Case{{200, 50}, std::nullopt}})
        EXPECT_EQ(tutora_ui::zone_at(zones, all, plot, c.at), c.want) << c.at.x << "," << c.at.y;
    // on equal areas the earlier one stays
    zones[2] = zones[1];
    zones[2].region = 10;
    EXPECT_EQ(tutora_ui::zone_at(zones, all, plot, {62, 110}), 8u);
}

TEST(TutoraRules, KnobTexts) {
    struct Case {
        std::function<std::string(float)> f;
        float v;
        const char* want;
    };
    const Case cases[] = {
        {tutora_ui::pan_text, 0.015f, "C"},      {tutora_ui::pan_text, -0.5f, "L50"},       {tutora_ui::pan_text, 0.3f, "R30"},
        {tutora_ui::cents_text, 12, "+12 ct"},   {tutora_ui::cents_text, 0, "+0 ct"},      {tutora_ui::cents_text, -7.4f, "-7 ct"},
        {tutora_ui::factor_text, 1, "1.00×"},    {tutora_ui::curve_text, 0.04f, "linear"}, {tutora_ui::curve_text, -0.5f, "soft"},
        {tutora_ui::curve_text, 0.5f, "hard"},   {tutora_ui::tone_text, -0.2f, "darker"},  {tutora_ui::tone_text, 0.02f, "flat"},
        {tutora_ui::transpose_text, 6.5f, "+7 st"}, {tutora_ui::transpose_text, -2.5f, "-3 st"}, {tutora_ui::bend_text, 2, "2 st"},
        {tutora_ui::bend_text, 12.5f, "13 st"},  {tutora_ui::bend_text, 0, "0 st"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.f(c.v), c.want) << c.v;
}

TEST(TutoraRules, TheWaveformOverviewFollowsTheSample) {
    // a sine of amplitude 0.5 for the first half, silence after it
    tutora_map::SampleData smp;
    smp.rate = 48000;
    smp.channels.assign(1, std::vector<std::int16_t>(48000, 0));
    for (std::size_t i = 0; i < 24000; ++i) smp.channels[0][i] = std::int16_t(std::lround(16384 * std::sin(2 * M_PI * 480 * double(i) / 48000)));
    const auto ov = tutora_ui::wave_overview(smp, 48000, 100);
    ASSERT_EQ(ov.size(), 100u);
    for (std::size_t c = 0; c < 50; ++c) {
        EXPECT_NEAR(ov[c].second, 0.5f, 0.001f) << c;  // each column spans several cycles
        EXPECT_NEAR(ov[c].first, -0.5f, 0.001f) << c;
    }
    for (std::size_t c = 50; c < 100; ++c) EXPECT_EQ(ov[c], (std::pair<float, float>{0, 0})) << c;
    // more columns than frames: each column still reads one frame
    const auto fine = tutora_ui::wave_overview(smp, 4, 8);
    EXPECT_EQ(fine.size(), 8u);
    EXPECT_GT(fine[2].second, 0.0f);
    tutora_map::SampleData empty;
    EXPECT_EQ(tutora_ui::wave_overview(empty, 2, 3)[1], (std::pair<float, float>{0, 0}));
    // a start edit of 100 ms at 48 kHz lies 4800 frames after the region's own start
    Region r = region(60, 60);
    EXPECT_EQ(tutora_ui::start_frame(r, 48000, 100), 4800u);
    r.offset = 1000;
    EXPECT_EQ(tutora_ui::start_frame(r, 48000, -50), 1000u) << "a negative start counts as none";
}

TEST(TutoraRules, VelocityResponseAndLfoShapes) {
    tutora::TutoraParams s;
    for (float v = 0.05f; v <= 1.0f; v += 0.05f) EXPECT_NEAR(tutora_ui::response_level(s, v), v, 1e-5f) << "the diagonal at " << v;
    s.velocity = 0;
    EXPECT_FLOAT_EQ(tutora_ui::response_level(s, 0.1f), 1.0f) << "no velocity range: always full";
    s.velocity = 1.5f;
    const float edge = std::sqrt(1 - 1 / 1.5f);  // where 1 - 1.5 (1 - v²) turns positive
    EXPECT_FLOAT_EQ(tutora_ui::response_level(s, edge - 0.01f), 0.0f);
    EXPECT_GT(tutora_ui::response_level(s, edge + 0.05f), 0.0f);
    s.velocity = 1;
    s.curve = -1;
    EXPECT_GT(tutora_ui::response_level(s, 0.5f), 0.5f) << "a soft curve bends upward";
    s.curve = 1;
    EXPECT_LT(tutora_ui::response_level(s, 0.5f), 0.5f);
    // two cycles across the preview: each shape repeats at half the width and keeps within -1..1
    for (std::uint8_t shape = 0; shape < 5; ++shape)
        for (float x = 0; x < 0.5f; x += 0.01f) {
            EXPECT_NEAR(tutora_ui::lfo_shape(shape, x), tutora_ui::lfo_shape(shape, x + 0.5f), 1e-4f) << int(shape) << " " << x;
            EXPECT_LE(std::abs(tutora_ui::lfo_shape(shape, x)), 1.0f);
        }
    EXPECT_NEAR(tutora_ui::lfo_shape(0, 0.125f), 1.0f, 1e-5f) << "the sine peaks a quarter into its cycle";
}

TEST(TutoraRules, TheLibraryListsFilesPresetsAndTheUsersOwn) {
    std::vector<tutora_ui::Entry> entries(2);
    entries[0] = {"/lib/Piano/Grand.sfz", "Piano", "Grand", {}};
    entries[1] = {"/lib/GM/gm.sf2", "GM", "gm", {{"Piano 1", 0, 12}, {"Standard", 128, 0}}};
    std::vector<tutora_ui::Preset> user(1);
    user[0].id = "Keys/Soft";
    user[0].category = "Keys";
    user[0].name = "Soft";
    user[0].path = "/presets/Keys/Soft.json";
    const patchlib::Lib lib = tutora_ui::library_list(entries, user);
    ASSERT_EQ(lib.entries.size(), 4u);
    EXPECT_EQ(lib.entries[0].key, "/lib/Piano/Grand.sfz");
    EXPECT_EQ(lib.entries[0].detail, "SFZ");
    EXPECT_EQ(lib.entries[1].key, "/lib/GM/gm.sf2#0:12");
    EXPECT_EQ(lib.entries[1].detail, "000:012");
    EXPECT_EQ(lib.entries[2].detail, "KIT 000");
    EXPECT_EQ(lib.entries[3].key, "preset:Keys/Soft");
    EXPECT_EQ(lib.entries[3].file, std::optional<std::string>("/presets/Keys/Soft.json"));
    EXPECT_EQ(lib.categories, (std::vector<std::string>{"Piano", "GM", "My presets"}));
    // edited: the named preset's settings differ, its name and key-switch counter aside
    tutora::TutoraParams s = user[0].params;
    s.preset = "Keys/Soft";
    s.ks_seq = 9;
    EXPECT_FALSE(tutora_ui::edited(s, user));
    s.gain_db = -1;
    EXPECT_TRUE(tutora_ui::edited(s, user));
    s.preset = "Keys/Gone";
    EXPECT_FALSE(tutora_ui::edited(s, user)) << "no such preset";
    EXPECT_EQ(tutora_ui::current_key(s), "preset:Keys/Gone");
}

// ------------------------------------------------------------ the editor on a track

// Around a control's place in the rig's frame (the editor at its design size).
Rect around(Vec2 p) { return {p - Vec2{8, 8}, p + Vec2{8, 8}}; }
const Rect LAYOUT_ROW{{900, 150}, {1320, 260}};
const Vec2 NEW_KEY{1062, 60}, UNEDIT_KEY{1062, 80}, ZONE_TUNE{870, 410}, CREATE_KEY{960, 462}, BUILD_KEY{900, 104};

// A Tutora track in an application of its own, its library in the test's home.
struct Rig {
    nullapp::Scope s{"tutora-editor"};
    tutora_test::Env config{"XDG_CONFIG_HOME", std::nullopt};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    harness::Harness h;
    std::uint64_t track = 0;
    Rig() {
        tutora_ui::rescan();
        tutora_ui::presets_refresh();
        track = setup::project(*a).add_instrument_track(instrument::Instrument::of(tutora::TutoraParams{}));
        a->selected_track = track;
        setup::commit(*a);
        h.in.screen = {1500, 1100};
    }
    ~Rig() { tutora_ui::rescan(); }
    fs::path library() const { return tutora_ui::library_dir(); }
    const tutora::TutoraParams& settings() const { return *a->project.track(track)->instrument->record<tutora::TutoraParams>(); }
    void frame() {
        h.frame([&](gui::Ui& ui) { instrument_ui::instrument_panel(*a, ui, track); });
    }
    void load(const std::string& path, std::uint16_t bank = 0, std::uint16_t program = 0) {
        tutora::TutoraParams p;
        p.path = path;
        p.bank = bank;
        p.program = program;
        a->session.set_instrument_live(track, instrument::Instrument::of(p));
        a->session.end_value_gesture();
    }
    std::optional<std::size_t> zone() {
        const auto* z = h.ctx.find<std::optional<std::size_t>>(tutora_ui::state_id("tutora-zone", track));
        return z ? *z : std::nullopt;
    }
    tutora::ProgramRef program() {
        const tutora::SlotRef slot = tutora::request(settings());
        if (!slot || !settle([&] { return slot->done.load(); })) return nullptr;
        return slot->loaded();
    }
    std::size_t steps() const { return a->session.history.undo_list().size(); }
};

// Each zone of the program, drawn by the map alone, answers a click at its middle with its own region.
void expect_clickable_zones(const Program& p) {
    harness::Harness h;
    h.in.screen = {1300, 300};
    std::bitset<128> mapped, held;
    const std::vector<tutora_ui::MapZone> zones = tutora_ui::map_zones(p, std::nullopt, {}, std::nullopt, tutora::TutoraParams{}, mapped);
    ASSERT_FALSE(zones.empty());
    const tutora_ui::KeyRange range = tutora_ui::key_range(p);
    Rect screen;
    tutora_ui::MapResult got;
    const auto draw = [&](gui::Ui& ui) {
        screen = {ui.cursor(), ui.cursor() + Vec2{1284, 176}};
        got = tutora_ui::zone_map(ui, range, zones, {}, held, mapped, 1284, 176);
    };
    h.frame(draw);
    const Rect plot = tutora_ui::map_plot(screen);
    const float w = plot.width() / float(range.hi - range.lo + 1);
    for (const tutora_ui::MapZone& z : zones) {
        const Vec2 mid{plot.min.x + w * (float(z.lokey - range.lo) + float(z.hikey - z.lokey + 1) / 2),
                       plot.max.y - plot.height() * (float(z.lovel) + float(z.hivel)) / 2 / 127};
        const auto want = tutora_ui::zone_at(zones, range, plot, mid);
        h.click(mid, draw);
        ASSERT_NE(std::get_if<tutora_ui::MapResult::Zone>(&got.click), nullptr) << "zone of region " << z.region;
        EXPECT_EQ(std::get<tutora_ui::MapResult::Zone>(got.click).region, want.value_or(999));
        EXPECT_EQ(p.regions[*want].lokey <= z.hikey && p.regions[*want].hikey >= z.lokey, true);
    }
    // a click on the keyboard row names the key and no zone
    h.click({plot.min.x + w * 0.5f, plot.max.y + 20}, draw);
    EXPECT_EQ(got.clicked_key, std::optional<std::uint8_t>(range.lo));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(got.click));
}

// An SFZ of two layers over three key ranges, with a release zone, in the library.
fs::path write_sfz(const fs::path& dir) {
    fs::create_directories(dir);
    std::string text = "<group> trigger=attack\n";
    for (const int root : {48, 60, 72})
        for (const auto& [lo, hi] : {std::pair{1, 80}, {81, 127}}) {
            const std::string f = "n" + std::to_string(root) + "_" + std::to_string(lo) + ".wav";
            tutora_test::write_wav(dir / f, tutora_test::tone(root, 44100, 0.05, {0.4}), 44100);
            text += "<region> sample=" + f + " lokey=" + std::to_string(root - 6) + " hikey=" + std::to_string(root + 5) +
                    " pitch_keycenter=" + std::to_string(root) + " lovel=" + std::to_string(lo) + " hivel=" + std::to_string(hi) + "\n";
        }
    text += "<group> trigger=release\n<region> sample=n60_1.wav lokey=42 hikey=77\n";
    std::ofstream(dir / "Pluck.sfz") << text;
    return dir / "Pluck.sfz";
}

TEST(TutoraEditor, AnSfzLoadsAndItsZonesAreOnTheMap) {
    Rig r;
    const fs::path sfz = write_sfz(r.library() / "Keys" / "Pluck");
    r.frame();
    EXPECT_TRUE(r.h.ctx.find<bool>(tutora_ui::state_id("tutora-browse", r.track)) &&
                *r.h.ctx.find<bool>(tutora_ui::state_id("tutora-browse", r.track)))
        << "nothing loaded: the library shows";
    r.load(sfz.string());
    const tutora::ProgramRef prog = r.program();
    ASSERT_TRUE(prog);
    ASSERT_EQ(prog->regions.size(), 7u);
    expect_clickable_zones(*prog);

    // in the editor: the library was left open, so close it and pick a zone on the page
    r.h.ctx.data<bool>(tutora_ui::state_id("tutora-browse", r.track)) = false;
    r.frame();
    r.frame();
    std::optional<Vec2> hit;
    for (float y = 136; y < 420 && !hit; y += 8) {
        r.h.click({650, y}, [&](gui::Ui& ui) { instrument_ui::instrument_panel(*r.a, ui, r.track); });
        if (r.zone()) hit = Vec2{650, y};
    }
    ASSERT_TRUE(hit) << "a click on the map picks a zone";
    const std::size_t picked = *r.zone();
    EXPECT_NE(prog->regions[picked].trigger, tutora_map::stored(tutora_map::Trigger::Release));
    EXPECT_LE(prog->regions[picked].lokey, 60);  // the middle of the map lies in the middle key range
    EXPECT_GE(prog->regions[picked].hikey, 60);

    // the zone's Tune knob writes an edit, and turning it back takes the edit away; each a step
    const auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*r.a, ui, r.track); };
    const auto tune = harness::find_hover(r.h, "Tune:", draw, around(ZONE_TUNE), {8, 8});
    ASSERT_TRUE(tune) << "the ZONE SETTINGS box shows with a zone picked";
    const std::size_t before = r.steps();
    r.h.move(*tune);
    r.h.in.wheel = {0, 1};
    r.frame();
    r.frame();
    ASSERT_EQ(r.settings().zones.size(), 1u);
    EXPECT_EQ(r.settings().zones[0].region, picked);
    EXPECT_GT(r.settings().zones[0].tune, 0.0f);
    const auto unedit = harness::find_hover(r.h, "Clear your edits on 1 zone(s)", draw, around(UNEDIT_KEY), {8, 8});
    ASSERT_TRUE(unedit) << "UNEDIT counts the edits";
    // a double click sets it back to zero
    r.h.press();
    r.frame();
    r.h.release();
    r.frame();
    r.h.press();
    r.frame();
    r.h.release();
    r.frame();
    r.frame();
    EXPECT_TRUE(r.settings().zones.empty()) << "a zone back at zero keeps no edit";
    EXPECT_TRUE(harness::find_hover(r.h, "No zone edits", draw, {*unedit, *unedit + Vec2{1, 1}}));
    EXPECT_GE(r.steps(), before + 1);
    // a click on the empty plot beside the zones (keys above 77) drops the selection again
    r.h.click({1250, hit->y + 20}, draw);
    EXPECT_EQ(r.zone(), std::nullopt);
}

// The FILTER box's "?" names the stored mode and says what it does; its
// chooser offers the five plain modes, so a stored character mode (Acid)
// lights none and the leftmost segment stores LP24; the LFO's shape keys
// are wave pictures named on hover; the AMP ENVELOPE chooser is 140 wide.
TEST(TutoraEditor, TheFilterHelpTheFiveModesAndTheShapeKeys) {
    Rig r;
    const fs::path sfz = write_sfz(r.library() / "Keys" / "Pluck");
    r.load(sfz.string());
    ASSERT_TRUE(r.program());
    r.h.ctx.data<bool>(tutora_ui::state_id("tutora-browse", r.track)) = false;
    tutora::TutoraParams p = r.settings();
    p.fmode = synth::FilterMode(6);
    r.a->session.set_instrument_live(r.track, instrument::Instrument::of(p));
    r.a->session.end_value_gesture();
    const auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*r.a, ui, r.track); };
    r.frame();
    r.frame();
    const Rect page{{0, 0}, {1500, 1100}};
    const auto help = harness::find_hover(r.h, "Acid: Diode-style low-pass: thin, squelchy resonance for acid lines", draw, page);
    ASSERT_TRUE(help) << "the ? names the stored mode";
    // the chooser under the FILTER title: each segment clicked in turn from the left
    std::vector<int> stored;
    for (const Vec2 pt : harness::control_points(r.h, draw, {{help->x - 480, help->y + 8}, {help->x + 12, help->y + 40}}, false)) {
        const int before = int(r.settings().fmode);
        r.h.click(pt, draw);
        if (int(r.settings().fmode) != before) stored.push_back(int(r.settings().fmode));
    }
    EXPECT_EQ(stored, (std::vector<int>{0, 1, 2, 3, 4})) << "five segments, LP24 first";
    EXPECT_TRUE(harness::find_hover(r.h, "Notch: Notch", draw, around(*help)));
    // the LFO shapes: each a picture with its name as hover text
    for (const char* shape : {"Sine", "Tri", "Saw", "Square", "S&H"})
        EXPECT_TRUE(harness::find_hover(r.h, shape, draw, {{0, 400}, {1500, 900}}, {10, 10})) << shape;
}

// A font of our own: one preset of two zones split at middle C, each sample `points` long.
sf2test::Bytes split_font(std::size_t points) {
    sf2test::Font f;
    f.samples = {{"low", wavtest::sine(220, 44100, points, 0.5), 100, int(points) - 100, 44100, 57},
                 {"high", wavtest::sine(440, 44100, points, 0.5), 100, int(points) - 100, 44100, 69}};
    f.instruments = {{"Split", {{{{43, 0 | (59 << 8)}, {53, 0}}}, {{{43, 60 | (127 << 8)}, {53, 1}}}}}};
    f.presets = {{"Split", 0, 0, {{{{41, 0}}}}}};
    return f.bytes();
}

TEST(TutoraEditor, ASoundFontPresetLoadsAndItsZonesAreOnTheMap) {
    Rig r;
    fs::path sf2 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    std::uint16_t program = 0;
#if defined(TDL_SANITIZED)
    sf2 = "/nonexistent";  // the large General MIDI font loads too slowly under the sanitizers
#endif
    if (!fs::exists(sf2)) {
        sf2 = r.library() / "Fonts" / "split.sf2";
        sf2test::write(sf2, split_font(4000));
    } else {
        program = 11;  // a small preset (vibraphone), quick to load
    }
    r.load(sf2.string(), 0, program);
    const tutora::ProgramRef prog = r.program();
    ASSERT_TRUE(prog) << tutora::request(r.settings())->error_text();
    ASSERT_FALSE(prog->regions.empty());
    expect_clickable_zones(*prog);
}

TEST(TutoraEditor, AFolderOfSamplesBuildsAnInstrument) {
    Rig r;
    const fs::path folder = r.s.dir / "recordings" / "Strings";
    fs::create_directories(folder);
    for (const auto& [name, note] : {std::pair{"Strings_C3.wav", 48}, {"Strings_E3.wav", 52}, {"Strings_G3.wav", 55}})
        tutora_test::write_wav(folder / name, tutora_test::tone(note, 44100, 0.4, {0.5, 0.2}), 44100);
    tutora_ui::start_build(r.h.ctx, r.track, folder, "Strings");
    const auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*r.a, ui, r.track); };
    const auto job = *r.h.ctx.find<std::shared_ptr<tutora_build::Job>>(tutora_ui::state_id("tutora-build", r.track));
    ASSERT_TRUE(settle([&] {
        std::lock_guard l(job->lock);
        return job->finished;
    }));
    {
        std::lock_guard l(job->lock);
        ASSERT_FALSE(job->error) << *job->error;
        ASSERT_EQ(job->found.size(), 3u);
    }
    r.frame();
    // the layout chooser and the two keys show no hover text (the label under the chooser explains the layout)
    const auto keys = harness::rects_where(r.h, [&] { r.h.frame(draw); }, [](const gui::Context::Interaction& i) {
        return i.sense == gui::Sense::Click && i.rect.contains(CREATE_KEY);
    });
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_FLOAT_EQ(keys[0].width(), 76) << "CREATE";
    const std::optional<Vec2> create = keys[0].center();
    const Vec2 cancel{keys[0].max.x + 6 + 32, keys[0].center().y};
    std::vector<Vec2> quiet = harness::control_points(r.h, draw, LAYOUT_ROW);
    ASSERT_GE(quiet.size(), 2u) << "MELODIC and ONE PER KEY";
    quiet.push_back(*create);
    quiet.push_back(cancel);
    for (const Vec2 at : quiet) {
        r.h.move(at);
        r.h.frame(draw);
        r.h.in.time += 2.0;
        r.h.frame(draw);
        EXPECT_EQ(r.h.out.tooltip, "") << at.x << ", " << at.y;
    }
    const std::size_t before = r.steps();
    r.h.click(*create, draw);
    const tutora::TutoraParams& s = r.settings();
    EXPECT_EQ(s.name, "Strings");
    EXPECT_EQ(fs::path(s.path).parent_path(), r.library() / "My Instruments");
    EXPECT_TRUE(fs::exists(s.path));
    EXPECT_EQ(r.steps(), before + 1) << "the new instrument is one undo step";
    EXPECT_FALSE(*r.h.ctx.find<std::shared_ptr<tutora_build::Job>>(tutora_ui::state_id("tutora-build", r.track)))
        << "the build view closed";
    // a folder whose one file has neither a note in its name nor a pitch: the write fails, the view stays with the reason
    const fs::path noise = r.s.dir / "recordings" / "Noise";
    std::vector<float> hiss(22050);
    std::uint32_t seed = 1;
    for (float& v : hiss) v = float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1u << 24) - 0.5f;
    tutora_test::write_wav(noise / "hiss.wav", hiss, 44100);
    tutora_ui::start_build(r.h.ctx, r.track, noise, "Noise");
    const auto bad = *r.h.ctx.find<std::shared_ptr<tutora_build::Job>>(tutora_ui::state_id("tutora-build", r.track));
    ASSERT_TRUE(settle([&] {
        std::lock_guard l(bad->lock);
        return bad->finished;
    }));
    const tutora::TutoraParams kept = r.settings();
    r.h.click(*create, draw);
    {
        std::lock_guard l(bad->lock);
        ASSERT_TRUE(bad->error) << "the failed write is told";
        EXPECT_FALSE(bad->error->empty());
    }
    EXPECT_EQ(r.settings(), kept);
    EXPECT_TRUE(*r.h.ctx.find<std::shared_ptr<tutora_build::Job>>(tutora_ui::state_id("tutora-build", r.track))) << "the view stays";

        // a second build, closed again by NEW, which is lit while the build view shows
    tutora_ui::start_build(r.h.ctx, r.track, folder, "Strings");
    r.frame();
    const auto fresh = harness::find_hover(r.h, "Build an instrument", draw, around(NEW_KEY), {8, 8});
    ASSERT_TRUE(fresh);
    r.h.click(*fresh, draw);
    EXPECT_FALSE(*r.h.ctx.find<std::shared_ptr<tutora_build::Job>>(tutora_ui::state_id("tutora-build", r.track)));
    EXPECT_EQ(r.settings().path, s.path) << "closing a build changes nothing";
        // the instrument plays its three samples where they were named
    const tutora::ProgramRef prog = r.program();
    ASSERT_TRUE(prog);
    EXPECT_EQ(prog->samples.size(), 3u);
    std::vector<int> roots;
    for (const auto& reg : prog->regions) roots.push_back(reg.root);
    std::sort(roots.begin(), roots.end());
    EXPECT_EQ(roots, (std::vector<int>{48, 52, 55}));
}

// The start-up build switch starts one build per track and run, named after
// the folder's last named part, or with no name when the path has none.
TEST(TutoraEditor, TheStartUpBuildSwitchBuildsOnceWithTheFoldersName) {
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "named folder" : "no named part");
        Rig r;
        const fs::path folder = r.s.dir / "Strings";
        fs::create_directories(folder);
        tutora_test::write_wav(folder / "Strings_C3.wav", tutora_test::tone(48, 44100, 0.2, {0.5, 0.2}), 44100);
        const tutora_test::Env build{"TDL_TBUILD", named ? folder.string() : (folder / "..").string()};
        r.frame();
        const auto* job = r.h.ctx.find<std::shared_ptr<tutora_build::Job>>(tutora_ui::state_id("tutora-build", r.track));
        ASSERT_TRUE(job && *job);
        const std::shared_ptr<tutora_build::Job> first = *job;
        const auto* set = r.h.ctx.find<tutora_build::BuildSettings>(tutora_ui::state_id("tutora-build-set", r.track));
        ASSERT_TRUE(set);
        EXPECT_EQ(set->name, named ? "Strings" : "");
        ASSERT_TRUE(settle([&] {
            std::lock_guard l(first->lock);
            return first->finished;
        }));
        r.frame();
        EXPECT_EQ(*r.h.ctx.find<std::shared_ptr<tutora_build::Job>>(tutora_ui::state_id("tutora-build", r.track)), first)
            << "started once";
    }
}

TEST(TutoraEditor, AFreeInstrumentDownloadsWithProgressOrLeavesNothing) {
    Rig r;
    testsupport::FileServer server;
    const sf2test::Bytes font = split_font(64 * 1024);  // long enough to be seen arriving
    const std::string body(font.begin(), font.end());
    server.put("/gm.sf2", testsupport::FileServer::File{200, body, 0, 16 * 1024, 40});
    const tutora_ui::Starter rows[] = {
        {"Test GM", "test font", "CC0, the tests", server.url("/gm.sf2"), "GM.sf2", 1, false},
        {"Refused", "not there", "CC0, the tests", server.url("/missing.sf2"), "Missing.sf2", 1, false},
    };
    // the rows' states are the process's: a repeated run starts from what the last one left
    for (const auto& row : rows) tutora_ui::set_download_state(row, {});
    instrument_ui::LibAct act;
    const auto draw = [&](gui::Ui& ui) {
        act = {};
        tutora_ui::free_panel_rows(ui, act, rows, 380, 300);
    };
    r.h.frame(draw);
    const auto get = harness::find_hover(r.h, "Download 1 MB", draw, {{250, 40}, {380, 100}}, {6, 4});
    ASSERT_TRUE(get);
    r.h.click(*get, draw);
    bool progressed = false;
    ASSERT_TRUE(settle([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(8));  // a frame now and then, as the panel asks
        r.h.frame(draw);
        const tutora_ui::Dl d = tutora_ui::download_state("Test GM");
        if (d.kind == tutora_ui::Dl::Kind::Downloading && d.received > 0 && r.h.out.repaint_at < r.h.in.time + 1) progressed = true;
        return d.kind == tutora_ui::Dl::Kind::Done || d.kind == tutora_ui::Dl::Kind::Failed;
    }));
    EXPECT_TRUE(progressed) << "the bar showed bytes arriving, and the panel asked to be drawn again";
    ASSERT_EQ(tutora_ui::download_state("Test GM").kind, tutora_ui::Dl::Kind::Done) << tutora_ui::download_state("Test GM").message;
    EXPECT_TRUE(tutora_ui::installed(rows[0]));
    const auto open = harness::find_hover(r.h, "Load Test GM", draw, {{250, 40}, {380, 100}}, {6, 4});
    ASSERT_TRUE(open) << "an installed row offers OPEN";
    EXPECT_TRUE(harness::find_hover(r.h, "Delete Test GM", draw, {{250, 40}, {380, 100}}, {6, 4}));
    r.h.move(*open);
    r.h.frame(draw);
    r.h.press();
    r.h.frame(draw);
    r.h.release();
    r.h.frame(draw);
    const auto* load = std::get_if<instrument_ui::LibLoad>(&act);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->key, tutora_ui::open_path(rows[0]).string());

    // DEL asks once more: a second click within three seconds deletes, one after them only asks again
    const auto del = harness::find_hover(r.h, "Delete Test GM", draw, {{250, 40}, {380, 100}}, {6, 4});
    ASSERT_TRUE(del);
    r.h.click(*del, draw);
    r.h.in.time += 4;
    r.h.click(*del, draw);
    EXPECT_TRUE(tutora_ui::installed(rows[0])) << "the first question had lapsed";
    r.h.click(*del, draw);
    EXPECT_FALSE(tutora_ui::installed(rows[0]));
    EXPECT_EQ(tutora_ui::download_state("Test GM").kind, tutora_ui::Dl::Kind::Idle);
    EXPECT_TRUE(harness::find_hover(r.h, "Download 1 MB", draw, {{250, 40}, {380, 100}}, {6, 4})) << "GET again";

    // the refused one shows RETRY with curl's reason and leaves nothing behind
    const auto get2 = harness::find_hover(r.h, "Download 1 MB", draw, {{250, 88}, {380, 150}}, {6, 4});
    ASSERT_TRUE(get2);
    r.h.click(*get2, draw);
    ASSERT_TRUE(settle([&] { return tutora_ui::download_state("Refused").kind == tutora_ui::Dl::Kind::Failed; }));
    const std::string why = tutora_ui::download_state("Refused").message;
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(harness::find_hover(r.h, why, draw, {{250, 88}, {380, 150}}, {6, 4})) << "RETRY tells why";
    EXPECT_FALSE(fs::exists(r.library() / "Refused"));
    EXPECT_FALSE(fs::exists(r.library() / ".downloads" / "Missing.sf2"));
}

// The delete key's right click opens a context menu of one item that fetches
// the instrument afresh; a click beside the menu or Escape closes it and
// changes nothing.
TEST(TutoraEditor, RightClickOnDeleteOffersADownloadAgain) {
    Rig r;
    testsupport::FileServer server;
    const sf2test::Bytes font = split_font(4000);
    server.put("/gm.sf2", testsupport::FileServer::File{200, std::string(font.begin(), font.end()), 0, 0, 0});
    const tutora_ui::Starter rows[] = {{"Test GM", "test font", "CC0, the tests", server.url("/gm.sf2"), "GM.sf2", 1, false}};
    tutora_ui::set_download_state(rows[0], {});
    instrument_ui::LibAct act;
    const auto draw = [&](gui::Ui& ui) {
        act = {};
        tutora_ui::free_panel_rows(ui, act, rows, 380, 300);
    };
    const auto done = [&] { return tutora_ui::download_state("Test GM").kind == tutora_ui::Dl::Kind::Done; };
    r.h.frame(draw);
    const auto get = harness::find_hover(r.h, "Download 1 MB", draw, {{250, 40}, {380, 100}}, {6, 4});
    ASSERT_TRUE(get);
    r.h.click(*get, draw);
    ASSERT_TRUE(settle(done)) << tutora_ui::download_state("Test GM").message;
    r.h.frame(draw);
    const auto del = harness::find_hover(r.h, "Delete Test GM", draw, {{250, 40}, {380, 100}}, {6, 4});
    ASSERT_TRUE(del);
    const fs::path file = tutora_ui::open_path(rows[0]);
    ASSERT_TRUE(fs::exists(file));
    // the menu lies below the pointer, clear of the row's own keys
    const gui::Rect below{{0, del->y + 10}, {380, del->y + 30}};
    EXPECT_TRUE(harness::control_points(r.h, draw, below, false).empty()) << "nothing there before the right click";
    r.h.right_click(*del, draw);
    std::vector<gui::Vec2> item = harness::control_points(r.h, draw, below, false);
    ASSERT_EQ(item.size(), 1u) << "the menu holds one item";
    r.h.click({20, 20}, draw);
    EXPECT_TRUE(harness::control_points(r.h, draw, below, false).empty()) << "a click beside it closes the menu";
    EXPECT_TRUE(tutora_ui::installed(rows[0]));
    r.h.right_click(*del, draw);
    ASSERT_EQ(harness::control_points(r.h, draw, below, false).size(), 1u);
    r.h.key(gui::Key::Escape);
    r.h.frame(draw);
    EXPECT_TRUE(harness::control_points(r.h, draw, below, false).empty()) << "Escape closes the menu";
    EXPECT_TRUE(tutora_ui::installed(rows[0]));

    // its item removes the instrument and downloads it again
    fs::remove(file);
    fs::create_directories(file.parent_path());
    { std::ofstream(file) << "stale"; }
    r.h.right_click(*del, draw);
    item = harness::control_points(r.h, draw, below, false);
    ASSERT_EQ(item.size(), 1u);
    r.h.click(item[0], draw);
    EXPECT_TRUE(harness::control_points(r.h, draw, below, false).empty()) << "the menu closes after its choice";
    ASSERT_TRUE(settle([&] { return tutora_ui::download_state("Test GM").kind == tutora_ui::Dl::Kind::Done && fs::exists(file); }))
        << tutora_ui::download_state("Test GM").message;
    EXPECT_EQ(fs::file_size(file), font.size()) << "the file came afresh";
}

// ------------------------------------------------------------ sampling

tutora_ui::SessionActs pressed(tutora_ui::SessionActs::Pause pause, bool back = false, bool retake = false, bool skip = false,
                               std::optional<std::size_t> chosen = std::nullopt) {
    tutora_ui::SessionActs a;
    a.pause = pause;
    a.back = back;
    a.retake = retake;
    a.skip = skip;
    a.chosen = chosen;
    return a;
}

TEST(TutoraSampling, TheSessionKeysMoveTheStepAndKeepItsPhase) {
    using Acts = tutora_ui::SessionActs;
    using Ph = tutora_capture::Phase;
    tutora_capture::Settings set = tutora_capture::Settings::from_profile(0);
    set.lo = 60;
    set.hi = 63;
    set.layers = 1;
    set.rr = 1;
    set.release = set.pedal_layer = set.noises = false;
    const std::vector<tutora_capture::Step> plan = tutora_capture::plan(set);
    const std::size_t n = plan.size();
    ASSERT_GE(n, 3u);
    struct Case {
        const char* what;
        Ph::Name phase;
        std::size_t current;
        Acts acts;
        std::optional<std::size_t> last;
        Ph want;
        std::size_t want_current;
    };
    const Case cases[] = {
        {"pause drops the take", Ph::Record, 1, pressed(Acts::Pause::Pause), {}, {Ph::Paused, 0}, 1},
        {"resume waits 0.3 s first", Ph::Paused, 1, pressed(Acts::Pause::Resume), {}, {Ph::Gap, 14400}, 1},
        {"resume after the last step is done", Ph::Paused, n, pressed(Acts::Pause::Resume), {}, {Ph::Done, 0}, n},
        {"resume while not paused does nothing", Ph::Wait, 1, pressed(Acts::Pause::Resume), {}, {Ph::Wait, 0}, 1},
        {"back at the first step stays there", Ph::Wait, 0, pressed(Acts::Pause::None, true), {}, {Ph::Wait, 0}, 0},
        {"back while paused stays paused", Ph::Paused, 2, pressed(Acts::Pause::None, true), {}, {Ph::Paused, 0}, 1},
        {"skip on the last step is done", Ph::Record, n - 1, pressed(Acts::Pause::None, false, false, true), {}, {Ph::Done, 0}, n},
        {"skip while measuring the room keeps measuring", Ph::Floor, 0, pressed(Acts::Pause::None, false, false, true), {}, {Ph::Floor, 0}, 1},
        {"retake goes to the last take", Ph::Wait, 2, pressed(Acts::Pause::None, false, true), std::size_t(0), {Ph::Wait, 0}, 0},
        {"retake before any take does nothing", Ph::Record, 2, pressed(Acts::Pause::None, false, true), {}, {Ph::Record, 0}, 2},
        {"a chosen step", Ph::Gap, 0, pressed(Acts::Pause::None, false, false, false, std::size_t(2)), {}, {Ph::Wait, 0}, 2},
    };
    for (const Case& c : cases) {
        tutora_capture::Session s = tutora_capture::Session::make(set, plan, "/nonexistent/session", 48000);
        s.phase = {c.phase, 0};
        s.current = c.current;
        s.take_l.assign(100, 0.5f);
        s.message = "Too quiet";
        tutora_ui::apply_session_acts(s, c.acts, c.last);
        EXPECT_EQ(s.phase, c.want) << c.what;
        EXPECT_EQ(s.current, c.want_current) << c.what;
        const bool moved = c.acts.pause == Acts::Pause::Pause || c.want_current != c.current ||
                           (c.acts.retake && c.last) || c.acts.skip || c.acts.chosen || c.acts.back;
        EXPECT_EQ(s.take_l.empty(), moved) << c.what << ": a step started again drops the take in progress";
        if (c.acts.pause == Acts::Pause::Pause) {
            EXPECT_EQ(s.message, "Too quiet") << "pausing keeps the message";
        }
    }
}

// The PLAN box's round-robin stepper: its right arrow asks for one more
// take of each note, up to six, and the left one takes them away down to
// one; the session then records that many takes of each note.
TEST(TutoraSampling, TheRoundRobinStepperSetsTheTakesOfEachNote) {
    Rig r;
    r.h.ctx.data<bool>(tutora_ui::state_id("tutora-sample", r.track)) = true;
    const auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*r.a, ui, r.track); };
    const auto takes = [&] {
        r.frame();
        const auto* set = r.h.ctx.find<tutora_capture::Settings>(tutora_ui::state_id("tutora-sample-set", r.track));
        return set ? int(set->rr) : -1;
    };
    ASSERT_EQ(takes(), 1) << "a new plan takes each note once";
    // the stepper's middle, 140 points less its two 18-point arrows, is its drag area
    std::vector<gui::Context::Interaction> seen;
    r.h.ctx.interactions = &seen;
    r.frame();
    r.h.ctx.interactions = nullptr;
    std::erase_if(seen, [](const auto& i) { return i.sense != gui::Sense::Drag || std::fabs(i.rect.width() - 104) > 0.5f; });
    ASSERT_EQ(seen.size(), 1u) << "one stepper of that width in the plan";
    const gui::Rect mid = seen.front().rect;
    const Vec2 more{mid.max.x + 9, mid.center().y}, fewer{mid.min.x - 9, mid.center().y};
    for (int want = 2; want <= 6; ++want) {
        r.h.in.time += 1.0;
        r.h.click(more, draw);
        EXPECT_EQ(takes(), want);
    }
    r.h.in.time += 1.0;
    r.h.click(more, draw);
    EXPECT_EQ(takes(), 6) << "six at most";
    for (int want = 5; want >= 1; --want) {
        r.h.in.time += 1.0;
        r.h.click(fewer, draw);
        EXPECT_EQ(takes(), want);
    }
    r.h.in.time += 1.0;
    r.h.click(fewer, draw);
    EXPECT_EQ(takes(), 1) << "one at least";
    r.h.in.time += 1.0;
    r.h.click(more, draw);
    const auto* set = r.h.ctx.find<tutora_capture::Settings>(tutora_ui::state_id("tutora-sample-set", r.track));
    ASSERT_TRUE(set);
    const std::vector<tutora_capture::Step> plan = tutora_capture::plan(*set);
    std::size_t firsts = 0, seconds = 0;
    for (const tutora_capture::Step& st : plan) {
        if (st.part.kind != tutora_capture::PartKind::Sustain) continue;
        EXPECT_EQ(st.rrs, 2);
        (st.rr == 0 ? firsts : seconds) += 1;
    }
    EXPECT_GT(firsts, 0u);
    EXPECT_EQ(seconds, firsts) << "the plan records a second take of each note";
}

// Tutora over MIDI: the output is picked from a drop-down of the system's
// MIDI outputs, by a click on its row or by typing its name's start; an
// output that is gone still shows its name until another is picked.
TEST(TutoraSampling, TheMidiOutputIsPickedFromADropDown) {
    Rig r;
    r.h.ctx.data<bool>(tutora_ui::state_id("tutora-sample", r.track)) = true;
    const auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*r.a, ui, r.track); };
    r.frame();
    auto* set = r.h.ctx.find<tutora_capture::Settings>(tutora_ui::state_id("tutora-sample-set", r.track));
    ASSERT_TRUE(set);
    // the outputs the system lists, read once and kept while the test runs
    r.h.ctx.data<double>(gui::Id::root().with("tutora-midi-outs-read")) = 1e9;
    r.h.ctx.data<std::vector<std::string>>(gui::Id::root().with("tutora-midi-outs")) = {"Desk Synth", "Loop Port", "Rack Module"};
    const_cast<tutora_capture::Settings*>(set)->midi_out = "Unplugged Box";
    r.frame();
    const auto rows = [&] { return harness::popup_rows(r.h, [&] { r.frame(); }); };
    ASSERT_TRUE(rows().empty());
    r.h.ctx.open_popup(gui::Id::root().with("choose").with(device::key(r.track, "mout").value));
    const std::vector<Rect> listed = rows();
    ASSERT_EQ(listed.size(), 3u);
    const Vec2 face = harness::chooser_face(listed);
    r.h.key(gui::Key::Escape);
    r.frame();
    EXPECT_FALSE(r.h.ctx.any_popup());
    r.h.click(face, draw);
    ASSERT_TRUE(r.h.ctx.any_popup()) << "a click on the face opens the list";
    EXPECT_EQ(set->midi_out, "Unplugged Box") << "opening it picks nothing";
    r.h.click(listed[2].center(), draw);
    EXPECT_FALSE(r.h.ctx.any_popup());
    EXPECT_EQ(set->midi_out, "Rack Module");
    // by keys: open, type "lo", Enter
    r.h.click(face, draw);
    ASSERT_TRUE(r.h.ctx.any_popup());
    r.h.type("lo");
    r.frame();
    r.h.key(gui::Key::Enter);
    r.frame();
    EXPECT_FALSE(r.h.ctx.any_popup());
    EXPECT_EQ(set->midi_out, "Loop Port");
}

// The PLAN box's switches for the extra takes are the ones the kind of
// instrument has, and their row wraps where the box is narrow: at the
// view's narrowest the box is 304 points wide (its body 8 points inside
// it, beside the 544-point box and 8 points of room), too narrow for the
// piano's three.
TEST(TutoraSampling, TheExtraTakeSwitchesWrapInANarrowPlan) {
    Rig r;
    const char* const LABELS[] = {"Release samples", "Pedal-down layer", "Noises"};
    struct Case {
        std::size_t profile;
        float width;
        std::vector<const char*> shown;
        std::size_t rows;
    };
    const Case cases[] = {
        {0, 1300, {LABELS[0], LABELS[1], LABELS[2]}, 1},
        {0, 856, {LABELS[0], LABELS[1], LABELS[2]}, 2},
        {4, 856, {LABELS[0], LABELS[2]}, 1},
        {2, 856, {LABELS[0]}, 1},
        {6, 856, {}, 0},
        {8, 856, {}, 0},
    };
    for (const Case& c : cases) {
        const std::string what = tutora_capture::PROFILES[c.profile].name + std::string(" at ") + std::to_string(int(c.width));
        r.h.ctx.data<tutora_capture::Settings>(tutora_ui::state_id("tutora-sample-set", r.track)) =
            tutora_capture::Settings::from_profile(c.profile);
        tutora::TutoraParams params;
        bool commit = false;
        const auto frame = [&] {
            r.h.frame([&](gui::Ui& ui) { tutora_ui::sample_view(*r.a, ui, r.track, params, commit, c.width, 586); });
        };
        frame();
        const float extra = std::max(c.width - 856, 0.0f), body_left = 544 + 11 * extra / 17 + 8 + 8,
                    body_right = body_left + 304 + 6 * extra / 17 - 16;
        std::set<float> rows;
        std::size_t found = 0;
        for (const char* label : LABELS) {
            const std::vector<Rect> at = harness::rects_of_size(r.h, {device::toggle_width(r.h.ctx, label), 18}, frame);
            const bool want = std::find(c.shown.begin(), c.shown.end(), label) != c.shown.end();
            ASSERT_EQ(at.size(), want ? 1u : 0u) << what << ": " << label;
            if (!want) continue;
            ++found;
            rows.insert(at[0].min.y);
            EXPECT_GE(at[0].min.x, body_left - 0.5f) << what << ": " << label;
            EXPECT_LE(at[0].max.x, body_right + 0.5f) << what << ": " << label << " stays inside the box";
        }
        EXPECT_EQ(found, c.shown.size()) << what;
        EXPECT_EQ(rows.size(), c.rows) << what;
    }
}

// The recording screen's meter read-out: whole decibels, each with its sign,
// silence at the floor of -120 dB.
TEST(TutoraSampling, TheMeterReadsWholeDecibelsWithTheirSign) {
    struct Case {
        float level, room;
        const char* want;
    };
    const Case cases[] = {
        {0, 0, "INPUT -120 dB   ROOM -120 dB"},
        {1, 0.0005f, "INPUT +0 dB   ROOM -66 dB"},
        {0.96f, 0.001f, "INPUT +0 dB   ROOM -60 dB"},  // -0.35 dB rounds to 0
        {0.5f, 0.001f, "INPUT -6 dB   ROOM -60 dB"},
        {2, 0.0005f, "INPUT +6 dB   ROOM -66 dB"},
    };
    for (const Case& c : cases) EXPECT_EQ(tutora_ui::meter_readout(c.level, c.room), c.want) << c.level;
}

TEST(TutoraSampling, APickedProfileKeepsTheChannels) {
    std::size_t mic = 0, midi_a = 0, midi_b = 0;
    for (std::size_t i = 0; i < tutora_capture::PROFILES.size(); ++i)
        if (tutora_capture::is_synth(tutora_capture::PROFILES[i].kind)) (midi_a ? midi_b : midi_a) = i;
        else mic = i;
    ASSERT_TRUE(midi_a && midi_b);
    tutora_capture::Settings old = tutora_capture::Settings::from_profile(midi_a);
    old.channel = 5;
    old.left = 2;
    old.right = 3;
    old.midi_out = "Synth port";
    const tutora_capture::Settings other_midi = tutora_ui::pick_profile(old, midi_b), microphone = tutora_ui::pick_profile(old, mic);
    EXPECT_EQ(other_midi.midi_out, "Synth port") << "between two MIDI profiles the output stays";
    EXPECT_EQ(microphone.midi_out, "") << "a microphone profile plays no MIDI";
    for (const auto* s : {&other_midi, &microphone}) {
        EXPECT_EQ(s->channel, 5);
        EXPECT_EQ(s->left, 2);
        EXPECT_EQ(s->right, std::optional<std::uint8_t>(3));
    }
    EXPECT_EQ(microphone.name, tutora_capture::Settings::from_profile(mic).name) << "the new profile's own name";
}

TEST(TutoraSampling, ASessionUnderWayBuildsItsTakesIntoTheTrack) {
    Rig r;
    tutora_capture::Settings set = tutora_capture::Settings::from_profile(0);
    set.name = "Test Keys";
    set.lo = 60;
    set.hi = 62;
    set.layers = 1;
    set.rr = 1;
    set.release = set.pedal_layer = set.noises = false;
    const fs::path folder = tutora_capture::new_folder(r.library(), set.name);
    tutora_capture::Session s = tutora_capture::Session::make(set, tutora_capture::plan(set), folder, 48000);
    ASSERT_GE(s.steps.size(), 3u);
    ASSERT_EQ(s.save(), "") << "the session's folder and file";
    // two steps recorded, the rest still to do
    for (std::size_t i = 0; i < 2; ++i) {
        const std::vector<float> tone = tutora_test::tone(s.steps[i].note, 48000, 0.2, {0.4});
        tutora_capture::Take take;
        take.step = i;
        take.channels = {tone};
        const std::string name = s.file_name(take);
        ASSERT_EQ(tutora_capture::write_wav24(folder / name, {tone}, 48000), "");
        s.steps[i].file = name;
        s.steps[i].peak = 0.4f;
    }
    s.current = 2;
    s.phase = {tutora_capture::Phase::Wait, 0};
    tutora_capture::run(r.track, std::move(s), r.a->shared, r.a->recorder);
    const auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*r.a, ui, r.track); };
    r.frame();
    const auto build = harness::find_hover(r.h, "Make the instrument", draw, around(BUILD_KEY), {8, 8});
    ASSERT_TRUE(build) << "a running session shows the sampling view";
    const std::size_t before = r.steps();
    r.h.click(*build, draw);
    EXPECT_EQ(r.a->status, "Built Test Keys from 2 takes");
    EXPECT_EQ(r.settings().name, "Test Keys");
    EXPECT_EQ(fs::path(r.settings().path).filename(), "Test Keys.sfz");
    EXPECT_EQ(r.steps(), before + 1);
    EXPECT_TRUE(tutora_capture::running(r.track)) << "a session built before its end keeps running";
    const tutora::ProgramRef prog = r.program();
    ASSERT_TRUE(prog) << tutora::request(r.settings())->error_text();
    EXPECT_EQ(prog->samples.size(), 2u) << "the two takes";
    tutora_capture::stop(r.track);
    EXPECT_FALSE(tutora_capture::running(r.track));
}

// ------------------------------------------------------------ presets and files

TEST(TutoraEditor, PresetsSaveAndFilesOpen) {
    Rig r;
    const fs::path sfz = write_sfz(r.library() / "Keys" / "Pluck");
    tutora::TutoraParams s;
    bool commit = false;
    EXPECT_EQ(tutora_ui::save_preset(s, "Soft", "Keys", commit), "Load an instrument before saving a Tutora preset");
    EXPECT_FALSE(commit);
    s.path = sfz.string();
    s.gain_db = -4;
    s.ks_seq = 7;
    EXPECT_EQ(tutora_ui::save_preset(s, "Soft / Warm", "Keys", commit), "Saved Tutora preset Soft / Warm in Keys");
    EXPECT_TRUE(commit);
    const std::vector<tutora_ui::Preset> saved = tutora_ui::presets();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(s.preset, saved[0].id);
    EXPECT_EQ(saved[0].params.gain_db, -4.0f);
    EXPECT_EQ(saved[0].params.ks_seq, 0u) << "the counter is not saved";
    EXPECT_FALSE(tutora_ui::edited(s, saved));
    s.gain_db = 2;
    EXPECT_TRUE(tutora_ui::edited(s, saved));
    EXPECT_TRUE(tutora_ui::load_key(s, "preset:" + s.preset)) << "going back to the preset as saved";
    EXPECT_EQ(s.gain_db, -4.0f);

    // a file chosen in the open dialog: the track plays it, named by its stem, with no edits
    tutora::TutoraParams p;
    p.zones.push_back({3, 5});
    p.preset = "Keys/Old";
    r.a->session.set_instrument_live(r.track, instrument::Instrument::of(p));
    r.a->session.end_value_gesture();
    r.frame();
    const std::size_t before = r.steps();
    r.h.ctx.data<std::optional<std::string>>(tutora_ui::state_id("tutora-opened", r.track)) = sfz.string();
    r.frame();
    EXPECT_EQ(r.settings().path, sfz.string());
    EXPECT_EQ(r.settings().name, "Pluck");
    EXPECT_TRUE(r.settings().zones.empty());
    EXPECT_EQ(r.settings().preset, "");
    EXPECT_EQ(r.steps(), before + 1);
    EXPECT_FALSE(*r.h.ctx.find<bool>(tutora_ui::state_id("tutora-browse", r.track))) << "the instrument page shows";
}

}  // namespace tutora_editor_tests
