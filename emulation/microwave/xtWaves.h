// The Microwave II/XT's wave and wavetable data: decoding and encoding their
// SysEx dumps (also the Microwave I's forms), the waves a table uses,
// interpolation between two waves, and the combined patch of a single with
// its table and waves.
// Thread rule: stateless functions, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace xt {

using Wave = std::array<int8_t, 128>;
using Table = std::array<uint16_t, 64>;
using SysEx = std::vector<uint8_t>;

namespace waves {
constexpr uint16_t kMw1WaveOffset = 754;
constexpr std::size_t kWaveDump = 137, kMw1WaveDump = 139, kTableDump = 265, kMw1TableDump = 264;

uint8_t getCommand(const SysEx& m);
uint16_t getWaveId(const SysEx& m);
uint16_t getTableId(const SysEx& m);
bool parseWaveData(Wave& out, const SysEx& m);
bool parseMw1WaveData(Wave& out, const SysEx& m);
SysEx createWaveData(const Wave& wave, uint16_t id, bool preview);
bool parseTableData(Table& out, const SysEx& m);
bool parseMw1TableData(Table& out, const SysEx& m);
SysEx createTableData(const Table& table, uint16_t id, bool preview);
bool isSpeech(const Table& t);
bool isUpaw(const Table& t);
std::vector<uint16_t> getWavesForTable(const Table& t);
Wave createinterpolatedTable(const Wave& a, const Wave& b, uint16_t posA, uint16_t posB, uint16_t pos);
bool splitCombinedPatch(std::vector<SysEx>& out, const SysEx& patch);
SysEx createCombinedPatch(const std::vector<SysEx>& messages);
}  // namespace waves

}  // namespace xt
