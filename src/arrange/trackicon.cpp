/*
 * Maps icon kinds to their names and back, reads and writes them as JSON, and computes the curve
 * points of two pictograms. Both directions use a kind's value as its index into the name tables,
 * so the enum and the tables must keep the same order.
 */
#include "arrange/trackicon.hpp"

#include <cmath>
#include <numbers>
#include <string>

#include "json/codec.hpp"

namespace trackicon {

namespace {
std::size_t index_of(TrackIcon k) { return static_cast<std::size_t>(k); }

TrackIcon find(json::In& in, std::string_view name) {
    if (const auto k = named(name)) return *k;
    // Relies on unknown_variant not returning, as no value follows it.
    json::unknown_variant(in, name, names.data(), names.size());
}
}  // namespace

const char* file_name(TrackIcon k) { return index_of(k) < names.size() ? names[index_of(k)] : ""; }

const char* display_name(TrackIcon k) {
    return index_of(k) < display_names.size() ? display_names[index_of(k)] : "";
}

// The range check comes first because a cast can yield a value that is no kind.
bool pickable(TrackIcon k) { return index_of(k) < names.size() && k != TrackIcon::Bus && k != TrackIcon::Master; }

std::optional<TrackIcon> named(std::string_view file_name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (file_name == names[i]) return static_cast<TrackIcon>(i);
    return std::nullopt;
}

std::array<std::array<Point, 25>, 3> pad_waves() {
    // Each row holds a line's height, amplitude and phase.
    static constexpr double lines[3][3]{{2.5, 1.2, 0.0}, {5.1, 1.0, 1.0}, {7.7, 0.8, 2.0}};
    std::array<std::array<Point, 25>, 3> out{};
    for (std::size_t l = 0; l < 3; ++l)
        for (std::size_t k = 0; k < 25; ++k) {
            // x runs from 0.5 at k = 0 to 9.5 at k = 24.
            const double x = static_cast<double>(k) * 9.0 / 24.0 + 0.5;
            const double y = lines[l][0] + lines[l][1] * std::sin(1.1 * x + lines[l][2]);
            out[l][k] = Point{static_cast<float>(x), static_cast<float>(y)};
        }
    return out;
}

std::array<Point, 11> mic_arc(Point centre, float s) {
    std::array<Point, 11> out{};
    for (std::size_t k = 0; k < 11; ++k) {
        // Half a turn in ten steps: k = 0 is the left end, k = 5 the lowest point and k = 10 the
        // right end.
        const double th = static_cast<double>(k) * std::numbers::pi / 10.0;
        out[k] = Point{static_cast<float>(centre.x - 3.2 * s * std::cos(th)),
                       static_cast<float>(centre.y + 2.4 * s * std::sin(th))};
    }
    return out;
}

void json_write(json::Out& o, const TrackIcon& v) {
    if (index_of(v) >= names.size()) {
        o.fail("track icon " + std::to_string(index_of(v)) + " is not a known icon kind");
        // A null still takes the value's place after the failure is recorded.
        o.null();
        return;
    }
    o.str(names[index_of(v)]);
}

void json_read(json::In& in, TrackIcon& v) {
    std::string scratch;
    const json::Tok t = in.peek();
    if (t == json::Tok::String) {
        v = find(in, in.read_string_view(scratch));
        return;
    }
    if (t == json::Tok::Object) {
        in.begin_object();
        std::string_view name;
        if (!in.next_key(name)) in.fail("expected value");
        // Copied so that the name does not depend on the reader's storage while `in` is used
        // further.
        const std::string held(name);
        v = find(in, held);
        in.read_null();
        std::string_view extra;
        // Exactly one key is accepted: {} and {"Pads": null, "Bass": null} both fail.
        if (in.next_key(extra)) in.fail("expected value");
        return;
    }
    in.invalid_type("enum TrackIcon");
}

}  // namespace trackicon
