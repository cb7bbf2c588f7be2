// Broken plug-in bundles: each gives the reason it cannot be loaded, in a
// sentence of the studio's own. The bundles are written, and added to the
// plug-in path, before the program starts (the plug-in world is built once).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "au_support.hpp"

namespace {

namespace fs = std::filesystem;

// Turtle prefixes hold only within one document, so both files of a bundle begin with this text.
const char* const PREFIXES = R"(@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix doap: <http://usefulinc.com/ns/doap#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
)";

void write(const fs::path& file, const std::string& text) {
    std::ofstream f(file, std::ios::binary);
    f << text;
}

// A bundle of one effect (one audio input, one output) whose library is `binary`.
void bundle(const fs::path& dir, const std::string& uri, const std::string& name, const std::string& binary) {
    // The library itself is not created here, so a bundle on its own names a file that is not
    // there. The manifest ties the URI to the library and points to plugin.ttl, which holds the
    // name and ports.
    fs::create_directories(dir);
    write(dir / "manifest.ttl", std::string(PREFIXES) + "<" + uri + "> a lv2:Plugin ;\n  lv2:binary <" + binary +
                                    "> ;\n  rdfs:seeAlso <plugin.ttl> .\n");
    write(dir / "plugin.ttl", std::string(PREFIXES) + "<" + uri + "> a lv2:Plugin ;\n  doap:name \"" + name +
                                  "\" ;\n  lv2:port [ a lv2:InputPort, lv2:AudioPort ; lv2:index 0 ; lv2:symbol "
                                  "\"in\" ; lv2:name \"In\" ] ,\n  [ a lv2:OutputPort, lv2:AudioPort ; lv2:index 1 ; "
                                  "lv2:symbol \"out\" ; lv2:name \"Out\" ] .\n");
}

constexpr const char* AMP_LIBRARY = "/usr/lib/lv2/amp-swh.lv2/plugin-linux.so";

fs::path make_fixtures() {
    // The process id keeps test programs running at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("tundrel-broken-lv2-" + std::to_string(::getpid()));
    bundle(root / "tdl-missing.lv2", "urn:tundrel:test:missing", "Missing Library", "nothing-here.so");
    bundle(root / "tdl-garbage.lv2", "urn:tundrel:test:garbage", "Garbage Library", "garbage.so");
    write(root / "tdl-garbage.lv2" / "garbage.so", "this is not a shared library\n");
    bundle(root / "tdl-foreign.lv2", "urn:tundrel:test:foreign", "Foreign Library", "foreign.so");
    // With an error code a failed link does not throw. This runs during static initialisation,
    // where an exception would end the program before any test.
    std::error_code ec;
    fs::create_symlink(AMP_LIBRARY, root / "tdl-foreign.lv2" / "foreign.so", ec);
    const char* home = std::getenv("HOME");
    const char* old = std::getenv("LV2_PATH");
    // A set LV2_PATH replaces the default search path, so the usual folders are listed again to
    // keep installed plug-ins visible. With HOME=/home/u and no LV2_PATH this gives
    // /home/u/.lv2:/usr/local/lib/lv2:/usr/lib/lv2.
    const std::string rest =
        old ? std::string(old) : (home ? std::string(home) + "/.lv2:" : std::string()) + "/usr/local/lib/lv2:/usr/lib/lv2";
    setenv("LV2_PATH", (root.string() + ":" + rest).c_str(), 1);
    return root;
}

// Initialised before main, so the path is set before a test can ask for the catalogue.
const fs::path FIXTURES = make_fixtures();

struct Cleanup : ::testing::Environment {
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(FIXTURES, ec);
    }
};
// GoogleTest owns the environment and deletes it; its TearDown runs after the last test, when the
// bundles are no longer needed.
[[maybe_unused]] ::testing::Environment* const CLEANUP = ::testing::AddGlobalTestEnvironment(new Cleanup);

TEST(BrokenBundles, EachSaysWhyInItsOwnWords) {
    struct Case {
        const char* uri;
        std::string said;
    };
    std::vector<Case> cases = {
        {"urn:tundrel:test:missing",
         "Missing Library could not be loaded (its library nothing-here.so is missing from tdl-missing.lv2)"},
        {"urn:tundrel:test:garbage",
         "Garbage Library could not be loaded (its library garbage.so does not load here: it is damaged, built "
         "for another system, or needs a library that is not installed)"},
    };
    // Without the real library the link made above points at nothing, and this case could not be
    // told from a missing file.
    if (fs::exists(AMP_LIBRARY))
        cases.push_back({"urn:tundrel:test:foreign", "Foreign Library could not be loaded (its library foreign.so "
                                                     "does not hold it)"});
    for (const Case& c : cases) {
        const auto found = hosted::find(c.uri);
        // The catalogue has to list a plug-in even when its library is broken; the failure belongs
        // to make, which returns nothing and fills in the sentence.
        ASSERT_TRUE(found) << c.uri << " is not in the catalogue";
        std::string error;
        auto unit = au::AuUnit::make(au::params_for(*found), 48000, error);
        EXPECT_FALSE(unit);
        EXPECT_EQ(error, c.said);
    }
}

}  // namespace
