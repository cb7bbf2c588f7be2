// A home folder of the test's own for an emulator kind's user patches: HOME
// points into a fresh folder while it lives, and the kind's user list cached
// by an earlier test is forgotten on the way in and out. Used on the test's
// thread only.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "instruments/gear/user_patches.hpp"
#include "support/env_var.hpp"

namespace gear_test {

struct UserHome {
    std::filesystem::path root;
    std::string kind;
    std::optional<testenv::Scoped> home;
    UserHome(const std::string& name, std::string k)
        : root(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))), kind(std::move(k)) {
        std::filesystem::create_directories(root);
        home.emplace("HOME", root.string());
        emu_lib::refresh(kind);
    }
    ~UserHome() {
        home.reset();
        emu_lib::refresh(kind);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    UserHome(const UserHome&) = delete;
    UserHome& operator=(const UserHome&) = delete;
};

}  // namespace gear_test
