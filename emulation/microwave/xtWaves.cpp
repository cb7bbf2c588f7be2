/*
 * Converts waves and wavetables between SysEx dumps and arrays, and joins a single with its table
 * and waves into one message or takes such a message apart. Mw1 dumps are decoded too, with their
 * ids and wave numbers moved into the numbering used here, while the create functions write only
 * the XT format. A parser that returns false leaves its output as it was. Samples and entries
 * travel as nibbles, high one first, which keeps the data bytes below 0x80.
 */
#include "microwave/xtWaves.h"

#include "wLib/wState.h"

namespace xt::waves {

namespace {
bool isXt(const SysEx& m) {
  return m.size() >= 5 && m.front() == 0xF0 && m.back() == 0xF7 && m[1] == 0x3E && m[2] == 0x0E;
}
// Only half a wave is transmitted; the second half is the first one mirrored and negated. Nibbles
// 0xC and 0x5 make 0xC5, and flipping the top bit gives 0x45, so out[i] is 69 and out[127 - i] is
// -69.
void decodeSamples(Wave& out, const SysEx& m, size_t first) {
  for (size_t i = 0; i < 64; ++i) {
    const int8_t s = int8_t(uint8_t((m[first + 2 * i] * 16 + m[first + 2 * i + 1]) ^ 0x80));
    out[i] = s;
    out[127 - i] = int8_t(uint8_t(-int(s)));
  }
}
}  // namespace

// 0xFF means no XT message; Mw1 dumps give it as well, since their byte 2 is 0x00.
uint8_t getCommand(const SysEx& m) { return isXt(m) ? m[4] : 0xFF; }

WaveId getWaveId(const SysEx& m) {
  // The length alone marks an Mw1 dump, whose number is spread over four nibbles.
  if (m.size() == kMw1WaveDump)
    return WaveId(uint16_t(((m[5] & 15) << 12 | (m[6] & 15) << 8 | (m[7] & 15) << 4 | (m[8] & 15)) + kMw1WaveOffset));
  if (m.size() < 7) return WaveId();
  // Two 7-bit halves: bytes 0x07 and 0x68 give 7 * 128 + 104 = 1000.
  return WaveId(uint16_t(m[5] << 7 | m[6]));
}

TableId getTableId(const SysEx& m) {
  if (m.size() == kMw1TableDump) return TableId(uint16_t(m[5] + 64));
  if (m.size() < 7) return TableId();
  return TableId(uint16_t(m[5] << 7 | m[6]));
}

bool parseMw1WaveData(Wave& out, const SysEx& m) {
  if (m.size() != kMw1WaveDump || m.front() != 0xF0 || m.back() != 0xF7 || m[1] != 0x3E || m[2] != 0x00 || m[4] != 0x44)
    return false;
  decodeSamples(out, m, 9);
  return true;
}

bool parseWaveData(Wave& out, const SysEx& m) {
  if (m.size() == kMw1WaveDump) return parseMw1WaveData(out, m);
  if (m.size() != kWaveDump || !isXt(m) || (m[4] != 0x19 && m[4] != 0x12)) return false;
  decodeSamples(out, m, 7);
  return true;
}

// Writes samples 0 to 63 only, so a wave whose second half is not the negated mirror of the first
// does not survive a round trip. The id must be below 0x4000 for its high byte to stay under 0x80.
SysEx createWaveData(const Wave& wave, WaveId waveId, bool preview) {
  const uint16_t id = waveId.rawId();
  SysEx m{0xF0, 0x3E, 0x0E, 0x7F, uint8_t(preview ? 0x19 : 0x12), uint8_t(id >> 7), uint8_t(id & 0x7F)};
  for (size_t i = 0; i < 64; ++i) {
    const uint8_t s = uint8_t(wave[i]);
    m.push_back(uint8_t((s >> 4) ^ 8));
    m.push_back(uint8_t(s & 0x0F));
  }
  // The checksum starts at byte 7, leaving the header and id out.
  m.push_back(wLib::State::checksum(m.data() + 7, m.data() + m.size()));
  m.push_back(0xF7);
  return m;
}

namespace {
void decodeEntries(Table& out, const SysEx& m, size_t first) {
  for (size_t i = 0; i < 64; ++i) {
    const uint8_t* e = &m[first + 4 * i];
    out[i] = uint16_t(e[0] * 4096 + e[1] * 256 + e[2] * 16 + e[3]);
  }
}
}  // namespace

bool parseMw1TableData(Table& out, const SysEx& m) {
  if (m.size() != kMw1TableDump || m.front() != 0xF0 || m.back() != 0xF7 || m[1] != 0x3E || m[2] != 0x00) return false;
  Table t;
  decodeEntries(t, m, 6);
  // Tested before the shift, which would alter the marker itself. In a speech table only entry 2
  // is a wave number, so the rest stays untouched and the result is still recognised as speech.
  if (isSpeech(t)) t[2] = uint16_t(t[2] + kMw1WaveOffset);
  else
    for (auto& e : t) e = uint16_t(e + kMw1WaveOffset);
  out = t;
  return true;
}

bool parseTableData(Table& out, const SysEx& m) {
  if (m.size() != kTableDump) return parseMw1TableData(out, m);
  if (!isXt(m) || (m[4] != 0x1A && m[4] != 0x13)) return false;
  decodeEntries(out, m, 7);
  return true;
}

SysEx createTableData(const Table& table, TableId tableId, bool preview) {
  const uint16_t id = tableId.rawId();
  SysEx m{0xF0, 0x3E, 0x0E, 0x7F, uint8_t(preview ? 0x1A : 0x13), uint8_t(id >> 7), uint8_t(id & 0x7F)};
  for (uint16_t e : table)
    for (int shift = 12; shift >= 0; shift -= 4) m.push_back(uint8_t((e >> shift) & 15));
  m.push_back(wLib::State::checksum(m.data() + 7, m.data() + m.size()));
  m.push_back(0xF7);
  return m;
}

bool isSpeech(const Table& t) { return t[0] == 0xDEAD && t[1] == 0xBEEF; }
bool isUpaw(const Table& t) { return t[0] == 0x12DE && t[1] == 0xC0DE; }

// A speech table names just its first wave: 100 in entry 2 yields 100 to 107. An ordinary table
// yields its entries in order, duplicates included.
std::vector<WaveId> getWavesForTable(const Table& t) {
  std::vector<WaveId> out;
  if (isUpaw(t)) return out;
  if (isSpeech(t)) {
    for (uint16_t i = 0; i < 8; ++i) out.emplace_back(uint16_t(t[2] + i));
    return out;
  }
  for (uint16_t e : t) out.emplace_back(e);
  return out;
}

Wave createinterpolatedTable(const Wave& a, const Wave& b, uint16_t posA, uint16_t posB, uint16_t pos) {
  Wave out;
  const int32_t den = int32_t(posB) - int32_t(posA);
  for (size_t i = 0; i < 128; ++i) {
    // With a 10, b 50, positions 4 and 8 and pos 5, q is 40 * 1 / 4 = 10 and the result 20. Equal
    // positions return a copy of a, which also avoids dividing by zero.
    const int32_t q = den == 0 ? 0 : ((int32_t(b[i]) - a[i]) * (int32_t(pos) - int32_t(posA))) / den;
    out[i] = int8_t(uint8_t(a[i] + q));
  }
  return out;
}

// Expects 264 bytes of single, 263 of table and 135 per wave, then one 0xF7; the inner parts carry
// no frame bytes, so each gets its own back. With one wave that is 663 bytes. The pieces are
// appended to whatever out already holds.
bool splitCombinedPatch(std::vector<SysEx>& out, const SysEx& p) {
  if (!isXt(p) || p.size() < 528 || p[4] != 0x10) return false;
  SysEx single(p.begin(), p.begin() + 264);
  single.push_back(0xF7);
  out.push_back(std::move(single));
  SysEx table{0xF0};
  table.insert(table.end(), p.begin() + 264, p.begin() + 527);
  table.push_back(0xF7);
  out.push_back(std::move(table));
  for (size_t at = 527; at + 135 <= p.size(); at += 135) {
    SysEx wave{0xF0};
    wave.insert(wave.end(), p.begin() + long(at), p.begin() + long(at + 135));
    wave.push_back(0xF7);
    out.push_back(std::move(wave));
  }
  return true;
}

// The order of the input does not matter, except among waves, which keep theirs; of several
// singles the last one is used. Two or more tables give an empty result, and a single on its own
// comes back unchanged.
SysEx createCombinedPatch(const std::vector<SysEx>& messages) {
  const SysEx* single = nullptr;
  const SysEx* table = nullptr;
  size_t tables = 0;
  std::vector<const SysEx*> waveList;
  for (const SysEx& m : messages) {
    switch (getCommand(m)) {
      case 0x13: ++tables; table = &m; break;
      case 0x12: waveList.push_back(&m); break;
      case 0x10: single = &m; break;
      default: break;
    }
  }
  if (tables >= 2) return {};
  if (!table && waveList.empty()) return single ? *single : SysEx{};
  // with no single there is nothing to build on
  if (!single) return {};
  SysEx out(single->begin(), single->end() - 1);
  if (table) out.insert(out.end(), table->begin() + 1, table->end() - 1);
  for (const SysEx* w : waveList) out.insert(out.end(), w->begin() + 1, w->end() - 1);
  out.push_back(0xF7);
  return out;
}

}  // namespace xt::waves
