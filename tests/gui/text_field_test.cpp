#include <gtest/gtest.h>

#include <algorithm>

#include "harness.hpp"
#include "ui/gui/text_edit.hpp"

using gui::Key;
using gui::Rect;
using gui::Vec2;
using harness::Harness;
namespace te = gui::textedit;

// ------------------------------------------------------------ editing without a window

TEST(TextEdit, StepsByCharacterOverUtf8AndBrokenBytes) {
    const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9z";  // a é € 🎹 z
    std::vector<std::size_t> fwd{0};
    for (std::size_t i = 0; i < s.size();) fwd.push_back(i = te::next(s, i));
    EXPECT_EQ(fwd, (std::vector<std::size_t>{0, 1, 3, 6, 10, 11}));
    std::vector<std::size_t> back{s.size()};
    for (std::size_t i = s.size(); i > 0;) back.push_back(i = te::prev(s, i));
    EXPECT_EQ(back, (std::vector<std::size_t>{11, 10, 6, 3, 1, 0}));
    EXPECT_EQ(te::count(s), 5u);
    EXPECT_EQ(te::snap(s, 8), 6u) << "inside the keyboard's four bytes";
    EXPECT_EQ(te::snap(s, 99), s.size());

    // a lone continuation byte and a cut-off sequence count one byte each
    const std::string bad = "x\x80y\xE2\x82";
    std::size_t i = 1;
    EXPECT_EQ(te::decode(bad, i), U'\xFFFD');
    EXPECT_EQ(i, 2u);
    EXPECT_EQ(te::count(bad), 5u);
    EXPECT_EQ(te::prev(bad, bad.size()), 4u);
    std::string out;
    te::append_utf8(out, U'\x1F3B9');
    te::append_utf8(out, 0xD800);  // a surrogate is no character
    EXPECT_EQ(out, "\xF0\x9F\x8E\xB9\xEF\xBF\xBD");
}

TEST(TextEdit, WordSteps) {
    struct Case {
        std::string text;
        std::size_t at;
        std::size_t right, left;
        std::pair<std::size_t, std::size_t> word;
    };
    const std::string u = "gr\xC3\xBC\xC3\x9F" "e  Welt";  // "grüße  Welt": ü and ß are letters
    const Case cases[] = {
        {"hello world", 0, 5, 0, {0, 5}},
        {"hello world", 5, 11, 0, {5, 6}},
        {"hello world", 7, 11, 6, {6, 11}},
        {"hello world", 11, 11, 6, {6, 11}},
        {"a.b  c", 1, 3, 0, {1, 2}},
        {"  lead", 0, 6, 0, {0, 2}},
        {"snake_case x", 3, 10, 0, {0, 10}},
        {u, 3, 7, 0, {0, 7}},
        {u, 8, 13, 0, {7, 9}},
        {u, 13, 13, 9, {9, 13}},
        {"", 0, 0, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " @" + std::to_string(c.at));
        EXPECT_EQ(te::word_right(c.text, c.at), c.right);
        EXPECT_EQ(te::word_left(c.text, c.at), c.left);
        EXPECT_EQ(te::word_at(c.text, c.at), c.word);
    }
    EXPECT_FALSE(te::word_char(U'\x2014')) << "an em dash parts words";
    EXPECT_TRUE(te::word_char(U'\x65E5'));
}

