// Padmora kit presets as folders: a "kit.json" file and the sample files of
// the kit's pads, named relative to the kit folder. Reading one kit file
// into its usable pads, and the safe path component of a name.
//
// GUI thread (the kit library and the kit loader); allocates and reads files.
// Never on the audio thread. `safe_component` and `stays_inside` are pure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit_presets {

// One usable pad of a listed kit, its values limited as the player expects.
struct KitPad {
    std::uint8_t note = 0;      // below 128, unique within the kit
    std::filesystem::path path; // the kit folder joined with the pad's file; an existing file
    std::string name;
    float gain_db = 0.0f;       // -60 .. 24
    float pan = 0.0f;           // -1 .. 1
    float tune = 0.0f;          // -48 .. 48
    float decay = 10.0f;        // above 0, at most 10
    std::uint8_t choke = 0;     // 0 .. 8
    bool reverse = false;
    bool operator==(const KitPad&) const = default;
};

// A pad object of "kit.json" as written: the sample file relative to the
// kit folder, the values as given.
struct PadFile {
    static constexpr const char* json_name = "PadFile";
    std::uint8_t note = 0;
    std::string file;
    std::string name;
    float gain_db = 0.0f;
    float pan = 0.0f;
    float tune = 0.0f;
    float decay = 10.0f;
    std::uint8_t choke = 0;
    bool reverse = false;  // written only when set
};

// The text of a "kit.json": indented by two spaces, keys in their order.
std::string kit_text(const std::string& name, const std::string& category, const std::vector<PadFile>& pads);

// The text without white space at either end.
std::string trim_space(std::string_view text);

// One listed kit.
struct KitPreset {
    std::string name;
    std::string category;
    std::filesystem::path folder;
    std::vector<KitPad> pads;  // ascending by note, at least one
    bool factory = false;
    bool operator==(const KitPreset&) const = default;
};

// What reading one kit gives: the kit, or the reason it is not listed as a
// plain sentence; and a sentence for each pad refused because its sample
// path leaves the kit folder.
struct KitRead {
    std::optional<KitPreset> kit;
    std::string error;
    std::vector<std::string> refused;
};

// Reads the text of a "kit.json" of the kit in `folder`. Pads whose note is
// 128 or more, whose sample is not an existing file, whose note an earlier
// pad took, or whose file is absolute or climbs out of the folder ("..") are
// left out; a kit left without pads is not a kit.
KitRead parse_kit(std::string_view text, const std::filesystem::path& folder, bool factory);

// Reads the "kit.json" in `folder` (at most 1 MiB).
KitRead read_kit(const std::filesystem::path& folder, bool factory);

// A text that is safe as one path component: quotes, "*/:<>?\|" and
// control characters become "-", white space and dots are trimmed from
// both ends; "Untitled" when nothing is left.
std::string safe_component(std::string_view text);

// True when `file`, taken relative to a folder, names something inside it:
// not empty, not absolute and without a ".." component.
bool stays_inside(std::string_view file);

}  // namespace kit_presets
