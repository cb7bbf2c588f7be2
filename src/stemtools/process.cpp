/*
 * Starts a child process whose error output the caller reads through a pipe, then stops or reaps
 * it and tidies the text it wrote. spawn hands over the pid and the read end of the pipe, which
 * the caller has to close. The child leads its own process group, which is what lets kill_group
 * reach its descendants too; wait_child must still collect the exit status afterwards. The
 * remaining functions work on plain strings and share no state.
 */
#include "stemtools/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "edit/names.hpp"
#include "base/text.hpp"

extern char** environ;

namespace stems {

std::variant<Child, std::string> spawn(const std::vector<std::string>& argv, const std::string& cwd,
                                       const std::vector<std::pair<std::string, std::string>>& env) {
    if (argv.empty()) return std::string("Nothing to start");
    int fds[2];
    // Close-on-exec keeps both ends out of other programs started meanwhile; the dup2 below gives
    // the child a copy that stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::string(std::strerror(errno));

    std::vector<std::string> envs;
    // Inherited variables that `env` also names are dropped, so the child does not see two values
    // for one name.
    for (char** e = environ; e && *e; ++e) {
        const std::string_view kv(*e);
        bool replaced = false;
        for (const auto& [k, v] : env)
            if (kv.size() > k.size() && kv.substr(0, k.size()) == k && kv[k.size()] == '=') replaced = true;
        if (!replaced) envs.emplace_back(kv);
    }
    for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    // The pointers are taken once envs is complete, since a later push_back could move the strings
    // and leave them dangling.
    for (auto& s : envs) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> copy = argv;
    for (auto& s : copy) args.push_back(s.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    // Ignored signals stay ignored across exec, so these three are set back to their default
    // action for the child.
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&at, &none);
    posix_spawnattr_setsigdefault(&at, &defaults);
    // Group 0 means a new group whose id is the child's own pid.
    posix_spawnattr_setpgroup(&at, 0);
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, args[0], &fa, &at, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return std::string(std::strerror(rc));
    }
    return Child{pid, fds[0]};
}

void kill_group(pid_t pid) {
    // A negative pid addresses the whole group. Without the check, 0 would signal the caller's own
    // group.
    if (pid > 0) ::kill(-pid, SIGKILL);
}

int wait_child(pid_t pid, std::string& error) {
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, 0);
        if (r == pid) break;
        if (r < 0 && errno == EINTR) continue;
        error = std::strerror(errno);
        return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Follows the shell's convention: a child killed by SIGKILL (9) returns 137.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void append_text(std::string& out, std::string_view b) { out += app::valid_utf8(std::string(b)); }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    // Text ending in a newline yields a last empty line, and empty text yields one empty line.
    while (at <= text.size()) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(at, nl - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
        at = nl + 1;
    }
    return out;
}

std::string trim(const std::string& s) { return text::trim(s); }

void keep_tail(std::string& text, std::size_t keep) {
    if (text.size() <= keep) return;
    // Skips UTF-8 continuation bytes so that the tail does not begin inside a character: keeping 2
    // bytes of "xéy" would start in the middle of "é", so just "y" is left.
    std::size_t from = text.size() - keep;
    while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
    text.erase(0, from);
}

}  // namespace stems
