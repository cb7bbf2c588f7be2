// The link thread's passes against a simulated controller on an in-process
// port pair: ports found and owned, the owner file settled between
// instances, screens fed, unplug and replug survived, and what the
// controller sends taken in or ignored.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <utility>

#include "sim_controller.hpp"
#include "wmc/link.hpp"

namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("wmc-link-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path owner() const { return path / "Wickmere Controller" / "owner.txt"; }
};

void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

constexpr double WALL0 = 1.8e12;  // wall-clock milliseconds at the test's time 0

// One instance: its record, ports and link passes on a clock of its own.
struct Instance {
    wmc::LinkState state;
    SimPorts ports;
    wmc::Linker linker;
    int wakes = 0;
    Instance(SimController& c, const fs::path& owner, std::string match = "wickmere")
        : ports(c), linker(state, ports, owner, std::move(match)) {
        state.enabled = true;
        state.set_waker([this] { ++wakes; });
    }
    void at(double t) { linker.pass(t, WALL0 + t * 1000); }
};

}  // namespace

TEST(Link, FindsOwnsAndFeedsTheController) {
    TempDir dir;
    SimController c;
    Instance a(c, dir.owner());
    a.ports.extra_inputs = {"Midi Through Port-0", "Keystation 49"};
    a.ports.extra_outputs = {"Midi Through Port-0"};
    for (std::size_t i = 0; i < wmc::FRAME_BYTES; ++i) a.state.frames[i] = std::uint8_t(i * 7 + 3);

    a.at(0);
    EXPECT_TRUE(a.state.owned) << "a free owner file is claimed";
    EXPECT_TRUE(a.state.connected) << "the controller's ports are found among others";
    EXPECT_EQ(a.ports.connects, 1u);
    const auto o = wmc::read_owner(dir.owner());
    EXPECT_EQ(o.id, a.state.instance_id);
    EXPECT_EQ(o.name, "Studio Pro");
    EXPECT_EQ(o.heartbeat_ms, WALL0);
    EXPECT_EQ(a.state.instance_id.size(), 24u);
    EXPECT_EQ(c.keepalives, 1u);
    EXPECT_EQ(c.rows, 40u) << "the first pass sends up to its budget";
    EXPECT_EQ(c.order.front(), std::make_pair(0, 0)) << "screen 0 first";
    EXPECT_GE(a.wakes, 1) << "gaining ownership asks for a frame";

    // 100 rows a second: the remaining 28 follow within the next passes.
    for (double t = 0.008; t < 0.5; t += 0.008) a.at(t);
    EXPECT_EQ(c.fresh, 68u) << "each of the 68 rows";
    EXPECT_LE(c.rows, 68u + 4u) << "then only the refresh step, one row every 150 ms";
    for (std::size_t s = 0; s < wmc::SCREENS; ++s)
        for (std::size_t r = 0; r < wmc::rows_of(s); ++r)
            for (std::size_t x = 0; x < 128; ++x) {
                const std::size_t at = s * wmc::SLOT_BYTES + r * 128 + x;
                ASSERT_EQ(c.screens[at], a.state.frames[at]) << "screen " << s << " row " << r;
            }

    // A changed row goes out alone; the heartbeat is written at least every second.
    a.state.frames[3 * 1024 + 2 * 128 + 5] ^= 0xFF;
    const auto before = c.fresh;
    a.at(0.51);
    EXPECT_EQ(c.fresh, before + 1);
    EXPECT_EQ(c.screens[3 * 1024 + 2 * 128 + 5], a.state.frames[3 * 1024 + 2 * 128 + 5]);
    a.at(1.2);
    EXPECT_EQ(wmc::read_owner(dir.owner()).heartbeat_ms, WALL0 + 1200);
    EXPECT_GE(c.keepalives, 2u);
}

