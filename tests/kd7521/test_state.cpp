// The KD-7521 SysEx model: Roland addresses, checksums, names and program
// numbers in messages, single-parameter messages, the store of the temporary
// performance and system settings, the dumps written from it and the
// matchers of replies to data requests.
#include "kdLib/kdState.h"

#include "roland.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

using kdLib::State;
using Bytes = std::vector<uint8_t>;

// Expected messages come from a test helper and not from State. It takes address bytes as given,
// even 80, which the tests of bad addresses need.
Bytes dataSet(std::initializer_list<uint8_t> address, const Bytes& data) { return kd_test::rolandDataSet(address, data); }

uint32_t checksumSum(const Bytes& m) { return std::accumulate(m.begin() + 6, m.end() - 1, 0u) % 128; }

synthLib::SMidiEvent event(const Bytes& sysex, synthLib::MidiEventSource source = synthLib::MidiEventSource::Host) {
  synthLib::SMidiEvent e(source);
  e.sysex = sysex;
  return e;
}

TEST(KdState, Requests) {
  // The address is all zero and the size is 00 00 40 00, so the sum is 40 hex, or 64, and the
  // checksum 128 - 64 = 64 is 40 again.
  EXPECT_EQ(State::createSystemRequest(),
            (Bytes{0xF0, 0x41, 0x10, 0x00, 0x06, 0x11, 0, 0, 0, 0, 0x00, 0x00, 0x40, 0x00, 0x40, 0xF7}));
  const Bytes perf = State::createPerformanceRequest(kdLib::AddressArea::Performance, kdLib::UserPerformanceArea(0x050000));
  ASSERT_EQ(perf.size(), 16u);
  // The temporary area ignores the performance offset 05 and stays at 01 00 00 00; the user area
  // below adds it to 03 00 00 00.
  EXPECT_EQ(State::getAddress(perf), 0x01000000u);
  EXPECT_EQ(Bytes(perf.begin() + 10, perf.begin() + 14), (Bytes{0, 1, 0, 0}));
  EXPECT_EQ(checksumSum(perf), 0u);
  const Bytes user =
      State::createPerformanceRequest(kdLib::AddressArea::UserPerformance, kdLib::UserPerformanceArea(0x050000));
  EXPECT_EQ(State::getAddress(user), 0x03050000u);
}

