#include "virusLib/romLoader.h"

#include "baseLib/filesystem.hpp"
#include "synthLib/romLoader.hpp"

namespace virusLib {

namespace {
bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// The largest file the search reads: a TI installer.
constexpr size_t MaxRead = 0x900000;
}  // namespace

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
    const bool abc = static_cast<uint32_t>(model) <= 2;
    auto find = [&](const char* ext, size_t from, size_t to) {
        auto found = path.empty() ? synthLib::RomLoader::findFiles(ext, from, to)
                                  : synthLib::RomLoader::findFiles(path, ext, from, to);
        files.insert(files.end(), found.begin(), found.end());
    };
    if (abc) {
        find(".bin", 0x80000, 0x80000);
        // OS update files are not read by this build (a plain sentence elsewhere names the images it takes).
    } else {
        find(".bin", 0x600000, 0x900000);
    }
    return initializeRoms(files, model);
}

std::vector<ROMFile> ROMLoader::initializeRoms(const std::vector<std::string>& files, DeviceModel model) {
    std::vector<ROMFile> out;
    for (const std::string& f : files) {
        if (!baseLib::filesystem::hasExtension(f, ".bin")) continue;
        std::vector<uint8_t> data;
        if (!baseLib::filesystem::readFile(data, f, MaxRead) || data.empty()) continue;
        const DeviceModel m = isTIFamily(model) ? model : detectModel(data);
        if (m == DeviceModel::Invalid) continue;
        ROMFile rom(std::move(data), f, m);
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