TEST(TextEdit, InsertAndErase) {
    std::string t = "ab";
    te::Edit e;
    e.move(1, false);
    EXPECT_TRUE(e.insert(t, "x\ny\r\nz\tw\x01"));
    EXPECT_EQ(t, "ax y z wb") << "line breaks and tabs turn into spaces, control characters go";
    EXPECT_EQ(e.caret, 8u);

    // a filter and a length limit; the selection makes room
    std::string n = "12";
    te::Edit d;
    d.move(2, false);
    const te::Filter digits = [](char32_t c) { return c >= '0' && c <= '9'; };
    EXPECT_TRUE(d.insert(n, "3a4b5", digits, 4));
    EXPECT_EQ(n, "1234");
    EXPECT_FALSE(d.insert(n, "9", digits, 4)) << "full";
    d.anchor = 0;
    d.caret = 2;
    EXPECT_TRUE(d.insert(n, "\xC3\xA9\xC3\xA9\xC3\xA9", {}, 4));
    EXPECT_EQ(n, "\xC3\xA9\xC3\xA9" "34") << "limits count characters, not bytes";

    std::string w = "one two  three";
    te::Edit b;
    b.move(w.size(), false);
    EXPECT_TRUE(b.erase_back(w, true));
    EXPECT_EQ(w, "one two  ");
    EXPECT_TRUE(b.erase_back(w, true));
    EXPECT_EQ(w, "one ");
    b.move(0, false);
    EXPECT_TRUE(b.erase_forward(w, true));
    EXPECT_EQ(w, " ");
    EXPECT_TRUE(b.erase_forward(w, false));
    EXPECT_FALSE(b.erase_forward(w, false));
    EXPECT_FALSE(b.erase_back(w, false));

    std::string m = "x\xE2\x82\xAC";
    te::Edit c;
    c.move(m.size(), false);
    EXPECT_TRUE(c.erase_back(m, false));
    EXPECT_EQ(m, "x") << "Backspace takes the whole character";
}

// ------------------------------------------------------------ the field in frames

namespace {

// Keys, then typed text, for one frame, and the text they leave.
struct Step {
    std::vector<std::pair<Key, std::uint8_t>> keys;
    std::string typed;
    std::string expect;
};

// Each step in a frame of its own; the field takes the keys it uses.
template <class F>
void run_steps(F& f, const std::vector<Step>& steps) {
    for (const auto& s : steps) {
        SCOPED_TRACE(s.expect);
        for (const auto& [k, m] : s.keys) f.h.key(k, m);
        f.h.type(s.typed);
        f.frame();
        EXPECT_EQ(f.text, s.expect);
        EXPECT_TRUE(f.took_keys()) << "the field takes the keys it uses";
    }
}

struct Field {
    Harness h;
    std::string text;
    gui::TextFieldOptions opts;
    gui::TextResponse last;
    bool later_saw_key = false;  // a widget after the field still saw a key

    Field() { opts.width = 200; }
    bool took_keys() const { return !later_saw_key; }
    void draw(gui::Ui& ui) {
        last = ui.text_field("name", text, opts);
        const auto& keys = ui.ctx().input().keys;
        later_saw_key = std::any_of(keys.begin(), keys.end(), [](const gui::KeyEvent& k) { return k.down; });
    }
    std::function<void(gui::Ui&)> fn() {
        return [this](gui::Ui& ui) { draw(ui); };
    }
    void frame() { h.frame(fn()); }
    gui::Rect box() const { return last.rect; }
    // the x where the caret before character byte `at` would stand
    float x_at(std::size_t at) {
        float x = 0;
        h.frame([&](gui::Ui& ui) {
            draw(ui);
            x = ui.text_size(text.substr(0, at)).x;
        });
        return box().min.x + 8.0f + x;  // the field's inner edge is the button padding in
    }
    // a click on its own, not the second of a double click
    void click_at(float x) {
        h.in.time += 1.0;
        h.click({x, box().center().y}, fn());
    }
    void focus() {
        frame();
        click_at(box().max.x - 2);
    }
};

}  // namespace

TEST(TextField, TypesEditsAndMovesByCharactersAndWords) {
    Field f;
    ASSERT_TRUE(f.h.fonts);
    f.focus();
    EXPECT_TRUE(f.last.editing);
    EXPECT_TRUE(f.h.ctx.wants_text());
    f.h.type("Hello w\xC3\xB6rld");
    f.frame();
    EXPECT_EQ(f.text, "Hello w\xC3\xB6rld");
    EXPECT_TRUE(f.last.changed);

    run_steps(f, {
        {{{Key::Backspace, gui::NoMods}}, "", "Hello w\xC3\xB6rl"},
        {{{Key::Left, gui::NoMods}, {Key::Left, gui::NoMods}}, "X", "Hello w\xC3\xB6Xrl"},
        {{{Key::Left, gui::Ctrl}}, "[", "Hello [w\xC3\xB6Xrl"},
        {{{Key::Right, gui::Ctrl}}, "]", "Hello [w\xC3\xB6Xrl]"},
        {{{Key::Backspace, gui::Ctrl}}, "", "Hello ["},
        {{{Key::Home, gui::NoMods}, {Key::Delete, gui::Ctrl}}, "", " ["},
        {{{Key::End, gui::NoMods}, {Key::Left, gui::Shift}}, "!", " !"},
        {{{gui::letter('A'), gui::Ctrl}}, "new", "new"},
        {{{Key::Home, gui::NoMods}, {Key::End, gui::Shift}, {Key::Delete, gui::NoMods}}, "", ""},
    });
}

