/*
 * Knows the layout of the tools folder, tells which tools are complete in it, and installs them.
 * `install_now` passes a shell script its sources as arguments and follows it over standard error:
 * lines beginning "STEP " move the progress bar, and a line beginning "ERROR " becomes the message
 * for the user. The script's text and the parsing loop therefore form one protocol and must change
 * together. `install` does the same on its own thread, and the progress record is read and written
 * under its lock.
 */
#include "stemtools/tools.hpp"

#include <unistd.h>

#include <system_error>

#include "settings/settings.hpp"
#include "stemtools/process.hpp"

namespace stems {

fs::path root() { return fs::path(app::data_dir()) / "stems"; }
fs::path python() { return root() / "venv" / "bin" / "python"; }
fs::path larsnet_dir() { return root() / "larsnet"; }

namespace {

// The overload with an error code does not throw, so a path that cannot be examined counts as
// absent.
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

}  // namespace

bool demucs_ready(const fs::path& r) {
    if (!present(r / "venv" / "bin" / "python")) return false;
    std::error_code ec;
    bool package = false;
    // The folder between lib and site-packages carries the Python version, so each entry is tried.
    // A missing lib folder sets `ec` and leaves the loop unentered, which reads as not installed.
    for (fs::directory_iterator it(r / "venv" / "lib", ec), end; !ec && it != end; it.increment(ec))
        if (present(it->path() / "site-packages" / "demucs")) package = true;
    if (!package) return false;
    // The model hub names the model's cache folder after its repository.
    for (fs::directory_iterator it(r / "hf" / "hub", ec), end; !ec && it != end; it.increment(ec)) {
        // Only the start and end of the folder name are compared, so the repository's owner does
        // not matter. The snapshots folder must exist too.
        const std::string name = it->path().filename().string();
        if (name.rfind("models--", 0) == 0 && name.size() >= 11 && name.ends_with("htdemucs_6s") &&
            present(it->path() / "snapshots"))
            return true;
    }
    return false;
}

bool larsnet_ready(const fs::path& r) {
    const fs::path dir = r / "larsnet";
    if (!present(dir / "separate.py")) return false;
    // One missing network is enough to report the model as not ready. `run_in` then skips the
    // model pass rather than starting a tool that would fail.
    for (const char* d : DRUMS)
        if (!present(dir / "pretrained_larsnet_models" / d / (std::string("pretrained_") + d + "_unet.pth")))
            return false;
    return true;
}

void set(Progress& p, const std::string& text, float fraction) {
    // Text and fraction change under one lock, so `get` cannot pair the text of one step with the
    // fraction of another.
    std::lock_guard lock(p.lock);
    p.text = text;
    p.fraction = fraction;
}

std::pair<std::string, float> get(Progress& p) {
    std::lock_guard lock(p.lock);
    // The returned pair is built before the lock is released.
    return {p.text, p.fraction};
}

Sources Sources::published() {
    Sources s;
    s.code_url = "https://github.com/polimi-ispl/larsnet/archive/refs/heads/main.zip";
    // The digests of the two archives are pinned once they have been checked
    // by hand; until then the install leaves the drum model out rather than
    // run unchecked code (see `drums_checked`).
    s.code_sha256 = "";
    s.weights_id = "";
    s.weights_sha256 = "";
    // The order is the preference, since the script takes the first interpreter that works: newer
    // versions first, and /usr/bin before /usr/local/bin for the same version. Plain python3 comes
    // last and may be any version, so the script asks each candidate for its version and accepts
    // 3.9 to 3.13.
    for (const char* v : {"3.13", "3.12", "3.11", "3.10", "3.9"}) {
        s.pythons.push_back(std::string("/usr/bin/python") + v);
        s.pythons.push_back(std::string("/usr/local/bin/python") + v);
    }
    s.pythons.push_back("/usr/bin/python3");
    return s;
}

// Every component lands in the tools folder whole or not at all: it is made
// in the staging folder ".installing" and moved into place once complete
// and checked; the staging folder goes when the script ends, however it
// ends. The two archives from outside the package index are compared with
// their digests, tested, and listed before anything is unpacked: entries
// must stay inside their top folder (no absolute paths, no "..", no
// backslashes) and none may be a link.
const std::string& install_script() {
    // The first five arguments are the tools folder, code address, code digest, weights id and
    // weights digest; after the shift, "$@" holds the interpreters. `set -e` ends the script at
    // the first unhandled failure. A second run reuses an existing environment and drum model.
    // Staging lies inside the tools folder, so the final `mv` is normally a rename, not a copy.
    // Pip and gdown are called through the interpreter with -m, which still works after the
    // environment has been moved. Output goes to standard error because that is the pipe the
    // parent reads.
    static const std::string s = R"SH(set -e
D="$1"; CODE_URL="$2"; CODE_SHA="$3"; WEIGHTS_ID="$4"; WEIGHTS_SHA="$5"
shift 5
mkdir -p "$D"
T="$D/.installing"
rm -rf "$T"
mkdir "$T"
trap 'rm -rf "$T"' EXIT
fail() { echo "ERROR $1" >&2; exit 1; }
check_sha() {
  [ -n "$2" ] || { rm -f "$1"; fail "$3 could not be checked: no digest is known for it"; }
  got=$(sha256sum -b "$1" | cut -d' ' -f1)
  [ "$got" = "$2" ] || { rm -f "$1"; fail "$3 is damaged or has been changed (its checksum does not match)"; }
}
check_zip() {
  unzip -tq "$1" >/dev/null 2>&1 || fail "$3 is damaged (the archive fails its own test)"
  zipinfo -1 "$1" > "$T/names" 2>/dev/null || fail "$3 cannot be read"
  while IFS= read -r n; do
    case "$n" in
      "$2"/*) ;;
      *) fail "$3 holds a file outside its folder: $n" ;;
    esac
    case "$n" in
      /*|..|../*|*/..|*/../*|*\\*) fail "$3 holds a file outside its folder: $n" ;;
    esac
  done < "$T/names"
  if zipinfo "$1" 2>/dev/null | grep -q '^l'; then fail "$3 holds a link, which is not allowed"; fi
}
PY=""
for c in "$@"; do
  if [ -x "$c" ] && "$c" -c 'import sys; sys.exit(0 if (3,9) <= sys.version_info[:2] <= (3,13) else 1)' 2>/dev/null; then PY="$c"; break; fi
done
if [ -z "$PY" ]; then
  echo "ERROR No Python 3.9 to 3.13 found. Install Python 3 with its venv module (on Debian: sudo apt install python3 python3-venv) and try again." >&2
  exit 2
fi
echo "STEP 1 Setting up Python" >&2
V="$D/venv"
if [ ! -x "$V/bin/python" ]; then
  rm -rf "$V"
  "$PY" -m venv "$T/venv"
  V="$T/venv"
fi
"$V/bin/python" -m pip install -q --upgrade pip >&2
echo "STEP 2 Downloading PyTorch and Demucs" >&2
"$V/bin/python" -m pip install -q torch==2.5.1 torchaudio==2.5.1 demucs==4.1.0 soundfile pyyaml tqdm gdown >&2
if [ "$V" = "$T/venv" ]; then mv "$T/venv" "$D/venv"; V="$D/venv"; fi
echo "STEP 3 Downloading the Demucs model" >&2
HF_HOME="$T/hf" TORCH_HOME="$D/torch" "$V/bin/python" -c "from demucs.pretrained import get_model; get_model('htdemucs_6s')" >&2
if [ -d "$T/hf" ]; then rm -rf "$D/hf"; mv "$T/hf" "$D/hf"; fi
if [ -z "$CODE_SHA" ] || [ -z "$WEIGHTS_ID" ] || [ -z "$WEIGHTS_SHA" ]; then
  echo "The drum model is left out: no checksum is known for its download" >&2
  echo "STEP 5 Done" >&2
  exit 0
fi
echo "STEP 4 Downloading the drum model" >&2
if [ ! -f "$D/larsnet/separate.py" ]; then
  curl -fsSL --proto =https,http -o "$T/larsnet.zip" "$CODE_URL" >&2
  check_sha "$T/larsnet.zip" "$CODE_SHA" "The drum model's code"
  check_zip "$T/larsnet.zip" "larsnet-main" "The drum model's code"
  (cd "$T" && unzip -q larsnet.zip)
  [ -f "$T/larsnet-main/separate.py" ] || fail "The drum model's code has no separate.py"
  if [ -d "$D/larsnet/pretrained_larsnet_models" ] && [ ! -e "$T/larsnet-main/pretrained_larsnet_models" ]; then
    mv "$D/larsnet/pretrained_larsnet_models" "$T/larsnet-main/"
  fi
  rm -rf "$D/larsnet"
  mv "$T/larsnet-main" "$D/larsnet"
fi
if [ ! -f "$D/larsnet/pretrained_larsnet_models/kick/pretrained_kick_unet.pth" ]; then
  [ -n "$WEIGHTS_ID" ] || fail "The drum model's weights could not be checked: no download is known for them"
  (cd "$T" && "$V/bin/python" -m gdown "$WEIGHTS_ID" -O models.zip >&2)
  check_sha "$T/models.zip" "$WEIGHTS_SHA" "The drum model's weights"
  check_zip "$T/models.zip" "pretrained_larsnet_models" "The drum model's weights"
  mkdir "$T/w"
  (cd "$T/w" && unzip -q ../models.zip)
  for d in kick snare toms hihat cymbals; do
    [ -f "$T/w/pretrained_larsnet_models/$d/pretrained_${d}_unet.pth" ] || fail "The drum model's weights lack the $d network"
  done
  rm -rf "$D/larsnet/pretrained_larsnet_models"
  mv "$T/w/pretrained_larsnet_models" "$D/larsnet/pretrained_larsnet_models"
fi
echo "STEP 5 Done" >&2
)SH";
    return s;
}


std::optional<std::string> install_now(const fs::path& root, const Sources& src, Progress& progress,
                                       const std::atomic<bool>& cancel) {
    // After -c and the script, bash takes the next word as $0, so "install" is only a name and the
    // root becomes $1. The order must match the assignments at the top of the script.
    std::vector<std::string> argv{"/bin/bash", "-c", install_script(), "install", root.string(),
                                  src.code_url, src.code_sha256, src.weights_id, src.weights_sha256};
    for (const auto& p : src.pythons) argv.push_back(p);
    auto started = spawn(argv, {}, {});
    if (auto* e = std::get_if<std::string>(&started)) return *e;
    const Child child = std::get<Child>(started);
    // Used for each cancelled exit. The shell is killed and waited for before its staging folder
    // is removed, so it cannot go on filling the folder meanwhile.
    const auto stop = [&]() -> std::optional<std::string> {
        kill_group(child.pid);
        ::close(child.err);
        std::string ignored;
        wait_child(child.pid, ignored);
        // The shell's trap never runs after SIGKILL: clear its staging here.
        std::error_code ec;
        fs::remove_all(root / ".installing", ec);
        return std::string("Stopped");
    };
    // Covers a cancel set before the first output, since the loop looks at the flag only after a
    // read has returned data.
    if (cancel.load()) return stop();
    // Keeps the whole output, not just a tail, because an ERROR line is searched for in all of it
    // at the end.
    std::string out;
    char buf[2048];
    for (;;) {
        const ssize_t n = ::read(child.err, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Zero means that every holder of the pipe's write end has closed it, which is normally
        // the end of the script.
        if (n <= 0) break;
        append_text(out, std::string_view(buf, static_cast<std::size_t>(n)));
        const auto lines = lines_of(out);
        // Looks from the end for the newest STEP line, so output from pip or curl after it does
        // not disturb the bar.
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (it->empty()) continue;
            if (it->rfind("STEP ", 0) == 0 && it->size() > 4) {
                // In "STEP 2 Downloading PyTorch and Demucs" the digit is at index 5 and the text
                // starts at 7, giving (2 - 1) / 5 + 0.02 = 0.22. The size checks are needed
                // because a read can end in the middle of a line.
                const char d = it->size() > 5 ? (*it)[5] : '0';
                const int step = d >= '0' && d <= '9' ? d - '0' : 0;
                set(progress, it->size() > 7 ? it->substr(7) : std::string{},
                    static_cast<float>(step - 1) / 5.0f + 0.02f);
                break;
            }
        }
        // Checked after each piece of output, once the bar has been updated.
        if (cancel.load()) return stop();
    }
    ::close(child.err);
    std::string error;
    const int status = wait_child(child.pid, error);
    // A negative status means the wait itself failed, so `error` holds the system's reason and the
    // script's output is not consulted.
    if (status < 0) return error;
    if (status == 0) return std::nullopt;
    const auto lines = lines_of(out);
    // The script's own message comes first, without its six-character prefix: "ERROR No Python 3.9
    // to 3.13 found." is shown from "No Python" on.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->rfind("ERROR ", 0) == 0) return it->substr(6);
    // Commands that fail under `set -e` print no ERROR line, so the last line with any text, such
    // as pip's own message, is used instead.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (!trim(*it).empty()) return trim(*it);
    return std::string("The install failed");
}

std::thread install(fs::path root, Sources src, std::shared_ptr<Progress> progress,
                    std::shared_ptr<std::atomic<bool>> cancel, std::function<void(std::optional<std::string>)> done) {
    // The thread holds its own copies of the root and the sources and shares the progress and the
    // cancel flag, so they outlive the caller's scope. `done` is called on this thread, not the
    // caller's, and may be empty.
    return std::thread([root = std::move(root), src = std::move(src), progress, cancel, done = std::move(done)] {
        auto r = install_now(root, src, *progress, *cancel);
        if (done) done(std::move(r));
    });
}

}  // namespace stems
