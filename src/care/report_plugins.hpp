// The hosted plug-ins a problem report lists: every hosted instrument and
// effect of the open project, in track, bus and master order, each with the
// place it sits in and the version installed on this computer.
//
// Any thread: plain functions over the project they are given; the version
// look-up is the caller's and runs on the calling thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace model {
struct Project;
}  // namespace model

namespace report {

// One hosted plug-in in a report; serialised as an object with these keys
// in this order.
struct Plugin {
    std::string name, maker, code, version, place;
    bool operator==(const Plugin&) const = default;
};

// The three numbers that identify a plug-in (type, subtype, maker code)
// and, for an LV2 plug-in, its URI.
struct PluginCode {
    std::array<std::uint32_t, 3> code{};
    std::string uri;
};
// The version of an installed plug-in ("major.minor.bugfix"); none when this
// computer does not have it.
using VersionOf = std::function<std::optional<std::string>(const PluginCode&)>;

// Every track's hosted instrument ("instrument on " + its name) and hosted
// inserts ("effect on " + its name), then each bus's ("effect on bus " +
// its name), then the master's ("effect on master"). A plug-in this
// computer does not have is "not installed".
std::vector<Plugin> plugins(const model::Project& project, const VersionOf& version_of);

}  // namespace report
