// Stem results into the project: stem tracks in a summing folder, tuned
// Plyra tracks with the bass line, selection, scroll and the status line.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "convert/stem_results.hpp"
#include "engine/offline.hpp"
#include "signal.hpp"
#include "tone_files.hpp"

namespace {

// Split results, some written by hand and one analysed from a synthesised drum loop, are handed to
// stems::finish, and the session it changed is then read back. The checks cover the tracks and
// clips added, the selection, the status line and the returned scroll offset. The builders here
// give constant-level audio and sampled instruments. The drum test takes the long way round:
// analysis fills a shared Found, results are made from it, finish lays them out, and the new track
// is bounced to hear whether its pattern matches the recording.
model::AudioRef audio(std::size_t frames, float level = 0.3f) {
    return std::make_shared<const model::Audio>(model::Audio::make("s", {std::vector<float>(frames, level)}));
}

// The audio is 4800 frames whatever the notes say, and the path names the Demo folder whatever the
// song is called. Leaving the notes out gives an instrument for which no region is expected.
stems::Sampled sampled(const std::string& name, std::uint8_t key, float tune, std::vector<midi::Note> notes = {}) {
    stems::Sampled s;
    s.name = name;
    s.path = "/songs/Stems - Demo/" + name + ".wav";
    s.audio = audio(4800);
    s.note = key;
    s.tune = tune;
    s.notes = std::move(notes);
    return s;
}

}  // namespace

