// Names of an audio interface's channels: which I/O template a device uses
// (an assignment, else the first template whose device text it contains),
// unique template names, the input and output lists a side offers with
// their labels, and the I/O names file (one template as JSON).
//
// Pure functions on values; any thread, though the settings they read are
// the GUI thread's. Allocates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.hpp"

namespace prefs {

// Without Unicode white space at either end.
std::string trim(std::string_view s);
// Lower-cased with the Unicode mapping (UTF-8 in, UTF-8 out; bytes that are
// not UTF-8 stay as they are).
std::string lower(std::string_view s);

// The template a device uses: the first template named by the device's
// first assignment (none when no template has that name), else the first
// whose device text matches. Points into `s.io_templates`.
const IoTemplate* template_for(const app::Settings& s, std::string_view device);
// A name no template has: `wanted` trimmed, else numbered " 2", " 3", ...
std::string unique(const std::vector<IoTemplate>& list, std::string_view wanted);
// What a pair offers (a missing entry: both ways).
PairMode pair_mode(const Side& side, std::size_t pair);

// One entry of an input or output list: its first channel (zero-based),
// whether it is the pair from there, and its label.
struct IoChoice {
    std::uint8_t ch = 0;
    bool stereo = false;
    std::string label;
    bool operator==(const IoChoice&) const = default;
};
// The inputs of `channels` channels named by `side`: each pair's mono
// channels, then its stereo choice.
std::vector<IoChoice> input_list(const Side& side, std::size_t channels);
// The outputs: each pair's stereo choice, then its mono channels.
std::vector<IoChoice> output_list(const Side& side, std::size_t channels);
// Labels of list entries ("In 3 · Vocal", "In 1+2 (stereo)", "Out 1+2 · Mains").
std::string in_label(const Side& side, std::size_t ch, bool stereo);
std::string out_label(const Side& side, std::size_t ch, bool stereo);
// Labels of a stored choice: the template's name alone when it has one.
std::string stored_in_label(const Side& side, std::size_t ch, bool stereo);
std::string stored_out_label(const Side& side, std::size_t ch, bool stereo);

// Resizes a side to n channels, keeping the names that stay.
void resize(Side& side, std::size_t n);
// Pads short pair lists of a side read from outside to ceil(n/2) entries.
void pad(Side& side);

// The I/O names file: the template pretty-printed as JSON.
std::string io_names_text(const IoTemplate& t);
// A template read from that text; none when it is not one.
std::optional<IoTemplate> parse_io_names(std::string_view text);

}  // namespace prefs