// The loop at the thread's pace, a pass every 8 ms, with no controller
// plugged in: it owns the controller, keeps its heartbeat and owner checks on
// time, sees a claim at the next pass and finds a controller plugged in at
// the next scan.
TEST(Link, WithoutAControllerTheLoopKeepsItsClocks) {
    TempDir dir;
    SimController c;
    c.plugged = false;
    Instance a(c, dir.owner());
    double t = 0;
    auto run_until = [&](double end) {
        while (t < end) {
            a.at(t);
            t += wmc::PASS_SECONDS;
        }
    };
    run_until(3.0);
    EXPECT_FALSE(a.state.connected);
    EXPECT_TRUE(a.state.owned);
    EXPECT_GE(wmc::read_owner(dir.owner()).heartbeat_ms, WALL0 + 1000 * (t - 1.3)) << "heartbeat at least every 1.3 s";

    // Another instance takes the controller; the claim back is seen at the next pass.
    write_file(dir.owner(), "0123456789abcdef01234567\n" + std::to_string(static_cast<long long>(WALL0 + t * 1000)) +
                                "\nSession Mixer\n");
    run_until(t + 0.31);
    EXPECT_FALSE(a.state.owned) << "the owner check comes within 300 ms";
    EXPECT_EQ(a.state.holder(), "Session Mixer");
    a.state.claim = true;
    a.at(t);
    EXPECT_FALSE(a.state.claim);
    EXPECT_TRUE(a.state.owned);

    // Plugged in: found within a scan.
    c.plugged = true;
    const double plugged = t;
    while (!a.state.connected && t < plugged + 2) run_until(t + wmc::PASS_SECONDS);
    EXPECT_TRUE(a.state.connected);
    EXPECT_LE(t - plugged, 1.5 + 2 * wmc::PASS_SECONDS);
}

TEST(Link, AnotherLiveHolderIsRespectedUntilItsHeartbeatIsThreeSecondsOld) {
    TempDir dir;
    SimController c;
    write_file(dir.owner(), "0123456789abcdef01234567\n" + std::to_string(static_cast<long long>(WALL0 - 2999)) +
                                "\nSession Mixer\n");
    Instance a(c, dir.owner());
    a.at(0);
    EXPECT_FALSE(a.state.owned);
    EXPECT_EQ(a.state.holder(), "Session Mixer");
    EXPECT_TRUE(a.state.connected) << "ports are opened even when another holds the controller";
    EXPECT_EQ(c.rows, 0u) << "but nothing is sent";
    c.play({0xBE, 72, 10});
    EXPECT_TRUE(a.state.take_inbox().empty()) << "knobs are not queued for an instance that does not own";
    a.at(0.001);
    EXPECT_FALSE(a.state.owned) << "2999 ms old: respected";

    // The same heartbeat seen one millisecond later (3000 ms old) is stale.
    a.linker.pass(0.31, WALL0 + 1);
    EXPECT_TRUE(a.state.owned);
    EXPECT_EQ(a.state.holder(), "");
    EXPECT_EQ(wmc::read_owner(dir.owner()).id, a.state.instance_id);
}

TEST(Link, OwnerFileShapes) {
    TempDir dir;
    struct Case {
        const char* text;
        bool owned;
        const char* holder;
    };
    const std::string fresh = std::to_string(static_cast<long long>(WALL0));
    const std::string files[] = {
        "",                                   // empty: free
        "\n" + fresh + "\nX\n",               // blank first line: free
        "abc\n" + fresh + "\n",               // two lines: held, no name
        "abc\nsoon\nX\n",                     // heartbeat that does not parse: stale
        "  abc  \n " + fresh + " \n  Other Studio \n",  // trimmed
        "abc\n" + fresh + "\nM\xFCller Studio\n",       // not text (Latin-1): unreadable, so free
        "abc\n" + fresh + "\nM\xC3\xBCller Studio\n",   // the same name in UTF-8
    };
    const Case cases[] = {{"", true, ""}, {"", true, ""}, {"", false, "another instrument"}, {"", true, ""},
                          {"", false, "Other Studio"}, {"", true, ""}, {"", false, "M\xC3\xBCller Studio"}};
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        write_file(dir.owner(), files[k]);
        SimController c;
        Instance a(c, dir.owner());
        a.at(0);
        EXPECT_EQ(a.state.owned, cases[k].owned) << "file " << k;
        EXPECT_EQ(a.state.holder(), cases[k].holder) << "file " << k;
    }
    // A huge file is read no further than its start; a long name is cut to 64 characters, whole.
    write_file(dir.owner(), "abc\n" + fresh + "\n" + std::string(100, 'x') + "\u00E9\n" + std::string(1 << 20, 'z'));
    EXPECT_EQ(wmc::read_owner(dir.owner()).name, std::string(64, 'x'));
    write_file(dir.owner(), "abc\n" + fresh + "\n" + std::string(63, 'x') + "\u00E9\u00E9\n");
    EXPECT_EQ(wmc::read_owner(dir.owner()).name, std::string(63, 'x') + "\u00E9");
    // The cap may cut a character in two: that is no fault of the file.
    write_file(dir.owner(), "abc\n" + fresh + "\nX\n" + std::string(wmc::OWNER_FILE_CAP - 8 - fresh.size(), 'z') + "\u00E9");
    EXPECT_EQ(wmc::read_owner(dir.owner()).name, "X");
    const auto missing = wmc::read_owner(dir.path / "nothing" / "owner.txt");
    EXPECT_EQ(missing.id, "");
    EXPECT_EQ(missing.heartbeat_ms, 0.0);
}

