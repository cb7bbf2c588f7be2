/*
 * Routes each incoming message by its command byte: the high nibble picks request, dump, change or
 * parameter request, the low nibble the kind of data. Whole dumps find their place through
 * singleSlot, multiSlot or drumSlot, single bytes through parameterAddress, which modify and
 * parameter share. What came from outside is passed on by forwardToDevice, which goes by the
 * m_origin that receive sets before it dispatches. The play mode byte of the stored global dump
 * decides whether the edit buffer or instrument 0 holds the playing sound.
 */
#include "microq/mqState.h"

namespace mqLib {

namespace {
// An unfilled slot is empty and fails the length test before byte 7 is read; a stored single whose
// byte 7 is not 1 counts as absent too.
bool isSinglePresent(const State::SysEx& s) { return s.size() > 7 && s[7] == 1; }
bool filled(const State::SysEx& s) { return !s.empty() && s[0] == 0xF0; }
bool isBankA(uint8_t buffer) {
  return MidiBufferNum(buffer) == MidiBufferNum::BankA || MidiBufferNum(buffer) == MidiBufferNum::BankAAlt;
}
// A bank of singles, A to C, in either numbering.
bool isSingleBank(uint8_t buffer) {
  switch (MidiBufferNum(buffer)) {
    case MidiBufferNum::BankA:
    case MidiBufferNum::BankB:
    case MidiBufferNum::BankC:
    case MidiBufferNum::BankAAlt:
    case MidiBufferNum::BankBAlt:
    case MidiBufferNum::BankCAlt:
      return true;
    default:
      return false;
  }
}
// Parameter changes write into a stored dump and leave its checksum byte alone, so it is worked
// out again on this copy. In a 392-byte single it sits at 390 and covers bytes 4 to 389. The
// message must hold at least its header, checksum and F7.
State::SysEx withChecksum(State::SysEx m) {
  const size_t at = m.size() - 2;
  m[at] = wLib::State::checksum(m.data() + 4, m.data() + at);
  return m;
}
}  // namespace

// The lists get their full size here and their elements start empty, so a slot pointer can be
// handed out before any dump has arrived.
State::State(std::function<void(const SysEx&)> send)
    : StateModel(std::move(send)), m_singles(300), m_drums(20), m_multis(100), m_instruments(16), m_extraSingles(32) {}

// 0xFF stands for a message that is not this model's. In a five-byte message byte 4 is the closing
// F7, which receive turns down by its high nibble.
uint8_t State::getCommand(const SysEx& m) {
  return m.size() >= 5 && m.front() == 0xF0 && m.back() == 0xF7 && m[1] == 0x3E && m[2] == kModel ? m[4] : 0xFF;
}

// Maps buffer and number to the stored copy, or to null when they name none. The three banks lie
// one after another in m_singles, so number 5 of bank B is element 105. The edit buffer ignores
// the number.
State::SysEx* State::singleSlot(uint8_t buffer, uint8_t number) {
  constexpr uint8_t bank = uint8_t(MidiSoundLocation::EndOfBank);
  switch (MidiBufferNum(buffer)) {
    case MidiBufferNum::BankA: case MidiBufferNum::BankAAlt: return number < bank ? &m_singles[number] : nullptr;
    case MidiBufferNum::BankB: case MidiBufferNum::BankBAlt: return number < bank ? &m_singles[bank + number] : nullptr;
    case MidiBufferNum::BankC: case MidiBufferNum::BankCAlt: return number < bank ? &m_singles[2 * bank + number] : nullptr;
    case MidiBufferNum::EditBuffer: return &m_singleEdit;
    case MidiBufferNum::InstrumentBuffers:
      // Must come before instrumentSlot: in single play mode number 0 is the edit buffer, while
      // numbers from 1 up keep their own slots.
      if (number == uint8_t(MidiSoundLocation::FirstInstrument) && !isMultiMode()) return &m_singleEdit;
      return instrumentSlot(number);
    default: return nullptr;
  }
}

State::SysEx* State::multiSlot(uint8_t buffer, uint8_t number) {
  if (isBankA(buffer)) return number < uint8_t(MidiSoundLocation::EndOfBank) ? &m_multis[number] : nullptr;
  return MidiBufferNum(buffer) == MidiBufferNum::EditBuffer ? &m_multiEdit : nullptr;
}

State::SysEx* State::drumSlot(uint8_t buffer, uint8_t number) {
  if (isBankA(buffer)) return number < m_drums.size() ? &m_drums[number] : nullptr;
  return MidiBufferNum(buffer) == MidiBufferNum::EditBuffer ? &m_drumEdit : nullptr;
}

// The slot functions only work out an address and change nothing, so the cast lets the const
// getters share them; the result is const again.
const State::SysEx* State::getSingle(uint8_t b, uint8_t n) const { return const_cast<State*>(this)->singleSlot(b, n); }
const State::SysEx* State::getMulti(uint8_t b, uint8_t n) const { return const_cast<State*>(this)->multiSlot(b, n); }
const State::SysEx* State::getDrumMap(uint8_t b, uint8_t n) const { return const_cast<State*>(this)->drumSlot(b, n); }

// Unlike singleSlot, single play mode sends every instrument number to the edit buffer here, not
// just number 0.
State::SysEx* State::singleTarget(uint8_t instrument) {
  if (!isMultiMode()) return &m_singleEdit;
  return instrumentSlot(instrument);
}

// Number 15 is the last instrument, 16 is m_extraSingles[0], 47 is m_extraSingles[31], and from 48
// on there is no slot.
State::SysEx* State::instrumentSlot(uint8_t number) {
  constexpr uint8_t further = uint8_t(MidiSoundLocation::FirstFurtherSingle);
  if (number < further) return &m_instruments[number];
  return number < uint8_t(MidiSoundLocation::EndOfFurtherSingles) ? &m_extraSingles[number - further] : nullptr;
}

void State::sendOwnRequest(SysEx m) {
  if (m_silent) return;
  // The send has to precede the push, which moves the message away.
  sendSysex(m);
  m_ownRequests.push_back(std::move(m));
}

void State::requestSingle(MidiBufferNum buffer, uint8_t number) {
  sendOwnRequest({0xF0, 0x3E, kModel, 0x7F, 0x00, uint8_t(buffer), number, 0xF7});
}

void State::requestMulti(MidiBufferNum buffer, uint8_t number) {
  sendOwnRequest({0xF0, 0x3E, kModel, 0x7F, 0x01, uint8_t(buffer), number, 0xF7});
}

// The checksum is taken before it is appended, so it covers the command byte through the last data
// byte. With 384 data bytes the message is 393 long, which is kMulti.
void State::sendMulti(const std::vector<uint8_t>& data) {
  SysEx msg{0xF0, 0x3E, kModel, 0x7F, 0x11, 0x00, 0x00};
  msg.insert(msg.end(), data.begin(), data.end());
  msg.push_back(checksum(msg.data() + 4, msg.data() + msg.size()));
  msg.push_back(0xF7);
  sendSysex(msg);
}

uint8_t State::getGlobalParameter(uint32_t parameter) const {
  // Parameter 0 is byte 5 and parameter 199 is byte 204, just ahead of the checksum. Only the
  // length is tested here, not the 0x31 that getGlobal also wants.
  return parameter < 200 && m_global.size() == kGlobal ? m_global[5 + parameter] : 0;
}

void State::setGlobalParameter(uint32_t parameter, uint8_t value) {
  if (parameter < 200 && m_global.size() == kGlobal) m_global[5 + parameter] = value;
}

// The message goes out even when no global dump is stored and the set did nothing. The parameter
// number is split into two 7-bit bytes: 21 becomes 0 and 21, 199 becomes 1 and 71.
void State::sendGlobalParameter(uint32_t parameter, uint8_t value) {
  setGlobalParameter(parameter, value);
  sendSysex({0xF0, 0x3E, kModel, 0x7F, 0x24, uint8_t((parameter >> 7) & 0x7F), uint8_t(parameter & 0x7F), value, 0xF7});
}

// Where a parameter change (or, one byte shorter, a request) of the kind addresses.
bool State::parameterAddress(DumpType type, const SysEx& m, size_t minLength, SysEx*& target, size_t& at) {
  // Comes first because the cases below read bytes 5 to 7 without a test of their own.
  if (m.size() < minLength) return false;
  switch (type) {
    case DumpType::Single: {
      target = singleTarget(m[5]);
      // Bytes 6 and 7 are 1 and 10 for index 138, which is byte 145 of the dump. The limit of 382
      // keeps the address at 389 or lower, clear of the checksum and F7.
      const size_t index = size_t(m[6]) * 128 + m[7];
      if (!target || index > 382) return false;
      at = 7 + index;
      break;
    }
    case DumpType::Multi:
    case DumpType::Drum:
    case DumpType::Global: {
      const size_t index = size_t(m[5]) * 128 + m[6];
      const bool global = type == DumpType::Global;
      if (index > (global ? 199u : 383u)) return false;
      target = type == DumpType::Multi ? &m_multiEdit : type == DumpType::Drum ? &m_drumEdit : &m_global;
      // A global dump has no buffer and number bytes, so its data starts at byte 5 instead of 7.
      at = global ? 5 + index : 7 + index;
      break;
    }
    case DumpType::Mode:
      if (m[5] != 0 || m[6] != 0) return false;
      target = &m_mode;
      at = 5;
      break;
  }
  // A dump that never passed holds no value to answer with: the request
  // is left to the firmware, and a change reaches it unstored.
  return target->size() > at;
}

bool State::receive(Replies& replies, const synthLib::SMidiEvent& e, Origin origin) {
  if (!e.sysex.empty()) return receive(replies, e.sysex, origin);
  logFromDevice(e, origin);
  const uint8_t kind = e.status & 0xF0;
  if (kind == 0xC0) {
    // A program change does not carry the sound itself, so the edit buffer is asked for. The bank
    // value must have come earlier: control change 32 with value 1, then a program change in
    // single play mode, requests the single; a value that is no single bank requests nothing.
    if (!isMultiMode() && isSingleBank(m_lastBank))
      requestSingle(MidiBufferNum::EditBuffer, 0);
    else if (m_lastBank == 96 && isMultiMode())
      requestMulti(MidiBufferNum::EditBuffer, 0);
  } else if (kind == 0xB0 && e.data1 == 32) {
    m_lastBank = e.data2;
  }
  return false;
}

namespace {
// The nibbles and the enum's values differ for global (4 against 3) and mode (7 against 4), so a
// plain cast would not do.
std::optional<State::DumpType> dumpTypeOf(uint8_t cmd) {
  switch (cmd & 0x0F) {
    case 0x00: return State::DumpType::Single;
    case 0x01: return State::DumpType::Multi;
    case 0x02: return State::DumpType::Drum;
    case 0x04: return State::DumpType::Global;
    case 0x07: return State::DumpType::Mode;
    default: return std::nullopt;
  }
}
}  // namespace

bool State::receive(Replies& replies, const SysEx& m, Origin origin) {
  const uint8_t cmd = getCommand(m);
  if (cmd == 0xFF || !isCleanSysex(m)) return false;
  // Has to be set before the dispatch below, since forwardToDevice reads it; the steps called on
  // their own use the origin of the last message.
  m_origin = origin;
  const auto type = dumpTypeOf(cmd);
  if (!type) return false;
  // For example 0x24 is a change (0x20) of a global parameter (0x04), and 0x11 is a multi dump.
  switch (cmd & 0xF0) {
    case 0x00: return getDump(*type, replies, m);
    case 0x10: return parseDump(*type, m);
    case 0x20: return modifyDump(*type, m);
    case 0x30: return requestDumpParameter(*type, replies, m);
    default: return false;
  }
}

bool State::getSingle(Replies& replies, const SysEx& q) {
  // A request with buffer and number is eight bytes long, so the length test also keeps its
  // closing F7 from being read as a number.
  const SysEx* s = q.size() > 7 ? getSingle(q[5], q[6]) : nullptr;
  if (!s || !isSinglePresent(*s)) return false;
  replies.push_back(*s);
  return true;
}

bool State::getMulti(Replies& replies, const SysEx& q) {
  const SysEx* s = q.size() > 7 ? getMulti(q[5], q[6]) : nullptr;
  if (!s || !filled(*s)) return false;
  replies.push_back(*s);
  return true;
}

bool State::getDrumMap(Replies& replies, const SysEx& q) {
  const SysEx* s = q.size() > 7 ? getDrumMap(q[5], q[6]) : nullptr;
  if (!s || !filled(*s)) return false;
  replies.push_back(*s);
  return true;
}

bool State::getGlobal(Replies& replies) {
  if (!getGlobal()) return false;
  replies.push_back(m_global);
  return true;
}

bool State::getMode(Replies& replies) {
  if (!getMode()) return false;
  replies.push_back(m_mode);
  return true;
}

bool State::getDump(DumpType type, Replies& replies, const SysEx& request) {
  bool answered = false;
  switch (type) {
    case DumpType::Single: answered = getSingle(replies, request); break;
    case DumpType::Multi: answered = getMulti(replies, request); break;
    case DumpType::Drum: answered = getDrumMap(replies, request); break;
    case DumpType::Global: answered = getGlobal(replies); break;
    case DumpType::Mode: answered = getMode(replies); break;
  }
  // Only a request from outside goes on to the firmware; one the firmware sent itself is not
  // echoed back to it.
  if (!answered) forwardToDevice(request);
  return true;
}

namespace {
// Takes a dump only at its exact length, so later reads at fixed offsets stay inside it. On a
// mismatch or a null slot the earlier copy stays.
bool store(State::SysEx* slot, const State::SysEx& dump, size_t length) {
  if (!slot || dump.size() != length) return false;
  *slot = dump;
  return true;
}
}  // namespace

bool State::parseSingleDump(const SysEx& d) { return store(d.size() > 7 ? singleSlot(d[5], d[6]) : nullptr, d, kSingle); }
bool State::parseMultiDump(const SysEx& d) { return store(d.size() > 7 ? multiSlot(d[5], d[6]) : nullptr, d, kMulti); }
// Drum maps have the same length as multis, hence kMulti.
bool State::parseDrumDump(const SysEx& d) { return store(d.size() > 7 ? drumSlot(d[5], d[6]) : nullptr, d, kMulti); }
bool State::parseGlobalDump(const SysEx& d) { return store(&m_global, d, kGlobal); }
bool State::parseModeDump(const SysEx& d) { return store(&m_mode, d, kMode); }

bool State::parseDump(DumpType type, const SysEx& dump) {
  bool stored = false;
  switch (type) {
    case DumpType::Single: stored = parseSingleDump(dump); break;
    case DumpType::Multi: stored = parseMultiDump(dump); break;
    case DumpType::Drum: stored = parseDrumDump(dump); break;
    case DumpType::Global: stored = parseGlobalDump(dump); break;
    case DumpType::Mode: stored = parseModeDump(dump); break;
  }
  // A dump that was not stored is not forwarded either, which keeps the copies and the firmware in
  // step.
  if (stored) forwardToDevice(dump);
  return stored;
}

// A change carries its value one byte after where its request ends.
bool State::modify(DumpType type, const SysEx& m) {
  const bool single = type == DumpType::Single;
  SysEx* target = nullptr;
  size_t at = 0;
  // A change of a single has an instrument byte more than the other kinds, so it is ten bytes long
  // with the value at 8, against nine with the value at 7.
  if (!parameterAddress(type, m, single ? 10 : 9, target, at)) return false;
  const uint8_t value = m[single ? 8 : 7];
  const bool changed = (*target)[at] != value;
  (*target)[at] = value;
  // Byte 26 is the one isMultiMode reads. Going to multi mode asks for instrument 0, going to
  // single mode for the edit buffer; writing the value already stored asks for nothing.
  if (type == DumpType::Global && changed && at == 5 + 21) requestSingle(value ? MidiBufferNum::InstrumentBuffers : MidiBufferNum::EditBuffer, 0);
  return true;
}

bool State::modifySingle(const SysEx& m) { return modify(DumpType::Single, m); }
bool State::modifyMulti(const SysEx& m) { return modify(DumpType::Multi, m); }
bool State::modifyDrum(const SysEx& m) { return modify(DumpType::Drum, m); }
bool State::modifyGlobal(const SysEx& m) { return modify(DumpType::Global, m); }
bool State::modifyMode(const SysEx& m) { return modify(DumpType::Mode, m); }

bool State::modifyDump(DumpType type, const SysEx& message) {
  if (!modify(type, message)) return false;
  forwardToDevice(message);
  return true;
}

std::optional<uint8_t> State::parameter(DumpType type, const SysEx& m) {
  SysEx* target = nullptr;
  size_t at = 0;
  if (!parameterAddress(type, m, type == DumpType::Single ? 9 : 8, target, at)) return std::nullopt;
  return (*target)[at];
}

std::optional<uint8_t> State::getSingleParameter(const SysEx& q) { return parameter(DumpType::Single, q); }
std::optional<uint8_t> State::getMultiParameter(const SysEx& q) { return parameter(DumpType::Multi, q); }
std::optional<uint8_t> State::getDrumParameter(const SysEx& q) { return parameter(DumpType::Drum, q); }
std::optional<uint8_t> State::getGlobalParameter(const SysEx& q) { return parameter(DumpType::Global, q); }
std::optional<uint8_t> State::getModeParameter(const SysEx& q) { return parameter(DumpType::Mode, q); }

// The answer is the request with the stored value before its F7.
bool State::requestDumpParameter(DumpType type, Replies& replies, const SysEx& request) {
  const auto value = parameter(type, request);
  if (!value) return false;
  // Drops the closing F7 to make room for the value. A request ending 34 00 15 F7 with a stored 1
  // gives 34 00 15 01 F7, with the command byte unchanged.
  SysEx reply(request.begin(), request.end() - 1);
  reply.push_back(*value);
  reply.push_back(0xF7);
  replies.push_back(std::move(reply));
  return true;
}

bool State::getState(std::vector<uint8_t>& state, synthLib::StateType) const {
  auto append = [&](const SysEx& m) {
    const SysEx c = withChecksum(m);
    state.insert(state.end(), c.begin(), c.end());
  };
  // The global dump leads, so a reader taking the messages in order knows the play mode before
  // singleSlot has to place instrument 0. The banks, the further singles and the mode dump are not
  // written.
  if (getGlobal()) append(m_global);
  if (filled(m_drumEdit)) append(m_drumEdit);
  if (filled(m_multiEdit)) append(m_multiEdit);
  const SysEx& playing = isMultiMode() ? m_instruments[0] : m_singleEdit;
  if (isSinglePresent(playing)) append(playing);
  // Starts at 1 because instrument 0 was dealt with above as the playing sound.
  for (size_t i = 1; i < 16; ++i)
    if (isSinglePresent(m_instruments[i])) append(m_instruments[i]);
  return !state.empty();
}

bool State::setState(const std::vector<uint8_t>& state, synthLib::StateType) {
  const bool any = loadState(state);
  // single play mode, also when no global dump came with the state
  if (any && !isMultiMode()) sendSysex({0xF0, 0x3E, kModel, 0x7F, 0x24, 0x00, 0x15, 0x00, 0xF7});
  return any;
}

void State::createSequencerMultiData(std::vector<uint8_t>& data) {
  // Clears whatever the caller passed in; the bytes not set below rely on being zero. The size is
  // 32 leading bytes plus 16 blocks of 22.
  data.assign(384, 0);
  data[0] = 127;
  for (int i = 1; i <= 4; ++i) data[size_t(i)] = 121;
  const char name[] = "From ZQV with <3";
  // The text is exactly 16 characters and fills bytes 16 to 31, so its terminating zero is left
  // out and the first block at 32 is not touched.
  std::copy(name, name + 16, data.begin() + 16);
  for (uint8_t k = 0; k < 16; ++k) {
    const size_t base = 32 + 22u * k;
    data[base + 1] = k;
    data[base + 2] = uint8_t(k + 2);
    data[base + 3] = 127;
    data[base + 4] = 64;
    data[base + 5] = 64;
    data[base + 7] = 3;
    data[base + 8] = 64;
    data[base + 12] = 1;
    data[base + 13] = 127;
    data[base + 15] = 127;
    data[base + 16] = 63;
  }
}

bool State::createInitState(const std::function<void(std::vector<uint8_t>&)>& run, double seconds) {
  requestGlobal();
  // The settings below go into the firmware's own global dump, so nothing can be set until it has
  // arrived; on a timeout nothing further is sent.
  if (!takeFirmwareSysex(run, [this] { return getGlobal() != nullptr; }, seconds)) return false;
  Replies ignored;
  static const uint8_t settings[][2] = {{1, 0},  {2, 1},  {3, 2},  {4, 3},  {5, 64}, {6, 64}, {7, 2},  {8, 1},
                                        {9, 0},  {10, 0}, {11, 0}, {12, 0}, {15, 0}, {19, 2}, {20, 0}, {21, 0},
                                        {22, 0}, {24, 0}, {25, 0}, {26, 1}, {57, 2}, {74, 2}};
  for (const auto& s : settings) setGlobalParameter(s[0], s[1]);
  // setGlobalParameter changed only the stored copy. Receiving it as an external dump forwards the
  // whole set to the firmware in one message.
  receive(ignored, SysEx(m_global), Origin::External);
  std::vector<uint8_t> multi;
  createSequencerMultiData(multi);
  sendMulti(multi);
  sendGlobalParameter(21, 0);
  return true;
}

namespace {
// Accepts two lengths; in the longer one the name and category lie one byte further on.
bool isSingleDump(const State::SysEx& d) {
  return (d.size() == 392 || d.size() == 393) && d[0] == 0xF0 && d[1] == 0x3E && d[2] == State::kModel && d[4] == 0x10 &&
         d.back() == 0xF7;
}
// Longer text is cut at count and shorter text is filled up with spaces, so nothing of an old name
// remains.
void writeText(State::SysEx& d, size_t at, size_t count, const std::string& text) {
  for (size_t i = 0; i < count; ++i) d[at + i] = i < text.size() ? uint8_t(text[i]) : 0x20;
}
}  // namespace

bool State::setSingleName(SysEx& d, const std::string& name) {
  if (!isSingleDump(d)) return false;
  writeText(d, d.size() == 392 ? 370 : 371, 16, name);
  return true;
}

bool State::setCategory(SysEx& d, const std::string& category) {
  if (!isSingleDump(d)) return false;
  // The category follows directly on the 16 name bytes: 370 + 16 = 386, or 371 + 16 = 387.
  writeText(d, d.size() == 392 ? 386 : 387, 4, category);
  return true;
}

}  // namespace mqLib
