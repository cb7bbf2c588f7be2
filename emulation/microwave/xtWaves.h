// The Microwave II/XT's wave and wavetable data: wave and table ids, each
// tagged with its kind; decoding and encoding their SysEx dumps (also the Microwave I's forms), the waves a table uses,
// interpolation between two waves, and the combined patch of a single with
// its table and waves.
// Thread rule: stateless functions, any thread.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace xt {

using Wave = std::array<int8_t, 128>;
using Table = std::array<uint16_t, 64>;
using SysEx = std::vector<uint8_t>;

// What an id names. Wave ids are 0-1249 (452-505 the waves in the ROM
// image, 1000-1249 the user waves), table ids 0-127.
enum class IdType : uint8_t { Wave = 0, Table = 1 };

// A 16-bit wave or wavetable id; its tag keeps a wave id from being taken
// for a table id. 0xFFFF is no id (a message too short to carry one).
template <IdType T>
class Id {
 public:
  constexpr Id() = default;
  constexpr explicit Id(uint16_t id) : m_id(id) {}
  constexpr uint16_t rawId() const { return m_id; }
  constexpr auto operator<=>(const Id&) const = default;

 private:
  uint16_t m_id = 0xFFFF;
};
using WaveId = Id<IdType::Wave>;
using TableId = Id<IdType::Table>;

namespace waves {
constexpr uint16_t kMw1WaveOffset = 754;
constexpr std::size_t kWaveDump = 137, kMw1WaveDump = 139, kTableDump = 265, kMw1TableDump = 264;

uint8_t getCommand(const SysEx& m);
WaveId getWaveId(const SysEx& m);
TableId getTableId(const SysEx& m);
bool parseWaveData(Wave& out, const SysEx& m);
bool parseMw1WaveData(Wave& out, const SysEx& m);
SysEx createWaveData(const Wave& wave, WaveId id, bool preview);
bool parseTableData(Table& out, const SysEx& m);
bool parseMw1TableData(Table& out, const SysEx& m);
SysEx createTableData(const Table& table, TableId id, bool preview);
bool isSpeech(const Table& t);
bool isUpaw(const Table& t);
std::vector<WaveId> getWavesForTable(const Table& t);
Wave createinterpolatedTable(const Wave& a, const Wave& b, uint16_t posA, uint16_t posB, uint16_t pos);
bool splitCombinedPatch(std::vector<SysEx>& out, const SysEx& patch);
SysEx createCombinedPatch(const std::vector<SysEx>& messages);
}  // namespace waves

}  // namespace xt
