// "--probe-au": loads one installed instrument, lets it settle, plays a
// chord twice in real time and reports the output peak and the load time.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "au/au.hpp"
#include "au/clock.hpp"

namespace au {

namespace {

// The settle blocks from TDL_PROBE_SETTLE (seconds), or none for the default.
std::optional<std::uint64_t> settle_blocks() {
    const char* s = std::getenv("TDL_PROBE_SETTLE");
    if (!s) return std::nullopt;
    char* end = nullptr;
    const double x = std::strtod(s, &end);
    // Text with no leading number counts as unset; trailing text after a number is ignored.
    if (end == s) return std::nullopt;
    // Blocks are 512 frames at 48 kHz, so 2 seconds give 187.5, cut to 187 below.
    const double blocks = x * 48000.0 / 512.0;
    // The negated test also catches NaN, so that zero, negative and NaN settings all mean no
    // settling.
    if (!(blocks > 0.0)) return 0;
    // Converting a double beyond the integer's range is undefined, so huge values and infinity
    // saturate here.
    if (blocks >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(blocks);
}

}  // namespace

// Anything but a plain decimal number gives the largest integer, which lies past the end of the
// list and so makes `probe_one` print the list.
std::uint64_t probe_index(const char* arg) {
    constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
    if (!arg) return none;
    std::string_view s(arg);
    // `from_chars` takes no plus sign, so one is dropped here; "+5" reads as 5 and "++5" is
    // refused.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return none;
    std::uint64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) return none;
    return v;
}

void probe_one(std::uint64_t index, std::string& out) {
    const auto list = installed(true);
    if (index >= list.size()) {
        for (std::size_t i = 0; i < list.size(); ++i)
            out += "LIST " + std::to_string(i) + "\t" + list[i].maker + "\t" + list[i].name + "\n";
        return;
    }
    const Found& f = list[index];
    const std::string label = "PROBE " + std::to_string(index) + "\t" + f.maker + "\t" + f.name;
    const std::uint64_t t0 = clock_ns();
    std::string error;
    auto unit = AuUnit::make(params_for(f), 48000, error);
    if (!unit) {
        out += label + "\tLOAD FAILED: " + error + "\n";
        return;
    }
    const std::uint64_t t1 = clock_ns();
    const float load = t1 > t0 ? static_cast<float>(static_cast<double>(t1 - t0) / 1e9) : 0.0f;

    std::vector<float> left(4096, 0.0f), right(4096, 0.0f);
    float peak = 0.0f;
    const auto settle = settle_blocks();
    const std::uint64_t S = settle ? *settle : 190;
    // The score lasts 560 blocks after settling: 190 + 560 = 750 by default. A settle count too
    // large to add to stays as it is instead of wrapping round.
    const std::uint64_t T = settle ? (S > std::numeric_limits<std::uint64_t>::max() - 560 ? S : S + 560) : 750;
    const std::uint64_t start = clock_ns();
    midi::EvList events(8);
    for (std::uint64_t j = 0; j < T; ++j) {
        // Position in the score, held at 0 while settling and counted from 190 afterwards, so the
        // chord times below hold for any settle length.
        const std::uint64_t P = j < S ? 0 : j - S + 190;
        events.clear();
        // The chord sounds for 140 blocks, about 1.5 seconds, each time.
        if (P == 190 || P == 470)
            for (std::uint8_t k : {48, 60, 72}) events.push(midi::Ev{midi::NOTE_ON, k, 110, 0, 0.0f, 0});
        if (P == 330 || P == 610)
            for (std::uint8_t k : {48, 60, 72}) events.push(midi::Ev{midi::NOTE_OFF, k, 0, 0, 0.0f, 0});
        std::fill_n(left.begin(), 512, 0.0f);
        std::fill_n(right.begin(), 512, 0.0f);
        unit->play(left.data(), right.data(), 512, events);
        for (std::size_t i = 0; i < 512; ++i) {
            if (unit->muted() || !std::isfinite(left[i]) || !std::isfinite(right[i])) {
                out += label + "\tNaN/inf in output\n";
                return;
            }
            // Sound made while settling does not count towards the peak.
            if (P > 189) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        }
        // Real time: the block's end.
        sleep_until_ns(start + (j + 1) * 512ull * 1000000000ull / 48000ull);
    }
    char tail[64];
    std::snprintf(tail, sizeof tail, "\tpeak %.3f\tload %.1fs\n", static_cast<double>(peak), static_cast<double>(load));
    out += label + "\t" + (peak < 0.0001f ? "SILENT" : "OK") + tail;
}

}  // namespace au
