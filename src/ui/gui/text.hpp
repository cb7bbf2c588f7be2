// Text on FreeType: fonts by family and size (variable fonts at a chosen
// weight), fallback chains, single-line layout with a layout cache, and
// glyph pages kept as textures of the GUI layer.
//
// The thread that draws (the GUI thread, or a headless render in tests);
// fonts, layout cache and glyph pages belong to it. Allocates.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/gui/paint.hpp"

namespace gui {

class Textures;

// One face of a family: a font file, and for variable fonts a weight.
struct FaceSpec {
    std::string path;
    std::optional<float> weight;  // the "wght" axis, when the font has one
    float scale = 1.0f;
    float y_offset = 0.0f;  // fraction of the size, downwards
};

struct FontId {
    std::string family = "proportional";
    float size = 13.0f;  // points
    friend bool operator==(const FontId&, const FontId&) = default;
};

// A placed glyph: its quad relative to the layout origin (top left of the
// line box), in pixels, and where it lies on its glyph page.
struct PlacedGlyph {
    Rect quad;
    Rect uv;
    TextureId page = 0;
};

// A laid-out line of text, in pixels at the size it was laid out for.
struct Galley {
    std::vector<PlacedGlyph> glyphs;
    Vec2 size;        // advance width and line height, pixels
    float ascent = 0; // baseline below the top, pixels
    // Where the pen stood before each character and after the last, pixels
    // (one more than the characters, as `textedit` counts them).
    std::vector<float> carets;
};

class Fonts {
public:
    // Glyph pages go to `textures` under "glyphs/0", "glyphs/1", …
    explicit Fonts(Textures& textures, int page_size = 1024);
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // The families "proportional", "monospace" and "ui" from the Debian
    // font packages the setup installs; false when a file is missing.
    bool add_defaults();
    // Replaces a family's fallback chain. Faces whose file cannot be read are skipped.
    void set_family(const std::string& family, std::vector<FaceSpec> faces);
    bool has_family(const std::string& family) const;
    // Counts the families set: text measured before a change may lay out
    // otherwise after it.
    std::uint64_t families_set() const { return families_set_; }

    // Lays out one line (no wrapping) at `pixels` per em. Cached.
    std::shared_ptr<const Galley> layout(std::string_view text, const std::string& family, float pixels);
    float line_height(const std::string& family, float pixels);

    std::uint64_t cache_hits() const { return hits_; }
    std::uint64_t cache_misses() const { return misses_; }
    void clear_cache();

private:
    struct Face;
    struct GlyphKey {
        const Face* face;
        std::uint32_t index;
        std::uint32_t pixels;  // 1/64 px
        friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
    };
    struct GlyphKeyHash {
        std::size_t operator()(const GlyphKey& k) const;
    };
    struct Cached {
        PlacedGlyph placed;  // relative to the pen on the baseline
        float advance = 0;
    };
    const Cached& glyph(Face& f, std::uint32_t index, float pixels);
    Face* face_for(const std::string& family, char32_t c, std::uint32_t& index);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    Textures& textures_;
    int page_size_;
    std::unordered_map<std::string, std::vector<Face*>> families_;
    std::vector<std::unique_ptr<Face>> faces_;
    std::unordered_map<GlyphKey, Cached, GlyphKeyHash> glyphs_;
    // layout cache: most recently used first
    using LayoutKey = std::string;
    std::list<std::pair<LayoutKey, std::shared_ptr<const Galley>>> lru_;
    std::unordered_map<LayoutKey, decltype(lru_)::iterator> layouts_;
    std::uint64_t hits_ = 0, misses_ = 0, families_set_ = 0;
    // shelf packing of the current page
    int page_ = -1, shelf_x_ = 0, shelf_y_ = 0, shelf_h_ = 0;
};

// Paints a galley laid out in pixels with its top left at `at` (points, in
// the painter's layer), snapped to whole pixels on the screen.
void paint_galley(const Painter& p, Vec2 at, const Galley& g, Rgba color, float pixels_per_point);
// The same in a premultiplied colour (red in the low byte), which may hold
// light that adds more than its alpha covers.
void paint_galley_premultiplied(const Painter& p, Vec2 at, const Galley& g, std::uint32_t color, float pixels_per_point);

}  // namespace gui