TEST(KdState, ParameterChanges) {
  struct Case {
    const char* name;
    Bytes message;
    Bytes addressAndData;
  };
  using kdLib::PerformanceData;
  // 300 is 2 * 128 + 44 and goes out as 02 2C, while a 7-bit parameter keeps just the 2C. Patch
  // offset 105 splits into 01 and 05, and the 01 is added to the third address byte of that patch:
  // 42 + 1 = 43 for part 2. The part value 200 leaves 200 - 128 = 72, or 48 hex.
  const Case cases[] = {
      {"common 0x20 is 14 bits", State::createParameterChange(kdLib::PerformanceCommon(0x20), 300),
       {0x01, 0x00, 0x00, 0x20, 0x02, 0x2C}},
      {"common 0x21 is 7 bits", State::createParameterChange(kdLib::PerformanceCommon(0x21), 300),
       {0x01, 0x00, 0x00, 0x21, 0x2C}},
      {"patch 0x105 of part 2", State::createParameterChange(PerformanceData::PatchLower, kdLib::Patch(0x105), 129),
       {0x01, 0x00, 0x43, 0x05, 0x01, 0x01}},
      {"patch 0x118 is 7 bits", State::createParameterChange(PerformanceData::PatchUpper, kdLib::Patch(0x118), 129),
       {0x01, 0x00, 0x41, 0x18, 0x01}},
      {"patch 0x49 is 7 bits", State::createParameterChange(PerformanceData::PatchUpper, kdLib::Patch(0x49), 5),
       {0x01, 0x00, 0x40, 0x49, 0x05}},
      {"part 2 offset 3", State::createParameterChange(PerformanceData::PartLower, kdLib::Part(3), 200),
       {0x01, 0x00, 0x11, 0x03, 0x48}},
      {"voice modulator", State::createParameterChange(kdLib::VoiceModulator(0x10), 1),
       {0x01, 0x00, 0x08, 0x10, 0x01}},
      {"system", State::createParameterChange(kdLib::SystemParameter(0x05), 64), {0x00, 0x00, 0x00, 0x05, 0x40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes& m = c.message;
    ASSERT_EQ(m.size(), c.addressAndData.size() + 8);
    EXPECT_EQ(Bytes(m.begin(), m.begin() + 6), (Bytes{0xF0, 0x41, 0x10, 0x00, 0x06, 0x12}));
    EXPECT_EQ(Bytes(m.begin() + 6, m.end() - 2), c.addressAndData);
    EXPECT_EQ(checksumSum(m), 0u);
    EXPECT_EQ(m.back(), 0xF7);
  }
}

TEST(KdState, AddressesBanksAndPrograms) {
  // An address byte with bit 7 set makes the packed address and the area invalid, while
  // getAddress4 still hands back the raw bytes. A message too short to hold an address gives four
  // FF.
  Bytes bad = dataSet({0x01, 0x00, 0x00, 0x80}, {1});
  EXPECT_EQ(State::getAddress(bad), State::kInvalidAddress);
  EXPECT_EQ(State::getAddressArea(bad), State::kInvalidArea);
  EXPECT_EQ(State::getAddress4(bad), (State::Address4{0x01, 0x00, 0x00, 0x80}));
  EXPECT_EQ(State::getAddress4(Bytes{0xF0, 0x41}), (State::Address4{0xFF, 0xFF, 0xFF, 0xFF}));
  Bytes notRoland = dataSet({1, 0, 0, 0}, {1});
  notRoland[1] = 0x43;
  EXPECT_EQ(State::getAddress(notRoland), State::kInvalidAddress);

  struct Program {
    uint32_t address, bank, program;
  };
  // A patch covers two pages, so its program is half the third byte: 26 hex is 38, hence program
  // 19, with the bank in the second byte. For a performance the second byte is the program and the
  // bank is 0.
  const Program programs[] = {{0x02012600, 1, 19}, {0x03050000, 0, 5}, {0x01000000, 0, 0}, {0x02032000, 3, 16}};
  for (const Program& p : programs) {
    EXPECT_EQ(State::getBankNumber(p.address), p.bank) << std::hex << p.address;
    EXPECT_EQ(State::getProgramNumber(p.address), p.program) << std::hex << p.address;
  }

  struct Setter {
    const char* name;
    std::initializer_list<uint8_t> address;
    bool bank;  // else program
    uint32_t value;
    bool ok;
    uint32_t after;
  };
  // A patch bank ends at 64, so program 70 is refused there, while a performance takes it as 46
  // hex. Program 30 of a patch becomes 30 * 2 = 3C. A refused call leaves the address as it was.
  const Setter setters[] = {
      {"program 70 of a user patch", {0x02, 0x00, 0x00, 0x00}, false, 70, false, 0x02000000},
      {"program 30 of a user patch", {0x02, 0x00, 0x00, 0x00}, false, 30, true, 0x02003C00},
      {"program 70 of a user performance", {0x03, 0x00, 0x00, 0x00}, false, 70, true, 0x03460000},
      {"program of the temporary area", {0x01, 0x00, 0x00, 0x00}, false, 3, false, 0x01000000},
      {"bank 5 of a user patch", {0x02, 0x01, 0x02, 0x00}, true, 5, true, 0x02050200},
      {"bank 0x80", {0x02, 0x01, 0x02, 0x00}, true, 0x80, false, 0x02010200},
      {"bank of a performance", {0x03, 0x01, 0x00, 0x00}, true, 2, false, 0x03010000},
  };
  for (const Setter& s : setters) {
    SCOPED_TRACE(s.name);
    Bytes m = dataSet(s.address, {1, 2});
    EXPECT_EQ(s.bank ? State::setBankNumber(m, s.value) : State::setProgramNumber(m, s.value), s.ok);
    EXPECT_EQ(State::getAddress(m), s.after);
  }
  Bytes m = dataSet({1, 0, 0, 0}, {1});
  EXPECT_TRUE(State::setAddress(m, 0x02030400));
  EXPECT_EQ(State::getAddress(m), 0x02030400u);
  // The third byte would be 80, which does not fit seven bits, so the address set before stays.
  EXPECT_FALSE(State::setAddress(m, 0x02038000));
  EXPECT_EQ(State::getAddress(m), 0x02030400u);
  // The old checksum 7E belonged to address sum 1 plus data 1. The address now sums to 2 + 3 + 4 =
  // 9, so 9 + 1 + 126 = 136, which leaves 8.
  EXPECT_NE(checksumSum(m), 0u);  // setters leave the checksum to the caller
  EXPECT_TRUE(State::updateChecksum(m));
  EXPECT_EQ(checksumSum(m), 0u);
  // The checksum is the byte just before F7; a message without that end byte is refused rather
  // than having some data byte overwritten.
  Bytes unterminated(m.begin(), m.end() - 1);
  EXPECT_FALSE(State::updateChecksum(unterminated));
}

TEST(KdState, Names) {
  struct Case {
    const char* name;
    std::initializer_list<uint8_t> address;
    std::string text;
    bool ok;
    std::string stored;
  };
  // Stored names are 16 characters, padded with spaces or cut. The tab and both UTF-8 bytes of the
  // accented letter become spaces, so that letter gives two of them.
  const Case cases[] = {
      {"short name", {0x02, 0x00, 0x00, 0x00}, "Abc", true, "Abc" + std::string(13, ' ')},
      {"long name cut", {0x03, 0x01, 0x00, 0x00}, "ABCDEFGHIJKLMNOPQRS", true, "ABCDEFGHIJKLMNOP"},
      {"accents and tabs", {0x01, 0x00, 0x40, 0x00}, "\xC3\xA9t\tx", true, "  t x" + std::string(11, ' ')},
      {"common block", {0x01, 0x00, 0x00, 0x00}, "Perf", true, "Perf" + std::string(12, ' ')},
      {"part block has no name", {0x01, 0x00, 0x10, 0x00}, "Part", false, ""},
      {"system has no name", {0x00, 0x00, 0x00, 0x00}, "Sys", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes m = dataSet(c.address, Bytes(20, 'x'));
    EXPECT_EQ(State::setName(m, c.text), c.ok);
    const auto got = State::getName(m);
    ASSERT_EQ(got.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*got, c.stored);
    }
  }
  Bytes tooShort = dataSet({0x02, 0, 0, 0}, Bytes(10, 'x'));
  EXPECT_FALSE(State::getName(tooShort).has_value());
}

TEST(KdState, StoreAndDumps) {
  State s;
  std::vector<synthLib::SMidiEvent> out;
  const Bytes patch(10, 0x22);
  EXPECT_TRUE(s.receive(dataSet({0x01, 0x00, 0x40, 0x00}, patch)));
  // A dump of the whole performance needs the common block: with just a patch stored the call
  // fails and adds nothing to the list.
  EXPECT_FALSE(s.createTempPerformanceDumps(out));
  EXPECT_TRUE(out.empty());

  // A data request, another area, or a front-panel event store nothing.
  Bytes request = State::createSystemRequest();
  EXPECT_FALSE(s.receive(request));
  EXPECT_FALSE(s.receive(dataSet({0x02, 0x00, 0x00, 0x00}, {1, 2})));
  EXPECT_FALSE(s.receive(event(dataSet({0x01, 0, 0, 0}, {5}), synthLib::MidiEventSource::Internal)));
  EXPECT_FALSE(s.createTempPerformanceDumps(out));

  const Bytes common(36, 0x11);
  EXPECT_TRUE(s.receive(std::vector<synthLib::SMidiEvent>{event(dataSet({0x01, 0, 0, 0}, common))}));
  ASSERT_TRUE(s.createTempPerformanceDumps(out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].sysex, dataSet({0x01, 0, 0, 0}, common));
  EXPECT_EQ(out[1].sysex, dataSet({0x01, 0x00, 0x40, 0x00}, patch));
  EXPECT_EQ(out[1].source, synthLib::MidiEventSource::Device);

  // A patch of 248 bytes is written out as at most 242; part 1 alone by its block.
  EXPECT_TRUE(s.receive(dataSet({0x01, 0x00, 0x42, 0x00}, Bytes(248, 0x33))));
  EXPECT_TRUE(s.receive(dataSet({0x01, 0x00, 0x10, 0x00}, Bytes(8, 0x44))));
  out.clear();
  ASSERT_TRUE(s.createTempPerformanceDumps(out));
  // The dump goes by address and not by order of arrival: part 1 came in last but stands before
  // both patches.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[2].sysex, dataSet({0x01, 0x00, 0x40, 0x00}, patch));
  EXPECT_EQ(out[3].sysex, dataSet({0x01, 0x00, 0x42, 0x00}, Bytes(242, 0x33)));
  out.clear();
  // Asking for one block leaves the common block out. A block that was not stored gives false, as
  // part 2 does below.
  EXPECT_TRUE(s.createTempPerformanceDumps(out, kdLib::PerformanceData::PartUpper));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].sysex, dataSet({0x01, 0x00, 0x10, 0x00}, Bytes(8, 0x44)));
  EXPECT_FALSE(s.createTempPerformanceDumps(out, kdLib::PerformanceData::PartLower));
  EXPECT_FALSE(s.createTempPerformanceDumps(out, kdLib::PerformanceData(0x2000)));

  synthLib::SMidiEvent dump;
  EXPECT_FALSE(s.createSystemDump(dump));
  const Bytes system(25, 0x05);
  EXPECT_TRUE(s.receive(dataSet({0, 0, 0, 0}, system)));
  ASSERT_TRUE(s.createSystemDump(dump));
  EXPECT_EQ(dump.sysex, dataSet({0, 0, 0, 0}, system));
  // The flag goes with the dump length: 25 data bytes match with true and not with false, 23 match
  // with false. The address must be 00 00 00 00 as well.
  EXPECT_TRUE(State::isSystemDump(dump.sysex, true));
  EXPECT_FALSE(State::isSystemDump(dump.sysex, false));
  EXPECT_TRUE(State::isSystemDump(dataSet({0, 0, 0, 0}, Bytes(23, 1)), false));
  EXPECT_FALSE(State::isSystemDump(dataSet({0, 0, 0, 1}, Bytes(23, 1)), false));
}

