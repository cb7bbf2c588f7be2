/*
 * Gathers what the start screen shows and carries out what the user picks there. Opening builds a
 * complete chooser from the recent list, the songs folder and the templates folder, then stores it
 * in the application. For each frame the chooser is handed to the finishing step, which either
 * puts it back or lets it go and loads, creates or restores a project. Paths are compared by their
 * components throughout, so different spellings of one path count as the same song.
 */
#include "app/start.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/templates.hpp"
#include "instruments/common/sound_library.hpp"
#include "edit/names.hpp"

namespace start {

namespace fs = std::filesystem;

namespace {

std::string home_join(std::initializer_list<const char*> parts) {
    const char* home = std::getenv("HOME");
    fs::path p = home ? fs::path(home) : fs::path();
    for (const char* part : parts) p /= part;
    return p.string();
}

// The components of a path, without empty and "." ones.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& c : fs::path(path)) {
        const std::string s = c.string();
        // A trailing slash yields an empty component, so "/a/b/" and "/a/b" come out alike. ".."
        // is kept as it is, and links are not followed.
        if (s.empty() || s == ".") continue;
        out.push_back(s);
    }
    return out;
}

// The extension rule of listings: the text after the last dot, exact; a
// name whose only dot leads, and "..", have none.
bool has_tdl_extension(const std::string& name) {
    if (name == "..") return false;
    const auto dot = name.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".tdl" is refused and "song.tdl"
    // accepted. The comparison below is case-sensitive, so "song.TDL" is refused too.
    if (dot == std::string::npos || dot == 0) return false;
    return name.compare(dot + 1, std::string::npos, "tdl") == 0;
}

bool regular_file(const std::string& path) {
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as no file instead of throwing.
    return fs::is_regular_file(path, ec);
}

// The entry names of a folder, in the order it gives them; nothing when it
// cannot be read.
std::vector<std::string> folder_names(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return out;
    // The increment reports errors through the code too; a failure midway ends the listing and
    // keeps the names read so far.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        out.push_back(it->path().filename().string());
    }
    return out;
}

}  // namespace

bool Pick::same(const Pick& o) const {
    if (what != o.what) return false;
    // Built-in kinds have no path and are told apart by index; templates and songs ignore the
    // index.
    if (what == What::Kind) return kind == o.kind;
    return same_path(path, o.path);
}

std::string songs_dir() { return home_join({"Music", "Tundrel Studio Pro Songs"}); }
std::string templates_dir() { return home_join({"Music", "Tundrel Studio Pro", "Templates"}); }

bool same_path(const std::string& a, const std::string& b) {
    return components(a) == components(b) && (a.starts_with('/') == b.starts_with('/'));
}

bool inside(const std::string& path, const std::string& dir) {
    if (path.starts_with('/') != dir.starts_with('/')) return false;
    const auto p = components(path), d = components(dir);
    // The size test must come first, since the comparison reads as many components from the path
    // as the folder has. Whole components are compared, so "/a/bc" is not inside "/a/b"; the
    // folder itself counts as inside.
    return p.size() >= d.size() && std::equal(d.begin(), d.end(), p.begin());
}

Entry entry_of(const std::string& path) {
    Entry e;
    e.path = path;
    e.name = app::valid_utf8(app::file_stem(path).value_or(""));
    struct stat st {};
    // If the file cannot be examined, the time stays empty; the entry is still listed and the age
    // text for it is empty.
    if (::stat(path.c_str(), &st) == 0)
        e.modified = WallTime(std::chrono::duration_cast<WallTime::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return e;
}

std::vector<Entry> list_templates() {
    const std::string dir = templates_dir();
    std::vector<Entry> out;
    for (const auto& name : folder_names(dir))
        if (has_tdl_extension(name)) out.push_back(entry_of((fs::path(dir) / name).string()));
    // By the names in lower case (every letter, not only ASCII), byte by
    // byte; names alike keep the folder's order.
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        return sound_library::sort_lower(a.name) < sound_library::sort_lower(b.name);
    });
    return out;
}

void note_recent(app::Settings& settings, const std::string& path) {
    if (inside(path, templates_dir())) return;
    auto& r = settings.recent;
    // Every spelling of the path is removed before it is inserted in front, so saving a song again
    // moves it up instead of repeating it. A new song on a full list makes 41 entries, and the
    // last one is dropped.
    r.erase(std::remove_if(r.begin(), r.end(), [&](const std::string& p) { return same_path(p, path); }), r.end());
    r.insert(r.begin(), path);
    if (r.size() > 40) r.resize(40);
}

