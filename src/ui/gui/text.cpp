/*
 * Loads font faces through FreeType, draws their glyphs into shared texture pages and lays text
 * out as positioned quads that a Painter can draw. layout looks up its cache of finished galleys
 * first; on a miss it picks a face for each character, asks glyph for the picture and advance, and
 * moves a pen along the line. glyph has its own cache and packs new bitmaps into the current page.
 * The paint functions then turn a galley into meshes, one for each run of glyphs on the same page.
 * Sizes in layout are pixels, while painters work in points, so painting converts between the two.
 */
#include "ui/gui/text.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include <cmath>
#include <cstring>
#include <fstream>

#include "ui/gui/text_edit.hpp"
#include "ui/gui/textures.hpp"

namespace gui {

struct Fonts::Impl {
    FT_Library lib = nullptr;
};

struct Fonts::Face {
    FT_Face ft = nullptr;
    FaceSpec spec;
    std::uint32_t set_pixels = 0;  // 1/64 px the face is set to
    // A face that failed to open has a null handle and nothing to release.
    ~Face() {
        if (ft) FT_Done_Face(ft);
    }
    // One FT_Face serves all sizes, so this must be called before reading its metrics or loading a
    // glyph. FreeType takes 1/64 units, and at 72 dpi a point is a pixel: 13 pixels at scale 1 is
    // 832. An unchanged size returns early.
    void size(float pixels) {
        const auto p = static_cast<std::uint32_t>(std::lround(pixels * spec.scale * 64.0f));
        if (p == set_pixels) return;
        FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(p), 72, 72);
        set_pixels = p;
    }
};

std::size_t Fonts::GlyphKeyHash::operator()(const GlyphKey& k) const {
    return std::hash<const void*>()(k.face) ^ (std::size_t(k.index) * 0x9E3779B97F4A7C15ull) ^ (std::size_t(k.pixels) << 40);
}

Fonts::Fonts(Textures& textures, int page_size) : impl_(std::make_unique<Impl>()), textures_(textures), page_size_(page_size) {
    FT_Init_FreeType(&impl_->lib);
}

// The order matters: faces must be released while the library they belong to still exists, as
// FT_Done_FreeType destroys any that remain.
Fonts::~Fonts() {
    glyphs_.clear();
    faces_.clear();
    if (impl_->lib) FT_Done_FreeType(impl_->lib);
}

bool Fonts::add_defaults() {
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    const std::string inter = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";
    auto face = [](std::string path, std::optional<float> weight = std::nullopt) {
        FaceSpec f;
        f.path = std::move(path);
        f.weight = weight;
        return f;
    };
    set_family("proportional", {face(dejavu + "DejaVuSans.ttf")});
    set_family("monospace", {face(dejavu + "DejaVuSansMono.ttf"), face(dejavu + "DejaVuSans.ttf")});
    set_family("italic", {face(dejavu + "DejaVuSans-Oblique.ttf"), face(dejavu + "DejaVuSans.ttf")});
    set_family("ui", {face(inter, 530.0f), face(dejavu + "DejaVuSans.ttf")});
    set_family("bar", {face(inter, 420.0f), face(dejavu + "DejaVuSans.ttf")});
    // Only these two families decide the result. Files that don't open are skipped, so a family
    // counts as present if any face in its chain loaded, even just the fallback.
    return !families_["proportional"].empty() && !families_["monospace"].empty();
}

void Fonts::set_family(const std::string& family, std::vector<FaceSpec> specs) {
    std::vector<Face*> chain;
    for (auto& s : specs) {
        auto f = std::make_unique<Face>();
        f->spec = s;
        // A file that can't be opened drops out of the chain and the next face takes its place; if
        // none opens, the family is stored empty.
        if (FT_New_Face(impl_->lib, s.path.c_str(), 0, &f->ft) != 0) {
            f->ft = nullptr;
            continue;
        }
        if (s.weight && FT_HAS_MULTIPLE_MASTERS(f->ft)) {
            FT_MM_Var* mm = nullptr;
            if (FT_Get_MM_Var(f->ft, &mm) == 0) {
                std::vector<FT_Fixed> coords(mm->num_axis);
                for (FT_UInt a = 0; a < mm->num_axis; ++a) {
                    // The call below sets all axes at once, so those other than the weight get
                    // their default values.
                    coords[a] = mm->axis[a].def;
                    // Axis values are 16.16 fixed point, so 530 becomes 34734080, and they are
                    // held to the range the font offers.
                    if (mm->axis[a].tag == FT_MAKE_TAG('w', 'g', 'h', 't'))
                        coords[a] = std::clamp<FT_Fixed>(static_cast<FT_Fixed>(*s.weight * 65536.0f), mm->axis[a].minimum,
                                                         mm->axis[a].maximum);
                }
                FT_Set_Var_Design_Coordinates(f->ft, mm->num_axis, coords.data());
                FT_Done_MM_Var(impl_->lib, mm);
            }
        }
        chain.push_back(f.get());
        // Ownership moves to faces_, while chains hold plain pointers. Faces of a replaced family
        // stay there too, so glyph keys that point to them can't come to mean another face.
        faces_.push_back(std::move(f));
    }
    families_[family] = std::move(chain);
    ++families_set_;
    // Any stored layout may have used the old chain, also as the fallback for another family, so
    // all are dropped.
    clear_cache();
}

