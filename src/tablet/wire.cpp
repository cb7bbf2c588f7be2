#include "tablet/wire.hpp"

#include "base/text.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace remote {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

bool same_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

HeadReader::Step HeadReader::add(char c) {
    if (buf_.size() > MAX_HEAD) return Step::TooLong;
    buf_.push_back(c);
    const std::size_t n = buf_.size();
    if (n >= 4 && buf_.compare(n - 4, 4, "\r\n\r\n") == 0) return Step::Done;
    return Step::More;
}

std::optional<Head> parse_head(std::string_view bytes) {
    const std::string text = text::lossy(bytes);
    std::string_view rest = text;
    // The blank line closes the head; lines are counted up to it.
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = rest.find('\n', at)) != std::string_view::npos; ++at) ++lines;
    if (lines > MAX_HEADER_LINES + 1) return std::nullopt;

    Head h;
    bool first = true;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            first = false;
            // The target is the second word of the request line.
            std::string_view l = line;
            std::string_view words[2];
            int n = 0;
            while (n < 2) {
                while (!l.empty() && is_space(l.front())) l.remove_prefix(1);
                if (l.empty()) break;
                std::size_t e = 0;
                while (e < l.size() && !is_space(l[e])) ++e;
                words[n++] = l.substr(0, e);
                l.remove_prefix(e);
            }
            const std::string_view target = n == 2 ? words[1] : std::string_view("/");
            const std::size_t q = target.find('?');
            h.path = std::string(target.substr(0, q));
            if (q != std::string_view::npos) h.query = std::string(target.substr(q + 1));
        }
        const std::size_t colon = line.find(':');
        if (!h.ws_key && colon != std::string_view::npos &&
            same_ascii_nocase(trim(line.substr(0, colon)), "Sec-WebSocket-Key"))
            h.ws_key = std::string(trim(line.substr(colon + 1)));
    }
    std::string_view q = h.query;
    while (true) {
        const std::size_t amp = q.find('&');
        const std::string_view part = q.substr(0, amp);
        if (part.substr(0, 2) == "k=") {
            h.code = std::string(part.substr(2));
            break;
        }
        if (amp == std::string_view::npos) break;
        q.remove_prefix(amp + 1);
    }
    return h;
}

std::array<std::uint8_t, 20> sha1(std::string_view data) {
    std::uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    std::string m(data);
    const std::uint64_t bits = std::uint64_t(data.size()) * 8;
    m.push_back(char(0x80));
    while (m.size() % 64 != 56) m.push_back('\0');
    for (int i = 7; i >= 0; --i) m.push_back(char((bits >> (i * 8)) & 0xFF));
    const auto rol = [](std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); };
    for (std::size_t off = 0; off < m.size(); off += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(m.data() + off + i * 4);
            w[i] = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
        }
        for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999u;
            else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1u;
            else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
            else f = b ^ c ^ d, k = 0xCA62C1D6u;
            const std::uint32_t t = rol(a, 5) + f + e + k + w[i];
            e = d, d = c, c = rol(b, 30), b = a, a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    std::array<std::uint8_t, 20> out{};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) out[std::size_t(i * 4 + j)] = std::uint8_t(h[i] >> (24 - j * 8));
    return out;
}

std::string base64(const std::uint8_t* d, std::size_t n) {
    static constexpr char A[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    for (std::size_t i = 0; i < n; i += 3) {
        const std::uint32_t v = (std::uint32_t(d[i]) << 16) | (i + 1 < n ? std::uint32_t(d[i + 1]) << 8 : 0) |
                                (i + 2 < n ? std::uint32_t(d[i + 2]) : 0);
        out.push_back(A[(v >> 18) & 63]);
        out.push_back(A[(v >> 12) & 63]);
        out.push_back(i + 1 < n ? A[(v >> 6) & 63] : '=');
        out.push_back(i + 2 < n ? A[v & 63] : '=');
    }
    return out;
}

std::string accept_key(std::string_view key) {
    std::string k(key);
    k += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    const auto d = sha1(k);
    return base64(d.data(), d.size());
}

bool same_code(std::string_view a, std::string_view b) {
    // Every byte of both is looked at whatever differs, so the answer's time
    // tells nothing of where a guess went wrong.
    const std::size_t n = a.size() > b.size() ? a.size() : b.size();
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= unsigned(x ^ y);
    }
    volatile unsigned sink = diff;
    return sink == 0;
}

FrameRead read_frame(const ReadExact& read, Frame& out, bool masked) {
    std::uint8_t h[2];
    if (!read(h, 2)) return FrameRead::Closed;
    out.fin = (h[0] & 0x80) != 0;
    out.opcode = h[0] & 0x0F;
    std::uint64_t len = h[1] & 0x7F;
    if (len == 126) {
        std::uint8_t e[2];
        if (!read(e, 2)) return FrameRead::Closed;
        len = (std::uint64_t(e[0]) << 8) | e[1];
    } else if (len == 127) {
        std::uint8_t e[8];
        if (!read(e, 8)) return FrameRead::Closed;
        len = 0;
        for (std::uint8_t b : e) len = (len << 8) | b;
    }
    if (len > MAX_FRAME) return FrameRead::TooLong;
    if ((masked && (h[1] & 0x80) == 0) || (out.opcode >= 8 && len > 125)) return FrameRead::Refused;
    std::uint8_t key[4] = {0, 0, 0, 0};
    if ((h[1] & 0x80) != 0 && !read(key, 4)) return FrameRead::Closed;
    out.payload.assign(std::size_t(len), '\0');
    if (len != 0 && !read(reinterpret_cast<std::uint8_t*>(out.payload.data()), std::size_t(len)))
        return FrameRead::Closed;
    for (std::size_t i = 0; i < out.payload.size(); ++i) out.payload[i] = char(out.payload[i] ^ char(key[i % 4]));
    return FrameRead::Ok;
}

std::string frame_header(std::uint8_t opcode, std::uint64_t n) {
    std::string h;
    h.push_back(char(0x80 | (opcode & 0x0F)));
    if (n < 126) {
        h.push_back(char(n));
    } else if (n <= 65535) {
        h.push_back(char(126));
        h.push_back(char(n >> 8));
        h.push_back(char(n & 0xFF));
    } else {
        h.push_back(char(127));
        for (int i = 7; i >= 0; --i) h.push_back(char((n >> (i * 8)) & 0xFF));
    }
    return h;
}

std::string plain_number(double v) {
    if (!std::isfinite(v) || v == 0.0) return "0";
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc{}) return "0";
    return std::string(buf, r.ptr);
}

}  // namespace remote
