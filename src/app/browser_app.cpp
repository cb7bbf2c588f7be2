// The application's side of the sample browser: moving between folders
// with history, the walk and the preview decode on workers, and stopping a
// preview.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/app.hpp"
#include "edit/decode.hpp"

namespace app {

namespace {

// Nothing waits for the detached thread, so the body must own what it uses. The callers capture
// copies of the job channel and the values, not the App.
template <class F>
void start_worker(F&& body) {
    try {
        std::thread(std::forward<F>(body)).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

// The preview worker's body: a message for what cannot be heard.
job::AudioResult decode_preview(const std::string& path, std::uint32_t rate) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string name = browser::entry_name(path);
    if (!fs::is_regular_file(path, ec)) return name + " cannot be played: it is not a file.";
    const auto size = fs::file_size(path, ec);
    // If the size can't be read the file goes on to the decoder, which is given the same cap.
    if (!ec && size > browser::PREVIEW_CAP)
        return name + " is too large to preview (the limit is " + std::to_string(browser::PREVIEW_CAP >> 20) + " MB).";
    Decoded d = decode_audio(path, rate, browser::PREVIEW_CAP);
    if (!d.audio) return d.error.empty() ? name + " cannot be played." : d.error;
    return d.audio;
}

}  // namespace

// Choosing a new root starts a fresh history, so Back can't lead to folders visited under the old
// one.
void App::scan_folder(const std::string& path) {
    settings.browser_root = path;
    browser_top = path;
    browser_back.clear();
    browser_forward.clear();
    browser_go(path, false);
}

void App::browser_go(const std::string& path, bool remember) {
    // Opening the current folder again adds no step, and a real move drops the forward steps. Back
    // and forward pass false because they keep both lists themselves.
    if (remember && browser_dir && !browser::same_path(*browser_dir, path)) {
        browser_back.push_back(*browser_dir);
        browser_forward.clear();
    }
    browser_entries = browser::list_folder(path);
    // Cleared at once, so a filter doesn't show the previous folder's files while the new walk
    // runs.
    browser_found.clear();
    settings.browser_dir = path;
    browser_dir = path;
    start_worker([ch = jobs, path] {
        // An earlier walk isn't stopped and may finish later, so the result carries the path it
        // belongs to.
        job::Listed l{path, {}};
        browser::walk(path, 0, l.files);
        ch->send(std::move(l));
    });
}

void App::browser_go_back() {
    if (browser_back.empty()) return;
    // A copy, since pop_back destroys the element it came from.
    const std::string to = browser_back.back();
    browser_back.pop_back();
    if (browser_dir) browser_forward.push_back(*browser_dir);
    browser_go(to, false);
}

void App::browser_go_forward() {
    if (browser_forward.empty()) return;
    const std::string to = browser_forward.back();
    browser_forward.pop_back();
    if (browser_dir) browser_back.push_back(*browser_dir);
    browser_go(to, false);
}

std::optional<std::string> App::browser_parent() const {
    if (!browser_dir || !browser_top) return std::nullopt;
    // No way up from the top folder, nor from a folder outside it.
    if (browser::same_path(*browser_dir, *browser_top) || !browser::under(*browser_dir, *browser_top)) return std::nullopt;
    return browser::parent_of(*browser_dir);
}

void App::preview(const std::string& path) {
    const std::string name = browser::entry_name(path);
    if (name.empty()) preview_path.reset();
    else preview_path = name;
    // Each request takes a new number that travels with its result; stop_preview() raises it too,
    // which leaves a running decode with an old one.
    const std::uint64_t serial = ++preview_serial;
    start_worker([ch = jobs, path, rate = project.sample_rate, serial] {
        ch->send(job::Preview{decode_preview(path, rate), serial});
    });
}

void App::stop_preview() {
    if (audio) audio->commands.send(engine::cmd::Preview{nullptr});
    // a decode still running ends unheard
    ++preview_serial;
    preview_path.reset();
    previewing = false;
    shared->preview_position.store(-1);
}

void App::browser_start() {
    show_browser = !settings.hide_browser;
    std::optional<std::string> root;
    // The environment variable comes before the saved root, and the Music folder in the home
    // directory is last.
    if (const char* v = std::getenv("TDL_BROWSER")) root = v;
    else if (settings.browser_root) root = settings.browser_root;
    else if (const char* home = std::getenv("HOME")) root = (std::filesystem::path(home) / "Music").string();
    if (!root) return;
    // Copied before scan_folder(), which overwrites the saved folder with the root.
    const std::optional<std::string> stored = settings.browser_dir;
    scan_folder(*root);
    std::error_code ec;
    // Returns to the last folder only if it still exists under this root. It isn't remembered, so
    // the history starts empty.
    if (stored && browser::under(*stored, *root) && std::filesystem::is_directory(*stored, ec)) browser_go(*stored, false);
}

}  // namespace app
