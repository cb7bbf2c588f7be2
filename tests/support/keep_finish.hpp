// A guard that puts the thread's panel finish and its pending pick back as
// the test found them, however the test ends (a stopping assertion too).
//
// Test thread only: the finish is the drawing thread's own.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/kit/finish.hpp"

namespace testenv {

class KeepFinish {
public:
    KeepFinish() = default;
    KeepFinish(const KeepFinish&) = delete;
    KeepFinish& operator=(const KeepFinish&) = delete;
    ~KeepFinish() {
        skin::THEME = theme_;
        skin::ASKED = asked_;
    }

private:
    std::uint8_t theme_ = skin::THEME;
    std::optional<std::uint8_t> asked_ = skin::ASKED;
};

}  // namespace testenv
