/*
 * Converts between Roland SysEx messages and the parameter address space, and mirrors passing data
 * sets so that they can be dumped again. Builders call createHeader, append data, then call
 * createFooter, which comes last because the checksum covers what precedes it. receive files data
 * into one of two sparse stores by address, and the dump methods read it back up to the first
 * unset byte. Addresses occur in two forms: packed, one digit per byte, for comparing areas, and
 * linear, the digits joined to 28 bits, for arithmetic.
 */
#include "kdLib/kdState.h"

#include <algorithm>

namespace rLib {

namespace sysex {
void appendHeader(std::vector<uint8_t>& out, const Model& model, uint8_t deviceId, uint8_t command) {
  out.push_back(0xF0);
  out.push_back(0x41);
  out.push_back(deviceId);
  out.insert(out.end(), model.bytes, model.bytes + model.count);
  out.push_back(command);
}
}  // namespace sysex

// Joins the four 7-bit digits so that neighbouring addresses differ by one: 01 00 40 00 becomes
// 0x202000. The packed form has gaps, since 7F in the last digit is followed by 01 00.
uint32_t Storage::toLinearAddress(const Address& a) {
  return uint32_t(a[0] & 0x7F) << 21 | uint32_t(a[1] & 0x7F) << 14 | uint32_t(a[2] & 0x7F) << 7 | (a[3] & 0x7F);
}

Storage::Address Storage::fromLinearAddress(uint32_t l) {
  return {uint8_t((l >> 21) & 0x7F), uint8_t((l >> 14) & 0x7F), uint8_t((l >> 7) & 0x7F), uint8_t(l & 0x7F)};
}

// Advances in linear form, so a block carries into the next digit by itself: 242 bytes from 01 00
// 40 00 end at 01 00 41 71, on a second page.
bool Storage::write(const Address& a, const std::vector<uint8_t>& data) {
  if (data.empty()) return false;
  const uint32_t base = toLinearAddress(a);
  for (size_t i = 0; i < data.size(); ++i) {
    const uint32_t l = base + uint32_t(i);
    auto it = m_pages.find(l >> 7);
    if (it == m_pages.end()) {
      it = m_pages.emplace(l >> 7, std::array<uint8_t, 128>{}).first;
      // Marks the new page as unset; the zeros it was created with would read back as stored
      // values. FF is free for this because SysEx data bytes stay below 80.
      it->second.fill(0xFF);
    }
    it->second[l & 0x7F] = data[i];
  }
  return true;
}

bool Storage::write(const Address& a, uint8_t value) { return write(a, std::vector<uint8_t>{value}); }

uint8_t Storage::read(const Address& a) const {
  const uint32_t l = toLinearAddress(a);
  const auto it = m_pages.find(l >> 7);
  return it == m_pages.end() ? 0xFF : it->second[l & 0x7F];
}

size_t Storage::read(std::vector<uint8_t>& out, const Address& a, size_t count) const {
  const uint32_t base = toLinearAddress(a);
  size_t n = 0;
  for (; n < count; ++n) {
    const uint8_t b = read(fromLinearAddress(base + uint32_t(n)));
    if (b == 0xFF) break;
    out.push_back(b);
  }
  return n;
}

}  // namespace rLib

