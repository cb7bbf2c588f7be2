// Audio into a Padmora kit: slices cut at the hits, written and placed on
// pads from C1, the region that plays them, where the new track goes, the
// muted original, the refusals, and the kit playing back what was cut.
#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <filesystem>
#include <thread>

#include "convert/convert.hpp"
#include "convert_session.hpp"
#include "engine/offline.hpp"
#include "files.hpp"
#include "projects.hpp"
#include "signal.hpp"
#include "sound/import.hpp"
#include "tone_files.hpp"

namespace fs = std::filesystem;

namespace {

// At this rate 0.25 s is 12000 frames and 0.05 s is 2400, the numbers the frame counts below are
// built from.
constexpr std::uint32_t kRate = 48000;

// One second of drum-like bursts (decaying noise) at the given times.
std::vector<float> hits(std::initializer_list<double> at, std::size_t frames = kRate) {
    std::vector<float> x(frames, 0.0f);
    // A fresh seed per burst gives the hits different noise, so no burst is a plain copy of
    // another.
    std::uint32_t seed = 1;
    for (double t : at) {
        // A burst lasts 4800 frames (0.1 s) and decays by exp(-i / 600), so it has fallen to
        // exp(-8), about 0.0003, at its last frame. Hits 0.25 s apart therefore have real silence
        // between them, which the playback check relies on.
        const auto n = sig::noise(4800, 0.8, seed++);
        const auto from = std::size_t(t * kRate);
        // The second bound cuts off a burst that would run past the buffer, so a hit near the end,
        // or a buffer of 0 frames, writes nothing out of range.
        for (std::size_t i = 0; i < n.size() && from + i < x.size(); ++i)
            x[from + i] += n[i] * float(std::exp(-double(i) / 600.0));
    }
    return x;
}

struct Fixture : ConvertSession {
    Fixture() : ConvertSession(kRate, "padmora-convert") {}
    // Returns a reference into the project, so it must not be held across a conversion that adds a
    // track. A track without a kit record fails the expectation but yields a static default kit,
    // which lets the test go on instead of dereferencing null.
    const sampler::KitParams& kit(std::size_t track) const {
        const auto* k = s.project.tracks.at(track).instrument->record<sampler::KitParams>();
        EXPECT_NE(k, nullptr);
        static const sampler::KitParams none = sampler::KitParams::defaults();
        return k ? *k : none;
    }
};

}  // namespace

