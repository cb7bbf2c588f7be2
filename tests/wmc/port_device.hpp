// A simulated controller on real MIDI ports (the ALSA sequencer's or a JACK
// server's): a port it plays from and one it listens on, and the link's
// passes against it: its ports found and owned, the screens' rows arriving
// and decoding to the frames, its knobs and buttons queued, malformed and
// truncated messages ignored, and unplugging and plugging it in survived.
// Thread rule: the test's thread; the controller's rows arrive on the MIDI
// input's thread, kept under `lock`, and its keep-alives are counted atomically.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/midi/midi.hpp"
#include "platform/midi/midi_out.hpp"
#include "wait_for.hpp"
#include "wmc/link.hpp"
#include "wmc/protocol.hpp"

namespace wmcdev {

using namespace std::chrono_literals;

// The controller: a port it plays from and a port it listens on.
struct Device {
    platform::midi::Api api = platform::midi::Api::Jack;
    std::unique_ptr<platform::midi::Source> out;
    std::unique_ptr<platform::midi::Sink> in;
    std::mutex lock;
    std::vector<std::uint8_t> screens = std::vector<std::uint8_t>(wmc::FRAME_BYTES, 0);
    std::set<std::pair<int, int>> rows;
    std::atomic<int> keepalives{0};

    bool plug() {
        std::string error;
        out = platform::midi::source("Wickmere Controller", api, &error);
        in = platform::midi::sink("Wickmere Controller In", [this](const std::uint8_t* b, std::size_t n) { take(b, n); },
                                  api == platform::midi::Api::Jack);
        return out && in;
    }
    void unplug() {
        out.reset();
        in.reset();
    }
    void take(const std::uint8_t* b, std::size_t n) {
        if (n == 6 && b[4] == 0x02) {
            ++keepalives;
            return;
        }
        if (auto r = wmc::unpack_row(b, n)) {
            std::lock_guard l(lock);
            std::copy(r->bytes.begin(), r->bytes.end(),
                      screens.begin() + std::ptrdiff_t(r->screen * wmc::SLOT_BYTES + r->row * wmc::ROW_BYTES));
            rows.insert({r->screen, r->row});
        }
    }
    std::size_t distinct() {
        std::lock_guard l(lock);
        return rows.size();
    }
};

inline double mono() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The whole run against the device on `api`'s ports.
inline void found_owned_fed_and_replugged(platform::midi::Api api, const std::string& tag) {
    Device dev;
    dev.api = api;
    ASSERT_TRUE(dev.plug());
    const auto dir = std::filesystem::temp_directory_path() / ("wmc-" + tag + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);

    wmc::LinkState state;
    state.enabled = true;
    for (std::size_t i = 0; i < wmc::FRAME_BYTES; ++i) state.frames[i] = std::uint8_t(i * 31 + 7);
    auto ports = wmc::system_ports();
    wmc::Linker linker(state, *ports, dir / "owner.txt", "wickmere", mono());
    const auto pass = [&] {
        linker.pass(mono(), wmc::wall_ms());
        return false;
    };
    const auto run_until = [&](auto done, std::chrono::milliseconds limit) {
        return wait_for([&] { return pass() || done(); }, limit, 8ms);
    };

    ASSERT_TRUE(run_until([&] { return state.owned && state.connected.load(); }, 5000ms))
        << "the controller's ports are found and owned";
    // A JACK port buffer takes a few kilobytes a cycle and drops the rest of
    // a burst unseen (the refresh step repeats every row within 10.2 s, which
    // the in-process port pair checks); here the rows that arrive must be right.
    ASSERT_TRUE(run_until([&] { return dev.distinct() >= 30; }, 5000ms))
        << "rows reach the controller: " << dev.distinct() << " rows";
    {
        std::lock_guard l(dev.lock);
        for (std::size_t s = 0; s < wmc::SCREENS; ++s)
            for (std::size_t r = 0; r < wmc::rows_of(s); ++r)
                for (std::size_t x = 0; x < 128 && dev.rows.count({int(s), int(r)}); ++x) {
                    const std::size_t at = s * 1024 + r * 128 + x;
                    ASSERT_EQ(dev.screens[at], state.frames[at]) << "screen " << s << " row " << r;
                }
    }
    EXPECT_GT(dev.keepalives.load(), 0);

    // A knob turn and a button are queued; broken messages are not.
    const std::uint8_t junk[][4] = {{0xBE, 25, 0x40, 0}, {0xF0, 0x7D, 0x57, 0xF7}, {0xBE, 120, 1, 0}};
    ASSERT_TRUE(dev.out->send(junk[0], 2));  // truncated control change
    ASSERT_TRUE(dev.out->send(junk[1], 4));  // short System Exclusive
    ASSERT_TRUE(dev.out->send(junk[2], 3));  // a controller outside the ranges
    const std::uint8_t knob[] = {0xBE, 75, 90}, button[] = {0xBE, 19, 127};
    ASSERT_TRUE(dev.out->send(knob, 3));
    ASSERT_TRUE(dev.out->send(button, 3));
    std::vector<std::array<std::uint8_t, 3>> got;
    ASSERT_TRUE(run_until(
        [&] {
            auto more = state.take_inbox();
            got.insert(got.end(), more.begin(), more.end());
            return got.size() >= 2;
        },
        3000ms));
    ASSERT_EQ(got.size(), 2u) << "only the two well-formed messages";
    EXPECT_EQ(got[0][1], 75);
    EXPECT_EQ(got[1][1], 19);

    // Unplugged: the next scan closes the connections; plugged in again: every row anew.
    dev.unplug();
    ASSERT_TRUE(run_until([&] { return !state.connected.load(); }, 5000ms));
    EXPECT_TRUE(state.owned) << "ownership stays";
    {
        std::lock_guard l(dev.lock);
        dev.rows.clear();
    }
    ASSERT_TRUE(dev.plug());
    ASSERT_TRUE(run_until([&] { return state.connected.load(); }, 5000ms));
    ASSERT_TRUE(run_until([&] { return dev.distinct() >= 30; }, 5000ms)) << "the rows are sent again: " << dev.distinct();
    std::filesystem::remove_all(dir);
}

}  // namespace wmcdev