namespace kdLib {

namespace {

const rLib::sysex::Model kModel{{0x00, 0x06}, 2};
constexpr uint8_t kDataSet = uint8_t(SysexByte::CommandDataSet);
constexpr uint8_t kRequest = uint8_t(SysexByte::CommandRequest);
constexpr uint8_t kDevice = uint8_t(SysexByte::DeviceId);

// Whether the address of a message with a valid header names a block that
// starts with a name.
bool hasName(const State::Message& m) {
  // Ten header bytes and sixteen characters make 26. Within the temporary performance the third
  // digit picks the blocks that begin with a name: 00 for Common, 40 and 42 for the two patches.
  if (m.size() < 26) return false;
  const uint32_t area = State::getAddressArea(m);
  if (area == 0x02000000 || area == 0x03000000) return true;
  return area == 0x01000000 && (m[8] == 0x00 || m[8] == 0x40 || m[8] == 0x42);
}

bool isDataSet(const std::vector<uint8_t>& m) {
  return m.size() >= 12 && m.back() == 0xF7 && m[0] == 0xF0 && m[1] == 0x41 && m[3] == 0x00 && m[4] == 0x06 &&
         m[5] == kDataSet;
}

}  // namespace

bool State::isMessage(const Message& m) {
  return m.size() >= 10 && m[0] == 0xF0 && m[1] == 0x41 && m[3] == 0x00 && m[4] == 0x06 &&
         (m[5] == kRequest || m[5] == kDataSet);
}

State::Address4 State::getAddress4(const Message& m) {
  if (!isMessage(m)) return {0xFF, 0xFF, 0xFF, 0xFF};
  return {m[6], m[7], m[8], m[9]};
}

// Gives the packed form. A digit with bit 7 set is refused, so no valid address can equal
// kInvalidAddress.
uint32_t State::getAddress(const Message& m) {
  if (!isMessage(m)) return kInvalidAddress;
  if ((m[6] | m[7] | m[8] | m[9]) & 0x80) return kInvalidAddress;
  return uint32_t(m[6]) << 24 | uint32_t(m[7]) << 16 | uint32_t(m[8]) << 8 | m[9];
}

// Leaves the old checksum in place, as do the bank, program and name setters below, so
// updateChecksum has to follow before the message is sent.
bool State::setAddress(Message& m, uint32_t address) {
  if (!isMessage(m) || (address & 0x80808080)) return false;
  for (int i = 0; i < 4; ++i) m[size_t(6 + i)] = uint8_t(address >> (24 - 8 * i));
  return true;
}

uint32_t State::getAddressArea(const Message& m) {
  const uint32_t a = getAddress(m);
  return a == kInvalidAddress ? kInvalidArea : getAddressArea(a);
}

uint32_t State::getBankNumber(uint32_t address) {
  return getAddressArea(address) == 0x02000000 ? (address >> 16) & 0xFF : 0;
}

// User patches lie 0x200 apart in packed form, so the program starts at bit 9: 0x02010600 is bank
// 1, program 3. User performances use the whole second digit, so 0x03050000 is 5.
uint32_t State::getProgramNumber(uint32_t address) {
  switch (getAddressArea(address)) {
    case 0x02000000: return (address >> 9) & 0x7F;
    case 0x03000000: return (address >> 16) & 0xFF;
    default: return 0;
  }
}

bool State::setBankNumber(Message& m, uint32_t bank) {
  if (getAddressArea(m) != 0x02000000 || bank >= 0x80) return false;
  m[7] = uint8_t(bank);
  return true;
}

bool State::setProgramNumber(Message& m, uint32_t program) {
  if (!isMessage(m) || ((m[6] | m[7] | m[9]) & 0x80)) return false;
  if (m[6] == 0x02) {
    if (program & 0x40) return false;
    m[8] = uint8_t(program * 2);
    return true;
  }
  if (m[6] == 0x03) {
    if (program >= 0x80) return false;
    m[7] = uint8_t(program);
    return true;
  }
  return false;
}

std::optional<std::string> State::getName(const Message& m) {
  if (!hasName(m)) return std::nullopt;
  return std::string(m.begin() + 10, m.begin() + 26);
}

// Shorter names are padded with spaces to 16 characters and longer ones cut; anything outside
// printable ASCII becomes a space, which also keeps bit 7 clear in the data.
bool State::setName(Message& m, const std::string& name) {
  if (!hasName(m)) return false;
  for (size_t i = 0; i < 16; ++i) {
    const uint8_t c = i < name.size() ? uint8_t(name[i]) : uint8_t(' ');
    m[10 + i] = (c >= 0x20 && c <= 0x7E) ? c : uint8_t(' ');
  }
  return true;
}

bool State::is14BitData(Patch p) {
  const uint16_t k = uint16_t(p);
  return k >= 0x4A && k <= 0x16A && k != 0x118 && k != 0x11B;
}

bool State::is14BitData(PerformanceCommon c) { return uint16_t(c) == 0x20 || uint16_t(c) == 0x22; }

State::Message State::createHeader(uint8_t command, uint8_t deviceId, const Address4& address) {
  Message m;
  rLib::sysex::appendHeader(m, kModel, deviceId, command);
  m.insert(m.end(), address.begin(), address.end());
  return m;
}

// Chosen so that address, data and checksum add up to a multiple of 128: a sum of 0x40 gives 0x40.
// With a closing F7 the last two bytes are left out; without one everything from the address on is
// summed, which createFooter relies on.
uint8_t State::calcChecksum(const Message& m) {
  size_t n = m.size();
  if (n && m.back() == 0xF7) n -= 2;
  uint32_t sum = 0;
  for (size_t i = 6; i < n; ++i) sum += m[i];
  return uint8_t((0u - sum) & 0x7F);
}

bool State::updateChecksum(Message& m) {
  if (m.empty() || m.back() != 0xF7) return false;
  if (m.size() < 8) return false;
  m[m.size() - 2] = calcChecksum(m);
  return true;
}

void State::createFooter(Message& m) {
  m.push_back(calcChecksum(m));
  m.push_back(0xF7);
}

State::Address4 State::toAddress(uint32_t a) {
  return {uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)};
}

