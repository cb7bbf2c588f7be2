// The controller screens' drawing layer: a flat set of `wmc_` drawing calls
// over a monochrome frame buffer (128 pixels wide, 32 or 64 high, in the
// SSD1306 page layout: pixel (x, y) is bit y % 8 of byte (y / 8) * 128 + x),
// the ten fonts drawn for it, and the canvas that owns one screen's buffer
// with the text helpers the screens use (right-aligned, centred, fitted
// text and framed badges).
//
// Thread rule: a display and its canvas belong to one thread (the GUI
// thread); nothing here is shared, and each display draws only into the
// buffer it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One display's drawing state: its buffer, height, draw colour and font.
struct WmcDisplay;

// A display drawing into `buffer` (128 * height / 8 bytes, owned by the
// caller); colour 1, font 2 (6x10), transparent text. Null when memory runs out.
WmcDisplay* wmc_new(std::int32_t height, std::uint8_t* buffer);
void wmc_free(WmcDisplay* d);
// 0 clears, 1 sets, 2 inverts the pixels drawn.
void wmc_color(WmcDisplay* d, std::uint32_t color);
// The font by index: 0 4x6, 1 5x7, 2 6x10, 3 6x12, 4 small bold, 5 7x14 bold,
// 6 bold 12, 7 bold 14, 8 tall 16, 9 tall 20; above 9 the 6x10 font.
void wmc_font(WmcDisplay* d, std::uint32_t index);
// Draws NUL-terminated UTF-8 text with its baseline at y; the width drawn.
std::int32_t wmc_text(WmcDisplay* d, std::int32_t x, std::int32_t y, const char* text);
std::int32_t wmc_width(WmcDisplay* d, const char* text);
void wmc_pixel(WmcDisplay* d, std::int32_t x, std::int32_t y);
void wmc_hline(WmcDisplay* d, std::int32_t x, std::int32_t y, std::int32_t w);
void wmc_vline(WmcDisplay* d, std::int32_t x, std::int32_t y, std::int32_t h);
void wmc_box(WmcDisplay* d, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
void wmc_frame(WmcDisplay* d, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
void wmc_disc(WmcDisplay* d, std::int32_t x, std::int32_t y, std::int32_t r);
void wmc_triangle(WmcDisplay* d, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                  std::int32_t y2);

namespace wmc {

// Text the fonts can draw: dashes, quotes and the ellipsis as ASCII, Latin-1
// kept, everything else (and NUL) as "?".
std::string latin1(std::string_view text);

// The text helpers on any display, in its current font and colour; text
// goes through `latin1` first.
std::int32_t text_width(WmcDisplay* d, std::string_view text);
void text_at(WmcDisplay* d, std::int32_t x, std::int32_t y, std::string_view text);
void text_right(WmcDisplay* d, std::int32_t y, std::string_view text);
void text_centred(WmcDisplay* d, std::int32_t y, std::string_view text);
std::string fit(WmcDisplay* d, std::string_view text, std::int32_t max_width);
std::int32_t badge(WmcDisplay* d, std::int32_t right, std::int32_t y, std::string_view text, bool inverted);

// One screen's frame buffer with its display.
class Canvas {
public:
    explicit Canvas(std::uint32_t height);
    ~Canvas();
    Canvas(Canvas&& o) noexcept;
    Canvas& operator=(Canvas&& o) noexcept;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    std::vector<std::uint8_t> buffer;  // 512 or 1024 bytes
    WmcDisplay* display = nullptr;
    std::uint32_t height = 32;

    // Zero-fills the buffer and sets colour 1.
    void clear();
    void text_right(std::int32_t y, std::string_view text);
    void text_centred(std::int32_t y, std::string_view text);
    // The text, shortened with ".." when wider than `max_width` in the current font.
    std::string fit(std::string_view text, std::int32_t max_width);
    // A framed (or filled, `inverted`) label 7 high whose right edge lies
    // left of `right`, top at y; the right edge for the next badge.
    std::int32_t badge(std::int32_t right, std::int32_t y, std::string_view text, bool inverted);
    std::int32_t width(std::string_view text);
    bool pixel(std::int32_t x, std::int32_t y) const;
};

// Sixteen screens: 0 to 14 of 128x32, 15 of 128x64.
std::vector<Canvas> new_canvases(std::size_t first = 0, std::size_t end = 16);

}  // namespace wmc
