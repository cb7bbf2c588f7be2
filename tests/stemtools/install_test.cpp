// The tools' install against a server of the test's own on 127.0.0.1 and a
// stand-in Python: what it downloads is checked before it is unpacked,
// nothing leaves its folder, and a failed install leaves nothing half made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <optional>

#include "fakes.hpp"
#include "stemtools/tools.hpp"
#include "support/env_var.hpp"

namespace {

namespace fs = std::filesystem;

// A Python for the install script: it makes environments, "installs"
// packages, fetches the model and downloads with gdown from the test server.
const char* FAKE_PYTHON = R"SH(#!/bin/bash
case "$1" in
  -c)
    case "$2" in
      *version_info*) exit 0 ;;
      *get_model*)
        mkdir -p "$HF_HOME/hub/models--facebook--htdemucs_6s/snapshots/1"; echo "model fetched" >&2; exit 0 ;;
    esac ;;
  -m)
    case "$2" in
      venv) mkdir -p "$3/bin" "$3/lib/python3.11/site-packages"; cp "$0" "$3/bin/python"; exit 0 ;;
      pip)
        for a in "$@"; do
          case "$a" in
            demucs==*)
              if [ -f "$FAKE_DIR/fail-pip" ]; then
                echo "Collecting torch==2.5.1" >&2
                echo "ERROR: No matching distribution found for torch==2.5.1" >&2
                exit 1
              fi
              mkdir -p "$(dirname "$0")/../lib/python3.11/site-packages/demucs" ;;
          esac
        done
        exit 0 ;;
      gdown) exec curl -fsS -o "$5" "$FAKE_BASE/$3" ;;
    esac ;;
esac
echo "unexpected: $*" >&2
exit 9
)SH";

// Gets the digest from the sha256sum tool by way of a temporary file. The file's name holds only
// the process id, so calls must come one after another, never from two threads.
std::string sha256(const std::string& data) {
    const fs::path f = fs::temp_directory_path() / ("tdl-digest-" + std::to_string(::getpid()));
    fakes::text(f, data);
    const std::string cmd = "sha256sum -b '" + f.string() + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[65] = {};
    // The digest is the first 64 hex digits of the output; the file name after it is not read.
    EXPECT_EQ(std::fread(buf, 1, 64, p), 64u);
    ::pclose(p);
    fs::remove(f);
    return std::string(buf, 64);
}

// The archive's top folder is larsnet-main, which ends up as larsnet once installed. Extra entries
// go last, so a refused one follows entries that are in order.
std::string code_zip(std::vector<fakes::Entry> extra = {}) {
    std::vector<fakes::Entry> e{{"larsnet-main/", ""}, {"larsnet-main/separate.py", "print('split')\n"},
                                {"larsnet-main/config.yaml", "a: 1\n"}};
    for (auto& x : extra) e.push_back(std::move(x));
    return fakes::zip(e);
}

// One file for each drum in DRUMS. The contents are no real network, as readiness is judged
// without loading them. The drum folders have no entries of their own, so unpacking has to create
// them.
std::string weights_zip() {
    std::vector<fakes::Entry> e{{"pretrained_larsnet_models/", ""}};
    for (const char* d : stems::DRUMS)
        e.push_back({std::string("pretrained_larsnet_models/") + d + "/pretrained_" + d + "_unet.pth", "weights"});
    return fakes::zip(e);
}

struct Install {
    fakes::Scratch s;
    explicit Install(const std::string& tag = {}) : s(tag) { init(); }
    fakes::Server server;
    fs::path root = s.dir / "stems";
    stems::Sources src;
    stems::Progress progress;
    std::atomic<bool> cancel{false};
    // Optional because their values are known only in init, once the folder and the server exist.
    std::optional<testenv::Scoped> fake_dir, fake_base;