TEST(PadmoraConversion, ARegionIsSlicedOntoPadsAndPlayedBackInOrder) {
    Fixture f;
    auto& p = f.s.project;
    const auto audio = hits({0.0, 0.25, 0.5, 0.75});
    const auto src = projects::source(p, {audio, audio});
    auto& clip = projects::clip(p, p.tracks[0].id, src, 24000);
    clip.name = " Beat/1 ";
    p.tracks[0].color = {9, 8, 7};
    // The id is copied here because inserting the new track may move the tracks and leave `clip`
    // dangling. The checks after the call reach tracks and regions through the project again.
    const auto clip_id = clip.id;
    const auto before = f.s.edits;
    convert::clip_to_padmora(f.s, clip_id);
    ASSERT_EQ(f.s.status, "4 slices on a new Padmora from C1; the original region is muted");
    ASSERT_EQ(p.tracks.size(), 3u);
    const auto& t = p.tracks[1];
    EXPECT_EQ(t.name, "Beat/1 \u00B7 Slices");
    EXPECT_EQ(t.color, (model::Colour{9, 8, 7}));
    EXPECT_EQ(f.s.sel_track, t.id);
    EXPECT_EQ(f.s.editor_track, t.id);
    EXPECT_GT(f.s.edits, before);
    EXPECT_TRUE(p.tracks[0].clips.at(0).muted);

    // Pads 36..39 play the files written in the slice folder.
    const auto& kit = f.kit(1);
    // Slice k goes on pad 36 + k and into a file numbered from one: k = 2 is pad 38, "Slice 3",
    // "03 Slice 3.wav". The folder is named "Beat-1" because a slash can't be part of a folder
    // name, while the track keeps "Beat/1".
    for (std::size_t k = 0; k < 4; ++k) {
        const auto& pad = kit.pads.at(36 + k);
        EXPECT_EQ(pad.name, "Slice " + std::to_string(k + 1));
        ASSERT_TRUE(pad.source);
        const auto want = f.dir / "Recordings" / "Slices - Beat-1" / ("0" + std::to_string(k + 1) + " Slice " +
                                                                       std::to_string(k + 1) + ".wav");
        EXPECT_EQ(p.source(*pad.source)->path, want.string());
        EXPECT_TRUE(fs::exists(want));
    }
    // Four slices fill pads 36 to 39, so 40 is the first that must stay empty.
    EXPECT_FALSE(kit.pads.at(40).source);

    // One region at the original's start plays the slices in order.
    ASSERT_EQ(t.clips.size(), 1u);
    const auto& r = t.clips[0];
    EXPECT_EQ(r.name, "Beat/1 slices");
    EXPECT_EQ(r.start, 24000);
    EXPECT_EQ(r.len, std::int64_t(kRate));
    EXPECT_EQ(f.s.sel_clips, std::set<std::uint64_t>{r.id});
    ASSERT_TRUE(r.notes);
    ASSERT_EQ(r.notes->size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        const auto& n = (*r.notes)[k];
        EXPECT_EQ(n.pitch, 36 + k);
        EXPECT_EQ(n.vel, 100);
        // Starts are relative to the region, not to the project. They come from onset detection,
        // so they may be off by up to 512 frames, about 11 ms.
        EXPECT_NEAR(double(n.start), 0.25 * double(k) * kRate, 512.0);
        // Each note lasts until the next one starts and the last until the region's end, so the
        // notes join without gaps or overlaps.
        const std::int64_t next = k + 1 < 4 ? (*r.notes)[k + 1].start : std::int64_t(kRate);
        EXPECT_EQ(n.len, next - n.start);
    }

    // The kit track alone sounds the loop again: each burst on its beat.
    const auto caps = engine::bounce_tracks_with(p, {t.id}, 24000, 24000 + kRate, false,
                                                 [](const std::vector<engine::Capture>&, float) { return true; });
    ASSERT_EQ(caps.size(), 1u);
    const auto& out = caps[0].left;
    for (std::size_t k = 0; k < 4; ++k) {
        const auto at = std::size_t((*r.notes)[k].start);
        EXPECT_GT(sig::rms(out, at, at + 2400), 0.1) << "burst " << k;
        // The burst is over 4800 frames after its start and the next comes after about 12000, so
        // frames 9000 to 11000 lie in the gap. Sound there would mean that a pad plays on into the
        // following slice's audio.
        EXPECT_LT(sig::rms(out, at + 9000, at + 11000), 0.01) << "quiet after burst " << k;
    }
}

