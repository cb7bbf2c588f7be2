// Finds Virus operating systems on disk and builds ROM images from them (raw
// A/B/C images, A/B/C OS updates as MIDI files, a first half joined with a
// second half, and TI-family installers), and tells an A/B/C image's model
// from its OS version. Static functions over the
// file system; a loading or GUI thread (reads the disk, allocates). Files that
// cannot be read, are wrongly sized or are no image drop out silently.
#pragma once

#include <string>
#include <vector>

#include "virusLib/romFile.h"

namespace virusLib {

class ROMLoader {
public:
    struct FileData {
        enum Kind : int32_t { Invalid = 0, RomImage = 1, MidiFirstHalf = 2, MidiSecondHalf = 3 };
        std::string filename;
        int32_t kind = Invalid;
        std::vector<uint8_t> data;
    };

    static ROMFile findROM(DeviceModel model);
    static ROMFile findROM(const std::string& filename, DeviceModel model);
    static std::vector<ROMFile> findROMs(const std::string& path, DeviceModel model);
    static std::vector<ROMFile> initializeRoms(const std::vector<std::string>& files, DeviceModel model);
    static FileData loadFile(const std::string& filename);
    static DeviceModel detectModel(const std::vector<uint8_t>& data);
};

}  // namespace virusLib
