/*
 * Turns the text of crash.log into events that can be compared with one another, and holds the
 * helpers a report needs around them. events() cuts the log into stamped entries, picks the frames
 * that tell the failure apart and has make_sig() hash them with the kind, so the same failure
 * gives the same signature whatever its time or message. For hang and slow notices the frames come
 * from the thread sample the entry points to: heaviest_path() walks its call tree, not_a_hang()
 * drops idle waits, sample_frames() shortens the path. Frame names pass through clean() before
 * own() judges them. The functions keep no state between calls.
 */
#include "care/report.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/text.hpp"
#include "care/diag.hpp"

// Passed to posix_spawnp in cmd(), so a child runs with this process's environment.
extern char** environ;

namespace report {

namespace {

// A fixed ASCII set: the result does not depend on the locale, and negative char values from UTF-8
// text are fine here, which std::isspace does not allow.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The result is a view into `s`, so the caller's text must outlive it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Views into `text`, one per line without "\n" or "\r\n". A final newline yields one more, empty
// line ("a\nb\n" gives "a", "b", ""), and empty text gives a single empty line, so the result is
// never empty.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t b = 0;
    while (b <= text.size()) {
        std::size_t e = text.find('\n', b);
        if (e == std::string_view::npos) e = text.size();
        std::string_view l = text.substr(b, e - b);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        out.push_back(l);
        if (e == text.size()) break;
        b = e + 1;
    }
    return out;
}

// True where a UTF-8 character starts or the text ends; a continuation byte (binary 10xxxxxx)
// gives false. Cutting only at such places keeps characters whole.
bool boundary(std::string_view s, std::size_t i) {
    return i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}


// `ok` tells a file that could not be opened from an empty one, since both return an empty string.
std::string read_text(const std::string& path, bool* ok) {
    std::ifstream f(path, std::ios::binary);
    *ok = static_cast<bool>(f);
    if (!*ok) return {};
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// `path` lies under `dir`, compared by path components.
bool under(std::string_view path, std::string_view dir) {
    // Splits at "/" and drops empty parts and ".", so "/a//logs/./x" gives "a", "logs", "x".
    // Comparing whole parts keeps "/a/logs2/x" from passing as a path under "/a/logs".
    auto parts = [](std::string_view p) {
        std::vector<std::string_view> v;
        std::size_t b = 0;
        while (b < p.size()) {
            std::size_t e = p.find('/', b);
            if (e == std::string_view::npos) e = p.size();
            if (e > b && p.substr(b, e - b) != ".") v.push_back(p.substr(b, e - b));
            b = e + 1;
        }
        return v;
    };
    const auto pp = parts(path), dp = parts(dir);
    // An empty `dir` contains nothing, while a directory counts as lying under itself.
    if (dp.empty() || pp.size() < dp.size()) return false;
    // Splitting loses the leading slash, so an absolute and a relative path with equal parts have
    // to be told apart here.
    if ((path.substr(0, 1) == "/") != (dir.substr(0, 1) == "/")) return false;
    return std::equal(dp.begin(), dp.end(), pp.begin());
}

// The first names of the program's own code: the namespaces of the studio
// and of its emulators, sorted byte-wise. "diag" is left out on purpose.
constexpr std::array<std::string_view, 222> OWN_SPACES{
    "Logging", "amp_params", "app", "arrange", "arrange_tools", "art", "au", "audio", "automation", "autorec",
    "autosave", "baseLib", "bounce", "brisk_ui", "briskair", "briskair_presets", "briskair_ui", "briskbass",
    "briskbass_presets", "briskbass_ui", "briskbeat", "briskbeat_presets", "briskbeat_ui", "briskguitar",
    "briskguitar_presets", "briskguitar_ui", "briskkeys", "briskkeys_presets", "briskkeys_ui", "browser", "ca", "cap",
    "chips", "coefs", "comp", "conv_tiers", "convert", "convolve", "cpu", "decode", "delay_params", "demo",
    "device", "device_shot", "devices", "dice", "doriv", "draw", "droprep", "drum_library",
    "drumkit", "dsp", "dsp56k", "dyn", "dynamics_params", "echo", "edit", "editor", "emu", "emu_lib", "engine", "eq",
    "eq_params", "esp", "event", "exporter", "external", "external_ui", "fft", "fingerprint", "fp", "freeze",
    "fvx_patches", "fx", "fx_amp", "fx_common", "fx_delay", "fx_eq", "fx_kinds", "fx_master", "fx_mod",
    "fx_pitch", "fx_presets", "fxui", "gain", "gear", "gear_ui", "glimmerloom", "glimmerloom_amp", "glimmerloom_odd",
    "glimmerloom_params", "glimmerloom_presets", "glimmerloom_ui", "glue", "gui", "h8300h", "hosted_params", "hub",
    "hwLib", "hw_layouts", "hwpanel", "id_map_detail", "import", "insert", "instrument", "instrument_ui",
    "instruments", "ix", "job", "json", "kdLib", "kern", "kestrin", "kestrin_ui", "kit", "kit_presets", "labels",
    "live", "mathconst", "mc68k", "midi", "midifx", "midifx_ui", "mixer", "model", "modmatrix", "modui",
    "modulation_params", "mqLib", "n2x", "nebulo", "opto", "oversample", "params", "params_gen",
    "patchlib", "pedals", "pitch_params", "platform", "plushen", "plushen_screen", "prefs", "preset_variants",
    "presets", "project_file", "rLib", "rate", "record", "record_text", "reel", "reg", "remote", "remote_panel",
    "report", "ringmoss", "ringmoss_factory", "ringmoss_presets", "ringmoss_ui", "roll", "rom_import", "rows",
    "sampler", "sat", "sf2", "sftext", "sfz", "skin", "skyrell", "skyrell_presets", "skyrell_ui", "softplus", "sound",
    "sound_library", "sound_menu", "space", "space_params", "start", "stems", "stream", "stretch", "string_inst",
    "string_math", "strips", "studio", "synth", "synthLib", "synth_library", "synth_library_more",
    "synth_library_poly", "synthfx", "sysex", "takes", "te", "tempo", "tempo_lane", "text", "theme", "themes",
    "trackicon", "tundrel", "tuner", "tutora", "tutora_build", "tutora_capture", "tutora_map", "tutora_ui", "ui",
    "utility_params", "utility_states", "views", "virusLib", "wLib", "warp", "warped", "waves", "wavetable",
    "wind_models", "wmc", "xt", "zoom", "zorerodov", "zorerodov_panel"};
// A name out of order could be missed by the binary search, so this stops the build instead. The
// order is by bytes, capitals before "_" before small letters: "hwLib" precedes "hw_layouts". It
// also guards the array's size: with too few names the rest are empty views at the end, which
// breaks the order.
static_assert(std::ranges::is_sorted(OWN_SPACES), "own_space searches the names in order");

bool own_space(std::string_view name) {
    return std::binary_search(OWN_SPACES.begin(), OWN_SPACES.end(), name);
}

// The words of a frame's name before its argument list, split at spaces
// outside angle brackets ("void engine::Engine::fill<float>(float*)" gives
// "void" and "engine::Engine::fill<float>").
std::vector<std::string_view> name_words(std::string_view s) {
    // An opening parenthesis outside angle brackets ends the name, which also cuts off the "
    // (library)" that heaviest_path() appends. In "app::(anonymous namespace)::f()" only "app::"
    // is left, still enough for own() to read the namespace.
    std::vector<std::string_view> out;
    // Depth never falls below 0, because own() strips leading "<" and leaves their ">" unmatched.
    // With a negative depth, later spaces and parentheses would no longer split or end the name.
    int depth = 0;
    std::size_t from = 0, i = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '<') ++depth;
        else if (c == '>') depth = std::max(0, depth - 1);
        else if (c == '(' && depth == 0) break;
        else if (c == ' ' && depth == 0) {
            if (i > from) out.push_back(s.substr(from, i - from));
            from = i + 1;
        }
    }
    if (i > from) out.push_back(s.substr(from, i - from));
    return out;
}

}  // namespace

