// One pass of an outside tool: its percentages become the progress bar, its
// failure one sentence, and a stop ends it at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "fakes.hpp"
#include "stemtools/process.hpp"
#include "stemtools/tool.hpp"

namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;

// The result is a fraction from 0 to 1, with anything above 100 % held at 1. A percent sign
// without a valid number before it does not reset the result: "1.2.3%" is passed over whole,
// leaving the 0.30 found earlier. Text without a usable percentage gives 0.
TEST(StemToolPercent, TheLastUsablePercentageWins) {
    const std::vector<std::pair<std::string, float>> cases{
        {" 45%|\u2588\u2588\u2588\u2588      | 12/30", 0.45f},
        {"10%\n100%", 1.0f},
        {"250%", 1.0f},
        {"12% then a bar %", 0.12f},   // a "%" with nothing before it is skipped
        {"30% then 1.2.3%", 0.30f},    // not a number
        {"7.5%", 0.075f},
        {"no numbers here", 0.0f},
        {"", 0.0f},
        {".%", 0.0f},
    };
    for (const auto& [t, f] : cases) EXPECT_FLOAT_EQ(stems::last_percent(t), f) << t;
}

TEST(StemToolText, BrokenBytesBecomeReplacementCharactersAndTailsKeepWholeCharacters) {
    std::string out;
    // The literal is split because a hex escape would swallow the letters b and c as further
    // digits. E2 96 begins a three-byte character that c cuts short, so each of the two bytes is
    // replaced by itself.
    stems::append_text(out, std::string_view("a\xFF" "b\xE2\x96" "c", 6));
    EXPECT_EQ(out, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD" "c");  // one per byte that fits nowhere
    std::string bar;
    for (int i = 0; i < 3000; ++i) bar += "\u2588";  // three bytes each
    // The bar has 9000 bytes. Keeping exactly 4000 would start at byte 5000, inside a character,
    // so the cut must move on to 5001 and leave 3999 bytes, or 1333 whole characters.
    stems::keep_tail(bar, 4000);
    EXPECT_LE(bar.size(), 4000u);
    EXPECT_EQ(bar.size() % 3, 0u);
    EXPECT_EQ(static_cast<unsigned char>(bar[0]), 0xE2);
}

// Calls run_tool directly, without a split around it. run() writes the script anew each time, so
// one Tool can run several in a row. The pass is given the stretch from 0.03 to 0.72 of the
// progress bar.
struct Tool {
    fakes::Scratch s;
    fs::path root = s.dir / "tools";
    stems::Progress progress;
    std::atomic<bool> cancel{false};
    fs::path py() { return stems::python_in(root); }
    std::optional<std::string> run(const std::string& body) {
        fakes::script(py(), "#!/bin/bash\n" + body);
        return stems::run_tool({py().string(), "-m", "demucs"}, root, progress, cancel, "Separating the stems",
                               0.03f, 0.72f, root);
    }
};

TEST(StemTool, ProgressFollowsTheToolsPercentages) {
    Tool t;
    // The bars end in a carriage return and no newline, as real progress bars do, so progress
    // cannot wait for whole lines. The sleeps keep the tool alive long enough for each bar to be
    // read.
    const auto r = t.run(
        "[ \"$HF_HUB_OFFLINE\" = 1 ] && [ \"$PYTHONNOUSERSITE\" = 1 ] && [ \"$HF_HOME\" = \"$PWD/hf\" ] && "
        "[ \"$TORCH_HOME\" = \"$PWD/torch\" ] || { echo \"wrong environment\" >&2; exit 4; }\n"
        "printf ' 10%%|\\xe2\\x96\\x88      |\\r' >&2; sleep 0.4\n"
        "printf ' 45%%|\\xe2\\x96\\x88\\xe2\\x96\\x88\\xe2\\x96\\x88\\xe2\\x96\\x88   |\\r' >&2; sleep 0.5\nexit 0\n");
    EXPECT_FALSE(r) << *r;
    const auto [text, f] = stems::get(t.progress);
    EXPECT_EQ(text, "Separating the stems\u2026 45%");
    // 45 % of the way from 0.03 to 0.72, which is 0.3405. Finishing does not push the bar to the
    // end of its stretch.
    EXPECT_FLOAT_EQ(f, 0.03f + 0.69f * 0.45f);
}

TEST(StemTool, AFailureSaysTheLastLineOfText) {
    Tool t;
    // The bar and the empty line after the error are skipped, and the spaces at its end are
    // trimmed.
    EXPECT_EQ(t.run("echo ' 60%|####' >&2\necho 'RuntimeError: out of memory  ' >&2\necho ' 61%|####' >&2\necho '' >&2\n"
                    "exit 1\n"),
              "Separating the stems failed: RuntimeError: out of memory");
    // With no output there is nothing to quote, so the sentence ends without a colon.
    EXPECT_EQ(t.run("exit 3\n"), "Separating the stems failed");
    // Only the tail of long output is kept: the latest line wins.
    EXPECT_EQ(t.run("for i in $(seq 1 3000); do echo \"line $i of noise\" >&2; done\necho 'the end' >&2\nexit 2\n"),
              "Separating the stems failed: the end");
}

TEST(StemTool, StoppingEndsEvenASilentToolAtOnce) {
    Tool t;
    // The tool prints nothing, so a stop noticed only when output arrives would come too late. The
    // background sleep inherits the output pipe and can hold it open after bash is gone, so
    // waiting for the pipe to close would not do either.
    fakes::script(t.py(), "#!/bin/bash\nsleep 30 &\nwait\n");
    std::thread stopper([&] {
        std::this_thread::sleep_for(300ms);
        t.cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const auto r = stems::run_tool({t.py().string()}, t.root, t.progress, t.cancel, "Separating the drums", 0.04f,
                                   0.8f, t.root);
    const auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_EQ(r, "Stopped");
    EXPECT_LT(took, 2s);
}

TEST(StemTool, AMissingInterpreterCannotStart) {
    Tool t;
    // No script was written for this Tool, so there is no file at the interpreter's path.
    const auto r = stems::run_tool({(t.root / "venv/bin/python").string()}, t.s.dir, t.progress, t.cancel,
                                   "Separating the stems", 0.03f, 0.72f, t.root);
    ASSERT_TRUE(r);
    // rfind from position 0 tests the beginning only; the reason after the colon is left open.
    EXPECT_EQ(r->rfind("Could not start Python: ", 0), 0u) << *r;
}

TEST(StemTool, ArgumentsReachTheToolUntouchedByAnyShell) {
    Tool t;
    // The single quotes make bash compare the literal text. Had a shell expanded the arguments on
    // the way, the first would have run touch and left the file looked for below, and "a b" would
    // have arrived as two.
    fakes::script(t.py(), "#!/bin/bash\n[ \"$1\" = '$(touch pwned); x' ] && [ \"$2\" = 'a b' ] && exit 0\n"
                          "echo \"got: $1\" >&2; exit 1\n");
    EXPECT_FALSE(stems::run_tool({t.py().string(), "$(touch pwned); x", "a b"}, t.root, t.progress, t.cancel, "Tool",
                                 0, 1, t.root));
    EXPECT_FALSE(fs::exists(t.root / "pwned"));
}

}  // namespace