TEST(Link, TwoInstancesTheLastClaimWins) {
    TempDir dir;
    SimController c;
    Instance a(c, dir.owner()), b(c, dir.owner());
    a.at(0);
    b.at(0);
    EXPECT_TRUE(a.state.owned);
    EXPECT_FALSE(b.state.owned);
    EXPECT_EQ(b.state.holder(), "Studio Pro");
    // The user of b takes the controller back.
    b.state.claim = true;
    b.at(0.1);
    EXPECT_TRUE(b.state.owned);
    EXPECT_FALSE(b.state.claim) << "the claim is consumed";
    a.at(0.2);
    EXPECT_TRUE(a.state.owned) << "the next owner check is not due yet";
    a.at(0.31);
    EXPECT_FALSE(a.state.owned) << "within 300 ms the old owner gives way";
    EXPECT_EQ(a.state.holder(), "Studio Pro");
    // Quitting a deletes nothing (the file names b); quitting b deletes it.
    a.state.enabled = false;
    wmc::release(a.state, dir.owner());
    EXPECT_TRUE(fs::exists(dir.owner()));
    b.state.enabled = false;
    wmc::release(b.state, dir.owner());
    EXPECT_FALSE(fs::exists(dir.owner()));
}

TEST(Link, TurningControlOffReleasesAndCloses) {
    TempDir dir;
    SimController c;
    Instance a(c, dir.owner());
    a.at(0);
    ASSERT_TRUE(a.state.owned && a.state.connected);
    a.state.enabled = false;
    a.at(0.4);
    EXPECT_FALSE(a.state.owned);
    EXPECT_FALSE(a.state.connected);
    EXPECT_FALSE(a.linker.input_open());
    EXPECT_FALSE(fs::exists(dir.owner()));
    EXPECT_FALSE(c.to_studio) << "the input connection is closed";
}

TEST(Link, UnplugAndReplugSendsEveryRowAgain) {
    TempDir dir;
    SimController c;
    Instance a(c, dir.owner());
    double t = 0;
    for (; t < 1; t += 0.008) a.at(t);
    ASSERT_EQ(c.fresh, 68u);
    c.plugged = false;
    for (; t < 2.6; t += 0.008) a.at(t);
    EXPECT_FALSE(a.state.connected) << "the next scan notices the missing ports";
    EXPECT_FALSE(a.linker.output_open());
    EXPECT_TRUE(a.state.owned) << "ownership does not depend on the device";
    c.plugged = true;
    c.order.clear();
    for (; t < 4.2; t += 0.008) a.at(t);
    EXPECT_TRUE(a.state.connected);
    EXPECT_EQ(a.ports.opens, 2u);
    std::set<std::pair<int, int>> again(c.order.begin(), c.order.end());
    EXPECT_EQ(again.size(), 68u) << "a new output gets every row again, changed or not";
}

TEST(Link, AFailedRowIsRepairedWithEverything) {
    TempDir dir;
    SimController c;
    Instance a(c, dir.owner());
    c.failing = true;
    a.at(0);
    EXPECT_EQ(c.rows, 0u);
    EXPECT_TRUE(a.state.resend_all) << "a failed send asks for everything again";
    c.failing = false;
    double t = 0.008;
    for (; t < 1; t += 0.008) a.at(t);
    EXPECT_EQ(c.fresh, 68u);
}