TEST(PadmoraConversion, EdgesOfLengthOnsetsAndPlacement) {
    Fixture f;
    auto& p = f.s.project;
    // Exactly 0.05 s converts; a frame less is refused and changes nothing.
    convert::audio_to_padmora(f.s, {std::vector<float>(kRate / 20 - 1, 0.1f)}, "x", {});
    // The limit is kRate / 20 = 2400 frames; the call above passed 2399.
    EXPECT_EQ(f.s.status, "Too short to slice");
    EXPECT_EQ(p.tracks.size(), 2u);
    convert::audio_to_padmora(f.s, {std::vector<float>(kRate / 20, 0.1f)}, "   ", {});
    EXPECT_EQ(f.s.status, "1 slice on a new Padmora from C1");
    ASSERT_EQ(p.tracks.size(), 3u);
    EXPECT_EQ(p.tracks[2].name, "Loop \u00B7 Slices") << "blank names become Loop; not below anything: at the end";
    const auto& one = *p.tracks[2].clips.at(0).notes;
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].len, std::int64_t(kRate / 20)) << "no onset: one pad over the whole audio";

    // A file goes below the selected track, its region at the cursor.
    const auto wav = (f.dir / "Break.wav").string();
    ASSERT_EQ(app::write_wav_float(wav, {hits({0.0, 0.5})}, kRate), "");
    // A conversion selects the track it makes, so the selection is set back to the first track.
    // The file's kit then lands at index 1, ahead of the second empty track and the "Loop" kit.
    f.s.sel_track = p.tracks[0].id;
    convert::file_to_padmora(f.s, wav, 96000);
    EXPECT_EQ(f.s.status, "2 slices on a new Padmora from C1");
    ASSERT_EQ(p.tracks.size(), 4u);
    EXPECT_EQ(p.tracks[1].name, "Break \u00B7 Slices");
    EXPECT_EQ(p.tracks[1].clips.at(0).start, 96000);

    // At most 92 slices: the highest pad is note 127.
    convert::audio_to_padmora(f.s, {hits(std::initializer_list<double>{}, 0)}, "none", {});  // empty: too short
    EXPECT_EQ(f.s.status, "Too short to slice");
    // 5.2 s is 249600 frames. The last of the 100 bursts starts at 4.95 s, frame 237600, and is
    // 600 frames long, so the unguarded writes below stay inside the buffer.
    std::vector<float> dense(std::size_t(5.2 * kRate), 0.0f);
    for (int i = 0; i < 100; ++i) {
        const auto n = sig::noise(600, 0.9, std::uint32_t(100 + i));
        // Plain assignment is enough, as bursts of 600 frames every 2400 can't overlap.
        for (std::size_t j = 0; j < n.size(); ++j) dense[std::size_t(0.05 * i * kRate) + j] = n[j];
    }
    convert::audio_to_padmora(f.s, {dense}, "Dense", {});
    EXPECT_EQ(f.s.status, "92 slices on a new Padmora from C1");
    const auto& notes = *p.tracks.back().clips.at(0).notes;
    // 36 + 92 - 1 = 127, the top MIDI note; a 93rd slice would have no pad to go on.
    EXPECT_EQ(notes.back().pitch, 127);
    EXPECT_TRUE(f.kit(p.tracks.size() - 1).pads.at(127).source);
}

TEST(PadmoraConversion, FailuresLeaveTheProjectAsItWas) {
    Fixture f;
    auto& p = f.s.project;
    // Taken once, before the first failure, and compared after the later ones too, so a track left
    // behind by one step also shows up in the next.
    const auto n = p.tracks.size(), sources = p.sources.size();

    // A slice that cannot be written: the project is unchanged, earlier files stay.
    const auto folder = f.dir / "Recordings" / "Slices - Kit";
    // This also creates the slice folder itself, so the conversion gets past making it, writes the
    // first file and fails on the second, whose name is taken by a folder.
    fs::create_directories(folder / "02 Slice 2.wav");  // a folder where the second file goes
    convert::audio_to_padmora(f.s, {hits({0.0, 0.5})}, "Kit", {});
    // rfind with position 0 tests for a prefix. The text after the colon is left open, since the
    // reason for the failure can differ between systems.
    EXPECT_EQ(f.s.status.rfind("Could not write " + (folder / "02 Slice 2.wav").string() + ": ", 0), 0u) << f.s.status;
    EXPECT_EQ(p.tracks.size(), n);
    EXPECT_EQ(p.sources.size(), sources);
    EXPECT_TRUE(fs::exists(folder / "01 Slice 1.wav"));

    // A slice folder that cannot be made.
    tone_files::write(f.dir / "file", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, kRate, 10);
    // The recordings path now names a plain file, so no folder can be created beneath it.
    f.s.recordings = (f.dir / "file").string();
    convert::audio_to_padmora(f.s, {hits({0.0})}, "Kit", {});
    EXPECT_EQ(f.s.status.rfind("Could not make " + (f.dir / "file" / "Slices - Kit").string() + ": ", 0), 0u)
        << f.s.status;
    EXPECT_EQ(p.tracks.size(), n);

    // An undecodable file reports the decoder; a MIDI region goes to the renderer.
    tf::write_text(f.dir / "junk.wav", "not audio");
    convert::file_to_padmora(f.s, (f.dir / "junk.wav").string(), 0);
    EXPECT_NE(f.s.status.find("not a readable audio file"), std::string::npos) << f.s.status;
    const auto midi = projects::notes(p, p.tracks[1].id, 4800, 9600, {});
    std::tuple<std::uint64_t, std::int64_t, std::int64_t> asked{};
    convert::Then then;
    p.tracks[1].color = model::Colour{10, 20, 30};
    convert::clip_to_padmora(f.s, midi.id, [&](std::uint64_t t, std::int64_t a, std::int64_t b, convert::Then th) {
        asked = {t, a, b};
        then = std::move(th);
    });
    // The range is given as start and end, not start and length: 4800 + 9600 = 14400.
    EXPECT_EQ(asked, std::make_tuple(p.tracks[1].id, std::int64_t(4800), std::int64_t(14400)));
    // The kit is to go below the region's track, at the region, muting it.
    const auto* kit = std::get_if<convert::Kit>(&then);
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->name, p.tracks[1].name);
    EXPECT_TRUE(kit->place.below);
    // The index is that of the region's own track; `below` is what puts the kit after it.
    EXPECT_EQ(kit->place.index, 1u);
    EXPECT_EQ(kit->place.mute, std::optional<std::uint64_t>(midi.id));
    EXPECT_EQ(kit->place.at, 4800);
    EXPECT_EQ(kit->place.colour, p.tracks[1].color);
    EXPECT_EQ(p.tracks.size(), n);
}