// A log that cannot be opened reads as empty text, from which events() makes no events.
std::string read_log() {
    bool ok = false;
    return read_text(diag::log_dir() + "/crash.log", &ok);
}

// Drops a trailing "::h" plus exactly 16 hex digits, so "app::run::h0123456789abcdef" becomes
// "app::run" and frames that differ only in this suffix get equal signatures. A name such as
// "app::hello" stays whole, since "ello" is not 16 digits long.
std::string clean(std::string_view frame) {
    std::string_view s = trim(frame);
    if (auto at = s.rfind("::h"); at != std::string_view::npos) {
        std::string_view tail = s.substr(at + 3);
        if (tail.size() == 16 && std::all_of(tail.begin(), tail.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            s = s.substr(0, at);
    }
    if (s.find('$') != std::string_view::npos) return diag::unescape(s);
    return std::string(s);
}

// Decides whether a frame belongs to the studio by the first namespace of its qualified words.
// "std::vector<int> engine::Engine::list()" counts through its last word, although the return type
// is foreign. A name without "::", such as "main", never counts.
bool own(std::string_view frame) {
    // Keeps the logging code's own nested frames out of signatures, even below a namespace that is
    // in the list.
    if (frame.find("::diag::") != std::string_view::npos) return false;
    std::string_view s = frame;
    while (!s.empty() && s.front() == '<') s.remove_prefix(1);
    // the name may follow a return type ("void app::App::update()"), and a
    // return type may be qualified itself: the first qualified word decides,
    // else the last one
    std::vector<std::string_view> qualified;
    for (auto w : name_words(s))
        if (w.find("::") != std::string_view::npos) qualified.push_back(w);
    if (qualified.empty()) return false;
    auto ours = [](std::string_view w) { return own_space(w.substr(0, w.find("::"))); };
    return ours(qualified.front()) || ours(qualified.back());
}

// Hashes kind and frames joined by "|", as in "hang|a|b", with 32-bit FNV-1a. Order and spelling
// of the frames both count, so a change in clean() or in the choice of frames changes the
// signatures. Events of one kind without frames all share one signature.
std::string make_sig(std::string_view kind, const std::vector<std::string>& frames) {
    std::string text(kind);
    text.push_back('|');
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i) text.push_back('|');
        text += frames[i];
    }
    std::uint32_t h = 2166136261u;
    // Unsigned bytes matter: a sign-extended byte above 0x7F would flip the upper bits of the hash
    // and make the result depend on the platform's char.
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    char b[16];
    std::snprintf(b, sizeof b, "S-%08x", h);
    return b;
}

