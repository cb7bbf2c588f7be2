// The split of a song through stand-ins for Demucs and the drum model that
// write known stems: audible stems become stem files, the drums go to the kit
// analysis, and the working folder goes only after a run that succeeded.
#include <gtest/gtest.h>

#include <thread>

#include "fakes.hpp"
#include "sound/import.hpp"
#include "stemtools/run.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Demucs and the drum model's script in one stand-in interpreter; "mode" in
// the tools folder makes it fail or hang.
const char* FAKE_TOOL = R"SH(#!/bin/bash
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
[ "$HF_HUB_OFFLINE" = 1 ] && [ "$HF_HOME" = "$ROOT/hf" ] || { echo "wrong environment" >&2; exit 5; }
MODE="$(cat "$ROOT/mode" 2>/dev/null)"
[ "$MODE" = hang ] && { sleep 30 & wait; }
if [ "$1" = -m ] && [ "$2" = demucs ]; then
  [ "$3 $4 $5 $6 $7" = "-n htdemucs_6s -d cpu -o" ] || { echo "bad arguments: $*" >&2; exit 6; }
  [ -f "$9" ] || { echo "no song at $9" >&2; exit 7; }
  echo " 50%|#####     |" >&2
  [ "$MODE" = fail ] && { echo "RuntimeError: boom" >&2; echo " 51%|#####" >&2; exit 1; }
  mkdir -p "$8/htdemucs_6s/song"
  for s in drums bass piano guitar vocals other; do cp "$ROOT/stock/$s.wav" "$8/htdemucs_6s/song/$s.wav"; done
  exit 0
fi
if [ "$1" = separate.py ] && [ -f ./separate.py ]; then
  [ "$2 $4 $6 $7" = "-i -o -w 1.0" ] || { echo "bad arguments: $*" >&2; exit 6; }
  [ -f "$3/drums.wav" ] || { echo "no drums" >&2; exit 7; }
  for d in kick snare toms hihat cymbals; do mkdir -p "$5/$d"; cp "$ROOT/stock/$d.wav" "$5/$d/drums.wav"; done
  exit 0
fi
echo "unexpected: $*" >&2
exit 9
)SH";

struct Rig {
    fakes::Scratch s;
    fs::path root = s.dir / "tools";
    fs::path out = s.dir / "Stems - My Song";
    stems::Progress progress;
    std::atomic<bool> cancel{false};
    stems::SplitRequest d;
    std::vector<std::string> kit_drums, tuned;
    bool kit_called = false;

    // The third argument of each tone is its level, chosen to fall on one side of a limit. Among
    // the song stems the loudest is 0.3, so the 3 % limit is 0.009: guitar at 0.2 passes and other
    // at 0.005 does not. Among the drums the 5 % limit is 0.015, which hihat at 0.01 misses and
    // cymbals at 0.1 clears.
    explicit Rig(bool drum_model = true) {
        fakes::script(stems::python_in(root), FAKE_TOOL);
        const fs::path st = root / "stock";
        fakes::tone(st / "drums.wav", 220, 0.3);
        fakes::tone(st / "bass.wav", 55, 0.3);
        fakes::tone(st / "piano.wav", 330, 0.001);  // below 0.002: silent
        fakes::tone(st / "guitar.wav", 440, 0.2);
        fakes::tone(st / "vocals.wav", 550, 0.0);
        fakes::tone(st / "other.wav", 660, 0.005);  // under 3 % of the loudest
        fakes::tone(st / "kick.wav", 60, 0.3);
        fakes::tone(st / "snare.wav", 200, 0.2);
        fakes::tone(st / "toms.wav", 100, 0.0);
        fakes::tone(st / "hihat.wav", 8000, 0.01);  // under 5 % of the loudest drum
        fakes::tone(st / "cymbals.wav", 6000, 0.1);
        if (drum_model) {
            fakes::text(root / "larsnet/separate.py", "");
            for (const char* dr : stems::DRUMS)
                fakes::text(root / "larsnet/pretrained_larsnet_models" / dr / (std::string("pretrained_") + dr + "_unet.pth"),
                            "w");
        }
        fakes::tone(s.dir / "song.wav", 110, 0.4);
        d.input.path = (s.dir / "song.wav").string();
        d.name = "My Song";
    }

