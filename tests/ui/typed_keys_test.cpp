// Keys typed into a field stay in it: a click on the channel page's "Out"
// value gives it the keyboard, and Ctrl+A, a number and Return set the
// EQ's output gain while the selection, the clips' mute and the playhead
// stay as they were; the window's shortcuts take the keys again once the
// field lets go.
#include <gtest/gtest.h>

#include <algorithm>

#include "null_app.hpp"
#include "ui/keys.hpp"
#include "ui/mixer/mixer.hpp"
#include "support/project_setup.hpp"

namespace {

using gui::Rect;
using gui::Vec2;

// A track with two clips, its channel page shown over 1200 x 400 points.
struct Page {
    nullapp::Scope s{"typed-keys"};
    app::App a{s.quiet()};
    gui::Context ctx;
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    gui::Input in;
    Page() {
        ctx.fonts().add_defaults();
        const std::uint64_t track = setup::project(a).add_track();
        for (std::int64_t start : {48000, 192000}) {
            model::Clip c;
            c.id = setup::project(a).next_id++;
            c.start = start;
            c.len = 48000;
            setup::project(a).track(track)->clips.push_back(c);
        }
        setup::commit(a);
        a.focus = model::NodeTrack{track};
        a.locator = 5000;
        a.play_start = 5000;
        in.time = 1;
        in.screen = {1200, 400};
        in.pointer = Vec2{600, 390};
        frame();
    }
    // One frame in the window's order: the shortcuts (held back while a
    // field had the keyboard in the last frame or has it now), then the page.
    void frame(const std::string& typed = {}, std::vector<gui::KeyEvent> keys = {}) {
        in.text = typed;
        in.keys = std::move(keys);
        in.time += 1.0 / 60;
        ctx.begin_frame(in);
        a.frame_start();
        ui::shortcuts(a, in, ctx.wants_text());
        gui::RecordingSink sink;
        gui::Ui ui(ctx, gui::Painter(sink), {{0, 0}, in.screen}, gui::Id::root(), theme::style(t));
        mixer::channel_page(a, ui, {{0, 0}, in.screen}, t);
        a.frame_finish();
        ctx.end_frame();
    }
    void key(gui::Key k, std::uint8_t mods = gui::NoMods, const std::string& typed = {}) {
        frame(typed, {{k, true, false, mods, 0}, {k, false, false, mods, std::uint32_t(typed.size())}});
    }
    // Types the text in one frame, each character with its key.
    void type(const std::string& text) {
        std::vector<gui::KeyEvent> keys;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char ch = text[i];
            const gui::Key k = ch >= '0' && ch <= '9' ? gui::Key(int(gui::Key::Num0) + (ch - '0')) : ch == '-' ? gui::Key::Minus : gui::Key::None;
            keys.push_back({k, true, false, gui::NoMods, std::uint32_t(i)});
            keys.push_back({k, false, false, gui::NoMods, std::uint32_t(i + 1)});
        }
        frame(text, std::move(keys));
    }
    Rect out_rect() const {
        const auto* placed = ctx.find<std::vector<std::pair<std::string, Rect>>>(mixer::channel_page_id().with("eq"));
        if (placed)
            for (const auto& [label, r] : *placed)
                if (label == "Out") return r;
        return {};
    }
    void click(Vec2 at) {
        in.pointer = at;
        frame();
        in.down[0] = true;
        frame();
        in.down[0] = false;
        frame();
    }
    const model::Track& track() const { return a.project.tracks[0]; }
    bool any_muted() const {
        return std::any_of(track().clips.begin(), track().clips.end(), [](const model::Clip& c) { return c.muted; });
    }
};

}  // namespace

TEST(TypedKeys, AValueTypedIntoOutReachesNoShortcut) {
    struct Case {
        const char* typed;
        float out_db;
    };
    for (const Case& c : {Case{"0", 0.0f}, Case{"-7.5", -7.5f}, Case{"30", 24.0f}}) {
        SCOPED_TRACE(c.typed);
        Page p;
        setup::project(p.a).tracks[0].ch.eq.out_db = -3.0f;
        p.frame();
        const Rect out = p.out_rect();
        ASSERT_GT(out.width(), 0.0f) << "the page drew no \"Out\"";
        p.click(out.center());
        p.frame();
        ASSERT_TRUE(p.ctx.wants_text()) << "a click on \"Out\" gives it the keyboard";
        p.key(gui::letter('A'), gui::Ctrl);
        p.type(c.typed);
        p.key(gui::Key::Enter);
        p.frame();
        EXPECT_FLOAT_EQ(p.track().ch.eq.out_db, c.out_db);
        EXPECT_TRUE(p.a.selected_clips.empty()) << "Ctrl+A selected clips";
        EXPECT_FALSE(p.any_muted()) << "the typed 0 muted clips";
        EXPECT_EQ(p.a.locator, 5000) << "Return moved the playhead";
        // the field has let go: the window's keys work again
        p.frame();
        p.key(gui::Key::Home);
        EXPECT_EQ(p.a.locator, 0);
    }
}

// Escape leaves the value as it was; the digits typed reach no shortcut.
TEST(TypedKeys, EscapeInOutKeepsTheValue) {
    Page p;
    setup::project(p.a).tracks[0].ch.eq.out_db = -3.0f;
    p.frame();
    p.click(p.out_rect().center());
    p.frame();
    p.type("0");
    p.key(gui::Key::Escape);
    p.frame();
    p.frame();
    EXPECT_FLOAT_EQ(p.track().ch.eq.out_db, -3.0f);
    EXPECT_FALSE(p.any_muted());
    EXPECT_FALSE(p.ctx.wants_text());
}
