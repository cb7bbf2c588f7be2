// Editor windows of hosted plug-ins: one entry per uid on the GUI thread,
// holding the running instance and its editor.

#include <algorithm>
#include <map>

#include "au/au.hpp"
#include "platform/plugins/editor.hpp"

namespace au {

namespace {

// A strong reference to the unit keeps the plug-in running for as long as its editor is open. An
// entry is stored only with a non-null editor, so the functions below use it without a check.
struct Shown {
    std::shared_ptr<AuUnit> unit;
    std::unique_ptr<platform::plugins::Editor> editor;  // declared after the unit: goes first
};

// The map belongs to the calling thread and takes no lock: a call from another thread would find
// an empty map of its own.
std::map<std::uint64_t, Shown>& shown_map() {
    thread_local std::map<std::uint64_t, Shown> map;
    return map;
}

}  // namespace

// The entry is stored only once both the unit and its editor exist, so a failure leaves nothing
// behind and the next call tries again.
platform::plugins::Editor* shown_view(std::uint64_t uid) {
    auto& map = shown_map();
    if (auto it = map.find(uid); it != map.end()) return it->second.editor.get();
    auto unit = live(uid);
    if (!unit) return nullptr;
    std::string why;
    auto editor = unit->open_editor(unit->name(), why);
    if (!editor) return nullptr;
    Shown& entry = map[uid];
    entry.unit = std::move(unit);
    entry.editor = std::move(editor);
    return entry.editor.get();
}

bool open_window(std::uint64_t uid, const std::string& title) {
    platform::plugins::Editor* ed = shown_view(uid);
    if (!ed) return false;
    ed->set_title(title);
    ed->show();
    return true;
}

namespace {
std::uintptr_t& parent_window() {
    thread_local std::uintptr_t window = 0;
    return window;
}
}  // namespace

void set_embed_parent(std::uintptr_t window) { parent_window() = window; }
std::uintptr_t embed_parent() { return parent_window(); }

std::optional<std::pair<int, int>> embed(std::uint64_t uid, int x, int y) { return embed_in(uid, parent_window(), x, y); }

std::optional<std::pair<int, int>> embed_in(std::uint64_t uid, std::uintptr_t parent, int x, int y) {
    // Tested first, so that without a window to lie in no editor is made.
    if (!parent) return std::nullopt;
    platform::plugins::Editor* ed = shown_view(uid);
    if (!ed || !ed->embed(parent, x, y)) return std::nullopt;
    return ed->size();
}

void release(std::uint64_t uid) { shown_map().erase(uid); }

void hide(std::uint64_t uid) {
    auto& map = shown_map();
    // Looked up directly, since `shown_view` would make a missing editor.
    if (auto it = map.find(uid); it != map.end()) it->second.editor->hide();
}

void prune(const std::set<std::uint64_t>& known, const std::vector<std::uint64_t>& shown) {
    auto& map = shown_map();
    for (auto it = map.begin(); it != map.end();) {
        const bool wanted =
            known.count(it->first) &&
            (std::find(shown.begin(), shown.end(), it->first) != shown.end() || it->second.editor->visible());
        // `erase` returns the following entry, which keeps the walk valid. A uid missing from
        // `known` goes even while its window is visible.
        it = wanted ? std::next(it) : map.erase(it);
    }
}

void editors_idle() {
    for (auto& [uid, entry] : shown_map()) entry.editor->idle();
}

std::size_t editors_open() { return shown_map().size(); }

std::vector<platform::plugins::KeyStroke> take_editor_keys() {
    std::vector<platform::plugins::KeyStroke> out;
    // Keys come grouped by editor in ascending uid, so their order between two editors is not the
    // order of typing.
    for (auto& [uid, entry] : shown_map())
        for (const auto& k : entry.editor->take_keys()) out.push_back(k);
    return out;
}

}  // namespace au
