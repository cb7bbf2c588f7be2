// The Plyra patch library: one folder per category under the Plyra preset
// folder, one folder per patch in it holding "patch.json" and the patch's
// sample file; the scanned list (kept for two seconds), the library list the
// editor shows, and saving.
//
// GUI thread only (the editors' library bars, browsers and save dialogs);
// allocates and reads or writes files. Never on the audio thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/common/patchlib.hpp"
#include "instruments/plyra/params.hpp"

namespace patchlib {

// The contents of "patch.json": the sample's file name inside the patch
// folder and the settings.
struct PlyraFile {
    static constexpr const char* json_name = "PlyraFile";
    std::string sample;
    sampler::SamplerParams params;
};
void json_write(json::Out& o, const PlyraFile& v);
void json_read(json::In& in, PlyraFile& v);

struct PlyraPatch {
    std::string key;  // category "/" name
    std::string category;
    std::string name;
    std::filesystem::path dir;
    std::filesystem::path sample;
    std::shared_ptr<const sampler::SamplerParams> params;  // source none, patch empty
};

// The category order of the library; other categories follow.
inline constexpr const char* plyra_categories[] = {"Keys",  "Bass",  "Pad",   "Lead",         "Strings", "Brass & Wind",
                                                   "Pluck", "Vocal", "Drums & Perc", "FX",      "Other"};

// Every patch, sorted by category order, category and lower-case name;
// scanned again when the last scan is more than two seconds old. Patches
// that cannot be read, or whose sample lies outside their folder, are left
// out.
std::vector<PlyraPatch> plyra_patches();
// Forgets the scan, so that the next call reads the folders again.
void plyra_refresh();
// The library list of the Plyra editor (kind "Plyra").
Lib plyra_lib();
std::optional<PlyraPatch> plyra_find(std::string_view key);
// Whether the settings differ from those of the patch they name.
bool plyra_edited(const sampler::SamplerParams& current);

// Saves the settings with a copy of the sample as a patch: the new key, or a
// message. The old patch stays whole until the new one is written: the new
// sample and "patch.json" replace their files through temporary ones, and
// only then is an old sample of another name removed.
struct PlyraSaved {
    std::string key;    // on success
    std::string error;  // a plain sentence on failure
    explicit operator bool() const { return error.empty(); }
};
PlyraSaved plyra_save(std::string_view category, std::string_view name,
                      const std::filesystem::path& sample, const sampler::SamplerParams& params);

}  // namespace patchlib
