// The grain and wood of skinned panels, computed from integer-hash value
// noise once per run and kept in the context's memory.
#include <cmath>
#include <thread>

#include "ui/kit/finish.hpp"

namespace skin {

namespace {

// Lattice columns are multiplied by MX and rows by MY before they are XORed, so that swapping
// column and row gives another hash. OCTAVE moves the seed on for each octave. The products are
// unsigned and wrap on overflow.
constexpr std::uint32_t MX = 0x165667B1u, MY = 0x27D4EB2Fu, OCTAVE = 0x85EBCA77u;

// Runs from 0 to 1 with no slope at either end, so neighbouring lattice cells join without a
// visible crease; 0.25 gives about 0.156.
inline float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// `a` and `b` are the corners of the first row, `c` and `d` those of the next; `tx` and `ty` are
// the fractions inside the cell.
inline float bilinear(float a, float b, float c, float d, float tx, float ty) {
    const float sx = smooth(tx), sy = smooth(ty);
    return (1.0f - sy) * (a + sx * (b - a)) + sy * (c + sx * (d - c));
}

inline std::int32_t wrap(std::int64_t i, std::int64_t p) {
    std::int64_t r = i % p;
    // The remainder takes the sign of `i`: with a period of 32, index -1 leaves -1 and becomes 31,
    // so the lattice continues evenly below zero.
    if (r < 0) r += p;
    return std::int32_t(r);
}

gui::TextureId cached(gui::Context& ctx, const char* name, int w, int h, std::vector<std::uint32_t> (*make)(int), int k) {
    const gui::Id key = gui::Id::root().with("ferrovox-tex").with(name);
    // The pixels are computed only while no id, or a zero one, is stored under the name. `k` is
    // not part of the key, so each size needs a name of its own, and `w` by `h` must be the size
    // that `make(k)` fills.
    if (const auto* have = ctx.find<gui::TextureId>(key); have && *have != 0) return *have;
    const gui::TextureId id = ctx.textures().set(name, w, h, make(k), true);
    ctx.data<gui::TextureId>(key) = id;
    return id;
}

}  // namespace

float hash(std::uint32_t h) {
    const std::uint32_t h1 = h ^ (h >> 13);
    const std::uint32_t h2 = h1 * 0x4BF19F61u;
    // Folds the two halves of the product into 16 bits, so the result lies in 0..1 with both ends
    // possible.
    return float((h2 & 0xFFFFu) ^ (h2 >> 16)) / 65535.0f;
}

float fbm(std::int32_t period, std::int32_t seed, float x, float y) {
    float sum = 0, total = 0, amp = 0.5f, freq = 1;
    std::uint32_t s = std::uint32_t(seed) * OCTAVE;
    for (int o = 0; o < 5; ++o) {
        // The lattice period doubles with the frequency, so every octave repeats after the same
        // `period` units of `x` and `y`: 32 gives 32, 64, 128, 256 and 512 cells.
        const std::int64_t p = std::int64_t(freq) * period;
        const float fx = freq * x, fy = freq * y;
        const float flx = std::floor(fx), fly = std::floor(fy);
        const std::int64_t xi = std::int64_t(flx), yi = std::int64_t(fly);
        const std::uint32_t x0 = std::uint32_t(wrap(xi, p)) * MX, x1 = std::uint32_t(wrap(xi + 1, p)) * MX;
        const std::uint32_t y0 = std::uint32_t(wrap(yi, p)) * MY, y1 = std::uint32_t(wrap(yi + 1, p)) * MY;
        const float n = bilinear(hash(x0 ^ s ^ y0), hash(x1 ^ s ^ y0), hash(x0 ^ s ^ y1), hash(x1 ^ s ^ y1), fx - flx, fy - fly);
        sum += amp * n;
        total += amp;
        amp *= 0.5f;
        freq *= 2.0f;
        s += OCTAVE;
    }
    // The five amplitudes add up to 0.96875; dividing by that sum brings the result back to 0..1.
    return sum / total;
}

std::vector<std::uint32_t> grain_pixels() {
    std::vector<std::uint32_t> px(256 * 256);
    // one lattice noise of cells `cw` columns wide and 1/`rows` rows high,
    // its indices taken modulo `m`
    auto lattice = [](int x, int y, float cw, float rows, int m, std::uint32_t salt) {
        // The modulo makes the grain tile. At 64 columns a cell, 256 columns cross 4 cells, and
        // index 4 modulo 4 is column 0 again. Downwards, 1.5 times 256 is 384, also a multiple of
        // 4. A new cell size needs a modulus that divides the cell count in the same way.
        const float lx = float(x) / cw, ly = rows * float(y);
        const float fx = std::floor(lx), fy = std::floor(ly);
        const int i = int(fx), j = int(fy);
        auto corner = [&](int a, int b) {
            return hash((std::uint32_t(a % m) * MX ^ salt) ^ (std::uint32_t(b % m) * MY));
        };
        return bilinear(corner(i, j), corner(i + 1, j), corner(i, j + 1), corner(i + 1, j + 1), lx - fx, ly - fy);
    };
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float n = hash((std::uint32_t(y) * MY) ^ (std::uint32_t(x) * MX) ^ 0xA9728941u);
            const float c = lattice(x, y, 64.0f, 1.5f, 4, 0x91C35F65u);
            const float f = lattice(x, y, 16.0f, 3.0f, 16, 0xB54A1E2Fu);
            // The weights hold the alpha to 0..24: up to 10 from the noise of the single texel and
            // up to 14 from the two lattices. The texels are white, so only their opacity varies.
            const int strength = std::min(255, int(10.0f * n + 14.0f * (0.7f * c + 0.3f * f)));
            px[std::size_t(y) * 256 + std::size_t(x)] = packed({255, 255, 255, std::uint8_t(strength)});
        }
    return px;
}