// Returns the frames of the first thread listed, outermost first. It relies on the sample listing
// the heaviest child first: the first line below each frame is then the one to follow, and no
// counts need comparing.
std::vector<std::string> heaviest_path(std::string_view sample_text) {
    std::vector<std::string> out;
    const auto ls = lines(sample_text);
    std::size_t i = 0;
    while (i < ls.size() && ls[i].find("Thread_") == std::string_view::npos) ++i;
    if (i == ls.size()) return out;
    // Frames of the program's own image stay bare, while those of other images get " (image)"
    // appended, so that a leaf shows where it comes from.
    const std::string exe = exe_name();
    std::size_t last_depth = 0;
    for (++i; i < ls.size(); ++i) {
        std::string_view l = ls[i];
        if (l.find("Thread_") != std::string_view::npos) break;
        std::size_t depth = 0;
        while (depth < l.size() && std::strchr(" !+:|", l[depth])) ++depth;
        // Blank lines ahead of the first frame are skipped; after it, one ends the tree.
        if (depth == l.size()) {
            if (!out.empty()) break;
            continue;
        }
        std::size_t d = depth;
        while (d < l.size() && std::isdigit(static_cast<unsigned char>(l[d]))) ++d;
        // A frame line needs a count followed by a space; others are passed over without ending
        // the path.
        if (d == depth || d >= l.size() || l[d] != ' ') continue;
        // The path ends at the first line that is not deeper. With depths 6, 8, 10, 8 it holds
        // three frames, and the fourth line starts a lighter sibling.
        if (!out.empty() && depth <= last_depth) break;
        std::string_view text = l.substr(d + 1);
        std::string_view name = text, lib;
        if (auto in = text.find("  (in "); in != std::string_view::npos) {
            name = text.substr(0, in);
            lib = text.substr(in + 6);
            lib = lib.substr(0, lib.find(')'));
        }
        if (auto plus = name.find(" + "); plus != std::string_view::npos) name = name.substr(0, plus);
        std::string frame = clean(name);
        if (!lib.empty() && lib != exe && lib != "TundrelStudioPro") frame += " (" + std::string(lib) + ")";
        out.push_back(std::move(frame));
        last_depth = depth;
    }
    return out;
}

