// Not under the sanitizers: bit comparisons of in-memory kernels only.
// The steady EQ's cascade in its two forms: the wide one, which staggers the
// sections two to a register, gives the plain loop's bits for every count of
// sections (odd and even, past one group of eight) and every span length,
// and leaves the same memory in every band.
#include "fx/eq/cascade.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Bands cycling through every kind, slopes 1 to 4 for the pass kinds, each
// with some memory already in it.
std::vector<eq::BandState> bands(std::size_t count, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-0.3, 0.3);
    std::vector<eq::BandState> v(count);
    for (std::size_t i = 0; i < count; ++i) {
        eq::BandState& b = v[i];
        const auto kind = static_cast<eq::Kind>(i % 5);
        b.slope = static_cast<std::uint8_t>(1 + i % 4);
        b.f2 = u(rng) * 10.0;  // octaves from 1 kHz
        b.g2 = u(rng) * 40.0;
        b.q2 = 0.5 + u(rng);
        eq::EqState::recompute(b, kind, 96000.0);
        for (auto& ch : b.mem)
            for (double& m : ch) m = u(rng) * 0.01;
    }
    return v;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

}  // namespace

TEST(EqCascade, WideFormGivesThePlainBits) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (std::size_t count : {1u, 2u, 3u, 5u, 8u}) {
        for (std::size_t n : {1u, 2u, 3u, 6u, 7u, 100u, 1024u}) {
            SCOPED_TRACE(testing::Message() << count << " bands, span " << n);
            auto plain = bands(count, rng);
            auto wide = plain;
            std::size_t sections = 0;
            for (const auto& b : plain) sections += b.count;
            std::vector<double> l(n), r(n);
            for (std::size_t i = 0; i < n; ++i) {
                l[i] = u(rng);
                r[i] = i % 5 == 0 ? -0.0 : u(rng);
            }
            auto wl = l, wr = r;
            std::vector<eq::BandState*> pp, pw;
            for (std::size_t i = 0; i < count; ++i) {
                pp.push_back(&plain[i]);
                pw.push_back(&wide[i]);
            }
            // Two spans one after the other: the memory carries over.
            for (int pass = 0; pass < 2; ++pass) {
                eq::run_cascade(pp.data(), count, l.data(), r.data(), n, false);
                eq::run_cascade(pw.data(), count, wl.data(), wr.data(), n, true);
            }
            EXPECT_TRUE(same_bits(l, wl)) << sections << " sections";
            EXPECT_TRUE(same_bits(r, wr)) << sections << " sections";
            for (std::size_t i = 0; i < count; ++i)
                for (std::size_t c = 0; c < 2; ++c) {
                    const std::vector<double> a(plain[i].mem[c].begin(), plain[i].mem[c].end());
                    const std::vector<double> b(wide[i].mem[c].begin(), wide[i].mem[c].end());
                    EXPECT_TRUE(same_bits(a, b)) << "band " << i << " channel " << c;
                }
        }
    }
}