Pick first_pick(const Chooser& c, std::uint8_t page) {
    if (page == 1 && !c.songs.empty()) return Pick::song(c.songs.front().path);
    if (page == 2 && !c.templates.empty()) return Pick::template_at(c.templates.front().path);
    // Other pages, and pages with an empty list, start on the first built-in kind, so there is
    // always a valid selection.
    return Pick::of_kind(0);
}

void open(app::App& a, bool at_start) {
    Chooser c;
    // recent songs that still exist, then the songs folder's project files
    std::vector<std::string> paths;
    for (const auto& p : a.settings.recent)
        if (regular_file(p)) paths.push_back(p);
    const std::string dir = songs_dir();
    for (const auto& name : folder_names(dir)) {
        if (!has_tdl_extension(name)) continue;
        const std::string p = (fs::path(dir) / name).string();
        // Recent songs were added first, so a folder file that is also in the recent list appears
        // once, under the recent list's spelling.
        if (std::none_of(paths.begin(), paths.end(), [&](const std::string& q) { return same_path(p, q); }))
            paths.push_back(p);
    }
    const std::string tdir = templates_dir();
    for (const auto& p : paths)
        if (!inside(p, tdir)) c.songs.push_back(entry_of(p));
    // newest first; songs without a time last
    std::stable_sort(c.songs.begin(), c.songs.end(), [](const Entry& x, const Entry& y) {
        // A song with a time precedes one without; two without compare as equal, which the sort
        // requires of a consistent order, and keep their sequence.
        if (!x.modified || !y.modified) return x.modified.has_value() && !y.modified.has_value();
        return *x.modified > *y.modified;
    });
    c.templates = list_templates();
    const auto& def = a.settings.default_template;
    // A default template whose file is gone is passed over for the first built-in kind.
    c.pick = def && regular_file(*def) ? Pick::template_at(*def) : Pick::of_kind(0);
    c.at_start = at_start;
    // The variable chooses the starting page and its first card; with any other value, or an empty
    // list, the selection made above stays.
    if (const char* v = std::getenv("TDL_CHOOSER")) {
        const std::string want = v;
        if (want == "templates") {
            c.page = 2;
            if (!c.templates.empty()) c.pick = Pick::template_at(c.templates.front().path);
        } else if (want == "recent") {
            c.page = 1;
            if (!c.songs.empty()) c.pick = Pick::song(c.songs.front().path);
        }
    }
    a.chooser = std::move(c);
}

void open_on(app::App& a, bool recent) {
    open(a, false);
    if (!a.chooser) return;
    // The lists are fresh from the rebuild, but page and selection are set again here, overriding
    // the default template and the environment. With no songs, the recent page keeps the selection
    // made on opening.
    if (!recent) {
        a.chooser->page = 0;
        a.chooser->pick = Pick::of_kind(0);
    } else {
        a.chooser->page = 1;
        if (!a.chooser->songs.empty()) a.chooser->pick = Pick::song(a.chooser->songs.front().path);
    }
}

void at_startup(app::App& a) {
    if (std::getenv("TDL_DEMO") || std::getenv("TDL_IMPORT")) return;
    bool scripted = false;
    // Any variable with this prefix marks the run as scripted, which keeps the default template
    // from loading and the screen from opening unasked.
    for (char** e = environ; e && *e; ++e)
        if (std::string_view(*e).starts_with("TDL_")) scripted = true;
    const auto& def = a.settings.default_template;
    if (!scripted && def && regular_file(*def)) {
        // The flag must be set before loading, as it tells the load to treat the file as a
        // template.
        a.load_as_template = true;
        a.load(*def);
    }
    if (scripted || a.settings.no_start_menu) {
        // When the screen is suppressed by a script or the settings, naming a page in this
        // variable still opens it.
        if (std::getenv("TDL_CHOOSER")) open(a, true);
    } else {
        open(a, true);
    }
}

std::string ago(std::optional<WallTime> t, WallTime now) {
    if (!t) return "";
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now - *t).count();
    // Each unit starts at two, so the plural always fits: 119 seconds is "just now", 120 gives 2
    // minutes, 7199 gives 119 minutes and 7200 gives 2 hours. A time in the future gives a
    // negative difference and also reads "just now".
    if (secs < 120) return "just now";
    if (secs < 7200) return std::to_string(secs / 60) + " minutes ago";
    if (secs < 172800) return std::to_string(secs / 3600) + " hours ago";
    return std::to_string(secs / 86400) + " days ago";
}

