// What the lanes draw over a frozen track's clips and over a recording under
// way, read from the meshes of one frame: the frozen wash and hatching stay
// on the clip, and a recording audio track shows its live peaks from where
// the recorder placed its first frame, and none in a frame where the input
// side holds the peaks' lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "arrange_song.hpp"
#include "arrange/warp.hpp"
#include "ui/themes.hpp"
#include "support/project_setup.hpp"

namespace {

// The x range of the vertices drawn in that colour (premultiplied, as the
// meshes carry it); empty when there are none.
struct Span {
    float lo = 1e9f, hi = -1e9f, top = 1e9f, bottom = -1e9f;
    std::size_t n = 0;
};
Span span_of(const gui::RecordingSink& sink, gui::Rgba c) {
    const std::uint32_t want = gui::premultiplied(c);
    Span s;
    for (const auto& e : sink.entries)
        for (const auto& v : e.mesh.vertices)
            if (v.color == want) {
                ++s.n;
                s.lo = std::min(s.lo, v.pos.x), s.hi = std::max(s.hi, v.pos.x);
                s.top = std::min(s.top, v.pos.y), s.bottom = std::max(s.bottom, v.pos.y);
            }
    return s;
}

constexpr gui::Rgba WASH{140, 200, 255, 38}, HATCH{170, 220, 255, 60}, PEAKS{0xFF, 0x96, 0x8C, 255};

}  // namespace

TEST(ArrangeLaneMarks, AFrozenTracksClipsAreWashedAndHatched) {
    arrange_song::View v("arrange-lane-frozen");
    // the clip "Take" runs from 1 s to 3 s: x 314 to 514 at 100 points a second
    v.frame();
    EXPECT_EQ(span_of(v.h.sink, WASH).n, 0u);
    setup::project(*v.a).tracks[0].freeze = model::Freeze{};
    v.frame();
    const Span wash = span_of(v.h.sink, WASH), hatch = span_of(v.h.sink, HATCH);
    ASSERT_GT(wash.n, 0u);
    ASSERT_GT(hatch.n, 0u);
    EXPECT_NEAR(wash.lo, 314, 1.5);
    EXPECT_NEAR(wash.hi, 514, 1.5);
    EXPECT_GE(hatch.lo, 313);
    EXPECT_LE(hatch.hi, 515);
    // the hatching starts on the clip's top edge
    EXPECT_NEAR(hatch.top, wash.top, 1.5);
    // unfrozen: no hatching
    setup::project(*v.a).tracks[0].freeze.reset();
    v.frame();
    EXPECT_EQ(span_of(v.h.sink, HATCH).n, 0u);
}

TEST(ArrangeLaneMarks, ARecordingAudioTrackShowsItsPeaksFromTheRecordersStart) {
    arrange_song::View v("arrange-lane-recording");
    app::App& a = *v.a;
    setup::project(a).tracks[1].arm = true;
    a.recording = true;
    a.rec_start = 0;
    a.shared->position.store(4 * 48000);
    a.recorder->device_rate.store(48000);
    // the recorder placed its first frame at 2 s (x 414); 40 blocks of 512 frames
    a.recorder->start.store(2 * 48000);
    {
        std::lock_guard lock(a.recorder->overview_lock);
        a.recorder->overview.assign(40, 0.5f);
        a.recorder->overview[10] = 1.0f;
    }
    v.frame();
    const Span peaks = span_of(v.h.sink, PEAKS);
    ASSERT_GT(peaks.n, 0u);
    EXPECT_NEAR(peaks.lo, 414, 0.01);
    // 40 blocks of 512 / 48000 s: 42.7 points, the last bar 1.07 points wide
    EXPECT_NEAR(peaks.hi, 414 + 40 * 512.0 / 480.0, 0.05);
    // the loudest block reaches 0.45 of the row (less 4 points) each way
    const float row_top = 126 + 76, row_h = 76;
    EXPECT_NEAR(peaks.bottom - peaks.top, 0.9f * (row_h - 4), 0.6f);
    EXPECT_GE(peaks.top, row_top);

    // a frame while the input side holds the lock draws the lane without peaks
    std::promise<void> held, done;
    std::future<void> held_f = held.get_future(), done_f = done.get_future();
    std::thread input([&] {
        std::lock_guard lock(a.recorder->overview_lock);
        held.set_value();
        done_f.wait();
    });
    held_f.wait();
    v.frame();
    done.set_value();
    input.join();
    EXPECT_EQ(span_of(v.h.sink, PEAKS).n, 0u);
    v.frame();
    EXPECT_GT(span_of(v.h.sink, PEAKS).n, 0u) << "the next free frame shows them again";
}

