/*
 * Exercises the behaviour a device inherits, through a FakeDevice whose replies are set and whose
 * received events are inspected by the tests. Events go in through process, and what comes out is
 * checked for the source that asked for it: expectations match SysEx replies, mark them and age by
 * the samples of each block. Other tests cover the choice of sample rate, the latency limit with
 * its log lines, the exception texts and the routing of notes and transport notices.
 */
#include <gtest/gtest.h>

#include "baseLib/logging.hpp"
#include "fake_device.hpp"

using namespace synthLib;

namespace {

SMidiEvent sysex(std::vector<uint8_t> bytes, MidiEventSource src = MidiEventSource::Device) {
    SMidiEvent e(src);
    e.sysex = std::move(bytes);
    return e;
}

}  // namespace

TEST(EmuDevice, ExpectedRepliesAreMarkedMatchedAndAged) {
    FakeDevice dev;
    std::vector<SMidiEvent> out{sysex({0xf0, 0x01, 0xf7})};
    dev.markExpectedReplies(out, 100);
    EXPECT_EQ(out[0].replySource, MidiEventSource::Unspecified) << "nothing expected, nothing marked";

    // The matcher reads sysex[1] without checking the size, so it relies on short messages, whose
    // sysex is empty, being turned away before it is called.
    dev.expectReply(MidiEventSource::Host, [](const SMidiEvent& e) {
        return e.sysex[1] == 0x01 ? ReplyMatch::FullMatch : ReplyMatch::NoMatch;
    });
    out = {SMidiEvent(MidiEventSource::Device, 0x90), sysex({0xf0, 0x02, 0xf7}), sysex({0xf0, 0x01, 0xf7})};
    dev.markExpectedReplies(out, 10);
    EXPECT_EQ(out[0].replySource, MidiEventSource::Unspecified) << "short messages are no replies";
    EXPECT_EQ(out[1].replySource, MidiEventSource::Unspecified);
    EXPECT_EQ(out[2].replySource, MidiEventSource::Host);
    EXPECT_TRUE(dev.expectedReplies().empty()) << "a full match ends the expectation";

    // Ageing: 100 samples left expire in a block of 100; 101 survive with 1.
    auto never = [](const SMidiEvent&) { return ReplyMatch::NoMatch; };
    const uint32_t timeout = dev.getReplyTimeoutSamples();
    EXPECT_EQ(timeout, 44100u * 3);
    dev.expectReply(MidiEventSource::Host, never);
    dev.expectReply(MidiEventSource::Internal, never);
    out.clear();
    // The timeout is 132,300 samples: this call leaves 100, the next leaves 1, and the last uses
    // that up. Both expectations age together, whatever their source.
    dev.markExpectedReplies(out, timeout - 100);
    dev.markExpectedReplies(out, 99);
    ASSERT_EQ(dev.expectedReplies().size(), 2u);
    EXPECT_EQ(dev.expectedReplies()[0].remainingSamples, 1u);
    dev.markExpectedReplies(out, 1);
    EXPECT_TRUE(dev.expectedReplies().empty());

    // Partial matches keep an expectation alive past its first time-out.
    dev.expectReply(MidiEventSource::Host, [](const SMidiEvent&) { return ReplyMatch::PartialMatch; });
    // Each round ages the expectation by 131,300 of its 132,300 samples, so without a fresh
    // timeout on every partial match it would be gone in the second round. A partial match also
    // marks the event but, unlike a full one, does not end the expectation.
    for (int i = 0; i < 5; ++i) {
        out = {sysex({0xf0, 0x05, 0xf7})};
        dev.markExpectedReplies(out, timeout - 1000);
        EXPECT_EQ(out[0].replySource, MidiEventSource::Host);
    }
    EXPECT_EQ(dev.expectedReplies().size(), 1u);
}

TEST(EmuDevice, ByteMatcherComparesOnlyTheListedIndices) {
    const auto m = expectBytes({{1, 0x3e}, {4, 0x14}});
    struct Row {
        SMidiEvent event;
        ReplyMatch result;
    };
    // Indices count from the 0xf0 byte, and a message too short to hold a listed index is no
    // match. The note carries 0x3e and 0x14 as its data bytes, which must not be taken for SysEx
    // content.
    const Row rows[] = {
        {sysex({0xf0, 0x3e, 0x00, 0x00, 0x14, 0xf7}), ReplyMatch::FullMatch},
        {sysex({0xf0, 0x3e, 0x7f, 0x55, 0x14, 0x01, 0x02, 0xf7}), ReplyMatch::FullMatch},  // others are free
        {sysex({0xf0, 0x3e, 0x00, 0x00, 0x15, 0xf7}), ReplyMatch::NoMatch},
        {sysex({0xf0, 0x3e, 0x00, 0x00}), ReplyMatch::NoMatch},  // index 4 lies outside
        {SMidiEvent(MidiEventSource::Device, M_NOTEON, 0x3e, 0x14), ReplyMatch::NoMatch},  // no SysEx
    };
    for (const Row& r : rows) EXPECT_EQ(m(r.event), r.result) << r.event.sysex.size();
    // With no bytes listed any SysEx matches, but a short message still does not.
    EXPECT_EQ(expectBytes({})(sysex({0xf0, 0xf7})), ReplyMatch::FullMatch);
    EXPECT_EQ(expectBytes({})(SMidiEvent(MidiEventSource::Device, 0xf8)), ReplyMatch::NoMatch);
}

