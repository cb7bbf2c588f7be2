// One pass of an outside separation tool as a child process: its progress
// printout turned into the job's progress bar, stopped on request, and its
// failure turned into one readable sentence.
//
// The thread that runs a tool (the stem run or the install thread); blocks on
// the child process; allocates.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stemtools/tools.hpp"

namespace stems {

// Runs `command` (the program first) in `cwd` with the tools' environment;
// none on success, else the error text. The bar moves from `from` to `to`
// with the tool's own percentages.
std::optional<std::string> run_tool(const std::vector<std::string>& command, const fs::path& cwd,
                                    Progress& progress, const std::atomic<bool>& cancel, const std::string& label,
                                    float from, float to, const fs::path& root = stems::root());

// The last usable percentage in the text as a fraction 0..1; 0 when none.
float last_percent(std::string_view text);

}  // namespace stems
