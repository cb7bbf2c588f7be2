/*
 * Tries the hosts that host() returns on whatever machine runs the tests, so the expectations name
 * no real device. The Auto host has to offer the null device as its last entry, which gives the
 * test a stream to play without sound hardware. The RtAudio hosts are asked to list devices
 * quietly and repeatably and to refuse bad requests.
 */
#include <gtest/gtest.h>

#include "platform/audio/device.hpp"
#include "platform/audio/null.hpp"

using namespace platform::audio;

TEST(Hosts, AutoListsTheNullDeviceLastAndOpensIt) {
    auto h = host(Kind::Auto);
    std::string error = "stale";
    auto list = h->devices(&error);
    EXPECT_TRUE(error.empty()) << "an RtAudio without devices is no error for Auto: " << error;
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back(), NullHost::null_device());
    ASSERT_TRUE(h->default_output().has_value());
    ASSERT_TRUE(h->default_input().has_value());
    for (std::size_t i = 0; i < list.size(); ++i)
        for (std::size_t j = i + 1; j < list.size(); ++j) EXPECT_NE(list[i].id, list[j].id) << "ids name one device";

    std::atomic<int> calls{0};
    // The callback refers to calls, which is declared before s, so the stream is destroyed first.
    auto s = h->open_output(
        list.back(), StreamConfig{2, 48000, 256},
        [&](float*, std::size_t, std::size_t, std::uint64_t, std::uint64_t) { calls.fetch_add(1); }, nullptr, &error);
    ASSERT_TRUE(s) << error;
    // play() returns an error value that tests false on success.
    EXPECT_FALSE(s->play());
    EXPECT_TRUE(s->running());
    s->pause();
    EXPECT_FALSE(s->running());
}

TEST(Hosts, ListingIsStableAndQuiet) {
    for (Api api : {Api::Any, Api::Alsa, Api::Pulse, Api::Jack}) {
        auto h = host(Kind::RtAudio, api);
        testing::internal::CaptureStderr();
        std::string e1, e2;
        auto first = h->devices(&e1);
        auto second = h->devices(&e2);
        h->default_output();
        h->default_input();
        // Ends the capture, which each pass needs before the next CaptureStderr: gtest allows one
        // stderr capturer at a time.
        const std::string chatter = testing::internal::GetCapturedStderr();
        EXPECT_EQ(chatter, "") << "nothing on stderr";
        EXPECT_EQ(first, second) << "the same machine lists the same devices in the same order";
        EXPECT_EQ(e1, e2);
    }
}

TEST(Hosts, RtAudioRefusesDevicesItDidNotList) {
    auto h = host(Kind::RtAudio, Api::Alsa);
    auto noop_out = [](float*, std::size_t, std::size_t, std::uint64_t, std::uint64_t) {};
    auto noop_in = [](const float*, std::size_t, std::size_t, std::uint64_t) {};
    const Device bad[] = {NullHost::null_device(), Device{"Phantom", 48000, 2, 2, 0x0002'0FFF}};
    for (const auto& d : bad) {
        std::string error;
        EXPECT_FALSE(h->open_output(d, StreamConfig{}, noop_out, nullptr, &error));
        EXPECT_FALSE(error.empty()) << d.name;
        // Without this the next check could pass on the first refusal's text.
        error.clear();
        EXPECT_FALSE(h->open_input(d, StreamConfig{}, noop_in, nullptr, &error));
        EXPECT_FALSE(error.empty()) << d.name;
    }
    std::string error;
    // Zero channels must be the reported reason whether or not this machine has a device of that
    // id.
    EXPECT_FALSE(h->open_output(Device{"Phantom", 48000, 2, 2, 0x0002'0000}, StreamConfig{0, 48000, 256}, noop_out,
                                nullptr, &error));
    EXPECT_EQ(error, "a stream needs at least one output channel");
}

TEST(Hosts, ClockIsMonotonicNanoseconds) {
    const auto a = now_ns();
    const auto b = now_ns();
    // Two quick reads may give the same value, hence not a strict comparison.
    EXPECT_LE(a, b);
    EXPECT_GT(a, 0u);
}