namespace {

// Polls every 5 ms for up to 4000 rounds, about 20 s. A task that never finishes gives the string
// "timeout", so the caller fails on the outcome's type instead of hanging.
convert::Outcome wait_for(convert::Task& t) {
    for (int i = 0; i < 4000; ++i) {
        if (auto r = t.take_result()) return std::move(*r);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::string("timeout");
}

}  // namespace

TEST(RegionRenderTask, ARenderedTrackBecomesAKitOneTaskAtATime) {
    Fixture f;
    auto& p = f.s.project;
    const auto audio = hits({0.0, 0.25, 0.5, 0.75});
    const auto src = projects::source(p, {audio, audio});
    projects::clip(p, p.tracks[0].id, src, 48000);

    std::optional<convert::Task> cell;
    // Below track 0, with no region to mute, the new region at frame 48000, and a colour of its
    // own that the kit track must take over.
    convert::Placement place{true, 0, std::nullopt, 48000, model::Colour{1, 2, 3}};
    ASSERT_EQ(convert::start_bounce(cell, p, p.tracks[0].id, 48000, 96000, convert::Kit{"Groove", place}), "");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->label, "Bouncing for Padmora");
    // A second conversion while one runs is refused and leaves the first alone.
    EXPECT_EQ(convert::start_bounce(cell, p, p.tracks[0].id, 0, 1000, convert::Sampler{"x", 0, true, std::nullopt}),
              "Already converting; wait for it to finish");
    EXPECT_EQ(cell->label, "Bouncing for Padmora");

    auto out = wait_for(*cell);
    ASSERT_TRUE(std::holds_alternative<std::vector<convert::Take>>(out)) << std::get<std::string>(out);
    auto takes = std::get<std::vector<convert::Take>>(std::move(out));
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_EQ(takes[0].channels[0].size(), std::size_t(kRate));
    // The follow-up step lives in the task, so it is moved out before reset() destroys the task.
    // Emptying the cell is also what lets the next bounce start.
    auto then = std::move(cell->then);
    cell.reset();
    convert::finish_task(f.s, std::move(then), std::move(takes), {f.dir / "rec", f.dir / "lib"});
    EXPECT_EQ(f.s.status, "4 slices on a new Padmora from C1");
    ASSERT_EQ(p.tracks.size(), 3u);
    EXPECT_EQ(p.tracks[1].name, "Groove \u00B7 Slices");
    EXPECT_EQ(p.tracks[1].color, (model::Colour{1, 2, 3}));

    // A cancelled render ends as "Cancelled" and adds nothing.
    ASSERT_EQ(convert::start_bounce(cell, p, p.tracks[0].id, 0, 48000 * 60,
                                    convert::Sampler{"Lead", 0, true, std::nullopt}),
              "");
    EXPECT_EQ(cell->label, "Bouncing for Plyra");
    cell->cancel->store(true);
    out = wait_for(*cell);
    ASSERT_TRUE(std::holds_alternative<std::string>(out));
    EXPECT_EQ(std::get<std::string>(out), "Cancelled");
    // The two empty tracks and the Groove kit; the cancelled render added none.
    EXPECT_EQ(p.tracks.size(), 3u);
}