// Picks at most six frames: the leaf first, whoever owns it, then the studio's own frames from the
// inside out without repeats. The leaf says what the thread was doing, the others which code led
// there.
std::vector<std::string> sample_frames(std::string_view sample_text) {
    const auto path = heaviest_path(sample_text);
    std::vector<std::string> out;
    if (path.empty()) return out;
    out.push_back(path.back());
    for (auto it = path.rbegin(); it != path.rend() && out.size() < 6; ++it)
        if (own(*it) && std::find(out.begin(), out.end(), *it) == out.end()) out.push_back(*it);
    return out;
}

// Expects the path outermost first, as heaviest_path() returns it. An empty path gives false, so a
// hang whose sample cannot be read is still reported.
bool not_a_hang(const std::vector<std::string>& path) {
    if (path.empty()) return false;
    auto has = [](const std::string& f, std::string_view what) { return f.find(what) != std::string::npos; };
    for (const auto& f : path)
        if (has(f, "run_modal") || has(f, "runModal")) return true;
    // Idle in the event wait: the leaf waits, an event-loop frame sits above
    // it, and none of our code runs between that frame and the leaf.
    auto idle_below = [&](std::string_view loop) {
        // The search starts at the event-loop frame, so studio code that merely called the loop
        // does not count; studio code called from inside the loop does. Without a loop frame the
        // answer is false.
        auto first = std::find_if(path.begin(), path.end(), [&](const std::string& f) { return has(f, loop); });
        if (first == path.end()) return false;
        return std::none_of(first, path.end(), [](const std::string& f) { return own(f); });
    };
    const std::string& leaf = path.back();
    if (has(leaf, "mach_msg") || has(leaf, "mk_timer")) {
        // A wait in a plain run loop is idle by itself. Once an NSApplication frame is on the
        // path, no studio code may run from there down to the leaf.
        const bool run_loop = std::any_of(path.begin(), path.end(), [&](const std::string& f) { return has(f, "CFRunLoop"); });
        const bool app = std::any_of(path.begin(), path.end(), [&](const std::string& f) { return has(f, "NSApplication"); });
        if (run_loop && (!app || idle_below("NSApplication"))) return true;
    }
    if (has(leaf, "poll") || has(leaf, "epoll_wait") || has(leaf, "select")) {
        if (idle_below("glfwWaitEvents")) return true;
    }
    return false;
}

