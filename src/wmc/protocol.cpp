/*
 * Packs screen rows into System Exclusive messages, unpacks and classifies messages, and decides
 * on each pass what to send. SysEx data bytes must stay below 0x80, so rows travel in groups of
 * seven bytes behind a lead byte that carries their top bits. `Sender::pass` compares the caller's
 * frames with the rows last sent, sends the differences within a budget, and keeps flags, rotation
 * and streak between passes so that no screen starves.
 */
#include "wmc/protocol.hpp"

#include <algorithm>
#include <cstring>

namespace wmc {

namespace {

constexpr std::uint8_t HEAD[4] = {0xF0, 0x7D, 0x57, 0x4D};

// Asking for five bytes, not four, also lets callers read the command at `b[4]`.
bool has_head(const std::uint8_t* b, std::size_t n) { return n >= 5 && std::memcmp(b, HEAD, 4) == 0; }

}  // namespace

// 128 bytes make 18 full groups and one of 2, so 19 lead bytes: 7 + 128 + 19 + 1 = 155. `bytes`
// must hold ROW_BYTES.
std::array<std::uint8_t, ROW_MESSAGE_BYTES> row_message(std::uint8_t screen, std::uint8_t row, const std::uint8_t* bytes) {
    std::array<std::uint8_t, ROW_MESSAGE_BYTES> m{};
    m[0] = 0xF0;
    m[1] = 0x7D;
    m[2] = 0x57;
    m[3] = 0x4D;
    m[4] = 0x01;
    m[5] = screen;
    m[6] = row;
    std::size_t at = 7;
    for (std::size_t g = 0; g < ROW_BYTES; g += 7) {
        const std::size_t len = std::min<std::size_t>(7, ROW_BYTES - g);
        std::uint8_t lead = 0;
        // Bit j holds the top bit of byte j: a group starting 0x81, 0x02, 0xFF gets 0x05 from
        // those three.
        for (std::size_t j = 0; j < len; ++j) lead = std::uint8_t(lead | ((bytes[g + j] >> 7) << j));
        m[at++] = lead;
        for (std::size_t j = 0; j < len; ++j) m[at++] = bytes[g + j] & 0x7F;
    }
    m[at] = 0xF7;
    return m;
}

std::optional<Row> unpack_row(const std::uint8_t* msg, std::size_t n) {
    // The exact length keeps every read below in bounds.
    if (n != ROW_MESSAGE_BYTES || !has_head(msg, n) || msg[4] != 0x01 || msg[n - 1] != 0xF7) return std::nullopt;
    Row r;
    r.screen = msg[5];
    r.row = msg[6];
    if (r.screen >= SCREENS || r.row >= rows_of(r.screen)) return std::nullopt;
    std::size_t at = 7;
    for (std::size_t g = 0; g < ROW_BYTES; g += 7) {
        const std::size_t len = std::min<std::size_t>(7, ROW_BYTES - g);
        const std::uint8_t lead = msg[at++];
        if (lead & 0x80) return std::nullopt;
        for (std::size_t j = 0; j < len; ++j) {
            const std::uint8_t b = msg[at++];
            if (b & 0x80) return std::nullopt;
            r.bytes[g + j] = std::uint8_t(b | (((lead >> j) & 1) << 7));
        }
    }
    return r;
}

Incoming classify(const std::uint8_t* b, std::size_t n) {
    Incoming in;
    in.positions.fill(-1);
    if (!b || n < 3) return in;
    if (b[0] == 0xF0) {
        if (!has_head(b, n)) return in;
        if (b[4] == 0x10) in.kind = Incoming::Hello;
        else if (b[4] == 0x11) {
            in.kind = Incoming::Positions;
            // A short report fills only the first entries. The closing F7 is not below 0x80, so it
            // leaves its entry at -1.
            for (std::size_t i = 0; i < 30 && 5 + i < n; ++i)
                if (b[5 + i] < 0x80) in.positions[i] = b[5 + i];
        } else in.kind = Incoming::OtherSysex;
        return in;
    }
    if (b[0] == 0xBE) {
        const std::uint8_t cc = b[1], value = b[2];
        if (cc >= 0x80 || value >= 0x80) return in;
        if ((cc >= 2 && cc <= 26) || (cc >= 70 && cc <= 99)) {
            in.kind = Incoming::Control;
            in.control = {0xBE, cc, value};
        }
    }
    return in;
}

void Sender::pass(Io& io) {
    // 1. Keep the GUI's frames coming while the window is idle.
    if (io.now - last_repaint_ >= 0.2) {
        last_repaint_ = io.now;
        if (io.repaint) io.repaint();
    }
    // 2. Everything again.
    if (io.resend_all && *io.resend_all) {
        *io.resend_all = false;
        // With its flag cleared a row goes out even if it equals `last_`, which starts as zeros
        // and would otherwise hide a blank row.
        for (auto& s : flags_) s.fill(false);
    }
    // 3. Keep-alive.
    if (!last_keepalive_ || io.now - *last_keepalive_ >= 1.0) {
        last_keepalive_ = io.now;
        static constexpr std::uint8_t KEEP[6] = {0xF0, 0x7D, 0x57, 0x4D, 0x02, 0xF7};
        if (io.send) io.send(KEEP, sizeof KEEP);
    }
    // 4. Budget: 100 rows a second, bursts up to 40.
    budget_ = std::min(40.0, budget_ + 100.0 * std::max(0.0, io.now - last_budget_));
    last_budget_ = io.now;
    // 5. The frames are the caller's copy.
    const std::uint8_t* frames = io.frames;
    // 6. Focus screen.
    std::optional<std::size_t> focus;
    if (io.focus_screen >= 0) {
        const auto now_ms = std::uint64_t(std::max(0.0, io.wall_ms));
        // A focus time ahead of the wall clock counts as age 0 instead of wrapping to a huge
        // number.
        const std::uint64_t age = now_ms > io.focus_time_ms ? now_ms - io.focus_time_ms : 0;
        if (age < 1500) focus = std::size_t(io.focus_screen);
    }
    // 7. Order: priority entries, then the rotation.
    std::vector<std::pair<std::size_t, bool>> order;  // screen, from the rotation
    const auto listed = [&](std::size_t s) {
        return std::any_of(order.begin(), order.end(), [&](const auto& e) { return e.first == s; });
    };
    // After two sending passes in a row led by the focus screen, with no other screen sending
    // after it, it loses this place, so the others get a turn.
    if (focus && *focus < SCREENS && streak_ <= 1) order.push_back({*focus, false});
    if (io.big_screen_first && !listed(15)) order.push_back({15, false});
    if (!listed(0)) order.push_back({0, false});
    for (std::size_t k = 0; k < SCREENS; ++k) {
        const std::size_t s = (rotation_ + k) % SCREENS;
        if (!listed(s)) order.push_back({s, true});
    }
    // 8. Walk.
    for (const auto& [s, rotating] : order) {
        // Checked per screen, not per row, so the budget can go negative: 1 left and 8 rows sent
        // gives -7, which takes over 70 ms to recover.
        if (budget_ <= 0) break;
        std::size_t sent = 0;
        for (std::size_t r = 0; r < rows_of(s); ++r) {
            const std::size_t at = s * SLOT_BYTES + r * ROW_BYTES;
            if (flags_[s][r] && std::memcmp(frames + at, last_.data() + at, ROW_BYTES) == 0) continue;
            const auto m = row_message(std::uint8_t(s), std::uint8_t(r), frames + at);
            if (io.send && io.send(m.data(), m.size())) {
                std::memcpy(last_.data() + at, frames + at, ROW_BYTES);
                flags_[s][r] = true;
                ++sent;
            } else {
                // Ends this screen only; the walk goes on, and the next pass resends everything.
                // The failed row costs no budget.
                if (io.resend_all) *io.resend_all = true;
                break;
            }
        }
        budget_ -= double(sent);
        rows_sent_ += sent;
        if (sent > 0) {
            streak_ = (focus && s == *focus && !rotating) ? streak_ + 1 : 0;
            // The next rotation starts behind the screen that just sent.
            if (rotating) rotation_ = (s + 1) % SCREENS;
        }
    }
    // 9. Refresh step: one row repeated every 150 ms.
    if (io.now - last_refresh_ >= 0.15) {
        last_refresh_ = io.now;
        // 68 is 15 screens of 4 rows plus 8: step 59 is screen 14 row 3, step 60 screen 15 row 0.
        // A full round takes about 10 seconds.
        refresh_ = (refresh_ + 1) % 68;
        const std::size_t s = refresh_ < 60 ? refresh_ / 4 : 15;
        const std::size_t r = refresh_ < 60 ? refresh_ % 4 : refresh_ - 60;
        if (flags_[s][r]) {
            const std::size_t at = s * SLOT_BYTES + r * ROW_BYTES;
            // Repeats the row as last sent, not the current frame, so `last_` stays true; it is
            // not charged to the budget.
            const auto m = row_message(std::uint8_t(s), std::uint8_t(r), last_.data() + at);
            if (io.send) io.send(m.data(), m.size());
        }
    }
}

}  // namespace wmc
