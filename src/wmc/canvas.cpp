/*
 * Draws pixels, lines, shapes and text into a one-bit page buffer, and pairs such a buffer with
 * its display in a movable owner. Shapes and glyphs all end in `put`, which clips to the screen
 * and applies the draw colour; the calls above it cut coordinates to 16 bits and shorten their
 * loops. Colour and font are state kept in the display between calls, so the font has to be chosen
 * before text is measured, fitted or drawn. The helpers in `wmc` convert text with `latin1` first
 * and then build on `wmc_width` and `wmc_text`.
 */
#include "wmc/canvas.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>
#include <utility>

#include "wmc/fonts.hpp"

// Holds a borrowed pointer: the buffer must outlive the display. Colours other than 0 and 2 all
// set pixels.
struct WmcDisplay {
    std::uint8_t* buffer = nullptr;
    std::int32_t height = 32;
    std::uint32_t color = 1;
    std::uint32_t font = 2;
};

namespace {

// Coordinates pass through 16 bits as the display's own would.
std::int32_t cut(std::int32_t v) { return std::int32_t(std::int16_t(std::uint16_t(std::uint32_t(v) & 0xFFFF))); }

// Pixel (5, 10) is bit 2 of byte 1 * 128 + 5 = 133. The bounds test has to come first, since a
// negative coordinate would become a huge index in the cast.
void put(WmcDisplay* d, std::int32_t x, std::int32_t y) {
    if (x < 0 || x >= 128 || y < 0 || y >= d->height) return;
    std::uint8_t& b = d->buffer[std::size_t(y / 8) * 128 + std::size_t(x)];
    const std::uint8_t bit = std::uint8_t(1u << (y % 8));
    if (d->color == 0) b = std::uint8_t(b & ~bit);
    else if (d->color == 2) b = std::uint8_t(b ^ bit);
    else b = std::uint8_t(b | bit);
}

void span(WmcDisplay* d, std::int32_t x0, std::int32_t x1, std::int32_t y) {
    if (y < 0 || y >= d->height) return;
    // Clipping the ends before the loop bounds it to 128 steps, however long the line is; ends
    // that no longer meet draw nothing.
    x0 = std::max(x0, 0);
    x1 = std::min(x1, 127);
    for (std::int32_t x = x0; x <= x1; ++x) put(d, x, y);
}

// Decodes one UTF-8 character at `i`; a broken sequence gives "?" and moves on one byte.
std::uint32_t next_char(std::string_view s, std::size_t& i) {
    const auto c0 = static_cast<unsigned char>(s[i]);
    if (c0 < 0x80) {
        ++i;
        return c0;
    }
    std::size_t len = c0 >= 0xF0 && c0 < 0xF8 ? 4 : c0 >= 0xE0 ? 3 : c0 >= 0xC0 ? 2 : 0;
    // A stray continuation byte has length 0, and a character cut off by the end of the text is
    // not read past it.
    if (len == 0 || i + len > s.size()) {
        ++i;
        return '?';
    }
    // For 0xC3 0xA9 the mask is 0x1F and leaves 3; the loop then makes (3 << 6) | 0x29 = 0xE9.
    std::uint32_t cp = c0 & (0x3Fu >> (len - 1));
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            // Only the lead byte is given up, so the byte that broke the sequence is read again on
            // its own: 0xC3 followed by "A" gives "?A".
            ++i;
            return '?';
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += len;
    return cp;
}

}  // namespace

WmcDisplay* wmc_new(std::int32_t height, std::uint8_t* buffer) {
    auto* d = new (std::nothrow) WmcDisplay{};
    if (!d) return nullptr;
    d->buffer = buffer;
    // Any height but 64 becomes 32, and that height decides how much of the buffer is written: 512
    // bytes, or 1024 at 64.
    d->height = height == 64 ? 64 : 32;
    d->color = 1;
    d->font = 2;
    return d;
}

void wmc_free(WmcDisplay* d) { delete d; }

// Only the low byte counts, so 256 acts as 0 and clears.
void wmc_color(WmcDisplay* d, std::uint32_t color) { d->color = color & 0xFF; }

void wmc_font(WmcDisplay* d, std::uint32_t index) { d->font = index > 9 ? 2 : index; }