std::pair<const char*, int> wood_size(float e) {
    if (e <= 1.25f) return {"wood", 1};
    if (e <= 2.5f) return {"wood-2x", 2};
    return {"wood-4x", 4};
}

namespace {

// One five-octave noise of power-of-two lattice periods over a row of
// texels, octave by octave over arrays so the loops vectorise. Sampled the
// same way as `fbm` (same lattice corners, same float steps, same order of
// sums), so it gives the same values.
struct Columns {
    // per octave, per column: the two x lattice products and the smoothed fraction
    std::vector<std::uint32_t> c0[5], c1[5];
    std::vector<float> sx[5];
    // The column half of the noise does not depend on the row, so it is worked out once here and
    // then only read, by several threads at a time for the larger woods.
    Columns(std::int32_t period, const std::vector<float>& coords) {
        for (int o = 0; o < 5; ++o) {
            c0[o].resize(coords.size());
            c1[o].resize(coords.size());
            sx[o].resize(coords.size());
        }
        for (std::size_t x = 0; x < coords.size(); ++x) {
            float freq = 1;
            for (int o = 0; o < 5; ++o) {
                const std::int64_t p = std::int64_t(freq) * period;
                const float f = freq * coords[x];
                const float fl = std::floor(f);
                const std::int64_t i = std::int64_t(fl);
                c0[o][x] = std::uint32_t(wrap(i, p)) * MX;
                c1[o][x] = std::uint32_t(wrap(i + 1, p)) * MX;
                sx[o][x] = smooth(f - fl);
                freq *= 2.0f;
            }
        }
    }
};

// Must compute exactly what `hash` does, or the rows no longer match `fbm`.
inline float hash_inline(std::uint32_t h) {
    const std::uint32_t h1 = h ^ (h >> 13);
    const std::uint32_t h2 = h1 * 0x4BF19F61u;
    return float((h2 & 0xFFFFu) ^ (h2 >> 16)) / 65535.0f;
}

// The noise of row coordinate `coord` across all columns into `out`.
void noise_row(const Columns& cols, std::int32_t period, std::int32_t seed, float coord, float* out, std::size_t n) {
    float total = 0, amp = 0.5f, freq = 1;
    std::uint32_t s = std::uint32_t(seed) * OCTAVE;
    for (std::size_t x = 0; x < n; ++x) out[x] = 0;
    for (int o = 0; o < 5; ++o) {
        const std::int64_t p = std::int64_t(freq) * period;
        const float f = freq * coord;
        const float fl = std::floor(f);
        const std::int64_t i = std::int64_t(fl);
        // The octave's seed is XORed into the row product here instead of at each texel. The order
        // of XOR does not matter, so the hashes below get the same input as in `fbm`.
        const std::uint32_t y0 = std::uint32_t(wrap(i, p)) * MY ^ s, y1 = std::uint32_t(wrap(i + 1, p)) * MY ^ s;
        const float sy = smooth(f - fl);
        const std::uint32_t* c0 = cols.c0[o].data();
        const std::uint32_t* c1 = cols.c1[o].data();
        const float* sx = cols.sx[o].data();
        // `cols` must have been built with the same `period` and hold at least `n` columns.
        for (std::size_t x = 0; x < n; ++x) {
            const float A = hash_inline(c0[x] ^ y0), B = hash_inline(c1[x] ^ y0);
            const float C = hash_inline(c0[x] ^ y1), D = hash_inline(c1[x] ^ y1);
            const float v = (1.0f - sy) * (A + sx[x] * (B - A)) + sy * (C + sx[x] * (D - C));
            out[x] += amp * v;
        }
        total += amp;
        amp *= 0.5f;
        freq *= 2.0f;
        s += OCTAVE;
    }
    for (std::size_t x = 0; x < n; ++x) out[x] /= total;
}

}  // namespace

