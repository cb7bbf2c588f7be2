/*
 * Tests how the audio layer lists devices and finds one again from a saved record. Fixed lists
 * come from the null host, while a scripted host gives a different answer on successive reads. The
 * host is global to the audio layer, so the tests that replace it do so through a scope object
 * that puts the default back at the end. The last test runs a table of cases in which the list
 * changes, or fails, between the two reads one lookup makes.
 */
#include <gtest/gtest.h>

#include <deque>

#include "audio_fixture.hpp"

using platform::audio::Device;
using platform::audio::NullHost;

namespace {

// A host whose listings follow a script (one entry per call, the last one
// repeating), for device lists that change between two reads.
struct ScriptedHost : platform::audio::Host {
    // One answer to a devices() call; a non-empty error makes it a failed read.
    struct Listing {
        std::vector<Device> devices;
        std::string error;
    };
    // Needs at least one entry before the first devices() call, since front() of an empty deque is
    // undefined.
    std::deque<Listing> script;
    const char* name() const override { return "Scripted"; }
    // Uses up one entry per call but keeps the last: a script of A, B answers A, B, B and so on. A
    // failed entry returns no devices, whatever its list holds.
    std::vector<Device> devices(std::string* error) override {
        Listing l = script.front();
        if (script.size() > 1) script.pop_front();
        if (error) *error = l.error;
        return l.error.empty() ? l.devices : std::vector<Device>{};
    }
    std::optional<std::uint32_t> default_output() override { return std::nullopt; }
    std::optional<std::uint32_t> default_input() override { return std::nullopt; }
    std::unique_ptr<platform::audio::Stream> open_output(const Device&, const platform::audio::StreamConfig&,
                                                         platform::audio::OutputFn, platform::audio::ErrorFn,
                                                         std::string* error) override {
        *error = "not here";
        return nullptr;
    }
    std::unique_ptr<platform::audio::Stream> open_input(const Device&, const platform::audio::StreamConfig&,
                                                        platform::audio::InputFn, platform::audio::ErrorFn,
                                                        std::string* error) override {
        *error = "not here";
        return nullptr;
    }
};

// Keeps a given host in place until the end of the block. The test holds its own pointer too, so
// it can still reach the script.
struct HostScope {
    explicit HostScope(std::shared_ptr<platform::audio::Host> h) { audio::set_host(std::move(h)); }
    ~HostScope() { audio::set_host(nullptr); }
};

// The numbers are sample rate, output channels, input channels and id. Phones has no input and Mic
// no output, which the default and channel checks rely on.
const Device kDesk{"Desk", 44100, 2, 2, 11};
const Device kPhones{"Phones", 48000, 2, 0, 12};
const Device kMic{"Mic", 48000, 0, 1, 13};

}  // namespace

TEST(DeviceList, ReadsTheHostsDevicesInItsOrder) {
    rig::NullScope scope;
    scope.host->set_devices({kPhones, kMic, kDesk});
    const auto list = audio::ca::devices();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], rig::info(kPhones));
    EXPECT_EQ(list[1], rig::info(kMic));
    EXPECT_EQ(list[2], rig::info(kDesk));
    // The ids keep the host's order, 12, 13, 11, and are not sorted.
    EXPECT_EQ(audio::ca::device_ids(), (std::vector<std::uint32_t>{12, 13, 11}));
    EXPECT_EQ(audio::ca::info(11), rig::info(kDesk));
    EXPECT_EQ(audio::ca::info(99), std::nullopt);
    EXPECT_EQ(audio::ca::channels(13, audio::ca::Scope::Input), 1u);
    EXPECT_EQ(audio::ca::channels(13, audio::ca::Scope::Output), 0u);
    // An unknown id reads as 0 channels, the same answer as a known device without that direction.
    EXPECT_EQ(audio::ca::channels(99, audio::ca::Scope::Output), 0u);
    EXPECT_EQ(audio::ca::default_output(), rig::info(kPhones)) << "the null host's default: its first output";
    EXPECT_EQ(audio::ca::default_input(), rig::info(kMic));
    EXPECT_EQ(audio::ca::devices(), list) << "listing again gives the same order";
}

TEST(DeviceList, FailedListingIsEmpty) {
    auto h = std::make_shared<ScriptedHost>();
    // The single entry repeats, so each of the three reads below fails.
    h->script.push_back({{}, "the sound server went away"});
    HostScope scope(h);
    EXPECT_TRUE(audio::ca::devices().empty());
    EXPECT_TRUE(audio::ca::device_ids().empty());
    EXPECT_EQ(audio::ca::info(11), std::nullopt);
}

TEST(DeviceList, DefaultHostEndsWithTheNullDevice) {
    audio::set_host(nullptr);
    // What comes before the null device depends on the machine, so only the last entry is
    // compared.
    const auto list = audio::ca::devices();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back(), rig::info(NullHost::null_device()));
    EXPECT_TRUE(audio::ca::default_output().has_value());
}

TEST(LayerDevice, GuardsAgainstADeviceListThatChanged) {
    struct Case {
        const char* what;
        // With one listing both reads see the same list; a second listing is what the later read
        // sees.
        std::vector<ScriptedHost::Listing> listings;  // the id list's read, then the host's own
        audio::DevInfo record;
        std::string error;  // empty: the device is found
    };
    // Shares id 11 with Desk but not the name, so a match on the id alone would pick it wrongly.
    const Device renamed{"Desk (2)", 44100, 2, 2, 11};
    const Device empty_name{"", 48000, 2, 2, 14};
    // In the reordered case the first read has Desk second and the next has Phones there, so a
    // position kept from the first read would give the wrong device. A failed first read looks
    // like an empty list and so reports a lost device, while a failed second read passes on the
    // host's own message.
    const std::vector<Case> cases = {
        {"still there", {{{kPhones, kDesk}, ""}}, rig::info(kDesk), ""},
        {"an empty name is a name", {{{empty_name}, ""}}, rig::info(empty_name), ""},
        {"unplugged", {{{kPhones}, ""}}, rig::info(kDesk), "Desk is no longer connected"},
        {"id now names another device", {{{kPhones, renamed}, ""}}, rig::info(kDesk),
         "Desk: the device list changed, try again"},
        {"list shrank between the reads", {{{kPhones, kDesk}, ""}, {{kPhones}, ""}}, rig::info(kDesk),
         "Desk: the device list changed, try again"},
        {"list reordered between the reads", {{{kPhones, kDesk}, ""}, {{kDesk, kPhones}, ""}}, rig::info(kDesk),
         "Desk: the device list changed, try again"},
        {"second read fails", {{{kPhones, kDesk}, ""}, {{}, "the sound server went away"}}, rig::info(kDesk),
         "the sound server went away"},
        {"first read fails", {{{}, "the sound server went away"}}, rig::info(kDesk), "Desk is no longer connected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new host for each case, so its script starts from the first entry.
        auto h = std::make_shared<ScriptedHost>();
        h->script.assign(c.listings.begin(), c.listings.end());
        HostScope scope(h);
        auto r = audio::layer_device(c.record);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << r.error;
            EXPECT_EQ(r.value->id, c.record.id);
            EXPECT_EQ(r.value->name, c.record.name);
        } else {
            EXPECT_FALSE(r);
            EXPECT_EQ(r.error, c.error);
        }
    }
}
