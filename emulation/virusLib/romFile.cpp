/*
 * Splits one operating system file into the parts the emulation loads. The constructor does the
 * work: it takes digest and version from the raw bytes, then initialize() unpacks an installer if
 * there is one, cuts the firmware into chunks and divides their words into boot program and
 * command stream. A/B/C presets stay in data_ and are read from fixed offsets on request, while
 * TI-family presets are copied into singles_ and multis_. A nonzero bootRom_.size is what marks an
 * image as valid.
 */
#include "virusLib/romFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "baseLib/filesystem.hpp"
#include "baseLib/logging.hpp"
#include "virusLib/romUnpacker.h"

namespace virusLib {

// The numbers are the values of DeviceModel; Invalid is -1 and falls to the default.
std::string getModelName(int32_t m) {
    switch (m) {
        case 0: return "A";
        case 1: return "B";
        case 2: return "C";
        case 3: return "Snow";
        case 4: return "TI";
        case 5: return "TI2";
        default: return "<invalid>";
    }
}

std::string getModelName(DeviceModel m) { return getModelName(static_cast<int32_t>(m)); }

// Digest and version are taken before initialize(), so a rejected file keeps both although its
// bytes are dropped. A boot size of 0 makes isValid() false and getFilename() empty.
ROMFile::ROMFile(std::vector<uint8_t> data, std::string name, DeviceModel model)
    : model_(model), name_(std::move(name)), data_(std::move(data)) {
    if (!data_.empty()) {
        md5_ = baseLib::MD5(data_);
        osVersion_ = readOsVersion(data_);
    }
    // A boot program of no words is no image either.
    if (!initialize() || bootRom_.size == 0) {
        data_.clear();
        bootRom_.size = 0;
    }
}

// Empty data matches no size in readChunks(), so the usual constructor path ends in an invalid
// image.
ROMFile ROMFile::invalid() { return ROMFile({}, {}, DeviceModel::Invalid); }

std::string ROMFile::readOsVersion(const std::vector<uint8_t>& data) {
    static constexpr char Pattern[] = "(C)ACCESS [";
    constexpr size_t Len = sizeof(Pattern) - 1;
    if (data.size() < Len) return {};
    const auto it = std::search(data.begin(), data.end(), Pattern, Pattern + Len);
    if (it == data.end()) return {};
    // The pattern has 11 characters and ends in the first bracket. Starting at 12 skips it and one
    // character more, so the next bracket pair is found: "(C)ACCESS [x][V2]" gives "v2".
    const size_t from = static_cast<size_t>(it - data.begin()) + 12;
    if (from >= data.size()) return {};
    const auto open = std::find(data.begin() + static_cast<ptrdiff_t>(from), data.end(), '[');
    if (open == data.end()) return {};
    const auto close = std::find(open + 1, data.end(), ']');
    if (close == data.end()) return {};
    return baseLib::filesystem::lowercase(std::string(open + 1, close));
}

uint32_t ROMFile::getRomBankCount(DeviceModel model) {
    switch (model) {
        case DeviceModel::TI: return 19;
        case DeviceModel::TI2: return 25;
        default: return 8;
    }
}

// Chunks start 0x8000 bytes apart and carry ids that count down to 0. A wrong id or an overrun
// gives an empty list, not the chunks read so far.
std::vector<ROMFile::Chunk> ROMFile::readChunks(const std::vector<uint8_t>& data) {
    size_t offset = 0;
    uint32_t lastIndex = 0;
    switch (data.size()) {
        case 0x40000:
        case 0x80000:
            offset = 0x18000;
            lastIndex = 4;
            break;
        case 0x100000:
            offset = 0x70000;
            lastIndex = 14;
            break;
        default: LOG("Invalid ROM, unexpected filesize"); return {};
    }
    std::vector<Chunk> chunks;
    for (uint32_t i = 0; i <= lastIndex; ++i, offset += 0x8000) {
        if (offset + 3 > data.size()) return {};
        Chunk c;
        c.chunk_id = data[offset];
        c.size1 = data[offset + 1];
        c.size2 = data[offset + 2];
        // The two smaller sizes may hold fewer than five chunks: a first id of 2 lowers lastIndex
        // to 2, and the ids must then run 2, 1, 0. A 1 MiB image must start at 14.
        if (i == 0 && data.size() != 0x100000 && c.chunk_id < 4) lastIndex = std::min<uint32_t>(c.chunk_id, 4);
        if (c.chunk_id != lastIndex - i) return {};
        // size1 is one above the high byte of the count: 3 and 0x10 give 2 * 256 + 16 = 528 words
        // of three bytes each.
        const size_t count = size_t(uint8_t(c.size1 - 1)) * 256 + c.size2;
        // The items may not run past the end of the file.
        if (offset + 3 + count * 3 > data.size()) return {};
        c.items.reserve(count);
        for (size_t k = 0; k < count; ++k) {
            const size_t at = offset + 3 + k * 3;
            c.items.push_back(uint32_t(data[at]) << 16 | uint32_t(data[at + 1]) << 8 | data[at + 2]);
        }
        chunks.push_back(std::move(c));
    }
    return chunks;
}

bool ROMFile::initialize() {
    // An installer holds the DSP firmware and the preset files of each model.
    const bool installer = ROMUnpacker::isValidInstaller(data_);
    ROMUnpacker::Firmware fw;
    if (installer) {
        fw = ROMUnpacker::getFirmware(data_, model_);
        if (fw.DSP.empty()) {
            LOG("Could not unpack ROM file");
            return false;
        }
    }
    // Both arms are lvalues of one type, so the reference binds without a copy, and fw must live
    // as long as dsp.
    const std::vector<uint8_t>& dsp = installer ? fw.DSP : data_;
    const auto chunks = readChunks(dsp);
    if (chunks.empty() || chunks[0].items.empty()) return false;
    const auto& first = chunks[0].items;
    const uint32_t size = first[0];
    // A chunk of a single word fails here too, since size + 2 is at least 2, so first[1] is read
    // only when it exists.
    if (first.size() < size_t(size) + 2) {
        LOG("Invalid ROM, boot rom of size " << size << " does not fit into the first chunk");
        return false;
    }
    const uint32_t offset = first[1];
    bootRom_.size = size;
    bootRom_.offset = offset;
    bootRom_.data.assign(first.begin() + 2, first.begin() + 2 + size);
    // Words left over behind the boot program open the command stream; the later chunks continue
    // it in file order.
    commandStream_.assign(first.begin() + 2 + size, first.end());
    for (size_t i = 1; i < chunks.size(); ++i)
        commandStream_.insert(commandStream_.end(), chunks[i].items.begin(), chunks[i].items.end());
    std::printf("Program BootROM size = 0x%x\n", size);
    std::printf("Program BootROM offset = 0x%x\n", offset);
    std::printf("Program CommandStream size = 0x%x\n", static_cast<uint32_t>(commandStream_.size()));
    if (!isTIFamily(model_)) return true;
    if (fw.Presets.empty()) {
        // An unpacked TI firmware: the presets come from files of their own.
        loadPresetFiles();
    } else {
        // findDemoData() cuts its argument, so each file is tried as a copy. The first one with
        // the marker wins.
        for (auto p : fw.Presets) {
            if (DemoPlaybackTI::findDemoData(p)) {
                demoData_ = std::move(p);
                break;
            }
        }
    }
    multis_.clear();
    static constexpr char InitMulti[] = "Init Multi";
    // The name sits at byte 4 of a preset, so a match at i means a preset starting at i - 4, and
    // the bounds keep its 512 bytes inside dsp. A match without the sixteen '@' bytes is passed
    // over. The copies take multis 0 to 127, ahead of those from the preset files.
    for (size_t i = 4; installer && i + 508 <= dsp.size(); ++i) {
        if (std::memcmp(dsp.data() + i, InitMulti, 10) != 0) continue;
        TPreset m;
        std::memcpy(m.data(), dsp.data() + i - 4, 512);
        if (std::all_of(m.begin() + 139, m.begin() + 155, [](uint8_t c) { return c == '@'; })) {
            multis_.assign(128, m);
            break;
        }
    }
    // Every TI-family image holds the presets of the TI, the TI2 and the Snow, in that order.
    if (installer)
        for (DeviceModel m : {DeviceModel::TI, DeviceModel::TI2, DeviceModel::Snow})
            for (const auto& p : ROMUnpacker::getFirmware(data_, m).Presets) loadPresetFile(p, m);
    return true;
}

bool ROMFile::loadPresetFiles() {
    bool all = true;
    for (const char* name : {"S.bin", "P.bin"}) {
        std::vector<uint8_t> bytes;
        if (baseLib::filesystem::readFile(bytes, name)) {
            // The call stands before "&& all", so P.bin is still read when S.bin failed.
            all = loadPresetFile(bytes, model_) && all;
        } else {
            LOG("Failed to open preset file " << name);
            all = false;
        }
    }
    return all;
}

// The size alone decides the layout. Presets are appended, so the order of calls sets their bank
// numbers.
bool ROMFile::loadPresetFile(const std::vector<uint8_t>& bytes, DeviceModel model) {
    size_t singles = 0;
    size_t multis = 0;
    switch (bytes.size()) {
        case 0x40000: singles = 512; break;
        case 0x68000:
            singles = 512;
            multis = 128;
            break;
        case 0x1B0000: singles = model == DeviceModel::TI2 ? 2688 : 2432; break;
        default: LOG("Unknown file size " << bytes.size() << " for preset file"); return false;
    }
    for (size_t i = 0; i < singles && (i + 1) * 512 <= bytes.size(); ++i) {
        TPreset p;
        std::memcpy(p.data(), bytes.data() + i * 512, 512);
        singles_.push_back(p);
    }
    for (size_t i = 0; i < multis && 0x60000 + (i + 1) * 512 <= bytes.size(); ++i) {
        TPreset p;
        std::memcpy(p.data(), bytes.data() + 0x60000 + i * 512, 512);
        multis_.push_back(p);
    }
    return true;
}

bool ROMFile::getSingle(int bank, int program, TPreset& out) const {
    if (isTIFamily(model_)) {
        // Just the combined index is checked, so bank 0, program 130 is the same as bank 1,
        // program 2.
        const int64_t index = int64_t(bank) * 128 + program;
        if (index < 0 || index >= int64_t(singles_.size())) return false;
        out = singles_[size_t(index)];
        return true;
    }
    if (bank < 0 || program < 0) return false;
    // Bank 1, program 2 lies at 0x50000 + 0x8000 + 0x200 = 0x58200. A 256 KiB image ends at
    // 0x40000, so the check below refuses it. On success the first 256 bytes of out are written
    // and the rest keep their old content.
    const size_t pos = 0x50000 + size_t(bank) * 0x8000 + size_t(program) * 256;
    if (pos + 256 > data_.size()) return false;
    std::memcpy(out.data(), data_.data() + pos, 256);
    return true;
}

bool ROMFile::getMulti(int index, TPreset& out) const {
    if (index < 0) return false;
    if (isTIFamily(model_)) {
        if (size_t(index) >= multis_.size()) return false;
        out = multis_[size_t(index)];
        return true;
    }
    const size_t pos = 0x48000 + size_t(index) * 256;
    if (pos + 256 > data_.size()) return false;
    std::memcpy(out.data(), data_.data() + pos, 256);
    return true;
}

namespace {
// Stops at the first byte outside 32 to 127, so a name can be shorter than ten characters or
// empty.
std::string nameAt(const ROMFile::TPreset& p, size_t from) {
    std::string s;
    for (size_t i = from; i < from + 10; ++i) {
        const uint8_t c = p[i];
        if (c < 32 || c >= 128) break;
        s.push_back(char(c));
    }
    return s;
}
}  // namespace

std::string ROMFile::getSingleName(const TPreset& p) { return nameAt(p, 240); }
std::string ROMFile::getMultiName(const TPreset& p) { return nameAt(p, 4); }

}  // namespace virusLib