// Adds ring bands and fibres and subtracts scattered pores. Positions are divided by `k` first, so
// a larger factor gives the same wood in more texels, not more wood.
std::vector<std::uint32_t> wood_pixels(int k) {
    const int W = 96 * k, H = 768 * k;
    std::vector<std::uint32_t> px(std::size_t(W) * std::size_t(H));
    const float fk = float(k);
    // what depends on the column alone
    std::vector<float> us(static_cast<std::size_t>(W)), ring_u(us.size()), fibre_u(us.size());
    for (int x = 0; x < W; ++x) {
        const float u = (float(x) / fk) / 96.0f;
        us[std::size_t(x)] = u;
        ring_u[std::size_t(x)] = 3.0f * u;
        fibre_u[std::size_t(x)] = 40.0f * u;
    }
    // The periods 32 and 64 must be the ones passed to `noise_row` below, which wraps the rows
    // with them.
    const Columns rings_x(32, ring_u), fibres_x(64, fibre_u);
    // Each call has its own row buffers and writes only rows `from` up to but not including `to`,
    // so several threads can fill `px` without a lock.
    auto rows = [&](int from, int to) {
        std::vector<float> ring(static_cast<std::size_t>(W)), fibre(static_cast<std::size_t>(W));
        for (int y = from; y < to; ++y) {
            const float v = (float(y) / fk) / 768.0f;
            noise_row(rings_x, 32, 11, 6.0f * v, ring.data(), ring.size());
            noise_row(fibres_x, 64, 5, 2.0f * v, fibre.data(), fibre.size());
            // A pore cell is one unit wide and three units high, whatever `k` is.
            const float py = (float(y) / fk) / 3.0f;
            const int cy = int(std::floor(py));
            std::uint32_t* out = px.data() + std::size_t(y) * std::size_t(W);
            for (int x = 0; x < W; ++x) {
                const float u = us[std::size_t(x)];
                // Nine bands cross the width; the ring noise shifts their phase by up to 3.2
                // turns, which bends them.
                const float a = std::sin(6.2831855f * (3.2f * ring[std::size_t(x)] + 9.0f * u));
                const float b = fibre[std::size_t(x)];
                const int cx = int(std::floor(float(x) / fk));
                // The hash takes the cell and not the texel, so all texels of a cell agree on
                // whether it has a pore; about 7 in 100 cells do.
                const float r = hash((std::uint32_t(cx) * MX) ^ (std::uint32_t(cy) * MY) ^ 0xCCF9480Bu);
                float pore = 0;
                if (r > 0.93f) {
                    // At factor 1 a cell is one texel wide and `dx` would be -1, so the round
                    // falloff below would give 0 and no pore would show. The pore is therefore
                    // flat.
                    if (k == 1) {
                        pore = 0.35f;
                    } else {
                        const float dx = 2.0f * (float(x) / fk - float(cx) - 0.5f);
                        const float dy = 2.0f * (py - float(cy) - 0.5f);
                        const float q = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
                        pore = 0.35f * std::sqrt(q);
                    }
                }
                // The sine is moved to 0..1 before the power, which needs a base that is not
                // negative. The power pulls the middle tones down: 0.5 becomes about 0.33.
                const float t = std::clamp(0.55f * std::pow(0.5f * a + 0.5f, 1.6f) + 0.45f * b - pore, 0.0f, 1.0f);
                const auto g = std::uint32_t(std::min(255.0f, t * 255.0f));
                out[x] = g | g << 8 | g << 16 | 0xFF000000u;
            }
        }
    };
    // the larger woods are made by a few threads, rows split between them
    const int threads = k == 1 ? 1 : std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
    // `hardware_concurrency` may return 0; the clamp turns that into 1, and the work stays on the
    // calling thread.
    if (threads == 1) {
        rows(0, H);
    } else {
        std::vector<std::thread> pool;
        // The end of each band is computed like the start of the next, so no row is left out or
        // made twice.
        for (int i = 0; i < threads; ++i) pool.emplace_back(rows, H * i / threads, H * (i + 1) / threads);
        // The threads write through references to locals of this function, so all of them must be
        // done before it returns.
        for (auto& t : pool) t.join();
    }
    return px;
}

gui::TextureId grain(gui::Context& ctx) {
    return cached(ctx, "grain", 256, 256, [](int) { return grain_pixels(); }, 1);
}

gui::TextureId wood(gui::Context& ctx) {
    // The scale is read at each call, so a change of zoom or screen density picks another texture;
    // those already made stay under their own names.
    const auto [name, k] = wood_size(zoom::SCALE * ctx.input().pixels_per_point);
    return cached(ctx, name, 96 * k, 768 * k, wood_pixels, k);
}

}  // namespace skin