    void init() {
        fakes::script(s.dir / "bin" / "python3", FAKE_PYTHON);
        fake_dir.emplace("FAKE_DIR", s.dir.string());
        // The environment belongs to the whole process, so with several Installs alive the last
        // one made decides the value.
        fake_base.emplace("FAKE_BASE", server.base());
        set_code(code_zip());
        const std::string w = weights_zip();
        server.put("/W123", w);
        src.weights_id = "W123";
        src.weights_sha256 = sha256(w);
        // The first path does not exist, so the installer has to go on to the second.
        src.pythons = {(s.dir / "none" / "python3.12").string(), (s.dir / "bin" / "python3").string()};
    }
    void set_code(const std::string& zip, bool right_digest = true) {
        server.put("/larsnet.zip", zip);
        src.code_url = server.base() + "/larsnet.zip";
        // The digest of one byte more is well formed but does not match. An empty one would
        // instead leave the drum model out.
        src.code_sha256 = right_digest ? sha256(zip) : sha256(zip + "x");
    }
    // Blocks until the install ends. An empty result means success, a string is the error.
    std::optional<std::string> run() { return stems::install_now(root, src, progress, cancel); }
    // Nothing but the listed top-level entries in the tools folder.
    std::vector<std::string> top() const {
        // The iterator throws if root does not exist, so call this only after a run has created
        // it.
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(root)) v.push_back(e.path().filename().string());
        // Directory order is unspecified; sorting lets the tests compare whole lists.
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST(StemInstall, InstallsEverythingAndTheToolsAreReady) {
    Install in;
    EXPECT_FALSE(stems::demucs_ready(in.root));
    const auto r = in.run();
    EXPECT_FALSE(r) << *r;
    EXPECT_TRUE(stems::demucs_ready(in.root));
    EXPECT_TRUE(stems::larsnet_ready(in.root));
    // The staging folder .installing would be listed too, so this also shows that it is gone.
    EXPECT_EQ(in.top(), (std::vector<std::string>{"hf", "larsnet", "venv"}));
    EXPECT_TRUE(fs::exists(in.root / "larsnet" / "config.yaml"));
    const auto [text, f] = stems::get(in.progress);
    EXPECT_EQ(text, "Done");
    // The fraction stays at 0.82 when the text says Done, so the end cannot be told by waiting for
    // 1.
    EXPECT_FLOAT_EQ(f, 0.82f);

    // A second install keeps what is there and succeeds again.
    EXPECT_FALSE(in.run());
    EXPECT_TRUE(stems::larsnet_ready(in.root));

    // Any one network missing makes the drum model not ready; Demucs stays.
    fs::remove(in.root / "larsnet/pretrained_larsnet_models/toms/pretrained_toms_unet.pth");
    EXPECT_FALSE(stems::larsnet_ready(in.root));
    EXPECT_TRUE(stems::demucs_ready(in.root));
    // The environment is still there: a Python with Demucs but without the fetched model does not
    // count as ready.
    fs::remove_all(in.root / "hf/hub/models--facebook--htdemucs_6s/snapshots");
    EXPECT_FALSE(stems::demucs_ready(in.root));
}

TEST(StemInstall, RefusesArchivesThatFailTheirCheckOrLeaveTheirFolder) {
    struct Case {
        const char* what;
        std::string zip;
        bool right_digest;
        const char* says;
    };
    // Apart from the first case the digests match, so the archive's contents cause the refusal.
    // The torn one keeps 60 bytes: the first entry takes 30 + 13 = 43, so the cut falls inside the
    // second header.
    const std::vector<Case> cases{
        {"changed", code_zip(), false, "The drum model's code is damaged or has been changed"},
        {"dot-dot", code_zip({{"larsnet-main/../../evil.py", "x"}}), true, "holds a file outside its folder"},
        {"absolute", code_zip({{"/tmp/tdl-evil.py", "x"}}), true, "holds a file outside its folder"},
        {"other top", code_zip({{"elsewhere/evil.py", "x"}}), true, "holds a file outside its folder"},
        {"backslash", code_zip({{"larsnet-main/..\\..\\evil.py", "x"}}), true, "holds a file outside its folder"},
        {"link", code_zip({{"larsnet-main/home", "/root", true}}), true, "holds a link"},
        {"torn", code_zip().substr(0, 60), true, "The drum model's code is damaged"},
    };
    // Each case installs into a folder of its own, all at once.
    std::vector<std::unique_ptr<Install>> runs;
    // Sized beforehand, so each thread writes its own element and nothing is moved meanwhile.
    std::vector<std::optional<std::string>> results(cases.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Made one by one on this thread, because sha256 shares a file name and the environment is
        // common. The tag keeps the folders apart, since they are otherwise named by process and
        // test alone. Install holds an atomic and cannot be moved, hence the pointer.
        runs.push_back(std::make_unique<Install>("-" + std::to_string(i)));
        runs.back()->set_code(cases[i].zip, cases[i].right_digest);
    }
    // The index is captured by value; by reference, a thread could see it after the loop has moved
    // on.
    for (std::size_t i = 0; i < cases.size(); ++i) threads.emplace_back([&, i] { results[i] = runs[i]->run(); });
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Install& in = *runs[i];
        const auto& r = results[i];
        ASSERT_TRUE(r) << c.what;
        EXPECT_NE(r->find(c.says), std::string::npos) << c.what << ": " << *r;
        // The environment and the model were whole before the code failed;
        // of the drum model nothing is left, and no staging either.
        EXPECT_EQ(in.top(), (std::vector<std::string>{"hf", "venv"})) << c.what;
        // Seen from root, larsnet-main/../../ leads to the scratch folder. Unpacked one level
        // deeper, the file would land in root and show up in top().
        EXPECT_FALSE(fs::exists(in.s.dir / "evil.py"));
        EXPECT_FALSE(fs::exists("/tmp/tdl-evil.py"));
    }
}

