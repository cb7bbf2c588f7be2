/*
 * Paints the window icon in code and converts the window's place to and from text. app_icon takes
 * 16 sample points in each pixel, asks inside_square whether a point counts and scene for its
 * colour, and averages them, which smooths the edges. place_text and read_place are a pair:
 * read_place accepts what place_text wrote as long as width and height lie between 200 and 32768.
 */
#include "ui/icon.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

namespace {

struct Rgb {
    float r, g, b;
};

Rgb lerp(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// The picture at a point of the 256-point square; alpha 0 outside the
// rounded square.
bool inside_square(float x, float y) {
    // The distance is taken to the nearest point of a square set in by R, so the limit is a
    // straight edge along the sides and a quarter circle at the corners. (10, 10) is measured from
    // (52, 52): 42² + 42² = 3528 exceeds 2704, so it is outside.
    constexpr float R = 52, N = 256;
    const float cx = std::clamp(x, R, N - R), cy = std::clamp(y, R, N - R);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= R * R && x >= 0 && y >= 0 && x < N && y < N;
}

Rgb scene(float x, float y) {
    const Rgb sky_top{0.05f, 0.08f, 0.20f}, sky_low{0.13f, 0.20f, 0.42f};
    // Each later shape overwrites c, so the order of the tests is the depth order, sky first.
    Rgb c = lerp(sky_top, sky_low, std::clamp(y / 170.0f, 0.0f, 1.0f));
    // a few stars
    const float stars[][2] = {{40, 46}, {88, 30}, {122, 70}, {62, 96}, {210, 118}, {150, 36}};
    for (const auto& s : stars)
        if ((x - s[0]) * (x - s[0]) + (y - s[1]) * (y - s[1]) < 3.2f) c = {0.85f, 0.88f, 0.95f};
    // the moon
    if ((x - 186) * (x - 186) + (y - 68) * (y - 68) < 26 * 26) c = {0.95f, 0.94f, 0.82f};
    // the hills
    const float hill = 150 + 14 * std::sin(x * 0.035f) + 8 * std::sin(x * 0.09f + 1.3f);
    if (y > hill) c = {0.06f, 0.10f, 0.12f};
    // the water, striped
    if (y > 182) c = (static_cast<int>((y - 182) / 7) % 2) ? Rgb{0.10f, 0.22f, 0.40f} : Rgb{0.16f, 0.34f, 0.56f};
    // the boathouse on its stilts: walls, roof, posts
    const Rgb cyan{0.25f, 0.85f, 0.90f};
    if (x > 96 && x < 160 && y > 142 && y < 176) c = cyan;
    // The roof widens with y: at y = 126 it reaches 10 * 1.45 = 14.5 to each side of x = 128.
    if (y > 116 && y <= 142 && std::abs(x - 128) < (y - 116) * 1.45f) c = cyan;
    if (x > 118 && x < 138 && y > 154 && y < 176) c = {0.05f, 0.25f, 0.30f};  // its door
    for (float post : {100.0f, 126.0f, 152.0f})
        if (x > post && x < post + 5 && y >= 176 && y < 204) c = cyan;
    return c;
}

}  // namespace

platform::window::Image app_icon() {
    constexpr int N = 256, S = 4;  // four by four samples a pixel
    platform::window::Image img;
    img.width = img.height = N;
    img.rgba.resize(std::size_t(N) * N * 4);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < S; ++sy)
                for (int sx = 0; sx < S; ++sx) {
                    const float px = x + (sx + 0.5f) / S, py = y + (sy + 0.5f) / S;
                    if (!inside_square(px, py)) continue;
                    const Rgb c = scene(px, py);
                    r += c.r, g += c.g, b += c.b, a += 1;
                }
            std::uint8_t* o = &img.rgba[(std::size_t(y) * N + x) * 4];
            // straight alpha: the colour of the covered samples
            const float k = a > 0 ? 255.0f / a : 0.0f;
            // Colour is divided by the covered samples alone, alpha by all 16: a pixel with 8
            // covered samples keeps its full colour at alpha 128.
            o[0] = static_cast<std::uint8_t>(std::lround(r * k));
            o[1] = static_cast<std::uint8_t>(std::lround(g * k));
            o[2] = static_cast<std::uint8_t>(std::lround(b * k));
            o[3] = static_cast<std::uint8_t>(std::lround(a * 255.0f / (S * S)));
        }
    return img;
}

std::string place_text(const std::array<int, 4>& p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

std::optional<std::array<int, 4>> read_place(const std::string& text) {
    std::array<int, 4> p{};
    int used = 0;
    // %n gives the number of characters read; comparing it with the length rejects trailing text,
    // as in "1,2,300,400x".
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%n", &p[0], &p[1], &p[2], &p[3], &used) != 4 ||
        used != static_cast<int>(text.size()))
        return std::nullopt;
    if (p[2] < 200 || p[3] < 200 || p[2] > 32768 || p[3] > 32768) return std::nullopt;
    return p;
}

}  // namespace ui
