#include "instruments/common/patch_lists.hpp"

#include <algorithm>
#include <filesystem>

#include "instruments/common/presets.hpp"
#include "instruments/common/sound_library.hpp"
#include "json/file.hpp"
#include "json/json.hpp"

namespace patchlib {

namespace fs = std::filesystem;

std::vector<std::string> categories(const Lib& lib) {
    std::vector<std::string> out{"All", "Favourites"};
    out.insert(out.end(), lib.categories.begin(), lib.categories.end());
    return out;
}

namespace {

std::vector<std::string> words(std::string_view text) {
    const std::string low = sound_library::lower(text);
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < low.size()) {
        if (const std::size_t n = presets::space_at(low, i)) {
            i += n;
            continue;
        }
        std::size_t e = i;
        while (e < low.size() && presets::space_at(low, e) == 0) ++e;
        out.emplace_back(low.substr(i, e - i));
        i = e;
    }
    return out;
}

}  // namespace

std::vector<Entry> filtered(const Lib& lib, std::string_view category, std::string_view search,
                            const std::vector<std::string>& favourites) {
    const std::vector<std::string> want = words(search);
    std::vector<Entry> out;
    for (const Entry& e : lib.entries) {
        const bool in_category =
            category == "Favourites" ? std::find(favourites.begin(), favourites.end(), e.key) != favourites.end()
                                     : category == "All" || e.category == category;
        if (!in_category) continue;
        const std::string text = sound_library::lower(e.name + " " + e.category);
        if (std::all_of(want.begin(), want.end(), [&](const std::string& w) { return text.find(w) != std::string::npos; }))
            out.push_back(e);
    }
    return out;
}

std::optional<Entry> step(const std::vector<Entry>& entries, std::string_view key, std::int32_t delta) {
    if (entries.empty()) return std::nullopt;
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == key; });
    if (it == entries.end()) return delta < 0 ? entries.back() : entries.front();
    const auto n = static_cast<std::int64_t>(entries.size());
    const std::int64_t at = ((it - entries.begin() + std::int64_t{delta}) % n + n) % n;
    return entries[static_cast<std::size_t>(at)];
}

std::vector<std::string> favourites(std::string_view kind) {
    const std::string folder = presets::dir(kind);
    const json::FileText f = json::read_file((fs::path(folder) / sound_library::favourites_file).string(),
                                             json::list_file_cap);
    if (!f.ok || !json::valid_utf8(f.text)) return {};
    return sound_library::favourites_in(folder);
}

void toggle_favourite(std::string_view kind, std::string_view key) {
    std::vector<std::string> list = favourites(kind);
    if (const auto it = std::find(list.begin(), list.end(), key); it != list.end())
        list.erase(it);
    else
        list.emplace_back(key);
    const std::string folder = presets::dir(kind);
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i) text += (i ? "\n" : "") + list[i];
    (void)presets::write_file((fs::path(folder) / sound_library::favourites_file).string(), text);
}

}  // namespace patchlib
