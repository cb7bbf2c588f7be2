// How automation modes are spelled in documents. Include only in source files.
//
// Any thread that reads or writes a document; allocates.
#pragma once

#include "automation/autorec.hpp"
#include "json/codec.hpp"

template <>
struct json::EnumNames<autorec::Mode> {
    static constexpr const char* name = "Mode";
    static constexpr std::array<const char*, 5> values = autorec::mode_names;
};
