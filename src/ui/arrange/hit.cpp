// The row layout and the hit test of the lanes.
#include <algorithm>
#include <cmath>

#include "app/header_click.hpp"
#include "engine/clips.hpp"
#include "ui/arrange/view.hpp"

namespace ui::arrange {

// An id still listed in open_take_folders counts for nothing once the clip has no takes, so hit()
// never splits such a clip into lanes.
bool take_folder_open(const app::App& a, const model::Clip& c) {
    return !c.takes.empty() && std::find(a.open_take_folders.begin(), a.open_take_folders.end(), c.id) != a.open_take_folders.end();
}

bool hidden(const model::Project& p, std::size_t track) { return ::arrange::hidden(p, track); }

// Gives one (top, height) pair per track, hidden ones included at height 0, because hit() uses the
// row index as the track index. Open automation lanes push the next row down but aren't part of
// the row's height, so a point on them lies in no row.
Rows row_layout(const model::Project& p, float top) {
    Rows rows;
    rows.reserve(p.tracks.size());
    float y = top;
    for (std::size_t i = 0; i < p.tracks.size(); ++i) {
        const model::Track& t = p.tracks[i];
        if (hidden(p, i)) {
            rows.emplace_back(y, 0.0f);
            continue;
        }
        const float h = std::clamp(t.height, 20.0f, 320.0f);
        rows.emplace_back(y, h);
        y += h + (t.auto_open ? AUTO_LANE_H * float(t.auto_.size()) : 0.0f);
    }
    return rows;
}

// Maps top to +12 dB and bottom to -36 dB, and snaps to 0 within 0.4 dB. With top 0 and bottom 96,
// y 48 gives -12, and y 24.5 gives -0.25, which becomes 0. The scale must match the point
// positions in hit().
float env_db_at(float top, float bottom, float y) {
    const float raw = (y - top) / std::max(bottom - top, 1.0f) * -48.0f + 12.0f;
    if (raw < -36) return -36.0f;
    if (std::abs(raw) < 0.4f) return 0.0f;
    return std::round(std::min(raw, 12.0f) * 10.0f) / 10.0f;
}

Hit hit(const app::App& a, const Lanes& g, const Rows& rows, gui::Vec2 p) {
    Hit out;
    const model::Project& pr = a.project;
    const std::size_t n = std::min(rows.size(), pr.tracks.size());
    std::size_t row = n;
    for (std::size_t i = 0; i < n; ++i)
        if (rows[i].second > 0 && rows[i].first <= p.y && p.y < rows[i].first + rows[i].second) {
            row = i;
            break;
        }
    if (row == n) return out;
    out.track = row;
    const model::Track& tr = pr.tracks[row];
    const float y0 = rows[row].first, h = rows[row].second;
    float c = y0 + h - 1;
    for (std::size_t k = 0; k < tr.clips.size(); ++k) {
        const model::Clip& cl = tr.clips[k];
        const float m = g.x_of(cl.start);
        // At least 2 points wide, so a very short clip can still be hit.
        const float l = std::max(g.x_of(cl.end()), m + 2);
        if (m - 2 > p.x) break;  // sorted by start: the rest lie further right
        // an open take folder: the clip keeps the top 44 points, its takes follow 20 points each
        c = y0 + h - 1;
        if (take_folder_open(a, cl)) {
            if (p.y >= y0 + TAKE_BAND) {
                // With a 44 point band and 20 point lanes, a point 70 below the row top gives 26 /
                // 20, so lane 1.
                const auto lane = std::size_t(std::floor((p.y - y0 - TAKE_BAND) / TAKE_LANE_H));
                if (lane < cl.takes.size() && m <= p.x && p.x <= g.x_of(cl.end())) {
                    out.kind = Hit::TakeLane;
                    out.clip = k;
                    out.take = lane;
                    return out;
                }
                continue;
            }
            c = y0 + std::min(h, TAKE_BAND) - 1;
        }
        if (!(p.x <= l + 2 && y0 + 1 <= p.y && p.y <= c)) continue;
        out.clip = k;
        const float top = y0 + 16;  // the bottom of the name bar
        const bool audio = !cl.is_midi();
        // the seam where this clip takes over from the one before it (its
        // crossfade handle); at the joint itself the earlier clip is the one
        // found, so its fade-out handle lies there
        if (p.y < top && k > 0 && std::abs(p.x - m) < 6 && engine::joint(pr, tr.clips[k - 1], cl)) {
            out.kind = Hit::Seam;
            return out;
        }
        // With gain lines shown, this claims everything below the name bar of an audio clip
        // without takes, so the gain handle and Body aren't reached there.
        if (a.gain_lines && audio && p.y >= top && cl.takes.empty()) {
            out.kind = Hit::Envelope;
            const float lo = top + 2, hi = c - 3;
            for (std::size_t i = 0; i < cl.env.size(); ++i) {
                const model::EnvPt& e = cl.env[i];
                const float yp = lo + (12.0f - std::clamp(e.db, -36.0f, 12.0f)) / 48.0f * (hi - lo);
                // Point times count from the source's start, not the clip's: start 1000, offset
                // 200 and time 300 put the point at 1100.
                if (std::abs(p.x - g.x_of(sat::add(sat::sub(cl.start, cl.offset), e.t))) < 6 && std::abs(p.y - yp) < 6) {
                    out.point = i;
                    break;
                }
            }
            return out;
        }
        // The last condition stops the fade-in 7 points past the middle, leaving the rest to the
        // fade-out.
        if (p.y < top && std::abs(p.x - g.x_of(sat::add(cl.start, cl.fade_in))) < 7 && (p.x - m) < (l - m) / 2 + 7) {
            out.kind = Hit::FadeIn;
            return out;
        }
        if (p.y < top && std::abs(p.x - g.x_of(sat::sub(cl.end(), cl.fade_out))) < 7) {
            out.kind = Hit::FadeOut;
            return out;
        }
        if (c - (y0 + 1) >= 33 && l - m >= 44 && audio && std::abs(p.x - (m + l) / 2) < 9 && std::abs(p.y - (top + 7)) < 6) {
            out.kind = Hit::GainHandle;
            return out;
        }
        const bool selected = std::find(a.selected_clips.begin(), a.selected_clips.end(), cl.id) != a.selected_clips.end();
        if (selected) {
            // A 12 point clip gets 3 point trim zones, keeping its middle free.
            const float j = std::min((l - m) / 4, 6.0f);
            if (p.x < m + j) {
                out.kind = Hit::TrimStart;
                return out;
            }
            if (p.x > l - j) {
                out.kind = Hit::TrimEnd;
                return out;
            }
        }
        // Without an open folder, rows under 32 points high give Bar throughout.
        out.kind = p.y >= top && c - (y0 + 1) >= 30 ? Hit::Body : Hit::Bar;
        return out;
    }
    // The track is already set, so empty lane space still reports its row.
    return out;
}

}  // namespace ui::arrange
