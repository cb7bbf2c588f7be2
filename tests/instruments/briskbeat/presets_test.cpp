// Briskbeat's factory kits: the list's size, order, keys and names; one kit
// followed through its random passes; the same list in another process;
// the word, groove and clamping rules on small records; every kit loading,
// sounding (finite, not silent) and writing the same JSON again; and a few
// kits told apart by their sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "instruments/briskbeat/kits.hpp"
#include "instruments/briskbeat/presets.hpp"
#include "instruments/briskbeat/voice.hpp"
#include "brisk_measure.hpp"
#include "signal.hpp"
#include "sound/sanitizers.hpp"

namespace {

using briskbeat::BriskParams;
using briskbeat::Model;
using briskbeat::Pad;
using briskbeat_presets::presets;

using brisk_measure::kRate;

const std::vector<std::string> kGenres{"808",     "909",   "Techno",    "House",        "Trap",   "Hip-Hop",
                                       "Electro", "Minimal", "Industrial", "Lo-Fi",      "Synthwave",
                                       "Breaks & DnB", "Glitch", "World Percussion", "Experimental", "Cinematic"};

std::uint64_t fnv(const std::string& s, std::uint64_t h = 1469598103934665603ull) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::uint64_t list_hash() {
    std::uint64_t h = 1469598103934665603ull;
    for (const auto& e : presets()) h = fnv(briskbeat::to_json(e.params, false) + e.name + e.genre, h);
    return h;
}

using brisk_measure::pitch;

// Seconds until the sound stays 40 dB below its peak.
double ring_time(const std::vector<float>& x) {
    const double floor = sig::peak(x) * 0.01;
    std::size_t last = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > floor) last = i;
    return static_cast<double>(last) / kRate;
}

using sig::Stereo;

// The kit with its sequencer on, from song position 0, in 512-frame blocks.
Stereo play_sequenced(briskbeat::BriskState& s, const BriskParams& kit, std::size_t frames, double tempo) {
    BriskParams p = kit;
    p.seq.on = true;
    Stereo o{std::vector<float>(frames), std::vector<float>(frames)};
    for (std::size_t at = 0; at < frames; at += 512) {
        const std::size_t n = std::min<std::size_t>(512, frames - at);
        s.process(static_cast<std::int64_t>(at), true, p, {}, o.l.data() + at, o.r.data() + at, n, kRate, tempo);
    }
    return o;
}

// One hit of pad `pad` through the whole state (master bus included).
Stereo hit_kit(const BriskParams& kit, std::size_t pad, std::size_t frames) {
    briskbeat::BriskState s(48000);
    s.hit(kit, pad, 1.0f);
    Stereo o{std::vector<float>(frames), std::vector<float>(frames)};
    for (std::size_t at = 0; at < frames; at += 512) {
        const std::size_t n = std::min<std::size_t>(512, frames - at);
        s.process(static_cast<std::int64_t>(at), false, kit, {}, o.l.data() + at, o.r.data() + at, n, kRate, 120.0);
    }
    return o;
}

}  // namespace