TEST(EmuDevice, ImmediateResponsesToSysexCarryTheRequester) {
    FakeDevice dev;
    dev.immediateReplies = {{sysex({0xf0, 0x10, 0xf7}), sysex({0xf0, 0x11, 0xf7})}};
    std::vector<SMidiEvent> in{sysex({0xf0, 0x7e, 0xf7}, MidiEventSource::Host)}, out;
    // The outputs are bare pointers, so the buffer must hold at least the 32 frames asked for.
    // Both channels share it, as the audio is not looked at.
    std::vector<float> buf(32);
    TAudioOutputs outs{buf.data(), buf.data()};
    dev.process({}, outs, 32, in, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].replySource, MidiEventSource::Host);
    EXPECT_EQ(out[1].replySource, MidiEventSource::Host);

    dev.immediateReplies = {{sysex({0xf0, 0x12, 0xf7})}};
    in = {SMidiEvent(MidiEventSource::Host, M_NOTEON, 60, 1)};
    dev.toSend = {sysex({0xf0, 0x13, 0xf7})};
    dev.process({}, outs, 32, in, out);
    // `out` still held the two earlier replies when process was called, so a count of one also
    // shows that old contents are dropped. With no SysEx among the inputs there is no requester to
    // name.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].replySource, MidiEventSource::Unspecified);
}

TEST(EmuDevice, ChoosesItsRateFromThePreferredOnes) {
    FakeDevice two({44100.0f, 48000.0f});
    // The choice is the lowest rate not below the host's, not the nearest: 46,000 is closer to
    // 44,100 but gets 48,000. A host above all the rates gets the highest one.
    EXPECT_EQ(two.getDeviceSamplerateForHostSamplerate(46000.0f), 48000.0f);
    EXPECT_EQ(two.getDeviceSamplerateForHostSamplerate(96000.0f), 48000.0f);
    EXPECT_EQ(two.getDeviceSamplerateForHostSamplerate(22050.0f), 44100.0f);
    // The preference is returned as given, not rounded to the listed 44,100; an unsupported one,
    // as in the next check, gives way to the choice by host rate.
    EXPECT_EQ(two.getDeviceSamplerate(44100.5f, 96000.0f), 44100.5f) << "a supported preference wins";
    EXPECT_EQ(two.getDeviceSamplerate(30000.0f, 96000.0f), 48000.0f);
    FakeDevice one({32000.0f});
    EXPECT_EQ(one.getDeviceSamplerateForHostSamplerate(96000.0f), 32000.0f);
    EXPECT_EQ(one.getDeviceSamplerateForHostSamplerate(8000.0f), 32000.0f);
    // A rate counts as supported when it is less than 1 Hz from a listed one.
    EXPECT_TRUE(two.isSamplerateSupported(48000.9f));
    EXPECT_FALSE(two.isSamplerateSupported(48001.0f));
}

TEST(EmuDevice, ExtraLatencyIsLimitedAndLogged) {
    LogCapture log;
    FakeDevice dev;
    dev.setExtraLatencySamples(20000);
    EXPECT_EQ(dev.getExtraLatencySamples(), 16384u);
    // A request above the limit logs two lines, first the value in force and then the warning with
    // both numbers. The later request for 512 is within the limit and adds just one.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[0].find("setExtraLatencySamples@"), std::string::npos);
    EXPECT_NE(log.lines[0].find(": Latency set to 16384 samples at 44100 Hz"), std::string::npos);
    EXPECT_NE(log.lines[1].find("Warning, limited requested latency 20000 to maximum value 16384"), std::string::npos);
    dev.setExtraLatencySamples(512);
    EXPECT_EQ(dev.getExtraLatencySamples(), 512u);
    EXPECT_EQ(log.lines.size(), 3u);
}

TEST(EmuDevice, ExceptionTexts) {
    EXPECT_STREQ(DeviceException(DeviceError::FirmwareMissing).what(), "The firmware file for this device is missing.");
    // A code without a text of its own is reported by number. A custom message replaces the text
    // altogether, and code() returns the value unchanged even for such a number.
    EXPECT_STREQ(DeviceException(static_cast<DeviceError>(5)).what(), "Error code 5");
    EXPECT_STREQ(DeviceException(DeviceError::UnknownError).what(), "Unknown Error, code 1");
    EXPECT_STREQ(DeviceException(DeviceError::NoError).what(), "No Error, code 0");
    EXPECT_STREQ(DeviceException(DeviceError::FirmwareMissing, "Custom").what(), "Custom");
    EXPECT_EQ(DeviceException(static_cast<DeviceError>(7)).code(), static_cast<DeviceError>(7));
}

TEST(EmuDevice, TranslatorAndTransportNoticesRouteEvents) {
    FakeDevice dev;
    std::vector<SMidiEvent> in, out;
    SMidiEvent jump(MidiEventSource::Internal);
    jump.kind = MidiEventKind::TransportDiscontinuity;
    SMidiEvent host(MidiEventSource::Internal);
    host.kind = MidiEventKind::HostTransport;
    in = {jump, host, MidiTranslator::createPacketSetTargetChannel(MidiEventSource::Host, 0, 9),
          SMidiEvent(MidiEventSource::Host, M_NOTEON, 60, 90)};
    std::vector<float> buf(16);
    TAudioOutputs outs{buf.data(), buf.data()};
    dev.process({}, outs, 16, in, out);
    EXPECT_EQ(dev.discontinuities, 1);
    EXPECT_EQ(dev.hostTransports, 1);
    // The single note arrives twice, as 0x90 on channel 0 and as 0x99 on channel 9. The packet
    // that adds channel 9 comes before the note in the same block, so the order of the input
    // events matters. The size check must stop the test first, since the lines below index the
    // list.
    ASSERT_EQ(dev.received.size(), 4u);
    EXPECT_EQ(dev.received[2].ev.status, 0x90);
    EXPECT_EQ(dev.received[3].ev.status, 0x99);
}
