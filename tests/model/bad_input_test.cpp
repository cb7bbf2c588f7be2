// Broken, truncated, hostile and huge project texts: always one plain error,
// never a crash, a hang or a half-read project.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "model/model.hpp"
#include "model/project_file.hpp"
#include "model_fixture.hpp"

namespace {

// Checks both entry points on the same text: the parser's own message must end in a position, and
// load_text must give no project and put its prefix in front. A text that parses passes unchecked,
// so a case that must fail or must succeed needs its own assertion.
void expect_clean_failure(const std::string& text, const char* what) {
    auto r = model::parse_project(text);
    if (r) return;  // some mutations still make a valid document
    ASSERT_FALSE(r.error.empty()) << what;
    // Static, so the pattern is compiled once and not for each of the thousands of calls.
    static const std::regex suffix(" at line [0-9]+ column [0-9]+$");
    EXPECT_TRUE(std::regex_search(r.error, suffix)) << what << ": " << r.error;
    auto l = project_file::load_text(text);
    EXPECT_FALSE(l.project.has_value());
    EXPECT_EQ(l.error.rfind("Not a readable project: ", 0), 0u) << l.error;
}

TEST(BadInput, EveryTruncationFailsCleanly) {
    std::string text;
    ASSERT_TRUE(model::write_project_json(fixture::rich_project(), text));
    // Every length up to 2000 is tried, then every fifth (2000, 2005, 2010). The full text is left
    // out, as it is valid.
    for (std::size_t n = 0; n < text.size(); n += (n < 2000 ? 1 : 5)) {
        auto r = model::parse_project(text.substr(0, n));
        ASSERT_FALSE(r) << "prefix of " << n << " bytes read as a project";
        EXPECT_NE(r.error.find(" at line "), std::string::npos) << r.error;
    }
}

TEST(BadInput, MutationsNeverCrash) {
    std::string base;
    ASSERT_TRUE(model::write_project_json_pretty(fixture::rich_project(), base));
    // The fixed seed makes every run produce the same mutations, so a failure can be repeated.
    std::mt19937 rng(20261216);
    const char tokens[] = "{}[],:\"\\0123456789-+.eEtrufalsn \n\x01\xff\xc3";
    for (int i = 0; i < 3000; ++i) {
        std::string t = base;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // The text must not become empty, or this is a modulo by zero; four edits erase at
            // most 32 characters.
            const std::size_t at = rng() % t.size();
            switch (rng() % 4) {
                // The subtraction leaves out the literal's terminating null.
                case 0: t[at] = tokens[rng() % (sizeof tokens - 1)]; break;
                case 1: t.erase(at, 1 + rng() % 8); break;
                case 2: t.insert(at, 1, tokens[rng() % (sizeof tokens - 1)]); break;
                case 3: {
                    const std::size_t len = std::min<std::size_t>(1 + rng() % 40, t.size() - at);
                    t.insert(rng() % t.size(), t.substr(at, len));
                    break;
                }
            }
        }
        expect_clean_failure(t, "mutation");
    }
}

TEST(BadInput, HostileShapes) {
    std::string good;
    ASSERT_TRUE(model::write_project_json(fixture::rich_project(), good));
    // Drops the closing brace so that a case can append one more member and close the object
    // again.
    const std::string head = good.substr(0, good.size() - 1);
    const std::string cases[] = {
        head + ",\"x\":" + std::string(200000, '[') + "}",
        head + ",\"x\":" + std::string(200000, '{') + "}",
        head + ",\"x\":\"" + std::string(2000000, 'a') + "\"}",
        head + ",\"x\":1" + std::string(100000, '0') + "}",
        head + ",\"x\":1e" + std::string(100000, '9') + "}",
        head + ",\"x\":0." + std::string(100000, '1') + "}",
        std::string("\xef\xbb\xbf") + good,
        std::string(1 << 20, ' '),
        "null",
        "[]",
        "\"project\"",
        std::string("{\"version\":1,\"name\":\"a\0b\"}", 26),
    };
    for (const auto& c : cases) expect_clean_failure(c, "hostile");
    // Unknown members holding long but legal values are read through.
    auto r = model::parse_project(head + ",\"x\":\"" + std::string(2000000, 'a') + "\"}");
    EXPECT_TRUE(r) << r.error;
    // Unlike the unclosed 200000-deep cases, a hundred balanced arrays must still be accepted, so
    // any nesting limit has to stay above that.
    auto r2 = model::parse_project(head + ",\"x\":" + std::string(100, '[') + std::string(100, ']') + "}");
    EXPECT_TRUE(r2) << r2.error;
}

}  // namespace
