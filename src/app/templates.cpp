/*
 * Saves the open song as a template file and handles the template files of the start screen. The
 * dialog's form lives in a.template_form; finish_template_dialog takes each frame's outcome and,
 * on a save, has write_template copy, strip and store the project, then asks for a picture. Both
 * steps derive the file from the typed name through template_path, so the picture is filed under
 * the path that was written. The default template is a path in a.settings, compared with
 * same_path, and delete_template clears it along with the picture and the chooser's entries.
 */
#include "app/templates.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "app/app.hpp"
#include "app/thumbs.hpp"
#include "edit/job_cmd.hpp"
#include "edit/names.hpp"
#include "model/project_file.hpp"

extern char** environ;

namespace start {

namespace fs = std::filesystem;

namespace {

// The length of a White_Space character at `s[i]`, 0 for anything else.
std::size_t space_at(const std::string& s, std::size_t i) {
    // Reads past the end give 0, so a sequence cut off by the end of the string matches none of
    // the multi-byte cases.
    const auto u = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    const unsigned c = u(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c == 0xC2 && (u(1) == 0x85 || u(1) == 0xA0)) return 2;
    if (c == 0xE1 && u(1) == 0x9A && u(2) == 0x80) return 3;  // U+1680
    if (c == 0xE2 && u(1) == 0x80 && ((u(2) >= 0x80 && u(2) <= 0x8A) || u(2) == 0xA8 || u(2) == 0xA9 || u(2) == 0xAF))
        return 3;  // U+2000..200A, U+2028, U+2029, U+202F
    if (c == 0xE2 && u(1) == 0x81 && u(2) == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && u(1) == 0x80 && u(2) == 0x80) return 3;  // U+3000
    return 0;
}

// The start of the UTF-8 character that ends just before `end`.
std::size_t char_start(const std::string& s, std::size_t end) {
    // `end` must be above 0, or the subtraction wraps; trimmed calls this only while b > a.
    std::size_t i = end - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

std::string xdg_data_home() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative or empty value is ignored.
    if (xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    // Without HOME the result is relative to the working directory.
    return (home && *home ? std::string(home) + "/" : std::string()) + ".local/share";
}

// Percent-encoding of a path for a trash record: unreserved bytes and "/" stay.
std::string url_path(const std::string& p) {
    std::string out;
    // Unsigned bytes keep isalnum defined above 0x7F and give two hex digits each: C3 A9 becomes
    // %C3%A9.
    for (unsigned char c : p) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char b[4];
            std::snprintf(b, sizeof b, "%%%02X", c);
            out += b;
        }
    }
    return out;
}

std::string error_text(const std::error_code& ec) { return ec.message(); }

}  // namespace

std::string trimmed(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b) {
        const std::size_t n = space_at(s, a);
        if (!n) break;
        a += n;
    }
    while (b > a) {
        const std::size_t k = char_start(s, b);
        // The white space must fill the bytes from k to b exactly. With a space followed by a
        // stray 0x80, k lands on the space, whose length 1 is not b - k = 2, so trimming stops. k
        // falls below a only when continuation bytes run back past it.
        if (k < a || space_at(s, k) != b - k) break;
        b = k;
    }
    return s.substr(a, b - a);
}

std::string template_path(const std::string& typed_name) {
    std::string stem = trimmed(typed_name);
    // A "/" left in the stem would lead into a subfolder or, in front, replace the templates
    // folder altogether. "AC/DC: live" gives "AC-DC- live.tdl".
    for (char& c : stem)
        if (c == '/' || c == ':' || c == '\\') c = '-';
    return (fs::path(templates_dir()) / (stem + ".tdl")).string();
}

std::size_t region_count(const model::Project& p) {
    std::size_t n = 0;
    for (const auto& t : p.tracks) n += t.clips.size();
    return n;
}

std::string everything_text(std::size_t regions) {
    return "Everything, with the song's " + std::to_string(regions) + " region" + (regions == 1 ? "" : "s") +
           " (audio and MIDI)";
}

void open_save_template(app::App& a) {
    TemplateForm f;
    f.name = a.project.name.empty() || a.project.name == "Untitled" ? "My template" : a.project.name;
    a.template_form = std::move(f);
}

model::Project template_of(const model::Project& song, const std::optional<std::string>& song_path,
                           const TemplateForm& form, const std::string& file) {
    model::Project t = song;
    if (form.everything) {
        // the template finds the song's audio wherever it is opened from
        const fs::path folder = song_path ? fs::path(*song_path).parent_path() : fs::path();
        // A song without a path has no folder, and its source paths stay as they are. For
        // /music/a/song.tdl, "audio/x.wav" becomes "/music/a/audio/x.wav".
        if (!folder.empty())
            for (auto& s : t.sources)
                if (!s.path.empty() && s.path.front() != '/') s.path = (folder / s.path).string();
    } else {
        for (auto& tr : t.tracks) {
            tr.clips.clear();
            tr.freeze.reset();
        }
        t.sources.clear();
    }
    for (auto& tr : t.tracks) tr.arm = false;
    // Taken from the file, not the form, so it shows the replaced characters.
    t.name = app::valid_utf8(app::file_stem(file).value_or(""));
    return t;
}