TEST(StemResults, StemsSamplersAndTheBassLineBecomeTracks) {
    app::Session s(model::Project::empty(48000));
    // Three old tracks, one inside a closed folder.
    const auto a = s.project.add_track(), b = s.project.add_track();
    s.project.track(a)->height = 50;
    // The three heights differ so that the scroll tells which tracks were counted: 50 + 30 = 80
    // with the closed folder's child left out, 150 if it were included.
    s.project.track(b)->height = 70;
    const auto folder = s.project.make_folder({b}, "Old", false);
    s.project.track(folder)->folder->open = false;
    s.project.track(folder)->height = 30;
    // Recording the setup as its own step lets the single undo at the end come back to exactly
    // these three tracks.
    s.commit();

    stems::Results r;
    r.name = "Demo";
    // At 48 kHz the split starts two seconds into the project and lasts ten.
    r.at = 96000;
    r.frames = 480000;
    for (const char* n : {"Drums", "Bass", "Vocals"}) r.stems.push_back({n, std::string("/songs/") + n + ".wav", audio(480000)});
    // The bass brings two notes and the piano none, so one sampler should get a region and the
    // other stay empty.
    r.sampled = {sampled("Bass", 40, 0.3f, {{40, 100, 0, 24000}, {45, 90, 24000, 24000}}), sampled("Piano", 60, -0.1f)};
    r.notes = {"The drums were told apart by their sound"};
    const float scroll = stems::finish(s, r);
    EXPECT_EQ(s.status, "Split Demo: 3 stems, 2 Plyra. The drums were told apart by their sound");
    EXPECT_FLOAT_EQ(scroll, 50.0f + 30.0f) << "the track in the closed folder is left out";

    // The track pointers gathered below point into this project's track list, so they are used
    // only before the undo at the end.
    const auto& p = s.project;
    // The stems sit in a summing folder named after the song.
    std::vector<const model::Track*> stems;
    const model::Track* stem_folder = nullptr;
    for (const auto& t : p.tracks) {
        if (t.name == "Stems \u00B7 Demo") stem_folder = &t;
        // Stem tracks keep the bare stem name while the sampler is called "Bass · Demo", so an
        // exact comparison finds three tracks and not four.
        if (t.name == "Drums" || t.name == "Bass" || t.name == "Vocals") stems.push_back(&t);
    }
    ASSERT_TRUE(stem_folder);
    ASSERT_TRUE(stem_folder->folder && stem_folder->folder->bus);
    ASSERT_EQ(stems.size(), 3u);
    for (const auto* t : stems) {
        EXPECT_EQ(t->parent, stem_folder->id);
        ASSERT_EQ(t->clips.size(), 1u);
        EXPECT_EQ(t->clips[0].start, 96000);
        EXPECT_EQ(t->clips[0].len, 480000);
        EXPECT_EQ(t->clips[0].name, t->name + " \u00B7 Demo");
        // Compared with the lookup itself; the literal colours are pinned in the test of colours
        // by name.
        EXPECT_EQ(t->color, stems::stem_color(t->name));
    }

    // The samplers: root, tune, release and mono by stem; the bass line muted
    // from the split's position for the song's length.
    const model::Track* bass = nullptr;
    const model::Track* piano = nullptr;
    for (const auto& t : p.tracks) {
        if (t.name == "Bass \u00B7 Demo") bass = &t;
        if (t.name == "Piano \u00B7 Demo") piano = &t;
    }
    ASSERT_TRUE(bass && piano);
    const auto* bp = bass->instrument->record<sampler::SamplerParams>();
    const auto* pp = piano->instrument->record<sampler::SamplerParams>();
    ASSERT_TRUE(bp && pp);
    EXPECT_EQ(bp->root, 40);
    EXPECT_FLOAT_EQ(bp->tune, 0.3f);
    EXPECT_FLOAT_EQ(bp->aenv.r, 0.12f);
    EXPECT_TRUE(bp->mono);
    EXPECT_FLOAT_EQ(pp->aenv.r, 0.4f);
    EXPECT_FALSE(pp->mono);
    // The sampler holds a reference to a project source, and resolving it must lead back to the
    // file given with the sampled sound.
    EXPECT_EQ(p.source(*bp->source)->path, "/songs/Stems - Demo/Bass.wav");
    ASSERT_EQ(bass->clips.size(), 1u);
    const auto& line = bass->clips[0];
    EXPECT_EQ(line.name, "Bass line");
    EXPECT_TRUE(line.muted);
    EXPECT_EQ(line.start, 96000);
    // The two notes end at frame 48000, so this length can only come from the split's frames, not
    // from the notes.
    EXPECT_EQ(line.len, 480000);
    ASSERT_TRUE(line.notes);
    EXPECT_EQ(line.notes->size(), 2u);
    EXPECT_TRUE(piano->clips.empty());
    EXPECT_EQ(bass->color, (model::Colour{96, 140, 232}));
    EXPECT_EQ(piano->color, (model::Colour{210, 178, 92}));

    EXPECT_EQ(s.sel_track, bass->id) << "without a kit the first sampler is selected";
    EXPECT_EQ(s.editor_track, bass->id);
    // Folder, stems, samplers, region and selection were made by one finish call, which must have
    // recorded a single step.
    s.undo();
    EXPECT_EQ(s.project.tracks.size(), 3u) << "one undo step takes it all back";
}

TEST(StemResults, NothingMadeSaysTheSongSeemsSilentAndMidiOffLaysNoRegions) {
    app::Session s(model::Project::empty(48000));
    stems::Results r;
    r.name = "Quiet";
    // When nothing was made, the remark is dropped and the silent-song sentence stands alone.
    r.notes = {"a remark of the split"};
    stems::finish(s, r);
    EXPECT_EQ(s.status, "Quiet: nothing to add (the song seems silent)");
    EXPECT_TRUE(s.project.tracks.empty());

    stems::Results m;
    // The song name holds the separator itself, and it must pass unchanged into the track name and
    // the status.
    m.name = "A · B";
    m.midi = false;
    m.frames = 1000;
    // Notes are supplied on purpose: with midi off, the track must still end up without a clip.
    m.sampled = {sampled("Bass", 40, 0.0f, {{40, 100, 0, 100}, {41, 100, 100, 100}})};
    stems::finish(s, m);
    EXPECT_EQ(s.status, "Split A · B: 1 Plyra");
    // With no stems there is no summing folder either, so the sampler is the only track.
    ASSERT_EQ(s.project.tracks.size(), 1u);
    EXPECT_EQ(s.project.tracks[0].name, "Bass \u00B7 A · B");
    EXPECT_TRUE(s.project.tracks[0].clips.empty());
}

