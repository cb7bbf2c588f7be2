/*
 * Keeps two constant tables of drum names, one searched by model name and one handed out whole,
 * without allocating.
 */
#include "base/params_gen.hpp"

#include <utility>

namespace params_gen {

namespace {

constexpr std::pair<std::string_view, std::string_view> brisk_models[] = {
    {"Kick", "Kick"},     {"FmKick", "FM kick"}, {"Snare", "Snare"},   {"Clap", "Clap"},
    {"ClosedHat", "Closed hat"}, {"OpenHat", "Open hat"}, {"Cymbal", "Cymbal"}, {"Tom", "Tom"},
    {"Cowbell", "Cowbell"}, {"Rim", "Rim"},     {"Clave", "Clave"},   {"Zap", "Zap"},
    {"Noise", "Noise"},   {"FmPerc", "FM perc"}, {"Modal", "Modal"},  {"Shaker", "Shaker"},
};

// Display spellings, not model names; "Tom" occurs twice, so only the position tells pads apart.
constexpr std::string_view brisk_start_pads[] = {
    "Kick", "Snare", "Clap",    "Closed hat", "Open hat", "Tom",     "Tom", "Cymbal",
    "Rim",  "Cowbell", "Clave", "Shaker",     "FM perc",  "Modal",   "Zap", "Noise",
};

}  // namespace

// Exact, case-sensitive match: "FmKick" gives "FM kick", while "FM kick" gives an empty view.
std::string_view brisk_model_display(std::string_view model) {
    for (const auto& [name, display] : brisk_models)
        if (name == model) return display;
    return {};
}

// The view refers to static storage, so it stays valid.
std::span<const std::string_view> brisk_default_pads() { return brisk_start_pads; }

}  // namespace params_gen
