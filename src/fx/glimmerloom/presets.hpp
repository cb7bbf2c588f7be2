// Glimmerloom's factory presets: 64 base settings in eight categories, three
// variations of each by category-wide rules, and a level correction each.
//
// GUI thread (the preset browser and the tests); allocates.
#pragma once

#include <string>
#include <vector>

#include "fx/glimmerloom/params.hpp"

namespace glimmerloom_presets {

struct Row {
    std::string category;
    std::string name;
    glimmerloom::GlimmerloomParams settings;  // never with an impulse file
};

// The 256 presets, built anew on every call.
std::vector<Row> factory_presets();

// A base preset's variations: suffix and change (an empty suffix keeps the base).
struct Variant {
    const char* suffix;
    void (*apply)(glimmerloom::GlimmerloomParams&);
};
struct Trim {
    const char* name;
    float db;
};

}  // namespace glimmerloom_presets