// Returns the events in log order. Text before the first stamped line is dropped, and so are
// entries that are neither panics nor hang or slow notices.
std::vector<Event> events(std::string_view text, std::string_view log_dir) {
    // An entry starts where a line has "[" at byte 0 and "]" at byte 20, the width of "[YYYY-MM-DD
    // HH:MM:SS]". Lines without this shape, such as stack lines, belong to the entry above them.
    std::vector<std::size_t> starts;
    for (std::size_t p = 0; p < text.size();) {
        if (text[p] == '[' && p + 20 < text.size() && text[p + 20] == ']' && boundary(text, p + 20)) {
            // the 21 bytes must lie within the line
            const std::size_t nl = text.find('\n', p);
            if (nl == std::string_view::npos || nl > p + 20) starts.push_back(p);
        }
        const std::size_t nl = text.find('\n', p);
        if (nl == std::string_view::npos) break;
        p = nl + 1;
    }
    std::vector<Event> out;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
        const std::string_view entry = text.substr(starts[k], end - starts[k]);
        std::string_view first = entry.substr(0, entry.find('\n'));
        if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
        Event ev;
        if (boundary(first, 1) && boundary(first, 20)) ev.stamp = std::string(first.substr(1, 19));
        // Byte 22 follows the stamp and one space, so `rest` begins with the version: "v0.9.8
        // PANIC" gives version "0.9.8" and body "PANIC".
        const std::string_view rest = first.size() > 22 ? first.substr(22) : std::string_view{};
        const std::size_t sp = rest.find(' ');
        if (sp == std::string_view::npos) continue;
        std::string_view version = rest.substr(0, sp);
        while (!version.empty() && version.front() == 'v') version.remove_prefix(1);
        ev.version = std::string(version);
        const std::string_view body = rest.substr(sp + 1);

        if (body.substr(0, 5) == "PANIC") {
            ev.kind = "panic";
            for (std::string_view l : lines(entry)) {
                while (!l.empty() && is_space(l.front())) l.remove_prefix(1);
                // Reads the lines that diag::stack_line() writes: "   3: app::App::update()
                // [image +0x1a]" has only digits before the first ": ", and the symbol ends at the
                // two spaces before "[".
                const std::size_t colon = l.find(": ");
                if (colon == std::string_view::npos || colon == 0) continue;
                if (!std::all_of(l.begin(), l.begin() + static_cast<long>(colon), [](char c) { return c >= '0' && c <= '9'; })) continue;
                std::string_view sym = l.substr(colon + 2);
                sym = sym.substr(0, sym.find("  ["));
                std::string f = clean(sym);
                // Only the studio's frames are kept, without repeats and five at most, innermost
                // first; system and library frames therefore do not influence the signature.
                if (own(f) && std::find(ev.frames.begin(), ev.frames.end(), f) == ev.frames.end()) {
                    ev.frames.push_back(std::move(f));
                    if (ev.frames.size() == 5) break;
                }
            }
            // Without a studio frame the source file stands in for one: "panicked at src/a.cpp:42"
            // gives "src/a.cpp". The line number is left out, so moving code within the file keeps
            // the signature.
            const std::size_t at = entry.find("panicked at ");
            if (ev.frames.empty() && at != std::string_view::npos) {
                std::string_view loc = entry.substr(at + 12);
                loc = trim(loc.substr(0, loc.find(':')));
                if (!loc.empty()) ev.frames.emplace_back(loc);
            }
            const auto ls = lines(entry);
            for (std::size_t i = 0; i < ls.size(); ++i) {
                const std::size_t a = ls[i].find("panicked at ");
                if (a == std::string_view::npos) continue;
                // The message is the line after "panicked at"; if that is missing or blank, the
                // location itself is used.
                std::string_view m = i + 1 < ls.size() ? trim(ls[i + 1]) : std::string_view{};
                if (m.empty()) m = ls[i].substr(a + 12);
                ev.message = std::string(m);
                break;
            }
        } else if (body.substr(0, 28) == "The window has not responded" || body.substr(0, 25) == "Frames are drawing slowly") {
            const bool hang = body[0] == 'T';
            ev.kind = hang ? "hang" : "slow";
            std::string_view body_line = body.substr(0, body.find('\n'));
            if (!body_line.empty() && body_line.back() == '\r') body_line.remove_suffix(1);
            // The sample's path follows the last " to " of the notice, so an earlier " to " in the
            // sentence does no harm.
            const std::size_t to = body_line.rfind(" to ");
            const std::string_view path = trim(to == std::string_view::npos ? body_line : body_line.substr(to + 4));
            if (under(path, log_dir) || path.substr(0, 1) == "/") ev.sample = std::string(path);
            bool ok = false;
            const std::string sample = ev.sample ? read_text(*ev.sample, &ok) : std::string();
            // Only hangs are dropped as idle; a slow notice is kept whatever its sample shows.
            if (hang && not_a_hang(heaviest_path(sample))) continue;
            ev.frames = sample_frames(sample);
            ev.message = std::string(body_line.substr(0, body_line.find(';')));
        } else {
            continue;
        }
        // The signature is built from kind and frames alone, so shortening the message afterwards
        // does not affect it.
        ev.sig = make_sig(ev.kind, ev.frames);
        ev.message = text::first_chars(ev.message, 300);
        out.push_back(std::move(ev));
    }
    return out;
}

