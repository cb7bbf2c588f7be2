/*
 * Remembers how editors open, by a string key, and where floating windows lay, by their text.
 * Sizes sit in two process-wide maps behind one mutex, and a measured size wins over one told
 * beforehand. Zooms live in the settings and positions in a Places object, both passed in by the
 * caller and touched without that mutex.
 */
#include "app/float_win.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace prefs {

namespace {

// Guards both maps below. sizes() and built_in() hand out references without locking, so take this
// first.
std::mutex sizes_lock;
std::map<std::string, Size, std::less<>>& sizes() {
    static std::map<std::string, Size, std::less<>> m;
    return m;
}

struct BuiltIn {
    Size natural;
    float factor = 1.0f;
};
std::map<std::string, BuiltIn, std::less<>>& built_in() {
    static std::map<std::string, BuiltIn, std::less<>> m;
    return m;
}

}  // namespace

// Stored places are looked up by this exact text, so a changed format would orphan them.
std::string FloatWin::text() const {
    if (kind == Kind::Inst) return "Inst(" + std::to_string(id) + ")";
    std::string n;
    if (const auto* t = std::get_if<model::NodeTrack>(&node)) n = "Track(" + std::to_string(t->value) + ")";
    else if (const auto* b = std::get_if<model::NodeBus>(&node)) n = "Bus(" + std::to_string(b->value) + ")";
    else n = "Master";
    return "Insert(" + n + ", " + std::to_string(id) + ")";
}

std::optional<Size> editor_size(std::string_view key) {
    const std::lock_guard<std::mutex> hold(sizes_lock);
    if (auto it = sizes().find(key); it != sizes().end()) return it->second;
    if (auto it = built_in().find(key); it != built_in().end()) return it->second.natural;
    return std::nullopt;
}

void record_size(std::string_view key, Size s) {
    if (key.empty()) return;
    const std::lock_guard<std::mutex> hold(sizes_lock);
    sizes().insert_or_assign(std::string(key), s);
}

float base_factor(std::string_view key) {
    const std::lock_guard<std::mutex> hold(sizes_lock);
    const auto it = built_in().find(key);
    return it != built_in().end() ? it->second.factor : 1.0f;
}

void tell_built_in(std::string_view key, Size natural, float factor) {
    if (key.empty()) return;
    const std::lock_guard<std::mutex> hold(sizes_lock);
    built_in().insert_or_assign(std::string(key), BuiltIn{natural, factor});
}

void remember_zoom(app::Settings& s, std::string_view key, float zoom) {
    // The negated test turns away NaN along with zero and negatives; infinity passes it and needs
    // isfinite.
    if (key.empty() || !(zoom > 0) || !std::isfinite(zoom)) return;
    const float z = float(std::round(double(zoom) * 1000.0) / 1000.0);
    for (auto& [k, v] : s.editor_zoom)
        if (k == key) {
            v = z;
            return;
        }
    s.editor_zoom.emplace_back(std::string(key), z);
}

float remembered_zoom(const app::Settings& s, std::string_view key) {
    // A value out of range gives 1 and not the nearest limit: 0.39 reads as 1.
    for (const auto& [k, v] : s.editor_zoom)
        if (k == key) return std::isfinite(v) && v >= 0.4f ? v : 1.0f;
    return 1.0f;
}

void Places::keep(const std::string& text, int x, int y) {
    at[text] = {x, y};
    // The old entry goes before the text is appended; with a duplicate, trimming the front would
    // erase the position of a text still listed.
    std::erase(recent, text);
    recent.push_back(text);
    while (recent.size() > MOST) {
        at.erase(recent.front());
        recent.erase(recent.begin());
    }
}

std::string places_text(const Places& p) {
    std::string out;
    // Oldest first, so that read_places, which calls keep line by line, rebuilds the same order.
    for (const auto& text : p.recent)
        if (auto it = p.at.find(text); it != p.at.end())
            out += std::to_string(it->second.first) + " " + std::to_string(it->second.second) + " " + text + "\n";
    return out;
}

Places read_places(std::string_view text) {
    Places p;
    // Takes a number and its space off the front: "-120 45 Inst(12)" yields -120 and leaves "45
    // Inst(12)". The seven-digit stop keeps n from overflowing, and an eighth digit fails the test
    // for a space.
    auto number = [](std::string_view& s, int& v) {
        std::size_t i = 0;
        const bool minus = !s.empty() && s[0] == '-';
        if (minus) ++i;
        long n = 0;
        const std::size_t first = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - first < 7) n = n * 10 + (s[i++] - '0');
        if (i == first || i >= s.size() || s[i] != ' ' || n > 100000) return false;
        v = int(minus ? -n : n);
        s.remove_prefix(i + 1);
        return true;
    };
    while (!text.empty() && p.recent.size() < Places::MOST) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        int x = 0, y = 0;
        if (!number(line, x) || !number(line, y) || line.empty()) continue;
        p.keep(std::string(line), x, y);
    }
    return p;
}

std::pair<int, int> opening_place(const Places& p, std::string_view text, std::pair<int, int> main_top_left, int open) {
    if (auto it = p.at.find(text); it != p.at.end()) return it->second;
    // Wraps after eight windows. With the main window at (100, 50), 3 open give a step of 84 and
    // the place (264, 204).
    const int step = 28 * (std::max(open, 0) % 8);
    return {main_top_left.first + 80 + step, main_top_left.second + 70 + step};
}

}  // namespace prefs