TEST(StemResults, ColoursByName) {
    EXPECT_EQ(stems::stem_color("Hi-hat"), (model::Colour{222, 120, 76}));
    EXPECT_EQ(stems::stem_color("Guitar"), (model::Colour{120, 196, 118}));
    EXPECT_EQ(stems::stem_color("Vocals"), (model::Colour{214, 104, 168}));
    EXPECT_EQ(stems::stem_color("bass"), (model::Colour{148, 128, 214})) << "by exact name";
    EXPECT_EQ(stems::stem_color("Other"), (model::Colour{148, 128, 214}));
}

namespace {

// A two-bar drum recording at 120 BPM: kicks on the beats, snares on two and
// four, closed hats on the off-beats.
std::vector<float> drum_loop(std::uint32_t rate, std::vector<std::size_t>& kicks) {
    // Eight beats of half a second plus a fifth of a second: 201600 samples at 48 kHz. The kick
    // and snare loops write without a bounds check and rely on this length; the last snare ends at
    // 188400.
    std::vector<float> x(std::size_t(rate) * 4 + rate / 5, 0.0f);
    const std::size_t beat = rate / 2;
    // Snares and hats read this noise from its start at each hit, so hits of one kind are alike.
    const auto noise = sig::noise(rate, 1.0, 77);
    for (std::size_t b = 0; b < 8; ++b) {
        const std::size_t at = rate / 10 + b * beat;  // after a moment of silence
        // Positions are appended, so the caller passes an empty list.
        kicks.push_back(at);
        for (std::size_t i = 0; i < rate / 4; ++i) {
            const double t = double(i) / rate;
            // The 55 Hz tone has fallen to about 4 percent when it is cut off after a quarter of a
            // second.
            x[at + i] += float(0.9 * std::sin(2 * std::numbers::pi * 55.0 * t) * std::exp(-t / 0.08));
        }
        if (b % 2 == 1)
            for (std::size_t i = 0; i < rate / 5; ++i) {
                const double t = double(i) / rate;
                double dull = 0;
                // Averaging eight neighbouring samples takes the brightness out of the snare's
                // noise, whereas the hat below takes differences, which removes the lows. That
                // contrast sets the two sounds apart.
                for (std::size_t k = 0; k < 8; ++k) dull += noise[(i + k) % noise.size()] / 8.0;
                x[at + rate / 8 + i] +=
                    float((0.5 * std::sin(2 * std::numbers::pi * 190.0 * t) + 1.5 * dull) * std::exp(-t / 0.05));
            }
        // Three quarters of a beat after the kick, 18000 samples at 48 kHz.
        const std::size_t off = at + beat / 2 + beat / 4;
        // Starts at 1 because each sample subtracts the one before it.
        for (std::size_t i = 1; i < rate / 10 && off + i < x.size(); ++i) {
            const double t = double(i) / rate;
            x[off + i] += float(0.5 * (noise[i] - noise[i - 1]) * std::exp(-t / 0.02));
        }
    }
    return x;
}

}  // namespace