TEST(KdStorage, LinearPagesAndPartialReads) {
  rLib::Storage st;
  EXPECT_EQ(st.read({1, 0, 0, 0}), 0xFF);
  EXPECT_FALSE(st.write({1, 0, 0, 0}, Bytes{}));
  EXPECT_TRUE(st.write({1, 0, 0x10, 0x00}, Bytes{1, 2, 3}));
  Bytes out;
  // The return value counts the bytes found, so a read of five over three written ones gives three
  // and does not fill the rest with FF.
  EXPECT_EQ(st.read(out, {1, 0, 0x10, 0x00}, 5), 3u);
  EXPECT_EQ(out, (Bytes{1, 2, 3}));
  // Data crossing a4 = 7F continue on the next page.
  EXPECT_TRUE(st.write({1, 0, 0x20, 0x7E}, Bytes{7, 8, 9}));
  EXPECT_EQ(st.read({1, 0, 0x20, 0x7F}), 8);
  EXPECT_EQ(st.read({1, 0, 0x21, 0x00}), 9);
  EXPECT_EQ(st.read({1, 0, 0x21, 0x01}), 0xFF);
  EXPECT_TRUE(st.write({1, 0, 0x7F, 0x7F}, uint8_t(4)));
  EXPECT_EQ(st.read({1, 1, 0x00, 0x00}), 0xFF);
  EXPECT_EQ(rLib::Storage::toLinearAddress({1, 2, 3, 4}), (1u << 21) + (2u << 14) + (3u << 7) + 4u);
  for (uint32_t l : {0u, 127u, 128u, 0x0FFFFFFFu, 0x12345u})
    EXPECT_EQ(rLib::Storage::toLinearAddress(rLib::Storage::fromLinearAddress(l)), l) << l;
}

