// Editing UTF-8 text: steps by character and by word, the caret and
// selection of a text field with the edits its keys make, and the rows a
// text of several lines wraps into. Offsets
// are byte offsets that always stand on the start of a character; bytes that
// are not UTF-8 count as one character each.
//
// Any thread; plain values and functions of their arguments.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gui::textedit {

// The character at `i` (U+FFFD for a byte that starts none); `i` moves past it.
char32_t decode(std::string_view s, std::size_t& i);
void append_utf8(std::string& out, char32_t c);
std::size_t next(std::string_view s, std::size_t at);
std::size_t prev(std::string_view s, std::size_t at);
std::size_t count(std::string_view s);
// Letters, digits, '_' and every character past ASCII but spaces and
// punctuation make words.
bool word_char(char32_t c);
// The end of the word at or after `at` (Ctrl+Right), the start of the word
// before it (Ctrl+Left).
std::size_t word_right(std::string_view s, std::size_t at);
std::size_t word_left(std::string_view s, std::size_t at);
// The word around `at` (a double click): [first, second).
std::pair<std::size_t, std::size_t> word_at(std::string_view s, std::size_t at);
// `at` moved back to the start of the character it falls in, and into the text.
std::size_t snap(std::string_view s, std::size_t at);

// One shown row of a wrapped text: the bytes [begin, end), without the line
// break that may end it.
struct Row {
    std::size_t begin = 0, end = 0;
    friend bool operator==(const Row&, const Row&) = default;
};
// Where a character's row starts: `carets` gives, for one line of text, the
// pen's place before each character and after the last (as a galley's).
using Carets = std::function<std::vector<float>(std::string_view)>;
// The rows of `s` in a field `width` wide (in the carets' unit): a row ends
// at each line break, and where the next character would pass the width,
// after the last space that fits (spaces hang past the edge); a word wider
// than the field is cut where it reaches the edge. A row holds one
// character at least; an empty text, and the end after a final line break,
// are empty rows.
std::vector<Row> wrap(std::string_view s, float width, const Carets& carets);
// The row the caret at `at` stands on (at a row's end that the next row
// starts from, the next row).
std::size_t row_of(const std::vector<Row>& rows, std::size_t at);

// Which characters a field takes: none passes every character but control
// characters; a filter is asked only about characters that pass that.
using Filter = std::function<bool(char32_t)>;

// A caret and the other end of the selection (equal: nothing selected).
struct Edit {
    std::size_t caret = 0, anchor = 0;

    bool selected() const { return caret != anchor; }
    std::size_t low() const { return caret < anchor ? caret : anchor; }
    std::size_t high() const { return caret < anchor ? anchor : caret; }
    std::string selection(std::string_view text) const { return std::string(text.substr(low(), high() - low())); }
    void select_all(std::string_view text) {
        anchor = 0;
        caret = text.size();
    }
    // Moves the caret; with `extend` the selection follows it, else it collapses.
    void move(std::size_t to, bool extend) {
        caret = to;
        if (!extend) anchor = to;
    }
    // Keeps both ends on characters of `text` (which may have changed outside).
    void hold(std::string_view text) {
        caret = snap(text, caret);
        anchor = snap(text, anchor);
    }

    // Each edit returns whether the text changed.
    // Replaces the selection with `typed`: line breaks become spaces (with
    // `lines`, they stay, each CR LF or CR as one LF), tabs spaces,
    // characters the filter refuses are dropped, and no more are taken than
    // `max_chars` allows (0: any number).
    bool insert(std::string& text, std::string_view typed, const Filter& filter = {}, std::size_t max_chars = 0,
                bool lines = false);
    // Backspace and Delete: the selection, or one character or word (`word`) before or after the caret.
    bool erase_back(std::string& text, bool word);
    bool erase_forward(std::string& text, bool word);
    bool erase_selection(std::string& text);
};

}  // namespace gui::textedit
