// Changing environment variables in a test while the studio's own threads
// may read them. Called on the test's thread only.
//
// glibc's setenv may move the array getenv walks, so a variable changed while
// another thread reads the environment can crash that reader. The one reader
// that outlives a test is the background reading of the installed plug-ins
// (the plug-in library reads variables as it goes): a change waits for that
// reading to end first, by taking the list it builds.
#pragma once

#include "au/au.hpp"
#include "support/env_var.hpp"

namespace testenv {

inline void settle() {
    if (au::reading()) (void)au::installed(false);
}

// Every change in a program that includes this waits for the reading.
inline const bool settles_first = (before_change = settle, true);

}  // namespace testenv
