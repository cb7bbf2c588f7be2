// The track rename field: when a frame commits or cancels, and the field
// itself driven through the toolkit with typed text, keys and clicks.
#include <gtest/gtest.h>

#include "ui/rename.hpp"

namespace {

using ui::RenameOutcome;
using Events = ui::Toolkit::FieldEvents;

// The window system's codes of the keys the field reacts to.
constexpr int KEY_ESCAPE = 256, KEY_ENTER = 257;

// One toolkit and one GUI context, a frame at a time, with the field over
// a header's name.
struct Field {
    // Holds the field's state between calls to `frame`, so typed text, focus and selection carry
    // on from one frame to the next. `text` is the buffer the field edits, and the tests read it
    // directly.
    ui::Toolkit kit;
    gui::Context ctx;
    std::string text = "Audio 3";
    const gui::Rect rect{{200, 100}, {380, 122}};
    double t = 0;
    gui::Vec2 pointer{50, 50};
    Field() {
        int w = 0, h = 0;
        std::vector<std::uint32_t> px;
        // The atlas is asked for before the first frame, since the toolkit needs its fonts to lay
        // out text. The size and pixels are dropped because nothing reaches a screen.
        kit.font_atlas(w, h, px);
    }
    // One frame: keys and text first, then the field when `shown`.
    RenameOutcome frame(std::uint8_t view = ui::RENAME_HEADERS, bool shown = true, std::vector<int> keys = {},
                        const std::string& typed = {}, bool press = false) {
        gui::Input in;
        t += 1.0 / 60;
        in.time = t;
        in.pointer = pointer;
        in.down[0] = press;
        // Keys and text are queued ahead of `new_frame`, so the frame about to be drawn is the one
        // that sees them.
        for (int k : keys) kit.key(k, true);
        for (char ch : typed) kit.text(static_cast<unsigned char>(ch));
        ctx.begin_frame(in);
        kit.new_frame(in, 1.0 / 60);
        gui::RecordingSink sink;
        gui::Ui ui(ctx, gui::Painter(sink), {{0, 0}, in.screen}, gui::Id::root());
        // A frame without the field also returns `Editing`, so that result alone does not prove
        // the field was drawn.
        RenameOutcome out = RenameOutcome::Editing;
        if (shown) out = ui::rename_box_at(ui, kit, view, rect, text, 12.5f);
        kit.render();
        ctx.end_frame();
        // Released after the frame: a key still held would not count as newly pressed the next
        // time a test sends it.
        for (int k : keys) kit.key(k, false);
        return out;
    }
    // A click: the button down in one frame, up in the next.
    RenameOutcome click(gui::Vec2 at) {
        // The pointer stays where the click was, so later frames hover there too.
        pointer = at;
        const RenameOutcome a = frame(ui::RENAME_HEADERS, true, {}, {}, true);
        const RenameOutcome b = frame();
        // The outcome may come with the press or with the release. The press frame's answer wins,
        // so a commit there is not hidden by the frame after it.
        return a != RenameOutcome::Editing ? a : b;
    }
    // Runs three frames without input, giving the field time to take the keyboard and select its
    // text. A failed ASSERT leaves only this helper; the calling test goes on.
    void settle(std::uint8_t view = ui::RENAME_HEADERS) {
        for (int i = 0; i < 3; ++i) ASSERT_EQ(frame(view), RenameOutcome::Editing);
    }
};

}  // namespace

// Checks the pure decision without a toolkit. `last` is the pass the field was last drawn in,
// `pass` the current one.
TEST(RenameField, DecisionOfAFrame) {
    struct Case {
        std::optional<std::uint64_t> last;
        std::uint64_t pass;
        Events events;
        bool fresh;
        RenameOutcome outcome;
        const char* what;
    };
    // The four event flags are, in order, Escape, Enter, keyboard lost and pressed outside. A gap
    // of more than one pass starts afresh and ignores the events: last 3 at pass 5 is fresh even
    // with Enter, while last 4 at pass 5 commits.
    const Case cases[] = {
        {std::nullopt, 5, {true, true, true, true}, true, RenameOutcome::Editing, "the first frame only begins"},
        {3, 5, {false, true, false, false}, true, RenameOutcome::Editing, "away for a frame: begins again"},
        {4, 5, {}, false, RenameOutcome::Editing, "drawn in the last frame, nothing happened"},
        {5, 5, {}, false, RenameOutcome::Editing, "drawn earlier in this frame"},
        {4, 5, {false, true, false, false}, false, RenameOutcome::Commit, "Enter"},
        {4, 5, {false, false, true, false}, false, RenameOutcome::Commit, "lost the keyboard"},
        {4, 5, {false, false, false, true}, false, RenameOutcome::Commit, "pressed off the field"},
        {4, 5, {true, false, false, false}, false, RenameOutcome::Cancel, "Escape"},
        {4, 5, {true, true, true, true}, false, RenameOutcome::Cancel, "Escape wins"},
    };
    for (const auto& c : cases) {
        const ui::RenameStep s = ui::rename_step(c.last, c.pass, c.events);
        EXPECT_EQ(s.fresh, c.fresh) << c.what;
        EXPECT_EQ(s.outcome, c.outcome) << c.what;
    }
}