TEST(StemResults, ADrumRecordingBecomesAPadmoraPlayingItsPattern) {
    constexpr std::uint32_t rate = 48000;
    const auto dir = tone_files::scratch("stem-kit");
    std::vector<std::size_t> kicks;
    const auto loop = drum_loop(rate, kicks);
    const auto source = std::make_shared<const model::Audio>(model::Audio::make("Loop", {loop, loop}));

    // The split's kit analysis on the unseparated drums (no drum model).
    auto found = std::make_shared<stems::Found>();
    const auto a = stems::analyses(found, true);
    stems::Progress progress;
    // An empty optional is the good outcome here; the pads themselves arrive through found.
    ASSERT_EQ(a.kit({}, source, rate, 120.0, dir, "Loop", progress), std::nullopt);
    ASSERT_GE(found->pads.size(), 2u);

    stems::Split split;
    split.name = "Loop";
    split.at = 48000;
    split.frames = loop.size();
    split.notes = {"The drums were told apart by their sound"};
    const auto pads = found->pads.size();
    auto r = stems::results(std::move(split), *found);

    app::Session s(model::Project::empty(rate));
    // One track is already there, so the kit must be added after it, at index 1.
    s.project.add_track();
    stems::finish(s, std::move(r));
    EXPECT_EQ(s.status, "Split Loop: a Padmora with " + std::to_string(pads) +
                            " pads. The drums were told apart by their sound");
    auto& p = s.project;
    ASSERT_EQ(p.tracks.size(), 2u);
    auto& kit_track = p.tracks[1];
    EXPECT_EQ(kit_track.name, "Drums \u00B7 Loop");
    EXPECT_EQ(kit_track.color, (model::Colour{222, 120, 76}));
    EXPECT_EQ(s.sel_track, kit_track.id);
    EXPECT_EQ(s.editor_track, kit_track.id);
    const auto* kit = kit_track.instrument->record<sampler::KitParams>();
    ASSERT_TRUE(kit);
    EXPECT_EQ(kit->name, "Loop");
    for (const auto& pad : found->pads) {
        const auto& to = kit->pads.at(pad.note);
        EXPECT_EQ(to.name, pad.name);
        EXPECT_EQ(to.choke, pad.choke);
        ASSERT_TRUE(to.source);
        EXPECT_EQ(p.source(*to.source)->path, pad.path);
        EXPECT_TRUE(std::filesystem::exists(pad.path));
    }
    // The pattern check below picks kick notes by pitch 36, which depends on this pad being the
    // kick.
    EXPECT_EQ(kit->pads.at(36).name, "Kick");

    // The muted pattern: one kick note per kick, from the split's position.
    ASSERT_EQ(kit_track.clips.size(), 1u);
    auto& pattern = kit_track.clips[0];
    EXPECT_EQ(pattern.name, "Drum pattern");
    EXPECT_TRUE(pattern.muted);
    EXPECT_EQ(pattern.start, 48000);
    EXPECT_EQ(pattern.len, std::int64_t(loop.size()));
    std::vector<std::int64_t> kick_notes;
    for (const auto& n : *pattern.notes)
        if (n.pitch == 36) kick_notes.push_back(n.start);
    ASSERT_EQ(kick_notes.size(), kicks.size());
    // Note starts count from the clip's start, so they compare directly with positions in the
    // loop. The tolerance of 512 samples is about 11 ms.
    for (std::size_t i = 0; i < kicks.size(); ++i) EXPECT_NEAR(double(kick_notes[i]), double(kicks[i]), 512.0);

    // Unmuted, the kit plays a kick on every beat.
    pattern.muted = false;
    // The bounce begins at the clip's start, so sample 0 of the output lines up with sample 0 of
    // the loop and the kick positions serve as indices.
    const auto caps = engine::bounce_tracks_with(p, {kit_track.id}, 48000, 48000 + std::int64_t(loop.size()), false,
                                                 [](const std::vector<engine::Capture>&, float) { return true; });
    ASSERT_EQ(caps.size(), 1u);
    const auto& out = caps[0].left;
    // The first kick is the yardstick for the rest. The window skips the attack and ends before
    // the snare, which enters 6000 samples after its kick.
    const double first = sig::amplitude_at(out, 55.0, rate, kicks[0] + 200, kicks[0] + 4000);
    EXPECT_GT(first, 0.2);
    for (std::size_t at : kicks) {
        EXPECT_NEAR(sig::amplitude_at(out, 55.0, rate, at + 200, at + 4000), first, 0.15 * first) << at;
        // The first kick lies at 4800, where subtracting 6000 would wrap around in an unsigned
        // type, so it is skipped.
        if (at > 6000) { EXPECT_LT(sig::amplitude_at(out, 55.0, rate, at - 6000, at - 200), 0.1 * first) << "still before " << at; }
    }
}
