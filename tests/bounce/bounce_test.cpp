// Bounce in place: what can be bounced, the range, and the tracks and files
// that come back.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <filesystem>

#include "bounce/bounce.hpp"
#include "files.hpp"
#include "projects.hpp"

namespace fs = std::filesystem;
using bounce::Request;

namespace {

fs::path scratch(const std::string& name) {
    auto d = fs::temp_directory_path() / ("tdl_bounce_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// Tracks: A, a summing folder F holding B and C, a plain folder P holding D, then E.
struct Song {
    model::Project p = model::Project::empty(48000);
    std::uint64_t a, f, b, c, pf, d, e, bus;
    Song() {
        a = p.add_track();
        f = p.add_track();
        b = p.add_track();
        c = p.add_track();
        pf = p.add_track();
        d = p.add_track();
        e = p.add_track();
        bus = p.add_bus();
        p.track(f)->folder = model::Folder{true, bus, false};
        p.track(pf)->folder = model::Folder{};
        p.track(b)->parent = f;
        p.track(c)->parent = f;
        p.track(d)->parent = pf;
        p.track(a)->name = "Lead/Vox";
        p.track(f)->name = "Drums";
    }
};

engine::Capture cap(std::uint64_t id, std::vector<float> l, std::vector<float> r, std::int64_t start = 0) {
    engine::Capture c;
    c.id = id;
    c.left = std::move(l);
    c.right = std::move(r);
    c.start = start;
    return c;
}

std::size_t index_of(const model::Project& p, std::uint64_t id) {
    for (std::size_t i = 0; i < p.tracks.size(); ++i)
        if (p.tracks[i].id == id) return i;
    return SIZE_MAX;
}

}  // namespace

TEST(BounceChoice, EntriesSoundingAndRange) {
    Song s;
    EXPECT_EQ(bounce::entries(s.p, {s.e, s.b, s.f, s.pf, s.d, s.a}), (std::vector<std::uint64_t>{s.a, s.f, s.d, s.e}));
    EXPECT_TRUE(bounce::entries(s.p, {s.pf}).empty());
    EXPECT_EQ(bounce::sounding(s.p, s.f), (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(bounce::sounding(s.p, s.a), (std::vector<std::size_t>{0}));
    EXPECT_TRUE(bounce::sounding(s.p, 9999).empty());

    Request r;
    r.tracks = {s.f};
    EXPECT_FALSE(bounce::range(s.p, r));  // no clips
    const auto src = projects::source(s.p, {std::vector<float>(1000, 0.1f)});
    projects::clip(s.p, s.b, src, 96000);
    projects::clip(s.p, s.c, src, 480000);
    projects::clip(s.p, s.a, src, 0);  // not part of the entry
    EXPECT_EQ(bounce::range(s.p, r), (std::pair<std::int64_t, std::int64_t>{96000, 481000 + 96000}));
    r.tail_s = -3.0f;
    EXPECT_EQ(bounce::range(s.p, r)->second, 481000);
    s.p.loop_start = 1000;
    s.p.loop_end = 5000;
    r.use_loop = true;
    EXPECT_EQ(bounce::range(s.p, r), (std::pair<std::int64_t, std::int64_t>{1000, 5000}));
    s.p.loop_end = 500;  // moved before its start: the clips again
    EXPECT_EQ(bounce::range(s.p, r)->first, 96000);
}

// A folder's run ends at the first track found more than 33 levels below it;
// clips before the song's start begin the range at 0, the tail goes after the last end.
TEST(BounceChoice, DeepNestingAndClipsBeforeTheStart) {
    model::Project p = model::Project::empty(48000);
    const auto top = p.add_track();
    p.track(top)->folder = model::Folder{true, p.add_bus(), false};
    std::uint64_t up = top;
    std::vector<std::uint64_t> chain;
    for (int depth = 1; depth <= 34; ++depth) {
        const auto t = p.add_track();
        if (depth < 34) p.track(t)->folder = model::Folder{};
        p.track(t)->parent = up;
        chain.push_back(t);
        up = t;
    }
    const auto sound = bounce::sounding(p, top);
    ASSERT_EQ(sound.size(), 34u) << "the folder and the 33 levels below it; the 34th is outside";
    EXPECT_EQ(p.tracks[sound.back()].id, chain[32]);
    EXPECT_EQ(bounce::entries(p, {top, chain[33]}), (std::vector<std::uint64_t>{top, chain[33]}))
        << "a track too deep to count as inside is bounced on its own";
    EXPECT_EQ(bounce::entries(p, {top, chain[32]}), (std::vector<std::uint64_t>{top}));

    const auto src = projects::source(p, {std::vector<float>(1000, 0.1f)});
    projects::clip(p, chain[0], src, -400);
    projects::clip(p, chain[5], src, 2000);
    Request r;
    r.tracks = {top};
    r.tail_s = 0.5f;
    EXPECT_EQ(bounce::range(p, r), (std::pair<std::int64_t, std::int64_t>{0, 3000 + 24000}));
}

TEST(BounceResults, TrimFadeSilenceAndPlacement) {
    Song s;
    const auto dir = scratch("results");
    Request r;
    r.tracks = {s.a, s.f, s.e};
    std::vector<float> sound(200, 0.5f);
    sound.resize(300, 0.00001f);  // at the threshold: silence
    std::vector<float> quiet(300, 0.0000101f);  // just above it: sound
    auto out = bounce::finish(s.p,
                              {cap(s.a, sound, sound, 4800), cap(s.bus, quiet, quiet), cap(s.e, std::vector<float>(50),
                                                                                           std::vector<float>(60)),
                               cap(424242, sound, sound)},
                              r, dir.string(), 1700000000);
    EXPECT_EQ(out.status, "Bounced 2 tracks (1 silent, skipped)");
    ASSERT_EQ(s.p.tracks.size(), 9u);
    // Below A, named with its slash; the file name has a hyphen instead.
    const auto& nt = s.p.tracks[1];
    EXPECT_EQ(nt.name, "Lead/Vox bounce");
    ASSERT_EQ(nt.clips.size(), 1u);
    EXPECT_EQ(nt.clips[0].start, 4800);
    EXPECT_EQ(nt.clips[0].len, 200);
    const auto& src = s.p.sources.back();
    EXPECT_EQ(fs::path(s.p.sources[s.p.sources.size() - 2].path).filename(), "Lead-Vox bounce 1700000000.wav");
    // The fade: the last sample is 0, the one before it 1/64 of the level.
    const auto& audio = s.p.decoded_audio.at(nt.clips[0].source);
    EXPECT_EQ(audio->channels[0][199], 0.0f);
    EXPECT_FLOAT_EQ(audio->channels[0][198], 0.5f / 64.0f);
    EXPECT_EQ(audio->channels[0][100], 0.5f);
    EXPECT_TRUE(s.p.tracks[0].ch.mute);
    // The folder's new track goes after its run, at height 72; its bus is muted and the folder closed.
    const auto fi = index_of(s.p, s.f);
    EXPECT_EQ(s.p.tracks[fi + 3].name, "Drums bounce");
    EXPECT_EQ(s.p.tracks[fi + 3].height, 72.0f);
    EXPECT_TRUE(s.p.bus(s.bus)->ch.mute);
    EXPECT_FALSE(s.p.track(s.f)->folder->open);
    EXPECT_FALSE(s.p.track(s.b)->ch.mute);
    EXPECT_EQ(out.selected_track, s.p.tracks[fi + 3].id);
    EXPECT_TRUE(fs::is_regular_file(src.path));

    // One frame of sound in ten: one faded frame, still bounced.
    Song t;
    std::vector<float> one(10, 0.0f);
    one[0] = 0.7f;
    out = bounce::finish(t.p, {cap(t.e, one, one)}, r, dir.string(), 1);
    EXPECT_EQ(out.status, "Bounced 1 track");
    EXPECT_EQ(t.p.decoded_audio.at(t.p.tracks.back().clips[0].source)->channels[0], std::vector<float>{0.0f});

    Song u;
    out = bounce::finish(u.p, {cap(u.e, std::vector<float>(10), std::vector<float>(10))}, r, dir.string(), 1);
    EXPECT_EQ(out.status, "Nothing to bounce: the tracks were silent over that range");
    EXPECT_EQ(u.p.tracks.size(), 7u);
}

TEST(BounceResults, NewFilesNeverReplaceOnesInUse) {
    Song s;
    const auto dir = scratch("names");
    Request r;
    const std::vector<float> tone(100, 0.25f);
    // Two entries of one name in one second, a file already on disk under the
    // next name, and a source of the project pointing at a missing one.
    s.p.track(s.e)->name = "Lead/Vox";
    tf::write_text(dir / "Lead-Vox bounce 7 3.wav", "older recording");
    const std::string elsewhere = (dir / "Lead-Vox bounce 7 4.wav").string();
    s.p.add_source(elsewhere, std::make_shared<const model::Audio>(model::Audio::make("x", {tone})));
    auto out = bounce::finish(s.p, {cap(s.a, tone, tone), cap(s.e, tone, tone)}, r, dir.string(), 7);
    ASSERT_EQ(out.status, "Bounced 2 tracks");
    auto out2 = bounce::finish(s.p, {cap(s.a, tone, tone)}, r, dir.string(), 7);
    ASSERT_EQ(out2.status, "Bounced 1 track");
    std::vector<std::string> paths;
    for (const auto& src : s.p.sources) paths.push_back(fs::path(src.path).filename().string());
    EXPECT_EQ(paths, (std::vector<std::string>{"Lead-Vox bounce 7 4.wav", "Lead-Vox bounce 7.wav",
                                               "Lead-Vox bounce 7 2.wav", "Lead-Vox bounce 7 5.wav"}));
    EXPECT_EQ(tf::read_file(dir / "Lead-Vox bounce 7 3.wav"), "older recording");

    // A folder that cannot hold the files: each entry fails on its own.
    tf::write_text(dir / "blocked", "x");
    out = bounce::finish(s.p, {cap(s.a, tone, tone)}, r, (dir / "blocked").string(), 7);
    EXPECT_EQ(out.status.rfind("Bounce failed: ", 0), 0u) << out.status;
}

TEST(BounceRender, TheNewTrackPlaysWhatTheOldOneDid) {
    model::Project p = projects::tone(48000, 500.0, 0.5f, 24000, 9600);
    const auto id = p.tracks.front().id;
    p.track(id)->ch.volume_db = -6.0f;
    Request r;
    r.tracks = bounce::entries(p, {id});
    r.tail_s = 0.0f;
    const auto range = bounce::range(p, r);
    ASSERT_TRUE(range);
    EXPECT_EQ(*range, (std::pair<std::int64_t, std::int64_t>{9600, 33600}));
    const auto dir = scratch("render");
    auto caps = bounce::render(p, r, range->first, range->second);
    ASSERT_EQ(caps.size(), 1u);
    // Before the fader: the clip's own level.
    EXPECT_NEAR(sig::peak(caps[0].left), 0.5, 0.02);
    auto out = bounce::finish(p, std::move(caps), r, dir.string(), 1);
    ASSERT_EQ(out.status, "Bounced 1 track");
    const auto& nt = p.tracks[1];
    EXPECT_EQ(nt.clips[0].start, 9600);
    EXPECT_EQ(nt.ch.volume_db, -6.0f);  // the fader carries over when the mix is not printed
    SF_INFO info{};
    SNDFILE* f = sf_open(p.sources.back().path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_NEAR(double(info.frames), 24000.0, 64.0);
    sf_close(f);

    r.include_mix = true;
    model::Project q = projects::tone(48000, 500.0, 0.5f, 24000, 9600);
    q.tracks.front().ch.volume_db = -6.0f;
    caps = bounce::render(q, r = Request{{q.tracks.front().id}, 0.0f, 0.0f, false, true, true}, 9600, 33600);
    EXPECT_NEAR(sig::peak(caps[0].left), 0.5 * std::pow(10.0, -6.0 / 20.0), 0.03);
    out = bounce::finish(q, std::move(caps), r, dir.string(), 2);
    EXPECT_EQ(q.tracks[1].ch.volume_db, 0.0f);
}
