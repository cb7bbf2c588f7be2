// Child processes of the stem tools: started from an argument list (never
// through a shell's parsing), with standard input and output on the null
// device and standard error on a pipe the parent reads. Each child leads a
// process group of its own, so stopping it also stops whatever it started.
//
// The thread that runs a tool (the stem run or the install thread); starts
// processes, reads their pipes and blocks on them; allocates.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace stems {

struct Child {
    pid_t pid = -1;
    int err = -1;  // read end of the child's standard error
};

// Starts argv[0] (a path) with the arguments in `cwd` (unchanged when
// empty), with the inherited environment plus `env`. The child, or the
// system's error text.
std::variant<Child, std::string> spawn(const std::vector<std::string>& argv, const std::string& cwd,
                                       const std::vector<std::pair<std::string, std::string>>& env);

// Sends SIGKILL to the child's process group.
void kill_group(pid_t pid);

// Waits for the child, retrying when a signal interrupts; its exit status
// (0 = success), or -1 with `error` set when waiting fails.
int wait_child(pid_t pid, std::string& error);

// Appends bytes as text, each invalid UTF-8 sequence replaced by U+FFFD.
void append_text(std::string& out, std::string_view bytes);

// The lines of a text (split at "\n", one "\r" before it dropped).
std::vector<std::string> lines_of(const std::string& text);
// Without white space at either end.
std::string trim(const std::string& s);

// Drops the front of `text` so that at most `keep` bytes remain, never
// starting inside a character.
void keep_tail(std::string& text, std::size_t keep);

}  // namespace stems
