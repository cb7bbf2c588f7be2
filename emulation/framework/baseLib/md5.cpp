/*
 * Computes an MD5 digest in one go: the constructor pads a copy of the input to whole 64-byte
 * blocks, runs 64 mixing steps over each and keeps the result in four 32-bit words. The text form
 * and the comparisons work on those words alone.
 */
#include "baseLib/md5.hpp"

#include <cstring>

namespace baseLib {

namespace {

constexpr uint32_t S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                            14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// c must lie between 1 and 31, since a shift by 32 is undefined; the values in S run from 4 to 23.
uint32_t rotl(uint32_t x, uint32_t c) { return (x << c) | (x >> (32 - c)); }

}  // namespace

MD5::MD5(const std::vector<uint8_t>& data) : MD5(data.data(), static_cast<uint32_t>(data.size())) {}

MD5::MD5(const uint8_t* data, uint32_t size) {
    uint32_t h0 = 0x67452301, h1 = 0xefcdab89, h2 = 0x98badcfe, h3 = 0x10325476;
    // Room for the input, one marker byte and eight length bytes, rounded up to whole blocks: 55
    // bytes still fit in 64, 56 need 128.
    const size_t padded = ((static_cast<size_t>(size) + 8) / 64) * 64 + 64;
    std::vector<uint8_t> msg(padded, 0);
    // With size 0 data may be null, which memcpy must not be given.
    if (size) std::memcpy(msg.data(), data, size);
    msg[size] = 0x80;
    const uint32_t bits = size * 8u;
    const size_t lenAt = ((static_cast<size_t>(size) + 8) / 64) * 64 + 56;
    for (int i = 0; i < 4; ++i) msg[lenAt + i] = static_cast<uint8_t>(bits >> (8 * i));

    for (size_t off = 0; off < padded; off += 64) {
        uint32_t w[16];
        // Built byte by byte, lowest first, so the digest does not depend on the host's byte
        // order.
        for (int i = 0; i < 16; ++i)
            w[i] = static_cast<uint32_t>(msg[off + i * 4]) | static_cast<uint32_t>(msg[off + i * 4 + 1]) << 8 |
                   static_cast<uint32_t>(msg[off + i * 4 + 2]) << 16 | static_cast<uint32_t>(msg[off + i * 4 + 3]) << 24;
        uint32_t a = h0, b = h1, c = h2, d = h3;
        // Each group of 16 steps reads all 16 words once, in its own order: steps 16, 17 and 18
        // take words 1, 6 and 11.
        for (uint32_t i = 0; i < 64; ++i) {
            uint32_t f, g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            // The old a goes into the new b before t overwrites it, so the order of these lines
            // matters.
            const uint32_t t = d;
            d = c;
            c = b;
            b = b + rotl(a + f + K[i] + w[g], S[i]);
            a = t;
        }
        h0 += a;
        h1 += b;
        h2 += c;
        h3 += d;
    }
    a_ = h0;
    b_ = h1;
    c_ = h2;
    d_ = h3;
}

std::string MD5::toString() const {
    static const char* hex = "0123456789abcdef";
    std::string s;
    s.reserve(32);
    // Lowest byte first: a word 0x67452301 is written as 01234567.
    for (uint32_t w : {a_, b_, c_, d_})
        for (int i = 0; i < 4; ++i) {
            const uint8_t byte = static_cast<uint8_t>(w >> (8 * i));
            s.push_back(hex[byte >> 4]);
            s.push_back(hex[byte & 15]);
        }
    return s;
}

// Orders by the words as numbers, which is not how the hex text would sort, but is enough for an
// ordered container.
bool MD5::operator<(const MD5& o) const {
    if (a_ != o.a_) return a_ < o.a_;
    if (b_ != o.b_) return b_ < o.b_;
    if (c_ != o.c_) return c_ < o.c_;
    return d_ < o.d_;
}

}  // namespace baseLib
