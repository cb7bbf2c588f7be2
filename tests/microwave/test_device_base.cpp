// The Waldorf device base between the host and a machine: front-panel
// messages taken first, then the state model, then the firmware (short
// messages timed to their absolute frame), the dump replies that requests
// expect, and the order of the output.
#include <gtest/gtest.h>

#include "synthLib/frontPanel.hpp"
#include "wLib/wDevice.h"

namespace {

using synthLib::SMidiEvent;

struct Probe : wLib::Device {
  std::vector<SMidiEvent> toSynth, toState;
  std::vector<uint8_t> firmwareOut;
  std::vector<uint8_t> answer;  // the state model's reply to any request, when set
  Probe() : wLib::Device(synthLib::DeviceCreateParams{}) {}
  float getSamplerate() const override { return 40000.0f; }
  bool isValid() const override { return true; }
  bool getState(std::vector<uint8_t>&, synthLib::StateType) override { return false; }
  bool setState(const std::vector<uint8_t>&, synthLib::StateType) override { return false; }
  uint32_t getChannelCountIn() override { return 0; }
  uint32_t getChannelCountOut() override { return 2; }
  void queuePanel(std::vector<uint8_t> m) { m_pendingMidiOut.push_back(replyEvent(std::move(m))); }

 protected:
  void processAudio(const synthLib::TAudioInputs&, const synthLib::TAudioOutputs&, size_t) override {}
  dsp56k::EsxiClock* getDspEsxiClock() const override { return nullptr; }
  void receiveMidiBytes(std::vector<uint8_t>& bytes) override {
    bytes.insert(bytes.end(), firmwareOut.begin(), firmwareOut.end());
    firmwareOut.clear();
  }
  void sendMidiToSynth(const SMidiEvent& ev) override { toSynth.push_back(ev); }
  bool stateReceive(std::vector<std::vector<uint8_t>>& replies, const SMidiEvent& ev, wLib::State::Origin) override {
    toState.push_back(ev);
    if (!answer.empty() && ev.sysex.size() > 4 && ev.sysex[4] < 0x10) {
      replies.push_back(answer);
      return true;
    }
    return false;
  }
};

SMidiEvent hostSysex(std::vector<uint8_t> b) {
  SMidiEvent e(synthLib::MidiEventSource::Host);
  e.sysex = std::move(b);
  return e;
}

void run(Probe& p, std::vector<SMidiEvent> in, std::vector<SMidiEvent>& out, size_t frames = 64) {
  std::array<float, 64> l{}, r{};
  synthLib::TAudioOutputs outs{};
  outs[0] = l.data();
  outs[1] = r.data();
  p.process({}, outs, frames, in, out);
}

TEST(WaldorfDevice, RoutingAndExpectations) {
  Probe p;
  std::vector<SMidiEvent> out;
  std::vector<SMidiEvent> panel;
  synthLib::fp::sendButton(panel, 1, true);
  run(p, panel, out);
  EXPECT_TRUE(p.toState.empty());
  EXPECT_TRUE(p.toSynth.empty());

  // a request the model cannot answer goes to the firmware and expects its dump
  struct Case {
    std::vector<uint8_t> request;
    std::vector<uint8_t> matching, other;
  };
  const std::vector<Case> cases{
      {{0xF0, 0x3E, 0x0E, 0x7F, 0x04, 0xF7}, {0xF0, 0x3E, 0x0E, 0x00, 0x14, 0x33, 0xF7}, {0xF0, 0x3E, 0x0E, 0x00, 0x10, 0xF7}},
      {{0xF0, 0x3E, 0x0E, 0x7F, 0x01, 0x20, 0x05, 0x00, 0xF7}, {0xF0, 0x3E, 0x0E, 0x00, 0x11, 0x20, 0x09, 0xF7},
       {0xF0, 0x3E, 0x0E, 0x00, 0x11, 0x21, 0x05, 0xF7}},
      {{0xF0, 0x3E, 0x0E, 0x7F, 0x02, 0x20, 0x05, 0x00, 0xF7}, {0xF0, 0x3E, 0x0E, 0x00, 0x12, 0x20, 0x05, 0xF7},
       {0xF0, 0x3E, 0x0E, 0x00, 0x12, 0x20, 0x09, 0xF7}},
  };
  for (const Case& c : cases) {
    Probe q;
    run(q, {hostSysex(c.request)}, out);
    ASSERT_EQ(q.toSynth.size(), 1u);
    ASSERT_EQ(q.expectedReplies().size(), 1u);
    const auto& m = q.expectedReplies()[0].matcher;
    EXPECT_EQ(m(hostSysex(c.matching)), synthLib::ReplyMatch::FullMatch);
    EXPECT_EQ(m(hostSysex(c.other)), synthLib::ReplyMatch::NoMatch);
  }
  // a request the model answers: its reply in the same block, no expectation, nothing to the firmware
  Probe a;
  a.answer = {0xF0, 0x3E, 0x0E, 0x00, 0x14, 0xF7};
  run(a, {hostSysex({0xF0, 0x3E, 0x0E, 0x7F, 0x04, 0xF7})}, out);
  EXPECT_TRUE(a.toSynth.empty());
  EXPECT_TRUE(a.expectedReplies().empty());
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0].sysex, a.answer);
}

TEST(WaldorfDevice, ShortMessagesAreTimedAndOutputIsOrdered) {
  Probe p;
  std::vector<SMidiEvent> out;
  for (int i = 0; i < 3; ++i) run(p, {}, out, 64);
  SMidiEvent note(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, 60, 1);
  note.offset = 10;
  run(p, {note}, out);
  ASSERT_EQ(p.toSynth.size(), 1u);
  EXPECT_EQ(p.toSynth[0].offset, 3u * 64u + 10u);
  // pending panel messages first, then the firmware's output
  p.queuePanel({0xF0, 0x7D, 0x01, 0xF7});
  p.firmwareOut = {0x90, 0x40, 0x7F};
  run(p, {}, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].sysex, (std::vector<uint8_t>{0xF0, 0x7D, 0x01, 0xF7}));
  EXPECT_EQ(out[1].status, 0x90);

  // the extra latency delays short messages further; SysEx keeps its block offset
  p.toSynth.clear();
  p.setExtraLatencySamples(5);
  SMidiEvent late = note;
  late.offset = 10;
  SMidiEvent sx = hostSysex({0xF0, 0x3E, 0x0E, 0x7F, 0x44, 0xF7});
  sx.offset = 7;
  run(p, {late, sx}, out);
  ASSERT_EQ(p.toSynth.size(), 2u);
  EXPECT_EQ(p.toSynth[0].offset, 5u * 64u + 10u + 5u);
  EXPECT_EQ(p.toSynth[1].offset, 7u);

  // a state-model reply to the firmware's output follows that output, behind the panel messages
  p.answer = {0xF0, 0x3E, 0x0E, 0x00, 0x12, 0xF7};
  p.queuePanel({0xF0, 0x7D, 0x02, 0xF7});
  p.firmwareOut = {0xF0, 0x3E, 0x0E, 0x00, 0x02, 0xF7};
  out.clear();
  run(p, {}, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].sysex, (std::vector<uint8_t>{0xF0, 0x7D, 0x02, 0xF7}));
  EXPECT_EQ(out[1].sysex, (std::vector<uint8_t>{0xF0, 0x3E, 0x0E, 0x00, 0x02, 0xF7}));
  EXPECT_EQ(out[2].sysex, p.answer);
  EXPECT_EQ(out[2].source, synthLib::MidiEventSource::Device);
}

}  // namespace
