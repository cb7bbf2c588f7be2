// Changing environment variables in a test while the studio's own threads
// may read them. Called on the test's thread only.
//
// glibc's setenv may move the array getenv walks, so a variable changed while
// another thread reads the environment can crash that reader. The one reader
// that outlives a test is the background reading of the installed plug-ins
// (the plug-in library reads variables as it goes): a change waits for that
// reading to end first, by taking the list it builds.
#pragma once

#include <cstdlib>

#include "au/au.hpp"

namespace testenv {

inline void settle() {
    if (au::reading()) (void)au::installed(false);
}

inline int set(const char* name, const char* value, int overwrite = 1) {
    settle();
    return ::setenv(name, value, overwrite);
}

inline int unset(const char* name) {
    settle();
    return ::unsetenv(name);
}

}  // namespace testenv
