// Setting up the recording of an acoustic drum kit: twelve microphone
// tracks in a folder, grouped to edit and arm together, with inputs matched
// to the names the user gave the interface's inputs, or taken in order.
//
// GUI thread only (the set-up dialog and its commit); allocates.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "edit/session.hpp"

namespace drumkit {

inline constexpr std::size_t kMics = 12;
inline constexpr std::size_t kOverheads = 8;

struct Mic {
    const char* name;
    bool stereo;
};
extern const std::array<Mic, kMics> mics;

// One input per microphone slot: none, or a 0-based channel (the first of
// the pair for the stereo slot).
using Assignment = std::array<std::optional<std::uint8_t>, kMics>;

// The names given to an interface's inputs: one per channel and one per
// pair of channels (pair p is channels 2p and 2p + 1), each trimmed and
// absent when empty.
struct Names {
    std::vector<std::optional<std::string>> channels;
    std::vector<std::optional<std::string>> pairs;
};

// The set-up while its window is open.
struct Pending {
    Assignment inputs{};
    std::string folder = "Drums";
    bool summing = true;
    bool arm = true;
};

// The microphone slot a name stands for, if any.
std::optional<std::size_t> slot_for_name(const std::string& name);
// Inputs matched by name, or, when no name matches, in order.
Assignment auto_assign(std::size_t channels, const Names& names);
// A fresh set-up for an interface of that many channels (0 counts as 1).
Pending open(std::size_t channels, const Names& names);

// The label of channel c in the input list of a slot.
std::string input_label(std::uint8_t c, bool stereo, const Names& names);
// Whether a channel feeds more than one microphone (the overheads count for
// both channels of their pair).
bool shared_inputs(const Assignment& a);
// The warning for an interface of fewer than 13 channels, empty otherwise.
std::string channel_warning(std::size_t channels);

// "Add drum tracks": makes the tracks, the folder and the group, selects
// the folder and commits.
void add_tracks(app::Session& s, const Pending& p);

}  // namespace drumkit