    // Runs the split on the calling thread and returns either the Split or the sentence that says
    // why there is none. Both analyses return nullopt for success and a text for failure. They
    // capture this, so what they record lands in the Rig that ran.
    std::variant<stems::Split, std::string> run() {
        stems::Analyses a;
        a.kit = [this](const std::vector<stems::Stem>& drums, const model::AudioRef& src, std::uint32_t, double,
                       const fs::path&, const std::string&, stems::Progress&) -> std::optional<std::string> {
            kit_called = true;
            for (const auto& x : drums) kit_drums.push_back(x.name);
            if (src->frames() != 48000) return std::string("wrong drum source");
            return std::nullopt;
        };
        a.tuned = [this](const std::vector<stems::Stem>& st, std::uint32_t, const fs::path&, const std::string&,
                         stems::Progress&) -> std::optional<std::string> {
            for (const auto& x : st) tuned.push_back(x.name);
            return std::nullopt;
        };
        return stems::run(d, out, 48000, progress, cancel, 120.0, a, root);
    }
};

// Keeps the order of the stems, so comparing with a list checks their order as well as which ones
// are there.
std::vector<std::string> names(const stems::Split& s) {
    std::vector<std::string> v;
    for (const auto& x : s.stems) v.push_back(x.name);
    return v;
}

TEST(StemRun, AWholeSongKeepsItsAudibleStems) {
    Rig rig;
    auto r = rig.run();
    // The text after << is evaluated only when the assertion fails. That matters here, because
    // std::get<std::string> throws when the variant holds a Split.
    ASSERT_TRUE(std::holds_alternative<stems::Split>(r)) << std::get<std::string>(r);
    const stems::Split& s = std::get<stems::Split>(r);
    EXPECT_EQ(names(s), (std::vector<std::string>{"Drums", "Bass", "Guitar"}));
    for (const auto& x : s.stems) {
        EXPECT_TRUE(fs::exists(x.path)) << x.path;
        EXPECT_EQ(x.audio->name, x.name + " - My Song");
        // Reads the written file back at the rate of the run and compares it with the samples in
        // memory without any tolerance, so a format that rounds the samples would fail here.
        const auto back = import::decode(x.path.string(), 48000, 1u << 30);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back.channels, x.audio->channels);
    }
    EXPECT_EQ(s.stems[1].path, rig.out / "Bass - My Song.wav");
    // Piano is below the absolute limit and Other below the relative one; neither may leave a
    // file.
    EXPECT_FALSE(fs::exists(rig.out / "Piano - My Song.wav"));
    EXPECT_FALSE(fs::exists(rig.out / "Other - My Song.wav"));
    EXPECT_FALSE(fs::exists(rig.out / ".work"));
    EXPECT_EQ(s.frames, 48000u);
    EXPECT_TRUE(s.notes.empty());
    // The drum model split the Demucs drums for the kit; the tuned stems
    // after the drums that are audible went to the tuned analysis.
    EXPECT_EQ(rig.kit_drums, (std::vector<std::string>{"kick", "snare", "toms", "hihat", "cymbals"}));
    // Drums is audible and has its file, but it is not passed to the tuned analysis.
    EXPECT_EQ(rig.tuned, (std::vector<std::string>{"Bass", "Guitar"}));
    // The last text stays in the progress after the run has returned.
    EXPECT_EQ(stems::get(rig.progress).first, "Writing the stems\u2026");

    // Without stem tracks nothing is written.
    Rig quiet;
    // The folder itself must still be made, as directory_iterator throws on a missing one. A count
    // of zero also shows that .work is gone.
    quiet.d.stem_tracks = false;
    auto q = quiet.run();
    ASSERT_TRUE(std::holds_alternative<stems::Split>(q));
    EXPECT_TRUE(std::get<stems::Split>(q).stems.empty());
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(quiet.out), fs::directory_iterator()).size(), 0u);
}