TEST(TextField, KeysAndTextOfOneFrameKeepTheirOrder) {
    Field f;
    f.focus();
    f.h.type("ab");
    f.h.key(Key::Backspace);
    f.h.type("c");
    f.h.key(Key::Left);
    f.h.type("d");
    f.frame();
    EXPECT_EQ(f.text, "adc");
}

TEST(TextField, ClipboardCopyCutAndPaste) {
    Field f;
    f.text = "copy this";
    f.focus();
    f.h.key(Key::Left, gui::Ctrl | gui::Shift);  // selects "this"
    f.h.key(gui::letter('C'), gui::Ctrl);
    f.frame();
    EXPECT_EQ(f.h.clipboard, "this");
    f.h.key(Key::Home);
    f.h.key(gui::letter('V'), gui::Ctrl);
    f.frame();
    EXPECT_EQ(f.text, "thiscopy this");
    f.h.key(gui::letter('A'), gui::Ctrl);
    f.h.key(gui::letter('X'), gui::Ctrl);
    f.frame();
    EXPECT_EQ(f.text, "");
    EXPECT_EQ(f.h.clipboard, "thiscopy this");
    // a pasted line break joins the line; the other chords of the insert key
    f.h.clipboard = "two\nlines";
    f.h.key(Key::Insert, gui::Shift);
    f.frame();
    EXPECT_EQ(f.text, "two lines");
    f.h.key(Key::Left, gui::Shift);
    f.h.key(Key::Delete, gui::Shift);
    f.frame();
    EXPECT_EQ(f.text, "two line");
    EXPECT_EQ(f.h.clipboard, "s");
    // nothing selected copies nothing
    f.h.key(gui::letter('C'), gui::Ctrl);
    f.frame();
    EXPECT_EQ(f.h.clipboard, "s");
}

TEST(TextField, EnterSubmitsEscapeRevertsAClickElsewhereLeaves) {
    Field f;
    f.text = "Kick";
    f.focus();
    f.h.type(" 2");
    f.h.key(Key::Enter);
    f.frame();
    EXPECT_TRUE(f.last.submitted);
    EXPECT_TRUE(f.last.lost_focus);
    EXPECT_FALSE(f.last.editing);
    EXPECT_EQ(f.text, "Kick 2");
    f.frame();
    f.frame();
    EXPECT_FALSE(f.h.ctx.wants_text()) << "the window's keys work again";
    f.h.type("zz");
    f.frame();
    EXPECT_EQ(f.text, "Kick 2") << "typing goes nowhere once it has left";

    f.click_at(f.box().max.x - 2);
    f.h.key(Key::Backspace);
    f.h.key(Key::Backspace);
    f.h.type("Snare");
    f.frame();
    EXPECT_EQ(f.text, "KickSnare");
    f.h.key(Key::Escape);
    f.frame();
    EXPECT_TRUE(f.last.cancelled);
    EXPECT_TRUE(f.last.changed);
    EXPECT_EQ(f.text, "Kick 2") << "Escape puts back the text it had when the keyboard came";

    f.click_at(f.box().max.x - 2);
    f.h.type("!");
    f.frame();
    f.h.click({f.box().max.x + 100, f.box().max.y + 100}, f.fn());
    EXPECT_FALSE(f.last.editing);
    EXPECT_EQ(f.text, "Kick 2!");
    f.h.type("?");
    f.frame();
    EXPECT_EQ(f.text, "Kick 2!");
}