namespace {

// How far right of the pen a glyph's ink reaches (0 for a blank glyph).
std::int32_t ink_end(const wmc::font::Glyph& g) {
    // The rows OR-ed together show which columns have ink, and the bit width is one past the last
    // of them: rows 00101 and 01000 give 01101, width 4, so with `left` 1 the ink ends at 5.
    std::uint32_t all = 0;
    for (std::uint32_t r : g.rows) all |= r;
    return all ? g.left + std::int32_t(std::bit_width(all)) : 0;
}

}  // namespace

// The width the display kit measures: every glyph's advance but the last
// glyph's, which counts only to the right edge of its ink (a blank last
// glyph with its advance), so that text placed at 128 minus its width ends
// on the screen's last column.
std::int32_t wmc_width(WmcDisplay* d, const char* text) {
    const std::string_view s(text);
    std::int32_t w = 0;
    const wmc::font::Glyph* last = nullptr;
    for (std::size_t i = 0; i < s.size();)
        if (const auto* g = wmc::font::glyph(d->font, next_char(s, i))) {
            w += g->advance;
            last = g;
        }
    // Two glyphs of advance 6, the last with ink up to 5, measure 12 + 5 - 6 = 11. Characters
    // without a glyph never become `last`.
    if (last)
        if (const std::int32_t ink = ink_end(*last)) w += ink - last->advance;
    return w;
}

// Returns the pen's travel with the last glyph's full advance, so it can differ from what
// `wmc_width` gives for the same text.
std::int32_t wmc_text(WmcDisplay* d, std::int32_t x, std::int32_t y, const char* text) {
    x = cut(x);
    y = cut(y);
    const std::string_view s(text);
    std::int32_t pen = x;
    for (std::size_t i = 0; i < s.size();) {
        const auto* g = wmc::font::glyph(d->font, next_char(s, i));
        // `next_char` has already moved the index, so skipping a character here cannot stall the
        // loop.
        if (!g) continue;
        for (std::size_t r = 0; r < g->rows.size(); ++r) {
            const std::uint32_t bits = g->rows[r];
            for (std::int32_t c = 0; bits >> c; ++c)
                if (bits & (1u << c)) put(d, pen + g->left + c, y + g->top + std::int32_t(r));
        }
        pen += g->advance;
    }
    return pen - x;
}

void wmc_pixel(WmcDisplay* d, std::int32_t x, std::int32_t y) { put(d, cut(x), cut(y)); }

void wmc_hline(WmcDisplay* d, std::int32_t x, std::int32_t y, std::int32_t w) {
    if (w < 1) return;
    x = cut(x);
    // The width is cut to 16 bits as well: 65535 becomes -1, the right end falls left of x and
    // nothing is drawn.
    span(d, x, x + cut(w) - 1, cut(y));
}

void wmc_vline(WmcDisplay* d, std::int32_t x, std::int32_t y, std::int32_t h) {
    if (h < 1) return;
    x = cut(x);
    y = cut(y);
    // The end is exclusive: y = 30 with h = 5 on a display 32 high stops at 32 and draws rows 30
    // and 31.
    const std::int32_t end = std::min(y + cut(h), d->height);
    for (std::int32_t k = std::max(y, 0); k < end; ++k) put(d, x, k);
}

void wmc_box(WmcDisplay* d, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    if (w < 1 || h < 1) return;
    x = cut(x);
    y = cut(y);
    const std::int32_t end = std::min(y + cut(h), d->height);
    for (std::int32_t k = std::max(y, 0); k < end; ++k) span(d, x, x + cut(w) - 1, k);
}

void wmc_frame(WmcDisplay* d, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    if (w < 1 || h < 1) return;
    // The sides leave out the corner rows, and a frame one pixel high or wide gets a single line,
    // so no pixel is drawn twice. With the inverting colour a second pass would undo the first.
    wmc_hline(d, x, y, w);
    if (h > 1) wmc_hline(d, x, y + h - 1, w);
    if (h > 2) {
        wmc_vline(d, x, y + 1, h - 2);
        if (w > 1) wmc_vline(d, x + w - 1, y + 1, h - 2);
    }
}

