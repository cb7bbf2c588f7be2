/*
 * Keeps textures in two maps, name to id and id to data, both changed under one lock. Every change
 * raises the texture's version; a whole set also empties the patch list, while an update adds the
 * region it touched. A reader that remembers a version can tell from this whether to take all
 * pixels or only the later regions.
 */
#include "ui/gui/textures.hpp"

#include <algorithm>

namespace gui {

TextureId Textures::set(const std::string& name, int width, int height, std::vector<std::uint32_t> pixels, bool mipmaps) {
    // Takes no lock here: the overload it calls does, and std::mutex must not be locked twice by
    // one thread.
    return set(name, width, height, std::move(pixels), mipmaps, mipmaps ? Wrap::Repeat : Wrap::Clamp);
}

TextureId Textures::set(const std::string& name, int width, int height, std::vector<std::uint32_t> pixels, bool mipmaps,
                        Wrap wrap) {
    std::lock_guard lock(lock_);
    TextureId id;
    if (auto it = by_name_.find(name); it != by_name_.end()) id = it->second;
    else id = by_name_[name] = next_++;
    TextureData& t = by_id_[id];
    t.name = name;
    t.width = width;
    t.height = height;
    t.pixels = std::move(pixels);
    t.mipmaps = mipmaps;
    t.wrap = wrap;
    ++t.version;
    t.whole_version = t.version;
    t.patches.clear();
    return id;
}

void Textures::update(TextureId id, int x, int y, int w, int h, const std::uint32_t* px) {
    std::lock_guard lock(lock_);
    auto it = by_id_.find(id);
    if (it == by_id_.end()) return;
    TextureData& t = it->second;
    for (int r = 0; r < h; ++r) {
        if (y + r < 0 || y + r >= t.height) continue;
        for (int c = 0; c < w; ++c)
            if (x + c >= 0 && x + c < t.width) t.pixels[std::size_t(y + r) * t.width + x + c] = px[std::size_t(r) * w + c];
    }
    ++t.version;
    // the region as it lies inside the texture
    const int x0 = std::max(x, 0), y0 = std::max(y, 0), x1 = std::min(x + w, t.width), y1 = std::min(y + h, t.height);
    // With x = -2 and w = 5 in a wide texture, x0 is 0 and x1 is 3, so the patch is 3 wide.
    if (x1 <= x0 || y1 <= y0) return;
    if (t.patches.size() >= TextureData::MAX_PATCHES) {
        // A reader behind this version now takes the whole texture, so the regions can go.
        t.patches.clear();
        t.whole_version = t.version;
        return;
    }
    t.patches.push_back({t.version, x0, y0, x1 - x0, y1 - y0});
}

TextureId Textures::id(const std::string& name) const {
    std::lock_guard lock(lock_);
    auto it = by_name_.find(name);
    return it == by_name_.end() ? 0 : it->second;
}

void Textures::remove(TextureId id) {
    std::lock_guard lock(lock_);
    auto it = by_id_.find(id);
    if (it == by_id_.end()) return;
    by_name_.erase(it->second.name);
    by_id_.erase(it);
}

const TextureData* Textures::get(TextureId id) const {
    std::lock_guard lock(lock_);
    auto it = by_id_.find(id);
    return it == by_id_.end() ? nullptr : &it->second;
}

}  // namespace gui
