// The controller's wire protocol: the screen-row and keep-alive System
// Exclusive messages the studio sends (F0 7D 57 4D ...), what the controller
// sends back (hello, position report, control changes on channel 15), and
// the send pass that feeds the sixteen screens' changed rows within a
// budget, the screen in use first, and repeats every row now and then.
//
// Thread rule: `row_message`, `unpack_row` and `classify` are pure. A
// `Sender` belongs to the link thread alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace wmc {

constexpr std::size_t ROW_BYTES = 128;
constexpr std::size_t SLOT_BYTES = 1024;
constexpr std::size_t SCREENS = 16;
constexpr std::size_t FRAME_BYTES = SCREENS * SLOT_BYTES;
constexpr std::size_t ROW_MESSAGE_BYTES = 155;

// Rows of a screen: 4 for screens 0 to 14, 8 for screen 15.
constexpr std::size_t rows_of(std::size_t screen) { return screen == 15 ? 8 : 4; }

// The 155-byte screen-row message of one 128-byte row.
std::array<std::uint8_t, ROW_MESSAGE_BYTES> row_message(std::uint8_t screen, std::uint8_t row, const std::uint8_t* bytes);

// The screen, row and 128 bytes of a screen-row message; nothing when the
// message is not one (wrong length, header, command, numbers or data bytes).
struct Row {
    std::uint8_t screen = 0, row = 0;
    std::array<std::uint8_t, ROW_BYTES> bytes{};
};
std::optional<Row> unpack_row(const std::uint8_t* msg, std::size_t n);

// What a message from the controller asks for.
struct Incoming {
    enum Kind : std::uint8_t { Ignore, Hello, Positions, OtherSysex, Control } kind = Ignore;
    // Positions: the entries the report gives (others stay), each 0 to 127.
    std::array<std::int16_t, 30> positions{};  // -1: not in this report
    std::array<std::uint8_t, 3> control{};     // BE, number, value
};
Incoming classify(const std::uint8_t* bytes, std::size_t n);

// The link thread's sending state and its pass.
class Sender {
public:
    // What the pass works with: the time now in seconds of a monotonic clock
    // and in wall-clock milliseconds, the hints, the frames, a way to send
    // one message (false: not sent) and to ask the GUI for a frame.
    struct Io {
        double now = 0;
        double wall_ms = 0;
        std::int32_t focus_screen = -1;
        std::uint64_t focus_time_ms = 0;
        bool big_screen_first = false;
        const std::uint8_t* frames = nullptr;  // FRAME_BYTES
        std::function<bool(const std::uint8_t*, std::size_t)> send;
        std::function<void()> repaint;
        // Swapped to false by the pass when set; set by it after a failed row.
        bool* resend_all = nullptr;
    };

    explicit Sender(double start = 0) : last_budget_(start), last_repaint_(start), last_refresh_(start) {}
    void pass(Io& io);

    double budget() const { return budget_; }
    void set_budget(double b) { budget_ = b; }
    bool sent(std::size_t screen, std::size_t row) const { return flags_[screen][row]; }
    std::size_t rows_sent() const { return rows_sent_; }

private:
    std::vector<std::uint8_t> last_ = std::vector<std::uint8_t>(FRAME_BYTES, 0);
    std::array<std::array<bool, 8>, SCREENS> flags_{};
    double budget_ = 40;
    double last_budget_;
    std::optional<double> last_keepalive_;
    double last_repaint_;
    double last_refresh_;
    std::uint32_t refresh_ = 0;
    std::size_t rotation_ = 0;
    std::uint32_t streak_ = 0;
    std::size_t rows_sent_ = 0;
};

}  // namespace wmc