TEST(TextField, PointerPlacesSelectsAndTakesWords) {
    Field f;
    f.text = "hello brave world";
    f.frame();
    // a click between "hello " and "brave" places the caret there
    f.click_at(f.x_at(6) + 0.5f);
    f.h.type("|");
    f.frame();
    EXPECT_EQ(f.text, "hello |brave world");
    // a drag from the start of "brave" to the end of it selects it
    f.h.in.time += 1.0;
    f.h.drag({f.x_at(7) + 0.5f, f.box().center().y}, {f.x_at(12) + 0.5f, f.box().center().y}, f.fn());
    f.h.type("bold");
    f.frame();
    EXPECT_EQ(f.text, "hello |bold world");
    // Shift and a click extends from the caret
    f.click_at(f.x_at(0) + 0.5f);
    f.h.in.mods = gui::Shift;
    f.click_at(f.x_at(5) + 0.5f);
    f.h.in.mods = gui::NoMods;
    f.h.type("HELLO");
    f.frame();
    EXPECT_EQ(f.text, "HELLO |bold world");
    // a double click takes the word under it
    const Vec2 on_world{f.x_at(14), f.box().center().y};
    f.h.click(on_world, f.fn());
    f.h.click(on_world, f.fn());
    f.h.type("sea");
    f.frame();
    EXPECT_EQ(f.text, "HELLO |bold sea");
}

TEST(TextField, LongTextScrollsToKeepTheCaretInView) {
    Field f;
    f.opts.width = 120;
    f.focus();
    std::string letters;
    for (int i = 0; i < 60; ++i) letters += char('a' + i % 26);
    f.h.type(letters);
    f.frame();
    ASSERT_EQ(f.text, letters);
    // the end shows: a click at the field's left edge lands far into the text
    f.click_at(f.box().min.x + 9);
    f.h.type("#");
    f.frame();
    const auto hash = f.text.find('#');
    EXPECT_GT(hash, 30u);
    EXPECT_LT(hash, 60u);
    // Home scrolls back to the start
    f.h.key(Key::Home);
    f.frame();
    f.click_at(f.box().min.x + 9);
    f.h.type("^");
    f.frame();
    EXPECT_EQ(f.text.find('^'), 0u);
}

TEST(TextField, FilterLimitPlaceholderAndProgramFocus) {
    Field f;
    f.opts.accepts = [](char32_t c) { return c >= '0' && c <= '9'; };
    f.opts.max_chars = 3;
    f.opts.placeholder = "BPM";
    f.frame();
    const auto drawn = f.h.sink.entries.size();
    EXPECT_GT(drawn, 2u) << "the box and the placeholder";

    f.h.ctx.focus(gui::Id::root().with("name"));
    f.frame();
    EXPECT_TRUE(f.last.editing);
    f.h.type("1a2b3 4");
    f.frame();
    EXPECT_EQ(f.text, "123");

    // focus from the program selects the whole text: typing replaces it
    f.h.click({f.box().max.x + 50, f.box().center().y}, f.fn());
    f.h.ctx.focus(gui::Id::root().with("name"));
    f.frame();
    f.h.type("90");
    f.frame();
    EXPECT_EQ(f.text, "90");

    // disabled, it lets the keyboard go and takes nothing
    bool off = true;
    f.h.frame([&](gui::Ui& ui) { ui.disabled(off, [&](gui::Ui& u) { f.last = u.text_field("name", f.text, f.opts); }); });
    EXPECT_FALSE(f.last.editing);
    f.h.type("5");
    f.h.frame([&](gui::Ui& ui) { ui.disabled(off, [&](gui::Ui& u) { f.last = u.text_field("name", f.text, f.opts); }); });
    EXPECT_EQ(f.text, "90");
}

