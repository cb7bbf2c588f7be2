// A KD-7521 firmware image (JP-8000 or JP-8080): the checks that accept it,
// and its factory patches and performances turned into data-set SysEx
// messages, by bank. Also the C interface through which the host lists them.
// Thread rule: plain values; any thread may use its own objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kdLib {

class Rom {
 public:
  using Message = std::vector<uint8_t>;
  using Preset = std::vector<Message>;
  using Bank = std::vector<Preset>;

  static constexpr size_t kSize8000 = 524288;
  static constexpr size_t kSize8080 = 1048576;

  std::string name;
  std::vector<uint8_t> data;

  Rom() = default;
  explicit Rom(const std::string& path);
  Rom(std::vector<uint8_t> bytes, std::string displayName);

  // Clears the image unless it has one of the two sizes and holds the key of
  // its first patch at a nonzero offset.
  void validate();
  bool isValid() const { return data.size() == kSize8000 || data.size() == kSize8080; }
  int getDeviceType() const;
  size_t getPresetSize() const { return data.size() == kSize8080 ? 176 : 160; }
  size_t getPerformanceSize() const { return data.size() == kSize8080 ? 480 : 384; }
  // Offset of the first occurrence of key; 0 when empty or absent.
  size_t findKey(const std::string& key) const;

  std::vector<Message> getPatch(uint32_t index, const std::vector<uint8_t>& record) const;
  std::vector<Message> getPerformance(uint32_t index, const std::vector<uint8_t>& record) const;
  // Appends the banks as they are filled; false when the image or its
  // performance table is missing (the banks filled by then stay).
  bool getPresets(std::vector<Bank>& out) const;

  // Why bytes are no firmware image, as a sentence for the user; empty when they are one.
  static std::string checkImage(const std::vector<uint8_t>& bytes);
  // The same for the preset tables of an accepted image.
  std::string checkTables() const;

 private:
  size_t performanceTable() const;
  Message patchMessage(const std::vector<uint8_t>& record, size_t start, uint32_t address) const;
};

// Roland data-set message: header with the address, data, checksum and F7.
std::vector<uint8_t> dataSet(uint32_t address, const std::vector<uint8_t>& data);

}  // namespace kdLib

// The functions the KD-7521 emulator library exports.
#define KD_EXPORT __attribute__((visibility("default")))

extern "C" {
struct KdPresets;
KD_EXPORT KdPresets* kd_presets_open(const char* path);
KD_EXPORT void kd_presets_close(KdPresets* handle);
KD_EXPORT int kd_presets_rack(const KdPresets* handle);
KD_EXPORT uint32_t kd_presets_banks(const KdPresets* handle);
KD_EXPORT uint32_t kd_presets_count(const KdPresets* handle, uint32_t bank);
KD_EXPORT uint32_t kd_presets_messages(const KdPresets* handle, uint32_t bank, uint32_t preset);
KD_EXPORT size_t kd_presets_message(const KdPresets* handle, uint32_t bank, uint32_t preset, uint32_t message,
                          uint8_t* destination, size_t capacity);
}