TEST(BriskPresets, ListOrderKeysAndNames) {
    const auto& list = presets();
    ASSERT_EQ(list.size(), 512u);
    EXPECT_EQ(&list, &presets()) << "built once";
    EXPECT_EQ(list[0].params.preset, "808/Warm Boom");
    EXPECT_EQ(list[8].params.preset, "808/Warm Box");
    EXPECT_EQ(list[32].params.preset, "909/Crisp Floor");
    EXPECT_EQ(list[33].params.preset, "909/Punchy Floor");
    EXPECT_EQ(list[511].params.preset, "Cinematic/Deep Titan");
    EXPECT_EQ(list[0].name, "Warm Boom");
    std::set<std::string> keys;
    std::map<std::string, std::set<std::string>> genres_of_name;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& e = list[i];
        EXPECT_EQ(std::string(e.genre), kGenres[i / 32]) << i;
        EXPECT_EQ(e.params.preset, std::string(e.genre) + "/" + e.name) << i;
        EXPECT_TRUE(keys.insert(e.params.preset).second) << "twice: " << e.params.preset;
        genres_of_name[e.name].insert(e.genre);
        // Word, then groove: eight words share each groove name.
        const auto space = e.name.find(' ');
        ASSERT_NE(space, std::string::npos) << e.name;
        EXPECT_EQ(e.name.substr(space + 1), list[i / 8 * 8].name.substr(list[i / 8 * 8].name.find(' ') + 1)) << i;
        EXPECT_EQ(e.name.substr(0, space), list[i % 8 + i / 32 * 32].name.substr(0, space)) << i;
        // The shape every kit has.
        const BriskParams& p = e.params;
        EXPECT_FALSE(p.seq.on);
        EXPECT_EQ(p.seq.rate, 1);
        EXPECT_EQ(p.base_note, 36);
        ASSERT_EQ(p.pads.size(), 16u);
        ASSERT_EQ(p.seq.lanes.size(), 16u);
        for (const auto& l : p.seq.lanes) {
            EXPECT_EQ(l.steps.size(), 32u);
            EXPECT_TRUE(l.len >= 1 && l.len <= 32);
        }
        for (const Pad& d : p.pads) {
            EXPECT_FALSE(d.name.empty());
            EXPECT_EQ(d.tune, std::round(d.tune));
            EXPECT_TRUE(d.decay >= 0.02f && d.decay <= 1.0f) << e.params.preset;
            for (float v : {d.tone, d.color, d.snap, d.sweep}) EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << e.params.preset;
            EXPECT_TRUE(d.low >= -12.0f && d.low <= 12.0f && d.high >= -12.0f && d.high <= 12.0f);
            EXPECT_TRUE(d.noise >= 0.0f && d.noise <= 0.6f);
        }
        EXPECT_TRUE(p.master.punch >= 0.0f && p.master.punch <= 1.0f);
        EXPECT_TRUE(p.master.tape >= 0.0f && p.master.tape <= 1.0f);
        EXPECT_TRUE(p.seq.swing >= 0.0f && p.seq.swing <= 0.6f);
    }
    // Display names shared by two genres.
    for (const char* n : {"Deep Machine", "Punchy Drive", "Bright Drive", "Wide Drive"})
        EXPECT_EQ(genres_of_name[n].size(), 2u) << n;
    std::size_t shared = 0;
    for (const auto& [n, g] : genres_of_name) shared += g.size() > 1;
    EXPECT_EQ(shared, 4u);
    EXPECT_EQ(briskbeat_presets::find("909/Punchy Floor"), &list[33]);
    EXPECT_EQ(briskbeat_presets::find("909/Nothing"), nullptr);
    EXPECT_EQ(briskbeat_presets::new_track_kit(), list[33].params);
}

TEST(BriskPresets, WarmBoomFollowsTheRandomStream) {
    const BriskParams& k = presets()[0].params;
    EXPECT_EQ(k.pads[0].name, "Boom");
    EXPECT_EQ(k.pads[0].tune, -1.0f);
    EXPECT_EQ(k.pads[5].name, "Low conga");
    EXPECT_EQ(k.pads[5].tune, -13.0f);
    EXPECT_EQ(k.pads[13].name, "Maraca");
    EXPECT_EQ(k.pads[13].tune, 0.0f);
    EXPECT_EQ(k.pads[15].model, Model::Zap);
    EXPECT_EQ(k.pads[15].name, "Zap");
    EXPECT_EQ(k.pads[15].tune, 12.0f);
    EXPECT_EQ(k.master.volume_db, -2.5f);
    EXPECT_EQ(k.master.punch, 0.2f);
    EXPECT_EQ(k.master.tape, 0.25f + 0.15f);
    // Groove 1 in lanes 0, 1, 3, 4 and 8; the rest empty at 16 steps.
    const std::map<std::size_t, std::string> g1{{0, "x.....x...x....."},
                                                {1, "....X.......X..."},
                                                {3, "x.x.x.x.x.x.x.x."},
                                                {4, "..............o."},
                                                {8, ".......o........"}};
    for (std::size_t lane = 0; lane < 16; ++lane) {
        std::string got;
        for (std::size_t j = 0; j < k.seq.lanes[lane].len; ++j) {
            const auto& s = k.seq.lanes[lane].steps[j];
            got += !s.on ? '.' : s.accent ? 'X' : s.prob == 50 ? 'o' : 'x';
        }
        const auto it = g1.find(lane);
        EXPECT_EQ(got, it == g1.end() ? std::string(16, '.') : it->second) << lane;
    }
}