TEST(StemRun, QuietDrumsGetNoKitAndTheKitCanComeFromTheSound) {
    Rig quiet;
    // Replaces the stock file written by the constructor, before the run copies it. The level
    // 0.005 is above the absolute limit of 0.002 but below 3 % of the bass, 0.009, so it is the
    // relative limit that drops the drums and with them the kit.
    fakes::tone(quiet.root / "stock" / "drums.wav", 220, 0.005);  // under 3 % of the bass
    auto r = quiet.run();
    ASSERT_TRUE(std::holds_alternative<stems::Split>(r)) << std::get<std::string>(r);
    EXPECT_EQ(names(std::get<stems::Split>(r)), (std::vector<std::string>{"Bass", "Guitar"}));
    EXPECT_FALSE(quiet.kit_called);

    // On its own thread, with the drum model installed but not asked for.
    Rig sound;
    sound.d.separate_drums = false;
    // Progress and cancel are handed to start_run as shared pointers, so the thread can share in
    // owning them.
    auto progress = std::make_shared<stems::Progress>();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::optional<std::variant<stems::Split, std::string>> got;
    stems::Analyses a;
    // Captures locals by reference, which holds only because the thread is joined before they go
    // out of scope.
    a.kit = [&](const std::vector<stems::Stem>& drums, const model::AudioRef&, std::uint32_t, double, const fs::path&,
                const std::string&, stems::Progress&) -> std::optional<std::string> {
        sound.kit_called = true;
        EXPECT_TRUE(drums.empty());
        return std::nullopt;
    };
    // The result arrives through the callback, not as a return value. Nothing locks got, so it may
    // be read only after the join.
    std::thread t = stems::start_run(sound.d, sound.out, 48000, progress, cancel, 120.0, a,
                                     [&](std::variant<stems::Split, std::string> v) { got = std::move(v); }, sound.root);
    t.join();
    ASSERT_TRUE(got && std::holds_alternative<stems::Split>(*got));
    EXPECT_TRUE(sound.kit_called);
    EXPECT_EQ(std::get<stems::Split>(*got).notes, std::vector<std::string>{"The drums were told apart by their sound"});
}

// With drums_only the stems are the drum model's, by the same kind of test: kick, snare and
// cymbals pass, silent toms and the faint hihat do not. The files say "Kick stem" where the stem's
// name is just "Kick".
TEST(StemRun, DrumsOnlyMakesDrumStemTracks) {
    Rig rig;
    rig.d.drums_only = true;
    // Turns the kit analysis off although drum stems are there, so kit_called has to stay false.
    rig.d.kit = false;
    auto r = rig.run();
    ASSERT_TRUE(std::holds_alternative<stems::Split>(r)) << std::get<std::string>(r);
    const stems::Split& s = std::get<stems::Split>(r);
    EXPECT_EQ(names(s), (std::vector<std::string>{"Kick", "Snare", "Cymbals"}));
    EXPECT_TRUE(fs::exists(rig.out / "Kick stem - My Song.wav"));
    EXPECT_FALSE(rig.kit_called);

    Rig bare(false);  // the drum model is not installed
    bare.d.drums_only = true;
    auto b = bare.run();
    ASSERT_TRUE(std::holds_alternative<stems::Split>(b)) << std::get<std::string>(b);
    EXPECT_TRUE(std::get<stems::Split>(b).stems.empty());
    // Two notes in a fixed order: first how the kit was made instead, then why there are no stem
    // tracks. The lack of the model is no failure, so the run still returns a Split.
    EXPECT_EQ(std::get<stems::Split>(b).notes,
              (std::vector<std::string>{"The drums were told apart by their sound (the drum model is not installed)",
                                        "No drum stem tracks: the drum model is not installed"}));
    EXPECT_TRUE(bare.kit_called);
    EXPECT_TRUE(bare.kit_drums.empty());  // no drum stems: sorted by their sound
}

