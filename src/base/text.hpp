// Small text rules shared by the places that turn names into file names.
//
// Any thread; pure functions that allocate. Never on the audio thread.
#pragma once
#include <string>

namespace text {

// Without white space (space, tab, line ends, form feed, vertical tab) at either end.
std::string trim(const std::string& s);

// A name fit for a file name: slashes, colons and backslashes become "-",
// and the white space at either end goes.
std::string file_safe(const std::string& name);

}  // namespace text