TEST(KdState, ReplyMatchers) {
  Bytes request = State::createHeader(0x11, 0x10, {0x01, 0x00, 0x40, 0x00});
  // The size 00 00 01 00 is 128 addresses, so the request covers 40 00 to 40 7F. The footer comes
  // after it because the checksum takes in address and size.
  request.insert(request.end(), {0x00, 0x00, 0x01, 0x00});
  State::createFooter(request);
  const auto match = State::createReplyMatcher(request);
  ASSERT_TRUE(match);
  struct Case {
    Bytes sysex;
    bool accepted;
  };
  // The address lies inside the requested range, so it is the missing F7 that has to turn this
  // message down.
  Bytes truncated = dataSet({0x01, 0x00, 0x40, 0x10}, {1});
  truncated.pop_back();
  // The cases sit on both edges: 40 00 and 40 7F match, 41 00 and 3F 7F fall just outside. The
  // request itself has a fitting address but command 11 instead of 12.
  const Case cases[] = {
      {dataSet({0x01, 0x00, 0x40, 0x00}, {1}), true}, {dataSet({0x01, 0x00, 0x40, 0x7F}, {1}), true},
      {dataSet({0x01, 0x00, 0x41, 0x00}, {1}), false}, {dataSet({0x01, 0x00, 0x3F, 0x7F}, {1}), false},
      {request, false},                              {truncated, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(match(event(cases[i].sysex)) == synthLib::ReplyMatch::FullMatch, cases[i].accepted) << i;
  // Four data bytes make this message as long as a request, so its length cannot give it away and
  // the command byte has to.
  EXPECT_FALSE(State::createReplyMatcher(dataSet({0x01, 0, 0, 0}, {1, 2, 3, 4})));
  EXPECT_FALSE(State::createReplyMatcher(Bytes(request.begin(), request.end() - 1)));
  EXPECT_TRUE(State::createReplyMatcher(State::createSystemRequest()));
}

}  // namespace
