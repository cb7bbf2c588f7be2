// The tablet remote's readers of what a peer sends: the HTTP request head
// and WebSocket frames, both fed from the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/text.hpp"
#include "tablet/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    remote::HeadReader head;
    std::size_t used = 0;
    while (used < size) {
        const auto step = head.add(bytes[used++]);
        if (step == remote::HeadReader::Step::TooLong) break;
        if (step == remote::HeadReader::Step::Done) {
            if (const auto h = remote::parse_head(head.bytes())) {
                if (h->ws_key) (void)remote::accept_key(*h->ws_key);
                (void)remote::same_code(h->code, "1234");
            }
            break;
        }
    }
    // Frames from the start of the input, as a WebSocket reader takes them.
    std::size_t at = 0;
    const remote::ReadExact read = [&](std::uint8_t* out, std::size_t n) {
        if (size - at < n) return false;
        std::memcpy(out, data + at, n);
        at += n;
        return true;
    };
    remote::Frame f;
    while (remote::read_frame(read, f) == remote::FrameRead::Ok) (void)text::lossy(f.payload);
    return 0;
}
