/*
 * Keeps the four parts and the multi as raw sysex dumps and brings them up to date from incoming
 * MIDI. Messages enter through receive: dumps replace the stored bytes, while control changes and
 * the short messages patch them or ask for replies. What the synth has to hear goes through send,
 * which drops events that came from the device itself. Part edits land in m_singles alone, so
 * getState folds these back into the multi before saving; setState replays the saved messages
 * through receive. Without hardware the dumps are still kept.
 */
#include "n2xLib/n2xState.h"

#include <algorithm>

#include "n2xLib/n2xHardware.h"
#include "synthLib/midiToSysex.hpp"

namespace n2x {

namespace {
using synthLib::MidiEventSource;
using synthLib::SMidiEvent;

constexpr uint8_t kHeader[4] = {0xF0, 0x33, 0x0F, 0x04};

// A value takes two bytes, low nibble first: 0x08, 0x04 read as 0x48, which is 72. The cast drops
// whatever the shift moves above bit 7.
uint8_t getNibbles(const uint8_t* dump, uint32_t offset) { return uint8_t(dump[offset + 1] << 4 | (dump[offset] & 0x0F)); }
// True only when the stored value changed; writing the same value again gives false.
bool setNibbles(uint8_t* dump, uint32_t offset, uint8_t value) {
  if (getNibbles(dump, offset) == value) return false;
  dump[offset] = value & 0x0F;
  dump[offset + 1] = value >> 4;
  return true;
}

template <size_t N>
std::vector<uint8_t> toVector(const std::array<uint8_t, N>& a, size_t size) {
  return std::vector<uint8_t>(a.begin(), a.begin() + std::ptrdiff_t(std::min(size, N)));
}

// A dump without a name has its end byte where a named one has the first character of the name, so
// that one byte tells the two lengths apart.
size_t storedSize(const uint8_t* data, size_t nameless, size_t named) {
  return data[nameless - 1] == 0xF7 ? nameless : named;
}
}  // namespace

// Built once, on the first call. Control changes 35 and 80 both lead to parameter 52, which
// changeSingleParameter splits between them.
const std::unordered_map<ControlChange, SingleParam>& State::controlChangeMap() {
  static const std::unordered_map<ControlChange, SingleParam> map = [] {
    const std::pair<uint8_t, uint32_t> pairs[] = {
        {5, 16},  {7, 17},  {8, 2},   {15, 58}, {16, 60}, {17, 64}, {18, 59}, {19, 21}, {20, 56}, {21, 57}, {22, 22},
        {23, 23}, {24, 65}, {25, 24}, {26, 18}, {27, 19}, {28, 61}, {29, 20}, {30, 50}, {31, 51}, {33, 1},  {34, 54},
        {35, 52}, {36, 13}, {37, 14}, {38, 8},  {39, 9},  {40, 10}, {41, 11}, {42, 4},  {43, 5},  {44, 53}, {45, 63},
        {46, 55}, {65, 62}, {70, 7},  {72, 15}, {73, 12}, {74, 3},  {78, 0},  {79, 6},  {80, 52}};
    std::unordered_map<ControlChange, SingleParam> m;
    for (auto [cc, p] : pairs) m.emplace(ControlChange{cc}, SingleParam{p});
    return m;
  }();
  return map;
}

State::State(Hardware* hardware, synthLib::MidiTranslator* translator)
    : m_hardware(hardware), m_translator(translator) {
  m_knobStates.max_load_factor(1.0f);
  for (uint8_t p = 0; p < 4; ++p) createDefaultSingle(m_singles[p], p);
  createDefaultMulti(m_multi);
  const MultiDump multi = m_multi;
  // The defaults take the same way in as a loaded state, so they also reach the translator and the
  // hardware. The multi goes first because receiving it overwrites the four singles.
  receive(toVector(multi, multi.size()), MidiEventSource::Host);
  for (uint8_t p = 0; p < 4; ++p) {
    const SingleDump single = m_singles[p];
    receive(toVector(single, single.size()), MidiEventSource::Host);
  }
}

void State::createDefaultSingle(SingleDump& single, uint8_t byte5, uint8_t byte4) {
  single.fill(0);
  std::copy(std::begin(kHeader), std::end(kHeader), single.begin());
  single[4] = byte4;
  single[5] = byte5;
  const std::pair<uint32_t, uint8_t> defaults[] = {{0, 72},  {1, 67},  {2, 64},  {3, 100}, {4, 10},
                                                   {9, 10},  {10, 100}, {11, 10}, {13, 10}, {14, 100},
                                                   {17, 127}, {21, 10}, {23, 10}, {54, 1},  {64, 2}};
  for (auto [p, v] : defaults) setNibbles(single.data(), getOffsetInSingleDump(SingleParam{p}), v);
  // Two end bytes: 148 closes the full-length form, and 138, where a name would start, marks the
  // dump as nameless, so extractPatchName finds no name in it.
  single[138] = 0xF7;
  single[148] = 0xF7;
}

// Indices count from the first multi parameter, as multiParam takes them, and are not dump
// offsets. Entries not set here stay 0.
std::array<uint8_t, g_multiParamCount> State::createMultiDefaultData() {
  std::array<uint8_t, g_multiParamCount> d{};
  const std::pair<uint32_t, uint8_t> v[] = {{1, 1},  {2, 2},  {3, 3},  {17, 1}, {18, 2}, {19, 3}, {29, 1},
                                            {30, 2}, {31, 3}, {41, 1}, {42, 2}, {43, 3}, {48, 2}, {49, 2},
                                            {51, 15}, {53, 1}, {56, 1}, {57, 2}, {60, 1}, {89, 64}};
  for (auto [i, x] : v) d[i] = x;
  for (uint32_t i = 20; i <= 23; ++i) d[i] = 23;
  for (uint32_t i = 32; i <= 35; ++i) d[i] = 23;
  for (uint32_t i = 44; i <= 47; ++i) d[i] = 23;
  for (uint32_t i = 72; i <= 75; ++i) d[i] = 7;
  for (uint32_t i = 80; i <= 83; ++i) d[i] = 7;
  return d;
}

void State::createDefaultMulti(MultiDump& multi, uint8_t byte4) {
  multi.fill(0);
  std::copy(std::begin(kHeader), std::end(kHeader), multi.begin());
  multi[4] = byte4;
  multi[5] = 0;
  SingleDump single;
  createDefaultSingle(single, 0);
  for (uint8_t p = 0; p < 4; ++p) copySingleToMulti(multi, single, p);
  const auto data = createMultiDefaultData();
  for (uint32_t m = 0; m < g_multiParamCount; ++m) setNibbles(multi.data(), getOffsetInMultiDump(multiParam(m)), data[m]);
  multi[714] = 0xF7;
  multi[724] = 0xF7;
}

// Copies the parameter bytes alone: part 2 starts at 6 + 2 * 132 = 270. The single's six header
// bytes and its end byte are left as they were, so the target must already have them.
void State::extractSingleFromMulti(SingleDump& single, const MultiDump& multi, uint8_t part) {
  std::copy_n(multi.begin() + 6 + 132 * (part & 3), 132, single.begin() + 6);
}

void State::copySingleToMulti(MultiDump& multi, const SingleDump& single, uint8_t part) {
  std::copy_n(single.begin() + 6, 132, multi.begin() + 6 + 132 * (part & 3));
}

void State::updateMultiFromSingles() {
  for (uint8_t p = 0; p < 4; ++p) copySingleToMulti(m_multi, m_singles[p], p);
}

// Appends to state without clearing it: the multi with its four parts first, then one message per
// known knob, in the map's unspecified order.
bool State::getState(std::vector<uint8_t>& state) {
  updateMultiFromSingles();
  const size_t size = m_multi[714] == 0xF7 ? g_multiDumpSize : g_multiDumpWithNameSize;
  state.insert(state.end(), m_multi.begin(), m_multi.begin() + std::ptrdiff_t(size));
  for (const auto& [knob, value] : m_knobStates) {
    const auto msg = createKnobSysex(knob, value);
    state.insert(state.end(), msg.begin(), msg.end());
  }
  return true;
}

bool State::setState(const std::vector<uint8_t>& state) {
  std::vector<synthLib::MidiToSysex::Message> messages;
  // Messages that receive refuses are skipped, and the result is true all the same.
  synthLib::MidiToSysex::splitMultipleSysex(messages, state, false);
  for (const auto& m : messages) receive(m, MidiEventSource::Host);
  return true;
}

bool State::receive(const std::vector<uint8_t>& data, MidiEventSource source) {
  SMidiEvent ev(source);
  ev.sysex = data;
  std::vector<SMidiEvent> responses;
  return receive(responses, ev);
}

// True means the message was understood, false that it was refused and left the state as it was.
// Replies are added to responses; an event without sysex is handled as a control change.
bool State::receive(std::vector<SMidiEvent>& responses, const SMidiEvent& ev) {
  const auto& d = ev.sysex;
  if (d.empty()) return receiveNonSysex(ev);
  if (d.size() < 6) return false;
  // only the machine's own messages: a dump with another header or without
  // its end byte would be stored and saved as a broken state
  if (!std::equal(std::begin(kHeader), std::end(kHeader), d.begin())) return false;
  if ((isSingleDump(d) || isMultiDump(d)) && d.back() != 0xF7) return false;
  if (isSingleDump(d)) {
    // Only the four part buffers are kept here: a dump with another byte 4 or a slot above 3 is
    // neither stored nor sent.
    if (d[4] != 0 || d[5] > 3) return false;
    SingleDump& s = m_singles[d[5]];
    // A nameless dump is ten bytes shorter than a named one, so without the clearing the old
    // name's tail would remain behind it.
    s.fill(0);
    std::copy(d.begin(), d.end(), s.begin());
    send(ev);
    return true;
  }
  if (isMultiDump(d)) {
    if (d[4] != 30 || d[5] != 0) return false;
    m_multi.fill(0);
    std::copy(d.begin(), d.end(), m_multi.begin());
    for (uint8_t p = 0; p < 4; ++p) extractSingleFromMulti(m_singles[p], m_multi, p);
    if (m_translator) {
      m_translator->clear();
      for (uint8_t p = 0; p < 4; ++p) m_translator->addTargetChannel(getMultiParameter(partChannelParam(p)) & 15, p);
      // With a translator each part listens on its own number inside the synth. If part 1 is set
      // to channel 4, the translator maps 4 to 1 and the copy sent out carries 1, while m_multi
      // keeps 4 for saving and for the channel lookups.
      MultiDump copy = m_multi;
      for (uint8_t p = 0; p < 4; ++p) setNibbles(copy.data(), getOffsetInMultiDump(partChannelParam(p)), p);
      SMidiEvent out(ev.source);
      out.offset = ev.offset;
      out.sysex = toVector(copy, copy.size());
      send(out);
    } else {
      send(ev);
    }
    if (ev.source != MidiEventSource::Device) applyMasterTuneToMCU(getMultiParameter(MultiParam::MasterTune));
    return true;
  }
  switch (d[4]) {
    case 0x28: {
      SMidiEvent r(MidiEventSource::Internal);
      r.sysex = validateDump(toVector(m_multi, storedSize(m_multi.data(), g_multiDumpSize, g_multiDumpWithNameSize)));
      responses.push_back(std::move(r));
      return true;
    }
    case 0x5A: {
      if (d.size() < 8) return false;
      const KnobType knob{d[5]};
      // High nibble first, as createKnobSysex writes it: 4 and 8 give 72. The value is remembered
      // even without hardware, so that getState can save it.
      const uint8_t value = uint8_t((d[6] * 16 + d[7]) & 0xFF);
      if (m_hardware) m_hardware->setKnobPosition(knob, value);
      m_knobStates[knob] = value;
      return true;
    }
    case 0x5B:
      for (const auto& [knob, value] : m_knobStates) {
        SMidiEvent r(MidiEventSource::Internal);
        r.sysex = createKnobSysex(knob, value);
        responses.push_back(std::move(r));
      }
      return true;
    case 0x5C: {
      if (d.size() < 9) return false;
      SMidiEvent s(ev.source);
      s.status = d[6];
      s.data1 = d[7];
      s.data2 = d[8];
      s.offset = ev.offset;
      // Addresses the part directly, whatever its channel. A part number of 4 or more changes no
      // dump, but the event is still sent.
      if (d[5] < 4) changeSingleParameter(d[5], s);
      send(s);
      return true;
    }
    case 0x5D: {
      if (d.size() < 8) return false;
      // Two nibbles, high first: 15 and 14 give 254, which applyMasterTuneToMCU takes as -2.
      const uint8_t value = uint8_t((d[5] * 16 + d[6]) & 0xFF);
      changeMultiParameter(MultiParam::MasterTune, value);
      applyMasterTuneToMCU(value);
      return true;
    }
    case 0x5E:
    case 0x5F:
      if (m_hardware) m_hardware->pressShiftCombination(d[4] == 0x5E ? ButtonCombinationA : ButtonCombinationB);
      return true;
    default: return false;
  }
}

// Applies a control change to each part that listens on its channel, as several may share one.
// False when no part does or the controller is not in the map; the event is not sent on from here.
bool State::receiveNonSysex(const SMidiEvent& ev) {
  if ((ev.status & 0xF0) != 0xB0) return false;
  bool result = false;
  for (uint8_t p = 0; p < 4; ++p) {
    if ((getMultiParameter(partChannelParam(p)) & 15) != (ev.status & 15)) continue;
    result = changeSingleParameter(p, ev);
    if (!result) break;
  }
  return result;
}

bool State::changeSingleParameter(uint8_t part, const SMidiEvent& cc) {
  const auto& map = controlChangeMap();
  const auto it = map.find(ControlChange{cc.data1});
  if (it == map.end() || part > 3) return false;
  const SingleParam param = it->second;
  uint8_t* dump = m_singles[part].data();
  const uint32_t off = getOffsetInSingleDump(param);
  uint8_t lo = dump[off] & 0x0F, hi = dump[off + 1] & 0x0F;
  // Control change 80 works on the high nibble and 35 on the two lowest bits of the low one, so
  // neither undoes the other. With 0x1D stored, 35 with value 2 gives 0x0C | 2 = 0x0E, hence 0x1E.
  if (param == SingleParam{52}) {
    if (cc.data1 == 80) hi = uint8_t((hi & 0x0E) | (cc.data2 & 0x0F));
    else if (cc.data1 == 35) lo = uint8_t((lo & 0x0C) | (cc.data2 & 0x03));
  } else {
    lo = cc.data2 & 0x0F;
    hi = uint8_t(cc.data2 / 16);
  }
  dump[off] = lo;
  dump[off + 1] = hi;
  return true;
}

// False for a parameter out of range, but also when the value was already stored.
bool State::changeSingleParameter(SingleDump& dump, SingleParam param, uint8_t value) {
  if (uint32_t(param) >= g_singleParamCount) return false;
  return setNibbles(dump.data(), getOffsetInSingleDump(param), value);
}

bool State::changeSingleParameter(uint8_t part, SingleParam param, uint8_t value) {
  if (part > 3) return false;
  return changeSingleParameter(m_singles[part], param, value);
}

bool State::changeMultiParameter(MultiParam param, uint8_t value) {
  // A parameter below the first one wraps to a huge unsigned number, so the one comparison refuses
  // both ends.
  const uint32_t m = uint32_t(param) - g_firstMultiParam;
  if (m >= g_multiParamCount) return false;
  return setNibbles(m_multi.data(), getOffsetInMultiDump(param), value);
}

// Never fails: part and parameter are folded into range, so part 5 reads part 1.
uint8_t State::getSingleParameter(uint8_t part, SingleParam param) const {
  return getNibbles(m_singles[part & 3].data(), getOffsetInSingleDump(SingleParam{uint32_t(param) % g_singleParamCount}));
}

uint8_t State::getMultiParameter(MultiParam param) const {
  return getNibbles(m_multi.data(), getOffsetInMultiDump(multiParam((uint32_t(param) - g_firstMultiParam) % g_multiParamCount)));
}

void State::send(const SMidiEvent& ev) {
  if (ev.source == MidiEventSource::Device || !m_hardware) return;
  const size_t n = ev.sysex.size();
  if (n == g_singleDumpWithNameSize || n == g_multiDumpWithNameSize) {
    SMidiEvent cut(ev.source);
    cut.offset = ev.offset;
    // The synth gets dumps without a name. Of a 149-byte single the first 139 bytes remain, and
    // the last of these, the name's first character, becomes the end byte.
    cut.sysex.assign(ev.sysex.begin(), ev.sysex.begin() + std::ptrdiff_t(n - 10));
    cut.sysex.back() = 0xF7;
    m_hardware->sendMidi(cut);
    return;
  }
  m_hardware->sendMidi(ev);
}

// Matches a seven-byte request for a single with its dump: byte 4 of 14 to 18 means bank 0 to 4,
// so a request with 15 and slot 3 waits for a dump with 1 and 3. Other requests get a
// default-constructed matcher.
State::ReplyMatcher State::createReplyMatcher(const std::vector<uint8_t>& req) {
  if (req.size() != 7 || req[1] != 0x33 || req[3] != 4 || req[4] < 14 || req[4] > 18) return {};
  const uint8_t bank = uint8_t(req[4] - 14), slot = req[5];
  return [bank, slot](const SMidiEvent& e) {
    const auto& d = e.sysex;
    if ((d.size() == g_singleDumpSize || d.size() == g_singleDumpWithNameSize) && d[4] == bank && d[5] == slot)
      return synthLib::ReplyMatch::FullMatch;
    return synthLib::ReplyMatch::NoMatch;
  };
}

uint8_t State::getArpHoldMask() const {
  if (!m_hardware) return 0;
  Microcontroller& uc = m_hardware->getUC();
  const uint32_t a4 = uc.getAReg(4);
  // The offsets below count from address register A4; while it is 0 there is no base to read from
  // and no bit is reported.
  if (!a4) return 0;
  uint8_t mask = 0;
  // One byte for each part, 774 bytes apart: part 2's is at A4 + 13455 + 1548, and any value but 0
  // sets bit 2.
  for (uint32_t k = 0; k < 4; ++k)
    if (uc.read8(a4 + 13455 + 774 * k)) mask = uint8_t(mask | (1u << k));
  return mask;
}

void State::applyMasterTuneToMCU(uint8_t value) {
  if (!m_hardware) return;
  Microcontroller& uc = m_hardware->getUC();
  const uint32_t a4 = uc.getAReg(4);
  if (!a4) return;
  // The value is signed and scaled by about 1.28, rounded towards zero: 64 gives 81 and so 6399
  // below, 254 counts as -2 and gives 6316.
  const int32_t t = int32_t(int64_t(int8_t(value)) * 671104 / 524288);
  uc.write8(a4 + 6640, value);
  uc.write16(a4 + 6744, 0);
  uc.write16(a4 + 6746, uint16_t(6318 + t));
}

// Knows only knobs set by a 0x5A message; the panel itself is not asked.
std::optional<uint8_t> State::getKnobState(KnobType knob) const {
  const auto it = m_knobStates.find(knob);
  if (it == m_knobStates.end()) return std::nullopt;
  return it->second;
}

std::vector<uint8_t> State::getPartsForMidiChannel(uint8_t channel) const {
  std::vector<uint8_t> parts;
  for (uint8_t p = 0; p < 4; ++p)
    if ((getMultiParameter(partChannelParam(p)) & 15) == (channel & 15)) parts.push_back(p);
  return parts;
}

std::string State::extractPatchName(const std::vector<uint8_t>& d) {
  // The name is the ten bytes before the end byte. An end byte in its first place means a nameless
  // dump kept at full length.
  if (!isDumpWithPatchName(d) || d[d.size() - 11] == 0xF7) return {};
  return std::string(d.end() - 11, d.end() - 1);
}

std::vector<uint8_t> State::stripPatchName(const std::vector<uint8_t>& d) {
  if (!isDumpWithPatchName(d)) return d;
  std::vector<uint8_t> out(d.begin(), d.end() - 10);
  out.back() = 0xF7;
  return out;
}

bool State::isValidPatchName(const std::vector<uint8_t>& d) {
  if (!isDumpWithPatchName(d) || d.back() != 0xF7) return false;
  return std::all_of(d.end() - 11, d.end() - 1, [](uint8_t c) { return c >= 32 && c <= 127; });
}

// A named dump passes unchanged if its name is printable. One with 0xF7 at the name's start fails
// the upper limit of 127 and comes back ten bytes shorter.
std::vector<uint8_t> State::validateDump(const std::vector<uint8_t>& d) {
  if (!isDumpWithPatchName(d)) return d;
  return isValidPatchName(d) ? d : stripPatchName(d);
}

// The value is split high nibble first, the reverse of the dumps' order: 72 becomes 4, 8.
std::vector<uint8_t> State::createKnobSysex(KnobType knob, uint8_t value) {
  return {0xF0, 0x33, 0x0F, 0x04, 0x5A, uint8_t(uint32_t(knob)), uint8_t(value >> 4), uint8_t(value & 0x0F), 0xF7};
}

// Looks at the length and byte 4 but not at the header; on false, knob and value are untouched.
bool State::parseKnobSysex(KnobType& knob, uint8_t& value, const std::vector<uint8_t>& d) {
  if (d.size() < 8 || d[4] != 0x5A) return false;
  knob = KnobType{d[5]};
  value = uint8_t(d[6] * 16 + d[7]);
  return true;
}

// Wraps the event for receive's 0x5C case. Once sysex is filled, receive no longer treats the
// event as a plain control change.
void State::createPartCC(uint8_t part, SMidiEvent& ev) {
  ev.sysex = {0xF0, 0x33, 0x0F, 0x04, 0x5C, part, ev.status, ev.data1, ev.data2, 0xF7};
}

std::vector<uint8_t> State::createArpHoldSysex(uint8_t mask) { return {0xF0, 0x33, 0x0F, 0x04, 0x60, mask, 0xF7}; }

}  // namespace n2x
