// Drop-and-repeat: one audio file dropped on a track placed as a row of
// copies, one every musical interval. The gesture holds the spacing and the
// count; its commit imports the file once and leaves a pending repeat that
// the job pump turns into the further copies when the decoded clip is placed.
//
// GUI thread only (the drop gesture and the job pump); allocates and probes
// files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace model {
struct Project;
}
namespace app {
class App;
}

namespace droprep {

// The divisions in order: name and fraction of a whole note.
inline constexpr std::array<const char*, 5> NAMES = {"1/2", "1/4", "1/8", "1/16", "1/32"};
inline constexpr std::array<double, 5> FRACTIONS = {0.5, 0.25, 0.125, 0.0625, 0.03125};

// The spacing of a division in samples at the project's base tempo, at least
// 1; a division above 4 counts as 4. A tempo of zero (an endless spacing) is
// held to 10^15 samples, so that 64 copies stay within the sample range.
std::int64_t interval(std::uint32_t rate, double bpm, std::uint64_t division);

struct Gesture {
    std::optional<std::string> path;  // none while the file is still held
    std::uint64_t division = 2;
    std::uint64_t track = 0;
    std::int64_t start = 0;
    double started_at = 0;
    std::uint32_t count = 4;
    float scroll_v = 0, scroll_h = 0;
    float anchor_x = 0;
    bool dropped = false;
};

struct Pending {
    std::string path;
    std::uint64_t track = 0;
    std::int64_t start = 0;
    std::int64_t interval = 1;
    std::uint32_t count = 2;
};

// A track that takes the copies: no folder, no automation row, no
// instrument; an index at or past the end counts (a new track is made).
bool audio_target(const model::Project& p, std::uint64_t track);

// Offered a dropped file and its target: true when the open gesture took it.
bool take_drop(app::App& a, double now, std::optional<float> pointer_x, const std::string& path, std::uint64_t track,
               std::int64_t start);
// Places the gesture's file: a pending repeat when it asks for two or more
// copies, then the ordinary import at the target. The gesture ends.
void commit(app::App& a, Gesture g);
// The first pending repeat for a placed clip (count, interval), removed.
std::optional<std::pair<std::uint32_t, std::int64_t>> take_pending(app::App& a, const std::string& path, std::uint64_t track,
                                                                   std::int64_t start);
// A file the gesture can take: audio, by its name.
bool takes_file(const std::string& path);

// The length of one copy of a file at `rate` as its header states it,
// probed once per path for the life of the thread (none when it cannot be
// told).
std::optional<std::int64_t> copy_length(const std::string& path, std::uint32_t rate);

// The first copy's position `bars` bars in: the samples of a bar rounded first.
std::int64_t bars_start(std::uint32_t rate, double bpm, std::uint32_t beats_per_bar, double bars);
// Opens a gesture as after a drop (scripted views), or commits it at once.
void test_open(app::App& a, const std::string& path, std::uint64_t track, std::uint64_t division, std::uint32_t count,
               double bars, bool go, double now);
// TDL_DROPREP="path,track,bars,division,count" (with TDL_DROPREP_GO: placed at once).
void scripted(app::App& a, double now);

}  // namespace droprep
