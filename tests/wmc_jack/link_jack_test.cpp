// The link against a simulated controller on real MIDI ports of a private
// JACK server (tests/wmc/port_device.hpp has the run; the same run on the
// ALSA sequencer is in the link's own tests).
#include <gtest/gtest.h>

#include "jack_server.hpp"
#include "wmc/port_device.hpp"

extern "C" const char* __lsan_default_suppressions() { return "leak:libjack.so\n"; }

TEST(LinkJack, ASimulatedControllerIsFoundOwnedFedAndSurvivesReplugging) {
    const std::string jackd = find_jackd();
    if (jackd.empty()) GTEST_SKIP() << "jackd is not installed, so there is no JACK server for the controller";
    JackServer server;
    if (!server.start(jackd)) GTEST_SKIP() << "no JACK server could be started:\n" << server.failures;
    wmcdev::found_owned_fed_and_replugged(platform::midi::Api::Jack, "jack");
}