TEST(BriskPresets, SameKitsInAnotherProcess) {
    int fd[2];
    ASSERT_EQ(pipe(fd), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {  // builds its own list from nothing
        close(fd[0]);
        const std::uint64_t h = list_hash();
        _exit(write(fd[1], &h, sizeof h) == sizeof h ? 0 : 1);
    }
    close(fd[1]);
    std::uint64_t theirs = 0;
    const auto got = read(fd[0], &theirs, sizeof theirs);
    close(fd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof theirs));
    EXPECT_EQ(theirs, list_hash());
}

TEST(BriskPresets, WordsGroovesAndFlavours) {
    using namespace briskbeat_presets;
    BriskParams p = BriskParams::defaults();
    p.seq.swing = 0.9f;
    p.master.punch = -1.0f;
    p.master.tape = 3.0f;
    BriskParams before = p;
    word("Nothing", p);
    EXPECT_EQ(p.seq.swing, 0.6f);
    EXPECT_EQ(p.master.punch, 0.0f);
    EXPECT_EQ(p.master.tape, 1.0f);
    before.seq.swing = 0.6f;
    before.master.punch = 0.0f;
    before.master.tape = 1.0f;
    EXPECT_EQ(p, before) << "an unknown word changes nothing else";

    p.pads[0].filter = -0.1f;
    p.pads[1].filter = 0.0f;
    p.pads[2].filter = 0.3f;
    word("Dark", p);
    EXPECT_EQ(p.pads[0].filter, -0.1f);
    EXPECT_EQ(p.pads[1].filter, -0.2f);
    EXPECT_EQ(p.pads[2].filter, 0.3f);

    // A step beyond the lane's length counts; off steps and 50 % steps stay.
    p.seq.lanes[2].len = 4;
    p.seq.lanes[2].steps[20] = {true, false, 100, 1};
    p.seq.lanes[2].steps[21] = {false, false, 100, 1};
    p.seq.lanes[2].steps[22] = {true, false, 50, 1};
    word("Broken", p);
    EXPECT_EQ(p.seq.lanes[2].steps[20].prob, 80);
    EXPECT_EQ(p.seq.lanes[2].steps[21].prob, 100);
    EXPECT_EQ(p.seq.lanes[2].steps[22].prob, 50);
    EXPECT_EQ(p.pads[5].shape, 2);
    EXPECT_GE(p.pads[5].drive, 0.25f);

    word("Wide", p);
    EXPECT_EQ(p.pads[2].pan, 0.0f) << "pads 0 to 2 keep their place";
    EXPECT_EQ(p.pads[3].pan, 0.45f);
    EXPECT_EQ(p.pads[4].pan, -0.45f);
    EXPECT_EQ(p.master.width, 1.5f);

    p.pads[13].name = "Bongo";
    p.pads[13].model = Model::Tom;
    p.pads[13].decay = 0.123f;
    word("Hollow", p);
    EXPECT_EQ(p.pads[13].model, Model::Modal);
    EXPECT_EQ(p.pads[13].name, "Bongo") << "a new model keeps the pad's name";
    EXPECT_EQ(p.pads[13].decay, 0.123f);

    // Grooves: a text past 32 characters, an empty text, every step letter.
    const std::string longer(40, 'x');
    const LanePattern lanes[] = {{0, longer}, {1, ""}, {2, "Xxortz"}};
    groove(p, lanes);
    EXPECT_EQ(p.seq.lanes[0].len, 32);
    EXPECT_TRUE(p.seq.lanes[0].steps[31].on);
    EXPECT_EQ(p.seq.lanes[1].len, 1);
    EXPECT_FALSE(p.seq.lanes[1].steps[0].on);
    EXPECT_EQ(p.seq.lanes[5].len, 16);
    EXPECT_FALSE(p.seq.lanes[2].steps[20].on) << "every lane starts empty";
    const auto& s = p.seq.lanes[2].steps;
    EXPECT_EQ(s[0], (briskbeat::Step{true, true, 100, 1}));
    EXPECT_EQ(s[1], (briskbeat::Step{true, false, 100, 1}));
    EXPECT_EQ(s[2], (briskbeat::Step{true, false, 50, 1}));
    EXPECT_EQ(s[3], (briskbeat::Step{true, false, 100, 2}));
    EXPECT_EQ(s[4], (briskbeat::Step{true, false, 100, 3}));
    EXPECT_EQ(s[5], (briskbeat::Step{false, false, 100, 1}));

    // Flavours draw in order from the source they are given.
    int draws = 0;
    const Random half = [&] {
        ++draws;
        return -0.5f;
    };
    BriskParams f = BriskParams::defaults();
    flavour(0, f, half);
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(f.pads[2].transient, 0.25f);
    flavour(1, f, half);
    EXPECT_EQ(draws, 4);
    EXPECT_EQ(f.pads[3].drive, 0.0f + 0.2f + 0.5f * 0.15f);
    flavour(2, f, half);
    EXPECT_EQ(draws, 12);
    EXPECT_EQ(f.pads[13].width, 0.5f * 0.2f + 0.35f);
    flavour(3, f, half);
    EXPECT_EQ(draws, 20);
    EXPECT_EQ(f.pads[9].ring_hz, 0.5f * 0.5f + 0.3f);
}