// Without a digest or the weights' id the drum model is left out, none of it
// fetched (its address answers nothing here), and the song separation is set
// up all the same.
TEST(StemInstall, UnknownDigestsLeaveTheDrumModelOutAndTheRestWorks) {
    // Each entry clears one of the three values, as any single gap must be enough to leave the
    // drum model out.
    const std::vector<void (*)(stems::Sources&)> unknown{
        [](stems::Sources& s) { s.code_sha256.clear(); },
        [](stems::Sources& s) { s.weights_id.clear(); },
        [](stems::Sources& s) { s.weights_sha256.clear(); },
    };
    for (std::size_t i = 0; i < unknown.size(); ++i) {
        Install in("-unknown" + std::to_string(i));
        unknown[i](in.src);
        // A request for this address would fail with 404, so the success below shows that none was
        // needed.
        in.src.code_url = in.server.base() + "/nothing-here.zip";
        EXPECT_FALSE(in.src.drums_checked()) << i;
        const auto r = in.run();
        EXPECT_FALSE(r) << i << ": " << *r;
        EXPECT_TRUE(stems::demucs_ready(in.root)) << i;
        EXPECT_FALSE(stems::larsnet_ready(in.root)) << i;
        EXPECT_EQ(in.top(), (std::vector<std::string>{"hf", "venv"})) << i;
        EXPECT_EQ(stems::get(in.progress).first, "Done") << i;
    }
    EXPECT_FALSE(stems::Sources::published().code_url.empty());
}

TEST(StemInstall, FailuresLeaveNothingHalfMade) {
    {
        // The blocks share one folder name, so each Install must be gone before the next is made;
        // the braces see to that.
        Install in;  // the weights are not on the server
        in.src.weights_id = "missing";
        const auto r = in.run();
        ASSERT_TRUE(r);
        EXPECT_NE(r->find("404"), std::string::npos) << *r;
        // The code is fetched before the weights and stays when they fail, but does not count as
        // ready without them.
        EXPECT_TRUE(fs::exists(in.root / "larsnet" / "separate.py"));
        EXPECT_FALSE(fs::exists(in.root / "larsnet" / "pretrained_larsnet_models"));
        EXPECT_FALSE(stems::larsnet_ready(in.root));
        EXPECT_FALSE(fs::exists(in.root / ".installing"));
    }
    {
        Install in;  // pip cannot install: no environment is left behind
        fakes::text(in.s.dir / "fail-pip", "");
        EXPECT_EQ(in.run(), "ERROR: No matching distribution found for torch==2.5.1");
        // The environment already existed when pip ran, so an empty folder means it was removed
        // again.
        EXPECT_TRUE(in.top().empty());
        // After a failure the progress keeps the step that failed.
        const auto [text, f] = stems::get(in.progress);
        EXPECT_EQ(text, "Downloading PyTorch and Demucs");
        EXPECT_FLOAT_EQ(f, 0.22f);
    }
    {
        Install in;
        in.src.pythons = {(in.s.dir / "none").string()};
        const auto r = in.run();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rfind("No Python 3.9 to 3.13 found. ", 0), 0u) << *r;
    }
    {
        Install in;
        // Set before the run starts, so the stop has to be noticed before any environment is kept.
        in.cancel = true;
        EXPECT_EQ(in.run(), "Stopped");
        EXPECT_FALSE(fs::exists(in.root / ".installing"));
        EXPECT_FALSE(fs::exists(in.root / "venv"));
    }
}

TEST(StemInstall, RunsOnAThreadOfItsOwn) {
    Install in;
    auto progress = std::make_shared<stems::Progress>();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // The outer optional tells whether the callback ran, the inner one holds its error, if any.
    std::optional<std::optional<std::string>> got;
    std::thread t = stems::install(in.root, in.src, progress, cancel, [&](std::optional<std::string> r) { got = r; });
    // The callback writes to got by reference, so the thread must end before got is read or goes
    // out of scope.
    t.join();
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got);
    EXPECT_TRUE(stems::larsnet_ready(in.root));
}

}  // namespace
