/*
 * Runs our own file chooser: FileChooser keeps the shown folder, its listing, the choice and the
 * typed text, while file_dialog draws a frame and feeds clicks, keys and buttons back into it. A
 * change of folder goes through go, which tests the folder, clears the choice and calls read.
 * confirm either returns paths, which ends the dialog, or opens a folder or sets a message and
 * returns nothing, which keeps it up. Between two confirms replace_ remembers which existing file
 * the user was warned about.
 */
#include "ui/dialogs/file_dialog.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/start.hpp"
#include "app/templates.hpp"
#include "ui/imgui_glue.hpp"

namespace ui::dialogs {

namespace fs = std::filesystem;

namespace {

// An unset or empty HOME gives "/", so the result is never empty.
std::string home() {
    const char* h = std::getenv("HOME");
    return h && *h ? h : "/";
}

std::string lower(std::string s) {
    // The cast matters for names outside ASCII: where char is signed their bytes are negative, and
    // tolower is undefined for those.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool is_dir(const fs::path& p) {
    // The error_code form does not throw; a missing or unreachable path simply counts as no
    // folder.
    std::error_code ec;
    return fs::is_directory(p, ec);
}

}  // namespace

// Works on the text alone, so the target need not exist. With base "/home/u/Music", "../Songs"
// gives "/home/u/Songs"; an absolute path ignores the base, and "~name" is taken as an ordinary
// relative name.
std::string resolve(const std::string& typed, const std::string& base) {
    if (typed == "~") return home();
    if (typed.rfind("~/", 0) == 0) return (fs::path(home()) / typed.substr(2)).lexically_normal().string();
    const fs::path p(typed);
    return (p.is_absolute() ? p : fs::path(base) / p).lexically_normal().string();
}

FileChooser::FileChooser(FileRequest r, std::vector<std::string> recent_folders)
    : req_(std::move(r)), recent_(std::move(recent_folders)) {
    if (req_.mode == FileRequest::Mode::Save) typed = req_.name;
    // If only "/a" exists of "/a/b/c", the loop below climbs to "/a". The parent of "/" is "/"
    // itself, which is why the loop also stops when the parent equals the path.
    std::string start = req_.folder.empty() ? home() : req_.folder;
    // a folder still to be made starts at the nearest one that exists
    fs::path p(start);
    while (!is_dir(p) && p.has_parent_path() && p.parent_path() != p) p = p.parent_path();
    go(is_dir(p) ? p.string() : home());
    if (req_.mode == FileRequest::Mode::Save) typed = req_.name;
}

std::vector<std::pair<std::string, std::string>> FileChooser::places() const {
    std::vector<std::pair<std::string, std::string>> out;
    const fs::path h(home());
    out.emplace_back("Home", h.string());
    for (const auto& [label, path] : {std::pair<const char*, fs::path>{"Music", h / "Music"},
                                      {"Songs", fs::path(start::songs_dir())},
                                      {"Desktop", h / "Desktop"}})
        if (is_dir(path)) out.emplace_back(label, path.string());
    out.emplace_back("File system", "/");
    // A recent folder is left out when it is gone or when its exact path is already in the list,
    // so a song kept in the home folder does not show that folder twice.
    for (const auto& r : recent_)
        if (is_dir(r) && std::none_of(out.begin(), out.end(), [&](const auto& p) { return p.second == r; }))
            out.emplace_back(fs::path(r).filename().string(), r);
    return out;
}

// "Take.WAV" has the extension ".WAV", which is lowered and stripped of its dot to match "wav". A
// name without an extension, or ending in a bare dot, fails as soon as the kind lists any.
bool FileChooser::passes(const std::string& name) const {
    if (kind_ >= req_.kinds.size() || req_.kinds[kind_].extensions.empty()) return true;
    const std::string ext = lower(fs::path(name).extension().string());
    if (ext.size() < 2) return false;
    const auto& list = req_.kinds[kind_].extensions;
    return std::find(list.begin(), list.end(), ext.substr(1)) != list.end();
}

void FileChooser::read() {
    entries_.clear();
    std::error_code ec;
    fs::directory_iterator it(dir_, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        // A separate error code, so that one entry whose type cannot be read does not end the
        // loop, which stops on ec.
        std::error_code e2;
        const bool folder = it->is_directory(e2);
        if (!folder && (req_.mode == FileRequest::Mode::Folder || !passes(name))) continue;
        entries_.push_back({name, folder});
        if (entries_.size() >= 20000) break;  // a folder of that size is shown in part
    }
    // Sorting comes after the size limit, so a folder shown in part holds the entries the system
    // gave first, not the first by name.
    std::sort(entries_.begin(), entries_.end(), [](const Listing& a, const Listing& b) {
        if (a.folder != b.folder) return a.folder;
        return lower(a.name) < lower(b.name);
    });
}

void FileChooser::go(const std::string& folder) {
    std::error_code ec;
    // Opened as a test before any member changes, so a failure leaves the old folder, listing and
    // choice in place and sets just the message.
    fs::directory_iterator probe(folder, ec);
    if (ec) {
        message_ = "The folder " + folder + " cannot be read: " + ec.message();
        return;
    }
    dir_ = fs::path(folder).lexically_normal().string();
    // Without the trailing slash the folder compares equal to the paths in places and to what
    // resolve gives in confirm; the size test keeps "/" whole.
    if (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
    message_.clear();
    replace_.clear();
    // The choice holds bare names and the anchor a row number, and both mean something only in the
    // listing they came from.
    chosen_.clear();
    anchor_.reset();
    // A save keeps its typed name, so the user can browse to another folder without losing it.
    if (req_.mode != FileRequest::Mode::Save) typed.clear();
    read();
}

void FileChooser::up() {
    const fs::path p(dir_);
    if (p.has_parent_path() && p.parent_path() != p) go(p.parent_path().string());
}

void FileChooser::set_kind(std::size_t k) {
    if (k >= req_.kinds.size() || k == kind_) return;
    kind_ = k;
    // The new filter may hide chosen files and moves rows, so neither the choice nor the anchor is
    // carried over.
    chosen_.clear();
    anchor_.reset();
    read();
}

void FileChooser::click(std::size_t row, bool double_click, bool ctrl, bool shift) {
    if (row >= entries_.size()) return;
    // Copied, because go rebuilds entries_ and would leave a reference hanging.
    const Listing e = entries_[row];
    if (e.folder) {
        if (double_click) {
            go((fs::path(dir_) / e.name).string());
        } else if (req_.mode == FileRequest::Mode::Folder) {
            chosen_ = {e.name};
        }
        return;
    }
    message_.clear();
    replace_.clear();
    const bool many = req_.mode == FileRequest::Mode::OpenMany;
    // With the anchor on row 2, Shift and a click on row 5 take rows 2 to 5 without the folders
    // among them; clicking above the anchor works the same way. Ctrl adds the range to the choice
    // instead of replacing it. The anchor stays, so a further Shift click extends from the same
    // row.
    if (many && shift && anchor_ && *anchor_ < entries_.size()) {
        const auto [lo, hi] = std::minmax(*anchor_, row);
        if (!ctrl) chosen_.clear();
        for (std::size_t i = lo; i <= hi; ++i)
            if (!entries_[i].folder) chosen_.insert(entries_[i].name);
    } else if (many && ctrl) {
        if (!chosen_.erase(e.name)) chosen_.insert(e.name);
        anchor_ = row;
    } else {
        chosen_ = {e.name};
        anchor_ = row;
    }
    if (req_.mode == FileRequest::Mode::Save) typed = e.name;
    else typed = chosen_.size() == 1 ? *chosen_.begin() : std::string();
    if (double_click && req_.mode != FileRequest::Mode::Save) replace_ = "open";
}

// Typed text is looked at first, as a folder to open, and only then does the mode decide what is
// returned.
std::optional<std::vector<std::string>> FileChooser::confirm() {
    using Mode = FileRequest::Mode;
    const std::string text = start::trimmed(typed);
    // a typed folder opens
    if (!text.empty()) {
        const std::string full = resolve(text, dir_);
        // In folder mode at "/a", typing "b" opens "/a/b" and clears the field; the next confirm
        // then returns "/a/b". Typing the shown folder's own path, with nothing chosen, is let
        // through to be returned at once instead of being opened again.
        if (is_dir(full) && !(req_.mode == Mode::Folder && chosen_.empty() && full == dir_)) {
            if (req_.mode == Mode::Folder && text == (chosen_.empty() ? std::string() : *chosen_.begin())) return std::vector{full};
            go(full);
            return std::nullopt;
        }
    }
    if (req_.mode == Mode::Folder) {
        if (!chosen_.empty()) return std::vector{(fs::path(dir_) / *chosen_.begin()).string()};
        return std::vector{dir_};
    }
    if (req_.mode == Mode::Save) {
        if (text.empty()) {
            message_ = "Type a name for the file";
            return std::nullopt;
        }
        fs::path target(resolve(text, dir_));
        // the chosen type's extension when the name has none of its own
        if (kind_ < req_.kinds.size() && !req_.kinds[kind_].extensions.empty()) {
            const auto& exts = req_.kinds[kind_].extensions;
            const std::string ext = lower(target.extension().string());
            // With the kind's extension "tdl", "Song" becomes "Song.tdl" and "Song.v2" becomes
            // "Song.v2.tdl", while "Song.TDL" stays as typed.
            if (ext.size() < 2 || std::find(exts.begin(), exts.end(), ext.substr(1)) == exts.end())
                target += "." + exts.front();
        }
        if (!is_dir(target.parent_path())) {
            message_ = "The folder " + target.parent_path().string() + " does not exist";
            return std::nullopt;
        }
        std::error_code ec;
        // The warning counts for this exact path: another name asks again, and go and click clear
        // it.
        if (fs::exists(target, ec) && replace_ != target.string()) {
            replace_ = target.string();
            message_ = target.filename().string() + " already exists. Save again to replace it.";
            return std::nullopt;
        }
        return std::vector{target.string()};
    }
    std::vector<std::string> out;
    // When one file is chosen but the field was then edited to something else, the typed path wins
    // over the choice.
    if (!chosen_.empty() && (text.empty() || chosen_.count(text) || chosen_.size() > 1)) {
        // Walking the listing returns the files in the order shown, not in the order they were
        // clicked.
        for (const auto& e : entries_)
            if (chosen_.count(e.name)) out.push_back((fs::path(dir_) / e.name).string());
    } else if (!text.empty()) {
        const std::string full = resolve(text, dir_);
        std::error_code ec;
        if (!fs::is_regular_file(full, ec)) {
            message_ = "There is no file " + full;
            return std::nullopt;
        }
        out.push_back(full);
    }
    if (out.empty()) {
        message_ = req_.mode == Mode::OpenMany ? "Choose one or more files" : "Choose a file";
        return std::nullopt;
    }
    return out;
}

Outcome file_dialog(FileChooser& c, Toolkit& kit, const theme::Theme& t, std::vector<std::string>& out) {
    const gui::Style style = theme::style(t);
    Outcome result = Outcome::Open;
    constexpr float WIDTH = 720;
    if (!kit.begin_modal("file-chooser", WIDTH)) return Outcome::Open;
    kit.text(c.request().title, 16);
    kit.space(2);
    // the folder's row: up, then its path
    if (kit.button("Up##fc")) c.up();
    kit.item_hover("The folder that holds this one");
    kit.same_line();
    kit.align_to_frame();
    kit.text(c.folder(), 0, &style.weak_text);
    kit.space(2);
    // The clicks on a place or a row are noted while the lists are drawn and applied after both
    // have ended, since go and click can rebuild the listing that is being drawn.
    std::optional<std::string> go;
    if (kit.begin_list("fc-places", 300, 160)) {
        for (const auto& [label, path] : c.places())
            if (kit.selectable(label + "##place-" + path, path == c.folder())) go = path;
    }
    kit.end_list();
    kit.same_line();
    std::optional<std::pair<std::size_t, bool>> clicked;
    if (kit.begin_list("fc-files", 300)) {
        const auto& rows = c.listing();
        if (rows.empty()) kit.text("Nothing here", 0, &style.weak_text);
        kit.rows(rows.size(), [&](std::size_t i) {
            bool twice = false;
            const std::string label = rows[i].folder ? rows[i].name + "/" : rows[i].name;
            if (kit.selectable(label + "##row" + std::to_string(i), c.chosen().count(rows[i].name) > 0, &twice))
                clicked = std::pair{i, twice};
        });
    }
    kit.end_list();
    if (go) c.go(*go);
    bool confirm = false;
    if (clicked) {
        c.click(clicked->first, clicked->second, kit.ctrl_held(), kit.shift_held());
        const bool file = clicked->first < c.listing().size() && !c.listing()[clicked->first].folder;
        confirm = clicked->second && file;
    }
    kit.space(4);
    const bool save = c.request().mode == FileRequest::Mode::Save;
    kit.align_to_frame();
    kit.text(save ? "Name" : "Path");
    kit.same_line();
    // The field gives up 196 points (664 to 468) for the type list of 190 and the gap before it.
    kit.field("fc-name", c.typed, c.request().kinds.size() > 1 ? 468 : 664);
    if (kit.entered()) confirm = true;
    if (c.request().kinds.size() > 1) {
        kit.same_line();
        kit.align_right(190);
        std::vector<std::string> names;
        for (const auto& k : c.request().kinds) names.push_back(k.name);
        int k = int(c.kind());
        if (kit.combo("fc-kind", k, names, 190)) c.set_kind(std::size_t(k));
    }
    if (!c.message().empty()) {
        const gui::Rgba warn = theme::rgba(t.warn);
        kit.text(c.message(), 0, &warn);
    }
    kit.space(4);
    const std::string ok = c.request().ok.empty() ? (save ? "Save" : "Open") : c.request().ok;
    kit.align_right(kit.buttons_width({"Cancel", ok}));
    if (kit.button("Cancel##fc")) result = Outcome::Cancelled;
    kit.same_line();
    if (kit.button(ok + "##fc-ok")) confirm = true;
    // A cancel in the same frame wins over a confirm, and `out` is written only when confirm
    // returns paths.
    if (confirm && result == Outcome::Open) {
        if (auto paths = c.confirm()) {
            out = std::move(*paths);
            result = Outcome::Chosen;
        }
    }
    kit.end_modal(result != Outcome::Open);
    return result;
}

}  // namespace ui::dialogs
