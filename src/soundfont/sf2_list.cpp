/*
 * Reads SoundFont files for listing in a library. open_sf2 opens the file, asks for its size and
 * parses the RIFF structure, stopping at the first step that fails; presets builds its sorted list
 * on top of that, and library_entry adds a display name and folder. An error reaches the caller of
 * presets, while library_entry drops it and returns an entry without presets.
 */
#include <algorithm>
#include <cctype>

#include "soundfont/sf2.hpp"
#include "soundfont/text.hpp"

namespace sf2 {

Result<Opened> open_sf2(const std::filesystem::path& path) {
  using R = Result<Opened>;
  auto file = File::open(path);
  if (!file) return R::fail(file.error);
  auto size = file->size();
  if (!size) return R::fail(size.error);
  auto sf = read_riff(*file, *size);
  if (!sf) return R::fail(sf.error);
  return Opened{std::move(*file), std::move(*sf)};
}

Result<std::vector<PresetInfo>> presets(const std::filesystem::path& path) {
  using R = Result<std::vector<PresetInfo>>;
  auto opened = open_sf2(path);
  if (!opened) return R::fail(opened.error);
  const auto& ph = opened->sf.pdta.presets;
  std::vector<PresetInfo> out;
  // The last preset header is the format's terminator, not a preset. Comparing i + 1 keeps an
  // empty table from wrapping below zero.
  for (std::size_t i = 0; i + 1 < ph.size(); ++i) out.push_back({ph[i].name, ph[i].bank, ph[i].preset});
  std::stable_sort(out.begin(), out.end(), [](const PresetInfo& a, const PresetInfo& b) {
    return a.bank != b.bank ? a.bank < b.bank : a.preset < b.preset;
  });
  return out;
}

namespace {

// (stem, extension) of a file name: split at the last '.', unless that dot
// is the first character.
std::pair<std::string, std::string> split_name(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

LibraryEntry library_entry(const std::filesystem::path& root, const std::filesystem::path& file) {
  LibraryEntry e;
  e.path = file;
  std::filesystem::path rel = file;
  auto r = file.lexically_relative(root);
  // A relative path starting with ".." means the file is not below root; the full path then
  // supplies the folder.
  if (!r.empty() && *r.begin() != "..") rel = r;
  std::vector<std::filesystem::path> parts(rel.begin(), rel.end());
  parts.erase(std::remove_if(parts.begin(), parts.end(), [](const auto& p) { return p.empty() || p == "/"; }),
              parts.end());
  // With root /lib, /lib/Pianos/a.sf2 gives "Pianos", while /lib/a.sf2 leaves one part.
  e.folder = parts.size() > 1 ? sftext::utf8_lossy(parts.front().string()) : "Loose files";
  std::string fname = file.filename().string();
  auto [stem, ext] = split_name(fname);
  e.name = sftext::utf8_lossy(stem);
  if (!ext.empty() && sftext::is_utf8(ext)) {
    std::string low = ext;
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (low == "sf2") {
      auto list = presets(file);
      if (list) e.presets = std::move(*list);
    }
  }
  return e;
}

}  // namespace sf2