// OR equals adding for the patch blocks, whose low nine bits are clear: PatchLower with 0x16A
// gives 01 00 43 6A. Bit 7 of the offset is dropped, so offsets must be written in digits, with
// 0x100 after 0x7F.
State::Address4 State::toAddress(PerformanceData d, Patch p) {
  const uint32_t o = uint32_t(d) | uint32_t(p);
  return {0x01, 0x00, uint8_t((o >> 8) & 0x7F), uint8_t(o & 0x7F)};
}

State::Address4 State::toAddress(PerformanceData d, Part x) {
  return {0x01, 0x00, uint8_t((uint32_t(d) >> 8) & 0x7F), uint8_t((uint32_t(d) | uint32_t(x)) & 0x7F)};
}

State::Address4 State::toAddress(PerformanceData d, PerformanceCommon x) {
  return {0x01, 0x00, uint8_t((uint32_t(d) >> 8) & 0x7F), uint8_t((uint32_t(d) | uint32_t(x)) & 0x7F)};
}

// The high digit goes first: 200 as 14 bits becomes 01 48. Larger values are masked, not clamped,
// so 200 as 7 bits is sent as 48.
void State::addParameter(Message& m, bool is14Bit, uint32_t value) {
  if (is14Bit) m.push_back(uint8_t((value >> 7) & 0x7F));
  m.push_back(uint8_t(value & 0x7F));
}

State::Message State::dataSet(const Address4& address) { return createHeader(kDataSet, kDevice, address); }

State::Message State::createParameterChange(PerformanceData d, Patch p, uint32_t value) {
  Message m = dataSet(toAddress(d, p));
  addParameter(m, is14BitData(p), value);
  createFooter(m);
  return m;
}

State::Message State::createParameterChange(PerformanceData d, Part x, uint32_t value) {
  Message m = dataSet(toAddress(d, x));
  addParameter(m, false, value);
  createFooter(m);
  return m;
}

State::Message State::createParameterChange(PerformanceCommon c, uint32_t value) {
  Message m = dataSet({0x01, 0x00, 0x00, uint8_t(uint32_t(c) & 0x7F)});
  addParameter(m, is14BitData(c), value);
  createFooter(m);
  return m;
}

State::Message State::createParameterChange(VoiceModulator v, uint32_t value) {
  Message m = dataSet({0x01, 0x00, 0x08, uint8_t(uint32_t(v) & 0x7F)});
  addParameter(m, false, value);
  createFooter(m);
  return m;
}

State::Message State::createParameterChange(SystemParameter s, uint32_t value) {
  Message m = dataSet({0x00, 0x00, 0x00, uint8_t(uint32_t(s) & 0x7F)});
  addParameter(m, false, value);
  createFooter(m);
  return m;
}

State::Message State::createPerformanceRequest(AddressArea area, UserPerformanceArea performance) {
  const uint32_t a = area == AddressArea::Performance ? uint32_t(area) : uint32_t(area) + uint32_t(performance);
  Message m = createHeader(kRequest, kDevice, toAddress(a));
  m.insert(m.end(), {0x00, 0x01, 0x00, 0x00});
  createFooter(m);
  return m;
}

State::Message State::createSystemRequest() {
  Message m = createHeader(kRequest, kDevice, {0, 0, 0, 0});
  m.insert(m.end(), {0x00, 0x00, 0x40, 0x00});
  createFooter(m);
  return m;
}

bool State::isSystemDump(const Message& m, bool jp8000) {
  return isMessage(m) && m.size() == (jp8000 ? 37u : 35u) && getAddress(m) == 0;
}

