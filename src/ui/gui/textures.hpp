// Textures of the GUI layer under a name: premultiplied RGBA pixels that the
// renderer uploads (linear, with mipmaps when asked, wrapping at the edges
// as each texture says) when they change, and
// the regions changed since each was last set whole, for a renderer that
// sends only what changed.
//
// The GUI thread sets, updates and drops textures and the renderer reads
// them; the registry is guarded by its own lock, so the two may be different
// threads. Allocates; never on the audio thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/gui/paint.hpp"

namespace gui {

// How a texture is sampled past its edges.
enum class Wrap : std::uint8_t {
    Clamp,   // the edge texels go on
    Repeat,  // tiled
    Mirror,  // tiled, every other copy mirrored
};

struct TextureData {
    std::string name;
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // premultiplied, red in the low byte
    std::uint64_t version = 0;          // raised by every change
    bool mipmaps = true;
    Wrap wrap = Wrap::Repeat;
    // A region changed by `update`, and the version that change made.
    struct Patch {
        std::uint64_t version = 0;
        int x = 0, y = 0, w = 0, h = 0;
    };
    // The version the last whole set made; the regions changed since, oldest
    // first. Past MAX_PATCHES they are forgotten and the texture counts as
    // set whole again.
    std::uint64_t whole_version = 0;
    std::vector<Patch> patches;
    static constexpr std::size_t MAX_PATCHES = 256;
};

class Textures {
public:
    // Registers or replaces the texture `name`; its id stays the same. A
    // mipmapped texture repeats past its edges and one without clamps,
    // unless `wrap` says otherwise.
    TextureId set(const std::string& name, int width, int height, std::vector<std::uint32_t> pixels, bool mipmaps = true);
    TextureId set(const std::string& name, int width, int height, std::vector<std::uint32_t> pixels, bool mipmaps, Wrap wrap);
    // Changes a part of a texture (glyph pages grow glyph by glyph).
    void update(TextureId id, int x, int y, int w, int h, const std::uint32_t* pixels);
    TextureId id(const std::string& name) const;  // 0 when unknown
    // Drops a texture; the renderer learns it through `dropped`.
    void remove(TextureId id);
    // Calls `f` with every id in `seen` whose texture was dropped, and
    // forgets it there (renderer side).
    template <class F>
    void dropped(std::unordered_map<TextureId, std::uint64_t>& seen, F&& f) const {
        std::lock_guard lock(lock_);
        for (auto it = seen.begin(); it != seen.end();) {
            if (by_id_.count(it->first)) {
                ++it;
                continue;
            }
            f(it->first);
            it = seen.erase(it);
        }
    }
    // Calls `f` with every texture whose version differs from `seen`, and
    // notes the new versions there (renderer side).
    template <class F>
    void changed(std::unordered_map<TextureId, std::uint64_t>& seen, F&& f) const {
        std::lock_guard lock(lock_);
        for (const auto& [id, t] : by_id_) {
            auto it = seen.find(id);
            if (it != seen.end() && it->second == t.version) continue;
            f(id, t);
            seen[id] = t.version;
        }
    }
    // As `changed`, for a renderer that takes regions: `whole(id, t)` for a
    // texture that `seen` does not know or that was set whole since, else
    // `part(id, t, patch)` for every region changed since `seen` noted it.
    template <class Whole, class Part>
    void changed_parts(std::unordered_map<TextureId, std::uint64_t>& seen, Whole&& whole, Part&& part) const {
        std::lock_guard lock(lock_);
        for (const auto& [id, t] : by_id_) {
            auto it = seen.find(id);
            if (it != seen.end() && it->second == t.version) continue;
            if (it == seen.end() || it->second < t.whole_version) {
                whole(id, t);
            } else {
                for (const auto& p : t.patches)
                    if (p.version > it->second) part(id, t, p);
            }
            seen[id] = t.version;
        }
    }
    const TextureData* get(TextureId id) const;

private:
    mutable std::mutex lock_;
    std::unordered_map<TextureId, TextureData> by_id_;
    std::unordered_map<std::string, TextureId> by_name_;
    TextureId next_ = 1;
};

}  // namespace gui