void wmc_disc(WmcDisplay* d, std::int32_t x, std::int32_t y, std::int32_t r) {
    x = cut(x);
    y = cut(y);
    r = cut(r);
    if (r < 0) return;
    // The filled midpoint circle: each row spans the points within r + 1/2.
    for (std::int32_t dy = -r; dy <= r; ++dy) {
        // For r = 2 the bound is 6: the middle row reaches dx = 2 (4 fits, 9 does not), the top
        // row dx = 1 (1 + 4 fits, 4 + 4 does not). Radius 0 gives a single pixel.
        std::int32_t dx = 0;
        while ((dx + 1) * (dx + 1) + dy * dy <= r * r + r) ++dx;
        span(d, x - dx, x + dx, y + dy);
    }
}

void wmc_triangle(WmcDisplay* d, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                  std::int32_t y2) {
    std::int32_t xs[3] = {cut(x0), cut(x1), cut(x2)}, ys[3] = {cut(y0), cut(y1), cut(y2)};
    // Only rows on the screen are walked, however far away the corners lie.
    const std::int32_t top = std::max(std::min({ys[0], ys[1], ys[2]}), 0);
    const std::int32_t bottom = std::min(std::max({ys[0], ys[1], ys[2]}), d->height - 1);
    for (std::int32_t y = top; y <= bottom; ++y) {
        // The span of the edges at this row (pixel centres on the row line).
        double lo = 1e9, hi = -1e9;
        // Collects the leftmost and rightmost crossing of this row over the three edges. The order
        // of the corners does not matter.
        for (int e = 0; e < 3; ++e) {
            const int a = e, b = (e + 1) % 3;
            const std::int32_t ya = ys[a], yb = ys[b];
            if ((y < std::min(ya, yb)) || (y > std::max(ya, yb))) continue;
            if (ya == yb) {
                lo = std::min({lo, double(xs[a]), double(xs[b])});
                hi = std::max({hi, double(xs[a]), double(xs[b])});
                continue;
            }
            // On the edge from (0, 0) to (10, 4), row 1 crosses at 2.5. Level edges were handled
            // above, so the divisor is not zero.
            const double x = xs[a] + double(y - ya) * (xs[b] - xs[a]) / double(yb - ya);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        if (lo > hi) continue;
        span(d, std::int32_t(lo + 0.5), std::int32_t(hi + 0.5), y);
    }
}

namespace wmc {

// The result is UTF-8 again, because `wmc_text` decodes it. A NUL has to be replaced, since
// callers pass the result on through `c_str()` and the text would end there.
std::string latin1(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::uint32_t c = next_char(text, i);
        if (c == 0x2013 || c == 0x2014) out += '-';
        else if (c == 0x2018 || c == 0x2019) out += '\'';
        else if (c == 0x201C || c == 0x201D) out += '"';
        else if (c == 0x2026) out += '.';
        else if (c >= 1 && c < 0x80) out += char(c);
        else if (c >= 0x80 && c <= 0xFF) {
            // 0xE9 is written as 0xC3 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else out += '?';
    }
    return out;
}

// The display keeps a raw pointer into `buffer`, so the vector must not be resized or replaced on
// its own after this.
Canvas::Canvas(std::uint32_t h) : buffer(h == 64 ? 1024 : 512, 0), height(h == 64 ? 64 : 32) {
    display = wmc_new(std::int32_t(height), buffer.data());
    if (!display) throw std::bad_alloc();
}

Canvas::~Canvas() {
    if (display) wmc_free(display);
}

// The source is left with a null display: its destructor frees nothing, but it can't draw until it
// is assigned a new canvas.
Canvas::Canvas(Canvas&& o) noexcept
    : buffer(std::move(o.buffer)), display(std::exchange(o.display, nullptr)), height(o.height) {
    // A moved vector keeps its storage, so the display still draws into it.
}

Canvas& Canvas::operator=(Canvas&& o) noexcept {
    if (this != &o) {
        // The old display has to go first, because the exchange below overwrites the only pointer
        // to it.
        if (display) wmc_free(display);
        buffer = std::move(o.buffer);
        display = std::exchange(o.display, nullptr);
        height = o.height;
    }
    return *this;
}

void Canvas::clear() {
    std::fill(buffer.begin(), buffer.end(), std::uint8_t(0));
    // The font stays as it was last set.
    wmc_color(display, 1);
}

std::int32_t text_width(WmcDisplay* d, std::string_view text) { return wmc_width(d, latin1(text).c_str()); }

void text_at(WmcDisplay* d, std::int32_t x, std::int32_t y, std::string_view text) {
    const std::string t = latin1(text);
    if (!t.empty()) wmc_text(d, x, y, t.c_str());
}

void text_right(WmcDisplay* d, std::int32_t y, std::string_view text) {
    const std::string t = latin1(text);
    if (t.empty()) return;
    // Text 11 wide starts at 117, so its ink ends in column 127.
    wmc_text(d, 128 - wmc_width(d, t.c_str()), y, t.c_str());
}

void text_centred(WmcDisplay* d, std::int32_t y, std::string_view text) {
    const std::string t = latin1(text);
    if (t.empty()) return;
    const std::int32_t w = wmc_width(d, t.c_str());
    wmc_text(d, 64 - w / 2, y, t.c_str());
}

namespace {
// Unicode's White_Space characters.
bool white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}
}  // namespace

// Tries ever shorter beginnings of the text until one fits together with its dots. The result is
// cut from the original text, not its `latin1` form, and is empty if even ".." is too wide.
std::string fit(WmcDisplay* d, std::string_view text, std::int32_t max_width) {
    if (text_width(d, text) <= max_width) return std::string(text);
    std::string work(text);
    while (!work.empty()) {
        // Drop the last whole UTF-8 character.
        std::size_t cut_at = work.size() - 1;
        while (cut_at > 0 && (static_cast<unsigned char>(work[cut_at]) & 0xC0) == 0x80) --cut_at;
        work.erase(cut_at);
        std::string cand = work;
        while (!cand.empty()) {
            // Unicode white space at the end goes, whole characters at a time.
            std::size_t last = cand.size() - 1;
            while (last > 0 && (static_cast<unsigned char>(cand[last]) & 0xC0) == 0x80) --last;
            // `next_char` moves the index it is given, so it gets a copy and `last` stays at the
            // start of the character to erase.
            std::size_t at = last;
            if (!white_space(next_char(cand, at))) break;
            cand.erase(last);
        }
        cand += "..";
        if (text_width(d, cand) <= max_width) return cand;
    }
    return {};
}

// With text 11 wide and `right` 128 the label is 15 wide and covers columns 113 to 127. It returns
// 111, which leaves two blank columns before the next badge.
std::int32_t badge(WmcDisplay* d, std::int32_t right, std::int32_t y, std::string_view text, bool inverted) {
    const std::string t = latin1(text);
    const std::int32_t w = wmc_width(d, t.c_str()) + 4;
    const std::int32_t left = right - w;
    if (inverted) {
        wmc_box(d, left, y, w, 7);
        // The text is cut out of the filled box, which is drawn in the current colour. Afterwards
        // the colour is 1, whatever it was before.
        wmc_color(d, 0);
        wmc_text(d, left + 2, y + 6, t.c_str());
        wmc_color(d, 1);
    } else {
        wmc_frame(d, left, y, w, 7);
        wmc_text(d, left + 2, y + 6, t.c_str());
    }
    return left - 2;
}

std::int32_t Canvas::width(std::string_view text) { return text_width(display, text); }
void Canvas::text_right(std::int32_t y, std::string_view text) { wmc::text_right(display, y, text); }
void Canvas::text_centred(std::int32_t y, std::string_view text) { wmc::text_centred(display, y, text); }
std::string Canvas::fit(std::string_view text, std::int32_t max_width) { return wmc::fit(display, text, max_width); }
std::int32_t Canvas::badge(std::int32_t right, std::int32_t y, std::string_view text, bool inverted) {
    return wmc::badge(display, right, y, text, inverted);
}

// The reading counterpart of `put`; points off the screen read as unlit.
bool Canvas::pixel(std::int32_t x, std::int32_t y) const {
    if (x < 0 || x >= 128 || y < 0 || y >= std::int32_t(height)) return false;
    return (buffer[std::size_t(y / 8) * 128 + std::size_t(x)] >> (y % 8)) & 1;
}

std::vector<Canvas> new_canvases(std::size_t first, std::size_t end) {
    std::vector<Canvas> out;
    // An end before the start would wrap round in the unsigned subtraction, so it reserves
    // nothing. The range is half-open: 15 to 16 gives just the tall screen.
    out.reserve(end > first ? end - first : 0);
    for (std::size_t s = first; s < end; ++s) out.emplace_back(s == 15 ? 64u : 32u);
    return out;
}

}  // namespace wmc