TEST(BriskPresets, EveryKitLoadsSoundsAndKeepsItsJson) {
    const auto& list = presets();
    const std::string folder = "/nonexistent/briskbeat-kits";
    const auto lib = briskbeat_ui::kit_list(list, folder);
    ASSERT_EQ(lib.entries.size(), 512u);
    EXPECT_EQ(lib.entries[33].key, "909/Punchy Floor");
    EXPECT_EQ(lib.entries[33].category, "909");
    EXPECT_EQ(lib.entries[33].name, "Punchy Floor");
#if defined(TDL_SANITIZED)
    constexpr std::size_t every = 16;  // slow under the sanitizers: every 16th kit sounds,
    constexpr std::size_t step = 4;    // every 4th is loaded and written
#else
    constexpr std::size_t every = 1;
    constexpr std::size_t step = 1;
#endif
    briskbeat::BriskState shared(48000);
    for (std::size_t i = 0; i < list.size(); i += step) {
        const BriskParams& kit = list[i].params;
        const auto loaded = briskbeat_ui::load_key(kit.preset, list, folder);
        ASSERT_TRUE(loaded.has_value()) << kit.preset;
        EXPECT_EQ(*loaded, kit) << kit.preset;
        EXPECT_FALSE(briskbeat_ui::edited(*loaded, list, folder));
        for (bool pretty : {false, true}) {
            const std::string text = briskbeat::to_json(kit, pretty);
            BriskParams back;
            ASSERT_EQ(briskbeat::parse_params(text, back), "") << kit.preset;
            EXPECT_EQ(back, kit) << kit.preset;
            EXPECT_EQ(briskbeat::to_json(back, pretty), text) << kit.preset;
        }
        if (i % every != 0) continue;
        // Its own groove: the first eight steps at 480 BPM in a state of its
        // own for one kit per groove (each with another word); the first
        // step at 240 BPM for the others, one after another in one state,
        // each louder than what the one before left ringing.
        Stereo o;
        if (i % 8 == (i / 8) % 8) {
            briskbeat::BriskState own(48000);
            o = play_sequenced(own, kit, 12000, 480.0);
            EXPECT_GT(sig::peak(o.l) + sig::peak(o.r), 0.05) << kit.preset;
        } else {
            shared.choke_all();
            Stereo tail;
            for (int b = 0; b < 2; ++b) {  // the fade of the choke, then the tails of reverb and delay
                tail = {std::vector<float>(512), std::vector<float>(512)};
                shared.process(0, false, kit, {}, tail.l.data(), tail.r.data(), 512, kRate, 240.0);
            }
            o = play_sequenced(shared, kit, 3072, 240.0);
            EXPECT_GT(sig::peak(o.l) + sig::peak(o.r), 2.0 * (sig::peak(tail.l) + sig::peak(tail.r)) + 0.05)
                << kit.preset;
        }
        EXPECT_TRUE(sig::all_finite(o.l) && sig::all_finite(o.r)) << kit.preset;
        EXPECT_LT(sig::peak(o.l) + sig::peak(o.r), 8.0) << kit.preset;
    }
}