TEST(Link, WhatTheControllerSendsIsTakenInOrIgnored) {
    TempDir dir;
    SimController c;
    Instance a(c, dir.owner());
    a.at(0);
    ASSERT_TRUE(a.state.owned);
    a.state.resend_all = false;
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool queued, wakes;
    };
    const Case cases[] = {
        {{0xBE, 25, 0x40}, true, true},           // the encoder
        {{0xBE, 2, 127}, true, true},             // a section button
        {{0xBE, 99, 0}, true, true},              // the last control
        {{0xBE, 27, 64}, false, false},           // outside the ranges
        {{0xBE, 69, 64}, false, false},
        {{0xBE, 100, 64}, false, false},
        {{0xB0, 25, 64}, false, false},           // another channel
        {{0x9E, 60, 100}, false, false},          // a note
        {{0xBE, 25}, false, false},               // truncated
        {{0xBE}, false, false},
        {{}, false, false},
        {{0xBE, 0x90, 0x40}, false, false},       // a status byte in the data
        {{0xBE, 25, 0xC0}, false, false},
        {{0xF0, 0x7D, 0x57}, false, false},       // short SysEx
        {{0xF0, 0x7E, 0x57, 0x4D, 0x10, 0xF7}, false, false},  // another maker
        {{0xF0, 0x7D, 0x57, 0x4D, 0x33, 0xF7}, false, true},   // unknown command: a repaint only
    };
    for (const auto& k : cases) {
        const int wakes = a.wakes;
        c.play(k.bytes);
        const auto got = a.state.take_inbox();
        EXPECT_EQ(got.size(), k.queued ? 1u : 0u) << "message of " << k.bytes.size() << " bytes";
        if (k.queued) {
            EXPECT_EQ(got[0][0], 0xBE);
            EXPECT_EQ(got[0][1], k.bytes[1]);
            EXPECT_EQ(got[0][2], k.bytes[2]);
        }
        EXPECT_EQ(a.wakes > wakes, k.wakes) << "message of " << k.bytes.size() << " bytes";
        for (const auto& p : a.state.positions) EXPECT_EQ(p.load(), -1);
    }
    EXPECT_FALSE(a.state.resend_all);

    // Position reports: bytes of 0x80 or more and bytes past the end leave positions alone.
    c.play({0xF0, 0x7D, 0x57, 0x4D, 0x11, 0x05, 0xF7});
    EXPECT_EQ(a.state.positions[0].load(), 5);
    EXPECT_EQ(a.state.positions[1].load(), -1);
    std::vector<std::uint8_t> full = {0xF0, 0x7D, 0x57, 0x4D, 0x11};
    for (int i = 0; i < 30; ++i) full.push_back(std::uint8_t(i == 7 ? 0x90 : 100 + i % 20));
    full.push_back(0x22);  // past the thirty
    full.push_back(0xF7);
    c.play(full);
    EXPECT_EQ(a.state.positions[0].load(), 100);
    EXPECT_EQ(a.state.positions[7].load(), -1);
    EXPECT_EQ(a.state.positions[29].load(), 109);

    // Hello: every row again.
    c.play({0xF0, 0x7D, 0x57, 0x4D, 0x10});
    EXPECT_TRUE(a.state.resend_all);

    // The queue holds 4096 messages at most.
    for (int i = 0; i < 5000; ++i) c.play({0xBE, 80, std::uint8_t(i & 0x7F)});
    EXPECT_EQ(a.state.take_inbox().size(), wmc::INBOX_CAP);
}

TEST(Link, TheEnvironmentDecidesWhetherTheThreadStarts) {
    struct Case {
        const char *no, *shot, *port;
        bool wanted;
    } cases[] = {
        {nullptr, nullptr, nullptr, true},  {"1", nullptr, nullptr, false}, {"", nullptr, nullptr, false},
        {nullptr, "x.png", nullptr, false}, {nullptr, "x.png", "", true},   {"1", "x.png", "wick", false},
        {"\xFF", nullptr, nullptr, true},  // not Unicode: not set
        {"\xC0\xAF", nullptr, nullptr, true}, {"\xED\xA0\x80", nullptr, nullptr, true},  // overlong, a surrogate
    };
    const auto put = [](const char* name, const char* value) {
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    };
    const char* keep[3] = {std::getenv("TDL_NO_CONTROLLER"), std::getenv("TDL_SHOT"), std::getenv("TDL_CONTROLLER_PORT")};
    const std::string kept[3] = {keep[0] ? keep[0] : "", keep[1] ? keep[1] : "", keep[2] ? keep[2] : ""};
    for (const auto& k : cases) {
        put("TDL_NO_CONTROLLER", k.no);
        put("TDL_SHOT", k.shot);
        put("TDL_CONTROLLER_PORT", k.port);
        EXPECT_EQ(wmc::thread_wanted(), k.wanted) << (k.no ? k.no : "-") << " " << (k.shot ? k.shot : "-") << " "
                                                  << (k.port ? k.port : "-");
    }
    put("TDL_NO_CONTROLLER", keep[0] ? kept[0].c_str() : nullptr);
    put("TDL_SHOT", keep[1] ? kept[1].c_str() : nullptr);
    put("TDL_CONTROLLER_PORT", keep[2] ? kept[2].c_str() : nullptr);
}

