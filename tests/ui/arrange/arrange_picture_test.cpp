// The frame the start screen's picture is taken of: the arrangement shows
// the whole song from its start and its first track, wherever the user has
// scrolled, and leaves the user's view as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "arrange_song.hpp"
#include "support/project_setup.hpp"

namespace {

// Every vertex drawn over the lanes (right of the headers, below the click
// strip), in a fixed order.
std::vector<std::tuple<float, float, std::uint32_t>> picture_lane_vertices(const gui::RecordingSink& sink) {
    std::vector<std::tuple<float, float, std::uint32_t>> out;
    for (const auto& e : sink.entries)
        for (const auto& v : e.mesh.vertices)
            if (v.pos.x >= 214 && v.pos.y >= 126) out.emplace_back(v.pos.x, v.pos.y, v.color);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(ArrangePicture, ThePictureFrameShowsTheWholeSongWhereverTheViewIs) {
    arrange_song::View v("arrange-picture");
    // a second clip far on, so that the whole song is wider than the view
    model::Clip late;
    late.id = setup::project(*v.a).take_id();
    late.name = "Late";
    late.start = 48000 * 40;
    late.len = 48000 * 4;
    setup::project(*v.a).tracks[1].insert(std::move(late), setup::project(*v.a).next_id);
    setup::commit(*v.a);
    const double zoom = start::whole_song_zoom(44.0, 1200 - 214);
    EXPECT_NEAR(zoom, 986.0 / (44.0 * 1.04), 1e-9);

    // what the view shows from the song's start at that zoom
    v.a->zoom = zoom;
    v.a->scroll = 0;
    v.frame();
    v.frame();
    const auto whole = picture_lane_vertices(v.h.sink);

    // scrolled ten minutes on, zoomed in: empty bars
    v.a->zoom = 300;
    v.a->scroll = 600;
    v.frame();
    v.frame();
    const auto empty = picture_lane_vertices(v.h.sink);
    EXPECT_NE(empty, whole);

    // the picture's frame draws the whole song, and the view stays where it was
    v.a->thumb_picture = true;
    v.frame();
    v.a->thumb_picture = false;
    EXPECT_EQ(picture_lane_vertices(v.h.sink), whole);
    EXPECT_EQ(v.a->scroll, 600);
    EXPECT_EQ(v.a->zoom, 300);
    v.frame();
    EXPECT_EQ(picture_lane_vertices(v.h.sink), empty) << "the next frame is the user's view again";
}
