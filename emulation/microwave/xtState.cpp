/*
 * Mirrors the synth's sounds, multis, waves, tables, globals and mode as raw sysex dumps. receive
 * notes where a message came from and dispatches on its command: a request is answered from the
 * mirror or passed on, while a dump or parameter edit is stored and then forwarded. Forwarding
 * happens only for messages of external origin. A changed wave also makes the tables using it go
 * out again, partly through a delayed list that process counts down. getState writes the mirror
 * out as a chain of dumps for setState to load.
 */
#include "microwave/xtState.h"

#include <set>


namespace xt {

namespace {
constexpr uint8_t kLocFirstBank = uint8_t(LocationH::FirstBank), kLocSecondBank = uint8_t(LocationH::SecondBank),
                  kLocEdit = uint8_t(LocationH::EditBuffer), kLocInstrument = uint8_t(LocationH::InstrumentBuffer);

// Returns a copy with the checksum of bytes from to at - 1 put at position at. Parameter edits
// change a stored dump in place and leave its checksum byte alone, so it has to be renewed before
// the dump is saved.
template <size_t N>
SysEx withChecksum(const std::array<uint8_t, N>& slot, size_t from, size_t at) {
  SysEx m(slot.begin(), slot.end());
  m[at] = wLib::State::checksum(m.data() + from, m.data() + at);
  return m;
}

bool isTableDump(const std::array<uint8_t, State::kDump>& t) {
  return t[0] == 0xF0 && t[1] == 0x3E && t[2] == 0x0E && (t[4] == 0x1A || t[4] == 0x13);
}
}  // namespace

State::State(std::function<void(const SysEx&)> send, WavePreviewReceiver* preview)
    : StateModel(std::move(send)), m_preview(preview) {}

// Both banks share one array: second bank, number 5 is m_singles[133]. An unknown location or a
// number out of range gives null, and the edit buffer ignores the number.
State::Dump* State::singleSlot(uint8_t location, uint8_t number) {
  switch (location) {
    case kLocFirstBank: return number < 128 ? &m_singles[number] : nullptr;
    case kLocSecondBank: return number < 128 ? &m_singles[128 + number] : nullptr;
    case kLocEdit: return &m_singleEdit;
    case kLocInstrument: return number < 8 ? &m_instruments[number] : nullptr;
    default: return nullptr;
  }
}

State::Dump* State::multiSlot(uint8_t location, uint8_t number) {
  if (location == kLocFirstBank) return number < 128 ? &m_multis[number] : nullptr;
  return location == kLocEdit ? &m_multiEdit : nullptr;
}

const State::Dump* State::getSingle(uint8_t location, uint8_t number) const {
  // The cast lets the const getters share the lookup with the writing code; nothing is changed
  // through it.
  return const_cast<State*>(this)->singleSlot(location, number);
}
const State::Dump* State::getMulti(uint8_t location, uint8_t number) const {
  return const_cast<State*>(this)->multiSlot(location, number);
}
const std::array<uint8_t, 137>* State::getWave(WaveId id) const {
  return id.rawId() < kWaveCount ? &m_waves[id.rawId()] : nullptr;
}
const State::Dump* State::getTable(TableId id) const {
  return id.rawId() < kTableCount ? &m_tables[id.rawId()] : nullptr;
}
const std::array<uint8_t, State::kGlobalDump>* State::getGlobal() const {
  // The closing F7 arrives only with a whole dump. setGlobalParameter stays clear of that byte, so
  // single settings made earlier do not make the globals look loaded.
  return m_global[kGlobalDump - 1] == 0xF7 ? &m_global : nullptr;
}
const std::array<uint8_t, State::kModeDump>* State::getMode() const { return filled(m_mode) ? &m_mode : nullptr; }

bool State::receive(Replies& replies, const synthLib::SMidiEvent& e, Origin origin) {
  if (!e.sysex.empty()) return receive(replies, e.sysex, origin);
  logFromDevice(e, origin);
  return false;
}

bool State::receive(Replies& replies, const SysEx& m, Origin origin) {
  // Recognised by length alone, ahead of the command and format checks. The message is passed on
  // without being unpacked, so the mirror of the sound it concerns is zeroed instead of being left
  // stale: instrument 0 in multi mode, otherwise the edit buffer.
  if (m.size() == 187) {
    m_origin = origin;
    forwardToDevice(m);
    (isMultiMode() ? m_instruments[0] : m_singleEdit).fill(0);
    return true;
  }
  const uint8_t cmd = waves::getCommand(m);
  if (cmd == 0xFF || !isCleanSysex(m)) return false;
  // Set before the dispatch, because forwardToDevice reads it from the handlers below.
  m_origin = origin;
  switch (cmd) {
    case 0x00: return getDump(DumpType::Single, replies, m);
    case 0x01: return getDump(DumpType::Multi, replies, m);
    case 0x02: return getDump(DumpType::Wave, replies, m);
    case 0x03: return getDump(DumpType::Table, replies, m);
    case 0x04: return getDump(DumpType::Global, replies, m);
    case 0x07: return getDump(DumpType::Mode, replies, m);
    case 0x10: return parseDump(DumpType::Single, m);
    case 0x11: return parseDump(DumpType::Multi, m);
    case 0x12: return parseDump(DumpType::Wave, m);
    case 0x13: return parseDump(DumpType::Table, m);
    case 0x14: return parseDump(DumpType::Global, m);
    case 0x17: return parseDump(DumpType::Mode, m);
    case 0x20: return modifyDump(DumpType::Single, m);
    case 0x21: return modifyDump(DumpType::Multi, m);
    case 0x24: return modifyDump(DumpType::Global, m);
    // a silent model (a copy reading pending MIDI) never reaches the preview
    case 0x19: return !m_silent && m_preview && m_preview->receiveWave(m);
    case 0x1A: return !m_silent && m_preview && m_preview->receiveWaveControlTable(m);
    case 0x39: return !m_silent && m_preview && m_preview->receiveWavePreviewMode(m);
    default: return false;
  }
}

// Location and number are bytes 5 and 6 (in a short request the number
// is the closing F7, which only the edit buffers ignore).
bool State::getSingle(Replies& replies, const SysEx& request) const {
  return request.size() > 6 && answer(replies, getSingle(request[5], request[6]));
}
bool State::getMulti(Replies& replies, const SysEx& request) const {
  return request.size() > 6 && answer(replies, getMulti(request[5], request[6]));
}
bool State::getWave(Replies& replies, const SysEx& request) const {
  return answer(replies, getWave(waves::getWaveId(request)));
}
bool State::getTable(Replies& replies, const SysEx& request) const {
  return answer(replies, getTable(waves::getTableId(request)));
}
bool State::getGlobal(Replies& replies) const { return answer(replies, getGlobal()); }
bool State::getMode(Replies& replies) const { return answer(replies, getMode()); }

bool State::getDump(DumpType type, Replies& replies, const SysEx& m) {
  bool answered = false;
  switch (type) {
    case DumpType::Single: answered = getSingle(replies, m); break;
    case DumpType::Multi: answered = getMulti(replies, m); break;
    case DumpType::Wave: answered = getWave(replies, m); break;
    case DumpType::Table: answered = getTable(replies, m); break;
    case DumpType::Global: answered = getGlobal(replies); break;
    case DumpType::Mode: answered = getMode(replies); break;
  }
  // What the mirror cannot answer goes to the device. The request counts as handled either way, so
  // the result is true even with no reply yet.
  if (!answered) forwardToDevice(m);
  return true;
}

// The length test comes first, so bytes 5 and 6 exist when the slot is looked up.
bool State::parseSingleDump(const SysEx& m) { return m.size() == kDump && storeDump(singleSlot(m[5], m[6]), m); }

bool State::parseMultiDump(const SysEx& m) { return m.size() == kDump && storeDump(multiSlot(m[5], m[6]), m); }

bool State::parseGlobalDump(const SysEx& m) {
  if (m.size() != kGlobalDump) return false;
  store(m_global, m);
  return true;
}

bool State::parseModeDump(const SysEx& m) {
  if (m.size() != kModeDump) return false;
  store(m_mode, m);
  // Called after the dump is stored, so that the buffers are dropped according to the new mode.
  onPlayModeChanged();
  return true;
}

bool State::parseWaveDump(const SysEx& m) {
  const uint16_t id = waves::getWaveId(m).rawId();
  if (m.size() != waves::kWaveDump || id >= kWaveCount) return false;
  // an unchanged wave is not sent again
  if (std::equal(m.begin(), m.end(), m_waves[id].begin())) return true;
  store(m_waves[id], m);
  forwardToDevice(m);
  return true;
}

bool State::parseTableDump(const SysEx& m) {
  const uint16_t id = waves::getTableId(m).rawId();
  if (m.size() != kDump || id >= kTableCount) return false;
  // The same rule as for waves: an identical table is accepted but not sent.
  if (std::equal(m.begin(), m.end(), m_tables[id].begin())) return true;
  store(m_tables[id], m);
  forwardToDevice(m);
  return true;
}

bool State::parseDump(DumpType type, const SysEx& m) {
  switch (type) {
    case DumpType::Single: if (!parseSingleDump(m)) return false; break;
    case DumpType::Multi: if (!parseMultiDump(m)) return false; break;
    case DumpType::Global: if (!parseGlobalDump(m)) return false; break;
    case DumpType::Mode: if (!parseModeDump(m)) return false; break;
    // Waves and tables do their own forwarding, since they skip it when nothing changed. They
    // return here, or the shared call below would send them twice.
    case DumpType::Wave: return parseWaveDump(m);
    case DumpType::Table: return parseTableDump(m);
  }
  forwardToDevice(m);
  return true;
}

uint8_t* State::singleParameter(const SysEx& m) {
  // F0 3E 0E dev 20 location index-high index-low [value] F7
  if (m.size() < 9) return nullptr;
  Dump* target = &m_singleEdit;
  // In multi mode the location byte picks one of the eight instruments; otherwise it is ignored
  // and the edit buffer is meant.
  if (isMultiMode()) {
    if (m[5] > 7) return nullptr;
    target = &m_instruments[m[5]];
  }
  // The index is split into 7-bit halves: high 1, low 5 is parameter 133, at byte 140 behind the 7
  // header bytes.
  const uint32_t index = uint32_t(m[6]) * 128 + m[7];
  return index > 255 ? nullptr : &(*target)[7 + index];
}

uint8_t* State::multiParameter(const SysEx& m) {
  // F0 3E 0E dev 21 location index [value] F7
  if (m.size() < 8) return nullptr;
  // The multi's own 32 parameters fill bytes 7 to 38; the instruments' blocks follow from 39.
  if (m[5] == kLocEdit) return m[6] > 31 ? nullptr : &m_multiEdit[7 + m[6]];
  // Each instrument has 28 bytes: instrument 2, index 3 is 59, so byte 98. The limit of 27 keeps
  // an index out of the next block, and 223 is the last byte of the eighth.
  if (m[6] > 27 || m[5] * 28u + m[6] > 223) return nullptr;
  return &m_multiEdit[39 + m[5] * 28u + m[6]];
}

uint8_t* State::globalParameter(const SysEx& m) {
  // F0 3E 0E dev 24, bit 7 of the parameter, its low 7 bits, [value] F7
  if (m.size() < 8) return nullptr;
  // Any nonzero byte 5 makes this at least 128, which the range check refuses.
  const uint32_t p = uint32_t(m[5]) << 7 | m[6];
  return p >= 32 ? nullptr : &m_global[5 + p];
}

std::optional<uint8_t> State::getSingleParameter(const SysEx& m) const {
  return valueAt(const_cast<State*>(this)->singleParameter(m));
}
std::optional<uint8_t> State::getMultiParameter(const SysEx& m) const {
  return valueAt(const_cast<State*>(this)->multiParameter(m));
}
std::optional<uint8_t> State::getGlobalParameter(const SysEx& m) const {
  return valueAt(const_cast<State*>(this)->globalParameter(m));
}

// The value byte comes before the closing F7.
bool State::modifySingle(const SysEx& m) {
  // One byte longer than the lookup itself demands: the lookup also serves reads, which carry no
  // value, while a write needs the value at byte 8 ahead of the F7.
  uint8_t* at = m.size() >= 10 ? singleParameter(m) : nullptr;
  if (at) *at = m[8];
  return at != nullptr;
}
bool State::modifyMulti(const SysEx& m) {
  uint8_t* at = m.size() >= 9 ? multiParameter(m) : nullptr;
  if (at) *at = m[7];
  return at != nullptr;
}
bool State::modifyGlobal(const SysEx& m) {
  uint8_t* at = m.size() >= 9 ? globalParameter(m) : nullptr;
  if (at) *at = m[7];
  return at != nullptr;
}

bool State::modifyDump(DumpType type, const SysEx& m) {
  bool stored = false;
  switch (type) {
    case DumpType::Single: stored = modifySingle(m); break;
    case DumpType::Multi: stored = modifyMulti(m); break;
    case DumpType::Global: stored = modifyGlobal(m); break;
    default: break;
  }
  // An edit that found no place in the mirror is not sent either, so the two stay in step.
  if (!stored) return false;
  forwardToDevice(m);
  return true;
}

// The requests are sent directly and not through forwardToDevice, so they go out whatever the
// origin of the last message was.
void State::requestSingle(uint8_t location, uint8_t number) {
  sendSysex({0xF0, 0x3E, 0x0E, 0x7F, 0x00, location, number, 0xF7});
}
void State::requestMulti(uint8_t location, uint8_t number) {
  sendSysex({0xF0, 0x3E, 0x0E, 0x7F, 0x01, location, number, 0xF7});
}
void State::requestGlobal() { sendSysex({0xF0, 0x3E, 0x0E, 0x7F, 0x04, 0xF7}); }
void State::requestMode() { sendSysex({0xF0, 0x3E, 0x0E, 0x7F, 0x07, 0xF7}); }

void State::setGlobalParameter(GlobalParameter parameter, uint8_t value) {
  const uint8_t p = uint8_t(parameter);
  // The bound keeps the write off the last two bytes, the checksum and the F7.
  if (p < kGlobalDump - 7) m_global[5 + p] = value;
}

void State::sendGlobalParameter(GlobalParameter parameter, uint8_t value) {
  // sendSysex does not pass through receive, so the mirror is updated here first.
  setGlobalParameter(parameter, value);
  const uint8_t p = uint8_t(parameter);
  sendSysex({0xF0, 0x3E, 0x0E, 0x7F, 0x24, uint8_t(p >> 7 & 1), uint8_t(p & 0x7F), value, 0xF7});
}

void State::sendMultiParameter(uint8_t instrument, MultiParameter parameter, uint8_t value) {
  Replies ignored;
  // Going through receive as an external message stores the value and sends it in one step.
  // MultiParameter counts the multi's 32 own parameters first, so 35 becomes index 3 within the
  // instrument's block.
  receive(ignored, SysEx{0xF0, 0x3E, 0x0E, 0x7F, 0x21, instrument, uint8_t(uint8_t(parameter) - 32), value, 0xF7},
          Origin::External);
}

void State::sendMulti(const std::vector<uint8_t>& data) {
  SysEx m{0xF0, 0x3E, 0x0E, 0x7F, 0x11, 0x00, 0x00};
  m.insert(m.end(), data.begin(), data.end());
  // Computed while the message ends with the data, so neither the checksum nor the F7 is part of
  // the sum. Only the device gets this multi; the mirror is not touched here.
  m.push_back(wLib::State::checksum(m.data() + 7, m.data() + m.size()));
  m.push_back(0xF7);
  sendSysex(m);
}

void State::forwardToDevice(const SysEx& m) {
  // Without this test, a dump that came from the device would be sent back to it.
  if (m_origin != Origin::External) return;
  sendSysex(m);
  if (waves::getCommand(m) == 0x12) refreshTablesUsing(waves::getWaveId(m));
}

// Has the device take up a changed wave in the tables now in use: each such table is sent first
// with the wave swapped for another, then later as it is stored.
void State::refreshTablesUsing(WaveId wave) {
  const uint16_t w = wave.rawId();
  std::set<uint16_t> ids;
  auto consider = [&](const Dump& sound) {
    // Byte 32 of a sound names its table. Only tables 96 to 127 that are stored and parse as a
    // table dump are considered, and one already found is not parsed again.
    const uint16_t t = sound[32];
    if (t < 96 || t > 127 || ids.count(t) || !filled(m_tables[t]) || !isTableDump(m_tables[t])) return;
    Table entries{};
    if (!waves::parseTableData(entries, SysEx(m_tables[t].begin(), m_tables[t].end()))) return;
    const auto list = waves::getWavesForTable(entries);
    if (std::find(list.begin(), list.end(), wave) != list.end()) ids.insert(t);
  };
  if (isMultiMode())
    for (const Dump& d : m_instruments) consider(d);
  else
    consider(m_singleEdit);
  for (uint16_t t : ids) {
    Table entries{};
    waves::parseTableData(entries, SysEx(m_tables[t].begin(), m_tables[t].end()));
    if (waves::isSpeech(entries) || waves::isUpaw(entries)) continue;
    for (auto& e : entries)
      if (e == w) e = w <= 1000 ? 1001 : 1000;
    sendSysex(waves::createTableData(entries, TableId(t), false));
    // 32000 frames are 0.8 s at 40,000 Hz. The table is looked up by number when the time comes,
    // so a dump that arrives meanwhile is what gets sent.
    m_delayed.emplace_back(32000, [this, t] { sendSysex(SysEx(m_tables[t].begin(), m_tables[t].end())); });
  }
}

void State::process(uint32_t frames) {
  for (auto it = m_delayed.begin(); it != m_delayed.end();) {
    it->first -= int32_t(frames);
    if (it->first <= 0) {
      // Moved out first, because erasing the entry destroys the function it holds. The call comes
      // in the block where the count reaches or passes 0, so its timing is only as fine as the
      // block size.
      auto call = std::move(it->second);
      it = m_delayed.erase(it);
      call();
    } else {
      ++it;
    }
  }
}

void State::onPlayModeChanged() {
  // Clearing the first byte, F0 in a stored dump, marks the buffer as not loaded; the rest of its
  // bytes stay. The multi is dropped only when the new mode is multi.
  m_instruments[0][0] = 0;
  m_singleEdit[0] = 0;
  if (isMultiMode()) m_multiEdit[0] = 0;
}

bool State::getState(std::vector<uint8_t>& state, synthLib::StateType) const {
  auto append = [&](const SysEx& m) { state.insert(state.end(), m.begin(), m.end()); };
  if (getMode()) append(SysEx(m_mode.begin(), m_mode.end()));
  if (getGlobal()) append(withChecksum(m_global, 4, 37));

  // The sets remove duplicates, so a table shared by several sounds, or a wave shared by several
  // tables, is saved once.
  std::set<uint16_t> tables;
  // only the sounds the state keeps bring their tables (an edit to a sound
  // never loaded leaves bytes in a buffer the state does not save)
  auto takeTable = [&](const Dump& d) {
    if (!filled(d)) return;
    const uint16_t t = d[32];
    if (t >= 96 && t <= 127 && filled(m_tables[t])) tables.insert(t);
  };
  takeTable(m_singleEdit);
  for (const Dump& d : m_instruments) takeTable(d);
  std::set<uint16_t> waveIds;
  for (uint16_t t : tables) {
    Table entries;
    // Entries that are not parsed stay at 0xFFFF, outside both wave ranges kept below, so a table
    // of another form brings no waves.
    entries.fill(0xFFFF);
    if (isTableDump(m_tables[t])) waves::parseTableData(entries, SysEx(m_tables[t].begin(), m_tables[t].end()));
    for (const WaveId id : waves::getWavesForTable(entries))
      if (const uint16_t w = id.rawId(); ((w >= 452 && w <= 505) || (w >= 1000 && w < kWaveCount)) && filled(m_waves[w])) waveIds.insert(w);
  }
  // Waves go before the tables that use them, and tables before the sounds, so nothing refers to
  // data that comes later in the state.
  for (uint16_t w : waveIds) append(withChecksum(m_waves[w], 7, 135));
  for (uint16_t t : tables) append(withChecksum(m_tables[t], 7, 263));

  auto sound = [&](const Dump& d) {
    if (filled(d)) append(withChecksum(d, 7, 263));
  };
  // The order depends on the mode: what is playing comes last, the multi and its instruments in
  // multi mode, the single edit buffer otherwise.
  if (isMultiMode()) {
    sound(m_singleEdit);
    sound(m_multiEdit);
    for (const Dump& d : m_instruments) sound(d);
  } else {
    sound(m_multiEdit);
    for (const Dump& d : m_instruments) sound(d);
    sound(m_singleEdit);
  }
  return !state.empty();
}

bool State::setState(const std::vector<uint8_t>& state, synthLib::StateType) {
  return loadState(state);
}

bool State::createInitState(const std::function<void(std::vector<uint8_t>&)>& run, double seconds) {
  requestGlobal();
  requestMode();
  // Both replies have to be in before the settings are changed, since a global dump arriving later
  // would overwrite them in the mirror. If they do not come in time, nothing is changed.
  if (!takeFirmwareSysex(run, [this] { return getGlobal() && getMode(); }, seconds)) return false;
  Replies ignored;
  static const std::pair<GlobalParameter, uint8_t> settings[13] = {
      {GlobalParameter{2}, 0},  {GlobalParameter{3}, 0},  {GlobalParameter{23}, 0}, {GlobalParameter{5}, 0},
      {GlobalParameter{16}, 64}, {GlobalParameter{15}, 64}, {GlobalParameter{26}, 2}, {GlobalParameter{27}, 1},
      {GlobalParameter{24}, 0}, {GlobalParameter{25}, 0}, {GlobalParameter{4}, 1},  {GlobalParameter{6}, 0},
      {GlobalParameter{28}, 3}};
  // The high parameter byte can be a fixed 0, as these numbers are all below 128.
  for (const auto& [p, v] : settings) {
    setGlobalParameter(p, v);
    sendSysex({0xF0, 0x3E, 0x0E, 0x7F, 0x24, 0x00, uint8_t(p), v, 0xF7});
  }
  // Finally the whole global dump is stored and sent as if it came from outside, from a copy of
  // the mirror.
  receive(ignored, SysEx(m_global.begin(), m_global.end()), Origin::External);
  return true;
}

bool State::setSingleName(SysEx& dump, const std::string& name) {
  if (dump.size() != kDump || dump[0] != 0xF0 || dump[1] != 0x3E || dump[2] != 0x0E || dump[4] != 0x10 ||
      dump.back() != 0xF7)
    return false;
  // The name takes bytes 247 to 262: "Pad" is followed by 13 spaces, and anything past 16
  // characters is cut.
  for (size_t i = 0; i < 16; ++i) dump[247 + i] = i < name.size() ? uint8_t(name[i]) : 0x20;
  return true;
}

}  // namespace xt
