// A home folder of the test's own: HOME, XDG_CONFIG_HOME and XDG_DATA_HOME
// point into a fresh folder for the life of the object, then everything goes
// back.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "soundfont/temp_dir.hpp"
#include "tutora/library.hpp"

namespace tutora_test {

class Env {
public:
    Env(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~Env() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The library list cached by an earlier test is forgotten on the way in and out.
struct Home {
    sftest::TempDir dir{"tutora_home"};
    Env home{"HOME", dir.path.string()};
    Env config{"XDG_CONFIG_HOME", (dir.path / ".config").string()};
    Env data{"XDG_DATA_HOME", (dir.path / ".local" / "share").string()};
    Home() { tutora_ui::rescan(); }
    ~Home() { tutora_ui::rescan(); }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;
    std::filesystem::path root() const { return dir.path / "Music" / "Tundrel Studio Pro" / "Tutora"; }
};

}  // namespace tutora_test
