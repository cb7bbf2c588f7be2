/*
 * Carries a picture request from want_thumb to a finished thumbnail. The request is
 * a.thumb_pending with its frame count a.thumb_frames, which thumb_step advances once a frame
 * until the screenshot arrives or the wait runs out. shrink_thumb then turns the cropped
 * screenshot into the small picture, without touching that state.
 */
#include "app/thumbs.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/app.hpp"
#include "edit/names.hpp"

namespace start {

std::string thumbs_dir() { return app::data_dir() + "/Thumbs"; }

std::string thumb_file(const std::string& project_path) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    // The hash covers the text, not the file, so two spellings of one path get two pictures.
    for (unsigned char c : app::valid_utf8(project_path)) h = (h ^ c) * 0x100000001b3ull;
    char name[24];
    std::snprintf(name, sizeof name, "%016llx.png", static_cast<unsigned long long>(h));
    return thumbs_dir() + "/" + name;
}

void want_thumb(app::App& a, const std::string& project_path) {
    if (std::getenv("TDL_SHOT")) return;
    a.thumb_pending = project_path;
    a.thumb_frames = 0;
}

// Must be asked before thumb_step in the same frame: the count still holds the frames before this
// one, so 7 means the eighth is about to be drawn.
bool shoots_this_frame(const app::App& a) { return a.thumb_pending && a.thumb_frames + 1 == SHOOT_FRAME; }

double whole_song_zoom(double end_seconds, float width) {
    // short songs are not stretched over the whole picture: eight seconds at least
    const double span = std::max(end_seconds * 1.04, 8.0);
    // A 100 second song in 1040 points spans 104 seconds, giving 10 points a second. The lower
    // bound wins for very long songs.
    return std::clamp(double(std::max(width, 1.0f)) / span, 2.0, 4000.0);
}

ThumbStep thumb_step(app::App& a, bool shot_arrived, std::string& handed) {
    if (!a.thumb_pending) return ThumbStep::Idle;
    const std::uint32_t n = ++a.thumb_frames;
    if (n == SHOOT_FRAME) return ThumbStep::Shoot;
    // Tested before the limit, so a screenshot arriving on frame 121 is still used.
    if (shot_arrived) {
        handed = std::move(*a.thumb_pending);
        a.thumb_pending.reset();
        return ThumbStep::HandOff;
    }
    if (n > GIVE_UP_AFTER) {
        a.thumb_pending.reset();
        return ThumbStep::GiveUp;
    }
    return ThumbStep::Wait;
}

Box thumb_crop(const app::App& a) { return a.lanes_rect.empty() ? a.arrange_rect : a.lanes_rect; }

Picture shrink_thumb(const Picture& shot, Box crop, float ppp) {
    Picture out;
    const std::int64_t W = shot.width, H = shot.height;
    if (W == 0 || H == 0 || shot.rgba.size() < std::size_t(W) * std::size_t(H) * 4) return out;
    auto px = [&](float v) {
        // NaN becomes 0, since converting it to an integer is undefined.
        const float p = v * ppp;
        // truncated toward zero; far-off values are held to the picture
        return p != p ? std::int64_t(0) : static_cast<std::int64_t>(std::clamp(p, -1e9f, 1e9f));
    };
    // The start stops at W - 1 so that x0 + 1 never exceeds W; the crop therefore keeps at least
    // one pixel each way.
    const std::int64_t x0 = std::clamp<std::int64_t>(px(crop.x0), 0, W - 1);
    const std::int64_t y0 = std::clamp<std::int64_t>(px(crop.y0), 0, H - 1);
    const std::int64_t x1 = std::clamp<std::int64_t>(px(crop.x1), x0 + 1, W);
    const std::int64_t y1 = std::clamp<std::int64_t>(px(crop.y1), y0 + 1, H);
    const std::uint32_t wc = static_cast<std::uint32_t>(x1 - x0), hc = static_cast<std::uint32_t>(y1 - y0);
    // The smaller scale fits both sides and keeps the proportions: a 1408 x 448 crop gives 0.25
    // and a 352 x 112 picture.
    const float s = std::min(float(THUMB_W) / float(wc), float(THUMB_H) / float(hc));
    const std::uint32_t w = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(s * float(wc)));
    const std::uint32_t h = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(s * float(hc)));
    out.width = w;
    out.height = h;
    out.rgba.assign(std::size_t(w) * h * 4, 0);
    for (std::uint32_t oy = 0; oy < h; ++oy) {
        // Shrinking 10 rows to 4 averages rows 0-1, 2-4, 5-6 and 7-9, with no gap or overlap. When
        // enlarging, a box could be empty; the max keeps one row in it, so the count divided by
        // below is never 0.
        const std::uint32_t sy0 = oy * hc / h, sy1 = std::max(sy0 + 1, (oy + 1) * hc / h);
        for (std::uint32_t ox = 0; ox < w; ++ox) {
            const std::uint32_t sx0 = ox * wc / w, sx1 = std::max(sx0 + 1, (ox + 1) * wc / w);
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (std::uint32_t y = sy0; y < sy1; ++y) {
                // Rows are stepped by the full screenshot width W, not the crop's.
                const std::uint8_t* row = &shot.rgba[(std::size_t(y0 + y) * W + std::size_t(x0)) * 4];
                for (std::uint32_t x = sx0; x < sx1; ++x)
                    for (int c = 0; c < 4; ++c) sum[c] += row[std::size_t(x) * 4 + c];
            }
            const std::uint64_t count = std::uint64_t(sx1 - sx0) * (sy1 - sy0);
            std::uint8_t* o = &out.rgba[(std::size_t(oy) * w + ox) * 4];
            for (int c = 0; c < 4; ++c) o[c] = static_cast<std::uint8_t>(sum[c] / count);
        }
    }
    return out;
}

}  // namespace start
