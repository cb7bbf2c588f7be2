// The stem separation tools: Demucs (a song into six stems) and LarsNet (a
// drum recording into five drums), installed on request with PyTorch into a
// private Python environment in a tools folder of the program's own. The
// folder's layout, the checks that tell whether each tool can run, the
// install with its progress, and the progress record of every stem job.
//
// The readiness checks run on the GUI thread; `install_now` runs on the
// calling thread and `install` on a thread of its own; the progress record is
// guarded by its lock. Allocates, starts processes and writes files.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace stems {

namespace fs = std::filesystem;

// The tools folder: "stems" in the program's data folder.
fs::path root();
fs::path python();       // root/venv/bin/python
fs::path larsnet_dir();  // root/larsnet
// The interpreter of the environment in a tools folder.
inline fs::path python_in(const fs::path& root) { return root / "venv" / "bin" / "python"; }

// Whether the song separation can run: the interpreter, the Demucs package
// in the environment, and the six-stem model downloaded.
bool demucs_ready(const fs::path& root = stems::root());
// Whether the drum model can run: its script and its five trained networks.
bool larsnet_ready(const fs::path& root = stems::root());

// The names of the drums the drum model separates, in its order.
inline constexpr const char* DRUMS[5] = {"kick", "snare", "toms", "hihat", "cymbals"};

// The shared progress record of a stem job: what the bar shows.
struct Progress {
    std::mutex lock;
    float fraction = 0.0f;
    std::string text;
};
void set(Progress& p, const std::string& text, float fraction);
// A copy of both under the lock.
std::pair<std::string, float> get(Progress& p);

// Where the install fetches from, and how each download is checked. The
// defaults are the published archives; tests point them elsewhere.
struct Sources {
    std::string code_url;      // the drum model's source archive (top folder "larsnet-main")
    std::string code_sha256;   // its expected digest
    std::string weights_id;    // the file host's id of the weights archive (fetched with gdown)
    std::string weights_sha256;
    std::vector<std::string> pythons;  // interpreters tried in order
    static Sources published();
    // Whether the drum model's two archives can be checked: their digests
    // and the weights' id are all known. Without them the install leaves the
    // drum model out, downloading none of it, and sets up the rest.
    bool drums_checked() const { return !code_sha256.empty() && !weights_id.empty() && !weights_sha256.empty(); }
};

// The install script (run by /bin/bash with the tools folder and the
// sources as its arguments).
const std::string& install_script();

// Runs the install on the calling thread; none on success, else the error
// text for the user ("Stopped" when `cancel` was set).
std::optional<std::string> install_now(const fs::path& root, const Sources& src, Progress& progress,
                                       const std::atomic<bool>& cancel);

// Starts the install on a thread of its own; `done` receives its result.
std::thread install(fs::path root, Sources src, std::shared_ptr<Progress> progress,
                    std::shared_ptr<std::atomic<bool>> cancel, std::function<void(std::optional<std::string>)> done);

}  // namespace stems
