// The one JSON reader and writer of every document the studio keeps.
//
// The writer appends straight into a byte buffer, indented or compact, with
// members in the order the records declare them and floats spelled in their
// shortest form at their own width, so that the same document always gives
// the same bytes (fingerprints hash this text).
//
// The reader is a pull parser over the whole text. Record readers fill their
// records directly from the tokens; every error ends the read with one
// message followed by " at line L column C".
//
// Any thread that reads or writes a document (the GUI thread, the autosave
// and load workers), one reader or writer per thread at a time; both
// allocate. Never on the audio thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace json {

// ---------------------------------------------------------------- writing

class Out {
public:
    Out(std::string& buf, bool pretty) : buf_(buf), pretty_(pretty) {}

    void begin_object();
    void key(std::string_view k);
    void end_object();
    void begin_array();
    void end_array();

    void null();
    void boolean(bool v);
    void u64(std::uint64_t v);
    void i64(std::int64_t v);
    void f32(float v);
    void f64(double v);
    void str(std::string_view v);
    // A file path: must be valid UTF-8, or the write fails.
    void path(std::string_view v);
    // Pre-formatted JSON text of one value (used for values kept verbatim).
    void raw(std::string_view v);

    bool pretty() const { return pretty_; }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    void fail(std::string msg) {
        if (error_.empty()) error_ = std::move(msg);
    }
    std::string& buffer() { return buf_; }

private:
    void before_value();
    void newline_indent();

    std::string& buf_;
    bool pretty_;
    int depth_ = 0;
    bool first_ = true;         // the innermost open container has no member yet
    bool after_key_ = false;    // a key was written; the value follows directly
    std::string error_;
};

// Number texts in the writer's float layout (exposed for tests and for other writers).
void append_f64(std::string& out, double v);
void append_f32(std::string& out, float v);
void append_string(std::string& out, std::string_view v);
bool valid_utf8(std::string_view s);
// Appends the UTF-8 bytes of one code point.
void put_utf8(std::string& out, std::uint32_t cp);

// A number's text (as the reader accepts it) as a 64-bit float: false when it
// lies beyond the 64-bit range; magnitudes too small for it read as zero.
bool number_f64(std::string_view text, double& out);
// The same text as the nearest 32-bit float. A finite text beyond the 32-bit
// range reads as the largest float of its sign, so what was read is what a
// save writes back; false only where number_f64 fails.
bool number_f32(std::string_view text, float& out);

// ---------------------------------------------------------------- reading

struct Error {
    std::string message;  // full text with the position suffix
};

// Thrown inside the reader; caught at the entry points and turned into a value.
struct ParseError {
    std::string message;
};

enum class Tok : std::uint8_t { Null, True, False, Number, String, Object, Array, End, Other };

class In {
public:
    explicit In(std::string_view text) : s_(text) {}

    // Skips whitespace and tells what the next value starts with.
    Tok peek();
    char peek_char();  // after whitespace; 0 at the end

    // Containers. begin_* consume the bracket and spend one nesting level.
    void begin_object();
    // Reads the next key of an open object; false at its closing brace (consumed).
    bool next_key(std::string_view& key);
    void begin_array();
    // true when another element follows; false at the closing bracket (consumed).
    bool next_element();

    // Scalars with serde-like type errors; `expected` names what the field takes.
    std::uint64_t read_u64(std::uint64_t max, const char* expected);
    std::int64_t read_i64(const char* expected);
    double read_f64(const char* expected);
    float read_f32(const char* expected);
    bool read_bool();
    std::string read_string();
    std::string_view read_string_view(std::string& scratch);
    void read_null();
    bool try_null();  // consumes a null when one comes next

    // Reads one whole value of any kind and drops it (unknown members).
    void skip_value();
    // Reads one whole value and returns its exact text (values kept verbatim).
    std::string_view capture_value();

    // Fails on anything but whitespace after the document.
    void finish();

    [[noreturn]] void fail(const std::string& msg) const;           // at the last consumed byte
    [[noreturn]] void fail_at_peek(const std::string& msg) const;   // at the next byte
    [[noreturn]] void invalid_type(const char* expected);           // describes the next value
    [[noreturn]] void fail_after_key(const std::string& msg) const; // right after the last key read

    std::size_t pos() const { return pos_; }

private:
    void skip_ws();
    void enter();
    void leave() { ++depth_; }
    std::string unexpected_here();
    void parse_string_into(std::string& out, bool keep);
    void expect_literal(std::string_view lit);
    struct Number {
        bool is_float;
        bool negative;
        std::uint64_t u;  // magnitude when integral and it fits
        double f;
        std::string_view text;
    };
    Number parse_number();
    std::string position_suffix(std::size_t at) const;

    std::string_view s_;
    std::size_t pos_ = 0;
    std::size_t key_end_ = 0;
    int depth_ = 128;
    std::string scratch_;
};

}  // namespace json
