/*
 * Extracts the factory patches and performances from a flash image and turns them into SysEx
 * messages. The tables are located by searching for the name text they begin with, and their sizes
 * follow from the image size. getPresets cuts each table into records, unpacks each record into
 * messages and groups the results into banks of 64, patches first. The C functions at the end keep
 * those banks behind a handle, so the image itself is not needed after opening.
 */
#include "kdLib/kdRom.h"

#include "baseLib/filesystem.hpp"

#include <algorithm>
#include <cstring>

namespace kdLib {

namespace {

const std::string kPatchKey("Spit'n Slide Bs ", 16);
const std::string kPerformanceKey("Chariots        ", 16);

// Returns 0 for "not found", so callers treat offset 0 as a missing table.
size_t find(const std::vector<uint8_t>& data, const std::string& key) {
  if (key.empty()) return 0;
  const auto it = std::search(data.begin(), data.end(), key.begin(), key.end());
  return it == data.end() ? 0 : size_t(it - data.begin());
}

}  // namespace

// Each address byte is cut to seven bits, so callers pass addresses whose bytes are already below
// 0x80. The body must hold seven-bit values too, as nothing here masks it.
std::vector<uint8_t> dataSet(uint32_t address, const std::vector<uint8_t>& body) {
  const uint8_t head[10] = {0xf0, 0x41, 0x10, 0x00, 0x06, 0x12,
                            uint8_t((address >> 24) & 0x7f), uint8_t((address >> 16) & 0x7f),
                            uint8_t((address >> 8) & 0x7f), uint8_t(address & 0x7f)};
  // Sized for the whole message at first; the shrink below keeps that capacity, so adding the
  // checksum and end byte does not reallocate.
  std::vector<uint8_t> m(body.size() + 12);
  std::memcpy(m.data(), head, sizeof head);
  std::copy(body.begin(), body.end(), m.begin() + 10);
  m.resize(10 + body.size());
  uint32_t sum = 0;
  // The checksum covers address and body and brings their sum to 0 modulo 128: address 0x03000000
  // with the body byte 5 sums to 8, so the checksum is 0x78.
  for (size_t i = 6; i < m.size(); ++i) sum += m[i];
  m.push_back(uint8_t((0u - sum) & 0x7f));
  m.push_back(0xf7);
  return m;
}

Rom::Rom(const std::string& path) {
  // A file larger than the larger image is no image: it is not read whole.
  if (!baseLib::filesystem::readFile(data, path, kSize8080 + 1)) data.clear();
  name = baseLib::filesystem::getFilenameWithoutPath(path);
  validate();
}

Rom::Rom(std::vector<uint8_t> bytes, std::string displayName) : name(std::move(displayName)), data(std::move(bytes)) {
  validate();
}

// An empty string means the image is accepted.
std::string Rom::checkImage(const std::vector<uint8_t>& bytes) {
  if (bytes.size() != kSize8000 && bytes.size() != kSize8080)
    return "This file is not a JP-8000 or JP-8080 firmware image: such an image holds exactly 524,288 or "
           "1,048,576 bytes, and this one holds " + std::to_string(bytes.size()) + ".";
  if (find(bytes, kPatchKey) == 0)
    return "This file has the size of a JP-8000 or JP-8080 firmware image but holds no factory patches.";
  return "";
}

// A refused image leaves no data behind, so getDeviceType then returns 0.
void Rom::validate() {
  if (checkImage(data).empty()) return;
  data.clear();
  name.clear();
}

int Rom::getDeviceType() const {
  if (data.size() == kSize8000) return 1;
  if (data.size() == kSize8080) return 2;
  return 0;
}

size_t Rom::findKey(const std::string& key) const { return find(data, key); }

size_t Rom::performanceTable() const {
  // The larger image is searched for its first performance name; in the smaller one the
  // performances directly follow the 128 patches. 0 means there is no table.
  if (data.size() == kSize8080) return findKey(kPerformanceKey);
  const size_t patches = findKey(kPatchKey);
  return patches ? patches + 128 * getPresetSize() : 0;
}

std::string Rom::checkTables() const {
  if (!isValid()) return "No firmware image is loaded.";
  const bool rack = data.size() == kSize8080;
  const size_t patches = findKey(kPatchKey);
  if (patches + (rack ? 512 : 128) * getPresetSize() > data.size())
    return "The factory patches of this firmware image run past its end: the image is damaged.";
  const size_t performances = performanceTable();
  if (performances == 0) return "This firmware image holds no factory performances.";
  if (performances + (rack ? 256 : 64) * getPerformanceSize() > data.size())
    return "The factory performances of this firmware image run past its end: the image is damaged.";
  return "";
}

// Here k counts message bytes and p is the parameter offset it stands for, which jumps from 127 to
// 256 because address bytes have seven bits. Offsets 74 to 362, except 280 and 283, take two
// message bytes per record byte, high bit first: 0xC5 becomes 0x01, 0x45. The pair at k = 126 ends
// exactly at the jump, so none straddles it. A full walk uses 159 record bytes for 239 slots and
// 168 for 248.
Rom::Message Rom::patchMessage(const std::vector<uint8_t>& record, size_t start, uint32_t address) const {
  const uint32_t slots = data.size() == kSize8080 ? 248 : 239;
  std::vector<uint8_t> body;
  body.reserve(slots);
  size_t at = start;
  for (uint32_t k = 0; k < slots && at < record.size();) {
    const uint8_t b = record[at++];
    const uint32_t p = (k & 0x7f) + 256 * ((k >> 7) & 1);
    if (p >= 74 && p <= 362 && p != 280 && p != 283) {
      body.push_back(uint8_t(b >> 7));
      body.push_back(uint8_t(b & 0x7f));
      k += 2;
    } else {
      // Offset 0x16f is k = 239, reached only with 248 slots; there 0xC0 is sent as 0, where
      // masking alone would give 0x40.
      body.push_back(p == 0x16f && b == 0xc0 ? 0 : uint8_t(b & 0x7f));
      k += 1;
    }
  }
  return dataSet(address, body);
}

std::vector<Rom::Message> Rom::getPatch(uint32_t index, const std::vector<uint8_t>& record) const {
  if (record.size() != getPresetSize()) return {};
  // Patches lie 0x200 apart, so index 65 goes to 0x02010200. Indexes from 64 up share the second
  // base, so 130 gets the same address as 66.
  const uint32_t address = (index % 64) * 512 + (index < 64 ? 0x02000000u : 0x02010000u);
  return {patchMessage(record, 0, address)};
}

// Gives five messages in a fixed order: common, two parts, two patches. A record of the wrong size
// gives none, which also keeps the fixed offsets below inside it.
std::vector<Rom::Message> Rom::getPerformance(uint32_t index, const std::vector<uint8_t>& record) const {
  if (record.size() != getPerformanceSize()) return {};
  const bool rack = data.size() == kSize8080;
  const uint32_t pp = (index % 64) << 16;
  std::vector<Message> out;
  std::vector<uint8_t> common;
  // 34 record bytes fill the 36 message bytes, as those at 0x20 and 0x22 are split in two; at
  // therefore falls behind k.
  for (uint32_t k = 0, at = 0; k < 36; ++at) {
    const uint8_t b = record[at];
    if (k == 0x20 || k == 0x22) {
      common.push_back(uint8_t(b >> 7));
      common.push_back(uint8_t(b & 0x7f));
      k += 2;
    } else {
      common.push_back(uint8_t(b & 0x7f));
      k += 1;
    }
  }
  out.push_back(dataSet(0x03000000u | pp, common));
  for (uint32_t part = 0; part < 2; ++part) {
    // The parts start at 48 and 56 in the smaller image's records, at 96 and 112 in the larger
    // one's; seven bytes of each are sent.
    const size_t from = (rack ? 96 : 48) + part * (rack ? 16 : 8);
    std::vector<uint8_t> body;
    for (size_t i = 0; i < 7; ++i) body.push_back(uint8_t(record[from + i] & 0x7f));
    out.push_back(dataSet(0x03001000u | pp | part << 8, body));
  }
  const size_t patchAt = rack ? 128 : 64;
  out.push_back(patchMessage(record, patchAt, 0x03004000u | pp));
  out.push_back(patchMessage(record, patchAt + getPresetSize(), 0x03004200u | pp));
  return out;
}

bool Rom::getPresets(std::vector<Bank>& out) const {
  // Tables that would run past the end of the image are refused, not read.
  // Banks are appended as they are filled: a missing performance table
  // leaves the patch banks in the list.
  if (!checkImage(data).empty()) return false;
  const bool rack = data.size() == kSize8080;
  const size_t patches = findKey(kPatchKey);
  const size_t ps = getPresetSize();
  if (patches + (rack ? 512 : 128) * ps > data.size()) return false;
  for (uint32_t i = 0; i < (rack ? 512u : 128u); ++i) {
    const auto from = data.begin() + std::ptrdiff_t(patches + i * ps);
    const std::vector<uint8_t> record(from, from + std::ptrdiff_t(ps));
    // A new bank opens at every 64th record, so a full read gives 8 patch and 4 performance banks
    // for the JP-8080, 2 and 1 for the JP-8000.
    if (i % 64 == 0) out.emplace_back();
    out.back().push_back(getPatch(i, record));
  }
  const size_t perf = performanceTable();
  const size_t fs = getPerformanceSize();
  if (perf == 0 || perf + (rack ? 256 : 64) * fs > data.size()) return false;
  for (uint32_t j = 0; j < (rack ? 256u : 64u); ++j) {
    const auto from = data.begin() + std::ptrdiff_t(perf + j * fs);
    const std::vector<uint8_t> record(from, from + std::ptrdiff_t(fs));
    if (j % 64 == 0) out.emplace_back();
    out.back().push_back(getPerformance(j, record));
  }
  return true;
}

}  // namespace kdLib