// The owner file lies in the per-user data folder: under XDG_DATA_HOME when
// that is an absolute path, else under ~/.local/share; nothing of the user's
// goes anywhere else in the home folder.
TEST(Link, TheOwnerFileLiesInTheDataFolder) {
    struct Case {
        const char *home, *xdg, *want;
    } cases[] = {
        {"/home/ann", nullptr, "/home/ann/.local/share/tundrel-studio-pro/Wickmere Controller/owner.txt"},
        {"/home/ann", "", "/home/ann/.local/share/tundrel-studio-pro/Wickmere Controller/owner.txt"},
        {"/home/ann", "data", "/home/ann/.local/share/tundrel-studio-pro/Wickmere Controller/owner.txt"},
        {"/home/ann", "/var/ann", "/var/ann/tundrel-studio-pro/Wickmere Controller/owner.txt"},
        {nullptr, nullptr, ".local/share/tundrel-studio-pro/Wickmere Controller/owner.txt"},
    };
    const auto put = [](const char* name, const char* value) {
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    };
    const char* keep[2] = {std::getenv("HOME"), std::getenv("XDG_DATA_HOME")};
    const std::string kept[2] = {keep[0] ? keep[0] : "", keep[1] ? keep[1] : ""};
    for (const auto& c : cases) {
        put("HOME", c.home);
        put("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(wmc::owner_file().string(), c.want) << (c.home ? c.home : "-") << " " << (c.xdg ? c.xdg : "-");
    }
    put("HOME", keep[0] ? kept[0].c_str() : nullptr);
    put("XDG_DATA_HOME", keep[1] ? kept[1].c_str() : nullptr);
}

TEST(Link, PortMatching) {
    EXPECT_TRUE(wmc::matches("WICKMERE Controller MIDI 1", "wickmere"));
    EXPECT_FALSE(wmc::matches("Keystation 49", "wickmere"));
    EXPECT_TRUE(wmc::matches("Keystation 49", "")) << "an empty match text takes every port";
    TempDir dir;
    SimController c;
    Instance a(c, dir.owner(), "");
    a.ports.extra_inputs = {"Keystation 49"};
    c.name = "Keystation 49";  // the first port is taken whatever its name
    a.at(0);
    EXPECT_TRUE(a.state.connected);
    // The link's own ports (this or another instance's) are named "wickmere" as well, and never taken.
    EXPECT_EQ(wmc::others({"Tundrel Studio Pro controller wickmere", "Midi Through Port-0", "Wickmere Controller",
                           "Tundrel Studio Pro controller-01 wickmere"}),
              (std::vector<std::string>{"Midi Through Port-0", "Wickmere Controller"}));
}

// A failure in the link thread ends that thread with one entry in the crash
// log's panic form, and never the process.
TEST(Link, AFailureEndsTheLinkWithOneLoggedEntry) {
    static std::vector<std::pair<std::string, std::string>> logged;
    logged.clear();
    wmc::set_failure_log([](std::string_view where, std::string_view what) { logged.emplace_back(where, what); });
    struct Case {
        std::function<void()> body;
        const char* message;
    } cases[] = {
        {[] { throw std::runtime_error("no MIDI client"); }, "std::runtime_error: no MIDI client"},
        {[] { throw 7; }, "an exception of unknown type"},
        {[] {}, nullptr},
    };
    for (const auto& c : cases) {
        logged.clear();
        wmc::guarded(c.body);
        if (!c.message) {
            EXPECT_TRUE(logged.empty());
            continue;
        }
        ASSERT_EQ(logged.size(), 1u) << c.message;
        EXPECT_EQ(logged[0].first, "the controller link");
        EXPECT_EQ(logged[0].second, c.message);
    }
    wmc::set_failure_log(nullptr);
}