namespace {

// The x positions (to a tenth of a point) of the vertices in that colour.
std::vector<float> xs_of(const gui::RecordingSink& sink, gui::Rgba c) {
    const std::uint32_t want = gui::premultiplied(c);
    std::vector<float> out;
    for (const auto& e : sink.entries)
        for (const auto& v : e.mesh.vertices)
            if (v.color == want) out.push_back(std::round(v.pos.x * 10) / 10);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The song's clip "Take" (1 s to 3 s, x 314 to 514, offset 0) given three
// seconds of audio whose level steps every quarter second (12000 frames),
// each step far from its neighbours, and, when asked, a warp.
constexpr float LEVELS[12] = {0.2f, 0.9f, 0.4f, 0.7f, 0.3f, 0.8f, 0.5f, 0.95f, 0.25f, 0.6f, 0.35f, 0.85f};
float level_at(std::int64_t frame) { return LEVELS[std::clamp<std::int64_t>(frame / 12000, 0, 11)]; }

struct Warped {
    arrange_song::View v{"arrange-lane-warp"};
    gui::Rgba base;
    Warped() {
        model::Clip& c = setup::project(*v.a).tracks[0].clips[0];
        c.source = 91;
        std::vector<float> steps(3 * 48000);
        for (std::size_t i = 0; i < steps.size(); ++i) steps[i] = level_at(std::int64_t(i));
        setup::project(*v.a).decoded_audio[91] = std::make_shared<const model::Audio>(model::Audio::make("steps.wav", {std::move(steps)}));
        const model::Colour tc = v.a->project.tracks[0].color;
        base = theme::rgb(TH, theme::Rgb(tc[0]) << 16 | theme::Rgb(tc[1]) << 8 | tc[2]);
    }
    model::Clip& clip() { return setup::project(*v.a).tracks[0].clips[0]; }
    gui::Rgba wave() const { return theme::mix(base, {255, 255, 255, 255}, 0.35f); }
    gui::Rgba tick() const { return theme::mix(base, {255, 255, 255, 255}, 0.7f); }
};

warp::FrameList frames(std::vector<std::int64_t> v) { return std::make_shared<const std::vector<std::int64_t>>(std::move(v)); }

// The height of each waveform column drawn in that colour, by the column's
// left x (the waveform is one quad a point column).
std::map<int, float> columns_of(const gui::RecordingSink& sink, gui::Rgba c) {
    const std::uint32_t want = gui::premultiplied(c);
    std::map<int, float> out;
    for (const auto& e : sink.entries) {
        const auto& vs = e.mesh.vertices;
        for (std::size_t i = 0; i + 3 < vs.size(); i += 4)
            if (vs[i].color == want && vs[i + 2].color == want)
                out[int(std::lround(vs[i].pos.x))] = vs[i + 2].pos.y - vs[i].pos.y;
    }
    return out;
}

}  // namespace

// Each column of a warped clip's waveform shows the source audio the warp
// plays there: with moved slices, a column shows the level of the frame the
// slice reads, not of the frame under it in the source.
TEST(ArrangeLaneMarks, AWarpedClipShowsWhatTheWarpPlays) {
    Warped w;
    w.v.frame();
    const auto plain = xs_of(w.v.h.sink, w.wave());
    ASSERT_FALSE(plain.empty());
    EXPECT_NEAR(plain.front(), 314, 0.5);
    EXPECT_NEAR(plain.back(), 514, 0.5);
    // unwarped, a column at x shows the frame (x - 314) x 480: the height of a level of 1
    const auto flat = columns_of(w.v.h.sink, w.wave());
    ASSERT_EQ(flat.count(326), 1u);
    const float unit = flat.at(326) / LEVELS[0];
    ASSERT_GT(unit, 10.0f);
    for (const int x : {351, 376, 401, 476}) {
        ASSERT_EQ(flat.count(x), 1u) << x;
        EXPECT_NEAR(flat.at(x), unit * level_at(std::int64_t(x - 314) * 480), 0.5f) << x;
    }

    // cuts 0, 0.5 s and 1.5 s placed at 0, 0.75 s and 1.25 s: the first slice
    // plays its half second, a quarter second of silence, the second slice
    // from 0.75 s (cut short by the third), the third from 1.25 s on
    warp::Warp moved;
    moved.bpm = moved.tempo = 120;
    moved.slices = frames({0, 24000, 72000});
    moved.places = frames({0, 36000, 60000});
    w.clip().warp = moved;
    w.v.frame();
    const auto cols = columns_of(w.v.h.sink, w.wave());
    struct Column {
        int x;                       // the column, in the middle of a level step
        std::optional<std::int64_t> src;  // the source frame it shows, none where the warp is silent
    };
    // x = 314 + p / 480 at clip position p
    for (const Column& c : {Column{326, 5760}, Column{351, 17760}, Column{376, std::nullopt}, Column{401, 41760 - 12000},
                            Column{426, 53760 - 12000}, Column{451, 65760 + 12000}, Column{476, 77760 + 12000},
                            Column{501, 89760 + 12000}}) {
        if (!c.src) {
            EXPECT_EQ(cols.count(c.x), 0u) << c.x << ": nothing plays there";
            continue;
        }
        ASSERT_EQ(cols.count(c.x), 1u) << c.x;
        EXPECT_NEAR(cols.at(c.x), unit * level_at(*c.src), 0.5f) << c.x << " shows source frame " << *c.src;
    }

    // a warp whose first slice starts after the clip's window plays nothing there
    warp::Warp silent;
    silent.bpm = silent.tempo = 120;
    silent.slices = frames({48000 * 10});
    w.clip().warp = silent;
    w.v.frame();
    EXPECT_TRUE(xs_of(w.v.h.sink, w.wave()).empty());
}

TEST(ArrangeLaneMarks, SliceTicksStandWhereTheSlicesPlay) {
    struct Case {
        double bpm, tempo;
        std::vector<std::int64_t> slices, places;
        std::vector<float> ticks;  // x of each tick
    };
    // start 48000, offset 0: a slice at frame v plays at 48000 + ratio x v; x = 214 + 100 s
    const std::vector<Case> cases = {
        {120, 120, {0, 24000, 48000}, {}, {364, 414}},             // the first one sits on the clip's start: none
        {60, 120, {0, 24000, 48000}, {}, {339, 364}},              // half the source tempo: twice as close
        {120, 0, {0, 24000, 48000}, {}, {364, 414}},               // no song tempo: ratio 1
        {120, 120, {0, 24000, 48000}, {0, 12000, 60000}, {339, 439}},  // one place per slice: the places
        {120, 120, {0, 24000, 48000}, {0, 12000}, {364, 414}},     // places that do not match: the cuts
        {120, 120, {0, 24000, 24500, 200000}, {}, {364}},          // 1 point after the one before, past the end
        {120, 1e-320, {0, 24000, 48000}, {}, {364, 414}},          // a ratio too large to use: the places as they are
        {1e300, 1, {0, 24000, 48000}, {}, {}},                     // far past the clip's end, without overflow
    };
    for (const Case& c : cases) {
        Warped w;
        warp::Warp k;
        k.bpm = c.bpm;
        k.tempo = c.tempo;
        k.slices = frames(c.slices);
        if (!c.places.empty()) k.places = frames(c.places);
        w.clip().warp = k;
        w.v.frame();
        std::vector<float> ticks;
        for (const float x : xs_of(w.v.h.sink, w.tick()))
            if (ticks.empty() || x > ticks.back() + 1.5f) ticks.push_back(x);
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.bpm << "/" << c.tempo << " " << c.slices.size();
        for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.ticks[i], 0.75) << i;
    }
}