TEST(RenameField, TypingReplacesTheNameAndEnterCommits) {
    Field f;
    // `RENAME_IN` is a global shared by the tests, so each one that draws the field sets it first.
    ui::RENAME_IN = ui::RENAME_HEADERS;
    f.settle();
    EXPECT_EQ(f.frame(ui::RENAME_HEADERS, true, {}, "Bass"), RenameOutcome::Editing);
    EXPECT_EQ(f.text, "Bass") << "the whole name was selected, so typing replaced it";
    EXPECT_EQ(f.frame(ui::RENAME_HEADERS, true, {KEY_ENTER}), RenameOutcome::Commit);
    EXPECT_EQ(f.text, "Bass");
    // the next rename starts afresh: all selected again
    f.text = "Lead";
    // No frame went by without the field since the commit, so a gap in passes cannot restart it
    // here. The commit itself must have ended the edit.
    f.settle();
    f.frame(ui::RENAME_HEADERS, true, {}, "Keys");
    EXPECT_EQ(f.text, "Keys");
}

TEST(RenameField, EscapeCancels) {
    Field f;
    ui::RENAME_IN = ui::RENAME_HEADERS;
    f.settle();
    f.frame(ui::RENAME_HEADERS, true, {}, "Drums");
    EXPECT_EQ(f.frame(ui::RENAME_HEADERS, true, {KEY_ESCAPE}), RenameOutcome::Cancel)
        << "the field lets go of the keyboard in the same frame, and Escape still cancels";
}

TEST(RenameField, ClicksInsideKeepEditingOutsideCommit) {
    Field f;
    ui::RENAME_IN = ui::RENAME_HEADERS;
    f.settle();
    f.frame(ui::RENAME_HEADERS, true, {}, "Pad");
    EXPECT_EQ(f.click({300, 110}), RenameOutcome::Editing);
    EXPECT_EQ(f.click(f.rect.min), RenameOutcome::Editing) << "the edge counts as inside";
    // The rectangle spans 200 to 380 across and 100 to 122 down, so 600, 400 is outside both ways.
    // The commit keeps what was typed.
    EXPECT_EQ(f.click({600, 400}), RenameOutcome::Commit);
    EXPECT_EQ(f.text, "Pad");
}

TEST(RenameField, OnlyTheViewThatStartedItShowsTheField) {
    Field f;
    ui::RENAME_IN = ui::RENAME_MIXER;
    // Enter would commit if the headers had the field, so `Editing` in all three frames shows the
    // key was not taken.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.frame(ui::RENAME_HEADERS, true, {KEY_ENTER}), RenameOutcome::Editing);
    EXPECT_FALSE(f.kit.wants_text()) << "the headers drew no field";
    f.settle(ui::RENAME_MIXER);
    EXPECT_EQ(f.frame(ui::RENAME_MIXER, true, {}, "Vox"), RenameOutcome::Editing);
    EXPECT_EQ(f.text, "Vox");
    EXPECT_TRUE(f.kit.wants_text());
    // Puts the global back, as it outlives this test.
    ui::RENAME_IN = ui::RENAME_HEADERS;
}

TEST(RenameField, AFieldAwayForAFrameBeginsAgain) {
    Field f;
    ui::RENAME_IN = ui::RENAME_HEADERS;
    f.settle();
    f.frame(ui::RENAME_HEADERS, true, {}, "Organ");
    f.frame(ui::RENAME_HEADERS, false);
    // After two frames away the field was last drawn three passes before it returns, which counts
    // as a fresh start. With the old selection gone and none made, "Choir" would be added to
    // "Organ" instead of replacing it.
    f.frame(ui::RENAME_HEADERS, false);
    f.settle();
    f.frame(ui::RENAME_HEADERS, true, {}, "Choir");
    EXPECT_EQ(f.text, "Choir") << "selected whole again when shown again";
}
