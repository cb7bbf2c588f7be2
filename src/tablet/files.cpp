/*
 * Supplies the web app's manifest and its icon from memory, the icon being drawn pixel by pixel
 * and packed as a PNG on first request.
 */
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tablet/server.hpp"

namespace remote {

namespace {

constexpr char MANIFEST[] =
    R"({"name":"Tundrel Studio Remote","short_name":"Studio Remote","start_url":"/","display":"fullscreen",)"
    R"("orientation":"landscape","background_color":"#121116","theme_color":"#121116",)"
    R"("icons":[{"src":"/icon.png","sizes":"512x512","type":"image/png","purpose":"any maskable"}]})";

// PNG stores its numbers with the high byte first.
void put32(std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(char((v >> (i * 8)) & 0xFF));
}

void chunk(std::string& png, const char* type, const std::string& data) {
    put32(png, std::uint32_t(data.size()));
    std::string body(type, 4);
    body += data;
    png += body;
    // The checksum covers the type and the data but not the length before them.
    put32(png, std::uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// A rounded dark tile with three keys of the studio's accent colour.
std::string make_icon() {
    constexpr int N = 512;
    std::string raw;
    raw.reserve(std::size_t(N) * (N * 4 + 1));
    for (int y = 0; y < N; ++y) {
        // Every PNG row starts with a filter byte, here 0 for unfiltered, hence the extra byte per
        // row in the reserve.
        raw.push_back('\0');
        for (int x = 0; x < N; ++x) {
            const double cx = std::max(std::abs(x + 0.5 - N / 2.0) - (N / 2.0 - 96), 0.0);
            const double cy = std::max(std::abs(y + 0.5 - N / 2.0) - (N / 2.0 - 96), 0.0);
            // At x = 0, y = 256 the edge is 0.5, so alpha is 255; at the corner it is about -39,
            // so alpha is 0.
            const double edge = 96 - std::sqrt(cx * cx + cy * cy);
            const auto a = std::uint8_t(std::clamp(edge + 0.5, 0.0, 1.0) * 255);
            std::uint8_t r = 0x12, g = 0x11, b = 0x16;
            const bool key = y > 150 && y < 380 && ((x > 130 && x < 200) || (x > 221 && x < 291) || (x > 312 && x < 382));
            if (key) r = 0xE6, g = 0xBE, b = 0x78;
            raw.push_back(char(r));
            raw.push_back(char(g));
            raw.push_back(char(b));
            raw.push_back(char(a));
        }
    }
    uLongf n = ::compressBound(uLong(raw.size()));
    std::string z(n, '\0');
    ::compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 6);
    // compress2 has replaced the capacity in n with the length it wrote.
    z.resize(n);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put32(ihdr, N);
    put32(ihdr, N);
    // The length is explicit because the literal holds zero bytes, where a plain conversion would
    // stop.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

}  // namespace

std::string_view manifest() { return {MANIFEST, sizeof MANIFEST - 1}; }
std::string_view icon() {
    static const std::string png = make_icon();
    return png;
}

}  // namespace remote