bool Fonts::has_family(const std::string& family) const {
    auto it = families_.find(family);
    return it != families_.end() && !it->second.empty();
}

// Empties the layouts only. Glyphs are keyed by face, not by family, so they remain correct and
// keep their place on the pages. Both containers go together because layouts_ holds iterators into
// lru_.
void Fonts::clear_cache() {
    lru_.clear();
    layouts_.clear();
}

Fonts::Face* Fonts::face_for(const std::string& family, char32_t c, std::uint32_t& index) {
    auto it = families_.find(family);
    // An unknown or empty family falls back to "proportional"; without that there is no face at
    // all, and callers must handle null.
    if (it == families_.end() || it->second.empty()) it = families_.find("proportional");
    if (it == families_.end() || it->second.empty()) return nullptr;
    for (Face* f : it->second) {
        // Index 0 means the face lacks the character, so the next face in the chain is tried.
        index = FT_Get_Char_Index(f->ft, c);
        if (index) return f;
    }
    index = 0;  // the first face's missing-glyph box
    return it->second.front();
}

float Fonts::line_height(const std::string& family, float pixels) {
    std::uint32_t index = 0;
    Face* f = face_for(family, 'x', index);
    if (!f) return pixels;
    f->size(pixels);
    // Metrics are in 1/64 pixel: a height of 1000 is 15.625, so the line takes 16.
    return std::ceil(static_cast<float>(f->ft->size->metrics.height) / 64.0f);
}