// Under an id of the caller's own the field keeps its memory and focus
// wherever it is laid out; a field whose Escape keeps the text lets go
// with what was typed, even typed in the same frame.
TEST(TextField, CallerIdAndAnEscapeThatKeepsTheText) {
    Field f;
    f.text = "pad";
    const gui::Id id = gui::Id::root().with("kit").with(std::uint64_t(36));
    f.opts.escape_restores = false;
    bool nested = false;
    auto draw = [&](gui::Ui& ui) {
        if (nested) ui.horizontal([&](gui::Ui& row) { f.last = row.text_field(id, f.text, f.opts); });
        else f.last = ui.text_field(id, f.text, f.opts);
    };
    f.h.ctx.focus(id);
    f.h.frame(draw);
    EXPECT_TRUE(f.last.editing);
    f.h.key(Key::End);
    f.h.type(" 1");
    f.h.frame(draw);
    nested = true;  // laid out in a row now: the same field goes on
    f.h.type("6");
    f.h.key(Key::Escape);
    f.h.frame(draw);
    EXPECT_TRUE(f.last.cancelled);
    EXPECT_FALSE(f.last.editing);
    EXPECT_EQ(f.text, "pad 16");
}

TEST(TextField, OtherKeysStayForTheRestOfTheWindow) {
    Field f;
    f.focus();
    std::vector<gui::KeyEvent> seen;
    auto draw = [&](gui::Ui& ui) {
        f.last = ui.text_field("name", f.text, f.opts);
        seen = ui.ctx().input().keys;
    };
    f.h.key(Key::Down);
    f.h.key(gui::letter('S'), gui::Ctrl);
    f.h.key(Key::F1);
    f.h.key(Key::Tab);
    f.h.key(Key::Space);
    f.h.type(" ");
    f.h.frame(draw);
    std::vector<Key> downs;
    for (const auto& k : seen)
        if (k.down) downs.push_back(k.key);
    EXPECT_EQ(downs, (std::vector<Key>{Key::Down, gui::letter('S'), Key::F1, Key::Tab}));
    EXPECT_EQ(f.text, " ");
}

// In a moved and scaled layer the pointer is mapped back and the text is
// drawn inside the field's own box.
TEST(TextField, WorksInAScaledLayer) {
    Harness h;
    std::string text = "abc";
    gui::TextResponse last;
    const gui::Transform xf{1.5f, {100, 50}};
    auto draw = [&](gui::Ui& ui) {
        ui.layer({{0, 0}, {800, 600}}, xf, {{0, 0}, {400, 300}}, ui.make_id("layer"), [&](gui::Ui& l) {
            gui::TextFieldOptions o;
            o.width = 150;
            last = l.text_field("scaled", text, o);
        });
    };
    h.frame(draw);
    const gui::Rect on_screen = xf.apply(last.rect);
    h.click({on_screen.max.x - 3, on_screen.center().y}, draw);
    ASSERT_TRUE(last.editing);
    h.type("d");
    h.frame(draw);
    EXPECT_EQ(text, "abcd");
    // the glyphs lie inside their clip, and the clip inside the field
    std::size_t glyph_meshes = 0;
    for (const auto& e : h.sink.entries) {
        if (e.mesh.texture == 0) continue;
        ++glyph_meshes;
        EXPECT_FALSE(e.clip.empty());
        EXPECT_GE(e.clip.min.x, on_screen.min.x - 0.01f);
        EXPECT_LE(e.clip.max.x, on_screen.max.x + 0.01f);
        for (const auto& v : e.mesh.vertices) {
            EXPECT_GE(v.pos.x, on_screen.min.x);
            EXPECT_LE(v.pos.y, on_screen.max.y);
        }
    }
    EXPECT_EQ(glyph_meshes, 1u);
}

// ------------------------------------------------------------ text of several lines