struct KdPresets {
  std::vector<kdLib::Rom::Bank> banks;
  int rack = 0;
};

extern "C" {

// Returns null for a null path, a refused image, incomplete tables or any exception, since none
// may cross into C callers. The caller owns the handle until kd_presets_close.
KdPresets* kd_presets_open(const char* path) {
  if (!path) return nullptr;
  try {
    const kdLib::Rom rom{std::string(path)};
    if (!rom.isValid()) return nullptr;
    auto* h = new KdPresets;
    h->rack = rom.getDeviceType() == 2 ? 1 : 0;
    if (!rom.getPresets(h->banks)) {
      delete h;
      return nullptr;
    }
    return h;
  } catch (...) {
    return nullptr;
  }
}

void kd_presets_close(KdPresets* handle) { delete handle; }
int kd_presets_rack(const KdPresets* handle) { return handle->rack; }
uint32_t kd_presets_banks(const KdPresets* handle) { return uint32_t(handle->banks.size()); }
// Indexes go straight into the vectors: a caller keeps bank below kd_presets_banks, preset below
// this count and message below kd_presets_messages.
uint32_t kd_presets_count(const KdPresets* handle, uint32_t bank) { return uint32_t(handle->banks[bank].size()); }
uint32_t kd_presets_messages(const KdPresets* handle, uint32_t bank, uint32_t preset) {
  return uint32_t(handle->banks[bank][preset].size());
}
size_t kd_presets_message(const KdPresets* handle, uint32_t bank, uint32_t preset, uint32_t message,
                          uint8_t* destination, size_t capacity) {
  const auto& m = handle->banks[bank][preset][message];
  // Copies all or nothing, and the full size is returned either way. A caller can pass a null
  // destination to learn the size, then call again with a large enough buffer.
  if (destination && m.size() <= capacity) std::memcpy(destination, m.data(), m.size());
  return m.size();
}

}  // extern "C"