TEST(StemRun, AFailedRunKeepsItsWorkAndAStoppedOneLeavesNothing) {
    Rig rig;
    fakes::text(rig.root / "mode", "fail");
    EXPECT_EQ(std::get<std::string>(rig.run()), "Separating the stems failed: RuntimeError: boom");
    EXPECT_TRUE(fs::exists(rig.out / ".work" / "song.wav"));

    Rig hang;
    fakes::text(hang.root / "mode", "hang");
    // run() blocks this thread, so the stop has to come from another one. The 300 ms give the tool
    // time to start and hang.
    std::thread stopper([&] {
        std::this_thread::sleep_for(300ms);
        hang.cancel = true;
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(std::get<std::string>(hang.run()), "Stopped");
    // The hanging tool sleeps for 30 seconds, so a run that waited for it to end by itself would
    // miss this limit by far.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
    stopper.join();
    EXPECT_FALSE(fs::exists(hang.out)) << "a stopped split left its folder behind";

    // stopped in a folder that was there: the folder and what else is in it stay
    Rig inside(false);
    fs::create_directories(inside.out);
    fakes::text(inside.out / "mine.txt", "kept");
    inside.d.drums_only = true;
    // Set before the run begins, so this stop does not depend on timing.
    inside.cancel = true;
    EXPECT_EQ(std::get<std::string>(inside.run()), "Stopped");
    EXPECT_TRUE(fs::exists(inside.out / "mine.txt"));
    EXPECT_FALSE(fs::exists(inside.out / ".work"));

    Rig bad;
    bad.d.input.path = (bad.s.dir / "nothing.wav").string();
    // Only asks for some message, as its wording is not fixed here.
    EXPECT_FALSE(std::get<std::string>(bad.run()).empty());

    Rig region;  // a region outside its audio is refused
    region.d.input.audio = std::make_shared<const model::Audio>(
        model::Audio::make("a", {std::vector<float>(100, 0.1f), std::vector<float>(100, 0.1f)}));
    // The audio has 100 frames and the region would end at 50 + 60 = 110, ten frames past the end.
    region.d.input.start = 50;
    region.d.input.len = 60;
    EXPECT_EQ(std::get<std::string>(region.run()), "The region lies outside its audio");
}

TEST(StemRun, TheAudibilityTestAndTheNameCleaner) {
    // Constant samples rather than a wave, so the level is exactly amp. The right channel is the
    // left one negated, and their mean is 0 at each frame.
    const auto tone = [](float amp) {
        return model::Audio::make("t", {std::vector<float>(1000, amp), std::vector<float>(1000, -amp)});
    };
    EXPECT_FALSE(stems::audible(0.1f, tone(0.5f)));  // left and right cancel in the mono mix
    const auto mono = model::Audio::make("m", {std::vector<float>(1000, 0.01f)});
    // The first argument is the loudest level to compare with: 3 % of 0.1 is 0.003, which 0.01
    // exceeds. With 0.5 the limit is 0.015 and the same audio fails.
    EXPECT_TRUE(stems::audible(0.1f, mono));
    EXPECT_FALSE(stems::audible(0.5f, mono));  // under 3 %
    // Spaces at the ends go, and a slash, colon or backslash each become a dash. A name of nothing
    // but spaces comes back empty, with no substitute.
    EXPECT_EQ(stems::safe("  a/b:c\\d  "), "a-b-c-d");
    EXPECT_EQ(stems::safe("   "), "");
}

}  // namespace