TEST(TextEdit, WrapsAtSpacesLineBreaksAndWideWords) {
    // every character ten units wide
    const te::Carets tens = [](std::string_view s) {
        std::vector<float> x;
        for (std::size_t i = 0, k = 0;; i = te::next(s, i), ++k) {
            x.push_back(10.0f * float(k));
            if (i >= s.size()) break;
        }
        return x;
    };
    struct Case {
        std::string text;
        float width;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"", 100, {""}},
        {"short", 100, {"short"}},
        {"exactly ten", 110, {"exactly ten"}},
        {"one two three", 80, {"one two ", "three"}},
        {"one   two", 40, {"one   ", "two"}},
        {"a\n\nb\n", 100, {"a", "", "b", ""}},
        {"abcdefghij", 40, {"abcd", "efgh", "ij"}},
        {"go abcdefghij", 40, {"go ", "abcd", "efgh", "ij"}},
        {"x y", 0, {"x ", "y"}},
        {"\xC3\xA9t\xC3\xA9 ok", 40, {"\xC3\xA9t\xC3\xA9 ", "ok"}},
        {"trailing   ", 50, {"trail", "ing   "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.width));
        const auto rows = te::wrap(c.text, c.width, tens);
        std::vector<std::string> got;
        for (const auto& r : rows) got.push_back(c.text.substr(r.begin, r.end - r.begin));
        EXPECT_EQ(got, c.rows);
    }
    // the caret at a wrapped row's end stands on the next row; at a line break, on its own
    const std::string t = "one two three\nfour";
    const auto rows = te::wrap(t, 80, tens);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(te::row_of(rows, 0), 0u);
    EXPECT_EQ(te::row_of(rows, 8), 1u);
    EXPECT_EQ(te::row_of(rows, 13), 1u);
    EXPECT_EQ(te::row_of(rows, 14), 2u);
    EXPECT_EQ(te::row_of(rows, t.size()), 2u);
}

TEST(TextEdit, InsertKeepsLineBreaksWhenAskedTo) {
    std::string t;
    te::Edit e;
    EXPECT_TRUE(e.insert(t, "a\r\nb\rc\nd\te\x01", {}, 0, true));
    EXPECT_EQ(t, "a\nb\nc\nd e");
    // a filter is not asked about line breaks, and they count against the limit
    std::string n;
    te::Edit d;
    EXPECT_TRUE(d.insert(n, "1\n2x\n3", [](char32_t c) { return c >= '0' && c <= '9'; }, 4, true));
    EXPECT_EQ(n, "1\n2\n");
}

namespace {

struct Area {
    Harness h;
    std::string text;
    gui::TextFieldOptions opts;
    gui::TextResponse last;
    std::vector<gui::KeyEvent> left;  // the keys the area left for the rest of the window

    Area() { opts.width = 200; }
    bool took_keys() const {
        return std::none_of(left.begin(), left.end(), [](const gui::KeyEvent& k) { return k.down; });
    }
    void draw(gui::Ui& ui) {
        last = ui.text_area("note", text, opts);
        left = ui.ctx().input().keys;
    }
    std::function<void(gui::Ui&)> fn() {
        return [this](gui::Ui& ui) { draw(ui); };
    }
    void frame() { h.frame(fn()); }
    void keys(std::initializer_list<std::pair<Key, std::uint8_t>> ks, const std::string& then = {}) {
        for (const auto& [k, m] : ks) h.key(k, m);
        h.type(then);
        frame();
    }
    void focus() {
        frame();
        h.in.time += 1.0;
        h.click({last.rect.max.x - 2, last.rect.min.y + 6}, fn());
    }
    float line() {
        float l = 0;
        h.frame([&](gui::Ui& ui) {
            draw(ui);
            l = ui.text_size("").y;
        });
        return l;
    }
};

}  // namespace

