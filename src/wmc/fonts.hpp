// The controller screens' fonts, drawn here: a 5x7 and a 3x5 pixel set of
// printable ASCII and Latin-1, and the ten faces the screens use built from
// them (scaled, emboldened, fixed or proportional spacing).
//
// Thread rule: constant tables, built once at first use; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace wmc::font {

// One glyph ready to draw: `rows` of pixel bits (bit 0 = leftmost column),
// `top` the first row's offset from the baseline (negative: above), `left`
// the first column's offset from the pen, `advance` the pen's step.
struct Glyph {
    std::vector<std::uint32_t> rows;
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t advance = 0;
};

// The glyph of a code point in a face (0 to 9; others as 2), or null when
// the face has none (the character draws nothing and adds no width).
const Glyph* glyph(std::uint32_t face, std::uint32_t code);

}  // namespace wmc::font
