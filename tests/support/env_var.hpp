// Environment variables changed by a test, put back when it ends. Called on
// the test's thread only.
//
// A program whose own threads read the environment while tests change it
// sets `before_change` to wait for them first (support/env.hpp does, for the
// plug-in reading); elsewhere a change is a plain setenv.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testenv {

inline void (*before_change)() = nullptr;

inline int set(const char* name, const char* value, int overwrite = 1) {
    if (before_change) before_change();
    return ::setenv(name, value, overwrite);
}

inline int unset(const char* name) {
    if (before_change) before_change();
    return ::unsetenv(name);
}

// A variable set (or, given no value, unset) for the life of the object, then
// put back as it was, unset again if it was unset.
class Scoped {
public:
    Scoped(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
        if (value)
            set(name, value->c_str());
        else
            unset(name);
    }
    ~Scoped() {
        if (old_)
            set(name_.c_str(), old_->c_str());
        else
            unset(name_.c_str());
    }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace testenv
