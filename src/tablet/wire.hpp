// The tablet remote's wire formats, kept apart from the sockets so that they
// can be read from memory: the HTTP request head, WebSocket frame headers
// (RFC 6455), SHA-1 and Base64 for the handshake, and JSON texts of the
// messages.
//
// Pure functions on the bytes given; any thread. They allocate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace remote {

// Caps on what a peer may send before the connection is closed.
inline constexpr std::size_t MAX_HEAD = 16384;        // bytes held before one more is appended
inline constexpr std::size_t MAX_HEADER_LINES = 100;  // lines of a head, request line included
inline constexpr std::uint64_t MAX_FRAME = 1048576;   // payload bytes of one WebSocket frame

// One HTTP request head, as far as the server looks at it.
struct Head {
    std::string path;             // before the first "?" of the target; "/" when none
    std::string query;            // after it
    std::string code;             // the first "k=" part of the query, taken literally
    std::optional<std::string> ws_key;  // the Sec-WebSocket-Key value, trimmed
};

// Collects a head byte by byte up to its blank line.
class HeadReader {
public:
    enum class Step { More, Done, TooLong };
    Step add(char c);
    const std::string& bytes() const { return buf_; }

private:
    std::string buf_;
};

// Reads a complete head (ending with CR LF CR LF); none when it has more than
// MAX_HEADER_LINES lines. Invalid UTF-8 is replaced.
std::optional<Head> parse_head(std::string_view bytes);

std::array<std::uint8_t, 20> sha1(std::string_view data);
std::string base64(const std::uint8_t* data, std::size_t n);
// The Sec-WebSocket-Accept value for a client key.
std::string accept_key(std::string_view key);

// Compares two texts in time that depends on their lengths only.
bool same_code(std::string_view a, std::string_view b);

// One WebSocket frame as read from a client, payload unmasked.
struct Frame {
    bool fin = false;
    std::uint8_t opcode = 0;
    std::string payload;
};

// Reads exactly n bytes into the buffer; false when the peer closed or failed.
using ReadExact = std::function<bool(std::uint8_t*, std::size_t)>;
// `Refused` is a frame a server must not take (RFC 6455): from a client
// without a mask when `masked` asks for one, or a control frame (close, ping,
// pong) longer than 125 bytes.
enum class FrameRead { Ok, Closed, TooLong, Refused };
FrameRead read_frame(const ReadExact& read, Frame& out, bool masked = false);

// The header of a server frame (never masked) for a payload of n bytes.
std::string frame_header(std::uint8_t opcode, std::uint64_t n);

// A JSON number in its shortest form that reads back the same, without a
// fraction when whole and never in exponent form.
std::string plain_number(double v);

}  // namespace remote
