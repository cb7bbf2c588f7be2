// One Virus operating system as the emulation needs it: the DSP boot program
// and the command stream it loads, the factory presets, the OS version and
// the file's bytes and digest, read from a raw A/B/C image (256 or 512 KiB)
// a TI-family OS installer, or an unpacked TI firmware (1 MiB). A ROM file is outside input: every
// read is bounds-checked, and a file that is not such an image gives an
// invalid image, never a crash. Built once, then read from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "baseLib/md5.hpp"

namespace virusLib {

class DspSingle;

enum class DeviceModel : int32_t { Invalid = -1, A = 0, B = 1, C = 2, Snow = 3, TI = 4, TI2 = 5 };

inline bool isTIFamily(DeviceModel m) { return m == DeviceModel::Snow || m == DeviceModel::TI || m == DeviceModel::TI2; }
std::string getModelName(DeviceModel m);
std::string getModelName(int32_t m);

class ROMFile {
public:
    using TPreset = std::array<uint8_t, 512>;

    struct BootRom {
        uint32_t size = 0;
        uint32_t offset = 0;
        std::vector<uint32_t> data;
    };

    struct Chunk {
        uint8_t chunk_id = 0;
        uint8_t size1 = 0;
        uint8_t size2 = 0;
        std::vector<uint32_t> items;
    };

    ROMFile(std::vector<uint8_t> data, std::string name, DeviceModel model);
    static ROMFile invalid();

    static std::string readOsVersion(const std::vector<uint8_t>& data);
    static uint32_t getRomBankCount(DeviceModel model);

    bool isValid() const { return bootRom_.size != 0; }
    DeviceModel getModel() const { return model_; }
    std::string getModelName() const { return virusLib::getModelName(model_); }
    const std::string& getFilename() const { return isValid() ? name_ : empty_; }
    const std::vector<uint8_t>& getData() const { return data_; }
    const baseLib::MD5& getHash() const { return md5_; }
    const std::string& getOsVersion() const { return osVersion_; }
    const BootRom& getBootRom() const { return bootRom_; }
    const std::vector<uint32_t>& getCommandStream() const { return commandStream_; }
    size_t getSingleCount() const { return singles_.size(); }
    size_t getMultiCount() const { return multis_.size(); }
    const std::vector<uint8_t>& getDemoData() const { return demoData_; }

    // Loads the boot program and starts feeding the command stream
    // (`DspSingle::boot`).
    void bootDSP(DspSingle& dsp) const;

    bool getSingle(int bank, int program, TPreset& out) const;
    bool getMulti(int index, TPreset& out) const;
    static std::string getSingleName(const TPreset& p);
    static std::string getMultiName(const TPreset& p);

    // The chunks of a DSP image; empty when the bytes are not one.
    static std::vector<Chunk> readChunks(const std::vector<uint8_t>& data);

private:
    bool initialize();
    // "S.bin" and "P.bin" from the working folder; true when both loaded.
    bool loadPresetFiles();
    bool loadPresetFile(const std::vector<uint8_t>& bytes, DeviceModel model);

    BootRom bootRom_;
    std::vector<uint32_t> commandStream_;
    DeviceModel model_ = DeviceModel::Invalid;
    std::vector<TPreset> singles_;
    std::vector<TPreset> multis_;
    std::vector<uint8_t> demoData_;
    std::string name_;
    std::vector<uint8_t> data_;
    baseLib::MD5 md5_;
    std::string osVersion_;
    std::string empty_;
};

}  // namespace virusLib