std::string offer_text(const autosave::Found& f, WallTime now) {
    std::optional<WallTime> t;
    // times beyond what the clock holds give no age
    if (f.meta.time <= static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(WallTime::max().time_since_epoch()).count()))
        t = WallTime(std::chrono::seconds(static_cast<std::int64_t>(f.meta.time)));
    return "Unsaved work: " + (f.meta.name.empty() ? std::string("Untitled") : f.meta.name) + ", autosaved " +
           ago(t, now) + " (" + (f.meta.clean_exit ? "closed without saving" : "closed unexpectedly") + ")";
}

void new_from_kind(app::App& a, std::size_t kind, double bpm, std::uint32_t beats) {
    struct Recipe {
        const char* name;
        const char* inst;  // the instrument's menu name; null: an audio track
    };
    // Indexed like the list of kinds, so both must keep the same order and length. The first,
    // empty entry is the project without tracks.
    static const std::array<std::vector<Recipe>, 4> TRACKS{{
        {},
        {{"Audio 1", nullptr}, {"Audio 2", nullptr}, {"Audio 3", nullptr}, {"Audio 4", nullptr}},
        {{"Drums", "Briskbeat"},
         {"Bass", "BriskBass"},
         {"Keys", "BriskKeys"},
         {"Guitar", "BriskGuitar"},
         {"Lead vocal", nullptr},
         {"Backing vocals", nullptr}},
        {{"Drums", "Briskbeat"}, {"Ringmoss", "Ringmoss"}, {"Pad", "Skyrell"}, {"Synth", "Ferrovox"}},
    }};
    if (kind >= KINDS.size()) return;
    // Read before the song is replaced, because the follow-up step needs the previous sample rate.
    const std::uint32_t old_rate = a.project.sample_rate;
    std::vector<app::Session::SongTrack> tracks;
    for (const Recipe& r : TRACKS[kind]) tracks.push_back({r.name, r.inst ? app::instrument_kind(r.inst) : nullptr});
    a.session.start_song(bpm, beats, tracks);
    // The request for an input is taken and cleared in one go, so it is acted on once.
    if (std::exchange(a.session.want_input, false)) a.ensure_input();
    const model::Project& p = a.project;
    a.project_path.reset();
    a.after_replace(old_rate);
    if (!p.tracks.empty()) {
        const model::Track& first = p.tracks.front();
        a.selected_track = first.id;
        // A first track with an instrument opens the dock on it; an audio track or an empty
        // project closes the dock.
        if (first.instrument) {
            a.dock_open = true;
            a.dock_view = 1;
            a.editor_page = 2;
        } else {
            a.dock_open = false;
        }
    } else {
        a.dock_open = false;
    }
    // Comes after the setup, so that the new project does not count as having unsaved changes.
    a.mark_saved();
    a.status = std::string("New project: ") + KINDS[kind].name;
}

bool finish(app::App& a, Chooser c, const Requests& r) {
    if (r.restore && !a.leftovers.empty()) {
        // A copy, because clearing the list destroys the element it came from. Restoring ends the
        // frame here, so any other request made with it is ignored.
        const autosave::Found f = a.leftovers.front();
        a.leftovers.clear();
        a.restore_autosave(f);
        return false;
    }
    if (r.discard && !a.leftovers.empty()) {
        autosave::discard(a.leftovers.front());
        // Only the first leftover goes; the screen stays open unless something else was chosen,
        // and the next one moves to the front.
        a.leftovers.erase(a.leftovers.begin());
    }
    // the project file dialog answers later: its pick comes back to the
    // screen, which stays open meanwhile (and when it is cancelled)
    if (r.open_other && !r.choice && !r.picked && !r.close && !c.asking_file) c.asking_file = a.edit(app::Edit::OpenFromStart);
    if (!r.choice && !r.picked && !r.close) {
        a.chooser = std::move(c);
        return true;
    }
    // Choosing, picking a file or closing all turn down the remaining autosaves, before anything
    // is loaded.
    for (const auto& f : a.leftovers) autosave::decline(f);
    a.leftovers.clear();
    // A picked file wins over a selected card. With neither, the screen was just closed and the
    // current project stays.
    if (r.picked) {
        a.load(*r.picked);
    } else if (r.choice) {
        switch (r.choice->what) {
            case Pick::What::Kind: new_from_kind(a, r.choice->kind, c.bpm, c.beats); break;
            case Pick::What::Template:
                a.load_as_template = true;
                a.load(r.choice->path);
                break;
            case Pick::What::Song: a.load(r.choice->path); break;
        }
    }
    return false;
}

}  // namespace start