TEST(TextArea, EnterArrowsAndRowEndsMoveAcrossLines) {
    Area a;
    ASSERT_TRUE(a.h.fonts);
    a.focus();
    a.h.type("first");
    a.h.key(Key::Enter);
    a.h.type("second line");
    a.h.key(Key::Enter);
    a.h.type("3");
    a.frame();
    EXPECT_EQ(a.text, "first\nsecond line\n3");
    EXPECT_TRUE(a.last.editing) << "Enter makes a new line and keeps the keyboard";
    EXPECT_FALSE(a.last.submitted);

    run_steps(a, {
        // Up from the end of "3" lands after "s" of "second"; the column is kept through a short row
        {{{Key::Up, gui::NoMods}}, "|", "first\ns|econd line\n3"},
        {{{Key::Backspace, gui::NoMods}, {Key::Up, gui::NoMods}}, "^", "f^irst\nsecond line\n3"},
        {{{Key::Backspace, gui::NoMods}, {Key::Up, gui::NoMods}}, "<", "<first\nsecond line\n3"},
        {{{Key::Backspace, gui::NoMods}, {Key::End, gui::NoMods}}, ">", "first>\nsecond line\n3"},
        {{{Key::Backspace, gui::NoMods}, {Key::Down, gui::NoMods}, {Key::Home, gui::NoMods}}, "[", "first\n[second line\n3"},
        {{{Key::Down, gui::NoMods}, {Key::Down, gui::NoMods}}, "]", "first\n[second line\n3]"},
        {{{Key::Home, gui::Ctrl}}, "{", "{first\n[second line\n3]"},
        {{{Key::End, gui::Ctrl}, {Key::Backspace, gui::NoMods}, {Key::Backspace, gui::NoMods}, {Key::Backspace, gui::NoMods}},
         "", "{first\n[second line"},
        // Right at a line's end goes over the break; Backspace at a line's start joins the lines
        {{{Key::Home, gui::Ctrl}, {Key::End, gui::NoMods}, {Key::Right, gui::NoMods}, {Key::Backspace, gui::NoMods}},
         "", "{first[second line"},
    });
}

TEST(TextArea, SelectionAndClipboardAcrossLines) {
    Area a;
    a.text = "kick\nsnare\nhat";
    a.focus();
    // from the end of "kick" down one row and to its end: the break and "snare"
    a.keys({{Key::Home, gui::Ctrl}, {Key::End, gui::NoMods}, {Key::Down, gui::Shift}, {Key::End, gui::Shift}});
    a.keys({{gui::letter('C'), gui::Ctrl}});
    EXPECT_EQ(a.h.clipboard, "\nsnare");
    a.keys({{gui::letter('X'), gui::Ctrl}});
    EXPECT_EQ(a.text, "kick\nhat");
    // a paste keeps its line breaks, a CR LF as one
    a.h.clipboard = "tom\r\nclap\n";
    a.keys({{Key::End, gui::Ctrl}, {gui::letter('V'), gui::Ctrl}});
    EXPECT_EQ(a.text, "kick\nhattom\nclap\n");
    // the selection is painted on every row it covers
    auto plain = [&] {
        return std::count_if(a.h.sink.entries.begin(), a.h.sink.entries.end(), [](const auto& e) { return e.mesh.texture == 0; });
    };
    a.keys({{Key::Right, gui::NoMods}});
    const auto unselected = plain();
    a.keys({{gui::letter('A'), gui::Ctrl}});
    EXPECT_EQ(plain() - unselected, 3) << "the three rows with text are tinted, the empty last one not";
    // Escape lets the keyboard go and puts the text back
    a.keys({{Key::Escape, gui::NoMods}});
    EXPECT_TRUE(a.last.lost_focus);
    EXPECT_EQ(a.text, "kick\nsnare\nhat");
}

