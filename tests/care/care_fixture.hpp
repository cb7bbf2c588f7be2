// A private data folder for each test, so that logs and autosaves of the
// tests never meet the user's. Used on the test's thread only.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include "support/env_var.hpp"

class CareDir : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        root_ = std::filesystem::temp_directory_path() /
                ("tdl-care-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        data_home_.emplace("XDG_DATA_HOME", root_.string());
    }
    void TearDown() override {
        data_home_.reset();
        std::filesystem::remove_all(root_);
    }
    static std::string slurp(const std::filesystem::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    std::filesystem::path data() const { return root_ / "tundrel-studio-pro"; }

    std::filesystem::path root_;
    std::optional<testenv::Scoped> data_home_;
};
