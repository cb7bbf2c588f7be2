/*
 * Passes SysEx both ways between the editor and a running machine through one slot per emulator
 * kind. Editor messages wait in the slot's queue until `take_queue` hands them to the machine;
 * what the machine answers is cut into messages by `fp_read_machine`, decoded into the slot's view
 * and copied out by `front_panel`. One mutex guards both directions, so the audio side may find it
 * busy and has to cope with a false result.
 */
#include "instruments/gear/relay.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <mutex>

namespace gear {

namespace {

// `lock` guards the other fields. Characters and LEDs may arrive before the first display message,
// but `has_lcd` keeps the view hidden until then.
struct FpSlot {
    std::mutex lock;
    bool has_lcd = false;
    PanelView view;
    std::deque<std::vector<std::uint8_t>> queue;
};

// Built on first use and never moved, so references to a slot stay valid.
std::array<FpSlot, GEAR_COUNT>& FP() {
    static std::array<FpSlot, GEAR_COUNT> s;
    return s;
}

FpSlot& slot(Gear kind) { return FP()[static_cast<std::size_t>(kind)]; }

constexpr std::uint8_t HEADER[] = {0xF0, 0x7D, 0x5A, 0x71, 0x56};

// Expects a whole message from F0 to F7. Seven bytes are the least: five of header, the type and
// the F7, which `p` leaves out. Wrong headers, unknown types and short payloads change nothing in
// the slot.
void read_message(FpSlot& s, std::span<const std::uint8_t> m) {
    if (m.size() < 7 || !std::equal(std::begin(HEADER), std::end(HEADER), m.begin())) return;
    const std::uint8_t type = m[5];
    const auto p = m.subspan(6, m.size() - 7);
    if (type == 1 && p.size() >= 2) {
        const unsigned cols = p[0], rows = p[1];
        const auto d = p.subspan(2);
        auto byte = [&d](std::size_t i) -> std::uint8_t { return i < d.size() ? d[i] : 0; };
        std::vector<std::uint8_t> lcd(std::size_t{cols} * rows);
        // Seven characters travel as seven low-bit bytes and an eighth holding their top bits.
        // Character 9 is in group 1: its low bits are in byte 10 and its top bit is bit 2 of byte
        // 15. Even a last group with fewer characters has its top bits in the eighth place; bytes
        // missing from the message read as 0.
        for (std::size_t j = 0; j < lcd.size(); ++j) {
            const std::size_t group = j / 7;
            const std::uint8_t low = byte(group * 8 + j % 7) & 0x7F;
            const std::uint8_t high = (byte(group * 8 + 7) >> (j % 7)) & 1;
            lcd[j] = static_cast<std::uint8_t>(low | (high << 7));
        }
        s.view.lcd = std::move(lcd);
        s.view.cols = cols;
        s.view.rows = rows;
        s.has_lcd = true;
    } else if (type == 2 && p.size() >= 64) {
        s.view.cgram.assign(p.begin(), p.begin() + 64);
    } else if (type == 3 && !p.empty()) {
        std::vector<std::uint8_t> leds(p[0]);
        // Seven LEDs to a byte, lowest bit first, after the count: LED 9 is bit 2 of `p[2]`. LEDs
        // beyond the data are dark.
        for (std::size_t j = 0; j < leds.size(); ++j) {
            const std::size_t at = 1 + j / 7;
            leds[j] = at < p.size() ? (p[at] >> (j % 7)) & 1 : 0;
        }
        s.view.leds = std::move(leds);
    }
}

}  // namespace

// Returns a copy, so the lock is free again before the caller uses it.
std::optional<PanelView> front_panel(Gear kind) {
    FpSlot& s = slot(kind);
    std::lock_guard g(s.lock);
    if (!s.has_lcd) return std::nullopt;
    return s.view;
}

void fp_send(Gear kind, std::vector<std::uint8_t> message) {
    FpSlot& s = slot(kind);
    std::lock_guard g(s.lock);
    s.queue.push_back(std::move(message));
}

// SysEx data bytes must stay below 0x80, so the low 16 bits of the index go out as four nibbles,
// highest first: 0x1234 becomes 01 02 03 04. `value` is sent unchanged and must itself be below
// 0x80.
void fp_button(Gear kind, std::uint32_t index, std::uint8_t value) {
    fp_send(kind, {0xF0, 0x7D, 0x5A, 0x71, 0x56, 0x04, static_cast<std::uint8_t>((index >> 12) & 0x0F),
                   static_cast<std::uint8_t>((index >> 8) & 0x0F), static_cast<std::uint8_t>((index >> 4) & 0x0F),
                   static_cast<std::uint8_t>(index & 0x0F), value, 0xF7});
}

// The step is centred on 64: -3 is sent as 61, and 100 is limited to 63 and sent as 127.
void fp_encoder(Gear kind, std::uint32_t index, std::int32_t delta) {
    const auto d = static_cast<std::uint8_t>(64 + std::clamp(delta, -63, 63));
    fp_send(kind, {0xF0, 0x7D, 0x5A, 0x71, 0x56, 0x05, static_cast<std::uint8_t>(index & 0x7F), d, 0xF7});
}

bool fp_read_machine(Gear kind, std::span<const std::uint8_t> bytes) {
    FpSlot& s = slot(kind);
    std::unique_lock g(s.lock, std::try_to_lock);
    if (!g.owns_lock()) return false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto start = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), 0xF0);
        if (start == bytes.end()) break;
        const auto end = std::find(start + 1, bytes.end(), 0xF7);
        if (end == bytes.end()) break;  // cut off at the block's end: lost
        read_message(s, std::span<const std::uint8_t>(&*start, static_cast<std::size_t>(end - start) + 1));
        at = static_cast<std::size_t>(end - bytes.begin()) + 1;
    }
    return true;
}

namespace detail {

// The lock is held while `send` runs, so `send` must not call back into the relay for the same
// kind. When the slot is busy the messages stay queued for the next call.
bool take_queue(Gear kind, void (*send)(void*, const std::vector<std::uint8_t>&), void* ctx) {
    FpSlot& s = slot(kind);
    std::unique_lock g(s.lock, std::try_to_lock);
    if (!g.owns_lock()) return false;
    while (!s.queue.empty()) {
        send(ctx, s.queue.front());
        s.queue.pop_front();
    }
    return true;
}

}  // namespace detail

}  // namespace gear