const Fonts::Cached& Fonts::glyph(Face& f, std::uint32_t index, float pixels) {
    const GlyphKey key{&f, index, static_cast<std::uint32_t>(std::lround(pixels * 64))};
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second;
    f.size(pixels);
    Cached c;
    // A glyph that can't be loaded or drawn is cached all the same, so it isn't tried again at
    // each use.
    if (FT_Load_Glyph(f.ft, index, FT_LOAD_TARGET_LIGHT) == 0 && FT_Render_Glyph(f.ft->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_GlyphSlot g = f.ft->glyph;
        c.advance = static_cast<float>(g->advance.x) / 64.0f;
        const int w = static_cast<int>(g->bitmap.width), h = static_cast<int>(g->bitmap.rows);
        // A space has an advance but no pixels, and a bitmap too large for a page with its border
        // gets no picture either.
        if (w > 0 && h > 0 && w + 2 <= page_size_ && h + 2 <= page_size_) {
            // Glyphs are packed in rows with one texel between them, so neighbours don't touch. On
            // a page of 256, a glyph 60 wide at x 200 would need 261 and starts a new row, below
            // the tallest glyph of this one.
            if (page_ < 0 || shelf_x_ + w + 1 > page_size_) {
                shelf_x_ = 1;
                shelf_y_ += shelf_h_ + 1;
                shelf_h_ = 0;
            }
            if (page_ < 0 || shelf_y_ + h + 1 > page_size_) {
                // Earlier pages are kept as they are, so the uv coordinates of glyphs already
                // cached remain right.
                ++page_;
                textures_.set("glyphs/" + std::to_string(page_), page_size_, page_size_,
                              std::vector<std::uint32_t>(std::size_t(page_size_) * page_size_, 0), false);
                shelf_x_ = shelf_y_ = 1;
                shelf_h_ = 0;
            }
            std::vector<std::uint32_t> px(std::size_t(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Rows are stepped by pitch, which can differ from the width.
                    const std::uint32_t a = g->bitmap.buffer[y * g->bitmap.pitch + x];
                    // Coverage goes into all four channels, making premultiplied white that the
                    // vertex colour can tint: 0x80 becomes 0x80808080.
                    px[std::size_t(y) * w + x] = a | a << 8 | a << 16 | a << 24;
                }
            const TextureId page = textures_.id("glyphs/" + std::to_string(page_));
            textures_.update(page, shelf_x_, shelf_y_, w, h, px.data());
            const float s = static_cast<float>(page_size_);
            c.placed.page = page;
            c.placed.uv = {{shelf_x_ / s, shelf_y_ / s}, {(shelf_x_ + w) / s, (shelf_y_ + h) / s}};
            // bitmap_top counts upwards from the baseline, while y grows downwards here, hence the
            // minus sign.
            c.placed.quad = {{static_cast<float>(g->bitmap_left), static_cast<float>(-g->bitmap_top)},
                             {static_cast<float>(g->bitmap_left + w), static_cast<float>(-g->bitmap_top + h)}};
            shelf_x_ += w + 1;
            shelf_h_ = std::max(shelf_h_, h);
        }
    }
    return glyphs_.emplace(key, c).first->second;
}

std::shared_ptr<const Galley> Fonts::layout(std::string_view text, const std::string& family, float pixels) {
    std::string key = family;
    // The zero characters keep the parts apart, so that a family name ending in a digit can't run
    // into the size. The text comes last and may hold anything.
    key.push_back('\0');
    key += std::to_string(std::lround(pixels * 64));
    key.push_back('\0');
    key += text;
    if (auto it = layouts_.find(key); it != layouts_.end()) {
        ++hits_;
        // splice moves the entry to the front without invalidating iterators, so the one stored in
        // layouts_ stays good.
        lru_.splice(lru_.begin(), lru_, it->second);
        return it->second->second;
    }
    ++misses_;
    auto g = std::make_shared<Galley>();
    std::uint32_t index = 0;
    Face* first = face_for(family, 'x', index);
    if (first) {
        first->size(pixels);
        const float y_off = first->spec.y_offset * pixels;
        g->ascent = std::round(static_cast<float>(first->ft->size->metrics.ascender) / 64.0f + y_off);
        g->size.y = std::ceil(static_cast<float>(first->ft->size->metrics.height) / 64.0f);
        float pen = 0;
        Face* prev_face = nullptr;
        std::uint32_t prev = 0;
        // decode moves `i` past the character it reads, so the loop has no step of its own.
        for (std::size_t i = 0; i < text.size();) {
            const char32_t c = textedit::decode(text, i);
            Face* f = face_for(family, c, index);
            if (!f) {
                g->carets.push_back(pen);
                continue;
            }
            f->size(pixels);
            // Kerning applies only within one face, since glyph indices from different faces have
            // nothing to do with each other.
            if (prev_face == f && prev && FT_HAS_KERNING(f->ft)) {
                FT_Vector k{};
                FT_Get_Kerning(f->ft, prev, index, FT_KERNING_DEFAULT, &k);
                pen += static_cast<float>(k.x) / 64.0f;
            }
            // One caret before each character and one after the last, so "ab" has three.
            g->carets.push_back(pen);
            const Cached& gl = glyph(*f, index, pixels);
            if (gl.placed.page) {
                PlacedGlyph p = gl.placed;
                // Only the drawn position is rounded; the pen keeps its fraction so that errors
                // don't add up. A pen at 7.4 draws at 7 and goes on from 7.4.
                const float x = std::round(pen), y = g->ascent + std::round(f->spec.y_offset * pixels);
                p.quad = {{p.quad.min.x + x, p.quad.min.y + y}, {p.quad.max.x + x, p.quad.max.y + y}};
                g->glyphs.push_back(p);
            }
            pen += gl.advance;
            prev_face = f;
            prev = index;
        }
        g->size.x = std::ceil(pen);
        g->carets.push_back(pen);
    }
    lru_.emplace_front(key, g);
    layouts_[key] = lru_.begin();
    if (lru_.size() > 4096) {
        // The map entry goes first, as its key is read from the list node. Callers that still hold
        // the galley keep it alive.
        layouts_.erase(lru_.back().first);
        lru_.pop_back();
    }
    return g;
}

void paint_galley(const Painter& p, Vec2 at, const Galley& g, Rgba color, float ppp) {
    if (g.glyphs.empty()) return;
    // Only the colour is converted here; the painter's opacity comes in later, through mesh().
    paint_galley_premultiplied(p, at, g, painted(color), ppp);
}

void paint_galley_premultiplied(const Painter& p, Vec2 at, const Galley& g, std::uint32_t c, float ppp) {
    if (g.glyphs.empty()) return;
    const Transform& xf = p.transform();
    // The origin on the screen, snapped to a whole pixel; glyphs are laid out in pixels.
    Vec2 o = xf.apply(at) * ppp;
    // On whole pixels each glyph texel falls on one screen pixel, which keeps the text sharp.
    o = {std::round(o.x), std::round(o.y)};
    Mesh m;
    m.texture = g.glyphs.front().page;
    auto flush = [&] {
        if (m.indices.empty()) return;
        // placed on the screen already: undo the layer's transform, keep its opacity
        Mesh out = m;
        for (auto& v : out.vertices) v.pos = v.pos * (1.0f / ppp);
        // The inverse placed before the layer's transform cancels it. With scale 2 and offset 10,
        // a screen position of 30 becomes 30 / 2 - 5 = 10, and the layer takes it back to 30.
        p.with_transform(Transform{1.0f / xf.scale, {-xf.offset.x / xf.scale, -xf.offset.y / xf.scale}}).mesh(std::move(out));
        m.clear();
    };
    for (const auto& gl : g.glyphs) {
        // A mesh carries one texture, so a change of page sends out what has been gathered so far.
        if (gl.page != m.texture) {
            flush();
            m.texture = gl.page;
        }
        const auto base = static_cast<std::uint32_t>(m.vertices.size());
        const Rect q{gl.quad.min + o, gl.quad.max + o};
        m.vertices.push_back({q.min, gl.uv.min, c});
        m.vertices.push_back({{q.max.x, q.min.y}, {gl.uv.max.x, gl.uv.min.y}, c});
        m.vertices.push_back({q.max, gl.uv.max, c});
        m.vertices.push_back({{q.min.x, q.max.y}, {gl.uv.min.x, gl.uv.max.y}, c});
        m.add_triangle(base, base + 1, base + 2);
        m.add_triangle(base, base + 2, base + 3);
    }
    flush();
}

}  // namespace gui
