// The link against a simulated controller on virtual ports of the ALSA
// sequencer (the run is in port_device.hpp; the JACK test makes the same run
// on a private JACK server). Machines without a sequencer skip it.
#include <gtest/gtest.h>

#include <filesystem>

#include "port_device.hpp"

TEST(LinkAlsa, ASimulatedControllerIsFoundOwnedFedAndSurvivesReplugging) {
    if (!std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "this machine has no ALSA sequencer (/dev/snd/seq)";
    wmcdev::found_owned_fed_and_replugged(platform::midi::Api::Alsa, "alsa");
}
