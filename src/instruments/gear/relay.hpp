// The front-panel relay between the editor and a running machine: per
// emulator kind one slot holding what the machine last showed (display
// text, custom characters, LEDs) and the messages the editor queued for it.
// Two tracks of one kind share the slot.
//
// GUI thread: `front_panel`, `fp_send`, `fp_button` and `fp_encoder` block on
// the slot's lock, only to copy or append. Audio thread: `fp_take_queue` and
// `fp_read_machine` only try the lock and give up when it is busy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "instruments/gear/record.hpp"

namespace gear {

struct PanelView {
    std::vector<std::uint8_t> lcd;  // cols × rows characters, row after row
    unsigned cols = 0;
    unsigned rows = 0;
    std::vector<std::uint8_t> cgram;  // 64 bytes once sent
    std::vector<std::uint8_t> leds;   // 1 lit, 0 dark
};

// What the kind's machine last showed; none before its first display message.
std::optional<PanelView> front_panel(Gear kind);
void fp_send(Gear kind, std::vector<std::uint8_t> message);
void fp_button(Gear kind, std::uint32_t index, std::uint8_t value);
void fp_encoder(Gear kind, std::uint32_t index, std::int32_t delta);

// Audio thread. Hands every queued message, oldest first, to `send` and
// empties the queue; false when the slot was busy.
template <class F>
bool fp_take_queue(Gear kind, F&& send);
// Audio thread. Reads the machine's display, custom-character and LED
// messages out of one block of its SysEx bytes; false (bytes dropped) when
// the slot was busy.
bool fp_read_machine(Gear kind, std::span<const std::uint8_t> bytes);

namespace detail {
bool take_queue(Gear kind, void (*send)(void* ctx, const std::vector<std::uint8_t>& m), void* ctx);
}

template <class F>
bool fp_take_queue(Gear kind, F&& send) {
    return detail::take_queue(
        kind, [](void* ctx, const std::vector<std::uint8_t>& m) { (*static_cast<F*>(ctx))(m); }, &send);
}

}  // namespace gear
