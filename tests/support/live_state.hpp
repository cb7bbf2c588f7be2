// Leaves Live Mode's thread state as every run starts, before and after a
// test that turns Live Mode on or edits its state.
//
// Test thread only.
#pragma once

#include "edit/live_cmd.hpp"

namespace livefix {

struct Fresh {
    Fresh() { live::ST = {}; }
    ~Fresh() { live::ST = {}; }
    Fresh(const Fresh&) = delete;
    Fresh& operator=(const Fresh&) = delete;
};

}  // namespace livefix
