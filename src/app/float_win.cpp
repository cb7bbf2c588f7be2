#include "app/float_win.hpp"

#include <cmath>
#include <map>
#include <mutex>

namespace prefs {

namespace {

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
    for (const auto& [k, v] : s.editor_zoom)
        if (k == key) return std::isfinite(v) && v >= 0.4f ? v : 1.0f;
    return 1.0f;
}

}  // namespace prefs