// Replaces the given home folder first, then any other user folder below the two usual roots:
// "/home/user1/x" becomes "~/x". "/Users/Shared" and a literal "*" name no user and stay.
std::string redact(std::string_view text, std::string_view home) {
    std::string s(text);
    // An empty `home` would match at every position and "/" at every separator, hence the minimum
    // of two characters.
    if (home.size() >= 2)
        for (std::size_t at = s.find(home); at != std::string::npos; at = s.find(home, at + 1)) s.replace(at, home.size(), "~");
    for (std::string_view root : {std::string_view("/Users/"), std::string_view("/home/")}) {
        for (std::size_t at = s.find(root); at != std::string::npos;) {
            std::size_t e = at + root.size();
            while (e < s.size() && s[e] != '/' && s[e] != '"' && !is_space(s[e])) ++e;
            const std::string_view user = std::string_view(s).substr(at + root.size(), e - at - root.size());
            if (user.empty() || user == "Shared" || user == "*") {
                // Searching on from the next byte is what ends the loop, since the text kept here
                // would otherwise be found again forever.
                at = s.find(root, at + 1);
                continue;
            }
            s.replace(at, e - at, "~");
            at = s.find(root, at + 1);
        }
    }
    return s;
}

// Runs `program`, looked up in PATH, without a shell, so the arguments need no quoting. Returns
// its trimmed standard output and discards its error output. The exit status is not passed on: an
// empty result may mean a failed start or a program that printed nothing.
std::string cmd(const std::string& program, const std::vector<std::string>& args) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that adddup2 makes as
    // descriptor 1 stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // These pointers refer into `program` and `args`, which outlive the spawn call; the list must
    // end with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    // The parent's write end is closed by now, otherwise read() would never report the end of the
    // output. Reading comes before waitpid() because a child blocked on a full pipe would never
    // exit.
    std::string out;
    if (rc == 0) {
        char b[4096];
        for (;;) {
            const ssize_t n = ::read(fds[0], b, sizeof b);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            out.append(b, static_cast<std::size_t>(n));
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(fds[0]);
    if (rc != 0) return {};
    // invalid UTF-8 becomes U+FFFD
    std::string clean_out;
    // A byte that starts no complete sequence is replaced alone and the scan resumes at the next
    // one, so "a", 0xFF, "b" keeps both letters. A three-byte character cut after two bytes gives
    // two replacement characters.
    for (std::size_t i = 0; i < out.size();) {
        const auto c = static_cast<unsigned char>(out[i]);
        int len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        bool ok = len > 0 && i + len <= out.size();
        for (int k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(out[i + k]) & 0xC0) == 0x80;
        if (ok) clean_out.append(out, i, len), i += len;
        else clean_out.append("\xEF\xBF\xBD"), ++i;
    }
    return std::string(trim(clean_out));
}

std::string fourcc(std::uint32_t code) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned b = (code >> shift) & 0xFF;
        s.push_back(b >= 33 && b <= 126 ? static_cast<char>(b) : '?');
    }
    return s;
}

std::string exe_name() {
    char b[4096];
    // readlink() adds no terminating zero, so the length must come from its result.
    const ssize_t n = ::readlink("/proc/self/exe", b, sizeof b - 1);
    if (n <= 0) return "tundrel";
    std::string_view p(b, static_cast<std::size_t>(n));
    // Without a slash rfind() gives npos, and adding 1 wraps to 0, which keeps the whole name.
    return std::string(p.substr(p.rfind('/') + 1));
}

}  // namespace report