// What the kits' own settings make audible.
TEST(BriskPresets, KitsMeasuredBySound) {
    using namespace briskbeat_presets;
    // The 808 boom rings on long after the 909 kit's short FM kick.
    const auto boom = briskbeat::render_pad(kit_808()[0], kRate, 2.0f);
    const auto kick909 = briskbeat::render_pad(kit_909()[0], kRate, 2.0f);
    EXPECT_GT(ring_time(boom), 2.0 * ring_time(kick909)) << ring_time(boom) << " " << ring_time(kick909);

    // "Deep" takes every pad three semitones down: the boom's settled pitch.
    BriskParams p = BriskParams::defaults();
    p.pads = kit_808();
    BriskParams deep = p;
    word("Deep", deep);
    const auto a = briskbeat::render_pad(p.pads[0], kRate, 1.0f);
    const auto b = briskbeat::render_pad(deep.pads[0], kRate, 1.0f);
    const double fa = pitch(a, 0.3, 0.6), fb = pitch(b, 0.3, 0.6);
    EXPECT_NEAR(1200.0 * std::log2(fb / fa), -300.0, 5.0) << fa << " " << fb;
    EXPECT_GT(ring_time(b), ring_time(a)) << "and lets it ring longer";

    // "Wide" sets the closed hat (pad 3) to the right and the open hat to the left.
    BriskParams wide = p;
    word("Wide", wide);
    const Stereo h3 = hit_kit(wide, 3, 9600), h4 = hit_kit(wide, 4, 9600);
    EXPECT_GT(sig::rms(h3.r), 1.5 * sig::rms(h3.l));
    EXPECT_GT(sig::rms(h4.l), 1.5 * sig::rms(h4.r));
    const Stereo c3 = hit_kit(p, 3, 9600);
    EXPECT_NEAR(sig::db(sig::rms(c3.r) / sig::rms(c3.l)), 0.0, 0.5) << "centred before";

    // "Dark" dulls the hats: less energy above 8 kHz for the same hit.
    BriskParams dark = p;
    word("Dark", dark);
    const auto bright_hat = briskbeat::render_pad(p.pads[3], kRate, 0.2f);
    const auto dark_hat = briskbeat::render_pad(dark.pads[3], kRate, 0.2f);
    const double hi = sig::band_energy(bright_hat, 8000, 20000, kRate, 0, 2048);
    const double hi_dark = sig::band_energy(dark_hat, 8000, 20000, kRate, 0, 2048);
    EXPECT_LT(hi_dark, 0.5 * hi);
}
