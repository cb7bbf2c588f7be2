// The limiter insert runs from its typed record, and a record without its
// required members is no limiter's settings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fx/dynamics/insert.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "json/codec.hpp"
#include "json/value.hpp"

namespace {

// A parse error is recorded as a failure but does not stop the test, so the value is returned in
// either case.
json::Value kept_text(const std::string& text) {
    json::Value v;
    EXPECT_EQ(json::read_document(text, v), "");
    return v;
}

}  // namespace

TEST(DynInsert, LimiterReadsItsRecordAndRunsAsAnInsert) {
    insert::Fx fx = *insert::Fx::from_value(
        "Limiter", kept_text(R"({"gain_db":12,"ceiling_db":-1,"release_ms":120,"true_peak":true,"lookahead_ms":2})"));
    // The 2 ms lookahead is 96 samples at 48 kHz, and the expected latency is 31 samples more than
    // that.
    EXPECT_EQ(insert::latency(fx, 48000), 127u);
    auto st = insert::build_state(fx, 48000, nullptr);
    ASSERT_NE(st, nullptr);
    EXPECT_STREQ(st->kind(), "Limiter");
    std::vector<float> l(4800), r(4800);
    // A sine of amplitude 1 raised by 12 dB peaks near 3.98, while the -1 dB ceiling is about
    // 0.891. Some 13 dB must come off the peaks, which leaves room for the -10 dB check below.
    for (std::size_t i = 0; i < l.size(); ++i) l[i] = r[i] = static_cast<float>(std::sin(0.13 * static_cast<double>(i)));
    st->process(fx, l.data(), r.data(), l.size(), 48000.0f, 120.0);
    for (float x : l) ASSERT_LE(std::abs(x), std::pow(10.0f, -1.0f / 20.0f) + 1e-6f);
    ASSERT_TRUE(st->gain_reduction().has_value());
    EXPECT_LT(*st->gain_reduction(), -10.0f);
    // Members left out take a new limiter's values.
    const auto gain_only = insert::Fx::from_value("Limiter", kept_text(R"({"gain_db":12})"));
    ASSERT_TRUE(gain_only);
    ASSERT_NE(gain_only->get<fx_master::LimiterParams>(), nullptr);
    EXPECT_EQ(gain_only->get<fx_master::LimiterParams>()->gain_db, 12.0f);
    // Compared with a default-constructed record and not a number, so the test keeps holding when
    // the default ceiling changes.
    EXPECT_EQ(gain_only->get<fx_master::LimiterParams>()->ceiling_db, fx_master::LimiterParams{}.ceiling_db);
}