std::string write_template(app::App& a, const TemplateForm& form) {
    // the copy carries the hosted plug-ins' states as they are now
    app::capture_plugin_states(a.session);
    const std::string file = template_path(form.name);
    const model::Project t = template_of(a.project, a.project_path, form, file);
    std::error_code ec;
    fs::create_directories(templates_dir(), ec);
    if (ec) return error_text(ec);
    // the same writer as a project save: a failed write leaves an older
    // template of that name as it was
    if (std::string err = project_file::save(t, file); !err.empty()) return err;
    // Set only after the save went through, so a failed write leaves the default as it was.
    if (form.use_for_new) a.settings.default_template = file;
    return {};
}

void finish_template_dialog(app::App& a, TemplateForm form, bool save, bool cancel) {
    if (cancel) return;
    // Putting the form back is what keeps the dialog open; after a cancel, a save or a failed
    // write it is not put back.
    if (!save) {
        a.template_form = std::move(form);
        return;
    }
    const std::string name = trimmed(form.name);
    if (name.empty()) {
        // nothing to save under: the dialog stays
        a.template_form = std::move(form);
        return;
    }
    const std::string err = write_template(a, form);
    if (!err.empty()) {
        a.status = "Could not save the template: " + err;
        return;
    }
    a.status = "Saved the template " + name + (form.use_for_new ? ", used for new projects" : "");
    want_thumb(a, template_path(form.name));
}

void toggle_default(app::App& a, const std::string& path) {
    auto& def = a.settings.default_template;
    if (def && same_path(*def, path)) def.reset();
    else def = path;
}

std::string trash(const std::string& path) {
    std::error_code ec;
    const fs::path abs = fs::absolute(path, ec);
    const fs::path root = fs::path(xdg_data_home()) / "Trash";
    fs::create_directories(root / "files", ec);
    fs::create_directories(root / "info", ec);
    // a free name in the trash, claimed by creating its record
    const std::string base = abs.filename().string();
    // The names tried are base, then base.2 up to base.999. An empty base, as from a path ending
    // in "/", skips the trash and goes straight to the removal below.
    for (int n = 1; n < 1000 && !base.empty(); ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const fs::path info = root / "info" / (name + ".trashinfo");
        // O_EXCL makes the creation fail when the name is taken, so two programs cannot claim the
        // same record. Only that failure moves on to the next number.
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            break;
        }
        char when[32];
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &tm);
        const std::string text = "[Trash Info]\nPath=" + url_path(abs.string()) + "\nDeletionDate=" + when + "\n";
        // A short write counts as a failure, so the file is moved only once its record is
        // complete. If the move fails, the record is removed again.
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        if (written && ::rename(abs.c_str(), (root / "files" / name).c_str()) == 0) return {};
        ::unlink(info.c_str());
        break;
    }
    // no trash to move it to (another file system, no room): deleted outright
    if (!fs::remove(path, ec) && !ec) return "the file does not exist";
    return ec ? error_text(ec) : std::string();
}

// A bare file name has an empty parent, which open_folder turns into ".".
void reveal(const std::string& path) { open_folder(fs::path(path).parent_path().string()); }

void open_folder(const std::string& folder) {
    std::vector<char*> argv{const_cast<char*>("xdg-open"), const_cast<char*>(folder.empty() ? "." : folder.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, with 0 for success.
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) return;
    // reaped off the frame
    try {
        // waitpid blocks until the opener exits, and a finished child that is not waited for stays
        // as a zombie. pid is copied because this function may return first.
        std::thread([pid] {
            int st = 0;
            ::waitpid(pid, &st, 0);
        }).detach();
    } catch (const std::system_error&) {
    }
}

// `path` must not refer into c.templates, the keys of c.thumbs or the default setting: these are
// replaced or erased here while `path` is still needed.
std::optional<std::uint64_t> delete_template(app::App& a, Chooser& c, const std::string& path) {
    trash(path);
    if (a.settings.default_template && same_path(*a.settings.default_template, path)) a.settings.default_template.reset();
    std::error_code ec;
    fs::remove(thumb_file(path), ec);
    c.templates = list_templates();
    std::optional<std::uint64_t> texture;
    // The texture is handed to the caller instead of being released here; none when no picture was
    // held for the path.
    if (auto it = c.thumbs.find(path); it != c.thumbs.end()) {
        texture = it->second;
        c.thumbs.erase(it);
    }
    if (c.pick.what == Pick::What::Template && same_path(c.pick.path, path)) c.pick = Pick::of_kind(0);
    c.confirm_delete.reset();
    return texture;
}

}  // namespace start
