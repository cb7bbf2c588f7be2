// A simulated controller on an in-process port pair behind the link's
// `Ports`: it lists its input and output ports while plugged in, keeps the
// screen rows it receives (decoded back into pixels), counts keep-alives,
// and plays hellos, position reports and control changes into the link.
// Thread rule: test thread only (the link under test sends and polls on it).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/png.hpp"
#include "wmc/link.hpp"
#include "wmc/protocol.hpp"

struct SimController {
    std::string name = "Wickmere Controller";
    bool plugged = true;
    bool failing = false;  // sends fail (a port that broke)
    std::vector<std::uint8_t> screens = std::vector<std::uint8_t>(wmc::FRAME_BYTES, 0);
    // Rows received, and those that were new to the screen (first or changed).
    std::size_t rows = 0, fresh = 0, keepalives = 0, bad = 0;
    std::array<std::array<bool, 8>, 16> seen{};
    std::vector<std::pair<int, int>> order;  // screen, row of each row received
    wmc::Ports::Callback to_studio;          // set while the link's input is connected

    void take(const std::uint8_t* b, std::size_t n) {
        if (n == 6 && b[4] == 0x02) {
            ++keepalives;
            return;
        }
        if (auto r = wmc::unpack_row(b, n)) {
            const auto at = std::ptrdiff_t(r->screen * wmc::SLOT_BYTES + r->row * wmc::ROW_BYTES);
            if (!seen[r->screen][r->row] || !std::equal(r->bytes.begin(), r->bytes.end(), screens.begin() + at)) ++fresh;
            seen[r->screen][r->row] = true;
            std::copy(r->bytes.begin(), r->bytes.end(),
                      screens.begin() + std::ptrdiff_t(r->screen * wmc::SLOT_BYTES + r->row * wmc::ROW_BYTES));
            order.emplace_back(r->screen, r->row);
            ++rows;
            return;
        }
        ++bad;
    }
    void play(std::vector<std::uint8_t> bytes) {
        if (to_studio) to_studio(bytes.data(), bytes.size());
    }
    bool pixel(std::size_t screen, int x, int y) const {
        return (screens[screen * wmc::SLOT_BYTES + std::size_t(y / 8) * 128 + std::size_t(x)] >> (y % 8)) & 1;
    }
    // The screen as a picture, each pixel `scale` wide, lit pixels pale blue on black.
    platform::window::Image picture(std::size_t screen, int scale = 4) const {
        platform::window::Image img;
        const int h = screen == 15 ? 64 : 32;
        img.width = 128 * scale;
        img.height = h * scale;
        img.rgba.assign(std::size_t(img.width * img.height) * 4, 0);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const bool on = pixel(screen, x / scale, y / scale);
                std::uint8_t* p = &img.rgba[(std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 4];
                p[0] = on ? 170 : 8;
                p[1] = on ? 220 : 10;
                p[2] = on ? 255 : 16;
                p[3] = 255;
            }
        return img;
    }
};

// The in-process port pair: the controller's ports as the link sees them.
class SimPorts final : public wmc::Ports {
public:
    explicit SimPorts(SimController& c) : c_(c) {}
    std::vector<std::string> extra_inputs, extra_outputs;  // other devices listed first
    std::size_t connects = 0, opens = 0;

    std::vector<std::string> inputs() override { return list(extra_inputs); }
    std::vector<std::string> outputs() override { return list(extra_outputs); }
    std::unique_ptr<In> connect(const std::string& name, Callback cb) override {
        if (!c_.plugged || name != c_.name) return nullptr;
        ++connects;
        c_.to_studio = std::move(cb);
        return std::make_unique<SimIn>(c_);
    }
    std::unique_ptr<Out> open(const std::string& name) override {
        if (!c_.plugged || name != c_.name) return nullptr;
        ++opens;
        return std::make_unique<SimOut>(c_);
    }

private:
    std::vector<std::string> list(const std::vector<std::string>& extra) {
        auto l = extra;
        if (c_.plugged) l.push_back(c_.name);
        return l;
    }
    struct SimIn final : In {
        explicit SimIn(SimController& c) : c(c) {}
        ~SimIn() override { c.to_studio = nullptr; }
        SimController& c;
    };
    struct SimOut final : Out {
        explicit SimOut(SimController& c) : c(c) {}
        bool send(const std::uint8_t* b, std::size_t n) override {
            if (!c.plugged || c.failing) return false;
            c.take(b, n);
            return true;
        }
        SimController& c;
    };
    SimController& c_;
};
