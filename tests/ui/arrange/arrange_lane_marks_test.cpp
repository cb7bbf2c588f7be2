// What the lanes draw over a frozen track's clips and over a recording under
// way, read from the meshes of one frame: the frozen wash and hatching stay
// on the clip, and a recording audio track shows its live peaks from where
// the recorder placed its first frame, and none in a frame where the input
// side holds the peaks' lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

#include "arrange_song.hpp"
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
