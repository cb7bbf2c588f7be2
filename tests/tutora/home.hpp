// A home folder of the test's own: HOME, XDG_CONFIG_HOME and XDG_DATA_HOME
// point into a fresh folder for the life of the object, then everything goes
// back. Used on the test's thread only.
#pragma once

#include <filesystem>
#include <string>

#include "soundfont/temp_dir.hpp"
#include "support/env_var.hpp"
#include "tutora/library.hpp"

namespace tutora_test {

using Env = testenv::Scoped;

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
