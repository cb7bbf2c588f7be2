/*
 * Collects candidate files by extension and size, decodes each into a FileData and builds a
 * ROMFile from it, keeping the valid ones. The searches all end in initializeRoms(), which joins
 * the two halves of an update before building. An A/B/C model is read from the version text inside
 * the data, while a TI-family model is taken from the caller.
 */
#include "virusLib/romLoader.h"

#include "baseLib/filesystem.hpp"
#include "synthLib/romLoader.hpp"
#include "virusLib/romUnpacker.h"

namespace virusLib {

namespace {
bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// The largest file the search reads: a TI installer.
constexpr size_t MaxRead = 0x900000;
}  // namespace

// The order matters: "vcl" must be tested before "vc", and "vr_6" before "vr", or the shorter
// prefix would decide the model. The comparisons rely on readOsVersion() returning lowercase.
DeviceModel ROMLoader::detectModel(const std::vector<uint8_t>& data) {
    const std::string v = ROMFile::readOsVersion(data);
    if (v.empty()) return DeviceModel::Invalid;
    if (v.size() >= 2 && v[0] == 'v' && v[1] == 'b') return DeviceModel::B;
    if (startsWith(v, "vcl")) return DeviceModel::B;
    if (startsWith(v, "vrt")) return DeviceModel::B;
    if (startsWith(v, "vc")) return DeviceModel::C;
    if (startsWith(v, "vr_6")) return DeviceModel::C;
    if (startsWith(v, "vr")) return DeviceModel::B;
    if (startsWith(v, "v2")) return DeviceModel::A;
    return DeviceModel::Invalid;
}

std::vector<ROMFile> ROMLoader::findROMs(const std::string& path, DeviceModel model) {
    std::vector<std::string> files;
    // The cast turns Invalid (-1) into 0xFFFFFFFF, so it takes the installer branch along with the
    // TI family.
    const bool abc = static_cast<uint32_t>(model) <= 2;
    auto find = [&](const char* ext, size_t from, size_t to) {
        auto found = path.empty() ? synthLib::RomLoader::findFiles(ext, from, to)
                                  : synthLib::RomLoader::findFiles(path, ext, from, to);
        files.insert(files.end(), found.begin(), found.end());
    };
    // Raw images are listed ahead of MIDI updates, so findROM(model), which takes the first
    // result, prefers them.
    if (abc) {
        find(".bin", 0x80000, 0x80000);
        find(".mid", 512000, 614400);
    } else {
        find(".bin", 0x600000, 0x900000);
    }
    return initializeRoms(files, model);
}

ROMLoader::FileData ROMLoader::loadFile(const std::string& filename) {
    FileData fd;
    std::vector<uint8_t> data;
    if (!baseLib::filesystem::readFile(data, filename, MaxRead)) return {};
    if (baseLib::filesystem::hasExtension(filename, ".bin")) {
        fd.filename = filename;
        fd.kind = FileData::RomImage;
        fd.data = std::move(data);
        return fd;
    }
    if (!baseLib::filesystem::hasExtension(filename, ".mid")) return {};
    MidiFileToRomData update;
    if (!update.load(data, true)) return {};
    std::vector<uint8_t> bytes = update.getData();
    // An update of 0x38000 bytes is 0x8000 short of a half. Filling it up makes a second half
    // joined behind it start at 0x40000.
    if (bytes.size() == 0x38000) bytes.resize(0x40000, 0xFF);
    if (bytes.size() != 0x40000) return {};
    // Eight sectors make up 0x40000 bytes, so sector 0 begins the first half and sector 8 the
    // second.
    switch (update.getFirstSector()) {
        case 0: fd.kind = FileData::MidiFirstHalf; break;
        case 8: fd.kind = FileData::MidiSecondHalf; break;
        default: return {};
    }
    fd.filename = filename;
    fd.data = std::move(bytes);
    return fd;
}

std::vector<ROMFile> ROMLoader::initializeRoms(const std::vector<std::string>& files, DeviceModel model) {
    std::vector<FileData> loaded;
    for (const std::string& f : files) {
        FileData fd = loadFile(f);
        if (fd.kind != FileData::Invalid && !fd.data.empty()) loaded.push_back(std::move(fd));
    }
    // The pointers refer into loaded, which must not grow from here on.
    std::vector<const FileData*> secondHalves;
    for (const FileData& fd : loaded)
        if (fd.kind == FileData::MidiSecondHalf) secondHalves.push_back(&fd);
    std::vector<ROMFile> out;
    for (const FileData& fd : loaded) {
        if (fd.kind == FileData::MidiSecondHalf) continue;
        const DeviceModel m = isTIFamily(model) ? model : detectModel(fd.data);
        if (m == DeviceModel::Invalid) continue;
        if (fd.kind == FileData::MidiFirstHalf && !secondHalves.empty()) {
            // Halves are paired by their order in the list, not by name. Twice 0x40000 gives the
            // 0x80000 bytes readChunks() accepts, and the result carries the name of the first
            // half. With no second half at hand, the first is built alone further down.
            std::vector<uint8_t> joined = fd.data;
            joined.insert(joined.end(), secondHalves.front()->data.begin(), secondHalves.front()->data.end());
            ROMFile rom(std::move(joined), fd.filename, m);
            if (!rom.isValid()) continue;
            // The last second half stays for further first halves.
            if (secondHalves.size() > 1) secondHalves.erase(secondHalves.begin());
            out.push_back(std::move(rom));
            continue;
        }
        ROMFile rom(fd.data, fd.filename, m);
        if (rom.isValid()) out.push_back(std::move(rom));
    }
    return out;
}

ROMFile ROMLoader::findROM(DeviceModel model) {
    auto roms = findROMs({}, model);
    return roms.empty() ? ROMFile::invalid() : std::move(roms.front());
}

ROMFile ROMLoader::findROM(const std::string& filename, DeviceModel model) {
    if (filename.empty()) return findROM(model);
    // Candidates are loaded first and then compared in lowercase, with and without their path:
    // "os.bin" also matches "roms/OS.bin".
    auto roms = findROMs(baseLib::filesystem::getPath(filename), model);
    const std::string want = baseLib::filesystem::lowercase(filename);
    for (auto& r : roms) {
        const std::string name = baseLib::filesystem::lowercase(r.getFilename());
        if (name == want || baseLib::filesystem::lowercase(baseLib::filesystem::getFilenameWithoutPath(r.getFilename())) == want)
            return std::move(r);
    }
    return ROMFile::invalid();
}

}  // namespace virusLib