// Anything but a 16-byte request gives an empty matcher. The range is half-open and compared in
// linear form, because the size consists of 7-bit digits too: createSystemRequest yields 0 up to
// 8192. A reply is judged by its start address, and the lambda holds copies, so m need not outlive
// the call.
synthLib::Device::ReplyMatcher State::createReplyMatcher(const Message& m) {
  if (m.size() != 16 || m[0] != 0xF0 || m[1] != 0x41 || m[3] != 0x00 || m[4] != 0x06 || m[5] != kRequest ||
      m[15] != 0xF7)
    return {};
  const uint32_t begin = rLib::Storage::toLinearAddress({m[6], m[7], m[8], m[9]});
  const uint32_t end = begin + rLib::Storage::toLinearAddress({m[10], m[11], m[12], m[13]});
  return [begin, end](const synthLib::SMidiEvent& e) {
    const auto& s = e.sysex;
    if (!isDataSet(s)) return synthLib::ReplyMatch::NoMatch;
    const uint32_t a = rLib::Storage::toLinearAddress({s[6], s[7], s[8], s[9]});
    return a >= begin && a < end ? synthLib::ReplyMatch::FullMatch : synthLib::ReplyMatch::NoMatch;
  };
}

// At least 13 bytes means one data byte between header and footer; the footer is cut off before
// storing. Data for the user areas is not mirrored and returns false.
bool State::receive(const Message& m) {
  if (!isMessage(m) || m[5] != kDataSet || m.size() < 13) return false;
  const uint32_t area = getAddressArea(m);
  if (area != 0x01000000 && area != 0x00000000) return false;
  const std::vector<uint8_t> data(m.begin() + 10, m.end() - 2);
  return (area ? m_tempPerformance : m_system).write(getAddress4(m), data);
}

bool State::receive(const synthLib::SMidiEvent& e) {
  if (e.source == synthLib::MidiEventSource::Internal) return false;
  return receive(e.sysex);
}

bool State::receive(const std::vector<synthLib::SMidiEvent>& events) {
  bool any = false;
  // The |= evaluates receive for every event, where || would stop storing after the first success.
  for (const auto& e : events) any |= receive(e);
  return any;
}

// Replaces only the sysex of out; on false that is left as a bare header and must not be sent.
bool State::createSystemDump(synthLib::SMidiEvent& out) const {
  out.sysex = dataSet({0, 0, 0, 0});
  if (!m_system.read(out.sysex, {0, 0, 0, 0}, 25)) return false;
  createFooter(out.sysex);
  return true;
}

namespace {
struct Block {
  PerformanceData block;
  size_t size, secondSize;
};
const Block kBlocks[] = {
    {PerformanceData::Common, 37, 36},      {PerformanceData::VoiceModulator, 41, 0},
    {PerformanceData::PartUpper, 8, 7},     {PerformanceData::PartLower, 8, 7},
    {PerformanceData::PatchUpper, 248, 239}, {PerformanceData::PatchLower, 248, 239},
};
}  // namespace

bool State::createTempPerformanceDumps(std::vector<synthLib::SMidiEvent>& out) const {
  // The first byte of the Common block stands for the whole: while it is unset nothing is dumped,
  // even if other blocks hold data.
  if (m_tempPerformance.read({0x01, 0, 0, 0}) == 0xFF) return false;
  bool any = false;
  for (const Block& b : kBlocks) any |= createTempPerformanceDumps(out, b.block, b.size, b.secondSize);
  return any;
}

bool State::createTempPerformanceDumps(std::vector<synthLib::SMidiEvent>& out, PerformanceData block) const {
  for (const Block& b : kBlocks)
    if (b.block == block) return createTempPerformanceDumps(out, b.block, b.size, b.secondSize);
  return false;
}

// Asks for the larger of the two sizes, capped at 242; reading stops at the first unset byte, so
// the message may be shorter. When the block's first byte is unset, out stays unchanged.
bool State::createTempPerformanceDumps(std::vector<synthLib::SMidiEvent>& out, PerformanceData block, size_t size,
                                       size_t secondSize) const {
  const uint32_t o = uint32_t(block);
  const Address4 address{0x01, 0x00, uint8_t((o >> 8) & 0x7F), uint8_t(o & 0x7F)};
  synthLib::SMidiEvent e(synthLib::MidiEventSource::Device);
  e.sysex = dataSet(address);
  if (!m_tempPerformance.read(e.sysex, address, std::min<size_t>(std::max(size, secondSize), 242))) return false;
  createFooter(e.sysex);
  out.push_back(std::move(e));
  return true;
}

}  // namespace kdLib