TEST(TextArea, WrapsToItsWidthAndGrowsUpToItsRowsThenScrolls) {
    Area a;
    a.opts.width = 180;
    a.opts.max_rows = 3;
    const float line = a.line();
    const float one = a.last.rect.height();
    EXPECT_NEAR(one, line + 2 * 4.0f, 4.0f) << "one row high while empty";
    a.focus();
    a.h.type("the bridge goes twice round then a long fill into the last chorus, key change up");
    a.frame();
    a.frame();  // the box takes its height in the next frame
    // every shown row fits inside the box: measured with the field's own font
    float widest = 0;
    std::size_t first_end = 0;
    std::size_t nrows = 0;
    a.h.frame([&](gui::Ui& ui) {
        a.draw(ui);
        const float room = 180 - 2 * ui.style().button_padding.x - 1;
        const auto rows = te::wrap(a.text, room, [&](std::string_view s) {
            std::vector<float> x{0};
            for (std::size_t i = 0; i < s.size();) x.push_back(ui.text_size(s.substr(0, i = te::next(s, i))).x);
            return x;
        });
        nrows = rows.size();
        first_end = rows[0].end;
        for (const auto& r : rows) {
            std::string row = a.text.substr(r.begin, r.end - r.begin);
            while (!row.empty() && row.back() == ' ') row.pop_back();  // spaces hang past the edge
            widest = std::max(widest, ui.text_size(row).x);
            EXPECT_LE(ui.text_size(row).x, room + 0.5f) << row;
        }
    });
    EXPECT_GT(nrows, 3u);
    EXPECT_GT(widest, 180 * 0.6f) << "rows are filled, not cut early";
    EXPECT_NEAR(a.last.rect.height(), 3 * line + (one - line), 0.5f) << "three rows, then it scrolls";
    // the caret's row is in view: a click on the bottom row lands in the text's last rows
    a.h.in.time += 1;
    a.h.click({a.last.rect.min.x + 10, a.last.rect.max.y - 6}, a.fn());
    a.h.type("#");
    a.frame();
    EXPECT_GT(a.text.find('#'), a.text.size() / 2);
    // Ctrl+Home scrolls to the top
    a.keys({{Key::Backspace, gui::NoMods}, {Key::Home, gui::Ctrl}});
    a.h.in.time += 1;
    a.h.click({a.last.rect.min.x + 8.5f, a.last.rect.min.y + 6}, a.fn());
    a.h.type("^");
    a.frame();
    EXPECT_EQ(a.text.find('^'), 0u);
    // End on a row that wraps stops before the space it wraps at, Down then
    // Up come back to it
    a.keys({{Key::Backspace, gui::NoMods}, {Key::End, gui::NoMods}, {Key::Down, gui::NoMods}, {Key::Up, gui::NoMods}}, "|");
    EXPECT_EQ(a.text.substr(first_end - 1, 2), "| ");
    // the wheel scrolls it down again
    a.keys({{Key::Backspace, gui::NoMods}});
    a.h.move({a.last.rect.min.x + 10, a.last.rect.center().y});
    for (int i = 0; i < 3; ++i) {
        a.h.in.wheel = {0, -1};
        a.frame();
    }
    a.h.in.time += 1;
    a.h.click({a.last.rect.min.x + 10, a.last.rect.min.y + 6}, a.fn());
    a.h.type("~");
    a.frame();
    EXPECT_GT(a.text.find('~'), 0u) << "the top row shown is no longer the first";
    // without a limit it shows every row
    a.opts.max_rows = 0;
    a.frame();
    a.frame();
    EXPECT_NEAR(a.last.rect.height(), float(nrows) * line + (one - line), 0.5f);
}

// The caret of a field that has the keyboard is the style's caret width
// wide, a row high, in the style's accent.
TEST(TextField, TheCaretTakesItsWidthAndTheAccentFromTheStyle) {
    const gui::Rgba accent{62, 136, 255, 255};
    for (const float width : {1.0f, 2.0f, 3.0f}) {
        SCOPED_TRACE(width);
        Field f;
        ASSERT_TRUE(f.h.fonts);
        f.text = "Hello";
        const auto draw = [&](gui::Ui& ui) {
            ui.style().caret_width = width;
            ui.style().accent = accent;
            f.draw(ui);
        };
        f.h.frame(draw);
        f.h.in.time += 1.0;
        f.h.click({f.box().max.x - 2, f.box().center().y}, draw);
        f.h.frame(draw);
        ASSERT_TRUE(f.last.editing);
        const std::uint32_t col = gui::premultiplied(accent);
        std::vector<Rect> carets;
        for (const auto& e : f.h.sink.entries) {
            if (e.mesh.vertices.empty() || e.mesh.vertices[0].color != col) continue;
            gui::RecordingSink one;
            one.entries.push_back(e);
            const Rect b = one.bounds();
            if (b.width() < 10) carets.push_back(b);
        }
        ASSERT_EQ(carets.size(), 1u) << "one caret, in the accent";
        // the painter's fringe adds half a point on each side
        EXPECT_NEAR(carets[0].width(), width + 1.0f, 0.3f);
        EXPECT_GT(carets[0].height(), 10.0f);
        EXPECT_GT(carets[0].min.x, f.box().min.x + 8);
    }
}
