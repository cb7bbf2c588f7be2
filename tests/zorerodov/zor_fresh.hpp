// Running this test program again in a process of its own, for switches the
// Zorerodov II reads once per process: the child gets the switches in its
// environment from its start and runs only the tests a filter selects.
// Thread rule: test thread only; waits for the child to end.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zortest {

// True when the child ran at least one of the selected tests and every one
// passed (none skipped). ctest runs a program in shards through GoogleTest's
// sharding variables: they are left out of the child's environment, so the
// child runs its tests whatever shard its parent is in.
inline bool passes_in_a_fresh_process(const std::string& filter, std::initializer_list<const char*> switches) {
  std::vector<std::string> vars(switches.begin(), switches.end());
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "GTEST_SHARD_INDEX=", 18) != 0 && std::strncmp(*e, "GTEST_TOTAL_SHARDS=", 19) != 0 &&
        std::strncmp(*e, "GTEST_SHARD_STATUS_FILE=", 24) != 0)
      vars.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string selected = "--gtest_filter=" + filter;
  char self[] = "test_zorerodov";
  char brief[] = "--gtest_brief=0";
  char* argv[] = {self, selected.data(), brief, nullptr};
  int out[2];
  if (pipe(out) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execve("/proc/self/exe", argv, envp.data());
    _exit(127);
  }
  close(out[1]);
  std::string said;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const size_t passed = said.find("[  PASSED  ] ");
  const bool ran = passed != std::string::npos && std::atoi(said.c_str() + passed + 13) > 0;
  if (!ran || said.find("[  SKIPPED ]") != std::string::npos) std::fputs(said.c_str(), stderr);
  return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ran && said.find("[  SKIPPED ]") == std::string::npos;
}

}  // namespace zortest
